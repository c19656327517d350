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

# The program's output goes into files, shown once it has ended: Wine's own
# processes that it starts (a console host, say) inherit its output and may
# outlive it, and a pipe they hold would keep the runner, and CTest, waiting.
mkdir -p "$QUIBEX_WINE_ROOT/prefixes" "$QUIBEX_WINE_ROOT/tmp"
output=$(mktemp "$QUIBEX_WINE_ROOT/tmp/output.XXXXXX")
errors=$(mktemp "$QUIBEX_WINE_ROOT/tmp/errors.XXXXXX")
prefix=
run_dir=
show_output() {
  cat "$output" 2>/dev/null || true
  cat "$errors" >&2 2>/dev/null || true
  : >"$output"
  : >"$errors"
}
finish() {
  show_output
  rm -f "$output" "$errors"
  if [ "${QUIBEX_FRESH_PREFIX:-}" = 1 ]; then
    [ -z "$prefix" ] || quibex_discard_prefix "$prefix"
  elif [ -n "$run_dir" ]; then
    rm -rf "$run_dir"
  fi
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

if [ "${QUIBEX_FRESH_PREFIX:-}" = 1 ]; then
  prefix=$(mktemp -d "$QUIBEX_WINE_ROOT/prefixes/p.XXXXXX")
  quibex_throwaway_prefix "$prefix"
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
quibex_link_programs "$build" "$program" "$run_dir"

quibex_start_wineserver

cd "$prefix/drive_c"
# Now and then Wine lets a new process die while it starts it, before any of
# the program's own code runs (CreateProcess then fails with 1359): a test
# program that ends in failure without a single line of output never ran, and
# is started once more.
for attempt in 1 2; do
  status=0
  wine "C:\\qbx\\$run_id\\$(basename "$program")" "$@" >"$output" 2>"$errors" || status=$?
  ran=
  [ -s "$output" ] && ran=1
  show_output
  if [ "$status" -eq 0 ] || [ -n "$ran" ] || [ "$attempt" -eq 2 ]; then
    break
  fi
  echo "run-in-wine.sh: $(basename "$program") ended with status $status before its first line: Wine let it die while starting it; starting it again" >&2
  wineserver -k >/dev/null 2>&1 || true
  quibex_start_wineserver
done
exit "$status"
