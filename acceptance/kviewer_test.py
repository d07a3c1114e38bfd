"""The picture viewer as a person uses it."""
import os
import struct
import subprocess
import time
import unittest
import zlib

import pyatspi

from desktop import wait_until
from scenario import BUILD_BIN, Scenario, find_picture, make_photo, rgb

MENUS = ["&File", "&Edit", "&View", "&Image", "Fil&ter", "&Help"]


def mean_colour(data):
    """The mean (r, g, b) of 8-bit RGB bytes."""
    n = len(data) // 3 or 1
    return tuple(sum(data[i::3]) / n for i in range(3))


def colour_distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


class Viewer(Scenario):
    program = "kviewer"
    title_hint = "Kavren Viewer"

    def photo(self, name="photo.png", size="300x200"):
        return make_photo(os.path.join(self.work, name), size)

    def assert_shows(self, picture, step):
        """The picture on the screen pixel for pixel, once it is drawn."""
        wait_until(lambda: find_picture(self.desk.screenshot(step), picture) is not None,
                   what=f"the picture on the screen pixel for pixel ({step})")

    def bars(self):
        """The control bars the main window shows: strips across its whole
        width (the toolbars under the menu bar, in one or two rows as the
        width allows, the status bar at the foot)."""
        x, y, w, h = self.main_window().extents
        found = {}
        for n in self.main_window().find_all(role="filler", showing=True):
            bx, by, bw, bh = n.extents
            if bx == x and bw == w and 10 <= bh <= 80:
                found[(bx, by, bw, bh)] = n
        return sorted(found)

    def save_as(self, target):
        """File > Save As, the name typed, and the format's options accepted
        as they stand."""
        self.choose("&File", "Save &As...")
        self.save_in_dialog(target)

    def save_in_dialog(self, target):
        dlg = self.dialog("Save Picture As")
        self.type_into(dlg, "File name:", target)
        self.desk.key("Return")
        self.no_dialog("Save Picture As")
        options = self.dialog("Save Options")
        self.press(options, "OK")
        self.no_dialog("Save Options")

    def copy_and_paste(self):
        """Ctrl+C, once the clipboard holds the picture Ctrl+V: the pasted
        picture is a new, unnamed document. The keys go to the window a
        person sees active: after a dialog closes that takes a moment."""
        wait_until(lambda: self.title_hint in self.desk.active_window_name()
                   and self.main_window().states().contains(pyatspi.STATE_ACTIVE),
                   what="the main window active for Ctrl+C")
        self.desk.key("ctrl+c")
        wait_until(lambda: any(t.startswith("image/") for t in self.desk.clipboard_targets()),
                   what="a picture on the clipboard")
        self.desk.key("ctrl+v")
        wait_until(lambda: "Untitled" in self.main_window().name, what="the pasted picture")

    def open_through_dialog(self, path, how="click"):
        if how == "keys":
            self.desk.key("ctrl+o")
        else:
            self.choose("&File", "&Open...\tCtrl+O")
        dlg = self.dialog("Open")
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.no_dialog("Open Picture")


class Start(Viewer):
    def test_with_a_photo_shows_it_pixel_for_pixel_in_a_window_that_fits(self):
        photo = self.photo()
        self.start(photo)
        self.assert_main_window_shows("start")
        self.assertIn("photo.png", self.main_window().name)
        self.assert_shows(photo, "photo")
        x, y, w, h = self.main_window().extents
        self.assertGreaterEqual(w, 300)
        self.assertGreaterEqual(h, 200)
        # The bars lie inside the window, not cut off at its edge.
        bars = self.bars()
        self.assertTrue(bars, "no bars")
        for bx, by, bw, bh in bars:
            self.assertLessEqual(bx + bw, x + w, "a bar is cut off")

    def test_with_a_jpeg_shows_what_another_decoder_decodes(self):
        photo = self.photo("photo.jpg")
        self.start(photo)
        self.assert_shows(photo, "jpeg")

    def test_without_a_file_shows_its_bars_at_once(self):
        self.start()
        self.assert_main_window_shows("start")
        x, y, w, h = self.main_window().extents
        self.assertGreater(w, 400, "the first window is too small for its toolbar")
        self.assertGreater(h, 360)
        # The toolbar right under the menu bar, the status bar at the foot,
        # without a resize first.
        menu = self.menu_bar().extents
        bars = wait_until(lambda: (lambda b: b if len(b) >= 2 else None)(self.bars()), what="the bars")
        self.assertEqual(bars[0][1], menu[1] + menu[3], "no toolbar under the menu bar")
        self.assertEqual(bars[-1][1] + bars[-1][3], y + h, "no status bar at the foot")
        self.assertTrue(self.main_window().find(role="combo box", showing=True), "no zoom box")
        self.desk.screenshot("empty")

    def test_from_the_build_folder(self):
        if not BUILD_BIN:
            self.skipTest("no build folder given")
        photo = self.photo()
        self.start(photo, bin_dir=BUILD_BIN)
        self.assert_shows(photo, "from-build")


class Menus(Viewer):
    def test_every_menu_opens_by_click_and_by_alt_letter_and_closes_with_escape(self):
        self.start(self.photo())
        for how in ("click", "keys"):
            for title in MENUS:
                with self.subTest(menu=title, how=how):
                    items = self.open_menu(title, how)
                    self.assertTrue(all(i.name for i in items))
                    self.desk.screenshot(f"menu-{title.replace('&', '')}-{how}")
                    self.desk.key("Escape")
                    if how == "keys":
                        self.desk.key("Escape")  # the menu bar keeps the focus after the first
                    self.assert_main_window_shows(f"the {title} menu ({how})")


