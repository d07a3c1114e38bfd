"""A drawing exchanged as an enhanced metafile, as a person sends it to
another program and takes it back: exported with File > Export, imported
with File > Import and placed by a click, it comes back at the size the
status bar gave the drawing, within one pixel of the device the metafile
names. A metafile cut short imports the part before the damage, and a
message naming the file says so."""
import os
import re
import struct

from desktop import wait_until
from kdraw_test import Draw, blobs, make_drawing
from scenario import written

SIZE = re.compile(r"dx: (-?[\d.,]+) mm, dy: (-?[\d.,]+) mm")


def millimetres_per_pixel(emf):
    """The reference device's millimetres per pixel, across and down, from
    the metafile's header."""
    with open(emf, "rb") as f:
        header = f.read(88)
    px_x, px_y, mm_x, mm_y = struct.unpack_from("<4i", header, 72)
    return mm_x / px_x, mm_y / px_y


class EmfRoundTrip(Draw):
    def selection_size(self):
        """The selection's width and height in the status bar, in mm, or None."""
        m = SIZE.search(self.status())
        return tuple(float(v.replace(",", ".")) for v in m.groups()) if m else None

    def test_a_drawing_exported_as_emf_imports_back_at_its_own_size(self):
        path = make_drawing(self.work)
        self.start(path)
        self.assert_main_window_shows("the start with a drawing")
        self.desk.settle(1.0)
        self.desk.key("ctrl+a")
        drawn = wait_until(self.selection_size, what="the drawing's size with everything selected")

        emf = os.path.join(self.work, "drawing.emf")
        self.choose("&File", "&Export...\tCtrl+Shift+E")
        dlg = self.dialog("Export Document")
        self.type_into(dlg, "File name:", emf)
        self.desk.key("Return")
        self.no_dialog("Export Document")
        options = self.dialog("Export Options")
        self.press(options, "OK")
        self.no_dialog("Export Options")
        written(emf)

        # The picture imported and placed by a click comes in as the one
        # selected object.
        before = {w.name for w in self.app.windows()}
        self.choose("&File", "&Import...\tCtrl+Shift+I")
        dlg = wait_until(lambda: next((w for w in self.app.windows() if w.showing and w.name not in before
                                       and w.find(role="text", showing=True)), None),
                         what="the import's file dialog")
        title = dlg.name
        self.type_into(dlg, "File name:", emf)
        self.desk.key("Return")
        self.no_dialog(title)
        x, y, w, h = self.main_window().extents
        self.desk.settle(1.0)
        self.desk.click(x + w // 2, y + h // 2)
        imported = wait_until(lambda: "1x " in self.status() and self.selection_size(),
                              what="the imported picture selected")
        self.desk.screenshot("imported")

        across, down = millimetres_per_pixel(emf)
        self.assertAlmostEqual(imported[0], drawn[0], delta=across + 0.01,
                               msg=f"width: drawn {drawn}, imported {imported}")
        self.assertAlmostEqual(imported[1], drawn[1], delta=down + 0.01,
                               msg=f"height: drawn {drawn}, imported {imported}")
        self.choose("&File", "E&xit")
        box, _ = self.message_box()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


def cut_emf(path):
    """An enhanced metafile of a red, a green and a blue square side by
    side (100 mm wide on its reference device), cut short inside the blue
    square's first record, as a download that stopped."""
    def record(kind, *words):
        return struct.pack(f"<2I{len(words)}i", kind, 8 + 4 * len(words), *words)

    body = b"".join(
        record(39, i + 1, 0, colour, 0) + record(37, i + 1) + record(43, 20 + 120 * i, 20, 120 + 120 * i, 380)
        for i, colour in enumerate((0x0000FF, 0x00A000, 0xFF0000)))  # COLORREF: red, green, blue
    body += record(14, 0, 16, 20)
    header_size = 88
    total = header_size + len(body)
    header = struct.pack("<2I4i4i2I2I2H3I2i2i", 1, header_size, 0, 0, 400, 400, 0, 0, 10000, 10000, 0x464D4520,
                         0x10000, total, 11, 4, 0, 0, 0, 0, 1000, 1000, 250, 250)
    whole = header + body
    blue_brush = header_size + 2 * (24 + 12 + 24)
    with open(path, "wb") as f:
        f.write(whole[:blue_brush + 12])


def cut_wmf(path):
    """The same three squares as a placeable Windows metafile (about
    100 mm wide at 102 units an inch), cut short inside the blue square's
    first record."""
    def record(function, *params):
        return struct.pack(f"<IH{len(params)}H", 3 + len(params), function, *(p & 0xFFFF for p in params))

    body = record(0x020C, 400, 400)  # the window's extent: y, x
    body += record(0x02FA, 5, 0, 0, 0, 0) + record(0x012D, 0)  # a null pen in slot 0
    for i, colour in enumerate((0x0000FF, 0x00A000, 0xFF0000)):  # COLORREF: red, green, blue
        body += record(0x02FC, 0, colour & 0xFFFF, colour >> 16, 0) + record(0x012D, i + 1)
        body += record(0x041B, 380, 120 + 120 * i, 20, 20 + 120 * i)  # bottom, right, top, left
    body += record(0x0000)
    words = (18 + len(body)) // 2
    header = struct.pack("<3HIHIH", 1, 9, 0x0300, words, 4, 8, 0)
    placeable = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, 0, 0, 400, 400, 102, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", placeable):
        checksum ^= word
    whole = placeable + struct.pack("<H", checksum) + header + body
    blue_brush = 22 + 18 + 10 + 16 + 8 + 2 * (14 + 8 + 14)
    with open(path, "wb") as f:
        f.write(whole[:blue_brush + 6])


class DamagedImport(Draw):
    def read_cut_file(self, title, item, name="cut.emf", write=cut_emf):
        """The cut-short picture read through a menu command's file
        dialog: the box that then says the file is damaged, answered with
        OK."""
        emf = os.path.join(self.work, name)
        write(emf)
        self.start()
        self.assert_main_window_shows("the start")
        before = {w.name for w in self.app.windows()}
        self.choose(title, item)
        dlg = wait_until(lambda: next((w for w in self.app.windows() if w.showing and w.name not in before
                                       and w.find(role="text", showing=True)), None),
                         what="the command's file dialog")
        name = dlg.name
        self.type_into(dlg, "File name:", emf)
        self.desk.key("Return")
        self.no_dialog(name)

        # What could be read came in; the box says which file and that it is only a part.
        box, text = self.message_box(saying="damaged")
        self.desk.screenshot("damaged-message")
        self.assertIn(f"\"{emf}\"", text)
        self.assertIn("only the part", text)
        self.press(box, "OK")
        wait_until(lambda: not any(w.name == box.name and w.find(role="push button", showing=True)
                                   for w in self.app.windows() if not w.find(role="menu bar")),
                   what="the message box to close")

    def assert_only_the_part_before_the_damage(self):
        """The picture is the one selected object, a group of the red and
        green squares, and nothing of the blue one after the damage shows."""
        wait_until(lambda: "1x Group (2)" in self.status(), what="the imported part selected")
        shot = wait_until(lambda: (lambda png: png if blobs(png, "rgb(255,0,0)") else None)(
            self.desk.screenshot("imported")), what="the red square on the canvas")
        self.assertTrue(blobs(shot, "rgb(0,160,0)"), "the green square before the damage is not on the canvas")
        self.assertFalse(blobs(shot, "rgb(0,0,255)"), "the blue square after the damage is on the canvas")
        self.choose("&File", "E&xit")
        box, _ = self.message_box()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])

    def test_a_cut_short_metafile_imports_its_first_part_and_says_the_file_is_damaged(self):
        self.read_cut_file("&File", "&Import...\tCtrl+Shift+I")
        # The part waits for the click that places it.
        x, y, w, h = self.main_window().extents
        self.desk.settle(1.0)
        self.desk.click(x + w // 2, y + h // 2)
        self.assert_only_the_part_before_the_damage()

    def test_a_cut_short_windows_metafile_imports_its_first_part_and_says_the_file_is_damaged(self):
        self.read_cut_file("&File", "&Import...\tCtrl+Shift+I", "cut.wmf", cut_wmf)
        x, y, w, h = self.main_window().extents
        self.desk.settle(1.0)
        self.desk.click(x + w // 2, y + h // 2)
        self.assert_only_the_part_before_the_damage()

    def test_a_cut_short_metafile_pasted_from_its_file_says_the_file_is_damaged(self):
        self.read_cut_file("&Edit", "Paste fro&m File...\tCtrl+Shift+W")
        self.assert_only_the_part_before_the_damage()
