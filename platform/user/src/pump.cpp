// The message pump: GetMessageA, PeekMessageA, WaitMessage, TranslateMessage
// and DispatchMessageA, MsgWaitForMultipleObjects, and the object that serves
// the GUI thread's queue from Qt's event loop (nested loops included).
#include "app_state.h"
#include "clipboard.h"
#include "hooks.h"
#include "input_state.h"
#include "paint.h"
#include "pump.h"
#include "help_key.h"
#include "thread_queue.h"
#include "timers.h"
#include "user_state.h"
#include "window_state.h"
#include "dialog_internal.h"
#include "controls/control_frame.h"

#include "win/errors.h"
#include "win/sync.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace kvuser {

namespace {

// Keeps the GUI thread's Qt-driven pump from taking messages while this
// thread waits in GetMessageA / PeekMessageA at the current loop level.
struct ExplicitWait {
    // Stays null on a thread other than the GUI thread, which makes the destructor do nothing
    // there.
    ThreadQueue* q = nullptr;
    explicit ExplicitWait(ThreadQueue& queue)
    {
        if (!queue.gui) return;
        q = &queue;
        // Pump::event compares its own loop level with the last entry. A GetMessageA at level 1
        // pushes 1, so pump events at level 1 are left alone, while a modal loop opened below it
        // runs at level 2 and is still served.
        q->explicitLevels.push_back(QThread::currentThread()->loopLevel());
    }
    ~ExplicitWait();
};

bool inRange(UINT msg, UINT lo, UINT hi)
{
    // A range of 0 to 0 means no filtering, as in GetMessageA.
    return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi);
}

