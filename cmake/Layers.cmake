# The folders are layers: each may include its own headers and those of the
# layers below it, never one above. A wrong include fails the configure
# step here, not only a review.
#   core  <  win  <  dialogs  <  document  <  view  <  app
#   core  <  cli
# res/ (the ids, the version) may be included by the window program's own
# layers, dialogs to app; not by the core, the command-line tool or win/,
# which knows nothing of the program: of the core it includes only the UTF-8
# and UTF-16 conversions, which every Windows call needs.
set(layer_order core win dialogs document view app)
set(allowed_core core)
set(allowed_cli core cli)
set(allowed_win win)
# The program's own layers: each those below it, and res/.
set(layers_below core win)
foreach(layer IN ITEMS dialogs document view app)
  list(APPEND layers_below ${layer})
  set(allowed_${layer} ${layers_below} res)
endforeach()
set(headers_allowed_win "core/Utf16.h")

include(${CMAKE_CURRENT_LIST_DIR}/IncludedHeader.cmake)

set(layer_violations)
foreach(layer IN LISTS layer_order ITEMS cli)
  file(GLOB_RECURSE sources ${PROJECT_SOURCE_DIR}/${layer}/*.cpp ${PROJECT_SOURCE_DIR}/${layer}/*.h)
  foreach(source IN LISTS sources)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      stampel_included_header("${line}" header)
      if(header STREQUAL "")
        continue()
      endif()
      string(REGEX REPLACE "/.*$" "" included "${header}")
      if(NOT included IN_LIST allowed_${layer} AND NOT header IN_LIST headers_allowed_${layer})
        file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
        list(APPEND layer_violations "${shown}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(layer_violations)
  list(JOIN layer_violations "\n  " shown)
  message(FATAL_ERROR "Includes of a layer above, or of the program in win/:\n  ${shown}")
endif()
