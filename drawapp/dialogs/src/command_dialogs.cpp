// Multiple Copy, Multiple Copy on Curve, Font Substitution and Layer
// Properties.
#include "dialogs/command_dialogs.h"

#include "dialogs/color_questions.h"

#include "kbl32c.h"
#include "kmf/runtime/reg_settings.h"
#include "mfc/app.h"

namespace {

// Runs the small modal dialogs behind several drawing commands, and the notices box. Those that
// return something fill their controls in OnInitDialog and leave the answer in members by the time
// OnOK has run, for the caller to read after DoModal. The two copy dialogs also keep their choices
// in the settings for the next opening. The blend dialog works differently: the ramp control holds
// the colours while the dialog is open, the buttons only pass orders to it, and OnOK turns its
// list into an array.
constexpr int kHorEdit = 1112, kVertEdit = 1113, kXEdit = 1114, kYEdit = 1115;
constexpr int kCopiesEdit = 1431, kOppositeCheck = 1432, kRotateCheck = 1433;
constexpr int kFontList = 1261;
constexpr int kNoticeLabel = 1690;
constexpr int kNoticeLimit = 1023;
constexpr UINT kOldFont = 1981, kNewFont = 1980;
constexpr int kLockedCheck = 1404, kLayerName = 1405, kPrintableCheck = 1406, kVisibleCheck = 1407;
constexpr UINT kProgramName = 100, kEnterLayerName = 1855;
constexpr int kBlendAdd = 1423, kBlendColor = 1424, kBlendRemove = 1425, kBlendRemoveAll = 1426;
constexpr int kBlendRamp = 1427, kBlendPosition = 1428, kBlendColorLabel = 1429, kBlendPositionLabel = 1430;
constexpr const char* kArrayKey = "Dialogs\\ArrayCopy";
constexpr const char* kCurveKey = "Dialogs\\MultiCopy";

// Uses WM_NEXTDLGCTL rather than SetFocus so that the dialog manager also keeps its default button
// right. TRUE says that the first parameter is a window handle, not a direction.
void focusAllSelected(CDialog& dialog, CEdit& edit)
{
    edit.SetSel(0, -1);
    edit.SendMessage(EM_SCROLLCARET, 0, 0);
    dialog.SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit.m_hWnd), TRUE);
}

// The range is set before the value, so that the value meets the right limits. The format pads to
// three places without decimals: 3 shows as "  3".
void setCount(CSpinEdit& edit, float maximum, int value)
{
    edit.SetSpinRange(1, maximum, 1, 0, FALSE);
    edit.SetFormat("%3.0f");
    edit.SetPos(float(value));
}

} // namespace

CMultipleCopyDlg::CMultipleCopyDlg(CWnd* parent, int xOffset, int yOffset)
    : CDialog(IDD, parent), m_nXOffset(xOffset), m_nYOffset(yOffset)
{}

void CMultipleCopyDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kHorEdit, m_HorEdit);
    DDX_Control(pDX, kVertEdit, m_VertEdit);
    DDX_Control(pDX, kXEdit, m_XEdit);
    DDX_Control(pDX, kYEdit, m_YEdit);
}

BOOL CMultipleCopyDlg::OnInitDialog()
{
    // The limits 1 and 100 match the spin range that setCount gets below; change them together.
    m_nHor = LoadRegInt(kArrayKey, "x", 3, 1, 100, 0);
    m_nVert = LoadRegInt(kArrayKey, "y", 3, 1, 100, 0);
    CDialog::OnInitDialog();
    m_XEdit.SetUnitType(UNITTYPE_SIZE);
    m_YEdit.SetUnitType(UNITTYPE_SIZE);
    m_XEdit.SetValue(m_nXOffset);
    m_YEdit.SetValue(m_nYOffset);
    setCount(m_HorEdit, 100, m_nHor);
    setCount(m_VertEdit, 100, m_nVert);
    focusAllSelected(*this, m_HorEdit);
    return FALSE; // the focus is set here
}

void CMultipleCopyDlg::OnOK()
{
    // Ending a modal dialog only asks its loop to stop, so the edits still exist and can be read
    // after this call.
    CDialog::OnOK();
    m_nHor = int(m_HorEdit.GetPos());
    m_nVert = int(m_VertEdit.GetPos());
    m_nXOffset = m_XEdit.GetValue();
    m_nYOffset = m_YEdit.GetValue();
    // Only the counts are remembered; the offsets come from the caller through the constructor at
    // each opening.
    SaveRegInt(kArrayKey, "x", m_nHor, 0);
    SaveRegInt(kArrayKey, "y", m_nVert, 0);
}

BEGIN_MESSAGE_MAP(CCopyOnCurveDlg, CDialog)
ON_BN_CLICKED(kRotateCheck, OnRotate)
END_MESSAGE_MAP()

CCopyOnCurveDlg::CCopyOnCurveDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CCopyOnCurveDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kCopiesEdit, m_CountEdit);
    DDX_Control(pDX, kOppositeCheck, m_OppositeCheck);
    DDX_Check(pDX, kRotateCheck, m_bRotate);
    DDX_Check(pDX, kOppositeCheck, m_bOpposite);
}

