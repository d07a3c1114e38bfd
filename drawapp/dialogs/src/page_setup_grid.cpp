// The Grid page of the Document Properties sheet (template 1812): every
// change is written to the document's grid layer at once.
#include "dialogs/page_setup_pages.h"

#include "shell/preferences.h"

namespace {

constexpr int kDotsRadio = 1492;
constexpr int kDotsAndLinesRadio = 1493;
constexpr int kDotStep = 1494;
constexpr int kHorizontalDensity = 1495;
constexpr int kLinesRadio = 1496;
constexpr int kLineStep = 1497;
constexpr int kShowGrid = 1498;
constexpr int kSnapToGrid = 1499;
constexpr int kVerticalDensity = 1500;
constexpr int kDensityType = 7; // 100 to 1000000 micrometres

constexpr int kGridLayer = -1;
enum GridCode : int {
    GRID_VISIBLE = 1,
    GRID_SNAP = 4,
    GRID_TYPE = 5,
    GRID_DX = 6,
    GRID_DY = 7,
    GRID_DOTS = 8,
    GRID_LINES = 9
};

// Grid type bits (dots 1, lines 2) against the radio index.
int indexOfGridBits(LONG_PTR bits)
{
    // Bits above the lowest two are ignored. With neither dots nor lines the index is -1, which
    // leaves the three buttons unchecked and makes OnOK keep the old preference.
    switch (bits & 3) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return -1;
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CPageSetupGrid, CPropertyPage)
ON_BN_CLICKED(kShowGrid, OnShowGrid)
ON_BN_CLICKED(kSnapToGrid, OnSnapToGrid)
ON_EN_CHANGE(kHorizontalDensity, OnHorizontalChange)
ON_EN_CHANGE(kVerticalDensity, OnVerticalChange)
ON_EN_CHANGE(kDotStep, OnDotStepChange)
ON_EN_CHANGE(kLineStep, OnLineStepChange)
ON_COMMAND_RANGE(kDotsRadio, kLinesRadio, OnType)
END_MESSAGE_MAP()

CPageSetupGrid::CPageSetupGrid(CAppPreferences* preferences) : CPropertyPage(IDD), m_pPreferences(preferences) {}

// The grid type is exchanged by hand, since DDX_Radio would number the buttons in template order.
void CPageSetupGrid::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kHorizontalDensity, m_HorizontalEdit);
    DDX_Control(pDX, kVerticalDensity, m_VerticalEdit);
    DDX_Control(pDX, kDotStep, m_DotStepEdit);
    DDX_Control(pDX, kLineStep, m_LineStepEdit);
    DDX_Check(pDX, kShowGrid, m_bShowGrid);
    DDX_Check(pDX, kSnapToGrid, m_bSnapToGrid);
    if (pDX->m_bSaveAndValidate) {
        // Position in this array is the index: 0 dots, 1 lines, 2 both, the same numbering as in
        // indexOfGridBits.
        const int checked[3] = {kDotsRadio, kLinesRadio, kDotsAndLinesRadio};
        m_nGridType = -1;
        for (int i = 0; i < 3; ++i)
            if (::IsDlgButtonChecked(m_hWnd, checked[i]) == BST_CHECKED) m_nGridType = i;
    } else {
        // The template's order of the radio buttons is not the index order.
        ::CheckDlgButton(m_hWnd, kDotsRadio, m_nGridType == 0 ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(m_hWnd, kLinesRadio, m_nGridType == 1 ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(m_hWnd, kDotsAndLinesRadio, m_nGridType == 2 ? BST_CHECKED : BST_UNCHECKED);
    }
}

BOOL CPageSetupGrid::OnInitDialog()
{
    // Raised before the base call, because filling the edits sends change notices. Without it the
    // handlers would write values back to the document before all of them had been read.
    m_bInitializing = TRUE;
    CPropertyPage::OnInitDialog();
    for (CSpinEdit* step : {&m_DotStepEdit, &m_LineStepEdit}) {
        step->SetSpinRange(1, 999, 1, 0, FALSE);
        // The steps are shown as whole numbers, although the control works with floats.
        step->SetFormat("%3.0f");
    }
    m_HorizontalEdit.SetUnitType(kDensityType);
    m_VerticalEdit.SetUnitType(kDensityType);
    m_bShowGrid = m_Document.Get(kGridLayer, GRID_VISIBLE) ? 1 : 0;
    m_bSnapToGrid = m_Document.Get(kGridLayer, GRID_SNAP) ? 1 : 0;
    m_HorizontalEdit.SetValue(int(m_Document.Get(kGridLayer, GRID_DX)));
    m_VerticalEdit.SetValue(int(m_Document.Get(kGridLayer, GRID_DY)));
    m_DotStepEdit.SetPos(float(m_Document.Get(kGridLayer, GRID_DOTS)));
    m_LineStepEdit.SetPos(float(m_Document.Get(kGridLayer, GRID_LINES)));
    m_nGridType = indexOfGridBits(m_Document.Get(kGridLayer, GRID_TYPE));
    // The exchange in the base call came before the document was read, so the check boxes and the
    // grid type are shown by this one.
    UpdateData(FALSE);
    m_bInitializing = FALSE;
    return TRUE;
}

void CPageSetupGrid::OnShowGrid()
{
    // Reads the new state of the check box into m_bShowGrid before it is sent on.
    UpdateData(TRUE);
    m_Document.Set(kGridLayer, GRID_VISIBLE, m_bShowGrid);
}

void CPageSetupGrid::OnSnapToGrid()
{
    UpdateData(TRUE);
    m_Document.Set(kGridLayer, GRID_SNAP, m_bSnapToGrid);
}

void CPageSetupGrid::OnHorizontalChange()
{
    // Nothing is written while the page is being filled or when Spin fails, so the document keeps
    // its last accepted density.
    if (m_bInitializing || !m_HorizontalEdit.Spin()) return;
    m_Document.Set(kGridLayer, GRID_DX, m_HorizontalEdit.GetValue());
}

void CPageSetupGrid::OnVerticalChange()
{
    if (m_bInitializing || !m_VerticalEdit.Spin()) return;
    m_Document.Set(kGridLayer, GRID_DY, m_VerticalEdit.GetValue());
}

void CPageSetupGrid::OnDotStepChange()
{
    if (m_bInitializing || !m_DotStepEdit.Spin()) return;
    // The position is a float and the cast drops any fraction before the value goes to the
    // document.
    m_Document.Set(kGridLayer, GRID_DOTS, int(m_DotStepEdit.GetPos()));
}

void CPageSetupGrid::OnLineStepChange()
{
    if (m_bInitializing || !m_LineStepEdit.Spin()) return;
    m_Document.Set(kGridLayer, GRID_LINES, int(m_LineStepEdit.GetPos()));
}

void CPageSetupGrid::OnType(UINT id)
{
    // The message map takes the whole id range 1492 to 1496, which also contains the dot step and
    // horizontal density edits; those ids are turned away here.
    if (id != kDotsRadio && id != kLinesRadio && id != kDotsAndLinesRadio) return;
    const LONG_PTR bits = id == kDotsRadio ? 1 : id == kLinesRadio ? 2 : 3;
    m_Document.Set(kGridLayer, GRID_TYPE, bits);
}

void CPageSetupGrid::OnOK()
{
    UpdateData(TRUE);
    // The document was already updated by the handlers, so only the preference is left to save. It
    // holds the index, not the bits: lines are 1 here but 2 in the document.
    if (m_pPreferences && m_nGridType >= 0) m_pPreferences->m_nGridType = m_nGridType;
    CPropertyPage::OnOK();
}
