// The tools' geometry: crossings and convexity against Shapely on seeded
// random cases, the 15-degree constraint, and frame handles dragged.
#include "ktools/frame_geometry.h"
#include "ktools/tool_drawing.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <sstream>

using namespace tooltest;

namespace {

POINT P(LONG x, LONG y)
{
    return POINT{x, y};
}

std::string Request(const char* kind, const POINT (&p)[4])
{
    std::ostringstream s;
    s << kind;
    for (const POINT& q : p) s << ' ' << q.x << ' ' << q.y;
    return s.str();
}

TEST(SegmentCrossings, AgreeWithShapelyOnRandomSegments)
{
    Seeded random(20261218);
    std::vector<std::array<POINT, 4>> cases;
    std::vector<std::string> requests;
    for (int i = 0; i < 600; ++i) {
        POINT p[4];
        for (POINT& q : p) q = P(LONG(random.Next(-500, 500)), LONG(random.Next(-500, 500)));
        cases.push_back({p[0], p[1], p[2], p[3]});
        requests.push_back(Request("segments", p));
    }
    const std::vector<std::string> answers = AskOracle(requests);
    int meeting = 0, compared = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        std::istringstream answer(answers[i]);
        int meets = -1;
        answer >> meets;
        POINT out{};
        const int ours = IntersectSegments(c[0], c[1], c[2], c[3], &out);
        if (meets == 1) {
            double x = 0, y = 0;
            answer >> x >> y;
            // A crossing within a unit of an end point may truncate out of
            // a segment's range.
            bool nearEnd = false;
            for (const POINT& q : c) nearEnd |= std::hypot(q.x - x, q.y - y) < 1.5;
            if (nearEnd) continue;
            ++meeting;
            EXPECT_EQ(ours, 1) << answers[i];
            EXPECT_LE(std::fabs(out.x - x), 1.0) << answers[i];
            EXPECT_LE(std::fabs(out.y - y), 1.0) << answers[i];
        } else {
            double gap = 0;
            answer >> gap;
            if (gap < 1.5) continue;
            EXPECT_EQ(ours, 0) << requests[i];
        }
        ++compared;
    }
    EXPECT_GT(meeting, 50);
    EXPECT_GT(compared, 550);
}

TEST(LineCrossings, AgreeWithShapelyOn64BitLines)
{
    Seeded random(4711);
    std::vector<std::array<tagPOINT64, 4>> cases;
    std::vector<std::string> requests;
    for (int i = 0; i < 300; ++i) {
        std::array<tagPOINT64, 4> c{};
        std::ostringstream s;
        s << "lines";
        for (tagPOINT64& q : c) {
            q = tagPOINT64{random.Next(-3000000000LL, 3000000000LL), random.Next(-3000000000LL, 3000000000LL)};
            s << ' ' << q.x << ' ' << q.y;
        }
        cases.push_back(c);
        requests.push_back(s.str());
    }
    const std::vector<std::string> answers = AskOracle(requests);
    int compared = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        if (answers[i] == "none") continue;
        std::istringstream answer(answers[i]);
        double x = 0, y = 0;
        answer >> x >> y;
        // Crossings far beyond the segments lose Shapely's precision.
        if (std::fabs(x) > 1e11 || std::fabs(y) > 1e11) continue;
        tagPOINT64 out{};
        const auto& c = cases[i];
        IntersectLines64(c[0], c[1], c[2], c[3], &out);
        const double tolerance = 1e-6 * std::max({1.0, std::fabs(x), std::fabs(y)}) + 2;
        EXPECT_NEAR(double(out.x), x, tolerance) << requests[i];
        EXPECT_NEAR(double(out.y), y, tolerance) << requests[i];
        ++compared;
    }
    EXPECT_GT(compared, 200);
}

TEST(ConvexQuads, AgreeWithShapelyOnRandomQuadrilaterals)
{
    Seeded random(99);
    std::vector<std::array<POINT, 4>> cases;
    std::vector<std::string> requests;
    for (int i = 0; i < 800; ++i) {
        POINT p[4];
        for (POINT& q : p) q = P(LONG(random.Next(-100, 100)), LONG(random.Next(-100, 100)));
        cases.push_back({p[0], p[1], p[2], p[3]});
        requests.push_back(Request("convex", p));
    }
    const std::vector<std::string> answers = AskOracle(requests);
    int convex = 0, degenerate = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // Three points on one line: zero turns, which the tools accept and
        // Shapely's area test cannot judge.
        bool collinear = false;
        for (int k = 0; k < 4; ++k) {
            const POINT a = c[k], b = c[(k + 1) % 4], d = c[(k + 2) % 4];
            collinear |= (long long)(b.x - a.x) * (d.y - b.y) == (long long)(b.y - a.y) * (d.x - b.x);
        }
        if (collinear) {
            ++degenerate;
            continue;
        }
        const int ours = IsConvexQuad(c[0], c[1], c[2], c[3]);
        convex += ours;
        EXPECT_EQ(ours, answers[i] == "1" ? 1 : 0) << requests[i];
        tagPOINT64 w[4];
        for (int k = 0; k < 4; ++k) w[k] = tagPOINT64{c[k].x * 1000003LL, c[k].y * 1000003LL};
        EXPECT_EQ(IsConvexQuad64(w[0], w[1], w[2], w[3]), ours) << requests[i];
    }
    EXPECT_GT(convex, 100);
    EXPECT_LT(degenerate, 40);
}

