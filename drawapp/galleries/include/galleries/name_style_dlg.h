// The Name Style dialog: asks for one name, which must not be empty; every
// other rule on names is the caller's.
#pragma once

#include "mfc/controls.h"
#include "mfc/dialog.h"

class CNameStyleDlg : public CDialog {
public:
    enum { IDD = 1836 };
    // captionId: a string shown as the caption instead of "Name Style"; 0 keeps it.
    CNameStyleDlg(CWnd* parent, const char* name, int captionId = 0);

    CEdit m_NameEdit;
    CString m_strName;  // the initial name, and the entered one after OK
    CString m_strEmpty; // what the edit is set to after an empty entry
    int m_nCaptionId;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};
