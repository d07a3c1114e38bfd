"""Load and fault measurements of the installed programs, each on a desktop
of its own: the browser on a folder of 10,000 pictures and on a folder that
another process changes while it is listed; saves, exports, the thumbnail
cache and the settings on a full disk (a small tmpfs, so root only); two
instances of each program at once on one home. Each case prints a row
(case | expected | measured | verdict) and appends it to the figures file
(FAULTS_FIGURES, else faults-figures.txt in the out folder).
Not part of the suite's run (its name is no *_test.py):
    scripts/measure-faults.sh [build folder] [faults_measure.Class ...]"""
import os
import random
import shutil
import sqlite3
import subprocess
import threading
import time
import unittest

from PIL import Image

import kbarcode_test
import kdraw_test
import kmexplorer_test
import kviewer_test
from desktop import wait_until, x_property
from scenario import OUT, make_photo

FIGURES = os.environ.get("FAULTS_FIGURES") or os.path.join(OUT, "faults-figures.txt")
PICTURE_ENDINGS = (".jpg", ".png")


def check(test, case, expected, measured, ok):
    """A row of figures, printed and kept; a failure of the scenario when
    what was measured is not what was expected (the scenario goes on to
    its other rows)."""
    row = f"{case} | {expected} | {measured} | {'as expected' if ok else 'FAILS'}"
    print(row, flush=True)
    os.makedirs(os.path.dirname(FIGURES), exist_ok=True)
    with open(FIGURES, "a") as f:
        f.write(row + "\n")
    with test.subTest(case=case):
        test.assertTrue(ok, f"{case}: expected {expected}; measured {measured}")


def small_picture(path, index):
    """A small picture of its own colours (JPEG or PNG by the name)."""
    r, g, b = (index * 37) % 256, (index * 91) % 256, (index * 13) % 256
    img = Image.new("RGB", (96, 64), (r, g, b))
    img.paste((255 - r, 255 - g, 255 - b), (8 + index % 40, 8, 48 + index % 40, 40))
    img.save(path, quality=80) if path.endswith(".jpg") else img.save(path)


def make_pictures(folder, count, start=0):
    os.makedirs(folder, exist_ok=True)
    names = []
    for i in range(start, start + count):
        name = f"pic{i:05d}" + PICTURE_ENDINGS[i % 2]
        small_picture(os.path.join(folder, name), i)
        names.append(name)
    return names


def pictures_in(folder):
    return sorted(n for n in os.listdir(folder) if n.endswith(PICTURE_ENDINGS))


def resident_kb(pid):
    """The process's resident memory (VmRSS) in kB; 0 once it has gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def steady_resident_kb(pid, timeout=120, samples=6):
    """The resident memory once `samples` readings a second apart lie within
    2 % of each other (or the last reading when time runs out)."""
    readings = []
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        readings.append(resident_kb(pid))
        last = readings[-samples:]
        if len(last) == samples and max(last) - min(last) <= max(last) * 0.02:
            break
        time.sleep(1)
    return readings[-1]


def database_whole(path):
    """'ok' when the SQLite file at path passes its integrity check, else
    what is wrong with it."""
    if not os.path.exists(path):
        return "missing"
    try:
        con = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=10)
        try:
            answer = con.execute("PRAGMA integrity_check").fetchone()[0]
        finally:
            con.close()
        return answer
    except sqlite3.Error as e:
        return f"error: {e}"


def registry_values(path, program_key):
    """{key path/value name: data} of the values under the program's key."""
    con = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=10)
    try:
        keys = {row[0]: (row[1], row[2]) for row in con.execute("SELECT id, parent, name FROM reg_key")}

        def full(key):
            parts = []
            while key in keys:
                parent, name = keys[key]
                parts.append(name)
                key = parent
            return "\\".join(reversed(parts))
        values = {}
        for key, name, data in con.execute("SELECT key, name, data FROM reg_value"):
            where = full(key)
            if program_key in where:
                values[f"{where}/{name}"] = data
        return values
    finally:
        con.close()


