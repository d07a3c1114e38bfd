// The standard-shape tool as the drawing application runs it: started by the
// toolbox's item 5 through the core and the add-in of KCTOOLS.dll, driven by
// mouse messages on a real view of a real document in an offscreen window,
// asking for a click's size through the application settings group.
#include "document_view_fixture.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/selection.h"
#include "kmf/records/object_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using namespace kttest;

ShapeDialogs g_dialogs;
// The initialiser registers the environment before main runs the tests. GoogleTest takes ownership
// of the object, so nothing here deletes it, and the pointer itself is not read again.
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_dialogs));

class StdShapeTool : public DocumentViewTest {
protected:
    void SetUp() override
    {
        DocumentViewTest::SetUp();
        // g_dialogs outlives each fixture, so a script or run count left by one test would
        // otherwise show up in the next.
        g_dialogs.Reset();
    }
    void PrepareBar() override
    {
        // Corner to corner, as the application's bar starts (the group
        // starts every item enabled and unchecked).
        ASSERT_EQ(ui->SetItemState(bar, 16, 13, 0), S_OK);
        // State 13 marks the chosen mode and 12 the others. Items 16 and 17 are the rectangle's
        // corner and centre modes; 29, 30 and 31 are the star's corner, centre and radius modes.
        ASSERT_EQ(ui->SetItemState(bar, 29, 13, 0), S_OK);
        // The corner type, which comes back in the rectangle record's dwCorner; the roundness
        // tests set 2 instead.
        values.values[18] = 1;
        // The number of star arms, stored in the record as nCorners.
        values.values[24] = 5;
        const float sharpness = 0.5f;
        // A float value travels as its bit pattern, not as a converted number: 0.5f goes in as
        // 0x3F000000. A plain cast of 0.5f would store 0.
        DWORD bits = 0;
        std::memcpy(&bits, &sharpness, sizeof bits);
        values.values[25] = static_cast<LONG_PTR>(bits);
    }

    // The value of item 5 picks the shape, so it has to be set before the item is invoked. The
    // tests draw a rectangle with 0, a square with 1, an ellipse with 2 and a star with 5.
    void StartShape(int shape)
    {
        values.values[5] = shape;
        ui->InvokeItem(bar, 5);
    }
    void Mouse(UINT message, int x, int y)
    {
        // The button flag is dropped for the release, since Windows reports the key state after
        // the button went up.
        DocumentViewTest::Mouse(message, x, y, message == WM_LBUTTONUP ? 0 : MK_LBUTTON);
    }
    // One notch (120) or more of the wheel with the left button held.
    void Wheel(int delta) { DocumentViewTest::Wheel(delta, MK_LBUTTON); }
    // A view pixel in document units, snapped as the tool snaps its points.
    POINT Document(POINT pixel)
    {
        // A failure here is an EXPECT because a function that returns a value cannot use ASSERT.
        // Without a mapper the pixel comes back unchanged and the test has already failed.
        IMorMapper* mapper = nullptr;
        EXPECT_EQ(view->GetDefaultMapper(&mapper), S_OK);
        if (!mapper) return pixel;
        POINT unit{};
        EXPECT_EQ(mapper->MapPoints(&pixel, &unit, 1, nullptr, nullptr, MAPF_INVERSE), S_OK);
        POINT snapped = unit;
        // If nothing snaps the point, the plainly mapped one stands.
        if (document->SnapPoint(mapper, 1, &unit, &snapped, nullptr, 0) == S_OK) unit = snapped;
        mapper->Release();
        return unit;
    }
    // Pressed at from and moved to to, the button still down.
    void Press(POINT from, POINT to)
    {
        // The tool first sees the pointer arrive, then the press, then a move that opens the
        // frame. The caller sends the release and pumps afterwards, which leaves room for wheel,
        // key and bar commands mid-drag.
        Mouse(WM_MOUSEMOVE, from.x, from.y);
        Mouse(WM_LBUTTONDOWN, from.x, from.y);
        Mouse(WM_MOUSEMOVE, to.x, to.y);
    }
    // A whole drag with a stop halfway, so the frame is resized at least once: {50, 50} to {150,
    // 120} passes through {100, 85}. The views are pumped at the end, so callers can read the
    // selection straight away.
    void Drag(POINT from, POINT to)
    {
        Mouse(WM_MOUSEMOVE, from.x, from.y);
        Mouse(WM_LBUTTONDOWN, from.x, from.y);
        Mouse(WM_MOUSEMOVE, (from.x + to.x) / 2, (from.y + to.y) / 2);
        Mouse(WM_MOUSEMOVE, to.x, to.y);
        Mouse(WM_LBUTTONUP, to.x, to.y);
        kmftest::PumpViews();
    }
};

