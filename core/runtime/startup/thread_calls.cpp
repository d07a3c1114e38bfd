// Calls between the library's registered threads: a first-in first-out queue
// per thread with a manual-reset event, message 1125 for the main thread
// (served by a WH_GETMESSAGE hook), and synchronous calls whose senders keep
// serving their own queue while they wait.
#include "kmf/guids.h"
#include "kmf/runtime/ds_list.h"
#include "lib_state.h"
#include "win/handle.h"
#include "win/thread.h"
#include "win/user.h"

#include <new>

namespace kmf {

namespace {

// Carries a function pointer and two arguments from one thread to another in a heap-allocated
// CallRecord. PostThreadCall and SendThreadCall look up the target's ThreadRecord in g_registry
// and append the call; ProcessIncomingCalls on the target removes it, runs it and, for a send,
// stores the result and signals the sender. Lookups and queue changes by these calls take the
// registry lock, which the serving loop releases before it runs a function. ResetMainThread has to
// come before StartThreadRegistry, which hooks the thread id it stored.
struct CallRecord {
    KmfThreadCallProc function;
    ULONG_PTR object;
    ULONG_PTR argument;
    LONG* result;
    HANDLE done; // synchronous calls only
    BOOL* ran;   // synchronous calls only: TRUE once the call has run
};

struct ThreadRecord {
    DWORD threadId;
    dsDList* calls; // CallRecord*, first in first out
    // Set by BreakIncomingCalls on the owning thread and cleared by the serving loop that acts on
    // it.
    int breakFlag;
    // Signalled while calls are queued. ProcessIncomingCalls brings it back in line with the queue
    // after each pass.
    HANDLE event;
    // Counts nested registrations; the record goes when this reaches 0.
    int references;
};

struct ThreadRegistry {
    CRITICAL_SECTION lock{};
    dsDList* list = nullptr;
    // Holds each registered thread's event, so IsCallPending can reach it without the lock or a
    // list search.
    DWORD slot = TLS_OUT_OF_INDEXES;
    DWORD hookThread = 0;
    HHOOK hook = nullptr;
    // The critical section exists only while this is true, so the entry points test it before they
    // take the lock.
    bool live = false;
};

constinit ThreadRegistry g_registry;

// The main thread's part of the library state: the thread that ran KmfInit,
// or the one that impersonates it.
struct MainThread {
    DWORD threadId;
    int impersonating;
};

constinit MainThread g_main{};

// Under the registry lock.
ThreadRecord* FindRecord(DWORD threadId, dsDListNode** nodeOut = nullptr)
{
    if (!g_registry.list) return nullptr;
    ULONG_PTR data = 0;
    for (dsDListNode* node = dsDListFirst(g_registry.list, &data); node; node = dsDListNext(node, &data)) {
        auto* record = reinterpret_cast<ThreadRecord*>(data);
        if (record->threadId == threadId) {
            if (nodeOut) *nodeOut = node;
            return record;
        }
    }
    return nullptr;
}

struct RegistryLock {
    RegistryLock() { EnterCriticalSection(&g_registry.lock); }
    ~RegistryLock() { LeaveCriticalSection(&g_registry.lock); }
};

// Queues the call and wakes the target; false when it cannot be queued.
bool Append(ThreadRecord* target, CallRecord* call)
{
    if (!dsDListAdd(target->calls, nullptr, 0, reinterpret_cast<ULONG_PTR>(call))) return false;
    SetEvent(target->event);
    return true;
}

// A record that goes with its thread or with the registry: its queued calls
// will never run, so each waiting sender is released with a failure.
void FreeRecord(ThreadRecord* record)
{
    CloseHandle(record->event);
    while (dsDListNode* node = record->calls->head) {
        auto* call = reinterpret_cast<CallRecord*>(dsDListRemove(record->calls, node));
        // The ran flag is left FALSE, which is how SendThreadCall tells this wake-up from a call
        // that was carried out.
        if (call->done) SetEvent(call->done);
        delete call;
    }
    dsDListDelete(record->calls);
    delete record;
}

LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0) {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        // The message carries no call, it only prompts a look at the queue. One message may serve
        // several calls, and the later ones then find nothing to do.
        if (msg && msg->message == KMF_WM_THREADCALL) KmfProcessIncomingCalls();
    }
    return CallNextHookEx(g_registry.hook, code, wParam, lParam);
}

// Other threads rely on their event alone. The hooked thread may be sitting in its message loop,
// where only a message makes it look at its queue.
void AnnounceToHookThread(DWORD threadId)
{
    if (threadId == g_registry.hookThread) PostThreadMessageA(threadId, KMF_WM_THREADCALL, 0, 0);
}

} // namespace

