#!/usr/bin/env python3
"""The probe over the real documents of this machine, before and after a change.

    bench/real_documents.py list [--kind latex|markdown|pdf]
    bench/real_documents.py run OUT [--probe build/bin/quorlat-probe] [--jobs N] [--kind ...]
    bench/real_documents.py compare BEFORE AFTER
    bench/real_documents.py lost OUT [--causes]

The set: TeX Live's LaTeX documents that cite and whose bibliography is found
(named by the document, else the .bib files beside it), the Markdown files
under /usr/share/doc, and the PDFs of /usr/share/doc outside TeX Live's
documentation, TeX Live's bibliography-style guides and R's vignettes. Debian
keeps larger documents compressed (.tex.gz, .bib.gz, .md.gz): every document
is staged, decompressed, under one fixed folder (--stage, by default
/tmp/quorlat-real-documents) with the other files of its folder, so that the
paths in the outputs are the same from run to run. `run` writes, per document,
what `quorlat-probe manuscript` prints and, for a LaTeX document whose
bibliography is found, `quorlat-probe local-checks` against it (one JSON file
per document, plus its exit status and standard error; Markdown documents get
the first only). The probe only reads the documents; it runs with its own
empty XDG folders. `compare` lists the documents whose outputs differ (after
masking nothing: these commands print no times or ids). `lost` counts, for the
LaTeX documents, the keys that the source's citation commands name, that the
bibliography defines and that appear in no claim, per document and in all;
with --causes it also sorts them by cause, judged from the source around each
place that cites the key (of all its places, the one that should most have
made a claim names the cause): read but no claim, in a footnote, standing
alone on its line (no words around it), an unknown citation command (as the
probe's warnings name them), in a title, caption or item label, in an
environment the reader drops or reads as code, after the end of the document,
in the preamble, or only in \\nocite; "only where this count reads code" when
this count found the key only in a file that an \\include shown in \\verb text
names.
"""
import argparse
import concurrent.futures
import gzip
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TEXLIVE = Path("/usr/share/doc/texlive-doc")
DOCS = Path("/usr/share/doc")
R_LIBRARIES = [Path("/usr/lib/R/site-library"), Path("/usr/lib/R/library")]

BIB_COMMAND = re.compile(r"\\(?:bibliography|addbibresource|addglobalbib)\s*(?:\[[^\]]*\])?\s*\{([^}]*)\}")
CITE_COMMAND = re.compile(
    r"\\([A-Za-z]*cite[A-Za-z]*\*?)\s*((?:\[[^\]]*\]\s*){0,2})\{([^{}]*)\}")
NOT_A_CITATION = {"nocite", "citestyle", "citetitle*"}
# An inclusion of another LaTeX file, and a \verb that is open at the end of
# the text before a place (what follows it on its line is shown as code).
INPUT_COMMAND = re.compile(r"\\(?:input|include|subfile)\s*\{([^}]*)\}")
OPEN_VERB = re.compile(r"\\verb\*?([^A-Za-z\s])(?:(?!\1).)*$")


STAGE = Path("/tmp/quorlat-real-documents")


def strip_comments(text):
    return re.sub(r"(?<!\\)%.*", "", text)


def staged(source, stage):
    """The staged copy of a document (decompressed), with the text files of its folder."""
    name = source.name[:-3] if source.name.endswith(".gz") else source.name
    folder = stage / str(source.parent).strip("/").replace("/", "__")
    target = folder / name
    if not target.exists():
        folder.mkdir(parents=True, exist_ok=True)
        for sibling in source.parent.iterdir():
            if not sibling.is_file():
                continue
            plain = sibling.name[:-3] if sibling.name.endswith(".gz") else sibling.name
            if not plain.endswith((".tex", ".ltx", ".bib", ".md", ".markdown", ".sty", ".cls", ".bbx", ".cbx", ".pdf")):
                continue
            destination = folder / plain
            if destination.exists():
                continue
            data = sibling.read_bytes()
            if sibling.name.endswith(".gz"):
                try:
                    data = gzip.decompress(data)
                except OSError:
                    continue
            destination.write_bytes(data)
    return target


