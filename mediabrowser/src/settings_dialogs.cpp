// The settings sheet and the slide-show dialog (see settings_dialogs.h).
#include "settings_dialogs.h"

#include "browser_state.h"
#include "res/resource.h"

#include "thumbcache/thumb_cache.h"
#include "gifanim/app_shell.h"
#include "win/commctrl.h"

#include <cstdlib>
#include <string>

namespace kme {

namespace {

// Reads the number typed in a control. strtol stops at the first character it cannot use, so "12x"
// reads as 12. Text without a number gives -1, which fails a caller's lower bound just like a
// number that is too small. Large values are cut to 1000000 before the narrowing to int.
int numberIn(HWND dialog, int id)
{
    char text[32] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Empty or not a number: below every range.
    if (end == text) return -1;
    return value > 1000000 ? 1000000 : int(value);
}

// The text limit counts characters typed and the range binds the spin's own steps. Neither checks
// a typed number: three characters allowed for a range of 10 to 500 still admit 999, so the cache
// page tests its bounds again when applied.
void setRange(HWND dialog, int edit, int spin, int limit, int low, int high)
{
    ::SendDlgItemMessageA(dialog, edit, EM_LIMITTEXT, WPARAM(limit), 0);
    ::SendDlgItemMessageA(dialog, spin, UDM_SETRANGE32, WPARAM(low), LPARAM(high));
}

// The strip picture over the hidden place control.
void placePicture(CWnd* dialog, CPictureWnd& picture, int place, int id, int image)
{
    // The template's place control supplies position and size. Its screen rectangle is mapped to
    // the dialog's client coordinates, because the picture is created as a child there.
    HWND placeWindow = ::GetDlgItem(dialog->m_hWnd, place);
    if (!placeWindow) return;
    CRect r;
    ::GetWindowRect(placeWindow, &r);
    ::MapWindowPoints(nullptr, dialog->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    ::ShowWindow(placeWindow, SW_HIDE);
    // The strip image is loaded after the window exists. SetImage hands it to the picture window,
    // which deletes it later.
    if (picture.CreatePicture(dialog, r, UINT(id)))
        picture.SetImage(kgs::LoadProgramStripImage(dialog->m_hWnd, State().programFolder, image));
}

// Moves the focus to the field at fault and names the permitted range. The constant false lets
// OnApply report and decline in one return statement.
bool refuse(HWND dialog, int id, int low, int high)
{
    ::SetFocus(::GetDlgItem(dialog, id));
    CString format, text;
    // The fallback keeps two %d places, matching the two numbers passed to Format.
    if (!format.LoadString(IDS_NUMBER_RANGE)) format = "%d - %d";
    text.Format(format, low, high);
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    return false;
}

} // namespace

// ---- settings sheet ---------------------------------------------------------------------------------------

CDlgSetupMain::CDlgSetupMain() : CPropertyPage(IDD_SETUP_MAIN) {}

BEGIN_MESSAGE_MAP(CDlgSetupCache, CPropertyPage)
ON_BN_CLICKED(IDC_CACHE_CLEAR, OnClear)
END_MESSAGE_MAP()

CDlgSetupCache::CDlgSetupCache() : CPropertyPage(IDD_SETUP_CACHE) {}

BOOL CDlgSetupCache::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // These bounds are repeated as literals in OnApply, so a change here has to be made there too.
    setRange(m_hWnd, IDC_CACHE_SIZE, IDC_CACHE_SIZE_SPIN, 3, 10, 500);
    setRange(m_hWnd, IDC_CACHE_COUNT, IDC_CACHE_COUNT_SPIN, 5, 50, 10000);
    // The cache keeps its limit 1024 times as large as the figure shown: 51200 appears as 50, and
    // OnApply multiplies it back.
    SetDlgItemText(IDC_CACHE_SIZE, std::to_string(ThumbCacheGetSizeLimit() / 1024).c_str());
    SetDlgItemText(IDC_CACHE_COUNT, std::to_string(ThumbCacheGetMaxEntries()).c_str());
    SetDlgItemText(IDC_CACHE_PATH, ThumbCacheGetPath().c_str());
    SetDlgItemText(IDC_CACHE_NOTE, "");
    placePicture(this, m_picture, IDC_CACHE_PICTURE_PLACE, IDC_CACHE_PICTURE, 6);
    return TRUE;
}

// Clears at once, without waiting for Apply, so cancelling the sheet does not undo it. The button
// stays grey until the page's window is made again.
void CDlgSetupCache::OnClear()
{
    ThumbCacheClear();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CACHE_CLEAR), FALSE);
}

