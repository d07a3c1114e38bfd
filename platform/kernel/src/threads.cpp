// Threads and thread-local storage slots.
#include "current_thread.h"
#include "kernel_objects.h"

#include <errno.h>
#include <fenv.h>
#include <limits.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <vector>

namespace kv {

DWORD currentTid()
{
    thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
    return tid;
}

struct ThreadObj : Waitable {
    ThreadObj() : Waitable(ObjType::Thread) {}
    bool signaled(DWORD) const override { return done; }
    // All fields under waitMutex().
    DWORD tid = 0;
    bool started = false;
    bool suspended = false;
    bool done = false;
    DWORD exitCode = STILL_ACTIVE;
    std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
};

namespace {

thread_local ThreadObj* tSelf = nullptr;
thread_local int tForeignPriority = THREAD_PRIORITY_NORMAL;

struct StartBlock {
    std::shared_ptr<ThreadObj> thread;
};

void markFinished(ThreadObj* thread)
{
    {
        std::lock_guard g(waitMutex());
        thread->done = true;
    }
    waitCv().notify_all();
}

// A thread has ended, for those who wait on it, once its thread-locals are
// destroyed too (they may call into a library the waiter then unloads): a
// key's destructor runs after them, however the thread ends (return or
// ExitThread).
void finishKeyed(void* holder)
{
    auto* self = static_cast<std::shared_ptr<ThreadObj>*>(holder);
    markFinished(self->get());
    delete self;
}

pthread_key_t finishKey()
{
    static const pthread_key_t key = [] {
        pthread_key_t k{};
        return pthread_key_create(&k, &finishKeyed) == 0 ? k : pthread_key_t(-1);
    }();
    return key;
}

// Marks the thread finished when it could not be keyed (no key left).
struct FinishGuard {
    ThreadObj* thread;
    ~FinishGuard()
    {
        if (thread) markFinished(thread);
    }
};

void* threadMain(void* arg)
{
    std::shared_ptr<ThreadObj> self = std::move(static_cast<StartBlock*>(arg)->thread);
    delete static_cast<StartBlock*>(arg);
    // Win32 threads start with the default floating-point state.
    fesetenv(FE_DFL_ENV);
    tSelf = self.get();
    {
        std::unique_lock lk(waitMutex());
        self->tid = currentTid();
        self->started = true;
        waitCv().notify_all();
        waitCv().wait(lk, [&] { return !self->suspended; });
    }
    auto* holder = new std::shared_ptr<ThreadObj>(self);
    const bool keyed = finishKey() != pthread_key_t(-1) && pthread_setspecific(finishKey(), holder) == 0;
    if (!keyed) delete holder;
    FinishGuard guard{keyed ? nullptr : self.get()};
    DWORD code = self->start(self->parameter);
    std::lock_guard g(waitMutex());
    self->exitCode = code;
    return nullptr;
}

} // namespace

ThreadObj* currentThreadObject()
{
    return tSelf;
}

} // namespace kv

using namespace kv;

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId)
{
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObj>();
    thread->start = lpStartAddress;
    thread->parameter = lpParameter;
    thread->suspended = (dwCreationFlags & CREATE_SUSPENDED) != 0;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (dwStackSize) {
        SIZE_T size =
            dwStackSize < static_cast<SIZE_T>(PTHREAD_STACK_MIN) ? static_cast<SIZE_T>(PTHREAD_STACK_MIN) : dwStackSize;
        size = (size + 4095) & ~SIZE_T(4095);
        pthread_attr_setstacksize(&attr, size);
    }
    auto* block = new StartBlock{thread};
    pthread_t pt;
    int rc = pthread_create(&pt, &attr, threadMain, block);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete block;
        SetLastError(rc == EAGAIN ? ERROR_NO_SYSTEM_RESOURCES : kvErrorFromErrno(rc));
        return nullptr;
    }
    {
        std::unique_lock lk(waitMutex());
        waitCv().wait(lk, [&] { return thread->started; });
    }
    if (lpThreadId) *lpThreadId = thread->tid;
    return addHandle(thread);
}

