// The child frames of the multiple-document frame: made in the main frame's
// MDI client with their template's menu and accelerators, titled after their
// document (numbered when it has several frames), putting their menu on the
// main frame while active.
#include "mdi_client.h"

#include "mfc/mdi.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_GETMINMAXINFO()
ON_MESSAGE(WM_MDIACTIVATE, OnMDIActivateMsg)
END_MESSAGE_MAP()

const RECT CMDIChildWnd::rectDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

CMDIChildWnd::CMDIChildWnd() = default;

BOOL CMDIChildWnd::PreCreateWindow(CREATESTRUCTA& cs)
{
    cs.style = (cs.style | WS_CHILD) & ~WS_POPUP;
    return CFrameWnd::PreCreateWindow(cs);
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    if (pContext)
        if (auto* tmpl = DYNAMIC_DOWNCAST(CMultiDocTemplate, pContext->m_pNewDocTemplate)) {
            m_hMenuShared = tmpl->m_hMenuShared;
            m_hAccelTable = tmpl->m_hAccelTable;
        }
    auto* frame = DYNAMIC_DOWNCAST(CMDIFrameWnd, pParentWnd);
    if (!frame)
        if (CWinApp* app = AfxGetApp()) frame = DYNAMIC_DOWNCAST(CMDIFrameWnd, app->m_pMainWnd);
    // Shown by ActivateFrame once the views have their first update.
    return Create(nullptr, nullptr, (dwDefaultStyle | WS_CHILD) & ~WS_VISIBLE, rectDefault, frame, pContext);
}

BOOL CMDIChildWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                          CMDIFrameWnd* pParentWnd, CCreateContext* pContext)
{
    if (!pParentWnd || !pParentWnd->m_hWndMDIClient) {
        PostNcDestroy();
        return FALSE;
    }
    HWND client = pParentWnd->m_hWndMDIClient;
    RECT r = rect;
    if (r.left == CW_USEDEFAULT) r = kvfx::mdiDefaultChildRect(client);
    // The creation data is the client's record, its lParam the creation context.
    MDICREATESTRUCTA mcs{lpszClassName,    lpszWindowName, AfxGetInstanceHandle(),
                         r.left,           r.top,          r.right - r.left,
                         r.bottom - r.top, dwStyle,        reinterpret_cast<LPARAM>(pContext)};
    if (!CreateEx(WS_EX_MDICHILD, lpszClassName, lpszWindowName, dwStyle & ~WS_VISIBLE, r.left, r.top, r.right - r.left,
                  r.bottom - r.top, client, nullptr, &mcs))
        return FALSE;
    if (dwStyle & WS_VISIBLE) ActivateFrame();
    return TRUE;
}

