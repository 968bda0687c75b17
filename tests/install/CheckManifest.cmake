# Checks the processor that the built program's manifest names, as Windows
# reads it: from the program's own resources, not from the manifest in the
# build tree. A manifest of the other processor makes Windows refuse to
# start the program ("side-by-side configuration is incorrect"). It also
# declares the display-scale awareness.
#   cmake -DPROGRAM=... -DPROCESSOR=x86|amd64 -DSEVEN_ZIP=... -DWORK=... -P CheckManifest.cmake
include(${CMAKE_CURRENT_LIST_DIR}/PeFile.cmake)

file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${SEVEN_ZIP} x -y -o${WORK} ${PROGRAM} ".rsrc/*/MANIFEST/*"
  RESULT_VARIABLE unpacked OUTPUT_QUIET)
file(GLOB_RECURSE manifests ${WORK}/*)
list(LENGTH manifests count)
if(NOT unpacked EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "${PROGRAM} does not hold one manifest resource (7zz: ${unpacked}; found: ${manifests})")
endif()
file(READ ${manifests} manifest)
string(REGEX MATCHALL "processorArchitecture=\"[^\"]*\"" named "${manifest}")
list(REMOVE_DUPLICATES named)
if(NOT named STREQUAL "processorArchitecture=\"${PROCESSOR}\"")
  message(FATAL_ERROR "the manifest of ${PROGRAM} names [${named}], not only ${PROCESSOR}")
endif()

# The program draws itself at the display's scale, and says so: else
# Windows draws it at 96 DPI and stretches the picture. (Wine treats every
# program as aware, so only the manifest can show it.)
foreach(setting IN ITEMS "<dpiAware [^>]*>true</dpiAware>" "<dpiAwareness [^>]*>PerMonitorV2</dpiAwareness>")
  if(NOT manifest MATCHES "${setting}")
    message(FATAL_ERROR "the manifest of ${PROGRAM} lacks ${setting}")
  endif()
endforeach()

# The program itself must be built for the same processor.
if(PROCESSOR STREQUAL "x86")
  set(machine 4c01)
else()
  set(machine 6486)
endif()
pe_header(${PROGRAM} found magic)
if(NOT found STREQUAL machine)
  message(FATAL_ERROR "${PROGRAM} is built for machine ${found}, while its manifest names ${PROCESSOR}")
endif()
message(STATUS "${PROGRAM}: manifest and program for ${PROCESSOR}")