class Files(Viewer):
    def test_open_through_the_file_dialog_by_typing_a_path(self):
        first = self.photo("first.png", "200x150")
        second = self.photo("second.png", "320x240")
        self.start(first)
        self.open_through_dialog(second)
        self.assert_main_window_shows("File > Open")
        wait_until(lambda: "second.png" in self.main_window().name, what="the title to name the file")
        self.assert_shows(second, "opened")

    def test_the_open_dialog_previews_the_chosen_file(self):
        photo = self.photo("pick.png", "120x90")
        self.start(photo)
        self.desk.key("ctrl+o")
        dlg = self.dialog("Open")
        # The picture's folder, typed as a person goes there.
        self.type_into(dlg, "File name:", self.work)
        self.desk.key("Return")
        cell = wait_until(lambda: dlg.find(role="table cell", name="pick.png"), what="the file in the list")
        before = self.desk.screenshot("dialog")
        picture = mean_colour(rgb(photo)[2])
        self.desk.click_node(cell)

        def previewed():
            geometry = "{2}x{3}+{0}+{1}".format(*self.preview_box(dlg))
            return colour_distance(mean_colour(rgb(self.desk.screenshot("preview"), geometry)[2]), picture) < 25 \
                and geometry
        geometry = wait_until(previewed, what="the preview to show the picture")
        self.assertGreater(colour_distance(mean_colour(rgb(before, geometry)[2]), picture), 40,
                           "the preview showed the picture before it was chosen")
        self.desk.key("Escape")
        self.no_dialog("Open Picture")
        self.assert_main_window_shows("the dialog's Cancel")

    def preview_box(self, dlg):
        """The preview above the dialog's Preview switch."""
        switch = wait_until(lambda: dlg.find(role="check box", name="Preview", showing=True), what="the Preview switch")
        sx, sy, sw, sh = switch.extents
        boxes = [n.extents for n in dlg.find_all(role="filler", showing=True)
                 if n.extents[1] + n.extents[3] <= sy and n.extents[0] < sx + sw and n.extents[0] + n.extents[2] > sx
                 and 0 < n.extents[2] < 300 and n.extents[3] > 20]
        self.assertTrue(boxes, "no preview above the Preview switch")
        return min(boxes, key=lambda e: e[2] * e[3])

    def test_save_as_and_export_to_each_format_read_back(self):
        photo = self.photo()
        self.start(photo)
        for ext in ("png", "bmp", "jpg", "gif"):
            with self.subTest(format=ext):
                target = os.path.join(self.work, f"saved.{ext}")
                if ext == "gif":
                    self.export_as_gif(target)
                else:
                    self.save_as(target)
                wait_until(lambda: os.path.exists(target) and os.path.getsize(target) > 0, what=f"{target}")
                self.assert_main_window_shows(f"Save As {ext}")
                w, h, data = rgb(target)
                self.assertEqual((w, h), (300, 200))
                if ext in ("png", "bmp"):
                    self.assertEqual(data, rgb(photo)[2], f"the saved {ext} differs from the picture")
                wait_until(lambda: f"saved.{ext}" in self.main_window().name, what="the title to name the saved file")

    def test_save_as_proposes_the_pictures_own_name_folder_and_type(self):
        folder = os.path.join(self.work, "Holiday")
        os.makedirs(folder)
        photo = self.photo(os.path.join("Holiday", "Aqua Beach.png"))
        self.start(photo)
        for step, name, written in (("first", "Aqua Beach", "Aqua Beach copy"),
                                    ("after a save", "Aqua Beach copy", "Aqua Beach second")):
            with self.subTest(step=step):
                self.choose("&File", "Save &As...")
                dlg = self.dialog("Save Picture As")
                field = self.field(dlg, "File name:")
                wait_until(lambda: field.text() == name, what=f"'{name}' proposed, not '{field.text()}'")
                types = [c.name for c in dlg.find_all(role="combo box", showing=True)]
                self.assertTrue(any("PNG" in t for t in types), f"PNG is not the proposed type: {types}")
                self.desk.screenshot(f"save-as-{step.replace(' ', '-')}")
                # Only a new name typed: the folder and the type are the picture's.
                self.type_into(dlg, "File name:", written)
                self.desk.key("Return")
                self.no_dialog("Save Picture As")
                options = self.dialog("Save Options")
                self.assertTrue(options.find(role="radio button", name="Deflate", showing=True),
                                "PNG is offered deflate")
                self.assertFalse(options.find(role="radio button", name="LZW", showing=True))
                self.press(options, "OK")
                target = os.path.join(folder, written + ".png")
                wait_until(lambda: os.path.exists(target) and os.path.getsize(target) > 0, what=target)
                self.assertEqual(rgb(target)[2], rgb(photo)[2])

    def view_strip(self, step, right_of=None, left_of=None):
        """The view's pixels in a band from its top to its bottom, between
        two screen columns."""
        bars = self.bars()
        top = bars[-2][1] + bars[-2][3]
        bottom = bars[-1][1]
        return rgb(self.desk.screenshot(step), f"{left_of - right_of}x{bottom - top}+{right_of}+{top}")[2]

    def test_the_picture_behind_the_save_dialogs_keeps_its_fit(self):
        for how in ("save as", "save a changed picture"):
            with self.subTest(how=how):
                photo = self.photo(f"large-{how[-3:]}.jpg", "6000x4000")
                self.start(photo)
                wait_until(lambda: Zoom.zoom_text(self) == "Fit", what="the photograph fitted")
                x, y, w, h = self.main_window().extents
                if how == "save as":
                    self.choose("&File", "Save &As...")
                    dlg = self.dialog("Save Picture As")
                    self.type_into(dlg, "File name:", os.path.join(self.work, "copy.jpg"))
                    self.desk.key("Return")
                    self.no_dialog("Save Picture As")
                else:
                    self.choose("&Image", "Rotate &Right")
                    time.sleep(1)
                    self.desk.key("ctrl+s")
                options = self.dialog("Save Options")
                band = (x + 4, options.extents[0] - 4)
                self.assertGreater(band[1], band[0], "the options cover the whole view")
                time.sleep(0.6)  # whatever is repainted behind the dialog is drawn by now
                during = self.view_strip("behind-save-options", *band)
                self.press(options, "OK")
                self.no_dialog("Save Options")
                time.sleep(1.5)
                after = self.view_strip("after-save", *band)
                self.assertEqual(during, after, "the picture behind Save Options is drawn at another scale")
                self.app.stop()

    def export_as_gif(self, target):
        """GIF holds no true colour: the viewer offers to convert and export
        instead, and its export dialog writes the file at 256 colours."""
        self.choose("&File", "Save &As...")
        dlg = self.dialog("Save Picture As")
        self.type_into(dlg, "File name:", target)
        self.desk.key("Return")
        box, text = self.message_box()
        self.assertIn("GIF", text)
        self.press(box, "Yes")
        export = wait_until(lambda: next((w for w in self.app.windows() if w.find(role="push button", name="OK")
                                          and not w.find(role="menu bar")), None), what="the export dialog")
        # The format chosen from the list as a person does, then the name.
        combo = self.field(export, "Format:")
        self.desk.click_node(combo)
        item = wait_until(lambda: next((i for i in combo.find_all(role="list item", contains="GIF")
                                        if i.showing and i.extents[2] > 0), None), what="GIF in the format list")
        self.desk.click_node(item)
        wait_until(lambda: "GIF" in combo.name, what="GIF chosen")
        self.type_into(export, "File name:", os.path.basename(target))
        self.desk.screenshot("export")
        self.press(export, "OK")

    def test_convert_and_export(self):
        photo = self.photo()
        self.start(photo)
        self.choose("&File", "&Convert and Export...")
        dlg = wait_until(lambda: next((w for w in self.app.windows() if not w.find(role="menu bar")), None),
                         what="the Convert and Export dialog")
        self.desk.screenshot("convert")
        self.desk.key("Escape")
        self.assert_main_window_shows("Convert and Export")

    def test_copy_then_paste_keeps_the_window(self):
        photo = self.photo()
        self.start(photo)
        # Ctrl+C before the picture is up copies nothing; a person waits for it.
        self.assert_shows(photo, "opened")
        self.copy_and_paste()
        self.assert_main_window_shows("Ctrl+C, Ctrl+V")
        self.assert_shows(photo, "pasted")

    def test_a_damaged_and_a_missing_file_are_told_and_the_picture_kept(self):
        photo = self.photo()
        damaged = os.path.join(self.work, "damaged.png")
        with open(photo, "rb") as f:
            data = f.read()
        with open(damaged, "wb") as f:
            f.write(data[:200])
        self.start(photo)
        with self.subTest(file="damaged.png"):
            self.open_through_dialog(damaged)
            box, text = self.message_box(saying="damaged.png")
            self.desk.screenshot("damaged")
            self.desk.key("Return")
            self.assert_main_window_shows("opening a damaged file")
            wait_until(lambda: not self.app_message_boxes(), what="the message to close")
            self.assert_shows(photo, "kept after a damaged file")
            self.assertIn("photo.png", self.main_window().name)
        with self.subTest(file="missing.png"):
            # The file dialog itself says the file is not there and stays open.
            self.desk.key("ctrl+o")
            dlg = self.dialog("Open")
            self.type_into(dlg, "File name:", os.path.join(self.work, "missing.png"))
            self.desk.key("Return")
            box, text = self.message_box(saying="missing.png")
            self.assertRegex(text, "(?i)not found|does not exist")
            self.desk.screenshot("missing")
            self.desk.key("Return")
            wait_until(lambda: not self.app_message_boxes(), what="the message to close")
            self.assertTrue(any("Open Picture" == w.name for w in self.app.windows()), "the dialog closed")
            self.desk.key("Escape")
            self.no_dialog("Open Picture")
            self.assert_main_window_shows("a missing file")
            self.assert_shows(photo, "kept after a missing file")

    def app_message_boxes(self):
        return [w for w in self.app.windows() if w.find(role="push button", name="OK", showing=True)
                and not w.find(role="menu bar") and not w.find(name="File name:")]


