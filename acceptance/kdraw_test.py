"""The drawing application as a person meets it: a new user's start, its
frame, a restart that keeps what the person changed, and drawings opened
from the command line and the desktop, moved with the select tool, saved and
opened again."""
import glob
import math
import os
import re
import shutil
import sqlite3
import subprocess
import time
import unittest

from desktop import wait_until
from install_test import desktop_entry, launch_argv
from scenario import BUILD_BIN, PREFIX_BIN, Scenario, make_photo, plain, rgb, written

ROOT = os.environ.get("ACCEPTANCE_ROOT", "")
# The first object of a drawing kdraw_make_drawing writes: a rectangle of this colour.
RED = "rgb(220,40,40)"

MENUS = ["&File", "&View", "&Help"]


class Draw(Scenario):
    program = "kdraw"
    title_hint = "Kavren Draw"

    def registry(self):
        return os.path.join(self.desk.home, ".config", "kavren", "registry.db")

    def stored(self, section, name):
        """A value of the program's key in the registry's database, read as
        another program reads it."""
        db = sqlite3.connect(self.registry())
        try:
            rows = db.execute(
                "SELECT v.data FROM reg_value v JOIN reg_key k ON v.key = k.id "
                "JOIN reg_key p ON k.parent = p.id WHERE k.name = ? AND v.name = ? AND p.name = ?",
                (section.split("\\")[-1], name,
                 "Kavren Draw 4" if "\\" not in section else section.split("\\")[-2])).fetchall()
        finally:
            db.close()
        return int.from_bytes(rows[0][0][:4], "little", signed=True) if rows else None

    def store_int(self, section, name, value):
        """Writes an int of the program's profile into the registry's
        database while the program is not running, as another program
        writes it (making the database as the registry makes a new one)."""
        path = self.registry()
        os.makedirs(os.path.dirname(path), exist_ok=True)
        db = sqlite3.connect(path)
        try:
            if db.execute("PRAGMA application_id").fetchone()[0] == 0:
                db.executescript(
                    "CREATE TABLE reg_key(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
                    " name TEXT NOT NULL, fold TEXT NOT NULL, class TEXT NOT NULL DEFAULT '',"
                    " mtime INTEGER NOT NULL DEFAULT 0, UNIQUE(parent, fold));"
                    "CREATE TABLE reg_value(key INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL,"
                    " type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, fold));"
                    "INSERT INTO reg_key(id, parent, name, fold) VALUES (1, 0, 'HKEY_CLASSES_ROOT', 'HKEY_CLASSES_ROOT'),"
                    " (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'), (3, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE');"
                    "PRAGMA application_id = 1263948359; PRAGMA user_version = 1;")
            key = 2
            for part in ["Software", "KAVREN", "Kavren Draw 4"] + section.split("\\"):
                row = db.execute("SELECT id FROM reg_key WHERE parent = ? AND fold = ?", (key, part.upper())).fetchone()
                key = row[0] if row else db.execute("INSERT INTO reg_key(parent, name, fold) VALUES (?, ?, ?)",
                                                    (key, part, part.upper())).lastrowid
            # REG_DWORD
            db.execute("INSERT OR REPLACE INTO reg_value(key, name, fold, type, data) VALUES (?, ?, ?, 4, ?)",
                       (key, name, name.upper(), int(value).to_bytes(4, "little", signed=True)))
            db.commit()
        finally:
            db.close()

    def start(self, *args, tip=False, bin_dir=None):
        """The program started as a person starts it who has turned the Tip
        of the Day off (tip=True: a new user's profile, which shows it). A
        plain start shows the splash window first: the first key or click
        waits until it has gone, as it would be taken to close it."""
        if not tip:
            self.store_int("Tip", "StartUp", 1)
        app = super().start(*args, bin_dir=bin_dir)
        if not args:
            wait_until(lambda: self.splash() is None, what="the splash window to go")
        return app

    def splash(self):
        """The splash window while it shows: a top-level window of the
        program without a name."""
        return next((w for w in self.app.windows() if not w.name and w.extents[2] > 0), None)

    def bars(self):
        """The bars the main window shows, by the side they dock on: the
        toolbars along the left edge and under the menu bar, the status bar
        at the foot (the dock bars that hold them span a whole side and are
        left out, and so are the rulers and page bars of the drawing views)."""
        x, y, w, h = self.main_window().extents
        menu = self.menu_bar().extents
        found = {"left": set(), "top": set(), "status": set()}
        fillers = self.main_window().find_all(role="filler", showing=True)
        in_views = set()
        for v in fillers:
            # A view holds its scroll bars (each in a window of its own).
            if any(g.role == "scroll bar" for c in v.children() for g in c.children()):
                in_views.update(n.extents for n in v.walk() if n is not v)
        for n in fillers:
            bx, by, bw, bh = n.extents
            if bw <= 0 or bh <= 0 or (bx, by, bw, bh) in in_views:
                continue
            if bx == x and bw < 40 and 60 < bh < h - 200:
                found["left"].add((bx, by, bw, bh))
            # The drawing view's rulers (16 high) are not toolbars.
            elif by >= menu[1] + menu[3] and 20 <= bh <= 40 and bw < w and by + bh < y + h - 30:
                found["top"].add((bx, by, bw, bh))
            elif bw == w and 16 <= bh <= 30 and by + bh == y + h:
                found["status"].add((bx, by, bw, bh))
        # The controls a bar carries (the font combo on Text) lie inside it.
        def inside(r, o):
            return o != r and o[0] <= r[0] and o[1] <= r[1] and o[0] + o[2] >= r[0] + r[2] and o[1] + o[3] >= r[1] + r[3]
        for side in ("left", "top"):
            found[side] = {r for r in found[side] if not any(inside(r, o) for o in found[side])}
        return {side: sorted(rects) for side, rects in found.items()}

    def bars_shown(self, left, top):
        b = self.bars()
        return b if len(b["left"]) == left and len(b["top"]) == top and b["status"] else None

    def floating(self, bar):
        """The floating window of a toolbar, shown on the screen."""
        return next((w for w in self.app.windows() if w.name == bar and w.showing), None)

    def toolbar_command(self, bar):
        """View > Toolbars > bar, by mouse."""
        items = self.open_menu("&View", watch=0.2)
        sub = next(i for i in items if i.name == "Toolbars")
        self.desk.click_node(sub)
        target = wait_until(lambda: next((i for w in self.app.windows()
                                           for i in w.find_all(role="menu item", name=bar, showing=True)), None),
                            what=f"the Toolbars menu with {bar}")
        self.desk.click_node(target)

    def status(self):
        """The status bar's texts (its accessible name holds its parts)."""
        bar = self.bars()["status"][0]
        return " ".join(n.name or "" for n in self.main_window().find_all(role="filler", showing=True)
                        if n.extents == bar)

    def exit_by_menu(self):
        self.choose("&File", "&Exit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


class FirstStart(Draw):
    def test_a_new_user_gets_the_frame_and_a_restart_keeps_placement_and_bars(self):
        self.start()
        self.assert_main_window_shows("the first start")
        names = [i.name for i in self.menu_bar().find_all(role="menu item")]
        for title in MENUS:
            self.assertIn(plain(title), names)
        # Main and Zoom down the left edge, Zoom right under Main; Alternate
        # and Text under the menu bar; the status bar at the foot.
        bars = wait_until(lambda: self.bars_shown(2, 2), what="two toolbars at the left, two at the top, the status bar")
        (mx, my, mw, mh), (zx, zy, zw, zh) = bars["left"]
        self.assertEqual(zy, my + mh, "Zoom is not right under Main")
        self.assertEqual(bars["top"][0][2:], (660, 32), "the Alternate bar has not its fixed size")
        self.desk.screenshot("first-start")
        first = self.main_window().extents
        with self.subTest(step="the first window fits the screen"):
            sx, sy, sw, sh = bars["status"][0]
            self.assertLessEqual(sy + sh, self.desk.size[1], f"the status bar lies below the screen ({bars['status']})")

        # The person hides Zoom, drags Text off its row to float and ends the program.
        self.toolbar_command("Zoom")
        wait_until(lambda: self.bars_shown(1, 2), what="Zoom hidden")
        tx, ty, tw, th = bars["top"][1]
        # Grabbed where it shows no control: the gap after the font combo at its left end.
        grab = tx + 3
        for combo in self.main_window().find_all(role="combo box", showing=True):
            cx, cy, cw, ch = combo.extents
            if tx <= cx < tx + 20 and ty <= cy < ty + th:
                grab = max(grab, cx + cw + 3)
        self.desk.drag((grab, ty + th // 2), (grab + 500, ty + 400))
        wait_until(lambda: self.bars_shown(1, 1), what="Text off the top row")
        wait_until(lambda: self.floating("Text"), what="Text floating in a window of its own")
        self.desk.screenshot("zoom-hidden-text-floating")
        self.exit_by_menu()
        self.assertEqual(self.stored("Settings", "Toolbars_ver"), 25)
        self.assertIn(self.stored("Windows\\Main", "Show state"), (1, 3))

        self.start()
        self.assert_main_window_shows("the restart")
        wait_until(lambda: self.main_window().extents == first,
                   what=f"the window where it was left ({first}, now {self.main_window().extents})")
        wait_until(lambda: self.bars_shown(1, 1), what="Zoom still hidden and Text still off the top row")
        wait_until(lambda: self.floating("Text"), what="Text floating again after the restart")
        self.desk.screenshot("restarted")
        # Shown again, Zoom is back for the next start.
        self.toolbar_command("Zoom")
        wait_until(lambda: self.bars_shown(2, 1), what="Zoom shown again")
        self.exit_by_menu()
        self.start()
        self.assert_main_window_shows("the third start")
        wait_until(lambda: self.bars_shown(2, 1), what="Zoom back at the third start")
        self.exit_by_menu()


def help_page(context):
    """The page of the installed help folder for a help context."""
    path = glob.glob(os.path.join(ROOT, "lib", "kavren", "kdraw*.chm", "contexts.txt"))[0]
    with open(path) as f:
        for line in f:
            words = line.split()
            if len(words) == 2 and words[0] == str(context):
                return words[1]
    return None


class ContextHelp(Draw):
    def opener(self):
        """An opener on the program's PATH that writes down what it is asked to open."""
        folder = os.path.join(self.work, "opener")
        os.makedirs(folder, exist_ok=True)
        self.opened = os.path.join(folder, "opened.txt")
        with open(os.path.join(folder, "xdg-open"), "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >> '{self.opened}'\n")
        os.chmod(os.path.join(folder, "xdg-open"), 0o755)
        self.desk.env["PATH"] = folder + ":" + self.desk.env.get("PATH", os.environ["PATH"])

    def pages_opened(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as f:
            return [os.path.basename(line.strip()) for line in f if line.strip()]

    def help_mode(self):
        self.desk.key("shift+F1")
        wait_until(lambda: "Click the item you want help for" in self.status(), what="the help mode's prompt")
        self.desk.screenshot("context-help-mode")

    def test_shift_f1_then_a_click_or_a_menu_command_opens_its_help_and_escape_opens_none(self):
        self.opener()
        self.start()
        self.assert_main_window_shows("the start")
        bars = wait_until(lambda: self.bars_shown(2, 2), what="the toolbars and the status bar")
        sx, sy, sw, sh = bars["status"][0]
        frame_page, command_page = help_page(0x20000 + 1861), help_page(0x10000 + 20227)
        self.assertTrue(frame_page and command_page)

        # The status bar is the main window's: its page.
        self.help_mode()
        self.desk.click(sx + sw // 3, sy + sh // 2)
        wait_until(lambda: self.pages_opened() == [frame_page], what=f"{frame_page} opened")
        wait_until(lambda: "Click the item" not in self.status(), what="the help mode's end")

        # A menu command chosen in the mode: its help, and it does not run.
        before = self.main_window().extents
        self.help_mode()
        self.choose("&View", "&Full-Screen Mode\tF9")
        wait_until(lambda: self.pages_opened()[-1:] == [command_page], what=f"{command_page} opened")
        self.desk.settle(0.5)
        self.assertEqual(self.main_window().extents, before, "Full Screen ran in help mode")

        # Escape leaves the mode with no help; the next click is an ordinary one.
        self.help_mode()
        self.desk.key("Escape")
        wait_until(lambda: "Click the item" not in self.status(), what="the help mode's end on Escape")
        self.desk.click(sx + sw // 3, sy + sh // 2)
        self.desk.settle(1.0)
        self.assertEqual(len(self.pages_opened()), 2, self.pages_opened())
        self.exit_by_menu()


class SaveAndOpen(Draw):
    def file_dialog(self, item, title, path):
        """A file command whose dialog asks for a name: the name typed, then Enter."""
        self.choose("&File", item)
        dlg = self.dialog(title)
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.no_dialog(title)

    def test_a_drawing_saved_by_name_opens_again_through_the_open_dialog(self):
        self.start()
        self.assert_main_window_shows("the start")
        path = os.path.join(self.desk.home, "first.kmf")
        self.file_dialog("Save &As...\tCtrl+Shift+S", "Save Document", path)
        written(path)
        self.desk.screenshot("saved")
        self.choose("&File", "&Close")
        wait_until(lambda: "first" not in self.main_window().name, what="the drawing closed")
        self.file_dialog("&Open...\tCtrl+O", "Open Document", path)
        wait_until(lambda: "first" in self.main_window().name, what="the drawing opened in the main window's title")
        self.desk.screenshot("opened")
        self.assert_main_window_shows("the open")
        self.exit_by_menu()


class GalleryBars(Draw):
    def gallery(self, page):
        self.choose("&Galleries", page)

    def test_the_galleries_open_from_their_menu_and_keep_their_pages_over_a_restart(self):
        self.start()
        self.assert_main_window_shows("the start")
        self.choose("&File", "&New\tCtrl+N")
        wait_until(lambda: any(i.name == "Galleries" for i in self.menu_bar().find_all(role="menu item")),
                   what="the drawing's menus with Galleries")
        for page in ("&Fill\tCtrl+1", "Tra&nsformations\tCtrl+6", "&Views\tCtrl+Shift+3", "&Styles\tCtrl+Shift+6"):
            self.gallery(page)
        self.desk.screenshot("gallery_bars_docked")
        self.exit_by_menu()
        # Each bar's page and sizes went to the program's key.
        self.assertEqual(self.stored("Galleries\\Layers", "actPage"), 2)
        self.assertEqual(self.stored("Galleries\\Object Styles", "actPage"), 0)
        self.assertEqual(self.stored("Galleries\\Layers", "minimized"), 0)
        height = self.stored("Galleries\\Layers", "sizeVertCY")
        self.assertIsNotNone(height)
        self.assertGreaterEqual(height, 100)

        self.start()
        self.assert_main_window_shows("the restart")
        self.choose("&File", "&New\tCtrl+N")
        wait_until(lambda: any(i.name == "Galleries" for i in self.menu_bar().find_all(role="menu item")),
                   what="the drawing's menus after the restart")
        self.desk.screenshot("gallery_bars_restarted")
        # The Layers bar came back on Views: Layers switches its page, it stays shown.
        self.gallery("&Layers\tCtrl+Shift+1")
        self.exit_by_menu()
        self.assertEqual(self.stored("Galleries\\Layers", "actPage"), 0)
        self.assertEqual(self.stored("Galleries\\Layers", "sizeVertCY"), height)

    def docked_gallery(self):
        """The right-most gallery bar docked at the main window's right edge:
        a tall window a bar's width across."""
        x, y, w, h = self.main_window().extents
        bars = [n.extents for n in self.main_window().find_all(role="filler", showing=True)
                if n.extents[0] > x + w // 2 and 150 <= n.extents[2] <= 260 and n.extents[3] > h // 2]
        return max(bars, key=lambda e: (e[3], -e[0])) if bars else None

    def test_a_gallery_bar_floats_rolls_up_and_stays_put_over_a_restart(self):
        self.start()
        self.assert_main_window_shows("the start")
        self.choose("&File", "&New\tCtrl+N")
        wait_until(lambda: any(i.name == "Galleries" for i in self.menu_bar().find_all(role="menu item")),
                   what="the drawing's menus with Galleries")
        self.gallery("&Styles\tCtrl+Shift+6")
        bx, by, bw, bh = wait_until(self.docked_gallery, what="the ClipArt gallery docked at the right")
        # Its caption band dragged into the drawing floats it.
        self.desk.drag((bx + 40, by + 9), (600, 400))
        frame = wait_until(lambda: self.floating("ClipArt Gallery"), what="the gallery floating in a frame of its own")
        self.desk.screenshot("gallery_bar_floating")
        fx, fy, fw, fh = frame.extents
        self.assertGreater(fh, 100)
        # The minimize button left of the close button rolls it up to its caption.
        self.desk.click(fx + fw - 3 - 25, fy + 3 + 9)
        wait_until(lambda: self.floating("ClipArt Gallery") and self.floating("ClipArt Gallery").extents[3] < 40,
                   what="the gallery rolled up to its caption")
        rolled = self.floating("ClipArt Gallery").extents
        self.desk.screenshot("gallery_bar_minimized")
        self.exit_by_menu()
        self.assertEqual(self.stored("Galleries\\Cliparts", "minimized"), 1)

        self.start()
        self.assert_main_window_shows("the restart")
        wait_until(lambda: self.floating("ClipArt Gallery") and self.floating("ClipArt Gallery").extents == rolled,
                   what=f"the gallery rolled up where it was left ({rolled})")
        self.exit_by_menu()

    def docked_galleries(self):
        """The gallery bars docked at the main window's right edge: tall
        windows a bar's width across, left to right and top to bottom."""
        x, y, w, h = self.main_window().extents
        found = {n.extents for n in self.main_window().find_all(role="filler", showing=True)
                 if n.extents[0] > x + w // 2 and 150 <= n.extents[2] <= 260 and n.extents[3] >= 100}
        # A bar's sheet and pages start inside it, just below its caption and tabs.
        def within(r, o):
            return o != r and o[0] <= r[0] < o[0] + o[2] and o[1] < r[1] <= o[1] + 60
        return sorted(r for r in found if not any(within(r, o) for o in found))

    def stacked(self):
        """Two gallery bars one above the other in one column: (upper, lower)."""
        bars = self.docked_galleries()
        for a in bars:
            for b in bars:
                if a != b and abs(a[0] - b[0]) <= 2 and a[1] < b[1] and abs(a[1] + a[3] - b[1]) <= 4:
                    return a, b
        return None

    def test_two_galleries_stacked_share_their_column_by_the_splitter_and_keep_it_over_a_restart(self):
        self.start()
        self.assert_main_window_shows("the start")
        self.choose("&File", "&New\tCtrl+N")
        wait_until(lambda: any(i.name == "Galleries" for i in self.menu_bar().find_all(role="menu item")),
                   what="the drawing's menus with Galleries")
        self.gallery("&Layers\tCtrl+Shift+1")
        self.gallery("&Styles\tCtrl+Shift+6")
        columns = wait_until(lambda: (lambda b: b if len(b) >= 2 else None)(self.docked_galleries()),
                             what="the two galleries docked in columns of their own")
        # The right-most bar's caption dropped on the lower half of the other
        # stacks it under that one.
        (ax, ay, aw, ah), (bx, by, bw, bh) = columns[0], columns[-1]
        start, end = (bx + 40, by + 9), (ax + 40, ay + ah - 60)
        self.desk.move_to(*start)
        self.desk.xdotool("mousedown", 1)
        for i in range(1, 9):
            self.desk.xdotool("mousemove", "--sync", start[0] + (end[0] - start[0]) * i // 8,
                              start[1] + (end[1] - start[1]) * i // 8)
        self.desk.settle(0.5)
        self.desk.screenshot("gallery_bar_dragged_over_the_other")
        self.desk.xdotool("mouseup", 1)
        upper, lower = wait_until(self.stacked, what="the two galleries stacked in one column")
        self.desk.screenshot("gallery_bars_stacked")
        # The splitter between them: the pointer on the upper bar's bottom
        # edge, dragged 60 pixels up.
        edge = upper[1] + upper[3] - 2
        self.desk.drag((upper[0] + upper[2] // 2, edge), (upper[0] + upper[2] // 2, edge - 60))
        moved = wait_until(lambda: (lambda s: s if s and abs(s[0][3] - (upper[3] - 60)) <= 3 else None)(self.stacked()),
                           what=f"the upper gallery 60 pixels shorter (was {upper[3]})")
        self.assertAlmostEqual(moved[1][3], lower[3] + 60, delta=3)
        self.desk.screenshot("gallery_bars_split_dragged")
        self.exit_by_menu()
        # Each bar's height went to the program's key with it.
        self.assertEqual(self.stored("Galleries\\Layers", "sizeVertCY"), moved[0][3])
        self.assertEqual(self.stored("Galleries\\Cliparts", "sizeVertCY"), moved[1][3])

        self.start()
        self.assert_main_window_shows("the restart")
        self.choose("&File", "&New\tCtrl+N")
        again = wait_until(lambda: (lambda s: s if s and (s[0][3], s[1][3]) == (moved[0][3], moved[1][3]) else None)(
            self.stacked()), what=f"the two galleries stacked as they were left ({moved})")
        self.desk.screenshot("gallery_bars_stacked_restarted")
        self.exit_by_menu()


def differing_pixels(before, after, x, y, w, h):
    """How many pixels of a region differ between two screenshots."""
    crop = f"{w}x{h}+{x}+{y}"
    r = subprocess.run(["compare", "-metric", "AE", "(", before, "-crop", crop, "+repage", ")",
                        "(", after, "-crop", crop, "+repage", ")", "null:"], capture_output=True, text=True)
    return int(float((r.stderr.split() or ["0"])[0]))


class ViewBars(Draw):
    """The rulers, split boxes and page bar around a new drawing."""

    def scroll_bars(self):
        bars = [n.extents for n in self.main_window().find_all(role="scroll bar", showing=True)]
        return sorted(bars)

    def page_bar_command(self, horz, letter, step):
        """The page bar's menu (its right button), then an item by its letter."""
        h = horz[3]
        self.desk.click(horz[0] - int(6 * h), horz[1] + h // 2, button=3)
        # The menu pops up at the pointer; its item is taken by its letter.
        self.desk.settle(0.6)
        self.desk.screenshot(step)
        self.desk.key(letter)

    def test_add_pages_and_go_to_page_from_the_page_bar_menu(self):
        self.start()
        self.assert_main_window_shows("the start")
        self.choose("&File", "&New\tCtrl+N")
        bars = wait_until(lambda: (lambda b: b if len(b) >= 2 else None)(self.scroll_bars()),
                          what="the drawing's scroll bars")
        horz = max((b for b in bars if b[2] > b[3]), key=lambda b: b[2])
        h = horz[3]
        label = (horz[0] - int(12.5 * h), horz[1], int(12.5 * h), h)
        before = self.desk.screenshot("one-page")
        # Two pages after the active one: the view goes to the first of them.
        self.page_bar_command(horz, "a", "page-bar-menu")
        dlg = self.dialog("Add Pages")
        self.type_into(dlg, "Add", "2")
        self.desk.screenshot("add-pages")
        self.press(dlg, "OK")
        self.no_dialog("Add Pages")
        self.desk.settle(0.5)
        added = self.desk.screenshot("page-2-of-3")
        self.assertGreater(differing_pixels(before, added, *label), 10, "the page bar shows the new page")
        # Go to Page with the master page chosen shows the master page.
        self.page_bar_command(horz, "g", "page-bar-menu-again")
        dlg = self.dialog("Go to Page")
        self.desk.click_node(wait_until(lambda: dlg.find(role="radio button", name="master page"),
                                        what="the master page choice"))
        self.press(dlg, "OK")
        self.no_dialog("Go to Page")
        self.desk.settle(0.5)
        master = self.desk.screenshot("master-page")
        self.assertGreater(differing_pixels(added, master, *label), 10, "the page bar shows the master page")
        self.choose("&File", "E&xit")
        box, text = self.message_box()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])

    def test_a_new_drawing_adds_a_page_from_the_page_bar_takes_a_guideline_from_the_ruler_and_splits_from_its_box(self):
        self.start()
        self.assert_main_window_shows("the start")
        self.choose("&File", "&New\tCtrl+N")
        bars = wait_until(lambda: (lambda b: b if len(b) >= 2 else None)(self.scroll_bars()),
                          what="the drawing's scroll bars")
        horz = max((b for b in bars if b[2] > b[3]), key=lambda b: b[2])
        vert = max((b for b in bars if b[3] > b[2]), key=lambda b: b[3])
        panes = len(bars)
        h = horz[3]
        # The page bar ends where the horizontal scroll bar starts.
        left = horz[0] - int(12.5 * h)
        next_button = (left + int(9 * h), horz[1] + h // 2)
        previous_button = (left + int(3 * h), horz[1] + h // 2)
        first = self.desk.screenshot("view_bars_new_drawing")

        # Next on the only page offers a page behind it.
        self.desk.click(*next_button)
        box, text = self.message_box(saying="Add page to end of document?")
        self.press(box, "Yes")
        wait_until(lambda: not self.boxes_saying("Add page"), what="the question to close")
        # Now on page 2 of 2: previous goes to page 1 without asking, and
        # previous on page 1 asks to add a page in front.
        self.desk.click(*previous_button)
        self.desk.settle(1.0)
        self.assertFalse(self.boxes_saying("Add page"), "previous on page 2 asked to add a page")
        self.desk.click(*previous_button)
        box, text = self.message_box(saying="Add page to beginning of document?")
        self.press(box, "No")
        wait_until(lambda: not self.boxes_saying("Add page"), what="the question to close")

        # A drag out of the top ruler into the drawing leaves a guideline
        # across the canvas where it was let go.
        canvas_left, canvas_right = vert[0] - 600, vert[0] - 2
        ruler_y = vert[1] - 7 - 8
        before = self.desk.screenshot("view_bars_before_guideline")
        drop_y = ruler_y + 250
        self.desk.drag((vert[0] - 300, ruler_y), (vert[0] - 300, drop_y))
        self.desk.settle(1.0)
        after = self.desk.screenshot("view_bars_guideline")
        changed = max(differing_pixels(before, after, canvas_left, y, canvas_right - canvas_left, 1)
                      for y in range(drop_y - 3, drop_y + 4))
        # A dotted line: every other pixel of the 600 across.
        self.assertGreater(changed, 200, "no guideline across the canvas where the drag ended")

        # The box above the vertical scroll bar dragged down the drawing:
        # the splitter's tracker follows and the release splits in two rows.
        self.desk.drag((vert[0] + vert[2] // 2, vert[1] - 4), (vert[0] + vert[2] // 2, vert[1] + vert[3] // 2))
        wait_until(lambda: len(self.scroll_bars()) >= panes + 2, what="two panes, each with its scroll bars")
        self.desk.screenshot("view_bars_split")
        # A double click on the lower pane's box beside its page bar splits
        # it in half into two columns.
        rows = len(self.scroll_bars())
        lowest = max((b for b in self.scroll_bars() if b[2] > b[3]), key=lambda b: b[1])
        box = (lowest[0] - int(12.5 * lowest[3]) - 4, lowest[1] + lowest[3] // 2)
        self.desk.click(*box, double=True)
        wait_until(lambda: len(self.scroll_bars()) > rows, what="the lower pane split into two columns")
        self.desk.screenshot("view_bars_split_columns")
        # The added page changed the drawing: leave it unsaved.
        self.choose("&File", "E&xit")
        box, text = self.message_box()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


def make_drawing(folder, columns=6, rows=4):
    """A drawing of rectangles, ellipses, curves, texts and gradients in a
    grid, written through the core by the benchmarks' generator."""
    tool = os.path.join(BUILD_BIN, "..", "benchmarks", "kdraw_make_drawing")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    subprocess.run([tool, folder, str(columns), str(rows)], check=True, capture_output=True, env=env)
    return os.path.join(folder, f"drawing-{columns}x{rows}.kmf")


def blobs(png, colour, area=200):
    """The areas of one colour on the screen, as (x, y, w, h, pixels),
    left to right; smaller ones are left out."""
    r = subprocess.run(["convert", png, "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque", colour,
                        "-define", "connected-components:verbose=true", "-define",
                        f"connected-components:area-threshold={area}", "-connected-components", "8", "null:"],
                       capture_output=True, text=True, check=True)
    found = []
    for line in r.stdout.splitlines():
        m = re.match(r"\s*\d+: (\d+)x(\d+)\+(\d+)\+(\d+) \S+ (\d+) srgb\(255,255,255\)", line)
        if m:
            w, h, x, y, area = map(int, m.groups())
            found.append((x, y, w, h, area))
    return sorted(found)


class Drawings(Draw):
    """A drawing opened, edited with the select tool and saved."""

    def first_rectangle(self, step):
        """Where the drawing's first rectangle shows, once the canvas has painted it."""
        def look():
            found = blobs(self.desk.screenshot(step), RED)
            # The rectangle fills its box; the ellipse beside it does not.
            return next(((x, y, w, h) for x, y, w, h, area in found if area > 0.95 * w * h and w > 20), None)
        return wait_until(look, what=f"the drawing's red rectangle on the canvas ({step})")

    def exit_drawing(self):
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])

    def move(self, step):
        """The rectangle dragged with the select tool; where it shows then."""
        x, y, w, h = self.first_rectangle(step)
        start = (x + w // 2, y + h // 2)
        # Less than the gap to its neighbours, so it stays apart from the red ellipse.
        dx, dy = 24, 30
        self.desk.drag(start, (start[0] + dx, start[1] + dy))
        moved = wait_until(lambda: (lambda r: r if r and abs(r[0] - (x + dx)) <= 2 and abs(r[1] - (y + dy)) <= 2
                                    else None)(self.first_rectangle(step + "-moved")),
                           what="the rectangle moved by the drag")
        return moved

    def move_and_save(self, path, step):
        """The rectangle moved, then File > Save."""
        moved = self.move(step)
        before = os.stat(path).st_mtime_ns
        self.choose("&File", "&Save\tCtrl+S")
        wait_until(lambda: os.stat(path).st_mtime_ns != before, what=f"{path} saved again")
        written(path)
        return moved

    def test_a_drawing_named_on_the_command_line_opens_moves_saves_and_opens_again(self):
        path = make_drawing(self.work)
        self.start(path)
        self.assert_main_window_shows("the start with a drawing")
        wait_until(lambda: "drawing-6x4" in self.main_window().name, what="the drawing's name in the title")
        moved = self.move_and_save(path, "command-line")
        self.exit_drawing()
        self.start(path)
        self.assert_main_window_shows("the second start")
        again = self.first_rectangle("reopened")
        self.assertEqual(again[:2], moved[:2], "the rectangle is where it was saved")
        self.exit_drawing()

    def test_select_all_and_delete_from_the_edit_menu_empty_the_drawing_that_saves_so(self):
        path = make_drawing(self.work)
        self.start(path)
        self.assert_main_window_shows("the start with a drawing")
        self.first_rectangle("before")
        self.choose("&Edit", "Select &All\tCtrl+A")
        self.choose("&Edit", "&Delete\tDel")
        wait_until(lambda: not blobs(self.desk.screenshot("deleted"), RED), what="the red objects gone from the canvas")
        before = os.stat(path).st_mtime_ns
        self.choose("&File", "&Save\tCtrl+S")
        wait_until(lambda: os.stat(path).st_mtime_ns != before, what=f"{path} saved")
        written(path)
        self.exit_drawing()
        self.start(path)
        self.assert_main_window_shows("the second start")
        wait_until(lambda: "drawing-6x4" in self.main_window().name, what="the drawing's name in the title")
        self.desk.settle(1.0)
        self.assertEqual(blobs(self.desk.screenshot("reopened-empty"), RED), [], "the saved drawing has no objects")
        self.exit_drawing()

    def rectangle_at(self, step, where):
        """The first rectangle, once it shows at (x, y) within 2 pixels."""
        def look():
            r = self.first_rectangle(step)
            return r if abs(r[0] - where[0]) <= 2 and abs(r[1] - where[1]) <= 2 else None
        return wait_until(look, what=f"the rectangle at {where[:2]} ({step})")

    def test_undo_and_redo_take_a_move_back_and_cut_and_paste_keep_the_rectangle(self):
        path = make_drawing(self.work)
        self.start(path)
        self.assert_main_window_shows("the start with a drawing")
        start = self.first_rectangle("before")
        moved = self.move("undo")
        # The Edit menu names the step it takes back.
        self.choose("&Edit", "Undo: Move\tCtrl+Z")
        self.rectangle_at("undone", start)
        items = self.open_menu("&Edit", watch=0.2)
        names = [i.name for i in items]
        self.assertIn("Redo: Move\tCtrl+Y", names)
        self.desk.screenshot("edit-menu-redo")
        self.desk.key("Escape")
        wait_until(lambda: self.popup_items("&Edit") is None, what="the Edit menu closed")
        self.desk.key("ctrl+y")
        self.rectangle_at("redone", moved)
        # Cut leaves a gap where the selected rectangle was; Paste brings it
        # back as the selection, the same size, in the middle of the view.
        size = wait_until(lambda: re.search(r"dx: \S+ mm, dy: \S+ mm", self.status()), what="the selection's size").group(0)
        red_before = len(blobs(self.desk.screenshot("before-cut"), RED))
        self.desk.key("ctrl+x")
        wait_until(lambda: len(blobs(self.desk.screenshot("cut"), RED)) == red_before - 1,
                   what="the rectangle cut away")
        red_cut = sum(b[4] for b in blobs(self.desk.screenshot("cut-area"), RED))
        self.choose("&Edit", "&Paste\tCtrl+V")
        wait_until(lambda: size in self.status() and "1x Rectangle" in self.status(),
                   what="the pasted rectangle selected, of the same size")
        wait_until(lambda: sum(b[4] for b in blobs(self.desk.screenshot("pasted"), RED)) > red_cut + 0.8 * moved[2] * moved[3],
                   what="the pasted rectangle on the canvas")
        # Each is one step: two undos give the rectangle back where it was cut.
        self.desk.key("ctrl+z")
        wait_until(lambda: len(blobs(self.desk.screenshot("paste-undone"), RED)) == red_before - 1,
                   what="the paste taken back")
        self.desk.key("ctrl+z")
        self.rectangle_at("cut-undone", moved)
        self.desk.screenshot("cut-undone")
        self.choose("&File", "E&xit")
        box, _ = self.message_box()
        no = wait_until(lambda: next((b for b in box.find_all(role="push button", showing=True)
                                      if b.name.replace("&", "") == "No"), None), what="the No button")
        self.desk.click_node(no)
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])

    def submenu_command(self, title, sub, item):
        """title > sub > item, by mouse."""
        items = self.open_menu(title, watch=0.2)
        self.desk.click_node(next(i for i in items if i.name == plain(sub)))
        target = wait_until(lambda: next((i for w in self.app.windows()
                                           for i in w.find_all(role="menu item", name=plain(item), showing=True)),
                                          None), what=f"the {plain(sub)} menu with {plain(item)}")
        self.desk.click_node(target)

    def exit_without_saving(self):
        self.choose("&File", "E&xit")
        box, _ = self.message_box()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])

    def test_an_ink_slide_greys_the_drawing_and_the_full_screen_preview_ends_on_a_key(self):
        path = make_drawing(self.work)
        self.start(path)
        self.assert_main_window_shows("the start with a drawing")
        x, y, w, h = self.first_rectangle("before")
        self.submenu_command("&View", "&Separations", "&K Slide")

        def grey_at_rectangle(step):
            shot = self.desk.screenshot(step)
            r, g, b = rgb(shot, f"1x1+{x + w // 2}+{y + h // 2}")[2][:3]
            return (r, g, b) if not blobs(shot, RED) and r == g == b and r < 250 else None
        wait_until(lambda: grey_at_rectangle("k-slide"), what="the drawing in the black ink's greys")
        self.submenu_command("&View", "&Separations", "&All Slides")
        self.first_rectangle("all-slides")
        # F10: the page alone on the screen; moving the mouse leaves it, a key ends it.
        self.desk.key("F10")
        preview = wait_until(lambda: next((win for win in self.app.windows() if win.name == "Preview" and win.showing),
                                          None), what="the full-screen preview")
        sx, sy, sw, sh = preview.extents
        shot = self.desk.screenshot("preview")
        self.assertTrue(blobs(shot, RED), "the preview shows the page's red objects")
        self.desk.move_to(sx + sw // 2, sy + sh // 2)
        self.desk.settle(0.5)
        self.assertTrue(any(win.name == "Preview" and win.showing for win in self.app.windows()),
                        "a mouse move leaves the preview up")
        self.desk.key("space")
        wait_until(lambda: not any(win.name == "Preview" and win.showing for win in self.app.windows()),
                   what="the preview ended by the key")
        self.first_rectangle("after-preview")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])

    def test_full_screen_mode_comes_back_to_its_place_and_wireframe_draws_outlines_only(self):
        path = make_drawing(self.work)
        self.start(path)
        self.assert_main_window_shows("the start with a drawing")
        self.first_rectangle("before")
        placed = self.main_window().extents
        self.desk.key("F9")
        # The caption and the desktop's edges give way: the window is taller
        # (the start maximises it, so no wider).
        full = wait_until(lambda: (lambda e: e if e[3] > placed[3] and e[2] >= placed[2] else None)(
            self.main_window().extents), what="the window over the whole screen")
        self.desk.screenshot("full-screen")
        self.desk.key("F9")
        wait_until(lambda: all(abs(a - b) <= 2 for a, b in zip(self.main_window().extents, placed)),
                   what=f"the window back at {placed} from {full}")
        # Wireframe: the objects' outlines without their fills; Full brings them back.
        self.submenu_command("&View", "Redraw &Quality", "&Wireframe")
        wait_until(lambda: not blobs(self.desk.screenshot("wireframe"), RED), what="the fills gone in wireframe")
        self.submenu_command("&View", "Redraw &Quality", "&Full")
        self.first_rectangle("full-quality")
        # Ctrl+M: the preferences sheet; Escape closes it.
        self.desk.key("ctrl+m")
        self.dialog("Preferences")
        self.desk.screenshot("preferences")
        self.desk.key("Escape")
        self.no_dialog("Preferences")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])

    def test_export_writes_the_page_as_a_picture_and_copy_to_file_pastes_back(self):
        path = make_drawing(self.work)
        self.start(path)
        self.assert_main_window_shows("the start with a drawing")
        x, y, w, h = self.first_rectangle("before")
        picture = os.path.join(self.work, "page.png")
        self.choose("&File", "&Export...\tCtrl+Shift+E")
        dlg = self.dialog("Export Document")
        self.type_into(dlg, "File name:", picture)
        self.desk.key("Return")
        self.no_dialog("Export Document")
        options = self.dialog("Export Bitmap")
        self.desk.screenshot("export-bitmap")
        self.press(options, "OK")
        written(picture)
        self.assertTrue(blobs(picture, RED), "the exported picture shows the red objects")
        # The selected rectangle to a drawing file, deleted, then pasted back from it.
        self.desk.click(x + w // 2, y + h // 2)
        self.desk.settle(0.3)
        clip = os.path.join(self.work, "clip.kmf")
        self.choose("&Edit", "Copy to &File...\tCtrl+W")
        dlg = self.dialog("Copy Objects to File")
        self.type_into(dlg, "File name:", clip)
        self.desk.key("Return")
        self.no_dialog("Copy Objects to File")
        written(clip)
        red = len(blobs(self.desk.screenshot("before-delete"), RED))
        self.desk.key("Delete")
        wait_until(lambda: len(blobs(self.desk.screenshot("deleted"), RED)) == red - 1, what="the rectangle deleted")
        self.choose("&Edit", "Paste fro&m File...\tCtrl+Shift+W")
        dlg = self.dialog("Paste Image from File")
        self.type_into(dlg, "File name:", clip)
        self.desk.key("Return")
        self.no_dialog("Paste Image from File")
        wait_until(lambda: (lambda found: found if any(abs(b[2] - w) <= 3 and abs(b[3] - h) <= 3 for b in found)
                            else None)(blobs(self.desk.screenshot("pasted-from-file"), RED)),
                   what="the rectangle back from the file, the same size")
        self.exit_without_saving()

    def test_copy_offers_the_drawing_on_the_clipboard_and_a_picture_from_another_program_pastes_as_a_bitmap(self):
        path = make_drawing(self.work)
        self.start(path)
        self.assert_main_window_shows("the start with a drawing")
        x, y, w, h = self.first_rectangle("before")
        self.desk.click(x + w // 2, y + h // 2)
        wait_until(lambda: "1x Rectangle" in self.status(), what="the rectangle selected")
        self.desk.key("ctrl+c")
        # The clipboard preferences of a new user: the drawing's own data and an enhanced metafile.
        targets = wait_until(lambda: (lambda t: t if t else None)(self.desk.clipboard_targets()),
                             what="the copied rectangle on the clipboard")
        self.assertIn("application/x-kavren-drawing", targets)
        self.assertIn("image/x-emf", targets)
        # A picture another program puts there pastes as one bitmap object.
        photo = make_photo(os.path.join(self.work, "photo.png"))
        owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", photo],
                                 env=self.desk.env)
        self.addCleanup(owner.kill)
        wait_until(lambda: "image/png" in self.desk.clipboard_targets(), what="the picture on the clipboard")
        self.choose("&Edit", "&Paste\tCtrl+V")
        wait_until(lambda: re.search(r"1x Bitmap", self.status()), what="the pasted picture selected as a bitmap")
        self.desk.screenshot("pasted-picture")
        self.exit_without_saving()

    def test_a_rounding_typed_into_the_property_bar_rounds_the_selected_rectangle(self):
        path = make_drawing(self.work)
        self.start(path)
        self.assert_main_window_shows("the start with a drawing")
        x, y, w, h = self.first_rectangle("before")
        self.desk.click(x + w // 2, y + h // 2)

        def red_box(step):
            return next((b for b in blobs(self.desk.screenshot(step), RED)
                         if abs(b[0] - x) <= 3 and abs(b[1] - y) <= 3 and b[2] > 20), None)
        # Its area once selected, with its handles over it.
        square = wait_until(lambda: (lambda b: b if b and b[4] < w * h else None)(red_box("selected")),
                            what="the rectangle selected")
        # A selected rectangle's property bar offers its rounding.
        # Round Corners first: the second button left of the gap before the label.
        field = self.field(self.main_window(), "Rounding:")
        label = self.main_window().find(name="Rounding:", role="filler", showing=True)
        lx, ly, lw, lh = label.extents
        self.desk.click(lx - 8 - 23 - 12, ly + lh // 2)
        self.desk.settle(0.3)
        # Ctrl+A in the field selects its text, not the drawing.
        self.desk.click_node(field)
        self.desk.key("ctrl+a")
        self.desk.type("4")
        self.desk.key("Return")

        # The same box, its corners cut away by the rounding.
        wait_until(lambda: (lambda b: b if b and b[4] < square[4] - 40 else None)(red_box("rounded")),
                   what="the rectangle's corners rounded")
        self.desk.screenshot("rounded-bar")
        # Exit, and the changed drawing is not kept.
        self.choose("&File", "E&xit")
        box, _ = self.message_box()
        no = wait_until(lambda: next((b for b in box.find_all(role="push button", showing=True)
                                      if b.name.replace("&", "") == "No"), None), what="the No button")
        self.desk.click_node(no)
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])

    def test_new_from_template_gives_an_untitled_copy_whose_save_asks_for_a_name(self):
        template = make_drawing(self.work)
        with open(template, "rb") as f:
            kept = f.read()
        self.start()
        self.assert_main_window_shows("the start")
        self.choose("&File", "New from Template...\tCtrl+Shift+N")
        dlg = self.dialog("Open Document")
        self.type_into(dlg, "File name:", template)
        self.desk.key("Return")
        self.no_dialog("Open Document")
        # The new start made Document1: the copy is Document2, with the template's objects.
        wait_until(lambda: "Document2" in self.main_window().name, what="the copy titled Document2")
        self.first_rectangle("copy")
        # Save asks for a name; cancelled, nothing is written.
        self.choose("&File", "&Save\tCtrl+S")
        dlg = self.dialog("Save Document")
        self.desk.screenshot("save-asks")
        self.desk.key("Escape")
        self.no_dialog("Save Document")
        with open(template, "rb") as f:
            self.assertEqual(f.read(), kept, "the template is unchanged")
        self.choose("&File", "E&xit")
        box, _ = self.message_box()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])
        with open(template, "rb") as f:
            self.assertEqual(f.read(), kept, "the template is unchanged after the exit")

    @unittest.skipUnless(ROOT, "no installed root given")
    def test_a_drawing_opened_from_the_desktop_saves_under_another_name_as_a_drawing(self):
        # The desktop knows the drawing type and the program: the installed
        # type and entry in the user's data folder, then the program's own
        # registration.
        data = os.path.join(self.desk.home, ".local", "share")
        os.makedirs(os.path.join(data, "mime", "packages"), exist_ok=True)
        os.makedirs(os.path.join(data, "applications"), exist_ok=True)
        shutil.copy(os.path.join(ROOT, "share", "mime", "packages", "kavren-kmf.xml"),
                    os.path.join(data, "mime", "packages"))
        subprocess.run(["update-mime-database", os.path.join(data, "mime")], check=True, capture_output=True)
        entry_path = os.path.join(data, "applications", "kdraw.desktop")
        shutil.copy(os.path.join(ROOT, "share", "applications", "kdraw.desktop"), entry_path)
        reg = self.desk.run(os.path.join(PREFIX_BIN, "kdraw"), "-RegServer")
        self.assertEqual(reg.wait_exit(), 0, reg.output()[-2000:])

        def xdg_mime(*args):
            return subprocess.run(["xdg-mime", "query", *args], env=self.desk.env, capture_output=True,
                                  text=True).stdout.strip()
        path = make_drawing(self.work)
        self.assertEqual(xdg_mime("filetype", path), "application/x-kavren-drawing")
        self.assertEqual(xdg_mime("default", "application/x-kavren-drawing"), "kdraw.desktop")

        # Opened as the file manager opens it: the entry's command with the file.
        self.app = self.desk.run(*launch_argv(desktop_entry(entry_path)["Exec"], path, PREFIX_BIN))
        self.assert_main_window_shows("the start from the desktop")
        wait_until(lambda: "drawing-6x4" in self.main_window().name, what="the drawing's name in the title")
        self.move("desktop")
        # Saved under a name of another kind, the drawing stays one.
        other = os.path.join(self.work, "copy.bak")
        self.choose("&File", "Save &As...\tCtrl+Shift+S")
        dlg = self.dialog("Save Document")
        self.type_into(dlg, "File name:", other)
        self.desk.key("Return")
        self.no_dialog("Save Document")
        written(other)
        # By its content (the name's own glob, *.bak, comes first for the desktop).
        by_content = subprocess.run(["mimetype", "--brief", "--magic-only", other], env=self.desk.env,
                                    capture_output=True, text=True).stdout.strip()
        self.assertEqual(by_content, "application/x-kavren-drawing")
        with open(other, "rb") as f:
            self.assertEqual(f.read(8), b"\x89KMF\r\n\x1a\n")
        # Not saved as a drawing file, it stays changed: the exit asks, and
        # No ends the program.
        self.choose("&File", "E&xit")
        box, _ = self.message_box(saying="copy")
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


class PaletteBar(Draw):
    """The palette bar at the foot of the window: View > Palette hides and
    shows it, and a click on one of its colours fills the selected shape."""
    BLUE = "rgb(0,0,255)"

    def blue_cell(self, step):
        """The palette bar's pure blue cell: a small square near the window's foot."""
        x, y, w, h = self.main_window().extents
        return next(((bx, by, bw, bh) for bx, by, bw, bh, area in blobs(self.desk.screenshot(step), self.BLUE, area=60)
                     if 9 <= bw <= 13 and 9 <= bh <= 13 and by > y + h - 60), None)

    def test_the_view_menu_toggles_the_palette_bar_and_a_colour_clicked_there_fills_the_selection(self):
        path = make_drawing(self.work)
        self.start(path)
        self.assert_main_window_shows("the start with a drawing")
        cell = wait_until(lambda: self.blue_cell("palette-bar"), what="the palette bar's blue cell")
        self.desk.screenshot("palette-bar-shown")

        # View > Palette hides the bar, and shows it again in the same place.
        self.choose("&View", "P&alette")
        wait_until(lambda: self.blue_cell("palette-bar-hidden") is None, what="the palette bar hidden")
        self.choose("&View", "P&alette")
        again = wait_until(lambda: self.blue_cell("palette-bar-again"), what="the palette bar shown again")
        self.assertEqual(again, cell, "the bar came back elsewhere")

        # The drawing's first rectangle selected, then the blue cell clicked
        # with the right button: the fill colour.
        def first_red():
            found = blobs(self.desk.screenshot("red"), RED)
            return next(((x, y, w, h) for x, y, w, h, area in found if area > 0.95 * w * h and w > 20), None)
        x, y, w, h = wait_until(first_red, what="the drawing's red rectangle")
        self.desk.click(x + w // 2, y + h // 2)
        wait_until(lambda: next((b for b in blobs(self.desk.screenshot("selected"), RED)
                                 if abs(b[0] - x) <= 3 and abs(b[1] - y) <= 3 and b[4] < w * h), None),
                   what="the rectangle selected, its handles over it")
        cx, cy, cw, ch = cell
        self.desk.click(cx + cw // 2, cy + ch // 2, button=3)
        wait_until(lambda: next((b for b in blobs(self.desk.screenshot("filled-blue"), self.BLUE)
                                 if abs(b[0] - x) <= 3 and abs(b[1] - y) <= 3 and b[2] > 20), None),
                   what="the selected rectangle filled with the clicked blue")
        # The other rectangles keep their colours.
        self.assertTrue(any(b[0] > x + w for b in blobs(self.desk.screenshot("others"), RED)), "the ellipse beside it changed")
        self.choose("&File", "E&xit")
        box, _ = self.message_box()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


class ColorMixer(Draw):
    """Tools > Colors: a new palette made in the mixer, a colour mixed in the
    HSB disc applied to its first entry and added after it; once closed, the
    palette bar shows the new palette with that colour."""

    def disc(self, step):
        """The HSB disc's top-left corner on the screen: the grey outside
        the disc in its corner."""
        corners = blobs(self.desk.screenshot(step), "rgb(128,128,128)", area=400)
        return next(((x, y) for x, y, w, h, area in corners if 180 <= w <= 190 and 180 <= h <= 190), None)

    def test_a_new_palette_takes_a_colour_mixed_in_the_disc_and_the_palette_bar_shows_it(self):
        path = make_drawing(self.work)
        self.start(path)
        self.assert_main_window_shows("the start with a drawing")
        wait_until(lambda: blobs(self.desk.screenshot("palette-bar"), RED), what="the drawing painted")
        self.choose("&Tools", "&Colors...")
        mixer = self.dialog("Colors")
        self.press(mixer, "New...")
        new = self.dialog("New Palette")
        self.type_into(new, "Name:", "Mine")
        self.press(new, "OK")
        self.no_dialog("New Palette")
        wait_until(lambda: mixer.find(role="combo box", name="Mine", showing=True)
                   or any(n.name == "Mine" for n in mixer.walk() if n.showing), what="the new palette shown")
        self.tab(mixer, "HSB")
        x, y = wait_until(lambda: self.disc("mixer-hsb"), what="the HSB disc")
        centre = (x + 93, y + 93)
        # The brightness slider to its top, then the disc's marker towards
        # the upper right: hue about 45, half saturation.
        self.desk.drag((x + 219, y + 170), (x + 219, y + 1))
        self.desk.drag(centre, (centre[0] + 33, centre[1] - 33))
        self.desk.settle(0.3)
        shot = self.desk.screenshot("mixer-mixed")
        self.press(mixer, "Apply >>")
        self.press(mixer, "Add Color")
        self.desk.settle(0.3)
        self.desk.screenshot("mixer-added")
        self.press(mixer, "Close")
        self.no_dialog("Colors")
        # The bar shows the new palette: the mixed colour twice, then white.
        wx, wy, ww, wh = self.main_window().extents

        def bar_shows():
            png = self.desk.screenshot("palette-bar-mine")
            # Along the rows just above the status bar: a coloured cell, the
            # same colour 12 pixels on, then a white one.
            for row in range(wy + wh - 60, wy + wh - 20):
                _, _, data = rgb(png, f"160x1+{wx}+{row}")
                px = [tuple(data[3 * i:3 * i + 3]) for i in range(160)]
                for x in range(0, 160 - 30):
                    first, second, third = px[x], px[x + 12], px[x + 24]
                    if first == second and third == (255, 255, 255) and max(first) - min(first) > 40:
                        return first
            return None
        mixed = wait_until(bar_shows, what="the palette bar showing the new palette with the mixed colour")
        self.assertGreater(mixed[0], mixed[2], f"the mixed colour {mixed} is not an orange-yellow")
        # The palettes changed without an undo step: the drawing closes as it was.
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


if __name__ == "__main__":
    unittest.main()


class Toolbox(Draw):
    # The Objects button's centre below the toolbox's top: the gripper's
    # room (14), two tool buttons, a separator, then Curves and Objects.
    OBJECTS_Y = 120
    CELL = 23

    def geometry(self, window):
        r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)], env=self.desk.env,
                           capture_output=True, text=True)
        g = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])

    def test_a_held_objects_button_opens_its_strip_and_the_toolbars_menu_hides_zoom(self):
        self.start()
        self.assert_main_window_shows("the start")
        bars = wait_until(lambda: self.bars_shown(2, 2), what="the toolbox and Zoom at the left")
        mx, my, mw, mh = bars["left"][0]
        bx, by = mx + mw // 2, my + self.OBJECTS_Y
        crop = f"16x16+{bx - 8}+{by - 8}"
        before = rgb(self.desk.screenshot("toolbox"), crop)
        shown = set(self.app.mapped_windows())

        # Held, the Objects button opens the strip of the shapes under the pointer's side.
        self.desk.move_to(bx, by)
        self.desk.xdotool("mousedown", 1)
        strip = wait_until(lambda: next((w for w in set(self.app.mapped_windows()) - shown
                                         if self.geometry(w)[3] == 31), None),
                           what="the strip of shape tools beside the held Objects button")
        sx, sy, sw, sh = self.geometry(strip)
        self.assertGreater(sx, mx + mw - 4, "the strip does not open beside the toolbox")
        self.assertEqual((sw - 8) % self.CELL, 0, f"the strip is {sw} wide")
        self.desk.screenshot("objects-strip-open")
        # The third cell is the ellipse: the pointer goes there and lets go.
        ex, ey = sx + 4 + 2 * self.CELL + self.CELL // 2, sy + 15
        for i in range(1, 7):
            self.desk.xdotool("mousemove", "--sync", bx + (ex - bx) * i // 6, by + (ey - by) * i // 6)
        self.desk.xdotool("mouseup", 1)
        wait_until(lambda: strip not in self.app.mapped_windows(), what="the strip closed after the choice")
        self.desk.move_to(mx + mw + 200, my + 200)
        self.desk.settle(0.4)
        after = rgb(self.desk.screenshot("objects-ellipse-chosen"), crop)
        self.assertNotEqual(before[2], after[2], "the Objects button does not show the chosen tool")

        # A right click on a toolbar offers the toolbars; Zoom goes.
        zx, zy, zw, zh = bars["left"][1]
        self.desk.click(zx + zw // 2, zy + 12, button=3)
        # The menu pops up at the pointer; its Zoom item is taken by its letter.
        self.desk.settle(0.6)
        self.desk.screenshot("toolbars-menu")
        self.desk.key("z")
        wait_until(lambda: self.bars_shown(1, 2), what="Zoom hidden through the toolbar's menu")
        self.exit_by_menu()
        self.start()
        self.assert_main_window_shows("the restart")
        wait_until(lambda: self.bars_shown(1, 2), what="Zoom still hidden after the restart")
        self.exit_by_menu()


class NewUser(Draw):
    """A new user draws with the toolbox and the property bar, groups,
    zooms, saves and opens the drawing again."""
    # Below the top of the toolbox (and of the Zoom bar), under its gripper:
    # the buttons' centres.
    EDIT_Y, OBJECTS_Y, TEXT_Y = 22, 120, 143
    ZOOM_PAGE_Y, ZOOM_OBJECTS_Y = 120, 171
    CELL = 23

    def selection(self, step):
        """Select All, then what the status bar says of the selection: its
        size and its count of objects."""
        self.choose("&Edit", "Select &All\tCtrl+A")
        def said():
            m = re.search(r"dx: (\S+ mm), dy: (\S+ mm).*?(\d+)x ", self.status())
            return m.groups() if m else None
        found = wait_until(said, what=f"the selection's size and count in the status bar ({step})")
        self.desk.screenshot(step)
        return found

    def shape_tool(self, bx, by, cell):
        """The shape of that cell chosen from the Objects button's strip."""
        shown = set(self.app.mapped_windows())
        self.desk.move_to(bx, by)
        self.desk.xdotool("mousedown", 1)
        strip = wait_until(lambda: next((w for w in set(self.app.mapped_windows()) - shown
                                         if Toolbox.geometry(self, w)[3] == 31), None),
                           what="the strip of shape tools")
        sx, sy, _, _ = Toolbox.geometry(self, strip)
        ex, ey = sx + 4 + cell * self.CELL + self.CELL // 2, sy + 15
        for i in range(1, 7):
            self.desk.xdotool("mousemove", "--sync", bx + (ex - bx) * i // 6, by + (ey - by) * i // 6)
        self.desk.xdotool("mouseup", 1)
        wait_until(lambda: strip not in self.app.mapped_windows(), what="the strip closed after the choice")

    def test_a_new_user_draws_groups_zooms_and_gets_the_same_drawing_back(self):
        self.start()
        self.assert_main_window_shows("the start")
        bars = wait_until(lambda: self.bars_shown(2, 2), what="the toolbox and Zoom at the left")
        mx, my, mw, mh = bars["left"][0]
        zx, zy, zw, zh = bars["left"][1]
        bx = mx + mw // 2
        x, y, w, h = self.main_window().extents
        cx, cy = x + w // 2, y + h // 2
        # A rectangle, with the Objects tool's first shape.
        self.desk.click(bx, my + self.OBJECTS_Y)
        self.desk.settle(0.3)
        self.desk.drag((cx - 160, cy - 140), (cx - 60, cy - 80))
        self.desk.settle(0.3)
        # An ellipse, the strip's third shape.
        self.shape_tool(bx, my + self.OBJECTS_Y, 2)
        self.desk.drag((cx + 20, cy - 140), (cx + 120, cy - 70))
        self.desk.settle(0.3)
        # A text in a frame dragged with the text tool.
        self.desk.click(bx, my + self.TEXT_Y)
        self.desk.settle(0.3)
        self.desk.drag((cx - 160, cy + 20), (cx + 40, cy + 70))
        self.desk.settle(0.5)
        self.desk.type("Hello")
        self.desk.settle(0.3)
        self.desk.click(bx, my + self.EDIT_Y)
        self.desk.settle(0.3)
        # A star of seven peaks: the strip's fifth shape, its peaks typed into the property bar.
        self.shape_tool(bx, my + self.OBJECTS_Y, 4)
        field = self.field(self.main_window(), "Peaks:")
        self.desk.click_node(field)
        self.desk.key("ctrl+a")
        self.desk.type("7")
        self.desk.key("Return")
        self.desk.settle(0.3)
        self.desk.drag((cx + 60, cy + 20), (cx + 160, cy + 120))
        self.desk.settle(0.3)
        self.desk.screenshot("drawn")
        self.assertEqual(self.selection("four-objects")[2], "4")
        # Grouped they are one object, ungrouped four again.
        self.choose("&Objects", "&Group\tCtrl+G")
        wait_until(lambda: re.search(r"\b1x ", self.status()), what="one group in the status bar")
        self.choose("&Objects", "&Ungroup\tCtrl+U")
        wait_until(lambda: re.search(r"\b4x ", self.status()), what="four objects again in the status bar")
        # Zoom to the page, then to the objects.
        self.desk.click(zx + zw // 2, zy + self.ZOOM_PAGE_Y)
        self.desk.settle(0.5)
        self.desk.screenshot("zoomed-to-page")
        self.desk.click(zx + zw // 2, zy + self.ZOOM_OBJECTS_Y)
        self.desk.settle(0.5)
        before = self.selection("before-saving")
        path = os.path.join(self.work, "new-user.kmf")
        self.choose("&File", "Save &As...\tCtrl+Shift+S")
        dlg = self.dialog("Save Document")
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.no_dialog("Save Document")
        written(path)
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])
        # Opened again: the same objects over the same area.
        self.start(path)
        self.assert_main_window_shows("the second start")
        wait_until(lambda: "new-user" in self.main_window().name, what="the drawing's name in the title")
        self.desk.settle(1.0)
        self.assertEqual(self.selection("reopened"), before)
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


def first_pixel_of(png, box, colour):
    """The first point of a colour inside box (x, y, w, h), row by row, or None."""
    x0, y0, w, h = box
    _, _, data = rgb(png, f"{w}x{h}+{x0}+{y0}")
    want = bytes(colour)
    for i in range(0, len(data) - 2, 3):
        if data[i:i + 3] == want:
            n = i // 3
            return x0 + n % w, y0 + n // w
    return None


FILL_TYPES = ["None", "Solid", "Linear", "Conical", "Radial", "Rectangular", "Cross-shaped", "Flexible", "Bitmap"]


def colours_in(png, box, step=3):
    """The colours of a grid of points inside box (x, y, w, h)."""
    x0, y0, w, h = box
    _, _, data = rgb(png, f"{w}x{h}+{x0}+{y0}")
    return {tuple(data[(r * w + c) * 3:(r * w + c) * 3 + 3]) for r in range(0, h, step) for c in range(0, w, step)}


def greys(colours):
    """The number of greys between black and white: a black-to-white gradient shows many."""
    return len({c for c in colours if c[0] == c[1] == c[2] and 10 < c[0] < 245})


class StylePages(Draw):
    """A new user's styles: a gradient built on the Fill page and applied, a
    colour of the Colors page given to the fill with the right button, and
    the gradient kept as a named preset that a later start applies to
    another shape."""
    EDIT_Y, OBJECTS_Y = 22, 120
    CELL = 23

    def gallery(self, page):
        self.choose("&Galleries", page)

    def in_box(self, node, box):
        x, y, w, h = node.extents
        bx, by, bw, bh = box
        return w > 0 and bx <= x and by <= y and x + w <= bx + bw and y + h <= by + bh

    def right_half(self):
        """Where the gallery bars dock: the main window's right half."""
        x, y, w, h = self.main_window().extents
        return (x + w // 2, y, w - w // 2, h)

    def show_gallery(self, page, texts):
        """A gallery page chosen from the menu, chosen again when its bar
        came back hidden and the first choice only took the mark off."""
        self.gallery(page)
        try:
            return self.page_by_combo(texts, timeout=3)
        except AssertionError:
            self.gallery(page)
            return self.page_by_combo(texts)

    def page_by_combo(self, texts, timeout=None):
        """The area of the gallery page whose first combo shows one of texts:
        the combo's column, from it down to the main window's foot."""
        def look():
            for n in self.nodes_in(self.right_half(), "combo box"):
                if n.name in texts:
                    x, y, w, h = n.extents
                    mx, my, mw, mh = self.main_window().extents
                    return (x - 60, y - 4, w + 64, my + mh - y)
            return None
        if timeout is not None:
            return wait_until(look, timeout, what=f"the gallery page with its combo at {texts}")
        return wait_until(look, what=f"the gallery page with its combo at {texts}")

    def nodes_in(self, box, role, name=None):
        return [n for n in self.main_window().find_all(role=role, showing=True)
                if self.in_box(n, box) and (name is None or n.name == name)]

    def draw_shape(self, bars, cell, start, end):
        """A shape of the Objects strip's cell drawn by dragging, then the
        select tool; the inner part of where it shows (found as what the
        drawing changed on the screen)."""
        x, y, w, h = self.main_window().extents
        area = (x + 60, y + 120, w * 2 // 3, h - 200)
        before = rgb(self.desk.screenshot("before-shape"), "{2}x{3}+{0}+{1}".format(*area))[2]
        mx, my, mw, mh = bars["left"][0]
        bx = mx + mw // 2
        if cell == 0:
            self.desk.click(bx, my + self.OBJECTS_Y)
        else:
            NewUser.shape_tool(self, bx, my + self.OBJECTS_Y, cell)
        self.desk.settle(0.3)
        self.desk.drag(start, end)
        self.desk.settle(0.3)
        self.desk.click(bx, my + self.EDIT_Y)
        self.desk.settle(0.3)
        self.choose("&Edit", "Select &All\tCtrl+A")
        self.desk.settle(0.5)
        after = rgb(self.desk.screenshot("shape-drawn"), "{2}x{3}+{0}+{1}".format(*area))[2]
        aw = area[2]
        changed = [i // 3 for i in range(0, len(after), 3) if after[i:i + 3] != before[i:i + 3]]
        self.assertTrue(changed, "the shape shows nowhere")
        xs = [n % aw for n in changed]
        ys = [n // aw for n in changed]
        left, right, top, bottom = min(xs), max(xs), min(ys), max(ys)
        self.shape = (area[0] + left + (right - left) // 4, area[1] + top + (bottom - top) // 4,
                      (right - left) // 2, (bottom - top) // 2)

    def quit_without_saving(self):
        self.choose("&File", "E&xit")
        box, _ = self.message_box(saying="Save changes")
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])

    def shape_colours(self, step):
        return colours_in(self.desk.screenshot(step), self.shape)

    def test_a_gradient_applied_from_the_fill_page_kept_as_a_preset_and_applied_after_a_restart(self):
        self.start()
        self.assert_main_window_shows("the start")
        bars = wait_until(lambda: self.bars_shown(2, 2), what="the toolbox and Zoom at the left")
        x, y, w, h = self.main_window().extents
        cx, cy = x + w // 2 - 200, y + h // 2
        # The two gallery bars first: docked, they narrow the drawing's view,
        # which moves the page.
        box = self.show_gallery("&Fill\tCtrl+1", FILL_TYPES)
        self.show_gallery("&Styles\tCtrl+Shift+6", ["All styles"])
        self.desk.settle(0.5)
        self.draw_shape(bars, 0, (cx - 120, cy - 100), (cx + 20, cy))

        # The Fill page: Linear, then Apply.
        box = self.page_by_combo(FILL_TYPES)
        combo = wait_until(lambda: next(iter(n for n in self.nodes_in(box, "combo box") if n.name in FILL_TYPES), None),
                           what="the Fill page's type combo")
        self.pick(combo, "Linear")
        self.desk.settle(0.3)
        self.desk.screenshot("fill-page-linear")
        apply = wait_until(lambda: next(iter(self.nodes_in(box, "push button", "Apply")), None),
                           what="the Fill page's Apply button")
        self.desk.click_node(apply)
        self.desk.settle(0.5)
        wait_until(lambda: greys(self.shape_colours("linear-applied")) >= 5,
                   what="the rectangle filled with the page's gradient, white to black")
        items = self.open_menu("&Edit", watch=0.2)
        undo = [i.name for i in items if i.name and i.name.startswith("Undo")]
        self.desk.key("Escape")
        self.assertTrue(undo and "Fill Style" in undo[0], f"the Edit menu's undo reads {undo}")

        # A right click on red in the Colors page's grid fills the rectangle red.
        self.gallery("&Colors\tCtrl+5")
        # The grid lies below the strip and its Options button.
        options = wait_until(lambda: next(iter(self.nodes_in(self.right_half(), "push button", "Options")), None),
                             what="the Colors page's Options button")
        ox, oy, ow, oh = options.extents
        colours = (ox - 200, oy + oh + 4, 220, 150)
        red = wait_until(lambda: first_pixel_of(self.desk.screenshot("colors-page"), colours, (255, 0, 0)),
                         what="a red cell in the Colors page's grid")
        self.desk.click(red[0] + 4, red[1] + 4, button=3)
        wait_until(lambda: (255, 0, 0) in self.shape_colours("red-fill"), what="the rectangle filled red")

        # The Fill page's preview dragged onto the Styles page keeps the gradient as "Sky".
        # The right click made the page's fill solid red; Linear brings the gradient back.
        box = self.show_gallery("&Fill\tCtrl+1", FILL_TYPES)
        self.pick(wait_until(lambda: next(iter(n for n in self.nodes_in(box, "combo box") if n.name in FILL_TYPES),
                                          None), what="the Fill page's type combo"), "Linear")
        styles = self.page_by_combo(["All styles"])
        box = self.page_by_combo(FILL_TYPES)
        preview = wait_until(lambda: next(iter(sorted((n for n in self.nodes_in(box, "push button") if not n.name
                                                       and n.extents[2] > 40 and n.extents[3] > 40),
                                                      key=lambda n: n.extents[1])), None),
                             what="the Fill page's preview")
        px, py, pw, ph = preview.extents
        self.desk.drag((px + pw // 3, py + ph * 2 // 3), (styles[0] + styles[2] // 2, styles[1] + styles[3] // 2))
        dlg = self.dialog("Name Style")
        self.desk.key("ctrl+a")
        self.desk.type("Sky")
        self.desk.key("Return")
        self.no_dialog("Name Style")
        self.desk.screenshot("sky-kept")
        wait_until(lambda: glob.glob(os.path.join(self.desk.home, ".local", "share", "kavren", "*", "Presets", "Sky.kms")),
                   what="Sky.kms in the user's presets folder")
        self.quit_without_saving()

        # After a restart the preset is listed; a double click gives a new ellipse its gradient.
        self.start()
        self.assert_main_window_shows("the restart")
        bars = wait_until(lambda: (lambda b: b if len(b["left"]) == 2 else None)(self.bars()),
                          what="the toolbox and Zoom at the left again")
        self.show_gallery("&Fill\tCtrl+1", FILL_TYPES)
        styles = self.show_gallery("&Styles\tCtrl+Shift+6", ["All styles"])
        self.desk.settle(0.5)
        self.draw_shape(bars, 2, (cx - 120, cy - 100), (cx + 20, cy))
        self.assertLess(greys(self.shape_colours("ellipse")), 5, "a new ellipse has no gradient yet")
        self.desk.screenshot("styles-listed")
        # The one preset is the window's first cell, under the Show: combo.
        show = wait_until(lambda: next(iter(self.nodes_in(styles, "combo box")), None), what="the Show: combo")
        sx, sy, sw, sh = show.extents
        cell = (styles[0] + 8, sy + sh + 8, 30, 30)
        wait_until(lambda: greys(colours_in(self.desk.screenshot("styles-listed"), cell, 1)) >= 5,
                   what="Sky's gradient thumbnail in the Styles window's first cell")
        self.desk.click(styles[0] + 20, sy + sh + 20, double=True)
        wait_until(lambda: greys(self.shape_colours("ellipse-sky")) >= 5, what="the ellipse given the preset's gradient")
        self.quit_without_saving()


class ArrangeGalleries(Draw):
    """The Transformations, Layers and Views galleries as a new user uses
    them: a rectangle turned by a typed angle, a layer added, moved below
    and hidden, a named view added and gone back to by its shortcut."""

    OBJECTS_Y = NewUser.OBJECTS_Y
    status = NewUser.status
    selection = NewUser.selection

    def gallery(self, page):
        self.choose("&Galleries", page)

    def gallery_list(self, what):
        """The list window of the gallery docked at the right: the innermost
        tall window there, below the bar's caption and tabs."""
        x, y, w, h = self.main_window().extents

        def look():
            found = [n.extents for n in self.main_window().find_all(role="filler", showing=True)
                     if n.extents[0] > x + w * 3 // 4 and 100 <= n.extents[2] <= 260 and n.extents[3] > 200]
            return max(found, key=lambda e: (e[1], -e[2] * e[3])) if found else None
        return wait_until(look, what=what)

    def context_menu(self, x, y, letter):
        """A right click there, then the letter of an item once its menu shows."""
        shown = set(self.app.mapped_windows())
        self.desk.click(x, y, button=3)
        wait_until(lambda: set(self.app.mapped_windows()) - shown, what="the popup menu")
        self.desk.settle(0.2)
        self.desk.key(letter)

    def selection_size(self, step):
        w, h, count = self.selection(step)
        return float(w.split()[0].replace(",", ".")), float(h.split()[0].replace(",", ".")), count

    def test_a_rectangle_turned_by_30_degrees_keeps_its_size(self):
        self.start()
        self.assert_main_window_shows("the start")
        bars = wait_until(lambda: self.bars_shown(2, 2), what="the toolbox and Zoom at the left")
        mx, my, mw, mh = bars["left"][0]
        x, y, w, h = self.main_window().extents
        cx, cy = x + w // 2, y + h // 2
        self.desk.click(mx + mw // 2, my + self.OBJECTS_Y)
        self.desk.settle(0.3)
        self.desk.drag((cx - 200, cy - 120), (cx - 60, cy - 40))
        self.desk.settle(0.3)
        w0, h0, count = self.selection_size("rectangle")
        self.assertEqual(count, "1")
        self.gallery("Tra&nsformations\tCtrl+6")
        # The rotation field: the third of the page's right-hand column, under the two skews.
        xfield = self.field(self.main_window(), "X:")
        column = wait_until(lambda: sorted((n for n in self.main_window().find_all(role="text", showing=True)
                                            if n.extents[0] > xfield.extents[0] + xfield.extents[2]
                                            and abs(n.extents[1] - xfield.extents[1]) < 120),
                                           key=lambda n: n.extents[1]) or None,
                            what="the page's right-hand fields")
        self.assertGreaterEqual(len(column), 3)
        self.desk.click_node(column[2])
        self.desk.key("ctrl+a")
        self.desk.type("30")
        self.desk.settle(0.2)
        self.desk.screenshot("gallery_transformations_typed")
        apply = wait_until(lambda: self.main_window().find(name="Apply", showing=True), what="the Apply button")
        self.desk.click_node(apply)
        self.desk.settle(0.5)
        self.desk.screenshot("gallery_transformations_applied")
        # Turned, not scaled: the bounds are those of the same rectangle at 30°.
        w1, h1, count = self.selection_size("rectangle-turned")
        self.assertEqual(count, "1")
        a = math.radians(30)
        self.assertAlmostEqual(w1, w0 * math.cos(a) + h0 * math.sin(a), delta=0.15)
        self.assertAlmostEqual(h1, w0 * math.sin(a) + h0 * math.cos(a), delta=0.15)
        self.exit_by_menu_saying_no()

    def exit_by_menu_saying_no(self):
        self.choose("&File", "E&xit")
        box = self.message_box()
        self.desk.key("n")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])

    def test_a_layer_is_added_moved_below_and_hidden_and_a_named_view_comes_back_by_alt_1(self):
        self.start()
        self.assert_main_window_shows("the start")
        wait_until(lambda: any(i.name == "Galleries" for i in self.menu_bar().find_all(role="menu item")),
                   what="the drawing's menus with Galleries")
        self.gallery("&Layers\tCtrl+Shift+1")
        lx, ly, lw, lh = self.gallery_list("the layer list")
        self.desk.screenshot("gallery_layers_start")
        # Below the rows: the menu with Add Layer; its dialog proposes a name.
        self.context_menu(lx + lw // 2, ly + lh - 20, "a")
        dlg = self.dialog("Layer Properties")
        self.type_into(dlg, "Name:", "Sketch")
        self.desk.key("Return")
        self.no_dialog("Layer Properties")
        self.desk.settle(0.3)
        added = self.desk.screenshot("gallery_layers_added")
        # The new layer is the top row: dragged into the lower half of the row below it.
        self.desk.drag((lx + 100, ly + 11), (lx + 100, ly + 20 + 16))
        self.desk.settle(0.3)
        moved = self.desk.screenshot("gallery_layers_moved")
        self.assertGreater(differing_pixels(added, moved, lx, ly, lw, 40), 50, "the two rows changed places")
        # Its eye (the second row now) hides it.
        self.desk.click(lx + 8, ly + 20 + 8)
        self.desk.settle(0.3)
        hidden = self.desk.screenshot("gallery_layers_hidden")
        self.assertGreater(differing_pixels(moved, hidden, lx, ly + 20, 20, 20), 10, "the eye closed")

        # A named view of the page as it is, then another zoom, then Alt+1.
        self.gallery("&Views\tCtrl+Shift+3")
        self.desk.settle(0.3)
        vx, vy, vw, vh = self.gallery_list("the view list")
        self.context_menu(vx + vw // 2, vy + vh - 20, "a")
        dlg = self.dialog("Name View")
        self.desk.key("Return")
        self.no_dialog("Name View")
        self.desk.settle(0.5)
        x, y, w, h = self.main_window().extents
        region = (x + 60, y + 140, w // 2, h // 2)
        named = self.desk.screenshot("gallery_views_added")
        # The Pasteboard item zooms out.
        self.desk.click(vx + 60, vy + 20 + 10)
        self.desk.settle(1.0)
        zoomed = self.desk.screenshot("gallery_views_pasteboard")
        self.assertGreater(differing_pixels(named, zoomed, *region), 1000, "the pasteboard zoom changed the view")
        self.desk.key("alt+1")
        self.desk.settle(1.0)
        back = self.desk.screenshot("gallery_views_alt_1")
        self.assertLess(differing_pixels(named, back, *region), 200, "Alt+1 showed the named view again")
        self.exit_by_menu_saying_no()


class TypedLetters(Draw):
    """A person with a French, German, Greek and Russian keyboard types into
    a drawing's text frame: every letter arrives and is saved."""
    EDIT_Y, TEXT_Y = NewUser.EDIT_Y, NewUser.TEXT_Y
    # What is typed, and the keys that type it (the keyboard's own letters,
    # as a layout with them gives them; a capital with Shift, as a person types it).
    TYPED = "xy Ωμέγα Жук zw café üß"
    KEYS = ["x", "y", "space", "shift+Greek_OMEGA", "Greek_mu", "Greek_epsilonaccent", "Greek_gamma", "Greek_alpha",
            "space", "shift+Cyrillic_ZHE", "Cyrillic_u", "Cyrillic_ka", "space", "z", "w", "space", "c", "a", "f",
            "eacute", "space", "udiaeresis", "ssharp"]

    def test_letters_of_every_keyboard_arrive_in_a_text_frame_and_are_saved(self):
        self.start()
        self.assert_main_window_shows("the start")
        bars = wait_until(lambda: self.bars_shown(2, 2), what="the toolbox and Zoom at the left")
        mx, my, mw, mh = bars["left"][0]
        x, y, w, h = self.main_window().extents
        cx, cy = x + w // 2, y + h // 2
        self.desk.click(mx + mw // 2, my + self.TEXT_Y)
        self.desk.settle(0.3)
        self.desk.drag((cx - 200, cy - 20), (cx + 200, cy + 40))
        self.desk.settle(0.5)
        for k in self.KEYS:
            self.desk.xdotool("key", "--delay", 40, k)
        self.desk.settle(0.5)
        self.desk.screenshot("typed")
        # The select tool ends the editing of the frame.
        self.desk.click(mx + mw // 2, my + self.EDIT_Y)
        self.desk.settle(0.3)
        path = os.path.join(self.work, "letters.kmf")
        self.choose("&File", "Save &As...\tCtrl+Shift+S")
        dlg = self.dialog("Save Document")
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.no_dialog("Save Document")
        written(path)
        with open(path, "rb") as f:
            data = f.read()
        # The frame's text is stored in UTF-16.
        self.assertIn(self.TYPED.encode("utf-16-le"), data, "the typed text in the saved drawing")
        self.choose("&File", "E&xit")
        # Greek and Cyrillic text can leave the drawing marked changed once
        # saved (Latin text does not): a question to save it is answered No.
        def closed_or_asked():
            if not self.app.alive():
                return "closed"
            try:
                return self.message_box(timeout=0.5)
            except AssertionError:
                return None
        if wait_until(closed_or_asked, what="the program to close or ask") != "closed":
            self.desk.key("n")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])
