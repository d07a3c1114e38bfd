// The folder tree as a drop target: files dropped on a folder are copied or
// moved into it.
#include "common/browser_state.h"
#include "document/doc.h"
#include "common/file_drag.h"
#include "views/folder_tree.h"
#include "res/resource.h"

#include "win/memory.h"
#include "win/shell.h"

namespace kme {

// The data object's block is fetched anew on each call and freed before returning; the names are
// copies that do not depend on it.
std::vector<std::string> DroppedFiles(COleDataObject* data)
{
    std::vector<std::string> files;
    if (!data || !data->IsDataAvailable(CF_HDROP)) return files;
    HGLOBAL block = data->GetGlobalData(CF_HDROP);
    if (!block) return files;
    auto drop = static_cast<HDROP>(block);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = ::DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // A call without a buffer gives the length without the terminator. The string is made that
        // long, and the fill below passes one more, since the string has room for the terminator
        // at its end: "/a/b" has size 4 and is filled with a limit of 5.
        std::string name(::DragQueryFileA(drop, i, nullptr, 0), '\0');
        if (name.empty()) continue;
        ::DragQueryFileA(drop, i, name.data(), UINT(name.size() + 1));
        files.push_back(std::move(name));
    }
    ::GlobalFree(block);
    return files;
}

