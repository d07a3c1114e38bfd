// Output through a world transform that turns: points both ways, filled
// shapes as turned outlines, pens (cosmetic ones stay one pixel, wide ones
// scale), paths and clip boxes.
#include "win/gdi.h"
#include "canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A quarter turn (x to y, y to -x), scaled by k, then moved by (dx, dy).
void quarterTurn(HDC dc, float k, float dx, float dy)
{
    // The world transform can only be set in advanced mode, so this has to come first.
    ASSERT_TRUE(SetGraphicsMode(dc, GM_ADVANCED));
    // Gives x' = dx - k * y and y' = dy + k * x. With k = 1 and a move of (10, 0), the point (2,
    // 3) lands on (10 - 3, 2) = (7, 2).
    const XFORM xf{0, k, -k, 0, dx, dy};
    ASSERT_TRUE(SetWorldTransform(dc, &xf));
}

void resetWorld(HDC dc)
{
    // The identity mode ignores the matrix argument, so null will do. The tests that look at
    // pixels call this first, so that coordinates are device pixels again.
    ASSERT_TRUE(ModifyWorldTransform(dc, nullptr, MWT_IDENTITY));
}

// Black pixels per row and per column.
std::vector<int> inkPerRow(const Canvas& c)
{
    std::vector<int> n(static_cast<size_t>(c.h), 0);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) n[static_cast<size_t>(y)] += c.at(x, y) == RGB(0, 0, 0) ? 1 : 0;
    return n;
}

TEST(WorldDraw, QuarterTurnMapsPointsBothWays)
{
    Canvas c(4, 4);
    quarterTurn(c.dc, 1, 10, 0);
    POINT p{2, 3};
    ASSERT_TRUE(LPtoDP(c.dc, &p, 1));
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 2);
    ASSERT_TRUE(DPtoLP(c.dc, &p, 1));
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, 3);
}

