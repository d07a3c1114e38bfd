// Set operations: the overlap of two cubic segments, line pairs (crossings,
// pieces, containment), the result builder, and the region-level operations,
// checked against an independent polygon clipper on random polygons.
#include <gtest/gtest.h>

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bezier_edit_internal.h"
#include "hit_test_internal.h"
#include "poly_flatten_internal.h"
#include "kmf/geometry/poly_setops.h"
#include "setops_internal.h"

#include "shape_builder.h"

namespace {

// Tests the set operations from the bottom up: the overlap of two cubics, the comparison of one
// line pair, the result built from a pair, then whole shapes through MEGAPPLINE_Operator. A pair
// works in hundredths of a unit with a small shift, 9 up for the first line, and the result
// builder rounds back to units. Areas are measured by the even-odd rule on flattened polygons, so
// the direction and start of an outline do not matter to them. The caller owns a result and this
// deleter frees it; null stands for an empty result.
struct Deleter {
    void operator()(tagMEGAPPLINE* m) const { Delete(m); }
};
using Result = std::unique_ptr<tagMEGAPPLINE, Deleter>;

// Puts the operands where the code expects them: a difference subtracts the second array from the
// first, while the other codes fold everything in the first array and take no second.
Result Op(Shape& a, Shape& b, MPLOP_OP code)
{
    MEGAPPLINE_Operator op;
    tagMEGAPPLINE* first[2] = {&a.m, &b.m};
    tagMEGAPPLINE* second[1] = {&b.m};
    if (code == MPLOP_DIFFERENCE) return Result(op.CreateOutput(first, 1, second, 1, code));
    return Result(op.CreateOutput(first, 2, nullptr, 0, code));
}

std::vector<POINT> Points(const tagMEGAPLINE& l)
{
    return std::vector<POINT>(l.lpPoints, l.lpPoints + l.nPoints);
}

// Even-odd area of the closed lines, through the clipper's own union.
ClipperLib::Paths ToPaths(const tagMEGAPPLINE* m, bool closedOnly = true)
{
    ClipperLib::Paths out;
    if (!m) return out;
    for (int i = 0; i < m->nLines; ++i) {
        if (closedOnly && !m->lpLines[i].bClosed) continue;
        POLYGON g = MEGAPLINEToPOLYGON(&m->lpLines[i]);
        ClipperLib::Path p;
        for (int k = 0; k < g.nPoints; ++k) p.emplace_back(g.lpPoints[k].x, g.lpPoints[k].y);
        Delete(g);
        out.push_back(std::move(p));
    }
    return out;
}

double NetArea(const ClipperLib::Paths& p)
{
    double a = 0;
    // Clipper's area is signed by direction. In its solutions outer outlines and holes have
    // opposite signs, so the sum takes the holes off.
    for (const auto& q : p) a += ClipperLib::Area(q);
    return a;
}

double EvenOddArea(const tagMEGAPPLINE* m)
{
    // Running the lines through a union first orients them: input outlines may run either way, and
    // their signed areas could not simply be added.
    ClipperLib::Clipper c;
    c.AddPaths(ToPaths(m), ClipperLib::ptSubject, true);
    ClipperLib::Paths sol;
    c.Execute(ClipperLib::ctUnion, sol, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    return NetArea(sol);
}

bool InsideEvenOdd(const tagMEGAPPLINE* m, POINT p)
{
    if (!m) return false;
    int n = 0;
    for (int i = 0; i < m->nLines; ++i) {
        if (!m->lpLines[i].bClosed) continue;
        POLYGON g = MEGAPLINEToPOLYGON(&m->lpLines[i]);
        // A point inside an outer line and inside its hole counts 2, which is even, so it is
        // outside.
        n += IsInsidePolygon(g.lpPoints, g.nPoints, &p);
        Delete(g);
    }
    return (n & 1) != 0;
}

bool HasLine(const tagMEGAPPLINE* m, const std::vector<POINT>& pts)
{
    // An exact match: same number of points, same start and same direction. Neither the types nor
    // bClosed are compared, and a null result matches nothing.
    for (int i = 0; m && i < m->nLines; ++i) {
        const auto p = Points(m->lpLines[i]);
        if (p.size() != pts.size()) continue;
        bool same = true;
        for (size_t k = 0; k < p.size() && same; ++k) same = p[k].x == pts[k].x && p[k].y == pts[k].y;
        if (same) return true;
    }
    return false;
}

std::vector<POINT> RectPts(LONG l, LONG t, LONG r, LONG b)
{
    // The first corner is repeated at the end, as closed results store it, so a rectangle has five
    // points.
    return {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
}

} // namespace

// ---------------------------------------------------------------------------
// Overlap of two cubic segments

TEST(BezierOverlap, IdenticalReversedPiecesAndHalves)
{
    const tagFCPOINT a[4] = {{0, 0}, {1000, 3000}, {4000, 3000}, {5000, 0}};
    tagFCPOINT s, e;
    EXPECT_EQ(FindBezierOverlap(a, a, &s, &e, 2500), 1);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(e.x, 5000);
    // The whole segment run backward still matches, and the ends are reported in the order of the
    // first argument.
    const tagFCPOINT rev[4] = {a[3], a[2], a[1], a[0]};
    EXPECT_EQ(FindBezierOverlap(a, rev, &s, &e, 2500), 1);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(e.x, 5000);

    // The piece between 0.25 and 0.75, cut by de Casteljau.
    tagFCPOINT l1, l2, r1, r2, k1, k2, m1, m2;
    const tagFCPOINT q = BreakBezierD(a[0], a[1], a[2], a[3], l1, l2, r1, r2, 0.25);
    // After the first cut the right remainder spans 0.25 to 1, so 0.75 lies at 0.5 / 0.75 = 2/3 of
    // it.
    const tagFCPOINT w = BreakBezierD(q, r1, r2, a[3], k1, k2, m1, m2, (0.75 - 0.25) / 0.75);
    const tagFCPOINT piece[4] = {q, k1, k2, w};
    EXPECT_EQ(FindBezierOverlap(a, piece, &s, &e, 3), 1);
    EXPECT_NEAR(s.x, q.x, 3);
    EXPECT_NEAR(s.y, q.y, 3);
    EXPECT_NEAR(e.x, w.x, 3);
    EXPECT_NEAR(e.y, w.y, 3);
    const tagFCPOINT pieceRev[4] = {w, k2, k1, q};
    // A reversed part is not recognised, unlike the whole segment reversed above.
    EXPECT_EQ(FindBezierOverlap(a, pieceRev, &s, &e, 3), 0);

    // Left and right halves touch only at the split point.
    tagFCPOINT h1, h2, h3, h4;
    const tagFCPOINT mid = BreakBezierD(a[0], a[1], a[2], a[3], h1, h2, h3, h4, 0.5);
    const tagFCPOINT left[4] = {a[0], h1, h2, mid};
    const tagFCPOINT right[4] = {mid, h3, h4, a[3]};
    // A shared end point has no length and does not count as an overlap.
    EXPECT_EQ(FindBezierOverlap(left, right, &s, &e, 3), 0);

    // Crossing curves.
    const tagFCPOINT b[4] = {{0, 3000}, {1000, 0}, {4000, 0}, {5000, 3000}};
    EXPECT_EQ(FindBezierOverlap(a, b, &s, &e, 3), 0);
}

TEST(BezierOverlap, HeadToTailStretch)
{
    // B starts inside A and runs on beyond A's end along the same curve.
    const tagFCPOINT big[4] = {{0, 0}, {3000, 6000}, {9000, 6000}, {12000, 0}};
    tagFCPOINT l1, l2, r1, r2;
    BreakBezierD(big[0], big[1], big[2], big[3], l1, l2, r1, r2, 0.6);
    // A: the curve up to 0.6; B: the curve from 0.3 on.
    tagFCPOINT a[4], b[4];
    {
        tagFCPOINT x1, x2, y1, y2;
        // The first cut keeps the left part and the second keeps the right. Both write the same
        // four controls, so A must be filled in before the second cut.
        const tagFCPOINT m = BreakBezierD(big[0], big[1], big[2], big[3], x1, x2, y1, y2, 0.6);
        a[0] = big[0], a[1] = x1, a[2] = x2, a[3] = m;
        const tagFCPOINT n = BreakBezierD(big[0], big[1], big[2], big[3], x1, x2, y1, y2, 0.3);
        b[0] = n, b[1] = y1, b[2] = y2, b[3] = big[3];
    }
    tagFCPOINT s, e;
    // Here s receives A's end, the 0.6 point, and e receives B's start, the 0.3 point. The two are
    // not ordered along the curve, so a caller cannot rely on s coming first.
    EXPECT_EQ(FindBezierOverlap(a, b, &s, &e, 5), 1);
    // The common stretch runs from B's start to A's end.
    EXPECT_NEAR(s.x, a[3].x, 5);
    EXPECT_NEAR(e.x, b[0].x, 5);
}

// ---------------------------------------------------------------------------
// Line pairs

TEST(LinePair, IdenticalSquaresDependOnSize)
{
    // Crossings on neighbouring segments are dropped in pairs when they are no more than 100 units
    // apart in both x and y. The corners of a square of side 100 are just within that and those of
    // side 101 just outside, so the small squares lose their crossings and the larger ones keep
    // two.
    struct Case {
        LONG side;
        INT kept;
    } cases[] = {{100, 0}, {50, 0}, {101, 2}, {1000, 2}};
    for (const Case& c : cases) {
        Shape a, b;
        a.Rect(0, 0, c.side, c.side);
        b.Rect(0, 0, c.side, c.side);
        MPLOP_LINEPAIR pair;
        pair.Compare(a.L(0), b.L(0));
        EXPECT_EQ(pair.crossings.kept, c.kept) << c.side;
        // With nothing kept, bNoCrossing is set although the outlines coincide; Overlap() still
        // reports the pair.
        EXPECT_EQ(pair.bNoCrossing, c.kept ? 0 : 1) << c.side;
        EXPECT_TRUE(pair.Overlap());
    }
}

TEST(LinePair, TouchingInsideAndApart)
{
    Shape big, small, touch, far;
    big.Rect(0, 0, 100, 100);
    small.Rect(20, 20, 60, 60);
    touch.Rect(100, 0, 200, 100);
    far.Rect(500, 500, 600, 600);
    {
        MPLOP_LINEPAIR p;
        p.Compare(small.L(0), big.L(0));
        EXPECT_EQ(p.bNoCrossing, 1);
        // The two inside values follow the order of the arguments, so the swapped comparison below
        // swaps them. They are tested against zero and not against one fixed value.
        EXPECT_NE(p.nFirstInside, 0);
        EXPECT_EQ(p.nSecondInside, 0);
    }
    {
        MPLOP_LINEPAIR p;
        p.Compare(big.L(0), small.L(0));
        EXPECT_EQ(p.nFirstInside, 0);
        EXPECT_NE(p.nSecondInside, 0);
    }
    {
        MPLOP_LINEPAIR p;
        p.Compare(big.L(0), touch.L(0));
        EXPECT_EQ(p.bNoCrossing, 1);
        EXPECT_FALSE(p.Overlap());
    }
    {
        MPLOP_LINEPAIR p;
        p.Compare(big.L(0), far.L(0));
        EXPECT_FALSE(p.Overlap());
    }
}

TEST(LinePair, CrossingsOfOneSegmentAreOrderedByParameter)
{
    // The second line meets the first line's only segment at x = 3000, 2000,
    // 1000, in that order of finding.
    Shape a, b;
    a.Open({{0, 0}, {4000, 0}});
    // The slanted middle segment from (3000, 500) to (1000, -500) meets y = 0 halfway, at x =
    // 2000.
    b.Open({{3000, -500}, {3000, 500}, {1000, -500}, {1000, 500}});
    MPLOP_LINEPAIR pair;
    pair.Compare(a.L(0), b.L(0));
    ASSERT_EQ(pair.crossings.kept, 3);
    EXPECT_GT(pair.crossings.lpFirst[0].x, pair.crossings.lpFirst[2].x); // found from the right
    const MPLOP_SEGMENT& s = pair.first.lpSegments[0];
    ASSERT_EQ(s.nCross, 3);
    ASSERT_NE(s.lpPieces, nullptr);
    for (int k = 0; k < 3; ++k) {
        // The crossing records stay in the order found. lpCross lists their indexes sorted along
        // the segment, here 2, 1, 0, and order holds the rank.
        EXPECT_EQ(pair.crossings.lpFirst[s.lpCross[k]].order, k);
        EXPECT_NEAR(s.lpPieces[k].p[3].x, (k + 1) * 100000.0, 50); // hundredths
    }
    // Three crossings cut four pieces, and the last one ends at the segment's own end: 4000 x 100
    // plus the first line's shift of 9.
    EXPECT_NEAR(s.lpPieces[3].p[3].x, 400009.0, 1e-9);
    // Alternating inside values across the crossings.
    for (int k = 0; k < 3; ++k) EXPECT_NE(s.lpPieces[k].inside, s.lpPieces[k + 1].inside);
}

TEST(LinePair, CoincidentCurvesGiveTwoCrossings)
{
    // Two closed lines that share one cubic arc (within the tolerance) and
    // otherwise lie on different sides of it.
    Shape a, b;
    a.Line({{0, 0}, {300, -600}, {900, -600}, {1200, 0}, {600, 800}, {0, 0}},
           {MPT_BEZIER, MPT_CONTROL1, MPT_CONTROL2, MPT_LINE, MPT_LINE, MPT_END}, true);
    // The straight sides of b run to (600, -1800), beyond the arc, while those of a run to (600,
    // 800) on the other side, so the lines meet on the arc alone.
    b.Line({{0, 0}, {300, -600}, {900, -600}, {1200, 0}, {600, -1800}, {0, 0}},
           {MPT_BEZIER, MPT_CONTROL1, MPT_CONTROL2, MPT_LINE, MPT_LINE, MPT_END}, true);
    MPLOP_LINEPAIR pair;
    pair.Compare(a.L(0), b.L(0));
    int onArcs = 0;
    for (int i = 0; i < pair.crossings.count; ++i) {
        // Removed crossings lose their segment in both records; count by the
        // points instead: the ends of the common stretch at (0, 0) and (1200, 0).
        const double x = pair.crossings.lpFirst[i].x, y = pair.crossings.lpFirst[i].y;
        // Crossings are in hundredths, so 1200 is 120000; the slack of 50 takes in the shift.
        if (std::fabs(y) < 50 && (std::fabs(x) < 50 || std::fabs(x - 120000) < 50)) ++onArcs;
    }
    EXPECT_GE(onArcs, 2);
    // No crossings from the flattened sub-edges along the stretch.
    for (int i = 0; i < pair.crossings.count; ++i) {
        const double x = pair.crossings.lpFirst[i].x;
        EXPECT_TRUE(x < 5000 || x > 115000) << x;
    }
}

// ---------------------------------------------------------------------------
// Result builder

TEST(OutputBuilder, GrowsByDoubling)
{
    MPLOP_OUTPUT out;
    // A new builder has room for five lines of 100 points. Both limits double when an index
    // reaches them: point 99 still fits, and point 100 makes the capacity 200.
    EXPECT_EQ(out.nLineCapacity, 5);
    EXPECT_EQ(out.lpCapacity[0], 100);
    for (int k = 0; k < 100; ++k) out.SetPoint(0, k, POINT{k, 0}, MPT_LINE);
    EXPECT_EQ(out.lpCapacity[0], 100);
    out.SetPoint(0, 100, POINT{100, 0}, MPT_END);
    EXPECT_EQ(out.lpCapacity[0], 200);
    EXPECT_EQ(out.result->lpLines[0].nPoints, 101);
    EXPECT_EQ(out.result->lpLines[0].lpPoints[57].x, 57);
    for (int line = 1; line < 5; ++line) out.SetPoint(line, 0, POINT{line, line}, MPT_LINE);
    EXPECT_EQ(out.nLineCapacity, 5);
    out.SetPoint(5, 0, POINT{5, 5}, MPT_LINE);
    EXPECT_EQ(out.nLineCapacity, 10);
    EXPECT_EQ(out.result->nLines, 6);
    EXPECT_EQ(out.result->lpLines[3].lpPoints[0].x, 3);
    EXPECT_EQ(out.lpCapacity[5], 100);
}

TEST(OutputBuilder, FinishRoundsToNearestAndDropsNearVertices)
{
    MPLOP_OUTPUT out;
    // Hundredths of either shift, both signs, come back to the unit they came from.
    const LONG in[] = {1009, 991, -991, -1009, 9, -9, 149, 150, -150};
    const LONG want[] = {10, 10, -10, -10, 0, 0, 1, 2, -2};
    for (int k = 0; k < 9; ++k) out.SetPoint(k, 0, POINT{in[k], 0}, MPT_LINE);
    // Line 9: a straight vertex (20, 0) after the one before it goes; a
    // control point as near stays; the end of a cubic stays.
    const POINT pts[] = {{0, 0}, {2000, 0}, {10000, 0}, {12000, 0}, {20000, 0}, {21000, 0}, {22000, 0}, {30000, 0}};
    const INT types[] = {MPT_LINE, MPT_LINE, MPT_BEZIER, MPT_CONTROL1, MPT_CONTROL2, MPT_LINE, MPT_LINE, MPT_END};
    // In units the line is 0, 20, 100, 120, 200, 210, 220, 300. Vertex 20 goes, being 20 from 0,
    // and 220 goes, being 10 from 210. Control point 120 stays though it is 20 from 100, and 210
    // stays though it is 10 from 200, because a cubic needs all four of its points.
    for (int k = 0; k < 8; ++k) out.SetPoint(9, k, pts[k], types[k]);
    out.Finish();
    // Dividing by 100 rounds halves away from zero: 149 gives 1, 150 gives 2 and -150 gives -2. A
    // shift of 9 either way vanishes, as 1009 and 991 both give 10.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(out.result->lpLines[k].lpPoints[0].x, want[k]) << in[k];
    const tagMEGAPLINE& l = out.result->lpLines[9];
    std::vector<LONG> xs;
    for (int k = 0; k < l.nPoints; ++k) xs.push_back(l.lpPoints[k].x);
    EXPECT_EQ(xs, (std::vector<LONG>{0, 100, 120, 200, 210, 300}));
    Result r(out.Release());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nLines, 10);
}

TEST(OutputBuilder, EmptyBuilderReleasesNull)
{
    MPLOP_OUTPUT out;
    // Finishing without having set a point is allowed, and the release then gives null instead of
    // a shape with no lines.
    out.Finish();
    EXPECT_EQ(out.Release(), nullptr);
}

// ---------------------------------------------------------------------------
// Results of a line pair

TEST(BuildResult, TwoCrossingSquares)
{
    Shape a, b;
    a.Rect(0, 0, 1000, 1000);
    b.Rect(500, 500, 1500, 1500);
    // The squares share 500 x 500 = 250000, so the union is 2000000 - 250000 and the difference
    // 1000000 - 250000.
    struct Case {
        MPLOP_OP code;
        double area;
    } cases[] = {{MPLOP_INTERSECTION, 250000}, {MPLOP_UNION, 1750000}, {MPLOP_DIFFERENCE, 750000}};
    for (const Case& c : cases) {
        MPLOP_LINEPAIR pair;
        pair.Compare(a.L(0), b.L(0));
        ASSERT_EQ(pair.bNoCrossing, 0);
        Result r(pair.BuildResult(c.code));
        ASSERT_NE(r, nullptr) << c.code;
        ASSERT_EQ(r->nLines, 1) << c.code;
        const tagMEGAPLINE& l = r->lpLines[0];
        EXPECT_EQ(l.bClosed, 1);
        EXPECT_EQ(l.lpTypes[l.nPoints - 1], MPT_END);
        EXPECT_EQ(l.lpPoints[0].x, l.lpPoints[l.nPoints - 1].x);
        EXPECT_EQ(l.lpPoints[0].y, l.lpPoints[l.nPoints - 1].y);
        EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(r.get())), c.area) << c.code;
    }
}

