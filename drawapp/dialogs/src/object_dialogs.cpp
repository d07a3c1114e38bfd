// The object size dialogs and the table cell dialogs (see object_dialogs.h).
#include "dialogs/object_dialogs.h"

#include "kmf/render/bitmap_helpers.h"
#include "kmf/runtime/reg_settings.h"
#include "mfc/app.h"

#include <climits>
#include <initializer_list>

namespace {

// Asks the user for the measurements of a drawing object or of table cells and hands them back in
// the dialog's members. The constructor takes starting values from the caller, OnInitDialog lets
// the base class bind the controls through DoDataExchange and then fills them from those values or
// from the registry, and OnOK copies the edits back into the members. A failed entry check keeps
// the dialog open and leaves the registry untouched. Except in the cell size dialog, confirmed
// sizes or counts are saved as the next starting values.
constexpr int kMaxSize = 10000000;
constexpr int kDefaultSize = 100000;
constexpr const char* kEllipseKey = "Dialogs\\Objects\\Ellipse";
constexpr const char* kRectangleKey = "Dialogs\\Objects\\Rectangle";
constexpr const char* kStarKey = "Dialogs\\Objects\\Star";
constexpr const char* kTableKey = "Dialogs\\Objects\\Table";
constexpr const char* kTextKey = "Dialogs\\Objects\\Text";
constexpr const char* kAddCellsKey = "Dialogs\\Table\\Add";

constexpr int kEllipseStart = 1447, kEllipseEnd = 1448, kEllipseArc = 1449, kEllipseHeight = 1450, kEllipseWidth = 1451;
// The corner buttons take the ids 1452 to 1455 and their pictures 1058 to 1061. Both runs must
// stay unbroken and in the same order, since the code reaches them by adding 0 to 3 to the first
// id.
constexpr int kCornerFirst = 1452, kRectangleHeight = 1456, kRectangleRounding = 1457, kRectangleWidth = 1458;
constexpr UINT kCornerBitmapFirst = 1058;
constexpr int kRadiusAngle = 1459, kRadiusPeaks = 1460, kRadiusRadius = 1461, kRadiusSharpness = 1462;
constexpr int kSizeHeight = 1463, kSizePeaks = 1464, kSizeSharpness = 1465, kSizeWidth = 1466;
constexpr int kTableColumns = 1467, kTableHeight = 1468, kTableHeightLabel = 1469, kTableRows = 1470,
              kTableWidth = 1471, kTableWidthLabel = 1472;
constexpr int kTextHeight = 1473, kTextWidth = 1474;
constexpr int kAddColumnsPos = 1697, kAddRows = 1701, kAddRowsPos = 1705, kRowHeight = 1708, kColumnWidth = 1709,
              kAddColumns = 1710;

// The bounds passed are 0 to 10000000 and the default is 100000, so sizes read through here share
// one starting value until the user confirms another.
int storedSize(const char* key, const char* name)
{
    return LoadRegInt(key, name, kDefaultSize, 0, kMaxSize, 0);
}

void sizeEdit(CUnitEdit& edit, int value)
{
    edit.SetUnitType(UNITTYPE_SIZE);
    edit.SetValue(value);
}

// Range and format go in before the position, so the value meets its final limits and text form.
// With "%3.1f°" a value of 90 reads 90.0°, and the doubled sign in "%3.0f%%" prints a single
// percent sign.
void countSpin(CSpinEdit& edit, float minimum, float maximum, const char* format, float value)
{
    edit.SetSpinRange(minimum, maximum, 1, 0, FALSE);
    edit.SetFormat(format);
    edit.SetPos(value);
}

// The focus on the edit with its whole text selected and in view.
void focusWholeText(CDialog& dialog, CEdit& edit)
{
    edit.SetSel(0, -1);
    edit.SendMessage(EM_SCROLLCARET, 0, 0);
    // TRUE says that the first parameter is a window handle. Going through the dialog manager also
    // keeps the default button's state in step, which a bare SetFocus would not do.
    dialog.SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit.m_hWnd), TRUE);
}

