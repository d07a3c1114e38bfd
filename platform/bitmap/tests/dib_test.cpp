// Images and GDI: the shared pixel block, attached DIB sections, images of
// bitmaps, and packed DIBs in global memory (outside input, hardened).
#include "test_support.h"

#include <cstring>

#include "win/gdi_surface.h"
#include "win/memory.h"

namespace {

// Every check here relies on the row order. The block is bottom-up, so picture row y of this
// 10-row image is block row 9 - y, and each 24-bit pixel is stored as blue, green, red.
TEST(KblDib, TheBitmapDrawsIntoThePixels)
{
    const short image = KBLCreateImage(20, 10, 24);
    HBITMAP bitmap = KBLGetBitmap(image);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT top{0, 0, 20, 3};
    FillRect(dc, &top, red);
    // The top rows of the picture are the last rows of the bottom-up block.
    const BYTE* bits = KBLGetBits(image);
    const int stride = KBLGetScanBytes(image);
    // Block row 9 is picture row 0, inside the three filled rows, and byte 2 of a pixel is its
    // red. Block row 0 is picture row 9, which the fill never reached.
    EXPECT_EQ(bits[9 * stride + 2], 255);
    EXPECT_EQ(bits[9 * stride + 0], 0);
    EXPECT_EQ(bits[0 * stride + 2], 0);
    // And pixels written into the block are what GDI reads.
    KBLGetBits(image)[0 * stride + 5 * 3 + 1] = 200;
    // The byte written above was the green of column 5 in block row 0, so GDI must find it at x 5,
    // y 9.
    EXPECT_EQ(GetPixel(dc, 5, 9), RGB(0, 200, 0));
    // The old bitmap goes back first: GDI does not delete a bitmap that is still selected into a
    // device context, and the image is deleted at the end.
    SelectObject(dc, old);
    DeleteObject(red);
    DeleteDC(dc);

    const BITMAPINFO* info = KBLGetBitmapInfoHeader(image);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->bmiHeader.biWidth, 20);
    EXPECT_EQ(info->bmiHeader.biHeight, 10);
    EXPECT_EQ(info->bmiHeader.biBitCount, 24);
    EXPECT_EQ(info->bmiHeader.biSizeImage, KBLSizeImage(image));
    KBLDeleteImage(image);
}

// An 8-bit pixel is only an index, so the colour GDI shows depends on the bitmap's table. One
// pixel with index 9 follows that entry through both ways of changing it.
TEST(KblDib, ColourTablesReachTheBitmap)
{
    const short image = KBLCreateImage(8, 8, 8);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, KBLGetBitmap(image));
    KBLGetBits(image)[7 * KBLGetScanBytes(image)] = 9; // top-left pixel: index 9
    // A table written behind the header takes effect with KBLFillDIBColorTable.
    BITMAPINFO* info = KBLGetBitmapInfoHeader(image);
    // RGBQUAD lists blue, green, red, while RGB() takes red first, so {10, 20, 30} is RGB(30, 20,
    // 10).
    info->bmiColors[9] = RGBQUAD{10, 20, 30, 0};
    EXPECT_EQ(KBLGetColorFromPalette(image, 9), RGB(30, 20, 10));
    ASSERT_TRUE(KBLFillDIBColorTable(image));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(30, 20, 10));
    // Setting a palette entry changes both at once.
    ASSERT_TRUE(KBLSetColorToPalette(image, 9, RGB(1, 2, 3)));
    // No KBLFillDIBColorTable call comes between: setting the entry must reach the selected bitmap
    // by itself.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(1, 2, 3));
    SelectObject(dc, old);
    DeleteDC(dc);
    KBLDeleteImage(image);
}

