// Docking bars whose size the bar keeps and the user changes: the row's
// length shared among the sizing bars in it, splitters between stacked bars,
// a caption band with close and minimize buttons, a floating state rolled up
// to its caption, sizes kept in the application profile, and the floating
// frame such a bar lives in.
#pragma once

#include "mfc/dock.h"

#include <string>
#include <vector>

class CSizingControlBar;

// Moves a sizing bar: the drag rectangles come from the bar's own sizes.
class CSizingDockContext : public CDockContext {
public:
    explicit CSizingDockContext(CControlBar* pBar) : CDockContext(pBar) {}
    void StartDrag(CPoint pt) override;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

class CSizingControlBar : public CControlBar {
    DECLARE_DYNAMIC(CSizingControlBar)
public:
    CSizingControlBar();
    ~CSizingControlBar() override;

    virtual BOOL Create(LPCSTR lpszTitle, CWnd* pParent, UINT nID, DWORD dwStyle);
    virtual BOOL Create(LPCSTR lpszTitle, CWnd* pParent, CSize size, BOOL bHasCaption, UINT nID, DWORD dwStyle);
    virtual void LoadState();
    virtual void SaveState();
    virtual void StartTracking(UINT nHitTest, CPoint point);
    virtual void StopTracking();
    virtual void UpdateTracking(CPoint point);
    virtual void InvertTracker();
    virtual void PaintCaption(CDC* pDC, const CRect& rcClient);
    virtual void CalcClientArea(CRect& rc, UINT nDockSide);
    virtual void AlignRowBars();
    virtual void OnContentShown(BOOL bShown);

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    CSize CalcDynamicLayout(int nLength, DWORD nMode) override;
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}

    void EnableDocking(DWORD dwDockStyle);
    void SetTitle(LPCSTR lpszText);
    const std::string& GetTitle() const { return m_sTitle; }

    // The row around this bar's slot in its dock bar (Algorithm of rows):
    // slot indexes of its first and last bar, and this bar's own slot.
    void GetRowRange(int& nFirst, int& nLast, int& nThis) const;
    // The row's visible sizing bars in slot order; nThis is this bar's index or -1.
    void GetRowBars(std::vector<CSizingControlBar*>& bars, int& nThis) const;
    // Shares a row of length nTotal; TRUE when the row must be realigned.
    BOOL DistributeRowSpace(int nTotal, BOOL bHorz);
    BOOL CalcEdgeRect(const CRect& rcWindow, UINT nHitTest, CRect& rcEdge) const;
    // The hit test of a point in screen coordinates.
    UINT HitTest(CPoint screen) const;

    BOOL IsFloatingSide() const { return !IsHorzDocked() && !IsVertDocked(); }
    BOOL IsHorzDocked() const { return m_nDockBarID == 59419 || m_nDockBarID == 59422; }
    BOOL IsVertDocked() const { return m_nDockBarID == 59420 || m_nDockBarID == 59421; }
    int length() const { return IsHorzDocked() ? m_szHorz.cx : m_szVert.cy; }
    int minLength() const { return IsHorzDocked() ? m_szMinHorz.cx : m_szMinVert.cy; }
    void setLength(int n) { (IsHorzDocked() ? m_szHorz.cx : m_szVert.cy) = n; }
    int thickness() const { return IsHorzDocked() ? m_szHorz.cy : m_szVert.cx; }
    int minThickness() const { return IsHorzDocked() ? m_szMinHorz.cy : m_szMinVert.cx; }
    void setThickness(int n) { (IsHorzDocked() ? m_szHorz.cy : m_szVert.cx) = n; }

    // Rolls a floating bar up to its caption, or back.
    void SetMinimized(BOOL bMinimized);
    BOOL IsMinimized() const { return m_bMinimized; }

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    UINT m_dwSCBStyle = 0; // edge flags: 1 left, 2 right, 4 top, 8 bottom
    UINT m_htEdge = 0;
    CSize m_szHorz{200, 200}, m_szVert{200, 200}, m_szFloat{200, 200};
    CSize m_szMinHorz{100, 100}, m_szMinVert{100, 100}, m_szMinFloat{100, 100};
    int m_nTrackPosMin = 0, m_nTrackPosMax = 0, m_nTrackPosOld = 0, m_nTrackEdgeOfs = 0;
    BOOL m_bTracking = FALSE;
    BOOL m_bKeepSize = FALSE;
    BOOL m_bParentSizing = FALSE;
    UINT m_nDockBarID = 0;
    int m_cxEdge = 5;
    BOOL m_bFixedSize = FALSE;

    BOOL m_bMinimized = FALSE;
    std::string m_sTitle;
    std::string m_sSection; // profile section of the sizes
    CRect m_rcClose, m_rcMinimize;
    BOOL m_bClosePressed = FALSE, m_bMinPressed = FALSE, m_bButtonCapture = FALSE;
    CSize m_szSavedFloat{200, 200}, m_szSavedMinFloat{100, 100};

    static constexpr int kMinimizedHeight = 19;

protected:
    void onNcCalcSize(NCCALCSIZE_PARAMS* p);
    void onNcPaint();
    void onLButtonDown(CPoint client);
    void onLButtonUp(CPoint client);
    void onWindowPosChanging(WINDOWPOS* wp);
    // Caption button drawing (window coordinates).
    void drawButton(BOOL bClose, BOOL bPushed);
    CPoint toWindow(CPoint client) const;
    CRect windowRect() const;
};

// The caption band: the title, a close button, and while floating a minimize button.
class CSizingControlBarG : public CSizingControlBar {
    DECLARE_DYNAMIC(CSizingControlBarG)
public:
    virtual BOOL HasCaption() const { return TRUE; }
    void PaintCaption(CDC* pDC, const CRect& rcClient) override;
    void CalcClientArea(CRect& rc, UINT nDockSide) override;
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
    int m_cyGripper = 13;
};

// The floating frame of a sizing bar: its own caption band is the only caption.
class CSCBMiniDockFrameWnd : public CMiniDockFrameWnd {
    DECLARE_DYNCREATE(CSCBMiniDockFrameWnd)
public:
    BOOL Create(CWnd* pParent, DWORD dwBarStyle) override;
    CSizingControlBar* GetSizingBar();
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL m_bLayoutPending = FALSE;
};

#pragma GCC diagnostic pop

// The halftone colour steps of a caption: columns of two-pixel brushes.
void FillGradient(CDC* pDC, const CRect& rc, COLORREF clrFrom, COLORREF clrTo);
