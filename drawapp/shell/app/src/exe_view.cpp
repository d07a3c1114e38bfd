// The drawing view and its canvas (see exe_view.h).
#include "exe_view.h"

#include "child_frame.h"
#include "exe_doc.h"
#include "main_frame.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/render/view.h"
#include "kmf/runtime/library.h"
#include "win/sync.h"
#include "win/user.h"

namespace {

// {D0A0A0F2-9672-11D2-ACE1-004F4E01A52F}
const GUID kViewGroup = {0xD0A0A0F2, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};

// {D0A0A0F4-9672-11D2-ACE1-004F4E01A52F}: the application's group, whose
// item 39 is the right-button preference.
const GUID kApplicationGroup = {0xD0A0A0F4, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};
// {D0A0A0F3-...}: the document's group; {D0A0A0F5-...}: the photo-enhancement
// commands, there only when their bridge is.
const GUID kDocumentGroup = {0xD0A0A0F3, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};
const GUID kEnhanceGroup = {0xD0A0A0F5, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};
constexpr int kRightButtonItem = 39;
constexpr UINT kCanvasMenu = 1891;
constexpr UINT kEnhanceCommand = 26005;

// The view's commands and the items of its command bar they invoke; the
// first three zoom, and items 5-7 show a check.
struct ViewCommand {
    UINT id;
    int item;
};
constexpr ViewCommand kViewCommands[] = {
    {20344, 0},  {20340, 1},  {20345, 2},  {20150, 3},  {20151, 4},  {20149, 5},  {20190, 6},  {20206, 7},
    {20217, 8},  {20219, 9},  {20216, 10}, {20215, 11}, {20136, 12}, {20317, 13}, {20054, 14}, {20211, 15},
    {20214, 16}, {20212, 17}, {20148, 18}, {20318, 19}, {20218, 20}, {20052, 21}, {20022, 22}, {20030, 29},
    {20316, 30}, {20002, 33}, {20315, 34}, {20003, 35}, {20275, 36}, {20260, 37}, {20026, 38},
};
constexpr UINT kInsertObject = 57856;
constexpr int kInsertObjectItem = 15;

const ViewCommand* viewCommand(UINT id)
{
    for (const ViewCommand& c : kViewCommands)
        if (c.id == id) return &c;
    return nullptr;
}

// Commands the view takes and does nothing with.
bool ignoredViewCommand(UINT id)
{
    return id == 20068 || id == 20141 || (id >= 20160 && id <= 20179);
}

CMainFrame* mainFrame()
{
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

bool forwardedToCore(UINT message)
{
    return (message >= WM_KEYDOWN && message <= WM_SYSDEADCHAR) || message == WM_HSCROLL || message == WM_VSCROLL ||
           message == WM_MOUSEWHEEL;
}

} // namespace

LRESULT CViewCanvasWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A press on the canvas gives its view the keyboard, as activating a
    // view by the mouse does: what is typed next goes to the tools.
    if ((message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) && m_hWnd)
        if (HWND view = ::GetParent(m_hWnd)) {
            const HWND focus = ::GetFocus();
            if (focus != view && !::IsChild(view, focus)) ::SetFocus(view);
        }
    if (m_pView && m_hWnd) {
        const bool canvasMessage = (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) || message == WM_PAINT ||
                                   message == WM_SIZE || message == WM_SETCURSOR || message == WM_TIMER ||
                                   message == WM_INPUTLANGCHANGE;
        if (canvasMessage) {
            MSG m{};
            m.hwnd = m_hWnd;
            m.message = message;
            m.wParam = wParam;
            m.lParam = lParam;
            const HRESULT hr = m_pView->ProcessMessage(&m);
            // The core paints the canvas from its back buffer; a paint it
            // declined still leaves nothing for the window to draw.
            if (message == WM_PAINT || hr == S_OK) return message == WM_SETCURSOR ? TRUE : 0;
        }
    }
    const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
    // A release the tools left alone.
    if (message == WM_RBUTTONUP && m_hWnd)
        onRightButtonUp(UINT(wParam), POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
    return result;
}

int CViewCanvasWnd::RightButtonAction()
{
    // The preference's own default, also without the application's group.
    int action = 2;
    if (IMorUIManager* global = KmfGetGlobalUIManager(FALSE)) {
        int row = -1, value = action;
        if (SUCCEEDED(global->FindGroup(kApplicationGroup, &row)) && row >= 0 &&
            global->QueryItem(row, kRightButtonItem, reinterpret_cast<LONG_PTR>(&value)) == S_OK)
            action = value;
        global->Release();
    }
    return action;
}

void CViewCanvasWnd::onRightButtonUp(UINT flags, POINT at)
{
    if ((flags & MK_CONTROL) || ::GetCapture()) return;
    const int action = RightButtonAction();
    IMorUIManager* ui = nullptr;
    if (m_pViews) {
        void* p = nullptr;
        if (SUCCEEDED(m_pViews->QueryInterface(IID_IMorDocument, &p)) && p) {
            auto* doc = static_cast<IMorDocument*>(p);
            doc->GetUIManager(&ui);
            doc->Release();
        }
    }
    if (action == 0 || action == 1) {
        int row = -1;
        if (ui && SUCCEEDED(ui->FindGroup(kDocumentGroup, &row)) && row >= 0) {
            // Switching asks item 1 which command to run; the edit tool is command 2.
            int command = 2;
            if (action == 1 || ui->QueryItem(row, 1, reinterpret_cast<LONG_PTR>(&command)) == S_OK)
                ui->InvokeItem(row, command);
        }
    } else if (action == 2) {
        CWnd* owner = AfxGetMainWnd();
        HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kCanvasMenu));
        HMENU popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
        if (popup && owner) {
            int row = -1;
            if (!ui || FAILED(ui->FindGroup(kEnhanceGroup, &row)) || row < 0) {
                ::DeleteMenu(popup, kEnhanceCommand, MF_BYCOMMAND);
                const int count = ::GetMenuItemCount(popup);
                if (count > 0) ::DeleteMenu(popup, UINT(count - 1), MF_BYPOSITION);
            }
            ::ClientToScreen(m_hWnd, &at);
            ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, owner->m_hWnd, nullptr);
        }
        if (menu) ::DestroyMenu(menu);
    }
    if (ui) ui->Release();
}

