// The main frame's window creation, layout saving and status display.
#include "main_frame.h"

#include "controls/color_mixer.h"
#include "kmf/document/kw_doc.h"

#include "exe_app.h"
#include "exe_doc.h"

#include "controls/bar_buttons.h"
#include "dialogs/splash_window.h"
#include "galleries/views_pages.h"

#include "kmf/guids.h"
#include "kmf/interfaces/named_views.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "kmf/runtime/tool_addins.h"
#include "win/gdi.h"
#include "win/user.h"

#include <cmath>

using namespace kdraw;

namespace {

// The layout is restored only from a state this program version wrote.
constexpr int kToolbarsVersion = 25;
// OnClose saves under this name and OnCreate loads from it, so both must use the same constant.
constexpr const char* kBarProfile = "Toolbars\\Toolbar";

// Posted when the frame shows: its floating bars follow.
constexpr UINT kMsgShowFloatingBars = WM_APP + 0x101;

// The documents and views the frame followed last.
CDocument* g_trackedDocument = nullptr;
// Neither pointer owns its object. They are shared by the whole program rather than kept per
// frame, and after construction only SetActiveDocView changes them.
CView* g_trackedView = nullptr;

void setGuiFont(CWnd* w)
{
    if (w && w->m_hWnd) w->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
}

// Measures text in the font setGuiFont gives the controls, so the result fits what they draw. Null
// text is measured as an empty string, and a window without a device context gives 0 by 0.
SIZE guiTextExtent(HWND window, const char* text)
{
    SIZE size{};
    HDC dc = ::GetDC(window);
    if (!dc) return size;
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    ::GetTextExtentPoint32A(dc, text ? text : "", int(text ? std::strlen(text) : 0), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return size;
}

} // namespace

// Null when there is no main window or when it is of another class, so callers test the result.
CMainFrame* TheMainFrame()
{
    return DYNAMIC_DOWNCAST(CMainFrame, AfxGetMainWnd());
}

// ---- the frame ---------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
ON_WM_CLOSE()
ON_WM_TIMER()
ON_WM_SHOWWINDOW()
ON_WM_INITMENUPOPUP()
ON_MESSAGE(kMsgShowFloatingBars, OnShowFloatingBars)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_COMMAND_RANGE(kViewToolbarsFirst, kViewToolbarsLast, OnViewToolbar)
ON_UPDATE_COMMAND_UI_RANGE(kViewToolbarsFirst, kViewToolbarsLast, OnUpdateViewToolbar)
ON_COMMAND(kCmdViewPalette, OnViewPalette)
ON_UPDATE_COMMAND_UI(kCmdViewPalette, OnUpdateViewPalette)
ON_COMMAND(kCmdColorMixer, OnColorMixer)
ON_UPDATE_COMMAND_UI(kCmdColorMixer, OnUpdateColorMixer)
ON_COMMAND_RANGE(20073, 20089, OnGalleryPage)
ON_UPDATE_COMMAND_UI_RANGE(20073, 20089, OnUpdateGalleryPage)
ON_COMMAND_RANGE(20319, 20329, OnNamedView)
ON_COMMAND_RANGE(1224, 1323, OnNamedView)
ON_UPDATE_COMMAND_UI(20329, OnUpdateAddView)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() : m_handler(this)
{
    // The bars' value fields are typed into: Ctrl+A there selects the text.
    m_bFieldsKeepEditingKeys = TRUE;
    // The globals outlive a frame object, so a new frame must not start with what an earlier one
    // followed.
    g_trackedDocument = nullptr;
    g_trackedView = nullptr;
}

// Undoes what OnCreate registered outside the frame. The focus callback and the command group go
// first, while the members they reach still exist.
CMainFrame::~CMainFrame()
{
    SetGalleryFocusLater(nullptr);
    // The group's items were given the address of m_handler, a member of this frame, so the group
    // has to go before the members are destroyed.
    removeGroup();
    if (m_progressBar && m_progressBar->m_hWnd) m_progressBar->DestroyWindow();
    if (m_progressText && m_progressText->m_hWnd) m_progressText->DestroyWindow();
    ReleaseImageControls();
    SetFontComboPreferences(nullptr);
    DeleteControlBitmaps();
}

// Builds the frame in a fixed order: shared images, the window, the bars, their docking, the saved
// layout, and last the progress controls and the command group. A return of -1 makes window
// creation fail.
int CMainFrame::OnCreate(LPCREATESTRUCTA lpcs)
{
    // The images of the bars' drawn buttons, shared for the whole program.
    CreateControlBitmaps();
    LoadControlBitmaps();
    if (CExeApp* app = TheExeApp()) SetFontComboPreferences(&app->m_prefs);
    if (CMDIFrameWnd::OnCreate(lpcs) == -1) return -1;
    KmfSetMainframeHwnd(m_hWnd);
    // The callback captures nothing and looks the frame up at each call, so it does nothing when
    // there is no main frame.
    SetGalleryFocusLater([] {
        if (CMainFrame* frame = TheMainFrame()) frame->SetFocusLater();
    });
    // Drawings dropped on the frame open; without the target they do not.
    m_dropTarget.Register(this);
    m_nIDHelp = kDocumentResource;
    if (!CreateToolbars(this, this) || !createStatusBar()) return -1;
    EnableDocking(CBRS_ALIGN_ANY);
    dockBars();
    // These three bars start hidden. The saved layout is loaded further down, after these calls,
    // so it can still show them.
    ShowControlBar(Toolbar(kBarLayers), FALSE, FALSE);
    ShowControlBar(Toolbar(kBarStandard), FALSE, FALSE);
    ShowControlBar(Toolbar(kBarGalleries), FALSE, FALSE);
    if (!CreatePropertyControls() || !createGalleryBars()) return -1;
    // The palette bar docks at the bottom only; the frame opens without it if it cannot be made.
    if (m_paletteBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_GRIPPER | CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP |
                                      CBRS_SIZE_FIXED)) {
        m_paletteBar.EnableDocking(CBRS_ALIGN_BOTTOM);
        DockControlBar(&m_paletteBar, AFX_IDW_DOCKBAR_BOTTOM);
    }
    // F8 held at the start gives the built-in layout whatever is saved.
    if (LoadRegInt("Settings", "Toolbars_ver", 0, 0, 100, 0) == kToolbarsVersion && ::GetKeyState(VK_F8) >= 0)
        LoadBarState(kBarProfile);
    CSplashWindow::ShowSplash(this);
    // The progress controls become children of the status bar, which createProgress uses without a
    // test, so createStatusBar must have succeeded before.
    createProgress();
    registerGroup();
    // The same placeholders come back in SetActiveDocView whenever no view is active; keep the two
    // sets alike.
    SetPaneText(1, "x: ---.-- y: ---.--");
    SetPaneText(2, "dx: ---.-- dy: ---.--");
    SetPaneText(3, "---");
    return 0;
}

