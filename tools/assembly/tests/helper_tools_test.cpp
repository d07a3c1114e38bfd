// The helper tools the main tool puts on every host (auto-scroll, pan,
// guidelines) on a real view of a real document, driven by window messages
// and keys as a person drives them.
#include "static_tool.h"
#include "document_view_fixture.h"
#include "kmf/interfaces/page_guidelines.h"
#include "kmf/records/document.h"
#include "ktools/tool_events.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kttest;

// Mouse, key, wheel and timer messages go to the view's window, and their effect is measured from
// outside the tools. Scrolling shows as a document point that changes its pixel, snapping as a
// layer parameter, and guidelines as the list stored for a page. A recorder on the host notes the
// moves and the hiding and showing of marks that the tools cause. Timer ticks are sent by hand, so
// a test has to call TimerStarted once for each timer that starts, or its ticks carry the wrong
// number.
kmftest::SettingsValues g_settings;
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_settings));

// Watches the moves and the hiding and showing of marks that reach the
// host's position, where the creation tools go, ahead of the select tool.
class Recorder final : public kttest::StaticTool {
public:
    struct Seen {
        int event;
        // Stay 0 for stop and start, which carry no position here.
        LONG x, y;
    };
    std::vector<Seen> seen;
    STDMETHODIMP OnEvent(IMorTool*, int event, void* data) override
    {
        if (event == TOOLEV_INIT) return S_OK;
        if (event != TOOLEV_MOUSEMOVE && event != TOOLEV_STOP && event != TOOLEV_START) return S_FALSE;
        LONG x = 0, y = 0;
        if (event == TOOLEV_MOUSEMOVE && data) {
            x = static_cast<const tagEVMOUSEDATA*>(data)->x;
            y = static_cast<const tagEVMOUSEDATA*>(data)->y;
        }
        seen.push_back(Seen{event, x, y});
        // S_FALSE passes the event on, so the recorder watches without taking anything from the
        // tools behind it.
        return S_FALSE;
    }
    int Count(int event) const
    {
        int n = 0;
        for (const Seen& s : seen) n += s.event == event;
        return n;
    }
};

