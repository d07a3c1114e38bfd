// Code 39, Code 93 and Codabar: full-ASCII conversion, check characters and layout.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "internal.h"

using namespace bcengine;

namespace {

// The control-character escapes in the order they are tried, then \SP and \DEL.
const char* const kEscapes[34] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",  "VT",
                                  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                  "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "SP",  "DEL"};

// ASCII code of an escape that begins at pos, or -1; *length receives its length.
int MatchControlEscape(std::string_view s, size_t pos, size_t* length)
{
    // The first match wins, so the table order matters: SOH must stand before SO, or "\SOH" would
    // be read as SO and a letter H. The caller passes the position of a backslash, and *length is
    // written only on a match.
    for (int i = 0; i < 34; ++i) {
        const size_t n = std::strlen(kEscapes[i]);
        if (s.substr(pos + 1, n) == kEscapes[i]) {
            *length = n + 1;
            return i < 32 ? i : i == 32 ? ' ' : 127;
        }
    }
    return -1;
}

// Full-ASCII pair (shift letter, letter) of an ASCII code, shared by Code 39
// and Code 93; {0, 0} when the character stands for itself.
struct Pair {
    // Zero means that the character needs no shift and is written as it is.
    char shift;
    char letter;
};
// In Code 39 the characters $, %, + and / serve as shift letters, so as data they need pairs of
// their own. Code 93 has separate shift characters and leaves these four alone. Digits, capitals
// and codes above 127 reach the default and stand for themselves.
Pair FullAsciiPair(int c, bool code93)
{
    if (c == 0) return {'%', 'U'};
    if (c >= 1 && c <= 26) return {'$', static_cast<char>('A' + c - 1)};
    if (c >= 27 && c <= 31) return {'%', static_cast<char>('A' + c - 27)};
    if (c >= 'a' && c <= 'z') return {'+', static_cast<char>(c - 'a' + 'A')};
    switch (c) {
    case ' ':
    case '-':
    case '.': return {0, 0};
    case '!': return {'/', 'A'};
    case '"': return {'/', 'B'};
    case '#': return {'/', 'C'};
    case '$': return code93 ? Pair{0, 0} : Pair{'/', 'D'};
    case '%': return code93 ? Pair{0, 0} : Pair{'/', 'E'};
    case '&': return {'/', 'F'};
    case '\'': return {'/', 'G'};
    case '(': return {'/', 'H'};
    case ')': return {'/', 'I'};
    case '*': return {'/', 'J'};
    case '+': return code93 ? Pair{0, 0} : Pair{'/', 'K'};
    case ',': return {'/', 'L'};
    case '/': return code93 ? Pair{0, 0} : Pair{'/', 'O'};
    case ':': return {'/', 'Z'};
    case ';': return {'%', 'F'};
    case '<': return {'%', 'G'};
    case '=': return {'%', 'H'};
    case '>': return {'%', 'I'};
    case '?': return {'%', 'J'};
    case '@': return {'%', 'V'};
    case '[': return {'%', 'K'};
    case '\\': return {'%', 'L'};
    case ']': return {'%', 'M'};
    case '^': return {'%', 'N'};
    case '_': return {'%', 'O'};
    case '`': return {'%', 'W'};
    case '{': return {'%', 'P'};
    case '|': return {'%', 'Q'};
    case '}': return {'%', 'R'};
    case '~': return {'%', 'S'};
    case 127: return {'%', 'T'};
    default: return {0, 0};
    }
}

// Moves the shift out of the range of ordinary text, so that Code93Value can tell a shift from a
// literal '$', '%', '/' or '+' in the data.
char Code93Shift(char shift)
{
    switch (shift) {
    case '$': return static_cast<char>(kCode93ShiftDollar);
    case '%': return static_cast<char>(kCode93ShiftPercent);
    case '/': return static_cast<char>(kCode93ShiftSlash);
    default: return static_cast<char>(kCode93ShiftPlus);
    }
}

std::string ConvertFullAscii(std::string_view data, bool code93)
{
    std::string out;
    out.reserve(data.size() * 2);
    for (size_t i = 0; i < data.size();) {
        // The cast keeps bytes above 127 positive; a negative code would slip past the range
        // tests.
        int c = static_cast<unsigned char>(data[i]);
        size_t len = 1;
        if (c == '\\') {
            size_t n = 0;
            const int e = MatchControlEscape(data, i, &n);
            if (e >= 0) {
                c = e;
                len = n;
            } else if (i + 1 < data.size() && data[i + 1] == '\\') {
                len = 2;
            }
        }
        const Pair p = FullAsciiPair(c, code93);
        if (p.shift) {
            out.push_back(code93 ? Code93Shift(p.shift) : p.shift);
            out.push_back(p.letter);
        } else {
            out.push_back(static_cast<char>(c));
        }
        i += len;
    }
    return out;
}

// The position in this string is the character's value and the index into kCode39Patterns. The
// star is left out: its pattern is entry 43, and a check value of 0 to 42 can't select it.
const char kCode39Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
// Nine elements, bit 8 first: 1 = wide.
const unsigned short kCode39Patterns[44] = {
    0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064, 0x109, 0x049, 0x148, 0x019, 0x118,
    0x058, 0x00D, 0x10C, 0x04C, 0x01C, 0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016,
    0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0, 0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A, 0x094};
constexpr int kCode39Star = 43;

int Code39Value(char c)
{
    if (c == '*') return kCode39Star;
    // strchr finds the terminator when asked for a zero byte, which would give 43 and so a
    // start/stop pattern in the middle of the data. The test on c sends it to the space instead.
    const char* p = c ? std::strchr(kCode39Chars, c) : nullptr;
    return p ? static_cast<int>(p - kCode39Chars) : 38; // anything else is a space
}

const char kCode93Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
// Entries 0 to 42 follow kCode93Chars, 43 to 46 are the four shift characters and 47 is start and
// stop. The six widths of an entry, bar first, add up to 9 modules.
const char* const kCode93Patterns[48] = {
    "131112", "111213", "111312", "111411", "121113", "121212", "121311", "111114", "131211", "141111",
    "211113", "211212", "211311", "221112", "221211", "231111", "112113", "112212", "112311", "122112",
    "132111", "111123", "111222", "111321", "121122", "131121", "212112", "212211", "211122", "211221",
    "221121", "222111", "112122", "112221", "122121", "123111", "121131", "311112", "311211", "321111",
    "112131", "113121", "211131", "121221", "312111", "311121", "122211", "111141"};
constexpr int kCode93Start = 47;

int Code93Value(char ch)
{
    const unsigned char c = static_cast<unsigned char>(ch);
    // Compared as unsigned, because 252 to 255 would be negative in a signed char. They map to 43
    // to 46 in the order of the shift constants.
    if (c >= kCode93ShiftDollar) return 43 + (c - kCode93ShiftDollar);
    if (c == '*') return kCode93Start;
    const char* p = c ? std::strchr(kCode93Chars, ch) : nullptr;
    return p ? static_cast<int>(p - kCode93Chars) : 38;
}

// Ratio and gap adjustment after the module fit (Code 39 and Codabar).
void AdjustRatioAndGap(double X, INT d, bool round, bool gapNeedsWideModule, double& R, double& G)
{
    // Below 0.5 mm the wide elements must be at least 2.25 modules. The caller's R and G are
    // changed in place, so it has to work out its width again afterwards.
    if (X < 0.5 && R < 2.25) R = 2.25;
    if (round && d > 0) {
        // Makes a wide element a whole number of printer steps. That can undo the 2.25 minimum:
        // with d = 5, R = 2.25 becomes 11 / 5 = 2.2, and the next line then takes 13 / 5 = 2.6.
        R = std::clamp(std::floor(d * R + 0.5) / d, 2.0, 3.0);
        if (X < 0.5 && R < 2.25) R = std::floor(d * 2.6 + 0.5) / d;
    }
    if (X > 0.25 && G > 3.0) G = 3.0;
    // Limits the gap to 1.34 mm: X = 0.5 and G = 3 would be 1.5 mm, so G becomes 2.68. Code 39
    // applies this limit only to modules above 0.25 mm, Codabar to any gap wider than one module.
    if ((gapNeedsWideModule ? X > 0.25 : G > 1.0) && G * X > 1.34) G = 1.34 / X;
    if (round && d > 0) G = std::floor(d * G + 0.5) / d;
    // Comes last because 1.34 / X drops below 1 for modules wider than 1.34 mm, and rounding may
    // move the gap as well.
    G = std::clamp(G, 1.0, 5.0);
}

} // namespace

