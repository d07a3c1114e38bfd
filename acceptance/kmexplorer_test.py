"""The media browser as a person uses it: it starts, shows the folder tree,
goes from folder to folder by clicks, keys, its history and its address box,
and follows folders made and removed by others."""
import os
import shutil
import subprocess
import time
import unittest

import pyatspi

from desktop import Node, wait_until, x_property
from scenario import BUILD_BIN, Scenario, find_picture, make_photo, plain, rgb, written

MENUS = ["&File", "&View", "&Go", "F&avourites", "&Help"]
# The machines the scenarios run on have the decoders but no sound device.
WARNING = "Sound is off"


def shows_text(window, start):
    """Whether a shown text of the window begins with these words."""
    return any((n.name or "").startswith(start) for n in window.find_all(showing=True))


class Browser(Scenario):
    program = "kmexplorer"
    title_hint = "Kavren Media Explorer - "

    def make_folders(self, *paths):
        for p in paths:
            os.makedirs(os.path.join(self.desk.home, p), exist_ok=True)

    def in_home(self, *parts):
        return os.path.join(self.desk.home, *parts)

    def warning(self, timeout=10):
        """The warning that sound cannot be heard (videos play silent)."""
        return self.message_box(timeout, saying=WARNING)

    def start_browser(self, *args, quiet=False, bin_dir=None):
        """The program started; the warning about the missing media services
        answered with OK (with quiet, after ticking that it is not to come
        again)."""
        self.start(*args, bin_dir=bin_dir)
        box, text = self.warning()
        if quiet:
            tick = wait_until(lambda: box.find(role="check box", showing=True), what="the tick box of the warning")
            self.desk.click_node(tick)
            wait_until(lambda: tick.checked, what="the tick")
        self.press(box, "OK")
        wait_until(lambda: not self.boxes_saying(WARNING), what="the warning to close")
        self.assert_main_window_shows("start")

    def bring_forward(self):
        """The main window raised over a viewer's, by a click on its status
        bar, as a person does before using its menus."""
        x, y, w, h = self.main_window().extents
        self.desk.click(x + w - 40, y + h - 8)
        self.desk.settle(0.5)

    def viewer_windows(self, named="Kavren Viewer"):
        """The windows of the viewers this browser started (other scenarios'
        programs share the accessibility bus)."""
        def parent(pid):
            try:
                with open(f"/proc/{pid}/stat") as f:
                    return int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                return None
        found = []
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is None or parent(app.get_process_id()) != self.app.pid:
                    continue
                found += [w for w in Node(app).children() if w.showing and named in w.name]
            except Exception:
                continue
        return found

    def folder(self):
        """The folder the main window's title names."""
        return self.main_window().name.split(self.title_hint, 1)[1]

    def assert_folder(self, path, step):
        wait_until(lambda: self.folder() == path, what=f"the title to name {path} ({step})")
        address = self.address_box()
        wait_until(lambda: address.name == (os.path.basename(path) or path),
                   what=f"the address box to show {os.path.basename(path)} ({step})")

    def address_box(self):
        return wait_until(lambda: self.main_window().find(role="combo box", showing=True), what="the address box")

    def tree(self):
        """The folder tree: the leftmost tree (the file table right of it is one too)."""
        def look():
            trees = self.main_window().find_all(role="tree", showing=True)
            return min(trees, key=lambda n: n.extents[0]) if trees else None
        return wait_until(look, what="the folder tree")

    def tree_item(self, name):
        """A folder of the tree, scrolled into sight by the mouse wheel over
        the tree as a person scrolls to it (an item out of sight reports its
        place all the same)."""
        tree = self.tree()
        tx, ty, tw, th = tree.extents

        def look():
            cells = [n for n in tree.find_all(role="table cell", name=name) if n.extents[2] > 0]
            if not cells:
                return None
            # A name the tree holds twice (the home folder's branch and the
            # file system's) is taken where it is nearest.
            def distance(n):
                y, h = n.extents[1], n.extents[3]
                return 0 if ty <= y and y + h <= ty + th else min(abs(y - ty), abs(y + h - ty - th))
            cell = min(cells, key=distance)
            if distance(cell) == 0:
                return cell
            # A wheel step scrolls three rows.
            steps = min(20, distance(cell) // (3 * cell.extents[3]) + 1)
            self.desk.move_to(tx + tw // 2, ty + th // 2)
            self.desk.xdotool("click", "--repeat", steps, "--delay", 20, 4 if cell.extents[1] < ty else 5)
            time.sleep(0.2)
            return None
        return wait_until(look, timeout=30, what=f"the folder '{name}' in sight in the tree")

    def label_point(self, cell):
        """A point on the shown start of a folder's label: its cell reaches to
        the column's end, past the tree's right edge when a label shown is
        wider than the tree."""
        tx, ty, tw, th = self.tree().extents
        x, y, w, h = cell.extents
        return min(x + 30, tx + tw - 30), y + h // 2

    def click_tree_cell(self, cell, button=1):
        self.desk.click(*self.label_point(cell), button=button)

    def click_tree_item(self, name):
        self.click_tree_cell(self.tree_item(name))

    def status(self):
        """The status bar's text: the counts of the folder shown."""
        x, y, w, h = self.main_window().extents
        bars = [n for n in self.main_window().find_all(role="filler", showing=True)
                if n.name.startswith("Media:") and n.extents[1] + n.extents[3] == y + h]
        return bars[0].name if bars else ""

    def file_table(self):
        """The table of the folder's files and sub-folders, right of the tree."""
        def look():
            tx = self.tree().extents[0]
            tables = [n for role in ("tree", "tree table", "table")
                      for n in self.main_window().find_all(role=role, showing=True) if n.extents[0] > tx + 20]
            return min(tables, key=lambda n: n.extents[1]) if tables else None
        return wait_until(look, what="the file table")

    def table_folders(self):
        """The names of the sub-folders the file table lists."""
        cells = self.file_table().find_all(role="table cell")
        names = []
        for i, cell in enumerate(cells):
            if cell.name == "folder" and i > 0:
                names.append(cells[i - 2].name)
        return names

    def assert_folder_count(self, count, step):
        wait_until(lambda: len(self.table_folders()) == count,
                   what=f"the file table to list {count} folders ({step}); it lists {self.table_folders()}")

    def widen_tree(self, to=330):
        """The narrow folder column widened by its splitter bar, as a person
        does to read deep folders."""
        tree = self.tree()
        x, y, w, h = tree.extents
        to = max(to, x + w + 120)
        self.desk.drag((x + w + 3, y + h // 2), (to, y + h // 2))
        wait_until(lambda: self.tree().extents[2] > w + 100, what="the folder column to widen")

    def button(self, name):
        return wait_until(lambda: self.main_window().find(role="push button", name=name, showing=True),
                          what=f"the button {name}")

    def screen_changed(self, before, box):
        """Whether the box (x, y, w, h) of the screen differs from an earlier
        screenshot."""
        geometry = "{2}x{3}+{0}+{1}".format(*box)
        return rgb(self.desk.screenshot("look"), geometry)[2] != rgb(before, geometry)[2]

    def click_button_picture(self, name):
        """The picture part of a drop-down button (its arrow opens a menu)."""
        x, y, w, h = self.button(name).extents
        self.desk.click(x + 10, y + h // 2)


class Start(Browser):
    def assert_warning_is_a_dialog(self):
        """The warning is the desktop's dialog type without minimising or
        maximising (its title is the program's name alone)."""
        wid = wait_until(lambda: next((w for w in self.app.mapped_windows()
                                       if x_property(self.desk, w, "WM_NAME") == '"Kavren Media Explorer"'), None),
                         what="the warning's window")
        self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", x_property(self.desk, wid, "_NET_WM_WINDOW_TYPE"))
        self.assertNotIn("MAXIMIZE", x_property(self.desk, wid, "_NET_WM_ALLOWED_ACTIONS"))


    def test_first_start_warns_once_and_opens_the_home_folder(self):
        self.make_folders("Pictures", "Music")
        self.start()
        box, text = self.warning()
        self.assertIn("Videos play without sound", text)
        self.assertNotIn("cannot be played", text, "videos are not refused for want of a sound device")
        self.desk.screenshot("warning")
        self.assert_warning_is_a_dialog()
        tick = box.find(role="check box", name="Do not show this warning again")
        self.assertIsNotNone(tick, "the warning offers no way to be left out")
        self.desk.click_node(tick)
        wait_until(lambda: tick.checked, what="the tick")
        self.press(box, "OK")
        wait_until(lambda: not self.boxes_saying(WARNING), what="the warning to close")
        self.assert_folder(self.desk.home, "first start")
        # The home folder's visible folders are counted; hidden ones are not.
        visible = [n for n in os.listdir(self.desk.home)
                   if not n.startswith(".") and os.path.isdir(os.path.join(self.desk.home, n))]
        self.assertIn("Pictures", visible)
        self.assert_folder_count(len(visible), "home")
        self.assert_on_screen_with_its_title_bar("first start")
        # A first window that shows the tree's names beside the table and a
        # row of thumbnails, not the small default.
        x, y, w, h = self.main_window().extents
        self.assertGreaterEqual((w, h), (1000, 700), "the first window's size")
        self.assertGreaterEqual(self.tree().extents[2], 200, "the tree's width for names")
        self.desk.screenshot("home")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)
        with self.subTest(step="the second start"):
            self.start()
            self.assert_main_window_shows("the second start")
            self.assert_folder(self.desk.home, "second start")
            time.sleep(1.5)  # a warning shows at start or not at all
            self.assertEqual(self.boxes_saying(WARNING), [], "the warning came again though it was ticked away")
            self.desk.screenshot("second-start")

    def test_with_a_folder_shows_it_selected_in_the_tree(self):
        self.make_folders("Pictures/holiday", "Pictures/party", "Music")
        self.start_browser(self.in_home("Pictures"))
        self.assert_folder(self.in_home("Pictures"), "start")
        self.assert_folder_count(2, "Pictures")
        self.widen_tree()
        # The start folder is opened where the file system holds it (the
        # home folder's own branch also shows a Pictures).
        self.tree_item("Pictures")
        opened = [n for n in self.tree().find_all(role="table cell", name="Pictures")
                  if n.states().contains(pyatspi.STATE_EXPANDED)]
        self.assertTrue(opened, "the start folder is not opened in the tree")
        for child in ("holiday", "party"):
            self.tree_item(child)
        self.desk.screenshot("pictures")

    def test_the_columns_come_back_as_they_were_left(self):
        self.make_folders("Pictures")
        self.start_browser(quiet=True)
        self.widen_tree(to=300)
        width = self.tree().extents[2]
        self.click_close_box()
        self.assertEqual(self.app.wait_exit(), 0)
        self.start()
        self.assert_main_window_shows("the second start")
        wait_until(lambda: abs(self.tree().extents[2] - width) <= 2,
                   what=f"the folder column {width} px wide again; it is {self.tree().extents[2]} px")
        self.desk.screenshot("columns-again")

    def test_from_the_build_folder(self):
        if not BUILD_BIN:
            self.skipTest("no build folder given")
        self.make_folders("Pictures")
        self.start_browser(self.in_home("Pictures"), bin_dir=BUILD_BIN)
        self.assert_folder(self.in_home("Pictures"), "from the build folder")


class Navigate(Browser):
    def setUp(self):
        super().setUp()
        self.make_folders("Pictures/holiday/beach", "Pictures/holiday/hills", "Pictures/party", "Music")
        self.start_browser(self.in_home("Pictures"), quiet=True)
        self.widen_tree()

    def test_folders_by_clicks_in_the_tree(self):
        self.click_tree_item("party")
        self.assert_folder(self.in_home("Pictures", "party"), "a click on party")
        self.assert_folder_count(0, "party")
        self.click_tree_item("holiday")
        self.assert_folder(self.in_home("Pictures", "holiday"), "a click on holiday")
        self.assert_folder_count(2, "holiday")
        self.click_tree_item("Music")
        self.assert_folder(self.in_home("Music"), "a click on Music")
        self.desk.screenshot("music")

    def test_folders_by_keys_in_the_tree(self):
        self.click_tree_item("holiday")
        self.assert_folder(self.in_home("Pictures", "holiday"), "a click on holiday")
        self.desk.key("Right")  # opens holiday
        self.tree_item("beach")
        self.desk.key("Down")
        self.assert_folder(self.in_home("Pictures", "holiday", "beach"), "Down onto beach")
        self.desk.key("Down")
        self.assert_folder(self.in_home("Pictures", "holiday", "hills"), "Down onto hills")
        self.desk.key("Up")
        self.assert_folder(self.in_home("Pictures", "holiday", "beach"), "Up onto beach")
        self.desk.key("BackSpace")
        self.assert_folder(self.in_home("Pictures", "holiday"), "Backspace")
        self.desk.key("BackSpace")
        self.assert_folder(self.in_home("Pictures"), "Backspace again")
        self.desk.screenshot("up-by-keys")

    def test_back_and_forward_by_keys_buttons_and_menu(self):
        pictures = self.in_home("Pictures")
        holiday = self.in_home("Pictures", "holiday")
        party = self.in_home("Pictures", "party")
        self.assertFalse(self.button("Back").enabled, "Back is offered before any step")
        self.click_tree_item("holiday")
        self.assert_folder(holiday, "holiday")
        self.click_tree_item("party")
        self.assert_folder(party, "party")
        wait_until(lambda: self.button("Back").enabled, what="Back to be offered")
        self.assertFalse(self.button("Forward").enabled, "Forward is offered at the newest folder")
        self.desk.key("alt+Left")
        self.assert_folder(holiday, "Alt+Left")
        self.desk.key("alt+Left")
        self.assert_folder(pictures, "Alt+Left again")
        wait_until(lambda: not self.button("Back").enabled, what="Back to go at the oldest folder")
        self.desk.key("alt+Right")
        self.assert_folder(holiday, "Alt+Right")
        self.desk.screenshot("history-keys")
        self.click_button_picture("Forward")
        self.assert_folder(party, "the Forward button")
        self.click_button_picture("Back")
        self.assert_folder(holiday, "the Back button")
        self.choose("&Go", "&Back\tAlt+Left")
        self.assert_folder(pictures, "Go > Back")
        self.choose("&Go", "&Forward\tAlt+Right")
        self.assert_folder(holiday, "Go > Forward")
        self.choose("&Go", "&Up One Level\tBackspace")
        self.assert_folder(pictures, "Go > Up One Level")
        # A new step drops the folders ahead of it.
        wait_until(lambda: not self.button("Forward").enabled, what="Forward to go after a new step")
        self.desk.screenshot("history")

    def test_the_back_menu_lists_the_folders_behind(self):
        self.click_tree_item("holiday")
        self.assert_folder(self.in_home("Pictures", "holiday"), "holiday")
        self.click_tree_item("party")
        self.assert_folder(self.in_home("Pictures", "party"), "party")
        x, y, w, h = self.button("Back").extents
        before = self.desk.screenshot("before-back-menu")
        self.desk.click(x + w - 5, y + h // 2)
        # The menu opened by the arrow shows on the screen; the framework's
        # popup menus are not handed to the accessibility bus, so its entries
        # are chosen by keys: the second entry is two folders back.
        wait_until(lambda: self.screen_changed(before, (x, y + h, 260, 60)), what="the history menu to show")
        self.desk.screenshot("back-menu")
        self.desk.key("Down", "Down", "Return")
        self.assert_folder(self.in_home("Pictures"), "the back menu's oldest folder")

    def test_the_address_box_lists_the_way_and_goes_where_chosen(self):
        box = self.address_box()
        names = [n.name for n in box.find_all(role="list item")]
        for expected in ("Home", "Music", "Pictures", "Computer", "File System"):
            self.assertIn(expected, names)
        self.pick(box, "Music")
        self.assert_folder(self.in_home("Music"), "the address box's Music")
        self.desk.screenshot("address-music")
        # Ctrl+L opens the box from the keyboard.
        self.desk.key("ctrl+l")
        wait_until(lambda: box.find(role="list").showing, what="the address list to open")
        self.desk.screenshot("address-open")
        self.desk.key("Escape")

    def test_folders_made_and_removed_by_others_show(self):
        self.assert_folder_count(2, "Pictures")
        os.makedirs(self.in_home("Pictures", "new album"))
        self.assert_folder_count(3, "after a folder was made")
        shutil.rmtree(self.in_home("Pictures", "party"))
        self.assert_folder_count(2, "after a folder was removed")
        self.desk.key("F5")
        self.tree_item("new album")
        wait_until(lambda: not any(n.name == "party" for n in self.tree().find_all(role="table cell")),
                   what="the removed folder to leave the tree")
        self.desk.screenshot("refreshed")
        self.click_tree_item("new album")
        self.assert_folder(self.in_home("Pictures", "new album"), "the new folder")


class DeepFolders(Browser):
    """A folder 20 levels under the home, past the right edge of the narrow
    folder tree: the tree scrolls sideways to each folder it goes to."""

    LEVELS = [f"level {i:02d}" for i in range(1, 21)]

    def setUp(self):
        super().setUp()
        self.make_folders(os.path.join(*self.LEVELS))
        self.start_browser(self.in_home(), quiet=True)

    def path_to(self, level):
        return self.in_home(*self.LEVELS[:level])

    def assert_label_in_sight(self, name, step):
        """The folder's cell (from its label to the column's end, which the
        deepest label reaches) lies wholly inside the tree."""
        self.tree_item(name)
        tx, ty, tw, th = self.tree().extents

        def inside():
            return any(tx <= x and x + w <= tx + tw and ty <= y and y + h <= ty + th
                       for x, y, w, h in (n.extents for n in self.tree().find_all(role="table cell", name=name)))
        wait_until(inside, what=f"the label of '{name}' wholly in sight in the tree ({step})")

    def test_the_deepest_folder_by_keys_in_the_tree(self):
        self.click_tree_cell(self.tree_item(self.LEVELS[0]))
        self.assert_folder(self.path_to(1), "a click on the first level")
        # Each Right waits for the child it shows; where Down lands is read
        # once, at the end (a step gone astray leaves the browser elsewhere).
        for level in range(2, len(self.LEVELS) + 1):
            self.desk.key("Right")  # opens the folder
            self.tree_item(self.LEVELS[level - 1])
            self.desk.key("Down")
        self.assert_folder(self.path_to(len(self.LEVELS)), "Right and Down onto the deepest folder")
        self.assert_label_in_sight(self.LEVELS[-1], "by keys")
        self.desk.screenshot("deepest-by-keys")

    def test_the_deepest_folder_by_clicks_in_the_tree(self):
        for level in range(1, len(self.LEVELS) + 1):
            name = self.LEVELS[level - 1]
            cell = self.tree_item(name)
            self.click_tree_cell(cell)
            if level == len(self.LEVELS):
                self.assert_folder(self.path_to(level), f"a click on {name}")
                break
            # Its box, in the indent left of its label (the middle of the box), opens it.
            cell = self.tree_item(name)
            if cell.states().contains(pyatspi.STATE_EXPANDED):
                continue
            # Where the row rests: a click on a row scrolls the tree sideways to
            # show it, and the box moves with it.
            def settled():
                before = cell.extents
                time.sleep(0.3)
                return before == cell.extents
            wait_until(settled, what=f"the row of {name} to rest")
            x, y, w, h = cell.extents
            self.desk.click(x - 13, y + h // 2)
            wait_until(lambda: cell.states().contains(pyatspi.STATE_EXPANDED),
                       what=f"a click on the button of {name} to open it")
        self.assert_label_in_sight(self.LEVELS[-1], "by clicks")
        self.desk.screenshot("deepest-by-clicks")


class Menus(Browser):
    def test_every_menu_opens_by_click_and_by_alt_letter(self):
        self.make_folders("Pictures")
        self.start_browser(quiet=True)
        for how in ("click", "keys"):
            for title in MENUS:
                with self.subTest(menu=title, how=how):
                    items = self.open_menu(title, how)
                    self.assertTrue(all(i.name for i in items))
                    self.desk.screenshot(f"menu-{title.replace('&', '')}-{how}")
                    self.desk.key("Escape")
                    if how == "keys":
                        self.desk.key("Escape")
                    self.assert_main_window_shows(f"the {title} menu ({how})")

    def test_about_shows_and_closes(self):
        self.start_browser(quiet=True)
        self.choose("&Help", "&About Kavren Media Explorer...")
        about = self.dialog("About Kavren Media Explorer")
        self.assert_dialog_decorations("About Kavren Media Explorer")
        self.desk.screenshot("about")
        self.press(about, "OK")
        self.no_dialog("About Kavren Media Explorer")
        self.assert_main_window_shows("the About box")


class Thumbnails(Browser):
    def test_a_folder_of_photographs_shows_them_in_the_table_and_as_thumbnails(self):
        folder = self.in_home("Pictures", "trip")
        os.makedirs(folder)
        # 200 photographs, each its own part of one fractal landscape. The
        # landscape is the same every run and its colours are strengthened: an
        # unseeded one is now and then so grey that its thumbnails, shown,
        # would not be told from the window's face.
        subprocess.run(["convert", "-seed", "1", "-size", "2000x3000", "plasma:fractal", "-modulate", "100,200",
                        "-crop", "200x150", "+repage",
                        "-quality", "90", os.path.join(folder, "photo%03d.jpg")], check=True)
        photos = sorted(f for f in os.listdir(folder) if f.endswith(".jpg"))
        self.assertEqual(len(photos), 200)
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        table = self.file_table()
        wait_until(lambda: len([c for c in table.find_all(role="table cell") if c.name.endswith(".jpg")]) == 200,
                   timeout=30, what="the file table to list the 200 photographs")
        first = wait_until(lambda: table.find(role="table cell", name=photos[0]), what="the first photograph's row")
        # The grid lies below the table: its first row of cells shows the
        # pictures in colour where the window's own face is grey.
        tx, ty, tw, th = table.extents
        grid = f"{tw - 20}x90+{tx + 10}+{ty + th + 12}"

        def colourful():
            w, h, data = rgb(self.desk.screenshot("grid"), grid)
            pixels = [data[i:i + 3] for i in range(0, len(data), 3)]
            return sum(1 for p in pixels if max(p) - min(p) > 40) > len(pixels) // 5

        wait_until(colourful, timeout=30, what="thumbnails in the grid")
        self.desk.click_node(first)

        wait_until(lambda: "Selected: 1 " in self.status() + " ",
                   what=f"the status bar to count the photograph clicked as selected; it says '{self.status()}'")
        self.desk.screenshot("thumbnails")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)


    def test_a_double_click_on_a_folder_row_opens_the_folder(self):
        self.make_folders("Pictures/holiday/beach", "Pictures/party")
        self.start_browser(self.in_home("Pictures"), quiet=True)
        self.assert_folder(self.in_home("Pictures"), "start")
        self.assert_folder_count(2, "Pictures")
        row = wait_until(lambda: self.file_table().find(role="table cell", name="holiday"),
                         what="the holiday row in the file table")
        self.desk.click_node(row, double=True)
        self.assert_folder(self.in_home("Pictures", "holiday"), "a double-click on its row")
        self.assert_folder_count(1, "holiday")
        self.desk.screenshot("holiday")

    def test_the_file_tables_context_menu_copies_the_picture_to_the_clipboard(self):
        folder = self.in_home("Pictures", "roses")
        os.makedirs(folder)
        make_photo(os.path.join(folder, "rose.jpg"), "320x240")
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        row = wait_until(lambda: self.file_table().find(role="table cell", name="rose.jpg"), what="the rose's row")
        self.desk.click_node(row)
        wait_until(lambda: "Selected: 1 " in self.status() + " ", what="the rose selected")
        self.assertEqual(self.desk.clipboard_targets(), [], "an empty clipboard first")
        # The menu pops up at the pointer (the popup is not in the
        # accessibility tree): Copy Picture taken by its letter.
        self.desk.click(*row.center, button=3)
        self.desk.settle(0.6)
        self.desk.screenshot("table-menu")
        self.desk.key("c")
        wait_until(lambda: any(t.startswith("image/") for t in self.desk.clipboard_targets()),
                   what="a picture on the clipboard")
        copied = os.path.join(self.desk.outdir, "copied.png")
        with open(copied, "wb") as f:
            subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], env=self.desk.env,
                           stdout=f, check=True, timeout=10)
        size = subprocess.run(["identify", "-format", "%wx%h", copied], capture_output=True, text=True,
                              check=True).stdout
        self.assertEqual(size, "320x240", "the whole picture, not its thumbnail")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_properties_from_the_context_menu_and_by_ctrl_enter_show_the_files_details(self):
        folder = self.in_home("Pictures", "roses")
        os.makedirs(folder)
        make_photo(os.path.join(folder, "rose.jpg"), "320x240")
        size = os.path.getsize(os.path.join(folder, "rose.jpg"))
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        row = wait_until(lambda: self.file_table().find(role="table cell", name="rose.jpg"), what="the rose's row")
        self.desk.click_node(row)
        wait_until(lambda: "Selected: 1 " in self.status() + " ", what="the rose selected")
        for how in ("menu", "ctrl+Return"):
            with self.subTest(how=how):
                if how == "menu":
                    # The popup is not in the accessibility tree: Properties by its letter.
                    self.desk.click(*row.center, button=3)
                    self.desk.settle(0.6)
                    self.desk.key("r")
                else:
                    self.desk.key(how)
                props = self.dialog("rose.jpg Properties")
                self.assertTrue(props.find(name="rose.jpg", showing=True), "the file's name")
                self.assertTrue(props.find(name=f"{size:,} bytes", showing=True), "the file's size")
                self.desk.screenshot(f"properties-{how}")
                self.press(props, "OK")
                self.no_dialog("rose.jpg Properties")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_the_file_tables_context_menu_copies_a_file_into_a_chosen_folder(self):
        folder = self.in_home("Pictures", "tulips")
        target = self.in_home("Chosen")
        os.makedirs(folder)
        os.makedirs(target)
        make_photo(os.path.join(folder, "tulip.jpg"), "160x120")
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        row = wait_until(lambda: self.file_table().find(role="table cell", name="tulip.jpg"), what="the tulip's row")
        self.desk.click_node(row)
        wait_until(lambda: "Selected: 1 " in self.status() + " ", what="the tulip selected")
        self.desk.click(*row.center, button=3)
        self.desk.settle(0.6)
        self.desk.key("f")
        dialog = self.dialog("Copy to Folder")
        self.desk.screenshot("copy-to-folder")
        # A folder that is not there: the dialog says so and stays.
        self.type_into(dialog, "Folder:", target + "/missing/")
        self.press(dialog, "OK")
        box, _ = self.message_box(saying="does not exist")
        self.close_box(box, "does not exist")
        self.type_into(dialog, "Folder:", target + "/")
        self.press(dialog, "OK")
        self.no_dialog("Copy to Folder")
        wait_until(lambda: os.path.exists(os.path.join(target, "tulip.jpg")), what="the copy in the chosen folder")
        self.assertTrue(os.path.exists(os.path.join(folder, "tulip.jpg")), "a copy leaves the file where it was")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_selected_pictures_are_converted_into_another_format_in_a_chosen_folder(self):
        folder = self.in_home("Pictures", "orchids")
        target = self.in_home("Converted")
        os.makedirs(folder)
        os.makedirs(target)
        make_photo(os.path.join(folder, "white.jpg"), "160x120")
        make_photo(os.path.join(folder, "pink.jpg"), "120x160")
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        row = wait_until(lambda: self.file_table().find(role="table cell", name="white.jpg"), what="the first row")
        wait_until(lambda: self.file_table().find(role="table cell", name="pink.jpg"), what="the second row")
        self.desk.click_node(row)
        wait_until(lambda: "Selected: 1 " in self.status() + " ", what="one picture selected")
        # Select All from the table's context menu, by its letter.
        self.desk.click(*row.center, button=3)
        self.desk.settle(0.6)
        self.desk.key("a")
        wait_until(lambda: "Selected: 2 " in self.status() + " ", what="both pictures selected")
        self.choose("&File", "Con&vert Pictures...")
        dialog = self.dialog("Convert Pictures")
        self.type_into(dialog, "Target folder:", target)
        # PNG is the list's last format: a click into the list, then End.
        first = wait_until(lambda: dialog.find(role="list item", name="PCX - Paintbrush image", showing=True),
                           what="the format list")
        self.desk.click_node(first)
        wait_until(lambda: shows_text(dialog, "Run-length compressed"), what="the PCX options shown")
        self.desk.key("End")
        wait_until(lambda: dialog.find(role="list item", name="PNG - Portable Network Graphics", showing=True),
                   what="the PNG format in sight")
        # The PNG writer's own compression, not interlaced unless asked.
        wait_until(lambda: shows_text(dialog, "Deflate compressed"), what="the PNG options shown")
        self.desk.screenshot("convert-dialog")
        self.press(dialog, "Convert")
        for name in ("white.png", "pink.png"):
            wait_until(lambda: os.path.exists(os.path.join(target, name)), what=f"{name} in the chosen folder")
        wait_until(lambda: dialog.find(role="push button", name="Close", showing=True), what="the run finished")
        self.desk.settle(0.5)
        self.desk.screenshot("convert-log")
        for name in ("white.png", "pink.png"):
            size = subprocess.run(["identify", "-format", "%m %wx%h %[interlace]", os.path.join(target, name)],
                                  capture_output=True, text=True, check=True).stdout
            self.assertEqual(size, ("PNG 160x120" if name == "white.png" else "PNG 120x160") + " None", name)
        self.assertTrue(os.path.exists(os.path.join(folder, "white.jpg")), "the originals stay")
        self.press(dialog, "Close")
        self.no_dialog("Convert Pictures")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_the_filter_panes_menu_hides_pictures_and_shows_all_files(self):
        folder = self.in_home("Pictures", "mixed")
        os.makedirs(folder)
        make_photo(os.path.join(folder, "lily.jpg"), "160x120")
        with open(os.path.join(folder, "notes.txt"), "w") as f:
            f.write("not media")
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        table = self.file_table()
        wait_until(lambda: table.find(role="table cell", name="lily.jpg"), what="the lily's row")
        self.assertIsNone(table.find(role="table cell", name="notes.txt"), "only media files at first")
        # The pane below the folder tree: its menu by the right button.
        x, y, w, h = self.tree().extents
        pane = (x + w // 2, y + h + 40)
        self.desk.click(*pane, button=3)
        self.desk.settle(0.6)
        self.desk.screenshot("filter-menu")
        self.desk.key("i")
        wait_until(lambda: not self.file_table().find(role="table cell", name="lily.jpg"),
                   what="the pictures hidden")
        self.desk.click(*pane, button=3)
        self.desk.settle(0.6)
        self.desk.key("a")
        wait_until(lambda: self.file_table().find(role="table cell", name="notes.txt"), what="every file listed")
        self.assertIsNotNone(self.file_table().find(role="table cell", name="lily.jpg"), "all files: the lily too")
        self.desk.screenshot("all-files")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_a_double_click_on_a_pictures_row_shows_it_in_the_viewer(self):
        folder = self.in_home("Pictures", "garden")
        os.makedirs(folder)
        picture = make_photo(os.path.join(folder, "rose.png"), "160x120")
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        row = wait_until(lambda: self.file_table().find(role="table cell", name="rose.png"), what="the rose's row")
        self.assertEqual(self.viewer_windows(), [], "no viewer before")
        self.desk.click_node(row, double=True)
        viewer = wait_until(lambda: next(iter(self.viewer_windows()), None), timeout=30, what="the viewer's window")
        wait_until(lambda: find_picture(self.desk.screenshot("in-viewer"), picture), timeout=20,
                   what=f"the rose shown whole in the viewer ('{viewer.name}')")
        # The browser's viewer goes when the browser ends.
        self.bring_forward()
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)
        wait_until(lambda: not self.viewer_windows(), timeout=20, what="the viewer to end with the browser")

    def test_the_file_type_dialog_hides_the_pictures_by_their_kind(self):
        folder = self.in_home("Pictures", "kinds")
        os.makedirs(folder)
        make_photo(os.path.join(folder, "iris.jpg"), "160x120")
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        wait_until(lambda: self.file_table().find(role="table cell", name="iris.jpg"), what="the iris's row")
        x, y, w, h = self.tree().extents
        self.desk.click(x + w // 2, y + h + 40, button=3)
        self.desk.settle(0.6)
        self.desk.key("y")
        dialog = self.dialog("File Types")
        self.desk.screenshot("file-types")
        box = wait_until(lambda: dialog.find(role="check box", name="Pictures", showing=True), what="the Pictures box")
        self.assertTrue(box.checked, "pictures listed at first")
        self.desk.click_node(box)
        wait_until(lambda: not box.checked, what="the Pictures box cleared")
        self.press(dialog, "OK")
        self.no_dialog("File Types")
        wait_until(lambda: not self.file_table().find(role="table cell", name="iris.jpg"), what="the pictures hidden")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_a_double_click_on_a_types_name_in_the_file_type_dialog_hides_that_type(self):
        folder = self.in_home("Pictures", "names")
        os.makedirs(folder)
        make_photo(os.path.join(folder, "iris.jpg"), "160x120")
        make_photo(os.path.join(folder, "rose.png"), "160x120")
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        wait_until(lambda: self.file_table().find(role="table cell", name="iris.jpg"), what="the iris's row")
        x, y, w, h = self.tree().extents
        self.desk.click(x + w // 2, y + h + 40, button=3)
        self.desk.settle(0.6)
        self.desk.key("y")
        dialog = self.dialog("File Types")
        box = wait_until(lambda: dialog.find(role="check box", name="Pictures", showing=True), what="the Pictures box")
        self.assertTrue(box.checked, "pictures listed at first")
        line = wait_until(lambda: dialog.find(role="list item", name="JPG", showing=True), what="the JPG line")
        lx, ly, lw, lh = line.extents
        # On the type's name, right of its check box.
        self.desk.click(lx + lw - 8, ly + lh // 2, double=True)
        wait_until(lambda: not box.checked, what="the Pictures box cleared with the JPG line")
        png = dialog.find(role="list item", name="PNG", showing=True)

        def ink(shot, item):
            # Dark pixels inside the line's check box, at the left of its line.
            ix, iy, _, ih = item.extents
            w, h, data = rgb(shot, f"9x{ih - 6}+{ix + 4}+{iy + 3}")
            return sum(1 for i in range(0, len(data), 3) if max(data[i:i + 3]) < 90)

        self.desk.settle(0.5)
        shot = self.desk.screenshot("file-types-double-click")
        self.assertGreater(ink(shot, png), 3, "a checked line's tick seen")
        self.assertLess(ink(shot, line), ink(shot, png) / 3, "the JPG line drawn without its tick")
        self.press(dialog, "OK")
        self.no_dialog("File Types")
        wait_until(lambda: not self.file_table().find(role="table cell", name="iris.jpg"), what="the JPEG hidden")
        self.assertTrue(self.file_table().find(role="table cell", name="rose.png"), "the PNG still listed")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_the_context_menus_open_in_the_viewer_starts_a_viewer_with_the_picture(self):
        folder = self.in_home("Pictures", "tulips")
        os.makedirs(folder)
        picture = make_photo(os.path.join(folder, "tulip.png"), "150x100")
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        row = wait_until(lambda: self.file_table().find(role="table cell", name="tulip.png"), what="the tulip's row")
        self.desk.click_node(row)
        wait_until(lambda: "Selected: 1 " in self.status() + " ", what="the tulip selected")
        self.desk.click(*row.center, button=3)
        self.desk.settle(0.6)
        self.desk.key("v")
        # The viewer of its own comes with the picture, and nothing else:
        # not its conversion dialog.
        wait_until(lambda: any("tulip.png" in w.name for w in self.viewer_windows()), timeout=30,
                   what="a viewer's window with the tulip")
        wait_until(lambda: find_picture(self.desk.screenshot("in-own-viewer"), picture), timeout=20,
                   what="the tulip shown whole in the viewer")
        self.desk.screenshot("open-in-viewer")
        self.assertEqual(self.viewer_windows(named="Picture tulip.png"), [], "the viewer's conversion dialog opened")
        self.bring_forward()
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_a_double_click_on_a_videos_row_plays_it_in_a_window_that_escape_closes(self):
        folder = self.in_home("Videos")
        os.makedirs(folder)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25",
                        "-t", "2", os.path.join(folder, "bars.avi")], check=True)
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        row = wait_until(lambda: self.file_table().find(role="table cell", name="bars.avi"), what="the video's row")
        self.desk.click_node(row, double=True)
        player = self.app.window("bars.avi (playing)", timeout=20)
        self.desk.screenshot("playing")
        wait_until(lambda: any("bars.avi (stopped)" in w.name for w in self.app.windows()), timeout=20,
                   what="the video to play to its end")
        self.desk.click_node(player)
        self.desk.key("Escape")
        self.no_dialog("bars.avi")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_a_double_click_on_a_looping_gif_plays_its_frames_in_turn_and_again_in_the_player_that_enter_closes(self):
        folder = self.in_home("Animations")
        os.makedirs(folder)
        # Three different pictures, a second each, as ImageMagick decodes them
        # from the GIF, which says to loop for ever.
        gif = os.path.join(folder, "spin.gif")
        subprocess.run(["convert", "-delay", "100", "(", "rose:", "-resize", "160x120!", ")",
                        "(", "rose:", "-resize", "160x120!", "-flip", ")",
                        "(", "rose:", "-resize", "160x120!", "-negate", ")", "-loop", "0", gif], check=True)
        frames = os.path.join(self.desk.outdir, "spin-frame-%d.png")
        subprocess.run(["convert", gif, "-coalesce", frames], check=True)
        frames = [frames % i for i in range(3)]
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        row = wait_until(lambda: self.file_table().find(role="table cell", name="spin.gif"), what="the GIF's row")
        self.desk.click_node(row, double=True)
        player = self.app.window("spin.gif", timeout=20)
        # The frames follow one another on the screen and, after the last, the first comes again.
        seen = []
        probe = os.path.join(self.desk.outdir, "spin-probe.png")

        def shown_frame():
            subprocess.run(["import", "-display", f":{self.desk.display}", "-window", "root", probe],
                           env=self.desk.env, check=True, stderr=subprocess.DEVNULL)
            for i, frame in enumerate(frames):
                if find_picture(probe, frame):
                    if not seen or seen[-1] != i:
                        seen.append(i)
                        if i == 1:
                            self.desk.screenshot("animation-playing")
                    # The second, the last, then the first again: in turn and looped. The first
                    # probes may come late into a loop (the window shows as the player starts).
                    return any(seen[k:k + 3] == [1, 2, 0] for k in range(len(seen)))
            return False
        try:
            wait_until(shown_frame, timeout=30, interval=0.1, what="the GIF's frames in turn, then its first again")
        except AssertionError as e:
            raise AssertionError(f"{e}; frames seen in turn: {seen}") from None
        self.desk.screenshot("animation-looped")
        self.desk.click_node(player)
        self.desk.key("Return")
        self.no_dialog("spin.gif")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_the_folder_listing_writes_the_listed_files_into_a_text_file(self):
        folder = self.in_home("Pictures", "listed")
        os.makedirs(folder)
        make_photo(os.path.join(folder, "daisy.jpg"), "160x120")
        os.makedirs(os.path.join(folder, "more"))
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        wait_until(lambda: self.file_table().find(role="table cell", name="daisy.jpg"), what="the daisy's row")
        cache = os.path.join(self.desk.home, ".cache", "kavren")
        self.choose("&File", "Folder &Listing")

        def listing():
            names = [n for n in os.listdir(cache) if n.startswith("kme") and n.endswith(".txt")] \
                if os.path.isdir(cache) else []
            return os.path.join(cache, names[0]) if names else None
        path = wait_until(listing, what="a listing file in the cache folder")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("daisy.jpg\t", text)
        self.assertIn("160 x 120 x 24", text)
        self.assertIn("[more]\t", text)
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)


class SettingsAndSlideShow(Browser):
    def test_the_settings_refuse_a_size_out_of_range_and_keep_one_within(self):
        self.start_browser(self.in_home(), quiet=True)
        self.choose("&View", "Setti&ngs...")
        sheet = self.dialog("Settings")
        self.desk.screenshot("settings")
        self.type_into(sheet, "Largest file kept (KB):", "5")
        self.press(sheet, "OK")
        box, _ = self.message_box(saying="from 10 to 500")
        self.close_box(box, "from 10 to 500")
        self.type_into(sheet, "Largest file kept (KB):", "200")
        self.press(sheet, "OK")
        self.no_dialog("Settings")
        self.choose("&View", "Setti&ngs...", how="keys")
        sheet = self.dialog("Settings")
        field = self.field(sheet, "Largest file kept (KB):")
        wait_until(lambda: field.text() == "200", what=f"the size kept as 200; the box says '{field.text()}'")
        self.press(sheet, "Cancel")
        self.no_dialog("Settings")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_a_slide_show_of_the_listed_pictures_runs_in_the_viewer(self):
        folder = self.in_home("Pictures", "show")
        os.makedirs(folder)
        first = make_photo(os.path.join(folder, "a-rose.png"), "160x120")
        make_photo(os.path.join(folder, "b-rose.png"), "120x90")
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        wait_until(lambda: self.file_table().find(role="table cell", name="b-rose.png"), what="the photographs listed")
        self.choose("&View", "Slide Sho&w...")
        dialog = self.dialog("Slide Show")
        self.desk.screenshot("slide-show-dialog")
        self.press(dialog, "OK")
        self.no_dialog("Slide Show")
        wait_until(lambda: next(iter(self.viewer_windows()), None), timeout=30, what="the viewer's window")
        wait_until(lambda: find_picture(self.desk.screenshot("slide-show"), first), timeout=20,
                   what="the first picture of the show on the screen")
        # Escape ends the show, which covers the screen; the browser is
        # seen again.
        self.desk.key("Escape")
        wait_until(lambda: not find_picture(self.desk.screenshot("after-show"), first), timeout=20,
                   what="the show to end")
        self.bring_forward()
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)
        wait_until(lambda: not self.viewer_windows(), timeout=20, what="the viewer to end with the browser")


class TreeCommands(Browser):
    def test_a_favourite_added_from_the_file_menu_is_listed_and_goes_to_its_folder(self):
        self.make_folders("Pictures/holiday", "Music")
        holiday = self.in_home("Pictures", "holiday")
        self.start_browser(holiday, quiet=True)
        self.assert_folder(holiday, "start")
        self.choose("&File", "Add to F&avourites")
        self.click_tree_item("Music")
        self.assert_folder(self.in_home("Music"), "a click on Music")
        items = self.open_menu("F&avourites")
        # The favourites, then the submenu that removes one.
        self.assertEqual([i.name for i in items], [holiday, "Remove Favourite"])
        self.desk.screenshot("favourites-menu")
        self.desk.key("Escape")
        self.assert_main_window_shows("the favourites menu closed")
        self.choose("F&avourites", holiday)
        self.assert_folder(holiday, "the favourite chosen")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_the_trees_context_menu_makes_a_new_folder_in_the_folder_clicked(self):
        self.make_folders("Pictures/party", "Pictures/holiday")
        self.start_browser(self.in_home("Pictures"), quiet=True)
        self.assert_folder(self.in_home("Pictures"), "start")
        self.widen_tree()
        party = self.tree_item("party")
        # The menu pops up at the pointer (the popup is not in the
        # accessibility tree): New Folder taken by its letter.
        self.click_tree_cell(party, button=3)
        self.desk.settle(0.6)
        self.desk.screenshot("tree-context-menu")
        self.desk.key("n")
        made = self.in_home("Pictures", "party", "New Folder")
        wait_until(lambda: os.path.isdir(made), what="the new folder inside party")
        self.assert_folder(made, "the new folder selected")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_the_trees_context_menu_renames_a_folder_by_its_label(self):
        self.make_folders("Pictures/party", "Pictures/holiday")
        self.start_browser(self.in_home("Pictures"), quiet=True)
        self.assert_folder(self.in_home("Pictures"), "start")
        self.widen_tree()
        party = self.tree_item("party")
        self.click_tree_cell(party, button=3)
        self.desk.settle(0.6)
        self.desk.key("e")
        self.desk.settle(0.6)
        self.desk.screenshot("label-edit")
        self.desk.key("ctrl+a")
        self.desk.type("feast")
        self.desk.key("Return")
        wait_until(lambda: os.path.isdir(self.in_home("Pictures", "feast")), what="the folder renamed")
        self.assertFalse(os.path.exists(self.in_home("Pictures", "party")))
        wait_until(lambda: self.tree().find(role="table cell", name="feast"), what="the tree to show the new name")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_new_window_opens_a_second_browser_on_the_current_folder(self):
        self.make_folders("Pictures/holiday")
        holiday = self.in_home("Pictures", "holiday")
        self.start_browser(holiday, quiet=True)
        self.assert_folder(holiday, "start")
        self.choose("&File", "New &Window")
        title = self.title_hint + holiday
        second = wait_until(lambda: next(iter(self.viewer_windows(title)), None), timeout=30,
                            what="the second browser's window")
        self.assertTrue(second.showing)
        self.desk.screenshot("second-window")
        # The person closes the second window by its window manager's key.
        wid = wait_until(lambda: subprocess.run(["xdotool", "search", "--name", "--all", "--onlyvisible", title],
                                                env=self.desk.env, capture_output=True, text=True).stdout.split(),
                         what="the X windows of that title")
        others = [w for w in wid if int(w) not in self.app.mapped_windows()]
        self.assertTrue(others, "the second window belongs to another program")
        subprocess.run(["xdotool", "windowactivate", "--sync", others[0], "key", "alt+F4"], env=self.desk.env,
                       check=True, timeout=10)
        wait_until(lambda: not self.viewer_windows(title), timeout=20, what="the second browser to close")
        self.assert_main_window_shows("the second window closed")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_send_by_mail_hands_the_selected_pictures_to_the_mail_program(self):
        folder = self.in_home("Pictures", "mail")
        os.makedirs(folder)
        rose = make_photo(os.path.join(folder, "rose.jpg"), "160x120")
        # The desktop's mail program: a handler of mailto: addresses that
        # keeps the address it is given.
        kept = os.path.join(self.work, "mailto.txt")
        handler = os.path.join(self.work, "kv-mail")
        with open(handler, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s' \"$1\" > '{kept}'\n")
        os.chmod(handler, 0o755)
        apps = os.path.join(self.desk.home, ".local/share/applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "kv-mail.desktop"), "w") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName=Mail\nExec={handler} %u\n"
                    "MimeType=x-scheme-handler/mailto;\n")
        with open(os.path.join(self.desk.home, ".config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/mailto=kv-mail.desktop\n")
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        row = wait_until(lambda: self.file_table().find(role="table cell", name="rose.jpg"), what="the rose's row")
        self.desk.click_node(row)
        wait_until(lambda: "Selected: 1 " in self.status() + " ", what="the rose selected")
        self.choose("&File", "Send by &Mail...")
        written(kept, timeout=20)
        with open(kept) as f:
            address = f.read()
        self.assertTrue(address.startswith("mailto:"), address)
        self.assertIn("attach=", address)
        self.assertIn("rose.jpg", address)
        self.assertIn(os.path.basename(folder), address)
        self.assert_main_window_shows("after the mail")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_delete_from_the_file_menu_sends_the_trees_folder_to_the_trash(self):
        self.make_folders("Pictures/party", "Pictures/holiday")
        self.start_browser(self.in_home("Pictures"), quiet=True)
        self.assert_folder(self.in_home("Pictures"), "start")
        self.widen_tree()
        party = self.in_home("Pictures", "party")
        self.click_tree_item("party")
        self.assert_folder(party, "party clicked in the tree")
        self.choose("&File", "&Delete")
        box, text = self.message_box(saying="party")
        self.desk.screenshot("tree-delete-asks")
        self.press(box, "Yes")
        wait_until(lambda: not os.path.exists(party), what="the folder to go")
        trashed = os.path.join(self.desk.home, ".local/share/Trash/files/party")
        self.assertTrue(os.path.isdir(trashed), "into the desktop's trash")
        self.assertTrue(os.path.isdir(self.in_home("Pictures", "holiday")), "its neighbour stays")
        wait_until(lambda: not self.tree().find(role="table cell", name="party"), what="the tree without it")
        self.assert_main_window_shows("after the delete")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)


class ViewCommands(Browser):
    def test_playing_videos_or_sounds_in_the_thumbnails_warns_until_the_box_is_ticked(self):
        self.make_folders("Pictures")
        self.start_browser(self.in_home("Pictures"), quiet=True)
        self.assert_folder(self.in_home("Pictures"), "start")
        for item, warning in (("Play &Videos in the Thumbnails", "Videos now play"),
                              ("Play So&unds in the Thumbnails", "Sounds now play")):
            with self.subTest(item=plain(item)):
                # On by default: the first choice turns it off, without a word.
                self.choose("&View", item)
                time.sleep(1.0)
                self.assertEqual(self.boxes_saying(warning), [], "turning it off warned")
                self.choose("&View", item)
                box, text = self.message_box(saying=warning)
                self.desk.screenshot(f"play-warning-{plain(item).split()[1].lower()}")
                tick = wait_until(lambda: box.find(role="check box", showing=True), what="the warning's tick box")
                self.desk.click_node(tick)
                wait_until(lambda: tick.checked, what="the tick")
                self.press(box, "OK")
                wait_until(lambda: not self.boxes_saying(warning), what="the warning to close")
                self.choose("&View", item)
                self.choose("&View", item)
                time.sleep(1.0)
                self.assertEqual(self.boxes_saying(warning), [], "the warning came again though it was ticked")
        self.assert_main_window_shows("after the toggles")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_open_pictures_in_the_viewer_is_a_check_the_menu_shows_turned_off_and_on(self):
        self.make_folders("Pictures")
        self.start_browser(self.in_home("Pictures"), quiet=True)
        self.assert_folder(self.in_home("Pictures"), "start")
        item = "&Open Pictures in the Viewer"

        def ticked():
            items = self.open_menu("&View", "click", watch=0.2)
            node = next(i for i in items if i.name == plain(item))
            state = node.checked
            self.desk.key("Escape")
            wait_until(lambda: self.popup_items("&View") is None, what="the View menu to close")
            return state

        first = ticked()
        self.choose("&View", item)
        self.assertNotEqual(ticked(), first, "the check did not change")
        self.choose("&View", item)
        self.assertEqual(ticked(), first, "the check did not come back")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_start_the_picture_viewer_opens_an_empty_viewer(self):
        self.make_folders("Pictures")
        self.start_browser(self.in_home("Pictures"), quiet=True)
        self.assert_folder(self.in_home("Pictures"), "start")
        self.assertEqual(self.viewer_windows(), [], "no viewer before")
        self.choose("&View", "Start the &Picture Viewer")
        viewer = wait_until(lambda: next(iter(self.viewer_windows()), None), timeout=30, what="the viewer's window")
        self.assertTrue(viewer.showing)
        self.desk.screenshot("viewer-started")
        wid = wait_until(lambda: [w for w in subprocess.run(
            ["xdotool", "search", "--name", "--all", "--onlyvisible", "Kavren Viewer"], env=self.desk.env,
            capture_output=True, text=True).stdout.split() if int(w) not in self.app.mapped_windows()],
            what="the viewer's X window")
        subprocess.run(["xdotool", "windowactivate", "--sync", wid[0], "key", "alt+F4"], env=self.desk.env,
                       check=True, timeout=10)
        wait_until(lambda: not self.viewer_windows(), timeout=20, what="the viewer to close")
        self.assert_main_window_shows("the viewer closed")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)


class Printing(Browser):
    def test_contact_sheets_of_the_listed_pictures_print_to_a_pdf_file_through_the_print_program(self):
        folder = self.in_home("Pictures", "sheets")
        os.makedirs(folder)
        for name in ("a-rose.png", "b-rose.png"):
            make_photo(os.path.join(folder, name), "160x120")
        pdf = os.path.join(self.work, "contact.pdf")
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        wait_until(lambda: self.file_table().find(role="table cell", name="b-rose.png"), what="the photographs listed")
        self.choose("&File", "&Print Contact Sheets...")
        dialog = wait_until(lambda: next(iter(self.viewer_windows("Print Contact Sheets")), None), timeout=30,
                            what="the print program's dialog")
        self.pick(self.field(dialog, "Name:"), "PDF file")
        self.desk.screenshot("print-dialog")
        self.press(dialog, "OK")
        save = wait_until(lambda: next((w for w in self.viewer_windows("") if "Print Contact Sheets" not in w.name
                                        and w.find(name="File name:", showing=True)), None),
                          what="the dialog asking for the PDF file")
        self.type_into(save, "File name:", pdf)
        self.desk.key("Return")
        written(pdf, timeout=60)
        wait_until(lambda: "Pages:" in subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout,
                   timeout=30, what="a complete PDF file")
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True).stdout
        self.assertIn("a-rose.png", text)
        self.assertIn("b-rose.png", text)
        # The end of the job lets the print program go.
        wait_until(lambda: not self.viewer_windows("Kavren Media Explorer Print"), timeout=30,
                   what="the print program to end with its job")
        self.assert_main_window_shows("after printing")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)


