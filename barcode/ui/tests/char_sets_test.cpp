/*
 * Checks the character tables behind an edit field's insert menu, the filter that drops unwanted
 * characters after each key, and the text that a menu command inserts. A mode from 0 to 5 selects
 * both the filter and the menu. Table entries count from 1 and main menu commands equal the entry
 * number, while submenu commands start at 51 in mode 2 and at 101 and 201 in mode 3. Some labels
 * come from resource strings, which tests provide through a NumberedStrings object; the last test
 * goes without one.
 */
#include <gtest/gtest.h>

#include <set>

#include "barcode/ui/char_sets.h"
#include "test_strings.h"

using namespace bcuitest;

namespace {

// Types keys into an empty edit as an edit control would (each key replaces
// the selection), filtering after every key like the data panel does.
EditText Type(INT mode, const std::vector<std::string>& keys)
{
    EditText edit;
    for (const std::string& key : keys) {
        ReplaceSelection(&edit, key);
        // Filtering before the next key matters because the filter also moves the caret back, and
        // the next key goes in at that caret.
        FilterEditText(&edit, [mode](char c) { return IsKeptInFilterMode(mode, c); });
    }
    return edit;
}

// Splits by byte, so a two-byte UTF-8 letter arrives as two keys and each byte has to be refused
// by itself.
std::vector<std::string> Keys(const std::string& typed)
{
    std::vector<std::string> keys;
    for (char c : typed) keys.emplace_back(1, c);
    return keys;
}

TEST(CharSets, TablesHoldTheirEntriesInOrder)
{
    EXPECT_EQ(g_csDigits.count, 10);
    EXPECT_STREQ(g_csDigits.Entry(1), "0");
    EXPECT_STREQ(g_csDigits.Entry(10), "9");
    // Numbers outside 1 to count give an empty string, both just past the end and at 0.
    EXPECT_STREQ(g_csDigits.Entry(11), "");
    EXPECT_STREQ(g_csDigits.Entry(0), "");

    EXPECT_STREQ(g_csBookNumber.Entry(11), "-");
    EXPECT_STREQ(g_csBookNumber.Entry(12), "X");
    EXPECT_STREQ(g_csBookNumber.Entry(13), " ");
    EXPECT_STREQ(g_csCodabar.Entry(16), "+");
    // Ten digits and 26 letters fill entries 1 to 36, so the seven symbols run from 37 to 43.
    EXPECT_STREQ(g_csCode39.Entry(37), "-");
    EXPECT_STREQ(g_csCode39.Entry(43), "%");

    // Full ASCII: 32 control names, SP, DEL, 26 punctuation characters
    // without hyphen and full stop, a-z, {|}~.
    EXPECT_EQ(g_csCode39Full.count, 90);
    // The groups add up to 32 + 2 + 26 + 26 + 4 = 90, which puts "!" at 35, "a" at 61 and "{" at
    // 87.
    EXPECT_STREQ(g_csCode39Full.Entry(1), "NUL");
    EXPECT_STREQ(g_csCode39Full.Entry(32), "US");
    EXPECT_STREQ(g_csCode39Full.Entry(33), "SP");
    EXPECT_STREQ(g_csCode39Full.Entry(34), "DEL");
    EXPECT_STREQ(g_csCode39Full.Entry(35), "!");
    // Menu labels double the ampersand, since a single one would mark the shortcut letter. The
    // insert step has to turn it back into one character.
    EXPECT_STREQ(g_csCode39Full.Entry(40), "&&");
    EXPECT_STREQ(g_csCode39Full.Entry(46), ",");
    EXPECT_STREQ(g_csCode39Full.Entry(47), "/");
    EXPECT_STREQ(g_csCode39Full.Entry(48), ":");
    EXPECT_STREQ(g_csCode39Full.Entry(60), "`");
    EXPECT_STREQ(g_csCode39Full.Entry(61), "a");
    EXPECT_STREQ(g_csCode39Full.Entry(87), "{");
    EXPECT_STREQ(g_csCode39Full.Entry(90), "~");

    EXPECT_STREQ(g_csSymbols.Entry(1), "!");
    EXPECT_STREQ(g_csSymbols.Entry(6), "&&");
    EXPECT_STREQ(g_csSymbols.Entry(32), "~");
    EXPECT_STREQ(g_csSymbols.Entry(33), " ");
    // After 32 control names, SP and DEL come FNC1 to FNC4 at 35 to 38, the three code-set
    // switches at 39 to 41 and SHIFT at 42.
    EXPECT_STREQ(g_csCode128Functions.Entry(35), "FNC1");
    EXPECT_STREQ(g_csCode128Functions.Entry(39), "kod A");
    EXPECT_STREQ(g_csCode128Functions.Entry(42), "SHIFT");
    EXPECT_STREQ(g_csPrintable.Entry(63), " ");
    EXPECT_STREQ(g_csPrintable.Entry(95), "~");

    // The printable table holds each of the 95 characters once.
    std::set<std::string> printable;
    // The set swallows duplicates, so a size of 95 proves that many different entries; the loop
    // below then shows that they are exactly the characters from space to tilde.
    for (INT n = 1; n <= g_csPrintable.count; ++n) printable.insert(g_csPrintable.Entry(n));
    EXPECT_EQ(printable.size(), 95u);
    for (char c = ' '; c <= '~'; ++c)
        EXPECT_TRUE(printable.count(c == '&' ? std::string("&&") : std::string(1, c))) << c;
}

TEST(CharSets, FilterModeIsClamped)
{
    EXPECT_EQ(ClampFilterMode(9), 5);
    EXPECT_EQ(ClampFilterMode(-1), 0);
    EXPECT_EQ(ClampFilterMode(3), 3);
}

TEST(CharSets, TypedKeysKeepTheCharactersOfTheirMode)
{
    struct Case {
        INT mode;
        std::string typed;
        std::string kept;
    };
    // Mode 5 keeps a capital X but drops the lower-case one, so "201-x X 9" becomes "201- X 9".
    // Modes 2 to 4 let punctuation through and drop control characters such as tab, escape and
    // line ends.
    const Case cases[] = {
        {0, "12a3 -X4", "1234"},
        {1, "A12-$:/.+B9c", "12-$:/.+9"},
        {2, "Code 39!~\t\x7f", "Code 39!~"},
        {3, "a\\FNC1b\x01\x1b", "a\\FNC1b"},
        {4, "(01)123~\r\n", "(01)123~"},
        {5, "978-0-201-x X 9", "978-0-201- X 9"},
        {0,
         "\xc3\xa4"
         "5",
         "5"},               // both bytes of a UTF-8 letter go
        {9, "-5 X", "-5 X"}, // modes above 5 filter as 5
        {-3, "-5 X", "5"},   // and below 0 as 0
    };
    for (const Case& c : cases) {
        const EditText edit = Type(c.mode, Keys(c.typed));
        EXPECT_EQ(edit.text, c.kept) << "mode " << c.mode << " typed " << c.typed;
        // Typing goes on at the end, so the caret must sit right after the last kept character
        // however many keys were dropped.
        EXPECT_EQ(edit.selStart, static_cast<INT>(c.kept.size())) << c.typed;
        EXPECT_EQ(edit.selEnd, edit.selStart);
    }
}

TEST(CharSets, FilterKeepsTheCaretOnItsCharacter)
{
    // Pasting "12a3" into the add-on field: the caret ends after the 3.
    EditText edit{"12a3", 4, 4};
    // The result is true when at least one character was removed. Here the "a" goes and the caret
    // moves from 4 to 3.
    EXPECT_TRUE(FilterEditText(&edit, IsDigitChar));
    EXPECT_EQ(edit.text, "123");
    EXPECT_EQ(edit.selStart, 3);

    // A removed character after the caret does not move it; one before the
    // selection moves both ends, one inside only the end.
    EditText caretBefore{"a12", 0, 0};
    FilterEditText(&caretBefore, IsDigitChar);
    EXPECT_EQ(caretBefore.text, "12");
    EXPECT_EQ(caretBefore.selStart, 0);

    EditText selection{"x12y34z", 1, 5}; // "12y3" selected
    FilterEditText(&selection, IsDigitChar);
    EXPECT_EQ(selection.text, "1234");
    EXPECT_EQ(selection.selStart, 0); // x before it
    EXPECT_EQ(selection.selEnd, 3);   // x and y before it
    EXPECT_EQ(selection.text.substr(0, 3), "123");

    // Nothing to remove: the filter returns false and leaves the selection as it was.
    EditText clean{"123", 1, 2};
    EXPECT_FALSE(FilterEditText(&clean, IsDigitChar));
    EXPECT_EQ(clean.selStart, 1);
    EXPECT_EQ(clean.selEnd, 2);
}

TEST(CharSets, TypingOverASelectionReplacesIt)
{
    EditText edit{"12345", 1, 4};
    // Replaces "234", giving "1a95" with the caret at 3. The filter then takes out the "a" and
    // moves the caret to 2.
    ReplaceSelection(&edit, "a9");
    FilterEditText(&edit, IsDigitChar);
    EXPECT_EQ(edit.text, "195");
    EXPECT_EQ(edit.selStart, 2);
}

TEST(CharSets, MenuOfEachModeOffersItsTableInColumnsOfTen)
{
    // The expected S(n) labels are resource strings, so this object has to exist before a menu is
    // built.
    NumberedStrings strings;
    struct Case {
        INT mode;
        size_t items;
        std::vector<std::pair<std::string, size_t>> popups; // label, item count
        bool extra;
    };
    const Case cases[] = {
        {0, 10, {}, false},
        {1, 16, {}, false},
        {2, 43, {{S(7), 90}}, false},
        {3, 62, {{S(22), 33}, {S(23), 42}}, false},
        {4, 94, {}, true},
        {5, 13, {}, false},
    };
    for (const Case& c : cases) {
        const EditMenuModel menu = BuildEditMenu(c.mode);
        ASSERT_EQ(menu.items.size(), c.items) << c.mode;
        for (size_t i = 0; i < menu.items.size(); ++i) {
            EXPECT_EQ(menu.items[i].command, i + 1) << c.mode;
            // A new column begins before the 11th, 21st and each further tenth item, but not
            // before the first.
            EXPECT_EQ(menu.items[i].columnBreak, i > 0 && i % 10 == 0) << c.mode << " item " << i;
        }
        // The loop below indexes both lists by the same number, so a differing count has to end
        // the test here.
        ASSERT_EQ(menu.popups.size(), c.popups.size()) << c.mode;
        for (size_t p = 0; p < c.popups.size(); ++p) {
            EXPECT_EQ(menu.popups[p].label, c.popups[p].first);
            EXPECT_EQ(menu.popups[p].items.size(), c.popups[p].second);
            for (size_t i = 0; i < menu.popups[p].items.size(); ++i)
                EXPECT_EQ(menu.popups[p].items[i].columnBreak, i > 0 && i % 10 == 0);
        }
        EXPECT_EQ(menu.hasExtraItem, c.extra);
    }
    // Mode 4 offers everything but "~" and the literal parenthesis.
    const EditMenuModel ean = BuildEditMenu(4);
    // "}" is entry 94 of the printable table. Leaving out "~", entry 95, frees that command number
    // for the extra item.
    EXPECT_EQ(ean.items.back().label, "}");
    EXPECT_EQ(ean.extraItem.label, S(170));
    EXPECT_EQ(ean.extraItem.command, 95u);
    EXPECT_FALSE(ean.extraItem.columnBreak);
    // Mode 3 shows the code-set switches with their own labels.
    const EditMenuModel code128 = BuildEditMenu(3);
    EXPECT_EQ(code128.popups[0].items[0].command, 101u);
    EXPECT_EQ(code128.popups[1].items[0].command, 201u);
    // Index 38 is entry 39 and command 239, the first code-set switch; its menu label is the
    // resource string, not the table's "kod A".
    EXPECT_EQ(code128.popups[1].items[38].label, S(24));
    EXPECT_EQ(code128.popups[1].items[39].label, S(25));
    EXPECT_EQ(code128.popups[1].items[40].label, S(26));
    EXPECT_EQ(code128.popups[1].items[41].label, "SHIFT");
    EXPECT_EQ(BuildEditMenu(2).popups[0].items[0].command, 51u);
}

TEST(CharSets, MenuChoicesInsertCharactersAndEscapes)
{
    NumberedStrings strings;
    struct Case {
        INT mode;
        UINT command;
        std::string inserted;
    };
    // In mode 2 a submenu command minus 50 is the full-ASCII entry: 111 gives entry 61, "a", and
    // 83 gives entry 33, inserted as "\SP". Multi-letter names get a backslash, "&&" shrinks to
    // one "&", and numbers outside the tables, such as 141, insert nothing.
    const Case cases[] = {
        {0, 1, "0"},        {0, 10, "9"},        {0, 11, ""},       {0, 0, ""},
        {1, 16, "+"},       {2, 43, "%"},        {2, 51, "\\NUL"},  {2, 83, "\\SP"},
        {2, 84, "\\DEL"},   {2, 90, "&"}, // "&&" from the full-ASCII table
        {2, 111, "a"},                    // a from the submenu
        {2, 140, "~"},      {2, 141, ""},        {3, 1, "0"},       {3, 62, "z"},
        {3, 106, "&"},      {3, 133, " "},       {3, 201, "\\NUL"}, {3, 233, "\\SP"},
        {3, 235, "\\FNC1"}, {3, 238, "\\FNC4"},  {3, 239, "\\A"},   {3, 240, "\\B"},
        {3, 241, "\\C"},    {3, 242, "\\SHIFT"}, {4, 63, " "},      {4, 94, "}"},
        {4, 95, "\\("},     {4, 69, "&"},        {4, 75, ","},      {5, 12, "X"},
        {5, 13, " "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditMenuInsertText(c.mode, c.command), c.inserted) << "mode " << c.mode << " command " << c.command;
}

TEST(CharSets, CodeSetChoicesFollowTheirLabels)
{
    // With no resource strings the switches have no label and insert nothing.
    EXPECT_EQ(EditMenuInsertText(3, 240), "");
    // FNC1 takes its text from the table, so it works without resource strings. The check before
    // it relies on the strings of earlier tests being gone.
    EXPECT_EQ(EditMenuInsertText(3, 235), "\\FNC1");
}

} // namespace
