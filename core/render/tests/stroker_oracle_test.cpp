// The stroker beside cairo's: random polylines stroked by both, aliased, with
// every join and the butt, square and round caps, solid and dashed. Pixels
// that differ must lie within one pixel of cairo's outline, and the measured
// bounds within one pixel of cairo's stroke extents.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kmf/render/stroker.h"
#include "canvas.h"
#include "kmf/internal/render/mapper_object.h"

namespace {

constexpr int kSize = 160;

// A white 32-bit memory DC whose pixels are read directly.
struct Surface : render_test::Canvas {
    Surface() : Canvas(kSize, kSize) {}
    std::vector<std::uint8_t> Mask() const
    {
        GdiFlush();
        std::vector<std::uint8_t> m(kSize * kSize);
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(bits);
        for (int i = 0; i < kSize * kSize; ++i) m[i] = (pixels[i] & 0xFFFFFFu) != 0xFFFFFFu;
        return m;
    }
};

struct Case {
    std::vector<tagFPOINT> points; // a closed line repeats its first point
    bool closed;
    int width;
    int join, cap;
    std::vector<int> runs; // empty: solid
};

cairo_line_join_t CairoJoin(int join)
{
    return join == PENJOIN_ROUND   ? CAIRO_LINE_JOIN_ROUND
           : join == PENJOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                   : CAIRO_LINE_JOIN_MITER;
}

cairo_line_cap_t CairoCap(int cap)
{
    return cap == PENCAP_ROUND    ? CAIRO_LINE_CAP_ROUND
           : cap == PENCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                  : CAIRO_LINE_CAP_BUTT;
}

constexpr int kMiterLimit = 2;

// The same path and pen for cairo; the stroke extents when asked.
void CairoPath(cairo_t* cr, const Case& c)
{
    // GDI's integer coordinates name pixel centres, cairo's pixel corners.
    cairo_translate(cr, 0.5, 0.5);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, c.width);
    cairo_set_line_join(cr, CairoJoin(c.join));
    cairo_set_line_cap(cr, CairoCap(c.cap));
    // Our limit is vertex to corner in widths, cairo's the whole miter.
    cairo_set_miter_limit(cr, 2.0 * kMiterLimit);
    if (!c.runs.empty()) {
        std::vector<double> dashes;
        for (int r : c.runs) dashes.push_back(static_cast<double>(r) * c.width);
        cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
    }
    const size_t n = c.closed ? c.points.size() - 1 : c.points.size();
    cairo_move_to(cr, c.points[0].x, c.points[0].y);
    for (size_t i = 1; i < n; ++i) cairo_line_to(cr, c.points[i].x, c.points[i].y);
    if (c.closed) cairo_close_path(cr);
}

std::vector<std::uint8_t> CairoMask(const Case& c)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
    cairo_t* cr = cairo_create(s);
    CairoPath(cr, c);
    cairo_stroke(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<std::uint8_t> m(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) m[y * kSize + x] = data[y * stride + x] != 0;
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return m;
}

void CairoExtents(const Case& c, double& x1, double& y1, double& x2, double& y2)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
    cairo_t* cr = cairo_create(s);
    CairoPath(cr, c);
    cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

