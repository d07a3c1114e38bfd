// Code 128 and EAN-128: code-set choice, value list and layout.
#include <algorithm>
#include <cstring>
#include <vector>

#include "internal.h"

using namespace bcengine;

namespace {

// The index is the code value and each digit is an element width in modules, bar first. Entries 0
// to 105 have six widths that add up to 11; entry 106, the stop pattern, has seven that add up to
// 13. GenerateCode128 counts its modules from these sums.
const char* const kPatterns[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr INT kStartA = 103, kStartB = 104, kStartC = 105;
// These numbers do double duty: they name the set in force and are also the code values that
// request it, so BuildCode128Values can push an answer of Choose straight into the value list.
constexpr INT kSetA = kCode128SetA, kSetB = kCode128SetB, kSetC = kCode128SetC, kShift = kCode128Shift;

// Every escape name; the control names in the order of their set-A values 64-95.
enum EscapeId {
    // Ids 0 to 31 equal the ASCII codes, which ValueA relies on when it adds 64. kNames is indexed
    // by these ids, so both lists must keep the same order.
    kNul = 0, // 0..31: the control characters
    kSp = 32,
    kDel,
    kFnc3,
    kFnc2,
    kShiftEsc,
    kEscC,
    kEscB,
    kFnc4,
    kEscA,
    kFnc1,
    kEscapeCount
};
const char* const kNames[kEscapeCount] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK",  "BEL",  "BS",    "HT",  "LF",  "VT",   "FF",  "CR",
    "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4",  "NAK",  "SYN",   "ETB", "CAN", "EM",   "SUB", "ESC",
    "FS",  "GS",  "RS",  "US",  "SP",  "DEL", "FNC3", "FNC2", "SHIFT", "C",   "B",   "FNC4", "A",   "FNC1"};

struct Escape {
    // -1 means that no escape matched; InSetA, InSetB and InSetC all reject it.
    int id = -1;
    size_t length = 0; // backslash included
};

// The longest escape name that begins at pos (a backslash), whatever the set.
Escape MatchEscape(std::string_view s, size_t pos)
{
    Escape best;
    if (pos >= s.size() || s[pos] != '\\') return best;
    for (int id = 0; id < kEscapeCount; ++id) {
        const size_t n = std::strlen(kNames[id]);
        // Some names begin with others: "\SOH" also matches SO and "\ACK" also matches A. Keeping
        // the longest match makes the table order irrelevant here.
        if (n + 1 > best.length && s.substr(pos + 1, n) == kNames[id]) best = Escape{id, n + 1};
    }
    return best;
}

bool InSetA(int id)
{
    return id >= 0 && id != kDel && id != kEscA;
}
bool InSetB(int id)
{
    return id == kSp || id == kDel || id == kFnc3 || id == kFnc2 || id == kShiftEsc || id == kEscC || id == kFnc4 ||
           id == kEscA || id == kFnc1;
}
bool InSetC(int id)
{
    return id == kEscB || id == kEscA || id == kFnc1;
}

// The id must have passed InSetA first: -1 would take the first branch and give 63, and an id that
// set A lacks would come out as FNC1.
INT ValueA(int id)
{
    if (id < 32) return 64 + id;
    switch (id) {
    case kSp: return 0;
    case kFnc3: return 96;
    case kFnc2: return 97;
    case kShiftEsc: return 98;
    case kEscC: return 99;
    case kEscB: return 100;
    case kFnc4: return 101;
    default: return 102; // FNC1
    }
}
// The id must have passed InSetB. FNC4 is 100 here but 101 in set A, because each set uses the
// number that would request itself.
INT ValueB(int id)
{
    switch (id) {
    case kSp: return 0;
    case kDel: return 95;
    case kFnc3: return 96;
    case kFnc2: return 97;
    case kShiftEsc: return 98;
    case kEscC: return 99;
    case kFnc4: return 100;
    case kEscA: return 101;
    default: return 102;
    }
}
INT ValueC(int id)
{
    return id == kEscB ? 100 : id == kEscA ? 101 : 102;
}

Escape MatchIn(std::string_view s, size_t pos, bool (*inSet)(int))
{
    // The longest name is found before the set is tested. "\CAN" in set B is therefore no match,
    // rather than "\C" followed by the letters AN.
    Escape e = MatchEscape(s, pos);
    return inSet(e.id) ? e : Escape{};
}

// For every position, whether a written set-A escape occurs from there on
// (first flag: one directly followed by a lower-case letter). A backslash is
// written, not escaped, when the run of backslashes ending with it has odd
// length. Built once per string so that walking it stays linear.
struct Scan {
    // Each vector has one slot more than the string. It stays zero, so the backward pass can read
    // i + 1 and an empty string can be looked up at 0.
    std::vector<char> beforeLowerCase;
    std::vector<char> setAEscape;
    std::vector<size_t> digitRun; // consecutive digits from each position
    explicit Scan(std::string_view s)
        : beforeLowerCase(s.size() + 1, 0), setAEscape(s.size() + 1, 0), digitRun(s.size() + 1, 0)
    {
        std::vector<char> written(s.size(), 0);
        for (size_t i = 0, run = 0; i < s.size(); ++i) {
            // In two backslashes before NUL the second ends a run of 2 and starts no escape; with
            // three, the third ends a run of 3 and does.
            run = s[i] == '\\' ? run + 1 : 0;
            written[i] = run % 2 == 1;
        }
        // Going from right to left lets each position inherit what was found after it, so one pass
        // answers "from here on" for the whole string.
        for (size_t i = s.size(); i-- > 0;) {
            digitRun[i] = IsDigit(s[i]) ? digitRun[i + 1] + 1 : 0;
            beforeLowerCase[i] = beforeLowerCase[i + 1];
            setAEscape[i] = setAEscape[i + 1];
            if (!written[i]) continue;
            const Escape e = MatchIn(s, i, InSetA);
            if (e.id < 0) continue;
            setAEscape[i] = 1;
            const size_t next = i + e.length;
            if (next < s.size() && s[next] >= 'a' && s[next] <= 'z') beforeLowerCase[i] = 1;
        }
    }
};

bool Begins(std::string_view s, size_t pos, std::string_view what)
{
    return s.substr(pos, what.size()) == what;
}
bool BeginsDel(std::string_view s, size_t pos)
{
    return MatchEscape(s, pos).id == kDel;
}
bool BeginsEscA(std::string_view s, size_t pos)
{
    return MatchEscape(s, pos).id == kEscA;
}
bool InSpaceUnderscore(char c)
{
    return c >= ' ' && c <= '_';
}
bool OutsidePrintable(char c)
{
    // Bytes above 127 pass this test whether char is signed or not: they are then either negative
    // or greater than '~'.
    return c < ' ' || c > '~';
}

// Whether set A holds the item at pos: a set-A escape, or a character of
// ' '..'_' or outside ' '..'~' that does not begin "\DEL" or "\A".
bool EncodableInA(std::string_view s, size_t pos)
{
    if (MatchIn(s, pos, InSetA).id >= 0) return true;
    const char c = s[pos];
    // A raw byte outside ' ' to '~' counts as encodable although CharValue turns it into a space,
    // so it causes no change of set. pos must lie inside the string.
    return (InSpaceUnderscore(c) || OutsidePrintable(c)) && !BeginsDel(s, pos) && !BeginsEscA(s, pos);
}

// Length of the item that begins at pos: an escape, a pair of backslashes or
// one character.
size_t ItemLength(std::string_view s, size_t pos)
{
    const Escape e = MatchEscape(s, pos);
    if (e.id >= 0) return e.length;
    return 1;
}

// The value in set A or B of the character at pos, a pair of backslashes
// being one backslash; moves pos past it. What the set lacks is a space.
INT CharValue(std::string_view s, size_t& pos, INT set)
{
    const char c = s[pos];
    if (c == '\\' && pos + 1 < s.size() && s[pos + 1] == '\\') {
        pos += 2;
        // 60 is the backslash's own value in both sets: 92 - 32.
        return 60;
    }
    ++pos;
    if (set == kSetA) return InSpaceUnderscore(c) ? c - 32 : 0;
    return OutsidePrintable(c) ? 0 : c - 32;
}

} // namespace

