// The preferences sheet and its pages (templates 1832, 1831, 3001, 1833).
#include "dialogs/preferences_sheet.h"

#include "wait_cursor.h"

#include "kpi32.h"
#include "mfc/app.h"
#include "shell/preferences.h"
#include "win/com.h"
#include "win/module.h"
#include "win/shell.h"

#include <initializer_list>
#include <string>

namespace {

// Shows the preferences on four pages that share one CAppPreferences record. The first three copy
// the record into their members before the base OnInitDialog, which puts them into the controls
// through DoDataExchange; their OnOK reads the controls back and stores them. The constructor
// gives the pages the record pointer, so the record must outlive the sheet. Two changes don't wait
// for OK: a new user data folder goes to SetUserDataPath at once, and the plug-in page edits a
// live host list, of which only the file is written at OK.
constexpr UINT kCaption = 2112; // "Preferences"

constexpr int kRightSwitch = 1659;
constexpr int kMove = 1650;
constexpr int kMoveCtrl = 1651;
constexpr int kReversed = 1649;
constexpr int kIgnoreGroups = 4008;
constexpr int kDupX = 1652;
constexpr int kDupY = 1653;
constexpr int kUserData = 1662;
constexpr int kChangeFolder = 1637;
constexpr int kSmallStepType = 11; // 0 to 100000 micrometres
constexpr UINT kBrowseUserData = 2323;

constexpr int kKmfFormat = 1648;
constexpr int kWMF = 1647;
constexpr int kEMF = 1643;
constexpr int kBMP = 1640;
constexpr int kDPI75 = 1639;
constexpr int kDPI150 = 1638;
constexpr int kDPIUser = 1646;
constexpr int kDPIEdit = 1642;
constexpr int kDPILabel = 1645;
constexpr int kTextCurves = 1641;
constexpr int kAltPen = 4200;
constexpr int kPreserveLayers = 1644;

constexpr int kAutoCharset = 4001;
constexpr int kMapKeyboard = 4002;
constexpr int kScreenCurves = 4005;
constexpr int kPreviewEdit = 4006;
constexpr int kDefaultPreview = 4007;
constexpr UINT kDefaultPreviewText = 1982;

constexpr int kAddFolder = 1654;
constexpr int kCount = 1655;
constexpr int kFolders = 1656;
constexpr int kDeleteAll = 1657;
constexpr int kRefresh = 1658;
constexpr int kDeleteFolder = 4011;
constexpr UINT kBrowsePlugins = 2110;
constexpr UINT kAlreadyListed = 2108;
constexpr UINT kScanFailed = 2105;
constexpr UINT kDeleteAllQuestion = 2109;

// Runs inside SHBrowseForFolder. The data value is the lParam set in browseFolder, a start path or
// 0; with 0 nothing is preselected. TRUE tells the dialog that the selection is a path and not an
// item list.
int CALLBACK browseCallback(HWND window, UINT message, LPARAM item, LPARAM data)
{
    if (message == BFFM_INITIALIZED && data) ::SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
    if (message == BFFM_SELCHANGED && item) {
        // The status line shows the folder selected.
        char path[MAX_PATH] = {};
        // Items without a file system path, such as virtual folders, leave the status line as it
        // was.
        if (::SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(item), path))
            ::SendMessageA(window, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
    }
    return 0;
}

// A folder the person chose, or empty.
std::string browseFolder(CWnd* owner, UINT title, const std::string& start, UINT flags)
{
    CString text;
    text.LoadString(title);
    BROWSEINFOA info{};
    info.hwndOwner = owner ? owner->m_hWnd : nullptr;
    info.lpszTitle = text;
    info.ulFlags = flags;
    info.lpfn = browseCallback;
    // The pointer stays good because start outlives the modal call below.
    info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderA(&info);
    // Cancel gives a null list and so an empty string, which the callers take as no change.
    if (!chosen) return {};
    char path[MAX_PATH] = {};
    // The item list belongs to this function and is freed whether or not it names a real folder.
    const BOOL ok = ::SHGetPathFromIDListA(chosen, path);
    ::CoTaskMemFree(chosen);
    return ok ? std::string(path) : std::string();
}

// The program file's name without folder and extension.
std::string programBaseName()
{
    char module[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, module, sizeof module);
    std::string name(module);
    if (const size_t slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

} // namespace

// ---- the sheet ----

CPreferencesSheet::CPreferencesSheet(CWnd* parent, UINT firstPage, CAppPreferences* preferences)
    : CPropertySheet(nullptr, parent, firstPage), m_pPreferences(preferences)
{
    m_strCaption.LoadString(kCaption);
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    AddPage(&m_GeneralPage);
    AddPage(&m_ClipboardPage);
    AddPage(&m_TextPage);
    AddPage(&m_PluginsPage);
    // A modal sheet has no window object the pages could ask: each holds the record.
    for (CPreferencesPage* page :
         std::initializer_list<CPreferencesPage*>{&m_GeneralPage, &m_ClipboardPage, &m_TextPage, &m_PluginsPage})
        page->m_pPreferences = preferences;
}

// ---- General ----

BEGIN_MESSAGE_MAP(CMainPreferencesPage, CPreferencesPage)
ON_BN_CLICKED(kChangeFolder, OnChangeFolder)
END_MESSAGE_MAP()

CMainPreferencesPage::CMainPreferencesPage() : CPreferencesPage(IDD) {}

void CMainPreferencesPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Radio(pDX, kRightSwitch, m_nRightMouseButton);
    DDX_Check(pDX, kReversed, m_bReversedColors);
    DDX_Check(pDX, kIgnoreGroups, m_bIgnoreOldGroups);
    DDX_Control(pDX, kMove, m_MoveEdit);
    DDX_Control(pDX, kMoveCtrl, m_MoveCtrlEdit);
    DDX_Control(pDX, kDupX, m_DupXEdit);
    DDX_Control(pDX, kDupY, m_DupYEdit);
    // The folder is shown but never read back: the field is disabled, and OnChangeFolder alone
    // changes the stored path.
    if (!pDX->m_bSaveAndValidate) DDX_Text(pDX, kUserData, m_strUserData);
}

BOOL CMainPreferencesPage::OnInitDialog()
{
    CAppPreferences* p = m_pPreferences;
    if (p) {
        m_nRightMouseButton = p->m_nRightMouseButton;
        m_bReversedColors = p->m_bAlternativeColorSelection ? 1 : 0;
        m_bIgnoreOldGroups = p->m_bIgnoreOldGroups ? 1 : 0;
        m_strUserData = p->m_strUserDataPath;
    }
    // The base call attaches the unit edits and fills the controls from the members, so the
    // members are set before it and the edits are used after it.
    CPropertyPage::OnInitDialog();
    ::SendDlgItemMessageA(m_hWnd, kUserData, EM_LIMITTEXT, 255, 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, kUserData), FALSE);
    const int values[4] = {p ? p->m_nCurMove : 0, p ? p->m_nCurMoveCtrl : 0, p ? p->m_nDupOffsetX : 0,
                           p ? p->m_nDupOffsetY : 0};
    CUnitEdit* edits[4] = {&m_MoveEdit, &m_MoveCtrlEdit, &m_DupXEdit, &m_DupYEdit};
    for (int i = 0; i < 4; ++i) {
        edits[i]->SetUnitType(kSmallStepType);
        edits[i]->SetValue(values[i]);
    }
    return TRUE;
}

