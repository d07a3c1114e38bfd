// The edit tool base and the rectangle edit tool on a real view of a real
// document, reached through shaping mode as a person reaches them: the drag
// protocol of the base (clicks passed on, Escape, the feedback's hidden
// count, the blocked selection commands, one undo step per change redrawn
// where the object was and is) and the rectangle's handles, rounding and
// property-bar items.
#include "edit_tool_fixture.h"
#include "kedit/rect_edit_tool.h"
#include "kmf/geometry/shape_gen.h"

#include <cmath>

namespace {

using namespace kttest;

ShapeDialogs g_dialogs;
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_dialogs));

class RectEdit : public EditToolTest {
protected:
    // A rectangle of 100 x 60 pixels at (100, 100), in shaping mode.
    void Start(unsigned corner = 1, float ratio = 0, int dy = 0)
    {
        if (tool) {
            // Out of shaping mode first: a double click on the next one enters it again.
            Type('1', "1");
            selection->ClearAll();
            Settle();
        }
        Add({Rect(DocRect(100, 100 + dy, 200, 160 + dy), corner, ratio)});
        EnterShaping(POINT{150, 130 + dy});
        tool = ToolOfClass<CRectEditTool>(host);
        ASSERT_NE(tool, nullptr) << "shaping mode started the rectangle's edit tool";
    }
    const tagMORRECTRECORD& Rec()
    {
        last = Only();
        return last.as<tagMORRECTRECORD>();
    }
    // Half the shortest side, each side truncated first.
    static LONG Half(const POINT c[4])
    {
        LONG half = 0;
        for (int i = 0; i < 4; ++i) {
            const double dx = c[(i + 1) % 4].x - c[i].x, dy = c[(i + 1) % 4].y - c[i].y;
            const LONG h = static_cast<LONG>(std::sqrt(dx * dx + dy * dy)) / 2;
            if (i == 0 || h < half) half = h;
        }
        return half;
    }
    static float Ratio(LONG radius, const POINT c[4])
    {
        return std::clamp(static_cast<float>(radius) / static_cast<float>(Half(c)), 0.0f, 1.0f);
    }

    CRectEditTool* tool = nullptr;
    Record last;
};

TEST_F(RectEdit, ShapingModeStartsTheToolAheadOfTheSelectToolOnTheRectanglePage)
{
    Start();
    EXPECT_EQ(values.values[EDITITEM_CONTEXT_PAGE], 2);
    const std::vector<IMorTool*> tools = ToolsOf(host);
    const auto at = std::find(tools.begin(), tools.end(), static_cast<IMorTool*>(tool));
    EXPECT_NE(at, tools.end());
    EXPECT_EQ(tool->HiddenCount(), 1) << "the host showed the tool once after its start";
    EXPECT_EQ(std::memcmp(&tool->Record().frame, &Rec().frame, sizeof(tagMOROBJFRAME)), 0);
}

// ---- the base's drag protocol ------------------------------------------------------------------

TEST_F(RectEdit, AClickWithoutAMoveHidesNothingAndPassesTheClickOnFromTheReleasePoint)
{
    Start();
    const std::string before = UndoName();
    const Record was = Only();
    Press(POINT{120, 150});
    EXPECT_TRUE(tool->IsDragging());
    Release(POINT{121, 151});
    EXPECT_FALSE(tool->IsDragging());
    EXPECT_EQ(tool->HiddenCount(), 1);
    const POINT end = Doc(121, 151);
    EXPECT_EQ(EditToolState::Current(*tool).x, end.x);
    EXPECT_EQ(EditToolState::Current(*tool).y, end.y);
    ASSERT_EQ(recorder.ignoredClicks.size(), 1u);
    EXPECT_EQ(recorder.ignoredClicks[0].x, 121);
    EXPECT_EQ(recorder.ignoredClicks[0].y, 151);
    EXPECT_EQ(UndoName(), before);
    EXPECT_EQ(Only().bytes, was.bytes);
}

TEST_F(RectEdit, AMoveToTheSameDocumentPointIsNotHandled)
{
    Start();
    Press(POINT{200, 160});
    EXPECT_EQ(MouseEvent(tool, TOOLEV_MOUSEMOVE, POINT{220, 170}), 0);
    EXPECT_EQ(tool->HiddenCount(), 0) << "the feedback shows from the first move";
    const QImage shown = Screen();
    EXPECT_EQ(MouseEvent(tool, TOOLEV_MOUSEMOVE, POINT{220, 170}), 1);
    EXPECT_EQ(Differences(shown, Screen()).size(), 0u);
    Release(POINT{220, 170});
    EXPECT_EQ(tool->HiddenCount(), 1);
}

