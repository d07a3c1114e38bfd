"""Help in each of the five programs as a person asks for it: F1 in the main
window, F1 in a dialog and the Help menu's contents command each open the
page they should, in the desktop's browser (the desktop's opener, xdg-open,
is a recorder on the program's PATH that writes down what it is asked to
open); in the media browser Ctrl+F1 asks the framework, which opens the main
window's page rather than the contents."""
import os

import kbarcode_test
import kdraw_test
import kmeprint_test
import kmexplorer_test
import kviewer_test
from desktop import wait_until
from scenario import Scenario


class AsksForHelp:
    """What the help scenarios share: the recording opener and the pages it
    was asked to open, as "<help folder>/<page>"."""

    help_folder = ""

    def opener(self):
        folder = os.path.join(self.work, "opener")
        os.makedirs(folder, exist_ok=True)
        self.opened = os.path.join(folder, "opened.txt")
        with open(os.path.join(folder, "xdg-open"), "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >> '{self.opened}'\n")
        os.chmod(os.path.join(folder, "xdg-open"), 0o755)
        self.desk.env["PATH"] = folder + ":" + self.desk.env.get("PATH", os.environ["PATH"])

    def pages_opened(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as f:
            return ["/".join(line.strip().split("/")[-2:]) for line in f if line.strip()]

    def f1_in_dialog(self, title, page, close="OK"):
        dlg = self.dialog(title)
        self.desk.screenshot(f"dialog-{page}")
        self.expect_by_key("F1", page, f"F1 in {title}")
        self.press(dlg, close)
        self.no_dialog(title)

    def expect_by_menu(self, title, item, page):
        before = len(self.pages_opened())
        self.choose(title, item)
        wait_until(lambda: len(self.pages_opened()) > before, what=f"a page opened by {item}")
        self.desk.settle(0.5)
        self.assertEqual(self.pages_opened()[before:], [f"{self.help_folder}/{page}"], item)

    def expect_by_key(self, key, page, step):
        before = len(self.pages_opened())
        self.desk.key(key)
        wait_until(lambda: len(self.pages_opened()) > before, what=f"a page opened by {step}")
        self.desk.settle(0.5)
        self.assertEqual(self.pages_opened()[before:], [f"{self.help_folder}/{page}"], step)


class DrawHelp(AsksForHelp, kdraw_test.Draw):
    help_folder = "kdraw.dll.chm"

    def test_f1_the_help_menu_and_f1_in_a_dialog_open_their_pages(self):
        self.opener()
        self.start()
        self.assert_main_window_shows("the start")
        self.expect_by_key("F1", "index.html", "F1 in the main window")
        self.expect_by_menu("&Help", "Contents", "index.html")
        self.choose("&Help", "About Kavren Draw...")
        self.f1_in_dialog("About Kavren Draw", "dialog_about_kavren_draw.html")
        self.exit_by_menu()


class ViewerHelp(AsksForHelp, kviewer_test.Viewer):
    help_folder = "kviewer.chm"

    def test_f1_the_help_menu_and_f1_in_a_dialog_open_their_pages(self):
        self.opener()
        self.start()
        self.assert_main_window_shows("the start")
        self.expect_by_key("F1", "index.html", "F1 in the main window")
        self.expect_by_menu("&Help", "&Contents\tF1", "index.html")
        self.choose("&Help", "&About Kavren Viewer...")
        self.f1_in_dialog("About Kavren Viewer", "dialog_about.html")
        self.assert_main_window_shows("the help pages")


class BrowserHelp(AsksForHelp, kmexplorer_test.Browser):
    help_folder = "kmexplorer.chm"

    def test_f1_ctrl_f1_the_help_menu_and_f1_in_a_dialog_open_their_pages(self):
        self.opener()
        self.start_browser(quiet=True)
        self.expect_by_key("F1", "index.html", "F1 in the main window")
        # Ctrl+F1 is left to the framework: the page of the window it is pressed in.
        self.expect_by_key("ctrl+F1", "window_main.html", "Ctrl+F1 in the main window")
        self.expect_by_menu("&Help", "&Contents\tF1", "index.html")
        self.choose("&Help", "&About Kavren Media Explorer...")
        self.f1_in_dialog("About Kavren Media Explorer", "dialog_about.html")
        self.assert_main_window_shows("the help pages")


class PrintHelp(AsksForHelp, Scenario):
    # The print program's steps, without its scenarios.
    program = kmeprint_test.Print.program
    title_hint = kmeprint_test.Print.title_hint
    call = kmeprint_test.Print.call
    instance_up = kmeprint_test.Print.instance_up
    help_folder = "kmeprint.chm"

    def test_f1_the_help_menu_and_f1_in_the_print_dialog_open_their_pages(self):
        self.opener()
        self.start("/X")
        self.assert_main_window_shows("the start by the browser")
        self.instance_up()
        self.assertEqual(self.call("ClearMark"), "(1,)")
        wait_until(lambda: self.title_hint in self.desk.active_window_name(), what="the main window active")
        self.expect_by_key("F1", "window_main.html", "F1 in the main window")
        self.expect_by_menu("&Help", "&Contents", "index.html")
        self.assertEqual(self.call("OLEConnect", "true", "false"), "(1,)")
        self.assertEqual(self.call("DoPrintDialog", "0"), "(1,)")
        self.f1_in_dialog("Print Contact Sheets", "dialog_print_dialog.html", close="Cancel")
        self.assert_main_window_shows("the help pages")


class DesignerHelp(AsksForHelp, kbarcode_test.Designer):
    help_folder = "kbarcode.dll.chm"

    def test_f1_the_help_menu_and_f1_in_a_dialog_open_the_contents(self):
        # The designer shows its contents for every request.
        self.opener()
        self.start()
        self.assert_main_window_shows("the start")
        self.expect_by_key("F1", "index.html", "F1 in the main window")
        self.expect_by_menu("&Help", "&Help", "index.html")
        self.preferences()
        self.f1_in_dialog("Preferences", "index.html", close="Cancel")
        self.assert_main_window_shows("the help pages")
