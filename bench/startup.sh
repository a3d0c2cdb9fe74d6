#!/usr/bin/env bash
# Time from starting the application to its first window, offscreen, with a
# fresh home folder each time (a first launch: the welcome screen) and then
# with the welcome seen (the home screen). Target: under 0.5 s. Prints each
# run and the median.
#
#   bench/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-9}"
app="$build/bin/QuorlatCheck"
[ -x "$app" ] || { echo "startup: build QuorlatCheck first ($app)" >&2; exit 1; }

measure() {  # $1: a home folder
  local start line
  start=$(date +%s.%N)
  line=$(HOME="$1" XDG_RUNTIME_DIR="$1" QT_QPA_PLATFORM=offscreen QUORLAT_CHECK_TIME_TO_WINDOW=1 "$app" 2>/dev/null)
  python3 -c "import sys; print('%.1f' % ((float(sys.argv[2].split(' at ')[1]) - float(sys.argv[1])) * 1000))" "$start" "$line"
}

for state in first-launch welcome-seen; do
  home=$(mktemp -d)
  if [ "$state" = welcome-seen ]; then
    mkdir -p "$home/.config/QuorlatCheck"
    echo '{"check.welcomeSeen":true}' >"$home/.config/QuorlatCheck/settings.json"
  fi
  times=()
  for _ in $(seq "$runs"); do
    if [ "$state" = first-launch ]; then rm -rf "$home"; home=$(mktemp -d); fi
    times+=("$(measure "$home")")
  done
  rm -rf "$home"
  printf '%s: %s ms\n' "$state" "${times[*]}"
  printf '%s\n' "${times[@]}" | sort -n | awk -v s="$state" '{a[NR]=$1} END {m=a[int((NR+1)/2)]; printf "%s median: %.1f ms (target < 500 ms): %s\n", s, m, (m < 500 ? "met" : "NOT met")}'
done
