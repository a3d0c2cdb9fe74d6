"""Large audit trails for the trail benchmarks and tests, written as they
go (never held whole), in compact JSON as another program might write one.

    python3 big_trail.py minimal OUT N
        N minimal checks: id, place, claim hash and text, cite key and
        verdict. A million make about 230 MB.
    python3 big_trail.py retired OUT BASE N
        The trail BASE (one this application wrote) with N retired checks
        that hold decisions of the user added, each about 1.2 kB: 192,000
        make about 228 MB together with a small BASE.
"""
import hashlib
import json
import sys

WORDS = ("dropout network layer model training accuracy error sample cohort patient effect signal noise protein "
         "binding growth climate surface energy particle method result trial dose response risk factor gene cell "
         "tissue").split()


def sentence(n, words):
    return " ".join(WORDS[(n * 7 + k * 13) % len(WORDS)] + str((n + k) % 97) for k in range(words)) + "."


def digest(text):
    return "sha256:" + hashlib.sha256(text.encode()).hexdigest()


def minimal_check(n):
    # The members a reader needs; paper, evidence and decision take their
    # defaults (none, none, pending).
    text = sentence(n, 4)
    return {"cite_key": "k%d" % (n % 50), "claim_hash": digest(text + str(n)), "claim_text": text,
            "id": "c%06d" % (n + 1), "location": {"file": "main.tex"}, "verdict": "supported"}


def retired_check(n):
    text = sentence(n, 24)
    return {"cite_key": "r%d" % (n % 300), "claim_hash": digest(text + str(n)), "claim_text": text,
            "candidates_hash": digest("candidates" + str(n)),
            "evidence": {"page": 3, "paragraph": 12, "quote": sentence(n + 1, 40), "text_hash": digest(str(n))},
            "id": "c%06d" % (n + 1000), "judged_in": "run-%d" % (n % 9),
            "location": {"file": "main.tex", "line": 10 + n % 500},
            "paper": {"doi": "10.5555/retired.%d" % (n % 300)},
            "user_decision": {"date": "2024-05-01T09:30:00Z", "note": "Checked against the paper, page 3, paragraph 12.",
                              "status": "accepted" if n % 2 else "rejected"},
            "verdict": "needs_review"}


def write_list(out, key, count, make):
    out.write('"%s":[' % key)
    for n in range(count):
        if n:
            out.write(",")
        out.write(json.dumps(make(n), separators=(",", ":"), sort_keys=True))
    out.write("]")


def minimal(path, count):
    with open(path, "w") as out:
        out.write("{")
        write_list(out, "checks", count, minimal_check)
        out.write(',"library":{"type":"bibtex"},"manuscript":{"file":"main.tex","id":"big-trail"},'
                  '"run":{"engine":"local","id":"run-big","tool_version":"0.1.0"},"schema_version":1}\n')


def retired(path, base, count):
    trail = json.load(open(base))
    trail.pop("retired_checks", None)
    with open(path, "w") as out:
        out.write("{")
        for key in sorted(trail):
            if key > "retired_checks":
                break
            out.write(json.dumps(key) + ":" + json.dumps(trail[key], separators=(",", ":"), sort_keys=True) + ",")
        write_list(out, "retired_checks", count, retired_check)
        for key in sorted(trail):
            if key > "retired_checks":
                out.write("," + json.dumps(key) + ":" + json.dumps(trail[key], separators=(",", ":"), sort_keys=True))
        out.write("}\n")


if __name__ == "__main__":
    if sys.argv[1] == "minimal":
        minimal(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "retired":
        retired(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    else:
        sys.exit(__doc__)
