#!/usr/bin/env bash
# The own-key quote beside the rule stage on the same manuscript: a Markdown
# manuscript of 200 cited sentences over 40 papers (real PDFs of the TeX Live
# documentation, five sentences each, every sentence taken from its paper so
# that retrieval finds it), run through `quorlat-probe quote` and
# `quorlat-probe check-rules`. The quote repeats the rule stage's retrieval
# and builds every request body; the goal is at most 1.3 times the rule
# stage's time. Each side runs [runs] times (default 5) in alternating pairs;
# prints the median times and the median ratio (quote / check-rules).
# Usage: bench/quote.sh [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
probe="${QUORLAT_PROBE:-$root/build/bin/quorlat-probe}"
runs="${1:-5}"
docs=/usr/share/doc/texlive-doc
for need in "$probe" "$docs"; do
  [ -e "$need" ] || { echo "quote.sh: missing $need (scripts/install-deps --test)" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$probe" "$docs" "$work" "$runs" <<'PY'
import json, os, random, re, shutil, subprocess, sys, time
probe, docs, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
papers = os.path.join(work, "papers")
os.makedirs(papers)

# Forty readable papers of 30 to 300 KB, in a fixed order, each with five
# sentences of its own text long enough to search for.
candidates = []
for folder, _, names in sorted(os.walk(docs)):
    for name in sorted(names):
        path = os.path.join(folder, name)
        if name.endswith(".pdf") and 30_000 <= os.path.getsize(path) <= 300_000:
            candidates.append(path)
random.Random(7).shuffle(candidates)
chosen = []
for path in candidates:
    if len(chosen) == 40:
        break
    run = subprocess.run([probe, "paper-text", path], capture_output=True, text=True)
    if run.returncode != 0:
        continue
    text = json.loads(run.stdout)
    sentences = []
    for paragraph in text.get("paragraphs", []):
        for s in re.split(r"(?<=[.!?])\s+", paragraph.get("text", "")):
            if 60 <= len(s) <= 240 and s.endswith(".") and "@" not in s and "[" not in s:
                sentences.append(s)
    if len(sentences) >= 5:
        key = "paper%02d" % (len(chosen) + 1)
        shutil.copy(path, os.path.join(papers, key + ".pdf"))
        chosen.append((key, sentences[:: max(1, len(sentences) // 5)][:5]))
if len(chosen) < 40:
    sys.exit("quote.sh: found only %d usable papers" % len(chosen))

with open(os.path.join(work, "refs.bib"), "w") as bib:
    for key, _ in chosen:
        bib.write("@misc{%s, title = {Paper %s}, year = {2020}}\n" % (key, key))
lines = []
for round in range(5):
    for key, sentences in chosen:
        lines.append("%s [@%s]." % (sentences[round].rstrip("."), key))
with open(os.path.join(work, "manuscript.md"), "w") as md:
    md.write("# Bench\n\n" + "\n\n".join(lines) + "\n")
common = [os.path.join(work, "manuscript.md"), "--papers", papers, "--bib", os.path.join(work, "refs.bib")]

def timed(arguments):
    t = time.perf_counter()
    out = subprocess.run([probe] + arguments, capture_output=True, check=True).stdout
    return time.perf_counter() - t, out

def median(values):
    v = sorted(values)
    return v[len(v) // 2] if len(v) % 2 else (v[len(v) // 2 - 1] + v[len(v) // 2]) / 2

quotes, rules, ratios = [], [], []
for _ in range(runs):
    q, quote = timed(["quote"] + common + ["--limit", "20"])
    r, _ = timed(["check-rules"] + common)
    quotes.append(q)
    rules.append(r)
    ratios.append(q / r)
quote = json.loads(quote)
print("claims 200, papers 40; quote: %d sentences over %d papers, estimate $%.2f (upper $%.2f)"
      % (quote["sentences"], quote["papers"], quote["estimate"]["usd"], quote["estimate"]["upperUSD"]))
print("quote       %.3f s (median of %d)" % (median(quotes), runs))
print("check-rules %.3f s" % median(rules))
print("ratio quote/check-rules %.2f (goal <= 1.3)" % median(ratios))
PY
