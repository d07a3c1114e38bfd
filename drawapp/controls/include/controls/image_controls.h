// Small owner-drawn controls of images: the flat bitmap button, the combo of
// an image list's images, the static of one image and the 3 x 3
// reference-point picker.
#pragma once

#include "mfc/controls.h"

class CBitmapButtonEx : public CBitmapButton {
public:
    CBitmapButtonEx() = default;
    ~CBitmapButtonEx() override;
    BOOL LoadBitmaps(UINT nID, COLORREF mask);
    void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    CToolTipCtrl& ToolTip() { return m_ToolTip; }

protected:
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_MaskColor = RGB(192, 192, 192);
    CToolTipCtrl m_ToolTip;
    BOOL m_bFirstPaint = TRUE;
};

class CImageCombo : public CComboBox {
public:
    CImageCombo(UINT bitmapId, int imageWidth, COLORREF mask);
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMIS);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    CImageList& Images() { return m_Images; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA lpcs);
    DECLARE_MESSAGE_MAP()

private:
    CImageList m_Images;
};

class CImageStatic : public CStatic {
public:
    BOOL CreateImageList(UINT bitmapId, int imageWidth, COLORREF mask);

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CImageList m_Images;
};

// Which points of the picker can be chosen.
enum : int { REFPOINT_ALL = 0, REFPOINT_NONE = 1, REFPOINT_EDGES = 2 };

class CRefPointButton : public CButton {
public:
    void SetPoint(int point);
    int GetPoint() const { return m_nPoint; }
    void SetMode(int mode) { m_nMode = mode; }
    int GetMode() const { return m_nMode; }
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    BOOL IsAvailable(int point) const;
    // The point under (x, y) by the last paint's geometry, -1 between the boxes.
    int HitTest(int x, int y) const;
    // The geometry of an item rectangle, as the paint stores it.
    void SetGeometry(const RECT& item);

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnKillFocus(HWND hNewWnd);
    DECLARE_MESSAGE_MAP()

private:
    POINT center(int point) const;
    void drawMarker(HDC dc, int point, BOOL erase);

    int m_nPoint = 0;
    int m_nMode = REFPOINT_ALL;
    int m_L = 0, m_R = 0, m_T = 0, m_B = 0, m_cx = 0, m_cy = 0;
};
