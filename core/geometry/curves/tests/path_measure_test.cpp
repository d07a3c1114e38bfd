// Path lengths, points along paths, conversions, and curve editing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kmf/internal/geometry/mppl_bounds.h"
#include "kmf/internal/geometry/path_measure.h"
#include "kmf/internal/geometry/poly_flatten.h"

namespace {

// A poly-polyline built from tables, owning its arrays.
struct Shape {
    // The records in lines and m hold raw pointers into these vectors, so a copied Shape would
    // still point at the arrays of the original. Keep a Shape in place while its m is in use.
    std::vector<std::vector<POINT>> pts;
    std::vector<std::vector<INT>> types;
    std::vector<tagMEGAPLINE> lines;
    tagMEGAPPLINE m{nullptr, 0};

    // Kept apart from lines because the records are rebuilt on each call to Line and the closed
    // flag has to survive that.
    std::vector<bool> closed;

    // Appends one line and returns the Shape for chaining. The type table must be as long as the
    // point table, since the record's count comes from the points alone.
    Shape& Line(std::vector<POINT> p, std::vector<INT> t, bool isClosed = false)
    {
        pts.push_back(std::move(p));
        types.push_back(std::move(t));
        closed.push_back(isClosed);
        // The records are rebuilt from the tables, and m is set after the last push_back, because
        // a growing vector may move its buffer. A point count or closed flag changed in a record
        // by a tested function is lost here.
        lines.clear();
        for (size_t i = 0; i < pts.size(); ++i)
            lines.push_back(
                tagMEGAPLINE{pts[i].data(), types[i].data(), static_cast<INT>(pts[i].size()), closed[i] ? 1 : 0});
        m = tagMEGAPPLINE{lines.data(), static_cast<INT>(lines.size())};
        return *this;
    }
};

// Copies the points out, so the result stays usable after the record it came from has been
// destroyed.
std::vector<POINT> Points(const tagMEGAPLINE& l)
{
    return std::vector<POINT>(l.lpPoints, l.lpPoints + l.nPoints);
}
std::vector<INT> Types(const tagMEGAPLINE& l)
{
    return std::vector<INT>(l.lpTypes, l.lpTypes + l.nPoints);
}

// The tests wrap this in EXPECT_TRUE rather than EXPECT_EQ, whose templates find operators through
// the argument's own namespace and would miss one in an unnamed namespace. Vectors of points are
// compared element by element for the same reason.
bool operator==(const POINT& a, const POINT& b)
{
    return a.x == b.x && a.y == b.y;
}

} // namespace

TEST(PathLength, FirstLineOnlyAndRecordUntouched)
{
    Shape s;
    s.Line({{0, 0}, {30, 40}, {30, 100}}, {1, 1, 100});
    // The first segment is a 3-4-5 triangle scaled by ten, so 50, and the second adds 60.
    EXPECT_EQ(mpplLength(&s.m), 110);
    s.Line({{0, 0}, {5000, 0}}, {1, 100});
    // The second line is 5000 long, yet the result stays 110 because only the first line is
    // measured.
    EXPECT_EQ(mpplLength(&s.m), 110);
    EXPECT_EQ(GetLengthOfMPPL(&s.m), 110);
    // Measuring one line must not shorten the caller's record to that line.
    EXPECT_EQ(s.m.nLines, 2);
    // An empty record and a null record both have length 0.
    tagMEGAPPLINE empty{nullptr, 0};
    EXPECT_EQ(mpplLength(&empty), 0);
    EXPECT_EQ(mpplLength(nullptr), 0);
}

TEST(PathLength, CurveMeasuredOnFlattenedForm)
{
    // Quarter-circle-like cubic of radius 1000: length close to 1571.
    Shape s;
    // Types 2, 3 and 4 mark a cubic's start and its two control points, 100 the last point. A
    // quarter circle of this radius is 1000 * pi / 2 = 1570.8 long. Adding up the control polygon
    // instead gives about 1738 and the chord 1414, so a tolerance of 4 tells the flattened curve
    // from both.
    s.Line({{1000, 0}, {1000, 552}, {552, 1000}, {0, 1000}}, {2, 3, 4, 100});
    EXPECT_NEAR(mpplLength(&s.m), 1571, 4);
}

