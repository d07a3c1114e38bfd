// The gradient painters on a 32-bit memory DC: band order and colours, the
// step caps, degenerate sizes and step counts, the contour fill's fallback,
// and bands cut to a clip shape.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fill_canvas.h"
#include "kmf/render/fill.h"

namespace {

using fill_test::BlackToWhite;
using fill_test::Canvas;
using fill_test::Gradient;
using fill_test::kMarker;

using PainterFn = void (*)(HDC, tagFMEGAPPLINE*, MSPPOLY*, tagMORFILLSTYLEDATA*, tagRECT*, IMorColorTransform*, DWORD,
                           tagMEGAPPLINE*);

struct Named {
    const char* name;
    INT type;
    PainterFn fn;
};
const Named kPainters[] = {
    {"linear", FILL_LINEAR, &LinearFill}, {"radial", FILL_RADIAL, &RadialFill}, {"conic", FILL_CONIC, &ConicFill},
    {"cross", FILL_CROSS, &CrossFill},    {"square", FILL_SQUARE, &SquareFill}, {"contour", FILL_CONTOUR, &ContourFill},
};

constexpr float kDeg = 3.14159265f / 180.0f;

int Grey(COLORREF c)
{
    return GetRValue(c);
}

// Linear fill, three steps, black to white over a 30 x 30 square.
std::vector<COLORREF> Linear(float degrees)
{
    Canvas c(30, 30);
    Gradient g = BlackToWhite(FILL_LINEAR, 3, degrees * kDeg);
    RECT r{0, 0, 29, 29};
    LinearFill(c.dc, nullptr, nullptr, g.data(), &r, nullptr, 1, nullptr);
    return c.Pixels();
}

TEST(LinearFill, ThreeBandsRunWithTheAngle)
{
    const std::vector<COLORREF> a0 = Linear(0), a90 = Linear(90), a180 = Linear(180), a270 = Linear(270);
    auto px = [](const std::vector<COLORREF>& img, int x, int y) { return Grey(img[size_t(y * 30 + x)]); };
    // 0: left to right; 270: top to bottom; 90: bottom to top.
    const int at[3] = {3, 14, 26}, want[3] = {0, 127, 255};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(px(a0, at[k], 15), want[k]) << k;
        EXPECT_EQ(px(a270, 15, at[k]), want[k]) << k;
        EXPECT_EQ(px(a90, 15, 29 - at[k]), want[k]) << k;
    }
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            ASSERT_EQ(a0[size_t(y * 30 + x)], a0[size_t(x)]) << "angle 0 bands are vertical";
            ASSERT_EQ(a270[size_t(y * 30 + x)], a270[size_t(y * 30)]) << "angle 270 bands are horizontal";
            // 180 mirrors the ramp of 0 over the same bands, pixel for pixel.
            const int v0 = px(a0, x, y), v180 = px(a180, x, y);
            ASSERT_EQ(v180, v0 == 127 ? 127 : 255 - v0) << x << "," << y;
            ASSERT_NE(a0[size_t(y * 30 + x)], kMarker);
        }
}

TEST(LinearFill, DiagonalAnglesEndInTheirCorner)
{
    // The end colour lies toward the angle (counter-clockwise on screen), the
    // start colour in the opposite corner.
    struct Case {
        float degrees;
        int endX, endY;
    } cases[] = {{45, 29, 0}, {135, 0, 0}, {225, 0, 29}, {315, 29, 29}};
    for (const Case& c : cases) {
        const std::vector<COLORREF> img = Linear(c.degrees);
        auto px = [&](int x, int y) { return Grey(img[size_t(y * 30 + x)]); };
        EXPECT_EQ(px(c.endX, c.endY), 255) << c.degrees;
        EXPECT_EQ(px(29 - c.endX, 29 - c.endY), 0) << c.degrees;
        EXPECT_EQ(px(29 - c.endX, c.endY), 127) << c.degrees;
        EXPECT_EQ(px(c.endX, 29 - c.endY), 127) << c.degrees;
    }
}

TEST(LinearFill, NegativeAndFullTurnAnglesMatchTheirReducedAngle)
{
    EXPECT_EQ(Linear(-90), Linear(270));
    EXPECT_EQ(Linear(360 + 45), Linear(45));
}

