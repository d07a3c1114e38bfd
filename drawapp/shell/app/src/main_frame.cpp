// The main frame's window creation, layout saving and status display.
#include "main_frame.h"

#include "exe_app.h"
#include "exe_doc.h"

#include "controls/bar_buttons.h"

#include "kmf/guids.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "win/gdi.h"
#include "win/user.h"

#include <cmath>

using namespace kdraw;

namespace {

const ToolbarDef kToolbars[kBarCount] = {
    {2177, 59433, 1880, CBRS_ALIGN_ANY},                     // Main
    {2175, 59432, 1878, CBRS_ALIGN_ANY},                     // Standard
    {2180, 59434, 1888, CBRS_ALIGN_ANY},                     // Zoom
    {2174, 59435, 0, CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM},    // Alternate
    {2176, 59436, 1879, CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM}, // Layers
    {2179, 59437, 1887, CBRS_ALIGN_ANY},                     // Galleries
    {2178, 59438, 1882, CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM}, // Text
};
const int kCreationOrder[kBarCount] = {kBarStandard, kBarMain,      kBarZoom, kBarAlternate,
                                       kBarLayers,   kBarGalleries, kBarText};
// The layout is restored only from a state this program version wrote.
constexpr int kToolbarsVersion = 25;
constexpr const char* kBarProfile = "Toolbars\\Toolbar";
// The hidden controls wait outside the visible area until the context
// property bar places them.
const CRect kParked(-400, -400, -340, -380);

// Posted when the frame shows: its floating bars follow.
constexpr UINT kMsgShowFloatingBars = WM_APP + 0x101;

// The documents and views the frame followed last.
CDocument* g_trackedDocument = nullptr;
CView* g_trackedView = nullptr;

CString frameText(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

void setGuiFont(CWnd* w)
{
    if (w && w->m_hWnd) w->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
}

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

CMainFrame* TheMainFrame()
{
    return DYNAMIC_DOWNCAST(CMainFrame, AfxGetMainWnd());
}

// ---- the fixed-size toolbar ----------------------------------------------------------------

CSize CFixedSizeToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    if (bHorz && m_fixed.cx > 0) return m_fixed;
    return CToolBar::CalcFixedLayout(bStretch, bHorz);
}

CSize CFixedSizeToolBar::CalcDynamicLayout(int nLength, DWORD nMode)
{
    if (m_fixed.cx > 0 && (nMode & LM_HORZ)) return m_fixed;
    return CToolBar::CalcDynamicLayout(nLength, nMode);
}

// ---- the frame ---------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_SHOWWINDOW()
ON_MESSAGE(kMsgShowFloatingBars, OnShowFloatingBars)
ON_COMMAND_RANGE(kViewToolbarsFirst, kViewToolbarsLast, OnViewToolbar)
ON_UPDATE_COMMAND_UI_RANGE(kViewToolbarsFirst, kViewToolbarsLast, OnUpdateViewToolbar)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() : m_handler(this)
{
    g_trackedDocument = nullptr;
    g_trackedView = nullptr;
}

CMainFrame::~CMainFrame()
{
    removeGroup();
    if (m_progressBar && m_progressBar->m_hWnd) m_progressBar->DestroyWindow();
    if (m_progressText && m_progressText->m_hWnd) m_progressText->DestroyWindow();
    m_fontCombo.reset();
    for (auto& combo : m_imageCombos) combo.reset();
    SetFontComboPreferences(nullptr);
    DeleteControlBitmaps();
}

int CMainFrame::OnCreate(LPCREATESTRUCTA lpcs)
{
    // The images of the bars' drawn buttons, shared for the whole program.
    CreateControlBitmaps();
    LoadControlBitmaps();
    if (CExeApp* app = TheExeApp()) SetFontComboPreferences(&app->m_prefs);
    if (CMDIFrameWnd::OnCreate(lpcs) == -1) return -1;
    KmfSetMainframeHwnd(m_hWnd);
    // Drawings dropped on the frame open; without the target they do not.
    m_dropTarget.Register(this);
    m_nIDHelp = kDocumentResource;
    if (!createToolbars() || !createStatusBar()) return -1;
    EnableDocking(CBRS_ALIGN_ANY);
    dockBars();
    ShowControlBar(m_toolbars[kBarLayers].get(), FALSE, FALSE);
    ShowControlBar(m_toolbars[kBarStandard].get(), FALSE, FALSE);
    ShowControlBar(m_toolbars[kBarGalleries].get(), FALSE, FALSE);
    if (!createPropertyControls()) return -1;
    // F8 held at the start gives the built-in layout whatever is saved.
    if (LoadRegInt("Settings", "Toolbars_ver", 0, 0, 100, 0) == kToolbarsVersion && ::GetKeyState(VK_F8) >= 0)
        LoadBarState(kBarProfile);
    createProgress();
    registerGroup();
    SetPaneText(1, "x: ---.-- y: ---.--");
    SetPaneText(2, "dx: ---.-- dy: ---.--");
    SetPaneText(3, "---");
    return 0;
}

BOOL CMainFrame::createToolbars()
{
    for (int index : kCreationOrder) {
        const ToolbarDef& def = kToolbars[index];
        std::unique_ptr<CToolBar> bar;
        if (index == kBarAlternate) {
            auto fixed = std::make_unique<CFixedSizeToolBar>();
            fixed->SetFixedSize(kAlternateWidth, kAlternateHeight);
            bar = std::move(fixed);
        } else {
            bar = std::make_unique<CToolBar>();
        }
        if (!bar->CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect(), def.windowId))
            return FALSE;
        if (def.buttons) {
            if (!bar->LoadToolBar(def.buttons)) return FALSE;
        } else {
            // The Alternate bar holds controls only; its bitmap must be there.
            HBITMAP bitmap = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kAlternateBitmap));
            if (!bitmap) return FALSE;
            ::DeleteObject(bitmap);
            bar->SetButtons(nullptr, 0);
        }
        const DWORD sizing = index == kBarAlternate ? CBRS_SIZE_FIXED : CBRS_SIZE_DYNAMIC;
        bar->SetBarStyle(bar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | sizing);
        bar->SetWindowText(frameText(def.title));
        bar->EnableDocking(def.dockSides);
        m_toolbars[index] = std::move(bar);
    }
    CToolBar* alternate = m_toolbars[kBarAlternate].get();
    m_redrawQuality = std::make_unique<CComboBox>();
    if (!m_redrawQuality->Create(WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST,
                                 CRect(kParked.left, kParked.top, kParked.left + 120, kParked.top + 300), alternate,
                                 kIdRedrawQuality))
        return FALSE;
    for (UINT i = 0; i < 6; ++i) m_redrawQuality->AddString(frameText(kStrRedrawFirst + i));
    const int quality = KmfGetRedrawQuality();
    m_redrawQuality->SetCurSel(quality >= 1 && quality <= 6 ? quality - 1 : -1);
    setGuiFont(m_redrawQuality.get());

    // The layer combo, the size combo, the charset button and the
    // line-spacing edit come with their control classes: their places are
    // kept, empty.
    placeAt(m_toolbars[kBarLayers].get(), 0, kIdLayerCombo, 170, nullptr);
    CToolBar* text = m_toolbars[kBarText].get();
    m_textStyle = std::make_unique<CComboBox>();
    if (!m_textStyle->Create(WS_CHILD | CBS_DROPDOWNLIST | CBS_HASSTRINGS,
                             CRect(kParked.left, kParked.top, kParked.left + 120, kParked.top + 300), text,
                             kIdTextStyle))
        return FALSE;
    setGuiFont(m_textStyle.get());
    m_fontCombo = std::make_unique<CFontCombo>();
    if (!m_fontCombo->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED |
                                 CBS_HASSTRINGS,
                             CRect(0, 0, 176, 300), text, kIdFontCombo))
        return FALSE;
    setGuiFont(m_fontCombo.get());
    placeAt(text, 0, kIdFontCombo, 176, m_fontCombo.get());
    placeAt(text, 2, kIdCharset, int(guiTextExtent(m_hWnd, frameText(2343)).cx) + 10, nullptr);
    placeAt(text, 4, kIdFontSize, 57, nullptr);
    placeAt(text, 15, kIdLineSpacing, 70, nullptr);
    for (auto [bar, index] : {std::pair{kBarLayers, 1}, {kBarText, 1}, {kBarText, 3}, {kBarText, 5}}) {
        CToolBar* b = m_toolbars[bar].get();
        if (index < b->GetCount()) b->SetButtonInfo(index, ID_SEPARATOR, TBBS_SEPARATOR, 7);
    }
    return TRUE;
}

