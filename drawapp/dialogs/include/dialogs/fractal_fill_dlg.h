// The Fractal Fill dialog: a square plasma texture coloured through a
// colour-stop ramp edited in the dialog. The caller's value only gives the
// starting stops; after IDOK the caller takes the texture over (and sets the
// handle to 0), or changes nothing when it is 0.
#pragma once

#include "controls/color_button.h"
#include "controls/color_ramp.h"
#include "controls/fill_preview.h"
#include "controls/unit_edit.h"
#include "mfc/dialog.h"
#include "shell/style_values.h"

class CFractalFillDlg : public CDialog {
public:
    enum { IDD = 1776 };
    CFractalFillDlg(CWnd* parent, const CFillValue* source);
    ~CFractalFillDlg() override;
    CFractalFillDlg(const CFractalFillDlg&) = delete;
    CFractalFillDlg& operator=(const CFractalFillDlg&) = delete;

    // The texture side for a resolution index 0-2.
    static int SizeOfResolution(int resolution) { return 100 * (resolution + 1); }

    CFillValue* m_pWork;    // owned: the stops edited, the texture as its picture
    short m_hTexture = 0;   // owned until a caller takes it
    int m_bOptimize = 0;    // "Optimize for tiling"
    int m_nResolution = -1; // 0 low, 1 medium, 2 high
    int m_nSeed = 0;        // 0-128

    CFillPreviewButton m_Preview;
    CColorRampCtrl m_Ramp;
    CColorButton m_StartButton, m_EndButton, m_ActiveButton;
    CSpinEdit m_PositionEdit;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnGenerateNew();
    afx_msg void OnRecalculate();
    afx_msg void OnAdd();
    afx_msg void OnRemove();
    afx_msg void OnRemoveAll();
    afx_msg void OnPosition();
    afx_msg void OnStartColor();
    afx_msg void OnEndColor();
    afx_msg void OnActiveColor();
    DECLARE_MESSAGE_MAP()

private:
    void newSeed();
    void compute();
    BOOL ask(CColorButton& button, CColor* colour);
};
