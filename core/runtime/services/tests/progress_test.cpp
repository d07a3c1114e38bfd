/*
 * Drives the progress control through its interface and checks what reaches the display, with time
 * under the test's control. A fake clock keeps the time and the requested waits in globals, and a
 * fake UI manager stores the bar steps, status texts and bar state; the control is handed both
 * when it is created. The fixture makes a control before its tests and releases it afterwards,
 * then checks that no reference to the UI manager is left. Two tests outside the fixture build
 * their own controls, one to run a table of cases and one to work without a fake display.
 */
#include "kmf/runtime/progress.h"
#include "kmf/interfaces/progress.h"
#include "kmf/guids.h"

#include "kmf/interfaces/ui_manager.h"
#include "progress_control.h"
#include "win/sync.h"
#include "win/handle.h"
#include "win/thread.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

DWORD g_now = 0;
DWORD g_slept = 0;
DWORD Now()
{
    return g_now;
}
// Adds up the requested wait instead of sleeping, so the tests run without delay and can still
// check how long the control wanted to wait.
void Nap(DWORD ms)
{
    g_slept += ms;
}
const kmf::ProgressClock kClock{&Now, &Nap};

// Records what the control sends to the bar and the status text.
class FakeUIManager final : public IMorUIManager {
public:
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count deletes nothing, because the object lives in the fixture or on the stack; the
    // tests just check that it balances.
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    STDMETHODIMP Init(IUnknown*, IUnknown*, IUnknown*) override { return S_OK; }
    STDMETHODIMP AddGroup(REFGUID, int, DWORD*, int, int*) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveGroup(int) override { return E_NOTIMPL; }
    // Answers row 3 for the application's command group, so the later calls can check that the
    // control passes on the row it was given here.
    STDMETHODIMP FindGroup(REFGUID group, int* row) override
    {
        *row = group == GUID_AppCommandGroup ? 3 : -1;
        return *row < 0 ? E_FAIL : S_OK;
    }
    STDMETHODIMP GetGroupInfo(int, DWORD**) override { return E_NOTIMPL; }
    STDMETHODIMP SetItemHandler(int, int, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP InvokeItem(int, int) override { return E_NOTIMPL; }
    STDMETHODIMP SetItemState(int row, int item, DWORD state, int) override
    {
        EXPECT_EQ(row, 3);
        EXPECT_EQ(item, 4);
        barState = state;
        return S_OK;
    }
    STDMETHODIMP SetItemStateBits(int, int, DWORD, int) override { return E_NOTIMPL; }
    STDMETHODIMP ClearItemStateBits(int, int, DWORD, int) override { return E_NOTIMPL; }
    STDMETHODIMP GetItemState(int, int, DWORD*) override { return E_NOTIMPL; }
    // The meaning of the argument depends on the item: 4 carries a percentage, 5 a pointer to
    // text. The text is copied into a string, so the record does not depend on the caller's
    // buffer.
    STDMETHODIMP ExecuteItem(int row, int item, LONG_PTR argument, int) override
    {
        EXPECT_EQ(row, 3);
        if (item == 4)
            bar.push_back(static_cast<int>(argument));
        else if (item == 5)
            texts.emplace_back(reinterpret_cast<const char*>(argument));
        return item == 4 ? barAnswer : S_OK;
    }
    STDMETHODIMP QueryItem(int, int, LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateGroup(int) override { return E_NOTIMPL; }

    int refs = 0;
    // What the display answers a step: 0x20000100 when it took an Escape.
    HRESULT barAnswer = S_OK;
    DWORD barState = 0;
    std::vector<int> bar;
    std::vector<std::string> texts;
};

class ProgressTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_now = 5000;
        g_slept = 0;
        ASSERT_EQ(kmf::NewProgressControl(&progress, nullptr, &ui, &kClock), S_OK);
        EXPECT_EQ(ui.refs, 1);
        // Creation itself sends a 0 to the bar. It is cleared below so that a test sees just the
        // steps it caused.
        EXPECT_EQ(ui.bar, std::vector<int>{0});
        ui.bar.clear();
        ui.texts.clear();
    }
    void TearDown() override
    {
        // A test that releases the control itself must set the pointer to null, or it would be
        // released a second time here.
        if (progress) progress->Release();
        EXPECT_EQ(ui.refs, 0);
    }
    void Report(float f, const char* text = nullptr) { progress->SetProgress(&f, text, 0); }
    FakeUIManager ui;
    IMorProgress* progress = nullptr;
};

