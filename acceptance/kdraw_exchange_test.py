"""A drawing exchanged as an enhanced metafile, as a person sends it to
another program and takes it back: exported with File > Export, imported
with File > Import and placed by a click, it comes back at the size the
status bar gave the drawing, within one pixel of the device the metafile
names."""
import os
import re
import struct

from desktop import wait_until
from kdraw_test import Draw, make_drawing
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
