// Calls between the library's registered threads: a first-in first-out queue
// per thread with a manual-reset event, message 1125 for the main thread
// (served by a WH_GETMESSAGE hook), and synchronous calls whose senders keep
// serving their own queue while they wait.
#include "ds_list.h"
#include "lib_state.h"
#include "win/handle.h"
#include "win/thread.h"
#include "win/user.h"

#include <new>

namespace kmf {

namespace {

// One queued call, owned by the queue until it is unlinked; whoever unlinks it deletes it. result,
// done and ran belong to the sender and are null for posted calls.
struct CallRecord {
    KmfThreadCallProc function;
    ULONG_PTR object;
    ULONG_PTR argument;
    LONG* result;
    HANDLE done;       // synchronous calls only
    BOOL* ran;         // synchronous calls only: TRUE once the call has run
    CallRecord* prev;
    CallRecord* next;
};

// The queue and state of one registered thread. The event stays set while calls are queued, and
// references counts nested RegisterThread calls.
struct ThreadRecord {
    DWORD threadId;
    CallRecord* head;
    CallRecord* tail;
    int breakFlag;
    HANDLE event;
    int references;
};

// The lock guards the list and the queues in its records. It exists only while live is true, so
// functions test live before they enter it.
struct ThreadRegistry {
    CRITICAL_SECTION lock{};
    dsDList* list = nullptr;
    DWORD slot = TLS_OUT_OF_INDEXES;
    DWORD hookThread = 0;
    HHOOK hook = nullptr;
    bool live = false;
};

constinit ThreadRegistry g_registry;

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

// Call this under the registry lock. The event is set under it too, so the set cannot fall between
// a server's look at an empty queue and its ResetEvent.
void Append(ThreadRecord* target, CallRecord* call)
{
    call->prev = target->tail;
    call->next = nullptr;
    if (target->tail)
        target->tail->next = call;
    else
        target->head = call;
    target->tail = call;
    SetEvent(target->event);
}

// Runs as the hooked thread retrieves messages. One message serves the whole queue, so later ones
// may find it empty, which does no harm.
LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0) {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg && msg->message == KMF_WM_THREADCALL) KmfProcessIncomingCalls();
    }
    return CallNextHookEx(g_registry.hook, code, wParam, lParam);
}

// A thread sitting in its message loop does not watch its event, so the message is what wakes it.
// Other threads have to serve their queue themselves.
void AnnounceToHookThread(DWORD threadId)
{
    if (threadId == g_registry.hookThread) PostThreadMessageA(threadId, KMF_WM_THREADCALL, 0, 0);
}

}  // namespace

// The hook goes on g_state.mainThreadId while hookThread takes the caller, so call this on the
// main thread with that id already set.
BOOL StartThreadRegistry()
{
    InitializeCriticalSection(&g_registry.lock);
    // Set before anything can fail, because StopThreadRegistry returns at once when it is false
    // and the failure path below relies on it for cleanup.
    g_registry.live = true;
    g_registry.list = dsDListCreate();
    g_registry.slot = TlsAlloc();
    g_registry.hookThread = GetCurrentThreadId();
    if (g_registry.list && g_registry.slot != TLS_OUT_OF_INDEXES)
        g_registry.hook = SetWindowsHookExA(WH_GETMESSAGE, GetMessageHook, nullptr, g_state.mainThreadId);
    if (!g_registry.list || g_registry.slot == TLS_OUT_OF_INDEXES || !g_registry.hook) {
        StopThreadRegistry();
        return FALSE;
    }
    return TRUE;
}

void StopThreadRegistry()
{
    if (!g_registry.live) return;
    // The hook goes first, so that no message can start serving calls while the records are being
    // freed.
    if (g_registry.hook) UnhookWindowsHookEx(g_registry.hook);
    g_registry.hook = nullptr;
    if (g_registry.list) {
        // Records of threads that never unregistered go with the registry:
        // their queued calls are failed so that no sender waits for ever.
        ULONG_PTR data = 0;
        for (dsDListNode* node = dsDListFirst(g_registry.list, &data); node; node = dsDListNext(node, &data)) {
            auto* record = reinterpret_cast<ThreadRecord*>(data);
            for (CallRecord* call = record->head; call;) {
                CallRecord* next = call->next;
                // The event is set but not closed, since the sender owns the handle and closes it
                // after its wait.
                if (call->done) SetEvent(call->done);
                delete call;
                call = next;
            }
            CloseHandle(record->event);
            delete record;
        }
        dsDListDelete(g_registry.list);
    }
    g_registry.list = nullptr;
    if (g_registry.slot != TLS_OUT_OF_INDEXES) TlsFree(g_registry.slot);
    g_registry.slot = TLS_OUT_OF_INDEXES;
    g_registry.hookThread = 0;
    g_registry.live = false;
    DeleteCriticalSection(&g_registry.lock);
}