DWORD packPos(POINT p)
{
    // Each coordinate keeps its low 16 bits, so a position left of the primary screen survives as
    // a signed word: x = -5 is stored as 0xFFFB.
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

// A pointer message the input posted (to the window the pointer was over):
// taken while a window holds the capture, it is that window's, at its
// client coordinates.
MSG pointerTargetLocked(const ThreadQueue& q, const MSG& posted)
{
    // Wheel messages carry screen coordinates and do not follow the capture, so they stay as
    // posted, like anything that did not come from pointer input.
    if (posted.lPrivate != kPointerInput || posted.message < WM_MOUSEFIRST || posted.message > WM_MOUSELAST ||
        posted.message == WM_MOUSEWHEEL || posted.message == WM_MOUSEHWHEEL || !q.capture || q.capture == posted.hwnd)
        return posted;
    HWND to = q.capture;
    auto w = findLocked(to);
    if (!w) return posted;
    MSG m = posted;
    const POINT o = clientOriginLocked(*w);
    m.hwnd = to;
    // The position is worked out again from the screen point, since lParam was relative to the
    // other window. With the pointer at (130, 70) and a client origin of (100, 50), the capture
    // window gets (30, 20).
    m.lParam = MAKELPARAM(static_cast<WORD>(posted.pt.x - o.x), static_cast<WORD>(posted.pt.y - o.y));
    return m;
}

// Looks for work in a fixed order: posted messages, WM_QUIT, WM_PAINT, then due timers. Callers
// run processIncomingSent first, as sent messages are not looked at here. The search holds the
// lock, but hooks and non-client painting run without it, and the loop starts afresh whenever a
// pass produced nothing to hand out.
bool takeMessage(ThreadQueue& q, HWND filter, UINT lo, UINT hi, UINT flags, MSG* out, bool skipQuit = false)
{
    bool remove = (flags & PM_REMOVE) != 0;
    for (;;) {
        MSG m{};
        bool found = false, fromPosted = false;
        HWND ncPaint = nullptr;
        {
            std::lock_guard lk(st().mx);
            auto& s = st();
            for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
                // Retargeting comes before the filter test, so a filter on the capture window also
                // finds pointer messages that were posted to another window.
                const MSG taken = pointerTargetLocked(q, *it);
                if (inRange(taken.message, lo, hi) && hwndMatchesLocked(filter, taken.hwnd)) {
                    m = taken;
                    if (remove) q.posted.erase(it);
                    found = fromPosted = true;
                    break;
                }
            }
            // WM_QUIT ignores both the window and the range filter, and it waits until no posted
            // message matches. It is a flag rather than a queue entry, so a peek without PM_REMOVE
            // leaves it set.
            if (!found && q.quit && !skipQuit) {
                m = {nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, tickNow(), s.cursorPos, 0};
                if (remove) q.quit = false;
                found = true;
            }
            if (!found && inRange(WM_PAINT, lo, hi)) {
                HWND ph = nullptr;
                if (findPaintWindowLocked(q.tid, filter, &ph)) {
                    // Its non-client area first, as sent; then the client area if it waits.
                    auto pw = findLocked(ph);
                    // Only noted here, because the painting must be sent after the lock is
                    // released.
                    if (pw && pw->ncPaintPending) ncPaint = ph;
                    // A window may have been found for its non-client area alone. Then no WM_PAINT
                    // is made, and the search goes round again once that area has been painted.
                    if (!pw || !pw->update.isEmpty() || pw->internalPaint) {
                        m = {ph, WM_PAINT, 0, 0, tickNow(), s.cursorPos, 0};
                        found = true;
                    }
                }
            }
            if (!found && inRange(WM_TIMER, lo, hi)) {
                auto now = Clock::now();
                for (auto& t : s.timers) {
                    if (t.tid != q.tid || t.due > now || !hwndMatchesLocked(filter, t.hwnd)) continue;
                    m = {t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), tickNow(), s.cursorPos, 0};
                    // The next tick counts from now, not from the missed due time, so a late
                    // reader gets one message and no backlog. A 100 ms timer due at 1000 and taken
                    // at 1350 is next due at 1450.
                    if (remove) t.due = now + std::chrono::milliseconds(t.elapse);
                    found = true;
                    break;
                }
            }
            if (found && remove) {
                // Only a removing read changes what GetMessageTime and GetMessagePos report.
                q.lastTime = m.time;
                q.lastPos = packPos(m.pt);
            }
        }
        if (ncPaint) {
            sendPendingNcPaint(ncPaint);
            if (!found) continue;
        }
        if (!found) return false;
        bool discard = false;
        // The numeric range from WM_KEYDOWN to WM_SYSKEYUP also contains WM_CHAR and WM_DEADCHAR,
        // which are not keystrokes and must not reach the keyboard hook.
        if (m.message >= WM_KEYDOWN && m.message <= WM_SYSKEYUP && m.message != WM_CHAR && m.message != WM_DEADCHAR) {
            discard = callHooks(WH_KEYBOARD, remove ? HC_ACTION : HC_NOREMOVE, m.wParam, m.lParam) != 0;
        } else if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
            MOUSEHOOKSTRUCT mh{m.pt, m.hwnd, HTCLIENT, 0};
            discard =
                callHooks(WH_MOUSE, remove ? HC_ACTION : HC_NOREMOVE, m.message, reinterpret_cast<LPARAM>(&mh)) != 0;
        }
        if (discard) {
            if (!remove && fromPosted) {
                // The lock was released while the hook ran, so the old iterator cannot be used and
                // the entry is searched for again by its fields.
                std::lock_guard lk(st().mx);
                for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
                    if (it->hwnd == m.hwnd && it->message == m.message && it->wParam == m.wParam &&
                        it->lParam == m.lParam && it->time == m.time) {
                        q.posted.erase(it);
                        break;
                    }
                }
            }
            continue;
        }
        if (remove) {
            // The queue's key states change when a message is taken, not when it is posted, so
            // they match the point the reader has reached in its input.
            keyStateFromMessage(q.keys, m);
            // Alt released after a key or a click in between is no Alt alone.
            if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN)
                q.lastKeyDown = static_cast<int>(m.wParam & 0xFF);
            else if (m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_MBUTTONDOWN ||
                     m.message == WM_NCLBUTTONDOWN || m.message == WM_NCRBUTTONDOWN)
                q.lastKeyDown = 0;
            // The hook gets a pointer to the local message and may alter it. What it leaves there
            // is what the caller receives.
            callHooks(WH_GETMESSAGE, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&m));
        }
        // Taking a WM_TIMER moved its due time, so the Qt timer must be set again for whichever
        // timer comes next.
        if (m.message == WM_TIMER && onGuiThread()) armGuiTimer();
        *out = m;
        return true;
    }
}

