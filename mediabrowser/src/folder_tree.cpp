// The folder tree (see folder_tree.h).
#include "folder_tree.h"

#include "browser_state.h"
#include "doc.h"
#include "frame.h"
#include "res/resource.h"
#include "shell_combo.h"

#include "mfc/app.h"
#include "win/com.h"
#include "win/data_object.h"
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
    // The length at the head of an id counts itself too, so the copy holds the whole element and
    // compares byte for byte. A null id gives an empty key.
    return id ? std::string(reinterpret_cast<const char*>(id), id->mkid.cb) : std::string();
}

// The signed 16-bit result of a shell comparison.
short kvShellCompareCode(HRESULT hr)
{
    // CompareIDs returns its order in the low word of the HRESULT, where 0xFFFF has to be read as
    // -1. Tested as a plain HRESULT, "less" would look like a large positive number.
    return short(std::uint32_t(hr) & 0xFFFFu);
}

std::string lower(std::string s)
{
    // The cast keeps bytes of 0x80 and above from reaching tolower as negative values, for which
    // it is undefined.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string displayName(IShellFolder* folder, LPCITEMIDLIST item, DWORD flags)
{
    // An empty result stands for every failure: no folder, no name, or a name that could not be
    // converted. Callers test for emptiness and get no error code.
    STRRET name{};
    char text[MAX_PATH] = {};
    if (!folder || FAILED(folder->GetDisplayNameOf(item, flags, &name))) return {};
    if (FAILED(StrRetToBufA(&name, item, text, sizeof text))) return {};
    return text;
}

int iconIndex(LPCITEMIDLIST absoluteId, UINT extra)
{
    // With SHGFI_PIDL the first argument is an id list and not a path, hence the cast. A failed
    // query gives index 0, so the item still gets an icon of the system list.
    SHFILEINFOA info{};
    if (!::SHGetFileInfoA(reinterpret_cast<LPCSTR>(absoluteId), 0, &info, sizeof info,
                          SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | extra))
        return 0;
    return info.iIcon;
}

int CALLBACK compareItems(LPARAM a, LPARAM b, LPARAM)
{
    auto* x = reinterpret_cast<FolderItemData*>(a);
    auto* y = reinterpret_cast<FolderItemData*>(b);
    // The control passes the lParam of two siblings, so the first one's parent folder can judge
    // both relative ids. Items without data count as equal.
    if (!x || !y || !x->parentFolder) return 0;
    const HRESULT hr = x->parentFolder->CompareIDs(0, x->relativeId, y->relativeId);
    return short(kvShellCompareCode(hr));
}

} // namespace

bool IsDragDistance(POINT press, POINT now)
{
    // Each axis is measured by itself and must pass 5 pixels: from (100,100) the point (105,95) is
    // still a click, (106,100) is a drag.
    return std::abs(now.x - press.x) > 5 || std::abs(now.y - press.y) > 5;
}