// A thread that registers again just raises its count and must unregister as many times.
BOOL RegisterThread()
{
    if (!g_registry.live) return FALSE;
    RegistryLock guard;
    const DWORD self = GetCurrentThreadId();
    if (ThreadRecord* record = FindRecord(self)) {
        ++record->references;
        return TRUE;
    }
    auto* record = new (std::nothrow) ThreadRecord{self, nullptr, nullptr, 0, nullptr, 1};
    if (!record) return FALSE;
    // Manual reset lets IsCallPending test the event without using up the signal that
    // ProcessIncomingCalls waits for.
    record->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!record->event) {
        delete record;
        return FALSE;
    }
    // The thread's own copy of the handle lets IsCallPending work without the lock or a search of
    // the list.
    TlsSetValue(g_registry.slot, record->event);
    if (!dsDListAdd(g_registry.list, nullptr, 0, reinterpret_cast<ULONG_PTR>(record))) {
        TlsSetValue(g_registry.slot, nullptr);
        CloseHandle(record->event);
        delete record;
        return FALSE;
    }
    return TRUE;
}

// Returns TRUE only when the last registration goes: after two RegisterThread calls the first call
// here returns FALSE and the second TRUE.
BOOL UnregisterThread()
{
    if (!g_registry.live) return FALSE;
    RegistryLock guard;
    dsDListNode* node = nullptr;
    ThreadRecord* record = FindRecord(GetCurrentThreadId(), &node);
    if (!record) return FALSE;
    if (--record->references > 0) return FALSE;
    // Once the node is out, FindRecord no longer finds this thread, so no further call can be
    // appended to the queue emptied below.
    dsDListRemove(g_registry.list, node);
    TlsSetValue(g_registry.slot, nullptr);
    CloseHandle(record->event);
    // Calls that will never run: a waiting sender is released with a failure.
    for (CallRecord* call = record->head; call;) {
        CallRecord* next = call->next;
        // ran is still FALSE, which is how the woken SendThreadCall knows to return 0.
        if (call->done) SetEvent(call->done);
        delete call;
        call = next;
    }
    delete record;
    return TRUE;
}

}  // namespace kmf

using namespace kmf;

DWORD KmfGetMainThreadId()
{
    return g_state.mainThreadId;
}

// For another thread, 1 means queued, not run: the call is dropped if the target unregisters
// first. A call to the own thread runs at once, ahead of its queue, and needs no registration.
int PostThreadCall(DWORD threadId, KmfThreadCallProc function, ULONG_PTR object, ULONG_PTR argument)
{
    if (!function) return 0;
    if (threadId == GetCurrentThreadId()) {
        function(object, argument);
        return 1;
    }
    if (!g_registry.live) return 0;
    {
        RegistryLock guard;
        ThreadRecord* target = FindRecord(threadId);
        if (!target) return 0;
        auto* call = new (std::nothrow) CallRecord{function, object, argument, nullptr, nullptr, nullptr, nullptr, nullptr};
        if (!call) return 0;  // nothing was queued: say so
        Append(target, call);
    }
    AnnounceToHookThread(threadId);
    Sleep(0);
    return 1;
}

int SendThreadCall(DWORD threadId, KmfThreadCallProc function, LONG* resultOut, ULONG_PTR object,
                   ULONG_PTR argument)
{
    if (!function) return 0;
    if (threadId == GetCurrentThreadId()) {
        const LONG result = function(object, argument);
        if (resultOut) *resultOut = result;
        return 1;
    }
    if (!g_registry.live) return 0;
    // Calls already queued for this thread run before its own request goes out.
    ProcessIncomingCalls(0);
    BOOL ran = FALSE;
    HANDLE done = nullptr;
    {
        // Finding the target and appending share one lock, so the target cannot unregister in
        // between. The lock must be released before the wait, or the target could not take the
        // call.
        RegistryLock guard;
        ThreadRecord* target = FindRecord(threadId);
        if (!target) return 0;
        done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        if (!done) return 0;
        // The record points at ran in this stack frame, so this function must not return before
        // the target has finished with it.
        auto* call = new (std::nothrow) CallRecord{function, object, argument, resultOut, done, &ran, nullptr, nullptr};
        if (!call) {
            CloseHandle(done);
            return 0;
        }
        Append(target, call);
    }
    AnnounceToHookThread(threadId);
    WaitServing(done);
    CloseHandle(done);
    // ran is written by the target before it sets the event.
    return __atomic_load_n(&ran, __ATOMIC_ACQUIRE) ? 1 : 0;
}

