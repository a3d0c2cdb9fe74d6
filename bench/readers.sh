#!/usr/bin/env bash
# The manuscript and bibliography readers beside peer tools on the same
# input:
#   - claims per second on a large LaTeX project (real Sweave/LaTeX paper
#     sources from r-cran-zoo, code chunks removed, concatenated to about
#     4 MB), beside `pandoc -f latex -t json` on the same file;
#   - BibTeX entries per second on tugboat.bib (texlive-bibtex-extra),
#     beside python3-bibtexparser (timed inside Python, interpreter start
#     excluded).
# Each side runs [runs] times (default 3; pandoc needs minutes a run on this
# input), in alternating pairs (ours, peer, ours, peer, ...), so a machine
# whose speed drifts affects both alike. Prints the median times and the
# ratios (peer time / our time) as the median of the pairs' ratios.
# Usage: bench/readers.sh [runs]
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

BENCH_DIR="$root/bench" /usr/bin/python3 - "$probe" "$zoo" "$tugboat" "$work" "$runs" <<'PY'
import json, re, subprocess, sys, time, os
probe, zoo, tugboat, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])

sys.path.insert(0, os.environ['BENCH_DIR'])
import big_latex
big, parts = big_latex.write(zoo, work)

def timed(command):
    t = time.perf_counter()
    out = subprocess.run(command, capture_output=True, check=True).stdout
    return time.perf_counter() - t, out

def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2

def paired(ours, peer):
    """Runs ours() and peer() in turn `runs` times; each returns (seconds,
    output). Gives the median times, the median of the pairs' ratios
    (peer / ours) and the last outputs."""
    ours_times, peer_times, ratios = [], [], []
    ours_out = peer_out = None
    for _ in range(runs):
        a, ours_out = ours()
        b, peer_out = peer()
        ours_times.append(a)
        peer_times.append(b)
        ratios.append(b / a)
    return median(ours_times), median(peer_times), median(ratios), ours_out, peer_out

# pandoc may run out of memory on the whole file: then it is timed on the
# first quarter and its time scaled by size, in every pair alike.
quarter = os.path.join(work, 'quarter.tex')
with open(quarter, 'w', encoding='utf-8') as f:
    f.write(big_latex.document(parts[:len(parts) // 4]))
pandoc_input = {'path': big, 'scale': 1.0}

def pandoc():
    try:
        t, out = timed(['pandoc', '-f', 'latex', '-t', 'json', pandoc_input['path']])
    except subprocess.CalledProcessError:
        if pandoc_input['path'] != big:
            raise
        pandoc_input['path'] = quarter
        pandoc_input['scale'] = os.path.getsize(big) / os.path.getsize(quarter)
        t, out = timed(['pandoc', '-f', 'latex', '-t', 'json', quarter])
    return t * pandoc_input['scale'], out

ours_t, pandoc_t, ratio, ours_out, pandoc_out = paired(lambda: timed([probe, 'manuscript', big]), pandoc)
claims = len(json.loads(ours_out)['claims'])
mb = os.path.getsize(big) / 1e6
print(f'LaTeX project: {mb:.2f} MB, {claims} claims, {runs} alternating pairs')
print(f'  quorlat-probe manuscript: {ours_t:.3f} s, {claims / ours_t:,.0f} claims/s')
if pandoc_input['path'] != big:
    print(f'  (pandoc failed on the whole file; timed on {os.path.getsize(quarter) / 1e6:.2f} MB and scaled by {pandoc_input["scale"]:.2f})')
cites = sum(1 for _ in re.finditer(r'"t":"Cite"', pandoc_out.decode()))
print(f'  pandoc -f latex -t json:  {pandoc_t:.3f} s, {claims / pandoc_t:,.0f} claims/s on the same input ({cites} citations seen)')
print(f'  ratio (pandoc / ours): {ratio:.1f}x (median of the pairs)')

# bibtexparser is timed inside Python, one parse a call, so that the
# interpreter's start is not counted against it.
peer_script = '''
import sys, time, bibtexparser
from bibtexparser.bparser import BibTexParser
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
t = time.perf_counter()
db = bibtexparser.loads(text, parser=BibTexParser(common_strings=True, ignore_nonstandard_types=False))
print(time.perf_counter() - t, len(db.entries))
'''

def bibtexparser_run():
    out = subprocess.run(['/usr/bin/python3', '-c', peer_script, tugboat], capture_output=True, check=True,
                         text=True).stdout.split()
    return float(out[0]), int(out[1])

bib_t, peer_t, ratio, bib_out, peer_entries = paired(lambda: timed([probe, 'bib', tugboat]), bibtexparser_run)
entries = len(json.loads(bib_out))
print(f'BibTeX: tugboat.bib, {os.path.getsize(tugboat) / 1e6:.2f} MB, {runs} alternating pairs')
print(f'  quorlat-probe bib:    {bib_t:.3f} s, {entries} entries, {entries / bib_t:,.0f} entries/s')
print(f'  python3-bibtexparser: {peer_t:.3f} s, {peer_entries} entries, {peer_entries / peer_t:,.0f} entries/s')
print(f'  ratio (bibtexparser / ours): {ratio:.1f}x (median of the pairs)')
PY
