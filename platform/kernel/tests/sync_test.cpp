/*
 * Tests the Win32-style threading and synchronisation calls: threads, events, waits, mutexes,
 * semaphores, critical sections, thread-local slots, interlocked operations, last-error values and
 * handle duplication. Many tests start a small thread routine, hand it a handle or a pointer to a
 * probe on the test's stack, and read the outcome from that probe or from the thread's exit code.
 * The test therefore has to wait for its threads before it reads results or returns. Events and
 * semaphores, not sleeps, fix the order of steps between threads. Checks of GetLastError directly
 * follow the call they concern, since another call could change the value.
 */
#include "test_util.h"

#include <errno.h>
#include <sys/resource.h>

#include <atomic>
#include <vector>

namespace {

struct PingPong {
    HANDLE ping;
    HANDLE pong;
    int rounds;
    // Even while it is the thread's turn, odd while it is the main thread's: round 0 goes 0 to 1
    // in ponger, then 1 to 2 in the test.
    std::atomic<int> turns{0};
};

// Each way out has its own exit code, so a failure tells its cause: 1 for a failed wait, 2 for a
// turn out of order, 77 for all rounds done.
DWORD WINAPI ponger(LPVOID p)
{
    auto* pp = static_cast<PingPong*>(p);
    for (int i = 0; i < pp->rounds; ++i) {
        if (WaitForSingleObject(pp->ping, INFINITE) != WAIT_OBJECT_0) return 1;
        if (pp->turns.fetch_add(1) % 2 != 0) return 2; // the main thread must move between our turns
        SetEvent(pp->pong);
    }
    return 77;
}

TEST(Threads, EventPingPongAndExitCode)
{
    PingPong pp;
    // Both events are auto-reset, so each wait uses up the signal that let it through. With
    // manual-reset events the second round would pass on the first round's signal and the turns
    // would no longer alternate.
    pp.ping = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    pp.pong = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    pp.rounds = 200;
    DWORD tid = 0;
    HANDLE t = CreateThread(nullptr, 0, ponger, &pp, 0, &tid);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(tid, 0u);
    EXPECT_NE(tid, GetCurrentThreadId());
    EXPECT_EQ(GetThreadId(t), tid);
    for (int i = 0; i < pp.rounds; ++i) {
        SetEvent(pp.ping);
        ASSERT_EQ(WaitForSingleObject(pp.pong, INFINITE), WAIT_OBJECT_0);
        // This must come after the wait for pong and before the next ping, or ponger would find an
        // odd count and quit with 2.
        pp.turns.fetch_add(1);
    }
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 77u);
    // Each side adds one per round: 200 + 200 = 400.
    EXPECT_EQ(pp.turns.load(), 2 * pp.rounds);
    EXPECT_TRUE(CloseHandle(t));
    EXPECT_TRUE(CloseHandle(pp.ping));
    EXPECT_TRUE(CloseHandle(pp.pong));
}

// The parameter is the event handle itself, not a pointer to one. Leaving through ExitThread
// instead of a return lets the caller check that this route sets the exit code as well.
DWORD WINAPI waitThenExit(LPVOID p)
{
    WaitForSingleObject(static_cast<HANDLE>(p), INFINITE);
    ExitThread(5);
}

TEST(Threads, StillActiveUntilDoneAndExitThreadCode)
{
    // The thread cannot end before go is set, so the STILL_ACTIVE and WAIT_TIMEOUT checks do not
    // depend on timing.
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0, waitThenExit, go, 0, nullptr);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 5u);
    CloseHandle(t);
    CloseHandle(go);
}

DWORD WINAPI recordId(LPVOID p)
{
    *static_cast<DWORD*>(p) = GetCurrentThreadId();
    return 0;
}

TEST(Threads, SuspendedThreadRunsAfterResume)
{
    DWORD seen = 0, tid = 0;
    HANDLE t = CreateThread(nullptr, 0, recordId, &seen, CREATE_SUSPENDED, &tid);
    // A suspended thread has not ended, so its handle is not signalled.
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    // ResumeThread returns the suspend count from before the call: 1 here, which drops to 0 and
    // lets the thread run.
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    // Reading seen needs no lock because the wait above has already seen the thread end.
    EXPECT_EQ(seen, tid);
    EXPECT_EQ(ResumeThread(t), 0u);
    CloseHandle(t);
}