struct Stroked {
    tagMORPENSTYLEDATA pen{};
    tagPenStylePack pack{};
    std::vector<tagFPOINT> flat;
    std::vector<INT> types;
    tagFMEGAPLINE line{};
    tagFMEGAPPLINE source{};
    tagFPOINT* head = nullptr;
    INT count = 0;
    FPPOLY poly{};
    explicit Stroked(const Case& c) : flat(c.points), types(c.points.size(), 1)
    {
        pen.dwReserved0 = sizeof pen;
        pen.nJoin = c.join;
        pen.nCap = c.cap;
        pen.nMiter = kMiterLimit;
        pen.nWidth = c.width;
        pen.fNibProportion = 1.0f;
        pen.dwPattern[0] = pen.dwPattern[1] = kSolidPatternWord;
        if (!c.runs.empty()) {
            pen.dwPattern[0] = pen.dwPattern[1] = 0;
            int k = 0;
            for (size_t r = 0; r < c.runs.size(); ++r)
                for (int i = 0; i < c.runs[r]; ++i, ++k)
                    if (r % 2 == 0) pen.dwPattern[k < 31 ? 0 : 1] |= 1u << (k < 31 ? k : k - 31);
            pen.dwPattern[1] |= static_cast<DWORD>(k) << 26;
        }
        pack = tagPenStylePack{&pen, nullptr, 0, nullptr, 0, 0};
        std::vector<tagFPOINT> pts = c.points;
        line = tagFMEGAPLINE{const_cast<tagFPOINT*>(c.points.data()), types.data(), static_cast<INT>(pts.size()),
                             c.closed ? 1 : 0};
        source = tagFMEGAPPLINE{&line, 1};
        head = flat.data();
        count = static_cast<INT>(flat.size());
        poly = FPPOLY{&head, &count, 1};
    }
};

// A mapper of one pixel per unit: the polygons are drawn without the
// one-pixel outline the stroker adds when there is none.
IMorMapper* UnitMapper()
{
    static IMorMapper* m = new kmf::render::CMapperObject(1.0, POINT{}, POINT{}, 1, POINT{}, FALSE);
    return m;
}

std::vector<std::uint8_t> OurMask(const Case& c)
{
    Surface surface;
    Stroked s(c);
    ParaLine(surface.dc, &s.pack, nullptr, s.poly, &s.source, UnitMapper());
    return surface.Mask();
}

// A pixel lies on a mask's outline within r when a pixel within r (in x
// and in y) has the other value.
bool NearOutline(const std::vector<std::uint8_t>& m, int x, int y, int r)
{
    const std::uint8_t v = m[y * kSize + x];
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int xx = x + dx, yy = y + dy;
            if (xx >= 0 && yy >= 0 && xx < kSize && yy < kSize && m[yy * kSize + xx] != v) return true;
        }
    return false;
}

// Differing pixels not within one pixel of cairo's outline.
int FarDifferences(const std::vector<std::uint8_t>& ours, const std::vector<std::uint8_t>& ref, int* differing)
{
    int far = 0, diff = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int i = y * kSize + x;
            if (ours[i] == ref[i]) continue;
            ++diff;
            if (NearOutline(ref, x, y, 1)) continue;
            ++far;
        }
    if (differing) *differing = diff;
    return far;
}

// Open lines run left to right with every segment within 60 degrees of the
// x axis, closed ones go once around a centre: every corner is at least 60
// degrees wide. (Sharper wedges magnify the half-pixel rounding of polygon
// corners along the wedge beyond any fixed pixel tolerance.)
std::vector<Case> RandomCases(unsigned seed, bool dashed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    const int widths[] = {2, 3, 5, 8};
    // Gaps of at least two elements: caps of half a width at both ends would
    // close a gap of one exactly, leaving a seam of no width to compare.
    const std::vector<int> patterns[] = {{3, 2}, {2, 3}, {4, 2, 1, 2}, {6, 3}};
    std::vector<Case> cases;
    for (int join : {PENJOIN_MITER, PENJOIN_ROUND, PENJOIN_BEVEL})
        for (int cap : {PENCAP_FLAT, PENCAP_SQUARE, PENCAP_ROUND})
            for (int k = 0; k < 8; ++k) {
                Case c;
                c.join = join;
                c.cap = cap;
                c.width = widths[rng() % 4];
                c.closed = !dashed && k % 4 == 3;
                if (c.closed) {
                    const int n = 5 + static_cast<int>(rng() % 4);
                    const double r = 40 + 25 * unit(rng), a0 = 6.2831853 * unit(rng);
                    for (int i = 0; i < n; ++i) {
                        const double a = a0 + 6.2831853 * (i + 0.3 * (unit(rng) - 0.5)) / n;
                        const double ri = r * (0.9 + 0.1 * unit(rng));
                        c.points.push_back(tagFPOINT{static_cast<float>(kSize / 2 + ri * std::cos(a)),
                                                     static_cast<float>(kSize / 2 + ri * std::sin(a))});
                    }
                    c.points.push_back(c.points.front());
                } else {
                    const int n = 2 + static_cast<int>(rng() % 5);
                    double x = 20 + 10 * unit(rng), y = 40 + 80 * unit(rng);
                    c.points.push_back(tagFPOINT{static_cast<float>(x), static_cast<float>(y)});
                    for (int i = 1; i < n; ++i) {
                        const double a = (unit(rng) - 0.5) * 2.0 * 1.0471976;
                        const double len = (kSize - 50.0) / (n - 1) * (0.6 + 0.4 * unit(rng));
                        x += len * std::cos(a);
                        y = std::clamp(y + len * std::sin(a), 20.0, kSize - 20.0);
                        c.points.push_back(tagFPOINT{static_cast<float>(x), static_cast<float>(y)});
                    }
                }
                if (dashed) c.runs = patterns[rng() % 4];
                cases.push_back(c);
            }
    return cases;
}