namespace {

// Returns the set for the item at pos, or kShift to borrow the other set for one item, or 0 past
// the end. The scan must have been built from this same string, since its vectors are read by
// position.
INT Choose(std::string_view s, size_t pos, INT current, const Scan& scan)
{
    if (pos >= s.size()) return 0;
    const size_t d = scan.digitRun[pos];

    if (current == kSetC) {
        if (d > 0) {
            // A single digit at the very end also answers set C; BuildCode128Values handles it by
            // changing to set A there.
            if (pos + 1 >= s.size() || IsDigit(s[pos + 1])) return kSetC;
            return scan.beforeLowerCase[pos] ? kSetA : kSetB;
        }
        if (MatchIn(s, pos, InSetC).id >= 0) return kSetC;
        // Set A only for what set A can encode: lower-case letters, '`',
        // '{' to '~' and "\DEL" would become spaces or literal text there.
        return scan.setAEscape[pos] && EncodableInA(s, pos) ? kSetA : kSetB;
    }
    if (current != kSetA) current = kSetB;
    if (d > 0) {
        // An odd run stays in the current set for one digit, which leaves an even run for set C:
        // in set B, 12345 gives 1 in set B, then 12345's last four digits as two pairs. Runs
        // shorter than 4 stay where they are.
        if (d >= 4 && d % 2 == 0) return kSetC;
        return current;
    }
    if (current == kSetA) {
        if (EncodableInA(s, pos)) return kSetA;
        const size_t next = pos + ItemLength(s, pos);
        // Shifting costs one value and keeps set A, so it is chosen only if a set-A escape follows
        // at once; otherwise the set changes to B.
        return MatchIn(s, next, InSetA).id >= 0 ? kShift : kSetB;
    }
    if (MatchIn(s, pos, InSetB).id >= 0) return kSetB;
    const Escape a = MatchIn(s, pos, InSetA);
    if (a.id >= 0) {
        const size_t next = pos + a.length;
        if (next >= s.size()) return kSetA;
        const char n = s[next];
        // Changing to set A pays only if the next character fits there too. Before a lower-case
        // letter a shift is returned, and set B stays in force.
        if ((InSpaceUnderscore(n) || OutsidePrintable(n)) && !BeginsDel(s, next)) return kSetA;
        return kShift;
    }
    return kSetB;
}

} // namespace