DWORD WINAPI ResumeThread(HANDLE hThread)
{
    auto thread = findAs<ThreadObj>(hThread, ObjType::Thread);
    if (!thread) return static_cast<DWORD>(-1);
    DWORD previous;
    {
        std::lock_guard g(waitMutex());
        previous = thread->suspended ? 1 : 0;
        thread->suspended = false;
    }
    waitCv().notify_all();
    return previous;
}

void WINAPI ExitThread(DWORD dwExitCode)
{
    if (ThreadObj* self = tSelf) {
        std::lock_guard g(waitMutex());
        self->exitCode = dwExitCode;
    }
    pthread_exit(nullptr);
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode)
{
    if (hThread == GetCurrentThread()) {
        if (lpExitCode) *lpExitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto thread = findAs<ThreadObj>(hThread, ObjType::Thread);
    if (!thread) return FALSE;
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard g(waitMutex());
    *lpExitCode = thread->done ? thread->exitCode : STILL_ACTIVE;
    return TRUE;
}

DWORD WINAPI GetCurrentThreadId()
{
    return currentTid();
}

DWORD WINAPI GetThreadId(HANDLE Thread)
{
    if (Thread == GetCurrentThread()) return currentTid();
    auto thread = findAs<ThreadObj>(Thread, ObjType::Thread);
    if (!thread) return 0;
    std::lock_guard g(waitMutex());
    return thread->tid;
}

HANDLE WINAPI GetCurrentThread()
{
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));
}
HANDLE WINAPI GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}
DWORD WINAPI GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

static bool validPriority(int p)
{
    return (p >= THREAD_PRIORITY_LOWEST && p <= THREAD_PRIORITY_HIGHEST) || p == THREAD_PRIORITY_IDLE ||
           p == THREAD_PRIORITY_TIME_CRITICAL;
}

namespace {

// The nice value of a priority, over the process's own (read once: the
// value every thread starts with).
int niceOf(int priority)
{
    static const int base = [] {
        errno = 0;
        const int n = getpriority(PRIO_PROCESS, 0);
        return errno ? 0 : n;
    }();
    int n = base;
    switch (priority) {
    case THREAD_PRIORITY_IDLE: return 19;
    case THREAD_PRIORITY_LOWEST: n = base + 10; break;
    case THREAD_PRIORITY_BELOW_NORMAL: n = base + 5; break;
    case THREAD_PRIORITY_ABOVE_NORMAL: n = base - 5; break;
    case THREAD_PRIORITY_HIGHEST: n = base - 10; break;
    case THREAD_PRIORITY_TIME_CRITICAL: return -20;
    default: break;
    }
    return n < -20 ? -20 : n > 19 ? 19 : n;
}

// Linux schedules threads by their own nice value. Raising a priority may
// be refused to an unprivileged process; the priority is remembered anyway,
// as the call never fails for a valid priority on the desktop it replaces.
void applyNice(DWORD tid, int priority)
{
    if (tid) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceOf(priority));
}

} // namespace

BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority)
{
    if (!validPriority(nPriority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (hThread == GetCurrentThread()) {
        if (tSelf)
            tSelf->priority = nPriority;
        else
            tForeignPriority = nPriority;
        applyNice(currentTid(), nPriority);
        return TRUE;
    }
    auto thread = findAs<ThreadObj>(hThread, ObjType::Thread);
    if (!thread) return FALSE;
    thread->priority = nPriority;
    DWORD tid = 0;
    {
        std::lock_guard g(waitMutex());
        if (!thread->done) tid = thread->tid;
    }
    applyNice(tid, nPriority);
    return TRUE;
}

int WINAPI GetThreadPriority(HANDLE hThread)
{
    if (hThread == GetCurrentThread()) return tSelf ? tSelf->priority.load() : tForeignPriority;
    auto thread = findAs<ThreadObj>(hThread, ObjType::Thread);
    if (!thread) return THREAD_PRIORITY_ERROR_RETURN;
    return thread->priority;
}

// ---- TLS slots ----

namespace {

constexpr DWORD kTlsSlots = 1088;

struct TlsSlots {
    std::mutex lock;
    std::atomic<bool> used[kTlsSlots] = {};
    // Bumped on every TlsAlloc so that values stored under an earlier owner
    // of the index read back as 0.
    std::atomic<DWORD> generation[kTlsSlots] = {};
};

TlsSlots& slots()
{
    static auto* s = new TlsSlots;
    return *s;
}

struct TlsValue {
    DWORD generation = 0;
    LPVOID value = nullptr;
};
// A thread's values. The table itself is a plain pointer, so it is still
// readable after the thread's C++ thread-locals are destroyed: at process exit
// a library's unload hook may clear its slot after the main thread's
// thread-locals are gone. The owner frees the table and marks it gone; from
// then on nothing is stored and every value reads as null.
struct TlsTable {
    std::vector<TlsValue> values;
};
thread_local TlsTable* tTls = nullptr;
thread_local bool tTlsGone = false;
struct TlsTableOwner {
    ~TlsTableOwner()
    {
        delete tTls;
        tTls = nullptr;
        tTlsGone = true;
    }
};
thread_local TlsTableOwner tTlsOwner;

TlsTable* tlsTable(bool create)
{
    if (tTls || !create || tTlsGone) return tTls;
    (void)&tTlsOwner; // registers the owner's destructor on this thread
    tTls = new TlsTable;
    return tTls;
}

bool tlsValid(DWORD index)
{
    return index < kTlsSlots && slots().used[index].load(std::memory_order_acquire);
}

} // namespace

DWORD WINAPI TlsAlloc()
{
    auto& s = slots();
    std::lock_guard g(s.lock);
    for (DWORD i = 0; i < kTlsSlots; ++i) {
        if (!s.used[i]) {
            s.generation[i].fetch_add(1);
            s.used[i].store(true, std::memory_order_release);
            return i;
        }
    }
    SetLastError(ERROR_NO_MORE_ITEMS);
    return TLS_OUT_OF_INDEXES;
}

BOOL WINAPI TlsFree(DWORD dwTlsIndex)
{
    auto& s = slots();
    std::lock_guard g(s.lock);
    if (dwTlsIndex >= kTlsSlots || !s.used[dwTlsIndex]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    s.used[dwTlsIndex] = false;
    return TRUE;
}

LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex)
{
    if (!tlsValid(dwTlsIndex)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    const TlsTable* table = tlsTable(false);
    if (!table || dwTlsIndex >= table->values.size()) return nullptr;
    const TlsValue& v = table->values[dwTlsIndex];
    return v.generation == slots().generation[dwTlsIndex].load() ? v.value : nullptr;
}

BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue)
{
    if (!tlsValid(dwTlsIndex)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    TlsTable* table = tlsTable(lpTlsValue != nullptr);
    if (!table) {
        // Null needs no storage: it is what an unset slot reads. Anything else
        // cannot be kept once the thread's storage is gone.
        if (!lpTlsValue) return TRUE;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (dwTlsIndex >= table->values.size()) table->values.resize(dwTlsIndex + 1);
    table->values[dwTlsIndex] = {slots().generation[dwTlsIndex].load(), lpTlsValue};
    return TRUE;
}

// ---- the C runtime's threads ----

namespace {

struct CrtStart {
    _beginthreadex_proc_type start;
    void* argument;
};

DWORD WINAPI crtThreadMain(LPVOID parameter)
{
    const CrtStart block = *static_cast<CrtStart*>(parameter);
    delete static_cast<CrtStart*>(parameter);
    return block.start(block.argument);
}

} // namespace

uintptr_t _beginthreadex(void* security, unsigned stackSize, _beginthreadex_proc_type start, void* argument,
                         unsigned initFlags, unsigned* threadId)
{
    if (!start) {
        errno = EINVAL;
        return 0;
    }
    auto* block = new (std::nothrow) CrtStart{start, argument};
    if (!block) {
        errno = ENOMEM;
        return 0;
    }
    DWORD id = 0;
    HANDLE thread =
        CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(security), stackSize, crtThreadMain, block, initFlags, &id);
    if (!thread) {
        delete block;
        errno = EAGAIN;
        return 0;
    }
    if (threadId) *threadId = id;
    return reinterpret_cast<uintptr_t>(thread);
}

void _endthreadex(unsigned exitCode)
{
    ExitThread(exitCode);
}
