// The file-type dialog: which formats the browser lists, by line or by kind
// group, or every file; and whether folders are listed.
#pragma once

#include "views/filter_view.h"
#include "common/small_windows.h"

#include "mfc/dialog.h"

namespace kme {

class CKFilterDlg : public CDialog {
public:
    // The caller's table gets the edited checks on OK only, and the
    // settings FilterAllFiles and ShowFolder the two boxes.
    CKFilterDlg(CWnd* parent, FilterEntry* table, int count);
    BOOL OnInitDialog() override;
    void OnOK() override;
    CFilterCheckListBox m_list;
    CPictureWnd m_picture;
    BOOL m_allFiles, m_showFolder;
    int m_groups[4] = {}; // 4, 1, 8, 2: the boxes 9044-9047

protected:
    afx_msg void OnCheckAll();
    afx_msg void OnAllFilesBox();
    afx_msg void OnGroupBox(UINT id);
    afx_msg void OnLineChecked();
    afx_msg LRESULT OnLinesPainted(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    FilterEntry* m_table;
    int m_count;
    void updateGroups();
    void enableForMode();
};

} // namespace kme
