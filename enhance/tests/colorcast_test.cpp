/*
 * Runs colour cast removal on synthetic pictures with a known cast and compares the pixels before
 * and after. The treatments work in place, so each test keeps a copy, a mean colour or a twin
 * image to compare with. The stage that picks a treatment from the scene is checked by applying
 * the expected steps by hand to the twin and asking for identical bytes. Pictures without a cast,
 * channels without usable values and empty histograms cover the edge cases.
 */
#include "test_util.h"

using namespace pixtune;
using pt_test::Image;
using pt_test::Noise;
using pt_test::Rgb;

namespace {

// Derives settings from an initialised parameter block in easy mode, so only the mode and the
// level differ from the defaults. The check is an EXPECT because a fatal ASSERT cannot be used in
// a function that returns a value.
ColorCastSettings EasySettings(int level)
{
    TqEnhanceParam p;
    InitParamBlock(p);
    p.castMode = TQ_MODE_EASY;
    p.castLevel = BYTE(level);
    ColorCastSettings s;
    EXPECT_EQ(DeriveColorCastSettings(p, s), TQ_OK);
    return s;
}

Image TexturedGrey(int w, int h)
{
    Image im(w, h);
    im.Fill([](int x, int y) {
        // The same value goes into the three channels, so the picture has texture but no cast for
        // a treatment to find.
        const int v = 60 + (x + y) % 120 + Noise(x, y, 10);
        return Rgb{v, v, v};
    });
    return im;
}

Image RedCast(int w, int h)
{
    Image im(w, h);
    im.Fill([](int x, int y) {
        // Before noise v runs from 90 to 149 and red from 120 to 179, so the excess of 30 stays
        // clear of both ends of the byte range.
        const int v = 90 + (x * 3 + y) % 60 + Noise(x, y, 5);
        return Rgb{v + 30, v, v};
    });
    return im;
}

TEST(ColorCast, NeutralGreyIsUnchangedByEveryTreatment)
{
    for (std::uint32_t scene : {0u, 1u, 2u, 8u, 16u}) {
        Image im = TexturedGrey(120, 80);
        const auto before = im.px;
        ASSERT_EQ(ColorCastStage(im.px.data(), im.width, im.height, scene, EasySettings(1)), TQ_OK);
        EXPECT_EQ(im.px, before) << "scene " << scene;
    }
    Image im = TexturedGrey(120, 80);
    const auto before = im.px;
    // The balance is also called directly, because the loop above shows only the treatments that
    // the scenes select.
    BalanceWhitePoint(im.px.data(), std::size_t(im.width) * im.height);
    EXPECT_EQ(im.px, before);
}

TEST(ColorCast, RedExcessIsLoweredButNeverBelowTheOtherChannels)
{
    Image im = RedCast(200, 150);
    const auto meanBefore = pt_test::MeanColour(im);
    RemoveCastExcess(im.px.data(), im.width, im.height, EasySettings(1));
    const auto meanAfter = pt_test::MeanColour(im);
    // More than 10 of the 30 levels of excess must go; a token change would not pass.
    EXPECT_LT(meanAfter.r, meanBefore.r - 10);
    EXPECT_LT(meanAfter.Spread(), meanBefore.Spread());
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            const std::uint8_t* p = im.At(x, y);
            // The limit holds for each pixel, not just for the mean: red may sink to the larger of
            // the other two but not past it.
            ASSERT_GE(p[0], std::max(p[1], p[2])) << x << "," << y;
            // Green and blue start out equal and must be treated alike, or the removal would bring
            // in a new cast.
            EXPECT_EQ(p[1], p[2]);
        }
}

TEST(ColorCast, BlueDeficitIsRaisedButNeverAboveTheOtherChannels)
{
    Image im(160, 120);
    im.Fill([](int x, int y) {
        const int v = 100 + (x + 2 * y) % 50 + Noise(x, y, 4);
        return Rgb{v, v, v - 35}; // a yellow cast: blue lies below the others
    });
    const auto before = pt_test::MeanColour(im);
    RemoveCastExcess(im.px.data(), im.width, im.height, EasySettings(1));
    const auto after = pt_test::MeanColour(im);
    EXPECT_GT(after.b, before.b + 10);
    // The mirror of the red case: blue may rise to the smaller of red and green in each pixel, but
    // not above it.
    for (std::size_t i = 0; i < im.px.size(); i += 3) ASSERT_LE(im.px[i + 2], std::min(im.px[i], im.px[i + 1]));
}

