"""The drawing application's editing as a person does it: characters of a
text being typed recoloured from the palette bar, and a page exported at a
resolution that the picture records."""
import os
import re
import struct

import kdraw_test
from desktop import wait_until
from kdraw_test import RED, Draw, blobs, make_drawing
from scenario import written

BLUE = kdraw_test.PaletteBar.BLUE


def text_pixels(png, box):
    """The dark pixels of a screenshot inside box (x, y, w, h): what shows of
    black glyphs there."""
    import subprocess
    x, y, w, h = box
    r = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-colorspace", "gray",
                        "-threshold", "40%", "-negate", "-format", "%[fx:mean*w*h]", "info:"],
                       capture_output=True, text=True, check=True)
    return int(round(float(r.stdout)))


def png_resolution(path):
    """The pHYs chunk of a PNG: pixels per metre across and down and the
    unit byte (1: metres), or None without one."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.find(b"pHYs")
    if at < 0:
        return None
    return struct.unpack(">IIB", data[at + 4:at + 13])


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


class Editing(Draw):
    BLUE = BLUE

    def toolbox(self):
        """The toolbox's column of buttons: its x at the middle and its top."""
        bars = wait_until(lambda: self.bars_shown(2, 2), what="the toolbox and Zoom at the left")
        mx, my, mw, mh = bars["left"][0]
        return mx + mw // 2, my

    def centre(self):
        x, y, w, h = self.main_window().extents
        return x + w // 2, y + h // 2

    def blue_cell(self, step):
        return kdraw_test.PaletteBar.blue_cell(self, step)

    def exit_without_saving(self):
        self.choose("&File", "E&xit")
        box, _ = self.message_box()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


class TextColour(Editing):
    """Characters selected in a text being typed take the palette's colour,
    on the screen and in the saved drawing."""

    def test_selected_characters_take_the_palette_colour_and_keep_it_in_the_file(self):
        self.start()
        self.assert_main_window_shows("the start")
        bx, top = self.toolbox()
        cx, cy = self.centre()
        cell = wait_until(lambda: self.blue_cell("palette"), what="the palette bar's blue cell")
        # A text in a frame dragged with the text tool.
        self.desk.click(bx, top + kdraw_test.NewUser.TEXT_Y)
        self.desk.settle(0.3)
        frame = (cx - 160, cy - 40, 320, 80)
        self.desk.drag((frame[0], frame[1]), (frame[0] + frame[2], frame[1] + frame[3]))
        self.desk.settle(0.5)
        self.desk.type("Hello")
        wait_until(lambda: text_pixels(self.desk.screenshot("typed"), frame) > 40, what="the typed text shown")

        def blue_text(step):
            """Blue strokes of glyphs in the frame (its marks are blue lines a
            pixel thin, across it)."""
            return [b for b in blobs(self.desk.screenshot(step), BLUE, area=2)
                    if frame[0] <= b[0] <= frame[0] + frame[2] and frame[1] <= b[1] <= frame[1] + frame[3]
                    and b[3] >= 4 and b[2] < 50]
        self.assertEqual(blue_text("typed-black"), [], "blue in the frame before the click")
        # The characters selected, blue clicked with the right button (the
        # fill), the selection given up: the text shows blue.
        self.desk.key("shift+Home")
        self.desk.settle(0.3)
        cx_, cy_, cw, ch = cell
        self.desk.click(cx_ + cw // 2, cy_ + ch // 2, button=3)
        self.desk.settle(0.3)
        self.desk.key("End")
        wait_until(lambda: sum(b[4] for b in blue_text("recoloured")) >= 40, what="the characters in blue while typing")
        # The editing ended with the pick tool: the text object shows blue.
        self.desk.click(bx, top + kdraw_test.NewUser.EDIT_Y)
        wait_until(lambda: sum(b[4] for b in blue_text("stored")) >= 40, what="the stored text in blue")
        # Saved, closed and opened again: still blue.
        path = os.path.join(self.work, "blue-text.kmf")
        self.choose("&File", "Save &As...\tCtrl+Shift+S")
        dlg = self.dialog("Save Document")
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.no_dialog("Save Document")
        written(path)
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])
        self.start(path)
        self.assert_main_window_shows("the start with the saved drawing")
        wait_until(lambda: sum(b[4] for b in blobs(self.desk.screenshot("reopened"), BLUE, area=2)
                               if b[3] >= 4 and b[2] < 50 and b[1] < self.main_window().extents[3] - 80) >= 40,
                   what="the text in blue in the opened drawing")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


