// The shape, measure, bounds and dash-pattern entry points are exported.
#include <gtest/gtest.h>

#include "kmf/geometry/dash_pattern.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/path_measure.h"
#include "kmf/geometry/shape_gen.h"

// Calls each entry point on small figures whose results can be worked out by hand, so a missing
// export already fails the link. Figures that the library creates are released with
// DestroyMegaPPLine, while the float lines live on the stack.
TEST(GeometryExports, ShapesMeasuresBoundsAndPatterns)
{
    const POINT a{0, 0}, b{1000, 0}, c{1000, 600}, d{0, 600};
    tagMEGAPPLINE* rect = CreateMegaPPLineAsRectangle(&a, &b, &c, &d, 1, 0);
    ASSERT_NE(rect, nullptr);
    // Perimeter: 2 * (1000 + 600).
    EXPECT_EQ(mpplLength(rect), 3200);
    // 1100 uses up the 1000-long first side and goes 100 down the second, giving (1000, 100); the
    // hit test below reuses that point and expects index 1.
    int dist[1] = {1100};
    POINT at[1];
    mpplGeneratePointsOnMPPL(rect, dist, at, nullptr, 1);
    EXPECT_EQ(at[0].x, 1000);
    EXPECT_EQ(at[0].y, 100);
    int line, index;
    EXPECT_EQ(mpplIsPointOnMPPL(rect, at, 2, &line, &index, nullptr), 1);
    EXPECT_EQ(index, 1);
    tagRECT r;
    GetMPPLineBoundRect(rect, &r, 0);
    EXPECT_EQ(r.right, 1000);
    GetMPPLineBounds(rect, nullptr, &r, nullptr);
    EXPECT_EQ(r.bottom, 600);
    GetMPPLineBoundsPerfect(rect, nullptr, &r);
    EXPECT_EQ(r.bottom, 600);
    POINT centre;
    GetCentroid(rect, &centre, 0);
    EXPECT_EQ(centre.x, 500);
    tagMEGAPPLINE* longer = mpplExtend(rect, 0, 0, 0);
    EXPECT_EQ(longer->lpLines[0].nPoints, 5);
    DestroyMegaPPLine(longer);
    DestroyMegaPPLine(rect);

    tagMEGAPPLINE* ellipse = CreateMegaPPLineAsCircle(&a, &b, &c, &d, 0, 0, 1);
    // Four cubic curves sharing their joints: 3 * 4 + 1 points.
    EXPECT_EQ(ellipse->lpLines[0].nPoints, 13);
    tagFPOINT fp[2] = {{0.5f, 0}, {1.5f, 2}};
    INT ft[2] = {1, 100};
    tagFMEGAPLINE fl{fp, ft, 2, 0};
    tagFMEGAPPLINE fm{&fl, 1};
    tagFRECT fr;
    // Called for linking the float overload; only the integer one is checked, where 1.5 must
    // become 2.
    GetFMPPLineBoundRect(&fm, &fr, 0);
    GetFMPPLineBoundRect(&fm, &r, 0);
    EXPECT_EQ(r.right, 2);
    DestroyMegaPPLine(ellipse);

    tagFPOINT prof[2] = {{0, 1}, {1, 1}};
    tagFMEGAPLINE profile{prof, ft, 2, 0};
    tagMEGAPPLINE* star = CreateMegaPPLineAsStar(&a, &b, &c, &d, &profile, 4);
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->lpLines[0].nPoints, 5);
    DestroyMegaPPLine(star);

    tagMORPENSTYLEDATA pen{};
    pen.dwPattern[0] = 0x3;
    pen.dwPattern[1] = 4u << 26;
    // With no output array, only the returned count is checked.
    EXPECT_EQ(CreatePatternArray(&pen, nullptr), 2);
}