BOOL StartThreadRegistry()
{
    InitializeCriticalSection(&g_registry.lock);
    // Set before anything can fail, because StopThreadRegistry does nothing unless live is set and
    // it is what cleans up a partial start.
    g_registry.live = true;
    g_registry.list = dsDListCreate();
    g_registry.slot = TlsAlloc();
    g_registry.hookThread = GetCurrentThreadId();
    if (g_registry.list && g_registry.slot != TLS_OUT_OF_INDEXES)
        g_registry.hook = SetWindowsHookExA(WH_GETMESSAGE, GetMessageHook, nullptr, g_main.threadId);
    if (!g_registry.list || g_registry.slot == TLS_OUT_OF_INDEXES || !g_registry.hook) {
        StopThreadRegistry();
        return FALSE;
    }
    return TRUE;
}

void StopThreadRegistry()
{
    if (!g_registry.live) return;
    if (g_registry.hook) UnhookWindowsHookEx(g_registry.hook);
    g_registry.hook = nullptr;
    if (g_registry.list) {
        // Records of threads that never unregistered go with the registry.
        ULONG_PTR data = 0;
        for (dsDListNode* node = dsDListFirst(g_registry.list, &data); node; node = dsDListNext(node, &data))
            FreeRecord(reinterpret_cast<ThreadRecord*>(data));
        dsDListDelete(g_registry.list);
    }
    g_registry.list = nullptr;
    if (g_registry.slot != TLS_OUT_OF_INDEXES) TlsFree(g_registry.slot);
    g_registry.slot = TLS_OUT_OF_INDEXES;
    g_registry.hookThread = 0;
    g_registry.live = false;
    DeleteCriticalSection(&g_registry.lock);
}

BOOL RegisterThread()
{
    if (!g_registry.live) return FALSE;
    RegistryLock guard;
    const DWORD self = GetCurrentThreadId();
    // A thread that registers again keeps its record and queue: two registrations need two calls
    // of UnregisterThread, of which the first returns FALSE and the second TRUE.
    if (ThreadRecord* record = FindRecord(self)) {
        ++record->references;
        return TRUE;
    }
    auto* record = new (std::nothrow) ThreadRecord{self, nullptr, 0, nullptr, 1};
    if (!record) return FALSE;
    record->calls = dsDListCreate();
    record->event = record->calls ? CreateEventA(nullptr, TRUE, FALSE, nullptr) : nullptr;
    if (!record->event) {
        dsDListDelete(record->calls);
        delete record;
        return FALSE;
    }
    TlsSetValue(g_registry.slot, record->event);
    if (!dsDListAdd(g_registry.list, nullptr, 0, reinterpret_cast<ULONG_PTR>(record))) {
        // The slot is emptied before FreeRecord closes the event, so IsCallPending cannot pick up
        // a closed handle.
        TlsSetValue(g_registry.slot, nullptr);
        FreeRecord(record);
        return FALSE;
    }
    return TRUE;
}

BOOL UnregisterThread()
{
    if (!g_registry.live) return FALSE;
    RegistryLock guard;
    dsDListNode* node = nullptr;
    ThreadRecord* record = FindRecord(GetCurrentThreadId(), &node);
    if (!record) return FALSE;
    // FALSE here means that the thread is still registered, not that the call failed.
    if (--record->references > 0) return FALSE;
    dsDListRemove(g_registry.list, node);
    TlsSetValue(g_registry.slot, nullptr);
    FreeRecord(record);
    return TRUE;
}

void ResetMainThread(DWORD threadId)
{
    g_main = MainThread{threadId, 0};
}

bool IsImpersonating()
{
    return g_main.impersonating != 0;
}

} // namespace kmf

using namespace kmf;

DWORD KmfGetMainThreadId()
{
    return g_main.threadId;
}

int PostThreadCall(DWORD threadId, KmfThreadCallProc function, ULONG_PTR object, ULONG_PTR argument)
{
    if (!function) return 0;
    // A call to oneself skips the queue and runs before this returns, ahead of calls already
    // waiting there.
    if (threadId == GetCurrentThreadId()) {
        function(object, argument);
        return 1;
    }
    if (!g_registry.live) return 0;
    {
        RegistryLock guard;
        ThreadRecord* target = FindRecord(threadId);
        if (!target) return 0;
        auto* call = new (std::nothrow) CallRecord{function, object, argument, nullptr, nullptr, nullptr};
        if (!call || !Append(target, call)) {
            delete call;
            return 0; // nothing was queued: say so
        }
    }
    AnnounceToHookThread(threadId);
    Sleep(0);
    return 1;
}

int SendThreadCall(DWORD threadId, KmfThreadCallProc function, LONG* resultOut, ULONG_PTR object, ULONG_PTR argument)
{
    if (!function) return 0;
    if (threadId == GetCurrentThreadId()) {
        const LONG result = function(object, argument);
        if (resultOut) *resultOut = result;
        return 1;
    }
    if (!g_registry.live) return 0;
    // Calls already waiting for this thread run before its own request is queued.
    ProcessIncomingCalls(0);
    BOOL ran = FALSE;
    HANDLE done = nullptr;
    {
        RegistryLock guard;
        ThreadRecord* target = FindRecord(threadId);
        if (!target) return 0;
        done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        if (!done) return 0;
        // The record points at resultOut and at ran on this stack, so the function must not return
        // before done is signalled, either by the serving thread or by FreeRecord.
        auto* call = new (std::nothrow) CallRecord{function, object, argument, resultOut, done, &ran};
        if (!call || !Append(target, call)) {
            delete call;
            CloseHandle(done);
            return 0;
        }
    }
    AnnounceToHookThread(threadId);
    WaitServing(done);
    CloseHandle(done);
    // ran is written by the target before it sets the event.
    return __atomic_load_n(&ran, __ATOMIC_ACQUIRE) ? 1 : 0;
}

