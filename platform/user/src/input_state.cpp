// Input state of a thread: capture, focus, activation and the foreground
// window; the keyboard state (the thread's as its messages were taken, and
// the asynchronous one) and the characters keys make.
#include "input_state.h"
#include "qt_widget.h"
#include "thread_queue.h"
#include "user_state.h"
#include "window_state.h"

#include "win/errors.h"

#include <QGuiApplication>

#include <cstring>

namespace kvuser {

// Only the generic mouse and keyboard messages listed here change the table, and everything else
// falls through untouched. In each byte 0x80 means the key is down and 0x01 is the toggle. The
// caller supplies a table of 256 bytes, since vk is cut to its low byte.
void keyStateFromMessage(BYTE* keys, const MSG& m)
{
    // The toggle flips only on the step from up to down, so auto-repeat leaves it alone. A byte at
    // 0x00 becomes 0x81 on the press, stays 0x81 on repeats, drops to 0x01 on release and reaches
    // 0x80 on the next press.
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
        // The left and right Shift keys differ by scan code, in bits 16-23 of lParam, where 0x36
        // is the right one. Control and Alt below use the extended-key flag in bit 24 instead.
        if (vk == VK_SHIFT) down(((m.lParam >> 16) & 0xFF) == 0x36 ? VK_RSHIFT : VK_LSHIFT);
        if (vk == VK_CONTROL) down((m.lParam & (1 << 24)) ? VK_RCONTROL : VK_LCONTROL);
        if (vk == VK_MENU) down((m.lParam & (1 << 24)) ? VK_RMENU : VK_LMENU);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        up(vk);
        // A release clears both sides whichever key it came from, so no sided entry stays down
        // once the generic one is up.
        if (vk == VK_SHIFT) {
            up(VK_LSHIFT);
            up(VK_RSHIFT);
        }
        if (vk == VK_CONTROL) {
            up(VK_LCONTROL);
            up(VK_RCONTROL);
        }
        if (vk == VK_MENU) {
            up(VK_LMENU);
            up(VK_RMENU);
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: down(VK_LBUTTON); break;
    case WM_LBUTTONUP: up(VK_LBUTTON); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: down(VK_RBUTTON); break;
    case WM_RBUTTONUP: up(VK_RBUTTON); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: down(VK_MBUTTON); break;
    case WM_MBUTTONUP: up(VK_MBUTTON); break;
    default: break;
    }
}

// Alt matters only in cancelling Ctrl: with both held the key gives the same character as with
// neither. Caps Lock affects letters alone.
int charFromVirtualKey(int vk, bool shift, bool ctrl, bool alt, bool caps)
{
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives the control codes 1 to 26, so Ctrl+C gives 3.
        if (ctrl && !alt) return vk - 'A' + 1;
        // Shift and Caps Lock cancel each other out: either one alone gives the capital, both
        // together the small letter.
        return (shift != caps) ? vk : vk - 'A' + 'a';
    }
    if (ctrl && !alt) return 0;
    // The string is indexed by the digit, so Shift+2 picks index 2, '@'.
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

} // namespace kvuser

using namespace kvuser;

