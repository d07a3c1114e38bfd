// A press of a mouse button in a view (or in a window inside it) makes it
// the active one: its child frame comes to the front of the multiple-document
// frame, and a pane of a splitter becomes its frame's active view, which
// takes the focus.
#include "mfc/mdi.h"

namespace {

void activateOnPress(CView* view)
{
    CFrameWnd* frame = view->GetParentFrame();
    if (auto* child = DYNAMIC_DOWNCAST(CMDIChildWnd, frame))
        if (CMDIFrameWnd* main = child->GetMDIFrame(); main && main->MDIGetActive() != child) child->MDIActivate();
    if (!frame) return;
    if (frame->GetActiveView() != view) {
        frame->SetActiveView(view);
        return;
    }
    // Already the active view, with the focus in another pane (a click in a
    // child window of the view, which the child may not focus).
    const HWND focus = ::GetFocus();
    if (focus != view->m_hWnd && !::IsChild(view->m_hWnd, focus)) view->OnActivateView(TRUE, view, view);
}

} // namespace

BOOL CView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) {
        CFrameWnd* frame = GetParentFrame();
        if (auto* child = DYNAMIC_DOWNCAST(CMDIChildWnd, frame))
            if (CMDIFrameWnd* main = child->GetMDIFrame(); main && main->MDIGetActive() != child) child->MDIActivate();
        if (frame && frame->GetActiveView() != this) frame->SetActiveView(this);
    }
    // Asked by the press's window (this one, or a child whose default handling
    // passes the question up) before the press itself arrives.
    if (message == WM_MOUSEACTIVATE) {
        const LRESULT r = Default();
        if (r != MA_NOACTIVATE && r != MA_NOACTIVATEANDEAT) activateOnPress(this);
        *pResult = r;
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}
