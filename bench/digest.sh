#!/usr/bin/env bash
# Times the project's SHA-256 (quorlat-probe sha256) against sha256sum on the
# same 100 MB file and prints the ratio (goal: within 2x of sha256sum).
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

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds() {  # wall seconds of one run of "$@"
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

[ "$("$probe" sha256 "$file")" = "$(sha256sum "$file" | cut -d' ' -f1)" ] || { echo "digests differ" >&2; exit 1; }
cat "$file" >/dev/null  # warm the page cache
ours=$(for _ in $(seq "$runs"); do seconds "$probe" sha256 "$file"; done | median)
theirs=$(for _ in $(seq "$runs"); do seconds sha256sum "$file"; done | median)
printf 'sha256 of %d MB, median of %d runs: quorlat-probe %.3f s, sha256sum %.3f s, ratio %.2f\n' \
  "$size_mb" "$runs" "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
