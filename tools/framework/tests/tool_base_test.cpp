// The tool base's dispatcher: which operation each event reaches, with which
// fields, and what the base answers itself.
#include "ktools/tool_base.h"
#include "test_hooks.h"
#include "tool_fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tooltest;

namespace {

// Records the operations it is called through; button operations answer 0.
class TraceTool final : public CToolBase {
public:
    // The operations in the order they were called; a test compares the whole list, so an extra
    // call fails as well as a missing one.
    std::vector<std::string> trace;
    std::vector<int> otherEvents;
    std::vector<int> filtered;
    std::vector<WCHAR> chars;
    // What OnLButtonDblClk returns; a test sets it to tell this result from the plain 0.
    HRESULT dblClkResult = 0;
    // Compared with null only, as the DC need not be valid once DrawMarks has returned.
    HDC marksDc = nullptr;

    // Sets the flag from inside the class, since the tests are not members of the tool.
    void TakeDoubleClicks() { m_dwFlags |= TOOLF_DOUBLE_CLICKS; }
    IMorView* View() const { return m_pView; }

    HRESULT OnLButtonDown(IMorView*, const POINT* p) override
    {
        trace.push_back("ldown " + std::to_string(p->x) + "," + std::to_string(p->y));
        return 0;
    }
    HRESULT OnLButtonUp(IMorView*, const POINT*) override
    {
        trace.push_back("lup");
        return 0;
    }
    HRESULT OnRButtonDown(IMorView*, const POINT*) override
    {
        trace.push_back("rdown");
        return 0;
    }
    HRESULT OnRButtonUp(IMorView*, const POINT*) override
    {
        trace.push_back("rup");
        return 0;
    }
    HRESULT OnLButtonDblClk(IMorView*, const POINT*) override
    {
        trace.push_back("ldbl");
        return dblClkResult;
    }
    HRESULT OnChar(WCHAR ch) override
    {
        chars.push_back(ch);
        return 0;
    }
    HRESULT OnOtherEvent(IMorTool*, int event, void*) override
    {
        otherEvents.push_back(event);
        // 7 is used by no other operation here, so a 7 from OnEvent proves that the event came
        // this way.
        return 7;
    }
    void PreFilterEvent(IMorTool*, int event, void*) override { filtered.push_back(event); }
    void OnViewAttach(IMorView*) override { trace.push_back("attach"); }
    void OnViewDetach(IMorView*) override { trace.push_back("detach"); }
    void OnViewDestroyed(IMorView*) override { trace.push_back("destroyed"); }
    void OnEndTool() override { trace.push_back("end"); }
    void DrawMarks(IMorView*, IMorMapper*, HDC dc) override
    {
        marksDc = dc;
        // Marks are drawn without a clip region.
        HRGN probe = CreateRectRgn(0, 0, 0, 0);
        // GetClipRgn copies into an existing region, hence the empty probe. It returns 0 for no
        // clip, 1 for a clip and -1 for an error, so an error also counts as "clipped".
        trace.push_back(GetClipRgn(dc, probe) == 0 ? "unclipped" : "clipped");
        DeleteObject(probe);
    }
};

class ToolBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tool = new TraceTool;
        // The count starts at zero, so this reference is the one whose release in TearDown
        // destroys the tool.
        tool->AddRef();
        ASSERT_EQ(InitTool(tool, static_cast<IMorDocument*>(&document), &host), 0);
    }
    void TearDown() override { tool->Release(); }

    FakeDocument document;
    RecordingHost host;
    WindowView view;
    TraceTool* tool = nullptr;
};

TEST_F(ToolBaseTest, DoubleClickWithoutTheFlagIsASecondPressAndAPlainRelease)
{
    // The event becomes a press at the same point, and its 0 comes from OnLButtonDown.
    EXPECT_EQ(SendMouse(tool, TOOLEV_LBUTTONDBLCLK, &view, 3, 4), 0);
    EXPECT_EQ(SendMouse(tool, TOOLEV_LBUTTONUP, &view, 3, 4), 0);
    EXPECT_EQ(tool->trace, (std::vector<std::string>{"ldown 3,4", "lup"}));
}

TEST_F(ToolBaseTest, DoubleClickWithTheFlagAnswersItsReleaseWithItsOwnResult)
{
    tool->TakeDoubleClicks();
    tool->dblClkResult = 5;
    EXPECT_EQ(SendMouse(tool, TOOLEV_LBUTTONDBLCLK, &view, 3, 4), 5);
    // The release that follows gets the double click's result and reaches
    // no operation; a later release does.
    EXPECT_EQ(SendMouse(tool, TOOLEV_LBUTTONUP, &view, 3, 4), 5);
    // The stored result is used up by one release, so this one reaches OnLButtonUp.
    EXPECT_EQ(SendMouse(tool, TOOLEV_LBUTTONUP, &view, 3, 4), 0);
    EXPECT_EQ(tool->trace, (std::vector<std::string>{"ldbl", "lup"}));
}

