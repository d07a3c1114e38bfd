// The colour mixer (see color_mixer.h). The screens here are true colour:
// no palette is realised on activation or on a palette change.
#include "controls/color_mixer.h"

#include "control_helpers.h"

#include "kbl32c.h"

#include "kmf/runtime/color.h"
#include "kmf/runtime/reg_settings.h"
#include "mfc/app.h"
#include "win/user.h"

#include <algorithm>
#include <climits>

namespace {

// Shared by the load in OnCreate and the save in EndMixer. Both must use the same key and value
// name, or the mixer no longer reopens on the page it was left on.
constexpr const char* kMixerKey = "Dialogs\\Mixcolor";
constexpr UINT kCaptionColors = 1921, kCloseText = 2050;
constexpr UINT kPalettePartTemplate = 1764;
constexpr UINT kApplyId = 12321;

// Read once for each sheet, in OnInitDialog, so a maker registered while a mixer is open takes
// effect at the next opening. With no maker the sheet keeps its own width and has no palette part.
MixerPalettePartMaker g_partMaker = nullptr;
void (*g_refresh)(int) = nullptr;
// Points at a local object of ShowColorMixer, so it is set just before the modal run and cleared
// right after it. Callers must not keep the pointer beyond that.
CMixColor* g_running = nullptr;

} // namespace

void SetMixerPalettePartMaker(MixerPalettePartMaker maker)
{
    g_partMaker = maker;
}

void SetMixerPaletteRefresh(void (*refresh)(int))
{
    g_refresh = refresh;
}

void MixerRefreshPalette(int palette)
{
    if (g_refresh) g_refresh(palette);
}

// ---- the swatch ---------------------------------------------------------------------------

void CColorSwatch::paintHalf(HDC dc, bool left)
{
    CRect r;
    GetClientRect(&r);
    const int w = r.Width(), h = r.Height();
    // The brush belongs to this call and has to be selected out of the DC before it is deleted.
    // The black pen is a stock object and needs no deleting.
    HBRUSH brush = ::CreateSolidBrush(left ? m_crLeft : m_crRight);
    HGDIOBJ oldBrush = ::SelectObject(dc, brush);
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    // Rectangle leaves out its right and bottom edge, so the halves meet in one shared column.
    // With w = 40 the left one covers columns 0 to 19 and the right one 19 to 39, and the two
    // outlines fall together as a single dividing line.
    if (left)
        ::Rectangle(dc, 0, 0, w / 2, h);
    else
        ::Rectangle(dc, w / 2 - 1, 0, w, h);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(brush);
}

