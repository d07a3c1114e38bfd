// The folder tree (see folder_tree.h).
#include "views/folder_tree.h"

#include "common/focus_mark.h"
#include "common/browser_state.h"
#include "document/doc.h"
#include "common/utilities.h"
#include "res/resource.h"
#include "views/shell_combo.h"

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

// Shows the shell's folders as a tree and tells the document which one is current. A filler object
// adds the items and turns them into shell folders and paths, while the view handles
// notifications, keys and commands. A change of selection is remembered in m_lastSelection and
// goes through processSelection, which binds the item and passes folder and path to the document;
// a reselect message runs the same step again. OnCreate must give the filler its window before any
// filling, and OnDestroy undoes those ties before the base does its part.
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

// The document's pointer is cleared only if it still names this view, so another tree that has
// registered since stays in place.
CKAdresarView::~CKAdresarView()
{
    if (CKMExplorerDoc* doc = TheDocument(); doc && doc->TreeView() == this) doc->SetTreeView(nullptr);
}

CKMExplorerDoc* CKAdresarView::GetDoc() const
{
    return DYNAMIC_DOWNCAST(CKMExplorerDoc, GetDocument());
}

BOOL CKAdresarView::PreCreateWindow(CREATESTRUCTA& cs)
{
    if (!CTreeView::PreCreateWindow(cs)) return FALSE;
    cs.style |=
        TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS | TVS_TRACKSELECT | WS_HSCROLL | WS_VSCROLL;
    cs.style &= ~LONG(TVS_DISABLEDRAGDROP);
    return TRUE;
}

// The selection is forgotten first, so a late reselect message finds nothing to do. The drop
// target and the filler's data go while the window still exists, before the base handler.
void CKAdresarView::OnDestroy()
{
    m_lastSelection = nullptr;
    m_dropTarget.Revoke();
    m_filler.FreeAll();
    CTreeView::OnDestroy();
}

// The image list belongs to the system and is shared, so it must not be destroyed here. Its
// background is set to the window colour, which is why OnSysColorChange runs this again.
void CKAdresarView::setupImageList()
{
    SHFILEINFOA info{};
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
    m_filler.SetWindow(m_hWnd);
    setupImageList();
    if (CKMExplorerDoc* doc = GetDoc()) doc->SetTreeView(this);
    return 0;
}

void CKAdresarView::OnSysColorChange()
{
    Default();
    setupImageList();
}

// Children are added when a branch opens, not when it closes. A result of 0 lets the tree go on
// with the expansion.
void CKAdresarView::OnItemExpanding(NMHDR* nm, LRESULT* result)
{
    auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
    if (tv->action & TVE_EXPAND) m_filler.ExpandOnce(tv->itemNew.hItem);
    *result = 0;
}

