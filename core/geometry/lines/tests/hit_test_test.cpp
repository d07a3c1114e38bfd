#include <gtest/gtest.h>

#include <cmath>

#include "kmf/internal/geometry/hit_test.h"

namespace {

bool HitEq(const POINT& a, const POINT& b)
{
    return a.x == b.x && a.y == b.y;
}

TEST(HitTest, IsOnPoint)
{
    EXPECT_EQ(IsOnPoint(5, 5, 5, 5, 0), 1);
    EXPECT_EQ(IsOnPoint(5, 5, 6, 5, 0), 0);
    EXPECT_EQ(IsOnPoint(POINT{0, 0}, POINT{3, -3}, 3), 1); // exactly the tolerance still hits
    EXPECT_EQ(IsOnPoint(POINT{0, 0}, POINT{4, 0}, 3), 0);
    EXPECT_EQ(IsOnPoint(INT32_MIN, 0, INT32_MAX, 0, 5), 0); // no overflow
}

TEST(HitTest, SegmentDistanceAndWindow)
{
    const POINT a{0, 0}, b{100, 0};
    struct Row {
        POINT p;
        int hit;
    };
    for (const Row r : {Row{{50, 4}, 1},
                        {{50, 5}, 0},
                        {{50, -5}, 0},
                        {{104, 0}, 1},
                        {{105, 0}, 0},
                        {{-4, 0}, 1},
                        {{-5, 0}, 0},
                        {{104, 4}, 1}}) {
        EXPECT_EQ(IsOnLine(a, b, r.p, 5, nullptr), r.hit) << r.p.x << "," << r.p.y;
        const POINT poly[3] = {{-1000, 500}, a, b};
        EXPECT_EQ(mrIsOnPolyLine(poly + 1, 2, r.p, 5), r.hit);
    }
    // Diagonal: the distance from (0, 10) to the line y = x is 7.07.
    EXPECT_EQ(IsOnLine(POINT{0, 0}, POINT{100, 100}, POINT{0, 10}, 8, nullptr), 1);
    EXPECT_EQ(IsOnLine(POINT{0, 0}, POINT{100, 100}, POINT{0, 10}, 7, nullptr), 0);
    // A zero-length segment never hits, not even its own point.
    EXPECT_EQ(IsOnLine(POINT{7, 7}, POINT{7, 7}, POINT{7, 7}, 10, nullptr), 0);
    const POINT single[1] = {{7, 7}};
    EXPECT_EQ(mrIsOnPolyLine(single, 1, POINT{7, 7}, 10), 0);
    POINT near{};
    ASSERT_EQ(IsOnLine(POINT{0, 0}, POINT{100, 100}, POINT{0, 10}, 8, &near), 1);
    EXPECT_TRUE(HitEq(near, POINT{5, 5}));
}

// Coordinates may take the whole 32-bit range: the cross product of a
// diagonal across it needs more than 64 bits.
TEST(HitTest, SegmentAcrossTheWholeRange)
{
    const POINT a{INT32_MIN, INT32_MIN}, b{INT32_MAX, INT32_MAX};
    // A corner of the segment's box lies 3 * 10^9 units from the line.
    EXPECT_EQ(IsOnLine(a, b, POINT{INT32_MAX, INT32_MIN}, 2, nullptr), 0);
    EXPECT_EQ(IsOnLine(a, b, POINT{INT32_MIN, INT32_MAX}, 2, nullptr), 0);
    EXPECT_EQ(IsOnLine(a, b, POINT{INT32_MAX - 1, INT32_MAX - 1}, 1, nullptr), 1);
    EXPECT_EQ(IsOnLine(a, b, POINT{INT32_MAX, INT32_MAX - 4}, 2, nullptr), 0);
    EXPECT_EQ(IsOnLine(a, b, POINT{INT32_MAX, INT32_MAX - 4}, 3, nullptr), 1); // 2.83 from the line
    const POINT poly[2] = {a, b};
    EXPECT_EQ(mrIsOnPolyLine(poly, 2, POINT{INT32_MAX, INT32_MIN}, 2), 0);
}

TEST(HitTest, ToLine)
{
    POINT out;
    ToLine(POINT{10, 0}, POINT{10, 50}, POINT{3, 7}, out);
    EXPECT_TRUE(HitEq(out, POINT{10, 7}));
    ToLine(POINT{0, 20}, POINT{50, 20}, POINT{3, 7}, out);
    EXPECT_TRUE(HitEq(out, POINT{3, 20}));
    ToLine(POINT{4, 4}, POINT{4, 4}, POINT{3, 7}, out);
    EXPECT_TRUE(HitEq(out, POINT{4, 7}));
    ToLine(POINT{0, 0}, POINT{10, 10}, POINT{0, 10}, out);
    EXPECT_TRUE(HitEq(out, POINT{5, 5}));
    ToLine(POINT{0, 0}, POINT{-10, 10}, POINT{-10, 0}, out); // foot (-5, 5)
    EXPECT_TRUE(HitEq(out, POINT{-5, 5}));
}

TEST(HitTest, Bezier)
{
    // Symmetric arch; its point at 0.5 is (500, 750).
    const POINT p0{0, 0}, p1{0, 1000}, p2{1000, 1000}, p3{1000, 0};
    float t = -1;
    POINT near{};
    ASSERT_EQ(IsOnBezier(p0, p1, p2, p3, POINT{500, 752}, 5, &t, &near), 1);
    EXPECT_NEAR(t, 0.5f, 0.01f);
    EXPECT_NEAR(near.x, 500, 2);
    EXPECT_NEAR(near.y, 750, 2);
    EXPECT_EQ(IsOnBezier(p0, p1, p2, p3, POINT{500, 700}, 5, nullptr, nullptr), 0);
    EXPECT_EQ(IsOnBezier(p0, p1, p2, p3, POINT{2000, 0}, 5, &t, nullptr), 0); // outside the box
    // Far from the origin the test still measures in units, not float steps.
    const POINT o{300000, 280000};
    const POINT q0{o.x, o.y}, q1{o.x, o.y + 1000}, q2{o.x + 1000, o.y + 1000}, q3{o.x + 1000, o.y};
    EXPECT_EQ(IsOnBezier(q0, q1, q2, q3, POINT{o.x + 500, o.y + 752}, 5, nullptr, nullptr), 1);
    EXPECT_EQ(IsOnBezier(q0, q1, q2, q3, POINT{o.x + 500, o.y + 700}, 5, nullptr, nullptr), 0);

    const tagFCPOINT curve[4] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
    const tagFCPOINT start{0, 0};
    float td = -1;
    EXPECT_EQ(IsOnBezierD(curve, &start, 5, &td, nullptr), 0); // a hit next to an end, parameter asked
    EXPECT_FLOAT_EQ(td, 0.0f);
    EXPECT_EQ(IsOnBezierD(curve, &start, 5, nullptr, nullptr), 1);
    const tagFCPOINT mid{500, 751};
    tagFCPOINT nd{};
    ASSERT_EQ(IsOnBezierD(curve, &mid, 5, &td, &nd), 1);
    EXPECT_NEAR(nd.x, 500, 1);
    EXPECT_NEAR(nd.y, 750, 1);
}

TEST(HitTest, InsideSquareAndVertexLevels)
{
    const POINT c0{0, 0}, c1{100, 0}, c2{100, 100}, c3{0, 100};
    EXPECT_EQ(IsInside4P(c0, c1, c2, c3, POINT{50, 50}), 1);
    EXPECT_EQ(IsInside4P(c0, c1, c2, c3, POINT{100, 50}), 1); // right edge
    EXPECT_EQ(IsInside4P(c0, c1, c2, c3, POINT{0, 50}), 0);   // left edge
    EXPECT_EQ(IsInside4P(c0, c1, c2, c3, POINT{150, 50}), 0);
    EXPECT_EQ(IsInside4P(c3, c2, c1, c0, POINT{50, 50}), 1); // either winding
    EXPECT_EQ(IsInside3P(POINT{0, 0}, POINT{100, 0}, POINT{0, 100}, POINT{20, 20}), 1);
    EXPECT_EQ(IsInside3P(POINT{0, 0}, POINT{100, 0}, POINT{0, 100}, POINT{80, 80}), 0);
    EXPECT_EQ(IsInsidePolygon(nullptr, 0, &c0), 0);
    const POINT two[2] = {{0, 0}, {100, 100}};
    const POINT q{10, 50};
    EXPECT_EQ(IsInsidePolygon(two, 2, &q), 0);

    struct Row {
        std::vector<POINT> poly;
        POINT p;
        int inside;
    };
    const std::vector<Row> rows = {
        // the outline passes through the horizontal at a vertex right of p
        {{{50, 0}, {100, 50}, {50, 100}, {0, 50}}, {20, 50}, 1},
        {{{50, 0}, {100, 50}, {50, 100}, {0, 50}}, {-20, 50}, 0},
        // a notch from above touches the horizontal at (50, 40)
        {{{0, 0}, {50, 40}, {100, 0}, {100, 100}, {0, 100}}, {20, 40}, 1},
        // a notch from below touches it at (50, 60)
        {{{0, 0}, {100, 0}, {100, 100}, {50, 60}, {0, 100}}, {20, 60}, 1},
        // a spike up to the horizontal, outside the outline
        {{{0, 100}, {50, 40}, {100, 100}}, {20, 40}, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsInsidePolygon(r.poly.data(), static_cast<int>(r.poly.size()), &r.p), r.inside)
            << r.p.x << "," << r.p.y;
}

TEST(HitTest, SideRedundancyAndRectangles)
{
    EXPECT_GT(DetectSide(POINT{0, 0}, POINT{10, 0}, POINT{20, 10}), 0);
    EXPECT_LT(DetectSide(POINT{0, 0}, POINT{10, 0}, POINT{20, -10}), 0);
    EXPECT_EQ(DetectSide(POINT{0, 0}, POINT{10, 0}, POINT{20, 0}), 0);

    const POINT a{0, 0}, m{1, 1}, b{2, 2}, far{3, 3};
    EXPECT_EQ(IsRedundantViewPoint(&a, &m, &b), 1);
    EXPECT_EQ(IsRedundantViewPoint(&a, &m, &far), 0);
    EXPECT_EQ(IsRedundantViewPoint(&far, &m, &b), 0);
    EXPECT_EQ(IsRedundantViewPoint(&far, &m, &m), 1);

    tagRECT out{};
    const tagRECT r1{0, 0, 10, 10}, r2{10, 2, 20, 8}, r3{11, 0, 20, 10};
    ASSERT_EQ(GetRectIntersection(&out, &r1, &r2), 1);
    EXPECT_EQ(out.left, 10);
    EXPECT_EQ(out.right, 10);
    EXPECT_EQ(out.top, 2);
    EXPECT_EQ(out.bottom, 8);
    out = tagRECT{-1, -1, -1, -1};
    EXPECT_EQ(GetRectIntersection(&out, &r1, &r3), 0);
    EXPECT_EQ(out.left, -1);
    const tagRECT u1{10, 10, 0, 0}, u2{15, 5, 5, 15}; // unnormalised
    ASSERT_EQ(GetRectIntersection(&out, &u1, &u2), 1);
    EXPECT_EQ(out.left, 5);
    EXPECT_EQ(out.top, 5);
    EXPECT_EQ(out.right, 10);
    EXPECT_EQ(out.bottom, 10);
    EXPECT_EQ(GetRectIntersection(nullptr, &r1, &r2), 1);
}

} // namespace
