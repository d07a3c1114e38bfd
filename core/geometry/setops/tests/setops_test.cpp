// Set operations: the overlap of two cubic segments, the snapped arrangement,
// the result builder, and the operations on small shapes whose answer is
// known exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "kmf/internal/geometry/bezier_edit.h"
#include "kmf/geometry/poly_setops.h"
#include "setops/setops_internal.h"
#include "setops_test_util.h"

namespace setops_test {
namespace {
using kmf::setops::Pt;

// ---------------------------------------------------------------------------
// Overlap of two cubic segments

TEST(BezierOverlap, IdenticalReversedPiecesAndHalves)
{
    const tagFCPOINT a[4] = {{0, 0}, {1000, 3000}, {4000, 3000}, {5000, 0}};
    tagFCPOINT s, e;
    EXPECT_EQ(FindBezierOverlap(a, a, &s, &e, 2500), 1);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(e.x, 5000);
    const tagFCPOINT rev[4] = {a[3], a[2], a[1], a[0]};
    EXPECT_EQ(FindBezierOverlap(a, rev, &s, &e, 2500), 1);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(e.x, 5000);

    // The piece between 0.25 and 0.75, cut by de Casteljau.
    tagFCPOINT l1, l2, r1, r2, k1, k2, m1, m2;
    const tagFCPOINT q = BreakBezierD(a[0], a[1], a[2], a[3], l1, l2, r1, r2, 0.25);
    const tagFCPOINT w = BreakBezierD(q, r1, r2, a[3], k1, k2, m1, m2, (0.75 - 0.25) / 0.75);
    const tagFCPOINT piece[4] = {q, k1, k2, w};
    EXPECT_EQ(FindBezierOverlap(a, piece, &s, &e, 3), 1);
    EXPECT_NEAR(s.x, q.x, 3);
    EXPECT_NEAR(s.y, q.y, 3);
    EXPECT_NEAR(e.x, w.x, 3);
    EXPECT_NEAR(e.y, w.y, 3);
    const tagFCPOINT pieceRev[4] = {w, k2, k1, q};
    EXPECT_EQ(FindBezierOverlap(a, pieceRev, &s, &e, 3), 0);

    // Left and right halves touch only at the split point.
    tagFCPOINT h1, h2, h3, h4;
    const tagFCPOINT mid = BreakBezierD(a[0], a[1], a[2], a[3], h1, h2, h3, h4, 0.5);
    const tagFCPOINT left[4] = {a[0], h1, h2, mid};
    const tagFCPOINT right[4] = {mid, h3, h4, a[3]};
    EXPECT_EQ(FindBezierOverlap(left, right, &s, &e, 3), 0);

    // Crossing curves.
    const tagFCPOINT b[4] = {{0, 3000}, {1000, 0}, {4000, 0}, {5000, 3000}};
    EXPECT_EQ(FindBezierOverlap(a, b, &s, &e, 3), 0);
}

TEST(BezierOverlap, HeadToTailStretch)
{
    // B starts inside A and runs on beyond A's end along the same curve.
    const tagFCPOINT big[4] = {{0, 0}, {3000, 6000}, {9000, 6000}, {12000, 0}};
    tagFCPOINT a[4], b[4];
    {
        tagFCPOINT x1, x2, y1, y2;
        const tagFCPOINT m = BreakBezierD(big[0], big[1], big[2], big[3], x1, x2, y1, y2, 0.6);
        a[0] = big[0], a[1] = x1, a[2] = x2, a[3] = m;
        const tagFCPOINT n = BreakBezierD(big[0], big[1], big[2], big[3], x1, x2, y1, y2, 0.3);
        b[0] = n, b[1] = y1, b[2] = y2, b[3] = big[3];
    }
    tagFCPOINT s, e;
    EXPECT_EQ(FindBezierOverlap(a, b, &s, &e, 5), 1);
    // The common stretch runs from B's start to A's end.
    EXPECT_NEAR(s.x, a[3].x, 5);
    EXPECT_NEAR(e.x, b[0].x, 5);
}

// ---------------------------------------------------------------------------
// The snapped arrangement

bool OnSegmentInterior(const Pt& a, const Pt& b, const Pt& p)
{
    if (p == a || p == b || kmf::setops::Orient(a, b, p) != 0) return false;
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// After snap rounding, pieces meet only at common ends: no proper crossing,
// no vertex inside a piece, no two equal pieces; every piece stays within a
// hundredth of the edge it came from.
TEST(Arrangement, SnappedPiecesArePlanar)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 12; ++round) {
        kmf::setops::Arrangement arr;
        // Coarse coordinates make shared vertices, collinear overlaps and
        // crossings at vertices common; fine ones make near misses.
        const int coarse = round % 3 == 0 ? 7 : round % 3 == 1 ? 40 : 100000;
        std::uniform_int_distribution<long long> c(0, coarse);
        for (int k = 0; k < 40; ++k) {
            Pt a{c(rng) * (1000000 / coarse), c(rng) * (1000000 / coarse)};
            Pt b{c(rng) * (1000000 / coarse), c(rng) * (1000000 / coarse)};
            if (a == b) continue;
            arr.edges.push_back(kmf::setops::Edge{a, b, 0, k % 2, -1});
        }
        arr.Build();
        std::vector<std::pair<Pt, Pt>> links;
        for (size_t i = 0; i < arr.LinkCount(); ++i) {
            Pt a, b;
            arr.LinkEnds(i, a, b);
            links.emplace_back(a, b);
        }
        ASSERT_GT(links.size(), arr.edges.size() / 2) << round;
        for (size_t i = 0; i < links.size(); ++i) {
            for (const Pt& v : arr.vtx) ASSERT_FALSE(OnSegmentInterior(links[i].first, links[i].second, v)) << round;
            for (size_t j = i + 1; j < links.size(); ++j) {
                const auto& [a, b] = links[i];
                const auto& [p, q] = links[j];
                const bool same = (a == p && b == q) || (a == q && b == p);
                ASSERT_FALSE(same) << round;
                const int o1 = kmf::setops::Orient(a, b, p), o2 = kmf::setops::Orient(a, b, q);
                const int o3 = kmf::setops::Orient(p, q, a), o4 = kmf::setops::Orient(p, q, b);
                ASSERT_FALSE(o1 * o2 < 0 && o3 * o4 < 0) << round << " links " << i << " " << j;
            }
        }
    }
}

// The winding numbers of the faces agree with counting the edges around a
// point directly.
TEST(Arrangement, FaceWindingsMatchDirectCount)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 10; ++round) {
        Shape a, b;
        a.Polygon(RandomPolygon(rng, 12 + round, 0, 0, 20000, 20000));
        b.Polygon(RandomStar(rng, 9 + round, 10000, 10000, 3000, 9000))
            .Polygon(RandomStar(rng, 7, 9000, 9000, 500, 2500));
        for (MPLOP_OP code : {MPLOP_INTERSECTION, MPLOP_UNION, MPLOP_DIFFERENCE}) {
            Result r = Op(a, b, code);
            const FlatLines flatA(&a.m), flatB(&b.m), flatR(r.get());
            std::uniform_int_distribution<LONG> coord(-500, 20500);
            for (int s = 0; s < 300; ++s) {
                const POINT q{coord(rng), coord(rng)};
                if (BoundaryDistance(q, {&flatA, &flatB}) < 30) continue;
                const bool ia = InsideEvenOdd(flatA, q), ib = InsideEvenOdd(flatB, q);
                const bool want = code == MPLOP_INTERSECTION ? ia && ib : code == MPLOP_UNION ? ia || ib : ia && !ib;
                ASSERT_EQ(InsideEvenOdd(flatR, q), want) << round << " code " << code << " at " << q.x << "," << q.y;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Result builder

TEST(OutputBuilder, GrowsAsPointsArrive)
{
    kmf::setops::MPLOP_OUTPUT out;
    for (int k = 0; k < 101; ++k) out.SetPoint(0, k, Pt{k * 100, 0}, k == 100 ? MPT_END : MPT_LINE);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.Count(0), 101u);
    EXPECT_EQ(out.Point(0, 57).x, 5700);
    for (int line = 1; line < 6; ++line) out.SetPoint(line, 0, Pt{line, line}, MPT_LINE);
    EXPECT_EQ(out.lines.size(), 6u);
    EXPECT_EQ(out.Point(3, 0).x, 3);
    // A line written out of turn still takes its points.
    out.SetPoint(1, 1, Pt{7, 7}, MPT_END);
    EXPECT_EQ(out.Count(1), 2u);
    EXPECT_EQ(out.Point(1, 1).x, 7);
    EXPECT_EQ(out.Point(2, 0).x, 2);
    // Hundredths beyond the 32-bit range come back as whole units.
    out.SetPoint(6, 0, Pt{214748364700LL, -214748364800LL}, MPT_LINE);
    out.SetPoint(6, 1, Pt{0, 0}, MPT_END);
    out.Finish();
    Result r(out.Release());
    ASSERT_NE(r, nullptr);
    const tagMEGAPLINE& l = r->lpLines[r->nLines - 1];
    EXPECT_EQ(l.lpPoints[0].x, 2147483647);
    EXPECT_EQ(l.lpPoints[0].y, -2147483647 - 1);
}

TEST(OutputBuilder, FinishRoundsToNearestAndDropsNearVertices)
{
    kmf::setops::MPLOP_OUTPUT out;
    // Hundredths of both signs come back to the nearest unit, halves away
    // from zero.
    const long long in[] = {1009, 991, -991, -1009, 9, -9, 149, 150, -150};
    const LONG want[] = {10, 10, -10, -10, 0, 0, 1, 2, -2};
    for (int k = 0; k < 9; ++k) {
        out.SetPoint(k, 0, Pt{in[k], 0}, MPT_LINE);
        out.SetPoint(k, 1, Pt{in[k], 100000}, MPT_END);
    }
    // Line 9: a straight vertex (20, 0) after the one before it goes; a
    // control point as near stays; the end of a cubic stays.
    const long long xs[] = {0, 2000, 10000, 12000, 20000, 21000, 22000, 30000};
    const INT types[] = {MPT_LINE, MPT_LINE, MPT_BEZIER, MPT_CONTROL1, MPT_CONTROL2, MPT_LINE, MPT_LINE, MPT_END};
    for (int k = 0; k < 8; ++k) out.SetPoint(9, k, Pt{xs[k], 0}, types[k]);
    out.Finish();
    Result r(out.Release());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nLines, 10);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(r->lpLines[k].lpPoints[0].x, want[k]) << in[k];
    const tagMEGAPLINE& l = r->lpLines[9];
    std::vector<LONG> got;
    for (int k = 0; k < l.nPoints; ++k) got.push_back(l.lpPoints[k].x);
    EXPECT_EQ(got, (std::vector<LONG>{0, 100, 120, 200, 210, 300}));
}

TEST(OutputBuilder, ClosedLinesLoseSpikesAndZeroArea)
{
    kmf::setops::MPLOP_OUTPUT out;
    auto line = [&](int i, std::vector<Pt> pts) {
        for (size_t k = 0; k < pts.size(); ++k)
            out.SetPoint(i, static_cast<int>(k), Pt{pts[k].x * 100, pts[k].y * 100},
                         k + 1 == pts.size() ? MPT_END : MPT_LINE);
        out.SetClosed(i, 1);
    };
    // A square with a spike along its top edge and a spike on a vertex.
    line(0, {{0, 0}, {1000, 0}, {1000, 1000}, {300, 1000}, {900, 1000}, {0, 1000}, {-500, 1000}, {0, 1000}, {0, 0}});
    // A thin triangle whose tip lies 20 units off the base: the near-vertex
    // rule takes the tip, the rest has no area.
    line(1, {{0, 0}, {10000, 0}, {10000, 20}, {0, 0}});
    // Back and forth along one line.
    line(2, {{0, 0}, {500, 500}, {0, 0}});
    out.Finish();
    Result r(out.Release());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nLines, 1);
    EXPECT_TRUE(HasLine(r.get(), {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}));
}

