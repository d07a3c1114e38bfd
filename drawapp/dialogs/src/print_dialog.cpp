// The Print dialog and its four pages (templates 1822, 1824-1827).
#include "dialogs/print_dialog.h"

#include "dialogs/page_setup_pages.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/render/print.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "mfc/app.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Puts a four-page sheet into the system print dialog and gathers the choices in one
// tagPRINTSETTINGS record. CPrintDlg loads the record from the registry, hands each page a pointer
// to it and creates the sheet as a child window. The printer list, the status texts and the
// print-to-file box still live in the base dialog's controls; the Printer page mirrors them and
// sends changes back. On OK the pages write record, registry and document before the base dialog
// closes. GetSettings then passes out a copy, and with it the ownership of the tile lists.
constexpr const char* kPrintKey = "Dialogs\\Print";
constexpr int kSheetFrame = 1597;
// The base dialog's own controls, which it fills and reads itself. The ids further down belong to
// the pages that the user sees.
constexpr int kHiddenToFile = 1040, kHiddenComment = 1100, kHiddenLocation = 1101, kHiddenType = 1098,
              kHiddenStatus = 1099, kHiddenProperties = 1025, kHiddenPrinters = 1139;

// Printer page.
constexpr int kCopies = 1554, kStatus = 1555, kType = 1556, kLocation = 1557, kFrom = 1558, kPrinters = 1559,
              kProperties = 1561, kTo = 1563, kToFile = 1564, kRangeRadio = 1565;
// Options page.
constexpr int kCenter = 1566, kQuality = 1567, kBorders = 1568, kScale = 1569, kScaleLabel = 1570, kCurves = 1571,
              kFit = 1572, kDpiCombo = 4033, kDpiLabel = 4034;
// Billboard page.
constexpr int kEnable = 1573, kCorners = 1574, kTileCountLabel = 1575, kSelectedLabel = 1576, kCrosses = 1577,
              kCornersPicture = 1578, kCrossesPicture = 1579, kMarksLabel = 1580, kSelectPages = 1581;
constexpr UINT kCornersBitmap = 1008, kCrossesBitmap = 1009;
// Prepress page.
constexpr int kColorBar = 1583, kCropMarks = 1584, kDateTime = 1585, kDocInfo = 1586, kBlack = 1587, kMagenta = 1588,
              kPrintMarksCheck = 1589, kRegistration = 1590, kSeparations = 1591, kYellow = 1592, kCyan = 1582;

constexpr int kFrameLayer = -6, kPrepressLayer = -5, kPrintedCode = 2, kMarksCode = 10;
constexpr LONG_PTR kRegistrationBit = 0x20, kCropBit = 0x40, kDocInfoBit = 0x80, kDateBit = 0x100, kColorBarBit = 0x200;
// The five bits above together: 0x20 + 0x40 + 0x80 + 0x100 + 0x200 = 0x3E0. A new mark bit has to
// be added here too, or OnOK would never clear it.
constexpr LONG_PTR kMarkBits = 0x3E0;
// Tile counts beyond these are no paper layout a person would print.
constexpr int kMostTiles = 1000;

void setSpin(CSpinEdit& edit, float minimum, float maximum, const char* format, int value)
{
    edit.SetSpinRange(minimum, maximum, 1, 0, FALSE);
    edit.SetFormat(format);
    edit.SetPos(float(value));
}

void enable(CWnd& page, int id, BOOL on)
{
    if (HWND item = ::GetDlgItem(page.m_hWnd, id)) ::EnableWindow(item, on);
}

std::string itemText(HWND dialog, int id)
{
    char text[512] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

} // namespace

// ---- Printer -------------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPrintPage1, CPropertyPage)

BEGIN_MESSAGE_MAP(CPrintPage1, CPropertyPage)
ON_CBN_SELCHANGE(kPrinters, OnPrinterChange)
ON_BN_CLICKED(kProperties, OnProperties)
ON_BN_CLICKED(kToFile, OnPrintToFile)
END_MESSAGE_MAP()

CPrintPage1::CPrintPage1() : CPropertyPage(IDD) {}

// Must be called before the page gets its window: OnInitDialog and OnOK use m_pSettings without a
// test. The record stays with the caller.
void CPrintPage1::SetSettings(CPrintDlg* dialog, tagPRINTSETTINGS* settings, int pageCount)
{
    m_pDialog = dialog;
    m_pSettings = settings;
    m_nPageCount = pageCount;
}