void CColorSwatch::SetLeftColor(COLORREF colour)
{
    m_crLeft = colour;
    // Without a window the colour is just remembered and the next WM_PAINT shows it. With one,
    // this half is painted directly and the other half is left untouched.
    if (!m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    paintHalf(dc, true);
    ::ReleaseDC(m_hWnd, dc);
}

void CColorSwatch::SetRightColor(COLORREF colour)
{
    m_crRight = colour;
    if (!m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    paintHalf(dc, false);
    ::ReleaseDC(m_hWnd, dc);
}

BOOL CColorSwatch::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // BeginPaint and EndPaint validate the update region; without them Windows would keep sending
    // WM_PAINT. Both halves are drawn from the stored colours, so nothing depends on what was on
    // screen before.
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        paintHalf(dc, true);
        paintHalf(dc, false);
        ::EndPaint(m_hWnd, &ps);
        *pResult = 0;
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- the model pages ----------------------------------------------------------------------

CColorModelPage::CColorModelPage(UINT templateId) : CPropertyPage(templateId) {}

CColorModelPage::~CColorModelPage()
{
    // Both are made in OnInitDialog. The model control is not freed here: it belongs to the
    // derived page, whose destructor runs before this one.
    delete m_pSwatch;
    delete m_pWorkColor;
}

// Found through the parent window on each call, not stored. The result is null before the page has
// a window or when its parent is no CMixColor, so callers have to test it.
CMixColor* CColorModelPage::Sheet() const
{
    return m_hWnd ? dynamic_cast<CMixColor*>(CWnd::FromHandle(::GetParent(m_hWnd))) : nullptr;
}

void CColorModelPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    // The index i ties four things together: EditIds, Component, ReadColor and WriteColor must
    // list the components in the same order, or an edit would show and change the wrong part of
    // the colour.
    for (int i = 0; i < ComponentCount(); ++i) DDX_Control(pDX, int(EditIds()[i]), Component(i));
}

BOOL CColorModelPage::OnInitDialog()
{
    // What the page's creation makes: the swatch, the working colour and the
    // model control (the page's window is taken over only at this point).
    m_pSwatch = new CColorSwatch;
    // Created with no size, because its place comes from a frame control of the dialog template
    // and is worked out further down.
    m_pSwatch->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 0xFFFF);
    m_pWorkColor = new CColor(RGB(0, 0, 0));
    m_bUpdating = 0;
    createModelCtrl();
    if (ModelCtrl() && ModelCtrl()->m_hWnd) ModelCtrl()->ShowWindow(SW_SHOW);

    // The base call runs DoDataExchange, which attaches the spin edits to their windows. The
    // ranges and positions below can therefore be set only after it.
    CPropertyPage::OnInitDialog();
    if (CWnd* apply = GetDlgItem(kApplyButton)) {
        apply->EnableWindow(TRUE);
        apply->SetFocus();
    }
    // The frame's rectangle comes in screen coordinates, while a child window is placed in its
    // parent's client coordinates, hence the two conversions. If the template has no such frame,
    // the swatch keeps its zero size.
    if (HWND frame = ::GetDlgItem(m_hWnd, int(m_nSwatchFrame))) {
        RECT r;
        ::GetWindowRect(frame, &r);
        POINT tl{r.left, r.top}, br{r.right, r.bottom};
        ::ScreenToClient(m_hWnd, &tl);
        ::ScreenToClient(m_hWnd, &br);
        ::SetWindowPos(m_pSwatch->m_hWnd, nullptr, tl.x, tl.y, br.x - tl.x, br.y - tl.y, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Setting an edit can raise EN_CHANGE. While this flag is up onEditChange returns at once, so
    // the zeros written here do not reach the sheet as a colour chosen by the user.
    m_bUpdating = 1;
    for (int i = 0; i < ComponentCount(); ++i) {
        CSpinEdit& e = Component(i);
        // A component counts as a hue purely because its maximum is 360, so changing what
        // ComponentMaximum returns also changes the arguments passed to SetSpinRange.
        const bool hue = ComponentMaximum(i) == 360;
        e.SetSpinRange(0, float(ComponentMaximum(i)), 1, hue ? 1.0f : 0.0f, FALSE);
        e.SetFormat("%3.0f");
        e.SetPos(0);
    }
    m_bUpdating = 0;
    return TRUE;
}

// Writes the working colour into the edits and the left half of the swatch. Callers raise
// m_bUpdating first, since the edits would otherwise report the new values as user input. The
// right half is refreshed only on request: SetColor passes FALSE because SetMixColor has already
// set it.
void CColorModelPage::showWorkColor(BOOL rightFromSheet)
{
    // Four slots are enough for CMYK, the largest model here; the pages with three components
    // leave the last one unused.
    int values[4] = {};
    ReadColor(*m_pWorkColor, values);
    for (int i = 0; i < ComponentCount(); ++i) Component(i).SetPos(float(values[i]));
    if (m_pSwatch) {
        m_pSwatch->SetLeftColor(COLORREF(m_pWorkColor->GetRGB(1)));
        if (rightFromSheet)
            if (CMixColor* sheet = Sheet(); sheet && sheet->GetReferenceColor())
                m_pSwatch->SetRightColor(COLORREF(sheet->GetReferenceColor()->GetRGB(1)));
    }
}

// Each page has its own working colour, so a mix moves from page to page by way of the sheet: the
// page being left has stored it with SetCurrentColor, and the one being shown copies it here. As
// long as the sheet reports no change, the page keeps what it has.
BOOL CColorModelPage::OnSetActive()
{
    const BOOL ok = CPropertyPage::OnSetActive();
    CMixColor* sheet = Sheet();
    if (!ok || !sheet || !sheet->IsColorChanged() || !m_pWorkColor) return ok;
    *m_pWorkColor = *sheet->GetColor();
    // Only the page's copy is converted to its model; the sheet's colour stays as the last writer
    // left it.
    ConvertToModel(*m_pWorkColor);
    m_bUpdating = 1;
    showWorkColor(TRUE);
    if (ModelCtrl()) ModelCtrl()->SetColor(m_pWorkColor);
    m_bUpdating = 0;
    return ok;
}

// Takes a colour pushed down by the sheet. It marks the sheet as changed but does not hand the
// colour back, since SetMixColor passes the sheet's own current colour.
void CColorModelPage::SetColor(CColor* colour)
{
    if (!colour || !m_pWorkColor) return;
    m_bUpdating = 1;
    *m_pWorkColor = *colour;
    ConvertToModel(*m_pWorkColor);
    showWorkColor(FALSE);
    if (CMixColor* sheet = Sheet()) sheet->SetColorChanged(1);
    if (ModelCtrl()) ModelCtrl()->SetColor(m_pWorkColor);
    m_bUpdating = 0;
}

// Last step of a drag in the model control. The control has already written the edits through
// WriteComponents and drawn itself, so the colour goes only upwards, to the sheet; pushing it back
// to the control would redraw it needlessly.
void CColorModelPage::OnControlColor(CColor* colour)
{
    if (!colour || !m_pWorkColor) return;
    *m_pWorkColor = *colour;
    if (CMixColor* sheet = Sheet()) sheet->SetCurrentColor(m_pWorkColor);
}

void CColorModelPage::SetSwatchRight(COLORREF colour)
{
    if (m_pSwatch) m_pSwatch->SetRightColor(colour);
}

void CColorModelPage::ShowMixedColor(COLORREF rgb)
{
    if (m_pSwatch) m_pSwatch->SetLeftColor(rgb);
}

// Surplus values are dropped if the control sends more than the page has edits. The method does
// not raise m_bUpdating itself; notifyHost does so around the call.
void CColorModelPage::WriteComponents(const double* values, int count)
{
    for (int i = 0; i < count && i < ComponentCount(); ++i) Component(i).SetPos(float(values[i]));
}

void CColorModelPage::onEditChange(int index)
{
    // Stops the echo when the page or the control fills the edits itself, and covers notices that
    // arrive before the working colour exists.
    if (m_bUpdating || !m_pWorkColor) return;
    // A spin being dragged changes the colour at its release.
    if (Component(index).IsSpinTracking()) return;
    int values[4] = {};
    // All components are read, not just the changed one, because WriteColor sets a whole colour.
    // The cast drops any fraction, so 99.7 counts as 99.
    for (int i = 0; i < ComponentCount(); ++i) values[i] = int(Component(i).GetPos());
    WriteColor(*m_pWorkColor, values);
    if (m_pSwatch) m_pSwatch->SetLeftColor(COLORREF(m_pWorkColor->GetRGB(1)));
    if (CMixColor* sheet = Sheet()) sheet->SetCurrentColor(m_pWorkColor);
    m_bUpdating = 1;
    // The control moves its marks and repaints but sends nothing back from SetColor, so the round
    // from edit to sheet to control ends here.
    if (ModelCtrl()) ModelCtrl()->SetColor(m_pWorkColor);
    m_bUpdating = 0;
}

// Makes the working colour the new reference: the right half of the swatch takes it over at once,
// and the sheet stores it and passes it to the palette part. ApplyToPalette also writes the
// reference's name into the working colour.
void CColorModelPage::OnApplyButton()
{
    if (!m_pWorkColor) return;
    SetSwatchRight(COLORREF(m_pWorkColor->GetRGB(1)));
    if (CMixColor* sheet = Sheet()) sheet->ApplyToPalette(m_pWorkColor);
}

// Ends the whole sheet through EndMixer, so the active page number is saved on this way out too.
void CColorModelPage::OnCancel()
{
    if (CMixColor* sheet = Sheet()) sheet->EndMixer(1);
}

BOOL CColorModelPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND) {
        const UINT id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == kApplyButton && code == BN_CLICKED) {
            OnApplyButton();
            *pResult = 0;
            return TRUE;
        }
        // An EN_CHANGE from an edit that is not in EditIds falls through to the base class.
        if (code == EN_CHANGE)
            for (int i = 0; i < ComponentCount(); ++i)
                if (EditIds()[i] == id) {
                    onEditChange(i);
                    *pResult = 0;
                    return TRUE;
                }
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}

