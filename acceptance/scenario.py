"""What the scenarios share: a desktop per scenario, the program started
from the installed prefix (or the build's bin/), and the steps a person takes
with menus, dialogs and files, each checked on the screen."""
import os
import re
import subprocess
import time
import unittest

from desktop import DEFAULT_TIMEOUT, Desktop, alt_drag, frame_extents, wait_until, work_area, x_property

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


def make_photo(path, size="300x200"):
    """A photograph-like picture (ImageMagick's built-in rose) at its size."""
    subprocess.run(["convert", "rose:", "-resize", f"{size}!", path], check=True)
    return path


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


# ---- what an outside decoder reads of a picture or a written file ----

def zbar(png):
    """The texts zbar decodes from a picture; a small picture (a preview on
    the screen) is also tried enlarged pixel for pixel, as a scanner held
    closer sees it."""
    tries = [png]
    small = int(subprocess.run(["identify", "-format", "%w", png], capture_output=True, text=True,
                               check=True).stdout) < 1200
    for factor in (2, 3) if small else ():
        big = f"{png[:-4]}-x{factor}.png"
        subprocess.run(["convert", png, "-filter", "point", "-resize", f"{factor * 100}%", "-bordercolor", "white",
                        "-border", "20", big], check=True)
        tries.append(big)
    for path in tries:
        r = subprocess.run(["zbarimg", "--raw", "-q", path], capture_output=True, text=True)
        found = [line.strip() for line in r.stdout.splitlines() if line.strip()]
        if found:
            return found
    return []


def picture_of(path):
    """A PNG of a written file as another program renders it: bitmaps as
    they are, metafiles through libwmf or libemf2svg, PDF through poppler."""
    base, ext = os.path.splitext(path)
    ext = ext.lower()
    png = base + "-rendered.png"
    if ext == ".bmp":
        subprocess.run(["convert", path, png], check=True)
    elif ext in (".wmf", ".emf"):
        svg = base + "-rendered.svg"
        if ext == ".wmf":
            subprocess.run(["wmf2svg", "-o", svg, path], check=True, capture_output=True)
        else:
            subprocess.run(["emf2svg-conv", "-i", path, "-o", svg], check=True, capture_output=True)
        subprocess.run(["convert", "-density", "300", "-background", "white", "-flatten", svg, png], check=True,
                       capture_output=True)
    elif ext == ".pdf":
        subprocess.run(["pdftoppm", "-png", "-r", "300", "-singlefile", path, base + "-rendered"], check=True)
    else:
        raise ValueError(f"no outside renderer for {path}")
    return png


def decodes_to(png, expected):
    """Whether zbar reads a text holding the expected one (a check
    character that the symbology carries may follow); expected may be a
    tuple of the forms a decoder may give."""
    forms = expected if isinstance(expected, tuple) else (expected,)
    return any(form in text for text in zbar(png) for form in forms)


def written(path, timeout=10):
    """The file once it exists and has stopped growing."""
    def done():
        if not os.path.exists(path) or os.path.getsize(path) == 0:
            return False
        size = os.path.getsize(path)
        time.sleep(0.1)
        return os.path.getsize(path) == size
    wait_until(done, timeout, what=f"{path} to be written")
    return path


# ---- where a picture holds ink ----

def ink_rows(png, margin=3):
    """(width, dark-pixel map, bands of rows holding ink) of a crop; the
    outer margin, where the preview draws its frame, is left out. The red
    channel decides, so the red magnification note counts as paper."""
    w, h, data = rgb(png)
    dark = [[data[(y * w + x) * 3] < 128 for x in range(w)] for y in range(h)]
    bands, start = [], None
    for y in range(margin, h - margin):
        inked = any(dark[y][margin:w - margin])
        if inked and start is None:
            start = y
        if not inked and start is not None:
            bands.append((start, y - 1))
            start = None
    if start is not None:
        bands.append((start, h - margin - 1))
    return w, dark, bands


