"""The picture viewer as a person uses it."""
import os
import shutil
import subprocess
import time
import unittest

from desktop import wait_until
from scenario import BUILD_BIN, Scenario, find_picture, rgb

MENUS = ["&File", "&Edit", "&View", "&Image", "F&ilter", "&Help"]


def make_photo(path, size="300x200"):
    """A photograph-like picture (ImageMagick's built-in rose) at its size."""
    subprocess.run(["convert", "rose:", "-resize", f"{size}!", path], check=True)
    return path


class Viewer(Scenario):
    program = "kviewer"
    title_hint = "Kavren Viewer"

    def photo(self, name="photo.png", size="300x200"):
        return make_photo(os.path.join(self.work, name), size)

    def assert_shows(self, picture, step):
        shot = self.desk.screenshot(step)
        self.assertIsNotNone(find_picture(shot, picture), f"the picture is not on the screen pixel for pixel ({step})")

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
        # The toolbar lies inside the window, not cut off at its edge.
        for bar in self.main_window().find_all(role="tool bar", showing=True):
            bx, by, bw, bh = bar.extents
            self.assertLessEqual(bx + bw, x + w, "the toolbar is cut off")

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
        before = self.desk.screenshot("dialog")
        cell = wait_until(lambda: dlg.find(role="table cell", name="pick.png"), what="the file in the list")
        self.desk.click_node(cell)
        time.sleep(1.0)
        after = self.desk.screenshot("preview")
        self.assertNotEqual(rgb(before)[2], rgb(after)[2], "choosing the file changed nothing on the screen")
        self.desk.key("Escape")
        self.no_dialog("Open Picture")
        self.assert_main_window_shows("the dialog's Cancel")

    def test_save_as_and_export_to_each_format_read_back(self):
        photo = self.photo()
        self.start(photo)
        for ext in ("png", "bmp", "gif", "jpg"):
            with self.subTest(format=ext):
                target = os.path.join(self.work, f"saved.{ext}")
                self.choose("&File", "Save &As...")
                dlg = self.dialog("Save")
                self.type_into(dlg, "File name:", target)
                self.desk.key("Return")
                self.no_dialog("Save")
                self.dismiss_options()
                wait_until(lambda: os.path.exists(target) and os.path.getsize(target) > 0, what=f"{target}")
                self.assert_main_window_shows(f"Save As {ext}")
                w, h, data = rgb(target)
                self.assertEqual((w, h), (300, 200))
                if ext in ("png", "bmp"):
                    self.assertEqual(data, rgb(photo)[2], f"the saved {ext} differs from the picture")

    def dismiss_options(self):
        """A format's options dialog, when one comes, accepted as it stands."""
        time.sleep(0.5)
        for w in self.app.windows():
            if w.find(role="menu bar"):
                continue
            ok = w.find(role="push button", name="OK", showing=True)
            if ok:
                self.desk.click_node(ok)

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
        self.desk.key("ctrl+c")
        time.sleep(0.5)
        self.desk.key("ctrl+v")
        time.sleep(1.0)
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
        for path in (damaged, os.path.join(self.work, "missing.png")):
            with self.subTest(file=os.path.basename(path)):
                self.open_through_dialog(path)
                box, text = self.message_box()
                self.desk.screenshot("message")
                self.assertTrue(text)
                self.desk.key("Return")
                self.assert_main_window_shows(f"opening {path}")
                self.assert_shows(photo, "kept")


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

    def test_full_screen_and_back(self):
        self.start(self.photo())
        before = self.main_window().extents
        self.desk.key("F11")
        wait_until(lambda: any(w.extents[2:] == (1600, 1000) for w in self.app.windows()), what="a full screen")
        self.desk.screenshot("full")
        self.desk.key("Escape")
        wait_until(lambda: self.main_window().extents == before, what="the window back at its place")
        self.assert_main_window_shows("full screen and back")


class Quit(Viewer):
    def modified(self):
        """A picture pasted over the open one: the document is modified."""
        photo = self.photo()
        self.start(photo)
        self.desk.key("ctrl+c")
        time.sleep(0.3)
        self.desk.key("ctrl+v")
        time.sleep(0.5)
        self.choose("&File", "E&xit")
        box, text = self.message_box()
        self.desk.screenshot("question")
        return photo, box

    def test_cancel_keeps_it_running(self):
        self.modified()
        box, _ = self.message_box()
        self.press(box, "Cancel")
        time.sleep(0.5)
        self.assert_main_window_shows("Cancel")

    def test_no_quits_without_saving(self):
        photo, box = self.modified()
        before = open(photo, "rb").read()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(open(photo, "rb").read(), before)

    def test_yes_saves_the_pasted_picture_first(self):
        photo, box = self.modified()
        self.press(box, "Yes")
        target = os.path.join(self.work, "pasted.png")
        dlg = self.dialog("Save")
        self.type_into(dlg, "File name:", target)
        self.desk.key("Return")
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(rgb(target)[2], rgb(photo)[2])


if __name__ == "__main__":
    unittest.main()
