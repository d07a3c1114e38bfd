// kvGdiFillBands against what it stands for, one solid brush and one
// PolyPolygon call per band: the same pixels for random bands (overlapping,
// self-crossing, several polygons, degenerate ones) in both fill modes,
// under ROP2 codes, clips of one and many rectangles, mapped coordinates and
// every depth; and the DCs it leaves to the caller.
#include "win/gdi.h"
#include "win/gdi_bands.h"
#include "win/metafile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Polygons end to end and bands over them.
struct Bands {
    std::vector<POINT> points;
    std::vector<INT> counts;
    std::vector<KVGDIBAND> bands;
    INT Add(std::vector<POINT> pts)
    {
        points.insert(points.end(), pts.begin(), pts.end());
        counts.push_back(static_cast<INT>(pts.size()));
        return static_cast<INT>(counts.size()) - 1;
    }
    size_t Offset(INT polygon) const
    {
        size_t at = 0;
        for (INT i = 0; i < polygon; ++i) at += static_cast<size_t>(std::max(counts[static_cast<size_t>(i)], 0));
        return at;
    }
};

// A memory DC over a DIB section of the depth (a grey palette below 16
// bits), filled with a pattern so that every ROP2 has something to act on.
struct Surface {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    BYTE* bits = nullptr;
    size_t size = 0;
    Surface(int w, int h, int bpp, bool bottomUp = false)
    {
        std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
        auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
        bmi->bmiHeader = {
            sizeof(BITMAPINFOHEADER), w, bottomUp ? h : -h, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, 0, 0};
        if (bpp <= 8) {
            const int n = 1 << bpp;
            bmi->bmiHeader.biClrUsed = static_cast<DWORD>(n);
            for (int i = 0; i < n; ++i) {
                const BYTE v = static_cast<BYTE>(i * 255 / (n - 1));
                bmi->bmiColors[i] = RGBQUAD{v, static_cast<BYTE>(255 - v), static_cast<BYTE>(v / 2), 0};
            }
        }
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<BYTE*>(p);
        size = static_cast<size_t>(((w * bpp + 31) / 32) * 4) * static_cast<size_t>(h);
        for (size_t i = 0; i < size; ++i) bits[i] = static_cast<BYTE>(i * 37 + i / 7);
        old = SelectObject(dc, bitmap);
        SelectObject(dc, GetStockObject(NULL_PEN));
    }
    ~Surface()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    std::vector<BYTE> Bytes() const { return std::vector<BYTE>(bits, bits + size); }
};

// How the caller fills bands without the call.
void OneByOne(HDC dc, const Bands& b)
{
    const INT n = static_cast<INT>(b.counts.size());
    for (const KVGDIBAND& band : b.bands) {
        if (band.first < 0 || band.polygons <= 0 || band.first + band.polygons > n) continue;
        HBRUSH brush = CreateSolidBrush(band.color);
        HGDIOBJ old = SelectObject(dc, brush);
        PolyPolygon(dc, b.points.data() + b.Offset(band.first), b.counts.data() + band.first, band.polygons);
        SelectObject(dc, old);
        DeleteObject(brush);
    }
}

BOOL Together(HDC dc, const Bands& b)
{
    return kvGdiFillBands(dc, b.points.data(), b.counts.data(), static_cast<INT>(b.counts.size()), b.bands.data(),
                          static_cast<UINT>(b.bands.size()));
}

