#!/usr/bin/env python3
"""How well the PDF manuscript reader reads real manuscripts whose truth is
known: journal and conference samples that TeX Live ships with their LaTeX
source, their .bib and the PDF compiled from them side by side.

For every document the expected reference items are made the way the
document made them: bibtex with the document's own style over the keys its
source cites (a .aux holding those \\citation lines, its \\bibstyle and
\\bibdata), and the .bbl cut into items. The citing sentences expected are
the claims of the project's own LaTeX reader on the same source. Then the
probe reads the PDF (`quorlat-probe references` and `quorlat-probe
manuscript`) and the script compares:

  items      expected / found / right: a found item is right when it and one
             expected item share most of their words both ways (at least
             70% of each side's words), one found item per expected item;
             precision, recall and F1 over right items
  keys       cited keys resolved: the share of the keys cited in the text (not
             by \\nocite) whose expected
             item some marker of the PDF resolves to (through the item
             matching, at the looser 50% level)
  sentences  citing sentences found: the share of the LaTeX reader's claims
             of prose (three words or more) that a claim of the PDF reads alike (at least 70% of the LaTeX
             claim's words and half of the PDF claim's words shared)

Usage: bench/pdf_manuscript_gold.py [--probe PATH] [--json] [NAME...]
Prints one row per document and the totals (sums of the counts; the key and
sentence shares over all keys and sentences). Documents that are not
installed are skipped with a note (scripts/install-deps --test installs
texlive-publishers-doc).
"""

import argparse
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

DOC = "/usr/share/doc/texlive-doc/latex"

# name, folder, main source, PDF, bibliography files, style (None: the one the
# source names), citation form, columns.
DOCUMENTS = [
    ("acm-engage", "acmart/samples", "sample-acmengage.tex", "sample-acmengage.pdf",
     ["sample-base.bib"], "ACM-Reference-Format", "numeric", 2),
    ("acm-tog", "acmart/samples", "sample-acmtog.tex", "sample-acmtog.pdf",
     ["sample-base.bib"], "ACM-Reference-Format", "author-year", 2),
    ("acm-small", "acmart/samples", "sample-acmsmall.tex", "sample-acmsmall.pdf",
     ["sample-base.bib"], "ACM-Reference-Format", "numeric", 1),
    ("acm-sigconf", "acmart/samples", "sample-sigconf.tex", "sample-sigconf.pdf",
     ["sample-base.bib"], "ACM-Reference-Format", "numeric", 2),
    ("acm-sigplan", "acmart/samples", "sample-sigplan.tex", "sample-sigplan.pdf",
     ["sample-base.bib"], "ACM-Reference-Format", "numeric", 2),
    ("acm-manuscript", "acmart/samples", "sample-manuscript.tex", "sample-manuscript.pdf",
     ["sample-base.bib"], "ACM-Reference-Format", "numeric", 1),
    ("acm-large", "acmart/samples", "sample-acmlarge.tex", "sample-acmlarge.pdf",
     ["sample-base.bib"], "ACM-Reference-Format", "numeric", 1),
    ("acm-small-conf", "acmart/samples", "sample-acmsmall-conf.tex", "sample-acmsmall-conf.pdf",
     ["sample-base.bib"], "ACM-Reference-Format", "numeric", 1),
    ("acm-authordraft", "acmart/samples", "sample-authordraft.tex", "sample-authordraft.pdf",
     ["sample-base.bib"], "ACM-Reference-Format", "numeric", 2),
    ("acm-sigconf-i13n", "acmart/samples", "sample-sigconf-i13n.tex", "sample-sigconf-i13n.pdf",
     ["sample-base.bib"], "ACM-Reference-Format", "numeric", 2),
    ("aiaa", "aiaa", "template_advanced.tex", "template_advanced.pdf", ["bibtex_database.bib"], None, "numeric", 1),
    ("asmejour", "asmejour", "asmejour-template.tex", "asmejour-template.pdf", ["asmejour-sample.bib"],
     "asmejour", "numeric", 2),
    ("asmeconf", "asmeconf", "asmeconf-template.tex", "asmeconf-template.pdf", ["asmeconf-sample.bib"],
     "asmeconf", "numeric", 2),
    ("pmlr", "jmlr", "pmlr-sample.tex", "pmlr-sample.pdf", ["pmlr-sample.bib"], "plainnat", "author-year", 1),
    ("resphilosophica", "resphilosophica", "rpsample.tex", "rpsample.pdf", ["rpsample.bib"], "resphilosophica",
     "author-year", 1),
    ("sageep", "sageep", "sample.tex", "sample.pdf", ["sageep.bib"], None, "author-year", 2),
    ("aomart", "aomart", "aomsample.tex", "aomsample.pdf", ["aomsample.bib"], None, "numeric", 1),
    ("ijmart", "ijmart", "ijmsample.tex", "ijmsample.pdf", ["ijmsample.bib"], None, "numeric", 1),
    ("ascelike", "ascelike", "ascexmpl.tex", "ascexmpl.pdf", ["ascexmpl.bib"], "ascelike", "author-year", 1),
    ("asaetr", "asaetr", "asaetr.tex", "asaetr.pdf", ["asaetr.bib"], None, "author-year", 1),
    ("afparticle", "afparticle", "afpsample.tex", "afpsample.pdf", ["afpsample.bib"], None, "author-year", 2),
    ("prtec", "prtec", "PRTEC19-template.tex", "PRTEC19-template.pdf", ["prtec-sample.bib"], None, "numeric", 2),
    ("imac", "imac", "imac.tex", "imac.pdf", ["imac.bib"], None, "numeric", 2),
    ("cmpj", "cmpj", "template.tex", "template.pdf", ["cmpjxampl.bib"], None, "numeric", 2),
]

