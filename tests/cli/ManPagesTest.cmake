# The manual pages against the program: every option and every exit status
# that `stampel-cli --help` lists is in each page, and each page renders
# without a warning.
#
#   cmake -DCLI=stampel-cli -DPAGES="en.1;ru.1" -P ManPagesTest.cmake
execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE help RESULT_VARIABLE result
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "(^|[ (,])--[a-z0-9-]*" options "${help}")
list(TRANSFORM options REPLACE "^[ (,]" "")
list(REMOVE_DUPLICATES options)
# The statuses: the list's first column, and "143 по SIGTERM".
string(REGEX MATCHALL "\n  [0-9]+ |[0-9]+ по SIG" statuses "${help}")
list(TRANSFORM statuses REPLACE "[^0-9]" "")
list(REMOVE_DUPLICATES statuses)
list(LENGTH options option_count)
list(LENGTH statuses status_count)
if(option_count LESS 10 OR status_count LESS 5)
  message(FATAL_ERROR "--help lists ${option_count} options and ${status_count} statuses: "
                      "it no longer reads as this test expects")
endif()

set(failures "")
foreach(page IN LISTS PAGES)
  file(READ ${page} source)
  # What the reader sees: "\-" is a hyphen.
  string(REPLACE "\\-" "-" text "${source}")
  foreach(option IN LISTS options)
    string(REGEX MATCH "(^|[^-a-z0-9])${option}([^-a-z0-9]|$)" found "${text}")
    if(NOT found)
      string(APPEND failures "${page}: no ${option}\n")
    endif()
  endforeach()
  foreach(status IN LISTS statuses)
    if(NOT text MATCHES "\n\\.B ${status}\n")
      string(APPEND failures "${page}: no exit status ${status}\n")
    endif()
  endforeach()
  execute_process(COMMAND groff -k -Tutf8 -man -ww -z ${page}
                  ERROR_VARIABLE warnings RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    string(APPEND failures "${page}: groff: ${warnings}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${option_count} options, ${status_count} exit statuses, in every page")
