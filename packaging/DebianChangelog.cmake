# Writes CHANGELOG.md in the form Debian reads a native package's changelog
# in: an entry for each version heading ("## 1.1 ..."), its text indented
# below it, a "[ ... ]" line for each capability heading, "*" for each item,
# and the maintainer's line with a date.
#
#   cmake -DSOURCE=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=stampel-cli
#         -DMAINTAINER="Name <address>" -P DebianChangelog.cmake
#
# The date is the one SOURCE_DATE_EPOCH gives, else that of the last commit,
# so that the same sources make the same package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}
    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_result ERROR_QUIET)
  if(git_result EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  endif()
endif()
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(trailer " -- ${MAINTAINER}  ${date}\n")

file(STRINGS ${SOURCE} lines ENCODING UTF-8)
set(text "")
set(in_entry FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][0-9.]*)")
    if(in_entry)
      string(APPEND text "\n${trailer}\n")
    endif()
    string(APPEND text "${PACKAGE} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
    set(in_entry TRUE)
  elseif(NOT in_entry)
    # The file's own heading and preface.
  elseif(line MATCHES "^### (.*)$")
    string(APPEND text "\n  [ ${CMAKE_MATCH_1} ]\n")
  elseif(line MATCHES "^- (.*)$")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  (.*)$")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  elseif(NOT line STREQUAL "")
    string(APPEND text "  ${line}\n")
  endif()
endforeach()
if(NOT in_entry)
  message(FATAL_ERROR "${SOURCE} has no version heading (## 1.1 ...)")
endif()
string(APPEND text "\n${trailer}")
file(WRITE ${OUTPUT} "${text}")