TEST_F(StdShapeTool, ADragMakesARectangleAnEllipseAndAStarRecordEachInItsOwnNamedStep)
{
    StartShape(0);
    Drag({50, 50}, {150, 120});
    std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].head().dwKind, 50u);
    EXPECT_EQ(made[0].head().cbSize, 108u);
    const tagMOROBJFRAME rect = made[0].frame();
    EXPECT_GT(rect.nRefWidth, 0);
    EXPECT_GT(rect.nRefHeight, 0);
    // pt[0] and pt[2] are opposite corners. For an unturned frame their distance in x is the
    // reference width.
    EXPECT_EQ(rect.pt[2].x - rect.pt[0].x, rect.nRefWidth);
    // The mask leaves the corner type alone out of dwCorner; the 1 is what PrepareBar put in item
    // 18.
    EXPECT_EQ(made[0].as<tagMORRECTRECORD>().dwCorner & RECTRECORD_CORNER_TYPE, 1u);
    EXPECT_EQ(UndoName(), "Create Rectangle");

    StartShape(2);
    Drag({60, 60}, {200, 140});
    made = Selected();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].head().dwKind, 51u);
    EXPECT_EQ(made[0].head().cbSize, 112u);
    EXPECT_EQ(UndoName(), "Create Ellipse");

    StartShape(5);
    Drag({100, 100}, {220, 220});
    made = Selected();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].head().dwKind, 52u);
    const auto& star = made[0].as<tagMORSTARRECORD>();
    EXPECT_EQ(star.nPoints, 3);
    // The star record grows with its profile: 116 bytes plus 12 for each of three points makes
    // 152. The points describe the profile and are not the arms, which are the 5 in nCorners.
    EXPECT_EQ(made[0].head().cbSize, 116u + 12u * 3u);
    EXPECT_EQ(star.nCorners, 5);
    EXPECT_EQ(UndoName(), "Create Star");

    // One step each: three undos leave the page empty.
    for (int step = 0; step < 3; ++step) EXPECT_EQ(undo->Undo(), S_OK) << step;
    EXPECT_TRUE(Selected().empty());
    // S_FALSE means that no step is left to undo.
    EXPECT_EQ(undo->GetUndoName(nullptr), S_FALSE);
}

TEST_F(StdShapeTool, AClickTakesTheSizeFromTheRectangleDialog)
{
    StartShape(0);
    // Answers are keyed by the dialog's own items: 1 is the width and 2 the height, both in
    // document units.
    g_dialogs.answers = {{1, 5000}, {2, 3000}, {3, 0}, {4, 1}};
    // Two pixels each way is too small for a frame, so the tool treats it as a click and runs the
    // dialog.
    Drag({80, 80}, {82, 82});
    EXPECT_EQ(g_dialogs.runs, 1);
    EXPECT_EQ(g_dialogs.lastRun, 0);
    const std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].frame().nRefWidth, 5000);
    EXPECT_EQ(made[0].frame().nRefHeight, 3000);
    EXPECT_EQ(made[0].frame().pt[2].x - made[0].frame().pt[0].x, 5000);
}

TEST_F(StdShapeTool, TheEllipseDialogAnswersInDegreesAndTheRecordHoldsRadians)
{
    // The dialog takes its angles as float bits too. Going through LONG extends the sign, which
    // changes nothing for the positive angles used here.
    const auto bits = [](float f) {
        DWORD b = 0;
        std::memcpy(&b, &f, sizeof b);
        return static_cast<LONG_PTR>(static_cast<LONG>(b));
    };
    StartShape(2);
    g_dialogs.answers = {{6, 4000}, {7, 2000}, {8, bits(90)}, {9, bits(180)}, {10, 1}};
    // One short side is enough to count as a click: this drag is ten pixels high but has no width.
    Drag({80, 80}, {80, 90});
    EXPECT_EQ(g_dialogs.lastRun, 5);
    const std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    const auto& ellipse = made[0].as<tagMORELLIPSERECORD>();
    EXPECT_EQ(made[0].frame().nRefWidth, 4000);
    EXPECT_EQ(made[0].frame().nRefHeight, 2000);
    // 90 degrees times pi / 180 is 1.5707964, and 180 degrees gives 3.1415927.
    EXPECT_FLOAT_EQ(ellipse.fStart, 1.5707964f);
    EXPECT_FLOAT_EQ(ellipse.fEnd, 3.1415927f);
    EXPECT_EQ(ellipse.bArc, 1);
}

