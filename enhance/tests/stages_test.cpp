/*
 * Checks the brightness curve and the saturation, sharpening and tone stages on small synthetic
 * images. A test that needs an image builds a PlaneFixture, which prepares the tables, the three
 * planes and the block statistics; the test then puts settings into the context, runs one stage
 * and looks at the planes before and after. Several tests overwrite a plane or the grid in
 * between, so that the stage's input is known exactly. The brightness test works on curves alone
 * and needs no fixture.
 */
#include "test_util.h"

using namespace pixtune;
using pt_test::Image;
using pt_test::Noise;
using pt_test::Rgb;

namespace {

// A working context on an image, converted to planes with its block statistics.
struct PlaneFixture {
    // ctx.pixels points into this buffer, so the pixel vector must not be resized while the
    // context is in use.
    Image im;
    EnhanceContext ctx;
    explicit PlaneFixture(Image image) : im(std::move(image))
    {
        BuildColorTables();
        ExpandGamutTable();
        ctx.pixels = im.px.data();
        ctx.width = im.width;
        ctx.height = im.height;
        ctx.rowSize = std::size_t(im.width) * 3;
        const std::size_t n = ctx.Pixels();
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and a
        // constructor cannot use it.
        EXPECT_TRUE(ctx.hue.Alloc(n) && ctx.lum.Alloc(n) && ctx.chroma.Alloc(n));
        RgbToPlanes(ctx.pixels, ctx.hue.get(), ctx.lum.get(), ctx.chroma.get(), ctx.width, ctx.height, ctx.rowSize);
        EXPECT_EQ(BlockStatsStage(ctx), TQ_OK);
    }
    std::vector<std::uint8_t> Lum() const { return {ctx.lum.get(), ctx.lum.get() + ctx.Pixels()}; }
    std::vector<std::uint8_t> Chroma() const { return {ctx.chroma.get(), ctx.chroma.get() + ctx.Pixels()}; }
};

TqEnhanceParam EasyBlock(int level)
{
    TqEnhanceParam p;
    InitParamBlock(p);
    p.castMode = p.contrastMode = p.saturationMode = p.sharpnessMode = p.brightnessMode = TQ_MODE_EASY;
    p.castLevel = p.contrastLevel = p.saturationLevel = p.sharpnessLevel = p.brightnessLevel = BYTE(level);
    return p;
}

Image Colourful(int w, int h)
{
    Image im(w, h);
    im.Fill([](int x, int y) {
        // Red stays within 34 to 241, green within 30 to 209 and blue within 60 to 229, so Set has
        // nothing to clamp.
        return Rgb{40 + (x * 5) % 200 + Noise(x, y, 6), 30 + (y * 7) % 180, 60 + ((x + y) * 3) % 170};
    });
    return im;
}

TEST(Brightness, CurveThroughThreePoints)
{
    std::uint8_t c[256];
    BuildBrightnessCurve(90, c); // easy level 1: control point (90, 84)
    EXPECT_NEAR(c[90], 84, 1);
    // A control point under the diagonal pulls the curve down: through (0, 0), (90, 84) and (255,
    // 255) the parabola gives about 121 at 128.
    EXPECT_LT(c[128], 128);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[255], 255);
    BuildBrightnessCurve(180, c); // level 3: (180, 195)
    EXPECT_NEAR(c[180], 195, 1);
    EXPECT_GT(c[128], 128);
    BuildBrightnessCurve(20, c); // Q = 0: the curve dips below zero near black
    // With (20, 0) the parabola is about -0.3 at 5, and the table must hold 0 there, not a wrapped
    // byte.
    EXPECT_EQ(c[5], 0);
    EXPECT_EQ(c[255], 255);
    BuildBrightnessCurve(0, c); // no parabola through two equal abscissas: identity
    for (int i = 0; i < 256; ++i) ASSERT_EQ(c[i], i);
    double a, b, cc;
    // The middle abscissa has to lie between the outer ones: 300 is past 255 here, and 5 is before
    // 10 in the next call.
    EXPECT_EQ(FitParabola(0, 0, 300, 10, 255, 255, &a, &b, &cc), TQ_ERR_PARAM);
    EXPECT_EQ(FitParabola(10, 0, 5, 10, 255, 255, &a, &b, &cc), TQ_ERR_PARAM);
}