IMPLEMENT_DYNCREATE(CExeView, CView)

BEGIN_MESSAGE_MAP(CExeView, CView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
END_MESSAGE_MAP()

CExeView::CExeView() = default;

CExeView::~CExeView()
{
    if (CMainFrame* frame = mainFrame(); frame && frame->TrackedView() == this)
        frame->SetActiveDocView(nullptr, nullptr);
}

CExeDoc* CExeView::GetDocument() const
{
    return dynamic_cast<CExeDoc*>(m_pDocument);
}

BOOL CExeView::PreCreateWindow(CREATESTRUCTA& cs)
{
    cs.style = (cs.style | WS_CLIPCHILDREN) & ~DWORD(WS_VISIBLE);
    return CView::PreCreateWindow(cs);
}

int CExeView::OnCreate(LPCREATESTRUCTA lpcs)
{
    if (CView::OnCreate(lpcs) == -1) return -1;
    const CRect none(0, 0, 0, 0);
    if (!m_canvas.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, none, this, 0)) return -1;
    // Without a drop target the canvas still draws and edits.
    m_canvas.DropTarget().Register(&m_canvas);
    if (!m_horzScroll.Create(WS_CHILD | WS_VISIBLE, none, this, 1)) return -1;
    if (!m_vertScroll.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, none, this, 1)) return -1;
    // The box between the scroll bars; a plain child until the drawn filler exists.
    if (!m_filler.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, 0)) return -1;
    return 0;
}

void CExeView::OnInitialUpdate()
{
    if (m_pView) return;
    CExeDoc* doc = GetDocument();
    if (!doc || !doc->CoreDocument()) return;
    int startPage = 1;
    if (CMainFrame* frame = mainFrame())
        if (auto* active = dynamic_cast<CExeView*>(frame->TrackedView());
            active && active != this && active->m_pView && frame->TrackedDocument() == doc)
            active->m_pView->GetCurrentPage(&startPage);
    void* p = nullptr;
    if (FAILED(doc->CoreDocument()->QueryInterface(IID_IMorDocumentViews, &p)) || !p) return;
    m_pViews = static_cast<IMorDocumentViews*>(p);
    // The pointer is the view's handle on the core document, which outlives it.
    m_pViews->Release();
    if (FAILED(m_pViews->AddPaintOnHWND(&m_pView, m_canvas.m_hWnd, 0)) || !m_pView) {
        m_pView = nullptr;
        m_pViews = nullptr;
        return;
    }
    m_canvas.m_pView = m_pView;
    m_canvas.m_pViews = m_pViews;
    m_pMapper = KmfGetCMapperFromView(doc->CoreDocument(), m_pView);
    m_pView->EnableScroll(m_horzScroll.m_hWnd, SB_CTL, m_vertScroll.m_hWnd, SB_CTL);
    RecalcLayout(FALSE);
    m_pView->SetCurrentPage(startPage);
    if (SUCCEEDED(m_pView->GetViewUIManager(&m_pUIManager, TRUE)) && m_pUIManager) {
        int row = 0;
        if (SUCCEEDED(m_pUIManager->AddGroup(kViewGroup, kViewItemCount, m_itemStates, 0, &row))) setUpCommandBar();
    }
    ShowWindow(SW_SHOWNA);
    Invalidate(TRUE);
}

