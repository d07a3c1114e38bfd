"""The drawing application's bitmap commands as a person uses them: a
picture imported into the drawing, saved and opened again, blurred from the
Bitmaps menu's filters (the shipped filters, on a first start) through the
filter's dialog."""
import os
import subprocess

from desktop import wait_until
from kdraw_test import Draw, blobs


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
