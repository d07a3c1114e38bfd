// The code settings sheet with its geometry and text pages, and the
// preferences sheet with its clipboard and options pages.
#include "barcode/designer_code/settings_sheets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "barcode/ui/kbarcode_ids.h"
#include "barcode/ui/magnification_lists.h"
#include "win/gdi_text.h"

namespace {

// A control the dialog does not have is skipped silently; SetFixed2 and SetInt inherit this.
void SetText(HWND dlg, int id, const char* text)
{
    if (HWND h = ::GetDlgItem(dlg, id)) ::SetWindowTextA(h, text);
}

void SetFixed2(HWND dlg, int id, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    // The C locale's point, whatever the process's.
    for (char* p = buf; *p; ++p)
        if (*p == ',') *p = '.';
    SetText(dlg, id, buf);
}

void SetInt(HWND dlg, int id, int v)
{
    SetText(dlg, id, std::to_string(v).c_str());
}

void Enable(HWND dlg, int id, bool on)
{
    if (HWND h = ::GetDlgItem(dlg, id)) ::EnableWindow(h, on);
}

// Returns an empty string for a missing combo, a negative index or an entry the list does not
// have. CB_ERR is negative, so a "no selection" result can be passed straight in.
std::string ComboText(HWND combo, LRESULT i)
{
    if (!combo || i < 0) return {};
    const LRESULT n = ::SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(i), 0);
    if (n < 0) return {};
    // CB_GETLBTEXTLEN does not count the terminator, hence the extra byte.
    std::vector<char> buf(size_t(n) + 1, 0);
    ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf.data()));
    return buf.data();
}

std::string ComboSelection(HWND combo)
{
    return combo ? ComboText(combo, ::SendMessageA(combo, CB_GETCURSEL, 0, 0)) : std::string();
}

// Exact, case-insensitive search; -1 for none.
LRESULT FindExact(HWND combo, const char* text)
{
    // Starting at -1 searches the whole list from the top. CB_ERR is -1 as well, so callers need
    // only test for a negative result.
    return combo ? ::SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text)) : -1;
}

void CopyBuffer(char (&buf)[256], const std::string& s)
{
    std::memset(buf, 0, sizeof buf);
    // At most 255 bytes are copied into the cleared buffer, so the last byte stays zero and the
    // text is always terminated. Longer names are cut.
    std::memcpy(buf, s.data(), std::min(s.size(), sizeof buf - 1));
}

// Carries the target combo and the error texts through the LPARAM of the font enumeration. It may
// live on the caller's stack because the enumeration finishes before it returns.
struct FontFill {
    HWND combo;
    const char* errorText;
    const char* errorCaption;
};

// Called once for each font found. Every path returns 1, because 0 would end the enumeration and
// leave the remaining fonts out.
int CALLBACK AddTrueTypeFace(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM data)
{
    if (type != TRUETYPE_FONTTYPE) return 1;
    const auto* f = reinterpret_cast<const FontFill*>(data);
    // The Ex enumeration passes an ENUMLOGFONTEX behind the LOGFONT pointer, which makes this cast
    // valid and the full name readable.
    const char* name = reinterpret_cast<const char*>(reinterpret_cast<const ENUMLOGFONTEXA*>(lf)->elfFullName);
    // The same face can be reported several times, for instance once for each script it supports,
    // so names already in the list are passed over.
    if (FindExact(f->combo, name) >= 0) return 1;
    const LRESULT at = ::SendMessageA(f->combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at == CB_ERR || at == CB_ERRSPACE) ::MessageBoxA(nullptr, f->errorText, f->errorCaption, MB_OK);
    return 1;
}

// An entry's text as a decimal number: digits up to the first other character.
INT LeadingNumber(const std::string& s)
{
    return INT(std::atoi(s.c_str()));
}

} // namespace

// Adds the installed TrueType faces of one character set to the combo. Existing entries are kept,
// since the list is not reset here. Without a combo or a DC nothing happens.
void FillTrueTypeFontList(HWND combo, BYTE charSet, const char* errorText, const char* errorCaption)
{
    if (!combo) return;
    HDC dc = ::GetDC(combo);
    if (!dc) return;
    // The face name stays empty, which asks for all families; only the character set narrows the
    // result, and DEFAULT_CHARSET does not narrow it at all.
    LOGFONTA lf{};
    lf.lfCharSet = charSet;
    FontFill fill{combo, errorText, errorCaption};
    ::EnumFontFamiliesExA(dc, &lf, AddTrueTypeFace, reinterpret_cast<LPARAM>(&fill), 0);
    ::ReleaseDC(combo, dc);
}

