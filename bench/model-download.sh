#!/usr/bin/env bash
# A download of a file of the model's size (2.5 GB, sparse, in /tmp) over
# loopback HTTP: the judge model store (bench-model-store download) against
# the curl command line fetching the same file from the same server
# (python3 -m http.server). Prints both transfer times, their ratio, the
# store's verify time and how many progress updates per second reached the
# UI thread (at most 10 by design). Every file is deleted afterwards.
# Usage: bench/model-download.sh [SIZE_BYTES]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${QUORLAT_BENCH_MODEL_STORE:-$root/build/bin/bench-model-store}"
size="${1:-2497281120}"
[ -x "$bench" ] || "$root/scripts/build" bench-model-store >/dev/null
command -v curl >/dev/null || { echo "model-download.sh: curl is not installed" >&2; exit 2; }
work="$(mktemp -d --tmpdir=/tmp quorlat-model-download-XXXXXX)"
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/served" "$work/models"
truncate -s "$size" "$work/served/model.gguf"
digest=$(sha256sum "$work/served/model.gguf" | cut -d' ' -f1)

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/served" >/dev/null 2>&1 &
server=$!
url="http://127.0.0.1:$port/model.gguf"
for _ in $(seq 100); do curl -sf -o /dev/null -r 0-0 "$url" && break; sleep 0.1; done

start=$(date +%s.%N)
curl -sf --noproxy '*' -o "$work/curl.gguf" "$url"
end=$(date +%s.%N)
theirs=$(echo "$end - $start" | bc -l)
rm -f "$work/curl.gguf"

line=$("$bench" download "$url" "$size" "$digest" "$work/models")
ours=$(sed -E 's/^transfer ([0-9.]+) s.*/\1/' <<<"$line")
printf 'download of %d bytes over loopback: curl %.3f s, model store transfer %.3f s, ratio %.2f\n' \
  "$size" "$theirs" "$ours" "$(echo "$ours / $theirs" | bc -l)"
echo "model store: $line"
