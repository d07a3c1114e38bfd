// The file-type dialog (see filter_dialog.h).
#include "views/filter_dialog.h"

#include "common/browser_state.h"
#include "res/resource.h"

#include "gifanim/app_shell.h"

#include <algorithm>

namespace kme {

namespace {

// The group of each group box, in the order of the boxes 9044-9047.
constexpr uint8_t kBoxGroups[4] = {kGroupMotion, kGroupBitmap, kGroupSound, kGroupVector};
// Runs parallel to kBoxGroups: the same index gives a box and its group, so the two arrays must
// change together.
constexpr int kBoxes[4] = {IDC_FILTER_MOTION, IDC_FILTER_PICTURES, IDC_FILTER_SOUNDS, IDC_FILTER_DRAWINGS};

} // namespace

// The range entry sends the four group boxes to one handler, which needs their ids to be
// consecutive.
BEGIN_MESSAGE_MAP(CKFilterDlg, CDialog)
ON_BN_CLICKED(IDC_FILTER_CHECK_ALL, OnCheckAll)
ON_BN_CLICKED(IDC_FILTER_ALL_FILES, OnAllFilesBox)
ON_CONTROL_RANGE(BN_CLICKED, IDC_FILTER_MOTION, IDC_FILTER_DRAWINGS, OnGroupBox)
ON_CONTROL(CLBN_CHKCHANGE, IDC_FILTER_TYPES, OnLineChecked)
ON_MESSAGE(kMsgFilterLinesPainted, OnLinesPainted)
END_MESSAGE_MAP()

CKFilterDlg::CKFilterDlg(CWnd* parent, FilterEntry* table, int count)
    : CDialog(IDD_FILTER, parent), m_allFiles(Settings().filterAllFiles != 0), m_showFolder(Settings().showFolder != 0),
      m_table(table), m_count(std::clamp(count, 0, kFilterMax))
{}

// The base class comes first, because the controls have to exist before the list can be subclassed
// and filled. The group boxes are then derived from the filled list.
BOOL CKFilterDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_FILTER_TYPES, this);
    m_list.SendMessage(LB_SETCOLUMNWIDTH, 45);
    m_list.SetEntries(m_table, m_count, TRUE);
    ::CheckDlgButton(m_hWnd, IDC_FILTER_ALL_FILES, m_allFiles ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_FILTER_FOLDERS, m_showFolder ? BST_CHECKED : BST_UNCHECKED);
    updateGroups();
    // The placeholder only marks the position: its screen rectangle is converted to the dialog's
    // coordinates as two points, then it is hidden and the picture window takes its place.
    if (HWND place = ::GetDlgItem(m_hWnd, IDC_FILTER_PICTURE_PLACE)) {
        CRect r;
        ::GetWindowRect(place, &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        ::ShowWindow(place, SW_HIDE);
        if (m_picture.CreatePicture(this, r, IDC_FILTER_PICTURE))
            m_picture.SetImage(kgs::LoadProgramStripImage(m_hWnd, State().programFolder, 5));
    }
    enableForMode();
    return TRUE;
}

// The boxes have no state of their own; they are set from the list, so this has to follow each
// change of its checks.
void CKFilterDlg::updateGroups()
{
    for (int i = 0; i < 4; ++i) {
        m_groups[i] = m_list.GroupState(kBoxGroups[i]);
        ::CheckDlgButton(m_hWnd, kBoxes[i], m_groups[i] ? BST_CHECKED : BST_UNCHECKED);
    }
}

// While all files are listed, the controls for single types are disabled; the folder box and the
// all-files box stay usable.
void CKFilterDlg::enableForMode()
{
    const BOOL types = !m_allFiles;
    for (int id : {IDC_FILTER_CHECK_ALL, IDC_FILTER_MOTION, IDC_FILTER_PICTURES, IDC_FILTER_SOUNDS, IDC_FILTER_DRAWINGS,
                   IDC_FILTER_TYPES_LABEL, IDC_FILTER_TYPES})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), types);
    m_list.SetAllFilesMode(m_allFiles);
}

void CKFilterDlg::OnCheckAll()
{
    m_list.SetAll(TRUE);
    updateGroups();
}

void CKFilterDlg::OnAllFilesBox()
{
    // The lines' checks are kept while the all-files line shows.
    m_list.SyncFromBox();
    m_allFiles = ::IsDlgButtonChecked(m_hWnd, IDC_FILTER_ALL_FILES) == BST_CHECKED;
    enableForMode();
}

// The picture box, for example, is index 1 and so stands for kGroupBitmap. An id outside the table
// is ignored.
void CKFilterDlg::OnGroupBox(UINT id)
{
    const int i = int(std::find(kBoxes, kBoxes + 4, int(id)) - kBoxes);
    if (i >= 4) return;
    // Takes over lines checked by hand first, so that GroupState judges what the user sees.
    m_list.SyncFromBox();
    // A group wholly checked is cleared; otherwise all of it is checked.
    m_list.SetGroup(kBoxGroups[i], m_list.GroupState(kBoxGroups[i]) ? FALSE : TRUE);
    // Overrides the tick that the click itself put on the box with the group's real state.
    updateGroups();
}

void CKFilterDlg::OnLineChecked()
{
    m_list.SyncFromBox();
    updateGroups();
}

LRESULT CKFilterDlg::OnLinesPainted(WPARAM, LPARAM)
{
    // A double click changes a line without telling; the paint that shows it does.
    OnLineChecked();
    return 0;
}

// The folder box has no click handler, so its state is read here. The last checks are fetched from
// the list box before m_count entries go back to the caller's table, and the dialog closes after
// the settings are stored.
void CKFilterDlg::OnOK()
{
    m_allFiles = ::IsDlgButtonChecked(m_hWnd, IDC_FILTER_ALL_FILES) == BST_CHECKED;
    m_showFolder = ::IsDlgButtonChecked(m_hWnd, IDC_FILTER_FOLDERS) == BST_CHECKED;
    const FilterEntry* edited = m_list.SyncFromBox();
    std::copy(edited, edited + m_count, m_table);
    Settings().filterAllFiles = m_allFiles ? 1 : 0;
    Settings().showFolder = m_showFolder ? 1 : 0;
    CDialog::OnOK();
}

} // namespace kme
