// Drawing into DCs and DIB memory, the IPL operations of the rendering
// code, and the transparency calls.
#include "test_support.h"

#include <cstring>
#include <vector>

#include "win/metafile.h"

namespace {

// A memory DC over a fresh 24-bit target image.
struct Canvas {
    short image;
    HDC dc;
    HGDIOBJ old;
    Canvas(int w, int h, COLORREF fill = 0xFFFFFF) : image(KBLCreateImage(w, h, 24)), dc(CreateCompatibleDC(nullptr))
    {
        KBLFillImageByRGBColor(image, fill);
        old = SelectObject(dc, KBLGetBitmap(image));
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        KBLDeleteImage(image);
    }
    COLORREF At(int x, int y) const
    {
        const BYTE* p = KBLGetBits(image) + (KBLHeight(image) - 1 - y) * KBLGetScanBytes(image) + 3 * x;
        return RGB(p[2], p[1], p[0]);
    }
};

// A 2 x 2 picture: black, white / white, black.
short Checker()
{
    const short image = KBLCreateImage(2, 2, 24);
    BYTE* bits = KBLGetBits(image);
    const int stride = KBLGetScanBytes(image);
    std::memset(bits, 0, KBLSizeImage(image));
    std::memset(bits + 3, 255, 3);
    std::memset(bits + stride, 255, 3);
    return image;
}

TEST(KblBlit, StretchModesAndClipping)
{
    const short checker = Checker();
    {
        // Nearest doubles each pixel.
        Canvas c(8, 8, RGB(1, 2, 3));
        ASSERT_TRUE(KBLStretchBlt(c.dc, RECT{0, 0, 4, 4}, checker, RECT{0, 0, 8, 8}, KBL_BLT_NEAREST, SRCCOPY, 0));
        EXPECT_EQ(c.At(0, 0), 0xFFFFFFu); // the picture's top-left is its stored second row
        EXPECT_EQ(c.At(1, 1), 0xFFFFFFu);
        EXPECT_EQ(c.At(2, 0), 0u);
        EXPECT_EQ(c.At(3, 3), 0xFFFFFFu);
        EXPECT_EQ(c.At(4, 0), RGB(1, 2, 3)); // outside the target rectangle
    }
    {
        // The clip rectangle limits the drawing.
        Canvas c(8, 8, RGB(1, 2, 3));
        ASSERT_TRUE(KBLStretchBlt(c.dc, RECT{0, 0, 8, 8}, checker, RECT{0, 0, 4, 2}, KBL_BLT_NEAREST, SRCCOPY, 1));
        EXPECT_EQ(c.At(3, 1), 0xFFFFFFu);
        EXPECT_EQ(c.At(3, 2), RGB(1, 2, 3));
        EXPECT_EQ(c.At(4, 0), RGB(1, 2, 3));
    }
    {
        // Smooth shrinking averages; mode 3 enlarges without smoothing.
        const short big = KBLNewSizeImageEx(checker, 8, 8, KBL_RESAMPLE_NEAREST, nullptr);
        Canvas c(4, 4);
        ASSERT_TRUE(KBLStretchBlt(c.dc, RECT{0, 0, 1, 1}, big, RECT{0, 0, 4, 4}, KBL_BLT_SMOOTH, SRCCOPY, 0));
        EXPECT_NEAR(GetRValue(c.At(0, 0)), 128, 1);
        Canvas e(8, 8);
        ASSERT_TRUE(
            KBLStretchBlt(e.dc, RECT{0, 0, 8, 8}, checker, RECT{0, 0, 8, 8}, KBL_BLT_SMOOTH_SHRINK, SRCCOPY, 0));
        EXPECT_EQ(e.At(3, 0), 0xFFFFFFu);
        EXPECT_EQ(e.At(4, 0), 0u);
        Canvas s(8, 8);
        ASSERT_TRUE(KBLStretchBlt(s.dc, RECT{0, 0, 8, 8}, checker, RECT{0, 0, 8, 8}, KBL_BLT_SMOOTH, SRCCOPY, 0));
        EXPECT_GT(GetRValue(s.At(3, 0)), 0u); // interpolated between the two columns
        EXPECT_LT(GetRValue(s.At(3, 0)), 255u);
        KBLDeleteImage(big);
    }
    {
        // BitBlt: unscaled at the rectangle's corner, inside it and the clip.
        Canvas c(6, 6, RGB(1, 2, 3));
        ASSERT_TRUE(KBLBitBlt(c.dc, RECT{3, 3, 6, 6}, checker, RECT{0, 0, 6, 6}, 2, SRCCOPY, 1));
        EXPECT_EQ(c.At(3, 3), 0xFFFFFFu);
        EXPECT_EQ(c.At(4, 3), 0u);
        EXPECT_EQ(c.At(5, 3), RGB(1, 2, 3));
        EXPECT_EQ(c.At(2, 3), RGB(1, 2, 3));
        // The raster operation applies.
        ASSERT_TRUE(KBLBitBlt(c.dc, RECT{3, 3, 6, 6}, checker, RECT{0, 0, 6, 6}, 2, SRCAND, 1));
        EXPECT_EQ(c.At(4, 3), 0u);
    }
    EXPECT_FALSE(KBLStretchBlt(nullptr, RECT{0, 0, 1, 1}, checker, RECT{0, 0, 1, 1}, 1, SRCCOPY, 0));
    KBLDeleteImage(checker);
}

TEST(KblBlit, SeparationsDrawOnePlate)
{
    const short red = KBLCreateImage(2, 2, 24);
    KBLFillImageByRGBColor(red, RGB(255, 0, 0));
    Canvas c(2, 2, 0);
    // Red is magenta and yellow ink: the cyan plate is white, the magenta plate black.
    ASSERT_TRUE(KBLStretchBltSeparate(c.dc, RECT{0, 0, 2, 2}, red, RECT{0, 0, 2, 2}, 1, SRCCOPY, 2, 0));
    EXPECT_EQ(c.At(0, 0), 0xFFFFFFu);
    ASSERT_TRUE(KBLStretchBltSeparate(c.dc, RECT{0, 0, 2, 2}, red, RECT{0, 0, 2, 2}, 1, SRCCOPY, 3, 0));
    EXPECT_EQ(c.At(0, 0), 0u);
    ASSERT_TRUE(KBLStretchBltSeparate(c.dc, RECT{0, 0, 2, 2}, red, RECT{0, 0, 2, 2}, 1, SRCCOPY, 1, 0));
    EXPECT_EQ(c.At(1, 1), RGB(255, 0, 0));
    kbltest::Rgb rgb = kbltest::ImageRgb(red);
    EXPECT_EQ(rgb.bytes[0], 255);
    KBLDeleteImage(red);
}

// The records of a metafile's bits: (type, parameter bytes) in file order.
struct MetaRecord {
    DWORD type;
    std::vector<BYTE> body; // after the type (WMF: after size and function)
    template <class T>
    T At(size_t offset) const
    {
        T v{};
        if (offset + sizeof v <= body.size()) std::memcpy(&v, body.data() + offset, sizeof v);
        return v;
    }
};

std::vector<MetaRecord> WmfRecords(HMETAFILE wmf)
{
    std::vector<BYTE> bits(GetMetaFileBitsEx(wmf, 0, nullptr));
    GetMetaFileBitsEx(wmf, static_cast<UINT>(bits.size()), bits.data());
    std::vector<MetaRecord> out;
    for (size_t at = 18; at + 6 <= bits.size();) {
        DWORD words = 0;
        WORD function = 0;
        std::memcpy(&words, &bits[at], 4);
        std::memcpy(&function, &bits[at + 4], 2);
        if (words < 3 || at + 2 * size_t{words} > bits.size()) break;
        out.push_back({function, std::vector<BYTE>(bits.begin() + at + 6, bits.begin() + at + 2 * words)});
        at += 2 * size_t{words};
    }
    return out;
}

std::vector<MetaRecord> EmfRecords(HENHMETAFILE emf)
{
    std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data());
    std::vector<MetaRecord> out;
    for (size_t at = 0; at + 8 <= bits.size();) {
        DWORD type = 0, size = 0;
        std::memcpy(&type, &bits[at], 4);
        std::memcpy(&size, &bits[at + 4], 4);
        if (size < 8 || at + size > bits.size()) break;
        out.push_back({type, std::vector<BYTE>(bits.begin() + at + 4, bits.begin() + at + size)});
        at += size;
    }
    return out;
}