void CPrintPage1::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kTo, m_ToEdit);
    DDX_Control(pDX, kFrom, m_FromEdit);
    DDX_Control(pDX, kCopies, m_CopiesEdit);
    DDX_Control(pDX, kLocation, m_Location);
    DDX_Control(pDX, kType, m_Type);
    DDX_Control(pDX, kStatus, m_Status);
    DDX_Control(pDX, kPrinters, m_PrinterCombo);
    DDX_Radio(pDX, kRangeRadio, m_nRange);
    DDX_Check(pDX, kToFile, m_bPrintToFile);
}

BOOL CPrintPage1::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // At least 1, so that the spin range isn't upside down for a document of no pages.
    const float last = float(std::max(m_nPageCount, 1));
    setSpin(m_CopiesEdit, 1, 999, "%3.0f", m_pSettings->nCopies);
    setSpin(m_FromEdit, 1, last, "%3.0f", m_pSettings->nFromPage);
    setSpin(m_ToEdit, 1, last, "%3.0f", m_pSettings->nToPage);
    // The order of the radio buttons: 0 whole document, 1 page range, 2 selection. OnOK and the
    // stored "selection" value use the same numbers.
    m_nRange = m_pSettings->bWholeDocument ? 0 : m_pSettings->bPageRange ? 1 : 2;
    if (m_pDialog && m_pDialog->m_hWnd)
        m_bPrintToFile = ::IsDlgButtonChecked(m_pDialog->m_hWnd, kHiddenToFile) == BST_CHECKED;
    UpdateData(FALSE);
    if (m_pDialog && m_pDialog->m_PrinterCombo.m_hWnd) {
        // The names are added in the hidden list's order, because OnPrinterChange passes on the
        // bare index. A visible combo that sorted its entries would choose the wrong printer.
        CComboBox& hidden = m_pDialog->m_PrinterCombo;
        for (int i = 0, n = hidden.GetCount(); i < n; ++i) {
            CString name;
            hidden.GetLBText(i, name);
            m_PrinterCombo.AddString(name);
        }
        m_PrinterCombo.SetCurSel(hidden.GetCurSel());
    }
    copyPrinterTexts();
    m_CopiesEdit.SetSel(0, -1);
    m_CopiesEdit.SendMessage(EM_SCROLLCARET, 0, 0);
    m_CopiesEdit.SetFocus();
    // FALSE keeps the focus just given to the copies field; TRUE would let the dialog manager set
    // it elsewhere.
    return FALSE;
}

void CPrintPage1::copyPrinterTexts()
{
    if (!m_pDialog || !m_pDialog->m_hWnd) return;
    const HWND dialog = m_pDialog->m_hWnd;
    m_Status.SetWindowText(itemText(dialog, kHiddenStatus).c_str());
    m_Type.SetWindowText(itemText(dialog, kHiddenType).c_str());
    m_Location.SetWindowText(itemText(dialog, kHiddenLocation).c_str());
    // A destination that always prints to a file shows so here too.
    if (HWND hidden = ::GetDlgItem(dialog, kHiddenToFile)) {
        ::CheckDlgButton(m_hWnd, kToFile, ::IsDlgButtonChecked(dialog, kHiddenToFile));
        enable(*this, kToFile, ::IsWindowEnabled(hidden));
    }
}

