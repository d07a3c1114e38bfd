// Character tables and the Code 128 data edit's filter and menu.
#include "barcode/ui/char_sets.h"

#include <algorithm>

#include "barcode/bc_common.h"

namespace {

// Menu label strings of the resource library.
constexpr UINT kStrFullAsciiMenu = 7;
constexpr UINT kStrSymbolsMenu = 22;
constexpr UINT kStrFunctionsMenu = 23;
constexpr UINT kStrCodeSetA = 24; // "kod A", "kod B", "kod C" are shown as 24, 25, 26
constexpr UINT kStrLiteralParenthesis = 170;

// The index is the ASCII code, so entry 13 is "CR"; reordering would change which name stands for
// which code.
constexpr const char* kControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
                                           "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                           "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// Builds a table at compile time.
struct Builder {
    CharSet set{};
    // Stores at most seven characters plus the terminator. There is no check on the number of
    // entries, but the tables are constant-evaluated, so writing past the array fails the build.
    constexpr void Add(const char* text)
    {
        INT i = 0;
        for (; text[i] && i < 7; ++i) set.entries[set.count][i] = text[i];
        set.entries[set.count][i] = 0;
        ++set.count;
    }
    // A single ampersand in a menu label marks the shortcut letter, so it is stored doubled.
    // EditMenuInsertText turns it back into one.
    constexpr void AddChar(char c)
    {
        if (c == '&') {
            Add("&&");
            return;
        }
        const char one[2] = {c, 0};
        Add(one);
    }
    constexpr void AddRange(char first, char last)
    {
        // The last character must stay below the largest char value, or the counter could never
        // pass it. '~' is 126, so the loop ends at 127.
        for (char c = first; c <= last; ++c) AddChar(c);
    }
    constexpr void AddControlNames()
    {
        for (const char* name : kControlNames) Add(name);
    }
    // The punctuation of the ASCII table, 21-2F, 3A-40, 5B-60, 7B-7E.
    constexpr void AddPunctuation()
    {
        AddRange('!', '/');
        AddRange(':', '@');
        AddRange('[', '`');
        AddRange('{', '~');
    }
};

constexpr CharSet Digits()
{
    Builder b;
    b.AddRange('0', '9');
    return b.set;
}
constexpr CharSet BookNumber()
{
    Builder b;
    b.AddRange('0', '9');
    b.AddChar('-');
    b.AddChar('X');
    b.AddChar(' ');
    return b.set;
}
constexpr CharSet Codabar()
{
    Builder b;
    b.AddRange('0', '9');
    for (char c : {'-', '$', ':', '/', '.', '+'}) b.AddChar(c);
    return b.set;
}
constexpr CharSet Code39()
{
    Builder b;
    b.AddRange('0', '9');
    b.AddRange('A', 'Z');
    for (char c : {'-', '.', ' ', '$', '/', '+', '%'}) b.AddChar(c);
    return b.set;
}
// Positions matter here: the control names take 1 to 32, SP 33 and DEL 34, and menu commands are
// computed from them.
constexpr CharSet Code39Full()
{
    Builder b;
    b.AddControlNames();
    b.Add("SP");
    b.Add("DEL");
    // Hyphen and full stop are in the plain table already.
    b.AddRange('!', ',');
    b.AddChar('/');
    b.AddRange(':', '@');
    b.AddRange('[', '`');
    b.AddRange('a', 'z');
    b.AddRange('{', '~');
    return b.set;
}
constexpr CharSet Alphanumeric()
{
    Builder b;
    b.AddRange('0', '9');
    b.AddRange('A', 'Z');
    b.AddRange('a', 'z');
    return b.set;
}
// The 32 punctuation characters come first and the blank last, 33 in all.
constexpr CharSet Symbols()
{
    Builder b;
    b.AddPunctuation();
    b.AddChar(' ');
    return b.set;
}
constexpr CharSet Code128Functions()
{
    Builder b;
    b.AddControlNames();
    // After the 32 control names, SP is entry 33, so "kod A" lands on 39, where kFirstCodeSetEntry
    // expects it. An insertion before it must move that constant too.
    for (const char* name : {"SP", "DEL", "FNC1", "FNC2", "FNC3", "FNC4", "kod A", "kod B", "kod C", "SHIFT"})
        b.Add(name);
    return b.set;
}
constexpr CharSet Printable()
{
    Builder b;
    b.AddRange('0', '9');
    b.AddRange('A', 'Z');
    b.AddRange('a', 'z');
    b.AddChar(' ');
    // Punctuation goes last so that "~" is the final entry, which BuildEditMenu and
    // EditMenuInsertText leave out by lowering the count.
    b.AddPunctuation();
    return b.set;
}

// Entries 39-41 of the function table are the code-set switches.
constexpr INT kFirstCodeSetEntry = 39;

// Entries count from 1 and the first gets firstCommand itself. The flag is set at positions 10, 20
// and so on, counted over the whole list rather than this table, and never on the first item.
void AppendTable(std::vector<EditMenuItem>* items, const CharSet& set, UINT firstCommand)
{
    for (INT n = 1; n <= set.count; ++n) {
        const size_t position = items->size();
        items->push_back(
            EditMenuItem{set.Entry(n), firstCommand + static_cast<UINT>(n) - 1, position > 0 && position % 10 == 0});
    }
}

// The references point to global tables, so callers may hold on to them. Mode 0 and unknown modes
// get the digits.
const CharSet& MainTable(INT mode)
{
    switch (mode) {
    case 1: return g_csCodabar;
    case 2: return g_csCode39;
    case 3: return g_csAlphanumeric;
    case 4: return g_csPrintable;
    case 5: return g_csBookNumber;
    default: return g_csDigits;
    }
}

} // namespace

