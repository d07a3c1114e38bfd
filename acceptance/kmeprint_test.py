"""The print program as the media browser and a person use it: started
without the browser it says how to start it; started as the browser starts
it, a client connects over the session bus, the person picks a PDF file in
the print dialog, and the list the client sends prints as a contact sheet."""
import os
import shlex
import subprocess

from desktop import wait_until
from scenario import Scenario, make_photo, written

ROOT = os.environ.get("ACCEPTANCE_ROOT", "")

TITLE = "Kavren Media Explorer Print 4"
START_HINT = "Start it from the media browser"


class Print(Scenario):
    program = "kmeprint"
    title_hint = TITLE

    def call(self, method, *args):
        """A method of the print program's messages, called as the browser
        calls it (gdbus on the session bus); its answer."""
        interface = "org.kavren.OA" if method == "ClearMark" else "org.kavren.PrintOA"
        r = subprocess.run(["gdbus", "call", "--session", "--dest", f"org.kavren.KMEPrint.i{self.app.pid}",
                            "--object-path", "/org/kavren/OA", "--method", f"{interface}.{method}", *args],
                           env=self.desk.env, capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.strip()

    def instance_up(self):
        def answered():
            r = subprocess.run(["gdbus", "introspect", "--session", "--dest", f"org.kavren.KMEPrint.i{self.app.pid}",
                                "--object-path", "/org/kavren/OA"], env=self.desk.env, capture_output=True, text=True)
            return r.returncode == 0 and "PrintOA" in r.stdout
        wait_until(answered, what="the print program on the bus")

    def test_the_hidden_desktop_entry_starts_the_program_for_the_browser(self):
        if not ROOT:
            self.skipTest("no installed root given")
        path = os.path.join(ROOT, "share/applications/kmeprint.desktop")
        r = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(path, encoding="utf-8") as f:
            keys = dict(line.strip().split("=", 1) for line in f if "=" in line)
        self.assertEqual(keys["NoDisplay"], "true")
        argv = shlex.split(keys["Exec"])
        self.app = self.desk.run(os.path.join(ROOT, "bin", argv[0]), *argv[1:])
        # Started with the mark: no hint, the window up and on the bus.
        self.assert_main_window_shows("the start from the entry")
        self.instance_up()
        self.assertFalse(self.boxes_saying(START_HINT))
        self.assertEqual(self.call("ClearMark"), "(1,)")
        self.assertEqual(self.call("ExitApp"), "(1,)")
        self.app.wait_exit()

    def test_started_without_the_browser_says_how_to_start_it(self):
        for args in ([], [make_photo(os.path.join(self.work, "opened with.png"))]):
            with self.subTest(started_with=args):
                # On its own, or with a file as a desktop's "Open with" starts it.
                self.start(*args)
                box, text = self.message_box(saying=START_HINT)
                # The way: the browser's own menu command.
                self.assertIn("File > Print Contact Sheets", text)
                self.desk.screenshot("hint")
                self.press(box, "OK")
                wait_until(lambda: not self.boxes_saying(START_HINT), what="the hint to close")
                self.assert_main_window_shows("the hint")
                self.app.stop()

    def print_contact_sheet(self, photos, pdf, through_folder=None):
        """The list sent as the browser sends it, printed to the PDF file
        picked in the print dialog; the sheet's text. With through_folder,
        that folder's name is typed first (it opens, the proposal and the
        type staying) and the proposed name is taken there."""
        self.start("/X")
        self.assert_main_window_shows("the start by the browser")
        self.instance_up()
        self.assertEqual(self.call("ClearMark"), "(1,)")
        self.assertEqual(self.call("OLEConnect", "true", "false"), "(1,)")
        self.assertEqual(self.call("DoPrintDialog", "0"), "(1,)")
        dlg = self.dialog("Print Contact Sheets")
        self.assertEqual(self.call("GetPrintData"), "((6, (0, 0, 0, 0)),)")
        self.pick(self.field(dlg, "Name:"), "PDF file")
        self.desk.screenshot("dialog")
        self.press(dlg, "OK")
        # The name of the file to print into.
        save = wait_until(lambda: next((w for w in self.app.windows() if "Print Contact Sheets" not in w.name
                                        and w.find(name="File name:", showing=True)), None),
                          what="the dialog asking for the PDF file")
        # One question, proposing the program's name for the file.
        proposed = self.field(save, "File name:")
        wait_until(lambda: proposed.text() == "contact sheets.pdf", what=f"the name proposed, not '{proposed.text()}'")
        if through_folder:
            self.type_into(save, "File name:", through_folder)
            self.desk.key("Return")
            wait_until(lambda: proposed.text() == "contact sheets.pdf",
                       what=f"the proposal back in the name box, not '{proposed.text()}'")
            type_box = lambda: next((c for c in save.find_all(role="combo box", showing=True)
                                     if "pdf" in (c.name or "").lower()), None)
            wait_until(type_box, what="the type box still naming PDF files")
            self.desk.screenshot("folder-opened")
            self.desk.key("Return")
        else:
            self.type_into(save, "File name:", pdf)
            self.desk.key("Return")
        wait_until(lambda: self.call("GetPrintData").startswith("((1,"), what="the printer chosen")
        names = "[" + ", ".join(f"'{p}'" for p in photos) + "]"
        self.assertEqual(self.call("DoPrint", "false", "false", "2", "0", names), "(1,)")
        written(pdf, timeout=30)
        wait_until(lambda: "Pages:" in subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout,
                   what="a complete PDF file")
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
        self.assertIn("Pages:           1", info)
        return subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True).stdout

    def test_a_folder_typed_in_the_pdf_question_opens_and_the_proposal_is_written_there(self):
        photos = [make_photo(os.path.join(self.work, f"shot{i}.png")) for i in range(2)]
        folder = os.path.join(self.work, "sheets")
        os.makedirs(folder)
        text = self.print_contact_sheet(photos, os.path.join(folder, "contact sheets.pdf"), through_folder=folder)
        self.assertIn("shot0.png", text)
        self.assertFalse(os.path.exists(os.path.join(self.work, "sheets.pdf")), "no file named after the folder")

    def test_a_list_sent_over_the_bus_prints_a_contact_sheet_to_pdf(self):
        photos = [make_photo(os.path.join(self.work, f"photo{i}.png")) for i in range(3)]
        text = self.print_contact_sheet(photos, os.path.join(self.work, "sheet.pdf"))
        for i in range(3):
            self.assertIn(f"photo{i}.png", text)
        self.assertIn("page 1/1", text)
        # The job's end hides the program for its client.
        wait_until(lambda: not self.app.mapped_windows(), what="the program to hide after the job")
        self.assertTrue(self.app.alive())

    def test_names_on_the_sheet_are_printed_as_they_are_spelt(self):
        # Aqua.png and aqua.png are two files: both are told apart on paper.
        names = ["Aqua.png", "aqua.png", "Beach.PNG"]
        photos = [make_photo(os.path.join(self.work, n)) for n in names]
        text = self.print_contact_sheet(photos, os.path.join(self.work, "names.pdf"))
        words = text.split()
        for n in names:
            self.assertIn(n, words)
        self.assertNotIn("beach.png", words)

    def test_the_pictures_on_the_sheet_are_as_sharp_as_its_text(self):
        photos = [make_photo(os.path.join(self.work, f"large{i}.jpg"), "3000x2000") for i in range(2)]
        pdf = os.path.join(self.work, "sharp.pdf")
        self.print_contact_sheet(photos, pdf)
        rows = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True).stdout.splitlines()
        # page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
        images = [r.split() for r in rows if len(r.split()) >= 14 and r.split()[2] == "image"]
        self.assertEqual(len(images), 2, "\n".join(rows))
        for fields in images:
            self.assertGreaterEqual(int(fields[12]), 295, f"a picture of {fields[3]} x {fields[4]} at {fields[12]} ppi")
