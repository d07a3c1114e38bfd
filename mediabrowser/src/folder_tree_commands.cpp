// The folder tree's commands: its context menu, new folders, favourites.
#include "doc.h"
#include "favourites.h"
#include "folder_tree.h"
#include "res/resource.h"

#include "mfc/app.h"
#include "win/shell_menu.h"

#include <filesystem>
#include <sys/stat.h>

namespace kme {

namespace {

// These commands act on one tree item, which CommandItem picks: the item under the last right
// click, or else the selected one. A right click records the item and posts a message.
// ShowContextMenu builds a popup from the shell's entries with two of its own on top, then posts
// the chosen own command or has the shell run its verb. AddFavourite and NewFolder clear
// m_contextItem once they have read it, so that a later command starts from the selection again.
CString stringOf(UINT id, const char* fallback)
{
    CString text;
    if (!text.LoadString(id)) text = fallback;
    return text;
}

} // namespace

void CKAdresarView::OnRightClick(NMHDR*, LRESULT* result)
{
    m_dragArmed = FALSE;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    TVHITTESTINFO hit{};
    hit.pt = cursor;
    ::ScreenToClient(m_hWnd, &hit.pt);
    const HTREEITEM under = HTREEITEM(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    m_contextItem = under ? under : m_filler.Selected();
    // Posted, so the click notification returns before the menu message is handled.
    PostMessage(kMsgTreeMenu, 0, MAKELPARAM(cursor.x, cursor.y));
    *result = 0;
}

HTREEITEM CKAdresarView::CommandItem() const
{
    return m_contextItem ? m_contextItem : m_filler.Selected();
}

void CKAdresarView::AddFavourite()
{
    const HTREEITEM item = CommandItem();
    // Cleared before the checks, so that an early return leaves no old target behind.
    m_contextItem = nullptr;
    if (!item) {
        ::MessageBeep(UINT(-1));
        return;
    }
    std::string path;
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
    if (!m_filler.ItemPath(item, &parent) || parent.empty() || ::stat(parent.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
        ::MessageBeep(UINT(-1));
        return;
    }
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const std::string name = UniqueFolderName(parent, stringOf(IDS_NEW_FOLDER, "New Folder").str());
    // The root already ends in a slash: with the name "x", "/" gives "/x" and "/a" gives "/a/x".
    std::string made = (parent == "/" ? "" : parent) + "/" + name;
    std::error_code ec;
    // Also false, with ec clear, when the directory already exists.
    if (!std::filesystem::create_directory(made, ec)) {
        ::MessageBeep(UINT(-1));
        return;
    }
    Refresh(FALSE);
    if (SelectPath(made)) m_filler.ExpandOnce(item);
}

void CKAdresarView::GoToFavourite(int n)
{
    const std::vector<std::string> targets = FavouriteTargets();
    if (n < 0 || size_t(n) >= targets.size()) return;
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
    // Shell ids start at 1 because TrackPopupMenu answers 0 for a dismissed menu. The two own
    // entries are both inserted at position 0, so New Folder ends up above Add to Favourites, with
    // the separator at 2 below them.
    shellMenu->QueryContextMenu(menu, 0, 1, 0x7FFF, CMF_EXPLORE);
    // The browser's own entries above the shell's.
    ::InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, ID_TREE_CONTEXT,
                  stringOf(IDS_MENU_ADD_FAVOURITE, "Add to &Favourites"));
    ::InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING | (State().serverMode ? MF_GRAYED : 0), ID_TREE_NEW_FOLDER,
                  stringOf(IDS_MENU_NEW_FOLDER, "&New Folder"));
    ::InsertMenuA(menu, 2, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    const UINT chosen =
        UINT(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(menu);
    if (chosen == ID_TREE_CONTEXT || chosen == ID_TREE_NEW_FOLDER) {
        // The context item stays for the command.
        PostMessage(WM_COMMAND, chosen);
    } else if (chosen > 0 && chosen <= 0x7FFF) {
        CMINVOKECOMMANDINFO info{};
        info.cbSize = sizeof info;
        info.hwnd = m_hWnd;
        // The verb is the offset from the first id given to QueryContextMenu: chosen 5 is the
        // shell's command 4.
        info.lpVerb = MAKEINTRESOURCEA(chosen - 1);
        info.nShow = SW_SHOWNORMAL;
        shellMenu->InvokeCommand(&info);
        m_contextItem = nullptr;
        // The shell's verb may have renamed, moved or deleted folders.
        Refresh(FALSE);
    } else {
        m_contextItem = nullptr;
    }
    shellMenu->Release();
}

} // namespace kme