TEST_F(ToolBaseTest, ADoubleClickOfOneButtonLeavesTheOthersReleases)
{
    tool->TakeDoubleClicks();
    SendMouse(tool, TOOLEV_LBUTTONDBLCLK, &view, 0, 0);
    // The left double click waits for a left release only; the right one goes through to its
    // operation.
    SendMouse(tool, TOOLEV_RBUTTONUP, &view, 0, 0);
    EXPECT_EQ(tool->trace, (std::vector<std::string>{"ldbl", "rup"}));
}

TEST_F(ToolBaseTest, WhilePausedInputReachesOnlyTheOtherEventOperation)
{
    EXPECT_EQ(tool->OnEvent(nullptr, TOOLEV_PAUSE, nullptr), 0);
    // The 7 shows that the press went to OnOtherEvent, and the empty trace that it did not reach
    // OnLButtonDown as well.
    EXPECT_EQ(SendMouse(tool, TOOLEV_LBUTTONDOWN, &view, 1, 1), 7);
    EXPECT_EQ(SendKey(tool, TOOLEV_CHAR, 'a'), 7);
    EXPECT_TRUE(tool->trace.empty());
    EXPECT_EQ(tool->otherEvents, (std::vector<int>{TOOLEV_LBUTTONDOWN, TOOLEV_CHAR}));
    EXPECT_EQ(tool->OnEvent(nullptr, TOOLEV_RESUME, nullptr), 0);
    EXPECT_EQ(SendMouse(tool, TOOLEV_LBUTTONDOWN, &view, 1, 1), 0);
    EXPECT_EQ(tool->trace, (std::vector<std::string>{"ldown 1,1"}));
}

TEST_F(ToolBaseTest, EndToolSkipsThePreFilterThatEveryOtherEventPasses)
{
    // Drops whatever SetUp has sent through the filter.
    tool->filtered.clear();
    tool->OnEvent(nullptr, TOOLEV_PAUSE, nullptr);
    SendMouse(tool, TOOLEV_MOUSEMOVE, &view, 0, 0);
    // Sent while still paused: ending reaches OnEndTool all the same and answers 1.
    EXPECT_EQ(tool->OnEvent(nullptr, TOOLEV_END_TOOL, nullptr), 1);
    tool->OnEvent(nullptr, 450, nullptr);
    EXPECT_EQ(tool->filtered, (std::vector<int>{TOOLEV_PAUSE, TOOLEV_MOUSEMOVE, 450}));
    EXPECT_EQ(tool->trace, (std::vector<std::string>{"end"}));
}

TEST_F(ToolBaseTest, AttachAndDetachOfAnotherViewAreUnexpected)
{
    WindowView other;
    // With no view attached, a detach is no error, even for a view the tool never saw.
    EXPECT_EQ(SendView(tool, TOOLEV_VIEW_DEACTIVATED, &other), 1); // nothing attached
    EXPECT_EQ(SendView(tool, TOOLEV_VIEW_ACTIVATED, &view), 1);
    // One reference is the test's own, the second the tool's for as long as the view is attached.
    EXPECT_EQ(view.refs, 2);
    // Attaching the same view again succeeds but does nothing: the trace holds one "attach", and
    // one detach brings the count back to 1.
    EXPECT_EQ(SendView(tool, TOOLEV_VIEW_ACTIVATED, &view), 1);
    // The tool holds one view at a time. A refused view gains no reference, and the attached one
    // stays.
    EXPECT_EQ(SendView(tool, TOOLEV_VIEW_ACTIVATED, &other), E_UNEXPECTED);
    EXPECT_EQ(SendView(tool, TOOLEV_VIEW_DEACTIVATED, &other), E_UNEXPECTED);
    EXPECT_EQ(tool->View(), &view);
    EXPECT_EQ(other.refs, 1);
    EXPECT_EQ(SendView(tool, TOOLEV_VIEW_DEACTIVATED, &view), 1);
    EXPECT_EQ(tool->View(), nullptr);
    EXPECT_EQ(view.refs, 1);
    EXPECT_EQ(tool->trace, (std::vector<std::string>{"attach", "detach"}));
}

