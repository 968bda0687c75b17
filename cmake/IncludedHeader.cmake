# The header of the program that an #include line names, as a path from the
# source tree's root ("app/MainFrame.h"), or empty when it names none. Every
# spelling the compiler takes counts: quotes or angle brackets, spaces
# before or after the '#', a path that climbs out of its folder first
# ("../app/MainFrame.h").
set(STAMPEL_SOURCE_FOLDERS core win dialogs document view app cli res)

function(stampel_included_header line result)
  set(header "")
  if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
    set(path "${CMAKE_MATCH_1}")
    while(path MATCHES "^\\.\\.?/(.*)$")
      set(path "${CMAKE_MATCH_1}")
    endwhile()
    if(path MATCHES "^([a-z]+)/")
      set(folder "${CMAKE_MATCH_1}")
      if(folder IN_LIST STAMPEL_SOURCE_FOLDERS)
        set(header "${path}")
      endif()
    endif()
  endif()
  set(${result} "${header}" PARENT_SCOPE)
endfunction()
