// The small controls of the data panel: the data edit with its menu of
// characters, and the button that repeats its click while held.
#pragma once

#include "mfc/controls.h"

class CCode128Edit : public CEdit {
public:
    CCode128Edit() = default;
    ~CCode128Edit() override = default;

    // Stores the mode clamped to 0-5 and returns it.
    INT SetFilterMode(INT mode);
    INT GetFilterMode() const { return m_mode; }
    // The menu of the mode, tracked at a screen point; the chosen text
    // replaces the selection. Returns the command, 0 for none.
    UINT RunCharacterMenu(POINT screen);

protected:
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    INT m_mode = 0;
};

class CAutoRepeatButton : public CButton {
public:
    static constexpr UINT_PTR kRepeatTimer = 777;
    static constexpr UINT kRepeatMs = 150;
    UINT_PTR RepeatTimer() const { return m_timer; }

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg LRESULT OnEnable(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void StopRepeat();
    UINT_PTR m_timer = 0;
};
