// The browser's small dialogs: the About box, the warning with its
// do-not-warn-again box, and the GIF notice.
#pragma once

#include "common/small_windows.h"

#include "mfc/controls.h"
#include "mfc/dialog.h"

namespace kme {

// The warning text and the caller's flag: 1 = warn again, 0 = do not warn.
// The flag starts at 1 and becomes 0 only on OK with the box checked.
class CWarningDlg : public CDialog {
public:
    CWarningDlg(CWnd* parent, const char* text, int* flag);
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CString m_text;
    int* m_flag;
};

// The bitmap library's GIF notice.
class CGifTextDlg : public CDialog {
public:
    explicit CGifTextDlg(CWnd* parent);
    BOOL OnInitDialog() override;
};

class CKMEAboutDlg : public CDialog {
public:
    explicit CKMEAboutDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    CPictureWnd m_picture1, m_picture2;

protected:
    afx_msg void OnGifText();
    DECLARE_MESSAGE_MAP()

private:
    CHyperLink m_mail, m_web;
};

} // namespace kme