TEST_F(StdShapeTool, FromTheCentreTheFrameGrowsAroundThePress)
{
    // The states are set directly, so both items are written to leave exactly one mode chosen.
    ui->SetItemState(bar, 16, 12, 0);
    ui->SetItemState(bar, 17, 13, 0);
    StartShape(0);
    Drag({100, 100}, {140, 120});
    const std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    const tagMOROBJFRAME f = made[0].frame();
    EXPECT_GT(f.pt[2].x, f.pt[0].x);
    EXPECT_GT(f.pt[2].y, f.pt[0].y);
    // The press is the frame's centre: the far corner is as far past it as
    // the near one lies before it.
    IMorMapper* mapper = nullptr;
    ASSERT_EQ(view->GetDefaultMapper(&mapper), S_OK);
    const POINT pixel{100, 100};
    POINT press{};
    ASSERT_EQ(mapper->MapPoints(&pixel, &press, 1, nullptr, nullptr, MAPF_INVERSE), S_OK);
    POINT snapped = press;
    if (document->SnapPoint(mapper, 1, &press, &snapped, nullptr, 0) == S_OK) press = snapped;
    mapper->Release();
    // Comparing the sum with twice the press avoids a rounded halving. With a press at 1000 and
    // corners at 600 and 1400, both sides are 2000.
    EXPECT_EQ(f.pt[0].x + f.pt[2].x, 2 * press.x);
    EXPECT_EQ(f.pt[0].y + f.pt[2].y, 2 * press.y);
}

TEST_F(StdShapeTool, ACancelledDialogOrAWidthOfZeroMakesNothing)
{
    StartShape(0);
    // The answers are still filled in, so the test shows that a cancelled dialog's values are
    // ignored and not merely absent.
    g_dialogs.accepted = 0;
    g_dialogs.answers = {{1, 5000}, {2, 3000}};
    Drag({80, 80}, {81, 81});
    EXPECT_EQ(g_dialogs.runs, 1);
    EXPECT_TRUE(Selected().empty());
    // Giving up must leave no step behind either, not even an empty one.
    EXPECT_EQ(undo->GetUndoName(nullptr), S_FALSE);

    g_dialogs.accepted = 1;
    // The dialog is accepted this time; the zero width alone stops the shape.
    g_dialogs.answers = {{1, 0}, {2, 3000}};
    Drag({80, 80}, {81, 81});
    EXPECT_EQ(g_dialogs.runs, 2);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(undo->GetUndoName(nullptr), S_FALSE);

    // The tool stays: a real drag still makes the rectangle.
    Drag({80, 80}, {180, 160});
    EXPECT_EQ(Selected().size(), 1u);
}

TEST_F(StdShapeTool, TheSquareTakesTheLargerExtentWithEachSign)
{
    StartShape(1);
    // Ten pixels right and three up: the width wins, and the height takes its size but keeps its
    // own upward sign.
    Drag({100, 100}, {110, 97});
    const std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    // The drag's own extents in document units, snapped as every creation
    // tool's points are.
    IMorMapper* mapper = nullptr;
    ASSERT_EQ(view->GetDefaultMapper(&mapper), S_OK);
    const POINT pixels[2] = {{100, 100}, {110, 97}};
    POINT units[2];
    ASSERT_EQ(mapper->MapPoints(pixels, units, 2, nullptr, nullptr, MAPF_INVERSE), S_OK);
    for (POINT& p : units) {
        POINT snapped = p;
        if (document->SnapPoint(mapper, 1, &p, &snapped, nullptr, 0) == S_OK) p = snapped;
    }
    mapper->Release();
    const LONG wide = units[1].x - units[0].x;
    // The expectations below hold only while x is the larger extent after snapping, so this is
    // checked before they are used.
    ASSERT_GT(wide, std::abs(units[1].y - units[0].y));
    const tagMOROBJFRAME f = made[0].frame();
    EXPECT_EQ(f.pt[2].x - f.pt[0].x, wide);
    // The far corner lies above the press, hence the minus. The reference sizes below still agree,
    // as they do not carry that difference in sign.
    EXPECT_EQ(f.pt[2].y - f.pt[0].y, -wide);
    EXPECT_EQ(f.nRefWidth, f.nRefHeight);
}

