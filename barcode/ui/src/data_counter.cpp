// Counting the data up and down.
#include "barcode/ui/data_counter.h"

#include <cstdint>
#include <limits>

namespace {

// From 19 characters on the number no longer fits 64 bits: it is counted as a
// digit string.
constexpr INT kLongestNumber = 18;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Leading zeros go first, and only while the text is too long; what is still too long is cut at
// the right. With a limit of 3, 00123 and 12345 both give 123, while 007 stays. A negative limit
// counts as 0.
std::string Trimmed(std::string_view text, INT limit)
{
    const size_t n = static_cast<size_t>(limit < 0 ? 0 : limit);
    while (text.size() > n && text.front() == '0') text.remove_prefix(1);
    if (text.size() > n) text = text.substr(0, n);
    return std::string(text);
}

std::string Decimal(INT64 value, INT minDigits)
{
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also gives the right magnitude for the lowest INT64, whose
    // positive value does not fit the type.
    UINT64 magnitude = negative ? 0 - static_cast<UINT64>(value) : static_cast<UINT64>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude);
    if (static_cast<INT>(digits.size()) < minDigits)
        digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

std::string Counted(INT64 value, INT limit)
{
    // Up to 18 places the number is padded to the full limit, so 7 becomes 0007 at a limit of 4.
    // Above that it is written without padding.
    return Decimal(value, limit > kLongestNumber ? 1 : limit);
}

bool AllZero(const std::string& digits)
{
    for (char c : digits)
        if (c != '0') return false;
    return true;
}

} // namespace

INT64 ParseInt64(std::string_view text)
{
    // Skips white space, takes one sign and reads digits up to the first other character, so empty
    // text or plain letters give 0. Too many digits wrap instead of failing.
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    UINT64 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<UINT64>(text[i] - '0');
    return static_cast<INT64>(negative ? 0 - value : value);
}

INT64 CounterLimit(INT limit)
{
    if (limit > kLongestNumber) return std::numeric_limits<INT64>::max();
    // Builds the largest number with that many digits: a limit of 3 gives 999, a limit of 0 gives
    // 0.
    INT64 m = 1;
    for (INT i = 0; i < limit; ++i) m *= 10;
    return m - 1;
}

CounterStep CounterUp(std::string_view text, INT limit)
{
    CounterStep step;
    std::string t = Trimmed(text, limit);
    if (limit > kLongestNumber && t.size() > kLongestNumber) {
        // Add one from the last digit on.
        size_t i = t.size();
        bool carry = true;
        // Each 9 becomes 0 and passes the carry to the left, until a smaller digit takes it: a
        // tail of 1299 becomes 1300.
        while (carry && i-- > 0) {
            if (t[i] > '8') {
                t[i] = '0';
            } else {
                ++t[i];
                carry = false;
            }
        }
        // A carry left here means that every digit was a 9, so the number grows by one place.
        if (carry) t.insert(t.begin(), '1');
        step.text = t;
        return step;
    }
    INT64 v = ParseInt64(t);
    const INT64 m = CounterLimit(limit);
    // At the maximum or above it no text is returned, and the caller leaves the edit alone.
    if (v < m) {
        ++v;
        step.text = Counted(v, limit);
    }
    // Tested after the step, so the button is disabled on reaching the maximum, not one click
    // later.
    step.disableUp = v == m;
    return step;
}

CounterStep CounterDown(std::string_view text, INT limit)
{
    CounterStep step;
    std::string t = Trimmed(text, limit);
    if (limit > kLongestNumber && t.size() > kLongestNumber) {
        // The digit string decides, not its wrapped 64-bit value.
        if (!AllZero(t)) {
            size_t i = t.size();
            bool borrow = true;
            // The reverse of the carry: each 0 becomes 9 until a larger digit gives one up, so a
            // tail of 2000 becomes 1999. AllZero has ruled out a borrow that finds no digit.
            while (borrow && i-- > 0) {
                if (t[i] < '1') {
                    t[i] = '9';
                } else {
                    --t[i];
                    borrow = false;
                }
            }
            step.text = t;
        }
        step.disableDown = AllZero(t);
        return step;
    }
    INT64 v = ParseInt64(text);
    if (v != 0) {
        // Subtracted as unsigned, so the lowest INT64 wraps instead of overflowing a signed type.
        v = static_cast<INT64>(static_cast<UINT64>(v) - 1);
        step.text = Counted(v, limit);
    }
    // Going from 1 to 0 returns the zero text and disables Down in the same step.
    step.disableDown = v == 0;
    return step;
}
