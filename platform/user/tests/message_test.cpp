// Queues: posting and retrieval with filters, sending across threads, hooks
// (in nested modal loops too), timers, registered messages.
#include "test_util.h"

#include "win/handle.h"
#include "win/sync.h"
#include "win/time.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <future>
#include <thread>

using namespace kvtest;

namespace {

// Checks message queues both on plain threads, which run a classic message loop, and on the GUI
// thread, where Qt's loop serves the same queue. Tests that inspect a queue step by step start a
// thread of their own, so that Qt takes nothing from it. Windows from makeTop report to the log
// and to hook(), a replaceable handler that returns true when it has set the result. Procedures
// for Windows hooks and timers get no context argument, so they reach a test's data through
// globals or static pointers that the test must set before installing them.
struct MessageTest : ::testing::Test {
    void SetUp() override
    {
        clearLog();
        hook() = nullptr;
    }
    void TearDown() override
    {
        // The handlers capture locals of the test by reference, so none may stay installed once
        // the test has ended.
        hook() = nullptr;
        kvSetMessageBoxAnswerer(nullptr);
    }
};

// A thread with a window of the recording class and a classic message loop.
struct Worker {
    // Started in the constructor's body, after hwnd and tid have their initial values; those could
    // otherwise overwrite what the thread stores.
    std::thread thread;
    HWND hwnd = nullptr;
    DWORD tid = 0;
    // Returns once the window exists and tid is known. beforeLoop runs on the worker after that,
    // so it may still be running when the constructor is done.
    explicit Worker(std::function<void()> beforeLoop = nullptr)
    {
        std::promise<void> ready;
        auto f = ready.get_future();
        thread = std::thread([this, &ready, beforeLoop] {
            // Made on the worker, because a window's messages go to the thread that created it.
            hwnd = makeTop(WS_POPUP);
            tid = GetCurrentThreadId();
            ready.set_value();
            if (beforeLoop) beforeLoop();
            MSG m;
            // Greater than 0 ends the loop on WM_QUIT, which gives 0, and on an error, which gives
            // -1.
            while (GetMessageA(&m, nullptr, 0, 0) > 0) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            // A window can be destroyed by its own thread only, so this can't move to the
            // destructor.
            DestroyWindow(hwnd);
        });
        f.wait();
    }
    // The quit message ends the worker's loop, and without it join would wait for good. If
    // beforeLoop is still running, join waits for that as well.
    ~Worker()
    {
        PostThreadMessageA(tid, WM_QUIT, 0, 0);
        thread.join();
    }
};

TEST_F(MessageTest, PostAndRetrieveWithFilters)
{
    // A new thread starts with an empty queue that no Qt loop reads, so each message stays until
    // the test takes it.
    std::thread t([] {
        HWND a = makeTop(WS_POPUP);
        HWND b = makeTop(WS_POPUP);
        HWND child = makeChild(b, 1);
        MSG m;
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        PostMessageA(a, WM_USER + 1, 1, 2);
        PostMessageA(child, WM_USER + 2, 3, 4);
        PostThreadMessageA(GetCurrentThreadId(), WM_USER + 3, 5, 6);
        PostMessageA(nullptr, WM_USER + 4, 0, 0); // a thread message as well

        // A window filter takes that window's messages and its children's.
        ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
        EXPECT_EQ(m.hwnd, child);
        ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
        // The child's message was the only one for b, and those for a and for the thread don't
        // pass this filter.
        EXPECT_FALSE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
        // -1: thread messages only.
        ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
        // Two thread messages are waiting, and the one posted first comes first.
        EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 3));
        EXPECT_EQ(m.hwnd, nullptr);
        EXPECT_EQ(m.wParam, 5u);
        // A range.
        ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 4, WM_USER + 9, PM_REMOVE));
        // The range passes over WM_USER + 1, which is older and stays in the queue for the next
        // call.
        EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 4));
        ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
        EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
        EXPECT_EQ(m.lParam, 2);
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

        // WM_QUIT comes whatever the filter, after the posted messages.
        PostMessageA(a, WM_USER + 5, 0, 0);
        PostQuitMessage(3);
        EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
        // The filter matches no posted message, yet the quit comes through and GetMessageA returns
        // 0.
        EXPECT_EQ(GetMessageA(&m, a, WM_USER + 100, WM_USER + 100), 0);
        EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
        EXPECT_EQ(m.wParam, 3u);
        // The quit request was used up by the call that returned 0.
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

        // Errors.
        EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
        // Cleared first, so the code read below must come from the call in between.
        SetLastError(0);
        EXPECT_FALSE(PostThreadMessageA(0x7FFFFFF0u, WM_USER, 0, 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
        DestroyWindow(a);
        DestroyWindow(b);
    });
    t.join();
}

