// The window-free half of the application-identifier dialog: which
// characters each value edit keeps, the information text of an identifier,
// and the checked group "(AI)value" that OK returns.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"

// Row groups of the identifier table.
bool IsAiCheckDigitRow(INT row);   // 0, 1, 2, 77, 101, 79-84
bool IsAiMeasureRow(INT row);      // 18-69, 71-74
bool AiRowHasSecondValue(INT row); // 72, 74, 86, 95, 98

// The limit of the value edit: the row's length, 32 for measure rows.
INT AiValueLimit(INT row);
// The character rule of the second value: 0 digits, 1 digits "." ",", 2 printable.
bool IsKeptInAiValue(INT row, char c);
bool IsKeptInAiSecondValue(INT mode, char c);

// The second value of a row: its label (a string id, or 0 with a literal),
// mode and limit; shown is false for rows without one.
struct AiSecondValue {
    bool shown = false;
    UINT labelId = 0;
    const char* literalLabel = nullptr;
    INT mode = 0;
    INT limit = 0;
};
AiSecondValue AiSecondValueOf(INT row);

// The information text: string 185-192 with the row's length in place of its
// "%d", or string 193 for the measure rows.
std::string AiInfoText(INT row);
// Replaces the first "%d" of a resource text by the number; the text is
// never used as a format, so a translation cannot break the call.
std::string FormatWithNumber(std::string_view text, INT number);

// OK of the dialog: the group, or the string id of the first failure (shown
// with caption string 1 and a warning icon).
struct AiGroup {
    std::string group; // "(" identifier ")" value
    UINT errorId = 0;
};
AiGroup ComposeAiGroup(INT row, std::string_view value, std::string_view second);
