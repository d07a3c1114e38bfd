// The dynamic splitter: up to two rows and two columns of views of one
// document in a frame's client area, split and joined by the person through
// split boxes beside the shared scroll bars, the bars between the panes, or the
// keyboard (Window > Split). A split that would leave a pane below its minimum
// size is not made, and a bar dragged below it removes the pane.
#pragma once

#include "mfc/doc.h"

#define SPLS_DYNAMIC_SPLIT 0x0001u
#define AFX_IDW_HSCROLL_FIRST 0xEA00
#define AFX_IDW_VSCROLL_FIRST 0xEA10
#define AFX_IDW_SIZE_BOX 0xEA20

class KV_MFC_API CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)
public:
    enum HitTestValue {
        noHit = 0,
        vSplitterBox = 1, // splits into rows
        hSplitterBox = 2, // splits into columns
        bothSplitterBox = 3,
        vSplitterBar1 = 101,
        hSplitterBar1 = 201,
        splitterIntersection1 = 301,
    };
    struct CRowColInfo {
        int nMinSize;
        int nIdealSize;
        int nCurSize;
    };

    CSplitterWnd();
    ~CSplitterWnd() override;

    // The first pane is made from the context's view class, which later
    // splits use too. Shared scroll bars when dwStyle has WS_HSCROLL / WS_VSCROLL.
    virtual BOOL Create(CWnd* pParentWnd, int nMaxRows, int nMaxCols, SIZE sizeMin, CCreateContext* pContext,
                        DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | SPLS_DYNAMIC_SPLIT,
                        UINT nID = AFX_IDW_PANE_FIRST);
    using CWnd::Create;

    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    int GetMaxRowCount() const { return m_nMaxRows; }
    int GetMaxColumnCount() const { return m_nMaxCols; }
    CWnd* GetPane(int row, int col) const;
    int IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + row * 16 + col; }
    BOOL IsChildPane(CWnd* pWnd, int* pRow, int* pCol) const;
    void GetRowInfo(int row, int& cyCur, int& cyMin) const;
    void SetRowInfo(int row, int cyIdeal, int cyMin);
    void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
    void SetColumnInfo(int col, int cxIdeal, int cxMin);
    // The shared scroll bar of a pane's row (SB_VERT) or column (SB_HORZ), or null.
    HWND GetScrollBarOf(int row, int col, int nBar) const;

    virtual BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);
    virtual void DeleteView(int row, int col);
    virtual BOOL SplitRow(int cyBefore);
    virtual BOOL SplitColumn(int cxBefore);
    virtual void DeleteRow(int rowDelete);
    virtual void DeleteColumn(int colDelete);
    virtual void RecalcLayout();
    // The frame's active view when it is one of the panes.
    virtual CWnd* GetActivePane(int* pRow = nullptr, int* pCol = nullptr);
    virtual void SetActivePane(int row, int col, CWnd* pWnd = nullptr);
    // Starts tracking a new split or the present bars from the keyboard.
    virtual BOOL DoKeyboardSplit();
    virtual int HitTest(CPoint pt) const;

    // The scroll bars the panes share (WS_HSCROLL, WS_VSCROLL).
    DWORD GetScrollStyle() const { return m_dwScrollStyle; }

    int m_nMaxRows = 1, m_nMaxCols = 1;
    int m_nRows = 0, m_nCols = 0;
    CRowColInfo m_rowInfo[2] = {};
    CRowColInfo m_colInfo[2] = {};
    CRuntimeClass* m_pDynamicViewClass = nullptr;
    int m_cxSplitter = 7, m_cySplitter = 7;       // the split boxes
    int m_cxSplitterGap = 7, m_cySplitterGap = 7; // the bars between panes
    BOOL m_bTracking = FALSE;
    int m_htTrack = noHit;
    CRect m_rectTracker, m_rectTracker2; // a new split from both boxes tracks two bars
    CRect m_rectLimit;
    CPoint m_ptTrackOffset;

protected:
    virtual void StartTracking(int ht);
    virtual void StopTracking(BOOL bAccept);
    // Draws (and erases: the same call again) the tracking bar, inverted.
    virtual void OnInvertTracker(const CRect& rect);
    virtual void OnDrawSplitter(HDC hdc, const CRect& rect);
    // Where the panes go: the client less the scroll bars.
    void GetInsideRect(CRect& rect) const;
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnHScroll(UINT nSBCode, int nPos, HWND hScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, int nPos, HWND hScrollBar);
    DECLARE_MESSAGE_MAP()

private:
    DWORD m_dwScrollStyle = 0;
    CPoint m_ptCur; // where tracking is now, by mouse or keys
    void createScrollBar(UINT id, bool vertical, HWND copyFrom);
    void trackTo(CPoint pt);
    void applyRow(int y);
    void applyColumn(int x);
    void splitBoxRects(CRect& vBox, CRect& hBox) const;
};

// The splitter a window is a pane of, or null.
KV_MFC_API CSplitterWnd* AfxGetParentSplitter(const CWnd* pWnd);
