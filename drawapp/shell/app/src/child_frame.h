// The child frame of a drawing, its splitter of up to two by two drawing
// views, and the document template that binds them to the document.
#pragma once

#include "controls/view_bars.h"
#include "mfc/mdi.h"
#include "mfc/splitter.h"

class CExeSplitterWnd : public CSplitterWnd, public CSplitBoxTarget {
    DECLARE_DYNAMIC(CExeSplitterWnd)
public:
    BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext) override;
    void RecalcLayout() override;
    // Starts tracking as a press on a split box would (1 splits into rows, 2 into columns).
    void BeginTracking(int hit) override;
    // A drag that started on a view's split box: point in screen coordinates.
    void TrackMouseMove(UINT flags, CPoint screenPoint) override;
    // Two columns at half of column 0's width, or two rows at half of row 0's height.
    void SplitInHalf(BOOL columns) override;
    BOOL IsTracking() const { return m_bTracking; }
};

class CChildFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CChildFrame)
public:
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    BOOL OnCreateClient(LPCREATESTRUCTA lpcs, CCreateContext* pContext) override;
    void SetHelpId(UINT id) { m_nIDHelp = id; }
    CExeSplitterWnd& Splitter() { return m_splitter; }
    // Whether the client is the splitter (not a single view).
    BOOL HasSplitter() const { return m_splitter.m_hWnd != nullptr; }

protected:
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    // Context help over the drawing: the current tool's command, as F1 gives it.
    afx_msg LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CExeSplitterWnd m_splitter;
};

class CExeDocTemplate : public CMultiDocTemplate {
    DECLARE_DYNAMIC(CExeDocTemplate)
public:
    using CMultiDocTemplate::CMultiDocTemplate;
    // A document made with no file and not shown gets a single view.
    CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
};

// The smallest size a child frame can be dragged to.
inline constexpr int kChildMinSize = 150;
