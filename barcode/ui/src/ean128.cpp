// EAN-128 identifier table, conversion to the generator's data and check.
#include "barcode/ui/ean128.h"

#include <cstdio>
#include <cstring>

#include "barcode/bc_common.h"

namespace {

// The caption strings are kept in each message twice, as the id and as the loaded text; the other
// strings are used as text only.
constexpr UINT kStrCaptionCheck = 1;
constexpr UINT kStrCaptionIdentifier = 5;
constexpr UINT kStrDateOutOfRange = 9;
constexpr UINT kStrWrongLength = 11;
constexpr UINT kStrUnknownIdentifier = 12;
constexpr UINT kStrTextOutsideGroup = 13;
constexpr UINT kStrRepeatedIdentifier = 14;
constexpr UINT kStrNeedsCompanion = 15;
constexpr UINT kStrTooLong = 16;
constexpr UINT kStrTooLongBy = 177;
constexpr UINT kStrAllClear = 30;
constexpr UINT kStrCaptionAllClear = 57709;
constexpr UINT kStrWrongCheckDigit = 128;
constexpr UINT kStrWrongCharacters = 129;
constexpr UINT kStrWrongLengthDigit = 130;

// The generator's symbol length keeps readers happy up to this count.
constexpr INT kMaxCharacters = 48;
// Escape text that stands for the FNC1 symbol in the generator's data. It is not counted in
// characterCount.
constexpr const char kFnc1[] = "\\FNC1";

// Rows with their rules.
constexpr INT kRowSscc = 0, kRowGtin = 1, kRowContent = 2;
// The rules below address g_appIdentifiers by row index, so inserting or moving a row there means
// adjusting these constants too.
constexpr INT kRowFirstDate = 4, kRowLastDate = 8;
constexpr INT kRowLengthDigit = 12;                          // 23x
constexpr INT kRowAdditionalId = 13;                         // 240
constexpr INT kRowCustomerPart = 15;                         // 250
constexpr INT kRowSerial = 10;                               // 21
constexpr INT kRowCount = 70;                                // 37
constexpr INT kRowShipment = 77;                             // 402
constexpr INT kRowFirstLocation = 79, kRowLastLocation = 84; // 410-415
constexpr INT kRowPricePerUnit = 97;                         // 8005
constexpr INT kRowItemPiece = 98;                            // 8006: a 14-digit article number precedes the 4 digits
constexpr INT kRowDateTime = 100;                            // 8008
constexpr INT kRowServiceRelation = 101;                     // 8018

// These rows carry a check digit as their last data digit, which the length in the table leaves
// out: row 0 says 17 and its data has 18 digits. Rows listed here must be numeric and of fixed
// length, because Group looks at the check digit only in that branch.
bool IsCheckDigitRow(INT row)
{
    return row == kRowSscc || row == kRowGtin || row == kRowContent || row == kRowShipment ||
           row == kRowServiceRelation || (row >= kRowFirstLocation && row <= kRowLastLocation);
}

// The identifier each row needs beside it, or -1.
INT CompanionRow(INT row)
{
    switch (row) {
    // Rows 02 and 37 need each other, so each of them reports the other as missing. The remaining
    // pairs work in one direction only: 240 needs 01, but 01 stands alone.
    case kRowContent: return kRowCount;
    case kRowCount: return kRowContent;
    case kRowAdditionalId: return kRowGtin;
    case kRowPricePerUnit: return kRowGtin;
    case kRowCustomerPart: return kRowSerial;
    default: return -1;
    }
}

std::string ResText(UINT id)
{
    std::string s;
    LoadResString(&s, id);
    return s;
}

// Both characters must exist and be digits. Group makes sure of that by testing the characters and
// the length before it reads any date.
INT TwoDigits(std::string_view s, size_t at)
{
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// Collects findings into the conversion result it points to, which must outlive it.
// ConvertEan128Data calls Group once for each known element and uses Report directly for rules
// that span several elements.
class Check {
public:
    explicit Check(Ean128Conversion* result) : m_result(result) {}

    // Sets the error flag for warnings as well, so a single warning is enough to keep the "all
    // clear" message away.
    void Report(std::string text, UINT caption, bool warning = false)
    {
        m_result->error = true;
        m_result->messages.push_back(Ean128Message{std::move(text), caption, ResText(caption), warning});
    }
    void ReportFor(const std::string& identifier, UINT string, UINT caption, bool warning = false)
    {
        Report("AI" + identifier + ": " + ResText(string), caption, warning);
    }

    // The rules of a known row on its data.
    void Group(INT row, const std::string& identifier, std::string_view typedIdentifier, std::string_view data)
    {
        const AppIdentifier& ai = g_appIdentifiers[row];
        // Characters come first: the steps after this turn them into numbers by subtracting '0'.
        // Wrong characters or a wrong length end the judgement, while the later findings are
        // warnings and can add up for one element.
        if (!IsValidAiData(data, ai.numeric != 0)) {
            ReportFor(identifier, kStrWrongCharacters, kStrCaptionCheck);
            return;
        }
        const INT length = static_cast<INT>(data.size());
        if (ai.fixed) {
            // Brings the data down to the length the table states. For 01, 14 digits less the
            // check digit give 13; for 8006, 18 digits less the 14 of the article number give 4.
            const INT effective = length - (IsCheckDigitRow(row) ? 1 : 0) - (row == kRowItemPiece ? 14 : 0);
            if (effective != ai.length) {
                ReportFor(identifier, kStrWrongLength, kStrCaptionCheck);
                return;
            }
            if (IsCheckDigitRow(row)) {
                // The length test has passed, so the data is not empty and its last digit can be
                // split off.
                const std::string_view body = data.substr(0, data.size() - 1);
                const INT expected =
                    row >= kRowFirstLocation && row <= kRowLastLocation ? Gs1CheckDigit12(body) : Gs1CheckDigit(body);
                if (data.back() - '0' != expected) ReportFor(identifier, kStrWrongCheckDigit, kStrCaptionCheck, true);
            } else if (row >= kRowFirstDate && row <= kRowLastDate) {
                // The date is laid out as YYMMDD, so the month starts at position 2 and the day at
                // 4. Month 00 and day 00 pass here, unlike in the date and time row below.
                INT month = TwoDigits(data, 2);
                if (month > 12) {
                    ReportFor(identifier, kStrDateOutOfRange, kStrCaptionCheck, true);
                    // Entry 0 of g_daysInMonth holds 31, so after a wrong month the day is still
                    // judged against the longest month and the index stays inside the table.
                    month = 0;
                }
                // February counts 29 days in every year, since the year digits are not looked at.
                if (TwoDigits(data, 4) > g_daysInMonth[month])
                    ReportFor(identifier, kStrDateOutOfRange, kStrCaptionCheck, true);
            } else if (row == kRowDateTime) {
                // Twelve digits, YYMMDDhhmmss, and here month and day must be at least 1. Each
                // part is tested on its own, so one value can bring several warnings.
                INT month = TwoDigits(data, 2);
                if (month < 1 || month > 12) {
                    ReportFor(identifier, kStrDateOutOfRange, kStrCaptionCheck, true);
                    month = 0;
                }
                const INT day = TwoDigits(data, 4);
                if (day < 1 || day > g_daysInMonth[month])
                    ReportFor(identifier, kStrDateOutOfRange, kStrCaptionCheck, true);
                if (TwoDigits(data, 6) > 23) ReportFor(identifier, kStrDateOutOfRange, kStrCaptionCheck, true);
                if (TwoDigits(data, 8) > 59) ReportFor(identifier, kStrDateOutOfRange, kStrCaptionCheck, true);
                if (TwoDigits(data, 10) > 59) ReportFor(identifier, kStrDateOutOfRange, kStrCaptionCheck, true);
            }
        } else if (row == kRowLengthDigit) {
            // The identifier's last digit tells the number of digit pairs.
            INT l = length;
            // An odd length is the regular case, and an even one is judged as the next odd length.
            // Three digits need identifier 231, as (3 - 1) / 2 is 1, and 19 digits need 239; four
            // digits count as five and need 232.
            if (l % 2 == 0) ++l;
            const INT digit = (l - 1) / 2;
            // Index 3 is the digit that stands in the place of the x, which holds only because the
            // identifier arrives padded to four characters.
            if (typedIdentifier.size() < 4 || typedIdentifier[3] - '0' != digit)
                ReportFor(identifier, kStrWrongLengthDigit, kStrCaptionCheck, true);
        }
    }

private:
    Ean128Conversion* m_result;
};

// The table keeps identifiers right-aligned in four characters, so "01" has to become "  01"
// before the search. Longer input is passed on uncut and then matches no row.
std::string PadIdentifier(std::string_view id)
{
    std::string padded(id);
    if (padded.size() < 4) padded.insert(0, 4 - padded.size(), ' ');
    return padded;
}

} // namespace

// clang-format off
const AppIdentifier g_appIdentifiers[kAppIdentifierCount] = {
    {"  00", 47, 1, 17, 1}, {"  01", 48, 1, 13, 1}, {"  02", 49, 1, 13, 1}, {"  10", 50, 0, 20, 0},
    {"  11", 51, 1, 6, 1}, {"  12", 52, 1, 6, 1}, {"  13", 53, 1, 6, 1}, {"  15", 54, 1, 6, 1}, {"  17", 55, 1, 6, 1},
    {"  20", 56, 1, 2, 1}, {"  21", 57, 0, 20, 0}, {"  22", 58, 0, 29, 0}, {" 23x", 59, 1, 19, 0},
    {" 240", 60, 0, 30, 0}, {" 241", 61, 0, 30, 0}, {" 250", 62, 0, 30, 0}, {" 251", 169, 0, 30, 0},
    {"  30", 63, 1, 8, 0},
    // 18-25
    {"310x", 64, 1, 6, 1}, {"311x", 65, 1, 6, 1}, {"312x", 66, 1, 6, 1}, {"313x", 67, 1, 6, 1},
    {"314x", 68, 1, 6, 1}, {"315x", 69, 1, 6, 1}, {"316x", 70, 1, 6, 1}, {"320x", 71, 1, 6, 1},
    // 26-34
    {"321x", 132, 1, 6, 1}, {"322x", 133, 1, 6, 1}, {"323x", 134, 1, 6, 1}, {"324x", 135, 1, 6, 1},
    {"325x", 136, 1, 6, 1}, {"326x", 137, 1, 6, 1}, {"327x", 138, 1, 6, 1}, {"328x", 139, 1, 6, 1},
    {"329x", 140, 1, 6, 1},
    // 35-43
    {"330x", 72, 1, 6, 1}, {"331x", 73, 1, 6, 1}, {"332x", 74, 1, 6, 1}, {"333x", 75, 1, 6, 1},
    {"334x", 76, 1, 6, 1}, {"335x", 77, 1, 6, 1}, {"336x", 78, 1, 6, 1}, {"337x", 79, 1, 6, 1},
    {"340x", 80, 1, 6, 1},
    // 44-52
    {"341x", 142, 1, 6, 1}, {"342x", 143, 1, 6, 1}, {"343x", 144, 1, 6, 1}, {"344x", 145, 1, 6, 1},
    {"345x", 146, 1, 6, 1}, {"346x", 147, 1, 6, 1}, {"347x", 148, 1, 6, 1}, {"348x", 149, 1, 6, 1},
    {"349x", 150, 1, 6, 1},
    // 53-61
    {"350x", 157, 1, 6, 1}, {"351x", 151, 1, 6, 1}, {"352x", 152, 1, 6, 1}, {"353x", 153, 1, 6, 1},
    {"354x", 154, 1, 6, 1}, {"355x", 155, 1, 6, 1}, {"356x", 156, 1, 6, 1}, {"360x", 158, 1, 6, 1},
    {"361x", 141, 1, 6, 1},
    // 62-69
    {"362x", 159, 1, 6, 1}, {"363x", 160, 1, 6, 1}, {"364x", 161, 1, 6, 1}, {"365x", 162, 1, 6, 1},
    {"366x", 163, 1, 6, 1}, {"367x", 164, 1, 6, 1}, {"368x", 165, 1, 6, 1}, {"369x", 166, 1, 6, 1},
    // 70-78
    {"  37", 81, 1, 8, 0}, {"390x", 82, 1, 15, 0}, {"391x", 83, 1, 18, 0}, {"392x", 167, 1, 15, 0},
    {"393x", 168, 1, 18, 0}, {" 400", 84, 0, 30, 0}, {" 401", 85, 0, 30, 0}, {" 402", 86, 1, 16, 1},
    {" 403", 87, 0, 30, 0},
    // 79-90
    {" 410", 88, 1, 12, 1}, {" 411", 89, 1, 12, 1}, {" 412", 90, 1, 12, 1}, {" 413", 91, 1, 12, 1},
    {" 414", 92, 1, 12, 1}, {" 415", 93, 1, 12, 1}, {" 420", 94, 0, 9, 0}, {" 421", 95, 0, 9, 0},
    {" 422", 96, 1, 3, 1}, {" 423", 171, 1, 15, 0}, {" 424", 172, 1, 3, 1}, {" 425", 173, 1, 3, 1},
    // 91-105
    {"7001", 175, 1, 13, 1}, {"7002", 176, 0, 30, 0}, {"8001", 97, 1, 14, 1}, {"8002", 98, 0, 20, 0},
    {"8003", 99, 0, 16, 0}, {"8004", 100, 0, 30, 0}, {"8005", 101, 1, 6, 1}, {"8006", 102, 1, 4, 1},
    {"8007", 103, 0, 30, 0}, {"8008", 174, 1, 12, 1}, {"8018", 104, 1, 17, 1}, {"8020", 105, 0, 25, 0},
    {"8100", 106, 1, 6, 1}, {"8101", 107, 1, 10, 1}, {"8102", 108, 1, 2, 1},
    // 106-115
    {"  90", 109, 0, 30, 0}, {"  91", 110, 0, 30, 0}, {"  92", 110, 0, 30, 0}, {"  93", 111, 0, 30, 0},
    {"  94", 111, 0, 30, 0}, {"  95", 112, 0, 30, 0}, {"  96", 113, 0, 30, 0}, {"  97", 114, 0, 30, 0},
    {"  98", 114, 0, 30, 0}, {"  99", 115, 0, 30, 0},
};
// clang-format on

const INT g_daysInMonth[13] = {31, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Compares exactly, so the caller has to supply the padding, and for rows such as "310x" the
// literal x.
INT FindAppIdentifier(std::string_view padded)
{
    for (INT row = 0; row < kAppIdentifierCount; ++row)
        if (padded == g_appIdentifiers[row].identifier) return row;
    return -1;
}

// Judges by the first two digits alone, so "310x" works with its wildcard still in place, and the
// padding is skipped first. An identifier that does not start with two digits counts as not
// predefined, which leads to a separator after its data.
bool HasPredefinedLength(std::string_view identifier)
{
    while (!identifier.empty() && identifier.front() == ' ') identifier.remove_prefix(1);
    if (identifier.size() < 2 || !(identifier[0] >= '0' && identifier[0] <= '9') ||
        !(identifier[1] >= '0' && identifier[1] <= '9'))
        return false;
    const INT prefix = TwoDigits(identifier, 0);
    // These are the GS1 prefixes after which a reader knows the element's length by itself. It is
    // a different question from the fixed flag of the table: 422 is fixed there, yet its prefix 42
    // is not in this set and needs FNC1.
    return prefix <= 4 || (prefix >= 11 && prefix <= 20) || (prefix >= 31 && prefix <= 36) || prefix == 41;
}

// Numeric data allows the digits 0 to 9, other data the printable ASCII range from space to tilde.
// Empty data passes; for rows of fixed length the length test in Group then refuses it.
bool IsValidAiData(std::string_view data, bool numeric)
{
    for (char c : data) {
        if (numeric ? !(c >= '0' && c <= '9') : !(c >= ' ' && c <= '~')) return false;
    }
    return true;
}

// Digits are handed over from the right, because GS1 weights start with 3 at the digit next to the
// check digit and alternate with 1. For 123456789012 the weighted sum is 92, so the check digit is
// 8. The argument must hold digits only and leave out the check digit itself.
INT Gs1CheckDigit(std::string_view digits)
{
    return WeightedMod10CheckDigit(digits.size(), 3, [&](size_t i) { return digits[digits.size() - 1 - i] - '0'; });
}

// Leading zeros add nothing to the sum, and as the weights count from the right they do not shift
// either. The padding therefore leaves the result of Gs1CheckDigit the same.
INT Gs1CheckDigit12(std::string_view digits)
{
    std::string padded(digits);
    if (padded.size() < 12) padded.insert(0, 12 - padded.size(), '0');
    return Gs1CheckDigit(padded);
}

// Walks the text once, element by element, and writes the data even where rules are broken,
// leaving it to the caller to act on the error flag. "(10)AB(21)7" becomes \FNC110AB\FNC1217 with
// a characterCount of 7. The rules on repetition, companions and total length follow after the
// loop, as they need all elements.
Ean128Conversion ConvertEan128Data(std::string_view text)
{
    Ean128Conversion result;
    // A leading FNC1 is what marks a Code 128 symbol as EAN-128, so it is there even for empty
    // text.
    result.data = kFnc1;
    Check check(&result);
    std::vector<INT> rows;                // of the groups met
    std::vector<std::string> identifiers; // as they are named in messages
    bool outsideReported = false;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // Reached only at the start of the text, because the data of a group runs up to the next
        // "(" or the end.
        if (text[i] != '(') {
            // Text before the first group goes through unchanged.
            if (!outsideReported) {
                check.Report(ResText(kStrTextOutsideGroup), kStrCaptionCheck);
                outsideReported = true;
            }
            while (i < n && text[i] != '(') {
                result.data.push_back(text[i++]);
                ++result.characterCount;
            }
            continue;
        }
        ++i;
        const size_t idStart = i;
        while (i < n && text[i] != ')') ++i;
        // Without a closing ")" the identifier takes the whole rest of the text, and the data is
        // empty.
        const std::string_view typed = text.substr(idStart, i - idStart);
        // The identifier goes out as typed, without parentheses or padding; the padded form serves
        // only the search and the messages.
        result.data.append(typed);
        result.characterCount += static_cast<INT>(typed.size());
        if (i < n) ++i; // the ")"

        const std::string padded = PadIdentifier(typed);
        INT row = FindAppIdentifier(padded);
        std::string named = padded;
        // The exact search goes first. Only if it fails is the fourth character replaced, so
        // "3102" finds "310x" and " 231" finds " 23x".
        if (row < 0 && padded.size() >= 4) {
            std::string wildcard = padded;
            wildcard[3] = 'x';
            row = FindAppIdentifier(wildcard);
            if (row >= 0) named = wildcard;
        }
        if (row < 0) {
            row = kUnknownAppIdentifier;
            // An unknown identifier is reported, but its data is still converted below.
            check.ReportFor(padded, kStrUnknownIdentifier, kStrCaptionIdentifier);
        }
        rows.push_back(row);
        identifiers.push_back(named);

        // The data ends at a "(" that no backslash precedes; a backslash takes
        // the next character literally.
        size_t end = i;
        while (end < n && !(text[end] == '(' && text[end - 1] != '\\')) ++end;
        // Holds the data with its escapes removed, so the rules and the count see what the symbol
        // will contain: A\(B is the three characters A(B.
        std::string data;
        for (size_t k = i; k < end; ++k) {
            // A backslash at the very end of the text has nothing to protect and is kept as data.
            if (text[k] == '\\' && k + 1 < n) ++k;
            data.push_back(text[k]);
        }
        for (char c : data) {
            // A backslash of the data is a literal one for the generator too.
            if (c == '\\') result.data.push_back('\\');
            result.data.push_back(c);
        }
        result.characterCount += static_cast<INT>(data.size());
        i = end;

        // FNC1 ends every element whose length GS1 does not predefine, so a
        // reader can tell where the next identifier starts.
        const bool moreFollows = i < n;
        // For known identifiers nothing is needed at the end of the symbol, so a lone (10) element
        // gets no separator. After an unknown one the FNC1 is written even there, since nothing is
        // known about its length.
        if (row == kUnknownAppIdentifier || (moreFollows && !HasPredefinedLength(g_appIdentifiers[row].identifier)))
            result.data += kFnc1;

        // Gets both forms of the identifier: the row's name for messages and the padded typed one,
        // whose last digit the rule for 23x needs.
        if (row != kUnknownAppIdentifier) check.Group(row, named, padded, data);
    }

    // Compares each pair once, so an identifier used three times brings three messages.
    for (size_t a = 0; a < rows.size(); ++a)
        for (size_t b = a + 1; b < rows.size(); ++b)
            if (rows[a] == rows[b]) check.Report(ResText(kStrRepeatedIdentifier), kStrCaptionCheck);
    // The companion may stand before or after the identifier that needs it, as the complete list
    // is searched.
    for (size_t a = 0; a < rows.size(); ++a) {
        const INT companion = CompanionRow(rows[a]);
        if (companion < 0) continue;
        bool found = false;
        for (INT r : rows) found = found || r == companion;
        if (!found)
            check.Report("AI" + std::string(g_appIdentifiers[rows[a]].identifier) + " " + ResText(kStrNeedsCompanion) +
                             " AI" + g_appIdentifiers[companion].identifier,
                         kStrCaptionIdentifier);
    }
    // The count covers identifiers and unescaped data, without parentheses and FNC1. Exactly 48
    // characters pass; 50 are reported with an excess of 2.
    if (result.characterCount > kMaxCharacters) {
        char excess[16];
        std::snprintf(excess, sizeof excess, "%d", result.characterCount - kMaxCharacters);
        check.Report(ResText(kStrTooLong) + " " + ResText(kStrTooLongBy) + " " + excess + ".", kStrCaptionCheck);
    }
    // The message list is never empty on return: with no finding at all it holds this single
    // confirmation.
    if (!result.error)
        result.messages.push_back(
            Ean128Message{ResText(kStrAllClear), kStrCaptionAllClear, ResText(kStrCaptionAllClear), false});
    return result;
}
