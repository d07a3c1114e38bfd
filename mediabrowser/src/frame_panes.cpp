// The main frame's keys between its panes (see frame.h): Tab and F6 move
// the focus from the folder tree to the file table, from the table to the
// file view and from the file view back to the tree; Shift goes the other
// way. The pane that has the focus wears its frame (common/focus_mark.h).
#include "frame.h"

#include "common/browser_state.h"
#include "common/focus_mark.h"
#include "document/doc.h"
#include "views/folder_tree.h"

#include <cstring>

namespace kme {

namespace {

std::string classOf(HWND w)
{
    char name[64] = {};
    ::GetClassNameA(w, name, sizeof name);
    return name;
}

} // namespace

bool CMainFrame::movePaneFocus(const MSG& msg)
{
    if (msg.message != WM_KEYDOWN || (msg.wParam != VK_TAB && msg.wParam != VK_F6)) return false;
    if ((::GetKeyState(VK_CONTROL) & 0x8000) || (::GetKeyState(VK_MENU) & 0x8000)) return false;
    if (State().serverMode || !m_rightSplitter.m_hWnd) return false;
    const HWND focus = ::GetFocus();
    if (!focus || (focus != m_hWnd && !::IsChild(m_hWnd, focus))) return false;
    CView* panes[] = {TreeView(), DYNAMIC_DOWNCAST(CView, m_rightSplitter.GetPane(0, 0)),
                      DYNAMIC_DOWNCAST(CView, m_rightSplitter.GetPane(1, 0))};
    constexpr int kPanes = 3;
    int at = -1;
    for (int i = 0; i < kPanes; ++i)
        if (panes[i] && FocusWithin(panes[i]->m_hWnd)) at = i;
    // A rename's edit in a pane keeps its Tab.
    if (at >= 0 && msg.wParam == VK_TAB && classOf(focus) == "Edit") return false;
    const bool back = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    int next = at < 0 ? (back ? kPanes - 1 : 0) : (at + (back ? kPanes - 1 : 1)) % kPanes;
    for (int tries = 0; tries < kPanes && !panes[next]; ++tries) next = (next + (back ? kPanes - 1 : 1)) % kPanes;
    CView* pane = panes[next];
    if (!pane) return false;
    SetActiveView(pane);
    // The file view's keys are the thumbnail window's.
    HWND target = pane->m_hWnd;
    if (next == 2)
        if (CKMExplorerDoc* doc = TheDocument(); doc && doc->ThumbWindow()) target = doc->ThumbWindow();
    ::SetFocus(target);
    return true;
}

} // namespace kme
