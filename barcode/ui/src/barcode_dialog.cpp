// The bar-code dialog: initialisation, the type setup, previews and the
// final generation.
#include "barcode/ui/barcode_dialog.h"

#include "barcode/bc_common.h"
#include "barcode/bc_preview_control.h"
#include "barcode/ui/kbarcode_ids.h"
#include "barcode/ui/type_rules.h"

#include "kmf/runtime/library.h"
#include "mfc/commdlg.h"
#include "win/gdi_text.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct ColourScheme {
    UINT name;
    COLORREF bars;
    COLORREF background;
};
// A COLORREF holds blue in its high byte and red in its low one, so 0xFF0000 is blue and 0x00FFFF
// yellow. The first entry matches the black on white that OnInitDialog sets.
const ColourScheme kSchemes[9] = {
    {118, 0x000000, 0xFFFFFF}, {119, 0xFF0000, 0xFFFFFF}, {120, 0x000000, 0x0080FF},
    {121, 0xFF0000, 0x0080FF}, {122, 0x00FF00, 0xFFFFFF}, {123, 0x000000, 0x00FFFF},
    {124, 0xFF0000, 0x00FFFF}, {125, 0x00FF00, 0x00FFFF}, {126, 0x00FF00, 0x0080FF},
};

// In order of preference. The first is also the default when the settings name no face.
const char* const kFallbackFaces[] = {"OCR-B 10 Pitch AT", "OCRB10 AT", "Arial"};

// A face name of more than 31 characters keeps its first 30 and its last.
void CopyFace(LOGFONTA* font, const std::string& face)
{
    // lfFaceName has 32 bytes including the terminator. Clearing it first ends shorter names
    // properly and removes the rest of an older one.
    std::string f = face;
    if (f.size() > 31) f = f.substr(0, 30) + f.back();
    std::memset(font->lfFaceName, 0, sizeof font->lfFaceName);
    std::memcpy(font->lfFaceName, f.data(), f.size());
}

// This range, IsItf and IsWidthFamily split the types 0 to 19 without overlap. The first two are
// sized by magnification, the third by width and height.
bool IsBookOrRetail(INT type)
{
    return type >= 6 && type <= 11;
}

bool IsItf(INT type)
{
    return type >= 12 && type <= 14;
}

bool IsWidthFamily(INT type)
{
    return (type >= 0 && type <= 5) || (type >= 15 && type <= 19);
}

// Called by EnumFontFamiliesExA for each font found. The return value is 1 on every path, as 0
// would end the enumeration.
int CALLBACK AddFontFace(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM param)
{
    HWND combo = reinterpret_cast<HWND>(param);
    const auto* ex = reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
    char face[LF_FULLFACESIZE + 1] = {};
    std::memcpy(face, ex->elfFullName, LF_FULLFACESIZE);
    // Fonts without a full name are listed under their face name.
    if (!face[0]) std::strncpy(face, lf->lfFaceName, LF_FACESIZE);
    const LRESULT count = ::SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char item[LF_FULLFACESIZE + 1] = {};
        // CB_GETLBTEXT takes no buffer size, so an entry that would not fit is skipped before it
        // is copied.
        if (::SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(i), 0) > LF_FULLFACESIZE) continue;
        ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item));
        // The same name can be reported more than once, for instance for several scripts; it is
        // listed once.
        if (std::strcmp(item, face) == 0) return 1;
    }
    const LRESULT r = ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face));
    if (r == CB_ERR || r == CB_ERRSPACE) ::MessageBoxA(::GetParent(combo), "error adding string", "error", MB_OK);
    return 1;
}

} // namespace

std::string WindowText(HWND h)
{
    if (!h) return {};
    const int n = ::GetWindowTextLengthA(h);
    std::vector<char> buf(size_t(n) + 1, 0);
    ::GetWindowTextA(h, buf.data(), n + 1);
    // Windows may report a length greater than the real one, so the string is built up to the
    // first zero byte rather than from n.
    return std::string(buf.data());
}