TEST(OutputBuilder, EmptyBuilderReleasesNull)
{
    kmf::setops::MPLOP_OUTPUT out;
    out.Finish();
    EXPECT_EQ(out.Release(), nullptr);
}

// ---------------------------------------------------------------------------
// Pairs of lines

TEST(SetOps, IdenticalSquaresOfAnySize)
{
    for (LONG side : {50, 100, 101, 1000, 100000}) {
        Shape a, b;
        a.Rect(0, 0, side, side);
        b.Rect(0, 0, side, side);
        for (MPLOP_OP code : {MPLOP_INTERSECTION, MPLOP_UNION}) {
            Result r = Op(a, b, code);
            ASSERT_NE(r, nullptr) << side;
            ASSERT_EQ(r->nLines, 1) << side;
            EXPECT_TRUE(HasLine(r.get(), RectPts(0, 0, side, side))) << side;
        }
        EXPECT_EQ(Op(a, b, MPLOP_DIFFERENCE), nullptr) << side;
    }
}

TEST(SetOps, TouchingInsideAndApart)
{
    Shape big, small, touch, far;
    big.Rect(0, 0, 100, 100);
    small.Rect(20, 20, 60, 60);
    touch.Rect(100, 0, 200, 100);
    far.Rect(500, 500, 600, 600);
    Result i = Op(small, big, MPLOP_INTERSECTION);
    ASSERT_NE(i, nullptr);
    EXPECT_TRUE(HasLine(i.get(), RectPts(20, 20, 60, 60)));
    EXPECT_EQ(Op(small, big, MPLOP_DIFFERENCE), nullptr);
    // Squares that share a whole edge: no common area; their union is one
    // rectangle without the shared edge, which a pen would otherwise draw.
    EXPECT_EQ(Op(big, touch, MPLOP_INTERSECTION), nullptr);
    Result u = Op(big, touch, MPLOP_UNION);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->nLines, 1);
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(u.get())), 20000.0);
    EXPECT_EQ(u->lpLines[0].nPoints, 5);
    Result d = Op(big, touch, MPLOP_DIFFERENCE);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(HasLine(d.get(), RectPts(0, 0, 100, 100)));
    EXPECT_EQ(Op(big, far, MPLOP_INTERSECTION), nullptr);
    // Touching at one corner only.
    Shape corner;
    corner.Rect(100, 100, 200, 200);
    EXPECT_EQ(Op(big, corner, MPLOP_INTERSECTION), nullptr);
    Result uc = Op(big, corner, MPLOP_UNION);
    ASSERT_NE(uc, nullptr);
    EXPECT_EQ(uc->nLines, 2);
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(uc.get())), 20000.0);
}