BOOL CCopyOnCurveDlg::OnInitDialog()
{
    // Loaded before the base call, because that call runs DoDataExchange, which copies both flags
    // into the check boxes. Loaded later, the boxes would show the old member values.
    m_nCount = LoadRegInt(kCurveKey, "count", 10, 1, 999, 0);
    m_bRotate = LoadRegBOOL(kCurveKey, "rotate", 1, 0);
    m_bOpposite = LoadRegBOOL(kCurveKey, "reverse", 0, 0);
    CDialog::OnInitDialog();
    m_OppositeCheck.EnableWindow(m_bRotate);
    setCount(m_CountEdit, 999, m_nCount);
    focusAllSelected(*this, m_CountEdit);
    return FALSE; // the focus is set here
}

void CCopyOnCurveDlg::OnRotate()
{
    // Fetches the new tick into m_bRotate, on which the other box depends. Disabling that box does
    // not clear it, so m_bOpposite can be set while m_bRotate is 0, and OnOK saves it so.
    UpdateData(TRUE);
    m_OppositeCheck.EnableWindow(m_bRotate);
}

void CCopyOnCurveDlg::OnOK()
{
    CDialog::OnOK();
    m_nCount = int(m_CountEdit.GetPos());
    SaveRegInt(kCurveKey, "count", m_nCount, 0);
    SaveRegBOOL(kCurveKey, "rotate", m_bRotate, 0);
    SaveRegBOOL(kCurveKey, "reverse", m_bOpposite, 0);
}

// A bar ends a name rather than separating two, so text after the last bar is dropped, and so is a
// last name without a partner. "A|B|C|D|" gives (A,B) and (C,D), "A|B|C|" gives only (A,B), and
// "A|B" gives nothing because B has no bar. Empty names between bars are kept.
std::vector<std::pair<std::string, std::string>> SplitFontPairs(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    if (text.size() <= 1) return pairs;
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
        names.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    for (size_t i = 0; i + 1 < names.size(); i += 2) pairs.emplace_back(names[i], names[i + 1]);
    return pairs;
}

CFontSubstitutionDlg::CFontSubstitutionDlg(CWnd* parent, const char* pairs)
    : CDialog(IDD, parent), m_strPairs(pairs ? pairs : "")
{}

void CFontSubstitutionDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kFontList, m_List);
}

BOOL CFontSubstitutionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Stands in for the list's width if the control is not attached.
    int width = 200;
    if (m_List.m_hWnd) {
        CRect client;
        m_List.GetClientRect(&client);
        width = client.Width();
    }
    CString oldFont, newFont;
    oldFont.LoadString(kOldFont);
    newFont.LoadString(kNewFont);
    m_List.InsertColumn(0, oldFont, LVCFMT_LEFT, width / 2);
    // The second column takes the odd pixel: a width of 201 splits into 100 and 101, so the
    // columns fill the list exactly.
    m_List.InsertColumn(1, newFont, LVCFMT_LEFT, (width + 1) / 2);
    int row = 0;
    for (const auto& [from, to] : SplitFontPairs(m_strPairs)) {
        // The second column is set through the index the list returns, which need not be the row
        // asked for if the list sorts its items.
        const int at = m_List.InsertItem(row++, from.c_str());
        m_List.SetItemText(at, 1, to.c_str());
    }
    return TRUE;
}

CLayerPropertiesDlg::CLayerPropertiesDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CLayerPropertiesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kLayerName, m_NameEdit);
    DDX_Text(pDX, kLayerName, m_strName);
    DDX_Check(pDX, kVisibleCheck, m_bVisible);
    DDX_Check(pDX, kLockedCheck, m_bLocked);
    DDX_Check(pDX, kPrintableCheck, m_bPrintable);
}

void CLayerPropertiesDlg::OnOK()
{
    // The base OnOK is not called, as it would close the dialog before the name is checked. An
    // empty name brings a warning and puts the focus back in the name field, and the dialog stays
    // open.
    if (!UpdateData(TRUE)) return;
    if (!m_strName.IsEmpty()) {
        EndDialog(IDOK);
        return;
    }
    CString text, caption;
    text.LoadString(kEnterLayerName);
    caption.LoadString(kProgramName);
    ::MessageBoxA(m_hWnd, text, caption, MB_OK | MB_ICONWARNING);
    m_NameEdit.SetFocus();
}

CNoticesDlg::CNoticesDlg(CWnd* parent) : CDialog(IDD, parent) {}

BOOL CNoticesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    char notice[kNoticeLimit + 1] = {};
    KBLSupportGifLicenseText(notice, kNoticeLimit);
    // The buffer is one byte larger than the limit passed, and the last byte is set here, so the
    // text ends even if the call fills all it was given.
    notice[kNoticeLimit] = '\0';
    SetDlgItemText(kNoticeLabel, notice);
    return TRUE;
}