def write_red_emf(path, width_mm=40, height_mm=20):
    """An enhanced metafile of one solid red rectangle filling its frame,
    written record by record as another program writes one."""
    def record(kind, payload):
        return struct.pack("<II", kind, 8 + len(payload)) + payload
    w, h = width_mm * 10, height_mm * 10  # device pixels at 10 per millimetre
    body = b"".join([
        record(39, struct.pack("<IIII", 1, 0, 0x000000FF, 0)),  # a solid red brush as object 1
        record(37, struct.pack("<I", 1)),                       # selected
        record(37, struct.pack("<I", 0x80000008)),              # the stock null pen
        record(43, struct.pack("<iiii", 0, 0, w, h)),           # the rectangle
        record(14, struct.pack("<III", 0, 16, 20)),             # end of file
    ])
    header = (struct.pack("<II", 1, 88) + struct.pack("<iiii", 0, 0, w, h)
              + struct.pack("<iiii", 0, 0, width_mm * 100, height_mm * 100)
              + struct.pack("<IIIIHHIII", 0x464D4520, 0x10000, 88 + len(body), 6, 2, 0, 0, 0, 0)
              + struct.pack("<iiii", 1000, 1000, 100, 100))
    with open(path, "wb") as f:
        f.write(header + body)
    return path


def red_box(png):
    """(width, height, share of red inside) of the box around the screen's
    pure red pixels, or None when there are none."""
    w, h, data = rgb(png)
    xs, ys, n = [], [], 0
    for i in range(0, len(data), 3):
        if data[i] > 230 and data[i + 1] < 30 and data[i + 2] < 30:
            y, x = divmod(i // 3, w)
            xs.append(x)
            ys.append(y)
            n += 1
    if not n:
        return None
    bw, bh = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
    return bw, bh, n / (bw * bh)


def exif_orientation_block(value):
    """A little-endian Exif block whose first directory holds Orientation."""
    ifd = struct.pack("<H", 1) + struct.pack("<HHIHH", 0x0112, 3, 1, value, 0) + struct.pack("<I", 0)
    return b"II*\x00" + struct.pack("<I", 8) + ifd


def with_orientation(path, value):
    """The JPEG or PNG file recording the orientation, as a camera writes it."""
    with open(path, "rb") as f:
        data = f.read()
    tiff = exif_orientation_block(value)
    if data[:2] == b"\xff\xd8":
        body = b"Exif\x00\x00" + tiff
        data = data[:2] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + data[2:]
    else:
        end_of_header = 8 + 8 + 13 + 4
        chunk = b"eXIf" + tiff
        data = (data[:end_of_header] + struct.pack(">I", len(tiff)) + chunk
                + struct.pack(">I", zlib.crc32(chunk)) + data[end_of_header:])
    with open(path, "wb") as f:
        f.write(data)
    return path


class Orientation(Viewer):
    def status_text(self):
        bar = self.bars()[-1]
        return " ".join(n.name or "" for n in self.main_window().find_all(role="filler", showing=True)
                        if n.extents == bar)

    def test_a_photograph_taken_with_the_camera_turned_is_shown_upright_at_its_upright_size(self):
        # The scene upright is 150 x 240; the camera stored it lying on its
        # side, 240 x 150, with Orientation 6 (turn right to view).
        upright = self.photo("upright.png", "150x240")
        for ext in ("jpg", "png", "tif"):
            with self.subTest(format=ext):
                turned = os.path.join(self.work, f"turned.{ext}")
                if ext == "tif":
                    subprocess.run(["convert", upright, "-rotate", "-90", "-orient", "RightTop", turned], check=True)
                else:
                    subprocess.run(["convert", upright, "-rotate", "-90", "-quality", "100", turned], check=True)
                    with_orientation(turned, 6)
                self.start(turned)
                wait_until(lambda: "150 x 240" in self.status_text(), what="the upright size in the status bar")
                # A JPEG's pixels are only near the scene's; PNG and TIFF
                # show it pixel for pixel, upright.
                if ext != "jpg":
                    self.assert_shows(upright, f"upright {ext}")
                self.desk.screenshot(f"turned-{ext}")
                self.app.stop()


class Transparency(Viewer):
    def test_a_transparent_png_shows_the_background_through_it_and_copies_with_its_alpha(self):
        # The left half transparent (its hidden colour black), the right half red.
        overlay = os.path.join(self.work, "overlay.png")
        subprocess.run(["convert", "-size", "300x200", "xc:none", "-fill", "red", "-draw", "rectangle 150,0 299,199",
                        "PNG32:" + overlay], check=True)
        self.start(overlay)

        def drawn():
            shot = self.desk.screenshot("transparent")
            box = red_box(shot)
            if not box or box[0] < 140:
                return None
            w, h, data = rgb(shot)
            # Left of the red half, inside the picture: the background, not black.
            reds = [i // 3 for i in range(0, len(data), 3)
                    if data[i] > 230 and data[i + 1] < 30 and data[i + 2] < 30]
            left, top = min(r % w for r in reds), min(r // w for r in reds)
            at = ((top + 100) * w + left - 75) * 3
            return tuple(data[at:at + 3])
        behind = wait_until(drawn, what="the red half drawn")
        self.assertGreater(sum(behind), 600, f"the view's light background behind, not {behind}")
        self.copy_and_paste_check()

    def copy_and_paste_check(self):
        wait_until(lambda: self.title_hint in self.desk.active_window_name(), what="the viewer active for Ctrl+C")
        self.desk.key("ctrl+c")
        wait_until(lambda: "image/png" in self.desk.clipboard_targets(), what="a PNG on the clipboard")
        png = os.path.join(self.work, "clipboard.png")
        with open(png, "wb") as f:
            f.write(subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], env=self.desk.env,
                                   capture_output=True, check=True, timeout=10).stdout)
        alpha = subprocess.run(["convert", png, "-crop", "1x1+50+100", "-format", "%[fx:int(255*a)]", "info:"],
                               capture_output=True, text=True, check=True).stdout.strip()
        self.assertEqual(alpha, "0", "the copy keeps the picture's transparency")


