// The Pen page (template 1789): the page pen in the line-type combo, the
// width edit, the colour button, the two arrow combos and the preview. Line
// types and arrows a pen brings along join the program's lists for good.
#include "galleries/colors_page.h"
#include "galleries/style_pages.h"
#include "galleries/style_values.h"

#include "controls/control_messages.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_transport.h"
#include "mfc/app.h"

#include "style_page_parts.h"
#include "shell/app_lists.h"

// Keeps one working pen, m_pPen, in step with the controls and the preview. The user's changes go
// from a control into that pen, while a pen from outside enters through SetPen, which copies its
// values and then selects the matching combo items. In the line-type combo and both arrow combos
// item 0 means none and item n + 1 stands for entry n of the program's list, so lookups add one
// and reads subtract one. UpdateArrows turns the arrow selections back into curves on the pen. The
// pen exists before the page has a window, which is why many steps test m_hWnd first.
// ExportPenStyle writes the arrows out before the pen that refers to them by id.
IMPLEMENT_DYNCREATE(CPenStylePage, CPropertyPage)

namespace {

constexpr UINT kPenTemplate = 1789;
constexpr int kPenSwap = 1352, kPenEndArrow = 1348, kPenStartArrow = 1349, kPenWidthLabel = 1355, kPenApply = 1343,
              kPenUse = 1353, kPenPreview = 1351, kPenWidth = 1354, kPenColor = 1344, kPenTypePlaceholder = 1350,
              kPenEdit = 1347, kPenDefault = 1345;
constexpr UINT kLineTypeCombo = 45248;
constexpr UINT kSwapArrowsBitmap = 1073;

// Without a window the answer is 0, the item for none, so callers can read a selection before the
// page has been created.
int comboSelection(CComboBox& combo)
{
    return combo.m_hWnd ? combo.GetCurSel() : 0;
}

} // namespace

// The page owns this pen from construction to destruction, so SetPen can store values in it before
// the dialog is opened.
CPenStylePage::CPenStylePage() : CStylePageBase(kPenTemplate, 115, 2), m_pPen(new CLineValue) {}

CPenStylePage::~CPenStylePage()
{
    delete m_pPen;
}

void CPenStylePage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kPenSwap, m_SwapButton);
    DDX_Control(pDX, kPenEndArrow, m_EndArrow);
    DDX_Control(pDX, kPenStartArrow, m_StartArrow);
    DDX_Control(pDX, kPenWidthLabel, m_WidthLabel);
    DDX_Control(pDX, kPenApply, m_ApplyButton);
    DDX_Control(pDX, kPenUse, m_UseButton);
    DDX_Control(pDX, kPenPreview, m_Preview);
    DDX_Control(pDX, kPenWidth, m_WidthEdit);
    DDX_Control(pDX, kPenColor, m_ColorButton);
    DDX_Control(pDX, kPenTypePlaceholder, m_TypePlaceholder);
}

BOOL CPenStylePage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_TypePlaceholder.ShowWindow(SW_HIDE);
    // The hidden placeholder only lends its position to the combo created in code. The 250 is a
    // bottom coordinate, not a height; for a drop-down combo the rectangle also has to cover the
    // opened list.
    CRect box = stylepage::placeOf(this, m_TypePlaceholder.GetDlgCtrlID());
    box.bottom = 250;
    m_LineTypeCombo.Create(stylepage::kTypeComboStyle, box, this, kLineTypeCombo);
    // A control created in code does not get the dialog's font by itself. The font is a stock
    // object, so nobody has to delete it.
    m_LineTypeCombo.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    m_LineTypeCombo.FillList(0);
    // Item 0 is the one for no pen, so the page starts on the first real line type.
    m_LineTypeCombo.SetCurSel(1);
    m_StartArrow.FillList(0);
    m_EndArrow.FillList(1);
    m_StartArrow.SetCurSel(0);
    m_EndArrow.SetCurSel(0);
    m_ApplyButton.LoadBitmaps(stylepage::kApplyBitmap, stylepage::kBitmapMask);
    m_UseButton.LoadBitmaps(stylepage::kUseBitmap, stylepage::kBitmapMask);
    m_SwapButton.LoadBitmaps(kSwapArrowsBitmap, stylepage::kBitmapMask);
    m_ColorButton.m_bDropDown = TRUE;
    m_ColorButton.SetColor(m_pPen->m_Color, FALSE);
    m_WidthEdit.SetUnitType(UNITTYPE_LINE_WIDTH, TRUE);
    m_WidthEdit.SetAttachSpin(FALSE);
    m_WidthEdit.SetValue(0);
    // The preview is given the page's own pen object, not a copy, so after a change to *m_pPen an
    // Invalidate is enough. Assign into that object; replacing the pointer would leave the preview
    // with the old one.
    m_Preview.m_pLineValue = m_pPen;
    m_Preview.SetDropHandler([this](const CLineValue& pen) { SetPen(&pen); });
    return TRUE;
}

