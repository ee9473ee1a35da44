#!/usr/bin/env python3
"""Measures hewcut side by side with the standard splitters on the same generated inputs.

Each workload runs hewcut (through /ans= answers, typed answers or, for the S rows, options)
and its peer alternately, several times, on a warm cache (one
unmeasured run of each first). The pieces are deleted between runs; after the first measured
run of each, the pieces are checked: the same bytes as the peer's where the work is the same,
and in every case the pieces put together give the input back. Prints one table: medians,
ratio hewcut / peer, hewcut's throughput and the peak resident memory of both.

The regular-expression row (W9) cuts a log before every line that a pattern matches, as
`hewcut --match=REGEX` against csplit's `/REGEX/ {*}`.

The filter row (S3) gives each piece to a command (`cat > /dev/null`) as `hewcut --filter` and
`split --filter` do, both through /bin/sh; its pieces are checked in a run of their own first,
with `cat > "$FILE"` as the command.

The recovery piece rows (P1, and P2 with pieces of 512 MiB) split with --parity=1 against the same
split with --sums alone, both by hewcut: the cost of the recovery piece over the checksum list that
it implies. Its pieces are checked in its first run, and a join with one of them deleted must give
the input back.

The joins (J1, J2) put 100 pieces of the input back together: without a checksum list
against cat of the same pieces, with one against sha256sum of them (every byte must be read to
be checked either way).

Every measured command, hewcut's and its peer's (shells and all they start included), runs on
all the CPUs the process may use, or with --one-cpu under `taskset -c 0`, where hewcut sees one
CPU and copies with one thread; --both measures each workload in both settings, all CPUs first.
Each row has a target per setting (ratio and peak memory); the exit status is 1 when one is
missed. --json FILE keeps the rows, --chart FILE.svg draws them as a bar chart, and
--chart-from FILE.json draws the chart of kept rows without measuring.

Usage: bench/run.py [--size 1G] [--runs 5] [--hewcut PATH] [--only W1,W9,S1,S2,S3,J1] [--tmp DIR]
                    [--one-cpu | --both] [--json FILE] [--chart FILE.svg]
       bench/run.py --chart-from FILE.json --chart FILE.svg
"""

import argparse
import hashlib
import json
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from xml.sax.saxutils import escape

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PIECE = 10_000_000
PAGED_PIECE = 10 << 20
LINES = 100_000
LINE = 80  # bytes per line, line end included
CHUNK = 1 << 20
BODY_CHARS = b"abcdefghijklmnopqrstuvwxyz0123456789 .,;:-_"  # never spells MARK

# The settings a workload is measured in: the "cpus" column, the prefix of every measured
# command, the index of its target in a row's target pair, and its peak memory target (KiB).
SETTINGS = {
    "all": {"pin": [], "index": 0, "memory": 8192, "label": "all CPUs"},
    "1": {"pin": ["taskset", "-c", "0"], "index": 1, "memory": 4096, "label": "one CPU (taskset -c 0)"},
}


