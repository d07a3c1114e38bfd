// The No Fill, Solid Fill and Bitmap Fill pages (templates 1778, 1779, 1775).
#include "dialogs/fill_pages.h"

#include "dialogs/color_questions.h"
#include "dialogs/fractal_fill_dlg.h"

#include "wait_cursor.h"

#include "kbl32c.h"
#include "kmf/runtime/file_dialogs.h"
#include "mfc/app.h"

#include <cmath>
#include <utility>
#include <string>

namespace {

constexpr int kSolidPreview = 1253;
constexpr int kSolidColor = 1252;

constexpr int kFromClipboard = 1119;
constexpr int kFromFractal = 1120;
constexpr int kTileWidth = 1121;
constexpr int kLoadFile = 1122;
constexpr int kBitmapPreview = 1123;
constexpr int kKeepProportions = 1124;
constexpr int kWidthLabel = 1125;
constexpr int kHeightLabel = 1126;
constexpr int kTileGroup = 1127;
constexpr int kTile = 1128;
constexpr int kTileHeight = 1129;
constexpr int kTileSizeType = 8; // 1000 to 1000000 micrometres

constexpr UINT kOpenBitmapTitle = 1909; // "Open Bitmap File"
constexpr UINT kNoBitmap = 1915;        // "There is no bitmap in the clipboard."
constexpr DWORD kOpenFlags = 0x48;

// Rounds to the nearest integer with halves going up: 2.5 becomes 3 and -2.5 becomes -2.
int roundHalf(double v)
{
    return int(std::floor(v + 0.5));
}

} // namespace

// ---- solid fill ----

BEGIN_MESSAGE_MAP(CSolidFillPage, CPropertyPage)
ON_BN_CLICKED(kSolidColor, OnColor)
END_MESSAGE_MAP()

void CSolidFillPage::SetFillValue(CFillValue* fill, BOOL mode)
{
    // The page keeps the pointer and edits the object in place, so it must outlive the page. It
    // has to be set before OnInitDialog, which loads the controls from it.
    m_pFill = fill;
    m_bFillMode = mode;
}

BOOL CSolidFillPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_Preview.SubclassDlgItem(kSolidPreview, this);
    m_ColorButton.SubclassDlgItem(kSolidColor, this);
    if (m_pFill) {
        // The negated mode plays the part that m_bTransparency has in the gradient and bitmap
        // pages, while the preview takes the mode itself.
        m_ColorButton.SetColor(m_pFill->m_Color, !m_bFillMode);
        m_Preview.SetFill(m_pFill, nullptr, nullptr, nullptr, m_bFillMode);
    }
    return TRUE;
}

void CSolidFillPage::OnColor()
{
    if (!m_pFill) return;
    CColor chosen;
    if (!AskFillColor(this, !m_bFillMode, m_ColorButton.GetColor(), &chosen)) return;
    m_ColorButton.SetColor(chosen, !m_bFillMode);
    // The preview was given this same fill object, so storing the colour and invalidating is all
    // it needs.
    m_pFill->m_Color = chosen;
    m_ColorButton.Invalidate();
    m_Preview.Invalidate();
}

// ---- gradient fill ----

namespace {

constexpr int kGradAdd = 1238;
constexpr int kAngleEdit = 1239;
constexpr int kAngleLabel = 1240;
constexpr int kCenterGroup = 1241;
constexpr int kActiveColor = 1242;
constexpr int kGradRemove = 1243;
constexpr int kGradRemoveAll = 1244;
constexpr int kEndColor = 1245;
constexpr int kRamp = 1246;
constexpr int kCenterXEdit = 1247;
constexpr int kCenterXLabel = 1248;
constexpr int kPositionEdit = 1249;
constexpr int kGradPreview = 1250;
constexpr int kStartColor = 1254;
constexpr int kStepsEdit = 1255;
constexpr int kTransform = 1256;
constexpr int kCenterYEdit = 1258;
constexpr int kCenterYLabel = 1259;
constexpr int kActiveLabel = 1691;
constexpr int kPositionLabel = 1692;
constexpr int kRampOfGradientPage = 0;
// CGradPage::ask treats a colour of this type as no choice.
constexpr int kNoColorModel = 99;

// Range and format come before the value so that it is shown under the right limits. SetPos can
// raise EN_CHANGE, so the caller sets m_bInitializing first.
void spin(CSpinEdit& edit, float minimum, float maximum, const char* format, float value)
{
    edit.SetSpinRange(minimum, maximum, 1, 0, FALSE);
    edit.SetFormat(format);
    edit.SetPos(value);
}

} // namespace