// ---- pages

BEGIN_MESSAGE_MAP(CDesignerPage, CPropertyPage)
ON_MESSAGE(WM_HELP, OnHelpInfo)
END_MESSAGE_MAP()

LRESULT CDesignerPage::OnHelpInfo(WPARAM, LPARAM)
{
    // CDesignerSheet::Add fills in the callback; a page that was never added has none to call.
    if (help) help();
    return TRUE;
}

// ---- advanced page

CAdvSettingsPP::CAdvSettingsPP() : CDesignerPage(IDD_ADV_SETTINGS) {}

// Runs in both directions: fields to controls when the page opens, controls to fields when it is
// left or confirmed. Each DDV has to follow the DDX of its own field, because a failed check puts
// the focus on the control exchanged last. Width and height have no range here;
// CCodeSettingsPS::StoreToItem passes them through ItemSizeMm instead.
void CAdvSettingsPP::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_S_WIDTH, Xdim);
    DDX_Text(pDX, IDC_S_HEIGHT, Ydim);
    DDX_Text(pDX, IDC_S_REDUCTION, fBWR);
    DDV_MinMaxDouble(pDX, fBWR, -kBarReductionMaxUm, kBarReductionMaxUm);
    DDX_Text(pDX, IDC_S_GAP, fICS);
    DDV_MinMaxFloat(pDX, fICS, 0.0f, 3.0f);
    DDX_Text(pDX, IDC_S_RATIO, fLWR);
    DDV_MinMaxFloat(pDX, fLWR, 1.0f, 3.0f);
    DDX_Text(pDX, IDC_S_QUIET_ZONE, iQuietZone);
    DDV_MinMaxInt(pDX, iQuietZone, 10, 100);
    DDX_Check(pDX, IDC_S_CROP_MARKS, bCropMarks);
    DDX_Check(pDX, IDC_S_CHECK_DIGIT, bCheckSum);
    DDX_Text(pDX, IDC_S_WEIGHT, iWeightingFactor);
    DDV_MinMaxUInt(pDX, iWeightingFactor, 1, 9);
}

BOOL CAdvSettingsPP::OnInitDialog()
{
    CDesignerPage::OnInitDialog();
    // The base call has already written both sizes through the exchange. They are written again
    // with two decimals, so 0.333 shows as 0.33, and that shorter text is what a later exchange
    // reads back.
    SetFixed2(m_hWnd, IDC_S_WIDTH, Xdim);
    SetFixed2(m_hWnd, IDC_S_HEIGHT, Ydim);
    // Switches off the inputs for the code type given to SetCodeType, which must therefore run
    // before the page opens. Types not listed keep all of them. A disabled field is still
    // exchanged and range-checked, so its loaded value must be within the limits too.
    switch (m_type) {
    case 0:
    case 3:
    case 5: Enable(m_hWnd, IDC_S_GAP, false); break;
    case 15:
    case 16:
    case 18:
        for (int id : {IDC_S_GAP, IDC_S_RATIO, IDC_S_WEIGHT, IDC_S_CHECK_DIGIT}) Enable(m_hWnd, id, false);
        break;
    case 17:
    case 19: Enable(m_hWnd, IDC_S_WEIGHT, false); break;
    }
    return TRUE;
}

// ---- EAN size page

BEGIN_MESSAGE_MAP(CEANSizePP, CDesignerPage)
ON_CBN_SELCHANGE(IDC_S_SIZE, OnSelchangeSize)
END_MESSAGE_MAP()

CEANSizePP::CEANSizePP() : CDesignerPage(IDD_EAN_SIZE) {}

// Types 12 to 14 select the ITF size list and 6 to 11 the EAN/UPC one; any other type leaves the
// mode as it was. OnInitDialog builds the list from this mode, so the type has to be set before
// the page opens.
void CEANSizePP::SetCodeType(INT type)
{
    m_type = type;
    if (type >= 12 && type <= 14) m_itf = 1;
    if (type >= 6 && type <= 11) m_itf = 0;
}

