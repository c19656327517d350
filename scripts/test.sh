#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup-debian.sh"
"$top/scripts/build.sh"
cd "$top/build"
# Wine spends most of a test waiting, so more tests than cores run at once.
ctest -j "$(( $(nproc) * 2 ))" --output-on-failure --timeout 600