TEST(BuildResult, FourCrossingsGiveTwoAreas)
{
    Shape a, b;
    a.Rect(0, 400, 3000, 600); // a long bar
    // The legs of this U stand at x 500 to 1000 and 2000 to 2500. Its base begins at y = 900, past
    // the bar's edge at 600, so only the legs cut the bar, 500 x 200 each.
    b.Polygon({{500, 0}, {1000, 0}, {1000, 900}, {2000, 900}, {2000, 0}, {2500, 0}, {2500, 1000}, {500, 1000}});
    MPLOP_LINEPAIR pair;
    pair.Compare(a.L(0), b.L(0));
    Result r(pair.BuildResult(MPLOP_INTERSECTION));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nLines, 2);
    EXPECT_DOUBLE_EQ(EvenOddArea(r.get()), 2 * 500.0 * 200.0);
}

TEST(BuildResult, CubicPieceWalkedBackward)
{
    // Code 1 with the square first: the traversal walks the second line's arc
    // backward inside the square.
    Shape sq, blob;
    sq.Rect(0, 0, 1000, 1000);
    blob.Line({{500, 500}, {500, 1500}, {1500, 1500}, {1500, 500}, {500, 500}},
              {MPT_BEZIER, MPT_CONTROL1, MPT_CONTROL2, MPT_LINE, MPT_END}, true);
    MPLOP_LINEPAIR pair;
    pair.Compare(sq.L(0), blob.L(0));
    Result r(pair.BuildResult(MPLOP_DIFFERENCE));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nLines, 1);
    const tagMEGAPLINE& l = r->lpLines[0];
    // Somewhere a cubic piece appears as 2, 3, 4 with its control points in
    // reverse: the control next to the start point lies nearer to it.
    bool found = false;
    for (int k = 0; k + 3 < l.nPoints; ++k) {
        // When a cubic is walked backward its points change places, but the types must still read
        // bezier, control 1, control 2 in output order, or the piece could not be read as a curve.
        if (l.lpTypes[k] != MPT_BEZIER) continue;
        EXPECT_EQ(l.lpTypes[k + 1], MPT_CONTROL1);
        EXPECT_EQ(l.lpTypes[k + 2], MPT_CONTROL2);
        found = true;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(l.lpPoints[0].x, l.lpPoints[l.nPoints - 1].x);
}

