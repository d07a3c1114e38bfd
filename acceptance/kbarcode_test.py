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
from scenario import Scenario, band_ink, bar_columns, decodes_to, ink_rows, picture_of, plain, written, zbar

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
    # UPC-E: its six digits, or the UPC-A number it stands for, as decoders give it.
    ("UPC-E", ["42100", "00526"], ("425261", "042100005264")),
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


class Designer(Scenario):
    program = "kbarcode"
    title_hint = "Bar Code Designer"
    main_title_mark = "Bar Code Designer - ["

    # ---- the editor ----
    def type_box(self):
        # One box for the program's life: looked up once for each start.
        app, box = getattr(self, "_type_box", (None, None))
        if app is not self.app or not self.app.alive():
            box = self.field(self.main_window(), "Code type:")
            self._type_box = (self.app, box)
        return box

    def choose_type(self, name):
        self.pick(self.type_box(), name)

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

    def code_settings(self, how="click"):
        self.command("&Bar Code", "Se&ttings...\tCtrl+T", "Settings", how, opens="Code Settings")
        return self.other_window("Code Settings")

    def preferences(self):
        self.command("O&ptions", "&Preferences...", opens="Preferences")
        return self.other_window("Preferences")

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

    def batch_export(self, folder, fmt, ext, names, how="menu"):
        """The group's codes written into folder by the batch export, given
        from the Output menu (the tree's context menu when the menu will not
        serve) or from the tree's context menu; the file of each name."""
        os.makedirs(folder)
        self.select_node("Content")

        def from_the_tree():
            self.desk.click(*self.select_node("Content").center, button=3)
            time.sleep(0.3)  # the context menu opens, then takes its letter
            self.desk.key("e")
        if how == "menu":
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
        for name in names:
            found = wait_until(lambda: glob.glob(os.path.join(folder, glob.escape(name) + ".*")),
                               what=f"{name}'s file")
            self.assertEqual([os.path.splitext(f)[1].lower() for f in found], [f".{ext}"])
            files[name] = written(found[0])
        return files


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
    def test_a_code_of_every_type_shows_in_the_list_and_its_preview_and_its_file_decode(self):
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
                # The preview shows the code at its true size (72 pixels to
                # the inch), shrunk to fit: too small for a scanner, so what
                # is decoded is the file the designer writes of it.
                preview = self.preview_picture(f"preview-{kind}")
                self.assertGreater(bar_columns(preview), 20, f"the preview of {kind} shows no bars ({preview})")
                self.add(name)
                added.append(name)
        names = self.list_names()
        self.desk.screenshot("code-list")
        missing = [n for n in added if n not in names]
        self.assertEqual(missing, [], f"the code list of the group lacks {missing}")
        files = self.batch_export(os.path.join(self.work, "every-type"), "Bitmap (BMP)", "bmp", added)
        for kind, data, expected in SYMBOLOGIES:
            if not expected:
                continue
            with self.subTest(symbology=kind, decoded="the exported bitmap"):
                png = picture_of(files[f"{kind} sample"])
                forms = expected if isinstance(expected, tuple) else (expected,)
                read = zbar(png)
                self.assertTrue(any(f in text for text in read for f in forms),
                                f"the bitmap of {kind} {data} ({png}) does not decode to {expected}: zbar reads {read}")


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

    def test_the_recent_file_is_listed_after_a_restart_and_opens(self):
        path = os.path.join(self.work, "recent.kbl")
        self.start()
        self.two_codes()
        self.save_as(path)
        wait_until(lambda: "recent.kbl" in self.main_window().name, what="the title to name the document")
        self.quit()
        self.start()
        self.assertNotIn("Shelf", [c.name for c in self.group_tree().find_all(role="table cell")])
        self.choose("&File", "recent.kbl")
        wait_until(lambda: "recent.kbl" in self.main_window().name, what="the recent document opened")
        self.select_node("Content")
        self.assertIn("Shelf", self.list_names())

    def test_preferences_and_the_editor_survive_a_restart(self):
        self.start()
        prefs = self.preferences()
        self.tab(prefs, "Clipboard")
        bmp = wait_until(lambda: prefs.find(role="check box", name="Bitmap (BMP)", showing=True), what="Bitmap (BMP)")
        self.assertTrue(bmp.checked, "a copy offers no bitmap by default")
        self.desk.click_node(bmp)
        wait_until(lambda: not bmp.checked, what="Bitmap (BMP) to be cleared")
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
            self.assertFalse(bmp.checked, "the cleared Bitmap (BMP) clipboard format was forgotten")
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

    def test_the_code_clicked_in_the_list_is_the_one_exported(self):
        self.start()
        self.make_code("EAN-13", "590123412345", "ean ok")
        self.add("ean ok")
        self.select_node("Content")
        self.make_code("Interleaved 2 of 5", "1234567", "itf")
        self.add("itf")
        self.select_node("Content")
        row = wait_until(lambda: self.code_list().find(role="table cell", name="ean ok"), what="'ean ok' in the list")
        self.desk.click_node(row)
        wait_until(lambda: self.field(self.main_window(), "Name:").text() == "ean ok",
                   what="the clicked code in the editor")
        png = picture_of(self.export(os.path.join(self.work, "picked.bmp"), True))
        self.assertTrue(decodes_to(png, "5901234123457"), f"the export ({png}) is not the clicked EAN-13: {zbar(png)}")

    def test_an_isbn_typed_as_its_13_digits_decodes_to_them(self):
        self.start()
        for typed in ("978-3-16-148410-0", "9783161484100"):
            with self.subTest(typed=typed):
                self.make_code("ISBN", typed, "book")
                png = picture_of(self.export(os.path.join(self.work, f"book-{len(typed)}.bmp"), True))
                self.assertTrue(decodes_to(png, "9783161484100"),
                                f"the ISBN {typed} ({png}) does not decode to itself: zbar reads {zbar(png)}")

    def test_a_bar_reduction_of_999_is_refused_and_the_export_still_decodes(self):
        self.start()
        kind, data, expected = EAN13
        self.make_code(kind, data, "Reduced")
        sheet = self.code_settings()
        self.tab(sheet, "Size")
        self.type_into(sheet, "Bar reduction (µm):", "999")
        self.press(sheet, "OK")
        box, text = self.message_box(saying="100")
        self.desk.screenshot("reduction-refused")
        self.press(box, "OK")
        self.assertIsNotNone(self.other_window("Code Settings"), "the sheet closed on a refused value")
        self.press(self.other_window("Code Settings"), "Cancel")
        self.no_dialog("Code Settings")
        png = picture_of(self.export(os.path.join(self.work, "reduced.bmp"), True))
        self.assertTrue(decodes_to(png, expected), f"the export ({png}) no longer decodes: zbar reads {zbar(png)}")

    def test_the_chosen_file_type_decides_a_name_typed_without_extension(self):
        kind, data, expected = EAN13
        self.start()
        self.make_code(kind, data, "Jar")
        self.command("&Output", "&Export to File...\tCtrl+Shift+E", "Export")
        dlg = self.dialog("Save As")
        self.pick(self.field(dlg, "Files of type:"), "Enhanced metafile (EMF) (*.EMF)")
        self.type_into(dlg, "File name:", os.path.join(self.work, "typed"))
        self.desk.key("Return")
        self.no_dialog("Save As")
        path = written(os.path.join(self.work, "typed.emf"))
        self.assertFalse(os.path.exists(os.path.join(self.work, "typed.bmp")))
        png = picture_of(path)
        self.assertTrue(decodes_to(png, expected), f"{path} ({png}) does not decode: zbar reads {zbar(png)}")
        # The export dialog lists the file just written, under its type.
        self.command("&Output", "&Export to File...\tCtrl+Shift+E", "Export")
        dlg = self.dialog("Save As")
        self.pick(self.field(dlg, "Files of type:"), "Enhanced metafile (EMF) (*.EMF)")
        wait_until(lambda: dlg.find(name="typed.emf", showing=True), what="typed.emf listed in the export dialog")
        self.desk.key("Escape")
        self.no_dialog("Save As")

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
                files = self.batch_export(folder, fmt, ext, [name for name, _, _, _ in codes],
                                          "menu" if i == 0 else "tree")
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
        self.fill_path(out, path)
        self.desk.screenshot("print-dialog")
        self.press(dlg, "Print")
        self.no_dialog("Print")
        png = picture_of(written(path))
        self.assertTrue(decodes_to(png, expected),
                        f"the printed page ({png}) does not decode to {expected}: zbar reads {zbar(png)}")
        self.assert_main_window_shows("printing")


    def print_dialog_to(self, path):
        """The print dialog, opened from the menu, set to print into a PDF file."""
        self.command("&Output", "&Print...\tCtrl+P", "Print")
        dlg = self.other_window("Print")
        printer = wait_until(lambda: dlg.find(role="combo box", showing=True), what="the printer box")
        if "PDF" not in printer.name:
            pdf = next((i.name for i in printer.find_all(role="list item") if "PDF" in i.name), None)
            if not pdf:
                self.skipTest(f"the print dialog offers no printing to a PDF file: {printer.name}")
            self.pick(printer, pdf)
        out = wait_until(lambda: dlg.find(role="text", name="Output file:", showing=True), what="the output file")
        self.fill_path(out, path)
        return dlg

    def test_a_code_wider_than_the_page_is_said_before_printing(self):
        self.start()
        self.make_code("Code 128", "Kavren-128", "Wide")
        sheet = self.code_settings()
        self.type_into(sheet, "Width (mm):", "400")
        self.press(sheet, "OK")
        self.no_dialog("Code Settings")
        path = os.path.join(self.work, "wide.pdf")
        self.press(self.print_dialog_to(path), "Print")
        self.no_dialog("Print")
        box, text = self.message_box(saying="wider than")
        self.desk.screenshot("wider-than-the-page")
        self.assertRegex(text, r"\d+ mm wide, wider than the \d+ mm")
        self.press(box, "No")
        wait_until(lambda: not self.boxes_saying("wider than"), what="the question to close")
        time.sleep(1)
        self.assertFalse(os.path.exists(path), "No printed the code cut off all the same")
        self.assert_main_window_shows("the refused print")

    def test_codabar_typed_with_its_start_and_stop_letters_keeps_them(self):
        self.start()
        self.choose_type("Codabar")
        field = self.fields_in_row("Start:")[0]
        self.fill(field, "B40156D")
        wait_until(lambda: field.text() == "40156", what=f"the letters in their boxes (the field shows '{field.text()}')")
        self.name_code("Codabar letters")
        png = picture_of(self.export(os.path.join(self.work, "codabar.bmp"), True))
        # The check character the designer adds goes before the stop letter.
        read = zbar(png)
        self.assertTrue(any(t.startswith("B40156") and t.endswith("D") for t in read),
                        f"the export ({png}) lost its start and stop letters: zbar reads {read}")


