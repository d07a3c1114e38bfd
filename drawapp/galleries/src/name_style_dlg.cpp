// The Name Style dialog (template 1836).
#include "galleries/name_style_dlg.h"

#include "mfc/app.h"

namespace {

constexpr int kNameEdit = 1693;
constexpr UINT kEnterName = 2057; // "Please enter a name."

// SetSel(0, -1) marks the whole text, so the first key typed replaces the old name. OnInitDialog
// and OnOK both end here.
void selectAll(CEdit& edit)
{
    edit.SetSel(0, -1);
    edit.SendMessage(EM_SCROLLCARET, 0, 0);
    edit.SetFocus();
}

} // namespace

CNameStyleDlg::CNameStyleDlg(CWnd* parent, const char* name, int captionId)
    : CDialog(IDD, parent), m_strName(name ? name : ""), m_nCaptionId(captionId)
{}

void CNameStyleDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kNameEdit, m_NameEdit);
    DDX_Text(pDX, kNameEdit, m_strName);
}

BOOL CNameStyleDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // A caption id of 0, or a string that fails to load, leaves the template's caption.
    if (m_nCaptionId) {
        CString caption;
        if (caption.LoadString(static_cast<UINT>(m_nCaptionId))) SetWindowText(caption);
    }
    selectAll(m_NameEdit);
    // FALSE keeps the focus selectAll has set; TRUE would let Windows pick the control.
    return FALSE;
}

void CNameStyleDlg::OnOK()
{
    // UpdateData refreshes m_strName from the edit, so the emptiness test sees what was typed.
    if (!UpdateData(TRUE)) return;
    if (!m_strName.IsEmpty()) {
        EndDialog(IDOK);
        return;
    }
    AfxMessageBox(kEnterName, MB_OK);
    m_NameEdit.SetWindowText(m_strEmpty);
    selectAll(m_NameEdit);
}
