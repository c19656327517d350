#!/usr/bin/env bash
# Configures and builds into build/: build/Quibex.exe and the test programs.
# Arguments go to the build, e.g. --target Quibex for the program alone.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
toolchain=$top/cmake/mingw-w64-x86_64.cmake

# A build tree must be configured with this toolchain for 64-bit Windows. One
# made without it (a host build), or with another toolchain or architecture,
# cannot be turned into one: CMake keeps the compilers it first found. Such a
# tree is made anew; its Wine prefixes below build/wine go with it.
cache=build/CMakeCache.txt
if [ -f "$cache" ]; then
  configured_toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$cache")
  if [ "$configured_toolchain" != "$toolchain" ]; then
    echo "build.sh: build/ was configured ${configured_toolchain:+with $configured_toolchain}${configured_toolchain:-without the mingw-w64 toolchain}; making it anew" >&2
    if ! rm -rf build; then
      echo "build.sh: could not remove build/: delete it and build again" >&2
      exit 1
    fi
  fi
fi

# CMake's own messages stay out of the way unless configuring fails.
if ! output=$(cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo 2>&1); then
  echo "$output" >&2
  echo "build.sh: configuring build/ failed (above); if build/ is from another setup, delete it and build again" >&2
  exit 1
fi
cmake --build build -j "$(nproc)" "$@"