TEST(Saturation, RaisesChromaOnlyWithinTheGamut)
{
    PlaneFixture f(Colourful(96, 64));
    ASSERT_EQ(DeriveSaturationSettings(EasyBlock(3), f.ctx.saturation), TQ_OK);
    // Cover every luminance, including cells without gamut data, and high chroma.
    for (std::size_t i = 0; i < f.ctx.Pixels(); ++i) {
        // 6144 pixels give each luminance 24 times. The pattern of luminance and chroma repeats
        // after 6400, so no pair occurs twice.
        f.ctx.lum.get()[i] = std::uint8_t(i % 256);
        f.ctx.chroma.get()[i] = std::uint8_t((i * 7) % 200);
    }
    const auto before = f.Chroma();
    BoostSaturation(f.ctx);
    int raised = 0;
    for (std::size_t i = 0; i < f.ctx.Pixels(); ++i) {
        const int Y = f.ctx.lum.get()[i], h = f.ctx.hue.get()[i];
        const int c0 = before[i], c1 = f.ctx.chroma.get()[i];
        const int L = GamutTable[Y][h].limit;
        if (L < 0) {
            ASSERT_EQ(c1, c0) << "no gamut data at Y " << Y;
            continue;
        }
        // Holds too where the chroma started above the limit, so the stage must pull such pixels
        // back in.
        ASSERT_LE(c1, std::max(L, 0));
        if (c0 >= 160) {
            ASSERT_LE(c1, c0);
        }
        if (c1 > c0) ++raised;
    }
    // Without a minimum count a stage that raises nothing would pass the checks above.
    EXPECT_GT(raised, 500);
}

TEST(Saturation, DarkPixelsAreNotBoosted)
{
    PlaneFixture f(Colourful(64, 32));
    SaturationSettings s{10, 80, 10}; // knee 80: below 30 no boost
    f.ctx.saturation = s;
    for (std::size_t i = 0; i < f.ctx.Pixels(); ++i) {
        f.ctx.lum.get()[i] = std::uint8_t(10 + i % 20);
        f.ctx.chroma.get()[i] = 5;
    }
    BoostSaturation(f.ctx);
    for (std::size_t i = 0; i < f.ctx.Pixels(); ++i) ASSERT_LE(f.ctx.chroma.get()[i], 5);
}

TEST(Sharpness, FlatImagesKeepTheirValues)
{
    Image im(64, 48);
    im.Fill([](int x, int y) {
        // A ramp from 100 to 113 in which neighbours differ by at most one level, so there is no
        // edge to sharpen.
        const int v = 100 + (x + y) / 8;
        return Rgb{v, v + 10, v - 10};
    });
    PlaneFixture f(im);
    ASSERT_EQ(DeriveSharpnessSettings(EasyBlock(1), f.ctx.sharpness), TQ_OK);
    const auto before = f.Lum();
    SharpenLuminance(f.ctx);
    EXPECT_EQ(f.Lum(), before);
}

