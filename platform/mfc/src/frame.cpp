// Frame windows: menu, accelerators and title from a resource, the view in
// the client area with the control bars around it, command routing and the
// update of menus and bars.
#include "bar_layout.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    for (CControlBar* b : m_bars) b->m_pDockSite = nullptr;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTA& cs)
{
    cs.style |= WS_CLIPCHILDREN;
    if (!cs.lpszClass) cs.lpszClass = AfxFrameOrViewClassName();
    return CWnd::PreCreateWindow(cs);
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    HINSTANCE res = AfxGetResourceHandle();
    m_nIDHelp = nIDResource;
    CString strings;
    strings.LoadString(nIDResource);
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
    if (!OnCreateClient(lpcs, static_cast<CCreateContext*>(lpcs->lpCreateParams))) return -1;
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCTA, CCreateContext* pContext)
{
    if (pContext && pContext->m_pNewViewClass && !CreateView(pContext, AFX_IDW_PANE_FIRST)) return FALSE;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    CObject* o = pContext->m_pNewViewClass->CreateObject();
    auto* view = DYNAMIC_DOWNCAST(CWnd, o);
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
    if (!m_hWnd) return;
    CRect rc;
    GetClientRect(&rc);
    kvfx::layoutBars(m_bars, rc);
    if (HWND view = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))
        ::MoveWindow(view, rc.left, rc.top, std::max(0, rc.Width()), std::max(0, rc.Height()), TRUE);
}

void CFrameWnd::OnSize(UINT nType, int, int)
{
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
    RecalcLayout();
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    if (!m_pViewActive)
        if (CWnd* w = FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST)))
            if (auto* v = DYNAMIC_DOWNCAST(CView, w)) SetActiveView(v, FALSE);
    if (pDoc)
        for (CView* v : std::vector<CView*>(pDoc->GetViews()))
            if (v->GetParentFrame() == this) v->OnInitialUpdate();
    if (bMakeVisible) {
        // The program's show command is for its main frame's first showing;
        // every later document keeps the frame as the person left it.
        int nCmdShow = -1;
        CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd == this) {
            nCmdShow = app->m_nCmdShow;
            app->m_nCmdShow = -1;
        }
        ActivateFrame(nCmdShow);
        if (m_pViewActive) m_pViewActive->OnActivateView(TRUE, m_pViewActive, m_pViewActive);
    }
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    CDocument* doc = GetActiveDocument();
    CString title = m_strTitle;
    if (bAddToTitle && (GetStyle() & FWS_ADDTOTITLE) && doc) {
        if (GetStyle() & FWS_PREFIXTITLE)
            title = doc->GetTitle() + " - " + m_strTitle;
        else
            title = m_strTitle + " - " + doc->GetTitle();
    }
    CString now;
    GetWindowText(now);
    if (!(now == title)) SetWindowText(title);
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* old = m_pViewActive;
    if (old == pViewNew) return;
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
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hAccelTable)
        return ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, pMsg) != 0;
    return FALSE;
}

void CFrameWnd::OnClose()
{
    HWND self = m_hWnd;
    CDocument* doc = GetActiveDocument();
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
    CWinApp* app = AfxGetApp();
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
    rMessage = nl < 0 ? s : s.Left(nl);
}

void CFrameWnd::SetMessageText(LPCSTR lpszText)
{
    SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(lpszText));
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    CWnd* bar = GetMessageBar();
    UINT last = m_nIDLastMessage;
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
    for (CControlBar* b : std::vector<CControlBar*>(m_bars))
        if (b->m_hWnd && b->IsWindowVisible()) {
            auto* owner = b->m_pOwner ? DYNAMIC_DOWNCAST(CFrameWnd, b->m_pOwner) : nullptr;
            b->OnUpdateCmdUI(owner ? owner : this, BOOL(wParam));
        }
    OnUpdateFrameTitle(TRUE);
    return 0;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI)
{
    CControlBar* bar = GetControlBar(pCmdUI->m_nID);
    if (!bar) {
        pCmdUI->Enable(FALSE);
        return;
    }
    pCmdUI->SetCheck(bar->IsVisible() ? 1 : 0);
}

BOOL CFrameWnd::OnBarCheck(UINT nID)
{
    CControlBar* bar = GetControlBar(nID);
    if (!bar) return FALSE;
    ShowControlBar(bar, !bar->IsVisible(), FALSE);
    return TRUE;
}

// ---- control bars -------------------------------------------------------------------------------------------

void CFrameWnd::EnableDocking(DWORD dwDockStyle)
{
    m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
}