BOOL CPenStylePage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // Notification codes are unique only within a control class, so code and control id are tested
    // together.
    if (code == CBN_SELCHANGE) {
        if (id == kLineTypeCombo) {
            OnLineTypeChanged();
            return TRUE;
        }
        if (id == UINT(kPenStartArrow)) {
            OnStartArrowChanged();
            return TRUE;
        }
        if (id == UINT(kPenEndArrow)) {
            OnEndArrowChanged();
            return TRUE;
        }
    }
    if (code == EN_CHANGE && id == UINT(kPenWidth)) {
        OnWidthChanged();
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (int(id)) {
        case kPenSwap: OnSwapArrows(); return TRUE;
        case kPenColor: OnColor(); return TRUE;
        case kPenDefault: OnDefault(); return TRUE;
        case kPenEdit: OnEdit(); return TRUE;
        case kPenApply: OnApply(); return TRUE;
        case kPenUse: OnUseFromObject(); return TRUE;
        default: break;
        }
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

BOOL CPenStylePage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COLORBUTTON_CHANGED) {
        OnColorButtonChanged(wParam, lParam);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}

void CPenStylePage::OnOK()
{
    OnApply();
}

// A drag followed by its release returns early and leaves m_nLastReason at SPINREASON_DRAG, so a
// second release in a row is ignored too. A release after another kind of change is taken as a new
// value.
void CPenStylePage::OnWidthChanged()
{
    const int reason = m_WidthEdit.GetChangeReason();
    // The spin gave its values while it moved; its release brings nothing new.
    if (reason == SPINREASON_RELEASE && (m_nLastReason == SPINREASON_DRAG || m_nLastReason == SPINREASON_STEP)) return;
    m_nLastReason = reason;
    m_pPen->m_nWidth = m_WidthEdit.GetValue();
    m_Preview.Invalidate();
}

void CPenStylePage::OnStartArrowChanged()
{
    UpdateArrows();
    m_Preview.Invalidate();
    FocusMain();
}

void CPenStylePage::OnEndArrowChanged()
{
    UpdateArrows();
    m_Preview.Invalidate();
    FocusMain();
}

void CPenStylePage::OnColor()
{
    IUnknown* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IUnknown)) || !document) return;
    // Only the presence of an active document matters here, so the reference received is given
    // back at once.
    document->Release();
    COLORREF chosen = 0;
    // The dialog is a hook that may not be set, and chosen counts only when the hook reports
    // success.
    if (GalleryDialogs().selectColor && GalleryDialogs().selectColor(this, &chosen)) {
        m_pPen->m_bNoPen = 0;
        m_ColorButton.SetColor(CColor(chosen), FALSE);
        m_ColorButton.Invalidate();
        TakeColor();
    }
    FocusMain();
}

void CPenStylePage::OnColorButtonChanged(WPARAM changed, LPARAM id)
{
    if (changed == 1 && id == kPenColor) TakeColor();
}

// Both ways of picking a colour, the dialog and the button's own message, end here: the button is
// set first and the pen reads its colour from it.
void CPenStylePage::TakeColor()
{
    m_pPen->m_Color = m_ColorButton.GetColor();
    m_Preview.Invalidate();
    updateColorsSample();
}

void CPenStylePage::updateColorsSample()
{
    if (CFillLinePreview* sample = ColorsPageSample()) sample->SetLine(*m_pPen);
}

