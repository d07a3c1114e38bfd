"""The arrow heads of the Pen gallery page as a person meets them: the end
arrow list opened shows a picture in each item, and a head picked from it
shows in the list's field."""
from desktop import wait_until
import kdraw_test
from kdraw_test import Draw
from scenario import rgb


def ink(shot, box):
    """How many pixels of a screen rectangle differ from its top left pixel
    (the item's background)."""
    x, y, w, h = box
    _, _, data = rgb(shot, f"{w}x{h}+{x}+{y}")
    ground = data[0:3]
    return sum(1 for i in range(0, len(data), 3) if data[i:i + 3] != ground)


class ArrowLists(Draw):
    gallery = kdraw_test.StylePages.gallery
    in_box = kdraw_test.StylePages.in_box
    right_half = kdraw_test.StylePages.right_half
    nodes_in = kdraw_test.StylePages.nodes_in

    def arrow_lists(self):
        """The Pen page's start and end arrow lists: its two lowest combo
        boxes, left to right."""
        combos = self.nodes_in(self.right_half(), "combo box")
        if len(combos) < 3:
            return None
        lowest = sorted(combos, key=lambda n: (n.extents[1], n.extents[0]))[-2:]
        return sorted(lowest, key=lambda n: n.extents[0])

    def pen_page(self):
        self.gallery("&Pen\tCtrl+2")
        try:
            return wait_until(self.arrow_lists, timeout=3, what="the Pen page's arrow lists")
        except AssertionError:
            # The bar came back hidden and the first choice only took the mark off.
            self.gallery("&Pen\tCtrl+2")
            return wait_until(self.arrow_lists, what="the Pen page's arrow lists")

    def test_the_end_arrow_list_shows_each_head_and_the_picked_head_shows_in_its_field(self):
        self.start()
        self.assert_main_window_shows("the start")
        start, end = self.pen_page()
        self.desk.click_node(end)

        def opened():
            box = end.find(role="list")
            items = end.find_all(role="list item")
            return (box, items) if box and box.showing and len(items) > 3 and items[2].extents[3] > 0 else None
        box, items = wait_until(opened, what="the end arrow list opened")
        self.desk.settle(0.3)
        shot = self.desk.screenshot("arrow-list-open")
        # The plain line and two heads: each item has its picture, and the
        # two heads differ where the head is (the right part of the item).
        crops = []
        for item in items[:3]:
            x, y, w, h = item.extents
            self.assertGreater(ink(shot, (x + 2, y + 1, w - 4, h - 2)), 0, f"item {item.name!r} is blank")
            right = (x + w // 2, y + 1, w // 2 - 2, h - 2)
            crops.append(rgb(shot, "{2}x{3}+{0}+{1}".format(*right))[2])
        self.assertNotEqual(crops[1], crops[2], "two heads show the same picture")

        # A head picked: the list closes and its field shows the head where
        # it showed the plain line.
        ex, ey, ew, eh = end.extents
        field = (ex + ew // 2, ey + 3, ew // 2 - 3, eh - 6)
        plain_line = rgb(shot, "{2}x{3}+{0}+{1}".format(*field))[2]
        x, y, w, h = items[2].extents
        self.desk.click(x + w // 2, y + h // 2)
        wait_until(lambda: not (end.find(role="list") and end.find(role="list").showing),
                   what="the list to close on the pick")
        self.desk.settle(0.3)
        picked = self.desk.screenshot("arrow-picked")
        self.assertGreater(ink(picked, (ex + 3, ey + 3, ew // 2, eh - 6)), 0, "the picked head's line")
        self.assertNotEqual(rgb(picked, "{2}x{3}+{0}+{1}".format(*field))[2], plain_line,
                            "the field shows the picked head")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])
