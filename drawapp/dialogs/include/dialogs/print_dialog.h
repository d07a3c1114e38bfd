// The Print dialog: the print dialog of the toolkit on template 1822, whose
// standard controls lie out of view, with a sheet of four pages (Printer,
// Options, Billboard Printing, Prepress) in its visible part. The pages fill
// the print settings record the view's print command prints from, and
// Billboard Printing chooses tiles in the Select Pages dialog.
#pragma once

#include "controls/image_controls.h"
#include "controls/unit_edit.h"
#include "mfc/controls.h"
#include "mfc/printdlg.h"
#include "mfc/propsheet.h"

#include <cstddef>

struct IMorView;
struct IMorDocument;
class CPrintDlg;

// What the print command prints with. The record does not own the tile
// lists: the print command frees them (std::free) after the job.
struct tagPRINTSETTINGS {
    HDC hPrinterDC;
    int nScale; // percent, 1..999
    BOOL bWholeDocument;
    BOOL bPageRange;
    BOOL bSelectionOnly; // exactly one of the three is set
    BOOL bFitToPage;
    BOOL bCenter;
    BOOL bTextAsCurves;
    int nFromPage; // 1-based
    int nToPage;
    int nCopies; // 1..999
    BOOL bSeparations;
    BOOL bSepCyan;
    BOOL bSepMagenta;
    BOOL bSepYellow;
    BOOL bSepBlack;
    BOOL bBillboard;
    BOOL bAllTiles;
    int nCutMarks; // 0 corners, 1 crosses
    int nTileCount;
    int* pTileColumns; // 1-based, nTileCount entries
    int* pTileRows;
    int nQuality; // 1 wireframe .. 5 transparency
    int nDPIType; // 0..4: 200, 300, 400, 600 dpi, not reduced
};
// 24 fields of 32 bits on a 32-bit build; here the handle and the two
// lists take the platform's pointer size and alignment.
static_assert(sizeof(void*) != 4 ||
              (sizeof(tagPRINTSETTINGS) == 96 && offsetof(tagPRINTSETTINGS, pTileColumns) == 80 &&
               offsetof(tagPRINTSETTINGS, pTileRows) == 84 && offsetof(tagPRINTSETTINGS, nDPIType) == 92));
static_assert(sizeof(void*) != 8 ||
              (sizeof(tagPRINTSETTINGS) == 112 && offsetof(tagPRINTSETTINGS, nTileCount) == 80 &&
               offsetof(tagPRINTSETTINGS, pTileColumns) == 88 && offsetof(tagPRINTSETTINGS, pTileRows) == 96 &&
               offsetof(tagPRINTSETTINGS, nDPIType) == 108));

// The tile grid over a live view of page 1: selected tiles show the drawing
// in a blue frame, the others are hatched; a click toggles a tile.
class CPageTileCtrl : public CButton {
public:
    CPageTileCtrl();
    ~CPageTileCtrl() override;
    // A view of the core document on the control (null: none).
    void SetDocument(IUnknown* coreDocument);
    // The selection is the caller's array of columns x rows (row-major).
    void SetTiles(HDC printer, int columns, int rows, int* selection);
    void SelectAll();
    void SelectNone();
    void UpdateCount();
    void DrawTile(int column, int row);
    void DrawAllTiles();
    void DrawBackground();
    // The tile under a client point; FALSE outside the grid.
    BOOL HitTest(POINT point, int* column, int* row) const;

    IMorView* m_pView = nullptr;
    IUnknown* m_pDocument = nullptr; // the bound core document, not counted
    int m_nTileWidth = 0;            // pixels
    int m_nTileHeight = 0;
    int m_nColumns = 0;
    int m_nRows = 0;
    RECT m_PageRect{}; // device pixels; its top-left is the grid origin
    int* m_pSelection = nullptr;

protected:
    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg BOOL OnSetCursor(HWND wnd, UINT hitTest, UINT message);
    afx_msg void OnKillFocus(HWND newWnd);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void releaseView();
    void paintPage(HDC dc) const;
    void paintGrid(HDC dc, const RECT& client) const;
    RECT tileRect(int column, int row) const;
};

// Select Pages: which tiles of a billboard print; edits the caller's array.
class CSelectPagesDlg : public CDialog {
public:
    enum { IDD = 1823 };
    CSelectPagesDlg(CWnd* parent, HDC printer, int columns, int rows, int* selection);
    void SetCount(int count);

    CStatic m_Count;
    CPageTileCtrl m_Tiles;
    HDC m_hPrinter;
    int m_nColumns;
    int m_nRows;
    int* m_pSelection;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnSelectAll();
    afx_msg void OnSelectNone();
    DECLARE_MESSAGE_MAP()
};

class CPrintPage1 : public CPropertyPage {
    DECLARE_DYNAMIC(CPrintPage1)
public:
    enum { IDD = 1824 };
    CPrintPage1();
    void SetSettings(CPrintDlg* dialog, tagPRINTSETTINGS* settings, int pageCount);

