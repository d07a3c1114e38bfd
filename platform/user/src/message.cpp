// Per-thread queues: sending, posting, retrieval with filters, hooks and
// timers.
#include "internal.h"

#include "win/errors.h"
#include "win/sync.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <algorithm>

namespace kvuser {

namespace {

struct TlsQueue {
    QueuePtr q;
    ~TlsQueue();
};
thread_local TlsQueue tls;

// Keeps the GUI thread's Qt-driven pump from taking messages while this
// thread waits in GetMessageA / PeekMessageA at the current loop level.
struct ExplicitWait {
    ThreadQueue* q = nullptr;
    explicit ExplicitWait(ThreadQueue& queue)
    {
        if (!queue.gui) return;
        q = &queue;
        q->explicitLevels.push_back(QThread::currentThread()->loopLevel());
    }
    ~ExplicitWait();
};

void threadEnded(const QueuePtr& q)
{
    if (!q->gui) {
        // Windows die with their thread, as hooks and timers do.
        std::vector<HWND> mine;
        {
            std::lock_guard lk(st().mx);
            for (auto& [h, w] : st().windows) {
                if (w->destroyed || w->tid != q->tid) continue;
                auto p = w->parent ? findLocked(w->parent) : nullptr;
                if (!p || p->tid != q->tid) mine.push_back(h);
            }
        }
        for (HWND h : mine) DestroyWindow(h);
    }
    std::lock_guard lk(st().mx);
    auto& s = st();
    auto& hk = s.hooks;
    hk.erase(std::remove_if(hk.begin(), hk.end(), [&](const Hook& h) { return h.ownerTid == q->tid; }), hk.end());
    auto& t = s.timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.tid == q->tid; }), t.end());
    q->alive = false;
    for (auto& sent : q->sent) {
        sent->done = true;
        if (auto sq = queueOfLocked(sent->senderTid)) wakeLocked(*sq);
    }
    q->sent.clear();
    auto it = s.queues.find(q->tid);
    if (it != s.queues.end() && it->second == q) s.queues.erase(it);
}

TlsQueue::~TlsQueue()
{
    if (q) threadEnded(q);
}

bool inRange(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

bool isDescendant(HWND ancestor, HWND h)
{
    auto w = findLocked(h);
    while (w && w->parent) {
        if (w->parent == ancestor) return true;
        w = findLocked(w->parent);
    }
    return false;
}

bool hwndMatches(HWND filter, HWND h)
{
    if (!filter) return true;
    if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return h == nullptr;
    return h == filter || (h && isDescendant(filter, h));
}

DWORD packPos(POINT p) { return static_cast<DWORD>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y))); }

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
    auto deadline = timeoutMs == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        unsigned seq;
        {
            std::lock_guard lk(st().mx);
            if (s->done) break;
            seq = me->wakeSeq;
        }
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
            s->notify = true;
            setError(ERROR_TIMEOUT);
            return false;
        }
    }
    if (result) *result = s->result;
    return true;
}