// Takes effect at once and not at OK: a subfolder of the chosen folder becomes the new path, the
// field shows it, and SetUserDataPath gets it. Nothing in this sheet takes the change back on
// Cancel.
void CMainPreferencesPage::OnChangeFolder()
{
    CAppPreferences* p = m_pPreferences;
    if (!p) return;
    // The user data folder's parent is where the browser starts.
    std::string start(static_cast<LPCSTR>(p->m_strUserDataPath));
    if (start.size() > 1 && start.back() == '/') start.pop_back();
    if (const size_t slash = start.find_last_of('/'); slash != std::string::npos && slash > 0) start.erase(slash);
    std::string chosen = browseFolder(this, kBrowseUserData, start, BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT);
    if (chosen.empty()) return;
    if (chosen.back() != '/') chosen += '/';
    const std::string folder = chosen + programBaseName() + "UserData/";
    ::SetDlgItemTextA(m_hWnd, kUserData, folder.c_str());
    // When the path is refused, the field goes back to the record's path.
    if (!SetUserDataPath(*p, folder.c_str())) ::SetDlgItemTextA(m_hWnd, kUserData, p->m_strUserDataPath);
}

// UpdateData fills the radio and check members; the unit edits hold their own values and are asked
// directly.
void CMainPreferencesPage::OnOK()
{
    UpdateData(TRUE);
    if (CAppPreferences* p = m_pPreferences) {
        p->m_nCurMove = m_MoveEdit.GetValue();
        p->m_nCurMoveCtrl = m_MoveCtrlEdit.GetValue();
        p->m_nDupOffsetX = m_DupXEdit.GetValue();
        p->m_nDupOffsetY = m_DupYEdit.GetValue();
        p->m_bAlternativeColorSelection = m_bReversedColors;
        p->m_nRightMouseButton = m_nRightMouseButton;
        p->m_bIgnoreOldGroups = m_bIgnoreOldGroups;
    }
    CPropertyPage::OnOK();
}