TEST(SetOps, TwoCrossingSquares)
{
    Shape a, b;
    a.Rect(0, 0, 1000, 1000);
    b.Rect(500, 500, 1500, 1500);
    struct Case {
        MPLOP_OP code;
        double area;
    } cases[] = {{MPLOP_INTERSECTION, 250000}, {MPLOP_UNION, 1750000}, {MPLOP_DIFFERENCE, 750000}};
    for (const Case& c : cases) {
        Result r = Op(a, b, c.code);
        ASSERT_NE(r, nullptr) << c.code;
        ASSERT_EQ(r->nLines, 1) << c.code;
        const tagMEGAPLINE& l = r->lpLines[0];
        EXPECT_EQ(l.bClosed, 1);
        EXPECT_EQ(l.lpTypes[l.nPoints - 1], MPT_END);
        EXPECT_EQ(l.lpPoints[0].x, l.lpPoints[l.nPoints - 1].x);
        EXPECT_EQ(l.lpPoints[0].y, l.lpPoints[l.nPoints - 1].y);
        EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(r.get())), c.area) << c.code;
        ExpectClean(r.get());
    }
}

TEST(SetOps, FourCrossingsGiveTwoAreas)
{
    Shape a, b;
    a.Rect(0, 400, 3000, 600); // a long bar
    b.Polygon({{500, 0}, {1000, 0}, {1000, 900}, {2000, 900}, {2000, 0}, {2500, 0}, {2500, 1000}, {500, 1000}});
    Result r = Op(a, b, MPLOP_INTERSECTION);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nLines, 2);
    EXPECT_DOUBLE_EQ(EvenOddArea(r.get()), 2 * 500.0 * 200.0);
}

