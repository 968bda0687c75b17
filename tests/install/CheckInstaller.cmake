# Checks the installer without running it, so that a machine that runs no
# 32-bit program still checks it: it is a 32-bit program (so that it starts
# on both kinds of Windows), and its archive holds the help file and both
# builds of both programs, each the very file its build made and built for
# its processor.
#   cmake -DSETUP=... -DSEVEN_ZIP=... -DWORK=... -DHELP=...
#         -DAPP_X86=... -DCLI_X86=... -DAPP_X64=... -DCLI_X64=... -P CheckInstaller.cmake
include(${CMAKE_CURRENT_LIST_DIR}/PeFile.cmake)

pe_header(${SETUP} machine magic)
if(NOT machine STREQUAL "4c01" OR NOT magic STREQUAL "0b01")
  message(FATAL_ERROR "the installer is no 32-bit program (machine ${machine}, optional header ${magic})")
endif()

# An NSIS installer is an archive that 7-Zip reads. Both programs of each
# build have one name: -aou keeps both, the second with "_1" added.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${SEVEN_ZIP} x -aou -o${WORK} ${SETUP}
  RESULT_VARIABLE unpacked OUTPUT_QUIET)
if(NOT unpacked EQUAL 0)
  message(FATAL_ERROR "7zz cannot unpack ${SETUP} (exit ${unpacked})")
endif()
file(GLOB inside RELATIVE ${WORK} ${WORK}/*)

# FILE is in the archive, under NAME or NAME with "_1", with its content.
function(expect_inside file name machine)
  file(SHA256 ${file} wanted)
  string(REGEX REPLACE "(\\.[a-z]+)$" "_1\\1" renamed ${name})
  foreach(candidate ${name} ${renamed})
    if(EXISTS ${WORK}/${candidate})
      file(SHA256 ${WORK}/${candidate} found)
      if(found STREQUAL wanted)
        if(machine)
          pe_header(${WORK}/${candidate} found_machine magic)
          if(NOT found_machine STREQUAL machine)
            message(FATAL_ERROR "${candidate} in the installer is built for machine ${found_machine}, not ${machine}")
          endif()
        endif()
        message(STATUS "installer holds ${file} as ${candidate}")
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "the installer does not hold ${file} as ${name} (it holds: ${inside})")
endfunction()

expect_inside(${APP_X86} Stampel.exe 4c01)
expect_inside(${CLI_X86} stampel-cli.exe 4c01)
expect_inside(${APP_X64} Stampel.exe 6486)
expect_inside(${CLI_X64} stampel-cli.exe 6486)
expect_inside(${HELP} Stampel.chm "")