void CEANSizePP::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_S_REDUCTION, fBWR);
    DDV_MinMaxDouble(pDX, fBWR, -kBarReductionMaxUm, kBarReductionMaxUm);
    DDX_Text(pDX, IDC_S_QUIET_ZONE, iQuietZone);
    DDV_MinMaxInt(pDX, iQuietZone, 10, 100);
    DDX_Check(pDX, IDC_S_CROP_MARKS, bCropMarks);
    DDX_Check(pDX, IDC_S_FULL_BORDER, bFullBorder);
    DDX_Check(pDX, IDC_S_QUIET_MARKS, bQuietZoneIndicator);
    DDX_Check(pDX, IDC_S_CHECK_DIGIT, bCheckSum);
    DDX_Text(pDX, IDC_S_HEIGHT_PERCENT, iHeightPercent);
    DDV_MinMaxInt(pDX, iHeightPercent, 20, 200);
    // Exchanges the position in the list, not the percentage; iSizePercent is kept by
    // OnSelchangeSize.
    DDX_CBIndex(pDX, IDC_S_SIZE, iSizeIndex);
}

namespace {

// The resolution list position of a dpi value: 200-1200 have theirs, any
// other value stands for no rounding.
INT DpiPosition(INT dpi)
{
    switch (dpi) {
    case 200: return 0;
    case 300: return 1;
    case 400: return 2;
    case 600: return 3;
    case 1200: return 4;
    default: return 5;
    }
}

} // namespace

BOOL CEANSizePP::OnInitDialog()
{
    // The list is filled before the exchange selects its entry.
    HWND list = ::GetDlgItem(m_hWnd, IDC_S_SIZE);
    // The entries depend on both the mode and the printer resolution: 300 dpi asks for position 1,
    // while a value such as 360 asks for position 5, without rounding.
    const auto entries =
        MagnificationListEntries(m_itf ? MagnificationFamily::Itf : MagnificationFamily::EanUpc, DpiPosition(m_dpi));
    if (list) {
        ::SendMessageA(list, CB_RESETCONTENT, 0, 0);
        for (const std::string& e : entries) ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
    }
    // The loaded index may come from a list of another length, so it is fitted to this one before
    // the base call hands it to the exchange.
    iSizeIndex = ClampListPosition(iSizeIndex, INT(entries.size()));
    CDesignerPage::OnInitDialog();
    if (list) ::SendMessageA(list, CB_SETCURSEL, WPARAM(iSizeIndex), 0);
    SetInt(m_hWnd, IDC_S_HEIGHT_PERCENT, iHeightPercent);
    // EAN/UPC types leave only the quiet zone marks open among these four controls; ITF types do
    // the reverse. For other types the controls stay as the dialog template has them.
    if (m_type >= 6 && m_type <= 11) {
        m_itf = 0;
        Enable(m_hWnd, IDC_S_FULL_BORDER, false);
        Enable(m_hWnd, IDC_S_QUIET_MARKS, true);
        Enable(m_hWnd, IDC_S_CHECK_DIGIT, false);
        Enable(m_hWnd, IDC_S_QUIET_ZONE, false);
    } else if (m_type >= 12 && m_type <= 14) {
        m_itf = 1;
        Enable(m_hWnd, IDC_S_FULL_BORDER, true);
        Enable(m_hWnd, IDC_S_QUIET_MARKS, false);
        Enable(m_hWnd, IDC_S_CHECK_DIGIT, true);
        Enable(m_hWnd, IDC_S_QUIET_ZONE, true);
    }
    return TRUE;
}

// Keeps index and percentage in step when the user picks a size. Selecting by CB_SETCURSEL sends
// no CBN_SELCHANGE, so merely opening the page leaves the loaded percentage alone.
void CEANSizePP::OnSelchangeSize()
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_S_SIZE);
    if (!list) return;
    const LRESULT sel = ::SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (sel < 0) return;
    iSizeIndex = INT(sel);
    std::string text = ComboText(list, sel);
    // The entry's last character is dropped before the number is read; a text such as "100%" gives
    // 100.
    if (!text.empty()) text.pop_back();
    iSizePercent = LeadingNumber(text);
}

