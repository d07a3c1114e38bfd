#!/usr/bin/env python3
"""Runs every benchmark program of a build pinned to one core and prints the
ratios of its rows to their peers in one table (benchmark, project, peer,
ratio, goal). Given two build folders (two commits), it runs each program of
both in turn on the same core and prints their ratios side by side.

  bench/run-all.py build                      # one build
  bench/run-all.py build ../other/build       # two builds, compared
  bench/run-all.py --only 'bitmap|viewer' --repetitions 5 build

How rows pair (bench/README.md): a row named <row>_Peer<Name>[/args] is the
peer of <row>[/args] (a peer without arguments stands beside every argument
of its row); the ratio is the row's time over the peer's, each in what its
row measures (wall time for /real_time and /manual_time rows, processor
time otherwise), and a counter "goal" on the peer row is the largest ratio
wanted. A row with a counter "ratio" (and "goal") compares something else
than time, such as file sizes; counters X and peer_X give its two values.
Programs whose rows are named by a scheme of their own are read by the rules
of SIDES, COUNTER_RATIOS and FLAT below, with the goals bench/README.md gives.
Rows that follow none are left out of the table (--all lists their times).

The inputs the programs read (photographs, clips) are made before any
program is timed, into the user's inputs folder (make-inputs.sh), never into
the build: the build folder may be read-only. A program that outruns
--timeout is stopped with every process it started.
"""
import argparse
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

ATTRIBUTE = re.compile(r"^(min_time|min_warmup_time|iterations|repeats|threads):|^(real_time|manual_time|process_time)$")
PEER = re.compile(r"^(.+)_Peer([A-Za-z0-9]+)$")
TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
HERE = os.path.dirname(os.path.abspath(__file__))

# Rows named alike but for one name part, the project's and the peer's
# (`BM_Random_Kernel/7000/1` beside `BM_Random_Clipper/7000/1`,
# `Scale/Circles/union/Kernel/25000` beside `.../Clipper/25000`): program ->
# (project part, peer part, peer's name, [(row pattern, goal)], heap counter,
# [(row pattern, its goal)]). The goals are bench/README.md's.
SIDES = {
    "geometry_setops_bench": ("Kernel", "Clipper", "Clipper", [(r"^Scale/", 2.0)], "peak_MB", [(r"^Scale/", 4.0)]),
}
# Rows that carry ratios of their own as counters under other names than
# "ratio": program -> [(row pattern, counter, goal, project counter, peer counter)].
COUNTER_RATIOS = {
    "geometry_setops_bench": [
        (r"^BM_SmallPairs/", "ratio_median", 1.5, "kernel_ms", "clipper_ms"),
        (r"^BM_SmallPairs/", "ratio_max", 3.0, None, None),
    ],
}
# A cost per unit that should stay flat over a row's arguments: program ->
# [(row family, counter, goal)]; the ratio is its largest value over its
# smallest.
FLAT = {
    "designer_open_bench": [("BM_OpenDocumentOfCodes", "per_code", 2.0)],
}
# The inputs a program's full run reads (make-inputs.sh's arguments).
INPUTS = {
    "mediabrowser_thumbs_bench": [["photos", "1000"]],
    "mediabrowser_convert_bench": [["photos", "200"]],
    "mediabrowser_playback_bench": [["clip", "1"], ["clip", "8"]],
}


class Row:
    def __init__(self, entry):
        parts = entry["run_name"].split("/")
        self.family = parts[0]
        self.args = "/".join(p for p in parts[1:] if not ATTRIBUTE.match(p))
        wall = any(p in ("real_time", "manual_time") for p in parts[1:])
        scale = TO_NS.get(entry.get("time_unit", "ns"), 1.0)
        self.ns = entry.get("real_time" if wall else "cpu_time", 0.0) * scale
        self.error = entry.get("error_message") if entry.get("error_occurred") else None
        self.counters = {k: v for k, v in entry.items() if isinstance(v, (int, float)) and k not in KNOWN}
        self.name = self.family + ("/" + self.args if self.args else "")