BEGIN_MESSAGE_MAP(CGradPage, CPropertyPage)
ON_EN_CHANGE(kCenterXEdit, OnCenterX)
ON_EN_CHANGE(kCenterYEdit, OnCenterY)
ON_EN_CHANGE(kAngleEdit, OnAngle)
ON_EN_CHANGE(kStepsEdit, OnSteps)
ON_EN_CHANGE(kPositionEdit, OnPosition)
ON_BN_CLICKED(kGradAdd, OnAdd)
ON_BN_CLICKED(kGradRemove, OnRemove)
ON_BN_CLICKED(kGradRemoveAll, OnRemoveAll)
ON_BN_CLICKED(kTransform, OnTransform)
ON_BN_CLICKED(kStartColor, OnStartColor)
ON_BN_CLICKED(kEndColor, OnEndColor)
ON_BN_CLICKED(kActiveColor, OnActiveColor)
END_MESSAGE_MAP()

CGradPage::CGradPage() : CPropertyPage(IDD) {}

void CGradPage::SetFillValue(CFillValue* fill, BOOL mode)
{
    m_pFill = fill;
    m_bTransparency = !mode;
}

void CGradPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, kTransform, m_bTransform);
}

BOOL CGradPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // The edit boxes are attached by hand here, not in DoDataExchange, and must be attached before
    // spin() or the ramp uses them.
    for (auto [edit, id] : {std::pair{&m_CenterXEdit, kCenterXEdit}, std::pair{&m_CenterYEdit, kCenterYEdit},
                            std::pair{&m_AngleEdit, kAngleEdit}, std::pair{&m_StepsEdit, kStepsEdit},
                            std::pair{&m_PositionEdit, kPositionEdit}})
        edit->SubclassDlgItem(id, this);
    m_StartButton.SubclassDlgItem(kStartColor, this);
    m_EndButton.SubclassDlgItem(kEndColor, this);
    m_ActiveButton.SubclassDlgItem(kActiveColor, this);
    m_Ramp.SubclassDlgItem(kRamp, this);
    m_Preview.SubclassDlgItem(kGradPreview, this);
    if (!m_pFill) return TRUE;
    CFillValue& v = *m_pFill;
    // A gradient needs its two end stops.
    if (v.GetStopCount() < 2) {
        // This writes to the caller's fill as soon as the page opens. A single existing stop is
        // dropped too, and the result is white at 0 and black at 100.
        v.ClearStops();
        v.InsertStop(CColor(DWORD(RGB(255, 255, 255))), 0, TRUE);
        v.InsertStop(CColor(DWORD(RGB(0, 0, 0))), 100, TRUE);
    }
    // At least two stops exist by now, so the first and last entries are different stops and both
    // indexes are valid.
    m_StartButton.SetColor(v.GetStops()[0].color, m_bTransparency);
    m_EndButton.SetColor(v.GetStops()[v.GetStopCount() - 1].color, m_bTransparency);
    m_ActiveButton.SetColor(CColor(DWORD(RGB(128, 128, 128))), FALSE);
    // Without this, filling the boxes would run their handlers, which would store values back into
    // the fill and repaint during setup.
    m_bInitializing = TRUE;
    m_Preview.SetFill(m_pFill, &m_AngleEdit, &m_CenterXEdit, &m_CenterYEdit, !m_bTransparency);
    spin(m_CenterXEdit, 0, 100, "%3.0f %%", float(v.m_nCenterX));
    spin(m_CenterYEdit, 0, 100, "%3.0f %%", float(v.m_nCenterY));
    spin(m_AngleEdit, 0, 360, "%3.0f °", float(v.m_nAngle));
    spin(m_StepsEdit, 3, 500, "%3.0f", float(v.m_nSteps));
    // The limits 1 and 99 keep a moved stop off positions 0 and 100, where the end stops are
    // inserted above.
    spin(m_PositionEdit, 1, 99, "%3.0f", 0);
    m_Ramp.m_pStartButton = &m_StartButton;
    m_Ramp.m_pFillPreview = &m_Preview;
    m_Ramp.Attach(m_pFill, &m_PositionEdit, GetDlgItem(kPositionLabel), &m_ActiveButton, GetDlgItem(kActiveLabel),
                  GetDlgItem(kGradRemove), GetDlgItem(kGradRemoveAll), kRampOfGradientPage);
    m_Ramp.m_bTransparency = m_bTransparency;
    m_bTransform = v.m_bTransformWithObject ? 1 : 0;
    UpdateData(FALSE);
    m_bInitializing = FALSE;
    return TRUE;
}

