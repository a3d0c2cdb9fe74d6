#!/usr/bin/env bash
# The judge model's digest (bench-model-store digest: 8 MiB chunks, the
# store's own code) against sha256sum on a file of the model's size, 2.5 GB,
# made sparse in /tmp and deleted afterwards. The two run in alternating
# pairs; prints the medians and the ratio (goal: at most 1.2x sha256sum).
# Usage: bench/model-digest.sh [RUNS] [SIZE_BYTES]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${QUORLAT_BENCH_MODEL_STORE:-$root/build/bin/bench-model-store}"
runs="${1:-3}"
size="${2:-2497281120}"
[ -x "$bench" ] || "$root/scripts/build" bench-model-store >/dev/null
file="$(mktemp --tmpdir=/tmp quorlat-model-digest-XXXXXX)"
trap 'rm -f "$file"' EXIT
truncate -s "$size" "$file"

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

[ "$("$bench" digest "$file" | cut -d' ' -f1)" = "$(sha256sum "$file" | cut -d' ' -f1)" ] ||
  { echo "digests differ" >&2; exit 1; }
ours_times=() theirs_times=() ratios=()
for _ in $(seq "$runs"); do
  a=$(seconds "$bench" digest "$file")
  b=$(seconds sha256sum "$file")
  ours_times+=("$a") theirs_times+=("$b") ratios+=("$(echo "$a / $b" | bc -l)")
done
ours=$(printf '%s\n' "${ours_times[@]}" | median)
theirs=$(printf '%s\n' "${theirs_times[@]}" | median)
ratio=$(printf '%s\n' "${ratios[@]}" | median)
printf 'sha256 of %d bytes (sparse), %d alternating pairs, medians: model store %.3f s, sha256sum %.3f s, ratio %.2f (goal <= 1.2)\n' \
  "$size" "$runs" "$ours" "$theirs" "$ratio"
