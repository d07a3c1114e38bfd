// The calls as the draw context and the views use them: an image over a back
// buffer's DIB section, blits with raster operations and separation plates,
// warps through a clip mask (also 1-bit into 1-bit), fills through masks and
// the 24-bit conversion.
#include <gtest/gtest.h>

#include "kbl32c.h"
#include "test_support.h"

namespace {

BYTE* RowOf(short image, int y)
{
    return KBLGetBits(image) + static_cast<size_t>(KBLHeight(image) - 1 - y) * KBLGetScanBytes(image);
}

COLORREF PixelOf(short image, int x, int y)
{
    const BYTE* p = RowOf(image, y) + 3 * x;
    return RGB(p[2], p[1], p[0]);
}

TEST(KblRenderUse, AttachedBackBufferSharesPixelsAndDetachesWhole)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 9;
    info.bmiHeader.biHeight = 5; // bottom-up, as the back buffers are
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    const short image = KBLCreateImageAttach(section);
    ASSERT_NE(image, 0);
    EXPECT_EQ(KBLGetBits(image), bits);
    EXPECT_EQ(KBLbpp(image), 24);
    // GDI drawing shows in the image, the image's fills in GDI.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT r{2, 1, 4, 3};
    FillRect(dc, &r, red);
    DeleteObject(red);
    EXPECT_EQ(PixelOf(image, 2, 1), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(image, 4, 1), RGB(0, 0, 0));
    ASSERT_TRUE(IPLImageFillByColor(image, 0, RGB(0, 0, 200)));
    EXPECT_EQ(GetPixel(dc, 8, 4), RGB(0, 0, 200));
    EXPECT_EQ(KBLDeleteImageDetach(image), section);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 200)); // pixels untouched, the bitmap still the DC's
    EXPECT_EQ(KBLWidth(image), 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
}

struct RenderCanvas {
    short image = KBLCreateImage(8, 8, 24);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, KBLGetBitmap(image));
    ~RenderCanvas()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        KBLDeleteImage(image);
    }
};

