// The file table: one row per listed file or folder with its icon, size,
// type, picture dimensions and data size. Rows are added by the document in
// the order of the thumbnail list (the row is the file's index there); the
// reader fills in the dimensions of pictures it reached. The table is the
// master of the selection; renames typed into it go to the document.
#pragma once

#include "document/doc_views.h"
#include "views/folder_tree.h"
#include "kbl32c.h"

#include "mfc/ctrlview.h"

#include <cstdint>
#include <string>

namespace kme {

class CKMExplorerDoc;

class CKFileTableView : public CListView, public FileListPane {
    DECLARE_DYNCREATE(CKFileTableView)
public:
    CKFileTableView();
    ~CKFileTableView() override;
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    CKFileTableView* TableWindow() override { return this; }
    HWND PaneWindow() const override { return m_hWnd; }
    // The row of a file; a folder (code -1) shows no size.
    // The size is the directory entry's, whole past 4 GiB.
    void AddRow(int index, const char* path, const char* name, const FileInfoRecord& info, int64_t size) override;
    // TRUE while the row's dimensions are empty.
    BOOL NeedsInfo(int index) const;
    void SetInfo(int index, const FileInfoRecord& info);
    void SetState(int index, UINT state);
    using CListView::IsSelected;
    UINT IsSelected(int index) const;
    void SelectAll();
    void DeselectAll();
    void InvertSelection();
    void SelectRange(int a, int b);
    void AddRange(int a, int b);
    BOOL SelectByName(const char* name);
    void SetName(int index, const char* text) override;
    void DeleteRow(int index);
    void Clear() override;
    CKMExplorerDoc* GetDoc() const;

    BOOL m_cancelEdit = FALSE;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnDestroy();
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    afx_msg void OnItemChanging(NMHDR* nm, LRESULT* result);
    afx_msg void OnEndLabelEdit(NMHDR* nm, LRESULT* result);
    afx_msg void OnClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnDoubleClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnRightClick(NMHDR* nm, LRESULT* result);
    // A press on a row moved past the drag distance drags the selection.
    afx_msg void OnBeginDrag(NMHDR* nm, LRESULT* result);
    DECLARE_MESSAGE_MAP()

public:
    // Files dropped on the table go into the folder shown.
    FilePaneDropTarget& DropTarget() { return m_dropTarget; }

private:
    FilePaneDropTarget m_dropTarget;

    void attachIcons();
    void setState(int index, UINT state, UINT mask);
};

} // namespace kme