INT ChooseCode128Set(std::string_view s, INT position, INT current)
{
    if (position < 0) position = 0;
    // Each call scans the whole string again, so walking a string through this function takes
    // quadratic time. BuildCode128Values calls Choose with one shared Scan instead.
    return Choose(s, static_cast<size_t>(position), current, Scan(s));
}

std::basic_string<INT> BuildCode128Values(std::string_view input, BOOL checkCharacter)
{
    std::string_view s = input;
    // Start code.
    INT start = kStartB;
    {
        // A leading "\FNC1" is skipped for the digit test, so four digits right after it still
        // select start C.
        size_t p = Begins(s, 0, "\\FNC1") ? 5 : 0;
        bool fourDigits = p + 4 <= s.size();
        for (size_t i = 0; fourDigits && i < 4; ++i) fourDigits = IsDigit(s[p + i]);
        if (fourDigits)
            start = kStartC;
        else if (Scan(s).beforeLowerCase[0])
            start = kStartA;
    }
    // A leading set escape overrides the start code and is removed. The three tests run in turn on
    // what remains, so "\A\B" ends with start B, while in "\B\A" the "\A" stays in the data. The
    // exclusions keep longer names such as "\ACK" intact.
    if (Begins(s, 0, "\\A") && !Begins(s, 0, "\\ACK")) {
        start = kStartA;
        s.remove_prefix(2);
    }
    if (Begins(s, 0, "\\B") && !Begins(s, 0, "\\BEL") && !Begins(s, 0, "\\BS")) {
        start = kStartB;
        s.remove_prefix(2);
    }
    if (Begins(s, 0, "\\C") && !Begins(s, 0, "\\CAN") && !Begins(s, 0, "\\CR")) {
        start = kStartC;
        s.remove_prefix(2);
    }

    // Built only after the prefixes are gone, because its positions must match the shortened
    // string.
    const Scan scan(s);
    std::basic_string<INT> values;
    values.push_back(start);
    INT set = start == kStartA ? kSetA : start == kStartB ? kSetB : kSetC;
    size_t pos = 0;
    while (pos < s.size()) {
        // A request for set B while B is in force changes nothing.
        if (set == kSetB && MatchEscape(s, pos).id == kEscB) {
            pos += 2;
            continue;
        }
        const INT answer = Choose(s, pos, set, scan);
        INT used = set;
        if (answer != set) {
            values.push_back(answer);
            // A shift changes the set for this item only; set keeps its value, so the next item is
            // judged from the old set again.
            if (answer == kShift)
                used = set == kSetA ? kSetB : kSetA;
            else
                set = used = answer;
        }
        INT value = 0;
        if (used == kSetC) {
            const Escape e = MatchIn(s, pos, InSetC);
            if (e.id >= 0) {
                value = ValueC(e.id);
                pos += e.length;
            } else if (pos + 1 < s.size() && IsDigit(s[pos]) && IsDigit(s[pos + 1])) {
                value = 10 * (s[pos] - '0') + (s[pos + 1] - '0');
                pos += 2;
            } else {
                // Reached by a lone last digit in set C. For 12345 the list is 105, 12, 34, then
                // 101 to change to set A and 21 for the digit 5.
                values.push_back(kSetA);
                set = used = kSetA;
                value = CharValue(s, pos, kSetA);
            }
        } else if (used == kSetB) {
            const Escape e = MatchIn(s, pos, InSetB);
            if (e.id >= 0) {
                value = ValueB(e.id);
                pos += e.length;
            } else {
                value = CharValue(s, pos, kSetB);
            }
        } else {
            const Escape e = MatchIn(s, pos, InSetA);
            if (e.id >= 0) {
                value = ValueA(e.id);
                pos += e.length;
            } else {
                value = CharValue(s, pos, kSetA);
            }
        }
        values.push_back(value);
        // A code change written as an escape switches the set in force.
        if (used == kSetA && (value == 99 || value == 100))
            set = value == 99 ? kSetC : kSetB;
        else if (used == kSetB && (value == 99 || value == 101))
            set = value == 99 ? kSetC : kSetA;
        else if (used == kSetC && (value == 100 || value == 101))
            set = value == 100 ? kSetB : kSetA;
    }
    if (checkCharacter) {
        // The start value and the first value after it both have weight 1, then 2, 3 and so on.
        // For 105, 12, 34, 101, 21 the sum is 105 + 12 + 68 + 303 + 84 = 572, and 572 % 103 gives
        // 57.
        long long sum = values[0];
        for (size_t i = 1; i < values.size(); ++i) sum += static_cast<long long>(values[i]) * static_cast<long long>(i);
        values.push_back(static_cast<INT>(sum % 103));
    }
    return values;
}

