// The Format page of the Document Properties sheet: the paper size from the
// list of document formats, typed in or taken from the printer, and the
// user's own formats.
#include "dialogs/page_setup_pages.h"

#include "unit_values.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/units.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "mfc/printdlg.h"
#include "win/guid.h"
#include "shell/app_lists.h"
#include "shell/preferences.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using unit_values::fromUnit;
using unit_values::precisionOf;

namespace {

constexpr int kDeleteFormat = 1483;
constexpr int kEditFormat = 1484;
constexpr int kHeight = 1485;
constexpr int kLandscape = 1486;
constexpr int kFormatList = 1487;
constexpr int kAddFormat = 1488;
constexpr int kPortrait = 1489;
constexpr int kUnits = 1490;
constexpr int kWidth = 1491;
constexpr int kSetDefault = 1482;
constexpr int kFromPrinter = 4010;
constexpr int kLandscapeIcon = 1851;
constexpr int kPortraitIcon = 1852;
// Index of the margins page within the sheet. OnFromPrinter activates and casts the page at this
// position, so a new page order in the sheet must be followed here.
constexpr int kPagesPage = 1;
enum FormatCode : int { FORMAT_UNIT = 13, FORMAT_SIZE = 15 };
constexpr UINT kFormatUnitText = 2013; // the CLSID of the built-in formats' unit
constexpr UINT kNewFormatText = 2059;  // "New format"
constexpr UINT kDeleteFormatText = 1922;
constexpr UINT kDefaultFailedText = 1910;

IMorUnitCollection* stockUnits()
{
    // The callers test the result for null and release it when they are done.
    return static_cast<IMorUnitCollection*>(KmfGetStockClassObject(CLSID_CUnitCollection, IID_IMorUnitCollection));
}

// Whole-number arithmetic, truncating, as the printer reports its sizes.
int pixelsToMicrometres(int pixels, int dpi)
{
    // An inch is 25400 micrometres, so 4960 pixels at 600 dpi give 209973, the fraction being
    // dropped. The product is formed in 64 bits because it would pass the 32-bit range from 84547
    // pixels on. A dpi of 0 would divide by zero; OnFromPrinter keeps it at 1 or more.
    return int(static_cast<long long>(pixels) * 25400 / dpi);
}

BOOL clsidOf(const char* text, CLSID* clsid)
{
    return kvGuidFromStringA(text, clsid);
}

} // namespace

BEGIN_MESSAGE_MAP(CPageSetupFormatPage, CPropertyPage)
ON_LBN_SELCHANGE(kFormatList, OnListSelect)
ON_EN_CHANGE(kWidth, OnSizeChange)
ON_EN_CHANGE(kHeight, OnSizeChange)
ON_BN_CLICKED(kPortrait, OnPortrait)
ON_BN_CLICKED(kLandscape, OnLandscape)
ON_CBN_SELCHANGE(kUnits, OnUnitChange)
ON_BN_CLICKED(kAddFormat, OnAdd)
ON_BN_CLICKED(kEditFormat, OnEdit)
ON_BN_CLICKED(kDeleteFormat, OnDelete)
ON_BN_CLICKED(kSetDefault, OnSetDefault)
ON_BN_CLICKED(kFromPrinter, OnFromPrinter)
END_MESSAGE_MAP()

CPageSetupFormatPage::CPageSetupFormatPage(CAppPreferences* preferences)
    : CPropertyPage(IDD), m_pPreferences(preferences)
{
    CString text;
    CLSID clsid{};
    if (text.LoadString(kFormatUnitText) && clsidOf(text, &clsid))
        if (IMorUnitCollection* units = stockUnits()) {
            // A failed lookup leaves the pointer null, so the destructor has nothing to release.
            // On success the reference is held for the life of the page, as FormatSize converts
            // the built-in sizes with it.
            if (FAILED(units->FindUnit(&clsid, &m_pFormatUnit))) m_pFormatUnit = nullptr;
            units->Release();
        }
}

CPageSetupFormatPage::~CPageSetupFormatPage()
{
    // Gives back the references that OnInitDialog added for the entries of the unit list.
    for (IMorUnit* unit : m_Units) unit->Release();
    if (m_pFormatUnit) m_pFormatUnit->Release();
}

void CPageSetupFormatPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kFormatList, m_FormatList);
    DDX_Control(pDX, kWidth, m_WidthEdit);
    DDX_Control(pDX, kHeight, m_HeightEdit);
    DDX_Control(pDX, kUnits, m_UnitsCombo);
    // Index 0 is portrait and 1 landscape. DDX_Radio counts through the button group from the
    // control named here, so portrait has to come first in the group.
    DDX_Radio(pDX, kPortrait, m_nOrientation);
}

// Gives a format's size in micrometres. Built-in formats are stored in m_pFormatUnit and must be
// converted, so a width of 210 in millimetres becomes 210000; the user's own formats were saved
// from the edits and are in micrometres already.
void CPageSetupFormatPage::FormatSize(int index, int* width, int* height) const
{
    CDocFormat format;
    GetDocumentFormat(index, &format);
    // Built-in formats fill the indexes below this count, and the user's formats follow them.
    if (index < g_nBuiltInDocFormats) {
        *width = fromUnit(m_pFormatUnit, format.m_fWidth);
        *height = fromUnit(m_pFormatUnit, format.m_fHeight);
    } else {
        *width = int(format.m_fWidth);
        *height = int(format.m_fHeight);
    }
}

// Finds the first format with sides a and b in either orientation, or -1 if there is none.
// Built-in sizes may differ by half of the last decimal shown: in millimetres with one decimal the
// step is 100 micrometres and the tolerance 50, so 210040 still matches 210000 but 210060 does
// not. User formats must match exactly.
int CPageSetupFormatPage::MatchingFormat(int a, int b) const
{
    IMorUnit* shown = selectedUnit();
    const double tolerance = std::fabs(fromUnit(shown, std::pow(10.0, -precisionOf(shown)))) / 2.0;
    for (int i = 0; i < g_nDocFormats; ++i) {
        int w = 0, h = 0;
        FormatSize(i, &w, &h);
        if (i < g_nBuiltInDocFormats) {
            const auto near = [tolerance](int x, int y) { return std::fabs(double(x - y)) <= tolerance; };
            if ((near(w, a) && near(h, b)) || (near(w, b) && near(h, a))) return i;
        } else if ((w == a && h == b) || (w == b && h == a)) {
            return i;
        }
    }
    return -1;
}

// Gives the unit at the combo's selected row, or null without a selection or before the combo has
// a window. The pointer is borrowed from m_Units, so the caller must not release it.
IMorUnit* CPageSetupFormatPage::selectedUnit() const
{
    const int i = m_UnitsCombo.m_hWnd ? m_UnitsCombo.GetCurSel() : -1;
    return i >= 0 && i < int(m_Units.size()) ? m_Units[size_t(i)] : nullptr;
}

void CPageSetupFormatPage::showOrientation(BOOL portrait)
{
    ::ShowWindow(::GetDlgItem(m_hWnd, kPortraitIcon), portrait ? SW_SHOW : SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, kLandscapeIcon), portrait ? SW_HIDE : SW_SHOW);
}

BOOL CPageSetupFormatPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // Setting the edits raises change notices that reach OnSizeChange. These two flags keep it
    // from switching the orientation and from searching the list while the page is half filled.
    m_bUpdating = TRUE;
    m_bListFollow = FALSE;
    m_WidthEdit.SetUnitType(0);
    m_HeightEdit.SetUnitType(1);
    m_WidthEdit.m_bUseOwnUnit = TRUE;
    m_HeightEdit.m_bUseOwnUnit = TRUE;
    CLSID documentUnit{};
    if (const auto* clsid = reinterpret_cast<const CLSID*>(m_Document.Get(-6, FORMAT_UNIT))) documentUnit = *clsid;
    if (const auto* size = reinterpret_cast<const LONG*>(m_Document.Get(-6, FORMAT_SIZE))) {
        // The starting size is kept so that OnOK can tell whether the paper has changed.
        m_nStartWidth = size[0];
        m_nStartHeight = size[1];
    }
    if (IMorUnitCollection* units = stockUnits()) {
        void* position = nullptr;
        CLSID clsid{};
        IMorUnit* unit = nullptr;
        // The enumeration adds no reference; the combo's items hold one each.
        for (HRESULT hr = units->GetFirstUnit(&position, &clsid, &unit); hr == S_OK && unit;
             hr = units->GetNextUnit(&position, &clsid, &unit)) {
            const char* name = nullptr;
            unit->GetName(&name);
            m_UnitsCombo.AddString(name ? name : "");
            unit->AddRef();
            m_Units.push_back(unit);
            // A unit's row in the combo is also its index in m_Units, as both grow together here.
            // selectedUnit relies on that, so the combo must not sort its items.
            if (clsid == documentUnit) m_UnitsCombo.SetCurSel(int(m_Units.size()) - 1);
            // Cleared so that a next call which sets no unit ends the loop instead of listing the
            // previous one again.
            unit = nullptr;
        }
        units->Release();
    }
    if (IMorUnit* unit = selectedUnit()) {
        m_WidthEdit.SetUnits(unit);
        m_HeightEdit.SetUnits(unit);
    }
    m_WidthEdit.SetValue(m_nStartWidth);
    m_HeightEdit.SetValue(m_nStartHeight);
    // Formats are added in index order, and the other methods use a list row directly as a format
    // index; a sorted list box would break that.
    for (int i = 0; i < g_nDocFormats; ++i) {
        CDocFormat format;
        GetDocumentFormat(i, &format);
        m_FormatList.AddString(format.m_strName);
    }
    // With no matching format this is -1, which clears the selection.
    m_FormatList.SetCurSel(MatchingFormat(m_nStartWidth, m_nStartHeight));
    listSelection();
    // A square page counts as portrait, the same test as in OnSizeChange.
    m_bPortrait = m_nStartHeight >= m_nStartWidth;
    m_nOrientation = m_bPortrait ? 0 : 1;
    showOrientation(m_bPortrait);
    UpdateData(FALSE);
    m_bUpdating = FALSE;
    m_bListFollow = TRUE;
    m_bListApply = TRUE;
    return TRUE;
}

