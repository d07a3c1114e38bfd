/*
 * Checks the colour tables, the transform between RGB and the hue, luminance and chroma planes,
 * and the histogram helpers against worked values and general properties. The tables are
 * process-wide, built once for the suite and then only read, so the fixture tests do not depend on
 * one another's order. The gamut checks rebuild channel values from the chroma tables and compare
 * them with the stored limits. The histogram tests need no tables and stand outside the fixture.
 */
#include "test_util.h"

using namespace pixtune;

namespace {

class TablesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        BuildColorTables();
        ExpandGamutTable();
        BuildRatioTable();
    }
};

struct TransformCase {
    int r, g, b;
    int lum, hue, chroma;
    int backR, backG, backB;
};

TEST_F(TablesTest, ForwardTransformAndWriteBack)
{
    const TransformCase cases[] = {
        {255, 255, 255, 255, 191, 1, 255, 255, 255}, // the 716 coefficient leaves greys at Dr -1
        {128, 128, 128, 128, 191, 1, 128, 128, 128}, {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {255, 0, 0, 76, 80, 193, 253, 0, 1}, // saturated colours do not round-trip exactly
        {0, 0, 255, 28, 249, 227, 0, 4, 252},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.r << "," << c.g << "," << c.b);
        const PlanePixel p = PixelToPlanes(c.r, c.g, c.b);
        EXPECT_EQ(p.lum, c.lum);
        EXPECT_EQ(p.hue, c.hue);
        EXPECT_EQ(p.chroma, c.chroma);
        std::uint8_t out[3];
        PlanesToPixel(p.lum, p.hue, p.chroma, out);
        EXPECT_EQ(out[0], c.backR);
        EXPECT_EQ(out[1], c.backG);
        EXPECT_EQ(out[2], c.backB);
    }
}

TEST_F(TablesTest, WholeImageTransformRoundTripsGreysAndClampsPerChannel)
{
    pt_test::Image im(4, 2);
    im.Fill([](int x, int y) { return pt_test::Rgb{x * 60 + y, x * 60 + y, x * 60 + y}; });
    EnhanceContext ctx;
    ctx.pixels = im.px.data();
    ctx.width = 4;
    ctx.height = 2;
    ctx.rowSize = 12;
    ASSERT_TRUE(ctx.hue.Alloc(8) && ctx.lum.Alloc(8) && ctx.chroma.Alloc(8));
    const auto before = im.px;
    RgbToPlanes(im.px.data(), ctx.hue.get(), ctx.lum.get(), ctx.chroma.get(), 4, 2, 12);
    PlanesToRgb(ctx);
    EXPECT_EQ(im.px, before);
    // A chroma beyond the cube is clamped per channel, not scaled.
    ctx.lum.get()[0] = 200;
    ctx.hue.get()[0] = 0;
    ctx.chroma.get()[0] = 200;
    PlanesToRgb(ctx);
    // Hue 0 points along blue: red stays at 200, green loses its share and blue would reach about
    // 400. Scaling the chroma to fit would have moved green too.
    EXPECT_EQ(im.px[0], 200);
    EXPECT_EQ(im.px[1], 200 - GreenMixTable[0][200]);
    EXPECT_EQ(im.px[2], 255);
}

TEST_F(TablesTest, HueNeverReaches255ButTablesCoverIt)
{
    int maxHue = 0;
    for (int r = 0; r < 256; r += 1)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; ++b) maxHue = std::max<int>(maxHue, PixelToPlanes(r, g, b).hue);
    EXPECT_LT(maxHue, 255);
    // Hue 255 is one step past a full turn: the same direction as hue 0.
    EXPECT_EQ(ChromaCosTable[255][100], ChromaCosTable[0][100]);
}

TEST_F(TablesTest, GamutRowsOfTheTable)
{
    struct Row {
        int y, hue, limit;
    };
    // Limits within two units of the stated rows.
    for (const Row& r : {Row{128, 0, 126}, Row{128, 64, 126}, Row{50, 0, 204}, Row{200, 128, 200}}) {
        SCOPED_TRACE(::testing::Message() << "Y " << r.y << " hue " << r.hue);
        EXPECT_NEAR(GamutTable[r.y][r.hue].limit, r.limit, 2);
        EXPECT_GE(GamutTable[r.y][r.hue].reference, 1);
    }
    // Luminance 2 is inside the covered range of 2 to 249, yet a single hue can still have no
    // data; both fields are then -1.
    EXPECT_EQ(GamutTable[2][96].limit, -1);
    EXPECT_EQ(GamutTable[2][96].reference, -1);
    for (int y : {0, 1, 250, 255})
        for (int h : {0, 100, 191}) {
            EXPECT_EQ(GamutTable[y][h].limit, -1);
            EXPECT_EQ(GamutTable[y][h].reference, -1);
        }
}

