"""The drawing application's controls and windows as a person handles them:
a spin arrow held in the Pen page, a double click on a view's split box,
Shift+F1 and a click on the font combo, the canvas taking the keys as soon
as a drawing opens and after a menu command, the same drawing opened twice,
a Fill page control's tip on hover, and the text frame's Width refusing
what is not a number."""
import time

from desktop import wait_until
import kdraw_test
from kdraw_editing_test import Editing, text_pixels
from kdraw_test import Draw, make_drawing


def number(text):
    """The number a numeric field shows (its unit after it), None for none."""
    word = (text or "").strip().split(" ")[0].replace(",", ".")
    try:
        return float(word)
    except ValueError:
        return None


class SpinArrows(Draw):
    """A spin arrow held down goes on stepping, in growing steps."""
    gallery = kdraw_test.StylePages.gallery
    in_box = kdraw_test.StylePages.in_box
    right_half = kdraw_test.StylePages.right_half
    nodes_in = kdraw_test.StylePages.nodes_in

    def width_field(self):
        """The Pen page's first numeric field: its width."""
        fields = [n for role in ("text", "spin button") for n in self.nodes_in(self.right_half(), role)
                  if number(n.text()) is not None and n.extents[2] > 20]
        return min(fields, key=lambda n: (n.extents[1], n.extents[0])) if fields else None

    def test_the_width_arrow_held_for_eight_seconds_keeps_growing(self):
        self.start()
        self.assert_main_window_shows("the start")
        self.gallery("&Pen\tCtrl+2")
        try:
            field = wait_until(self.width_field, timeout=3, what="the Pen page's width field")
        except AssertionError:
            self.gallery("&Pen\tCtrl+2")
            field = wait_until(self.width_field, what="the Pen page's width field")
        x, y, w, h = field.extents
        first = number(field.text())
        self.desk.screenshot("pen-width-before")
        # The up arrow lies right of the field, in its upper half.
        self.desk.move_to(x + w + 6, y + h // 4)
        self.desk.xdotool("mousedown", 1)
        try:
            time.sleep(3)
            at3 = number(self.width_field().text())
            time.sleep(5)
            at8 = number(self.width_field().text())
            self.desk.screenshot("pen-width-held")
        finally:
            self.desk.xdotool("mouseup", 1)
        self.assertIsNotNone(at3)
        self.assertGreater(at3, first, "the arrow held stepped nothing")
        # After the first seconds the steps grow: five more seconds add
        # far more than the first three did, unless the maximum is reached.
        self.assertTrue(at8 > at3 + (at3 - first), f"{first} -> {at3} after 3 s -> {at8} after 8 s")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


class SplitBox(Draw):
    """A double click on the box above the vertical scroll bar splits the
    view in two rows at once."""
    scroll_bars = kdraw_test.ViewBars.scroll_bars

    def test_a_double_click_on_the_split_box_splits_the_view(self):
        self.start()
        self.assert_main_window_shows("the start")
        self.choose("&File", "&New\tCtrl+N")
        bars = wait_until(lambda: (lambda b: b if len(b) >= 2 else None)(self.scroll_bars()),
                          what="the drawing's scroll bars")
        vert = max((b for b in bars if b[3] > b[2]), key=lambda b: b[3])
        panes = len(bars)
        self.desk.screenshot("split-box-before")
        self.desk.click(vert[0] + vert[2] // 2, vert[1] - 4, double=True)
        wait_until(lambda: len(self.scroll_bars()) >= panes + 2, what="two rows, each with its scroll bars")
        self.desk.screenshot("split-box-rows")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


class ComboHelp(Draw):
    """In context-help mode a click on the property bar's font combo asks
    for its help and does not open the combo."""
    opener = kdraw_test.ContextHelp.opener
    pages_opened = kdraw_test.ContextHelp.pages_opened
    help_mode = kdraw_test.ContextHelp.help_mode

    def font_combo(self):
        combos = [c for c in self.main_window().find_all(role="combo box", showing=True) if c.extents[2] > 60]
        return min(combos, key=lambda c: (c.extents[1], c.extents[0])) if combos else None

    def list_shown(self):
        return any(n.showing and n.extents[3] > 40 for w in self.app.windows()
                   for n in w.find_all(role="list", showing=True))

    def test_shift_f1_then_a_click_on_the_font_combo_asks_its_help(self):
        self.opener()
        self.start()
        self.assert_main_window_shows("the start")
        wait_until(lambda: self.bars_shown(2, 2), what="the toolbars and the status bar")
        combo = wait_until(self.font_combo, what="the font combo of the Text bar")
        self.help_mode()
        # On its arrow, where a click opens the list.
        x, y, w, h = combo.extents
        self.desk.click(x + w - 6, y + h // 2)
        wait_until(lambda: len(self.pages_opened()) == 1, what="a help page opened for the combo")
        self.desk.settle(0.5)
        self.desk.screenshot("combo-help")
        self.assertFalse(self.list_shown(), "the combo's list dropped down in help mode")
        wait_until(lambda: "Click the item" not in self.status(), what="the help mode's end")
        # The size combo beside it, the same.
        size = wait_until(lambda: next((c for c in self.main_window().find_all(role="combo box", showing=True)
                                        if number(c.name) and c.extents[1] == combo.extents[1]), None),
                          what="the size combo of the Text bar")
        self.help_mode()
        x, y, w, h = size.extents
        self.desk.click(x + w - 6, y + h // 2)
        wait_until(lambda: len(self.pages_opened()) == 2, what="a help page opened for the size combo")
        self.desk.settle(0.5)
        self.desk.screenshot("size-combo-help")
        self.assertFalse(self.list_shown(), "the size combo's list dropped down in help mode")
        self.exit_by_menu()


class CanvasKeys(Draw):
    """The canvas has the keyboard as soon as a drawing opens and after a
    menu command: Escape there drops the selection at once."""
    first_rectangle = kdraw_test.Drawings.first_rectangle

    def test_an_opened_drawing_takes_escape_after_a_menu_command(self):
        path = make_drawing(self.work)
        self.start(path)
        self.assert_main_window_shows("the start with a drawing")
        self.first_rectangle("opened")
        # Straight after the open, with no click on the canvas.
        self.desk.key("ctrl+a")
        wait_until(lambda: "Objects on" in self.status(), what="all selected by Ctrl+A")
        self.desk.key("Escape")
        wait_until(lambda: "Objects on" not in self.status(), what="the selection dropped by Escape after the open")
        self.choose("&Edit", "Select &All\tCtrl+A")
        wait_until(lambda: "Objects on" in self.status(), what="the selection named in the status bar")
        self.desk.screenshot("all-selected")
        self.desk.key("Escape")
        wait_until(lambda: "Objects on" not in self.status(), what="the selection dropped by Escape on the canvas")
        self.desk.screenshot("deselected")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


class OpenTwice(Draw):
    """The drawing open already, opened again, is the same window."""

    def windows_of(self, name):
        items = self.open_menu("&Window")
        self.desk.key("Escape")
        self.desk.settle(0.3)
        return [i.name for i in items if name in (i.name or "")]

    def test_opening_an_open_drawing_again_brings_its_window_forward(self):
        path = make_drawing(self.work)
        self.start(path)
        self.assert_main_window_shows("the start with a drawing")
        wait_until(lambda: "drawing-6x4" in self.main_window().name, what="the drawing's name in the title")
        self.choose("&File", "&New\tCtrl+N")
        wait_until(lambda: "drawing-6x4" not in self.main_window().name, what="the new drawing in front")
        self.choose("&File", "&Open...\tCtrl+O")
        dlg = self.dialog("Open Document")
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.no_dialog("Open Document")
        wait_until(lambda: "drawing-6x4" in self.main_window().name, what="the drawing's window in front again")
        self.desk.screenshot("opened-twice")
        self.assertEqual(len(self.windows_of("drawing-6x4")), 1, "the drawing opened a second time")
        self.choose("&File", "E&xit")
        while True:
            try:
                box, _ = self.message_box(timeout=3)
            except AssertionError:
                break
            self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


class FillPageTips(Draw):
    """The mouse resting on a Fill page control shows its tip."""
    show_gallery = kdraw_test.StylePages.show_gallery
    page_by_combo = kdraw_test.StylePages.page_by_combo
    gallery = kdraw_test.StylePages.gallery
    in_box = kdraw_test.StylePages.in_box
    right_half = kdraw_test.StylePages.right_half
    nodes_in = kdraw_test.StylePages.nodes_in

    def tip_shown(self, text):
        for w in self.app.windows():
            for n in w.find_all(role="tool tip", showing=True):
                if text in (n.name or "") or text in (n.text() or ""):
                    return n
        return None

    def test_resting_on_the_apply_button_shows_its_tip(self):
        self.start()
        self.assert_main_window_shows("the start")
        box = self.show_gallery("&Fill\tCtrl+1", kdraw_test.FILL_TYPES)
        apply = wait_until(lambda: next(iter(self.nodes_in(box, "push button", "Apply")), None),
                           what="the Fill page's Apply button")
        self.assertIsNone(self.tip_shown("Apply"), "a tip showed before the mouse came")
        x, y, w, h = apply.extents
        self.desk.move_to(x + w // 2 - 2, y + h // 2)
        self.desk.move_to(x + w // 2, y + h // 2)
        wait_until(lambda: self.tip_shown("Apply"), what="the Apply button's tip")
        self.desk.screenshot("fill-page-tip")
        # On to the solid colour's button: its tip names the page's white.
        solid = wait_until(lambda: next(iter(self.nodes_in(box, "push button", "Solid Color")), None),
                           what="the Fill page's solid colour button")
        x, y, w, h = solid.extents
        self.desk.move_to(x + w // 3 - 2, y + h // 2)
        self.desk.move_to(x + w // 3, y + h // 2)
        wait_until(lambda: self.tip_shown("R:255 G:255 B:255"), what="the solid colour's tip")
        self.desk.screenshot("fill-page-colour-tip")
        self.exit_by_menu()


class FrameSizeRefusal(Editing):
    """The text tool's frame question refuses a width that is no number,
    stays open on it, and makes the frame once a number is typed."""

    def test_a_width_that_is_no_number_is_refused_and_a_number_makes_the_frame(self):
        self.start()
        self.assert_main_window_shows("the start")
        bx, top = self.toolbox()
        cx, cy = self.centre()
        self.desk.click(bx, top + kdraw_test.NewUser.TEXT_Y)
        self.desk.settle(0.3)
        at = (cx - 150, cy - 60)
        self.desk.click(*at)
        dlg = self.dialog("Text")
        self.type_into(dlg, "Width:", "abc")
        self.press(dlg, "OK")
        box, said = self.message_box(saying="Please enter a number between")
        self.desk.screenshot("width-refused")
        self.close_box(box, "Please enter a number between")
        # Still open, the refused text kept in the field for mending.
        dlg = self.dialog("Text")
        self.assertEqual(self.field(dlg, "Width:").text().strip(), "abc", said)
        self.type_into(dlg, "Width:", "50")
        self.press(dlg, "OK")
        self.no_dialog("Text")
        self.desk.settle(0.5)
        area = (at[0] - 5, at[1] - 5, 300, 80)
        before = text_pixels(self.desk.screenshot("frame-made"), area)
        self.desk.type("Hello there")
        wait_until(lambda: text_pixels(self.desk.screenshot("typed"), area) > before + 60,
                   what="the typed characters in the new frame")
        self.exit_without_saving()
