#!/usr/bin/env python3
"""Prints a check run's events (JSON lines from `quorlat-probe check` on
standard input) as a readable report: the inputs, one entry per cited
sentence with its verdict, its cited keys with the PDF each was matched
to (or "no PDF"), issues, the sentences of the cited paper that matched best and the
user's decision from the audit trail, then the reference list's findings
(duplicates by their keys), the counts, what a rerun carried over from the
trail and where the trail was written. The probe's own messages (a failed
trail write, an input that cannot be read) reach standard error directly."""

import json, signal, sys, textwrap

signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # a reader that stops early ends the report quietly

WIDTH = 100
INDENT = " " * 5

# Words for the verdicts and issue kinds; a kind without words here is shown
# as its name with spaces, so new kinds read sensibly before they get words.
verdict_words = {"supported": "supported", "needs_review": "needs review",
                 "not_found": "not found in the cited paper", "unverifiable": "unverifiable"}
issue_words = {"no_pdf": "no PDF of the cited paper found", "unknown_key": "key not in the reference list",
               "unreadable_pdf": "the cited PDF could not be read", "number_mismatch": "number not in the paper",
               "low_overlap": "little overlap with the paper", "stronger_wording": "stronger wording than the paper",
               "hedge_removed": "the paper's hedge dropped", "retracted": "retracted paper",
               "reference_not_found": "reference not found online",
               "negation_mismatch": "the cited passage says the opposite (negation differs)"}


def words(table, kind):
    return table.get(kind, kind.replace("_", " "))


def counted(n, singular, plural=None):
    return f"{n} {singular if n == 1 else (plural or singular + 's')}"


def warn(text):
    """A warning line, wrapped to the report's width with its continuation lines indented."""
    print(textwrap.fill("Warning: " + text, WIDTH, subsequent_indent="  ", break_long_words=False,
                        break_on_hyphens=False))


def wrapped(text, first=""):
    """The text after `first`, wrapped to the report's width below the entry's indent."""
    return textwrap.fill(" ".join(text.split()), WIDTH, initial_indent=INDENT + first,
                         subsequent_indent=INDENT, break_long_words=False, break_on_hyphens=False)


started, results, health, finished = None, [], None, None
saved, moved_aside = None, []
for line in sys.stdin:
    event = json.loads(line)
    kind = event["event"]
    if kind == "started":
        started = event
    elif kind == "ruled":
        results.append(event["result"])
    elif kind == "health":
        health = event["report"]
    elif kind == "saved":
        saved = event["url"]
        if event.get("movedAside"):
            moved_aside.append(event["movedAside"])
    elif kind == "finished":
        finished = event

if started is None and not results:
    sys.exit(0)  # the check did not run; its own message says why

inputs = (started or {}).get("inputs", {})
manuscript_name = inputs.get("manuscript", "the manuscript").rsplit("/", 1)[-1]
bib_files, bib_from = inputs.get("bibliography", []), inputs.get("bibliographyFrom")
# A PDF manuscript without --bib is checked against the reference list it prints.
own_list = not bib_files and manuscript_name.lower().endswith(".pdf")
papers = inputs.get("papers", [])
texts = inputs.get("texts")
# Without any papers nothing was looked for.
looked_for_papers = bool(papers or texts)
print(f"Checking {counted(len(results) if started is None else started['claims'], 'cited sentence')} "
      "(rules, offline)")
# Bibliography files the manuscript names outside its folder are not read
# (only files inside it are); the report says so and how to give them.
outside = inputs.get("outsideBibliography", [])
outside_told = (f"{', '.join(outside)}, which {'lies' if len(outside) == 1 else 'lie'} outside the manuscript's "
                f"folder and {'was' if len(outside) == 1 else 'were'} not read: give "
                f"{'it' if len(outside) == 1 else 'them'} with --bib") if outside else ""
if bib_files:
    print("Reference list: " + ", ".join(bib_files)
          + (f" (named in {manuscript_name})" if bib_from == "manuscript" else ""))
elif own_list:
    print(f"Reference list: the one printed in {manuscript_name}")
elif inputs:
    missing = inputs.get("missingBibliography", [])
    named = ([outside_told] if outside else []) + ([f"{', '.join(missing)}, not found beside it"] if missing else [])
    print("Reference list: none"
          + (f" ({manuscript_name} names {'; and '.join(named)})" if named
             else f" (no --bib given and {manuscript_name} names no .bib file)"))
