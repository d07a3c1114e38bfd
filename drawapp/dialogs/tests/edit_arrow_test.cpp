// The arrow editor: the mapping between arrow units and the canvas's pixels,
// the handles it offers, drags that move, scale and set the line's end, the
// limits they stop at, and the fill choice kept whatever the ending.
#include "dialogs_env.h"

#include "dialogs/edit_arrow_dlg.h"

#include "kmf/geometry/mega_ppline.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/runtime/reg_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace dlgtest;

namespace {

// Drives the arrow editor with mouse messages sent straight to its canvas and reads the outcome
// back from the canvas object. Curve supplies the arrow in stored orientation, while the canvas
// shows its mirror image, so the expected bounds have x negated. Pixel positions are derived from
// DrawingSquare() and BoundsInPixels(), and results are compared in arrow units, with slack for
// rounding to whole pixels. The fill setting lives in the registry shared by the whole run, so it
// carries over from one dialog to the next.
constexpr int kCanvasId = 1530, kFill = 1531;

// An arrow entry over a curve of straight lines (stored orientation).
struct Curve {
    // Room for four points at most; the constructor does not check the count.
    tagFPOINT points[4];
    INT types[4] = {MPT_LINE, MPT_LINE, MPT_LINE, MPT_END};
    tagFMEGAPLINE line{};
    tagFMEGAPPLINE curve{};
    // line points into points and types, and curve points to line, so a copied Curve would still
    // refer to the original's arrays. Three points or more make a closed shape, two an open line.
    Curve(std::initializer_list<tagFPOINT> p)
    {
        int n = 0;
        for (const tagFPOINT& q : p) points[n++] = q;
        types[n - 1] = MPT_END;
        line = tagFMEGAPLINE{points, types, n, n > 2};
        curve = tagFMEGAPPLINE{&line, 1};
    }
    // The entry holds the address of curve, so the Curve must outlive the dialog that is given it.
    // This is why the tests declare it first.
    ArrowEntry entry(float offset) { return ArrowEntry{&curve, offset}; }
};

void drag(HWND canvas, POINT from, POINT to)
{
    ::SendMessageA(canvas, WM_MOUSEMOVE, 0, MAKELPARAM(from.x, from.y));
    ::SendMessageA(canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    // Four equal steps, the last exactly on the target: from x = 10 to x = 30 the moves go to 15,
    // 20, 25 and 30. With equal ends each move stays on the spot.
    for (int i = 1; i <= 4; ++i) {
        const int x = from.x + (to.x - from.x) * i / 4, y = from.y + (to.y - from.y) * i / 4;
        ::SendMessageA(canvas, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
    }
    ::SendMessageA(canvas, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
}

std::string storedFill()
{
    // Reads the database file with the sqlite3 tool instead of the settings functions, so the
    // check covers what reached the disk. The key row is matched by the last part of its path
    // alone. The result is empty when there is no such value or the tool cannot run.
    const std::string command = "sqlite3 '" + scratch() +
                                "/registry.db' \"SELECT hex(v.data) FROM reg_value v JOIN reg_key k ON v.key = k.id "
                                "WHERE k.name = 'Arrow Editor' AND v.name = 'Fill preview';\"";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char b[64];
        while (::fgets(b, sizeof b, pipe)) out += b;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class EditArrow : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no dialog is opened without the
    // core.
    void SetUp() override { ASSERT_TRUE(started()); }
    // A head in stored orientation: its point at x = 4, reaching back to -2.
    Curve head{{4, 0}, {-2, -3}, {-2, 3}};
};

TEST(ArrowCanvas, ArrowUnitsAndPixelsMapBothWaysOnASquareOf160)
{
    const int left = 8, width = 160;
    // Twenty units over 160 pixels make 8 pixels a unit, with 0 at 8 + 80 = 88. So 2.25 gives 88 +
    // 18 = 106. For -12 the exact result is -8, and the expected -7 is what adding a half and
    // cutting towards zero gives.
    const struct {
        float a;
        int p;
    } cases[] = {{-10, 8}, {0, 88}, {10, 168}, {0.5f, 92}, {-0.5f, 84}, {2.25f, 106}, {-12, -7}, {-0.06f, 88}};
    for (const auto& c : cases) EXPECT_EQ(CArrowCanvas::ToPixel(c.a, left, width), c.p) << c.a;
    const struct {
        int p;
        float a;
    } back[] = {{8, -10}, {88, 0}, {92, 0.5f}, {100, 1.5f}, {168, 10}, {90, 0.25f}};
    // The way back is (p - 8) / 8 - 10: pixel 100 gives 11.5 - 10 = 1.5.
    for (const auto& c : back) EXPECT_FLOAT_EQ(CArrowCanvas::ToArrow(c.p, left, width), c.a) << c.p;
}

TEST_F(EditArrow, TheCanvasEditsTheMirrorImageAndAClickWithoutMovingChangesNothing)
{
    CEditArrowDlg dlg(nullptr, head.entry(1.5f));
    runModal(dlg, [&](CDialog& d) {
        CArrowCanvas& c = dlg.m_Canvas;
        // Editing orientation: x becomes -x.
        EXPECT_FLOAT_EQ(c.Bounds().left, -4);
        // The head spans x from -2 to 4 as stored, hence -4 to 2 here. The line offset keeps its
        // sign.
        EXPECT_FLOAT_EQ(c.Bounds().right, 2);
        EXPECT_FLOAT_EQ(c.LineOffset(), 1.5f);
        const tagFRECT before = c.Bounds();
        const CRect b = c.BoundsInPixels();
        // The middle, the bottom-right corner and the middle of the left edge. A press and release
        // there must not write back bounds rounded to pixels.
        for (POINT at : {CPoint(b.CenterPoint()), CPoint(b.right, b.bottom), CPoint(b.left, (b.top + b.bottom) / 2)}) {
            drag(item(d, kCanvasId), at, at);
            EXPECT_FLOAT_EQ(c.Bounds().left, before.left) << at.x << "," << at.y;
            EXPECT_FLOAT_EQ(c.Bounds().top, before.top);
            EXPECT_FLOAT_EQ(c.Bounds().right, before.right);
            EXPECT_FLOAT_EQ(c.Bounds().bottom, before.bottom);
        }
        EXPECT_TRUE(screenshot(d.m_hWnd, "edit_arrow_dialog"));
        ::SendMessageA(item(d, kFill), BM_CLICK, 0, 0);
        EXPECT_TRUE(c.Fill());
        EXPECT_TRUE(screenshot(d.m_hWnd, "edit_arrow_dialog_filled"));
        // Posted, so the steps finish before the dialog begins to close.
        d.PostMessage(WM_COMMAND, IDOK);
    });
}

TEST_F(EditArrow, HandlesScaleMovesShiftAndACornerStopsAtOneUnitInsteadOfTurningOver)
{
    CEditArrowDlg dlg(nullptr, head.entry(0));
    runModal(dlg, [&](CDialog& d) {
        CArrowCanvas& c = dlg.m_Canvas;
        HWND canvas = item(d, kCanvasId);
        const CRect s = c.DrawingSquare();
        // Pixels per arrow unit, as the square is 20 units wide. Its inverse, pixel, is the size
        // of one pixel in arrow units and serves as the tolerance.
        const float unit = s.Width() / 20.0f;
        // The right edge two units further.
        CRect b = c.BoundsInPixels();
        EXPECT_EQ(c.HitTest(CPoint(b.right, (b.top + b.bottom) / 2)), CArrowCanvas::HIT_RIGHT);
        drag(canvas, CPoint(b.right, (b.top + b.bottom) / 2), CPoint(b.right + int(2 * unit), (b.top + b.bottom) / 2));
        // The band goes back to arrow units whole: the other sides move by
        // less than a pixel.
        const float pixel = 1 / unit;
        // The right edge started at 2 and was pulled two units.
        EXPECT_NEAR(c.Bounds().right, 4, 0.2);
        EXPECT_NEAR(c.Bounds().left, -4, pixel);
        // Moved one unit down by a drag inside (away from the line's end at the origin).
        b = c.BoundsInPixels();
        // Six pixels in from the corner. The move takes the top from -3 to -2 and the bottom from
        // 3 to 4; the tolerance is two pixels because this is the second rounding in a row.
        const CPoint inside(b.left + 6, b.top + 6);
        drag(canvas, inside, CPoint(inside.x, inside.y + int(unit)));
        EXPECT_NEAR(c.Bounds().top, -2, 2 * pixel);
        EXPECT_NEAR(c.Bounds().bottom, 4, 2 * pixel);
        // The bottom-right corner dragged far past the top-left one.
        b = c.BoundsInPixels();
        const tagFRECT fixed = c.Bounds();
        ASSERT_EQ(c.HitTest(CPoint(b.right, b.bottom)), CArrowCanvas::HIT_BOTTOM_RIGHT);
        // The target lies 60 pixels beyond the opposite corner, which would turn the arrow over if
        // nothing stopped it.
        drag(canvas, CPoint(b.right, b.bottom), CPoint(b.left - 60, b.top - 60));
        const tagFRECT r = c.Bounds();
        EXPECT_NEAR(r.left, fixed.left, pixel) << "the opposite corner stays";
        EXPECT_NEAR(r.top, fixed.top, pixel);
        EXPECT_GT(r.right, r.left) << "not turned over";
        EXPECT_GT(r.bottom, r.top);
        EXPECT_NEAR(std::min(r.right - r.left, r.bottom - r.top), 1.0, 0.2) << "the smaller side at one unit";
        // A move beyond the square stays inside it.
        b = c.BoundsInPixels();
        drag(canvas, CPoint(b.left + 2, b.top + 2), CPoint(b.left + 400, b.top + 2));
        // The square ends at 10; the rest is slack for float rounding.
        EXPECT_LE(c.Bounds().right, 10.01);
        d.PostMessage(WM_COMMAND, IDOK);
    });
}

TEST_F(EditArrow, AFlatArrowOffersItsLeftAndRightHandlesAndNoTopOrBottom)
{
    // Both points have y = 0, so the bounds have no height and top and bottom fall on one line.
    Curve flat{{5, 0}, {-3, 0}};
    CEditArrowDlg dlg(nullptr, flat.entry(0));
    runModal(dlg, [&](CDialog&) {
        CArrowCanvas& c = dlg.m_Canvas;
        const CRect b = c.BoundsInPixels();
        ASSERT_EQ(b.Height(), 0);
        EXPECT_EQ(c.HitTest(CPoint(b.left, b.top)), CArrowCanvas::HIT_LEFT);
        EXPECT_EQ(c.HitTest(CPoint(b.right, b.top)), CArrowCanvas::HIT_RIGHT);
        EXPECT_EQ(c.HitTest(CPoint(b.CenterPoint().x, b.top)), CArrowCanvas::HIT_MOVE) << "no top handle";
        // With no height there is no inside to grab, so a narrow band around the line counts: 2
        // pixels off still moves, 6 pixels off hits nothing.
        EXPECT_EQ(c.HitTest(CPoint(b.CenterPoint().x, b.top + 2)), CArrowCanvas::HIT_MOVE);
        EXPECT_EQ(c.HitTest(CPoint(b.CenterPoint().x, b.top + 6)), CArrowCanvas::HIT_NOTHING);
        pressEscape();
    });
}

TEST_F(EditArrow, TheLineEndMarkerStaysBetweenTheSquaresLeftEdgeAndTheOrigin)
{
    CEditArrowDlg dlg(nullptr, head.entry(3));
    runModal(dlg, [&](CDialog& d) {
        CArrowCanvas& c = dlg.m_Canvas;
        HWND canvas = item(d, kCanvasId);
        const CRect s = c.DrawingSquare();
        // The height of the origin, worked out with the horizontal mapping; this holds while the
        // square's top equals its left.
        const int y = CArrowCanvas::ToPixel(0, s.left, s.Width());
        // The marker stands at minus the offset, so an offset of 3 is found at x = -3.
        const int x = CArrowCanvas::ToPixel(-3, s.left, s.Width());
        ASSERT_EQ(c.HitTest(CPoint(x, y)), CArrowCanvas::HIT_MARKER);
        drag(canvas, CPoint(x, y), CPoint(s.right + 50, y));
        EXPECT_FLOAT_EQ(c.LineOffset(), 0) << "not right of the origin";
        const int x0 = CArrowCanvas::ToPixel(0, s.left, s.Width());
        // Each drag starts where the last one left the marker: first at the origin, then at -10.
        drag(canvas, CPoint(x0, y), CPoint(s.left - 50, y));
        EXPECT_FLOAT_EQ(c.LineOffset(), 10) << "not left of the square";
        const int x10 = CArrowCanvas::ToPixel(-10, s.left, s.Width());
        drag(canvas, CPoint(x10, y), CPoint(CArrowCanvas::ToPixel(-2.5f, s.left, s.Width()), y));
        EXPECT_NEAR(c.LineOffset(), 2.5, 0.1);
        d.PostMessage(WM_COMMAND, IDOK);
    });
}

TEST_F(EditArrow, TheFillChoiceIsKeptEvenWhenTheDialogIsCancelled)
{
    // Reset first, because another test in this run may have left the fill switched on in the
    // shared registry.
    SaveRegInt("Dialogs\\Arrow Editor", "Fill preview", 0, 0);
    {
        CEditArrowDlg dlg(nullptr, head.entry(0));
        EXPECT_EQ(runModal(dlg,
                           [&](CDialog& d) {
                               EXPECT_FALSE(isChecked(item(d, kFill)));
                               ::SendMessageA(item(d, kFill), BM_CLICK, 0, 0);
                               pressEscape();
                           }),
                  IDCANCEL);
    }
    // The number 1 as four bytes, lowest first.
    EXPECT_EQ(storedFill(), "01000000");
    // A new dialog must pick the choice up from the registry, in both its check box and its
    // canvas.
    CEditArrowDlg again(nullptr, head.entry(0));
    runModal(again, [&](CDialog& d) {
        EXPECT_TRUE(isChecked(item(d, kFill)));
        EXPECT_TRUE(again.m_Canvas.Fill());
        pressEscape();
    });
}

} // namespace
