// The Rasterize dialog: the options of turning the selection into a bitmap,
// remembered under "Dialogs\Rasterize"; the view's command reads the members
// after IDOK.
#pragma once

#include "controls/unit_edit.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"

class CRasterizeDlg : public CDialog {
public:
    enum { IDD = 1829 };
    explicit CRasterizeDlg(CWnd* parent = nullptr);

    CButton m_GreyCheck;
    CButton m_Dithering[3];
    CButton m_Palette[2];
    CButton m_Background;
    CStatic m_DpiLabel;
    CSpinEdit m_UserDpiEdit;
    CButton m_Separation[4];

    int m_nDepth = -1;      // 0 24 bits, 1 8, 2 4, 3 1
    int m_nResolution = -1; // 0 75 dpi, 1 150 dpi, 2 user defined
    int m_nSeparation = -1; // 0 cyan, 1 magenta, 2 yellow, 3 black
    int m_bKeepObjects = 0;
    int m_bUseSeparation = 0;
    int m_nQuality = -1; // 0 wireframe .. 5 anti-aliasing
    int m_nUserDpi = 300;
    int m_nDithering = -1; // 0 remapping, 1 pattern, 2 diffusion
    int m_nPalette = -1;   // 0 fixed, 1 adaptive
    int m_bGreyScale = 0;
    int m_nBackground = -1; // 0 paper colour, 1 transparent

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnOptionChange();
    DECLARE_MESSAGE_MAP()

private:
    void updateEnabling();
};
