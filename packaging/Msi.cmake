# stampel_msi(OUTPUT VERSION) makes a Windows Installer package of this
# build's programs and help under the name OUTPUT, as version VERSION (the
# tests make one of an older version to upgrade from).
#
# Its codes never change between builds of the same sources: the upgrade
# code is fixed per processor (so that every version of that package finds
# and replaces every other), and the product and component codes are
# derived by SHA-1 from the processor, the version and the component's
# name. The package code (the summary's revision) is new on every build, as
# Windows Installer asks of two packages that may differ.
find_program(WIXL wixl REQUIRED)
find_program(MSIBUILD msibuild REQUIRED)

set(STAMPEL_MSI_NAMESPACE 9BCB6FEC-ACD2-49DC-9892-76EEB1C64B08
    CACHE INTERNAL "The namespace of the packages' derived codes")

function(stampel_msi output version)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(processor x86)
    set(MSI_UPGRADE_CODE 4A6FA2D5-7C86-4A02-B03E-DEB6BA44D4E4)
  else()
    set(processor x64)
    set(MSI_UPGRADE_CODE 248CA47E-6F42-4A7E-AA8C-BD8FD18FB907)
  endif()
  set(MSI_VERSION ${version})
  string(UUID MSI_PRODUCT_CODE NAMESPACE ${STAMPEL_MSI_NAMESPACE}
         NAME "product ${processor} ${version}" TYPE SHA1 UPPER)
  foreach(component APP CLI HELP PATH SHORTCUT)
    string(UUID MSI_GUID_${component} NAMESPACE ${STAMPEL_MSI_NAMESPACE}
           NAME "component ${processor} ${component}" TYPE SHA1 UPPER)
  endforeach()
  if(processor STREQUAL x64)
    set(MSI_PROGRAM_FILES ProgramFiles64Folder)
    set(MSI_WIN64 yes)
  else()
    set(MSI_PROGRAM_FILES ProgramFilesFolder)
    set(MSI_WIN64 no)
  endif()
  # wixl takes the files by names relative to its working folder: the
  # package is made in a folder of its own with copies of them.
  set(MSI_ICON Stampel.ico)
  set(MSI_APP Stampel.exe)
  set(MSI_CLI stampel-cli.exe)
  set(MSI_HELP Stampel.chm)

  get_filename_component(name ${output} NAME_WLE)
  get_filename_component(output_dir ${output} DIRECTORY)
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${name})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/Stampel.wxs.in ${stage}.wxs @ONLY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage} ${output_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${stage}.wxs ${stage}/Stampel.wxs
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Stampel> $<TARGET_FILE:stampel-cli>
      ${STAMPEL_HELP_FILE} ${PROJECT_SOURCE_DIR}/res/Stampel.ico ${stage}
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${WIXL} --arch ${processor} -o package.msi Stampel.wxs
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/finish-msi ${stage}/package.msi
      ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0
    COMMAND ${CMAKE_COMMAND} -E rename ${stage}/package.msi ${output}
    DEPENDS ${stage}.wxs ${PROJECT_SOURCE_DIR}/packaging/finish-msi
      ${PROJECT_SOURCE_DIR}/res/Stampel.ico Stampel stampel-cli stampel_help ${STAMPEL_HELP_FILE}
    COMMENT "Windows Installer package ${name}.msi"
    VERBATIM)
endfunction()
