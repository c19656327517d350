#!/usr/bin/env bash
# Runs one Windows program of the build in a real console window: wineconsole
# on a virtual X display (Xvfb), in a fresh copy of the template prefix that is
# removed afterwards. Shows what the program printed and exits with its status.
#   run-in-console.sh BUILD_DIR PROGRAM.exe [ARGUMENTS...]
set -euo pipefail

build=$(cd "$1" && pwd); shift
program=$1; shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ -z "${QUIBEX_IN_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian packages xvfb and xauth)" >&2; exit 1; }
  # xvfb-run -a can lose the race for a display number to another X server
  # starting at the same moment; the program has not run then, so try again.
  mkdir -p "$build/wine/tmp"
  started=$(mktemp "$build/wine/tmp/xvfb-started.XXXXXX")
  trap 'rm -f "$started"' EXIT
  for attempt in 1 2 3; do
    rm -f "$started"
    status=0
    QUIBEX_IN_XVFB=$started xvfb-run -a "$here/run-in-console.sh" "$build" "$program" "$@" || status=$?
    if [ -e "$started" ]; then
      exit $status
    fi
    echo "run-in-console.sh: no X display (attempt $attempt, status $status)" >&2
    sleep 1
  done
  exit 1
fi

# On the display. Wine needs XAUTHORITY as well as DISPLAY.
[ -n "${DISPLAY:-}" ] && [ -n "${XAUTHORITY:-}" ] || { echo "no DISPLAY or XAUTHORITY under xvfb-run" >&2; exit 1; }
touch "$QUIBEX_IN_XVFB"

# shellcheck source=wine-env.sh
source "$here/wine-env.sh"
export QUIBEX_KEEP_DISPLAY=1
quibex_wine_env "$build"

mkdir -p "$QUIBEX_WINE_ROOT/prefixes"
prefix=$(mktemp -d "$QUIBEX_WINE_ROOT/prefixes/c.XXXXXX")
cleanup() { quibex_discard_prefix "$prefix"; }
trap cleanup EXIT
quibex_throwaway_prefix "$prefix"
export WINEPREFIX=$prefix

run_id=r$$
run_dir=$prefix/drive_c/qbx/$run_id
mkdir -p "$run_dir"
quibex_link_programs "$build" "$program" "$run_dir"

quibex_start_wineserver

# The console window shows the program's output; cmd copies it into a file.
command_line="C:\\qbx\\$run_id\\$(basename "$program")"
for arg in "$@"; do
  command_line+=" $arg"
done
command_line+=" > C:\\qbx\\$run_id\\output.txt 2>&1"

cd "$prefix/drive_c"
status=0
wine wineconsole cmd /c "$command_line" </dev/null >/dev/null 2>&1 || status=$?
cat "$run_dir/output.txt" 2>/dev/null || echo "run-in-console.sh: the program left no output"
exit $status