// Random polygons over a w x h frame (some beyond the edges, a few of one
// point, which PolyPolygon refuses), and bands over runs of one to three of
// them: stripes, self-crossing scribbles, bands that share polygons, a few
// beyond the list.
Bands RandomBands(std::mt19937& rng, int w, int h)
{
    std::uniform_int_distribution<int> x(-w / 4, w + w / 4), y(-h / 4, h + h / 4), count(1, 40), kind(0, 12);
    std::uniform_int_distribution<int> vertices(2, 12), colour(0, 0xFFFFFF), size(1, 3);
    Bands b;
    const int polys = count(rng);
    // Now and then a stack, each polygon above the one before and meeting
    // it, so that one ends in the row where the next begins.
    const bool stacked = kind(rng) < 3;
    const int tall = std::max(2, h / polys);
    for (int p = 0; p < polys; ++p) {
        std::vector<POINT> pts;
        const int n = kind(rng) == 0 ? 1 : vertices(rng);
        for (int i = 0; i < n; ++i)
            pts.push_back({x(rng), stacked ? h - tall * p -
                                                 (i == 0   ? 0
                                                  : i == 1 ? tall
                                                           : static_cast<int>(rng() % tall))
                                           : y(rng)});
        b.Add(pts);
    }
    const int bands = count(rng);
    for (int i = 0; i < bands; ++i) {
        const int k = kind(rng);
        const INT first = k == 0 ? polys - 1 : static_cast<INT>(rng() % static_cast<unsigned>(polys));
        const INT n = k == 1 ? 0 : size(rng);
        b.bands.push_back(KVGDIBAND{static_cast<COLORREF>(colour(rng)) | (k == 2 ? 0x01000000u : 0u), first, n});
    }
    return b;
}

const int kRops[] = {R2_COPYPEN, R2_COPYPEN, R2_XORPEN, R2_NOT, R2_MASKPEN, R2_MERGENOTPEN, R2_NOP};

TEST(FillBands, SamePixelsAsOnePolyPolygonPerBand)
{
    std::mt19937 rng(5);
    const int depths[] = {32, 24, 16, 8, 4, 1};
    for (int trial = 0; trial < 600; ++trial) {
        const int w = 8 + static_cast<int>(rng() % 90), h = 8 + static_cast<int>(rng() % 70);
        const int bpp = depths[trial % 6];
        const Bands bands = RandomBands(rng, w, h);
        const int mode = rng() % 2 ? WINDING : ALTERNATE;
        const int rop = kRops[rng() % 7];
        const int clipKind = static_cast<int>(rng() % 4), mapKind = static_cast<int>(rng() % 3);
        HRGN clip = nullptr;
        if (clipKind == 1) clip = CreateRectRgn(w / 5, h / 6, w - w / 4, h - h / 5);
        if (clipKind >= 2) {
            // An ellipse and a second piece: many rectangles, rows without any.
            clip = CreateEllipticRgn(2, 1, w - 3, h / 2);
            HRGN more = clipKind == 2 ? CreateRectRgn(w / 3, h / 2 + 3, w, h) : CreateEllipticRgn(0, h / 2 + 2, w, h);
            CombineRgn(clip, clip, more, RGN_OR);
            DeleteObject(more);
        }
        Surface a(w, h, bpp), b(w, h, bpp);
        for (HDC dc : {a.dc, b.dc}) {
            SetPolyFillMode(dc, mode);
            SetROP2(dc, rop);
            if (clip) SelectClipRgn(dc, clip);
            if (mapKind == 1) {
                SetWindowOrgEx(dc, 7, -3, nullptr);
            } else if (mapKind == 2) {
                SetMapMode(dc, MM_ANISOTROPIC);
                SetWindowExtEx(dc, 3, 2, nullptr);
                SetViewportExtEx(dc, 2, 3, nullptr);
                SetViewportOrgEx(dc, 4, 1, nullptr);
            }
        }
        if (clip) DeleteObject(clip);
        OneByOne(a.dc, bands);
        ASSERT_TRUE(Together(b.dc, bands));
        ASSERT_EQ(a.Bytes(), b.Bytes()) << "trial " << trial << " depth " << bpp << " rop " << rop << " mode " << mode
                                        << " clip " << clipKind << " map " << mapKind;
    }
}

