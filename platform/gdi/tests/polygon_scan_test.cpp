// The stepped polygon scan converter against the straightforward one it
// replaced (a 128-bit division per edge and row, kept here as the reference):
// the same spans for random polygons in both fill modes, from sub-pixel
// vertices to ones far beyond any device, and the same pixels through
// Polygon and PolyPolygon on a memory DC.
#include "canvas.h"
#include "coordinates.h"
#include "raster.h"
#include "scan_convert.h"

#include <algorithm>
#include <random>
#include <ostream>
#include <vector>

namespace {

using kvgdi::FixPoly;
using kvgdi::FixPt;
using kvgdi::kFix;
// A row's run of pixels: a plain record, cheap to build and compare in the
// tens of thousands (a tuple costs several times as much unoptimised).
struct Span {
    // The run takes in x0 and leaves out x1, so x0 2 and x1 5 are the pixels 2, 3 and 4.
    int y, x0, x1;
    bool operator==(const Span&) const = default;
};
void PrintTo(const Span& s, std::ostream* os)
{
    *os << "(" << s.y << ", " << s.x0 << ", " << s.x1 << ")";
}
using Spans = std::vector<Span>;

namespace reference {
using i128 = __int128;

// Rounds up for a positive b, which each caller here passes. C++ division truncates towards zero,
// which is already the ceiling of a negative quotient, so only a positive remainder adds one: 7 /
// 4 gives 1 and then 2, while -7 / 4 stays at -1.
int64_t ceilDiv(i128 a, i128 b)
{
    i128 q = a / b;
    if (a % b != 0 && a > 0) ++q;
    return static_cast<int64_t>(q);
}

// A slanted or vertical polygon side, stored top end first (y0 < y1) whichever way it was drawn.
// The direction it had survives in dir, 1 for down and -1 for up, which the winding rule needs.
// The side covers rows firstRow up to but not including endRow.
struct Edge {
    int64_t x0, y0, x1, y1;
    int dir;
    int firstRow, endRow;
};

// Where an edge meets the current row, with x rounded up to the first pixel column at or right of
// the meeting point.
struct Crossing {
    int64_t x;
    int dir;
};

// Walks the rows from the top with a list of active edges, works out each crossing afresh from the
// edge's end points, sorts the crossings and pairs them into spans by the fill mode. Nothing is
// carried from row to row except which edges are active, so a rounding error cannot build up.
Spans scan(const std::vector<FixPoly>& polys, int fillMode, const QRect& limit)
{
    Spans spans;
    std::vector<Edge> edges;
    for (const FixPoly& p : polys) {
        const size_t n = p.size();
        // A single point has no side. Two points are kept: their side runs there and back, both
        // crossings of a row fall on the same x, and the empty span between them is dropped.
        if (n < 2) continue;
        for (size_t i = 0; i < n; ++i) {
            FixPt a = p[i], b = p[(i + 1) % n];
            // A horizontal side meets no row at a single point, and its zero height would be the
            // divisor further down.
            if (a.y == b.y) continue;
            Edge e;
            e.dir = a.y < b.y ? 1 : -1;
            if (a.y > b.y) std::swap(a, b);
            e.x0 = a.x;
            e.y0 = a.y;
            e.x1 = b.x;
            e.y1 = b.y;
            // A row is sampled at y = row * kFix. Rounding both ends up takes the row at y0 and
            // leaves out the one at y1, so where one side ends and the next goes on downwards, the
            // shared vertex counts once. From 0.5 to 3 pixels the rows are 1 and 2. The clamp
            // keeps far vertices within an int before the cast.
            e.firstRow = static_cast<int>(std::clamp<int64_t>(ceilDiv(e.y0, kFix), INT32_MIN / 2, INT32_MAX / 2));
            e.endRow = static_cast<int>(std::clamp<int64_t>(ceilDiv(e.y1, kFix), INT32_MIN / 2, INT32_MAX / 2));
            e.firstRow = std::max(e.firstRow, limit.top());
            // QRect's bottom() is the last row inside the rectangle, hence the 1 for an exclusive
            // end.
            e.endRow = std::min(e.endRow, limit.bottom() + 1);
            if (e.firstRow < e.endRow) edges.push_back(e);
        }
    }
    if (edges.empty()) return spans;
    // With the edges in order of their first row, one index that only moves forward is enough to
    // activate them.
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.firstRow < b.firstRow; });
    int row = edges.front().firstRow;
    int lastRow = 0;
    for (const Edge& e : edges) lastRow = std::max(lastRow, e.endRow);
    // right() is inclusive too. Widening it before the addition keeps a limit at the top of the
    // int range from overflowing.
    const int64_t xlo = limit.left(), xhi = static_cast<int64_t>(limit.right()) + 1;
    std::vector<const Edge*> active;
    std::vector<Crossing> xs;
    size_t next = 0;
    for (; row < lastRow; ++row) {
        while (next < edges.size() && edges[next].firstRow <= row) active.push_back(&edges[next++]);
        // Edges leave at endRow itself, before any crossing is computed, so the division below
        // never sees a row past an edge's lower end.
        active.erase(std::remove_if(active.begin(), active.end(), [row](const Edge* e) { return e->endRow <= row; }),
                     active.end());
        if (active.empty()) {
            if (next >= edges.size()) break;
            // Jumps over the empty rows between polygons. The loop's ++row still runs after
            // continue, so the row is set one short: for a next edge starting at 12 it becomes 11,
            // then 12.
            row = edges[next].firstRow - 1;
            continue;
        }
        xs.clear();
        const int64_t Y = static_cast<int64_t>(row) * kFix;
        for (const Edge* e : active) {
            // Positive, since horizontal sides were left out and the ends swapped into order;
            // ceilDiv relies on that.
            const i128 den = static_cast<i128>(e->y1 - e->y0);
            // The crossing is x0 + (Y - y0) * (x1 - x0) / den, kept as one fraction over den so
            // that it is rounded only once, by the ceilDiv below. From (0, 0) to (3, 2) pixels,
            // row 1 meets the side at 1.5 and gives column 2. Coordinates of 2^42 make differences
            // of 2^43 and products of 2^86, hence the 128 bits.
            const i128 num = static_cast<i128>(e->x0) * den + static_cast<i128>(Y - e->y0) * (e->x1 - e->x0);
            xs.push_back({ceilDiv(num, den * kFix), e->dir});
        }
        // A row has few crossings: sorted by insertion, in place.
        Crossing* c = xs.data();
        // The order among equal crossings does not matter: the spans between them are empty and
        // dropped, or touch and are merged.
        for (size_t i = 1; i < xs.size(); ++i)
            for (size_t j = i; j > 0 && c[j].x < c[j - 1].x; --j) std::swap(c[j], c[j - 1]);
        int64_t spanStart = 0;
        bool open = false;
        int64_t pendingA = 0, pendingB = 0;
        bool pending = false;
        auto emitSpan = [&](int64_t a, int64_t b) {
            // Cutting to the limit comes first, so the values stored later fit an int however far
            // out the crossings lie.
            a = std::max(a, xlo);
            b = std::min(b, xhi);
            if (a >= b) return;
            // Spans that touch or overlap become one: 2 to 5 and 5 to 9 give 2 to 9. Looking only
            // at the last span is enough because the sorted crossings deliver them from left to
            // right. The tests compare span lists exactly, so a split run would count as a
            // difference.
            if (pending && a <= pendingB) {
                pendingB = std::max(pendingB, b);
                return;
            }
            if (pending) spans.push_back({row, static_cast<int>(pendingA), static_cast<int>(pendingB)});
            pendingA = a;
            pendingB = b;
            pending = true;
        };
        // A span opens when the winding count leaves zero and closes when it returns there.
        // Directions 1, 1, -1, -1 at columns 2, 4, 6 and 9 give the one span 2 to 9, where the
        // alternate rule gives 2 to 4 and 6 to 9.
        if (fillMode == WINDING) {
            int wind = 0;
            for (const Crossing& c : xs) {
                const int before = wind;
                wind += c.dir;
                if (before == 0 && wind != 0) {
                    spanStart = c.x;
                    open = true;
                } else if (before != 0 && wind == 0 && open) {
                    emitSpan(spanStart, c.x);
                    open = false;
                }
            }
        } else {
            for (size_t i = 0; i + 1 < xs.size(); i += 2) emitSpan(xs[i].x, xs[i + 1].x);
        }
        // The last span of a row has no successor to push it out, so it is written here.
        if (pending) spans.push_back({row, static_cast<int>(pendingA), static_cast<int>(pendingB)});
    }
    return spans;
}
} // namespace reference