TEST(PathLength, SegmentLengthsAndPolylineLength)
{
    const POINT p[3] = {{0, 0}, {3, 4}, {3, 10}};
    // Three points give two lengths. The array belongs to the caller, who frees it with delete[].
    float* len = GetSegmentLengths(p, 3);
    EXPECT_FLOAT_EQ(len[0], 5);
    EXPECT_FLOAT_EQ(len[1], 6);
    delete[] len;
    EXPECT_DOUBLE_EQ(GetPolylineLength(p, 3), 11);
    // A single point has no segment, so the length is 0 and not an error.
    EXPECT_DOUBLE_EQ(GetPolylineLength(p, 1), 0);
}

TEST(PointAtDistance, WrapsAroundAClosedSquare)
{
    const POINT sq[5] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    float* len = GetSegmentLengths(sq, 5);
    // The outline is 400 long, so 450 wraps to 50 on the first side.
    EXPECT_TRUE(GetPointAtDistance(sq, 5, len, 450) == (POINT{50, 0}));
    // Two whole sides take 200, and the other 50 run left from (100, 100).
    EXPECT_TRUE(GetPointAtDistance(sq, 5, len, 250) == (POINT{50, 100}));
    // A distance equal to the full length lands on the start again.
    EXPECT_TRUE(GetPointAtDistance(sq, 5, len, 400) == (POINT{0, 0}));
    // This is 10000 rounds of 400 plus 50. The number is still exact as a float, so the 50 is not
    // lost.
    EXPECT_TRUE(GetPointAtDistance(sq, 5, len, 4000050) == (POINT{50, 0}));
    delete[] len;
    // No length to walk along: no endless loop.
    const POINT same[3] = {{7, 7}, {7, 7}, {7, 7}};
    // With a total length of 0, taking off whole rounds would never bring the distance of 10 down,
    // so this input needs its own way out.
    const float zero[3] = {0, 0, 0};
    EXPECT_TRUE(GetPointAtDistance(same, 3, zero, 10) == (POINT{7, 7}));
}

TEST(PointsAtDistances, PointsAnglesAndExtrapolation)
{
    Shape s;
    // The path goes 100 to the right and then 100 down, 200 in total. Distance 150 is therefore 50
    // into the second segment, and 260 is 60 past the end.
    s.Line({{0, 0}, {100, 0}, {100, 100}}, {1, 1, 100});
    const int d[4] = {0, 50, 150, 260};
    POINT p[4];
    float a[4];
    GetPointsAtDistancesOnMPPL(&s.m, 4, d, p, a);
    EXPECT_TRUE(p[0] == (POINT{0, 0}));
    EXPECT_TRUE(p[1] == (POINT{50, 0}));
    EXPECT_TRUE(p[2] == (POINT{100, 50}));
    EXPECT_TRUE(p[3] == (POINT{100, 160})); // beyond the end: along the last segment
    EXPECT_NEAR(a[0], 0, 1e-6);
    EXPECT_NEAR(a[1], 0, 1e-6);
    // y grows downward while angles grow counterclockwise as seen on the page, so a downward
    // direction is negative.
    EXPECT_NEAR(a[2], -M_PI / 2, 1e-6); // down the page
    EXPECT_NEAR(a[3], -M_PI / 2, 1e-6);
    // The same through the exported entry point, arguments in its order.
    POINT q[4];
    int dd[4] = {0, 50, 150, 260};
    // Here the distances come second and the count last, unlike the call above. The angle array
    // may be null when just the points are wanted.
    mpplGeneratePointsOnMPPL(&s.m, dd, q, nullptr, 4);
    EXPECT_TRUE(q[3] == (POINT{100, 160}));
    EXPECT_EQ(s.m.nLines, 1);
}

