// The toolbars and property controls both frames build.
#include "frame_bars.h"

#include "exe_app.h"

#include "kmf/runtime/library.h"
#include "kmf/runtime/tool_addins.h"
#include "win/gdi.h"
#include "win/user.h"

#include <cstring>

namespace kdraw {

namespace {

// Builds the seven toolbars and their controls from a table whose rows stand in ToolbarIndex
// order, so an index picks both the row and the slot in m_toolbars. CreateToolbars has to run
// first: it measures the label widths, makes each bar and fills the Layers and Text bars.
// CreatePropertyControls then adds controls to the Alternate and Text bars it left behind.
// PlaceOnBar ties a control to a bar by turning a button into a separator of the control's width,
// while other controls stay parked and hidden. The Property getters map control indexes and label
// widths to the finished windows.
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
// The order in which the bars are made, not where they are kept: each still lands in m_toolbars
// under its own ToolbarIndex, so changing this list leaves Toolbar(index) valid.
const int kCreationOrder[kBarCount] = {kBarStandard, kBarMain,      kBarZoom, kBarAlternate,
                                       kBarLayers,   kBarGalleries, kBarText};
// The hidden controls wait outside the visible area until the context
// property bar places them.
const CRect kParked(-400, -400, -340, -380);

// The result of the load is not tested, so a missing string does not stop a bar from being built.
CString barText(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

// Uses a stock font, which nobody has to delete and which can be shared by many controls. A
// control that is null or has no window yet is passed over, so call this after Create.
void setBarFont(CWnd* w)
{
    if (w && w->m_hWnd) w->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
}

// Measures in the font that setBarFont gives the controls; if one changes, the other must too, or
// texts no longer fit their widths. Without a device context the answer is 0 by 0. The earlier
// font is selected back before the context is released.
SIZE barTextExtent(HWND window, const char* text)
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

// Members go in reverse order of declaration. As m_toolbars is declared first, the bars are
// destroyed last, after the controls that are their child windows.
FrameBars::~FrameBars() = default;

// Destroys the four controls at once instead of leaving them to the destructor; afterwards
// FontCombo and ImageCombo answer null.
void FrameBars::ReleaseImageControls()
{
    m_fontCombo.reset();
    for (auto& combo : m_imageCombos) combo.reset();
}

// Appends the tool images behind those the toolbox already has and hands each flyout button its
// first and last image index. It reads m_toolbars[kBarMain], so the toolbox must be stored there
// before the call.
void FrameBars::setUpFlyouts()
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
        // A shape without a bitmap adds no image, so the range is taken from the image list's
        // count and not from the number of shapes.
        if (FAILED(KmfADNGetStdShapeToolInfo(i, &bitmap, &name)) || !bitmap) continue;
        TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(bitmap)};
        toolbox->SendMessage(TB_ADDBITMAP, 1, reinterpret_cast<LPARAM>(&add));
    }
    // With 20 images before and 6 shapes added, the range is 20 to 25. With none added the last
    // index is 19, below the first, and the button gets no flyout.
    const int shapesLast = ::ImageList_GetImageCount(images) - 1;
    TBADDBITMAP curves{AfxGetResourceHandle(), kCurvesToolBitmap};
    // TB_ADDBITMAP answers the index of the first image added, or -1 on failure, which the tests
    // below use to leave a button without its flyout. The count of 5 here must agree with the
    // curvesFirst + 4 below, as the 2 for the texts must with textsFirst + 1.
    const int curvesFirst = int(toolbox->SendMessage(TB_ADDBITMAP, 5, reinterpret_cast<LPARAM>(&curves)));
    TBADDBITMAP texts{AfxGetResourceHandle(), kTextToolBitmap};
    const int textsFirst = int(toolbox->SendMessage(TB_ADDBITMAP, 2, reinterpret_cast<LPARAM>(&texts)));
    if (shapesLast >= shapesFirst)
        toolbox->SetFlyoutButton1(toolbox->CommandToIndex(kCmdObjects), shapesFirst, shapesLast);
    if (curvesFirst >= 0) toolbox->SetFlyoutButton2(toolbox->CommandToIndex(kCmdCurves), curvesFirst, curvesFirst + 4);
    if (textsFirst >= 0) toolbox->SetFlyoutButton3(toolbox->CommandToIndex(kCmdText), textsFirst, textsFirst + 1);
}

