/*
 * Runs a view's drawing thread and carries the calls between it and the main thread. Start creates
 * the thread and waits until it has joined the call queues; the thread then alternates between
 * serving calls and drawing. Main-thread requests go through the static functions of WorkerCalls
 * as synchronous calls, so their arguments may live on the caller's stack. In the other direction,
 * updates and notifications are posted with a counted PostTarget that can outlive the worker,
 * while a single guideline is drawn by a synchronous call. Shutdown raises the closing flag first,
 * then ends the thread, and only then may the shared members be freed.
 */
#include "view_worker.h"

#include "kmf/document/doc_page.h"
#include "kbl32c.h"
#include "kmf/document/abs_object.h"
#include "kmf/document/kw_doc.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/styles.h"
#include "kmf/records/tool_events.h"
#include "kmf/render/device.h"
#include "kmf/render/grid.h"
#include "kmf/render/mapper.h"
#include "kmf/render/page.h"
#include "kmf/render/view_testing.h"
#include "kmf/runtime/library.h"
#include "view_clip.h"
#include "view_overlays.h"
#include "win/handle.h"
#include "win/thread.h"
#include "win/time.h"
#include "win/user.h"

#include <new>

namespace {

std::atomic<KmfViewTickSource> g_tickSource{nullptr};

} // namespace

void KmfSetViewTickSource(KmfViewTickSource source)
{
    // Release here pairs with the acquire in ViewTick: whatever was written before installing the
    // source is visible to the thread that calls it.
    g_tickSource.store(source, std::memory_order_release);
}

namespace kmf::render::view {

DWORD ViewTick()
{
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // resets the source in between.
    const KmfViewTickSource source = g_tickSource.load(std::memory_order_acquire);
    return source ? source() : GetTickCount();
}

// Stands between posted calls and the worker. The count starts at 1 for the worker itself and
// rises by one per posted call, so a call that arrives after the destructor finds a null worker
// instead of a dangling address.
struct PostTarget {
    std::atomic<LONG> refs{1};
    CViewWorker* worker; // null once the worker is gone (main thread only)