TEST_F(MessageTest, MessageTimeAndPosition)
{
    std::thread t([] {
        HWND a = makeTop(WS_POPUP);
        // Placed before the post, so the position stored with the message is known.
        SetCursorPos(12, 34);
        DWORD before = GetTickCount();
        PostMessageA(a, WM_USER, 0, 0);
        MSG m;
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        DWORD after = GetTickCount();
        // Posted between the two readings (DWORD differences: the count wraps).
        EXPECT_LE(static_cast<DWORD>(GetMessageTime()) - before, after - before);
        EXPECT_EQ(static_cast<DWORD>(GetMessageTime()), m.time);
        // x is in the low word and y in the high word.
        EXPECT_EQ(GetMessagePos(), static_cast<DWORD>(MAKELONG(12, 34)));
        EXPECT_EQ(m.pt.x, 12);
        DestroyWindow(a);
    });
    t.join();
}

TEST_F(MessageTest, CrossThreadSendReturnsTheHandlersResult)
{
    // Atomic because the handler writes them on the worker and the test reads them here.
    std::atomic<DWORD> handledOn{0};
    std::atomic<bool> inSend{false};
    hook() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
        // False leaves the other messages, such as those of creation, to their normal handling.
        if (m != WM_USER + 5) return false;
        handledOn = GetCurrentThreadId();
        inSend = InSendMessage() != FALSE;
        *r = static_cast<LRESULT>(wp * 2);
        return true;
    };
    Worker w;
    // 21 * 2: the result made on the worker comes back to the sender.
    EXPECT_EQ(SendMessageA(w.hwnd, WM_USER + 5, 21, 0), 42);
    EXPECT_EQ(handledOn.load(), w.tid);
    EXPECT_TRUE(inSend.load());
    // The flag belongs to the thread that is handling a sent message, not to the one that sent it.
    EXPECT_FALSE(InSendMessage());
    DWORD_PTR res = 0;
    // The result arrives through res (4 * 2), as the return value just tells success. The ten
    // seconds are a limit, not a wait.
    EXPECT_TRUE(SendMessageTimeoutA(w.hwnd, WM_USER + 5, 4, 0, SMTO_NORMAL, 10000, &res));
    EXPECT_EQ(res, 8u);
    // A cross-thread SetWindowPos runs on the owner's thread.
    EXPECT_TRUE(SetWindowPos(w.hwnd, nullptr, 3, 4, 50, 60, SWP_NOZORDER));
    RECT rc;
    GetWindowRect(w.hwnd, &rc);
    // Left edge 3 plus width 50.
    EXPECT_EQ(rc.right, 53);
}

TEST_F(MessageTest, ThreadsSendingToEachOtherDoNotDeadlock)
{
    HWND mine = makeTop(WS_POPUP);
    HWND theirs = nullptr;
    // Runs on whichever thread owns the window, so it tells the two sides apart by handle.
    hook() = [&](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
        if (h == mine && m == WM_USER + 7) {
            *r = 100 + static_cast<LRESULT>(wp);
            return true;
        }
        if (h == theirs && m == WM_USER + 6) {
            // Handled on the worker while the main thread waits for it.
            *r = SendMessageA(mine, WM_USER + 7, 1, 0) + 1;
            return true;
        }
        if (h == theirs && m == WM_USER + 8) {
            *r = 5;
            return true;
        }
        return false;
    };
    std::atomic<int> workerSum{0};
    {
        // The worker sends its fifty messages before it enters its loop, so the sends from the
        // main thread may reach it while it is itself waiting in SendMessageA.
        Worker w([&] {
            for (int i = 0; i < 50; ++i) workerSum += static_cast<int>(SendMessageA(mine, WM_USER + 7, 0, 0));
        });
        theirs = w.hwnd;
        // The worker answers by sending WM_USER + 7 with 1 back to this thread, which must handle
        // it while still waiting here: 100 + 1, and 1 more on the worker, gives 102.
        EXPECT_EQ(SendMessageA(theirs, WM_USER + 6, 0, 0), 102);
        int mainSum = 0;
        for (int i = 0; i < 50; ++i) mainSum += static_cast<int>(SendMessageA(theirs, WM_USER + 8, 0, 0));
        // Fifty answers of 5.
        EXPECT_EQ(mainSum, 250);
        // The worker's sends are served while this thread waits in SendMessageA
        // or runs Qt.
        EXPECT_TRUE(pumpUntil([&] { return workerSum.load() == 5000; }));
    }
    DestroyWindow(mine);
}

