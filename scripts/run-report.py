#!/usr/bin/env python3
"""Prints a check run's events (JSON lines from `quorlat-probe check` on
standard input) as a readable report: one line per cited sentence with its
verdict, issues and best passage, then the reference list's findings, the
counts and where the audit trail was written."""

import json, sys

WIDTH = 100
names = {"supported": "supported", "needs_review": "needs review", "not_found": "not found",
         "contradicted": "contradicted", "unverifiable": "unverifiable"}

issue_names = {"no_pdf": "no PDF of the cited paper found", "unknown_key": "key not in the reference list",
               "unreadable_pdf": "the cited PDF could not be read", "number_mismatch": "number not in the paper",
               "low_overlap": "little overlap with the paper", "stronger_wording": "stronger wording than the paper",
               "hedge_removed": "the paper's hedge dropped", "retracted": "retracted paper",
               "negation_mismatch": "the cited passage says the opposite (negation differs)"}

def short(text, width):
    text = " ".join(text.split())
    return text if len(text) <= width else text[: width - 1] + "\u2026"

results, health, saved, problems, finished = [], None, None, [], None
for line in sys.stdin:
    event = json.loads(line)
    kind = event["event"]
    if kind == "started":
        print(f"Checking {event['claims']} cited sentences (rules, offline)\n")
    elif kind == "ruled":
        result = event["result"]
        claim, judgment = result["claim"], result["judgment"]
        verdict = judgment["verdict"]
        keys = ", ".join(w.get("key", "?") for w in claim.get("works", []))
        where = claim.get("location", {})
        place = f"{where.get('file', '')}:{where.get('line', '')}" if where else ""
        print(f"{event['index'] + 1:3}. {names.get(verdict, verdict):13} {place:12} {short(claim['text'], WIDTH - 32)}  [{keys}]")
        issues = [issue_names.get(i, i.replace("_", " ")) for i in judgment.get("issues", [])]
        if issues:
            print(" " * 19 + "issues: " + ", ".join(issues))
        if result.get("candidates") and verdict in ("supported", "needs_review"):
            best = result["candidates"][0]
            paragraph = best["paragraph"]
            print(" " * 19 + f"best passage ({best['key']}, page {paragraph['page']}): "
                  + short(paragraph["text"], WIDTH - 40))
        results.append(verdict)
    elif kind == "health":
        health = event["report"]
    elif kind == "saved":
        saved = event["url"]
    elif kind == "save_failed":
        problems.append(f"the audit trail was not written: {event['reason']}")
    elif kind == "finished":
        finished = event

if finished is None and not results:
    sys.exit(0)  # the check did not run; its own message says why
print()
if health is not None:
    undefined, unused = health.get("undefinedKeys", []), health.get("unusedKeys", [])
    print("Reference list: "
          + ("undefined keys: " + ", ".join(undefined) if undefined else "no undefined keys") + "; "
          + ("unused keys: " + ", ".join(unused) if unused else "no unused keys") + "; "
          + f"{len(health.get('duplicates', []))} duplicate groups"
          + ("" if health.get("online") else "; online checks not run"))
counts = {}
for verdict in results:
    counts[verdict] = counts.get(verdict, 0) + 1
print("Result: " + (", ".join(f"{n} {names.get(v, v)}" for v, n in sorted(counts.items())) or "no cited sentences"))
if saved:
    print(f"Audit trail: {saved}")
for problem in problems:
    print("Warning: " + problem)
if finished is not None and not finished.get("complete", False):
    print("Warning: the run did not complete")