DWORD DropEffectFor(const std::string& firstFile, const std::string& target, DWORD keyState)
{
    // Without a key, files move within a drive and are copied between drives. Ctrl is tested
    // before Shift, so holding both copies.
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
    // The data belongs to the tree item and callers only borrow it. The result is null for no
    // item, for a failed query, and for an item whose data FreeAll has already cleared.
    if (!item) return nullptr;
    TVITEMA it{};
    it.mask = TVIF_PARAM | TVIF_HANDLE;
    it.hItem = item;
    if (!::SendMessageA(m_tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
    return reinterpret_cast<FolderItemData*>(it.lParam);
}

HTREEITEM ShellTreeFiller::Child(HTREEITEM item) const
{
    // A null item asks for the first top-level item, which lets the walks below start at the root
    // without a case of their own.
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
    // Zeroed beforehand, so a failed query gives an empty text. Longer texts are cut to the
    // buffer.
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
    // This is the mark behind the expand button, not a count: it is set from the shell's
    // attributes before any child has been inserted.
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
    // Gives back what FillChildren took: one reference on the parent folder, both id lists and the
    // block itself. The block came from CoTaskMemAlloc, so it is freed the same way and not with
    // delete.
    if (!d) return;
    if (d->parentFolder) d->parentFolder->Release();
    CoTaskMemFree(d->relativeId);
    CoTaskMemFree(d->absoluteId);
    CoTaskMemFree(d);
}

void ShellTreeFiller::FreeAll(HTREEITEM parent)
{
    // Frees the data of everything below the parent while the items themselves stay in the tree.
    // Children go before their own item.
    for (HTREEITEM c = Child(parent); c; c = Next(c)) {
        FreeAll(c);
        FreeData(Data(c));
        // The slot is cleared because the item outlives its data: when the control deletes it
        // later, OnDeleteItem finds 0 and frees nothing a second time.
        TVITEMA it{};
        it.mask = TVIF_HANDLE | TVIF_PARAM;
        it.hItem = c;
        it.lParam = 0;
        ::SendMessageA(m_tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
}

void ShellTreeFiller::deleteChildren(HTREEITEM item)
{
    const HTREEITEM selected = Selected();
    for (HTREEITEM c = Child(item); c;) {
        // Read before the deletion, after which the handle can no longer be asked for its sibling.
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

// Puts one level of folders into the tree. A first fill appends every folder; a refresh matches
// them by relative id, updates the known items in place and adds the new ones, so handles,
// selection and expansion survive. Items that have vanished are not removed here but left with
// seen at 0 for refreshBranch. The order is left to SortChildren.
void ShellTreeFiller::FillChildren(IShellFolder* folder, LPCITEMIDLIST parentId, HTREEITEM parent, BOOL refresh)
{
    if (!folder) return;
    IEnumIDList* items = nullptr;
    const HWND owner = ::GetParent(m_tree);
    if (FAILED(folder->EnumObjects(owner, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &items)) || !items) {
        // A folder that cannot be listed loses its expand button. TVI_ROOT is a constant and not
        // an item, so it cannot carry a mark.
        if (parent != TVI_ROOT) SetHasChildren(parent, false);
        return;
    }
    // A refresh finds the level's items by their ids: one look-up each, so a
    // level of thousands of folders refreshes in linear time.
    std::unordered_map<std::string, HTREEITEM> existing;
    // The walk needs a null handle for the top level, since TVI_ROOT is only understood as a
    // parent for insertion. The keys are copies of the id bytes and stay valid when the old data
    // is freed below.
    if (refresh)
        for (HTREEITEM c = Child(parent == TVI_ROOT ? nullptr : parent); c; c = Next(c))
            if (FolderItemData* old = Data(c); old && old->relativeId) existing.emplace(idBytes(old->relativeId), c);
    LPITEMIDLIST id = nullptr;
    ULONG fetched = 0;
    while (items->Next(1, &id, &fetched) == S_OK && fetched == 1) {
        // The value works both ways: it names the attributes asked for and comes back with those
        // the item has.
        ULONG attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
        LPCITEMIDLIST one = id;
        folder->GetAttributesOf(1, &one, &attributes);
        if (!(attributes & SFGAO_FOLDER)) {
            CoTaskMemFree(id);
            continue;
        }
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
        // Each item holds its own reference to the parent folder, so callers can release theirs as
        // soon as the level is filled.
        folder->AddRef();
        d->parentFolder = folder;
        // The relative id serves comparing and binding within the parent folder; the absolute one
        // serves the icon query and becomes parentId for the next level. The block comes
        // uninitialised, so a field added to it has to be set here as well.
        d->relativeId = ILClone(id);
        d->absoluteId = ILCombine(parentId, id);
        d->parentItem = parent;
        // During a refresh this marks the folder as still present. Outside a refresh the mark is 0
        // throughout the tree, which refreshBranch relies on.
        d->seen = refresh ? 1 : 0;
        CoTaskMemFree(id);
        const bool sub = (attributes & SFGAO_HASSUBFOLDER) != 0;

        TVITEMA it{};
        it.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        it.pszText = const_cast<char*>(name.c_str());
        it.lParam = reinterpret_cast<LPARAM>(d);
        // Only the button is set here. The children are read by ExpandOnce when the item is first
        // opened, so filling a level does not descend into it.
        it.cChildren = sub ? 1 : 0;
        it.iImage = iconIndex(d->absoluteId, 0);
        it.iSelectedImage = iconIndex(d->absoluteId, SHGFI_OPENICON);

        HTREEITEM found = nullptr;
        if (refresh)
            if (auto at = existing.find(idBytes(d->relativeId)); at != existing.end()) found = at->second;
        if (found) {
            // Replacing lParam sends no delete notification, so the old block is freed by hand
            // before the new one takes its place. Below the root the update leaves the icons as
            // they were inserted.
            FreeData(Data(found));
            it.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN |
                      (parent == TVI_ROOT ? TVIF_IMAGE | TVIF_SELECTEDIMAGE : 0u);
            it.hItem = found;
            ::SendMessageA(m_tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
            if (!sub) {
                deleteChildren(found);
                // Clearing the expanded state along with the children matters: with
                // TVIS_EXPANDEDONCE left on, ExpandOnce would return early and sub-folders created
                // later would never show.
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
            is.hInsertAfter = TVI_LAST;
            is.item = it;
            // A refused insertion leaves no item to own the data, so it is freed at once.
            if (!::SendMessageA(m_tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is))) FreeData(d);
        }
    }
    items->Release();
}

void ShellTreeFiller::SortChildren(HTREEITEM parent)
{
    TVSORTCB sort{};
    sort.hParent = parent;
    // The comparison reads the data behind each item, so the level has to be filled before it is
    // sorted. The order is the shell's and not that of the texts.
    sort.lpfnCompare = compareItems;
    ::SendMessageA(m_tree, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort));
}

void ShellTreeFiller::FillRoot(BOOL refresh)
{
    IShellFolder* desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return;
    // A first fill starts from an empty tree; a refresh keeps the items so that FillChildren can
    // match them.
    if (!refresh) ::SendMessageA(m_tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    FillChildren(desktop, nullptr, TVI_ROOT, refresh);
    desktop->Release();
    if (!refresh) {
        SortChildren(TVI_ROOT);
        // After sorting, the first top-level item is opened. The control announces a first
        // expansion, and in the folder view this announcement leads through OnItemExpanding to
        // ExpandOnce, which reads the children.
        if (HTREEITEM first = Child(nullptr))
            ::SendMessageA(m_tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(first));
    }
}

// Opens the item's folder through its parent. The caller releases the result, and null covers both
// missing data and a failed binding.
IShellFolder* ShellTreeFiller::BindItem(HTREEITEM item) const
{
    FolderItemData* d = Data(item);
    if (!d || !d->parentFolder) return nullptr;
    IShellFolder* folder = nullptr;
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
    // The control sets this bit after the first expansion, so collapsing and reopening an item
    // does not insert its children twice.
    if (it.state & TVIS_EXPANDEDONCE) return;
    FolderItemData* d = Data(item);
    if (!d) return;
    CWaitCursor wait;
    if (IShellFolder* folder = BindItem(item)) {
        FillChildren(folder, d->absoluteId, item, FALSE);
        folder->Release();
    } else {
        // An item that cannot be opened loses its button instead of offering an expansion that
        // shows nothing.
        SetHasChildren(item, false);
    }
    SortChildren(item);
}

// The return value and the path answer different questions: the path receives the parsing name
// whenever the item has data, while true means that this name is a drive or network path.
// SelectPath uses the name and ignores the result.
bool ShellTreeFiller::ItemPath(HTREEITEM item, std::string* path) const
{
    FolderItemData* d = Data(item);
    if (!d) return false;
    const std::string name = displayName(d->parentFolder, d->relativeId, SHGDN_FORPARSING);
    if (path) *path = name;
    return name.size() > 0 && (kvShellIsDrivePath(name.c_str()) || kvShellIsNetworkPath(name.c_str()));
}

std::string ShellTreeFiller::PathText(HTREEITEM item) const
{
    FolderItemData* d = Data(item);
    if (!d) return {};
    std::string text = displayName(d->parentFolder, d->relativeId, SHGDN_FORPARSING);
    // Items without a parsing name give their display name instead. Any text that is not empty
    // ends in exactly the slash it had or one added: "/home" becomes "/home/", while "/" stays.
    if (text.empty()) text = displayName(d->parentFolder, d->relativeId, SHGDN_NORMAL);
    if (text.empty()) return text;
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
        for (HTREEITEM c = Child(nullptr); c && !found; c = Next(c)) {
            FolderItemData* d = Data(c);
            // Top-level items hang directly under the desktop, so their relative ids can be
            // compared by the desktop folder with the special location.
            if (d && kvShellCompareCode(desktop->CompareIDs(0, d->relativeId, special)) == 0) found = c;
        }
        desktop->Release();
    }
    CoTaskMemFree(special);
    return found;
}

// Changes the caller's string: backslashes become slashes, then a full path gets a closing slash
// and any other text is lowered. The item is returned only for a full path; a child found by its
// text is selected, but the result is still null.
HTREEITEM ShellTreeFiller::SelectPath(std::string& path)
{
    if (path.empty()) return nullptr;
    for (char& c : path)
        if (c == '\\') c = '/';
    const bool drive = kvShellIsDrivePath(path.c_str());
    if (!drive && !kvShellIsNetworkPath(path.c_str())) {
        // A child of the selected folder, by its text.
        path = lower(path);
        const HTREEITEM selected = Selected();
        // Expanding first makes sure that the children have been read, since a folder never opened
        // has only its mark and no items to compare.
        if (selected && HasChildrenMark(selected)) {
            ::SendMessageA(m_tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(selected));
            for (HTREEITEM c = Child(selected); c; c = Next(c))
                if (lower(Text(c)) == path) {
                    ::SendMessageA(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(c));
                    break;
                }
        }
        return nullptr;
    }
    HTREEITEM current = findSpecial(drive ? CSIDL_DRIVES : CSIDL_NETWORK);
    if (!current) return nullptr;
    // The closing slash guarantees that every segment ends in one, so the search in the loop
    // always finds a position.
    if (path.back() != '/') path += '/';
    // Segments after the root: "/a/b/" -> "", "a", "b".
    std::string prefix;
    size_t at = 0;
    bool first = true;
    while (at < path.size()) {
        const size_t slash = path.find('/', at);
        const std::string segment = path.substr(at, slash - at);
        if (segment.empty() && !first) return nullptr; // two slashes in a row
        // Grows the full path instead of matching single segments: "/a/b/" gives "/", "/a" and
        // "/a/b" in turn, one level of the tree each.
        prefix = first ? std::string("/") : (prefix == "/" ? prefix + segment : prefix + "/" + segment);
        first = false;
        at = slash + 1;
        ::SendMessageA(m_tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(current));
        HTREEITEM match = nullptr;
        const std::string want = lower(prefix);
        // Children are compared by whole path without regard to case, and by their text when they
        // have no path. A closing slash is dropped except from "/" itself, which would otherwise
        // become empty.
        for (HTREEITEM c = Child(current); c && !match; c = Next(c)) {
            std::string name;
            ItemPath(c, &name);
            if (name.empty()) name = Text(c);
            if (name.size() > 1 && name.back() == '/') name.pop_back();
            if (lower(name) == want) match = c;
        }
        // The selection moves only after the last segment, so a path that fails half way leaves
        // branches open but the selected folder unchanged.
        if (!match) return nullptr;
        current = match;
    }
    ::SendMessageA(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(current));
    ::SendMessageA(m_tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(current));
    return current;
}

void ShellTreeFiller::refreshBranch(HTREEITEM item)
{
    // A branch that was never opened holds nothing outdated: its children are read on first
    // expansion. This keeps a refresh to the parts already loaded.
    if (!HasChildrenMark(item) || !Child(item)) return;
    FolderItemData* d = Data(item);
    if (!d) return;
    // If the folder can no longer be opened, no child gets marked and the loop below removes them
    // all.
    if (IShellFolder* folder = BindItem(item)) {
        FillChildren(folder, d->absoluteId, item, TRUE);
        folder->Release();
    }
    for (HTREEITEM c = Child(item); c;) {
        const HTREEITEM next = Next(c);
        FolderItemData* cd = Data(c);
        if (cd && !cd->seen) {
            // The selection is moved to the parent before the deletion whenever it lies on the
            // vanished child or below it, so the choice of the new selection is not left to the
            // control.
            const HTREEITEM selected = Selected();
            for (HTREEITEM s = selected; s; s = Parent(s))
                if (s == c) {
                    ::SendMessageA(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
                    break;
                }
            ::SendMessageA(m_tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(c));
        } else if (cd) {
            // Back to 0 for the next refresh, which could not tell a vanished folder from a
            // present one otherwise.
            cd->seen = 0;
        }
        c = next;
    }
    // Descends only after the removal, so no time goes into branches that are gone.
    for (HTREEITEM c = Child(item); c; c = Next(c)) refreshBranch(c);
}

void ShellTreeFiller::RefreshBranches()
{
    FillRoot(TRUE);
    for (HTREEITEM c = Child(nullptr); c; c = Next(c)) {
        // refreshBranch clears the marks of an item's children but not of the item itself, so the
        // top level is cleared here.
        if (FolderItemData* d = Data(c)) d->seen = 0;
        refreshBranch(c);
    }
}

// ---- the view ---------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CKAdresarView, CTreeView)

BEGIN_MESSAGE_MAP(CKAdresarView, CTreeView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDINGA, OnItemExpanding)
ON_NOTIFY_REFLECT(TVN_SELCHANGEDA, OnSelChanged)
ON_NOTIFY_REFLECT(TVN_DELETEITEMA, OnDeleteItem)
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
ON_NOTIFY_REFLECT(NM_RCLICK, OnRightClick)
ON_NOTIFY_REFLECT(TVN_BEGINLABELEDITA, OnBeginLabelEdit)
ON_NOTIFY_REFLECT(TVN_ENDLABELEDITA, OnEndLabelEdit)
ON_MESSAGE(kMsgReselect, OnReselect)
ON_MESSAGE(kMsgListFolder, OnListFolder)
END_MESSAGE_MAP()

CKAdresarView::CKAdresarView() : m_filler(nullptr) {}

CKAdresarView::~CKAdresarView()
{
    // The document is told only if it still points to this view; a newer view that has registered
    // meanwhile stays in place.
    if (CKMExplorerDoc* doc = TheDocument(); doc && doc->TreeView() == this) doc->SetTreeView(nullptr);
}

CKMExplorerDoc* CKAdresarView::GetDoc() const
{
    // Gives null when the view has no document or one of another class, which is why the callers
    // test it.
    return DYNAMIC_DOWNCAST(CKMExplorerDoc, GetDocument());
}

BOOL CKAdresarView::PreCreateWindow(CREATESTRUCTA& cs)
{
    // The base class fills in its own style first, so the bits changed afterwards are the ones
    // that hold.
    if (!CTreeView::PreCreateWindow(cs)) return FALSE;
    cs.style |=
        TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS | TVS_TRACKSELECT | WS_HSCROLL | WS_VSCROLL;
    cs.style &= ~LONG(TVS_DISABLEDRAGDROP);
    return TRUE;
}

void CKAdresarView::OnDestroy()
{
    m_lastSelection = nullptr;
    m_dropTarget.Revoke();
    // Runs before the base handler, while the tree still answers messages, because the items are
    // walked through the window. The cleared slots keep later delete notifications from freeing
    // the data again.
    m_filler.FreeAll();
    CTreeView::OnDestroy();
}

void CKAdresarView::setupImageList()
{
    SHFILEINFOA info{};
    // The call is made for its return value, the system's shared list of small icons, into which
    // iconIndex gives the positions. The list belongs to the system and must not be destroyed with
    // the view.
    auto list = reinterpret_cast<HIMAGELIST>(
        ::SHGetFileInfoA("/", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (!list) return;
    ImageList_SetBkColor(list, ::GetSysColor(COLOR_WINDOW));
    SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(list));
}

int CKAdresarView::OnCreate(LPCREATESTRUCTA cs)
{
    if (CTreeView::OnCreate(cs) == -1) return -1;
    m_dropTarget.Register(this);
    // The filler works on a bare window handle, which exists only from here on. It is set before
    // the document learns of the view, so a request from there finds a usable tree.
    m_filler.SetWindow(m_hWnd);
    setupImageList();
    if (CKMExplorerDoc* doc = GetDoc()) doc->SetTreeView(this);
    return 0;
}

void CKAdresarView::OnSysColorChange()
{
    Default();
    // The image list keeps the window colour as its background, so it has to be set again when the
    // colours change.
    setupImageList();
}

void CKAdresarView::OnItemExpanding(NMHDR* nm, LRESULT* result)
{
    auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
    // The children are inserted while the expansion is only announced, so they are there when the
    // control opens the branch. Collapsing needs no work, and a result of 0 lets the control
    // proceed.
    if (tv->action & TVE_EXPAND) m_filler.ExpandOnce(tv->itemNew.hItem);
    *result = 0;
}

void CKAdresarView::OnSelChanged(NMHDR* nm, LRESULT* result)
{
    auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
    // Remembered so that OnReselect can run the same steps again without a change in the tree.
    m_lastSelection = tv->itemNew.hItem;
    processSelection();
    *result = 0;
}

LRESULT CKAdresarView::OnReselect(WPARAM, LPARAM)
{
    if (m_lastSelection) processSelection();
    return 0;
}

// The selected folder scrolled into sight, once the view has its size (the
// start folder is selected while the frame is still being built).
void CKAdresarView::ShowSelection()
{
    if (!m_hWnd) return;
    if (HTREEITEM s = reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, TVGN_CARET, 0)))
        SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(s));
}

// Carries the chosen folder to the document: the opened shell folder with its path first, then the
// address box. An item without data, or one that cannot be opened, leaves the document's folder as
// it was.
void CKAdresarView::processSelection()
{
    const HTREEITEM item = m_lastSelection;
    if (!item) return;
    SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(item));
    if (!m_filler.Data(item)) return;
    IShellFolder* folder = m_filler.BindItem(item);
    if (!folder) return;
    const std::string path = m_filler.PathText(item);
    CKMExplorerDoc* doc = GetDoc();
    if (doc) {
        doc->SetCurrentFolder(folder, path);
        doc->SyncAddressBox(item);
    }
    // BindItem handed over a reference, which is given back here whether or not there was a
    // document to receive the folder.
    folder->Release();
}

void CKAdresarView::OnDeleteItem(NMHDR* nm, LRESULT* result)
{
    auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
    // The handle dies with the item, so a later kMsgReselect must not find it. The data is freed
    // here for each item the control deletes, except where FreeAll has left 0.
    if (tv->itemOld.hItem == m_lastSelection) m_lastSelection = nullptr;
    ShellTreeFiller::FreeData(reinterpret_cast<FolderItemData*>(tv->itemOld.lParam));
    *result = 0;
}

void CKAdresarView::OnClick(NMHDR*, LRESULT* result)
{
    m_dragArmed = FALSE;
    *result = 0;
}

LRESULT CKAdresarView::OnListFolder(WPARAM wParam, LPARAM lParam)
{
    CKMExplorerDoc* doc = GetDoc();
    return doc ? doc->HandleListRequest(m_hWnd, wParam, lParam) : 0;
}

void CKAdresarView::FillRoot(BOOL refresh)
{
    m_filler.FillRoot(refresh);
}

void CKAdresarView::Refresh(BOOL reread)
{
    CWaitCursor wait;
    m_filler.RefreshBranches();
    // The tree is brought up to date at once, but the rereading of the files is posted and so
    // waits until this call has returned to the message loop. The request carries the document's
    // stamp, or 0 without a document.
    if (reread) PostMessage(kMsgListFolder, kListReread, GetDoc() ? GetDoc()->RequestStamp() : 0);
    if (CKMExplorerDoc* doc = GetDoc())
        if (CShellComboBox* box = doc->AddressBox()) box->Invalidate();
}

HTREEITEM CKAdresarView::SelectPath(std::string& path)
{
    return m_filler.SelectPath(path);
}

void CKAdresarView::ExpandSelected()
{
    if (HTREEITEM s = m_filler.Selected()) SendMessage(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(s));
}

void CKAdresarView::GoToParent()
{
    const HTREEITEM s = m_filler.Selected();
    if (!s) return;
    // Moving the selection is all it takes: the change arrives in OnSelChanged, which passes the
    // folder on. At the top level there is no parent and nothing happens.
    if (HTREEITEM p = m_filler.Parent(s)) SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(p));
}

void CKAdresarView::OnTreeParent()
{
    GoToParent();
}

// A null item means the selected one. The buffer must hold MAX_PATH bytes, a longer path is cut,
// and it is written only when the result is TRUE.
BOOL CKAdresarView::GetItemPath(HTREEITEM item, char* buffer)
{
    std::string path;
    const bool ok = m_filler.ItemPath(item ? item : m_filler.Selected(), &path);
    if (ok && buffer) std::snprintf(buffer, MAX_PATH, "%s", path.c_str());
    return ok;
}

// Follows a drive path through the shell folders without expanding or selecting tree items. It
// returns the folder itself, or its parent with stopAtParent; for a path to a file the parent
// comes back in both cases. The caller releases the folder and frees the id of the last element.
// On failure the result and the id are both null.
IShellFolder* CKAdresarView::BindPath(const std::string& pathIn, LPITEMIDLIST* relativeId, BOOL stopAtParent)
{
    if (relativeId) *relativeId = nullptr;
    std::string path = pathIn;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (!kvShellIsDrivePath(path.c_str())) return nullptr;
    struct stat st {};
    const bool file = ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    // Files are enumerated only when the path names one, so walking to a folder does not have to
    // step over them.
    const DWORD flags = SHCONTF_FOLDERS | (file ? SHCONTF_NONFOLDERS : 0u);
    if (path.back() != '/') path += '/';
    const HTREEITEM computer = [&] {
        LPITEMIDLIST special = nullptr;
        HTREEITEM found = nullptr;
        IShellFolder* desktop = nullptr;
        if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &special)) &&
            SUCCEEDED(SHGetDesktopFolder(&desktop))) {
            for (HTREEITEM c = m_filler.Child(nullptr); c && !found; c = m_filler.Next(c)) {
                FolderItemData* d = m_filler.Data(c);
                if (d && kvShellCompareCode(desktop->CompareIDs(0, d->relativeId, special)) == 0) found = c;
            }
        }
        // Runs on each outcome of the two calls above, so a desktop or an id obtained before a
        // failure is given back as well.
        if (desktop) desktop->Release();
        CoTaskMemFree(special);
        return found;
    }();
    IShellFolder* folder = computer ? m_filler.BindItem(computer) : nullptr;
    if (!folder) return nullptr;
    std::string prefix;
    size_t at = 0;
    bool first = true;
    LPITEMIDLIST last = nullptr;
    IShellFolder* lastParent = nullptr;
    while (at < path.size()) {
        const size_t slash = path.find('/', at);
        const std::string segment = path.substr(at, slash - at);
        if (segment.empty() && !first) break;
        prefix = first ? std::string("/") : (prefix == "/" ? prefix + segment : prefix + "/" + segment);
        first = false;
        at = slash + 1;
        IEnumIDList* items = nullptr;
        LPITEMIDLIST match = nullptr;
        if (SUCCEEDED(folder->EnumObjects(nullptr, flags, &items)) && items) {
            LPITEMIDLIST id = nullptr;
            ULONG fetched = 0;
            // The match is tested first, so the id found is neither overwritten nor freed: it
            // passes to the code below, while the ids rejected on the way are freed at once.
            while (!match && items->Next(1, &id, &fetched) == S_OK && fetched == 1) {
                if (lower(displayName(folder, id, SHGDN_FORPARSING)) == lower(prefix))
                    match = id;
                else
                    CoTaskMemFree(id);
            }
            items->Release();
        }
        if (!match) {
            folder->Release();
            if (lastParent) lastParent->Release();
            CoTaskMemFree(last);
            return nullptr;
        }
        // Moves the pair one level down: lastParent is the folder searched and last the id found
        // in it. The previous pair is released first, so only one level is held at a time.
        CoTaskMemFree(last);
        last = match;
        if (lastParent) lastParent->Release();
        lastParent = folder;
        folder = nullptr;
        // With stopAtParent the last element is found but not opened: for "/a/b/" the walk ends
        // with "/a" in lastParent and the id of "b" in last.
        if (at < path.size() || !stopAtParent) {
            if (FAILED(lastParent->BindToObject(match, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder)))) {
                if (at >= path.size() && stopAtParent) break;
                if (at >= path.size()) {
                    // The last element is a file: its folder is the parent.
                    folder = nullptr;
                    break;
                }
                lastParent->Release();
                CoTaskMemFree(last);
                return nullptr;
            }
        }
    }
    // Ownership of the id passes to a caller who asked for it; otherwise it is freed here.
    if (relativeId)
        *relativeId = last;
    else
        CoTaskMemFree(last);
    if (stopAtParent || !folder) {
        if (folder) folder->Release();
        return lastParent;
    }
    if (lastParent) lastParent->Release();
    return folder;
}