TEST(WorldDraw, RectangleUnderAQuarterTurnFillsTheTurnedBox)
{
    Canvas c(12, 10);
    quarterTurn(c.dc, 1, 10, 0);
    // Without a pen, only the brush decides which pixels are covered, and no outline widens the
    // box.
    HGDIOBJ oldPen = SelectObject(c.dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    // Logical x 2..8, y 1..4: device x 6..9, y 2..8.
    ASSERT_TRUE(Rectangle(c.dc, 2, 1, 8, 4));
    SelectObject(c.dc, oldPen);
    SelectObject(c.dc, oldBrush);
    resetWorld(c.dc);
    // The upper bounds are exclusive, so the ink fills columns 6 to 8 and rows 2 to 7: the logical
    // box of 6 by 3 has become 3 by 6.
    EXPECT_EQ(c.ascii(), rows({
                             "............",
                             "............",
                             "......###...",
                             "......###...",
                             "......###...",
                             "......###...",
                             "......###...",
                             "......###...",
                             "............",
                             "............",
                         }));
}

TEST(WorldDraw, FillRgnUnderAQuarterTurnMatchesTheRectangle)
{
    Canvas a(12, 10), b(12, 10);
    quarterTurn(a.dc, 1, 10, 0);
    quarterTurn(b.dc, 1, 10, 0);
    SelectObject(a.dc, GetStockObject(NULL_PEN));
    SelectObject(a.dc, GetStockObject(BLACK_BRUSH));
    Rectangle(a.dc, 2, 1, 8, 4);
    HRGN rgn = CreateRectRgn(2, 1, 8, 4);
    // The region is made from plain numbers and is read in logical units when filled, so it has to
    // turn just as the rectangle does.
    EXPECT_TRUE(FillRgn(b.dc, rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    DeleteObject(rgn);
    resetWorld(a.dc);
    resetWorld(b.dc);
    EXPECT_EQ(a.ascii(), b.ascii());
}

// FillRect and an opaque text rectangle cover the same turned pixels as the
// region of the rectangle.
TEST(WorldDraw, FillRectAndOpaqueTextRectangleTurnAsRegionsDo)
{
    Canvas want(12, 10), filled(12, 10), opaque(12, 10);
    for (Canvas* c : {&want, &filled, &opaque}) quarterTurn(c->dc, 1, 10, 0);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    HRGN rgn = CreateRectRgn(2, 1, 8, 4);
    FillRgn(want.dc, rgn, black);
    DeleteObject(rgn);
    const RECT rc{2, 1, 8, 4};
    EXPECT_TRUE(FillRect(filled.dc, &rc, black));
    // The opaque rectangle is painted in the background colour, not with a brush, so that colour
    // must be black to compare with the other two canvases.
    SetBkColor(opaque.dc, RGB(0, 0, 0));
    EXPECT_TRUE(ExtTextOutA(opaque.dc, 2, 1, ETO_OPAQUE, &rc, "", 0, nullptr));
    for (Canvas* c : {&want, &filled, &opaque}) resetWorld(c->dc);
    // Keeps the two comparisons from passing on three blank canvases.
    EXPECT_NE(want.ascii().find('#'), std::string::npos);
    EXPECT_EQ(filled.ascii(), want.ascii());
    EXPECT_EQ(opaque.ascii(), want.ascii());
}

TEST(WorldDraw, CosmeticPenStaysOnePixelUnderATurnAndScale)
{
    Canvas c(40, 40);
    ASSERT_TRUE(SetGraphicsMode(c.dc, GM_ADVANCED));
    // Four times as large, turned by an eighth.
    const float k = 4 * 0.70710678f;
    // Both columns of the matrix have length 4, since k is about 2.83. The logical point (6, 0)
    // lands near (5 + 17, 5 + 17) = (22, 22), so the line crosses some 17 rows.
    const XFORM xf{k, k, -k, k, 5, 5};
    ASSERT_TRUE(SetWorldTransform(c.dc, &xf));
    MoveToEx(c.dc, 0, 0, nullptr);
    ASSERT_TRUE(LineTo(c.dc, 6, 0)); // 24 device pixels down the diagonal
    resetWorld(c.dc);
    const std::vector<int> perRow = inkPerRow(c);
    // A pen that scaled with the transform would be four pixels wide and ink several pixels in a
    // row. With at most one in a row, the sum below equals the number of inked rows.
    EXPECT_EQ(*std::max_element(perRow.begin(), perRow.end()), 1);
    int rowsInked = 0;
    for (int n : perRow) rowsInked += n;
    EXPECT_GE(rowsInked, 16);
    EXPECT_EQ(c.at(5, 5), RGB(0, 0, 0));
    EXPECT_EQ(c.at(15, 15), RGB(0, 0, 0));
}

TEST(WorldDraw, WidePenWidthScalesAndTurns)
{
    Canvas c(40, 40);
    // The line from (0, 0) to (8, 0) becomes device (30, 5) to (30, 29), and the pen width of 2
    // becomes 6, covering columns 27 to 32.
    quarterTurn(c.dc, 3, 30, 5);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(c.dc, pen);
    // Along logical x: down device column 30, six pixels wide.
    MoveToEx(c.dc, 0, 0, nullptr);
    ASSERT_TRUE(LineTo(c.dc, 8, 0));
    SelectObject(c.dc, old);
    DeleteObject(pen);
    resetWorld(c.dc);
    const std::vector<int> perRow = inkPerRow(c);
    // Stays three pixels or more away from both ends, where the pen's round caps make the rows
    // narrower.
    for (int y = 8; y < 26; ++y) EXPECT_EQ(perRow[static_cast<size_t>(y)], 6) << "row " << y;
    EXPECT_EQ(c.at(27, 16), RGB(0, 0, 0));
    EXPECT_EQ(c.at(32, 16), RGB(0, 0, 0));
    EXPECT_EQ(perRow[35], 0);
}

TEST(WorldDraw, PathOfATurnedRectangleReadsBackInLogicalUnits)
{
    Canvas c(20, 20);
    quarterTurn(c.dc, 2, 19, 1);
    ASSERT_TRUE(BeginPath(c.dc));
    ASSERT_TRUE(Rectangle(c.dc, 1, 2, 5, 7));
    ASSERT_TRUE(EndPath(c.dc));
    const int n = GetPath(c.dc, nullptr, nullptr, 0);
    // The closing edge is a flag on the last point and not a fifth point.
    ASSERT_EQ(n, 4);
    POINT pts[4];
    BYTE types[4];
    ASSERT_EQ(GetPath(c.dc, pts, types, n), 4);
    // The outline starts at the upper right corner and runs through the upper left. For example,
    // (5, 2) goes to device (19 - 4, 1 + 10) = (15, 11) and has to come back as (5, 2).
    const POINT want[4] = {{5, 2}, {1, 2}, {1, 7}, {5, 7}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pts[i].x, want[i].x) << i;
        EXPECT_EQ(pts[i].y, want[i].y) << i;
    }
    EXPECT_EQ(types[0], PT_MOVETO);
    EXPECT_EQ(types[3], PT_LINETO | PT_CLOSEFIGURE);
}

TEST(WorldDraw, ClipRectangleUnderATurnKeepsItsLogicalBox)
{
    Canvas c(30, 30);
    quarterTurn(c.dc, 1, 25, 2);
    ASSERT_NE(IntersectClipRect(c.dc, 3, 4, 13, 10), ERROR);
    RECT box{};
    ASSERT_NE(GetClipBox(c.dc, &box), ERROR);
    // One unit of slack allows for rounding when the device clip is turned back into a logical
    // box.
    EXPECT_LE(std::abs(box.left - 3), 1);
    EXPECT_LE(std::abs(box.top - 4), 1);
    EXPECT_LE(std::abs(box.right - 13), 1);
    EXPECT_LE(std::abs(box.bottom - 10), 1);
    // Device x 15..21, y 5..15 hold the clip; nothing outside.
    resetWorld(c.dc);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT all{0, 0, 30, 30};
    // The clip was set under the turn but must still hold after the reset, so filling the whole
    // canvas shows its shape in device pixels.
    FillRect(c.dc, &all, black);
    int inked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (c.at(x, y) == RGB(0, 0, 0)) {
                ++inked;
                EXPECT_TRUE(x >= 15 && x < 21 && y >= 5 && y < 15) << x << "," << y;
            }
    // The box is 6 by 10 device pixels. As no ink is allowed outside it, a count of 60 means that
    // it is filled without gaps.
    EXPECT_EQ(inked, 60);
}

} // namespace
