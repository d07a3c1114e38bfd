// The page commands' three small dialogs: Add Pages, Delete Pages and Go to
// Page. Each only collects numbers; the view acts on the document after IDOK.
// Pages count from 1; the master page is apart, number 0.
#pragma once

#include "controls/unit_edit.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"

class CAddPagesDlg : public CDialog {
public:
    enum { IDD = 1815 };
    // Where the new pages go, in the combo's order.
    enum : int { ADD_AFTER_ACTIVE = 0, ADD_BEFORE_ACTIVE = 1, ADD_TO_BEGINNING = 2, ADD_TO_END = 3 };
    explicit CAddPagesDlg(CWnd* parent);

    CSpinEdit m_CountEdit;
    int m_nCount = 0;
    int m_nPosition = -1;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CDeletePagesDlg : public CDialog {
public:
    enum { IDD = 1816 };
    CDeletePagesDlg(int pageCount, int currentPage, CWnd* parent);

    CSpinEdit m_FirstEdit;
    CSpinEdit m_LastEdit;
    int m_nFirst = 0;
    int m_nLast = 0;
    int m_nPageCount;
    int m_nCurrentPage;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnFirstChange();
    DECLARE_MESSAGE_MAP()
};

class CGoToPageDlg : public CDialog {
public:
    enum { IDD = 1817 };
    CGoToPageDlg(int pageCount, CWnd* parent);

    int m_nMaster = 0; // 0 "&page:", 1 "&master page"
    CSpinEdit m_PageEdit;
    int m_nPage = 1;
    int m_nPageCount;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnRadio();
    DECLARE_MESSAGE_MAP()
};
