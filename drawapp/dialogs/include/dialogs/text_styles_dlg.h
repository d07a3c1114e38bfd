// Text styles: the named text styles of the active drawing listed with a
// description, and a sheet that makes or edits one (name and parent style,
// font, style and size, an optional paragraph page).
#pragma once

#include "controls/font_combo.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "mfc/propsheet.h"

#include <functional>

struct IMorFontStyle;
struct IMorStyleTable;

// The program's one-line description of a text style; installed at start-up
// (the describer lives with the application). Without it styles show no text.
using TextStyleDescriber = std::function<CString(IMorFontStyle* style)>;
void SetTextStyleDescriber(TextStyleDescriber describer);

// The active drawing's style table, one reference for the caller; null
// without a drawing.
IMorStyleTable* ActiveTextStyleTable();

class CTextStyleNewSheet;

class CTextStyleStylePage : public CPropertyPage {
    DECLARE_DYNCREATE(CTextStyleStylePage)
public:
    enum { IDD = 1842 };
    CTextStyleStylePage();

    CComboBox m_Parent;
    int m_nParagraph = -1;
    CString m_strName;
    CString m_strDescription;
    BOOL m_bNewStyle = FALSE;
    LONG m_nStyleId = 0;
    IMorFontStyle* m_pStyle = nullptr;
    CTextStyleNewSheet* m_pSheet = nullptr;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void OnOK() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnWithParagraph();
    afx_msg void OnWithoutParagraph();
    afx_msg void OnParentChange();
    DECLARE_MESSAGE_MAP()

private:
    void describe();
};

class CTextStyleFontPage : public CPropertyPage {
    DECLARE_DYNCREATE(CTextStyleFontPage)
public:
    enum { IDD = 1840 };
    CTextStyleFontPage();

    CFontPreview m_Sample;
    CComboBox m_Size;
    CComboBox m_Style;
    CFontCombo m_Font;
    LONG m_nStyleId = 0;
    IMorFontStyle* m_pStyle = nullptr;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnFontChange();
    afx_msg void OnStyleChange();
    afx_msg void OnSizeChange();
    DECLARE_MESSAGE_MAP()

private:
    int fontIndex() const;
    void fillStyles();
    void refreshSample();
};

class CTextStyleParPage : public CPropertyPage {
    DECLARE_DYNCREATE(CTextStyleParPage)
public:
    enum { IDD = 1843 };
    CTextStyleParPage();
};

class CTextStyleNewSheet : public CPropertySheet {
    DECLARE_DYNAMIC(CTextStyleNewSheet)
public:
    CTextStyleNewSheet(UINT captionId, CWnd* parent, UINT firstPage = 0);
    void Setup(BOOL newStyle, BOOL paragraph, IMorFontStyle* style, LONG id, const char* name);
    // Adds or removes the paragraph page; nothing when it is so already.
    void ShowParagraphPage(BOOL on);

    CTextStyleStylePage m_StylePage;
    CTextStyleFontPage m_FontPage;
    CTextStyleParPage m_ParPage;
    BOOL m_bParagraph = FALSE;
};

class CTextStylesDlg : public CDialog {
public:
    enum { IDD = 1841 };
    explicit CTextStylesDlg(CWnd* parent);

    CButton m_Edit;
    CButton m_Delete;
    CListBox m_List;
    CString m_strDescription;

    BOOL OnInitDialog() override;
    void FillList();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnNew();
    afx_msg void OnEdit();
    afx_msg void OnDelete();
    afx_msg void OnSelChange();
    DECLARE_MESSAGE_MAP()

private:
    void describe();
};
