// The ellipse edit tool through shaping mode on a real view: the angle
// handles of arcs and pies, their wrap and their sense on a mirrored frame,
// and the property bar's angle items.
#include "edit_tool_fixture.h"
#include "kedit/ellipse_edit_tool.h"

#include <cmath>

namespace {

using namespace kttest;

ShapeDialogs g_dialogs;
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_dialogs));

constexpr float kPi = 3.14159265f;

LONG_PTR Bits(float f)
{
    DWORD b = 0;
    std::memcpy(&b, &f, sizeof b);
    return static_cast<LONG_PTR>(b);
}

class EllipseEdit : public EditToolTest {
protected:
    // An ellipse in the frame of 120 x 80 pixels at (100, 100).
    // Entered with a double click on the outline's top (or, with click,
    // elsewhere on it): an open arc is hit on its line only.
    void Start(float start = 0, float end = 0, LONG arc = 0, bool mirrored = false, POINT click = {160, 100})
    {
        test_docs::Record r = Ellipse(DocRect(100, 100, 220, 180), start, end, arc);
        if (mirrored) {
            // The frame's corners in the other turn: p0 and p1 exchanged with p3 and p2.
            POINT* c = &r.at<POINT>(36);
            std::swap(c[0], c[3]);
            std::swap(c[1], c[2]);
        }
        Add({r});
        EnterShaping(click);
        tool = ToolOfClass<CEllipseEditTool>(host);
        ASSERT_NE(tool, nullptr);
    }
    const tagMORELLIPSERECORD& Rec()
    {
        last = Only();
        return last.as<tagMORELLIPSERECORD>();
    }
    // Drags the handle at a document point to a view point.
    void DragHandle(POINT handle, POINT to)
    {
        const POINT from = Pixel(handle);
        Press(from);
        MoveTo(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        MoveTo(to);
        Release(to);
    }
    CEllipseEditTool* tool = nullptr;
    Record last;
};

TEST_F(EllipseEdit, AFullEllipseHasNoAngleHandlesAndStartsOnTheEllipsePage)
{
    Start();
    EXPECT_EQ(values.values[EDITITEM_CONTEXT_PAGE], 5);
    // Where an arc's start handle would be (the middle of the right side)
    // there is a frame handle: its drag reshapes the frame, no angle changes.
    const std::string before = UndoName();
    Drag(POINT{220, 140}, POINT{250, 140});
    EXPECT_EQ(UndoName(), "Shape Ellipse");
    EXPECT_EQ(Rec().fStart, 0.0f);
    EXPECT_EQ(Rec().fEnd, 0.0f);
    EXPECT_NEAR(Pixel(Rec().frame.pt[1]).x, 250, 2);
}

TEST_F(EllipseEdit, AnAngleHandleDraggedPastZeroWrapsIntoAFullTurn)
{
    Start(0.5f, 2.0f, 1);
    const POINT centre{160, 140};
    // The start handle to just below the right middle: past the zero direction.
    DragHandle(tool->StartHandle(), POINT{centre.x + 60, centre.y + 12});
    EXPECT_EQ(UndoName(), "Shape Ellipse");
    const float start = Rec().fStart;
    EXPECT_GT(start, 1.5f * kPi);
    EXPECT_LT(start, 2.0f * kPi);
    EXPECT_EQ(Rec().fEnd, 2.0f);
    EXPECT_EQ(values.values[DOCBAR_ELLIPSE_START], Bits(start));
    EXPECT_EQ(values.values[DOCBAR_ELLIPSE_ARC], 1);
    // The angle is the direction of the mouse from the centre; the handle
    // stands on the ellipse at that angle of its frame (x by the half width,
    // y by the half height).
    const double angle = std::atan2(12.0, 60.0);
    EXPECT_NEAR(start, 2 * kPi - angle, 0.02);
    const POINT handle = Pixel(tool->StartHandle());
    EXPECT_NEAR(handle.x, centre.x + 60 * std::cos(angle), 2);
    EXPECT_NEAR(handle.y, centre.y + 40 * std::sin(angle), 2);
}

TEST_F(EllipseEdit, OnAMirroredFrameTheAngleFollowsTheMouseInItsSense)
{
    for (bool mirrored : {false, true}) {
        if (tool) {
            Type('1', "1");
            selection->ClearAll();
            Settle();
        }
        Start(0.3f, 2.5f, 0, mirrored, POINT{160, 140});
        const POINT centre{160, 140};
        const POINT to{centre.x, centre.y - 40}; // straight up
        DragHandle(tool->EndHandle(), to);
        const POINT handle = Pixel(tool->EndHandle());
        EXPECT_NEAR(handle.x, to.x, 3) << mirrored;
        EXPECT_NEAR(handle.y, to.y, 3) << mirrored;
        if (!mirrored) Screen().save(ScreenshotDir() + "/edit_ellipse_arc.png");
    }
}

TEST_F(EllipseEdit, TheBarItemsSetSwapAndClearTheAngles)
{
    Start(0.5f, 2.0f, 0, false, POINT{160, 140});
    // Item 92: the complementary arc.
    const QImage pie = Buffer();
    DocumentCommand(DOCBAR_ELLIPSE_SWAP, 0);
    EXPECT_EQ(UndoName(), "Ellipse Parameters");
    EXPECT_EQ(Rec().fStart, 2.0f);
    EXPECT_EQ(Rec().fEnd, 0.5f);
    EXPECT_EQ(values.values[DOCBAR_ELLIPSE_START], Bits(2.0f));
    const QImage swapped = Buffer();
    // A point inside the first pie is outside the swapped one, and back.
    const QColor fill(120, 200, 240);
    const POINT inside{170, 121}, opposite{150, 159}; // at 1.25 and 1.25 + pi, halfway out
    EXPECT_EQ(pie.pixelColor(inside.x, inside.y), fill);
    EXPECT_NE(pie.pixelColor(opposite.x, opposite.y), fill);
    EXPECT_NE(swapped.pixelColor(inside.x, inside.y), fill);
    EXPECT_EQ(swapped.pixelColor(opposite.x, opposite.y), fill);
    // Items 26 and 27 take the bar's values.
    DocumentCommand(DOCBAR_ELLIPSE_START, Bits(1.0f));
    EXPECT_EQ(Rec().fStart, 1.0f);
    DocumentCommand(DOCBAR_ELLIPSE_END, Bits(3.0f));
    EXPECT_EQ(Rec().fEnd, 3.0f);
    // Item 93: a full ellipse again.
    DocumentCommand(DOCBAR_ELLIPSE_RESET, 0);
    EXPECT_EQ(Rec().fStart, 0.0f);
    EXPECT_EQ(Rec().fEnd, 0.0f);
    EXPECT_EQ(values.values[DOCBAR_ELLIPSE_END], 0);
    // Item 28 on a full ellipse changes only the flag (the main tool disables
    // the item for a full ellipse, so it comes as the host hands it).
    const tagMORELLIPSERECORD full = Rec();
    values.values[DOCBAR_ELLIPSE_ARC] = 1;
    EXPECT_EQ(CommandEvent(tool, ui, bar, DOCBAR_ELLIPSE_ARC), 0);
    Settle();
    tagMORELLIPSERECORD flagged = Rec();
    EXPECT_EQ(flagged.bArc, 1);
    flagged.bArc = full.bArc;
    EXPECT_EQ(std::memcmp(&flagged, &full, sizeof full), 0);
}

TEST_F(EllipseEdit, AnAngleHandleWinsOverAFrameHandleAndTheRotationTurnsTheFrame)
{
    // The start at 0: its handle sits on the right side's middle handle.
    Start(0.0f, 1.5f, 1, false, POINT{220, 140});
    const tagMORELLIPSERECORD was = Rec();
    DragHandle(tool->StartHandle(), POINT{160, 180});
    EXPECT_NE(Rec().fStart, 0.0f);
    EXPECT_EQ(std::memcmp(&Rec().frame, &was.frame, sizeof was.frame), 0) << "the frame did not change";
    // The rotation handle a quarter turn round.
    const POINT handle = Pixel(tool->RotationPoint());
    const POINT to{160 - (handle.y - 140), 140 + (handle.x - 160)};
    DragHandle(tool->RotationPoint(), to);
    EXPECT_EQ(UndoName(), "Shape Ellipse");
    const POINT moved = Pixel(tool->RotationPoint());
    EXPECT_NEAR(moved.x, to.x, 2);
    EXPECT_NEAR(moved.y, to.y, 2);
}

TEST_F(EllipseEdit, APersonsRoundIsTakenBackByOneUndo)
{
    Start(0.5f, 2.0f, 0, false, POINT{160, 140});
    const Record was = Only();
    DragHandle(tool->EndHandle(), POINT{100, 140});
    Type('1', "1");
    Undo();
    selection->SelectAll(1);
    EXPECT_EQ(Only().bytes, was.bytes);
}

} // namespace
