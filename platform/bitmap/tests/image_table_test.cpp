/*
 * Checks the basic contract of image handles and of the format registry. The image tests create
 * pictures, query them through their handles and delete them again, covering row sizes, refused
 * arguments, dead handles, palettes and blank pixels in recycled memory. The format tests look up
 * codes by extension and walk the export and import lists, comparing them with fixed tables. Each
 * test makes the images it needs and deletes them itself, so the tests do not depend on each
 * other's order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kbl32c.h"
#include "win/errors.h"
#include "win/gdi_surface.h"

namespace {

TEST(KblImages, CreateQueryDelete)
{
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes and get 12, 33
    // pixels of 1 bit take 5 and get 8, while 7 pixels of 4 bits fill exactly 4.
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
    // Only 1, 4, 8 and 24 bits are created in these tests; 16 is refused although it is a common
    // depth elsewhere.
    EXPECT_EQ(KBLCreateImage(5, 5, 16), 0);
    EXPECT_EQ(KBLCreateImage(5, 5, 0), 0);
    EXPECT_EQ(KBLCreateImage(70000, 1, 24), 0);
}

TEST(KblImages, StaleAndNullHandlesAreErrors)
{
    const short h = KBLCreateImage(2, 2, 24);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(KBLDeleteImage(h));
    // The last error is cleared first, so that the code read below must come from the failed
    // KBLWidth call.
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
    // If the number were handed out again at once, a caller still holding the old handle would
    // reach the new picture instead of getting an error.
    EXPECT_NE(a, b);
    EXPECT_EQ(KBLWidth(a), 0);
    KBLDeleteImage(b);
}

TEST(KblImages, PaletteImagesStartWithGreyRamps)
{
    const short mono = KBLCreateImage(8, 8, 1);
    EXPECT_EQ(KBLGetColorFromPalette(mono, 0), 0x000000u);
    EXPECT_EQ(KBLGetColorFromPalette(mono, 1), 0xFFFFFFu);
    // A 1-bit palette has entries 0 and 1 only, so index 2 is out of range.
    EXPECT_FALSE(KBLSetColorToPalette(mono, 2, 0x123456));
    const short grey = KBLCreateImage(8, 8, 8);
    // Entry i of the 8-bit ramp has the value i in all three channels: 128 gives 0x80 three times.
    EXPECT_EQ(KBLGetColorFromPalette(grey, 128), 0x808080u);
    EXPECT_TRUE(KBLSetColorToPalette(grey, 255, 0x00123456));
    EXPECT_EQ(KBLGetColorFromPalette(grey, 255), 0x123456u);
    EXPECT_FALSE(KBLSetColorToPalette(grey, -1, 0));
    const short rgb = KBLCreateImage(8, 8, 24);
    // A 24-bit image has no palette, so even index 0 is refused.
    EXPECT_FALSE(KBLSetColorToPalette(rgb, 0, 0));
    KBLDeleteImage(mono);
    KBLDeleteImage(grey);
    KBLDeleteImage(rgb);
}

// A large picture's pixel block is reused for the next of its size: the new
// image must still start blank, with a grey ramp in its bitmap too.
TEST(KblImages, ReusedBlocksStartBlank)
{
    const int w = 4000, h = 3000; // 12 MB at 8 bits
    const short first = KBLCreateImage(w, h, 8);
    ASSERT_GT(first, 0);
    // Everything that could leak into the next image is made dirty before the delete: the pixels,
    // palette entry 1 and, through KBLFillDIBColorTable, the bitmap's own colour table.
    std::memset(KBLGetBits(first), 0xAB, KBLSizeImage(first));
    KBLSetColorToPalette(first, 1, 0x0080FF);
    KBLFillDIBColorTable(first);
    KBLDeleteImage(first);

    const short second = KBLCreateImage(w, h, 8);
    ASSERT_GT(second, 0);
    const BYTE* bits = KBLGetBits(second);
    const std::vector<BYTE> zero(KBLSizeImage(second), 0);
    EXPECT_EQ(std::memcmp(bits, zero.data(), zero.size()), 0);
    EXPECT_EQ(KBLGetColorFromPalette(second, 1), 0x010101u);
    RGBQUAD table[2]{};
    // The bitmap keeps a colour table apart from the palette that KBLGetColorFromPalette reads, so
    // both are checked for the fresh ramp.
    ASSERT_EQ(kvGdiGetDibColorTable(KBLGetBitmap(second), 0, 2, table), 2u);
    EXPECT_EQ(table[1].rgbRed, 1);
    EXPECT_EQ(table[1].rgbBlue, 1);
    KBLDeleteImage(second);
}

TEST(KblFormats, ExtensionsAreMatchedWithoutCase)
{
    // A bare "tif" counts as an extension, but a dot in a folder's name does not: "dir.jpg/file"
    // is unknown.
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

namespace {

TEST(KblFormats, RegistryListsCodesNamesAndCapabilities)
{
    // The export list in its fixed order; the import list without the second JPEG.
    const short exports[] = {10, 20, 30, 40, 60, 80, 90, 91, 100};
    ASSERT_EQ(KBLCountExportFormats(), 9);
    for (int i = 0; i < 9; ++i) {
        KBLFORMAT f{};
        ASSERT_TRUE(KBLEnumerateExportFormats(i, &f));
        EXPECT_EQ(f.code, exports[i]);
        EXPECT_EQ(f.ext[0], '.');
        EXPECT_EQ(f.name[0], ' '); // the blank that titles drop
        EXPECT_NE(f.name[1], ' ');
    }
    KBLFORMAT f{};
    // Valid positions run from 0 to 8; the one just past each end must be refused.
    EXPECT_FALSE(KBLEnumerateExportFormats(9, &f));
    EXPECT_FALSE(KBLEnumerateExportFormats(-1, &f));
    ASSERT_EQ(KBLCountImportFormats(), 8);
    ASSERT_TRUE(KBLEnumerateImportFormats(7, &f));
    EXPECT_EQ(f.code, KBL_FORMAT_PNG);
    EXPECT_STREQ(f.ext, ".png");
    // Codes without a codec are in no list and have no name.
    for (const short code : std::initializer_list<short>{KBL_FORMAT_WPG, KBL_FORMAT_MAC, KBL_FORMAT_BMI, 1, 7})
        EXPECT_FALSE(KBLGetFormatName(code, &f)) << code;
    EXPECT_EQ(KBLGetFormatFileExt("a.wpg"), 0);
    EXPECT_EQ(KBLGetFormatFileExt("a.TIFF"), KBL_FORMAT_TIFF);
    ASSERT_TRUE(KBLGetFormatName(KBL_FORMAT_TIFF, &f));
    EXPECT_STREQ(f.ext, ".tif");
    // The depth words of the export dialogs and the option masks of the
    // batch conversion come from one table.
    const struct {
        // Each options mask is the OR of the four bytes of its capability word: 0x5707070F gives
        // 0x57 | 0x07 | 0x07 | 0x0F = 0x5F.
        short code;
        DWORD capability, options;
    } words[] = {
        {10, 0x02020202, 0x02}, {20, 0x00848484, 0x84}, {30, 0x5707070F, 0x5F}, {40, 0x01010101, 0x01}, {60, 0, 0},
        {80, 0x01010001, 0x01}, {90, 0x10000000, 0x10}, {91, 0x10000000, 0x10}, {100, 0x84848484, 0x84}};
    for (const auto& w : words) {
        EXPECT_EQ(KBLGetFormatCapability(w.code), w.capability) << w.code;
        EXPECT_EQ(KBLGetFormatOptions(w.code), w.options) << w.code;
    }
    // The depth picks one byte of the word: 24 bits reads the top one, 4 bits the second lowest,
    // which is 0 in 0x01010001.
    EXPECT_EQ(KblFormatDepthByte(0x5707070F, 24), 0x57);
    EXPECT_EQ(KblFormatDepthByte(0x01010001, 4), 0);
    char text[16];
    // The length passed leaves out the terminator, which lands at text[15]; the buffer must
    // therefore hold one byte more than the length.
    EXPECT_EQ(KBLSupportGifLicenseText(text, 15), 15);
    EXPECT_EQ(text[15], '\0');
}

} // namespace
