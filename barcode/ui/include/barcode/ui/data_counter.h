// The counter buttons of the data panel: the main edit's number counted up
// or down within the edit's character limit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win/types.h"

// Optional white space, an optional sign and decimal digits up to the first
// other character, as a signed 64-bit number (overflow wraps).
INT64 ParseInt64(std::string_view text);
// The largest number the counter reaches with limit digits: 10^limit - 1,
// INT64_MAX from 19 digits on.
INT64 CounterLimit(INT limit);

struct CounterStep {
    std::optional<std::string> text; // new text of the main edit; the owner is told
    bool disableUp = false;          // the up button stays enabled otherwise
    bool disableDown = false;        // the down button stays enabled otherwise
};
// Counter up enables the down button, counter down the up button.
CounterStep CounterUp(std::string_view text, INT limit);
CounterStep CounterDown(std::string_view text, INT limit);