void CKAdresarView::OnSelChanged(NMHDR* nm, LRESULT* result)
{
    auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
    // This has to be set before processSelection, which takes its item from the member and not
    // from a parameter.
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

// Makes the remembered item the document's current folder. It leaves quietly when there is no
// item, the item has no data or the folder cannot be bound, and the document then keeps its
// previous folder.
void CKAdresarView::processSelection()
{
    const HTREEITEM item = m_lastSelection;
    if (!item) return;
    // The drop highlight does not move the caret, so this causes no second selection notification.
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
    // BindItem's reference is given back here with or without a document; a document that keeps
    // the folder needs a reference of its own.
    folder->Release();
}

// Comes for each item that the tree removes. The handle is invalid afterwards, so it must not stay
// in m_lastSelection, and the data hanging on the item is freed here.
void CKAdresarView::OnDeleteItem(NMHDR* nm, LRESULT* result)
{
    auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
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

// Brings the branches up to date and, if asked, has the folder listed again. That request is
// posted to this same window, so it reaches OnListFolder after the refresh is done, carrying the
// document's request stamp or 0 without a document.
void CKAdresarView::Refresh(BOOL reread)
{
    CWaitCursor wait;
    m_filler.RefreshBranches();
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

// Moving the caret sends the usual selection notification, so the document follows through
// OnSelChanged. An item without a parent leaves everything as it is.
void CKAdresarView::GoToParent()
{
    const HTREEITEM s = m_filler.Selected();
    if (!s) return;
    if (HTREEITEM p = m_filler.Parent(s)) SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(p));
}

void CKAdresarView::OnTreeParent()
{
    GoToParent();
}

// A null item means the selected one. The buffer may be null to ask only whether there is a path;
// otherwise it needs room for MAX_PATH characters, a longer path is cut, and on failure it is not
// written.
BOOL CKAdresarView::GetItemPath(HTREEITEM item, char* buffer)
{
    std::string path;
    const bool ok = m_filler.ItemPath(item ? item : m_filler.Selected(), &path);
    if (ok && buffer) std::snprintf(buffer, MAX_PATH, "%s", path.c_str());
    return ok;
}

// Walks from the computer item down the path, one element at a time, and returns a shell folder
// the caller must release, or null if an element is not found. With stopAtParent, or when the last
// element cannot be bound as a folder, the result is its parent. If relativeId is given, it
// receives the last element's id, which the caller frees with CoTaskMemFree.
IShellFolder* CKAdresarView::BindPath(const std::string& pathIn, LPITEMIDLIST* relativeId, BOOL stopAtParent)
{
    if (relativeId) *relativeId = nullptr;
    std::string path = pathIn;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (!kvShellIsDrivePath(path.c_str())) return nullptr;
    struct stat st {};
    // Only a path that exists and is not a folder makes the enumeration include files; if stat
    // fails, folders alone are searched.
    const bool file = ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    const DWORD flags = SHCONTF_FOLDERS | (file ? SHCONTF_NONFOLDERS : 0u);
    // With a closing slash each element ends in one, so the loop needs no special case for the
    // last. "/home/a.txt" gets 12 characters and gives the prefixes "/", "/home" and
    // "/home/a.txt", after which at is 12 and the loop ends.
    if (path.back() != '/') path += '/';
    const HTREEITEM computer = [&] {
        LPITEMIDLIST special = nullptr;
        HTREEITEM found = nullptr;
        IShellFolder* desktop = nullptr;
        if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &special)) &&
            SUCCEEDED(SHGetDesktopFolder(&desktop))) {
            // Finds the computer among the top items by comparing shell ids, not labels, which
            // depend on the language. If the tree has no such item yet, the whole call returns
            // null.
            for (HTREEITEM c = m_filler.Child(nullptr); c && !found; c = m_filler.Next(c)) {
                FolderItemData* d = m_filler.Data(c);
                if (d && kvShellCompareCode(desktop->CompareIDs(0, d->relativeId, special)) == 0) found = c;
            }
        }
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
        // The first element is empty and stands for the root, "/". The test for "/" keeps the next
        // one from becoming "//home".
        prefix = first ? std::string("/") : (prefix == "/" ? prefix + segment : prefix + "/" + segment);
        first = false;
        at = slash + 1;
        IEnumIDList* items = nullptr;
        LPITEMIDLIST match = nullptr;
        bool exact = false;
        if (SUCCEEDED(folder->EnumObjects(nullptr, flags, &items)) && items) {
            LPITEMIDLIST id = nullptr;
            ULONG fetched = 0;
            // The name spelt alike, else one the file system takes for it.
            while (!exact && items->Next(1, &id, &fetched) == S_OK && fetched == 1) {
                const NameMatch m = MatchFolderName(prefix, displayName(folder, id, SHGDN_FORPARSING));
                // An exact spelling wins and ends the search. Until then the first looser match is
                // kept, and an exact one found later frees and replaces it. Ids that are not kept
                // are freed at once.
                if (m == NameMatch::kSameName || (m == NameMatch::kSameFolder && !match)) {
                    CoTaskMemFree(match);
                    match = id;
                    exact = m == NameMatch::kSameName;
                } else {
                    CoTaskMemFree(id);
                }
            }
            items->Release();
        }
        // Giving up midway releases everything the walk still holds: the current folder, its
        // parent and the id of the previous element.
        if (!match) {
            folder->Release();
            if (lastParent) lastParent->Release();
            CoTaskMemFree(last);
            return nullptr;
        }
        // From here on last is the id of the newest element and lastParent the folder it is
        // relative to. The older pair is let go, and the reference in folder moves to lastParent.
        CoTaskMemFree(last);
        last = match;
        if (lastParent) lastParent->Release();
        lastParent = folder;
        folder = nullptr;
        // The last element is not bound when only its parent is wanted; folder then stays null,
        // and lastParent is the result.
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
    if (relativeId)
        *relativeId = last;
    else
        CoTaskMemFree(last);
    // Only one of the two references leaves the method; the other is released first.
    if (stopAtParent || !folder) {
        if (folder) folder->Release();
        return lastParent;
    }
    if (lastParent) lastParent->Release();
    return folder;
}