LRESULT CMainFrame::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CMDIFrameWnd::OnIdleUpdateCmdUI(wParam, lParam);
    // These two bars hold dialog controls that get their own update pass against this frame. FALSE
    // leaves controls without an update handler as they are instead of disabling them.
    for (int bar : {kBarAlternate, kBarText})
        if (CToolBar* b = Toolbar(bar); b && b->m_hWnd) b->UpdateDialogControls(this, FALSE);
    return result;
}

BOOL CMainFrame::createStatusBar()
{
    m_statusBar = std::make_unique<CStatusBar>();
    if (!m_statusBar->Create(this, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM, AFX_IDW_STATUS_BAR)) return FALSE;
    // Four separators make plain text panes, none tied to a key indicator. Pane 0 stretches and
    // also carries the progress display; panes 1 to 3 have fixed widths and match the item numbers
    // of the command group.
    const UINT panes[4] = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR};
    if (!m_statusBar->SetIndicators(panes, 4)) return FALSE;
    m_statusBar->SetPaneInfo(0, ID_SEPARATOR, SBPS_NOBORDERS | SBPS_STRETCH, 0);
    m_statusBar->SetPaneInfo(1, ID_SEPARATOR, SBPS_NORMAL, 180);
    m_statusBar->SetPaneInfo(2, ID_SEPARATOR, SBPS_NORMAL, 180);
    m_statusBar->SetPaneInfo(3, ID_SEPARATOR, SBPS_NORMAL, 200);
    setGuiFont(m_statusBar.get());
    return TRUE;
}

