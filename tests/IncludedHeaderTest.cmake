# The layer check's reading of #include lines, over the spellings the
# compiler takes: each line and the header of the program it names (empty:
# none). Run with cmake -P.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/IncludedHeader.cmake)

set(cases
  "#include \"app/MainFrame.h\"|app/MainFrame.h"
  "#include <app/MainFrame.h>|app/MainFrame.h"
  "#include \"../app/MainFrame.h\"|app/MainFrame.h"
  "#include \"../../view/StampelView.h\"|view/StampelView.h"
  "#include \"./document/StampelDoc.h\"|document/StampelDoc.h"
  "    #include \"app/MainFrame.h\"|app/MainFrame.h"
  "\t#include \"dialogs/ProgressDlg.h\"|dialogs/ProgressDlg.h"
  "# include \"view/TitleTip.h\"|view/TitleTip.h"
  "#  include<res/resource.h>|res/resource.h"
  "#include \"core/Utf16.h\" // exact conversions|core/Utf16.h"
  "#include <windows.h>|"
  "#include <sys/stat.h>|"
  "#include <gtest/gtest.h>|"
  "#include \"TitleTip.h\"|"
  "#include \"../core/TempFolder.h\"|core/TempFolder.h"
  "// #include \"app/MainFrame.h\"|"
  "#included \"app/MainFrame.h\"|")

set(failures)
foreach(case IN LISTS cases)
  string(REPLACE "\\t" "\t" case "${case}")
  string(FIND "${case}" "|" bar REVERSE)
  string(SUBSTRING "${case}" 0 ${bar} line)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${case}" ${after} -1 expected)
  stampel_included_header("${line}" found)
  if(NOT found STREQUAL expected)
    list(APPEND failures "[${line}] gave [${found}], not [${expected}]")
  endif()
endforeach()
if(failures)
  list(JOIN failures "\n  " shown)
  message(FATAL_ERROR "The layer check misreads:\n  ${shown}")
endif()
list(LENGTH cases count)
message(STATUS "${count} spellings read as the compiler reads them")