// Runs each time the page is shown, so the enabled controls follow a fill type that changed while
// another page was in front.
BOOL CGradPage::OnSetActive()
{
    UpdateEnabling();
    return CPropertyPage::OnSetActive();
}

// Enables only what the gradient type uses. Type 2 has an angle only, types 3 and 7 a centre only,
// types 4, 5 and 6 have both, and other values have neither. The window test allows a call before
// the page has been created.
void CGradPage::UpdateEnabling()
{
    if (m_pFill && m_hWnd) {
        const int type = m_pFill->m_nType;
        const BOOL center = type >= 3 && type <= 7;
        const BOOL angle = type == 2 || type == 4 || type == 5 || type == 6;
        for (int id : {kCenterGroup, kCenterXLabel, kCenterYLabel}) ::EnableWindow(::GetDlgItem(m_hWnd, id), center);
        m_CenterXEdit.EnableWindow(center);
        m_CenterYEdit.EnableWindow(center);
        ::EnableWindow(::GetDlgItem(m_hWnd, kAngleLabel), angle);
        m_AngleEdit.EnableWindow(angle);
    }
}

// Shared by the centre and angle handlers: writes the box value into the given field of the fill,
// dropping any fraction, so 45.7 is stored as 45. UpdateWindow paints at once, which lets the
// preview keep up while a value is being spun.
void CGradPage::storeNow(int* field, CSpinEdit& edit)
{
    if (m_bInitializing || !m_pFill || !edit.Spin()) return;
    *field = int(edit.GetPos());
    m_Preview.Invalidate();
    m_Preview.UpdateWindow();
}

void CGradPage::OnCenterX()
{
    // The pointer is tested here as well as in storeNow, because taking the address of the field
    // already needs a valid fill.
    if (m_pFill) storeNow(&m_pFill->m_nCenterX, m_CenterXEdit);
}

void CGradPage::OnCenterY()
{
    if (m_pFill) storeNow(&m_pFill->m_nCenterY, m_CenterYEdit);
}

void CGradPage::OnAngle()
{
    if (m_pFill) storeNow(&m_pFill->m_nAngle, m_AngleEdit);
}

void CGradPage::OnSteps()
{
    if (m_bInitializing || !m_pFill || !m_StepsEdit.Spin()) return;
    // Repainted with the next paint, not at once.
    m_pFill->m_nSteps = int(m_StepsEdit.GetPos());
    // Without UpdateWindow, quick changes in a row merge into one paint.
    m_Preview.Invalidate();
}

void CGradPage::OnPosition()
{
    // Loading the box during setup must not move a stop. A real change goes to the ramp, which
    // knows the active stop, and not directly into the fill.
    if (m_bInitializing || !m_PositionEdit.Spin()) return;
    m_Ramp.SetActivePosition(int(m_PositionEdit.GetPos()));
}

void CGradPage::OnAdd()
{
    m_Ramp.AddStop();
}

void CGradPage::OnRemove()
{
    m_Ramp.RemoveActiveStop();
}

void CGradPage::OnRemoveAll()
{
    m_Ramp.RemoveAllStops();
}

void CGradPage::OnTransform()
{
    // Brings the check box into m_bTransform first; the member would otherwise still hold the old
    // state.
    UpdateData(TRUE);
    if (m_pFill) m_pFill->m_bTransformWithObject = m_bTransform;
}

// Asks for a colour, starting from the one on the button, and repaints the button only when a
// usable one was chosen. On FALSE the button is untouched and the callers skip the ramp, so the
// two stay in step.
BOOL CGradPage::ask(CColorButton& button, CColor* colour)
{
    if (!AskFillColor(this, m_bTransparency, button.GetColor(), colour)) return FALSE;
    if (colour->GetType() == kNoColorModel) return FALSE;
    button.SetColor(*colour, m_bTransparency);
    button.Invalidate();
    button.UpdateWindow();
    return TRUE;
}

void CGradPage::OnStartColor()
{
    CColor colour;
    if (ask(m_StartButton, &colour)) m_Ramp.SetStartColor(colour);
}

void CGradPage::OnEndColor()
{
    CColor colour;
    if (ask(m_EndButton, &colour)) m_Ramp.SetEndColor(colour);
}

void CGradPage::OnActiveColor()
{
    CColor colour;
    if (ask(m_ActiveButton, &colour)) m_Ramp.SetActiveColor(colour);
}

// ---- bitmap fill ----

