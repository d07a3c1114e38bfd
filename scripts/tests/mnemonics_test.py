#!/usr/bin/env python3
"""Access keys of the programs' resources: within one menu level and within
one dialog no two items underline the same letter, or Alt+letter picks
whichever the system meets first."""
import glob
import os
import re
import sys
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# Clashes still to be fixed, as (script relative to the tree, menu level or
# dialog, letter); none is left. Remove an entry when its clash is fixed:
# the test fails on an entry that no longer clashes.
KNOWN_CLASHES = set()

# The drawing application's menus and dialogs keep the texts its users know
# from its documentation letter for letter, shared letters included.
DOCUMENTED_CLASHES = {
    ("drawapp/resources/dialogs.rc", "IDD_PALETTE_PAGE", "D"),
    ("drawapp/resources/dialogs.rc", "IDD_PREFS_PLUG_INS", "A"),
    ("drawapp/resources/dialogs.rc", "IDD_PRINT_BILLBOARD_PRINTING", "S"),
    ("drawapp/resources/menus.rc", "IDR_DOCUMENT > Bitmaps", "S"),
    ("drawapp/resources/menus.rc", "IDR_SERVER_EMBEDDED > Objects", "T"),
    ("drawapp/resources/menus.rc", "IDR_SERVER_INPLACE > Objects", "T"),
}

TOKEN = re.compile(r'"(?:[^"]|"")*"|[A-Za-z_][A-Za-z0-9_]*|0[xX][0-9A-Fa-f]+|\d+|\S')

CONTROLS = {
    "LTEXT", "RTEXT", "CTEXT", "PUSHBUTTON", "DEFPUSHBUTTON", "CHECKBOX", "AUTOCHECKBOX", "STATE3",
    "AUTO3STATE", "RADIOBUTTON", "AUTORADIOBUTTON", "GROUPBOX", "PUSHBOX", "CONTROL", "EDITTEXT", "LISTBOX",
    "COMBOBOX", "SCROLLBAR", "ICON",
}


def tokens(text):
    """The script's tokens without comments and preprocessor lines."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    out = []
    for line in text.splitlines():
        if line.lstrip().startswith("#"):
            continue
        line = re.sub(r'//.*$', "", line) if '"' not in line else strip_line_comment(line)
        out.extend(TOKEN.findall(line))
    return out


def strip_line_comment(line):
    in_string = False
    i = 0
    while i < len(line):
        c = line[i]
        if c == '"':
            in_string = not in_string
        elif not in_string and line.startswith("//", i):
            return line[:i]
        i += 1
    return line


def text_of(token):
    return token[1:-1].replace('""', '"')


def mnemonic(text):
    """The underlined letter of an item's text (upper case), or None."""
    text = text.split("\\t")[0]
    i = 0
    while i < len(text):
        if text[i] == "&":
            if i + 1 < len(text) and text[i + 1] == "&":
                i += 2
                continue
            return text[i + 1].upper() if i + 1 < len(text) else None
        i += 1
    return None


def is_open(t):
    return t in ("BEGIN", "{")


def is_close(t):
    return t in ("END", "}")


def menu_levels(toks, i, where):
    """The item texts of each level of a menu whose block opens at i, as a
    list of (where, [texts]); the index after the block."""
    texts = []
    levels = [(where, texts)]
    i += 1
    while i < len(toks) and not is_close(toks[i]):
        t = toks[i]
        if t in ("POPUP", "MENUITEM") and i + 1 < len(toks) and toks[i + 1].startswith('"'):
            texts.append(text_of(toks[i + 1]))
            if t == "POPUP":
                j = i + 2
                while not is_open(toks[j]):
                    j += 1
                inner, i = menu_levels(toks, j, where + " > " + text_of(toks[i + 1]).replace("&", ""))
                levels.extend(inner)
                continue
        i += 1
    return levels, i + 1


def dialog_texts(toks, i):
    """The control texts of a dialog whose block opens at i."""
    texts = []
    i += 1
    while i < len(toks) and not is_close(toks[i]):
        if toks[i] in CONTROLS and toks[i + 1].startswith('"'):
            texts.append(text_of(toks[i + 1]))
        i += 1
    return texts, i + 1


def clashes_of(texts):
    """The letters more than one text underlines."""
    seen = {}
    for t in texts:
        m = mnemonic(t)
        if m:
            seen.setdefault(m, []).append(t)
    return {m: ts for m, ts in seen.items() if len(ts) > 1}