TEST(PointsAtDistances, NothingWithoutPointsAndUpwardAngle)
{
    Shape s;
    s.Line({{0, 0}, {0, -100}}, {1, 100});
    const int d[1] = {10};
    // The 42 is a marker that shows whether the angle was written at all.
    float a[1] = {42};
    GetPointsAtDistancesOnMPPL(&s.m, 1, d, nullptr, a);
    EXPECT_EQ(a[0], 42); // angles only together with points
    POINT p[1];
    GetPointsAtDistancesOnMPPL(&s.m, 1, d, p, a);
    EXPECT_TRUE(p[0] == (POINT{0, -10}));
    // Decreasing y is up the page, which gives a positive quarter turn.
    EXPECT_NEAR(a[0], M_PI / 2, 1e-6);
}

TEST(PointsAtDistances, RepeatedLastPointExtrapolatesTheLastRealSegment)
{
    Shape s;
    // The last segment has length 0 and so no direction. Distance 150 must continue along the
    // segment before it, 50 past (100, 0).
    s.Line({{0, 0}, {100, 0}, {100, 0}}, {1, 1, 100});
    const int d[2] = {150, 100};
    POINT p[2];
    float a[2];
    GetPointsAtDistancesOnMPPL(&s.m, 2, d, p, a);
    EXPECT_TRUE(p[0] == (POINT{150, 0}));
    // A distance equal to the length gives the end point itself, without extrapolation.
    EXPECT_TRUE(p[1] == (POINT{100, 0}));
    EXPECT_NEAR(a[0], 0, 1e-6);
}

TEST(EvenPoints, EndsAndMiddle)
{
    // The segments are 60 and 40 long. Three even points lie at 0, 50 and 100, so the middle one
    // falls inside the first segment and not on the vertex at 60.
    tagFPOINT fp[3] = {{0, 0}, {60, 0}, {100, 0}};
    INT ft[3] = {1, 1, 100};
    tagFMEGAPLINE fl{fp, ft, 3, 0};
    tagFMEGAPPLINE fm{&fl, 1};
    POINT p[3];
    float a[3];
    GetEvenPointsOnFMPPL(&fm, 3, p, a);
    EXPECT_TRUE(p[0] == (POINT{0, 0}));
    EXPECT_TRUE(p[1] == (POINT{50, 0}));
    EXPECT_TRUE(p[2] == (POINT{100, 0}));
    // With two points the spacing is the whole length, so they are the two ends.
    GetEvenPointsOnFMPPL(&fm, 2, p, a);
    EXPECT_TRUE(p[0] == (POINT{0, 0}));
    EXPECT_TRUE(p[1] == (POINT{100, 0}));
    // Point and angle 0 are written even for a count of 0, so the output arrays need room for one
    // entry.
    GetEvenPointsOnFMPPL(&fm, 0, p, a); // taken as one point
    EXPECT_TRUE(p[0] == (POINT{0, 0}));
    EXPECT_NEAR(a[0], 0, 1e-6);
    EXPECT_EQ(fm.nLines, 1);
}

TEST(LengthFraction, OnGivenSegment)
{
    const tagFCPOINT p[3] = {{0, 0}, {100, 0}, {100, 100}};
    // The last argument names the segment the point lies on. The 100 of segment 0 plus 50 along
    // segment 1, over a total of 200, is 0.75.
    EXPECT_DOUBLE_EQ(GetLengthFractionAtD(p, 3, 100, 50, 1), 0.75);
    EXPECT_DOUBLE_EQ(GetLengthFractionAtD(p, 3, 25, 0, 0), 0.125);
    // Three points have segments 0 and 1. An index outside them gives 0, the same value as the
    // very start of the path.
    EXPECT_EQ(GetLengthFractionAtD(p, 3, 25, 0, 2), 0);
    EXPECT_EQ(GetLengthFractionAtD(p, 3, 25, 0, -1), 0);
}

