// The Shadow page (template 1791): every control change reads all controls
// into the page shadow again, so the shadow is always what the page shows.
#include "galleries/style_pages.h"
#include "galleries/shadow_fields.h"
#include "galleries/style_values.h"

#include "controls/control_messages.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"

#include "style_page_parts.h"

// Keeps one heap-allocated shadow in step with a page of controls and exports it as a style.
// Changes in the type list, the edits, the percent button and the colour button end in
// ReadControls, which has ReadShadowFields fill the shadow and then repaints the preview.
// SetShadow works the other way, filling the controls from a given shadow and reading them back.
// While the page writes to its own edits m_bUpdating is set, so their change notifications do not
// read a half-filled page. Offsets and levels of a mode not on display wait in members.
IMPLEMENT_DYNCREATE(CShadowPage, CPropertyPage)

namespace {

constexpr UINT kShadowTemplate = 1791;
constexpr int kShadowPercent = 1365, kShadowLevelLabel = 1370, kShadowAngleLabel = 1368, kShadowBlurLabel = 1361,
              kShadowLevel = 1369, kShadowBlur = 1360, kShadowYLabel = 1374, kShadowXLabel = 1364, kShadowAngle = 1367,
              kShadowType = 1371, kShadowOffsetY = 1373, kShadowOffsetX = 1363, kShadowUse = 1372, kShadowApply = 1359,
              kShadowColor = 1362, kShadowPreview = 1366;
constexpr UINT kShadowBrightnessText = 2149, kShadowTransparencyText = 2150;
constexpr UINT kAngleBitmap = 1094;
constexpr int kOffsetUnitType = 9; // -1000000 to 1000000 micrometres
constexpr int kBlurUnitType = 10;  // 0 to 1000000 micrometres

} // namespace

CShadowPage::CShadowPage() : CStylePageBase(kShadowTemplate, 116, 3), m_pShadow(new CShadowValue) {}

CShadowPage::~CShadowPage()
{
    delete m_pShadow;
}

void CShadowPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kShadowPercent, m_PercentButton);
    DDX_Control(pDX, kShadowLevelLabel, m_LevelLabel);
    DDX_Control(pDX, kShadowAngleLabel, m_AngleLabel);
    DDX_Control(pDX, kShadowBlurLabel, m_BlurLabel);
    DDX_Control(pDX, kShadowLevel, m_LevelEdit);
    DDX_Control(pDX, kShadowBlur, m_BlurEdit);
    DDX_Control(pDX, kShadowYLabel, m_YLabel);
    DDX_Control(pDX, kShadowXLabel, m_XLabel);
    DDX_Control(pDX, kShadowAngle, m_AngleEdit);
    DDX_Control(pDX, kShadowType, m_TypeCombo);
    DDX_Control(pDX, kShadowOffsetY, m_OffsetYEdit);
    DDX_Control(pDX, kShadowOffsetX, m_OffsetXEdit);
    DDX_Control(pDX, kShadowUse, m_UseButton);
    DDX_Control(pDX, kShadowApply, m_ApplyButton);
    DDX_Control(pDX, kShadowColor, m_ColorButton);
    // DDX_Check works on an int, so the member passes through a local: it carries the state in
    // when the button is being set and brings it out when the button is being read.
    int relative = m_bRelative;
    DDX_Check(pDX, kShadowPercent, relative);
    m_bRelative = relative;
}