// The first field whose text is not a number refuses it and keeps the
// dialog open.
bool entriesAreNumbers(std::initializer_list<CSpinEdit*> edits)
{
    // The check stops at the first failure, so the order of the list decides which field refuses
    // first. Size edits fit in the list because CUnitEdit derives from CSpinEdit.
    for (CSpinEdit* edit : edits)
        if (!edit->CheckEntry()) return false;
    return true;
}

} // namespace

// ---- Ellipse -------------------------------------------------------------------------------------------

CEllipseDlg::CEllipseDlg(CWnd* parent, float startAngle, float endAngle, BOOL arc)
    : CDialog(IDD, parent), m_fStartAngle(startAngle), m_fEndAngle(endAngle), m_bArc(arc ? 1 : 0)
{}

// Runs in both directions: the first pass, from the base OnInitDialog, attaches the edit members
// to the template's controls, and later passes find them attached. Only the check box carries a
// value here; the edits are read by hand in OnOK.
void CEllipseDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kEllipseWidth, m_WidthEdit);
    DDX_Control(pDX, kEllipseHeight, m_HeightEdit);
    DDX_Control(pDX, kEllipseStart, m_StartEdit);
    DDX_Control(pDX, kEllipseEnd, m_EndEdit);
    DDX_Check(pDX, kEllipseArc, m_bArc);
}

BOOL CEllipseDlg::OnInitDialog()
{
    // Must come first: until the base class has run the data exchange, the edit members have no
    // window to take a value. It also shows m_bArc in its check box.
    CDialog::OnInitDialog();
    sizeEdit(m_WidthEdit, storedSize(kEllipseKey, "width"));
    sizeEdit(m_HeightEdit, storedSize(kEllipseKey, "height"));
    countSpin(m_StartEdit, 0, 360, "%3.1f°", m_fStartAngle);
    countSpin(m_EndEdit, 0, 360, "%3.1f°", m_fEndAngle);
    focusWholeText(*this, m_WidthEdit);
    return FALSE; // the focus is set here
}

void CEllipseDlg::OnOK()
{
    if (!entriesAreNumbers({&m_WidthEdit, &m_HeightEdit, &m_StartEdit, &m_EndEdit})) return;
    // Ends the modal loop but does not destroy the window yet, so the edits can still be read
    // below. It also brings m_bArc up to date through DoDataExchange.
    CDialog::OnOK();
    m_nWidth = m_WidthEdit.GetValue();
    m_nHeight = m_HeightEdit.GetValue();
    m_fStartAngle = m_StartEdit.GetPos();
    m_fEndAngle = m_EndEdit.GetPos();
    SaveRegInt(kEllipseKey, "width", m_nWidth, 0);
    SaveRegInt(kEllipseKey, "height", m_nHeight, 0);
}

// ---- Rectangle -----------------------------------------------------------------------------------------

CRectangleDlg::CRectangleDlg(CWnd* parent, int rounding, int corner)
    : CDialog(IDD, parent), m_nRounding(rounding), m_nCorner(corner)
{}

// BM_SETIMAGE does not hand the bitmaps over to the buttons, so the dialog owns them and must keep
// them as long as the buttons may draw them. Null slots are skipped.
CRectangleDlg::~CRectangleDlg()
{
    for (HBITMAP& b : m_hCorners)
        if (b) ::DeleteObject(b);
}

void CRectangleDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kRectangleWidth, m_WidthEdit);
    DDX_Control(pDX, kRectangleHeight, m_HeightEdit);
    DDX_Control(pDX, kRectangleRounding, m_RoundingEdit);
    // m_nCorner is the index of the checked button within its group, counted from 0, not a control
    // id.
    DDX_Radio(pDX, kCornerFirst, m_nCorner);
}

