// Bounds with and without pens, centres and polygon-set tests.
#include <gtest/gtest.h>

#include "kmf/internal/geometry/mppl_bounds.h"
#include "kmf/geometry/render_services.h"
#include "kmf/records/styles.h"
#include "kmf/internal/geometry/poly_flatten.h"
#include "painting/render_services_internal.h"
#include "kmf/interfaces/color_transform.h"

namespace {

bool Same(const tagRECT& r, LONG l, LONG t, LONG rr, LONG b)
{
    return r.left == l && r.top == t && r.right == rr && r.bottom == b;
}
// The arguments are pasted in several times, so r should be a plain variable without side effects.
// A failure prints the four edges that were found.
#define EXPECT_RECT(r, l, t, rr, b)                                                                                    \
    EXPECT_TRUE(Same(r, l, t, rr, b)) << (r).left << "," << (r).top << "," << (r).right << "," << (r).bottom

// An arrow head spanning x 0 to 10 and y -5 to 5 (in pen widths).
struct Arrow {
    tagFPOINT pts[4] = {{0, 0}, {10, -5}, {10, 5}, {0, 0}};
    INT types[4] = {1, 1, 1, 100};
    // The line and m records point into this object's own arrays, so a copied Arrow would still
    // refer to the points of the one it was copied from.
    tagFMEGAPLINE line{pts, types, 4, 1};
    tagFMEGAPPLINE m{&line, 1};
};

struct Pen {
    tagMORPENSTYLEDATA data{};
    tagPenStylePack pack{};
    Pen(INT width, INT join, INT miter = 0)
    {
        data.nWidth = width;
        data.nJoin = join;
        data.nMiter = miter;
        data.fNibProportion = 1.0f;
        data.dwPattern[0] = data.dwPattern[1] = kSolidPatternWord;
        // The pack refers to the data member beside it, so a Pen has to stay in place while its
        // pack is in use.
        pack.lpPenData = &data;
    }
};

struct Line2 {
    POINT pts[2];
    INT types[2] = {1, 100};
    tagMEGAPLINE line;
    tagMEGAPPLINE m{&line, 1};
    Line2(POINT a, POINT b, INT closed = 0) : pts{a, b}, line{pts, types, 2, closed} {}
};

} // namespace

TEST(Bounds, PointBoxesAndRounding)
{
    POINT p[3] = {{5, -7}, {-3, 20}, {9, 1}};
    INT t[3] = {2, 3, 100};
    tagMEGAPLINE l{p, t, 3, 0};
    tagMEGAPPLINE m{&l, 1};
    // With flag 0 the old contents are ignored, so the 100s leave no trace in the result.
    tagRECT r{100, 100, 100, 100};
    GetMPPLineBoundRect(&m, &r, 0);
    EXPECT_RECT(r, -3, -7, 9, 20);
    // With flag 1 the rectangle is extended instead: the left edge -50 lies beyond the points and
    // survives, while the zeros give way to -7, 9 and 20.
    r = tagRECT{-50, 0, 0, 0};
    GetMPPLineBoundRect(&m, &r, 1);
    EXPECT_RECT(r, -50, -7, 9, 20);

    // The integer overload turns the float box -2.5, 0.4, 2.5, 7.5 into -3, 0, 3, 8; the float
    // overload further down hands the values back unrounded.
    tagFPOINT fp[2] = {{-2.5f, 0.4f}, {2.5f, 7.5f}};
    INT ft[2] = {1, 100};
    tagFMEGAPLINE fl{fp, ft, 2, 0};
    tagFMEGAPPLINE fm{&fl, 1};
    GetFMPPLineBoundRect(&fm, &r, 0);
    EXPECT_RECT(r, -3, 0, 3, 8);
    tagFRECT fr;
    GetFMPPLineBoundRect(&fm, &fr, 0);
    EXPECT_FLOAT_EQ(fr.left, -2.5f);
    EXPECT_FLOAT_EQ(fr.bottom, 7.5f);

    GetPointsBoundRect(p, 3, &r);
    EXPECT_RECT(r, -3, -7, 9, 20);
}