class Drawings(Viewer):
    def test_a_metafile_opens_through_the_core_library(self):
        # Enhanced metafiles are drawings the core imports, draws and sizes.
        emf = write_red_emf(os.path.join(self.work, "red.emf"))
        self.start(emf)
        self.assert_main_window_shows("start")
        self.assertIn("red.emf", self.main_window().name)
        x, y, w, h = self.main_window().extents

        def drawn():
            box = red_box(self.desk.screenshot("drawing"))
            return box if box and box[0] >= 200 and box[1] >= 100 and box[2] > 0.98 else None
        bw, bh, full = wait_until(drawn, what="the red rectangle in the window")
        self.assertLessEqual(bw, w, "the drawing lies inside the window")
        self.assertAlmostEqual(bw / bh, 2.0, delta=0.05, msg="the drawing keeps its proportion")


class Zoom(Viewer):
    def zoom_text(self):
        combo = wait_until(lambda: self.main_window().find(role="combo box", showing=True), what="the zoom box")
        return combo.name

    def test_zoom_by_menu_keys_and_toolbar(self):
        self.start(self.photo("small.png", "64x48"))
        self.choose("&View", "200 %")
        wait_until(lambda: self.zoom_text().startswith("200"), what="200 % in the zoom box")
        self.desk.key("ctrl+1")
        wait_until(lambda: self.zoom_text().startswith("100"), what="100 % after Ctrl+1")
        self.desk.key("plus")
        wait_until(lambda: not self.zoom_text().startswith("100"), what="a zoom after +")
        self.desk.key("minus")
        wait_until(lambda: self.zoom_text().startswith("100"), what="100 % after -")
        self.desk.screenshot("zoomed")

    def test_zoom_in_and_out_from_fit_step_from_the_fitted_scale(self):
        # A photograph larger than the window opens fitted, below 100 %.
        self.start(self.photo("large.png", "4000x3000"))
        for key, steps in (("plus", (25, 50, 100)), ("KP_Add", (25, 50, 100)), ("minus", (10, 25, 50))):
            with self.subTest(key=key):
                wait_until(lambda: self.zoom_text() == "Fit", what="Fit in the zoom box")
                self.desk.key(key)
                wait_until(lambda: self.zoom_text() != "Fit", what=f"a zoom after {key}")
                self.assertIn(int(self.zoom_text().rstrip("%")), steps)
                self.desk.screenshot(f"zoom-from-fit-{key}")
                self.desk.key("ctrl+f")

    def test_full_screen_and_back(self):
        photo = self.photo()
        self.start(photo)
        self.assert_main_window_shows("start")
        before = self.main_window().extents
        for how in ("menu", "F11"):
            with self.subTest(how=how):
                if how == "menu":
                    self.choose("&View", "F&ull Screen\tF11")
                else:
                    self.desk.key("F11")
                # The picture over the whole screen: no frame, no bars, the
                # background up to every corner.
                wait_until(lambda: self.covers_screen(photo), what=f"a full screen ({how})")
                # F11 again, as the View menu shows it; any click or other key
                # also leaves, Escape is the view's own (it drops a selection).
                self.desk.key("F11")
                wait_until(lambda: self.main_window().extents == before, what="the window back at its place")
                self.assert_main_window_shows(f"full screen by {how} and back")
                # The picture is shown in the window again, not what the full
                # screen left there.
                wait_until(lambda: find_picture(self.desk.screenshot("back"), photo), what=f"the picture back ({how})")

    def covers_screen(self, photo):
        shot = self.desk.screenshot("full")
        w, h, data = rgb(shot)
        background = bytes((255, 255, 192))
        corners = [(0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)]
        return all(data[(y * w + x) * 3:(y * w + x) * 3 + 3] == background for x, y in corners) \
            and find_picture(shot, photo) is not None


class ImageCommands(Viewer):
    def test_rotate_and_flip_then_undo_from_the_menus_and_ctrl_z(self):
        photo = self.photo("turn.png", "120x80")
        self.start(photo)
        self.assert_shows(photo, "before")
        for item, operation, undo in (("Rotate &Right", ["-rotate", "90"], "menu"),
                                      ("Flip &Horizontally", ["-flop"], "keys")):
            with self.subTest(item=item):
                expected = os.path.join(self.work, "expected.png")
                subprocess.run(["convert", photo] + operation + [expected], check=True)
                self.choose("&Image", item)
                self.assert_shows(expected, f"after {item}")
                if undo == "menu":
                    self.choose("&Edit", "&Undo\tCtrl+Z")
                else:
                    self.desk.key("ctrl+z")
                self.assert_shows(photo, f"undone by {undo}")


class Filters(Viewer):
    def choose_filter(self, category, name):
        """Filter menu, the category's submenu, then the filter."""
        items = self.open_menu("Fil&ter", watch=0.2)
        sub = next((i for i in items if i.name == category), None)
        self.assertIsNotNone(sub, f"no {category} submenu in the Filter menu: {[i.name for i in items]}")
        self.desk.click_node(sub)
        target = wait_until(lambda: next((n for w in self.app.windows()
                                          for n in w.find_all(role="menu item", showing=True)
                                          if n.name == name and n.extents[2] > 0), None),
                            what=f"{name} in the {category} submenu")
        self.desk.click_node(target)

    def test_a_filter_from_its_submenu_then_one_with_its_dialog_cancelled_and_set_and_undo(self):
        photo = self.photo("filter.png", "120x80")
        self.start(photo)
        self.assert_shows(photo, "before")
        inverted = os.path.join(self.work, "inverted.png")
        subprocess.run(["convert", photo, "-negate", inverted], check=True)
        self.choose_filter("Colour", "Invert")
        self.assert_shows(inverted, "inverted without a dialog")
        self.desk.key("ctrl+z")
        self.assert_shows(photo, "undone")

        self.choose_filter("Colour", "Brightness")
        dlg = self.dialog("Brightness")
        self.press(dlg, "Cancel")
        self.no_dialog("Brightness")
        time.sleep(0.5)
        self.assert_shows(photo, "Cancel keeps the picture")

        brighter = os.path.join(self.work, "brighter.png")
        subprocess.run(["convert", photo, "-evaluate", "add", str(50 * 257), brighter], check=True)
        self.choose_filter("Colour", "Brightness")
        dlg = self.dialog("Brightness")
        self.type_into(dlg, "Amount:", "50")
        self.press(dlg, "OK")
        self.no_dialog("Brightness")
        self.assert_shows(brighter, "brighter by the amount typed")
        self.desk.key("ctrl+z")
        self.assert_shows(photo, "undone again")


class Printing(Viewer):
    def test_print_a_photo_to_pdf_through_the_dialogs(self):
        photo = self.photo("print.png", "120x80")
        target = os.path.join(self.work, "printed.pdf")
        self.start(photo)
        self.assert_shows(photo, "before")
        self.choose("&File", "&Print...\tCtrl+P")
        dlg = self.dialog("Print")
        combo = wait_until(lambda: next((n for n in dlg.find_all(role="combo box", showing=True)
                                         if "PDF" in (n.name or "") or n.find(role="list item", contains="PDF")),
                                        None), what="the printer list")
        entry = next((n.name for n in combo.find_all(role="list item") if "PDF" in (n.name or "")), None)
        self.assertIsNotNone(entry, "no PDF entry among the printers")
        self.pick(combo, entry)
        # The file is named in the print dialog itself, and asked no more.
        self.fill_path(self.field(dlg, "Output file:"), target)
        self.press(dlg, "Print")
        layout = self.dialog("Print Layout")
        self.assertEqual([w.name for w in self.app.windows() if "Print to File" in (w.name or "")], [])
        self.press(layout, "OK")
        self.no_dialog("Print Layout")
        wait_until(lambda: os.path.exists(target) and os.path.getsize(target) > 0, what="the PDF file")
        time.sleep(0.5)
        info = subprocess.run(["pdfinfo", target], capture_output=True, text=True, check=True).stdout
        self.assertIn("Pages:           1", info)


