// Select: the objects of the kinds ticked in a check list selected, added to,
// removed from or refined in the selection of the active drawing's shown
// page; the line at the foot says what is selected.
#pragma once

#include "mfc/controls.h"
#include "mfc/dialog.h"

#include <functional>

struct IUnknown;

// What the dialog acts on: the active drawing's core document (one
// reference for the caller) and the page its active view shows; FALSE when
// there is no drawing or no view. The program installs it at start-up.
using SelectDlgTarget = std::function<BOOL(IUnknown** document, int* page)>;
void SetSelectDlgTarget(SelectDlgTarget target);

class CSelectDlg : public CDialog {
public:
    enum { IDD = 1830 };
    enum : int { SELECT_SET = 0, SELECT_ADD = 1, SELECT_REMOVE = 2, SELECT_REFINE = 3 };
    static constexpr int kKinds = 10;
    CSelectDlg(int mode, CWnd* parent);

    CCheckListBox m_List;
    CString m_strSelection;
    int m_nMode;

    // The type-flag array of the ticked kinds, indexed by object type 0-10.
    void TypeFlags(int flags[11]) const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnSelect();
    afx_msg void OnAdd();
    afx_msg void OnRemove();
    afx_msg void OnRefine();
    DECLARE_MESSAGE_MAP()

private:
    void apply(int mode);
    void describe();
};
