// The Fractal Fill dialog (template 1776).
#include "dialogs/fractal_fill_dlg.h"

#include "dialogs/select_color_dlg.h"

#include "kbl32c.h"
#include "kmf/render/bitmap_helpers.h"
#include "kmf/runtime/reg_settings.h"
#include "win/kernel.h"

#include "wait_cursor.h"

#include <cstdlib>

namespace {

// Lets the user design a fractal texture: a colour ramp with movable stops colours a random plasma
// image, and a preview shows the result. The constructor copies the given fill into m_pWork, which
// the ramp and the preview are then both handed. Button handlers pass their changes to m_Ramp,
// while only compute() builds a new texture and recolours it from the ramp. The texture belongs to
// the dialog and m_pWork merely refers to it, so both last only as long as the dialog object.
constexpr int kAddStop = 1265;
constexpr int kActiveStopColor = 1266;
constexpr int kActiveStopLabel = 1267;
constexpr int kRemoveStop = 1268;
constexpr int kRemoveAllStops = 1269;
constexpr int kEndStopColor = 1270;
constexpr int kStopRamp = 1271;
constexpr int kGenerateNew = 1272;
constexpr int kOptimize = 1273;
constexpr int kStopPosition = 1274;
constexpr int kStopPositionLabel = 1275;
constexpr int kFractalPreview = 1276;
constexpr int kRecalculate = 1277;
constexpr int kLowRadio = 1278;
constexpr int kStartStopColor = 1281;
constexpr const char* kFractalKey = "Dialogs\\Fractal";
constexpr int kRampOfFractalDialog = 1;
constexpr unsigned char kRoughness = 255;

} // namespace

BEGIN_MESSAGE_MAP(CFractalFillDlg, CDialog)
ON_BN_CLICKED(kGenerateNew, OnGenerateNew)
ON_BN_CLICKED(kRecalculate, OnRecalculate)
ON_BN_CLICKED(kAddStop, OnAdd)
ON_BN_CLICKED(kRemoveStop, OnRemove)
ON_BN_CLICKED(kRemoveAllStops, OnRemoveAll)
ON_EN_CHANGE(kStopPosition, OnPosition)
ON_BN_CLICKED(kStartStopColor, OnStartColor)
ON_BN_CLICKED(kEndStopColor, OnEndColor)
ON_BN_CLICKED(kActiveStopColor, OnActiveColor)
END_MESSAGE_MAP()

CFractalFillDlg::CFractalFillDlg(CWnd* parent, const CFillValue* source)
    : CDialog(IDD, parent), m_pWork(source ? new CFillValue(*source) : new CFillValue)
{
    // A ramp needs both ends: with fewer than two stops, white at 0 and black at 100 replace
    // whatever was there. OnInitDialog relies on this when it reads the first and the last stop.
    if (m_pWork->GetStopCount() < 2) {
        m_pWork->ClearStops();
        m_pWork->InsertStop(CColor(DWORD(RGB(255, 255, 255))), 0, TRUE);
        m_pWork->InsertStop(CColor(DWORD(RGB(0, 0, 0))), 100, TRUE);
    }
    m_pWork->m_nType = FILL_BITMAP;
    m_pWork->SetBitmap(0);
    newSeed();
}

CFractalFillDlg::~CFractalFillDlg()
{
    if (m_hTexture) KBLDeleteImage(m_hTexture);
    // The picture reference is the dialog's image, never the value's own.
    m_pWork->m_hBitmap = 0;
    delete m_pWork;
}

void CFractalFillDlg::newSeed()
{
    // Integer division makes the seed: 1000 / 255 gives 3, and the top value 32767 / 255 gives
    // 128.
    std::srand(unsigned(::GetTickCount()));
    // Random numbers of 0-32767 divided by 255: a seed of 0-128.
    m_nSeed = (std::rand() % 32768) / 255;
}

void CFractalFillDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, kOptimize, m_bOptimize);
    DDX_Radio(pDX, kLowRadio, m_nResolution);
}