BOOL CRectangleDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The corner pictures, their green standing for the button face.
    for (int i = 0; i < 4; ++i) {
        HBITMAP b = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kCornerBitmapFirst + UINT(i)));
        // A picture that fails to load leaves its button with the template's look, and the other
        // corners are still tried.
        if (!b) continue;
        ChangeBitmapColor(b, RGB(0, 255, 0), ::GetSysColor(COLOR_BTNFACE), nullptr);
        m_hCorners[i] = b;
        if (CWnd* button = GetDlgItem(kCornerFirst + i)) {
            // Without BS_BITMAP the button would go on showing its text instead of only the
            // picture.
            button->ModifyStyle(0, BS_BITMAP);
            button->SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b));
        }
    }
    sizeEdit(m_WidthEdit, storedSize(kRectangleKey, "width"));
    sizeEdit(m_HeightEdit, storedSize(kRectangleKey, "height"));
    // The rounding is a length, not a size, and starts from the caller's value; unlike width and
    // height it is not kept in the registry.
    m_RoundingEdit.SetUnitType(UNITTYPE_LENGTH);
    m_RoundingEdit.SetValue(m_nRounding);
    focusWholeText(*this, m_WidthEdit);
    return FALSE; // the focus is set here
}

void CRectangleDlg::OnOK()
{
    if (!entriesAreNumbers({&m_WidthEdit, &m_HeightEdit, &m_RoundingEdit})) return;
    CDialog::OnOK();
    m_nWidth = m_WidthEdit.GetValue();
    m_nHeight = m_HeightEdit.GetValue();
    m_nRounding = m_RoundingEdit.GetValue();
    SaveRegInt(kRectangleKey, "width", m_nWidth, 0);
    SaveRegInt(kRectangleKey, "height", m_nHeight, 0);
}

// ---- Stars ---------------------------------------------------------------------------------------------

CStarSizeDlg::CStarSizeDlg(CWnd* parent, int peaks, float sharpness)
    : CDialog(IDD, parent), m_nPeaks(peaks), m_fSharpness(sharpness)
{}

void CStarSizeDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kSizeWidth, m_WidthEdit);
    DDX_Control(pDX, kSizeHeight, m_HeightEdit);
    DDX_Control(pDX, kSizePeaks, m_PeaksEdit);
    DDX_Control(pDX, kSizeSharpness, m_SharpnessEdit);
}

BOOL CStarSizeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Both star dialogs use the same registry key but different value names, width and height here
    // and radius in CStarRadiusDlg, so neither overwrites the other's sizes.
    sizeEdit(m_WidthEdit, storedSize(kStarKey, "width"));
    sizeEdit(m_HeightEdit, storedSize(kStarKey, "height"));
    countSpin(m_PeaksEdit, 2, 99, "%2.0f", float(m_nPeaks));
    countSpin(m_SharpnessEdit, 0, 95, "%3.0f%%", m_fSharpness);
    m_WidthEdit.SetFocus();
    return TRUE;
}

void CStarSizeDlg::OnOK()
{
    if (!entriesAreNumbers({&m_WidthEdit, &m_HeightEdit, &m_PeaksEdit, &m_SharpnessEdit})) return;
    CDialog::OnOK();
    m_nWidth = m_WidthEdit.GetValue();
    m_nHeight = m_HeightEdit.GetValue();
    // The position is a float; the cast drops any fraction, so 5.7 would give 5 peaks.
    m_nPeaks = int(m_PeaksEdit.GetPos());
    m_fSharpness = m_SharpnessEdit.GetPos();
    SaveRegInt(kStarKey, "width", m_nWidth, 0);
    SaveRegInt(kStarKey, "height", m_nHeight, 0);
}

CStarRadiusDlg::CStarRadiusDlg(CWnd* parent, int peaks, float sharpness)
    : CDialog(IDD, parent), m_nPeaks(peaks), m_fSharpness(sharpness)
{}

void CStarRadiusDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kRadiusRadius, m_RadiusEdit);
    DDX_Control(pDX, kRadiusAngle, m_AngleEdit);
    DDX_Control(pDX, kRadiusPeaks, m_PeaksEdit);
    DDX_Control(pDX, kRadiusSharpness, m_SharpnessEdit);
}

