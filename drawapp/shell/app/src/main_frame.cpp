// The main frame's window creation, layout saving and status display.
#include "main_frame.h"

#include "controls/color_mixer.h"
#include "kmf/document/kw_doc.h"

#include "exe_app.h"
#include "exe_doc.h"

#include "controls/bar_buttons.h"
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

const ToolbarDef kToolbars[kBarCount] = {
    {2177, 59433, 1880, CBRS_ALIGN_ANY},                     // Main
    {2175, 59432, 1878, CBRS_ALIGN_ANY},                     // Standard
    {2180, 59434, 1888, CBRS_ALIGN_ANY},                     // Zoom
    {2174, 59435, 0, CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM},    // Alternate
    {2176, 59436, 1879, CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM}, // Layers
    {2179, 59437, 1887, CBRS_ALIGN_ANY},                     // Galleries
    {2178, 59438, 1882, CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM}, // Text
};
// The toolbox's flyout buttons and the strips of their tools.
constexpr UINT kCmdObjects = 20156, kCmdCurves = 20152, kCmdText = 20158;
constexpr UINT kCurvesToolBitmap = 1070, kTextToolBitmap = 1071;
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

// ---- the frame ---------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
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
    g_trackedDocument = nullptr;
    g_trackedView = nullptr;
}

CMainFrame::~CMainFrame()
{
    SetGalleryFocusLater(nullptr);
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
    SetGalleryFocusLater([] {
        if (CMainFrame* frame = TheMainFrame()) frame->SetFocusLater();
    });
    // Drawings dropped on the frame open; without the target they do not.
    m_dropTarget.Register(this);
    m_nIDHelp = kDocumentResource;
    if (!createToolbars() || !createStatusBar()) return -1;
    EnableDocking(CBRS_ALIGN_ANY);
    dockBars();
    ShowControlBar(m_toolbars[kBarLayers].get(), FALSE, FALSE);
    ShowControlBar(m_toolbars[kBarStandard].get(), FALSE, FALSE);
    ShowControlBar(m_toolbars[kBarGalleries].get(), FALSE, FALSE);
    if (!createPropertyControls() || !createGalleryBars()) return -1;
    // The palette bar docks at the bottom only; the frame opens without it if it cannot be made.
    if (m_paletteBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_GRIPPER | CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP |
                                      CBRS_SIZE_FIXED)) {
        m_paletteBar.EnableDocking(CBRS_ALIGN_BOTTOM);
        DockControlBar(&m_paletteBar, AFX_IDW_DOCKBAR_BOTTOM);
    }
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

void CMainFrame::setUpFlyouts()
{
    CMainToolBar* toolbox = m_toolbars[kBarMain].get();
    HIMAGELIST images = toolbox->GetImageList();
    if (!images) return;
    // The standard shapes' tool images, one each, then the curves' strip and the texts'.
    const int shapesFirst = ::ImageList_GetImageCount(images);
    const int shapes = KmfADNGetStdShapeToolCount();
    for (int i = 0; i < shapes; ++i) {
        HBITMAP bitmap = nullptr;
        const char* name = nullptr;
        if (FAILED(KmfADNGetStdShapeToolInfo(i, &bitmap, &name)) || !bitmap) continue;
        TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(bitmap)};
        toolbox->SendMessage(TB_ADDBITMAP, 1, reinterpret_cast<LPARAM>(&add));
    }
    const int shapesLast = ::ImageList_GetImageCount(images) - 1;
    TBADDBITMAP curves{AfxGetResourceHandle(), kCurvesToolBitmap};
    const int curvesFirst = int(toolbox->SendMessage(TB_ADDBITMAP, 5, reinterpret_cast<LPARAM>(&curves)));
    TBADDBITMAP texts{AfxGetResourceHandle(), kTextToolBitmap};
    const int textsFirst = int(toolbox->SendMessage(TB_ADDBITMAP, 2, reinterpret_cast<LPARAM>(&texts)));
    if (shapesLast >= shapesFirst)
        toolbox->SetFlyoutButton1(toolbox->CommandToIndex(kCmdObjects), shapesFirst, shapesLast);
    if (curvesFirst >= 0) toolbox->SetFlyoutButton2(toolbox->CommandToIndex(kCmdCurves), curvesFirst, curvesFirst + 4);
    if (textsFirst >= 0) toolbox->SetFlyoutButton3(toolbox->CommandToIndex(kCmdText), textsFirst, textsFirst + 1);
}