TEST(SetOps, CubicPieceWalkedBackward)
{
    // The blob's arc bounds the square's remainder, walked against its own
    // direction: a cubic piece with its control points in reverse.
    Shape sq, blob;
    sq.Rect(0, 0, 1000, 1000);
    blob.Line({{500, 500}, {500, 1500}, {1500, 1500}, {1500, 500}, {500, 500}},
              {MPT_BEZIER, MPT_CONTROL1, MPT_CONTROL2, MPT_LINE, MPT_END}, true);
    Result r = Op(sq, blob, MPLOP_DIFFERENCE);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nLines, 1);
    const tagMEGAPLINE& l = r->lpLines[0];
    int cubics = 0;
    for (int k = 0; k + 3 < l.nPoints; ++k) {
        if (l.lpTypes[k] != MPT_BEZIER) continue;
        EXPECT_EQ(l.lpTypes[k + 1], MPT_CONTROL1);
        EXPECT_EQ(l.lpTypes[k + 2], MPT_CONTROL2);
        ++cubics;
    }
    EXPECT_EQ(cubics, 1);
    EXPECT_EQ(l.lpPoints[0].x, l.lpPoints[l.nPoints - 1].x);
    EXPECT_NEAR(std::fabs(EvenOddArea(r.get())), ReferenceArea(sq, blob, MPLOP_DIFFERENCE), 2000);
}