class Tmpfs:
    """A small tmpfs mounted on a folder (root only), unmounted at the end."""

    def __init__(self, case, folder, size="2m"):
        if os.geteuid() != 0:
            case.skipTest("a tmpfs is mounted by root only")
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs", folder], check=True)
        case.addCleanup(subprocess.run, ["umount", "-l", folder], check=False)
        self.folder = folder
        self.filler = os.path.join(folder, "filler")

    def fill(self):
        """Writes the filler until the disk is full: nothing more fits."""
        try:
            with open(self.filler, "ab") as f:
                while True:
                    f.write(b"\0" * 4096)
                    f.flush()
        except OSError:
            pass

    def contents(self):
        """Each file of the tmpfs with its size, for the log."""
        return {os.path.relpath(os.path.join(root, n), self.folder): os.path.getsize(os.path.join(root, n))
                for root, dirs, files in os.walk(self.folder) for n in files}

    def free(self):
        if os.path.exists(self.filler):
            os.unlink(self.filler)

    def left_files(self, known):
        """The files in the tmpfs besides the known ones and the filler."""
        found = []
        for root, dirs, files in os.walk(self.folder):
            for name in files:
                rel = os.path.relpath(os.path.join(root, name), self.folder)
                if rel != "filler" and rel not in known:
                    found.append(rel)
        return sorted(found)


def says_disk_full(text):
    words = text.lower()
    return any(w in words for w in ("disk full", "no space", "not enough space", "disk is full"))


# ---- (a) the browser under load ----

