// The pages of the fill editor that need no colour ramp: no fill, solid
// fill and bitmap fill. Each edits the value it is bound to in place,
// control by control, so the value is complete at every moment.
#pragma once

#include "controls/color_button.h"
#include "controls/color_ramp.h"
#include "controls/fill_preview.h"
#include "controls/unit_edit.h"
#include "mfc/propsheet.h"
#include "shell/style_values.h"

class CNoFillPage : public CPropertyPage {
public:
    enum { IDD = 1778 };
    CNoFillPage() : CPropertyPage(IDD) {}
};

class CSolidFillPage : public CPropertyPage {
public:
    enum { IDD = 1779 };
    CSolidFillPage() : CPropertyPage(IDD) {}
    // Before the page's window exists; mode nonzero is fill mode, 0 transparency.
    void SetFillValue(CFillValue* fill, BOOL mode);

    CFillPreviewButton m_Preview;
    CColorButton m_ColorButton;
    CFillValue* m_pFill = nullptr;
    BOOL m_bFillMode = TRUE;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnColor();
    DECLARE_MESSAGE_MAP()
};

class CGradPage : public CPropertyPage {
public:
    enum { IDD = 1777 };
    CGradPage();
    void SetFillValue(CFillValue* fill, BOOL mode);

    CSpinEdit m_CenterXEdit, m_CenterYEdit, m_AngleEdit, m_StepsEdit, m_PositionEdit;
    CColorButton m_StartButton, m_EndButton, m_ActiveButton;
    CColorRampCtrl m_Ramp;
    CFillPreviewButton m_Preview;
    int m_bTransform = 0;
    CFillValue* m_pFill = nullptr;
    BOOL m_bTransparency = FALSE;
    BOOL m_bInitializing = FALSE;

    BOOL OnSetActive() override;
    // The centre and angle controls by the value's type.
    void UpdateEnabling();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnCenterX();
    afx_msg void OnCenterY();
    afx_msg void OnAngle();
    afx_msg void OnSteps();
    afx_msg void OnPosition();
    afx_msg void OnAdd();
    afx_msg void OnRemove();
    afx_msg void OnRemoveAll();
    afx_msg void OnTransform();
    afx_msg void OnStartColor();
    afx_msg void OnEndColor();
    afx_msg void OnActiveColor();
    DECLARE_MESSAGE_MAP()

private:
    // A colour for a button: FALSE when none was given.
    BOOL ask(CColorButton& button, CColor* colour);
    void storeNow(int* field, CSpinEdit& edit);
};

class CBitmapPage : public CPropertyPage {
public:
    enum { IDD = 1775 };
    CBitmapPage();
    void SetFillValue(CFillValue* fill, BOOL mode);

    int m_bTile = 0;
    int m_bKeepProportions = 0;
    CUnitEdit m_WidthEdit;
    CUnitEdit m_HeightEdit;
    CFillPreviewButton m_Preview;
    CFillValue* m_pFill = nullptr;
    BOOL m_bTransparency = FALSE;
    float m_fRatio = 1.0f; // picture width / height
    BOOL m_bUpdating = TRUE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnTile();
    afx_msg void OnKeepProportions();
    afx_msg void OnWidthChange();
    afx_msg void OnHeightChange();
    afx_msg void OnLoadFile();
    afx_msg void OnFromClipboard();
    afx_msg void OnFromFractal();
    DECLARE_MESSAGE_MAP()

private:
    void updateEnabling();
    void recomputeRatio();
    void applyProportions();
    // A new picture of the value: enabling, ratio (with its rule) and preview.
    void takePicture(short image);
};
