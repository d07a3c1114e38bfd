// Regions, their combination, polygon regions against polygon fills, and the
// clip region of device contexts.
#include "canvas.h"

#include <random>

namespace {

// Owns one region handle and deletes it at scope end, also when an ASSERT leaves the test early.
// The conversion lets an Rgn go straight into GDI calls. It must not be copied, because both
// copies would delete the same handle.
struct Rgn {
    HRGN h;
    explicit Rgn(HRGN r) : h(r) {}
    ~Rgn() { DeleteObject(h); }
    operator HRGN() const { return h; }
};

TEST(Regions, CombineModesAndComplexity)
{
    // Right and bottom edges are exclusive, so a holds pixels 0 to 9 and b holds 5 to 14 in both
    // directions. CombineRgn needs a destination that already exists, hence the empty out, whose
    // contents each call replaces.
    Rgn a(CreateRectRgn(0, 0, 10, 10)), b(CreateRectRgn(5, 5, 15, 15)), out(CreateRectRgn(0, 0, 0, 0));
    // The points in must lie inside the result and the points out outside it. For RGN_XOR, (7,7)
    // is in both squares and (12,2) in neither, so both are outside. For RGN_DIFF, (9,4) stays
    // because b only starts at row 5.
    struct Case {
        INT mode;
        INT result;
        POINT in[2];
        POINT out[2];
    } cases[] = {
        {RGN_AND, SIMPLEREGION, {{5, 5}, {9, 9}}, {{4, 4}, {10, 10}}},
        {RGN_OR, COMPLEXREGION, {{0, 0}, {14, 14}}, {{12, 2}, {15, 15}}},
        {RGN_XOR, COMPLEXREGION, {{0, 0}, {14, 14}}, {{7, 7}, {12, 2}}},
        {RGN_DIFF, COMPLEXREGION, {{0, 0}, {9, 4}}, {{7, 7}, {12, 12}}},
        {RGN_COPY, SIMPLEREGION, {{0, 0}, {9, 9}}, {{10, 10}, {12, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // RGN_COPY reads only the first source, so it is the one mode tried with a null second
        // region.
        EXPECT_EQ(CombineRgn(out, a, c.mode == RGN_COPY ? nullptr : b.h, c.mode), c.result);
        for (POINT p : c.in) EXPECT_TRUE(PtInRegion(out, p.x, p.y)) << p.x << "," << p.y;
        for (POINT p : c.out) EXPECT_FALSE(PtInRegion(out, p.x, p.y)) << p.x << "," << p.y;
    }
    Rgn far(CreateRectRgn(20, 20, 30, 30));
    EXPECT_EQ(CombineRgn(out, a, far, RGN_AND), NULLREGION);
    // Filled with ones so that a zero afterwards shows that GetRgnBox wrote an empty rectangle.
    RECT box{1, 1, 1, 1};
    EXPECT_EQ(GetRgnBox(out, &box), NULLREGION);
    EXPECT_EQ(box.right, 0);
    // 99 is no combine mode, and RGN_OR cannot work without its second source; both must report
    // ERROR.
    EXPECT_EQ(CombineRgn(out, a, b, 99), ERROR);
    EXPECT_EQ(CombineRgn(out, a, nullptr, RGN_OR), ERROR);
}

TEST(Regions, BoxesOffsetsAndEquality)
{
    Rgn a(CreateRectRgn(10, 20, 2, 4)); // corners in any order
    RECT box;
    EXPECT_EQ(GetRgnBox(a, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 4);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.bottom, 20);
    EXPECT_FALSE(PtInRegion(a, 10, 10)); // right edge excluded
    EXPECT_TRUE(PtInRegion(a, 9, 19));
    // The sorted box (2,4,10,20) moved by (3,-4) becomes (5,0,13,16), which is r2 below.
    EXPECT_EQ(OffsetRgn(a, 3, -4), SIMPLEREGION);
    RECT r2{5, 0, 13, 16};
    Rgn b(CreateRectRgnIndirect(&r2));
    // EqualRgn compares the areas, so two different handles can be equal.
    EXPECT_TRUE(EqualRgn(a, b));
    // SetRectRgn changes the region behind the same handle, so b still owns it.
    SetRectRgn(b, 0, 0, 1, 1);
    EXPECT_FALSE(EqualRgn(a, b));
    // The region now ends at column 12 and row 15, so the probe shares just the pixel (12,15) with
    // it. The miss below starts at column 13, the exclusive edge, and only touches it.
    RECT probe{12, 15, 20, 20};
    EXPECT_TRUE(RectInRegion(a, &probe));
    RECT miss{13, 0, 20, 20};
    EXPECT_FALSE(RectInRegion(a, &miss));
}

TEST(Regions, PolygonRegionsFollowThePolygonFillRule)
{
    // A polygon region holds exactly the pixels that the polygon fill paints.
    std::mt19937 rng(5);
    // The star crosses itself. Its centre is enclosed twice, so ALTERNATE leaves a hole there and
    // WINDING fills it; that makes the two modes give different pixels.
    const POINT star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    const POINT tri[] = {{1, 1}, {18, 6}, {5, 17}};
    const POINT rect[] = {{2, 3}, {12, 3}, {12, 9}, {2, 9}};
    std::vector<std::vector<POINT>> shapes = {
        {std::begin(star), std::end(star)}, {std::begin(tri), std::end(tri)}, {std::begin(rect), std::end(rect)}};
    // Four polygons of seven random corners, which usually cross themselves. The coordinates run
    // from 0 to 20 to fit the 21 pixel canvas, and the fixed seed gives the same shapes in each
    // run.
    for (int i = 0; i < 4; ++i) {
        std::vector<POINT> random;
        for (int k = 0; k < 7; ++k)
            random.push_back(POINT{static_cast<LONG>(rng() % 21), static_cast<LONG>(rng() % 21)});
        shapes.push_back(random);
    }
    for (size_t s = 0; s < shapes.size(); ++s)
        for (int mode : {ALTERNATE, WINDING}) {
            SCOPED_TRACE(testing::Message() << "shape " << s << " mode " << mode);
            const auto& pts = shapes[s];
            Canvas cv(21, 21);
            // Without a pen Polygon paints its interior alone; an outline would add edge pixels
            // that the region does not hold.
            SelectObject(cv.dc, GetStockObject(NULL_PEN));
            SelectObject(cv.dc, GetStockObject(BLACK_BRUSH));
            SetPolyFillMode(cv.dc, mode);
            Polygon(cv.dc, pts.data(), static_cast<INT>(pts.size()));
            Rgn r(CreatePolygonRgn(pts.data(), static_cast<INT>(pts.size()), mode));
            // Compares all 441 pixels in both directions, so an extra pixel in the region fails
            // just as a missing one does. The ASSERT stops at the first difference.
            for (int y = 0; y < 21; ++y)
                for (int x = 0; x < 21; ++x)
                    ASSERT_EQ(PtInRegion(r, x, y) != 0, cv.at(x, y) == RGB(0, 0, 0)) << x << "," << y;
        }
    Rgn rr(CreatePolygonRgn(rect, 4, ALTERNATE));
    RECT box;
    EXPECT_EQ(GetRgnBox(rr, &box), SIMPLEREGION); // a rectangle stays one rectangle
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.right, 12);
    EXPECT_EQ(box.bottom, 9);
    // 3 is neither ALTERNATE (1) nor WINDING (2), so no region is made and there is nothing to
    // delete.
    EXPECT_EQ(CreatePolygonRgn(rect, 4, 3), nullptr);
}

TEST(Regions, PaintingRegions)
{
    Canvas cv(6, 3);
    Rgn a(CreateRectRgn(0, 0, 2, 2)), b(CreateRectRgn(3, 1, 5, 3));
    // The destination may also be a source: a becomes the union of the two squares.
    CombineRgn(a, a, b, RGN_OR);
    ASSERT_TRUE(FillRgn(cv.dc, a, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    EXPECT_EQ(cv.ascii(), rows({"##....", "##.##.", "...##."}));
    // Inverting touches just the pixels of the region, the same ones that were filled, so the
    // canvas is blank again for the frame.
    InvertRgn(cv.dc, a);
    EXPECT_EQ(cv.ascii(), rows({"......", "......", "......"}));
    Rgn big(CreateRectRgn(0, 0, 6, 3));
    // The frame lies inside the region, one pixel thick on each side. Of 6 by 3 pixels only
    // columns 1 to 4 of the middle row stay blank.
    FrameRgn(cv.dc, big, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
    EXPECT_EQ(cv.ascii(), rows({"######", "#....#", "######"}));
}

TEST(Clipping, ClipRegionsLimitDrawing)
{
    Canvas cv(8, 4);
    RECT all{0, 0, 8, 4};
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // GetClipRgn copies into an existing region. It returns 0 when the DC has no clip and 1 when
    // it has one.
    HRGN got = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(cv.dc, got), 0);
    RECT box;
    EXPECT_EQ(GetClipBox(cv.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 8);

    Rgn r(CreateRectRgn(1, 0, 7, 4));
    EXPECT_EQ(SelectClipRgn(cv.dc, r), SIMPLEREGION);
    OffsetRgn(r, 100, 0); // the DC keeps its own copy
    // Cuts columns 3 and 4 of rows 1 and 2 out of the clip; the next call then drops row 3.
    EXPECT_EQ(ExcludeClipRect(cv.dc, 3, 1, 5, 3), COMPLEXREGION);
    EXPECT_EQ(IntersectClipRect(cv.dc, 0, 0, 8, 3), COMPLEXREGION);
    // The rectangle covers the whole canvas, so the picture checked below is the shape of the clip
    // itself.
    FillRect(cv.dc, &all, black);
    EXPECT_EQ(GetClipRgn(cv.dc, got), 1);
    EXPECT_TRUE(PtInRegion(got, 1, 0));
    EXPECT_FALSE(PtInRegion(got, 3, 1));
    EXPECT_EQ(GetClipBox(cv.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.right, 7);
    EXPECT_EQ(box.bottom, 3);
    EXPECT_FALSE(PtVisible(cv.dc, 4, 2));
    EXPECT_TRUE(PtVisible(cv.dc, 2, 2));
    SelectClipRgn(cv.dc, nullptr);
    EXPECT_EQ(GetClipRgn(cv.dc, got), 0);
    EXPECT_EQ(cv.ascii(), rows({".######.", ".##..##.", ".##..##.", "........"}));

    // Modes of ExtSelectClipRgn with and without a current clip.
    Rgn left(CreateRectRgn(0, 0, 4, 4));
    // With no clip set, the whole surface is the starting area, so taking away the left half
    // leaves columns 4 to 7. RGN_OR then joins the half on again, and the result is one rectangle.
    EXPECT_EQ(ExtSelectClipRgn(cv.dc, left, RGN_DIFF), SIMPLEREGION); // everything but the left half
    EXPECT_FALSE(PtVisible(cv.dc, 0, 0));
    EXPECT_TRUE(PtVisible(cv.dc, 5, 0));
    EXPECT_EQ(ExtSelectClipRgn(cv.dc, left, RGN_OR), SIMPLEREGION);
    EXPECT_TRUE(PtVisible(cv.dc, 0, 0));
    // A null region is accepted only with RGN_COPY, where it removes the clip.
    EXPECT_EQ(ExtSelectClipRgn(cv.dc, nullptr, RGN_AND), ERROR);
    EXPECT_EQ(ExtSelectClipRgn(cv.dc, nullptr, RGN_COPY), SIMPLEREGION);
    DeleteObject(got);
}

TEST(Clipping, ClipIsInDeviceCoordinates)
{
    Canvas cv(6, 2);
    SetViewportOrgEx(cv.dc, 2, 0, nullptr);
    IntersectClipRect(cv.dc, 0, 0, 2, 2); // logical: device 2..3
    RECT box;
    GetClipBox(cv.dc, &box);
    EXPECT_EQ(box.left, 0); // reported in logical coordinates
    EXPECT_EQ(box.right, 2);
    HRGN got = CreateRectRgn(0, 0, 0, 0);
    GetClipRgn(cv.dc, got);
    GetRgnBox(got, &box);
    EXPECT_EQ(box.left, 2); // the region itself is in device coordinates
    // Logical -10 to 10 is device -8 to 12, wider than the canvas, so only the clip limits the
    // fill.
    RECT all{-10, 0, 10, 2};
    FillRect(cv.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetViewportOrgEx(cv.dc, 0, 0, nullptr);
    SelectClipRgn(cv.dc, nullptr);
    EXPECT_EQ(cv.ascii(), rows({"..##..", "..##.."}));
    DeleteObject(got);
}

} // namespace

namespace {

// Checks mostly that calls return and report success; the painted pixels are not compared. The
// width from lo to hi is 4294967295, which does not fit in 32 signed bits.
TEST(Robustness, ExtremeCoordinatesNeitherCrashNorHang)
{
    Canvas cv(8, 8);
    const INT lo = INT32_MIN, hi = INT32_MAX;
    SelectObject(cv.dc, GetStockObject(GRAY_BRUSH));
    EXPECT_TRUE(Rectangle(cv.dc, lo, lo, hi, hi));
    EXPECT_TRUE(Ellipse(cv.dc, lo, lo, hi, hi));
    EXPECT_TRUE(RoundRect(cv.dc, lo, lo, hi, hi, hi, hi));
    MoveToEx(cv.dc, lo, lo, nullptr);
    EXPECT_TRUE(LineTo(cv.dc, hi, hi));
    const POINT poly[] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, 3}};
    EXPECT_TRUE(Polygon(cv.dc, poly, 4));
    HPEN wide = CreatePen(PS_SOLID, 9, 0);
    SelectObject(cv.dc, wide);
    EXPECT_TRUE(Polyline(cv.dc, poly, 4));
    // The wide pen must leave the DC before it is deleted, since GDI does not delete a pen that is
    // still selected.
    SelectObject(cv.dc, GetStockObject(BLACK_PEN));
    DeleteObject(wide);
    // A device x is the logical x minus the window origin plus the viewport origin. For hi that is
    // hi - lo + hi, about three times the 32-bit limit.
    SetViewportOrgEx(cv.dc, hi, lo, nullptr);
    SetWindowOrgEx(cv.dc, lo, hi, nullptr);
    RECT all{lo, lo, hi, hi};
    FillRect(cv.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_NE(IntersectClipRect(cv.dc, lo, lo, hi, hi), ERROR);
    SetPixel(cv.dc, hi, lo, 0);
    GetPixel(cv.dc, lo, hi);
    POINT p{hi, lo};
    LPtoDP(cv.dc, &p, 1);
    DPtoLP(cv.dc, &p, 1);
    SetViewportOrgEx(cv.dc, 0, 0, nullptr);
    SetWindowOrgEx(cv.dc, 0, 0, nullptr);
    EXPECT_TRUE(BitBlt(cv.dc, lo, lo, hi, hi, cv.dc, hi, lo, SRCCOPY));
    EXPECT_TRUE(StretchBlt(cv.dc, 0, 0, hi, hi, cv.dc, lo, lo, hi, 1, SRCCOPY));
    EXPECT_TRUE(PatBlt(cv.dc, hi, hi, lo, lo, PATINVERT));

    HRGN e = CreateEllipticRgn(lo, lo, hi, hi);
    ASSERT_NE(e, nullptr);
    HRGN pr = CreatePolygonRgn(poly, 4, WINDING);
    ASSERT_NE(pr, nullptr);
    HRGN r = CreateRectRgn(lo, lo, hi, hi);
    // The right edge would become hi + hi, or 4294967294, which no coordinate can hold, so the
    // move is refused. The handle stays usable as the destination of the next call.
    EXPECT_EQ(OffsetRgn(r, hi, hi), ERROR);
    EXPECT_NE(CombineRgn(r, e, pr, RGN_XOR), ERROR);
    EXPECT_NE(SelectClipRgn(cv.dc, r), ERROR);
    EXPECT_EQ(OffsetClipRgn(cv.dc, hi, 0), ERROR);
    DeleteObject(e);
    DeleteObject(pr);
    DeleteObject(r);
}

} // namespace
