"""The drawing application's clip art as a new user meets it: the Clip Art
page opens on the shipped pictures, a double click puts one into the
drawing as one step that Undo takes back, and another is dragged in."""
from desktop import wait_until
from kdraw_test import Draw, differing_pixels
from scenario import rgb


def coloured(png, box):
    """How many pixels of the box are clearly coloured (not white, grey or black)."""
    _, _, data = rgb(png, "{2}x{3}+{0}+{1}".format(*box))
    return sum(1 for i in range(0, len(data), 3) if max(data[i:i + 3]) - min(data[i:i + 3]) > 60)


class ClipArt(Draw):
    def quit_without_saving(self):
        self.choose("&File", "E&xit")
        box, _ = self.message_box(saying="Save changes")
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])

    def clipart_window(self):
        """The page's item window: below the folder field, from the field's
        left edge to the Browse button's right edge."""
        browse = wait_until(lambda: next(iter(self.main_window().find_all(role="push button", name="Browse",
                                                                           showing=True)), None),
                            what="the Clip Art page's Browse button")
        bx, by, bw, bh = browse.extents
        field = wait_until(lambda: next((n for n in self.main_window().find_all(role="text", showing=True)
                                         if abs(n.extents[1] - by) < 12 and n.extents[0] < bx), None),
                           what="the Clip Art page's folder field")
        fx, fy, fw, fh = field.extents
        return (fx + 2, fy + fh + 6, bx + bw - fx - 20, 400)

    def test_a_new_user_inserts_shipped_clip_art_by_double_click_and_by_drag(self):
        self.start()
        self.assert_main_window_shows("the start")
        self.choose("&File", "&New\tCtrl+N")
        wait_until(lambda: any(i.name == "Galleries" for i in self.menu_bar().find_all(role="menu item")),
                   what="the drawing's menus with Galleries")
        self.choose("&Galleries", "Cl&ip Art\tCtrl+Shift+7")
        window = self.clipart_window()
        # The first thumbnails of a new user go through the vector library once each.
        wait_until(lambda: coloured(self.desk.screenshot("clipart-shown"), window) > 60, timeout=40,
                   what="the shipped clip art's thumbnails in the Clip Art page")
        self.desk.screenshot("gallery_clipart")

        # The drawing's view lies left of the docked bar.
        x, y, w, h = self.main_window().extents
        drawing = (x + 80, y + 140, window[0] - x - 160, h - 260)
        before = self.desk.screenshot("drawing-empty")
        # Details rows are 36 high with a gap of 4: the first row's thumbnail.
        self.desk.click(window[0] + 20, window[1] + 20, double=True)
        # The picture itself, not only the eight handles of its selection.
        wait_until(lambda: differing_pixels(before, self.desk.screenshot("clipart-inserted"), *drawing) > 3000,
                   what="the picture inserted into the drawing")
        items = self.open_menu("&Edit", watch=0.2)
        undo = next((i for i in items if i.name and i.name.startswith("Undo")), None)
        self.desk.key("Escape")
        self.assertIsNotNone(undo, [i.name for i in items])
        self.assertTrue(undo.enabled, f"{undo.name} is greyed after the insert")
        self.desk.key("ctrl+z")
        wait_until(lambda: differing_pixels(before, self.desk.screenshot("insert-undone"), *drawing) < 50,
                   what="Undo taking the inserted picture out again")

        # The second row dragged onto the drawing's middle.
        self.desk.drag((window[0] + 20, window[1] + 60),
                       (drawing[0] + drawing[2] // 2, drawing[1] + drawing[3] // 2))
        wait_until(lambda: differing_pixels(before, self.desk.screenshot("clipart-dropped"), *drawing) > 3000,
                   what="the dragged picture in the drawing")
        self.quit_without_saving()