// Flattens the callback's rows into the same list the reference returns. Comparing the lists
// therefore checks the order of rows and spans as well as their extent.
Spans stepped(const std::vector<FixPoly>& polys, int fillMode, const QRect& limit)
{
    Spans spans;
    auto rows = [&](int y, const kvgdi::XSpan* s, size_t n) {
        for (size_t i = 0; i < n; ++i) spans.push_back({y, s[i].x0, s[i].x1});
    };
    kvgdi::scanPolygonRows(polys, fillMode, limit, rows);
    return spans;
}

// The same polygons laid end to end, as PolyPolygon hands them over.
Spans steppedFlat(const std::vector<FixPoly>& polys, int fillMode, const QRect& limit)
{
    std::vector<FixPt> pts;
    std::vector<size_t> counts;
    for (const FixPoly& p : polys) {
        pts.insert(pts.end(), p.begin(), p.end());
        counts.push_back(p.size());
    }
    Spans spans;
    auto rows = [&](int y, const kvgdi::XSpan* s, size_t n) {
        for (size_t i = 0; i < n; ++i) spans.push_back({y, s[i].x0, s[i].x1});
    };
    kvgdi::scanPolygonRows(pts.data(), counts.data(), counts.size(), fillMode, limit, rows);
    return spans;
}

