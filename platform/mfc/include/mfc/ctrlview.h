// Views that are common controls: the view's window is the control itself
// (a tree or a list view), so it paints itself, and its notifications come
// back to the view reflected (ON_NOTIFY_REFLECT).
#pragma once

#include "mfc/controls.h"
#include "mfc/doc.h"

class KV_MFC_API CCtrlView : public CView {
    DECLARE_DYNAMIC(CCtrlView)
public:
    CCtrlView(LPCSTR className, DWORD dwStyle);
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    // The control draws itself; the view has nothing to add.
    void OnDraw(HDC hdc) override;

    const char* m_strClass;
    DWORD m_dwDefaultStyle;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

// A view over the tree control; GetTreeCtrl reaches the control's operations.
class KV_MFC_API CTreeView : public CCtrlView {
    DECLARE_DYNCREATE(CTreeView)
public:
    CTreeView();
    CTreeCtrl& GetTreeCtrl() const { return *reinterpret_cast<CTreeCtrl*>(const_cast<CTreeView*>(this)); }
};

// A view over the list-view control.
class KV_MFC_API CListView : public CCtrlView {
    DECLARE_DYNCREATE(CListView)
public:
    CListView();
    CListCtrl& GetListCtrl() const { return *reinterpret_cast<CListCtrl*>(const_cast<CListView*>(this)); }
};
