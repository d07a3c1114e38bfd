/*
 * Tests the contrast stretch, which maps the three channels through one table built from a low and
 * a high clip point. The table is checked alone, then the whole stretch is compared with a second
 * calculation that sorts the values instead of using histograms. The share of pixels clipped
 * depends on the scene code and on whether a flat image has just had a cast removed. The stretch
 * overwrites its input, so expected values are taken first.
 */
#include "test_util.h"

using namespace pixtune;
using pt_test::Image;
using pt_test::Noise;
using pt_test::Rgb;

namespace {

// Owns an image and a context that points into it. A copy would still point at the pixels of the
// original, so each run builds its own fixture.
struct ContrastFixture {
    Image im;
    EnhanceContext ctx;
    explicit ContrastFixture(Image image, std::uint32_t scene = 0, ContrastShares shares = {0.01, 0.0025})
        : im(std::move(image))
    {
        // Taken from the member, since the constructor argument has already been moved from.
        ctx.pixels = im.px.data();
        ctx.width = im.width;
        ctx.height = im.height;
        ctx.rowSize = std::size_t(im.width) * 3;
        ctx.scenes[1] = scene;
        ctx.shares = shares;
        BuildColorTables();
    }
};

Image LowContrastScene(int w, int h)
{
    Image im(w, h);
    im.Fill([](int x, int y) {
        const int v = 90 + (x * 70) / 160 + Noise(x, y, 12);
        // The offsets give each channel its own histogram, so the clip points differ by channel
        // and have to be combined.
        return Rgb{v + 5, v, v - 8 + (y % 7)};
    });
    return im;
}

// Auto-level computed independently: clip points from the sorted values.
std::vector<int> ExpectedAutoLevel(const Image& im, double share)
{
    const double F = share * im.width * im.height;
    // For 160 by 120 pixels a share of 0.01 means 192 values, and 0.0025 means 48.
    const std::size_t need = std::size_t(std::ceil(F));
    int L = 255, H = 0;
    for (int c = 0; c < 3; ++c) {
        std::vector<int> v;
        for (std::size_t i = c; i < im.px.size(); i += 3) v.push_back(im.px[i]);
        std::sort(v.begin(), v.end());
        // Darkest level with at least F values below it; brightest with F above it.
        L = std::min(L, std::min(v[need - 1] + 1, 254));
        H = std::max(H, std::max(v[v.size() - need] - 1, 1));
    }
    // L - 5 maps to 0 and H to 255. With L = 90 and H = 160 the value 120 gives 35 * 255 / 75 =
    // 119.
    std::vector<int> out;
    for (std::uint8_t p : im.px)
        out.push_back(std::clamp(int(std::floor((p - (L - 5)) * 255.0 / (H - L + 5))), 0, 255));
    return out;
}

TEST(Contrast, StretchTableEnds)
{
    std::uint8_t t[256];
    BuildStretchTable(0, 255, t); // already spanning the range: slight compression
    // The black end sits five levels below L, so 0 maps to 5 * 255 / 260, cut to 4.
    EXPECT_EQ(t[0], 4);
    EXPECT_EQ(t[255], 255);
    for (int L = 0; L <= 250; L += 5)
        for (int H = L; H <= 255; H += 3) {
            BuildStretchTable(L, H, t);
            ASSERT_EQ(t[H], 255) << L << " " << H; // the top of the stretch reaches white
            // Below 5 the index L - 5 would be negative.
            if (L >= 5) {
                ASSERT_EQ(t[L - 5], 0) << L << " " << H;
            }
            // The table must never fall, or darker pixels could end up brighter than lighter ones.
            for (int v = 1; v < 256; ++v) ASSERT_GE(t[v], t[v - 1]);
        }
}

TEST(Contrast, StretchMatchesAnIndependentAutoLevel)
{
    for (std::uint32_t scene : {0u, 16u}) {
        ContrastFixture f(LowContrastScene(160, 120), scene);
        const std::vector<int> expected = ExpectedAutoLevel(f.im, scene == 16 ? 0.0025 : 0.01);
        const double spreadBefore = pt_test::LumaSpread(f.im);
        ASSERT_EQ(StretchContrast(f.ctx, 0, false), TQ_OK);
        int worst = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(expected[i] - f.im.px[i]));
        // One level of difference is allowed for rounding.
        EXPECT_LE(worst, 1) << "scene " << scene;
        EXPECT_GT(pt_test::LumaSpread(f.im), spreadBefore * 1.8);
    }
}

TEST(Contrast, OneTableKeepsTheColourBalance)
{
    ContrastFixture f(LowContrastScene(160, 120));
    const auto before = f.im.px;
    ASSERT_EQ(StretchContrast(f.ctx, 0, false), TQ_OK);
    // Equal input values in different channels stay equal.
    std::vector<int> map(256, -1);
    for (std::size_t i = 0; i < before.size(); ++i) {
        // The first output seen for an input value is stored, with -1 meaning not seen yet; later
        // pixels in any channel must match it.
        int& m = map[before[i]];
        if (m < 0) m = f.im.px[i];
        ASSERT_EQ(m, f.im.px[i]);
    }
}

TEST(Contrast, FlatImageAfterCastTakesTheGentleShare)
{
    Image flat(200, 160);
    flat.Fill([](int x, int y) {
        const int v = 110 + (x + y) / 12 + Noise(x, y, 3);
        return Rgb{v, v + 2, v - 2};
    });
    ContrastFixture probe(flat);
    bool isFlat = false;
    ASSERT_EQ(CheckFlatAfterCast(probe.ctx, isFlat), TQ_OK);
    // If the picture were not judged flat, the comparisons below would prove nothing about the
    // gentle share.
    ASSERT_TRUE(isFlat);

    ContrastFixture afterCast(flat), gentle(flat, 16), normal(flat);
    ASSERT_EQ(StretchContrast(afterCast.ctx, 0, true), TQ_OK);
    ASSERT_EQ(StretchContrast(gentle.ctx, 0, false), TQ_OK);
    ASSERT_EQ(StretchContrast(normal.ctx, 0, false), TQ_OK);
    EXPECT_EQ(afterCast.im.px, gentle.im.px);
    EXPECT_NE(afterCast.im.px, normal.im.px);

    // A busy image is not flat.
    ContrastFixture busy(LowContrastScene(160, 120));
    // The context already holds the pixel address, so the refill has to write into the same
    // buffer.
    busy.im.Fill([](int x, int y) { return Rgb{(x * 37) % 256, (y * 53) % 256, (x * y) % 256}; });
    // isFlat is still true from the first check, so the call must write false itself.
    ASSERT_EQ(CheckFlatAfterCast(busy.ctx, isFlat), TQ_OK);
    EXPECT_FALSE(isFlat);
}

} // namespace
