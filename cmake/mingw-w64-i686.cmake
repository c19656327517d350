# Cross build for 32-bit Windows: XP and later.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QUIBEX_MINGW_TARGET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-win32.cmake)