BOOL CKAdresarView::PreTranslateMessage(MSG* msg)
{
    // The press is over before the message is even dispatched, so a later mouse move cannot start
    // a drag from it.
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
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && !State().serverMode) {
        // While a label is being edited, Escape belongs to the edit control, so the main window is
        // not told. The key goes on to the base either way.
        if (!SendMessage(TVM_GETEDITCONTROL))
            if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_ESCAPE);
    }
    return CTreeView::PreTranslateMessage(msg);
}

// A drag needs an armed press, a button still held and enough distance from the press point, and
// is not offered in server mode.
bool CKAdresarView::DragWanted(UINT flags, CPoint point) const
{
    return !State().serverMode && m_dragArmed && (flags & (MK_LBUTTON | MK_RBUTTON)) &&
           IsDragDistance(m_pressPoint, point);
}

BOOL CKAdresarView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateFocusMark(m_hWnd); break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        // The base goes first because its handling of the press can send NM_CLICK, and OnClick
        // clears the flag. Armed before that call, the press could be lost.
        const BOOL handled = CTreeView::OnWndMsg(message, wParam, lParam, pResult);
        m_dragArmed = TRUE;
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
    // Wheel messages can come to the window with the focus even if the pointer is elsewhere.
    // Outside the tree they are posted unchanged to the main window, and the tree does not scroll.
    case WM_MOUSEWHEEL: {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        CRect r;
        GetWindowRect(&r);
        if (!r.PtInRect(cursor)) {
            if (CWnd* main = AfxGetMainWnd()) main->PostMessage(message, wParam, lParam);
            if (pResult) *pResult = 0;
            return TRUE;
        }
        break;
    }
    case WM_SYSCOLORCHANGE: OnSysColorChange(); return TRUE;
    case kMsgTreeMenu:
        // The menu opens 5 pixels right of and below the given point, so 100, 200 becomes 105,
        // 205. The casts keep negative coordinates.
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
        if (pResult) *pResult = 0;
        return TRUE;
    // Commands known here end here, even when nothing is done, such as a new folder in server
    // mode. Other ids leave the switch and reach the base's command handling.
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        if (id == ID_TREE_PARENT) {
            GoToParent();
        } else if (id == ID_TREE_CONTEXT) {
            AddFavourite();
        } else if (id == ID_TREE_NEW_FOLDER) {
            if (!State().serverMode) NewFolder();
        } else if (id == ID_TREE_RENAME) {
            Rename();
        } else if (id == ID_TREE_NEW_BROWSER) {
            OpenBrowserOnItem();
        } else if (id == ID_DELETE || id == ID_DELETE_FOR_GOOD) {
            DeleteItem();
        } else {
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