// One message off the queue, as GetMessage/PeekMessage take them: posted
// messages (input included) first, then WM_QUIT, WM_PAINT, WM_TIMER.
bool takeMessage(ThreadQueue& q, HWND filter, UINT lo, UINT hi, UINT flags, MSG* out, bool skipQuit = false)
{
    bool remove = (flags & PM_REMOVE) != 0;
    for (;;) {
        MSG m{};
        bool found = false, fromPosted = false;
        {
            std::lock_guard lk(st().mx);
            auto& s = st();
            for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
                if (inRange(it->message, lo, hi) && hwndMatches(filter, it->hwnd)) {
                    m = *it;
                    if (remove) q.posted.erase(it);
                    found = fromPosted = true;
                    break;
                }
            }
            if (!found && q.quit && !skipQuit) {
                m = {nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, tickNow(), s.cursorPos, 0};
                if (remove) q.quit = false;
                found = true;
            }
            if (!found && inRange(WM_PAINT, lo, hi)) {
                HWND ph = nullptr;
                if (findPaintWindowLocked(q.tid, filter, &ph)) {
                    m = {ph, WM_PAINT, 0, 0, tickNow(), s.cursorPos, 0};
                    found = true;
                }
            }
            if (!found && inRange(WM_TIMER, lo, hi)) {
                auto now = Clock::now();
                for (auto& t : s.timers) {
                    if (t.tid != q.tid || t.due > now || !hwndMatches(filter, t.hwnd)) continue;
                    m = {t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), tickNow(), s.cursorPos, 0};
                    if (remove) t.due = now + std::chrono::milliseconds(t.elapse);
                    found = true;
                    break;
                }
            }
            if (found && remove) {
                q.lastTime = m.time;
                q.lastPos = packPos(m.pt);
            }
        }
        if (!found) return false;
        bool discard = false;
        if (m.message >= WM_KEYDOWN && m.message <= WM_SYSKEYUP && m.message != WM_CHAR && m.message != WM_DEADCHAR) {
            discard = callHooks(WH_KEYBOARD, remove ? HC_ACTION : HC_NOREMOVE, m.wParam, m.lParam) != 0;
        } else if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
            MOUSEHOOKSTRUCT mh{m.pt, m.hwnd, HTCLIENT, 0};
            discard = callHooks(WH_MOUSE, remove ? HC_ACTION : HC_NOREMOVE, m.message, reinterpret_cast<LPARAM>(&mh)) != 0;
        }
        if (discard) {
            if (!remove && fromPosted) {
                std::lock_guard lk(st().mx);
                for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
                    if (it->hwnd == m.hwnd && it->message == m.message && it->wParam == m.wParam && it->lParam == m.lParam &&
                        it->time == m.time) {
                        q.posted.erase(it);
                        break;
                    }
                }
            }
            continue;
        }
        if (remove) {
            keyStateFromMessage(q.keys, m);
            callHooks(WH_GETMESSAGE, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&m));
        }
        if (m.message == WM_TIMER && onGuiThread()) armGuiTimer();
        *out = m;
        return true;
    }
}

bool queueHasWorkLocked(ThreadQueue& q)
{
    if (!q.posted.empty() || !q.sent.empty() || q.quit) return true;
    HWND ph = nullptr;
    if (findPaintWindowLocked(q.tid, nullptr, &ph)) return true;
    bool any = false;
    auto due = nextTimerDueLocked(q.tid, &any);
    return any && due <= Clock::now();
}

void waitForWork(ThreadQueue& q, unsigned seq, Clock::time_point deadline = Clock::time_point::max())
{
    if (q.gui && QCoreApplication::instance()) {
        {
            std::lock_guard lk(st().mx);
            if (q.wakeSeq != seq) return;
        }
        armGuiTimer();
        if (deadline == Clock::time_point::max()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } else {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left > 0) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, static_cast<int>(std::min<long long>(left, 20)));
        }
        return;
    }
    std::unique_lock lk(st().mx);
    bool any = false;
    auto due = nextTimerDueLocked(q.tid, &any);
    if (!any || deadline < due) due = deadline;
    auto pred = [&] { return q.wakeSeq != seq; };
    if (due == Clock::time_point::max())
        q.cv.wait(lk, pred);
    else
        q.cv.wait_until(lk, due, pred);
}

ExplicitWait::~ExplicitWait()
{
    if (!q) return;
    q->explicitLevels.pop_back();
    // What this wait left in the queue goes on through Qt's loop.
    std::lock_guard lk(st().mx);
    if (queueHasWorkLocked(*q)) schedulePump(*q);
}

} // namespace

QueuePtr currentQueue()
{
    if (tls.q) {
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
    tls.q = q;
    if (q->gui) ensureGuiPump();
    return q;
}

QueuePtr queueOfLocked(DWORD tid)
{
    auto& m = st().queues;
    auto it = m.find(tid);
    return it == m.end() ? nullptr : it->second;
}

void wakeLocked(ThreadQueue& q)
{
    ++q.wakeSeq;
    q.cv.notify_all();
    if (q.gui) schedulePump(q);
}

void postLocked(ThreadQueue& q, const MSG& m, bool coalesceMove)
{
    if (coalesceMove && !q.posted.empty() && q.posted.back().message == WM_MOUSEMOVE && q.posted.back().hwnd == m.hwnd)
        q.posted.back() = m;
    else
        q.posted.push_back(m);
    wakeLocked(q);
}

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
        q.receiving.push_back(s);
        LRESULT r = s->call ? s->call() : callWindowProc(s->hwnd, s->msg, s->wParam, s->lParam, 2);
        q.receiving.pop_back();
        std::lock_guard lk(st().mx);
        completeLocked(*s, r);
    }
}

