// The Edit Fill dialog: a type combo over an embedded property sheet
// without visible tabs whose page edits that kind of fill. In transparency
// mode it edits a transparency value, kept in the same class. The value is
// edited in place; callers use it after IDOK only.
#pragma once

#include "controls/fill_preview.h"
#include "dialogs/fill_pages.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "mfc/propsheet.h"

class CEditFillDlg : public CDialog {
public:
    enum { IDD = 1774 };
    // mode nonzero: fill mode; 0: transparency mode.
    CEditFillDlg(CWnd* parent, CFillValue* fill, BOOL mode);

    // The combo's order of kinds against the value's type codes.
    static int IndexOfType(int type);
    static int TypeOfIndex(int index);
    // The sheet's page for a combo index; -1 for none.
    static int PageOfIndex(int index);

    CComboBox m_TemplateCombo;
    CFillTypeCombo m_TypeCombo;
    CPropertySheet m_Sheet;
    CNoFillPage m_NoFillPage;
    CSolidFillPage m_SolidPage;
    CGradPage m_GradPage;
    CBitmapPage m_BitmapPage;
    CFillValue* m_pFill;
    BOOL m_bFillMode;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnTypeChange();
    DECLARE_MESSAGE_MAP()

private:
    void showPage(int page);
    CRect m_Frame;
};
