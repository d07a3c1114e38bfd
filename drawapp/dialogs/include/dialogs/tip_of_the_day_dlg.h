// Tip of the Day: one tip at a time from the tips file, the place of the next
// one and the start-up choice kept in the profile's section "Tip".
#pragma once

#include "mfc/dialog.h"

#include <cstdio>
#include <string>

// The tips file's name for a program and the resource library's language
// extension: "kdraw" and ".US" give "kdraw.US.tip". An extension that is a
// library's file extension (".dll", ".so") names no language: the US one.
std::string TipsFileName(const std::string& program, const char* languageExtension);
// Where the program's tips file is: beside the program, else in the data
// folder share/kavren above the program's folder; "" when there is none.
std::string FindTipsFile();

class CTipOfTheDayDlg : public CDialog {
public:
    enum { IDD = 1845 };
    // path: the tips file; null: the program's own.
    explicit CTipOfTheDayDlg(CWnd* parent, const char* path = nullptr);
    ~CTipOfTheDayDlg() override;
    CTipOfTheDayDlg(const CTipOfTheDayDlg&) = delete;
    CTipOfTheDayDlg& operator=(const CTipOfTheDayDlg&) = delete;

    CString m_strTip;
    BOOL m_bStartup = TRUE;

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnNextTip();
    DECLARE_MESSAGE_MAP()

private:
    void readNextTip();
    void paintHeader();
    FILE* m_pStream = nullptr;
};