BOOL CStarRadiusDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    sizeEdit(m_RadiusEdit, storedSize(kStarKey, "radius"));
    m_fAngle = 0; // the angle is offered from 0 every time
    countSpin(m_AngleEdit, 0, 360, "%3.1f°", m_fAngle);
    countSpin(m_PeaksEdit, 3, 99, "%2.0f", float(m_nPeaks));
    countSpin(m_SharpnessEdit, 0, 95, "%3.0f%%", m_fSharpness);
    m_RadiusEdit.SetFocus();
    return TRUE;
}

void CStarRadiusDlg::OnOK()
{
    if (!entriesAreNumbers({&m_RadiusEdit, &m_AngleEdit, &m_PeaksEdit, &m_SharpnessEdit})) return;
    // The angle, peaks and sharpness go back to the caller through the members, and only the
    // radius is saved for the next time.
    CDialog::OnOK();
    m_nRadius = m_RadiusEdit.GetValue();
    m_fAngle = m_AngleEdit.GetPos();
    m_nPeaks = int(m_PeaksEdit.GetPos());
    m_fSharpness = m_SharpnessEdit.GetPos();
    SaveRegInt(kStarKey, "radius", m_nRadius, 0);
}

// ---- Table and text ------------------------------------------------------------------------------------

CTableDlg::CTableDlg(CWnd* parent, BOOL sizeGiven, int width, int height)
    : CDialog(IDD, parent), m_bSizeGiven(sizeGiven), m_nWidth(width), m_nHeight(height)
{}

void CTableDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kTableRows, m_RowsEdit);
    DDX_Control(pDX, kTableColumns, m_ColumnsEdit);
    DDX_Control(pDX, kTableWidth, m_WidthEdit);
    DDX_Control(pDX, kTableHeight, m_HeightEdit);
}

BOOL CTableDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // A size given by the caller wins over the stored one; the registry is read for width and
    // height only when none was given.
    if (!m_bSizeGiven) {
        m_nWidth = storedSize(kTableKey, "width");
        m_nHeight = storedSize(kTableKey, "height");
    }
    // The bounds 1 to 100 are those of the spin boxes below, so the two must be changed together.
    // The default is a table of 5 by 5.
    m_nRows = LoadRegInt(kTableKey, "rows", 5, 1, 100, 0);
    m_nColumns = LoadRegInt(kTableKey, "columns", 5, 1, 100, 0);
    countSpin(m_RowsEdit, 1, 100, "%3.0f", float(m_nRows));
    countSpin(m_ColumnsEdit, 1, 100, "%3.0f", float(m_nColumns));
    sizeEdit(m_WidthEdit, m_nWidth);
    sizeEdit(m_HeightEdit, m_nHeight);
    // A given size is shown but cannot be edited, and the labels are greyed along with their
    // edits.
    for (int id : {kTableWidth, kTableWidthLabel, kTableHeight, kTableHeightLabel})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(!m_bSizeGiven);
    return TRUE;
}

void CTableDlg::OnOK()
{
    if (!entriesAreNumbers({&m_WidthEdit, &m_HeightEdit, &m_RowsEdit, &m_ColumnsEdit})) return;
    CDialog::OnOK();
    m_nWidth = m_WidthEdit.GetValue();
    m_nHeight = m_HeightEdit.GetValue();
    m_nRows = int(m_RowsEdit.GetPos());
    m_nColumns = int(m_ColumnsEdit.GetPos());
    // The size is written even when the caller gave it, so it becomes the starting size of the
    // next table dialog opened without one.
    SaveRegInt(kTableKey, "width", m_nWidth, 0);
    SaveRegInt(kTableKey, "height", m_nHeight, 0);
    SaveRegInt(kTableKey, "rows", m_nRows, 0);
    SaveRegInt(kTableKey, "columns", m_nColumns, 0);
}

CTextDlg::CTextDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CTextDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kTextWidth, m_WidthEdit);
    DDX_Control(pDX, kTextHeight, m_HeightEdit);
}

BOOL CTextDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    sizeEdit(m_WidthEdit, storedSize(kTextKey, "width"));
    sizeEdit(m_HeightEdit, storedSize(kTextKey, "height"));
    return TRUE;
}

