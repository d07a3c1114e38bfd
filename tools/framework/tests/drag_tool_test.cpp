// The drag gesture on a real window: feedback drawn with R2_NOTXORPEN leaves
// the window as it was once the gesture ends or a repaint brackets it, the
// views are paused for the drag, and one-shot tools leave their host.
#include "ktools/drag_tool.h"
#include "tool_fakes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tooltest;

namespace {

// Runs a small drag tool against fakes and a real window, and compares the window's pixels before,
// during and after each gesture. The fixture plays the host: it initialises the tool, activates a
// view and sends the start event, then keeps a picture of the untouched window. Tests send mouse,
// key and tool events, and read the results from BandTool's counters and from what the fake host,
// document and view recorded. View pixels become document units times ten, so (10, 8) arrives as
// (100, 80).
constexpr int kWidth = 48;
constexpr int kHeight = 36;

HWND MakePatternWindow()
{
    // The static runs the registration once per process, since a second RegisterClassA with the
    // same name would fail. Later calls reuse the result.
    static const bool registered = [] {
        WNDCLASSA c{};
        c.lpfnWndProc = DefWindowProcA;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "KtDragToolTestView";
        return RegisterClassA(&c) != 0;
    }();
    if (!registered) return nullptr;
    HWND window = CreateWindowExA(0, "KtDragToolTestView", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) return nullptr;
    HDC dc = GetDC(window);
    for (int y = 0; y < kHeight; ++y) {
        // Each row gets its own colour, so leftover or shifted pixels show up in a comparison. All
        // components fit in a byte for 36 rows: row 35 gives 245, 80 and 61.
        HBRUSH brush = CreateSolidBrush(RGB(y * 7, 255 - y * 5, (y * 31) & 255));
        RECT row{0, y, kWidth, y + 1};
        FillRect(dc, &row, brush);
        DeleteObject(brush);
    }
    ReleaseDC(window, dc);
    return window;
}

// Reads the client area row by row, so the pixel at (x, y) sits at index y * 48 + x and two
// pictures compare with ==.
std::vector<COLORREF> Pixels(HWND window)
{
    std::vector<COLORREF> out;
    HDC dc = GetDC(window);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) out.push_back(GetPixel(dc, x, y));
    ReleaseDC(window, dc);
    return out;
}

// Draws a rubber-band rectangle from the start to the current point.
class BandTool : public CCreateTool {
public:
    int feedbackCalls = 0;
    int cancels = 0;
    int finishes = 0;
    POINT finishStart{}, finishEnd{};

    void SetOneShot(bool on) { m_bOneShot = on; }
    void SetKeepOnce(bool on) { m_bKeepOnce = on; }
    bool Dragging() const { return m_bDragging; }

    // Draws the band so that drawing it again at the same place removes it.
    void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* start, const POINT* current) override
    {
        ++feedbackCalls;
        POINT p[2] = {*start, *current};
        mapper->MapPoints(p, p, 2, nullptr, nullptr, 0);
        // R2_NOTXORPEN is its own inverse: a second pass with the same pen restores the pixel,
        // whatever its colour was. The pixel comparisons rest on this.
        const int mode = SetROP2(dc, R2_NOTXORPEN);
        HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 0, 255));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        // The hollow brush leaves the inside of the rectangle untouched.
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, p[0].x, p[0].y, p[1].x, p[1].y);
        // The old objects go back before the delete, because GDI does not delete a pen that is
        // still selected into a device context.
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        SetROP2(dc, mode);
    }
    HRESULT OnFinishDrag(IMorMapper*, const POINT* start, const POINT* end) override
    {
        ++finishes;
        // The points are copied by value so that tests can read them after the gesture is over.
        finishStart = *start;
        finishEnd = *end;
        return 0;
    }
    HRESULT OnCancelDrag() override
    {
        ++cancels;
        return 0;
    }
};

class DragToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.window = MakePatternWindow();
        ASSERT_NE(view.window, nullptr);
        // Document and view share one fake UI, so tests tell their items apart by row: 1 for the
        // document's bar, 2 for the view's.
        view.ui = &document.ui;
        document.views = {&view};
        tool = new BandTool;
        tool->AddRef();
        ASSERT_EQ(InitTool(tool, static_cast<IMorDocument*>(&document), &host), 0);
        SendView(tool, TOOLEV_VIEW_ACTIVATED, &view);
        tool->OnEvent(nullptr, TOOLEV_START, nullptr); // the host's show at the start
        // Taken after the start event. No drag is running yet, so the picture holds only the
        // pattern.
        original = Pixels(view.window);
    }
    void TearDown() override
    {
        // The view is deactivated while tool, view and window all still exist; only then do the
        // reference and the window go.
        SendView(tool, TOOLEV_VIEW_DEACTIVATED, &view);
        tool->Release();
        DestroyWindow(view.window);
    }

    FakeDocument document;
    RecordingHost host;
    WindowView view;
    BandTool* tool = nullptr;
    std::vector<COLORREF> original;
};