def read_source(path):
    data = path.read_bytes()
    if path.name.endswith(".gz"):
        data = gzip.decompress(data)
    return data.decode("utf-8", errors="replace")


def latex_documents():
    out = []
    for path in sorted(list(TEXLIVE.rglob("*.tex")) + list(TEXLIVE.rglob("*.tex.gz"))):
        try:
            text = strip_comments(read_source(path))
        except OSError:
            continue
        if not CITE_COMMAND.search(text):
            continue
        if BIB_COMMAND.search(text) or any(p.name.endswith((".bib", ".bib.gz")) for p in path.parent.iterdir()):
            out.append(path)
    return out


def bibliographies(path):
    """The .bib files of a staged LaTeX document: those it names, else those beside it."""
    text = strip_comments(path.read_text(encoding="utf-8", errors="replace"))
    found = []
    for match in BIB_COMMAND.finditer(text):
        for name in match.group(1).split(","):
            name = name.strip()
            if not name:
                continue
            candidate = path.parent / name
            if candidate.suffix != ".bib":
                candidate = candidate.with_name(candidate.name + ".bib")
            if not candidate.is_file():
                # A bibliography of TeX Live's own tree, as BibTeX finds it.
                located = subprocess.run(["kpsewhich", Path(name).name if name.endswith(".bib") else name + ".bib"],
                                         capture_output=True, text=True).stdout.strip()
                candidate = Path(located) if located else candidate
            if candidate.is_file() and candidate not in found:
                found.append(candidate)
    if not found and not BIB_COMMAND.search(text):
        found = sorted(path.parent.glob("*.bib"))
    return found


def markdown_documents():
    out = []
    for pattern in ("*.md", "*.markdown", "*.md.gz"):
        for path in DOCS.rglob(pattern):
            if path.is_file() and not path.is_symlink():
                out.append(path)
    return sorted(out)


def pdf_documents():
    out = [p for p in DOCS.rglob("*.pdf") if p.is_file() and "texlive-doc" not in p.parts]
    out += [p for p in (TEXLIVE / "bibtex").rglob("*.pdf") if p.is_file()]
    for library in R_LIBRARIES:
        if library.is_dir():
            out += [p for p in library.glob("*/doc/*.pdf") if p.is_file()]
    return sorted(set(out))


def documents(kind=None):
    sets = {"latex": latex_documents, "markdown": markdown_documents, "pdf": pdf_documents}
    chosen = [kind] if kind else list(sets)
    return [(k, p) for k in chosen for p in sets[k]()]


def slug(kind, path):
    return kind + "__" + str(path).strip("/").replace("/", "__") + ".json"


def run_one(probe, kind, source, out_dir, env, stage):
    path = staged(source, stage)
    record = {"document": str(path), "kind": kind, "source": str(source)}
    commands = {"manuscript": [probe, "manuscript", str(path)]}
    if kind == "latex":
        bibs = bibliographies(path)
        if bibs:
            commands["localChecks"] = [probe, "local-checks", "--bib", *map(str, bibs), "--manuscript", str(path)]
    for name, command in commands.items():
        try:
            done = subprocess.run(command, capture_output=True, timeout=120, env=env)
            stdout = done.stdout.decode("utf-8", "replace")
            try:
                result = json.loads(stdout)
            except ValueError:
                result = stdout
            record[name] = {"status": done.returncode, "stderr": done.stderr.decode("utf-8", "replace"),
                            "output": result}
        except subprocess.TimeoutExpired:
            record[name] = {"status": "timeout"}
    (out_dir / slug(kind, path)).write_text(json.dumps(record, indent=1, sort_keys=True, ensure_ascii=False))


