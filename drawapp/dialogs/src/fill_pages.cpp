// The No Fill, Solid Fill and Bitmap Fill pages (templates 1778, 1779, 1775).
#include "dialogs/fill_pages.h"

#include "dialogs/color_questions.h"

#include "wait_cursor.h"

#include "kbl32c.h"
#include "kmf/runtime/file_dialogs.h"
#include "mfc/app.h"

#include <cmath>
#include <string>

namespace {

constexpr int kSolidPreview = 1253;
constexpr int kSolidColor = 1252;

constexpr int kFromClipboard = 1119;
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
    m_pFill = fill;
    m_bFillMode = mode;
}

BOOL CSolidFillPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_Preview.SubclassDlgItem(kSolidPreview, this);
    m_ColorButton.SubclassDlgItem(kSolidColor, this);
    if (m_pFill) {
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
    m_pFill->m_Color = chosen;
    m_ColorButton.Invalidate();
    m_Preview.Invalidate();
}

// ---- bitmap fill ----

BEGIN_MESSAGE_MAP(CBitmapPage, CPropertyPage)
ON_BN_CLICKED(kTile, OnTile)
ON_BN_CLICKED(kKeepProportions, OnKeepProportions)
ON_EN_CHANGE(kTileWidth, OnWidthChange)
ON_EN_CHANGE(kTileHeight, OnHeightChange)
ON_BN_CLICKED(kLoadFile, OnLoadFile)
ON_BN_CLICKED(kFromClipboard, OnFromClipboard)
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
    m_bUpdating = FALSE;
    recomputeRatio();
    updateEnabling();
    if (m_pFill->m_hBitmap) {
        const float shownWidth = m_WidthEdit.GetPos(), shownHeight = m_HeightEdit.GetPos();
        m_bKeepProportions = std::fabs(shownWidth / m_fRatio - shownHeight) < m_WidthEdit.GetHalfStep() ? 1 : 0;
        UpdateData(FALSE);
    }
    return TRUE;
}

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

void CBitmapPage::recomputeRatio()
{
    if (m_pFill && m_pFill->m_hBitmap) {
        const short width = short(KBLWidth(m_pFill->m_hBitmap));
        const short height = short(KBLHeight(m_pFill->m_hBitmap));
        if (height != 0) m_fRatio = float(width) / float(height);
    }
    applyProportions();
}

void CBitmapPage::applyProportions()
{
    UpdateData(TRUE);
    if (!m_bKeepProportions || !m_pFill || m_fRatio <= 0) return;
    const int w = m_pFill->m_nTileWidth, h = m_pFill->m_nTileHeight;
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

void CBitmapPage::OnWidthChange()
{
    if (m_bUpdating || !m_pFill || !m_WidthEdit.Spin()) return;
    m_pFill->m_nTileWidth = m_WidthEdit.GetValue();
    if (!m_bKeepProportions || m_fRatio <= 0) return;
    m_bUpdating = TRUE;
    m_pFill->m_nTileHeight = roundHalf(m_pFill->m_nTileWidth / double(m_fRatio));
    m_HeightEdit.SetValue(m_pFill->m_nTileHeight);
    m_bUpdating = FALSE;
}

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
    path[sizeof path - 1] = '\0';
    const std::string file(path);
    WaitCursor wait;
    short image = KBLLoadImage(m_hWnd, file.c_str(), nullptr);
    if (!image) return;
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
    if (!m_pFill || !::OpenClipboard(m_hWnd)) return;
    if (!::IsClipboardFormatAvailable(CF_BITMAP)) {
        AfxMessageBox(kNoBitmap, MB_OK);
    } else {
        WaitCursor wait;
        if (const short image = KBLCreateImageFromBitmap(static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP))))
            takePicture(image);
    }
    ::CloseClipboard();
}