TEST_F(MessageTest, SendTimeoutWithdrawsTheMessage)
{
    // Holds the worker back until the send has timed out.
    std::promise<void> release;
    auto released = release.get_future().share();
    HWND h = nullptr;
    // Hands over the window, which has to be made on the worker for its queue to be the one that
    // is not served.
    std::promise<HWND> made;
    std::atomic<int> seen{0};
    // Counts and returns false, so the message would still get its default handling.
    hook() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_USER + 9) ++seen;
        return false;
    };
    std::thread t([&] {
        HWND w = makeTop(WS_POPUP);
        made.set_value(w);
        released.wait(); // not serving its queue
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        DestroyWindow(w);
    });
    h = made.get_future().get();
    DWORD_PTR res = 7;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutA(h, WM_USER + 9, 0, 0, SMTO_NORMAL, 30, &res), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    // Now the worker peeks, which would also deliver a sent message that is still pending. That
    // seen stays 0 shows that the timed-out message was taken back.
    release.set_value();
    t.join();
    EXPECT_EQ(seen.load(), 0);
}

std::atomic<int> g_hookHits{0};
// Run by the hook on the thread that took the message, so it may touch objects of that thread,
// such as a Qt event loop.
std::function<void()> g_onHit;
// Counts one particular thread message, and just when it is removed: a peek that leaves it in the
// queue would count it a second time. Each call is passed on, whether counted or not.
LRESULT CALLBACK getMessageHook(int code, WPARAM wp, LPARAM lp)
{
    if (code >= 0 && wp == PM_REMOVE) {
        auto* m = reinterpret_cast<MSG*>(lp);
        if (!m->hwnd && m->message == WM_USER + 101) {
            ++g_hookHits;
            if (g_onHit) g_onHit();
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(MessageTest, ThreadMessageReachesTheHookInsideAModalLoop)
{
    // The counter is shared with the other test that uses this hook.
    g_hookHits = 0;
    DWORD mainTid = GetCurrentThreadId();
    HHOOK hh = SetWindowsHookExA(WH_GETMESSAGE, getMessageHook, nullptr, mainTid);
    ASSERT_TRUE(hh);
    bool sawInside = false;
    // Stands in for the box on the screen, and what it returns becomes the result of MessageBoxA.
    kvSetMessageBoxAnswerer([&](HWND, const char* text, const char* caption, UINT type) {
        EXPECT_STREQ(text, "Working");
        EXPECT_STREQ(caption, "Caption");
        EXPECT_EQ(type, MB_OKCANCEL | MB_ICONQUESTION);
        // The box's own loop: a nested Qt loop that ends when the hook fires.
        QEventLoop loop;
        g_onHit = [&] { loop.quit(); };
        // A way out if the hook is not called: the test then fails after ten seconds instead of
        // hanging.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        std::thread poster([mainTid] { PostThreadMessageA(mainTid, WM_USER + 101, 0, 0); });
        loop.exec();
        poster.join();
        // Read after the join, and exactly one, so a message served twice would fail too.
        sawInside = g_hookHits.load() == 1;
        return IDOK;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "Working", "Caption", MB_OKCANCEL | MB_ICONQUESTION), IDOK);
    EXPECT_TRUE(sawInside);
    // The function refers to the event loop of the answerer, which no longer exists.
    g_onHit = nullptr;
    EXPECT_TRUE(UnhookWindowsHookEx(hh));
    // The handle is used up by the first call, so a second one reports an invalid hook handle.
    EXPECT_FALSE(UnhookWindowsHookEx(hh));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_HANDLE));
}

// Clicks the reject button of the first visible message box that has one. The hook may run before
// the box is shown, so it looks again every 5 ms, by default up to 501 times or about two and a
// half seconds, and then gives up.
void closeMessageBoxSoon(int tries = 500)
{
    QTimer::singleShot(5, [tries] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::RejectRole) {
                    // Returning right after the click ends the chain of timers.
                    b->click();
                    return;
                }
        }
        if (tries > 0) closeMessageBoxSoon(tries - 1);
    });
}

