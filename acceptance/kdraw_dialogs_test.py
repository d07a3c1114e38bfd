"""The drawing application's commands that ask in a dialog first, as a person
meets them: a text exported as EMF with the metafile's options; a scan from
the scanner library's test device, its source shown and the scanner's own
dialog left out, placed on the canvas; a rectangle of the size typed after a
click with the rectangle tool, copied in a grid by Ctrl+H, and made a user
arrow in the arrow editor; a new layer named in its properties; the Pen
page's pen edited in Edit Pen."""
import os
import subprocess

from desktop import wait_until
import kdraw_test
from kdraw_test import Draw
from scenario import written


def black_pixels(png):
    """How many pixels of the screen are pure black."""
    r = subprocess.run(["convert", png, "-fill", "white", "+opaque", "rgb(0,0,0)", "-colorspace", "gray",
                        "-format", "%[fx:(1-mean)*w*h]", "info:"], capture_output=True, text=True, check=True)
    return int(round(float(r.stdout)))


class ScanImage(Draw):
    def test_scan_image_names_the_source_and_places_the_scan(self):
        sane = os.path.join(self.work, "sane")
        os.makedirs(sane)
        with open(os.path.join(sane, "dll.conf"), "w") as f:
            f.write("test\n")
        with open(os.path.join(sane, "test.conf"), "w") as f:
            f.write('test-picture "Solid black"\n')
        # The scanner library's test device; its reader thread must find
        # nothing left to bind when it ends (see platform/scan).
        self.desk.env["SANE_CONFIG_DIR"] = sane
        self.desk.env["LD_BIND_NOW"] = "1"
        self.start()
        self.assert_main_window_shows("the start")
        before = black_pixels(self.desk.screenshot("before-scan"))
        self.choose("&File", "Scan Ima&ge...")
        dlg = self.dialog("Scan Image")
        source = wait_until(lambda: (lambda t: t if t and t.text() == "test:0" else None)(
            dlg.find(role="text", showing=True)), what="the test device named as the source")
        self.assertEqual(source.text(), "test:0")
        box = wait_until(lambda: dlg.find(role="check box", showing=True), what="the scanner's dialog check box")
        self.assertTrue(box.checked, "the scanner's own dialog is offered by default")
        self.desk.screenshot("scan-image-dialog")
        self.desk.click_node(box)
        wait_until(lambda: not box.checked, what="the check box cleared")
        self.press(dlg, "Scan...")
        self.no_dialog("Scan Image")
        # The scan waits for the frame dragged on the canvas that places it.
        x, y, w, h = self.main_window().extents
        cx, cy = x + w // 2, y + h // 2
        self.desk.settle(1.0)
        self.desk.drag((cx - 120, cy - 80), (cx + 120, cy + 80))
        wait_until(lambda: (lambda n: n if n > before + 10000 else None)(
            black_pixels(self.desk.screenshot("placed"))), what="the black scan on the canvas")
        self.choose("&File", "E&xit")
        box, _ = self.message_box()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