CITE = re.compile(r"\\(?!citestyle)(?:[a-zA-Z]*cite[a-zA-Z]*)\*?"
                  r"(?:\s*\[[^\]]*\]){0,2}\s*\{([^}]*)\}")


def words(text):
    folded = unicodedata.normalize("NFKD", text.lower())
    folded = "".join(c for c in folded if not unicodedata.combining(c))
    return [w for w in re.findall(r"[a-z0-9]+", folded) if len(w) > 1 or w.isdigit()]


def read_text(path):
    for candidate in (path, path + ".gz"):
        if os.path.exists(candidate):
            opener = gzip.open if candidate.endswith(".gz") else open
            with opener(candidate, "rt", encoding="utf-8", errors="replace") as f:
                return f.read()
    return None


def without_comments(tex):
    return "\n".join(re.sub(r"(?<!\\)%.*", "", line) for line in tex.split("\n"))


def without_captions(tex):
    """The source without the arguments of \\caption (balanced braces)."""
    out, i = [], 0
    for m in re.finditer(r"\\caption\*?\s*(?:\[[^\]]*\])?\s*\{", tex):
        if m.start() < i:
            continue
        out.append(tex[i:m.start()])
        depth, j = 1, m.end()
        while j < len(tex) and depth:
            depth += {"{": 1, "}": -1}.get(tex[j], 0)
            j += 2 if tex[j] == "\\" else 1
        i = j
    out.append(tex[i:])
    return "".join(out)


def cited_keys(tex, in_text=False):
    """The keys the source cites, in order; with in_text, only those cited in
    the running text (not by \\nocite, not in captions, which the readers
    leave out)."""
    body = without_comments(tex)
    start = body.find("\\begin{document}")
    body = body[start:] if start >= 0 else body
    if in_text:
        body = without_captions(body)
    keys = []
    for m in CITE.finditer(body):
        if in_text and m.group(0).startswith("\\nocite"):
            continue
        for k in m.group(1).split(","):
            k = k.strip()
            if k and k not in keys:
                keys.append(k)
    return keys


def bib_keys(bib):
    return re.findall(r"@\s*(?!comment|string|preamble)[a-zA-Z]+\s*[{(]\s*([^,\s]+)\s*,", bib, re.I)