def band_ink(w, dark, band, margin=3):
    """(ink pixels, box width, box height) of one band of rows."""
    xs = [x for y in range(band[0], band[1] + 1) for x in range(margin, w - margin) if dark[y][x]]
    if not xs:
        return 0, 0, 0
    return len(xs), max(xs) - min(xs) + 1, band[1] - band[0] + 1


def bar_columns(png):
    """How many columns of the crop hold ink: a code shows as many."""
    w, dark, bands = ink_rows(png)
    return sum(1 for x in range(3, w - 3) if any(row[x] for row in dark[3:-3]))


class Scenario(unittest.TestCase):
    """One scenario: a desktop of its own, torn down with a last screenshot."""

    program = None

    def setUp(self):
        out = os.path.join(OUT, self.program, self._testMethodName)
        self.desk = Desktop(out, name=self.program)
        self._faults_before = self._faults()
        self.addCleanup(self._finish)
        self.desk.start()
        self.work = os.path.join(out, "files")
        os.makedirs(self.work, exist_ok=True)

    def _faults(self):
        """The failures and errors the run has reported until now (each is
        reported as it happens, before the clean-ups)."""
        result = getattr(getattr(self, "_outcome", None), "result", None)
        return len(getattr(result, "failures", ())) + len(getattr(result, "errors", ()))

    def _finish(self):
        try:
            if getattr(self.desk, "display", None):
                self.desk.screenshot("last")
        finally:
            # A failed scenario's home stays for a person to look into.
            self.desk.stop(keep_home=self._faults() > self._faults_before)

    def lock_folder(self, folder):
        """Makes the folder one the program cannot write to, as a person's
        read-only folder is: its permissions, and for a superuser (whom
        permissions do not stop) the immutable attribute; undone at the end."""
        os.chmod(folder, 0o555)
        if os.geteuid() == 0:
            subprocess.run(["chattr", "+i", folder], check=True)
        self.addCleanup(self.unlock_folder, folder)

    def unlock_folder(self, folder):
        if os.geteuid() == 0:
            subprocess.run(["chattr", "-i", folder], check=False)
        os.chmod(folder, 0o755)

    @staticmethod
    def folder_state(folder):
        """Each file of the folder with its bytes."""
        state = {}
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                state[name] = f.read()
        return state

    def start(self, *args, bin_dir=None):
        path = os.path.join(bin_dir or PREFIX_BIN, self.program)
        self.app = self.desk.run(path, *args)
        self.main = self.app.window(self.title_hint)
        return self.app

    title_hint = ""
    # What only the main window's title holds (the title hint when unset).
    main_title_mark = ""

    def is_main(self, window):
        """Whether a top-level window is the program's main window."""
        return (self.main_title_mark or self.title_hint) in window.name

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

    def assert_menu_stays_open(self, title, how, watch=0.6):
        pop, items = self.popup(title)
        windows = len(self.app.mapped_windows())
        time.sleep(watch)  # a popup that flashes and goes is gone by now
        pop2, items2 = self.popup(title)
        self.assertGreaterEqual(len(self.app.mapped_windows()), windows,
                                f"the {plain(title)} menu closed by itself ({how})")
        self.assertEqual([i.name for i in items], [i.name for i in items2])
        return items2

    def open_menu(self, title, how="click", watch=0.6):
        if how == "click":
            self.desk.click_node(self.menu_title(title))
        else:
            self.press_title_letter(title)
        return self.assert_menu_stays_open(title, how, watch)

    def title_key(self, node):
        return node.acc.queryAction().getKeyBinding(0).lower()

    def titles_sharing_letter(self, title):
        """The titles of the menu bar whose Alt and letter is the title's, in
        the bar's order."""
        key = self.title_key(self.menu_title(title))
        titles = [n for n in self.menu_bar().children() if n.role == "menu item"]
        return key, [n.name for n in titles if self.title_key(n) == key]

    def press_title_letter(self, title):
        """Alt and the title's letter: a letter of one title opens it; one
        that several titles share highlights them in turn, and Enter opens
        the highlighted one."""
        key, shared = self.titles_sharing_letter(title)
        for _ in range(shared.index(plain(title)) + 1):
            self.desk.key(key)
        if len(shared) > 1:
            self.desk.key("Return")

    def choose(self, title, item, how="click"):
        """A menu command, the way a person picks it: the title, then the
        item, by mouse or by keyboard (Alt+letter, then the item's letter)."""
        # The menus test watches each menu stay open; a command only needs it open.
        items = self.open_menu(title, how, watch=0.2)
        wanted = plain(item)
        target = next((i for i in items if i.name == wanted or i.name.startswith(wanted + "\t")), None)
        self.assertIsNotNone(target, f"{wanted} is not in the {plain(title)} menu: {[i.name for i in items]}")
        if how == "click":
            self.desk.click_node(target)
        else:
            letter = re.search(r"&(\w)", item)
            self.assertIsNotNone(letter, f"{item} has no mnemonic")
            self.press_menu_letter(title, target, letter.group(1).lower(), len(items))

    def popup_items(self, title):
        """The items of a title's popup while it shows, else None (also when
        the program or its main window went: the item was chosen)."""
        main = next((w for w in self.app.windows() if self.is_main(w)), None) if self.app.alive() else None
        bar = main.find(role="menu bar") if main else None
        bar_item = bar.find(role="menu item", name=plain(title)) if bar else None
        pop = bar_item.find(role="popup menu") if bar_item else None
        if not (pop and pop.showing and pop.extents[2] > 0):
            return None
        return [c for c in pop.children() if c.role == "menu item" and c.name]

    def press_menu_letter(self, title, target, letter, count):
        """An item's letter typed into its open popup. A letter that several
        items share moves the highlight to the next of them without choosing
        it (as menus do); typed again until the item is highlighted, Enter
        then chooses it."""
        for _ in range(count):
            before = [i.name for i in (self.popup_items(title) or []) if i.focused]
            self.desk.key(letter)

            def moved():
                items = self.popup_items(title)
                if items is None:
                    return "chosen"
                now = [i.name for i in items if i.focused]
                return ("highlighted", now[0]) if now and now != before else None
            outcome = wait_until(moved, timeout=3, what=f"'{letter}' to choose or highlight an item of {plain(title)}")
            if outcome == "chosen":
                return
            if outcome[1] == target.name:
                self.desk.key("Return")
                return
        self.fail(f"'{letter}' never reaches {target.name} in the {plain(title)} menu")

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

    def boxes_saying(self, text):
        """The windows besides the main one (those without a menu bar) that
        show the text."""
        return [w for w in self.app.windows() if not w.find(role="menu bar")
                and any(text in (n.name or "") for n in w.find_all(showing=True) if n.role in ("label", "filler"))]

    def close_box(self, box, saying):
        """OK on the message box, and the box gone."""
        self.press(box, "OK")
        wait_until(lambda: not self.boxes_saying(saying), what="the message to close")

    # ---- fields and lists ----
    def pick(self, combo, entry):
        """An entry of a drop-down list, clicked as a person picks it."""
        if combo.name == entry:
            return
        self.desk.click_node(combo)
        last = []

        def shown():
            # The list is placed after it shows: its entry is clicked once
            # it stands still inside the list.
            item = combo.find(role="list item", name=entry)
            box = combo.find(role="list")
            if not (item and box.showing and item.extents[2] > 0):
                return None
            bx, by, bw, bh = box.extents
            x, y, w, h = item.extents
            place = (item.extents, box.extents)
            steady = last and last[-1] == place and by <= y and y + h <= by + bh
            last.append(place)
            return item if steady else None
        opened = time.monotonic()
        target = wait_until(shown, interval=0.1, what=f"'{entry}' in the opened list")
        # A list takes no click close to where it was opened within a
        # double-click time of its opening (Qt's guard against a press that
        # opens it and selects at once); a person's hand is slower.
        time.sleep(max(0.0, 0.5 - (time.monotonic() - opened)))
        self.desk.click_node(target)
        wait_until(lambda: combo.name == entry, what=f"the box to show '{entry}'")

    def fields_in_row(self, label, window=None):
        """The text fields of a label's row, left to right."""
        window = window or self.main_window()

        def look():
            lab = window.find(name=label, role="filler", showing=True) or window.find(name=label, role="label")
            if not lab:
                return None
            lx, ly, lw, lh = lab.extents
            row = [n for n in window.find_all(role="text", showing=True)
                   if n.extents[0] >= lx + lw - 2 and n.extents[1] < ly + lh and n.extents[1] + n.extents[3] > ly]
            return sorted(row, key=lambda n: n.extents[0]) or None
        return wait_until(look, what=f"the fields beside '{label}'")

    def field_below(self, window, label, roles=("text", "combo box")):
        """The field under a label (labels set above their field)."""
        def look():
            lab = window.find(name=label, role="filler", showing=True)
            if not lab:
                return None
            lx, ly, lw, lh = lab.extents
            below = [n for n in window.find_all(showing=True)
                     if n.role in roles and n.extents[1] >= ly + lh - 2 and abs(n.extents[0] - lx) < 20]
            return min(below, key=lambda n: n.extents[1]) if below else None
        return wait_until(look, what=f"the field under '{label}'")

    def fill(self, node, text):
        self.desk.click_node(node)
        self.desk.key("ctrl+a")
        self.desk.type(text)

    def fill_path(self, node, path):
        """A path typed into a box that completes from the folders typed: the
        box lists each folder as the path reaches it, which takes a while in a
        crowded one (a /tmp of thousands), so the next step waits until the
        whole path is in."""
        self.fill(node, path)
        wait_until(lambda: node.text() == path, timeout=60, what=f"the whole path {path} in its box")

    def tab(self, sheet, name):
        tab = wait_until(lambda: sheet.find(role="page tab", name=name), what=f"the tab '{name}'")
        self.desk.click_node(tab)

    # ---- menus and the windows commands open ----
    def popup_showing(self, title):
        item = self.menu_bar().find(role="menu item", name=plain(title))
        pop = item.find(role="popup menu") if item else None
        return bool(pop and pop.showing and pop.extents[2] > 0)

    def command(self, title, item, button=None, how="click", opens=None):
        """A menu command as a person gives it, and the window it opens;
        when the menu will not serve, that is a failure of its own and the
        button beside the fields (or the given way) gives the command
        instead."""
        reached = False
        with self.subTest(command=f"{plain(title)} > {plain(item)}", how=how):
            self.choose(title, item, how)
            if opens:
                try:
                    self.other_window(opens, timeout=5)
                except AssertionError:
                    letter = re.search(r"&(\w)", item).group(1).upper() if how == "keys" else ""
                    self.fail(f"{plain(title)} > {plain(item)} ({how}) did not open '{opens}'"
                              + (f"; after {letter} the menu stays open (another item takes that letter?)"
                                 if letter and self.popup_showing(title) else "")
                              + ("; the menu stays open" if not letter and self.popup_showing(title) else ""))
            reached = True
        if not reached:
            if self.popup_showing(title):
                self.desk.key("Escape")
            if callable(button):
                button()
            elif button:
                self.press(self.main_window(), button)
            else:
                self.fail(f"{plain(title)} > {plain(item)} cannot be reached")

    def other_window(self, contains="", timeout=10):
        """A window of the designer other than its main window."""
        return wait_until(lambda: next((w for w in self.app.windows() if contains in w.name
                                        and not self.is_main(w)), None), timeout,
                          what=f"the window '{contains}'")

    def expect_ok_or_stay(self, window_name):
        """After OK a dialog goes; a message about a refused value comes
        instead when there is one, and is returned with its text."""
        def look():
            if not any(window_name in w.name for w in self.app.windows()):
                return ("closed", "")
            for w in self.app.windows():
                if window_name in w.name or w.find(role="menu bar"):
                    continue
                texts = [n.name for n in w.find_all(showing=True) if n.role in ("filler", "label") and n.name]
                if w.find(role="push button", showing=True) and texts:
                    return ("message", " ".join(texts))
            return None
        return wait_until(look, what=f"'{window_name}' to close or to tell why not")

    # ---- the window's close box ----
    def main_x_window(self):
        x, y, w, h = self.main_window().extents
        for wid in self.app.mapped_windows():
            r = subprocess.run(["xdotool", "getwindowgeometry", str(wid)], env=self.desk.env, capture_output=True,
                               text=True)
            if f"{w}x{h}" in r.stdout:
                return wid
        return self.app.mapped_windows()[0]

    def click_close_box(self):
        """The close button on the title bar, where openbox draws it; a
        title bar above the screen's top edge is a failure of its own, and
        the window is then dragged down, Alt held, as a person does."""
        left, right, top, bottom = frame_extents(self.desk, self.main_x_window())
        self.assertGreater(top, 0, "the window manager gave the window no title bar")
        x, y, w, h = self.main_window().extents
        with self.subTest(step="the title bar is on the screen"):
            self.assertGreaterEqual(y - top, 0, f"the title bar lies above the screen (window at y={y}, title bar "
                                    f"{top} px high): the close box cannot be reached")
        if y - top < 0:
            alt_drag(self.desk, (x + w // 2, y + h // 2), (x + w // 2 + 60, y + h // 2 + top + 60))
            wait_until(lambda: self.main_window().extents[1] - top >= 0, what="the window dragged down")
            x, y, w, h = self.main_window().extents
        self.desk.click(x + w - top // 2, y - top // 2)

    # ---- keys that must leave the main window ----
    def assert_escape_keeps_the_main_window(self, step):
        """Escape, and the main window stays with no other window opened."""
        self.desk.key("Escape")
        time.sleep(0.6)  # a window that goes on Escape is gone by now
        self.assertTrue(self.app.alive(), f"{self.program} ended on Escape ({step})")
        self.assert_main_window_shows(f"Escape ({step})")
        others = [w.name for w in self.app.windows() if not self.is_main(w)]
        self.assertEqual(others, [], f"Escape ({step}) opened {others}")

    # ---- where windows stand and what the window manager gives them ----
    def x_window_named(self, name):
        """The X window of the program's top-level window of that title."""
        def look():
            return next((wid for wid in self.app.mapped_windows()
                         if name in x_property(self.desk, wid, "WM_NAME")), None)
        return wait_until(look, what=f"the X window '{name}'")

    def assert_on_screen_with_its_title_bar(self, step):
        """The main window's frame, title bar included, inside the work area."""
        left, right, top, bottom = frame_extents(self.desk, self.main_x_window())
        self.assertGreater(top, 0, f"the window manager gave the window no title bar ({step})")
        x, y, w, h = self.main_window().extents
        ax, ay, aw, ah = work_area(self.desk)
        frame = (x - left, y - top, x + w + right, y + h + bottom)
        self.assertTrue(ax <= frame[0] and ay <= frame[1] and frame[2] <= ax + aw and frame[3] <= ay + ah,
                        f"the frame {frame} is not inside the work area {(ax, ay, ax + aw, ay + ah)} ({step})")

    def assert_dialog_decorations(self, name):
        """A dialog is the desktop's dialog type and offers neither minimising
        nor maximising: it asks for neither (Motif hints) and, sized by the
        program, cannot be maximised."""
        wid = self.x_window_named(name)
        self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", x_property(self.desk, wid, "_NET_WM_WINDOW_TYPE"), name)
        self.assertNotIn("MAXIMIZE", x_property(self.desk, wid, "_NET_WM_ALLOWED_ACTIONS"), name)
        hints = [int(v, 16) for v in re.findall(r"0x[0-9a-f]+", x_property(self.desk, wid, "_MOTIF_WM_HINTS"))]
        self.assertTrue(len(hints) >= 2 and hints[0] & 1, f"{name} asks for no window functions")
        self.assertEqual(hints[1] & (0x08 | 0x10), 0, f"{name} asks to be minimised or maximised")