// With wait set, an empty queue does not end the loop: it returns after a break, when the thread's
// record is gone or when the wait fails. Without wait it returns once the event is no longer
// signalled. The result is the number of calls run by this loop, without those run by a nested
// one.
int ProcessIncomingCalls(int wait)
{
    if (!g_registry.live) return 0;
    const DWORD self = GetCurrentThreadId();
    HANDLE event = nullptr;
    {
        RegistryLock guard;
        ThreadRecord* record = FindRecord(self);
        if (!record) return 0;
        event = record->event;
    }
    int served = 0;
    for (;;) {
        if (WaitForSingleObject(event, wait ? INFINITE : 0) != WAIT_OBJECT_0) return served;
        CallRecord call{};
        // A nested pass can empty the queue first. The event stays set while a call runs, so if
        // that call serves the queue itself, the inner loop may wake with nothing to take and just
        // resets the event.
        bool taken = false;
        {
            RegistryLock guard;
            ThreadRecord* record = FindRecord(self);
            if (!record) return served;
            ULONG_PTR data = 0;
            if (dsDListNode* head = dsDListFirst(record->calls, &data)) {
                dsDListRemove(record->calls, head);
                auto* first = reinterpret_cast<CallRecord*>(data);
                call = *first;
                delete first;
                taken = true;
            }
        }
        if (taken) {
            // The lock is not held here, because the function may send to another thread, which
            // needs the lock to take and answer that call.
            const LONG result = call.function(call.object, call.argument);
            if (call.result) *call.result = result;
            // The order matters: result and ran are written before done is signalled, since the
            // sender may return and give up both variables as soon as it wakes.
            if (call.ran) __atomic_store_n(call.ran, TRUE, __ATOMIC_RELEASE);
            if (call.done) SetEvent(call.done);
            ++served;
        }
        RegistryLock guard;
        ThreadRecord* record = FindRecord(self);
        if (!record) return served;
        if (dsDListFirst(record->calls, nullptr))
            SetEvent(record->event);
        else
            ResetEvent(record->event);
        // Checked after the call that asked for the break, so calls behind it stay queued with the
        // event still set.
        if (record->breakFlag) {
            record->breakFlag = 0;
            return served;
        }
    }
}

int KmfProcessIncomingCalls()
{
    return ProcessIncomingCalls(0);
}

void BreakIncomingCalls()
{
    if (!g_registry.live) return;
    RegistryLock guard;
    if (ThreadRecord* record = FindRecord(GetCurrentThreadId())) record->breakFlag = 1;
}

// Only looks: the event is manual-reset, so a successful wait leaves it set and the call in the
// queue.
BOOL IsCallPending(int wait)
{
    if (!g_registry.live || g_registry.slot == TLS_OUT_OF_INDEXES) return FALSE;
    HANDLE event = TlsGetValue(g_registry.slot);
    if (!event) return FALSE;
    return WaitForSingleObject(event, wait ? INFINITE : 0) == WAIT_OBJECT_0;
}

void WaitServing(HANDLE handle)
{
    for (;;) {
        ProcessIncomingCalls(0);
        // The wait is cut into slices of 50 ms so that calls sent to this thread meanwhile are
        // served. Two threads that send to each other would otherwise both wait for good.
        if (WaitForSingleObject(handle, 50) != WAIT_TIMEOUT) return;
    }
}

void* KmfImpersonateMainThread()
{
    // The thread has to be registered before it takes over the main thread's id, as other threads'
    // calls to that id are looked up in the registry.
    if (KmfThreadInit(0) < 0) return nullptr;
    auto* token = new (std::nothrow) DWORD(g_main.threadId);
    if (!token) {
        KmfThreadDone(0);
        return nullptr;
    }
    // Held on return and left only in KmfRevertImpersonation, so the same thread must make both
    // calls.
    EnterCriticalSection(GlobalLock());
    if (!KmfIsMorvaneRunning()) g_main.threadId = GetCurrentThreadId();
    g_main.impersonating = 1;
    return token;
}

int KmfRevertImpersonation(void* token)
{
    auto* held = static_cast<DWORD*>(token);
    // A null token means that the impersonation failed before it took the lock, so there is
    // nothing to leave or to restore.
    if (!held) return 0;
    if (!KmfIsMorvaneRunning()) g_main.threadId = *held;
    delete held;
    g_main.impersonating = 0;
    LeaveCriticalSection(GlobalLock());
    return KmfThreadDone(0);
}
