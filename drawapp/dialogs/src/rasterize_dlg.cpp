// The Rasterize dialog (template 1829).
#include "dialogs/rasterize_dlg.h"

#include "kmf/runtime/reg_settings.h"

#include <initializer_list>

namespace {

constexpr const char* kRasterizeKey = "Dialogs\\Rasterize";
constexpr int kRasterBackgroundRadio = 1602, kRasterOneBit = 1604, kRasterTrueColor = 1605, kRasterFourBits = 1606,
              kRasterEightBits = 1607, kRasterCyan = 1608, kRasterQualityCombo = 1609, kRasterDpi150 = 1610,
              kRasterDpi75 = 1611, kRasterUserDefined = 1612, kRasterGreyCheck = 1613, kRasterBlack = 1614,
              kRasterKeepCheck = 1615, kRasterMagenta = 1616, kRasterFixedPalette = 1617, kRasterAdaptivePalette = 1618,
              kRasterRemapping = 1619, kRasterPattern = 1620, kRasterDiffusion = 1621, kRasterSeparationsCheck = 1622,
              kRasterUserDpiEdit = 1623, kRasterDpiLabel = 1624, kRasterYellow = 1625;

} // namespace

BEGIN_MESSAGE_MAP(CRasterizeDlg, CDialog)
ON_BN_CLICKED(kRasterSeparationsCheck, OnOptionChange)
ON_BN_CLICKED(kRasterDpi75, OnOptionChange)
ON_BN_CLICKED(kRasterDpi150, OnOptionChange)
ON_BN_CLICKED(kRasterUserDefined, OnOptionChange)
ON_BN_CLICKED(kRasterTrueColor, OnOptionChange)
ON_BN_CLICKED(kRasterEightBits, OnOptionChange)
ON_BN_CLICKED(kRasterFourBits, OnOptionChange)
ON_BN_CLICKED(kRasterOneBit, OnOptionChange)
ON_BN_CLICKED(kRasterGreyCheck, OnOptionChange)
END_MESSAGE_MAP()

CRasterizeDlg::CRasterizeDlg(CWnd* parent) : CDialog(IDD, parent) {}

// Runs on every UpdateData call: from the members into the controls when the dialog opens, and
// back again on each option click and on OK. m_nUserDpi takes no part here, so OnInitDialog and
// OnOK move that number by hand.
void CRasterizeDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kRasterGreyCheck, m_GreyCheck);
    const int dithering[] = {kRasterRemapping, kRasterPattern, kRasterDiffusion};
    for (int i = 0; i < 3; ++i) DDX_Control(pDX, dithering[i], m_Dithering[i]);
    DDX_Control(pDX, kRasterFixedPalette, m_Palette[0]);
    DDX_Control(pDX, kRasterAdaptivePalette, m_Palette[1]);
    DDX_Control(pDX, kRasterBackgroundRadio, m_Background);
    DDX_Control(pDX, kRasterDpiLabel, m_DpiLabel);
    DDX_Control(pDX, kRasterUserDpiEdit, m_UserDpiEdit);
    const int separation[] = {kRasterCyan, kRasterMagenta, kRasterYellow, kRasterBlack};
    for (int i = 0; i < 4; ++i) DDX_Control(pDX, separation[i], m_Separation[i]);
    // The radio groups start at the first button of each group in the template.
    DDX_Radio(pDX, kRasterTrueColor, m_nDepth);
    // DDX_Radio stores the zero-based position within the group, not a control id, or -1 when no
    // button is checked. Reordering the buttons in the template would therefore change the meaning
    // of the saved numbers.
    DDX_Radio(pDX, kRasterDpi75, m_nResolution);
    DDX_Radio(pDX, kRasterCyan, m_nSeparation);
    DDX_Check(pDX, kRasterKeepCheck, m_bKeepObjects);
    DDX_Check(pDX, kRasterSeparationsCheck, m_bUseSeparation);
    DDX_CBIndex(pDX, kRasterQualityCombo, m_nQuality);
    DDX_Radio(pDX, kRasterRemapping, m_nDithering);
    DDX_Radio(pDX, kRasterFixedPalette, m_nPalette);
    DDX_Check(pDX, kRasterGreyCheck, m_bGreyScale);
    DDX_Radio(pDX, kRasterBackgroundRadio, m_nBackground);
}