// Brings the page in line with the selected row: it copies the format's size into the edits if
// m_bListApply is set, and allows editing and deleting for the user's formats alone. m_bListFollow
// is off meanwhile, so the change notices from the edits cannot move the selection that is being
// applied.
void CPageSetupFormatPage::listSelection()
{
    m_bListFollow = FALSE;
    const int index = m_FormatList.GetCurSel();
    if (index >= 0 && m_bListApply) {
        int w = 0, h = 0;
        FormatSize(index, &w, &h);
        const BOOL updating = m_bUpdating;
        // The width is set with the orientation check off, because new width and old height do not
        // belong together. Going from 210000 x 297000 to 420000 x 594000, the pair 420000 x 297000
        // would briefly look like landscape. The height is set with the old flag back, so the
        // finished pair is judged.
        m_bUpdating = TRUE;
        m_WidthEdit.SetValue(w);
        m_bUpdating = updating;
        m_HeightEdit.SetValue(h);
    }
    // No selection gives -1 and so disables both buttons.
    const BOOL user = index >= g_nBuiltInDocFormats;
    ::EnableWindow(::GetDlgItem(m_hWnd, kEditFormat), user);
    ::EnableWindow(::GetDlgItem(m_hWnd, kDeleteFormat), user);
    m_bListFollow = TRUE;
}

void CPageSetupFormatPage::OnListSelect()
{
    listSelection();
}

void CPageSetupFormatPage::OnSizeChange()
{
    // If either Spin reports failure, the orientation and the list stay as they are.
    if (!m_WidthEdit.Spin() || !m_HeightEdit.Spin()) return;
    const int w = m_WidthEdit.GetValue(), h = m_HeightEdit.GetValue();
    if (!m_bUpdating) {
        // The orientation follows the typed size, and the radio buttons and icons are touched only
        // when it really switches.
        if (h >= w && !m_bPortrait) {
            m_bPortrait = TRUE;
            m_nOrientation = 0;
            showOrientation(TRUE);
            UpdateData(FALSE);
        } else if (h < w && m_bPortrait) {
            m_bPortrait = FALSE;
            m_nOrientation = 1;
            showOrientation(FALSE);
            UpdateData(FALSE);
        }
    }
    if (m_bListFollow) {
        m_FormatList.SetCurSel(MatchingFormat(w, h));
        // The size came from the edits here, so listSelection may update the buttons but not write
        // the size back. Otherwise typing 297000 x 210000 would match a format stored as 210000 x
        // 297000 and be turned round again.
        const BOOL apply = m_bListApply;
        m_bListApply = FALSE;
        listSelection();
        m_bListApply = apply;
    }
}

// Turns the page by swapping the two edits. m_bPortrait is not set here but by OnSizeChange,
// through the change notices: from 297000 x 210000 the new width gives 210000 x 210000, which
// already counts as portrait.
void CPageSetupFormatPage::OnPortrait()
{
    showOrientation(TRUE);
    // Clicking the orientation already in force must not swap the sides.
    if (m_bPortrait || m_bUpdating) return;
    const int w = m_WidthEdit.GetValue(), h = m_HeightEdit.GetValue();
    m_WidthEdit.SetValue(h);
    m_HeightEdit.SetValue(w);
}