    void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        // The acquire-release order makes the other threads' earlier uses of the object complete
        // before the last holder deletes it.
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
};

namespace {

// Passed from Start to the new thread. A thread that runs frees it after its loop; when creating
// the thread or joining the queues fails, Start frees it.
struct StartRecord {
    CViewWorker* worker;
    HANDLE started;
    HRESULT result;
};

// Travels as a posted argument whose two low bits hold the kind, so its address must be a multiple
// of four. Posted frees it, or Post when the posting fails.
struct UpdateRecord {
    HRGN region; // owned
    int noFlush;
};

struct DrawAllArgs {
    RECT rect;
    HRGN region;
};

struct GuidelineArgs {
    int master;
    CStdNode* guideline;
    int force;
};

// Both values must fit in the two low bits of the posted argument.
enum : int { POST_UPDATE = 1, POST_NOTIFY = 2 };

} // namespace

// The trampolines of the calls between the two threads.
struct WorkerCalls {
    static CViewWorker* Of(ULONG_PTR object) { return reinterpret_cast<CViewWorker*>(object); }
    static LONG Pause(ULONG_PTR w, ULONG_PTR)
    {
        // Once the thread is leaving, the request is dropped and 1 returned, the same value
        // Safe_PauseWork falls back on when the call cannot be delivered.
        if (Of(w)->m_bExit) return 1;
        Of(w)->WT_PauseWork();
        return 0;
    }
    static LONG Resume(ULONG_PTR w, ULONG_PTR)
    {
        if (Of(w)->m_bExit) return 1;
        Of(w)->WT_ResumeWork();
        return 0;
    }
    static LONG HandsOff(ULONG_PTR w, ULONG_PTR)
    {
        if (Of(w)->m_bExit) return 1;
        Of(w)->WT_HandsOffDB();
        return 0;
    }
    static LONG Restore(ULONG_PTR w, ULONG_PTR pages)
    {
        if (Of(w)->m_bExit) return 1;
        // Points at the two-element array on Safe_RestoreDB's stack: the page first, then the
        // master.
        auto* p = reinterpret_cast<CStdNode* const*>(pages);
        Of(w)->WT_RestoreDB(p[0], p[1]);
        return 0;
    }
    static LONG SetPage(ULONG_PTR w, ULONG_PTR)
    {
        if (Of(w)->m_bExit) return 1;
        Of(w)->WT_SetPage();
        return 0;
    }
    static LONG SetClient(ULONG_PTR w, ULONG_PTR rect)
    {
        if (Of(w)->m_bExit) return 1;
        return Of(w)->WT_SetClient(*reinterpret_cast<const RECT*>(rect));
    }
    static LONG SetDrawState(ULONG_PTR w, ULONG_PTR bits)
    {
        if (Of(w)->m_bExit) return 1;
        return Of(w)->WT_SetDrawState(static_cast<DWORD>(bits));
    }
    static LONG DrawAll(ULONG_PTR w, ULONG_PTR args)
    {
        if (Of(w)->m_bExit) return 1;
        const auto* a = reinterpret_cast<const DrawAllArgs*>(args);
        Of(w)->WT_DrawAll(a->rect, a->region);
        return 0;
    }
    static LONG ScrollEnd(ULONG_PTR w, ULONG_PTR offset)
    {
        if (Of(w)->m_bExit) return 1;
        const auto* d = reinterpret_cast<const POINT*>(offset);
        Of(w)->WT_ScrollEndNotify(d->x, d->y);
        return 0;
    }
    static LONG Exit(ULONG_PTR w, ULONG_PTR)
    {
        Of(w)->WT_ExitWork();
        return 0;
    }
    // Sent to the main thread.
    static LONG DrawSingleGL(ULONG_PTR w, ULONG_PTR args)
    {
        const auto* a = reinterpret_cast<const GuidelineArgs*>(args);
        return Of(w)->MT_DrawSingleGL(a->master, a->guideline, a->force);
    }
    // Posted to the main thread.
    static LONG Posted(ULONG_PTR target, ULONG_PTR argument)
    {
        auto* t = reinterpret_cast<PostTarget*>(target);
        // Undoes the packing of Post. Notification code 5 was sent as (5 << 2) | 2 = 22; here 22 &
        // 3 gives kind 2 and 22 >> 2 gives 5 again. For an update, clearing the two bits yields
        // the record's address.
        const int kind = static_cast<int>(argument & 3);
        auto* record = reinterpret_cast<UpdateRecord*>(argument & ~static_cast<ULONG_PTR>(3));
        LONG result = 1;
        CViewWorker* worker = t->worker;
        // Two states count as gone: the pointer is null after the destructor, and the closing flag
        // is up while Safe_ExitWork is still running.
        const bool live = worker && !worker->m_bClosing.load(std::memory_order_acquire);
        if (kind == POST_UPDATE) {
            if (live) result = worker->MT_Update(record->region, record->noFlush);
            // Freed whether or not the update ran, so MT_Update only borrows the region.
            if (record->region) DeleteObject(record->region);
            delete record;
        } else if (live) {
            worker->MT_Notify(static_cast<int>(argument >> 2));
            result = 0;
        }
        // Gives back the reference Post took; for a late call this may delete the target.
        t->Release();
        return result;
    }
};

CViewWorker::CViewWorker(IViewWorkerHost* host) : m_host(host), m_dwThreadState(0x30811), m_pPost(new PostTarget{})
{
    m_pPost->worker = this;
    // Manual reset and signalled from the start, so Synchronize does not block before there has
    // been work to complete.
    m_hComplete = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    InitializeCriticalSection(&m_lock);
}

CViewWorker::~CViewWorker()
{
    // The thread must have ended before the region, the event and the lock go. The worker pointer
    // is cleared next, for posted calls still on their way.
    Safe_ExitWork();
    m_pPost->worker = nullptr;
    m_pPost->Release();
    if (m_hRedrawRegion) DeleteObject(m_hRedrawRegion);
    if (m_hComplete) CloseHandle(m_hComplete);
    DeleteCriticalSection(&m_lock);
}

// ---- start and end -------------------------------------------------------------------------------------------------

HRESULT CViewWorker::Start()
{
    // A second Start on a running worker changes nothing.
    if (m_hThread) return S_OK;
    if (!m_hComplete) return E_OUTOFMEMORY;
    auto* record = new (std::nothrow) StartRecord{this, CreateEventA(nullptr, FALSE, FALSE, nullptr), E_FAIL};
    if (!record || !record->started) {
        delete record;
        return E_OUTOFMEMORY;
    }
    HANDLE started = record->started;
    unsigned id = 0;
    auto thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &WT_ThreadWork, record, 0, &id));
    if (!thread) {
        CloseHandle(started);
        delete record;
        return E_FAIL;
    }
    WaitForSingleObject(started, INFINITE);
    CloseHandle(started);
    // Written by the thread before it set the event.
    const HRESULT result = record->result;
    if (FAILED(result)) {
        // The thread could not join the library's call queues: it has ended.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        delete record;
        return result;
    }
    // The handle and id are stored only after success. A failed Start therefore leaves the worker
    // threadless, and SetDrawState and Safe_SetClient keep working on the caller's thread.
    SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
    m_hThread = thread;
    m_dwThreadId = id;
    return S_OK;
}

