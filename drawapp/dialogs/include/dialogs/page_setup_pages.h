// Two pages of the Document Properties sheet that work on the active
// document's system layers: Grid, which writes every change at once, and
// Prepress Marks, which writes on OK only.
#pragma once

#include "controls/unit_edit.h"
#include "mfc/propsheet.h"

struct IMorDocument;
struct IMorVirtualLayers;
class CAppPreferences;

// The active document's document and layer interfaces, one reference each,
// released with the object.
class CDocumentLayers {
public:
    CDocumentLayers();
    ~CDocumentLayers();
    CDocumentLayers(const CDocumentLayers&) = delete;
    CDocumentLayers& operator=(const CDocumentLayers&) = delete;
    IMorDocument* Document() const { return m_pDocument; }
    IMorVirtualLayers* Layers() const { return m_pLayers; }
    // One parameter of a layer; 0 without a document.
    LONG_PTR Get(int layer, int code) const;
    void Set(int layer, int code, LONG_PTR value) const;

private:
    IMorDocument* m_pDocument = nullptr;
    IMorVirtualLayers* m_pLayers = nullptr;
};

class CPageSetupGrid : public CPropertyPage {
public:
    enum { IDD = 1812 };
    // The grid type chosen goes to the preferences on OK (none: nothing).
    explicit CPageSetupGrid(CAppPreferences* preferences);

    CUnitEdit m_HorizontalEdit;
    CUnitEdit m_VerticalEdit;
    CSpinEdit m_DotStepEdit;
    CSpinEdit m_LineStepEdit;
    int m_bShowGrid = 0;
    int m_bSnapToGrid = 0;
    int m_nGridType = -1; // 0 dots, 1 lines, 2 dots and lines; -1 none
    CDocumentLayers m_Document;
    BOOL m_bInitializing = FALSE;
    CAppPreferences* m_pPreferences;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnShowGrid();
    afx_msg void OnSnapToGrid();
    afx_msg void OnHorizontalChange();
    afx_msg void OnVerticalChange();
    afx_msg void OnDotStepChange();
    afx_msg void OnLineStepChange();
    afx_msg void OnType(UINT id);
    DECLARE_MESSAGE_MAP()
};

class CPageSetupMarksPage : public CPropertyPage {
public:
    enum { IDD = 1814 };
    CPageSetupMarksPage();

    // The marks word's ten bits in order: Show 0-4, then Print 5-9.
    int m_bMarks[10] = {};
    int m_bShowMarks = 0;
    int m_bPrintMarks = 0;
    CDocumentLayers m_Document;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};