TEST(SetOps, OpenLineClippedAndKept)
{
    Shape sq, line, inner;
    sq.Rect(0, 0, 1000, 1000);
    // Enters and leaves twice.
    line.Open({{-500, 200}, {1500, 200}, {1500, 800}, {-500, 800}});
    inner.Open({{500, 500}, {1500, 500}});
    Result r = Op(line, sq, MPLOP_INTERSECTION);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nLines, 2);
    EXPECT_TRUE(HasLine(r.get(), {{0, 200}, {1000, 200}}));
    EXPECT_TRUE(HasLine(r.get(), {{1000, 800}, {0, 800}}));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(r->lpLines[i].bClosed, 0);
    Result s = Op(sq, inner, MPLOP_INTERSECTION);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->nLines, 1);
    EXPECT_TRUE(HasLine(s.get(), {{500, 500}, {1000, 500}})); // starts at the line's own start
    Result u = Op(sq, line, MPLOP_UNION);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->nLines, 2);
    EXPECT_EQ(u->lpLines[0].bClosed, 1);
    EXPECT_EQ(u->lpLines[1].bClosed, 0);
    EXPECT_TRUE(HasLine(u.get(), line.pts[0]));
    // A line along the square's edge is common to both; one outside is not.
    Shape along, outside;
    along.Open({{200, 0}, {800, 0}});
    outside.Open({{200, -10}, {800, -10}});
    Result a = Op(along, sq, MPLOP_INTERSECTION);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(HasLine(a.get(), {{200, 0}, {800, 0}}));
    EXPECT_EQ(Op(outside, sq, MPLOP_INTERSECTION), nullptr);
}

