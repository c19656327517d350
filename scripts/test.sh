#!/usr/bin/env bash
# Installs what is missing, builds, checks the release programs and runs every
# test under Wine.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup-debian.sh"
"$top/scripts/build.sh"
# Both release programs against what Windows XP loads; the tests run either way.
release=0
"$top/scripts/release.sh" || release=$?
cd "$top/build"
# Wine spends most of a test waiting, so more tests than cores run at once.
jobs=$(( $(nproc) * 2 ))
[ "$jobs" -gt 8 ] && jobs=8
ctest -j "$jobs" --output-on-failure --timeout 600
exit "$release"