TEST_F(MessageTest, RealMessageBoxServesThreadMessages)
{
    g_hookHits = 0;
    DWORD mainTid = GetCurrentThreadId();
    // Thread id 0 installs the hook for more than one named thread; the GUI thread is among those
    // covered.
    HHOOK hh = SetWindowsHookExA(WH_GETMESSAGE, getMessageHook, nullptr, 0);
    HWND owner = makeTop();
    ShowWindow(owner, SW_SHOW);
    g_onHit = [] { closeMessageBoxSoon(); };
    std::thread poster([mainTid] { PostThreadMessageA(mainTid, WM_USER + 101, 0, 0); });
    // Joined before the box opens, so the message is already in the queue when the modal loop
    // starts.
    poster.join();
    // The message waits in the queue until the box's modal loop serves it;
    // the hook then closes the box with its Cancel button.
    EXPECT_EQ(MessageBoxA(owner, "Question?", "Title", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(g_hookHits.load(), 1);
    g_onHit = nullptr;
    UnhookWindowsHookEx(hh);
    DestroyWindow(owner);
}

TEST_F(MessageTest, HookChainOrderAndChanges)
{
    // The member functions of a local struct can't capture, so they reach the vector through this
    // static pointer.
    static std::vector<int>* order;
    std::vector<int> seen;
    order = &seen;
    // Each procedure passes its own handle to CallNextHookEx, which says where in the chain to go
    // on.
    static HHOOK first, second;
    struct P {
        static LRESULT CALLBACK one(int c, WPARAM w, LPARAM l)
        {
            order->push_back(1);
            return CallNextHookEx(first, c, w, l);
        }
        static LRESULT CALLBACK two(int c, WPARAM w, LPARAM l)
        {
            order->push_back(2);
            if (c >= 0) reinterpret_cast<MSG*>(l)->wParam = 99; // the retrieved message changes
            return CallNextHookEx(second, c, w, l);
        }
    };
    std::thread t([&] {
        first = SetWindowsHookExA(WH_GETMESSAGE, P::one, nullptr, GetCurrentThreadId());
        // Installed last, and therefore called first, although it is not bound to a thread as the
        // other one is.
        second = SetWindowsHookExA(WH_GETMESSAGE, P::two, nullptr, 0);
        PostThreadMessageA(GetCurrentThreadId(), WM_USER, 1, 0);
        MSG m;
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_TRUE(seen.empty()); // not for a message left in the queue
        ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
        EXPECT_EQ(seen, (std::vector<int>{2, 1}));
        // Posted with 1. The caller sees what the hook wrote into the message.
        EXPECT_EQ(m.wParam, 99u);
        UnhookWindowsHookEx(second);
        seen.clear();
        PostThreadMessageA(GetCurrentThreadId(), WM_USER, 1, 0);
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(seen, (std::vector<int>{1}));
        // With the second hook gone the posted value arrives unchanged.
        EXPECT_EQ(m.wParam, 1u);
        UnhookWindowsHookEx(first);
        // 99 is no hook type, and the call below fails for want of a procedure.
        EXPECT_EQ(SetWindowsHookExA(99, P::one, nullptr, 0), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_FILTER));
        EXPECT_EQ(SetWindowsHookExA(WH_GETMESSAGE, nullptr, nullptr, 0), nullptr);
    });
    t.join();
}

TEST_F(MessageTest, CallWndProcAndKeyboardHooks)
{
    static std::vector<std::pair<UINT, WPARAM>>* calls;
    std::vector<std::pair<UINT, WPARAM>> seen;
    calls = &seen;
    struct P {
        static LRESULT CALLBACK cwp(int c, WPARAM w, LPARAM l)
        {
            auto* s = reinterpret_cast<CWPSTRUCT*>(l);
            // Leaves out system messages such as those of DestroyWindow, which would make the list
            // hard to predict. w is recorded too: it is nonzero when the current thread sent the
            // message.
            if (s->message >= WM_USER) calls->emplace_back(s->message, w);
            return CallNextHookEx(nullptr, c, w, l);
        }
        // A nonzero result drops the key message before the program gets it.
        static LRESULT CALLBACK kbd(int, WPARAM w, LPARAM) { return w == VK_F5 ? 1 : 0; }
    };
    std::thread t([&] {
        HWND h = makeTop(WS_POPUP);
        HHOOK a = SetWindowsHookExA(WH_CALLWNDPROC, P::cwp, nullptr, GetCurrentThreadId());
        HHOOK k = SetWindowsHookExA(WH_KEYBOARD, P::kbd, nullptr, GetCurrentThreadId());
        SendMessageA(h, WM_USER + 1, 0, 0);
        PostMessageA(h, WM_USER + 2, 0, 0);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        // WM_USER + 2 was posted and dispatched, which is no send, so the hook must not see it.
        EXPECT_EQ(seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_USER + 1, 1}}));
        // The keyboard hook swallows F5, not F6.
        PostMessageA(h, WM_KEYDOWN, VK_F5, 1);
        PostMessageA(h, WM_KEYDOWN, VK_F6, 1);
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        // The first peek already gives F6, because F5 is dropped on the way and not returned as a
        // failed peek.
        EXPECT_EQ(m.wParam, static_cast<WPARAM>(VK_F6));
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        UnhookWindowsHookEx(a);
        UnhookWindowsHookEx(k);
        DestroyWindow(h);
    });
    t.join();
}