def command_run(args):
    out_dir = Path(args.out)
    out_dir.mkdir(parents=True, exist_ok=True)
    probe = str(Path(args.probe).resolve())
    home = tempfile.mkdtemp(prefix="real-documents-")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CONFIG_HOME=home + "/config",
               XDG_CACHE_HOME=home + "/cache")
    docs = documents(args.kind)
    stage = Path(args.stage)
    for kind, source in docs:  # staged one after another: documents share folders
        staged(source, stage)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(lambda d: run_one(probe, d[0], d[1], out_dir, env, stage), docs))
    print(f"{len(docs)} documents into {out_dir}", file=sys.stderr)


def command_compare(args):
    before, after = Path(args.before), Path(args.after)
    names = sorted({p.name for p in before.glob("*.json")} | {p.name for p in after.glob("*.json")})
    differ = 0
    for name in names:
        a, b = before / name, after / name
        if not a.exists() or not b.exists():
            print(f"{'only after' if b.exists() else 'only before'}: {name}")
            differ += 1
            continue
        if a.read_bytes() != b.read_bytes():
            print(f"differs: {name}")
            differ += 1
    print(f"{len(names)} documents, {differ} differ", file=sys.stderr)


def input_file(path, name):
    """The file an \\input (\\include, \\subfile) of `name` in the LaTeX file `path` reads."""
    child = path.parent / name.strip()
    return child if child.suffix == ".tex" else child.with_name(child.name + ".tex")


def cited_keys(path, seen=None):
    """Keys named by the citation commands of a LaTeX file and the files it inputs."""
    seen = seen if seen is not None else set()
    if path in seen or not path.is_file():
        return []
    seen.add(path)
    text = strip_comments(path.read_text(encoding="utf-8", errors="replace"))
    keys = []
    for match in CITE_COMMAND.finditer(text):
        if match.group(1) in NOT_A_CITATION or match.group(1).startswith("nocite"):
            continue
        keys += [k.strip() for k in match.group(3).split(",") if k.strip() and k.strip() != "*"]
    for match in INPUT_COMMAND.finditer(text):
        keys += cited_keys(input_file(path, match.group(1)), seen)
    return keys


# Environments whose body the LaTeX reader drops (floats, tables, displayed
# mathematics, listings) or reads as code.
SKIPPED_ENVIRONMENTS = set("""equation equation* align align* alignat alignat* gather gather* multline multline*
    flalign flalign* eqnarray eqnarray* displaymath math split dmath dmath* figure figure* subfigure wrapfigure table
    table* wraptable tabular tabular* tabularx longtable tabu array verbatim verbatim* Verbatim lstlisting minted
    comment tikzpicture pgfpicture algorithm algorithm* algorithmic algorithm2e thebibliography filecontents
    filecontents* lstinputlisting""".split())
ENVIRONMENT = re.compile(r"\\(begin|end)\s*\{([^}\n]*)\}")
UNKNOWN_COMMAND = re.compile(r": \\([A-Za-z@]+) is not a known citation command")
# A citation command with its arguments (braces nested once), or an item's
# label: what a line holds besides the words of a sentence.
ANY_CITATION = re.compile(
    r"\\(?:[A-Za-z]*cite[A-Za-z]*\*?|item)\s*(?:\([^)]*\)\s*|\[[^\]]*\]\s*|\{(?:[^{}]|\{[^{}]*\})*\}\s*)*")
def without_labels(line):
    """The line without the bracketed labels of its items (nested brackets count)."""
    out, k = [], 0
    for item in re.finditer(r"\\item\s*\[", line):
        if item.start() < k:
            continue
        out.append(line[k:item.start()])
        depth, k = 0, item.end() - 1
        while k < len(line):
            depth += {"[": 1, "]": -1}.get(line[k], 0)
            k += 1
            if depth == 0:
                break
    return "".join(out) + line[k:]


