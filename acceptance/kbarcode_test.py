"""The bar-code designer as a person uses it: codes made from the type box,
read back from the screen, from exported and printed files by an outside
decoder (zbar), kept in documents and in the designer's settings."""
import glob
import os
import re
import subprocess
import time
import unittest

from desktop import wait_until
from scenario import Scenario, plain, rgb

# The main window's menus and the items each shows.
MENUS = {
    "&File": ["New", "Open...", "Save", "Save As...", "Exit"],
    "&Bar Code": ["Edit", "Store", "Delete", "Settings..."],
    "&Output": ["Copy to Clipboard", "Export to File...", "Print...", "Batch Export of the Group..."],
    "O&ptions": ["Preferences..."],
    "&Help": ["Help", "Web Page", "About Bar Code Designer..."],
}

# Every entry of the type box: data a person types for it (one text per
# data field of its panel) and, for the symbologies zbar reads, a text the
# decoded data must hold (check digits and the EAN forms of book numbers
# are the decoder's to add).
SYMBOLOGIES = [
    ("Datalogic 2 of 5", ["123456"], None),
    ("IATA 2 of 5", ["123456"], None),
    ("Industrial 2 of 5", ["123456"], None),
    ("Interleaved 2 of 5", ["1234567"], "1234567"),
    ("Industrial 2 of 5, inverted", ["123456"], None),
    ("Matrix 2 of 5", ["123456"], None),
    ("ISSN", ["0317-8471"], "9770317847"),
    ("ISBN", ["0-306-40615-2"], "9780306406157"),
    ("EAN-13", ["590123412345"], "5901234123457"),
    ("EAN-8", ["9638507"], "96385074"),
    ("UPC-A", ["03600029145"], "036000291452"),
    ("UPC-E", ["42100", "00526"], "425261"),
    ("ITF-6", ["12345"], "12345"),
    ("ITF-14", ["1234567890123"], "1234567890123"),
    ("ITF-16", ["123456789012345"], "123456789012345"),
    ("EAN-128", ["(01)09501101530003"], "0109501101530003"),
    ("Code 128", ["Kavren-128"], "Kavren-128"),
    ("Code 39", ["KAVREN-39"], "KAVREN-39"),
    ("Code 93", ["KAVREN93"], "KAVREN93"),
    ("Codabar", ["123456"], "123456"),
]

EAN13 = ("EAN-13", "590123412345", "5901234123457")