// RGB

CPaleteRGB::CPaleteRGB() : CColorModelPage(1763)
{
    m_nSwatchFrame = 1137;
}

CPaleteRGB::~CPaleteRGB()
{
    delete m_pModelCtrl;
}

const UINT* CPaleteRGB::EditIds() const
{
    // Red, green, blue, as in ReadColor and WriteColor. The order carries meaning and the ids must
    // not be sorted.
    static const UINT ids[] = {1153, 1149, 1146};
    return ids;
}

void CPaleteRGB::createModelCtrl()
{
    m_pModelCtrl = new CRGBModelCtrl;
    // The control gets this page as its parent window and later finds its host through that
    // parent, so it must be created directly in the page.
    m_pModelCtrl->CreateIn(this, CRGBModelCtrl::kId);
}

void CPaleteRGB::ReadColor(CColor& colour, int* values)
{
    values[0] = colour.GetRed();
    values[1] = colour.GetGreen();
    values[2] = colour.GetBlue();
}

void CPaleteRGB::WriteColor(CColor& colour, const int* values)
{
    // The casts keep the low eight bits and do not clamp: 256 would turn into 0. The values have
    // to lie within 0 to 255 already.
    colour.SetRGB(BYTE(values[0]), BYTE(values[1]), BYTE(values[2]));
}

