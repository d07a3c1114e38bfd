// The static splitter: a fixed grid of up to 2 x 2 panes made by the
// program (views through CreateView, or nested splitters created with the
// cell's id), each row's and column's size set by SetRowInfo/SetColumnInfo.
// The person moves the bars between the panes; a bar dragged past a pane's
// minimum leaves the pane at its minimum, as a static splitter never adds or
// removes panes.
#pragma once

#include "mfc/splitter.h"

class KV_MFC_API CStaticSplitterWnd : public CSplitterWnd {
    DECLARE_DYNAMIC(CStaticSplitterWnd)
public:
    // nRows x nCols (1 or 2 each) empty cells; the panes come afterwards.
    virtual BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                              UINT nID = AFX_IDW_PANE_FIRST);
    BOOL SplitRow(int cyBefore) override;
    BOOL SplitColumn(int cxBefore) override;
    void DeleteRow(int rowDelete) override;
    void DeleteColumn(int colDelete) override;
};
