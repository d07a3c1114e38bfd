// Per-thread queues: their creation and end with the thread, sending
// (within and across threads), posting, and the state of a message being
// received.
#include "hooks.h"
#include "paint.h"
#include "pump.h"
#include "thread_queue.h"
#include "timers.h"
#include "remote_windows.h"
#include "user_state.h"
#include "window_state.h"

#include "win/errors.h"

#include <algorithm>

namespace kvuser {

namespace {

// Gives each thread that uses it a message queue and carries messages between threads.
// currentQueue makes the queue on first use and keeps it both in thread-local storage and in the
// shared map, and the thread-local destructor tears it down when the thread ends. A send to
// another thread goes through deliver, which queues a Sent; the receiver runs it in
// processIncomingSent, and completeLocked stores the result and wakes the sender. The shared state
// is guarded by st().mx: functions ending in Locked expect it held, while window procedures and
// hooks run after this code has released it.
struct TlsQueue {
    QueuePtr q;
    ~TlsQueue();
};
thread_local TlsQueue tls;

void threadEnded(const QueuePtr& q)
{
    // The GUI thread's windows are not destroyed here, but the rest of the cleanup still runs for
    // its queue.
    if (!q->gui) {
        // Windows die with their thread, as hooks and timers do.
        std::vector<HWND> mine;
        {
            std::lock_guard lk(st().mx);
            for (auto& [h, w] : st().windows) {
                if (w->destroyed || w->tid != q->tid) continue;
                auto p = w->parent ? findLocked(w->parent) : nullptr;
                // Lists only the tops of this thread's window trees, leaving their children to
                // DestroyWindow. If the thread owns A, A's child B, and C inside another thread's
                // window, A and C are listed.
                if (!p || p->tid != q->tid) mine.push_back(h);
            }
        }
        // Runs after the loop and its lock, so destroying a window cannot disturb the walk over
        // the map.
        for (HWND h : mine) DestroyWindow(h);
    }
    std::lock_guard lk(st().mx);
    auto& s = st();
    auto& hk = s.hooks;
    hk.erase(std::remove_if(hk.begin(), hk.end(), [&](const Hook& h) { return h.ownerTid == q->tid; }), hk.end());
    auto& t = s.timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.tid == q->tid; }), t.end());
    // Cleared under the same lock in which deliver checks it, so no message can be queued after
    // the loop below has released the waiting senders.
    q->alive = false;
    // Without this, a sender waiting with INFINITE for a message never picked up would wait
    // forever.
    for (auto& sent : q->sent) {
        sent->done = true;
        if (auto sq = queueOfLocked(sent->senderTid)) wakeLocked(*sq);
    }
    q->sent.clear();
    auto it = s.queues.find(q->tid);
    // Erases the entry only if it is still this very queue; another one registered under the same
    // id stays.
    if (it != s.queues.end() && it->second == q) s.queues.erase(it);
}

TlsQueue::~TlsQueue()
{
    // q is null if the thread never asked for a queue. It stays set while threadEnded runs, so a
    // currentQueue call during teardown finds the old queue instead of registering a new one.
    if (q) threadEnded(q);
}

// The first answer wins. If a procedure calls ReplyMessage(5) and then returns 0, the second call
// finds done set and the sender still gets 5.
void completeLocked(Sent& s, LRESULT r)
{
    if (s.done) return;
    s.result = r;
    s.done = true;
    if (auto sq = queueOfLocked(s.senderTid)) wakeLocked(*sq);
}

