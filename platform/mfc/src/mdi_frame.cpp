// The multiple-document main frame: the MDI client in the client area, the
// Window commands, commands routed to the active child first, and the menu,
// accelerators and title that follow the active child.
#include "edit_keys.h"
#include "mdi_client.h"

#include "mfc/mdi.h"

// Turns the frame's window operations into WM_MDI* messages to the client window it creates,
// m_hWndMDIClient. The frame keeps no record of the active child: MDIGetActive asks the client
// afresh, and commands, keys, menu, title and document lookups branch on its answer, falling back
// on the frame's own data when it is null. CreateClient has to succeed before the message wrappers
// have a window to talk to.
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_INITMENUPOPUP()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, OnUpdateMDIWindowCmd)
ON_COMMAND_EX_RANGE(ID_WINDOW_ARRANGE, ID_WINDOW_TILE_VERT, OnMDIWindowCmd)
ON_UPDATE_COMMAND_UI_RANGE(ID_WINDOW_ARRANGE, ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
END_MESSAGE_MAP()

CMDIFrameWnd::CMDIFrameWnd() = default;

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCTA lpcs, CCreateContext*)
{
    return CreateClient(lpcs, GetWindowMenuPopup(m_hMenuDefault));
}

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCTA, HMENU hWindowMenu)
{
    // The client gives its children ids counting up from AFX_IDM_FIRST_MDICHILD; OnCommand relies
    // on this when it finds a child by menu id with GetDlgItem.
    CLIENTCREATESTRUCT ccs{hWindowMenu, AFX_IDM_FIRST_MDICHILD};
    m_hWndMDIClient = ::CreateWindowExA(WS_EX_CLIENTEDGE, kvfx::mdiClientClassName(), nullptr,
                                        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, m_hWnd,
                                        reinterpret_cast<HMENU>(UINT_PTR(AFX_IDW_PANE_FIRST)), nullptr, &ccs);
    return m_hWndMDIClient != nullptr;
}

HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU hMenuBar)
{
    if (!hMenuBar) return nullptr;
    // Looks from the rightmost popup leftwards and takes the first one that directly holds an item
    // in the Window id range. Deeper submenus are not searched: GetMenuItemID gives UINT(-1) for
    // them, which falls outside the range.
    for (int i = ::GetMenuItemCount(hMenuBar) - 1; i >= 0; --i) {
        HMENU sub = ::GetSubMenu(hMenuBar, i);
        if (!sub) continue;
        for (int j = 0, n = ::GetMenuItemCount(sub); j < n; ++j) {
            UINT id = ::GetMenuItemID(sub, j);
            if (id >= AFX_IDM_WINDOW_FIRST && id <= AFX_IDM_WINDOW_LAST) return sub;
        }
    }
    return nullptr;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const
{
    BOOL max = FALSE;
    HWND h = m_hWndMDIClient ? reinterpret_cast<HWND>(
                                   ::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&max)))
                             : nullptr;
    // Only a window with a permanent CMDIChildWnd object counts; anything else active in the
    // client yields null, and the maximised flag is then FALSE whatever the client wrote to max.
    CMDIChildWnd* child = DYNAMIC_DOWNCAST(CMDIChildWnd, CWnd::FromHandlePermanent(h));
    if (pbMaximized) *pbMaximized = child ? max : FALSE;
    return child;
}

void CMDIFrameWnd::MDIActivate(CWnd* pWndActivate)
{
    if (pWndActivate)
        ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(pWndActivate->m_hWnd), 0);
}

void CMDIFrameWnd::MDINext()
{
    ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 0);
}

void CMDIFrameWnd::MDIPrev()
{
    ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 1);
}

void CMDIFrameWnd::MDICascade()
{
    ::SendMessageA(m_hWndMDIClient, WM_MDICASCADE, 0, 0);
}

void CMDIFrameWnd::MDITile(int nType)
{
    ::SendMessageA(m_hWndMDIClient, WM_MDITILE, WPARAM(nType), 0);
}

void CMDIFrameWnd::MDIIconArrange()
{
    ::SendMessageA(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0);
}

