// The child frame, its splitter and the document template (see child_frame.h).
#include "child_frame.h"

#include "exe_view.h"

namespace {

// Set only for the duration of one template open.
int g_openWithoutSplitter = 0;

} // namespace

IMPLEMENT_DYNAMIC(CExeSplitterWnd, CSplitterWnd)

BOOL CExeSplitterWnd::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext)
{
    // The pane can be looked up only after the base class has created it. A pane of another view
    // class is left without the splitter link, and the call still reports success.
    const BOOL made = CSplitterWnd::CreateView(row, col, pViewClass, sizeInit, pContext);
    if (made)
        if (auto* view = dynamic_cast<CExeView*>(GetPane(row, col))) view->SetSplitter(this, TRUE, TRUE);
    return made;
}

void CExeSplitterWnd::RecalcLayout()
{
    struct Boxes {
        int row, col;
        BOOL horz, vert;
    };
    // Each pane shows the split boxes of the splits still possible from it.
    std::vector<Boxes> boxes;
    // The boxes are set before the base class lays the panes out. A grid position with no CExeView
    // ends the whole pass, base layout included.
    const int r = GetRowCount(), c = GetColumnCount();
    // A split already made loses its box. With one row and two columns only pane (0, 1) keeps the
    // vertical one; a lone pane offers both; at two by two none is left.
    if (r == 2 && c == 2)
        boxes = {{1, 0, FALSE, FALSE}, {0, 1, FALSE, FALSE}, {0, 0, FALSE, FALSE}, {1, 1, FALSE, FALSE}};
    else if (r == 1 && c == 2)
        boxes = {{0, 0, FALSE, FALSE}, {0, 1, FALSE, TRUE}};
    else if (r == 2 && c == 1)
        boxes = {{0, 0, FALSE, FALSE}, {1, 0, TRUE, FALSE}};
    else if (r == 1 && c == 1)
        boxes = {{0, 0, TRUE, TRUE}};
    for (const Boxes& b : boxes) {
        auto* view = dynamic_cast<CExeView*>(GetPane(b.row, b.col));
        if (!view) return;
        view->ShowSplitBoxes(b.horz, b.vert);
    }
    CSplitterWnd::RecalcLayout();
}

void CExeSplitterWnd::BeginTracking(int hit)
{
    StartTracking(hit);
}

void CExeSplitterWnd::TrackMouseMove(UINT flags, CPoint screenPoint)
{
    ::ScreenToClient(m_hWnd, &screenPoint);
    OnMouseMove(flags, screenPoint);
}

void CExeSplitterWnd::SplitInHalf(BOOL columns)
{
    // Drops any tracking under way without accepting its position, so the split below depends on
    // the pane size alone: a column 0 of 600 splits at 300.
    StopTracking(FALSE);
    if (columns) {
        int cur = 0, min = 0;
        GetColumnInfo(0, cur, min);
        SplitColumn(cur / 2);
    } else {
        int cur = 0, min = 0;
        GetRowInfo(0, cur, min);
        SplitRow(cur / 2);
    }
}

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWnd)
ON_WM_GETMINMAXINFO()
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
END_MESSAGE_MAP()

BOOL CChildFrame::PreCreateWindow(CREATESTRUCTA& cs)
{
    cs.style = WS_CHILD | WS_VISIBLE | WS_MAXIMIZE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE;
    return CMDIChildWnd::PreCreateWindow(cs);
}

LRESULT CChildFrame::OnHelpHitTest(WPARAM, LPARAM)
{
    // Commands start at 20000; below are the resources (the drawing's 1861).
    if (!m_nIDHelp) return 0;
    // Tool 20058 gives HID_BASE_COMMAND + 20058, while 1861 gives HID_BASE_RESOURCE + 1861.
    return LRESULT(m_nIDHelp >= 20000 ? HID_BASE_COMMAND + m_nIDHelp : HID_BASE_RESOURCE + m_nIDHelp);
}

void CChildFrame::OnGetMinMaxInfo(MINMAXINFO* lpMMI)
{
    lpMMI->ptMinTrackSize.x = kChildMinSize;
    lpMMI->ptMinTrackSize.y = kChildMinSize;
    CMDIChildWnd::OnGetMinMaxInfo(lpMMI);
}

BOOL CChildFrame::OnCreateClient(LPCREATESTRUCTA lpcs, CCreateContext* pContext)
{
    // Here the base class makes the single view and the splitter window is never created, which is
    // what HasSplitter reports.
    if (g_openWithoutSplitter) return CMDIChildWnd::OnCreateClient(lpcs, pContext);
    return m_splitter.Create(this, 2, 2, CSize(100, 100), pContext, WS_CHILD | WS_VISIBLE | SPLS_DYNAMIC_SPLIT,
                             AFX_IDW_PANE_FIRST);
}

IMPLEMENT_DYNAMIC(CExeDocTemplate, CMultiDocTemplate)

CDocument* CExeDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible)
{
    // OnCreateClient reads this flag while the base call below creates the frame, so it must be
    // set before and cleared after. A file opened hidden still gets the splitter.
    g_openWithoutSplitter = !lpszPathName && !bMakeVisible;
    CDocument* doc = CMultiDocTemplate::OpenDocumentFile(lpszPathName, bMakeVisible);
    g_openWithoutSplitter = 0;
    return doc;
}