class BrowserLoad(kmexplorer_test.Browser):
    def status(self):
        """The status bar's counts, found without a walk through the table
        and the tree (a row per file, each a question to the bus)."""
        def walk(node, depth=10):
            if node.role in ("table", "tree", "tree table", "list"):
                return None
            if node.role == "filler" and node.name.startswith("Media:"):
                return node.name
            if depth:
                for child in node.children():
                    found = walk(child, depth - 1)
                    if found:
                        return found
            return None
        return walk(self.main_window()) or ""

    def test_ten_thousand_pictures(self):
        folder = self.in_home("Pictures", "many")
        count = 10000
        make_pictures(folder, count)
        self.start_browser_quietly(self.in_home("Pictures"))
        started = time.monotonic()
        app = self.start(folder)
        window_at = time.monotonic() - started
        first_screen = self.first_screen_of_thumbnails(started)
        # Read rarely: each look walks the window's accessible tree, whose
        # table holds a row per file.
        wait_until(lambda: f"Media: {count}" in self.status(), timeout=300, interval=0.5,
                   what=f"the status bar to count {count} pictures; it says '{self.status()}'")
        listed_at = time.monotonic() - started
        check(self, "a1 10,000 pictures: first window", "shown", f"{window_at:.1f} s after the start", True)
        check(self, "a1 10,000 pictures: first screen of thumbnails", "painted",
               f"{first_screen:.1f} s after the start", True)
        check(self, "a1 10,000 pictures: all listed", f"status counts {count}",
               f"by {listed_at:.1f} s after the start", True)
        settled = steady_resident_kb(app.pid)
        check(self, "a1 10,000 pictures: memory, thumbnails settled", "under 1 GB", f"{settled / 1024:.0f} MB resident",
              settled < 1024 * 1024)
        self.scroll_grid_to_end()
        ended = steady_resident_kb(app.pid)
        alive = app.alive()
        check(self, "a1 10,000 pictures: memory after scrolling to the end", "under 1 GB, no crash",
              f"{ended / 1024:.0f} MB resident, {'running' if alive else 'ENDED'}", alive and ended < 1024 * 1024)
        self.assertTrue(alive)
        self.desk.screenshot("end-of-grid")

    def first_screen_of_thumbnails(self, started, timeout=60):
        """Seconds from the start to the first screenshot holding 90 % of the
        colourful pixels (the pictures; the window's own face is grey) that
        the screen settles at (three equal shots in a row)."""
        shots = []
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            path = self.desk.screenshot("first-screen")
            at = time.monotonic() - started
            with Image.open(path) as img:
                hsv = img.convert("RGB").convert("HSV")
                share = sum(1 for p in hsv.getdata(1) if p > 64) / (img.width * img.height)
            os.unlink(path)
            shots.append((at, share))
            last = [v for _, v in shots[-3:]]
            if len(last) == 3 and share > 0.05 and max(last) - min(last) < 0.002:
                break
        final = shots[-1][1]
        return next(at for at, v in shots if v >= 0.9 * final)

    def start_browser_quietly(self, folder):
        """A first start that ticks the sound warning away, then ends: the
        measured starts have no box in the way."""
        self.start_browser(folder, quiet=True)
        self.choose("&File", "E&xit")
        self.app.wait_exit(30)

    def grid_point(self):
        tx, ty, tw, th = self.file_table().extents
        return tx + 10 + 55, ty + th + 12 + 40

    def scroll_grid_to_end(self):
        self.desk.click(*self.grid_point())
        wait_until(lambda: "Selected: 1 " in self.status() + " ", timeout=120, interval=2, what="a thumbnail selected")
        self.desk.key("End")
        self.desk.settle(1.0)

    def test_a_folder_changed_while_it_is_listed(self):
        folder = self.in_home("Pictures", "busy")
        make_pictures(folder, 400)
        self.start_browser_quietly(folder)
        app = self.start(folder)
        before = steady_resident_kb(app.pid, timeout=30, samples=3)
        stop = threading.Event()
        counts = {"added": 0, "removed": 0, "renamed": 0}

        def churn():
            rnd = random.Random(107)
            serial = 1000
            while not stop.is_set():
                names = pictures_in(folder)
                op = rnd.choice(("add", "add", "remove", "rename"))
                try:
                    if op == "add" or not names:
                        serial += 1
                        small_picture(os.path.join(folder, f"new{serial:05d}" + PICTURE_ENDINGS[serial % 2]),
                                      serial)
                        counts["added"] += 1
                    elif op == "remove":
                        os.unlink(os.path.join(folder, rnd.choice(names)))
                        counts["removed"] += 1
                    else:
                        name = rnd.choice(names)
                        serial += 1
                        os.rename(os.path.join(folder, name),
                                  os.path.join(folder, f"ren{serial:05d}{os.path.splitext(name)[1]}"))
                        counts["renamed"] += 1
                except OSError:
                    pass
                time.sleep(0.02)

        worker = threading.Thread(target=churn)
        worker.start()
        try:
            # The grid scrolled through meanwhile, so its thumbnails load
            # while their files change.
            self.desk.click(*self.grid_point())
            for _ in range(12):
                self.desk.key("Next")
                self.desk.settle(0.5)
            self.desk.key("Home")
            self.desk.settle(2.0)
        finally:
            stop.set()
            worker.join()
        expected = pictures_in(folder)

        def listed():
            return sorted(c.name for c in self.file_table().find_all(role="table cell")
                          if c.name.endswith(PICTURE_ENDINGS))
        shown = []
        try:
            shown = wait_until(lambda: (lambda names: names if names == expected else None)(listed()), timeout=60,
                               what="the table to list the folder's files")
        except AssertionError:
            shown = listed()
        status = self.status()
        after = steady_resident_kb(app.pid, timeout=60)
        stale = sorted(set(shown) - set(expected))
        missing = sorted(set(expected) - set(shown))
        ok = not stale and not missing and f"Media: {len(expected)}" in status and app.alive()
        check(self, "a2 folder changed while listed", "table lists exactly the folder's files, no crash",
               f"{counts['added']} added, {counts['removed']} removed, {counts['renamed']} renamed; "
               f"{len(expected)} files, {len(shown)} rows, {len(stale)} stale, {len(missing)} missing; "
               f"status '{status}'", ok)
        check(self, "a2 folder changed while listed: memory", "bounded",
               f"{before / 1024:.0f} MB before, {after / 1024:.0f} MB after", after < before * 2 + 50 * 1024)


# ---- (b) the disk full ----

