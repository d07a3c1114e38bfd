// The drawing view and its canvas (see exe_view.h).
#include "exe_view.h"

#include "child_frame.h"
#include "exe_app.h"
#include "exe_doc.h"
#include "main_frame.h"

#include "dialogs/page_dialogs.h"
#include "dialogs/page_setup_pages.h"
#include "dialogs/print_dialog.h"
#include "dialogs/select_dlg.h"
#include "galleries/views_pages.h"

#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/render/grid.h"
#include "kmf/render/print.h"
#include "kmf/render/view.h"
#include "kmf/render/view_zoom.h"
#include "mfc/printinfo.h"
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
// The item numbers also index m_itemStates in OnCmdMsg, so an entry added here must stay below
// kViewItemCount. Items 23 to 28, 31 and 32 have no command id in this table: the layer methods
// invoke 23, 24 and 25 directly, and 31 and 32 hold the ruler points kept by CViewItemHandler.
constexpr ViewCommand kViewCommands[] = {
    {20344, 0},  {20340, 1},  {20345, 2},  {20150, 3},  {20151, 4},  {20149, 5},  {20190, 6},  {20206, 7},
    {20217, 8},  {20219, 9},  {20216, 10}, {20215, 11}, {20136, 12}, {20317, 13}, {20054, 14}, {20211, 15},
    {20214, 16}, {20212, 17}, {20148, 18}, {20318, 19}, {20218, 20}, {20052, 21}, {20022, 22}, {20030, 29},
    {20316, 30}, {20002, 33}, {20315, 34}, {20003, 35}, {20275, 36}, {20260, 37}, {20026, 38},
};
constexpr UINT kInsertObject = 57856;
constexpr UINT kPrevPageCommand = 20183, kNextPageCommand = 20184;
constexpr UINT kRulersCommand = 20207, kRulersMenuCommand = 20209;
constexpr int kRulerThickness = 16, kSplitBoxLength = 7;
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

// Null when there is no main window or it is of another class, so callers test the result before
// using it.
CMainFrame* mainFrame()
{
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

// The range from WM_KEYDOWN to WM_SYSDEADCHAR takes in the key and character messages together
// with their Alt (SYS) forms. Mouse moves and button messages are not here because the canvas
// window hands those to the core itself.
bool forwardedToCore(UINT message)
{
    return (message >= WM_KEYDOWN && message <= WM_SYSDEADCHAR) || message == WM_HSCROLL || message == WM_VSCROLL ||
           message == WM_MOUSEWHEEL;
}

} // namespace