TEST(Conversions, FPPOLYToMSPPOLYDropsEmptyAndRepeats)
{
    // The first two points both round to (0, 0) and merge, so repeats are judged after rounding
    // and four points become three.
    tagFPOINT a[4] = {{0.2f, 0}, {0.4f, 0.1f}, {10.6f, 0}, {-2.5f, 3.5f}};
    tagFPOINT b[1] = {{5, 5}};
    tagFPOINT* polys[3] = {a, b, b};
    // The middle polygon has a count of 0 and is dropped, which makes the third input polygon
    // number 1 of the result.
    INT counts[3] = {4, 0, 1};
    MSPPOLY ms = FPPOLYToMSPPOLY(FPPOLY{polys, counts, 3});
    ASSERT_EQ(ms.nPolys, 2);
    ASSERT_EQ(ms.lpCounts[0], 3);
    EXPECT_EQ(ms.lpCounts[1], 1);
    EXPECT_TRUE(ms.lpPoints[0] == (POINT{0, 0}));
    EXPECT_TRUE(ms.lpPoints[1] == (POINT{11, 0}));
    EXPECT_TRUE(ms.lpPoints[2] == (POINT{-3, 4})); // halves away from zero
    // The points of the polygons lie in one flat array, so polygon 1 starts at index 3, right
    // after the three points of polygon 0.
    EXPECT_TRUE(ms.lpPoints[3] == (POINT{5, 5}));
    DeleteMSPPOLY(ms);
    POINT out[2];
    RoundFPoints(a + 2, out, 2);
    EXPECT_TRUE(out[0] == (POINT{11, 0}));
    EXPECT_TRUE(out[1] == (POINT{-3, 4}));
}

TEST(Conversions, RemoveDuplicateLinePoints)
{
    // Two of the three (5, 5) points go, which turns six points into four. The removal works in
    // place in p and t.
    POINT p[6] = {{0, 0}, {5, 5}, {5, 5}, {5, 5}, {9, 9}, {9, 9}};
    INT t[6] = {1, 1, 1, 1, 1, 100};
    tagMEGAPLINE l{p, t, 6, 0};
    EXPECT_EQ(RemoveDuplicateLinePoints(&l), 1);
    ASSERT_EQ(l.nPoints, 4); // the end repeat has type 100 and stays
    EXPECT_TRUE(p[1] == (POINT{5, 5}));
    EXPECT_TRUE(p[2] == (POINT{9, 9}));
    // Types move together with their points, so the end type is now at index 3.
    EXPECT_EQ(t[3], 100);
    // The return value tells whether something was removed. A second pass finds nothing and leaves
    // the count alone.
    EXPECT_EQ(RemoveDuplicateLinePoints(&l), 0);
    EXPECT_EQ(l.nPoints, 4);
}

TEST(MpplHitTest, FirstSegmentWinsAndMissesReportMinusOne)
{
    Shape s;
    s.Line({{0, 0}, {100, 0}, {100, 100}, {0, 2}}, {1, 1, 1, 100}); // first and last segments pass near (50, 1)
    s.Line({{0, 500}, {0, 800}, {300, 800}, {300, 500}}, {2, 3, 4, 100});
    POINT at{50, 1};
    // The outputs start with values that are neither a valid answer nor -1, so the checks below
    // show that a miss overwrites them.
    int line = 9, index = 9;
    POINT nearest{9, 9};
    EXPECT_EQ(mpplIsPointOnMPPL(&s.m, &at, 3, &line, &index, &nearest), 1);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(index, 0);
    // The nearest point is the foot on the segment, not the tested position.
    EXPECT_TRUE(nearest == (POINT{50, 0}));
    // At t = 0.5 x is (0 + 0 + 900 + 300) / 8 = 150 and y is (500 + 2400 + 2400 + 500) / 8 = 725.
    at = POINT{150, 725}; // on the cubic (its top at t = 0.5)
    EXPECT_EQ(mpplIsPointOnMPPL(&s.m, &at, 3, &line, &index, nullptr), 1);
    EXPECT_EQ(line, 1);
    // For a curve the index is that of its starting point.
    EXPECT_EQ(index, 0);
    at = POINT{5000, 5000};
    EXPECT_EQ(mpplIsPointOnMPPL(&s.m, &at, 3, &line, &index, &nearest), 0);
    EXPECT_EQ(line, -1);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(nearest == (POINT{-1, -1}));
    // Null input is a miss, and the output pointers may be null in varying combinations.
    EXPECT_EQ(mpplIsPointOnMPPL(nullptr, &at, 3, &line, nullptr, nullptr), 0);
    EXPECT_EQ(mpplIsPointOnMPPL(&s.m, nullptr, 3, nullptr, &index, nullptr), 0);
}