void CPrintPage1::OnPrinterChange()
{
    if (!m_pDialog || !m_pDialog->m_PrinterCombo.m_hWnd) return;
    CComboBox& hidden = m_pDialog->m_PrinterCombo;
    hidden.SetCurSel(m_PrinterCombo.GetCurSel());
    // SetCurSel sends no notification, so the base dialog is told by hand. SendMessage returns
    // only when the dialog has dealt with the change, so the texts are copied after that.
    m_pDialog->SendMessage(WM_COMMAND, MAKEWPARAM(kHiddenPrinters, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(hidden.m_hWnd));
    copyPrinterTexts();
}

void CPrintPage1::OnProperties()
{
    if (!m_pDialog || !m_pDialog->m_Properties.m_hWnd) return;
    // Posted and not sent, so this click handler returns before the base dialog acts on the
    // button.
    m_pDialog->PostMessage(WM_COMMAND, MAKEWPARAM(kHiddenProperties, BN_CLICKED),
                           reinterpret_cast<LPARAM>(m_pDialog->m_Properties.m_hWnd));
}

void CPrintPage1::OnPrintToFile()
{
    // The choice is passed on to the base dialog's box at once and doesn't go into the record.
    UpdateData(TRUE);
    if (m_pDialog && m_pDialog->m_PrintToFile.m_hWnd)
        m_pDialog->m_PrintToFile.SendMessage(BM_SETCHECK, m_bPrintToFile ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CPrintPage1::OnOK()
{
    UpdateData(TRUE);
    tagPRINTSETTINGS& s = *m_pSettings;
    s.bWholeDocument = m_nRange == 0;
    s.bPageRange = m_nRange == 1;
    s.bSelectionOnly = m_nRange == 2;
    // For the whole document the typed numbers are ignored: 12 pages give 1 to 12.
    if (m_nRange == 0) {
        s.nFromPage = 1;
        s.nToPage = m_nPageCount;
    } else {
        // A first page after the last goes on as typed: the core prints none.
        s.nFromPage = int(m_FromEdit.GetPos());
        s.nToPage = int(m_ToEdit.GetPos());
    }
    s.nCopies = int(m_CopiesEdit.GetPos());
    SaveRegInt(kPrintKey, "copies", s.nCopies, 0);
    SaveRegInt(kPrintKey, "selection", m_nRange, 0);
    CPropertyPage::OnOK();
}

// ---- Options -------------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPrintPage2, CPropertyPage)

BEGIN_MESSAGE_MAP(CPrintPage2, CPropertyPage)
ON_BN_CLICKED(kFit, OnFitToPage)
ON_CBN_SELCHANGE(kQuality, OnQuality)
END_MESSAGE_MAP()

CPrintPage2::CPrintPage2() : CPropertyPage(IDD) {}

void CPrintPage2::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kCenter, m_CenterCheck);
    DDX_Control(pDX, kScaleLabel, m_ScaleLabel);
    DDX_Control(pDX, kScale, m_ScaleEdit);
    DDX_Control(pDX, kDpiLabel, m_DpiLabel);
    DDX_Control(pDX, kDpiCombo, m_DpiCombo);
    DDX_CBIndex(pDX, kQuality, m_nQuality);
    DDX_Check(pDX, kFit, m_bFitToPage);
    DDX_Check(pDX, kCenter, m_bCenter);
    DDX_Check(pDX, kBorders, m_bPageBorders);
    DDX_Check(pDX, kCurves, m_bTextAsCurves);
}

BOOL CPrintPage2::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    const tagPRINTSETTINGS& s = *m_pSettings;
    // The record counts qualities from 1, the combo from 0. LoadSettings puts in 5, so the page
    // opens on index 4, the one entry for which qualityRule enables the resolution list.
    m_nQuality = s.nQuality - 1;
    m_bFitToPage = s.bFitToPage != 0;
    m_bCenter = s.bCenter != 0;
    m_bTextAsCurves = s.bTextAsCurves != 0;
    setSpin(m_ScaleEdit, 1, 999, "%3.0f %%", s.nScale);
    m_DpiCombo.SetCurSel(s.nDPIType);
    CDocumentLayers document;
    // Taken from the document's layer, not from the record or the registry, and written back there
    // in OnOK.
    m_bPageBorders = document.Get(kFrameLayer, kPrintedCode) != 0;
    UpdateData(FALSE);
    fitRule();
    qualityRule();
    return TRUE;
}

// Fitting to the page settles scale and centring, so those controls are disabled with it. The
// controls are read first, which is why OnInitDialog fills them before it calls this.
void CPrintPage2::fitRule()
{
    UpdateData(TRUE);
    const BOOL on = !m_bFitToPage;
    m_ScaleEdit.EnableWindow(on);
    m_CenterCheck.EnableWindow(on);
    m_ScaleLabel.EnableWindow(on);
}

void CPrintPage2::qualityRule()
{
    UpdateData(TRUE);
    const BOOL on = m_nQuality == 4;
    m_DpiCombo.EnableWindow(on);
    m_DpiLabel.EnableWindow(on);
}