void CExeView::setUpCommandBar()
{
    int row = -1;
    if (FAILED(m_pUIManager->FindGroup(kViewGroup, &row)) || row < 0) return;
    // The states until the tools say otherwise.
    DWORD states[kViewItemCount];
    for (int item = 0; item < kViewItemCount; ++item) {
        DWORD s = 8;
        if (item == 1 || item == 15 || item == 19 || (item >= 23 && item <= 28)) s = 12;
        if (item == 31 || item == 32) s = 4;
        if (item >= 39) s = 0;
        states[item] = s;
    }
    for (int item = 0; item < kViewItemCount; ++item) m_pUIManager->SetItemState(row, item, states[item], 0);
    m_pUIManager->SetItemHandler(row, 31, &m_itemHandler);
    m_pUIManager->SetItemHandler(row, 32, &m_itemHandler);
    m_pUIManager->ExecuteItem(row, 31, 0, 1);
    m_pUIManager->ExecuteItem(row, 32, 0, 1);
}

void CExeView::invokeViewItem(int item)
{
    if (!m_pUIManager) return;
    int row = -1;
    // The manager ignores an item whose state lacks the enabled bit.
    if (SUCCEEDED(m_pUIManager->FindGroup(kViewGroup, &row)) && row >= 0) m_pUIManager->InvokeItem(row, item);
}

void CExeView::SelectAllOnActiveLayer()
{
    invokeViewItem(23);
}

void CExeView::AddActiveLayerToSelection()
{
    invokeViewItem(25);
}

void CExeView::RemoveActiveLayerFromSelection()
{
    invokeViewItem(24);
}

void CExeView::MoveSelectionToActiveLayer()
{
    invokeViewItem(20);
}

BOOL CExeView::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    const bool command = nCode == CN_COMMAND, update = nCode == CN_UPDATE_COMMAND_UI;
    if (command || update) {
        if (const ViewCommand* c = viewCommand(nID)) {
            if (pHandlerInfo) return TRUE;
            if (command) {
                if (!m_pUIManager) return TRUE;
                invokeViewItem(c->item);
                // The rulers that follow a zoom come with the view's bars; the
                // pause lets the drawing thread start on the new zoom.
                if (c->item <= 2) ::Sleep(100);
            } else {
                auto* ui = static_cast<CCmdUI*>(pExtra);
                const DWORD state = m_pUIManager ? m_itemStates[c->item] : 0;
                ui->Enable((state & 4) != 0);
                if (c->item >= 5 && c->item <= 7) ui->SetCheck(int(state & 3));
            }
            return TRUE;
        }
        if (command && (ignoredViewCommand(nID) || nID == kInsertObject)) {
            if (pHandlerInfo) return TRUE;
            CExeDoc* doc = GetDocument();
            if (nID == kInsertObject && doc && doc->m_pUIManager) {
                int row = -1;
                if (SUCCEEDED(doc->m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row)) && row >= 0)
                    doc->m_pUIManager->InvokeItem(row, kInsertObjectItem);
            }
            return TRUE;
        }
    }
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