BOOL CShadowPage::OnInitDialog()
{
    // Setting ranges and values makes the edits send EN_CHANGE. The flag keeps those from reading
    // the page before the last edit is set up.
    m_bUpdating = TRUE;
    CPropertyPage::OnInitDialog();
    m_Preview.SubclassDlgItem(kShadowPreview, this);
    // A dropped shadow takes the same way in as one set by a caller, so controls, shadow and
    // preview agree afterwards.
    m_Preview.SetDropHandler([this](const CShadowValue& shadow) { SetShadow(&shadow); });
    m_ApplyButton.LoadBitmaps(stylepage::kApplyBitmap, stylepage::kBitmapMask);
    m_UseButton.LoadBitmaps(stylepage::kUseBitmap, stylepage::kBitmapMask);
    m_ColorButton.m_bDropDown = TRUE;
    m_ColorButton.SetColor(CColor(RGB(128, 128, 128)), FALSE);
    // Both edits start in length mode with the remembered lengths. ApplyOffsetMode gives them the
    // percent range when that mode is turned on.
    for (CUnitEdit* e : {&m_OffsetXEdit, &m_OffsetYEdit}) {
        e->SetUnitType(kOffsetUnitType, TRUE);
        e->SetValue(e == &m_OffsetXEdit ? m_nAbsX : m_nAbsY);
        e->SetAttachSpin(FALSE);
    }
    m_AngleEdit.SetSpinRange(-80, 80, 1, 0, TRUE);
    m_AngleEdit.SetAttachSpin(FALSE);
    m_AngleEdit.SetFormat("%2.1f°");
    m_AngleEdit.SetPos(0);
    m_LevelEdit.SetSpinRange(0, 100, 1, 0, TRUE);
    m_LevelEdit.SetAttachSpin(FALSE);
    m_LevelEdit.SetFormat("%2.0f%%");
    m_LevelEdit.SetPos(0);
    m_BlurEdit.SetUnitType(kBlurUnitType, TRUE);
    m_BlurEdit.SetValue(5000);
    m_BlurEdit.SetAttachSpin(FALSE);
    m_AngleLabel.CreateImageList(kAngleBitmap, 13, RGB(192, 192, 192));
    m_bUpdating = FALSE;
    // SetCurSel sends no CBN_SELCHANGE, so the type change is run by hand. It sets the level
    // range, shows the controls that belong to the type and makes the first full read.
    m_TypeCombo.SetCurSel(SHADOWINDEX_SOFT);
    OnTypeChanged();
    // The page owns the shadow and the preview borrows the pointer. Code that changes the shadow
    // therefore writes into *m_pShadow and must not swap the object for another.
    m_Preview.m_pShadowValue = m_pShadow;
    m_Preview.Invalidate();
    return TRUE;
}

BOOL CShadowPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Notifications handled here end with TRUE; the rest go on to the base class.
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == CBN_SELCHANGE && id == kShadowType) {
        OnTypeChanged();
        return TRUE;
    }
    if (code == EN_CHANGE) {
        switch (id) {
        case kShadowBlur: OnBlurChanged(); return TRUE;
        case kShadowOffsetX: OnOffsetXChanged(); return TRUE;
        case kShadowAngle: OnAngleChanged(); return TRUE;
        case kShadowLevel: OnLevelChanged(); return TRUE;
        case kShadowOffsetY: OnOffsetYChanged(); return TRUE;
        default: break;
        }
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case kShadowColor: OnColor(); return TRUE;
        case kShadowPercent: OnRelativeToggled(); return TRUE;
        case kShadowApply: OnApply(); return TRUE;
        case kShadowUse: OnUseFromObject(); return TRUE;
        default: break;
        }
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

BOOL CShadowPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COLORBUTTON_CHANGED) {
        OnColorButtonChanged(wParam, lParam);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}

void CShadowPage::OnOK()
{
    OnApply();
}

void CShadowPage::OnColorButtonChanged(WPARAM changed, LPARAM id)
{
    if (changed == 1 && id == kShadowColor) ReadControls();
}

// Every edit's change reads the whole shadow from the controls again, but
// not while the page fills them.
void CShadowPage::OnBlurChanged()
{
    if (!m_bUpdating) ReadControls();
}

void CShadowPage::OnOffsetXChanged()
{
    if (!m_bUpdating) ReadControls();
}

void CShadowPage::OnAngleChanged()
{
    if (!m_bUpdating) ReadControls();
}

void CShadowPage::OnLevelChanged()
{
    if (!m_bUpdating) ReadControls();
}

void CShadowPage::OnOffsetYChanged()
{
    if (!m_bUpdating) ReadControls();
}

