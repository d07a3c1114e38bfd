"""What `make install` gives: every module each program loads is there, and
each desktop entry starts its program with a file, as the desktop's menu and
file manager do."""
import glob
import os
import shlex
import subprocess
import unittest

from desktop import wait_until
from scenario import Scenario, make_photo

ROOT = os.environ.get("ACCEPTANCE_ROOT", "")
# What each entry is started with: a file, a folder (a name ending in a
# slash), or nothing.
ENTRIES = {
    "kviewer.desktop": "photo.png",
    "kbarcode.desktop": None,
    "kmexplorer.desktop": "Pictures/",
    "kdraw.desktop": None,
}


def desktop_entry(path):
    """The keys of a desktop entry's [Desktop Entry] group."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                k, v = line.split("=", 1)
                keys[k.strip()] = v.strip()
    return keys


def launch_argv(exec_line, file, bin_dir):
    """Exec's command line as a launcher expands it for one file: %f and %u
    become the file, other field codes go; the program is looked up on PATH
    (here the installed bin/)."""
    argv = []
    for word in shlex.split(exec_line):
        if word in ("%f", "%F", "%u", "%U"):
            if file:
                argv.append(file)
        elif not (len(word) == 2 and word[0] == "%"):
            argv.append(word)
    if "/" not in argv[0]:
        argv[0] = os.path.join(bin_dir, argv[0])
    return argv


@unittest.skipUnless(ROOT, "no installed root given")
class Installed(Scenario):
    program = "install"

    def test_every_module_a_program_loads_is_installed(self):
        modules = glob.glob(os.path.join(ROOT, "lib/kavren/*"))
        self.assertTrue(modules, f"nothing in {ROOT}/lib/kavren")
        for path in modules:
            # Modules only: links, help folders and data files beside them are not loaded.
            if os.path.islink(path) or not os.path.isfile(path) or not open(path, "rb").read(4) == b"\x7fELF":
                continue
            with self.subTest(module=os.path.basename(path)):
                r = subprocess.run(["ldd", path], capture_output=True, text=True)
                missing = [line.split()[0] for line in r.stdout.splitlines() if "not found" in line]
                self.assertEqual(missing, [], f"{path} needs what is not installed")

    def test_each_desktop_entry_is_valid_and_starts_its_program(self):
        apps = os.path.join(ROOT, "share/applications")
        for name, file in ENTRIES.items():
            with self.subTest(entry=name):
                path = os.path.join(apps, name)
                self.assertTrue(os.path.exists(path), f"{name} is not installed")
                r = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                entry = desktop_entry(path)
                icons = glob.glob(os.path.join(ROOT, "share/icons/hicolor/*/apps", entry["Icon"] + ".png"))
                self.assertTrue(icons, f"no icon {entry['Icon']} in hicolor")
                if file and file.endswith("/"):
                    picture = os.path.join(self.work, file.rstrip("/"))
                    os.makedirs(picture, exist_ok=True)
                else:
                    picture = make_photo(os.path.join(self.work, file)) if file else None
                app = self.desk.run(*launch_argv(entry["Exec"], picture, os.path.join(ROOT, "bin")))
                title = os.path.basename(picture) if picture else ""
                wait_until(lambda: any(title in w.name for w in app.windows()) and app.mapped_windows(),
                           what=f"a window of {name}")
                self.desk.screenshot(name)
                app.stop()