class Failures(Designer):
    """An export or a save that cannot do what was asked says so and leaves
    the files as they were."""

    def export_named(self, path):
        self.command("&Output", "&Export to File...\tCtrl+Shift+E", "Export")
        dlg = self.dialog("Save As")
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.no_dialog("Save As")

    def test_an_export_named_with_no_format_is_told_and_writes_nothing(self):
        kind, data, _ = EAN13
        self.start()
        self.make_code(kind, data, "Jar")
        before = self.folder_state(self.work)
        target = os.path.join(self.work, "e1.png")
        self.export_named(target)
        box, text = self.message_box(saying="e1.png")
        self.assertIn("was not written", text)
        self.desk.screenshot("no-format")
        self.close_box(box, "was not written")
        self.assertFalse(os.path.exists(target))
        self.assertEqual(self.folder_state(self.work), before)
        self.assert_main_window_shows("the export with no format")

    def test_a_save_and_an_export_into_a_read_only_folder_are_told_and_change_no_file(self):
        kind, data, _ = EAN13
        locked = os.path.join(self.work, "locked")
        os.makedirs(locked)
        document = os.path.join(locked, "shop.kbl")
        self.start()
        self.make_code(kind, data, "Jar")
        self.save_as(document)
        self.lock_folder(locked)
        before = self.folder_state(locked)
        self.make_code("Code 39", "KAVREN-39", "Shelf")
        with self.subTest(step="save"):
            self.choose("&File", "&Save\tCtrl+S")
            box, text = self.message_box(saying="shop.kbl")
            self.desk.screenshot("save")
            self.close_box(box, "shop.kbl")
        with self.subTest(step="export"):
            self.export_named(os.path.join(locked, "jar.wmf"))
            # The drawing library tells of its failed metafile, with the file
            # and the cause, and the designer adds no box of its own.
            box, text = self.message_box(saying="Error exporting")
            self.desk.screenshot("export")
            self.assertIn("jar.wmf", text)
            self.assertIn("permission", text.lower())
            self.close_box(box, "Error exporting")
            time.sleep(1)
            self.assertEqual(self.boxes_saying("could not be processed"), [], "a second box")
        self.assertEqual(self.folder_state(locked), before)
        self.assert_main_window_shows("the failed save and export")
        self.assertIn("shop.kbl", self.main_window().name)


    def test_a_wrong_check_digit_is_kept_said_and_not_added(self):
        self.start()
        self.make_code("EAN-13", "5901234123450", "Wrong")
        field = self.fields_in_row("Data:")[0]
        self.assertEqual(field.text(), "5901234123450", "the typed check digit was replaced")
        self.press(self.main_window(), "Add")
        box, text = self.message_box(saying="check digit")
        self.desk.screenshot("wrong-check-digit")
        self.assertIn("7", text)
        self.close_box(box, "check digit")
        self.assertNotIn("Wrong", [c.name for c in self.group_tree().find_all(role="table cell")])
        # Corrected, it is added as typed.
        self.fill(field, "5901234123457")
        self.add("Wrong")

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