// The toolbox's rectangle, ellipse and star drawn by drags: mid-drag the
// outline is only on the window, after each release window and buffer hold
// the same picture, and three undos give back the empty page.
TEST_F(StdShapeTool, DragsDrawARectangleAnEllipseAndAStarThatThreeUndosTakeAway)
{
    CurrentStyles styles;
    // The host is lent a local object here, and the RemoveToolByKey at the end of the test takes
    // it back before it goes out of scope.
    ASSERT_EQ(host->StartTool(&styles, nullptr, nullptr, nullptr, FALSE, nullptr), S_OK);
    Settle();
    const QImage empty = Screen();
    ASSERT_FALSE(empty.isNull());
    // The starting point for the later comparisons: with nothing drawn, window and buffer agree
    // pixel for pixel.
    ASSERT_TRUE(Differences(empty, Buffer()).empty());
    // The select tool marks each new shape on the window only: with its
    // marks hidden, the window holds the buffer's picture.
    const auto sameBelowTheSelectionMarks = [&] {
        // The marks must be visible first, otherwise the comparison with them hidden would prove
        // nothing. They are shown again at the end, so the tools go on as before.
        EXPECT_FALSE(Differences(Screen(), Buffer()).empty()) << "no selection marks";
        host->SendEvent(nullptr, TOOLEV_HIDE_SELECTION, nullptr);
        EXPECT_TRUE(Differences(Screen(), Buffer()).empty());
        host->SendEvent(nullptr, TOOLEV_SHOW_SELECTION, nullptr);
    };

    StartShape(0);
    Press({30, 40}, {80, 80});
    // A second move after the press makes the tool replace its first outline. Remains of the frame
    // that ended at {80, 80} would fail the check that each differing pixel lies on the border.
    Mouse(WM_MOUSEMOVE, 130, 110);
    // GDI batches drawing calls, so they are flushed before the window's pixels are read.
    GdiFlush();
    const QImage dragging = Screen();
    dragging.save(ScreenshotDir() + QStringLiteral("/tools_drag_rectangle.png"));
    const QImage buffer = Buffer();
    EXPECT_TRUE(Differences(empty, buffer).empty()) << "the outline reached the view buffer";
    const std::vector<QPoint> outline = Differences(dragging, buffer);
    ASSERT_FALSE(outline.empty());
    // A rectangle's outline round the (snapped) dragged frame.
    QRect box(outline.front(), outline.front());
    // Grows the box over each differing pixel. QRect's right and bottom are the last pixels inside
    // it, so they compare directly with the pointer's position.
    for (const QPoint& p : outline) box |= QRect(p, p);
    // Snapping may shift a corner, so up to four pixels of error are allowed, x and y taken
    // together.
    EXPECT_LE(std::abs(box.left() - 30) + std::abs(box.top() - 40), 4);
    EXPECT_LE(std::abs(box.right() - 130) + std::abs(box.bottom() - 110), 4);
    for (const QPoint& p : outline) {
        const bool onFrame = p.x() == box.left() || p.x() == box.right() || p.y() == box.top() || p.y() == box.bottom();
        EXPECT_TRUE(onFrame) << p.x() << "," << p.y();
        if (!onFrame) break;
    }
    // A closed border one pixel thick has 2 * (width + height) - 4 pixels, as the four corners are
    // shared. A box of 101 by 71 needs 340, so a gap in the outline fails here.
    EXPECT_GE(outline.size(), size_t(2 * (box.width() + box.height()) - 4));
    Mouse(WM_LBUTTONUP, 130, 110);
    Settle();
    sameBelowTheSelectionMarks();

    StartShape(2);
    Drag({160, 40}, {260, 120});
    Settle();
    StartShape(5);
    Drag({280, 150}, {380, 260});
    Settle();
    const QImage drawn = Screen();
    drawn.save(ScreenshotDir() + QStringLiteral("/tools_drawn_shapes.png"));
    sameBelowTheSelectionMarks();
    // Makes sure that something was drawn, so that the return to the empty picture after the undos
    // means something.
    EXPECT_FALSE(Differences(drawn, empty).empty());

    for (int step = 0; step < 3; ++step) EXPECT_EQ(undo->Undo(), S_OK) << step;
    Settle();
    EXPECT_TRUE(Differences(Screen(), empty).empty());
    host->RemoveToolByKey(&styles);
}

LONG_PTR FloatBits(float f)
{
    // Packs a float for a bar or dialog item: 0.25f becomes 0x3E800000, with the upper half of a
    // 64-bit value left zero.
    DWORD b = 0;
    std::memcpy(&b, &f, sizeof b);
    return static_cast<LONG_PTR>(b);
}

// The profile points of a star record.
std::vector<float> ProfileRadii(const Record& r)
{
    const auto& star = r.as<tagMORSTARRECORD>();
    std::vector<float> radii;
    // dwPoints is an offset in bytes from the start of the record. The floats come in pairs, and
    // the second of each pair is the radius.
    const auto* points = reinterpret_cast<const float*>(r.bytes.data() + star.dwPoints);
    for (int i = 0; i < star.nPoints; ++i) radii.push_back(points[2 * i + 1]);
    return radii;
}

// A cursor's hot spot and colour pixels.
struct CursorLook {
    DWORD hotX = 0, hotY = 0;
    std::vector<BYTE> pixels;
    bool operator==(const CursorLook&) const = default;
};
// Cursors are compared by what they show, since two handles to the same picture may differ. A null
// cursor, or one without a colour bitmap, gives no pixels, which the caller checks for.
CursorLook LookOf(HCURSOR cursor)
{
    CursorLook look;
    ICONINFO info{};
    if (!cursor || !GetIconInfo(cursor, &info)) return look;
    look.hotX = info.xHotspot;
    look.hotY = info.yHotspot;
    BITMAP bm{};
    if (info.hbmColor && GetObjectA(info.hbmColor, sizeof bm, &bm)) {
        // Sized by the bitmap's stride, which includes any padding at the end of a row: 128 bytes
        // by 32 rows makes 4096.
        look.pixels.resize(static_cast<size_t>(bm.bmWidthBytes) * bm.bmHeight);
        GetBitmapBits(info.hbmColor, static_cast<LONG>(look.pixels.size()), look.pixels.data());
    }
    // GetIconInfo hands out new bitmaps that the caller must delete.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return look;
}

