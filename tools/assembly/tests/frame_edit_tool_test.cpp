// The bitmap frame edit tool through shaping mode on a real view: the
// 68-byte frame record, the centre handle's move, the rotation handle's
// precedence, clicks passed on, and views of other pages.
#include "edit_tool_fixture.h"
#include "kbl32c.h"
#include "kedit/frame_edit_tool.h"
#include "kmf/text/style_transport.h"

#include <cmath>

namespace {

using namespace kttest;

// Each test places one picture record, enters shaping by a click in its middle, drags handles with
// mouse messages and then compares the record in the document with a copy taken before. Start has
// to run first, because it creates the picture and sets the tool pointer, which is null until
// then. Undo names and the recorder's list of ignored clicks show whether the tool made a change
// or passed the press on.
ShapeDialogs g_dialogs;
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_dialogs));

class FrameEdit : public EditToolTest {
protected:
    // A picture of 8 x 6 pixels placed in 120 x 90 view pixels at (100, 100).
    void Start()
    {
        const short bits = KBLCreateImage(8, 6, 24);
        if (BYTE* p = KBLGetBits(bits))
            for (DWORD i = 0; i < KBLSizeImage(bits); ++i) p[i] = static_cast<BYTE>(i * 7);
        // The record refers to the picture by the style's number, so the style must exist before
        // the record is built.
        LONG image = -1;
        ASSERT_EQ(styleCreateBitmap(&image, document, bits), S_OK);
        KBLDeleteImage(bits);
        test_docs::Record r =
            test_docs::ObjectRecord(OBJREC_BITMAP, sizeof(tagMORBITMAPOBJRECORD), 0, {{image, STYLEKIND_BITMAP}});
        const RECT box = DocRect(100, 100, 220, 190);
        test_docs::PutFrame(r, box.left, box.top, box.right, box.bottom);
        Add({r});
        // The click is the middle of the box: (100 + 220) / 2 = 160 and (100 + 190) / 2 = 145.
        EnterShaping(POINT{160, 145});
        tool = ToolOfClass<CFrameEditTool>(host);
        ASSERT_NE(tool, nullptr);
    }
    // The reference points into last, which the next call overwrites; a test that compares before
    // and after must copy the record by value.
    const tagMORBITMAPOBJRECORD& Rec()
    {
        last = Only();
        return last.as<tagMORBITMAPOBJRECORD>();
    }
    CFrameEditTool* tool = nullptr;
    Record last;
};

TEST_F(FrameEdit, ItReadsTheSixtyEightByteFrameAndStartsOnTheBitmapPage)
{
    Start();
    EXPECT_EQ(values.values[EDITITEM_CONTEXT_PAGE], 7);
    EXPECT_EQ(tool->Record().head.cbSize, 68u);
    EXPECT_EQ(tool->Record().head.dwKind & 0xFFFF, 55u);
    EXPECT_EQ(std::memcmp(&tool->Record().frame, &Rec().frame, sizeof(tagMOROBJFRAME)), 0);
}

TEST_F(FrameEdit, TheCentreHandleMovesTheFrameAndShowsTheSizeFromTheHandlesPoint)
{
    Start();
    const tagMORBITMAPOBJRECORD was = Rec();
    // Pressed 2 pixels off the centre's exact point.
    Press(POINT{162, 146});
    MoveTo(POINT{180, 160});
    MoveTo(POINT{202, 166});
    // The point the tool holds for the press is the handle's exact centre, not the mouse's 162,
    // 146.
    const POINT centre = EditToolState::Press(*tool);
    const POINT exact{(was.frame.pt[0].x + was.frame.pt[2].x) / 2, (was.frame.pt[0].y + was.frame.pt[2].y) / 2};
    EXPECT_NEAR(centre.x, exact.x, 2);
    EXPECT_NEAR(centre.y, exact.y, 2);
    Release(POINT{202, 166});
    EXPECT_EQ(UndoName(), "Shape Bitmap");
    const tagMORBITMAPOBJRECORD now = Rec();
    // Corner 0 gives the shift and the other three must match it exactly, so the frame is moved
    // without being resized or turned.
    const LONG dx = now.frame.pt[0].x - was.frame.pt[0].x, dy = now.frame.pt[0].y - was.frame.pt[0].y;
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(now.frame.pt[i].x - was.frame.pt[i].x, dx);
        EXPECT_EQ(now.frame.pt[i].y - was.frame.pt[i].y, dy);
    }
    const POINT moved =
        Pixel(POINT{(now.frame.pt[0].x + now.frame.pt[2].x) / 2, (now.frame.pt[0].y + now.frame.pt[2].y) / 2});
    // The centre lands on the release point. Had the offset of the press been kept, it would be at
    // 160 + 40 = 200, outside the tolerance of 1.
    EXPECT_NEAR(moved.x, 202, 1);
    EXPECT_NEAR(moved.y, 166, 1);
}