// ---- Clipboard ----

BEGIN_MESSAGE_MAP(CClipboardPreferencesPage, CPreferencesPage)
ON_BN_CLICKED(kDPI75, OnDPIChoice)
ON_BN_CLICKED(kDPI150, OnDPIChoice)
ON_BN_CLICKED(kDPIUser, OnDPIChoice)
END_MESSAGE_MAP()

CClipboardPreferencesPage::CClipboardPreferencesPage() : CPreferencesPage(IDD) {}

void CClipboardPreferencesPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    // The id names the first button of the group. The member is the zero-based place in the group
    // by tab order, not by id, so reordering the template would change what a stored number means.
    DDX_Radio(pDX, kDPI75, m_nDPI);
    DDX_Control(pDX, kDPIEdit, m_DPIEdit);
    DDX_Check(pDX, kWMF, m_bWMF);
    DDX_Check(pDX, kEMF, m_bEMF);
    DDX_Check(pDX, kBMP, m_bBMP);
    DDX_Check(pDX, kTextCurves, m_bTextAsCurves);
    DDX_Check(pDX, kAltPen, m_bAltPen);
    DDX_Check(pDX, kPreserveLayers, m_bPreserveLayers);
}

BOOL CClipboardPreferencesPage::OnInitDialog()
{
    CAppPreferences* p = m_pPreferences;
    int dpi = 300;
    if (p) {
        m_nDPI = p->m_nClipDPI;
        dpi = p->m_nClipUserDPI;
        m_bWMF = p->m_bClipWMF ? 1 : 0;
        m_bEMF = p->m_bClipEMF ? 1 : 0;
        m_bBMP = p->m_bClipBMP ? 1 : 0;
        m_bTextAsCurves = p->m_bClipTextAsCurves ? 1 : 0;
        m_bAltPen = p->m_bClipAltPen ? 1 : 0;
        m_bPreserveLayers = p->m_bPreserveLayers ? 1 : 0;
    }
    CPropertyPage::OnInitDialog();
    m_DPIEdit.SetSpinRange(1, 5000, 10, 0, FALSE);
    // Whole numbers only are shown, in line with the int that OnOK stores.
    m_DPIEdit.SetFormat("%4.0f");
    m_DPIEdit.SetPos(float(dpi));
    // The native format is always offered.
    ::CheckDlgButton(m_hWnd, kKmfFormat, BST_CHECKED);
    ::EnableWindow(::GetDlgItem(m_hWnd, kKmfFormat), FALSE);
    // Needs the radio buttons already set by the base call, since it reads the button and not
    // m_nDPI.
    enableUserDPI();
    return TRUE;
}

// Lets a resolution be typed only while the user's own choice is on. It asks the button itself,
// because m_nDPI lags behind a click until the next UpdateData.
void CClipboardPreferencesPage::enableUserDPI()
{
    const BOOL user = ::IsDlgButtonChecked(m_hWnd, kDPIUser) == BST_CHECKED;
    m_DPIEdit.EnableWindow(user);
    ::EnableWindow(::GetDlgItem(m_hWnd, kDPILabel), user);
}