void CPrintPage2::OnFitToPage()
{
    fitRule();
}

void CPrintPage2::OnQuality()
{
    qualityRule();
}

void CPrintPage2::OnOK()
{
    UpdateData(TRUE);
    tagPRINTSETTINGS& s = *m_pSettings;
    // Fitting overrides what was typed: a scale of 50 becomes 100, with centring on. These values
    // also go to the registry, so the next dialog starts from them.
    if (m_bFitToPage) {
        s.nScale = 100;
        s.bCenter = 1;
    } else {
        s.nScale = int(m_ScaleEdit.GetPos());
        s.bCenter = m_bCenter;
    }
    s.bFitToPage = m_bFitToPage;
    s.bTextAsCurves = m_bTextAsCurves;
    // GetCurSel gives -1 when nothing is chosen; the record then gets 0, the first entry.
    s.nDPIType = std::max(m_DpiCombo.GetCurSel(), 0);
    // Back to counting from 1. The quality isn't saved in the registry; LoadSettings starts each
    // dialog at 5.
    s.nQuality = m_nQuality + 1;
    CDocumentLayers document;
    document.Set(kFrameLayer, kPrintedCode, m_bPageBorders);
    SaveRegInt(kPrintKey, "scale", s.nScale, 0);
    SaveRegBOOL(kPrintKey, "tofit", s.bFitToPage, 0);
    SaveRegBOOL(kPrintKey, "center", s.bCenter, 0);
    SaveRegBOOL(kPrintKey, "textAsCurves", s.bTextAsCurves, 0);
    SaveRegInt(kPrintKey, "DPIType", s.nDPIType, 0);
    CPropertyPage::OnOK();
}

// ---- Billboard Printing ----------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPrintPage3, CPropertyPage)

BEGIN_MESSAGE_MAP(CPrintPage3, CPropertyPage)
ON_BN_CLICKED(kEnable, OnEnable)
ON_BN_CLICKED(kCorners, OnMarks)
ON_BN_CLICKED(kCrosses, OnMarks)
ON_BN_CLICKED(kSelectPages, OnSelectPages)
END_MESSAGE_MAP()

CPrintPage3::CPrintPage3() : CPropertyPage(IDD) {}

CPrintPage3::~CPrintPage3()
{
    std::free(m_pTiles);
}

void CPrintPage3::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kMarksLabel, m_MarksLabel);
    DDX_Control(pDX, kSelectPages, m_SelectButton);
    DDX_Control(pDX, kCrossesPicture, m_CrossesPicture);
    DDX_Control(pDX, kCornersPicture, m_CornersPicture);
    DDX_Control(pDX, kSelectedLabel, m_SelectedLabel);
    DDX_Control(pDX, kTileCountLabel, m_Count);
    DDX_Control(pDX, kCorners, m_CornersRadio);
    DDX_Control(pDX, kCrosses, m_CrossesRadio);
    DDX_Check(pDX, kEnable, m_bEnable);
    DDX_Radio(pDX, kCorners, m_nCutMarks);
}

BOOL CPrintPage3::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_CornersPicture.CreateImageList(kCornersBitmap, 46, RGB(192, 192, 192));
    m_CrossesPicture.CreateImageList(kCrossesBitmap, 46, RGB(192, 192, 192));
    // The page has two radio buttons for this, so the value is forced to 0 or 1.
    m_nCutMarks = std::clamp(m_pSettings->nCutMarks, 0, 1);
    // Billboard printing starts switched off in each new dialog, whatever the record says.
    m_bEnable = 0;
    UpdateData(FALSE);
    pictureRule();
    enableRule();
    return TRUE;
}

void CPrintPage3::pictureRule()
{
    UpdateData(TRUE);
    // Anything but 1 shows the corners, so exactly one of the two pictures is visible.
    m_CrossesPicture.ShowWindow(m_nCutMarks == 1 ? SW_SHOW : SW_HIDE);
    m_CornersPicture.ShowWindow(m_nCutMarks == 1 ? SW_HIDE : SW_SHOW);
}

void CPrintPage3::enableRule()
{
    UpdateData(TRUE);
    for (CWnd* item : std::initializer_list<CWnd*>{&m_SelectButton, &m_Count, &m_SelectedLabel, &m_MarksLabel,
                                                   &m_CornersRadio, &m_CrossesRadio})
        item->EnableWindow(m_bEnable);
}

