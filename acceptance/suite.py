"""Runs scenarios side by side: each class of scenarios in a process of its
own (every scenario has its own desktop, so they never meet), a few at a
time, since a program mostly waits for the person. Prints each class's
unittest output whole as it ends and a summary; exit status 1 when any
failed.
    suite.py [-j N] [module | module.Class | module.Class.test ...]
With no names: every class of every *_test.py beside this file."""
import argparse
import os
import subprocess
import sys
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))


def classes(suite):
    """The dotted names of the scenario classes in a loaded suite."""
    names = []
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            names.extend(n for n in classes(item) if n not in names)
        elif isinstance(item, unittest.loader._FailedTest):
            raise SystemExit(f"suite: cannot load {item.id()}")
        else:
            name = f"{type(item).__module__}.{type(item).__qualname__}"
            if name not in names:
                names.append(name)
    return names


def run(name):
    start = time.monotonic()
    # The accessibility bindings warn of their own deprecated calls.
    env = dict(os.environ, PYTHONWARNINGS="ignore::DeprecationWarning")
    r = subprocess.run([sys.executable, "-m", "unittest", "-v", name], cwd=HERE, env=env, capture_output=True,
                       text=True)
    return name, r.returncode, r.stdout + r.stderr, time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-j", type=int, default=3)
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    sys.path.insert(0, HERE)
    loader = unittest.TestLoader()
    if args.names:
        # A single scenario runs as named; a module or class splits by class.
        work = []
        for name in args.names:
            if name.count(".") >= 2:
                work.append(name)
            else:
                work.extend(n for n in classes(loader.loadTestsFromName(name)) if n not in work)
    else:
        work = classes(loader.discover(HERE, pattern="*_test.py", top_level_dir=HERE))
    failed = []
    start = time.monotonic()
    with ThreadPoolExecutor(max(1, args.j)) as pool:
        for name, rc, output, seconds in pool.map(run, work):
            print(f"==== {name} ({seconds:.0f} s)", flush=True)
            print(output, flush=True)
            if rc != 0:
                failed.append(name)
    print(f"==== {len(work)} classes of scenarios in {time.monotonic() - start:.0f} s", flush=True)
    if failed:
        print("FAILED: " + " ".join(failed))
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