// Counts work of every kind without regard to filters, so a true result does not promise that a
// filtered GetMessageA will find something.
bool queueHasWorkLocked(ThreadQueue& q)
{
    if (!q.posted.empty() || !q.sent.empty() || q.quit) return true;
    HWND ph = nullptr;
    if (findPaintWindowLocked(q.tid, nullptr, &ph)) return true;
    bool any = false;
    auto due = nextTimerDueLocked(q.tid, &any);
    return any && due <= Clock::now();
}

// The caller reads wakeSeq into seq before it looks at the queue. If something arrives between
// that look and this wait, the numbers differ and the wait ends at once, so no wake-up is lost. A
// return does not mean there is work: callers loop and look again.
void waitForWork(ThreadQueue& q, unsigned seq, Clock::time_point deadline = Clock::time_point::max())
{
    if (q.gui && QCoreApplication::instance()) {
        {
            std::lock_guard lk(st().mx);
            if (q.wakeSeq != seq) return;
        }
        // Qt's wait ends only on Qt events, so the next WM_TIMER needs a running QTimer to end it.
        armGuiTimer();
        QtWaitScope waiting;
        if (deadline == Clock::time_point::max()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } else {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left > 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                                static_cast<int>(std::min<long long>(left, 20)));
        }
        return;
    }
    std::unique_lock lk(st().mx);
    bool any = false;
    auto due = nextTimerDueLocked(q.tid, &any);
    // Sleeps until the earlier of the next timer and the deadline. Without a timer, only the
    // deadline counts.
    if (!any || deadline < due) due = deadline;
    auto pred = [&] { return q.wakeSeq != seq; };
    // The maximum time point stands for no limit and takes the plain wait, since converting it for
    // a timed wait could overflow.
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
    // While the level was registered, Pump::event used up its events without taking messages.
    // Without a new event here, what is left would lie in the queue until something else woke it.
    if (queueHasWorkLocked(*q)) schedulePump(*q);
}

// Serves at most one message and returns whether it took one. Further messages come through the
// event scheduled before the dispatch, which lets Qt handle its own events in between.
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
                // Marks this quit as reported, so later passes that find the queue empty do not
                // call the handler again. The WM_QUIT itself stays pending.
                q.quitReported = true;
                handler = st().quitHandler;
                code = q.quitCode;
            }
        }
        // Called from a copy after the lock is released, so the handler may itself call functions
        // that take the lock.
        if (handler) handler(code);
        return false;
    }
    {
        // More may follow; a modal loop that the dispatch below opens keeps
        // serving them.
        std::lock_guard lk(st().mx);
        schedulePump(q);
    }
    // A modal dialog's keyboard navigation comes first; while one runs, the
    // application's own loop (and with it its filter) is not running.
    if (modalDialogActive()) {
        // A filter that returns true has dealt with the message, which is then neither translated
        // nor dispatched.
        if (modalDialogFilter(&m)) return true;
    } else {
        KvMessageFilter filter;
        {
            std::lock_guard lk(st().mx);
            filter = st().guiFilter;
        }
        if (filter && filter(&m)) return true;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
    return true;
}

// The sum is 1000 + 19286 = 20286, inside the range Qt leaves to applications, which ends at
// 65535.
const QEvent::Type PumpEvent = static_cast<QEvent::Type>(QEvent::User + 0x4B56);