TEST(Bounds, MSPPOLYStartsEmptyOrExtends)
{
    POINT pts[2] = {{0, 0}, {10, 10}};
    INT counts[1] = {2};
    MSPPOLY ms{pts, counts, 1};
    tagRECT r{99, 99, 99, 99};
    GetMSPPOLYBoundRect(&ms, &r, 0);
    EXPECT_RECT(r, 0, 0, 10, 10);
    // Extending merges edge by edge: left keeps -5, top drops from 3 to 0, right and bottom grow
    // from 4 to 10.
    r = tagRECT{-5, 3, 4, 4};
    GetMSPPOLYBoundRect(&ms, &r, 1);
    EXPECT_RECT(r, -5, 0, 10, 10);
    POINT far[1] = {{50, 60}};
    INT one[1] = {1};
    MSPPOLY single{far, one, 1};
    // If the zero rectangle counted as a real box, the result would be 0, 0, 50, 60 instead of the
    // bare point.
    r = tagRECT{0, 0, 0, 0};
    GetMSPPOLYBoundRect(&single, &r, 1); // empty passed in: set by the point
    EXPECT_RECT(r, 50, 60, 50, 60);
}

TEST(Bounds, PenBoxWithArrowsAndMargins)
{
    Arrow arrow;
    Pen pen(10, PENJOIN_ROUND);
    pen.pack.lpStartArrow = &arrow.m;
    pen.pack.lpEndArrow = &arrow.m;
    Line2 h({1000, 1000}, {2000, 1000});
    tagRECT pts, box;
    GetMPPLineBounds(&h.m, &pen.pack, &pts, &box);
    EXPECT_RECT(pts, 1000, 1000, 2000, 1000);
    // The head reaches 5 pen widths to either side, 5 * 10 = 50, and the pen adds a margin of 10,
    // so y runs from 1000 - 60 to 1000 + 60. Along the line the heads point inwards, which leaves
    // just the margin of 10 at the ends.
    EXPECT_RECT(box, 990, 940, 2010, 1060);

    pen.pack.lpEndArrow = nullptr;
    Line2 v({1000, 1000}, {1000, 2000});
    GetMPPLineBounds(&v.m, &pen.pack, nullptr, &box);
    // On a vertical line the head turns with it, so the 60 now shows in x. One head is enough to
    // widen the whole box, and the points rectangle may be null.
    EXPECT_RECT(box, 940, 990, 1060, 2010);

    // Closed lines get no arrows: only the margin.
    Line2 closed({1000, 1000}, {2000, 1000}, 1);
    GetMPPLineBounds(&closed.m, &pen.pack, nullptr, &box);
    EXPECT_RECT(box, 990, 990, 2010, 1010);
}

TEST(Bounds, PenMargins)
{
    Line2 h({0, 0}, {100, 0});
    tagRECT box;
    Pen zero(0, PENJOIN_BEVEL); // width 0 counts as 100
    GetMPPLineBounds(&h.m, &zero.pack, nullptr, &box);
    EXPECT_RECT(box, -100, -100, 200, 100);
    Pen miter(10, PENJOIN_MITER, 4);
    GetMPPLineBounds(&h.m, &miter.pack, nullptr, &box);
    // A mitred join multiplies the margin by the miter value, 10 * 4 = 40; with a miter of 0, as
    // below, the margin falls back to the width of 10.
    EXPECT_RECT(box, -40, -40, 140, 40);
    Pen plainMiter(10, PENJOIN_MITER, 0);
    GetMPPLineBounds(&h.m, &plainMiter.pack, nullptr, &box);
    EXPECT_RECT(box, -10, -10, 110, 10);
    // Width 0 scales the arrow by 100 as well.
    Arrow arrow;
    zero.pack.lpStartArrow = &arrow.m;
    GetMPPLineBounds(&h.m, &zero.pack, nullptr, &box);
    // The head scaled by 100 covers x 0 to 1000 and y -500 to 500; the margin of 100 then gives
    // -100, -600, 1100, 600.
    EXPECT_RECT(box, -100, -600, 1100, 600);
    // Without a pen the pen box is the points box.
    GetMPPLineBounds(&h.m, nullptr, nullptr, &box);
    EXPECT_RECT(box, 0, 0, 100, 0);
}

namespace {
tagRECT* g_seenRect = nullptr;
int g_seenPolys = -1;
// Stands in for the stroker. The bounds call passes its result rectangle in the mapper argument,
// so the fake notes that address and writes an odd rectangle which the test can recognise
// afterwards.
void FakeParaLine(HDC dc, tagPenStylePack*, IMorColorTransform* transform, FPPOLY& lines, tagFMEGAPPLINE*,
                  IMorMapper* mapper)
{
    // A bounds call is told by its null DC and null transform; with either one set nothing is
    // recorded and the checks on the seen values fail.
    if (dc || transform) return;
    g_seenRect = reinterpret_cast<tagRECT*>(mapper);
    g_seenPolys = lines.nPolys;
    *g_seenRect = tagRECT{-1, -2, 3, 4};
}
} // namespace