TEST(Threads, PriorityIsRemembered)
{
    // Parking the thread on an event keeps it alive while its priority is read and changed.
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0, waitThenExit, go, 0, nullptr);
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_BELOW_NORMAL);
    // 42 is not one of the thread priority levels, so it must be refused with a parameter error.
    EXPECT_FALSE(SetThreadPriority(t, 42));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
    // The test runs on the runner's own thread, so the raised priority is put back for the tests
    // that follow.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    SetEvent(go);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    CloseHandle(go);
}

struct NiceProbe {
    HANDLE go;
    // Two values outside the nice range of -20 to 19 mark failures: 1000 means the thread never
    // stored a result, 2000 that getpriority failed.
    std::atomic<int> nice{1000};
};

unsigned WINAPI reportNiceThenExit(void* p)
{
    auto* probe = static_cast<NiceProbe*>(p);
    WaitForSingleObject(probe->go, INFINITE);
    // getpriority may return -1 as a real nice value, so only errno, cleared beforehand, tells an
    // error from a result.
    errno = 0;
    const int n = getpriority(PRIO_PROCESS, 0);
    probe->nice = errno ? 2000 : n;
    return 31;
}

// The C runtime's threads are kernel threads with the routine's result as
// exit code; a priority below normal is a higher nice value for the thread.
TEST(Threads, CrtThreadExitCodeAndBelowNormalNice)
{
    errno = 0;
    // The starting nice value is measured rather than taken as 0, so the test also holds when the
    // whole run was started with another one.
    const int base = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    NiceProbe probe;
    probe.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    unsigned id = 0;
    auto t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, reportNiceThenExit, &probe, 0, &id));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(GetThreadId(t), id);
    // The priority is set while the thread still waits on go, so the nice value it reads
    // afterwards must show the change.
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_BELOW_NORMAL));
    SetEvent(probe.go);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 31u);
    // Below normal adds 5, capped at the highest nice value, 19: a base of 0 gives 5, a base of 16
    // gives 19 and not 21.
    EXPECT_EQ(probe.nice.load(), base + 5 > 19 ? 19 : base + 5);
    CloseHandle(t);
    CloseHandle(probe.go);
    errno = 0;
    // A missing routine is reported the C runtime's way, by a result of 0 and errno, not through
    // GetLastError.
    EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(errno, EINVAL);
}

struct Waker {
    HANDLE event;
    HANDLE woken; // semaphore: one count per thread that got through
};

// The semaphore is released only after a successful wait, so its count is the number of threads
// the event has let through.
DWORD WINAPI waitOnce(LPVOID p)
{
    auto* w = static_cast<Waker*>(p);
    if (WaitForSingleObject(w->event, INFINITE) != WAIT_OBJECT_0) return 1;
    ReleaseSemaphore(w->woken, 1, nullptr);
    return 0;
}

TEST(Events, AutoResetWakesExactlyOneWaiterPerSet)
{
    // The semaphore starts empty and its limit of 10 leaves ample room for the three threads, so
    // no release is refused.
    Waker w{CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateSemaphoreA(nullptr, 0, 10, nullptr)};
    HANDLE threads[3];
    for (auto& t : threads) t = CreateThread(nullptr, 0, waitOnce, &w, 0, nullptr);
    for (int round = 1; round <= 3; ++round) {
        SetEvent(w.event);
        // Waiting here makes sure that one thread has already taken the signal; polling the event
        // sooner could steal it from the waiters.
        ASSERT_EQ(WaitForSingleObject(w.woken, INFINITE), WAIT_OBJECT_0);
        // The one signal was consumed: no second thread may pass on it.
        EXPECT_EQ(WaitForSingleObject(w.event, 0), WAIT_TIMEOUT);
        // A count left here would mean that two threads passed on one signal.
        EXPECT_EQ(WaitForSingleObject(w.woken, 0), WAIT_TIMEOUT);
    }
    // Three rounds let three threads through, one each, so all of them can end.
    EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    for (auto t : threads) CloseHandle(t);
    CloseHandle(w.event);
    CloseHandle(w.woken);
}

TEST(Events, ManualResetReleasesAllUntilReset)
{
    // With a manual-reset event a single SetEvent is enough for all three threads, including one
    // that only begins to wait after it.
    Waker w{CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateSemaphoreA(nullptr, 0, 10, nullptr)};
    HANDLE threads[3];
    for (auto& t : threads) t = CreateThread(nullptr, 0, waitOnce, &w, 0, nullptr);
    SetEvent(w.event);
    EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(w.event, 0), WAIT_OBJECT_0); // still set
    EXPECT_TRUE(ResetEvent(w.event));
    EXPECT_EQ(WaitForSingleObject(w.event, 0), WAIT_TIMEOUT);
    for (auto t : threads) CloseHandle(t);
    CloseHandle(w.event);
    CloseHandle(w.woken);
}

