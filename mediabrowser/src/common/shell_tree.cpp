// The shell namespace in a tree control (see shell_tree.h).
#include "common/shell_tree.h"

#include "common/browser_state.h"
#include "common/utilities.h"
#include "res/resource.h"

#include "mfc/app.h"
#include "win/com.h"
#include "win/shell_files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unordered_map>

namespace kme {

namespace {

// The bytes of a single-level item id, its key in a refresh.
std::string idBytes(LPCITEMIDLIST id)
{
    // The id starts with its own byte count (cb), and the bytes may hold zeros, so the string is
    // built with an explicit length. For a longer list only the first level would enter the key. A
    // null id gives an empty key.
    return id ? std::string(reinterpret_cast<const char*>(id), id->mkid.cb) : std::string();
}

int iconIndex(LPCITEMIDLIST absoluteId, UINT extra)
{
    SHFILEINFOA info{};
    // SHGFI_PIDL makes the shell read the first argument as an id list and not as a path. The
    // caller adds SHGFI_OPENICON in extra to get the open-folder picture.
    if (!::SHGetFileInfoA(reinterpret_cast<LPCSTR>(absoluteId), 0, &info, sizeof info,
                          SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | extra))
        return 0;
    // An index into the system image list, so it fits only a tree that uses that list. A failed
    // look-up gives index 0 instead.
    return info.iIcon;
}

// The control passes the two items' data, which are their records. Siblings share one parent
// folder, so the folder of either can compare both relative ids.
int CALLBACK compareItems(LPARAM a, LPARAM b, LPARAM)
{
    auto* x = reinterpret_cast<FolderItemData*>(a);
    auto* y = reinterpret_cast<FolderItemData*>(b);
    // Without a record or folder to compare with, the pair counts as equal.
    if (!x || !y || !x->parentFolder) return 0;
    const HRESULT hr = x->parentFolder->CompareIDs(0, x->relativeId, y->relativeId);
    return short(kvShellCompareCode(hr));
}

} // namespace

short kvShellCompareCode(HRESULT hr)
{
    // CompareIDs packs a signed order into the low 16 bits of a success code. An hr of 0x0000FFFF
    // becomes -1 (first before second), 0x00000001 becomes 1, and 0 means the same item.
    return short(std::uint32_t(hr) & 0xFFFFu);
}

std::string lower(std::string s)
{
    // The cast matters: tolower is undefined for negative values, and a plain char above 127 can
    // be negative.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

NameMatch MatchFolderName(const std::string& path, const std::string& name)
{
    if (path == name) return NameMatch::kSameName;
    // The cheap text test comes first, so the disk is asked only about names that differ in case
    // alone, such as "/Music" and "/music".
    if (lower(path) != lower(name)) return NameMatch::kOther;
    // Differing only in case: two folders where the file system tells case
    // apart, one where it does not.
    struct stat a {
    }, b{};
    // Same device and same inode mean one folder under two spellings. If either name does not
    // exist, stat fails and the answer is kOther.
    return ::stat(path.c_str(), &a) == 0 && ::stat(name.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
                   a.st_ino == b.st_ino
               ? NameMatch::kSameFolder
               : NameMatch::kOther;
}

std::string displayName(IShellFolder* folder, LPCITEMIDLIST item, DWORD flags)
{
    STRRET name{};
    char text[MAX_PATH] = {};
    if (!folder || FAILED(folder->GetDisplayNameOf(item, flags, &name))) return {};
    // StrRetToBufA turns whichever form the shell chose for the name into plain text and frees a
    // string the shell allocated for it. The relative id is needed because one of the forms is an
    // offset into it.
    if (FAILED(StrRetToBufA(&name, item, text, sizeof text))) return {};
    return text;
}

DWORD DropEffectFor(const std::string& firstFile, const std::string& target, DWORD keyState)
{
    // Only the first file is compared with the target; its result stands for the whole drop. The
    // keys then replace this default, and Ctrl wins when both keys are held.
    DWORD effect = kvShellSameDrive(firstFile.c_str(), target.c_str()) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    if (keyState & MK_CONTROL)
        effect = DROPEFFECT_COPY;
    else if (keyState & MK_SHIFT)
        effect = DROPEFFECT_MOVE;
    return effect;
}

// ---- the filling shared with the dialogs' tree control -----------------------------------------------

FolderItemData* ShellTreeFiller::Data(HTREEITEM item) const
{
    // The returned record is borrowed: it still belongs to the item, and the pointer dies when a
    // refresh replaces the record or FreeData runs on it. Read it again after any call that may
    // refresh this item's own level.
    if (!item) return nullptr;
    TVITEMA it{};
    it.mask = TVIF_PARAM | TVIF_HANDLE;
    it.hItem = item;
    if (!::SendMessageA(m_tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
    return reinterpret_cast<FolderItemData*>(it.lParam);
}

HTREEITEM ShellTreeFiller::Child(HTREEITEM item) const
{
    // A null item means the top of the tree, so walks over the top level start with
    // Child(nullptr). TVI_ROOT is not translated here; FillChildren maps it to null before
    // calling.
    return reinterpret_cast<HTREEITEM>(
        ::SendMessageA(m_tree, TVM_GETNEXTITEM, item ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM ShellTreeFiller::Next(HTREEITEM item) const
{
    return reinterpret_cast<HTREEITEM>(
        ::SendMessageA(m_tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM ShellTreeFiller::Parent(HTREEITEM item) const
{
    return reinterpret_cast<HTREEITEM>(
        ::SendMessageA(m_tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM ShellTreeFiller::Selected() const
{
    return reinterpret_cast<HTREEITEM>(::SendMessageA(m_tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

std::string ShellTreeFiller::Text(HTREEITEM item) const
{
    // Zeroed first, so a failed request reads as empty text. Labels longer than the buffer come
    // back cut.
    char text[MAX_PATH] = {};
    TVITEMA it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = text;
    it.cchTextMax = sizeof text;
    ::SendMessageA(m_tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return text;
}

bool ShellTreeFiller::HasChildrenMark(HTREEITEM item) const
{
    // This reads the mark that draws the expand button, not the children themselves. It can be set
    // while the level below has not been read yet, which is when Child gives null.
    TVITEMA it{};
    it.mask = TVIF_CHILDREN | TVIF_HANDLE;
    it.hItem = item;
    ::SendMessageA(m_tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return it.cChildren != 0;
}

void ShellTreeFiller::SetHasChildren(HTREEITEM item, bool has)
{
    TVITEMA it{};
    it.mask = TVIF_CHILDREN | TVIF_HANDLE;
    it.hItem = item;
    it.cChildren = has ? 1 : 0;
    ::SendMessageA(m_tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

void ShellTreeFiller::FreeData(FolderItemData* d)
{
    // Undoes what FillChildren builds: one folder reference, two id lists and the block itself.
    // The item's data still holds the old address afterwards, so a caller must replace it, clear
    // it or delete the item.
    if (!d) return;
    if (d->parentFolder) d->parentFolder->Release();
    CoTaskMemFree(d->relativeId);
    CoTaskMemFree(d->absoluteId);
    CoTaskMemFree(d);
}

void ShellTreeFiller::FreeAll(HTREEITEM parent)
{
    // The items stay in the tree while their records go, so stepping with Next after the free is
    // valid. Children are handled before their parent's record.
    for (HTREEITEM c = Child(parent); c; c = Next(c)) {
        FreeAll(c);
        FreeData(Data(c));
        TVITEMA it{};
        it.mask = TVIF_HANDLE | TVIF_PARAM;
        it.hItem = c;
        // With the data cleared, Data gives null for this item, and no later step can free the
        // same record twice.
        it.lParam = 0;
        ::SendMessageA(m_tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
}

void ShellTreeFiller::deleteChildren(HTREEITEM item)
{
    const HTREEITEM selected = Selected();
    for (HTREEITEM c = Child(item); c;) {
        // The sibling is fetched before the delete, because c is no longer a valid handle
        // afterwards.
        const HTREEITEM next = Next(c);
        // A selected descendant passes the selection to the item.
        for (HTREEITEM s = selected; s; s = Parent(s))
            if (s == c) {
                ::SendMessageA(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
                break;
            }
        ::SendMessageA(m_tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(c));
        c = next;
    }
}

void ShellTreeFiller::FillChildren(IShellFolder* folder, LPCITEMIDLIST parentId, HTREEITEM parent, BOOL refresh)
{
    // The caller keeps its own reference to folder and releases it after the call; each record
    // made below takes another. On a refresh, items still present keep their handle, children and
    // expansion and get a new record, while vanished ones stay with seen at 0 for the caller to
    // remove.
    if (!folder) return;
    IEnumIDList* items = nullptr;
    const HWND owner = ::GetParent(m_tree);
    // The shell can also report success with no enumerator when there is nothing to list. The
    // parent then loses its expand button, but TVI_ROOT is no real item and has no mark to set.
    if (FAILED(folder->EnumObjects(owner, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &items)) || !items) {
        if (parent != TVI_ROOT) SetHasChildren(parent, false);
        return;
    }
    // A refresh finds the level's items by their ids: one look-up each, so a
    // level of thousands of folders refreshes in linear time.
    std::unordered_map<std::string, HTREEITEM> existing;
    // A first fill leaves the map empty, so each folder found is inserted as new.
    if (refresh)
        for (HTREEITEM c = Child(parent == TVI_ROOT ? nullptr : parent); c; c = Next(c))
            if (FolderItemData* old = Data(c); old && old->relativeId) existing.emplace(idBytes(old->relativeId), c);
    LPITEMIDLIST id = nullptr;
    ULONG fetched = 0;
    while (items->Next(1, &id, &fetched) == S_OK && fetched == 1) {
        // The field works both ways: it names the attributes wanted and comes back with those the
        // item has.
        ULONG attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
        LPCITEMIDLIST one = id;
        folder->GetAttributesOf(1, &one, &attributes);
        // The enumeration also asks for non-folders, so the folder attribute decides here what
        // enters the tree. The id belongs to this loop and must be freed on each way out of a
        // turn.
        if (!(attributes & SFGAO_FOLDER)) {
            CoTaskMemFree(id);
            continue;
        }
        // Raw task memory without a constructor, so each field has to be set below before the
        // record is used.
        auto* d = static_cast<FolderItemData*>(CoTaskMemAlloc(sizeof(FolderItemData)));
        if (!d) {
            CoTaskMemFree(id);
            break;
        }
        const std::string name = displayName(folder, id, SHGDN_NORMAL);
        if (name.empty()) {
            CoTaskMemFree(d);
            CoTaskMemFree(id);
            break;
        }
        // Each record counts its own reference, which lets it outlive the caller's Release and be
        // freed independently of its siblings.
        folder->AddRef();
        d->parentFolder = folder;
        d->relativeId = ILClone(id);
        // With a null parentId, as at the top level, ILCombine gives a copy of the id alone, which
        // is already absolute from the desktop.
        d->absoluteId = ILCombine(parentId, id);
        d->parentItem = parent;
        // The mark half of a mark-and-sweep: every folder met in a refresh gets 1, whether it was
        // there before or is new. The callers then delete items still at 0 and reset the others.
        d->seen = refresh ? 1 : 0;
        CoTaskMemFree(id);
        const bool sub = (attributes & SFGAO_HASSUBFOLDER) != 0;

        TVITEMA it{};
        it.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        // The control copies the text during the message, so the local string may end with this
        // turn of the loop. The cast only satisfies the non-const field.
        it.pszText = const_cast<char*>(name.c_str());
        it.lParam = reinterpret_cast<LPARAM>(d);
        it.cChildren = sub ? 1 : 0;
        it.iImage = iconIndex(d->absoluteId, 0);
        it.iSelectedImage = iconIndex(d->absoluteId, SHGFI_OPENICON);

        HTREEITEM found = nullptr;
        if (refresh)
            if (auto at = existing.find(idBytes(d->relativeId)); at != existing.end()) found = at->second;
        if (found) {
            // The old record goes just before the message below stores the new one in the same
            // item. Records of the children are unaffected, since they hold their own references
            // and ids.
            FreeData(Data(found));
            it.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN |
                      (parent == TVI_ROOT ? TVIF_IMAGE | TVIF_SELECTEDIMAGE : 0u);
            it.hItem = found;
            ::SendMessageA(m_tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
            // The folder has no sub-folders any more. Besides removing the children, the
            // expanded-once bit is cleared, because ExpandOnce would otherwise refuse to read the
            // level if sub-folders appear later.
            if (!sub) {
                deleteChildren(found);
                TVITEMA st{};
                st.mask = TVIF_HANDLE | TVIF_STATE;
                st.hItem = found;
                st.stateMask = TVIS_EXPANDEDONCE | TVIS_EXPANDED;
                st.state = 0;
                ::SendMessageA(m_tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&st));
            }
        } else {
            TVINSERTSTRUCTA is{};
            is.hParent = parent;
            // New items go to the end of the level; the order comes only from a separate
            // SortChildren call.
            is.hInsertAfter = TVI_LAST;
            is.item = it;
            // No item took the record over, so it is freed here or it would leak.
            if (!::SendMessageA(m_tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is))) FreeData(d);
        }
    }
    items->Release();
}

void ShellTreeFiller::SortChildren(HTREEITEM parent)
{
    TVSORTCB sort{};
    sort.hParent = parent;
    // The comparison reads the items' data as records, so each child must already carry its record
    // when the sort runs.
    sort.lpfnCompare = compareItems;
    ::SendMessageA(m_tree, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort));
}

void ShellTreeFiller::FillRoot(BOOL refresh)
{
    IShellFolder* desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return;
    // A fresh fill starts from an empty tree. A refresh keeps the items so that FillChildren can
    // match them by id.
    if (!refresh) ::SendMessageA(m_tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    FillChildren(desktop, nullptr, TVI_ROOT, refresh);
    desktop->Release();
    // Only a fresh fill sorts and opens the first item; a refresh leaves the user's order and
    // expansion alone.
    if (!refresh) {
        SortChildren(TVI_ROOT);
        if (HTREEITEM first = Child(nullptr))
            ::SendMessageA(m_tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(first));
    }
}

IShellFolder* ShellTreeFiller::BindItem(HTREEITEM item) const
{
    FolderItemData* d = Data(item);
    if (!d || !d->parentFolder) return nullptr;
    IShellFolder* folder = nullptr;
    // The folder comes back with a reference that the caller must release. A null result covers
    // both a missing record and a failed bind.
    if (FAILED(
            d->parentFolder->BindToObject(d->relativeId, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder))))
        return nullptr;
    return folder;
}

void ShellTreeFiller::ExpandOnce(HTREEITEM item)
{
    TVITEMA it{};
    it.mask = TVIF_HANDLE | TVIF_STATE;
    it.hItem = item;
    it.stateMask = TVIS_EXPANDEDONCE;
    ::SendMessageA(m_tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    // The bit lives in the control's item state. Without this test a second expansion would insert
    // the same folders again, as the fill below does not look for existing items.
    if (it.state & TVIS_EXPANDEDONCE) return;
    FolderItemData* d = Data(item);
    if (!d) return;
    CWaitCursor wait;
    if (IShellFolder* folder = BindItem(item)) {
        // d stays valid throughout, because filling the level below replaces no record of item
        // itself.
        FillChildren(folder, d->absoluteId, item, FALSE);
        folder->Release();
    } else {
        // A folder that cannot be opened loses its expand button.
        SetHasChildren(item, false);
    }
    SortChildren(item);
}

bool ShellTreeFiller::ItemPath(HTREEITEM item, std::string* path) const
{
    FolderItemData* d = Data(item);
    if (!d) return false;
    const std::string name = displayName(d->parentFolder, d->relativeId, SHGDN_FORPARSING);
    // The name is handed out even when the result is false, as for a virtual folder whose parsing
    // name is no path. SelectPath relies on this: it ignores the result and uses the text.
    if (path) *path = name;
    return name.size() > 0 && (kvShellIsDrivePath(name.c_str()) || kvShellIsNetworkPath(name.c_str()));
}

std::string ShellTreeFiller::PathText(HTREEITEM item) const
{
    FolderItemData* d = Data(item);
    if (!d) return {};
    std::string text = displayName(d->parentFolder, d->relativeId, SHGDN_FORPARSING);
    if (text.empty()) text = displayName(d->parentFolder, d->relativeId, SHGDN_NORMAL);
    if (text.empty()) return text;
    // The root "/" already ends in a slash and stays as it is, while "/home" becomes "/home/".
    if (text.back() != '/') text += '/';
    return text;
}

HTREEITEM ShellTreeFiller::findSpecial(int csidl) const
{
    LPITEMIDLIST special = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &special)) || !special) return nullptr;
    IShellFolder* desktop = nullptr;
    HTREEITEM found = nullptr;
    if (SUCCEEDED(SHGetDesktopFolder(&desktop)) && desktop) {
        // Only top-level items are searched. Their relative ids are relative to the desktop, as is
        // the special folder's id, so the desktop folder can compare the two; code 0 means they
        // are the same.
        for (HTREEITEM c = Child(nullptr); c && !found; c = Next(c)) {
            FolderItemData* d = Data(c);
            if (d && kvShellCompareCode(desktop->CompareIDs(0, d->relativeId, special)) == 0) found = c;
        }
        desktop->Release();
    }
    // The shell allocated this id for the caller, so it is freed whether or not an item matched.
    CoTaskMemFree(special);
    return found;
}

HTREEITEM ShellTreeFiller::SelectPath(std::string& path)
{
    // The caller's string is changed in place: backslashes become slashes, and an absolute path
    // whose root item is found gains a trailing slash.
    if (path.empty()) return nullptr;
    for (char& c : path)
        if (c == '\\') c = '/';
    const bool drive = kvShellIsDrivePath(path.c_str());
    if (!drive && !kvShellIsNetworkPath(path.c_str())) {
        // A child of the selected folder, by its text, spelt as the file
        // system spells it.
        const HTREEITEM selected = Selected();
        if (selected && HasChildrenMark(selected)) {
            ::SendMessageA(m_tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(selected));
            std::string parent;
            ItemPath(selected, &parent);
            // Both sides of the comparison need full paths, since MatchFolderName may ask the file
            // system. With parent "/home/" and the typed name "Music", a child "music" is tested
            // as "/home/Music" against "/home/music".
            if (!parent.empty() && parent.back() != '/') parent += '/';
            HTREEITEM match = nullptr;
            for (HTREEITEM c = Child(selected); c; c = Next(c)) {
                const NameMatch m = MatchFolderName(parent + path, parent + Text(c));
                // An exact spelling wins over one that differs in case, even if it comes later in
                // the level. Among case variants the first is kept.
                if (m == NameMatch::kSameName || (m == NameMatch::kSameFolder && !match)) match = c;
                if (m == NameMatch::kSameName) break;
            }
            if (match) ::SendMessageA(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(match));
        }
        return nullptr;
    }
    HTREEITEM current = findSpecial(drive ? CSIDL_DRIVES : CSIDL_NETWORK);
    if (!current) return nullptr;
    // The closing slash guarantees that each find in the loop below succeeds, so the substring
    // length and the next start are valid.
    if (path.back() != '/') path += '/';
    // Segments after the root: "/a/b/" -> "", "a", "b".
    std::string prefix;
    size_t at = 0;
    bool first = true;
    while (at < path.size()) {
        const size_t slash = path.find('/', at);
        const std::string segment = path.substr(at, slash - at);
        if (segment.empty() && !first) return nullptr; // two slashes in a row
        // For "/a/b/" the prefix grows from "/" to "/a" to "/a/b", and each value is looked up
        // among the children of the item matched before it.
        prefix = first ? std::string("/") : (prefix == "/" ? prefix + segment : prefix + "/" + segment);
        first = false;
        at = slash + 1;
        ::SendMessageA(m_tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(current));
        const auto find = [&] {
            HTREEITEM same = nullptr;
            for (HTREEITEM c = Child(current); c; c = Next(c)) {
                std::string name;
                ItemPath(c, &name);
                if (name.empty()) name = Text(c);
                // Prefixes have no closing slash, so a child named "/a/" is cut to "/a". The
                // length test keeps the root "/" whole.
                if (name.size() > 1 && name.back() == '/') name.pop_back();
                const NameMatch m = MatchFolderName(prefix, name);
                if (m == NameMatch::kSameName) return c;
                if (m == NameMatch::kSameFolder && !same) same = c;
            }
            return same;
        };
        HTREEITEM match = find();
        if (!match) {
            // A folder made since the level was read (the tree is refreshed
            // only on request): the level is read again before giving up.
            refreshLevel(current);
            match = find();
        }
        // The selection is set only after the last segment, so a path that fails halfway leaves
        // the earlier levels expanded but does not select them.
        if (!match) return nullptr;
        current = match;
    }
    ::SendMessageA(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(current));
    ::SendMessageA(m_tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(current));
    return current;
}

void ShellTreeFiller::refreshBranch(HTREEITEM item)
{
    // Stops at branches that were never read: they have nothing to refresh and are read when first
    // expanded. This also ends the recursion.
    if (!HasChildrenMark(item) || !Child(item)) return;
    FolderItemData* d = Data(item);
    if (!d) return;
    // If the folder cannot be bound, no child gets marked, and the sweep below removes them all.
    if (IShellFolder* folder = BindItem(item)) {
        FillChildren(folder, d->absoluteId, item, TRUE);
        folder->Release();
    }
    for (HTREEITEM c = Child(item); c;) {
        const HTREEITEM next = Next(c);
        FolderItemData* cd = Data(c);
        if (cd && !cd->seen) {
            const HTREEITEM selected = Selected();
            for (HTREEITEM s = selected; s; s = Parent(s))
                if (s == c) {
                    ::SendMessageA(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
                    break;
                }
            ::SendMessageA(m_tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(c));
        } else if (cd) {
            // Survivors go back to 0, ready for the next refresh to mark them anew.
            cd->seen = 0;
        }
        c = next;
    }
    // The descent comes after the sweep, so it visits only folders that still exist.
    for (HTREEITEM c = Child(item); c; c = Next(c)) refreshBranch(c);
}

void ShellTreeFiller::refreshLevel(HTREEITEM item)
{
    FolderItemData* d = Data(item);
    if (!d) return;
    TVITEMA it{};
    it.mask = TVIF_HANDLE | TVIF_STATE;
    it.hItem = item;
    it.stateMask = TVIS_EXPANDEDONCE;
    ::SendMessageA(m_tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    // Either sign shows that the level was read before. Then the fill must match existing items;
    // otherwise it is a plain first fill, which leaves seen at 0.
    const bool filled = (it.state & TVIS_EXPANDEDONCE) || Child(item);
    IShellFolder* folder = BindItem(item);
    if (!folder) return;
    FillChildren(folder, d->absoluteId, item, filled ? TRUE : FALSE);
    folder->Release();
    // The sweep runs only after a refresh. After a first fill the marks are all 0, and it would
    // delete every folder just added.
    for (HTREEITEM c = Child(item); c && filled;) {
        const HTREEITEM next = Next(c);
        FolderItemData* cd = Data(c);
        if (cd && !cd->seen) {
            // Gone: a selection inside it moves up to the level.
            for (HTREEITEM s = Selected(); s; s = Parent(s))
                if (s == c) {
                    ::SendMessageA(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
                    break;
                }
            ::SendMessageA(m_tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(c));
        } else if (cd)
            cd->seen = 0;
        c = next;
    }
    // Unlike refreshBranch, this sorts the level again, so a newly found folder lands in its place
    // and not at the end.
    SortChildren(item);
    if (Child(item)) SetHasChildren(item, true);
    // Filled now: an expand later does not add the same folders again.
    it.mask = TVIF_HANDLE | TVIF_STATE;
    it.state = it.stateMask = TVIS_EXPANDEDONCE;
    ::SendMessageA(m_tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

void ShellTreeFiller::RefreshBranches()
{
    // The top level is refreshed first, which marks its items as seen. Those marks are reset below
    // before each branch is visited.
    FillRoot(TRUE);
    for (HTREEITEM c = Child(nullptr); c; c = Next(c)) {
        if (FolderItemData* d = Data(c)) d->seen = 0;
        refreshBranch(c);
    }
}

// ---- the view ---------------------------------------------------------------------------------------

} // namespace kme