// Delivers s to thread tid and, unless it is a notification, waits for it
// while handling the messages other threads send to this one.
bool deliver(DWORD tid, const SentPtr& s, DWORD timeoutMs, LRESULT* result)
{
    // The sender needs a queue of its own, because the reply is announced by waking the queue
    // registered under senderTid.
    auto me = currentQueue();
    s->senderTid = me->tid;
    {
        std::lock_guard lk(st().mx);
        auto q = queueOfLocked(tid);
        if (!q || !q->alive) {
            setError(ERROR_INVALID_THREAD_ID);
            return false;
        }
        q->sent.push_back(s);
        wakeLocked(*q);
    }
    if (s->notify) return true;
    // The deadline is absolute, so wakes for other messages do not restart it: with a 500 ms limit
    // and a wake after 300 ms, the next wait lasts at most 200 ms.
    auto deadline =
        timeoutMs == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        unsigned seq;
        {
            std::lock_guard lk(st().mx);
            if (s->done) break;
            // Read before handling incoming messages. If the count is 4 here and a message arrives
            // after processIncomingSent returns, it becomes 5 and the wait below ends at once
            // instead of missing the wake.
            seq = me->wakeSeq;
        }
        // Two threads sending to each other would deadlock if neither served its own queue while
        // waiting. The lock is released first, as this runs window procedures.
        processIncomingSent(*me);
        std::unique_lock lk(st().mx);
        if (s->done) break;
        auto pred = [&] { return s->done || me->wakeSeq != seq; };
        if (deadline == Clock::time_point::max()) {
            me->cv.wait(lk, pred);
        } else if (!me->cv.wait_until(lk, deadline, pred)) {
            // Timed out: a message still queued is withdrawn; one being
            // handled finishes without anybody waiting.
            if (auto q = queueOfLocked(tid)) {
                auto& v = q->sent;
                v.erase(std::remove(v.begin(), v.end(), s), v.end());
            }
            // The receiver shares this Sent, so from here on InSendMessageEx reports the message
            // there as a notification.
            s->notify = true;
            setError(ERROR_TIMEOUT);
            return false;
        }
    }
    if (result) *result = s->result;
    return true;
}

// A message sent to h, to be delivered to its thread.
SentPtr makeSent(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    auto s = std::make_shared<Sent>();
    s->hwnd = h;
    s->msg = msg;
    s->wParam = wp;
    s->lParam = lp;
    return s;
}

} // namespace

QueuePtr currentQueue()
{
    if (tls.q) {
        // A queue made before onGuiThread() held for this thread is promoted here on a later call,
        // rather than replaced, so messages already in it are kept.
        if (!tls.q->gui && onGuiThread()) {
            {
                std::lock_guard lk(st().mx);
                tls.q->gui = true;
                st().guiTid = tls.q->tid;
            }
            ensureGuiPump();
        }
        return tls.q;
    }
    auto q = std::make_shared<ThreadQueue>();
    q->tid = currentTid();
    q->gui = onGuiThread();
    {
        std::lock_guard lk(st().mx);
        st().queues[q->tid] = q;
        if (q->gui) st().guiTid = q->tid;
    }
    // Set before the pump is started, so a nested currentQueue call would find this queue and not
    // make a second one.
    tls.q = q;
    if (q->gui) ensureGuiPump();
    return q;
}

// Null means the thread has no queue, and callers must check for it. The returned pointer shares
// ownership, so the queue outlives its removal from the map while in use.
QueuePtr queueOfLocked(DWORD tid)
{
    auto& m = st().queues;
    auto it = m.find(tid);
    return it == m.end() ? nullptr : it->second;
}

// Waiters compare wakeSeq, so a wake counts even when it comes before the wait begins. The GUI
// queue also gets its pump scheduled, for when its thread is not waiting on cv.
void wakeLocked(ThreadQueue& q)
{
    ++q.wakeSeq;
    q.cv.notify_all();
    if (q.gui) schedulePump(q);
}

// Only the newest entry can be replaced, and only by a move for the same window. Two moves in a
// row leave the second; with a button press between them both stay, so the press keeps its place
// in the order. Callers pass coalesceMove only for WM_MOUSEMOVE.
void postLocked(ThreadQueue& q, const MSG& m, bool coalesceMove)
{
    if (coalesceMove && !q.posted.empty() && q.posted.back().message == WM_MOUSEMOVE && q.posted.back().hwnd == m.hwnd)
        q.posted.back() = m;
    else
        q.posted.push_back(m);
    wakeLocked(q);
}

// Input for a window or queue that no longer exists is dropped silently.
void postInput(HWND target, UINT msg, WPARAM wp, LPARAM lp, DWORD privateChar)
{
    std::lock_guard lk(st().mx);
    auto w = findLocked(target);
    if (!w) return;
    auto q = queueOfLocked(w->tid);
    if (!q) return;
    MSG m{target, msg, wp, lp, tickNow(), st().cursorPos, privateChar};
    postLocked(*q, m, msg == WM_MOUSEMOVE);
}

// Changes the message code of a press still waiting in the queue, for example WM_LBUTTONDOWN into
// WM_LBUTTONDBLCLK. The search runs from the newest entry and skips mouse moves; the first other
// message must be that press for that window, otherwise nothing changes and the result is false.
bool amendPendingPress(HWND target, UINT pressed, UINT replacement)
{
    std::lock_guard lk(st().mx);
    auto w = findLocked(target);
    if (!w) return false;
    auto q = queueOfLocked(w->tid);
    if (!q) return false;
    for (auto it = q->posted.rbegin(); it != q->posted.rend(); ++it) {
        if (it->message == WM_MOUSEMOVE || it->message == WM_NCMOUSEMOVE) continue;
        if (it->hwnd != target || it->message != pressed) return false;
        it->message = replacement;
        return true;
    }
    return false;
}

