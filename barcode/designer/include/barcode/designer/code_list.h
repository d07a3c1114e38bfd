// The list beside the group tree: the bar codes of the selected group (one
// row per item, sortable by column, dragged onto groups) or the properties
// of the selected bar code.
#pragma once

#include "mfc/controls.h"

#include "barcode/ui/barcode_item.h"

#include <string>
#include <vector>

class CDesignerDlg;

struct CodeListRow {
    INT iKey = 0;
    std::string szName;
    std::string szContent;
    std::string szCodeName;
    std::string szCreated;
    INT iYear = 0, iMonth = 0, iDay = 0, iHour = 0, iMinute = 0, iSecond = 0;
};

// Parameter: column + 1, plus 10 when ascending.
int CompareCodeRows(const CodeListRow* a, const CodeListRow* b, LPARAM parameter);

class CCodeListHeader : public CHeaderCtrl {
public:
    INT m_sortColumn = -1;
    INT m_ascending = 0;
};

class CCodeListCtrl : public CListCtrl {
public:
    CCodeListCtrl() = default;
    ~CCodeListCtrl() override;

    void SetOwner(CDesignerDlg* owner) { m_owner = owner; }
    // Subclasses the list's own header.
    void AttachHeader();
    CCodeListHeader& Header() { return m_header; }

    CodeListRow* Row(int index) const;
    BOOL ClearRows();
    void FillAllCodes(const CBarCodeItemList& items);
    void AddCodeRow(const CBarCodeItemList& items, INT key);
    // The rows of the codes with these keys, as AddCodeRow of each in turn.
    void FillCodeRows(const CBarCodeItemList& items, const std::vector<INT>& keys);
    void SortCodeList(INT column, BOOL ascending);
    INT SetSortArrow(INT column, BOOL ascending);
    std::vector<int> SelectedRows() const;
    int SelectedCount() const { return int(SendMessage(LVM_GETSELECTEDCOUNT)); }
    void SelectRow(int index, bool select);
    void DeleteColumns();

    // Drag and drop of rows onto the group tree.
    void BeginRowsDrag(POINT screen);
    void DragTo(POINT screen);
    void Drop(POINT screen);
    BOOL IsDragging() const { return m_dragging; }
    HTREEITEM DropTarget() const { return m_dropTarget; }

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    DECLARE_MESSAGE_MAP()

private:
    HIMAGELIST BuildRowsDragImage(POINT* topLeft);
    void EndDrag();

    CDesignerDlg* m_owner = nullptr;
    CCodeListHeader m_header;
    HIMAGELIST m_dragImage = nullptr;
    BOOL m_dragging = 0;
    HTREEITEM m_dropTarget = nullptr;
    HWND m_underCursor = nullptr;
    HWND m_lastTree = nullptr;
    UINT_PTR m_expandTimer = 0;
    UINT_PTR m_scrollTimer = 0;
};
