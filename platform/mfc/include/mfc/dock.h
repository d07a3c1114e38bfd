// Docking: dock bars holding rows of control bars along a frame's sides,
// floating bars in mini frames, the drag context that moves bars between
// them, the stored layout of the bars and dialog bars.
#pragma once

#include "mfc/bars.h"

#include <cstdint>
#include <vector>

// An array of pointers as the dock bar keeps its slots in.
class KV_MFC_API CPtrArray {
public:
    int GetSize() const { return int(m_data.size()); }
    int GetUpperBound() const { return GetSize() - 1; }
    void* GetAt(int i) const { return m_data[size_t(i)]; }
    void SetAt(int i, void* p) { m_data[size_t(i)] = p; }
    void*& operator[](int i) { return m_data[size_t(i)]; }
    void* operator[](int i) const { return m_data[size_t(i)]; }
    int Add(void* p)
    {
        m_data.push_back(p);
        return GetUpperBound();
    }
    void InsertAt(int i, void* p) { m_data.insert(m_data.begin() + i, p); }
    void RemoveAt(int i, int n = 1) { m_data.erase(m_data.begin() + i, m_data.begin() + i + n); }
    void RemoveAll() { m_data.clear(); }

private:
    std::vector<void*> m_data;
};

// Room a docked bar with CBRS_GRIPPER leaves before itself for its gripper.
#define KV_GRIPPER_SIZE 8

// As in the framework they follow, these classes' Create takes their own
// arguments and hides CWnd::Create.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

// The bars of one side (or of a floating frame) in rows. m_arrBars holds
// slots: null ends a row, and it begins and ends with one; a slot may hold a
// bar's id (below 0x10000) instead of a bar, a place kept for it, which the
// layout skips.
class KV_MFC_API CDockBar : public CControlBar {
    DECLARE_DYNAMIC(CDockBar)
public:
    explicit CDockBar(BOOL bFloating = FALSE);
    ~CDockBar() override;
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID);

    // The bar in a slot, or null for a row end or a kept place.
    CControlBar* GetDockedControlBar(int nPos) const;
    int FindBar(CControlBar* pBar, int nPosExclude = -1) const;
    int GetDockedCount() const;
    int GetDockedVisibleCount() const;
    // lpRect in screen coordinates: the row and place it falls on.
    virtual void DockControlBar(CControlBar* pBar, LPCRECT lpRect = nullptr);
    // Out of the slots; a row left empty goes. nAddPlaceHolder 1 keeps the
    // bar's id in its slot. A floating dock bar left without bars closes its frame.
    virtual BOOL RemoveControlBar(CControlBar* pBar, int nPosExclude = -1, int nAddPlaceHolder = 0);
    // The slot a bar docked at the rectangle (client coordinates) goes into.
    int Insert(CControlBar* pBar, CRect rect, CPoint ptMid);

    // Rows top to bottom (left to right when vertical); the bars moved unless
    // only querying. bStretch: as long as the side.
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    BOOL IsDockBar() const override { return TRUE; }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void PostNcDestroy() override;

    CPtrArray m_arrBars;
    BOOL m_bFloating;
    // The room the frame's layout gives (client coordinates of the frame).
    CRect m_rectLayout;
    // Set while the frame only asks the layout's size: nothing moves.
    BOOL m_bLayoutQuery = FALSE;
    // Made by the frame (EnableDocking): deleted with its window.
    BOOL m_bAutoDelete = FALSE;

protected:
    // The docked bar whose gripper holds the point (client coordinates), or null.
    CControlBar* gripperAt(CPoint pt) const;
    void paintGrippers(HDC dc) const;

private:
    std::vector<std::pair<CControlBar*, CRect>> m_grippers;
};

class CMiniDockFrameWnd;

// Moving a bar with the mouse: the rectangle it would take drawn inverted,
// thin where it would dock and thick where it would float; Ctrl keeps it
// floating. Sizing a floating bar by its frame's border. The loop runs from
// the bar's own mouse messages while it holds the capture.
class KV_MFC_API CDockContext {
public:
    explicit CDockContext(CControlBar* pBar);
    virtual ~CDockContext();
    CDockContext(const CDockContext&) = delete;
    CDockContext& operator=(const CDockContext&) = delete;

    // pt in screen coordinates.
    virtual void StartDrag(CPoint pt);
    void StartResize(int nHitTest, CPoint pt);
    // Floating bars dock where they were docked last, docked ones float
    // where they floated last.
    void ToggleDocking();

    // The drag loop.
    void InitLoop();
    void CancelLoop();
    BOOL Track();
    void Move(CPoint pt);
    void Stretch(CPoint pt);
    void EndDrag();
    void EndResize();
    void OnKey(int nChar, BOOL bDown);
    // The side the drag rectangle docks on now (CBRS_ALIGN_*), or 0.
    DWORD CanDock();
    CDockBar* GetDockBar(DWORD dwOverDockStyle);
    void DrawFocusRect(BOOL bRemoveRect = FALSE);
    // A message to the bar while dragging or sizing; TRUE when taken.
    BOOL OnTrackMessage(UINT message, WPARAM wParam, LPARAM lParam);

