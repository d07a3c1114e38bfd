// Resampling keeps its exact pixels: checksums of resized, part-resized and
// drawn pictures, recorded from the straightforward two-buffer resampler,
// guard the faster row-streaming one.
#include "test_support.h"

#include <cstdint>
#include <utility>

namespace {

// A picture of unrelated values (37 x 23 unless asked), so that every tap
// counts.
short Noise(int bpp, int w = 37, int h = 23)
{
    const short image = KBLCreateImage(w, h, bpp);
    BYTE* bits = KBLGetBits(image);
    const int stride = KBLGetScanBytes(image);
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < stride; ++x) {
            state = state * 1664525u + 1013904223u;
            bits[static_cast<size_t>(y) * stride + x] = static_cast<BYTE>(state >> 24);
        }
    return image;
}

std::uint32_t Checksum(short image)
{
    const kbltest::Rgb rgb = kbltest::ImageRgb(image);
    std::uint32_t h = 2166136261u;
    auto mix = [&](std::uint32_t v) { h = (h ^ v) * 16777619u; };
    mix(static_cast<std::uint32_t>(rgb.width));
    mix(static_cast<std::uint32_t>(rgb.height));
    for (unsigned char b : rgb.bytes) mix(b);
    return h;
}

struct SizeCase {
    int bpp, width, height, mode;
    std::uint32_t sum;
};

TEST(KblResample, ResizedPicturesKeepTheirPixels)
{
    const SizeCase cases[] = {
        {24, 9, 5, KBL_RESAMPLE_NEAREST, 0x98bf9b5cu}, {24, 9, 5, KBL_RESAMPLE_BILINEAR, 0x791547f7u},
        {24, 9, 5, KBL_RESAMPLE_AREA, 0xb33a9eaau},    {24, 80, 61, KBL_RESAMPLE_BILINEAR, 0xd3cb18d3u},
        {24, 80, 61, KBL_RESAMPLE_AREA, 0xb8393981u},  {24, 13, 50, KBL_RESAMPLE_AREA, 0x37aab5b3u},
        {24, 1, 1, KBL_RESAMPLE_AREA, 0x464da2e7u},    {24, 36, 22, KBL_RESAMPLE_AREA, 0x90cf98dfu},
        {8, 9, 5, KBL_RESAMPLE_AREA, 0x32772ee7u},     {8, 50, 30, KBL_RESAMPLE_AREA, 0xaa8926eeu},
        {8, 11, 7, KBL_RESAMPLE_NEAREST, 0x6789dc27u}, {4, 12, 8, KBL_RESAMPLE_BILINEAR, 0x6060c0ffu},
        {1, 20, 10, KBL_RESAMPLE_AREA, 0x3f583a49u},
    };
    for (const SizeCase& c : cases) {
        const short source = Noise(c.bpp);
        const short sized = KBLNewSizeImageEx(source, c.width, c.height, c.mode, nullptr);
        ASSERT_NE(sized, 0);
        const std::uint32_t sum = Checksum(sized);
        EXPECT_EQ(sum, c.sum) << c.bpp << " bpp to " << c.width << "x" << c.height << " mode " << c.mode;
        KBLDeleteImage(sized);
        KBLDeleteImage(source);
    }
}

struct PartCase {
    int targetBpp;
    RECT target, source;
    int mode;
    std::uint32_t sum;
};

TEST(KblResample, PartsResampledIntoATargetKeepTheirPixels)
{
    // Target rectangles reach past the 20 x 16 target; source ones are a
    // part of the picture (both inclusive).
    const PartCase cases[] = {
        {24, {2, 3, 15, 11}, {4, 2, 30, 20}, KBL_RESAMPLE_AREA, 0xcc4ed553u},
        {24, {-5, -4, 25, 30}, {0, 0, 36, 22}, KBL_RESAMPLE_AREA, 0xd2e9fa3du},
        {24, {-5, -4, 25, 30}, {10, 5, 20, 12}, KBL_RESAMPLE_AREA, 0x8af05efau},
        {24, {3, 0, 10, 15}, {0, 0, 36, 22}, KBL_RESAMPLE_BILINEAR, 0xeef28381u},
        {8, {1, 1, 18, 14}, {2, 2, 34, 20}, KBL_RESAMPLE_AREA, 0x9022ab27u},
        {8, {0, 0, 19, 15}, {5, 5, 9, 8}, KBL_RESAMPLE_BILINEAR, 0x57b1409bu},
    };
    const short source = Noise(24);
    for (const PartCase& c : cases) {
        const short target = KBLCreateImage(20, 16, c.targetBpp);
        ASSERT_TRUE(IPLDecimate2(source, target, c.target, c.source, c.mode));
        const std::uint32_t sum = Checksum(target);
        EXPECT_EQ(sum, c.sum) << c.targetBpp << " bpp target, mode " << c.mode;
        KBLDeleteImage(target);
    }
    KBLDeleteImage(source);
}