void CShadowPage::ReadControls()
{
    // The flag m_bUpdating is not tested here but in the edit handlers, because SetShadow calls
    // this on purpose while the flag is still set. Without a window the shadow stays as it is.
    if (!m_hWnd) return;
    // The exchange comes first: m_bRelative has to match the percent button before it decides
    // which offset pair is read.
    UpdateData(TRUE);
    ReadShadowFields(*m_pShadow, m_TypeCombo.GetCurSel(), m_bRelative, m_AngleEdit, m_OffsetXEdit, m_OffsetYEdit,
                     m_ColorButton, m_LevelEdit, m_BlurEdit);
    m_Preview.Invalidate();
}

void CShadowPage::OnTypeChanged()
{
    const int index = m_TypeCombo.GetCurSel();
    const BOOL updating = m_bUpdating;
    m_bUpdating = TRUE;
    // One level edit serves three types with two ranges, so its value is put away under the type
    // being left before the range changes. With brightness at -40, a change to soft stores -40 in
    // m_fBrightness and shows m_fLevel in the range 0 to 100; going back to brightness shows -40
    // again. Transparent and soft share m_fLevel.
    if (m_nLastType == SHADOWINDEX_BRIGHTNESS)
        m_fBrightness = m_LevelEdit.GetPos();
    else if (m_nLastType == SHADOWINDEX_TRANSPARENT || m_nLastType == SHADOWINDEX_SOFT)
        m_fLevel = m_LevelEdit.GetPos();
    if (index == SHADOWINDEX_BRIGHTNESS) {
        m_LevelEdit.SetSpinRange(-100, 100, 1, 0, TRUE);
        m_LevelEdit.SetPos(m_fBrightness);
    } else if (index == SHADOWINDEX_TRANSPARENT || index == SHADOWINDEX_SOFT) {
        m_LevelEdit.SetSpinRange(0, 100, 1, 0, TRUE);
        m_LevelEdit.SetPos(m_fLevel);
    }
    m_bUpdating = updating;
    ShowShadowControls();
    ReadControls();
    // Moved on only now, since the code above needs the type that was selected before.
    m_nLastType = index;
    FocusMain();
}

void CShadowPage::ShowShadowControls()
{
    if (!m_hWnd) return;
    const int index = m_TypeCombo.GetCurSel();
    CString label;
    // The types without a level also load the transparency text, but the label is hidden for them
    // below.
    label.LoadString(index == SHADOWINDEX_BRIGHTNESS ? kShadowBrightnessText : kShadowTransparencyText);
    m_LevelLabel.SetWindowText(label);
    const BOOL any = index != SHADOWINDEX_NONE;
    for (CWnd* w : std::initializer_list<CWnd*>{&m_XLabel, &m_YLabel, &m_OffsetXEdit, &m_OffsetYEdit, &m_AngleLabel,
                                                &m_AngleEdit, &m_PercentButton})
        stylepage::show(*w, any);
    const BOOL level = index == SHADOWINDEX_BRIGHTNESS || index == SHADOWINDEX_TRANSPARENT || index == SHADOWINDEX_SOFT;
    stylepage::show(m_LevelLabel, level);
    stylepage::show(m_LevelEdit, level);
    stylepage::show(m_BlurLabel, index == SHADOWINDEX_SOFT);
    stylepage::show(m_BlurEdit, index == SHADOWINDEX_SOFT);
    stylepage::show(m_ColorButton, index == SHADOWINDEX_COLOR || index == SHADOWINDEX_SOFT);
}

void CShadowPage::OnRelativeToggled()
{
    ApplyOffsetMode();
    ReadControls();
    FocusMain();
}

