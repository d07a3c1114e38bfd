// Scan conversion of lines, rectangles, polygons, ellipses and paths against
// small fixtures of expected pixels.
#include "canvas.h"

namespace {

// Draws on small 32-bit canvases through the GDI calls and compares the result with pictures or
// with single pixels. A test builds its own canvas, white unless told otherwise, sets up pen,
// brush and modes, draws, and reads back through Canvas::ascii or GetPixel. Reading goes through
// the same DC as drawing, so a clip region or moved origin affects it too, and tests reset these
// before comparing whole pictures. Pens and brushes a test created are replaced by stock objects
// before they are deleted, because a GDI object must not be deleted while it is selected.
struct LineCase {
    const char* name;
    POINT from, to;
    std::string expected;
};

// LineTo paints its start but not its end, so a line and its reverse differ at the tips: from 1 to
// 6 lights columns 1 to 5, from 6 to 1 lights columns 6 down to 2.
TEST(Lines, EndPixelExcludedInEveryDirection)
{
    const LineCase cases[] = {
        {"horizontal", {1, 1}, {6, 1}, rows({"........", ".#####..", "........"})},
        {"horizontal leftwards", {6, 1}, {1, 1}, rows({"........", "..#####.", "........"})},
        {"vertical", {2, 0}, {2, 3}, rows({"..#.....", "..#.....", "..#.....", "........"})},
        {"diagonal", {0, 0}, {4, 4}, rows({"#.......", ".#......", "..#.....", "...#....", "........"})},
        {"diagonal up-left", {4, 4}, {0, 0}, rows({"........", ".#......", "..#.....", "...#....", "....#..."})},
        {"shallow", {0, 0}, {6, 2}, rows({"##......", "..###...", ".....#.."})},
        {"shallow reversed", {6, 2}, {0, 0}, rows({".#......", "..###...", ".....##."})},
        {"steep",
         {0, 0},
         {2, 6},
         rows({"#.......", "#.......", ".#......", ".#......", ".#......", "..#.....", "........"})},
        {"zero length", {3, 1}, {3, 1}, rows({"........", "........", "........"})},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The canvas is as high as the fixture has rows, while its width is fixed, so every
        // picture has to be 8 characters wide.
        int h = static_cast<int>(std::count(c.expected.begin(), c.expected.end(), '\n'));
        Canvas cv(8, h);
        MoveToEx(cv.dc, c.from.x, c.from.y, nullptr);
        EXPECT_TRUE(LineTo(cv.dc, c.to.x, c.to.y));
        EXPECT_EQ(cv.ascii(), c.expected);
        POINT pos;
        // The position moves to the end point although that pixel is unpainted, and the
        // zero-length line has to succeed as well.
        GetCurrentPositionEx(cv.dc, &pos);
        EXPECT_EQ(pos.x, c.to.x);
        EXPECT_EQ(pos.y, c.to.y);
    }
}

// Under XOR a pixel painted twice would turn white again. Each segment leaves out its end and the
// next one starts there, so the corners (4, 0) and (4, 3) are painted once and the last point (0,
// 3) not at all.
TEST(Lines, PolylineDrawsEachVertexOnceUnderXor)
{
    Canvas cv(6, 4);
    SetROP2(cv.dc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255)); // white XOR white = black
    SelectObject(cv.dc, pen);
    const POINT pts[] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    Polyline(cv.dc, pts, 4);
    EXPECT_EQ(cv.ascii(), rows({"#####.", "....#.", "....#.", ".####."}));
    SelectObject(cv.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(Lines, ClippedLineKeepsItsPixels)
{
    // A line clipped by a rectangle lights exactly the pixels of the full line inside it.
    Canvas full(12, 6), clipped(12, 6);
    // Keeps columns 3 to 7; the right edge 8 is excluded.
    IntersectClipRect(clipped.dc, 3, 0, 8, 6);
    for (Canvas* c : {&full, &clipped}) {
        // Starts well off the canvas and falls 12 rows over 50 columns. A walk started afresh at
        // the clip edge would lose the fraction of a row built up before it and step at other
        // columns.
        MoveToEx(c->dc, -20, -3, nullptr);
        LineTo(c->dc, 30, 9);
    }
    // GetPixel returns CLR_INVALID outside the clip, so the clip has to go before the outer
    // columns can be compared with white.
    SelectClipRgn(clipped.dc, nullptr);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) {
            COLORREF want = (x >= 3 && x < 8) ? full.at(x, y) : RGB(255, 255, 255);
            EXPECT_EQ(clipped.at(x, y), want) << x << "," << y;
        }
}

// The dash is 18 pixels on and 6 off, so 26 pixels show one dash, one gap and 2 pixels of the next
// dash. OPAQUE paints the gap in the background colour, TRANSPARENT leaves it alone.
TEST(Lines, CosmeticDashesAndBackgroundMode)
{
    Canvas cv(26, 2);
    HPEN pen = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
    SelectObject(cv.dc, pen);
    SetBkColor(cv.dc, RGB(255, 0, 0));
    SetBkMode(cv.dc, OPAQUE);
    MoveToEx(cv.dc, 0, 0, nullptr);
    LineTo(cv.dc, 26, 0);
    SetBkMode(cv.dc, TRANSPARENT);
    // MoveToEx starts the pattern anew. An offset carried over from the first line would be 26 mod
    // 24 = 2, and this line would open with 16 dark pixels instead of 18.
    MoveToEx(cv.dc, 0, 1, nullptr);
    LineTo(cv.dc, 26, 1);
    EXPECT_EQ(cv.ascii({{RGB(255, 0, 0), 'r'}}), rows({"##################rrrrrr##", "##################......##"}));
    SelectObject(cv.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(Lines, DashPatternContinuesAcrossLineTo)
{
    Canvas one(12, 1), split(12, 1);
    HPEN p1 = CreatePen(PS_DOT, 1, 0), p2 = CreatePen(PS_DOT, 1, 0);
    SelectObject(one.dc, p1);
    SelectObject(split.dc, p2);
    SetBkMode(one.dc, TRANSPARENT);
    SetBkMode(split.dc, TRANSPARENT);
    MoveToEx(one.dc, 0, 0, nullptr);
    LineTo(one.dc, 12, 0);
    MoveToEx(split.dc, 0, 0, nullptr);
    // Stops one pixel into the first gap, which covers columns 3 to 5. The next LineTo has to go
    // on from there; a pattern begun again at column 4 would light columns 4 to 6.
    LineTo(split.dc, 4, 0);
    LineTo(split.dc, 12, 0);
    EXPECT_EQ(split.ascii(), one.ascii());
    // The fixed picture is needed as well, since two equally wrong lines would pass the comparison
    // above.
    EXPECT_EQ(one.ascii(), rows({"###...###..."}));
    SelectObject(one.dc, GetStockObject(BLACK_PEN));
    SelectObject(split.dc, GetStockObject(BLACK_PEN));
    DeleteObject(p1);
    DeleteObject(p2);
}

TEST(Shapes, RectangleExcludesRightAndBottomEdges)
{
    const std::map<COLORREF, char> legend = {{RGB(128, 128, 128), 'g'}};
    Canvas cv(7, 6);
    SelectObject(cv.dc, GetStockObject(GRAY_BRUSH));
    // The outline covers columns 1 to 5 and rows 1 to 4, leaving 3 by 2 pixels for the brush.
    Rectangle(cv.dc, 1, 1, 6, 5);
    EXPECT_EQ(cv.ascii(legend), rows({".......", ".#####.", ".#ggg#.", ".#ggg#.", ".#####.", "......."}));

    Canvas np(7, 6);
    SelectObject(np.dc, GetStockObject(GRAY_BRUSH));
    SelectObject(np.dc, GetStockObject(NULL_PEN));
    Rectangle(np.dc, 1, 1, 6, 5); // without a pen one pixel less each way
    EXPECT_EQ(np.ascii(legend), rows({".......", ".gggg..", ".gggg..", ".gggg..", ".......", "......."}));

    Canvas fr(7, 6);
    RECT rc{1, 1, 6, 5};
    // FillRect uses no pen, so the brush reaches columns 1 to 5 and rows 1 to 4, one more each way
    // than the rectangle drawn with the null pen.
    FillRect(fr.dc, &rc, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    EXPECT_EQ(fr.ascii(legend), rows({".......", ".ggggg.", ".ggggg.", ".ggggg.", ".ggggg.", "......."}));
    // The frame is one pixel wide and lies inside the rectangle, over the outer pixels just
    // filled.
    FrameRect(fr.dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(fr.ascii(legend), rows({".......", ".#####.", ".#ggg#.", ".#ggg#.", ".#####.", "......."}));
    // Each channel becomes 255 minus itself: the black frame turns white and grey 128 turns into
    // 127.
    InvertRect(fr.dc, &rc);
    EXPECT_EQ(fr.at(1, 1), RGB(255, 255, 255));
    EXPECT_EQ(fr.at(2, 2), RGB(127, 127, 127));
}

TEST(Shapes, RectangleWithSwappedCornersAndViewportOffset)
{
    Canvas a(6, 5), b(6, 5);
    Rectangle(a.dc, 1, 1, 5, 4);
    SetViewportOrgEx(b.dc, 2, 1, nullptr);
    SetWindowOrgEx(b.dc, 1, 0, nullptr); // logical (0, 0) is device (1, 1)
    // Device is logical minus window origin plus viewport origin, so (4, 3) becomes (5, 4) and (0,
    // 0) becomes (1, 1): the box of the first canvas with its corners given in reverse.
    Rectangle(b.dc, 4, 3, 0, 0);
    EXPECT_EQ(GetPixel(b.dc, 0, 0), RGB(0, 0, 0)); // GetPixel takes logical coordinates too
    // ascii() reads logical coordinates from (0, 0), so both origins must be back at zero or the
    // picture would be shifted.
    SetViewportOrgEx(b.dc, 0, 0, nullptr);
    SetWindowOrgEx(b.dc, 0, 0, nullptr);
    EXPECT_EQ(b.ascii(), a.ascii());
}

TEST(Shapes, PolygonFillModes)
{
    // Two overlapping squares of the same orientation: the overlap is a hole
    // in alternate mode and filled in winding mode.
    const POINT pts[] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {2, 2}, {8, 2}, {8, 8}, {2, 8}};
    const INT counts[] = {4, 4};
    for (int mode : {ALTERNATE, WINDING}) {
        SCOPED_TRACE(mode);
        Canvas cv(9, 9);
        // Without a pen the picture shows the fill alone; an outline would cover the edge pixels
        // that are being checked.
        SelectObject(cv.dc, GetStockObject(NULL_PEN));
        SelectObject(cv.dc, GetStockObject(BLACK_BRUSH));
        SetPolyFillMode(cv.dc, mode);
        EXPECT_EQ(GetPolyFillMode(cv.dc), mode);
        PolyPolygon(cv.dc, pts, counts, 2);
        if (mode == ALTERNATE)
            EXPECT_EQ(cv.ascii(), rows({"######...", "######...", "##....##.", "##....##.", "##....##.", "##....##.",
                                        "..######.", "..######.", "........."}));
        else
            EXPECT_EQ(cv.ascii(), rows({"######...", "######...", "########.", "########.", "########.", "########.",
                                        "..######.", "..######.", "........."}));
    }
}

TEST(Shapes, StarCentreDependsOnFillMode)
{
    // The points are joined in star order, so the edges cross. The outline goes round the centre
    // twice and round each tip once, which is why only the centre tells the modes apart.
    const POINT star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    Canvas alt(21, 20), wind(21, 20);
    for (Canvas* c : {&alt, &wind}) {
        SelectObject(c->dc, GetStockObject(NULL_PEN));
        SelectObject(c->dc, GetStockObject(BLACK_BRUSH));
    }
    // The other canvas keeps the default mode, ALTERNATE.
    SetPolyFillMode(wind.dc, WINDING);
    Polygon(alt.dc, star, 5);
    Polygon(wind.dc, star, 5);
    EXPECT_EQ(alt.at(10, 10), RGB(255, 255, 255));
    EXPECT_EQ(wind.at(10, 10), RGB(0, 0, 0));
    EXPECT_EQ(alt.at(10, 3), RGB(0, 0, 0)); // a point of the star: both
    EXPECT_EQ(wind.at(10, 3), RGB(0, 0, 0));
}

TEST(Shapes, TriangleUsesTopLeftFillConvention)
{
    Canvas cv(6, 6);
    SelectObject(cv.dc, GetStockObject(NULL_PEN));
    SelectObject(cv.dc, GetStockObject(BLACK_BRUSH));
    // Row y is filled for 0 <= x < y: row 3 gets columns 0 to 2, and row 0 stays empty because its
    // span has no width.
    const POINT tri[] = {{0, 0}, {5, 5}, {0, 5}};
    Polygon(cv.dc, tri, 3);
    // Centres on the diagonal (right edge) and on the bottom edge are out.
    EXPECT_EQ(cv.ascii(), rows({"......", "#.....", "##....", "###...", "####..", "......"}));
}

TEST(Shapes, EllipseStaysInsideItsBox)
{
    Canvas cv(10, 8);
    SelectObject(cv.dc, GetStockObject(GRAY_BRUSH));
    // The box holds columns 1 to 8 and rows 1 to 6, so the mirror image of x is 9 - x and that of
    // y is 7 - y in the checks below.
    Ellipse(cv.dc, 1, 1, 9, 7);
    const std::map<COLORREF, char> legend = {{RGB(128, 128, 128), 'g'}};
    // Taken once and printed with a failing check, so that the whole shape can be seen.
    const std::string img = cv.ascii(legend);
    // Nothing on row 0, row 7, column 0 or column 9; outline touches the box's
    // outer pixels; symmetric in both axes.
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(cv.at(x, 0), RGB(255, 255, 255));
        EXPECT_EQ(cv.at(x, 7), RGB(255, 255, 255));
    }
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(cv.at(0, y), RGB(255, 255, 255));
        EXPECT_EQ(cv.at(9, y), RGB(255, 255, 255));
        for (int x = 1; x < 9; ++x) EXPECT_EQ(cv.at(x, y), cv.at(9 - x, y)) << img;
    }
    for (int x = 1; x < 9; ++x)
        for (int y = 1; y < 7; ++y) EXPECT_EQ(cv.at(x, y), cv.at(x, 7 - y)) << img;
    // The outline at the left and top extremes, then the brush in the middle, and last the box's
    // corner, which an ellipse does not reach.
    EXPECT_EQ(cv.at(1, 3), RGB(0, 0, 0)) << img;
    EXPECT_EQ(cv.at(4, 1), RGB(0, 0, 0)) << img;
    EXPECT_EQ(cv.at(4, 3), RGB(128, 128, 128)) << img;
    EXPECT_EQ(cv.at(1, 1), RGB(255, 255, 255)) << img;
}

TEST(Shapes, WideGeometricPenCaps)
{
    // The line runs from 3 to 11. A flat cap ends there, giving pixels 3 to 10; a square cap adds
    // half the pen width of 4 at both ends, giving 1 to 12.
    struct Case {
        DWORD cap;
        int left, right; // expected first and last pixel of the middle row
    } cases[] = {{PS_ENDCAP_FLAT, 3, 10}, {PS_ENDCAP_SQUARE, 1, 12}};
    for (const Case& c : cases) {
        Canvas cv(16, 10);
        LOGBRUSH lb{BS_SOLID, 0, 0};
        // Caps and joins apply to geometric pens, which ExtCreatePen makes from a LOGBRUSH;
        // CreatePen takes no cap style.
        HPEN pen = ExtCreatePen(PS_GEOMETRIC | c.cap | PS_JOIN_MITER, 4, &lb, 0, nullptr);
        ASSERT_NE(pen, nullptr);
        SelectObject(cv.dc, pen);
        MoveToEx(cv.dc, 3, 5, nullptr);
        LineTo(cv.dc, 11, 5);
        // Four pixels thick: rows 3 to 6.
        for (int y = 0; y < 10; ++y)
            EXPECT_EQ(cv.at(6, y), (y >= 3 && y <= 6) ? RGB(0, 0, 0) : RGB(255, 255, 255)) << y;
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(cv.at(x, 5), (x >= c.left && x <= c.right) ? RGB(0, 0, 0) : RGB(255, 255, 255)) << x;
        SelectObject(cv.dc, GetStockObject(BLACK_PEN));
        DeleteObject(pen);
    }
}

TEST(Shapes, SetPixelAndGetPixelBounds)
{
    Canvas cv(4, 3);
    EXPECT_EQ(SetPixel(cv.dc, 1, 2, RGB(10, 20, 30)), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(cv.dc, 1, 2), RGB(10, 20, 30));
    // Columns run from 0 to 3 and rows from 0 to 2, so 4 and -1 are the first coordinates outside.
    // Reading and writing both report that.
    EXPECT_EQ(GetPixel(cv.dc, 4, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(cv.dc, 0, -1), CLR_INVALID);
    EXPECT_EQ(SetPixel(cv.dc, -1, 0, 0), CLR_INVALID);
    EXPECT_FALSE(SetPixelV(cv.dc, 0, 3, 0));
    // Leaves columns and rows 0 and 1, so (3, 0) is now refused although the bitmap has that
    // pixel.
    IntersectClipRect(cv.dc, 0, 0, 2, 2);
    EXPECT_EQ(GetPixel(cv.dc, 3, 0), CLR_INVALID); // outside the clip
    EXPECT_EQ(GetPixel(cv.dc, 1, 1), RGB(255, 255, 255));
}

TEST(Paths, FillPathOfRectangleMatchesRectangleWithoutPen)
{
    Canvas a(8, 6), b(8, 6);
    SelectObject(a.dc, GetStockObject(NULL_PEN));
    SelectObject(a.dc, GetStockObject(BLACK_BRUSH));
    Rectangle(a.dc, 1, 1, 7, 5);
    // No pen is taken out here, unlike on the first canvas, because FillPath paints with the brush
    // alone.
    SelectObject(b.dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(BeginPath(b.dc));
    Rectangle(b.dc, 1, 1, 7, 5);
    EXPECT_EQ(b.at(1, 1), RGB(255, 255, 255)); // recorded, not drawn
    ASSERT_TRUE(EndPath(b.dc));
    POINT pts[8];
    BYTE types[8];
    // The four corners are the whole path: the edge back to the start is no point of its own but
    // the close flag on the last one.
    ASSERT_EQ(GetPath(b.dc, pts, types, 8), 4);
    EXPECT_EQ(types[0], PT_MOVETO);
    EXPECT_EQ(types[3], PT_LINETO | PT_CLOSEFIGURE);
    ASSERT_TRUE(FillPath(b.dc));
    EXPECT_EQ(b.ascii(), a.ascii());
    EXPECT_FALSE(FillPath(b.dc)); // the path is gone
}

TEST(Paths, StrokeAndFillAndClipPath)
{
    Canvas cv(8, 8);
    SelectObject(cv.dc, GetStockObject(GRAY_BRUSH));
    BeginPath(cv.dc);
    MoveToEx(cv.dc, 1, 1, nullptr);
    LineTo(cv.dc, 6, 1);
    LineTo(cv.dc, 6, 6);
    LineTo(cv.dc, 1, 6);
    // Adds the left edge, from (1, 6) back to (1, 1). Being closed, the outline has no unpainted
    // end pixel, and it includes column 6 and row 6, the coordinates given.
    CloseFigure(cv.dc);
    EndPath(cv.dc);
    ASSERT_TRUE(StrokeAndFillPath(cv.dc));
    EXPECT_EQ(cv.ascii({{RGB(128, 128, 128), 'g'}}),
              rows({"........", ".######.", ".#gggg#.", ".#gggg#.", ".#gggg#.", ".#gggg#.", ".######.", "........"}));

    Canvas clip(8, 8);
    BeginPath(clip.dc);
    // The slanted edge is x + y = 8. (3, 3) sums to 6 and lies inside, while (4, 4) sums to 8,
    // lies on the edge and is left out.
    const POINT tri[] = {{0, 0}, {8, 0}, {0, 8}};
    Polygon(clip.dc, tri, 3);
    EndPath(clip.dc);
    // The path becomes the clip region, so the fill of the whole canvas below paints the triangle
    // alone.
    ASSERT_TRUE(SelectClipPath(clip.dc, RGN_COPY));
    RECT all{0, 0, 8, 8};
    FillRect(clip.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(clip.at(7, 7), CLR_INVALID); // outside the clip
    // Once the clip is gone, the pixels outside the triangle can be read and must still be white.
    SelectClipRgn(clip.dc, nullptr);
    EXPECT_EQ(clip.at(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(clip.at(3, 3), RGB(0, 0, 0));
    EXPECT_EQ(clip.at(4, 4), RGB(255, 255, 255));
    EXPECT_EQ(clip.at(7, 7), RGB(255, 255, 255));
}

TEST(Paths, BezierEndsOnItsEndPoint)
{
    Canvas cv(12, 12);
    // The first and last points are on the curve, the middle two pull it to the right. It comes
    // back to (1, 10) along row 10, so (2, 10) is the last pixel painted.
    const POINT bez[] = {{1, 1}, {10, 1}, {10, 10}, {1, 10}};
    ASSERT_TRUE(PolyBezier(cv.dc, bez, 4));
    EXPECT_EQ(cv.at(1, 1), RGB(0, 0, 0));
    EXPECT_EQ(cv.at(1, 10), RGB(255, 255, 255)); // the end pixel is not drawn
    EXPECT_EQ(cv.at(2, 10), RGB(0, 0, 0));
    EXPECT_FALSE(PolyBezier(cv.dc, bez, 3)); // 1 + 3n points
}

} // namespace

namespace {

TEST(Brushes, MonochromePatternTakesTextAndBackgroundColours)
{
    // 2x2 checker: bits 1 0 / 0 1 (rows word-aligned).
    const uint8_t bits[4] = {0x80, 0, 0x40, 0};
    HBITMAP pat = CreateBitmap(2, 2, 1, 1, bits);
    HBRUSH br = CreatePatternBrush(pat);
    ASSERT_NE(br, nullptr);
    DeleteObject(pat); // the brush keeps its own copy
    Canvas cv(4, 2);
    SetTextColor(cv.dc, RGB(255, 0, 0)); // 0 bits
    SetBkColor(cv.dc, RGB(0, 0, 255));   // 1 bits
    RECT rc{0, 0, 4, 2};
    FillRect(cv.dc, &rc, br);
    const std::map<COLORREF, char> legend = {{RGB(255, 0, 0), 'r'}, {RGB(0, 0, 255), 'b'}};
    // A 1 bit shows the background colour, blue, so the first row begins with b.
    EXPECT_EQ(cv.ascii(legend), rows({"brbr", "rbrb"}));
    // With the origin at 1, column 0 takes pattern column 1, a 0 bit in the first row, so the
    // colours swap places.
    SetBrushOrgEx(cv.dc, 1, 0, nullptr); // the pattern moves with the brush origin
    FillRect(cv.dc, &rc, br);
    EXPECT_EQ(cv.ascii(legend), rows({"rbrb", "brbr"}));
    DeleteObject(br);
}

// The hatch line lies on row 3 of the 8-row pattern and row 0 is a gap. The gap shows the red
// background colour in the default OPAQUE mode and the canvas's own green in TRANSPARENT mode.
TEST(Brushes, HatchBackgroundFollowsBackgroundMode)
{
    HBRUSH br = CreateHatchBrush(HS_HORIZONTAL, RGB(0, 0, 0));
    Canvas opaque(8, 8), transparent(8, 8, true, RGB(0, 255, 0));
    SetBkColor(opaque.dc, RGB(255, 0, 0));
    SetBkMode(transparent.dc, TRANSPARENT);
    for (Canvas* c : {&opaque, &transparent}) {
        SelectObject(c->dc, br);
        SelectObject(c->dc, GetStockObject(NULL_PEN));
        // 9 rather than 8, because with the null pen the rectangle loses one pixel at the right
        // and bottom.
        Rectangle(c->dc, 0, 0, 9, 9);
    }
    EXPECT_EQ(opaque.at(0, 3), RGB(0, 0, 0));
    EXPECT_EQ(opaque.at(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(transparent.at(0, 3), RGB(0, 0, 0));
    EXPECT_EQ(transparent.at(0, 0), RGB(0, 255, 0));
    SelectObject(opaque.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(transparent.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(br);
}

TEST(Brushes, DcPenAndBrushTakeTheDcColours)
{
    Canvas cv(4, 4);
    SelectObject(cv.dc, GetStockObject(DC_PEN));
    SelectObject(cv.dc, GetStockObject(DC_BRUSH));
    // Returns the previous colour, black by default. The stock pen and brush are already selected
    // here, so they have to look up the DC's colours when drawing.
    EXPECT_EQ(SetDCPenColor(cv.dc, RGB(255, 0, 0)), RGB(0, 0, 0));
    SetDCBrushColor(cv.dc, RGB(0, 0, 255));
    EXPECT_EQ(GetDCBrushColor(cv.dc), RGB(0, 0, 255));
    Rectangle(cv.dc, 0, 0, 4, 4);
    // (0, 0) is on the outline and takes the pen's colour, (1, 1) is inside and takes the brush's.
    EXPECT_EQ(cv.at(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(cv.at(1, 1), RGB(0, 0, 255));
}

TEST(Paths, PolyDrawFiguresAndWidenPath)
{
    Canvas cv(10, 6);
    const POINT pts[] = {{1, 1}, {5, 1}, {5, 4}, {8, 1}, {8, 4}};
    // Two figures: a triangle closed from (5, 4) back to (1, 1), and an open vertical line at
    // column 8. The closing edge starts at (5, 4) and so lights it, while the open line leaves out
    // its end (8, 4).
    const BYTE types[] = {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE, PT_MOVETO, PT_LINETO};
    ASSERT_TRUE(PolyDraw(cv.dc, pts, types, 5));
    EXPECT_EQ(cv.ascii(), rows({"..........", ".#####..#.", "..##.#..#.", "....##..#.", ".....#....", ".........."}));
    POINT pos;
    GetCurrentPositionEx(cv.dc, &pos);
    // The closed first figure does not matter here: the position is the last point of the array.
    EXPECT_EQ(pos.x, 8);
    EXPECT_EQ(pos.y, 4);
    // Bezier points must come in threes; two followed by a line make the whole call fail.
    const BYTE bad[] = {PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO, PT_LINETO, PT_LINETO};
    EXPECT_FALSE(PolyDraw(cv.dc, pts, bad, 5));

    Canvas w(12, 8);
    LOGBRUSH lb{BS_SOLID, 0, 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 4, &lb, 0, nullptr);
    SelectObject(w.dc, pen);
    SelectObject(w.dc, GetStockObject(BLACK_BRUSH));
    BeginPath(w.dc);
    MoveToEx(w.dc, 2, 4, nullptr);
    LineTo(w.dc, 10, 4);
    EndPath(w.dc);
    // Replaces the path by the outline of its stroke with the selected pen, so filling it gives
    // the wide line: rows 2 to 5 and, with flat caps, columns 2 to 9.
    ASSERT_TRUE(WidenPath(w.dc));
    ASSERT_TRUE(FillPath(w.dc));
    for (int y = 0; y < 8; ++y) EXPECT_EQ(w.at(5, y), (y >= 2 && y <= 5) ? RGB(0, 0, 0) : RGB(255, 255, 255)) << y;
    EXPECT_EQ(w.at(1, 4), RGB(255, 255, 255));
    EXPECT_EQ(w.at(2, 4), RGB(0, 0, 0));
    EXPECT_EQ(w.at(9, 4), RGB(0, 0, 0));
    EXPECT_EQ(w.at(10, 4), RGB(255, 255, 255));
    SelectObject(w.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(Shapes, RoundRectStaysInsideItsBoxWithRoundCorners)
{
    Canvas cv(12, 10);
    SelectObject(cv.dc, GetStockObject(GRAY_BRUSH));
    // The box holds columns 1 to 10 and rows 1 to 8. The corner ellipses are 6 by 6, so the
    // rounding takes about 3 pixels at each end of a side and (5, 1) lies on the straight part.
    ASSERT_TRUE(RoundRect(cv.dc, 1, 1, 11, 9, 6, 6));
    EXPECT_EQ(cv.at(1, 1), RGB(255, 255, 255)); // the corner is cut
    EXPECT_EQ(cv.at(5, 1), RGB(0, 0, 0));       // the top edge
    EXPECT_EQ(cv.at(1, 5), RGB(0, 0, 0));       // the left edge
    EXPECT_EQ(cv.at(10, 5), RGB(0, 0, 0));      // the right edge, inside the box
    EXPECT_EQ(cv.at(5, 5), RGB(128, 128, 128));
    for (int y = 0; y < 10; ++y) EXPECT_EQ(cv.at(11, y), RGB(255, 255, 255));
    for (int x = 0; x < 12; ++x) EXPECT_EQ(cv.at(x, 9), RGB(255, 255, 255));
}

} // namespace

namespace {

TEST(Shapes, WidePenJoinsAndMiterLimit)
{
    // For a right angle the miter is about 1.41 times the pen width: a limit of 10 lets it stand,
    // a limit of 1 cuts it down to a bevel.
    struct Case {
        DWORD join;
        float limit;
        bool cornerFilled;
    } cases[] = {{PS_JOIN_MITER, 10.0f, true},
                 {PS_JOIN_MITER, 1.0f, false},
                 {PS_JOIN_BEVEL, 10.0f, false},
                 {PS_JOIN_ROUND, 10.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.join << " " << c.limit);
        Canvas cv(16, 16);
        LOGBRUSH lb{BS_SOLID, 0, 0};
        HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | c.join, 4, &lb, 0, nullptr);
        SelectObject(cv.dc, pen);
        SetMiterLimit(cv.dc, c.limit, nullptr);
        // A right-angled corner at (10, 10). With half the pen width being 2, its outer side
        // reaches up to 12 in both directions.
        const POINT pts[] = {{2, 10}, {10, 10}, {10, 2}};
        Polyline(cv.dc, pts, 3);
        // A bevel cuts along x + y = 22, so (11, 11) falls just outside it, while a round join of
        // radius 2 covers it at a distance of about 1.41.
        EXPECT_EQ(cv.at(11, 11) == RGB(0, 0, 0), c.cornerFilled);
        EXPECT_EQ(cv.at(9, 9), RGB(0, 0, 0)); // the inside of the corner
        // Lies beyond the full miter too, so it stays white with every join.
        EXPECT_EQ(cv.at(12, 12), RGB(255, 255, 255));
        SelectObject(cv.dc, GetStockObject(BLACK_PEN));
        DeleteObject(pen);
    }
}

} // namespace