std::string ConvertCode39FullAscii(std::string_view data)
{
    return ConvertFullAscii(data, false);
}
std::string ConvertCode93FullAscii(std::string_view data)
{
    return ConvertFullAscii(data, true);
}

BarCodeResult* GenerateCode39(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT upi,
                              std::string* densityText, BOOL fullAscii, std::string_view data, float wideRatio,
                              float gapModules, INT quietZoneModules, double bwr, BOOL checkCharacter, BOOL readable,
                              LOGFONTA* font, BOOL corners, BOOL roundModules)
{
    std::string body = fullAscii ? ConvertCode39FullAscii(data) : std::string(data);
    std::string check;
    if (checkCharacter) {
        long long sum = 0;
        // The sum runs over the converted body, so the shift letters of full-ASCII pairs count
        // too. For AB it is 10 + 11 = 21, which gives the check character L.
        for (char c : body) {
            const int v = Code39Value(c);
            if (v != kCode39Star) sum += v; // a star in the data adds nothing
        }
        check.push_back(kCode39Chars[sum % 43]);
    }
    const std::string encoded = "*" + body + check + "*";
    const double n = static_cast<double>(encoded.size());

    double R = std::clamp(static_cast<double>(wideRatio), 2.0, 3.0);
    double G = std::clamp(static_cast<double>(gapModules), 1.0, 5.0);
    // A character has three wide and six narrow elements, and a gap stands between neighbours.
    // Five characters with R = 2.5 and G = 1 take 5 * 13.5 + 4 = 71.5 modules.
    const double S0 = (3 * R + 6) * n + (n - 1) * G;
    const ModuleFit fit =
        FitModule(*widthMm, std::max(quietZoneModules, 10), roundModules != 0, [&](INT q) { return S0 + 2.0 * q; });
    AdjustRatioAndGap(fit.X, fit.steps, roundModules != 0, true, R, G);
    // The module was fitted with the unadjusted ratio and gap, so the sum is taken again; the
    // width handed back may therefore differ from the one asked for.
    const double S = (3 * R + 6) * n + (n - 1) * G;
    *widthMm = (S + 2.0 * fit.q) * fit.X;

    LinearSymbol sym;
    sym.minBarMm = 6.35;
    // Shows the data as given, not the full-ASCII pairs that are encoded.
    sym.text = "*" + std::string(data) + check + "*";
    sym.keepSpaces = false;
    sym.elements.reserve(encoded.size() * 10);
    for (size_t i = 0; i < encoded.size(); ++i) {
        const unsigned p = kCode39Patterns[Code39Value(encoded[i])];
        for (int e = 0; e < 9; ++e) sym.elements.push_back(Element{(p >> (8 - e)) & 1 ? R : 1.0, e % 2 == 0});
        // The gap separates characters, so none follows the closing star.
        if (i + 1 < encoded.size()) sym.elements.push_back(Element{G, false});
    }
    return LayOutLinear(canvas, widthMm, heightMm, upi, densityText, fit.X, fit.q, bwr, readable, font, corners, sym);
}

