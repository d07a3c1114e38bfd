#!/usr/bin/env python3
"""Runs rows of the set-operation benchmark one per process (pinned to one
core, each repeated), and prints the kernel beside the clipper: the median
wall time, the heap's peak, their ratios, and the growth exponent of each
family over its sizes (the slope of log time against log input size). The
ratio and exponent of processor times are given beside those of wall time:
on a loaded machine the wall time of a pinned process also counts the other
processes on its core.

  scale_table.py BENCH_BINARY [--filter REGEX] [--reps N] [--core C] [--json OUT]
"""
import argparse
import json
import math
import re
import statistics
import subprocess
import sys


def rows(binary, pattern):
    out = subprocess.run([binary, "--benchmark_list_tests", "--benchmark_filter=" + pattern],
                         check=True, capture_output=True, text=True).stdout
    return [l.strip() for l in out.splitlines() if l.strip()]


def run_row(binary, name, core, min_time):
    cmd = ["taskset", "-c", str(core), binary, "--benchmark_filter=^" + re.escape(name) + "$",
           "--benchmark_format=json", "--benchmark_min_time=" + min_time]
    data = json.loads(subprocess.run(cmd, check=True, capture_output=True, text=True).stdout)
    b = [x for x in data["benchmarks"] if x.get("run_type", "iteration") == "iteration"][0]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return {"ms": b["real_time"] * scale, "cpu_ms": b["cpu_time"] * scale, "peak": b.get("peak_MB", float("nan")),
            "n": b.get("complexity_n", 0), "digest": b.get("digest")}


def key(name):
    # Scale/<shape>/<op>/<Kernel|Clipper>/<size>[/real_time]
    parts = [p for p in name.split("/") if p != "real_time"]
    if len(parts) >= 5 and parts[0] == "Scale":
        return parts[1], parts[2], parts[3], int(parts[4])
    return name, "", "", 0


def slope(points):
    if len(points) < 2:
        return float("nan")
    xs = [math.log(n) for n, _ in points]
    ys = [math.log(t) for _, t in points]
    mx, my = statistics.mean(xs), statistics.mean(ys)
    sxx = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx if sxx else float("nan")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--filter", default="^Scale/")
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--core", type=int, default=2)
    ap.add_argument("--min-time", default="0.3")
    ap.add_argument("--json")
    args = ap.parse_args()
    results = {}
    for name in rows(args.binary, args.filter):
        runs = [run_row(args.binary, name, args.core, args.min_time) for _ in range(args.reps)]
        results[name] = {"ms": statistics.median(r["ms"] for r in runs),
                         "cpu_ms": statistics.median(r["cpu_ms"] for r in runs),
                         "peak": statistics.median(r["peak"] for r in runs), "n": runs[0]["n"],
                         "digest": runs[0]["digest"]}
        print(f"# {name}: {results[name]['ms']:.3f} ms", file=sys.stderr, flush=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    table = {}
    for name, r in results.items():
        shape, op, impl, size = key(name)
        table.setdefault((shape, op, size), {})[impl] = r
    print(f"{'row':34} {'kernel ms':>10} {'clipper ms':>10} {'ratio':>6} {'k peak MB':>9} {'c peak MB':>9} {'ratio':>6} {'cpu ratio':>9}")
    families = {}
    for (shape, op, size), impls in sorted(table.items()):
        k, c = impls.get("Kernel"), impls.get("Clipper")
        if not k or not c:
            continue
        print(f"{shape + '/' + op + '/' + str(size):34} {k['ms']:10.2f} {c['ms']:10.2f} {k['ms'] / c['ms']:6.2f} "
              f"{k['peak']:9.1f} {c['peak']:9.1f} {k['peak'] / c['peak'] if c['peak'] else float('nan'):6.2f} {k['cpu_ms'] / c['cpu_ms']:9.2f}")
        for impl, r in impls.items():
            families.setdefault((shape, op, impl), []).append((r["n"] or size, r["ms"], r["cpu_ms"]))
    print("\ngrowth exponent (time ~ n^e over the sizes)")
    for (shape, op, impl), pts in sorted(families.items()):
        pts.sort()
        print(f"  {shape + '/' + op + '/' + impl:40} e = {slope([(n, t) for n, t, _ in pts]):.2f}"
              f"   processor time e = {slope([(n, t) for n, _, t in pts]):.2f}")


if __name__ == "__main__":
    main()