void CPageSetupFormatPage::OnLandscape()
{
    showOrientation(FALSE);
    if (!m_bPortrait || m_bUpdating) return;
    // Both values are read before either is written, or the second edit would get its own value
    // back. From 210000 x 297000 the page is still square after the width is set, and turns to
    // landscape with the height.
    const int w = m_WidthEdit.GetValue(), h = m_HeightEdit.GetValue();
    m_WidthEdit.SetValue(h);
    m_HeightEdit.SetValue(w);
}

void CPageSetupFormatPage::OnUnitChange()
{
    // This holds back the orientation switch in OnSizeChange, while the search for a matching
    // format still runs, now with the tolerance of the new unit.
    m_bUpdating = TRUE;
    if (IMorUnit* unit = selectedUnit()) {
        m_WidthEdit.SetUnits(unit);
        m_HeightEdit.SetUnits(unit);
    }
    if (const int index = m_FormatList.GetCurSel(); index >= 0) {
        int w = 0, h = 0;
        FormatSize(index, &w, &h);
        m_WidthEdit.SetValue(w);
        m_HeightEdit.SetValue(h);
    }
    m_bUpdating = FALSE;
}

void CPageSetupFormatPage::OnAdd()
{
    CString name;
    name.LoadString(kNewFormatText);
    CAddDocFormatDlg dlg(this, name, m_WidthEdit.GetValue(), m_HeightEdit.GetValue(), selectedUnit());
    if (dlg.DoModal() != IDOK) return;
    CDocFormat format;
    format.m_strName = dlg.m_strName;
    // A float holds whole numbers exactly up to 16777216, so sizes up to about 16.7 metres come
    // back unchanged for the exact comparison in MatchingFormat.
    format.m_fWidth = float(dlg.m_nWidth);
    format.m_fHeight = float(dlg.m_nHeight);
    // The format goes to the end of both the linked list and the list box, which keeps rows and
    // indexes equal. The count must be raised before listSelection and MatchingFormat look at the
    // new entry.
    LinkListAppend(g_DocFormats, format);
    ++g_nDocFormats;
    m_FormatList.SetCurSel(m_FormatList.AddString(format.m_strName));
    listSelection();
    SaveDocumentFormats();
}

void CPageSetupFormatPage::OnEdit()
{
    const int index = m_FormatList.GetCurSel();
    // This turns away built-in formats and also the -1 of an empty selection.
    if (index < g_nBuiltInDocFormats) return;
    LinkNode<CDocFormat>* node = LinkListAt(g_DocFormats, index);
    if (!node) return;
    // The dialog starts with the format's own name but with the sizes now in the edits.
    CAddDocFormatDlg dlg(this, node->payload.m_strName, m_WidthEdit.GetValue(), m_HeightEdit.GetValue(),
                         selectedUnit());
    if (dlg.DoModal() != IDOK) return;
    node->payload.m_strName = dlg.m_strName;
    node->payload.m_fWidth = float(dlg.m_nWidth);
    node->payload.m_fHeight = float(dlg.m_nHeight);
    // A list box cannot rename a row, so it is deleted and inserted again at the same index. That
    // drops the selection, which is then set anew.
    m_FormatList.DeleteString(UINT(index));
    m_FormatList.InsertString(index, dlg.m_strName);
    m_FormatList.SetCurSel(index);
    listSelection();
    SaveDocumentFormats();
}

void CPageSetupFormatPage::OnDelete()
{
    const int index = m_FormatList.GetCurSel();
    if (index < g_nBuiltInDocFormats) return;
    if (AfxMessageBox(kDeleteFormatText, MB_ICONQUESTION | MB_YESNO) != IDYES) return;
    // The node is unlinked before it is deleted: its neighbours are joined, and at either end of
    // the list the head or tail moves instead.
    LinkNode<CDocFormat>* node = LinkListAt(g_DocFormats, index);
    if (!node) return;
    (node->prev ? node->prev->next : g_DocFormats.head) = node->next;
    (node->next ? node->next->prev : g_DocFormats.tail) = node->prev;
    delete node;
    --g_nDocFormats;
    m_FormatList.DeleteString(UINT(index));
    // The count is already reduced here. After deleting row 7 of 0 to 7 the count is 7, so row 6
    // is selected; after deleting row 5 the selection stays at 5, the format that moved up.
    m_FormatList.SetCurSel(index < m_FormatList.GetCount() ? index : index - 1);
    listSelection();
    SaveDocumentFormats();
}

