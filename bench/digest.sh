#!/usr/bin/env bash
# Times the project's SHA-256 (quorlat-probe sha256) against sha256sum on the
# same 100 MB file, the two run in alternating pairs, and prints the ratio
# (goal: within 2x of sha256sum).
# Usage: bench/digest.sh [SIZE_MB] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
probe="${QUORLAT_PROBE:-$root/build/bin/quorlat-probe}"
size_mb="${1:-100}"
runs="${2:-5}"
[ -x "$probe" ] || "$root/scripts/build" quorlat-probe >/dev/null
file="$(mktemp --tmpdir quorlat-digest-XXXXXX)"
trap 'rm -f "$file"' EXIT
head -c "$((size_mb * 1024 * 1024))" /dev/urandom > "$file"

# Median of the numbers on standard input (the mean of the middle two for
# an even count).
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
seconds() {  # wall seconds of one run of "$@"
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

[ "$("$probe" sha256 "$file")" = "$(sha256sum "$file" | cut -d' ' -f1)" ] || { echo "digests differ" >&2; exit 1; }
cat "$file" >/dev/null  # warm the page cache
# The two sides alternate run by run (ours, theirs, ours, theirs, ...), so a
# machine whose speed drifts affects both alike; the ratio is the median of
# the ratios of the pairs.
ours_times=() theirs_times=() ratios=()
for _ in $(seq "$runs"); do
  a=$(seconds "$probe" sha256 "$file")
  b=$(seconds sha256sum "$file")
  ours_times+=("$a") theirs_times+=("$b") ratios+=("$(echo "$a / $b" | bc -l)")
done
ours=$(printf '%s\n' "${ours_times[@]}" | median)
theirs=$(printf '%s\n' "${theirs_times[@]}" | median)
ratio=$(printf '%s\n' "${ratios[@]}" | median)
printf 'sha256 of %d MB, %d alternating pairs, medians: quorlat-probe %.3f s, sha256sum %.3f s, ratio %.2f (median of the pairs)\n' \
  "$size_mb" "$runs" "$ours" "$theirs" "$ratio"