    CSpinEdit m_ToEdit, m_FromEdit, m_CopiesEdit;
    CStatic m_Location, m_Type, m_Status;
    CComboBox m_PrinterCombo;
    int m_nRange = -1; // 0 whole document, 1 pages, 2 selected objects
    int m_bPrintToFile = 0;
    CPrintDlg* m_pDialog = nullptr;
    int m_nPageCount = 0;
    tagPRINTSETTINGS* m_pSettings = nullptr;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnPrinterChange();
    afx_msg void OnProperties();
    afx_msg void OnPrintToFile();
    DECLARE_MESSAGE_MAP()

private:
    void copyPrinterTexts();
};

class CPrintPage2 : public CPropertyPage {
    DECLARE_DYNAMIC(CPrintPage2)
public:
    enum { IDD = 1825 };
    CPrintPage2();
    void SetSettings(tagPRINTSETTINGS* settings) { m_pSettings = settings; }

    CButton m_CenterCheck;
    CStatic m_ScaleLabel, m_DpiLabel;
    CSpinEdit m_ScaleEdit;
    CComboBox m_DpiCombo;
    int m_nQuality = -1;
    int m_bFitToPage = 0, m_bCenter = 0, m_bPageBorders = 0, m_bTextAsCurves = 0;
    tagPRINTSETTINGS* m_pSettings = nullptr;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnFitToPage();
    afx_msg void OnQuality();
    DECLARE_MESSAGE_MAP()

private:
    void fitRule();
    void qualityRule();
};

class CPrintPage3 : public CPropertyPage {
    DECLARE_DYNAMIC(CPrintPage3)
public:
    enum { IDD = 1826 };
    CPrintPage3();
    ~CPrintPage3() override;
    void SetSettings(tagPRINTSETTINGS* settings) { m_pSettings = settings; }
    BOOL OnSetActive() override;

    CStatic m_MarksLabel, m_SelectedLabel, m_Count;
    CButton m_SelectButton, m_CornersRadio, m_CrossesRadio;
    CImageStatic m_CrossesPicture, m_CornersPicture;
    int m_bEnable = 0;
    int m_nCutMarks = 0;
    int* m_pTiles = nullptr; // columns x rows, 1 selected; owned
    int m_nColumns = 0;
    int m_nRows = 0;
    tagPRINTSETTINGS* m_pSettings = nullptr;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnEnable();
    afx_msg void OnMarks();
    afx_msg void OnSelectPages();
    DECLARE_MESSAGE_MAP()

private:
    void pictureRule();
    void enableRule();
    HDC printerDC();
    void dropPrinterDC(HDC dc);
};

class CPrintPage4 : public CPropertyPage {
    DECLARE_DYNAMIC(CPrintPage4)
public:
    enum { IDD = 1827 };
    CPrintPage4();
    void SetSettings(tagPRINTSETTINGS* settings) { m_pSettings = settings; }

    CButton m_Cyan, m_Magenta, m_Yellow, m_Black, m_Registration, m_DocInfo, m_DateTime, m_CropMarks, m_ColorBar,
        m_PrintMarks, m_Separations;
    int m_bCyan = 0, m_bMagenta = 0, m_bYellow = 0, m_bBlack = 0, m_bRegistration = 0, m_bDocInfo = 0, m_bDateTime = 0,
        m_bCropMarks = 0, m_bColorBar = 0, m_bPrintMarks = 0, m_bSeparations = 0;
    tagPRINTSETTINGS* m_pSettings = nullptr;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSeparations();
    afx_msg void OnPrintMarks();
    DECLARE_MESSAGE_MAP()

private:
    void separationsRule();
    void marksRule();
};

class CPrintDlg : public CPrintDialog {
    DECLARE_DYNAMIC(CPrintDlg)
public:
    enum { IDD = 1822 };
    CPrintDlg(int pageCount, int currentPage);
    ~CPrintDlg() override;
    // Copies the record (its tile lists pass to the caller) and returns out.
    tagPRINTSETTINGS* GetSettings(tagPRINTSETTINGS* out) const;
    // The record as the dialog opens with it: what a job printed without
    // the dialog prints with.
    void LoadSettings();

    CButton m_PrintToFile;
    CStatic m_Comment, m_Location, m_Type, m_Status;
    CButton m_Properties;
    CComboBox m_PrinterCombo;
    CPropertySheet m_Sheet;
    CPrintPage1 m_Printer;
    CPrintPage2 m_Options;
    CPrintPage3 m_Billboard;
    CPrintPage4 m_Prepress;
    tagPRINTSETTINGS m_Settings{};
    int m_nPageCount;
    int m_nCurrentPage;
    // Until GetSettings the record's tile lists are the dialog's to free.
    mutable bool m_bListsHandedOver = false;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};
