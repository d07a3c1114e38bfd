// Set operations against an independent clipper (even-odd on the same
// flattened operands) and against exact membership from the operands: the
// hard cases as a table of named rows, and random shapes by seed at three
// scales.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "setops_test_util.h"

namespace setops_test {
namespace {

// Want handles these three codes and treats whatever is neither intersection nor union as a
// difference, so a code added here needs its own branch there.
const MPLOP_OP kCodes[] = {MPLOP_INTERSECTION, MPLOP_UNION, MPLOP_DIFFERENCE};

bool Want(MPLOP_OP code, bool a, bool b)
{
    return code == MPLOP_INTERSECTION ? a && b : code == MPLOP_UNION ? a || b : a && !b;
}

// Area against the clipper's; membership of sample points against the
// operands themselves, away from their outlines by margin.
void Compare(Shape& a, Shape& b, MPLOP_OP code, const std::string& what, double margin, int samples, std::mt19937& rng,
             double slack = 1)
{
    // The result is null when nothing remains, for example when identical squares are subtracted,
    // and its area then counts as 0.
    Result ours = Op(a, b, code);
    ExpectClean(ours.get(), what.c_str());
    const double want = ReferenceArea(a, b, code);
    const double got = ours ? std::fabs(EvenOddArea(ours.get())) : 0.0;
    // Crossings round to whole units: half a unit along the outlines at most;
    // where vertices crowd, the near-vertex rule takes more.
    const double tol = slack * Perimeter({&a, &b}) + 1e-9 * std::fabs(want) + 1;
    // For two coincident squares of side 5000, the outlines measure 40000 and the union 25e6, so
    // with slack 1 the tolerance is 40000 + 0.025 + 1 square units. The relative term only matters
    // for huge areas.
    EXPECT_NEAR(got, want, tol) << what << " code " << code;
    // Sample points in the operands' common box.
    LONG x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    // The box starts inverted so that the first point sets all four limits. At least one operand
    // must have a point, because the distributions below require x0 <= x1 and y0 <= y1.
    for (const Shape* s : {&a, &b})
        for (const auto& line : s->pts)
            for (const POINT& p : line) {
                x0 = std::min(x0, p.x);
                y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x);
                y1 = std::max(y1, p.y);
            }
    std::uniform_int_distribution<LONG> X(x0, x1), Y(y0, y1);
    // The outlines are flattened once here, outside the sample loop, and each point is then tested
    // against the same three sets of lines.
    const FlatLines flatA(&a.m), flatB(&b.m), flatOurs(ours.get());
    int tested = 0;
    for (int s = 0; s < samples; ++s) {
        const POINT q{X(rng), Y(rng)};
        // A crossing rounded to whole units moves the result's outline slightly, so a point close
        // to an operand's outline could change sides without the operation being wrong. Such
        // points are skipped and not counted as tested.
        if (BoundaryDistance(q, {&flatA, &flatB}) < margin) continue;
        ++tested;
        // A failed ASSERT returns from Compare only. The caller goes on with its next code or row,
        // while the remaining samples and the count check below are skipped.
        ASSERT_EQ(InsideEvenOdd(flatOurs, q), Want(code, InsideEvenOdd(flatA, q), InsideEvenOdd(flatB, q)))
            << what << " code " << code << " at " << q.x << "," << q.y;
    }
    // This keeps the membership check from passing with hardly any points when the margin swallows
    // the shapes: of 400 samples more than 40 must have been tested, of 60 more than 6.
    EXPECT_GT(tested, samples / 10) << what;
}

// ---------------------------------------------------------------------------
// Named cases

struct Row {
    // The name goes into the failure messages, which makes it the way to find the row that broke.
    const char* name;
    // Fills two empty shapes. It runs again for every operation code, so it has to build the same
    // operands on each call.
    std::function<void(Shape&, Shape&)> make;
    double margin = 60; // sample points this far from the outlines
    double slack = 1;   // area tolerance in units times the outlines' length
};

// The hole measures 28e6: a base of 6000 by 2000 and two arms of 2000 by 4000. The tongue between
// the arms, x 4000 to 6000 and y 4000 to 8000, stays filled and joins the rest of the square at y
// = 8000. The shape is returned so that calls can be chained.
Shape& UHole(Shape& s)
{
    // A square with a U-shaped hole opening upward.
    return s.Rect(0, 0, 10000, 10000)
        .Polygon({{2000, 2000},
                  {8000, 2000},
                  {8000, 8000},
                  {6000, 8000},
                  {6000, 4000},
                  {4000, 4000},
                  {4000, 8000},
                  {2000, 8000}});
}

// Gives the four corners of a square standing on its tip, with r as half the diagonal: centre
// (10000, 10000) and r = 5000 give (10000, 5000), (15000, 10000), (10000, 15000) and (5000,
// 10000).
std::vector<POINT> Rotated45(double cx, double cy, double r)
{
    return {{LONG(cx), LONG(cy - r)}, {LONG(cx + r), LONG(cy)}, {LONG(cx), LONG(cy + r)}, {LONG(cx - r), LONG(cy)}};
}

// Rows that end after the lambda use the default margin of 60 and slack of 1. All rows draw their
// sample points from one generator, so inserting or moving a row changes the points that later
// rows are tested with.
const Row kRows[] = {
    {"45-degree edge: square and half of it",
     [](Shape& a, Shape& b) {
         a.Rect(0, 0, 10000, 10000);
         b.Polygon({{0, 0}, {10000, 0}, {10000, 10000}});
     }},
    {"45-degree edge, triangle first",
     [](Shape& a, Shape& b) {
         a.Polygon({{0, 0}, {10000, 0}, {10000, 10000}});
         b.Rect(0, 0, 10000, 10000);
     }},
    {"squares rotated 45 degrees with overlapping edges",
     [](Shape& a, Shape& b) {
         // The two squares share the line x - y = 5000 from (12500, 7500) to (15000, 10000), and y
         // - x = 5000 from (7500, 12500) to (10000, 15000). The overlapping edges therefore end
         // inside one another and not at common corners.
         a.Polygon(Rotated45(10000, 10000, 5000));
         b.Polygon(Rotated45(12500, 12500, 5000)); // shares a stretch of edge with a
     }},
    {"island between a U-shaped hole and a bar-shaped hole",
     [](Shape& a, Shape& b) {
         UHole(a);
         b.Rect(0, 0, 10000, 10000).Rect(2000, 6000, 8000, 8000);
     }},
    {"coordinates near the 32-bit limits",
     [](Shape& a, Shape& b) {
         // The rectangle is 4294000000 units wide, so even the difference of two valid coordinates
         // does not fit a signed 32-bit integer, and its area of about 1.35e19 does not fit a
         // signed 64-bit one.
         a.Rect(-2147000000, -2147000000, 2147000000, 1000000000);
         b.Polygon({{-2147483000, 2147483000}, {0, -2147483000}, {2147483000, 2147483000}});
     }},
    {"beyond 21.5 m",
     [](Shape& a, Shape& b) {
         a.Rect(30000000, 30000000, 90000000, 90000000);
         b.Rect(60000000, 60000000, 120000000, 120000000);
     }},
    {"two random self-intersecting polygons of 200 vertices",
     [](Shape& a, Shape& b) {
         // The engine is created and seeded inside the lambda, so all three operations see the
         // same two polygons.
         std::mt19937 rng(200);
         a.Polygon(RandomPolygon(rng, 200, 0, 0, 800000, 600000));
         b.Polygon(RandomPolygon(rng, 200, 0, 0, 800000, 600000));
     }},
    {"random polygons in a small box (many shared vertices)",
     [](Shape& a, Shape& b) {
         std::mt19937 rng(800);
         a.Polygon(RandomPolygon(rng, 25, 0, 0, 800, 600));
         b.Polygon(RandomPolygon(rng, 25, 0, 0, 800, 600));
     },
     30, 3}, // crossings a few units apart: the near-vertex rule (25 units) takes slivers
    {"random polygons on a coarse lattice (shared vertices and edges)",
     [](Shape& a, Shape& b) {
         std::mt19937 rng(801);
         // The lambda captures the engine by reference, so the second call continues the sequence
         // and b differs from a. Scaling by 1000 after the draw puts the vertices on multiples of
         // 1000, where many coincide.
         auto lattice = [&](int n) {
             std::vector<POINT> p = RandomPolygon(rng, n, 0, 0, 8, 6);
             for (POINT& q : p) q = POINT{q.x * 1000, q.y * 1000};
             return p;
         };
         a.Polygon(lattice(30));
         b.Polygon(lattice(30));
     }},
    {"identical squares",
     [](Shape& a, Shape& b) {
         a.Rect(0, 0, 5000, 5000);
         b.Rect(0, 0, 5000, 5000);
     }},
    {"square and a copy shifted 30 units",
     [](Shape& a, Shape& b) {
         // The shift is just above the 25 units of the near-vertex rule. The strip left by the
         // difference is 30 * 10000 = 300000, well over the tolerance of about 80000, so losing it
         // fails the area check. No sample can catch that, since points in the strip lie within 15
         // units of an outline.
         a.Rect(0, 0, 10000, 10000);
         b.Rect(30, 0, 10030, 10000);
     }},
    {"polygon with a hole against its own hole",
     [](Shape& a, Shape& b) {
         // The second operand fills the hole exactly: the intersection is empty, the union is the
         // full square, and the difference leaves the first operand as it was, with an area of
         // 84e6.
         a.Rect(0, 0, 10000, 10000).Rect(3000, 3000, 7000, 7000);
         b.Rect(3000, 3000, 7000, 7000);
     }},
    {"disc and ten concentric circles",
     [](Shape& a, Shape& b) {
         a.Line(CirclePts(0, 0, 60000), CircleTypes(), true);
         for (int k = 1; k <= 10; ++k) b.Line(CirclePts(0, 0, 10000 * k), CircleTypes(), true);
     }},
    {"rings of flattened circles, nearly coincident",
     [](Shape& a, Shape& b) {
         // Both outer outlines have radius 100000 with centres 3 units apart, so they run almost
         // on top of each other and cross at very shallow angles.
         a.Polygon(FlatCircle(720, 0, 0, 100000)).Polygon(FlatCircle(720, 0, 0, 90000));
         b.Polygon(FlatCircle(720, 3, 0, 100000, 0.001)).Polygon(FlatCircle(700, 0, 2, 80000));
     }},
    {"lattice rectangles sharing edges",
     [](Shape& a, Shape& b) {
         // The first two rectangles overlap in x 2000 to 4000, y 0 to 2000, which the even-odd
         // rule turns into empty space. The operand thus has to be resolved against itself before
         // it meets the other.
         a.Rect(0, 0, 4000, 2000).Rect(2000, 0, 6000, 4000).Rect(0, 2000, 2000, 4000);
         b.Rect(1000, 1000, 3000, 3000).Rect(3000, 1000, 5000, 5000).Rect(0, 4000, 6000, 5000);
     }},
    {"curves against a polygon",
     [](Shape& a, Shape& b) {
         a.Line(CirclePts(0, 0, 50000), CircleTypes(), true).Line(CirclePts(10000, 0, 20000), CircleTypes(), true);
         b.Polygon({{-60000, -1000}, {60000, 3000}, {0, 60000}});
     }},
};

} // namespace

