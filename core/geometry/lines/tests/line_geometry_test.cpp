/*
 * Checks the direction angle, intersection, dilation, ratio and radial monotony helpers, then the
 * perspective map between two four-cornered figures. Most cases use small integer figures whose
 * answers can be worked by hand, so they compare exactly; mapped points may differ by one unit.
 * The intersection tests also pin what is left in the output point when there is no crossing. No
 * state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "kmf/internal/geometry/line_geometry.h"
#include "kmf/internal/geometry/perspective_map.h"
#include "kmf/internal/geometry/poly_flatten.h"

namespace {

bool LineEq(const POINT& a, const POINT& b)
{
    return a.x == b.x && a.y == b.y;
}

TEST(LineGeometry, DirectionAngles)
{
    const POINT o{0, 0};
    EXPECT_FLOAT_EQ(mrGetAngleRad(o, POINT{10, 0}), 0.0f);
    // The y axis grows downwards, so the point above the origin, (0, -10), is a quarter turn and
    // the one below it three quarters: angles run counter-clockwise as seen on screen.
    EXPECT_FLOAT_EQ(mrGetAngleRad(o, POINT{0, -10}), static_cast<float>(std::numbers::pi / 2));
    EXPECT_FLOAT_EQ(mrGetAngleRad(o, POINT{-10, 0}), static_cast<float>(std::numbers::pi));
    EXPECT_FLOAT_EQ(mrGetAngleRad(o, POINT{0, 10}), static_cast<float>(3 * std::numbers::pi / 2));
    EXPECT_FLOAT_EQ(mrGetAngleRad(o, POINT{10, 10}), static_cast<float>(7 * std::numbers::pi / 4));
    EXPECT_FLOAT_EQ(mrGetAngleRad(o, o), 0.0f);
    // The true angle is only 5e-10 short of 2 pi, far less than the float spacing there, so simple
    // rounding to float would give the full turn that this strict comparison rejects.
    EXPECT_LT(mrGetAngleRad(o, POINT{2000000000, 1}),
              static_cast<float>(2 * std::numbers::pi)); // stays below a full turn
    EXPECT_NEAR(mrGetAngle(o, POINT{10, -10}), 45.0f, 1e-4);
    // The whole-degree result is rounded and not wrapped, so 360 is a possible value beside 0.
    EXPECT_EQ(mrGetIAngle(o, POINT{1000, 5}), 360); // 359.71 degrees
    EXPECT_EQ(mrGetIAngle(o, POINT{-10, 0}), 180);
    const tagFPOINT fa{0, 0}, fb{10, 10};
    EXPECT_DOUBLE_EQ(mrGetAngleRadF(&fa, &fb), 7 * std::numbers::pi / 4);
}

// The return value tells whether the segments meet, but the output point is written on a miss too:
// a sentinel for parallel or zero-length input, otherwise the crossing of the extended lines.
TEST(LineGeometry, SegmentIntersectionEndpointRules)
{
    POINT out;
    // Shared end point of collinear overlapping segments.
    EXPECT_EQ(GetIntersect(POINT{0, 0}, POINT{10, 0}, POINT{0, 0}, POINT{5, 0}, out), 1);
    EXPECT_TRUE(LineEq(out, POINT{0, 0}));
    // Collinear segments overlap in many points; the shared end point (10, 0) is what gives a
    // single answer here.
    EXPECT_EQ(GetIntersect(POINT{0, 0}, POINT{10, 0}, POINT{3, 0}, POINT{10, 0}, out), 1);
    EXPECT_TRUE(LineEq(out, POINT{10, 0}));
    // Parallel and degenerate segments.
    EXPECT_EQ(GetIntersect(POINT{0, 0}, POINT{10, 0}, POINT{0, 5}, POINT{10, 5}, out), 0);
    EXPECT_TRUE(LineEq(out, POINT{kNoIntersection, kNoIntersection}));
    EXPECT_EQ(GetIntersect(POINT{0, 0}, POINT{0, 0}, POINT{0, 5}, POINT{10, 5}, out), 0);
    EXPECT_TRUE(LineEq(out, POINT{kNoIntersection, kNoIntersection}));
    // Segments that do not reach each other: out on the extension.
    EXPECT_EQ(GetIntersect(POINT{0, 0}, POINT{10, 0}, POINT{20, -5}, POINT{20, 5}, out), 0);
    EXPECT_TRUE(LineEq(out, POINT{20, 0}));
    // t exactly 1 and u exactly 0.
    EXPECT_EQ(GetIntersect(POINT{0, 0}, POINT{10, 0}, POINT{10, -5}, POINT{10, 5}, out), 1);
    EXPECT_TRUE(LineEq(out, POINT{10, 0}));
    EXPECT_EQ(GetIntersect(POINT{0, -5}, POINT{0, 5}, POINT{0, 0}, POINT{10, 0}, out), 1);
    EXPECT_EQ(GetIntersect(POINT{0, 0}, POINT{10, 10}, POINT{0, 10}, POINT{10, 0}, out), 1);
    EXPECT_TRUE(LineEq(out, POINT{5, 5}));

    tagFCPOINT od;
    // The crossing lies at a third of the first segment, a fraction binary cannot hold exactly, so
    // x is compared with a tolerance of a few last places.
    EXPECT_EQ(GetIntersectD({0, 0}, {3, 0}, {1, -1}, {1, 1}, od), 1);
    EXPECT_DOUBLE_EQ(od.x, 1.0);
    EXPECT_EQ(GetIntersectD({0, 0}, {3, 0}, {0, 1}, {3, 1}, od), 0);
    EXPECT_EQ(od.x, kNoIntersectionD);
    tagFPOINT of;
    EXPECT_EQ(GetIntersectF({0, 0}, {3, 0}, {0, 1}, {3, 1}, of), 0);
    EXPECT_EQ(of.x, kNoIntersectionF);
}

// Inputs are treated as endless lines and no hit flag is read, so the sentinel in x is the sign of
// parallel lines.
TEST(LineGeometry, LineIntersectionTruncates)
{
    POINT out;
    const POINT c{0, 0}, d{10, 0};
    POINT a{2, -9}, b{3, 1}; // crosses y = 0 at x = 2.9
    GetLineIntersection(&a, &b, &c, &d, &out);
    EXPECT_TRUE(LineEq(out, POINT{2, 0}));
    a = {-2, -9};
    b = {-3, 1}; // at x = -2.9: toward zero
    GetLineIntersection(&a, &b, &c, &d, &out);
    EXPECT_TRUE(LineEq(out, POINT{-2, 0}));
    a = {0, 5};
    b = {10, 5};
    GetLineIntersection(&a, &b, &c, &d, &out);
    EXPECT_EQ(out.x, kNoIntersection);
    // A crossing far beyond the 32-bit range saturates instead of wrapping.
    a = {0, 1};
    b = {2000000000, 0};
    const POINT e{0, 5}, f{10, 5}; // crosses at x = -8e9
    POINT g{0, 0};
    // Along this line y falls by 1 over 2e9 units, so it meets y = 0 at x = 2e9, which still fits
    // in 32 bits.
    GetLineIntersection(&a, &b, &g, &d, &out);
    EXPECT_EQ(out.x, 2000000000);
    GetLineIntersection(&a, &b, &e, &f, &out);
    EXPECT_EQ(out.x, INT32_MIN);
}

TEST(LineGeometry, DilateSquareAndRatio)
{
    EXPECT_TRUE(LineEq(DilateLine(POINT{0, 0}, POINT{10, 20}, 0.5), POINT{5, 10}));
    EXPECT_TRUE(LineEq(DilateLine(POINT{0, 0}, POINT{10, 20}, 2.0), POINT{20, 40}));
    // The third argument has two meanings. Above, 0.5 and 2.0 multiplied the length; here 5 is
    // itself the new length, since a factor of 5 would give (50, 0).
    EXPECT_TRUE(LineEq(DilateLine(POINT{0, 0}, POINT{10, 0}, 5), POINT{5, 0}));
    EXPECT_TRUE(LineEq(DilateLine(POINT{0, 0}, POINT{0, 10}, -5), POINT{0, -5}));
    // The input is 50 long with direction (0.6, 0.8), so length 100 ends at (60, 80).
    EXPECT_TRUE(LineEq(DilateLine(POINT{0, 0}, POINT{30, 40}, 100), POINT{60, 80}));
    // Two equal points have no direction; the length is then laid off along +x.
    EXPECT_TRUE(LineEq(DilateLine(POINT{3, 4}, POINT{3, 4}, 7), POINT{10, 4}));

    // The second point is the middle of one side, not a corner: 10 units from the centre gives a
    // square of side 20.
    POINT c{10, 10}, side{20, 10}, o1, o2, o3, o4;
    mrCountRectFromCenterAndAngle(&c, &side, &o1, &o2, &o3, &o4);
    EXPECT_TRUE(LineEq(o1, POINT{0, 20}));
    EXPECT_TRUE(LineEq(o2, POINT{20, 20}));
    EXPECT_TRUE(LineEq(o3, POINT{20, 0}));
    EXPECT_TRUE(LineEq(o4, POINT{0, 0}));
    EXPECT_EQ((o2.x + o3.x) / 2, side.x);
    EXPECT_EQ((o2.y + o3.y) / 2, side.y);

    int w = 50, h = 50;
    // The size is fitted into the given box with its proportions kept: the smaller of 50/200 and
    // 50/100 wins, giving 50 by 25. The second case shows that it also enlarges, by 1.5.
    Size2SizeRatio(200, 100, w, h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 25);
    w = 300;
    h = 300;
    Size2SizeRatio(100, 200, w, h);
    EXPECT_EQ(w, 150);
    EXPECT_EQ(h, 300);
}

TEST(LineGeometry, RadialMonotony)
{
    BYTE fill[36] = {};
    const float half = 0.5f;
    // One half on each axis of the 200-unit box puts the centre at (100, 100), the point the
    // figures below are built around.
    std::memcpy(fill + 20, &half, 4);
    std::memcpy(fill + 24, &half, 4);
    const auto* fs = reinterpret_cast<const tagMORFILLSTYLEDATA*>(fill);
    const tagRECT box{0, 0, 200, 200};
    auto test = [&](std::vector<POINT> pts) {
        INT count = static_cast<INT>(pts.size());
        // The record only points at the local vector and count, so it must not outlive this call.
        MSPPOLY p{pts.data(), &count, 1};
        return IsRadiallyMonotone(&p, fs, &box);
    };
    std::vector<POINT> octagon;
    for (int i = 0; i < 8; ++i)
        octagon.push_back({static_cast<LONG>(100 + 80 * std::cos(i * std::numbers::pi / 4)),
                           static_cast<LONG>(100 - 80 * std::sin(i * std::numbers::pi / 4))});
    EXPECT_EQ(test(octagon), 1);
    std::vector<POINT> reversed(octagon.rbegin(), octagon.rend());
    EXPECT_EQ(test(reversed), 1);
    // A C shape curled around the centre: out along the outer arc, back along
    // the inner one.
    std::vector<POINT> c;
    // The angle climbs to 270 degrees on this arc and falls back on the next, so a ray from the
    // centre crosses the outline twice.
    for (int i = 0; i <= 6; ++i)
        c.push_back({static_cast<LONG>(100 + 90 * std::cos(i * std::numbers::pi / 4)),
                     static_cast<LONG>(100 - 90 * std::sin(i * std::numbers::pi / 4))});
    for (int i = 6; i >= 0; --i)
        c.push_back({static_cast<LONG>(100 + 40 * std::cos(i * std::numbers::pi / 4)),
                     static_cast<LONG>(100 - 40 * std::sin(i * std::numbers::pi / 4))});
    EXPECT_EQ(test(c), 0);
}

class Perspective : public ::testing::Test {
protected:
    // Array references fix both corner lists at four entries; corner i of q corresponds to corner
    // i of r, so both must be listed in the same order.
    POINT Map(const POINT (&q)[4], const POINT (&r)[4], POINT p)
    {
        return PerspectiveMapPoint(&q[0], &q[1], &q[2], &q[3], &r[0], &r[1], &r[2], &r[3], &p);
    }
};

TEST_F(Perspective, IdentityAndCorners)
{
    // No two sides are parallel, so both pairs of opposite sides have a finite vanishing point.
    const POINT q[4] = {{0, 0}, {1000, 100}, {900, 900}, {50, 1000}};
    for (POINT p : {POINT{500, 500}, POINT{100, 200}, POINT{800, 700}}) {
        const POINT m = Map(q, q, p);
        EXPECT_NEAR(m.x, p.x, 1);
        EXPECT_NEAR(m.y, p.y, 1);
    }
    const POINT r[4] = {{10, 10}, {2000, -50}, {1800, 1500}, {-30, 1200}};
    for (int i = 0; i < 4; ++i) {
        const POINT m = Map(q, r, q[i]);
        EXPECT_NEAR(m.x, r[i].x, 1) << i;
        EXPECT_NEAR(m.y, r[i].y, 1) << i;
    }
}

TEST_F(Perspective, RectangleToWiderRectangle)
{
    const POINT q[4] = {{100, 100}, {500, 100}, {500, 400}, {100, 400}};
    const POINT r[4] = {{100, 100}, {900, 100}, {900, 400}, {100, 400}};
    // The width doubles from x = 100, so 250 becomes 100 + 2 * 150 = 400, while y stays.
    const POINT m = Map(q, r, POINT{250, 330});
    EXPECT_NEAR(m.x, 400, 1);
    EXPECT_NEAR(m.y, 330, 1);
}

TEST_F(Perspective, TrapezoidAndEdges)
{
    // Q0Q1 parallel to Q2Q3: one vanishing point, the other direction parallel.
    const POINT q[4] = {{0, 0}, {1000, 0}, {800, 1000}, {200, 1000}};
    const POINT r[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    const POINT top = Map(q, r, POINT{500, 0});
    EXPECT_NEAR(top.y, 0, 1);
    EXPECT_NEAR(top.x, 500, 1);
    const POINT bottom = Map(q, r, POINT{500, 1000});
    EXPECT_NEAR(bottom.y, 1000, 1);
    const POINT mid = Map(q, r, POINT{500, 500});
    EXPECT_NEAR(mid.x, 500, 1);
    // A point on the slanted edge Q1Q2 lands on the right edge.
    const POINT onEdge = Map(q, r, POINT{900, 500});
    EXPECT_NEAR(onEdge.x, 1000, 1);
    // Half height is expected to stay half height. A true projective map would instead send the
    // crossing of the diagonals, (500, 625), to the middle, so the parallel direction is measured
    // linearly.
    EXPECT_NEAR(onEdge.y, 500, 1);
}

TEST_F(Perspective, NearlyParallelEdges)
{
    // Vanishing points far outside the 32-bit range.
    const POINT q[4] = {{0, 0}, {1000000, 0}, {1000000, 1000001}, {0, 1000000}};
    // The bottom edge rises 1 unit in 1000000, so it meets the top edge's line near x = -1e12.
    const POINT m = Map(q, q, POINT{500000, 500000});
    EXPECT_NEAR(m.x, 500000, 1);
    EXPECT_NEAR(m.y, 500000, 1);
}

} // namespace
