// Frame windows: menu, accelerators and title from a resource, the view in
// the client area with the control bars around it, command routing and the
// update of menus and bars.
#include "bar_layout.h"
#include "edit_keys.h"
#include "frame_focus.h"
#include "mfc/app.h"
#include "mfc/dock.h"
#include "mfc/help_request.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// Builds a frame in one chain: LoadFrame reads the resources, CreateEx brings in OnCreate, which
// makes the view and lays out the client area, and InitialUpdateFrame then activates, shows and
// titles the result. m_pViewActive is the shared hinge, since command routing, the title and
// closing go through it or its document. Bars are brought up to date at idle time, menus when they
// open. Help mode, a flag kept here and in the application, turns a click or command into a help
// request. A frame must be made with new, because PostNcDestroy deletes it.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_INITMENUPOPUP()
ON_WM_DROPFILES()
ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_MESSAGE(WM_MENUSELECT, OnMenuSelect)
ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
ON_COMMAND_EX(ID_VIEW_STATUS_BAR, OnBarCheck)
ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateControlBarMenu)
ON_COMMAND_EX(ID_VIEW_TOOLBAR, OnBarCheck)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd()
{
    m_pFloatingFrameClass = RUNTIME_CLASS(CMiniDockFrameWnd);
}

CFrameWnd::~CFrameWnd()
{
    // Bars may outlive the frame, so their way back to it is cut. Each pointer still in m_bars
    // must be valid at this point.
    for (CControlBar* b : m_bars) b->m_pDockSite = nullptr;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTA& cs)
{
    // The frame's own painting then leaves out the areas of the view and the bars.
    cs.style |= WS_CLIPCHILDREN;
    if (!cs.lpszClass) cs.lpszClass = AfxFrameOrViewClassName();
    return CWnd::PreCreateWindow(cs);
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    HINSTANCE res = AfxGetResourceHandle();
    // One id serves the title string, the menu, the accelerators and the help context. All are set
    // before CreateEx, because OnCreate runs inside that call.
    m_nIDHelp = nIDResource;
    CString strings;
    strings.LoadString(nIDResource);
    // Only the first line of the string is the title: "Draw\nSheet" gives "Draw".
    int nl = strings.Find('\n');
    m_strTitle = nl < 0 ? strings : strings.Left(nl);
    if (m_strTitle.IsEmpty())
        if (CWinApp* app = AfxGetApp(); app && app->m_pszAppName) m_strTitle = app->m_pszAppName;
    HMENU menu = ::LoadMenuA(res, MAKEINTRESOURCEA(nIDResource));
    m_hAccelTable = ::LoadAcceleratorsA(res, MAKEINTRESOURCEA(nIDResource));
    m_hMenuDefault = menu;
    if (!CreateEx(0, nullptr, m_strTitle, dwDefaultStyle, 0, 0, 640, 480, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                  menu, pContext)) {
        if (menu) ::DestroyMenu(menu);
        return FALSE;
    }
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCTA lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    // The context handed to LoadFrame arrives here as lpCreateParams. Returning -1 makes the
    // window's creation fail.
    if (!OnCreateClient(lpcs, static_cast<CCreateContext*>(lpcs->lpCreateParams))) return -1;
    // The view was created with an empty rectangle and gets its first real size here.
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCTA, CCreateContext* pContext)
{
    // No context or no view class counts as success: the frame then simply starts without a view.
    // CreateView relies on this test, as it uses both pointers unchecked.
    if (pContext && pContext->m_pNewViewClass && !CreateView(pContext, AFX_IDW_PANE_FIRST)) return FALSE;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    CObject* o = pContext->m_pNewViewClass->CreateObject();
    auto* view = DYNAMIC_DOWNCAST(CWnd, o);
    // Either nothing was created or the object is no window. Deleting a null pointer does nothing,
    // so both cases share this path.
    if (!view) {
        delete o;
        return nullptr;
    }
    // A view that fails to create has deleted itself (PostNcDestroy).
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, nID, pContext)) return nullptr;
    return view;
}

