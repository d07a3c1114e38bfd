// The About box: the product picture of the image bundle, the version line
// from the version library's object ("----" without it) and the notices.
#pragma once

#include "controls/small_controls.h"
#include "mfc/dialog.h"

class CAboutDlg : public CDialog {
public:
    enum { IDD = 1758 };
    explicit CAboutDlg(CWnd* parent);
    ~CAboutDlg() override;

    // The version and build as the version object gives them: 1, 0 and
    // "----" when it cannot be made or asked.
    static void ReadVersion(int* major, int* minor, CString* build);

    CLogoCtrl m_Logo;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnNotices();
    DECLARE_MESSAGE_MAP()

private:
    HFONT m_hBold = nullptr;
};
