// The dialogs' folder tree and the target-folder dialog (see target_folder.h).
#include "dialogs/target_folder.h"

#include "common/browser_state.h"
#include "common/folder_records.h"
#include "res/resource.h"
#include "common/utilities.h"

#include "win/shell_namespace.h"

#include <cerrno>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kme {

namespace {

// Provides the folder tree used in dialogs, path helpers for target folders, and the dialog that
// picks one. The tree leaves filling and item data to m_filler and reports a new selection by
// sending its parent a WM_TIMER whose id is the tree's window handle. The dialog answers in
// OnTimer by copying the tree's path into the history field, and OnOK reads only that field. An
// accepted folder goes to the front of the shared folder list in State(), which is saved and
// reloaded at the next opening.
constexpr const char* kTargetSection = "List\\FolderDir";
constexpr size_t kTargetPathMax = 260;
// Posted once the dialog has its size: the selected folder scrolled into sight.
constexpr UINT kMsgShowSelected = WM_APP + 1;

// A missing string resource gives an empty text.
CString targetString(UINT id)
{
    CString s;
    if (!s.LoadString(id)) s.Empty();
    return s;
}

} // namespace

// ---- the dialogs' folder tree ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CShellTreeCtrl, CTreeCtrl)
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDINGA, OnItemExpanding)
ON_NOTIFY_REFLECT(TVN_SELCHANGEDA, OnSelChanged)
ON_NOTIFY_REFLECT(TVN_DELETEITEMA, OnDeleteItem)
ON_NOTIFY_REFLECT(NM_RCLICK, OnRightClick)
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {
constexpr UINT kNewFolderCommand = 2024;
} // namespace

CShellTreeCtrl::CShellTreeCtrl() : m_filler(nullptr) {}