struct Scale {
    const char* name;
    int64_t lo, hi;   // vertex coordinates in fixed point
    double gridShare; // vertices on whole pixels: samples exactly on edges and vertices
    QRect limit;
};

TEST(PolygonScan, SteppedEdgesMatchTheDividingReference)
{
    const QRect wide(QPoint(-kvgdi::kCoordLimit, -kvgdi::kRegionRows), QPoint(kvgdi::kCoordLimit, kvgdi::kRegionRows));
    const Scale scales[] = {
        {"small polygons, sub-pixel", -4 * kFix, 40 * kFix, 0.0, QRect(0, 0, 32, 32)},
        {"small polygons, on the grid", -4 * kFix, 40 * kFix, 0.9, QRect(0, 0, 32, 32)},
        {"clipped by a tight limit", -4 * kFix, 40 * kFix, 0.5, QRect(7, 5, 9, 13)},
        {"negative rows and columns", -300 * kFix, 10 * kFix, 0.3, QRect(-200, -250, 300, 300)},
        {"tall edges, 128-bit first row", -(int64_t{1} << 35), int64_t{1} << 35, 0.2, wide},
        {"beyond 64-bit stepping", -(int64_t{1} << 42), int64_t{1} << 42, 0.2, wide},
    };
    std::mt19937_64 rng(2604);
    for (const Scale& sc : scales) {
        SCOPED_TRACE(sc.name);
        std::uniform_int_distribution<int64_t> coord(sc.lo, sc.hi);
        // Two-vertex polygons are drawn on purpose: they enclose nothing and must give no spans.
        std::uniform_int_distribution<int> vertices(2, 12), polyCount(1, 3);
        std::uniform_real_distribution<double> unit(0, 1);
        int nonEmpty = 0;
        for (int trial = 0; trial < 3000; ++trial) {
            std::vector<FixPoly> polys(static_cast<size_t>(polyCount(rng)));
            for (FixPoly& p : polys) {
                p.resize(static_cast<size_t>(vertices(rng)));
                for (FixPt& v : p) {
                    v = {coord(rng), coord(rng)};
                    // The division truncates towards zero, so -1.5 pixels becomes -1 and not -2.
                    if (unit(rng) < sc.gridShare) v = {v.x / kFix * kFix, v.y / kFix * kFix};
                }
                if (p.size() > 2 && unit(rng) < 0.2) p[1].y = p[0].y; // horizontal edges
                if (p.size() > 3 && unit(rng) < 0.1) p[3] = p[2];     // repeated vertices
            }
            // The wide scales draw over a far smaller limit than the vertices span, so keep the row count sane.
            QRect limit = sc.limit;
            // Takes 81 rows around the first vertex, so that the polygon is likely to be met.
            // Clamping the centre to 2^29 leaves room to add and subtract 40 within an int.
            if (sc.lo < -(int64_t{1} << 30)) {
                const int64_t cy = polys[0][0].y / kFix;
                const int top = static_cast<int>(std::clamp<int64_t>(cy, -(1 << 29), 1 << 29));
                limit = QRect(QPoint(-kvgdi::kCoordLimit, top - 40), QPoint(kvgdi::kCoordLimit, top + 40));
            }
            for (int mode : {ALTERNATE, WINDING}) {
                const Spans want = reference::scan(polys, mode, limit);
                ASSERT_EQ(stepped(polys, mode, limit), want) << "trial " << trial << " mode " << mode;
                ASSERT_EQ(steppedFlat(polys, mode, limit), want) << "trial " << trial << " mode " << mode;
                nonEmpty += !want.empty();
            }
        }
        // Each scale makes 6000 comparisons, 3000 trials in two modes. Without this floor the test
        // would also pass if nearly all of them compared two empty lists.
        EXPECT_GT(nonEmpty, 1000); // the polygons really cover pixels
    }
}