TEST_F(ProgressTest, BarMovesInStepsAboveFivePercentAndNeverBack)
{
    Report(0.10f);
    // 12 is just 2 above the last step of 10 and is dropped; 20 is 10 above it and is sent.
    Report(0.12f);
    Report(0.20f);
    EXPECT_EQ(ui.bar, (std::vector<int>{10, 20}));
    Report(0.5f);
    Report(0.3f);
    EXPECT_EQ(ui.bar, (std::vector<int>{10, 20, 50}));
    // 95 percent is expected to arrive as a full 100. After that, neither the negative nor the
    // oversized position adds a step, so the record stays at 10, 20, 50, 100.
    Report(0.95f);
    EXPECT_EQ(ui.bar.back(), 100);
    Report(-3.0f);
    Report(7.0f);
    EXPECT_EQ(ui.bar.size(), 4u);
}

TEST_F(ProgressTest, AnEscapeTheDisplayTookCancelsOnce)
{
    Report(0.10f);
    ui.barAnswer = 0x20000100;
    EXPECT_EQ(progress->SetProgress(nullptr, nullptr, 0), 0) << "no step, no answer";
    const float f = 0.3f;
    EXPECT_EQ(progress->SetProgress(&f, nullptr, 0), 1);
    ui.barAnswer = S_OK;
    // 31 is one above the last step, so the bar is not called again; the 0 shows that the earlier
    // cancel is not remembered.
    const float g = 0.31f;
    EXPECT_EQ(progress->SetProgress(&g, nullptr, 0), 0);
}

TEST_F(ProgressTest, WeightedSubRanges)
{
    const float weights[2] = {0.25f, 0.75f};
    progress->BeginSubRange(2, weights, 0);
    Report(0.5f);
    // Half of the first quarter is 0.125, cut down to 12 rather than rounded up.
    EXPECT_EQ(ui.bar, std::vector<int>{12});
    EXPECT_EQ(progress->EndSubRange(), 0);
    EXPECT_EQ(ui.bar.back(), 25); // the finished part shows full
    Report(0.5f);
    // The second part starts at 0.25 and spans 0.75, so its middle is 0.25 + 0.375 = 0.625, shown
    // as 62.
    EXPECT_EQ(ui.bar.back(), 62);
    EXPECT_EQ(progress->EndSubRange(), 1); // no part left to move on to
    EXPECT_EQ(ui.bar.back(), 100);
}

TEST_F(ProgressTest, NestedSplitContinuesWithTheOuterPart)
{
    progress->BeginSubRange(2, nullptr, 0); // halves
    progress->BeginSubRange(2, nullptr, 1); // quarters of the first half, texts kept
    // The end of the inner first part is a quarter of the whole. The text is dropped because the
    // inner split was begun with 1 as its last argument.
    Report(1.0f, "ignored");
    EXPECT_EQ(ui.bar.back(), 25);
    EXPECT_TRUE(ui.texts.empty());
    EXPECT_EQ(progress->EndSubRange(), 0);
    EXPECT_EQ(progress->EndSubRange(), 0); // on to the second half
    Report(0.2f, "shown");
    // The inner split is used up, so the position counts within the outer second half: 0.5 + 0.5 *
    // 0.2 = 0.6. That split was begun with 0, so texts get through again.
    EXPECT_EQ(ui.bar.back(), 60);
    EXPECT_EQ(ui.texts, std::vector<std::string>{"shown"});
}

TEST_F(ProgressTest, DelayShowsBarAndWaitCursorOnlyAfterItPasses)
{
    HCURSOR before = SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    HCURSOR arrow = GetCursor();
    EXPECT_EQ(progress->SetDelay(0, 1), 0);
    // The second call is refused and leaves the first delay in force: the bar appears below at 151
    // ms, long before 500 would have passed.
    EXPECT_EQ(progress->SetDelay(500, 1), 1); // one is pending
    progress->Show(1);
    EXPECT_EQ(ui.barState, 0u);
    g_now += 100;
    Report(0.1f);
    g_now += 50; // 150 ms: not yet past
    Report(0.2f);
    EXPECT_EQ(ui.barState, 0u);
    EXPECT_EQ(GetCursor(), arrow);
    // A delay given as 0 still waits 150 ms, and the limit must be exceeded: 150 shows nothing,
    // 151 shows the bar.
    g_now += 1;
    Report(0.3f);
    EXPECT_EQ(ui.barState, 8u);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT));
    EXPECT_EQ(progress->SetDelay(-1, 0), 1); // none pending any more
    progress->Release();
    // Keeps TearDown from releasing again; its check of the reference count still runs.
    progress = nullptr;
    EXPECT_EQ(GetCursor(), arrow); // put back
    EXPECT_EQ(ui.barState, 0u);    // hidden
    EXPECT_EQ(ui.bar.back(), 100);
    EXPECT_EQ(ui.texts.back(), "");
    EXPECT_EQ(g_slept, 100u);
    SetCursor(before);
}