TEST(KblRenderUse, StretchBltsWithRasterOperationsAndPlates)
{
    const short source = KBLCreateImage(2, 2, 24);
    IPLImageFillByColor(source, 0, RGB(0xF0, 0x0F, 0x33));
    struct Case {
        DWORD rop;
        COLORREF before, after;
    } cases[] = {
        {SRCCOPY, RGB(1, 2, 3), RGB(0xF0, 0x0F, 0x33)},
        {SRCINVERT, RGB(0xFF, 0xFF, 0x00), RGB(0x0F, 0xF0, 0x33)},
        {SRCAND, RGB(0x3C, 0xFF, 0x0F), RGB(0x30, 0x0F, 0x03)},
        {SRCPAINT, RGB(0x0F, 0x00, 0xC0), RGB(0xFF, 0x0F, 0xF3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rop);
        RenderCanvas canvas;
        IPLImageFillByColor(canvas.image, 0, c.before);
        const RECT box{2, 2, 6, 6}; // right and bottom exclusive
        ASSERT_TRUE(KBLStretchBlt(canvas.dc, box, source, box, KBL_BLT_SMOOTH, c.rop, 0));
        EXPECT_EQ(PixelOf(canvas.image, 3, 3), c.after);
        EXPECT_EQ(PixelOf(canvas.image, 5, 5), c.after);
        EXPECT_EQ(PixelOf(canvas.image, 6, 6), c.before);
        EXPECT_EQ(PixelOf(canvas.image, 1, 3), c.before);
    }
    // Plates 2 to 5 draw grey; plate 1 the colours.
    for (int plate = 1; plate <= 5; ++plate) {
        SCOPED_TRACE(plate);
        RenderCanvas canvas;
        const RECT box{0, 0, 8, 8};
        ASSERT_TRUE(KBLStretchBltSeparate(canvas.dc, box, source, box, KBL_BLT_SMOOTH, SRCCOPY, plate, 0));
        const COLORREF p = PixelOf(canvas.image, 4, 4);
        if (plate == 1)
            EXPECT_EQ(p, RGB(0xF0, 0x0F, 0x33));
        else
            EXPECT_TRUE(GetRValue(p) == GetGValue(p) && GetGValue(p) == GetBValue(p)) << std::hex << p;
    }
    KBLDeleteImage(source);
}

// The clip mask covers the corners' box clipped to the target: its (0, 0)
// is that clipped box's top-left corner, also when the box leaves the target.
TEST(KblRenderUse, WarpThroughAClipMaskOfTheClippedBox)
{
    const short source = KBLCreateImage(4, 4, 24);
    IPLImageFillByColor(source, 0, RGB(10, 200, 30));
    const short target = KBLCreateImage(10, 10, 24);
    const POINT corners[4] = {{-4, 2}, {6, 2}, {6, 8}, {-4, 8}}; // box x -4..6 clipped to 0..6
    const short mask = KBLCreateImage(7, 7, 1);                  // 0..6 by 2..8
    for (int y = 0; y < 7; ++y) RowOf(mask, y)[0] = 0xF0;        // columns 0..3 of the clipped box
    ASSERT_TRUE(IPLWarpPerspectiveQ(source, target, mask, corners, 18));
    EXPECT_EQ(PixelOf(target, 1, 4), RGB(10, 200, 30));
    EXPECT_EQ(PixelOf(target, 3, 7), RGB(10, 200, 30));
    EXPECT_EQ(PixelOf(target, 4, 4), RGB(0, 0, 0)); // mask clear
    EXPECT_EQ(PixelOf(target, 2, 1), RGB(0, 0, 0)); // outside the quadrilateral
    for (short h : {source, target, mask}) KBLDeleteImage(h);
}

// The 1-bit silhouette: a white source warped into a cleared 1-bit image,
// then the target filled through it.
TEST(KblRenderUse, OneBitWarpAndFillThroughTheResult)
{
    const short shape = KBLCreateImage(3, 3, 1), placed = KBLCreateImage(12, 12, 1);
    const short target = KBLCreateImage(12, 12, 1);
    ASSERT_TRUE(IPLImageFillByColor(shape, 0, 0xFFFFFF));
    ASSERT_TRUE(IPLImageFillByColor(placed, 0, 0));
    const POINT corners[4] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
    ASSERT_TRUE(IPLWarpPerspectiveQ(shape, placed, 0, corners, 0));
    ASSERT_TRUE(KBLImageFillByColor(target, placed, 0x010101));
    int set = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool bit = RowOf(target, y)[x >> 3] & (0x80 >> (x & 7));
            const bool inside = x >= 2 && x < 8 && y >= 2 && y < 8;
            EXPECT_EQ(bit, inside) << x << "," << y;
            set += bit ? 1 : 0;
        }
    EXPECT_EQ(set, 36);
    for (short h : {shape, placed, target}) KBLDeleteImage(h);
}

TEST(KblRenderUse, FillThroughAMaskAndTheTwentyFourBitConversion)
{
    const short image = KBLCreateImage(8, 2, 24), mask = KBLCreateImage(8, 2, 1);
    RowOf(mask, 1)[0] = 0x81;
    ASSERT_TRUE(KBLImageFillByColor(image, mask, RGB(1, 2, 3)));
    EXPECT_EQ(PixelOf(image, 0, 1), RGB(1, 2, 3));
    EXPECT_EQ(PixelOf(image, 7, 1), RGB(1, 2, 3));
    EXPECT_EQ(PixelOf(image, 3, 1), RGB(0, 0, 0));
    EXPECT_EQ(PixelOf(image, 0, 0), RGB(0, 0, 0));
    // Palette pictures convert to 24 bits with their colours.
    const short palette = KBLCreateImage(4, 1, 8);
    KBLSetColorToPalette(palette, 5, RGB(90, 80, 70));
    RowOf(palette, 0)[2] = 5;
    const short deep = KBLColorConvert(palette, 24, 0, 0, FALSE, 0, nullptr);
    ASSERT_NE(deep, 0);
    EXPECT_EQ(KBLbpp(deep), 24);
    EXPECT_EQ(PixelOf(deep, 2, 0), RGB(90, 80, 70));
    EXPECT_EQ(PixelOf(deep, 0, 0), RGB(0, 0, 0));
    const short bits1 = KBLCreateImage(9, 1, 1);
    RowOf(bits1, 0)[1] = 0x80;
    const short deep1 = KBLColorConvert(bits1, 24, 0, 0, FALSE, 0, nullptr);
    EXPECT_EQ(PixelOf(deep1, 8, 0), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(deep1, 7, 0), RGB(0, 0, 0));
    for (short h : {image, mask, palette, deep, bits1, deep1}) KBLDeleteImage(h);
}

} // namespace
