// A press of a mouse button in a view makes it the active one: its child
// frame comes to the front of the multiple-document frame, and a pane of a
// splitter becomes its frame's active view.
#include "mfc/mdi.h"

BOOL CView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) {
        CFrameWnd* frame = GetParentFrame();
        if (auto* child = DYNAMIC_DOWNCAST(CMDIChildWnd, frame))
            if (CMDIFrameWnd* main = child->GetMDIFrame(); main && main->MDIGetActive() != child) child->MDIActivate();
        if (frame && frame->GetActiveView() != this) frame->SetActiveView(this);
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}
