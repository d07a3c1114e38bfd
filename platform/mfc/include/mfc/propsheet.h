// Property sheets and pages over the window layer's sheets: the pages get
// their activation, validation, OK, Apply and Cancel as virtual calls, only
// once they have been created.
#pragma once

#include "mfc/dialog.h"
#include "win/commctrl.h"

#include <vector>

class KV_MFC_API CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    // FALSE refuses the page.
    virtual BOOL OnSetActive();
    // The page's fields are exchanged; FALSE keeps the page.
    virtual BOOL OnKillActive();
    // Calls OnOK; FALSE keeps the sheet open on this page.
    virtual BOOL OnApply();
    void OnOK() override;
    void OnCancel() override;
    virtual BOOL OnQueryCancel();
    void SetModified(BOOL bChanged = TRUE);
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    PROPSHEETPAGEA m_psp{};

private:
    CString m_strCaption;
};

// As in the framework they follow, the sheet's Create takes its own
// arguments and hides CWnd::Create.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

class KV_MFC_API CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    explicit CPropertySheet(LPCSTR pszCaption = nullptr, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    // While the sheet shows, the page's tab comes and goes at once too.
    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    int GetPageCount() const { return int(m_pages.size()); }
    CPropertyPage* GetPage(int i) const { return m_pages.at(size_t(i)); }
    // IDOK when closed by OK, IDCANCEL by Cancel, -1 when the sheet could not be made.
    // The sheet's window is this object's from its start page on: its
    // message map hears it and OnInitDialog runs then.
    virtual INT_PTR DoModal();
    // Ends a modal sheet.
    void EndDialog(int nEndID);
    // A modeless sheet; with WS_CHILD in dwStyle a child of pParentWnd
    // without the sheet's buttons. OnInitDialog runs once it is made.
    virtual BOOL Create(CWnd* pParentWnd = nullptr, DWORD dwStyle = DWORD(-1), DWORD dwExStyle = 0);
    virtual BOOL OnInitDialog() { return TRUE; }
    CWnd* GetTabControl() const;
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage) { return SetActivePage(GetPageIndex(pPage)); }
    int GetActiveIndex() const;
    CPropertyPage* GetActivePage() const;
    int GetPageIndex(CPropertyPage* pPage) const;
    void PostNcDestroy() override;

    PROPSHEETHEADERA m_psh{};
    CString m_strCaption;

private:
    std::vector<CPropertyPage*> m_pages;
    CWnd* m_pParentWnd;
};

#pragma GCC diagnostic pop
