# The part both toolchain files share: the win32 thread flavour of mingw-w64
# for the target QUIBEX_MINGW_TARGET. Its runtime calls nothing that Windows XP
# lacks, where the posix flavour brings winpthreads and GetTickCount64.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${QUIBEX_MINGW_TARGET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${QUIBEX_MINGW_TARGET}-g++-win32)
set(CMAKE_RC_COMPILER ${QUIBEX_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUIBEX_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Everything static, so the program imports nothing but system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