TEST(RadialFill, StepsCappedAtHalfTheRadius)
{
    // 10 x 10 around its centre: r0 = sqrt(50) + 5, at most 6 circles.
    for (DWORD kind : {0u, 1u, 3u}) {
        Canvas c(10, 10);
        Gradient g = BlackToWhite(FILL_RADIAL, 100);
        RECT r{0, 0, 9, 9};
        RadialFill(c.dc, nullptr, nullptr, g.data(), &r, nullptr, kind, nullptr);
        const std::set<COLORREF> colours = c.Colours();
        EXPECT_FALSE(colours.count(kMarker)) << kind;
        EXPECT_LE(colours.size(), 6u) << kind;
        EXPECT_GE(colours.size(), 3u) << kind;
        // Discs end in a disc of the end colour; swatch rings end at the last
        // ring's colour, the end colour's disc having shrunk to nothing.
        EXPECT_EQ(Grey(c.at(5, 5)), kind ? 255 : 212) << kind << "\n" << c.Dump();
    }
}

TEST(RadialFill, RingsAndDiscsAgreeAwayFromTheEdges)
{
    Canvas discs(60, 60), rings(60, 60);
    Gradient g = BlackToWhite(FILL_RADIAL, 12);
    RECT r{0, 0, 59, 59};
    RadialFill(discs.dc, nullptr, nullptr, g.data(), &r, nullptr, 1, nullptr);
    RadialFill(rings.dc, nullptr, nullptr, g.data(), &r, nullptr, 0, nullptr);
    int differ = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            ASSERT_NE(rings.at(x, y), kMarker) << x << "," << y;
            differ += discs.at(x, y) != rings.at(x, y);
        }
    EXPECT_LT(differ, 60 * 60 / 10); // only along the ring edges
    EXPECT_GE(Grey(rings.at(30, 30)), 230);
    EXPECT_LT(Grey(rings.at(1, 1)), Grey(rings.at(15, 15)));
}

TEST(RadialFill, ScreensAndBitmapsPaintTheDiscsPixelsOnce)
{
    // Screens and bitmaps paint the rings between the discs; kind 6 and any
    // mode but copy keep the overlapping discs. Under the copy mode both
    // come out the same pixel for pixel, at odd sizes and off-centre too.
    struct Case {
        RECT r;
        int steps;
        float cx, cy;
    } cases[] = {{{0, 0, 59, 59}, 12, 0.5f, 0.5f}, {{3, 5, 70, 40}, 64, 0.2f, 0.7f}, {{10, 10, 17, 13}, 100, 1, 0}};
    for (Case& k : cases) {
        Gradient g(FILL_RADIAL, k.steps, {{0.0f, RGB(0, 0, 0)}, {0.4f, RGB(250, 10, 90)}, {1.0f, RGB(20, 255, 255)}}, 0,
                   k.cx, k.cy);
        Canvas reference(80, 50);
        RadialFill(reference.dc, nullptr, nullptr, g.data(), &k.r, nullptr, 6, nullptr);
        for (DWORD kind : {1u, 2u}) {
            Canvas c(80, 50);
            RadialFill(c.dc, nullptr, nullptr, g.data(), &k.r, nullptr, kind, nullptr);
            EXPECT_EQ(c.Pixels(), reference.Pixels()) << kind << " " << k.steps;
        }
        // Under XOR the discs overlap as drawn: rings would not.
        Canvas xored(80, 50), xoredDiscs(80, 50);
        SetROP2(xored.dc, R2_XORPEN);
        SetROP2(xoredDiscs.dc, R2_XORPEN);
        RadialFill(xored.dc, nullptr, nullptr, g.data(), &k.r, nullptr, 2, nullptr);
        RadialFill(xoredDiscs.dc, nullptr, nullptr, g.data(), &k.r, nullptr, 6, nullptr);
        EXPECT_EQ(xored.Pixels(), xoredDiscs.Pixels()) << k.steps;
    }
}

TEST(ConicFill, ThreePixelsWideDrawsNothing)
{
    Canvas c(20, 30);
    Gradient g = BlackToWhite(FILL_CONIC, 20);
    RECT r{5, 0, 7, 25};
    ConicFill(c.dc, nullptr, nullptr, g.data(), &r, nullptr, 1, nullptr);
    EXPECT_EQ(c.Colours(), std::set<COLORREF>{kMarker});
}

