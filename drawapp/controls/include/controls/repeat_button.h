// A flat bitmap button that keeps stepping its parent while held (the
// palette bar's scroll arrows), and the property bar's font-size combo.
#pragma once

#include "mfc/controls.h"

// To the button's parent: wParam the button's id, lParam 1 for a large step
// (Shift held at the press, or the right button), else 0.
#define WM_REPEATBUTTON_STEP (WM_USER + 122)

class CRepeatBitmapButton : public CBitmapButton {
public:
    CRepeatBitmapButton() = default;
    ~CRepeatBitmapButton() override;
    BOOL LoadBitmaps(UINT nID, COLORREF mask);
    void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    CToolTipCtrl& ToolTip() { return m_ToolTip; }
    int RepeatCount() const { return m_nRepeat; }
    BOOL IsPointerInside() const { return m_bInside; }
    BOOL IsRepeating() const { return m_nTimer != 0; }

protected:
    void Step(LPARAM large);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg LRESULT OnRButtonDblClk(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_MaskColor = RGB(192, 192, 192);
    CToolTipCtrl m_ToolTip;
    BOOL m_bTipPending = TRUE;
    int m_nRepeat = 0;
    UINT_PTR m_nTimer = 0;
    BOOL m_bInside = TRUE;
};

class CBarComboBox : public CComboBox {
public:
    CBarComboBox() = default;
    ~CBarComboBox() override = default;
    CWnd* PreviousFocus() const { return m_pPrevFocus; }

protected:
    afx_msg void OnSelChange();
    afx_msg void OnSetFocus(HWND hOldWnd);
    afx_msg void OnKillFocus(HWND hNewWnd);
    DECLARE_MESSAGE_MAP()

private:
    CWnd* m_pPrevFocus = nullptr;
};
