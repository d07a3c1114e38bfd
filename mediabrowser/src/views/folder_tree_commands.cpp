// The folder tree's commands: its context menu, new folders, renaming,
// favourites.
#include "document/doc.h"
#include "common/favourites.h"
#include "document/listing_thread.h"
#include "views/folder_tree.h"
#include "res/resource.h"

#include "common/browser_state.h"

#include "mfc/app.h"
#include "win/handle.h"
#include "win/process.h"
#include "win/registry.h"
#include "win/shell_menu.h"
#include "win/shell_namespace.h"

#include <QString>

#include <filesystem>
#include <sys/stat.h>

namespace kme {

namespace {

// The fallback stands in when the string resource cannot be loaded, so menu entries and the name
// of a new folder still get a text.
CString stringOf(UINT id, const char* fallback)
{
    CString text;
    if (!text.LoadString(id)) text = fallback;
    return text;
}

// One of the shell's commands (by its offset in the shell's menu) on an item
// of a folder; false when the shell gives no menu for it.
bool invokeShellCommand(HWND owner, IShellFolder* parent, LPCITEMIDLIST id, UINT offset)
{
    // The menu built here is not shown. The shell object is asked to fill it because the command
    // offsets count from the first id given to QueryContextMenu, here 1.
    IContextMenu* shellMenu = nullptr;
    if (FAILED(parent->GetUIObjectOf(owner, 1, &id, IID_IContextMenu, nullptr, reinterpret_cast<void**>(&shellMenu))) ||
        !shellMenu)
        return false;
    HMENU menu = ::CreatePopupMenu();
    const bool built = menu && SUCCEEDED(shellMenu->QueryContextMenu(menu, 0, 1, 0x7FFF, CMF_EXPLORE));
    if (built) {
        CMINVOKECOMMANDINFO info{};
        info.cbSize = sizeof info;
        info.hwnd = owner;
        // InvokeCommand takes the offset from that first id, not the menu id itself: offset 0
        // belongs to the entry with id 1.
        info.lpVerb = MAKEINTRESOURCEA(offset);
        info.nShow = SW_SHOWNORMAL;
        shellMenu->InvokeCommand(&info);
    }
    if (menu) ::DestroyMenu(menu);
    shellMenu->Release();
    // True means that the menu could be built and the command was handed over. The result of
    // InvokeCommand is not passed on, so a caller cannot tell a completed command from a cancelled
    // one.
    return built;
}

// The program the product key names (its "Path", written by the installer).
std::string installedProgram()
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    char value[MAX_PATH] = {};
    // One byte of the zeroed buffer is held back, so a value stored without its terminator still
    // ends inside the buffer. A longer value makes the query fail and gives an empty string.
    DWORD size = sizeof value - 1, type = 0;
    const bool read =
        ::RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
        type == REG_SZ;
    ::RegCloseKey(key);
    return read ? std::string(value) : std::string();
}

} // namespace

// The command ids follow the order of FavouriteTargets: entry 0 gets kFirstFavouriteCommand, entry
// 2 gets that id plus 2. GoToFavourite indexes the same list, so both depend on its order being
// unchanged between building the menu and running the command.
void CKAdresarView::BuildFavouritesMenu(HMENU menu)
{
    if (!menu) return;
    while (::GetMenuItemCount(menu) > 0) ::DeleteMenu(menu, 0, MF_BYPOSITION);
    const std::vector<std::string> targets = FavouriteTargets();
    UINT id = kFirstFavouriteCommand;
    for (const std::string& t : targets) ::AppendMenuA(menu, MF_STRING, id++, t.c_str());
    if (targets.empty()) {
        ::AppendMenuA(menu, MF_STRING | MF_DISABLED | MF_GRAYED, kFirstFavouriteCommand,
                      stringOf(IDS_NO_FAVOURITES, "(no favourites)"));
        return;
    }
    // The same folders again, below, to remove one.
    HMENU remove = ::CreatePopupMenu();
    // Without the submenu the favourites themselves are already in place and stay usable.
    if (!remove) return;
    // The removal ids run in step with the ids above: the same offset names the same folder in
    // both lists.
    id = kFirstRemoveFavouriteCommand;
    for (const std::string& t : targets) ::AppendMenuA(remove, MF_STRING, id++, t.c_str());
    ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(remove),
                  stringOf(IDS_REMOVE_FAVOURITE, "&Remove Favourite"));
}