TEST(Events, InitialStateAndNamedSharing)
{
    HANDLE a = CreateEventA(nullptr, TRUE, TRUE, "kv-test-event");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // The FALSE initial state has no effect because the name already exists; the event stays set,
    // as the wait on b shows.
    HANDLE b = CreateEventA(nullptr, TRUE, FALSE, "kv-test-event");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_NE(a, b);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0); // same object, already set
    // Resetting through one handle is seen through the other, which proves that the two share one
    // object.
    ResetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    HANDLE c = OpenEventA(EVENT_ALL_ACCESS, FALSE, "kv-test-event");
    EXPECT_NE(c, nullptr);
    CloseHandle(a);
    CloseHandle(b);
    CloseHandle(c);
    // The name lives as long as the object, and the last of its three handles has just been
    // closed.
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "kv-test-event"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Waits, TimeoutsAndBadHandles)
{
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(never, 0), WAIT_TIMEOUT);
    // Unlike the zero timeout above, which only polls, this wait has to block and then run out.
    EXPECT_EQ(WaitForSingleObject(never, 20), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(never));
    // A closed handle is an error, never a crash, and stays one.
    EXPECT_EQ(WaitForSingleObject(never, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(never));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(never));
    // A value that was never handed out as a handle, and null below, must fail the wait in the
    // same way as a closed handle.
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x12345), 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    // An empty list is a wrong argument, not a bad handle, hence the different error code.
    EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Waits, MultipleAnyAndAll)
{
    // Manual-reset events keep their state through a successful wait, so the checks below can poll
    // the same events repeatedly.
    HANDLE e[3] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr),
                   CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(e[2]);
    // A wait for any adds the index of the signalled handle to WAIT_OBJECT_0, so e[2] alone gives
    // 2.
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_TIMEOUT);
    SetEvent(e[0]);
    SetEvent(e[1]);
    // With several handles signalled the lowest index wins: the answer is 0 although e[2] was set
    // first.
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_OBJECT_0);
    for (auto h : e) CloseHandle(h);
}

// The wait result becomes the exit code, which is how the test learns what a thread other than the
// owner gets. The zero timeout keeps it from blocking on a held mutex.
DWORD WINAPI tryMutex(LPVOID p)
{
    return WaitForSingleObject(static_cast<HANDLE>(p), 0);
}

// Returns while still owning the mutex; ending this way is what abandons it.
DWORD WINAPI takeMutexAndQuit(LPVOID p)
{
    return WaitForSingleObject(static_cast<HANDLE>(p), INFINITE);
}

TEST(Mutexes, RecursiveOwnershipAndRelease)
{
    // Created already owned, so the wait below raises the hold count to 2. Two releases then
    // succeed and a third fails because the caller no longer owns it.
    HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); // the owner enters again
    DWORD code = 0;
    HANDLE t = CreateThread(nullptr, 0, tryMutex, m, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, WAIT_TIMEOUT);
    CloseHandle(t);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    // The same probe that timed out before now gets the mutex, which shows that the second release
    // really freed it.
    t = CreateThread(nullptr, 0, tryMutex, m, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, WAIT_OBJECT_0);
    CloseHandle(t);
    CloseHandle(m);
}

TEST(Mutexes, OwnerEndingWithoutReleaseAbandonsIt)
{
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0, takeMutexAndQuit, m, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    // WAIT_ABANDONED still grants ownership, so the release that follows must succeed.
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); // no longer abandoned
    ReleaseMutex(m);
    CloseHandle(m);
}

// The parameter points to two mutex handles. The loop's locks and releases balance out, so the
// thread holds nothing until the two last waits, and it ends owning both.
DWORD WINAPI relockThenQuit(LPVOID p)
{
    auto* m = static_cast<HANDLE*>(p);
    for (int i = 0; i < 100; ++i) {
        WaitForSingleObject(m[0], INFINITE);
        ReleaseMutex(m[0]);
    }
    WaitForSingleObject(m[1], INFINITE);
    WaitForSingleObject(m[0], INFINITE);
    return 0;
}

