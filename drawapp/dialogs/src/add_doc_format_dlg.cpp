// The Add Document Format dialog of the Format page: a format's name and
// size in the unit the page shows.
#include "dialogs/page_setup_pages.h"

namespace {

constexpr int kFormatName = 1263;
constexpr int kFormatWidth = 1264;
constexpr int kFormatHeight = 1262;
constexpr int kWidthType = 0;  // 0 to 40305080 micrometres
constexpr int kHeightType = 1; // 0 to 28500000 micrometres

} // namespace

CAddDocFormatDlg::CAddDocFormatDlg(CWnd* parent, const char* name, int width, int height, IMorUnit* unit)
    : CDialog(IDD, parent), m_strName(name ? name : ""), m_nWidth(width), m_nHeight(height), m_pUnit(unit)
{}

void CAddDocFormatDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kFormatName, m_strName);
    DDX_Control(pDX, kFormatWidth, m_WidthEdit);
    DDX_Control(pDX, kFormatHeight, m_HeightEdit);
}

BOOL CAddDocFormatDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_WidthEdit.SetUnitType(kWidthType);
    m_HeightEdit.SetUnitType(kHeightType);
    if (m_pUnit) {
        m_WidthEdit.SetUnits(m_pUnit);
        m_HeightEdit.SetUnits(m_pUnit);
    }
    m_WidthEdit.SetValue(m_nWidth);
    m_HeightEdit.SetValue(m_nHeight);
    return TRUE;
}

void CAddDocFormatDlg::OnOK()
{
    CDialog::OnOK();
    m_nWidth = m_WidthEdit.GetValue();
    m_nHeight = m_HeightEdit.GetValue();
}
