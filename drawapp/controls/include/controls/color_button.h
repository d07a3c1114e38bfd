// The colour button (a colour or a transparency on an owner-drawn button,
// with a split form whose arrow part starts the eyedropper) and the colour
// strip (a spectrum, a grey ramp or a two-colour gradient to pick from).
#pragma once

#include "controls/style_drops.h"
#include "kmf/runtime/color.h"
#include "mfc/controls.h"

class CColorButton : public CButton {
public:
    CColorButton();
    ~CColorButton() override;

    // Does not repaint: callers invalidate.
    void SetColor(CColor color, BOOL transparency);
    CColor GetColor() const { return m_Color; }
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // Owners set it before the first paint: the right end becomes the
    // eyedropper's arrow part.
    BOOL m_bDropDown = FALSE;

    // The tooltip's text for the current colour.
    CString TipText() const;
    CToolTipCtrl& ToolTip() { return m_ToolTip; }

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnKillFocus(HWND hNewWnd);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnEyedropperColor(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void paint(HDC dc, const RECT& rect, BOOL pressed, BOOL disabled);
    void repaintNow(BOOL pressed);
    BOOL inArrowPart(CPoint point) const;
    void startEyedropper();

    // Colours dropped on the button (the style drop target's colour operation).
    class XColorDrop final : public CControlStyleDrop {
    public:
        explicit XColorDrop(CColorButton* button) : m_button(button) {}
        void OnDropColor(const CColor& colour, BOOL noColor) override;

    private:
        CColorButton* m_button;
    };
    void takeColor(CColor color);

    CToolTipCtrl m_ToolTip;
    CImageList m_Arrow;
    XColorDrop m_ColorDrop{this};
    void* m_pDropRegistration = nullptr;
    mutable CColor m_Color;
    BOOL m_bTransparency = FALSE;
    BOOL m_bFirstPaint = TRUE;
    BOOL m_bPressInArrow = FALSE;
    BOOL m_bTracking = FALSE;
    BOOL m_bPressedLook = FALSE;
    BOOL m_bLastSelected = FALSE;
};

// The strip's modes.
enum : int { SPECTRUM_COLORS = 0, SPECTRUM_GREYS = 1, SPECTRUM_GRADIENT = 2 };

class CColorSpectrum : public CWnd {
public:
    CColorSpectrum() = default;
    ~CColorSpectrum() override;

    void SetMode(int mode);
    int GetMode() const { return m_nMode; }
    void SetGradient(int mode, COLORREF first, COLORREF second);
    COLORREF GetColor1() const { return m_Color1; }
    COLORREF GetColor2() const { return m_Color2; }
    void SetColor1(COLORREF color);
    void SetColor2(COLORREF color);

    // The colour painted at (x, y) of a strip of width w + 1 and height h + 1
    // in a mode (the frame excluded: 1 <= x < w, 1 <= y < h).
    static COLORREF ColorAt(int mode, int x, int y, int w, int h, COLORREF first, COLORREF second);
    HWND PreviewWindow() const { return m_hPreview; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA lpcs);
    afx_msg void OnPaint();
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(HWND hWnd, UINT nHitTest, UINT message);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    BOOL inActiveArea(CPoint point) const;
    COLORREF colorUnder(CPoint point);
    void endPreview();
    void pick(CPoint point, UINT message);

    HWND m_hPreview = nullptr;
    int m_nWidth = 0, m_nHeight = 0;
    RECT m_ClientRect{};
    UINT_PTR m_nTimer = 0;
    BOOL m_bHover = FALSE;
    CPoint m_LastMove;
    int m_nMode = SPECTRUM_COLORS;
    COLORREF m_Color1 = 0xFFFF00;
    COLORREF m_Color2 = 0xFF00FF;
};