void CPrintPage3::OnEnable()
{
    enableRule();
}

void CPrintPage3::OnMarks()
{
    pictureRule();
}

HDC CPrintPage3::printerDC()
{
    // The page's parent is the sheet, and the sheet's parent is the print dialog. The result is
    // null if that chain or the cast fails; dropPrinterDC accepts null.
    auto* dialog = dynamic_cast<CPrintDialog*>(GetParent() ? GetParent()->GetParent() : nullptr);
    return dialog ? dialog->CreatePrinterDC() : nullptr;
}

// Pairs with printerDC. The dialog's handle is cleared only if it is this very DC; without that
// the dialog would go on holding a deleted one.
void CPrintPage3::dropPrinterDC(HDC dc)
{
    if (!dc) return;
    // The dialog keeps the DC it made last; this one is ours to delete.
    if (auto* dialog = dynamic_cast<CPrintDialog*>(GetParent() ? GetParent()->GetParent() : nullptr))
        if (dialog->m_pd.hDC == dc) dialog->m_pd.hDC = nullptr;
    ::DeleteDC(dc);
}

// Measures again on each visit, since the printer may have been changed on the first page. The
// grid is rebuilt with every tile on, so a selection lasts only until the page is next opened.
BOOL CPrintPage3::OnSetActive()
{
    if (!CPropertyPage::OnSetActive()) return FALSE;
    int columns = 1, rows = 1;
    IMorDocument* document = nullptr;
    if (SUCCEEDED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IMorDocument)) && document) {
        HDC dc = printerDC();
        tagPRINTOPTIONS options{};
        // A query: Print is asked for the tile count, which is read from nTileColumn and nTileRow
        // afterwards.
        options.dwFlags = PRINTOPT_QUERY | PRINTOPT_TILE_COUNT;
        options.nScale = 100;
        options.nFirstPage = options.nLastPage = 1;
        // Only a measure that worked sizes the grid; anything else is one tile.
        if (dc && SUCCEEDED(document->Print(dc, nullptr, &options, 0, FALSE))) {
            // With both sides at most 1000, the product is at most 1000000, which fits an int and
            // the 16-character text below.
            columns = std::clamp(options.nTileColumn, 1, kMostTiles);
            rows = std::clamp(options.nTileRow, 1, kMostTiles);
        }
        document->Release();
        dropPrinterDC(dc);
    }
    std::free(m_pTiles);
    m_nColumns = columns;
    m_nRows = rows;
    // If the allocation fails, both sides become 0, the label reads 0, and OnSelectPages and OnOK
    // leave the tiles alone.
    m_pTiles = static_cast<int*>(std::malloc(sizeof(int) * size_t(columns) * size_t(rows)));
    if (m_pTiles)
        std::fill(m_pTiles, m_pTiles + columns * rows, 1);
    else
        m_nColumns = m_nRows = 0;
    char text[16];
    std::snprintf(text, sizeof text, "%i", m_nColumns * m_nRows);
    m_Count.SetWindowText(text);
    return TRUE;
}

void CPrintPage3::OnSelectPages()
{
    if (!m_pTiles) return;
    HDC dc = printerDC();
    const size_t n = size_t(m_nColumns) * size_t(m_nRows);
    // The selection dialog works on a copy, so Cancel leaves the grid as it was; OK makes the copy
    // the new grid and frees the old one.
    int* copy = static_cast<int*>(std::malloc(sizeof(int) * n));
    if (copy) {
        std::copy(m_pTiles, m_pTiles + n, copy);
        CSelectPagesDlg dialog(this, dc, m_nColumns, m_nRows, copy);
        if (dialog.DoModal() == IDOK) {
            std::free(m_pTiles);
            m_pTiles = copy;
            // The label now shows the number of tiles chosen, no longer the size of the grid.
            const auto count = std::count_if(m_pTiles, m_pTiles + n, [](int v) { return v != 0; });
            char text[16];
            std::snprintf(text, sizeof text, "%i", int(count));
            m_Count.SetWindowText(text);
        } else {
            std::free(copy);
        }
    }
    dropPrinterDC(dc);
}

