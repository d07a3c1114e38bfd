// The Scan Image dialog: the scanner source that will scan, a way to choose
// another, and whether the scanner's own settings dialog shows. IDOK
// ("Scan...") starts the scan with the flag written back.
#pragma once

#include "mfc/dialog.h"

class CTwainSession;

class CScanImageDlg : public CDialog {
public:
    enum { IDD = 1767 };
    // showUI is read at opening and written after IDOK only.
    CScanImageDlg(CWnd* parent, CTwainSession* session, int* showUI);

    CString m_strSource;
    int m_bShowUI = 1;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSelectSource();
    DECLARE_MESSAGE_MAP()

private:
    CTwainSession* m_pSession;
    int* m_pShowUI;
};
