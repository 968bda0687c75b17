; The per-user installer of Штампель. No administrator rights: the program
; goes to the user's own programs folder, where the settings file beside
; Stampel.exe stays writable. The build passes VERSION, OUTFILE, ICON and
; the files: APP_EXE_X86, CLI_EXE_X86, APP_EXE_X64, CLI_EXE_X64 and HELP_FILE.
; One installer for both kinds of Windows: itself 32-bit, so it starts on
; both, it installs the 64-bit programs on 64-bit Windows and the 32-bit
; ones on 32-bit Windows.
Target x86-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "x64.nsh"

!define APPNAME "Штампель"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Stampel"

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Stampel"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APPNAME} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1049 "ProductName" "${APPNAME}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка программы ${APPNAME}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" ""

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Stampel.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Section
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  ${If} ${RunningX64}
    File "/oname=Stampel.exe" "${APP_EXE_X64}"
    File "/oname=stampel-cli.exe" "${CLI_EXE_X64}"
  ${Else}
    File "/oname=Stampel.exe" "${APP_EXE_X86}"
    File "/oname=stampel-cli.exe" "${CLI_EXE_X86}"
  ${EndIf}
  File "/oname=Stampel.chm" "${HELP_FILE}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${APPNAME}.lnk" "$INSTDIR\Stampel.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APPNAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Stampel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there, and the settings file the program
; wrote beside itself; the folder goes only when nothing else is left in it.
Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\Stampel.exe"
  Delete "$INSTDIR\stampel-cli.exe"
  Delete "$INSTDIR\Stampel.chm"
  Delete "$INSTDIR\Stampel.ini"
  Delete "$INSTDIR\Uninstall.exe"
  Delete "$SMPROGRAMS\${APPNAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Last, so that an uninstall seen finished by its folder is finished.
  RMDir "$INSTDIR"
SectionEnd
