/*
 * Checks the counting of a number held as text, as done by an up and a down button next to an edit
 * field. Each step takes the text and the field's length limit and returns the new text, or none
 * when nothing changes, along with flags for disabling a button at the end of the range. Limits up
 * to 18 digits pad the result with zeros to the full width, longer ones don't, and numbers too
 * long for 64 bits are counted digit by digit.
 */
#include <gtest/gtest.h>

#include <limits>

#include "barcode/ui/data_counter.h"

namespace {

TEST(DataCounter, ParsesLikeTheSystemsTextConversion)
{
    // Leading blanks and a sign are accepted and parsing stops at the first other character; with
    // no digit at all the result is 0.
    EXPECT_EQ(ParseInt64("  42abc"), 42);
    EXPECT_EQ(ParseInt64("-17"), -17);
    EXPECT_EQ(ParseInt64("+8"), 8);
    EXPECT_EQ(ParseInt64("x1"), 0);
    EXPECT_EQ(ParseInt64("9223372036854775807"), std::numeric_limits<INT64>::max());
    EXPECT_EQ(ParseInt64("9223372036854775808"), std::numeric_limits<INT64>::min()); // wraps
}

TEST(DataCounter, LimitIsExactAndSaturatesFrom19Digits)
{
    EXPECT_EQ(CounterLimit(0), 0);
    EXPECT_EQ(CounterLimit(1), 9);
    EXPECT_EQ(CounterLimit(12), 999999999999);
    // A floating-point 10^N - 1 rounds to 10^N from 16 digits on.
    EXPECT_EQ(CounterLimit(16), 9999999999999999);
    EXPECT_EQ(CounterLimit(18), 999999999999999999);
    // 19 nines exceed the largest 64-bit value, 9223372036854775807, so 18 is the last length with
    // an exact limit.
    for (INT n : {19, 20, 64, 255, 100000}) EXPECT_EQ(CounterLimit(n), std::numeric_limits<INT64>::max()) << n;
}

TEST(DataCounter, CountsWithinTheEditLimit)
{
    struct Case {
        const char* text;
        INT limit;
        bool up;
        const char* result; // null: unchanged
        bool disables;      // the pressed button
    };
    // A step that lands on the limit returns its text and disables the button at once; pressing
    // again changes nothing. "1234567" is first cut to "12345" and then counted. In "-004" the
    // sign comes on top of the three padded digits.
    const Case cases[] = {
        {"000000000099", 12, true, "000000000100", false},
        {"999999999998", 12, true, "999999999999", true},
        {"999999999999", 12, true, nullptr, true},
        {"1", 12, false, "000000000000", true},
        {"0", 12, false, nullptr, true},
        {"42", 12, false, "000000000041", false},
        {"", 5, true, "00001", false},
        {"00012345", 5, true, "12346", false}, // leading zeros beyond the limit go
        {"1234567", 5, true, "12346", false},  // cut to the limit
        {"5", 255, true, "6", false},          // no padding beyond 18 digits
        {"5", 255, false, "4", false},
        {"999999999999999999", 255, true, "1000000000000000000", false},
        {"999999999999999999", 18, true, nullptr, true},
        {"-5", 3, true, "-004", false},
    };
    for (const Case& c : cases) {
        const CounterStep s = c.up ? CounterUp(c.text, c.limit) : CounterDown(c.text, c.limit);
        EXPECT_EQ(s.text.has_value(), c.result != nullptr) << c.text << " limit " << c.limit;
        if (c.result && s.text) {
            EXPECT_EQ(*s.text, c.result) << c.text;
        }
        EXPECT_EQ(c.up ? s.disableUp : s.disableDown, c.disables) << c.text << " limit " << c.limit;
        // A step must not disable the opposite button, even when it reaches an end.
        EXPECT_FALSE(c.up ? s.disableDown : s.disableUp) << c.text;
    }
}

TEST(DataCounter, LongNumbersCountAsDigitStrings)
{
    // 255 is the designer's limit for free-length codes.
    EXPECT_EQ(*CounterUp("1234567890123456789", 255).text, "1234567890123456790");
    // The carry lengthens the text from 19 to 20 digits, whereas leading zeros in the next case
    // absorb it and the width stays.
    EXPECT_EQ(*CounterUp("9999999999999999999", 255).text, "10000000000000000000");
    EXPECT_EQ(*CounterUp("00000000000000000009", 255).text, "00000000000000000010");
    EXPECT_FALSE(CounterUp("9999999999999999999", 255).disableUp);
    // Borrowing keeps the width, so a leading zero remains where the 1 was.
    EXPECT_EQ(*CounterDown("10000000000000000000", 255).text, "09999999999999999999");
    EXPECT_EQ(*CounterDown("1234567890123456790", 255).text, "1234567890123456789");

    // Reaching zero still returns a text and disables the button; starting at zero returns none.
    const CounterStep toZero = CounterDown("0000000000000000001", 255);
    EXPECT_EQ(*toZero.text, "0000000000000000000");
    EXPECT_TRUE(toZero.disableDown);
    const CounterStep atZero = CounterDown("0000000000000000000", 255);
    EXPECT_FALSE(atZero.text.has_value());
    EXPECT_TRUE(atZero.disableDown);
    // 2^64 + 1 wraps to 1 as a 64-bit number; the digits decide.
    const CounterStep wrapped = CounterDown("18446744073709551617", 255);
    EXPECT_EQ(*wrapped.text, "18446744073709551616");
    // Judged by the wrapped value 1, this step would have reached zero and disabled the button.
    EXPECT_FALSE(wrapped.disableDown);
}

} // namespace