// Selects the item for one arrow, adding the arrow to the list if it is new. If FindArrow gives 2,
// item 3 is selected; a null curve selects item 0. Only the combos change here, so the caller runs
// UpdateArrows afterwards to bring the pen along.
void CPenStylePage::selectArrow(const tagFMEGAPPLINE* curve, float width, BOOL start)
{
    CArrowCombo& combo = start ? m_StartArrow : m_EndArrow;
    CArrowCombo& other = start ? m_EndArrow : m_StartArrow;
    if (!curve) {
        combo.SetCurSel(0);
        return;
    }
    const int found = FindArrow(curve, width);
    if (found >= 0) {
        combo.SetCurSel(found + 1);
        return;
    }
    // The list gets a duplicate because it frees its own curves, while this one belongs to the
    // caller's pen.
    LinkListAppend(g_Arrows, ArrowEntry{mtDuplicateMegalineFF(curve), width});
    ++g_nArrows;
    SaveArrows();
    // Both combos show the same list, so both are refilled. The other combo's item is read
    // beforehand and set again; appending does not move earlier entries, so its index still fits,
    // and the new arrow is the last item.
    const int kept = other.GetCurSel();
    m_StartArrow.FillList(0);
    m_EndArrow.FillList(1);
    other.SetCurSel(kept);
    combo.SetCurSel(combo.GetCount() - 1);
}

// For a null pointer or a pen marked as none only the flag changes. The old colour, width, pattern
// and arrows stay in m_pPen, and SetPenColor relies on them when it switches the pen on again.
void CPenStylePage::SetPen(const CLineValue* pen)
{
    if (!pen || pen->m_bNoPen) {
        m_pPen->m_bNoPen = 1;
        if (m_LineTypeCombo.m_hWnd) m_LineTypeCombo.SetCurSel(0);
    } else {
        m_pPen->m_bNoPen = 0;
        m_pPen->m_Color = pen->m_Color;
        m_pPen->m_nJoin = pen->m_nJoin;
        m_pPen->m_nCap = pen->m_nCap;
        m_pPen->m_fCalligraphyAngle = pen->m_fCalligraphyAngle;
        m_pPen->m_nCalligraphyStretch = pen->m_nCalligraphyStretch;
        m_pPen->m_nMiterLimit = pen->m_nMiterLimit;
        m_pPen->m_nWidth = pen->m_nWidth;
        m_pPen->m_bTransformWithObject = pen->m_bTransformWithObject;
        if (m_hWnd) {
            m_ColorButton.SetColor(pen->m_Color, FALSE);
            m_WidthEdit.SetValue(pen->m_nWidth);
            // If SetValue raises EN_CHANGE, OnWidthChanged stores the value read back from the
            // edit. Assigning the width again makes sure the pen keeps exactly the one it was
            // given.
            m_pPen->m_nWidth = pen->m_nWidth;
            selectArrow(pen->m_pStartArrow, pen->m_fStartArrowWidth, TRUE);
            selectArrow(pen->m_pEndArrow, pen->m_fEndArrowWidth, FALSE);
            // Setting a combo's selection from code sends no CBN_SELCHANGE, so the pen has to be
            // told about the arrows here.
            UpdateArrows();
        } else {
            // With no combos to hold a selection, the arrows go straight into the pen.
            m_pPen->SetArrows(pen->m_pStartArrow, pen->m_fStartArrowWidth, pen->m_pEndArrow, pen->m_fEndArrowWidth);
        }
        // A line type is identified by its two pattern words alone. A pair that is not in the list
        // is appended and saved, which makes it the last item after the refill.
        const int found = FindPenStyle(pen->m_dwPattern1, pen->m_dwPattern2);
        if (found >= 0) {
            if (m_LineTypeCombo.m_hWnd) m_LineTypeCombo.SetCurSel(found + 1);
        } else {
            LinkListAppend(g_PenStyles, PenStyleEntry{pen->m_dwPattern1, pen->m_dwPattern2});
            ++g_nPenStyles;
            SavePenStyles();
            if (m_LineTypeCombo.m_hWnd) {
                m_LineTypeCombo.FillList(0);
                m_LineTypeCombo.SetCurSel(m_LineTypeCombo.GetCount() - 1);
            }
        }
        m_pPen->m_dwPattern1 = pen->m_dwPattern1;
        m_pPen->m_dwPattern2 = pen->m_dwPattern2;
        if (m_hWnd) m_ColorButton.Invalidate();
    }
    ShowPenControls();
    if (m_Preview.m_hWnd) m_Preview.Invalidate();
    updateColorsSample();
}

