#!/usr/bin/env bash
# Peak memory (maximum resident set size, from /usr/bin/time -v) and time of
# reading large audit trails, made here (bench/big_trail.py, compact JSON as
# another program might write it) and removed at the end:
#   - `quorlat-probe trail summary` of trails of 250,000 and 1,000,000
#     minimal checks (about 57 and 230 MB): goal a peak of at most 4 times
#     the file, and time linear in the size (the larger about 4 times the
#     smaller);
#   - `quorlat-probe trail merge` of the 1,000,000-check trail with itself
#     (two trails in memory, the merged one encoded: as this application
#     writes trails it comes to more than the 256 MB a trail may be, so it
#     is refused rather than written);
#   - beside each, the probe's own peak on a trail of one check.
# Needs about 2 GB of memory and 1 GB of disk in $TMPDIR.
# Usage: bench/trail-memory.sh [CHECKS]   (default 1000000)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
probe="${QUORLAT_PROBE:-$root/build/bin/quorlat-probe}"
[ -x "$probe" ] || "$root/scripts/build" quorlat-probe >/dev/null
[ -x /usr/bin/time ] || "$root/scripts/install-deps" --test  # GNU time
checks="${1:-1000000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$probe" "$checks" "$work" "$root/bench" <<'PY'
import os, re, subprocess, sys
probe, checks, work, bench = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
sys.path.insert(0, bench)
import big_trail

def peak(command, refused=None):
    """Runs command under GNU time; gives (wall seconds, peak RSS in MB).
    A failure whose message holds `refused` is expected and passes."""
    r = subprocess.run(['/usr/bin/time', '-v'] + command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = r.stderr.decode(errors='replace')
    if r.returncode != 0 and not (refused and refused in err):
        sys.exit(f'trail-memory.sh: {" ".join(command[1:3])} failed: {err[-600:]}')
    rss = int(re.search(r'Maximum resident set size \(kbytes\): (\d+)', err).group(1)) / 1024
    wall = re.search(r'Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): ([\d:.]+)', err).group(1)
    seconds = 0.0
    for part in wall.split(':'):
        seconds = seconds * 60 + float(part)
    return seconds, rss

family = os.path.join(work, 'family')
one = os.path.join(work, 'one.json')
big_trail.minimal(one, 1)
_, base = peak([probe, 'trail', 'summary', one, '--family', family])
print(f'the probe on a trail of one check: peak {base:.0f} MB')

timings = {}
for n in sorted({checks // 4, checks}):
    path = os.path.join(work, f'trail-{n}.json')
    big_trail.minimal(path, n)
    size = os.path.getsize(path) / 2**20
    seconds, rss = peak([probe, 'trail', 'summary', path, '--family', family])
    timings[n] = seconds
    print(f'trail summary, {n:,} checks, {size:.0f} MB: {seconds:.1f} s, peak {rss:.0f} MB = '
          f'{rss / size:.2f}x the file (goal at most 4x)')
    if n == checks:
        # Written out as this application writes a trail (members one per
        # line, the defaults of minimal checks spelled out), a million of
        # them are more than a trail may be: the merge is refused at the end.
        seconds, rss = peak([probe, 'trail', 'merge', path, path], refused='more than the 256 MB')
        print(f'trail merge of it with itself: {seconds:.1f} s, peak {rss:.0f} MB = {rss / size:.2f}x the file')
    os.remove(path)
if len(timings) == 2:
    small, large = sorted(timings)
    print(f'time for {large // small} times the checks: {timings[large] / timings[small]:.1f} times as long '
          f'(linear: about {large // small})')
PY