TEST_F(StdShapeTool, HasTheCursorOfItsShape)
{
    const struct {
        int shape, cursor;
    } cases[] = {{0, 1626}, {1, 1626}, {2, 1133}, {3, 1133}, {4, 1446}, {5, 1688}, {9, 1688}};
    CursorLook previous;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        StartShape(c.shape);
        SetCursorPos(100, 100); // the window lies at the screen's origin
        // Clears the cursor first, so that one left from the previous shape cannot pass for the
        // answer to the message below.
        SetCursor(nullptr);
        // Sent directly, so the test does not wait for real mouse input. The low word says the
        // pointer is in the client area, the high word which message caused it.
        SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        const CursorLook shown = LookOf(GetCursor());
        ASSERT_FALSE(shown.pixels.empty());
        EXPECT_EQ(shown.hotX, 8u);
        EXPECT_EQ(shown.hotY, 8u);
        HCURSOR resource = LoadCursorA(KmfGetResourceInstExt(), MAKEINTRESOURCEA(c.cursor));
        EXPECT_TRUE(shown == LookOf(resource));
        DestroyCursor(resource);
        // Only these shapes begin a new cursor in the table; 1, 3 and 9 share theirs with the row
        // before.
        if (c.shape == 2 || c.shape == 4 || c.shape == 5) EXPECT_FALSE(shown == previous) << "a cursor of its own";
        previous = shown;
    }
}

TEST_F(StdShapeTool, TheWheelStepsTheRoundnessByAMillimetreANotchDuringADragOnly)
{
    values.values[18] = 2; // round corners
    // A notch of 120 is worth 1000 units, in proportion to the delta. From 500 the steps give
    // 1500, then 0 because 1500 - 3000 is cut off, then 2000, and 2500 after half a notch.
    values.values[22] = 500;
    StartShape(0);
    Wheel(120); // no drag yet
    EXPECT_EQ(values.values[22], 500);
    Press({50, 50}, {150, 150});
    Wheel(120);
    EXPECT_EQ(values.values[22], 1500);
    Wheel(-360);
    EXPECT_EQ(values.values[22], 0) << "never below 0";
    Wheel(240);
    EXPECT_EQ(values.values[22], 2000);
    Wheel(60); // half a notch: 500 units
    EXPECT_EQ(values.values[22], 2500);
    Mouse(WM_LBUTTONUP, 150, 150);
    Pump();
    const std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    const tagMOROBJFRAME f = made[0].frame();
    const float half = std::min(f.nRefWidth, f.nRefHeight) / 2.0f;
    // Keeps the ratio checked below under 1: the record holds the roundness as a share of half the
    // shorter side.
    ASSERT_GT(half, 2500);
    EXPECT_FLOAT_EQ(made[0].as<tagMORRECTRECORD>().fRatio, 2500 / half);
    // Selecting the new rectangle may have rewritten the item from its record, so the value is
    // read again and not assumed to be 2500.
    const LONG_PTR shown = values.values[22]; // the selected rectangle's own
    Wheel(120);                               // the drag is over
    EXPECT_EQ(values.values[22], shown);
}

TEST_F(StdShapeTool, TheWheelStepsTheArmsByOneWithin2To100AndLeavesTheEllipse)
{
    const struct {
        LONG before;
        int notches;
        LONG arms;
    } cases[] = {{99, 3, 100}, {3, -2, 2}, {5, 1, 6}, {7, -1, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        values.values[24] = c.before;
        StartShape(5);
        Press({60, 60}, {160, 160});
        // Unlike the roundness, the arms ignore the size of the delta: 360 is three notches in one
        // message but still adds or takes one arm.
        for (int i = 0; i < std::abs(c.notches); ++i) Wheel(c.notches > 0 ? 360 : -360); // a step, whatever the size
        EXPECT_EQ(values.values[24], c.arms);
        Mouse(WM_LBUTTONUP, 160, 160);
        Pump();
        const std::vector<Record> made = Selected();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].as<tagMORSTARRECORD>().nCorners, c.arms);
    }
    // Neither value belongs to the ellipse, so both must come through its drag unchanged.
    values.values[22] = 700;
    values.values[24] = 5;
    StartShape(2);
    Press({60, 60}, {160, 160});
    Wheel(120);
    EXPECT_EQ(values.values[22], 700);
    EXPECT_EQ(values.values[24], 5);
    Mouse(WM_LBUTTONUP, 160, 160);
}