class ViewerDiskFull(kviewer_test.Viewer):
    def big_picture(self):
        """A picture whose PNG takes several megabytes (noise does not pack)."""
        path = os.path.join(self.work, "big.png")
        subprocess.run(["convert", "-size", "2000x1500", "xc:gray", "+noise", "Random", path], check=True)
        return path

    def test_save_as_onto_a_full_disk(self):
        disk = Tmpfs(self, os.path.join(self.work, "full"))
        old = make_photo(os.path.join(disk.folder, "old.png"), "200x150")
        with open(old, "rb") as f:
            old_bytes = f.read()
        big = self.big_picture()
        self.start(big)
        self.assert_main_window_shows("start")
        for case, target, replace in (("b1 viewer Save As, new file", "new.png", False),
                                      ("b1 viewer Save As over an old file", "old.png", True)):
            path = os.path.join(disk.folder, target)
            self.choose("&File", "Save &As...")
            dlg = self.dialog("Save Picture As")
            self.type_into(dlg, "File name:", path)
            self.desk.key("Return")
            if replace:
                box, text = self.message_box(saying="old.png")
                self.press(box, "Yes")
            self.no_dialog("Save Picture As")
            options = self.dialog("Save Options")
            self.press(options, "OK")
            self.no_dialog("Save Options")
            try:
                box, text = self.message_box(saying=target, timeout=30)
                self.desk.screenshot(target)
                self.press(box, "OK")
            except AssertionError:
                text = "(no message)"
            with open(old, "rb") as f:
                kept = f.read() == old_bytes
            left = disk.left_files({"old.png"})
            ok = says_disk_full(text) and target in text and kept and not left
            check(self, case, "message names the file and the full disk; old file whole; nothing left",
                   f"message '{text}'; old file {'whole' if kept else 'CHANGED'}; left {left or 'nothing'}", ok)
        self.assert_main_window_shows("the failed saves")
        self.convert_onto_the_full_disk(disk)

    def convert_onto_the_full_disk(self, disk):
        """File > Convert and Export, the name chosen through Browse, OK:
        the save of the converted picture meets the full disk."""
        path = os.path.join(disk.folder, "converted.png")
        self.choose("&File", "&Convert and Export...")
        # The dialog is titled with what the picture is.
        def export_dialog():
            return next((w for w in self.app.windows() if not w.find(role="menu bar")), None)
        dlg = wait_until(export_dialog, what="the Convert and Export dialog")
        self.press(dlg, "Browse...")
        browse = self.dialog("Export As")
        self.type_into(browse, "File name:", path)
        self.desk.key("Return")
        self.no_dialog("Export As")
        self.press(wait_until(export_dialog, what="the Convert and Export dialog"), "OK")
        try:
            box, text = self.message_box(saying="converted.png", timeout=60)
            self.desk.screenshot("converted")
            self.press(box, "OK")
        except AssertionError:
            text = "(no message)"
        left = disk.left_files({"old.png"})
        check(self, "b2 viewer Convert and Export", "message names the file and the full disk; nothing left",
              f"message '{text}'; left {left or 'nothing'}", says_disk_full(text) and "converted.png" in text
              and not left)