void CShadowPage::ApplyOffsetMode()
{
    const BOOL updating = m_bUpdating;
    m_bUpdating = TRUE;
    // The percent button is the source of the mode, so a caller that sets m_bRelative itself must
    // first push it to the button with UpdateData(FALSE).
    UpdateData(TRUE);
    // m_bShowsPercent says what the edits hold now, m_bRelative what they are to hold. Old
    // contents are saved only when the two differ; otherwise percents would be stored as lengths.
    // Checking the button with offsets 2000 and 1000 saves these in m_nAbsX and m_nAbsY and shows
    // the remembered percents, and unchecking it saves the percents and brings 2000 and 1000 back.
    const BOOL showsPercent = m_bShowsPercent;
    m_bShowsPercent = m_bRelative;
    if (m_bRelative) {
        if (!showsPercent) {
            m_nAbsX = m_OffsetXEdit.GetValue();
            m_nAbsY = m_OffsetYEdit.GetValue();
        }
        for (CUnitEdit* e : {&m_OffsetXEdit, &m_OffsetYEdit}) e->SetFloatRange(-100, 100, 1, "%3.0f%%");
        m_OffsetXEdit.SetPos(m_fRelX);
        m_OffsetYEdit.SetPos(m_fRelY);
    } else {
        if (showsPercent) {
            m_fRelX = m_OffsetXEdit.GetPos();
            m_fRelY = m_OffsetYEdit.GetPos();
        }
        for (CUnitEdit* e : {&m_OffsetXEdit, &m_OffsetYEdit}) e->SetRange(-1000000, 1000000);
        m_OffsetXEdit.SetValue(m_nAbsX);
        m_OffsetYEdit.SetValue(m_nAbsY);
    }
    // Puts back the value found rather than FALSE, because SetShadow calls this in the middle of
    // its own filling and still needs the guard afterwards.
    m_bUpdating = updating;
}

void CShadowPage::OnColor()
{
    IUnknown* document = nullptr;
    // The document serves only as a check that one is active, and its reference is given back at
    // once. Without one no colour is asked for.
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IUnknown)) || !document) return;
    document->Release();
    COLORREF chosen = 0;
    // When the dialog is cancelled, or no selectColor is installed, the button keeps its colour.
    // The controls are read again either way.
    if (GalleryDialogs().selectColor && GalleryDialogs().selectColor(this, &chosen)) {
        m_ColorButton.SetColor(CColor(chosen), FALSE);
        m_ColorButton.Invalidate();
    }
    ReadControls();
    FocusMain();
}