BEGIN_MESSAGE_MAP(CBitmapPage, CPropertyPage)
ON_BN_CLICKED(kTile, OnTile)
ON_BN_CLICKED(kKeepProportions, OnKeepProportions)
ON_EN_CHANGE(kTileWidth, OnWidthChange)
ON_EN_CHANGE(kTileHeight, OnHeightChange)
ON_BN_CLICKED(kLoadFile, OnLoadFile)
ON_BN_CLICKED(kFromClipboard, OnFromClipboard)
ON_BN_CLICKED(kFromFractal, OnFromFractal)
END_MESSAGE_MAP()

CBitmapPage::CBitmapPage() : CPropertyPage(IDD) {}

void CBitmapPage::SetFillValue(CFillValue* fill, BOOL mode)
{
    m_pFill = fill;
    m_bTransparency = !mode;
}

void CBitmapPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, kTile, m_bTile);
    DDX_Check(pDX, kKeepProportions, m_bKeepProportions);
}

BOOL CBitmapPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_Preview.SubclassDlgItem(kBitmapPreview, this);
    m_WidthEdit.SubclassDlgItem(kTileWidth, this);
    m_HeightEdit.SubclassDlgItem(kTileHeight, this);
    if (!m_pFill) return TRUE;
    m_Preview.SetFill(m_pFill, nullptr, nullptr, nullptr, !m_bTransparency);
    m_WidthEdit.SetUnitType(kTileSizeType);
    m_HeightEdit.SetUnitType(kTileSizeType);
    m_WidthEdit.SetValue(m_pFill->m_nTileWidth);
    m_HeightEdit.SetValue(m_pFill->m_nTileHeight);
    m_bTile = m_pFill->m_bTile ? 1 : 0;
    UpdateData(FALSE);
    // Cleared only after both size boxes are filled; from here on their changes reach
    // OnWidthChange and OnHeightChange.
    m_bUpdating = FALSE;
    // Must come before the proportion test below, which divides by m_fRatio.
    recomputeRatio();
    updateEnabling();
    if (m_pFill->m_hBitmap) {
        const float shownWidth = m_WidthEdit.GetPos(), shownHeight = m_HeightEdit.GetPos();
        // The fill has no flag for this, so the tick is worked out from the sizes. With a ratio of
        // 2, a shown width of 40 and height of 20 differ by 0 and tick the box; a height of 25
        // differs by 5 and leaves it clear unless half a step is larger than that.
        m_bKeepProportions = std::fabs(shownWidth / m_fRatio - shownHeight) < m_WidthEdit.GetHalfStep() ? 1 : 0;
        UpdateData(FALSE);
    }
    return TRUE;
}

// Works in two levels: without a bitmap even the tile box is disabled, and the size controls also
// need that box ticked. The tick is read from the window, so m_bTile need not be up to date.
void CBitmapPage::updateEnabling()
{
    const BOOL picture = m_pFill && m_pFill->m_hBitmap != 0;
    ::EnableWindow(::GetDlgItem(m_hWnd, kTile), picture);
    const BOOL tile = picture && ::IsDlgButtonChecked(m_hWnd, kTile) == BST_CHECKED;
    for (int id : {kKeepProportions, kWidthLabel, kHeightLabel, kTileGroup})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), tile);
    m_WidthEdit.EnableWindow(tile);
    m_HeightEdit.EnableWindow(tile);
}

// The ratio is width over height, so a 300 by 200 picture gives 1.5. With no bitmap or a zero
// height the previous ratio stays.
void CBitmapPage::recomputeRatio()
{
    if (m_pFill && m_pFill->m_hBitmap) {
        const short width = short(KBLWidth(m_pFill->m_hBitmap));
        const short height = short(KBLHeight(m_pFill->m_hBitmap));
        if (height != 0) m_fRatio = float(width) / float(height);
    }
    applyProportions();
}

// Keeps the larger tile side and derives the other. At ratio 1.5, a tile of 30000 by 10000 becomes
// 30000 by 20000. Equal sides take the second branch, where the height is kept and the width is
// derived.
void CBitmapPage::applyProportions()
{
    // Fetches the current tick, which is why OnKeepProportions needs no UpdateData of its own.
    UpdateData(TRUE);
    if (!m_bKeepProportions || !m_pFill || m_fRatio <= 0) return;
    const int w = m_pFill->m_nTileWidth, h = m_pFill->m_nTileHeight;
    // Stops SetValue from setting off the other box's handler, which would recalculate the side
    // that is meant to be kept.
    m_bUpdating = TRUE;
    if (w > h) {
        m_pFill->m_nTileHeight = roundHalf(w / double(m_fRatio));
        m_HeightEdit.SetValue(m_pFill->m_nTileHeight);
    } else {
        m_pFill->m_nTileWidth = roundHalf(h * double(m_fRatio));
        m_WidthEdit.SetValue(m_pFill->m_nTileWidth);
    }
    m_bUpdating = FALSE;
}

