// Numbers in field texts, written and read the same whatever the process
// locale is: a full stop before the decimals, never a comma.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"

namespace bcui {

// printf's "%.<decimals>f".
std::string FormatFixed(double value, int decimals);
// atof: leading white space, then the longest number at the start; 0 when the
// text does not start with one.
double ParseLeadingDouble(std::string_view text);
// atoi: leading white space, an optional sign and the digits at the start;
// saturated to the INT range.
INT ParseLeadingInt(std::string_view text);

} // namespace bcui