unsigned CViewWorker::WT_ThreadWork(void* argument)
{
    auto* record = static_cast<StartRecord*>(argument);
    CViewWorker* self = record->worker;
    const HRESULT init = KmfThreadInit(0);
    record->result = init < 0 ? init : S_OK;
    // Done before the event is set, so the device and buffer pointers are in place when Start
    // returns.
    if (init >= 0) self->WT_SetUpDraw();
    HANDLE started = record->started;
    const bool run = init >= 0;
    SetEvent(started); // the record stays the main thread's until it has read it
    if (!run) return 0;
    while (!self->m_bExit) {
        // Despite the name, a true WT_IsWorkAvaiable keeps WT_MainDraw from running. It is asked
        // again after the calls are served, because a call such as a pause or a new draw request
        // may have changed the answer.
        ProcessIncomingCalls(self->WT_IsWorkAvaiable() ? 1 : 0);
        if (!self->WT_IsWorkAvaiable()) self->WT_MainDraw();
    }
    delete record;
    KmfThreadDone(0);
    return 0;
}

void CViewWorker::WT_SetUpDraw()
{
    // The device is fetched from the host once per thread start; without one the buffer stays null
    // too.
    m_pThreadDevice = m_host->WorkerDevice();
    m_pBuffer = m_pThreadDevice ? m_pThreadDevice->GetBuffer() : nullptr;
    m_rcDrawn = RECT{};
    if (m_pThreadDevice) m_threadType = *m_pThreadDevice->GetDeviceType();
}

