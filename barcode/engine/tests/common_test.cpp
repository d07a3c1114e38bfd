/*
 * Exercises the engine's shared helpers directly (module rounding, density text, string loading,
 * bar trimming, check digits, bar lists, type catalogue) and then whole generators drawing on a
 * recording canvas. Expected values are written out as numbers, so a changed rounding rule or
 * table entry shows up here first. The rounding resolution and the string loader are settings that
 * outlive a call, so the tests that change them put them back before they end. The canvas tests
 * compare the calls a generator made with the bar list it returned.
 */
#include <gtest/gtest.h>

#include "engine_test_support.h"

using namespace bctest;

namespace {

// Holds the rounding resolution for one scope, so that a test that ends early still switches
// rounding off. The destructor sets 0, not the previous value, so guards must not be nested: the
// inner one would end rounding for the outer scope too.
struct RoundingDpi {
    explicit RoundingDpi(INT dpi) { SetModuleRoundingDpi(dpi); }
    ~RoundingDpi() { SetModuleRoundingDpi(0); }
};

TEST(ModuleRounding, RoundsToThePrinterGrid)
{
    struct Case {
        INT dpi;
        double module;
        double expected;
        INT steps;
    };
    // At 200 dpi the grid step is 0.125 mm, so 0.26 becomes two steps, 0.25. At 1200 dpi the step
    // is 0.0208 mm: 0.2 / 0.0208 is about 9.6, hence ten steps and 0.208. Resolutions 0 and 150
    // leave the width as it is and report 0 steps.
    const Case cases[] = {
        {200, 0.19, 0.25, 2},                        // the lower multiple 0.125 lies below 0.19 mm
        {200, 0.30, 0.25, 2},                        // |0.375 - 0.30| > 0.0625
        {200, 0.26, 0.25, 2},    {200, 0.5, 0.5, 4}, // on the grid: unchanged
        {300, 0.333, 0.3332, 4}, {1200, 0.2, 0.208, 10}, {0, 0.3, 0.3, 0}, {150, 0.3, 0.3, 0},
    };
    for (const Case& c : cases) {
        RoundingDpi dpi(c.dpi);
        EXPECT_NEAR(RoundModuleWidth(c.module), c.expected, 1e-9) << c.dpi << " " << c.module;
        // The step count takes no width of its own, so it has to be read after the rounding it
        // belongs to and before the guard resets the resolution.
        EXPECT_EQ(GetModuleStepCount(), c.steps) << c.dpi << " " << c.module;
    }
}

TEST(DensityText, ClassesByModuleWidth)
{
    // The limits are not symmetrical: 0.25 already belongs to the wider class, while 0.5 still
    // belongs to the narrower one.
    EXPECT_EQ(GetDensityTextId(0.24f), 18u);
    EXPECT_EQ(GetDensityTextId(0.25f), 19u);
    EXPECT_EQ(GetDensityTextId(0.40f), 20u);
    EXPECT_EQ(GetDensityTextId(0.5f), 20u);
    EXPECT_EQ(GetDensityTextId(0.51f), 21u);
    std::string s;
    EXPECT_EQ(GetDensityText(&s, 0.2f), &s);
    EXPECT_FALSE(s.empty());
    EXPECT_EQ(GetDensityText(nullptr, 0.2f), nullptr);
}

TEST(EngineStrings, LoaderFirstThenBuiltInTruncatedTo255)
{
    std::string s;
    LoadResString(&s, 20);
    const std::string builtIn = s;
    // Returning false hands the id back to the built-in table, which is why id 117 still yields a
    // text while this loader is installed.
    SetBarCodeStringLoader([](UINT id, std::string* out) {
        if (id != 20) return false;
        *out = std::string(300, 'x');
        return true;
    });
    LoadResString(&s, 20);
    EXPECT_EQ(s, std::string(255, 'x'));
    LoadResString(&s, 117);
    EXPECT_FALSE(s.empty());
    // Without this reset, later tests in the same process would go on receiving the row of x's for
    // id 20.
    SetBarCodeStringLoader(nullptr);
    LoadResString(&s, 20);
    EXPECT_EQ(s, builtIn);
}

TEST(ReduceBarWidth, NarrowsBothEdgesAndKeepsOneUnit)
{
    RECT bar{7, 0, 9, 100};
    ReduceBarWidth(0, 1, 25400, 0, &bar);
    EXPECT_EQ(bar.left, 7); // no reduction: the generator's edges stay
    EXPECT_EQ(bar.right, 9);
    // At 25400 units per inch 1 mm is 1000 units, so the extent is 0 to 1000 and a reduction of
    // 100 takes 50 from each side. The edges come from the millimetre arguments: the 7 and 9
    // already in the rectangle are overwritten.
    ReduceBarWidth(0, 1, 25400, 100, &bar);
    EXPECT_EQ(bar.left, 50);
    EXPECT_EQ(bar.right, 950);
    // Larger than the bar: one unit in the middle of the unreduced extent.
    ReduceBarWidth(0, 0.1, 25400, 5000, &bar);
    EXPECT_EQ(bar.left, 50);
    EXPECT_EQ(bar.right, 51);
    EXPECT_EQ(bar.top, 0);
    EXPECT_EQ(bar.bottom, 100);
}

TEST(EanCheckDigits, FromTheRegister)
{
    EanDigitRegister reg{};
    // The register is filled from slot 12 downwards and the check digit goes into the slot after
    // the last digit: slot 0 for EAN-13, slot 5 for EAN-8. Here the weighted sum is 89, so the
    // check digit is 1.
    const int digits[12] = {4, 0, 0, 6, 3, 8, 1, 3, 3, 3, 9, 3}; // slots 12 down to 1
    for (int i = 0; i < 12; ++i) reg.digits[12 - i] = digits[i];
    EXPECT_EQ(ComputeEan13CheckDigit(reg), 1);
    EXPECT_EQ(reg.digits[0], 1);

    EanDigitRegister r8{};
    const int d8[7] = {9, 6, 3, 8, 5, 0, 7}; // slots 12 down to 6
    for (int i = 0; i < 7; ++i) r8.digits[12 - i] = d8[i];
    EXPECT_EQ(ComputeEan8CheckDigit(r8), 4);
    EXPECT_EQ(r8.digits[5], 4);
}

TEST(CheckDigits, WeightedModuloTenCountsTheWeightFromTheRightmostDigit)
{
    // The two-of-five weight is a setting: any positive number, not only 3.
    struct Case {
        const char* digits;
        INT weight;
        INT expected;
    } cases[] = {
        {"590123412345", 3, 7}, // the GS1 example
        {"12", 3, 3},           // 3 × 2 + 1, not 3 × 1 + 2
        {"12345", 1, 5},        // 15
        {"12345", 7, 1},        // 7 × (5 + 3 + 1) + (4 + 2) = 69
        {"9", 2147483647, 7},   // 9 × (2^31 - 1) ends in 3: the sum does not wrap
        {"", 3, 0},
    };
    for (const Case& c : cases) {
        const std::string d = c.digits;
        // The callback counts from the right: index 0 is the last digit, the one that takes the
        // weight.
        EXPECT_EQ(WeightedMod10CheckDigit(d.size(), c.weight, [&](size_t i) { return d[d.size() - 1 - i] - '0'; }),
                  c.expected)
            << c.digits << " weight " << c.weight;
    }
}

TEST(BarList, RectanglesBecomeClosedLinesAndCornerMarks)
{
    const RECT rects[5] = {
        {0, 0, 100, 100}, {200, 0, 300, 100}, {200, 200, 300, 300}, {0, 200, 100, 300}, {10, 20, 30, 40}};
    BarList* plain = BuildBarList(rects + 4, 1, 0);
    ASSERT_EQ(plain->nLines, 1);
    const BarLine& l = plain->lpLines[0];
    ASSERT_EQ(l.nPoints, 5);
    EXPECT_EQ(l.bClosed, 1);
    const POINT expected[5] = {{10, 20}, {30, 20}, {30, 40}, {10, 40}, {10, 20}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(l.lpPoints[i].x, expected[i].x);
        EXPECT_EQ(l.lpPoints[i].y, expected[i].y);
        EXPECT_EQ(l.lpTypes[i], i == 4 ? 100 : 1);
    }
    FreeBarList(plain);

    // With the flag set, the first four rectangles become L-shaped marks of seven points, and the
    // fifth stays an ordinary bar of five.
    BarList* marked = BuildBarList(rects, 5, 1);
    ASSERT_EQ(marked->nLines, 5);
    for (int i = 0; i < 4; ++i) {
        const BarLine& m = marked->lpLines[i];
        ASSERT_EQ(m.nPoints, 7);
        EXPECT_EQ(m.lpPoints[0].x, m.lpPoints[6].x);
        EXPECT_EQ(m.lpPoints[0].y, m.lpPoints[6].y);
        EXPECT_EQ(m.lpTypes[6], 100);
    }
    // Mark 0 keeps the arms that touch the corner (100, 100): d = 80.
    const POINT mark0[7] = {{80, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 80}, {80, 80}, {80, 0}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(marked->lpLines[0].lpPoints[i].x, mark0[i].x);
        EXPECT_EQ(marked->lpLines[0].lpPoints[i].y, mark0[i].y);
    }
    EXPECT_EQ(marked->lpLines[4].nPoints, 5);
    FreeBarList(marked);
    FreeBarList(nullptr);
    FreeBarCodeResult(nullptr);
}

TEST(Catalogue, TwentyTypes)
{
    EXPECT_EQ(GetBarCodeTypeInfo(-1), nullptr);
    EXPECT_EQ(GetBarCodeTypeInfo(20), nullptr);
    for (INT t = 0; t < kBarCodeTypeCount; ++t) {
        ASSERT_NE(GetBarCodeTypeInfo(t), nullptr);
        EXPECT_EQ(GetBarCodeTypeInfo(t)->type, t);
    }
    EXPECT_EQ(GetBarCodeTypeInfo(0)->generator, BarCodeGenerator::TwoOfFiveFiveElement);
    EXPECT_EQ(GetBarCodeTypeInfo(0)->variant, 1);
    EXPECT_EQ(GetBarCodeTypeInfo(4)->variant, 2);
    EXPECT_EQ(GetBarCodeTypeInfo(13)->itfLength, 14);
    EXPECT_EQ(GetBarCodeTypeInfo(16)->generator, BarCodeGenerator::Code128);
}

TEST(Canvas, GeneratorsDrawWhatTheyCompute)
{
    RecordingCanvas canvas;
    LOGFONTA font = Font();
    double w = 60, h = 20;
    ResultPtr r(GenerateCode39(&canvas, &w, &h, 1152, nullptr, 1, "AB", 3, 1, 10, 0, 1, 1, &font, 1, 0));
    ASSERT_EQ(canvas.fits.size(), 1u);
    EXPECT_EQ(canvas.fits[0].right, r->background.right);
    EXPECT_EQ(canvas.fits[0].bottom, r->background.bottom);
    // The returned list counts the four corner marks as lines, whereas the canvas counts them
    // apart from the bars.
    EXPECT_EQ(canvas.DarkBars() + 4, static_cast<size_t>(r->bars->nLines));
    EXPECT_EQ(canvas.cornerMarks, 4);
    EXPECT_EQ(canvas.texts.size(), 5u); // *AB, check character, *
    EXPECT_EQ(canvas.unitsPerInch, 1152);
}

} // namespace

