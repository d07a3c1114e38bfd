// Code 39, Code 93, Codabar and the shared layout of the width-driven codes.
#include <gtest/gtest.h>

#include "engine_test_support.h"

using namespace bctest;

namespace {

struct LinearRoundingDpi {
    explicit LinearRoundingDpi(INT dpi) { SetModuleRoundingDpi(dpi); }
    ~LinearRoundingDpi() { SetModuleRoundingDpi(0); }
};

ResultPtr Code39(std::string_view data, BOOL fullAscii, BOOL check, double width = 60, float ratio = 3, float gap = 1,
                 INT quiet = 10, BOOL round = 0, BOOL readable = 1)
{
    LOGFONTA font = Font();
    double w = width, h = 20;
    return ResultPtr(GenerateCode39(nullptr, &w, &h, 25400, nullptr, fullAscii, data, ratio, gap, quiet, 0, check,
                                    readable, &font, 0, round));
}

ResultPtr Code93(std::string_view data, BOOL fullAscii, BOOL checks)
{
    LOGFONTA font = Font();
    double w = 60, h = 20;
    return ResultPtr(GenerateCode93(nullptr, &w, &h, 25400, nullptr, fullAscii, data, 10, 0, checks, 1, &font, 0, 0));
}

ResultPtr Codabar(std::string_view data, BOOL check, double width = 60, float gap = 1, INT quiet = 10)
{
    LOGFONTA font = Font();
    double w = width, h = 20;
    const float ratio = 3;
    return ResultPtr(
        GenerateCodabar(nullptr, &w, &h, 25400, nullptr, 0, data, ratio, gap, quiet, 0, check, 1, &font, 0, 0));
}

// The light gap between character `index` and the next one, in units: the
// space after the last of its five (Code 39) or four (Codabar) bars.
INT GapAfter(const BarCodeResult* r, int barsPerChar, int index)
{
    const auto bars = Bars(r);
    const size_t last = static_cast<size_t>(barsPerChar * (index + 1) - 1);
    return bars[last + 1].left - bars[last].right;
}

TEST(Code39, CheckCharacterModulo43)
{
    // CODE39: 12 + 24 + 13 + 14 + 3 + 9 = 75, 75 mod 43 = 32 (W).
    const ResultPtr checked = Code39("CODE39", 1, 1);
    EXPECT_EQ(Text(checked.get()), "*CODE39W*");
    EXPECT_TRUE(SameBars(checked.get(), Code39("CODE39W", 1, 0).get()));
}

TEST(Code39, FullAsciiConversion)
{
    EXPECT_EQ(ConvertCode39FullAscii("a!b"), "+A/A+B");
    EXPECT_EQ(ConvertCode39FullAscii("\\NULAB"), "%UAB");
    EXPECT_EQ(ConvertCode39FullAscii("\\\\"), "%L");
    EXPECT_EQ(ConvertCode39FullAscii("\\X"), "%LX");
    EXPECT_EQ(ConvertCode39FullAscii("\\SOH\\SO\\SP\\DEL"), "$A$N %T");
    EXPECT_EQ(ConvertCode39FullAscii("$%+/-. 9Z"), "/D/E/K/O-. 9Z");
    EXPECT_EQ(Text(Code39("a!b", 1, 0).get()), "*a!b*"); // the line shows the data as typed
    // Without the conversion lower-case letters are spaces.
    EXPECT_TRUE(SameBars(Code39("abc", 0, 0).get(), Code39("   ", 0, 0).get()));
}

TEST(Code39, RatioAndGapLimits)
{
    EXPECT_TRUE(SameBars(Code39("AB", 1, 0, 60, 4).get(), Code39("AB", 1, 0, 60, 3).get()));
    EXPECT_TRUE(SameBars(Code39("AB", 1, 0, 60, 3, 0.5f).get(), Code39("AB", 1, 0, 60, 3, 1).get()));
    // Data A: three characters, 45 modules plus two gaps; quiet zone 22.
    // Module 0.3 mm: a gap of 5 becomes 3 modules.
    const ResultPtr at03 = Code39("A", 1, 0, (55 + 44) * 0.3, 3, 5, 22);
    EXPECT_NEAR(GapAfter(at03.get(), 5, 0), 900, 2);
    // Module 0.6 mm: 3 modules are 1.8 mm, so the gap becomes 1.34 mm.
    const ResultPtr at06 = Code39("A", 1, 0, (55 + 22) * 0.6, 3, 5, 11);
    EXPECT_NEAR(GapAfter(at06.get(), 5, 0), 1340, 2);
}

TEST(Code39, RatioOnThePrinterGrid)
{
    LinearRoundingDpi dpi(300);
    // Module four steps of 0.0833 mm; ratio 2.0 becomes 2.25 (nine steps).
    const ResultPtr r = Code39("A", 1, 0, (36 + 2 + 40) * 0.333, 2, 1, 20, 1);
    const auto bars = Bars(r.get());
    LONG narrow = 1 << 30, wide = 0;
    for (const RECT& b : bars) {
        narrow = std::min(narrow, b.right - b.left);
        wide = std::max(wide, b.right - b.left);
    }
    EXPECT_NEAR(narrow, 333, 1);
    EXPECT_NEAR(wide, 750, 1);
}

TEST(Code93, CheckCharactersCAndK)
{
    // TEST93 gets C = 41 ('+') and K = 6: the same symbol as TEST93+6 without checks.
    const ResultPtr checked = Code93("TEST93", 0, 1);
    EXPECT_TRUE(SameBars(checked.get(), Code93("TEST93+6", 0, 0).get()));
    EXPECT_EQ(Text(checked.get()), "*TEST93*"); // the checks are not shown
    // 91 modules: 10 characters of 9 and the termination bar; 31 bars.
    EXPECT_EQ(Bars(checked.get()).size(), 10u * 3 + 1);
    const auto bars = Bars(checked.get());
    // Width 60 mm: the quiet zone grows to 13 modules, so X = 60 / 117 mm.
    EXPECT_NEAR(bars.back().right - bars.front().left, 91 * 60000.0 / 117, 2);
}

TEST(Code93, FullAsciiConversion)
{
    const std::string shiftPlus(1, static_cast<char>(kCode93ShiftPlus));
    EXPECT_EQ(ConvertCode93FullAscii("a b"), shiftPlus + "A " + shiftPlus + "B");
    EXPECT_EQ(ConvertCode93FullAscii("\\SPq"), " " + shiftPlus + "Q");
    EXPECT_EQ(ConvertCode93FullAscii("$%+/"), "$%+/");
    EXPECT_EQ(ConvertCode93FullAscii("\\\\"), std::string(1, static_cast<char>(kCode93ShiftPercent)) + "L");
    // A data byte 255 stands for the shift character (+).
    EXPECT_TRUE(SameBars(Code93(shiftPlus + "A", 0, 1).get(), Code93("a", 1, 1).get()));
}

TEST(Codabar, CheckCharacterMakesTheSumAMultipleOf16)
{
    // A40156B: 16 + 4 + 0 + 1 + 5 + 6 + 17 = 49; the check value 15 ('+')
    // brings the total to 64.
    const ResultPtr checked = Codabar("A40156B", 1);
    EXPECT_EQ(Text(checked.get()), "A40156+B");
    EXPECT_TRUE(SameBars(checked.get(), Codabar("A40156+B", 0).get()));
    EXPECT_EQ(Text(Codabar("C0000D", 1).get()), "C0000$D"); // 18 + 19 = 37, 37 + 11 = 48
}

TEST(Codabar, DataAsGivenAndReplacedCharacters)
{
    EXPECT_EQ(Text(Codabar("1234", 0).get()), "1234"); // no start or stop letters added
    EXPECT_EQ(Text(Codabar("AEB", 0).get()), "A0B");
    EXPECT_TRUE(SameBars(Codabar("AEB", 0).get(), Codabar("A0B", 0).get()));
}

TEST(Codabar, GapLimits)
{
    // A1B: c2 = 1, c3 = 2; at R = 3: 26 + 11 = 37 modules plus 2 gaps.
    // Module 0.3 mm: gap 5 becomes 3.
    EXPECT_NEAR(GapAfter(Codabar("A1B", 0, (37 + 10 + 44) * 0.3, 5, 22).get(), 4, 0), 900, 2);
    // Module 0.5 mm: gap 3 becomes 1.34 / 0.5 = 2.68 modules.
    EXPECT_NEAR(GapAfter(Codabar("A1B", 0, (37 + 6 + 26) * 0.5, 3, 13).get(), 4, 0), 1340, 2);
    // Module 0.2 mm: gap 7 is limited to 5 and stays (1.0 mm).
    EXPECT_NEAR(GapAfter(Codabar("A1B", 0, (37 + 10 + 64) * 0.2, 7, 32).get(), 4, 0), 1000, 2);
}

TEST(LinearLayout, QuietZoneAndModuleLimits)
{
    // Module 0.5 mm: a 15-module quiet zone stays (6.35 / 0.5 = 12.7).
    const ResultPtr wide = Code39("A", 1, 0, (45 + 2 + 30) * 0.5, 3, 1, 15);
    EXPECT_EQ(Bars(wide.get()).front().left, 7500);
    // A tiny width: module 0.19 mm and a wider symbol than asked for.
    LOGFONTA font = Font();
    double w = 5, h = 20;
    ResultPtr narrow(GenerateCode39(nullptr, &w, &h, 25400, nullptr, 1, "ABC", 3, 1, 10, 0, 0, 1, &font, 0, 0));
    EXPECT_GT(w, 5);
    EXPECT_NEAR(Bars(narrow.get()).front().right - Bars(narrow.get()).front().left, 190, 1);
}

TEST(LinearLayout, HumanReadableLine)
{
    LOGFONTA font = Font();
    double w = 60, h = 20;
    ResultPtr r(GenerateCode39(nullptr, &w, &h, 25400, nullptr, 1, "A B", 3, 1, 10, 0, 0, 1, &font, 0, 0));
    EXPECT_EQ(Text(r.get()), "*AB*");
    const INT W = r->background.right;
    const INT Q = Bars(r.get()).front().left;
    const INT pitch = 12 * 25400 / 72 / 2; // the character width, half the text height
    const INT start = Q + (W - 2 * Q - 5 * pitch) / 2;
    EXPECT_EQ(r->textPositions[0].x, start);             // centred under the bars
    EXPECT_EQ(r->textPositions[2].x, start + 3 * pitch); // the space keeps its place
    EXPECT_EQ(font.lfHeight, -12 * 25400 / 72);          // converted to output units

    // Characters too wide for the bars share their width in a smaller font.
    LOGFONTA big = Font(-200);
    double w2 = 60, h2 = 20;
    ResultPtr squeezed(GenerateCode39(nullptr, &w2, &h2, 25400, nullptr, 1, "AB", 3, 1, 10, 0, 0, 1, &big, 0, 0));
    const INT W2 = squeezed->background.right;
    const INT Q2 = Bars(squeezed.get()).front().left;
    EXPECT_EQ(squeezed->textPositions[0].x, Q2);
    EXPECT_EQ(squeezed->textPositions[1].x, Q2 + (W2 - 2 * Q2) / 4);
    EXPECT_LE(-squeezed->textFont.lfHeight / 2, (W2 - 2 * Q2) / 4);

    // Without the line the bars reach the bottom and no band is reserved.
    const ResultPtr off = Code39("AB", 1, 0, 60, 3, 1, 10, 0, 0);
    EXPECT_EQ(off->textCount, 0);
    EXPECT_EQ(Bars(off.get()).front().bottom, off->background.bottom);
    EXPECT_EQ(off->background.bottom, 20000);
}

// The human-readable line of the width-driven codes lies in even cells,
// centred under the bars and never wider than they are: a short text keeps
// the font's own spacing (not spread letter by letter over a wide code), a
// long one (an EAN-128 element string) shares the bars' width in a smaller
// font so that its characters keep apart.
TEST(LinearLayout, TheReadableLineLiesInEvenCellsWithinTheBars)
{
    struct Case {
        const char* what;
        std::string text;
        double width;
        bool fits; // in the font as given
    };
    const Case cases[] = {
        {"Code 128 on a wide code", "Kavren-128", 120, true},
        {"Code 128 on a narrow code", "Kavren-128", 30, true},
        {"EAN-128's element string", "(01)09501101530003(10)ABC123", 60, false},
        {"a long number in Code 128", "12345678901234567890123456", 40, false}, // two digits a symbol
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LOGFONTA font = Font();
        double w = c.width, h = 30;
        ResultPtr r(GenerateCode128(nullptr, &w, &h, 25400, nullptr, c.text, 10, 0, 1, 1, &font, 0, 0, ""));
        ASSERT_EQ(r->textCount, INT(c.text.size()));
        const auto bars = Bars(r.get());
        const INT left = bars.front().left, right = bars.back().right; // the bars' extent
        const INT pitch = r->textPositions[1].x - r->textPositions[0].x;
        for (INT i = 1; i < r->textCount; ++i) EXPECT_EQ(r->textPositions[i].x - r->textPositions[i - 1].x, pitch);
        const INT lineStart = r->textPositions[0].x, lineEnd = r->textPositions[r->textCount - 1].x + pitch;
        EXPECT_GE(lineStart, left);
        EXPECT_LE(lineEnd, right);
        EXPECT_NEAR(lineStart - left, right - lineEnd, 1); // centred
        const INT characterWidth = -r->textFont.lfHeight / 2;
        if (c.fits) {
            EXPECT_EQ(characterWidth, 12 * 25400 / 72 / 2);
            EXPECT_EQ(pitch, characterWidth);
        } else {
            EXPECT_LT(characterWidth, 12 * 25400 / 72 / 2); // a smaller font
            EXPECT_LE(characterWidth, pitch);
        }
    }
}

TEST(LinearLayout, FullAsciiDataLongerThanTheDialogLimit)
{
    // Every character becomes two: 600 encoded characters from 300 typed.
    const ResultPtr r = Code39(std::string(300, 'a'), 1, 1, 100);
    EXPECT_EQ(Bars(r.get()).size(), (600u + 3) * 5);
    EXPECT_EQ(r->textCount, 303);
}

} // namespace
