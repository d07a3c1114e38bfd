// The static splitter (see static_splitter.h).
#include "mfc/static_splitter.h"

#include <algorithm>

// Makes a splitter whose grid of one or two rows and columns is set at creation and stays.
// CreateStatic makes no panes, so each cell needs its own CreateView call afterwards. Splitting is
// refused, and DeleteRow and DeleteColumn destroy nothing but move the bar.
IMPLEMENT_DYNAMIC(CStaticSplitterWnd, CSplitterWnd)

BOOL CStaticSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle, UINT nID)
{
    if (!pParentWnd || nRows < 1 || nRows > 2 || nCols < 1 || nCols > 2) return FALSE;
    m_nMaxRows = m_nRows = nRows;
    m_nMaxCols = m_nCols = nCols;
    for (auto& r : m_rowInfo) r = {0, -1, 0};
    for (auto& c : m_colInfo) c = {0, -1, 0};
    m_pDynamicViewClass = nullptr;
    // No split boxes: the grid is fixed.
    m_cxSplitter = m_cySplitter = 0;
    CRect rc;
    pParentWnd->GetClientRect(&rc);
    return CreateEx(0, AfxWndClassName(), nullptr, (dwStyle & ~(WS_HSCROLL | WS_VSCROLL)) | WS_CHILD, rc, pParentWnd,
                    nID);
}

BOOL CStaticSplitterWnd::SplitRow(int)
{
    return FALSE;
}

BOOL CStaticSplitterWnd::SplitColumn(int)
{
    return FALSE;
}

void CStaticSplitterWnd::DeleteRow(int rowDelete)
{
    // The bar went past a pane's minimum: that pane keeps its minimum.
    if (m_nRows < 2) return;
    CRect in;
    GetClientRect(&in);
    const int total = in.Height() - m_cySplitterGap;
    // For row 1, a height of 307, a gap of 7 and a minimum of 40 give a total of 300 and a first
    // row of 260, which leaves the second its 40.
    m_rowInfo[0].nIdealSize = rowDelete == 0 ? m_rowInfo[0].nMinSize : std::max(0, total - m_rowInfo[1].nMinSize);
    RecalcLayout();
}

void CStaticSplitterWnd::DeleteColumn(int colDelete)
{
    if (m_nCols < 2) return;
    CRect in;
    GetClientRect(&in);
    const int total = in.Width() - m_cxSplitterGap;
    m_colInfo[0].nIdealSize = colDelete == 0 ? m_colInfo[0].nMinSize : std::max(0, total - m_colInfo[1].nMinSize);
    RecalcLayout();
}