void CPaleteRGB::ConvertToModel(CColor& colour)
{
    colour.ConvertToRGB();
}

// CMYK

CPaleteCMYK::CPaleteCMYK() : CColorModelPage(1760)
{
    m_nSwatchFrame = 1134;
}

CPaleteCMYK::~CPaleteCMYK()
{
    delete m_pModelCtrl;
}

const UINT* CPaleteCMYK::EditIds() const
{
    static const UINT ids[] = {1148, 1152, 1155, 1145};
    return ids;
}

void CPaleteCMYK::createModelCtrl()
{
    m_pModelCtrl = new CCMYKModelCtrl;
    m_pModelCtrl->CreateIn(this, CCMYKModelCtrl::kId);
}

void CPaleteCMYK::ReadColor(CColor& colour, int* values)
{
    values[0] = colour.GetCyan();
    values[1] = colour.GetMagenta();
    values[2] = colour.GetYellow();
    values[3] = colour.GetBlack();
}

void CPaleteCMYK::WriteColor(CColor& colour, const int* values)
{
    colour.SetCMYK(BYTE(values[0]), BYTE(values[1]), BYTE(values[2]), BYTE(values[3]));
}

void CPaleteCMYK::ConvertToModel(CColor& colour)
{
    colour.ConvertToCMYK();
}

// Moves the grey shared by the three inks into black. Cyan 60, magenta 40, yellow 70 and black 20
// have a grey of 40, giving 20, 0, 30 and 60. With black at 80 there is room for only 20 more,
// giving 40, 20, 50 and 100.
void CPaleteCMYK::OnGreyToBlack()
{
    const int cyan = int(m_Cyan.GetPos()), magenta = int(m_Magenta.GetPos()), yellow = int(m_Yellow.GetPos());
    const int black = int(m_Black.GetPos());
    const int grey = std::min({cyan, magenta, yellow});
    const int newBlack = std::min(100, black + grey);
    // The part black could really take up, at most grey. Subtracting this and not grey keeps the
    // total ink of each colour, and none can fall below zero.
    const int d = newBlack - black;
    // m_bUpdating is left down here, so change notices from the edits go on to onEditChange; that
    // is the way the new mix reaches the colour and the sheet.
    m_Black.SetPos(float(newBlack));
    m_Cyan.SetPos(float(cyan - d));
    m_Magenta.SetPos(float(magenta - d));
    m_Yellow.SetPos(float(yellow - d));
}

BOOL CPaleteCMYK::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND && LOWORD(wParam) == kGreyToBlackButton && HIWORD(wParam) == BN_CLICKED) {
        OnGreyToBlack();
        *pResult = 0;
        return TRUE;
    }
    // Passes on to CColorModelPage, not CPropertyPage, because the Apply button and the edits are
    // handled there.
    return CColorModelPage::OnWndMsg(message, wParam, lParam, pResult);
}