class HelperTools : public DocumentViewTest {
protected:
    void SetUp() override
    {
        DocumentViewTest::SetUp();
        ASSERT_EQ(view->GetViewUIManager(&viewUI, TRUE), S_OK);
        // Sized before AddGroup is called, which receives a pointer to the entries and their
        // number.
        viewStates.assign(42, 0);
        ASSERT_EQ(viewUI->AddGroup(GUID_ViewCommandGroup, 42, viewStates.data(), 0, &viewBar), S_OK);
        IUnknown* unknown = nullptr;
        ASSERT_EQ(document->GetPageGuidelines(&unknown), S_OK);
        ASSERT_EQ(unknown->QueryInterface(IID_IMorPageGuidelines, reinterpret_cast<void**>(&guidelines)), S_OK);
        // QueryInterface has added a reference of its own, so the first one is given up here.
        unknown->Release();
        ASSERT_EQ(document->GetVirtualLayers(&layers), S_OK);
        void* position = nullptr;
        ASSERT_EQ(host->GetCurrentValue(&position), S_OK);
        // TRUE puts the recorder directly ahead of the host's current position.
        ASSERT_EQ(host->StartTool(&recorder, nullptr, nullptr, position, TRUE, nullptr), S_OK);
        // The view is the active one: the tools attach to it.
        SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
        Pump();
    }
    void TearDown() override
    {
        // Takes back what SetUp did, in reverse: the view is deactivated first, then the recorder,
        // a member of this fixture, leaves the host, and the interfaces are released. The null
        // tests cover a SetUp that stopped at a failed assertion.
        if (window) SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
        if (host) host->RemoveToolByKey(&recorder);
        if (layers) layers->Release();
        if (guidelines) guidelines->Release();
        if (viewUI) viewUI->Release();
        DocumentViewTest::TearDown();
    }
    // Where a document point shows in the view now.
    POINT Pixel(POINT unit)
    {
        // The mapper is fetched on each call, so the result follows any scroll made since the last
        // one.
        IMorMapper* mapper = nullptr;
        EXPECT_EQ(view->GetDefaultMapper(&mapper), S_OK);
        POINT pixel{};
        if (mapper) {
            mapper->MapPoints(&unit, &pixel, 1, nullptr, nullptr, 0);
            mapper->Release();
        }
        return pixel;
    }
    // The reverse of Pixel. By default the point is also snapped as the document would snap it, to
    // match where a guideline is dropped; marks for measuring a scroll pass false to stay on their
    // exact pixel.
    POINT Unit(POINT pixel, bool snapped = true)
    {
        IMorMapper* mapper = nullptr;
        EXPECT_EQ(view->GetDefaultMapper(&mapper), S_OK);
        POINT unit{};
        if (!mapper) return unit;
        mapper->MapPoints(&pixel, &unit, 1, nullptr, nullptr, MAPF_INVERSE);
        POINT s = unit;
        // The snapped point counts only when SnapPoint answers S_OK; otherwise the plain mapped
        // point stands.
        if (snapped && document->SnapPoint(mapper, 1, &unit, &s, nullptr, 0) == S_OK) unit = s;
        mapper->Release();
        return unit;
    }
    // How far the contents moved on the screen since the mark was taken.
    SIZE Moved(POINT mark, POINT pixelThen)
    {
        // Positive values mean that the contents went right or down: a mark that was at 200 and
        // now shows at 180 gives -20.
        const POINT now = Pixel(mark);
        return SIZE{now.x - pixelThen.x, now.y - pixelThen.y};
    }
    LONG_PTR Param(int layer, int code)
    {
        // A start value that no test expects, so a failed read does not pass for a setting of 0 or
        // 1.
        LONG_PTR value = -99;
        EXPECT_EQ(layers->LayerParams(FALSE, layer, &code, &value, 1), S_OK);
        return value;
    }
    bool Snaps(int layer) { return Param(layer, LAYERPARAM_SNAP) != 0; }
    void SetParam(int layer, int code, LONG_PTR value)
    {
        // TRUE as the first argument writes the parameter, where Param passes FALSE to read it.
        EXPECT_EQ(layers->LayerParams(TRUE, layer, &code, &value, 1), S_OK);
    }
    struct Guide {
        // With horizontal 1 the position is a y in document units, with 0 it is an x.
        int horizontal, position;
        bool operator==(const Guide&) const = default;
    };
    std::vector<Guide> Guides(int page = 1)
    {
        std::vector<Guide> out;
        tagMORGUIDECURSOR* list = nullptr;
        if (guidelines->OpenPage(page, &list) != S_OK) return out;
        // A null node starts the walk at the first guideline; Next advances it until it no longer
        // answers S_OK. A page that was opened has to be closed again.
        CStdNode* node = nullptr;
        Guide g{};
        while (guidelines->Next(list, &node, &g.horizontal, &g.position) == S_OK) out.push_back(g);
        guidelines->ClosePage(list);
        return out;
    }
    void AddGuide(int horizontal, int position)
    {
        tagMORGUIDECURSOR* list = nullptr;
        ASSERT_EQ(guidelines->OpenPage(1, &list), S_OK);
        guidelines->Add(list, horizontal, position, nullptr);
        guidelines->ClosePage(list);
    }
    // The pointer at a client point.
    void Pointer(int x, int y)
    {
        // SetCursorPos takes screen coordinates, so the client point is converted first. The
        // auto-scroll tool goes by this pointer at a tick, not by the last mouse message.
        POINT at{x, y};
        ClientToScreen(window, &at);
        SetCursorPos(at.x, at.y);
    }
    // A tick of the auto-scroll tool's timer. The host numbers its timers
    // from 100 on, one after the other.
    void Tick() { SendMessageA(window, WM_TIMER, timer, 0); }
    // Call it right where the tool starts its timer. Numbers are not reused, so a missed or extra
    // call puts all later ticks on the wrong timer.
    void TimerStarted() { timer = nextTimer++; }