// ---- text page

CTextPP::CTextPP() : CDesignerPage(IDD_TEXT_PAGE) {}

// Types 6 to 14 get 0, which makes OnInitDialog lock the font, the size and the readable-text box.
// All other types leave them to the user.
void CTextPP::SetCodeType(INT type)
{
    const BOOL free = (type >= 6 && type <= 14) ? 0 : 1;
    fontChoice = free;
    sizeChoice = free;
}

void CTextPP::LoadFromItem(const CBarCodeItem& item, const std::string& substituteFont)
{
    iFontSize = item.iFontSize;
    iFontSizeLabel = item.iFontSizeLabel;
    bHumanReadable = item.bHumanReadable;
    bShowName = item.bShowName;
    iNamepos = item.iNamepos;
    // An empty name in the item does not clear the buffer; what the page already holds stays.
    if (!item.szFontName.empty()) CopyBuffer(szFontName, item.szFontName);
    if (!item.szFontNameLabel.empty()) CopyBuffer(szFontNameLabel, item.szFontNameLabel);
    substitute = substituteFont;
}

// Writes the page's fields as they stand. Until the page has been opened and applied these are
// still the loaded values. The item must not be null; the sheet checks that before calling.
void CTextPP::StoreToItem(CBarCodeItem* item) const
{
    item->szFontName = szFontName;
    item->szFontNameLabel = szFontNameLabel;
    item->iFontSize = iFontSize;
    item->bHumanReadable = bHumanReadable;
    item->bShowName = bShowName;
    item->iNamepos = iNamepos;
    item->iFontSizeLabel = iFontSizeLabel;
}