TEST_F(DragToolTest, APressAndReleaseWithoutAMoveDrawNothing)
{
    EXPECT_EQ(SendMouse(tool, TOOLEV_LBUTTONDOWN, &view, 10, 8), 0);
    EXPECT_TRUE(tool->Dragging());
    EXPECT_EQ(host.captures, 1);
    EXPECT_EQ(SendMouse(tool, TOOLEV_LBUTTONUP, &view, 10, 8), 0);
    EXPECT_EQ(tool->feedbackCalls, 0);
    EXPECT_EQ(Pixels(view.window), original);
    EXPECT_EQ(tool->finishes, 1);
    EXPECT_EQ(tool->finishStart.x, 100);
    EXPECT_EQ(tool->finishEnd.x, 100);
    EXPECT_EQ(tool->finishEnd.y, 80);
    // Exact equality checks the order too: one pause at the press, one resume at the release,
    // nothing else.
    EXPECT_EQ(document.viewCommands, (std::vector<int>{VIEWCMD_PAUSE, VIEWCMD_RESUME}));
    EXPECT_EQ(host.releases, 1);
    // The count is back at 1, so each mapper reference taken for the drag was returned.
    EXPECT_EQ(view.mapper.refs, 1);
    // The press was offered to the other tools first.
    EXPECT_EQ(host.events.front(), TOOLEV_PRESS_OFFERED);
}

TEST_F(DragToolTest, ARepaintDuringTheDragErasesAndRedrawsTheFeedbackOnce)
{
    SendMouse(tool, TOOLEV_LBUTTONDOWN, &view, 5, 5);
    EXPECT_EQ(SendMouse(tool, TOOLEV_MOUSEMOVE, &view, 30, 20), 0);
    const std::vector<COLORREF> withBand = Pixels(view.window);
    EXPECT_NE(withBand, original);
    // The same position again draws nothing.
    SendMouse(tool, TOOLEV_MOUSEMOVE, &view, 30, 20);
    EXPECT_EQ(tool->feedbackCalls, 1);

    tool->OnEvent(nullptr, TOOLEV_STOP, nullptr);
    EXPECT_EQ(Pixels(view.window), original);
    tool->OnEvent(nullptr, TOOLEV_START, nullptr);
    EXPECT_EQ(Pixels(view.window), withBand);
    // One call drew the band on the move, the stop event made a second to erase it and the start
    // event a third to redraw it. The repeated move added none.
    EXPECT_EQ(tool->feedbackCalls, 3);

    SendMouse(tool, TOOLEV_LBUTTONUP, &view, 30, 20);
    // The release erases the band as well, without another move.
    EXPECT_EQ(Pixels(view.window), original);
    EXPECT_EQ(tool->finishEnd.x, 300);
    EXPECT_EQ(tool->finishEnd.y, 200);
}

TEST_F(DragToolTest, EscapeDuringADragCancelsIt)
{
    SendMouse(tool, TOOLEV_LBUTTONDOWN, &view, 5, 5);
    SendMouse(tool, TOOLEV_MOUSEMOVE, &view, 20, 20);
    // Enter is not taken during a drag and leaves it running, which the Escape after it relies on.
    EXPECT_EQ(SendKey(tool, TOOLEV_KEY, TOOLKEYCODE_ENTER), 1);
    EXPECT_EQ(SendKey(tool, TOOLEV_KEY, TOOLKEYCODE_ESCAPE), 0);
    EXPECT_FALSE(tool->Dragging());
    EXPECT_EQ(tool->cancels, 1);
    EXPECT_EQ(tool->finishes, 0);
    EXPECT_EQ(Pixels(view.window), original);
    EXPECT_EQ(document.ui.Count(1, DOCITEM_DRAG_ENDED), 1);
    EXPECT_EQ(document.viewCommands.back(), VIEWCMD_RESUME);
    // The tool is not one-shot here, so cancelling ends the drag but keeps the tool.
    EXPECT_TRUE(host.removed.empty());
}

TEST_F(DragToolTest, EscapeWithoutADragRemovesOnlyAOneShotTool)
{
    EXPECT_EQ(SendKey(tool, TOOLEV_KEY, TOOLKEYCODE_ESCAPE), 1);
    EXPECT_TRUE(host.removed.empty());
    tool->SetOneShot(true);
    EXPECT_EQ(SendKey(tool, TOOLEV_KEY, TOOLKEYCODE_ESCAPE), 0);
    EXPECT_EQ(host.removed, (std::vector<IMorTool*>{tool}));
    // OnCancelDrag ran for both Escapes, including the first, which was answered with 1 and
    // removed nothing.
    EXPECT_EQ(tool->cancels, 2);
}