// Many thin bands over a large frame, as gradients give them: stripes two
// steps wide laid one over the next, and rings between concentric polygons.
TEST(FillBands, GradientLikeBandsMatch)
{
    constexpr int W = 300, H = 220;
    Bands stripes, rings, discs;
    for (int i = 0; i < 120; ++i) {
        const int x0 = -40 + 3 * i, x1 = x0 + 6;
        const INT p = stripes.Add({{x0, -20}, {x1 + 30, -20}, {x1 - 10, H + 20}, {x0 - 40, H + 20}});
        stripes.bands.push_back(KVGDIBAND{RGB(i * 2, 255 - i * 2, i), p, 1});
    }
    auto circle = [](double r) {
        std::vector<POINT> out;
        for (int k = 0; k < 64; ++k)
            out.push_back({static_cast<LONG>(150 + r * std::cos(k * 0.0981747)),
                           static_cast<LONG>(110 + r * std::sin(k * 0.0981747))});
        return out;
    };
    // Rings between consecutive circles, each circle in two bands; and the
    // same circles as discs one over the next.
    for (int i = 0; i <= 60; ++i) {
        rings.Add(circle(190 - 3.1 * i));
        discs.Add(circle(190 - 3.1 * i));
    }
    for (int i = 0; i <= 60; ++i) {
        rings.bands.push_back(KVGDIBAND{RGB(255 - i * 4, i * 4, 90), i, i < 60 ? 2 : 1});
        discs.bands.push_back(KVGDIBAND{RGB(255 - i * 4, i * 4, 90), i, 1});
    }
    for (const Bands* bands : {&stripes, &rings, &discs})
        for (int mode : {ALTERNATE, WINDING}) {
            Surface a(W, H, 24), b(W, H, 24);
            SetPolyFillMode(a.dc, mode);
            SetPolyFillMode(b.dc, mode);
            OneByOne(a.dc, *bands);
            ASSERT_TRUE(Together(b.dc, *bands));
            ASSERT_EQ(a.Bytes(), b.Bytes()) << "mode " << mode;
        }
}

