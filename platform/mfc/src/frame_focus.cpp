// A frame does not keep the keyboard: given the focus (by its activation, by
// a program that focuses its main window, by the close of a menu) it hands it
// to its active view, so that the view's keys and wheel work at once.
#include "frame_focus.h"

#include "mfc/mdi.h"

namespace kvfx {

namespace {

// The first window numbered id below h, breadth first.
HWND descendantWithId(HWND h, int id)
{
    for (HWND c = ::GetWindow(h, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        if (::GetDlgCtrlID(c) == id) return c;
    for (HWND c = ::GetWindow(h, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        if (HWND d = descendantWithId(c, id)) return d;
    return nullptr;
}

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

CView* firstPaneView(CFrameWnd* frame)
{
    if (!frame || !frame->m_hWnd) return nullptr;
    // The pane's window may be a splitter, whose own first pane is the view.
    for (HWND h = frame->m_hWnd; (h = descendantWithId(h, AFX_IDW_PANE_FIRST));) {
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (auto* v = w ? DYNAMIC_DOWNCAST(CView, w) : nullptr) return v;
    }
    return nullptr;
}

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