TEST_F(StdShapeTool, ShiftSwitchesARectangleToTheCentreAndBackOnRelease)
{
    StartShape(0);
    const POINT press = Document({100, 100});
    Press({100, 100}, {140, 120});
    Modifier(Qt::Key_Shift, true);
    EXPECT_EQ(State(17), 13u);
    EXPECT_EQ(State(16), 12u);
    Mouse(WM_MOUSEMOVE, 140, 121);
    // Shift is still down at the release, so the rectangle is finished in the centre mode. The bar
    // returns to the corner mode when the key comes up.
    Mouse(WM_LBUTTONUP, 140, 121);
    Pump();
    std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].frame().pt[0].x + made[0].frame().pt[2].x, 2 * press.x);
    EXPECT_EQ(made[0].frame().pt[0].y + made[0].frame().pt[2].y, 2 * press.y);

    Modifier(Qt::Key_Shift, false);
    EXPECT_EQ(State(16), 13u);
    EXPECT_EQ(State(17), 12u);
    Drag({100, 100}, {140, 120});
    made = Selected();
    ASSERT_EQ(made.size(), 1u);
    // Back in the corner mode the press is the first corner again, not the centre.
    EXPECT_EQ(made[0].frame().pt[0].x, press.x);
    EXPECT_EQ(made[0].frame().pt[0].y, press.y);
}

TEST_F(StdShapeTool, CtrlFlipsTheSquareWhileHeld)
{
    StartShape(0);
    Press({100, 100}, {160, 115});
    Modifier(Qt::Key_Control, true);
    Mouse(WM_LBUTTONUP, 160, 115);
    Pump();
    std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    // The drag is about 60 by 15 pixels, so equal sides can only come from the square flag.
    EXPECT_EQ(made[0].frame().nRefWidth, made[0].frame().nRefHeight);
    EXPECT_GT(made[0].frame().nRefWidth, 0);

    // Held at the press, released mid-drag: a plain rectangle again.
    Press({100, 100}, {160, 115});
    // Ctrl has been down since the first half of the test, so this press began with it held. The
    // extra down and up show that the flag follows the key and ends up off.
    Modifier(Qt::Key_Control, false);
    Modifier(Qt::Key_Control, true);
    Modifier(Qt::Key_Control, false);
    Mouse(WM_LBUTTONUP, 160, 115);
    Pump();
    made = Selected();
    ASSERT_EQ(made.size(), 1u);
    // The drag is about 4 to 1; asking for more than 3 to 1 leaves room for snapping.
    EXPECT_GT(made[0].frame().nRefWidth, 3 * made[0].frame().nRefHeight);
}

TEST_F(StdShapeTool, ShiftTurnsAStarToTheRadiusModeButNotFromTheCentre)
{
    StartShape(5);
    const POINT press = Document({150, 150});
    Press({150, 150}, {210, 170});
    Modifier(Qt::Key_Shift, true);
    EXPECT_EQ(State(31), 13u);
    EXPECT_EQ(State(29), 12u);
    Mouse(WM_MOUSEMOVE, 211, 170);
    Mouse(WM_LBUTTONUP, 211, 170);
    Pump();
    std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    // By radius: a square around the press whose half side reaches the pointer.
    const tagMOROBJFRAME f = made[0].frame();
    EXPECT_EQ(f.pt[0].x + f.pt[2].x, 2 * press.x);
    EXPECT_EQ(f.pt[0].y + f.pt[2].y, 2 * press.y);
    const POINT end = Document({211, 170});
    const double half = std::hypot(double(end.x - press.x), double(end.y - press.y));
    // The frame is turned towards the pointer, so its side is measured along the edge from pt[0]
    // to pt[1] and not by the reference width. Three units allow for rounded corners.
    EXPECT_NEAR(std::hypot(double(f.pt[1].x - f.pt[0].x), double(f.pt[1].y - f.pt[0].y)), 2 * half, 3);
    Modifier(Qt::Key_Shift, false);
    EXPECT_EQ(State(29), 13u);
    EXPECT_EQ(State(31), 12u);

    // From the centre Shift changes no mode.
    ui->InvokeItem(bar, 30);
    StartShape(5);
    Press({150, 150}, {210, 170});
    Modifier(Qt::Key_Shift, true);
    EXPECT_EQ(State(30), 13u);
    EXPECT_EQ(State(29), 12u);
    EXPECT_EQ(State(31), 12u);
    Mouse(WM_LBUTTONUP, 210, 170);
    Modifier(Qt::Key_Shift, false);
    Pump();
    made = Selected();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].frame().pt[0].x + made[0].frame().pt[2].x, 2 * press.x);
    // A drag of 60 by 20 pixels keeps its shape of about 3 to 1. The radius mode would have made a
    // square.
    EXPECT_GT(made[0].frame().nRefWidth, 2 * made[0].frame().nRefHeight);
}

// The angle of a frame's top edge, in degrees.
double EdgeAngle(const tagMOROBJFRAME& f)
{
    // Measured from pt[0] to pt[1]; atan2 keeps the quadrant, so the result runs from -180 to 180.
    return std::atan2(double(f.pt[1].y - f.pt[0].y), double(f.pt[1].x - f.pt[0].x)) * 180 / 3.14159265358979;
}