BarCodeResult* GenerateCode93(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT upi,
                              std::string* densityText, BOOL fullAscii, std::string_view data,
                              const INT& quietZoneModules, double bwr, BOOL checkCharacters, BOOL readable,
                              LOGFONTA* font, BOOL corners, BOOL roundModules)
{
    std::string body = fullAscii ? ConvertCode93FullAscii(data) : std::string(data);
    std::vector<int> values;
    values.reserve(body.size() + 4);
    values.push_back(kCode93Start);
    for (char c : body) values.push_back(Code93Value(c));
    if (checkCharacters) {
        // Weights start at 1 on the rightmost value and return to 1 after maxWeight. The loop
        // stops before index 0, which leaves out the start character.
        auto weighted = [&](int maxWeight) {
            long long sum = 0;
            int w = 1;
            for (size_t i = values.size(); i-- > 1;) {
                sum += static_cast<long long>(values[i]) * w;
                w = w == maxWeight ? 1 : w + 1;
            }
            return static_cast<int>(sum % 47);
        };
        // The order matters, since the second check character also covers the first. For AB the
        // first is 11 + 2 * 10 = 31, and the second is 31 + 2 * 11 + 3 * 10 = 83, modulo 47 = 36.
        values.push_back(weighted(20));
        values.push_back(weighted(15));
    }
    values.push_back(kCode93Start);
    // Nine modules for each character and one for the closing bar: AB with both check characters
    // has six values and takes 55 modules.
    const double S = 9.0 * static_cast<double>(values.size()) + 1;
    const ModuleFit fit =
        FitModule(*widthMm, std::max(quietZoneModules, 10), roundModules != 0, [&](INT q) { return S + 2.0 * q; });
    *widthMm = (S + 2.0 * fit.q) * fit.X;

    LinearSymbol sym;
    sym.minBarMm = 6.35;
    // The check characters are not part of the text.
    sym.text = "*" + std::string(data) + "*";
    sym.keepSpaces = false;
    sym.elements.reserve(values.size() * 6 + 1);
    for (int v : values) AppendWidths(sym.elements, kCode93Patterns[v]);
    // Each pattern ends with a space, so the stop character needs this extra bar to close it.
    sym.elements.push_back(Element{1, true});
    return LayOutLinear(canvas, widthMm, heightMm, upi, densityText, fit.X, fit.q, bwr, readable, font, corners, sym);
}