void CMainFrame::dockBars()
{
    DockControlBar(Toolbar(kBarMain), AFX_IDW_DOCKBAR_LEFT);
    DockControlBar(Toolbar(kBarStandard));
    DockControlBar(Toolbar(kBarAlternate), AFX_IDW_DOCKBAR_TOP);
    DockControlBarBeside(Toolbar(kBarLayers), Toolbar(kBarAlternate));
    DockControlBar(Toolbar(kBarText), AFX_IDW_DOCKBAR_TOP);
    DockControlBar(Toolbar(kBarGalleries), AFX_IDW_DOCKBAR_RIGHT);
    // The layout has to be computed here, since the main bar's window rectangle read next is only
    // right once the bar has been placed.
    RecalcLayout(TRUE);
    CRect under;
    Toolbar(kBarMain)->GetWindowRect(&under);
    // One pixel lower than the main bar's own place, for example top 61 instead of 60, makes the
    // zoom bar sort after the main bar in the same left dock bar.
    under.OffsetRect(0, 1);
    DockControlBar(Toolbar(kBarZoom), AFX_IDW_DOCKBAR_LEFT, &under);
}

// Saving comes before the base handler because that may destroy the frame and its bars, after
// which there would be no windows to read a layout from.
void CMainFrame::OnClose()
{
    // OnCreate loads the bar state only when this number equals its own kToolbarsVersion, so raise
    // the constant when the set of bars changes.
    SaveRegInt("Settings", "Toolbars_ver", kToolbarsVersion, 0);
    SaveBarState(kBarProfile);
    for (CSizingControlBar* bar : std::initializer_list<CSizingControlBar*>{&m_transformationsBar, &m_objectStylesBar,
                                                                            &m_layersBar, &m_clipartsBar})
        if (bar->m_hWnd) bar->SaveState();
    SaveRegWnd("Windows", "Main", m_hWnd, 0);
    SaveRegInt("Settings", "RedrawQuality", KmfGetRedrawQuality(), 0);
    CMDIFrameWnd::OnClose();
}

namespace {
constexpr UINT_PTR kFocusLaterTimer = 1;
}

// Restarts the wait at each call, so a burst of requests ends in one focus change 50 ms after the
// last: calls at 0 and 30 ms give the focus at about 80 ms.
void CMainFrame::SetFocusLater()
{
    if (!m_hWnd) return;
    if (m_focusTimer) KillTimer(m_focusTimer);
    m_focusTimer = SetTimer(kFocusLaterTimer, 50, nullptr);
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    if (id != kFocusLaterTimer) {
        CMDIFrameWnd::OnTimer(id);
        return;
    }
    // A window timer repeats until it is killed, so it is stopped before the focus moves. The zero
    // tells SetFocusLater that nothing is pending.
    KillTimer(m_focusTimer);
    m_focusTimer = 0;
    SetFocus();
}

// Serves both the toggle and its menu update. An id without a bar, such as 20250, gives null: the
// toggle then does nothing and the menu item is greyed.
CToolBar* CMainFrame::ToolbarOfCommand(UINT id) const
{
    switch (id) {
    case 20246: return Toolbar(kBarAlternate);
    case 20247: return Toolbar(kBarStandard);
    case 20248: return Toolbar(kBarLayers);
    case 20249: return Toolbar(kBarMain);
    case 20251: return Toolbar(kBarText);
    case 20252: return Toolbar(kBarGalleries);
    case 20253: return Toolbar(kBarZoom);
    default: return nullptr;
    }
}

namespace {

// The page a Galleries command shows (20073 up), -1 for the ids between.
constexpr int kGalleryPageOfCommand[] = {6, -1, 14, 4, 7, 0, 10, 9, 1, 13, 3, 8, 15, 5, 2, 11, 12};

// The table is indexed by the distance from 20073: 20073 gives page 6, 20074 gives -1 and 20075
// gives 14. Its 17 entries must match the range 20073 to 20089 tested here and in the message map.
int galleryPageOf(UINT id)
{
    return id >= 20073 && id <= 20089 ? kGalleryPageOfCommand[id - 20073] : -1;
}

} // namespace