// A metafile has no pixels: a stretched picture goes in once at its own
// size, whatever the logical resolution, smoothing asked for as HALFTONE, a
// clip narrower than the target as a clip record; separation plates too.
TEST(KblBlit, MetafilesGetThePictureOnceAtItsOwnSize)
{
    const short picture = KBLCreateImage(3, 2, 24);
    for (DWORD i = 0; i < KBLSizeImage(picture); ++i) KBLGetBits(picture)[i] = static_cast<BYTE>(10 + i);
    const RECT dest{1000, 1000, 21000, 11000}, half{1000, 1000, 11000, 11000};
    auto draw = [&](HDC dc) {
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 32000, 32000, nullptr);
        EXPECT_TRUE(KBLStretchBlt(dc, dest, picture, dest, KBL_BLT_SMOOTH, SRCCOPY, 0));
        EXPECT_TRUE(KBLStretchBltSeparate(dc, dest, picture, half, KBL_BLT_NEAREST, SRCCOPY, 3, 0));
    };
    {
        SCOPED_TRACE("Windows metafile");
        HDC dc = CreateMetaFileA(nullptr);
        ASSERT_NE(dc, nullptr);
        draw(dc);
        HMETAFILE wmf = CloseMetaFile(dc);
        ASSERT_NE(wmf, nullptr);
        EXPECT_LT(GetMetaFileBitsEx(wmf, 0, nullptr), 512u);
        std::vector<MetaRecord> pictures;
        DWORD modeBefore = 0, clipBefore = 0;
        for (const MetaRecord& r : WmfRecords(wmf)) {
            if (r.type == META_SETSTRETCHBLTMODE && pictures.empty()) modeBefore = r.At<WORD>(0);
            if (r.type == META_INTERSECTCLIPRECT && pictures.size() == 1) clipBefore = r.At<WORD>(2); // right
            if (r.type == META_STRETCHDIB) pictures.push_back(r);
            EXPECT_NE(r.type, static_cast<DWORD>(META_DIBSTRETCHBLT));
        }
        DeleteMetaFile(wmf);
        ASSERT_EQ(pictures.size(), 2u);
        EXPECT_EQ(modeBefore, static_cast<DWORD>(HALFTONE));
        EXPECT_EQ(clipBefore, 11000u);
        for (const MetaRecord& r : pictures) {
            // rop, usage, then source height, width, y, x and the target's height, width, y, x.
            EXPECT_EQ(r.At<SHORT>(6), 2);
            EXPECT_EQ(r.At<SHORT>(8), 3);
            EXPECT_EQ(r.At<SHORT>(14), 10000);
            EXPECT_EQ(r.At<SHORT>(16), 20000);
            EXPECT_EQ(r.At<SHORT>(18), 1000);
            EXPECT_EQ(r.At<SHORT>(20), 1000);
        }
        // The colours themselves, after the 40-byte header.
        EXPECT_EQ(std::memcmp(pictures[0].body.data() + 22 + 40, KBLGetBits(picture), KBLSizeImage(picture)), 0);
    }
    {
        SCOPED_TRACE("enhanced metafile");
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        draw(dc);
        HENHMETAFILE emf = CloseEnhMetaFile(dc);
        ASSERT_NE(emf, nullptr);
        EXPECT_LT(GetEnhMetaFileBits(emf, 0, nullptr), 1024u);
        int pictures = 0;
        DWORD modeBefore = 0;
        for (const MetaRecord& r : EmfRecords(emf)) {
            // Offsets less the type: source size at 36, target size at 68.
            if (r.type == EMR_SETSTRETCHBLTMODE && pictures == 0) modeBefore = r.At<DWORD>(4);
            if (r.type != EMR_STRETCHDIBITS) continue;
            ++pictures;
            EXPECT_EQ(r.At<LONG>(36), 3);
            EXPECT_EQ(r.At<LONG>(40), 2);
            EXPECT_EQ(r.At<LONG>(68), 20000);
            EXPECT_EQ(r.At<LONG>(72), 10000);
        }
        DeleteEnhMetaFile(emf);
        EXPECT_EQ(pictures, 2);
        EXPECT_EQ(modeBefore, static_cast<DWORD>(HALFTONE));
    }
    KBLDeleteImage(picture);
}