// Takes over just the colour, with two exceptions. A source without a pen switches the page's pen
// off, and if the page's pen is off, it is switched on in the new colour with its other values as
// they were.
void CPenStylePage::SetPenColor(const CLineValue* pen)
{
    if (!pen) return;
    if (pen->m_bNoPen) {
        SetPen(pen);
        return;
    }
    if (m_pPen->m_bNoPen) {
        CLineValue copy(*m_pPen);
        copy.m_bNoPen = 0;
        copy.m_Color = pen->m_Color;
        // Going through SetPen also selects the line type again and shows the controls that were
        // hidden while there was no pen.
        SetPen(&copy);
        return;
    }
    m_pPen->m_Color = pen->m_Color;
    if (m_hWnd) {
        m_ColorButton.SetColor(pen->m_Color, FALSE);
        m_ColorButton.Invalidate();
        m_Preview.Invalidate();
    }
    updateColorsSample();
}

void CPenStylePage::SetPenFromStyle(int styleId, IUnknown* document)
{
    if (styleId == -1) SetPen(nullptr);
    StyleValue value{};
    if (LoadDocumentStyle(document, styleId, &value) == 1) {
        if (value.kind == STYLEVALUE_PEN) SetPen(static_cast<CLineValue*>(value.object));
        // SetPen has copied what it needs by now, and a value of another kind must be released as
        // well.
        FreeStyleValue(&value);
    }
}

// The line-type combo is left out on purpose: with everything else hidden it is the control that
// can switch the pen on again.
void CPenStylePage::ShowPenControls()
{
    if (!m_hWnd) return;
    const BOOL visible = !m_pPen->m_bNoPen;
    for (CWnd* w : std::initializer_list<CWnd*>{&m_ColorButton, &m_WidthLabel, &m_WidthEdit, &m_StartArrow, &m_EndArrow,
                                                &m_SwapButton})
        stylepage::show(*w, visible);
}

void CPenStylePage::OnLineTypeChanged()
{
    const int index = m_LineTypeCombo.GetCurSel();
    // Besides item 0 this catches CB_ERR, which is -1, so an empty selection also means no pen.
    if (index <= 0) {
        m_pPen->m_bNoPen = 1;
    } else {
        m_pPen->m_bNoPen = 0;
        // The pair starts with the present pattern, which therefore stays if GetPenStyle fills
        // nothing in. Item 3 reads list entry 2.
        int pair[2] = {int(m_pPen->m_dwPattern1), int(m_pPen->m_dwPattern2)};
        GetPenStyle(index - 1, pair);
        m_pPen->m_dwPattern1 = DWORD(pair[0]);
        m_pPen->m_dwPattern2 = DWORD(pair[1]);
    }
    ShowPenControls();
    m_Preview.Invalidate();
    updateColorsSample();
    FocusMain();
}

void CPenStylePage::UpdateArrows()
{
    // Zeroed entries mean a null curve and width 0, so a combo on item 0 removes that arrow from
    // the pen.
    ArrowEntry start{}, end{};
    if (const int s = comboSelection(m_StartArrow); s > 0) GetArrow(s - 1, &start);
    if (const int e = comboSelection(m_EndArrow); e > 0) GetArrow(e - 1, &end);
    m_pPen->SetArrows(start.curve, start.width, end.curve, end.width);
}

void CPenStylePage::OnSwapArrows()
{
    const int start = m_StartArrow.GetCurSel();
    m_StartArrow.SetCurSel(m_EndArrow.GetCurSel());
    m_EndArrow.SetCurSel(start);
    // The SetCurSel calls send no notification, so the pen and the preview are updated by hand.
    UpdateArrows();
    m_Preview.Invalidate();
}

void CPenStylePage::OnDefault()
{
    const CLineValue pen;
    SetPen(&pen);
}

void CPenStylePage::OnEdit()
{
    IUnknown* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IUnknown)) || !document) return;
    document->Release();
    // The dialog works on a copy, so cancelling leaves the page's pen as it was. On success it
    // also hands back the combo positions of the line type and of both arrows.
    CLineValue copy(*m_pPen);
    int lineType = 0, startArrow = 0, endArrow = 0;
    if (GalleryDialogs().editPen &&
        GalleryDialogs().editPen(AfxGetMainWnd(), &copy, &lineType, &startArrow, &endArrow)) {
        *m_pPen = copy;
        if (m_hWnd) {
            m_WidthEdit.SetValue(m_pPen->m_nWidth);
            m_pPen->m_nWidth = copy.m_nWidth;
            m_ColorButton.SetColor(m_pPen->m_Color, FALSE);
            m_ColorButton.Invalidate();
            // The combos are refilled before selecting, because the positions the dialog returns
            // refer to the lists as they stand after it.
            m_LineTypeCombo.FillList(0);
            m_LineTypeCombo.SetCurSel(lineType);
            m_StartArrow.FillList(0);
            m_EndArrow.FillList(1);
            m_StartArrow.SetCurSel(startArrow);
            m_EndArrow.SetCurSel(endArrow);
        }
        ShowPenControls();
    }
    updateColorsSample();
    FocusMain();
}