    CPoint m_ptLast;
    CRect m_rectLast;
    CSize m_sizeLast;
    BOOL m_bDitherLast = FALSE;
    CRect m_rectDragHorz, m_rectDragVert;
    CRect m_rectFrameDragHorz, m_rectFrameDragVert;
    CControlBar* m_pBar;
    CFrameWnd* m_pDockSite;
    DWORD m_dwDockStyle = 0;     // sides the bar may dock on
    DWORD m_dwOverDockStyle = 0; // the side under the pointer
    DWORD m_dwStyle = 0;         // the bar's style when the drag began
    BOOL m_bFlip = FALSE;
    BOOL m_bForceFrame = FALSE; // Ctrl: floats wherever it is dropped
    BOOL m_bDragging = FALSE;
    int m_nHitTest = 0; // the border sized, while sizing
    // Where the bar was docked and floated last.
    UINT m_uMRUDockID = 0;
    CRect m_rectMRUDockPos;
    DWORD m_dwMRUFloatStyle = 0;
    CPoint m_ptMRUFloatPos{-1, -1};

protected:
    BOOL m_bTracking = FALSE;
    CRect m_rectDrawn; // what is inverted on the screen now
    BOOL m_bDrawnThick = FALSE;
    CPoint m_ptStart;
    CRect m_rectStart;
};

// Styles of mini frames.
#define MFS_SYNCACTIVE 0x00000100u
#define MFS_4THICKFRAME 0x00000200u
#define MFS_THICKFRAME 0x00000400u
#define MFS_MOVEFRAME 0x00000800u
#define MFS_BLOCKSYSMENU 0x00001000u

// A top-level tool window with a small caption and a close box of its own,
// drawn in its client area; the mouse on them arrives as WM_NCHITTEST and
// the non-client button messages, as from a caption.
class KV_MFC_API CMiniFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMiniFrameWnd)
public:
    CMiniFrameWnd();
    BOOL Create(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd = nullptr,
                UINT nID = 0);
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd = nullptr, UINT nID = 0);
    // Grows a client rectangle by the frame's border and caption.
    static void CalcBorders(LPRECT lpClientRect, DWORD dwStyle = WS_THICKFRAME | WS_CAPTION, DWORD dwExStyle = 0);
    // The inside of the border and caption, in client coordinates.
    void GetInsideRect(CRect& rect) const;
    CRect GetCaptionRect() const;
    CRect GetCloseRect() const;
    void RecalcLayout(BOOL bNotify = TRUE) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void PostNcDestroy() override;

protected:
    // The standard answer: caption, close box, sizing borders (client point).
    UINT hitTest(CPoint screen) const;
    void paintFrame(HDC dc);
    // Moving and sizing by the mouse, while the frame holds the capture.
    void startTracking(UINT hit, CPoint screen);
    BOOL m_bClosePressed = FALSE;
    UINT m_nTracking = 0;
    CPoint m_ptTrackStart;
    CRect m_rectTrackStart;
};

// The floating frame of bars: one floating dock bar (59423) that holds them.
class KV_MFC_API CMiniDockFrameWnd : public CMiniFrameWnd {
    DECLARE_DYNCREATE(CMiniDockFrameWnd)
public:
    CMiniDockFrameWnd();
    virtual BOOL Create(CWnd* pParent, DWORD dwBarStyle);
    // Sized to the bars, titled after them, hidden while none shows.
    void RecalcLayout(BOOL bNotify = TRUE) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget);

    CDockBar m_wndDockBar;
};

#pragma GCC diagnostic pop

// One bar's entry of a stored layout. Dock bars list the ids of their slots
// (0 ends a row); a floating dock bar's entry places its frame.
class KV_MFC_API CControlBarInfo {
public:
    CControlBarInfo();
    // Under "<profile>-Bar<index>"; what is read is bounded, and an entry that
    // does not read fails.
    BOOL SaveState(LPCSTR lpszProfileName, int nIndex) const;
    BOOL LoadState(LPCSTR lpszProfileName, int nIndex, class CDockState* pDockState);

    UINT m_nBarID = 0;
    BOOL m_bVisible = FALSE;
    BOOL m_bFloating = FALSE;
    BOOL m_bHorz = FALSE;
    BOOL m_bDockBar = FALSE;
    CPoint m_pointPos{-1, -1}; // in the dock bar; a floating frame's on the screen
    int m_nMRUWidth = 32767;
    BOOL m_bDocking = FALSE; // has a drag context
    UINT m_uMRUDockID = 0;
    CRect m_rectMRUDockPos;
    DWORD m_dwMRUFloatStyle = 0;
    CPoint m_ptMRUFloatPos{-1, -1};
    std::vector<UINT> m_arrBarID;
    CControlBar* m_pBar = nullptr; // while a layout is applied
};

class KV_MFC_API CDockState : public CObject {
    DECLARE_DYNAMIC(CDockState)
public:
    CDockState() = default;
    ~CDockState() override;
    CDockState(const CDockState&) = delete;
    CDockState& operator=(const CDockState&) = delete;
    void SaveState(LPCSTR lpszProfileName) const;
    // FALSE (and empty) when nothing of this format is stored or it is damaged.
    BOOL LoadState(LPCSTR lpszProfileName);
    void Clear();
    int GetCount() const { return int(m_arrBarInfo.size()); }
    CControlBarInfo* GetAt(int i) const { return m_arrBarInfo[size_t(i)]; }

    std::vector<CControlBarInfo*> m_arrBarInfo;
    // Bounds of what a stored layout may hold.
    static constexpr int kMaxBars = 256;
    static constexpr int kMaxSlots = 512;
    static constexpr int kMaxCoord = 32767;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

// A bar made from a dialog template of the resource library; its controls
// report to the frame and take their states from its update handlers.
class KV_MFC_API CDialogBar : public CControlBar {
    DECLARE_DYNAMIC(CDialogBar)
public:
    BOOL Create(CWnd* pParentWnd, LPCSTR lpszTemplateName, UINT nStyle, UINT nID);
    BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID);
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

    CSize m_sizeDefault;
};
#pragma GCC diagnostic pop