class BrowserDiskFull(kmexplorer_test.Browser):
    def test_thumbnail_cache_and_settings_on_a_full_disk(self):
        folder = self.in_home("Pictures", "trip")
        make_pictures(folder, 120)
        disk = Tmpfs(self, os.path.join(self.desk.home, "full"))
        self.desk.env["XDG_CACHE_HOME"] = os.path.join(disk.folder, "cache")
        self.desk.env["XDG_CONFIG_HOME"] = os.path.join(disk.folder, "config")
        registry = os.path.join(disk.folder, "config", "kavren", "registry.db")
        cache = os.path.join(disk.folder, "cache", "kavren", "kmecache.dat")
        # A first run with room makes the settings and the cache.
        print("the first start, with room", flush=True)
        self.start_browser(folder, quiet=True)
        wait_until(lambda: "Media: 120" in self.status(), timeout=30, what="the pictures counted")
        self.desk.settle(3)
        self.choose("&File", "E&xit")
        self.app.wait_exit(30)
        known = set(disk.left_files(set()))
        print("after the first run:", disk.contents(), flush=True)
        disk.fill()
        # The second run meets the full disk: thumbnails of other pictures,
        # settings changed at the end.
        make_pictures(folder, 120, start=120)
        from scenario import PREFIX_BIN
        self.app = self.desk.run(os.path.join(PREFIX_BIN, "kmexplorer"), folder)
        said = []
        try:
            while True:
                box, text = self.message_box(timeout=10)
                said.append(text)
                self.desk.screenshot("full-disk-message")
                self.press(box, "OK")
                wait_until(lambda: not self.boxes_saying(text[:20]), what="the box to close")
        except AssertionError:
            pass
        self.assert_main_window_shows("start on a full disk")
        wait_until(lambda: "Media: 240" in self.status(), timeout=30, what="the pictures counted")
        self.desk.click(*BrowserLoad.grid_point(self))
        self.desk.key("End")
        self.desk.settle(3)
        boxes = [w.name for w in self.app.windows() if not self.is_main(w)]
        self.widen_tree(to=320)
        self.choose("&File", "E&xit")
        try:
            code = self.app.wait_exit(30)
        except AssertionError:
            code = "still running"
        left = [f for f in disk.left_files(known) if not f.endswith(("-wal", "-shm"))]
        disk.free()
        check(self, "b3 browser thumbnail cache on a full disk: message", "names the cache file and the full disk",
              f"said {said or 'nothing'}", any(cache in t and says_disk_full(t) for t in said))
        check(self, "b3 browser thumbnail cache and settings, disk full", "no crash, cache and settings whole, "
               "nothing left", f"exit {code}; said {said or 'nothing'}; windows besides the main one {boxes or 'none'}; registry "
               f"{database_whole(registry)}; cache {database_whole(cache)}; left {left or 'nothing'}",
               code == 0 and database_whole(registry) == "ok" and database_whole(cache) == "ok" and not left)
        # With room again, the program starts and reads both.
        self.start(folder)
        self.assert_main_window_shows("start with room again")
        wait_until(lambda: "Media: 240" in self.status(), timeout=30, what="the pictures counted")
        self.desk.settle(3)
        self.choose("&File", "E&xit")
        code = self.app.wait_exit(30)
        check(self, "b3 browser after the disk has room again", "starts, cache and settings whole",
               f"exit {code}; registry {database_whole(registry)}; cache {database_whole(cache)}",
               code == 0 and database_whole(registry) == "ok" and database_whole(cache) == "ok")


class DesignerDiskFull(kbarcode_test.Designer):
    # The metafiles go through the drawing core, whose message names neither
    # the file nor the reason.
    EXPORTS = ("bmp", "wmf", "emf")

    def test_save_and_export_onto_a_full_disk(self):
        disk = Tmpfs(self, os.path.join(self.work, "full"))
        document = os.path.join(disk.folder, "shop.kbl")
        self.start()
        kind, data, _ = kbarcode_test.EAN13
        self.make_code(kind, data, "Jar")
        self.add("Jar")
        self.save_as(document)
        with open(document, "rb") as f:
            old_bytes = f.read()
        print("before the disk is filled:", disk.contents(), flush=True)
        disk.fill()
        self.make_code("Code 39", "KAVREN-39", "Shelf")
        self.add("Shelf")
        self.choose("&File", "&Save\tCtrl+S")
        texts = []
        try:
            while True:
                box, text = self.message_box(timeout=8)
                texts.append(text)
                self.desk.screenshot("save")
                self.press(box, "OK")
                wait_until(lambda: not self.boxes_saying(text[:20]), what="the box to close")
        except AssertionError:
            pass
        with open(document, "rb") as f:
            kept = f.read() == old_bytes
        left = disk.left_files({"shop.kbl"})
        said = " / ".join(texts) or "(no message)"
        check(self, "b4 designer save, disk full", "message names the file and the full disk; old file whole; "
               "nothing left", f"message '{said}'; old file {'whole' if kept else 'CHANGED'}; left {left or 'nothing'}",
               any("shop.kbl" in t and says_disk_full(t) for t in texts) and kept and not left)
        for ending in self.EXPORTS:
            target = os.path.join(disk.folder, f"jar.{ending}")
            self.command("&Output", "&Export to File...\tCtrl+Shift+E", "Export")
            dlg = self.dialog("Save As")
            self.type_into(dlg, "File name:", target)
            self.desk.key("Return")
            self.no_dialog("Save As")
            if ending == "bmp":
                res = self.other_window("Bitmap Resolution")
                self.press(res, "OK")
                self.no_dialog("Bitmap Resolution")
            texts = []
            try:
                while True:
                    box, text = self.message_box(timeout=8)
                    texts.append(text)
                    self.desk.screenshot(f"export-{ending}")
                    self.press(box, "OK")
                    wait_until(lambda: not self.boxes_saying(text[:20]), what="the box to close")
            except AssertionError:
                pass
            left = disk.left_files({"shop.kbl"})
            said = " / ".join(texts) or "(no message)"
            check(self, f"b4 designer export {ending}, disk full", "message names the file and the full disk; "
                   "nothing left", f"message '{said}'; left {left or 'nothing'}",
                   any(f"jar.{ending}" in t and says_disk_full(t) for t in texts) and not left)
        self.assert_main_window_shows("the failed save and exports")