void CFrameWnd::RecalcLayout(BOOL)
{
    // Moving the children can send messages that ask for a layout again; the flag stops that
    // recursion.
    if (!m_hWnd || m_bInRecalcLayout) return;
    m_bInRecalcLayout = TRUE;
    // Cleared before the work, so that a request made while the layout runs stays pending for the
    // next idle update.
    m_nIdleFlags &= ~UINT(idleLayout | idleNotify);
    // The bars among the children, outermost first (the dock bars and bars
    // of their own, in the order they were made), then what holds the pane.
    std::vector<CControlBar*> bars = kvfx::barsOf(m_hWnd, AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST);
    CRect rc;
    GetClientRect(&rc);
    HDWP h = ::BeginDeferWindowPos(int(bars.size()) + 1);
    kvfx::layoutBars(bars, rc, h);
    // The pane takes what the bars leave of rc. When the bars need more than the client area has,
    // the rest can be negative: a height of -12 becomes 0.
    if (HWND view = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))
        h = ::DeferWindowPos(h, view, nullptr, rc.left, rc.top, std::max(0, rc.Width()), std::max(0, rc.Height()),
                             SWP_NOZORDER | SWP_NOACTIVATE);
    ::EndDeferWindowPos(h);
    m_bInRecalcLayout = FALSE;
}

void CFrameWnd::OnSize(UINT nType, int, int)
{
    // A minimized frame has no useful client area, so the children keep the sizes they had.
    if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    // -1: a frame already on screen stays as it is (an icon comes back),
    // one not yet shown shows normally.
    if (nCmdShow == -1) {
        if (!::IsWindowVisible(m_hWnd))
            nCmdShow = SW_SHOWNORMAL;
        else
            nCmdShow = ::IsIconic(m_hWnd) ? SW_RESTORE : SW_SHOW;
    }
    ShowWindow(nCmdShow);
    ::BringWindowToTop(m_hWnd);
    // Showing a window whose size stays the same need not bring a WM_SIZE, so the layout is not
    // left to OnSize.
    RecalcLayout();
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    // Chosen without notice, because the views have not had OnInitialUpdate yet. The activation is
    // sent below, once the frame is shown.
    if (!m_pViewActive) SetActiveView(kvfx::firstPaneView(this), FALSE);
    // The loop runs over a copy, so a handler that changes the document's list does not upset it.
    // Views of the same document in other frames are passed over.
    if (pDoc)
        for (CView* v : std::vector<CView*>(pDoc->GetViews()))
            if (v->GetParentFrame() == this) v->OnInitialUpdate();
    if (bMakeVisible) {
        // The program's show command is for its main frame's first showing;
        // every later document keeps the frame as the person left it.
        int nCmdShow = -1;
        CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd == this) {
            // The value is used up: with SW_SHOWMAXIMIZED the first call maximizes the frame, and
            // the next one finds -1 and leaves its state alone.
            nCmdShow = app->m_nCmdShow;
            app->m_nCmdShow = -1;
        }
        ActivateFrame(nCmdShow);
        if (m_pViewActive) m_pViewActive->OnActivateView(TRUE, m_pViewActive, m_pViewActive);
        kvfx::focusViewOnceSettled(this);
    }
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    CDocument* doc = GetActiveDocument();
    CString title = m_strTitle;
    // With the title "Draw" and a document "plan", the prefix style gives "plan - Draw", otherwise
    // it is "Draw - plan".
    if (bAddToTitle && (GetStyle() & FWS_ADDTOTITLE) && doc) {
        if (GetStyle() & FWS_PREFIXTITLE)
            title = doc->GetTitle() + " - " + m_strTitle;
        else
            title = m_strTitle + " - " + doc->GetTitle();
    }
    CString now;
    GetWindowText(now);
    // This runs at every idle update, so the text is set only when it differs, which spares the
    // caption needless repaints.
    if (!(now == title)) SetWindowText(title);
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* old = m_pViewActive;
    if (old == pViewNew) return;
    // Set before either view is told, so a handler that asks the frame already finds the new view.
    // Null is allowed and leaves no view active.
    m_pViewActive = pViewNew;
    if (!bNotify) return;
    if (old) old->OnActivateView(FALSE, pViewNew, old);
    if (pViewNew) pViewNew->OnActivateView(TRUE, pViewNew, old);
}