void CPrintPage3::OnOK()
{
    UpdateData(TRUE);
    tagPRINTSETTINGS& s = *m_pSettings;
    s.nCutMarks = m_nCutMarks;
    s.bBillboard = m_bEnable;
    // An OK the dialog refused before left lists of its own here.
    std::free(s.pTileColumns);
    std::free(s.pTileRows);
    // The pointers are cleared at once, or a failed or skipped allocation below would leave the
    // freed lists to be freed again later.
    s.pTileColumns = s.pTileRows = nullptr;
    s.nTileCount = 0;
    s.bAllTiles = 0;
    if (m_bEnable && m_pTiles) {
        const int n = m_nColumns * m_nRows;
        const int selected = int(std::count_if(m_pTiles, m_pTiles + n, [](int v) { return v != 0; }));
        // With every tile on, the flag alone says so and no lists are made.
        s.bAllTiles = selected == n;
        if (!s.bAllTiles) {
            // Two lists even when empty, so that the print command frees what it was given.
            s.pTileColumns = static_cast<int*>(std::malloc(sizeof(int) * size_t(std::max(selected, 1))));
            // Each list has room for at least one entry, because malloc may return null when asked
            // for 0 bytes.
            s.pTileRows = static_cast<int*>(std::malloc(sizeof(int) * size_t(std::max(selected, 1))));
            int at = 0;
            if (s.pTileColumns && s.pTileRows)
                for (int i = 0; i < n; ++i)
                    if (m_pTiles[i]) {
                        // Tiles lie row by row and are counted from 1 in the lists: with 3
                        // columns, index 4 gives column 4 % 3 + 1 = 2 and row 4 / 3 + 1 = 2.
                        s.pTileColumns[at] = i % m_nColumns + 1;
                        s.pTileRows[at] = i / m_nColumns + 1;
                        ++at;
                    }
            s.nTileCount = at;
        }
    }
    SaveRegInt(kPrintKey, "corners", s.nCutMarks, 0);
    CPropertyPage::OnOK();
}

// ---- Prepress --------------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPrintPage4, CPropertyPage)

BEGIN_MESSAGE_MAP(CPrintPage4, CPropertyPage)
ON_BN_CLICKED(kSeparations, OnSeparations)
ON_BN_CLICKED(kPrintMarksCheck, OnPrintMarks)
END_MESSAGE_MAP()

CPrintPage4::CPrintPage4() : CPropertyPage(IDD) {}

void CPrintPage4::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    // One row ties a control's id to its button and its state, so a new check box needs only one
    // new row for both exchanges.
    struct Box {
        int id;
        CButton* button;
        int* state;
    };
    const Box boxes[] = {
        {kCyan, &m_Cyan, &m_bCyan},
        {kMagenta, &m_Magenta, &m_bMagenta},
        {kYellow, &m_Yellow, &m_bYellow},
        {kBlack, &m_Black, &m_bBlack},
        {kRegistration, &m_Registration, &m_bRegistration},
        {kDocInfo, &m_DocInfo, &m_bDocInfo},
        {kDateTime, &m_DateTime, &m_bDateTime},
        {kCropMarks, &m_CropMarks, &m_bCropMarks},
        {kColorBar, &m_ColorBar, &m_bColorBar},
        {kPrintMarksCheck, &m_PrintMarks, &m_bPrintMarks},
        {kSeparations, &m_Separations, &m_bSeparations},
    };
    for (const Box& b : boxes) {
        DDX_Control(pDX, b.id, *b.button);
        DDX_Check(pDX, b.id, *b.state);
    }
}

BOOL CPrintPage4::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    const tagPRINTSETTINGS& s = *m_pSettings;
    m_bCyan = s.bSepCyan != 0;
    m_bMagenta = s.bSepMagenta != 0;
    m_bYellow = s.bSepYellow != 0;
    m_bBlack = s.bSepBlack != 0;
    m_bSeparations = s.bSeparations != 0;
    CDocumentLayers document;
    const LONG_PTR marks = document.Get(kPrepressLayer, kMarksCode);
    m_bRegistration = (marks & kRegistrationBit) != 0;
    m_bCropMarks = (marks & kCropBit) != 0;
    m_bDocInfo = (marks & kDocInfoBit) != 0;
    m_bDateTime = (marks & kDateBit) != 0;
    m_bColorBar = (marks & kColorBarBit) != 0;
    // The main switch is a value of its own beside the five bits, so the single marks keep their
    // ticks while it is off.
    m_bPrintMarks = document.Get(kPrepressLayer, kPrintedCode) != 0;
    UpdateData(FALSE);
    separationsRule();
    marksRule();
    return TRUE;
}

