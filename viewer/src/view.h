// The picture view: draws the document's picture fitted or at a zoom, with
// scroll bars, the slide-show and folder captions and the moving outline of
// the selection; the 100 ms view timer is also the slide show's clock.
#pragma once

#include "view_geometry.h"

#include "mfc/doc.h"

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
    BOOL m_dragging = FALSE; // a left or middle drag of the mouse (next step)
    HBITMAP m_patterns[3] = {nullptr, nullptr, nullptr};

    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(HDC dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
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

protected:
    DECLARE_MESSAGE_MAP()

private:
    void refreshPositions();
    void scrollMessage(int bar, UINT code, int pos);
    CRect pictureRect();
};

CKPVView* TheView();

} // namespace kpv