# ---- what an outside decoder reads ----------------------------------------------------------------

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
    character that the symbology carries may follow)."""
    return any(expected in text for text in zbar(png))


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


# ---- what a picture of the preview shows ------------------------------------------------------------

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


def bars_width(png):
    """Width in pixels of the band of rows that holds the most ink: the bars."""
    w, dark, bands = ink_rows(png)
    if not bands:
        return 0
    return band_ink(w, dark, max(bands, key=lambda b: band_ink(w, dark, b)[0]))[1]


def bar_columns(png):
    """How many columns of the crop hold ink: a code shows as many."""
    w, dark, bands = ink_rows(png)
    return sum(1 for x in range(3, w - 3) if any(row[x] for row in dark[3:-3]))


# ---- the window manager's frame ----------------------------------------------------------------------

def frame_extents(desk, window_id):
    """(left, right, top, bottom) of the frame openbox draws around a window."""
    r = subprocess.run(["xprop", "-id", str(window_id), "_NET_FRAME_EXTENTS"], env=desk.env, capture_output=True,
                       text=True)
    numbers = [int(n) for n in re.findall(r"\d+", r.stdout.split("=")[-1])] if "=" in r.stdout else []
    return tuple(numbers) if len(numbers) == 4 else (0, 0, 0, 0)


def alt_drag(desk, start, end):
    """A window moved as a person moves it in openbox: Alt held, dragged."""
    desk.xdotool("keydown", "alt")
    try:
        desk.drag(start, end)
    finally:
        desk.xdotool("keyup", "alt")


class Designer(Scenario):
    program = "kbarcode"
    title_hint = "Bar Code Designer"

    # ---- the editor ----
    def type_box(self):
        return self.field(self.main_window(), "Code type:")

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

    def choose_type(self, name):
        self.pick(self.type_box(), name)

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

    def enter_data(self, texts):
        """The code's data typed into its panel's fields, whatever the
        panel calls them (Data, Number; Codabar's edit between its start
        and stop boxes)."""
        win = self.main_window()
        label = wait_until(lambda: next((l for l in ("Data:", "Number:", "Start:")
                                         if win.find(name=l, role="filler", showing=True)), None),
                           what="the data fields of the code's panel")
        fields = self.fields_in_row(label)
        self.assertGreaterEqual(len(fields), len(texts), f"the panel has fewer data fields than {texts}")
        for field, text in zip(fields, texts):
            self.fill(field, text)
        wait_until(lambda: fields[0].text() == texts[0].upper() or fields[0].text() == texts[0],
                   what=f"'{texts[0]}' in the data field (it shows '{fields[0].text()}')")

    def name_code(self, name):
        self.type_into(self.main_window(), "Name:", name)

    def make_code(self, kind, data, name):
        self.choose_type(kind)
        self.enter_data(data if isinstance(data, list) else [data])
        self.name_code(name)

    def add(self, name):
        self.press(self.main_window(), "Add")
        wait_until(lambda: self.group_tree().find(role="table cell", name=name), what=f"'{name}' in the group tree")

    # ---- the group tree and the code list ----
    def trees(self):
        return sorted(self.main_window().find_all(role="tree", showing=True), key=lambda t: t.extents[0])

    def group_tree(self):
        return wait_until(lambda: self.trees()[0], what="the group tree")

    def code_list(self):
        return wait_until(lambda: self.trees()[1], what="the code list")

    def select_node(self, name):
        cell = wait_until(lambda: self.group_tree().find(role="table cell", name=name), what=f"'{name}' in the tree")
        self.desk.click_node(cell)
        return cell

    def list_names(self):
        """The names in the code list once the group is chosen in the tree,
        also those of rows scrolled out of sight."""
        self.select_node("Content")
        cells = wait_until(lambda: self.code_list().find_all(role="table cell") or None, timeout=3,
                           what="rows in the code list")
        return [c.name for c in cells]

    def details(self, name):
        """Property and value of each row the list shows for one code."""
        self.select_node(name)

        def rows():
            cells = [c for c in self.code_list().find_all(role="table cell", showing=True)]
            cells.sort(key=lambda c: (c.extents[1], c.extents[0]))
            pairs = dict(zip([c.name for c in cells[0::2]], [c.name for c in cells[1::2]]))
            return pairs if pairs.get("Name") == name else None
        return wait_until(rows, what=f"the details of '{name}'")

    # ---- the preview and the information line ----
    def preview_box(self):
        def look():
            frame = self.main_window().find(role="panel", name="Preview")
            fx, fy, fw, fh = frame.extents
            inside = [n for n in self.main_window().children() if n.role == "filler" and n.showing]
            inside = [n for n in inside if n.extents != (fx, fy, fw, fh) and n.extents[0] > fx and n.extents[1] > fy
                      and n.extents[0] + n.extents[2] <= fx + fw and n.extents[1] + n.extents[3] <= fy + fh]
            return max(inside, key=lambda n: n.extents[2] * n.extents[3]) if inside else None
        return wait_until(look, what="the preview")

    def preview_picture(self, step):
        x, y, w, h = self.preview_box().extents
        shot = self.desk.screenshot(step)
        crop = shot[:-4] + "-preview.png"
        subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", crop], check=True)
        return crop

    def info_line(self):
        """The line of measures under the preview."""
        def look():
            frame = self.main_window().find(role="panel", name="Preview")
            bottom = frame.extents[1] + frame.extents[3]
            lines = [n for n in self.main_window().find_all(role="filler", showing=True)
                     if n.name and bottom - 2 <= n.extents[1] <= bottom + 30]
            return lines[0].name if lines else None
        return wait_until(look, what="the information line")

    def popup_showing(self, title):
        item = self.menu_bar().find(role="menu item", name=plain(title))
        pop = item.find(role="popup menu") if item else None
        return bool(pop and pop.showing and pop.extents[2] > 0)

    # ---- commands ----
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
                                        and self.title_hint + " - [" not in w.name), None), timeout,
                          what=f"the window '{contains}'")

    def code_settings(self, how="click"):
        self.command("&Bar Code", "S&ettings...\tCtrl+T", "Settings", how, opens="Code Settings")
        return self.other_window("Code Settings")

    def preferences(self):
        self.command("O&ptions", "&Preferences...", opens="Preferences")
        return self.other_window("Preferences")

    def tab(self, sheet, name):
        tab = wait_until(lambda: sheet.find(role="page tab", name=name), what=f"the tab '{name}'")
        self.desk.click_node(tab)

    def save_as(self, path):
        self.command("&File", "Save &As...")
        dlg = self.dialog("Save As")
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.no_dialog("Save As")
        written(path)

    def quit(self):
        self.choose("&File", "E&xit", "keys")
        self.app.wait_exit()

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


class Menus(Designer):
    def test_every_menu_opens_by_click_and_by_alt_letter_stays_and_closes_with_escape(self):
        self.start()
        self.assert_main_window_shows("start")
        for how in ("click", "keys"):
            for title, expected in MENUS.items():
                with self.subTest(menu=plain(title), how=how):
                    opened = False
                    try:
                        try:
                            items = self.open_menu(title, how)
                        except AssertionError as e:
                            focus = self.main_window().find_all(showing=True)
                            focus = [n for n in focus if n.focused and n.role in ("push button", "menu item", "text")]
                            raise AssertionError(f"{e}" + (f"; the keys went to {focus[0]} instead" if focus and
                                                           how == "keys" else "")) from None
                        opened = True
                        names = [plain(i.name) for i in items]
                        self.desk.screenshot(f"menu-{plain(title)}-{how}")
                        missing = [e for e in expected if e not in names]
                        self.assertEqual(missing, [], f"the {plain(title)} menu lacks {missing}; it shows {names}")
                    finally:
                        self.desk.screenshot(f"menu-{plain(title)}-{how}-end")
                        # Escape closes a menu that is open; with none open a
                        # person presses nothing.
                        if opened:
                            self.desk.key("Escape")
                            wait_until(lambda: not self.popup_showing(title), what=f"Escape to close {plain(title)}")
                            if how == "keys":
                                self.desk.key("Escape")  # the menu bar keeps the focus after the first
                        alive = self.app.alive()
                        stray = [w.name for w in self.app.windows() if self.title_hint + " - [" not in w.name]
                        for _ in stray:
                            self.desk.key("Escape")
                        if not alive:
                            self.start()
                        self.assertTrue(alive, f"the designer ended after the {plain(title)} menu ({how}) and Escape")
                        self.assert_main_window_shows(f"the {plain(title)} menu ({how}) and Escape")
                        self.assertEqual(stray, [], f"the {plain(title)} menu's keys ({how}) opened {stray}")


class Symbologies(Designer):
    def test_a_code_of_every_type_shows_in_the_list_and_its_preview_decodes(self):
        self.start()
        kinds = [e.name for e in wait_until(lambda: self.type_box().find_all(role="list item") or None,
                                           what="the entries of the type box")]
        self.assertEqual(kinds, [k for k, _, _ in SYMBOLOGIES], "the type box does not offer the twenty symbologies")
        added = []
        for kind, data, expected in SYMBOLOGIES:
            name = f"{kind} sample"
            with self.subTest(symbology=kind):
                self.make_code(kind, data, name)
                self.assertEqual(self.type_box().name, kind)
                preview = self.preview_picture(f"preview-{kind}")
                unread = None
                if expected:
                    def decoded():
                        found = zbar(self.preview_picture(f"preview-{kind}"))
                        return found if any(expected in f for f in found) else None
                    try:
                        wait_until(decoded, timeout=3, what="a decodable preview")
                    except AssertionError:
                        unread = (f"the preview of {kind} {data} does not decode to {expected}: zbar reads "
                                  f"{zbar(preview)} in {preview}, where the bars are {bars_width(preview)} px wide "
                                  f"for '{self.info_line()}'")
                self.assertGreater(bar_columns(preview), 20, f"the preview of {kind} shows no bars ({preview})")
                self.add(name)
                added.append(name)
                if unread:
                    self.fail(unread)
        names = self.list_names()
        self.desk.screenshot("code-list")
        missing = [n for n in added if n not in names]
        self.assertEqual(missing, [], f"the code list of the group lacks {missing}")


class CodeSettings(Designer):
    def each_tab(self, kind, data, size_label, size_value, check, how):
        self.start()
        self.make_code(kind, data, "Settings sample")
        sheet = self.code_settings(how)
        self.assertEqual([t.name for t in sheet.find_all(role="page tab")], ["Size", "Text"])
        # The Size page first: its own field, changed.
        self.tab(sheet, "Size")
        self.type_into(sheet, size_label, size_value)
        self.desk.screenshot("size-page")
        # The Text page: its own controls, the Size page's gone.
        with self.subTest(tab="Text"):
            self.tab(sheet, "Text")
            try:
                below = wait_until(lambda: sheet.find(role="radio button", name="Below", showing=True), timeout=3,
                                   what="the Text page")
            except AssertionError:
                self.desk.screenshot("text-tab")
                still = sheet.find(name=size_label, showing=True)
                self.fail("clicking the Text tab does not show the Text page"
                          + (f": the Size page ('{size_label}') stays on screen" if still else ""))
            self.assertIsNone(sheet.find(name=size_label, showing=True), "the Size page shows under the Text page")
            self.desk.screenshot("text-page")
            self.desk.click_node(below)
            wait_until(lambda: below.checked, what="Below to be chosen")
        self.press(sheet, "OK")
        self.no_dialog("Code Settings")
        wait_until(lambda: check in self.info_line(),
                   what=f"'{check}' on the information line (it shows '{self.info_line()}')")
        # The text page's choice is kept: opened again, Below is chosen.
        sheet = self.code_settings(how)
        with self.subTest(tab="Text, opened again"):
            self.tab(sheet, "Text")
            below = wait_until(lambda: sheet.find(role="radio button", name="Below", showing=True), timeout=3,
                               what="the Text page")
            self.assertTrue(below.checked, "the name position chosen on the Text page was not kept")
        self.press(sheet, "Cancel")
        self.no_dialog("Code Settings")

    def test_the_size_and_text_tabs_of_a_width_coded_symbology(self):
        self.each_tab("Code 39", "KAVREN-39", "Wide-to-narrow ratio:", "3.0", "Ratio: 3.0", "click")

    def test_the_size_and_text_tabs_of_an_ean_code(self):
        self.each_tab("EAN-13", "590123412345", "Bar height (%):", "50", "Bar height: 50 %", "keys")


class Documents(Designer):
    def two_codes(self):
        self.make_code("Code 39", "KAVREN-39", "Shelf")
        sheet = self.code_settings()
        self.type_into(sheet, "Wide-to-narrow ratio:", "3.0")
        self.press(sheet, "OK")
        self.no_dialog("Code Settings")
        self.add("Shelf")
        self.make_code("EAN-13", "590123412345", "Jar")
        sheet = self.code_settings()
        self.type_into(sheet, "Bar height (%):", "50")
        self.press(sheet, "OK")
        self.no_dialog("Code Settings")
        self.add("Jar")

    def test_save_as_quit_start_again_and_open_brings_the_codes_back(self):
        path = os.path.join(self.work, "shop.kbl")
        self.start()
        self.two_codes()
        self.save_as(path)
        wait_until(lambda: "shop.kbl" in self.main_window().name, what="the title to name the document")
        self.quit()
        self.start()
        self.assertNotIn("Shelf", [c.name for c in self.group_tree().find_all(role="table cell")])
        self.choose("&File", "&Open...\tCtrl+O")
        dlg = self.dialog("Open")
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.no_dialog("Open")
        self.select_node("Content")
        self.assertEqual(sorted(n for n in self.list_names() if n in ("Shelf", "Jar")), ["Jar", "Shelf"],
                         "the opened document does not list both codes")
        shelf = self.details("Shelf")
        self.assertEqual((shelf.get("Code type"), shelf.get("Data"), shelf.get("Ratio")), ("Code 39", "KAVREN-39", "3.0"))
        jar = self.details("Jar")
        self.assertEqual((jar.get("Code type"), jar.get("Bar height")), ("EAN-13", "50%"))
        self.desk.screenshot("opened")

    def test_preferences_and_the_editor_survive_a_restart(self):
        self.start()
        prefs = self.preferences()
        self.tab(prefs, "Clipboard")
        bmp = wait_until(lambda: prefs.find(role="check box", name="Bitmap (BMP)", showing=True), what="Bitmap (BMP)")
        self.assertFalse(bmp.checked)
        self.desk.click_node(bmp)
        wait_until(lambda: bmp.checked, what="Bitmap (BMP) to be checked")
        self.tab(prefs, "Options")
        printer = self.field_below(prefs, "Optimise module widths for the printer:")
        self.pick(printer, "600 dpi")
        self.press(prefs, "OK")
        self.no_dialog("Preferences")
        self.make_code("Code 39", "KAVREN", "Kept")
        sheet = self.code_settings()
        self.type_into(sheet, "Wide-to-narrow ratio:", "3.0")
        self.press(sheet, "OK")
        self.no_dialog("Code Settings")
        wait_until(lambda: "Ratio: 3.0" in self.info_line(), what="the ratio on the information line")
        self.quit()

        self.start()
        self.desk.screenshot("restarted")
        with self.subTest(kept="the editor's code type, data and name"):
            self.assertEqual(self.type_box().name, "Code 39", "the editor forgot its code type")
            self.assertEqual(self.fields_in_row("Data:")[0].text(), "KAVREN", "the editor forgot its data")
            self.assertEqual(self.field(self.main_window(), "Name:").text(), "Kept", "the editor forgot the name")
        with self.subTest(kept="the code settings of the editor's code"):
            self.assertIn("Ratio: 3.0", self.info_line(), "the ratio set in Code Settings was forgotten")
        prefs = self.preferences()
        with self.subTest(kept="the clipboard formats"):
            self.tab(prefs, "Clipboard")
            bmp = wait_until(lambda: prefs.find(role="check box", name="Bitmap (BMP)", showing=True),
                             what="Bitmap (BMP)")
            self.assertTrue(bmp.checked, "the Bitmap (BMP) clipboard format was forgotten")
        with self.subTest(kept="the printer resolution"):
            self.tab(prefs, "Options")
            printer = self.field_below(prefs, "Optimise module widths for the printer:")
            self.assertEqual(printer.name, "600 dpi", "the printer resolution was forgotten")
        self.press(prefs, "Cancel")


class Export(Designer):
    def export(self, path, first):
        self.command("&Output", "&Export to File...\tCtrl+Shift+E", "Export") if first else \
            self.press(self.main_window(), "Export")
        dlg = self.dialog("Save As")
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.no_dialog("Save As")
        if path.lower().endswith(".bmp"):
            res = self.other_window("Bitmap Resolution")
            self.assertEqual(self.field(res, "Resolution (dpi):").text(), "300")
            self.press(res, "OK")
            self.no_dialog("Bitmap Resolution")
        return written(path)

    def test_bitmap_and_vector_files_decode(self):
        kind, data, expected = EAN13
        self.start()
        self.make_code(kind, data, "Jar")
        for i, ext in enumerate(("bmp", "wmf", "emf")):
            with self.subTest(format=ext):
                path = self.export(os.path.join(self.work, f"jar.{ext}"), i == 0)
                png = picture_of(path)
                self.assertTrue(decodes_to(png, expected),
                                f"the exported {ext} ({png}) does not decode to {expected}: zbar reads {zbar(png)}")
                self.assert_main_window_shows(f"the export to {ext}")

    def test_batch_export_of_the_group_writes_every_code_decodable(self):
        codes = [("Jar", "EAN-13", "590123412345", "5901234123457"),
                 ("Box", "Code 128", "Kavren-128", "Kavren-128"),
                 ("Shelf", "Code 39", "KAVREN-39", "KAVREN-39")]
        self.start()
        for name, kind, data, _ in codes:
            self.make_code(kind, data, name)
            self.add(name)
        for i, (fmt, ext) in enumerate((("Bitmap (BMP)", "bmp"), ("Windows metafile (WMF)", "wmf"))):
            with self.subTest(format=ext):
                folder = os.path.join(self.work, f"batch-{ext}")
                os.makedirs(folder)
                self.select_node("Content")

                def from_the_tree():
                    self.desk.click(*self.select_node("Content").center, button=3)
                    time.sleep(0.3)  # the context menu opens, then takes its letter
                    self.desk.key("e")
                if i == 0:
                    self.command("&Output", "&Batch Export of the Group...", from_the_tree)
                else:
                    from_the_tree()
                dlg = self.other_window("Batch Export")
                self.fill(self.field_below(dlg, "Target folder:"), folder)
                self.pick(self.field(dlg, "Format:"), fmt)
                self.press(dlg, "OK")
                self.no_dialog("Batch Export")
                self.no_dialog("Exporting", timeout=30)
                files = {}
                for name, kind, data, expected in codes:
                    found = wait_until(lambda: glob.glob(os.path.join(folder, f"{name}.*")), what=f"{name}'s file")
                    self.assertEqual([os.path.splitext(f)[1].lower() for f in found], [f".{ext}"])
                    files[name] = written(found[0])
                self.assertEqual(sorted(os.listdir(folder)), sorted(os.path.basename(f) for f in files.values()),
                                 f"{folder} holds more than the codes of the group")
                for name, kind, data, expected in codes:
                    png = picture_of(files[name])
                    self.assertTrue(decodes_to(png, expected), f"{files[name]} ({kind} {data}) does not decode to "
                                    f"{expected}: zbar reads {zbar(png)}")

    def test_print_to_a_pdf_file(self):
        kind, data, expected = EAN13
        self.start()
        self.make_code(kind, data, "Jar")
        self.command("&Output", "&Print...\tCtrl+P", "Print")
        dlg = self.other_window("Print")
        printer = wait_until(lambda: dlg.find(role="combo box", showing=True), what="the printer box")
        if "PDF" not in printer.name:
            pdf = next((i.name for i in printer.find_all(role="list item") if "PDF" in i.name), None)
            if not pdf:
                self.skipTest(f"the print dialog offers no printing to a PDF file: {printer.name}")
            self.pick(printer, pdf)
        path = os.path.join(self.work, "jar.pdf")
        out = wait_until(lambda: dlg.find(role="text", name="Output file:", showing=True), what="the output file")
        self.fill(out, path)
        self.desk.screenshot("print-dialog")
        self.press(dlg, "Print")
        self.no_dialog("Print")
        png = picture_of(written(path))
        self.assertTrue(decodes_to(png, expected),
                        f"the printed page ({png}) does not decode to {expected}: zbar reads {zbar(png)}")
        self.assert_main_window_shows("printing")


class Closing(Designer):
    def modified(self):
        self.start()
        self.make_code("Code 39", "KAVREN-39", "Unsaved")
        self.add("Unsaved")

    def test_escape_with_a_modified_document_keeps_the_designer(self):
        self.modified()
        self.desk.click_node(self.type_box())
        self.desk.key("Escape")  # closes the list of the box
        self.desk.key("Escape")
        time.sleep(0.6)  # a window that goes on Escape is gone by now
        self.assert_main_window_shows("Escape")
        others = [w for w in self.app.windows() if self.title_hint + " - [" not in w.name]
        if others:
            box, text = self.message_box()
            self.desk.screenshot("escape")
            self.fail(f"Escape starts closing the designer: it asks '{text}'")
        self.assertIn("Unsaved", [c.name for c in self.group_tree().find_all(role="table cell")])

    def close_question(self):
        self.modified()
        self.click_close_box()
        box, text = self.message_box()
        self.desk.screenshot("question")
        self.assertIn("save", text.lower(), f"the question does not offer to save: {text}")
        return box

    def test_close_box_cancel_keeps_the_work(self):
        box = self.close_question()
        self.press(box, "Cancel")
        time.sleep(0.6)
        self.assert_main_window_shows("Cancel")
        self.assertIn("Unsaved", [c.name for c in self.group_tree().find_all(role="table cell")])

    def test_close_box_no_quits_without_saving(self):
        box = self.close_question()
        self.press(box, "No")
        self.app.wait_exit()
        saved = glob.glob(os.path.join(self.desk.home, "**", "*.kbl"), recursive=True)
        self.assertEqual(saved, [], "No saved a document")

    def test_close_box_yes_saves_first(self):
        box = self.close_question()
        self.press(box, "Yes")
        path = os.path.join(self.work, "closing.kbl")
        dlg = self.dialog("Save As")
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.app.wait_exit()
        self.start(written(path))
        wait_until(lambda: self.group_tree().find(role="table cell", name="Unsaved"),
                   what="the saved code in the document started with")


class Limits(Designer):
    def test_a_huge_width_is_refused_or_clamped_and_the_information_line_stays_readable(self):
        self.start()
        self.make_code("Code 39", "KAVREN", "Huge")
        sheet = self.code_settings()
        self.type_into(sheet, "Width (mm):", "1e70")
        self.press(sheet, "OK")
        outcome, text = self.expect_ok_or_stay("Code Settings")
        self.desk.screenshot("huge-width")
        if outcome == "message":
            self.assertTrue(text.isprintable() and re.search(r"[A-Za-z]{3}", text), f"an unreadable message: {text!r}")
            self.desk.key("Return")
            self.press(self.other_window("Code Settings"), "Cancel")
            self.no_dialog("Code Settings")
        line = self.info_line()
        m = re.match(r"Width: (\d{1,5}\.\d\d) mm, Height: (\d{1,5}\.\d\d) mm, ", line)
        self.assertTrue(line.isprintable() and m, f"the information line is not readable: {line!r}")
        self.assertLessEqual(float(m.group(1)), 10000.0, f"the width was neither refused nor clamped: {line}")
        self.assertGreater(bar_columns(self.preview_picture("huge-preview")), 20, "the preview shows no code")

    def test_the_preview_shows_the_name_label_whole(self):
        self.start()
        self.make_code("Code 39", "KAVREN-39", "Shelf label")
        crop = self.preview_picture("label")
        w, dark, bands = ink_rows(crop)
        self.assertGreaterEqual(len(bands), 2, f"the preview shows no name above the code ({crop})")
        bars = max(bands, key=lambda b: band_ink(w, dark, b)[0])
        above = [b for b in bands if b[1] < bars[0]]
        self.assertTrue(above, f"the name is not above the code ({crop})")
        label = above[-1]
        ink, width, height = band_ink(w, dark, label)
        self.assertGreater(label[0], 3, f"the name touches the top of the preview ({crop})")
        self.assertGreaterEqual(height, 7, f"the name is {height} px high: cut ({crop})")
        # Whole letters of a typeface cover about 30 % of the box they stand
        # in; a clipped or broken drawing leaves scattered dots.
        self.assertGreaterEqual(ink / (width * height), 0.15,
                                f"the name is drawn as scattered dots ({ink} inked of {width}x{height}): not whole "
                                f"letters ({crop})")


if __name__ == "__main__":
    unittest.main()
