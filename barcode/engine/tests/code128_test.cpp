#include <gtest/gtest.h>

#include "engine_test_support.h"

using namespace bctest;

namespace {

std::vector<INT> Values(std::string_view s, BOOL check = 0)
{
    const auto v = BuildCode128Values(s, check);
    return std::vector<INT>(v.begin(), v.end());
}

TEST(Code128, ValueListsAndSetChoices)
{
    struct Case {
        const char* data;
        std::vector<INT> values;
    };
    const Case cases[] = {
        {"12345678", {105, 12, 34, 56, 78}},
        {"1234567", {105, 12, 34, 56, 101, 23}}, // last digit: CODE A and the digit in set A
        {"\\FNC10112345678901231", {105, 102, 1, 12, 34, 56, 78, 90, 12, 31}},
        {"ABC123456", {104, 33, 34, 35, 99, 12, 34, 56}},
        {"ABC12345", {104, 33, 34, 35, 17, 99, 23, 45}}, // odd run: one digit first
        {"a\\NULb", {103, 98, 65, 64, 100, 66}},         // set-A escape before a lower-case letter
        {"\\AX\\AY", {103, 56, 100, 101, 57}},           // \A while A is in force: CODE B, CODE A
        {"\\BHi", {104, 40, 73}},                        // leading \B forces START B
        {"\\C1234", {105, 12, 34}},
        {"\\CR", {104, 101, 77}},                // \CR is not \C: CODE A and CR
        {"A\\\\B", {104, 33, 60, 34}},           // two backslashes: one literal backslash
        {"ab\\Bcd", {103, 100, 65, 66, 67, 68}}, // \B while B is in force changes nothing
        {"x\\HTy", {103, 98, 88, 73, 100, 89}},  // SHIFT for a set-B character before a set-A escape
        {"A\\HT\\LF", {104, 33, 101, 73, 74}},
        {"12", {104, 17, 18}},
        {"", {104}},
        // After digits in set C, what set A cannot hold goes to set B even
        // when a set-A escape follows.
        {"1234a\\HT", {105, 12, 34, 100, 65, 101, 73}},
        {"1234\\DEL\\CR", {105, 12, 34, 100, 95, 101, 77}},
        {"\\FNC1211234ab\\FNC110X1", {105, 102, 21, 12, 34, 100, 65, 66, 102, 17, 16, 56, 17}},
        {"1234`{|}~\\NUL", {105, 12, 34, 100, 64, 91, 92, 93, 94, 101, 64}},
        {"1234A\\HT", {105, 12, 34, 101, 33, 73}}, // set A holds A: the chosen set stays
    };
    for (const Case& c : cases) EXPECT_EQ(Values(c.data), c.values) << c.data;
}

TEST(Code128, CheckCharacter)
{
    EXPECT_EQ(Values("AB", 1), (std::vector<INT>{104, 33, 34, 102}));
    const auto v = Values("12345678", 1);
    EXPECT_EQ(v.back(), (105 + 12 * 1 + 34 * 2 + 56 * 3 + 78 * 4) % 103);
}

TEST(Code128, ChooseSet)
{
    EXPECT_EQ(ChooseCode128Set("abc", 3, kCode128SetB), 0);
    EXPECT_EQ(ChooseCode128Set("1234", 0, kCode128SetB), kCode128SetC);
    EXPECT_EQ(ChooseCode128Set("12345", 0, kCode128SetA), kCode128SetA);
    EXPECT_EQ(ChooseCode128Set("\\FNC1", 0, kCode128SetC), kCode128SetC);
    EXPECT_EQ(ChooseCode128Set("1a", 0, kCode128SetC), kCode128SetB);
    EXPECT_EQ(ChooseCode128Set("1\\NULa", 0, kCode128SetC), kCode128SetA);
    EXPECT_EQ(ChooseCode128Set("a", 0, kCode128SetA), kCode128SetB);
    EXPECT_EQ(ChooseCode128Set("\\ACK", 0, kCode128SetB), kCode128SetA); // at the end of the string
    // From set C, A only for what set A can encode.
    EXPECT_EQ(ChooseCode128Set("a\\HT", 0, kCode128SetC), kCode128SetB);
    EXPECT_EQ(ChooseCode128Set("~\\HT", 0, kCode128SetC), kCode128SetB);
    EXPECT_EQ(ChooseCode128Set("\\DEL\\HT", 0, kCode128SetC), kCode128SetB);
    EXPECT_EQ(ChooseCode128Set("_\\HT", 0, kCode128SetC), kCode128SetA);
    EXPECT_EQ(ChooseCode128Set("\\SOH", 0, kCode128SetC), kCode128SetA);
}

TEST(Code128, WidthFittingRaisesQuietZoneAndModule)
{
    double w = 30, h = 30;
    LOGFONTA font = Font();
    std::string density;
    // Ten values: START B and nine characters.
    ResultPtr r(GenerateCode128(nullptr, &w, &h, 25400, &density, "ABCDEFGHI", 10, 0, 0, 1, &font, 0, 0, ""));
    EXPECT_NEAR(w, 0.19 * 191, 1e-9);
    EXPECT_EQ(r->background.right, 36290);
    const auto bars = Bars(r.get());
    EXPECT_EQ(bars.front().left, 34 * 190); // quiet zone of 34 modules
    EXPECT_EQ(bars.size(), 10u * 3 + 4);
    EXPECT_EQ(density, [] {
        std::string s;
        return *GetDensityText(&s, 0.19f);
    }());
    EXPECT_EQ(font.lfHeight, -12 * 25400 / 72);
}

TEST(Code128, HeightAndHumanReadableLine)
{
    LOGFONTA font = Font();
    double w = 60, h = 5;
    ResultPtr r(GenerateCode128(nullptr, &w, &h, 25400, nullptr, "AB C", 10, 0, 1, 1, &font, 0, 0, ""));
    // Bars raised to the 20 mm minimum; the text band (font height plus one
    // module, X = 60 / 101 with the quiet zone raised to 11) lies below them.
    const INT band = 12 * 25400 / 72 + MmToUnits(60.0 / 101, 25400);
    const auto bars = Bars(r.get());
    EXPECT_EQ(bars.front().bottom, 20000);
    EXPECT_EQ(r->background.bottom, 20000 + band);
    EXPECT_NEAR(h, (20000 + band) / 1000.0, 1e-9);
    EXPECT_EQ(Text(r.get()), "ABC"); // spaces are not kept
    EXPECT_EQ(r->textPositions[0].y, MmToUnits(h + 2 * 60.0 / 101, 25400) - band);

    LOGFONTA f2 = Font();
    double w2 = 60, h2 = 30;
    ResultPtr off(GenerateCode128(nullptr, &w2, &h2, 25400, nullptr, "AB C", 10, 0, 1, 0, &f2, 0, 0, ""));
    EXPECT_EQ(off->textCount, 0);
    EXPECT_EQ(off->text, nullptr);
    EXPECT_EQ(Bars(off.get()).front().bottom, off->background.bottom);
    EXPECT_EQ(off->background.bottom, 30000);
}

TEST(Code128, CornerMarksComeFirst)
{
    LOGFONTA font = Font();
    double w = 60, h = 30;
    ResultPtr r(GenerateCode128(nullptr, &w, &h, 25400, nullptr, "AB", 10, 0, 1, 1, &font, 1, 0, ""));
    ASSERT_EQ(r->bars->nLines, 4 * 3 + 4 + 4); // START B, A, B, check
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r->bars->lpLines[i].nPoints, 7);
    EXPECT_EQ(r->bars->lpLines[0].lpPoints[1].x, 0); // box 0 ends at the symbol's corner
    EXPECT_EQ(r->bars->lpLines[0].lpPoints[0].y, -2000);
}

TEST(Code128, LongDataIsSizedFromTheData)
{
    // Far beyond the dialog's limit: the lists grow with the data.
    std::string data;
    for (int i = 0; i < 2000; ++i) data += static_cast<char>('A' + i % 26);
    LOGFONTA font = Font();
    double w = 100, h = 30;
    ResultPtr r(GenerateCode128(nullptr, &w, &h, 25400, nullptr, data, 10, 0, 1, 1, &font, 0, 0, ""));
    EXPECT_EQ(r->textCount, 2000);
    EXPECT_EQ(r->bars->nLines, (2000 + 2) * 3 + 4);
}

} // namespace

namespace {

TEST(Code128, EscapedBackslashesAreNotEscapes)
{
    // \\NUL is a literal backslash and NUL; \\\NUL a literal backslash and the escape.
    EXPECT_EQ(Values("\\\\NULa"), (std::vector<INT>{104, 60, 46, 53, 44, 65}));
    EXPECT_EQ(Values("\\\\\\NULa"), (std::vector<INT>{103, 60, 64, 100, 65}));
}

} // namespace
