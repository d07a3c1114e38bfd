"""The drawing application's bitmap commands as a person uses them: a
picture imported into the drawing, saved and opened again, blurred from the
Bitmaps menu's filters (the shipped filters, on a first start) through the
filter's dialog; a rectangle of a drawing made a bitmap by Tools > Rasterize
through its dialog, and Undo bringing the rectangle back."""
import os
import re
import subprocess

from desktop import wait_until
from kdraw_test import Draw, RED, blobs, make_drawing


def pixels_of(png, colour):
    """How many pixels of the screen have exactly this colour."""
    r = subprocess.run(["convert", png, "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque", colour,
                        "-colorspace", "gray", "-format", "%[fx:mean*w*h]", "info:"],
                       capture_output=True, text=True, check=True)
    return int(round(float(r.stdout)))


class BitmapFilter(Draw):
    RED = "rgb(255,0,0)"

    def red(self, step):
        return pixels_of(self.desk.screenshot(step), self.RED)

    def import_picture(self, path):
        """File > Import..., the name typed, then a click on the canvas places it."""
        before = {w.name for w in self.app.windows()}
        self.choose("&File", "&Import...\tCtrl+Shift+I")
        dlg = wait_until(lambda: next((w for w in self.app.windows() if w.showing and w.name not in before
                                       and w.find(role="text", showing=True)), None),
                         what="the import's file dialog")
        title = dlg.name
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.no_dialog(title)
        # Read, the picture waits for the frame dragged on the canvas that places it.
        x, y, w, h = self.main_window().extents
        cx, cy = x + w // 2, y + h // 2
        self.desk.settle(1.0)
        self.desk.drag((cx - 160, cy - 60), (cx + 160, cy + 60))
        self.desk.settle(1.0)
        self.desk.screenshot("placed")
        path = os.path.join(self.desk.home, "pic.kmf")
        self.choose("&File", "Save &As...\tCtrl+Shift+S")
        dlg = self.dialog("Save Document")
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.no_dialog("Save Document")
        self.choose("&File", "&Close")
        self.desk.settle(1.0)
        self.choose("&File", "&Open...\tCtrl+O")
        dlg = self.dialog("Open Document")
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.desk.settle(2.0)
        self.desk.screenshot("reopened")

    def test_a_blur_from_the_bitmaps_menu_softens_the_selected_picture(self):
        picture = os.path.join(self.work, "halves.png")
        subprocess.run(["convert", "-size", "160x120", "xc:red", "(", "-size", "160x120", "xc:blue", ")",
                        "+append", picture], check=True)
        self.start()
        self.assert_main_window_shows("the start")
        self.import_picture(picture)
        sharp = wait_until(lambda: (lambda n: n if n > 2000 else None)(self.red("imported")),
                           what="the picture's red half on the canvas")
        # A click on the picture selects it.
        x, y, w, h, _ = max(blobs(self.desk.screenshot("to-select"), self.RED), key=lambda b: b[4])
        self.desk.click(x + w // 2, y + h // 2)
        self.desk.settle(0.5)
        items = self.open_menu("&Bitmaps", watch=0.2)
        blur = next((i for i in items if i.name == "Blur"), None)
        self.assertIsNotNone(blur, f"no Blur submenu among {[i.name for i in items]}")
        self.desk.click_node(blur)
        gaussian = wait_until(lambda: blur.find(role="menu item", name="Gaussian Blur", showing=True),
                              what="the Blur submenu's Gaussian Blur")
        self.desk.click_node(gaussian)
        # The filter's dialog shows its parameters and a preview: OK runs it.
        dlg = self.dialog("Gaussian Blur")
        self.desk.screenshot("filter-dialog")
        self.press(dlg, "OK")
        self.no_dialog("Gaussian Blur")
        # The edge between the halves softens: fewer pixels stay pure red.
        wait_until(lambda: (lambda n: n if n < sharp * 0.97 else None)(self.red("blurred")),
                   what="the blurred picture on the canvas")
        self.choose("&File", "E&xit")
        # The changed drawing asks to be saved: No.
        box, _ = self.message_box()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


class PhotoEnhancement(Draw):
    """Bitmaps > Vistrel Image... enhances the selected picture: a dark
    picture comes back brighter."""
    DARK = "rgb(70,20,20)"

    def test_automatic_enhancement_brightens_the_selected_dark_picture(self):
        picture = os.path.join(self.work, "dark.png")
        subprocess.run(["convert", "-size", "160x120", "xc:" + self.DARK, "(", "-size", "160x120",
                        "xc:rgb(20,20,60)", ")", "+append", picture], check=True)
        self.start()
        self.assert_main_window_shows("the start")
        before = {w.name for w in self.app.windows()}
        self.choose("&File", "&Import...\tCtrl+Shift+I")
        dlg = wait_until(lambda: next((w for w in self.app.windows() if w.showing and w.name not in before
                                       and w.find(role="text", showing=True)), None),
                         what="the import's file dialog")
        title = dlg.name
        self.type_into(dlg, "File name:", picture)
        self.desk.key("Return")
        self.no_dialog(title)
        x, y, w, h = self.main_window().extents
        cx, cy = x + w // 2, y + h // 2
        self.desk.settle(1.0)
        self.desk.drag((cx - 160, cy - 60), (cx + 160, cy + 60))
        dark = wait_until(lambda: (lambda n: n if n > 2000 else None)(
            pixels_of(self.desk.screenshot("imported"), self.DARK)), what="the dark picture on the canvas")
        bx, by, bw, bh, _ = max(blobs(self.desk.screenshot("to-select"), self.DARK), key=lambda b: b[4])
        self.desk.click(bx + bw // 2, by + bh // 2)
        self.desk.settle(0.5)
        self.choose("&Bitmaps", "Vistrel Image...")
        box = self.dialog("Vistrel Image")
        auto = wait_until(lambda: box.find(role="radio button", name="Automatic Enhancement", showing=True),
                          what="the automatic enhancement choice")
        self.desk.click_node(auto)
        self.desk.settle(0.5)
        self.desk.screenshot("enhancement-dialog")
        self.press(box, "OK")
        self.no_dialog("Vistrel Image")
        wait_until(lambda: pixels_of(self.desk.screenshot("enhanced"), self.DARK) < dark * 0.2,
                   what="the picture enhanced on the canvas")
        self.choose("&File", "E&xit")
        box, _ = self.message_box()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


class Rasterize(Draw):
    def selected(self):
        """What the status bar says is selected: count and kind, or None."""
        m = re.search(r"(\d+)x (\w+) on ", self.status())
        return m.groups() if m else None

    def test_rasterize_makes_the_selected_rectangle_a_bitmap_and_undo_brings_it_back(self):
        path = make_drawing(self.work)
        self.start(path)
        self.assert_main_window_shows("the start with a drawing")
        # The drawing's first rectangle, once the canvas has painted it; a click selects it.
        rect = wait_until(lambda: next(((x, y, w, h) for x, y, w, h, area in blobs(self.desk.screenshot("drawing"), RED)
                                        if area > 0.95 * w * h and w > 20), None),
                          what="the drawing's red rectangle on the canvas")
        self.desk.click(rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)
        wait_until(lambda: (lambda s: s if s and s[1] == "Rectangle" else None)(self.selected()),
                   what="the rectangle selected")
        self.choose("&Tools", "&Rasterize...\tCtrl+Shift+R")
        dlg = self.dialog("Rasterize")
        self.desk.screenshot("rasterize-dialog")
        self.press(dlg, "OK")
        self.no_dialog("Rasterize")
        self.assertEqual(wait_until(self.selected_bitmap, what="one bitmap selected in the status bar"),
                         ("1", "Bitmap"))
        # The bitmap shows the rectangle's red where the rectangle was.
        wait_until(lambda: next((b for b in blobs(self.desk.screenshot("rasterized"), RED)
                                 if abs(b[0] - rect[0]) <= 3 and abs(b[1] - rect[1]) <= 3), None),
                   what="the bitmap's red where the rectangle was")
        # Undo, then a click where it was: the rectangle again.
        self.desk.key("ctrl+z")
        self.desk.settle(0.5)
        self.desk.click(rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)
        self.assertEqual(wait_until(lambda: (lambda s: s if s and s[1] == "Rectangle" else None)(self.selected()),
                                    what="the rectangle back after Undo"), ("1", "Rectangle"))
        self.desk.screenshot("undone")
        self.choose("&File", "E&xit")
        box, _ = self.message_box()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])

    def selected_bitmap(self):
        s = self.selected()
        return s if s and s[1] == "Bitmap" else None