// Codabar.
namespace {

const char kCodabarChars[] = "0123456789-$:/.+ABCD";
// Seven elements, bit 6 first: 1 = wide.
const unsigned char kCodabarPatterns[20] = {0x03, 0x06, 0x09, 0x60, 0x12, 0x42, 0x21, 0x24, 0x30, 0x48,
                                            0x0C, 0x18, 0x45, 0x51, 0x54, 0x15, 0x1A, 0x29, 0x0B, 0x0E};

int CodabarValue(char c)
{
    // A character outside the table is encoded as 0, not as a space as in the other two codes. The
    // test on c matters here because the terminator's index, 20, lies past the end of
    // kCodabarPatterns.
    const char* p = c ? std::strchr(kCodabarChars, c) : nullptr;
    return p ? static_cast<int>(p - kCodabarChars) : 0;
}
bool CodabarThreeWide(int v)
{
    // The table order carries this rule: from ':' onward the patterns have three wide elements,
    // and those before it have two.
    return v >= 12;
}

} // namespace

BarCodeResult* GenerateCodabar(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT upi,
                               std::string* densityText, INT /*ignoredFlag*/, std::string_view data,
                               const float& wideRatio, const float& gapModules, const INT& quietZoneModules, double bwr,
                               BOOL checkCharacter, BOOL readable, LOGFONTA* font, BOOL corners, BOOL roundModules)
{
    // No start or stop character is added here; the data has to bring its own, such as A12B.
    std::vector<int> values;
    values.reserve(data.size() + 1);
    for (char c : data) values.push_back(CodabarValue(c));
    if (checkCharacter && !values.empty()) {
        // The check character makes the sum of all values a multiple of 16.
        long long sum = 0;
        for (int v : values) sum += v;
        // For A12B the sum is 16 + 1 + 2 + 17 = 36, so the check value is 12, the colon. It goes
        // before the last value, the stop character, and gives A12:B. The result lies in 0 to 15,
        // so it can't be one of the letters A to D.
        const int check = static_cast<int>((16 - sum % 16) % 16);
        values.insert(values.end() - 1, check);
    }
    double c2 = 0, c3 = 0;
    for (int v : values) (CodabarThreeWide(v) ? c3 : c2) += 1;
    const double n = c2 + c3;

    double R = std::clamp(static_cast<double>(wideRatio), 2.0, 3.0);
    double G = std::clamp(static_cast<double>(gapModules), 1.0, 5.0);
    // With two wide elements a character takes 2r + 5 modules, with three 3r + 4. The max keeps
    // empty data from counting a negative gap. A12:B with r = 2.5 and g = 1 takes 4 + 3 * 11.5 + 2
    // * 10 = 58.5 modules.
    auto modules = [&](double r, double g) { return std::max(n - 1, 0.0) * g + (3 * r + 4) * c3 + (2 * r + 5) * c2; };
    const double S0 = modules(R, G);
    const ModuleFit fit =
        FitModule(*widthMm, std::max(quietZoneModules, 10), roundModules != 0, [&](INT q) { return S0 + 2.0 * q; });
    AdjustRatioAndGap(fit.X, fit.steps, roundModules != 0, false, R, G);
    *widthMm = (modules(R, G) + 2.0 * fit.q) * fit.X;

    LinearSymbol sym;
    sym.minBarMm = 6.35;
    sym.keepSpaces = true;
    sym.text.reserve(values.size());
    sym.elements.reserve(values.size() * 8);
    for (int v : values) {
        // The text is built from the values, so it includes the check character and shows 0
        // wherever an unknown character was replaced.
        sym.text.push_back(kCodabarChars[v]);
        const unsigned p = kCodabarPatterns[v];
        for (int e = 0; e < 7; ++e) sym.elements.push_back(Element{(p >> (6 - e)) & 1 ? R : 1.0, e % 2 == 0});
        sym.elements.push_back(Element{G, false});
    }
    return LayOutLinear(canvas, widthMm, heightMm, upi, densityText, fit.X, fit.q, bwr, readable, font, corners, sym);
}