void CBitmapPage::OnKeepProportions()
{
    applyProportions();
}

// The box being edited decides here, whichever side is larger: at ratio 1.5 a width of 30000 sets
// the height to 20000.
void CBitmapPage::OnWidthChange()
{
    if (m_bUpdating || !m_pFill || !m_WidthEdit.Spin()) return;
    m_pFill->m_nTileWidth = m_WidthEdit.GetValue();
    if (!m_bKeepProportions || m_fRatio <= 0) return;
    // Without the flag the new height would run OnHeightChange, and its rounded result would
    // overwrite the width while the user is still typing it.
    m_bUpdating = TRUE;
    m_pFill->m_nTileHeight = roundHalf(m_pFill->m_nTileWidth / double(m_fRatio));
    m_HeightEdit.SetValue(m_pFill->m_nTileHeight);
    m_bUpdating = FALSE;
}

// The reverse of OnWidthChange, multiplying where that divides: at ratio 1.5 a height of 20000
// sets the width to 30000.
void CBitmapPage::OnHeightChange()
{
    if (m_bUpdating || !m_pFill || !m_HeightEdit.Spin()) return;
    m_pFill->m_nTileHeight = m_HeightEdit.GetValue();
    if (!m_bKeepProportions) return;
    m_bUpdating = TRUE;
    m_pFill->m_nTileWidth = roundHalf(m_pFill->m_nTileHeight * double(m_fRatio));
    m_WidthEdit.SetValue(m_pFill->m_nTileWidth);
    m_bUpdating = FALSE;
}

void CBitmapPage::OnTile()
{
    UpdateData(TRUE);
    updateEnabling();
    if (m_pFill) m_pFill->m_bTile = m_bTile;
}

// Common end of the three picture sources. The caller must have checked m_pFill, and gives the
// image handle up to the fill: it is not deleted here or afterwards by the callers. SetBitmap
// comes first because the next two calls read the fill's bitmap.
void CBitmapPage::takePicture(short image)
{
    m_pFill->SetBitmap(image);
    updateEnabling();
    recomputeRatio();
    m_Preview.Invalidate();
}

void CBitmapPage::OnLoadFile()
{
    if (!m_pFill) return;
    CWnd* main = AfxGetMainWnd();
    char path[260] = {};
    if (FileDlgDoOpenDialog(kOpenFlags, "OpenSaveDlgs\\BitmapPaste", main ? main->m_hWnd : nullptr,
                            MAKEINTRESOURCEA(kOpenBitmapTitle), nullptr, path, nullptr) != 1)
        return;
    // Guarantees an end to the string within the buffer before it is copied.
    path[sizeof path - 1] = '\0';
    const std::string file(path);
    WaitCursor wait;
    short image = KBLLoadImage(m_hWnd, file.c_str(), nullptr);
    if (!image) return;
    // For a transparency the loaded picture is replaced by the copy KBLColorConvert makes. The
    // source is deleted whether or not that works, and a failure returns before the fill is
    // touched.
    if (m_bTransparency) {
        const short grey = KBLColorConvert(image, 8, 0, 0, TRUE, 0, nullptr);
        KBLDeleteImage(image);
        if (!grey) return;
        image = grey;
    }
    takePicture(image);
}

void CBitmapPage::OnFromClipboard()
{
    // Once the clipboard is open there must be no early return, since CloseClipboard at the end
    // serves both branches.
    if (!m_pFill || !::OpenClipboard(m_hWnd)) return;
    if (!::IsClipboardFormatAvailable(CF_BITMAP)) {
        AfxMessageBox(kNoBitmap, MB_OK);
    } else {
        WaitCursor wait;
        // The bitmap handle belongs to the clipboard, so it is turned into an image of our own
        // before the clipboard is closed, and it is not deleted here.
        if (const short image = KBLCreateImageFromBitmap(static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP))))
            takePicture(image);
    }
    ::CloseClipboard();
}

void CBitmapPage::OnFromFractal()
{
    if (!m_pFill) return;
    CFractalFillDlg dlg(this, m_pFill);
    // Cancelling, or confirming without a texture, leaves the fill as it was.
    if (dlg.DoModal() != IDOK || !dlg.m_hTexture) return;
    const short texture = dlg.m_hTexture;
    // The dialog no longer deletes it.
    dlg.m_hTexture = 0;
    takePicture(texture);
}
