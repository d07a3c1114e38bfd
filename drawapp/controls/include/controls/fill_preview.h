// Fill and transparency swatches: the two painters, the square fill-in-pen
// preview, the preview button that edits a gradient's angle and centre by
// dragging, and the fill-type combo.
#pragma once

#include "controls/style_drops.h"

#include "controls/spin_buddy.h"
#include "mfc/controls.h"
#include "shell/style_values.h"

#include <functional>

// Paint the value into the rectangle (inclusive right and bottom as the
// gallery passes it).
void DrawFillValuePreview(HDC dc, RECT rect, CFillValue* fill);
// The transparency over a four-colour test pattern.
void DrawTransparencyPreview(HDC dc, RECT rect, CFillValue* fill);

class CFillLinePreview : public CWnd {
public:
    void SetFill(const CFillValue& fill);
    void SetLine(const CLineValue& line);

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA lpcs);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void paint();
    CFillValue m_Fill;
    CLineValue m_Line;
};

// The preview button's drag modes.
enum : int { FILLDRAG_IDLE = 1, FILLDRAG_CENTER = 2, FILLDRAG_ANGLE = 3, FILLDRAG_PRESSED = 4 };

class CFillPreviewButton : public CButton {
public:
    CFillPreviewButton();
    ~CFillPreviewButton() override;

    void SetFill(CFillValue* fill, CSpinBuddyEdit* angleEdit, CSpinBuddyEdit* centerXEdit, CSpinBuddyEdit* centerYEdit,
                 BOOL fillMode);
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    void SetDropHandler(std::function<void(const CFillValue&)> handler) { m_onDrop = std::move(handler); }
    int DragMode() const { return m_nDragMode; }
    int Angle() const { return m_nAngle; }
    RECT CornerBox() const { return m_CornerBox; }
    CToolTipCtrl& ToolTip() { return m_ToolTip; }

    // The gradient angle of a point against the centre (cx, cy), in whole degrees.
    static int AngleOf(int x, int y, int cx, int cy);

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnKillFocus(HWND hNewWnd);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void setCenter(CPoint point);
    void drawCross(CPoint point);
    void drawAngleLine(CPoint point);
    HDC feedbackDC();

    CToolTipCtrl m_ToolTip;
    // Fills (in fill mode) or transparencies dropped on the button go to its owner's handler.
    struct Drop final : CControlStyleDrop {
        CFillPreviewButton* owner = nullptr;
        void OnDropFill(const CFillValue& fill, BOOL transparency) override;
    };
    Drop m_FillDrop;
    std::function<void(const CFillValue&)> m_onDrop;
    void* m_pDropRegistration = nullptr;
    BOOL m_bFirstPaint = TRUE;
    CFillValue* m_pFill = nullptr;
    BOOL m_bFillMode = TRUE;
    RECT m_CornerBox{};
    CSpinBuddyEdit* m_pAngleEdit = nullptr;
    CSpinBuddyEdit* m_pCenterXEdit = nullptr;
    CSpinBuddyEdit* m_pCenterYEdit = nullptr;
    int m_nDragMode = FILLDRAG_IDLE;
    CPoint m_LastPoint;
    int m_nAngle = 0;
    int m_nInnerLeft = 0, m_nInnerRight = 0, m_nInnerTop = 0, m_nInnerBottom = 0;
    int m_nCx = 0, m_nCy = 0;
};

class CFillTypeCombo : public CComboBox {
public:
    CFillTypeCombo();
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMIS);
    virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCIS);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    CImageList m_Images;
};
