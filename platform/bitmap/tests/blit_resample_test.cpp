// Smooth stretches of pictures drawn again and again (the same picture in
// several places, or changed in place between draws) against the drawing
// that resampled afresh for every call, kept here as the reference.
#include "test_support.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A memory DC over a 24-bit target image.
struct Surface {
    short image;
    HDC dc;
    HGDIOBJ old;
    Surface(int w, int h) : image(KBLCreateImage(w, h, 24)), dc(CreateCompatibleDC(nullptr))
    {
        KBLFillImageByRGBColor(image, RGB(9, 99, 199));
        old = SelectObject(dc, KBLGetBitmap(image));
    }
    ~Surface()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        KBLDeleteImage(image);
    }
    std::vector<BYTE> Pixels() const
    {
        GdiFlush();
        const BYTE* bits = KBLGetBits(image);
        return std::vector<BYTE>(bits, bits + KBLSizeImage(image));
    }
};

// The stretch as it was drawn before results were kept: the visible part
// resampled at device size on every call (a memory DC: logical units are
// pixels), for the smooth cases that resample.
void ReferenceStretch(HDC dc, RECT dest, short image, RECT clip, int mode)
{
    const RECT visible{std::max(dest.left, clip.left), std::max(dest.top, clip.top), std::min(dest.right, clip.right),
                       std::min(dest.bottom, clip.bottom)};
    if (visible.left >= visible.right || visible.top >= visible.bottom) return;
    const int w = KBLWidth(image), h = KBLHeight(image);
    const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    const bool shrinking = dw < w || dh < h;
    const int resample =
        mode == KBL_BLT_SMOOTH ? (shrinking ? KBL_RESAMPLE_AREA : KBL_RESAMPLE_BILINEAR) : KBL_RESAMPLE_AREA;
    const int vw = visible.right - visible.left, vh = visible.bottom - visible.top;
    const short part = KBLCreateImage(vw, vh, 24);
    ASSERT_NE(part, 0);
    const int ox = dest.left - visible.left, oy = dest.top - visible.top;
    ASSERT_TRUE(IPLDecimate2(image, part, RECT{ox, oy, ox + dw - 1, oy + dh - 1}, RECT{0, 0, w - 1, h - 1}, resample));
    StretchDIBits(dc, visible.left, visible.top, vw, vh, 0, 0, vw, vh, KBLGetBits(part),
                  reinterpret_cast<const BITMAPINFO*>(KBLGetBitmapInfoHeader(part)), DIB_RGB_COLORS, SRCCOPY);
    KBLDeleteImage(part);
}

short RandomPicture(std::mt19937& rng)
{
    const int bpps[] = {24, 8, 4, 1};
    const int bpp = bpps[rng() % 4];
    const int w = 1 + static_cast<int>(rng() % 14), h = 1 + static_cast<int>(rng() % 14);
    const short image = KBLCreateImage(w, h, bpp);
    BYTE* bits = KBLGetBits(image);
    for (DWORD i = 0; i < KBLSizeImage(image); ++i) bits[i] = static_cast<BYTE>(rng());
    if (bpp <= 8)
        for (int i = 0; i < (1 << bpp); ++i) KBLSetColorToPalette(image, i, rng() & 0xFFFFFF);
    return image;
}

// One case: a picture stretched into several cells of one size, then changed
// in place (a pixel, or a palette entry) and drawn again; every draw is
// compared with the reference on a surface of its own.
void CheckCase(std::mt19937& rng)
{
    const short picture = RandomPicture(rng);
    const int w = KBLWidth(picture), h = KBLHeight(picture);
    const int mode = rng() % 3 ? KBL_BLT_SMOOTH : KBL_BLT_SMOOTH_SHRINK;
    // Sizes that resample: smaller in some axis for mode 3, any other size for mode 2.
    int dw = 1 + static_cast<int>(rng() % 40), dh = 1 + static_cast<int>(rng() % 40);
    if (mode == KBL_BLT_SMOOTH_SHRINK && dw >= w && dh >= h) dw = std::max(1, w - 1);
    if (dw == w && dh == h) ++dw;
    if (mode == KBL_BLT_SMOOTH_SHRINK && dw >= w && dh >= h) return;
    Surface drawn(90, 90), expected(90, 90);
    for (int round = 0; round < 2; ++round) {
        for (int cell = 0; cell < 4; ++cell) {
            const int x = static_cast<int>(rng() % 60) - 10, y = static_cast<int>(rng() % 60) - 10;
            const RECT dest{x, y, x + dw, y + dh};
            // Sometimes the whole cell, sometimes a clipped part of it.
            RECT clip = dest;
            if (rng() % 2)
                clip = RECT{x + static_cast<int>(rng() % 5), y, x + dw, y + dh - static_cast<int>(rng() % 5)};
            for (int again = 0; again < 2; ++again) {
                ASSERT_TRUE(KBLStretchBlt(drawn.dc, dest, picture, clip, mode, SRCCOPY, 0));
                ReferenceStretch(expected.dc, dest, picture, clip, mode);
            }
            ASSERT_EQ(drawn.Pixels(), expected.Pixels())
                << KBLbpp(picture) << " bpp " << w << "x" << h << " to " << dw << "x" << dh << " mode " << mode;
        }
        if (KBLbpp(picture) <= 8 && rng() % 2) {
            KBLSetColorToPalette(picture, static_cast<int>(rng() % (1 << KBLbpp(picture))), rng() & 0xFFFFFF);
        } else {
            BYTE* bits = KBLGetBits(picture);
            bits[rng() % (KBLGetScanBytes(picture) * h)] ^= static_cast<BYTE>(1 + rng() % 255);
        }
    }
    KBLDeleteImage(picture);
}

TEST(KblBlitResample, RepeatedAndChangedPicturesDrawAsResampledAfresh)
{
    std::mt19937 rng(20261218);
    for (int i = 0; i < 300; ++i) {
        CheckCase(rng);
        if (HasFatalFailure()) return;
    }
}

// The same pixels under two handles draw alike; a picture of another size
// between them does not disturb either.
TEST(KblBlitResample, PicturesOfOnePixelsShareTheirDrawing)
{
    std::mt19937 rng(7);
    const short a = KBLCreateImage(6, 5, 24);
    BYTE* bits = KBLGetBits(a);
    for (DWORD i = 0; i < KBLSizeImage(a); ++i) bits[i] = static_cast<BYTE>(rng());
    const short b = KBLCreateImageFrom(a, 0);
    const short other = KBLCreateImage(3, 3, 24);
    Surface drawn(64, 64), expected(64, 64);
    const RECT first{0, 0, 30, 25}, second{31, 31, 61, 56}, third{0, 40, 20, 60};
    for (const auto& [image, dest] : {std::pair{a, first}, std::pair{other, third}, std::pair{b, second}}) {
        ASSERT_TRUE(KBLStretchBlt(drawn.dc, dest, image, dest, KBL_BLT_SMOOTH, SRCCOPY, 0));
        ReferenceStretch(expected.dc, dest, image, dest, KBL_BLT_SMOOTH);
    }
    EXPECT_EQ(drawn.Pixels(), expected.Pixels());
    KBLDeleteImage(a);
    KBLDeleteImage(b);
    KBLDeleteImage(other);
}

} // namespace