TEST(ConicFill, EndColourAlongTheAngleStartColourOpposite)
{
    for (float degrees : {0.0f, 90.0f}) {
        Canvas c(41, 41);
        Gradient g = BlackToWhite(FILL_CONIC, 20, degrees * kDeg);
        RECT r{0, 0, 40, 40};
        ConicFill(c.dc, nullptr, nullptr, g.data(), &r, nullptr, 1, nullptr);
        EXPECT_FALSE(c.Colours().count(kMarker));
        // The angle turns counter-clockwise on screen (y down).
        const int dx = degrees == 0 ? 1 : 0, dy = degrees == 0 ? 0 : -1;
        EXPECT_GE(Grey(c.at(20 + 17 * dx, 20 + 17 * dy)), 240) << degrees;
        EXPECT_LE(Grey(c.at(20 - 17 * dx, 20 - 17 * dy)), 15) << degrees;
        // Mirrored about the angle.
        EXPECT_NEAR(Grey(c.at(20 + 12 * dx + 8 * dy, 20 + 12 * dy + 8 * dx)),
                    Grey(c.at(20 + 12 * dx - 8 * dy, 20 + 12 * dy - 8 * dx)), 30)
            << degrees;
    }
}

TEST(SquareAndCrossFill, CentreAndCornerColours)
{
    for (auto fn : {&SquareFill, &CrossFill}) {
        Canvas c(40, 40);
        Gradient g = BlackToWhite(FILL_SQUARE, 10);
        RECT r{0, 0, 39, 39};
        fn(c.dc, nullptr, nullptr, g.data(), &r, nullptr, 1, nullptr);
        EXPECT_FALSE(c.Colours().count(kMarker));
        EXPECT_EQ(Grey(c.at(0, 0)), 0);
        EXPECT_EQ(Grey(c.at(39, 39)), 0);
        EXPECT_EQ(Grey(c.at(20, 20)), 255);
    }
    // The cross rises to the end colour along its axes, the square does not.
    Canvas sq(40, 40), cr(40, 40);
    Gradient g = BlackToWhite(FILL_CROSS, 10);
    RECT r{0, 0, 39, 39};
    SquareFill(sq.dc, nullptr, nullptr, g.data(), &r, nullptr, 1, nullptr);
    CrossFill(cr.dc, nullptr, nullptr, g.data(), &r, nullptr, 1, nullptr);
    EXPECT_GT(Grey(cr.at(20, 3)), 200);
    EXPECT_LT(Grey(sq.at(20, 3)), 60);
}

// A closed polygon set of one polygon.
struct Poly {
    std::vector<POINT> points;
    INT count;
    MSPPOLY set;
    explicit Poly(std::vector<POINT> p) : points(std::move(p)), count(static_cast<INT>(points.size()))
    {
        set = MSPPOLY{points.data(), &count, 1};
    }
};

TEST(ContourFill, FallsBackToTheSquareFill)
{
    Poly square({{0, 0}, {39, 0}, {39, 39}, {0, 39}, {0, 0}});
    // Concave and not star-shaped around the centre: a spiral-like hook.
    Poly hook({{0, 0}, {39, 0}, {39, 39}, {10, 39}, {10, 10}, {30, 10}, {30, 30}, {20, 30}, {20, 20}, {0, 20}, {0, 0}});
    tagFMEGAPLINE lines[2]{};
    struct Case {
        const char* what;
        Poly* poly;
        INT lines;
    } cases[] = {{"two lines", &square, 2}, {"not star-shaped", &hook, 1}};
    for (const Case& k : cases) {
        tagFMEGAPPLINE outline{lines, k.lines};
        Canvas a(40, 40), b(40, 40);
        Gradient g = BlackToWhite(FILL_CONTOUR, 8, 20 * kDeg);
        RECT r{0, 0, 39, 39};
        ContourFill(a.dc, &outline, &k.poly->set, g.data(), &r, nullptr, 1, nullptr);
        SquareFill(b.dc, &outline, &k.poly->set, g.data(), &r, nullptr, 1, nullptr);
        EXPECT_EQ(a.Pixels(), b.Pixels()) << k.what;
        EXPECT_GE(a.Colours().size(), 8u) << k.what << "\n" << a.Dump();
    }
}