TEST(Sharpness, EdgesGainContrastMoreGentlyOnSkin)
{
    auto edgeImage = [](Rgb dark, Rgb light) {
        Image im(64, 64);
        im.Fill([&](int x, int) { return x < 32 ? dark : light; });
        return im;
    };
    auto edgeStep = [](PlaneFixture& f) {
        const int y = 20;
        // Row 20, columns 31 and 32: the two pixels on either side of the edge.
        return int(f.ctx.lum.get()[y * 64 + 32]) - int(f.ctx.lum.get()[y * 64 + 31]);
    };
    PlaneFixture plain(edgeImage({40, 90, 150}, {90, 150, 210}));
    ASSERT_EQ(DeriveSharpnessSettings(EasyBlock(3), plain.ctx.sharpness), TQ_OK);
    const int stepBefore = edgeStep(plain);
    SharpenLuminance(plain.ctx);
    const int stepPlain = edgeStep(plain);
    EXPECT_GT(stepPlain, stepBefore + 10);

    PlaneFixture skin(edgeImage({170, 110, 80}, {230, 180, 150}));
    // Sets the flag by hand so that the test does not depend on skin being detected.
    for (auto& r : skin.ctx.grid.records) r.skin = 1;
    skin.ctx.sharpness = plain.ctx.sharpness;
    const int skinBefore = edgeStep(skin);
    SharpenLuminance(skin.ctx);
    EXPECT_GT(edgeStep(skin), skinBefore);
    // Compares gains, not steps, since the skin edge starts with the larger step, about 67 levels
    // against 57.
    EXPECT_LT(edgeStep(skin) - skinBefore, stepPlain - stepBefore);

    // Pure black and white on an edge keep their values.
    PlaneFixture bw(edgeImage({0, 0, 0}, {255, 255, 255}));
    bw.ctx.sharpness = plain.ctx.sharpness;
    const auto before = bw.Lum();
    SharpenLuminance(bw.ctx);
    EXPECT_EQ(bw.Lum(), before);
}

TEST(Tone, LowContrastSceneKeepsLuminanceAndLimitsChroma)
{
    PlaneFixture f(Colourful(150, 100));
    ASSERT_EQ(DeriveToneSettings(EasyBlock(2), f.ctx.tone, 16), TQ_OK);
    f.ctx.grid.scene = 16;
    for (std::size_t i = 0; i < f.ctx.Pixels(); i += 5) f.ctx.chroma.get()[i] = 250; // beyond the cube
    const auto lum = f.Lum();
    ASSERT_EQ(LocalToneCorrect(f.ctx), TQ_OK);
    EXPECT_EQ(f.Lum(), lum);
    // A successful run replaces the scene 16 with 255.
    EXPECT_EQ(f.ctx.grid.scene, 255);
    for (std::size_t i = 0; i < f.ctx.Pixels(); ++i) {
        const GamutCell c = GamutTable[lum[i]][f.ctx.hue.get()[i]];
        if (c.limit >= 0) {
            ASSERT_LE(f.ctx.chroma.get()[i], c.limit);
        }
    }
}

TEST(Tone, BacklightSceneLiftsDarkTiles)
{
    // Dark subject in the middle of a bright surround.
    Image im(512, 384);
    im.Fill([](int x, int y) {
        // The subject fills a quarter of the image with values from 17 to 55, against 190 to 210
        // around it.
        const bool subject = x >= 128 && x < 384 && y >= 96 && y < 288;
        const int v = subject ? 25 + (x % 23) + Noise(x, y, 8) : 200 + Noise(x, y, 10);
        return Rgb{v, v, v + 6};
    });
    PlaneFixture f(im);
    TqEnhanceParam p = EasyBlock(3);
    p.contrastMode = TQ_MODE_PRESET;
    ASSERT_EQ(DeriveToneSettings(p, f.ctx.tone, 8), TQ_OK);
    f.ctx.grid.scene = 8;
    auto meanLum = [&](int x0, int y0, int x1, int y1) {
        double s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) s += f.ctx.lum.get()[y * 512 + x];
        return s / ((x1 - x0) * (y1 - y0));
    };
    // The window lies 16 pixels inside the subject on every side, so the surround stays out of the
    // mean, which starts near 37.
    const double before = meanLum(144, 112, 368, 272);
    ASSERT_EQ(LocalToneCorrect(f.ctx), TQ_OK);
    EXPECT_GT(meanLum(144, 112, 368, 272), before + 10);
}

TEST(Tone, UnknownSceneInTheGridIsReported)
{
    PlaneFixture f(Colourful(70, 70));
    ASSERT_EQ(DeriveToneSettings(EasyBlock(2), f.ctx.tone, 0), TQ_OK);
    // The settings were derived for scene 0 without error, so the failure must come from the scene
    // stored in the grid.
    f.ctx.grid.scene = 32;
    EXPECT_EQ(LocalToneCorrect(f.ctx), TQ_ERR_SCENE);
}

} // namespace
