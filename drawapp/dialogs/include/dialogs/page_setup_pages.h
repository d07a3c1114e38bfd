// Two pages of the Document Properties sheet that work on the active
// document's system layers: Grid, which writes every change at once, and
// Prepress Marks, which writes on OK only.
#pragma once

#include "controls/color_button.h"
#include "controls/unit_edit.h"
#include "mfc/propsheet.h"

#include "mfc/controls.h"

#include <vector>

struct IMorDocument;
struct IMorVirtualLayers;
struct IMorUnit;
struct IMorPageGuidelines;
class CAppPreferences;
class CStdNode;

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

// The Format page: the paper size (from the list of document formats or
// typed), its orientation and the display unit; written on OK.
class CPageSetupFormatPage : public CPropertyPage {
public:
    enum { IDD = 1811 };
    // The preferences give the user data folder of Set as Default Format.
    explicit CPageSetupFormatPage(CAppPreferences* preferences);
    ~CPageSetupFormatPage() override;

    CListBox m_FormatList;
    CUnitEdit m_WidthEdit;
    CUnitEdit m_HeightEdit;
    CComboBox m_UnitsCombo;
    int m_nOrientation = 0; // radio value: 0 portrait, 1 landscape
    BOOL m_bPortrait = TRUE;
    IMorUnit* m_pFormatUnit = nullptr;
    std::vector<IMorUnit*> m_Units; // the combo's, one reference each
    int m_nStartWidth = 0;
    int m_nStartHeight = 0;
    BOOL m_bUpdating = FALSE;
    BOOL m_bListFollow = FALSE;
    BOOL m_bListApply = FALSE;
    CDocumentLayers m_Document;
    CAppPreferences* m_pPreferences;

    // The list entry of a size (micrometres), or -1.
    int MatchingFormat(int width, int height) const;
    // An entry's size in micrometres.
    void FormatSize(int index, int* width, int* height) const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnListSelect();
    afx_msg void OnSizeChange();
    afx_msg void OnPortrait();
    afx_msg void OnLandscape();
    afx_msg void OnUnitChange();
    afx_msg void OnAdd();
    afx_msg void OnEdit();
    afx_msg void OnDelete();
    afx_msg void OnSetDefault();
    afx_msg void OnFromPrinter();
    DECLARE_MESSAGE_MAP()

private:
    void listSelection();
    void showOrientation(BOOL portrait);
    IMorUnit* selectedUnit() const;
};

// The Page page: margins, origin, paper colour and whether the margins
// show; nothing is written before OK.
class CPageSetupBordersPage : public CPropertyPage {
public:
    enum { IDD = 1810 };
    CPageSetupBordersPage();

    CUnitEdit m_TopEdit, m_BottomEdit, m_LeftEdit, m_RightEdit;
    CUnitEdit m_XEdit, m_YEdit;
    int m_bShowMargins = 0;
    CColorButton m_PaperColor;
    CDocumentLayers m_Document;
    BOOL m_bInitialized = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnPaperColor();
    DECLARE_MESSAGE_MAP()
};

// Asks for a document format's name and size (micrometres) in a unit.
class CAddDocFormatDlg : public CDialog {
public:
    enum { IDD = 1803 };
    CAddDocFormatDlg(CWnd* parent, const char* name, int width, int height, IMorUnit* unit);

    CString m_strName;
    CUnitEdit m_WidthEdit;
    CUnitEdit m_HeightEdit;
    int m_nWidth;
    int m_nHeight;
    IMorUnit* m_pUnit; // the caller's

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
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

class CPageSetupGuidelines : public CPropertyPage {
public:
    enum { IDD = 1813 };
    // shownPage: the page the active drawing view shows (0 the master page).
    explicit CPageSetupGuidelines(int shownPage);
    ~CPageSetupGuidelines() override;

    enum : int { LIST_HORIZONTAL = 0, LIST_VERTICAL = 1 };
    struct Entry {
        CStdNode* node;
        int position; // micrometres from the page's top or left edge
    };

    CComboBox m_Lists[2];
    CComboBox m_PageCombo;
    CString m_strTyped[2];
    int m_bShow = 0;
    int m_bSnap = 0;
    int m_bLock = 0;
    int m_nPage;
    int m_nActiveList = LIST_HORIZONTAL;
    int m_nChosen[2] = {-1, -1};
    std::vector<Entry> m_Entries[2]; // in the lists' order
    CDocumentLayers m_Document;
    IMorUnit* m_pUnit = nullptr;
    IMorPageGuidelines* m_pGuidelines = nullptr;
    POINT m_Origin{};

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnHorizontalFocus();
    afx_msg void OnVerticalFocus();
    afx_msg void OnHorizontalSelect();
    afx_msg void OnVerticalSelect();
    afx_msg void OnHorizontalEdit();
    afx_msg void OnVerticalEdit();
    afx_msg void OnPageChange();
    afx_msg void OnAdd();
    afx_msg void OnChange();
    afx_msg void OnRemove();
    afx_msg void OnRemoveAll();
    afx_msg void OnShow();
    afx_msg void OnSnap();
    afx_msg void OnLock();
    DECLARE_MESSAGE_MAP()

private:
    int layer() const { return m_nPage == 0 ? -3 : -2; }
    void fillLists();
    void readChecks();
    void updateRemoveButtons();
    void enableAddChange(BOOL add, BOOL change);
    void listFocus(int list);
    void listSelect(int list);
    void listEdit(int list);
    // The typed text of a list in micrometres from the page's edge; false
    // when it is a duplicate of that list (the message shown).
    bool typedPosition(int list, int* position);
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

// The Document Properties sheet: Format, Page, Grid, Guidelines and Prepress
// Marks, on the active document.
class CPageSetupSheet : public CPropertySheet {
public:
    // shownPage: the page the active drawing view shows, for the guidelines.
    CPageSetupSheet(UINT captionId, CWnd* parent, UINT firstPage, CAppPreferences* preferences, int shownPage);

    CPageSetupFormatPage m_FormatPage;
    CPageSetupBordersPage m_BordersPage;
    CPageSetupGrid m_GridPage;
    CPageSetupGuidelines m_GuidelinesPage;
    CPageSetupMarksPage m_MarksPage;
};
