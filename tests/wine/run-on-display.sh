#!/usr/bin/env bash
# Runs one Windows program of the build under Wine on a virtual X display
# (Xvfb), in a fresh copy of the template prefix, so that windows and message
# boxes really appear:
#   run-on-display.sh BUILD_DIR PROGRAM.exe [ARGUMENTS...]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ -n "${QUIBEX_ON_DISPLAY:-}" ]; then
  # On the display now. Wine needs XAUTHORITY as well as DISPLAY.
  [ -n "${DISPLAY:-}" ] && [ -n "${XAUTHORITY:-}" ] || { echo "no DISPLAY or XAUTHORITY under xvfb-run" >&2; exit 1; }
  touch "$QUIBEX_ON_DISPLAY"
  export QUIBEX_KEEP_DISPLAY=1 QUIBEX_FRESH_PREFIX=1
  exec "$here/run-in-wine.sh" "$@"
fi

command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian packages xvfb and xauth)" >&2; exit 1; }
build=$(cd "$1" && pwd)
mkdir -p "$build/wine/tmp"
started=$(mktemp "$build/wine/tmp/display-started.XXXXXX")
trap 'rm -f "$started"' EXIT
# xvfb-run -a can lose the race for a display number to another X server
# starting at the same moment; the program has not run then, so try again.
for attempt in 1 2 3; do
  rm -f "$started"
  status=0
  QUIBEX_ON_DISPLAY=$started xvfb-run -a "$here/run-on-display.sh" "$@" || status=$?
  if [ -e "$started" ]; then
    exit $status
  fi
  echo "run-on-display.sh: no X display (attempt $attempt, status $status)" >&2
  sleep 1
done
exit 1