// The members are filled from the registry before the base call, because CDialog::OnInitDialog is
// what copies them into the controls. Values loaded after it would not show.
BOOL CRasterizeDlg::OnInitDialog()
{
    m_nDepth = LoadRegInt(kRasterizeKey, "BPP", 0, 0, 3, 0);
    m_nResolution = LoadRegInt(kRasterizeKey, "DPI", 0, 0, 2, 0);
    m_nSeparation = LoadRegInt(kRasterizeKey, "Separation type", 0, 0, 3, 0);
    m_bKeepObjects = LoadRegBOOL(kRasterizeKey, "Keep objects", 0, 0) ? 1 : 0;
    m_bUseSeparation = LoadRegBOOL(kRasterizeKey, "Use separation", 0, 0) ? 1 : 0;
    m_nQuality = LoadRegInt(kRasterizeKey, "Redrawing quality", 5, 0, 5, 0);
    // The limits 1 and 999 are repeated in SetSpinRange below, so the two places have to change
    // together.
    m_nUserDpi = LoadRegInt(kRasterizeKey, "User DPI", 300, 1, 999, 0);
    m_nDithering = LoadRegInt(kRasterizeKey, "Remap", 2, 0, 2, 0);
    m_nPalette = LoadRegInt(kRasterizeKey, "Palette", 1, 0, 1, 0);
    m_bGreyScale = LoadRegBOOL(kRasterizeKey, "Grayscale", 0, 0) ? 1 : 0;
    m_nBackground = LoadRegInt(kRasterizeKey, "Background", 0, 0, 1, 0);
    CDialog::OnInitDialog();
    // m_UserDpiEdit is attached to its window by DDX_Control during the base call, so it can be
    // set up only from here on.
    m_UserDpiEdit.SetSpinRange(1, 999, 1, 0, FALSE);
    m_UserDpiEdit.SetFormat("%3.0f");
    m_UserDpiEdit.SetPos(float(m_nUserDpi));
    updateEnabling();
    return TRUE;
}

// Reads the controls first, so the enabling follows what is on screen. The members therefore
// change on each click, even if the dialog is later cancelled; only OnOK writes them to the
// registry.
void CRasterizeDlg::updateEnabling()
{
    UpdateData(TRUE);
    for (CButton& b : m_Separation) b.EnableWindow(m_bUseSeparation);
    // Position 2 is the third button of the group that starts at kRasterDpi75.
    const BOOL user = m_nResolution == 2;
    m_DpiLabel.EnableWindow(user);
    m_UserDpiEdit.EnableWindow(user);
    m_GreyCheck.EnableWindow(m_nDepth == 1);
    // Dithering and palette choices apply at depths 2 and 3, and at depth 1 unless grey scale is
    // checked. For example, depth 1 with the check set gives FALSE, depth 2 with it set still
    // gives TRUE, and depth 0 gives FALSE.
    const BOOL reduce = m_nDepth == 2 || m_nDepth == 3 || (m_nDepth == 1 && !m_bGreyScale);
    for (CButton& b : m_Dithering) b.EnableWindow(reduce);
    for (CButton& b : m_Palette) b.EnableWindow(reduce);
}

void CRasterizeDlg::OnOptionChange()
{
    updateEnabling();
}

// A failed exchange leaves the dialog open with nothing saved. Choices in disabled controls are
// saved too, so they come back when their option is turned on again.
void CRasterizeDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    // The cast drops any fraction, so 299.9 would be kept as 299.
    m_nUserDpi = int(m_UserDpiEdit.GetPos());
    // The value names have to match those in OnInitDialog letter for letter, or a setting would
    // not be found again.
    SaveRegInt(kRasterizeKey, "BPP", m_nDepth, 0);
    SaveRegInt(kRasterizeKey, "DPI", m_nResolution, 0);
    SaveRegInt(kRasterizeKey, "Separation type", m_nSeparation, 0);
    SaveRegBOOL(kRasterizeKey, "Keep objects", m_bKeepObjects, 0);
    SaveRegBOOL(kRasterizeKey, "Use separation", m_bUseSeparation, 0);
    SaveRegInt(kRasterizeKey, "Redrawing quality", m_nQuality, 0);
    SaveRegInt(kRasterizeKey, "User DPI", m_nUserDpi, 0);
    SaveRegInt(kRasterizeKey, "Remap", m_nDithering, 0);
    SaveRegInt(kRasterizeKey, "Palette", m_nPalette, 0);
    SaveRegBOOL(kRasterizeKey, "Grayscale", m_bGreyScale, 0);
    SaveRegInt(kRasterizeKey, "Background", m_nBackground, 0);
    EndDialog(IDOK);
}
