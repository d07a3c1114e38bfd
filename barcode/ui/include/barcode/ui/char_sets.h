// Character tables of the data edits and the window-free half of the Code 128
// data edit: the characters each filter mode keeps while typing, the filter
// that keeps the caret on the same character, and the right-button menu of
// characters with the text each choice inserts.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

// A constant table of menu entries, numbered from 1. One-character entries are
// characters, longer ones names; "&&" stands for the ampersand so that a menu
// shows one "&".
struct CharSet {
    INT count;
    char entries[95][8];
    // Entry n (1-based); "" outside 1..count.
    const char* Entry(INT n) const { return n >= 1 && n <= count ? entries[n - 1] : ""; }
};

extern const CharSet g_csDigits;           // 0-9
extern const CharSet g_csBookNumber;       // 0-9, "-", "X", space
extern const CharSet g_csCodabar;          // 0-9, "-", "$", ":", "/", ".", "+"
extern const CharSet g_csCode39;           // 0-9, A-Z, "-", ".", space, "$", "/", "+", "%"
extern const CharSet g_csCode39Full;       // control names, SP, DEL, punctuation, a-z, "{|}~"
extern const CharSet g_csAlphanumeric;     // 0-9, A-Z, a-z
extern const CharSet g_csSymbols;          // punctuation, then space
extern const CharSet g_csCode128Functions; // control names, SP, DEL, FNC1-4, code sets, SHIFT
extern const CharSet g_csPrintable;        // 0-9, A-Z, a-z, space, punctuation

// Filter modes of the data edit: 0 digits, 1 Codabar, 2 Code 39 and Code 93,
// 3 Code 128, 4 EAN-128, 5 ISBN and ISSN.
inline constexpr INT kFilterModeCount = 6;
INT ClampFilterMode(INT mode);
// Whether a typed character stays in an edit of that mode.
bool IsKeptInFilterMode(INT mode, char c);
bool IsDigitChar(char c);

// The text of an edit with its selection (character positions, start <= end
// not required).
struct EditText {
    std::string text;
    INT selStart = 0;
    INT selEnd = 0;
};
// Removes every character that keep rejects; each selection end stays on the
// character it was on. Returns whether anything was removed.
bool FilterEditText(EditText* edit, const std::function<bool(char)>& keep);
// Replaces the selection with typed text (the caret after it), as an edit
// control does for a key or a paste.
void ReplaceSelection(EditText* edit, std::string_view typed);

// The right-button menu of a data edit.
struct EditMenuItem {
    std::string label;
    UINT command = 0;
    bool columnBreak = false; // starts a new column of ten
};
struct EditMenuPopup {
    std::string label;
    std::vector<EditMenuItem> items;
};
struct EditMenuModel {
    std::vector<EditMenuItem> items;   // the mode's main table
    std::vector<EditMenuPopup> popups; // follow the last item, in order
    bool hasExtraItem = false;         // mode 4: an item after the table
    EditMenuItem extraItem;
};
EditMenuModel BuildEditMenu(INT mode);
// The text that choosing command inserts at the caret: a character, "&" for
// "&&", a backslash escape for a name; "" when nothing is inserted.
std::string EditMenuInsertText(INT mode, UINT command);