// HSB

CPaleteHSB::CPaleteHSB() : CColorModelPage(1761)
{
    m_nSwatchFrame = 1135;
}

CPaleteHSB::~CPaleteHSB()
{
    delete m_pModelCtrl;
}

const UINT* CPaleteHSB::EditIds() const
{
    static const UINT ids[] = {1150, 1154, 1147};
    return ids;
}

void CPaleteHSB::createModelCtrl()
{
    m_pModelCtrl = new CHSBModelCtrl;
    m_pModelCtrl->CreateIn(this, CHSBModelCtrl::kId);
}

void CPaleteHSB::ReadColor(CColor& colour, int* values)
{
    values[0] = colour.GetHue();
    values[1] = colour.GetSaturation();
    values[2] = colour.GetBrightness();
}

void CPaleteHSB::WriteColor(CColor& colour, const int* values)
{
    // A hue reaches 360 and does not fit a BYTE, where it would wrap to 104; hence the wider type
    // for this one component.
    colour.SetHSB((unsigned short)values[0], BYTE(values[1]), BYTE(values[2]));
}

void CPaleteHSB::ConvertToModel(CColor& colour)
{
    colour.ConvertToHSB();
}

// HSL

CPaleteHSL::CPaleteHSL() : CColorModelPage(1762)
{
    m_nSwatchFrame = 1136;
}

CPaleteHSL::~CPaleteHSL()
{
    delete m_pModelCtrl;
}

const UINT* CPaleteHSL::EditIds() const
{
    // Two of these ids also appear on the HSB page. That causes no clash, as each page looks its
    // controls up in its own window.
    static const UINT ids[] = {1150, 1154, 1151};
    return ids;
}

void CPaleteHSL::createModelCtrl()
{
    m_pModelCtrl = new CHSLModelCtrl;
    m_pModelCtrl->CreateIn(this, CHSLModelCtrl::kId);
}

void CPaleteHSL::ReadColor(CColor& colour, int* values)
{
    // HSL saturation is a different quantity from HSB saturation, so the HSL getters must not be
    // swapped for the plain ones.
    values[0] = colour.GetHSLHue();
    values[1] = colour.GetHSLSaturation();
    values[2] = colour.GetHSLLumidity();
}

void CPaleteHSL::WriteColor(CColor& colour, const int* values)
{
    colour.SetHSL((unsigned short)values[0], BYTE(values[1]), BYTE(values[2]));
}

void CPaleteHSL::ConvertToModel(CColor& colour)
{
    colour.ConvertToHSL();
}

// ---- the sheet ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMixColor, CPropertySheet)

CMixColor::CMixColor(int nPalette, int nColor, unsigned int caption, CWnd* parent, unsigned int startPage,
                     CColor* colour)
    : CPropertySheet(kdrawctl::ResourceText(caption), parent, startPage)
{
    construct(nPalette, nColor, colour);
}

CMixColor::CMixColor(int nPalette, int nColor, const char* caption, CWnd* parent, unsigned int startPage,
                     CColor* colour)
    : CPropertySheet(caption, parent, startPage)
{
    construct(nPalette, nColor, colour);
}

void CMixColor::construct(int nPalette, int nColor, CColor* colour)
{
    // The order of these calls gives the pages their numbers: 0 RGB, 1 CMYK, 2 HSB, 3 HSL. The
    // number is stored in the registry, so reordering would make an old stored value open another
    // page.
    AddPage(&m_rgb);
    AddPage(&m_cmyk);
    AddPage(&m_hsb);
    AddPage(&m_hsl);
    m_nStartPalette = nPalette;
    m_nStartColor = nColor;
    // Not a copy: the mixer writes into the caller's object, which must outlive the sheet and is
    // not deleted by it. The reference colour below is the sheet's own copy, black when no colour
    // is given.
    m_pCurrentColor = colour;
    m_pReferenceColor = new CColor(colour ? *colour : CColor(RGB(0, 0, 0)));
    m_bColorChanged = 0;
}

CMixColor::~CMixColor()
{
    delete m_pReferenceColor;
    delete m_pPalettePage;
}