BOOL CDlgSetupCache::OnApply()
{
    const int size = numberIn(m_hWnd, IDC_CACHE_SIZE);
    // An empty box arrives here as -1 and is refused by the same test.
    if (size < 10 || size > 500) return refuse(m_hWnd, IDC_CACHE_SIZE, 10, 500);
    ThumbCacheSetSizeLimit(size * 1024);
    const int count = numberIn(m_hWnd, IDC_CACHE_COUNT);
    if (count < 50 || count > 10000) return refuse(m_hWnd, IDC_CACHE_COUNT, 50, 10000);
    ThumbCacheSetMaxEntries(count);
    // A cache made later (after this one is put aside) gets the same values.
    BrowserSettings& s = Settings();
    // Read back from the cache instead of from the boxes, so the settings hold the values the
    // cache reports, with the size in the cache's own unit.
    s.cacheMaxRecords = ThumbCacheGetMaxEntries();
    s.cacheAddFileSize = ThumbCacheGetSizeLimit();
    return CPropertyPage::OnApply();
}

CDlgSetupSheet::CDlgSetupSheet(CWnd* parent) : CPropertySheet(nullptr, parent)
{
    CString caption;
    // Without the string the base class's caption stays.
    if (caption.LoadString(IDS_SETTINGS_CAPTION)) m_strCaption = caption;
    AddPage(&m_cache);
}

// ---- slide-show dialog -------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSlideShowDlg, CDialog)
ON_BN_CLICKED(IDC_SLIDE_MANUAL, OnManual)
ON_BN_CLICKED(IDC_SLIDE_TIMED, OnTimed)
END_MESSAGE_MAP()

CSlideShowDlg::CSlideShowDlg(int* seconds, int* cycle, int* fileName, int* files, int* manual, CWnd* parent)
    : CDialog(IDD_SLIDE_SHOW, parent), m_seconds(seconds), m_cycle(cycle), m_fileName(fileName), m_files(files),
      m_manual(manual)
{}

void CSlideShowDlg::enableTime(BOOL on)
{
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SLIDE_TIME), on);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SLIDE_TIME_SPIN), on);
}

BOOL CSlideShowDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Two characters are enough for the largest value, 59.
    setRange(m_hWnd, IDC_SLIDE_TIME, IDC_SLIDE_TIME_SPIN, 2, 0, 59);
    SetDlgItemText(IDC_SLIDE_TIME, std::to_string(*m_seconds).c_str());
    ::CheckDlgButton(m_hWnd, IDC_SLIDE_CYCLE, *m_cycle ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_SLIDE_FILE_NAME, *m_fileName ? BST_CHECKED : BST_UNCHECKED);
    // 1 is subfolders, 2 is selected, and anything else falls to the first choice. OnOK writes the
    // same numbers back.
    const int files = *m_files == 1 ? IDC_SLIDE_SUBFOLDERS : *m_files == 2 ? IDC_SLIDE_SELECTED : IDC_SLIDE_ALL;
    ::CheckRadioButton(m_hWnd, IDC_SLIDE_ALL, IDC_SLIDE_SELECTED, files);
    ::CheckDlgButton(m_hWnd, IDC_SLIDE_MANUAL, *m_manual ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_SLIDE_TIMED, *m_manual ? BST_UNCHECKED : BST_CHECKED);
    // The time fields are usable in timed mode; the two click handlers keep it so afterwards.
    enableTime(!*m_manual);
    placePicture(this, m_picture, IDC_SLIDE_PICTURE_PLACE, IDC_SLIDE_PICTURE, 7);
    return TRUE;
}

void CSlideShowDlg::OnManual()
{
    enableTime(FALSE);
}

void CSlideShowDlg::OnTimed()
{
    enableTime(TRUE);
}

// The caller's variables are written here and nowhere else in the dialog, so Cancel leaves them as
// they were. The controls are read before the base class ends the dialog.
void CSlideShowDlg::OnOK()
{
    *m_cycle = ::IsDlgButtonChecked(m_hWnd, IDC_SLIDE_CYCLE) == BST_CHECKED;
    *m_fileName = ::IsDlgButtonChecked(m_hWnd, IDC_SLIDE_FILE_NAME) == BST_CHECKED;
    *m_manual = ::IsDlgButtonChecked(m_hWnd, IDC_SLIDE_MANUAL) == BST_CHECKED;
    *m_files = ::IsDlgButtonChecked(m_hWnd, IDC_SLIDE_SUBFOLDERS) == BST_CHECKED ? 1
               : ::IsDlgButtonChecked(m_hWnd, IDC_SLIDE_SELECTED) == BST_CHECKED ? 2
                                                                                 : 0;
    // The spin keeps the text within 0-59; an emptied box is 0.
    const int seconds = numberIn(m_hWnd, IDC_SLIDE_TIME);
    *m_seconds = seconds < 0 ? 0 : seconds;
    CDialog::OnOK();
}

} // namespace kme