class ExportOptions(Draw):
    """File > Export as EMF asks for the metafile's options."""
    EDIT_Y, TEXT_Y = kdraw_test.NewUser.EDIT_Y, kdraw_test.NewUser.TEXT_Y

    def export(self, path, as_curves):
        """File > Export..., the name typed, then the options: the text-as-curves
        box set as asked. What the box showed when the options appeared."""
        self.choose("&File", "&Export...\tCtrl+Shift+E")
        dlg = self.dialog("Export Document")
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.no_dialog("Export Document")
        options = self.dialog("Export Options")
        box = wait_until(lambda: options.find(role="check box", name="Export text as curves", showing=True),
                         what="the text-as-curves box")
        shown = box.checked
        if shown != as_curves:
            self.desk.click_node(box)
            wait_until(lambda: box.checked == as_curves, what="the box set")
        self.desk.screenshot("export-options")
        self.press(options, "OK")
        self.no_dialog("Export Options")
        written(path)
        return shown

    def texts_in(self, emf):
        svg = emf + ".svg"
        subprocess.run(["emf2svg-conv", "-i", emf, "-o", svg], check=True, capture_output=True)
        with open(svg) as f:
            return f.read().count("<text")

    def test_text_exported_as_emf_is_kept_as_text_or_as_curves_as_the_options_say(self):
        self.start()
        self.assert_main_window_shows("the start")
        left = wait_until(lambda: (lambda b: b["left"] if len(b["left"]) == 2 else None)(self.bars()),
                          what="the toolbox and Zoom at the left")
        mx, my, mw, mh = left[0]
        x, y, w, h = self.main_window().extents
        cx, cy = x + w // 2, y + h // 2
        # A text in a frame dragged with the text tool.
        self.desk.click(mx + mw // 2, my + self.TEXT_Y)
        self.desk.settle(0.3)
        self.desk.drag((cx - 160, cy - 20), (cx + 40, cy + 30))
        self.desk.settle(0.5)
        self.desk.type("Hello")
        self.desk.settle(0.3)
        self.desk.click(mx + mw // 2, my + self.EDIT_Y)
        self.desk.settle(0.5)
        as_text = os.path.join(self.work, "as-text.emf")
        self.export(as_text, False)
        self.assertGreater(self.texts_in(as_text), 0, "the text kept as text")
        as_curves = os.path.join(self.work, "as-curves.emf")
        self.export(as_curves, True)
        self.assertEqual(self.texts_in(as_curves), 0, "the text as curves")
        # The choice is offered again.
        again = os.path.join(self.work, "again.emf")
        self.assertTrue(self.export(again, True), "the last choice shown")
        self.choose("&File", "E&xit")
        box, _ = self.message_box()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


class PenPageEdit(Draw):
    """The Pen gallery page's Edit... opens Edit Pen on the page's pen."""
    gallery = kdraw_test.StylePages.gallery
    in_box = kdraw_test.StylePages.in_box
    right_half = kdraw_test.StylePages.right_half
    nodes_in = kdraw_test.StylePages.nodes_in

    def edit_button(self):
        return next(iter(self.nodes_in(self.right_half(), "push button", "Edit...")), None)

    def test_the_pen_pages_edit_opens_edit_pen_and_the_page_takes_its_width(self):
        self.start()
        self.assert_main_window_shows("the start")
        self.gallery("&Pen\tCtrl+2")
        try:
            edit = wait_until(self.edit_button, timeout=3, what="the Pen page's Edit button")
        except AssertionError:
            # The bar came back hidden and the first choice only took the mark off.
            self.gallery("&Pen\tCtrl+2")
            edit = wait_until(self.edit_button, what="the Pen page's Edit button")
        self.desk.screenshot("pen-page")
        self.desk.click_node(edit)
        dlg = self.dialog("Edit Pen")
        self.desk.screenshot("edit-pen")
        self.type_into(dlg, "Width:", "3")
        self.press(dlg, "OK")
        self.no_dialog("Edit Pen")
        def widths():
            return [n.text() for role in ("text", "spin button") for n in self.nodes_in(self.right_half(), role)]
        try:
            wait_until(lambda: any(t.strip().startswith("3.00") for t in widths()), what="the page's width at 3 mm")
        except AssertionError:
            self.fail(f"the page's fields read {widths()}")
        self.desk.screenshot("pen-page-after")
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


class ObjectSizes(Draw):
    """A click with a creation tool asks for the new object's size."""
    OBJECTS_Y = kdraw_test.NewUser.OBJECTS_Y
    status = kdraw_test.NewUser.status
    selection = kdraw_test.NewUser.selection

    def rectangle_by_click(self, width, height, step):
        """The rectangle tool, a click on the canvas, the size typed."""
        left = wait_until(lambda: (lambda b: b["left"] if len(b["left"]) == 2 else None)(self.bars()),
                          what="the toolbox and Zoom at the left")
        mx, my, mw, mh = left[0]
        x, y, w, h = self.main_window().extents
        self.desk.click(mx + mw // 2, my + self.OBJECTS_Y)
        self.desk.settle(0.3)
        self.desk.click(x + w // 2, y + h // 2)
        dlg = self.dialog("Rectangle")
        self.desk.screenshot(step)
        self.type_into(dlg, "Width:", width)
        self.type_into(dlg, "Height:", height)
        self.press(dlg, "OK")
        self.no_dialog("Rectangle")
        return mx + mw // 2, my + self.OBJECTS_Y

    def exit_without_saving(self):
        self.choose("&File", "E&xit")
        box, _ = self.message_box()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])

    def test_a_click_with_the_rectangle_tool_asks_for_its_size(self):
        self.start()
        self.assert_main_window_shows("the start")
        tool = self.rectangle_by_click("40", "20", "rectangle-dialog")
        x, y, w, h = self.main_window().extents
        dx, dy, count = self.selection("the-rectangle")
        self.assertEqual(count, "1")
        # The frame's size as typed, the pen's width around it at most.
        self.assertAlmostEqual(float(dx.split()[0]), 40.0, delta=0.6)
        self.assertAlmostEqual(float(dy.split()[0]), 20.0, delta=0.6)
        # Cancelled, the click draws nothing.
        self.desk.click(*tool)
        self.desk.settle(0.3)
        self.desk.click(x + w // 2 - 200, y + h // 2 + 100)
        dlg = self.dialog("Rectangle")
        self.press(dlg, "Cancel")
        self.no_dialog("Rectangle")
        self.assertEqual(self.selection("still-one")[2], "1")
        self.exit_without_saving()

    def test_ctrl_h_copies_the_selection_in_the_grid_typed(self):
        self.start()
        self.assert_main_window_shows("the start")
        self.rectangle_by_click("10", "5", "rectangle")
        self.desk.key("ctrl+h")
        dlg = self.dialog("Multiple Copy")
        self.desk.screenshot("multiple-copy-dialog")
        # It opens centred on the main window, not at the screen's corner.
        mx, my, mw, mh = self.main_window().extents
        x, y, w, h = dlg.extents
        self.assertAlmostEqual(x + w / 2, mx + mw / 2, delta=24)
        self.assertAlmostEqual(y + h / 2, my + mh / 2, delta=24)
        self.type_into(dlg, "Hor.:", "3")
        self.type_into(dlg, "Vert.:", "2")
        self.press(dlg, "OK")
        self.no_dialog("Multiple Copy")
        dx, dy, count = self.selection("six-rectangles")
        self.assertEqual(count, "6")
        # Side by side at the selection's own size: three wide, two high.
        self.assertAlmostEqual(float(dx.split()[0]), 30.0, delta=0.6)
        self.assertAlmostEqual(float(dy.split()[0]), 10.0, delta=0.6)
        self.exit_without_saving()

    def test_create_arrow_keeps_the_selected_outline_as_a_user_arrow(self):
        self.start()
        self.assert_main_window_shows("the start")
        self.rectangle_by_click("20", "5", "rectangle")

        def arrow_files():
            return [os.path.join(d, f) for d, _, files in os.walk(self.desk.home) for f in files
                    if f.startswith("arrow") and f.endswith(".kms")]
        self.assertEqual(arrow_files(), [])
        self.choose("&Tools", "Create &Arrow...")
        dlg = self.dialog("Edit Arrow")
        self.desk.screenshot("edit-arrow")
        self.press(dlg, "OK")
        self.no_dialog("Edit Arrow")
        made = wait_until(arrow_files, what="the new arrow in the user's arrows folder")
        self.assertEqual([os.path.basename(f) for f in made], ["arrow0.kms"])
        self.assertGreater(os.path.getsize(made[0]), 0)
        self.exit_without_saving()

    def test_new_layer_refuses_an_empty_name_and_adds_the_named_layer(self):
        self.start()
        self.assert_main_window_shows("the start")
        self.toolbar_command("Layers")
        menu = self.menu_bar().extents
        # The Layers bar's combo: the combo box of the first bar row.
        combo = wait_until(lambda: next((c for c in self.main_window().find_all(role="combo box", showing=True)
                                         if c.extents[1] < menu[1] + menu[3] + 30 and c.extents[2] > 100), None),
                           what="the Layers bar's combo")
        self.desk.screenshot("layers-bar")
        # The bar's New Layer button follows the combo and a separator.
        cx, cy, cw, ch = combo.extents
        self.desk.click(cx + cw + 20, cy + ch // 2)
        dlg = self.dialog("Layer Properties")
        self.desk.screenshot("layer-properties")
        self.type_into(dlg, "Name:", "")
        self.desk.key("BackSpace")
        self.press(dlg, "OK")
        box, _ = self.message_box(saying="Please enter a name")
        self.press(box, "OK")
        self.dialog("Layer Properties")
        self.type_into(dlg, "Name:", "Top")
        self.press(dlg, "OK")
        self.no_dialog("Layer Properties")
        # The new layer is the active one: a rectangle drawn now lies on it.
        self.rectangle_by_click("10", "10", "rectangle")
        wait_until(lambda: "Rectangle on Top" in self.status(), what="the rectangle on the layer Top in the status bar")
        self.desk.screenshot("on-top")
        self.exit_without_saving()


class TextStyles(Draw):
    """Text > Text Styles... lists the drawing's named text styles; New...
    makes one in the sheet and the list shows it."""
    def test_new_in_text_styles_adds_the_named_style_to_the_list(self):
        self.start()
        self.assert_main_window_shows("the start")
        self.choose("Te&xt", "Text &Styles...")
        dlg = self.dialog("Text Styles")
        self.desk.screenshot("text-styles-empty")
        self.press(dlg, "New...")
        sheet = self.dialog("New Text Style")
        self.type_into(sheet, "Name:", "Body")
        self.tab(sheet, "Font")
        wait_until(lambda: sheet.find(name="Size:", showing=True), what="the Font page")
        self.desk.screenshot("new-text-style-font")
        self.press(sheet, "OK")
        self.no_dialog("New Text Style")
        wait_until(lambda: dlg.find(role="list item", name="Body"), what="the style Body in the list")
        self.desk.screenshot("text-styles-with-body")
        self.press(dlg, "Close")
        self.no_dialog("Text Styles")
        self.choose("&File", "E&xit")
        try:
            box, _ = self.message_box(timeout=3)
            self.press(box, "No")
        except AssertionError:
            pass
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])