LRESULT runOnThread(DWORD tid, std::function<LRESULT()> fn)
{
    if (tid == currentTid()) return fn();
    auto s = std::make_shared<Sent>();
    s->call = std::move(fn);
    LRESULT r = 0;
    deliver(tid, s, INFINITE, &r);
    return r;
}

LRESULT callWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, int hookMode)
{
    WNDPROC proc = nullptr;
    WindowPtr keep;
    {
        std::lock_guard lk(st().mx);
        keep = findLocked(h);
        if (!keep) {
            setError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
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

static bool hookApplies(const Hook& h, int type, DWORD tid) { return h.type == type && (h.filterTid == 0 || h.filterTid == tid); }

static LRESULT callHookFrom(int type, unsigned belowSeq, int code, WPARAM wp, LPARAM lp, bool* called)
{
    HOOKPROC proc = nullptr;
    {
        std::lock_guard lk(st().mx);
        DWORD tid = currentTid();
        for (auto& h : st().hooks) {
            if (h.seq < belowSeq && hookApplies(h, type, tid)) {
                proc = h.proc;
                break;
            }
        }
    }
    if (called) *called = proc != nullptr;
    return proc ? proc(code, wp, lp) : 0;
}

LRESULT callHooks(int type, int code, WPARAM wp, LPARAM lp, bool* called)
{
    return callHookFrom(type, ~0u, code, wp, lp, called);
}

void removeThreadTimersLocked(HWND hwnd)
{
    auto& t = st().timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
}

Clock::time_point nextTimerDueLocked(DWORD tid, bool* any)
{
    auto best = Clock::time_point::max();
    *any = false;
    for (auto& t : st().timers) {
        if (t.tid != tid) continue;
        *any = true;
        best = std::min(best, t.due);
    }
    return best;
}

bool servePumpOnce(ThreadQueue& q)
{
    processIncomingSent(q);
    MSG m{};
    // WM_QUIT is left for GetMessageA: ending Qt's loops is the business of
    // whoever runs the application's loop (QCoreApplication::exit would also
    // make every later modal loop return at once).
    if (!takeMessage(q, nullptr, 0, 0, PM_REMOVE, &m, true)) {
        KvQuitHandler handler;
        int code = 0;
        {
            std::lock_guard lk(st().mx);
            if (q.quit && !q.quitReported && st().quitHandler) {
                q.quitReported = true;
                handler = st().quitHandler;
                code = q.quitCode;
            }
        }
        if (handler) handler(code);
        return false;
    }
    {
        // More may follow; a modal loop that the dispatch below opens keeps
        // serving them.
        std::lock_guard lk(st().mx);
        schedulePump(q);
    }
    KvMessageFilter filter;
    {
        std::lock_guard lk(st().mx);
        filter = st().guiFilter;
    }
    if (filter && filter(&m)) return true;
    TranslateMessage(&m);
    DispatchMessageA(&m);
    return true;
}

void keyStateFromMessage(BYTE* keys, const MSG& m)
{
    auto down = [&](int vk) {
        if (!(keys[vk] & 0x80)) keys[vk] ^= 0x01;
        keys[vk] |= 0x80;
    };
    auto up = [&](int vk) { keys[vk] &= static_cast<BYTE>(~0x80); };
    int vk = static_cast<int>(m.wParam & 0xFF);
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        down(vk);
        if (vk == VK_SHIFT) down(VK_LSHIFT);
        if (vk == VK_CONTROL) down((m.lParam & (1 << 24)) ? VK_RCONTROL : VK_LCONTROL);
        if (vk == VK_MENU) down((m.lParam & (1 << 24)) ? VK_RMENU : VK_LMENU);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        up(vk);
        if (vk == VK_SHIFT) { up(VK_LSHIFT); up(VK_RSHIFT); }
        if (vk == VK_CONTROL) { up(VK_LCONTROL); up(VK_RCONTROL); }
        if (vk == VK_MENU) { up(VK_LMENU); up(VK_RMENU); }
        break;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: down(VK_LBUTTON); break;
    case WM_LBUTTONUP: up(VK_LBUTTON); break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: down(VK_RBUTTON); break;
    case WM_RBUTTONUP: up(VK_RBUTTON); break;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: down(VK_MBUTTON); break;
    case WM_MBUTTONUP: up(VK_MBUTTON); break;
    default: break;
    }
}

} // namespace kvuser

using namespace kvuser;

static int charFromVk(int vk, const BYTE* keys)
{
    return kvuser::charFromVirtualKey(vk, keys[VK_SHIFT] & 0x80, keys[VK_CONTROL] & 0x80, keys[VK_MENU] & 0x80,
                                      keys[VK_CAPITAL] & 0x01);
}

int kvuser::charFromVirtualKey(int vk, bool shift, bool ctrl, bool alt, bool caps)
{
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl && !alt) return vk - 'A' + 1;
        return (shift != caps) ? vk : vk - 'A' + 'a';
    }
    if (ctrl && !alt) return 0;
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + (vk - VK_NUMPAD0);
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 0x1B;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
    default: return 0;
    }
}

