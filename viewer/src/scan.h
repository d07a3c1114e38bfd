// Scanning: the scan dialog (1081) over the scanning session of the frame,
// and the name of the next free scan file.
#pragma once

#include "mfc/dialog.h"

#include <string>

class CTwainSession;

namespace kpv {

class CScanImageDlg : public CDialog {
public:
    CScanImageDlg(CWnd* parent, CTwainSession* session, int* showUI);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    int m_check = 0;

private:
    int* m_showUI;
    CTwainSession* m_session;
};

// The first "scanNNN.tif" from number on (wrapping after 999) that does not
// exist in the folder (which ends in a slash); number becomes the one after
// it. Empty when all thousand exist.
std::string NextFreeScanFile(const std::string& folder, int& number);

} // namespace kpv