void CMDIFrameWnd::MDIMaximize(CWnd* pWnd)
{
    if (pWnd) ::SendMessageA(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(pWnd->m_hWnd), 0);
}

void CMDIFrameWnd::MDIRestore(CWnd* pWnd)
{
    if (pWnd) ::SendMessageA(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(pWnd->m_hWnd), 0);
}

HMENU CMDIFrameWnd::MDISetMenu(HMENU hFrameMenu, HMENU hWindowMenu)
{
    return reinterpret_cast<HMENU>(::SendMessageA(m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(hFrameMenu),
                                                  reinterpret_cast<LPARAM>(hWindowMenu)));
}

void CMDIFrameWnd::OnUpdateFrameMenu(HMENU hMenuAlt)
{
    if (CMDIChildWnd* child = MDIGetActive()) {
        child->OnUpdateFrameMenu(TRUE, child, hMenuAlt);
        return;
    }
    HMENU menu = hMenuAlt ? hMenuAlt : m_hMenuDefault;
    // Comparing with the attached menu first matters because OnIdleUpdateCmdUI comes here on each
    // idle pass without a child; the menu is then set only when it really changes.
    if (menu && ::GetMenu(m_hWnd) != menu) MDISetMenu(menu, GetWindowMenuPopup(menu));
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

CDocument* CMDIFrameWnd::GetActiveDocument()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveDocument() : CFrameWnd::GetActiveDocument();
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    // The children first: the frame's title carries the active one's.
    for (HWND h = m_hWndMDIClient ? ::GetWindow(m_hWndMDIClient, GW_CHILD) : nullptr; h;
         h = ::GetWindow(h, GW_HWNDNEXT))
        if (auto* child = DYNAMIC_DOWNCAST(CMDIChildWnd, CWnd::FromHandlePermanent(h)))
            child->updateOwnTitle(bAddToTitle);
    updateTitleFromActive(bAddToTitle);
}

void CMDIFrameWnd::updateTitleFromActive(BOOL bAddToTitle)
{
    CString title = m_strTitle;
    CMDIChildWnd* child = MDIGetActive();
    // With m_strTitle "App" and a child captioned "Doc1" the result is "App - Doc1". Without
    // FWS_ADDTOTITLE, a child or its document, it is plain "App".
    if (bAddToTitle && (GetStyle() & FWS_ADDTOTITLE) && child && child->GetActiveDocument()) {
        CString text;
        child->GetWindowText(text);
        title = m_strTitle + " - " + text;
    }
    CString now;
    GetWindowText(now);
    if (!(now == title)) SetWindowText(title);
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The active child (its view, document and template) before the frame itself.
    if (CMDIChildWnd* child = MDIGetActive())
        if (child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // Reached only when the child chain declined the message, so a handler in the view or document
    // takes precedence over one here for the same id.
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    if (PreTranslateHelpMessage(pMsg)) return TRUE;
    if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return FALSE;
    CMDIChildWnd* child = MDIGetActive();
    bool ctrl = ::GetKeyState(VK_CONTROL) < 0, alt = (pMsg->lParam & (LPARAM(1) << 29)) != 0;
    // Ctrl+F4 and Ctrl+F6 are taken before the accelerators, but only while a child is active;
    // otherwise they fall through to the table below.
    if (child && ctrl && !alt && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN)) {
        if (pMsg->wParam == VK_F4) {
            ::SendMessageA(child->m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            return TRUE;
        }
        if (pMsg->wParam == VK_F6) {
            if (::GetKeyState(VK_SHIFT) < 0)
                MDIPrev();
            else
                MDINext();
            return TRUE;
        }
    }
    // The child's table replaces the frame's rather than adding to it. The translated command
    // still goes to the frame's window, and OnCmdMsg brings it back to the child.
    HACCEL accel = child && child->m_hAccelTable ? child->m_hAccelTable : m_hAccelTable;
    // When fields keep their editing keys, such a key is left untranslated so that it reaches the
    // focused control.
    return accel && !(m_bFieldsKeepEditingKeys && kvfx::IsEditingKey(pMsg)) &&
           ::TranslateAcceleratorA(m_hWnd, accel, pMsg) != 0;
}

BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CommandHelp(wParam, lParam)) return TRUE;
    UINT id = LOWORD(wParam);
    // The child list of the Window popup; its tenth entry lists them all.
    if (lParam == 0 && id >= AFX_IDM_FIRST_MDICHILD && id <= AFX_IDM_FIRST_MDICHILD + 9) {
        // For example, AFX_IDM_FIRST_MDICHILD + 2 finds the third child directly, while + 9 opens
        // the dialog. A cancelled dialog or a missing child gives null: nothing is activated, but
        // the command still counts as handled.
        HWND h = id == AFX_IDM_FIRST_MDICHILD + 9 ? kvfx::mdiSelectWindow(m_hWnd, m_hWndMDIClient)
                                                  : ::GetDlgItem(m_hWndMDIClient, int(id));
        if (h) ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(h), 0);
        return TRUE;
    }
    // A maximised child's buttons on the menu bar are its system commands.
    if (lParam == 0 && id >= 0xF000)
        if (CMDIChildWnd* child = MDIGetActive()) {
            ::SendMessageA(child->m_hWnd, WM_SYSCOMMAND, id, 0);
            return TRUE;
        }
    return CFrameWnd::OnCommand(wParam, lParam);
}

