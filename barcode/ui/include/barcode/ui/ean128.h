// EAN-128 data: the readable text "(AI)data(AI)data..." checked against the
// application-identifier table and converted to the Code 128 generator's
// escape syntax, beginning with "\FNC1".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

// One application identifier. The identifier is right-aligned in four
// characters; an "x" in the fourth place stands for any digit.
struct AppIdentifier {
    char identifier[8];
    UINT description; // string naming the element
    INT numeric;      // 1: digits only, 0: the 95 printable characters
    INT length;       // exact length (fixed) or maximum; without a check digit
    INT fixed;
};
inline constexpr INT kAppIdentifierCount = 116;
// The row that stands for an identifier missing from the table.
inline constexpr INT kUnknownAppIdentifier = kAppIdentifierCount;
extern const AppIdentifier g_appIdentifiers[kAppIdentifierCount];
// Days allowed per month number 0-12 (February always 29).
extern const INT g_daysInMonth[13];

// The row of an identifier in its four-character form, or -1.
INT FindAppIdentifier(std::string_view padded);
// Whether the element strings of an identifier have a length that GS1
// predefines by its first two digits (00-04, 11-20, 31-36, 41): no FNC1 needs
// to follow them.
bool HasPredefinedLength(std::string_view identifier);

// Empty data, or only digits (numeric) or printable characters.
bool IsValidAiData(std::string_view data, bool numeric);
// GS1 modulo-10 check digit (weights 3, 1, 3, ... from the right); 0 for "".
INT Gs1CheckDigit(std::string_view digits);
INT Gs1CheckDigit12(std::string_view digits);

struct Ean128Message {
    std::string text;
    UINT captionId = 0;
    std::string caption;
    bool warning = false; // warning icon, else none
};
struct Ean128Conversion {
    std::string data;       // for the Code 128 generator
    INT characterCount = 0; // identifiers and data, separators not counted
    bool error = false;
    // Everything the check reports, in order; the last one is the all-clear
    // message when nothing was found. A quiet conversion shows none of them.
    std::vector<Ean128Message> messages;
};
Ean128Conversion ConvertEan128Data(std::string_view text);