TEST_F(MessageTest, GetMessageLoopOnTheGuiThread)
{
    HWND h = makeTop(WS_POPUP);
    std::atomic<bool> sent{false};
    hook() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_USER + 20) return false;
        *r = 9;
        return true;
    };
    PostMessageA(h, WM_USER + 21, 0, 0);
    SetTimer(h, 3, 10, nullptr);
    DWORD mainTid = GetCurrentThreadId();
    // The quit is posted after the send has returned, so the loop can't end before it has served
    // that send.
    std::thread t([&] {
        sent = SendMessageA(h, WM_USER + 20, 0, 0) == 9; // served while the loop waits
        PostThreadMessageA(mainTid, WM_QUIT, 4, 0);
    });
    MSG m;
    int timers = 0, posted = 0;
    BOOL r;
    // The result is kept, so that the check below can tell a quit (0) from an error (-1).
    while ((r = GetMessageA(&m, nullptr, 0, 0)) > 0) {
        if (m.message == WM_TIMER) ++timers;
        if (m.message == WM_USER + 21) ++posted;
        DispatchMessageA(&m);
    }
    t.join();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(m.wParam, 4u);
    EXPECT_TRUE(sent.load());
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(countOf(h, WM_USER + 21), 1u); // taken by this loop, not also by Qt's
    KillTimer(h, 3);
    (void)timers;
    DestroyWindow(h);
}

TEST_F(MessageTest, GuiLoopFilterComesBeforeDispatch)
{
    HWND h = makeTop(WS_POPUP);
    std::vector<UINT> filtered;
    // Returning true swallows the message. The filter sees both messages but lets just the second
    // through to the window.
    kvSetGuiMessageFilter([&](MSG* m) {
        if (m->hwnd != h) return false;
        filtered.push_back(m->message);
        return m->message == WM_USER + 30;
    });
    PostMessageA(h, WM_USER + 30, 0, 0);
    PostMessageA(h, WM_USER + 31, 0, 0);
    drain();
    // Removed before the checks, as it refers to locals of this test.
    kvSetGuiMessageFilter(nullptr);
    EXPECT_EQ(filtered, (std::vector<UINT>{WM_USER + 30, WM_USER + 31}));
    EXPECT_EQ(countOf(h, WM_USER + 30), 0u);
    EXPECT_EQ(countOf(h, WM_USER + 31), 1u);
    DestroyWindow(h);
}

