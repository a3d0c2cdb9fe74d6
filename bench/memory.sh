#!/usr/bin/env bash
# Peak memory (maximum resident set size, from /usr/bin/time -v) of
#   - a whole rules-mode check (`quorlat-probe check`) of a generated
#     manuscript citing PAPERS real PDFs (default 120; the first under
#     /usr/share/doc in path order with 3 to 60 pages; five claims a paper,
#     sentences of the paper's own paragraphs), the trail written beside it;
#   - the LaTeX reader (`quorlat-probe manuscript`) on the 3.9 MB project of
#     bench/readers.sh (goal: under 8 times the project's size), beside the
#     probe's own peak on an empty project.
# The generated project is removed at the end.
# Usage: bench/memory.sh [PAPERS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps" --test  # pdfinfo, GNU time, the zoo vignettes
probe="${QUORLAT_PROBE:-$root/build/bin/quorlat-probe}"
[ -x "$probe" ] || "$root/scripts/build" quorlat-probe >/dev/null
papers="${1:-120}"
zoo=/usr/lib/R/site-library/zoo/doc
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

BENCH_DIR="$root/bench" /usr/bin/python3 - "$probe" "$papers" "$zoo" "$work" <<'PY'
import json, os, re, shutil, subprocess, sys
probe, wanted, zoo, work = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
sys.path.insert(0, os.environ['BENCH_DIR'])
import big_latex

def peak(command):
    """Runs command under GNU time; gives (wall seconds, peak RSS in MB, standard output)."""
    r = subprocess.run(['/usr/bin/time', '-v'] + command, capture_output=True)
    if r.returncode not in (0, 3):
        sys.exit(f'memory.sh: {command[1]} failed: {r.stderr.decode(errors="replace")[-400:]}')
    err = r.stderr.decode(errors='replace')
    rss = int(re.search(r'Maximum resident set size \(kbytes\): (\d+)', err).group(1)) / 1024
    wall = re.search(r'Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): ([\d:.]+)', err).group(1)
    seconds = 0.0
    for part in wall.split(':'):
        seconds = seconds * 60 + float(part)
    return seconds, rss, r.stdout

def pages(pdf):
    r = subprocess.run(['pdfinfo', pdf], capture_output=True, text=True, errors='replace')
    m = re.search(r'^Pages:\s+(\d+)', r.stdout, re.M)
    return int(m.group(1)) if m else 0

def sentences(pdf):
    r = subprocess.run([probe, 'paper-text', pdf], capture_output=True)
    if r.returncode != 0:
        return []
    out = []
    for p in json.loads(r.stdout).get('paragraphs', []):
        if p.get('kind') != 'body':
            continue
        for s in re.split(r'(?<=[.!?])\s+', p['text']):
            if 60 <= len(s) <= 300 and s[-1] in '.!?':
                out.append(re.sub(r'[\\{}$%&#^_~]', ' ', s))
    return out

project = os.path.join(work, 'project')
os.makedirs(os.path.join(project, 'papers'))
candidates = sorted(os.path.join(d, f) for d, _, fs in os.walk('/usr/share/doc') for f in fs if f.endswith('.pdf'))
bib, body, total_pages = [], [], 0
for pdf in candidates:
    if len(bib) == wanted:
        break
    n = pages(pdf)
    if not 3 <= n <= 60:
        continue
    s = sentences(pdf)
    if len(s) < 5:
        continue
    key = f'p{len(bib):03d}'
    shutil.copy(pdf, os.path.join(project, 'papers', key + '.pdf'))
    bib.append(f'@article{{{key},\n  title = {{Paper {key}}},\n  author = {{Author, A.}},\n  year = {{2020}}\n}}\n')
    body += [f'{t[:-1]} \\cite{{{key}}}{t[-1]}' for t in s[:5]]
    total_pages += n
if len(bib) < wanted:
    print(f'memory.sh: only {len(bib)} usable PDFs under /usr/share/doc', file=sys.stderr)
with open(os.path.join(project, 'refs.bib'), 'w') as f:
    f.write('\n'.join(bib))
with open(os.path.join(project, 'main.tex'), 'w') as f:
    f.write('\\documentclass{article}\n\\begin{document}\n' + '\n\n'.join(body) +
            '\n\\bibliography{refs}\n\\end{document}\n')
seconds, rss, _ = peak([probe, 'check', os.path.join(project, 'main.tex'), '--papers', os.path.join(project, 'papers')])
print(f'check: {len(bib)} papers ({total_pages} pages), {len(body)} claims: {seconds:.2f} s, peak {rss:.0f} MB')

big, _ = big_latex.write(zoo, work)
size = os.path.getsize(big) / 2**20
seconds, rss, _ = peak([probe, 'manuscript', big])
# The probe's own peak (libraries, ICU data) on a project with no text.
empty = os.path.join(work, 'empty.tex')
with open(empty, 'w') as f:
    f.write('\\documentclass{article}\n\\begin{document}\n\\end{document}\n')
_, base, _ = peak([probe, 'manuscript', empty])
print(f'LaTeX reader: {size:.2f} MB project: {seconds:.2f} s, peak {rss:.1f} MB = {rss / size:.1f}x its size (goal under 8x)')
print(f'  of which the probe on an empty project: {base:.1f} MB; the reader: {rss - base:.1f} MB = {(rss - base) / size:.1f}x')
PY
