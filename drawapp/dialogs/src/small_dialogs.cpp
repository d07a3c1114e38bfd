// The Transparency Level, Export Options and Name View dialogs.
#include "dialogs/small_dialogs.h"

#include "kmf/runtime/reg_settings.h"
#include "mfc/app.h"

#include <algorithm>

namespace {

// Holds three small dialogs and a helper that places a popup around the mouse cursor. The
// transparency dialog keeps an edit field and a slider in step and hands back the level only on
// OK. The export dialog loads its check boxes from the registry before they are shown and stores
// them on OK. The name dialog refuses an empty name and offers the initial one again.
constexpr int kSlider = 1732;
constexpr int kLevelEdit = 1733;
constexpr int kPlaceableCheck = 4008;
constexpr int kAltPenCheck = 4009;
constexpr int kTextAsCurvesCheck = 4010;
constexpr int kViewNameEdit = 1754;
constexpr UINT kEnterName = 2057; // "Please enter a name."
constexpr const char* kExportKey = "Dialogs\\Export";

// The whole text selected, the caret in view and the focus there, through
// the dialog so that it also holds when the dialog is activated later.
void selectAll(CDialog& dialog, CEdit& edit)
{
    edit.SetSel(0, -1);
    edit.SendMessage(EM_SCROLLCARET, 0, 0);
    dialog.SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit.m_hWnd), TRUE);
}

} // namespace

// Needs an existing window, since its current size is read; size, stacking order and activation
// stay as they are.
void PlaceAtCursor(CWnd* window)
{
    POINT cursor{};
    ::GetCursorPos(&cursor);
    RECT area{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    CRect r;
    window->GetWindowRect(&r);
    const int width = r.Width(), height = r.Height();
    // Centres the popup on the cursor: 200 by 100 pixels with the cursor at 500, 300 starts at
    // 400, 250.
    int x = cursor.x - width / 2, y = cursor.y - height / 2;
    // The upper bound first: a popup larger than the area still starts at 0.
    x = std::max(0, std::min(x, int(area.right - area.left) - width));
    y = std::max(0, std::min(y, int(area.bottom - area.top) - height));
    ::SetWindowPos(window->m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BEGIN_MESSAGE_MAP(CTransparencyLevelDlg, CDialog)
ON_EN_CHANGE(kLevelEdit, OnLevelChange)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CTransparencyLevelDlg::CTransparencyLevelDlg(int level, CWnd* parent) : CDialog(IDD, parent), m_nLevel(level) {}

void CTransparencyLevelDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kLevelEdit, m_LevelEdit);
    DDX_Control(pDX, kSlider, m_Slider);
}

BOOL CTransparencyLevelDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_LevelEdit.SetSpinRange(0, 100, 1, 0, FALSE);
    m_LevelEdit.SetFormat("%3.0f%%");
    m_LevelEdit.SetPos(float(m_nLevel));
    m_Slider.SetRange(0, 100);
    m_Slider.SendMessage(TBM_SETPAGESIZE, 0, 10);
    for (int tick : {25, 50, 75}) m_Slider.SendMessage(TBM_SETTIC, 0, tick);
    m_Slider.SendMessage(TBM_SETPOS, TRUE, m_nLevel);
    selectAll(*this, m_LevelEdit);
    PlaceAtCursor(this);
    return FALSE; // the focus is set here
}

void CTransparencyLevelDlg::OnLevelChange()
{
    // The edit can report a change while the dialog is still attaching its controls, so nothing is
    // mirrored until both sides are ready.
    if (!m_Slider.m_hWnd || !m_LevelEdit.Spin()) return;
    m_Slider.SetPos(int(m_LevelEdit.GetPos()));
}

void CTransparencyLevelDlg::OnHScroll(UINT nSBCode, int, HWND hScrollBar)
{
    // TB_ENDTRACK only closes a move whose positions came in earlier messages. Moving the slider
    // by code sends no WM_HSCROLL, so OnLevelChange cannot start this handler again and the two do
    // not loop.
    if (hScrollBar != m_Slider.m_hWnd || nSBCode == TB_ENDTRACK) return;
    m_LevelEdit.SetPos(float(m_Slider.GetPos()));
}

void CTransparencyLevelDlg::OnOK()
{
    // The fraction is cut off, so 42.7 gives 42. After Cancel the member still holds the level
    // passed to the constructor.
    m_nLevel = int(m_LevelEdit.GetPos());
    EndDialog(IDOK);
}

CExportOptionsDlg::CExportOptionsDlg(CWnd* parent, BOOL placeableApplies)
    : CDialog(IDD, parent), m_bPlaceableApplies(placeableApplies)
{}

void CExportOptionsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kPlaceableCheck, m_PlaceableCheck);
    DDX_Check(pDX, kAltPenCheck, m_bAltPen);
    DDX_Check(pDX, kTextAsCurvesCheck, m_bTextAsCurves);
    DDX_Check(pDX, kPlaceableCheck, m_bPlaceable);
}

BOOL CExportOptionsDlg::OnInitDialog()
{
    // The members are loaded before the base call because that call copies them into the check
    // boxes.
    m_bAltPen = LoadRegInt(kExportKey, "altPen", 0, 0, 1, 0);
    m_bTextAsCurves = LoadRegInt(kExportKey, "textAsCurves", 0, 0, 1, 0);
    m_bPlaceable = LoadRegInt(kExportKey, "placeable", 1, 0, 1, 0);
    CDialog::OnInitDialog();
    // A hidden box still takes part in the data exchange, so OK stores the loaded setting again
    // unchanged.
    if (!m_bPlaceableApplies) m_PlaceableCheck.ShowWindow(SW_HIDE);
    return TRUE;
}

void CExportOptionsDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    SaveRegInt(kExportKey, "altPen", m_bAltPen, 0);
    SaveRegInt(kExportKey, "textAsCurves", m_bTextAsCurves, 0);
    SaveRegInt(kExportKey, "placeable", m_bPlaceable, 0);
    EndDialog(IDOK);
}

// m_strProposal is copied from m_strName, so the class has to declare m_strName first. A null name
// becomes an empty one.
CNameViewDlg::CNameViewDlg(CWnd* parent, const char* name)
    : CDialog(IDD, parent), m_strName(name ? name : ""), m_strProposal(m_strName)
{}

void CNameViewDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kViewNameEdit, m_NameEdit);
    DDX_Text(pDX, kViewNameEdit, m_strName);
}

void CNameViewDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    if (!m_strName.IsEmpty()) {
        EndDialog(IDOK);
        return;
    }
    AfxMessageBox(kEnterName, MB_OK);
    // The dialog stays open with the constructor's name back in the field, selected so that typing
    // replaces it.
    m_NameEdit.SetWindowText(m_strProposal);
    selectAll(*this, m_NameEdit);
}