// The gradients' own bands on a table of cases: parallel stripes two steps
// wide, each over the one before, at angles that make the rows' crossings
// equally spaced, steep or upright, thinner than a pixel at 1000 bands, and
// moved to negative coordinates; bands of one concave polygon each (rows
// that cross them four times, the later ones reaching back over the
// earlier); and rings between consecutive circles (nested crossings in most
// rows); by band count, clip (one column among them) and depth.
TEST(FillBands, StripesAndRingsTableMatch)
{
    constexpr int W = 160, H = 120;
    auto stripes = [](int degrees, int n) {
        Bands b;
        const double t = degrees * 3.14159265358979 / 180, s = std::sin(t), c = std::cos(t);
        const double f = (H + 2) * s * c, g = (H + 2) * s * s, m = (W + 2) * c * c, o = (W + 2) * c * s;
        const double p0x = -1 - f, p0y = -1 + g, p1x = -1 + m, p1y = -1 - o, p3x = W + 1 - m, p3y = H + 1 + o;
        const double dx = (p1x - p0x) / n, dy = (p1y - p0y) / n;
        auto at = [](double x, double y) { return POINT{static_cast<LONG>(x), static_cast<LONG>(y)}; };
        for (int i = 0; i < n; ++i) {
            const INT p = b.Add({at(p0x + i * dx, p0y + i * dy), at(p0x + (i + 2) * dx, p0y + (i + 2) * dy),
                                 at(p3x + (i + 2) * dx, p3y + (i + 2) * dy), at(p3x + i * dx, p3y + i * dy)});
            b.bands.push_back(KVGDIBAND{RGB(i * 255 / n, 255 - i * 255 / n, (i * 37) & 255), p, 1});
        }
        return b;
    };
    // Rings between consecutive loops: circles, or stars whose points a
    // row crosses where it misses the next star; with or without the last
    // loop's own band.
    auto rings = [](int n, bool star = false, bool last = true) {
        Bands b;
        const double r0 = 110;
        for (int i = 0; i <= n; ++i) {
            std::vector<POINT> pts;
            const double r = r0 * (n - i + 1) / (n + 1);
            for (int k = 0; k < 48; ++k) {
                const double q = star && k % 4 == 0 ? 0.6 * r : r;
                pts.push_back({static_cast<LONG>(W * 0.4 + q * std::cos(k * 0.1308997)),
                               static_cast<LONG>(H * 0.55 + q * std::sin(k * 0.1308997))});
            }
            b.Add(pts);
        }
        for (int i = 0; i < n + (last ? 1 : 0); ++i)
            b.bands.push_back(KVGDIBAND{RGB(255 - i * 255 / n, i * 255 / n, 90), i, i < n ? 2 : 1});
        return b;
    };
    auto clipOf = [](int kind) -> HRGN {
        switch (kind) {
        case 1: return CreateRectRgn(17, 9, W - 23, H - 31);
        case 2: return CreateRectRgn(-40, 30, W / 2, H + 40); // beyond the frame on three sides
        case 3: {
            HRGN clip = CreateEllipticRgn(5, 3, W - 9, H / 2 + 10);
            HRGN more = CreateRectRgn(W / 3, H / 2, W - 2, H - 4);
            CombineRgn(clip, clip, more, RGN_OR);
            DeleteObject(more);
            return clip;
        }
        case 4: return CreateRectRgn(W / 2 + 3, 0, W / 2 + 4, H);       // one column
        case 5: return CreateRectRgn(W / 2 - 9, 11, W / 2 + 14, H - 7); // narrower than most bands' sweep
        case 6: return CreateRectRgn(0, 0, W / 3, H);
        default: return nullptr;
        }
    };
    // Each band a U of prongs w wide, a step right of the one before.
    auto prongs = [](int step, int w, int n) {
        Bands b;
        for (int i = 0; i < n; ++i) {
            const int a = -20 + step * i, t = -3 + (i * 7) % 11, m = H / 2 + (i * 5) % 13;
            const INT p = b.Add({{a, t},
                                 {a + w, t},
                                 {a + w, m},
                                 {a + 2 * w, m},
                                 {a + 2 * w, t},
                                 {a + 3 * w, t},
                                 {a + 3 * w + 9, H + 2},
                                 {a - 4, H + 2}});
            b.bands.push_back(KVGDIBAND{RGB((i * 53) & 255, 255 - i * 255 / n, (i * 31) & 255), p, 1});
        }
        return b;
    };
    std::vector<std::pair<std::string, Bands>> cases;
    for (int degrees : {0, 1, 17, 30, 45, 60, 89, 90, 120, 150})
        for (int n : {2, 7, 64, 256, 1000})
            cases.emplace_back("stripes " + std::to_string(degrees) + " " + std::to_string(n), stripes(degrees, n));
    for (int degrees : {30, 150}) {
        Bands moved = stripes(degrees, 64);
        for (POINT& q : moved.points) q = POINT{q.x - W + 37, q.y - H / 2 - 5};
        cases.emplace_back("stripes moved " + std::to_string(degrees), moved);
    }
    cases.emplace_back("prongs apart", prongs(13, 3, 14));
    {
        // A stripe, then a U whose left prong lies left of the frame and
        // whose right one lies over the stripe.
        Bands b;
        b.bands.push_back(KVGDIBAND{RGB(200, 30, 30), b.Add({{30, -2}, {90, -2}, {90, H + 2}, {30, H + 2}}), 1});
        b.bands.push_back(
            KVGDIBAND{RGB(30, 200, 30),
                      b.Add({{-30, 5}, {-20, 5}, {-20, 60}, {40, 60}, {40, 5}, {50, 5}, {50, 90}, {-30, 90}}), 1});
        cases.emplace_back("prong over a stripe", b);
    }
    cases.emplace_back("prongs over", prongs(4, 6, 45));
    {
        // Chevrons whose sides lean out left and come back, and thin wedges
        // fanning down from one point far above, most of them left or right
        // of the clip's columns over most rows and entering or leaving them
        // part way down (at every slope, some nearly level).
        Bands chevrons, fan;
        for (int i = 0; i < 40; ++i) {
            const int a = -30 + 6 * i, w = 9 + i % 4;
            chevrons.bands.push_back(KVGDIBAND{RGB(i * 6, 200 - i * 3, (i * 41) & 255),
                                               chevrons.Add({{a, -5},
                                                             {a + w, -5},
                                                             {a + w - 70, H / 2 + i % 5},
                                                             {a + w, H + 5},
                                                             {a, H + 5},
                                                             {a - 70, H / 2 + i % 5}}),
                                               1});
        }
        for (int i = 0; i < 90; ++i) {
            const int x = -900 + 22 * i;
            fan.bands.push_back(KVGDIBAND{RGB((i * 29) & 255, i * 2, 255 - i * 2),
                                          fan.Add({{W / 2 + 3, -300}, {x + 23, H + 3 + i % 3}, {x, H + 3}}), 1});
        }
        // Arches leaning left as they go down, whose inner sides begin part
        // way down, often after the arch has left the clip's columns.
        Bands arches;
        for (int i = 0; i < 36; ++i) {
            const int a = -20 + 7 * i, w = 3 + i % 3, m = 20 + (i * 13) % 70, lean = 40;
            arches.bands.push_back(KVGDIBAND{RGB(255 - i * 7, (i * 67) & 255, i * 7),
                                             arches.Add({{a - lean, H + 2},
                                                         {a, -3},
                                                         {a + 3 * w, -3},
                                                         {a + 3 * w - lean, H + 2},
                                                         {a + 2 * w - lean, H + 2},
                                                         {a + 2 * w - lean * m / H, m},
                                                         {a + w - lean * m / H, m},
                                                         {a + w - lean, H + 2}}),
                                             1});
        }
        cases.emplace_back("arches", arches);
        cases.emplace_back("chevrons", chevrons);
        cases.emplace_back("fan", fan);
        Bands upward = fan;
        for (POINT& q : upward.points) q = POINT{q.x - 40, H - q.y};
        cases.emplace_back("fan from below", upward);
    }
    for (int n : {2, 7, 40, 55}) cases.emplace_back("rings " + std::to_string(n), rings(n));
    cases.emplace_back("rings without the last", rings(40, false, false));
    for (int n : {12, 40}) cases.emplace_back("star rings " + std::to_string(n), rings(n, true));
    for (const auto& [name, bands] : cases)
        for (int clipKind = 0; clipKind < 7; ++clipKind)
            for (int bpp : {24, 32}) {
                Surface a(W, H, bpp), b(W, H, bpp);
                for (HDC dc : {a.dc, b.dc}) {
                    SetPolyFillMode(dc, ALTERNATE);
                    if (HRGN clip = clipOf(clipKind)) {
                        SelectClipRgn(dc, clip);
                        DeleteObject(clip);
                    }
                }
                OneByOne(a.dc, bands);
                ASSERT_TRUE(Together(b.dc, bands));
                ASSERT_EQ(a.Bytes(), b.Bytes()) << name << " clip " << clipKind << " depth " << bpp;
            }
}