TEST_F(ProgressTest, ShowWithoutDelayAndCancelledDelay)
{
    progress->Show(1);
    EXPECT_EQ(ui.barState, 8u);
    progress->Show(0);
    EXPECT_EQ(ui.barState, 0u);
    progress->SetDelay(1000, 0);
    // Here -1 cancels a pending delay and gives 0, while with none pending it gives 1. Show then
    // takes effect at once.
    EXPECT_EQ(progress->SetDelay(-1, 0), 0);
    progress->Show(1);
    EXPECT_EQ(ui.barState, 8u);
}

TEST(Progress, TheFullBarWaitsOnlyWhenItIsOnTheScreen)
{
    const struct {
        const char* name;
        int delay; // -1: none
        bool show, hideAgain;
        DWORD elapsed;
        DWORD slept;
    } cases[] = {
        {"shown at once", -1, true, false, 0, 100},
        {"never shown (an import: a preview, an inserted picture)", 0, false, false, 500, 0},
        {"shown, finished within its delay", 0, true, false, 100, 0},
        {"shown, its delay passed by the last report", 0, true, false, 151, 100},
        {"shown and hidden again", -1, true, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUIManager ui;
        IMorProgress* progress = nullptr;
        g_now = 5000;
        g_slept = 0;
        ASSERT_EQ(kmf::NewProgressControl(&progress, nullptr, &ui, &kClock), S_OK);
        if (c.delay >= 0) progress->SetDelay(c.delay, 0);
        if (c.show) progress->Show(1);
        if (c.hideAgain) progress->Show(0);
        g_now += c.elapsed;
        // No position is reported in this loop, so in the 151 ms case the passed delay has to be
        // noticed during the release itself.
        progress->Release();
        EXPECT_EQ(g_slept, c.slept);
        EXPECT_EQ(ui.bar.back(), 100) << "the bar shows full as it goes";
        EXPECT_EQ(ui.barState, 0u) << "and hidden";
    }
}

TEST_F(ProgressTest, TextsAndStringIds)
{
    Report(0.0f, "Loading");
    // A small number in place of the pointer stands for a string id. As it does not load, no text
    // is sent, not even an empty one.
    progress->SetProgress(nullptr, reinterpret_cast<const char*>(static_cast<ULONG_PTR>(4711)), 0);
    EXPECT_EQ(ui.texts, std::vector<std::string>{"Loading"}); // id that does not load
}

TEST(Progress, CancelEventAndEscapeKey)
{
    // The event is manual-reset and starts signalled, so it keeps cancelling until ResetEvent; an
    // auto-reset event would be used up by the first wait.
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    IMorProgress* progress = nullptr;
    ASSERT_EQ(kmf::NewProgressControl(&progress, event, nullptr, &kClock), S_OK);
    const float f = 0.5f;
    EXPECT_EQ(progress->SetProgress(&f, nullptr, 0), 1);
    // Cancelling is checked even without a position and without a UI manager.
    EXPECT_EQ(progress->SetProgress(nullptr, nullptr, 0), 1);
    ResetEvent(event);
    EXPECT_EQ(progress->SetProgress(&f, nullptr, 0), 0);
    progress->Release();
    CloseHandle(event);

    ASSERT_EQ(KmfCreateProgressControl(&progress, nullptr), S_OK);
    EXPECT_EQ(progress->SetProgress(&f, nullptr, 0), 0);
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, 27, 0));
    EXPECT_EQ(progress->SetProgress(&f, nullptr, 0), 1);
    EXPECT_EQ(progress->SetProgress(&f, nullptr, 0), 0); // taken off the queue
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, 'A', 0));
    EXPECT_EQ(progress->SetProgress(&f, nullptr, 0), 0);
    MSG msg;
    // The 'A' did not cancel, yet it is gone from the queue too: key presses other than Escape are
    // also removed while progress is reported.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
    progress->Release();
}

} // namespace