TEST(SetOpsCases, AgainstClipperAndMembership)
{
    std::mt19937 rng(42);
    for (const Row& row : kRows) {
        for (MPLOP_OP code : kCodes) {
            Shape a, b;
            row.make(a, b);
            Compare(a, b, code, row.name, row.margin, 400, rng, row.slack);
        }
    }
}

// The answers the issue names exactly.
TEST(SetOpsCases, ExactAnswers)
{
    {
        // The triangle uses corners of the square, so no crossing has to be rounded and the areas
        // can be compared exactly: half of 1e8 is 5e7 on either side of the diagonal.
        Shape sq, tri;
        sq.Rect(0, 0, 10000, 10000);
        tri.Polygon({{0, 0}, {10000, 0}, {10000, 10000}});
        Result i = Op(sq, tri, MPLOP_INTERSECTION);
        ASSERT_NE(i, nullptr);
        EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(i.get())), 5e7);
        Result d = Op(sq, tri, MPLOP_DIFFERENCE);
        ASSERT_NE(d, nullptr);
        EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(d.get())), 5e7);
        Result u = Op(sq, tri, MPLOP_UNION);
        ASSERT_NE(u, nullptr);
        EXPECT_TRUE(HasLine(u.get(), RectPts(0, 0, 10000, 10000)));
    }
    {
        // The island inside the U lies in neither hole and survives, once.
        Shape a, b;
        UHole(a);
        b.Rect(0, 0, 10000, 10000).Rect(2000, 6000, 8000, 8000);
        Result i = Op(a, b, MPLOP_INTERSECTION);
        ASSERT_NE(i, nullptr);
        // The three points lie in the island (x and y from 4000 to 6000), in the bar that cuts the
        // tongue above it, and in the U itself.
        EXPECT_TRUE(InsideEvenOdd(i.get(), POINT{5000, 5000}));
        EXPECT_FALSE(InsideEvenOdd(i.get(), POINT{5000, 7000}));
        EXPECT_FALSE(InsideEvenOdd(i.get(), POINT{3000, 3000}));
        // The square, the joined holes around the island, the island.
        EXPECT_EQ(i->nLines, 3);
        // The U takes 28e6 and the bar 12e6. Their overlap, the upper 2000 by 2000 of each arm,
        // would be subtracted twice, so 8e6 is added back, which leaves 68e6.
        EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(i.get())), 1e8 - 28e6 - 12e6 + 8e6);
        ExpectClean(i.get());
    }
    {
        Shape a, b;
        a.Rect(0, 0, 10000, 10000);
        b.Rect(30, 0, 10030, 10000);
        Result d = Op(a, b, MPLOP_DIFFERENCE);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->nLines, 1);
        EXPECT_TRUE(HasLine(d.get(), RectPts(0, 0, 30, 10000)));
        // The shared edges are no intersection.
        Shape c;
        c.Rect(10000, 0, 20000, 10000);
        EXPECT_EQ(Op(a, c, MPLOP_INTERSECTION), nullptr);
        Shape ring, hole;
        ring.Rect(0, 0, 10000, 10000).Rect(3000, 3000, 7000, 7000);
        hole.Rect(3000, 3000, 7000, 7000);
        EXPECT_EQ(Op(ring, hole, MPLOP_INTERSECTION), nullptr);
        EXPECT_EQ(Op(hole, ring, MPLOP_INTERSECTION), nullptr);
        Result fill = Op(ring, hole, MPLOP_UNION);
        ASSERT_NE(fill, nullptr);
        // The hole's outline and the square filling it cancel completely; a leftover seam would
        // show up as a second line.
        ASSERT_EQ(fill->nLines, 1);
        EXPECT_TRUE(HasLine(fill.get(), RectPts(0, 0, 10000, 10000)));
    }
    {
        // A disc of radius 6 and circles of radius 1 to 10 (even-odd: rings):
        // the union is the disc with the rings beyond it, 3 outer lines and 2
        // holes; every contour once.
        Shape a, b;
        a.Line(CirclePts(0, 0, 60000), CircleTypes(), true);
        for (int k = 1; k <= 10; ++k) b.Line(CirclePts(0, 0, 10000 * k), CircleTypes(), true);
        Result u = Op(a, b, MPLOP_UNION);
        ASSERT_NE(u, nullptr);
        // The second operand is filled between radii 1-2, 3-4, 5-6, 7-8 and 9-10. The disc absorbs
        // the first three, leaving outer lines at 6, 8 and 10 and holes at 7 and 9.
        EXPECT_EQ(u->nLines, 5);
        ExpectClean(u.get());
        Result i = Op(a, b, MPLOP_INTERSECTION);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->nLines, 6); // rings 1-2, 3-4, 5-6
        ExpectClean(i.get());
    }
}

