// The Edit Shadow dialog: edits a shadow value in place, writing it on every
// change, so the caller uses it after IDOK and discards it otherwise.
#pragma once

#include "controls/color_button.h"
#include "controls/style_previews.h"
#include "controls/unit_edit.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "shell/style_values.h"

class CEditShadowDlg : public CDialog {
public:
    enum { IDD = 1834 };
    CEditShadowDlg(CWnd* parent, CShadowValue* shadow);

    CStatic m_BlurLabel;
    CButton m_PercentButton;
    CStatic m_ValueLabel;
    CComboBox m_TypeCombo;
    CSpinEdit m_SkewEdit;
    CSpinEdit m_PercentEdit;
    CUnitEdit m_OffsetXEdit;
    CUnitEdit m_OffsetYEdit;
    CColorButton m_ColorButton;
    CUnitEdit m_BlurEdit;
    CShadowPreviewButton m_Preview; // over button 1669, showing the edited value

    int m_bRelative = 0;
    CShadowValue* m_pShadow;
    int m_bInitializing = 0;
    // The percentage box's number per kind while the type changes.
    float m_fTransparency = 0;
    float m_fBrightness = 0;
    // The offsets of the form not shown, kept while "%" is toggled.
    int m_nAbsoluteX = 5000;
    int m_nAbsoluteY = 5000;
    float m_fRelativeX = 10.0f;
    float m_fRelativeY = 10.0f;
    int m_nPrevIndex = 0;

    // The list's order ("None", "Color", "Brightness", "Transparent", "Soft")
    // against the value's types.
    static int IndexOfType(int type);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnBoxChange();
    afx_msg void OnTypeChange();
    afx_msg void OnPercent();
    afx_msg void OnColor();
    DECLARE_MESSAGE_MAP()

private:
    void updateVisibility();
    void apply();
    void showRelative(BOOL relative);
};