TEST(PolygonScan, ScanningInsideTheCallbackKeepsBothResults)
{
    const std::vector<FixPoly> outer = {{{0, 0}, {20 * kFix, 0}, {20 * kFix, 4 * kFix}, {0, 4 * kFix}}};
    const std::vector<FixPoly> inner = {{{kFix, 0}, {3 * kFix, 2 * kFix}, {0, 2 * kFix}}};
    const QRect limit(0, 0, 100, 100);
    Spans got, nested;
    auto rows = [&](int y, const kvgdi::XSpan* s, size_t n) {
        for (size_t i = 0; i < n; ++i) got.push_back({y, s[i].x0, s[i].x1});
        // Row 1 lies inside the outer polygon's rows 0 to 3, so the outer scan has to carry on
        // after a complete second scan has run. Working storage shared between the two calls would
        // spoil the rows that follow.
        if (y == 1) nested = stepped(inner, WINDING, limit);
    };
    kvgdi::scanPolygonRows(outer, WINDING, limit, rows);
    EXPECT_EQ(got, reference::scan(outer, WINDING, limit));
    EXPECT_EQ(nested, reference::scan(inner, WINDING, limit));
}

// Polygon and PolyPolygon through the public calls: integer vertices, a plain
// and a two-rectangle clip, the solid fast path and a read-modify-write rop.
TEST(PolygonScan, PolygonPixelsMatchTheReferenceSpans)
{
    constexpr int W = 40, H = 32;
    std::mt19937 rng(26);
    std::uniform_int_distribution<int> coord(-6, 46), vertices(3, 9), polyCount(1, 3);
    for (int trial = 0; trial < 400; ++trial) {
        // The three settings repeat every 8 trials and so meet in all 8 combinations, 50 times
        // each. Trial 6, for one, is unclipped, uses R2_NOT and fills by winding.
        const bool clipped = trial % 2, notRop = trial % 4 >= 2;
        const int mode = trial % 8 >= 4 ? WINDING : ALTERNATE;
        std::vector<POINT> pts;
        std::vector<INT> counts;
        std::vector<FixPoly> polys;
        for (int k = polyCount(rng); k > 0; --k) {
            FixPoly p;
            for (int n = vertices(rng); n > 0; --n) {
                POINT v{coord(rng), coord(rng)};
                pts.push_back(v);
                p.push_back({v.x * kFix, v.y * kFix});
            }
            counts.push_back(static_cast<INT>(p.size()));
            polys.push_back(p);
        }
        Canvas cv(W, H);
        // A pen would add outline pixels that the reference spans do not contain.
        SelectObject(cv.dc, GetStockObject(NULL_PEN));
        SelectObject(cv.dc, GetStockObject(BLACK_BRUSH));
        SetPolyFillMode(cv.dc, mode);
        // R2_NOT inverts what is there, so a pixel painted twice would turn back and show up as a
        // mismatch.
        if (notRop) SetROP2(cv.dc, R2_NOT);
        std::vector<QRect> clip = {QRect(0, 0, W, H)};
        if (clipped) {
            // QRect takes a width and height, CreateRectRgn an exclusive right and bottom: 3 + 15
            // and 2 + 20 give the 18 and 22 below. The two descriptions must be changed together.
            clip = {QRect(3, 2, 15, 20), QRect(22, 9, 12, 20)};
            HRGN a = CreateRectRgn(3, 2, 18, 22), b = CreateRectRgn(22, 9, 34, 29);
            CombineRgn(a, a, b, RGN_OR);
            // SelectClipRgn works on a copy of the region, so both handles can be deleted at once.
            SelectClipRgn(cv.dc, a);
            DeleteObject(a);
            DeleteObject(b);
        }
        if (counts.size() == 1)
            ASSERT_TRUE(Polygon(cv.dc, pts.data(), counts[0]));
        else
            ASSERT_TRUE(PolyPolygon(cv.dc, pts.data(), counts.data(), static_cast<INT>(counts.size())));
        std::string want(static_cast<size_t>(W * H), '.');
        // y is copied into the lambda: clang 14 cannot capture a structured binding.
        for (auto [y, x0, x1] : reference::scan(polys, mode, QRect(0, 0, W, H)))
            for (int x = x0; x < x1; ++x)
                if (std::any_of(clip.begin(), clip.end(), [&, y = y](const QRect& r) { return r.contains(x, y); }))
                    want[static_cast<size_t>(y * W + x)] = '#';
        std::string got;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) got += cv.at(x, y) == RGB(0, 0, 0) ? '#' : '.';
        ASSERT_EQ(got, want) << "trial " << trial;
    }
}

