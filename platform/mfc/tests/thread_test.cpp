// Worker threads made from their run-time class: started suspended or at
// once, their exit codes after the end, auto-deletion and priorities.
#include "mfc/thread.h"

#include "win/sync.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Starts threads through AfxBeginThread and watches them through two atomic counters, since the
// thread objects run elsewhere and may delete themselves. Each test resets the counters it relies
// on before starting a thread.
std::atomic<int> g_ran{0};
std::atomic<int> g_destroyed{0};

class CountingThread : public CWinThread {
    DECLARE_DYNCREATE(CountingThread)
public:
    ~CountingThread() override { ++g_destroyed; }
    BOOL InitInstance() override { return TRUE; }
    int Run() override
    {
        ++g_ran;
        return 42;
    }
};
IMPLEMENT_DYNCREATE(CountingThread, CWinThread)

class RefusingThread : public CWinThread {
    DECLARE_DYNCREATE(RefusingThread)
public:
    // InitInstance is not overridden, and the one in CWinThread returns FALSE, so this body must
    // never run.
    int Run() override
    {
        ++g_ran;
        return 7;
    }
};
IMPLEMENT_DYNCREATE(RefusingThread, CWinThread)

class NotAThread : public CObject {
    DECLARE_DYNCREATE(NotAThread)
};
IMPLEMENT_DYNCREATE(NotAThread, CObject)

} // namespace

TEST(WorkerThread, ASuspendedThreadWaitsAndKeepsItsExitCodeWhenNotDeleted)
{
    g_ran = 0;
    g_destroyed = 0;
    CWinThread* t = AfxBeginThread(RUNTIME_CLASS(CountingThread), THREAD_PRIORITY_TIME_CRITICAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    // Set while the thread is still suspended; otherwise the object could delete itself at its end
    // and leave t and its handle dangling for the checks below.
    t->m_bAutoDelete = FALSE;
    EXPECT_EQ(t->GetThreadPriority(), THREAD_PRIORITY_TIME_CRITICAL) << "kept even where it cannot be had";
    DWORD code = 0;
    ASSERT_TRUE(::GetExitCodeThread(t->m_hThread, &code));
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    EXPECT_EQ(::WaitForSingleObject(t->m_hThread, 50), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(g_ran.load(), 0) << "suspended";
    // ResumeThread returns the previous suspend count, so 1 means that this call set the thread
    // going.
    EXPECT_EQ(t->ResumeThread(), 1u);
    ASSERT_EQ(::WaitForSingleObject(t->m_hThread, 5000), DWORD(WAIT_OBJECT_0));
    ASSERT_TRUE(::GetExitCodeThread(t->m_hThread, &code));
    EXPECT_EQ(code, 42u) << "Run's value through ExitInstance";
    EXPECT_EQ(g_ran.load(), 1);
    EXPECT_EQ(g_destroyed.load(), 0);
    delete t;
    EXPECT_EQ(g_destroyed.load(), 1);
}

TEST(WorkerThread, AnAutoDeletedThreadGoesWithItsEndAndARefusedStartSkipsRun)
{
    g_ran = 0;
    g_destroyed = 0;
    ASSERT_NE(AfxBeginThread(RUNTIME_CLASS(CountingThread)), nullptr);
    // The object may vanish at any moment, so no pointer is kept and the destructor's counter is
    // polled instead, for at most 500 x 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && g_destroyed.load() == 0; ++i) ::Sleep(10);
    EXPECT_EQ(g_ran.load(), 1);
    EXPECT_EQ(g_destroyed.load(), 1);

    g_ran = 0;
    CWinThread* refused = AfxBeginThread(RUNTIME_CLASS(RefusingThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(refused, nullptr);
    refused->m_bAutoDelete = FALSE;
    refused->ResumeThread();
    ASSERT_EQ(::WaitForSingleObject(refused->m_hThread, 5000), DWORD(WAIT_OBJECT_0));
    DWORD code = 0;
    ::GetExitCodeThread(refused->m_hThread, &code);
    // The exit code is an unsigned DWORD; the cast turns 0xFFFFFFFF back into -1.
    EXPECT_EQ(int(code), -1);
    EXPECT_EQ(g_ran.load(), 0) << "InitInstance said no";
    delete refused;

    // A run-time class not derived from CWinThread yields null instead of a thread.
    EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(NotAThread)), nullptr);
}
