#!/usr/bin/env bash
# Time from `scripts/run --report` to its report on a tree that is already
# built, with nothing changed: the package check, the build's up-to-date
# check and the check of the built-in sample (its audit trail reused from
# the run before). Target: under 3 s. Prints each run and the median.
#
#   bench/rerun.sh [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-7}"
[ -x "$root/build/bin/quorlat-probe" ] || { echo "rerun: build first (scripts/build)" >&2; exit 1; }
# Once to bring the tree and the sample's trail up to date; not counted.
"$root/scripts/run" --report >/dev/null 2>&1

times=()
for _ in $(seq "$runs"); do
  start=$(date +%s.%N)
  "$root/scripts/run" --report >/dev/null 2>&1
  end=$(date +%s.%N)
  times+=("$(python3 -c "import sys; print('%.2f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$start" "$end")")
done
printf 'rerun: %s s\n' "${times[*]}"
printf '%s\n' "${times[@]}" | sort -n |
  awk '{a[NR]=$1} END {m=a[int((NR+1)/2)]; printf "rerun median: %.2f s (target < 3 s): %s\n", m, (m < 3 ? "met" : "NOT met")}'