def parse_size(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    text = text.strip().upper()
    if text and text[-1] in units:
        return int(float(text[:-1]) * units[text[-1]])
    return int(text)


# ----- inputs (deterministic: one seed per file) -----------------------------------------

def line_pool(rng, count, body, end):
    return [bytes(rng.choice(body) for _ in range(LINE - len(end))) + end for _ in range(count)]


def write_lines(path, size, seed, end, marker_every=0):
    """Lines of LINE bytes picked from a fixed pool, cut at `size` bytes. With marker_every,
    a line starting MARK opens every marker_every bytes (never at the very start). The size
    is rounded down to whole lines: line mode ends a last partial line with CR LF."""
    size -= size % LINE
    rng = random.Random(seed)
    pool = line_pool(rng, 4096, BODY_CHARS, end)
    per_chunk = CHUNK // LINE
    next_marker = marker_every
    written = 0
    with open(path, "wb") as f:
        while written < size:
            lines = rng.choices(pool, k=per_chunk)
            if marker_every:
                # A marker line wherever the chunk passes the next marker offset.
                at = written
                for i in range(per_chunk):
                    if at >= next_marker:
                        lines[i] = b"MARK %010d" % at + lines[i][15:]
                        next_marker += marker_every
                    at += LINE
            data = b"".join(lines)[: size - written]
            f.write(data)
            written += len(data)


LOG_LEVELS = [b"INFO ", b"DEBUG", b"TRACE", b"NOTE "]  # never WARN or FATAL: those are the matches
LOG_MATCH = b"FATAL ERROR "
W9_REGEX = "^2026-..-.. ..:..:.. FATAL"  # the same in csplit's basic syntax and hewcut's
LOG_MATCH_EVERY = 1000


def write_log(path, size, seed, match_every):
    """A log of LINE-byte lines, each `2026-MM-DD HH:MM:SS LEVEL text`, picked from a fixed pool,
    cut at `size` bytes rounded down to whole lines; every match_every-th line (never the first)
    has the level FATAL and text starting ERROR, which no other line holds."""
    size -= size % LINE
    rng = random.Random(seed)
    pool = []
    for _ in range(4096):
        stamp = b"2026-%02d-%02d %02d:%02d:%02d " % (rng.randint(1, 12), rng.randint(1, 28), rng.randrange(24),
                                                     rng.randrange(60), rng.randrange(60))
        head = stamp + rng.choice(LOG_LEVELS) + b" "
        pool.append(head + bytes(rng.choice(BODY_CHARS) for _ in range(LINE - 1 - len(head))) + b"\n")
    per_chunk = CHUNK // LINE
    line = 0
    written = 0
    with open(path, "wb") as f:
        while written < size:
            lines = rng.choices(pool, k=per_chunk)
            for i in range(-line % match_every, per_chunk, match_every):
                if line + i:
                    lines[i] = lines[i][:20] + LOG_MATCH + lines[i][20 + len(LOG_MATCH):]
            data = b"".join(lines)[: size - written]
            f.write(data)
            written += len(data)
            line += per_chunk


def write_records(path, size, seed):
    """Printable 7-bit bytes without line ends: fixed-length records as the record mode reads
    them unchanged."""
    rng = random.Random(seed)
    block = bytes(rng.choice(BODY_CHARS) for _ in range(CHUNK + 4099))
    written = 0
    with open(path, "wb") as f:
        while written < size:
            start = rng.randrange(4096)
            data = block[start : start + min(CHUNK, size - written)]
            f.write(data)
            written += len(data)


# ----- running and checking --------------------------------------------------------------

def warm(paths):
    """Reads the files through, so that a measured run finds them in the page cache. This
    machine's kernel pages out page-cache pages it has not seen used for a while (DAMON's
    proactive reclaim), reads through read() among them: an input generated minutes before, or
    read by the other program of the pair only, is then partly read from the disk by whichever
    program comes first."""
    chunk = bytearray(8 << 20)
    for p in paths:
        with open(p, "rb", buffering=0) as f:
            while f.readinto(chunk):
                pass


def run_measured(argv, cwd, stdin_bytes, log, env=None, pin=(), inputs=()):
    """Runs argv under /usr/bin/time, after the prefix pin (taskset, which execs argv in its own
    process, so the peak is still argv's), its input files read through first (see warm);
    returns (seconds, peak KiB)."""
    warm(inputs)
    stats = os.path.join(log, "time.out")
    begin = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", stats] + list(pin) + argv, cwd=cwd, env=env,
                          input=stdin_bytes, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - begin
    if proc.returncode != 0:
        raise SystemExit(f"failed ({proc.returncode}): {' '.join(argv)}\n{proc.stderr.decode(errors='replace')}")
    with open(stats) as f:
        peak = int(f.read().split()[-1])
    return seconds, peak


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            b = f.read(1 << 22)
            if not b:
                return h.hexdigest()
            h.update(b)


def pieces(directory, prefix):
    return sorted(os.path.join(directory, n) for n in os.listdir(directory) if n.startswith(prefix))


def piece_list(paths):
    """(size, digest) of every non-empty piece, in order."""
    return [(os.path.getsize(p), digest(p)) for p in paths if os.path.getsize(p) > 0]


def joined_digest(paths):
    h = hashlib.sha256()
    for p in paths:
        with open(p, "rb") as f:
            while True:
                b = f.read(1 << 22)
                if not b:
                    break
                h.update(b)
    return h.hexdigest()


def clear(paths):
    for p in paths:
        os.remove(p)


class Workload:
    def __init__(self, key, title, source, answers, stdin, peer, same, target, shell=None, stem="BIG."):
        self.key, self.title, self.source = key, title, source
        self.answers, self.stdin, self.peer = answers, stdin, peer
        self.same, self.target = same, target  # same: pieces must equal the peer's
        # shell: instead of answers, a shell command run in the input's directory, with the
        # program as $HEWCUT; stem: the start of the names of hewcut's pieces.
        self.shell, self.stem = shell, stem


def streamed(options, peer_options):
    """A workload's two commands with the input coming down a pipe from cat."""
    return ('cat BIG.TXT | "$HEWCUT" %s -' % options,
            ["sh", "-c", "cat @IN | split %s - x" % peer_options])


# target: (all CPUs, one CPU), the most hewcut / peer may be in each setting.
WORKLOADS = [
    Workload("W1", "size", "crlf", "/ans=s,10000000,n,,n", None,
             ["split", "-b", str(PIECE), "-a", "3", "--numeric-suffixes=1"], True, (0.2, 1.0)),
    Workload("W2", "size, carried to CR LF", "crlf", "/ans=s,10000000,y,\\0d\\0a,2,,n", None,
             ["split", "-C", str(PIECE)], False, (0.2, 1.0)),
    Workload("W3", "lines (CR LF, 80-byte lines)", "crlf", "/ans=l,v,100000,n,,n", None,
             ["split", "-l", str(LINES)], True, (0.3, 1.0)),
    Workload("W4", "match, sparse marker", "marked", "/ans=m,MARK,1,1,,n", None,
             ["csplit", "-s", "-n", "4", "@IN", "/^MARK/", "{*}"], True, (0.1, 1.0)),
    Workload("W5", "match, LF lines", "lf", "/ans=m,\\0a,2,100000,,n", None,
             ["split", "-l", str(LINES)], True, (0.3, 1.0)),
    Workload("W6", "records of 100 bytes", "records", None, b"l\nf\n100\nn\n100000\nn\ny\n\nn\n",
             ["split", "-b", str(PIECE)], True, (0.2, 1.0)),
    Workload("W7", "lines (LF, 80-byte lines)", "lf", "/ans=l,v,100000,n,,n", None,
             ["split", "-l", str(LINES)], True, (0.3, 1.0)),
    # W1 with pieces of a whole number of pages: each piece then starts on a page of the input
    # as it does in its own file, which is where a copy inside the kernel is cheapest.
    Workload("W8", "size, pieces of 10 MiB", "crlf", "/ans=s,%d,n,,n" % PAGED_PIECE, None,
             ["split", "-b", str(PAGED_PIECE), "-a", "3", "--numeric-suffixes=1"], True, (0.2, 1.0)),
    # A log cut before each line that a regular expression matches, a match every 1000 lines:
    # against csplit's /REGEX/ {*} (-z, as hewcut makes no empty piece; -n 5 only so that its
    # pieces' names sort in their order, for the check).
    Workload("W9", "regular expression, a match every 1000 lines", "log", ["--match=" + W9_REGEX], None,
             ["csplit", "-z", "-n", "5", "-f", "x", "@IN", "/%s/" % W9_REGEX, "{*}"], True, (0.33, 0.33)),
    # Standard input: the same bytes down a pipe from cat, to both.
    Workload("S1", "size, from standard input", "crlf", None, None,
             streamed("-b %d" % PIECE, "-b %d -a 3 --numeric-suffixes=1" % PIECE)[1], True, (1.0, 1.0),
             shell=streamed("-b %d" % PIECE, "")[0], stem="x."),
    # The options form: a list of options (before the input's name) instead of /ans= answers.
    Workload("S2", "at most 10000000 bytes of whole lines (LF)", "lf", ["-C", str(PIECE)], None,
             ["split", "-C", str(PIECE)], True, (1.0, 1.0)),
]

# Workloads also measured against cp of their input, with the targets of that ratio.
AGAINST_CP = {"W1": (0.5, 1.2), "W8": (1.2, 1.2)}


# Pieces given to a command each, by the options form: (key, title, source, hewcut's options and
# split's for the same pieces, the command measured, targets).
FILTERS = [
    ("S3", "size, each piece to --filter", "crlf", ["-b", str(PIECE)], "cat > /dev/null", (1.0, 1.0)),
]

# The recovery pieces against the checksum list alone, on the same split: (key, title, source, the
# split's options, the recovery pieces, targets). A run keeps the code of each recovery piece in
# its part file, a chunk of it at a time in memory: the memory target is the setting's, also with
# pieces half the input long (P2, which has the memory target alone).
PARITY = [
    ("P1", "recovery piece (--parity=1) against --sums, pieces of 64 MiB", "crlf", ["-b", "64M"], 1, (1.5, 1.5)),
    ("P2", "recovery piece (--parity=1) against --sums, pieces of 512 MiB", "crlf", ["-b", "512M"], 1, (None, None)),
]

JOINS = [
    ("J1", "join of 100 pieces, against cat", False, ["sh", "-c", "cat BIG.[0-9][0-9][0-9] > ../joined"],
     (1.2, 1.2)),
    ("J2", "join of 100 pieces with their list, against sha256sum", True,
     ["sh", "-c", "sha256sum BIG.[0-9][0-9][0-9] > /dev/null"], (1.2, 1.2)),
]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--size", default="1G", help="input size (K, M, G suffixes), default 1G")
    ap.add_argument("--runs", type=int, default=5, help="measured runs of each program, default 5")
    ap.add_argument("--hewcut", default=os.path.join(ROOT, "build-release", "hewcut"))
    ap.add_argument("--only", default="", help="comma-separated workload keys, e.g. W1,W5")
    ap.add_argument("--tmp", default=None, help="directory for the temporary files")
    cpus = ap.add_mutually_exclusive_group()
    cpus.add_argument("--one-cpu", action="store_true",
                      help="run every measured command under taskset -c 0 (one CPU)")
    cpus.add_argument("--both", action="store_true",
                      help="measure each workload on all CPUs, then on one CPU")
    ap.add_argument("--json", metavar="FILE", help="write the rows as JSON to FILE")
    ap.add_argument("--chart", metavar="FILE.svg", help="draw the rows as an SVG bar chart in FILE.svg")
    ap.add_argument("--chart-from", metavar="FILE.json",
                    help="draw the chart of rows kept by --json (with --chart), measuring nothing")
    args = ap.parse_args()
    if args.chart_from:
        if not args.chart:
            ap.error("--chart-from needs --chart FILE.svg")
        with open(args.chart_from) as f:
            kept = json.load(f)
        write_chart(args.chart, kept)
        return 0
    size = parse_size(args.size)
    hewcut = os.path.abspath(args.hewcut)
    settings = ["all", "1"] if args.both else ["1"] if args.one_cpu else ["all"]
    chosen = [w for w in WORKLOADS if not args.only or w.key in args.only.split(",")]
    joins = [j for j in JOINS if not args.only or j[0] in args.only.split(",")]
    filters = [f for f in FILTERS if not args.only or f[0] in args.only.split(",")]
    parity = [p for p in PARITY if not args.only or p[0] in args.only.split(",")]

    # SIGTERM and SIGHUP end the run like Ctrl-C, through the clean-up below.
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda *_: sys.exit(130))
    work = tempfile.mkdtemp(prefix="hewcut-bench-", dir=args.tmp)
    try:
        rows = bench(work, size, args.runs, hewcut, chosen, joins, filters, settings, parity)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    kept = {"size": size, "runs": args.runs, "cores": os.cpu_count(),
            "usable_cpus": len(os.sched_getaffinity(0)), "rows": rows}
    print_table(kept)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(kept, f, indent=1)
            f.write("\n")
    if args.chart:
        write_chart(args.chart, kept)
    return 1 if any(r["met"] is False for r in rows) else 0