// The section belongs to the test from start to end. The image only borrows it, so neither
// detaching nor deleting the image may destroy the bitmap or move its pixels.
TEST(KblDib, AttachedSectionsStayTheCallers)
{
    BITMAPINFO bmi{};
    // The positive height of 17 makes the section bottom-up, the only direction that this test
    // expects to attach.
    bmi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 31, 17, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* pixels = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pixels, nullptr, 0);
    ASSERT_NE(section, nullptr);
    // A row of 31 pixels is 93 bytes, padded to 96 for the 4-byte row alignment, so the block is
    // 96 * 17 = 1632 bytes.
    std::memset(pixels, 0x5A, static_cast<size_t>(KBLCalcScanBytes(31, 24)) * 17);
    const short image = KBLCreateImageAttach(section);
    ASSERT_GT(image, 0);
    EXPECT_EQ(KBLGetBits(image), pixels);
    EXPECT_EQ(KBLGetBitmap(image), section);
    EXPECT_EQ(KBLWidth(image), 31);
    KBLFillImageByRGBColor(image, RGB(1, 2, 3));
    // The first byte is the blue of the bottom-left pixel, which is the 3 of RGB(1, 2, 3).
    EXPECT_EQ(static_cast<BYTE*>(pixels)[0], 3); // drawn through the handle into the caller's pixels
    EXPECT_EQ(KBLDeleteImageDetach(image), section);
    EXPECT_EQ(KBLWidth(image), 0);
    DIBSECTION ds{};
    // For a live DIB section GetObject returns the full size of DIBSECTION; for a destroyed handle
    // it would return 0.
    EXPECT_EQ(GetObjectA(section, sizeof ds, &ds), static_cast<INT>(sizeof ds)); // still alive
    EXPECT_EQ(static_cast<BYTE*>(pixels)[0], 3);
    // Deleting an attached image leaves the bitmap too.
    const short again = KBLCreateImageAttach(section);
    EXPECT_TRUE(KBLDeleteImage(again));
    EXPECT_EQ(GetObjectA(section, sizeof ds, &ds), static_cast<INT>(sizeof ds));
    DeleteObject(section);
    // Top-down sections and device bitmaps cannot be attached.
    bmi.bmiHeader.biHeight = -17;
    HBITMAP topDown = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pixels, nullptr, 0);
    EXPECT_EQ(KBLCreateImageAttach(topDown), 0);
    HBITMAP ddb = CreateBitmap(4, 4, 1, 32, nullptr);
    EXPECT_EQ(KBLCreateImageAttach(ddb), 0);
    EXPECT_EQ(KBLCreateImageAttach(nullptr), 0);
    DeleteObject(topDown);
    DeleteObject(ddb);
}

// Here the library made the bitmap itself. After detaching, the caller owns it and must delete it,
// and the image number no longer stands for anything.
TEST(KblDib, DetachHandsTheBitmapOver)
{
    const short image = KBLCreateImage(5, 5, 24);
    KBLFillImageByRGBColor(image, RGB(9, 8, 7));
    HBITMAP bitmap = KBLDeleteImageDetach(image);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(9, 8, 7));
    SelectObject(dc, old);
    DeleteDC(dc);
    // Success shows that the handle was still alive and that detaching had not already deleted it.
    // The second detach then finds no image and gives null.
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(KBLDeleteImageDetach(image), nullptr);
}

TEST(KblDib, ImagesOfBitmaps)
{
    // A device bitmap drawn with GDI.
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP ddb = CreateBitmap(6, 4, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(screen, ddb);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    // The right and bottom edges of a RECT are exclusive, so columns 0 to 2 turn blue over the
    // full height. The checks below therefore hold whichever row comes first.
    const RECT r{0, 0, 3, 4};
    FillRect(screen, &r, blue);
    SelectObject(screen, old);
    const short image = KBLCreateImageFromBitmap(ddb);
    ASSERT_GT(image, 0);
    EXPECT_EQ(KBLbpp(image), 24);
    const kbltest::Rgb rgb = kbltest::ImageRgb(image);
    // The bytes run red, green, blue here, unlike in the DIB. Byte 2 is the blue of pixel 0, and
    // byte 14 the blue of pixel 4, outside the fill.
    EXPECT_EQ(rgb.bytes[2], 255);
    EXPECT_EQ(rgb.bytes[3 * 4 + 2], 0);
    // An 8-bit section keeps its depth and table.
    const short eight = KBLCreateImage(4, 4, 8);
    KBLSetColorToPalette(eight, 3, RGB(7, 77, 177));
    KBLGetBits(eight)[0] = 3;
    const short copy = KBLCreateImageFromBitmap(KBLGetBitmap(eight));
    EXPECT_EQ(KBLbpp(copy), 8);
    EXPECT_TRUE(KBLCompareImages(copy, eight));
    for (const short h : {image, eight, copy}) KBLDeleteImage(h);
    DeleteObject(blue);
    DeleteObject(ddb);
    DeleteDC(screen);
    EXPECT_EQ(KBLCreateImageFromBitmap(nullptr), 0);
}

// Copies the bytes into a new global block that the caller must free with GlobalFree. A movable
// block has no fixed address, so it is locked for the copy and unlocked again before it is handed
// on.
HGLOBAL Block(const std::string& bytes)
{
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(g), bytes.data(), bytes.size());
    GlobalUnlock(g);
    return g;
}