// Rings a few pixels wide between concentric polygons, as radial gradients
// give them, cut by clip rectangles anywhere: where a clip's side meets a
// ring or the inside of its inner polygon, nothing outside the clip changes.
TEST(FillBands, RingsUnderRandomClipsMatch)
{
    std::mt19937 rng(17);
    for (int trial = 0; trial < 300; ++trial) {
        const int w = 20 + static_cast<int>(rng() % 100), h = 10 + static_cast<int>(rng() % 60);
        const int bpp = trial % 2 ? 24 : 32, n = 3 + static_cast<int>(rng() % 40),
                  sides = 8 + static_cast<int>(rng() % 60);
        const double cx = static_cast<double>(rng() % static_cast<unsigned>(w)),
                     cy = static_cast<double>(rng() % static_cast<unsigned>(h));
        const double step = 1.2 + static_cast<double>(rng() % 40) / 10,
                     skew = 0.6 + static_cast<double>(rng() % 9) / 10;
        Bands bands;
        for (int i = 0; i <= n; ++i) {
            std::vector<POINT> pts;
            const double r = step * (n - i + 1);
            for (int k = 0; k < sides; ++k) {
                const double t = k * 2 * 3.14159265358979 / sides;
                pts.push_back(
                    {static_cast<LONG>(cx + r * std::cos(t)), static_cast<LONG>(cy + skew * r * std::sin(t))});
            }
            bands.Add(pts);
        }
        for (int i = 0; i <= n; ++i)
            bands.bands.push_back(KVGDIBAND{static_cast<COLORREF>(rng() & 0xFFFFFF), i, i < n ? 2 : 1});
        const int x0 = static_cast<int>(rng() % static_cast<unsigned>(w)),
                  y0 = static_cast<int>(rng() % static_cast<unsigned>(h));
        const int x1 = x0 + 1 + static_cast<int>(rng() % static_cast<unsigned>(w)),
                  y1 = y0 + 1 + static_cast<int>(rng() % static_cast<unsigned>(h));
        Surface a(w, h, bpp), b(w, h, bpp);
        for (HDC dc : {a.dc, b.dc}) {
            SetPolyFillMode(dc, ALTERNATE);
            if (trial % 5) {
                HRGN clip = CreateRectRgn(x0, y0, x1, y1);
                SelectClipRgn(dc, clip);
                DeleteObject(clip);
            }
        }
        OneByOne(a.dc, bands);
        ASSERT_TRUE(Together(b.dc, bands));
        ASSERT_EQ(a.Bytes(), b.Bytes()) << "trial " << trial << " depth " << bpp;
    }
}

