// The Edit Shadow dialog (template 1834).
#include "dialogs/edit_shadow_dlg.h"

#include "dialogs/select_color_dlg.h"

#include "galleries/shadow_fields.h"

#include "mfc/app.h"

#include <algorithm>

namespace {

constexpr int kBlurBox = 1664;
constexpr int kBlurLabel = 1665;
constexpr int kColor = 1666;
constexpr int kOffsetX = 1667;
constexpr int kPercent = 1668;
constexpr int kPreview = 1669;
constexpr int kSkew = 1670;
constexpr int kPercentBox = 1671;
constexpr int kValueLabel = 1672;
constexpr int kType = 1673;
constexpr int kOffsetY = 1674;

constexpr UINT kBrightnessText = 2149;   // "Brightness"
constexpr UINT kTransparencyText = 2150; // "Transp.:"

constexpr int kOffsetType = 9; // -1000000 to 1000000 micrometres
constexpr int kBlurType = 10;  // 0 to 1000000 micrometres
constexpr const char* kRelativeFormat = "%3.0f%%";

void show(CWnd& window, BOOL visible)
{
    window.ShowWindow(visible ? SW_SHOW : SW_HIDE);
}

} // namespace

// Searches the position table backwards, from shadow type to list position, so the table stays the
// one place that fixes the list order. A type that is not among its five entries gives
// SHADOWINDEX_NONE.
int CEditShadowDlg::IndexOfType(int type)
{
    for (int i = 0; i < 5; ++i)
        if (kShadowTypeOfListPosition[i] == type) return i;
    return SHADOWINDEX_NONE;
}

// The five edit boxes share one handler because apply() rereads every control, so it does not
// matter which box changed.
BEGIN_MESSAGE_MAP(CEditShadowDlg, CDialog)
ON_EN_CHANGE(kOffsetX, OnBoxChange)
ON_EN_CHANGE(kOffsetY, OnBoxChange)
ON_EN_CHANGE(kSkew, OnBoxChange)
ON_EN_CHANGE(kPercentBox, OnBoxChange)
ON_EN_CHANGE(kBlurBox, OnBoxChange)
ON_CBN_SELCHANGE(kType, OnTypeChange)
ON_BN_CLICKED(kPercent, OnPercent)
ON_BN_CLICKED(kColor, OnColor)
END_MESSAGE_MAP()

CEditShadowDlg::CEditShadowDlg(CWnd* parent, CShadowValue* shadow) : CDialog(IDD, parent), m_pShadow(shadow) {}

// DDX_Control attaches the members on the first pass and does nothing once they have a window.
// Later UpdateData calls therefore only move the check box state to or from m_bRelative.
void CEditShadowDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kBlurLabel, m_BlurLabel);
    DDX_Control(pDX, kPercent, m_PercentButton);
    DDX_Control(pDX, kValueLabel, m_ValueLabel);
    DDX_Control(pDX, kType, m_TypeCombo);
    DDX_Control(pDX, kSkew, m_SkewEdit);
    DDX_Control(pDX, kPercentBox, m_PercentEdit);
    DDX_Control(pDX, kOffsetX, m_OffsetXEdit);
    DDX_Control(pDX, kOffsetY, m_OffsetYEdit);
    DDX_Control(pDX, kColor, m_ColorButton);
    DDX_Control(pDX, kBlurBox, m_BlurEdit);
    DDX_Check(pDX, kPercent, m_bRelative);
}

