#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kbl32c.h"
#include "win/errors.h"

namespace {

TEST(KblImages, CreateQueryDelete)
{
    struct Case {
        int w, h, bpp, stride;
    } cases[] = {{3, 2, 24, 12}, {4, 5, 24, 12}, {10, 3, 8, 12}, {9, 2, 1, 4}, {33, 1, 1, 8}, {7, 4, 4, 4}};
    for (const Case& c : cases) {
        const short h = KBLCreateImage(c.w, c.h, c.bpp);
        ASSERT_GT(h, 0) << c.w << "x" << c.h << "x" << c.bpp;
        EXPECT_EQ(KBLWidth(h), c.w);
        EXPECT_EQ(KBLHeight(h), c.h);
        EXPECT_EQ(KBLbpp(h), c.bpp);
        EXPECT_EQ(KBLGetScanBytes(h), c.stride);
        EXPECT_EQ(KBLCalcScanBytes(c.w, c.bpp), c.stride);
        EXPECT_EQ(KBLSizeImage(h), static_cast<DWORD>(c.stride * c.h));
        const BYTE* bits = KBLGetBits(h);
        ASSERT_NE(bits, nullptr);
        for (DWORD i = 0; i < KBLSizeImage(h); ++i) ASSERT_EQ(bits[i], 0);
        EXPECT_TRUE(KBLDeleteImage(h));
    }
}

TEST(KblImages, RefusedSizesAndDepths)
{
    EXPECT_EQ(KBLCreateImage(0, 5, 24), 0);
    EXPECT_EQ(KBLCreateImage(5, -1, 24), 0);
    EXPECT_EQ(KBLCreateImage(5, 5, 16), 0);
    EXPECT_EQ(KBLCreateImage(5, 5, 0), 0);
    EXPECT_EQ(KBLCreateImage(70000, 1, 24), 0);
}

TEST(KblImages, StaleAndNullHandlesAreErrors)
{
    const short h = KBLCreateImage(2, 2, 24);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(KBLDeleteImage(h));
    SetLastError(0);
    EXPECT_EQ(KBLWidth(h), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(KBLGetBits(h), nullptr);
    EXPECT_EQ(KBLSizeImage(h), 0u);
    EXPECT_FALSE(KBLDeleteImage(h));
    EXPECT_FALSE(KBLDeleteImage(0));
    EXPECT_EQ(KBLbpp(0), 0);
    EXPECT_EQ(KBLbpp(-5), 0);
    EXPECT_FALSE(IPLTransformColor(h, 0.5f, FALSE, 1));
}

TEST(KblImages, FreedHandleIsNotReusedAtOnce)
{
    const short a = KBLCreateImage(1, 1, 24);
    ASSERT_TRUE(KBLDeleteImage(a));
    const short b = KBLCreateImage(1, 1, 24);
    EXPECT_NE(a, b);
    EXPECT_EQ(KBLWidth(a), 0);
    KBLDeleteImage(b);
}

TEST(KblImages, PaletteImagesStartWithGreyRamps)
{
    const short mono = KBLCreateImage(8, 8, 1);
    EXPECT_EQ(KBLGetColorFromPalette(mono, 0), 0x000000u);
    EXPECT_EQ(KBLGetColorFromPalette(mono, 1), 0xFFFFFFu);
    EXPECT_FALSE(KBLSetColorToPalette(mono, 2, 0x123456));
    const short grey = KBLCreateImage(8, 8, 8);
    EXPECT_EQ(KBLGetColorFromPalette(grey, 128), 0x808080u);
    EXPECT_TRUE(KBLSetColorToPalette(grey, 255, 0x00123456));
    EXPECT_EQ(KBLGetColorFromPalette(grey, 255), 0x123456u);
    EXPECT_FALSE(KBLSetColorToPalette(grey, -1, 0));
    const short rgb = KBLCreateImage(8, 8, 24);
    EXPECT_FALSE(KBLSetColorToPalette(rgb, 0, 0));
    KBLDeleteImage(mono);
    KBLDeleteImage(grey);
    KBLDeleteImage(rgb);
}

TEST(KblFormats, ExtensionsAreMatchedWithoutCase)
{
    struct Case {
        const char* path;
        short code;
    } cases[] = {{"/tmp/a.jpg", KBL_FORMAT_JPEG}, {"C:\\x\\photo.JPEG", KBL_FORMAT_JPEG},
                 {"a.b/pic.Png", KBL_FORMAT_PNG}, {"x.bmp", KBL_FORMAT_BMP},
                 {".gif", KBL_FORMAT_GIF},        {"tif", KBL_FORMAT_TIFF},
                 {"noext", KBL_FORMAT_UNKNOWN},   {"dir.jpg/file", KBL_FORMAT_UNKNOWN},
                 {"a.wmf", KBL_FORMAT_UNKNOWN},   {"", KBL_FORMAT_UNKNOWN}};
    for (const Case& c : cases) EXPECT_EQ(KBLGetFormatFileExt(c.path), c.code) << c.path;
    EXPECT_EQ(KBLGetFormatFileExt(nullptr), KBL_FORMAT_UNKNOWN);
}

} // namespace