// Upright bands, whose rows repeat while no edge comes or goes: stripes side
// by side and overlapping, rectangles over a few rows, some apart so that a
// row's writes leave gaps, and some slanted; under clips of one and many
// rectangles, the copy mode and others, at every depth, top-down and
// bottom-up.
TEST(FillBands, UprightBandsMatch)
{
    std::mt19937 rng(31);
    const int depths[] = {24, 32, 24, 32, 16, 8};
    for (int trial = 0; trial < 240; ++trial) {
        const int w = 16 + static_cast<int>(rng() % 80), h = 8 + static_cast<int>(rng() % 60);
        const int bpp = depths[trial % 6];
        std::uniform_int_distribution<int> x(-6, w + 6), y(-4, h + 4), colour(0, 0xFFFFFF);
        Bands bands;
        const int kind = trial % 4;
        const int n = 1 + static_cast<int>(rng() % 30);
        for (int i = 0; i < n; ++i) {
            int x0 = kind == 0 ? i * w / n : x(rng), x1 = kind == 0 ? x0 + 2 * w / n + 1 : x(rng);
            int y0 = kind == 0 ? -2 : y(rng), y1 = kind == 0 ? h + 2 : y(rng);
            if (kind == 1) y1 = y0 + static_cast<int>(rng() % 4); // a few rows, one or none
            std::vector<POINT> pts = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            if (kind == 3 && i % 5 == 0) pts[2].x += 3; // slanted now and then
            const INT p = bands.Add(pts);
            bands.bands.push_back(KVGDIBAND{static_cast<COLORREF>(colour(rng)), p, 1});
        }
        const int clipKind = static_cast<int>(rng() % 3), rop = rng() % 4 ? R2_COPYPEN : R2_XORPEN;
        const int mode = rng() % 2 ? WINDING : ALTERNATE;
        HRGN clip = nullptr;
        if (clipKind == 1) clip = CreateRectRgn(w / 5, h / 6, w - w / 4, h - h / 5);
        if (clipKind == 2) {
            // Rows of one rectangle, of two, and changing from row to row.
            clip = CreateRectRgn(0, 0, w, h / 3);
            HRGN more = CreateRectRgn(w / 4, h / 3, w / 2, h);
            HRGN third = CreateEllipticRgn(w / 2, h / 3, w, h);
            CombineRgn(clip, clip, more, RGN_OR);
            CombineRgn(clip, clip, third, RGN_OR);
            DeleteObject(more);
            DeleteObject(third);
        }
        const bool bottomUp = trial % 3 == 0; // rows the other way in memory
        Surface a(w, h, bpp, bottomUp), b(w, h, bpp, bottomUp);
        for (HDC dc : {a.dc, b.dc}) {
            SetPolyFillMode(dc, mode);
            SetROP2(dc, rop);
            if (clip) SelectClipRgn(dc, clip);
        }
        if (clip) DeleteObject(clip);
        OneByOne(a.dc, bands);
        ASSERT_TRUE(Together(b.dc, bands));
        ASSERT_EQ(a.Bytes(), b.Bytes()) << "trial " << trial << " depth " << bpp << " clip " << clipKind;
    }
}

