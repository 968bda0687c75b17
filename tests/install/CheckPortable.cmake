# Checks the portable archive: the two programs, the help file and the
# read-me, which must be CP1251 text with CR LF line ends.
#   cmake -DARCHIVE=... -DWORK=... -P CheckPortable.cmake
include(${CMAKE_CURRENT_LIST_DIR}/PeFile.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ARCHIVE}
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE unpacked)
if(NOT unpacked EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${ARCHIVE}")
endif()
file(GLOB contents RELATIVE ${WORK} ${WORK}/*)
list(SORT contents)
set(expected Stampel.chm Stampel.exe stampel-cli.exe ПРОЧТИ.txt)
list(SORT expected)
if(NOT contents STREQUAL expected)
  message(FATAL_ERROR "the archive holds [${contents}], not [${expected}]")
endif()

file(READ ${WORK}/ПРОЧТИ.txt readme HEX)
# "Штампель" in CP1251 opens it.
if(NOT readme MATCHES "^d8f2e0ecefe5ebfc")
  message(FATAL_ERROR "ПРОЧТИ.txt does not begin with the program's name in CP1251")
endif()
# One byte per word, so that a CR LF pair is found only on byte boundaries.
string(REGEX REPLACE "(..)" "\\1 " bytes "${readme}")
string(REPLACE "0d 0a " "" without_crlf "${bytes}")
if(without_crlf MATCHES "(^| )0a ")
  message(FATAL_ERROR "ПРОЧТИ.txt has a line end without CR")
endif()
# The programs are for the processor the archive's name says, so that nobody
# takes the wrong one: the machine field of the PE header, 14c for x86,
# 8664 for x64 (little-endian in the file).
if(ARCHIVE MATCHES "-x86\\.zip$")
  set(machine 4c01)
elseif(ARCHIVE MATCHES "-x64\\.zip$")
  set(machine 6486)
else()
  message(FATAL_ERROR "${ARCHIVE} does not say its processor")
endif()
foreach(program Stampel.exe stampel-cli.exe)
  pe_header(${WORK}/${program} found magic)
  if(NOT found STREQUAL machine)
    message(FATAL_ERROR "${program} in ${ARCHIVE} is built for machine ${found}, not ${machine}")
  endif()
endforeach()
message(STATUS "portable archive: ${contents}")
