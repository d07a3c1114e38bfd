// The Scan Image dialog: the scanner source that will scan, a way to choose
// another, and whether the scanner's own settings dialog shows. IDOK
// ("Scan...") starts the scan with the flag written back. The devices are
// looked up off the window's thread (a scanner library may take seconds):
// the source shows "looking for scanners..." until they are there, and the
// choices wait for them.
#pragma once

#include "mfc/dialog.h"

#include <thread>

class CTwainSession;

class CScanImageDlg : public CDialog {
public:
    enum { IDD = 1767 };
    // showUI is read at opening and written after IDOK only.
    CScanImageDlg(CWnd* parent, CTwainSession* session, int* showUI);
    ~CScanImageDlg() override;

    CString m_strSource;
    int m_bShowUI = 1;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSelectSource();
    afx_msg void OnDestroy();
    // The lookup's answer: lParam a std::string of the default source's
    // name, or 0 without a device.
    afx_msg LRESULT OnSourceFound(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void enableChoices(BOOL enable);
    void endLookup();
    CTwainSession* m_pSession;
    int* m_pShowUI;
    std::thread m_lookup;
    bool m_bLooking = false;
};