// The check-digit box goes through OnCodeTypeChanged because the data limits of a type depend on
// it. The numeric edit fields share one handler, which tests them all.
BEGIN_MESSAGE_MAP(CBarCodeDialog, CBarCodeDialogBase)
ON_LBN_SELCHANGE(IDC_CODE_TYPE, OnCodeTypeChanged)
ON_BN_CLICKED(IDC_CHECK_DIGIT, OnCodeTypeChanged)
ON_CBN_SELCHANGE(IDC_RESOLUTION, OnResolutionChanged)
ON_CBN_SELCHANGE(IDC_MAGNIFICATION, OnOptionChanged)
ON_BN_CLICKED(IDC_READABLE, OnOptionChanged)
ON_BN_CLICKED(IDC_ITF_FRAME, OnOptionChanged)
ON_BN_CLICKED(IDC_CORNERS, OnOptionChanged)
ON_BN_CLICKED(IDC_QUIET_ZONE_MARKS, OnOptionChanged)
ON_CBN_SELCHANGE(IDC_FONT_FACE, OnFontFaceChanged)
ON_CBN_SELCHANGE(IDC_FONT_SIZE, OnFontSizeChanged)
ON_CBN_SELCHANGE(IDC_COLOUR_SCHEME, OnColourSchemeChanged)
ON_BN_CLICKED(IDC_REFRESH, OnRefresh)
ON_BN_CLICKED(IDC_CHOOSE_FONT, OnChooseFont)
ON_BN_CLICKED(IDC_INSERT, OnInsert)
ON_BN_CLICKED(IDC_FIT, OnFit)
ON_EN_KILLFOCUS(IDC_WIDTH, OnFieldKillFocus)
ON_EN_KILLFOCUS(IDC_HEIGHT, OnFieldKillFocus)
ON_EN_KILLFOCUS(IDC_QUIET_ZONE, OnFieldKillFocus)
ON_EN_KILLFOCUS(IDC_RATIO, OnFieldKillFocus)
ON_EN_KILLFOCUS(IDC_GAP, OnFieldKillFocus)
ON_EN_KILLFOCUS(IDC_REDUCTION, OnFieldKillFocus)
ON_EN_KILLFOCUS(IDC_FACTOR, OnFieldKillFocus)
ON_EN_KILLFOCUS(IDC_HEIGHT_PERCENT, OnFieldKillFocus)
ON_WM_DESTROY()
ON_WM_SHOWWINDOW()
ON_MESSAGE(WM_HELP, OnHelpInfo)
END_MESSAGE_MAP()

CBarCodeDialog::CBarCodeDialog(CWnd* parent) : CBarCodeDialogBase(IDD_BARCODE, parent)
{
    m_panel = new CCodeDataPanel;
    m_textFont.lfHeight = -12;
    m_textFont.lfWeight = 400;
}

CBarCodeDialog::~CBarCodeDialog()
{
    delete m_panel;
    // A result handed over by GenerateForDocument belongs to the caller.
}

// Only the parent is used. The template fixes everything else, so the other arguments have no
// effect.
BOOL CBarCodeDialog::Create(LPCSTR, LPCSTR, DWORD, const RECT&, CWnd* pParentWnd, UINT, void*)
{
    return CDialog::Create(IDD_BARCODE, pParentWnd);
}

CBarCodePreview* CBarCodeDialog::Preview() const
{
    return m_hWnd ? PreviewOfWindow(Ctl(IDC_PREVIEW)) : nullptr;
}

void CBarCodeDialog::Show(int id, bool show) const
{
    // SW_SHOWNA shows the control without activating it, so the focus stays where the user left
    // it.
    if (HWND h = Ctl(id)) ::ShowWindow(h, show ? SW_SHOWNA : SW_HIDE);
}

void CBarCodeDialog::Enable(int id, bool enable) const
{
    if (HWND h = Ctl(id)) ::EnableWindow(h, enable);
}

// Looks for the exact text, including case, where CB_SELECTSTRING would accept a mere prefix.
// Setting the selection by message sends no CBN_SELCHANGE, so no handler runs. On false the old
// selection stands.
bool CBarCodeDialog::SelectComboText(int id, const std::string& text) const
{
    HWND combo = Ctl(id);
    if (!combo) return false;
    const LRESULT count = ::SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT n = ::SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(i), 0);
        std::vector<char> buf(size_t(n > 0 ? n : 0) + 1, 0);
        ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf.data()));
        if (text == buf.data()) {
            ::SendMessageA(combo, CB_SETCURSEL, WPARAM(i), 0);
            return true;
        }
    }
    return false;
}

// Reads the list entry by index, since the text of a combo box may still be the old one while
// CBN_SELCHANGE is handled. No selection gives an empty string.
std::string CBarCodeDialog::ComboSelection(int id) const
{
    HWND combo = Ctl(id);
    if (!combo) return {};
    const LRESULT sel = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (sel < 0) return {};
    const LRESULT n = ::SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(sel), 0);
    std::vector<char> buf(size_t(n > 0 ? n : 0) + 1, 0);
    ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(buf.data()));
    return buf.data();
}