BOOL CMainFrame::createToolbars()
{
    // The label widths of the property bar, measured once.
    measureLabelWidths();
    for (int index : kCreationOrder) {
        const ToolbarDef& def = kToolbars[index];
        auto bar = std::make_unique<CMainToolBar>();
        if (index == kBarAlternate) bar->SetFixedSize(kAlternateWidth, kAlternateHeight);
        if (!bar->CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect(), def.windowId))
            return FALSE;
        if (def.buttons) {
            if (!bar->LoadToolBar(def.buttons)) return FALSE;
        } else {
            // The Alternate bar holds controls only; its bitmap must be there.
            HBITMAP bitmap = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kAlternateBitmap));
            if (!bitmap) return FALSE;
            BITMAP info{};
            ::GetObjectA(bitmap, sizeof info, &info);
            ::DeleteObject(bitmap);
            bar->SetButtons(nullptr, 0);
            // Its 16-pixel images are what the property bar's buttons show.
            TBADDBITMAP images{AfxGetResourceHandle(), kAlternateBitmap};
            bar->SendMessage(TB_ADDBITMAP, WPARAM(info.bmWidth / 16), reinterpret_cast<LPARAM>(&images));
        }
        const DWORD sizing = index == kBarAlternate ? CBRS_SIZE_FIXED : CBRS_SIZE_DYNAMIC;
        bar->SetBarStyle(bar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | sizing);
        bar->SetWindowText(frameText(def.title));
        bar->EnableDocking(def.dockSides);
        m_toolbars[index] = std::move(bar);
        if (index == kBarMain) setUpFlyouts();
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

    // The gaps first, so that the controls are placed where their places end up.
    for (auto [bar, index] : {std::pair{kBarLayers, 1}, {kBarText, 1}, {kBarText, 3}, {kBarText, 5}}) {
        CToolBar* b = m_toolbars[bar].get();
        if (index < b->GetCount()) b->SetButtonInfo(index, ID_SEPARATOR, TBBS_SEPARATOR, 7);
    }
    // The layer combo in place 0 of the Layers bar.
    CToolBar* layersBar = m_toolbars[kBarLayers].get();
    m_layerCombo = std::make_unique<CLayerCombo>();
    if (!m_layerCombo->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(0, 0, 170, 300), layersBar,
                              kIdLayerCombo))
        return FALSE;
    placeAt(layersBar, 0, kIdLayerCombo, 170, m_layerCombo.get());
    if (!createTextControls()) return FALSE;
    return TRUE;
}

BOOL CMainFrame::createTextControls()
{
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
    // The charset button is as wide as its text and its drop arrow.
    m_charset = std::make_unique<CDropArrowButton>();
    if (!m_charset->CreateEx(WS_EX_CLIENTEDGE, WC_BUTTONA, frameText(2343), WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                             CRect(0, 0, LabelWidth(10), 21), text, kIdCharset))
        return FALSE;
    setGuiFont(m_charset.get());
    placeAt(text, 2, kIdCharset, LabelWidth(10), m_charset.get());
    m_fontSize = std::make_unique<CBarComboBox>();
    if (!m_fontSize->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN, CRect(0, 0, 57, 300), text, kIdFontSize))
        return FALSE;
    setGuiFont(m_fontSize.get());
    for (const char* size : {"6",  "7",  "8",  "9",  "10", "11", "12", "14",  "16",  "18", "20",
                             "22", "24", "26", "28", "36", "48", "72", "100", "150", "200"})
        m_fontSize->AddString(size);
    m_fontSize->SetCurSel(6);
    placeAt(text, 4, kIdFontSize, 57, m_fontSize.get());
    return TRUE;
}

void CMainFrame::measureLabelWidths()
{
    const struct {
        UINT text;
        int extra; // pixels beside the text; -1: room for a check box
    } widths[10] = {{kStrArc, -1},      {kStrBeginning, 4}, {kStrEnding, 4}, {kStrRounding, 4}, {kStrPeaks, 4},
                    {kStrSharpness, 4}, {kStrPrecision, 4}, {kStrAngle, 4},  {kStrSteps, 4},    {2343, 18}};
    for (int i = 0; i < 10; ++i) {
        const SIZE extent = guiTextExtent(m_hWnd, frameText(widths[i].text));
        m_labelWidths[i] = int(extent.cx) + (widths[i].extra < 0 ? 2 * int(extent.cy) : widths[i].extra);
    }
}

