#!/usr/bin/env bash
# Runs one Windows program of the build under Wine:
#   run-in-wine.sh BUILD_DIR PROGRAM.exe [ARGUMENTS...]
#
# Every prefix lives below BUILD_DIR/wine; ~/.wine and the host's home are never
# used. The program and its sibling programs (Quibex.exe, the test helpers) are
# linked into C:\qbx\<run>\ of the prefix, because the prefixes have no drive Z:.
#
# QUIBEX_FRESH_PREFIX=1  run in a fresh copy of the template prefix, removed
#                        afterwards (for tests that change machine-wide state)
# QUIBEX_PREFIX=DIR      run in this prefix (made from the template when missing)
#                        and leave it in place
# otherwise              run in the shared prefix BUILD_DIR/wine/shared
set -euo pipefail

build=$(cd "$1" && pwd); shift
program=$1; shift

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine-env.sh
source "$here/wine-env.sh"
quibex_wine_env "$build"

if [ "${QUIBEX_FRESH_PREFIX:-}" = 1 ]; then
  mkdir -p "$QUIBEX_WINE_ROOT/prefixes"
  prefix=$(mktemp -d "$QUIBEX_WINE_ROOT/prefixes/p.XXXXXX")
  quibex_copy_template "$prefix"
  cleanup() { WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true; rm -rf "$prefix"; }
  trap cleanup EXIT
elif [ -n "${QUIBEX_PREFIX:-}" ]; then
  prefix=$QUIBEX_PREFIX
  quibex_ensure_prefix "$prefix"
else
  prefix=$QUIBEX_WINE_ROOT/shared
  quibex_ensure_prefix "$prefix"
fi
export WINEPREFIX=$prefix

run_id=r$$
run_dir=$prefix/drive_c/qbx/$run_id
mkdir -p "$run_dir"
if [ -z "${QUIBEX_FRESH_PREFIX:-}" ]; then
  trap 'rm -rf "$run_dir"' EXIT
fi
quibex_link_programs "$build" "$program" "$run_dir"

quibex_start_wineserver

cd "$prefix/drive_c"
# Now and then Wine lets a new process die while it starts it, before any of
# the program's own code runs (CreateProcess then fails with 1359): a test
# program that ends in failure without a single line of output never ran, and
# is started once more.
output=$(mktemp "$QUIBEX_WINE_ROOT/tmp/output.XXXXXX")
for attempt in 1 2; do
  set +e
  wine "C:\\qbx\\$run_id\\$(basename "$program")" "$@" | tee "$output"
  statuses=("${PIPESTATUS[@]}")
  set -e
  status=${statuses[0]}
  if [ "$status" -eq 0 ] || [ -s "$output" ] || [ "$attempt" -eq 2 ]; then
    break
  fi
  echo "run-in-wine.sh: $(basename "$program") ended with status $status before its first line: Wine let it die while starting it; starting it again" >&2
  wineserver -k >/dev/null 2>&1 || true
  quibex_start_wineserver
done
rm -f "$output"
exit "$status"