// Polygons at the clip's first and last columns or up to three pixels
// either side of them, as given and mapped: those wholly outside the columns
// are passed over, those that reach a column are drawn.
TEST(FillBands, PolygonsAtTheClipsSideColumnsMatch)
{
    constexpr int W = 40, H = 24, L = 10, R = 30; // clip columns [L, R)
    for (int mapKind = 0; mapKind < 2; ++mapKind)
        for (int mode : {ALTERNATE, WINDING}) {
            Bands bands;
            int colour = 0;
            for (int edge : {L, R - 1})
                for (int x0 = edge - 3; x0 <= edge + 3; ++x0)
                    for (int width = 0; width <= 2; ++width) {
                        const INT p = bands.Add({{x0, 2}, {x0 + width, 3}, {x0 + width, 20}, {x0, 21}});
                        colour += 0x030507;
                        bands.bands.push_back(KVGDIBAND{static_cast<COLORREF>(colour & 0xFFFFFF), p, 1});
                    }
            // A band of a polygon inside and one beyond the last column.
            const INT inside = bands.Add({{L + 2, 4}, {L + 8, 4}, {L + 8, 18}, {L + 2, 18}});
            bands.Add({{R, 1}, {R + 6, 1}, {R + 6, 22}, {R, 22}});
            bands.bands.push_back(KVGDIBAND{RGB(200, 10, 30), inside, 2});
            Surface a(W, H, 24), b(W, H, 24);
            for (HDC dc : {a.dc, b.dc}) {
                SetPolyFillMode(dc, mode);
                HRGN clip = CreateRectRgn(L, 0, R, H);
                SelectClipRgn(dc, clip);
                DeleteObject(clip);
                if (mapKind == 1) {
                    // Device x = 2 (x + 1) / 3, rounded.
                    SetMapMode(dc, MM_ANISOTROPIC);
                    SetWindowExtEx(dc, 3, 1, nullptr);
                    SetViewportExtEx(dc, 2, 1, nullptr);
                    SetWindowOrgEx(dc, -1, 0, nullptr);
                }
            }
            if (mapKind == 1)
                for (POINT& q : bands.points) q.x = q.x * 3 / 2;
            OneByOne(a.dc, bands);
            ASSERT_TRUE(Together(b.dc, bands));
            ASSERT_EQ(a.Bytes(), b.Bytes()) << "map " << mapKind << " mode " << mode;
        }
}

// A visible pen, an open path and a metafile are the caller's: nothing drawn.
TEST(FillBands, LeavesPensPathsAndMetafilesToTheCaller)
{
    Bands bands;
    bands.bands.push_back(KVGDIBAND{RGB(200, 0, 0), bands.Add({{1, 1}, {20, 2}, {9, 18}}), 1});
    {
        Surface s(24, 24, 32);
        const std::vector<BYTE> before = s.Bytes();
        SelectObject(s.dc, GetStockObject(BLACK_PEN));
        EXPECT_FALSE(Together(s.dc, bands));
        EXPECT_EQ(s.Bytes(), before);
        SetROP2(s.dc, R2_NOP); // the pen draws nothing: the call fills (nothing)
        EXPECT_TRUE(Together(s.dc, bands));
        SetROP2(s.dc, R2_COPYPEN);
        SelectObject(s.dc, GetStockObject(NULL_PEN));
        BeginPath(s.dc);
        EXPECT_FALSE(Together(s.dc, bands));
        EndPath(s.dc);
        EXPECT_EQ(s.Bytes(), before);
        EXPECT_TRUE(Together(s.dc, bands));
        EXPECT_NE(s.Bytes(), before);
    }
    HDC meta = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    SelectObject(meta, GetStockObject(NULL_PEN));
    EXPECT_FALSE(Together(meta, bands));
    DeleteEnhMetaFile(CloseEnhMetaFile(meta));
    EXPECT_FALSE(kvGdiFillBands(nullptr, nullptr, nullptr, 0, nullptr, 0));
}

} // namespace