class Scanning(Viewer):
    def test_a_scan_from_the_test_scanner_becomes_the_picture(self):
        sane = os.path.join(self.work, "sane")
        os.makedirs(sane)
        with open(os.path.join(sane, "dll.conf"), "w") as f:
            f.write("test\n")
        with open(os.path.join(sane, "test.conf"), "w") as f:
            f.write('test-picture "Color pattern"\n')
        # The scanner library's test device; its reader thread must find
        # nothing left to bind when it ends (see platform/scan).
        self.desk.env["SANE_CONFIG_DIR"] = sane
        self.desk.env["LD_BIND_NOW"] = "1"
        expected = os.path.join(self.work, "scanned.png")
        pnm = os.path.join(self.work, "scanned.pnm")
        env = dict(os.environ, SANE_CONFIG_DIR=sane, LD_BIND_NOW="1")
        # The test device can leave scanimage waiting at its exit on a loaded
        # machine (the picture written by then): a run that timed out is made
        # again.
        for _ in range(3):
            with open(pnm, "wb") as out:
                run = subprocess.run(["timeout", "-k", "5", "20", "scanimage", "-d", "test:0", "--format=pnm"],
                                     stdout=out, env=env)
            if run.returncode not in (124, 137):
                break
        self.assertEqual(run.returncode, 0, "scanimage's picture")
        subprocess.run(["convert", pnm, expected], check=True)
        self.start()
        self.choose("&File", "Sca&n...")
        dlg = self.dialog("Scan Image")
        box = wait_until(lambda: dlg.find(role="check box", showing=True), what="the scanner dialog check box")
        if box.checked:
            self.desk.click_node(box)
        wait_until(lambda: not box.checked, what="the check box cleared")
        self.press(dlg, "Scan")
        self.no_dialog("Scan Image")
        self.assert_shows(expected, "the scan")


class Preferences(Viewer):
    def test_file_types_checked_in_preferences_make_the_viewer_the_desktops_default(self):
        config = self.desk.env.get("XDG_CONFIG_HOME") or os.path.join(self.desk.home, ".config")
        data = self.desk.env.get("XDG_DATA_HOME") or os.path.join(self.desk.home, ".local", "share")
        os.makedirs(config, exist_ok=True)
        os.makedirs(os.path.join(data, "applications"), exist_ok=True)
        root = os.environ.get("ACCEPTANCE_ROOT", "/usr")
        with open(os.path.join(root, "share", "applications", "kviewer.desktop")) as f:
            entry = f.read()
        self.assertIn("Exec=kviewer /p %f", entry, "the entry's Print action")
        with open(os.path.join(data, "applications", "kviewer.desktop"), "w") as f:
            f.write(entry)
        mimeapps = os.path.join(config, "mimeapps.list")
        with open(mimeapps, "w") as f:
            f.write("[Default Applications]\ntext/plain=ed.desktop;\n")
        self.start()
        self.choose("&Edit", "P&references...")
        sheet = self.dialog("Preferences")
        self.tab(sheet, "File Types")
        self.press(sheet, "Check All")
        self.press(sheet, "OK")
        self.no_dialog("Preferences")
        # The desktop's tool takes a default only when the entry's program
        # is on the path, as it is where the viewer is installed.
        env = dict(self.desk.env, PATH=os.environ.get("ACCEPTANCE_BIN", "/usr/bin") + ":" + os.environ["PATH"])
        query = lambda: subprocess.run(["xdg-mime", "query", "default", "image/png"], env=env,
                                       capture_output=True, text=True).stdout.strip()
        wait_until(lambda: query() == "kviewer.desktop", what="the viewer as the default of PNG pictures")
        with open(mimeapps) as f:
            self.assertIn("text/plain=ed.desktop;", f.read(), "another program's default kept")


    def test_the_keyboard_pages_the_preferences(self):
        self.start()
        self.choose("&Edit", "P&references...")
        sheet = self.dialog("Preferences")
        types_shown = lambda: bool(sheet.find(role="push button", name="Check All", showing=True))
        wait_until(lambda: not types_shown(), what="the plug-in page first")
        for keys, types in (("ctrl+Tab", True), ("ctrl+shift+Tab", False), ("ctrl+Next", True), ("ctrl+Prior", False),
                            ("ctrl+Tab", True), ("ctrl+Tab", False)):
            self.desk.key(keys)
            wait_until(lambda: types_shown() == types,
                       what=f"the {'File Types' if types else 'plug-in'} page after {keys}")
        self.desk.screenshot("preferences-by-keys")
        self.desk.key("Escape")
        self.no_dialog("Preferences")

    def test_the_plug_in_list_lives_in_the_users_data_folder(self):
        # The program folder is writable here (the suite runs as root): the
        # list still goes to the user's data folder.
        data = self.desk.env.get("XDG_DATA_HOME") or os.path.join(self.desk.home, ".local", "share")
        bin_folder = os.environ.get("ACCEPTANCE_BIN", "/usr/bin")
        beside = os.path.join(bin_folder, "KMEPlugIns.ini")
        if os.path.exists(beside):
            os.remove(beside)
        self.start()
        self.choose("&Edit", "P&references...")
        sheet = self.dialog("Preferences")
        self.press(sheet, "Remove All")
        box, _ = self.message_box(saying="remove all folders")
        self.press(box, "Yes")
        self.press(sheet, "OK")
        self.no_dialog("Preferences")
        wait_until(lambda: os.path.exists(os.path.join(data, "kavren", "KMEPlugIns.ini")),
                   what="the plug-in list in the user's data folder")
        self.assertFalse(os.path.exists(beside), "nothing written beside the program")