class Chosen(Browser):
    """What a person does to the files a thumbnail stands for: its menu by
    keys and by the right button, Rename, the Delete key, and the counts."""

    def photos(self, *names):
        folder = self.in_home("Pictures")
        os.makedirs(folder, exist_ok=True)
        for name in names:
            make_photo(os.path.join(folder, name), "300x200")
        return folder

    def cell_point(self, index):
        """The middle of the picture of a thumbnail of the grid's first row,
        which lies below the file table (cells 110 pixels wide)."""
        tx, ty, tw, th = self.file_table().extents
        return tx + 10 + 55 + index * 110, ty + th + 12 + 40

    def trashed(self, name):
        return os.path.exists(os.path.join(self.desk.home, ".local", "share", "Trash", "files", name))

    def start_in(self, folder, *names):
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        for name in names:
            wait_until(lambda: self.file_table().find(role="table cell", name=name), what=f"the row of {name}")
        self.desk.settle(1.0)

    def assert_counts(self, media, listed, step):
        wait_until(lambda: f"Media: {media}" in self.status() and f"Listed: {listed}" in self.status(),
                   what=f"the counts Media: {media}, Listed: {listed} ({step}); the status bar says '{self.status()}'")

    def test_delete_from_a_thumbnails_menu_by_keys_trashes_that_file_and_the_folder_stays(self):
        folder = self.photos("calm.jpg", "storm.jpg")
        self.start_in(folder, "calm.jpg", "storm.jpg")
        self.desk.click(*self.cell_point(1))
        wait_until(lambda: "Selected: 1 " in self.status() + " ", what="the thumbnail selected")
        # Shift+F10, with Shift let go while the menu is open, then Delete.
        self.desk.xdotool("keydown", "shift")
        self.desk.xdotool("key", "F10")
        self.desk.settle(0.8)
        self.desk.xdotool("keyup", "shift")
        self.desk.screenshot("thumbnail-menu-by-keys")
        self.desk.key("d")
        box, text = self.message_box(saying="trash")
        self.assertIn("storm.jpg", text, "the question names the file, not the folder")
        self.desk.screenshot("delete-question")
        self.press(box, "Yes")
        wait_until(lambda: self.trashed("storm.jpg"), what="the picture in the trash")
        self.assertTrue(os.path.isfile(os.path.join(folder, "calm.jpg")), "the rest of the folder stays")
        self.assertFalse(self.trashed("Pictures"), "the folder stays")
        self.assert_counts(1, 1, "after the delete")
        self.desk.screenshot("after-delete")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_a_right_click_on_a_thumbnail_opens_its_menu_whose_rename_renames(self):
        folder = self.photos("before.jpg")
        self.start_in(folder, "before.jpg")
        before = self.desk.screenshot("before-right-click")
        self.desk.click(*self.cell_point(0), button=3)
        self.desk.settle(0.8)
        self.desk.screenshot("thumbnail-menu")
        x, y = self.cell_point(0)
        self.assertTrue(self.screen_changed(before, (x, y, 120, 200)), "a menu opened at the pointer")
        # Rename, by its letter: enabled, it opens the name's edit.
        self.desk.key("n")
        self.desk.settle(0.5)
        self.desk.key("ctrl+a")
        self.desk.type("after.jpg")
        self.desk.key("Return")
        wait_until(lambda: os.path.isfile(os.path.join(folder, "after.jpg")), what="the file renamed")
        self.assertFalse(os.path.exists(os.path.join(folder, "before.jpg")))
        wait_until(lambda: self.file_table().find(role="table cell", name="after.jpg"), what="the row renamed")
        self.desk.screenshot("renamed")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_the_delete_key_trashes_the_selection_and_shift_delete_deletes_it_for_good(self):
        folder = self.photos("one.jpg", "two.jpg", "three.jpg")
        self.start_in(folder, "one.jpg", "two.jpg", "three.jpg")
        self.assert_counts(3, 3, "start")
        # In the grid: the thumbnail clicked, then Delete.
        self.desk.click(*self.cell_point(0))
        wait_until(lambda: "Selected: 1 " in self.status() + " ", what="the thumbnail selected")
        self.desk.key("Delete")
        box, text = self.message_box(saying="trash")
        self.press(box, "Yes")
        wait_until(lambda: self.trashed("one.jpg"), what="one.jpg in the trash")
        self.assert_counts(2, 2, "after Delete")
        # In the table: a row clicked, then Shift+Delete, for good.
        row = wait_until(lambda: self.file_table().find(role="table cell", name="two.jpg"), what="the row two.jpg")
        self.desk.click_node(row)
        wait_until(lambda: "Selected: 1 " in self.status() + " ", what="the row selected")
        self.desk.key("shift+Delete")
        box, text = self.message_box(saying="two.jpg")
        self.press(box, "Yes")
        wait_until(lambda: not os.path.exists(os.path.join(folder, "two.jpg")), what="two.jpg deleted")
        self.assertFalse(self.trashed("two.jpg"), "Shift+Delete deletes for good")
        self.assertTrue(os.path.isfile(os.path.join(folder, "three.jpg")))
        self.assert_counts(1, 1, "after Shift+Delete")
        self.desk.screenshot("after-delete-keys")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_a_pngs_transparency_shows_the_cell_and_an_mp4_its_frame(self):
        folder = self.in_home("Pictures")
        os.makedirs(folder)
        # The right half transparent over dark slate values a viewer must not show.
        subprocess.run(["convert", "-size", "200x150", "xc:rgba(47,79,79,0)", "-fill", "rgba(230,30,30,1)",
                        "-draw", "rectangle 0,0 99,149", os.path.join(folder, "clear.png")], check=True)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25",
                        "-t", "1", "-pix_fmt", "yuv420p", os.path.join(folder, "clip.mp4")], check=True)
        self.start_in(folder, "clear.png", "clip.mp4")

        def box(index):
            x, y = self.cell_point(index)
            return f"80x56+{x - 40}+{y - 28}"

        def pixels(index):
            w, h, data = rgb(self.desk.screenshot("thumbnails"), box(index))
            return [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]

        def shows_png():
            seen = pixels(0)
            return any(r > 180 and g < 80 for r, g, b in seen)
        wait_until(shows_png, timeout=20, what="the PNG's thumbnail")
        slate = [p for p in pixels(0) if abs(p[0] - 47) < 12 and abs(p[1] - 79) < 12 and abs(p[2] - 79) < 12]
        self.assertEqual(slate, [], "the hidden colour of the transparent pixels shows")
        # The test picture's colour bars, not a generic icon.
        def frame_shown():
            seen = pixels(1)
            return sum(1 for p in seen if max(p) - min(p) > 60) > len(seen) // 2
        wait_until(frame_shown, timeout=20, what="the MP4's frame filling its thumbnail")
        self.desk.screenshot("png-and-mp4")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)