// Mouse, paint, size, cursor, timer and input-language messages go to the core view first and
// reach the window class only if the core does not answer S_OK. WM_MOUSEWHEEL lies just past
// WM_MBUTTONDBLCLK, so it is not taken here; the parent view passes it on through passToCore.
LRESULT CViewCanvasWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A press on the canvas gives its view the keyboard, as activating a
    // view by the mouse does: what is typed next goes to the tools.
    if ((message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) && m_hWnd)
        if (HWND view = ::GetParent(m_hWnd)) {
            const HWND focus = ::GetFocus();
            // The focus stays where it is when the view or one of its children already has it,
            // which avoids a needless round of focus messages on each press.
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
    // Reached when no core view is attached, when the message is not one for the canvas, or when
    // the core declined it. A right-button release that a tool consumed has therefore returned
    // above and brings up no menu.
    const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
    // A release the tools left alone.
    if (message == WM_RBUTTONUP && m_hWnd)
        onRightButtonUp(UINT(wParam), POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
    return result;
}

// Asks item 39 of the application's group for the preference. The answer counts only if the group
// is found and the query returns exactly S_OK; otherwise the result is 2, the context menu.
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

// Carries out the preference: 0 runs the command that item 1 of the document's group names, 1 runs
// command 2, 2 opens the canvas menu, and another value does nothing. The UI manager obtained from
// the document is held through all branches and released once at the end, so an early return added
// in between would leak it.
void CViewCanvasWnd::onRightButtonUp(UINT flags, POINT at)
{
    // A release with Ctrl down, or while some window of this thread holds the mouse capture as
    // during a drag, starts no action.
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
            // For action 1 the test stops before the query, so command keeps its 2. For action 0
            // the query must fill command; if it does not return S_OK, no item is invoked.
            if (action == 1 || ui->QueryItem(row, 1, reinterpret_cast<LONG_PTR>(&command)) == S_OK)
                ui->InvokeItem(row, command);
        }
    } else if (action == 2) {
        CWnd* owner = AfxGetMainWnd();
        // Loaded afresh for each use, so the entries deleted below are back the next time. The
        // popup belongs to this menu and goes with it in DestroyMenu, which is why only the outer
        // handle is destroyed.
        HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kCanvasMenu));
        HMENU popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
        if (popup && owner) {
            int row = -1;
            if (!ui || FAILED(ui->FindGroup(kEnhanceGroup, &row)) || row < 0) {
                ::DeleteMenu(popup, kEnhanceCommand, MF_BYCOMMAND);
                // With the enhancement command gone, the entry now at the end goes as well. If
                // five entries are left, position 4 is deleted; an empty popup is left alone.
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
ON_COMMAND(20210, OnScanImage)
ON_UPDATE_COMMAND_UI(20210, OnUpdateScanImage)
ON_MESSAGE(20314, OnScanImageMessage)
ON_MESSAGE(kdraw::kScanStartMessage, OnScanStart)
ON_COMMAND_RANGE(43500, 44998, OnBitmapFilter)
ON_UPDATE_COMMAND_UI_RANGE(43500, 44998, OnUpdateBitmapFilter)
ON_COMMAND(20213, OnSelectByType)
ON_COMMAND(57607, OnFilePrint)
ON_UPDATE_COMMAND_UI(57607, OnUpdateFilePrint)
ON_COMMAND(57608, OnFilePrintDirect)
ON_UPDATE_COMMAND_UI(57608, OnUpdateFilePrint)
ON_COMMAND(20200, OnRasterize)
ON_UPDATE_COMMAND_UI(20200, OnUpdateRasterize)
END_MESSAGE_MAP()

CExeView::CExeView() = default;

// OnDestroy does the same when the window goes. Here it covers a view deleted without that having
// run, so that the main frame does not keep a pointer to a dead view.
CExeView::~CExeView()
{
    if (CMainFrame* frame = mainFrame(); frame && frame->TrackedView() == this)
        frame->SetActiveDocView(nullptr, nullptr);
}

// Null without a document or with one of another class; callers must be ready for that.
CExeDoc* CExeView::GetDocument() const
{
    return dynamic_cast<CExeDoc*>(m_pDocument);
}

BOOL CExeView::PreCreateWindow(CREATESTRUCTA& cs)
{
    // The view is created hidden and shown at the end of OnInitialUpdate, once its children are
    // laid out. WS_CLIPCHILDREN keeps the view's own painting off the canvas and the bars.
    cs.style = (cs.style | WS_CLIPCHILDREN) & ~DWORD(WS_VISIBLE);
    return CView::PreCreateWindow(cs);
}

// Makes the child windows with empty rectangles; RecalcLayout gives them their places later. A
// failed child returns -1, which makes the creation of the view itself fail. No core view exists
// yet, so the canvas has nothing to pass messages to until OnInitialUpdate.
int CExeView::OnCreate(LPCREATESTRUCTA lpcs)
{
    if (CView::OnCreate(lpcs) == -1) return -1;
    const CRect none(0, 0, 0, 0);
    if (!m_canvas.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, none, this, 0)) return -1;
    // Without a drop target the canvas still draws and edits.
    m_canvas.DropTarget().Register(&m_canvas);
    // Read before the rulers are created because their WS_VISIBLE style depends on it. Without the
    // application object the member keeps the value it had.
    if (CExeApp* app = TheExeApp()) m_bRulers = app->m_prefs.m_bRulerVisible;
    const DWORD rulerStyle = WS_CHILD | WS_CLIPSIBLINGS | (m_bRulers ? WS_VISIBLE : 0);
    if (!m_horzRuler.Create(AfxWndClassName(), nullptr, rulerStyle, none, this, 0)) return -1;
    if (!m_vertRuler.Create(AfxWndClassName(), nullptr, rulerStyle, none, this, 0)) return -1;
    if (!m_horzScroll.Create(WS_CHILD | WS_VISIBLE, none, this, 1)) return -1;
    if (!m_vertScroll.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, none, this, 1)) return -1;
    // The face-coloured box between the scroll bars.
    if (!m_filler.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, 0)) return -1;
    // SetSplitter may have run before these boxes had windows, and then it only stored the
    // pointer; this is where the boxes receive it.
    m_horzSplitBox.SetSplitter(m_pSplitter);
    m_vertSplitBox.SetSplitter(m_pSplitter);
    if (!m_horzSplitBox.Create(AfxWndClassName(), nullptr, WS_CHILD | WS_VISIBLE, none, this, 0)) return -1;
    if (!m_vertSplitBox.Create(AfxWndClassName(), nullptr, WS_CHILD | WS_VISIBLE, none, this, 0)) return -1;
    m_pageBar.SetView(this);
    if (!m_pageBar.Create(AfxWndClassName(), nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, none,
                          this, 0))
        return -1;
    return 0;
}