KNOWN = {"family_index", "per_family_instance_index", "repetitions", "repetition_index", "threads", "iterations",
         "real_time", "cpu_time", "items_per_second", "bytes_per_second"}


def read_entries(path):
    """The rows of a program's JSON output; those written before it was
    stopped when it ended early (the file then lacks its closing brackets)."""
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return []
    try:
        return json.loads(text).get("benchmarks", [])
    except ValueError:
        pass
    end = len(text)
    for _ in range(100):
        end = text.rfind("}", 0, end)
        if end < 0:
            break
        try:
            return json.loads(text[: end + 1] + "]}").get("benchmarks", [])
        except ValueError:
            pass
    return []


# Programs whose rows are long by design get more than --timeout: the batch
# conversion's 200-photograph rows with their two peers take about half an
# hour.
LONG_PROGRAMS = {"mediabrowser_convert_bench": 2400}


def run_program(path, args, log):
    """The rows of one program's run, by name; None when it did not run."""
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        json_path = out.name
    command = ["taskset", "-c", str(args.cpu), path, "--benchmark_out=" + json_path, "--benchmark_out_format=json"]
    if args.repetitions > 1:
        command += ["--benchmark_repetitions=%d" % args.repetitions, "--benchmark_report_aggregates_only=true"]
    if args.rows:
        command.append("--benchmark_filter=" + args.rows)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.pop("KAVREN_TEST", None)  # it shortens the rows to one iteration
    start = time.monotonic()
    # A session of its own, so that a program stopped for its time takes the
    # programs it started (peers, makers) with it.
    child = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=env, start_new_session=True)
    limit = max(args.timeout, LONG_PROGRAMS.get(os.path.basename(path), 0))
    try:
        code = child.wait(timeout=limit)
        status = "exit %d" % code if code else "ok"
    except subprocess.TimeoutExpired:
        status = "stopped after %d s" % limit
        stop_session(child)
    seconds = time.monotonic() - start
    rows = {}
    entries = read_entries(json_path)
    os.unlink(json_path)
    for e in entries:
        wanted = "median" if args.repetitions > 1 else None
        if e.get("run_type") == "aggregate" and e.get("aggregate_name") != wanted:
            continue
        if wanted and e.get("run_type") != "aggregate":
            continue
        row = Row(e)
        rows[row.name] = row
    print("%-28s %6.1f s  %s" % (os.path.basename(path), seconds, status), file=sys.stderr)
    return rows if entries or status == "ok" else None


def stop_session(child):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(child.pid, sig)
        except ProcessLookupError:
            break
        try:
            child.wait(timeout=5)
            if sig == signal.SIGTERM:
                # The group may outlive its leader for a moment.
                time.sleep(0.5)
        except subprocess.TimeoutExpired:
            pass


def make_inputs(programs):
    """Makes the inputs of the chosen programs before any is timed; False
    when one could not be made."""
    wanted = []
    for name in sorted(programs):
        for what in INPUTS.get(name, []):
            if what not in wanted:
                wanted.append(what)
    ok = True
    for what in wanted:
        done = subprocess.run([os.path.join(HERE, "make-inputs.sh")] + what, stdout=subprocess.DEVNULL)
        if done.returncode:
            print("make-inputs.sh %s failed" % " ".join(what), file=sys.stderr)
            ok = False
    return ok


class Ratio:
    def __init__(self, label, project, peer, ratio, goal, unit, error, rows):
        self.label, self.project, self.peer, self.ratio = label, project, peer, ratio
        self.goal, self.unit, self.error, self.rows = goal, unit, error, rows


def pair_ratio(label, project, peer, goal, unit="ns"):
    """The ratio of a project row to its peer row, each in what it measures."""
    error = project.error or peer.error
    ratio = project.ns / peer.ns if peer.ns and not error else None
    return Ratio(label, project.ns, peer.ns, ratio, goal, unit, error, [project.name, peer.name])


def goal_of(program, name, rules):
    return next((goal for pattern, goal in rules if re.search(pattern, name)), None)


