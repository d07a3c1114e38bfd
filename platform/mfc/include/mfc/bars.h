// Control bars: the toolbar and the status bar over the window layer's
// controls, with their states from update handlers at idle time.
#pragma once

#include "mfc/doc.h"

#include <vector>

class CDC;
class CDockBar;
class CDockContext;

// What a bar's layout queries ask for (CalcDynamicLayout).
#define LM_STRETCH 0x01u  // as long as the side
#define LM_HORZ 0x02u     // horizontal, else vertical
#define LM_MRUWIDTH 0x04u // the floating width used last
#define LM_HORZDOCK 0x08u // docked at the top or bottom
#define LM_VERTDOCK 0x10u // docked at the left or right
#define LM_LENGTHY 0x20u  // nLength is the height, else the width
#define LM_COMMIT 0x40u   // remember the floating width

// A layout of bars in progress: the deferred positioning that moves them
// (null while only querying) and the room left.
struct AFX_SIZEPARENTPARAMS {
    HDWP hDWP = nullptr;
    RECT rect{};
    SIZE sizeTotal{};
    BOOL bStretch = FALSE;
};

class KV_MFC_API CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    ~CControlBar() override;
    // The size the bar wants along its side (bHorz: docked top or bottom);
    // bStretch: as long as the side.
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
    // The size for a mode of LM_* flags; nLength -1 while the frame lays out.
    virtual CSize CalcDynamicLayout(int nLength, DWORD nMode);
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;
    virtual BOOL IsDockBar() const { return FALSE; }
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD dwStyle) { m_dwStyle = dwStyle; }
    // The sides the bar may dock on; makes the bar's drag context once.
    void EnableDocking(DWORD dwDockStyle);
    // The bar's own visibility: a bar of a frame not yet shown is laid out
    // and counted as the frame will show it, a delayed show or hide as it
    // will be.
    BOOL IsVisible() const;
    BOOL IsFloating() const;
    // The frame the bar docks in (the main frame also while it floats).
    CFrameWnd* GetDockingFrame() const;
    // A show or hide that the next layout applies.
    void DelayShow(BOOL bShow);
    // Applies a pending delayed show or hide through the layout's deferred
    // positioning (at once without one).
    void RecalcDelayShow(AFX_SIZEPARENTPARAMS* lpLayout);

    // The window its controls' commands and its update handlers go to
    // (null: the frame it docks in), as for a bar a frame made in another's.
    void SetOwner(CWnd* pOwner) { m_pOwner = pOwner; }
    CWnd* GetOwner() const { return m_pOwner; }

    enum StateFlags : UINT { delayHide = 1, delayShow = 2, tempHide = 4 };
    CFrameWnd* m_pDockSite = nullptr;
    CDockBar* m_pDockBar = nullptr;         // the dock bar holding the bar, or null
    CDockContext* m_pDockContext = nullptr; // owned; made by EnableDocking
    CWnd* m_pOwner = nullptr;
    DWORD m_dwStyle = 0;
    DWORD m_dwDockStyle = 0;
    UINT m_nStateFlags = 0;
    int m_nMRUWidth = 32767; // the floating width used last
    int m_nCount = 0;

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void PostNcDestroy() override;

    // The lines of the bar's CBRS_BORDER_* sides inside rect (window
    // coordinates), which shrinks by them: with CBRS_BORDER_3D an etched pair
    // (shadow outside, highlight inside), otherwise one shadow line.
    void DrawBorders(CDC* pDC, CRect& rect);
    // Paints the non-client area through a window DC, never the client area:
    // the borders, then the face colour. (A docked bar's gripper is the dock
    // bar's, drawn before the bar in its row.)
    void EraseNonClient();

protected:
    CControlBar() = default;
    // Attaches the created control and joins the frame's bars.
    BOOL AttachBar(HWND hWnd, CWnd* pParent, DWORD dwStyle);
};

// As in the framework they follow, each class's Create takes its own
// arguments and hides CWnd::Create: these classes are made with theirs only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

// A toolbar: buttons from a toolbar resource or a list of ids.
class KV_MFC_API CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                  DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(),
                  UINT nID = AFX_IDW_TOOLBAR);
    BOOL LoadToolBar(UINT nIDResource);
    // ID_SEPARATOR entries become separators.
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    UINT GetButtonStyle(int nIndex) const;
    void SetButtonStyle(int nIndex, UINT nStyle);
    void GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const;
    // With TBBS_SEPARATOR, iImage is the separator's width, room for a control.
    void SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage);
    BOOL DeleteButton(int nIndex);
    int GetCount() const;
    void SetButtonText(int nIndex, LPCSTR lpszText);
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    // Docked at the top or bottom one row, at the left or right one button a
    // row; floating wrapped to a width (or, LM_LENGTHY, to a height).
    CSize CalcDynamicLayout(int nLength, DWORD nMode) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    // Wraps after the buttons of wraps (others unwrapped); the size it gives.
    CSize layoutWith(const std::vector<bool>& wraps, bool apply);
    std::vector<bool> wrapsForWidth(int width) const;
};
#define TBBS_BUTTON TBSTYLE_BUTTON
#define TBBS_SEPARATOR TBSTYLE_SEP
#define TBBS_CHECKBOX TBSTYLE_CHECK
#define TBBS_GROUP TBSTYLE_GROUP
#define TBBS_CHECKGROUP TBSTYLE_CHECKGROUP
#define TBBS_CHECKED (TBSTATE_CHECKED << 8)
#define TBBS_DISABLED 0x0400u
#define TBBS_INDETERMINATE (TBSTATE_INDETERMINATE << 8)

#define SBPS_NORMAL 0x0000u
#define SBPS_NOBORDERS SBT_NOBORDERS
#define SBPS_POPOUT SBT_POPOUT
#define SBPS_OWNERDRAW SBT_OWNERDRAW
#define SBPS_DISABLED 0x04000000u
#define SBPS_STRETCH 0x08000000u

// A status bar: panes by indicator id, widths from their texts, one pane
// may stretch over what is left.
class KV_MFC_API CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
    // The text of each id's string resource sizes its pane; ID_SEPARATOR stretches.
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;
    void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
    UINT GetPaneStyle(int nIndex) const;
    void SetPaneStyle(int nIndex, UINT nStyle);
    CString GetPaneText(int nIndex) const;
    BOOL SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL bUpdate = TRUE);
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    struct Pane {
        UINT nID;
        UINT nStyle;
        int cxText;
        CString text;
    };
    void UpdateParts();
    std::vector<Pane> m_panes;
    int m_cyBar = 20;
};
#pragma GCC diagnostic pop
