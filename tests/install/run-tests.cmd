@echo off
rem The tests of Stampel (Shtampel) on a real Windows: each test program of
rem this kit runs in a fresh temporary folder and writes its report;
rem selftest-summary gathers them into one results file beside this command
rem (or at the path given first), with the counts of passed, failed and
rem skipped tests. A second argument is a test filter (gtest_filter syntax).
rem Double-click it, then send stampel-selftest-results.xml back.
setlocal
set "KIT=%~dp0"
set "RESULTS=%~1"
if "%RESULTS%"=="" set "RESULTS=%KIT%stampel-selftest-results.xml"
set "FILTER=%~2"
if "%FILTER%"=="" set "FILTER=*"
set "WORK=%TEMP%\stampel-selftest-%RANDOM%%RANDOM%"
mkdir "%WORK%"
if errorlevel 1 goto noroom
copy /y "%KIT%*.exe" "%WORK%\" >nul
copy /y "%KIT%Stampel.chm" "%WORK%\" >nul
cd /d "%WORK%"
rem Wine's own end of a session (its test ends every program) is left out.
for %%t in (*_tests.exe) do (
  echo Running %%~nt ...
  "%%~ft" --gtest_color=no "--gtest_filter=%FILTER%:-EndOfTheSession.*" "--gtest_output=xml:%WORK%\%%~nt.xml" >"%WORK%\%%~nt.log" 2>&1
)
"%WORK%\selftest-summary.exe" "%RESULTS%" "%WORK%"
set STATUS=%ERRORLEVEL%
cd /d "%KIT%"
rd /s /q "%WORK%"
if not defined STAMPEL_SELFTEST_NO_PAUSE pause
exit /b %STATUS%

:noroom
echo No temporary folder could be made in %TEMP%.
if not defined STAMPEL_SELFTEST_NO_PAUSE pause
exit /b 2