KV_EXTERN_C {

LRESULT WINAPI SendMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (h == HWND_BROADCAST) {
        std::vector<HWND> all;
        {
            std::lock_guard lk(st().mx);
            all = st().topLevels;
        }
        for (HWND t : all) SendMessageA(t, msg, wp, lp);
        return 0;
    }
    DWORD tid;
    bool desktop;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w) {
            setError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        tid = w->tid;
        desktop = w->desktop;
    }
    if (desktop) return DefWindowProcA(h, msg, wp, lp);
    if (tid == currentTid()) return callWindowProc(h, msg, wp, lp, 1);
    auto s = std::make_shared<Sent>();
    s->hwnd = h;
    s->msg = msg;
    s->wParam = wp;
    s->lParam = lp;
    LRESULT r = 0;
    deliver(tid, s, INFINITE, &r);
    return r;
}

LRESULT WINAPI SendMessageTimeoutA(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT, UINT timeout, DWORD_PTR* result)
{
    WindowPtr w = getWindow(h);
    if (!w) return 0;
    if (w->desktop || w->tid == currentTid()) {
        LRESULT r = SendMessageA(h, msg, wp, lp);
        if (result) *result = static_cast<DWORD_PTR>(r);
        return 1;
    }
    auto s = std::make_shared<Sent>();
    s->hwnd = h;
    s->msg = msg;
    s->wParam = wp;
    s->lParam = lp;
    LRESULT r = 0;
    if (!deliver(w->tid, s, timeout, &r)) return 0;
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
    auto s = std::make_shared<Sent>();
    s->hwnd = h;
    s->msg = msg;
    s->wParam = wp;
    s->lParam = lp;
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
        currentQueue();
        return PostThreadMessageA(currentTid(), msg, wp, lp);
    }
    std::lock_guard lk(st().mx);
    if (h == HWND_BROADCAST) {
        for (HWND t : st().topLevels) {
            auto w = findLocked(t);
            if (!w) continue;
            if (auto q = queueOfLocked(w->tid)) postLocked(*q, {t, msg, wp, lp, tickNow(), st().cursorPos, 0});
        }
        return TRUE;
    }
    auto w = findLocked(h);
    if (!w) {
        setError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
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
    q->quit = true;
    q->quitCode = code;
    q->quitReported = false;
    wakeLocked(*q);
}