// Fills the controls by hand from the fields that LoadFromItem and SetCodeType have set, so both
// must run first. OnApply is the counterpart that reads them back.
BOOL CTextPP::OnInitDialog()
{
    CDesignerPage::OnInitDialog();
    const struct {
        int id;
        UINT bitmap;
        int width;
    } pictures[4] = {{IDC_T_FONT_PICTURE, IDB_TEXT_FONT, 15},
                     {IDC_T_LABEL_PICTURE, IDB_LABEL_FONT, 15},
                     {IDC_T_POSITION_PICTURE, IDB_NAME_POSITIONS, 25},
                     {IDC_T_POSITION_PICTURE2, IDB_NAME_POSITIONS, 25}};
    // A picture loads its bitmap only when its control exists and could be subclassed, so a
    // template without it still works.
    for (int i = 0; i < 4; ++i)
        if (::GetDlgItem(m_hWnd, pictures[i].id) && m_pictures[i].SubclassDlgItem(UINT(pictures[i].id), this))
            m_pictures[i].LoadImages(pictures[i].bitmap, pictures[i].width, RGB(196, 196, 196));

    HWND font = ::GetDlgItem(m_hWnd, IDC_T_FONT), label = ::GetDlgItem(m_hWnd, IDC_T_LABEL_FONT);
    FillTrueTypeFontList(font, ANSI_CHARSET, "error adding string", "error");
    FillTrueTypeFontList(label, DEFAULT_CHARSET, "error adding string", "error");

    // The first entry is selected up front as the last resort. After that the wanted face is
    // tried, then "OCRB10 AT", then the substitute from the preferences; the first one installed
    // wins. With a locked font the wanted face is always kOcrBFace, whatever the item holds.
    if (font) {
        ::SendMessageA(font, CB_SETCURSEL, 0, 0);
        if (!fontChoice) {
            ::EnableWindow(font, FALSE);
            CopyBuffer(szFontName, kOcrBFace);
        }
        if (!szFontName[0]) CopyBuffer(szFontName, kOcrBFace);
        LRESULT at = FindExact(font, szFontName);
        if (at < 0) {
            CopyBuffer(szFontName, "OCRB10 AT");
            at = FindExact(font, szFontName);
            if (at < 0) at = FindExact(font, substitute.c_str());
        }
        if (at >= 0) ::SendMessageA(font, CB_SETCURSEL, WPARAM(at), 0);
    }
    // The label font is never locked and has no OCR-B step: its own name, then the substitute,
    // otherwise the first entry.
    if (label) {
        ::SendMessageA(label, CB_SETCURSEL, 0, 0);
        LRESULT at = FindExact(label, szFontNameLabel);
        if (at < 0) at = FindExact(label, substitute.c_str());
        if (at >= 0) ::SendMessageA(label, CB_SETCURSEL, WPARAM(at), 0);
    }
    auto selectSize = [&](int id, INT size) {
        HWND list = ::GetDlgItem(m_hWnd, id);
        if (!list) return;
        const std::string want = std::to_string(size);
        // Entry 0 is the fallback for a size the list does not offer. The comparison is on the
        // whole text, so size 1 does not match "10".
        LRESULT at = 0;
        const LRESULT n = ::SendMessageA(list, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i)
            if (ComboText(list, i) == want) {
                at = i;
                break;
            }
        ::SendMessageA(list, CB_SETCURSEL, WPARAM(at), 0);
    };
    selectSize(IDC_T_SIZE, iFontSize);
    if (!sizeChoice) Enable(m_hWnd, IDC_T_SIZE, false);
    selectSize(IDC_T_LABEL_SIZE, iFontSizeLabel);
    ::CheckDlgButton(m_hWnd, IDC_T_READABLE, bHumanReadable ? BST_CHECKED : BST_UNCHECKED);
    // With a locked font the readable text is compulsory: the box is ticked after the loaded value
    // was shown, and OnApply then reads it as set.
    if (!fontChoice) {
        ::CheckDlgButton(m_hWnd, IDC_T_READABLE, BST_CHECKED);
        Enable(m_hWnd, IDC_T_READABLE, false);
    }
    ::CheckDlgButton(m_hWnd, IDC_T_SHOW_NAME, bShowName ? BST_CHECKED : BST_UNCHECKED);
    // Position values run left 1, right 2, above 3, below 4. Any other value gives 0, which
    // matches no button, and all four stay unchecked. OnApply must use the same numbers.
    const int radio = iNamepos == 1   ? IDC_T_NAME_LEFT
                      : iNamepos == 2 ? IDC_T_NAME_RIGHT
                      : iNamepos == 3 ? IDC_T_NAME_ABOVE
                      : iNamepos == 4 ? IDC_T_NAME_BELOW
                                      : 0;
    for (int id : {IDC_T_NAME_LEFT, IDC_T_NAME_ABOVE, IDC_T_NAME_RIGHT, IDC_T_NAME_BELOW})
        ::CheckDlgButton(m_hWnd, id, id == radio ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

// Reads the controls back into the fields that StoreToItem hands on. The font names are taken from
// the lists, so a fallback chosen in OnInitDialog replaces the name that was loaded.
BOOL CTextPP::OnApply()
{
    // A size list without a selection keeps the loaded size.
    auto size = [&](int id, INT current) {
        const std::string t = ComboSelection(::GetDlgItem(m_hWnd, id));
        return t.empty() ? current : LeadingNumber(t);
    };
    iFontSize = size(IDC_T_SIZE, iFontSize);
    iFontSizeLabel = size(IDC_T_LABEL_SIZE, iFontSizeLabel);
    // A font list without a selection gives an empty name. OnInitDialog selects an entry whenever
    // there is one, so this means the list itself is empty.
    if (HWND f = ::GetDlgItem(m_hWnd, IDC_T_FONT)) CopyBuffer(szFontName, ComboSelection(f));
    if (HWND f = ::GetDlgItem(m_hWnd, IDC_T_LABEL_FONT)) CopyBuffer(szFontNameLabel, ComboSelection(f));
    bHumanReadable = ::IsDlgButtonChecked(m_hWnd, IDC_T_READABLE) == BST_CHECKED;
    bShowName = ::IsDlgButtonChecked(m_hWnd, IDC_T_SHOW_NAME) == BST_CHECKED;
    // Stays 0 when no button is checked, so an item without a position keeps none.
    iNamepos = 0;
    if (::IsDlgButtonChecked(m_hWnd, IDC_T_NAME_LEFT) == BST_CHECKED) iNamepos = 1;
    if (::IsDlgButtonChecked(m_hWnd, IDC_T_NAME_ABOVE) == BST_CHECKED) iNamepos = 3;
    if (::IsDlgButtonChecked(m_hWnd, IDC_T_NAME_RIGHT) == BST_CHECKED) iNamepos = 2;
    if (::IsDlgButtonChecked(m_hWnd, IDC_T_NAME_BELOW) == BST_CHECKED) iNamepos = 4;
    return CDesignerPage::OnApply();
}

// ---- the sheets

CDesignerSheet::CDesignerSheet(LPCSTR caption, CWnd* parent, UINT firstPage)
    : CPropertySheet(caption, parent, firstPage), m_parent(parent)
{
    // Hides the Apply button; the pages are then applied only by OK. The flag has to be set before
    // the sheet is shown.
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
}

// The callback holds this sheet's pointer, so a page must not be used after its sheet is gone.
// m_help is read when help is asked for and may be set after the pages were added.
void CDesignerSheet::Add(CDesignerPage* page)
{
    page->help = [this] {
        if (m_help) m_help(m_parent ? m_parent->m_hWnd : nullptr);
    };
    AddPage(page);
}

// ---- code settings sheet

CCodeSettingsPS::CCodeSettingsPS(LPCSTR caption, CWnd* parent, UINT firstPage)
    : CDesignerSheet(caption, parent, firstPage)
{}

// AddPage does not take ownership, so the sheet deletes the pages it created. Those not made for
// this type are null, which delete accepts.
CCodeSettingsPS::~CCodeSettingsPS()
{
    delete m_adv;
    delete m_size;
    delete m_text;
}

// Builds the pages for a code type: 6 to 14 get the size page, the rest of 0 to 19 the advanced
// page, and every type the text page. Type 8 gives size and text; type 25 gives text alone. Call
// it once and before LoadFromItem, since loading skips pages that do not exist and a second call
// would overwrite the pointers the destructor deletes.
void CCodeSettingsPS::AddPages(INT type)
{
    if (type >= 0 && type < 20) {
        if (type >= 6 && type <= 14) {
            m_size = new CEANSizePP;
            if (type >= 12) m_size->SetItfMode(1);
            Add(m_size);
        } else {
            m_adv = new CAdvSettingsPP;
            Add(m_adv);
        }
    }
    if (m_adv) m_adv->SetCodeType(type);
    if (m_size) m_size->SetCodeType(type);
    m_text = new CTextPP;
    Add(m_text);
    m_text->SetCodeType(type);
}

// Copies the item into the pages that exist, before the sheet is shown: their OnInitDialog methods
// read these fields. The resolution goes to the size page because it determines the entries of the
// size list.
void CCodeSettingsPS::LoadFromItem(const CBarCodeItem& item, INT dpi, const std::string& ocrbSubstitute)
{
    m_dpi = dpi;
    if (m_adv) {
        m_adv->Xdim = item.Xdim;
        m_adv->Ydim = item.Ydim;
        m_adv->fBWR = item.fBWR;
        m_adv->fICS = item.fICS;
        m_adv->fLWR = item.fLWR;
        m_adv->iQuietZone = item.iQuietZone;
        m_adv->bCropMarks = item.bCropMarks;
        m_adv->bCheckSum = item.bCheckSum;
        m_adv->iWeightingFactor = UINT(item.iWeightingFactor);
    }
    if (m_size) {
        m_size->fBWR = item.fBWR;
        m_size->iQuietZone = item.iQuietZone;
        m_size->bCropMarks = item.bCropMarks;
        m_size->bCheckSum = item.bCheckSum;
        m_size->iHeightPercent = item.iHeightPercent;
        m_size->iSizePercent = item.iSizePercent;
        m_size->iSizeIndex = item.iSizeIndex;
        m_size->bFullBorder = item.bFullBorder;
        m_size->bQuietZoneIndicator = item.bQuietZoneIndicator;
        m_size->SetResolution(dpi);
    }
    if (m_text) m_text->LoadFromItem(item, ocrbSubstitute);
}

// The reverse of LoadFromItem. Only existing pages write, so fields they do not cover keep their
// value: for type 8 there is no advanced page and Xdim stays untouched.
void CCodeSettingsPS::StoreToItem(CBarCodeItem* item) const
{
    if (!item) return;
    if (m_adv) {
        // The page takes any number; the item keeps the sizes it can be made at.
        item->Xdim = ItemSizeMm(m_adv->Xdim);
        item->Ydim = ItemSizeMm(m_adv->Ydim);
        item->fBWR = m_adv->fBWR;
        item->fICS = m_adv->fICS;
        item->fLWR = m_adv->fLWR;
        item->iQuietZone = m_adv->iQuietZone;
        item->bCropMarks = m_adv->bCropMarks;
        item->bCheckSum = m_adv->bCheckSum;
        item->iWeightingFactor = INT(m_adv->iWeightingFactor);
    }
    if (m_size) {
        item->fBWR = m_size->fBWR;
        item->iQuietZone = m_size->iQuietZone;
        item->bCropMarks = m_size->bCropMarks;
        item->bCheckSum = m_size->bCheckSum;
        item->iHeightPercent = m_size->iHeightPercent;
        item->iSizePercent = m_size->iSizePercent;
        item->iSizeIndex = m_size->iSizeIndex;
        item->bFullBorder = m_size->bFullBorder;
        item->bQuietZoneIndicator = m_size->bQuietZoneIndicator;
    }
    if (m_text) m_text->StoreToItem(item);
}

// ---- preferences

CClipboardPP::CClipboardPP() : CDesignerPage(IDD_CLIPBOARD_PAGE) {}

void CClipboardPP::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_P_BMP_DPI, BmpDpi);
    DDV_MinMaxUInt(pDX, BmpDpi, 36, 7200);
}