class ExportResolution(Draw):
    """Export by resolution: 300 dpi gives the page's extent at 300 dpi and
    the picture says it is 300 dpi."""

    def test_a_page_exported_at_300_dpi_has_its_size_and_resolution(self):
        path = make_drawing(self.work)
        self.start(path)
        self.assert_main_window_shows("the start with a drawing")
        # The extent of the page's objects, as the status bar says it.
        self.choose("&Edit", "Select &All\tCtrl+A")
        m = wait_until(lambda: re.search(r"dx: ([\d.,]+) mm, dy: ([\d.,]+) mm", self.status()),
                       what="the selection's size in the status bar")
        dx, dy = (float(v.replace(",", ".")) for v in m.groups())
        picture = os.path.join(self.work, "page.png")
        self.choose("&File", "&Export...\tCtrl+Shift+E")
        dlg = self.dialog("Export Document")
        self.type_into(dlg, "File name:", picture)
        self.desk.key("Return")
        self.no_dialog("Export Document")
        options = self.dialog("Export Bitmap")
        self.tab(options, "Size")
        by = wait_until(lambda: options.find(role="check box", name="By resolution", showing=True),
                        what="By resolution")
        self.desk.click_node(by)
        other = wait_until(lambda: max((n for n in options.find_all(role="radio button", showing=True)
                                        if n.name == "Other:"), key=lambda n: n.extents[0], default=None),
                           what="the resolution's Other:")
        self.desk.click_node(other)
        ox, oy, ow, oh = other.extents
        field = wait_until(lambda: min((n for n in options.find_all(role="text", showing=True)
                                        if n.extents[1] >= oy + oh - 2 and abs(n.extents[0] - ox) < 20),
                                       key=lambda n: n.extents[1], default=None),
                           what="the resolution's field")
        self.fill(field, "300")
        self.desk.key("Tab")
        self.desk.settle(0.3)
        self.desk.screenshot("export-300-dpi")
        self.press(options, "OK")
        written(picture)
        w, h = png_size(picture)
        # The drawing's millimetres at 300 dpi, within the pens' widths
        # (the status bar measures the shapes without them).
        self.assertAlmostEqual(w, dx / 25.4 * 300, delta=0.01 * dx / 25.4 * 300)
        self.assertAlmostEqual(h, dy / 25.4 * 300, delta=0.01 * dy / 25.4 * 300)
        x_ppm, y_ppm, unit = png_resolution(picture)
        self.assertEqual(unit, 1)
        self.assertAlmostEqual(x_ppm * 0.0254, 300, delta=0.5)
        self.assertAlmostEqual(y_ppm * 0.0254, 300, delta=0.5)
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


class RasterizeOne(Editing):
    """Of two overlapping rectangles the one below is rasterized: the bitmap
    holds it alone, so the overlap shows its red, not the other's blue."""

    def selected(self):
        m = re.search(r"(\d+)x (\w+) on ", self.status())
        return m.groups() if m else None

    def test_rasterize_takes_the_selected_rectangle_alone(self):
        path = make_drawing(self.work)
        self.start(path)
        self.assert_main_window_shows("the start with a drawing")
        cell = wait_until(lambda: self.blue_cell("palette"), what="the palette bar's blue cell")
        x, y, w, h = kdraw_test.Drawings.first_rectangle(self, "drawing")
        self.desk.click(x + w // 2, y + h // 2)
        wait_until(lambda: (lambda s: s if s and s[1] == "Rectangle" else None)(self.selected()),
                   what="the rectangle selected")
        # A copy moved down and right by half its size, filled blue.
        self.choose("&Objects", "&Duplicate\tCtrl+D")
        self.desk.settle(0.5)
        self.desk.drag((x + w // 2, y + h // 2), (x + w, y + h))
        self.desk.settle(0.5)
        self.desk.click(cell[0] + cell[2] // 2, cell[1] + cell[3] // 2, button=3)
        overlap = (x + 3 * w // 4, y + 3 * h // 4)
        wait_until(lambda: blobs(self.desk.screenshot("copy-blue"), BLUE, area=50)
                   and any(b[0] <= overlap[0] <= b[0] + b[2] and b[1] <= overlap[1] <= b[1] + b[3]
                           for b in blobs(self.desk.screenshot("copy-blue-again"), BLUE, area=50)),
                   what="the blue copy over the red rectangle's lower right quarter")
        # The red one below selected where it shows, then rasterized.
        self.desk.click(x + w // 4, y + h // 4)
        wait_until(lambda: (lambda s: s if s and s[1] == "Rectangle" else None)(self.selected()),
                   what="the red rectangle selected")
        self.choose("&Tools", "&Rasterize...\tCtrl+Shift+R")
        dlg = self.dialog("Rasterize")
        self.press(dlg, "OK")
        self.no_dialog("Rasterize")
        wait_until(lambda: (lambda s: s if s and s[1] == "Bitmap" else None)(self.selected()),
                   what="the bitmap selected")
        # The bitmap lies on top: where the blue copy covered the red one it
        # shows red, as the red rectangle alone had it.
        wait_until(lambda: any(b[0] <= overlap[0] <= b[0] + b[2] and b[1] <= overlap[1] <= b[1] + b[3]
                               for b in blobs(self.desk.screenshot("rasterized"), RED, area=50)),
                   what="red in the overlap, from the bitmap of the red rectangle alone")
        self.exit_without_saving()



class TextToolClick(Editing):
    """A click of the text tool asks for the frame's size; after OK the keys
    typed at once go into the new text."""

    def test_a_click_answered_with_ok_takes_the_typing_at_once(self):
        self.start()
        self.assert_main_window_shows("the start")
        bx, top = self.toolbox()
        cx, cy = self.centre()
        self.desk.click(bx, top + kdraw_test.NewUser.TEXT_Y)
        self.desk.settle(0.3)
        at = (cx - 150, cy - 60)
        self.desk.click(*at)
        dlg = self.dialog("Text")
        self.desk.screenshot("frame-question")
        self.press(dlg, "OK")
        self.no_dialog("Text")
        self.desk.settle(0.5)
        area = (at[0] - 5, at[1] - 5, 300, 80)
        before = text_pixels(self.desk.screenshot("before-typing"), area)
        self.desk.type("Hello there")
        wait_until(lambda: text_pixels(self.desk.screenshot("typed"), area) > before + 60,
                   what="the typed characters in the new frame, without a click into it")
        self.exit_without_saving()
