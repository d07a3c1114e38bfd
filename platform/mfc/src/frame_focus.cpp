// A frame does not keep the keyboard: given the focus (by its activation, by
// a program that focuses its main window, by the close of a menu) it hands it
// to its active view, so that the view's keys and wheel work at once.
#include "frame_focus.h"

#include "mfc/mdi.h"

namespace kvfx {

namespace {

CView* focusTarget(CFrameWnd* frame)
{
    CFrameWnd* holder = frame;
    if (auto* mdi = dynamic_cast<CMDIFrameWnd*>(frame)) {
        CMDIChildWnd* child = mdi->MDIGetActive();
        if (!child || ::IsIconic(child->m_hWnd)) return nullptr;
        holder = child;
    }
    CView* view = holder->GetActiveView();
    return view && view->m_hWnd && ::IsWindowVisible(view->m_hWnd) && ::IsWindowEnabled(view->m_hWnd) ? view : nullptr;
}

} // namespace

void passFocusToView(CFrameWnd* frame, UINT message)
{
    if (!frame || !frame->m_hWnd || ::IsIconic(frame->m_hWnd)) return;
    const HWND focus = ::GetFocus();
    if (message == WM_SETFOCUS && focus != frame->m_hWnd) return;
    // A menu's close leaves a field of a bar that had the keyboard with it.
    if (message == WM_EXITMENULOOP && focus && focus != frame->m_hWnd) return;
    if (message == WM_EXITMENULOOP && !focus && ::GetActiveWindow() != frame->m_hWnd) return;
    if (CView* view = focusTarget(frame)) ::SetFocus(view->m_hWnd);
}

} // namespace kvfx