TEST_F(MessageTest, QuitWaitsForGetMessageWhileQtRuns)
{
    HWND h = makeTop(WS_POPUP);
    // Requested before the message is posted, yet that message must still be delivered.
    PostQuitMessage(5);
    PostMessageA(h, WM_USER + 40, 0, 0);
    drain(); // Qt's loop serves the posted message and leaves WM_QUIT
    EXPECT_EQ(countOf(h, WM_USER + 40), 1u);
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] { loop.exit(7); });
    // The loop ends with its own code, 7, and not with the pending 5.
    EXPECT_EQ(loop.exec(), 7); // modal loops are not cut short
    MSG m;
    // The request has survived both Qt loops and is still there for GetMessageA.
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.wParam, 5u);

    // The application's loop hears of a quit request through its handler, once.
    std::vector<int> codes;
    // The handler is told of the quit but does not use it up: the second drain must not call it
    // again, and GetMessageA still finds the 6 afterwards.
    kvSetQuitHandler([&](int code) { codes.push_back(code); });
    PostQuitMessage(6);
    drain();
    PostMessageA(h, WM_USER + 41, 0, 0);
    drain();
    kvSetQuitHandler(nullptr);
    EXPECT_EQ(codes, (std::vector<int>{6}));
    EXPECT_EQ(countOf(h, WM_USER + 41), 1u);
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.wParam, 6u);
    DestroyWindow(h);
}

TEST_F(MessageTest, MouseHookSeesAndSwallows)
{
    static std::vector<UINT>* seen;
    std::vector<UINT> v;
    seen = &v;
    struct P {
        static LRESULT CALLBACK mouse(int c, WPARAM w, LPARAM l)
        {
            auto* mh = reinterpret_cast<MOUSEHOOKSTRUCT*>(l);
            // Recorded before the decision below, so the list also holds the message that is
            // swallowed.
            if (c == HC_ACTION && mh->hwnd) seen->push_back(static_cast<UINT>(w));
            // A nonzero result removes the right button's message from what the caller receives.
            return w == WM_RBUTTONDOWN ? 1 : CallNextHookEx(nullptr, c, w, l);
        }
    };
    std::thread t([&] {
        HWND h = makeTop(WS_POPUP);
        HHOOK k = SetWindowsHookExA(WH_MOUSE, P::mouse, nullptr, 0);
        PostMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
        PostMessageA(h, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(1, 1));
        PostMessageA(h, WM_USER, 0, 0);
        MSG m;
        std::vector<UINT> got;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) got.push_back(m.message);
        // The swallowed press is missing here, while the hook's own list, checked after the join,
        // has it. WM_USER is no mouse message and does not reach the hook.
        EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONDOWN, WM_USER}));
        UnhookWindowsHookEx(k);
        DestroyWindow(h);
    });
    t.join();
    EXPECT_EQ(v, (std::vector<UINT>{WM_LBUTTONDOWN, WM_RBUTTONDOWN}));
}

TEST_F(MessageTest, TimersFireAndStop)
{
    HWND h = makeTop(WS_POPUP);
    EXPECT_EQ(SetTimer(h, 7, 10, nullptr), 7u);
    // The log holds the ticks of each timer of the window; wParam carries the id that tells them
    // apart.
    auto ticks = [&](WPARAM id) {
        size_t n = 0;
        for (auto& e : logOf(h, WM_TIMER))
            if (e.wp == id) ++n;
        return n;
    };
    // Three ticks show that the timer repeats without being set again.
    EXPECT_TRUE(pumpUntil([&] { return ticks(7) >= 3; }));
    EXPECT_TRUE(KillTimer(h, 7));
    // Nothing is left to stop, so the second call fails.
    EXPECT_FALSE(KillTimer(h, 7));
    size_t after = ticks(7);
    SetTimer(h, 8, 10, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return ticks(8) >= 3; }));
    // Timer 8 has ticked three times in the meantime, time enough for timer 7 to show itself if it
    // still ran.
    EXPECT_EQ(ticks(7), after);
    // Destroying the window ends its timers.
    DestroyWindow(h);
    EXPECT_FALSE(KillTimer(h, 8));
}

std::atomic<int> g_procCalls{0};
// Runs on the thread that dispatches WM_TIMER, so the quit on the third call goes to that thread's
// own loop.
void CALLBACK timerProc(HWND, UINT msg, UINT_PTR, DWORD)
{
    if (msg == WM_TIMER && ++g_procCalls == 3) PostQuitMessage(0);
}
std::atomic<int> g_forged{0};
// Its address is posted in a forged WM_TIMER, and it must not be called.
void CALLBACK forgedProc(HWND, UINT, UINT_PTR, DWORD)
{
    ++g_forged;
}

