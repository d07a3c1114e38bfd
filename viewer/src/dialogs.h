// The dialogs of this step: save options (1080), the GIF notice (1078) and
// the About box (1075) with its picture controls.
#pragma once

#include "mfc/controls.h"
#include "mfc/dialog.h"

namespace kpv {

// The capability byte of a format for a depth, from the viewer's own table.
int SaveOptionsByte(int code, int bitsPerPixel);

class CSaveOptionsDlg : public CDialog {
public:
    CSaveOptionsDlg(CWnd* parent, int code, int bitsPerPixel, int* flags, int* quality);
    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_code;
    int m_bpp;
    int* m_flags;
    int* m_quality;
    int m_interlaced = 0;
    int m_predictor = 0;
    CSpinButtonCtrl m_spin;
};

class CGifLicenseDlg : public CDialog {
public:
    explicit CGifLicenseDlg(CWnd* parent);
    BOOL OnInitDialog() override;
};

// A static that shows a bitmap-library picture: stretched over the control
// (copied or ANDed onto the background), or centred at its size on white.
class CPictureCtrl : public CStatic {
    DECLARE_DYNAMIC(CPictureCtrl)
public:
    ~CPictureCtrl() override;
    void SetImage(short image);
    short GetImage() const { return m_image; }
    void SetMaskMode(BOOL mask);
    void SetStretch(BOOL stretch);
    void SetCloseOnClick(BOOL close) { m_closeOnClick = close; }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void paint(HDC dc);
    short m_image = 0;
    BOOL m_mask = FALSE;
    BOOL m_closeOnClick = FALSE;
    BOOL m_stretch = TRUE;
};

class CViewerAboutDlg : public CDialog {
public:
    explicit CViewerAboutDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    afx_msg void OnGifNotice();
    CPictureCtrl m_image1, m_image2;
    CHyperLink m_mail, m_web;
    CString m_version;

protected:
    DECLARE_MESSAGE_MAP()
};

} // namespace kpv