TEST(KblBlit, TransparentStretchLeavesMaskedPixels)
{
    const short green = KBLCreateImage(4, 4, 24);
    KBLFillImageByRGBColor(green, RGB(0, 255, 0));
    const short mask = KBLCreateImage(4, 4, 1);
    KBLGetBits(mask)[3 * KBLGetScanBytes(mask)] = 0x80; // top-left pixel set
    {
        // Into DIB memory (the caller's header and pixels).
        Canvas c(8, 8, RGB(9, 9, 9));
        BITMAPINFO* info = KBLGetBitmapInfoHeader(c.image);
        ASSERT_TRUE(KBLStretchBltTransparent(nullptr, &info->bmiHeader, KBLGetBits(c.image), RECT{0, 0, 8, 8}, green, 0,
                                             0, mask, 1, 0));
        EXPECT_EQ(c.At(0, 0), RGB(9, 9, 9));
        EXPECT_EQ(c.At(1, 1), RGB(9, 9, 9));
        EXPECT_EQ(c.At(2, 0), RGB(0, 255, 0));
        EXPECT_EQ(c.At(7, 7), RGB(0, 255, 0));
    }
    {
        // Through a DC, with a colour key as well.
        Canvas c(4, 4, RGB(9, 9, 9));
        KBLGetBits(green)[0] = 77; // bottom-left pixel: another colour
        ASSERT_TRUE(KBLStretchBltTransparent(c.dc, nullptr, nullptr, RECT{0, 0, 4, 4}, green, RGB(0, 255, 77), TRUE,
                                             mask, 1, 0));
        EXPECT_EQ(c.At(0, 0), RGB(9, 9, 9)); // masked
        EXPECT_EQ(c.At(0, 3), RGB(9, 9, 9)); // keyed
        EXPECT_EQ(c.At(2, 2), RGB(0, 255, 0));
    }
    KBLDeleteImage(green);
    KBLDeleteImage(mask);
}