// Makes and hides all four bars first and docks them in a second pass, so a bar that cannot be
// made ends the start before any of them is docked.
BOOL CMainFrame::createGalleryBars()
{
    struct {
        CSizingControlBarG* bar;
        const char* title;
        UINT id;
    } bars[] = {{&m_transformationsBar, "Transformations", kTransformationsBarId},
                {&m_objectStylesBar, "Object Style", kObjectStylesBarId},
                {&m_layersBar, "Layer Gallery", kLayersBarId},
                {&m_clipartsBar, "ClipArt Gallery", kClipartsBarId}};
    for (auto& b : bars) {
        if (!b.bar->Create(b.title, this, CSize(100, 100), TRUE, b.id, WS_CHILD | WS_VISIBLE | CBRS_TOP)) return FALSE;
        ShowControlBar(b.bar, FALSE, FALSE);
        b.bar->SetBarStyle(CBRS_ALIGN_RIGHT | CBRS_BORDER_3D | CBRS_FLYBY | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC);
        b.bar->EnableDocking(CBRS_ALIGN_RIGHT);
    }
    for (auto& b : bars) DockControlBar(b.bar, AFX_IDW_DOCKBAR_RIGHT);
    // MFC's EnableDocking sets its own floating frame class, so this must follow that call in
    // OnCreate, and it must precede LoadBarState, which may create floating frames.
    m_pFloatingFrameClass = RUNTIME_CLASS(CSCBMiniDockFrameWnd);
    return TRUE;
}

void CMainFrame::OnNamedView(UINT id)
{
    OnNamedViewCommand(id);
}

void CMainFrame::OnUpdateAddView(CCmdUI* ui)
{
    IMorNamedViews* views = ActiveNamedViews();
    int count = 0;
    if (views) views->GetCount(&count);
    // Greyed without a views object and once the count reaches the limit; a count that could not
    // be read stays 0 and leaves the command enabled.
    ui->Enable(views && count < kNamedViewLimit);
    if (views) views->Release();
}

void CMainFrame::OnGalleryPage(UINT id)
{
    if (const int page = galleryPageOf(id); page >= 0) ToggleGalleryPage(this, UINT(page));
}

void CMainFrame::OnUpdateGalleryPage(CCmdUI* ui)
{
    const int page = galleryPageOf(ui->m_nID);
    ui->Enable(page >= 0);
    // The sign is tested before the cast, because -1 as a UINT would be a huge page number.
    ui->SetCheck(page >= 0 && IsGalleryPageShown(UINT(page)) ? 1 : 0);
}

void CMainFrame::OnViewToolbar(UINT id)
{
    if (CToolBar* bar = ToolbarOfCommand(id)) ShowControlBar(bar, !bar->IsVisible(), FALSE);
}

void CMainFrame::OnUpdateViewToolbar(CCmdUI* ui)
{
    CToolBar* bar = ToolbarOfCommand(ui->m_nID);
    ui->Enable(bar != nullptr);
    ui->SetCheck(bar && bar->IsVisible() ? 1 : 0);
}

void CMainFrame::OnViewPalette()
{
    // OnCreate lets the frame open without a palette bar, so the window is tested here and in the
    // update handler.
    if (m_paletteBar.m_hWnd) ShowControlBar(&m_paletteBar, !m_paletteBar.IsVisible(), FALSE);
}

void CMainFrame::OnUpdateViewPalette(CCmdUI* ui)
{
    ui->Enable(m_paletteBar.m_hWnd != nullptr);
    ui->SetCheck(m_paletteBar.m_hWnd && m_paletteBar.IsVisible() ? 1 : 0);
}

// The core exports the drawing's members but not its type information, which
// the sanitizer's dynamic type check of a member call would need.
__attribute__((no_sanitize("vptr"))) static int activePaletteOf(CKWDoc* drawing)
{
    return drawing->GetActivePalette();
}

void CMainFrame::OnColorMixer()
{
    // Without an active drawing there is no palette to start from and nothing opens; the update
    // handler greys the command by the same test.
    if (CKWDoc* drawing = ActiveDrawingDocument()) ShowColorMixer(activePaletteOf(drawing), 0);
}

void CMainFrame::OnUpdateColorMixer(CCmdUI* ui)
{
    ui->Enable(ActiveDrawingDocument() != nullptr);
}

