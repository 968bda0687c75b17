# Cross-compiles for Windows with mingw-w64 (the posix-threads variant:
# GoogleTest needs std::mutex), for the processor the preset names in
# STAMPEL_WINDOWS_TRIPLE: x86_64-w64-mingw32 (64-bit, the default) or
# i686-w64-mingw32 (32-bit). The project itself sets the Wine wrapper as the
# emulator, since only it knows its build tree.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT STAMPEL_WINDOWS_TRIPLE)
  set(STAMPEL_WINDOWS_TRIPLE x86_64-w64-mingw32)
endif()
# The checks CMake compiles on the way must target the same processor.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STAMPEL_WINDOWS_TRIPLE)
set(triple ${STAMPEL_WINDOWS_TRIPLE})
if(triple MATCHES "^i686")
  set(CMAKE_SYSTEM_PROCESSOR x86)
  # Doubles computed in SSE2 registers, as in the 64-bit build: the x87
  # unit's wider intermediates would round differently (29 of 100 files is
  # 28 % in double precision, 29 % with x87's). Every processor that runs
  # Windows 7 has SSE2.
  set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
  set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
else()
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
endif()

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