TEST(Reverse, LineThenCurveAndTwiceIsIdentity)
{
    Shape s;
    // A type describes the piece that starts at its point, so turning round the points alone is
    // not enough. A straight piece followed by a curve, {1, 2, 3, 4, 100}, must become a curve
    // followed by a straight piece, {2, 3, 4, 1, 100}.
    s.Line({{0, 0}, {10, 0}, {20, 10}, {30, 10}, {40, 0}}, {1, 2, 3, 4, 100});
    s.Line({{0, 0}, {0, 10}, {10, 10}, {20, 0}, {30, 0}, {40, 10}, {50, 10}, {60, 0}, {0, 0}},
           {2, 3, 4, 1, 2, 3, 4, 1, 100}, true);
    s.Line({{0, 0}, {5, 5}, {9, 0}}, {1, 1, 100});
    // The reversal works in place on the Shape's arrays, so the originals have to be copied first
    // for the round trip check.
    std::vector<std::vector<POINT>> pts;
    std::vector<std::vector<INT>> types;
    for (const auto& l : s.lines) {
        pts.push_back(Points(l));
        types.push_back(Types(l));
    }
    mpplReverseDirection(&s.m);
    EXPECT_EQ(Types(s.lines[0]), (std::vector<INT>{2, 3, 4, 1, 100}));
    EXPECT_TRUE(Points(s.lines[0]).front() == (POINT{40, 0}));
    EXPECT_TRUE(Points(s.lines[0]).back() == (POINT{0, 0}));
    EXPECT_TRUE(Points(s.lines[0])[1] == (POINT{30, 10}));
    EXPECT_EQ(Types(s.lines[1]), (std::vector<INT>{1, 2, 3, 4, 1, 2, 3, 4, 100}));
    // Every line ends with an end point, whatever the line before it ended with.
    EXPECT_EQ(Types(s.lines[2]), (std::vector<INT>{1, 1, 100}));
    mpplReverseDirection(&s.m);
    for (size_t i = 0; i < s.lines.size(); ++i) {
        EXPECT_EQ(Types(s.lines[i]), types[i]) << i;
        const auto p = Points(s.lines[i]);
        for (size_t k = 0; k < p.size(); ++k) EXPECT_TRUE(p[k] == pts[i][k]) << i << " " << k;
    }
    EXPECT_EQ(s.lines[1].bClosed, 1);
}

TEST(Reverse, WellFormedCurvesRoundTrip)
{
    Shape s;
    // One curve and three straight pieces become three straight pieces and one curve, and the end
    // type stays last.
    s.Line({{0, 0}, {0, 10}, {10, 10}, {20, 0}, {30, 0}, {30, 30}, {0, 0}}, {2, 3, 4, 1, 1, 1, 100}, true);
    mpplReverseDirection(&s.m);
    EXPECT_EQ(Types(s.lines[0]), (std::vector<INT>{1, 1, 1, 2, 3, 4, 100}));
    mpplReverseDirection(&s.m);
    EXPECT_EQ(Types(s.lines[0]), (std::vector<INT>{2, 3, 4, 1, 1, 1, 100}));
}

struct ExtendCase {
    std::vector<POINT> pts;
    // Positive amounts lengthen that end, negative ones shorten it.
    int start, end;
    std::vector<POINT> expected;
};