TEST(IntersectSegmentsEdges, SharedEndsAndCrossingsOutsideASegment)
{
    POINT out{};
    // Collinear segments sharing an end point.
    EXPECT_EQ(IntersectSegments(P(0, 0), P(10, 0), P(10, 0), P(20, 0), &out), 1);
    EXPECT_EQ(out.x, 10);
    EXPECT_EQ(IntersectSegments(P(0, 0), P(10, 10), P(20, 0), P(30, -10), &out), 0);
    EXPECT_EQ(out.x, 10); // the lines' crossing, an end of one segment only
    EXPECT_EQ(out.y, 10);
    EXPECT_EQ(IntersectSegments(P(0, 0), P(0, 0), P(1, 1), P(2, 2), &out), 0);
    EXPECT_EQ(out.x, 2147483647);
}

TEST(AngleSteps, TheIntegerPartIsTakenBeforeTheRoundingTo15)
{
    const POINT origin = P(1000, 1000);
    auto at = [&](double degrees) {
        const double r = degrees * M_PI / 180;
        // y grows downward: a positive angle points up.
        return P(LONG(std::lround(origin.x + 10000 * std::cos(r))), LONG(std::lround(origin.y - 10000 * std::sin(r))));
    };
    POINT p = at(-7.5);
    EXPECT_EQ(ConstrainToAngleStep(origin, p), 0);
    EXPECT_EQ(p.y, origin.y);
    EXPECT_NEAR(p.x, origin.x + 10000, 1);
    p = at(-8.5);
    EXPECT_EQ(ConstrainToAngleStep(origin, p), 345);
    p = at(6.5);
    EXPECT_EQ(ConstrainToAngleStep(origin, p), 0);
    p = at(7.5);
    EXPECT_EQ(ConstrainToAngleStep(origin, p), 15);
    p = at(45);
    EXPECT_EQ(ConstrainToAngleStep(origin, p), 45);
    EXPECT_NEAR(p.x - origin.x, origin.y - p.y, 1);
    EXPECT_DOUBLE_EQ(GetAngleDegrees(origin, P(1001, 1000)), 0);
    EXPECT_DOUBLE_EQ(GetAngleDegrees(origin, P(1000, 999)), 90);
    EXPECT_DOUBLE_EQ(GetAngleDegrees(origin, P(999, 1000)), 180);
    EXPECT_DOUBLE_EQ(GetAngleDegrees(origin, P(1000, 1001)), 270);
    EXPECT_DOUBLE_EQ(RoundAngleTo15Degrees(352.0), 345);
    EXPECT_DOUBLE_EQ(RoundAngleTo15Degrees(353.0), 0);
}

TEST(FrameHandles, HandlePointsAndHitOrder)
{
    const POINT p0 = P(0, 0), p1 = P(100, 0), p2 = P(100, 60), p3 = P(0, 60);
    EXPECT_EQ(GetFrameHandlePoint(p0, p1, p2, p3, 4).x, 100);
    EXPECT_EQ(GetFrameHandlePoint(p0, p1, p2, p3, 4).y, 30);
    EXPECT_EQ(GetFrameHandlePoint(p0, p1, p2, p3, 9).x, 50);
    EXPECT_EQ(GetFrameHandlePoint(p0, p1, p2, p3, 9).y, 30);
    EXPECT_EQ(GetFrameHandlePoint(p0, p1, p2, p3, 10).x, 0);
    // A small frame: p2 is tested before p0; the centre before a side middle.
    EXPECT_EQ(HitTestFrameHandle(P(0, 0), P(4, 0), P(4, 4), P(0, 4), P(2, 2)), 5);
    EXPECT_EQ(HitTestFrameHandle(P(0, 0), P(20, 0), P(20, 8), P(0, 8), P(10, 3)), 9);
    EXPECT_EQ(HitTestFrameHandle(p0, p1, p2, p3, P(50, 40)), 0);
    EXPECT_EQ(CornerHandleCode(3), 5);
    EXPECT_EQ(CornerHandleCode(5), 0);
}