TEST(BuildResult, OpenLineClippedAndKept)
{
    Shape sq, line, inner;
    sq.Rect(0, 0, 1000, 1000);
    // Enters and leaves twice.
    line.Open({{-500, 200}, {1500, 200}, {1500, 800}, {-500, 800}});
    // Starts inside the square and leaves it once at x = 1000, so one piece remains and its first
    // point is not a crossing.
    inner.Open({{500, 500}, {1500, 500}});
    {
        MPLOP_LINEPAIR pair;
        pair.Compare(line.L(0), sq.L(0));
        Result r(pair.BuildResult(MPLOP_INTERSECTION));
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->nLines, 2);
        // Clipped parts keep the line's own direction: the second one runs from 1000 back to 0.
        EXPECT_TRUE(HasLine(r.get(), {{0, 200}, {1000, 200}}));
        EXPECT_TRUE(HasLine(r.get(), {{1000, 800}, {0, 800}}));
        for (int i = 0; i < 2; ++i) EXPECT_EQ(r->lpLines[i].bClosed, 0);
    }
    {
        MPLOP_LINEPAIR pair;
        pair.Compare(sq.L(0), inner.L(0));
        Result r(pair.BuildResult(MPLOP_INTERSECTION));
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->nLines, 1);
        EXPECT_TRUE(HasLine(r.get(), {{500, 500}, {1000, 500}})); // starts at the line's own start
    }
    {
        MPLOP_LINEPAIR pair;
        pair.Compare(sq.L(0), line.L(0));
        Result r(pair.BuildResult(MPLOP_UNION));
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->nLines, 2);
        // A union does not clip the open line: the closed outline comes first, then the line with
        // its points unchanged, even where it lies inside.
        EXPECT_EQ(r->lpLines[0].bClosed, 1);
        EXPECT_EQ(r->lpLines[1].bClosed, 0);
        EXPECT_TRUE(HasLine(r.get(), line.pts[0]));
    }
}