TITLE_COMMANDS = ("section", "subsection", "subsubsection", "chapter", "paragraph", "part", "caption", "title",
                  "item[", "footnote{")
# The order in which a lost key's causes are reported: of all the places that
# cite it, the one that should most have made a claim names the cause.
CAUSES = ["read but no claim", "footnote", "standing alone", "unknown command", "title, caption or label",
          "skipped environment", "shown as code", "after the end", "preamble", "nocite"]


def project_text(path, seen=None):
    """A LaTeX file with its comments stripped and its inputs expanded in place."""
    seen = seen if seen is not None else set()
    if path in seen or not path.is_file():
        return ""
    seen.add(path)
    text = strip_comments(path.read_text(encoding="utf-8", errors="replace"))

    def expand(match):
        line = text[text.rfind("\n", 0, match.start()) + 1:match.start()]
        if OPEN_VERB.search(line):
            return match.group(0)  # an include shown as code
        return "\n" + project_text(input_file(path, match.group(1)), seen) + "\n"
    return INPUT_COMMAND.sub(expand, text)


def body_start(text):
    """Where the document's body begins, as the reader finds it: after the first \\begin{document} outside the
    environments it drops or reads as code (0 when there is none)."""
    skip = None
    for env in ENVIRONMENT.finditer(text):
        kind, name = env.group(1), env.group(2)
        if skip:
            if kind == "end" and name == skip:
                skip = None
        elif kind == "begin" and name == "document":
            return env.end()
        elif kind == "begin" and name in SKIPPED_ENVIRONMENTS:
            skip = name
    return 0


def code_environments(text, body):
    """The environments that show a whole document, as the reader finds them: the innermost one open at a
    \\begin{document} or \\end{document} of the body (which begins at `body`), when it is closed later."""
    found, stack = set(), []
    environments = list(ENVIRONMENT.finditer(text, body))
    for index, env in enumerate(environments):
        kind, name = env.group(1), env.group(2)
        if name == "document" and stack:
            closed_later = any(e.group(1) == "end" and e.group(2) == stack[-1] for e in environments[index + 1:])
            if closed_later:
                found.add(stack[-1])
                continue
        if name == "document" and kind == "end" and not stack:
            break
        if kind == "begin":
            stack.append(name)
        elif name in stack:
            while stack.pop() != name:
                pass
    return found


def citation_causes(text, body, key, unknown, code_environments):
    """Why each citation command that names `key` made no claim: one cause per place (the body beginning at
    `body`)."""
    causes = []
    for match in CITE_COMMAND.finditer(text):
        if key not in [k.strip() for k in match.group(3).split(",")]:
            continue
        name, at = match.group(1).rstrip("*"), match.start()
        line_start = text.rfind("\n", 0, at) + 1
        line_end = text.find("\n", match.end())
        line = text[line_start:line_end if line_end >= 0 else len(text)]
        if name == "nocite":
            causes.append("nocite")
            continue
        if at < body:
            causes.append("preamble")
            continue
        if OPEN_VERB.search(text[line_start:at]):
            causes.append("shown as code")
            continue
        stack, ended = [], False
        for env in ENVIRONMENT.finditer(text, body, at):
            kind, environment = env.group(1), env.group(2)
            if kind == "begin":
                stack.append(environment)
            elif environment == "document" and not stack:
                ended = True
                break
            elif environment in stack:
                while stack.pop() != environment:
                    pass
        if ended:
            causes.append("after the end")
        elif any(e in SKIPPED_ENVIRONMENTS for e in stack):
            causes.append("skipped environment")
        elif any(e in code_environments for e in stack):
            causes.append("shown as code")
        elif name in unknown:
            causes.append("unknown command")
        else:
            before = text[max(body, at - 400):at]
            inside = None
            for command in TITLE_COMMANDS:
                opened = before.rfind("\\" + command)
                if opened >= 0:
                    depth = sum(before[opened:].count(c) for c in "{[") - sum(before[opened:].count(c) for c in "}]")
                    if depth > 0 and (inside is None or opened > inside[1]):
                        inside = (command, opened)
            if inside and inside[0] == "footnote{":
                causes.append("footnote")
            elif inside:
                causes.append("title, caption or label")
            elif not re.search(r"[^\W\d_]", re.sub(r"\\[A-Za-z@]+\*?", "", ANY_CITATION.sub("", without_labels(line)))):
                causes.append("standing alone")
            else:
                causes.append("read but no claim")
    return causes