BOOL CEditShadowDlg::OnInitDialog()
{
    // Raised before any control is filled: setting a box sends EN_CHANGE, and OnBoxChange would
    // then write half-loaded controls back into the shadow.
    m_bInitializing = 1;
    CDialog::OnInitDialog();
    CShadowValue& v = *m_pShadow;
    m_OffsetXEdit.SetUnitType(kOffsetType);
    m_OffsetYEdit.SetUnitType(kOffsetType);
    m_bRelative = v.m_bRelative ? 1 : 0;
    if (m_bRelative) {
        m_fRelativeX = v.m_fRelativeX;
        m_fRelativeY = v.m_fRelativeY;
    } else {
        m_nAbsoluteX = v.m_nOffsetX;
        m_nAbsoluteY = v.m_nOffsetY;
    }
    showRelative(m_bRelative);

    m_PercentEdit.SetAttachSpin(FALSE);
    // The box starts with the brightness range, -100 to 100, and is narrowed below to 0 to 100 for
    // the two types that show a transparency.
    m_PercentEdit.SetSpinRange(-100, 100, 1, 0, FALSE);
    m_PercentEdit.SetFormat("%2.0f%%");
    if (v.m_nType == SHADOWVALUE_BRIGHTNESS) {
        m_fBrightness = float(v.m_nBrightness);
        m_PercentEdit.SetPos(m_fBrightness);
    } else {
        if (v.m_nType == SHADOWVALUE_SOFT || v.m_nType == SHADOWVALUE_TRANSPARENT) {
            m_fTransparency = float(v.m_nTransparency);
            m_PercentEdit.SetSpinRange(0, 100, 1, 0, FALSE);
        }
        m_PercentEdit.SetPos(m_fTransparency);
    }

    m_Preview.SubclassDlgItem(kPreview, this);
    m_Preview.m_pShadowValue = m_pShadow;
    m_ColorButton.SetColor(v.m_Color, FALSE);
    m_SkewEdit.SetSpinRange(-80, 80, 1, 0, TRUE);
    m_SkewEdit.SetFormat("%2.1f°");
    m_SkewEdit.SetPos(v.m_fSkew);
    m_BlurEdit.SetAttachSpin(FALSE);
    m_BlurEdit.SetUnitType(kBlurType);
    m_BlurEdit.SetValue(v.m_nBlur);

    // Remembered so that the first OnTypeChange knows which quantity the percentage box is
    // holding.
    m_nPrevIndex = IndexOfType(v.m_nType);
    m_TypeCombo.SetCurSel(m_nPrevIndex);
    m_Preview.Invalidate();
    updateVisibility();
    // The transfer made by CDialog::OnInitDialog ran before m_bRelative was read from the shadow,
    // so the check box has to be set again here.
    UpdateData(FALSE);
    m_bInitializing = 0;
    return TRUE;
}

// Switches both offset boxes between percentages and lengths, then fills them from the matching
// pair of members. Range and format go in before the value. Callers hold m_bInitializing, since
// filling the boxes raises change messages.
void CEditShadowDlg::showRelative(BOOL relative)
{
    for (CUnitEdit* box : {&m_OffsetXEdit, &m_OffsetYEdit}) {
        if (relative)
            box->SetFloatRange(-100, 100, 1, kRelativeFormat);
        else
            box->SetRange(-1000000, 1000000);
    }
    if (relative) {
        m_OffsetXEdit.SetPos(m_fRelativeX);
        m_OffsetYEdit.SetPos(m_fRelativeY);
    } else {
        m_OffsetXEdit.SetValue(m_nAbsoluteX);
        m_OffsetYEdit.SetValue(m_nAbsoluteY);
    }
}

// Works from the combo selection and not from the shadow, so OnTypeChange can call it before
// apply() has stored the new type.
void CEditShadowDlg::updateVisibility()
{
    const int index = m_TypeCombo.GetCurSel();
    CString label;
    label.LoadString(index == SHADOWINDEX_BRIGHTNESS ? kBrightnessText : kTransparencyText);
    m_ValueLabel.SetWindowText(label);
    const BOOL enable = index != SHADOWINDEX_NONE;
    m_OffsetXEdit.EnableWindow(enable);
    m_OffsetYEdit.EnableWindow(enable);
    m_SkewEdit.EnableWindow(enable);
    m_PercentEdit.EnableWindow(enable);
    m_BlurEdit.EnableWindow(enable);
    m_ColorButton.EnableWindow(enable);
    m_PercentButton.EnableWindow(enable);
    // The soft type shows all three groups: blur, percentage and colour. Transparent and
    // brightness show just the percentage, and the plain colour type just the colour button.
    const BOOL blur = index == SHADOWINDEX_SOFT;
    const BOOL percentage =
        index == SHADOWINDEX_BRIGHTNESS || index == SHADOWINDEX_TRANSPARENT || index == SHADOWINDEX_SOFT;
    const BOOL colour = index == SHADOWINDEX_COLOR || index == SHADOWINDEX_SOFT;
    // With no shadow the controls are disabled but keep the visibility of the previous type, so
    // the dialog does not lose part of its layout.
    if (index == SHADOWINDEX_NONE) return;
    show(m_BlurLabel, blur);
    show(m_BlurEdit, blur);
    show(m_ValueLabel, percentage);
    show(m_PercentEdit, percentage);
    show(m_ColorButton, colour);
}