class Folder(Viewer):
    def test_step_through_the_folder_rotate_and_undo(self):
        folder = os.path.join(self.work, "holiday")
        os.makedirs(folder)
        first = make_photo(os.path.join(folder, "a.png"), "90x60")
        second = os.path.join(folder, "B.PNG")
        subprocess.run(["convert", first, "-negate", second], check=True)
        with open(os.path.join(folder, "notes.txt"), "w") as f:
            f.write("not a picture")
        self.start(first)
        self.assert_shows(first, "the first picture")
        self.desk.key("Next")
        wait_until(lambda: "B.PNG" in self.main_window().name, what="the next picture, named as on the disk")
        self.assert_shows(second, "the second picture")
        self.desk.key("Home")
        wait_until(lambda: "a.png" in self.main_window().name, what="the first picture again by Home")
        self.desk.key("End")
        wait_until(lambda: "B.PNG" in self.main_window().name, what="the last picture by End")
        turned = os.path.join(self.work, "turned.png")
        subprocess.run(["convert", second, "-rotate", "90", turned], check=True)
        self.choose("&Image", "Rotate &Right")
        self.assert_shows(turned, "rotated")
        self.desk.key("ctrl+z")
        self.assert_shows(second, "undone")

    def test_page_down_and_up_after_a_shell_deletes_the_picture_shown(self):
        folder = os.path.join(self.work, "burst")
        os.makedirs(folder)
        first = make_photo(os.path.join(folder, "a.png"), "90x60")
        names = ["a.png", "b.png", "c.png", "d.png"]
        for i, name in enumerate(names[1:], 1):
            subprocess.run(["convert", first, "-modulate", f"100,100,{30 * i}", os.path.join(folder, name)], check=True)
        self.start(os.path.join(folder, "b.png"))
        wait_until(lambda: "b.png" in self.main_window().name, what="b.png shown")
        # Another program deletes the picture shown; the viewer's watch sees it.
        subprocess.run(["rm", os.path.join(folder, "b.png")], check=True)
        time.sleep(1)
        self.desk.key("Next")
        wait_until(lambda: "c.png" in self.main_window().name, what="the picture after the deleted one")
        subprocess.run(["rm", os.path.join(folder, "c.png")], check=True)
        time.sleep(1)
        self.desk.key("Prior")
        wait_until(lambda: "a.png" in self.main_window().name, what="the picture before the deleted one")
        self.desk.screenshot("after-deletes")

    def test_delete_asks_and_moves_the_picture_to_the_trash(self):
        folder = os.path.join(self.work, "trip")
        os.makedirs(folder)
        first = make_photo(os.path.join(folder, "a.png"), "90x60")
        second = os.path.join(folder, "b.png")
        subprocess.run(["convert", first, "-negate", second], check=True)
        self.start(first)
        self.assert_shows(first, "before")
        self.desk.key("Delete")
        box, _ = self.message_box(saying="to the trash")
        self.press(box, "No")
        time.sleep(0.5)
        self.assertTrue(os.path.exists(first), "No keeps the file")
        self.desk.key("Delete")
        box, _ = self.message_box(saying="to the trash")
        self.press(box, "Yes")
        wait_until(lambda: not os.path.exists(first), what="the file gone from its folder")
        wait_until(lambda: "b.png" in self.main_window().name, what="the next picture shown")
        data = self.desk.env.get("XDG_DATA_HOME") or os.path.join(self.desk.home, ".local", "share")
        self.assertTrue(os.path.exists(os.path.join(data, "Trash", "files", "a.png")), "the trash holds it")
        # The desktop's own tool, where its trash service runs, reads it back.
        listed = subprocess.run(["gio", "trash", "--list"], env=self.desk.env, capture_output=True, text=True).stdout
        if listed:
            self.assertIn("a.png", listed)


class SlideShow(Viewer):
    """A slide show another program starts in a viewer it started with /X,
    stepped by a person's keys and the slide show's context menu."""

    def client(self):
        tool = os.path.join(BUILD_BIN, "..", "hosttools", "kv_viewer_client")
        self.driver = subprocess.Popen([tool], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                       env=self.desk.env)
        self.addCleanup(self.driver.kill)

    def ask(self, line):
        self.driver.stdin.write(line + "\n")
        self.driver.stdin.flush()
        return self.driver.stdout.readline().strip()

    def test_keys_step_the_show_and_its_context_menu_ends_it(self):
        pictures = [make_photo(os.path.join(self.work, f"{n}.png"), "90x60") for n in ("one", "two", "three")]
        for i, p in enumerate(pictures[1:], 1):
            subprocess.run(["convert", p, "-modulate", f"100,100,{40 * i}", p], check=True)
        self.start("/X")
        self.client()
        self.assertEqual(self.ask("find"), "1", "the marked viewer claimed")
        self.assertEqual(self.ask("connect"), "1")
        self.assertEqual(self.ask("slides 1 5 0 1 " + " ".join(pictures)), "1")
        self.assert_shows(pictures[0], "the first slide")
        self.desk.key("space")
        self.assert_shows(pictures[1], "the next slide by a key")
        self.desk.key("Left")
        self.assert_shows(pictures[0], "back by the left arrow")
        x, y, w, h = self.main_window().extents
        self.desk.click(x + w // 2, y + h // 2, button=3)
        # The menu's last item by the keys (the popup is not in the
        # accessibility tree): Up highlights "End Slide Show", Return chooses
        # it. Without the menu the keys would only step the show.
        time.sleep(0.8)
        self.desk.screenshot("slide show menu")
        self.desk.key("Up")
        self.desk.key("Return")
        wait_until(lambda: not self.app.mapped_windows(), what="the show ended, the viewer hidden for its client")
        self.assertEqual(self.ask("disconnect"), "1")
        self.app.wait_exit()


    def test_a_clip_in_the_show_plays_in_its_window(self):
        clip = os.path.join(self.work, "clip.avi")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10",
                        "-t", "3", "-c:v", "mjpeg", clip], check=True)
        picture = make_photo(os.path.join(self.work, "after.png"), "90x60")
        self.start("/X")
        self.client()
        self.assertEqual(self.ask("find"), "1", "the marked viewer claimed")
        self.assertEqual(self.ask("connect"), "1")
        self.assertEqual(self.ask("slides 1 5 0 1 " + " ".join([clip, picture])), "1")
        player = wait_until(lambda: next((w for w in self.app.windows() if "clip" in (w.name or "")), None),
                            what="the clip's playback window, not the unreadable picture")
        self.desk.screenshot("clip playing")
        self.assertGreater(player.extents[2], 100, "the playback window shows the film")
        self.desk.key("space")
        self.assert_shows(picture, "the next slide while the film plays on")
        self.assertEqual(self.ask("disconnect"), "1")


