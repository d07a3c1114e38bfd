// Composition and checks of one application-identifier group.
#include "barcode/ui/ai_group.h"

#include "barcode/bc_common.h"
#include "barcode/ui/ean128.h"
#include "barcode/ui/kbarcode_ids.h"

#include <cstdlib>

namespace {

bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsPrintable(char c)
{
    return c >= ' ' && c <= '~';
}

const AppIdentifier& AiRow(INT row)
{
    return g_appIdentifiers[row];
}

// An entry made of blanks alone ends up empty, because erase then gets npos as its count.
std::string TrimmedIdentifier(INT row)
{
    std::string id = AiRow(row).identifier;
    id.erase(0, id.find_first_not_of(' '));
    return id;
}

// Only the first 'x' is replaced, by the last digit of the number. An identifier without an 'x'
// stays as it is.
void ReplaceX(std::string* id, INT digit)
{
    const size_t x = id->find('x');
    if (x != std::string::npos) (*id)[x] = char('0' + digit % 10);
}

// Both characters must exist and be digits, so callers check the length first. "240315" at 2 gives
// 3.
INT DigitPair(std::string_view v, size_t at)
{
    return (v[at] - '0') * 10 + (v[at + 1] - '0');
}

// Longer text comes back whole, never cut.
std::string PadLeft(std::string_view v, size_t width)
{
    std::string out(v);
    if (out.size() < width) out.insert(0, width - out.size(), '0');
    return out;
}

// An empty view passes, so the length needs its own test.
bool AllDigits(std::string_view v)
{
    for (char c : v)
        if (!IsDecimalDigit(c)) return false;
    return true;
}

// The six- or fifteen-digit form of a decimal measure and its count of
// decimals; 0 or the failing string id.
UINT ConvertMeasure(std::string* value, INT width, INT* decimals)
{
    std::string v = *value;
    // Leading zeros would use up places. Zeros alone leave an empty string, which the six-digit
    // form pads back to "000000".
    v.erase(0, v.find_first_not_of('0') == std::string::npos ? v.size() : v.find_first_not_of('0'));
    size_t sep = v.find('.');
    if (sep == std::string::npos) sep = v.find(',');
    const long p = sep == std::string::npos ? -1 : long(sep);
    // Zeros at the end are worthless only behind a separator; "1200" without one must keep them.
    if (p >= 0) {
        const size_t last = v.find_last_not_of('0');
        v.erase(last == std::string::npos ? 0 : last + 1);
    }
    // With a separator, p is the number of whole digits. Too many of those are refused, while
    // surplus decimals are merely cut further down.
    if (p > width || (p < 0 && long(v.size()) > width)) return 4;
    std::string r;
    INT d = 0;
    size_t i = 0;
    // Below one, zeros after the separator count as decimals but are not stored: ".05" gives
    // "000005" with 2 decimals.
    if (p == 0) {
        i = 1;
        while (i < v.size() && v[i] == '0') ++i, ++d;
        while (long(r.size()) < width && i < v.size()) r += v[i++], ++d;
        if (width == 6) r = PadLeft(r, 6);
        // The count has to fit the single digit that takes the place of the 'x'.
        if (d > 9) return 3;
    } else {
        while (long(r.size()) < width && i < v.size() && v[i] != '.' && v[i] != ',') r += v[i++];
        // "12.5" has collected "12" by now and ends as "000125" with 1 decimal. "1.234567" is cut,
        // not rounded, to "123456" with 5.
        if (i < v.size()) ++i; // the separator
        while (long(r.size()) < width && i < v.size()) r += v[i++], ++d;
        if (width == 6) r = PadLeft(r, 6);
    }
    *value = r;
    *decimals = d;
    return 0;
}

} // namespace

// Must name the same rows for which ComposeAiGroup appends a check digit, as its length test
// allows one extra character for them.
bool IsAiCheckDigitRow(INT row)
{
    return row == 0 || row == 1 || row == 2 || row == 77 || row == 101 || (row >= 79 && row <= 84);
}

bool IsAiMeasureRow(INT row)
{
    return (row >= 18 && row <= 69) || (row >= 71 && row <= 74);
}

bool AiRowHasSecondValue(INT row)
{
    return row == 72 || row == 74 || row == 86 || row == 95 || row == 98;
}

INT AiValueLimit(INT row)
{
    if (row < 0 || row >= kAppIdentifierCount) return 0;
    // Measures are limited as typed, before ConvertMeasure drops zeros and the separator, so the
    // table length does not apply.
    return IsAiMeasureRow(row) ? 32 : AiRow(row).length;
}

bool IsKeptInAiValue(INT row, char c)
{
    if (row < 0 || row >= kAppIdentifierCount) return false;
    if (AiRow(row).numeric) return IsDecimalDigit(c) || (IsAiMeasureRow(row) && (c == '.' || c == ','));
    return IsPrintable(c);
}

bool IsKeptInAiSecondValue(INT mode, char c)
{
    switch (mode) {
    case 0: return IsDecimalDigit(c);
    case 1: return IsDecimalDigit(c) || c == '.' || c == ',';
    default: return IsPrintable(c);
    }
}