class SoundServer:
    """A sound server on the scenario's desktop, where its programs look for
    one (its runtime folder): pulseaudio with a null sink, whose monitor
    parec records."""

    def __init__(self, desk):
        self.desk = desk
        self.socket = os.path.join(desk.env["XDG_RUNTIME_DIR"], "pulse", "native")
        log = open(os.path.join(desk.outdir, "pulseaudio.log"), "w")
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--log-target=stderr", "-L", "module-native-protocol-unix auth-anonymous=1",
             "-L", "module-null-sink sink_name=speakers norewinds=1 rate=44100 channels=2"],
            env=desk.env, stdout=subprocess.DEVNULL, stderr=log)
        self.recorder = None

        def answers():
            if self.proc.poll() is not None:
                raise AssertionError("pulseaudio ended: " + open(log.name).read())
            return subprocess.run(["pactl", "info"], env=desk.env, capture_output=True).returncode == 0
        wait_until(answers, timeout=15, what="the sound server to answer")

    def record(self):
        self.recorded = os.path.join(self.desk.home, "heard.raw")
        self.recorder = subprocess.Popen(
            ["parec", "--device=speakers.monitor", "--format=s16le", "--rate=44100", "--channels=1", "--raw"],
            env=self.desk.env, stdout=open(self.recorded, "wb"), stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.getsize(self.recorded) > 4410, what="the recorder to listen")

    def heard(self):
        """The samples recorded until now."""
        self.recorder.terminate()
        self.recorder.wait()
        with open(self.recorded, "rb") as f:
            data = f.read()
        return [int.from_bytes(data[i:i + 2], "little", signed=True) for i in range(0, len(data) - 1, 2)]

    def stop(self):
        if self.recorder and self.recorder.poll() is None:
            self.recorder.terminate()
            self.recorder.wait()
        self.proc.terminate()
        self.proc.wait()