// The type is the item data, not the list position, so the order of the names does not matter.
// Without a list or a selection the stored type holds.
INT CBarCodeDialog::SelectedType() const
{
    HWND list = Ctl(IDC_CODE_TYPE);
    if (!list) return m_settings.code;
    const LRESULT sel = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (sel < 0) return m_settings.code;
    return INT(::SendMessageA(list, LB_GETITEMDATA, WPARAM(sel), 0));
}

// The template id becomes the control id of the panel; OnCodeTypeChanged compares it to see
// whether the panel still suits the type.
void CBarCodeDialog::PlacePanel(CCodeDataPanel* panel, INT templateId)
{
    ::SetWindowLongA(panel->m_hWnd, GWL_ID, templateId);
    // Dialog units, turned into pixels by MapDialogRect, so the place follows the dialog font.
    RECT r{114, 7, 114 + 232, 7 + 56};
    ::MapDialogRect(m_hWnd, &r);
    ::SetWindowPos(panel->m_hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CBarCodeDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetTemplateId(IDD_BARCODE);

    m_panel->Create(IDD_PANEL_GENERAL, this);
    PlacePanel(m_panel, IDD_PANEL_GENERAL);
    m_panel->ShowWindow(SW_SHOW);
    m_panel->SetFilterMode(3);

    m_settings.LoadSettings();
    ::CheckDlgButton(m_hWnd, IDC_CHECK_DIGIT, m_settings.controlnumber ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_ITF_FRAME, m_settings.ITFborderfull ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_READABLE, m_settings.readable ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_CORNERS, m_settings.corners ? BST_CHECKED : BST_UNCHECKED);

    const INT dpi = RoundingDpiOfPosition(m_settings.DPI);
    SetModuleRoundingDpi(dpi);
    Enable(IDC_FIT, false);

    HWND list = Ctl(IDC_CODE_TYPE);
    for (INT type = 0; type < kBarCodeTypeCount; ++type) {
        std::string name;
        LoadResString(&name, IDS_TYPE_NAME_FIRST + type);
        // LB_ADDSTRING returns where the name landed, which need not be the end in a sorted list;
        // the type is attached at that index.
        const LRESULT at = ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        ::SendMessageA(list, LB_SETITEMDATA, WPARAM(at), LPARAM(type));
    }
    const LRESULT count = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        if (::SendMessageA(list, LB_GETITEMDATA, WPARAM(i), 0) == m_settings.code)
            ::SendMessageA(list, LB_SETCURSEL, WPARAM(i), 0);
    // Reads the selection back, which falls back to the stored code if no entry matched it.
    m_settings.code = SelectedType();

    HWND schemes = Ctl(IDC_COLOUR_SCHEME);
    for (const ColourScheme& s : kSchemes) {
        std::string name;
        LoadResString(&name, s.name);
        ::SendMessageA(schemes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    ::SendMessageA(schemes, CB_SETCURSEL, 0, 0);
    m_barColour = 0;
    m_backgroundColour = 0xFFFFFF;

    FillMagnificationList(MagnificationFamily::EanUpc, m_settings.size);

    HWND faces = Ctl(IDC_FONT_FACE);
    if (HDC dc = ::GetDC(m_hWnd)) {
        LOGFONTA all{};
        all.lfCharSet = ANSI_CHARSET;
        ::EnumFontFamiliesExA(dc, &all, &AddFontFace, reinterpret_cast<LPARAM>(faces), 0);
        ::ReleaseDC(m_hWnd, dc);
    }
    ::SendMessageA(faces, CB_SETCURSEL, 0, 0);

    m_textFont = LOGFONTA{};
    m_textFont.lfHeight = -12;
    m_textFont.lfWeight = 400;

    if (m_settings.font.empty()) m_settings.font = kFallbackFaces[0];
    // A stored face that is not installed is replaced by the next fallback present. The search
    // sits in the loop condition, hence the empty body; if none is found, the first entry selected
    // above remains.
    if (!SelectComboText(IDC_FONT_FACE, m_settings.font))
        for (size_t i = 1; i < std::size(kFallbackFaces) && !SelectComboText(IDC_FONT_FACE, kFallbackFaces[i]); ++i) {}
    if (m_settings.fontsize.empty()) m_settings.fontsize = "12";
    if (!SelectComboText(IDC_FONT_SIZE, m_settings.fontsize))
        ::SendDlgItemMessageA(m_hWnd, IDC_FONT_SIZE, CB_SETCURSEL, 0, 0);
    // Must follow both selections, because it builds m_textFont from what the two combo boxes
    // show.
    ReadFontChoice();

    // From here the controls are filled before OnCodeTypeChanged runs. That method begins by
    // reading controls and panel back, so anything not yet shown would be lost from the settings.
    m_panel->SetAddOn(m_settings.addon, FALSE);
    m_panel->ExchangePriceCode(TRUE, m_settings.pricecode);
    UpdateData(FALSE);
    m_panel->SetCodeData(m_settings.data, TRUE);
    OnCodeTypeChanged();
    return TRUE;
}

void CBarCodeDialog::ReadFontChoice()
{
    CopyFace(&m_textFont, ComboSelection(IDC_FONT_FACE));
    // A negative lfHeight asks for a character height instead of a cell height: "12" gives -12. An
    // empty selection gives 0, the default height of the font mapper.
    m_textFont.lfHeight = -std::atoi(ComboSelection(IDC_FONT_SIZE).c_str());
}

void CBarCodeDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    BarCodeDialogSettings& s = m_settings;
    DDX_Text(pDX, IDC_FACTOR, s.factor25);
    DDX_Check(pDX, IDC_CHECK_DIGIT, s.controlnumber);
    DDX_Text(pDX, IDC_GAP, s.m);
    DDX_Text(pDX, IDC_WIDTH, s.x);
    DDX_Text(pDX, IDC_HEIGHT, s.y);
    DDX_Text(pDX, IDC_RATIO, s.p);
    DDX_Text(pDX, IDC_QUIET_ZONE, s.R);
    DDX_Check(pDX, IDC_READABLE, s.readable);
    DDX_Text(pDX, IDC_REDUCTION, s.bwr);
    DDX_Check(pDX, IDC_ITF_FRAME, s.ITFborderfull);
    DDX_Check(pDX, IDC_CORNERS, s.corners);
    DDX_CBIndex(pDX, IDC_RESOLUTION, s.DPI);
    DDX_CBIndex(pDX, IDC_MAGNIFICATION, s.size);
    DDX_Text(pDX, IDC_HEIGHT_PERCENT, s.percentheight);
    DDX_Check(pDX, IDC_QUIET_ZONE_MARKS, s.quietzoneindicator);
    // Runs for both directions of the exchange, so fields and settings are within limits after
    // reading as well as after writing.
    ClampFields();
}

// True only if the field was out of range and its text has been replaced. The caller then decides
// whether to store the value or warn; a missing control counts as in range.
bool CBarCodeDialog::ClampField(const FieldLimit& limit, FieldJudgement* judgement) const
{
    HWND edit = Ctl(limit.control);
    if (!edit) return false;
    *judgement = JudgeField(limit, WindowText(edit), m_maximumWidth);
    if (!judgement->outOfRange) return false;
    ::SetWindowTextA(edit, judgement->text.c_str());
    return true;
}

// The silent counterpart of OnFieldKillFocus: every field is corrected and stored without a
// message.
void CBarCodeDialog::ClampFields()
{
    m_maximumWidth = kMaximumWidth;
    FieldJudgement j;
    for (const FieldLimit& limit : g_fieldLimits)
        if (ClampField(limit, &j)) StoreFieldValue(&m_settings, limit.control, j.value);
}

// Tests all limits, not just the field that was left. The first one out of range is corrected,
// reported and given the focus again, and the preview waits until a later call finds nothing to
// report.
void CBarCodeDialog::OnFieldKillFocus()
{
    m_maximumWidth = kMaximumWidth;
    FieldJudgement j;
    for (const FieldLimit& limit : g_fieldLimits) {
        if (!ClampField(limit, &j)) continue;
        // The height percentage is corrected without a warning, so the preview is still redrawn.
        if (limit.control == IDC_HEIGHT_PERCENT) {
            StoreFieldValue(&m_settings, limit.control, j.value);
            break;
        }
        // The upper limit of the width is the member that JudgeField was given, not the one in the
        // table.
        ShowRangeWarning(limit.bottom, limit.control == IDC_WIDTH ? m_maximumWidth : limit.top,
                         limit.kind == FieldKind::Decimal);
        ::SetFocus(Ctl(limit.control));
        return;
    }
    UpdatePreview();
}

void CBarCodeDialog::ShowRangeWarning(double bottom, double top, BOOL decimal)
{
    const std::string text = RangeWarningText(bottom, top, decimal != 0);
    ::MessageBoxA(m_hWnd, text.c_str(), "BarCode", MB_OK | MB_ICONWARNING);
}

CBarCodeDialog::Sizes CBarCodeDialog::SizeIndexes() const
{
    return {SizeIndex(MagnificationFamily::EanUpc, m_settings.size, m_settings.DPI),
            SizeIndex(MagnificationFamily::Itf, m_settings.size, m_settings.DPI)};
}

// Reads the controls into the settings, draws into the preview and writes the resulting sizes
// back. The result itself is dropped here; GenerateForDocument builds the one for the caller.
void CBarCodeDialog::Generate(BOOL fitValue)
{
    // Focus changes while the window is torn down come after the panel is gone.
    if (!m_panel || !m_panel->m_hWnd) return;
    // Fails when a number cannot be parsed; the last preview and settings info then stay on
    // screen.
    if (!UpdateData(TRUE)) return;
    // Remembered so that GenerateForDocument fits the final code in the same way as the last
    // preview.
    m_fit = fitValue;
    // The request holds pointers to these locals, so they must live until GenerateForType returns.
    // The second pair takes the sizes of the types whose width and height are not to change.
    double width = m_settings.x, height = m_settings.y;
    double width2 = width, height2 = height;
    if (m_result) FreeBarCodeResult(m_result);
    m_result = nullptr;
    m_settings.code = SelectedType();
    std::string message;
    // A copy, so nothing done to the font through the request reaches m_textFont.
    LOGFONTA font = m_textFont;
    m_settings.data = m_panel->GetCodeData();
    m_settings.addon = m_panel->GetAddOn();
    CBarCodePreview* preview = Preview();
    if (preview) {
        preview->ClearCanvas();
        preview->BeginDraw();
    }
    const INT type = m_settings.code;
    // The digits and label made here stay in members, and SettingsRequest passes them on, also for
    // a later GenerateForDocument.
    if (type == 6) {
        m_issnDigits = m_panel->GetIssnEanData();
        m_label = "ISSN " + m_panel->GetCheckedBookNumber(TRUE);
    } else if (type == 7) {
        m_isbnDigits = m_panel->GetIsbnEanData();
        m_label = "ISBN " + m_panel->GetCheckedBookNumber(FALSE);
    }
    // Only the width-driven codes take the size the generator realises.
    const bool widthFamily = IsWidthFamily(type);
    GenerationRequest q = SettingsRequest(widthFamily ? &width : &width2, widthFamily ? &height : &height2, 1152,
                                          &message, fitValue, &font);
    q.preview = preview;
    if (BarCodeResult* r = GenerateForType(q)) {
        r->label = nullptr;
        FreeBarCodeResult(r);
    }
    // Ratio, gap and quiet zone are taken back from the request, so the fields show what it holds
    // after generation.
    m_settings.p = q.ratio;
    m_settings.m = q.gap;
    m_settings.R = q.quietZone;
    if (preview) {
        preview->EndDraw();
        preview->Invalidate(FALSE);
    }
    std::string info;
    LoadResString(&info, IDS_INFO_PREFIX);
    ::SetDlgItemTextA(m_hWnd, IDC_INFO, (info + ": " + message).c_str());
    m_settings.x = float(width);
    m_settings.y = float(height);
    // Fitting is offered again only after an ordinary run; a second fit in a row is blocked.
    Enable(IDC_FIT, !fitValue);
    // Shows the values written back above. Without it the next UpdateData(TRUE) would read the old
    // field texts over them.
    UpdateData(FALSE);
}

void CBarCodeDialog::UpdatePreview()
{
    Generate(0);
}

void CBarCodeDialog::OnFitToResolution()
{
    // Retail and ITF types get their size from the magnification list, so there is nothing to fit.
    const INT type = SelectedType();
    if (!IsWidthFamily(type)) return;
    Generate(1);
}

void CBarCodeDialog::OnCodeDataChanged()
{
    UpdatePreview();
}

// Reads members only, never controls, so the settings, label and book digits must be up to date
// before the call. The pointers are stored in the request and have to outlive it.
GenerationRequest CBarCodeDialog::SettingsRequest(double* width, double* height, INT unitsPerInch, std::string* message,
                                                  BOOL fit, LOGFONTA* font) const
{
    const Sizes sizes = SizeIndexes();
    const INT type = m_settings.code;
    GenerationRequest q;
    q.type = type;
    q.width = width;
    q.height = height;
    q.unitsPerInch = unitsPerInch;
    q.message = message;
    q.fit = fit;
    q.font = font;
    q.data = m_settings.data;
    q.addOn = m_settings.addon;
    q.label = m_label;
    // Types other than 6 and 7 also get the ISBN digits, whatever the last ISBN run left there.
    q.bookDigits = type == 6 ? m_issnDigits : m_isbnDigits;
    q.eanSizeIndex = sizes.ean;
    q.itfSizeIndex = sizes.itf;
    q.ratio = m_settings.p;
    q.gap = m_settings.m;
    q.quietZone = m_settings.R;
    q.reduction = m_settings.bwr;
    q.corners = m_settings.corners;
    q.checkDigit = m_settings.controlnumber;
    q.checkWeight = m_settings.factor25;
    q.readable = m_settings.readable;
    // The field holds a percentage: 50 becomes a factor of 0.5.
    q.heightFactor = m_settings.percentheight / 100.0;
    q.quietZoneMarks = m_settings.quietzoneindicator;
    q.itfFrame = m_settings.ITFborderfull;
    return q;
}

// Works from the stored settings and members, so it needs no open window. The sizes realised by
// the generator go into locals and leave the settings alone.
BarCodeResult* CBarCodeDialog::GenerateForDocument()
{
    double width = m_settings.x, height = m_settings.y;
    if (m_result) FreeBarCodeResult(m_result);
    m_result = nullptr;
    std::string message;
    // The document uses 25400 units to the inch, that is one micrometre each, against 1152 in the
    // preview.
    GenerationRequest q = SettingsRequest(&width, &height, 25400, &message, m_fit, &m_textFont);
    BarCodeResult* r = GenerateForType(q);
    if (r) {
        r->barColor = m_barColour;
        r->backgroundColor = m_backgroundColour;
        r->label = nullptr;
        r->labelPosition = {0, 0};
        r->labelPlacement = 1;
    }
    // Handed over: the caller frees it, the dialog forgets it.
    return r;
}

void CBarCodeDialog::FillMagnificationList(MagnificationFamily family, INT position)
{
    HWND list = Ctl(IDC_MAGNIFICATION);
    if (!list) return;
    ::SendMessageA(list, CB_RESETCONTENT, 0, 0);
    const std::vector<std::string> entries = MagnificationListEntries(family, m_settings.DPI);
    for (const std::string& e : entries) ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
    ::SendMessageA(list, CB_SETCURSEL, WPARAM(ClampListPosition(position, INT(entries.size()))), 0);
}

void CBarCodeDialog::ShowMagnificationFields(BOOL magnification)
{
    for (int id : {IDC_WIDTH, IDC_HEIGHT, IDC_WIDTH_LABEL, IDC_HEIGHT_LABEL, IDC_WIDTH_UNIT, IDC_HEIGHT_UNIT})
        Show(id, !magnification);
    Show(IDC_MAGNIFICATION, magnification);
    Show(IDC_MAGNIFICATION_LABEL, magnification);
}

void CBarCodeDialog::EnableFontChoice(BOOL enable)
{
    HWND faces = Ctl(IDC_FONT_FACE);
    // Has to be read before the calls below change it, because the rest of the method acts only on
    // a real change of state.
    const bool wasEnabled = faces && ::IsWindowEnabled(faces);
    Enable(IDC_FONT_FACE, enable);
    Enable(IDC_FONT_SIZE, enable);
    // Disabling twice would otherwise store the forced fallback face as the choice of the user.
    if (!faces || wasEnabled == (enable != 0)) return;
    if (!enable) {
        // The choice is parked in the settings while a fixed face at size 12 is shown, and comes
        // back when the fields are enabled again.
        m_settings.font = ComboSelection(IDC_FONT_FACE);
        m_settings.fontsize = ComboSelection(IDC_FONT_SIZE);
        for (const char* face : kFallbackFaces)
            if (SelectComboText(IDC_FONT_FACE, face)) break;
        SelectComboText(IDC_FONT_SIZE, "12");
    } else {
        SelectComboText(IDC_FONT_FACE, m_settings.font);
        SelectComboText(IDC_FONT_SIZE, m_settings.fontsize);
    }
    ReadFontChoice();
}

// Only adds the exceptions of one type. It relies on OnCodeTypeChanged having put the controls
// into their common state first, since most of the lines below disable and never enable again.
void CBarCodeDialog::ApplyTypeState(INT type)
{
    BarCodeDialogSettings& s = m_settings;
    const bool retail = IsBookOrRetail(type), itf = IsItf(type), widthFamily = IsWidthFamily(type);
    m_panel->SetFilterMode(FilterModeOfType(type));
    const DataLimits limits = DataLimitsOfType(type, s.controlnumber);
    m_panel->SetDataLimits(limits.main, limits.second);

    ShowMagnificationFields(retail || itf);
    if (retail) FillMagnificationList(MagnificationFamily::EanUpc, s.size);
    if (itf) FillMagnificationList(MagnificationFamily::Itf, s.size);

    // These are the types 0 to 5.
    const bool factor = type == 0 || type == 3 || type == 5 || type == 1 || type == 2 || type == 4;
    Show(IDC_FACTOR, factor);
    Show(IDC_FACTOR_LABEL, factor);
    Enable(IDC_GAP, type == 1 || type == 2 || type == 4 || type == 17 || type == 19);
    if (retail || itf || type == 15 || type == 16 || type == 18) Enable(IDC_RATIO, false);
    if (type >= 6 && type <= 9) Enable(IDC_QUIET_ZONE, false);
    if (retail || type == 15 || type == 16 || type == 18) {
        Enable(IDC_CHECK_DIGIT, false);
        // Set in the settings only; the UpdateData(FALSE) after this method ticks the box.
        s.controlnumber = 1;
    }
    Show(IDC_ITF_FRAME, itf);
    Show(IDC_FIT, widthFamily);
    Show(IDC_QUIET_ZONE_MARKS, retail);
    for (int id : {IDC_HEIGHT_PERCENT, IDC_HEIGHT_PERCENT_LABEL, IDC_HEIGHT_PERCENT_UNIT}) Show(id, retail || itf);
    // Every book and retail type except 9.
    m_panel->EnableAddOn(type == 6 || type == 7 || type == 8 || type == 10 || type == 11);
    if (type == 6) m_panel->EnablePriceCode();
    if (type == 7) m_panel->DisablePriceCode();
}

// Rebuilds the input side for the selected type: it saves the panel texts, changes the panel if
// the template differs, resets the controls, applies the type and puts the texts back.
void CBarCodeDialog::OnCodeTypeChanged()
{
    if (!m_panel || !m_panel->m_hWnd) return;
    UpdateData(TRUE);
    // Taken before the panel may be destroyed, as its fields are the only place with the current
    // input.
    std::string data = m_panel->GetCodeData();
    std::string addon = m_panel->GetAddOn();
    std::string price = m_panel->ExchangePriceCode(FALSE);
    if (Ctl(IDC_CODE_TYPE)) m_settings.code = SelectedType();
    const INT type = m_settings.code;
    const INT panelTemplate = PanelTemplateOfType(type);
    bool reused = true;
    if (m_panel->m_hWnd && m_panel->GetDlgCtrlID() != panelTemplate) {
        // The new panel is complete before the old one goes, and m_panel is switched last, so a
        // failure to match ids never leaves it without an object.
        auto* fresh = new CCodeDataPanel;
        fresh->Create(UINT(panelTemplate), this);
        ::ShowWindow(fresh->m_hWnd, SW_SHOWNA);
        PlacePanel(fresh, panelTemplate);
        m_panel->ShowWindow(SW_HIDE);
        m_panel->DestroyWindow();
        delete m_panel;
        m_panel = fresh;
        reused = false;
    }
    // A newly made general panel needs the call only for type 15; a reused one may still show the
    // buttons of the previous type.
    if (panelTemplate == IDD_PANEL_GENERAL && (type == 15 || reused)) m_panel->ShowEan128Buttons(type == 15);
    m_panel->SetFilterMode(0);
    m_panel->SetDataLimits(255, 0);
    m_maximumWidth = kMaximumWidth;

    Show(IDC_FIT, true);
    UpdateData(TRUE);
    // The common state: each control that ApplyTypeState may disable is enabled first, and those
    // it enables start disabled.
    Enable(IDC_CHECK_DIGIT, true);
    Enable(IDC_GAP, false);
    Enable(IDC_RATIO, true);
    Enable(IDC_QUIET_ZONE, true);
    m_panel->EnableAddOn(FALSE);

    if (type >= 6 && type <= 14) {
        // Types 6 to 14 print their text in a fixed font and are always readable, so both choices
        // are locked.
        EnableFontChoice(FALSE);
        Enable(IDC_READABLE, false);
        m_settings.readable = 1;
    } else {
        EnableFontChoice(TRUE);
        Enable(IDC_READABLE, true);
    }
    ApplyTypeState(type);
    // Puts the forced check digit and readable flags into the boxes; otherwise the next read would
    // bring the old ones back.
    UpdateData(FALSE);

    // The texts return last, when the panel already has the filter and limits of the new type.
    m_panel->SetAddOn(addon, TRUE);
    m_panel->ExchangePriceCode(TRUE, price);
    m_panel->SetCodeData(data, TRUE);
    if (HWND list = Ctl(IDC_CODE_TYPE)) ::SetFocus(list);
}

void CBarCodeDialog::OnResolutionChanged()
{
    // Comes first because it reads the new list position into m_settings.DPI, which the lines
    // below use, and rebuilds the magnification list for it.
    OnCodeTypeChanged();
    Enable(IDC_FIT, true);
    const INT dpi = RoundingDpiOfPosition(m_settings.DPI);
    SetModuleRoundingDpi(dpi);
    // A rounding resolution of 0 leaves nothing to fit to.
    if (dpi == 0) Enable(IDC_FIT, false);
    if (HWND list = Ctl(IDC_RESOLUTION)) ::SetFocus(list);
}

void CBarCodeDialog::OnOK()
{
    // Enter refreshes; only the insert button closes with OK.
    UpdatePreview();
}

void CBarCodeDialog::OnCancel()
{
    // Fields typed but not yet taken over are overwritten with the settings, and nothing is saved.
    UpdateData(FALSE);
    EndDialog(IDCANCEL);
}

// Everything is collected before EndDialog, because OnDestroy deletes the panel and its texts with
// it. GenerateForDocument can then work from the settings alone.
void CBarCodeDialog::OnInsert()
{
    if (!m_panel) return;
    UpdateData(TRUE);
    m_settings.code = SelectedType();
    m_settings.data = m_panel->GetCodeData();
    m_settings.addon = m_panel->GetAddOn();
    m_settings.pricecode = m_panel->ExchangePriceCode(FALSE);
    m_settings.SaveSettings();
    EndDialog(IDOK);
}

void CBarCodeDialog::OnOptionChanged()
{
    if (Preview()) UpdatePreview();
}

void CBarCodeDialog::OnRefresh()
{
    UpdatePreview();
}

void CBarCodeDialog::OnFit()
{
    OnFitToResolution();
}

// The chosen font goes to m_textFont only; the two combo boxes keep their entries, and the next
// ReadFontChoice replaces face and height with theirs.
void CBarCodeDialog::OnChooseFont()
{
    CFontDialog dialog(&m_textFont, CF_SCREENFONTS | CF_EFFECTS, nullptr, this);
    if (dialog.DoModal() != IDOK) return;
    dialog.GetCurrentFont(&m_textFont);
    OnOptionChanged();
}

void CBarCodeDialog::OnFontFaceChanged()
{
    const std::string face = ComboSelection(IDC_FONT_FACE);
    CopyFace(&m_textFont, face);
    m_settings.font = face;
    UpdatePreview();
}

void CBarCodeDialog::OnFontSizeChanged()
{
    const std::string size = ComboSelection(IDC_FONT_SIZE);
    // Same rule as in ReadFontChoice, but the face is left as it is.
    m_textFont.lfHeight = -std::atoi(size.c_str());
    m_settings.fontsize = size;
    UpdatePreview();
}

void CBarCodeDialog::OnColourSchemeChanged()
{
    const std::string chosen = ComboSelection(IDC_COLOUR_SCHEME);
    // Without a selection the colours return to the first scheme, and the preview is not redrawn.
    if (::SendDlgItemMessageA(m_hWnd, IDC_COLOUR_SCHEME, CB_GETCURSEL, 0, 0) < 0) {
        m_barColour = 0;
        m_backgroundColour = 0xFFFFFF;
        ::SendDlgItemMessageA(m_hWnd, IDC_COLOUR_SCHEME, CB_SETCURSEL, 0, 0);
        return;
    }
    // Matched by name, not by position, so the order of the combo box need not be that of
    // kSchemes.
    for (const ColourScheme& s : kSchemes) {
        std::string name;
        LoadResString(&name, s.name);
        if (name != chosen) continue;
        // Kept in members as well as given to the preview, because GenerateForDocument copies them
        // into its result.
        m_barColour = s.bars;
        m_backgroundColour = s.background;
        if (CBarCodePreview* p = Preview()) p->SetColours(m_barColour, m_backgroundColour);
        UpdatePreview();
        return;
    }
}

void CBarCodeDialog::OnDestroy()
{
    if (m_panel) {
        if (m_panel->m_hWnd) m_panel->DestroyWindow();
        delete m_panel;
        // The null pointer makes Generate and OnCodeTypeChanged return at once if a focus message
        // still arrives, and lets the destructor delete it again without effect.
        m_panel = nullptr;
    }
    if (m_result) FreeBarCodeResult(m_result);
    m_result = nullptr;
    CDialog::OnDestroy();
}

void CBarCodeDialog::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    if (bShow)
        if (HWND list = Ctl(IDC_CODE_TYPE)) ::SetFocus(list);
}

LRESULT CBarCodeDialog::OnHelpInfo(WPARAM, LPARAM)
{
    KmfInvokeAppHelp(8000, 0);
    return Default();
}
