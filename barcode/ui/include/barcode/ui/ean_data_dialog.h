// The application-identifier dialog of the EAN-128 data panel: one
// identifier from the table, its value (and a second value for a few), and
// on OK the checked group "(AI)value".
#pragma once

#include "mfc/dialog.h"

#include <string>

class CEanDataDialog : public CDialog {
public:
    explicit CEanDataDialog(CWnd* parent);

    const std::string& Result() const { return m_result; }
    INT Row() const { return m_row; }

    BOOL OnInitDialog() override;
    void ShowSecondValue(BOOL show, const std::string& label, INT mode, INT limit);
    void DoDataExchange(CDataExchange* pDX) override;

protected:
    void OnOK() override;
    afx_msg void OnValueUpdate();
    afx_msg void OnIdentifierChange();
    afx_msg void OnClose();
    afx_msg LRESULT OnHelpInfo(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void FilterEdit(int id, bool second);

    std::string m_result;
    INT m_row = 0;
    INT m_secondMode = 0;
    int m_keepCheck = 0; // exchanged with the check box, used by nothing
    bool m_filtering = false;
};