// Lives on the GUI thread, where ensureGuiPump creates it, so its posted events and its timer are
// both handled by that thread's loop.
class Pump : public QObject {
public:
    Pump()
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, this, [] {
            auto q = currentQueue();
            std::lock_guard lk(st().mx);
            // The timeout takes no message itself. It only wakes the queue, and takeMessage makes
            // the WM_TIMER when it finds the timer due.
            wakeLocked(*q);
        });
    }
    bool event(QEvent* e) override
    {
        if (e->type() != PumpEvent) return QObject::event(e);
        auto q = currentQueue();
        {
            std::lock_guard lk(st().mx);
            // Cleared before serving, so that schedulePump can post another event meanwhile. If it
            // were still set, a modal loop opened by the dispatch would get no pump events.
            q->pumpPending = false;
        }
        // GetMessageA / PeekMessageA of this loop level take the messages themselves.
        if (!q->explicitLevels.empty() && QThread::currentThread()->loopLevel() <= q->explicitLevels.back())
            return true;
        servePumpOnce(*q);
        // The handler just run may have added, removed or used up timers, so the next due time is
        // worked out again.
        armGuiTimer();
        return true;
    }
    QTimer timer;
};

// Atomic because any thread that posts a message or sets a timer reads it. It is null until
// ensureGuiPump runs on the GUI thread.
std::atomic<Pump*> g_pump{nullptr};

} // namespace

bool hwndMatchesLocked(HWND filter, HWND h)
{
    if (!filter) return true;
    if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return h == nullptr;
    // A thread message has no window, so it never matches a filter that names one.
    return h == filter || (h && isDescendantLocked(filter, h));
}

void ensureGuiPump()
{
    if (g_pump.load() || !onGuiThread()) return;
    auto* p = new Pump;
    g_pump.store(p);
    if (auto* cb = QGuiApplication::clipboard())
        QObject::connect(cb, &QClipboard::dataChanged, p, [] { clipboardChanged(); });
    connectApplicationState(p);
    auto q = currentQueue();
    std::lock_guard lk(st().mx);
    // schedulePump does nothing while there is no pump, so messages queued before this moment need
    // their first event from here.
    if (!q->posted.empty() || !q->sent.empty()) schedulePump(*q);
}

// Many posts share one pending event: the flag is set here and cleared by Pump::event. The lock
// guards the flag, which posting threads and the GUI thread both use.
void schedulePump(ThreadQueue& q)
{
    Pump* p = g_pump.load();
    if (!p || q.pumpPending) return;
    q.pumpPending = true;
    QCoreApplication::postEvent(p, new QEvent(PumpEvent));
}

void armGuiTimer()
{
    Pump* p = g_pump.load();
    if (!p) return;
    if (!onGuiThread()) {
        // A QTimer can be started or stopped only from its own thread, so other threads have the
        // call repeated there.
        postToGuiLoop([] { armGuiTimer(); });
        return;
    }
    bool any = false;
    Clock::time_point due;
    {
        std::lock_guard lk(st().mx);
        due = nextTimerDueLocked(st().guiTid, &any);
    }
    if (!any) {
        p->timer.stop();
        return;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
    // The cast drops the fraction, so one millisecond is added to keep the timer from firing early
    // and finding nothing due: 9.6 ms becomes 9, then 10. A timer 40 ms overdue gives -39, which
    // is raised to 0.
    p->timer.start(static_cast<int>(std::clamp<long long>(ms + 1, 0, 0x7FFFFFFF)));
}

void postToGuiLoop(std::function<void()> fn)
{
    // The queued connection defers fn even when the caller is already on the GUI thread, so it
    // never runs inside the caller or under a lock the caller holds.
    if (Pump* p = g_pump.load()) QMetaObject::invokeMethod(p, std::move(fn), Qt::QueuedConnection);
}

// When the application object comes, the GUI thread's queue starts being
// served by its loop (messages posted before wait in the queue until then).
static void onApplicationCreated()
{
    // This runs from inside the application object's constructor. The queued call puts the set-up
    // off until events are processed, when the object is complete.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [] {
                if (!onGuiThread()) return;
                currentQueue();
                ensureGuiPump();
            },
            Qt::QueuedConnection);
}
Q_COREAPP_STARTUP_FUNCTION(onApplicationCreated)

} // namespace kvuser

