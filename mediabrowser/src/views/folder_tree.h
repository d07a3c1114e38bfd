// The folder tree: the shell namespace as a tree, loaded one level at a time
// when a branch is first expanded. Selecting a folder makes it the
// document's current folder; the tree finds folders by path, refreshes its
// loaded branches, starts drags of folders and takes dropped files. The
// filling, sorting and path lookup are shared with the tree control of the
// browser's dialogs (ShellTreeFiller).
#pragma once

#include "common/shell_tree.h"
#include "document/doc_views.h"

#include "mfc/ctrlview.h"
#include "mfc/oledata.h"
#include "win/commctrl.h"
#include "win/shell_namespace.h"

#include <string>
#include <vector>

namespace kme {

class CKMExplorerDoc;

class CKAdresarView;

// Files dropped on a folder of the tree are copied or moved into it by the
// document; the folder under the pointer shows the drop highlight.
class FolderTreeDropTarget : public COleDropTarget {
public:
    explicit FolderTreeDropTarget(CKAdresarView& view) : m_view(view) {}
    DWORD OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    DWORD OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    void OnDragLeave(CWnd* pWnd) override;
    BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DWORD dropEffect, CPoint point) override;

private:
    CKAdresarView& m_view;
    HTREEITEM m_hover = nullptr;
    HTREEITEM m_entry = nullptr;
    BOOL m_accepting = FALSE;
    void highlight(HTREEITEM item);
};

// Files dropped on the file table or the thumbnails are copied or moved
// into the folder shown (a drive folder only), by the document. After a drag
// with the right button menu 9050 asks, its default item after the effect.
class FilePaneDropTarget : public COleDropTarget {
public:
    DWORD OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    DWORD OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    void OnDragLeave(CWnd* pWnd) override;
    BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DWORD dropEffect, CPoint point) override;

private:
    BOOL m_accepting = FALSE;
    BOOL m_rightButton = FALSE;
};

// The files of a drop's file list, in order; empty when it holds none.
std::vector<std::string> DroppedFiles(COleDataObject* data);

// Posted to the tree by a right click: lParam the pointer's screen position.
inline constexpr UINT kMsgTreeMenu = WM_APP + 0x219;

class CKAdresarView : public CTreeView, public FolderTreePane {
    DECLARE_DYNCREATE(CKAdresarView)
public:
    CKAdresarView();
    ~CKAdresarView() override;
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    CKAdresarView* TreeWindow() override { return this; }
    HWND PaneWindow() const override { return m_hWnd; }
    void FillRoot(BOOL refresh) override;
    void Refresh(BOOL reread);
    HTREEITEM SelectPath(std::string& path) override;
    void ExpandSelected() override;
    void GoToParent();
    // Fills the menu with one command per favourite (its folder as the text),
    // or one disabled entry when there is none; the menu's items are replaced.
    static void BuildFavouritesMenu(HMENU menu);
    // Command 42006: a new favourites menu, tracked at the bottom-left corner
    // of the toolbar button (screen coordinates), its command sent to owner.
    static void ShowFavouritesMenu(HWND owner, const RECT& button);
    void ShowSelection();
    BOOL GetItemPath(HTREEITEM item, char* buffer);
    // Walks the namespace along a path: the folder object (that of the last
    // element, or with stopAtParent the one containing it) and the last
    // element's relative id; null when some level does not match.
    IShellFolder* BindPath(const std::string& path, LPITEMIDLIST* relativeId, BOOL stopAtParent);

    CKMExplorerDoc* GetDoc() const;
    ShellTreeFiller& Filler() { return m_filler; }

    // ---- the tree's commands on the context item (or the selected one) ----
    // A favourite for the item's folder (a beep without an item; 9106 when
    // it cannot be saved).
    void AddFavourite();
    // A new folder inside the item, named 9114 or "9114 (n)"; selected once made.
    void NewFolder();
    // The n-th favourite that leads to a folder is selected and expanded.
    void GoToFavourite(int n);
    // The folder's own menu of the shell below the browser's entries, at a
    // point of the screen; nothing without an item or a shell menu for it.
    void ShowContextMenu(POINT screen);
    // The item the commands act on: the context item, else the selected one.
    HTREEITEM CommandItem() const;
    // Starts editing the item's label when the shell lets it be renamed; the
    // end of the edit renames the folder (the current folder follows it).
    void Rename();
    // A second browser on the item's folder, by the program the product key's
    // "Path" names; nothing when that value is missing or the item is no
    // folder of the file system.
    void OpenBrowserOnItem();
    bool CanOpenBrowserOnItem() const;
    // The shell's delete on the item, then the tree refreshed.
    void DeleteItem();
    bool CanDeleteItem() const;
    // The shell's properties of a file or folder, found along its path.
    void ShowProperties(const std::string& path);

    BOOL m_dragArmed = FALSE;
    CPoint m_pressPoint;
    HTREEITEM m_contextItem = nullptr;
    HTREEITEM m_lastSelection = nullptr;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnDestroy();
    afx_msg void OnSysColorChange();
    afx_msg void OnItemExpanding(NMHDR* nm, LRESULT* result);
    afx_msg void OnSelChanged(NMHDR* nm, LRESULT* result);
    afx_msg void OnDeleteItem(NMHDR* nm, LRESULT* result);
    afx_msg void OnClick(NMHDR* nm, LRESULT* result);
    // The item under the pointer becomes the context item; its menu follows.
    afx_msg void OnRightClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnBeginLabelEdit(NMHDR* nm, LRESULT* result);
    afx_msg void OnEndLabelEdit(NMHDR* nm, LRESULT* result);
    afx_msg LRESULT OnReselect(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListFolder(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTreeParent();
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    DECLARE_MESSAGE_MAP()

private:
    ShellTreeFiller m_filler;
    bool canRename(HTREEITEM item) const;
    FolderTreeDropTarget m_dropTarget{*this};
    void setupImageList();
    void processSelection();
    // A held button moved far enough from its press point for a drag.
    bool DragWanted(UINT flags, CPoint point) const;
};

} // namespace kme