TEST_F(RectEdit, EscapeMidDragCancelsItCommitsNothingAndPassesTheClickOn)
{
    Start();
    const Record was = Only();
    const QImage before = Screen();
    ItemLog log;
    ui->SetItemHandler(bar, DOCITEM_DRAG_ENDED, &log);
    Press(POINT{200, 160});
    MoveTo(POINT{230, 190});
    EXPECT_GT(Differences(before, Screen()).size(), 0u) << "the feedback is drawn";
    PressKey(VK_ESCAPE);
    EXPECT_FALSE(tool->IsDragging());
    EXPECT_TRUE(log.Saw(DOCITEM_DRAG_ENDED, 1));
    ui->SetItemHandler(bar, DOCITEM_DRAG_ENDED, &narrow);
    EXPECT_EQ(recorder.ignoredClicks.size(), 1u);
    EXPECT_EQ(Only().bytes, was.bytes);
    EXPECT_EQ(tool->HiddenCount(), 1);
    EXPECT_EQ(Differences(before, Screen()).size(), 0u) << "the feedback is gone";
    // The release that follows is no longer a drag.
    Release(POINT{230, 190});
    EXPECT_EQ(Only().bytes, was.bytes);
}

TEST_F(RectEdit, HideAndShowOutsideADragMoveTheCountBetweenOneAndTwoAndDrawNothing)
{
    Start();
    const QImage before = Screen();
    host->SendEvent(nullptr, TOOLEV_STOP, nullptr);
    EXPECT_EQ(tool->HiddenCount(), 2);
    host->SendEvent(nullptr, TOOLEV_START, nullptr);
    EXPECT_EQ(tool->HiddenCount(), 1);
    EXPECT_EQ(Differences(before, Screen()).size(), 0u);
}

TEST_F(RectEdit, AChangeFromOutsideReloadsTheToolButItsOwnWriteDoesNotComeBack)
{
    Start();
    // Moved by the selection (the select tool's arrow keys do so).
    tagTRANSFORMMATRIX2D move{1, 0, 0, 1, 5000, 0};
    selection->Transform(&move);
    Settle();
    EXPECT_EQ(tool->Record().frame.pt[0].x, Rec().frame.pt[0].x);
    // The tool's own drag: the record it wrote is the object's.
    Drag(Pixel(Rec().frame.pt[2]), POINT{240, 190});
    EXPECT_EQ(std::memcmp(&tool->Record().frame, &Rec().frame, sizeof(tagMOROBJFRAME)), 0);
}

// A rectangle tool that counts its reloads.
class CountingRectTool final : public CRectEditTool {
public:
    int reloads = 0;
    HRESULT OnObjectChanged(BOOL redraw) override
    {
        ++reloads;
        return CRectEditTool::OnObjectChanged(redraw);
    }
};

TEST_F(RectEdit, TheNotificationsOfItsOwnWriteDoNotReloadTheTool)
{
    Add({Rect(DocRect(100, 100, 200, 160))});
    auto* counting = new CountingRectTool;
    counting->AddRef();
    void* position = nullptr;
    host->GetCurrentValue(&position);
    auto* head = static_cast<dsDListNode*>(position);
    for (dsDListNode* n = head; n; n = dsDListPrev(n, nullptr)) head = n;
    ASSERT_EQ(host->StartTool(counting, nullptr, nullptr, head, FALSE, nullptr), S_OK);
    Settle();
    const int started = counting->reloads;
    Drag(POINT{200, 160}, POINT{230, 190});
    EXPECT_EQ(UndoName(), "Shape Rectangle");
    EXPECT_EQ(counting->reloads, started) << "its own change is not a reason to reload";
    tagTRANSFORMMATRIX2D move{1, 0, 0, 1, 3000, 0};
    selection->Transform(&move);
    Settle();
    EXPECT_GT(counting->reloads, started) << "a change from outside is";
    host->RemoveToolByKey(counting);
    counting->Release();
}

TEST_F(RectEdit, SelectionCommandsAreBlockedAndDeleteEndsTheEditButNotDuringADrag)
{
    Start();
    for (int item : {EDITITEM_SELECT_ALL, EDITITEM_INVERT, EDITITEM_DESELECT_ALL}) {
        ViewCommand(item);
        EXPECT_EQ(Selected().size(), 1u) << item;
    }
    ASSERT_EQ(ui->InvokeItem(bar, EDITITEM_BREAK_NODE), S_OK) << "Break Node is taken";
    // Delete during a drag goes on past the base.
    Press(POINT{200, 160});
    MoveTo(POINT{210, 170});
    EXPECT_EQ(CommandEvent(tool, viewUI, viewRow, EDITITEM_DELETE), 1);
    EXPECT_EQ(ToolOfClass<CRectEditTool>(host), tool);
    Release(POINT{200, 160});
    // Outside a drag it deletes the rectangle as one step and ends the edit.
    values.values[EDITITEM_CONTEXT_PAGE] = 2;
    ViewCommand(EDITITEM_DELETE);
    EXPECT_EQ(ToolOfClass<CRectEditTool>(host), nullptr);
    EXPECT_EQ(values.values[EDITITEM_CONTEXT_PAGE], 0);
    selection->SelectAll(1);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(UndoName(), "Delete");
}