namespace {
DWORD sideOfDockBar(UINT id)
{
    switch (id) {
    case AFX_IDW_DOCKBAR_TOP: return CBRS_ALIGN_TOP;
    case AFX_IDW_DOCKBAR_BOTTOM: return CBRS_ALIGN_BOTTOM;
    case AFX_IDW_DOCKBAR_LEFT: return CBRS_ALIGN_LEFT;
    case AFX_IDW_DOCKBAR_RIGHT: return CBRS_ALIGN_RIGHT;
    default: return 0;
    }
}
} // namespace

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT)
{
    if (!pBar) return;
    DWORD allowed = m_dwDockStyle & (pBar->m_dwDockStyle ? pBar->m_dwDockStyle : CBRS_ALIGN_ANY);
    DWORD side = sideOfDockBar(nDockBarID);
    if (!side) {
        for (DWORD s :
             {DWORD(CBRS_ALIGN_TOP), DWORD(CBRS_ALIGN_BOTTOM), DWORD(CBRS_ALIGN_LEFT), DWORD(CBRS_ALIGN_RIGHT)})
            if (allowed & s) {
                side = s;
                break;
            }
    }
    // A side the bar or the frame does not allow leaves the bar where it is.
    if (!side || !(allowed & side)) return;
    pBar->m_dwStyle = (pBar->m_dwStyle & ~CBRS_ALIGN_ANY) | side;
    // The bar docked last lies innermost.
    m_bars.erase(std::remove(m_bars.begin(), m_bars.end(), pBar), m_bars.end());
    m_bars.push_back(pBar);
    pBar->m_pDockSite = this;
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL)
{
    if (!pBar || !pBar->m_hWnd) return;
    pBar->ShowWindow(bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
    RecalcLayout();
}

CControlBar* CFrameWnd::GetControlBar(UINT nID)
{
    for (CControlBar* b : m_bars)
        if (b->m_hWnd && UINT(b->GetDlgCtrlID()) == nID) return b;
    return nullptr;
}

void CFrameWnd::AddControlBar(CControlBar* pBar)
{
    if (std::find(m_bars.begin(), m_bars.end(), pBar) == m_bars.end()) m_bars.push_back(pBar);
    pBar->m_pDockSite = this;
}

void CFrameWnd::RemoveControlBar(CControlBar* pBar)
{
    m_bars.erase(std::remove(m_bars.begin(), m_bars.end(), pBar), m_bars.end());
}

namespace {
DWORD sideOfLetter(char c)
{
    switch (c) {
    case 'T': return CBRS_ALIGN_TOP;
    case 'B': return CBRS_ALIGN_BOTTOM;
    case 'L': return CBRS_ALIGN_LEFT;
    case 'R': return CBRS_ALIGN_RIGHT;
    default: return 0;
    }
}
char letterOfSide(DWORD style)
{
    switch (style & CBRS_ALIGN_ANY) {
    case CBRS_ALIGN_BOTTOM: return 'B';
    case CBRS_ALIGN_LEFT: return 'L';
    case CBRS_ALIGN_RIGHT: return 'R';
    default: return 'T';
    }
}
} // namespace

// One entry per bar, "Bar<id>" = "<visible 0|1> <side T|B|L|R> <order>".
void CFrameWnd::SaveBarState(LPCSTR lpszProfileName) const
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    int order = 0;
    for (CControlBar* b : m_bars) {
        if (!b->m_hWnd) continue;
        CString key, value;
        key.Format("Bar%u", UINT(b->GetDlgCtrlID()));
        value.Format("%d %c %d", b->IsVisible() ? 1 : 0, letterOfSide(b->m_dwStyle), order++);
        app->WriteProfileString(lpszProfileName, key, value);
    }
}

void CFrameWnd::LoadBarState(LPCSTR lpszProfileName)
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    struct Saved {
        CControlBar* bar;
        int order;
    };
    std::vector<Saved> saved;
    int next = 1000;
    for (CControlBar* b : m_bars) {
        if (!b->m_hWnd) continue;
        CString key;
        key.Format("Bar%u", UINT(b->GetDlgCtrlID()));
        CString value = app->GetProfileString(lpszProfileName, key);
        int visible = 0, order = 0;
        char side = 0, extra = 0;
        // A damaged or foreign entry leaves the bar as it is.
        if (std::sscanf(value, "%d %c %d %c", &visible, &side, &order, &extra) != 3 || (visible != 0 && visible != 1) ||
            !sideOfLetter(side) || order < 0 || order > 255) {
            saved.push_back({b, next++});
            continue;
        }
        b->m_dwStyle = (b->m_dwStyle & ~CBRS_ALIGN_ANY) | sideOfLetter(side);
        b->ShowWindow(visible ? SW_SHOWNOACTIVATE : SW_HIDE);
        saved.push_back({b, order});
    }
    std::stable_sort(saved.begin(), saved.end(), [](const Saved& a, const Saved& b) { return a.order < b.order; });
    std::vector<CControlBar*> bars;
    for (auto& s : saved) bars.push_back(s.bar);
    for (CControlBar* b : m_bars)
        if (std::find(bars.begin(), bars.end(), b) == bars.end()) bars.push_back(b);
    m_bars = bars;
    RecalcLayout();
}

void CFrameWnd::OnDropFiles(HDROP hDropInfo)
{
    // The names are copied out first: opening a document may run a message loop.
    std::vector<std::string> files;
    UINT n = ::DragQueryFileA(hDropInfo, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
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