TEST(Extend, StraightEnds)
{
    // For a slanted line the amount is measured along its direction: 5 along (30, 40), which is 50
    // long, moves the start by (-3, -4). Shortening by more than the length differs by end: -150
    // at the start leaves the line as it was, while -150 at the end puts the end point on the
    // start.
    const ExtendCase cases[] = {
        {{{0, 0}, {100, 0}}, 10, 20, {{-10, 0}, {120, 0}}},
        {{{100, 0}, {0, 0}}, 10, 0, {{110, 0}, {0, 0}}},
        {{{0, 0}, {100, 0}}, -10, 0, {{10, 0}, {100, 0}}},
        {{{0, 0}, {100, 0}}, -150, 0, {{0, 0}, {100, 0}}},
        {{{0, 0}, {100, 0}}, 0, -150, {{0, 0}, {0, 0}}},
        {{{0, 0}, {0, 100}, {30, 100}}, -25, -10, {{0, 25}, {0, 100}, {20, 100}}},
        {{{0, 0}, {30, 40}}, 5, 0, {{-3, -4}, {30, 40}}},
    };
    for (const auto& c : cases) {
        Shape s;
        std::vector<INT> t(c.pts.size(), 1);
        t.back() = 100;
        s.Line(c.pts, t);
        tagMEGAPPLINE* r = mpplExtend(&s.m, 0, c.start, c.end);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->nLines, 1);
        const auto got = Points(r->lpLines[0]);
        ASSERT_EQ(got.size(), c.expected.size()) << c.start << " " << c.end;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == c.expected[i])
                << c.start << "," << c.end << " point " << i << ": " << got[i].x << "," << got[i].y;
        // A straight end is moved, not added to, so the types stay the same.
        EXPECT_EQ(Types(r->lpLines[0]), t);
        // mpplExtend returns a new record that the caller must destroy.
        DestroyMegaPPLine(r);
    }
}

TEST(Extend, CurveEndsGetAStraightPiece)
{
    Shape s;
    s.Line({{0, 0}, {0, 100}, {100, 100}, {100, 0}}, {2, 3, 4, 100});
    // Line index -1 selects all lines.
    tagMEGAPPLINE* r = mpplExtend(&s.m, -1, 10, 20);
    ASSERT_EQ(r->lpLines[0].nPoints, 6);
    // Moving a curve's end would change its shape, so a point is added on either side. The old end
    // point turns from 100 into 1, the start of the new straight piece.
    EXPECT_EQ(Types(r->lpLines[0]), (std::vector<INT>{1, 2, 3, 4, 1, 100}));
    const auto p = Points(r->lpLines[0]);
    EXPECT_TRUE(p[0] == (POINT{0, -10})); // ahead of the start, away from the first control point
    EXPECT_TRUE(p[1] == (POINT{0, 0}));
    EXPECT_TRUE(p[4] == (POINT{100, 0}));
    EXPECT_TRUE(p[5] == (POINT{100, -20})); // beyond the end, away from the second control point
    DestroyMegaPPLine(r);
    // Curved ends are never shortened.
    r = mpplExtend(&s.m, -1, -10, -20);
    EXPECT_EQ(Points(r->lpLines[0]).size(), 4u);
    EXPECT_TRUE(Points(r->lpLines[0])[0] == (POINT{0, 0}));
    EXPECT_TRUE(Points(r->lpLines[0])[3] == (POINT{100, 0}));
    DestroyMegaPPLine(r);
}