// Runs queued calls in order and returns how many ran. With wait 0 it returns once the event is
// not set; otherwise it blocks for further calls until BreakIncomingCalls, the loss of the record
// or a failed wait ends it.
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
        bool taken = false;
        {
            RegistryLock guard;
            // Looked up anew each round, because a call that just ran may have unregistered this
            // thread and freed the record.
            ThreadRecord* record = FindRecord(self);
            if (!record) return served;
            if (CallRecord* head = record->head) {
                // The call is copied and unlinked before it runs, so a function that serves the
                // queue itself does not meet the same call again.
                call = *head;
                record->head = head->next;
                if (record->head)
                    record->head->prev = nullptr;
                else
                    record->tail = nullptr;
                delete head;
                taken = true;
            }
        }
        if (taken) {
            // Runs without the lock, so the function may take its time and other threads can go on
            // queueing calls.
            const LONG result = call.function(call.object, call.argument);
            if (call.result) *call.result = result;
            if (call.ran) __atomic_store_n(call.ran, TRUE, __ATOMIC_RELEASE);
            // Must come last: once the sender wakes, its result and ran variables may be gone.
            if (call.done) SetEvent(call.done);
            ++served;
        }
        RegistryLock guard;
        ThreadRecord* record = FindRecord(self);
        if (!record) return served;
        if (record->head)
            SetEvent(record->event);
        else
            ResetEvent(record->event);
        // Checked after a call has run. If the first of three queued calls asks for a break, the
        // function returns 1 and the other two stay queued with the event set.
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

// Stops the innermost ProcessIncomingCalls loop of the calling thread. Set outside such a loop,
// the flag stays and ends the next one after its first round.
void BreakIncomingCalls()
{
    if (!g_registry.live) return;
    RegistryLock guard;
    if (ThreadRecord* record = FindRecord(GetCurrentThreadId())) record->breakFlag = 1;
}

// Looks at the calling thread's event without taking a call. An unregistered thread has no event
// and gets FALSE; a nonzero wait blocks until a call arrives.
BOOL IsCallPending(int wait)
{
    if (!g_registry.live || g_registry.slot == TLS_OUT_OF_INDEXES) return FALSE;
    HANDLE event = TlsGetValue(g_registry.slot);
    if (!event) return FALSE;
    return WaitForSingleObject(event, wait ? INFINITE : 0) == WAIT_OBJECT_0;
}

// Serving between waits keeps two threads that send to each other from blocking for ever. A call
// that arrives during a wait is served at most about 50 ms later. A failed wait also ends the
// loop.
void WaitServing(HANDLE handle)
{
    for (;;) {
        ProcessIncomingCalls(0);
        if (WaitForSingleObject(handle, 50) != WAIT_TIMEOUT) return;
    }
}

// Success leaves globalLock held and one KmfThreadInit open. KmfRevertImpersonation gives both
// back and must run on the same thread, since a critical section is left by the thread that
// entered it.
void* KmfImpersonateMainThread()
{
    if (KmfThreadInit(0) < 0) return nullptr;
    auto* token = new (std::nothrow) DWORD(g_state.mainThreadId);
    if (!token) {
        KmfThreadDone(0);
        return nullptr;
    }
    EnterCriticalSection(&g_state.globalLock);
    if (!KmfIsMorvaneRunning()) g_state.mainThreadId = GetCurrentThreadId();
    g_state.impersonating = 1;
    return token;
}

int KmfRevertImpersonation(void* token)
{
    auto* held = static_cast<DWORD*>(token);
    // A null token comes from a failed impersonation, which holds neither the lock nor a thread
    // initialisation, so there is nothing to undo.
    if (!held) return 0;
    if (!KmfIsMorvaneRunning()) g_state.mainThreadId = *held;
    delete held;
    g_state.impersonating = 0;
    LeaveCriticalSection(&g_state.globalLock);
    return KmfThreadDone(0);
}