    UINT nextTimer = 100;
    UINT timer = 0;
    IMorUIManager* viewUI = nullptr;
    std::vector<DWORD> viewStates;
    int viewBar = -1;
    IMorPageGuidelines* guidelines = nullptr;
    IMorVirtualLayers* layers = nullptr;
    Recorder recorder;
};

// ---- auto-scroll --------------------------------------------------------------------

TEST_F(HelperTools, AutoScrollWaitsFiveTicksInTheEdgeZoneAndStepsByTwentyPixels)
{
    // The view is 400 by 300 pixels, so the pointers stand 5, 5, 4 and 10 pixels from the right,
    // left, top and bottom edge. The contents move away from the edge: at the right one they shift
    // 20 pixels to the left.
    const struct {
        POINT pointer;
        SIZE step; // how the contents move on the screen
    } cases[] = {{{395, 150}, {-20, 0}}, {{5, 150}, {20, 0}}, {{200, 4}, {0, 20}}, {{200, 290}, {0, -20}}};
    for (const auto& c : cases) {
        // Packs the pointer into one number for the failure message: (395, 150) reads 395150.
        SCOPED_TRACE(c.pointer.x * 1000 + c.pointer.y);
        const POINT mark = Unit({200, 150}, false);
        const POINT then = Pixel(mark);
        Pointer(200, 150);
        Mouse(WM_LBUTTONDOWN, 200, 150, MK_LBUTTON);
        Tick();
        EXPECT_EQ(Moved(mark, then).cx, 0) << "a press alone starts no timer";
        // The first move with the button held starts the timer, so its number is counted just
        // after it.
        Mouse(WM_MOUSEMOVE, 201, 150, MK_LBUTTON);
        TimerStarted();
        Pointer(c.pointer.x, c.pointer.y);
        // Four ticks are one short of the wait. After the tick outside the zone four more follow;
        // without a fresh count the scroll would already have begun among them.
        for (int tick = 0; tick < 4; ++tick) Tick();
        Pointer(200, 150); // out of the zone: the count starts again
        Tick();
        Pointer(c.pointer.x, c.pointer.y);
        for (int tick = 0; tick < 4; ++tick) Tick();
        EXPECT_EQ(Moved(mark, then).cx, 0);
        EXPECT_EQ(Moved(mark, then).cy, 0);
        // Cleared just before the fifth tick, so that the list holds the events of that tick
        // alone.
        recorder.seen.clear();
        Tick();
        EXPECT_EQ(Moved(mark, then).cx, c.step.cx);
        EXPECT_EQ(Moved(mark, then).cy, c.step.cy);
        // The running gesture follows: a move to the pointer between a hide
        // and a show of the marks.
        ASSERT_EQ(recorder.seen.size(), 3u);
        EXPECT_EQ(recorder.seen[0].event, TOOLEV_STOP);
        EXPECT_EQ(recorder.seen[1].event, TOOLEV_MOUSEMOVE);
        EXPECT_EQ(recorder.seen[1].x, c.pointer.x);
        EXPECT_EQ(recorder.seen[1].y, c.pointer.y);
        EXPECT_EQ(recorder.seen[2].event, TOOLEV_START);
        // Once the wait is over, each further tick scrolls one more step without waiting again.
        Tick();
        EXPECT_EQ(Moved(mark, then).cx, 2 * c.step.cx);
        EXPECT_EQ(Moved(mark, then).cy, 2 * c.step.cy);
        // Released outside the zone: the scroll ends once (its own hide and
        // show around the scroll end), and the timer is gone.
        Pointer(200, 150);
        recorder.seen.clear();
        Mouse(WM_LBUTTONUP, 200, 150, 0);
        EXPECT_EQ(recorder.Count(TOOLEV_STOP), 1);
        EXPECT_EQ(recorder.Count(TOOLEV_START), 1);
        Pointer(c.pointer.x, c.pointer.y);
        // Six ticks are more than the wait of five, so a timer still alive would scroll here.
        for (int tick = 0; tick < 6; ++tick) Tick();
        EXPECT_EQ(Moved(mark, then).cx, 2 * c.step.cx);
        EXPECT_EQ(Moved(mark, then).cy, 2 * c.step.cy);
    }
    // A drag that never scrolled ends no scroll.
    Pointer(200, 150);
    Mouse(WM_LBUTTONDOWN, 200, 150, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, 210, 150, MK_LBUTTON);
    // This drag has a timer of its own, although it never enters the edge zone, so the tick needs
    // the new number.
    TimerStarted();
    Tick();
    recorder.seen.clear();
    Mouse(WM_LBUTTONUP, 210, 150, 0);
    EXPECT_EQ(recorder.Count(TOOLEV_STOP), 0);
}