// The ink boxes keep their ticks while disabled, and OnOK stores them whether separations are on
// or not.
void CPrintPage4::separationsRule()
{
    UpdateData(TRUE);
    for (CButton* b : {&m_Cyan, &m_Magenta, &m_Yellow, &m_Black}) b->EnableWindow(m_bSeparations);
}

void CPrintPage4::marksRule()
{
    UpdateData(TRUE);
    for (CButton* b : {&m_Registration, &m_DocInfo, &m_DateTime, &m_CropMarks, &m_ColorBar})
        b->EnableWindow(m_bPrintMarks);
}

void CPrintPage4::OnSeparations()
{
    separationsRule();
}

void CPrintPage4::OnPrintMarks()
{
    marksRule();
}

void CPrintPage4::OnOK()
{
    UpdateData(TRUE);
    tagPRINTSETTINGS& s = *m_pSettings;
    s.bSeparations = m_bSeparations;
    s.bSepCyan = m_bCyan;
    s.bSepMagenta = m_bMagenta;
    s.bSepYellow = m_bYellow;
    s.bSepBlack = m_bBlack;
    CDocumentLayers document;
    // The value is read afresh and only the five mark bits are replaced, so other bits stay: 0x421
    // is cut to 0x401, and with crop marks and date ticked it becomes 0x541.
    LONG_PTR marks = document.Get(kPrepressLayer, kMarksCode) & ~kMarkBits;
    if (m_bRegistration) marks |= kRegistrationBit;
    if (m_bCropMarks) marks |= kCropBit;
    if (m_bDocInfo) marks |= kDocInfoBit;
    if (m_bDateTime) marks |= kDateBit;
    if (m_bColorBar) marks |= kColorBarBit;
    document.Set(kPrepressLayer, kMarksCode, marks);
    document.Set(kPrepressLayer, kPrintedCode, m_bPrintMarks);
    SaveRegBOOL(kPrintKey, "separations", s.bSeparations, 0);
    SaveRegBOOL(kPrintKey, "sep_C", s.bSepCyan, 0);
    SaveRegBOOL(kPrintKey, "sep_M", s.bSepMagenta, 0);
    SaveRegBOOL(kPrintKey, "sep_Y", s.bSepYellow, 0);
    SaveRegBOOL(kPrintKey, "sep_K", s.bSepBlack, 0);
    CPropertyPage::OnOK();
}

// ---- the dialog ------------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPrintDlg, CPrintDialog)

CPrintDlg::CPrintDlg(int pageCount, int currentPage)
    : CPrintDialog(FALSE, PD_USEDEVMODECOPIESANDCOLLATE, nullptr), m_nPageCount(pageCount), m_nCurrentPage(currentPage)
{}

// After GetSettings the lists belong to whoever took the copy; until then, as after a Cancel, they
// are freed here.
CPrintDlg::~CPrintDlg()
{
    if (m_bListsHandedOver) return;
    std::free(m_Settings.pTileColumns);
    std::free(m_Settings.pTileRows);
}

void CPrintDlg::DoDataExchange(CDataExchange* pDX)
{
    CPrintDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kHiddenToFile, m_PrintToFile);
    DDX_Control(pDX, kHiddenComment, m_Comment);
    DDX_Control(pDX, kHiddenLocation, m_Location);
    DDX_Control(pDX, kHiddenType, m_Type);
    DDX_Control(pDX, kHiddenStatus, m_Status);
    DDX_Control(pDX, kHiddenProperties, m_Properties);
    DDX_Control(pDX, kHiddenPrinters, m_PrinterCombo);
}