int CMDIChildWnd::OnCreate(LPCREATESTRUCTA lpcs)
{
    // The frame's creation wants the context, which the client's record carries.
    CREATESTRUCTA cs = *lpcs;
    auto* mcs = static_cast<MDICREATESTRUCTA*>(lpcs->lpCreateParams);
    cs.lpCreateParams = mcs ? reinterpret_cast<void*>(mcs->lParam) : nullptr;
    return CFrameWnd::OnCreate(&cs);
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const
{
    HWND client = ::GetParent(m_hWnd);
    return client ? DYNAMIC_DOWNCAST(CMDIFrameWnd, CWnd::FromHandlePermanent(::GetParent(client))) : nullptr;
}

void CMDIChildWnd::ActivateFrame(int nCmdShow)
{
    CMDIFrameWnd* frame = GetMDIFrame();
    BOOL maximized = FALSE;
    CMDIChildWnd* active = frame ? frame->MDIGetActive(&maximized) : nullptr;
    if (nCmdShow == -1) {
        // A maximised child passes the state on to the one that comes up.
        if (!IsWindowVisible())
            nCmdShow = (maximized && active != this) || (GetStyle() & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
        else
            nCmdShow = ::IsIconic(m_hWnd) ? SW_RESTORE : SW_SHOW;
    }
    ShowWindow(nCmdShow);
    if (frame) frame->MDIActivate(this);
    RecalcLayout();
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG*)
{
    // The main frame translates the accelerators of the active child.
    return FALSE;
}

void CMDIChildWnd::MDIActivate()
{
    if (CMDIFrameWnd* f = GetMDIFrame()) f->MDIActivate(this);
}

void CMDIChildWnd::MDIDestroy()
{
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIMaximize()
{
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIRestore()
{
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

namespace {
// The frames that show a document, in the order of its views.
std::vector<CFrameWnd*> framesOf(CDocument* doc)
{
    std::vector<CFrameWnd*> frames;
    if (!doc) return frames;
    for (CView* v : doc->GetViews())
        if (CFrameWnd* f = v->GetParentFrame(); f && std::find(frames.begin(), frames.end(), f) == frames.end())
            frames.push_back(f);
    return frames;
}
} // namespace

int CMDIChildWnd::GetWindowNumber() const
{
    std::vector<CFrameWnd*> frames = framesOf(const_cast<CMDIChildWnd*>(this)->GetActiveDocument());
    if (frames.size() < 2) return 0;
    auto it = std::find(frames.begin(), frames.end(), this);
    return it == frames.end() ? 0 : int(it - frames.begin()) + 1;
}

void CMDIChildWnd::updateOwnTitle(BOOL bAddToTitle)
{
    CDocument* doc = GetActiveDocument();
    CString title = m_strTitle;
    if (bAddToTitle && (GetStyle() & FWS_ADDTOTITLE) && doc) {
        title = doc->GetTitle();
        if (int n = GetWindowNumber()) {
            CString num;
            num.Format(":%d", n);
            title += num;
        }
    }
    CString now;
    GetWindowText(now);
    if (!(now == title)) SetWindowText(title);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    // A document's frames renumber together.
    for (CFrameWnd* f : framesOf(GetActiveDocument()))
        if (auto* child = DYNAMIC_DOWNCAST(CMDIChildWnd, f))
            child->updateOwnTitle(bAddToTitle);
        else
            f->OnUpdateFrameTitle(bAddToTitle);
    updateOwnTitle(bAddToTitle);
    if (CMDIFrameWnd* frame = GetMDIFrame()) frame->updateTitleFromActive(TRUE);
}

void CMDIChildWnd::OnUpdateFrameMenu(BOOL bActive, CWnd* pActivateWnd, HMENU hMenuAlt)
{
    CMDIFrameWnd* frame = GetMDIFrame();
    if (!frame) return;
    if (!hMenuAlt) hMenuAlt = bActive && m_hMenuShared ? m_hMenuShared : frame->m_hMenuDefault;
    // Deactivation in favour of another child leaves the menu to that child.
    if (!bActive && pActivateWnd) return;
    if (hMenuAlt && ::GetMenu(frame->m_hWnd) != hMenuAlt)
        frame->MDISetMenu(hMenuAlt, frame->GetWindowMenuPopup(hMenuAlt));
}

LRESULT CMDIChildWnd::OnMDIActivateMsg(WPARAM wParam, LPARAM lParam)
{
    auto activated = reinterpret_cast<HWND>(lParam), deactivated = reinterpret_cast<HWND>(wParam);
    // Only the framework's own children take the menu over; for any other
    // window the frame's own menu comes back.
    OnMDIActivate(activated == m_hWnd, CWnd::FromHandlePermanent(activated), CWnd::FromHandlePermanent(deactivated));
    return 0;
}

void CMDIChildWnd::OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd*)
{
    OnUpdateFrameMenu(bActivate, pActivateWnd, nullptr);
    if (CView* view = GetActiveView()) {
        view->OnActivateView(bActivate, view, view);
        if (bActivate) ::SetFocus(view->m_hWnd);
    }
    if (CMDIFrameWnd* frame = GetMDIFrame()) frame->updateTitleFromActive(TRUE);
}

void CMDIChildWnd::OnClose()
{
    // Another frame on the same document keeps it open: only this one goes.
    CDocument* doc = GetActiveDocument();
    if (doc && framesOf(doc).size() > 1) {
        DestroyWindow();
        // The frames left renumber.
        for (CFrameWnd* f : framesOf(doc)) f->OnUpdateFrameTitle(TRUE);
        return;
    }
    CFrameWnd::OnClose();
}

void CMDIChildWnd::OnGetMinMaxInfo(MINMAXINFO*)
{
    Default();
}