static bool badFilter(HWND h)
{
    if (!h || h == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return false;
    std::lock_guard lk(st().mx);
    auto w = findLocked(h);
    if (!w) {
        setError(ERROR_INVALID_WINDOW_HANDLE);
        return true;
    }
    return false;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND h, UINT lo, UINT hi)
{
    if (!msg) {
        setError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (badFilter(h)) return -1;
    auto q = currentQueue();
    ExplicitWait guard(*q);
    for (;;) {
        unsigned seq;
        {
            std::lock_guard lk(st().mx);
            seq = q->wakeSeq;
        }
        processIncomingSent(*q);
        if (takeMessage(*q, h, lo, hi, PM_REMOVE, msg)) return msg->message == WM_QUIT ? 0 : 1;
        waitForWork(*q, seq);
    }
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND h, UINT lo, UINT hi, UINT flags)
{
    if (!msg) {
        setError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (badFilter(h)) return FALSE;
    auto q = currentQueue();
    ExplicitWait guard(*q);
    if (q->gui && QCoreApplication::instance() && !(flags & PM_NOYIELD))
        QCoreApplication::processEvents(QEventLoop::AllEvents); // lets Qt turn pending input into messages
    processIncomingSent(*q);
    return takeMessage(*q, h, lo, hi, flags & PM_REMOVE, msg) ? TRUE : FALSE;
}

BOOL WINAPI WaitMessage()
{
    auto q = currentQueue();
    ExplicitWait guard(*q);
    unsigned seq;
    {
        std::lock_guard lk(st().mx);
        if (queueHasWorkLocked(*q)) return TRUE;
        seq = q->wakeSeq;
    }
    processIncomingSent(*q);
    waitForWork(*q, seq);
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* m)
{
    if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return FALSE;
    auto q = currentQueue();
    DWORD ch = m->lPrivate;
    if (!ch) ch = static_cast<DWORD>(charFromVk(static_cast<int>(m->wParam & 0xFF), q->keys));
    if (!ch) return FALSE;
    // ANSI messages in the UTF-8 code page: one WM_CHAR per byte.
    char bytes[4];
    int n = 0;
    if (ch < 0x80) bytes[n++] = static_cast<char>(ch);
    else if (ch < 0x800) { bytes[n++] = static_cast<char>(0xC0 | (ch >> 6)); bytes[n++] = static_cast<char>(0x80 | (ch & 0x3F)); }
    else if (ch < 0x10000) { bytes[n++] = static_cast<char>(0xE0 | (ch >> 12)); bytes[n++] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F)); bytes[n++] = static_cast<char>(0x80 | (ch & 0x3F)); }
    else { bytes[n++] = static_cast<char>(0xF0 | (ch >> 18)); bytes[n++] = static_cast<char>(0x80 | ((ch >> 12) & 0x3F)); bytes[n++] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F)); bytes[n++] = static_cast<char>(0x80 | (ch & 0x3F)); }
    UINT cm = m->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    std::lock_guard lk(st().mx);
    // The characters come next, before any later key message already queued.
    for (int i = n - 1; i >= 0; --i)
        q->posted.push_front({m->hwnd, cm, static_cast<WPARAM>(static_cast<BYTE>(bytes[i])), m->lParam, m->time, m->pt, 0});
    wakeLocked(*q);
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* m)
{
    if (!m) return 0;
    if (m->message == WM_TIMER && m->lParam) {
        // Only a timer procedure of a live timer of this thread is called:
        // a posted WM_TIMER cannot make this thread jump to any address.
        TIMERPROC proc = nullptr;
        {
            std::lock_guard lk(st().mx);
            for (auto& t : st().timers)
                if (t.tid == currentTid() && t.hwnd == m->hwnd && t.id == m->wParam &&
                    reinterpret_cast<LPARAM>(t.proc) == m->lParam)
                    proc = t.proc;
        }
        if (proc) {
            proc(m->hwnd, WM_TIMER, m->wParam, tickNow());
            return 0;
        }
    }
    if (!m->hwnd) return 0;
    DWORD tid;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(m->hwnd);
        if (!w) {
            setError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        tid = w->tid;
    }
    if (tid != currentTid()) {
        setError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    return callWindowProc(m->hwnd, m->message, m->wParam, m->lParam, 0);
}

LONG WINAPI GetMessageTime() { return static_cast<LONG>(currentQueue()->lastTime); }
DWORD WINAPI GetMessagePos() { return currentQueue()->lastPos; }
LPARAM WINAPI GetMessageExtraInfo() { return 0; }
BOOL WINAPI InSendMessage() { return !currentQueue()->receiving.empty(); }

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
        if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) kinds |= QS_KEY;
        else if (m.message == WM_MOUSEMOVE) kinds |= QS_MOUSEMOVE;
        else if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) kinds |= QS_MOUSEBUTTON;
        else kinds |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    }
    if (q->quit) kinds |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    if (!q->sent.empty()) kinds |= QS_SENDMESSAGE;
    HWND ph = nullptr;
    if (findPaintWindowLocked(q->tid, nullptr, &ph)) kinds |= QS_PAINT;
    bool any = false;
    if (nextTimerDueLocked(q->tid, &any) <= Clock::now() && any) kinds |= QS_TIMER;
    kinds &= flags;
    return static_cast<DWORD>(MAKELONG(kinds, kinds));
}

BOOL WINAPI GetInputState() { return (GetQueueStatus(QS_INPUT) & 0xFFFF) != 0; }

DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD n, const HANDLE* handles, DWORD ms, DWORD mask, DWORD flags)
{
    if (n > MAXIMUM_WAIT_OBJECTS - 1 || (n && !handles)) {
        setError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    auto q = currentQueue();
    BOOL waitAll = (flags & MWMO_WAITALL) ? TRUE : FALSE;
    auto deadline = ms == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (n) {
            DWORD r = WaitForMultipleObjects(n, handles, waitAll, 0);
            if (r != WAIT_TIMEOUT) return r;
        }
        unsigned seq;
        {
            std::lock_guard lk(st().mx);
            seq = q->wakeSeq;
        }
        if (GetQueueStatus(mask) & 0xFFFF) return WAIT_OBJECT_0 + n;
        if (Clock::now() >= deadline) return WAIT_TIMEOUT;
        if (n) {
            // Kernel objects and the queue have no common wait: alternate
            // short waits on both.
            auto step = std::min<long long>(5, std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
            if (ms == INFINITE) step = 5;
            DWORD r = WaitForMultipleObjects(n, handles, waitAll, static_cast<DWORD>(step));
            if (r != WAIT_TIMEOUT) return r;
            if (q->gui && QCoreApplication::instance()) {
                ExplicitWait guard(*q);
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            }
        } else {
            ExplicitWait guard(*q);
            waitForWork(*q, seq, deadline);
        }
    }
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD n, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD mask)
{
    return MsgWaitForMultipleObjectsEx(n, handles, ms, mask, waitAll ? MWMO_WAITALL : 0);
}

// ---- hooks ---------------------------------------------------------------------------------------

HHOOK WINAPI SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE, DWORD tid)
{
    if (type < WH_MIN || type > WH_MAX) {
        setError(ERROR_INVALID_HOOK_FILTER);
        return nullptr;
    }
    if (!proc) {
        setError(ERROR_INVALID_FILTER_PROC);
        return nullptr;
    }
    auto me = currentQueue();
    std::lock_guard lk(st().mx);
    auto& s = st();
    if (tid && tid != me->tid && !queueOfLocked(tid)) {
        setError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    unsigned seq = s.nextHookSeq++;
    auto handle = reinterpret_cast<HHOOK>((static_cast<ULONG_PTR>(seq) << 5) | static_cast<ULONG_PTR>(type + 1));
    s.hooks.insert(s.hooks.begin(), Hook{handle, type, proc, tid, me->tid, seq});
    return handle;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk)
{
    std::lock_guard lk(st().mx);
    auto& v = st().hooks;
    auto it = std::find_if(v.begin(), v.end(), [&](const Hook& h) { return h.handle == hhk; });
    if (it == v.end()) {
        setError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    v.erase(it);
    return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hhk, int code, WPARAM wp, LPARAM lp)
{
    // The handle itself names the chain and the position, so the chain goes
    // on correctly even when the calling hook was removed meanwhile.
    auto v = reinterpret_cast<ULONG_PTR>(hhk);
    if (!v) return 0;
    int type = static_cast<int>(v & 31) - 1;
    auto seq = static_cast<unsigned>(v >> 5);
    return callHookFrom(type, seq, code, wp, lp, nullptr);
}

// ---- timers ------------------------------------------------------------------------------------------

UINT_PTR WINAPI SetTimer(HWND h, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    currentQueue();
    elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    UINT_PTR result = 0;
    DWORD tid = 0;
    {
        std::lock_guard lk(st().mx);
        auto& s = st();
        if (h) {
            auto w = findLocked(h);
            if (!w) {
                setError(ERROR_INVALID_WINDOW_HANDLE);
                return 0;
            }
            tid = w->tid;
        } else {
            tid = currentTid();
        }
        auto due = Clock::now() + std::chrono::milliseconds(elapse);
        Timer* found = nullptr;
        if (h || id) {
            for (auto& t : s.timers)
                if (t.hwnd == h && t.id == id && (h || t.tid == tid)) found = &t;
        }
        if (found) {
            found->elapse = elapse;
            found->proc = proc;
            found->due = due;
            result = h ? (id ? id : 1) : id;
        } else {
            UINT_PTR newId = id;
            if (!h) {
                newId = s.nextThreadTimer++;
                if (s.nextThreadTimer > 0xFFFF) s.nextThreadTimer = 0x7FFF;
            }
            s.timers.push_back({h, newId, tid, elapse, proc, due});
            result = h ? (id ? id : 1) : newId;
        }
        if (auto q = queueOfLocked(tid)) wakeLocked(*q);
    }
    armGuiTimer();
    return result;
}

BOOL WINAPI KillTimer(HWND h, UINT_PTR id)
{
    std::lock_guard lk(st().mx);
    auto& t = st().timers;
    DWORD me = currentTid();
    auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == h && x.id == id && (h || x.tid == me); });
    if (it == t.end()) {
        setError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    t.erase(it);
    return TRUE;
}
}