// Polygons under one clip share what the first call worked out; a clip that
// changes in between (a new region, an equal one, an intersection, a
// restored state) is the one the next call uses.
TEST(PolygonScan, EachCallUsesTheClipOfItsMoment)
{
    constexpr int W = 24, H = 12;
    Canvas cv(W, H);
    SelectObject(cv.dc, GetStockObject(NULL_PEN));
    SelectObject(cv.dc, GetStockObject(BLACK_BRUSH));
    // The polygon covers the whole surface, so the number of black pixels after a call is the area
    // of the clip in force.
    const POINT whole[4] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    // The bits themselves: GetPixel and PatBlt would keep to the clip.
    auto clear = [&] { std::fill(cv.bits, cv.bits + W * H, 0xFFFFFFu); };
    auto blackCount = [&] { return static_cast<int>(std::count(cv.bits, cv.bits + W * H, 0u)); };
    HRGN two = CreateRectRgn(1, 1, 5, 5), other = CreateRectRgn(10, 2, 14, 9);
    CombineRgn(two, two, other, RGN_OR);
    SelectClipRgn(cv.dc, two);
    ASSERT_TRUE(Polygon(cv.dc, whole, 4));
    // The rectangles are 4 by 4 and 4 by 7 pixels and do not overlap.
    EXPECT_EQ(blackCount(), 16 + 28);
    const int saved = SaveDC(cv.dc);
    clear();
    IntersectClipRect(cv.dc, 0, 0, 12, 12);
    ASSERT_TRUE(Polygon(cv.dc, whole, 4));
    // Cutting at x = 12 leaves the second rectangle 2 columns of 7 rows; the first is untouched.
    EXPECT_EQ(blackCount(), 16 + 14);
    clear();
    RestoreDC(cv.dc, saved);
    ASSERT_TRUE(Polygon(cv.dc, whole, 4));
    EXPECT_EQ(blackCount(), 16 + 28);
    clear();
    HRGN same = CreateRectRgn(1, 1, 5, 5);
    CombineRgn(same, same, other, RGN_OR);
    SelectClipRgn(cv.dc, same); // equal, not the same object
    ASSERT_TRUE(Polygon(cv.dc, whole, 4));
    EXPECT_EQ(blackCount(), 16 + 28);
    clear();
    SelectClipRgn(cv.dc, other);
    ASSERT_TRUE(Polygon(cv.dc, whole, 4));
    EXPECT_EQ(blackCount(), 28);
    // Pixel (2, 2) belongs to the first rectangle only, so it would be black if the earlier clip
    // were still in use.
    EXPECT_EQ(cv.bits[2 * W + 2], 0xFFFFFFu);
    clear();
    SelectClipRgn(cv.dc, nullptr);
    ASSERT_TRUE(Polygon(cv.dc, whole, 4));
    EXPECT_EQ(blackCount(), W * H);
    for (HRGN r : {two, other, same}) DeleteObject(r);
}