void CMDIFrameWnd::OnWindowNew()
{
    CMDIChildWnd* child = MDIGetActive();
    CDocument* doc = child ? child->GetActiveDocument() : nullptr;
    CDocTemplate* tmpl = doc ? doc->GetDocTemplate() : nullptr;
    if (!tmpl) return;
    if (CFrameWnd* frame = tmpl->CreateNewFrame(doc, child)) tmpl->InitialUpdateFrame(frame, doc);
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT nID)
{
    switch (nID) {
    case ID_WINDOW_ARRANGE: MDIIconArrange(); return TRUE;
    case ID_WINDOW_CASCADE: MDICascade(); return TRUE;
    case ID_WINDOW_TILE_HORZ: MDITile(MDITILE_HORIZONTAL); return TRUE;
    case ID_WINDOW_TILE_VERT: MDITile(MDITILE_VERTICAL); return TRUE;
    default: return FALSE;
    }
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(MDIGetActive() != nullptr);
}

void CMDIFrameWnd::OnClose()
{
    CWinApp* app = AfxGetApp();
    // Only the application's main window takes the documents along; any other frame closes the
    // ordinary way.
    if (!app || app->m_pMainWnd != this) {
        CFrameWnd::OnClose();
        return;
    }
    // Every document is offered for saving before any closes.
    if (!app->SaveAllModified()) return;
    // CloseAllDocuments may destroy this window and with it the object, so the handle is copied
    // first and no member is used afterwards.
    HWND self = m_hWnd;
    app->CloseAllDocuments(FALSE);
    if (::IsWindow(self)) ::DestroyWindow(self);
}

// Destroying a window also destroys the menu attached to it. Putting m_hMenuDefault back first
// keeps a template's menu from being freed under its other users.
void CMDIFrameWnd::OnDestroy()
{
    // The templates' shared menus outlive the frame; its own goes with it.
    if (m_hMenuDefault && ::GetMenu(m_hWnd) != m_hMenuDefault) ::SetMenu(m_hWnd, m_hMenuDefault);
    CFrameWnd::OnDestroy();
}

void CMDIFrameWnd::OnInitMenuPopup(HMENU hPopup, UINT nIndex, BOOL bSysMenu)
{
    // The child list carries the titles as they are now.
    if (!bSysMenu && hPopup && hPopup == GetWindowMenuPopup(::GetMenu(m_hWnd)))
        ::SendMessageA(m_hWndMDIClient, WM_MDIREFRESHMENU, 0, 0);
    CFrameWnd::OnInitMenuPopup(hPopup, nIndex, bSysMenu);
}

LRESULT CMDIFrameWnd::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam)
{
    LRESULT r = CFrameWnd::OnIdleUpdateCmdUI(wParam, lParam);
    // Once the last child has gone, no child is left to switch the menu, so the idle pass restores
    // the default one.
    if (!MDIGetActive()) OnUpdateFrameMenu(nullptr);
    return r;
}
