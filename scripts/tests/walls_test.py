#!/usr/bin/env python3
"""The checks CI runs before it builds: the floor check finds the includes
that break a wall, the format check finds a line off the tree's style."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
ROOT = os.path.dirname(SCRIPTS)

LAYERS = """\
[floors]
low:   base/kernel base/gdi
high:  libs/engine
top:   apps/viewer
measures: bench

[public]
base/kernel: base/kernel/include base/shared/kernel_api.h

[internal]
libs/engine/include/engine/internal: libs/engine

[testing]
support: base/testing
bench: *
"""

FILES = {
    "base/kernel/include/kernel.h": "#pragma once\n",
    "base/kernel/src/kernel_private.h": "#pragma once\n",
    "base/kernel/src/kernel.cpp": '#include "kernel.h"\n#include "kernel_private.h"\n',
    "base/shared/kernel_api.h": "#pragma once\n",
    "base/gdi/include/gdi.h": '#pragma once\n#include "kernel.h"\n',
    "base/testing/include/fixture.h": "#pragma once\n",
    "libs/engine/include/engine/engine.h": '#pragma once\n#include "gdi.h"\n',
    "libs/engine/include/engine/internal/state.h": "#pragma once\n",
    "libs/engine/src/engine.cpp": '#include "engine/engine.h"\n#include "engine/internal/state.h"\n',
    "libs/engine/tests/engine_test.cpp": '#include "../src/engine.cpp"\n#include "fixture.h"\n',
    "apps/viewer/src/main.cpp": '#include "engine/engine.h"\n#include "kernel_api.h"\n#include <vector>\n',
    "bench/engine_bench.cpp": '#include "kernel_private.h"\n',
}


class FloorCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="floors-")
        self.addCleanup(shutil.rmtree, self.root)
        with open(os.path.join(self.root, "layers.txt"), "w") as f:
            f.write(LAYERS)
        for path, text in FILES.items():
            self.write(path, text)

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    def run_check(self):
        result = subprocess.run([sys.executable, os.path.join(SCRIPTS, "check-floors.py"), "--root", self.root],
                                capture_output=True, text=True)
        return result.returncode, result.stdout

    def test_a_tree_within_its_walls_passes(self):
        self.assertEqual(self.run_check(), (0, ""))

    def test_each_planted_include_is_reported(self):
        cases = [
            # (includer, include, what the report says)
            ("base/kernel/src/up.cpp", "gdi.h", "header of a higher floor (base/gdi)"),
            ("base/gdi/src/up.cpp", "engine/engine.h", "header of a higher floor (libs/engine)"),
            ("libs/engine/src/peek.cpp", "kernel_private.h", "private header of base/kernel"),
            ("apps/viewer/src/peek.cpp", "engine/internal/state.h", "is internal to libs/engine"),
            ("apps/viewer/src/fake.cpp", "fixture.h", "product code includes the test support"),
            ("libs/engine/tests/peek_test.cpp", "kernel_private.h", "private header of base/kernel"),
            ("tools/stray.cpp", "kernel.h", "in no folder of the floors"),
        ]
        for includer, include, said in cases:
            with self.subTest(includer=includer, include=include):
                self.write(includer, f'#include "{include}"\n')
                code, out = self.run_check()
                os.remove(os.path.join(self.root, includer))
                self.assertEqual(code, 1)
                self.assertIn(includer, out)
                self.assertIn(said, out)


class FormatCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="format-")
        self.addCleanup(shutil.rmtree, self.root)
        shutil.copy(os.path.join(ROOT, ".clang-format"), self.root)

    def run_check(self, name, text):
        path = os.path.join(self.root, name)
        with open(path, "w") as f:
            f.write(text)
        return subprocess.run([os.path.join(SCRIPTS, "check-format.sh"), path], capture_output=True,
                              text=True).returncode

    def test_a_formatted_file_passes(self):
        self.assertEqual(self.run_check("good.cpp", "int main()\n{\n    return 0;\n}\n"), 0)

    def test_a_planted_line_off_the_style_fails(self):
        self.assertEqual(self.run_check("bad.cpp", "int main()\n{\n    return 0;\n}\nint  f( ){return 1;}\n"), 1)


if __name__ == "__main__":
    unittest.main()