BOOL CClipboardPP::OnInitDialog()
{
    CDesignerPage::OnInitDialog();
    ::CheckDlgButton(m_hWnd, IDC_P_KMF, bKMF ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_P_WMF, bWMF ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_P_EMF, bEMF ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_P_BMP, bBMP ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_P_TEXT_CURVES, bXMFTextAsCurves ? BST_CHECKED : BST_UNCHECKED);
    SetInt(m_hWnd, IDC_P_BMP_DPI, INT(BmpDpi));
    return TRUE;
}

// The bitmap resolution is validated only while at least one format is ticked. With none ticked
// the edit field is not read, BmpDpi keeps its value and the page counts as valid. OnOK returns
// nothing, so the result goes to OnApply through m_valid.
void CClipboardPP::OnOK()
{
    auto checked = [&](int id) -> BOOL { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; };
    bKMF = checked(IDC_P_KMF);
    bWMF = checked(IDC_P_WMF);
    bEMF = checked(IDC_P_EMF);
    bBMP = checked(IDC_P_BMP);
    bXMFTextAsCurves = checked(IDC_P_TEXT_CURVES);
    m_valid = (bKMF || bWMF || bEMF || bBMP) ? UpdateData(TRUE) : TRUE;
}

// Returning FALSE after a failed range check keeps the sheet open for a correction.
BOOL CClipboardPP::OnApply()
{
    OnOK();
    return m_valid;
}