using namespace kvuser;

void kvSetGuiMessageFilter(KvMessageFilter filter)
{
    // An empty filter removes the current one. servePumpOnce calls a copy, so replacing the filter
    // while it runs is allowed.
    std::lock_guard lk(st().mx);
    st().guiFilter = std::move(filter);
}

void kvSetQuitHandler(KvQuitHandler handler)
{
    std::lock_guard lk(st().mx);
    st().quitHandler = std::move(handler);
}

static int charFromVk(int vk, const BYTE* keys)
{
    // Bit 0x80 of a key state means held down. Bit 0x01 is the toggle, which is what counts for
    // Caps Lock.
    return kvuser::charFromVirtualKey(vk, keys[VK_SHIFT] & 0x80, keys[VK_CONTROL] & 0x80, keys[VK_MENU] & 0x80,
                                      keys[VK_CAPITAL] & 0x01);
}

KV_EXTERN_C
{
    static bool badFilter(HWND h)
    {
        // Null and -1 are filter values with meanings of their own, not handles, so they skip the
        // window lookup.
        if (!h || h == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return false;
        std::lock_guard lk(st().mx);
        return !findValidLocked(h);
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
                // Must be read before the queue is looked at: waitForWork compares against it to
                // notice anything that arrives in the meantime.
                seq = q->wakeSeq;
            }
            processIncomingSent(*q);
            // The 0 returned for WM_QUIT is what ends the usual message loop. The -1 returned for
            // bad arguments counts as true, so callers must test for it separately.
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
        if (q->gui && QCoreApplication::instance() && !(flags & PM_NOYIELD)) {
            QtWaitScope waiting;
            QCoreApplication::processEvents(QEventLoop::AllEvents); // lets Qt turn pending input into messages
        }
        processIncomingSent(*q);
        // Only PM_REMOVE is passed on. The other flags have no meaning for takeMessage.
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
            // Read under the same lock as the check above, so nothing can arrive unnoticed between
            // the two.
            seq = q->wakeSeq;
        }
        processIncomingSent(*q);
        waitForWork(*q, seq);
        return TRUE;
    }

    BOOL WINAPI TranslateMessage(const MSG* m)
    {
        if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return FALSE;
        // A help key yields WM_KEYF1 and no character message.
        if (isHelpKey(*m)) return PostMessageA(m->hwnd, WM_KEYF1, 0, 0);
        auto q = currentQueue();
        // keyInput packs up to three things in here: the character, a flag that says it is a dead
        // key, and a mark that goes out before the character because the two did not compose.
        DWORD ch = m->lPrivate;
        const bool dead = (ch & kDeadCharFlag) != 0;
        const DWORD lead = (ch & ~kDeadCharFlag) >> kLeadMarkShift;
        ch &= kCharMask;
        // A key message that carries no character, such as one posted by the program, gets it from
        // the virtual key and the queue's key states.
        if (!ch && !dead) ch = static_cast<DWORD>(charFromVk(static_cast<int>(m->wParam & 0xFF), q->keys));
        if (!ch) return FALSE;
        // ANSI messages in the UTF-8 code page: one WM_CHAR per byte.
        char bytes[8];
        // Two characters of at most four UTF-8 bytes each just fill the 8 bytes. An acute mark
        // (0xB4) that did not compose with q gives C2 B4 71, so three messages.
        int n = 0;
        for (DWORD c : {lead, ch}) {
            if (!c) continue;
            if (c < 0x80)
                bytes[n++] = static_cast<char>(c);
            else if (c < 0x800) {
                bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
                bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
                bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
                bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        const bool sys = m->message == WM_SYSKEYDOWN;
        const UINT cm = dead ? (sys ? WM_SYSDEADCHAR : WM_DEADCHAR) : (sys ? WM_SYSCHAR : WM_CHAR);
        // The bytes are pushed to the front last one first, which leaves them in reading order:
        // for C3 A9, A9 goes in first and C3 then lands before it.
        std::lock_guard lk(st().mx);
        // The characters come next, before any later key message already queued.
        for (int i = n - 1; i >= 0; --i)
            q->posted.push_front(
                {m->hwnd, cm, static_cast<WPARAM>(static_cast<BYTE>(bytes[i])), m->lParam, m->time, m->pt, 0});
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
                // Called after the lock is released, since a timer procedure may set or kill
                // timers. If no live timer matches, the message goes on to the window procedure
                // instead.
                proc(m->hwnd, WM_TIMER, m->wParam, tickNow());
                return 0;
            }
        }
        if (!m->hwnd) return 0;
        DWORD tid;
        {
            std::lock_guard lk(st().mx);
            auto w = findValidLocked(m->hwnd);
            if (!w) return 0;
            tid = w->tid;
        }
        // A window procedure runs only on the thread that owns the window, so a message for
        // another thread's window is refused.
        if (tid != currentTid()) {
            setError(ERROR_WINDOW_OF_OTHER_THREAD);
            return 0;
        }
        return callWindowProc(m->hwnd, m->message, m->wParam, m->lParam, 0);
    }

    LONG WINAPI GetMessageTime()
    {
        return static_cast<LONG>(currentQueue()->lastTime);
    }
    DWORD WINAPI GetMessagePos()
    {
        return currentQueue()->lastPos;
    }
    LPARAM WINAPI GetMessageExtraInfo()
    {
        return 0;
    }

    DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD n, const HANDLE* handles, DWORD ms, DWORD mask, DWORD flags)
    {
        // One place is kept for the queue, whose result is WAIT_OBJECT_0 + n. With the usual limit
        // of 64, at most 63 handles are accepted.
        if (n > MAXIMUM_WAIT_OBJECTS - 1 || (n && !handles)) {
            setError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        auto q = currentQueue();
        BOOL waitAll = (flags & MWMO_WAITALL) ? TRUE : FALSE;
        auto deadline = ms == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (n) {
                // A poll without waiting, so handles that are already signalled win over queued
                // input. Failures are returned from here as well.
                DWORD r = WaitForMultipleObjects(n, handles, waitAll, 0);
                if (r != WAIT_TIMEOUT) return r;
            }
            unsigned seq;
            {
                std::lock_guard lk(st().mx);
                seq = q->wakeSeq;
            }
            if (GetQueueStatus(mask) & 0xFFFF) return WAIT_OBJECT_0 + n;
            // Tested after the handles and the queue, so a timeout of 0 still looks at both once.
            if (Clock::now() >= deadline) return WAIT_TIMEOUT;
            if (n) {
                // Kernel objects and the queue have no common wait: alternate
                // short waits on both.
                auto step = std::min<long long>(
                    5, std::max<long long>(
                           0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
                if (ms == INFINITE) step = 5;
                // Sleeps on the handles for at most 5 ms, or less near the deadline: with 3 ms
                // left the step is 3. A message that arrives meanwhile is noticed on the next
                // pass.
                DWORD r = WaitForMultipleObjects(n, handles, waitAll, static_cast<DWORD>(step));
                if (r != WAIT_TIMEOUT) return r;
                if (q->gui && QCoreApplication::instance()) {
                    // Qt must run to turn input into messages, but the guard keeps the pump from
                    // dispatching at this loop level what the caller is waiting to read.
                    ExplicitWait guard(*q);
                    QtWaitScope waiting;
                    QCoreApplication::processEvents(QEventLoop::AllEvents);
                }
            } else {
                ExplicitWait guard(*q);
                // With no handles the queue is all there is to wait for, so this can be one wait
                // up to the deadline instead of short steps.
                waitForWork(*q, seq, deadline);
            }
        }
    }

    DWORD WINAPI MsgWaitForMultipleObjects(DWORD n, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD mask)
    {
        return MsgWaitForMultipleObjectsEx(n, handles, ms, mask, waitAll ? MWMO_WAITALL : 0);
    }
}