BEGIN_MESSAGE_MAP(CDefineBlendColorsDlg, CDialog)
ON_BN_CLICKED(kBlendAdd, OnAdd)
ON_BN_CLICKED(kBlendRemove, OnRemove)
ON_BN_CLICKED(kBlendRemoveAll, OnRemoveAll)
ON_BN_CLICKED(kBlendColor, OnColor)
ON_EN_CHANGE(kBlendPosition, OnPosition)
END_MESSAGE_MAP()

CDefineBlendColorsDlg::CDefineBlendColorsDlg(CWnd* parent, const BlendColorEntry* entries, int count)
    : CDialog(IDD, parent)
{
    // The entries are copied, so the caller's array is not read after construction; a null array
    // gives an empty start list.
    for (int i = 0; entries && i < count; ++i) m_Input.push_back(tagCOLORSTOP{entries[i].color, entries[i].position});
}

CDefineBlendColorsDlg::~CDefineBlendColorsDlg()
{
    delete[] m_pResult;
}

// The array stays the dialog's own: the pointer holds until the next OnOK or the destructor, so a
// caller must copy what it wants to keep longer.
const BlendColorEntry* CDefineBlendColorsDlg::GetResult(int* count) const
{
    if (count) *count = m_nResult;
    return m_pResult;
}

void CDefineBlendColorsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kBlendColor, m_ColorButton);
    DDX_Control(pDX, kBlendPosition, m_PositionEdit);
}

BOOL CDefineBlendColorsDlg::OnInitDialog()
{
    // Writing to the position edit sends EN_CHANGE, which would take OnPosition to the ramp before
    // Attach has run. The flag holds it off until everything is connected.
    m_bInitializing = TRUE;
    CDialog::OnInitDialog();
    m_ColorButton.SetColor(CColor(DWORD(RGB(128, 128, 128))), FALSE);
    m_PositionEdit.SetSpinRange(1, 99, 1, 0, FALSE);
    m_PositionEdit.SetFormat("%3.0f");
    // 0 below the range says "no entry active" until the ramp writes one;
    // the spin itself would show its minimum.
    m_PositionEdit.SetPos(0);
    m_PositionEdit.SetWindowText("  0");
    m_Ramp.SubclassDlgItem(kBlendRamp, this);
    m_Ramp.Attach(m_Input.data(), int(m_Input.size()), &m_PositionEdit, GetDlgItem(kBlendPositionLabel), &m_ColorButton,
                  GetDlgItem(kBlendColorLabel), GetDlgItem(kBlendRemove), GetDlgItem(kBlendRemoveAll));
    m_bInitializing = FALSE;
    return TRUE;
}

void CDefineBlendColorsDlg::OnAdd()
{
    m_Ramp.AddColor();
}

void CDefineBlendColorsDlg::OnRemove()
{
    m_Ramp.RemoveActiveColor();
}

void CDefineBlendColorsDlg::OnRemoveAll()
{
    m_Ramp.RemoveAllColors();
}

void CDefineBlendColorsDlg::OnColor()
{
    CColor colour;
    // With FALSE the question is the colour popup, which does not use the current colour passed
    // here. A cancel or the no-colour cell leaves both button and ramp as they were.
    if (!AskFillColor(this, FALSE, m_ColorButton.GetColor(), &colour)) return;
    m_ColorButton.SetColor(colour, FALSE);
    m_ColorButton.Invalidate();
    m_Ramp.SetActiveColor(colour);
}

void CDefineBlendColorsDlg::OnPosition()
{
    // EN_CHANGE comes with each keystroke, so typing 45 moves the active entry for 4 first and
    // then for 45. Without its spin the edit is not ready to be read.
    if (m_bInitializing || !m_PositionEdit.Spin()) return;
    m_Ramp.SetActivePosition(int(m_PositionEdit.GetPos()));
}

void CDefineBlendColorsDlg::OnOK()
{
    CBlendColorList* list = m_Ramp.List();
    const int count = list ? int(list->GetCount()) : 0;
    // A result from an earlier OnOK is freed first. At least one zeroed entry is allocated, so the
    // pointer is not null even for an empty list; the count tells the two cases apart.
    delete[] m_pResult;
    m_pResult = new BlendColorEntry[size_t(count > 0 ? count : 1)]();
    m_nResult = count;
    for (int i = 0; i < count; ++i) {
        CBlendColorList::Entry& e = list->GetColors()[i];
        tagCOLORDATALITE lite{};
        e.color.GetCDLite(&lite);
        m_pResult[i].color.nType = INT(lite.type);
        m_pResult[i].color.crValue = lite.value;
        // The result carries the palette's number, not the palette pointer, and 0 for a colour
        // without a palette.
        m_pResult[i].color.dwPalette = lite.palette ? e.color.GetPaletteNumber() : 0;
        // The ramp counts positions in hundredths and the result in fractions: 45 becomes 0.45.
        m_pResult[i].position = float(e.position) / 100.0f;
    }
    CDialog::OnOK();
}