TEST_F(StdShapeTool, InTheRadiusModeCtrlTogglesTheFifteenDegreeSnap)
{
    ui->InvokeItem(bar, 31);
    StartShape(5);
    const auto drawAt = [&](bool ctrl) {
        Mouse(WM_MOUSEMOVE, 150, 150);
        Mouse(WM_LBUTTONDOWN, 150, 150);
        Mouse(WM_MOUSEMOVE, 250, 183); // about 18 degrees
        // Pressed mid-drag, so the move that follows is the one to be snapped.
        if (ctrl) Modifier(Qt::Key_Control, true);
        Mouse(WM_MOUSEMOVE, 250, 184);
        Mouse(WM_LBUTTONUP, 250, 184);
        if (ctrl) Modifier(Qt::Key_Control, false);
        Pump();
        const std::vector<Record> made = Selected();
        EXPECT_EQ(made.size(), 1u);
        return made.empty() ? 0.0 : EdgeAngle(made[0].frame());
    };
    const double free = drawAt(false);
    // Adding 360 leaves the remainder by 15 unchanged. The smaller of the remainder and 15 minus
    // it is the distance to the nearest step: about 3.8 for the free angle near 18.8 degrees. An
    // edge a quarter turn away from the pointer gives the same, as 90 is a multiple of 15.
    const double off15 = std::fmod(std::fabs(free) + 360, 15);
    EXPECT_GT(std::min(off15, 15 - off15), 1.0) << free;
    const double snapped = drawAt(true);
    const double rest = std::fmod(std::fabs(snapped) + 360, 15);
    EXPECT_LT(std::min(rest, 15 - rest), 0.1) << snapped;
    // Ctrl's press and release each toggled item 32: it is off again, and
    // the square flag was never touched.
    EXPECT_EQ(State(32), 12u);
}

TEST_F(StdShapeTool, PropertyBarCommandsMidDragTakeEffectAtOnce)
{
    // Rectangle: the centre mode and the roundness.
    values.values[18] = 2;
    StartShape(0);
    const POINT press = Document({100, 100});
    Press({100, 100}, {180, 160});
    ui->InvokeItem(bar, 17);
    // ExecuteItem hands over the value and InvokeItem tells the tool. The release follows at the
    // same point with no further move, so the change must reach the shape without one.
    ui->ExecuteItem(bar, 22, 1200, 0);
    ui->InvokeItem(bar, 22);
    Mouse(WM_LBUTTONUP, 180, 160);
    Pump();
    std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].frame().pt[0].x + made[0].frame().pt[2].x, 2 * press.x);
    const float half = std::min(made[0].frame().nRefWidth, made[0].frame().nRefHeight) / 2.0f;
    EXPECT_FLOAT_EQ(made[0].as<tagMORRECTRECORD>().fRatio, 1200 / half);
    // Puts the corner mode back after item 17 chose the centre.
    ui->InvokeItem(bar, 16);

    // Ellipse: the two angles and the arc flag.
    StartShape(2);
    Press({100, 100}, {180, 160});
    // The bar's angles are already radians and reach the record as they are, whereas the dialog's
    // degrees are converted.
    ui->ExecuteItem(bar, 26, FloatBits(0.5f), 0);
    ui->InvokeItem(bar, 26);
    ui->ExecuteItem(bar, 27, FloatBits(2.0f), 0);
    ui->InvokeItem(bar, 27);
    ui->ExecuteItem(bar, 28, 1, 0);
    ui->InvokeItem(bar, 28);
    Mouse(WM_LBUTTONUP, 180, 160);
    Pump();
    made = Selected();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FLOAT_EQ(made[0].as<tagMORELLIPSERECORD>().fStart, 0.5f);
    EXPECT_FLOAT_EQ(made[0].as<tagMORELLIPSERECORD>().fEnd, 2.0f);
    EXPECT_EQ(made[0].as<tagMORELLIPSERECORD>().bArc, 1);

    // Star: the arms and the sharpness (the profile's smaller radius).
    values.values[26] = values.values[27] = values.values[28] = 0;
    StartShape(5);
    Press({100, 100}, {180, 160});
    ui->ExecuteItem(bar, 24, 8, 0);
    ui->InvokeItem(bar, 24);
    ui->ExecuteItem(bar, 25, FloatBits(0.25f), 0);
    ui->InvokeItem(bar, 25);
    Mouse(WM_LBUTTONUP, 180, 160);
    Pump();
    made = Selected();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].as<tagMORSTARRECORD>().nCorners, 8);
    const std::vector<float> radii = ProfileRadii(made[0]);
    ASSERT_EQ(radii.size(), 3u);
    // The sharpness replaces the inner radius, while the outer one stays at 1.
    EXPECT_FLOAT_EQ(*std::min_element(radii.begin(), radii.end()), 0.25f);
    EXPECT_FLOAT_EQ(*std::max_element(radii.begin(), radii.end()), 1.0f);
}