// The check comes before the base call because that call closes the dialog; after it a bad entry
// could no longer be corrected.
void CTextDlg::OnOK()
{
    if (!entriesAreNumbers({&m_WidthEdit, &m_HeightEdit})) return;
    CDialog::OnOK();
    m_nWidth = m_WidthEdit.GetValue();
    m_nHeight = m_HeightEdit.GetValue();
    SaveRegInt(kTextKey, "width", m_nWidth, 0);
    SaveRegInt(kTextKey, "height", m_nHeight, 0);
}

// ---- Table cells ---------------------------------------------------------------------------------------

CAddCellsDlg::CAddCellsDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CAddCellsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kAddColumns, m_ColumnsEdit);
    DDX_Control(pDX, kAddRows, m_RowsEdit);
    // The two positions travel as button indexes from 0 to 2, or -1 when no button of the group is
    // checked.
    DDX_Radio(pDX, kAddColumnsPos, m_nColumnPos);
    DDX_Radio(pDX, kAddRowsPos, m_nRowPos);
}

BOOL CAddCellsDlg::OnInitDialog()
{
    // Three buttons a group: a stored place outside them (none checked, or
    // a value written by hand) is offered as the first.
    auto place = [](const char* name) {
        // The full int range is passed so that the test below alone decides: a stored 2 stays 2,
        // while -1 or 3 becomes 0.
        const int stored = LoadRegInt(kAddCellsKey, name, 0, INT_MIN, INT_MAX, 0);
        return stored >= 0 && stored <= 2 ? stored : 0;
    };
    // Both positions must be set before the base call, whose data exchange checks the matching
    // radio buttons. The counts wait until after it, since their edits have to be attached first.
    m_nColumnPos = place("column_x");
    m_nRowPos = place("row_x");
    CDialog::OnInitDialog();
    countSpin(m_ColumnsEdit, 0, 100, "%3.0f", float(LoadRegInt(kAddCellsKey, "column", 0, INT_MIN, INT_MAX, 0)));
    countSpin(m_RowsEdit, 0, 100, "%3.0f", float(LoadRegInt(kAddCellsKey, "row", 0, INT_MIN, INT_MAX, 0)));
    return TRUE;
}

void CAddCellsDlg::OnOK()
{
    if (!entriesAreNumbers({&m_RowsEdit, &m_ColumnsEdit})) return;
    CDialog::OnOK();
    m_nRows = int(m_RowsEdit.GetPos());
    m_nColumns = int(m_ColumnsEdit.GetPos());
    SaveRegInt(kAddCellsKey, "column", m_nColumns, 0);
    SaveRegInt(kAddCellsKey, "row", m_nRows, 0);
    // The positions need no reading of their own: the data exchange inside CDialog::OnOK has
    // already stored them in the members.
    SaveRegInt(kAddCellsKey, "column_x", m_nColumnPos, 0);
    SaveRegInt(kAddCellsKey, "row_x", m_nRowPos, 0);
}

CCellSizeDlg::CCellSizeDlg(int columnWidth, int rowHeight, CWnd* parent)
    : CDialog(IDD, parent), m_nColumnWidth(columnWidth), m_nRowHeight(rowHeight)
{}

void CCellSizeDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kColumnWidth, m_ColumnEdit);
    DDX_Control(pDX, kRowHeight, m_RowEdit);
}

BOOL CCellSizeDlg::OnInitDialog()
{
    // Both sizes come from the constructor and nothing is read from the registry, so the dialog
    // opens on the values its caller passed.
    CDialog::OnInitDialog();
    sizeEdit(m_RowEdit, m_nRowHeight);
    sizeEdit(m_ColumnEdit, m_nColumnWidth);
    focusWholeText(*this, m_ColumnEdit);
    return TRUE;
}

void CCellSizeDlg::OnOK()
{
    if (!entriesAreNumbers({&m_ColumnEdit, &m_RowEdit})) return;
    CDialog::OnOK();
    // The caller's starting values are overwritten only here, so after a cancel both members still
    // hold what was passed in.
    m_nColumnWidth = m_ColumnEdit.GetValue();
    m_nRowHeight = m_RowEdit.GetValue();
}