TEST_F(HelperTools, AutoScrollStaysOffWhileANoticeHoldsItAndRequestsNest)
{
    const POINT mark = Unit({200, 150}, false);
    const POINT then = Pixel(mark);
    // Two takes and one give leave one hold in place, and auto-scroll must stay off until the
    // count is back to zero.
    EXPECT_EQ(host->SendEvent(nullptr, TOOLEV_TAKE_POINTER, nullptr), S_OK);
    EXPECT_EQ(host->SendEvent(nullptr, TOOLEV_TAKE_POINTER, nullptr), S_OK);
    EXPECT_EQ(host->SendEvent(nullptr, TOOLEV_GIVE_POINTER, nullptr), S_OK);
    // Leaves the button down, so that the caller can look at the running scroll and then has to
    // send the release.
    const auto drag = [&] {
        Pointer(200, 150);
        Mouse(WM_LBUTTONDOWN, 200, 150, MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, 201, 150, MK_LBUTTON);
        Pointer(395, 150);
        for (int tick = 0; tick < 6; ++tick) Tick();
    };
    // The next number is used without being counted up. No timer may start in this drag, so the
    // number is still free for the one after it, but a timer started by mistake would be hit by
    // these ticks.
    timer = nextTimer; // the timer it would have
    drag();
    EXPECT_EQ(Moved(mark, then).cx, 0) << "one notice still holds it";
    Mouse(WM_LBUTTONUP, 395, 150, 0);
    EXPECT_EQ(host->SendEvent(nullptr, TOOLEV_GIVE_POINTER, nullptr), S_OK);
    TimerStarted();
    drag();
    EXPECT_EQ(Moved(mark, then).cx, -40); // ticks 5 and 6
    // A notice stops a running scroll at once, with its scroll end.
    recorder.seen.clear();
    // Unlike the takes above, this one arrives in the middle of a scroll.
    EXPECT_EQ(host->SendEvent(nullptr, TOOLEV_TAKE_POINTER, nullptr), S_OK);
    EXPECT_EQ(recorder.Count(TOOLEV_STOP), 1);
    Tick();
    // The position must stay at two steps of 20 although the button is still down.
    EXPECT_EQ(Moved(mark, then).cx, -40);
    Mouse(WM_LBUTTONUP, 395, 150, 0);
    // Balances the last take, so that the holds end at zero.
    host->SendEvent(nullptr, TOOLEV_GIVE_POINTER, nullptr);
}

// ---- pan ---------------------------------------------------------------------------

TEST_F(HelperTools, TheMiddleButtonAndAltWithTheLeftButtonPanTheContentsAlong)
{
    POINT mark = Unit({100, 100}, false);
    POINT then = Pixel(mark);
    Mouse(WM_MBUTTONDOWN, 100, 100, MK_MBUTTON);
    Mouse(WM_MOUSEMOVE, 120, 110, MK_MBUTTON);
    Mouse(WM_MOUSEMOVE, 130, 120, MK_MBUTTON);
    // The left button pressed and released meanwhile is swallowed and ends
    // the pan.
    Mouse(WM_LBUTTONDOWN, 130, 120, MK_MBUTTON | MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 130, 120, MK_MBUTTON);
    // The pan is already over here. If it still ran, this move would bring the shift to 60, 60
    // instead of the 30, 20 reached at (130, 120).
    Mouse(WM_MOUSEMOVE, 160, 160, MK_MBUTTON);
    Mouse(WM_MBUTTONUP, 160, 160, 0);
    EXPECT_EQ(Moved(mark, then).cx, 30);
    EXPECT_EQ(Moved(mark, then).cy, 20);

    mark = Unit({100, 100}, false);
    then = Pixel(mark);
    // Alt has to be down before the button. Pressed during a drag it suspends snapping instead.
    Modifier(Qt::Key_Alt, true);
    Mouse(WM_LBUTTONDOWN, 100, 100, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, 80, 90, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 80, 90, 0);
    Modifier(Qt::Key_Alt, false);
    // The contents follow the mouse one to one: from (100, 100) to (80, 90) is -20, -10.
    EXPECT_EQ(Moved(mark, then).cx, -20);
    EXPECT_EQ(Moved(mark, then).cy, -10);
    // Without Alt the left button pans nothing.
    Mouse(WM_LBUTTONDOWN, 100, 100, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, 150, 150, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 150, 150, 0);
    // Measured from the same mark as before, so an unchanged -20 means that this drag added
    // nothing.
    EXPECT_EQ(Moved(mark, then).cx, -20);
}