# ---- (c) two instances on one home ----

class TwoInstances(kmexplorer_test.Browser):
    """Two instances of a program started at once on one home and ended at
    once by File > Exit (the print program by its bus method); the settings
    and the thumbnail cache afterwards."""

    PROGRAMS = (("kviewer", "Kavren Viewer"), ("kbarcode", "Bar Code Designer"), ("kdraw", "Kavren Draw"))

    def registry(self):
        return os.path.join(self.desk.home, ".config", "kavren", "registry.db")

    def cache(self):
        return os.path.join(self.desk.home, ".cache", "kavren", "kmecache.dat")

    def exit_each(self, programs):
        """File > Exit in each, one right after the other; their exit statuses."""
        for p in programs:
            self.app = p
            self.raise_window(p, self.title_hint)
            self.choose("&File", "E&xit")
        codes = []
        for p in programs:
            try:
                codes.append(p.wait_exit(30))
            except AssertionError:
                codes.append("still running")
                p.stop()
        return codes

    def raise_window(self, program, contains):
        """A window of the program brought to the front and given the
        keyboard, as a person clicks on it first: the instances' windows lie
        over each other."""
        def look():
            for wid in program.mapped_windows():
                if contains in x_property(self.desk, wid, "WM_NAME"):
                    return wid
            return None
        wid = wait_until(look, what=f"the window '{contains}'")
        self.desk.xdotool("windowactivate", "--sync", wid)
        self.desk.settle(0.3)

    def test_two_instances_of_each_program(self):
        from scenario import PREFIX_BIN
        folder = self.in_home("Pictures")
        make_pictures(folder, 4)
        for program, title in self.PROGRAMS:
            self.title_hint = title
            if program == "kdraw":
                # A start without the Tip of the Day, whose box would wait in each.
                kdraw_test.Draw.store_int(self, "Tip", "StartUp", 1)
            argv = [os.path.join(PREFIX_BIN, program)]
            pair = [self.desk.run(*argv, os.path.join(folder, f"pic0000{i}{PICTURE_ENDINGS[i % 2]}")) if program == "kviewer"
                    else self.desk.run(*argv) for i in (0, 1)]
            for p in pair:
                self.app = p
                self.assert_main_window_shows(f"the start of two {program}")
                # A splash window (one without a name) takes the first click.
                wait_until(lambda: not any(not w.name for w in p.windows()), what="the splash window to go")
            codes = self.exit_each(pair)
            reg = database_whole(self.registry())
            # Both again: what the first pair left is read back.
            again = [self.desk.run(*argv) for _ in (0, 1)]
            for p in again:
                self.app = p
                self.assert_main_window_shows(f"the second start of two {program}")
                wait_until(lambda: not any(not w.name for w in p.windows()), what="the splash window to go")
            codes += self.exit_each(again)
            after = database_whole(self.registry())
            check(self, f"c {program}: two at once, twice", "both start and end, settings whole",
                   f"exit {codes}; registry {reg}, after the second pair {after}",
                   codes == [0, 0, 0, 0] and reg == "ok" and after == "ok")