TEST(Extend, ClosedAndUnselectedLinesAreCopies)
{
    Shape s;
    s.Line({{0, 0}, {100, 0}}, {1, 100});
    s.Line({{0, 0}, {100, 0}, {100, 100}, {0, 0}}, {1, 1, 1, 100}, true);
    s.Line({{0, 50}, {100, 50}}, {1, 100});
    tagMEGAPPLINE* r = mpplExtend(&s.m, 2, 10, 10);
    ASSERT_EQ(r->nLines, 3);
    EXPECT_TRUE(Points(r->lpLines[0])[0] == (POINT{0, 0}));
    EXPECT_EQ(r->lpLines[1].bClosed, 1);
    EXPECT_TRUE(Points(r->lpLines[2])[0] == (POINT{-10, 50}));
    // Unselected lines get their own point arrays, so destroying the result does not touch the
    // source.
    EXPECT_NE(r->lpLines[0].lpPoints, s.lines[0].lpPoints);
    DestroyMegaPPLine(r);
    r = mpplExtend(&s.m, -1, 10, 10);
    EXPECT_TRUE(Points(r->lpLines[0])[1] == (POINT{110, 0}));
    EXPECT_TRUE(Points(r->lpLines[1])[0] == (POINT{0, 0})); // closed: unchanged
    DestroyMegaPPLine(r);
    EXPECT_EQ(mpplExtend(nullptr, 0, 1, 1), nullptr);
    // A selected line with a single point is copied as it is.
    Shape one;
    one.Line({{5, 5}}, {100});
    r = mpplExtend(&one.m, 0, 10, 10);
    EXPECT_EQ(r->lpLines[0].nPoints, 1);
    DestroyMegaPPLine(r);
}

// Coordinates may take the whole 32-bit range: two points can lie 2^32 apart,
// and a point moved beyond a path's end may leave the range (it saturates).
TEST(FullRange, PointsAlongALineAcrossTheWholeRange)
{
    Shape s;
    // The ends are 2^32 - 1 apart. In 32 bits that difference wraps to -1, which would turn the
    // direction to the left.
    s.Line({{INT32_MIN, 0}, {INT32_MAX, 0}}, {1, 100});
    const int d[2] = {INT32_MAX, 0};
    POINT p[2];
    float a[2];
    GetPointsAtDistancesOnMPPL(&s.m, 2, d, p, a);
    // Floats between 2^31 and 2^32 are 256 apart, so the tolerance allows two such steps.
    EXPECT_NEAR(p[0].x, 0, 512); // half way, not back at the start
    EXPECT_EQ(p[0].y, 0);
    EXPECT_NEAR(a[0], 0, 1e-6); // to the right
    EXPECT_TRUE(p[1] == (POINT{INT32_MIN, 0}));
    const POINT line[2] = {{0, INT32_MIN}, {0, INT32_MAX}};
    float* len = GetSegmentLengths(line, 2);
    // Starting from INT32_MIN, 2^31 along the line is y = 0.
    const POINT half = GetPointAtDistance(line, 2, len, 2147483648.0f);
    EXPECT_EQ(half.x, 0);
    EXPECT_NEAR(half.y, 0, 512);
    delete[] len;
}

TEST(FullRange, ExtendingPastTheRangeSaturates)
{
    Shape s;
    // The start has just 10 units left before the edge and is asked to move 50. The next two lines
    // do the same at the upper edge, with 10 and 2 units left.
    s.Line({{INT32_MIN + 10, 7}, {INT32_MIN + 1000, 7}}, {1, 100});
    s.Line({{INT32_MAX - 1000, 5}, {INT32_MAX - 10, 5}}, {1, 100});
    s.Line({{0, INT32_MAX - 1000}, {0, INT32_MAX - 10}, {0, INT32_MAX - 5}, {0, INT32_MAX - 2}},
           {MPT_BEZIER, MPT_CONTROL1, MPT_CONTROL2, MPT_END});
    tagMEGAPPLINE* r = mpplExtend(&s.m, -1, 50, 50);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nLines, 3);
    EXPECT_EQ(Points(r->lpLines[0]).front().x, INT32_MIN);
    // Only the coordinate that leaves the range is clamped, the other one keeps its value.
    EXPECT_EQ(Points(r->lpLines[0]).front().y, 7);
    EXPECT_EQ(Points(r->lpLines[1]).back().x, INT32_MAX);
    EXPECT_EQ(Points(r->lpLines[1]).back().y, 5);
    // A curve's end gets a straight piece, which stops at the edge of the range.
    EXPECT_TRUE(Points(r->lpLines[2]).back() == (POINT{0, INT32_MAX}));
    EXPECT_EQ(Types(r->lpLines[2]).back(), MPT_END);
    DestroyMegaPPLine(r);
}