void CPrintDlg::LoadSettings()
{
    // Lists still owned here are freed first, since the record is wiped below.
    if (!m_bListsHandedOver) {
        std::free(m_Settings.pTileColumns);
        std::free(m_Settings.pTileRows);
    }
    // Lists made from now on are owned here again until the next GetSettings.
    m_bListsHandedOver = false;
    tagPRINTSETTINGS& s = m_Settings;
    s = tagPRINTSETTINGS{};
    s.nScale = LoadRegInt(kPrintKey, "scale", 100, 1, 999, 0);
    const int range = LoadRegInt(kPrintKey, "selection", 1, 0, 2, 0);
    s.bWholeDocument = range == 0;
    s.bPageRange = range == 1;
    s.bSelectionOnly = range == 2;
    s.bFitToPage = LoadRegBOOL(kPrintKey, "tofit", 0, 0);
    s.bCenter = LoadRegBOOL(kPrintKey, "center", 0, 0);
    s.bTextAsCurves = LoadRegBOOL(kPrintKey, "textAsCurves", 0, 0);
    // Both ends start at the current page, so an untouched page range means that one page.
    s.nFromPage = s.nToPage = m_nCurrentPage;
    s.nCopies = 1;
    s.bSeparations = LoadRegBOOL(kPrintKey, "separations", 0, 0);
    s.bSepCyan = LoadRegBOOL(kPrintKey, "sep_C", 0, 0);
    s.bSepMagenta = LoadRegBOOL(kPrintKey, "sep_M", 0, 0);
    s.bSepYellow = LoadRegBOOL(kPrintKey, "sep_Y", 0, 0);
    s.bSepBlack = LoadRegBOOL(kPrintKey, "sep_K", 0, 0);
    s.nCutMarks = LoadRegInt(kPrintKey, "corners", 0, 0, 1, 0);
    s.nQuality = 5;
    s.nDPIType = LoadRegInt(kPrintKey, "DPIType", 1, 0, 4, 0);
}

BOOL CPrintDlg::OnInitDialog()
{
    CPrintDialog::OnInitDialog();
    // The record must be filled before the sheet is created, as a page's OnInitDialog reads it as
    // soon as the page gets its window.
    LoadSettings();

    m_Printer.SetSettings(this, &m_Settings, m_nPageCount);
    m_Options.SetSettings(&m_Settings);
    m_Billboard.SetSettings(&m_Settings);
    m_Prepress.SetSettings(&m_Settings);
    m_Sheet.AddPage(&m_Printer);
    m_Sheet.AddPage(&m_Options);
    m_Sheet.AddPage(&m_Billboard);
    m_Sheet.AddPage(&m_Prepress);
    // If the sheet can't be created, the dialog goes on without pages and OnOK passes them over.
    if (m_Sheet.Create(this, WS_CHILD | WS_VISIBLE, 0)) {
        // WS_EX_CONTROLPARENT lets the Tab key walk from the dialog into the sheet's own controls.
        const HWND sheet = m_Sheet.m_hWnd;
        ::SetWindowLongPtrA(sheet, GWL_EXSTYLE, ::GetWindowLongPtrA(sheet, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
        ::SetWindowLongPtrA(sheet, GWL_STYLE, ::GetWindowLongPtrA(sheet, GWL_STYLE) | WS_TABSTOP);
        RECT frame{};
        // A control in the template marks the size: 400 by 300 makes a sheet of 410 by 312, placed
        // at the top left corner. Its rectangle comes in screen coordinates and is turned into
        // client ones.
        if (HWND marker = ::GetDlgItem(m_hWnd, kSheetFrame)) {
            ::GetWindowRect(marker, &frame);
            ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&frame.left));
            ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&frame.right));
        }
        ::SetWindowPos(sheet, nullptr, 0, 0, frame.right - frame.left + 10, frame.bottom - frame.top + 12,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}

void CPrintDlg::OnOK()
{
    // Every page shown takes its controls into the record and the registry.
    if (m_Sheet.m_hWnd) m_Sheet.SendMessage(PSM_PRESSBUTTON, PSBTN_OK, 0);
    // Comes last, because it ends the dialog and with it the pages whose controls are still needed
    // above.
    CPrintDialog::OnOK();
}

// Hands out a flat copy: the tile lists aren't duplicated, only their pointers. From then on the
// receiver must free them, and only one receiver may, as a second call gives out the same
// pointers.
tagPRINTSETTINGS* CPrintDlg::GetSettings(tagPRINTSETTINGS* out) const
{
    std::memcpy(out, &m_Settings, sizeof m_Settings);
    m_bListsHandedOver = true;
    return out;
}