class TwoDesigners(TwoInstances, kbarcode_test.Designer):
    """Two designers at once on one home: the first clears a clipboard
    format, the second sets the printer resolution; the second ends last."""

    program = "kbarcode"
    title_hint = "Bar Code Designer"
    main_title_mark = "Bar Code Designer - ["
    test_two_instances_of_each_program = None

    def preferences_shown(self):
        """The two preferences as the designer's Preferences show them."""
        prefs = self.preferences()
        self.tab(prefs, "Clipboard")
        bmp = wait_until(lambda: prefs.find(role="check box", name="Bitmap (BMP)", showing=True), what="Bitmap (BMP)")
        bitmap = bmp.checked
        self.tab(prefs, "Options")
        printer = self.field_below(prefs, "Optimise module widths for the printer:").name
        self.press(prefs, "Cancel")
        self.no_dialog("Preferences")
        return bitmap, printer

    def test_two_designers_each_changing_a_preference(self):
        from scenario import PREFIX_BIN
        first = self.desk.run(os.path.join(PREFIX_BIN, "kbarcode"))
        second = self.desk.run(os.path.join(PREFIX_BIN, "kbarcode"))
        for p in (first, second):
            self.app = p
            self.assert_main_window_shows("the start of two designers")
        self.app = first
        self.raise_window(first, self.title_hint)
        prefs = self.preferences()
        self.tab(prefs, "Clipboard")
        bmp = wait_until(lambda: prefs.find(role="check box", name="Bitmap (BMP)", showing=True), what="Bitmap (BMP)")
        self.desk.click_node(bmp)
        wait_until(lambda: not bmp.checked, what="Bitmap (BMP) to be cleared")
        self.press(prefs, "OK")
        self.no_dialog("Preferences")
        self.app = second
        self.raise_window(second, self.title_hint)
        prefs = self.preferences()
        self.tab(prefs, "Options")
        self.pick(self.field_below(prefs, "Optimise module widths for the printer:"), "600 dpi")
        self.press(prefs, "OK")
        self.no_dialog("Preferences")
        codes = []
        for p in (first, second):
            codes += self.exit_each([p])
        reg = database_whole(self.registry())
        self.start()
        bitmap, printer = self.preferences_shown()
        check(self, "c kbarcode: two at once, each a preference of its own", "both kept; settings whole",
              f"exit {codes}; registry {reg}; the first's cleared bitmap format "
              f"{'kept' if not bitmap else 'LOST (the last writer wrote all)'}; the second's printer resolution "
              f"{printer}", codes == [0, 0] and reg == "ok" and not bitmap and printer == "600 dpi")


class TwoBrowsers(TwoInstances):
    """Two browsers at once on one home, each changing a setting of its own."""

    test_two_instances_of_each_program = None

    def test_two_browsers_each_changing_a_setting(self):
        from scenario import PREFIX_BIN
        folder = self.in_home("Pictures")
        make_pictures(folder, 200)
        first = self.desk.run(os.path.join(PREFIX_BIN, "kmexplorer"), folder)
        second = self.desk.run(os.path.join(PREFIX_BIN, "kmexplorer"), folder)
        boxes = []
        for p in (first, second):
            self.app = p
            boxes.append(self.warning(30)[0])
        # The first ticks the sound warning away; the second widens the tree.
        self.app = first
        self.raise_window(first, '"Kavren Media Explorer"')
        tick = wait_until(lambda: boxes[0].find(role="check box", showing=True), what="the tick box")
        self.desk.click_node(tick)
        wait_until(lambda: tick.checked, what="the tick")
        self.press(boxes[0], "OK")
        self.app = second
        self.raise_window(second, '"Kavren Media Explorer"')
        self.press(boxes[1], "OK")
        wait_until(lambda: not self.boxes_saying(kmexplorer_test.WARNING), what="the warning to close")
        self.raise_window(second, "Kavren Media Explorer - ")
        self.widen_tree(to=380)
        width = self.tree().extents[2]
        wait_until(lambda: "Media: 200" in self.status(), timeout=30, what="the pictures counted")
        self.desk.settle(3)
        # The first ends before the second: the second writes last.
        codes = []
        for p in (first, second):
            codes += self.exit_each([p])
        reg, cache = database_whole(self.registry()), database_whole(self.cache())
        self.start(folder)
        self.assert_main_window_shows("the third start")
        time.sleep(2)
        warned = bool(self.boxes_saying(kmexplorer_test.WARNING))
        now = self.tree().extents[2]
        ok = codes == [0, 0] and reg == "ok" and cache == "ok" and not warned and abs(now - width) <= 2
        check(self, "c kmexplorer: two at once, each a setting of its own", "both settings kept, settings and cache whole",
               f"exit {codes}; registry {reg}; cache {cache}; the first's tick of the warning "
               f"{'LOST' if warned else 'kept'}; the second's tree width {width} px, {now} px at the next start", ok)


if __name__ == "__main__":
    unittest.main()