// Builds the 40 bytes of a BITMAPINFOHEADER. The size field is written as given while the string
// stays 40 long, so a case can claim 124 bytes and either append the other 84 or leave them out.
// Fields not set here, the image size among them, stay zero.
std::string Header(std::int32_t size, std::int32_t w, std::int32_t h, int bpp, std::uint32_t compression,
                   std::uint32_t used)
{
    std::string s(40, '\0');
    auto put = [&](size_t at, std::uint32_t v) { std::memcpy(&s[at], &v, 4); };
    put(0, static_cast<std::uint32_t>(size));
    put(4, static_cast<std::uint32_t>(w));
    put(8, static_cast<std::uint32_t>(h));
    s[12] = 1;
    // Only the low byte of the 16-bit depth is written, which is enough for the depths used here,
    // at most 24.
    s[14] = static_cast<char>(bpp);
    put(16, compression);
    put(32, used);
    return s;
}

TEST(KblDib, GlobalBlocksRoundTrip)
{
    for (const int bpp : {1, 4, 8, 24}) {
        const short image = KBLCreateImage(13, 7, bpp);
        BYTE* bits = KBLGetBits(image);
        // The factor 37 is odd, so the values run through all 256 bytes before repeating. The loop
        // covers the whole block, row padding included.
        for (DWORD i = 0; i < KBLSizeImage(image); ++i) bits[i] = static_cast<BYTE>(i * 37);
        // Index 1 exists at every palette depth, even in the two-entry table of a 1-bit image.
        if (bpp <= 8) KBLSetColorToPalette(image, 1, RGB(255, 128, 0));
        HGLOBAL block = KBLGetGlobalBlock(image);
        ASSERT_NE(block, nullptr);
        // Header, full colour table, then pixels. At 8 bits that is 40 + 4 * 256 + 16 * 7 = 1176
        // bytes; at 24 bits there is no table, so 40 + 40 * 7 = 320.
        EXPECT_EQ(GlobalSize(block), 40 + 4u * (bpp <= 8 ? 1u << bpp : 0) + KBLSizeImage(image));
        const short back = KBLCreateImageFromGlobal(block);
        ASSERT_GT(back, 0) << bpp;
        EXPECT_TRUE(KBLCompareImages(image, back)) << bpp;
        EXPECT_NE(GlobalSize(block), 0u); // the block stays the caller's
        GlobalFree(block);
        KBLDeleteImage(image);
        KBLDeleteImage(back);
    }
}