// ---------------------------------------------------------------------------
// Random cases by seed

namespace {

struct Generator {
    const char* name;
    std::function<void(std::mt19937&, double, double, Shape&)> make; // scale, offset
};

// Each generator keeps its shape between offset and offset + scale in both axes. At the largest
// scale this means -2.1e9 to 2.1e9, which still fits a LONG; wider factors could overflow the
// conversion.
const Generator kGenerators[] = {
    {"star",
     [](std::mt19937& rng, double s, double o, Shape& out) {
         std::uniform_real_distribution<double> c(0.4 * s, 0.6 * s);
         std::uniform_int_distribution<int> n(5, 40);
         // The centre lies at 0.4 to 0.6 of the scale and the radius reaches 0.39, so the star
         // stays between 0.01 and 0.99 of it.
         out.Polygon(RandomStar(rng, n(rng), o + c(rng), o + c(rng), 0.15 * s, 0.39 * s));
     }},
    {"star with a star hole",
     [](std::mt19937& rng, double s, double o, Shape& out) {
         std::uniform_real_distribution<double> c(0.45 * s, 0.55 * s);
         std::uniform_int_distribution<int> n(5, 30);
         const double cx = o + c(rng), cy = o + c(rng);
         // Both stars use the same centre. The outer radii begin at 0.25 of the scale and the
         // hole's end at 0.2, which keeps the second star within the first.
         out.Polygon(RandomStar(rng, n(rng), cx, cy, 0.25 * s, 0.44 * s));
         out.Polygon(RandomStar(rng, n(rng), cx, cy, 0.05 * s, 0.2 * s));
     }},
    {"self-intersecting polygon",
     [](std::mt19937& rng, double s, double o, Shape& out) {
         std::uniform_int_distribution<int> n(4, 60);
         out.Polygon(RandomPolygon(rng, n(rng), o + 0.1 * s, o + 0.1 * s, o + 0.9 * s, o + 0.9 * s));
     }},
    {"rectangles on a lattice",
     [](std::mt19937& rng, double s, double o, Shape& out) {
         std::uniform_int_distribution<int> k(0, 8), count(1, 5);
         // The scales in use divide evenly by 8 (5000 gives 625), so lattice points are whole
         // numbers and the rectangles of both operands share edges exactly.
         const double step = s / 8;
         for (int r = count(rng); r > 0; --r) {
             int x0 = k(rng), x1 = k(rng), y0 = k(rng), y1 = k(rng);
             // Equal draws would make a rectangle without area. Skipping them can leave the shape
             // with no line at all, which the fallback after the loop makes up for with a single
             // cell.
             if (x0 == x1 || y0 == y1) continue;
             if (x0 > x1) std::swap(x0, x1);
             if (y0 > y1) std::swap(y0, y1);
             out.Rect(LONG(o + x0 * step), LONG(o + y0 * step), LONG(o + x1 * step), LONG(o + y1 * step));
         }
         if (out.pts.empty()) out.Rect(LONG(o), LONG(o), LONG(o + step), LONG(o + step));
     }},
    {"flattened circle",
     [](std::mt19937& rng, double s, double o, Shape& out) {
         std::uniform_real_distribution<double> c(0.3 * s, 0.7 * s), r(0.1 * s, 0.3 * s), ph(0, 1);
         std::uniform_int_distribution<int> n(12, 200);
         out.Polygon(FlatCircle(n(rng), o + c(rng), o + c(rng), r(rng), ph(rng)));
     }},
};

} // namespace

