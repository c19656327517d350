# Cross build for 64-bit Windows: XP x64, Server 2003 and later.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUIBEX_MINGW_TARGET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-win32.cmake)
