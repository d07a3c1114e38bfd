// The print dialog of contact sheets: the print dialog on the program's own
// template, with the files, pages, picture size and information choices,
// kept under "Dlgs\Print".
#pragma once

#include "mfc/printdlg.h"

namespace kmeprint {

class CDlgPrint : public CPrintDialog {
    DECLARE_DYNAMIC(CDlgPrint)
public:
    CDlgPrint(CWnd* owner, DWORD flags);

    CString m_section = "Dlgs\\Print";
    INT m_fileChoice = 1;
    INT m_pageSelection = 2;
    INT m_sizeIndex = 0;
    BOOL m_information = FALSE;

    afx_msg void OnInformation();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    DECLARE_MESSAGE_MAP()
};

} // namespace kmeprint