constexpr CharSet g_csDigits = Digits();
constexpr CharSet g_csBookNumber = BookNumber();
constexpr CharSet g_csCodabar = Codabar();
constexpr CharSet g_csCode39 = Code39();
constexpr CharSet g_csCode39Full = Code39Full();
constexpr CharSet g_csAlphanumeric = Alphanumeric();
constexpr CharSet g_csSymbols = Symbols();
constexpr CharSet g_csCode128Functions = Code128Functions();
constexpr CharSet g_csPrintable = Printable();

// The counts protect the command ranges. In mode 2 the 43 main entries stay below 51; in mode 3
// the 62 main entries stay below 101 and the symbols end at 133, below 201.
static_assert(Digits().count == 10 && BookNumber().count == 13 && Codabar().count == 16 && Code39().count == 43 &&
              Code39Full().count == 90 && Alphanumeric().count == 62 && Symbols().count == 33 &&
              Code128Functions().count == 42 && Printable().count == 95);

INT ClampFilterMode(INT mode)
{
    return std::clamp(mode, 0, kFilterModeCount - 1);
}

bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

// Modes 2 to 4 keep the whole printable ASCII range, wider than the main tables of modes 2 and 3,
// so a backslash name such as \CR consists of kept characters. Control characters and bytes above
// 127 are dropped.
bool IsKeptInFilterMode(INT mode, char c)
{
    switch (ClampFilterMode(mode)) {
    case 1:
        if (IsDigitChar(c)) return true;
        return c == '-' || c == '$' || c == ':' || c == '/' || c == '.' || c == '+';
    case 2:
    case 3:
    case 4: return c >= ' ' && c <= '~';
    case 5: return IsDigitChar(c) || c == '-' || c == 'X' || c == ' ';
    default: return IsDigitChar(c);
    }
}

// Removes rejected characters in one pass and carries the selection along; returns whether
// anything was removed. With digits kept, "1a2b3" selected from 2 to 4 becomes "123" selected from
// 1 to 2.
bool FilterEditText(EditText* edit, const std::function<bool(char)>& keep)
{
    std::string kept;
    kept.reserve(edit->text.size());
    INT start = edit->selStart, end = edit->selEnd;
    for (size_t i = 0; i < edit->text.size(); ++i) {
        const char c = edit->text[i];
        if (keep(c)) {
            kept.push_back(c);
            continue;
        }
        // A removed character before an end pulls that end back by one.
        const INT at = static_cast<INT>(i);
        // The index refers to the old text, so it is compared with the old ends, not with the ones
        // being moved.
        if (at < edit->selStart) --start;
        if (at < edit->selEnd) --end;
    }
    const bool removed = kept.size() != edit->text.size();
    edit->text = std::move(kept);
    const INT size = static_cast<INT>(edit->text.size());
    edit->selStart = std::clamp(start, 0, size);
    edit->selEnd = std::clamp(end, 0, size);
    return removed;
}