// The steps depend on each other: label widths before the charset button that uses one, bars
// before their controls, gaps before placing. A bar that fails is destroyed on return, since it
// enters m_toolbars only when complete.
BOOL FrameBars::CreateToolbars(CWnd* site, CWnd* textSite)
{
    // The label widths of the property bar, measured once.
    measureLabelWidths(site->m_hWnd);
    for (int index : kCreationOrder) {
        const ToolbarDef& def = kToolbars[index];
        auto bar = std::make_unique<CMainToolBar>();
        if (index == kBarAlternate) bar->SetFixedSize(kAlternateWidth, kAlternateHeight);
        CWnd* parent = index == kBarText ? textSite : site;
        if (!bar->CreateEx(parent, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect(), def.windowId))
            return FALSE;
        // A row with 0 for its toolbar resource, here only Alternate, gets no buttons and takes
        // the other branch.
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
            // The image count comes from the bitmap's width: one 160 pixels wide would give 10
            // images.
            bar->SendMessage(TB_ADDBITMAP, WPARAM(info.bmWidth / 16), reinterpret_cast<LPARAM>(&images));
        }
        const DWORD sizing = index == kBarAlternate ? CBRS_SIZE_FIXED : CBRS_SIZE_DYNAMIC;
        bar->SetBarStyle(bar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | sizing);
        bar->SetWindowText(barText(def.title));
        bar->EnableDocking(def.dockSides);
        m_toolbars[index] = std::move(bar);
        // Only now, after the move into m_toolbars, can setUpFlyouts find the toolbox.
        if (index == kBarMain) setUpFlyouts();
    }
    CToolBar* alternate = m_toolbars[kBarAlternate].get();
    m_redrawQuality = std::make_unique<CComboBox>();
    if (!m_redrawQuality->Create(WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST,
                                 CRect(kParked.left, kParked.top, kParked.left + 120, kParked.top + 300), alternate,
                                 kIdRedrawQuality))
        return FALSE;
    for (UINT i = 0; i < 6; ++i) m_redrawQuality->AddString(barText(kStrRedrawFirst + i));
    const int quality = KmfGetRedrawQuality();
    // The library counts qualities from 1 and the combo from 0, so quality 1 selects the first of
    // the six strings and 6 the last. Any other value selects nothing (-1).
    m_redrawQuality->SetCurSel(quality >= 1 && quality <= 6 ? quality - 1 : -1);
    setBarFont(m_redrawQuality.get());

    // The gaps first, so that the controls are placed where their places end up.
    for (auto [bar, index] : {std::pair{kBarLayers, 1}, {kBarText, 1}, {kBarText, 3}, {kBarText, 5}}) {
        CToolBar* b = m_toolbars[bar].get();
        if (index < b->GetCount()) b->SetButtonInfo(index, ID_SEPARATOR, TBBS_SEPARATOR, 7);
    }
    // The layer combo in place 0 of the Layers bar.
    CToolBar* layersBar = m_toolbars[kBarLayers].get();
    m_layerCombo = std::make_unique<CLayerCombo>();
    // The height of 300 includes the dropped-down list, not just the closed combo.
    if (!m_layerCombo->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(0, 0, 170, 300), layersBar,
                              kIdLayerCombo))
        return FALSE;
    PlaceOnBar(layersBar, 0, kIdLayerCombo, 170, m_layerCombo.get());
    if (!createTextControls()) return FALSE;
    return TRUE;
}

