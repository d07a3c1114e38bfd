"""The drawing application's page, print, preferences, select and document
information dialogs as a person uses them: a drawing printed to a PDF file
with Fit to page, pages added from the page bar, a grid set up from the
ruler, a preference that holds over a restart, objects selected by kind and
the drawing's report saved."""
import os
import re
import subprocess

from desktop import wait_until
from kdraw_test import RED, Draw, blobs, make_drawing
from scenario import PREFIX_BIN, written


def pdf_pages(path):
    out = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    line = next((l for l in out.splitlines() if l.startswith("Pages:")), "Pages: 0")
    return int(line.split()[1])


class PrintDialog(Draw):
    def test_a_drawing_printed_to_a_pdf_file_fits_its_page(self):
        path = make_drawing(self.desk.home)
        self.start(path)
        wait_until(lambda: "drawing" in self.main_window().name, what="the drawing in the title")
        self.desk.settle(1.0)
        self.choose("&File", "&Print...\tCtrl+P")
        dlg = self.dialog("Print")
        printers = wait_until(lambda: next((n for n in dlg.find_all(role="combo box", showing=True)), None),
                              what="the printer list of the Printer page")
        self.pick(printers, "PDF file")
        self.desk.screenshot("print_dialog_pdf_file")
        self.tab(dlg, "Options")
        fit = wait_until(lambda: dlg.find(role="check box", name="Fit to page", showing=True),
                         what="Fit to page on the Options page")
        self.desk.click_node(fit)
        wait_until(lambda: fit.checked, what="Fit to page ticked")
        self.desk.screenshot("print_dialog_fit_to_page")
        self.press(dlg, "OK")
        # Printing to a file asks for the file's name.
        pdf = os.path.join(self.desk.home, "printed.pdf")
        ask = wait_until(lambda: next((w for w in self.app.windows() if w.find(role="text", showing=True)
                                       and "Print" not in w.name and not self.is_main(w)), None),
                         what="the dialog that names the PDF file")
        self.type_into(ask, "File name:", pdf)
        self.desk.key("Return")
        # The drawing lies wider than the paper stands: turning the paper is asked.
        box, _ = self.message_box(saying="orientation")
        self.desk.screenshot("print_orientation_question")
        self.press(box, "Yes")
        written(pdf, timeout=30)
        wait_until(lambda: pdf_pages(pdf) == 1, what="a PDF of one page")
        png = os.path.join(self.desk.home, "printed")
        subprocess.run(["pdftoppm", "-r", "40", "-png", "-singlefile", pdf, png], check=True)
        self.assertTrue(blobs(png + ".png", RED), "the drawing's red rectangle is not on the printed page")
        self.exit_by_menu()


    def test_print_setup_keeps_landscape_paper_which_the_print_then_uses_without_asking(self):
        path = make_drawing(self.desk.home)
        self.start(path)
        wait_until(lambda: "drawing" in self.main_window().name, what="the drawing in the title")
        self.desk.settle(1.0)
        self.choose("&File", "P&rint Setup...")
        setup = self.dialog("Print Setup")
        printers = wait_until(lambda: setup.find(role="combo box", showing=True), what="the printer list")
        self.pick(printers, "PDF file")
        portrait = wait_until(lambda: setup.find(role="radio button", name="Portrait", showing=True),
                              what="the orientation")
        self.assertTrue(portrait.checked, "a new user's paper is not upright")
        landscape = setup.find(role="radio button", name="Landscape", showing=True)
        self.desk.click_node(landscape)
        wait_until(lambda: landscape.checked, what="Landscape chosen")
        self.desk.screenshot("print_setup_landscape")
        self.press(setup, "OK")
        self.no_dialog("Print Setup")

        # Kept: the dialog shows it again.
        self.choose("&File", "P&rint Setup...")
        setup = self.dialog("Print Setup")
        again = wait_until(lambda: setup.find(role="radio button", name="Landscape", showing=True),
                           what="the orientation")
        self.assertTrue(again.checked, "Print Setup forgot the landscape paper")
        self.press(setup, "Cancel")
        self.no_dialog("Print Setup")

        # The print starts from it: the wide drawing needs no turning of the paper.
        self.choose("&File", "&Print...\tCtrl+P")
        dlg = self.dialog("Print")
        printers = wait_until(lambda: next((n for n in dlg.find_all(role="combo box", showing=True)), None),
                              what="the printer list of the Printer page")
        self.assertEqual(printers.name, "PDF file", "the print dialog did not start from Print Setup's printer")
        self.press(dlg, "OK")
        pdf = os.path.join(self.desk.home, "landscape.pdf")
        ask = wait_until(lambda: next((w for w in self.app.windows() if w.find(role="text", showing=True)
                                       and "Print" not in w.name and not self.is_main(w)), None),
                         what="the dialog that names the PDF file")
        self.type_into(ask, "File name:", pdf)
        self.desk.key("Return")
        # A question about turning the paper would hold the job back.
        written(pdf, timeout=30)
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
        size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", info)
        self.assertIsNotNone(size, info)
        self.assertGreater(float(size.group(1)), float(size.group(2)), "the printed page is not landscape")
        self.exit_by_menu()