TEST(KblBlit, DibRectanglesCopyToTheSamePlace)
{
    Canvas source(6, 4, RGB(200, 100, 50));
    Canvas target(6, 4, 0);
    const BITMAPINFO* info = KBLGetBitmapInfoHeader(source.image);
    ASSERT_TRUE(KBLBitmapDrawVFWWhole(target.dc, info, KBLGetBits(source.image), RECT{1, 1, 3, 2}));
    EXPECT_EQ(target.At(1, 1), RGB(200, 100, 50));
    EXPECT_EQ(target.At(2, 1), RGB(200, 100, 50));
    EXPECT_EQ(target.At(3, 1), 0u);
    EXPECT_EQ(target.At(1, 2), 0u);
    EXPECT_FALSE(KBLUseVFW());
    EXPECT_EQ(KBLSet256PaletteToDC(target.dc, 0), 0);
}

TEST(KblIpl, DecimateIntoTargets)
{
    const short checker = Checker();
    const short target = KBLCreateImage(6, 6, 24);
    KBLFillImageByRGBColor(target, RGB(5, 5, 5));
    ASSERT_TRUE(IPLDecimate(checker, target, 4, 4, KBL_RESAMPLE_NEAREST));
    Canvas view(1, 1);
    const kbltest::Rgb rgb = kbltest::ImageRgb(target);
    auto at = [&](int x, int y) { return rgb.bytes[(static_cast<size_t>(y) * 6 + x) * 3]; };
    EXPECT_EQ(at(0, 0), 255);
    EXPECT_EQ(at(2, 0), 0);
    EXPECT_EQ(at(4, 0), 5); // outside width x height
    // IPLDecimate2: inclusive rectangles, clipped to the target.
    ASSERT_TRUE(IPLDecimate2(checker, target, RECT{4, 4, 9, 9}, RECT{0, 0, 1, 1}, KBL_RESAMPLE_NEAREST));
    const kbltest::Rgb r2 = kbltest::ImageRgb(target);
    EXPECT_EQ(r2.bytes[(4 * 6 + 4) * 3], 255);
    EXPECT_EQ(r2.bytes[(5 * 6 + 5) * 3], 255);
    ASSERT_TRUE(IPLDecimate(checker, target, 6, 6, KBL_RESAMPLE_SMOOTH));
    EXPECT_FALSE(IPLDecimate(checker, target, 6, 6, 9));
    KBLDeleteImage(checker);
    KBLDeleteImage(target);
}

