/*
 * Checks the Bezier editing, fitting and nearest-point functions against plain double arithmetic.
 * Cubic evaluates a curve directly and Casteljau splits one, so the expected values don't come
 * from the functions under test. Integer results are compared after rounding, or with a tolerance
 * that leaves room for it. Fitted lines come back as parallel point and type arrays: 1 starts a
 * straight segment, 2, 3 and 4 mark a cubic's start and its two controls, and 100 marks the last
 * point. Release differs by source: delete[] for subdivided curves and the ellipse, std::free for
 * FitBezierCurve's arrays, Delete for SmoothIt's record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kmf/internal/geometry/bezier_edit.h"
#include "curves/bezier_nearest.h"
#include "curves/curve_fit.h"
#include "kmf/internal/geometry/mega_ppline.h"

namespace {

bool EditEq(const POINT& a, const POINT& b)
{
    return a.x == b.x && a.y == b.y;
}

// Sums the four control points with their Bernstein weights, so v must hold four points. At t = 0
// and t = 1 all weights but one vanish and the result is v[0] or v[3].
tagFCPOINT Cubic(const tagFCPOINT* v, double t)
{
    const double s = 1 - t;
    return {s * s * s * v[0].x + 3 * t * s * s * v[1].x + 3 * t * t * s * v[2].x + t * t * t * v[3].x,
            s * s * s * v[0].y + 3 * t * s * s * v[1].y + 3 * t * t * s * v[2].y + t * t * t * v[3].y};
}

TEST(BezierEdit, DragAtHalf)
{
    POINT c1{0, 1000}, c2{1000, 1000};
    DragBezier(c1, c2, 0.5f, POINT{30, -60});
    // At 0.5 the two inner controls weigh 3/8 each, 3/4 together. To move the curve point by (30,
    // -60) both must move by 4/3 of that, (40, -80), which takes y from 1000 to 920.
    EXPECT_TRUE(EditEq(c1, POINT{40, 920}));
    EXPECT_TRUE(EditEq(c2, POINT{1040, 920}));
    // At another parameter the curve point moves by the offset.
    const tagFCPOINT before[4] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
    POINT d1{0, 1000}, d2{1000, 1000};
    DragBezier(d1, d2, 0.3f, POINT{100, 50});
    const tagFCPOINT after[4] = {{0, 0}, {double(d1.x), double(d1.y)}, {double(d2.x), double(d2.y)}, {1000, 0}};
    // Both evaluations use the float 0.3f that DragBezier was given, so the parameter is the same
    // on all sides. The tolerance of 1 below absorbs the rounding of the moved controls to
    // integers.
    const tagFCPOINT pb = Cubic(before, 0.3f), pa = Cubic(after, 0.3f);
    EXPECT_NEAR(pa.x - pb.x, 100, 1);
    EXPECT_NEAR(pa.y - pb.y, 50, 1);
}

// De Casteljau by hand, in doubles.
void Casteljau(const tagFCPOINT* v, double t, tagFCPOINT* left, tagFCPOINT* right)
{
    auto lerp = [t](tagFCPOINT a, tagFCPOINT b) { return tagFCPOINT{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; };
    const tagFCPOINT p01 = lerp(v[0], v[1]), p12 = lerp(v[1], v[2]), p23 = lerp(v[2], v[3]);
    const tagFCPOINT p012 = lerp(p01, p12), p123 = lerp(p12, p23);
    const tagFCPOINT m = lerp(p012, p123);
    left[0] = v[0], left[1] = p01, left[2] = p012, left[3] = m;
    right[0] = m, right[1] = p123, right[2] = p23, right[3] = v[3];
}

TEST(BezierEdit, BreakAgainstDeCasteljau)
{
    const POINT p0{0, 0}, p1{101, 1003}, p2{1201, 997}, p3{1000, -5};
    // The same controls as p0 to p3, in doubles. Their odd coordinates make the split points fall
    // between integers, so rounding is tested too.
    const tagFCPOINT v[4] = {{0, 0}, {101, 1003}, {1201, 997}, {1000, -5}};
    tagFCPOINT left[4], right[4];
    for (double t : {0.5, 0.25, 0.8}) {
        Casteljau(v, t, left, right);
        POINT a, b, c, d;
        const POINT m = BreakBezier(p0, p1, p2, p3, a, b, c, d, t);
        EXPECT_EQ(m.x, std::lround(left[3].x)) << t;
        EXPECT_EQ(m.y, std::lround(left[3].y)) << t;
        // a and b are the inner controls of the left half, c and d those of the right. At t = 0.5
        // the first left control has x = 50.5, which lround takes away from zero to 51, so a
        // truncating split would fail here.
        EXPECT_EQ(a.x, std::lround(left[1].x));
        EXPECT_EQ(b.y, std::lround(left[2].y));
        EXPECT_EQ(c.x, std::lround(right[1].x));
        EXPECT_EQ(d.y, std::lround(right[2].y));
        tagFCPOINT da, db, dc, dd;
        const tagFCPOINT dm = BreakBezierD(v[0], v[1], v[2], v[3], da, db, dc, dd, t);
        EXPECT_NEAR(dm.x, left[3].x, 1e-9);
        EXPECT_NEAR(db.y, left[2].y, 1e-9);
        EXPECT_NEAR(dc.x, right[1].x, 1e-9);
    }
    POINT a, b, c, d;
    // Splitting at 0 collapses the left half onto p0 and leaves the right half with the original
    // controls p1 and p2.
    EXPECT_TRUE(EditEq(BreakBezier(p0, p1, p2, p3, a, b, c, d, 0), p0));
    EXPECT_TRUE(EditEq(a, p0) && EditEq(b, p0) && EditEq(c, p1) && EditEq(d, p2));
    EXPECT_TRUE(EditEq(BreakBezier(p0, p1, p2, p3, a, b, c, d, 1), p3));
}

TEST(BezierEdit, SubdivideAndFlatten30)
{
    const POINT curve[4] = {{0, 0}, {0, 900}, {900, 900}, {900, 0}};
    // The second argument is the number of split points, not of pieces. One split gives two cubics
    // that share a joint: seven points, with the joint at index 3.
    POINT* one = SubdivideBezier(curve, 1);
    ASSERT_NE(one, nullptr);
    POINT a, b, c, d;
    EXPECT_TRUE(EditEq(one[3], BreakBezier(curve[0], curve[1], curve[2], curve[3], a, b, c, d, 0.5)));
    EXPECT_TRUE(EditEq(one[0], curve[0]));
    EXPECT_TRUE(EditEq(one[6], curve[3]));
    delete[] one;
    POINT* three = SubdivideBezier(curve, 3);
    ASSERT_NE(three, nullptr);
    const tagFCPOINT v[4] = {{0, 0}, {0, 900}, {900, 900}, {900, 0}};
    for (int k = 1; k <= 3; ++k) {
        // Three splits give four cubics, whose joints sit at indices 3, 6 and 9 and at parameters
        // 1/4, 2/4 and 3/4. For k = 1 the curve point is (140.625, 506.25); the tolerance of 2
        // leaves room for integer rounding.
        const tagFCPOINT want = Cubic(v, k / 4.0);
        EXPECT_NEAR(three[3 * k].x, want.x, 2) << k;
        EXPECT_NEAR(three[3 * k].y, want.y, 2) << k;
    }
    delete[] three;
    EXPECT_EQ(SubdivideBezier(curve, 0), nullptr);

    // Thirty steps need 31 points, and both ends must come out exactly as passed in.
    POINT out[31];
    FlattenBezier30(out, -7, 3, 100, 400, 500, -90, 1001, 17);
    EXPECT_TRUE(EditEq(out[0], POINT{-7, 3}));
    EXPECT_TRUE(EditEq(out[30], POINT{1001, 17}));
}

TEST(BezierEdit, QuarterArcAndEllipseInSquare)
{
    int sx = 50, sy = 0, cx = 100, cy = 0, ex = 100, ey = 50, ox = 0, oy = 0;
    // The arguments are read and overwritten in place. Going in, s, c and e are the arc's start,
    // corner and end; afterwards c and e hold the cubic's inner controls and o holds the end point
    // (100, 50) that e held before.
    QuarterArcToBezier(&sx, &sy, &cx, &cy, &ex, &ey, &ox, &oy);
    EXPECT_EQ(cx, 78); // 50 + 0.5547 * 50
    EXPECT_EQ(cy, 0);
    EXPECT_EQ(ex, 100);
    EXPECT_EQ(ey, 22); // 50 - 0.5547 * 50
    EXPECT_EQ(ox, 100);
    EXPECT_EQ(oy, 50);

    POINT* pts = nullptr;
    int count = 0;
    POINT* block = CreateEllipseInQuad(0, 0, 100, 0, 100, 100, 0, 100, &pts, &count);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(pts, block);
    // Four quarter arcs of 30 steps share their joints, which gives 4 * 30 + 1 points with the
    // first repeated at the end. The quarters therefore meet at indices 30, 60 and 90, on the
    // midpoints of the square's sides.
    EXPECT_EQ(count, 121);
    EXPECT_TRUE(EditEq(pts[0], POINT{50, 0}));
    EXPECT_TRUE(EditEq(pts[30], POINT{100, 50}));
    EXPECT_TRUE(EditEq(pts[60], POINT{50, 100}));
    EXPECT_TRUE(EditEq(pts[90], POINT{0, 50}));
    EXPECT_TRUE(EditEq(pts[120], POINT{50, 0}));
    for (int i = 0; i < 121; ++i) {
        const double r = std::hypot(pts[i].x - 50.0, pts[i].y - 50.0);
        EXPECT_NEAR(r, 50, 1.5) << i;
    }
    // pts points to the same memory as block, so there is one array to release.
    delete[] block;
}

TEST(CurveFit, TwoPointsForwardsAndBackwards)
{
    const tagFCPOINT fwd[2] = {{0, 0}, {30, 0}};
    tagMEGAPLINE line{};
    // The last argument is compared with squared distances: 4 allows a deviation of 2 units.
    // ArcWithinTolerance passes tol * tol for the same reason.
    FitBezierCurve(&line, fwd, 2, 4);
    ASSERT_EQ(line.nPoints, 2);
    EXPECT_EQ(line.lpTypes[0], 1);
    EXPECT_EQ(line.lpTypes[1], 100);
    EXPECT_TRUE(EditEq(line.lpPoints[1], POINT{30, 0}));
    // The record doesn't release its arrays by itself, so they are freed here before the next fit
    // fills it again.
    std::free(line.lpPoints);
    std::free(line.lpTypes);

    const tagFCPOINT back[2] = {{30, 0}, {0, 0}};
    FitBezierCurve(&line, back, 2, 4);
    // The same segment run from right to left comes out as a cubic rather than a straight line.
    // Its controls lie at thirds of the chord, 30, 20, 10, 0, so the shape is still straight.
    ASSERT_EQ(line.nPoints, 4);
    const INT want[4] = {2, 3, 4, 100};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(line.lpTypes[i], want[i]);
    EXPECT_TRUE(EditEq(line.lpPoints[1], POINT{20, 0}));
    EXPECT_TRUE(EditEq(line.lpPoints[2], POINT{10, 0}));
    std::free(line.lpPoints);
    std::free(line.lpTypes);

    const tagFCPOINT halves[2] = {{-2.5, 2.5}, {40.5, -7.5}};
    FitBezierCurve(&line, halves, 2, 4);
    // Halves round away from zero for both signs: -2.5 becomes -3 and 40.5 becomes 41. The end is
    // looked up through nPoints because the fit may be a line of two points or a cubic of four.
    EXPECT_TRUE(EditEq(line.lpPoints[0], POINT{-3, 3}));
    EXPECT_TRUE(EditEq(line.lpPoints[line.nPoints - 1], POINT{41, -8}));
    std::free(line.lpPoints);
    std::free(line.lpTypes);
}

TEST(CurveFit, ArcWithinTolerance)
{
    std::vector<tagFCPOINT> d;
    for (int i = 0; i <= 200; ++i) {
        const double a = i * 3.0 / 200; // more than half a turn: needs splitting
        d.push_back({1000 * std::cos(a), 1000 * std::sin(a)});
    }
    tagMEGAPLINE line{};
    const double tol = 3;
    FitBezierCurve(&line, d.data(), static_cast<int>(d.size()), tol * tol);
    // Two cubics sharing a joint take 2 * 3 + 1 = 7 points, the least that a split fit can have.
    ASSERT_GE(line.nPoints, 7);
    EXPECT_EQ(line.lpTypes[line.nPoints - 1], 100);
    int segments = 0;
    for (int i = 0; i + 1 < line.nPoints;) {
        ASSERT_EQ(line.lpTypes[i], 2) << i;
        ASSERT_EQ(line.lpTypes[i + 1], 3);
        ASSERT_EQ(line.lpTypes[i + 2], 4);
        // Every fitted point lies near the circle.
        for (int k = 0; k <= 20; ++k) {
            const tagFCPOINT v[4] = {{double(line.lpPoints[i].x), double(line.lpPoints[i].y)},
                                     {double(line.lpPoints[i + 1].x), double(line.lpPoints[i + 1].y)},
                                     {double(line.lpPoints[i + 2].x), double(line.lpPoints[i + 2].y)},
                                     {double(line.lpPoints[i + 3].x), double(line.lpPoints[i + 3].y)}};
            const tagFCPOINT p = Cubic(v, k / 20.0);
            // The 2 units on top of the tolerance allow for the fitted points having been rounded
            // to integers.
            EXPECT_NEAR(std::hypot(p.x, p.y), 1000, tol + 2);
        }
        // The end of one cubic is the start of the next, so the step is three points, not four.
        // The joint carries type 2, or 100 when the line ends there.
        i += 3;
        ++segments;
    }
    EXPECT_GE(segments, 2);
    std::free(line.lpPoints);
    std::free(line.lpTypes);
}

TEST(CurveFit, CoincidentPointsStayFinite)
{
    // With all samples equal the stroke has no length and no direction, so a fit that divided by
    // either could not return (5, 5).
    const tagFCPOINT d[5] = {{5, 5}, {5, 5}, {5, 5}, {5, 5}, {5, 5}};
    tagMEGAPLINE line{};
    FitBezierCurve(&line, d, 5, 1);
    ASSERT_GE(line.nPoints, 2);
    for (int i = 0; i < line.nPoints; ++i) EXPECT_TRUE(EditEq(line.lpPoints[i], POINT{5, 5}));
    std::free(line.lpPoints);
    std::free(line.lpTypes);
}

TEST(SmoothIt, ClosesNearlyClosedStrokes)
{
    // Builds a circle of radius 500 from 40 samples, then adds a last point offset from the first
    // by the given gap.
    auto stroke = [](int endDx, int endDy) {
        std::vector<POINT> p;
        for (int i = 0; i < 40; ++i) {
            const double a = i * 2 * 3.14159265358979 / 40;
            p.push_back(
                {static_cast<LONG>(std::lround(500 * std::cos(a))), static_cast<LONG>(std::lround(500 * std::sin(a)))});
        }
        p.push_back({p[0].x + endDx, p[0].y + endDy});
        return p;
    };
    struct Row {
        int dx, dy, closed;
    };
    // The gap is judged per axis and not by distance: (5, 5) is about 7.1 long and still closes,
    // while (6, 0) is shorter and does not.
    for (const Row r : {Row{5, 5, 1}, {-5, 5, 1}, {6, 0, 0}, {0, -6, 0}}) {
        std::vector<POINT> p = stroke(r.dx, r.dy);
        tagMEGAPLINE out{};
        SmoothIt(p.data(), static_cast<int>(p.size()), 4, &out);
        ASSERT_GE(out.nPoints, 2);
        EXPECT_EQ(out.bClosed, r.closed) << r.dx << "," << r.dy;
        // Closing also moves the ends together, so first and last point are equal exactly when the
        // flag is set.
        EXPECT_EQ(EditEq(out.lpPoints[0], out.lpPoints[out.nPoints - 1]), r.closed == 1);
        Delete(out);
    }
    tagMEGAPLINE none{};
    const POINT one[1] = {{1, 1}};
    // A single point is no stroke; the zeroed record must stay empty, with no array to release.
    SmoothIt(one, 1, 4, &none);
    EXPECT_EQ(none.nPoints, 0);
    EXPECT_EQ(none.lpPoints, nullptr);
}

TEST(Nearest, ArchEndsAndTies)
{
    const POINT arch[4] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
    // The arch's point at 0.5 is its top, (500, 750). A target straight above it at y = 2000 has
    // the same nearest point.
    EXPECT_NEAR(NearestBezierParam(500, 750, arch), 0.5, 1e-9);
    EXPECT_NEAR(NearestBezierParam(500, 2000, arch), 0.5, 1e-9);
    // Targets beyond the ends must give exactly 0 or 1, hence the comparison without a tolerance.
    EXPECT_EQ(NearestBezierParam(-100, -300, arch), 0.0);
    EXPECT_EQ(NearestBezierParam(1100, -300, arch), 1.0);
    // Straight cubic, evenly spaced controls: the parameter is the fraction of
    // the projection along the chord.
    const POINT straight[4] = {{0, 0}, {100, 0}, {200, 0}, {300, 0}};
    EXPECT_NEAR(NearestBezierParam(75, 40, straight), 0.25, 1e-9);
    EXPECT_NEAR(NearestBezierParam(210, -40, straight), 0.7, 1e-9);
    // A closed loop through P: start and end are equally near; the start is kept.
    const POINT loop[4] = {{0, 0}, {1000, 1000}, {-1000, 1000}, {0, 0}};
    EXPECT_EQ(NearestBezierParam(0, -10, loop), 0.0);
}

TEST(Nearest, AgreesWithDenseSampling)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> coord(-1000, 1000);
    for (int iter = 0; iter < 200; ++iter) {
        tagFCPOINT v[4];
        for (tagFCPOINT& p : v) p = {coord(rng), coord(rng)};
        const tagFCPOINT p{coord(rng), coord(rng)};
        const double t = NearestBezierParamD(p, v);
        ASSERT_GE(t, 0.0);
        ASSERT_LE(t, 1.0);
        const tagFCPOINT q = Cubic(v, t);
        const double found = std::hypot(q.x - p.x, q.y - p.y);
        double best = 1e300;
        for (int k = 0; k <= 20000; ++k) {
            const tagFCPOINT s = Cubic(v, k / 20000.0);
            best = std::min(best, std::hypot(s.x - p.x, s.y - p.y));
        }
        // Distances are compared, not parameters, since two far apart parameters can be equally
        // near. The check is one-sided because the search may find a point between two samples
        // that is nearer than both.
        EXPECT_LE(found, best + 1e-6) << iter;
    }
}

} // namespace