INT_PTR CMixColor::DoModal()
{
    // The sheet's window is made inside the run and becomes this object's
    // only once its start page shows: WM_CREATE never reaches the object,
    // so what the creation does comes first.
    if (OnCreate(nullptr) == -1) return -1;
    return CPropertySheet::DoModal();
}

int CMixColor::OnCreate(LPCREATESTRUCTA lpcs)
{
    // The page the last mixer ended on comes first; a stored value outside
    // the four pages opens the RGB page.
    const int stored = LoadRegInt(kMixerKey, "page", 0, INT_MIN, INT_MAX, 0);
    const int page = stored >= 0 && stored <= 3 ? stored : 0;
    // Called from DoModal there is no window yet, so the page goes into the sheet header. This
    // replaces the start page given to the constructor.
    if (m_hWnd)
        SetActivePage(page);
    else
        m_psh.nStartPage = UINT(page);
    if (lpcs && CPropertySheet::OnCreate(lpcs) == -1) return -1;
    m_bColorChanged = 0;
    return 0;
}

CColorModelPage* CMixColor::ActiveModelPage() const
{
    return dynamic_cast<CColorModelPage*>(GetActivePage());
}

BOOL CMixColor::OnInitDialog()
{
    const BOOL result = CPropertySheet::OnInitDialog();
    GetWindowRect(&m_rcInitial);
    if (g_partMaker) {
        m_pPalettePage = g_partMaker();
        // A part that cannot create its window is dropped at once, so a non-null pointer
        // afterwards means a usable part.
        if (m_pPalettePage && !m_pPalettePage->CreatePart(this)) {
            delete m_pPalettePage;
            m_pPalettePage = nullptr;
        }
    }
    // Turns 173 by 155 dialog units into pixels for the sheet's font, so the part scales with the
    // text.
    RECT part{0, 0, 173, 155};
    ::MapDialogRect(m_hWnd, &part);
    const int width = m_rcInitial.right - m_rcInitial.left, height = m_rcInitial.bottom - m_rcInitial.top;
    // The sheet grows by the width of the part, which is then placed 7 pixels left of the old
    // width. With a sheet of 400 and a part of 260, the sheet becomes 660 wide and the part starts
    // at 393.
    if (m_pPalettePage) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, width + part.right, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::SetWindowPos(m_pPalettePage->m_hWnd, nullptr, width - 7, 0, part.right, part.bottom,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        m_pPalettePage->ShowWindow(SW_SHOW);
    }
    // Centred only after the widening, which keeps the top left corner in place and would leave
    // the sheet off centre.
    CenterWindow();
    // This is the property sheet's standard Apply button. It is hidden because each page has its
    // own.
    m_pApplyButton = GetDlgItem(kApplyId);
    if (m_pApplyButton) m_pApplyButton->ShowWindow(SW_HIDE);
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->ShowWindow(SW_HIDE);
    if (CWnd* ok = GetDlgItem(IDOK)) ok->SetWindowText(kdrawctl::ResourceText(kCloseText));
    return result;
}

// Sets the reference colour in any case, and the current one as well unless keepCurrent is
// nonzero. The active page then shows the given colour on the right and mixes on from the current
// colour, be it new or kept.
void CMixColor::SetMixColor(CColor* colour, int keepCurrent)
{
    if (!colour) return;
    *m_pReferenceColor = *colour;
    if (!keepCurrent && m_pCurrentColor) {
        *m_pCurrentColor = *colour;
        m_bColorChanged = 1;
    }
    if (CColorModelPage* page = ActiveModelPage()) {
        page->SetSwatchRight(COLORREF(colour->GetRGB(1)));
        if (m_pCurrentColor) page->SetColor(m_pCurrentColor);
    }
}

void CMixColor::SetCurrentColor(CColor* colour)
{
    if (!colour || !m_pCurrentColor) return;
    *m_pCurrentColor = *colour;
    m_bColorChanged = 1;
}

void CMixColor::ApplyToPalette(CColor* colour)
{
    if (!colour) return;
    // The name has to be taken over before the next line overwrites the reference; otherwise the
    // palette colour would lose its name when it is replaced.
    colour->SetName(m_pReferenceColor->GetName());
    *m_pReferenceColor = *colour;
    if (m_pCurrentColor) *m_pCurrentColor = *colour;
    if (m_pPalettePage && m_pCurrentColor) m_pPalettePage->ReplaceSelectedColor(m_pCurrentColor);
}