class Keys(Designer):
    """The designer at the keyboard: each shortcut of its table from the
    child a person is in, each menu by Alt and its letter, Enter and
    Escape in its dialogs, Escape in its main window."""

    CHILDREN = ("name", "data", "tree", "list")
    # The shortcuts that open a window, and its title.
    # (Ctrl+S on a document with a name saves it without asking: below.)
    OPENING = {"ctrl+o": "Open", "ctrl+t": "Code Settings", "ctrl+p": "Print", "ctrl+shift+e": "Save As"}

    def focus(self, where):
        if where == "name":
            self.desk.click_node(self.field(self.main_window(), "Name:"))
        elif where == "data":
            self.desk.click_node(self.fields_in_row("Data:")[0])
        elif where == "tree":
            self.select_node("Content")
        else:
            self.select_node("Content")
            cells = wait_until(lambda: self.code_list().find_all(role="table cell", showing=True),
                               what="a code in the list")
            self.desk.click_node(cells[0])

    def with_a_code(self):
        self.start()
        kind, data, _ = EAN13
        self.make_code(kind, data, "Jar")
        self.add("Jar")

    def save_as(self, path):
        self.desk.key("ctrl+s")
        dlg = self.dialog("Save As")
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.no_dialog("Save As")
        written(path)
        wait_until(lambda: os.path.basename(path) in self.main_window().name, what="the title to name the document")

    def test_delete_while_a_name_is_edited_in_the_tree_takes_a_letter_not_the_code(self):
        self.with_a_code()
        self.select_node("Jar")
        self.desk.key("F2")
        time.sleep(0.3)  # the name's edit opens with all of it selected
        self.desk.key("Home", "Delete", "Return")
        wait_until(lambda: self.group_tree().find(role="table cell", name="ar"), what="'ar' in the tree")
        self.assertFalse(self.boxes_saying("Delete the selected code"), "Delete in the name asked to delete the code")
        # All of the name selected and deleted: the name stays.
        self.select_node("ar")
        self.desk.key("F2")
        time.sleep(0.3)
        self.desk.key("Delete", "Return")
        time.sleep(0.5)
        self.desk.screenshot("name-kept")
        self.assertFalse(self.boxes_saying("Delete the selected code"), "Delete in the name asked to delete the code")
        self.assertIsNotNone(self.group_tree().find(role="table cell", name="ar"), "the emptied name was taken")
        self.assert_main_window_shows("Delete in the name")

    def test_each_shortcut_opens_its_window_from_an_edit_the_tree_and_the_list(self):
        self.with_a_code()
        self.save_as(os.path.join(self.work, "shop.kbl"))  # Ctrl+O then asks nothing
        for where in self.CHILDREN:
            for key, window in self.OPENING.items():
                with self.subTest(key=key, focus=where):
                    self.focus(where)
                    self.desk.key(key)
                    self.other_window(window, timeout=5)
                    self.desk.screenshot(f"{where}-{key}")
                    self.desk.key("Escape")
                    self.no_dialog(window)
                    self.assert_main_window_shows(f"{key} from the {where} and Escape")

    def test_each_shortcut_does_its_work(self):
        self.with_a_code()
        with self.subTest(key="ctrl+shift+e", focus="list"):
            self.focus("list")
            self.desk.key("ctrl+shift+e")
            dlg = self.dialog("Save As")
            path = os.path.join(self.work, "jar.wmf")
            self.type_into(dlg, "File name:", path)
            self.desk.key("Return")
            self.no_dialog("Save As")
            self.assertTrue(decodes_to(picture_of(written(path)), EAN13[2]), "the exported file does not decode")
        with self.subTest(key="ctrl+shift+c", focus="tree"):
            self.focus("tree")
            self.desk.key("ctrl+shift+c")
            wait_until(lambda: self.desk.clipboard_targets(), what="the code on the clipboard")
        with self.subTest(key="ctrl+w", focus="name"):
            self.focus("list")
            self.type_into(self.main_window(), "Name:", "Jam")
            self.desk.key("ctrl+w")
            wait_until(lambda: "Jam" in self.list_names(), what="the stored name in the code list")
        with self.subTest(key="ctrl+e", focus="list"):
            self.type_into(self.main_window(), "Name:", "Other")
            self.select_node("Content")
            self.desk.click_node(wait_until(lambda: self.code_list().find(role="table cell", name="Jam"),
                                            what="Jam in the list"))
            self.desk.key("ctrl+e")
            wait_until(lambda: self.field(self.main_window(), "Name:").text() == "Jam",
                       what="the code loaded into the editor")
        path = os.path.join(self.work, "shop.kbl")
        with self.subTest(key="ctrl+s", focus="data"):
            self.focus("data")
            self.save_as(path)
        with self.subTest(key="ctrl+s again", focus="name"):
            before = os.path.getmtime(path)
            time.sleep(1.1)  # a later modification time
            self.focus("list")
            self.type_into(self.main_window(), "Name:", "Jug")
            self.desk.key("ctrl+w")
            wait_until(lambda: "Jug" in self.list_names(), what="Jug stored")
            self.focus("name")
            self.desk.key("ctrl+s")
            wait_until(lambda: os.path.getmtime(path) > before, what="the document saved again without a dialog")
            self.assertEqual([w.name for w in self.app.windows() if not self.is_main(w)], [])
        with self.subTest(key="ctrl+n", focus="tree"):
            self.focus("list")
            self.type_into(self.main_window(), "Name:", "Jar")
            self.desk.key("ctrl+w")
            wait_until(lambda: "Jar" in self.list_names(), what="Jar stored")
            self.focus("tree")
            self.desk.key("ctrl+n")
            box, text = self.message_box(saying="Save the changes")
            self.press(box, "No")
            wait_until(lambda: "Untitled" in self.main_window().name, what="a new document")
            self.assertNotIn("Jar", [c.name for c in self.group_tree().find_all(role="table cell")])

    def test_alt_and_a_field_letter_goes_to_that_field_and_adds_nothing(self):
        self.with_a_code()
        codes = len(self.group_tree().find_all(role="table cell"))
        self.focus("name")
        self.desk.key("alt+d")
        data = self.fields_in_row("Data:")[0]
        wait_until(lambda: data.focused, what="Alt+D to reach the Data field")
        time.sleep(0.5)  # a copy added by the key would be in the tree by now
        self.assertEqual(len(self.group_tree().find_all(role="table cell")), codes, "Alt+D added a code")
        self.desk.key("alt+m")
        name = self.field(self.main_window(), "Name:")
        wait_until(lambda: name.focused, what="Alt+M to reach the Name field")
        self.assertEqual([w.name for w in self.app.windows() if not self.is_main(w)], [])

    def test_every_menu_opens_by_alt_and_its_letter_from_each_child(self):
        self.with_a_code()
        for where in self.CHILDREN:
            for title, expected in MENUS.items():
                with self.subTest(menu=plain(title), focus=where):
                    self.focus(where)
                    self.press_title_letter(title)
                    items = self.assert_menu_stays_open(title, "keys", watch=0.3)
                    self.assertEqual([plain(i.name) for i in items][:1], expected[:1])
                    others = [w.name for w in self.app.windows() if not self.is_main(w)]
                    self.assertEqual(others, [], f"Alt and the letter of {plain(title)} opened {others}")
                    self.desk.key("Escape")
                    wait_until(lambda: not self.popup_showing(title), what=f"Escape to close {plain(title)}")
                    self.desk.key("Escape")
        # A popup opened from the keyboard has its first item highlighted:
        # Enter chooses it.
        self.focus("name")
        self.press_title_letter("O&ptions")
        self.desk.key("Return")
        self.press(self.other_window("Preferences"), "Cancel")
        self.no_dialog("Preferences")

    def open_batch_export(self):
        self.select_node("Content")  # of a group only
        self.choose("&Output", "&Batch Export of the Group...")

    def test_enter_and_escape_in_each_dialog(self):
        self.with_a_code()
        dialogs = [
            ("Code Settings", lambda: self.desk.key("ctrl+t")),
            ("Preferences", lambda: self.choose("O&ptions", "&Preferences...")),
            ("About Bar Code Designer", lambda: self.choose("&Help", "&About Bar Code Designer...")),
            ("Batch Export", self.open_batch_export),
        ]
        for name, opening in dialogs:
            with self.subTest(dialog=name, key="Escape"):
                opening()
                self.other_window(name)
                self.assert_dialog_decorations(name)
                self.desk.screenshot(f"{name}-open")
                self.desk.key("Escape")
                self.no_dialog(name)
                self.assert_main_window_shows(f"Escape in {name}")
        with self.subTest(dialog="Code Settings", key="Return"):
            sheet = self.code_settings("keys")
            self.type_into(sheet, "Bar height (%):", "50")
            self.desk.key("Return")
            self.no_dialog("Code Settings")
            wait_until(lambda: "Bar height: 50 %" in self.info_line(), what="the setting Enter accepted")
        for name, opening in dialogs[1:3]:
            with self.subTest(dialog=name, key="Return"):
                opening()
                self.other_window(name)
                self.desk.key("Return")
                self.no_dialog(name)
        with self.subTest(dialog="Batch Export", key="Return"):
            folder = os.path.join(self.work, "batch")
            os.makedirs(folder)
            self.open_batch_export()
            dlg = self.other_window("Batch Export")
            self.fill(self.field_below(dlg, "Target folder:"), folder)
            self.desk.key("Return")
            self.no_dialog("Batch Export")
            wait_until(lambda: os.listdir(folder), timeout=30, what="the group exported on Enter")
        for key in ("Escape", "Return"):
            with self.subTest(dialog="Bitmap Resolution", key=key):
                path = os.path.join(self.work, f"jar-{key}.bmp")
                self.desk.key("ctrl+shift+e")
                dlg = self.dialog("Save As")
                self.type_into(dlg, "File name:", path)
                self.desk.key("Return")
                res = self.other_window("Bitmap Resolution")
                self.assert_dialog_decorations("Bitmap Resolution")
                self.desk.click_node(self.field(res, "Resolution (dpi):"))
                self.desk.key(key)
                self.no_dialog("Bitmap Resolution")
                if key == "Return":
                    self.assertTrue(decodes_to(picture_of(written(path)), EAN13[2]), "the bitmap does not decode")
                else:
                    time.sleep(1)
                    self.assertFalse(os.path.exists(path), "Escape in Bitmap Resolution still exported")

    def test_escape_in_the_question_of_new_keeps_the_work(self):
        # The closing question, with Cancel: Escape answers it and keeps the work.
        self.with_a_code()
        self.desk.key("ctrl+n")
        self.message_box(saying="Save the changes")
        self.desk.key("Escape")
        wait_until(lambda: all(self.is_main(w) for w in self.app.windows()), what="the question to close")
        self.assert_main_window_shows("Escape in the question")
        self.assertIn("Jar", [c.name for c in self.group_tree().find_all(role="table cell")])

    def test_enter_in_the_question_of_open_saves_the_work(self):
        self.with_a_code()
        path = os.path.join(self.work, "kept.kbl")
        self.save_as(path)
        before = os.path.getmtime(path)
        time.sleep(1.1)  # a later modification time
        self.make_code("Code 39", "KAVREN-39", "Shelf")
        self.add("Shelf")
        self.desk.key("ctrl+o")
        box, text = self.message_box(saying="Save the changes")
        self.assertIn("Cancel", [b.name for b in box.find_all(role="push button")], text)
        self.desk.key("Return")
        dlg = self.dialog("Open")
        self.assertGreater(os.path.getmtime(path), before, "Enter at the question did not save the document")
        self.press(dlg, "Cancel")
        self.no_dialog("Open")
        self.assertIn("Shelf", [c.name for c in self.group_tree().find_all(role="table cell")])

    def test_escape_never_closes_the_main_window(self):
        self.with_a_code()
        for where in self.CHILDREN:
            with self.subTest(focus=where):
                self.focus(where)
                self.assert_escape_keeps_the_main_window(f"in the {where}")
        with self.subTest(focus="the type box"):
            self.desk.click_node(self.type_box())
            self.desk.key("Escape")  # closes the list of the box
            self.assert_escape_keeps_the_main_window("in the type box")
        with self.subTest(after="Alt and a letter of no menu"):
            self.focus("name")
            self.desk.key("alt+z")
            self.assert_escape_keeps_the_main_window("after Alt+Z")
        with self.subTest(after="Alt alone"):
            self.desk.key("alt")
            self.assert_escape_keeps_the_main_window("after Alt")
        with self.subTest(after="a click on the menu bar beside its titles"):
            x, y, w, h = self.menu_bar().extents
            self.desk.click(x + w - 10, y + h // 2)
            self.assert_escape_keeps_the_main_window("after a click on the menu bar")
        with self.subTest(close="Alt+F4 asks"):
            self.focus("name")
            self.desk.key("alt+F4")
            box, text = self.message_box()
            self.assertIn("save", text.lower())
            self.press(box, "Cancel")
            time.sleep(0.6)
            self.assert_main_window_shows("Cancel")
        self.choose("&File", "E&xit", "keys")
        box, _ = self.message_box()
        self.press(box, "No")
        self.app.wait_exit()

    def test_first_placement_keeps_the_title_bar_in_the_work_area(self):
        self.start()
        self.assert_main_window_shows("start")
        self.assert_on_screen_with_its_title_bar("first start")
        self.desk.screenshot("placed")
        self.quit()
        self.start()
        self.assert_on_screen_with_its_title_bar("started again")


class TypedLetters(Designer):
    """A code named, and its document saved, with the letters of French,
    German, Greek and Russian keyboards."""
    # The keys of the layouts that have these letters (xdotool keysyms; a
    # capital with Shift, as a person types it).
    NAME = "Café Жук Ωμέγα üß 漢字"
    # The ideographs as the keysyms an input method's commit ends in.
    NAME_KEYS = ["C", "a", "f", "eacute", "space", "shift+Cyrillic_ZHE", "Cyrillic_u", "Cyrillic_ka", "space",
                 "shift+Greek_OMEGA", "Greek_mu", "Greek_epsilonaccent", "Greek_gamma", "Greek_alpha", "space",
                 "udiaeresis", "ssharp", "space", "U6F22", "U5B57"]
    GROUP = "Ünïcode Ωмега"
    GROUP_KEYS = ["shift+Udiaeresis", "n", "idiaeresis", "c", "o", "d", "e", "space", "shift+Greek_OMEGA",
                  "Cyrillic_em", "Cyrillic_ie", "Cyrillic_ghe", "Cyrillic_a"]
    FILE = "Жук-é"
    FILE_KEYS = ["shift+Cyrillic_ZHE", "Cyrillic_u", "Cyrillic_ka", "minus", "eacute"]

    def keys_into(self, field, keys):
        self.desk.click_node(field)
        self.desk.key("ctrl+a")
        for k in keys:
            self.desk.xdotool("key", "--delay", 40, k)

    def test_a_name_and_a_file_name_take_every_letter(self):
        self.start()
        self.choose_type("Code 39")
        self.enter_data(["KAVREN-39"])
        name = self.field(self.main_window(), "Name:")
        self.keys_into(name, self.NAME_KEYS)
        wait_until(lambda: name.text() == self.NAME, what=f"'{self.NAME}' in the Name field (it shows '{name.text()}')")
        self.add(self.NAME)
        self.desk.screenshot("named")
        # A group's name edited in the tree takes them too.
        self.select_node("Content")
        self.desk.key("F2")
        time.sleep(0.3)  # the name's edit opens with all of it selected
        for k in self.GROUP_KEYS:
            self.desk.xdotool("key", "--delay", 40, k)
        self.desk.key("Return")
        wait_until(lambda: self.group_tree().find(role="table cell", name=self.GROUP),
                   what=f"the group renamed '{self.GROUP}' in the tree")
        self.desk.screenshot("group-renamed")
        # The file dialog's name field: the folder typed, then the letters.
        self.command("&File", "Save &As...")
        dlg = self.dialog("Save As")
        self.type_into(dlg, "File name:", self.work + "/")
        for k in self.FILE_KEYS:
            self.desk.xdotool("key", "--delay", 40, k)
        self.desk.key("Return")
        self.no_dialog("Save As")
        # The extension the dialog adds is the program's, in its own case.
        saved = wait_until(lambda: next((n for n in os.listdir(self.work)
                                         if os.path.splitext(n) == (self.FILE, n[-4:]) and n[-4:].lower() == ".kbl"),
                                        None), what=f"{self.FILE}.kbl in {os.listdir(self.work)}")
        path = written(os.path.join(self.work, saved))
        with open(path, "rb") as f:
            data = f.read()
        self.assertIn(self.NAME.encode("utf-8"), data, "the code's name in the saved document")
        self.assertIn(self.GROUP.encode("utf-8"), data, "the group's name in the saved document")
        self.desk.screenshot("saved")
        # By the menu's click: Alt+F after letters typed into the file dialog
        # opens no menu yet.
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


if __name__ == "__main__":
    unittest.main()
