#!/usr/bin/env bash
# Makes the two programs that users copy to a Windows machine and checks them:
#   dist/x64/Quibex.exe  64-bit Windows: XP x64, Server 2003 and later
#   dist/x86/Quibex.exe  32-bit Windows: XP and later
# The 64-bit program is the tested build/Quibex.exe without its debug
# information; the 32-bit one is built the same way in build/x86.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup-debian.sh"
cd "$top"

"$top/scripts/build.sh" --target Quibex
cmake -S . -B build/x86 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUIBEX_TESTS=OFF >/dev/null
cmake --build build/x86 -j "$(nproc)" --target Quibex

mkdir -p dist/x64 dist/x86
x86_64-w64-mingw32-strip --strip-all -o dist/x64/Quibex.exe build/Quibex.exe
i686-w64-mingw32-strip --strip-all -o dist/x86/Quibex.exe build/x86/Quibex.exe

"$top/tests/release/check-release.sh" dist
