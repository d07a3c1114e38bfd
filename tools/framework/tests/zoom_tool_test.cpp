// The zoom tools: which keys and buttons zoom with which mode, the zoom
// commands, and the zoom rectangle's click, drag and end.
#include "ktools/zoom_tool.h"
#include "tool_fakes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tooltest;

namespace {

// Feeds key, mouse, wheel and command events to the zoom tool and checks the zoom calls the view
// recorded, the tools the host was asked to start or remove, and the item states in the UI
// manager. The host's key word has to be set before an event, as the tool takes the held keys from
// there. A result of 0 means the event was taken and 1 that it is passed on. Positions go in as
// pixels and arrive at the view as document units, ten times larger.
constexpr DWORD kCtrl = 0x2, kShift = 0x1, kSpace = 0x80000000u, kRightButton = 0x80;

// Opens the tool's flag word to the tests without changing its behaviour.
class ZoomProbe final : public CZoomTool {
public:
    DWORD Flags() const { return m_dwZoomFlags; }
};

// Sets up a tool in the order a host would: first the document and host, then the active view.
// TearDown goes the other way, so the tool lets go of the view before its reference is dropped.
class ZoomToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The view and the document share one UI manager, so item states set by way of the view
        // can be read in document.ui.
        view.ui = &document.ui;
        document.views = {&view};
        tool = new ZoomProbe;
        tool->AddRef();
        ASSERT_EQ(InitTool(tool, static_cast<IMorDocument*>(&document), &host), 0);
        SendView(tool, TOOLEV_VIEW_ACTIVATED, &view);
    }
    void TearDown() override
    {
        SendView(tool, TOOLEV_VIEW_DEACTIVATED, &view);
        tool->Release();
    }
    HRESULT Wheel(LONG delta)
    {
        tagEVWHEELDATA wheel{sizeof(tagEVWHEELDATA), 1, &view, 7, 9, delta};
        return tool->OnEvent(nullptr, TOOLEV_MOUSEWHEEL, &wheel);
    }
    HRESULT Command(int row, int item)
    {
        tagEVCOMMANDDATA command{sizeof(tagEVCOMMANDDATA), 2, nullptr, nullptr, &document.ui, row, item};
        return tool->OnEvent(nullptr, TOOLEV_COMMAND, &command);
    }

    // Members are destroyed in reverse order: the view goes first, then the host, which releases
    // the started tools while the document they were given still exists.
    FakeDocument document;
    RecordingHost host;
    WindowView view;
    ZoomProbe* tool = nullptr;
};

TEST_F(ZoomToolTest, ControlAndSpaceInEitherOrderSwitchTheZoomMode)
{
    host.keys = kSpace;
    // Space alone does not switch the mode, because Control is needed as well; the key is passed
    // on to others.
    EXPECT_EQ(SendKey(tool, TOOLEV_MODIFIER_DOWN, kSpace), 1);
    EXPECT_EQ(tool->Flags(), 0u);
    host.keys = kSpace | kCtrl;
    EXPECT_EQ(SendKey(tool, TOOLEV_MODIFIER_DOWN, kCtrl), 1);
    EXPECT_EQ(tool->Flags(), DWORD(ZOOMF_MODE));
    host.keys = kSpace | kCtrl | kShift;
    SendKey(tool, TOOLEV_MODIFIER_DOWN, kShift);
    EXPECT_EQ(tool->Flags(), DWORD(ZOOMF_MODE | ZOOMF_OUT));
    EXPECT_EQ(tool->OnEvent(nullptr, TOOLEV_SETCURSOR, nullptr), 0);

    // A left press in zoom mode starts a zoom rectangle after the current tool
    // and leaves the press to it.
    EXPECT_EQ(SendMouse(tool, TOOLEV_LBUTTONDOWN, &view, 4, 4), 1);
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.startKeys[0], host.currentValue);

    // Control and Shift are still held, yet the release of Space clears the zoom-out bit along
    // with the mode bit.
    host.keys = kCtrl | kShift;
    EXPECT_EQ(SendKey(tool, TOOLEV_MODIFIER_UP, kSpace), 1);
    EXPECT_EQ(tool->Flags(), 0u);
    EXPECT_EQ(tool->OnEvent(nullptr, TOOLEV_SETCURSOR, nullptr), 1);
    SendMouse(tool, TOOLEV_LBUTTONDOWN, &view, 4, 4);
    // Still the one tool from before: outside the zoom mode a press starts nothing.
    EXPECT_EQ(host.started.size(), 1u);
}