// The selection may run backwards or past the text; it is ordered and clamped first. Typing "9"
// over 4 to 1 in "12345" gives "195" with the caret at 2.
void ReplaceSelection(EditText* edit, std::string_view typed)
{
    const INT size = static_cast<INT>(edit->text.size());
    const INT a = std::clamp(std::min(edit->selStart, edit->selEnd), 0, size);
    const INT b = std::clamp(std::max(edit->selStart, edit->selEnd), 0, size);
    edit->text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), typed);
    edit->selStart = edit->selEnd = a + static_cast<INT>(typed.size());
}

// The command numbers assigned here are decoded by EditMenuInsertText with the same mode, so both
// must change together.
EditMenuModel BuildEditMenu(INT mode)
{
    mode = ClampFilterMode(mode);
    EditMenuModel menu;
    const CharSet& main = MainTable(mode);
    if (mode == 4) {
        // Everything but "~", which can still be typed.
        CharSet withoutTilde = main;
        // The entry stays in the copied array; only the count hides it. That frees command 95 for
        // the extra item below.
        withoutTilde.count = main.count - 1;
        AppendTable(&menu.items, withoutTilde, 1);
        menu.hasExtraItem = true;
        menu.extraItem = EditMenuItem{ResString(kStrLiteralParenthesis), 95, false};
        return menu;
    }
    AppendTable(&menu.items, main, 1);
    if (mode == 2) {
        EditMenuPopup a{ResString(kStrFullAsciiMenu), {}};
        AppendTable(&a.items, g_csCode39Full, 51);
        menu.popups.push_back(std::move(a));
    } else if (mode == 3) {
        EditMenuPopup b{ResString(kStrSymbolsMenu), {}};
        AppendTable(&b.items, g_csSymbols, 101);
        EditMenuPopup a{ResString(kStrFunctionsMenu), {}};
        AppendTable(&a.items, g_csCode128Functions, 201);
        // The built-in names are replaced by resource strings. Entry 39 sits at index 38, hence
        // the minus one.
        for (INT k = 0; k < 3; ++k) a.items[kFirstCodeSetEntry - 1 + k].label = ResString(kStrCodeSetA + k);
        menu.popups.push_back(std::move(b));
        menu.popups.push_back(std::move(a));
    }
    return menu;
}

// Maps a menu command back to the text to insert. Single characters go in as they are and names
// get a backslash: in mode 2, command 64 is entry 14 of the full table and gives \CR. A number
// without an entry gives an empty text.
std::string EditMenuInsertText(INT mode, UINT command)
{
    mode = ClampFilterMode(mode);
    // Entries count from 1, so command 0 stands for none.
    if (command == 0) return {};
    if (mode == 4 && command == 95) return "\\(";
    std::string label;
    // The popup starts at command 51 and its entries at 1, so subtracting 50 gives the entry
    // number.
    if (mode == 2 && command >= 50) {
        label = g_csCode39Full.Entry(static_cast<INT>(command) - 50);
    } else if (mode == 3 && command >= 200) {
        const INT entry = static_cast<INT>(command) - 200;
        if (entry >= kFirstCodeSetEntry && entry < kFirstCodeSetEntry + 3)
            label = ResString(kStrCodeSetA + static_cast<UINT>(entry - kFirstCodeSetEntry));
        else
            label = g_csCode128Functions.Entry(entry);
    } else if (mode == 3 && command >= 100) {
        label = g_csSymbols.Entry(static_cast<INT>(command) - 100);
    } else {
        const CharSet& main = MainTable(mode);
        // Mode 4 offers all of its table but the last entry.
        const INT count = mode == 4 ? main.count - 1 : main.count;
        if (static_cast<INT>(command) <= count) label = main.Entry(static_cast<INT>(command));
    }
    if (label.empty()) return {};
    // Only the doubled ampersand is a longer label that stands for one plain character; the others
    // are names and need the backslash.
    if (label.size() > 1) label = label == "&&" ? "&" : "\\" + label;
    if (mode == 3) {
        for (INT k = 0; k < 3; ++k) {
            // Code-set labels depend on the resource language, so they are reduced to fixed forms:
            // command 240 is entry 40, the second code set, and becomes \B. The comparison
            // includes the backslash because the step above has already added it.
            if (label == "\\" + ResString(kStrCodeSetA + static_cast<UINT>(k))) {
                label = std::string("\\") + static_cast<char>('A' + k);
                break;
            }
        }
    }
    return label;
}
