// Bitmap utilities for tool-bar images, the back buffer's pixel scroll and
// the coverage blit of the 4 x 4 anti-aliased painter.
#include "kmf/render/bitmap_helpers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kbl32c.h"
#include "win/memory.h"
#include "win/user.h"

namespace {

constexpr DWORD kMaskOnOne = 0x00E20746;  // brush where the mask is 1, else the destination
constexpr DWORD kMaskOnZero = 0x00B8074A; // brush where the mask is 0, else the destination

bool Describe(HBITMAP bitmap, BITMAP& bm)
{
    return bitmap && GetObjectA(bitmap, sizeof bm, &bm) == static_cast<INT>(sizeof bm) && bm.bmWidth > 0 &&
           bm.bmHeight > 0;
}

// A memory DC compatible with the screen with one bitmap selected, undone in
// reverse on destruction.
struct Selected {
    HDC dc;
    HGDIOBJ old;
    Selected(HDC screen, HGDIOBJ bitmap) : dc(CreateCompatibleDC(screen)), old(dc ? SelectObject(dc, bitmap) : nullptr)
    {}
    ~Selected()
    {
        if (!dc) return;
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;
};

struct ScreenDc {
    HDC dc = GetDC(nullptr);
    ~ScreenDc()
    {
        if (dc) ReleaseDC(nullptr, dc);
    }
};

// A monochrome mask of the pixels of one colour (1) of the bitmap in dc.
HBITMAP ColourMask(HDC screen, HDC dc, int w, int h, COLORREF colour)
{
    HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
    if (!mask) return nullptr;
    Selected m(screen, mask);
    const COLORREF bk = SetBkColor(dc, colour);
    BitBlt(m.dc, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    SetBkColor(dc, bk);
    return mask;
}

// A solid brush through a mask onto the bitmap in dc, with the raster
// operation; the destination's text colour black and background white make
// the mask's 0 and 1 bits black and white.
void BrushThrough(HDC screen, HDC dc, int w, int h, HBITMAP mask, COLORREF colour, DWORD rop)
{
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    const COLORREF bk = SetBkColor(dc, RGB(255, 255, 255)), text = SetTextColor(dc, RGB(0, 0, 0));
    {
        Selected m(screen, mask);
        BitBlt(dc, 0, 0, w, h, m.dc, 0, 0, rop);
    }
    SetBkColor(dc, bk);
    SetTextColor(dc, text);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

} // namespace

HBITMAP CopyBitmap(HBITMAP bitmap)
{
    BITMAP bm{};
    if (!Describe(bitmap, bm)) return nullptr;
    const SIZE_T size = static_cast<SIZE_T>(bm.bmHeight) * static_cast<SIZE_T>(bm.bmWidthBytes);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!block) return nullptr;
    HBITMAP copy = CreateBitmap(bm.bmWidth, bm.bmHeight, bm.bmPlanes, bm.bmBitsPixel, nullptr);
    if (copy) {
        void* bits = GlobalLock(block);
        if (bits) {
            GetBitmapBits(bitmap, static_cast<LONG>(size), bits);
            SetBitmapBits(copy, static_cast<DWORD>(size), bits);
            GlobalUnlock(block);
        }
    }
    GlobalFree(block);
    return copy;
}

// Palettes: the platform's displays are true colour, so a palette changes
// which colours the masks match nowhere; it is accepted and not selected.
void ChangeBitmapColor(HBITMAP bitmap, COLORREF oldColour, COLORREF newColour, HPALETTE)
{
    BITMAP bm{};
    if (!Describe(bitmap, bm) || (bm.bmPlanes == 1 && bm.bmBitsPixel == 1)) return;
    ScreenDc screen;
    Selected image(screen.dc, bitmap);
    if (!image.dc) return;
    HBITMAP mask = ColourMask(screen.dc, image.dc, bm.bmWidth, bm.bmHeight, oldColour);
    if (!mask) return;
    BrushThrough(screen.dc, image.dc, bm.bmWidth, bm.bmHeight, mask, newColour, kMaskOnOne);
    DeleteObject(mask);
}

void SwapBitmapColors(HBITMAP bitmap, COLORREF a, COLORREF b, HPALETTE)
{
    BITMAP bm{};
    if (!Describe(bitmap, bm) || (bm.bmPlanes == 1 && bm.bmBitsPixel == 1)) return;
    ScreenDc screen;
    Selected image(screen.dc, bitmap);
    if (!image.dc) return;
    // Both masks before either colour changes, so no pixel turns twice.
    HBITMAP maskA = ColourMask(screen.dc, image.dc, bm.bmWidth, bm.bmHeight, a);
    HBITMAP maskB = ColourMask(screen.dc, image.dc, bm.bmWidth, bm.bmHeight, b);
    if (maskA && maskB) {
        BrushThrough(screen.dc, image.dc, bm.bmWidth, bm.bmHeight, maskA, b, kMaskOnOne);
        BrushThrough(screen.dc, image.dc, bm.bmWidth, bm.bmHeight, maskB, a, kMaskOnOne);
    }
    if (maskA) DeleteObject(maskA);
    if (maskB) DeleteObject(maskB);
}

HBITMAP CreateDisabledBitmap(HBITMAP bitmap)
{
    BITMAP bm{};
    if (!Describe(bitmap, bm)) return nullptr;
    const int w = bm.bmWidth, h = bm.bmHeight;
    ScreenDc screen;
    HBITMAP m1 = CreateBitmap(w, h, 1, 1, nullptr), m2 = CreateBitmap(w, h, 1, 1, nullptr);
    HBITMAP result = CreateCompatibleBitmap(screen.dc, w, h);
    if (!m1 || !m2 || !result) {
        if (m1) DeleteObject(m1);
        if (m2) DeleteObject(m2);
        if (result) DeleteObject(result);
        return nullptr;
    }
    {
        Selected src(screen.dc, bitmap);
        // The top-left pixel's colour is the background.
        SetBkColor(src.dc, GetPixel(src.dc, 0, 0));
        Selected a(screen.dc, m1);
        PatBlt(a.dc, 0, 0, w, h, WHITENESS);
        BitBlt(a.dc, 0, 0, w - 1, h - 1, src.dc, 1, 1, SRCCOPY);
        BitBlt(a.dc, 0, 0, w, h, src.dc, 0, 0, MERGEPAINT);
        Selected b(screen.dc, m2);
        BitBlt(b.dc, 0, 0, w, h, src.dc, 0, 0, SRCCOPY);
        BitBlt(b.dc, 0, 0, w - 1, h - 1, src.dc, 1, 1, MERGEPAINT);
    }
    {
        Selected out(screen.dc, result);
        HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        HGDIOBJ old = SelectObject(out.dc, face);
        PatBlt(out.dc, 0, 0, w, h, PATCOPY);
        SelectObject(out.dc, old);
        DeleteObject(face);
        BrushThrough(screen.dc, out.dc, w, h, m2, GetSysColor(COLOR_BTNHIGHLIGHT), kMaskOnZero);
        BrushThrough(screen.dc, out.dc, w, h, m1, GetSysColor(COLOR_BTNSHADOW), kMaskOnZero);
    }
    DeleteObject(m1);
    DeleteObject(m2);
    return result;
}

void ScrollDibBits(const BITMAPINFOHEADER* header, void* bits, int dx, int dy)
{
    if (!header || !bits || header->biWidth <= 0 || header->biHeight == 0) return;
    GdiFlush();
    const int bpp = header->biBitCount;
    // 1- and 4-bit pixels do not move sideways (no whole byte per pixel).
    const int pixel = (bpp > 8 && bpp <= 16) ? 2 : bpp / 8;
    const long long width = header->biWidth, height = std::llabs(header->biHeight);
    const size_t stride = static_cast<size_t>((static_cast<long long>(bpp) * width + 31) / 32 * 4);
    auto* base = static_cast<BYTE*>(bits);
    if (dx != 0 && std::llabs(dx) < width && pixel > 0) {
        const size_t shift = static_cast<size_t>(std::llabs(dx)) * static_cast<size_t>(pixel);
        const size_t keep = static_cast<size_t>(width - std::llabs(dx)) * static_cast<size_t>(pixel);
        for (long long r = 0; r < height; ++r) {
            BYTE* row = base + static_cast<size_t>(r) * stride;
            if (dx < 0)
                std::memmove(row, row + shift, keep);
            else
                std::memmove(row + shift, row, keep);
        }
    }
    if (dy != 0 && std::llabs(dy) < height) {
        const size_t shift = static_cast<size_t>(std::llabs(dy)) * stride;
        const size_t keep = static_cast<size_t>(height - std::llabs(dy)) * stride;
        if (dy < 0)
            std::memmove(base + shift, base, keep);
        else
            std::memmove(base, base + shift, keep);
    }
}

void ScrollImageBits(short image, int dx, int dy)
{
    const BITMAPINFO* info = KBLGetBitmapInfoHeader(image);
    BYTE* bits = KBLGetBits(image);
    if (info && bits) ScrollDibBits(&info->bmiHeader, bits, dx, dy);
}

namespace {

// Rows of a DIB by image row (0 at the top), for either row order.
struct Dib {
    const BITMAPINFOHEADER& h;
    BYTE* bits;
    size_t stride;
    int width, height;
    Dib(const BITMAPINFOHEADER& header, void* b)
        : h(header), bits(static_cast<BYTE*>(b)),
          stride(static_cast<size_t>((static_cast<long long>(header.biBitCount) * header.biWidth + 31) / 32 * 4)),
          width(header.biWidth), height(static_cast<int>(std::llabs(header.biHeight)))
    {}
    BYTE* Row(int y) const
    {
        const int buffer = h.biHeight > 0 ? height - 1 - y : y;
        return bits + static_cast<size_t>(buffer) * stride;
    }
};

// Zero bits of a 4-bit group.
constexpr int kZeros[16] = {4, 3, 3, 2, 3, 2, 2, 1, 3, 2, 2, 1, 2, 1, 1, 0};

int Blend(int channel, int target, int coverage)
{
    return std::clamp(channel - (channel - target) * coverage / 16, 0, 255);
}

void Blend24(BYTE* p, COLORREF colour, int coverage)
{
    if (coverage <= 0) return;
    const int b = GetBValue(colour), g = GetGValue(colour), r = GetRValue(colour);
    if (coverage >= 16) {
        p[0] = static_cast<BYTE>(b);
        p[1] = static_cast<BYTE>(g);
        p[2] = static_cast<BYTE>(r);
        return;
    }
    p[0] = static_cast<BYTE>(Blend(p[0], b, coverage));
    p[1] = static_cast<BYTE>(Blend(p[1], g, coverage));
    p[2] = static_cast<BYTE>(Blend(p[2], r, coverage));
}

int ColourDistance(const BYTE* a, const BYTE* b)
{
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

} // namespace

// Every scratch row lives in this call, so two drawing threads do not share
// state.
int BlitMaskCoverage(const BITMAPINFOHEADER* destination, void* destinationBits, int x, int y,
                     const BITMAPINFOHEADER* mask, const void* maskBits, COLORREF colour)
{
    if (!destination || !destinationBits || !mask || !maskBits || x < 0 || y < 0) return 0;
    if (mask->biBitCount != 1 || mask->biWidth <= 0 || destination->biWidth <= 0) return 0;
    Dib dst(*destination, destinationBits);
    Dib src(*mask, const_cast<void*>(maskBits));
    if (x >= dst.width || y >= dst.height) return 0;
    const int cw = std::min(src.width / 4, dst.width - x), ch = std::min(src.height / 4, dst.height - y);
    if (cw <= 0 || ch <= 0) return 1;
    const int bpp = destination->biBitCount;
    if (bpp != 1 && bpp != 24) return 1; // palette images are left alone

    // Coverage of every destination pixel of the block (0 to 16).
    std::vector<int> cover(static_cast<size_t>(cw) * static_cast<size_t>(ch), 0);
    for (int j = 0; j < ch; ++j) {
        const BYTE* rows[4];
        for (int k = 0; k < 4; ++k) rows[k] = src.Row(4 * j + k);
        for (int i = 0; i < cw; ++i) {
            const int byte = i / 2, shift = (i % 2 == 0) ? 4 : 0;
            int zeros = 0;
            for (int k = 0; k < 4; ++k) zeros += kZeros[(rows[k][byte] >> shift) & 0x0F];
            cover[static_cast<size_t>(j) * cw + i] = zeros;
        }
    }
    auto coverAt = [&](int i, int j) {
        if (i < 0 || j < 0 || i >= cw || j >= ch) return 0;
        return cover[static_cast<size_t>(j) * cw + i];
    };

    if (bpp == 1) {
        for (int j = 0; j < ch; ++j) {
            BYTE* row = dst.Row(y + j);
            for (int i = 0; i < cw; ++i)
                if (coverAt(i, j) > 0) row[(x + i) / 8] &= static_cast<BYTE>(~(0x80 >> ((x + i) % 8)));
        }
        return 1;
    }
    if ((colour >> 24) == 0) {
        for (int j = 0; j < ch; ++j) {
            BYTE* row = dst.Row(y + j);
            for (int i = 0; i < cw; ++i) Blend24(row + 3 * static_cast<size_t>(x + i), colour, coverAt(i, j));
        }
        return 1;
    }
    // Edge-aware: a pixel inside the covered area (itself and its four
    // neighbours fully covered) keeps its pixels; any other covered pixel
    // moves toward the neighbour of highest coverage whose colour differs
    // most from its own, by its coverage averaged with its neighbours'.
    // Neighbours are read as they were before this pass.
    std::vector<BYTE> before(static_cast<size_t>(cw) * static_cast<size_t>(ch) * 3);
    for (int j = 0; j < ch; ++j)
        std::memcpy(before.data() + static_cast<size_t>(j) * cw * 3, dst.Row(y + j) + 3 * static_cast<size_t>(x),
                    static_cast<size_t>(cw) * 3);
    auto pixelBefore = [&](int i, int j) { return before.data() + (static_cast<size_t>(j) * cw + i) * 3; };
    const int di[4] = {-1, 1, 0, 0}, dj[4] = {0, 0, -1, 1};
    for (int j = 0; j < ch; ++j) {
        BYTE* row = dst.Row(y + j);
        for (int i = 0; i < cw; ++i) {
            const int c = coverAt(i, j);
            if (c == 0) continue;
            int sum = c, best = -1, bestCover = -1, bestDistance = -1;
            for (int k = 0; k < 4; ++k) {
                const int ni = i + di[k], nj = j + dj[k];
                const int nc = coverAt(ni, nj);
                sum += nc;
                if (ni < 0 || nj < 0 || ni >= cw || nj >= ch) continue;
                const int distance = ColourDistance(pixelBefore(ni, nj), pixelBefore(i, j));
                if (nc > bestCover || (nc == bestCover && distance > bestDistance)) {
                    best = k;
                    bestCover = nc;
                    bestDistance = distance;
                }
            }
            if (c == 16 && sum == 16 * 5) continue;
            const BYTE* from = best >= 0 ? pixelBefore(i + di[best], j + dj[best]) : pixelBefore(i, j);
            const COLORREF target = best >= 0 ? RGB(from[2], from[1], from[0]) : (colour & 0xFFFFFF);
            const int level = c < 16 ? sum / 5 : c;
            Blend24(row + 3 * static_cast<size_t>(x + i), target, std::max(level, 1));
        }
    }
    return 1;
}