TEST_F(HelperTools, TheWheelScrollsByAFifthOfItsDeltaShiftSideways)
{
    // 120 / 5 = 24 pixels down. With Shift the sign turns round: -240 gives 48 to the right. A
    // delta of 4 is less than one whole pixel and moves nothing.
    const struct {
        int delta;
        bool shift;
        SIZE moved;
    } cases[] = {{120, false, {0, 24}},
                 {-120, false, {0, -24}},
                 {120, true, {-24, 0}},
                 {-240, true, {48, 0}},
                 {4, false, {0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        const POINT mark = Unit({200, 150}, false);
        const POINT then = Pixel(mark);
        if (c.shift) Modifier(Qt::Key_Shift, true);
        Wheel(c.delta, 0);
        if (c.shift) Modifier(Qt::Key_Shift, false);
        EXPECT_EQ(Moved(mark, then).cx, c.moved.cx);
        EXPECT_EQ(Moved(mark, then).cy, c.moved.cy);
    }
    // With a button held the wheel is another tool's.
    const POINT mark = Unit({200, 150}, false);
    const POINT then = Pixel(mark);
    // The wheel message carries the button's flag as well, as it would with the button really
    // held.
    Mouse(WM_RBUTTONDOWN, 200, 150, MK_RBUTTON);
    Wheel(120, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, 200, 150, 0);
    EXPECT_EQ(Moved(mark, then).cy, 0);
}

TEST_F(HelperTools, AltDuringAnotherDragSuspendsSnappingAndRestoresTheUsersChoice)
{
    // A mixed start of on, off, on: a restore that simply switched everything on would show at the
    // end.
    SetParam(LAYER_GUIDELINES, LAYERPARAM_SNAP, 1);
    SetParam(LAYER_MASTER_GUIDELINES, LAYERPARAM_SNAP, 0);
    SetParam(LAYER_GRID, LAYERPARAM_SNAP, 1);
    Mouse(WM_LBUTTONDOWN, 100, 100, MK_LBUTTON);
    // The button is already down, so Alt means no snapping here rather than a pan.
    Modifier(Qt::Key_Alt, true);
    EXPECT_FALSE(Snaps(LAYER_GUIDELINES));
    EXPECT_FALSE(Snaps(LAYER_MASTER_GUIDELINES));
    EXPECT_FALSE(Snaps(LAYER_GRID));
    // The user changes two settings meanwhile: they wait for the release.
    SetParam(LAYER_GRID, LAYERPARAM_SNAP, 0);
    SetParam(LAYER_MASTER_GUIDELINES, LAYERPARAM_SNAP, 1);
    // The layer still reads as off although it was just switched on, because the new choice is
    // kept back while Alt is down.
    EXPECT_FALSE(Snaps(LAYER_MASTER_GUIDELINES));
    Mouse(WM_MOUSEMOVE, 120, 100, MK_LBUTTON);
    const POINT mark = Unit({100, 100}, false);
    const POINT then = Pixel(mark);
    Modifier(Qt::Key_Alt, false);
    // Guidelines return to their old value, while the other two take what was set meanwhile:
    // master guidelines on, grid off. Restoring the values from before Alt would undo the user's
    // two changes.
    EXPECT_TRUE(Snaps(LAYER_GUIDELINES));
    EXPECT_TRUE(Snaps(LAYER_MASTER_GUIDELINES));
    EXPECT_FALSE(Snaps(LAYER_GRID));
    Mouse(WM_LBUTTONUP, 120, 100, 0);
    EXPECT_EQ(Moved(mark, then).cx, 0) << "Alt during a drag is no pan";
}

// ---- guidelines --------------------------------------------------------------------

TEST_F(HelperTools, AGuidelineFromTheRulerLandsOnlyStrictlyInsideTheView)
{
    SetParam(LAYER_GRID, LAYERPARAM_SNAP, 0); // the drops stay where they are
    // Both start switched on, so that the loop can see them go off during the drag and come back
    // after each drop, made or refused.
    SetParam(LAYER_GUIDELINES, LAYERPARAM_SNAP, 1);
    SetParam(LAYER_MASTER_GUIDELINES, LAYERPARAM_SNAP, 1);
    // Item 27 draws a horizontal line and item 26 a vertical one. In a view of 400 by 300 the row
    // 299 is the last inside, while 300 and 400 are already outside, as are negative positions.
    const struct {
        int item;
        POINT drop;
        bool made;
    } cases[] = {{27, {100, 120}, true}, {26, {150, 60}, true},   {27, {100, -5}, false}, {26, {-5, 100}, false},
                 {27, {100, 299}, true}, {27, {100, 300}, false}, {26, {400, 100}, false}};
    std::vector<Guide> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item * 1000 + c.drop.x + c.drop.y);
        ASSERT_EQ(viewUI->InvokeItem(viewBar, c.item), S_OK);
        EXPECT_FALSE(Snaps(LAYER_GUIDELINES)) << "no snapping to guidelines meanwhile";
        // The first move is one pixel below the drop. For the drop at 299 it lies at 300, outside
        // the view, and the line is still made, so the place of the release decides.
        Mouse(WM_MOUSEMOVE, c.drop.x, c.drop.y + 1, MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, c.drop.x, c.drop.y, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, c.drop.x, c.drop.y, 0);
        const POINT at = Unit(c.drop);
        // The list grows over the cases, so a refused drop must also leave the earlier guidelines
        // untouched.
        if (c.made) expected.push_back(c.item == 27 ? Guide{1, at.y} : Guide{0, at.x});
        EXPECT_EQ(Guides(), expected);
        EXPECT_TRUE(Snaps(LAYER_GUIDELINES));
        EXPECT_TRUE(Snaps(LAYER_MASTER_GUIDELINES));
    }
}