BOOL CFractalFillDlg::OnInitDialog()
{
    // The settings are loaded before the base call because CDialog::OnInitDialog moves the members
    // into the controls.
    m_bOptimize = LoadRegInt(kFractalKey, "optimize", 0, 0, 1, 0);
    m_nResolution = LoadRegInt(kFractalKey, "resolution", 1, 0, 2, 0);
    CDialog::OnInitDialog();
    m_StartButton.SubclassDlgItem(kStartStopColor, this);
    m_EndButton.SubclassDlgItem(kEndStopColor, this);
    m_ActiveButton.SubclassDlgItem(kActiveStopColor, this);
    m_PositionEdit.SubclassDlgItem(kStopPosition, this);
    m_Ramp.SubclassDlgItem(kStopRamp, this);
    m_Preview.SubclassDlgItem(kFractalPreview, this);
    m_StartButton.SetColor(m_pWork->GetStops()[0].color, FALSE);
    m_EndButton.SetColor(m_pWork->GetStops()[m_pWork->GetStopCount() - 1].color, FALSE);
    m_ActiveButton.SetColor(CColor(DWORD(RGB(128, 128, 128))), FALSE);
    m_PositionEdit.SetSpinRange(1, 99, 1, 0, FALSE);
    m_PositionEdit.SetFormat("%3.0f");
    m_PositionEdit.SetPos(0);
    // The preview changes only when a texture is computed.
    m_Ramp.m_pStartButton = &m_StartButton;
    // The ramp gets m_pWork itself, not a copy, together with the controls that belong to the
    // active stop.
    m_Ramp.Attach(m_pWork, &m_PositionEdit, GetDlgItem(kStopPositionLabel), &m_ActiveButton,
                  GetDlgItem(kActiveStopLabel), GetDlgItem(kRemoveStop), GetDlgItem(kRemoveAllStops),
                  kRampOfFractalDialog);
    m_Ramp.m_bTransparency = 0;
    m_Preview.SetFill(m_pWork, nullptr, nullptr, nullptr, TRUE);
    UpdateData(FALSE);
    return TRUE;
}

void CFractalFillDlg::compute()
{
    UpdateData(TRUE);
    // The radio index is -1 when no button of the group is checked; the middle value 1 then stands
    // in.
    const int size = SizeOfResolution(m_nResolution < 0 ? 1 : m_nResolution);
    WaitCursor wait;
    // The reference in m_pWork is cleared before the image is deleted, so the value does not keep
    // a dead handle if creating the next one fails.
    if (m_hTexture) {
        m_pWork->m_hBitmap = 0;
        KBLDeleteImage(m_hTexture);
        m_hTexture = 0;
    }
    m_hTexture = KITCreatePlasma(short(size), short(size), m_bOptimize, kRoughness, m_nSeed);
    if (m_hTexture) {
        // Palette index 0-255 becomes a ramp position of 0-100: index 51 reads the colour at 20,
        // index 255 the one at 100.
        for (int i = 0; i < 256; ++i) KBLSetColorToPalette(m_hTexture, i, m_Ramp.GetColorAt(float(i) / 2.55f));
        KBLFillDIBColorTable(m_hTexture);
    }
    m_pWork->m_hBitmap = m_hTexture;
    m_Preview.Invalidate();
}

void CFractalFillDlg::OnGenerateNew()
{
    newSeed();
    compute();
}

void CFractalFillDlg::OnRecalculate()
{
    // The seed stays, so changed colours or options are applied with the same random start;
    // OnGenerateNew draws a new seed first.
    compute();
}

void CFractalFillDlg::OnAdd()
{
    m_Ramp.AddStop();
}

void CFractalFillDlg::OnRemove()
{
    m_Ramp.RemoveActiveStop();
}

void CFractalFillDlg::OnRemoveAll()
{
    m_Ramp.RemoveAllStops();
}

void CFractalFillDlg::OnPosition()
{
    // The ramp is left alone unless Spin() reports success.
    if (!m_PositionEdit.Spin()) return;
    m_Ramp.SetActivePosition(int(m_PositionEdit.GetPos()));
}

BOOL CFractalFillDlg::ask(CColorButton& button, CColor* colour)
{
    // Always a colour, also for a transparency's texture.
    CSelectColorDlg dlg(this);
    // On cancel, or without a colour, neither the button nor *colour changes, and the FALSE result
    // keeps the calling handler from touching the ramp.
    if (dlg.DoModal() != IDOK || !dlg.GetColor()) return FALSE;
    *colour = CColor(DWORD(*dlg.GetColor()));
    button.SetColor(*colour, FALSE);
    button.Invalidate();
    return TRUE;
}

void CFractalFillDlg::OnStartColor()
{
    CColor colour;
    if (ask(m_StartButton, &colour)) m_Ramp.SetStartColor(colour);
}

void CFractalFillDlg::OnEndColor()
{
    CColor colour;
    if (ask(m_EndButton, &colour)) m_Ramp.SetEndColor(colour);
}

void CFractalFillDlg::OnActiveColor()
{
    CColor colour;
    if (ask(m_ActiveButton, &colour)) m_Ramp.SetActiveColor(colour);
}

void CFractalFillDlg::OnOK()
{
    // A failed transfer keeps the dialog open and saves nothing.
    if (!UpdateData(TRUE)) return;
    SaveRegInt(kFractalKey, "optimize", m_bOptimize, 0);
    SaveRegInt(kFractalKey, "resolution", m_nResolution, 0);
    EndDialog(IDOK);
}