def command_lost(args):
    total_keys = total_lost = documents_with_loss = claims = 0
    rows = []
    by_cause = {}
    for file in sorted(Path(args.out).glob("latex__*.json")):
        record = json.loads(file.read_text())
        path = Path(record["document"])
        output = record.get("manuscript", {}).get("output")
        if not isinstance(output, dict):
            continue
        in_claims = {w["key"] for c in output.get("claims", []) for w in c.get("works", [])}
        # Only keys the bibliography defines: macro parameters and examples
        # shown verbatim in manuals are no citations.
        defined = set()
        for bib in bibliographies(path):
            defined |= {m.group(1).strip() for m in
                        re.finditer(r"@\s*[A-Za-z]+\s*[{(]\s*([^,\s]+)\s*,", bib.read_text("utf-8", "replace"))}
        keys = set(cited_keys(path)) & defined
        lost = sorted(keys - in_claims)
        claims += len(output.get("claims", []))
        total_keys += len(keys)
        total_lost += len(lost)
        if lost:
            documents_with_loss += 1
            rows.append((len(lost), str(path), lost))
        if args.causes and lost:
            text = project_text(path)
            unknown = {m.group(1) for w in output.get("warnings", []) for m in [UNKNOWN_COMMAND.search(w)] if m}
            body = body_start(text)
            code = code_environments(text, body)
            for key in lost:
                found = citation_causes(text, body, key, unknown, code)
                cause = min(found, key=CAUSES.index) if found else "only where this count reads code"
                by_cause.setdefault(cause, []).append(f"{path.name}:{key}")
    for count, path, lost in sorted(rows, reverse=True)[: args.top]:
        print(f"{count:4d} {path}: {' '.join(lost[:12])}{' …' if len(lost) > 12 else ''}")
    for cause, keys in sorted(by_cause.items(), key=lambda item: -len(item[1])):
        print(f"{len(keys):5d} {cause}: {' '.join(keys[:8])}{' …' if len(keys) > 8 else ''}")
    summary = {"claims": claims, "citedKeys": total_keys, "keysInNoClaim": total_lost,
               "documentsWithKeysInNoClaim": documents_with_loss}
    if args.causes:
        summary["keysInNoClaimByCause"] = {cause: len(keys) for cause, keys in by_cause.items()}
    print(json.dumps(summary, sort_keys=True))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("list")
    p.add_argument("--kind", choices=["latex", "markdown", "pdf"])
    p = sub.add_parser("run")
    p.add_argument("out")
    p.add_argument("--probe", default=str(ROOT / "build/bin/quorlat-probe"))
    p.add_argument("--jobs", type=int, default=4)
    p.add_argument("--kind", choices=["latex", "markdown", "pdf"])
    p.add_argument("--stage", default=str(STAGE))
    p = sub.add_parser("compare")
    p.add_argument("before")
    p.add_argument("after")
    p = sub.add_parser("lost")
    p.add_argument("out")
    p.add_argument("--top", type=int, default=30)
    p.add_argument("--causes", action="store_true",
                   help="also sort the keys in no claim by why the places that cite them made none")
    args = parser.parse_args()
    if args.command == "list":
        for kind, path in documents(args.kind):
            print(kind, path)
    elif args.command == "run":
        command_run(args)
    elif args.command == "compare":
        command_compare(args)
    else:
        command_lost(args)


if __name__ == "__main__":
    main()
