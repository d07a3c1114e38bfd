"""Text of every script in the drawing application: a text frame given
Latin, Greek, Cyrillic and CJK words shows ink for each of them, saves them
as they were given, and the saved drawing counts as unchanged."""
import os
import subprocess
import unittest

import kdraw_test
from desktop import wait_until
from kdraw_test import Draw
from scenario import rgb, written


def ink_columns(png, box, before):
    """The columns of box (x, y, w, h) that hold a dark pixel the picture
    before did not have there."""
    x0, y0, w, h = box
    _, _, data = rgb(png, f"{w}x{h}+{x0}+{y0}")
    _, _, was = rgb(before, f"{w}x{h}+{x0}+{y0}")
    inked = set()
    for i in range(0, len(data) - 2, 3):
        if data[i] + data[i + 1] + data[i + 2] < 3 * 110 and was[i] + was[i + 1] + was[i + 2] >= 3 * 110:
            inked.add((i // 3) % w)
    return sorted(inked)


def runs_of(columns):
    """Runs of adjacent columns as (first, last), and the gaps between them."""
    runs = []
    for c in columns:
        if runs and c == runs[-1][1] + 1:
            runs[-1][1] = c
        else:
            runs.append([c, c])
    gaps = [b[0] - a[1] - 1 for a, b in zip(runs, runs[1:])]
    return runs, gaps


class ScriptsInAFrame(Draw):
    """Words of five scripts pasted into a text frame as another program
    offers them."""
    EDIT_Y, TEXT_Y = kdraw_test.NewUser.EDIT_Y, kdraw_test.NewUser.TEXT_Y
    WORDS = ["Hello", "\u2013", "\u03a9\u03bc\u03ad\u03b3\u03b1", "\u0416\u0443\u043a", "\u6f22\u5b57", "\u00e9"]
    TEXT = " ".join(WORDS)

    def offer(self, text):
        """The text on the clipboard, in UTF-8, owned by another program."""
        path = os.path.join(self.work, "offered.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", path],
                                 env=self.desk.env)
        self.addCleanup(owner.kill)
        wait_until(lambda: "UTF8_STRING" in self.desk.clipboard_targets(), what="the text on the clipboard")

    def test_every_word_shows_ink_is_saved_and_leaves_the_drawing_unchanged(self):
        self.start()
        self.assert_main_window_shows("the start")
        bars = wait_until(lambda: self.bars_shown(2, 2), what="the toolbox and Zoom at the left")
        mx, my, mw, mh = bars["left"][0]
        x, y, w, h = self.main_window().extents
        cx, cy = x + w // 2, y + h // 2
        frame = (cx - 300, cy - 20, 600, 70)
        # The page's edge may cross the frame: ink is what the text adds.
        before = self.desk.screenshot("empty")
        self.desk.click(mx + mw // 2, my + self.TEXT_Y)
        self.desk.settle(0.3)
        self.desk.drag((frame[0], frame[1]), (frame[0] + frame[2], frame[1] + frame[3]))
        self.desk.settle(0.5)
        self.offer(self.TEXT)
        self.desk.key("ctrl+v")
        self.desk.settle(0.5)
        # The select tool ends the editing: no caret, only the text's ink.
        self.desk.click(mx + mw // 2, my + self.EDIT_Y)
        self.desk.settle(0.5)
        # The first line, between the handles of the frame's top edge and
        # those of its middle.
        inner = (frame[0] + 4, frame[1] + 4, frame[2] - 8, frame[3] // 2 - 8)

        def words():
            runs, gaps = runs_of(ink_columns(self.desk.screenshot("pasted"), inner, before))
            # The spaces are the widest gaps, clearly wider than any gap
            # inside a word: a word drawn as nothing joins two of them.
            spaces = len(self.WORDS) - 1
            widest = sorted(gaps, reverse=True)
            if len(widest) < spaces or widest[spaces - 1] < 4:
                return None
            if len(widest) > spaces and widest[spaces - 1] < 1.5 * widest[spaces]:
                return None
            cuts = sorted(i for i, g in sorted(enumerate(gaps), key=lambda e: -e[1])[:spaces])
            bounds, start = [], 0
            for i in cuts:
                bounds.append((runs[start][0], runs[i][1]))
                start = i + 1
            bounds.append((runs[start][0], runs[-1][1]))
            return bounds
        bounds = wait_until(words, what="ink of each of the six words, spaces between")
        widths = [b - a + 1 for a, b in bounds]
        # Each word has ink of its width: the two ideographs are wider than
        # the dash and the single letter.
        for word, width in zip(self.WORDS, widths):
            self.assertGreaterEqual(width, 3, f"the ink of {word!r} ({widths})")
        self.assertGreater(widths[4], widths[1], widths)
        self.assertGreater(widths[4], widths[5], widths)
        path = os.path.join(self.work, "scripts.kmf")
        self.choose("&File", "Save &As...\tCtrl+Shift+S")
        dlg = self.dialog("Save Document")
        self.type_into(dlg, "File name:", path)
        self.desk.key("Return")
        self.no_dialog("Save Document")
        written(path)
        with open(path, "rb") as f:
            data = f.read()
        # The frame's text is stored in UTF-16.
        self.assertIn(self.TEXT.encode("utf-16-le"), data, "the text in the saved drawing")
        self.desk.settle(1.0)
        # Saved, the drawing has no changes to ask about: it closes at once.
        self.choose("&File", "E&xit")
        self.assertEqual(self.app.wait_exit(), 0, self.app.output()[-2000:])


if __name__ == "__main__":
    unittest.main()
