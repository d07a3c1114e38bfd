"""The media browser started on a path it cannot show: it says which path and
why, and opens its last folder instead of an empty view."""
import os

from desktop import wait_until
from kmexplorer_test import WARNING, Browser


class StartOnABadPath(Browser):
    def answer_the_media_warning(self):
        """The media warning, where this machine gives one, answered."""
        for box in self.boxes_saying(WARNING):
            self.press(box, "OK")

    def test_a_missing_folder_is_said_and_the_last_folder_opens(self):
        self.make_folders("Pictures")
        missing = self.in_home("Holiday 2026")
        self.start(missing)
        box, text = self.message_box(saying="could not be opened")
        self.desk.screenshot("missing-path")
        self.assertIn(missing, text)
        self.assertIn("does not exist", text)
        self.press(box, "OK")
        wait_until(lambda: not self.boxes_saying("could not be opened"), what="the message to close")
        self.answer_the_media_warning()
        self.assert_main_window_shows("after the message")
        # A new profile's last folder is the home folder.
        self.assert_folder(self.desk.home, "after a missing path")
        self.assertFalse(os.path.exists(missing), "the browser made the missing folder")
        self.desk.screenshot("last-folder")