// Every ordered pair of the five generators runs with three seeds at three scales: 225 pairs of
// shapes, each put through the three operations.
TEST(SetOpsCases, RandomBySeedAtThreeScales)
{
    // Small (a few millimetres), large (metres), and nearly the whole 32-bit
    // range (shifted to negative coordinates).
    const double scales[] = {5000, 4e7, 4.2e9};
    for (double scale : scales) {
        for (const Generator& ga : kGenerators)
            for (const Generator& gb : kGenerators) {
                for (unsigned seed = 1; seed <= 3; ++seed) {
                    // The engine restarts for each pair, so a failure can be reproduced from the
                    // seed and scale in its message. The scale must stay below 2^32 for the
                    // conversion to unsigned.
                    std::mt19937 rng(seed * 7919u + static_cast<unsigned>(scale));
                    Shape a, b;
                    const double offset = scale > 1e9 ? -2.1e9 : 0.0;
                    ga.make(rng, scale, offset, a);
                    gb.make(rng, scale, offset, b);
                    const std::string what = std::string(ga.name) + " / " + gb.name + " seed " + std::to_string(seed) +
                                             " scale " + std::to_string(scale);
                    // The shapes are built once and reused for the three codes. The margin grows
                    // only at the largest scale: 4.2e9 gives 420, while 5000 and 4e7 stay at 60.
                    for (MPLOP_OP code : kCodes) Compare(a, b, code, what, std::max(60.0, scale * 1e-7), 60, rng);
                }
            }
    }
}