TEST_F(ZoomToolTest, ControlAndTheWheelZoomAtThePointer)
{
    host.keys = kCtrl;
    EXPECT_EQ(Wheel(120), 0);
    EXPECT_EQ(Wheel(-120), 0);
    // A delta of 0 counts as turning back: it gives mode 11, just as -120 does.
    EXPECT_EQ(Wheel(0), 0);
    ASSERT_EQ(view.zooms.size(), 3u);
    EXPECT_EQ(view.zooms[0].mode, 9);
    EXPECT_EQ(view.zooms[0].point.x, 70); // document units
    EXPECT_EQ(view.zooms[0].point.y, 90);
    EXPECT_EQ(view.zooms[1].mode, 11);
    EXPECT_EQ(view.zooms[2].mode, 11);
    // Each wheel zoom first ends a running zoom rectangle.
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), TOOLEV_FINISH), 3);
    // With Shift added, or without Control, the wheel is passed on and the list of zooms stays at
    // three.
    host.keys = kCtrl | kShift;
    EXPECT_EQ(Wheel(120), 1);
    host.keys = 0;
    EXPECT_EQ(Wheel(120), 1);
    EXPECT_EQ(view.zooms.size(), 3u);
}

TEST_F(ZoomToolTest, ControlAndARightClickToggleTheZoom)
{
    host.keys = kCtrl | kRightButton;
    EXPECT_EQ(SendMouse(tool, TOOLEV_RBUTTONDOWN, &view, 2, 3), 0);
    host.keys = kCtrl | kShift | kRightButton;
    EXPECT_EQ(SendMouse(tool, TOOLEV_RBUTTONDOWN, &view, 2, 3), 0);
    host.keys = kRightButton;
    EXPECT_EQ(SendMouse(tool, TOOLEV_RBUTTONDOWN, &view, 2, 3), 1);
    host.keys = kCtrl | 0x4 | kRightButton; // with Alt
    EXPECT_EQ(SendMouse(tool, TOOLEV_RBUTTONDOWN, &view, 2, 3), 1);
    // Control with or without Shift gives one zoom each, modes 15 and 14. The presses without
    // Control or with Alt added none.
    ASSERT_EQ(view.zooms.size(), 2u);
    EXPECT_EQ(view.zooms[0].mode, 14);
    EXPECT_EQ(view.zooms[0].point.x, 20);
    EXPECT_EQ(view.zooms[1].mode, 15);
}

TEST_F(ZoomToolTest, TheZoomCommandsOfBothBars)
{
    EXPECT_EQ(Command(1, 12), S_OK);
    EXPECT_EQ(Command(1, 13), S_OK);
    EXPECT_EQ(Command(1, 14), S_OK);
    EXPECT_EQ(Command(2, 0), S_OK);
    EXPECT_EQ(Command(2, 1), S_OK);
    EXPECT_EQ(Command(2, 2), S_OK);
    EXPECT_EQ(Command(2, 3), 1);
    EXPECT_EQ(Command(1, 15), 1);
    ASSERT_EQ(view.zooms.size(), 6u);
    // In the order of the calls above: items 12, 13 and 14 of row 1, then 0, 1 and 2 of row 2. The
    // two refused commands leave no entry.
    const int modes[6] = {7, 1, 0, 8, 3, 5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(view.zooms[i].mode, modes[i]) << i;
        EXPECT_FALSE(view.zooms[i].withData) << i;
    }
    // Zoom to selection alone leaves a zoom rectangle running.
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), TOOLEV_FINISH), 5);
    // Item 11 does not zoom by itself but has the host start a zoom rectangle.
    EXPECT_EQ(Command(1, 11), S_OK);
    EXPECT_EQ(host.started.size(), 1u);
}

TEST_F(ZoomToolTest, ZoomToSelectionIsEnabledForASelectionOnTheViewsPage)
{
    ASSERT_FALSE(document.ui.states.empty()); // at the attach
    EXPECT_EQ(document.ui.states.back(), std::make_pair(2, DWORD(8)));
    document.selection.empty = false;
    document.selection.info.nPage = 1;
    tagEVSELECTIONDATA changed{sizeof(tagEVSELECTIONDATA), 1, nullptr, 0};
    tool->OnEvent(nullptr, TOOLEV_SELECTION_CHANGED, &changed);
    // 12 is 8 with bit 4 added, and that bit follows whether the selection can be zoomed to.
    EXPECT_EQ(document.ui.states.back(), std::make_pair(2, DWORD(12)));
    // The selection stays on page 1 while the view moves to page 2, so the state falls back to 8
    // although the selection is not empty.
    view.page = 2;
    tagEVVIEWPAGEDATA page{sizeof(tagEVVIEWPAGEDATA), 1, &view, 2};
    tool->OnEvent(nullptr, TOOLEV_PAGE_CHANGED, &page);
    EXPECT_EQ(document.ui.states.back(), std::make_pair(2, DWORD(8)));
}

