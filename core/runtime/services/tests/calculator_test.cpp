/*
 * Runs calCalculate over tables of expressions, caller keywords and random arithmetic, checking
 * both the return code and the value. Calc wraps the call for nearly all tests. The random test
 * builds text with RandomExpression and compares the calculator with Reference, a small separate
 * evaluator. A return code of 1 does not mean that the text was well formed: many malformed texts
 * give 1 with the value 0.
 */
#include "kmf/runtime/calc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>

namespace {

struct Eval {
    int rc;
    double value;
};

// The copy is needed because calCalculate takes a writable buffer. The odd starting value shows up
// in a comparison if the calculator leaves the result unwritten.
Eval Calc(const std::string& text, calKWItem* table = nullptr, void* user = nullptr)
{
    std::string copy = text;
    double value = -12345.0;
    const int rc = calCalculate(copy.data(), &value, table, user);
    return {rc, value};
}

struct Case {
    const char* text;
    double value;
    int rc;
};

TEST(Calculator, TableOfExpressions)
{
    // The rows pin down behaviour that is easy to change by accident. Powers group from the left,
    // so 2^3^2 is 8^2 = 64. The # operator cuts its operands to integers, so 7.9#2.5 is 7#2 = 1,
    // and 5#0.5 divides by 0 and answers 0, while a plain 5#0 answers 1. Angles are in degrees, a
    // comma is a decimal point, and halves round upwards: 2.5 to 3, -2.5 to -2.
    const Case cases[] = {
        {"2+3*4", 14, 1},
        {"(2+3)*4", 20, 1},
        {"2^3^2", 64, 1},
        {"7#3", 1, 1},
        {"7.9#2.5", 1, 1},
        {"1,5*2", 3, 1},
        {".5", 0.5, 1},
        {"10/0", 0, 1},
        {"5#0", 0, 1},
        {"5#0.5", 0, 0},
        {"-5+3", -2, 1},
        {"2*-3", 0, 1},
        {"sin30", 0.5, 1},
        {"sin(30)", 0.5, 1},
        {"SIN(30)", 0.5, 1},
        {"cos60", 0.5, 1},
        {"tg45", 1, 1},
        {"atg1", 45, 1},
        {"3.14159265358979rad", 180, 1},
        {"rad", 0, 0},
        {"round2.5", 3, 1},
        {"round(-2.5)", -2, 1},
        {"trunc(-2.7)", -2, 1},
        {"round-2.5", -2.5, 1},
        {"(1+2", 3, 1},
        {"1+2)", 3, 1},
        {"", 0, 1},
        {"foo", 0, 1},
        {"5 foo", 5, 1},
        {"sin 30", 0, 1},
        {"1.2.3", 0, 1}, // 1.2 and .3: two operands
        {"2*(-5)", -10, 1},
        {"10-(-2)", 12, 1},
        {"sin(30)+1", 1.5, 1},
        {"sin30*2", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Eval e = Calc(c.text);
        EXPECT_EQ(e.rc, c.rc);
        EXPECT_NEAR(e.value, c.value, 1e-9);
    }
}

TEST(Calculator, NullArgumentsLeaveResultUntouched)
{
    // A value that no failed call would produce, so that any write to it is seen.
    double value = 7.0;
    EXPECT_EQ(calCalculate(nullptr, &value, nullptr, nullptr), 0);
    EXPECT_EQ(value, 7.0);
    char text[] = "1+1";
    EXPECT_EQ(calCalculate(text, nullptr, nullptr, nullptr), 0);
}

TEST(Calculator, DeepNestingIsBoundedByTheTextLength)
{
    // 585 nested words fit in 4096 bytes; one byte more is refused before
    // any recursion starts.
    std::string nested;
    for (int i = 0; i < 585; ++i) nested += "trunc(";
    nested += "2";
    // 585 words of 6 characters and the digit make 3511; filling up to 4096 adds 585 closing
    // brackets, exactly one for each word.
    nested.resize(4096, ')');
    EXPECT_EQ(Calc(nested).rc, 1);
    EXPECT_DOUBLE_EQ(Calc(nested).value, 2.0);
    const Eval tooLong = Calc(nested + " ");
    EXPECT_EQ(tooLong.rc, 0);
    // The refusal still writes 0 over Calc's starting value.
    EXPECT_EQ(tooLong.value, 0.0);
}

TEST(Calculator, IntegerConversionsNeverTrap)
{
    // Operands of # and results of round and trunc must fit a 32-bit int, otherwise the value is
    // 0. INT_MIN is written as 0-2147483648. Its remainder by 7 is -2, because 7*306783378 is
    // 2147483646 and the sign follows the left operand.
    const Case cases[] = {
        {"2147483647#2", 1, 1},
        {"2147483648#2", 0, 1},         // left operand does not fit: malformed
        {"7#4294967296", 0, 1},         // right operand does not fit
        {"(0-2147483648)#(0-1)", 0, 0}, // INT_MIN # -1: an error, not a trap
        {"(0-2147483648)#7", -2, 1},
        {"trunc(1e)", 1, 1},
        {"trunc(3000000000)", 0, 1},
        {"round(2147483647)", 2147483647, 1},
        {"round(2147483648)", 0, 1},
        {"round(2147483646)", 2147483646, 1},
        {"trunc(0-2147483648)", -2147483648.0, 1},
        {"10^400#2", 0, 1}, // infinity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Eval e = Calc(c.text);
        EXPECT_EQ(e.rc, c.rc);
        EXPECT_NEAR(e.value, c.value, 1e-9);
    }
}

// Keywords of the caller: a suffix that scales the top operand and a named
// value; the search follows a closing entry's continuation.
int Milli(double* top, int* replace, char*, double*, calKWItem*, void*, const char*)
{
    *top *= 1000.0;
    *replace = 1;
    return 0;
}
// Returning 1 hands *result over as a new operand, which is why "2 answer" ends with two. The name
// arrives as the table spells it, and the word must start in lower case even when the text says
// "ANSWERS".
int Answer(double*, int*, char* word, double* result, calKWItem*, void* user, const char* name)
{
    EXPECT_STREQ(name, "answer");
    EXPECT_EQ(std::string(word).rfind("answer", 0), 0u);
    *result = *static_cast<double*>(user);
    return 1;
}

TEST(Calculator, CallerKeywords)
{
    // The closing entry of table has no name but points to more, so "answer" is found only if the
    // search goes on there. In "(2+3k)*4" the suffix applies to the 3 alone: (2+3000)*4 = 12008.
    calKWItem more[] = {{"answer", &Answer, nullptr}, {nullptr, nullptr, nullptr}};
    calKWItem table[] = {{"k", &Milli, nullptr}, {nullptr, nullptr, more}};
    double user = 42.0;
    const Case cases[] = {
        {"2k", 2000, 1},     {"2 K", 2000, 1},   {"(2+3k)*4", 12008, 1}, // the ")" after the suffix still closes
        {"answer+1", 43, 1}, {"ANSWERS", 42, 1},                         // prefix match
        {"k", 0, 0},                                                     // replaces a missing operand
        {"2 answer", 0, 1},                                              // two operands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Eval e = Calc(c.text, table, &user);
        EXPECT_EQ(e.rc, c.rc);
        EXPECT_NEAR(e.value, c.value, 1e-9);
    }
}

// An independent recursive-descent evaluator of + - * / and parentheses over
// integers; nullopt for a division by zero.
class Reference {
public:
    explicit Reference(const std::string& text) : s_(text) {}
    std::optional<double> Run()
    {
        const double v = Sum();
        if (!ok_) return std::nullopt;
        return v;
    }

private:
    double Sum()
    {
        double v = Product();
        while (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) {
            const char op = s_[p_++];
            const double r = Product();
            v = op == '+' ? v + r : v - r;
        }
        return v;
    }
    double Product()
    {
        double v = Factor();
        while (p_ < s_.size() && (s_[p_] == '*' || s_[p_] == '/')) {
            const char op = s_[p_++];
            const double r = Factor();
            if (op == '*') {
                v *= r;
            } else {
                // Parsing goes on after a division by zero so that p_ stays in step with the text;
                // ok_ stays false and Run then discards the value.
                if (r == 0.0)
                    ok_ = false;
                else
                    v /= r;
            }
        }
        return v;
    }
    double Factor()
    {
        if (s_[p_] == '(') {
            ++p_;
            const double v = Sum();
            ++p_; // ')'
            return v;
        }
        double v = 0;
        while (p_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_]))) v = v * 10 + (s_[p_++] - '0');
        return v;
    }
    std::string s_;
    size_t p_ = 0;
    bool ok_ = true;
};