TEST_F(FrameEdit, TheRotationHandleWinsOverAFrameHandleNearIt)
{
    Start();
    // Read before the press, since the handle moves along with the turning frame.
    const POINT handle = Pixel(tool->RotationPoint());
    // The rotation handle is tested first: a press on it turns the frame.
    Press(handle);
    MoveTo(POINT{handle.x, handle.y + 20});
    MoveTo(POINT{handle.x - 20, handle.y + 40});
    Release(POINT{handle.x - 20, handle.y + 40});
    const tagMORBITMAPOBJRECORD now = Rec();
    // The upright frame has corners 0 and 1 at the same height, so a difference proves a turn.
    EXPECT_NE(now.frame.pt[0].y, now.frame.pt[1].y) << "turned";
    // The top edge keeps its length of 120 view pixels in document units; a drag of a frame handle
    // could have changed it.
    EXPECT_NEAR(
        std::hypot(double(now.frame.pt[1].x - now.frame.pt[0].x), double(now.frame.pt[1].y - now.frame.pt[0].y)),
        double(Doc(220, 0).x - Doc(100, 0).x), 3000.0);
}

TEST_F(FrameEdit, AShortClickIsPassedOnAndNoMarksNorMouseInAViewOfAnotherPage)
{
    Start();
    const Record was = Only();
    Press(POINT{220, 190});
    MoveTo(POINT{221, 192});
    Release(POINT{221, 192});
    EXPECT_EQ(Only().bytes, was.bytes);
    EXPECT_EQ(recorder.ignoredClicks.size(), 1u);
    // The view turned to a second page: the tool neither draws nor takes the mouse.
    ASSERT_EQ(document->AddPage(1), S_OK);
    ASSERT_EQ(view->SetCurrentPage(2), S_OK);
    Settle();
    // A stop and a start hide and show the marks again, so the screen is compared after the tool
    // had its chance to draw on page 2.
    host->SendEvent(nullptr, TOOLEV_STOP, nullptr);
    host->SendEvent(nullptr, TOOLEV_START, nullptr);
    EXPECT_EQ(Differences(Screen(), Buffer()).size(), 0u) << "no marks on the other page";
    // The answer 1 is S_FALSE: the tool leaves the event to others.
    EXPECT_EQ(MouseEvent(tool, TOOLEV_LBUTTONDOWN, POINT{220, 190}), 1);
    EXPECT_EQ(MouseEvent(tool, TOOLEV_MOUSEMOVE, POINT{230, 200}), 1);
    EXPECT_FALSE(tool->IsDragging());
}

TEST_F(FrameEdit, APersonsRoundIsTakenBackByOneUndo)
{
    Start();
    const Record was = Only();
    Drag(POINT{220, 190}, POINT{250, 230});
    EXPECT_EQ(UndoName(), "Shape Bitmap");
    Type('1', "1");
    // The key has ended shaping, so the undo that follows runs without the tool and must still
    // restore each byte of the record.
    EXPECT_EQ(ToolOfClass<CFrameEditTool>(host), nullptr);
    Undo();
    selection->SelectAll(1);
    EXPECT_EQ(Only().bytes, was.bytes);
}

} // namespace
