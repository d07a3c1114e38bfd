// The input test of lengthy work on the main thread: whether user input
// waits in the queue. Only peeks; nothing is removed.
#include "kmf/exchange/keyboard.h"

#include "kmf/records/tool_events.h"
#include "kmf/runtime/library.h"
#include "win/user.h"

namespace kmf {

namespace {

// The tracker's bit of a modifier key (the extended bit tells the right
// control and alt keys).
DWORD PendingModifierBit(WPARAM key, LPARAM lParam)
{
    const bool extended = (static_cast<DWORD>(lParam) >> 24) & 1;
    switch (key) {
    case 16: return TOOLKEY_SHIFT;
    case 17: return extended ? TOOLKEY_RCTRL : TOOLKEY_CTRL;
    case 18: return extended ? TOOLKEY_RALT : TOOLKEY_ALT;
    case 32: return TOOLKEY_SPACE;
    default: return 0;
    }
}

constexpr UINT kLastKeyMessage = 264;

} // namespace

BOOL KeyboardIsInputPending()
{
    MSG m{};
    if (HWND capture = GetCapture()) {
        POINT step{};
        if (PeekMessageA(&m, capture, WM_TIMER, WM_TIMER, PM_NOREMOVE) && KmfDetectAutoScrolling(capture, &step))
            return TRUE;
    }
    if (PeekMessageA(&m, nullptr, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_NOREMOVE)) return TRUE;
    if (!PeekMessageA(&m, nullptr, WM_KEYDOWN, kLastKeyMessage, PM_NOREMOVE)) return FALSE;
    const DWORD bit = PendingModifierBit(m.wParam, m.lParam);
    if (!bit) return FALSE;
    DWORD held = 0;
    if (FAILED(KeyboardGetModifiers(&held))) held = 0;
    const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
    const bool up = m.message == WM_KEYUP || m.message == WM_SYSKEYUP;
    return (down && (held & bit) != bit) || (up && (held & bit) != 0) ? TRUE : FALSE;
}

} // namespace kmf