void CPageSetupFormatPage::OnSetDefault()
{
    IMorUnit* unit = selectedUnit();
    CLSID clsid{};
    if (unit) unit->GetClassID(&clsid);
    LONG size[2] = {m_WidthEdit.GetValue(), m_HeightEdit.GetValue()};
    // Room for one CLSID and two 4-byte LONGs, the raw form in which SaveNewDocParams takes the
    // unit and the size.
    BYTE unitBytes[16], sizeBytes[8];
    std::memcpy(unitBytes, &clsid, sizeof unitBytes);
    std::memcpy(sizeBytes, size, sizeof sizeBytes);
    if (!m_pPreferences || !SaveNewDocParams(*m_pPreferences, unitBytes, sizeBytes))
        AfxMessageBox(kDefaultFailedText, MB_ICONWARNING | MB_OK);
}

void CPageSetupFormatPage::OnFromPrinter()
{
    CPrintDialog dlg(TRUE, PD_RETURNDC);
    if (dlg.DoModal() != IDOK) return;
    HDC dc = dlg.GetPrinterDC();
    if (!dc) return;
    // A device that reports 0 would otherwise cause a division by zero in the conversion.
    const int dpiX = std::max(1, ::GetDeviceCaps(dc, LOGPIXELSX));
    const int dpiY = std::max(1, ::GetDeviceCaps(dc, LOGPIXELSY));
    // The physical size covers the whole sheet, the offset is the unprintable strip at the left
    // and top, and HORZRES and VERTRES give the printable area, all in device pixels.
    const int physicalW = ::GetDeviceCaps(dc, PHYSICALWIDTH), physicalH = ::GetDeviceCaps(dc, PHYSICALHEIGHT);
    const int offsetX = ::GetDeviceCaps(dc, PHYSICALOFFSETX), offsetY = ::GetDeviceCaps(dc, PHYSICALOFFSETY);
    const int printW = ::GetDeviceCaps(dc, HORZRES), printH = ::GetDeviceCaps(dc, VERTRES);
    m_WidthEdit.SetValue(pixelsToMicrometres(physicalW, dpiX));
    m_HeightEdit.SetValue(pixelsToMicrometres(physicalH, dpiY));
    auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
    if (!sheet) return;
    // The sheet creates a page's window when it is first shown. Visiting the margins page runs its
    // OnInitDialog, so its edits exist before they are filled below; then this page is brought
    // back.
    sheet->SetActivePage(kPagesPage);
    sheet->SetActivePage(0);
    auto* borders = dynamic_cast<CPageSetupBordersPage*>(sheet->GetPage(kPagesPage));
    if (!borders || !borders->m_bInitialized) return;
    borders->m_LeftEdit.SetValue(pixelsToMicrometres(offsetX, dpiX));
    borders->m_TopEdit.SetValue(pixelsToMicrometres(offsetY, dpiY));
    // What is left after the offset and the printable width is the right strip: 4960 - 100 - 4760
    // gives 100 pixels, or 4233 micrometres at 600 dpi. The margins reach the document when that
    // page's own OnOK runs.
    borders->m_RightEdit.SetValue(pixelsToMicrometres(physicalW - offsetX - printW, dpiX));
    borders->m_BottomEdit.SetValue(pixelsToMicrometres(physicalH - offsetY - printH, dpiY));
}

void CPageSetupFormatPage::OnOK()
{
    CPropertyPage::OnOK();
    IMorUnit* unit = selectedUnit();
    CLSID clsid{};
    if (unit && SUCCEEDED(unit->GetClassID(&clsid)))
        m_Document.Set(-6, FORMAT_UNIT, reinterpret_cast<LONG_PTR>(&clsid));
    LONG size[2] = {m_WidthEdit.GetValue(), m_HeightEdit.GetValue()};
    m_Document.Set(-6, FORMAT_SIZE, reinterpret_cast<LONG_PTR>(size));
    // Ranges are refreshed only for a size that differs from the one at the start, and after the
    // document has received it.
    if ((size[0] != m_nStartWidth || size[1] != m_nStartHeight) && m_Document.Document())
        UnitEditList().UpdateRanges(m_Document.Document());
}