TEST(KblDib, PackedDibsFromOutsideAreChecked)
{
    const std::string pixels4x2(8 * 2, '\x11'); // 24-bit rows of 4 pixels need 12 bytes; 8-bit rows 4
    // Cases that declare two colours take the first 8 bytes. The one with 300 colours appends 176
    // to reach 300 * 4 = 1200, so its table is complete and only the count is wrong for 8 bits.
    const std::string table(256 * 4, '\x40');
    // Most refused blocks break one rule. "short pixels" needs 2 rows of 12 bytes and has 20; the
    // overlapping masks 0xF800 and 0x0FE0 share bit 0x0800, while 0x07E0 in the 565 case does not.
    // Strings with embedded zeros carry an explicit length, since a plain literal would end at the
    // first zero.
    const struct {
        const char* what;
        std::string block;
        bool valid;
    } cases[] = {
        {"plain 8-bit", Header(40, 4, 2, 8, BI_RGB, 2) + table.substr(0, 8) + std::string(8, '\1'), true},
        {"top-down", Header(40, 4, -2, 8, BI_RGB, 2) + table.substr(0, 8) + std::string(8, '\1'), true},
        {"V5 header",
         Header(124, 4, 2, 8, BI_RGB, 2) + std::string(84, '\0') + table.substr(0, 8) + std::string(8, '\1'), true},
        {"unknown header size",
         Header(41, 4, 2, 8, BI_RGB, 2) + std::string(1, '\0') + table.substr(0, 8) + std::string(8, '\1'), false},
        {"header past the block", Header(124, 4, 2, 8, BI_RGB, 2), false},
        {"more colours than the depth",
         Header(40, 4, 2, 8, BI_RGB, 300) + table + table.substr(0, 176) + std::string(8, '\1'), false},
        {"table past the block", Header(40, 4, 2, 8, BI_RGB, 200) + table.substr(0, 100), false},
        {"short pixels", Header(40, 4, 2, 24, BI_RGB, 0) + std::string(20, '\1'), false},
        {"zero width", Header(40, 0, 2, 24, BI_RGB, 0) + std::string(24, '\1'), false},
        {"huge", Header(40, 70000, 70000, 24, BI_RGB, 0) + std::string(64, '\1'), false},
        {"odd depth", Header(40, 4, 2, 7, BI_RGB, 0) + std::string(64, '\1'), false},
        {"zero mask", Header(40, 4, 2, 16, BI_BITFIELDS, 0) + std::string(12, '\0') + std::string(16, '\1'), false},
        {"overlapping masks",
         Header(40, 4, 2, 16, BI_BITFIELDS, 0) + std::string("\x00\xF8\0\0\xE0\x0F\0\0\x1F\0\0\0", 12) +
             std::string(16, '\1'),
         false},
        {"565 masks",
         Header(40, 4, 2, 16, BI_BITFIELDS, 0) + std::string("\x00\xF8\0\0\xE0\x07\0\0\x1F\0\0\0", 12) +
             std::string(16, '\1'),
         true},
        // Runs that would run past their row or the picture stay inside it.
        {"RLE8 long run",
         Header(40, 4, 2, 8, BI_RLE8, 2) + table.substr(0, 8) + std::string("\xFF\x01\x00\x00\xFF\x01\x00\x01", 8),
         true},
        {"RLE8 delta past the end",
         Header(40, 4, 2, 8, BI_RLE8, 2) + table.substr(0, 8) + std::string("\x00\x02\xFF\xFF\x02\x01\x00\x01", 8),
         true},
        {"RLE8 absolute past the data",
         Header(40, 4, 2, 8, BI_RLE8, 2) + table.substr(0, 8) + std::string("\x00\x40\x01", 3), false},
        {"RLE on a top-down picture",
         Header(40, 4, -2, 8, BI_RLE8, 2) + table.substr(0, 8) + std::string("\x00\x01", 2), false},
        {"RLE4",
         Header(40, 5, 2, 4, BI_RLE4, 2) + table.substr(0, 8) +
             std::string("\x07\x12\x00\x00\x00\x03\x12\x30\x00\x01", 10),
         true},
    };
    for (const auto& c : cases) {
        HGLOBAL block = Block(c.block);
        const short image = KBLCreateImageFromGlobal(block);
        EXPECT_EQ(image > 0, c.valid) << c.what;
        // The data opens with a run of 255 pixels for a row of 4. Reading the whole image back
        // shows that the picture kept its size.
        if (image > 0 && std::string(c.what) == "RLE8 long run") {
            const kbltest::Rgb rgb = kbltest::ImageRgb(image);
            EXPECT_EQ(rgb.width, 4);
        }
        if (image > 0 && std::string(c.what) == "RLE4") {
            // 7 pixels of 1, 2 alternating, cut at the row's 5.
            const BYTE* bits = KBLGetBits(image);
            // Two pixels share a byte, the left one in the high half. The cut run 1, 2, 1, 2, 1
            // gives 0x12, 0x12 and a last high half of 1; the low half is padding, so it is masked
            // off.
            EXPECT_EQ(bits[0], 0x12);
            EXPECT_EQ(bits[1], 0x12);
            EXPECT_EQ(bits[2] & 0xF0, 0x10);
        }
        KBLDeleteImage(image);
        // The block is the test's to free whether the image was made or refused.
        GlobalFree(block);
    }
    EXPECT_EQ(KBLCreateImageFromGlobal(nullptr), 0);
}

} // namespace
