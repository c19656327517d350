#!/usr/bin/env bash
# Installs what is missing, builds, and runs Quibex.exe unattended on the
# sandbox machine: a Wine prefix of its own below build/sandbox, seeded with
# harmless stand-ins of the infections that Quibex removes. Then shows what
# Quibex printed and logged.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup-debian.sh"
"$top/scripts/build.sh"

build=$top/build
prefix=$build/sandbox/prefix
rm -rf "$build/sandbox"
mkdir -p "$build/sandbox"

echo "== Quibex.exe -u on the sandbox machine"
QUIBEX_PREFIX=$prefix "$build/run-in-wine" "$build/tests/bin/seed_sandbox.exe" -u </dev/null
# Let the sandbox's Wine session end before its files are read.
WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true

echo
for log in "$prefix"/drive_c/users/*/Desktop/Quibex.log; do
  [ -f "$log" ] || continue
  echo "== $log"
  tr -d '\r' <"$log"
done
quarantine=("$prefix"/drive_c/users/*/Desktop/quibex_quarantine)
if [ -d "${quarantine[0]}" ]; then
  echo "== Quarantine folder"
  ls -l "${quarantine[@]}"
fi