// ---------------------------------------------------------------------------
// Region-level operations

TEST(SetOps, FarApartShapes)
{
    Shape a, b;
    a.Rect(0, 0, 1000, 1000);
    b.Rect(5000, 5000, 6000, 6000);
    EXPECT_EQ(Op(a, b, MPLOP_INTERSECTION), nullptr);
    Result u = Op(a, b, MPLOP_UNION);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->nLines, 2);
    EXPECT_TRUE(HasLine(u.get(), RectPts(0, 0, 1000, 1000)));
    EXPECT_TRUE(HasLine(u.get(), RectPts(5000, 5000, 6000, 6000)));
    Result d = Op(a, b, MPLOP_DIFFERENCE);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->nLines, 1);
    EXPECT_TRUE(HasLine(d.get(), RectPts(0, 0, 1000, 1000)));
}

TEST(SetOps, ContainedSquares)
{
    Shape big, small;
    big.Rect(-2000, -2000, 2000, 2000); // negative coordinates stay in place
    small.Rect(-500, -500, 500, 500);
    Result i = Op(small, big, MPLOP_INTERSECTION);
    ASSERT_NE(i, nullptr);
    ASSERT_EQ(i->nLines, 1);
    EXPECT_TRUE(HasLine(i.get(), RectPts(-500, -500, 500, 500)));
    Result u = Op(small, big, MPLOP_UNION);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->nLines, 1);
    EXPECT_TRUE(HasLine(u.get(), RectPts(-2000, -2000, 2000, 2000)));
    EXPECT_EQ(Op(small, big, MPLOP_DIFFERENCE), nullptr);
    Result d = Op(big, small, MPLOP_DIFFERENCE);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->nLines, 2);
    EXPECT_TRUE(HasLine(d.get(), RectPts(-2000, -2000, 2000, 2000)));
    // The outer outline comes first and the hole after it. The hole keeps its original direction,
    // since even-odd filling needs no reversal.
    EXPECT_EQ(d->lpLines[0].lpPoints[0].x, -2000);
    EXPECT_TRUE(HasLine(d.get(), RectPts(-500, -500, 500, 500)));
}