TEST(ColorCast, TreatmentChoice)
{
    // Scene 2 removes the excess only; the white point is not balanced.
    {
        // Both images start from the same pixels; a goes through the stage, b through the expected
        // steps.
        Image a = RedCast(100, 80), b = a;
        ColorCastStage(a.px.data(), a.width, a.height, 2, EasySettings(1));
        RemoveCastExcess(b.px.data(), b.width, b.height, EasySettings(1));
        EXPECT_EQ(a.px, b.px);
    }
    // Scenes 1, 4, 8: excess removal then white-point balance.
    {
        Image a = RedCast(100, 80), b = a;
        ColorCastStage(a.px.data(), a.width, a.height, 8, EasySettings(1));
        // The order matters: the balance has to measure pixels from which the excess is already
        // gone.
        RemoveCastExcess(b.px.data(), b.width, b.height, EasySettings(1));
        BalanceWhitePoint(b.px.data(), std::size_t(b.width) * b.height);
        EXPECT_EQ(a.px, b.px);
    }
    // A forced treatment 2 aligns levels whatever the scene.
    {
        ColorCastSettings s = EasySettings(1);
        // Scene 8 would take the excess and white-point route tested above, so a match with plain
        // alignment shows that the forced value wins.
        s.forced = 2;
        Image a = RedCast(100, 80), b = a;
        ColorCastStage(a.px.data(), a.width, a.height, 8, s);
        AlignChannelLevels(b.px.data(), std::size_t(b.width) * b.height);
        EXPECT_EQ(a.px, b.px);
        // Without this check the test would also pass if alignment left both images untouched.
        EXPECT_NE(a.px, RedCast(100, 80).px);
    }
}

TEST(ColorCast, LevelAlignmentStretchesEachChannelToTheCommonRange)
{
    Image im(100, 100);
    im.Fill([](int x, int y) { return Rgb{40 + x, 60 + y, 30 + (x + y) / 2}; });
    AlignChannelLevels(im.px.data(), 10000);
    // The 2 % points of every channel land on the common range.
    int lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
        std::vector<int> v;
        for (std::size_t i = c; i < im.px.size(); i += 3) v.push_back(im.px[i]);
        std::sort(v.begin(), v.end());
        // There are 10000 values per channel, so index 200 skips the lowest 2 % and index 9799 the
        // highest 2 %.
        lo[c] = v[200];
        hi[c] = v[v.size() - 201];
    }
    for (int c = 1; c < 3; ++c) {
        EXPECT_NEAR(lo[c], lo[0], 6) << c;
        EXPECT_NEAR(hi[c], hi[0], 6) << c;
    }
    EXPECT_GT(hi[0] - lo[0], 100); // the 2 % span of every channel was 96
}

TEST(ColorCast, ChannelsWithoutMeanOrReferenceAreLeftAlone)
{
    // Blue is never 20 or more: the range test has no mean for it.
    Image im(64, 64);
    im.Fill([](int x, int y) { return Rgb{40 + x, 80 + y, (x + y) % 10}; });
    EXPECT_EQ(CheckLevelAlignment(im.px.data(), 64 * 64, EasySettings(1)), 0);
    // Blue is 0 everywhere: its white-point reference is 0 and its scale stays 1.
    Image flat(64, 64);
    flat.Fill([](int x, int y) { return Rgb{100 + (x + y) % 40, 90 + (x * y) % 30, 0}; });
    BalanceWhitePoint(flat.px.data(), 64 * 64);
    for (std::size_t i = 2; i < flat.px.size(); i += 3) ASSERT_EQ(flat.px[i], 0);
}

TEST(ColorCast, FindHistogramPeak)
{
    Hist h{};
    for (int i = 0; i < 256; ++i) h[i] = 2;
    // The hump is 200 at bin 100 and 125 at bins 95 and 105, then drops to the floor of 2. It
    // crosses half height, 100, just outside those bins.
    for (int i = 95; i <= 105; ++i) h[i] = 200 - 15 * std::abs(i - 100);
    EXPECT_EQ(FindHistogramPeak(h.data(), 256, 50, 1), 100);
    std::int64_t sum = 0, count = 0;
    // Mode 0 returns the mean bin from the start bin upwards, start included, cut to a whole
    // number.
    for (int i = 60; i < 256; ++i) sum += i * h[i], count += h[i];
    EXPECT_EQ(FindHistogramPeak(h.data(), 256, 60, 0), int(sum / count));
    // A second hump above half height within ten bins of the fall spoils the peak.
    Hist twin = h;
    // The hump has fallen below half by bin 106, and 150 at bin 112 is above half again only six
    // bins later.
    for (int i = 112; i <= 114; ++i) twin[i] = 150;
    EXPECT_EQ(FindHistogramPeak(twin.data(), 256, 50, 1), -1);
    // An empty histogram has no peak, and its mean is 0.
    Hist empty{};
    EXPECT_EQ(FindHistogramPeak(empty.data(), 256, 50, 1), -1);
    // The mean of no values is defined as 0, so the count must be tested before dividing by it.
    EXPECT_EQ(FindHistogramPeak(empty.data(), 256, 5, 0), 0);
}

} // namespace
