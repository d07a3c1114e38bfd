// The copy of part of an image that the raster effects draw objects over:
// its size from the rectangle (edges inclusive), the source's depth and
// colours kept, the pixels one to one from the top-down rectangle, and zero
// where the rectangle leaves the source.
#include "kbl32c.h"
#include "object_holder.h"

#include <gtest/gtest.h>

namespace {

// Row y from the top of a bottom-up image.
BYTE* Row(short image, int y)
{
    return KBLGetBits(image) + static_cast<size_t>(KBLHeight(image) - 1 - y) * KBLGetScanBytes(image);
}

// A source whose every byte tells where it is.
short Numbered(int w, int h, int bpp)
{
    const short image = KBLCreateImage(w, h, bpp);
    const int bytes = (w * bpp + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < bytes; ++i) Row(image, y)[i] = static_cast<BYTE>(bpp == 1 ? 0xA5 ^ (y * 0x3C) : y * 40 + i);
    return image;
}

TEST(CopyImageRect, InsideTheSourceTheRectanglesPixelsAtTheSourcesDepth)
{
    const short source = Numbered(7, 5, 24);
    ASSERT_NE(source, 0);
    const short copy = kmf::doc::CopyImageRect(source, RECT{2, 1, 4, 3});
    ASSERT_NE(copy, 0);
    EXPECT_EQ(KBLWidth(copy), 3);
    EXPECT_EQ(KBLHeight(copy), 3);
    EXPECT_EQ(KBLbpp(copy), 24);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 9; ++i) EXPECT_EQ(Row(copy, y)[i], Row(source, y + 1)[6 + i]) << y << ", " << i;
    KBLDeleteImage(copy);
    KBLDeleteImage(source);
}

TEST(CopyImageRect, WhatLiesOutsideTheSourceIsZero)
{
    const short source = Numbered(7, 5, 24);
    struct Case {
        const char* what;
        RECT rect;
    };
    const Case cases[] = {
        {"over the top-left corner", {-2, -1, 3, 1}},
        {"over the bottom-right corner", {5, 3, 9, 6}},
        {"all around", {-1, -1, 7, 5}},
        {"wholly beside", {10, 0, 12, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const short copy = kmf::doc::CopyImageRect(source, c.rect);
        ASSERT_NE(copy, 0);
        const int w = c.rect.right - c.rect.left + 1, h = c.rect.bottom - c.rect.top + 1;
        ASSERT_EQ(KBLWidth(copy), w);
        ASSERT_EQ(KBLHeight(copy), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = c.rect.left + x, sy = c.rect.top + y;
                const bool inside = sx >= 0 && sx < 7 && sy >= 0 && sy < 5;
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(Row(copy, y)[3 * x + k], inside ? Row(source, sy)[3 * sx + k] : 0) << x << ", " << y;
            }
        KBLDeleteImage(copy);
    }
    KBLDeleteImage(source);
}

TEST(CopyImageRect, PaletteImagesKeepTheirDepthAndColours)
{
    // Eight bits with a palette that is not the grey ramp: the same indices
    // and the same colours.
    const short indexed = Numbered(6, 4, 8);
    for (int i = 0; i < 256; ++i) KBLSetColorToPalette(indexed, i, RGB(255 - i, i / 2, (i * 7) & 0xFF));
    const short copy = kmf::doc::CopyImageRect(indexed, RECT{1, 1, 5, 3});
    ASSERT_NE(copy, 0);
    EXPECT_EQ(KBLbpp(copy), 8);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(KBLGetColorFromPalette(copy, i), KBLGetColorFromPalette(indexed, i));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Row(copy, y)[x], Row(indexed, y + 1)[x + 1]) << x << ", " << y;
    KBLDeleteImage(copy);
    KBLDeleteImage(indexed);

    // One bit a pixel, from the ninth column: the bits shifted to the copy's
    // first column.
    const short mask = Numbered(24, 3, 1);
    const short part = kmf::doc::CopyImageRect(mask, RECT{8, 0, 23, 2});
    ASSERT_NE(part, 0);
    EXPECT_EQ(KBLbpp(part), 1);
    EXPECT_EQ(KBLWidth(part), 16);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(Row(part, y)[0], Row(mask, y)[1]) << y;
        EXPECT_EQ(Row(part, y)[1], Row(mask, y)[2]) << y;
    }
    KBLDeleteImage(part);
    KBLDeleteImage(mask);
}

TEST(CopyImageRect, NoImageGivesNone)
{
    EXPECT_EQ(kmf::doc::CopyImageRect(0, RECT{0, 0, 3, 3}), 0);
    const short gone = KBLCreateImage(4, 4, 24);
    KBLDeleteImage(gone);
    EXPECT_EQ(kmf::doc::CopyImageRect(gone, RECT{0, 0, 3, 3}), 0);
}

} // namespace