def script_clashes(path):
    """(resource, letter) -> the clashing texts, over the menus and dialogs
    of one script."""
    with open(path, encoding="utf-8") as f:
        toks = tokens(f.read())
    found = {}
    i = 0
    while i < len(toks):
        t = toks[i]
        if t in ("MENU", "MENUEX", "DIALOG", "DIALOGEX") and i > 0 and toks[i - 1] not in CONTROLS | {","}:
            name = toks[i - 1]
            j = i + 1
            while j < len(toks) and not is_open(toks[j]):
                j += 1
            if j >= len(toks):
                break
            if t.startswith("MENU"):
                levels, i = menu_levels(toks, j, name)
                for where, texts in levels:
                    for m, ts in clashes_of(texts).items():
                        found[(where, m)] = ts
            else:
                texts, i = dialog_texts(toks, j)
                for m, ts in clashes_of(texts).items():
                    found[(name, m)] = ts
            continue
        i += 1
    return found


def product_scripts():
    """The resource scripts of the programs and their libraries, not of tests."""
    out = []
    for path in glob.glob(os.path.join(ROOT, "**", "*.rc"), recursive=True):
        rel = os.path.relpath(path, ROOT)
        parts = rel.split(os.sep)
        if parts[0].startswith("build") or "tests" in parts or "fixtures" in parts:
            continue
        out.append(rel)
    return sorted(out)


class Walk(unittest.TestCase):
    def test_a_menu_level_or_dialog_with_two_items_on_one_letter_is_found(self):
        import tempfile
        script = """
#include "resource.h"
IDR_MAIN MENU
BEGIN
    POPUP "&Image"
    BEGIN
        MENUITEM "&Rotate", 1
        MENUITEM "Resi&ze", 2
        MENUITEM "Fish && &Chips\\tCtrl+R", 3
    END
    POPUP "F&ilter" // a comment with "&Quotes"
    BEGIN
        MENUITEM "&Rotate", 4
    END
END
IDD_ONE DIALOGEX 0, 0, 100, 50
CAPTION "&Caption"
BEGIN
    LTEXT "&Name:", -1, 1, 1, 20, 8
    EDITTEXT 10, 1, 1, 20, 8
    CONTROL "&Negative", 11, "Button", BS_AUTOCHECKBOX, 1, 1, 20, 8
    PUSHBUTTON "&OK", 1, 1, 1, 20, 8
END
"""
        with tempfile.NamedTemporaryFile("w", suffix=".rc", delete=False) as f:
            f.write(script)
        try:
            found = script_clashes(f.name)
        finally:
            os.unlink(f.name)
        self.assertEqual(found, {("IDR_MAIN", "I"): ["&Image", "F&ilter"],
                                 ("IDD_ONE", "N"): ["&Name:", "&Negative"]})

    def test_mnemonic_letters(self):
        cases = [("&File", "F"), ("Save &As...", "A"), ("Fish && Chips", None), ("&&x &y", "Y"),
                 ("Open\\t&Ctrl", None), ("e&xit", "X"), ("100 %", None)]
        for text, letter in cases:
            self.assertEqual(mnemonic(text), letter, text)


class Programs(unittest.TestCase):
    def test_the_programs_scripts_are_all_walked(self):
        scripts = product_scripts()
        for expected in ("viewer/res/KViewerRes.rc", "mediaprint/res/KMEPrintRes.rc",
                         "drawapp/resources/menus.rc", "drawapp/resources/dialogs.rc",
                         "barcode/ui/res/KBarCodeRes.rc", "mediabrowser/res/KMExplorerRes.rc"):
            self.assertIn(expected, scripts)

    def test_no_menu_level_or_dialog_shares_a_letter(self):
        found = set()
        report = []
        for rel in product_scripts():
            for (name, letter), texts in script_clashes(os.path.join(ROOT, rel)).items():
                key = (rel, name, letter)
                found.add(key)
                if key not in KNOWN_CLASHES and key not in DOCUMENTED_CLASHES:
                    report.append(f"{rel}: {name}: '{letter}' in {texts}")
        self.assertEqual(report, [], "items sharing an access key:\n" + "\n".join(report))
        stale = sorted((KNOWN_CLASHES | DOCUMENTED_CLASHES) - found)
        self.assertEqual(stale, [], "entries whose clash is gone: remove them")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