void CClipboardPreferencesPage::OnDPIChoice()
{
    enableUserDPI();
}

void CClipboardPreferencesPage::OnOK()
{
    UpdateData(TRUE);
    if (CAppPreferences* p = m_pPreferences) {
        p->m_nClipDPI = m_nDPI;
        // The typed resolution is stored even when a fixed one is chosen, so it is there again
        // when the choice changes back.
        p->m_nClipUserDPI = int(m_DPIEdit.GetPos());
        p->m_bClipWMF = m_bWMF;
        p->m_bClipEMF = m_bEMF;
        p->m_bClipBMP = m_bBMP;
        p->m_bClipTextAsCurves = m_bTextAsCurves;
        p->m_bClipAltPen = m_bAltPen;
        p->m_bPreserveLayers = m_bPreserveLayers;
    }
    CPropertyPage::OnOK();
}

// ---- Text ----

BEGIN_MESSAGE_MAP(CTextPreferencesPage, CPreferencesPage)
ON_BN_CLICKED(kDefaultPreview, OnDefault)
END_MESSAGE_MAP()

CTextPreferencesPage::CTextPreferencesPage() : CPreferencesPage(IDD) {}

void CTextPreferencesPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, kScreenCurves, m_bScreenCurves);
    DDX_Check(pDX, kAutoCharset, m_bAutoCharset);
    DDX_Radio(pDX, kMapKeyboard, m_nUnicodeMapping);
    DDX_Text(pDX, kPreviewEdit, m_strPreview);
}

BOOL CTextPreferencesPage::OnInitDialog()
{
    if (CAppPreferences* p = m_pPreferences) {
        m_bScreenCurves = p->m_bTextScreenCurves ? 1 : 0;
        m_bAutoCharset = p->m_bTextAutoCharset ? 1 : 0;
        m_nUnicodeMapping = p->m_nTextUnicodeMapping;
        m_strPreview = p->m_strTextPreview;
    }
    return CPropertyPage::OnInitDialog();
}

void CTextPreferencesPage::OnDefault()
{
    // The text changes only on the page; the record gets it at OK.
    m_strPreview.LoadString(kDefaultPreviewText);
    // Every member goes into the controls, as the page opened with them.
    UpdateData(FALSE);
}

void CTextPreferencesPage::OnOK()
{
    UpdateData(TRUE);
    if (CAppPreferences* p = m_pPreferences) {
        p->m_bTextScreenCurves = m_bScreenCurves;
        p->m_bTextAutoCharset = m_bAutoCharset;
        p->m_nTextUnicodeMapping = m_nUnicodeMapping;
        p->m_strTextPreview = m_strPreview;
    }
    CPropertyPage::OnOK();
}

// ---- Plug-Ins ----

BEGIN_MESSAGE_MAP(CPluginsPreferencesPage, CPreferencesPage)
ON_BN_CLICKED(kAddFolder, OnAdd)
ON_BN_CLICKED(kDeleteFolder, OnDelete)
ON_BN_CLICKED(kDeleteAll, OnDeleteAll)
ON_BN_CLICKED(kRefresh, OnRefresh)
ON_LBN_SELCHANGE(kFolders, OnSelect)
END_MESSAGE_MAP()

CPluginsPreferencesPage::CPluginsPreferencesPage() : CPreferencesPage(IDD) {}

// The host belongs to the page object and lives as long as it does, not just as long as its
// window.
CPluginsPreferencesPage::~CPluginsPreferencesPage()
{
    if (m_hList) KPIFreeHost(m_hList);
}

void CPluginsPreferencesPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, kCount, m_strCount);
}

// Gives the path of the saved folder list, or an empty string when there is no record or the path
// can't be had; loading and saving both skip the file then.
std::string CPluginsPreferencesPage::listFile() const
{
    CAppPreferences* p = m_pPreferences;
    char path[MAX_PATH] = {};
    if (!p || !UserDataGetPath(*p, USERDATA_PLUGINS, path, sizeof path)) return {};
    return path;
}