def measure_pair(first, second, runs, check=None):
    """Runs first() and second() (each returning (seconds, peak KiB)) alternately, runs + 1
    times: run 0 warms the cache and is not counted; check() follows it. Returns (times, peaks)."""
    times = {"hewcut": [], "peer": []}
    peaks = {"hewcut": 0, "peer": 0}
    for i in range(runs + 1):
        for name, run in (("hewcut", first), ("peer", second)):
            t, m = run(i)
            if i > 0:
                times[name].append(t)
            peaks[name] = max(peaks[name], m)
        if i == 0 and check:
            check()
    return times, peaks


def bench_joins(work, size, runs, hewcut, joins, settings):
    """The pieces of one split of the CR LF input into 100, with and without their list."""
    rows = []
    if not joins:
        return rows
    d = os.path.join(work, "join")
    os.mkdir(d)
    src = os.path.join(d, "BIG.TXT")
    print(f"generating the input of the joins ({size} bytes)", file=sys.stderr)
    write_lines(src, size, 5, b"\r\n")
    subprocess.run([hewcut, "-n", "100", "--sums", "BIG.TXT"], cwd=d, check=True, stdout=subprocess.DEVNULL)
    whole = digest(src)
    os.remove(src)
    bare = os.path.join(work, "join-bare")
    os.mkdir(bare)
    for name in os.listdir(d):
        if name != "BIG.SHA256":
            os.link(os.path.join(d, name), os.path.join(bare, name))
    os.sync()  # the pieces written out before the joins are measured, as the inputs above
    for key, title, with_list, peer, target in joins:
        cwd = d if with_list else bare
        out = os.path.join(work, "joined")
        hew_argv = [hewcut, "--join", "BIG.001", out]
        for cpus in settings:
            pin = SETTINGS[cpus]["pin"]
            print(f"{key} [cpus {cpus}]: {' '.join(hew_argv[1:])} | {' '.join(peer)}", file=sys.stderr)

            joined = pieces(cwd, "BIG.")

            def mine(i):
                t, m = run_measured(hew_argv, cwd, None, work, pin=pin, inputs=joined)
                if i == 0 and digest(out) != whole:
                    raise SystemExit(f"{key}: the joined pieces are not the input")
                os.remove(out)
                return t, m

            def theirs(i):
                t, m = run_measured(peer, cwd, None, work, pin=pin, inputs=joined)
                if os.path.exists(out):
                    os.remove(out)
                return t, m

            times, peaks = measure_pair(mine, theirs, runs)
            rows.append(row(key, title, cpus, times, peaks, size, target))
    return rows


