// Calls between registered threads: order, sends to oneself, threads that
// send to each other, breaks, unregistering with calls queued, the message
// hook of the main thread and the impersonation of the main thread.
#include "kmf/runtime/library.h"
#include "startup_helpers.h"
#include "win/handle.h"
#include "win/sync.h"
#include "win/thread.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Starts the library afresh for each test on the thread that runs it, so that thread is the main
// thread, and exchanges calls between it and registered workers. Most calls go through Record,
// which notes its tag and the thread it ran on in g_ran; the tests read order and place from
// there. g_ran outlives a test, so each test clears it before its calls. Worker serves its queue
// until destroyed, while the tests of breaking and unregistering script a RegisteredThread by
// hand.
class ThreadCalls : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0); }
    void TearDown() override { EXPECT_EQ(KmfDone(0), 0); }
};

using kmf_test::RegisteredThread;

// A registered worker that serves its queue until told to stop.
class Worker {
public:
    Worker()
        : thread_([this] {
              while (!stop_) ProcessIncomingCalls(1);
          })
    {}
    ~Worker()
    {
        // Stop travels through the queue, so calls posted earlier run before it, and it runs on
        // the worker's own thread, where the break has to be requested.
        PostThreadCall(thread_.id(), &Stop, reinterpret_cast<ULONG_PTR>(this), 0);
        thread_.join();
    }
    DWORD id() const { return thread_.id(); }

private:
    static LONG Stop(ULONG_PTR self, ULONG_PTR)
    {
        reinterpret_cast<Worker*>(self)->stop_ = true;
        // Without the break, ProcessIncomingCalls(1) would go back to waiting for the next call
        // and the loop would not get to look at stop_.
        BreakIncomingCalls();
        return 0;
    }
    // Declared before thread_ because members are built in this order: the thread reads stop_ as
    // soon as it starts.
    std::atomic<bool> stop_{false};
    RegisteredThread thread_;
};

std::mutex g_lock;
std::vector<std::pair<int, DWORD>> g_ran;

// The result is ten times the tag, so a sender can tell that its own call was answered: tag 4
// gives 40.
LONG Record(ULONG_PTR tag, ULONG_PTR)
{
    std::lock_guard guard(g_lock);
    g_ran.push_back({static_cast<int>(tag), GetCurrentThreadId()});
    return static_cast<LONG>(tag) * 10;
}

TEST_F(ThreadCalls, SendToSelfRunsAtOnce)
{
    g_ran.clear();
    LONG result = 0;
    EXPECT_EQ(SendThreadCall(GetCurrentThreadId(), Record, &result, 4, 0), 1);
    EXPECT_EQ(result, 40);
    ASSERT_EQ(g_ran.size(), 1u);
    EXPECT_EQ(g_ran[0].second, GetCurrentThreadId());
    EXPECT_FALSE(IsCallPending(0));
}

TEST_F(ThreadCalls, PostsRunInOrderOnTheTarget)
{
    g_ran.clear();
    Worker worker;
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(PostThreadCall(worker.id(), Record, static_cast<ULONG_PTR>(i), 0), 1);
    LONG result = 0;
    // The send returns only after its call has run, and the three posts stand ahead of it in the
    // queue, so all four entries are in g_ran by then.
    EXPECT_EQ(SendThreadCall(worker.id(), Record, &result, 4, 0), 1); // runs after the posts
    EXPECT_EQ(result, 40);
    std::lock_guard guard(g_lock);
    ASSERT_EQ(g_ran.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g_ran[i].first, i + 1);
        EXPECT_EQ(g_ran[i].second, worker.id());
    }
}

TEST_F(ThreadCalls, UnregisteredTargetGetsNothing)
{
    DWORD gone = 0;
    std::thread stranger([&] { gone = GetCurrentThreadId(); });
    stranger.join();
    g_ran.clear();
    EXPECT_EQ(PostThreadCall(gone, Record, 1, 0), 0);
    EXPECT_EQ(SendThreadCall(gone, Record, nullptr, 1, 0), 0);
    EXPECT_TRUE(g_ran.empty());
}

DWORD g_mainId = 0;

// Runs on the worker: Record returns 70 for tag 7, so the outer sender gets 71, or -1 when the
// inner send fails.
LONG SendBackToMain(ULONG_PTR, ULONG_PTR)
{
    LONG inner = 0;
    // The main thread is itself waiting in SendThreadCall for this call.
    if (!SendThreadCall(g_mainId, Record, &inner, 7, 0)) return -1;
    return inner + 1;
}

