#!/usr/bin/env bash
# Verifying and unpacking an update archive of about 100 MB of real documents
# (Debian's and TeX Live's PDFs): quorlat-probe update-verify --install
# (signature, version, length, SHA-256, then unpacking beside the folder and
# the exchange) against sha256sum plus unzip on the same archive. The goal
# is at most 1.5 times the peers' time.
#
#   bench/update-verify.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
probe="$build/bin/quorlat-probe"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# About 100 MB of PDFs, each at most 64 MiB, stored as found.
mkdir -p "$work/release"
total=0
while IFS= read -r -d '' pdf; do
  size=$(stat -c %s "$pdf")
  [ "$size" -gt 60000000 ] && continue
  cp "$pdf" "$work/release/$(printf '%05d' $((total % 99999)))-$(basename "$pdf")"
  total=$((total + size))
  [ "$total" -ge 100000000 ] && break
done < <(find /usr/share/doc /usr/share/texlive /usr/share/texmf -name '*.pdf' -type f -print0 2>/dev/null)
(cd "$work/release" && zip -q -r -0 "$work/update.zip" .)
bytes=$(stat -c %s "$work/update.zip")
digest=$(sha256sum "$work/update.zip" | cut -d' ' -f1)

# A key pair for this run and a signed item.
openssl genpkey -algorithm ed25519 -out "$work/private.pem"
openssl pkey -in "$work/private.pem" -pubout -out "$work/public.pem"
printf '99.0\n1\n%s\n%s\n' "$bytes" "$digest" > "$work/signed.txt"
signature=$(openssl pkeyutl -sign -inkey "$work/private.pem" -rawin -in "$work/signed.txt" | base64 -w0)
cat > "$work/item.json" <<JSON
{"version": "99.0", "build": 1, "url": "https://updates.invalid/update.zip", "length": $bytes,
 "sha256": "$digest", "informationOnly": false, "signature": "$signature"}
JSON

runs=5
ours() {
  rm -rf "$work/install" && mkdir "$work/install"
  "$probe" update-verify --key "$work/public.pem" --running 1.0 --install "$work/install" "$work/item.json" "$work/update.zip" >/dev/null
}
peers() {
  rm -rf "$work/peer" && mkdir "$work/peer"
  sha256sum "$work/update.zip" >/dev/null && unzip -q "$work/update.zip" -d "$work/peer"
}
best() {
  local best=""
  for _ in $(seq $runs); do
    local start end
    start=$(date +%s.%N); "$1"; end=$(date +%s.%N)
    local t; t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
ours >/dev/null  # warm the page cache
ourTime=$(best ours)
peerTime=$(best peers)
diff -r "$work/install" "$work/peer" >/dev/null || { echo "update-verify: unpacked trees differ" >&2; exit 1; }
printf 'archive: %d bytes (%d files)\n' "$bytes" "$(ls "$work/release" | wc -l)"
printf 'update-verify --install: %.3f s (best of %d)\n' "$ourTime" "$runs"
printf 'sha256sum + unzip:       %.3f s (best of %d)\n' "$peerTime" "$runs"
printf 'ratio: %.2f (goal <= 1.5)\n' "$(echo "$ourTime / $peerTime" | bc -l)"