class Tools(Viewer):
    def zoom_text(self):
        return wait_until(lambda: self.main_window().find(role="combo box", showing=True), what="the zoom box").name

    def test_the_zoom_tool_zooms_by_click_and_the_selection_tool_by_space_does_not(self):
        photo = self.photo("tools.png", "120x80")
        self.start(photo)
        self.assert_shows(photo, "start")
        self.desk.key("ctrl+1")
        wait_until(lambda: self.zoom_text().startswith("100"), what="100 % after Ctrl+1")
        x, y, w, h = self.main_window().extents
        centre = (x + w // 2, y + h // 2)
        self.desk.click(*centre)
        wait_until(lambda: self.zoom_text().startswith("200"), what="200 % after a click of the zoom tool")
        self.desk.click(*centre, button=3)
        wait_until(lambda: self.zoom_text().startswith("100"), what="100 % after a right click")
        self.desk.key("space")
        self.desk.click(*centre)
        time.sleep(0.5)
        self.assertTrue(self.zoom_text().startswith("100"), "the selection tool's click does not zoom")
        self.choose("&View", "Zoo&m Tool\tSpace")
        self.desk.click(*centre)
        wait_until(lambda: self.zoom_text().startswith("200"), what="the zoom tool chosen again from the menu")
        self.desk.screenshot("zoom tool")


class Failures(Viewer):
    """Every open and save that cannot do what was asked says so, and keeps
    the picture on the screen and the files on disk."""

    def status_text(self):
        """What the status bar at the foot of the main window shows (its
        accessible name holds the texts of its parts)."""
        bar = self.bars()[-1]
        return " ".join(n.name or "" for n in self.main_window().find_all(role="filler", showing=True)
                        if n.extents == bar)

    def cut_short(self, whole, fraction=0.6):
        """The file's first bytes only, as an interrupted copy leaves it."""
        base, ext = os.path.splitext(whole)
        cut = f"{base}-cut{ext}"
        with open(whole, "rb") as f:
            data = f.read()
        with open(cut, "wb") as f:
            f.write(data[:int(len(data) * fraction)])
        return cut

    def top_rows(self, whole, rows):
        """The first rows of the whole picture, as another decoder decodes them."""
        top = os.path.splitext(whole)[0] + f"-top{rows}.png"
        subprocess.run(["convert", whole + "[0]", "-crop", f"300x{rows}+0+0", "+repage", top], check=True)
        return top

    def test_a_picture_too_large_to_hold_is_told_with_its_size(self):
        huge = os.path.join(self.work, "huge.png")
        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        with open(huge, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 60000, 60000, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(b"\x00" * 1000)) + chunk(b"IEND", b""))
        self.start(huge)
        box, text = self.message_box(saying="huge.png")
        self.assertIn("too large", text)
        self.assertIn("60000 x 60000 pixels", text)
        self.assertIn("10.1 GB", text)
        self.desk.screenshot("too-large")
        self.press(box, "OK")

    def test_a_missing_file_named_at_start_is_told(self):
        missing = os.path.join(self.work, "missing.png")
        self.start(missing)
        box, text = self.message_box(saying="missing.png")
        self.assertIn(f"The file {missing} does not exist.", text)
        self.desk.screenshot("missing")
        self.assertFalse(any("Untitled" in w.name for w in self.app.windows()), "an empty window opened")
        self.press(box, "OK")
        self.app.wait_exit()

    def test_pictures_cut_short_are_shown_as_far_as_they_go_and_said_to_be_damaged(self):
        wholes = [self.photo("rose.jpg"), self.photo("rose.png")]
        gif = os.path.join(self.work, "rose.gif")
        subprocess.run(["convert", self.photo("rose-for-gif.png"), "-colors", "200", gif], check=True)
        wholes.append(gif)
        for i, whole in enumerate(wholes):
            cut = self.cut_short(whole)
            name = os.path.basename(cut)
            with self.subTest(file=name):
                if i == 0:
                    self.start(cut)
                else:
                    self.open_through_dialog(cut)
                wait_until(lambda: name in self.main_window().name, what=f"the title to name {name}")
                # The first rows are there as the whole file has them; the
                # last ones are not.
                self.assert_shows(self.top_rows(whole, 60), f"top of {name}")
                self.assertIsNone(find_picture(self.desk.screenshot(f"part-{name}"), whole),
                                  f"{name} shows rows its data does not hold")
                wait_until(lambda: f"{name} is damaged" in self.status_text(),
                           what=f"the status bar to say {name} is damaged")
                self.assertFalse(self.boxes_saying(name), "a picture shown in part is no failed open")
        # A whole file takes the word away again.
        self.open_through_dialog(wholes[1])
        self.assert_shows(wholes[1], "whole again")
        wait_until(lambda: "damaged" not in self.status_text(), what="the status bar to drop the word")

    def test_a_save_with_no_format_and_a_save_into_a_read_only_folder_are_told_and_change_no_file(self):
        photo = self.photo()
        locked = os.path.join(self.work, "locked")
        os.makedirs(locked)
        make_photo(os.path.join(locked, "kept.png"), "40x30")
        self.start(photo)
        self.lock_folder(locked)
        before, folder = self.folder_state(locked), os.listdir(self.work)
        with self.subTest(save="no format"):
            target = os.path.join(self.work, "picture.xyz")
            self.choose("&File", "Save &As...")
            dlg = self.dialog("Save Picture As")
            self.type_into(dlg, "File name:", target)
            self.desk.key("Return")
            box, text = self.message_box(saying="picture.xyz")
            self.assertIn("cannot write the format of", text)
            self.desk.screenshot("no-format")
            self.close_box(box, "cannot write the format of")
            self.assertFalse(os.path.exists(target))
        with self.subTest(save="read-only folder"):
            target = os.path.join(locked, "new.png")
            self.save_as(target)
            box, text = self.message_box(saying="new.png")
            self.assertIn("could not be saved as", text)
            self.desk.screenshot("read-only")
            self.close_box(box, "could not be saved as")
        self.assertEqual(self.folder_state(locked), before)
        self.assertEqual(sorted(os.listdir(self.work)), sorted(folder))
        self.assert_main_window_shows("the failed saves")
        self.assert_shows(photo, "kept after the failed saves")
        self.assertIn("photo.png", self.main_window().name)


class Quit(Viewer):
    def modified(self):
        """A picture pasted over the open one: the document is modified."""
        photo = self.photo()
        self.start(photo)
        # Ctrl+C before the picture is up copies nothing; a person waits for it.
        self.assert_shows(photo, "opened")
        self.copy_and_paste()
        self.choose("&File", "E&xit")
        box, text = self.message_box()
        self.desk.screenshot("question")
        return photo, box

    def test_cancel_keeps_it_running(self):
        self.modified()
        box, _ = self.message_box()
        self.press(box, "Cancel")
        wait_until(lambda: not any(w.find(role="push button", name="Cancel", showing=True) for w in self.app.windows()),
                   what="the question to close")
        self.assert_main_window_shows("Cancel")
        self.assertIn("Untitled", self.main_window().name)

    def test_no_quits_without_saving(self):
        photo, box = self.modified()
        with open(photo, "rb") as f:
            before = f.read()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0)
        with open(photo, "rb") as f:
            self.assertEqual(f.read(), before)

    def test_yes_saves_the_pasted_picture_first(self):
        photo, box = self.modified()
        self.press(box, "Yes")
        target = os.path.join(self.work, "pasted.png")
        self.save_in_dialog(target)
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(rgb(target)[2], rgb(photo)[2])