class PageAndGridDialogs(Draw):
    def page_bar(self):
        bars = [n.extents for n in self.main_window().find_all(role="scroll bar", showing=True)]
        horz = max((b for b in bars if b[2] > b[3]), key=lambda b: b[2])
        h = horz[3]
        left = horz[0] - int(12.5 * h)
        return left, horz[1], h

    def test_pages_added_from_the_page_bar_and_a_grid_from_the_ruler(self):
        self.start()
        self.assert_main_window_shows("the start")
        self.choose("&File", "&New\tCtrl+N")
        wait_until(lambda: len([n for n in self.main_window().find_all(role="scroll bar", showing=True)]) >= 2,
                   what="the drawing's scroll bars")
        left, top, h = self.page_bar()
        # The page bar's menu: Add Pages..., two to the end.
        self.desk.click(left + int(6 * h), top + h // 2, button=3)
        # The menu pops up at the pointer; Add Pages... is taken by its letter.
        self.desk.settle(0.6)
        self.desk.screenshot("page_bar_menu")
        self.desk.key("a")
        dlg = self.dialog("Add Pages")
        self.type_into(dlg, "Add", "2")
        where = wait_until(lambda: dlg.find(role="combo box", showing=True), what="where the pages go")
        self.pick(where, "to the end")
        self.desk.screenshot("add_pages_two_to_the_end")
        self.press(dlg, "OK")
        self.no_dialog("Add Pages")
        # Three pages, the first new one (2) shown: Next moves on to page 3
        # without asking, and asks there.
        next_button = (left + int(9 * h), top + h // 2)
        self.desk.click(*next_button)
        self.desk.settle(0.8)
        self.assertFalse(self.boxes_saying("Add page"), "Next asked to add a page before the third page")
        self.desk.click(*next_button)
        box, _ = self.message_box(saying="Add page to end of document?")
        self.press(box, "No")
        wait_until(lambda: not self.boxes_saying("Add page"), what="the question to close")

        # The ruler's menu: Grid Settings..., a 5 mm grid shown.
        vert = max((n.extents for n in self.main_window().find_all(role="scroll bar", showing=True)
                    if n.extents[3] > n.extents[2]), key=lambda e: e[3])
        ruler_y = vert[1] - 15
        before = self.desk.screenshot("grid_before")
        self.desk.click(vert[0] - 300, ruler_y, button=3)
        self.desk.settle(0.6)
        self.desk.screenshot("ruler_menu")
        self.desk.key("t")
        sheet = self.dialog("Document Properties")
        self.type_into(sheet, "Horizontal:", "5")
        self.type_into(sheet, "Vertical:", "5")
        show = wait_until(lambda: sheet.find(role="check box", name="Show grid", showing=True), what="Show grid")
        if not show.checked:
            self.desk.click_node(show)
        self.desk.screenshot("grid_settings_five_mm")
        self.press(sheet, "OK")
        self.no_dialog("Document Properties")
        self.desk.settle(1.5)
        after = self.desk.screenshot("grid_after")
        from kdraw_test import differing_pixels
        changed = differing_pixels(before, after, vert[0] - 600, vert[1] + 20, 580, 300)
        self.assertGreater(changed, 100, "no grid drawn over the page")
        self.choose("&File", "E&xit")
        box, _ = self.message_box()
        self.press(box, "No")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


class PreferencesDialog(Draw):
    def reversed_box(self, sheet):
        return wait_until(lambda: next((n for n in sheet.find_all(role="check box", showing=True)
                                        if "olor" in (n.name or "")), None),
                          what="the reversed colour selection box")

    def test_a_preference_set_in_the_dialog_holds_over_a_restart(self):
        self.start()
        self.assert_main_window_shows("the start")
        self.desk.key("ctrl+m")
        sheet = self.dialog("Preferences")
        box = self.reversed_box(sheet)
        self.assertFalse(box.checked)
        self.desk.click_node(box)
        wait_until(lambda: box.checked, what="the box ticked")
        self.desk.screenshot("preferences_reversed_colours")
        self.press(sheet, "OK")
        self.no_dialog("Preferences")
        self.exit_by_menu()
        self.assertEqual(self.stored("Preferences", "alternativeColorSelection"), 1)

        self.start()
        self.assert_main_window_shows("the restart")
        self.desk.key("ctrl+m")
        sheet = self.dialog("Preferences")
        box = self.reversed_box(sheet)
        wait_until(lambda: box.checked, what="the box still ticked after the restart")
        self.press(sheet, "Cancel")
        self.no_dialog("Preferences")
        self.exit_by_menu()


class SelectAndInfo(Draw):
    """Select... picks objects by their kind; Document Info reports the
    drawing and saves the report."""

    def test_select_by_kind_and_the_document_report(self):
        path = make_drawing(self.desk.home)
        self.start(path)
        wait_until(lambda: "drawing" in self.main_window().name, what="the drawing in the title")
        self.desk.settle(1.0)
        self.choose("&Edit", "Se&lect...")
        dlg = self.dialog("Select")
        kinds = wait_until(lambda: dlg.find(role="list", showing=True), what="the list of kinds")
        rectangles = wait_until(lambda: kinds.find(name="Rectangles"), what="Rectangles in the list")
        # The box at the left of the entry ticks it.
        x, y, w, h = rectangles.extents
        self.desk.click(x + 8, y + h // 2)
        self.press(dlg, "Select")
        said = wait_until(lambda: (lambda m: m if m else None)(re.search(r"(\d+)x ", self.status())),
                          what="the selection's count in the status bar")
        self.assertGreater(int(said.group(1)), 0)
        self.desk.screenshot("select_rectangles")
        self.press(dlg, "Close")
        self.no_dialog("Select")

        self.choose("&File", "Document In&fo...")
        info = self.dialog("Document Info")
        report = wait_until(lambda: next((n for n in info.find_all(role="text", showing=True)
                                          if "Document name:" in (n.text() or "")), None),
                            what="the report in the dialog")
        self.assertIn("Rectangles:", report.text())
        self.desk.screenshot("document_info")
        self.press(info, "Save...")
        saved = os.path.join(self.desk.home, "report.txt")
        ask = wait_until(lambda: next((w for w in self.app.windows() if w.find(role="text", showing=True)
                                       and "Document Info" not in w.name and not self.is_main(w)), None),
                         what="the dialog that names the report")
        self.type_into(ask, "File name:", saved)
        self.desk.key("Return")
        written(saved)
        with open(saved, encoding="latin-1") as f:
            self.assertTrue(f.read().startswith("Document name: drawing"))
        self.press(info, "OK")
        self.no_dialog("Document Info")
        self.exit_by_menu()


class AboutBox(Draw):
    def test_the_about_box_shows_the_suites_version(self):
        self.start()
        self.assert_main_window_shows("the start")
        self.choose("&Help", "&About Kavren Draw...")
        box = self.dialog("About Kavren Draw")
        line = wait_until(lambda: next((n for n in box.find_all(showing=True)
                                        if (n.name or "").startswith("version ")), None),
                          what="the version line")
        self.assertRegex(line.name, r"^version 4\.0 \(Build \S+\)$")
        self.assertNotIn("----", line.name)
        self.desk.screenshot("about_box")
        self.press(box, "OK")
        self.no_dialog("About Kavren Draw")
        self.exit_by_menu()


class TipOfTheDay(Draw):
    def shipped_tips(self):
        path = os.path.join(os.environ["ACCEPTANCE_ROOT"], "share", "kavren", "kdraw.US.tip")
        with open(path, encoding="utf-8") as f:
            return [line.strip() for line in f if line.strip() and line[0] not in " \t;"]

    def test_help_tip_of_the_day_shows_the_shipped_tips_one_after_another(self):
        tips = self.shipped_tips()
        self.assertGreater(len(tips), 30)
        self.start()
        self.assert_main_window_shows("the start")
        self.choose("&Help", "&Tip of the Day...")
        box = self.dialog("Tip of the Day")

        def tip():
            return next((n.name.strip() for n in box.find_all(showing=True) if (n.name or "").strip() in tips), None)
        first = wait_until(tip, what="a tip of the shipped file")
        self.desk.screenshot("tip-of-the-day")
        self.press(box, "Next Tip")
        second = wait_until(lambda: (lambda t: t if t and t != first else None)(tip()), what="the next tip")
        self.assertEqual(tips.index(second), (tips.index(first) + 1) % len(tips))
        self.press(box, "Close")
        self.no_dialog("Tip of the Day")
        self.exit_by_menu()

    def test_a_new_user_meets_the_splash_then_the_tip_which_once_unticked_stays_away(self):
        tips = self.shipped_tips()
        # A new user's profile: no start-up choice stored yet.
        self.app = self.desk.run(os.path.join(PREFIX_BIN, self.program))
        splash = wait_until(self.splash, what="the splash window")
        self.desk.screenshot("splash-at-start")
        x, y, w, h = splash.extents
        self.assertEqual((w, h), (400, 256), "the splash window is not the product picture's size")
        # Nobody presses anything: it goes by itself.
        wait_until(lambda: self.splash() is None, timeout=6, what="the splash window to go on its own")
        box = self.dialog("Tip of the Day")
        self.assertIsNotNone(wait_until(
            lambda: next((n for n in box.find_all(showing=True) if (n.name or "").strip() in tips), None),
            what="a shipped tip in the start-up tip"))
        self.assertTrue(any(self.is_main(win) for win in self.app.windows()), "the tip came before the frame")
        self.desk.screenshot("tip-at-start")
        option = wait_until(lambda: box.find(role="check box", showing=True), what="the start-up option")
        self.assertTrue(option.checked, "a new user's start-up option is off")
        self.desk.click_node(option)
        wait_until(lambda: not option.checked, what="the start-up option unticked")
        self.press(box, "Close")
        self.no_dialog("Tip of the Day")
        self.exit_by_menu()
        self.assertEqual(self.stored("Tip", "StartUp"), 1)

        # The next start: no tip.
        self.start(tip=True)
        self.assert_main_window_shows("the restart")
        self.desk.settle(2.0)
        self.assertFalse(any("Tip of the Day" in win.name for win in self.app.windows()), "the tip came again")
        self.exit_by_menu()