if looked_for_papers:
    print("Papers: " + ", ".join(papers + ([texts] if texts else [])))
elif inputs:
    print("Papers: none given (--papers), so every cited sentence is unverifiable")
if outside and bib_files:
    warn(f"{manuscript_name} also names {outside_told}")
for warning in inputs.get("warnings", []):
    warn(" ".join(warning.split()))
print()

matched = inputs.get("matchedPapers", {})


# Keys the reference list lacks have no paper to look for.
undefined_keys = set((health or {}).get("undefinedKeys", []))


def cited(key):
    """A cited key with the name of the file its paper was matched to, so that a wrong match shows,
    or a word that none was."""
    if key in matched:
        return f"{key}: {matched[key].rsplit('/', 1)[-1]}"
    return f"{key}: no PDF" if looked_for_papers and key not in undefined_keys else key


decisions = {d["index"]: d["decision"] for d in (finished or {}).get("decisions", [])}
counts = {}
for index, result in enumerate(results):
    claim, judgment = result["claim"], result["judgment"]
    verdict = judgment["verdict"]
    counts[verdict] = counts.get(verdict, 0) + 1
    keys = ", ".join(cited(w.get("key", "?")) for w in claim.get("works", []))
    where = claim.get("location", {})
    if "page" in where and "line" not in where:
        place = f"  {where.get('file', '')}, page {where['page']}"
    else:
        place = f"  {where.get('file', '')}:{where.get('line', '')}" if where else ""
    print(f"{index + 1:3}. {words(verdict_words, verdict)}{place}  [{keys}]")
    print(wrapped(claim["text"]))
    issues = [words(issue_words, i) for i in judgment.get("issues", [])]
    if issues:
        print(wrapped(", ".join(issues), "issues: "))
    evidence = judgment.get("evidence")
    if evidence and result.get("quote") and verdict in ("supported", "needs_review"):
        print(wrapped(f"\u201c{result['quote']}\u201d",
                      f"best passage ({evidence['key']}, page {evidence['paragraph']['page']}): "))
    decision = decisions.get(index)
    if decision:
        text = decision.get("status", "pending")
        if decision.get("date"):
            text += f" on {decision['date'][:10]}"
        if decision.get("note"):
            text += f", note: \u201c{decision['note']}\u201d"
        if decision.get("carried_over"):
            text += ", taken over from an earlier wording of the sentence"
        print(wrapped(text, "your decision: "))

print()
if health is not None:
    if bib_files or own_list or not inputs:
        undefined, unused = health.get("undefinedKeys", []), health.get("unusedKeys", [])
        groups = [" = ".join(d.get("keys", [])) for d in health.get("duplicates", [])]
        print("Reference list: "
              + ("undefined keys: " + ", ".join(undefined) if undefined else "no undefined keys") + "; "
              + ("unused keys: " + ", ".join(unused) if unused else "no unused keys") + "; "
              + ("duplicates: " + "; ".join(groups) if groups else "no duplicates")
              + ("" if health.get("online") else "; online checks not run"))
    else:
        print("Reference list: none found, so the cited keys were not checked against one")
order = list(verdict_words) + sorted(set(counts) - set(verdict_words))
print("Result: " + (", ".join(f"{counts[v]} {words(verdict_words, v)}" for v in order if v in counts)
                    or "no cited sentences"))
if finished is not None and finished.get("carriedChecks"):
    answers, decided = finished.get("carriedAnswers", 0), len(decisions)
    carried = ([f"answers for {counted(answers, 'unchanged sentence')}"] if answers else []) \
        + ([counted(decided, "decision") + " (shown beside their sentences)"] if decided else [])
    line = ("Carried over from the audit trail: " + " and ".join(carried) + "; " if carried
            else "Carried over from the audit trail: no decisions yet; ")
    line += f"{finished['carriedChecks']} of {counted(len(results), 'sentence')} checked before"
    if not answers:
        line += ", judged again by the rules"
    print(textwrap.fill(line, WIDTH, subsequent_indent="  ", break_on_hyphens=False))
if finished is not None and finished.get("saveError"):
    print("Audit trail: not written")
elif saved:
    print(f"Audit trail: {saved}")
for place in moved_aside:
    print(f"Warning: the earlier audit trail could not be read; it was moved aside to {place}")
if finished is not None and not finished.get("complete", False):
    print("Warning: the run did not complete")