def side_ratios(program, rows):
    if program not in SIDES:
        return []
    ours, theirs, peer_name, goals, counter, heap_goals = SIDES[program]
    part = re.compile(r"(?<=[/_])%s(?=[/_]|$)" % ours)
    out = []
    for row in rows.values():
        if not part.search(row.name):
            continue
        peer = rows.get(part.sub(theirs, row.name, count=1))
        if not peer:
            continue
        out.append(pair_ratio("%s vs %s" % (row.name, peer_name), row, peer, goal_of(program, row.name, goals)))
        if counter and row.counters.get(counter) and peer.counters.get(counter):
            a, b = row.counters[counter], peer.counters[counter]
            goal = goal_of(program, row.name, heap_goals)
            out.append(Ratio("%s heap peak vs %s" % (row.name, peer_name), a, b, a / b, goal, "MB",
                             row.error or peer.error, [row.name, peer.name]))
    return out


def counter_ratios(program, rows):
    out = []
    for pattern, counter, goal, ours, theirs in COUNTER_RATIOS.get(program, []):
        for row in rows.values():
            if re.search(pattern, row.name) and counter in row.counters:
                out.append(Ratio("%s %s" % (row.name, counter), row.counters.get(ours), row.counters.get(theirs),
                                 row.counters[counter], goal, ours.rsplit("_", 1)[-1] if ours else "ns", row.error,
                                 [row.name]))
    return out


def flat_ratios(program, rows):
    out = []
    for family, counter, goal in FLAT.get(program, []):
        found = [r for r in rows.values() if r.family == family and r.counters.get(counter) and not r.error]
        if len(found) < 2:
            continue
        low = min(found, key=lambda r: r.counters[counter])
        high = max(found, key=lambda r: r.counters[counter])
        out.append(Ratio("%s %s, %s over %s" % (family, counter, high.args, low.args), high.counters[counter] * 1e9,
                         low.counters[counter] * 1e9, high.counters[counter] / low.counters[counter], goal, "ns",
                         None, [r.name for r in found]))
    return out


def ratios(rows, program=""):
    """The ratios of a program's rows, in the order of the rows."""
    out = []
    for row in rows.values():
        if "ratio" in row.counters and not PEER.match(row.family):
            key = next((k for k in row.counters if "peer_" + k in row.counters), None)
            project = row.counters.get(key)
            peer = row.counters.get("peer_" + key) if key else None
            out.append(Ratio(row.name, project, peer, row.counters["ratio"], row.counters.get("goal"), key, row.error,
                             [row.name]))
    for peer in rows.values():
        m = PEER.match(peer.family)
        if not m:
            continue
        project = rows.get(m.group(1) + ("/" + peer.args if peer.args else ""))
        targets = [project] if project else [r for r in rows.values() if r.family == m.group(1) and not peer.args]
        if not targets:
            label = "%s (no row %s)" % (peer.name, m.group(1))
            out.append(Ratio(label, None, peer.ns, None, None, "ns", peer.error, [peer.name]))
        for t in targets:
            out.append(pair_ratio("%s vs %s" % (t.name, m.group(2)), t, peer, peer.counters.get("goal")))
    out += side_ratios(program, rows) + counter_ratios(program, rows) + flat_ratios(program, rows)
    order = {name: i for i, name in enumerate(rows)}
    out.sort(key=lambda r: order.get(r.rows[0], len(order)))
    return out


def show(value, unit):
    if value is None:
        return "-"
    if unit != "ns":
        return "%.6g %s" % (value, unit)
    for name, size in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if value >= size:
            return "%.3g %s" % (value / size, name)
    return "%.3g ns" % value