CDocument* CFrameWnd::GetActiveDocument()
{
    return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The active view (and through it its document and template), the frame, the application.
    if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // The first TRUE ends the route, so a handler in the view hides one for the same id in the
    // frame or the application.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- context help mode ----

void CFrameWnd::OnContextHelp()
{
    CWinApp* app = AfxGetApp();
    // Entering twice would stack a second override cursor, while ExitHelpMode takes only one off.
    if (m_bHelpMode || !app) return;
    // A window holding the capture would get the help click in place of the item under the cursor.
    if (::GetCapture()) ::ReleaseCapture();
    m_bHelpMode = TRUE;
    app->m_bHelpMode = TRUE;
    // Over every window of the program until the mode ends.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WhatsThisCursor));
    SetMessageText("Click the item you want help for; Esc ends");
}

void CFrameWnd::ExitHelpMode()
{
    // Several paths end the mode, WM_DESTROY among them, so a call outside the mode must not
    // restore a cursor that was never set.
    if (!m_bHelpMode) return;
    m_bHelpMode = FALSE;
    if (CWinApp* app = AfxGetApp()) app->m_bHelpMode = FALSE;
    QGuiApplication::restoreOverrideCursor();
    SetMessageText("");
}

DWORD CFrameWnd::HelpContextAt(HWND hit, POINT screen)
{
    // Asks the window that was hit, then its parents up to and including this frame. The first
    // answer other than zero wins, and each window gets the point in its own client coordinates.
    for (HWND h = hit; h; h = ::GetParent(h)) {
        POINT client = screen;
        ::ScreenToClient(h, &client);
        if (const auto context = DWORD(::SendMessageA(h, WM_HELPHITTEST, 0, MAKELPARAM(client.x, client.y))))
            return context;
        if (h == m_hWnd) break;
    }
    // Nobody answered: the frame's own resource is the topic, and 0 means there is none.
    return m_nIDHelp ? HID_BASE_RESOURCE + m_nIDHelp : 0;
}

BOOL CFrameWnd::PreTranslateHelpMessage(MSG* pMsg)
{
    if (!m_bHelpMode) return FALSE;
    switch (pMsg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Other keys go on, so menus and accelerators still work in help mode and the command they
        // choose ends up in CommandHelp.
        if (pMsg->wParam != VK_ESCAPE) return FALSE;
        ExitHelpMode();
        return TRUE;
    case WM_RBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_MBUTTONDOWN: ExitHelpMode(); return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN: {
        POINT at{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
        // Non-client messages carry screen coordinates already.
        if (pMsg->message != WM_NCLBUTTONDOWN) ::ClientToScreen(pMsg->hwnd, &at);
        const DWORD context = HelpContextAt(pMsg->hwnd, at);
        // The mode ends before help is shown, so the normal cursor is back by then.
        ExitHelpMode();
        // The click asks for help and does nothing else.
        if (context)
            if (CWinApp* app = AfxGetApp()) app->WinHelp(context, 1);
        return TRUE;
    }
    default: return FALSE;
    }
}

BOOL CFrameWnd::CommandHelp(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // A nonzero lParam is a control's window handle, so notifications from controls pass through
    // untouched. ID_CONTEXT_HELP passes too and leaves the mode on.
    if (!m_bHelpMode || lParam != 0 || id == ID_CONTEXT_HELP) return FALSE;
    ExitHelpMode();
    if (CWinApp* app = AfxGetApp()) app->WinHelp(HID_BASE_COMMAND + id, 1);
    return TRUE;
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Comes before the routing, so a command picked in help mode is explained and not carried out.
    if (CommandHelp(wParam, lParam)) return TRUE;
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CFrameWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // A frame's help is that of its resource, unless its own handler says otherwise.
    if (message == WM_HELPHITTEST) {
        // A handler that takes the message wins even when its result is 0; the default below is
        // only for a message nobody handled.
        if (CWnd::OnWndMsg(message, wParam, lParam, pResult)) return TRUE;
        *pResult = m_nIDHelp ? LRESULT(HID_BASE_RESOURCE + m_nIDHelp) : 0;
        return TRUE;
    }
    if (message == WM_HELP) {
        if (CWnd::OnWndMsg(message, wParam, lParam, pResult)) return TRUE;
        *pResult = AfxFrameHelpRequest(this, reinterpret_cast<const HELPINFO*>(lParam));
        return TRUE;
    }
    // The override cursor belongs to the whole program and would otherwise outlast the frame. The
    // message still goes on to the normal handling below.
    if (message == WM_DESTROY) ExitHelpMode();
    if (kvfx::isFocusViewMessage(message)) {
        kvfx::passFocusToView(this, message);
        *pResult = 0;
        return TRUE;
    }
    if (message == WM_SETFOCUS || message == WM_EXITMENULOOP) {
        const BOOL handled = CWnd::OnWndMsg(message, wParam, lParam, pResult);
        kvfx::passFocusToView(this, message);
        return handled;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    // Help mode comes before the accelerators, so Esc ends the mode even if the table has an entry
    // for that key.
    if (PreTranslateHelpMessage(pMsg)) return TRUE;
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hAccelTable &&
        !(m_bFieldsKeepEditingKeys && kvfx::IsEditingKey(pMsg)))
        return ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, pMsg) != 0;
    return FALSE;
}

void CFrameWnd::OnClose()
{
    // Closing documents can destroy this window and so delete the frame. After that only this copy
    // of the handle may be used, no member.
    HWND self = m_hWnd;
    CDocument* doc = GetActiveDocument();
    // The document can refuse, for instance over unsaved changes, and then nothing has been
    // touched yet.
    if (doc && !doc->CanCloseFrame(this)) return;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        // The documents go with the main window (the frame goes with them).
        app->CloseAllDocuments(FALSE);
        if (::IsWindow(self)) ::DestroyWindow(self);
        return;
    }
    if (doc) {
        doc->OnCloseDocument();
        if (::IsWindow(self)) ::DestroyWindow(self);
        return;
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy()
{
    // The floating frames of this frame's bars go with it.
    for (CControlBar* b : std::vector<CControlBar*>(m_bars))
        if (b->m_hWnd && b->IsDockBar() && b->IsFloating())
            if (CWnd* f = b->GetParent(); f && f != this && ::IsWindow(f->m_hWnd)) f->DestroyWindow();
    CWinApp* app = AfxGetApp();
    // Ends the message loop. This has to happen while m_pMainWnd still names the frame, as
    // PostNcDestroy clears it.
    if (app && app->m_pMainWnd == this) ::PostQuitMessage(0);
    CWnd::OnDestroy();
}

void CFrameWnd::PostNcDestroy()
{
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
    delete this;
}

void CFrameWnd::OnInitMenuPopup(HMENU hPopup, UINT, BOOL bSysMenu)
{
    if (bSysMenu || !hPopup) return;
    CCmdUI ui;
    ui.m_pMenu = hPopup;
    ui.m_nIndexMax = UINT(::GetMenuItemCount(hPopup));
    // The index and the count live in ui, and the loop reads both afresh on each turn, so an
    // update handler that adds or removes items can correct them there.
    for (ui.m_nIndex = 0; ui.m_nIndex < ui.m_nIndexMax; ++ui.m_nIndex) {
        ui.m_nID = ::GetMenuItemID(hPopup, int(ui.m_nIndex));
        if (ui.m_nID == 0 || ui.m_nID == UINT(-1)) continue; // separators and submenus
        ui.m_pSubMenu = nullptr;
        // System commands are left alone.
        ui.DoUpdate(this, m_bAutoMenuEnable && ui.m_nID < 0xF000);
    }
}

CWnd* CFrameWnd::GetMessageBar()
{
    return FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_STATUS_BAR));
}