TEST_F(TablesTest, GamutLimitIsTheLastChromaInsideTheCube)
{
    auto inside = [](int y, int h, int m) {
        const int r = y + ChromaSinTable[h][m], g = y - GreenMixTable[h][m], b = y + ChromaCosTable[h][m];
        // The bounds shut out 0 and 255. At Y 50 and hue 0, where blue leads, 50 + 204 = 254 is
        // the last value let in, which agrees with the limit 204 tested above.
        return r >= 1 && r <= 254 && g >= 1 && g <= 254 && b >= 1 && b <= 254;
    };
    int checked = 0;
    for (int y = 2; y < 250; y += 7)
        for (int h = 0; h < 256; h += 5) {
            const GamutCell c = GamutTable[y][h];
            if (c.limit < 0) continue;
            ++checked;
            EXPECT_TRUE(inside(y, h, c.limit)) << y << " " << h;
            // Chroma is a byte, so a limit of 255 has no next value to try.
            if (c.limit < 255) {
                EXPECT_FALSE(inside(y, h, c.limit + 1)) << y << " " << h;
            }
        }
    // 36 luminances by 52 hues make 1872 cells; the minimum keeps skipped cells from emptying the
    // test.
    EXPECT_GT(checked, 1000);
}

TEST_F(TablesTest, GamutReferenceBoundsEveryRealColour)
{
    // The fixed seed gives the same 20000 colours on every run.
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const int r = rng() % 256, g = rng() % 256, b = rng() % 256;
        const PlanePixel p = PixelToPlanes(r, g, b);
        if (p.lum < 2 || p.lum > 249) continue;
        const GamutCell c = GamutTable[p.lum][p.hue];
        ASSERT_GE(c.reference, 1) << r << "," << g << "," << b;
        EXPECT_LE(p.chroma, c.reference);
    }
}

TEST_F(TablesTest, RatioTableIsSixteenSixteenQuotient)
{
    // The first index is the divisor: 65536 / 3 = 21845 = 0x5555, remainder dropped.
    EXPECT_EQ(RatioTable[3][1], 0x5555u);
    EXPECT_EQ(RatioTable[2][5], (2u << 16) | 0x8000u);
    EXPECT_EQ(RatioTable[1][255], 255u << 16);
    // A zero divisor gives 0 instead of a division by zero.
    EXPECT_EQ(RatioTable[0][77], 0u);
}

TEST(SmoothHistogram, WeightsAndEdges)
{
    Hist h{};
    h[10] = 60;
    h[0] = 100;
    h[255] = 60;
    SmoothHistogram(h);
    EXPECT_EQ(h[0], 50); // (2*100 + 0 + 0) / 4
    EXPECT_EQ(h[1], 0);  // bin 0 feeds no neighbour
    EXPECT_EQ(h[2], 0);
    // Inner bins weigh themselves twice and two neighbours on either side once, divided by 6: 60 /
    // 6 = 10 here and 2 * 60 / 6 = 20 at bin 10. Near the end the divisor shrinks with the missing
    // neighbours, so bin 254 gets 60 / 5 and bin 255 gets 120 / 4.
    EXPECT_EQ(h[8], 10);
    EXPECT_EQ(h[9], 10);
    EXPECT_EQ(h[10], 20);
    EXPECT_EQ(h[11], 10);
    EXPECT_EQ(h[12], 10);
    EXPECT_EQ(h[254], 12); // three neighbours taken
    EXPECT_EQ(h[255], 30); // two neighbours taken
}

TEST(HistogramMoments, MeanVarianceAndFailures)
{
    Hist h{};
    std::int16_t mean = -1;
    std::int32_t var = -1;
    EXPECT_EQ(HistogramMoments(h.data(), 0, &mean, &var), TQ_ERR_PARAM);
    // An empty histogram is valid and yields zeros, while a bin count of zero is refused.
    EXPECT_EQ(HistogramMoments(h.data(), 256, &mean, &var), TQ_OK);
    EXPECT_EQ(mean, 0);
    EXPECT_EQ(var, 0);
    h[10] = 1;
    h[20] = 1;
    ASSERT_EQ(HistogramMoments(h.data(), 256, &mean, &var), TQ_OK);
    EXPECT_EQ(mean, 15);
    // Both counts lie 5 from the mean 15, so the variance is 25.
    EXPECT_EQ(var, 25);
    // Only the first n bins count.
    ASSERT_EQ(HistogramMoments(h.data(), 15, &mean, &var), TQ_OK);
    EXPECT_EQ(mean, 10);
    EXPECT_EQ(var, 0);
    // A first moment beyond 32 bits is a numeric failure.
    h[255] = 20'000'000;
    // 255 * 20,000,000 = 5.1 billion, above the 4.29 billion an unsigned 32-bit value can hold.
    EXPECT_EQ(HistogramMoments(h.data(), 256, &mean, &var), TQ_ERR_MOMENT);
}

} // namespace