namespace {

TEST(Canvas, EveryTypeDrawsItsBarsOnce)
{
    for (INT type = 0; type < kBarCodeTypeCount; ++type) {
        RecordingCanvas canvas;
        // Type 19 gets data enclosed in letters; the twelve digits serve for the other types.
        const std::string data = type == 19 ? "A123456B" : "123456789012";
        ResultPtr r(GenerateType(type, data, &canvas, 1152, 1));
        ASSERT_TRUE(r) << type;
        EXPECT_EQ(canvas.fits.size(), 1u) << type;
        EXPECT_EQ(canvas.cornerMarks, 4) << type;
        EXPECT_EQ(canvas.DarkBars() + 4, static_cast<size_t>(r->bars->nLines)) << type;
        EXPECT_GE(canvas.fontsSet, 1) << type;
        EXPECT_FALSE(canvas.texts.empty()) << type;
        EXPECT_EQ(r->hasBackground, 1);
        EXPECT_EQ(r->barColor, 0u);
        EXPECT_EQ(r->backgroundColor, 0xFFFFFFu);
        EXPECT_EQ(r->label, nullptr);
    }
}

TEST(Generators, AbsurdSizesStayDefined)
{
    for (INT type = 0; type < kBarCodeTypeCount; ++type) {
        const BarCodeTypeInfo* info = GetBarCodeTypeInfo(type);
        if (info->generator != BarCodeGenerator::Code39 && info->generator != BarCodeGenerator::TwoOfFiveFamily)
            continue;
        // These values do not fit an integer once scaled, and C++ leaves such a conversion
        // undefined, so they must be limited first. The test asks for a result, not for particular
        // sizes.
        LOGFONTA font = Font(-2000000000);
        double w = 1e300, h = -1e300;
        ResultPtr r(
            info->generator == BarCodeGenerator::Code39
                ? GenerateCode39(nullptr, &w, &h, 25400, nullptr, 1, "AB", 3, 1, 2000000000, 1e9, 1, 1, &font, 1, 1)
                : Generate2of5Family(nullptr, &w, &h, 25400, nullptr, info->variant, 3, "12", 1, 2000000000, 3, 1e9, 1,
                                     &font, 1, 1));
        EXPECT_TRUE(r);
    }
}

} // namespace