void CViewWorker::Safe_ExitWork()
{
    // Raised before anything else, so that new requests are refused and posted calls are
    // discarded. Exit is sent directly below, since KV_WORKER_CALL would now refuse it as well.
    m_bClosing.store(1, std::memory_order_release);
    if (!m_hThread) return;
    SendThreadCall(m_dwThreadId, &WorkerCalls::Exit, nullptr, reinterpret_cast<ULONG_PTR>(this), 0);
    bool quit = false;
    WPARAM quitCode = 0;
    // Waits in slices of 200 ms and dispatches messages in between: the drawing thread may itself
    // be waiting for the main thread, as in Safe_DrawSingleGL, and an endless plain wait could
    // leave both stuck.
    while (WaitForSingleObject(m_hThread, 200) == WAIT_TIMEOUT) {
        MSG m{};
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                // Not ours to take: it goes back once the thread has ended.
                quit = true;
                quitCode = m.wParam;
                continue;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadId = 0;
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
    // What the thread posted before it ended finds the closing flag.
    KmfProcessIncomingCalls();
}

// ---- synchronous calls (main thread) -----------------------------------------------------------------------------

#define KV_WORKER_CALL(fn, arg, fallback)                                                                              \
    [&]() -> LONG {                                                                                                    \
        LONG r_ = (fallback);                                                                                          \
        if (!m_hThread || m_bClosing.load(std::memory_order_acquire)) return (fallback);                               \
        if (!SendThreadCall(m_dwThreadId, &WorkerCalls::fn, &r_, reinterpret_cast<ULONG_PTR>(this),                    \
                            reinterpret_cast<ULONG_PTR>(arg)))                                                         \
            return (fallback);                                                                                         \
        return r_;                                                                                                     \
    }()

// The main thread's count rises even if the call does not reach the drawing thread. Pauses nest,
// so two of them take two calls of Safe_ResumeWork to undo.
void CViewWorker::Safe_PauseWork()
{
    ++m_nPauseMain;
    KV_WORKER_CALL(Pause, nullptr, 1);
}

void CViewWorker::Safe_ResumeWork()
{
    if (m_nPauseMain > 0) --m_nPauseMain;
    KV_WORKER_CALL(Resume, nullptr, 1);
}

void CViewWorker::Safe_HandsOffDB()
{
    ++m_nHandsOffMain;
    KV_WORKER_CALL(HandsOff, nullptr, 1);
}

// The page and master are handed over anew because the walk holds plain node pointers, which may
// not outlast a time in which the document was handed off.
void CViewWorker::Safe_RestoreDB(CStdNode* page, CStdNode* master)
{
    if (m_nHandsOffMain > 0) --m_nHandsOffMain;
    CStdNode* pages[2] = {page, master};
    KV_WORKER_CALL(Restore, pages, 1);
}

void CViewWorker::Safe_SetPage()
{
    KV_WORKER_CALL(SetPage, nullptr, 1);
}

HRESULT CViewWorker::Safe_SetClient(const RECT& rect)
{
    if (!m_hThread) {
        // A view without thread still keeps its mapper and buffer in step.
        return WT_SetClient(rect);
    }
    return static_cast<HRESULT>(KV_WORKER_CALL(SetClient, &rect, E_UNEXPECTED));
}

int CViewWorker::SetDrawState(DWORD bits)
{
    if (!m_hThread) {
        // Without a thread the bits are just stored, and a thread started later finds them there.
        m_dwThreadState = bits;
        return 1;
    }
    return static_cast<int>(KV_WORKER_CALL(SetDrawState, static_cast<ULONG_PTR>(bits), 1));
}

// Returns 0 when the thread took the request and 1 when nothing was asked of it. A null rect means
// the whole visible area. A given one is put in order, dropped if it lies wholly outside, and has
// its negative edges raised to 0, but is not cut to the visible area: (-50, 20, 300, 400) becomes
// (0, 20, 300, 400).
int CViewWorker::Safe_DrawAll(const RECT* rect, HRGN region)
{
    if (!m_hThread || m_bClosing.load(std::memory_order_acquire)) return 1;
    CMapper* mapper = m_host->WorkerMapper();
    const RECT visible = VisibleRect(mapper);
    DrawAllArgs args{visible, region};
    if (rect) {
        RECT r = NormalisedRect(*rect);
        if (r.right < visible.left || r.left > visible.right || r.bottom < visible.top || r.top > visible.bottom)
            return 1;
        if (r.left < 0) r.left = 0;
        if (r.top < 0) r.top = 0;
        if (r.right < 0) r.right = 0;
        if (r.bottom < 0) r.bottom = 0;
        args.rect = r;
    }
    return KV_WORKER_CALL(DrawAll, &args, 1) == 0 ? 0 : 1;
}

void CViewWorker::Safe_ScrollEndNotify(int dx, int dy)
{
    const POINT offset{dx, dy};
    KV_WORKER_CALL(ScrollEnd, &offset, 1);
}

#undef KV_WORKER_CALL

HRESULT CViewWorker::Synchronize()
{
    // While work is held there is no waiting for its completion; S_FALSE tells the caller that the
    // window may not be up to date.
    if (IsHeld()) return S_FALSE;
    // Serves calls while waiting, since the drawing thread may need the main thread in order to
    // finish.
    if (m_hComplete) WaitServing(m_hComplete);
    if (CBmpScrDevice* device = m_host->WorkerDevice()) {
        // At most a few rounds: a window that never validates must not keep
        // this loop alive.
        MSG m{};
        for (int i = 0; i < 8 && PeekMessageA(&m, device->GetWindow(), WM_PAINT, WM_PAINT, PM_REMOVE); ++i)
            DispatchMessageA(&m);
    }
    MT_Update(nullptr, 0);
    return S_OK;
}

// ---- posted calls -------------------------------------------------------------------------------------------------

bool CViewWorker::Post(int kind, HRGN region, int value)
{
    ULONG_PTR argument = 0;
    UpdateRecord* record = nullptr;
    if (kind == POST_UPDATE) {
        // The region is copied because the caller may delete its own before the main thread gets
        // to the record.
        record = new (std::nothrow) UpdateRecord{CopyRegion(region), value};
        if (!record) return false;
        argument = reinterpret_cast<ULONG_PTR>(record) | POST_UPDATE;
    } else {
        // Tool-event codes are small; two low bits carry the kind.
        argument = (static_cast<ULONG_PTR>(value) << 2) | POST_NOTIFY;
    }
    // Taken before posting: the main thread may run the call and release its reference before
    // PostThreadCall even returns. A failed post gives it back below.
    m_pPost->AddRef();
    if (PostThreadCall(KmfGetMainThreadId(), &WorkerCalls::Posted, reinterpret_cast<ULONG_PTR>(m_pPost), argument))
        return true;
    m_pPost->Release();
    if (record) {
        if (record->region) DeleteObject(record->region);
        delete record;
    }
    return false;
}

int CViewWorker::Safe_Update(HRGN region, int noFlush)
{
    if (m_bClosing.load(std::memory_order_acquire)) return 1;
    // On the main thread the copy runs at once; from the drawing thread it
    // is posted, and the main thread decides there whether a scroll defers it.
    if (GetCurrentThreadId() == KmfGetMainThreadId()) {
        HRGN copy = CopyRegion(region);
        const int result = MT_Update(copy, noFlush);
        if (copy) DeleteObject(copy);
        return result;
    }
    // The caller does not wait, so 0 here says nothing about how the update went; on the main
    // thread the result is MT_Update's own.
    Post(POST_UPDATE, region, noFlush);
    return 0;
}

int CViewWorker::Safe_DrawSingleGL(int master, CStdNode* guideline, int force)
{
    if (GetCurrentThreadId() == KmfGetMainThreadId()) return MT_DrawSingleGL(master, guideline, force);
    // The call is sent, not posted, so the arguments can stay on this stack and the result can be
    // returned. A call that cannot be delivered counts as 0.
    GuidelineArgs args{master, guideline, force};
    LONG result = 0;
    if (!SendThreadCall(KmfGetMainThreadId(), &WorkerCalls::DrawSingleGL, &result, reinterpret_cast<ULONG_PTR>(this),
                        reinterpret_cast<ULONG_PTR>(&args)))
        return 0;
    return static_cast<int>(result);
}

void CViewWorker::Safe_Notify(int code)
{
    // Codes arriving during shutdown are dropped here, and those already posted are dropped by the
    // same flag in Posted.
    if (m_bClosing.load(std::memory_order_acquire)) return;
    if (GetCurrentThreadId() == KmfGetMainThreadId())
        MT_Notify(code);
    else
        Post(POST_NOTIFY, nullptr, code);
}

} // namespace kmf::render::view
