// The scan converter's rows sorted whole (many edges crossing one another,
// many joining at once) against the converter as it was, which kept its rows
// ordered by insertion alone: the same spans for large random polygons and
// dashed outlines in both fill modes, under limits tight and wide, with
// crossings far outside them on both sides.
#include "polygon_scan_insertion.h"
#include "scan_convert.h"
#include "coordinates.h"

#include "win/gdi.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using kvgdi::FixPoly;
using kvgdi::FixPt;
using kvgdi::kFix;

struct RowSpan {
    int y, x0, x1;
    bool operator==(const RowSpan&) const = default;
};
using RowSpans = std::vector<RowSpan>;

RowSpans sortedScan(const std::vector<FixPoly>& polys, int mode, const QRect& limit)
{
    RowSpans out;
    auto rows = [&](int y, const kvgdi::XSpan* s, size_t n) {
        for (size_t i = 0; i < n; ++i) out.push_back({y, s[i].x0, s[i].x1});
    };
    kvgdi::scanPolygonRows(polys, mode, limit, rows);
    return out;
}

RowSpans insertionScan(const std::vector<FixPoly>& polys, int mode, const QRect& limit)
{
    RowSpans out;
    auto rows = [&](int y, const kvgdi::XSpan* s, size_t n) {
        for (size_t i = 0; i < n; ++i) out.push_back({y, s[i].x0, s[i].x1});
    };
    kvgdi::insertion_reference::scanPolygonRows(polys, mode, limit, rows);
    return out;
}

struct Case {
    const char* name;
    int edges;        // vertices of the one polygon, or dashes of the outline
    bool dashes;      // many small quadrilaterals instead of one polygon
    int64_t spread;   // vertices within [-spread, spread + 64] pixels across
    double gridShare; // vertices on whole pixels: equal crossings
    QRect limit;
};

std::vector<FixPoly> polygonsOf(const Case& c, std::mt19937_64& rng)
{
    std::uniform_int_distribution<int64_t> x(-c.spread * kFix, (c.spread + 64) * kFix), y(-4 * kFix, 40 * kFix);
    std::uniform_real_distribution<double> unit(0, 1);
    auto vertex = [&] {
        FixPt v{x(rng), y(rng)};
        if (unit(rng) < c.gridShare) v = {v.x / kFix * kFix, v.y / kFix * kFix};
        return v;
    };
    std::vector<FixPoly> polys;
    if (!c.dashes) {
        FixPoly p;
        for (int i = 0; i < c.edges; ++i) p.push_back(vertex());
        polys.push_back(p);
        return polys;
    }
    // Short slanted dashes along random strokes, in either direction, as a
    // wide dashed pen's outline gives them.
    std::uniform_int_distribution<int64_t> len(kFix, 6 * kFix), thick(kFix / 2, 3 * kFix);
    for (int i = 0; i < c.edges; ++i) {
        const FixPt a = vertex();
        const int64_t dx = (unit(rng) < 0.5 ? -1 : 1) * len(rng), dy = len(rng) / 3 - kFix, t = thick(rng);
        polys.push_back({a, {a.x + dx, a.y + dy}, {a.x + dx, a.y + dy + t}, {a.x, a.y + t}});
    }
    return polys;
}

TEST(PolygonScanSort, RowsSortedWholeMatchRowsSortedByInsertion)
{
    const QRect window(0, 0, 64, 36);
    const QRect wide(QPoint(-kvgdi::kCoordLimit, -8), QPoint(kvgdi::kCoordLimit, 44));
    const Case cases[] = {
        {"a few hundred crossing edges", 300, false, 0, 0.0, window},
        {"thousands of crossing edges", 3000, false, 0, 0.0, window},
        {"crossings on whole pixels", 2000, false, 0, 0.9, window},
        {"crossings far outside a tight limit", 2000, false, 400, 0.3, QRect(20, 3, 17, 25)},
        {"a limit as wide as the coordinates", 1500, false, 300, 0.3, wide},
        {"dashes joining by the hundred", 2000, true, 0, 0.2, window},
        {"dashes beyond a tight limit", 3000, true, 200, 0.5, QRect(9, 5, 30, 20)},
    };
    std::mt19937_64 rng(1280);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int spans = 0;
        for (int trial = 0; trial < 6; ++trial) {
            const std::vector<FixPoly> polys = polygonsOf(c, rng);
            for (int mode : {ALTERNATE, WINDING}) {
                const RowSpans want = insertionScan(polys, mode, c.limit);
                ASSERT_EQ(sortedScan(polys, mode, c.limit), want) << "trial " << trial << " mode " << mode;
                spans += static_cast<int>(want.size());
            }
        }
        EXPECT_GT(spans, 300); // the polygons really cover the limit
    }
}

} // namespace