TEST_F(StdShapeTool, AClickInTheRadiusModeAsksForAngleAndRadius)
{
    ui->InvokeItem(bar, 31);
    const struct {
        float angle;
        LONG radius;
        POINT point; // the radius point from the press
    } cases[] = {{0, 10000, {10000, 0}}, {90, 10000, {0, -10000}}, {180, 4000, {-4000, 0}}, {45, 10000, {7071, -7071}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        StartShape(6);
        // Forgets what the previous case was offered, so the checks on items 19 and 20 see this
        // run's values.
        g_dialogs.values.clear();
        g_dialogs.answers = {{17, FloatBits(c.angle)}, {18, c.radius}};
        const POINT press = Document({120, 120});
        Drag({120, 120}, {121, 121});
        EXPECT_EQ(g_dialogs.lastRun, 16);
        // The arms and the sharpness were offered first.
        EXPECT_EQ(g_dialogs.values[19], 5);
        EXPECT_EQ(g_dialogs.values[20], FloatBits(0.5f));
        const std::vector<Record> made = Selected();
        ASSERT_EQ(made.size(), 1u);
        const tagMOROBJFRAME f = made[0].frame();
        // A square round the press with the radius point in the middle of a side.
        EXPECT_EQ(f.pt[0].x + f.pt[2].x, 2 * press.x);
        EXPECT_EQ(f.pt[0].y + f.pt[2].y, 2 * press.y);
        // The bounding box of that square, turned by the angle.
        const double side = 2 * std::hypot(double(c.point.x), double(c.point.y));
        // A square of side s turned by an angle spans s * (|cos| + |sin|). At 45 degrees a radius
        // of 10000 gives 20000 * 1.4142, about 28284; at 180 degrees a radius of 4000 gives 8000.
        const double turned = std::fabs(std::cos(c.angle * M_PI / 180)) + std::fabs(std::sin(c.angle * M_PI / 180));
        EXPECT_NEAR(f.nRefWidth, side * turned, 2);
        EXPECT_NEAR(f.nRefHeight, side * turned, 2);
    }
    // A radius of 0 makes nothing.
    const size_t before = Selected().size();
    g_dialogs.answers = {{17, FloatBits(0)}, {18, 0}};
    Drag({200, 200}, {201, 201});
    EXPECT_EQ(g_dialogs.lastRun, 16);
    EXPECT_EQ(Selected().size(), before);
    EXPECT_EQ(UndoName(), "Create Star");
}

TEST_F(StdShapeTool, AFrameOfFourByFourPixelsIsMadeFourByThreeAsksTheDialog)
{
    IMorMapper* mapper = nullptr;
    ASSERT_EQ(view->GetDefaultMapper(&mapper), S_OK);
    // The pixel size of a dragged frame as the tool measures it: its snapped
    // corners mapped back to the view.
    const auto pixels = [&](POINT from, POINT to) {
        // Measures after snapping, which can make the frame a pixel or more larger or smaller than
        // the distance the mouse moved.
        POINT units[2] = {Document(from), Document(to)};
        POINT back[2];
        mapper->MapPoints(units, back, 2, nullptr, nullptr, 0);
        return SIZE{std::abs(back[1].x - back[0].x), std::abs(back[1].y - back[0].y)};
    };
    const struct {
        SIZE wanted;
        // Both sides must reach four pixels: 3 by 40 still asks, while 10 by 4 does not.
        bool dialog;
    } cases[] = {{{4, 4}, false}, {{4, 3}, true}, {{3, 40}, true}, {{10, 4}, false}};
    StartShape(0);
    g_dialogs.answers = {{1, 2000}, {2, 1000}, {3, 0}, {4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted.cx * 1000 + c.wanted.cy);
        // A drag whose frame measures the wanted size (snapping makes some
        // sizes unreachable from some points).
        POINT from{}, to{};
        bool found = false;
        // Tries six starting points and end points up to two pixels either side of the wanted
        // size, 150 pairs at most, and stops at the first that measures exactly right.
        for (int start = 0; start < 6 && !found; ++start)
            for (int dx = c.wanted.cx - 2; dx <= c.wanted.cx + 2 && !found; ++dx)
                for (int dy = c.wanted.cy - 2; dy <= c.wanted.cy + 2 && !found; ++dy) {
                    from = POINT{100 + start, 100 + start};
                    to = POINT{from.x + dx, from.y + dy};
                    const SIZE m = pixels(from, to);
                    found = m.cx == c.wanted.cx && m.cy == c.wanted.cy;
                }
        ASSERT_TRUE(found);
        // Counted afresh for each case, so the expectation is simply one run or none.
        g_dialogs.runs = 0;
        Drag(from, to);
        EXPECT_EQ(g_dialogs.runs, c.dialog ? 1 : 0);
        const std::vector<Record> made = Selected();
        ASSERT_EQ(made.size(), 1u);
        // The width tells where the size came from: 2000 is the dialog's answer, anything else
        // must be the snapped drag itself.
        if (c.dialog)
            EXPECT_EQ(made[0].frame().nRefWidth, 2000);
        else
            EXPECT_EQ(made[0].frame().nRefWidth, Document(to).x - Document(from).x);
    }
    mapper->Release();
}

} // namespace