TEST_F(MessageTest, ThreadTimerWithProcedure)
{
    g_procCalls = 0;
    std::thread t([] {
        // Without a window the id passed in is not used. The one returned is new and is needed to
        // stop the timer.
        UINT_PTR id = SetTimer(nullptr, 0, 10, timerProc);
        ASSERT_NE(id, 0u);
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
        // Exact, since the third call asks for the quit that ends the loop.
        EXPECT_EQ(g_procCalls.load(), 3);
        // The end of the loop does not stop the timer, so it can still be found and killed.
        EXPECT_TRUE(KillTimer(nullptr, id));

        // A posted WM_TIMER naming some function is no way to call it.
        HWND h = makeTop(WS_POPUP);
        PostMessageA(h, WM_TIMER, 5, reinterpret_cast<LPARAM>(&forgedProc));
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        DestroyWindow(h);
    });
    t.join();
    EXPECT_EQ(g_forged.load(), 0);
}

TEST_F(MessageTest, WaitingForMessagesAndObjects)
{
    // Manual reset and not signalled at first, so the worker's first wait blocks until SetEvent.
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::promise<DWORD> tidP;
    std::atomic<int> stage{0};
    std::thread t([&] {
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE); // makes the queue
        // Published after the queue exists; a thread message posted earlier could fail.
        tidP.set_value(GetCurrentThreadId());
        EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
        // The main thread posts after seeing this. A message that came sooner could end the first
        // wait with WAIT_OBJECT_0 + 1 instead.
        stage = 1;
        // With no handles the code for "message" is WAIT_OBJECT_0 + 0, the same number that meant
        // the event in the wait above.
        EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
        EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
        EXPECT_TRUE(WaitMessage());
        EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
        EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
        // Both messages have been taken, so nothing ends the wait but its 10 ms limit.
        EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT), WAIT_TIMEOUT);
    });
    DWORD tid = tidP.get_future().get();
    SetEvent(ev);
    while (stage.load() == 0) std::this_thread::yield();
    PostThreadMessageA(tid, WM_USER + 1, 0, 0);
    PostThreadMessageA(tid, WM_USER + 2, 0, 0);
    t.join();
    // After the join, as the worker waits on this handle.
    CloseHandle(ev);
}

TEST_F(MessageTest, RegisteredNumbers)
{
    UINT a = RegisterWindowMessageA("KvTest.Message.One");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    // Names are compared without regard to case.
    EXPECT_EQ(RegisterWindowMessageA("kvtest.MESSAGE.one"), a);
    UINT b = RegisterWindowMessageA("KvTest.Message.Two");
    EXPECT_NE(b, a);
    EXPECT_GE(b, 0xC000u);
    // Clipboard formats share the numbers.
    EXPECT_EQ(RegisterClipboardFormatA("KVTEST.message.two"), b);
    char name[64];
    // The length without the terminating null. The spelling is that of the first registration, not
    // the capitals used in the line above.
    EXPECT_EQ(GetClipboardFormatNameA(b, name, sizeof name), 18);
    EXPECT_STREQ(name, "KvTest.Message.Two");
    // A buffer of 7 holds six characters and the null, so the name is cut to "KvTest" and 6
    // returned.
    EXPECT_EQ(GetClipboardFormatNameA(b, name, 7), 6);
    EXPECT_STREQ(name, "KvTest");
    // CF_TEXT is a predefined format, which has no registered name.
    EXPECT_EQ(GetClipboardFormatNameA(CF_TEXT, name, sizeof name), 0);
    SetLastError(0);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
    // The same number from another thread.
    UINT other = 0;
    std::thread t([&] { other = RegisterWindowMessageA("KvTest.Message.One"); });
    t.join();
    EXPECT_EQ(other, a);
}

} // namespace

namespace {

// What one test run of the CBT hook records and how the hook should behave. Both window procedures
// and the hook write to it through g_cbt.
struct CbtLog {
    std::vector<UINT> classMessages;    // what the class procedure saw
    std::vector<UINT> subclassMessages; // what the procedure put in by the hook saw
    std::vector<std::pair<int, HWND>> codes;
    // Titles the hook acts on: it refuses to create a window with the first and to destroy one
    // with the second.
    std::string refuseName, keepName;
    HHOOK hook = nullptr;
};
CbtLog* g_cbt = nullptr;
// The procedure that the hook replaced, to which the subclass procedure passes everything on.
WNDPROC g_cbtClassProc = nullptr;

LRESULT CALLBACK cbtClassProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (g_cbt) g_cbt->classMessages.push_back(m);
    return DefWindowProcA(h, m, w, l);
}