// A thread that took one mutex many times and ends holding it and another
// abandons both.
TEST(Mutexes, RelockedManyTimesStillAbandoned)
{
    HANDLE m[2] = {CreateMutexA(nullptr, FALSE, nullptr), CreateMutexA(nullptr, FALSE, nullptr)};
    HANDLE t = CreateThread(nullptr, 0, relockThenQuit, m, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    for (HANDLE h : m) {
        EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_ABANDONED);
        ReleaseMutex(h);
        CloseHandle(h);
    }
}

TEST(Semaphores, CountsAndLimit)
{
    // Starts at 2 of at most 3, so two waits succeed and the third finds the count at 0.
    HANDLE s = CreateSemaphoreA(nullptr, 2, 3, nullptr);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    // Goes from 0 straight to the limit of 3 and reports the count before the release.
    EXPECT_TRUE(ReleaseSemaphore(s, 3, &previous));
    EXPECT_EQ(previous, 0);
    // A fourth count would pass the limit, so the release is refused.
    EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    // An initial count above the maximum is refused at creation.
    EXPECT_EQ(CreateSemaphoreA(nullptr, 4, 3, nullptr), nullptr);
    CloseHandle(s);
}

struct CsProbe {
    CRITICAL_SECTION* cs;
    BOOL got;
};

DWORD WINAPI tryEnter(LPVOID p)
{
    auto* probe = static_cast<CsProbe*>(p);
    probe->got = TryEnterCriticalSection(probe->cs);
    // The section belongs to the thread that entered it, so this thread must leave it before it
    // ends or it would stay locked.
    if (probe->got) LeaveCriticalSection(probe->cs);
    return 0;
}

// Tries the section from a new thread, because a try by the owner succeeds recursively and would
// say nothing about exclusion. The probe is on this stack, so the wait must finish before the
// function returns.
BOOL probeFromOtherThread(CRITICAL_SECTION* cs)
{
    CsProbe probe{cs, -1};
    HANDLE t = CreateThread(nullptr, 0, tryEnter, &probe, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    return probe.got;
}

TEST(CriticalSections, RecursiveAndExclusive)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    // One Enter and one successful Try by the same thread make 2, so two leaves are needed before
    // another thread can get in.
    EXPECT_EQ(cs.RecursionCount, 2);
    EXPECT_FALSE(probeFromOtherThread(&cs));
    LeaveCriticalSection(&cs);
    EXPECT_FALSE(probeFromOtherThread(&cs)); // still held once
    LeaveCriticalSection(&cs);
    EXPECT_TRUE(probeFromOtherThread(&cs));
    DeleteCriticalSection(&cs);
}

struct TlsProbe {
    DWORD index;
    void* seenAtStart;
    void* seenAfterSet;
};

DWORD WINAPI tlsThread(LPVOID p)
{
    auto* probe = static_cast<TlsProbe*>(p);
    probe->seenAtStart = TlsGetValue(probe->index);
    int local = 0;
    TlsSetValue(probe->index, &local);
    // The pointer refers to a local that is gone once the thread ends, so the test may only
    // compare it with null, not follow it.
    probe->seenAfterSet = TlsGetValue(probe->index) == &local ? &local : nullptr;
    return 0;
}