void CMainFrame::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CMDIFrameWnd::OnShowWindow(bShow, nStatus);
    // Sent before the frame is visible; the floating frames check that.
    if (bShow) PostMessage(kMsgShowFloatingBars);
}

LRESULT CMainFrame::OnShowFloatingBars(WPARAM, LPARAM)
{
    // The message was posted, so the frame may have been hidden again before it arrives.
    if (!IsWindowVisible()) return 0;
    // Walks a copy, so the loop stays valid if a layout pass changes the frame's own list. It
    // looks for dock bars that float, since their parent is the small floating frame that needs
    // the new layout.
    for (CControlBar* bar : std::vector<CControlBar*>(GetControlBars()))
        if (bar->m_hWnd && bar->IsDockBar() && bar->IsFloating())
            if (CFrameWnd* floating = bar->GetParentFrame(); floating && floating != this) floating->RecalcLayout();
    return 0;
}

// ---- the command group -----------------------------------------------------------------------------

void CMainFrame::registerGroup()
{
    IMorUIManager* ui = KmfGetGlobalUIManager(TRUE);
    if (!ui) return;
    int row = -1;
    // m_groupRow is stored only when the group was added; removeGroup goes by it. All seven items
    // share one handler, which tells them apart by item number.
    if (SUCCEEDED(ui->AddGroup(GUID_AppCommandGroup, kFrameGroupItems, nullptr, 1, &row))) {
        m_groupRow = row;
        for (int item = 0; item < kFrameGroupItems; ++item) ui->SetItemHandler(row, item, &m_handler);
    }
    ui->Release();
}

void CMainFrame::removeGroup()
{
    if (m_groupRow < 0) return;
    // The frame's own row: a second frame (an in-place one) adds a row of
    // the same group, which the first one found may be.
    const int row = m_groupRow;
    // Cleared before the manager is asked, so a second call returns at once.
    m_groupRow = -1;
    IMorUIManager* ui = KmfGetGlobalUIManager(FALSE);
    if (!ui) return;
    ui->RemoveGroup(row);
    ui->Release();
}

// ---- status panes and progress ----------------------------------------------------------------------

void CMainFrame::SetPaneText(int pane, const char* text)
{
    // Does nothing until the status bar has a window; null text empties the pane.
    if (m_statusBar && m_statusBar->m_hWnd) m_statusBar->SetPaneText(pane, text ? text : "", TRUE);
}

CString CMainFrame::PaneText(int pane) const
{
    return m_statusBar && m_statusBar->m_hWnd ? m_statusBar->GetPaneText(pane) : CString();
}

// Both controls are made without WS_VISIBLE and stay hidden until ShowProgress. The places given
// here are provisional: SetProgressText moves both to fit its text.
void CMainFrame::createProgress()
{
    CRect client;
    m_statusBar->GetClientRect(&client);
    m_progressText = std::make_unique<CStatic>();
    m_progressText->Create("", WS_CHILD | SS_LEFT, CRect(5, client.Height() / 2, 15, client.bottom), m_statusBar.get(),
                           kIdStatic);
    setGuiFont(m_progressText.get());
    m_progressBar = std::make_unique<CProgressCtrl>();
    m_progressBar->Create(WS_CHILD, CRect(17, client.top + 2, 217, client.bottom - 2), m_statusBar.get(),
                          kIdProgressBar);
    // With a range of 0 to 100 the percentage that StepProgress gets is the bar position itself.
    m_progressBar->SetRange32(0, 100);
    m_progressBar->SetPos(0);
}

HRESULT CMainFrame::ShowProgress(BOOL show)
{
    if (!m_progressText || !m_progressText->m_hWnd || !m_progressBar || !m_progressBar->m_hWnd) return E_NOTIMPL;
    if (show) {
        // The controls lie over pane 0, whose text would otherwise show around them. Hiding them
        // does not bring that text back.
        m_statusBar->SetPaneText(0, "", TRUE);
        m_progressText->ShowWindow(SW_SHOW);
        m_progressBar->ShowWindow(SW_SHOW);
    } else {
        m_progressText->ShowWindow(SW_HIDE);
        m_progressBar->ShowWindow(SW_HIDE);
    }
    for (CWnd* w : {static_cast<CWnd*>(m_progressText.get()), static_cast<CWnd*>(m_progressBar.get()),
                    static_cast<CWnd*>(m_statusBar.get())}) {
        w->Invalidate(TRUE);
        // Paints at once instead of waiting for the message loop, which a long operation may not
        // reach for a while.
        w->UpdateWindow();
    }
    return S_OK;
}

