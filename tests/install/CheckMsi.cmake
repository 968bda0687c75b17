# Checks a Windows Installer package by its tables, read with msiinfo:
#   cmake -DMSI=... -DOLDER=... -DPROCESSOR=x64|x86 -DVERSION=... -DFILE_VERSION=...
#         -DSTAGE=... -DFINISH=... -DWORK=... -P CheckMsi.cmake
# OLDER is the package of an older version built from the same sources,
# STAGE the folder the package was made in (its WiX source and files), and
# FINISH packaging/finish-msi: the package is made again from STAGE, and
# must come out the same but for its summary.
cmake_minimum_required(VERSION 3.25)
find_program(MSIINFO msiinfo REQUIRED)
find_program(WIXL wixl REQUIRED)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# The rows of a table, one list item a row, its three header lines left out.
function(read_table package table out)
  execute_process(COMMAND ${MSIINFO} export ${package} ${table}
    OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "${package} has no table ${table}")
  endif()
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "\n" ";" rows "${text}")
  list(SUBLIST rows 3 -1 rows)
  list(FILTER rows EXCLUDE REGEX "^$")
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

function(expect_row package table row)
  read_table(${package} ${table} rows)
  string(REPLACE ";" "<semicolon>" row "${row}")
  if(NOT row IN_LIST rows)
    string(REPLACE ";" "\n  " shown "${rows}")
    message(FATAL_ERROR "${table} of ${package} lacks the row\n  ${row}\nIt holds:\n  ${shown}")
  endif()
endfunction()

function(table_text package table out)
  execute_process(COMMAND ${MSIINFO} export ${package} ${table} OUTPUT_VARIABLE text ERROR_QUIET)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(PROCESSOR STREQUAL x64)
  set(program_files ProgramFiles64Folder)
  set(template "^x64;")
  set(component_bits 256) # msidbComponentAttributes64bit
  set(locator_type 18) # a raw value, in the 64-bit view
else()
  set(program_files ProgramFilesFolder)
  set(template "^Intel;")
  set(component_bits 0)
  set(locator_type 2)
endif()
math(EXPR registry_bits "${component_bits} + 4") # with the registry key path

# The summary: the processor Windows Installer checks before anything else
# (so a 64-bit package is refused on 32-bit Windows).
execute_process(COMMAND ${MSIINFO} suminfo ${MSI} OUTPUT_VARIABLE summary)
string(REGEX MATCH "Template: [^\n]*" template_line "${summary}")
string(REPLACE "Template: " "" template_value "${template_line}")
if(NOT template_value MATCHES "${template}")
  message(FATAL_ERROR "the summary's platform is '${template_value}', not ${PROCESSOR}")
endif()

table_text(${MSI} _ForceCodepage codepage)
if(NOT codepage MATCHES "\n1251\t_ForceCodepage")
  message(FATAL_ERROR "the tables' code page is not 1251:\n${codepage}")
endif()

expect_row(${MSI} Property "ALLUSERS\t1")
expect_row(${MSI} Property "ProductName\tШтампель")
expect_row(${MSI} Property "Manufacturer\tThe Stampel authors")
expect_row(${MSI} Property "ProductVersion\t${VERSION}")
expect_row(${MSI} Property "ProductLanguage\t1049")
expect_row(${MSI} Property "SecureCustomProperties\tWIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;ADDTOPATH;ADDTOPATH_BEFORE")
expect_row(${MSI} Directory "INSTALLFOLDER\t${program_files}\tStampel")
read_table(${MSI} File file_rows)
# The programs with their file version (as their version resource gives
# it), the help without one.
foreach(file "Stampel.exe\tApp\tStampel.exe\t[0-9]+\t${FILE_VERSION}\t"
             "stampel_cli.exe\tCli\tstampel-cli.exe\t[0-9]+\t${FILE_VERSION}\t"
             "Stampel.chm\tHelp\tStampel.chm\t[0-9]+\t\t")
  set(rows ${file_rows})
  list(FILTER rows INCLUDE REGEX "^${file}\t")
  list(LENGTH rows found)
  if(NOT found EQUAL 1)
    message(FATAL_ERROR "File of ${MSI} lacks ${file}")
  endif()
endforeach()
read_table(${MSI} MsiFileHash hashes)
list(FILTER hashes EXCLUDE REGEX "^Stampel\\.chm\t")
if(hashes)
  message(FATAL_ERROR "a program with a version keeps a file hash: ${hashes}")
endif()
expect_row(${MSI} Shortcut "StartMenu\tProgramMenuFolder\tSTAMPEL|Штампель\tShortcut\t[INSTALLFOLDER]Stampel.exe\t\t\t\t\t\t\tINSTALLFOLDER\t\t\t\t")
expect_row(${MSI} LaunchCondition "NOT WIX_DOWNGRADE_DETECTED\tУстановлена более новая версия программы Штампель.")
expect_row(${MSI} Environment "PathEntry\t=-*PATH\t[~];[INSTALLFOLDER]\tPathEntry")
expect_row(${MSI} RemoveFile "SettingsBeside\tApp\tStampel.ini\tINSTALLFOLDER\t2")
expect_row(${MSI} RemoveFile "InstallFolder\tApp\t\tINSTALLFOLDER\t2")
expect_row(${MSI} InstallExecuteSequence "WriteEnvironmentStrings\t\t5200")
expect_row(${MSI} InstallExecuteSequence "RemoveEnvironmentStrings\t\t3300")
expect_row(${MSI} InstallExecuteSequence "RemoveExistingProducts\t\t1401")
foreach(sequence InstallExecuteSequence InstallUISequence)
  expect_row(${MSI} ${sequence} "AddToPathAsBefore\tNOT ADDTOPATH AND ADDTOPATH_BEFORE\t51")