void CMixColor::EndMixer(int code)
{
    // Saved before the dialog ends, while the sheet can still tell which page is active.
    SaveRegInt(kMixerKey, "page", GetActiveIndex(), 0);
    if (m_hWnd) ::EndDialog(m_hWnd, code);
}

BOOL CMixColor::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_ACTIVATE:
        OnActivate(LOWORD(wParam), lParam ? CWnd::FromHandle(reinterpret_cast<HWND>(lParam)) : nullptr, HIWORD(wParam));
        break; // the sheet's own activation follows
    case WM_QUERYNEWPALETTE: *pResult = OnQueryNewPalette(); return TRUE;
    case WM_PALETTECHANGED:
        OnPaletteChanged(wParam ? CWnd::FromHandle(reinterpret_cast<HWND>(wParam)) : nullptr);
        *pResult = 0;
        return TRUE;
    default: break;
    }
    return CPropertySheet::OnWndMsg(message, wParam, lParam, pResult);
}

// WM_ACTIVATE comes on losing activation as well as on gaining it, and the active page is
// repainted with its background in both cases.
void CMixColor::OnActivate(UINT, CWnd*, BOOL)
{
    if (CPropertyPage* page = GetActivePage(); page && page->m_hWnd) ::InvalidateRect(page->m_hWnd, nullptr, TRUE);
}

namespace {

// The library's 256 colours into the window's DC: nonzero when that changed
// the palette (never on a true-colour display).
int realisePalette(HWND window)
{
    HDC dc = ::GetWindowDC(window);
    if (!dc) return 0;
    const int changed = KBLSet256PaletteToDC(dc, 0);
    ::ReleaseDC(window, dc);
    return changed;
}

int screenBitsPerPixel()
{
    HDC screen = ::GetDC(nullptr);
    // Colour depth is bits per plane times planes. Without a screen DC the result is 0, which the
    // caller's test for 8 treats as no palette display.
    const int bits = screen ? ::GetDeviceCaps(screen, BITSPIXEL) * ::GetDeviceCaps(screen, PLANES) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return bits;
}

} // namespace

BOOL CMixColor::OnQueryNewPalette()
{
    if (KBLUseVFW()) return FALSE;
    CPropertyPage* page = GetActivePage();
    // The tests run from left to right, so the palette is realised only on a display of 8 bits.
    // FALSE tells Windows that nothing was realised.
    if (!page || !page->m_hWnd || screenBitsPerPixel() != 8 || !realisePalette(page->m_hWnd)) return FALSE;
    ::InvalidateRect(page->m_hWnd, nullptr, TRUE);
    return TRUE;
}

// Windows sends this message to top-level windows, the one that caused it included. Answering its
// own change would realise the palette again and could set off a further round.
void CMixColor::OnPaletteChanged(CWnd* changer)
{
    if (KBLUseVFW()) return;
    CPropertyPage* page = GetActivePage();
    if (!page || !page->m_hWnd) return;
    // Its own realisation, or the page's, is no news to the sheet.
    const HWND from = changer ? changer->m_hWnd : nullptr;
    if (from == m_hWnd || from == page->m_hWnd) return;
    if (realisePalette(page->m_hWnd)) ::InvalidateRect(page->m_hWnd, nullptr, TRUE);
}

CMixColor* RunningColorMixer()
{
    return g_running;
}

void ShowColorMixer(int nPalette, int nColor)
{
    static bool open = false;
    // The modal loop keeps dispatching messages, so a second request can arrive while the mixer is
    // open; it returns without doing anything.
    if (open) return;
    open = true;
    // Declared outside the inner block so that it outlives the sheet, which holds a pointer to it.
    // Its final value is dropped on return; the palette part is what carries a colour out of the
    // mixer.
    CColor colour(RGB(0, 0, 0));
    {
        CMixColor sheet(nPalette, nColor, kCaptionColors, AfxGetMainWnd(), 0, &colour);
        g_running = &sheet;
        sheet.DoModal();
        g_running = nullptr;
    }
    open = false;
}
