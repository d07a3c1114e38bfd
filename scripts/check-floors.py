#!/usr/bin/env python3
"""Holds the floors of layers.txt: every quoted include of a source is found
in the tree and must be the includer's own folder's header, a public header of
a lower floor, or a public header of an earlier folder of the includer's own
floor. Tests (files under a tests/ folder, the test-support folders, bench/
and fuzz/) may also include the private headers of what they test.

    scripts/check-floors.py [--root DIR] [--layers FILE]

Prints one line per include that breaks a wall and exits 1 when there is any.
"""
import argparse
import os
import re
import sys

SOURCE_EXT = (".c", ".cc", ".cpp", ".cxx", ".h", ".hpp", ".inc")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SKIP_DIRS = {".git", ".ci", "node_modules", "scripts"}


class Layers:
    """The table of layers.txt: floors of folders, their public headers, the
    headers a library keeps to itself, and the folders of test support."""

    def __init__(self, path):
        self.folders = []   # (folder, floor index, position), lowest first
        self.public = {}    # folder -> public path prefixes
        self.internal = []  # (path prefix, library prefix)
        self.testing = []   # test-support folders
        self.tests_of = {}  # test-code folder -> folders whose private headers it may read
        entries = []  # (section, name, items, line); indented lines continue an entry
        section = None
        with open(path, encoding="utf-8") as f:
            for number, raw in enumerate(f, 1):
                line = raw.split("#", 1)[0].rstrip()
                if not line.strip():
                    continue
                if line.startswith("[") and line.endswith("]"):
                    section = line[1:-1]
                elif line[0].isspace() and entries:
                    entries[-1][2].extend(line.split())
                else:
                    name, colon, rest = line.partition(":")
                    if not colon or section is None:
                        sys.exit(f"{path}:{number}: expected 'name: items' in a section")
                    entries.append((section, name.strip(), rest.split(), number))
        floor = -1
        for section, name, items, number in entries:
            if section == "floors":
                floor += 1
                for folder in items:
                    self.folders.append((folder, floor, len(self.folders)))
            elif section == "public":
                self.public[name] = items
            elif section == "internal":
                for item in items:
                    self.internal.append((name, item))
            elif section == "testing":
                if name == "support":
                    self.testing.extend(items)
                else:
                    self.tests_of[name] = items
            else:
                sys.exit(f"{path}:{number}: unknown section [{section}]")
        # Test support outside the floors sits above them all.
        named = {f[0] for f in self.folders}
        for folder in self.testing:
            if folder not in named:
                self.folders.append((folder, floor + 1, len(self.folders)))
        # Longest folder first, so that a file belongs to its deepest folder.
        self.by_length = sorted(self.folders, key=lambda f: -len(f[0]))
        self.owners = []    # (public prefix, folder), longest first
        for folder, _, _ in self.folders:
            for prefix in self.public.get(folder, [folder + "/include"]):
                self.owners.append((prefix, folder))
        self.owners.sort(key=lambda o: -len(o[0]))
        self.public_dirs = sorted({p for p, _ in self.owners if not p.endswith(".h")})

    @staticmethod
    def under(path, prefix):
        return path == prefix or path.startswith(prefix.rstrip("/") + "/")

    def folder_of(self, path):
        for folder, floor, pos in self.by_length:
            if self.under(path, folder):
                return folder, floor, pos
        return None

    def public_owner(self, path):
        for prefix, folder in self.owners:
            if self.under(path, prefix):
                return folder
        return None

    def unit_of(self, path):
        """The folder a file belongs to: the owner of the public header it is,
        else the deepest folder that holds it."""
        owner = self.public_owner(path)
        if owner:
            return owner
        found = self.folder_of(path)
        return found[0] if found else None

    def rank(self, folder):
        """(floor, position): a folder may include the public headers of the
        folders that rank lower."""
        for name, floor, pos in self.folders:
            if name == folder:
                return floor, pos
        return (-1, -1)

    def is_testing(self, path):
        return any(self.under(path, t) for t in self.testing)

    def is_test_code(self, path):
        return ("/tests/" in "/" + path or self.is_testing(path)
                or any(self.under(path, t) for t in self.tests_of))

    def may_read_private(self, path, folder):
        """A test's own folder, or the folders a test-code folder names."""
        for code, targets in self.tests_of.items():
            if self.under(path, code):
                return any(t == "*" or self.under(folder, t) for t in targets)
        return False


def sources(root):
    for top, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("build"))
        for name in sorted(files):
            if name.endswith(SOURCE_EXT):
                yield os.path.relpath(os.path.join(top, name), root)


def check(root, layers):
    files = list(sources(root))
    by_suffix = {}
    for f in files:
        parts = f.split("/")
        for i in range(len(parts)):
            by_suffix.setdefault("/".join(parts[i:]), []).append(f)
    faults = []
    for includer in files:
        mine = layers.unit_of(includer)
        if mine is None:
            faults.append(f"{includer}: in no folder of the floors")
            continue
        with open(os.path.join(root, includer), encoding="utf-8", errors="replace") as f:
            text = f.read()
        test_code = layers.is_test_code(includer)
        for m in INCLUDE_RE.finditer(text):
            name = m.group(1)
            line = text.count("\n", 0, m.start()) + 1
            where = f"{includer}:{line}: \"{name}\""
            target = resolve(root, includer, name, layers, by_suffix, mine)
            if target is None:
                continue  # a system or generated header
            fault = judge(includer, mine, target, layers, test_code)
            if fault:
                faults.append(f"{where}: {fault}")
    return faults


def resolve(root, includer, name, layers, by_suffix, my_folder):
    """The tree's file an include names: beside the includer, under a public
    include folder, else any file of that path (a private header)."""
    here = os.path.normpath(os.path.join(os.path.dirname(includer), name))
    if os.path.isfile(os.path.join(root, here)):
        return here
    for d in layers.public_dirs:
        candidate = os.path.normpath(os.path.join(d, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    found = by_suffix.get(os.path.normpath(name))
    if not found:
        return None
    own = [f for f in found if layers.under(f, my_folder)]
    return (own or found)[0]


def judge(includer, mine, target, layers, test_code):
    my_folder = layers.unit_of(includer)
    for prefix, library in layers.internal:
        if layers.under(target, prefix) and not layers.under(includer, library):
            return f"{target} is internal to {library}"
    if layers.is_testing(target):
        return None if test_code else f"product code includes the test support {target}"
    owner = layers.public_owner(target)
    folder = owner or layers.unit_of(target)
    if folder is None or folder == my_folder:
        return None
    if test_code and layers.may_read_private(includer, folder) and "/tests/" not in "/" + target:
        return None
    if owner is None:
        return f"private header of {folder}: {target}"
    if layers.rank(owner) > layers.rank(my_folder):
        return f"header of a higher floor ({owner}): {target}"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--layers")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    layers = Layers(args.layers or os.path.join(root, "layers.txt"))
    faults = check(root, layers)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} includes break the floors of layers.txt", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