// The small icons come from the system image list, which belongs to the shell and is shared, so it
// is not destroyed here. Without it the tree works on with no icons.
void CShellTreeCtrl::SetupImageList()
{
    m_filler.SetWindow(m_hWnd);
    SHFILEINFOA info{};
    auto list = reinterpret_cast<HIMAGELIST>(
        ::SHGetFileInfoA("/", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (!list) return;
    ImageList_SetBkColor(list, ::GetSysColor(COLOR_WINDOW));
    SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(list));
}

void CShellTreeCtrl::FillRoot(BOOL refresh)
{
    m_filler.SetWindow(m_hWnd);
    m_filler.FillRoot(refresh);
}

// A path that the tree cannot find leaves the scroll position alone.
void CShellTreeCtrl::SelectPath(const std::string& path)
{
    std::string p = path;
    if (HTREEITEM item = m_filler.SelectPath(p)) SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
}

// Has three kinds of result: empty without a selection, the path for a folder on disk, and ":"
// plus the item's text for an item with no path. CTargetFolderDlg::OnTimer relies on that colon to
// tell the last two apart.
std::string CShellTreeCtrl::GetSelectedPath() const
{
    const HTREEITEM item = m_filler.Selected();
    if (!item || !m_filler.Data(item)) return {};
    std::string path;
    if (!m_filler.ItemPath(item, &path)) return ":" + m_filler.Text(item);
    return m_filler.PathText(item);
}

void CShellTreeCtrl::OnItemExpanding(NMHDR* nm, LRESULT* result)
{
    auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
    // Children are filled in when a branch is opened, not when the tree is built; collapsing needs
    // nothing.
    if (tv->action & TVE_EXPAND) m_filler.ExpandOnce(tv->itemNew.hItem);
    *result = 0;
}

void CShellTreeCtrl::OnSelChanged(NMHDR*, LRESULT* result)
{
    // Sent, not posted, so the parent has updated its field before the selection change returns.
    if (HWND parent = ::GetParent(m_hWnd)) ::SendMessageA(parent, WM_TIMER, reinterpret_cast<WPARAM>(m_hWnd), 0);
    *result = 0;
}

void CShellTreeCtrl::OnDeleteItem(NMHDR* nm, LRESULT* result)
{
    auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
    // The tree control keeps only the pointer in lParam, so the data has to be freed as the item
    // goes.
    ShellTreeFiller::FreeData(reinterpret_cast<FolderItemData*>(tv->itemOld.lParam));
    *result = 0;
}

void CShellTreeCtrl::OnRightClick(NMHDR*, LRESULT* result)
{
    // The item under a drop highlight, else the selected one.
    m_contextItem = reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
    if (!m_contextItem) m_contextItem = m_filler.Selected();
    POINT at{};
    ::GetCursorPos(&at);
    // Posted so that the menu opens after the notification has returned. The item was stored
    // before, because contextMenu works on m_contextItem. The result of 1 stops the control's own
    // handling of the click.
    PostMessage(WM_CONTEXTMENU, WPARAM(m_hWnd), MAKELPARAM(at.x, at.y));
    *result = 1;
}

BOOL CShellTreeCtrl::PreTranslateMessage(MSG* msg)
{
    if (msg->hwnd == m_hWnd) {
        if (msg->message == WM_CONTEXTMENU) {
            // The casts to short keep the sign, as coordinates are negative on a monitor left of
            // or above the main one.
            const POINT at{short(LOWORD(msg->lParam)) + 5, short(HIWORD(msg->lParam)) + 5};
            // An lParam of -1 means the menu was asked for by keyboard, where no mouse position
            // applies.
            contextMenu(msg->lParam == LPARAM(-1) ? KeyboardMenuPoint(m_hWnd) : at);
            return TRUE;
        }
        if (IsShiftF10(*msg)) {
            // No click chose an item here, so the selected one is taken.
            m_contextItem = m_filler.Selected();
            contextMenu(KeyboardMenuPoint(m_hWnd));
            return TRUE;
        }
    }
    return CTreeCtrl::PreTranslateMessage(msg);
}

BOOL CShellTreeCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // A posted context-menu message that no pre-translation saw (a nested loop).
    if (message == WM_CONTEXTMENU && HWND(wParam) == m_hWnd) {
        // The same reading of the point as in PreTranslateMessage. The menu does not open twice,
        // since a message taken there is not dispatched to this method.
        const POINT at{short(LOWORD(lParam)) + 5, short(HIWORD(lParam)) + 5};
        contextMenu(lParam == LPARAM(-1) ? KeyboardMenuPoint(m_hWnd) : at);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CTreeCtrl::OnWndMsg(message, wParam, lParam, pResult);
}

void CShellTreeCtrl::contextMenu(POINT screen)
{
    if (!m_contextItem) return;
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuA(menu, MF_STRING, kNewFolderCommand, "nova slozka");
    // TPM_RETURNCMD hands the choice back as the return value instead of sending a command; 0
    // means the menu was dismissed.
    const UINT chosen =
        UINT(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(menu);
    if (chosen != kNewFolderCommand) return;
    const std::string made = MakeNewFolderIn(m_contextItem);
    if (made.empty()) {
        ::MessageBeep(UINT(-1));
        return;
    }
    // The folder comes into the tree and becomes the choice.
    m_filler.RefreshBranches();
    SelectPath(made);
}

// Returns the new folder's full path, or an empty string if the item has no path, no name is free
// or mkdir fails. Should the name be taken between the check and mkdir, mkdir fails and nothing
// existing is touched.
std::string CShellTreeCtrl::MakeNewFolderIn(HTREEITEM item)
{
    std::string folder;
    if (!item || !m_filler.ItemPath(item, &folder) || folder.empty()) return {};
    const std::string name = NewFolderName(folder);
    if (name.empty()) return {};
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
    return ::mkdir(path.c_str(), 0777) == 0 ? path : std::string();
}

// Tries the plain name, then " (2)" up to " (9999)", and gives an empty string if all are taken.
// lstat looks at a link itself, so a dangling link also counts as a taken name.
std::string NewFolderName(const std::string& folder)
{
    const std::string base = "nova slozka";
    const std::string dir = folder + (folder.empty() || folder.back() == '/' ? "" : "/");
    struct stat st {};
    if (::lstat((dir + base).c_str(), &st) != 0) return base;
    for (int n = 2; n < 10000; ++n) {
        const std::string name = base + " (" + std::to_string(n) + ")";
        if (::lstat((dir + name).c_str(), &st) != 0) return name;
    }
    return {};
}

void CShellTreeCtrl::OnDestroy()
{
    // The item data is released while the tree window still exists, before the default handling
    // goes on.
    m_filler.FreeAll();
    Default();
}

// ---- path checks ----------------------------------------------------------------------------------------

std::string TargetFolderFallback()
{
    return kvShellSystemFolder();
}

// Removes one trailing separator at most: "/home/x/" becomes "/home/x". A root stays as it is,
// since "/" is too short and in "C:\" the separator follows a colon.
std::string TrimTargetPath(std::string path)
{
    if (path.size() > 2 && (path.back() == '\\' || path.back() == '/') && path[path.size() - 2] != ':') path.pop_back();
    return path;
}

// Finds out by creating a file under an unused name and removing it again, so a true result leaves
// nothing behind.
bool CanWriteInto(const std::string& folder)
{
    std::string probe = folder;
    if (probe.empty() || probe.back() != '/') probe += '/';
    probe = MakeUniqueFileName(probe + "test.txt");
    // Exclusive and never through a link: a name that appeared meanwhile is
    // neither opened nor removed.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// ---- the dialog -----------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTargetFolderDlg, CDialog)
ON_WM_TIMER()
ON_MESSAGE(kMsgShowSelected, OnShowSelected)
END_MESSAGE_MAP()

CTargetFolderDlg::CTargetFolderDlg(CWnd* parent, const char* caption, const char* text, char* result)
    : CDialog(IDD_TARGET_FOLDER, parent), m_caption(caption ? caption : ""), m_text(text ? text : ""), m_result(result)
{}

void CTargetFolderDlg::fillHistory()
{
    m_history.ResetContent();
    for (const FolderRecord& r : State().targetFolders)
        if (!r.m_path.empty()) m_history.AddString(r.m_path.c_str());
}

BOOL CTargetFolderDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_caption);
    SetDlgItemText(IDC_TARGET_TEXT, m_text);
    m_history.SubclassDlgItem(IDC_TARGET_HISTORY, this);
    m_tree.SubclassDlgItem(IDC_TARGET_TREE, this);
    LoadFolderList(State().targetFolders, kTargetSection);
    fillHistory();
    // The newest folder with a path wins; the fallback stands only if the history has none.
    std::string first = TargetFolderFallback();
    for (const FolderRecord& r : State().targetFolders)
        if (!r.m_path.empty()) {
            first = r.m_path;
            break;
        }
    m_history.SetWindowText(first.c_str());
    m_tree.SetupImageList();
    m_tree.FillRoot(FALSE);
    m_tree.SelectPath(first);
    // Selecting in the tree told its path; the history's first entry stands.
    m_history.SetWindowText(first.c_str());
    // Posted so that the scrolling happens after the dialog has finished its setup.
    PostMessage(kMsgShowSelected);
    return TRUE;
}

LRESULT CTargetFolderDlg::OnShowSelected(WPARAM, LPARAM)
{
    if (HTREEITEM item = m_tree.GetSelectedItem())
        m_tree.SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    return 0;
}

// No real timer is involved: the id is the tree's window handle, sent by
// CShellTreeCtrl::OnSelChanged. Other ids are ignored.
void CTargetFolderDlg::OnTimer(UINT_PTR id)
{
    if (!m_tree.m_hWnd || id != reinterpret_cast<UINT_PTR>(m_tree.m_hWnd)) return;
    std::string path = m_tree.GetSelectedPath();
    if (path.empty()) path = TargetFolderFallback();
    // An item without a path on disk leaves the last usable folder in the field.
    if (path[0] != ':') m_history.SetWindowText(path.c_str());
}

// A refused folder shows a message and leaves the dialog open, with the history and the caller's
// buffer untouched.
void CTargetFolderDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    char text[kTargetPathMax + 1] = {};
    ::GetWindowTextA(m_history.m_hWnd, text, int(sizeof text));
    const std::string path = TrimTargetPath(text);
    const CString caption = targetString(IDS_TARGET_CAPTION);
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(path.c_str(), X_OK) != 0) {
        ::MessageBoxA(m_hWnd, targetString(IDS_TARGET_NO_FOLDER), caption, MB_OK | MB_ICONERROR);
        return;
    }
    if (!CanWriteInto(path)) {
        ::MessageBoxA(m_hWnd, targetString(IDS_TARGET_NOT_WRITABLE), caption, MB_OK | MB_ICONERROR);
        return;
    }
    FolderList& list = State().targetFolders;
    // Removes older entries for the same folder, ignoring case, before it is put in front.
    std::erase_if(list, [&](const FolderRecord& r) { return ::strcasecmp(r.m_path.c_str(), path.c_str()) == 0; });
    list.emplace_front(path);
    SaveFolderList(list, kTargetSection);
    fillHistory();
    if (m_result) {
        // The caller's buffer must hold 260 bytes: up to 259 of the path and the terminator, which
        // copy() does not write.
        const size_t n = std::min(path.size(), kTargetPathMax - 1);
        path.copy(m_result, n);
        m_result[n] = 0;
    }
    CDialog::OnOK();
}

} // namespace kme