BOOL CKAdresarView::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_LBUTTONUP) m_dragArmed = FALSE;
    // Shift+F10: the menu 5 pixels inside the view's top left corner.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && msg->wParam == VK_F10 &&
        (::GetKeyState(VK_SHIFT) & 0x8000)) {
        POINT corner{5, 5};
        ::ClientToScreen(m_hWnd, &corner);
        m_contextItem = nullptr;
        ShowContextMenu(corner);
        return TRUE;
    }
    // While a label is being edited, Escape belongs to the edit control, which uses it to cancel.
    // Otherwise the main window is told, and the key still takes its usual way through the base
    // class.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && !State().serverMode) {
        if (!SendMessage(TVM_GETEDITCONTROL))
            if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_ESCAPE);
    }
    return CTreeView::PreTranslateMessage(msg);
}

bool CKAdresarView::DragWanted(UINT flags, CPoint point) const
{
    // The button must still be down in this very message, so an armed press whose release never
    // reached the view does not count as a drag.
    return !State().serverMode && m_dragArmed && (flags & (MK_LBUTTON | MK_RBUTTON)) &&
           IsDragDistance(m_pressPoint, point);
}

BOOL CKAdresarView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        const BOOL handled = CTreeView::OnWndMsg(message, wParam, lParam, pResult);
        // Armed after the control has handled the press, because an NM_CLICK arriving meanwhile
        // would clear the mark in OnClick.
        m_dragArmed = TRUE;
        // The halves of lParam are signed: 0xFFFB means 5 pixels to the left of the view, not
        // 65531 to the right.
        m_pressPoint = CPoint(short(LOWORD(lParam)), short(HIWORD(lParam)));
        return handled;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: m_dragArmed = FALSE; break;
    case WM_MOUSEMOVE: {
        const BOOL handled = CTreeView::OnWndMsg(message, wParam, lParam, pResult);
        // The drag of the folder under the press point starts here once the
        // document can offer a file drop; until then the press is let go.
        if (DragWanted(UINT(wParam), CPoint(short(LOWORD(lParam)), short(HIWORD(lParam))))) m_dragArmed = FALSE;
        return handled;
    }
    case WM_MOUSEWHEEL: {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        CRect r;
        GetWindowRect(&r);
        // The wheel goes to the window with the focus, not the one under the pointer. When the
        // pointer is outside the tree the message is passed to the main window and the tree does
        // not scroll.
        if (!r.PtInRect(cursor)) {
            if (CWnd* main = AfxGetMainWnd()) main->PostMessage(message, wParam, lParam);
            if (pResult) *pResult = 0;
            return TRUE;
        }
        break;
    }
    case WM_SYSCOLORCHANGE: OnSysColorChange(); return TRUE;
    case kMsgTreeMenu:
        ShowContextMenu(POINT{short(LOWORD(lParam)) + 5, short(HIWORD(lParam)) + 5});
        if (pResult) *pResult = 0;
        return TRUE;
    case WM_CONTEXTMENU:
        // A right click's menu comes by its notification; the keyboard's here.
        if (lParam == LPARAM(-1)) {
            POINT corner{5, 5};
            ::ClientToScreen(m_hWnd, &corner);
            ShowContextMenu(corner);
        }
        // The message counts as handled for the mouse too, so the default handling does not act on
        // it after the click's own notification.
        if (pResult) *pResult = 0;
        return TRUE;
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        if (id == ID_TREE_PARENT) {
            GoToParent();
        } else if (id == ID_TREE_CONTEXT) {
            AddFavourite();
        } else if (id == ID_TREE_NEW_FOLDER) {
            // In server mode the command is swallowed: it counts as handled, but no folder is
            // made.
            if (!State().serverMode) NewFolder();
        } else if (id == ID_TREE_RENAME) {
            Rename();
        } else if (id == ID_TREE_NEW_BROWSER) {
            OpenBrowserOnItem();
        } else if (id == ID_DELETE || id == ID_DELETE_FOR_GOOD) {
            DeleteItem();
        } else {
            // Commands not listed here leave the switch and reach the base class below, so they
            // keep their normal routing.
            break;
        }
        if (pResult) *pResult = 0;
        return TRUE;
    }
    default: break;
    }
    return CTreeView::OnWndMsg(message, wParam, lParam, pResult);
}

} // namespace kme
