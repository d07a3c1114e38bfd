// A frame does not keep the keyboard: given the focus (by its activation, by
// a program that focuses its main window, by the close of a menu) it hands it
// to its active view, so that the view's keys and wheel work at once.
#include "frame_focus.h"

#include "mfc/mdi.h"

#include <strings.h>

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

// A field of the frame's bars that takes typing (an edit, a combo box's).
bool typingField(CFrameWnd* frame, HWND focus)
{
    if (!focus || !::IsChild(frame->m_hWnd, focus)) return false;
    char cls[32] = {};
    for (HWND h = focus; h && h != frame->m_hWnd; h = ::GetParent(h)) {
        ::GetClassNameA(h, cls, sizeof cls);
        if (strcasecmp(cls, "Edit") == 0 || strcasecmp(cls, "ComboBox") == 0) return true;
    }
    return false;
}

UINT focusViewMessage()
{
    static const UINT message = ::RegisterWindowMessageA("KvFxFocusActiveView");
    return message;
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
    // After a menu, or once a document's frame has settled (its bars shown,
    // whose buttons may have taken the keyboard): a field that takes typing
    // keeps it, anything else of the frame gives it to the view.
    if (message == WM_EXITMENULOOP || message == focusViewMessage()) {
        if (focus && !::IsChild(frame->m_hWnd, focus) && focus != frame->m_hWnd) return;
        if (!focus && ::GetActiveWindow() != frame->m_hWnd) return;
        if (typingField(frame, focus)) return;
    }
    if (CView* view = focusTarget(frame); view && ::GetFocus() != view->m_hWnd) ::SetFocus(view->m_hWnd);
}

void focusViewOnceSettled(CFrameWnd* frame)
{
    // The main frame, which holds the bars and hears the request.
    CFrameWnd* main = frame;
    while (CFrameWnd* up = main->GetParentFrame()) main = up;
    if (main->m_hWnd) ::PostMessageA(main->m_hWnd, focusViewMessage(), 0, 0);
}

bool isFocusViewMessage(UINT message)
{
    return message == focusViewMessage();
}

} // namespace kvfx