class Sound(Browser):
    def make_tone(self, path, seconds):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=44100", "-t", str(seconds), path], check=True)

    def test_a_double_click_on_a_sounds_row_plays_it_where_it_is_heard(self):
        folder = self.in_home("Music")
        os.makedirs(folder)
        self.make_tone(os.path.join(folder, "chime.wav"), 1.5)
        self.start_browser(folder, quiet=True)
        # The desktop gets its sound server once the browser runs.
        server = SoundServer(self.desk)
        self.addCleanup(server.stop)
        self.assert_folder(folder, "start")
        row = wait_until(lambda: self.file_table().find(role="table cell", name="chime.wav"), what="the sound's row")
        server.record()
        self.desk.click_node(row, double=True)
        player = self.app.window("chime.wav (playing)", timeout=20)
        self.desk.screenshot("sound-playing")
        wait_until(lambda: any("chime.wav (stopped)" in w.name for w in self.app.windows()), timeout=20,
                   what="the sound to play to its end")
        heard = server.heard()
        loud = [i for i, v in enumerate(heard) if abs(v) > 2000]
        self.assertTrue(loud, "nothing was heard")
        # A second and a half of the 440 Hz tone: its crossings of zero.
        tone = heard[loud[0]:loud[-1]]
        self.assertAlmostEqual(len(tone) / 44100, 1.5, delta=0.1)
        crossings = sum(1 for a, b in zip(tone, tone[1:]) if a < 0 <= b)
        self.assertAlmostEqual(crossings / (len(tone) / 44100), 440, delta=10)
        self.desk.click_node(player)
        self.desk.key("Escape")
        self.no_dialog("chime.wav")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_without_a_sound_server_the_player_says_there_is_no_sound_output(self):
        folder = self.in_home("Music")
        os.makedirs(folder)
        self.make_tone(os.path.join(folder, "chime.wav"), 3)
        # A server named that is not there: none is started for the browser.
        self.desk.env["PULSE_SERVER"] = "unix:" + os.path.join(self.desk.home, "no-such-server")
        self.start_browser(folder, quiet=True)
        self.assert_folder(folder, "start")
        row = wait_until(lambda: self.file_table().find(role="table cell", name="chime.wav"), what="the sound's row")
        self.desk.click_node(row, double=True)
        player = self.app.window("chime.wav (no sound output)", timeout=10)
        self.desk.screenshot("no-sound-output")
        self.desk.click_node(player)
        self.desk.key("Return")
        self.no_dialog("chime.wav")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)


