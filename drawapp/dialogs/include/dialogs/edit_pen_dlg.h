// The Edit Pen dialog: every property of one pen edited in place (colour,
// width, line type or no pen, caps, corners and miter limit, calligraphy,
// the arrows, transformed with its object). It also keeps the application's
// line types and arrows up to date; those changes are written at once and
// stay when the dialog is cancelled.
#pragma once

#include "dialogs/pen_preview.h"

#include "controls/color_button.h"
#include "controls/image_controls.h"
#include "controls/line_combos.h"
#include "controls/small_controls.h"
#include "controls/unit_edit.h"
#include "mfc/dialog.h"
#include "shell/style_values.h"

struct tagFMEGAPPLINE;

// Whether an arrow curve is whole enough to be taken into the arrow list:
// counts not negative, the arrays there, and its stored form (16 bytes, 16
// a line, 12 a point) of a size a record can hold.
bool IsSoundArrowCurve(const tagFMEGAPPLINE* curve);

class CEditPenDlg : public CDialog {
public:
    enum { IDD = 1819 };
    CEditPenDlg(CWnd* parent, CLineValue* pen);
    ~CEditPenDlg() override;

    CPenPreviewButton m_Preview;
    CUnitEdit m_WidthEdit;
    CColorButton m_ColorButton;
    CLineTypeCombo m_LineType;
    CArrowCombo m_StartArrows, m_EndArrows;
    CDropArrowButton m_StartOptions, m_EndOptions;
    CBitmapButtonEx m_Swap;
    CSpinEdit m_MiterEdit, m_StretchEdit, m_AngleEdit;

    CLineValue* m_pPen;
    int m_nCorner = 0; // buttons 1541-1543: bevel, round, miter
    int m_nCap = 0;    // buttons 1535-1538: flat, square, round, triangular
    int m_bTransform = 0;
    // After IDOK: the list items of the line type ("None" first) and the
    // two arrows ("none" first).
    int m_nLineTypeIndex = 0;
    int m_nStartArrowIndex = 0;
    int m_nEndArrowIndex = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnLineType();
    afx_msg void OnEditLineType();
    afx_msg void OnWidth();
    afx_msg void OnStretch();
    afx_msg void OnAngle();
    afx_msg void OnCorner(UINT id);
    afx_msg void OnCap(UINT id);
    afx_msg void OnColor();
    afx_msg void OnRestoreDefaults();
    afx_msg void OnArrow();
    afx_msg void OnSwap();
    afx_msg void OnStartOptions();
    afx_msg void OnEndOptions();
    afx_msg void OnEditArrow();
    afx_msg void OnCopyArrow();
    afx_msg void OnDeleteArrow();
    DECLARE_MESSAGE_MAP()

private:
    void showPen();
    void updateMiter();
    void enableOptions();
    void applyArrows();
    void refillArrows(int start, int end);
    void options(BOOL end);
    // Takes an arrow of the pen into the list when the list lacks it; the
    // list item showing it.
    int arrowItem(const tagFMEGAPPLINE* curve, float offset, BOOL end);
    CArrowCombo& remembered() { return m_bOptionsEnd ? m_EndArrows : m_StartArrows; }
    CArrowCombo& other() { return m_bOptionsEnd ? m_StartArrows : m_EndArrows; }

    BOOL m_bSuspend = FALSE;
    BOOL m_bOptionsEnd = FALSE;
    HBITMAP m_hBitmaps[7] = {};
};
