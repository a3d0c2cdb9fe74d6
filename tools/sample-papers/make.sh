#!/usr/bin/env bash
# Typesets the sample manuscript's cited papers (short papers written for
# the sample; their content is invented) into the sample's papers folder.
# Needs pdflatex (texlive-latex-base). The PDFs are kept in the repository,
# so this only runs when a paper's text changes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../../QuorlatCheck/Resources/samples/papers"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
export SOURCE_DATE_EPOCH=1577836800 FORCE_SOURCE_DATE=1
for tex in "$here"/*.tex; do
  name="$(basename "$tex" .tex)"
  (cd "$work" && pdflatex -interaction=batchmode -jobname "$name" -output-directory "$work" \
      "\\pdftrailerid{}\\input{$tex}" >/dev/null) || { echo "pdflatex failed on $tex" >&2; exit 1; }
  mv "$work/$name.pdf" "$out/$name.pdf"
done