endforeach()
expect_row(${MSI} CustomAction "AddToPathAsBefore\t51\tADDTOPATH\t[ADDTOPATH_BEFORE]\t")
expect_row(${MSI} RegLocator "AddToPathBefore\t2\tSoftware\\Stampel\tAddToPath\t${locator_type}")

# No placeholder of the WiX source is left in any table.
execute_process(COMMAND ${MSIINFO} tables ${MSI} OUTPUT_VARIABLE tables)
string(REPLACE "\n" ";" tables "${tables}")
foreach(table IN LISTS tables)
  if(table AND NOT table STREQUAL "_SummaryInformation")
    table_text(${MSI} ${table} text)
    if(text MATCHES "STAMPEL_[A-Z_]+")
      message(FATAL_ERROR "${table} still holds the placeholder ${CMAKE_MATCH_0}")
    endif()
  endif()
endforeach()

# The codes: one upgrade code for every version, which finds the older ones
# to replace and the newer ones to refuse; a product code per version; the
# components' codes the same in every version (else an upgrade or a repair
# would count one file as two components).
foreach(package ${MSI} ${OLDER})
  table_text(${package} Property properties)
  string(REGEX MATCH "\nUpgradeCode\t([^\n]*)" ignored "${properties}")
  list(APPEND upgrade_codes "${CMAKE_MATCH_1}")
  string(REGEX MATCH "\nProductCode\t([^\n]*)" ignored "${properties}")
  list(APPEND product_codes "${CMAKE_MATCH_1}")
  table_text(${package} Component components)
  list(APPEND component_tables "${components}")
endforeach()
list(GET upgrade_codes 0 upgrade_code)
list(GET upgrade_codes 1 older_upgrade_code)
list(GET product_codes 0 product_code)
list(GET product_codes 1 older_product_code)
if(NOT upgrade_code MATCHES "^{[0-9A-F-]+}$" OR NOT upgrade_code STREQUAL older_upgrade_code)
  message(FATAL_ERROR "the upgrade codes differ between versions: ${upgrade_codes}")
endif()
if(product_code STREQUAL older_product_code)
  message(FATAL_ERROR "two versions share the product code ${product_code}")
endif()
list(GET component_tables 0 components)
list(GET component_tables 1 older_components)
if(NOT components STREQUAL older_components)
  message(FATAL_ERROR "the components differ between versions:\n${components}\n${older_components}")
endif()
foreach(row "App\t{[0-9A-F-]+}\tINSTALLFOLDER\t${component_bits}\t\tStampel.exe"
            "Cli\t{[0-9A-F-]+}\tINSTALLFOLDER\t${component_bits}\t\tstampel_cli.exe"
            "Help\t{[0-9A-F-]+}\tINSTALLFOLDER\t${component_bits}\t\tStampel.chm"
            "PathEntry\t{[0-9A-F-]+}\tINSTALLFOLDER\t${registry_bits}\tADDTOPATH = \"1\"\treg"
            "Shortcut\t{[0-9A-F-]+}\tProgramMenuFolder\t${registry_bits}\t\treg")
  if(NOT components MATCHES "\n${row}")
    message(FATAL_ERROR "Component lacks a row like ${row}:\n${components}")
  endif()
endforeach()
expect_row(${MSI} Upgrade "${upgrade_code}\t\t${VERSION}\t\t1\t\tWIX_UPGRADE_DETECTED")
expect_row(${MSI} Upgrade "${upgrade_code}\t${VERSION}\t\t\t2\t\tWIX_DOWNGRADE_DETECTED")

# The same sources give the same package: made again, every table but the
# summary (whose package code is new on each build) is the same.
file(COPY ${STAGE}/ DESTINATION ${WORK}/again)
file(REMOVE ${WORK}/again/package.msi)
execute_process(COMMAND ${WIXL} --arch ${PROCESSOR} -o package.msi Stampel.wxs
  WORKING_DIRECTORY ${WORK}/again RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
if(failed)
  message(FATAL_ERROR "wixl could not make the package again in ${WORK}/again")
endif()
execute_process(COMMAND ${FINISH} ${WORK}/again/package.msi ${FILE_VERSION} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "finish-msi failed on the package made again")
endif()
foreach(table IN LISTS tables)
  if(table AND NOT table STREQUAL "_SummaryInformation")
    table_text(${MSI} ${table} first)
    table_text(${WORK}/again/package.msi ${table} second)
    if(NOT first STREQUAL second)
      message(FATAL_ERROR "made again, the table ${table} differs:\n${first}\n${second}")
    endif()
  endif()
endforeach()
message(STATUS "${MSI}: the tables are as they should be")