def bench_filters(work, size, runs, hewcut, filters, inputs, settings):
    """Each row's pieces given to its command by hewcut and by split, from the same input."""
    rows = []
    # split starts $SHELL, hewcut /bin/sh: both get the same shell.
    env = dict(os.environ, SHELL="/bin/sh")
    for key, title, source, options, command, target in filters:
        src = inputs[source]
        src_dir = os.path.dirname(src)
        peer_dir = os.path.join(work, "peer-" + key)
        os.mkdir(peer_dir)
        hew_argv = lambda c: [hewcut] + options + ["--filter=" + c, "BIG.TXT"]
        peer_argv = lambda c: ["split"] + options + ["-a", "3", "--numeric-suffixes=1", "--filter=" + c, src, "x"]
        hew_pieces = lambda: [p for p in pieces(src_dir, "BIG.") if not p.endswith(".TXT")]
        # The check: the bytes each command is given, written under FILE by both.
        run_measured(hew_argv('cat > "$FILE"'), src_dir, None, work, env)
        run_measured(peer_argv('cat > "$FILE"'), peer_dir, None, work, env)
        mine, theirs = hew_pieces(), pieces(peer_dir, "x")
        if joined_digest(mine) != digest(src):
            raise SystemExit(f"{key}: the bytes hewcut gave its filter, put together, are not the input")
        if piece_list(mine) != piece_list(theirs):
            raise SystemExit(f"{key}: hewcut's filters were given other pieces than split's")
        clear(mine)
        clear(theirs)
        for cpus in settings:
            pin = SETTINGS[cpus]["pin"]
            print(f"{key} [cpus {cpus}]: {' '.join(hew_argv(command)[1:])} | {' '.join(peer_argv(command))}",
                  file=sys.stderr)
            times, peaks = measure_pair(
                lambda i: run_measured(hew_argv(command), src_dir, None, work, env, pin, [src]),
                lambda i: run_measured(peer_argv(command), peer_dir, None, work, env, pin, [src]), runs)
            if hew_pieces() or pieces(peer_dir, "x"):
                raise SystemExit(f"{key}: a piece file was made where the command writes none")
            rows.append(row(key, title, cpus, times, peaks, size, target))
    return rows