BOOL CPluginsPreferencesPage::OnSetActive()
{
    // The host is made on the first visit only. Later visits keep it, so folders added or removed
    // but not yet saved survive a switch of pages; a failed creation is tried again next time.
    if (!m_hList && KPICreateHost(&m_hList) == KPI_OK && m_hList) {
        const std::string file = listFile();
        if (!file.empty()) KPILoadList(m_hList, file.c_str());
        refresh();
    }
    return CPropertyPage::OnSetActive();
}

// Brings the list, the count and the Delete button in line with the host. The handlers that change
// the host call it afterwards.
void CPluginsPreferencesPage::refresh()
{
    UpdateData(TRUE);
    HWND list = ::GetDlgItem(m_hWnd, kFolders);
    KPIFillListBox(m_hList, list);
    UINT count = 0;
    KPICountFilters(m_hList, &count);
    m_strCount = std::to_string(count).c_str();
    // A list box sends LBN_SELCHANGE only for the user's own choice, not when code refills it, so
    // the state of the Delete button is set by hand.
    OnSelect();
    UpdateData(FALSE);
}

void CPluginsPreferencesPage::OnSelect()
{
    const LRESULT selected = ::SendDlgItemMessageA(m_hWnd, kFolders, LB_GETCURSEL, 0, 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, kDeleteFolder), selected != LB_ERR);
}

void CPluginsPreferencesPage::OnAdd()
{
    const std::string folder = browseFolder(this, kBrowsePlugins, {}, BIF_RETURNONLYFSDIRS);
    if (folder.empty() || !m_hList) return;
    int result = 0;
    {
        // The inner block ends the wait cursor before a message box can open.
        WaitCursor wait;
        result = KPIAddFolder(m_hList, folder.c_str());
    }
    if (result == KPI_ALREADY)
        AfxMessageBox(kAlreadyListed, MB_ICONWARNING | MB_OK);
    else if (result < 0)
        AfxMessageBox(kScanFailed, MB_ICONERROR | MB_OK);
    refresh();
    // Set after a refused folder as well; OK then just writes the list again.
    m_bChanged = TRUE;
}

void CPluginsPreferencesPage::OnDelete()
{
    HWND list = ::GetDlgItem(m_hWnd, kFolders);
    const LRESULT selected = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR || !m_hList) return;
    // The length leaves out the closing null, so the buffer takes one more and is cut back
    // afterwards: for 12 characters, 13 bytes and then 12 again.
    const LRESULT length = ::SendMessageA(list, LB_GETTEXTLEN, WPARAM(selected), 0);
    // Covers both LB_ERR, which is -1, and an empty entry.
    if (length <= 0) return;
    std::string folder(size_t(length) + 1, '\0');
    ::SendMessageA(list, LB_GETTEXT, WPARAM(selected), reinterpret_cast<LPARAM>(folder.data()));
    folder.resize(size_t(length));
    KPIRemoveFolder(m_hList, folder.c_str());
    refresh();
    m_bChanged = TRUE;
}

void CPluginsPreferencesPage::OnDeleteAll()
{
    // No is the default button, so a stray Enter deletes nothing.
    if (AfxMessageBox(kDeleteAllQuestion, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES) return;
    // The list is cleared by swapping the host for a new one that loads no file; the saved file
    // keeps the old list until OK.
    if (m_hList) KPIFreeHost(m_hList);
    m_hList = nullptr;
    KPICreateHost(&m_hList);
    refresh();
    m_bChanged = TRUE;
}

void CPluginsPreferencesPage::OnRefresh()
{
    if (!m_hList) return;
    {
        WaitCursor wait;
        KPIRescan(m_hList);
    }
    refresh();
    m_bChanged = TRUE;
}

void CPluginsPreferencesPage::OnOK()
{
    // The list is written only after a change, and only if there is a host; a page that was never
    // opened has neither.
    if (m_bChanged && m_hList) {
        UpdateData(TRUE);
        const std::string file = listFile();
        if (!file.empty()) KPISaveList(m_hList, file.c_str());
    }
    CPropertyPage::OnOK();
}