HRESULT CViewItemHandler::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMorUIItemHandler) {
        *ppv = static_cast<IMorUIItemHandler*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CViewItemHandler::OnItemState(int, int item, DWORD)
{
    // Item 31's change moves the rulers' markers; the rulers come with the
    // view's bars, the points are kept meanwhile.
    return item == 31 || item == 32 ? S_OK : E_NOTIMPL;
}

HRESULT CViewItemHandler::OnItemExecute(int, int item, LONG_PTR data)
{
    if (item != 31 && item != 32) return E_NOTIMPL;
    bool& set = item == 31 ? m_bStart : m_bCurrent;
    POINT& point = item == 31 ? m_start : m_current;
    if (!data) {
        if (!set) return 1;
        set = false;
        return S_OK;
    }
    // The caller's points are copied, never kept.
    const int* xy = reinterpret_cast<const int*>(data);
    point = POINT{xy[0], xy[1]};
    set = true;
    return S_OK;
}

HRESULT CViewItemHandler::OnItemQuery(int, int, LONG_PTR)
{
    return E_NOTIMPL;
}

void CExeView::RecalcLayout(BOOL redraw)
{
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    const int cx = ::GetSystemMetrics(SM_CXVSCROLL), cy = ::GetSystemMetrics(SM_CYHSCROLL);
    // The rulers, the page bar and the drawn split boxes take no room until
    // they exist; the splitter's own boxes split meanwhile.
    const UINT quiet = SWP_NOZORDER | SWP_NOACTIVATE | (redraw ? 0 : SWP_NOREDRAW);
    ::SetWindowPos(m_vertScroll.m_hWnd, nullptr, w - cx, 0, cx, h - cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(m_horzScroll.m_hWnd, nullptr, 0, h - cy, w - cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(m_filler.m_hWnd, nullptr, w - cx, h - cy, cx, cy, quiet);
    ::SetWindowPos(m_canvas.m_hWnd, nullptr, 0, 0, w - cx, h - cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (!m_pMapper) return;
    if (redraw) {
        Invalidate(TRUE);
        UpdateWindow();
    } else {
        for (CWnd* child :
             {static_cast<CWnd*>(&m_filler), static_cast<CWnd*>(&m_horzScroll), static_cast<CWnd*>(&m_vertScroll)}) {
            child->Invalidate(TRUE);
            child->UpdateWindow();
        }
    }
}

void CExeView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    if (m_pMapper) RecalcLayout(FALSE);
}

LRESULT CExeView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pView && forwardedToCore(message)) {
        MSG m{};
        m.hwnd = m_canvas.m_hWnd;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        if (m_pView->ProcessMessage(&m) == S_OK) return 1;
    }
    return CView::WindowProc(message, wParam, lParam);
}

void CExeView::sendActivate(BOOL activate, CView* other)
{
    if (!m_pView) return;
    auto* otherView = dynamic_cast<CExeView*>(other);
    MSG m{};
    m.hwnd = m_canvas.m_hWnd;
    m.message = WM_ACTIVATE;
    m.wParam = activate ? WA_CLICKACTIVE : WA_INACTIVE;
    m.lParam = otherView && otherView != this ? reinterpret_cast<LPARAM>(otherView->m_canvas.m_hWnd) : 0;
    m_pView->ProcessMessage(&m);
}

void CExeView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (bActivate) {
        sendActivate(TRUE, pDeactiveView);
        if (CMainFrame* frame = mainFrame()) frame->SetActiveDocView(GetDocument(), this);
        m_bActive = 1;
    } else {
        sendActivate(FALSE, pActivateView);
        m_bActive = 0;
    }
}

void CExeView::OnDestroy()
{
    if (CMainFrame* frame = mainFrame(); frame && frame->TrackedView() == this)
        frame->SetActiveDocView(nullptr, nullptr);
    m_canvas.DropTarget().Revoke();
    m_horzScroll.DestroyWindow();
    m_vertScroll.DestroyWindow();
    m_filler.DestroyWindow();
    if (m_pView) {
        if (m_pUIManager) {
            int row = -1;
            if (SUCCEEDED(m_pUIManager->FindGroup(kViewGroup, &row)) && row >= 0) m_pUIManager->RemoveGroup(row);
            m_pUIManager->Release();
            m_pUIManager = nullptr;
        }
        m_canvas.m_pView = nullptr;
        m_canvas.m_pViews = nullptr;
        m_pView->Release();
        m_pView = nullptr;
        m_pViews = nullptr;
        m_pMapper = nullptr;
    }
    m_canvas.DestroyWindow();
    CView::OnDestroy();
}

void CExeView::OnCoreNotification(void*, int code, void*)
{
    // The rulers and the page bar that react to these come with the view's bars.
    switch (code) {
    case 400:
    case 420:
    case 441:
    case 433:
    case 435:
    case 436:
        ++m_notifications;
        m_lastNotification = code;
        break;
    default: break;
    }
}

void CExeView::SetSplitter(CExeSplitterWnd* splitter, BOOL horz, BOOL vert)
{
    m_pSplitter = splitter;
    m_bHorzSplitBox = horz;
    m_bVertSplitBox = vert;
}

void CExeView::ShowSplitBoxes(BOOL horz, BOOL vert)
{
    if (horz == m_bHorzSplitBox && vert == m_bVertSplitBox) return;
    m_bHorzSplitBox = horz;
    m_bVertSplitBox = vert;
    RecalcLayout(FALSE);
}
