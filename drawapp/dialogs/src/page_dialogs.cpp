// The Add Pages, Delete Pages and Go to Page dialogs (templates 1815-1817).
#include "dialogs/page_dialogs.h"

#include <algorithm>

namespace {

// Asks which pages to add, delete or go to, and leaves the answer in the dialog's members for the
// caller; no page is changed here. OnInitDialog sets the number boxes' ranges from the page count
// or a fixed limit, and OnOK reads them back. In the delete dialog the first page also sets the
// lower limit of the last one while the user types.
constexpr int kCountEdit = 1511;
constexpr int kPositionCombo = 1512;
constexpr int kFirstEdit = 1513;
constexpr int kLastEdit = 1514;
constexpr int kPageEdit = 1515;
constexpr int kMasterRadio = 1516;
constexpr int kPageRadio = 1517;
constexpr const char* kPageFormat = "%3.0f";
constexpr int kMaxAddedPages = 999;

void numberBox(CSpinEdit& box, int minimum, int maximum, int value)
{
    box.SetSpinRange(float(minimum), float(maximum), 1, 0, FALSE);
    box.SetFormat(kPageFormat);
    box.SetPos(float(value));
}

// The whole text selected and the focus there, through the dialog.
void focusAll(CDialog& dialog, CEdit& edit)
{
    edit.SetSel(0, -1);
    dialog.SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit.m_hWnd), TRUE);
}

} // namespace

// ---- Add Pages ----

CAddPagesDlg::CAddPagesDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CAddPagesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kCountEdit, m_CountEdit);
    DDX_CBIndex(pDX, kPositionCombo, m_nPosition);
}

BOOL CAddPagesDlg::OnInitDialog()
{
    // Set before the base call, whose data exchange selects this entry. The value serves as a list
    // index, so the combo's entries must follow the order of the ADD_ values.
    m_nPosition = ADD_AFTER_ACTIVE;
    CDialog::OnInitDialog();
    numberBox(m_CountEdit, 1, kMaxAddedPages, 1);
    return TRUE;
}

void CAddPagesDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    m_nCount = int(m_CountEdit.GetPos());
    EndDialog(IDOK);
}

// ---- Delete Pages ----

BEGIN_MESSAGE_MAP(CDeletePagesDlg, CDialog)
ON_EN_CHANGE(kFirstEdit, OnFirstChange)
END_MESSAGE_MAP()

CDeletePagesDlg::CDeletePagesDlg(int pageCount, int currentPage, CWnd* parent)
    : CDialog(IDD, parent), m_nPageCount(pageCount), m_nCurrentPage(currentPage)
{}

void CDeletePagesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kFirstEdit, m_FirstEdit);
    DDX_Control(pDX, kLastEdit, m_LastEdit);
}

BOOL CDeletePagesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The last box is set up first because a change in the first box runs OnFirstChange, which
    // works on the last one. On page 3 of 8 it gets the range 3 to 8.
    numberBox(m_LastEdit, m_nCurrentPage, m_nPageCount, m_nCurrentPage);
    numberBox(m_FirstEdit, 1, m_nPageCount, m_nCurrentPage);
    focusAll(*this, m_FirstEdit);
    return FALSE; // the focus is set here
}

void CDeletePagesDlg::OnFirstChange()
{
    // A change notice can arrive while the dialog is still being set up, so nothing happens until
    // both boxes have their spin.
    if (!m_FirstEdit.Spin() || !m_LastEdit.Spin()) return;
    // The last page is brought into its new range.
    m_LastEdit.SetSpinRange(float(int(m_FirstEdit.GetPos())), float(m_nPageCount), 1, 0, FALSE);
    // With 10 pages, a last page of 4 and a first page changed to 7, the range becomes 7 to 10 and
    // setting the 4 again moves it to 7.
    m_LastEdit.SetPos(m_LastEdit.GetPos());
}

void CDeletePagesDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    m_nFirst = int(m_FirstEdit.GetPos());
    m_nLast = int(m_LastEdit.GetPos());
    EndDialog(IDOK);
}

// ---- Go to Page ----

BEGIN_MESSAGE_MAP(CGoToPageDlg, CDialog)
ON_BN_CLICKED(kPageRadio, OnRadio)
ON_BN_CLICKED(kMasterRadio, OnRadio)
END_MESSAGE_MAP()

CGoToPageDlg::CGoToPageDlg(int pageCount, CWnd* parent) : CDialog(IDD, parent), m_nPageCount(pageCount) {}

void CGoToPageDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The group starts at kPageRadio, so 0 means a numbered page.
    DDX_Radio(pDX, kPageRadio, m_nMaster);
    DDX_Control(pDX, kPageEdit, m_PageEdit);
}

BOOL CGoToPageDlg::OnInitDialog()
{
    m_nMaster = 0;
    CDialog::OnInitDialog();
    // A count of 0 still gives the valid range 1 to 1.
    numberBox(m_PageEdit, 1, std::max(1, m_nPageCount), 1);
    focusAll(*this, m_PageEdit);
    return FALSE; // the focus is set here
}

void CGoToPageDlg::OnRadio()
{
    UpdateData(TRUE);
    m_PageEdit.EnableWindow(m_nMaster == 0);
}

void CGoToPageDlg::OnOK()
{
    CDialog::OnOK();
    UpdateData(TRUE);
    // Filled in for the master choice too, so callers must look at m_nMaster first.
    m_nPage = int(m_PageEdit.GetPos());
}