def latex_plain(text):
    t = text
    t = re.sub(r"\\(?:bibinfo|bibfield)\s*\{[^{}]*\}", "", t)
    # A link prints its text, not its target.
    t = re.sub(r"\\(?:href|hrefurl)\s*\{[^{}]*\}", "", t)
    # Accents keep their letter inside the word: P{\'e}rez, K{\"o}nig.
    t = re.sub(r"\\[\'\"`^~=.]\s*\{?([A-Za-z])\}?", r"\1", t)
    t = re.sub(r"\\[uvHcdbtk]\s*\{([A-Za-z])\}", r"\1", t)
    t = re.sub(r"\\([ij])\b", r"\1", t)
    t = re.sub(r"\\(?:url|doi|href|showURL|showDOI|showeprint)\s*(?:\[[^\]]*\])?\{([^{}]*)\}", r" \1 ", t)
    t = re.sub(r"\\(?:newblock|bibitemdeclare|BibitemOpen|BibitemShut|natexlab|penalty\d*|relax)\b", " ", t)
    t = re.sub(r"\\[a-zA-Z@]+\*?", " ", t)
    t = re.sub(r"\\.", " ", t)
    t = t.replace("{", "").replace("}", "").replace("~", " ")
    return re.sub(r"\s+", " ", t).strip()