TEST_F(DragToolTest, AOneShotToolLeavesAfterItsDragUnlessKeptOnce)
{
    tool->SetOneShot(true);
    // Keeping once spares the tool a single time: it survives the first drag, which uses the flag
    // up, and the second drag removes it.
    tool->SetKeepOnce(true);
    SendMouse(tool, TOOLEV_LBUTTONDOWN, &view, 5, 5);
    SendMouse(tool, TOOLEV_LBUTTONUP, &view, 9, 9);
    EXPECT_TRUE(host.removed.empty());
    SendMouse(tool, TOOLEV_LBUTTONDOWN, &view, 5, 5);
    SendMouse(tool, TOOLEV_LBUTTONUP, &view, 9, 9);
    EXPECT_EQ(host.removed, (std::vector<IMorTool*>{tool}));
}

TEST_F(DragToolTest, ALockedActiveLayerRefusesThePress)
{
    document.layers.locked = true;
    EXPECT_EQ(SendMouse(tool, TOOLEV_LBUTTONDOWN, &view, 5, 5), 1);
    EXPECT_FALSE(tool->Dragging());
    EXPECT_TRUE(document.viewCommands.empty());
    EXPECT_EQ(host.captures, 0);
    // A refused press must not keep a mapper reference.
    EXPECT_EQ(view.mapper.refs, 1);
    // The lock is lifted before the layer is hidden, so the second refusal comes from visibility
    // alone.
    document.layers.locked = false;
    document.layers.visible = false;
    EXPECT_EQ(SendMouse(tool, TOOLEV_LBUTTONDOWN, &view, 5, 5), 1);
}

TEST_F(DragToolTest, APressAnotherToolTakesStartsNoDrag)
{
    // Answering 0 to TOOLEV_PRESS_OFFERED plays a tool that takes the press; 1 leaves the other
    // events untaken.
    host.answer = [](int event, void*) { return event == TOOLEV_PRESS_OFFERED ? 0 : 1; };
    EXPECT_EQ(SendMouse(tool, TOOLEV_LBUTTONDOWN, &view, 5, 5), 1);
    EXPECT_FALSE(tool->Dragging());
    EXPECT_EQ(SendMouse(tool, TOOLEV_MOUSEMOVE, &view, 9, 9), 1);
    EXPECT_EQ(SendMouse(tool, TOOLEV_LBUTTONUP, &view, 9, 9), 1);
    host.answer = nullptr;
    EXPECT_EQ(SendMouse(tool, TOOLEV_MOUSEMOVE, &view, 9, 9), 0);
    EXPECT_EQ(tool->feedbackCalls, 0);
}

TEST_F(DragToolTest, ACreationToolSnapsAndShowsPositionAndSize)
{
    document.snapStep = 50;
    SendMouse(tool, TOOLEV_LBUTTONDOWN, &view, 2, 3); // (20, 30) snaps to (0, 50)
    SendMouse(tool, TOOLEV_MOUSEMOVE, &view, 14, 8);  // (140, 80) snaps to (150, 100)
    const SentItem* size = nullptr;
    // The loop keeps the last match, which is the size sent for the latest position. The pointer
    // refers into the recorded list, so it is read before the release can add more entries.
    for (const SentItem& s : document.ui.sent)
        if (s.row == 1 && s.item == DOCITEM_SIZE) size = &s;
    ASSERT_NE(size, nullptr);
    // The size is the difference of the snapped points: 150 - 0 and 100 - 50.
    EXPECT_EQ(size->pair.x, 150);
    EXPECT_EQ(size->pair.y, 50);
    EXPECT_GE(document.ui.Count(2, VIEWITEM_DRAG_POINT), 1);
    SendMouse(tool, TOOLEV_LBUTTONUP, &view, 14, 8);
    EXPECT_EQ(tool->finishStart.x, 0);
    EXPECT_EQ(tool->finishStart.y, 50);
    EXPECT_EQ(tool->finishEnd.x, 150);
    EXPECT_EQ(tool->finishEnd.y, 100);
}

TEST_F(DragToolTest, EndToolRemovesTheCreationTool)
{
    EXPECT_EQ(tool->OnEvent(nullptr, TOOLEV_END_TOOL, nullptr), 1);
    EXPECT_EQ(host.removed, (std::vector<IMorTool*>{tool}));
    // The cancel hook runs even though no drag was under way.
    EXPECT_EQ(tool->cancels, 1);
}

} // namespace