// ---------------------------------------------------------------------------
// Many operands at once

TEST(SetOpsCases, WeldTrimAndIntersectMany)
{
    // A grid of overlapping squares, a few missing: the weld against the
    // clipper's union of all of them.
    std::vector<Shape> squares;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> miss(0, 4);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            if (miss(rng) == 0) continue;
            squares.emplace_back();
            // Squares of 15000 at steps of 10000 overlap their neighbours by 5000. All edges lie
            // on multiples of 5000, so crossings need no rounding and the weld's area can be
            // compared exactly.
            squares.back().Rect(i * 10000, j * 10000, i * 10000 + 15000, j * 10000 + 15000);
        }
    std::vector<tagMEGAPPLINE*> ops;
    ClipperLib::Paths all;
    for (Shape& s : squares) {
        // Pointers into the vector are taken only now that it is complete, because emplace_back
        // may move its elements while it grows.
        ops.push_back(&s.m);
        for (auto& p : ToPaths(&s.m)) all.push_back(p);
    }
    MEGAPPLINE_Operator op;
    Result weld(op.CreateOutput(ops.data(), static_cast<int>(ops.size()), nullptr, 0, MPLOP_UNION));
    ASSERT_NE(weld, nullptr);
    ExpectClean(weld.get(), "weld");
    ClipperLib::Clipper c;
    c.AddPaths(all, ClipperLib::ptSubject, true);
    ClipperLib::Paths sol;
    // The non-zero rule keeps places covered by several squares filled, where even-odd would empty
    // those covered twice. It relies on the squares all running in the same direction, as opposite
    // ones would cancel out.
    c.Execute(ClipperLib::ctUnion, sol, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(weld.get())), std::fabs(NetArea(sol)));

    // Trim: a big shape minus all squares.
    Shape big;
    big.Polygon(FlatCircle(300, 60000, 60000, 70000));
    tagMEGAPPLINE* first[1] = {&big.m};
    Result trim(op.CreateOutput(first, 1, ops.data(), static_cast<int>(ops.size()), MPLOP_DIFFERENCE));
    ClipperLib::Clipper t;
    t.AddPaths(ToPaths(&big.m), ClipperLib::ptSubject, true);
    t.AddPaths(all, ClipperLib::ptClip, true);
    ClipperLib::Paths tsol;
    t.Execute(ClipperLib::ctDifference, tsol, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    ASSERT_NE(trim, nullptr);
    ExpectClean(trim.get(), "trim");
    EXPECT_NEAR(std::fabs(EvenOddArea(trim.get())), std::fabs(NetArea(tsol)), Perimeter({&big}) * 2);

    // Intersect three overlapping stars with holes.
    Shape s1, s2, s3;
    s1.Polygon(RandomStar(rng, 30, 50000, 50000, 20000, 45000)).Polygon(RandomStar(rng, 9, 50000, 50000, 2000, 8000));
    s2.Polygon(RandomStar(rng, 25, 55000, 50000, 20000, 45000));
    s3.Polygon(RandomStar(rng, 35, 50000, 56000, 20000, 45000));
    tagMEGAPPLINE* three[3] = {&s1.m, &s2.m, &s3.m};
    Result i3(op.CreateOutput(three, 3, nullptr, 0, MPLOP_INTERSECTION));
    // The reference for three operands starts from our own result for the first two and lets the
    // clipper intersect it with the third. This checks that one call with three operands agrees
    // with going step by step.
    Result i12 = Op(s1, s2, MPLOP_INTERSECTION);
    ASSERT_NE(i12, nullptr);
    ClipperLib::Clipper k;
    k.AddPaths(ToPaths(i12.get()), ClipperLib::ptSubject, true);
    k.AddPaths(ToPaths(&s3.m), ClipperLib::ptClip, true);
    ClipperLib::Paths ksol;
    k.Execute(ClipperLib::ctIntersection, ksol, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    ASSERT_NE(i3, nullptr);
    ExpectClean(i3.get(), "intersect three");
    EXPECT_NEAR(std::fabs(EvenOddArea(i3.get())), std::fabs(NetArea(ksol)), Perimeter({&s1, &s2, &s3}));
    // Self-overlapping operands keep the even-odd rule inside a fold.
    Shape twin;
    twin.Rect(0, 0, 1000, 1000).Rect(500, 500, 1500, 1500);
    Shape far1, far2;
    far1.Rect(5000, 0, 6000, 1000);
    far2.Rect(8000, 0, 9000, 1000);
    tagMEGAPPLINE* fold[3] = {&twin.m, &far1.m, &far2.m};
    Result w(op.CreateOutput(fold, 3, nullptr, 0, MPLOP_UNION));
    ASSERT_NE(w, nullptr);
    // The two squares of 1e6 overlap in 500 by 500, which even-odd removes from both: 2e6 -
    // 500000. The two distant squares add 2e6, giving 3.5e6; filling the fold would give 3.75e6.
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(w.get())), 2e6 - 2 * 250000.0 + 2e6);
    EXPECT_FALSE(InsideEvenOdd(w.get(), POINT{750, 750}));
    EXPECT_TRUE(HasLine(w.get(), RectPts(5000, 0, 6000, 1000)));
}