TEST(Tls, ValuesArePerThreadAndStartAtZero)
{
    DWORD index = TlsAlloc();
    ASSERT_NE(index, TLS_OUT_OF_INDEXES);
    int mine = 0;
    EXPECT_TRUE(TlsSetValue(index, &mine));
    // seenAtStart begins as a non-null pointer, so finding null later proves that the thread
    // stored it.
    TlsProbe probe{index, &mine, nullptr};
    HANDLE t = CreateThread(nullptr, 0, tlsThread, &probe, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    EXPECT_EQ(probe.seenAtStart, nullptr);
    EXPECT_NE(probe.seenAfterSet, nullptr);
    // The other thread's store into the same index must not have reached this thread's value.
    EXPECT_EQ(TlsGetValue(index), &mine);
    // A non-zero error is planted first, so the ERROR_SUCCESS check below cannot pass on a value
    // that was zero all along.
    SetLastError(123);
    TlsSetValue(index, nullptr);
    EXPECT_EQ(TlsGetValue(index), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)); // a stored 0 is no failure
    // The slot is freed while it holds a value, so the later null from the reused index shows that
    // the old one was dropped.
    TlsSetValue(index, &mine);
    EXPECT_TRUE(TlsFree(index));
    EXPECT_EQ(TlsGetValue(index), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(TlsFree(index));
    EXPECT_FALSE(TlsSetValue(TLS_OUT_OF_INDEXES, nullptr));
    // A reused index starts at zero again.
    DWORD again = TlsAlloc();
    ASSERT_EQ(again, index); // the lowest free index comes back
    EXPECT_EQ(TlsGetValue(again), nullptr);
    TlsFree(again);
}

// A thread-local destroyed after the thread's own storage of slot values
// (it was made first), clearing its slot as a library's unload hook does at
// process exit: the slot reads null, a null store succeeds, nothing else is
// kept, and nothing touches the freed storage.
struct LateTlsUser {
    // With this default the destructor does nothing on a thread that never filled in the object,
    // where the three pointers are null.
    DWORD index = TLS_OUT_OF_INDEXES;
    BOOL* clearedOk = nullptr;
    BOOL* keptOther = nullptr;
    bool* readNull = nullptr;
    ~LateTlsUser()
    {
        if (index == TLS_OUT_OF_INDEXES) return;
        *clearedOk = TlsSetValue(index, nullptr);
        *readNull = TlsGetValue(index) == nullptr;
        int other = 0;
        *keptOther = TlsSetValue(index, &other);
    }
};
thread_local LateTlsUser tLateUser;

struct LateTlsProbe {
    // The three results start as the opposite of what the test expects, so a destructor that never
    // ran fails every check.
    DWORD index;
    BOOL clearedOk = FALSE;
    BOOL keptOther = TRUE;
    bool readNull = false;
};

DWORD WINAPI lateTlsThread(LPVOID p)
{
    auto* probe = static_cast<LateTlsProbe*>(p);
    tLateUser.index = probe->index; // made before the slot storage: destroyed after it
    tLateUser.clearedOk = &probe->clearedOk;
    tLateUser.keptOther = &probe->keptOther;
    tLateUser.readNull = &probe->readNull;
    // Static, so the address left in the slot stays valid after the thread's stack is gone.
    static int value = 0;
    TlsSetValue(probe->index, &value);
    return 0;
}

TEST(Tls, SlotsClearedAfterTheThreadsStorageIsGone)
{
    LateTlsProbe probe{TlsAlloc()};
    ASSERT_NE(probe.index, TLS_OUT_OF_INDEXES);
    HANDLE t = CreateThread(nullptr, 0, lateTlsThread, &probe, 0, nullptr);
    // The destructor writes into probe while the thread ends, so the checks rely on this wait
    // returning after the thread-locals are destroyed.
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    EXPECT_TRUE(probe.clearedOk);
    EXPECT_TRUE(probe.readNull);
    EXPECT_FALSE(probe.keptOther);
    TlsFree(probe.index);
}

LONG volatile gCounter = 0;

DWORD WINAPI bump(LPVOID)
{
    for (int i = 0; i < 10000; ++i) InterlockedIncrement(&gCounter);
    return 0;
}

TEST(Interlocked, ResultsAndAtomicity)
{
    LONG v = 5;
    // Increment and decrement return the new value; the exchange, add and compare calls below
    // return the old one. So adding 3 to 9 answers 9 and leaves 12.
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 11), 12); // no match, unchanged
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
    EXPECT_EQ(v, 1);
    int a = 0, b = 0;
    PVOID p = &a;
    EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
    // p holds &b, which matches the comparand, so &a goes in and the old &b comes back.
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &b), &b);
    EXPECT_EQ(p, &a);

    // Cleared here, so the total is right even when the test is repeated in one process.
    gCounter = 0;
    HANDLE t[4];
    for (auto& h : t) h = CreateThread(nullptr, 0, bump, nullptr, 0, nullptr);
    WaitForMultipleObjects(4, t, TRUE, INFINITE);
    for (auto h : t) CloseHandle(h);
    // Four threads of 10000 increments each; a lost update would leave less than 40000.
    EXPECT_EQ(gCounter, 40000);
}

DWORD WINAPI setError(LPVOID)
{
    SetLastError(999);
    // The exit code carries the thread's own last error back to the test.
    return GetLastError();
}

TEST(LastError, IsPerThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    HANDLE t = CreateThread(nullptr, 0, setError, nullptr, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    CloseHandle(t);
    EXPECT_EQ(code, 999u);
    // The value also has to survive the successful calls made on this thread since it was set.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(Handles, DuplicateSharesTheObject)
{
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE copy = nullptr;
    EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), e, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
    // Closing the first handle must not destroy the event, because the copy still refers to it.
    EXPECT_TRUE(CloseHandle(e));
    EXPECT_TRUE(SetEvent(copy));
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(copy));
    EXPECT_TRUE(CloseHandle(GetCurrentThread())); // pseudo handles close harmlessly
}

} // namespace