// ---------------------------------------------------------------------------
// Regions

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
    EXPECT_EQ(d->lpLines[0].lpPoints[0].x, -2000);
    EXPECT_TRUE(HasLine(d.get(), RectPts(-500, -500, 500, 500)));
}

TEST(SetOps, IdenticalAndTouchingSquares)
{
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
        EXPECT_NEAR(d ? std::fabs(EvenOddArea(d.get())) : 0.0, 0.0, 1.0) << side;
    }
    Shape a, b;
    a.Rect(0, 0, 100, 100);
    b.Rect(100, 0, 200, 100);
    EXPECT_EQ(Op(a, b, MPLOP_INTERSECTION), nullptr);
    Result u = Op(a, b, MPLOP_UNION);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->nLines, 1); // the shared edge is inside the union
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(u.get())), 20000.0);
}

TEST(SetOps, RingsAndHoles)
{
    Shape ring;
    ring.Rect(0, 0, 3000, 3000).Rect(1000, 1000, 2000, 2000);
    Shape inHole, inBody, both;
    inHole.Rect(1200, 1200, 1800, 1800);
    inBody.Rect(200, 200, 700, 700);
    both.Rect(1200, 1200, 1800, 1800).Rect(200, 200, 700, 700);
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
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(o.get())), 1000.0 * 1000 - 500.0 * 500);
    // The ring's union with a square in its hole keeps the rest of the hole.
    Result uh = Op(ring, inHole, MPLOP_UNION);
    ASSERT_NE(uh, nullptr);
    EXPECT_DOUBLE_EQ(EvenOddArea(uh.get()), 9e6 - 1e6 + 600.0 * 600);
    // Each outer line is followed by its holes.
    Result dh = Op(ring, inBody, MPLOP_DIFFERENCE);
    ASSERT_NE(dh, nullptr);
    ASSERT_EQ(dh->nLines, 3);
    EXPECT_TRUE(HasLine(dh.get(), RectPts(0, 0, 3000, 3000)));
    EXPECT_EQ(dh->lpLines[0].lpPoints[0].x, 0);
    EXPECT_EQ(dh->lpLines[0].lpPoints[2].x, 3000);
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
    EXPECT_EQ(Op(zig, sq, MPLOP_DIFFERENCE), nullptr);
    // An open line wholly inside is kept unchanged, one wholly outside goes.
    Shape in, out;
    in.Open({{100, 100}, {900, 500}, {100, 900}});
    out.Open({{1100, 100}, {1900, 500}});
    Result wi = Op(in, sq, MPLOP_INTERSECTION);
    ASSERT_NE(wi, nullptr);
    EXPECT_TRUE(HasLine(wi.get(), in.pts[0]));
    EXPECT_EQ(Op(out, sq, MPLOP_INTERSECTION), nullptr);
}

TEST(SetOps, SelfOverlappingOperandIsSymmetricDifference)
{
    Shape twin, cover;
    twin.Rect(0, 0, 1000, 1000).Rect(500, 500, 1500, 1500);
    cover.Rect(-100, -100, 1600, 1600);
    Result i = Op(twin, cover, MPLOP_INTERSECTION);
    ASSERT_NE(i, nullptr);
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(i.get())), 2e6 - 2 * 250000.0);
    EXPECT_FALSE(InsideEvenOdd(i.get(), POINT{750, 750}));
    EXPECT_TRUE(InsideEvenOdd(i.get(), POINT{250, 250}));
    ExpectClean(i.get());
}

