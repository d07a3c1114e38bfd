// The Scan Image dialog (template 1767).
#include "dialogs/scan_image_dlg.h"

#include "scan/twain_session.h"

namespace {

constexpr int kSourceEdit = 1628;
constexpr int kSelectSource = 1629;
constexpr int kShowUICheck = 1630;

} // namespace

BEGIN_MESSAGE_MAP(CScanImageDlg, CDialog)
ON_BN_CLICKED(kSelectSource, OnSelectSource)
END_MESSAGE_MAP()

CScanImageDlg::CScanImageDlg(CWnd* parent, CTwainSession* session, int* showUI)
    : CDialog(IDD, parent), m_bShowUI(showUI && *showUI ? 1 : 0), m_pSession(session), m_pShowUI(showUI)
{}

void CScanImageDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kSourceEdit, m_strSource);
    DDX_Check(pDX, kShowUICheck, m_bShowUI);
}

BOOL CScanImageDlg::OnInitDialog()
{
    // The default source's name, asked without showing anything.
    if (m_pSession) m_pSession->SelectSource(this, m_strSource, FALSE);
    return CDialog::OnInitDialog();
}

void CScanImageDlg::OnSelectSource()
{
    if (!m_pSession) return;
    UpdateData(TRUE);
    CString name;
    if (m_pSession->SelectSource(this, name, TRUE)) m_strSource = name;
    UpdateData(FALSE);
}

void CScanImageDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    if (m_pShowUI) *m_pShowUI = m_bShowUI;
    EndDialog(IDOK);
}
