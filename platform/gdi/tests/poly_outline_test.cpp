// The outlines of PolyPolygon and PolyPolyline against Polyline, which draws
// one figure as it always did: a polygon's outline is the polyline back to
// its first point, and each figure of the calls starts its dash pattern
// afresh. Random figures over and beyond the surface, cosmetic pens solid,
// dashed and of a user style, opaque gaps or none, ROP2 codes, clips of one
// and many rectangles, mappings that shift and that scale, every depth; a
// wide pen too, which takes the general path.
#include "win/gdi.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A memory DC over a DIB section of the depth (a grey palette below 16 bits),
// filled with a pattern.
struct OutlineSurface {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    BYTE* bits = nullptr;
    size_t size = 0;
    OutlineSurface(int w, int h, int bpp)
    {
        std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
        auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
        bmi->bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, 0, 0};
        if (bpp <= 8) {
            const int n = 1 << bpp;
            bmi->bmiHeader.biClrUsed = static_cast<DWORD>(n);
            for (int i = 0; i < n; ++i) {
                const BYTE v = static_cast<BYTE>(i * 255 / (n - 1));
                bmi->bmiColors[i] = RGBQUAD{v, static_cast<BYTE>(255 - v), static_cast<BYTE>(v / 3), 0};
            }
        }
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<BYTE*>(p);
        size = static_cast<size_t>(((w * bpp + 31) / 32) * 4) * static_cast<size_t>(h);
        for (size_t i = 0; i < size; ++i) bits[i] = static_cast<BYTE>(i * 29 + i / 3);
        old = SelectObject(dc, bitmap);
        SelectObject(dc, GetStockObject(NULL_BRUSH));
    }
    ~OutlineSurface()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    std::vector<BYTE> Bytes() const { return std::vector<BYTE>(bits, bits + size); }
};

// Kinds 0 to 5 cosmetic, 6 wide.
HPEN RandomPen(std::mt19937& rng, int kind)
{
    const COLORREF colour = static_cast<COLORREF>(rng() & 0xFFFFFF);
    static const DWORD kUser[] = {3, 1, 2, 5};
    LOGBRUSH lb{BS_SOLID, colour, 0};
    switch (kind) {
    case 0: return CreatePen(PS_SOLID, 0, colour);
    case 1: return CreatePen(PS_SOLID, 1, colour);
    case 2: return CreatePen(PS_DASH, 0, colour);
    case 3: return CreatePen(PS_DASHDOT, 1, colour);
    case 4: return ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr);
    case 5: return ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, &lb, 4, kUser);
    default: return CreatePen(PS_SOLID, 3, colour); // wide: drawn as before
    }
}

TEST(PolyOutline, SameLinesAsPolylinePerFigure)
{
    std::mt19937 rng(404);
    const int depths[] = {32, 24, 16, 8, 4, 1};
    const int rops[] = {R2_COPYPEN, R2_COPYPEN, R2_XORPEN, R2_NOT, R2_MERGEPEN};
    for (int trial = 0; trial < 300; ++trial) {
        const int w = 10 + static_cast<int>(rng() % 70), h = 10 + static_cast<int>(rng() % 60);
        const int bpp = depths[trial % 6];
        std::uniform_int_distribution<LONG> x(-w / 3, w + w / 3), y(-h / 3, h + h / 3);
        const int penKind = static_cast<int>(rng() % 7);
        std::vector<POINT> points;
        std::vector<INT> counts;
        // A wide pen's figures of one call are one outline, which an XOR
        // draws once where they overlap.
        const int figures = penKind < 6 ? 1 + static_cast<int>(rng() % 5) : 1;
        for (int f = 0; f < figures; ++f) {
            const int n = 2 + static_cast<int>(rng() % 9);
            for (int i = 0; i < n; ++i) points.push_back({x(rng), y(rng)});
            counts.push_back(n);
        }
        const int clipKind = static_cast<int>(rng() % 3), mapKind = static_cast<int>(rng() % 3);
        const int rop = rops[rng() % 5];
        const bool opaque = rng() % 2 == 0;
        // A wide pen joins a closed figure at its start, where the polyline ends in caps.
        const bool closed = penKind < 6 && rng() % 2 == 0;
        OutlineSurface want(w, h, bpp), got(w, h, bpp);
        HPEN pen = RandomPen(rng, penKind);
        for (HDC dc : {want.dc, got.dc}) {
            SelectObject(dc, pen);
            SetROP2(dc, rop);
            SetBkMode(dc, opaque ? OPAQUE : TRANSPARENT);
            SetBkColor(dc, RGB(10, 200, 90));
            if (clipKind == 1) {
                HRGN r = CreateRectRgn(w / 5, h / 6, w - w / 4, h - h / 5);
                SelectClipRgn(dc, r);
                DeleteObject(r);
            } else if (clipKind == 2) {
                HRGN r = CreateEllipticRgn(1, 2, w - 1, h);
                HRGN s = CreateRectRgn(0, 0, w / 3, h / 3);
                CombineRgn(r, r, s, RGN_XOR);
                SelectClipRgn(dc, r);
                DeleteObject(r);
                DeleteObject(s);
            }
            if (mapKind == 1) {
                SetWindowOrgEx(dc, 3, -2, nullptr);
            } else if (mapKind == 2) {
                SetMapMode(dc, MM_ANISOTROPIC);
                SetWindowExtEx(dc, 4, 3, nullptr);
                SetViewportExtEx(dc, 3, 4, nullptr);
                SetViewportOrgEx(dc, 1, 2, nullptr);
            }
        }
        size_t at = 0;
        for (INT n : counts) {
            std::vector<POINT> figure(points.begin() + static_cast<ptrdiff_t>(at),
                                      points.begin() + static_cast<ptrdiff_t>(at + static_cast<size_t>(n)));
            if (closed) figure.push_back(figure.front());
            ASSERT_TRUE(Polyline(want.dc, figure.data(), static_cast<INT>(figure.size())));
            at += static_cast<size_t>(n);
        }
        if (closed) {
            ASSERT_TRUE(PolyPolygon(got.dc, points.data(), counts.data(), static_cast<INT>(counts.size())));
        } else {
            const std::vector<DWORD> c(counts.begin(), counts.end());
            ASSERT_TRUE(PolyPolyline(got.dc, points.data(), c.data(), static_cast<DWORD>(c.size())));
        }
        for (HDC dc : {want.dc, got.dc}) SelectObject(dc, GetStockObject(BLACK_PEN));
        DeleteObject(pen);
        ASSERT_EQ(want.Bytes(), got.Bytes()) << "trial " << trial << " depth " << bpp << " clip " << clipKind << " map "
                                             << mapKind << " rop " << rop << " closed " << closed;
    }
}

} // namespace