TEST(SetOpsCases, ManyOperandsWithHolesAndOpenLines)
{
    // Rings (an outer line and a hole each) welded at once, against the
    // clipper's union of each ring's own even-odd area.
    std::vector<Shape> rings(6);
    ClipperLib::Paths all;
    std::vector<tagMEGAPPLINE*> ops;
    for (int k = 0; k < 6; ++k) {
        const double cx = 30000.0 * (k % 3), cy = 30000.0 * (k / 3);
        // The vector got its full size at the start, so the addresses stored in ops stay valid
        // through the loop. Centres 30000 apart with an outer radius of 25000 make neighbouring
        // rings overlap.
        rings[static_cast<size_t>(k)]
            .Polygon(FlatCircle(90, cx, cy, 25000, 0.1 * k))
            .Polygon(FlatCircle(60, cx + 2000, cy, 12000));
        ops.push_back(&rings[static_cast<size_t>(k)].m);
        ClipperLib::Clipper one;
        one.AddPaths(ToPaths(&rings[static_cast<size_t>(k)].m), ClipperLib::ptSubject, true);
        ClipperLib::Paths area;
        // Even-odd first resolves each ring into an outer path and a hole running the opposite
        // way. In the non-zero union below, the hole then winds to 0 unless another ring covers
        // it.
        one.Execute(ClipperLib::ctUnion, area, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        all.insert(all.end(), area.begin(), area.end());
    }
    MEGAPPLINE_Operator op;
    Result weld(op.CreateOutput(ops.data(), static_cast<int>(ops.size()), nullptr, 0, MPLOP_UNION));
    ASSERT_NE(weld, nullptr);
    ExpectClean(weld.get(), "rings");
    ClipperLib::Clipper c;
    c.AddPaths(all, ClipperLib::ptSubject, true);
    ClipperLib::Paths sol;
    c.Execute(ClipperLib::ctUnion, sol, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double perimeter = 0;
    for (const Shape& r : rings) perimeter += Perimeter({&r});
    EXPECT_NEAR(std::fabs(EvenOddArea(weld.get())), std::fabs(NetArea(sol)), perimeter);
    // The hole of the first ring where no other ring reaches stays a hole.
    EXPECT_FALSE(InsideEvenOdd(weld.get(), POINT{-1000, -8000}));
    // This point is 20000 from the first ring's centre and 22000 from its hole's centre, so it
    // lies inside the outer radius of 25000 and outside the hole's 12000.
    EXPECT_TRUE(InsideEvenOdd(weld.get(), POINT{-20000, 0}));

    // Intersection of three, one with an open line: the line is clipped by
    // the others in turn, the areas intersect.
    Shape a, b, d;
    a.Rect(0, 0, 10000, 10000).Open({{-5000, 5000}, {15000, 5000}});
    b.Rect(2000, 0, 12000, 10000);
    d.Rect(0, 2000, 8000, 12000);
    tagMEGAPPLINE* three[3] = {&a.m, &b.m, &d.m};
    Result i(op.CreateOutput(three, 3, nullptr, 0, MPLOP_INTERSECTION));
    ASSERT_NE(i, nullptr);
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(i.get())), 6000.0 * 8000);
    // The second operand cuts the line to x 2000 to 12000, the third to x up to 8000. Its own
    // shape's square does not clip it.
    EXPECT_TRUE(HasLine(i.get(), {{2000, 5000}, {8000, 5000}}));
    // Union keeps every operand's open lines whole.
    Result u(op.CreateOutput(three, 3, nullptr, 0, MPLOP_UNION));
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(HasLine(u.get(), a.pts[1]));
    // The second operand adds the strip x 10000 to 12000 to the first square, and the third adds y
    // 10000 to 12000 over a width of 8000: 136e6 in all.
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(u.get())), 1e8 + 2000.0 * 10000 + 2000.0 * 8000);
    // Trim drops the first operand's open lines.
    tagMEGAPPLINE* first[1] = {&a.m};
    tagMEGAPPLINE* others[2] = {&b.m, &d.m};
    Result t(op.CreateOutput(first, 1, others, 2, MPLOP_DIFFERENCE));
    ASSERT_NE(t, nullptr);
    for (int k = 0; k < t->nLines; ++k) EXPECT_EQ(t->lpLines[k].bClosed, 1);
    // Removing the second operand leaves x 0 to 2000, and the third then takes everything from y =
    // 2000 up, so a corner of 2000 by 2000 remains.
    EXPECT_DOUBLE_EQ(std::fabs(EvenOddArea(t.get())), 2000.0 * 2000);
}

} // namespace setops_test