TEST(KblIpl, BlurSpreadsSymmetricallyAndKeepsFlatAreas)
{
    const short grey = KBLCreateImage(21, 21, 8);
    KBLGetBits(grey)[10 * KBLGetScanBytes(grey) + 10] = 255;
    ASSERT_TRUE(IPLBlurCenter(grey, grey, 6)); // in place
    const BYTE* b = KBLGetBits(grey);
    const int s = KBLGetScanBytes(grey);
    EXPECT_GT(b[10 * s + 10], b[10 * s + 13]);
    EXPECT_EQ(b[10 * s + 7], b[10 * s + 13]);
    EXPECT_EQ(b[7 * s + 10], b[13 * s + 10]);
    EXPECT_EQ(b[0], 0);
    const short flat = KBLCreateImage(10, 10, 24), out = KBLCreateImage(10, 10, 24);
    KBLFillImageByRGBColor(flat, RGB(10, 20, 30));
    ASSERT_TRUE(IPLBlurCenter(flat, out, 4));
    EXPECT_TRUE(KBLCompareImages(flat, out));
    const short other = KBLCreateImage(9, 10, 24);
    EXPECT_FALSE(IPLBlurCenter(flat, other, 4));
    for (const short h : {grey, flat, out, other}) KBLDeleteImage(h);
}

TEST(KblIpl, ShadowsAndTransparencyWeighByGrey)
{
    const short target = KBLCreateImage(6, 4, 24);
    KBLFillImageByRGBColor(target, RGB(200, 200, 200));
    // Rect-sized weights at (2, 1): 255 on the left column, 0 in the middle, 128 on the right.
    const short grey = KBLCreateImage(3, 2, 8);
    for (int y = 0; y < 2; ++y) {
        BYTE* row = KBLGetBits(grey) + y * KBLGetScanBytes(grey);
        row[0] = 255, row[1] = 0, row[2] = 128;
    }
    ASSERT_TRUE(IPLSoftShadow(RGB(0, 0, 100), target, grey, 0, 0, RECT{2, 1, 4, 2}));
    Canvas dummy(1, 1);
    const kbltest::Rgb rgb = kbltest::ImageRgb(target);
    auto px = [&](int x, int y) {
        const size_t at = (static_cast<size_t>(y) * 6 + x) * 3;
        return RGB(rgb.bytes[at], rgb.bytes[at + 1], rgb.bytes[at + 2]);
    };
    EXPECT_EQ(px(2, 1), RGB(0, 0, 100));
    EXPECT_EQ(px(3, 1), RGB(200, 200, 200));
    EXPECT_EQ(px(4, 2), RGB(100, 100, 150));
    EXPECT_EQ(px(1, 1), RGB(200, 200, 200)); // outside the rectangle
    EXPECT_EQ(px(2, 3), RGB(200, 200, 200));
    // A mask leaves its clear pixels; the source image takes the colour's place.
    const short mask = KBLCreateImage(3, 2, 1);
    KBLGetBits(mask)[0] = 0x80; // the rectangle's bottom-left pixel (2, 2)
    const short source = KBLCreateImage(3, 2, 24);
    KBLFillImageByRGBColor(source, RGB(255, 0, 0));
    const short second = KBLCreateImage(6, 4, 24);
    ASSERT_TRUE(IPLTransparentBlt(source, target, grey, second, mask, RECT{2, 1, 4, 2}));
    const kbltest::Rgb after = kbltest::ImageRgb(target), twin = kbltest::ImageRgb(second);
    auto at = [&](const kbltest::Rgb& r, int x, int y) {
        const size_t i = (static_cast<size_t>(y) * 6 + x) * 3;
        return RGB(r.bytes[i], r.bytes[i + 1], r.bytes[i + 2]);
    };
    EXPECT_EQ(at(after, 2, 2), RGB(255, 0, 0));
    EXPECT_EQ(at(after, 2, 1), RGB(0, 0, 100)); // masked out: unchanged
    EXPECT_EQ(at(twin, 2, 2), RGB(255, 0, 0));  // the second image gets the same blend
    EXPECT_EQ(at(twin, 2, 1), 0u);
    EXPECT_FALSE(IPLSoftShadow(0, KBLCreateImage(2, 2, 8), grey, 0, 0, RECT{0, 0, 1, 1}));
    for (const short h : {target, grey, mask, source, second}) KBLDeleteImage(h);
}