// PolyPolygon's points through every kind of mapping: whole-unit shifts
// (origins, equal extents) and scales take the pixels that LPtoDP gives.
TEST(PolygonScan, MappedPointsLandWhereLPtoDPPutsThem)
{
    constexpr int W = 40, H = 30;
    const POINT pts[5] = {{3, 2}, {31, 5}, {22, 27}, {9, 20}, {5, 11}};
    struct Mapping {
        const char* name;
        int mode;
        SIZE win, vp;
        POINT winOrg, vpOrg;
    };
    // The factor is viewport extent over window extent, so equal extents, negative ones included,
    // only shift. The scaled entry takes (31, 5) to ((31 - 1) * 2 / 3, (5 - 1) * 3 / 4) = (20, 3).
    const Mapping mappings[] = {
        {"plain", MM_TEXT, {1, 1}, {1, 1}, {0, 0}, {0, 0}},
        {"shifted origins", MM_TEXT, {1, 1}, {1, 1}, {-3, 4}, {2, -1}},
        {"equal extents", MM_ANISOTROPIC, {7, 7}, {7, 7}, {1, 0}, {0, 2}},
        {"flipped", MM_ANISOTROPIC, {-5, 5}, {-5, 5}, {0, 0}, {0, 0}},
        {"scaled", MM_ANISOTROPIC, {3, 4}, {2, 3}, {1, 1}, {0, 0}},
    };
    for (const Mapping& m : mappings) {
        SCOPED_TRACE(m.name);
        Canvas mapped(W, H), direct(W, H);
        SetMapMode(mapped.dc, m.mode);
        // MM_TEXT has fixed extents and ignores attempts to set them. For the other mode the map
        // mode has to be set first, as above.
        if (m.mode == MM_ANISOTROPIC) {
            SetWindowExtEx(mapped.dc, m.win.cx, m.win.cy, nullptr);
            SetViewportExtEx(mapped.dc, m.vp.cx, m.vp.cy, nullptr);
        }
        SetWindowOrgEx(mapped.dc, m.winOrg.x, m.winOrg.y, nullptr);
        SetViewportOrgEx(mapped.dc, m.vpOrg.x, m.vpOrg.y, nullptr);
        POINT device[5];
        std::copy(pts, pts + 5, device);
        // The converted points go to the unmapped canvas, so LPtoDP's own rounding is the
        // yardstick for the mapped call.
        ASSERT_TRUE(LPtoDP(mapped.dc, device, 5));
        for (Canvas* c : {&mapped, &direct}) {
            SelectObject(c->dc, GetStockObject(NULL_PEN));
            SelectObject(c->dc, GetStockObject(BLACK_BRUSH));
        }
        const INT counts[2] = {3, 2};
        ASSERT_TRUE(PolyPolygon(mapped.dc, pts, counts, 1));
        ASSERT_TRUE(PolyPolygon(direct.dc, device, counts, 1));
        // The bits themselves: GetPixel would map its point.
        auto same = [&] { return std::equal(mapped.bits, mapped.bits + W * H, direct.bits); };
        EXPECT_TRUE(same());
        const INT five = 5;
        ASSERT_TRUE(PolyPolygon(mapped.dc, pts, &five, 1));
        ASSERT_TRUE(PolyPolygon(direct.dc, device, &five, 1));
        EXPECT_TRUE(same());
        // Two blank surfaces would be equal as well. Neither is cleared between the draws, so this
        // counts the pixels of both.
        EXPECT_GT(std::count(direct.bits, direct.bits + W * H, 0u), 100);
    }
}

} // namespace