void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const
{
    CString s;
    s.LoadString(nID);
    int nl = s.Find('\n');
    // The part after the line break is the tool tip: "Opens a file\nOpen" gives "Opens a file".
    rMessage = nl < 0 ? s : s.Left(nl);
}

void CFrameWnd::SetMessageText(LPCSTR lpszText)
{
    // Sent and not posted, so the caller's text need only last until this returns.
    SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(lpszText));
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    CWnd* bar = GetMessageBar();
    UINT last = m_nIDLastMessage;
    // Remembered even without a status bar. Plain text from SetMessageText comes with id 0, and
    // the caller gets the previous id back.
    m_nIDLastMessage = UINT(wParam);
    if (!bar) return last;
    CString text;
    if (wParam)
        GetMessageString(UINT(wParam), text);
    else if (lParam)
        text = reinterpret_cast<LPCSTR>(lParam);
    if (auto* sb = DYNAMIC_DOWNCAST(CStatusBar, bar))
        sb->SetPaneText(0, text);
    else
        bar->SetWindowText(text);
    return last;
}

LRESULT CFrameWnd::OnMenuSelect(WPARAM wParam, LPARAM lParam)
{
    // For an entry that opens a submenu the low word is a position and not a command id, which is
    // why such entries show no message.
    UINT id = LOWORD(wParam), flags = HIWORD(wParam);
    if (flags == 0xFFFF && lParam == 0) {
        // The menu closed: the idle prompt again.
        SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    } else if (!(flags & (MF_POPUP | MF_SEPARATOR)) && id) {
        SendMessage(WM_SETMESSAGESTRING, id);
    }
    return 0;
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM)
{
    // A layout asked for since: once for all the changes, the floating frames' too.
    if (m_nIdleFlags & idleLayout) RecalcLayout(BOOL(m_nIdleFlags & idleNotify));
    for (CControlBar* b : std::vector<CControlBar*>(m_bars))
        if (b->m_hWnd && b->IsDockBar() && b->IsFloating())
            if (CFrameWnd* f = b->GetParentFrame(); f && f != this && (f->m_nIdleFlags & idleLayout))
                f->RecalcLayout(BOOL(f->m_nIdleFlags & idleNotify));
    for (CControlBar* b : std::vector<CControlBar*>(m_bars))
        if (b->m_hWnd && b->IsWindowVisible()) {
            // A bar owned by another frame has its commands checked there; any other owner, or
            // none, means this frame.
            auto* owner = b->m_pOwner ? DYNAMIC_DOWNCAST(CFrameWnd, b->m_pOwner) : nullptr;
            b->OnUpdateCmdUI(owner ? owner : this, BOOL(wParam));
        }
    OnUpdateFrameTitle(TRUE);
    return 0;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI)
{
    // The menu command and the bar share one id, so a bar is found by the command that toggles it.
    CControlBar* bar = GetControlBar(pCmdUI->m_nID);
    // A child frame without the bar leaves the entry to its main frame.
    if (!bar) {
        pCmdUI->ContinueRouting();
        return;
    }
    pCmdUI->SetCheck(bar->IsVisible() ? 1 : 0);
}

BOOL CFrameWnd::OnBarCheck(UINT nID)
{
    CControlBar* bar = GetControlBar(nID);
    // FALSE lets the command travel on to the next target, as ContinueRouting does for the check
    // mark.
    if (!bar) return FALSE;
    ShowControlBar(bar, !bar->IsVisible(), FALSE);
    return TRUE;
}

void CFrameWnd::OnDropFiles(HDROP hDropInfo)
{
    // The names are copied out first: opening a document may run a message loop.
    std::vector<std::string> files;
    UINT n = ::DragQueryFileA(hDropInfo, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
        // The first call gives the length without the closing zero. "a.txt" makes a string of 5,
        // and the second call is told 6, the zero landing on the string's own terminator.
        std::string name(::DragQueryFileA(hDropInfo, i, nullptr, 0), '\0');
        if (name.empty()) continue;
        ::DragQueryFileA(hDropInfo, i, name.data(), UINT(name.size() + 1));
        files.push_back(std::move(name));
    }
    ::DragFinish(hDropInfo);
    if (files.empty()) return;
    ::SetActiveWindow(m_hWnd);
    CWinApp* app = AfxGetApp();
    if (!app) return;
    for (const std::string& f : files) app->OpenDocumentFile(f.c_str());
}