void CMainFrame::placeAt(CToolBar* bar, int index, UINT id, int width, CWnd* control)
{
    if (!bar || index >= bar->GetCount()) return;
    bar->SetButtonInfo(index, id, TBBS_SEPARATOR, width);
    if (!control || !control->m_hWnd) return;
    CRect place;
    bar->GetItemRect(index, &place);
    ::SetWindowPos(control->m_hWnd, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CMainFrame::createStatusBar()
{
    m_statusBar = std::make_unique<CStatusBar>();
    if (!m_statusBar->Create(this, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM, AFX_IDW_STATUS_BAR)) return FALSE;
    const UINT panes[4] = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR};
    if (!m_statusBar->SetIndicators(panes, 4)) return FALSE;
    m_statusBar->SetPaneInfo(0, ID_SEPARATOR, SBPS_NOBORDERS | SBPS_STRETCH, 0);
    m_statusBar->SetPaneInfo(1, ID_SEPARATOR, SBPS_NORMAL, 180);
    m_statusBar->SetPaneInfo(2, ID_SEPARATOR, SBPS_NORMAL, 180);
    m_statusBar->SetPaneInfo(3, ID_SEPARATOR, SBPS_NORMAL, 200);
    setGuiFont(m_statusBar.get());
    return TRUE;
}

BOOL CMainFrame::createPropertyControls()
{
    CToolBar* alternate = m_toolbars[kBarAlternate].get();
    m_arcPie = std::make_unique<CButton>();
    if (!m_arcPie->Create(frameText(kStrArc), WS_CHILD | BS_AUTOCHECKBOX, kParked, alternate, kIdArcPie)) return FALSE;
    setGuiFont(m_arcPie.get());
    const UINT labels[8] = {kStrRounding, kStrPeaks,     kStrSharpness, kStrBeginning,
                            kStrEnding,   kStrPrecision, kStrAngle,     kStrSteps};
    auto label = [&](int i) {
        m_labels[i] = std::make_unique<CStatic>();
        if (!m_labels[i]->Create(frameText(labels[i]), WS_CHILD | SS_LEFT, kParked, alternate, kIdStatic)) return FALSE;
        setGuiFont(m_labels[i].get());
        return TRUE;
    };
    for (int i = 0; i < 5; ++i)
        if (!label(i)) return FALSE;
    const struct {
        UINT bitmap, id;
    } images[3] = {{kCharacterPlacementBitmap, kIdCharacterPlacement},
                   {kBaselinePlacementBitmap, kIdBaselinePlacement},
                   {kVerticalAlignmentBitmap, kIdVerticalAlignment}};
    for (int i = 0; i < 3; ++i) {
        m_imageCombos[i] = std::make_unique<CImageCombo>(images[i].bitmap, kBarComboImageWidth, RGB(0, 255, 0));
        const CRect parked(kParked.left, kParked.top, kParked.left + kImageComboWidth, kParked.top + 150);
        if (!m_imageCombos[i]->Create(WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, parked, alternate,
                                      images[i].id))
            return FALSE;
        setGuiFont(m_imageCombos[i].get());
    }
    for (int i = 5; i < 8; ++i)
        if (!label(i)) return FALSE;
    return TRUE;
}

void CMainFrame::dockBars()
{
    DockControlBar(m_toolbars[kBarMain].get(), AFX_IDW_DOCKBAR_LEFT);
    DockControlBar(m_toolbars[kBarStandard].get());
    DockControlBar(m_toolbars[kBarAlternate].get(), AFX_IDW_DOCKBAR_TOP);
    DockControlBarBeside(m_toolbars[kBarLayers].get(), m_toolbars[kBarAlternate].get());
    DockControlBar(m_toolbars[kBarText].get(), AFX_IDW_DOCKBAR_TOP);
    DockControlBar(m_toolbars[kBarGalleries].get(), AFX_IDW_DOCKBAR_RIGHT);
    RecalcLayout(TRUE);
    CRect under;
    m_toolbars[kBarMain]->GetWindowRect(&under);
    under.OffsetRect(0, 1);
    DockControlBar(m_toolbars[kBarZoom].get(), AFX_IDW_DOCKBAR_LEFT, &under);
}

void CMainFrame::DockControlBarBeside(CControlBar* bar, CControlBar* beside)
{
    RecalcLayout(TRUE);
    CRect r;
    beside->GetWindowRect(&r);
    r.OffsetRect(1, 0);
    const DWORD style = beside->GetBarStyle();
    const UINT side = style & CBRS_ALIGN_TOP      ? AFX_IDW_DOCKBAR_TOP
                      : style & CBRS_ALIGN_BOTTOM ? AFX_IDW_DOCKBAR_BOTTOM
                      : style & CBRS_ALIGN_LEFT   ? AFX_IDW_DOCKBAR_LEFT
                                                  : AFX_IDW_DOCKBAR_RIGHT;
    DockControlBar(bar, side, &r);
}

void CMainFrame::OnClose()
{
    SaveRegInt("Settings", "Toolbars_ver", kToolbarsVersion, 0);
    SaveBarState(kBarProfile);
    SaveRegWnd("Windows", "Main", m_hWnd, 0);
    SaveRegInt("Settings", "RedrawQuality", KmfGetRedrawQuality(), 0);
    CMDIFrameWnd::OnClose();
}

CToolBar* CMainFrame::ToolbarOfCommand(UINT id) const
{
    switch (id) {
    case 20246: return m_toolbars[kBarAlternate].get();
    case 20247: return m_toolbars[kBarStandard].get();
    case 20248: return m_toolbars[kBarLayers].get();
    case 20249: return m_toolbars[kBarMain].get();
    case 20251: return m_toolbars[kBarText].get();
    case 20252: return m_toolbars[kBarGalleries].get();
    case 20253: return m_toolbars[kBarZoom].get();
    default: return nullptr;
    }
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

void CMainFrame::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CMDIFrameWnd::OnShowWindow(bShow, nStatus);
    // Sent before the frame is visible; the floating frames check that.
    if (bShow) PostMessage(kMsgShowFloatingBars);
}

LRESULT CMainFrame::OnShowFloatingBars(WPARAM, LPARAM)
{
    if (!IsWindowVisible()) return 0;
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
    m_groupRow = -1;
    IMorUIManager* ui = KmfGetGlobalUIManager(FALSE);
    if (!ui) return;
    ui->RemoveGroup(row);
    ui->Release();
}

// ---- status panes and progress ----------------------------------------------------------------------

void CMainFrame::SetPaneText(int pane, const char* text)
{
    if (m_statusBar && m_statusBar->m_hWnd) m_statusBar->SetPaneText(pane, text ? text : "", TRUE);
}

CString CMainFrame::PaneText(int pane) const
{
    return m_statusBar && m_statusBar->m_hWnd ? m_statusBar->GetPaneText(pane) : CString();
}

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
    m_progressBar->SetRange32(0, 100);
    m_progressBar->SetPos(0);
}