// Passes the caller's shadow object itself, not a copy, to ReadShadowFields with the current
// controls. The preview points at the same object, so invalidating it is enough to show the
// change.
void CEditShadowDlg::apply()
{
    if (!m_pShadow || !m_TypeCombo.m_hWnd) return;
    UpdateData(TRUE);
    ReadShadowFields(*m_pShadow, m_TypeCombo.GetCurSel(), m_bRelative, m_SkewEdit, m_OffsetXEdit, m_OffsetYEdit,
                     m_ColorButton, m_PercentEdit, m_BlurEdit);
    m_Preview.Invalidate();
}

void CEditShadowDlg::OnBoxChange()
{
    if (m_bInitializing) return;
    apply();
}

// One percentage box serves two quantities, so each is parked in its own member while the other is
// shown. Going from brightness 30 to transparent stores 30 in m_fBrightness and shows
// m_fTransparency; going back shows 30 again.
void CEditShadowDlg::OnTypeChange()
{
    const int index = m_TypeCombo.GetCurSel();
    m_bInitializing = 1;
    // The combo already reports the new type here, so only m_nPrevIndex tells what the number
    // still in the box means.
    if (m_nPrevIndex == SHADOWINDEX_BRIGHTNESS)
        m_fBrightness = m_PercentEdit.GetPos();
    else if (m_nPrevIndex == SHADOWINDEX_TRANSPARENT || m_nPrevIndex == SHADOWINDEX_SOFT)
        m_fTransparency = m_PercentEdit.GetPos();
    // The range is set before the value, so a stored brightness of -40 does not meet the 0 to 100
    // range left by a transparency.
    if (index == SHADOWINDEX_BRIGHTNESS) {
        m_PercentEdit.SetSpinRange(-100, 100, 1, 0, FALSE);
        m_PercentEdit.SetPos(m_fBrightness);
    } else if (index == SHADOWINDEX_TRANSPARENT || index == SHADOWINDEX_SOFT) {
        m_PercentEdit.SetSpinRange(0, 100, 1, 0, FALSE);
        m_PercentEdit.SetPos(m_fTransparency);
    }
    m_bInitializing = 0;
    updateVisibility();
    // The change messages of the box were held back above, so the new type and value are stored by
    // this explicit call.
    apply();
    m_nPrevIndex = index;
}

void CEditShadowDlg::OnPercent()
{
    // Taken before UpdateData overwrites the member with the new check box state.
    const int wasRelative = m_bRelative;
    UpdateData(TRUE);
    if (m_bRelative == wasRelative) return;
    m_bInitializing = 1;
    // The boxes still hold the old unit at this point. If the box was just ticked they contain
    // lengths, so those are saved as the absolute pair before showRelative puts the percentages
    // in, and the other way round.
    if (m_bRelative) {
        m_nAbsoluteX = m_OffsetXEdit.GetValue();
        m_nAbsoluteY = m_OffsetYEdit.GetValue();
    } else {
        m_fRelativeX = m_OffsetXEdit.GetPos();
        m_fRelativeY = m_OffsetYEdit.GetPos();
    }
    showRelative(m_bRelative);
    m_bInitializing = 0;
    apply();
}

void CEditShadowDlg::OnColor()
{
    CSelectColorDlg dlg(this);
    // Leaving without a colour changes neither button nor shadow. Otherwise the button is updated
    // first, because apply() takes the colour from it.
    if (dlg.DoModal() != IDOK || !dlg.GetColor()) return;
    m_ColorButton.SetColor(CColor(DWORD(*dlg.GetColor())), FALSE);
    m_ColorButton.Invalidate();
    apply();
}
