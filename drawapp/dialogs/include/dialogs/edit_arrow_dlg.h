// The arrow editor: one arrow head reshaped on a grid with the mouse (eight
// handles scale it, the corners keeping its proportions; a drag inside
// moves it), and the red marker on the line axis setting where the stroked
// line ends under it. The canvas works on its own copy of the curve, in the
// editing orientation (the stored one mirrored: x becomes -x).
#pragma once

#include "controls/image_controls.h"
#include "kmf/geometry/arrow_heads.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "shell/app_lists.h"

class CArrowCanvas : public CButton {
public:
    enum HitKind : int {
        HIT_NOTHING = 0,
        HIT_MOVE = 1,
        HIT_MARKER = 2,
        HIT_TOP_LEFT = 3,
        HIT_TOP = 4,
        HIT_TOP_RIGHT = 5,
        HIT_RIGHT = 6,
        HIT_BOTTOM_RIGHT = 7,
        HIT_BOTTOM = 8,
        HIT_BOTTOM_LEFT = 9,
        HIT_LEFT = 10,
    };

    CArrowCanvas();
    ~CArrowCanvas() override;
    CArrowCanvas(const CArrowCanvas&) = delete;
    CArrowCanvas& operator=(const CArrowCanvas&) = delete;

    // A copy of the entry's curve, turned into the editing orientation.
    void SetArrow(const ArrowEntry& entry, BOOL fill);
    void ApplyOperation(ArrowOperation operation);
    void SetFill(BOOL fill);

    // The edited curve (editing orientation; the canvas keeps it) and offset.
    tagFMEGAPPLINE* Curve() const { return m_pCurve; }
    float LineOffset() const { return m_fOffset; }
    BOOL Fill() const { return m_bFill; }
    const tagFRECT& Bounds() const { return m_Bounds; }

    // The mapping between arrow units and pixels of the -10..10 square whose
    // left (and top) edge is left and whose side is width.
    static int ToPixel(float a, int left, int width);
    static float ToArrow(int p, int left, int width);
    // The square the canvas draws into now.
    CRect DrawingSquare() const;
    CRect BoundsInPixels() const;
    // What a point of the canvas would grab.
    int HitTest(POINT p) const;

    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    int px(float a) const;
    float units(int p) const;
    void boundsChanged();
    void buttonDown(POINT p);
    void mouseMove(POINT p);
    void buttonUp();
    void drawBand(HDC dc) const;
    CRect cornerBand(POINT mouse) const;

    tagFMEGAPPLINE* m_pCurve = nullptr;
    tagFRECT m_Bounds{};
    float m_fOffset = 0;
    BOOL m_bFill = FALSE;
    int m_nHitKind = HIT_NOTHING;
    int m_nDragKind = HIT_NOTHING;
    BOOL m_bDragging = FALSE;
    BOOL m_bMoved = FALSE;
    POINT m_ptStart{};
    CRect m_rcStart;
    CRect m_rcBand;
    int m_nMarkerX = 0;
};

class CEditArrowDlg : public CDialog {
public:
    enum { IDD = 1821 };
    CEditArrowDlg(CWnd* parent, const ArrowEntry& entry);
    ~CEditArrowDlg() override; // writes the fill choice back, whatever the ending

    CBitmapButtonEx m_CenterH, m_CenterV, m_MirrorH, m_MirrorV;
    CArrowCanvas m_Canvas;
    int m_bFill = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnCenterH();
    afx_msg void OnCenterV();
    afx_msg void OnMirrorH();
    afx_msg void OnMirrorV();
    afx_msg void OnFill();
    DECLARE_MESSAGE_MAP()
};