HRESULT CMainFrame::ShowProgress(BOOL show)
{
    if (!m_progressText || !m_progressText->m_hWnd || !m_progressBar || !m_progressBar->m_hWnd) return E_NOTIMPL;
    if (show) {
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
    if ((key && msg.wParam == VK_ESCAPE) || (cancel && ::WaitForSingleObject(cancel, 0) == WAIT_OBJECT_0))
        return kProgressCancelled;
    if (pump && ::PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return S_OK;
}

// ---- the active document and view ------------------------------------------------------------------

void CMainFrame::SetActiveDocView(CDocument* document, CView* view)
{
    if (!view) {
        SetPaneText(1, "x: ---.-- y: ---.--");
        SetPaneText(2, "dx: ---.-- dy: ---.--");
        SetPaneText(3, "---");
    }
    if (document == g_trackedDocument && view == g_trackedView) return;
    if (m_textStyle && m_textStyle->m_hWnd) {
        if (!document) m_textStyle->ResetContent();
        m_textStyle->EnableWindow(document != nullptr);
    }
    // The tracked document is also the core's active document.
    if (document != g_trackedDocument) {
        if (auto* old = dynamic_cast<CExeDoc*>(g_trackedDocument)) old->DeactivateCoreDocument();
        if (auto* now = dynamic_cast<CExeDoc*>(document)) now->ActivateCoreDocument();
    }
    g_trackedDocument = document;
    g_trackedView = view;
}

CDocument* CMainFrame::TrackedDocument() const
{
    return g_trackedDocument;
}

CView* CMainFrame::TrackedView() const
{
    return g_trackedView;
}