TEST(KblResample, ABigTargetCutIntoBandsOfRowsEqualsOneMadeInOnePass)
{
    // Resizing with progress reports runs in one pass; a decimation into a
    // target of over a million pixels is cut into bands of rows.
    const int w = 1210, h = 1030;
    const std::pair<int, int> sources[] = {{1500, 1300}, {700, 600}};
    for (const int bpp : {24, 8}) {
        for (const auto& [sw, sh] : sources) {
            const short source = Noise(bpp, sw, sh);
            for (const int mode : {KBL_RESAMPLE_AREA, KBL_RESAMPLE_BILINEAR}) {
                const short once = KBLNewSizeImageEx(source, w, h, mode, [](int, int, int) {});
                const short banded = KBLCreateImage(w, h, 24);
                ASSERT_NE(once, 0);
                ASSERT_TRUE(IPLDecimate(source, banded, w, h, mode));
                const kbltest::Rgb a = kbltest::ImageRgb(once), b = kbltest::ImageRgb(banded);
                EXPECT_TRUE(a.bytes == b.bytes) << bpp << " bpp " << sw << "x" << sh << " mode " << mode;
                KBLDeleteImage(banded);
                KBLDeleteImage(once);
            }
            KBLDeleteImage(source);
        }
    }
}

struct DecimateCase {
    int sourceWidth, sourceHeight;
    RECT source; // inclusive, inside the picture
    int targetWidth, targetHeight, targetBpp;
    RECT target; // inclusive, may reach past the target image
    int mode;
    std::uint32_t sum;
};

TEST(KblResample, PhotographScaleShrinksAndPartsKeepTheirPixels)
{
    // Shrinks by factors a fitted photograph sees (five to eight), one axis
    // shrunk and the other enlarged or kept, parts of the picture into
    // clipped target rectangles, palette targets, and a target of over a
    // million pixels (cut into bands); the sums were recorded from the
    // resampler that filtered each source row across first.
    const DecimateCase cases[] = {
        {601, 401, {0, 0, 600, 400}, 100, 67, 24, {0, 0, 99, 66}, KBL_RESAMPLE_AREA, 0x2725d3dbu},
        {601, 401, {0, 0, 600, 400}, 75, 50, 24, {0, 0, 74, 49}, KBL_RESAMPLE_AREA, 0x02fcd16eu},
        {601, 401, {0, 0, 600, 400}, 97, 401, 24, {0, 0, 96, 400}, KBL_RESAMPLE_AREA, 0x48ca3c25u},
        {601, 401, {0, 0, 600, 400}, 1203, 61, 24, {0, 0, 1202, 60}, KBL_RESAMPLE_AREA, 0xda87cfa1u},
        {601, 401, {0, 0, 600, 400}, 88, 59, 8, {0, 0, 87, 58}, KBL_RESAMPLE_AREA, 0x70506485u},
        {601, 401, {0, 0, 600, 400}, 77, 55, 24, {0, 0, 76, 54}, KBL_RESAMPLE_NEAREST, 0xb9c13803u},
        {601, 401, {0, 0, 600, 400}, 81, 53, 24, {0, 0, 80, 52}, KBL_RESAMPLE_BILINEAR, 0x9a09300bu},
        {601, 401, {17, 9, 580, 390}, 128, 96, 24, {-30, -20, 150, 120}, KBL_RESAMPLE_AREA, 0xb9df0c4bu},
        {601, 401, {300, 200, 311, 207}, 128, 96, 24, {5, 7, 120, 90}, KBL_RESAMPLE_BILINEAR, 0xe1b3c144u},
        {601, 401, {300, 200, 311, 207}, 128, 96, 24, {-9, 3, 140, 80}, KBL_RESAMPLE_AREA, 0xe023bd89u},
        {120, 77, {0, 0, 119, 76}, 333, 250, 24, {0, 0, 332, 249}, KBL_RESAMPLE_BILINEAR, 0x9c9f1e80u},
        {3, 2, {0, 0, 2, 1}, 1, 1, 24, {0, 0, 0, 0}, KBL_RESAMPLE_AREA, 0x601ef735u},
        {1, 9, {0, 0, 0, 8}, 4, 2, 24, {0, 0, 3, 1}, KBL_RESAMPLE_AREA, 0xa9e2c4f7u},
        {2400, 1800, {0, 0, 2399, 1799}, 1203, 902, 24, {0, 0, 1202, 901}, KBL_RESAMPLE_AREA, 0x9a83c1e7u},
    };
    for (const DecimateCase& c : cases) {
        const short source = Noise(24, c.sourceWidth, c.sourceHeight);
        const short target = KBLCreateImage(c.targetWidth, c.targetHeight, c.targetBpp);
        ASSERT_TRUE(IPLDecimate2(source, target, c.target, c.source, c.mode));
        EXPECT_EQ(Checksum(target), c.sum) << c.sourceWidth << "x" << c.sourceHeight << " to " << c.targetWidth << "x"
                                           << c.targetHeight << " at " << c.targetBpp << " bpp, mode " << c.mode;
        KBLDeleteImage(target);
        KBLDeleteImage(source);
    }
}

} // namespace
