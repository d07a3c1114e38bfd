// The plug-in page over the filter host's list calls.
#include "plugin_page.h"

#include "app.h"
#include "app_services.h"
#include "res/resource.h"

#include "win/shell.h"
#include "win/user.h"

#include <string>

namespace kpv {

// Shows the filter host's folder list and edits it in memory. m_list is created when the dialog
// opens, replaced by newList and freed with the page. The commands change the host, redraw through
// refresh and set m_changed; OnOK then saves the list and raises the sheet's flag.
CPlugInPP::CPlugInPP(BOOL* changed) : CPropertyPage(IDD_PLUGIN_PAGE), m_sheetChanged(changed) {}

CPlugInPP::~CPlugInPP()
{
    if (m_list) KPIFreeHost(m_list);
}

void CPlugInPP::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_PLUGIN_PATH, m_path);
}

void CPlugInPP::newList(bool bind)
{
    // The pointer is cleared after the free, so a failed create leaves null and nothing is freed
    // twice. Without bind the new host stays empty, which is how Remove All works; the page saves
    // that empty list on OK.
    if (m_list) KPIFreeHost(m_list);
    m_list = nullptr;
    if (KPICreateHost(&m_list) != KPI_OK) m_list = nullptr;
    if (m_list && bind && !m_path.IsEmpty()) KPILoadList(m_list, m_path);
}

BOOL CPlugInPP::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    if (KPICreateHost(&m_list) != KPI_OK) m_list = nullptr;
    if (m_list) {
        char path[4096] = {};
        if (GetPlugInListPath(path, sizeof path)) m_path = path;
        UpdateData(FALSE);
        if (!m_path.IsEmpty()) KPILoadList(m_list, m_path);
        refresh();
    }
    RunDialogHook(*this);
    return TRUE;
}

void CPlugInPP::refresh()
{
    // The path control is read back into m_path here, so a caller that has changed m_path must
    // first push it out with UpdateData(FALSE) or the change is lost.
    UpdateData(TRUE);
    KPIFillListBox(m_list, ::GetDlgItem(m_hWnd, IDC_PLUGIN_LIST));
    UINT count = 0;
    KPICountFilters(m_list, &count);
    SetDlgItemText(IDC_PLUGIN_COUNT, std::to_string(count).c_str());
    const BOOL path = !m_path.IsEmpty();
    // OnOK saves nothing without a path, so these buttons are off while it is empty.
    for (int id : {IDC_PLUGIN_REMOVE_ALL, IDC_PLUGIN_UPDATE, IDC_PLUGIN_ADD})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), path);
    UpdateData(FALSE);
}

bool CPlugInPP::chooseFolder(std::string& folder)
{
    const CString title = LoadText(IDS_PLUGIN_BROWSE_TITLE);
    char display[MAX_PATH] = {};
    BROWSEINFOA bi{};
    bi.hwndOwner = m_hWnd;
    bi.pszDisplayName = display;
    bi.lpszTitle = title;
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderA(&bi);
    if (!chosen) return false;
    char path[4096] = {};
    // A shell item without a file system path counts as no choice, and folder keeps its old value.
    const bool ok = ::SHGetPathFromIDListA(chosen, path) && path[0];
    ::ILFree(chosen);
    if (ok) folder = path;
    return ok;
}

BOOL CPlugInPP::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED) return CPropertyPage::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_PLUGIN_ADD: {
        std::string folder;
        if (!m_list || !chooseFolder(folder)) return TRUE;
        int result = 0;
        {
            // The inner block ends the wait cursor before a message box can open.
            CWaitCursor wait;
            result = KPIAddFolder(m_list, folder.c_str());
        }
        if (result == KPI_ALREADY)
            ShowMessage(MB_OK | MB_ICONEXCLAMATION, IDS_PLUGIN_ALREADY);
        else if (result < 0)
            ShowMessage(MB_OK | MB_ICONSTOP, IDS_PLUGIN_SCAN_FAILED);
        refresh();
        m_changed = TRUE;
        return TRUE;
    }
    case IDC_PLUGIN_REMOVE_ALL:
        if (ShowMessage(MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDS_PLUGIN_REMOVE_ALL) == IDYES) {
            newList(false);
            refresh();
            m_changed = TRUE;
        }
        return TRUE;
    case IDC_PLUGIN_UPDATE: {
        CWaitCursor wait;
        KPIRescan(m_list);
    }
        refresh();
        m_changed = TRUE;
        return TRUE;
    case IDC_PLUGIN_USER_FOLDER: {
        UpdateData(TRUE);
        std::string folder;
        if (!chooseFolder(folder)) return TRUE;
        // chooseFolder succeeds only with a non-empty path, so back() has a character to look at.
        if (folder.back() != '/') folder += '/';
        if (!SetUserDataPath(folder.c_str())) return TRUE;
        char path[4096] = {};
        if (GetPlugInListPath(path, sizeof path)) m_path = path;
        // The new path must reach the control before refresh reads it. newList then loads the new
        // folder's list, and unsaved edits to the old host go with it.
        UpdateData(FALSE);
        newList(true);
        refresh();
        m_changed = TRUE;
        return TRUE;
    }
    default: break;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

void CPlugInPP::OnOK()
{
    if (m_changed) {
        UpdateData(TRUE);
        if (m_list && !m_path.IsEmpty()) KPISaveList(m_list, m_path);
        if (m_sheetChanged) *m_sheetChanged = TRUE;
    }
    CPropertyPage::OnOK();
}

} // namespace kpv