TEST(SetOps, NullOperandsCodesAndFolding)
{
    Shape a, b, c;
    a.Rect(0, 0, 1000, 1000);
    b.Rect(500, 0, 1500, 1000);
    c.Rect(1000, 0, 2000, 1000);
    MEGAPPLINE_Operator op;
    EXPECT_EQ(op.CombinePair(nullptr, &a.m, MPLOP_INTERSECTION), nullptr);
    EXPECT_EQ(op.CombinePair(nullptr, &a.m, MPLOP_DIFFERENCE), nullptr);
    Result copy(op.CombinePair(&a.m, nullptr, MPLOP_DIFFERENCE));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(HasLine(copy.get(), a.pts[0]));
    Result other(op.CombinePair(nullptr, &b.m, MPLOP_UNION));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(HasLine(other.get(), b.pts[0]));
    EXPECT_EQ(op.CombinePair(nullptr, nullptr, MPLOP_UNION), nullptr);
    EXPECT_EQ(op.CombinePair(&a.m, &b.m, static_cast<MPLOP_OP>(2)), nullptr);

    // Union folds the first array and ignores the second.
    tagMEGAPPLINE* three[3] = {&a.m, &b.m, &c.m};
    tagMEGAPPLINE* junk[1] = {nullptr};
    Result u(op.CreateOutput(three, 3, junk, 1, MPLOP_UNION));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->nLines, 1);
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(u.get())), 2e6);
    // Difference subtracts the second shapes one after the other.
    Shape wide;
    wide.Rect(-1000, 0, 3000, 1000);
    tagMEGAPPLINE* first[1] = {&wide.m};
    Result d(op.CreateOutput(first, 1, three, 3, MPLOP_DIFFERENCE));
    ASSERT_NE(d, nullptr);
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(d.get())), 2e6);
    // Intersection of three, and a null among them.
    Result i3(op.CreateOutput(three, 3, nullptr, 0, MPLOP_INTERSECTION));
    EXPECT_EQ(i3, nullptr); // a and c only touch
    tagMEGAPPLINE* abb[3] = {&a.m, &b.m, &b.m};
    Result i2(op.CreateOutput(abb, 3, nullptr, 0, MPLOP_INTERSECTION));
    ASSERT_NE(i2, nullptr);
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(i2.get())), 5e5);
    tagMEGAPPLINE* withNull[3] = {&a.m, nullptr, &b.m};
    EXPECT_EQ(op.CreateOutput(withNull, 3, nullptr, 0, MPLOP_INTERSECTION), nullptr);
    Result un(op.CreateOutput(withNull, 3, nullptr, 0, MPLOP_UNION));
    ASSERT_NE(un, nullptr);
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(un.get())), 1.5e6);
    // Counts below what the code needs give null.
    EXPECT_EQ(op.CreateOutput(three, 1, nullptr, 0, MPLOP_UNION), nullptr);
    EXPECT_EQ(op.CreateOutput(first, 1, three, 0, MPLOP_DIFFERENCE), nullptr);
}

TEST(SetOps, CurvesStayCurves)
{
    // A circle-like closed line of four cubics intersected with a square.
    Shape circle, sq;
    circle.Line(CirclePts(1000, 1000, 1000), CircleTypes(), true);
    sq.Rect(1000, 1000, 3000, 3000);
    Result r = Op(circle, sq, MPLOP_INTERSECTION);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nLines, 1);
    int cubics = 0;
    for (int k = 0; k < r->lpLines[0].nPoints; ++k) cubics += r->lpLines[0].lpTypes[k] == MPT_BEZIER;
    EXPECT_EQ(cubics, 1); // the quarter arc; no slivers of the neighbouring arcs
    EXPECT_NEAR(EvenOddArea(r.get()), 3.14159 * 1e6 / 4, 3000);
    // The arc is the input's own segment, control points and all.
    EXPECT_TRUE(HasPoint(r.get(), POINT{2000, 1552}));
    EXPECT_TRUE(HasPoint(r.get(), POINT{1552, 2000}));
    // Cut in the middle of a cubic: the piece keeps the curve.
    Shape half;
    half.Rect(0, -100, 3000, 1000);
    Result h = Op(circle, half, MPLOP_INTERSECTION);
    ASSERT_NE(h, nullptr);
    EXPECT_NEAR(EvenOddArea(h.get()), 3.14159 * 1e6 / 2, 3000);
    int hc = 0;
    for (int k = 0; k < h->lpLines[0].nPoints; ++k) hc += h->lpLines[0].lpTypes[k] == MPT_BEZIER;
    EXPECT_EQ(hc, 2);
}