TEST_F(RectEdit, AChangeIsOneUndoStepRedrawnWhereTheObjectWasAndIs)
{
    Start();
    const Record was = Only();
    const QColor fill(120, 200, 240);
    EXPECT_EQ(Buffer().pixelColor(150, 130), fill);
    // The bottom right corner dragged up and left: the rectangle shrinks.
    Drag(POINT{200, 160}, POINT{160, 140});
    EXPECT_EQ(UndoName(), "Shape Rectangle");
    const QImage after = Buffer();
    EXPECT_EQ(after.pixelColor(130, 120), fill);
    EXPECT_NE(after.pixelColor(180, 150), fill) << "the old area is drawn again";
    EXPECT_EQ(Differences(after, Screen()).size() > 0, true) << "the marks stand over the buffer";
    Undo();
    EXPECT_EQ(Only().bytes, was.bytes);
    EXPECT_EQ(Buffer().pixelColor(180, 150), fill);
}

// ---- the rectangle ----------------------------------------------------------------------------

TEST_F(RectEdit, TheCornerTypeAndRadiusItemsClampTheRatioAndIgnoreSharpCorners)
{
    Start();
    // Type 1 ignores the radius.
    const std::string before = UndoName();
    DocumentCommand(DOCBAR_RECT_RADIUS, 3000);
    EXPECT_EQ(UndoName(), before);
    EXPECT_EQ(Rec().dwCorner & 0xF, 1u);
    struct Case {
        LONG radius;
        float ratio;
    };
    const LONG half = Half(Rec().frame.pt);
    // Item 20 is the round corner's button; the main tool answers it in item 18.
    values.values[DOCBAR_RECT_RADIUS] = half / 2;
    DocumentCommand(20, 0);
    EXPECT_EQ(UndoName(), "Rectangle Parameters");
    EXPECT_EQ(Rec().dwCorner & 0xF, 2u);
    EXPECT_NEAR(Rec().fRatio, 0.5f, 1e-3);
    for (const Case& k : {Case{half * 3, 1.0f}, Case{-500, 0.0f}, Case{half / 4, 0.25f}}) {
        DocumentCommand(DOCBAR_RECT_RADIUS, k.radius);
        EXPECT_NEAR(Rec().fRatio, k.ratio, 1e-3) << k.radius;
    }
}

TEST_F(RectEdit, TheRoundingHandlesLieOnTheSidesAtTheCornerRadius)
{
    for (unsigned type : {2u, 3u, 4u}) {
        Start(type, 0.5f, static_cast<int>(type - 2) * 70 - 70);
        const tagMORRECTRECORD rec = Rec();
        const POINT* c = rec.frame.pt;
        const double radius = Half(c) * 0.5;
        for (int i = 0; i < 8; ++i) {
            const POINT h = tool->RoundingHandles()[i];
            // On a side of the frame, at the radius from the nearest corner.
            double nearest = 1e18;
            bool onSide = false;
            for (int k = 0; k < 4; ++k) {
                const POINT a = c[k], b = c[(k + 1) % 4];
                nearest = std::min(nearest, std::hypot(double(h.x - a.x), double(h.y - a.y)));
                const double cross = double(b.x - a.x) * (h.y - a.y) - double(b.y - a.y) * (h.x - a.x);
                onSide = onSide || std::fabs(cross) / std::hypot(double(b.x - a.x), double(b.y - a.y)) < 2;
            }
            EXPECT_TRUE(onSide) << type << " handle " << i;
            EXPECT_NEAR(nearest, radius, 2.0) << type << " handle " << i;
        }
    }
}

TEST_F(RectEdit, ARoundingHandleWinsOverTheCornerAndItsDragChangesOnlyTheRatio)
{
    // A small radius: the rounding handles stand within 5 pixels of the corners.
    Start(2, 0.1f);
    const POINT corner = Pixel(Rec().frame.pt[1]);
    const POINT rounding = Pixel(tool->RoundingHandles()[1]);
    ASSERT_LE(std::abs(rounding.x - corner.x), 5);
    ASSERT_LE(std::abs(rounding.y - corner.y), 5);
    const tagMORRECTRECORD was = Rec();
    Press(corner);
    MoveTo(POINT{corner.x - 10, corner.y});
    MoveTo(POINT{corner.x - 25, corner.y});
    // Mid-drag, with the rounding feedback on the view.
    Screen().save(ScreenshotDir() + "/edit_rectangle_rounding.png");
    Release(POINT{corner.x - 25, corner.y});
    EXPECT_EQ(UndoName(), "Shape Rectangle");
    const tagMORRECTRECORD now = Rec();
    EXPECT_EQ(std::memcmp(&now.frame, &was.frame, sizeof now.frame), 0);
    EXPECT_GT(now.fRatio, was.fRatio + 0.3f);
    EXPECT_EQ(values.values[DOCBAR_RECT_RADIUS], static_cast<LONG>(static_cast<float>(Half(now.frame.pt)) * now.fRatio))
        << "the bar shows the new radius";
}

