// The navigator: the active document in miniature, through a core view of
// its own, with a frame around what the active drawing view shows; drags
// scroll the drawing view, Ctrl gestures zoom it, and its menu picks what
// the miniature fits and the document's named views.
#pragma once

#include "mfc/controls.h"

#include <string>

struct IMorView;

// Where the navigator finds the program's active drawing view; the
// program installs it at its start.
struct NavigatorServices {
    // The active drawing view's core view (no reference added), or null.
    IMorView* (*activeDrawingView)();
};
void SetNavigatorServices(const NavigatorServices* services);

class CNavigatorCtrl : public CButton {
public:
    CNavigatorCtrl();
    ~CNavigatorCtrl() override;
    CNavigatorCtrl(const CNavigatorCtrl&) = delete;
    CNavigatorCtrl& operator=(const CNavigatorCtrl&) = delete;

    // The registered handler of the core's notifications.
    static void OnDocumentNotify(LONG_PTR navigator, IUnknown* document, int code, void* data);
    void BindDocument(IUnknown* document);
    void UnbindDocument(IUnknown* document);
    // The page holding the navigator shown (TRUE) or left.
    void SetActive(BOOL active);
    void OnCtrlKeyDown();
    void OnCtrlKeyUp();
    void OnShiftKeyDown();
    void OnShiftKeyUp();

    void UpdateViewRect();
    void DrawViewRect();
    void MoveView(POINT point);
    // Draws (twice: erases) the zoom rectangle from press towards point;
    // gives its far corner.
    POINT DrawZoomRect(POINT press, POINT point);
    void ZoomInAt(POINT point);
    void ZoomToRect(const RECT& rect);
    void ZoomOutMain();
    void RefitObjects();
    void ShowPopupMenu(POINT point);
    // The popup's menu as ShowPopupMenu shows it (the caller destroys the
    // returned menu; the submenu is its first), or null without an own view.
    HMENU BuildPopupMenu(HMENU* popup);

    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    IMorView* OwnView() const { return m_pView; }
    IUnknown* BoundDocument() const { return m_pDocument; }
    int FitMode() const { return m_nFitMode; }
    const RECT& ViewRect() const { return m_rcView; }
    BOOL IsFullyClipped() const { return m_bFullyClipped; }
    BOOL IsActive() const { return m_bActive; }
    int ShownPage() const { return m_nShownPage; }
    // The arrow (0) or resource cursor 1756 (zoom out) or 1757 (zoom in).
    static HCURSOR Cursor(int id);

private:
    void onPress(POINT at);
    void onMove(POINT at);
    void onRelease(POINT at);
    void onViewAttached(IUnknown* view);
    void onPageShown(int page);
    void fit();
    bool pointerInside(POINT* client) const;
    void setCursor(int which) const;

    IMorView* m_pView = nullptr;
    void* m_pCookie = nullptr;
    BOOL m_bActive = FALSE;
    BOOL m_bPageGuard = FALSE;
    IUnknown* m_pDocument = nullptr;
    int m_nFitMode = 0;
    BOOL m_bCtrl = FALSE;
    BOOL m_bShift = FALSE;
    RECT m_rcView{};
    POINT m_ptPress{};
    POINT m_ptLast{};
    BOOL m_bMoved = FALSE;
    int m_nShownPage = -1;
    float m_fAspect = 1.0f;
    BOOL m_bFullyClipped = FALSE;
    BOOL m_bGrab = TRUE;
    BOOL m_bDragging = FALSE;
    BOOL m_bZooming = FALSE;
    BOOL m_bBusy = FALSE;
};

// A named view's menu text: "&" doubled, tabs taken out, and for the first
// ten their Alt shortcut (1-9, then 0).
std::string NavigatorViewItemText(const std::string& name, int index, const std::string& alt);