LRESULT CMainFrame::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CMDIFrameWnd::OnIdleUpdateCmdUI(wParam, lParam);
    for (int bar : {kBarAlternate, kBarText})
        if (CToolBar* b = m_toolbars[bar].get(); b && b->m_hWnd) b->UpdateDialogControls(this, FALSE);
    return result;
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
    m_blendColours = std::make_unique<CGradientPreviewButton>();
    if (!m_blendColours->Create("", WS_CHILD | BS_OWNERDRAW, kParked, alternate, kIdBlendColours)) return FALSE;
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

    // The numeric edits: their ranges and formats are set by each document
    // as it binds its command items; freehand precision is the program's.
    m_rounding = std::make_unique<CUnitEdit>();
    if (!m_rounding->Create(WS_CHILD | WS_BORDER, kParked, alternate, kIdRounding)) return FALSE;
    m_rounding->SetUnitType(UNITTYPE_LENGTH);
    setGuiFont(m_rounding.get());
    const UINT spinIds[kPcPrecision + 1] = {0, kIdStarPoints, kIdStarSharpness, kIdArcBegin, kIdArcEnd,
                                            0, kIdBlendAngle, kIdBlendSteps,    0,           kIdPrecision};
    for (int i = 0; i <= kPcPrecision; ++i) {
        if (!spinIds[i]) continue;
        m_spins[i] = std::make_unique<CSpinEdit>();
        if (!m_spins[i]->Create(WS_CHILD | WS_BORDER, kParked, alternate, spinIds[i])) return FALSE;
        setGuiFont(m_spins[i].get());
    }
    CSpinEdit* precision = m_spins[kPcPrecision].get();
    precision->SetSpinRange(0, 30, 1, 5, FALSE);
    precision->SetNoUnits(TRUE);
    precision->SetFormat(CString(" %2.0f ") + frameText(kStrPixels));
    precision->SetPos(float(TheExeApp() ? TheExeApp()->m_prefs.m_nFreeHandSmoothness : 10));

    CToolBar* text = m_toolbars[kBarText].get();
    m_lineSpacing = std::make_unique<CSpinEdit>();
    if (!m_lineSpacing->Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 70, 20), text, kIdLineSpacing))
        return FALSE;
    setGuiFont(m_lineSpacing.get());
    m_lineSpacing->SetSpinRange(50, 500, 1, 5, FALSE);
    m_lineSpacing->SetFormat(" %3.0f%% ");
    m_lineSpacing->SetPos(120);
    placeAt(text, 15, kIdLineSpacing, 70, m_lineSpacing.get());

    return TRUE;
}

CWnd* CMainFrame::PropertyControl(int index) const
{
    switch (index) {
    case kPcRounding: return m_rounding.get();
    case kPcArcPie: return m_arcPie.get();
    case kPcBlendColours: return m_blendColours.get();
    case kPcRedrawQuality: return m_redrawQuality.get();
    case kPcCharacterPlacement: return m_imageCombos[0].get();
    case kPcBaselinePlacement: return m_imageCombos[1].get();
    case kPcVerticalAlignment: return m_imageCombos[2].get();
    default: return PropertySpin(index);
    }
}

CSpinEdit* CMainFrame::PropertySpin(int index) const
{
    return index >= 0 && index <= kPcPrecision ? m_spins[index].get() : nullptr;
}

CStatic* CMainFrame::PropertyLabel(int labelWidth) const
{
    // Labels are kept in creation order: Rounding, Peaks, Sharpness,
    // Beginning, Ending, Precision, Angle, Steps.
    static const int kLabelOfWidth[10] = {-1, 3, 4, 0, 1, 2, 5, 6, 7, -1};
    if (labelWidth < 1 || labelWidth > 10) return nullptr;
    const int i = kLabelOfWidth[labelWidth - 1];
    return i < 0 ? nullptr : m_labels[i].get();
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
    KillTimer(m_focusTimer);
    m_focusTimer = 0;
    SetFocus();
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

namespace {

// The page a Galleries command shows (20073 up), -1 for the ids between.
constexpr int kGalleryPageOfCommand[] = {6, -1, 14, 4, 7, 0, 10, 9, 1, 13, 3, 8, 15, 5, 2, 11, 12};

int galleryPageOf(UINT id)
{
    return id >= 20073 && id <= 20089 ? kGalleryPageOfCommand[id - 20073] : -1;
}

} // namespace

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
    for (CComboBox* combo : {static_cast<CComboBox*>(m_fontCombo.get()), static_cast<CComboBox*>(m_fontSize.get())})
        if (combo && combo->m_hWnd) combo->EnableWindow(document != nullptr);
    // The tracked document is also the core's active document.
    if (document != g_trackedDocument) {
        if (auto* old = dynamic_cast<CExeDoc*>(g_trackedDocument)) old->DeactivateCoreDocument();
        if (auto* now = dynamic_cast<CExeDoc*>(document)) now->ActivateCoreDocument();
    }
    g_trackedDocument = document;
    g_trackedView = view;
    // A chosen layer hands the focus back to the active view.
    if (m_layerCombo && m_layerCombo->m_hWnd) m_layerCombo->SetFocusTarget(view ? view->m_hWnd : nullptr);
}

CDocument* CMainFrame::TrackedDocument() const
{
    return g_trackedDocument;
}

CView* CMainFrame::TrackedView() const
{
    return g_trackedView;
}