namespace {
// The drawing's members are called outside the dynamic type check, as the
// program's other calls into the drawing are.
__attribute__((no_sanitize("vptr"))) void hideMasterGuidelines(CKWDoc* drawing)
{
    drawing->SetMPGLVisible(0);
}
} // namespace

// Connects the view to the core: it finds the views interface, adds a core view that paints on the
// canvas, fetches the mapper, ties rulers and scroll bars to it and registers the command group.
// Without a core document, or if the core view cannot be made, it returns early and the window
// stays hidden.
void CExeView::OnInitialUpdate()
{
    // The call can come again for a view already connected; a second core view on the same canvas
    // must not be made.
    if (m_pView) return;
    CExeDoc* doc = GetDocument();
    if (!doc || !doc->CoreDocument()) return;
    // A further view of the same document opens on the page the tracked view shows: if that one is
    // on page 3, this one starts on 3. With no such view it starts on page 1.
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
    // On failure both pointers go back to null, since the other methods take a non-null m_pView as
    // the sign of a working view.
    if (FAILED(m_pViews->AddPaintOnHWND(&m_pView, m_canvas.m_hWnd, 0)) || !m_pView) {
        m_pView = nullptr;
        m_pViews = nullptr;
        return;
    }
    // The canvas holds plain copies of these pointers without references of its own. OnDestroy
    // clears them before it releases the view.
    m_canvas.m_pView = m_pView;
    m_canvas.m_pViews = m_pViews;
    // A non-null mapper also marks the view as ready for layout: OnSize waits for it, and
    // RecalcLayout goes no further than placing the windows without it. It must be set before the
    // RecalcLayout call below.
    m_pMapper = KmfGetCMapperFromView(doc->CoreDocument(), m_pView);
    // Embedded in another program's document, the drawing shows neither its
    // page frame nor the master page's guidelines.
    if (doc->IsEmbedded()) {
        DWORD state = 0;
        // Only the frame bit is cleared; the other draw-state bits are written back as they were
        // read.
        if (SUCCEEDED(m_pView->GetDrawState(&state))) m_pView->SetDrawState(state & ~DWORD(DRAWSTATE_FRAME));
        if (doc->m_pKWDoc) hideMasterGuidelines(doc->m_pKWDoc);
    }
    m_horzRuler.Attach(this);
    m_vertRuler.Attach(this);
    m_pView->EnableScroll(m_horzScroll.m_hWnd, SB_CTL, m_vertScroll.m_hWnd, SB_CTL);
    RecalcLayout(FALSE);
    m_pView->SetCurrentPage(startPage);
    // The manager's reference is kept in the member until OnDestroy. The group is registered with
    // m_itemStates, the array from which OnCmdMsg reads the enabled and check bits, so the group
    // must be removed before the view goes away.
    if (SUCCEEDED(m_pView->GetViewUIManager(&m_pUIManager, TRUE)) && m_pUIManager) {
        int row = 0;
        if (SUCCEEDED(m_pUIManager->AddGroup(kViewGroup, kViewItemCount, m_itemStates, 0, &row))) setUpCommandBar();
    }
    ShowWindow(SW_SHOWNA);
    Invalidate(TRUE);
}