COptionsPP::COptionsPP() : CDesignerPage(IDD_OPTIONS_PAGE) {}

BOOL COptionsPP::OnInitDialog()
{
    CDesignerPage::OnInitDialog();
    if (HWND dpi = ::GetDlgItem(m_hWnd, IDC_P_PRINTER_DPI)) {
        // Position 5 takes every resolution outside the five listed ones; OnOK turns it back into
        // 2400.
        INT at = 5;
        switch (iDPI) {
        case 200: at = 0; break;
        case 300: at = 1; break;
        case 400: at = 2; break;
        case 600: at = 3; break;
        case 1200: at = 4; break;
        }
        ::SendMessageA(dpi, CB_SETCURSEL, WPARAM(at), 0);
    }
    HWND fonts = ::GetDlgItem(m_hWnd, IDC_P_OCRB_SUBST);
    FillTrueTypeFontList(fonts, ANSI_CHARSET, "Error adding string.", "Internal Error");
    if (fonts) {
        // CB_FINDSTRING matches the beginning of an entry, so a stored "Courier" can select
        // "Courier New". If nothing matches, -1 clears the selection.
        const LRESULT at =
            ::SendMessageA(fonts, CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(szOCRBSubst.c_str()));
        ::SendMessageA(fonts, CB_SETCURSEL, WPARAM(at >= 0 ? at : -1), 0);
    }
    return TRUE;
}

