// Three small modal dialogs that each ask for one thing and hand it back in
// a member after IDOK: a transparency level, the metafile export flags and
// the name of a named view.
#pragma once

#include "controls/unit_edit.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"

// Moves a popup, without resizing it, so that its centre lies at the mouse
// cursor, kept inside the work area's extent.
void PlaceAtCursor(CWnd* window);

class CTransparencyLevelDlg : public CDialog {
public:
    enum { IDD = 1846 };
    CTransparencyLevelDlg(int level, CWnd* parent);

    CSpinEdit m_LevelEdit;
    CSliderCtrl m_Slider;
    int m_nLevel; // 0-100: the start, and the result after OK

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnLevelChange();
    afx_msg void OnHScroll(UINT nSBCode, int nPos, HWND hScrollBar);
    DECLARE_MESSAGE_MAP()
};

class CExportOptionsDlg : public CDialog {
public:
    enum { IDD = 3000 };
    CExportOptionsDlg(CWnd* parent, BOOL placeableApplies);

    CButton m_PlaceableCheck;
    int m_bAltPen = 0;
    int m_bTextAsCurves = 0;
    int m_bPlaceable = 1;
    BOOL m_bPlaceableApplies;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CNameViewDlg : public CDialog {
public:
    enum { IDD = 1848 };
    CNameViewDlg(CWnd* parent, const char* name);

    CEdit m_NameEdit;
    CString m_strName;     // the proposal, and the entered name after OK
    CString m_strProposal; // put back after an empty entry

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};
