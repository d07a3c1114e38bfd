// The Edit Fill dialog (template 1774).
#include "dialogs/edit_fill_dlg.h"

#include "mfc/app.h"

namespace {

constexpr int kTemplateCombo = 1257;
constexpr int kFrame = 1251;
constexpr UINT kTypeCombo = 45248;
constexpr UINT kEditFillCaption = 1970;         // "Edit Fill"
constexpr UINT kEditTransparencyCaption = 2200; // "Edit Transparency"
constexpr UINT kNoneText = 1976, kNoTransparencyText = 2201;
// The labels in the combo's order, from "None" to "Bitmap".
constexpr UINT kLabels[9] = {kNoneText, 1979, 1975, 1972, 1977, 1978, 1973, 1974, 1971};
// Maps a combo index to the stored m_nType. Indices 3 and 4, and 5 and 6, are crossed (index 3 is
// type 4), so the two numbers are not interchangeable.
constexpr int kTypeOfIndex[9] = {0, 1, 2, 4, 3, 6, 5, 7, 8};
// The pages in the sheet's order.
enum FillPage : int { PAGE_NONE = 0, PAGE_SOLID = 1, PAGE_GRADIENT = 2, PAGE_BITMAP = 3 };

} // namespace

int CEditFillDlg::TypeOfIndex(int index)
{
    return index >= 0 && index < 9 ? kTypeOfIndex[index] : -1;
}

// Searches the same table backwards, so the two mappings cannot drift apart. A type not in it
// gives -1, which as a combo selection means none selected.
int CEditFillDlg::IndexOfType(int type)
{
    for (int i = 0; i < 9; ++i)
        if (kTypeOfIndex[i] == type) return i;
    return -1;
}

int CEditFillDlg::PageOfIndex(int index)
{
    if (index == 0) return PAGE_NONE;
    if (index == 1) return PAGE_SOLID;
    if (index == 8) return PAGE_BITMAP;
    // These six gradient entries share one page, so choosing among them changes the type but not
    // the page.
    if (index >= 2 && index <= 7) return PAGE_GRADIENT;
    return -1;
}

BEGIN_MESSAGE_MAP(CEditFillDlg, CDialog)
ON_CBN_SELCHANGE(kTypeCombo, OnTypeChange)
END_MESSAGE_MAP()

CEditFillDlg::CEditFillDlg(CWnd* parent, CFillValue* fill, BOOL mode)
    : CDialog(IDD, parent), m_pFill(fill), m_bFillMode(mode)
{}

void CEditFillDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kTemplateCombo, m_TemplateCombo);
}

BOOL CEditFillDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CString caption;
    if (caption.LoadString(m_bFillMode ? kEditFillCaption : kEditTransparencyCaption)) SetWindowText(caption);

    // The template's combo only marks the place: CDialog::OnInitDialog has attached it, and its
    // rectangle, mapped from screen to dialog coordinates, becomes that of the owner-drawn combo
    // made here.
    m_TemplateCombo.ShowWindow(SW_HIDE);
    CRect combo;
    m_TemplateCombo.GetWindowRect(&combo);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&combo), 2);
    // For a drop-down combo the height given at creation includes the dropped list, so this leaves
    // room for the items.
    combo.bottom = 500;
    m_TypeCombo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_HASSTRINGS | CBS_OWNERDRAWFIXED | CBS_DROPDOWNLIST,
                       combo, this, kTypeCombo);
    m_TypeCombo.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);

    m_SolidPage.SetFillValue(m_pFill, m_bFillMode);
    m_GradPage.SetFillValue(m_pFill, m_bFillMode);
    m_BitmapPage.SetFillValue(m_pFill, m_bFillMode);

    // The order must match FillPage, since showPage passes those values on as page indices.
    m_Sheet.AddPage(&m_NoFillPage);
    m_Sheet.AddPage(&m_SolidPage);
    m_Sheet.AddPage(&m_GradPage);
    m_Sheet.AddPage(&m_BitmapPage);
    m_Sheet.Create(this, WS_CHILD | WS_VISIBLE, 0);
    ::SetWindowLongA(m_Sheet.m_hWnd, GWL_EXSTYLE, ::GetWindowLongA(m_Sheet.m_hWnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);

    // The row of tabs lies above the sheet's visible area, so no tab is seen.
    m_Frame = CRect();
    if (HWND frame = ::GetDlgItem(m_hWnd, kFrame)) {
        ::GetClientRect(frame, &m_Frame);
        ::MapWindowPoints(frame, m_hWnd, reinterpret_cast<POINT*>(&m_Frame), 2);
    }
    // A tab 20 pixels high puts the control at y = -24. The 50 extra pixels each way make up for
    // the shift, so it still reaches past the right and bottom of the frame.
    if (CWnd* tab = m_Sheet.GetTabControl()) {
        RECT item{};
        tab->SendMessage(TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
        ::SetWindowPos(tab->m_hWnd, nullptr, -4, -(item.bottom - item.top) - 4, m_Frame.Width() + 50,
                       m_Frame.Height() + 50, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::SetWindowPos(m_Sheet.m_hWnd, nullptr, m_Frame.left, m_Frame.top, m_Frame.Width(), m_Frame.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    // Gives the sheet a page even when there is no fill or its type is unknown, as OnTypeChange
    // then switches nothing.
    showPage(PAGE_NONE);

    for (int i = 0; i < 9; ++i) {
        CString label;
        label.LoadString(i == 0 && !m_bFillMode ? kNoTransparencyText : kLabels[i]);
        m_TypeCombo.AddString(label);
    }
    // SetCurSel sends no CBN_SELCHANGE, so OnTypeChange is called by hand to bring up the page.
    m_TypeCombo.SetCurSel(m_pFill ? IndexOfType(m_pFill->m_nType) : -1);
    OnTypeChange();
    return TRUE;
}

void CEditFillDlg::showPage(int page)
{
    // Another gradient type on the page already shown: its enabling follows.
    if (page == PAGE_GRADIENT && m_Sheet.GetActiveIndex() == PAGE_GRADIENT) m_GradPage.UpdateEnabling();
    m_Sheet.SetActivePage(page);
    // The pages fill the sheet, whose tabs are out of view above it.
    if (CPropertyPage* shown = m_Sheet.GetActivePage(); shown && shown->m_hWnd)
        ::SetWindowPos(shown->m_hWnd, HWND_TOP, 0, 0, m_Frame.Width(), m_Frame.Height(), SWP_NOACTIVATE);
}

void CEditFillDlg::OnTypeChange()
{
    const int index = m_TypeCombo.GetCurSel();
    if (index >= 0 && index < 9 && m_pFill) {
        // The type is stored before the page is shown, so that the gradient page updates its
        // enabling after the change.
        m_pFill->m_nType = TypeOfIndex(index);
        if (const int page = PageOfIndex(index); page >= 0) showPage(page);
    }
    m_TypeCombo.SetFocus();
}