TEST(Bounds, PerfectBoundsWithoutAndWithPen)
{
    Line2 open({0, 0}, {100, 0});
    tagRECT r{5, 5, 5, 5};
    // Without a pen an open line adds nothing, and the 5s left in r are cleared to an empty
    // rectangle.
    GetMPPLineBoundsPerfect(&open.m, nullptr, &r);
    EXPECT_RECT(r, 0, 0, 0, 0);

    POINT sq[5] = {{10, 10}, {60, 10}, {60, 40}, {10, 40}, {10, 10}};
    INT t[5] = {1, 1, 1, 1, 100};
    // The first record still refers to the points held by open. That line reaches x 0 and 100, so
    // it would show in the result if it were counted.
    tagMEGAPLINE lines[2] = {open.line, tagMEGAPLINE{sq, t, 5, 1}};
    tagMEGAPPLINE both{lines, 2};
    GetMPPLineBoundsPerfect(&both, nullptr, &r);
    EXPECT_RECT(r, 10, 10, 60, 40);

    // With a pen, the stroker collects the bounds into the rectangle.
    KMFRENDERSERVICES services{};
    services.cbSize = sizeof services;
    services.ParaLine = &FakeParaLine;
    KmfSetRenderServices(&services);
    Pen pen(10, PENJOIN_ROUND);
    GetMPPLineBoundsPerfect(&both, &pen.pack, &r);
    // Taking the services away again is what lets the last call below run without a stroker.
    KmfSetRenderServices(nullptr);
    EXPECT_EQ(g_seenRect, &r);
    EXPECT_EQ(g_seenPolys, 2);
    EXPECT_RECT(r, -1, -2, 3, 4);
    // Without a stroker the rectangle stays empty.
    GetMPPLineBoundsPerfect(&both, &pen.pack, &r);
    EXPECT_RECT(r, 0, 0, 0, 0);
}

TEST(Centroid, BoxCentreAndNull)
{
    POINT p[3] = {{-3, 0}, {10, 5}, {0, 0}};
    INT t[3] = {1, 1, 100};
    tagMEGAPLINE l{p, t, 3, 0};
    tagMEGAPPLINE m{&l, 1};
    POINT c;
    GetCentroid(&m, &c, 0);
    // The centre is that of the bounding box: (-3 + 10) / 2 = 3.5 gives 3 and (0 + 5) / 2 = 2.5
    // gives 2. The mean of the three points would be 2 and 1.
    EXPECT_EQ(c.x, 3);
    EXPECT_EQ(c.y, 2);
    // A null outline is reported by the largest LONG in both coordinates.
    GetCentroid(nullptr, &c, 0);
    EXPECT_EQ(c.x, 2147483647);
    EXPECT_EQ(c.y, 2147483647);
}

TEST(PolySet, IndexOnAndInside)
{
    // Outer square 0..100 and inner square 25..75, one after the other.
    POINT pts[8] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {25, 25}, {75, 25}, {75, 75}, {25, 75}};
    INT counts[2] = {4, 4};
    MSPPOLY ms{pts, counts, 2};
    POLYINDEX idx;
    MSPPOLYToPolyIndex(&idx, &ms);
    ASSERT_EQ(idx.nPolys, 2);
    // The index points into the original point array but keeps its own array of counts, which is
    // why it has to be released with DeletePolyIndex.
    EXPECT_EQ(idx.lppPoints[1], pts + 4);
    EXPECT_EQ(idx.lpCounts[1], 4);
    EXPECT_NE(idx.lpCounts, counts);
    DeletePolyIndex(idx);

    // The inside test follows the even-odd rule: a point within both squares counts as outside, a
    // point within one of them as inside.
    const POINT inBoth{50, 50}, outerOnly{10, 50}, outside{150, 50};
    EXPECT_EQ(IsInsidePolySet(&ms, &inBoth, 0), 0);
    EXPECT_EQ(IsInsidePolySet(&ms, &outerOnly, 0), 1);
    EXPECT_EQ(IsInsidePolySet(&ms, &outside, 0), 0);

    // The first point is 2 away from the inner side at y 25, within the tolerance of 3; the second
    // is 1 away from the side x 0, which would join the last point to the first.
    const POINT nearInner{50, 27}, nearClosingSide{1, 50};
    EXPECT_EQ(IsOnPolySet(&ms, &nearInner, 3), 1);
    EXPECT_EQ(IsOnPolySet(&ms, &outerOnly, 3), 0);
    // Each polygon is tested as an open polyline: the closing side does not count.
    EXPECT_EQ(IsOnPolySet(&ms, &nearClosingSide, 3), 0);
    EXPECT_EQ(IsOnPolyLineXY(pts, 4, 50, 1, 3), 1);
}