TEST(KblIpl, WarpsIntoQuadrilaterals)
{
    const short checker = Checker();
    {
        // An axis-parallel warp is a nearest stretch.
        const short target = KBLCreateImage(8, 8, 24);
        KBLFillImageByRGBColor(target, RGB(1, 2, 3));
        const POINT corners[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
        ASSERT_TRUE(IPLWarpPerspectiveQ(checker, target, 0, corners, 0));
        Canvas reference(8, 8, RGB(1, 2, 3));
        KBLStretchBlt(reference.dc, RECT{0, 0, 4, 4}, checker, RECT{0, 0, 8, 8}, 1, SRCCOPY, 0);
        EXPECT_TRUE(KBLCompareImages(target, reference.image));
        KBLDeleteImage(target);
    }
    {
        // Mirrored corners flip the picture; a clip mask limits it; the
        // source's transparency stays transparent.
        const short target = KBLCreateImage(4, 4, 24);
        KBLFillImageByRGBColor(target, RGB(1, 2, 3));
        const POINT mirrored[4] = {{4, 0}, {0, 0}, {0, 4}, {4, 4}};
        // The mask covers the corners' box (0..4) clipped to the target: 4 x 4.
        const short clip = KBLCreateImage(4, 4, 1);
        KBLFillImageByRGBColor(clip, 0xFFFFFF);
        KBLGetBits(clip)[3 * KBLGetScanBytes(clip)] = 0x7F; // the top-left pixel is clear
        const short source = KBLCreateImageFrom(checker, 0);
        const short hole = KBLCreateImage(2, 2, 1);
        KBLGetBits(hole)[0] = 0x40; // bottom-right pixel of the source is transparent
        KBLSetImageTransparentEx(source, hole);
        ASSERT_TRUE(IPLWarpPerspectiveQ(source, target, clip, mirrored, 0));
        const kbltest::Rgb rgb = kbltest::ImageRgb(target);
        auto px = [&](int x, int y) {
            const size_t i = (static_cast<size_t>(y) * 4 + x) * 3;
            return RGB(rgb.bytes[i], rgb.bytes[i + 1], rgb.bytes[i + 2]);
        };
        EXPECT_EQ(px(0, 0), RGB(1, 2, 3)); // clipped
        EXPECT_EQ(px(2, 0), 0xFFFFFFu);    // mirrored: the source's top-left white lands on the right
        EXPECT_EQ(px(0, 2), RGB(1, 2, 3)); // the source's transparent bottom-right, mirrored to the left
        EXPECT_EQ(px(3, 3), 0u);           // the source's bottom-left, black
        KBLDeleteImage(target);
        KBLDeleteImage(clip);
        KBLDeleteImage(source);
    }
    const POINT flat[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    const short target = KBLCreateImage(4, 4, 24);
    EXPECT_FALSE(IPLWarpPerspectiveQ(checker, target, 0, flat, 0));
    EXPECT_FALSE(IPLWarpPerspectiveQ(checker, KBLCreateImage(4, 4, 8), 0, flat, 0)); // colour into palette
    KBLDeleteImage(target);
    KBLDeleteImage(checker);
}

TEST(KblTransparency, MasksBelongToTheirImages)
{
    const short image = KBLCreateImage(8, 8, 24);
    EXPECT_FALSE(KBLIsImageTransparent(image));
    EXPECT_EQ(KBLGetImageTransparentImageEx(image), 0);
    const short mask = KBLCreateImage(8, 8, 1);
    KBLGetBits(mask)[0] = 0xF0;
    ASSERT_TRUE(KBLSetImageTransparentEx(image, mask));
    EXPECT_TRUE(KBLIsImageTransparent(image));
    EXPECT_EQ(KBLGetImageTransparentImageEx(image), mask); // still owned by the image
    const short copy = KBLGetImageTransparentImage(image); // the caller's copy
    EXPECT_NE(copy, mask);
    EXPECT_TRUE(KBLCompareImages(copy, mask));
    // Copies carry the transparency; the mask of one image given to another is copied.
    const short twin = KBLCreateImageFrom(image, 1);
    EXPECT_TRUE(KBLIsImageTransparent(twin));
    const short other = KBLCreateImage(8, 8, 24);
    ASSERT_TRUE(KBLSetImageTransparentEx(other, KBLGetImageTransparentImageEx(image)));
    EXPECT_NE(KBLGetImageTransparentImageEx(other), mask);
    // Removing frees the mask and its handle; deleting an image frees its mask.
    ASSERT_TRUE(KBLSetImageTransparentEx(image, 0));
    EXPECT_FALSE(KBLIsImageTransparent(image));
    EXPECT_EQ(KBLWidth(mask), 0);
    const short otherMask = KBLGetImageTransparentImageEx(other);
    KBLDeleteImage(other);
    EXPECT_EQ(KBLWidth(otherMask), 0);
    EXPECT_FALSE(KBLSetImageTransparentEx(image, image));
    // A transparent palette index makes the mask from its pixels.
    const short pal = KBLCreateImage(4, 1, 8);
    KBLGetBits(pal)[2] = 7;
    ASSERT_TRUE(KBLSetImageTransparent(pal, 7));
    RECT box{};
    KBLGetOptimalRect(&box, KBLGetImageTransparentImageEx(pal), 0);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.right, 3);
    ASSERT_TRUE(KBLSetImageTransparent(pal, -1));
    EXPECT_FALSE(KBLIsImageTransparent(pal));
    EXPECT_FALSE(KBLSetImageTransparent(image, 3)); // not a palette image
    for (const short h : {image, copy, twin, pal}) KBLDeleteImage(h);
}

TEST(KblTransparency, FillsPickingAndComparison)
{
    const short image = KBLCreateImage(4, 4, 24);
    KBLFillImageByRGBColor(image, RGB(10, 20, 30));
    const short mask = KBLCreateImage(4, 4, 1);
    KBLGetBits(mask)[0] = 0xC0; // bottom row, left two pixels
    ASSERT_TRUE(KBLImageFillByColor(image, mask, RGB(250, 0, 0)));
    EXPECT_EQ(KBLSuckColor(image, 0, 3, 1, 3), RGB(250, 0, 0));
    EXPECT_EQ(KBLSuckColor(image, 2, 3, 3, 3), RGB(10, 20, 30));
    EXPECT_EQ(KBLSuckColor(image, 0, 3, 3, 3), RGB(130, 10, 15)); // the mean
    EXPECT_EQ(KBLSuckColor(image, 3, 3, 0, 3), RGB(130, 10, 15)); // either order
    EXPECT_EQ(KBLSuckColor(mask, 0, 3, 0, 3), 0xFFFFFFu);         // set mask pixels read white
    EXPECT_EQ(KBLSuckColor(mask, 3, 0, 3, 0), 0u);
    // Mask by colour within a tolerance, then clear again.
    const short picked = KBLCreateImage(4, 4, 1);
    ASSERT_TRUE(KBLMaskFillByColor(image, picked, RGB(245, 4, 3), 5 * 0x010101, 1));
    RECT box{};
    KBLGetOptimalRect(&box, picked, 0);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 3);
    EXPECT_EQ(box.right, 2);
    EXPECT_EQ(box.bottom, 4);
    ASSERT_TRUE(KBLMaskFillByColor(image, picked, RGB(250, 0, 0), 0, 0));
    KBLGetOptimalRect(&box, picked, 0);
    EXPECT_EQ(box.right, 0); // empty
    // Palette fills take the index; RGB fills the nearest entry; invert flips every value.
    const short pal = KBLCreateImage(4, 4, 8);
    KBLSetColorToPalette(pal, 200, RGB(255, 0, 0));
    ASSERT_TRUE(IPLImageFillByColor(pal, 0, 0x010105));
    EXPECT_EQ(KBLGetBits(pal)[0], 5);
    ASSERT_TRUE(KBLFillImageByRGBColor(pal, RGB(250, 5, 5)));
    EXPECT_EQ(KBLGetBits(pal)[0], 200);
    ASSERT_TRUE(KBLInvert(pal));
    EXPECT_EQ(KBLGetBits(pal)[0], 55);
    ASSERT_TRUE(KBLInvert(mask));
    EXPECT_EQ(KBLGetBits(mask)[0] & 0xF0, 0x30);
    // Comparison: pixels, depth and transparency.
    const short same = KBLCreateImageFrom(image, 0);
    EXPECT_TRUE(KBLCompareImages(image, same));
    KBLGetBits(same)[5] ^= 1;
    EXPECT_FALSE(KBLCompareImages(image, same));
    KBLGetBits(same)[5] ^= 1;
    KBLSetImageTransparentEx(same, KBLCreateImage(4, 4, 1));
    EXPECT_FALSE(KBLCompareImages(image, same));
    EXPECT_FALSE(KBLCompareImages(image, 0));
    for (const short h : {image, mask, picked, pal, same}) KBLDeleteImage(h);
}

} // namespace