std::string Describe(const Case& c)
{
    std::string s = "width " + std::to_string(c.width) + " join " + std::to_string(c.join) + " cap " +
                    std::to_string(c.cap) + (c.closed ? " closed" : " open") + (c.runs.empty() ? "" : " dashed") + ":";
    for (const tagFPOINT& p : c.points) s += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    return s;
}

TEST(StrokerOracle, SolidStrokesCoverCairosPixels)
{
    // At most one stray pixel in all: a corner rounded to the pixel grid at
    // a narrow wedge.
    int total = 0;
    std::string where;
    for (const Case& c : RandomCases(7, false)) {
        int diff = 0;
        const int far = FarDifferences(OurMask(c), CairoMask(c), &diff);
        if (far) where += std::to_string(far) + " far, " + std::to_string(diff) + " differing: " + Describe(c) + "\n";
        total += far;
    }
    EXPECT_LE(total, 1) << where;
}

TEST(StrokerOracle, DashedStrokesCoverCairosPixels)
{
    // At most one stray pixel in all: a corner rounded to the pixel grid at
    // a narrow wedge.
    int total = 0;
    std::string where;
    for (const Case& c : RandomCases(11, true)) {
        int diff = 0;
        const int far = FarDifferences(OurMask(c), CairoMask(c), &diff);
        if (far) where += std::to_string(far) + " far, " + std::to_string(diff) + " differing: " + Describe(c) + "\n";
        total += far;
    }
    EXPECT_LE(total, 1) << where;
}

TEST(StrokerOracle, BoundsMatchCairosStrokeExtents)
{
    for (bool dashed : {false, true})
        for (const Case& c : RandomCases(dashed ? 5 : 3, dashed)) {
            Stroked s(c);
            RECT r{0, 0, 0, 0};
            ParaLine(nullptr, &s.pack, nullptr, s.poly, &s.source, reinterpret_cast<IMorMapper*>(&r));
            double x1, y1, x2, y2;
            CairoExtents(c, x1, y1, x2, y2);
            // The arc of a round join takes its handles from the chord, which
            // bulges past the circle at moderate turns by up to 0.15 widths.
            const double tolerance = 1 + (c.join == PENJOIN_ROUND ? 0.15 * c.width : 0);
            EXPECT_NEAR(r.left, x1, tolerance) << Describe(c);
            EXPECT_NEAR(r.top, y1, tolerance) << Describe(c);
            EXPECT_NEAR(r.right, x2, tolerance) << Describe(c);
            EXPECT_NEAR(r.bottom, y2, tolerance) << Describe(c);
        }
}

} // namespace
