#!/usr/bin/env bash
# The manuscript and bibliography readers beside peer tools on the same
# input:
#   - claims per second on a large LaTeX project (real Sweave/LaTeX paper
#     sources from r-cran-zoo, code chunks removed, concatenated to about
#     4 MB), beside `pandoc -f latex -t json` on the same file;
#   - BibTeX entries per second on tugboat.bib (texlive-bibtex-extra),
#     beside python3-bibtexparser (timed inside Python, interpreter start
#     excluded).
# Our reader runs [runs] times (default 3), the peers PEER_RUNS times
# (default 1: pandoc needs minutes on this input); the best time counts.
# Prints the ratios (peer time / our time). Usage: bench/readers.sh [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps" --test  # the peer tools and documents
probe="${QUORLAT_PROBE:-$root/build/bin/quorlat-probe}"
runs="${1:-3}"
zoo=/usr/lib/R/site-library/zoo/doc
tugboat=/usr/share/texlive/texmf-dist/bibtex/bib/beebe/tugboat.bib
for need in "$probe" "$zoo/zoo.Rnw" "$tugboat"; do
  [ -e "$need" ] || { echo "readers.sh: missing $need" >&2; exit 2; }
done
command -v pandoc >/dev/null || { echo "readers.sh: pandoc is not installed" >&2; exit 2; }
/usr/bin/python3 -c 'import bibtexparser' 2>/dev/null || { echo "readers.sh: python3-bibtexparser is not installed" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$probe" "$zoo" "$tugboat" "$work" "$runs" <<'PY'
import json, re, subprocess, sys, time, os
probe, zoo, tugboat, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
peer_runs = int(os.environ.get('PEER_RUNS', '1'))

def body(path):
    text = open(path, encoding='utf-8', errors='replace').read()
    out, chunk = [], False
    for line in text.split('\n'):
        if not chunk and line.startswith('<<') and line.rstrip().endswith('>>='):
            chunk = True
        elif chunk and line.startswith('@'):
            chunk = False
        elif not chunk:
            out.append(line)
    text = '\n'.join(out)
    # \Sexpr{...} holds R code (its "$" would open mathematics): drop it.
    while (k := text.find('\\Sexpr{')) >= 0:
        depth, e = 0, k + 6
        while e < len(text):
            depth += {'{': 1, '}': -1}.get(text[e], 0)
            e += 1
            if depth == 0:
                break
        text = text[:k] + text[e:]
    start = text.find('\\begin{document}')
    end = text.find('\\end{document}')
    return text[start + len('\\begin{document}'):end if end >= 0 else len(text)]

bodies = [body(os.path.join(zoo, n + '.Rnw')) for n in ('zoo', 'zoo-faq', 'zoo-read', 'zoo-design', 'zoo-quickref')]
parts, size = [], 0
while size < 3_900_000:
    for b in bodies:
        if size + len(b) >= 3_900_000:
            break
        parts.append(b)
        size += len(b)
    else:
        continue
    break
big = os.path.join(work, 'big.tex')
with open(big, 'w', encoding='utf-8') as f:
    f.write('\\documentclass{article}\n\\begin{document}\n' + '\n\n'.join(parts) + '\n\\end{document}\n')

def best(command, count=None):
    times, out = [], None
    for _ in range(count or runs):
        t = time.perf_counter()
        out = subprocess.run(command, capture_output=True, check=True).stdout
        times.append(time.perf_counter() - t)
    return min(times), out

ours_t, ours_out = best([probe, 'manuscript', big])
claims = len(json.loads(ours_out)['claims'])
mb = os.path.getsize(big) / 1e6
print(f'LaTeX project: {mb:.2f} MB, {claims} claims')
print(f'  quorlat-probe manuscript: {ours_t:.3f} s, {claims / ours_t:,.0f} claims/s')
try:
    pandoc_t, pandoc_out = best(['pandoc', '-f', 'latex', '-t', 'json', big], peer_runs)
    scale = 1.0
except subprocess.CalledProcessError:
    # pandoc may run out of memory on the whole file: time it on the first
    # quarter and scale its time by size.
    quarter = os.path.join(work, 'quarter.tex')
    with open(quarter, 'w', encoding='utf-8') as f:
        f.write('\\documentclass{article}\n\\begin{document}\n' + '\n\n'.join(parts[:len(parts) // 4]) + '\n\\end{document}\n')
    part_t, pandoc_out = best(['pandoc', '-f', 'latex', '-t', 'json', quarter], peer_runs)
    scale = os.path.getsize(big) / os.path.getsize(quarter)
    pandoc_t = part_t * scale
    print(f'  (pandoc failed on the whole file; timed on {os.path.getsize(quarter) / 1e6:.2f} MB and scaled by {scale:.2f})')
cites = sum(1 for _ in re.finditer(r'"t":"Cite"', pandoc_out.decode()))
print(f'  pandoc -f latex -t json:  {pandoc_t:.3f} s, {claims / pandoc_t:,.0f} claims/s on the same input ({cites} citations seen)')
print(f'  ratio (pandoc / ours): {pandoc_t / ours_t:.1f}x')

bib_t, bib_out = best([probe, 'bib', tugboat])
entries = len(json.loads(bib_out))
peer = subprocess.run(['/usr/bin/python3', '-c', '''
import sys, time, bibtexparser
from bibtexparser.bparser import BibTexParser
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
best = None
for _ in range(int(sys.argv[2])):
    t = time.perf_counter()
    db = bibtexparser.loads(text, parser=BibTexParser(common_strings=True, ignore_nonstandard_types=False))
    t = time.perf_counter() - t
    best = t if best is None else min(best, t)
print(best, len(db.entries))
''', tugboat, str(peer_runs)], capture_output=True, check=True, text=True).stdout.split()
peer_t, peer_entries = float(peer[0]), int(peer[1])
print(f'BibTeX: tugboat.bib, {os.path.getsize(tugboat) / 1e6:.2f} MB')
print(f'  quorlat-probe bib:    {bib_t:.3f} s, {entries} entries, {entries / bib_t:,.0f} entries/s')
print(f'  python3-bibtexparser: {peer_t:.3f} s, {peer_entries} entries, {peer_entries / peer_t:,.0f} entries/s')
print(f'  ratio (bibtexparser / ours): {peer_t / bib_t:.1f}x')
PY
