// The standard-shape tool as the drawing application runs it: started by the
// toolbox's item 5 through the core and the add-in of KCTOOLS.dll, driven by
// mouse messages on a real view of a real document in an offscreen window,
// asking for a click's size through the application settings group.
#include "real_view_fixture.h"

namespace {

class StdShapeTool : public RealViewTest {
protected:
    void SetUp() override
    {
        RealViewTest::SetUp();
        if (HasFatalFailure()) return;
        ui->SetItemState(bar, 16, 13, 0); // corner to corner
        ui->SetItemState(bar, 29, 13, 0);
        values.values[18] = 1;
        values.values[24] = 5;
        const float sharpness = 0.5f;
        DWORD bits = 0;
        std::memcpy(&bits, &sharpness, sizeof bits);
        values.values[25] = static_cast<LONG_PTR>(bits);
    }
    void StartShape(int shape)
    {
        values.values[5] = shape;
        ui->InvokeItem(bar, 5);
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
    EXPECT_EQ(rect.pt[2].x - rect.pt[0].x, rect.nRefWidth);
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
    EXPECT_EQ(made[0].head().cbSize, 116u + 12u * 3u);
    EXPECT_EQ(star.nCorners, 5);
    EXPECT_EQ(UndoName(), "Create Star");

    // One step each: three undos leave the page empty.
    for (int step = 0; step < 3; ++step) EXPECT_EQ(undo->Undo(), S_OK) << step;
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(undo->GetUndoName(nullptr), S_FALSE);
}

TEST_F(StdShapeTool, AClickTakesTheSizeFromTheRectangleDialog)
{
    StartShape(0);
    g_dialogs.answers = {{1, 5000}, {2, 3000}, {3, 0}, {4, 1}};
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
    const auto bits = [](float f) {
        DWORD b = 0;
        std::memcpy(&b, &f, sizeof b);
        return static_cast<LONG_PTR>(static_cast<LONG>(b));
    };
    StartShape(2);
    g_dialogs.answers = {{6, 4000}, {7, 2000}, {8, bits(90)}, {9, bits(180)}, {10, 1}};
    Drag({80, 80}, {80, 90});
    EXPECT_EQ(g_dialogs.lastRun, 5);
    const std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    const auto& ellipse = made[0].as<tagMORELLIPSERECORD>();
    EXPECT_EQ(made[0].frame().nRefWidth, 4000);
    EXPECT_EQ(made[0].frame().nRefHeight, 2000);
    EXPECT_FLOAT_EQ(ellipse.fStart, 1.5707964f);
    EXPECT_FLOAT_EQ(ellipse.fEnd, 3.1415927f);
    EXPECT_EQ(ellipse.bArc, 1);
}

TEST_F(StdShapeTool, FromTheCentreTheFrameGrowsAroundThePress)
{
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
    EXPECT_EQ(f.pt[0].x + f.pt[2].x, 2 * press.x);
    EXPECT_EQ(f.pt[0].y + f.pt[2].y, 2 * press.y);
}

TEST_F(StdShapeTool, ACancelledDialogOrAWidthOfZeroMakesNothing)
{
    StartShape(0);
    g_dialogs.accepted = 0;
    g_dialogs.answers = {{1, 5000}, {2, 3000}};
    Drag({80, 80}, {81, 81});
    EXPECT_EQ(g_dialogs.runs, 1);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(undo->GetUndoName(nullptr), S_FALSE);

    g_dialogs.accepted = 1;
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
    ASSERT_GT(wide, std::abs(units[1].y - units[0].y));
    const tagMOROBJFRAME f = made[0].frame();
    EXPECT_EQ(f.pt[2].x - f.pt[0].x, wide);
    EXPECT_EQ(f.pt[2].y - f.pt[0].y, -wide);
    EXPECT_EQ(f.nRefWidth, f.nRefHeight);
}

// The toolbox's rectangle, ellipse and star drawn by drags: mid-drag the
// outline is only on the window, after each release window and buffer hold
// the same picture, and three undos give back the empty page.
TEST_F(StdShapeTool, DragsDrawARectangleAnEllipseAndAStarThatThreeUndosTakeAway)
{
    CurrentStyles styles;
    ASSERT_EQ(host->StartTool(&styles, nullptr, nullptr, nullptr, FALSE, nullptr), S_OK);
    Settle();
    const QImage empty = Screen();
    ASSERT_FALSE(empty.isNull());
    ASSERT_TRUE(Differences(empty, Buffer()).empty());

    StartShape(0);
    Mouse(WM_MOUSEMOVE, 30, 40);
    Mouse(WM_LBUTTONDOWN, 30, 40);
    Mouse(WM_MOUSEMOVE, 80, 80);
    Mouse(WM_MOUSEMOVE, 130, 110);
    GdiFlush();
    const QImage dragging = Screen();
    dragging.save(ScreenshotDir() + QStringLiteral("/tools_drag_rectangle.png"));
    const QImage buffer = Buffer();
    EXPECT_TRUE(Differences(empty, buffer).empty()) << "the outline reached the view buffer";
    const std::vector<QPoint> outline = Differences(dragging, buffer);
    ASSERT_FALSE(outline.empty());
    // A rectangle's outline round the (snapped) dragged frame.
    QRect box(outline.front(), outline.front());
    for (const QPoint& p : outline) box |= QRect(p, p);
    EXPECT_LE(std::abs(box.left() - 30) + std::abs(box.top() - 40), 4);
    EXPECT_LE(std::abs(box.right() - 130) + std::abs(box.bottom() - 110), 4);
    for (const QPoint& p : outline) {
        const bool onFrame = p.x() == box.left() || p.x() == box.right() || p.y() == box.top() || p.y() == box.bottom();
        EXPECT_TRUE(onFrame) << p.x() << "," << p.y();
        if (!onFrame) break;
    }
    EXPECT_GE(outline.size(), size_t(2 * (box.width() + box.height()) - 4));
    Mouse(WM_LBUTTONUP, 130, 110);
    Settle();
    EXPECT_TRUE(Differences(Screen(), Buffer()).empty());

    StartShape(2);
    Drag({160, 40}, {260, 120});
    Settle();
    StartShape(5);
    Drag({280, 150}, {380, 260});
    Settle();
    const QImage drawn = Screen();
    drawn.save(ScreenshotDir() + QStringLiteral("/tools_drawn_shapes.png"));
    EXPECT_TRUE(Differences(drawn, Buffer()).empty());
    EXPECT_FALSE(Differences(drawn, empty).empty());

    for (int step = 0; step < 3; ++step) EXPECT_EQ(undo->Undo(), S_OK) << step;
    Settle();
    EXPECT_TRUE(Differences(Screen(), empty).empty());
    host->RemoveToolByKey(&styles);
}

} // namespace
