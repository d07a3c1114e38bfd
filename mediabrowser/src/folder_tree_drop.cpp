// The folder tree as a drop target: files dropped on a folder are copied or
// moved into it.
#include "browser_state.h"
#include "doc.h"
#include "folder_tree.h"

#include "win/memory.h"
#include "win/shell.h"

namespace kme {

std::vector<std::string> DroppedFiles(COleDataObject* data)
{
    std::vector<std::string> files;
    if (!data || !data->IsDataAvailable(CF_HDROP)) return files;
    HGLOBAL block = data->GetGlobalData(CF_HDROP);
    if (!block) return files;
    auto drop = static_cast<HDROP>(block);
    const UINT count = ::DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::string name(::DragQueryFileA(drop, i, nullptr, 0), '\0');
        if (name.empty()) continue;
        ::DragQueryFileA(drop, i, name.data(), UINT(name.size() + 1));
        files.push_back(std::move(name));
    }
    ::GlobalFree(block);
    return files;
}

namespace {

HTREEITEM itemAt(HWND tree, CPoint point)
{
    TVHITTESTINFO hit{};
    hit.pt = point;
    return reinterpret_cast<HTREEITEM>(::SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

} // namespace

void FolderTreeDropTarget::highlight(HTREEITEM item)
{
    ::SendMessageA(m_view.m_hWnd, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(item));
}

DWORD FolderTreeDropTarget::OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    m_hover = nullptr;
    m_entry = nullptr;
    m_accepting = FALSE;
    if (State().serverMode || !pDataObject || !pDataObject->IsDataAvailable(CF_HDROP)) return DROPEFFECT_NONE;
    // The tree's own messages: the view is no control object to call into.
    m_entry = reinterpret_cast<HTREEITEM>(m_view.SendMessage(TVM_GETNEXTITEM, TVGN_CARET, 0));
    m_accepting = TRUE;
    return OnDragOver(pWnd, pDataObject, dwKeyState, point);
}

DWORD FolderTreeDropTarget::OnDragOver(CWnd*, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    if (!m_accepting) return DROPEFFECT_NONE;
    HTREEITEM item = itemAt(m_view.m_hWnd, point);
    if (!item) return DROPEFFECT_NONE;
    if (item != m_hover) {
        m_hover = item;
        highlight(item);
    }
    char target[MAX_PATH] = {};
    if (!m_view.GetItemPath(item, target)) return DROPEFFECT_NONE;
    const std::vector<std::string> files = DroppedFiles(pDataObject);
    if (files.empty()) return DROPEFFECT_NONE;
    return DropEffectFor(files.front(), target, dwKeyState);
}

void FolderTreeDropTarget::OnDragLeave(CWnd*)
{
    highlight(m_entry);
    m_hover = nullptr;
    m_entry = nullptr;
    m_accepting = FALSE;
}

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
    m_view.m_dragArmed = FALSE;
    m_hover = nullptr;
    m_entry = nullptr;
    // Only what was done counts: a source told of a move that did not
    // happen would remove its files.
    return done;
}

} // namespace kme