def main():
    sys.stdout.reconfigure(line_buffering=True)
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("builds", nargs="+", metavar="BUILD", help="build folders (one or two)")
    parser.add_argument("--cpu", type=int, default=(os.cpu_count() or 1) - 1, help="the core (default: the last)")
    parser.add_argument("--repetitions", type=int, default=1, help="runs of each row; the table takes their median")
    parser.add_argument("--only", help="regular expression: the programs to run (default all)")
    parser.add_argument("--rows", help="regular expression handed to the programs as --benchmark_filter")
    parser.add_argument("--timeout", type=int, default=600, help="seconds a program may take (default 600)")
    parser.add_argument("--all", action="store_true", help="also list the times of rows that have no peer")
    parser.add_argument("--tsv", help="also write the table, tab-separated, to this file")
    parser.add_argument("--log", help="the programs' own output (default: discarded)")
    parser.add_argument("--no-inputs", action="store_true", help="do not make the programs' inputs first")
    args = parser.parse_args()
    if len(args.builds) > 2:
        parser.error("one or two build folders")

    programs = set()
    for build in args.builds:
        folder = os.path.join(build, "benchmarks")
        if not os.path.isdir(folder):
            parser.error(folder + " is not a folder")
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            # Only the benchmark programs: the folder also holds their helpers (kdraw_make_drawing).
            bench = name.endswith("_bench") and os.path.isfile(path) and os.access(path, os.X_OK)
            if bench and (not args.only or re.search(args.only, name)):
                programs.add(name)
    if not args.no_inputs and not make_inputs(programs):
        print("some inputs are missing: their rows will be skipped", file=sys.stderr)
    log = open(args.log, "w") if args.log else subprocess.DEVNULL
    results = {}  # (program, build index) -> rows
    for name in sorted(programs):
        for i, build in enumerate(args.builds):
            path = os.path.join(build, "benchmarks", name)
            results[name, i] = run_program(path, args, log) if os.path.exists(path) else None

    heading = ["benchmark"]
    for i in range(len(args.builds)):
        tag = "" if len(args.builds) == 1 else " %c" % "AB"[i]
        heading += ["project" + tag, "peer" + tag, "ratio" + tag]
    heading.append("goal")
    table = [heading]
    for name in sorted(programs):
        labels, found, used = [], [{} for _ in args.builds], set()
        for i in range(len(args.builds)):
            for r in ratios(results[name, i] or {}, name):
                found[i][r.label] = r
                used.update(r.rows)
                if r.label not in labels:
                    labels.append(r.label)
        program = name[:-6] if name.endswith("_bench") else name
        for label in labels:
            line, goal = [program + ": " + label], None
            for i in range(len(args.builds)):
                r = found[i].get(label)
                if not r:
                    line += ["-", "-", "-" if results[name, i] is not None else "not run"]
                    continue
                goal = r.goal if r.goal is not None else goal
                cell = "%.3f" % r.ratio if r.ratio is not None else "-"
                if r.error:
                    cell = "skipped"
                elif r.ratio is not None and r.goal is not None and r.ratio > r.goal * 1.0005:
                    cell += " (over)"
                line += [show(r.project, r.unit), show(r.peer, r.unit), cell]
            line.append("<= %.3g" % goal if goal is not None else "-")
            table.append(line)
        if args.all:
            # The rows of no ratio, with their times.
            names = []
            for i in range(len(args.builds)):
                names += [n for n in (results[name, i] or {}) if n not in used and n not in names]
            for n in names:
                line = [program + ": " + n]
                for i in range(len(args.builds)):
                    row = (results[name, i] or {}).get(n)
                    line += [show(row.ns, "ns") if row else "-", "-", "-"]
                table.append(line + ["-"])
    widths = [max(len(r[c]) for r in table) for c in range(len(heading))]
    for r in table:
        print("  ".join(cell.ljust(w) if c == 0 else cell.rjust(w) for c, (cell, w) in enumerate(zip(r, widths))))
    if args.tsv:
        with open(args.tsv, "w") as f:
            for r in table:
                f.write("\t".join(r) + "\n")
    missing = [n for n in sorted(programs) if not any(ratios(results[n, i] or {}, n) for i in range(len(args.builds)))]
    if missing:
        print("\nno ratio rows: " + ", ".join(missing), file=sys.stderr)


if __name__ == "__main__":
    main()
