// Links the built library: the interface that other modules use is exported.
#include <gtest/gtest.h>

#include "kmf/geometry/bezier_edit.h"
#include "kmf/geometry/bezier_flatten.h"
#include "kmf/geometry/hit_test.h"
#include "kmf/geometry/line_geometry.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/poly_flatten.h"

// Calls geometry functions through the linked library with small inputs, so that a missing export
// stops the link and a wrong result fails the test.
TEST(GeometryExports, CallableThroughTheLibrary)
{
    EXPECT_EQ(mpplMegaPackCalcSize(1, 5), 92);
    POINT pts[2] = {{0, 0}, {10, 0}};
    INT types[2] = {1, 100};
    tagMEGAPLINE line{pts, types, 2, 0};
    tagMEGAPPLINE m{&line, 1};
    tagMEGAPACK* p = mpplMegaPackAllocFromMPPL(&m);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(mpplMegaPackValidate(p));
    tagMEGAPPLINE* dup = mtDuplicateMegaline(&m);
    tagTRANSFORMMATRIX2D t;
    mtMakeRotationMatrix(&t, nullptr, 0, 0, 90);
    EXPECT_EQ(mtTransformMegalineInplace(dup, &t), S_OK);
    // Positive angles turn counter-clockwise with y pointing down: 90 degrees takes (10, 0) to (0,
    // -10), the same sense as mrGetIAngle below.
    EXPECT_EQ(dup->lpLines[0].lpPoints[1].y, -10);
    mtFreeMegaline(dup);
    mpplMegaPackFree(p);
    POLYGON pg = MEGAPLINEToPOLYGON(&line);
    EXPECT_EQ(pg.nPoints, 2);
    Delete(pg);
    const tagFPOINT c[4] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    tagFPOINT out[33];
    EXPECT_EQ(RenderBezier(c, out), 33);
    // At t = 0.5 the curve is at x = (3 x 100 + 100) / 8 = 50 and y = (300 + 300) / 8 = 75,
    // exactly the tested point.
    EXPECT_EQ(
        IsOnBezier(POINT{0, 0}, POINT{0, 100}, POINT{100, 100}, POINT{100, 0}, POINT{50, 75}, 3, nullptr, nullptr), 1);
    EXPECT_EQ(IsOnPoint(POINT{0, 0}, POINT{1, 1}, 1), 1);
    POINT o;
    EXPECT_EQ(GetIntersect(POINT{0, 0}, POINT{10, 10}, POINT{0, 10}, POINT{10, 0}, o), 1);
    EXPECT_EQ(mrGetIAngle(POINT{0, 0}, POINT{0, -10}), 90);
    tagMEGAPLINE smooth{};
    const POINT stroke[3] = {{0, 0}, {50, 20}, {100, 0}};
    SmoothIt(stroke, 3, 2, &smooth);
    EXPECT_GE(smooth.nPoints, 2);
    Delete(smooth);
}