void processIncomingSent(ThreadQueue& q)
{
    for (;;) {
        SentPtr s;
        {
            std::lock_guard lk(st().mx);
            if (q.sent.empty()) return;
            s = q.sent.front();
            q.sent.pop_front();
        }
        // A stack, because a procedure that sends to another thread can receive further messages
        // while it waits. The last entry is the innermost message, the one ReplyMessage answers.
        q.receiving.push_back(s);
        LRESULT r = s->call ? s->call() : callWindowProc(s->hwnd, s->msg, s->wParam, s->lParam, 2);
        q.receiving.pop_back();
        std::lock_guard lk(st().mx);
        completeLocked(*s, r);
    }
}

// Runs fn directly when already on the right thread. A result of 0 may also mean that the thread
// has no live queue, since a failed deliver leaves r untouched.
LRESULT runOnThread(DWORD tid, std::function<LRESULT()> fn)
{
    if (tid == currentTid()) return fn();
    auto s = std::make_shared<Sent>();
    s->call = std::move(fn);
    LRESULT r = 0;
    deliver(tid, s, INFINITE, &r);
    return r;
}

// hookMode 0 skips the hooks, 1 marks a message from the same thread and 2 one from another
// thread. The shared pointer keeps the Window alive even if its procedure destroys it.
LRESULT callWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, int hookMode)
{
    WNDPROC proc = nullptr;
    WindowPtr keep;
    {
        std::lock_guard lk(st().mx);
        keep = findValidLocked(h);
        if (!keep) return 0;
        proc = keep->proc;
    }
    if (hookMode) {
        CWPSTRUCT c{lp, wp, msg, h};
        callHooks(WH_CALLWNDPROC, HC_ACTION, hookMode == 1 ? 1 : 0, reinterpret_cast<LPARAM>(&c));
    }
    LRESULT r = proc ? proc(h, msg, wp, lp) : DefWindowProcA(h, msg, wp, lp);
    if (hookMode) {
        CWPRETSTRUCT c{r, lp, wp, msg, h};
        callHooks(WH_CALLWNDPROCRET, HC_ACTION, hookMode == 1 ? 1 : 0, reinterpret_cast<LPARAM>(&c));
    }
    return r;
}

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    LRESULT WINAPI SendMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (isRemote(h)) return remoteSend(h, msg, wp, lp);
        if (h == HWND_BROADCAST) {
            std::vector<HWND> all;
            {
                std::lock_guard lk(st().mx);
                // Works on a copy, since the procedures called below may create or destroy
                // top-level windows. One that has gone by its turn just yields 0.
                all = st().topLevels;
            }
            for (HWND t : all) SendMessageA(t, msg, wp, lp);
            return 0;
        }
        DWORD tid;
        bool desktop;
        {
            std::lock_guard lk(st().mx);
            auto w = findValidLocked(h);
            if (!w) return 0;
            tid = w->tid;
            desktop = w->desktop;
        }
        // The desktop is served on the calling thread, without hooks or a queue.
        if (desktop) return DefWindowProcA(h, msg, wp, lp);
        if (tid == currentTid()) return callWindowProc(h, msg, wp, lp, 1);
        LRESULT r = 0;
        deliver(tid, makeSent(h, msg, wp, lp), INFINITE, &r);
        return r;
    }

    LRESULT WINAPI SendMessageTimeoutA(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT, UINT timeout, DWORD_PTR * result)
    {
        WindowPtr w = getWindow(h);
        if (!w) return 0;
        if (w->desktop || w->tid == currentTid()) {
            LRESULT r = SendMessageA(h, msg, wp, lp);
            if (result) *result = static_cast<DWORD_PTR>(r);
            return 1;
        }
        LRESULT r = 0;
        // Both a timeout and a thread without a live queue end here with the error set by deliver,
        // and *result is left unwritten.
        if (!deliver(w->tid, makeSent(h, msg, wp, lp), timeout, &r)) return 0;
        if (result) *result = static_cast<DWORD_PTR>(r);
        return 1;
    }

    BOOL WINAPI SendNotifyMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp)
    {
        WindowPtr w = getWindow(h);
        if (!w) return FALSE;
        if (w->desktop || w->tid == currentTid()) {
            SendMessageA(h, msg, wp, lp);
            return TRUE;
        }
        auto s = makeSent(h, msg, wp, lp);
        // Must be set before deliver, which would otherwise wait for the answer.
        s->notify = true;
        return deliver(w->tid, s, INFINITE, nullptr);
    }

    BOOL WINAPI PostThreadMessageA(DWORD tid, UINT msg, WPARAM wp, LPARAM lp)
    {
        std::lock_guard lk(st().mx);
        auto q = queueOfLocked(tid);
        if (!q || !q->alive) {
            setError(ERROR_INVALID_THREAD_ID);
            return FALSE;
        }
        MSG m{nullptr, msg, wp, lp, tickNow(), st().cursorPos, 0};
        postLocked(*q, m);
        return TRUE;
    }

    BOOL WINAPI PostMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (!h) {
            // Creates the queue if this thread has none yet; the post below would otherwise fail
            // with ERROR_INVALID_THREAD_ID.
            currentQueue();
            return PostThreadMessageA(currentTid(), msg, wp, lp);
        }
        if (isRemote(h)) return remotePost(h, msg, wp, lp);
        if (h == HWND_BROADCAST) broadcastToPeers(msg);
        std::lock_guard lk(st().mx);
        if (h == HWND_BROADCAST) {
            for (HWND t : st().topLevels) {
                auto w = findLocked(t);
                if (!w) continue;
                if (auto q = queueOfLocked(w->tid)) postLocked(*q, {t, msg, wp, lp, tickNow(), st().cursorPos, 0});
            }
            return TRUE;
        }
        auto w = findValidLocked(h);
        if (!w) return FALSE;
        auto q = queueOfLocked(w->tid);
        if (!q || !q->alive) {
            setError(ERROR_INVALID_THREAD_ID);
            return FALSE;
        }
        postLocked(*q, {h, msg, wp, lp, tickNow(), st().cursorPos, 0});
        return TRUE;
    }

    void WINAPI PostQuitMessage(int code)
    {
        auto q = currentQueue();
        std::lock_guard lk(st().mx);
        // Quitting is a flag beside the posted messages, so a second call replaces the exit code
        // instead of queuing another quit.
        q->quit = true;
        q->quitCode = code;
        q->quitReported = false;
        wakeLocked(*q);
    }

    BOOL WINAPI InSendMessage()
    {
        return !currentQueue()->receiving.empty();
    }

    DWORD WINAPI InSendMessageEx(LPVOID)
    {
        auto q = currentQueue();
        if (q->receiving.empty()) return ISMEX_NOSEND;
        std::lock_guard lk(st().mx);
        auto& s = *q->receiving.back();
        return (s.notify ? ISMEX_NOTIFY : ISMEX_SEND) | (s.done ? ISMEX_REPLIED : 0);
    }

    BOOL WINAPI ReplyMessage(LRESULT r)
    {
        auto q = currentQueue();
        if (q->receiving.empty()) return FALSE;
        std::lock_guard lk(st().mx);
        auto& s = *q->receiving.back();
        // A message can be answered once. After a successful reply the sender goes on while the
        // procedure is still running.
        if (s.done) return FALSE;
        completeLocked(s, r);
        return TRUE;
    }

    DWORD WINAPI GetQueueStatus(UINT flags)
    {
        auto q = currentQueue();
        std::lock_guard lk(st().mx);
        UINT kinds = 0;
        for (auto& m : q->posted) {
            // WM_MOUSEMOVE lies inside the mouse range, so it is tested before the range that
            // stands for buttons.
            if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST)
                kinds |= QS_KEY;
            else if (m.message == WM_MOUSEMOVE)
                kinds |= QS_MOUSEMOVE;
            else if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
                kinds |= QS_MOUSEBUTTON;
            else
                kinds |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
        }
        if (q->quit) kinds |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
        if (!q->sent.empty()) kinds |= QS_SENDMESSAGE;
        HWND ph = nullptr;
        if (findPaintWindowLocked(q->tid, nullptr, &ph)) kinds |= QS_PAINT;
        bool any = false;
        // The call fills in any, which is therefore tested after it and tells whether the thread
        // has a timer at all.
        if (nextTimerDueLocked(q->tid, &any) <= Clock::now() && any) kinds |= QS_TIMER;
        kinds &= flags;
        // Both halves carry the same mask: a lone waiting key message, QS_KEY being 1, gives
        // 0x00010001.
        return static_cast<DWORD>(MAKELONG(kinds, kinds));
    }

    BOOL WINAPI GetInputState()
    {
        return (GetQueueStatus(QS_INPUT) & 0xFFFF) != 0;
    }
}