void CShadowPage::SetShadow(const CShadowValue* shadow)
{
    if (!shadow) return;
    CShadowValue& v = *m_pShadow;
    // Before the page has a window there are no controls to fill, so the value is just copied.
    if (!m_hWnd) {
        v = *shadow;
        return;
    }
    m_bUpdating = TRUE;
    v.m_nType = shadow->m_nType;
    v.m_fSkew = shadow->m_fSkew;
    m_AngleEdit.SetPos(v.m_fSkew);
    v.m_bRelative = shadow->m_bRelative;
    m_bRelative = shadow->m_bRelative ? TRUE : FALSE;
    if (m_bRelative) {
        v.m_fRelativeX = m_fRelX = shadow->m_fRelativeX;
        v.m_fRelativeY = m_fRelY = shadow->m_fRelativeY;
    } else {
        v.m_nOffsetX = m_nAbsX = shadow->m_nOffsetX;
        v.m_nOffsetY = m_nAbsY = shadow->m_nOffsetY;
    }
    // ApplyOffsetMode reads the mode from the percent button, so the button must show the new mode
    // before that call.
    UpdateData(FALSE);
    // The edits stylepage::show the offsets just stored, whatever they showed before.
    const float relX = m_fRelX, relY = m_fRelY;
    // When the mode changes, ApplyOffsetMode saves the edits' old contents over the members of the
    // mode being left. These copies undo that: going from percent to lengths, for instance,
    // m_fRelX gets back the value it had before the call.
    const int absX = m_nAbsX, absY = m_nAbsY;
    ApplyOffsetMode();
    m_fRelX = relX;
    m_fRelY = relY;
    m_nAbsX = absX;
    m_nAbsY = absY;
    if (m_bRelative) {
        m_OffsetXEdit.SetPos(m_fRelX);
        m_OffsetYEdit.SetPos(m_fRelY);
    } else {
        m_OffsetXEdit.SetValue(m_nAbsX);
        m_OffsetYEdit.SetValue(m_nAbsY);
    }
    int index = SHADOWINDEX_NONE;
    switch (shadow->m_nType) {
    case SHADOWVALUE_COLOR:
        index = SHADOWINDEX_COLOR;
        v.m_Color = shadow->m_Color;
        m_ColorButton.SetColor(v.m_Color, FALSE);
        break;
    case SHADOWVALUE_BRIGHTNESS:
        index = SHADOWINDEX_BRIGHTNESS;
        // The range goes in before the value, as the edit may still have the 0 to 100 of another
        // type, where a brightness of -40 has no place.
        m_LevelEdit.SetSpinRange(-100, 100, 1, 0, TRUE);
        v.m_nBrightness = shadow->m_nBrightness;
        m_LevelEdit.SetPos(float(v.m_nBrightness));
        break;
    case SHADOWVALUE_TRANSPARENT:
        index = SHADOWINDEX_TRANSPARENT;
        m_LevelEdit.SetSpinRange(0, 100, 1, 0, TRUE);
        v.m_nTransparency = shadow->m_nTransparency;
        m_LevelEdit.SetPos(float(v.m_nTransparency));
        break;
    case SHADOWVALUE_SOFT:
        index = SHADOWINDEX_SOFT;
        m_LevelEdit.SetSpinRange(0, 100, 1, 0, TRUE);
        v.m_nTransparency = shadow->m_nTransparency;
        m_LevelEdit.SetPos(float(v.m_nTransparency));
        v.m_nBlur = shadow->m_nBlur;
        m_BlurEdit.SetValue(v.m_nBlur);
        v.m_Color = shadow->m_Color;
        m_ColorButton.SetColor(v.m_Color, FALSE);
        break;
    default: break;
    }
    m_ColorButton.Invalidate();
    // The selection must stand before ReadControls, which derives the stored type from the list
    // index.
    m_TypeCombo.SetCurSel(index);
    ShowShadowControls();
    ReadControls();
    // The level now in the edit belongs to this type. With the index recorded, the next
    // OnTypeChanged puts that level away under the right member.
    m_nLastType = index;
    m_Preview.Invalidate();
    m_bUpdating = FALSE;
}

void CShadowPage::SetShadowFromStyle(int styleId, IUnknown* document)
{
    if (styleId == -1) {
        CShadowValue none;
        none.m_nType = SHADOWVALUE_NONE;
        SetShadow(&none);
    }
    StyleValue value{};
    if (LoadDocumentStyle(document, styleId, &value) == 1) {
        // SetShadow copies what it needs, so the loaded style can be freed straight after it.
        if (value.kind == STYLEVALUE_SHADOW) SetShadow(static_cast<CShadowValue*>(value.object));
        FreeStyleValue(&value);
    }
}

int CShadowPage::ExportShadowStyle(void* sender, void* transfer, void* flags, int* result)
{
    if (m_hWnd) UpdateData(TRUE);
    // Before the list exists the type stored in the shadow decides. No shadow is reported as -1,
    // and no style is created for it.
    const BOOL none = m_TypeCombo.m_hWnd ? m_TypeCombo.GetCurSel() == SHADOWINDEX_NONE : m_pShadow->m_nType == 0;
    if (none) {
        if (result) *result = -1;
        return 0;
    }
    LONG id = -1;
    m_pShadow->CreateStyleTransport(static_cast<IUnknown*>(sender), transfer, DWORD(reinterpret_cast<uintptr_t>(flags)),
                                    &id);
    if (result) *result = int(id);
    return 0;
}

int CShadowPage::ExportGalleryStyle(int kind, void* sender, void* transfer, void* flags, int* result)
{
    // Another kind returns 0 and leaves *result untouched.
    return kind == 13 ? ExportShadowStyle(sender, transfer, flags, result) : 0;
}
