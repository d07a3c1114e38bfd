// The shell namespace in a tree control, for the folder tree and the
// dialogs' tree alike: the items' records and their filling, and the drop
// rule of files dropped on a folder.
#pragma once

#include "mfc/oledata.h"
#include "win/commctrl.h"
#include "win/shell_namespace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kme {

// The record of each tree item (task allocator; the item's data points to it).
struct FolderItemData {
    IShellFolder* parentFolder; // a counted reference
    LPITEMIDLIST relativeId;    // owned
    LPITEMIDLIST absoluteId;    // owned: the parent's absolute id and the relative id
    HTREEITEM parentItem;       // TVI_ROOT for top-level items
    int32_t seen;               // refresh mark
};

// The shell-namespace filling of a tree control, for the view and the
// dialogs' control alike.
class ShellTreeFiller {
public:
    explicit ShellTreeFiller(HWND tree) : m_tree(tree) {}
    void SetWindow(HWND tree) { m_tree = tree; }
    HWND Window() const { return m_tree; }

    // One level: the folders of folder below parent (TVI_ROOT for the top).
    void FillChildren(IShellFolder* folder, LPCITEMIDLIST parentId, HTREEITEM parent, BOOL refresh);
    void FillRoot(BOOL refresh);
    // Sorts the children of an item by the shell's comparison.
    void SortChildren(HTREEITEM parent);
    // First expansion of an item: reads its level. The wait cursor shows meanwhile.
    void ExpandOnce(HTREEITEM item);
    // Path lookup: selects and returns the folder's item, or null. A child
    // name (no absolute path) selects that child of the selected folder and
    // gives null. The path gets a trailing slash (or is lower-cased).
    HTREEITEM SelectPath(std::string& path);
    // Every loaded branch again; new folders come at the end of their level.
    void RefreshBranches();
    // The item's parsing name ("" without one) and whether it is a
    // file-system path (an absolute path).
    bool ItemPath(HTREEITEM item, std::string* path) const;
    // The path text of an item: parsing name, else normal name, with a trailing slash.
    std::string PathText(HTREEITEM item) const;
    // Binds the item's own folder object (null when it cannot be bound).
    IShellFolder* BindItem(HTREEITEM item) const;

    FolderItemData* Data(HTREEITEM item) const;
    HTREEITEM Child(HTREEITEM item) const;
    HTREEITEM Next(HTREEITEM item) const;
    HTREEITEM Parent(HTREEITEM item) const;
    HTREEITEM Selected() const;
    std::string Text(HTREEITEM item) const;
    bool HasChildrenMark(HTREEITEM item) const;
    void SetHasChildren(HTREEITEM item, bool has);
    static void FreeData(FolderItemData* data);
    // Frees the data of every item and clears it from the items: the control
    // that is being destroyed reports no deleted items.
    void FreeAll(HTREEITEM parent = nullptr);

private:
    HWND m_tree;
    void refreshBranch(HTREEITEM item);
    // The item's sub-folders read again: new ones added, gone ones removed.
    void refreshLevel(HTREEITEM item);
    HTREEITEM findSpecial(int csidl) const;
    void deleteChildren(HTREEITEM item);
};

// The effect of dropping files on a folder: move on the same file system,
// else copy; Ctrl gives copy, else Shift gives move.
DWORD DropEffectFor(const std::string& firstFile, const std::string& target, DWORD keyState);

// The signed 16-bit result of a shell comparison.
short kvShellCompareCode(HRESULT hr);
// The text in lower case (ASCII).
std::string lower(std::string s);
// How a path names a folder the shell listed as name, as the file system
// compares names: kSameName spelt alike, kSameFolder spelt otherwise in
// case but the same folder (a file system that ignores case), else kOther.
enum class NameMatch { kOther, kSameFolder, kSameName };
NameMatch MatchFolderName(const std::string& path, const std::string& name);
// The item's display name of the flags (SHGDN_*), "" when it has none.
std::string displayName(IShellFolder* folder, LPCITEMIDLIST item, DWORD flags);

} // namespace kme
