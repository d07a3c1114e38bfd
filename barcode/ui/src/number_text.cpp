// Locale-independent number texts.
#include "number_text.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <cmath>
#include <cstdint>
#include <limits>

namespace bcui {

namespace {

bool IsSpace(char c)
{
    // Spelled out instead of calling isspace, whose answer depends on the process locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view SkipSpace(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    return text;
}

} // namespace

std::string FormatFixed(double value, int decimals)
{
    // Infinities and NaN get fixed words here; the sign of a NaN is dropped.
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    // The largest double has 309 digits before the point. With sign and point that leaves room for
    // 89 decimals; when the text does not fit, to_chars reports an error and the result is an
    // empty string.
    char digits[400];
    const auto res = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    return res.ec == std::errc() ? std::string(digits, res.ptr) : std::string();
}

double ParseLeadingDouble(std::string_view text)
{
    // strtod in the C locale is atof without the process locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    // strtod_l needs a terminating null, which a string_view does not promise.
    const std::string copy(text);
    return c ? strtod_l(copy.c_str(), nullptr, c) : 0.0;
}

INT ParseLeadingInt(std::string_view text)
{
    text = SkipSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Stops long digit runs before the 64-bit value can overflow. Past 2^32 the number is
        // outside the INT range with either sign, so the checks below saturate it whatever digits
        // follow.
        if (value > std::int64_t(1) << 32) break;
    }
    // The sign goes on before the range checks, so "-2147483648" is reached exactly, although its
    // magnitude is one above the largest INT.
    if (negative) value = -value;
    if (value < std::numeric_limits<INT>::min()) return std::numeric_limits<INT>::min();
    if (value > std::numeric_limits<INT>::max()) return std::numeric_limits<INT>::max();
    return static_cast<INT>(value);
}

} // namespace bcui