// Fills places 0, 2 and 4 of the Text bar in rising order, because widening a place shifts those
// after it but does not move a control already set there. The style combo is created without
// WS_VISIBLE and stays parked.
BOOL FrameBars::createTextControls()
{
    CToolBar* text = m_toolbars[kBarText].get();
    m_textStyle = std::make_unique<CComboBox>();
    if (!m_textStyle->Create(WS_CHILD | CBS_DROPDOWNLIST | CBS_HASSTRINGS,
                             CRect(kParked.left, kParked.top, kParked.left + 120, kParked.top + 300), text,
                             kIdTextStyle))
        return FALSE;
    setBarFont(m_textStyle.get());
    m_fontCombo = std::make_unique<CFontCombo>();
    if (!m_fontCombo->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED |
                                 CBS_HASSTRINGS,
                             CRect(0, 0, 176, 300), text, kIdFontCombo))
        return FALSE;
    setBarFont(m_fontCombo.get());
    PlaceOnBar(text, 0, kIdFontCombo, 176, m_fontCombo.get());
    // The charset button is as wide as its text and its drop arrow.
    m_charset = std::make_unique<CDropArrowButton>();
    if (!m_charset->CreateEx(WS_EX_CLIENTEDGE, WC_BUTTONA, barText(2343), WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                             CRect(0, 0, LabelWidth(10), 21), text, kIdCharset))
        return FALSE;
    setBarFont(m_charset.get());
    PlaceOnBar(text, 2, kIdCharset, LabelWidth(10), m_charset.get());
    m_fontSize = std::make_unique<CBarComboBox>();
    if (!m_fontSize->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN, CRect(0, 0, 57, 300), text, kIdFontSize))
        return FALSE;
    setBarFont(m_fontSize.get());
    for (const char* size : {"6",  "7",  "8",  "9",  "10", "11", "12", "14",  "16",  "18", "20",
                             "22", "24", "26", "28", "36", "48", "72", "100", "150", "200"})
        m_fontSize->AddString(size);
    // Index 6 is "12", counting from "6" at 0; the combo has no sorting style, so the list order
    // holds.
    m_fontSize->SetCurSel(6);
    PlaceOnBar(text, 4, kIdFontSize, 57, m_fontSize.get());
    return TRUE;
}

// Row i gives label width i + 1, the number LabelWidth takes. A text 40 pixels wide and 13 high
// gives 44 with an extra of 4, 58 with 18, and 40 + 2 * 13 = 66 with -1.
void FrameBars::measureLabelWidths(HWND window)
{
    const struct {
        UINT text;
        int extra; // pixels beside the text; -1: room for a check box
    } widths[10] = {{kStrArc, -1},      {kStrBeginning, 4}, {kStrEnding, 4}, {kStrRounding, 4}, {kStrPeaks, 4},
                    {kStrSharpness, 4}, {kStrPrecision, 4}, {kStrAngle, 4},  {kStrSteps, 4},    {2343, 18}};
    for (int i = 0; i < 10; ++i) {
        const SIZE extent = barTextExtent(window, barText(widths[i].text));
        m_labelWidths[i] = int(extent.cx) + (widths[i].extra < 0 ? 2 * int(extent.cy) : widths[i].extra);
    }
}