// Gives each item its first state and installs the handler for the two ruler points. Both handlers
// are set before items 31 and 32 are first executed, so that the handler is there to take the
// calls.
void CExeView::setUpCommandBar()
{
    int row = -1;
    if (FAILED(m_pUIManager->FindGroup(kViewGroup, &row)) || row < 0) return;
    // The states until the tools say otherwise.
    DWORD states[kViewItemCount];
    for (int item = 0; item < kViewItemCount; ++item) {
        // Bit 4 is the enabled bit that OnCmdMsg tests. Items left at 8 therefore start disabled,
        // while those at 12 (8 + 4), such as 1, 15 and 23 to 28, can be used at once. The tests
        // run in order and a later one overrides, so items from 39 on end at 0.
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

// The row is looked up on each call and not stored. Before the group is registered, or after
// OnDestroy has dropped the manager, the call does nothing.
void CExeView::invokeViewItem(int item)
{
    if (!m_pUIManager) return;
    int row = -1;
    // The manager ignores an item whose state lacks the enabled bit.
    if (SUCCEEDED(m_pUIManager->FindGroup(kViewGroup, &row)) && row >= 0) m_pUIManager->InvokeItem(row, item);
}

// Item 23 starts with state 12, so this works as soon as the group is set up, as do items 24 and
// 25 below.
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

// Item 20 starts with state 8, without the enabled bit, so the call has no effect until that bit
// is set. Command 20218 invokes the same item through the table.
void CExeView::MoveSelectionToActiveLayer()
{
    invokeViewItem(20);
}

// The clipboard, display and page-layer handlers come first, then the command table, page
// stepping, rulers and the ignored ids; what is left goes to CView and its message map. A non-null
// pHandlerInfo only asks whether a handler exists, so each branch then answers TRUE without
// acting. An id handled in an earlier branch never reaches the later ones.
BOOL CExeView::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    const bool command = nCode == CN_COMMAND, update = nCode == CN_UPDATE_COMMAND_UI;
    if (onClipboardCommand(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (onDisplayCommand(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (onPageLayerCommand(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (command || update) {
        if (const ViewCommand* c = viewCommand(nID)) {
            if (pHandlerInfo) return TRUE;
            if (command) {
                if (!m_pUIManager) return TRUE;
                invokeViewItem(c->item);
                // The pause lets the drawing thread start on the new zoom
                // before the rulers follow it.
                if (c->item <= 2) {
                    ::Sleep(100);
                    UpdateRulers();
                }
            } else {
                auto* ui = static_cast<CCmdUI*>(pExtra);
                // Without a UI manager the state counts as 0 and the entry is greyed. The low two
                // bits are the check value: a state of 5 on item 6 gives an enabled entry with a
                // check.
                const DWORD state = m_pUIManager ? m_itemStates[c->item] : 0;
                ui->Enable((state & 4) != 0);
                if (c->item >= 5 && c->item <= 7) ui->SetCheck(int(state & 3));
            }
            return TRUE;
        }
        if (nID == kPrevPageCommand || nID == kNextPageCommand) {
            if (pHandlerInfo) return TRUE;
            if (command) {
                if (nID == kPrevPageCommand)
                    m_pageBar.OnPrevPage();
                else
                    m_pageBar.OnNextPage();
            } else {
                static_cast<CCmdUI*>(pExtra)->Enable(m_pView != nullptr);
            }
            return TRUE;
        }
        if (nID == kRulersCommand || nID == kRulersMenuCommand) {
            if (pHandlerInfo) return TRUE;
            if (command)
                toggleRulers();
            else
                static_cast<CCmdUI*>(pExtra)->SetCheck(m_bRulers ? 1 : 0);
            return TRUE;
        }
        // Only the command itself is taken here. The update request for these ids goes on to
        // CView, so their enabled state is settled there.
        if (command && (ignoredViewCommand(nID) || nID == kInsertObject)) {
            if (pHandlerInfo) return TRUE;
            CExeDoc* doc = GetDocument();
            // This is item 15 of the document's settings group, reached through the document's own
            // manager, and not item 15 of the view's group.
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

// Follows the COM rules: a successful answer carries a reference the caller must release, and a
// failed one sets the output to null.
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

// The markers are refreshed only on item 31's change, with both points at once; a point not set is
// passed as null. A change of item 32 is accepted but moves no marker by itself, so a new current
// point shows when item 31's state next changes.
HRESULT CViewItemHandler::OnItemState(int, int item, DWORD)
{
    // Item 31's change moves the rulers' markers to the points kept.
    if (item == 31) {
        const POINT start = m_start, current = m_current;
        for (CRuler* ruler : {static_cast<CRuler*>(&m_owner.HorzRuler()), static_cast<CRuler*>(&m_owner.VertRuler())})
            ruler->SetMarkerPos(m_bStart ? &start : nullptr, m_bCurrent ? &current : nullptr);
    }
    return item == 31 || item == 32 ? S_OK : E_NOTIMPL;
}

// Non-null data points to two ints, x then y: {120, 80} on item 31 sets the start point to (120,
// 80), and on item 32 the current point. Null data clears the point and returns S_OK, or 1 if
// there was none to clear.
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

// With an 800 x 600 client area, 17-pixel scroll bars, rulers on and no splitter, r is 16 and the
// page bar 212 wide (12.5 x 17, cut off). The canvas then gets 767 x 567 at (16, 16), the vertical
// bar starts at x 783, and the horizontal one at x 228 with width 555.
void CExeView::RecalcLayout(BOOL redraw)
{
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    const int cx = ::GetSystemMetrics(SM_CXVSCROLL), cy = ::GetSystemMetrics(SM_CYHSCROLL);
    const int r = m_bRulers ? kRulerThickness : 0;
    const bool boxes = m_pSplitter != nullptr && !m_bInPlaceActive;
    // A split box takes 7 pixels from the start of its scroll bar, but only with a splitter
    // present and not in place. In the example the vertical scroll bar would then begin at 23 and
    // not 16.
    const int top = r + (boxes && m_bVertSplitBox ? kSplitBoxLength : 0);
    const int left = r + (boxes && m_bHorzSplitBox ? kSplitBoxLength : 0);
    const int pageBar = m_bInPlaceActive ? 0 : int(12.5 * cy);
    const UINT quiet = SWP_NOZORDER | SWP_NOACTIVATE | (redraw ? 0 : SWP_NOREDRAW);
    const UINT rulers = quiet | (m_bRulers ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    // This flag can hide the split boxes but never shows them, and the page bar's flags work the
    // same way. SetInPlaceActive and ShowSplitBoxes must therefore show them before they ask for a
    // layout.
    const UINT splitBoxes = quiet | (boxes ? 0 : SWP_HIDEWINDOW);
    // Nine is the number of windows placed below. Each DeferWindowPos may return a different
    // handle, so the result has to replace batch every time; a child without a window is skipped.
    HDWP batch = ::BeginDeferWindowPos(9);
    auto place = [&](CWnd& child, int x, int y, int cw, int ch, UINT flags) {
        if (child.m_hWnd) batch = ::DeferWindowPos(batch, child.m_hWnd, nullptr, x, y, cw, ch, flags);
    };
    place(m_horzRuler, 0, 0, w, kRulerThickness, rulers);
    place(m_vertRuler, 0, kRulerThickness, kRulerThickness, h - kRulerThickness, rulers);
    place(m_vertScroll, w - cx, top, cx, h - cy - top, SWP_NOZORDER | SWP_NOACTIVATE);
    place(m_horzScroll, left + pageBar, h - cy, w - cx - left - pageBar, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    place(m_vertSplitBox, w - cx, r, cx, kSplitBoxLength, splitBoxes);
    place(m_horzSplitBox, r, h - cy, kSplitBoxLength, cy, splitBoxes);
    place(m_filler, w - cx, h - cy, cx, cy, quiet);
    place(m_pageBar, left, h - cy, int(left + 12.5 * cy) - left, cy, quiet | (m_bInPlaceActive ? SWP_HIDEWINDOW : 0));
    place(m_canvas, r, r, w - cx - r, h - cy - r, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (batch) ::EndDeferWindowPos(batch);
    // Before the core view is connected the windows are placed but nothing is drawn or enabled.
    if (!m_pMapper) return;
    m_pageBar.EnableButtons(m_bActive, FALSE);
    if (redraw) {
        Invalidate(TRUE);
        UpdateWindow();
    } else {
        // Without a full redraw only the bars are repainted, since most of them were moved with
        // SWP_NOREDRAW. The canvas is placed without that flag and gets its own paint from the
        // move.
        for (CWnd* child : {static_cast<CWnd*>(&m_pageBar), static_cast<CWnd*>(&m_filler),
                            static_cast<CWnd*>(&m_horzSplitBox), static_cast<CWnd*>(&m_vertSplitBox),
                            static_cast<CWnd*>(&m_horzScroll), static_cast<CWnd*>(&m_vertScroll)}) {
            if (!child->m_hWnd) continue;
            child->Invalidate(TRUE);
            child->UpdateWindow();
        }
    }
    if (!m_bInPlaceActive) m_pageBar.UpdatePageText();
}

void CExeView::SetInPlaceActive(int active)
{
    m_bInPlaceActive = active ? 1 : 0;
    // Out of place again, the bars the layout hid come back as their flags say.
    if (!m_bInPlaceActive) {
        if (m_pageBar.m_hWnd) m_pageBar.ShowWindow(SW_SHOWNA);
        if (m_pSplitter) {
            if (m_vertSplitBox.m_hWnd && m_bVertSplitBox) m_vertSplitBox.ShowWindow(SW_SHOWNA);
            if (m_horzSplitBox.m_hWnd && m_bHorzSplitBox) m_horzSplitBox.ShowWindow(SW_SHOWNA);
        }
    }
    RecalcLayout(FALSE);
}

// Zooms to the objects when the core returns S_OK for the bounds on page 1, and otherwise to the
// whole page. The three rectangles are needed only for the call; just the return value decides.
void CExeView::fitDrawing()
{
    IMorDocument* document = nullptr;
    IUnknown* core = coreDocumentOfView();
    if (!m_pView || !core || FAILED(core->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) ||
        !document)
        return;
    RECT b1{}, b2{}, b3{};
    const bool objects = document->GetPageObjectsBounds(1, 4, &b2, &b1, &b3) == S_OK;
    document->Release();
    m_pView->Zoom(objects ? VIEWZOOM_OBJECTS : VIEWZOOM_PAGE_ONCE, nullptr);
}

// Painted at once and not at the next idle moment, so that the rulers keep step with the zoom or
// scroll that called for it.
void CExeView::UpdateRulers()
{
    for (CWnd* ruler : {static_cast<CWnd*>(&m_horzRuler), static_cast<CWnd*>(&m_vertRuler)})
        if (ruler->m_hWnd) {
            ruler->Invalidate(TRUE);
            ruler->UpdateWindow();
        }
}

void CExeView::ShowRulers(BOOL show, BOOL redraw)
{
    m_bRulers = show ? TRUE : FALSE;
    RecalcLayout(redraw);
}

void CExeView::toggleRulers()
{
    const BOOL show = !m_bRulers;
    // Every drawing view follows the one setting; a view outside the
    // program's template follows it alone.
    CExeApp* app = TheExeApp();
    if (app && app->DocTemplate()) {
        app->SetRulersVisible(show);
        return;
    }
    if (app) app->m_prefs.m_bRulerVisible = show;
    ShowRulers(show, TRUE);
}

void CExeView::ActivateRulerMarkers(BOOL on)
{
    m_horzRuler.EnableMarker(on, TRUE);
    m_vertRuler.EnableMarker(on, TRUE);
}

IUnknown* CExeView::BarsCoreDocument() const
{
    CExeDoc* doc = GetDocument();
    return doc ? doc->CoreDocument() : nullptr;
}

void CExeView::BarsShowDocumentProperties(int page)
{
    if (CExeApp* app = TheExeApp()) app->ShowDocumentProperties(page);
}

void CExeView::OnSelectByType()
{
    CSelectDlg dialog(0, this);
    dialog.DoModal();
}

// Pages count from 1; without a core view the answer is 1, so the page bar still has a valid
// number to show.
int CExeView::GetCurrentPage() const
{
    int page = 1;
    if (m_pView) m_pView->GetCurrentPage(&page);
    return page;
}

int CExeView::GetPageCount() const
{
    IUnknown* core = BarsCoreDocument();
    IMorDocument* document = nullptr;
    if (!core || FAILED(core->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) || !document)
        return 1;
    const int count = document->GetPageCount();
    document->Release();
    return count;
}

void CExeView::GoToPage(int page)
{
    if (m_pView) m_pView->SetCurrentPage(page);
}

// On page 3, after gives AddPage(3) and the new page becomes 4; before gives AddPage(2) and the
// new page becomes 3. Before page 1 the index passed is 0. The current page is not changed here.
BOOL CExeView::AddPageBeside(BOOL after)
{
    IUnknown* core = BarsCoreDocument();
    IMorDocument* document = nullptr;
    if (!core || FAILED(core->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) || !document)
        return FALSE;
    const int cur = GetCurrentPage();
    // The page index the new one follows: the current one, or the one before it.
    const BOOL added = SUCCEEDED(document->AddPage(after ? cur : cur - 1));
    document->Release();
    return added;
}

void CExeView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    // Sizes that arrive while the window is still being created are passed over; OnInitialUpdate
    // does the first layout itself.
    if (m_pMapper) RecalcLayout(FALSE);
}

// The key and move handlers called here finish in CView::WindowProc. If they called this override
// instead, they would come back to themselves without end.
LRESULT CExeView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN: return OnKeyDown(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
    case WM_KEYUP: return OnKeyUp(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
    case WM_MOVE: return OnMove(short(LOWORD(lParam)), short(HIWORD(lParam)));
    default: break;
    }
    LRESULT result = 0;
    if (passToCore(message, wParam, lParam, &result)) return result;
    return CView::WindowProc(message, wParam, lParam);
}

// The message is given the canvas as its window although the view received it, because the core
// view was made on the canvas. TRUE means the core took the message; on FALSE the caller must
// continue with the default handling.
BOOL CExeView::passToCore(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (!m_pView || !forwardedToCore(message)) return FALSE;
    MSG m{};
    m.hwnd = m_canvas.m_hWnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    if (m_pView->ProcessMessage(&m) != S_OK) return FALSE;
    *result = 1;
    return TRUE;
}

// The navigator's zoom gestures follow Ctrl and Shift wherever they are
// pressed, so it hears of them before the drawing's tools may take the key.
LRESULT CExeView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Puts lParam together again from the halves WindowProc split: repeat count low, flags high.
    const LPARAM lParam = MAKELPARAM(nRepCnt, nFlags);
    ForwardNavigatorKey(WM_KEYDOWN, nChar, lParam);
    LRESULT result = 0;
    if (passToCore(WM_KEYDOWN, nChar, lParam, &result)) return result;
    // Tab, pressed anew (flag bit 14 clear) without Ctrl, hides the gallery
    // bars or brings back those that were up.
    if (nChar == VK_TAB && !(::GetKeyState(VK_CONTROL) & 0x8000) && !(nFlags & 0x4000))
        if (CExeApp* app = TheExeApp()) app->ToggleAllBars();
    return CView::WindowProc(WM_KEYDOWN, nChar, lParam);
}

LRESULT CExeView::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    const LPARAM lParam = MAKELPARAM(nRepCnt, nFlags);
    ForwardNavigatorKey(WM_KEYUP, nChar, lParam);
    LRESULT result = 0;
    if (passToCore(WM_KEYUP, nChar, lParam, &result)) return result;
    return CView::WindowProc(WM_KEYUP, nChar, lParam);
}

// An object active in place in this view is put back where its item says.
LRESULT CExeView::OnMove(int x, int y)
{
    const LRESULT result = CView::WindowProc(WM_MOVE, 0, MAKELPARAM(x, y));
    if (CExeDoc* doc = GetDocument())
        if (COleClientItem* item = doc->GetInPlaceActiveItem(this)) item->SetItemRects();
    return result;
}

// Tells the core view of a change of activation as a WM_ACTIVATE on its canvas. The other view's
// canvas goes in lParam, or 0 if there is none, it is this view, or it is of another class.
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
        const BOOL was = m_bActive;
        // The tracked view must be read before SetActiveDocView replaces it, or the previous
        // view's ruler markers could no longer be switched off. Deactivation leaves both tracking
        // and markers alone, so they stay with the last view until another one is activated.
        if (CMainFrame* frame = mainFrame()) {
            if (auto* other = dynamic_cast<CExeView*>(frame->TrackedView()); other && other != this)
                other->ActivateRulerMarkers(FALSE);
            frame->SetActiveDocView(GetDocument(), this);
        }
        m_bActive = 1;
        if (!was) ActivateRulerMarkers(TRUE);
        // The flag is cleared before the fit, so the drawing is fitted once and later activations
        // keep the user's zoom.
        if (CExeDoc* doc = GetDocument(); doc && doc->IsInPlacePending()) {
            doc->SetInPlacePending(0);
            fitDrawing();
        }
    } else {
        sendActivate(FALSE, pActivateView);
        m_bActive = 0;
    }
    if (pActivateView) m_pageBar.EnableButtons(m_bActive, TRUE);
}

// Takes the view apart in reverse: untrack it, revoke the drop target while the canvas still has
// its window, destroy the bars, release the core objects, and last destroy the canvas.
void CExeView::OnDestroy()
{
    if (CMainFrame* frame = mainFrame(); frame && frame->TrackedView() == this)
        frame->SetActiveDocView(nullptr, nullptr);
    m_canvas.DropTarget().Revoke();
    for (CWnd* bar :
         {static_cast<CWnd*>(&m_horzRuler), static_cast<CWnd*>(&m_vertRuler), static_cast<CWnd*>(&m_horzSplitBox),
          static_cast<CWnd*>(&m_vertSplitBox), static_cast<CWnd*>(&m_pageBar)})
        if (bar->m_hWnd) bar->DestroyWindow();
    m_horzScroll.DestroyWindow();
    m_vertScroll.DestroyWindow();
    m_filler.DestroyWindow();
    if (m_pView) {
        if (m_pUIManager) {
            int row = -1;
            // The group goes before the manager is released, because it was registered with this
            // view's state array and handler.
            if (SUCCEEDED(m_pUIManager->FindGroup(kViewGroup, &row)) && row >= 0) m_pUIManager->RemoveGroup(row);
            m_pUIManager->Release();
            m_pUIManager = nullptr;
        }
        // Cleared before the release, so that messages the canvas still gets while it is destroyed
        // do not go to a released view. m_pViews is only set to null, since its reference was
        // given back in OnInitialUpdate.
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

// Code 400 makes the rulers take new units before they are painted, 420 and 441 only repaint them,
// and 433, 435 and 436 go to the page bar. Other codes return early and so are left out of the
// notification count and the last code kept.
void CExeView::OnCoreNotify(void* sender, int code, void* data)
{
    switch (code) {
    case 400:
        m_horzRuler.UpdateUnits();
        m_vertRuler.UpdateUnits();
        UpdateRulers();
        break;
    case 420:
    case 441: UpdateRulers(); break;
    case 433:
    case 435:
    case 436: m_pageBar.OnDocumentNotify(static_cast<IUnknown*>(sender), code, data); break;
    default: return;
    }
    ++m_notifications;
    m_lastNotification = code;
}

// May be called before the window exists: the values are stored, and OnCreate gives the splitter
// to the boxes. No layout is done here.
void CExeView::SetSplitter(CExeSplitterWnd* splitter, BOOL horz, BOOL vert)
{
    m_pSplitter = splitter;
    m_bHorzSplitBox = horz;
    m_bVertSplitBox = vert;
    for (CSplitBox* box : {&m_horzSplitBox, &m_vertSplitBox})
        if (box->m_hWnd) box->SetSplitter(splitter);
}

// Unchanged flags return without a layout. A box shown here is hidden again by RecalcLayout while
// the view is in place or has no splitter; the stored flag brings it back when in-place editing
// ends.
void CExeView::ShowSplitBoxes(BOOL horz, BOOL vert)
{
    if (horz == m_bHorzSplitBox && vert == m_bVertSplitBox) return;
    m_bHorzSplitBox = horz;
    m_bVertSplitBox = vert;
    if (m_vertSplitBox.m_hWnd) m_vertSplitBox.ShowWindow(vert ? SW_SHOW : SW_HIDE);
    if (m_horzSplitBox.m_hWnd) m_horzSplitBox.ShowWindow(horz ? SW_SHOW : SW_HIDE);
    RecalcLayout(FALSE);
}