HRESULT CMainFrame::SetProgressText(const char* text)
{
    if (!m_progressText || !m_progressText->m_hWnd || !m_progressBar || !m_progressBar->m_hWnd) return E_NOTIMPL;
    m_progressText->SetWindowText(text ? text : "");
    const SIZE extent = guiTextExtent(m_statusBar->m_hWnd, text);
    CRect client;
    m_statusBar->GetClientRect(&client);
    const int top = client.top, bottom = client.bottom;
    // Centres the label by its text height and puts the bar 2 pixels after it. For a text of 60 by
    // 13 in a client area 21 high, the label starts at y 4 and spans x 4 to 74, and the bar spans
    // x 76 to 276.
    m_progressText->MoveWindow(CRect(4, top + (bottom - top - int(extent.cy)) / 2, 4 + int(extent.cx) + 10, bottom));
    m_progressBar->MoveWindow(CRect(int(extent.cx) + 16, top + 2, int(extent.cx) + 16 + 200, bottom - 2));
    m_progressText->Invalidate(FALSE);
    m_progressText->UpdateWindow();
    return S_OK;
}

HRESULT CMainFrame::StepProgress(float percent, BOOL pump, HANDLE cancel)
{
    if (!m_progressBar || !m_progressBar->m_hWnd) return E_FAIL;
    m_progressBar->SetPos(int(std::lround(percent)));
    MSG msg;
    const BOOL key = ::PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
    // The zero timeout only polls the event. The cancel code has its top bit clear, so SUCCEEDED
    // accepts it: callers must compare with kProgressCancelled to notice a cancel. The bar has
    // already moved by then.
    if ((key && msg.wParam == VK_ESCAPE) || (cancel && ::WaitForSingleObject(cancel, 0) == WAIT_OBJECT_0))
        return kProgressCancelled;
    // Handles at most one paint message per step, which keeps the windows drawn without running
    // other input in the middle of the operation.
    if (pump && ::PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return S_OK;
}

// ---- the active document and view ------------------------------------------------------------------

void CMainFrame::SetActiveDocView(CDocument* document, CView* view)
{
    // Stands before the early return below, so a call without a view resets the panes even when
    // nothing else changed.
    if (!view) {
        SetPaneText(1, "x: ---.-- y: ---.--");
        SetPaneText(2, "dx: ---.-- dy: ---.--");
        SetPaneText(3, "---");
    }
    // Repeated activations of the same pair stop here. A new view of the same document goes on,
    // but skips the core activation further down.
    if (document == g_trackedDocument && view == g_trackedView) return;
    if (CComboBox* style = TextStyleCombo(); style && style->m_hWnd) {
        if (!document) style->ResetContent();
        style->EnableWindow(document != nullptr);
    }
    for (CComboBox* combo : {static_cast<CComboBox*>(FontCombo()), static_cast<CComboBox*>(FontSizeCombo())})
        if (combo && combo->m_hWnd) combo->EnableWindow(document != nullptr);
    // The tracked document is also the core's active document.
    if (document != g_trackedDocument) {
        // The old document is deactivated before the new one is activated. Both calls run while
        // the globals still hold the old pair, so TrackedDocument answers the old document during
        // them.
        if (auto* old = dynamic_cast<CExeDoc*>(g_trackedDocument)) old->DeactivateCoreDocument();
        if (auto* now = dynamic_cast<CExeDoc*>(document)) now->ActivateCoreDocument();
    }
    g_trackedDocument = document;
    g_trackedView = view;
    // A chosen layer hands the focus back to the active view.
    if (CLayerCombo* layers = LayerCombo(); layers && layers->m_hWnd)
        layers->SetFocusTarget(view ? view->m_hWnd : nullptr);
}

CDocument* CMainFrame::TrackedDocument() const
{
    // Null while no document is followed. The in-place host lookup and the New Layer command start
    // from this pointer, and the caller does not own it.
    return g_trackedDocument;
}

CView* CMainFrame::TrackedView() const
{
    return g_trackedView;
}