TEST_F(ToolBaseTest, ADestroyedOtherViewLeavesTheAttachment)
{
    WindowView other;
    SendView(tool, TOOLEV_VIEW_ACTIVATED, &view);
    // OnViewDestroyed is called for a foreign view too, but nothing is detached.
    EXPECT_EQ(SendView(tool, TOOLEV_VIEW_DESTROYED, &other), 1);
    EXPECT_EQ(tool->View(), &view);
    EXPECT_EQ(SendView(tool, TOOLEV_VIEW_DESTROYED, &view), 1);
    EXPECT_EQ(tool->View(), nullptr);
    // The first "destroyed" is the other view's. For the attached view the detach comes before its
    // "destroyed", so OnViewDetach runs first.
    EXPECT_EQ(tool->trace, (std::vector<std::string>{"attach", "destroyed", "detach", "destroyed"}));
}

TEST_F(ToolBaseTest, ACharacterPassesOnlyTheLow16Bits)
{
    // 0x5A00E9 has 0x5A above the low 16 bits; what remains is 0x00E9.
    EXPECT_EQ(SendKey(tool, TOOLEV_CHAR, 0x5A00E9u), 0);
    ASSERT_EQ(tool->chars.size(), 1u);
    EXPECT_EQ(tool->chars[0], WCHAR(0x00E9));
}

TEST_F(ToolBaseTest, UnknownEventsGoToTheirDefaults)
{
    EXPECT_EQ(tool->OnEvent(nullptr, 450, nullptr), 1); // a notification
    EXPECT_EQ(tool->OnEvent(nullptr, 350, nullptr), 7); // another event
    EXPECT_EQ(tool->OnEvent(nullptr, TOOLEV_USERINIT, nullptr), 0);
    // Only 350 got here: the base answered 450 with 1 and the user initialisation with 0 itself.
    EXPECT_EQ(tool->otherEvents, (std::vector<int>{350}));
}

TEST_F(ToolBaseTest, ASecondInitialisationIsUnexpected)
{
    // SetUp has already started this tool once.
    EXPECT_EQ(InitTool(tool, static_cast<IMorDocument*>(&document), &host), E_UNEXPECTED);
}

TEST(ToolBaseStart, WithoutADocumentOrAHostTheStartFails)
{
    FakeDocument document;
    RecordingHost host;
    auto* tool = new TraceTool;
    tool->AddRef();
    EXPECT_EQ(InitTool(tool, nullptr, &host), E_INVALIDARG);
    tool->Release();
    // A fresh tool, so that the second refusal cannot stem from the first attempt.
    tool = new TraceTool;
    tool->AddRef();
    EXPECT_EQ(InitTool(tool, static_cast<IMorDocument*>(&document), nullptr), E_INVALIDARG);
    tool->Release();
}

TEST(ToolBaseLife, ToolsCountThemselvesAndEveryEntryIsLeft)
{
    // The counters belong to the whole program and other tests move them too, so only differences
    // count.
    const int before = LiveObjects();
    const int entries = Entries();
    auto* tool = new TraceTool;
    // The tool is counted on construction, before anybody holds a reference.
    EXPECT_EQ(LiveObjects(), before + 1);
    tool->AddRef();
    tool->OnEvent(nullptr, 350, nullptr);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(tool->QueryInterface(IID_IMorTool, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
    // Starts out non-null, so the null check below proves that a refused query clears the pointer.
    void* none = &unknown;
    EXPECT_EQ(tool->QueryInterface(IID_IMorView, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(tool->Release(), 0u);
    EXPECT_EQ(LiveObjects(), before);
    // The six are AddRef, OnEvent, two QueryInterface and two Release calls. Calls nested within
    // them may add more, hence "at least".
    EXPECT_GE(Entries() - entries, 6);
    EXPECT_EQ(OpenEntries(), 0);
}

// RedrawMarks draws into each shown view's window unclipped and gives the DC
// its clip back.
TEST_F(ToolBaseTest, RedrawMarksDrawsUnclippedIntoShownViews)
{
    // A static, so the class is registered once per process; a second registration of the same
    // name would fail if the test were repeated.
    static const bool registered = [] {
        WNDCLASSA c{};
        c.lpfnWndProc = DefWindowProcA;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "KtToolBaseTestView";
        return RegisterClassA(&c) != 0;
    }();
    ASSERT_TRUE(registered);
    view.window = CreateWindowExA(0, "KtToolBaseTestView", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(view.window, nullptr);
    WindowView hidden;
    hidden.drawState = 0;
    // The hidden view comes first, so skipping it must not end the walk over the views.
    document.views = {&hidden, &view};
    tool->RedrawMarks();
    EXPECT_NE(tool->marksDc, nullptr);
    // A single entry: one drawing for the shown view, none for the hidden one.
    EXPECT_EQ(tool->trace, (std::vector<std::string>{"unclipped"}));
    // References taken on the mapper and on both views during the walk have been given back.
    EXPECT_EQ(view.mapper.refs, 1);
    EXPECT_EQ(view.refs, 1);
    EXPECT_EQ(hidden.refs, 1);
    DestroyWindow(view.window);
}

} // namespace
