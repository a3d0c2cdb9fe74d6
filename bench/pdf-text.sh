#!/usr/bin/env bash
# Paper texts per second over a folder of real PDFs: quorlat-probe paper-text
# (text layer, reading order, furniture removal and paragraph assembly) side
# by side with pdftotext -layout and mutool draw -F stext on the same files,
# each limited to the first 150 pages as paper texts are. Prints each tool's
# rate and our time relative to each peer (goal: no slower than pdftotext).
# The three take turns, one pass over the folder each, RUNS rounds.
# Usage: bench/pdf-text.sh [FOLDER] [MAX_FILES] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps" --test  # the peer tools and documents
probe="${QUORLAT_PROBE:-$root/build/bin/quorlat-probe}"
folder="${1:-/usr/share/doc/texlive-doc/bibtex}"
max_files="${2:-60}"
runs="${3:-3}"
[ -x "$probe" ] || "$root/scripts/build" quorlat-probe >/dev/null
command -v pdftotext >/dev/null || { echo "pdftotext (poppler-utils) is missing" >&2; exit 1; }
command -v mutool >/dev/null || { echo "mutool (mupdf-tools) is missing" >&2; exit 1; }

mapfile -t files < <(find "$folder" -type f -name '*.pdf' | sort | head -n "$max_files")
[ ${#files[@]} -gt 0 ] || { echo "no PDFs under $folder" >&2; exit 1; }
pages=0
for f in "${files[@]}"; do
  n=$(pdfinfo "$f" 2>/dev/null | awk '/^Pages:/{print $2}')
  pages=$((pages + (n > 150 ? 150 : ${n:-0})))
  cat "$f" >/dev/null  # warm the page cache
done

# Median of the numbers on standard input (the mean of the middle two for
# an even count).
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
seconds() {  # wall seconds of one pass of "$@" FILE over every file
  local start end
  start=$(date +%s.%N)
  for f in "${files[@]}"; do "$@" "$f" >/dev/null 2>&1 || true; done
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
ours_cmd() { "$probe" paper-text "$1"; }
poppler_cmd() { pdftotext -layout -l 150 "$1" -; }
mupdf_cmd() { mutool draw -q -F stext -o /dev/null "$1" 1-150; }

# The tools take turns pass by pass (ours, pdftotext, mutool, ours, ...), so
# a machine whose speed drifts affects all alike; each ratio is the median
# of the ratios within the rounds.
ours_t=() poppler_t=() mupdf_t=() vs_poppler=() vs_mupdf=()
for _ in $(seq "$runs"); do
  a=$(seconds ours_cmd)
  p=$(seconds poppler_cmd)
  m=$(seconds mupdf_cmd)
  ours_t+=("$a") poppler_t+=("$p") mupdf_t+=("$m")
  vs_poppler+=("$(echo "$a / $p" | bc -l)") vs_mupdf+=("$(echo "$a / $m" | bc -l)")
done
ours=$(printf '%s\n' "${ours_t[@]}" | median)
poppler=$(printf '%s\n' "${poppler_t[@]}" | median)
mupdf=$(printf '%s\n' "${mupdf_t[@]}" | median)
n=${#files[@]}
printf '%d PDFs (%d pages) under %s, %d alternating rounds, medians\n' "$n" "$pages" "$folder" "$runs"
printf '  quorlat-probe paper-text  %7.3f s  %7.1f files/s\n' "$ours" "$(echo "$n / $ours" | bc -l)"
printf '  pdftotext -layout         %7.3f s  %7.1f files/s\n' "$poppler" "$(echo "$n / $poppler" | bc -l)"
printf '  mutool draw -F stext      %7.3f s  %7.1f files/s\n' "$mupdf" "$(echo "$n / $mupdf" | bc -l)"
printf 'ratio ours / pdftotext -layout: %.2f (median of the rounds; goal <= 1)\n' \
  "$(printf '%s\n' "${vs_poppler[@]}" | median)"
printf 'ratio ours / mutool stext:      %.2f (median of the rounds)\n' "$(printf '%s\n' "${vs_mupdf[@]}" | median)"