TEST_F(HelperTools, AGuidelineDraggedMovesOutOfTheViewIsDeletedEscapeLeavesIt)
{
    const POINT line = Unit({200, 120});
    AddGuide(1, line.y);
    SetParam(LAYER_GUIDELINES, LAYERPARAM_SNAP, 1);
    // The select tool takes the presses and offers them first: a guideline
    // takes one while the pick tool is the toolbox's current item.
    values.values[0] = 2;
    // Escape mid-drag: unchanged, snapping back.
    Mouse(WM_MOUSEMOVE, 200, 121, 0);
    // One pixel below the line at 120, which is near enough to take hold of it.
    Mouse(WM_LBUTTONDOWN, 200, 121, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, 200, 180, MK_LBUTTON);
    EXPECT_FALSE(Snaps(LAYER_GUIDELINES));
    SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
    // The button comes up after Escape at row 180, and the guideline must not jump there.
    Mouse(WM_LBUTTONUP, 200, 180, 0);
    EXPECT_EQ(Guides(), (std::vector<Guide>{{1, line.y}}));
    EXPECT_TRUE(Snaps(LAYER_GUIDELINES));
    // Moved.
    Mouse(WM_LBUTTONDOWN, 200, 120, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, 210, 200, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 210, 200, 0);
    EXPECT_EQ(Guides(), (std::vector<Guide>{{1, Unit({210, 200}).y}}));
    // Dragged out of the view: deleted.
    Mouse(WM_LBUTTONDOWN, 50, 200, MK_LBUTTON);
    // A horizontal guideline can be taken anywhere along its length, here at x 50 though it was
    // dropped at 210. Row -30 lies above the view, so the release deletes it.
    Mouse(WM_MOUSEMOVE, 50, -30, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 50, -30, 0);
    EXPECT_TRUE(Guides().empty());
}

