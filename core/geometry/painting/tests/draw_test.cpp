/*
 * Draws small polylines into an in-memory bitmap and checks the result in two ways. The
 * MegaPPLineToHDC tests read back pixels and the order of the line records, while the path test
 * reads the recorded points and types with GetPath. The fixture supplies a fresh DC and bitmap for
 * each test, and each test selects its own pens and brushes and puts the old ones back before
 * deleting them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kmf/internal/geometry/poly_draw.h"
#include "win/dib.h"

namespace {

// A 64 x 64 32-bit memory DC, black.
class DrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc = CreateCompatibleDC(nullptr);
        ASSERT_NE(dc, nullptr);
        bmp = kvGdiCreateTopDownDib(dc, 64, 64, nullptr);
        ASSERT_NE(bmp, nullptr);
        old = SelectObject(dc, bmp);
    }
    void TearDown() override
    {
        // The bitmap must be out of the DC before it is deleted, because GDI does not delete one
        // that is still selected.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
};

// Owns the points and types that the line records only point to, so it must outlive them and its
// vectors must not grow meanwhile.
struct DrawLine {
    std::vector<POINT> pts;
    std::vector<INT> types;
    INT closed;
};

TEST_F(DrawTest, ClosedLinesFirstAndFilled)
{
    // Open and closed lines alternate, so the first and fourth must change places while the two in
    // the middle stay.
    std::vector<DrawLine> src = {
        {{{1, 60}, {20, 60}}, {1, 100}, 0},
        {{{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}}, {1, 1, 1, 1, 100}, 1},
        {{{1, 50}, {20, 50}}, {1, 100}, 0},
        {{{40, 10}, {50, 10}, {50, 20}, {40, 10}}, {1, 1, 1, 100}, 1},
    };
    std::vector<tagMEGAPLINE> recs;
    for (DrawLine& l : src) recs.push_back({l.pts.data(), l.types.data(), static_cast<INT>(l.pts.size()), l.closed});
    tagMEGAPPLINE m{recs.data(), 4};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HPEN green = CreatePen(0 /* solid */, 1, RGB(0, 255, 0));
    HGDIOBJ ob = SelectObject(dc, red), op = SelectObject(dc, green);
    MegaPPLineToHDC(dc, &m, 0, 0);
    // closed (former fourth), closed (second), open (former third), open (first)
    EXPECT_EQ(m.lpLines[0].lpPoints[0].x, 40);
    EXPECT_EQ(m.lpLines[1].lpPoints[0].x, 10);
    EXPECT_EQ(m.lpLines[2].lpPoints[0].y, 50);
    EXPECT_EQ(m.lpLines[3].lpPoints[0].y, 60);
    // Red here shows that the closed square went through the filling call, since drawing it as a
    // polyline would leave the inside black.
    EXPECT_EQ(GetPixel(dc, 20, 20), RGB(255, 0, 0)); // inside the square
    EXPECT_EQ(GetPixel(dc, 35, 35), RGB(0, 0, 0));   // outside
    EXPECT_EQ(GetPixel(dc, 10, 60), RGB(0, 255, 0)); // on an open line
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(red);
    DeleteObject(green);
}

// With one line there is nothing to swap and the closed group is empty, so only the polyline
// branch runs.
TEST_F(DrawTest, SingleOpenLineKeepsOrder)
{
    DrawLine l{{{5, 5}, {40, 5}}, {1, 100}, 0};
    tagMEGAPLINE rec{l.pts.data(), l.types.data(), 2, 0};
    tagMEGAPPLINE m{&rec, 1};
    HPEN pen = CreatePen(0, 1, RGB(0, 0, 255));
    HGDIOBJ op = SelectObject(dc, pen);
    MegaPPLineToHDC(dc, &m, 0, 0);
    EXPECT_EQ(m.lpLines, &rec);
    EXPECT_EQ(GetPixel(dc, 20, 5), RGB(0, 0, 255));
    SelectObject(dc, op);
    DeleteObject(pen);
}

TEST_F(DrawTest, PathOfMixedSegments)
{
    DrawLine l{{{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {0, 20}}, {1, 2, 3, 4, 1, 100}, 1};
    tagMEGAPLINE rec{l.pts.data(), l.types.data(), 6, 1};
    tagMEGAPPLINE m{&rec, 1};
    // Both modes must record the same path, as they differ only in how the straight runs are sent
    // to GDI.
    for (int byLine = 0; byLine < 2; ++byLine) {
        MegaPPLineToPath(dc, &m, byLine);
        POINT pts[16];
        BYTE types[16];
        const INT n = GetPath(dc, pts, types, 16);
        // One move, one line, three points of the cubic and one last line make 6. Closing the
        // figure adds a flag to the last point, not a seventh point.
        ASSERT_EQ(n, 6);
        EXPECT_EQ(types[0], PT_MOVETO);
        EXPECT_EQ(types[1], PT_LINETO);
        EXPECT_EQ(types[2], PT_BEZIERTO);
        EXPECT_EQ(types[4], PT_BEZIERTO);
        EXPECT_EQ(types[5], PT_LINETO | PT_CLOSEFIGURE);
        EXPECT_EQ(pts[5].y, 20);
    }
    // Float twin rounds halves away from zero.
    std::vector<tagFPOINT> fp = {{-0.5f, 0}, {10.5f, 0}, {10, 10}};
    std::vector<INT> ft = {1, 1, 100};
    tagFMEGAPLINE frec{fp.data(), ft.data(), 3, 0};
    tagFMEGAPPLINE fm{&frec, 1};
    // Starting this path discards the one left by the loop above. The null flag selects
    // PolylineTo.
    FMegaPPLineToPath(dc, &fm, nullptr);
    POINT pts[8];
    BYTE types[8];
    ASSERT_EQ(GetPath(dc, pts, types, 8), 3);
    // -0.5 becomes -1 and, below, 10.5 becomes 11; truncation would give 0 and 10.
    EXPECT_EQ(pts[0].x, -1);
    EXPECT_EQ(pts[1].x, 11);
}

} // namespace
