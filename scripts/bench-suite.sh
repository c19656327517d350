#!/usr/bin/env bash
# Runs the test suite of build/ and reports what it cost: wall time, the sum
# of the per-test times, the slowest tests, and how these compare with a
# recorded run (tests/bench/baseline-times.txt unless another is named).
# It reports; it never fails on time.
#   bench-suite.sh [-j JOBS] [-R REGEX] [-L LABEL] [-b BASELINE] [-o TIMES_OUT]
# With -R (a test name) or -L (a test program: scenario_tests, say) only the
# matching tests run, and the comparison takes only the recorded tests of the
# same names. -o keeps this run's per-test times in the baseline's format, to
# compare a later run against.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=4
regex=
label=
baseline=$top/tests/bench/baseline-times.txt
times_out=
while getopts "j:R:L:b:o:" option; do
  case $option in
    j) jobs=$OPTARG ;;
    R) regex=$OPTARG ;;
    L) label=$OPTARG ;;
    b) baseline=$OPTARG ;;
    o) times_out=$OPTARG ;;
    *) sed -n '2,11p' "$0" >&2; exit 2 ;;
  esac
done

cd "$top/build"
log=$(mktemp "${TMPDIR:-/tmp}/bench-suite.XXXXXX")
trap 'rm -f "$log"' EXIT
started=$(date +%s)
status=0
ctest -j "$jobs" ${regex:+-R "$regex"} ${label:+-L "$label"} --output-on-failure >"$log" 2>&1 || status=$?
ended=$(date +%s)

times=$(mktemp "${TMPDIR:-/tmp}/bench-times.XXXXXX")
trap 'rm -f "$log" "$times"' EXIT
grep -E '^ *[0-9]+/[0-9]+ Test +#' "$log" |
  awk '{ for (i = 1; i <= NF; i++) if ($i == "sec") print $4, $(i - 1) }' | sort >"$times"
[ -n "$times_out" ] && cp "$times" "$times_out"

grep -E 'tests passed|tests failed' "$log" || true
grep -A1000 'The following tests FAILED' "$log" || true
echo "wall: $((ended - started)) s with -j $jobs on $(nproc) cores (load now: $(cut -d' ' -f1-3 /proc/loadavg))"
awk '{ sum += $2; n++; if ($2 > max) { max = $2; name = $1 } }
     END { printf "this run: %d tests, sum of per-test times %.0f s, slowest %s %.1f s\n", n, sum, name, max }' "$times"
echo "slowest ten:"
sort -k2 -rn "$times" | head -10 | awk '{ printf "  %7.1f s  %s\n", $2, $1 }'

if [ -f "$baseline" ]; then
  # Recorded tests that no longer exist count in the recorded sum only when the
  # whole suite ran: a subset compares like with like.
  awk -v subset="${regex:+1}${label:+1}" '
    FNR == NR { if ($0 !~ /^#/ && NF == 2) recorded[$1] = $2; next }
    { now += $2; seen[$1] = 1; if ($1 in recorded) { before += recorded[$1]; both++ } }
    END {
      if (!subset) { before = 0; for (t in recorded) { before += recorded[t]; all++ } }
      if (before > 0)
        printf "recorded: sum %.0f s over %d tests; this run / recorded = %.2f\n", before, subset ? both : all, now / before
    }' "$baseline" "$times"
fi
exit $status
