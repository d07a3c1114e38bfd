// Views that are common controls (see ctrlview.h).
#include "mfc/ctrlview.h"

// Turns a common control into a view: creation swaps in the control's window class and adds the
// default styles, and painting goes to the control's own procedure, which is why OnDraw draws
// nothing.
IMPLEMENT_DYNAMIC(CCtrlView, CView)
IMPLEMENT_DYNCREATE(CTreeView, CCtrlView)
IMPLEMENT_DYNCREATE(CListView, CCtrlView)

BEGIN_MESSAGE_MAP(CCtrlView, CView)
ON_WM_PAINT()
END_MESSAGE_MAP()

CCtrlView::CCtrlView(LPCSTR className, DWORD dwStyle) : m_strClass(className), m_dwDefaultStyle(dwStyle) {}

BOOL CCtrlView::PreCreateWindow(CREATESTRUCTA& cs)
{
    cs.lpszClass = m_strClass;
    cs.style |= m_dwDefaultStyle;
    return CView::PreCreateWindow(cs);
}

void CCtrlView::OnDraw(HDC) {}

void CCtrlView::OnPaint()
{
    Default();
}

CTreeView::CTreeView() : CCtrlView(WC_TREEVIEWA, WS_CHILD | WS_VISIBLE | WS_BORDER) {}

CListView::CListView() : CCtrlView(WC_LISTVIEWA, WS_CHILD | WS_VISIBLE | WS_BORDER) {}