// Records and then calls the procedure it replaced, so a message that comes through here appears
// in both lists. One sent straight to the class procedure would appear in classMessages alone.
LRESULT CALLBACK cbtSubclassProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (g_cbt) g_cbt->subclassMessages.push_back(m);
    return CallWindowProcA(g_cbtClassProc, h, m, w, l);
}

// For both codes handled here w is the window. A nonzero result refuses the action, and the other
// codes are merely recorded and passed on.
LRESULT CALLBACK cbtHook(int code, WPARAM w, LPARAM l)
{
    auto h = reinterpret_cast<HWND>(w);
    g_cbt->codes.emplace_back(code, h);
    if (code == HCBT_CREATEWND) {
        auto* c = reinterpret_cast<CBT_CREATEWNDA*>(l);
        std::string name = c->lpcs->lpszName ? c->lpcs->lpszName : "";
        // Checked before the window is touched, so a refused one is not subclassed.
        if (name == g_cbt->refuseName) return 1;
        // Taken over before the first message, and made wider.
        g_cbtClassProc =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(cbtSubclassProc)));
        // The creation data may be changed in place: the window is asked for with a width of 50
        // and gets 123.
        c->lpcs->cx = 123;
    }
    if (code == HCBT_DESTROYWND) {
        char name[32] = {};
        GetWindowTextA(h, name, sizeof name);
        if (name == g_cbt->keepName) return 1;
    }
    return CallNextHookEx(g_cbt->hook, code, w, l);
}

} // namespace

TEST_F(MessageTest, CbtHookSeesCreationFirstAndMayRefuseOrKeepWindows)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = cbtClassProc;
    wc.lpszClassName = "KvCbtTest";
    RegisterClassA(&wc);
    CbtLog log;
    log.refuseName = "refuse";
    log.keepName = "keep";
    g_cbt = &log;
    log.hook = SetWindowsHookExA(WH_CBT, cbtHook, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(log.hook);

    HWND h = CreateWindowExA(0, "KvCbtTest", "made", WS_POPUP, 10, 10, 50, 40, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    ASSERT_FALSE(log.codes.empty());
    // The handle already exists when the hook is called and is the one CreateWindowExA later
    // returns.
    EXPECT_EQ(log.codes[0], std::make_pair(int(HCBT_CREATEWND), h));
    // Every message of creation went through the procedure the hook put in.
    EXPECT_TRUE(log.classMessages == log.subclassMessages);
    // Two lists without any entry would be equal as well, so these checks make sure the messages
    // of creation are in them.
    EXPECT_NE(std::find(log.subclassMessages.begin(), log.subclassMessages.end(), UINT(WM_NCCREATE)),
              log.subclassMessages.end());
    EXPECT_NE(std::find(log.subclassMessages.begin(), log.subclassMessages.end(), UINT(WM_CREATE)),
              log.subclassMessages.end());
    RECT r{};
    GetWindowRect(h, &r);
    EXPECT_EQ(r.right - r.left, 123);
    // The height was not changed by the hook and stays as requested.
    EXPECT_EQ(r.bottom - r.top, 40);

    // Refused: no window and not one message to the class.
    log.classMessages.clear();
    EXPECT_EQ(CreateWindowExA(0, "KvCbtTest", "refuse", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_TRUE(log.classMessages.empty());

    // Kept: DestroyWindow fails and the window stays.
    HWND kept = CreateWindowExA(0, "KvCbtTest", "keep", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(DestroyWindow(kept));
    EXPECT_TRUE(IsWindow(kept));
    // Must come before the destruction, since the hook would go on refusing to let this window go.
    UnhookWindowsHookEx(log.hook);
    EXPECT_TRUE(DestroyWindow(kept));
    EXPECT_TRUE(DestroyWindow(h));
    // Cleared after the windows are gone and before log, a local, ends. Both window procedures
    // test the pointer before they write.
    g_cbt = nullptr;
    UnregisterClassA("KvCbtTest", nullptr);
}
