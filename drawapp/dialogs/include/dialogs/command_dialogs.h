// Small modal dialogs that commands run to collect a few values before they
// act: linear multiple copy, copy along a curve, the font substitution report
// and a layer's properties. The caller reads the result members after IDOK.
#pragma once

#include "controls/color_button.h"
#include "controls/color_ramp.h"
#include "controls/unit_edit.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"

#include <string>
#include <utility>
#include <vector>

class CMultipleCopyDlg : public CDialog {
public:
    enum { IDD = 1759 };
    // The offsets in micrometres; the command passes the selection's size.
    CMultipleCopyDlg(CWnd* parent, int xOffset, int yOffset);

    CSpinEdit m_HorEdit, m_VertEdit;
    CUnitEdit m_XEdit, m_YEdit;
    int m_nHor = 3, m_nVert = 3;
    int m_nXOffset, m_nYOffset;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CCopyOnCurveDlg : public CDialog {
public:
    enum { IDD = 1801 };
    explicit CCopyOnCurveDlg(CWnd* parent);

    CSpinEdit m_CountEdit;
    CButton m_OppositeCheck;
    int m_nCount = 10;
    int m_bRotate = 1;
    int m_bOpposite = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnRotate();
    DECLARE_MESSAGE_MAP()
};

// The pairs of a font substitution text: names each followed by a vertical
// bar, old then new; a name without its partner is dropped.
std::vector<std::pair<std::string, std::string>> SplitFontPairs(const std::string& text);

class CFontSubstitutionDlg : public CDialog {
public:
    enum { IDD = 1780 };
    CFontSubstitutionDlg(CWnd* parent, const char* pairs);

    CListCtrl m_List;
    std::string m_strPairs;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};

class CLayerPropertiesDlg : public CDialog {
public:
    enum { IDD = 1799 };
    explicit CLayerPropertiesDlg(CWnd* parent);

    CEdit m_NameEdit;
    CString m_strName;
    int m_bVisible = TRUE;
    int m_bLocked = FALSE;
    int m_bPrintable = TRUE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};

// The notices of the components the program uses; the bitmap library's own
// notice goes into the one label the template leaves empty.
class CNoticesDlg : public CDialog {
public:
    enum { IDD = 1766 };
    explicit CNoticesDlg(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
};

// One blend colour as the blend command receives it: the colour record
// (type, native value, palette reference) and the position from 0 to 1.
struct BlendColorEntry {
    tagFILLCOLOR color;
    float position;
};
static_assert(sizeof(BlendColorEntry) == 16 && sizeof(BlendColorEntry) == sizeof(tagCOLORSTOP));

class CDefineBlendColorsDlg : public CDialog {
public:
    enum { IDD = 1800 };
    CDefineBlendColorsDlg(CWnd* parent, const BlendColorEntry* entries, int count);
    ~CDefineBlendColorsDlg() override;

    // The entries after OK, owned by the dialog; null before OK or after
    // Cancel.
    const BlendColorEntry* GetResult(int* count) const;

    CColorButton m_ColorButton;
    CSpinEdit m_PositionEdit;
    CMultiColorCtrl m_Ramp;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnAdd();
    afx_msg void OnRemove();
    afx_msg void OnRemoveAll();
    afx_msg void OnColor();
    afx_msg void OnPosition();
    DECLARE_MESSAGE_MAP()

    std::vector<tagCOLORSTOP> m_Input;
    BlendColorEntry* m_pResult = nullptr;
    int m_nResult = 0;
    BOOL m_bInitializing = FALSE;
};