// Adds a real window and helpers that run a zoom rectangle started by the zoom tool, taking the
// part of the host, which merely records the start.
class ZoomRectTest : public ZoomToolTest {
protected:
    IMorTool* StartRect()
    {
        Command(1, 11);
        if (host.started.empty()) return nullptr;
        // The host owns the reference, so callers use the pointer without releasing it.
        IMorTool* rect = host.started.back();
        InitTool(rect, static_cast<IMorDocument*>(&document), &host);
        SendView(rect, TOOLEV_VIEW_ACTIVATED, &view);
        return rect;
    }
    void Drag(IMorTool* rect, POINT from, POINT to)
    {
        SendMouse(rect, TOOLEV_LBUTTONDOWN, &view, from.x, from.y);
        SendMouse(rect, TOOLEV_MOUSEMOVE, &view, to.x, to.y);
        SendMouse(rect, TOOLEV_LBUTTONUP, &view, to.x, to.y);
    }
    void SetUp() override
    {
        ZoomToolTest::SetUp();
        // A window class name can be registered once in a process, so the static makes the first
        // test do it and the later ones reuse the result.
        static const bool registered = [] {
            WNDCLASSA c{};
            c.lpfnWndProc = DefWindowProcA;
            c.hInstance = GetModuleHandleA(nullptr);
            c.lpszClassName = "KtZoomTestView";
            return RegisterClassA(&c) != 0;
        }();
        ASSERT_TRUE(registered);
        view.window = CreateWindowExA(0, "KtZoomTestView", "", WS_POPUP | WS_VISIBLE, 0, 0, 60, 40, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(view.window, nullptr);
    }
    void TearDown() override
    {
        // The rectangles let go of the view while its window still exists, and before the host
        // drops their references.
        for (IMorTool* rect : host.started) SendView(rect, TOOLEV_VIEW_DEACTIVATED, &view);
        DestroyWindow(view.window);
        ZoomToolTest::TearDown();
    }
};

TEST_F(ZoomRectTest, FivePixelsAreAClickSixARectangle)
{
    IMorTool* rect = StartRect();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(document.ui.groupFlags & 3u, 1u); // a zoom rectangle runs
    Drag(rect, POINT{10, 10}, POINT{13, 14});   // a diagonal of 5
    ASSERT_EQ(view.zooms.size(), 1u);
    EXPECT_EQ(view.zooms[0].mode, 9);
    // The click zooms at the press, (10, 10) in pixels, not at the release.
    EXPECT_EQ(view.zooms[0].point.x, 100);
    EXPECT_EQ(view.zooms[0].point.y, 100);
    EXPECT_EQ(host.removed, (std::vector<IMorTool*>{rect})); // one gesture

    rect = StartRect();
    Drag(rect, POINT{20, 30}, POINT{14, 30}); // 6 to the left
    ASSERT_EQ(view.zooms.size(), 2u);
    EXPECT_EQ(view.zooms[1].mode, 13);
    // The corners are put in order: the drag ran from 20 to 14, and the rectangle runs from 140 to
    // 200. A height of zero is accepted, as the distance alone decides.
    EXPECT_EQ(view.zooms[1].rect.left, 140);
    EXPECT_EQ(view.zooms[1].rect.right, 200);
    EXPECT_EQ(view.zooms[1].rect.top, 300);
    EXPECT_EQ(view.zooms[1].rect.bottom, 300);
}

TEST_F(ZoomRectTest, WithShiftItZoomsOutAtTheRelease)
{
    host.keys = kShift;
    IMorTool* rect = StartRect();
    ASSERT_NE(rect, nullptr);
    // Shift is let go before the drag, so the choice to zoom out has to be made when the tool
    // starts.
    host.keys = 0;
    Drag(rect, POINT{10, 10}, POINT{40, 30});
    ASSERT_EQ(view.zooms.size(), 1u);
    EXPECT_EQ(view.zooms[0].mode, 11);
    EXPECT_EQ(view.zooms[0].point.x, 400);
    EXPECT_EQ(view.zooms[0].point.y, 300);
}

TEST_F(ZoomRectTest, EventFinishEndsARunningRectangle)
{
    IMorTool* rect = StartRect();
    ASSERT_NE(rect, nullptr);
    SendMouse(rect, TOOLEV_LBUTTONDOWN, &view, 10, 10);
    SendMouse(rect, TOOLEV_MOUSEMOVE, &view, 30, 30);
    // The event is passed on although the tool acted on it, and the unfinished drag causes no
    // zoom.
    EXPECT_EQ(rect->OnEvent(nullptr, TOOLEV_FINISH, nullptr), 1);
    EXPECT_TRUE(view.zooms.empty());
    EXPECT_EQ(host.removed, (std::vector<IMorTool*>{rect}));
    EXPECT_EQ(document.viewCommands.back(), VIEWCMD_RESUME);
    // Without a drag it takes itself off the host.
    IMorTool* idle = StartRect();
    EXPECT_EQ(idle->OnEvent(nullptr, TOOLEV_FINISH, nullptr), 1);
    EXPECT_EQ(host.removed.back(), idle);
}

TEST_F(ZoomRectTest, TheRunningBitIsClearedWhenTheRectangleGoes)
{
    IMorTool* rect = StartRect();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(document.ui.groupFlags & 3u, 1u);
    SendView(rect, TOOLEV_VIEW_DEACTIVATED, &view);
    // Taken off the list before the Release, otherwise TearDown and the host's destructor would
    // use the tool again.
    host.started.pop_back();
    rect->Release();
    EXPECT_EQ(document.ui.groupFlags & 3u, 0u);
}

} // namespace