void CKAdresarView::ShowFavouritesMenu(HWND owner, const RECT& button)
{
    HMENU popup = ::CreatePopupMenu();
    if (!popup) return;
    // The submenu appended by BuildFavouritesMenu belongs to this popup and goes with it in
    // DestroyMenu. The choice reaches the owner as a WM_COMMAND carrying only an id, so it does
    // not need the menu any more.
    BuildFavouritesMenu(popup);
    ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, button.left, button.bottom, 0, owner, nullptr);
    ::DestroyMenu(popup);
}

void CKAdresarView::OnRightClick(NMHDR*, LRESULT* result)
{
    // A right click ends a drag that a press had armed.
    m_dragArmed = FALSE;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    TVHITTESTINFO hit{};
    hit.pt = cursor;
    ::ScreenToClient(m_hWnd, &hit.pt);
    const HTREEITEM under = HTREEITEM(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // A click beside the items falls back to the selected folder, so the menu still has something
    // to act on.
    m_contextItem = under ? under : m_filler.Selected();
    // The menu is posted rather than opened inside the notification, so the control finishes its
    // click handling first. Each coordinate is packed into 16 bits, so a negative one, left of or
    // above the main monitor, comes back right only when read as signed.
    PostMessage(kMsgTreeMenu, 0, MAKELPARAM(cursor.x, cursor.y));
    *result = 0;
}

// The context item outlives the menu so that a posted command can still find it. Commands that
// take it reset it to null, after which the selected folder counts again; the Can... queries leave
// it alone.
HTREEITEM CKAdresarView::CommandItem() const
{
    return m_contextItem ? m_contextItem : m_filler.Selected();
}

void CKAdresarView::AddFavourite()
{
    const HTREEITEM item = CommandItem();
    m_contextItem = nullptr;
    if (!item) {
        ::MessageBeep(UINT(-1));
        return;
    }
    std::string path;
    // An item that has no path is passed over without a message; the beep above is only for having
    // no item.
    if (!m_filler.ItemPath(item, &path) || path.empty()) return;
    if (!SaveFavourite(path, m_filler.Text(item))) AfxMessageBox(IDS_FAVOURITE_NOT_SAVED, MB_OK | MB_ICONWARNING);
}

void CKAdresarView::NewFolder()
{
    const HTREEITEM item = CommandItem();
    m_contextItem = nullptr;
    if (!item) return;
    std::string parent;
    struct stat st {};
    // The path must be an existing directory at this moment; a virtual folder or one deleted
    // meanwhile ends in the beep.
    if (!m_filler.ItemPath(item, &parent) || parent.empty() || ::stat(parent.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
        ::MessageBeep(UINT(-1));
        return;
    }
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const std::string name = UniqueFolderName(parent, stringOf(IDS_NEW_FOLDER, "New Folder").str());
    // The slashes at the end are stripped first, but a lone "/" is kept and handled here: "/data/"
    // gives "/data/New Folder", and "/" gives "/New Folder" instead of a double slash.
    std::string made = (parent == "/" ? "" : parent) + "/" + name;
    std::error_code ec;
    // This is also false, with no error set, when the name already exists, so a folder made by
    // someone else in the meantime is not taken for the new one.
    if (!std::filesystem::create_directory(made, ec)) {
        ::MessageBeep(UINT(-1));
        return;
    }
    // The refresh comes first, because SelectPath looks for a folder that the loaded branch does
    // not hold yet.
    Refresh(FALSE);
    if (SelectPath(made)) m_filler.ExpandOnce(item);
}

bool CKAdresarView::canRename(HTREEITEM item) const
{
    FolderItemData* data = item ? m_filler.Data(item) : nullptr;
    if (!data || !data->parentFolder || !data->relativeId) return false;
    // The attribute word goes in as the question and comes back as the answer, so the bit has to
    // be tested again after the call succeeds.
    ULONG attributes = SFGAO_CANRENAME;
    LPCITEMIDLIST id = data->relativeId;
    return SUCCEEDED(data->parentFolder->GetAttributesOf(1, &id, &attributes)) && (attributes & SFGAO_CANRENAME);
}

void CKAdresarView::Rename()
{
    const HTREEITEM item = CommandItem();
    if (State().serverMode || !item || !canRename(item)) return;
    // This only opens the edit box. OnBeginLabelEdit can still refuse it, and OnEndLabelEdit does
    // the renaming and clears the context item.
    SendMessage(TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(item));
}

void CKAdresarView::OnBeginLabelEdit(NMHDR* nm, LRESULT* result)
{
    // TRUE tells the control to cancel the edit, so refusal is set first and the early returns
    // keep it.
    const auto* info = reinterpret_cast<NMTVDISPINFOA*>(nm);
    // Refused while a folder is read (silently) and for a folder the shell
    // will not rename (with a beep).
    *result = TRUE;
    if (State().serverMode || CThreadAdresar::IsReading()) return;
    if (!canRename(info->item.hItem)) {
        ::MessageBeep(UINT(-1));
        return;
    }
    *result = FALSE;
}

void CKAdresarView::OnEndLabelEdit(NMHDR* nm, LRESULT* result)
{
    // With FALSE the control does not take over the typed text itself; the new label comes from
    // reading the level again after the shell has renamed the folder.
    const auto* info = reinterpret_cast<NMTVDISPINFOA*>(nm);
    *result = FALSE;
    const HTREEITEM item = info->item.hItem;
    m_contextItem = nullptr;
    // Cancelled (Escape), emptied or unchanged: nothing happens.
    if (!info->item.pszText || !*info->item.pszText) return;
    const std::string name = info->item.pszText;
    FolderItemData* data = m_filler.Data(item);
    std::string oldPath;
    if (!data || name == m_filler.Text(item) || !m_filler.ItemPath(item, &oldPath) || oldPath.empty()) return;
    // The label is read as UTF-8 and turned into UTF-16 for the shell call.
    const std::u16string wide = QString::fromStdString(name).toStdU16String();
    LPITEMIDLIST renamed = nullptr;
    if (FAILED(data->parentFolder->SetNameOf(m_hWnd, data->relativeId, reinterpret_cast<LPCOLESTR>(wide.c_str()), 32,
                                             &renamed)))
        return;
    // The new id list is ours to free; the code below works with paths and has no use for it.
    if (renamed) ::CoTaskMemFree(renamed);
    // The tree reads the level again: the folder comes under its new name.
    // The current folder follows when it is the renamed one or lies below it.
    std::string current;
    // Read before Refresh, because it is compared with the path the folder had before the
    // renaming.
    m_filler.ItemPath(m_filler.Selected(), &current);
    while (oldPath.size() > 1 && oldPath.back() == '/') oldPath.pop_back();
    // Only the last element changes: for "/a/old" the part up to and including the last slash,
    // "/a/", is kept, and the name "new" makes "/a/new".
    const std::string newPath = oldPath.substr(0, oldPath.find_last_of('/') + 1) + name;
    Refresh(FALSE);
    // The added slash keeps a neighbour such as "/a/older" from counting as a folder below
    // "/a/old". For "/a/old/sub" the rest "/sub" is put behind the new path, giving "/a/new/sub".
    if (current == oldPath || current.rfind(oldPath + "/", 0) == 0) {
        std::string path = newPath + current.substr(oldPath.size());
        SelectPath(path);
    }
}

bool CKAdresarView::CanOpenBrowserOnItem() const
{
    std::string path;
    const HTREEITEM item = CommandItem();
    return item && m_filler.ItemPath(item, &path) && kvShellIsDrivePath(path.c_str());
}

void CKAdresarView::OpenBrowserOnItem()
{
    std::string folder;
    const HTREEITEM item = CommandItem();
    m_contextItem = nullptr;
    if (!item || !m_filler.ItemPath(item, &folder) || !kvShellIsDrivePath(folder.c_str())) return;
    if (folder.back() != '/') folder += '/';
    const std::string program = installedProgram();
    if (program.empty()) return;
    // The folder goes as its own argument: no shell reads the line.
    const char* argv[] = {program.c_str(), folder.c_str(), nullptr};
    PROCESS_INFORMATION pi{};
    // The new process is not waited for; closing both handles leaves it running.
    if (!kvCreateProcessArgv(program.c_str(), argv, nullptr, &pi)) return;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
}

bool CKAdresarView::CanDeleteItem() const
{
    // Deleting is not offered in server mode or while a folder is being read.
    if (State().serverMode || Shared().readerRunning.load() || CThreadAdresar::IsReading()) return false;
    std::string path;
    const HTREEITEM item = CommandItem();
    return item && m_filler.ItemPath(item, &path) && !path.empty();
}

void CKAdresarView::DeleteItem()
{
    const HTREEITEM item = CommandItem();
    m_contextItem = nullptr;
    if (State().serverMode || !item) return;
    FolderItemData* data = m_filler.Data(item);
    if (!data || !data->parentFolder || !data->relativeId) return;
    // True says only that the shell's menu was built, so the tree is also read again after a
    // delete that the user cancelled.
    if (invokeShellCommand(m_hWnd, data->parentFolder, data->relativeId, KV_CMD_DELETE)) Refresh(FALSE);
}

void CKAdresarView::ShowProperties(const std::string& path)
{
    LPITEMIDLIST last = nullptr;
    // Stopping at the parent gives the containing folder plus the last element's relative id, the
    // pair a shell menu is requested with. Both are released here, each on its own, since either
    // may be null.
    IShellFolder* parent = BindPath(path, &last, TRUE);
    if (parent && last) invokeShellCommand(m_hWnd, parent, last, KV_CMD_PROPERTIES);
    if (parent) parent->Release();
    CoTaskMemFree(last);
}

void CKAdresarView::GoToFavourite(int n)
{
    const std::vector<std::string> targets = FavouriteTargets();
    if (n < 0 || size_t(n) >= targets.size()) return;
    // SelectPath takes a reference it may write to, so it gets a copy of the list's entry.
    std::string path = targets[size_t(n)];
    if (SelectPath(path)) ExpandSelected();
}

void CKAdresarView::ShowContextMenu(POINT screen)
{
    const HTREEITEM item = CommandItem();
    FolderItemData* data = item ? m_filler.Data(item) : nullptr;
    if (!data || !data->parentFolder || !data->relativeId) return;
    IContextMenu* shellMenu = nullptr;
    LPCITEMIDLIST id = data->relativeId;
    if (FAILED(data->parentFolder->GetUIObjectOf(m_hWnd, 1, &id, IID_IContextMenu, nullptr,
                                                 reinterpret_cast<void**>(&shellMenu))) ||
        !shellMenu)
        return;
    HMENU menu = ::CreatePopupMenu();
    // The shell's entries take ids 1 to 0x7FFF. The browser's entries are then each inserted at
    // position 0, so the last inserted stands first: New Folder, Rename, Add to Favourites, then
    // the separator at position 3.
    shellMenu->QueryContextMenu(menu, 0, 1, 0x7FFF, CMF_EXPLORE);
    // The browser's own entries above the shell's.
    ::InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, ID_TREE_CONTEXT,
                  stringOf(IDS_MENU_ADD_FAVOURITE, "Add to &Favourites"));
    ::InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING | (!State().serverMode && canRename(item) ? 0 : MF_GRAYED),
                  ID_TREE_RENAME, stringOf(IDS_MENU_RENAME, "R&ename"));
    ::InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING | (State().serverMode ? MF_GRAYED : 0), ID_TREE_NEW_FOLDER,
                  stringOf(IDS_MENU_NEW_FOLDER, "&New Folder"));
    ::InsertMenuA(menu, 3, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    // The id is returned instead of being sent as a command; 0 means that the menu was dismissed.
    const UINT chosen =
        UINT(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(menu);
    if (chosen == ID_TREE_CONTEXT || chosen == ID_TREE_NEW_FOLDER || chosen == ID_TREE_RENAME) {
        // The context item stays for the command.
        PostMessage(WM_COMMAND, chosen);
    } else if (chosen > 0 && chosen <= 0x7FFF) {
        CMINVOKECOMMANDINFO info{};
        info.cbSize = sizeof info;
        info.hwnd = m_hWnd;
        // The ids began at 1 and the shell counts from 0, so id 5 is invoked as offset 4.
        info.lpVerb = MAKEINTRESOURCEA(chosen - 1);
        info.nShow = SW_SHOWNORMAL;
        shellMenu->InvokeCommand(&info);
        // The handle is given up before the refresh, so it is not carried over into the reloaded
        // tree.
        m_contextItem = nullptr;
        Refresh(FALSE);
    } else {
        m_contextItem = nullptr;
    }
    // The shell object has to live until here, as it carries out the chosen command itself.
    shellMenu->Release();
}

} // namespace kme