BarCodeResult* GenerateCode128(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT upi,
                               std::string* densityText, std::string_view displayData, INT quietZoneModules, double bwr,
                               BOOL checkCharacter, BOOL readable, LOGFONTA* font, BOOL corners, BOOL roundModules,
                               std::string_view encodedData)
{
    const std::basic_string<INT> values =
        BuildCode128Values(encodedData.empty() ? displayData : encodedData, checkCharacter);
    // The start and check characters are already among the values; 13 is the stop pattern. Six
    // values give 79 modules, or 99 with the least quiet zone of 10 on both sides.
    const double S = 11.0 * static_cast<double>(values.size()) + 13;
    const ModuleFit fit =
        FitModule(*widthMm, std::max(quietZoneModules, 10), roundModules != 0, [&](INT q) { return S + 2.0 * q; });
    *widthMm = (S + 2.0 * fit.q) * fit.X;

    LinearSymbol sym;
    sym.minBarMm = 20;
    // The text is taken from displayData even when the bars come from encodedData.
    sym.text = std::string(displayData);
    sym.keepSpaces = false;
    sym.elements.reserve(values.size() * 6 + 7);
    for (INT v : values) AppendWidths(sym.elements, kPatterns[v]);
    AppendWidths(sym.elements, kPatterns[106]);
    return LayOutLinear(canvas, widthMm, heightMm, upi, densityText, fit.X, fit.q, bwr, readable, font, corners, sym);
}