TEST(SetOps, IdenticalAndTouchingSquares)
{
    // Side 100 takes the way without kept crossings and side 1000 the one with two, as in
    // IdenticalSquaresDependOnSize; the areas must come out right either way.
    for (LONG side : {100, 1000}) {
        Shape a, b;
        a.Rect(0, 0, side, side);
        b.Rect(0, 0, side, side);
        Result i = Op(a, b, MPLOP_INTERSECTION);
        ASSERT_NE(i, nullptr) << side;
        EXPECT_DOUBLE_EQ(EvenOddArea(i.get()), double(side) * side) << side;
        Result u = Op(a, b, MPLOP_UNION);
        ASSERT_NE(u, nullptr) << side;
        EXPECT_DOUBLE_EQ(EvenOddArea(u.get()), double(side) * side) << side;
        Result d = Op(a, b, MPLOP_DIFFERENCE);
        // Equal squares may leave null or an outline of almost no area; both pass.
        EXPECT_NEAR(d ? std::fabs(EvenOddArea(d.get())) : 0.0, 0.0, 1.0) << side;
    }
    Shape a, b;
    a.Rect(0, 0, 100, 100);
    b.Rect(100, 0, 200, 100);
    EXPECT_EQ(Op(a, b, MPLOP_INTERSECTION), nullptr);
    Result u = Op(a, b, MPLOP_UNION);
    ASSERT_NE(u, nullptr);
    // Shapes that share only an edge are not merged: the union lists both outlines.
    EXPECT_EQ(u->nLines, 2);
}

TEST(SetOps, RingsAndHoles)
{
    Shape ring;
    ring.Rect(0, 0, 3000, 3000).Rect(1000, 1000, 2000, 2000);
    Shape inHole, inBody, both;
    inHole.Rect(1200, 1200, 1800, 1800);
    inBody.Rect(200, 200, 700, 700);
    both.Rect(1200, 1200, 1800, 1800).Rect(200, 200, 700, 700);
    // A shape in the hole lies inside both outlines of the ring, an even count, so nothing is
    // common.
    EXPECT_EQ(Op(ring, inHole, MPLOP_INTERSECTION), nullptr);
    Result b = Op(ring, inBody, MPLOP_INTERSECTION);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->nLines, 1);
    EXPECT_TRUE(HasLine(b.get(), RectPts(200, 200, 700, 700)));
    Result two = Op(ring, both, MPLOP_INTERSECTION);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->nLines, 1);
    EXPECT_TRUE(HasLine(two.get(), RectPts(200, 200, 700, 700)));
    // A square over the hole's edge: its part in the ring's body.
    Shape over;
    over.Rect(1500, 500, 2500, 1500);
    Result o = Op(ring, over, MPLOP_INTERSECTION);
    ASSERT_NE(o, nullptr);
    // Of the 1000 x 1000 square, the part at x 1500 to 2000 and y 1000 to 1500 falls in the hole.
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(o.get())), 1000.0 * 1000 - 500.0 * 500);
    // The ring's union with a square in its hole keeps the rest of the hole.
    Result uh = Op(ring, inHole, MPLOP_UNION);
    ASSERT_NE(uh, nullptr);
    // 9000000 for the outer square, less the hole of 1000000, plus the 360000 of the square
    // standing in it: 8360000.
    EXPECT_DOUBLE_EQ(EvenOddArea(uh.get()), 9e6 - 1e6 + 600.0 * 600);
}

TEST(SetOps, TrimmingSplitsAndKeepsTrimming)
{
    Shape sq, half, strip, corner;
    sq.Rect(0, 0, 1000, 1000);
    half.Rect(500, -100, 1100, 1100);
    strip.Rect(400, -100, 600, 1100);
    corner.Rect(-100, -100, 200, 200);
    Result d = Op(sq, half, MPLOP_DIFFERENCE);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->nLines, 1);
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(d.get())), 500000.0);
    Result s = Op(sq, strip, MPLOP_DIFFERENCE);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nLines, 2);
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(s.get())), 800000.0);
    // Two outlines one after the other: the second trims a later part too.
    MEGAPPLINE_Operator op;
    tagMEGAPPLINE* first[1] = {&sq.m};
    tagMEGAPPLINE* second[2] = {&strip.m, &corner.m};
    Result t(op.CreateOutput(first, 1, second, 2, MPLOP_DIFFERENCE));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nLines, 2);
    // The corner takes 200 x 200 off the left part only, leaving 760000 in two parts.
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(t.get())), 800000.0 - 200.0 * 200);
    // A hole punched by a shape inside: the outer and its new hole.
    Shape punch;
    punch.Rect(300, 300, 600, 600);
    Result h = Op(sq, punch, MPLOP_DIFFERENCE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->nLines, 2);
    // ... and a second punch that overlaps the first merges into one hole.
    Shape punch2;
    punch2.Rect(400, 400, 800, 800);
    tagMEGAPPLINE* second2[2] = {&punch.m, &punch2.m};
    Result h2(op.CreateOutput(first, 1, second2, 2, MPLOP_DIFFERENCE));
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(h2->nLines, 2);
    // The punches overlap from 400 to 600 both ways. Those 40000 must be taken off once and not
    // twice, so 790000 remain.
    EXPECT_DOUBLE_EQ(EvenOddArea(h2.get()), 1e6 - 90000.0 - 160000.0 + 40000.0);
}