class Changes(Browser):
    """The disk changed under the browser by a shell, as a person's other
    programs change it."""

    photos = Chosen.photos
    start_in = Chosen.start_in
    assert_counts = Chosen.assert_counts

    def table_files(self, suffix):
        return [n.name for n in self.file_table().find_all(role="table cell") if n.name.endswith(suffix)]

    def test_fifty_pictures_copied_in_and_deleted_again_show_as_fifty_more_and_then_none(self):
        folder = self.photos("seed.jpg")
        self.start_in(folder, "seed.jpg")
        self.assert_counts(1, 1, "start")
        copies = [os.path.join(folder, f"copy {i:02d}.jpg") for i in range(50)]
        subprocess.run(["sh", "-c", 'for f in "$@"; do cp "$0" "$f"; done', os.path.join(folder, "seed.jpg")] + copies,
                       check=True)
        self.assert_counts(51, 51, "after 50 copied in")
        wait_until(lambda: len(self.table_files(".jpg")) == 51,
                   what=f"51 rows; the table lists {len(self.table_files('.jpg'))}")
        self.desk.screenshot("fifty-copied")
        subprocess.run(["rm", "--"] + copies, check=True)
        self.assert_counts(1, 1, "after the 50 deleted")
        wait_until(lambda: self.table_files(".jpg") == ["seed.jpg"],
                   what=f"only the seed's row; the table lists {self.table_files('.jpg')}")
        self.desk.screenshot("fifty-deleted")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_a_folder_made_while_its_parent_is_shown_opens_by_a_double_click_and_by_enter(self):
        self.make_folders("Pictures/old")
        pictures = self.in_home("Pictures")
        self.start_browser(pictures, quiet=True)
        self.assert_folder(pictures, "start")
        self.assert_folder_count(1, "Pictures")
        for made, how in (("new album", "double"), ("newer", "Return")):
            os.makedirs(os.path.join(pictures, made))
            row = wait_until(lambda: self.file_table().find(role="table cell", name=made), what=f"the row of {made}")
            if how == "double":
                self.desk.click_node(row, double=True)
            else:
                self.desk.click_node(row)
                self.desk.settle(0.5)
                self.desk.key("Return")
            self.assert_folder(os.path.join(pictures, made), f"{made} opened by {how}")
            self.desk.screenshot(f"opened-{how}")
            self.desk.key("alt+Left")
            self.assert_folder(pictures, f"back from {made}")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)

    def test_two_folders_whose_names_differ_only_in_case_each_open_by_a_double_click(self):
        self.make_folders("Shots/pics", "Shots/Pics")
        make_photo(self.in_home("Shots", "pics", "small.jpg"), "160x120")
        make_photo(self.in_home("Shots", "Pics", "large.jpg"), "320x240")
        shots = self.in_home("Shots")
        self.start_browser(shots, quiet=True)
        self.assert_folder(shots, "start")
        self.assert_folder_count(2, "Shots")
        for name, inside in (("pics", "small.jpg"), ("Pics", "large.jpg"), ("pics", "small.jpg")):
            row = wait_until(lambda: self.file_table().find(role="table cell", name=name), what=f"the row of {name}")
            self.desk.click_node(row, double=True)
            self.assert_folder(os.path.join(shots, name), f"a double click on {name}")
            wait_until(lambda: self.file_table().find(role="table cell", name=inside), what=f"{inside} in {name}")
            self.desk.screenshot(f"opened-{name}")
            self.desk.key("alt+Left")
            self.assert_folder(shots, f"back from {name}")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()