// Called by the base class's OnApply. The positions must mirror the switch in OnInitDialog: 300
// selects position 1 and comes back as 300, whereas 360 selects position 5 and comes back as 2400.
void COptionsPP::OnOK()
{
    if (HWND dpi = ::GetDlgItem(m_hWnd, IDC_P_PRINTER_DPI)) {
        static const INT kValues[5] = {200, 300, 400, 600, 1200};
        const LRESULT at = ::SendMessageA(dpi, CB_GETCURSEL, 0, 0);
        iDPI = (at >= 0 && at < 5) ? kValues[at] : 2400;
    }
    if (HWND fonts = ::GetDlgItem(m_hWnd, IDC_P_OCRB_SUBST)) {
        const std::string sel = ComboSelection(fonts);
        // Without a selection the stored substitute is kept, so a font that is not installed on
        // this machine is not lost by pressing OK.
        if (::SendMessageA(fonts, CB_GETCURSEL, 0, 0) >= 0) szOCRBSubst = sel;
    }
}

CPreferencesPS::CPreferencesPS(LPCSTR caption, CWnd* parent, UINT firstPage)
    : CDesignerSheet(caption, parent, firstPage)
{}

CPreferencesPS::~CPreferencesPS()
{
    delete m_options;
    delete m_clipboard;
}

// Must run before LoadSettings, which skips pages that do not exist yet, and only once, as the
// destructor deletes just the pages held last.
void CPreferencesPS::AddPages()
{
    m_clipboard = new CClipboardPP;
    Add(m_clipboard);
    m_options = new COptionsPP;
    Add(m_options);
}

void CPreferencesPS::LoadSettings(const PreferencesRecord& r)
{
    if (m_clipboard) {
        m_clipboard->bKMF = r.bKMF;
        m_clipboard->bWMF = r.bWMF;
        m_clipboard->bEMF = r.bEMF;
        m_clipboard->bBMP = r.bBMP;
        m_clipboard->bXMFTextAsCurves = r.bXMFTextAsCurves;
        m_clipboard->BmpDpi = UINT(r.BmpDpi);
    }
    if (m_options) {
        m_options->iDPI = r.iDPI;
        m_options->szOCRBSubst = r.szOCRBSubst;
    }
}

// Writes nothing at all without the clipboard page, not even the options; the record then stays as
// the caller passed it.
void CPreferencesPS::StoreSettings(PreferencesRecord* r) const
{
    if (!m_clipboard || !r) return;
    r->bKMF = m_clipboard->bKMF;
    r->bWMF = m_clipboard->bWMF;
    r->bEMF = m_clipboard->bEMF;
    r->bBMP = m_clipboard->bBMP;
    r->bXMFTextAsCurves = m_clipboard->bXMFTextAsCurves;
    r->BmpDpi = INT(m_clipboard->BmpDpi);
    if (m_options) {
        r->iDPI = m_options->iDPI;
        r->szOCRBSubst = m_options->szOCRBSubst;
    }
}

PreferencesRecord PreferencesFromSettings(const DesignerSettings& s)
{
    PreferencesRecord r;
    r.bKMF = s.bKMF;
    r.bWMF = s.bWMF;
    r.bEMF = s.bEMF;
    r.bBMP = s.bBMP;
    r.bXMFTextAsCurves = s.bXMFTextAsCurves;
    r.BmpDpi = s.BmpDpi;
    r.iDPI = s.iDPI;
    r.szOCRBSubst = s.szOCRBSubst;
    return r;
}

// Copies the record back into the settings, which must not be null. bOptimizeForDPI is only ever
// cleared here: going from 2400 back to 600 does not turn it on again.
void PreferencesToSettings(const PreferencesRecord& r, DesignerSettings* s)
{
    s->bKMF = r.bKMF;
    s->bWMF = r.bWMF;
    s->bEMF = r.bEMF;
    s->bBMP = r.bBMP;
    s->bXMFTextAsCurves = r.bXMFTextAsCurves;
    s->BmpDpi = r.BmpDpi;
    s->iDPI = r.iDPI;
    s->szOCRBSubst = r.szOCRBSubst;
    // No printer resolution: no module rounding either.
    if (r.iDPI == 2400) s->bOptimizeForDPI = 0;
}
