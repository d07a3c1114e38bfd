// Small synthetic photographs: each enhancement must move the picture
// measurably toward its goal.
#include "test_util.h"

using namespace pixtune;
using pt_test::Image;
using pt_test::MeanColour;
using pt_test::Noise;
using pt_test::Rgb;

namespace {

class PhotoTest : public pt_test::LibraryTest {
protected:
    // What a host does: judge, pick automatic levels for the scenes, enhance.
    static void AutoEnhance(Image& im)
    {
        TqImageDesc d = im.Desc();
        TqJudgeResult judged{};
        EXPECT_EQ(TqAllJudgeScene(&d, &judged), TQ_OK);
        TqSceneCodes codes{{judged.codes[0] == 128 ? 0 : judged.codes[0], judged.codes[1], 0, 0, 0}};
        EXPECT_EQ(TqSetParamEasy(0, 15, INT(codes.codes[0])), TQ_OK);
        EXPECT_EQ(TqSetParamEasy(1, 15, INT(codes.codes[1])), TQ_OK);
        for (int k = 2; k < 5; ++k) EXPECT_EQ(TqSetParamEasy(k, 15, 0), TQ_OK);
        EXPECT_EQ(TqImageEnhance(&d, &codes), TQ_OK);
    }
};

// Hue angle (degrees) and chroma of a mean colour in an opponent space.
struct Opponent {
    double hue, chroma;
};
Opponent OpponentOf(const pt_test::Means& m)
{
    const double a = m.r - m.g, b = (m.r + m.g) / 2 - m.b;
    return {std::atan2(b, a) * 180 / 3.14159265358979, std::hypot(a, b)};
}

// Sky gradient over grass and grey stones, all under a warm cast.
Image SkyWithCast(int w, int h)
{
    Image im(w, h);
    im.Fill([w, h](int x, int y) {
        Rgb c;
        if (y < h / 2) {
            const int t = y * 100 / (h / 2);
            c = {90 + t, 140 + t / 2, 230 - t / 4};
        } else {
            const int v = 70 + (x * 60) / w + Noise(x, y, 18);
            c = (x / 40 + y / 30) % 3 ? Rgb{v, v + 25, v - 15} : Rgb{v + 10, v + 10, v + 10};
        }
        return Rgb{c.r + 35, c.g + 10, c.b - 30};
    });
    return im;
}
// A subject in front of a bright window.
Image Backlit(int w, int h)
{
    Image im(w, h);
    im.Fill([w, h](int x, int y) {
        const double dx = (x - w / 2.0) / (w * 0.22), dy = (y - h * 0.62) / (h * 0.38);
        if (dx * dx + dy * dy < 1) {
            const int v = 6 + (x * 7 + y * 3) % 60 + Noise(x, y, 5);
            return Rgb{v, v + 3, v + 6};
        }
        const int v = 215 + Noise(x, y, 12);
        return Rgb{v, v + 5, std::min(v + 15, 255)};
    });
    return im;
}
Image LowContrast(int w, int h)
{
    Image im(w, h);
    im.Fill([w, h](int x, int y) {
        const int hill = y > h / 2 + (x % 97) / 4;
        const int v = hill ? 105 + (x * 25) / w + Noise(x, y, 6) : 140 + y / 12 + Noise(x, y, 3);
        return hill ? Rgb{v - 4, v + 6, v - 10} : Rgb{v - 6, v, v + 8};
    });
    return im;
}
// A dim portrait: a face and foliage of equal lightness on a dark background.
Image Portrait(int w, int h)
{
    Image im(w, h);
    im.Fill([w, h](int x, int y) {
        const bool face = std::abs(x - w / 4) < w / 6 && std::abs(y - h / 2) < h / 3;
        const bool leaves = std::abs(x - 3 * w / 4) < w / 6 && std::abs(y - h / 2) < h / 3;
        const int n = Noise(x, y, 5);
        if (face) return Rgb{118 + n, 84 + n, 66 + n};
        if (leaves) return Rgb{70 + n, 100 + n, 52 + n};
        const int v = 20 + (x * 7 + y * 3) % 40 + n;
        return Rgb{v, v, v + 4};
    });
    return im;
}

TEST_F(PhotoTest, SkyWithAColourCastComesCloserToNeutral)
{
    Image im = SkyWithCast(240, 180);
    // The stones are neutral grey under the cast: their channel means must come closer.
    auto stones = [&](const Image& image) {
        pt_test::Means m;
        double n = 0;
        for (int y = 90; y < 180; ++y)
            for (int x = 0; x < 240; ++x)
                if (!((x / 40 + y / 30) % 3)) {
                    const std::uint8_t* p = image.At(x, y);
                    m.r += p[0], m.g += p[1], m.b += p[2], n += 1;
                }
        m.r /= n, m.g /= n, m.b /= n;
        return m;
    };
    const double before = stones(im).Spread();
    const double wholeBefore = MeanColour(im).Spread();
    // Automatic levels leave the cast of a normal scene alone; the host asks for level 1.
    TqImageDesc d = im.Desc();
    TqJudgeResult judged{};
    ASSERT_EQ(TqAllJudgeScene(&d, &judged), TQ_OK);
    const DWORD scene = judged.codes[0] == 128 ? 0 : judged.codes[0];
    ASSERT_EQ(TqSetParamEasy(0, 1, INT(scene)), TQ_OK);
    for (int k = 1; k < 5; ++k) ASSERT_EQ(TqSetParamEasy(k, 0, 0), TQ_OK);
    TqSceneCodes codes{{scene, 0, 0, 0, 0}};
    ASSERT_EQ(TqImageEnhance(&d, &codes), TQ_OK);
    const double after = stones(im).Spread();
    EXPECT_LT(after, before * 0.4) << before << " -> " << after;
    EXPECT_LT(MeanColour(im).Spread(), wholeBefore);

    // The other treatment (excess removal and white point) neutralises too.
    Image other = SkyWithCast(240, 180);
    TqImageDesc od = other.Desc();
    TqSceneCodes localOver{{1, 0, 0, 0, 0}};
    ASSERT_EQ(TqSetParamEasy(0, 1, 1), TQ_OK);
    ASSERT_EQ(TqImageEnhance(&od, &localOver), TQ_OK);
    EXPECT_LT(stones(other).Spread(), before * 0.4);
    EXPECT_LT(MeanColour(other).Spread(), wholeBefore * 0.2);
}

TEST_F(PhotoTest, BacklitSubjectHasItsShadowsLifted)
{
    Image im = Backlit(320, 240);
    const double subjectBefore = pt_test::MeanLuma(im, 130, 130, 190, 220);
    TqImageDesc d = im.Desc();
    const WORD backlight[1] = {1};
    TqPresetRequest r{1, backlight};
    ASSERT_EQ(TqPresetEnhance(&d, &r), TQ_OK);
    const double subjectAfter = pt_test::MeanLuma(im, 130, 130, 190, 220);
    EXPECT_GT(subjectAfter, subjectBefore + 10) << subjectBefore << " -> " << subjectAfter;
    // The bright surround is not blown out.
    EXPECT_LT(pt_test::MeanLuma(im, 0, 0, 60, 60), 250);

    // The local-underexposure recipe lifts it too.
    Image under = Backlit(320, 240);
    TqImageDesc ud = under.Desc();
    const WORD preset2[1] = {2};
    TqPresetRequest r2{1, preset2};
    ASSERT_EQ(TqPresetEnhance(&ud, &r2), TQ_OK);
    EXPECT_GT(pt_test::MeanLuma(under, 130, 130, 190, 220), subjectBefore + 8);
}

TEST_F(PhotoTest, LowContrastSceneIsStretched)
{
    Image im = LowContrast(240, 180);
    const double before = pt_test::LumaSpread(im);
    AutoEnhance(im);
    const double after = pt_test::LumaSpread(im);
    EXPECT_GT(after, before * 2.5) << before << " -> " << after;
    // Still a picture, not a posterised one: many levels remain in use.
    std::vector<int> used(256, 0);
    for (std::size_t i = 0; i < im.px.size(); i += 3) used[im.px[i + 1]] = 1;
    EXPECT_GT(std::count(used.begin(), used.end(), 1), 120);
}

TEST_F(PhotoTest, SkinKeepsItsHueAndGainsLessChromaThanFoliage)
{
    Image im = Portrait(256, 192);
    {
        // The face blocks are recognised as skin, the foliage is not.
        EnhanceContext ctx;
        BuildColorTables();
        ctx.pixels = im.px.data();
        ctx.width = im.width;
        ctx.height = im.height;
        ctx.rowSize = std::size_t(im.width) * 3;
        ASSERT_TRUE(ctx.hue.Alloc(ctx.Pixels()) && ctx.lum.Alloc(ctx.Pixels()) && ctx.chroma.Alloc(ctx.Pixels()));
        RgbToPlanes(ctx.pixels, ctx.hue.get(), ctx.lum.get(), ctx.chroma.get(), ctx.width, ctx.height, ctx.rowSize);
        ASSERT_EQ(BlockStatsStage(ctx), TQ_OK);
        const int s = ctx.grid.size;
        EXPECT_TRUE(ctx.grid.records[(90 / s) * ctx.grid.across + 60 / s].skin);
        EXPECT_FALSE(ctx.grid.records[(90 / s) * ctx.grid.across + 190 / s].skin);
    }
    const pt_test::Means face0 = MeanColour(im, 40, 60, 80, 130), leaves0 = MeanColour(im, 170, 60, 210, 130);
    // Local tone only (no global stretch), for a locally underexposed scene.
    ASSERT_EQ(TqSetParamDetail_Contrast(0, 0), TQ_OK);
    ASSERT_EQ(TqSetParamDetail_Contrast(17, 300), TQ_OK);
    ASSERT_EQ(TqSetParamDetail_Contrast(18, 300), TQ_OK);
    ASSERT_EQ(TqSetParamEasy(0, 0, 0), TQ_OK);
    for (int k = 2; k < 5; ++k) ASSERT_EQ(TqSetParamEasy(k, 0, 0), TQ_OK);
    TqImageDesc d = im.Desc();
    TqSceneCodes codes{{0, 2, 0, 0, 0}};
    ASSERT_EQ(TqImageEnhance(&d, &codes), TQ_OK);
    const pt_test::Means face1 = MeanColour(im, 40, 60, 80, 130), leaves1 = MeanColour(im, 170, 60, 210, 130);
    auto luma = [](const pt_test::Means& m) { return 0.299 * m.r + 0.587 * m.g + 0.114 * m.b; };
    // Both are brightened by about the same amount ...
    EXPECT_GT(luma(face1), luma(face0) + 15);
    EXPECT_GT(luma(leaves1), luma(leaves0) + 15);
    // ... the face keeps its hue, and its colour grows clearly less than the foliage's.
    const Opponent f0 = OpponentOf(face0), f1 = OpponentOf(face1), l0 = OpponentOf(leaves0), l1 = OpponentOf(leaves1);
    EXPECT_NEAR(f1.hue, f0.hue, 5);
    EXPECT_LT(f1.chroma / f0.chroma, 1.2);
    EXPECT_GT(l1.chroma / l0.chroma, f1.chroma / f0.chroma + 0.1);
}

} // namespace