namespace {

// The calling thread's capture, focus or active window while it lives.
HWND ownQueueWindow(HWND ThreadQueue::*which)
{
    auto q = currentQueue();
    std::lock_guard lk(st().mx);
    return liveLocked((*q).*which);
}

// The thread's 256 key states copied out to keys, or with set in from them.
BOOL copyKeyboardState(PBYTE keys, bool set)
{
    // A null pointer is refused before the queue is touched. Otherwise the buffer must hold the
    // full 256 bytes, as its length can't be checked here.
    if (!keys) {
        setError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto q = currentQueue();
    std::lock_guard lk(st().mx);
    if (set)
        std::memcpy(q->keys, keys, 256);
    else
        std::memcpy(keys, q->keys, 256);
    return TRUE;
}

} // namespace

namespace {

// A counter rather than a flag, because a window procedure may call SetActiveWindow again while an
// outer call is still sending. Each thread has its own, so it needs no lock.
thread_local int t_activationDepth = 0;

// Marks the activation messages being sent, so that Qt's reports of the change
// that they cause do not start another one from within.
struct ActivationDepth {
    ActivationDepth() { ++t_activationDepth; }
    ~ActivationDepth() { --t_activationDepth; }
    // A copy would run the destructor without a matching increment and leave the count too low.
    ActivationDepth(const ActivationDepth&) = delete;
    ActivationDepth& operator=(const ActivationDepth&) = delete;
};

} // namespace

namespace kvuser {
// Answers for the calling thread alone; an activation running on another thread doesn't show here.
bool activationChanging()
{
    return t_activationDepth > 0;
}
} // namespace kvuser

KV_EXTERN_C
{
    // ---- capture, focus, activation ---------------------------------------------------------

    // The window h when it belongs to the queue's thread; else null, with the
    // error set (capture, focus and activation are per thread).
    static WindowPtr ownWindowLocked(HWND h, const ThreadQueue& q)
    {
        // The caller holds st().mx, here and for as long as it relies on the answer.
        auto w = findValidLocked(h);
        if (!w) return nullptr;
        if (w->tid != q.tid) {
            setError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        return w;
    }

    HWND WINAPI SetCapture(HWND h)
    {
        auto q = currentQueue();
        HWND prev;
        {
            // The lock ends before the message goes out, because the receiving procedure may call
            // back into functions here that take it. By then the queue already names the new
            // capture window.
            std::lock_guard lk(st().mx);
            if (!ownWindowLocked(h, *q)) return nullptr;
            prev = liveLocked(q->capture);
            q->capture = h;
        }
        if (prev && prev != h) SendMessageA(prev, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(h));
        return prev;
    }

    BOOL WINAPI ReleaseCapture()
    {
        auto q = currentQueue();
        HWND prev;
        {
            std::lock_guard lk(st().mx);
            // With no live capture window, the clip is left alone and no message is sent, yet the
            // call still succeeds.
            prev = liveLocked(q->capture);
            q->capture = nullptr;
            // The end of a capture lets a clipped pointer go.
            if (prev) st().cursorClipped = false;
        }
        if (prev) SendMessageA(prev, WM_CAPTURECHANGED, 0, 0);
        return TRUE;
    }

    HWND WINAPI GetCapture()
    {
        return ownQueueWindow(&ThreadQueue::capture);
    }

    HWND WINAPI GetFocus()
    {
        return ownQueueWindow(&ThreadQueue::focus);
    }

    HWND WINAPI SetFocus(HWND h)
    {
        auto q = currentQueue();
        HWND orig, top = nullptr;
        {
            std::lock_guard lk(st().mx);
            if (h) {
                if (!ownWindowLocked(h, *q)) return nullptr;
                top = topLevelOfLocked(h);
            }
            orig = liveLocked(q->focus);
            // Setting the focus where it already is sends nothing and activates nothing.
            if (orig == h) return orig;
        }
        // The top-level window becomes active before its child gets the focus. This sends
        // messages, so it runs outside the lock.
        if (top && GetActiveWindow() != top) SetActiveWindow(top);
        HWND prev;
        {
            std::lock_guard lk(st().mx);
            // Activation ran window procedures that may have moved the focus or destroyed h, so
            // both are looked at again. If a handler already focused h, the nested call has sent
            // its messages.
            prev = liveLocked(q->focus);
            if (prev == h) return orig;
            if (h && !findLocked(h)) return orig;
            q->focus = h;
        }
        if (prev) SendMessageA(prev, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
        {
            std::lock_guard lk(st().mx);
            // The WM_KILLFOCUS handler may itself have set the focus elsewhere; then WM_SETFOCUS
            // to h would be out of date.
            if (q->focus != h) return orig;
        }
        if (h) SendMessageA(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(prev), 0);
        widgetSetFocus(h);
        return orig;
    }

    HWND WINAPI GetActiveWindow()
    {
        return ownQueueWindow(&ThreadQueue::active);
    }

    HWND WINAPI SetActiveWindow(HWND h)
    {
        auto q = currentQueue();
        // Lives until the return, so it covers the messages, widgetActivate and the SetFocus call
        // below.
        ActivationDepth depth;
        HWND top = nullptr, prev;
        bool prevMin = false, topMin = false;
        {
            std::lock_guard lk(st().mx);
            if (h) {
                if (!ownWindowLocked(h, *q)) return nullptr;
                top = topLevelOfLocked(h);
                // The minimized states are read under the lock and kept for the high word of
                // WM_ACTIVATE's wParam: a minimized window being activated gets 0x10001.
                if (auto tw = findLocked(top)) topMin = (tw->style & WS_MINIMIZE) != 0;
            }
            auto pw = findLocked(q->active);
            prev = pw ? q->active : nullptr;
            if (pw) prevMin = (pw->style & WS_MINIMIZE) != 0;
            if (prev == top) return prev;
            // Stored before any message is sent, so a handler that calls SetFocus or
            // SetActiveWindow for this same window finds it active and doesn't start over.
            q->active = top;
            if (top) st().foreground = top;
        }
        if (prev) {
            SendMessageA(prev, WM_NCACTIVATE, FALSE, 0);
            SendMessageA(prev, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, prevMin ? 1 : 0), reinterpret_cast<LPARAM>(top));
        }
        if (top) {
            SendMessageA(top, WM_NCACTIVATE, TRUE, 0);
            SendMessageA(top, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, topMin ? 1 : 0), reinterpret_cast<LPARAM>(prev));
            widgetActivate(top);
        } else {
            // With no active window left the focus goes too. SetFocus(nullptr) has no top-level
            // window to activate, so it doesn't come back here.
            HWND f = GetFocus();
            if (f) SetFocus(nullptr);
        }
        return prev;
    }

    HWND WINAPI GetForegroundWindow()
    {
        std::lock_guard lk(st().mx);
        return liveLocked(st().foreground);
    }

    BOOL WINAPI SetForegroundWindow(HWND h)
    {
        WindowPtr w = getWindow(h);
        if (!w) return FALSE;
        // SetActiveWindow refuses windows of other threads, so it has to run on the one that owns
        // h.
        runOnThread(w->tid, [h] {
            SetActiveWindow(h);
            return static_cast<LRESULT>(0);
        });
        return TRUE;
    }

    // ---- keyboard state -------------------------------------------------------------------------

    SHORT WINAPI GetKeyState(int vk)
    {
        auto q = currentQueue();
        std::lock_guard lk(st().mx);
        BYTE k = q->keys[vk & 0xFF];
        // The down bit is spread over the high byte to make the result negative: 0x81 gives
        // 0xFF81, or -127, while a key that is up but toggled gives 1.
        return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 0x01));
    }

    SHORT WINAPI GetAsyncKeyState(int vk)
    {
        int i = vk & 0xFF;
        BYTE k;
        {
            std::lock_guard lk(st().mx);
            k = st().asyncKeys[i];
        }
        // Only the unsided modifiers are checked with Qt, and only on the GUI thread. The result
        // goes into the local k, so asyncKeys stays as it was.
        if ((i == VK_SHIFT || i == VK_CONTROL || i == VK_MENU) && onGuiThread()) {
            // Modifiers held down outside our windows count too.
            if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                Qt::KeyboardModifiers m = app->queryKeyboardModifiers();
                if ((i == VK_SHIFT && (m & Qt::ShiftModifier)) || (i == VK_CONTROL && (m & Qt::ControlModifier)) ||
                    (i == VK_MENU && (m & Qt::AltModifier)))
                    k |= 0x80;
            }
        }
        // Just the down bit is reported; the toggle is dropped.
        return static_cast<SHORT>((k & 0x80) ? 0x8000 : 0);
    }

    BOOL WINAPI GetKeyboardState(PBYTE keys)
    {
        return copyKeyboardState(keys, false);
    }

    BOOL WINAPI SetKeyboardState(PBYTE keys)
    {
        // Replaces the thread's whole table, toggles included, but not the asynchronous state that
        // GetAsyncKeyState reads.
        return copyKeyboardState(keys, true);
    }
}