TEST(SetOps, OpenLines)
{
    Shape shape, line;
    shape.Rect(0, 0, 3000, 3000).Rect(1000, 1000, 2000, 2000); // a ring
    line.Open({{-500, 1500}, {3500, 1500}});
    Result i = Op(shape, line, MPLOP_INTERSECTION);
    ASSERT_NE(i, nullptr);
    // The ring's hole does not cut the line.
    ASSERT_EQ(i->nLines, 1);
    EXPECT_TRUE(HasLine(i.get(), {{0, 1500}, {3000, 1500}}));
    Shape sq;
    sq.Rect(0, 0, 1000, 1000);
    Shape zig;
    zig.Open({{-500, 200}, {1500, 200}, {1500, 800}, {-500, 800}});
    Result z = Op(sq, zig, MPLOP_INTERSECTION);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->nLines, 2);
    Result u = Op(sq, zig, MPLOP_UNION);
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(HasLine(u.get(), zig.pts[0]));
    EXPECT_TRUE(HasLine(u.get(), RectPts(0, 0, 1000, 1000)));
    // With the open line as first operand the difference gives null, although parts of the line
    // lie outside the square.
    EXPECT_EQ(Op(zig, sq, MPLOP_DIFFERENCE), nullptr);
}

TEST(SetOps, SelfOverlappingOperandIsSymmetricDifference)
{
    Shape twin, cover;
    twin.Rect(0, 0, 1000, 1000).Rect(500, 500, 1500, 1500);
    cover.Rect(-100, -100, 1600, 1600);
    Result i = Op(twin, cover, MPLOP_INTERSECTION);
    ASSERT_NE(i, nullptr);
    // The common 500 x 500 is covered twice and counts as outside, so it is missing from both
    // squares and 1500000 remain. The point (750, 750) lies in it.
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(i.get())), 2e6 - 2 * 250000.0);
    EXPECT_FALSE(InsideEvenOdd(i.get(), POINT{750, 750}));
    EXPECT_TRUE(InsideEvenOdd(i.get(), POINT{250, 250}));
}

TEST(SetOps, NullOperandsCodesAndFolding)
{
    Shape a, b, c;
    a.Rect(0, 0, 1000, 1000);
    b.Rect(500, 0, 1500, 1000);
    c.Rect(1000, 0, 2000, 1000);
    MEGAPPLINE_Operator op;
    // A null operand acts as an empty shape: an intersection or a difference from nothing gives
    // null, a difference without a second operand gives the first, and a union gives the one
    // present. Result frees what comes back, so it must be a new allocation and never the operand
    // itself.
    EXPECT_EQ(op.CombinePair(nullptr, &a.m, MPLOP_INTERSECTION), nullptr);
    EXPECT_EQ(op.CombinePair(nullptr, &a.m, MPLOP_DIFFERENCE), nullptr);
    Result copy(op.CombinePair(&a.m, nullptr, MPLOP_DIFFERENCE));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(HasLine(copy.get(), a.pts[0]));
    Result other(op.CombinePair(nullptr, &b.m, MPLOP_UNION));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(HasLine(other.get(), b.pts[0]));
    EXPECT_EQ(op.CombinePair(nullptr, nullptr, MPLOP_UNION), nullptr);
    // A code that is none of the three operations is refused with null.
    EXPECT_EQ(op.CombinePair(&a.m, &b.m, static_cast<MPLOP_OP>(2)), nullptr);

    // Union folds the first array and ignores the second.
    tagMEGAPPLINE* three[3] = {&a.m, &b.m, &c.m};
    // Holds a null pointer but is passed with a count of 1, so the union must come out right
    // without a usable second array.
    tagMEGAPPLINE* junk[1] = {nullptr};
    Result u(op.CreateOutput(three, 3, junk, 1, MPLOP_UNION));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->nLines, 1);
    // The three squares overlap by 500 and cover x 0 to 2000. The difference below therefore
    // leaves 4000000 - 2000000 of the wide bar.
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(u.get())), 2e6);
    // Difference subtracts the second shapes one after the other.
    Shape wide;
    wide.Rect(-1000, 0, 3000, 1000);
    tagMEGAPPLINE* first[1] = {&wide.m};
    Result d(op.CreateOutput(first, 1, three, 3, MPLOP_DIFFERENCE));
    ASSERT_NE(d, nullptr);
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(d.get())), 2e6);
    // Counts below what the code needs give null.
    EXPECT_EQ(op.CreateOutput(three, 1, nullptr, 0, MPLOP_UNION), nullptr);
    // A union needs at least two shapes in the first array, and a difference at least one in the
    // second.
    EXPECT_EQ(op.CreateOutput(first, 1, three, 0, MPLOP_DIFFERENCE), nullptr);
}

TEST(SetOps, CurvesStayCurves)
{
    // A circle-like closed line of four cubics intersected with a square.
    Shape circle, sq;
    circle.Line({{1000, 0},
                 {1552, 0},
                 {2000, 448},
                 {2000, 1000},
                 {2000, 1552},
                 {1552, 2000},
                 {1000, 2000},
                 {448, 2000},
                 {0, 1552},
                 {0, 1000},
                 {0, 448},
                 {448, 0},
                 {1000, 0}},
                {MPT_BEZIER, 3, 4, MPT_BEZIER, 3, 4, MPT_BEZIER, 3, 4, MPT_BEZIER, 3, 4, MPT_END}, true);
    // The square's corner is the circle's centre, so its edges meet the outline exactly where two
    // cubics join, at (2000, 1000) and (1000, 2000).
    sq.Rect(1000, 1000, 3000, 3000);
    Result r = Op(circle, sq, MPLOP_INTERSECTION);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nLines, 1);
    int cubics = 0;
    for (int k = 0; k < r->lpLines[0].nPoints; ++k) cubics += r->lpLines[0].lpTypes[k] == MPT_BEZIER;
    EXPECT_EQ(cubics, 1); // the quarter arc; no slivers of the neighbouring arcs
    EXPECT_NEAR(EvenOddArea(r.get()), 3.14159 * 1e6 / 4, 3000);
}

// ---------------------------------------------------------------------------
// Against an independent clipper (even-odd fill) on random simple polygons.

