// Every button press asks the window under the pointer with WM_MOUSEACTIVATE
// before the press is queued; the default handling passes the question to
// the parent, so a view learns of a click in any of its child windows (and
// takes the focus from another pane) before the child handles the press.
#include "mouse_activate.h"

namespace kvuser {

bool mouseActivationEats(HWND h, WPARAM ht, UINT msg)
{
    if (!IsWindow(h)) return false;
    HWND top = GetAncestor(h, GA_ROOT);
    const LRESULT r = SendMessageA(h, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top ? top : h),
                                   MAKELPARAM(static_cast<WORD>(ht), static_cast<WORD>(msg)));
    return r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT;
}

} // namespace kvuser