TEST_F(HelperTools, OnTheMasterPageTheMasterGuidelinesAreEdited)
{
    SetParam(LAYER_GRID, LAYERPARAM_SNAP, 0);
    // Page 0 is the master page, and its guidelines are kept in a list of their own.
    ASSERT_EQ(view->SetCurrentPage(0), S_OK);
    // The page guidelines' settings do not count here, the master's do.
    SetParam(LAYER_GUIDELINES, LAYERPARAM_VISIBLE, 0);
    SetParam(LAYER_MASTER_GUIDELINES, LAYERPARAM_VISIBLE, 1);
    ASSERT_EQ(viewUI->InvokeItem(viewBar, 27), S_OK);
    Mouse(WM_MOUSEMOVE, 100, 150, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 100, 150, 0);
    // The new line appears in the list of page 0 only; the ordinary page 1 stays empty.
    EXPECT_EQ(Guides(0), (std::vector<Guide>{{1, Unit({100, 150}).y}}));
    EXPECT_TRUE(Guides(1).empty());
    SetParam(LAYER_MASTER_GUIDELINES, LAYERPARAM_LOCKED, 1);
    // With the master layer locked the ruler item is refused with S_FALSE, so no drag begins.
    EXPECT_EQ(viewUI->InvokeItem(viewBar, 26), S_FALSE);
}

TEST_F(HelperTools, APressOfferedIsTheGuidelinesOnlyOnAGuidelineWithThePickToolCurrent)
{
    AddGuide(0, Unit({150, 100}).x);
    // Sends the offer directly to the host and returns its answer. S_OK means that the guideline
    // tool claims the press, here at row 100 and a chosen x.
    const auto offer = [&](LONG x) {
        tagEVMOUSEDATA press{sizeof(tagEVMOUSEDATA), 1, view, x, 100};
        return host->SendEvent(nullptr, TOOLEV_PRESS_OFFERED, &press);
    };
    values.values[0] = 2;
    // One pixel beside the vertical line at 150 still counts as on it, ten pixels do not.
    EXPECT_EQ(offer(151), S_OK);
    EXPECT_NE(offer(160), S_OK) << "no guideline there";
    values.values[0] = 5;
    EXPECT_NE(offer(151), S_OK) << "another tool is current";
    // Each condition is put back before the next one is changed, so that every refusal has a
    // single cause.
    values.values[0] = 2;
    SetParam(LAYER_GUIDELINES, LAYERPARAM_LOCKED, 1);
    EXPECT_NE(offer(151), S_OK) << "locked";
    SetParam(LAYER_GUIDELINES, LAYERPARAM_LOCKED, 0);
    SetParam(LAYER_GUIDELINES, LAYERPARAM_VISIBLE, 0);
    EXPECT_NE(offer(151), S_OK) << "hidden";
    // Hidden, the ruler draws none out either, but the zero point moves.
    EXPECT_EQ(viewUI->InvokeItem(viewBar, 27), S_FALSE);
    Mouse(WM_MOUSEMOVE, 100, 120, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 100, 120, 0);
    // After the refused item the drag must add nothing, which leaves the one guideline from the
    // start.
    EXPECT_EQ(Guides().size(), 1u);
    ASSERT_EQ(viewUI->InvokeItem(viewBar, 28), S_OK);
    Mouse(WM_MOUSEMOVE, 120, 80, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 120, 80, 0);
    // Parameter 18 of this layer holds the address of a point instead of a plain number, hence the
    // cast and the null check before it is read.
    const auto* zero = reinterpret_cast<const POINT*>(Param(LAYER_PAGE_FRAME, 18));
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->x, Unit({120, 80}).x);
    EXPECT_EQ(zero->y, Unit({120, 80}).y);
}

} // namespace