// Builds a number from 0 to 99 or two smaller expressions joined by an operator, at most depth
// levels deep. A right side left without brackets regroups by precedence, so the text need not
// mean the tree it was built from.
std::string RandomExpression(std::mt19937& rng, int depth)
{
    std::uniform_int_distribution<int> pick(0, 9);
    if (depth == 0 || pick(rng) < 3) return std::to_string(std::uniform_int_distribution<int>(0, 99)(rng));
    const char ops[] = "+-*/";
    std::string text = RandomExpression(rng, depth - 1);
    text += ops[pick(rng) % 4];
    // Built in its own statement, which fixes the order in which random numbers are drawn.
    const std::string right = RandomExpression(rng, depth - 1);
    if (pick(rng) < 4)
        text += "(" + right + ")";
    else
        text += right;
    if (pick(rng) < 2) return "(" + text + ")";
    return text;
}

TEST(Calculator, AgreesWithReferenceOnRandomArithmetic)
{
    // A fixed seed repeats the same expressions from run to run.
    std::mt19937 rng(20261216);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = RandomExpression(rng, 4);
        SCOPED_TRACE(text);
        const std::optional<double> expected = Reference(text).Run();
        const Eval e = Calc(text);
        EXPECT_EQ(e.rc, 1);
        if (!expected) {
            // One division by zero anywhere makes the whole result 0, still with return code 1.
            EXPECT_EQ(e.value, 0.0);
        } else if (std::isfinite(*expected)) {
            // The tolerance grows with the result, as a fixed 1e-9 would be too strict for large
            // products.
            EXPECT_NEAR(e.value, *expected, 1e-9 * std::max(1.0, std::fabs(*expected)));
        }
    }
}

} // namespace