def bench_parity(work, size, runs, hewcut, parity, inputs, settings):
    """Each row's split with its recovery pieces and with the checksum list alone, in turn."""
    rows = []
    for key, title, source, options, made, target in parity:
        src = inputs[source]
        src_dir = os.path.dirname(src)
        hew_argv = [hewcut] + options + ["--parity=%d" % made, "BIG.TXT"]
        peer_argv = [hewcut] + options + ["--sums", "BIG.TXT"]
        made_files = lambda: [p for p in pieces(src_dir, "BIG.") if not p.endswith(".TXT")]
        data_pieces = lambda: [p for p in made_files() if p[-3:].isdigit() and p[-4] == "."]

        def check():
            # After the unmeasured runs: a split of its own with the recovery pieces, checked.
            run_measured(hew_argv, src_dir, None, work)
            data = data_pieces()
            if joined_digest(data) != digest(src):
                raise SystemExit(f"{key}: the pieces put together are not the input")
            os.remove(data[len(data) // 2])
            rebuilt = os.path.join(work, "rebuilt")
            run_measured([hewcut, "-q", "--join", "BIG.001", rebuilt], src_dir, None, work)
            if digest(rebuilt) != digest(src):
                raise SystemExit(f"{key}: the join with a piece missing did not give the input back")
            os.remove(rebuilt)
            clear(made_files())

        for cpus in settings:
            pin = SETTINGS[cpus]["pin"]
            print(f"{key} [cpus {cpus}]: {' '.join(hew_argv[1:])} | {' '.join(peer_argv[1:])}", file=sys.stderr)

            def split(argv):
                def one(i):
                    t, m = run_measured(argv, src_dir, None, work, pin=pin, inputs=[src])
                    clear(made_files())
                    return t, m
                return one

            times, peaks = measure_pair(split(hew_argv), split(peer_argv), runs, check)
            rows.append(row(key, title, cpus, times, peaks, size, target))
    return rows


def bench(work, size, runs, hewcut, chosen, joins, filters=(), settings=("all",), parity=()):
    marker_every = max(1 << 20, -(-size // 990))  # about 1 MB, never more than 990 pieces
    makers = {
        "crlf": lambda p: write_lines(p, size, 1, b"\r\n"),
        "lf": lambda p: write_lines(p, size, 2, b"\n"),
        "marked": lambda p: write_lines(p, size, 3, b"\n", marker_every),
        "records": lambda p: write_records(p, size, 4),
        "log": lambda p: write_log(p, size, 6, LOG_MATCH_EVERY),
    }
    inputs = {}
    for source in [w.source for w in chosen] + [f[2] for f in filters] + [p[2] for p in parity]:
        if source not in inputs:
            d = os.path.join(work, source)
            os.mkdir(d)
            inputs[source] = os.path.join(d, "BIG.TXT")
            print(f"generating {source} input ({size} bytes)", file=sys.stderr)
            makers[source](inputs[source])
    # The inputs just written are the kernel's to write out: done now, so that their writeback
    # falls on no run measured.
    os.sync()
    peer_dir = os.path.join(work, "peer")
    os.mkdir(peer_dir)
    rows = []

    for w in chosen:
        src = inputs[w.source]
        src_dir = os.path.dirname(src)
        if w.shell:
            hew_argv = ["sh", "-c", w.shell.replace('"$HEWCUT"', '"%s"' % hewcut)]
        elif isinstance(w.answers, list):
            hew_argv = [hewcut] + w.answers + ["BIG.TXT"]
        else:
            hew_argv = [hewcut, "BIG.TXT"] + ([w.answers] if w.answers else [])
        peer_argv = [a.replace("@IN", src) for a in w.peer]
        if not any("@IN" in a for a in w.peer):
            peer_argv = peer_argv + [src, "x"]
        hew_pieces = lambda: [p for p in pieces(src_dir, w.stem) if not p.endswith(".TXT")]
        peer_pieces = lambda: pieces(peer_dir, "x")
        shown = w.shell if w.shell else ' '.join(hew_argv[1:])
        own_rows, cp_rows = [], []
        for cpus in settings:  # in the order given: all CPUs first
            pin = SETTINGS[cpus]["pin"]
            print(f"{w.key} [cpus {cpus}]: {shown} | {' '.join(w.peer)}", file=sys.stderr)
            mine_list = []

            def mine(i):
                t, m = run_measured(hew_argv, src_dir, w.stdin, work, pin=pin, inputs=[src])
                if i == 0:
                    made = hew_pieces()
                    if joined_digest(made) != digest(src):
                        raise SystemExit(f"{w.key}: hewcut's pieces put together are not the input")
                    mine_list[:] = piece_list(made) if w.same else []
                clear(hew_pieces())
                return t, m

            def theirs(i):
                t, m = run_measured(peer_argv, peer_dir, None, work, pin=pin, inputs=[src])
                if i == 0 and w.same and piece_list(peer_pieces()) != mine_list:
                    raise SystemExit(f"{w.key}: hewcut's pieces differ from the peer's")
                clear(peer_pieces())
                return t, m

            times, peaks = measure_pair(mine, theirs, runs)
            own_rows.append(row(w.key, w.title, cpus, times, peaks, size, w.target))
            if w.key in AGAINST_CP:
                # cp of the same input: the machine's limit for moving the bytes once.
                copy = os.path.join(peer_dir, "copy")
                cp_times, cp_peak = [], 0
                for i in range(runs + 1):
                    t, m = run_measured(["cp", src, copy], peer_dir, None, work, pin=pin, inputs=[src])
                    if i > 0:
                        cp_times.append(t)
                    cp_peak = max(cp_peak, m)
                    os.remove(copy)
                cp_rows.append(row(w.key + "/cp", w.title + ", against cp", cpus,
                                   {"hewcut": times["hewcut"], "peer": cp_times},
                                   {"hewcut": peaks["hewcut"], "peer": cp_peak}, size, AGAINST_CP[w.key]))
        rows += own_rows + cp_rows

    rows += bench_filters(work, size, runs, hewcut, filters, inputs, settings)
    rows += bench_parity(work, size, runs, hewcut, parity, inputs, settings)
    rows += bench_joins(work, size, runs, hewcut, joins, settings)
    return rows


def row(key, title, cpus, times, peaks, size, targets, memory=None):
    """One row of the table (a dict, as --json keeps it). targets: (all CPUs, one CPU); the
    peak memory target is the setting's, or `memory` (KiB) where the row gives one. met is False when either target is missed, None
    where there is no ratio target and the memory one is met."""
    setting = SETTINGS[cpus]
    h = statistics.median(times["hewcut"])
    p = statistics.median(times["peer"])
    ratio = h / p
    target = targets[setting["index"]] if targets else None
    memory = setting["memory"] if memory is None else memory
    met_memory = peaks["hewcut"] <= memory
    if target is None:
        met = None if met_memory else False
    else:
        met = ratio <= target and met_memory
    return {"key": key, "title": title, "cpus": cpus, "hewcut_s": h, "peer_s": p, "ratio": ratio,
            "target": target, "met": met, "met_memory": met_memory, "memory_target_kib": memory,
            "hewcut_mb_s": size / h / 1e6, "peaks": dict(peaks)}


def shown_target(target):
    """A target ratio as written: one decimal, two where it has them (0.33)."""
    return "%.1f" % target if round(target, 1) == target else "%.2f" % target


def print_table(kept):
    print(f"\ninput {kept['size']} bytes, {kept['runs']} runs each, {kept['cores']} cores "
          f"({kept['usable_cpus']} usable), medians in seconds\n")
    print("| workload | cpus | hewcut s | peer s | ratio | target | met | hewcut MB/s | hewcut peak KiB | peer peak KiB |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for r in kept["rows"]:
        if r["met"] is None:
            met = "-"
        elif r["met"]:
            met = "yes"
        elif r["met_memory"]:
            met = "no"
        else:
            ratio_met = r["target"] is None or r["ratio"] <= r["target"]
            met = "no (memory)" if ratio_met else "no (ratio, memory)"
        target = "" if r["target"] is None else "<= " + shown_target(r["target"])
        print(f"| {r['key']} {r['title']} | {r['cpus']} | {r['hewcut_s']:.3f} | {r['peer_s']:.3f} "
              f"| {r['ratio']:.2f} | {target} | {met} | {r['hewcut_mb_s']:.0f} "
              f"| {r['peaks']['hewcut']} | {r['peaks']['peer']} |")


# ----- the chart -------------------------------------------------------------------------

COLOURS = {"all": "#3b6fb6", "1": "#e08a2c"}
MISSED = "#c0202a"


def human_size(size):
    for unit, shift in (("GiB", 30), ("MiB", 20), ("KiB", 10)):
        if size >= 1 << shift and size % (1 << shift) == 0:
            return f"{size >> shift} {unit}"
    return f"{size} bytes"


def tick_step(top):
    """A round step that gives at most 8 grid lines up to top."""
    for step in (0.1, 0.2, 0.25, 0.5, 1, 2, 2.5, 5, 10, 20, 50, 100):
        if top / step <= 8:
            return step
    return top / 8


def write_chart(path, kept):
    """An SVG bar chart of the rows: a group per workload, a bar per setting of its ratio
    hewcut / peer with the ratio above it and its target as a tick over it, a dashed line at 1.0."""
    rows = kept["rows"]
    keys = list(dict.fromkeys(r["key"] for r in rows))
    settings = [c for c in SETTINGS if any(r["cpus"] == c for r in rows)]
    by = {(r["key"], r["cpus"]): r for r in rows}
    bar_w, bar_gap, pad = 28, 4, 16
    bars_w = len(settings) * bar_w + (len(settings) - 1) * bar_gap
    left, right, top, bottom, plot_h = 72, 24, 92, 64, 380
    # Wide enough for the title and the legend however few the groups.
    group_w = max(bars_w + 2 * pad, (980 - left - right) / max(1, len(keys)))
    width = left + max(1, len(keys)) * group_w + right
    height = top + plot_h + bottom
    highest = max([1.0] + [r["ratio"] for r in rows] + [r["target"] for r in rows if r["target"] is not None])
    step = tick_step(highest * 1.15)
    y_max = step * -(-highest * 1.15 // step)
    y = lambda v: top + plot_h - v / y_max * plot_h

    out = []
    add = out.append
    add(f'<svg xmlns="http://www.w3.org/2000/svg" width="{width:.0f}" height="{height}" '
        f'viewBox="0 0 {width:.0f} {height}" font-family="DejaVu Sans, Arial, sans-serif">')
    add(f'<rect x="0" y="0" width="{width:.0f}" height="{height}" fill="#ffffff"/>')
    runs = kept["runs"]
    title = (f"hewcut time / peer time, {human_size(kept['size'])} inputs, {kept['cores']} cores "
             f"({'median of %d runs' % runs if runs > 1 else 'one run'} each)")
    add(f'<text x="{width / 2:.1f}" y="26" font-size="17" font-weight="bold" text-anchor="middle">'
        f'{escape(title)}</text>')

    # The legend: a swatch per setting, the target tick, the line at 1.0, the colour of a miss.
    lx, ly = left, 52
    for c in settings:
        add(f'<rect x="{lx}" y="{ly - 11}" width="14" height="14" fill="{COLOURS[c]}"/>')
        label = SETTINGS[c]["label"]
        add(f'<text x="{lx + 20}" y="{ly}" font-size="13">{escape(label)}</text>')
        lx += 30 + 7.5 * len(label)
    add(f'<line x1="{lx}" y1="{ly - 4}" x2="{lx + 22}" y2="{ly - 4}" stroke="#000000" stroke-width="3"/>')
    add(f'<text x="{lx + 28}" y="{ly}" font-size="13">target</text>')
    lx += 90
    add(f'<line x1="{lx}" y1="{ly - 4}" x2="{lx + 28}" y2="{ly - 4}" stroke="#555555" stroke-width="1.5" '
        f'stroke-dasharray="6,4"/>')
    add(f'<text x="{lx + 34}" y="{ly}" font-size="13">1.0: as fast as the peer</text>')
    lx += 210
    add(f'<text x="{lx}" y="{ly}" font-size="13" fill="{MISSED}" font-weight="bold">0.00</text>')
    add(f'<text x="{lx + 36}" y="{ly}" font-size="13">target missed (ratio or memory)</text>')

    # The grid and the y axis.
    v = 0.0
    while v <= y_max + 1e-9:
        add(f'<line x1="{left}" y1="{y(v):.1f}" x2="{width - right:.1f}" y2="{y(v):.1f}" stroke="#e4e4e4"/>')
        add(f'<text x="{left - 8}" y="{y(v) + 4:.1f}" font-size="12" text-anchor="end">{v:g}</text>')
        v += step
    add(f'<line x1="{left}" y1="{top}" x2="{left}" y2="{top + plot_h}" stroke="#000000"/>')
    add(f'<line x1="{left}" y1="{top + plot_h}" x2="{width - right:.1f}" y2="{top + plot_h}" stroke="#000000"/>')
    add(f'<text x="18" y="{top + plot_h / 2:.1f}" font-size="13" text-anchor="middle" '
        f'transform="rotate(-90 18 {top + plot_h / 2:.1f})">ratio hewcut / peer (lower is faster)</text>')
    add(f'<text x="{left + (width - left - right) / 2:.1f}" y="{height - 14}" font-size="13" '
        f'text-anchor="middle">workload</text>')

    # The bars.
    for g, key in enumerate(keys):
        gx = left + g * group_w
        add(f'<text x="{gx + group_w / 2:.1f}" y="{top + plot_h + 20}" font-size="13" '
            f'text-anchor="middle">{escape(key)}</text>')
        for s, c in enumerate(settings):
            r = by.get((key, c))
            if r is None:
                continue
            x = gx + (group_w - bars_w) / 2 + s * (bar_w + bar_gap)
            yb = y(r["ratio"])
            tip = (f"{r['key']} {r['title']}, {SETTINGS[c]['label']}: {r['hewcut_s']:.3f} s / "
                   f"{r['peer_s']:.3f} s = {r['ratio']:.2f}"
                   + ("" if r["target"] is None else f", target <= {shown_target(r['target'])}")
                   + f", peak {r['peaks']['hewcut']} KiB")
            add(f'<rect x="{x:.1f}" y="{yb:.1f}" width="{bar_w}" height="{top + plot_h - yb:.1f}" '
                f'fill="{COLOURS[c]}"><title>{escape(tip)}</title></rect>')
            # The ratio just over the bar, or over the tick where the tick would cross it.
            label_y = yb
            if r["target"] is not None:
                yt = y(r["target"])
                add(f'<line x1="{x - 3:.1f}" y1="{yt:.1f}" x2="{x + bar_w + 3:.1f}" y2="{yt:.1f}" '
                    f'stroke="#000000" stroke-width="3"/>')
                if yb - 18 <= yt <= yb + 2:
                    label_y = yt
            colour, weight = (MISSED, "bold") if r["met"] is False else ("#222222", "normal")
            add(f'<text x="{x + bar_w / 2:.1f}" y="{label_y - 5:.1f}" font-size="11" text-anchor="middle" '
                f'fill="{colour}" font-weight="{weight}">{r["ratio"]:.2f}</text>')

    add(f'<line x1="{left}" y1="{y(1.0):.1f}" x2="{width - right:.1f}" y2="{y(1.0):.1f}" stroke="#555555" '
        f'stroke-width="1.5" stroke-dasharray="6,4"/>')
    add('</svg>')
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    sys.exit(main())