namespace {

std::vector<POINT> RandomStar(std::mt19937& rng, int n, LONG cx, LONG cy, LONG rmin, LONG rmax)
{
    std::uniform_real_distribution<double> ang(0, 2 * M_PI), rad(rmin, rmax);
    std::vector<double> a(static_cast<size_t>(n));
    for (double& v : a) v = ang(rng);
    // Sorting the angles makes the outline visit its points in turn around the centre; unsorted,
    // its edges would cross at random.
    std::sort(a.begin(), a.end());
    std::vector<POINT> p;
    for (double v : a) {
        const double r = rad(rng);
        POINT q{static_cast<LONG>(cx + r * std::cos(v)), static_cast<LONG>(cy + r * std::sin(v))};
        // Truncating to whole units can make neighbours equal. The repeat is skipped, so fewer
        // than n points may come back. The outline is not closed by a repeated point; its users
        // wrap the index instead.
        if (!p.empty() && p.back().x == q.x && p.back().y == q.y) continue;
        p.push_back(q);
    }
    return p;
}

double SegDist(POINT p, POINT a, POINT b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    // len is the squared length, which is what the projection has to be divided by. An edge of
    // zero length uses t = 0, its start.
    const double len = dx * dx + dy * dy;
    double t = len > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0;
    // Beyond either end the nearest point is the end itself, not a point on the edge's extension.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double BoundaryDist(POINT p, const std::vector<POINT>& poly)
{
    double d = 1e300;
    for (size_t i = 0; i < poly.size(); ++i) d = std::min(d, SegDist(p, poly[i], poly[(i + 1) % poly.size()]));
    return d;
}

} // namespace

TEST(SetOpsVsClipper, RandomPolygons)
{
    std::mt19937 rng(20261216);
    const MPLOP_OP codes[] = {MPLOP_INTERSECTION, MPLOP_UNION, MPLOP_DIFFERENCE};
    const ClipperLib::ClipType ctypes[] = {ClipperLib::ctIntersection, ClipperLib::ctUnion, ClipperLib::ctDifference};
    int compared = 0;
    for (int round = 0; round < 150; ++round) {
        // The sizes run from 5 to 27 against 4 to 32. Every tenth round adds 150 points, so round
        // 20 asks for 5 + 20 + 150 = 175.
        const int n1 = 5 + round % 23 + (round % 10 == 0 ? 150 : 0), n2 = 4 + (round * 7) % 29;
        const auto p1 = RandomStar(rng, n1, 10000, 10000, 2500, 9000);
        const auto p2 = RandomStar(rng, n2, 10000 + (round % 5) * 1000, 10000 - (round % 3) * 1500, 1500, 9500);
        Shape a, b;
        a.Polygon(p1);
        b.Polygon(p2);
        ClipperLib::Path c1, c2, c3;
        for (const POINT& q : p1) c1.emplace_back(q.x, q.y);
        for (const POINT& q : p2) c2.emplace_back(q.x, q.y);
        // Every third first operand has a hole (a small star well inside it).
        std::vector<POINT> p3;
        if (round % 3 == 0) {
            p3 = RandomStar(rng, 6 + round % 7, 10000, 10000, 500, 1900);
            a.Polygon(p3);
            for (const POINT& q : p3) c3.emplace_back(q.x, q.y);
        }
        double perimeter = 0;
        for (const auto* pp : {&p1, &p2})
            for (size_t k = 0; k < pp->size(); ++k) {
                const POINT& u = (*pp)[k];
                const POINT& v = (*pp)[(k + 1) % pp->size()];
                perimeter += std::hypot(double(v.x - u.x), double(v.y - u.y));
            }
        for (int c = 0; c < 3; ++c) {
            Result ours = Op(a, b, codes[c]);
            ClipperLib::Clipper clip;
            clip.AddPath(c1, ClipperLib::ptSubject, true);
            if (!c3.empty()) clip.AddPath(c3, ClipperLib::ptSubject, true);
            clip.AddPath(c2, ClipperLib::ptClip, true);
            ClipperLib::Paths theirs;
            clip.Execute(ctypes[c], theirs, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
            const double want = NetArea(theirs);
            const double got = ours ? std::fabs(EvenOddArea(ours.get())) : 0.0;
            // Rounding to whole units at crossings moves the boundary by at most
            // about a unit; slivers thinner than 100 units may be dropped.
            EXPECT_NEAR(got, want, 2.0 * perimeter + 1e-4 * want) << "round " << round << " code " << codes[c];
            std::uniform_int_distribution<LONG> coord(0, 20000);
            for (int s = 0; s < 200; ++s) {
                const POINT q{coord(rng), coord(rng)};
                // Near an input boundary, rounding and dropped slivers may decide either way. The
                // outline of a result is made of input outlines, so points at least 150 away from
                // all of them must agree exactly.
                if (BoundaryDist(q, p1) < 150 || BoundaryDist(q, p2) < 150) continue;
                if (!p3.empty() && BoundaryDist(q, p3) < 150) continue;
                bool inTheirs = false;
                // Holes are separate paths in the solution, so each path that contains the point
                // flips the answer.
                for (const auto& path : theirs)
                    if (ClipperLib::PointInPolygon(ClipperLib::IntPoint(q.x, q.y), path) != 0) inTheirs = !inTheirs;
                EXPECT_EQ(InsideEvenOdd(ours.get(), q), inTheirs)
                    << "round " << round << " code " << codes[c] << " at " << q.x << "," << q.y;
                ++compared;
            }
        }
    }
    // Up to 150 x 3 x 200 = 90000 samples are drawn. This floor shows that the skips above have
    // not emptied the comparison.
    EXPECT_GT(compared, 10000);
}

// The bucketed point test answers exactly as the plain even-odd test, also
// on vertices, on edges and on the horizontals through vertices.
TEST(PolyIndex, AnswersAsThePlainTest)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        // Coarse coordinates make horizontal and vertical edges and exact hits common.
        std::uniform_int_distribution<LONG> snap(0, 40);
        std::vector<POINT> poly = RandomStar(rng, 80 + round * 37, 20000, 20000, 3000, 19000);
        for (POINT& q : poly) {
            q.x = q.x / 500 * 500;
            q.y = q.y / 500 * 500;
        }
        MPLOP_POLYINDEX<POINT> index;
        index.Build(poly.data(), static_cast<int>(poly.size()));
        std::vector<POINT> queries;
        for (size_t k = 0; k < poly.size(); ++k) {
            const POINT& a = poly[k];
            const POINT& b = poly[(k + 1) % poly.size()];
            queries.push_back(a);
            queries.push_back(POINT{(a.x + b.x) / 2, (a.y + b.y) / 2});
            queries.push_back(POINT{a.x + 250, a.y});
            queries.push_back(POINT{a.x - 1, a.y});
        }
        for (int k = 0; k < 3000; ++k) queries.push_back(POINT{snap(rng) * 1000, snap(rng) * 1000});
        // Reaches past the polygon, whose points lie between 1000 and 39000, so that queries
        // outside its bounds are asked too.
        std::uniform_int_distribution<LONG> any(-1000, 41000);
        for (int k = 0; k < 3000; ++k) queries.push_back(POINT{any(rng), any(rng)});
        for (const POINT& q : queries)
            ASSERT_EQ(index.Inside(q), IsInsidePolygon(poly.data(), static_cast<int>(poly.size()), &q))
                << "round " << round << " at " << q.x << "," << q.y;
        // The same polygon in doubles, against the same rule in doubles.
        std::vector<tagFCPOINT> fpoly;
        for (const POINT& q : poly) fpoly.push_back(tagFCPOINT{q.x * 100.0 + 9, q.y * 100.0 + 9});
        MPLOP_POLYINDEX<tagFCPOINT> findex;
        findex.Build(fpoly.data(), static_cast<int>(fpoly.size()));
        for (const POINT& q : queries) {
            // The polygon is shifted up by 9 and the query down by 9, so points that coincided in
            // whole units are now 18 hundredths apart on each axis.
            const tagFCPOINT p{q.x * 100.0 - 9, q.y * 100.0 - 9};
            int n = 0;
            for (size_t k = 0; k < fpoly.size(); ++k) {
                const tagFCPOINT& a = fpoly[k];
                const tagFCPOINT& b = fpoly[(k + 1) % fpoly.size()];
                // The range is half-open in y: an edge counts from its lower y up to but not
                // including its upper one, so a vertex where two edges pass through is counted
                // once. Level edges never count.
                if (a.y == b.y || p.y < std::min(a.y, b.y) || p.y >= std::max(a.y, b.y)) continue;
                const double v = (p.y - a.y) * (b.x - a.x) - (b.y - a.y) * (p.x - a.x);
                // Counts the edges to the right of p and those running through it. For a = (0, 0),
                // b = (0, 10) and p = (-5, 5), v is 50 and y grows along the edge, so it counts.
                n += v == 0 || (v > 0) == (b.y - a.y > 0);
            }
            ASSERT_EQ(findex.Inside(p), n & 1) << "round " << round << " at " << q.x << "," << q.y;
        }
    }
}

