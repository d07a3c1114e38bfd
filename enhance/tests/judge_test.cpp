/*
 * Tests how scene words become thresholds and how pictures are judged from them. The threshold
 * tests fill a parameter block by hand, while the others go through the exported calls and read
 * the code, the return value and the progress flag. Code variables are often preset to an unlikely
 * number so that a call that writes nothing is noticed. The combined judgement must agree with the
 * separate ones.
 */
#include "test_util.h"

using namespace pixtune;
using pt_test::Image;
using pt_test::Noise;
using pt_test::Rgb;

namespace {

using JudgeTest = pt_test::LibraryTest;

TEST(SceneThresholds, ScaleWithTheSceneWords)
{
    struct Case {
        WORD word;
        int t7, t10, t14, t23;
    };
    // Larger words lower the thresholds and smaller ones raise them, up to 99. Zero does not
    // continue that line: word 5 gives 99, while word 0 gives 0 and turns the backlight test off.
    const Case cases[] = {
        {100, 85, 85, 89, 90}, {200, 80, 70, 78, 80}, {50, 86, 86, 90, 91},
        {10, 94, 94, 98, 99},  {5, 99, 99, 99, 99},   {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TqSceneParam s{};
        for (int w = 0; w < 4; ++w) s.words[w] = c.word;
        JudgeContext ctx;
        DeriveSceneThresholds(s, ctx);
        EXPECT_EQ(ctx.whole.t[7], c.t7) << c.word;
        EXPECT_EQ(ctx.whole.t[10], c.t10) << c.word;
        EXPECT_EQ(ctx.whole.t[14], c.t14) << c.word;
        EXPECT_EQ(ctx.whole.t[23], c.t23) << c.word;
        // These two stay fixed for each word tried, even for 0.
        EXPECT_EQ(ctx.whole.t[0], 30);
        EXPECT_EQ(ctx.whole.t[31], 55);
        EXPECT_EQ(ctx.whole.backlight, c.word != 0);
    }
    struct BlockCase {
        WORD word;
        int tailVar, midShare, lowLumVar, overVar, backlightClass;
        double peakDistance;
    };
    // Most columns are linear in the word: lowLumVar is 200 + 4 * word and backlightClass is 550 -
    // 2 * word, so 50 gives 400 and 450. The tail variances follow 0.8 * word but stop at 80,
    // which is why 200 gives the same as 100.
    const BlockCase blocks[] = {
        {100, 80, 0, 600, 80, 350, 0.15},  {50, 40, 0, 400, 40, 450, 0.075},  {200, 80, 8, 1000, 160, 150, 0.3},
        {25, 20, 0, 300, 20, 500, 0.0375}, {75, 60, 0, 500, 60, 400, 0.1125},
    };
    for (const BlockCase& c : blocks) {
        TqSceneParam s{};
        // The block thresholds come from words 5 to 9, the whole-image ones above from words 0 to
        // 3.
        for (int w = 5; w < 10; ++w) s.words[w] = c.word;
        JudgeContext ctx;
        DeriveSceneThresholds(s, ctx);
        EXPECT_EQ(ctx.block.brightTailVar, c.tailVar) << c.word;
        EXPECT_EQ(ctx.block.darkTailVar, c.tailVar) << c.word;
        EXPECT_EQ(ctx.block.midShareMax, c.midShare) << c.word;
        EXPECT_EQ(ctx.block.lowLumVar, c.lowLumVar) << c.word;
        EXPECT_EQ(ctx.block.overVar, c.overVar) << c.word;
        EXPECT_EQ(ctx.block.backlightClass, c.backlightClass) << c.word;
        EXPECT_NEAR(ctx.block.underPeakDistance, c.peakDistance, 1e-12) << c.word;
    }
}

TEST_F(JudgeTest, NearlyGreyImagesCannotBeJudged)
{
    Image im(120, 90);
    im.Fill([](int x, int y) {
        const int v = 120 + Noise(x, y, 20);
        return Rgb{v, v + 2, v};
    });
    TqImageDesc d = im.Desc();
    DWORD code = 0;
    ASSERT_EQ(TqJudgeScene(0, &code, &d), TQ_OK);
    // Not being judgeable is a result, not an error: the call returns TQ_OK with code 128.
    EXPECT_EQ(code, 128u);
    EXPECT_DOUBLE_EQ(the_ProgressFlag, 1.0);
    for (int k : {2, 3, 4}) {
        // Reset in each round, so the 0 must have been written by that call.
        code = 99;
        ASSERT_EQ(TqJudgeScene(k, &code, &d), TQ_OK);
        EXPECT_EQ(code, 0u);
    }
    // A value the call would not leave behind: reading 0.5 afterwards shows that progress was
    // moved before the kind was refused.
    the_ProgressFlag = 0.25;
    EXPECT_EQ(TqJudgeScene(5, &code, &d), TQ_ERR_PARAM);
    EXPECT_DOUBLE_EQ(the_ProgressFlag, 0.5); // progress stays where the failure left it
}

TEST_F(JudgeTest, SmoothGradientLeavesNothingAboveTheTrimmedLevel)
{
    // Every luminance equally often: the trimmed histograms are empty.
    Image im(512, 64);
    im.Fill([](int x, int) {
        // 512 columns give each level from 0 to 255 two columns of 64 pixels, 128 pixels in all.
        const int v = x / 2;
        return Rgb{v, v, v};
    });
    TqImageDesc d = im.Desc();
    for (int k = 0; k < 9; ++k) TqSetSceneParam(k, 200);
    DWORD code = 77;
    ASSERT_EQ(TqJudgeScene(1, &code, &d), TQ_OK);
    EXPECT_NE(code, 4u);
}

TEST_F(JudgeTest, AllWordsZeroLeaveOnlyUnconditionalTests)
{
    for (int k = 0; k < 9; ++k) ASSERT_EQ(TqSetSceneParam(k, 0), TQ_OK);
    Image im(200, 150);
    // Tiles of 25 pixels alternate between near white and near black, so a result of 0 is not due
    // to a dull picture.
    im.Fill([](int x, int y) { return (x / 25 + y / 25) % 2 ? Rgb{250, 245, 240} : Rgb{10, 20, 40 + Noise(x, y, 5)}; });
    TqImageDesc d = im.Desc();
    DWORD code = 99;
    ASSERT_EQ(TqJudgeScene(1, &code, &d), TQ_OK);
    EXPECT_EQ(code, 0u);
    ASSERT_EQ(TqJudgeScene(0, &code, &d), TQ_OK);
    EXPECT_TRUE(code == 0 || code == 4 || code == 128) << code;
}

TEST_F(JudgeTest, TinyImagesHaveAnEmptyHalfImage)
{
    // A side of 1 halves to 0, so the half image has no pixels, and averages or shares must not
    // divide by its size.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 40}, std::pair{40, 1}}) {
        Image im(w, h, {200, 100, 50});
        TqImageDesc d = im.Desc();
        DWORD code = 0;
        ASSERT_EQ(TqJudgeScene(0, &code, &d), TQ_OK);
        EXPECT_EQ(code, 128u);
        ASSERT_EQ(TqJudgeScene(1, &code, &d), TQ_OK);
        EXPECT_EQ(code, 0u);
        TqJudgeResult r{};
        ASSERT_EQ(TqAllJudgeScene(&d, &r), TQ_OK);
        EXPECT_EQ(r.codes[0], 128u);
        EXPECT_EQ(r.codes[1], 0u);
        // Enhancement works on them too.
        for (int k = 0; k < 5; ++k) TqSetParamEasy(k, 1, 0);
        TqSceneCodes codes{};
        EXPECT_EQ(TqImageEnhance(&d, &codes), TQ_OK);
        const WORD presets[2] = {0, 1};
        // The request holds a count and a pointer, so the preset array has to stay alive until the
        // call returns.
        TqPresetRequest req{2, presets};
        EXPECT_EQ(TqPresetEnhance(&d, &req), TQ_OK);
    }
}

TEST_F(JudgeTest, AllJudgeAgreesWithTheSingleJudgements)
{
    Image im(240, 180);
    im.Fill([](int x, int y) {
        // A dark subject in columns 71 to 169, from row 41 down, stands before a bright
        // background.
        const bool subject = std::abs(x - 120) < 50 && y > 40;
        const int v = subject ? 30 + Noise(x, y, 8) : 225 + Noise(x, y, 8);
        return Rgb{v + 10, v + 5, v - 20 + (subject ? 0 : 25)};
    });
    TqImageDesc d = im.Desc();
    DWORD whole = 0, block = 0;
    ASSERT_EQ(TqJudgeScene(0, &whole, &d), TQ_OK);
    ASSERT_EQ(TqJudgeScene(1, &block, &d), TQ_OK);
    // The entries start at 9, which is not a valid code, so the unused kinds must be cleared to 0
    // and not just skipped.
    TqJudgeResult r{{9, 9, 9, 9, 9}};
    ASSERT_EQ(TqAllJudgeScene(&d, &r), TQ_OK);
    EXPECT_EQ(r.codes[0], whole);
    EXPECT_EQ(r.codes[1], block);
    // The OR is 0 only if the three codes are 0.
    EXPECT_EQ(r.codes[2] | r.codes[3] | r.codes[4], 0u);
    EXPECT_DOUBLE_EQ(the_ProgressFlag, 1.0);
    // A code is 0 or a single bit; a mixture such as 3 would fail.
    for (DWORD c : {whole, block}) EXPECT_TRUE(c == 0 || c == 1 || c == 2 || c == 4 || c == 8 || c == 16 || c == 128);
}

} // namespace
