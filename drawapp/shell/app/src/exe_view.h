// The drawing view: no drawing of its own; it carries the core view on its
// canvas child, frames the canvas with the scroll bars the core drives, and
// keeps the main frame's active document and view.
#pragma once

#include "drop_targets.h"
#include "mfc/controls.h"
#include "mfc/doc.h"

struct IMorView;
struct IMorUIManager;
struct IMorDocumentViews;
class CMapper;
class CExeDoc;
class CExeSplitterWnd;

// Items of the view command group.
inline constexpr int kViewItemCount = 42;

// The canvas: the window the core view paints; it hands the core view its
// mouse, paint, size, cursor and timer messages, and takes drops.
class CViewCanvasWnd : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CCanvasDropTarget& DropTarget() { return m_dropTarget; }
    // What a right-button release the tools left alone does: the
    // "rightMouseButton" preference of the application's group (switch
    // tools, edit tool, the canvas's pop-up menu).
    static int RightButtonAction();
    IMorView* m_pView = nullptr;
    IMorDocumentViews* m_pViews = nullptr;

private:
    void onRightButtonUp(UINT flags, POINT at);
    CCanvasDropTarget m_dropTarget{*this};
};

class CExeView : public CView {
    DECLARE_DYNCREATE(CExeView)
public:
    CExeView();
    ~CExeView() override;

    CExeDoc* GetDocument() const;
    IMorView* CoreView() const { return m_pView; }
    CViewCanvasWnd& Canvas() { return m_canvas; }
    CExeSplitterWnd* Splitter() const { return m_pSplitter; }
    BOOL HorzSplitBoxShown() const { return m_bHorzSplitBox; }
    BOOL VertSplitBoxShown() const { return m_bVertSplitBox; }
    int IsActive() const { return m_bActive; }

    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    void OnDraw(HDC) override {}
    void OnUpdate(CView*, LPARAM, CObject*) override {}
    void OnInitialUpdate() override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // A core view notification that its document passed on.
    void OnCoreNotification(void* sender, int code, void* data);
    void SetSplitter(CExeSplitterWnd* splitter, BOOL horz, BOOL vert);
    void ShowSplitBoxes(BOOL horz, BOOL vert);
    void RecalcLayout(BOOL redraw);

    // Notifications the view received, for those that follow them.
    int m_notifications = 0;
    int m_lastNotification = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void sendActivate(BOOL activate, CView* other);
    DWORD m_itemStates[kViewItemCount] = {};
    IMorUIManager* m_pUIManager = nullptr;
    CViewCanvasWnd m_canvas;
    int m_bActive = 0;
    CScrollBar m_vertScroll;
    CScrollBar m_horzScroll;
    CWnd m_filler;
    CExeSplitterWnd* m_pSplitter = nullptr;
    BOOL m_bVertSplitBox = TRUE;
    BOOL m_bHorzSplitBox = TRUE;
    IMorView* m_pView = nullptr;
    IMorDocumentViews* m_pViews = nullptr;
    CMapper* m_pMapper = nullptr;
};