// Restores the selections by position, so it fits only when no entry has moved, as after an arrow
// was edited in place.
void CPenStylePage::ReloadArrowCombos()
{
    if (!m_hWnd) return;
    const int start = m_StartArrow.GetCurSel(), end = m_EndArrow.GetCurSel();
    m_StartArrow.FillList(0);
    m_EndArrow.FillList(1);
    m_StartArrow.SetCurSel(start);
    m_EndArrow.SetCurSel(end);
}

void CPenStylePage::OnArrowEdited()
{
    ReloadArrowCombos();
    // The pen holds a copy of the curve, so an edited arrow has to be fetched from the list again.
    UpdateArrows();
}

// A deletion shifts the entries behind it, and an old position could then name a different arrow.
// Both combos therefore go back to none.
void CPenStylePage::OnArrowDeleted()
{
    if (m_hWnd) {
        m_StartArrow.FillList(0);
        m_EndArrow.FillList(1);
        m_StartArrow.SetCurSel(0);
        m_EndArrow.SetCurSel(0);
    }
    UpdateArrows();
}

void CPenStylePage::ReloadArrows()
{
    // The pen lets go of its copies first: the list's curves are freed.
    m_pPen->SetArrows(nullptr, 0, nullptr, 0);
    FreeArrows();
    LoadArrows();
    OnArrowDeleted();
}

// Returns an HRESULT as an int and puts the new style's id into result. Having no pen is a success
// with id -1.
int CPenStylePage::ExportPenStyle(void* sender, void* transfer, void* flags, int* result)
{
    if (m_pPen->m_bNoPen) {
        if (result) *result = -1;
        return 0;
    }
    auto* target = static_cast<IUnknown*>(sender);
    const DWORD f = DWORD(reinterpret_cast<uintptr_t>(flags));
    int pair[2] = {int(m_pPen->m_dwPattern1), int(m_pPen->m_dwPattern2)};
    // With a window and a line type selected, the pattern comes from the list; otherwise the pen's
    // own pattern pair is written.
    if (const int type = comboSelection(m_LineTypeCombo); m_LineTypeCombo.m_hWnd && type > 0)
        GetPenStyle(type - 1, pair);
    // An id of -1 stands for no arrow. The arrows are written first because the pen's record takes
    // their ids, and a failure here ends the export before any pen is written.
    LONG arrows[2] = {-1, -1};
    const int indexes[2] = {comboSelection(m_StartArrow), comboSelection(m_EndArrow)};
    for (int i = 0; i < 2; ++i) {
        if (indexes[i] <= 0) continue;
        ArrowEntry arrow{};
        GetArrow(indexes[i] - 1, &arrow);
        if (!arrow.curve) continue;
        const HRESULT hr = styleTransportArrow(&arrows[i], target, transfer, f, arrow.width, arrow.curve);
        if (FAILED(hr)) return int(hr);
    }
    LONG id = -1;
    // The angle changes from degrees to radians and the stretch from percent to a fraction: 45
    // becomes about 0.785 and 50 becomes 0.5.
    const HRESULT hr = styleTransportPen(
        &id, target, transfer, f, DWORD(pair[0]), DWORD(pair[1]), m_pPen->m_nWidth, CColor(m_pPen->m_Color).GetRGB(1),
        m_pPen->m_nJoin, m_pPen->m_nCap, m_pPen->m_nMiterLimit, 0,
        float(m_pPen->m_fCalligraphyAngle * float(kDegreesToRadians)), float(m_pPen->m_nCalligraphyStretch) / 100.0f,
        arrows[0], arrows[1], m_pPen->m_bTransformWithObject ? 1 : 0);
    if (result) *result = FAILED(hr) ? -1 : int(id);
    return int(hr);
}

int CPenStylePage::ExportGalleryStyle(int kind, void* sender, void* transfer, void* flags, int* result)
{
    return kind == 12 ? ExportPenStyle(sender, transfer, flags, result) : 0;
}
