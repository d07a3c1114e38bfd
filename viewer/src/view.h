// The picture view: draws the document's picture fitted or at a zoom, with
// scroll bars, the slide-show and folder captions and the moving outline of
// the selection; the 100 ms view timer is also the slide show's clock.
#pragma once

#include "view_geometry.h"

#include "mfc/doc.h"
#include "mfc/printinfo.h"

namespace kpv {

class CKPVDoc;

class CKPVView : public CView {
    DECLARE_DYNCREATE(CKPVView)
public:
    CKPVView();
    ~CKPVView() override;
    CKPVDoc* GetDocument() const;

    void OnDraw(HDC dc) override;
    void SetZoom(int percent);
    void ZoomKeepingCentre(int percent);
    void UpdateScrollBars();
    void ScrollToPosition(int x, int y);
    BOOL ClientToPicture(POINT& point);
    CRect SelectionToClient();
    void DrawSelectionFrame();
    // The view's mapping state now (scroll positions refreshed).
    ViewMapping Mapping();
    int HPos() const { return m_hpos; }
    int VPos() const { return m_vpos; }
    int SavedZoom() const { return m_savedZoom; }

    int m_savedZoom = 100;
    int m_hpos = 0;
    int m_vpos = 0;
    int m_phase = 0;
    int m_countdown = 5;
    BOOL m_dragging = FALSE; // a left or middle drag of the mouse

    // A slide prepared ahead is also fitted ahead to the window, so that the
    // change itself only copies pixels: the copy is what the fitted paint of
    // the picture would draw.
    void PrepareFitted(short picture);
    // What was painted goes to the screen now, not when the event loop next
    // runs (before the tick goes on to prepare the next slide).
    void ShowNow();

    // ---- input (view_input.cpp) ----
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // The part of the selection (client coordinates) at point: 0 outside,
    // 1-4 the left, right, top and bottom edges, 5 inside, 6-9 the corners
    // top-left, top-right, bottom-left and bottom-right.
    static int HitTestSelection(const CRect& selection, POINT point);
    // The system cursor of a hit code, or null for the picture cursor.
    static LPCSTR HitCursor(int hit);
    void DrawDragRect(HDC dc, const CRect& rect, BOOL doubled);
    void UpdateSelection(const CRect& client, BOOL fromRect);
    void RefreshCursor();
    void ShowSlideMenu(POINT screen);
    // Ends an Alt pan whose key went up unseen (the view's tick).
    void CheckPanEnd();
    BOOL PanMode() const { return m_panMode; }
    const CRect& DragRect() const { return m_dragRect; }

    BOOL m_leftDrag = FALSE;
    BOOL m_rightPress = FALSE;
    BOOL m_middleDrag = FALSE;
    BOOL m_panMode = FALSE;
    BOOL m_panByClick = FALSE;
    POINT m_anchor{0, 0};
    POINT m_middlePress{0, 0};
    DWORD m_middleTick = 0;
    int m_hit = 0;
    POINT m_grab{0, 0};
    CRect m_dragRect;

    afx_msg BOOL OnSetCursor(HWND wnd, UINT hitTest, UINT message);
    afx_msg void OnEscape();
    afx_msg void OnSelectNone();
    afx_msg void OnUpdateSelectNone(CCmdUI* ui);
    afx_msg void OnToolZoom();
    afx_msg void OnUpdateToolZoom(CCmdUI* ui);
    afx_msg void OnToolSelect();
    afx_msg void OnUpdateToolSelect(CCmdUI* ui);
    afx_msg void OnToolToggle();
    afx_msg void OnUpdateEnabled(CCmdUI* ui);
    afx_msg void OnSlideEnd();
    afx_msg void OnUpdateSlideRunning(CCmdUI* ui);
    afx_msg void OnSlideNames();
    afx_msg void OnSlideDelay();
    afx_msg void OnUpdateSlideNames(CCmdUI* ui);
    HBITMAP m_patterns[3] = {nullptr, nullptr, nullptr};

    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(HDC dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnHScroll(UINT code, int pos, HWND bar);
    afx_msg void OnVScroll(UINT code, int pos, HWND bar);
    afx_msg void OnZoomPreset(UINT id);
    afx_msg void OnUpdateZoomPreset(CCmdUI* ui);
    afx_msg void OnZoomIn();
    afx_msg void OnZoomOut();
    afx_msg void OnUpdatePicture(CCmdUI* ui);
    afx_msg void OnApplyRequestedZoom();
    afx_msg void OnZoomFit();
    afx_msg void OnUpdateZoomFit(CCmdUI* ui);
    afx_msg void OnScrollHome();
    afx_msg void OnRecalcLayout();
    afx_msg void OnUpdateNow();
    afx_msg void OnPictureChanged();

    // The print job of the print command and of the start's direct print.
    virtual void OnFilePrint();
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(HDC, CPrintInfo*) {}
    void OnEndPrinting(HDC, CPrintInfo*) {}
    afx_msg void OnFilePrintCommand();
    afx_msg void OnFilePrintDirect();
    afx_msg void OnUpdateFilePrint(CCmdUI* ui);

protected:
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    DECLARE_MESSAGE_MAP()

private:
    struct FittedCopy {
        short picture = 0;
        const BYTE* bits = nullptr;
        CSize size;
        COLORREF background = 0; // shown through a transparent picture
        HBITMAP bitmap = nullptr;
        bool matches(short p, const CSize& s) const;
        void drop();
    };
    FittedCopy m_fittedNext, m_fitted;
    // A transparent picture as shown: over the view's background through its
    // mask, made once per picture and background.
    struct Composite {
        short picture = 0;
        const BYTE* bits = nullptr;
        COLORREF background = 0;
        short image = 0;
        void drop();
    };
    Composite m_composite;
    short shownPicture(short picture);
    UINT m_printCommand = 0;
    FittedCopy renderFitted(short picture, const CSize& size);
    bool drawFitted(HDC dc, short picture, const CRect& dest, const CRect& clip);
    void onKey(UINT key);
    void onLeftDown(POINT p, bool doubleClick);
    void onMouseMove(POINT p);
    void onLeftUp(POINT p);
    void onRightUp(POINT p);
    void onMiddleDown(POINT p);
    void onMiddleUp(POINT p);
    BOOL onWheel(WPARAM wParam, LPARAM lParam);
    void zoomAbout(POINT clientPoint, int zoom);
    void drawDrag();
    void nextSlideNow();
    void endPan();
    POINT snapped(POINT p);
    void refreshPositions();
    void scrollMessage(int bar, UINT code, int pos);
    CRect pictureRect();
    // The scale the picture is fitted at in the present window.
    int fittedPercent();
};

CKPVView* TheView();

} // namespace kpv