def expected_items(folder, tex, bibs, style, work):
    keys = cited_keys(tex)
    if "*" in keys:
        keys = [k for k in keys if k != "*"]
        for b in bibs:
            for k in bib_keys(read_text(os.path.join(folder, b)) or ""):
                if k not in keys:
                    keys.append(k)
    if style is None:
        m = re.search(r"^[^%\n]*\\bibliographystyle\{([^}]*)\}", tex, re.M)
        style = m.group(1) if m else "plain"
    names = []
    for b in bibs:
        content = read_text(os.path.join(folder, b))
        if content is None:
            raise RuntimeError("missing " + b)
        name = os.path.splitext(os.path.basename(b))[0]
        with open(os.path.join(work, name + ".bib"), "w", encoding="utf-8") as f:
            f.write(content)
        names.append(name)
    with open(os.path.join(work, "gold.aux"), "w", encoding="utf-8") as f:
        f.write("\\relax\n")
        for k in keys:
            f.write("\\citation{%s}\n" % k)
        f.write("\\bibstyle{%s}\n\\bibdata{%s}\n" % (style, ",".join(names)))
    subprocess.run(["bibtex", "-terse", "gold"], cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bbl = read_text(os.path.join(work, "gold.bbl")) or ""
    bbl = without_comments(bbl)
    items = []
    for m in re.finditer(r"\\bibitem\s*(?:\[((?:[^\[\]]|\[[^\]]*\])*)\])?\s*\{([^}]*)\}(.*?)(?=\\bibitem|\\end\{thebibliography\})",
                         bbl, re.S):
        items.append({"key": m.group(2).strip(), "text": latex_plain(m.group(3))})
    return keys, items


def probe_json(probe, *args):
    out = subprocess.run([probe, *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if out.returncode != 0:
        return None
    return json.loads(out.stdout)


def shared(a, b):
    sa, sb = set(a), set(b)
    if not sa or not sb:
        return 0.0, 0.0
    n = len(sa & sb)
    return n / len(sa), n / len(sb)


def match_items(found, expected, level):
    """One found item per expected item, best pairs first: {found: expected}."""
    pairs = []
    fw = [words(f.get("raw") or "") for f in found]
    ew = [words(e["text"]) for e in expected]
    for i, a in enumerate(fw):
        for j, b in enumerate(ew):
            of_found, of_expected = shared(a, b)
            if of_found >= level and of_expected >= level:
                pairs.append((min(of_found, of_expected), i, j))
    pairs.sort(reverse=True)
    taken_f, taken_e, out = set(), set(), {}
    for _, i, j in pairs:
        if i in taken_f or j in taken_e:
            continue
        taken_f.add(i)
        taken_e.add(j)
        out[i] = j
    return out


def claim_words(text):
    return [w for w in words(text) if w not in ("the", "cited", "work")]


def evaluate(probe, entry):
    name, folder, main, pdf, bibs, style, form, columns = entry
    folder = os.path.join(DOC, folder)
    pdf_path = os.path.join(folder, pdf)
    tex = read_text(os.path.join(folder, main))
    if tex is None or not os.path.exists(pdf_path):
        return None
    work = tempfile.mkdtemp(prefix="gold-")
    try:
        keys, expected = expected_items(folder, tex, bibs, style, work)
        # The LaTeX reader's claims: the source in a folder of its own.
        with open(os.path.join(work, main), "w", encoding="utf-8") as f:
            f.write(tex)
        latex = probe_json(probe, "manuscript", os.path.join(work, main)) or {"claims": []}
    finally:
        shutil.rmtree(work, ignore_errors=True)
    refs = probe_json(probe, "references", pdf_path) or {"items": []}
    manuscript = probe_json(probe, "manuscript", pdf_path) or {"claims": [], "markers": []}
    found = refs["items"]
    right = match_items(found, expected, 0.7)
    loose = match_items(manuscript.get("references", found), expected, 0.5)
    ms_refs = manuscript.get("references", found)
    key_to_expected = {ms_refs[i]["key"]: expected[j]["key"] for i, j in loose.items()}
    resolved = set()
    for marker in manuscript.get("markers", []):
        for k in marker["keys"]:
            if k in key_to_expected:
                resolved.add(key_to_expected[k])
    expected_keys = {e["key"] for e in expected}
    cited = [k for k in cited_keys(tex, in_text=True) if k in expected_keys]
    pdf_claims = [set(claim_words(c["text"])) for c in manuscript["claims"]]
    # Sentences of prose only: the PDF reader drops claims with fewer than
    # three words of three letters or more ("Online citations: [1], [2].").
    latex_claims = [c for c in latex["claims"]
                    if len([w for w in claim_words(c["text"]) if sum(ch.isalpha() for ch in w) >= 3]) >= 3]
    sentences = 0
    for c in latex_claims:
        lw = set(claim_words(c["text"]))
        for pw in pdf_claims:
            if pw and len(lw & pw) >= 0.7 * len(lw) and len(lw & pw) >= 0.5 * len(pw):
                sentences += 1
                break
    return {
        "name": name, "form": form, "columns": columns,
        "expected": len(expected), "found": len(found), "right": len(right),
        "cited": len(cited), "resolved": len([k for k in cited if k in resolved]),
        "sentences": len(latex_claims), "sentencesFound": sentences,
        "claims": len(manuscript["claims"]), "markers": len(manuscript.get("markers", [])),
        "style": manuscript.get("style"),
    }


def f1(right, found, expected):
    p = right / found if found else 0.0
    r = right / expected if expected else 0.0
    return 2 * p * r / (p + r) if p + r else 0.0


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--probe", default=os.environ.get("QUORLAT_PROBE", os.path.join(root, "build/bin/quorlat-probe")))
    parser.add_argument("--json", action="store_true", help="one JSON object per document")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    rows = []
    for entry in DOCUMENTS:
        if args.names and entry[0] not in args.names:
            continue
        row = evaluate(args.probe, entry)
        if row is None:
            print("%s: not installed, skipped" % entry[0], file=sys.stderr)
            continue
        rows.append(row)
        if args.json:
            print(json.dumps(row, sort_keys=True))
    if args.json or not rows:
        return
    header = "%-16s %-11s %3s %5s %5s %5s %5s %9s %11s %7s %s" % (
        "document", "form", "col", "exp", "found", "right", "F1", "keys", "sentences", "claims", "style")
    print(header)
    for r in rows:
        print("%-16s %-11s %3d %5d %5d %5d %5.2f %4d/%-4d %5d/%-5d %7d %s" % (
            r["name"], r["form"], r["columns"], r["expected"], r["found"], r["right"],
            f1(r["right"], r["found"], r["expected"]), r["resolved"], r["cited"], r["sentencesFound"],
            r["sentences"], r["claims"], r["style"]))
    total = {k: sum(r[k] for r in rows) for k in ("expected", "found", "right", "cited", "resolved", "sentences",
                                                  "sentencesFound")}
    print("total: items %d expected, %d found, %d right; precision %.2f, recall %.2f, F1 %.2f; keys resolved %.0f%%;"
          " sentences found %.0f%%; documents without claims: %d" % (
              total["expected"], total["found"], total["right"],
              total["right"] / max(total["found"], 1), total["right"] / max(total["expected"], 1),
              f1(total["right"], total["found"], total["expected"]),
              100 * total["resolved"] / max(total["cited"], 1),
              100 * total["sentencesFound"] / max(total["sentences"], 1),
              sum(1 for r in rows if r["claims"] == 0)))


if __name__ == "__main__":
    main()
