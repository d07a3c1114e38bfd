// The Page page of the Document Properties sheet: the margins, the origin
// and the paper colour of the document's page layer, written on OK.
#include "dialogs/page_setup_pages.h"

#include "dialogs/select_color_dlg.h"

namespace {

// These ids must match the controls in the page's dialog template, because DoDataExchange binds
// each of them to a member.
constexpr int kPaperColor = 1131;
constexpr int kBottom = 1476;
constexpr int kLeft = 1477;
constexpr int kOriginX = 1478;
constexpr int kOriginY = 1479;
constexpr int kRight = 1480;
constexpr int kTop = 1481;
constexpr int kShowMargins = 4000;
constexpr int kMarginType = 5; // -2500000 to 2500000 micrometres
constexpr int kOriginType = 6;
enum PageCode : int { PAGE_PAPER = 14, PAGE_MARGINS = 16, PAGE_ORIGIN = 17 };
constexpr int kMasterGuides = -3;

} // namespace

BEGIN_MESSAGE_MAP(CPageSetupBordersPage, CPropertyPage)
ON_BN_CLICKED(kPaperColor, OnPaperColor)
END_MESSAGE_MAP()

CPageSetupBordersPage::CPageSetupBordersPage() : CPropertyPage(IDD) {}

void CPageSetupBordersPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kTop, m_TopEdit);
    DDX_Control(pDX, kBottom, m_BottomEdit);
    DDX_Control(pDX, kLeft, m_LeftEdit);
    DDX_Control(pDX, kRight, m_RightEdit);
    DDX_Control(pDX, kOriginX, m_XEdit);
    DDX_Control(pDX, kOriginY, m_YEdit);
    DDX_Control(pDX, kPaperColor, m_PaperColor);
    DDX_Check(pDX, kShowMargins, m_bShowMargins);
}

BOOL CPageSetupBordersPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // The unit types go in after the base call, whose data exchange attaches the edit members to
    // their windows, and before the values are loaded.
    for (CUnitEdit* margin : {&m_TopEdit, &m_BottomEdit, &m_LeftEdit, &m_RightEdit}) margin->SetUnitType(kMarginType);
    m_XEdit.SetUnitType(kOriginType);
    m_YEdit.SetUnitType(kOriginType);
    // {left, top, right, bottom}: the last two are negated inward distances.
    if (const auto* margins = reinterpret_cast<const LONG*>(m_Document.Get(-6, PAGE_MARGINS))) {
        m_LeftEdit.SetValue(margins[0]);
        m_TopEdit.SetValue(margins[1]);
        // A right margin stored as -20000 is shown as 20000; OnOK turns the sign back.
        m_RightEdit.SetValue(-margins[2]);
        m_BottomEdit.SetValue(-margins[3]);
    }
    if (const auto* origin = reinterpret_cast<const LONG*>(m_Document.Get(-6, PAGE_ORIGIN))) {
        m_XEdit.SetValue(origin[0]);
        m_YEdit.SetValue(origin[1]);
    }
    if (auto* paper = reinterpret_cast<tagCOLORDATALITE*>(m_Document.Get(-6, PAGE_PAPER)))
        m_PaperColor.SetColor(CColor(paper), FALSE);
    // A nonzero answer is folded to 1, since DDX_Check takes 2 as the indeterminate state.
    m_bShowMargins = m_Document.Get(kMasterGuides, 1) ? 1 : 0;
    // The Format page tests this flag before it writes printer margins into the edits, which have
    // no windows until this page has been created.
    m_bInitialized = TRUE;
    // The exchange in the base call ran before m_bShowMargins was read, so a second one is needed
    // to show it.
    UpdateData(FALSE);
    return TRUE;
}

void CPageSetupBordersPage::OnPaperColor()
{
    CSelectColorDlg dlg(this);
    // Cancel, or a dialog without a colour, leaves the swatch as it was. A chosen colour stays in
    // the control until OnOK writes it to the document.
    if (dlg.DoModal() != IDOK || !dlg.GetColor()) return;
    m_PaperColor.SetColor(CColor(DWORD(*dlg.GetColor())), FALSE);
    m_PaperColor.Invalidate();
}

void CPageSetupBordersPage::OnOK()
{
    UpdateData(TRUE);
    // The order is left, top, right, bottom, with the last two negated as OnInitDialog expects:
    // 20000 typed on the right is stored as -20000.
    LONG margins[4] = {m_LeftEdit.GetValue(), m_TopEdit.GetValue(), -m_RightEdit.GetValue(), -m_BottomEdit.GetValue()};
    m_Document.Set(-6, PAGE_MARGINS, reinterpret_cast<LONG_PTR>(margins));
    m_Document.Set(kMasterGuides, 1, m_bShowMargins);
    LONG origin[2] = {m_XEdit.GetValue(), m_YEdit.GetValue()};
    m_Document.Set(-6, PAGE_ORIGIN, reinterpret_cast<LONG_PTR>(origin));
    tagCOLORDATALITE paper{};
    m_PaperColor.GetColor().GetCDLite(&paper);
    m_Document.Set(-6, PAGE_PAPER, reinterpret_cast<LONG_PTR>(&paper));
    CPropertyPage::OnOK();
}