class Keys(Viewer):
    """The viewer at the keyboard: each shortcut of its table with the
    focus in the view and in the zoom box, each menu by Alt and its letter
    (Image and Filter share theirs), Enter and Escape in its dialogs,
    Escape in its main window."""

    def zoom_box(self):
        return wait_until(lambda: self.main_window().find(role="combo box", showing=True), what="the zoom box")

    def wait_zoom(self, shows, what):
        """Until the zoom box reads as shows(text) says; a timeout tells what it read."""
        seen = []

        def read():
            # The edit's text is asked each time; a name may be remembered.
            box = self.zoom_box()
            edit = box.find(role="text")
            seen.append(edit.text() if edit else box.name)
            return shows(seen[-1])
        try:
            wait_until(read, what=what)
        except AssertionError as e:
            self.desk.screenshot(what.replace(" ", "-"))
            raise AssertionError(f"{e}; the zoom box read {seen[-1:]}") from None

    def focus(self, where):
        if where == "view":
            x, y, w, h = self.main_window().extents
            self.desk.click(x + w - 30, y + h - 60)
        else:
            self.desk.click_node(self.zoom_box())
            self.desk.key("Escape")  # its list closed, the box keeps the focus

    def others(self):
        return [w.name for w in self.app.windows() if not self.is_main(w)]

    def test_each_shortcut_does_its_work_from_the_view_and_the_zoom_box(self):
        photo = self.photo("small.png", "64x48")
        self.start(photo)
        self.assert_shows(photo, "start")
        # With the zoom tool a click in the view would zoom: the clicks that
        # give it the focus are the selection tool's.
        self.choose("&View", "Sele&ction Tool\tSpace")
        for where in ("view", "zoom box"):
            with self.subTest(key="ctrl+o", focus=where):
                self.focus(where)
                self.desk.key("ctrl+o")
                self.dialog("Open")
                self.desk.key("Escape")
                self.no_dialog("Open")
            with self.subTest(key="ctrl+1, ctrl+f, +, -", focus=where):
                self.choose("&View", "200 %")
                self.wait_zoom(lambda t: t.startswith("200"), what="200 %")
                self.focus(where)
                self.desk.key("ctrl+1")
                self.wait_zoom(lambda t: t.startswith("100"), what="100 % after Ctrl+1")
                for key in ("plus", "KP_Add"):
                    self.focus(where)
                    self.desk.key(key)
                    self.wait_zoom(lambda t: not t.startswith("100"), what=f"a zoom after {key}")
                    self.desk.key("ctrl+1")
                    self.wait_zoom(lambda t: t.startswith("100"), what="100 % again")
                for key in ("minus", "KP_Subtract"):
                    self.focus(where)
                    self.desk.key(key)
                    self.wait_zoom(lambda t: not t.startswith("100"), what=f"a zoom after {key}")
                    self.desk.key("ctrl+1")
                    self.wait_zoom(lambda t: t.startswith("100"), what="100 % again")
                self.focus(where)
                self.desk.key("ctrl+f")
                self.wait_zoom(lambda t: not t.startswith("100"), what="the fitting zoom after Ctrl+F")
                self.desk.key("ctrl+1")
            with self.subTest(key="ctrl+q", focus=where):
                self.focus("view")
                self.desk.key("ctrl+q")
                wait_until(lambda: self.zoom_box().focused or self.zoom_box().find(role="text", showing=True)
                           and self.zoom_box().find(role="text", showing=True).focused,
                           what="the zoom box to take the focus")
            with self.subTest(key="F11", focus=where):
                before = self.main_window().extents
                self.focus(where)
                self.desk.key("F11")
                wait_until(lambda: self.main_window().extents != before, what="the full screen")
                self.desk.key("F11")
                wait_until(lambda: self.main_window().extents == before, what="the window back")
            with self.subTest(key="the disabled ones", focus=where):
                # Print is disabled and nothing waits to be undone: the keys do
                # nothing, nor does Escape. The folder's keys, the only
                # picture of its folder, stay on it.
                for key in ("ctrl+p", "ctrl+z", "Escape", "Home", "Prior", "Next", "End"):
                    self.focus(where)
                    self.desk.key(key)
                time.sleep(0.6)
                self.assertEqual(self.others(), [])
                self.assertIn("small.png", self.main_window().name)
                self.assertTrue(os.path.exists(photo))
        with self.subTest(key="ctrl+c, ctrl+v", focus="view"):
            self.focus("view")
            self.copy_and_paste()
            self.assert_shows(photo, "pasted")
        with self.subTest(key="ctrl+s", focus="zoom box"):
            self.focus("zoom box")
            self.desk.key("ctrl+s")
            self.save_in_dialog(os.path.join(self.work, "pasted.png"))
            wait_until(lambda: os.path.exists(os.path.join(self.work, "pasted.png")), what="the picture saved")
            self.assertEqual(rgb(os.path.join(self.work, "pasted.png"))[2], rgb(photo)[2])

    def test_every_menu_opens_by_alt_and_its_own_letter(self):
        self.start(self.photo())
        keys = {}
        for title in MENUS:
            key, shared = self.titles_sharing_letter(title)
            self.assertEqual(shared, [title.replace("&", "")], f"{key} is shared")
            keys[title] = key
        for where in ("view", "zoom box"):
            for title in MENUS:
                with self.subTest(menu=title, focus=where):
                    self.focus(where)
                    # One press opens the menu, no other.
                    self.desk.key(keys[title])
                    self.assert_menu_stays_open(title, "keys", watch=0.3)
                    self.assertEqual([t for t in MENUS if self.popup_showing(t)], [title])
                    self.desk.key("Escape")
                    wait_until(lambda: not self.popup_showing(title), what=f"Escape to close {title}")
                    self.desk.key("Escape")
                    self.assert_main_window_shows(f"the {title} menu")
        self.desk.screenshot("menus-by-letter")
        self.assert_escape_keeps_the_main_window("after the menus")

    def test_enter_and_escape_in_each_dialog(self):
        photo = self.photo()
        self.start(photo)
        for key in ("Escape", "Return"):
            with self.subTest(dialog="About Kavren Viewer", key=key):
                self.choose("&Help", "&About Kavren Viewer...")
                self.dialog("About Kavren Viewer")
                self.assert_dialog_decorations("About Kavren Viewer")
                if key == "Return":
                    # The focus starts on the first button: Enter presses it.
                    self.desk.key(key)
                    self.dialog("GIF Notice")
                    self.desk.key(key)
                    self.no_dialog("GIF Notice")
                    self.desk.key("Tab")  # onto OK
                self.desk.key(key)
                self.no_dialog("About Kavren Viewer")
            with self.subTest(dialog="GIF Notice", key=key):
                self.choose("&Help", "&About Kavren Viewer...")
                about = self.dialog("About Kavren Viewer")
                self.press(about, "GIF Notice...")
                self.dialog("GIF Notice")
                self.assert_dialog_decorations("GIF Notice")
                self.desk.screenshot(f"gif-notice-{key}")
                self.desk.key(key)
                self.no_dialog("GIF Notice")
                self.desk.key("Escape")
                self.no_dialog("About Kavren Viewer")
            with self.subTest(dialog="Save Options", key=key):
                target = os.path.join(self.work, f"saved-{key}.png")
                self.choose("&File", "Save &As...")
                dlg = self.dialog("Save Picture As")
                self.type_into(dlg, "File name:", target)
                self.desk.key("Return")
                self.no_dialog("Save Picture As")
                self.dialog("Save Options")
                self.assert_dialog_decorations("Save Options")
                self.desk.key(key)
                self.no_dialog("Save Options")
                if key == "Return":
                    wait_until(lambda: os.path.exists(target), what="the picture saved on Enter")
                    wait_until(lambda: os.path.basename(target) in self.main_window().name,
                               what="the title naming the saved picture")
                    self.assertEqual(rgb(target)[2], rgb(photo)[2])
                else:
                    time.sleep(1)
                    self.assertFalse(os.path.exists(target), "Escape in Save Options still saved")
            self.assert_main_window_shows(f"the dialogs and {key}")
        with self.subTest(dialog="the question of Exit", key="Escape"):
            self.copy_and_paste()
            self.choose("&File", "E&xit")
            self.message_box()
            self.desk.key("Escape")
            time.sleep(0.6)
            self.assert_main_window_shows("Escape in the question")

    def test_escape_never_closes_the_main_window(self):
        self.start(self.photo())
        for where in ("view", "zoom box"):
            with self.subTest(focus=where):
                self.focus(where)
                self.assert_escape_keeps_the_main_window(f"in the {where}")
        with self.subTest(after="Alt and a letter of no menu"):
            self.focus("view")
            self.desk.key("alt+z")
            self.assert_escape_keeps_the_main_window("after Alt+Z")
        with self.subTest(after="Alt alone"):
            self.desk.key("alt")
            self.assert_escape_keeps_the_main_window("after Alt")

    def test_first_placement_keeps_the_title_bar_in_the_work_area(self):
        self.start()
        self.assert_main_window_shows("start")
        self.assert_on_screen_with_its_title_bar("first start")
        self.desk.screenshot("placed")


if __name__ == "__main__":
    unittest.main()
