"""What the scenarios share: a desktop per scenario, the program started
from the installed prefix (or the build's bin/), and the steps a person takes
with menus, dialogs and files, each checked on the screen."""
import os
import re
import subprocess
import time
import unittest

from desktop import DEFAULT_TIMEOUT, Desktop, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
# Where the scenarios' logs and screenshots go, and where the programs lie
# (run.sh sets both).
OUT = os.environ.get("ACCEPTANCE_OUT", os.path.join(HERE, "..", "build", "acceptance"))
PREFIX_BIN = os.environ.get("ACCEPTANCE_BIN", "")
BUILD_BIN = os.environ.get("ACCEPTANCE_BUILD_BIN", "")


def plain(text):
    """A menu or button text as the screen shows it: no mnemonic marks, no
    accelerator after a tab."""
    return text.split("\t")[0].replace("&", "")


def rgb(path, geometry=None):
    """(width, height, bytes) of a picture decoded by ImageMagick, an
    independent decoder, as 8-bit RGB."""
    args = ["convert", path]
    if geometry:
        args += ["-crop", geometry, "+repage"]
    size = subprocess.run(["identify", "-format", "%w %h\n", path + "[0]"], capture_output=True, text=True,
                          check=True).stdout.split()
    data = subprocess.run(args + ["-alpha", "off", "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    w, h = int(size[0]), int(size[1])
    if geometry:
        m = re.match(r"(\d+)x(\d+)", geometry)
        w, h = int(m.group(1)), int(m.group(2))
    return w, h, data


def find_picture(screen_png, picture_path):
    """Where the picture lies on the screen pixel for pixel, or None."""
    sw, sh, screen = rgb(screen_png)
    pw, ph, pic = rgb(picture_path)
    rows = [pic[y * pw * 3:(y + 1) * pw * 3] for y in range(ph)]
    stride = sw * 3
    start = 0
    while True:
        at = screen.find(rows[0], start)
        if at < 0:
            return None
        y, x3 = divmod(at, stride)
        if x3 % 3 == 0 and x3 // 3 + pw <= sw and y + ph <= sh:
            x = x3 // 3
            if all(screen[(y + r) * stride + x * 3:(y + r) * stride + x * 3 + pw * 3] == rows[r]
                   for r in range(1, ph)):
                return x, y
        start = at + 1


class Scenario(unittest.TestCase):
    """One scenario: a desktop of its own, torn down with a last screenshot."""

    program = None

    def setUp(self):
        out = os.path.join(OUT, self.program, self._testMethodName)
        self.desk = Desktop(out)
        self.desk.start()
        self.addCleanup(self._finish)
        self.work = os.path.join(out, "files")
        os.makedirs(self.work, exist_ok=True)

    def _finish(self):
        try:
            self.desk.screenshot("last")
        finally:
            self.desk.stop()

    def start(self, *args, bin_dir=None):
        path = os.path.join(bin_dir or PREFIX_BIN, self.program)
        self.app = self.desk.run(path, *args)
        self.main = self.app.window(self.title_hint)
        return self.app

    title_hint = ""

    # ---- the main window ----
    def main_window(self):
        return self.app.window(self.title_hint)

    def assert_main_window_shows(self, step):
        """After each step the program runs and its main window is on screen."""
        self.assertTrue(self.app.alive(), f"{self.program} ended after {step}:\n{self.app.output()[-2000:]}")
        wait_until(lambda: any(w.name and self.title_hint in w.name for w in self.app.windows())
                   and self.app.mapped_windows(), what=f"the main window after {step}")

    # ---- menus ----
    def menu_bar(self):
        return wait_until(lambda: self.main_window().find(role="menu bar"), what="the menu bar")

    def menu_title(self, title):
        return wait_until(lambda: self.menu_bar().find(role="menu item", name=plain(title)),
                          what=f"the menu title {plain(title)}")

    def popup(self, title):
        """The popup of a menu title once it shows with its items."""
        def showing():
            item = self.menu_bar().find(role="menu item", name=plain(title))
            pop = item.find(role="popup menu") if item else None
            if pop and pop.showing and pop.extents[2] > 0:
                items = [c for c in pop.children() if c.role == "menu item" and c.name]
                return (pop, items) if items else None
            return None
        return wait_until(showing, what=f"the {plain(title)} menu to open")

    def assert_menu_stays_open(self, title, how):
        pop, items = self.popup(title)
        windows = len(self.app.mapped_windows())
        time.sleep(0.6)  # a popup that flashes and goes is gone by now
        pop2, items2 = self.popup(title)
        self.assertGreaterEqual(len(self.app.mapped_windows()), windows,
                                f"the {plain(title)} menu closed by itself ({how})")
        self.assertEqual([i.name for i in items], [i.name for i in items2])
        return items2

    def open_menu(self, title, how="click"):
        if how == "click":
            self.desk.click_node(self.menu_title(title))
        else:
            key = self.menu_title(title).acc.queryAction().getKeyBinding(0)
            self.desk.key(key.lower().replace("alt+", "alt+"))
        return self.assert_menu_stays_open(title, how)

    def choose(self, title, item, how="click"):
        """A menu command, the way a person picks it: the title, then the
        item, by mouse or by keyboard (Alt+letter, then the item's letter)."""
        items = self.open_menu(title, how)
        wanted = plain(item)
        target = next((i for i in items if i.name == wanted or i.name.startswith(wanted + "\t")), None)
        self.assertIsNotNone(target, f"{wanted} is not in the {plain(title)} menu: {[i.name for i in items]}")
        if how == "click":
            self.desk.click_node(target)
        else:
            letter = re.search(r"&(\w)", item)
            self.assertIsNotNone(letter, f"{item} has no mnemonic")
            self.desk.key(letter.group(1).lower())

    # ---- dialogs ----
    def dialog(self, contains, timeout=DEFAULT_TIMEOUT):
        return self.app.window(contains, timeout=timeout)

    def no_dialog(self, contains, timeout=DEFAULT_TIMEOUT):
        wait_until(lambda: not any(contains in w.name for w in self.app.windows()), timeout,
                   what=f"the window '{contains}' to close")

    def field(self, window, label):
        """The text field beside a label, as a person finds it."""
        def look():
            lab = window.find(name=label, role="filler") or window.find(name=label, role="label")
            if not lab:
                return None
            lx, ly, lw, lh = lab.extents
            best = None
            for n in window.find_all(showing=True):
                if n.role not in ("text", "combo box", "spin button"):
                    continue
                x, y, w, h = n.extents
                if x >= lx + lw - 2 and y < ly + lh and y + h > ly:
                    if best is None or x < best.extents[0]:
                        best = n
            return best
        return wait_until(look, what=f"the field '{label}'")

    def type_into(self, window, label, text):
        f = self.field(window, label)
        self.desk.click_node(f)
        self.desk.key("ctrl+a")
        self.desk.type(text)

    def press(self, window, button):
        b = wait_until(lambda: window.find(role="push button", name=button, showing=True),
                       what=f"the button '{button}'")
        self.desk.click_node(b)

    def message_box(self, timeout=DEFAULT_TIMEOUT, saying=None):
        """The message box a program shows: its window and its text; with
        saying, the one whose text holds those words (a box over a dialog)."""
        def look():
            for w in self.app.windows():
                if w.find(role="push button", showing=True) and not w.find(role="menu bar"):
                    texts = [n.name for n in w.find_all(showing=True) if n.role in ("filler", "label") and n.name
                             and n.name != w.name]
                    if texts and (saying is None or saying in " ".join(texts)):
                        return w, " ".join(texts)
            return None
        return wait_until(look, timeout, what=f"a message box saying '{saying}'" if saying else "a message box")