namespace {

// The point is in the tree's client coordinates; the result is null where there is no item.
HTREEITEM itemAt(HWND tree, CPoint point)
{
    TVHITTESTINFO hit{};
    hit.pt = point;
    return reinterpret_cast<HTREEITEM>(::SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

} // namespace

// A null item takes the highlight away.
void FolderTreeDropTarget::highlight(HTREEITEM item)
{
    ::SendMessageA(m_view.m_hWnd, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(item));
}

// State left from an earlier drag is cleared before anything is decided. Whether the drag is
// acceptable is settled here once, and OnDragOver relies on it for the rest of the drag.
DWORD FolderTreeDropTarget::OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    m_hover = nullptr;
    m_entry = nullptr;
    m_accepting = FALSE;
    if (State().serverMode || !pDataObject || !pDataObject->IsDataAvailable(CF_HDROP)) return DROPEFFECT_NONE;
    // The selected folder is remembered so that the highlight can go back to it when the drag
    // leaves or ends.
    m_entry = m_view.Filler().Selected();
    m_accepting = TRUE;
    return OnDragOver(pWnd, pDataObject, dwKeyState, point);
}

DWORD FolderTreeDropTarget::OnDragOver(CWnd*, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    if (!m_accepting) return DROPEFFECT_NONE;
    HTREEITEM item = itemAt(m_view.m_hWnd, point);
    // Beside the items m_hover keeps the last folder, but the effect returned refuses a drop
    // there.
    if (!item) return DROPEFFECT_NONE;
    // The highlight is sent only when the item changes, not on each movement of the pointer.
    if (item != m_hover) {
        m_hover = item;
        highlight(item);
    }
    char target[MAX_PATH] = {};
    if (!m_view.GetItemPath(item, target)) return DROPEFFECT_NONE;
    const std::vector<std::string> files = DroppedFiles(pDataObject);
    if (files.empty()) return DROPEFFECT_NONE;
    // The first file stands for the whole drop when the effect is worked out.
    return DropEffectFor(files.front(), target, dwKeyState);
}

void FolderTreeDropTarget::OnDragLeave(CWnd*)
{
    highlight(m_entry);
    m_hover = nullptr;
    m_entry = nullptr;
    m_accepting = FALSE;
}

// The target is m_hover, the folder last highlighted by OnDragOver, and not the point given here,
// so the files go where the user saw the mark.
BOOL FolderTreeDropTarget::OnDrop(CWnd*, COleDataObject* pDataObject, DWORD dropEffect, CPoint)
{
    char target[MAX_PATH] = {};
    const std::vector<std::string> files = DroppedFiles(pDataObject);
    CKMExplorerDoc* doc = m_view.GetDoc();
    BOOL done = FALSE;
    if (!files.empty() && m_hover && doc && m_view.GetItemPath(m_hover, target))
        done = doc->DropFiles(files, target, dropEffect == DROPEFFECT_COPY);
    m_accepting = FALSE;
    highlight(m_entry);
    // A folder dragged out of this tree and dropped back on it: the tree
    // shows the moved folder's new place.
    if (m_view.m_dragArmed && done) m_view.Refresh(FALSE);
    // The drag is over whether or not anything was dropped, but the test above still needs the
    // flag, so it is cleared only now.
    m_view.m_dragArmed = FALSE;
    m_hover = nullptr;
    m_entry = nullptr;
    // Only what was done counts: a source told of a move that did not
    // happen would remove its files.
    return done;
}

namespace {

// Without a document the path is empty.
std::string shownFolder()
{
    CKMExplorerDoc* doc = TheDocument();
    return doc ? doc->CurrentPath() : std::string();
}

} // namespace

DWORD FilePaneDropTarget::OnDragEnter(CWnd*, COleDataObject* pDataObject, DWORD dwKeyState, CPoint)
{
    // The browser's own drag is not taken back into the folder it came from.
    m_accepting = !State().serverMode && !SelfDrag::Active() && pDataObject && pDataObject->IsDataAvailable(CF_HDROP) &&
                  kvShellIsDrivePath(shownFolder().c_str());
    // The right button is noted during the drag because by the time of the drop it has been
    // released, and OnDrop gets no key state.
    m_rightButton = (dwKeyState & MK_RBUTTON) != 0;
    if (!m_accepting) return DROPEFFECT_NONE;
    // A first answer from the keys alone: Shift without Ctrl moves, anything else copies, Ctrl
    // with Shift included. OnDragOver then takes the files and the folder into account.
    return (dwKeyState & MK_SHIFT) && !(dwKeyState & MK_CONTROL) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
}

DWORD FilePaneDropTarget::OnDragOver(CWnd*, COleDataObject* pDataObject, DWORD dwKeyState, CPoint)
{
    if (!m_accepting) return DROPEFFECT_NONE;
    // The flag is only set here and not cleared, so a last call made after the button went up does
    // not lose it.
    if (dwKeyState & MK_RBUTTON) m_rightButton = TRUE;
    const std::vector<std::string> files = DroppedFiles(pDataObject);
    if (files.empty()) return DROPEFFECT_NONE;
    return DropEffectFor(files.front(), shownFolder(), dwKeyState);
}

void FilePaneDropTarget::OnDragLeave(CWnd*)
{
    m_accepting = FALSE;
    m_rightButton = FALSE;
}

BOOL FilePaneDropTarget::OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DWORD dropEffect, CPoint point)
{
    // The state is copied and reset first, so the early returns below leave nothing behind for the
    // next drag.
    const BOOL accepting = m_accepting, right = m_rightButton;
    m_accepting = FALSE;
    m_rightButton = FALSE;
    CKMExplorerDoc* doc = TheDocument();
    const std::vector<std::string> files = DroppedFiles(pDataObject);
    if (!accepting || !doc || files.empty()) return FALSE;
    BOOL copy = dropEffect == DROPEFFECT_COPY;
    if (right && pWnd) {
        HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_DROP_MENU));
        HMENU popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
        // Stays 0 when the menu cannot be loaded or is dismissed; then nothing is dropped and
        // FALSE is returned.
        UINT chosen = 0;
        if (popup) {
            ::SetMenuDefaultItem(popup, copy ? ID_DROP_COPY : ID_DROP_MOVE, FALSE);
            POINT at = point;
            ::ClientToScreen(pWnd->m_hWnd, &at);
            chosen = UINT(::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0,
                                           pWnd->m_hWnd, nullptr));
        }
        if (menu) ::DestroyMenu(menu);
        if (chosen != ID_DROP_COPY && chosen != ID_DROP_MOVE) return FALSE;
        // The choice from the menu replaces the effect that was only its default.
        copy = chosen == ID_DROP_COPY;
    }
    return doc->DropFiles(files, shownFolder(), copy);
}

} // namespace kme