TEST(SetOps, SharedCurveIsOneBoundary)
{
    // Two closed lines that share one cubic arc and lie on either side of it.
    Shape a, b;
    a.Line({{0, 0}, {300, -600}, {900, -600}, {1200, 0}, {600, 800}, {0, 0}},
           {MPT_BEZIER, MPT_CONTROL1, MPT_CONTROL2, MPT_LINE, MPT_LINE, MPT_END}, true);
    b.Line({{1200, 0}, {900, -600}, {300, -600}, {0, 0}, {600, -1800}, {1200, 0}},
           {MPT_BEZIER, MPT_CONTROL1, MPT_CONTROL2, MPT_LINE, MPT_LINE, MPT_END}, true);
    EXPECT_EQ(Op(a, b, MPLOP_INTERSECTION), nullptr);
    Result d = Op(a, b, MPLOP_DIFFERENCE);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->nLines, 1);
    EXPECT_TRUE(HasLine(d.get(), a.pts[0])); // the first, untouched
    Result u = Op(a, b, MPLOP_UNION);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->nLines, 1);
    for (int k = 0; k < u->lpLines[0].nPoints; ++k) EXPECT_NE(u->lpLines[0].lpTypes[k], MPT_BEZIER);
    EXPECT_NEAR(EvenOddArea(u.get()), 1200.0 * 800 / 2 + 1200.0 * 1800 / 2, 1.0);
}

TEST(SetOps, CurvePiecesCutFromACurveMeetIt)
{
    // A piece cut out of a disc (its arcs are pieces of the disc's cubics),
    // combined with the disc again: the arcs run along the disc's own and meet
    // them as one boundary, without slivers between two flattenings.
    Shape disc, cut;
    disc.Line(CirclePts(0, 0, 100000), CircleTypes(), true);
    cut.Rect(-30000, -200000, 200000, 40000);
    Result r = Op(disc, cut, MPLOP_INTERSECTION);
    ASSERT_NE(r, nullptr);
    Shape piece;
    for (int i = 0; i < r->nLines; ++i)
        piece.Line(Points(r->lpLines[i]),
                   std::vector<INT>(r->lpLines[i].lpTypes, r->lpLines[i].lpTypes + r->lpLines[i].nPoints),
                   r->lpLines[i].bClosed != 0);
    const double pieceArea = std::fabs(EvenOddArea(&piece.m)), discArea = std::fabs(EvenOddArea(&disc.m));
    Result outside = Op(piece, disc, MPLOP_DIFFERENCE);
    EXPECT_LT(outside ? std::fabs(EvenOddArea(outside.get())) : 0.0, 1000.0);
    if (outside) {
        EXPECT_LE(outside->nLines, 2);
    }
    Result u = Op(disc, piece, MPLOP_UNION);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->nLines, 1);
    EXPECT_NEAR(std::fabs(EvenOddArea(u.get())), discArea, 1e-3 * discArea);
    Result d = Op(disc, piece, MPLOP_DIFFERENCE);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nLines, 1);
    ExpectClean(d.get());
    // Areas of flattenings: the pieces' arcs are flattened more finely than
    // the disc's whole quarters.
    EXPECT_NEAR(std::fabs(EvenOddArea(d.get())), discArea - pieceArea, 1e-3 * discArea);
    int cubics = 0;
    for (int k = 0; k < d->lpLines[0].nPoints; ++k) cubics += d->lpLines[0].lpTypes[k] == MPT_BEZIER;
    EXPECT_LE(cubics, 4);
}

} // namespace
} // namespace setops_test
