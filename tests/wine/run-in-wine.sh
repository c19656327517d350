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
# QUIBEX_POOLED_PREFIX=1 run in a prefix of the pool that no other run holds,
#                        where every earlier run left the machine as it found
#                        it (for tests that change machine-wide state and put
#                        it back, see support/machine_restore): the prefix goes
#                        back to the pool only when the program ends with 0 and
#                        the machine was put back, else it is removed
# QUIBEX_NO_POOL=1       with QUIBEX_POOLED_PREFIX=1: a fresh copy of the
#                        template instead, removed afterwards (what
#                        scripts/bench-suite.sh -f measures the pool against)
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

if [ "${QUIBEX_POOLED_PREFIX:-}" = 1 ] && [ "${QUIBEX_NO_POOL:-}" = 1 ]; then
  # The listener runs as it would in the pool; its mark goes with the prefix.
  export QUIBEX_POOLED_PREFIX= QUIBEX_FRESH_PREFIX=1
  export QUIBEX_RESTORE_MACHINE=${QUIBEX_RESTORE_MACHINE:-mark}
fi

if [ "${QUIBEX_POOLED_PREFIX:-}" = 1 ] && [ -z "${QUIBEX_POOL_SLOT:-}" ]; then
  # Each slot of the pool is held with a lock for the whole run. flock -o
  # keeps the lock out of the programs started, the wineserver above all,
  # which outlives the run. The run that holds a slot says so in a file:
  # whatever status the program ends with, a slot in use is told by its
  # absence.
  mkdir -p "$QUIBEX_WINE_ROOT/pool"
  started=$(mktemp "$TMPDIR/pool-started.XXXXXX")
  trap 'rm -f "$started"' EXIT
  for slot in $(seq 1 64); do
    rm -f "$started"
    status=0
    QUIBEX_POOL_SLOT=$slot QUIBEX_POOL_STARTED=$started flock -n -o "$QUIBEX_WINE_ROOT/pool/$slot.lock" \
      "${BASH_SOURCE[0]}" "$build" "$program" "$@" || status=$?
    [ -e "$started" ] && exit "$status"
  done
  echo "run-in-wine.sh: every prefix of the pool is in use" >&2
  exit 1
fi

if [ -n "${QUIBEX_POOL_SLOT:-}" ]; then
  : >"$QUIBEX_POOL_STARTED"
  prefix=$QUIBEX_WINE_ROOT/pool/$QUIBEX_POOL_SLOT
  # Says why a prefix of the pool is thrown away, on one line.
  discard() {
    echo "run-in-wine.sh: prefix pool/$QUIBEX_POOL_SLOT thrown away: $1" >&2
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
  }
  quibex_ensure_template
  # A run that did not end cleanly (or was killed) leaves its mark: the
  # prefix is made again from the template.
  if [ -e "$prefix/.in-use" ]; then
    discard "a run there did not end"
  elif [ -d "$prefix" ] && ! quibex_prefix_current "$prefix"; then
    discard "made from another template"
  fi
  [ -d "$prefix" ] || quibex_copy_template "$prefix"
  touch "$prefix/.in-use"
  rm -f "$prefix/drive_c/qbx/machine-changed"
  # A program that runs several tests fails on a change instead.
  export QUIBEX_RESTORE_MACHINE=${QUIBEX_RESTORE_MACHINE:-mark}
elif [ "${QUIBEX_FRESH_PREFIX:-}" = 1 ]; then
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
status=1
if [ -n "${QUIBEX_POOL_SLOT:-}" ]; then
  release() {
    rm -rf "$run_dir"
    if [ "$status" -ne 0 ]; then
      discard "the run ended with status $status"
    elif [ -e "$prefix/drive_c/qbx/machine-changed" ]; then
      discard "the machine was not put back as the program found it"
    else
      rm -f "$prefix/.in-use"
    fi
  }
  trap release EXIT
elif [ -z "${QUIBEX_FRESH_PREFIX:-}" ]; then
  trap 'rm -rf "$run_dir"' EXIT
fi
quibex_link_programs "$build" "$program" "$run_dir"

quibex_start_wineserver

cd "$prefix/drive_c"
status=0
wine "C:\\qbx\\$run_id\\$(basename "$program")" "$@" || status=$?
exit $status
