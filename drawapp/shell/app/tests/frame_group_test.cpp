// The frame's command group: the status panes, the progress display and its
// cancelling, through the global UI manager as the core and the tools use it.
#include "app_env.h"

#include "kmf/guids.h"
#include "kmf/runtime/library.h"
#include "win/kernel.h"
#include "win/user_testing.h"

#include <gtest/gtest.h>

using namespace kdraw;
using namespace kdrawtest;

namespace {

// Tests the frame's command group from outside, through the global UI manager, and from inside,
// through the frame's handler and StepProgress. Group makes sure the frame exists, takes the
// manager and looks up the group's row, which the item calls then need; its destructor gives the
// manager back. Items 1 to 3 are the pane texts, 4 is the progress position and visibility, 5 its
// label and 6 the event that cancels it.
struct Group {
    IMorUIManager* ui = nullptr;
    int row = -1;
    Group()
    {
        frame();
        ui = KmfGetGlobalUIManager(FALSE);
        if (ui) ui->FindGroup(GUID_AppCommandGroup, &row);
    }
    ~Group()
    {
        if (ui) ui->Release();
    }
};

TEST(FrameGroup, RegisteredWithSevenItemsOnTheFrameHandler)
{
    Group g;
    ASSERT_TRUE(g.ui);
    ASSERT_EQ(g.row, frame().FrameGroupRow());
    // The count matches the seven items, so a reference leaked or dropped by an earlier call shows
    // up here.
    EXPECT_EQ(frame().FrameHandler().RefCount(), 7);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(frame().FrameHandler().QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(&frame().FrameHandler()));
    unknown->Release();
    // Starts as a non-null value so that the check below proves a refused interface also clears
    // the pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(frame().FrameHandler().QueryInterface(IID_IMorProgress, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

TEST(FrameGroup, PaneTextsSetAndReadThroughOneCopy)
{
    Group g;
    CFrameUICallback& h = frame().FrameHandler();
    ASSERT_EQ(g.ui->ExecuteItem(g.row, 1, reinterpret_cast<LONG_PTR>("x: 10.00 y: 20.00"), 0), S_OK);
    ASSERT_EQ(g.ui->ExecuteItem(g.row, 2, reinterpret_cast<LONG_PTR>("dx: 1.00 dy: 2.00"), 0), S_OK);
    ASSERT_EQ(g.ui->ExecuteItem(g.row, 3, reinterpret_cast<LONG_PTR>("45.0"), 0), S_OK);
    EXPECT_STREQ(frame().PaneText(1), "x: 10.00 y: 20.00");
    EXPECT_STREQ(frame().PaneText(3), "45.0");
    const char* first = nullptr;
    const char* second = nullptr;
    ASSERT_EQ(h.OnItemQuery(g.row, 1, reinterpret_cast<LONG_PTR>(&first)), S_OK);
    ASSERT_EQ(h.OnItemQuery(g.row, 2, reinterpret_cast<LONG_PTR>(&second)), S_OK);
    // Both queries hand out the same buffer, so the second has overwritten the first text. A
    // caller must use or copy a text before asking for the next.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "dx: 1.00 dy: 2.00");

    // Items 5 and 6 can be set but not read, item 0 does neither, and numbers outside the group
    // are invalid arguments rather than unimplemented ones.
    struct Case {
        int item;
        HRESULT set, get;
    } cases[] = {{0, E_NOTIMPL, E_NOTIMPL},
                 {5, S_OK, E_NOTIMPL},
                 {6, S_OK, E_NOTIMPL},
                 {7, E_INVALIDARG, E_INVALIDARG},
                 {-1, E_INVALIDARG, E_INVALIDARG}};
    for (const Case& c : cases) {
        const char* out = nullptr;
        EXPECT_EQ(h.OnItemExecute(g.row, c.item, 0), c.set) << c.item;
        EXPECT_EQ(h.OnItemQuery(g.row, c.item, reinterpret_cast<LONG_PTR>(&out)), c.get) << c.item;
    }
    EXPECT_EQ(h.OnItemState(g.row, 9, 8), S_OK);
    // Without an active view the panes fall back to the frame's own placeholders.
    frame().SetActiveDocView(nullptr, nullptr);
    EXPECT_STREQ(frame().PaneText(1), "x: ---.-- y: ---.--");
    EXPECT_STREQ(frame().PaneText(2), "dx: ---.-- dy: ---.--");
    EXPECT_STREQ(frame().PaneText(3), "---");
}

TEST(FrameGroup, ProgressShownSteppedLabelledAndHidden)
{
    Group g;
    CMainFrame& f = frame();
    ASSERT_EQ(g.ui->SetItemState(g.row, 4, 8, 1), S_OK);
    drain();
    EXPECT_TRUE(f.ProgressBar()->IsWindowVisible());
    EXPECT_TRUE(f.ProgressLabel()->IsWindowVisible());
    ASSERT_EQ(g.ui->ExecuteItem(g.row, 5, reinterpret_cast<LONG_PTR>("Exporting"), 0), S_OK);
    CString label;
    f.ProgressLabel()->GetWindowText(label);
    EXPECT_STREQ(label, "Exporting");
    CRect labelRect, barRect;
    f.ProgressLabel()->GetWindowRect(&labelRect);
    f.ProgressBar()->GetWindowRect(&barRect);
    // The bar begins two pixels after the label's right edge.
    EXPECT_EQ(barRect.left - labelRect.left, labelRect.Width() + 2);
    EXPECT_EQ(barRect.Width(), 200);
    ASSERT_EQ(g.ui->ExecuteItem(g.row, 4, 42, 0), S_OK);
    EXPECT_EQ(f.ProgressBar()->GetPos(), 42);
    EXPECT_TRUE(screenshot(f.StatusBar()->m_hWnd, "kdraw-progress"));
    // Zero and negative values step without painting, to their magnitude.
    ASSERT_EQ(g.ui->ExecuteItem(g.row, 4, -17, 0), S_OK);
    EXPECT_EQ(f.ProgressBar()->GetPos(), 17);
    ASSERT_EQ(g.ui->ExecuteItem(g.row, 4, 0, 0), S_OK);
    EXPECT_EQ(f.ProgressBar()->GetPos(), 0);
    // Fractions round to the nearest whole position: 66.6 becomes 67.
    EXPECT_EQ(f.StepProgress(66.6f, FALSE, nullptr), S_OK);
    EXPECT_EQ(f.ProgressBar()->GetPos(), 67);
    ASSERT_EQ(g.ui->SetItemState(g.row, 4, 0, 1), S_OK);
    drain();
    EXPECT_FALSE(f.ProgressBar()->IsWindowVisible());
    EXPECT_FALSE(f.ProgressLabel()->IsWindowVisible());
}

// Each step takes one key from the queue: 10 swallows the A, 20 meets Escape and cancels, and 30
// goes on, so a cancel does not stick to later steps.
TEST(FrameGroup, EscapeCancelsAndOtherKeysAreSwallowedOnePerStep)
{
    CMainFrame& f = frame();
    // Keys left over from earlier tests would shift which step meets Escape.
    drain();
    ::PostMessageA(f.m_hWnd, WM_KEYDOWN, 'A', 0);
    ::PostMessageA(f.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(f.StepProgress(10.0f, TRUE, nullptr), S_OK);
    EXPECT_EQ(f.StepProgress(20.0f, TRUE, nullptr), kProgressCancelled);
    EXPECT_EQ(f.StepProgress(30.0f, TRUE, nullptr), S_OK);
    MSG msg;
    EXPECT_FALSE(::PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
}

TEST(FrameGroup, ASignalledCancelEventCancelsTheNextStep)
{
    Group g;
    CMainFrame& f = frame();
    // A manual-reset event stays signalled once set, so only taking it away through item 6 lets
    // the step to 70 succeed.
    HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(event);
    ASSERT_EQ(g.ui->ExecuteItem(g.row, 6, reinterpret_cast<LONG_PTR>(event), 0), S_OK);
    EXPECT_EQ(g.ui->ExecuteItem(g.row, 4, 50, 0), S_OK);
    ::SetEvent(event);
    EXPECT_EQ(g.ui->ExecuteItem(g.row, 4, 60, 0), kProgressCancelled);
    // The position is still updated by the step that reports the cancel.
    EXPECT_EQ(f.ProgressBar()->GetPos(), 60);
    ASSERT_EQ(g.ui->ExecuteItem(g.row, 6, 0, 0), S_OK);
    EXPECT_EQ(g.ui->ExecuteItem(g.row, 4, 70, 0), S_OK);
    ::CloseHandle(event);
}

} // namespace