AiSecondValue AiSecondValueOf(INT row)
{
    AiSecondValue s;
    if (row == 72 || row == 74)
        s = {true, 6, nullptr, 0, 3};
    else if (row == 86)
        s = {true, 2, nullptr, 0, 3};
    else if (row == 95 || row == 98)
        s = {true, 0, "EAN/UPC", 0, 14};
    return s;
}

std::string FormatWithNumber(std::string_view text, INT number)
{
    std::string out(text);
    const size_t at = out.find("%d");
    // Plain replacement of the first "%d", not printf, so other percent signs in the text do no
    // harm.
    if (at != std::string::npos) out.replace(at, 2, std::to_string(number));
    return out;
}

std::string AiInfoText(INT row)
{
    std::string text;
    if (row < 0 || row >= kAppIdentifierCount) return text;
    if (IsAiMeasureRow(row)) return *LoadResString(&text, IDS_AI_INFO_MEASURE);
    const AppIdentifier& r = AiRow(row);
    const bool shortLength = r.length >= 2 && r.length <= 4;
    // The eight texts are ordered by three flags worth 2, 1 and 4. A non-numeric, variable row of
    // length 20 takes the text at offset 7.
    UINT id = IDS_AI_INFO_FIRST + (r.numeric ? 0 : 2) + (r.fixed ? 0 : 1) + (shortLength ? 0 : 4);
    return FormatWithNumber(*LoadResString(&text, id), r.length);
}

AiGroup ComposeAiGroup(INT row, std::string_view typed, std::string_view second)
{
    AiGroup out;
    if (row < 0 || row >= kAppIdentifierCount) {
        out.errorId = 8;
        return out;
    }
    const AppIdentifier& r = AiRow(row);
    std::string v(typed);
    if (v.empty()) {
        out.errorId = 8;
        return out;
    }
    std::string id = TrimmedIdentifier(row);
    const size_t L = size_t(r.length);
    // Every failure after this point leaves the group unset and reports only the string id.
    auto fail = [&](UINT s) {
        out.errorId = s;
        return out;
    };
    if (row == 0 || row == 1 || row == 2 || row == 77 || row == 101) {
        if (v.size() < L) return fail(10);
        v += char('0' + Gs1CheckDigit(v));
    } else if (row >= 79 && row <= 84) {
        if (v.size() < L) return fail(10);
        v += char('0' + Gs1CheckDigit12(v));
    } else if (row == 9) {
        v = PadLeft(v, 2);
    } else if (row == 12) {
        // The value is brought to an odd length, so the digit counts pairs after the first
        // character: "1234" becomes "01234" and gives 2.
        if (v.size() % 2 == 0) v.insert(0, "0");
        ReplaceX(&id, INT((v.size() - 1) / 2));
    } else if (row >= 4 && row <= 8) {
        // A date without a day gets day 00, which passes because only the upper bound of the day
        // is tested.
        if (v.size() == 4) v += "00";
        if (v.size() < 6) return fail(10);
        const INT month = DigitPair(v, 2);
        if (month > 12) return fail(9);
        if (DigitPair(v, 4) > g_daysInMonth[month]) return fail(9);
    } else if (row == 100) {
        // All six pairs are read below, hence the full 12 digits. Unlike the plain dates above,
        // month and day must be at least 1.
        if (v.size() < 12) return fail(10);
        const INT month = DigitPair(v, 2);
        if (month < 1 || month > 12) return fail(9);
        const INT day = DigitPair(v, 4);
        if (day < 1 || day > g_daysInMonth[month]) return fail(9);
        if (DigitPair(v, 6) > 23 || DigitPair(v, 8) > 59 || DigitPair(v, 10) > 59) return fail(9);
    } else if (row == 86) {
        if (second.size() < 3) return fail(33);
        v = std::string(second) + v;
    } else if (row == 87 || row == 89 || row == 90) {
        if (v.size() < 3) return fail(10);
        if (!AllDigits(std::string_view(v).substr(0, 3))) return fail(34);
    } else if (row == 88) {
        if (v.size() % 3 != 0) return fail(10);
    } else if (row == 95 || row == 98) {
        if (second.empty()) return fail(31);
        // The second value always fills 14 places, so the typed value starts at a fixed position.
        v = PadLeft(second, 14) + v;
    } else if (IsAiMeasureRow(row)) {
        INT decimals = 0;
        if (UINT e = ConvertMeasure(&v, row <= 69 ? 6 : 15, &decimals)) return fail(e);
        ReplaceX(&id, decimals);
        if (row == 72 || row == 74) {
            if (second.size() < 3) return fail(35);
            v = std::string(second) + v;
        }
    }
    if (r.fixed) {
        // For row 98 the 14 places put in front are not part of the table length, so the typed
        // text is measured instead.
        size_t length = row == 98 ? typed.size() : v.size();
        const bool ok = length == L || (IsAiCheckDigitRow(row) && length == L + 1);
        if (!ok) return fail(10);
    }
    std::string escaped;
    for (size_t i = 0; i < v.size(); ++i) {
        // An opening parenthesis also starts an identifier, so one inside the value gets a
        // backslash, unless it already has one: "A(1" becomes "A\(1".
        if (v[i] == '(' && (i == 0 || v[i - 1] != '\\')) escaped += '\\';
        escaped += v[i];
    }
    out.group = "(" + id + ")" + escaped;
    return out;
}