// The crossing search and the close-pair removal find, in the same order,
// what the plain loops over all pairs find.
TEST(LinePair, FastSearchesMatchThePlainLoops)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 6; ++round) {
        const auto p1 = RandomStar(rng, 300 + 50 * round, 50000, 50000, 20000, 45000);
        const auto p2 = RandomStar(rng, 280 + 40 * round, 52000, 49000, 20000, 45000);
        Shape a, b;
        a.Polygon(p1);
        b.Polygon(p2);
        MPLOP_LINEPAIR pair;
        pair.Compare(a.L(0), b.L(0));
        // Fresh segments, loaded with 1 for the first line and 0 for the second, so that the plain
        // loop does not depend on the pair's own state.
        MPLOP_SEGMENTS sa, sb;
        sa.Load(a.L(0), 1);
        sb.Load(b.L(0), 0);
        MPLOP_CROSSINGS ref;
        ref.Init(20);
        for (int i = 0; i < sa.nSegments; ++i)
            for (int j = 0; j < sb.nSegments; ++j) IntersectSegments(sa.lpSegments[i], i, sb.lpSegments[j], j, ref);
        // Compares count and not kept: crossings removed as near pairs keep their place and
        // coordinates and lose only their segment.
        ASSERT_EQ(pair.crossings.count, ref.count) << round;
        ASSERT_GT(ref.count, 10);
        for (int k = 0; k < ref.count; ++k) {
            EXPECT_EQ(pair.crossings.lpFirst[k].x, ref.lpFirst[k].x);
            EXPECT_EQ(pair.crossings.lpFirst[k].y, ref.lpFirst[k].y);
        }
    }
    // Clustered crossings on random segments: removal as by the double loop.
    for (int round = 0; round < 20; ++round) {
        MPLOP_CROSSINGS fast, plain;
        fast.Init(20);
        plain.Init(20);
        std::uniform_real_distribution<double> pos(0, 60000);
        std::uniform_int_distribution<int> seg(0, 9);
        for (int k = 0; k < 200; ++k) {
            const double x = pos(rng), y = pos(rng);
            const int s1 = seg(rng), s2 = seg(rng);
            fast.Add(x, y, s1, 0.5, s2, 0.5);
            plain.Add(x, y, s1, 0.5, s2, 0.5);
        }
        // 10 stands for a closed line of ten segments and -1 for an open one, whose two ends are
        // not neighbours.
        const int n1 = round % 2 ? 10 : -1, n2 = round % 3 ? 10 : -1;
        fast.RemoveNearPairs(n1, n2);
        auto near = [](int a, int b, int n) {
            const int d = std::abs(a - b);
            // On a closed line the last segment is next to the first: with n = 10, segments 0 and
            // 9 differ by 9, and 9 % 9 = 0. The test n > 1 keeps the divisor from being zero.
            return d <= 1 || (n > 1 && d % (n - 1) <= 1);
        };
        for (int p = 0; p < plain.count; ++p)
            for (int q = p + 1; q < plain.count; ++q) {
                MPLOP_CROSSING* f = plain.lpFirst;
                MPLOP_CROSSING* s = plain.lpSecond;
                const bool nb1 =
                    n1 < 0 ? std::abs(f[p].segment - f[q].segment) <= 1 : near(f[p].segment, f[q].segment, n1);
                const bool nb2 =
                    n2 < 0 ? std::abs(s[p].segment - s[q].segment) <= 1 : near(s[p].segment, s[q].segment, n2);
                // 10000 hundredths are 100 units, tested on each axis. The marks take effect at
                // once: a crossing already set to -1 still takes part, with -1 as its segment, so
                // the order of the loops belongs to the result.
                if (nb1 && nb2 && std::fabs(f[p].x - f[q].x) <= 10000 && std::fabs(f[p].y - f[q].y) <= 10000)
                    for (MPLOP_CROSSING* r : {f, s}) r[p].segment = r[q].segment = -1;
            }
        int kept = 0;
        for (int k = 0; k < plain.count; ++k) {
            EXPECT_EQ(fast.lpFirst[k].segment, plain.lpFirst[k].segment) << round << " " << k;
            kept += plain.lpSecond[k].segment != -1;
        }
        EXPECT_EQ(fast.kept, kept);
    }
}
