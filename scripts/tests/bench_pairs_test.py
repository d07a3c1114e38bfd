#!/usr/bin/env python3
"""bench/run-all.py's table: which rows it pairs, the ratio it takes of each
pair (in what the rows measure) and the goal it shows beside it."""
import argparse
import contextlib
import io
import os
import runpy
import stat
import tempfile
import time
import types
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# The runner's name is no module name: its functions are read from the file.
run_all = types.SimpleNamespace(**runpy.run_path(os.path.join(ROOT, "bench", "run-all.py")))


def entry(name, cpu, real=None, unit="ms", error=None, **counters):
    e = {"run_name": name, "name": name, "run_type": "iteration", "cpu_time": cpu,
         "real_time": cpu if real is None else real, "time_unit": unit, "iterations": 1}
    if error:
        e.update(error_occurred=True, error_message=error)
    e.update(counters)
    return e


def table(program, entries):
    rows = {}
    for e in entries:
        row = run_all.Row(e)
        rows[row.name] = row
    return {r.label: (None if r.ratio is None else round(r.ratio, 3), r.goal) for r in run_all.ratios(rows, program)}


class Pairing(unittest.TestCase):
    # (program, rows, {label: (ratio, goal)}): every ratio the table shows.
    CASES = [
        ("a peer stands beside its row of the same arguments only", "kmf_file_bench", [
            entry("BM_Save/1000", 1), entry("BM_Save/100000", 60),
            entry("BM_Save_PeerWrite/100000", 12, goal=2.0),
            entry("BM_Load/100000", 50), entry("BM_Load_PeerRead/100000", 1, goal=10.0),
        ], {"BM_Save/100000 vs Write": (5.0, 2.0), "BM_Load/100000 vs Read": (50.0, 10.0)}),
        ("a peer without arguments stands beside every argument", "gdi_bench", [
            entry("BM_Rop/1", 4), entry("BM_Rop/2", 6), entry("BM_Rop_PeerSrcCopy", 2, goal=2.0),
        ], {"BM_Rop/1 vs SrcCopy": (2.0, 2.0), "BM_Rop/2 vs SrcCopy": (3.0, 2.0)}),
        ("a row may have several peers, each with its goal", "styled_objects_bench", [
            entry("BM_Draw/real_time", 90, real=12), entry("BM_Draw_PeerSolid/real_time", 90, real=10, goal=1.2),
            entry("BM_Draw_PeerGradients/real_time", 90, real=8, goal=1.0),
        ], {"BM_Draw vs Solid": (1.2, 1.2), "BM_Draw vs Gradients": (1.5, 1.0)}),
        ("wall time for real-time rows, processor time otherwise, units apart", "fills_bench", [
            entry("BM_Fill/30/real_time", 1, real=3, unit="ms"),
            entry("BM_Fill_PeerQt/30/real_time", 1, real=1500, unit="us"),
            entry("BM_Cpu/iterations:1", 2, real=100), entry("BM_Cpu_PeerQt/iterations:1", 4, real=1),
        ], {"BM_Fill/30 vs Qt": (2.0, None), "BM_Cpu vs Qt": (0.5, None)}),
        ("a peer whose row is missing shows so; a skipped row has no ratio", "x_bench", [
            entry("BM_PeerWrite/100000", 1), entry("BM_A", 1, error="no input"), entry("BM_A_PeerB", 1),
        ], {"BM_PeerWrite/100000 (no row BM)": (None, None), "BM_A vs B": (None, None)}),
        ("a row comparing something else than time carries its ratio", "bitmap_bench", [
            entry("BM_GifSize", 1, ratio=1.04, goal=1.05, bytes=104.0, peer_bytes=100.0),
        ], {"BM_GifSize": (1.04, 1.05)}),
        ("project and peer told apart by a name part, goals by row", "geometry_setops_bench", [
            entry("BM_Random_Kernel/7000/1", 30, peak_MB=50.0), entry("BM_Random_Clipper/7000/1", 10, peak_MB=10.0),
            entry("Scale/Circles/union/Kernel/25000/real_time", 1, real=8, peak_MB=30.0),
            entry("Scale/Circles/union/Clipper/25000/real_time", 1, real=2, peak_MB=10.0),
            entry("BM_SmallPairsKernel/3000/real_time", 5),
        ], {"BM_Random_Kernel/7000/1 vs Clipper": (3.0, None), "BM_Random_Kernel/7000/1 heap peak vs Clipper": (5.0, None),
            "Scale/Circles/union/Kernel/25000 vs Clipper": (4.0, 2.0),
            "Scale/Circles/union/Kernel/25000 heap peak vs Clipper": (3.0, 4.0)}),
        ("ratios a row holds as counters of other names", "geometry_setops_bench", [
            entry("BM_SmallPairs/3000/iterations:1/real_time", 1, ratio_median=2.05, ratio_max=12.5, kernel_ms=80.0,
                  clipper_ms=40.0),
        ], {"BM_SmallPairs/3000 ratio_median": (2.05, 1.5), "BM_SmallPairs/3000 ratio_max": (12.5, 3.0)}),
        ("a cost per unit over the arguments: the largest over the smallest", "designer_open_bench", [
            entry("BM_OpenDocumentOfCodes/1000", 10, per_code=2e-6), entry("BM_OpenDocumentOfCodes/32767", 900,
                                                                           per_code=5e-6),
            entry("BM_OpenDocumentOfCodes/10000", 40, per_code=4e-6),
        ], {"BM_OpenDocumentOfCodes per_code, 32767 over 1000": (2.5, 2.0)}),
        ("rules of one program do not reach another's rows", "selection_bench", [
            entry("BM_Weld_Kernel", 3), entry("BM_Weld_Clipper", 1), entry("BM_SmallPairs/3", 1, ratio_max=4.0),
        ], {}),
    ]

    def test_cases(self):
        for what, program, entries, expected in self.CASES:
            with self.subTest(what):
                self.assertEqual(table(program, entries), expected)

    def test_rows_in_the_order_of_the_program(self):
        rows = {}
        for e in [entry("BM_B", 2), entry("BM_A", 2), entry("BM_A_PeerX", 1), entry("BM_B_PeerX", 1)]:
            row = run_all.Row(e)
            rows[row.name] = row
        self.assertEqual([r.label for r in run_all.ratios(rows, "x_bench")], ["BM_B vs X", "BM_A vs X"])


class Stopping(unittest.TestCase):
    def test_a_program_past_its_time_is_stopped_with_what_it_started(self):
        with tempfile.TemporaryDirectory() as folder:
            program = os.path.join(folder, "slow_bench")
            pid_file = os.path.join(folder, "helper.pid")
            with open(program, "w") as f:
                f.write("#!/bin/sh\nsleep 60 &\necho $! > '%s'\nwait\n" % pid_file)
            os.chmod(program, stat.S_IRWXU)
            args = argparse.Namespace(cpu=0, repetitions=1, rows=None, timeout=1)
            with contextlib.redirect_stderr(io.StringIO()) as said:
                rows = run_all.run_program(program, args, None)
            self.assertIsNone(rows)
            self.assertIn("stopped after 1 s", said.getvalue())
            with open(pid_file) as f:
                helper = int(f.read())
            for _ in range(50):  # the kill is sent; the helper may take a moment to go
                try:
                    os.kill(helper, 0)
                except ProcessLookupError:
                    break
                time.sleep(0.1)
            else:
                os.kill(helper, 9)
                self.fail("the program's helper outlived it")


if __name__ == "__main__":
    unittest.main()