TEST_F(ThreadCalls, ThreadsSendingToEachOtherDoNotLockUp)
{
    g_ran.clear();
    g_mainId = GetCurrentThreadId();
    Worker worker;
    LONG result = 0;
    EXPECT_EQ(SendThreadCall(worker.id(), SendBackToMain, &result, 0, 0), 1);
    EXPECT_EQ(result, 71);
    ASSERT_EQ(g_ran.size(), 1u);
    EXPECT_EQ(g_ran[0].second, g_mainId); // ran on the main thread while it waited
}

LONG BreakHere(ULONG_PTR tag, ULONG_PTR)
{
    Record(tag, 0);
    BreakIncomingCalls();
    return 0;
}

// The worker holds back until all three calls are queued, so the break in the first is sure to
// leave two behind it. The second, non-waiting pass then drains them, which brings g_ran to 3.
TEST_F(ThreadCalls, BreakLeavesTheRestQueued)
{
    g_ran.clear();
    std::atomic<int> pendingAfterBreak{-1};
    std::atomic<size_t> ranAtBreak{0};
    HANDLE queued = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    RegisteredThread worker([&] {
        WaitForSingleObject(queued, INFINITE);
        ProcessIncomingCalls(1); // returns after the breaking call
        {
            std::lock_guard guard(g_lock);
            ranAtBreak = g_ran.size();
        }
        pendingAfterBreak = IsCallPending(0);
        ProcessIncomingCalls(0);
    });
    PostThreadCall(worker.id(), BreakHere, 1, 0);
    PostThreadCall(worker.id(), Record, 2, 0);
    PostThreadCall(worker.id(), Record, 3, 0);
    SetEvent(queued);
    worker.join();
    EXPECT_EQ(ranAtBreak.load(), 1u);
    EXPECT_EQ(pendingAfterBreak.load(), TRUE);
    EXPECT_EQ(g_ran.size(), 3u);
    CloseHandle(queued);
}

// IsCallPending(1) waits for the call but does not take it, so the record is still queued when the
// idle thread unregisters. Freeing it wakes the sender, whose call never ran, hence the 0.
TEST_F(ThreadCalls, SenderIsReleasedWhenTheTargetUnregisters)
{
    g_ran.clear();
    RegisteredThread idle([] {
        IsCallPending(1); // a call came: leave without serving it
    });
    std::atomic<int> sent{-1};
    RegisteredThread sender([&] { sent = SendThreadCall(idle.id(), Record, nullptr, 9, 0); });
    sender.join();
    idle.join();
    EXPECT_EQ(sent.load(), 0);
    EXPECT_TRUE(g_ran.empty());
}

TEST_F(ThreadCalls, PostToMainIsServedFromTheEventLoop)
{
    g_ran.clear();
    const DWORD mainId = GetCurrentThreadId();
    RegisteredThread worker([&] { PostThreadCall(mainId, Record, 5, 0); });
    worker.join();
    // The worker has been joined, so only this thread touches g_ran here. The bound of 200 rounds
    // turns a lost message into a failure instead of a hang.
    for (int i = 0; i < 200 && g_ran.empty(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(g_ran.size(), 1u);
    EXPECT_EQ(g_ran[0].second, mainId);
}

TEST_F(ThreadCalls, ImpersonationMakesTheWorkerTheMainThread)
{
    const DWORD mainId = GetCurrentThreadId();
    DWORD during = 0, after = 0, ranOn = 0;
    int sent = 0;
    std::thread worker([&] {
        void* token = KmfImpersonateMainThread();
        ASSERT_NE(token, nullptr);
        during = KmfGetMainThreadId();
        g_ran.clear();
        // The main thread id is now the worker's own, so this send runs Record directly on the
        // worker and never enters a queue.
        sent = SendThreadCall(KmfGetMainThreadId(), Record, nullptr, 6, 0);
        ranOn = g_ran.empty() ? 0 : g_ran[0].second;
        EXPECT_EQ(KmfRevertImpersonation(token), 0);
        after = KmfGetMainThreadId();
    });
    // The id is read only after the join, when the worker has finished writing during.
    const DWORD workerId = [&] {
        worker.join();
        return during;
    }();
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(ranOn, workerId);
    EXPECT_NE(workerId, mainId);
    EXPECT_EQ(after, mainId);
}

} // namespace