TEST_F(RectEdit, TheRadiusStaysInUnitsWhileTheFrameChangesUntilItNoLongerFits)
{
    Start(2, 0.5f);
    const tagMORRECTRECORD was = Rec();
    const LONG radius = static_cast<LONG>(static_cast<float>(Half(was.frame.pt)) * 0.5f);
    // The bottom side's handle up by 10 pixels: the short side shrinks, the radius stays.
    Drag(POINT{150, 160}, POINT{150, 150});
    tagMORRECTRECORD now = Rec();
    EXPECT_NEAR(now.fRatio, Ratio(radius, now.frame.pt), 2e-3);
    EXPECT_GT(now.fRatio, 0.55f);
    // Up to 10 pixels of height: the radius no longer fits and shrinks with it.
    Drag(POINT{150, 150}, POINT{150, 110});
    now = Rec();
    EXPECT_FLOAT_EQ(now.fRatio, 1.0f);
}

TEST_F(RectEdit, TwoPixelsOfMovementCommitNothingAndPassTheClickOn)
{
    Start();
    const Record was = Only();
    const std::string before = UndoName();
    Press(POINT{200, 160});
    MoveTo(POINT{202, 162});
    Release(POINT{202, 162});
    EXPECT_EQ(Only().bytes, was.bytes);
    EXPECT_EQ(UndoName(), before);
    EXPECT_EQ(recorder.ignoredClicks.size(), 1u);
}

TEST_F(RectEdit, ShiftMidDragRerunsTheStepWithTheOtherConstraint)
{
    Start();
    Press(POINT{200, 160});
    MoveTo(POINT{230, 165});
    const QImage free = Screen();
    Key(VK_SHIFT, true);
    Settle();
    EXPECT_GT(Differences(free, Screen()).size(), 0u) << "the feedback follows the constraint at once";
    Release(POINT{230, 165});
    Key(VK_SHIFT, false);
    // Free, the corner moves alone; constrained, its neighbours follow and the
    // frame stays a rectangle.
    const POINT* c = Rec().frame.pt;
    EXPECT_NEAR(Pixel(c[2]).x, 230, 2);
    EXPECT_NEAR(c[1].x, c[2].x, 2);
    EXPECT_NEAR(c[3].y, c[2].y, 2);
    // Without Shift the same drag moves the corner alone.
    Drag(Pixel(c[2]), POINT{250, 200});
    const POINT* d = Rec().frame.pt;
    EXPECT_NE(d[1].x, d[2].x);
}

TEST_F(RectEdit, TheRotationHandleTurnsTheFrameAboutItsCentre)
{
    Start();
    const tagMORRECTRECORD was = Rec();
    const POINT handle = Pixel(tool->RotationPoint());
    const POINT centre{150, 130};
    // A quarter turn of the handle about the centre.
    const POINT to{centre.x - (handle.y - centre.y), centre.y + (handle.x - centre.x)};
    Press(handle);
    MoveTo(POINT{(handle.x + to.x) / 2 + 5, (handle.y + to.y) / 2 + 5});
    MoveTo(to);
    Release(to);
    const tagMORRECTRECORD now = Rec();
    EXPECT_EQ(UndoName(), "Shape Rectangle");
    const POINT moved = Pixel(tool->RotationPoint());
    EXPECT_NEAR(moved.x, to.x, 2);
    EXPECT_NEAR(moved.y, to.y, 2);
    // The sides keep their lengths.
    EXPECT_NEAR(
        std::hypot(double(now.frame.pt[1].x - now.frame.pt[0].x), double(now.frame.pt[1].y - now.frame.pt[0].y)),
        std::hypot(double(was.frame.pt[1].x - was.frame.pt[0].x), 0.0), 30.0);
}

TEST_F(RectEdit, APersonsRoundIsTakenBackByOneUndo)
{
    Start();
    const Record was = Only();
    Drag(POINT{200, 130}, POINT{260, 130});
    Type('1', "1");
    EXPECT_EQ(ToolOfClass<CRectEditTool>(host), nullptr) << "'1' left shaping mode";
    Undo();
    selection->SelectAll(1);
    EXPECT_EQ(Only().bytes, was.bytes);
}

} // namespace