// The width is set before the rectangle is read, so the position is the one after the change. Only
// the position is applied: the control keeps its own size. The coordinates are the bar's, so the
// control should be a child of that bar. A place beyond the last button is ignored.
void PlaceOnBar(CToolBar* bar, int index, UINT id, int width, CWnd* control)
{
    if (!bar || index >= bar->GetCount()) return;
    bar->SetButtonInfo(index, id, TBBS_SEPARATOR, width);
    if (!control || !control->m_hWnd) return;
    CRect place;
    bar->GetItemRect(index, &place);
    ::SetWindowPos(control->m_hWnd, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Needs the Alternate and Text bars from CreateToolbars as parents. It stops at the first control
// that fails, and those already made remain.
BOOL FrameBars::CreatePropertyControls()
{
    CToolBar* alternate = m_toolbars[kBarAlternate].get();
    m_arcPie = std::make_unique<CButton>();
    if (!m_arcPie->Create(barText(kStrArc), WS_CHILD | BS_AUTOCHECKBOX, kParked, alternate, kIdArcPie)) return FALSE;
    setBarFont(m_arcPie.get());
    m_blendColours = std::make_unique<CGradientPreviewButton>();
    if (!m_blendColours->Create("", WS_CHILD | BS_OWNERDRAW, kParked, alternate, kIdBlendColours)) return FALSE;
    const UINT labels[8] = {kStrRounding, kStrPeaks,     kStrSharpness, kStrBeginning,
                            kStrEnding,   kStrPrecision, kStrAngle,     kStrSteps};
    // Label i is kept in slot i of m_labels whichever of the two loops makes it; PropertyLabel
    // relies on those slots.
    auto label = [&](int i) {
        m_labels[i] = std::make_unique<CStatic>();
        if (!m_labels[i]->Create(barText(labels[i]), WS_CHILD | SS_LEFT, kParked, alternate, kIdStatic)) return FALSE;
        setBarFont(m_labels[i].get());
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
        setBarFont(m_imageCombos[i].get());
    }
    for (int i = 5; i < 8; ++i)
        if (!label(i)) return FALSE;

    // The numeric edits: their ranges and formats are set by each document
    // as it binds its command items; freehand precision is the program's.
    m_rounding = std::make_unique<CUnitEdit>();
    if (!m_rounding->Create(WS_CHILD | WS_BORDER, kParked, alternate, kIdRounding)) return FALSE;
    m_rounding->SetUnitType(UNITTYPE_LENGTH);
    setBarFont(m_rounding.get());
    // Indexed by PropertyControlIndex. A 0 marks an index served by another kind of control
    // (rounding, arc box, blend colours), whose slot in m_spins stays null.
    const UINT spinIds[kPcPrecision + 1] = {0, kIdStarPoints, kIdStarSharpness, kIdArcBegin, kIdArcEnd,
                                            0, kIdBlendAngle, kIdBlendSteps,    0,           kIdPrecision};
    for (int i = 0; i <= kPcPrecision; ++i) {
        if (!spinIds[i]) continue;
        m_spins[i] = std::make_unique<CSpinEdit>();
        if (!m_spins[i]->Create(WS_CHILD | WS_BORDER, kParked, alternate, spinIds[i])) return FALSE;
        setBarFont(m_spins[i].get());
    }
    CSpinEdit* precision = m_spins[kPcPrecision].get();
    precision->SetSpinRange(0, 30, 1, 5, FALSE);
    precision->SetNoUnits(TRUE);
    precision->SetFormat(CString(" %2.0f ") + barText(kStrPixels));
    // Starts from the saved preference, or from 10 when there is no application object.
    precision->SetPos(float(TheExeApp() ? TheExeApp()->m_prefs.m_nFreeHandSmoothness : 10));

    CToolBar* text = m_toolbars[kBarText].get();
    m_lineSpacing = std::make_unique<CSpinEdit>();
    if (!m_lineSpacing->Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 70, 20), text, kIdLineSpacing))
        return FALSE;
    setBarFont(m_lineSpacing.get());
    m_lineSpacing->SetSpinRange(50, 500, 1, 5, FALSE);
    // The doubled percent sign prints one, so 120 is shown as " 120% ".
    m_lineSpacing->SetFormat(" %3.0f%% ");
    m_lineSpacing->SetPos(120);
    PlaceOnBar(text, 15, kIdLineSpacing, 70, m_lineSpacing.get());

    return TRUE;
}

// Controls that are not spin edits are picked by name; other indexes fall through to PropertySpin,
// which answers null outside its array, as for kPcCount.
CWnd* FrameBars::PropertyControl(int index) const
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

CSpinEdit* FrameBars::PropertySpin(int index) const
{
    return index >= 0 && index <= kPcPrecision ? m_spins[index].get() : nullptr;
}

// Turns a label width number into a slot of m_labels: 2 reads entry 1, which is 3, the Beginning
// label. Widths 1 and 10 belong to the arc check box and the charset button, which carry their own
// text, so they have no label and give null.
CStatic* FrameBars::PropertyLabel(int labelWidth) const
{
    // Labels are kept in creation order: Rounding, Peaks, Sharpness,
    // Beginning, Ending, Precision, Angle, Steps.
    static const int kLabelOfWidth[10] = {-1, 3, 4, 0, 1, 2, 5, 6, 7, -1};
    if (labelWidth < 1 || labelWidth > 10) return nullptr;
    const int i = kLabelOfWidth[labelWidth - 1];
    return i < 0 ? nullptr : m_labels[i].get();
}

} // namespace kdraw
