// The dialogs in which the user types the exact size and shape of a new
// object instead of dragging it (ellipse, rectangle, the two stars, table,
// text), and the table tool's Add Cells and Cell Size. The sizes of a new
// object are offered again next time ("Dialogs\Objects\<name>"); the caller
// reads the result members after IDOK.
#pragma once

#include "controls/unit_edit.h"
#include "mfc/dialog.h"

class CEllipseDlg : public CDialog {
public:
    enum { IDD = 1804 };
    CEllipseDlg(CWnd* parent, float startAngle, float endAngle, BOOL arc);

    CUnitEdit m_WidthEdit, m_HeightEdit;
    CSpinEdit m_StartEdit, m_EndEdit;
    int m_nWidth = 0, m_nHeight = 0;
    float m_fStartAngle, m_fEndAngle;
    int m_bArc;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CRectangleDlg : public CDialog {
public:
    enum { IDD = 1805 };
    // corner: the radio index 0..3 of the corner type.
    CRectangleDlg(CWnd* parent, int rounding, int corner);
    ~CRectangleDlg() override;

    CUnitEdit m_WidthEdit, m_HeightEdit, m_RoundingEdit;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nRounding;
    int m_nCorner;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    HBITMAP m_hCorners[4] = {};
};

// The star by its bounding width and height.
class CStarSizeDlg : public CDialog {
public:
    enum { IDD = 1806 };
    CStarSizeDlg(CWnd* parent, int peaks, float sharpness);

    CUnitEdit m_WidthEdit, m_HeightEdit;
    CSpinEdit m_PeaksEdit, m_SharpnessEdit;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nPeaks;
    float m_fSharpness; // percent

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// The star by its radius and the angle of its first peak.
class CStarRadiusDlg : public CDialog {
public:
    enum { IDD = 1807 };
    CStarRadiusDlg(CWnd* parent, int peaks, float sharpness);

    CUnitEdit m_RadiusEdit;
    CSpinEdit m_AngleEdit, m_PeaksEdit, m_SharpnessEdit;
    int m_nRadius = 0;
    float m_fAngle = 0;
    int m_nPeaks;
    float m_fSharpness; // percent

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CTableDlg : public CDialog {
public:
    enum { IDD = 1808 };
    // sizeGiven: the width and height are the caller's and cannot be edited.
    CTableDlg(CWnd* parent, BOOL sizeGiven, int width, int height);

    CSpinEdit m_RowsEdit, m_ColumnsEdit;
    CUnitEdit m_WidthEdit, m_HeightEdit;
    BOOL m_bSizeGiven;
    int m_nWidth, m_nHeight;
    int m_nRows = 5, m_nColumns = 5;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CTextDlg : public CDialog {
public:
    enum { IDD = 1809 };
    explicit CTextDlg(CWnd* parent);

    CUnitEdit m_WidthEdit, m_HeightEdit;
    int m_nWidth = 0, m_nHeight = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// Where new cells go: 0 to the beginning, 1 after the active one, 2 to the end.
class CAddCellsDlg : public CDialog {
public:
    enum { IDD = 1837 };
    explicit CAddCellsDlg(CWnd* parent);

    CSpinEdit m_ColumnsEdit, m_RowsEdit;
    int m_nColumnPos = 0, m_nRowPos = 0;
    int m_nColumns = 0, m_nRows = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CCellSizeDlg : public CDialog {
public:
    enum { IDD = 1839 };
    CCellSizeDlg(int columnWidth, int rowHeight, CWnd* parent);

    CUnitEdit m_ColumnEdit, m_RowEdit;
    int m_nColumnWidth, m_nRowHeight;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};