class PaneKeys(Browser):
    """The keys between the panes as a person uses them: Ctrl+T to the folder
    tree, Tab and F6 on to the file table and the thumbnails, Shift with them
    back; the arrows move the selection in the pane reached, and the bars
    beside the pane with the focus are drawn in the highlight colour."""

    photos = Chosen.photos
    start_in = Chosen.start_in

    @staticmethod
    def highlighted(shot, box):
        """The pixels of the box (x, y, w, h) of a screenshot in a highlight
        colour (blue), as offsets into it."""
        w, h, data = rgb(shot, "{2}x{3}+{0}+{1}".format(*box))
        return [(i % w, i // w) for i in range(w * h)
                if data[3 * i + 2] >= data[3 * i] + 60 and data[3 * i + 2] >= 120]

    def selected(self):
        """The files whose rows the table shows selected (its selection is
        seen on the screen only): the name drawn on the highlight."""
        shot = self.desk.screenshot("selection")
        names = []
        for cell in self.file_table().find_all(role="table cell"):
            x, y, w, h = cell.extents
            if cell.name.endswith(".jpg") and w > 8 and h > 4:
                box = (x + 2, y + 1, min(w, 60) - 4, h - 2)
                if len(self.highlighted(shot, box)) > box[2] * box[3] // 2:
                    names.append(cell.name)
        return names

    def assert_selected(self, names, step):
        seen = []

        def shown():
            seen[:] = self.selected()
            return seen == names and "Selected: 1 " in self.status() + " "
        wait_until(shown, what=f"{names} selected ({step}); selected {seen}, the status bar says '{self.status()}'")

    def marks(self, name):
        """Where the screen shows the highlight colour: the rows of the bar
        between the file table and the thumbnails, and the columns of the bar
        between the folder tree and the thumbnails, as offsets into them."""
        shot = self.desk.screenshot(name)
        tx, ty, tw, th = self.file_table().extents
        lx, ly, lw, lh = self.tree().extents
        top, bottom = ty + th + 20, min(ty + th + 60, ly + lh - 10)
        self.assertGreater(bottom, top, "the tree reaches down beside the thumbnails")
        # Right of the thumbnails' first cells, above their row.
        bar = (tx + tw * 3 // 4, ty + th - 2, tw // 5, 11)
        gap = (lx + lw - 3, top, tx - lx - lw + 6, bottom - top)
        return (sorted({y for x, y in self.highlighted(shot, bar)}),
                sorted({x for x, y in self.highlighted(shot, gap)}))

    def wait_marks(self, name, want):
        """The marks once they show what want says (a function of the rows
        and the columns)."""
        seen = []

        def shown():
            seen[:] = [self.marks(name)]
            return want(*seen[0])
        wait_until(shown, what=f"the focus mark of the {name}; rows and columns in the highlight: {seen}")
        return seen[0]

    def test_ctrl_t_then_tab_and_f6_go_round_the_panes_whose_arrows_move_the_selection_and_show_the_focus(self):
        folder = self.photos("a.jpg", "b.jpg", "c.jpg")
        self.start_in(folder, "a.jpg", "b.jpg", "c.jpg")
        # A click on the first thumbnail: the focus in the thumbnails.
        self.desk.click(*Chosen.cell_point(self, 0))
        self.assert_selected(["a.jpg"], "a click on its thumbnail")
        grid_rows, grid_cols = self.wait_marks("thumbnails", lambda rows, cols: rows and cols)

        self.desk.key("ctrl+t")
        rows, tree_cols = self.wait_marks("tree", lambda rows, cols: cols and not rows)
        self.assertLess(max(tree_cols), min(grid_cols), "the tree's mark lies left of the thumbnails'")

        self.desk.key("Tab")
        table_rows, cols = self.wait_marks("table", lambda rows, cols: rows and not cols)
        self.assertLess(max(table_rows), min(grid_rows), "the table's mark lies above the thumbnails'")
        self.desk.key("Down")
        self.assert_selected(["b.jpg"], "Down in the file table")

        self.desk.key("Tab")
        self.wait_marks("thumbnails by Tab", lambda rows, cols: (rows, cols) == (grid_rows, grid_cols))
        self.desk.key("Right")
        self.assert_selected(["c.jpg"], "Right in the thumbnails")

        self.desk.key("shift+Tab")
        self.wait_marks("table by Shift+Tab", lambda rows, cols: rows == table_rows and not cols)
        self.desk.key("Up")
        self.assert_selected(["b.jpg"], "Up in the file table")

        self.desk.key("F6")
        self.wait_marks("thumbnails by F6", lambda rows, cols: (rows, cols) == (grid_rows, grid_cols))
        self.desk.key("Left")
        self.assert_selected(["a.jpg"], "Left in the thumbnails")

        # Round past the ends: Tab from the thumbnails to the tree, Shift+F6
        # from the tree to the thumbnails.
        self.desk.key("Tab")
        self.wait_marks("tree by Tab", lambda rows, cols: cols == tree_cols and not rows)
        self.desk.key("shift+F6")
        self.wait_marks("thumbnails by Shift+F6", lambda rows, cols: (rows, cols) == (grid_rows, grid_cols))
        self.desk.key("Right")
        self.assert_selected(["b.jpg"], "Right in the thumbnails again")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0)