TEST(DragFrameHandleFree, ACornerAcrossTheDiagonalLandsOnIt)
{
    POINT p0 = P(0, 0), p1 = P(100, 0), p2 = P(100, 100), p3 = P(0, 100);
    DragFrameHandle(p0, p1, p2, p3, 5, P(30, 50), 1);
    EXPECT_EQ(p2.x, 40); // the foot on the diagonal p1-p3
    EXPECT_EQ(p2.y, 60);
    // Beyond a neighbour the corner lands on that neighbour.
    p0 = P(0, 0), p1 = P(100, 0), p2 = P(100, 100), p3 = P(0, 100);
    DragFrameHandle(p0, p1, p2, p3, 5, P(-80, 140), 1);
    EXPECT_EQ(p2.x, 0);
    EXPECT_EQ(p2.y, 100);
}

TEST(DragFrameHandleFree, ANeighbourAtTheOriginCountsInTheBox)
{
    // The neighbours of p1 are p0 = (0, 0) and p2; dragged across the
    // diagonal p0-p2, p1's foot lies inside their box and must stay there
    // rather than jump to a neighbour.
    POINT p0 = P(0, 0), p1 = P(200, 0), p2 = P(200, 100), p3 = P(0, 100);
    DragFrameHandle(p0, p1, p2, p3, 3, P(60, 80), 1);
    EXPECT_EQ(p1.x, 80);
    EXPECT_EQ(p1.y, 40);
    // And a foot beyond the origin neighbour lands on it.
    p0 = P(0, 0), p1 = P(200, 0), p2 = P(200, 100), p3 = P(0, 100);
    DragFrameHandle(p0, p1, p2, p3, 3, P(-90, 60), 1);
    EXPECT_EQ(p1.x, 0);
    EXPECT_EQ(p1.y, 0);
}

TEST(DragFrameHandleConstrained, CornersAndSidesKeepTheFrameConvex)
{
    POINT p0 = P(0, 0), p1 = P(100, 0), p2 = P(100, 100), p3 = P(0, 100);
    // A corner drag moves its neighbours along the lines to the opposite
    // corner: the rectangle stays a rectangle.
    DragFrameHandle(p0, p1, p2, p3, 5, P(150, 120), 0);
    EXPECT_EQ(p2.x, 150);
    EXPECT_EQ(p2.y, 120);
    EXPECT_EQ(p1.x, 150);
    EXPECT_EQ(p1.y, 0);
    EXPECT_EQ(p3.x, 0);
    EXPECT_EQ(p3.y, 120);
    EXPECT_EQ(p0.x, 0);
    // A side whose middle does not move changes nothing.
    DragFrameHandle(p0, p1, p2, p3, 4, P(150, 60), 0);
    EXPECT_EQ(p1.x, 150);
    EXPECT_EQ(p2.y, 120);
    // A side moved outward slides along its neighbours.
    DragFrameHandle(p0, p1, p2, p3, 4, P(170, 60), 0);
    EXPECT_EQ(p1.x, 170);
    EXPECT_EQ(p2.x, 170);
    EXPECT_EQ(p2.y, 120);
    // The centre moves all four corners.
    DragFrameHandle(p0, p1, p2, p3, 9, P(95, 70), 0);
    EXPECT_EQ(p0.x, 10);
    EXPECT_EQ(p0.y, 10);
    EXPECT_EQ(p2.x, 180);
}

TEST(NodeTypes, ClassifyByDirectionAndLength)
{
    const POINT node = P(1000, 1000);
    EXPECT_EQ(ClassifyNodeType(P(0, 1000), node, P(1000 + 1000 - 395, 1000)), 1);
    EXPECT_EQ(ClassifyNodeType(P(0, 1000), node, P(1000 + 1000 - 396, 1000)), 2);
    EXPECT_EQ(ClassifyNodeType(P(0, 1000), node, P(500, 1000)), 3);
    EXPECT_EQ(ClassifyNodeType(node, node, P(500, 1000)), 3);
    POINT a{}, b{};
    ApplyNodeType(3, node, node, P(1300, 1400), &a, &b);
    EXPECT_EQ(a.x, 700);
    EXPECT_EQ(a.y, 600);
    EXPECT_EQ(b.x, 1300);
    const POINT dragged = GetOppositeControlPoint(2, P(0, 1000), node, node);
    EXPECT_EQ(dragged.x, node.x);
    EXPECT_EQ(dragged.y, node.y);
}

} // namespace