TEST(ContourFill, StarShapedOutlineStaysInside)
{
    // A diamond around the centre of its bounds.
    Poly diamond({{30, 2}, {58, 30}, {30, 58}, {2, 30}, {30, 2}});
    tagFMEGAPLINE line{};
    tagFMEGAPPLINE outline{&line, 1};
    Canvas c(61, 61);
    Gradient g = BlackToWhite(FILL_CONTOUR, 10);
    RECT r{2, 2, 58, 58};
    ContourFill(c.dc, &outline, &diamond.set, g.data(), &r, nullptr, 1, nullptr);
    EXPECT_EQ(Grey(c.at(30, 30)), 255);
    EXPECT_LT(Grey(c.at(30, 6)), 40);
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 61; ++x)
            if (std::abs(x - 30) + std::abs(y - 30) > 30) { // the 2-pixel outline pen reaches one pixel out
                ASSERT_EQ(c.at(x, y), kMarker) << x << "," << y;
            }
}

TEST(GradientPainters, NoStopsDrawNothingAndTinyStepCountsStillCover)
{
    for (const Named& p : kPainters) {
        Gradient none(p.type, 10, {});
        Canvas c(40, 40);
        RECT r{0, 0, 39, 39};
        p.fn(c.dc, nullptr, nullptr, none.data(), &r, nullptr, 1, nullptr);
        EXPECT_EQ(c.Colours(), std::set<COLORREF>{kMarker}) << p.name;
        for (INT steps : {-3, 0, 1}) {
            Gradient g = BlackToWhite(p.type, steps);
            Canvas d(40, 40);
            p.fn(d.dc, nullptr, nullptr, g.data(), &r, nullptr, 1, nullptr);
            EXPECT_FALSE(d.Colours().count(kMarker)) << p.name << " " << steps;
            EXPECT_GE(d.Colours().size(), 2u) << p.name << " " << steps;
        }
    }
}

TEST(GradientPainters, RectangleFromThePolygonSetWhenNoneIsGiven)
{
    Poly box({{10, 10}, {29, 10}, {29, 29}, {10, 29}, {10, 10}});
    for (const Named& p : kPainters) {
        if (p.type == FILL_CONTOUR) continue; // draws the outline itself
        Gradient g = BlackToWhite(p.type, 6);
        Canvas c(40, 40);
        p.fn(c.dc, nullptr, &box.set, g.data(), nullptr, nullptr, 1, nullptr);
        EXPECT_NE(c.at(20, 20), kMarker) << p.name;
        EXPECT_EQ(c.at(2, 2), kMarker) << p.name;
        EXPECT_EQ(c.at(38, 38), kMarker) << p.name;
    }
}

// Distance of a point from a segment.
double SegmentDistance(double px, double py, POINT a, POINT b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t = ((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

TEST(GradientPainters, BandsCutToTheClipShapeOnWindowsMetafiles)
{
    POINT tri[4] = {{6, 4}, {56, 12}, {18, 56}, {6, 4}};
    INT types[4] = {MPT_LINE, MPT_LINE, MPT_LINE, MPT_END};
    tagMEGAPLINE line{tri, types, 4, 1};
    tagMEGAPPLINE clip{&line, 1};
    auto inside = [&](int x, int y) {
        auto side = [&](POINT a, POINT b) {
            return static_cast<double>(b.x - a.x) * (y - a.y) - static_cast<double>(b.y - a.y) * (x - a.x);
        };
        const double s0 = side(tri[0], tri[1]), s1 = side(tri[1], tri[2]), s2 = side(tri[2], tri[0]);
        return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
    };
    for (const Named& p : kPainters) {
        Gradient g = BlackToWhite(p.type, 12, 30 * kDeg);
        Canvas c(64, 64);
        RECT r{0, 0, 63, 63};
        p.fn(c.dc, nullptr, nullptr, g.data(), &r, nullptr, 4, &clip);
        int painted = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                if (c.at(x, y) == kMarker) continue;
                ++painted;
                const double near =
                    std::min({SegmentDistance(x, y, tri[0], tri[1]), SegmentDistance(x, y, tri[1], tri[2]),
                              SegmentDistance(x, y, tri[2], tri[0])});
                ASSERT_TRUE(inside(x, y) || near <= 1.5) << p.name << " " << x << "," << y;
            }
        EXPECT_GT(painted, 800) << p.name << "\n" << c.Dump(); // the triangle's area is about 1150
        EXPECT_NE(c.at(25, 25), kMarker) << p.name;
    }
}

} // namespace
