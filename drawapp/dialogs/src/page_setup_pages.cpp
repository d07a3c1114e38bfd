// The Grid and Prepress Marks pages (templates 1812, 1814).
#include "dialogs/page_setup_pages.h"

#include "dialogs/select_color_dlg.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/page_guidelines.h"
#include "kmf/interfaces/units.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "mfc/printdlg.h"
#include "win/guid.h"
#include "shell/app_lists.h"
#include "shell/preferences.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kDotsRadio = 1492;
constexpr int kDotsAndLinesRadio = 1493;
constexpr int kDotStep = 1494;
constexpr int kHorizontalDensity = 1495;
constexpr int kLinesRadio = 1496;
constexpr int kLineStep = 1497;
constexpr int kShowGrid = 1498;
constexpr int kSnapToGrid = 1499;
constexpr int kVerticalDensity = 1500;
constexpr int kDensityType = 7; // 100 to 1000000 micrometres

constexpr int kGridLayer = -1;
constexpr int kMarksLayer = -5;
enum GridCode : int {
    GRID_VISIBLE = 1,
    GRID_SNAP = 4,
    GRID_TYPE = 5,
    GRID_DX = 6,
    GRID_DY = 7,
    GRID_DOTS = 8,
    GRID_LINES = 9
};
enum MarksCode : int { MARKS_VISIBLE = 1, MARKS_PRINTABLE = 2, MARKS_WORD = 10 };

constexpr int kShowMarks = 1415;
constexpr int kPrintMarks = 1409;
// The check boxes of the marks word's bits 0-9.
constexpr int kMarkBoxes[10] = {1420, 1417, 1419, 1418, 1416, 1414, 1411, 1413, 1412, 1410};

// Grid type bits (dots 1, lines 2) against the radio index.
int indexOfGridBits(LONG_PTR bits)
{
    // The mask drops higher bits. Dots and lines together, 3, give index 2; with neither bit set
    // the answer is -1 and DoDataExchange checks no radio button.
    switch (bits & 3) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return -1;
    }
}

} // namespace

// ---- the document's layers ----

CDocumentLayers::CDocumentLayers()
{
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&m_pDocument), IID_IMorDocument))) m_pDocument = nullptr;
    if (m_pDocument && FAILED(m_pDocument->GetVirtualLayers(&m_pLayers))) m_pLayers = nullptr;
}

CDocumentLayers::~CDocumentLayers()
{
    if (m_pLayers) m_pLayers->Release();
    if (m_pDocument) m_pDocument->Release();
}

LONG_PTR CDocumentLayers::Get(int layer, int code) const
{
    // A failed read and a missing layers interface both give 0, which the pages take as unchecked,
    // or as no data where the value is a pointer.
    LONG_PTR value = 0;
    if (m_pLayers && FAILED(m_pLayers->LayerParams(FALSE, layer, &code, &value, 1))) value = 0;
    return value;
}

void CDocumentLayers::Set(int layer, int code, LONG_PTR value) const
{
    if (m_pLayers) m_pLayers->LayerParams(TRUE, layer, &code, &value, 1);
}

// ---- Grid ----

BEGIN_MESSAGE_MAP(CPageSetupGrid, CPropertyPage)
ON_BN_CLICKED(kShowGrid, OnShowGrid)
ON_BN_CLICKED(kSnapToGrid, OnSnapToGrid)
ON_EN_CHANGE(kHorizontalDensity, OnHorizontalChange)
ON_EN_CHANGE(kVerticalDensity, OnVerticalChange)
ON_EN_CHANGE(kDotStep, OnDotStepChange)
ON_EN_CHANGE(kLineStep, OnLineStepChange)
ON_COMMAND_RANGE(kDotsRadio, kLinesRadio, OnType)
END_MESSAGE_MAP()

CPageSetupGrid::CPageSetupGrid(CAppPreferences* preferences) : CPropertyPage(IDD), m_pPreferences(preferences) {}

void CPageSetupGrid::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kHorizontalDensity, m_HorizontalEdit);
    DDX_Control(pDX, kVerticalDensity, m_VerticalEdit);
    DDX_Control(pDX, kDotStep, m_DotStepEdit);
    DDX_Control(pDX, kLineStep, m_LineStepEdit);
    DDX_Check(pDX, kShowGrid, m_bShowGrid);
    DDX_Check(pDX, kSnapToGrid, m_bSnapToGrid);
    if (pDX->m_bSaveAndValidate) {
        const int checked[3] = {kDotsRadio, kLinesRadio, kDotsAndLinesRadio};
        m_nGridType = -1;
        for (int i = 0; i < 3; ++i)
            if (::IsDlgButtonChecked(m_hWnd, checked[i]) == BST_CHECKED) m_nGridType = i;
    } else {
        // The template's order of the radio buttons is not the index order.
        ::CheckDlgButton(m_hWnd, kDotsRadio, m_nGridType == 0 ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(m_hWnd, kLinesRadio, m_nGridType == 1 ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(m_hWnd, kDotsAndLinesRadio, m_nGridType == 2 ? BST_CHECKED : BST_UNCHECKED);
    }
}

BOOL CPageSetupGrid::OnInitDialog()
{
    // The edits can send change notices while they are filled; this flag makes the four change
    // handlers ignore them, so loading writes nothing back to the document.
    m_bInitializing = TRUE;
    // Must come first: until the base call has run DoDataExchange, the edits have no window to
    // take a range or a value.
    CPropertyPage::OnInitDialog();
    for (CSpinEdit* step : {&m_DotStepEdit, &m_LineStepEdit}) {
        step->SetSpinRange(1, 999, 1, 0, FALSE);
        step->SetFormat("%3.0f");
    }
    m_HorizontalEdit.SetUnitType(kDensityType);
    m_VerticalEdit.SetUnitType(kDensityType);
    m_bShowGrid = m_Document.Get(kGridLayer, GRID_VISIBLE) ? 1 : 0;
    m_bSnapToGrid = m_Document.Get(kGridLayer, GRID_SNAP) ? 1 : 0;
    m_HorizontalEdit.SetValue(int(m_Document.Get(kGridLayer, GRID_DX)));
    m_VerticalEdit.SetValue(int(m_Document.Get(kGridLayer, GRID_DY)));
    m_DotStepEdit.SetPos(float(m_Document.Get(kGridLayer, GRID_DOTS)));
    m_LineStepEdit.SetPos(float(m_Document.Get(kGridLayer, GRID_LINES)));
    m_nGridType = indexOfGridBits(m_Document.Get(kGridLayer, GRID_TYPE));
    UpdateData(FALSE);
    m_bInitializing = FALSE;
    return TRUE;
}

// The grid page writes each change to the document when it happens, not on OK; only the preference
// waits for OnOK.
void CPageSetupGrid::OnShowGrid()
{
    UpdateData(TRUE);
    m_Document.Set(kGridLayer, GRID_VISIBLE, m_bShowGrid);
}

void CPageSetupGrid::OnSnapToGrid()
{
    UpdateData(TRUE);
    m_Document.Set(kGridLayer, GRID_SNAP, m_bSnapToGrid);
}

void CPageSetupGrid::OnHorizontalChange()
{
    if (m_bInitializing || !m_HorizontalEdit.Spin()) return;
    m_Document.Set(kGridLayer, GRID_DX, m_HorizontalEdit.GetValue());
}

void CPageSetupGrid::OnVerticalChange()
{
    if (m_bInitializing || !m_VerticalEdit.Spin()) return;
    m_Document.Set(kGridLayer, GRID_DY, m_VerticalEdit.GetValue());
}

void CPageSetupGrid::OnDotStepChange()
{
    if (m_bInitializing || !m_DotStepEdit.Spin()) return;
    m_Document.Set(kGridLayer, GRID_DOTS, int(m_DotStepEdit.GetPos()));
}

void CPageSetupGrid::OnLineStepChange()
{
    if (m_bInitializing || !m_LineStepEdit.Spin()) return;
    m_Document.Set(kGridLayer, GRID_LINES, int(m_LineStepEdit.GetPos()));
}

void CPageSetupGrid::OnType(UINT id)
{
    // The message map routes the whole range 1492 to 1496 here, which also takes in the ids 1494
    // and 1495 of two edits; those are turned away.
    if (id != kDotsRadio && id != kLinesRadio && id != kDotsAndLinesRadio) return;
    // The inverse of indexOfGridBits: ids 1492, 1496 and 1493 give bits 1, 2 and 3.
    const LONG_PTR bits = id == kDotsRadio ? 1 : id == kLinesRadio ? 2 : 3;
    m_Document.Set(kGridLayer, GRID_TYPE, bits);
}

void CPageSetupGrid::OnOK()
{
    UpdateData(TRUE);
    // The preference stores the radio index 0 to 2, not the type bits. An index of -1, no button
    // checked, leaves it as it was.
    if (m_pPreferences && m_nGridType >= 0) m_pPreferences->m_nGridType = m_nGridType;
    CPropertyPage::OnOK();
}

// ---- Prepress Marks ----

CPageSetupMarksPage::CPageSetupMarksPage() : CPropertyPage(IDD) {}

// The array order decides which bit a box stands for, so kMarkBoxes must stay in step with the bit
// loops in OnInitDialog and OnOK.
void CPageSetupMarksPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    for (int i = 0; i < 10; ++i) DDX_Check(pDX, kMarkBoxes[i], m_bMarks[i]);
    DDX_Check(pDX, kShowMarks, m_bShowMarks);
    DDX_Check(pDX, kPrintMarks, m_bPrintMarks);
}

BOOL CPageSetupMarksPage::OnInitDialog()
{
    const LONG_PTR word = m_Document.Get(kMarksLayer, MARKS_WORD);
    for (int i = 0; i < 10; ++i) m_bMarks[i] = (word >> i) & 1 ? 1 : 0;
    m_bShowMarks = m_Document.Get(kMarksLayer, MARKS_VISIBLE) ? 1 : 0;
    m_bPrintMarks = m_Document.Get(kMarksLayer, MARKS_PRINTABLE) ? 1 : 0;
    return CPropertyPage::OnInitDialog();
}

void CPageSetupMarksPage::OnOK()
{
    UpdateData(TRUE);
    // LONG_PTR(1) gives the shift the width of the word; boxes 0 and 3 checked make 1 + 8 = 9.
    LONG_PTR word = 0;
    for (int i = 0; i < 10; ++i)
        if (m_bMarks[i]) word |= LONG_PTR(1) << i;
    m_Document.Set(kMarksLayer, MARKS_WORD, word);
    m_Document.Set(kMarksLayer, MARKS_VISIBLE, m_bShowMarks);
    m_Document.Set(kMarksLayer, MARKS_PRINTABLE, m_bPrintMarks);
    CPropertyPage::OnOK();
}

// ---- Guidelines ----

namespace {

constexpr int kAdd = 1501;
constexpr int kChange = 1502;
constexpr int kRemove = 1503;
constexpr int kRemoveAll = 1504;
constexpr int kHorizontalList = 1505;
constexpr int kLock = 1506;
constexpr int kPageNumber = 1507;
constexpr int kShowGuides = 1508;
constexpr int kSnapGuides = 1509;
constexpr int kVerticalList = 1510;
// Indexed by LIST_HORIZONTAL and LIST_VERTICAL, which have to stay 0 and 1: listFocus and
// listSelect find the other list as 1 - list.
constexpr int kListIds[2] = {kHorizontalList, kVerticalList};
constexpr int kMaxTyped = 30;
constexpr int kOriginCode = 18;
constexpr UINT kMasterText = 2047;    // "Master"
constexpr UINT kDuplicateText = 2015; // "Cannot add guideline -- there is already ..."
constexpr UINT kAppName = 100;
enum GuideCode : int { GUIDES_VISIBLE = 1, GUIDES_LOCKED = 3, GUIDES_SNAP = 4 };

// A page cursor of the guideline list, closed with the object.
class PageCursor {
public:
    // Opens the page right away. With no guideline list or a failed OpenPage the cursor stays
    // null, so users test get() before passing it on. The guidelines pointer is borrowed and must
    // outlive the object.
    PageCursor(IMorPageGuidelines* guidelines, int page) : m_guidelines(guidelines)
    {
        if (m_guidelines && FAILED(m_guidelines->OpenPage(page, &m_cursor))) m_cursor = nullptr;
    }
    ~PageCursor()
    {
        if (m_cursor) m_guidelines->ClosePage(m_cursor);
    }
    // A copy would close the same cursor a second time.
    PageCursor(const PageCursor&) = delete;
    PageCursor& operator=(const PageCursor&) = delete;
    tagMORGUIDECURSOR* get() const { return m_cursor; }

private:
    IMorPageGuidelines* m_guidelines;
    tagMORGUIDECURSOR* m_cursor = nullptr;
};

double toUnit(IMorUnit* unit, int micrometres)
{
    double out = micrometres;
    if (unit) unit->ToUnits(&micrometres, &out, 1, nullptr, 0);
    return out;
}

// Goes the other way from toUnit. Without a unit the number is rounded to the nearest whole
// micrometre, so 0.01 becomes 0, which matters for the tolerances computed from it.
int fromUnit(IMorUnit* unit, double shown)
{
    int out = int(std::lround(shown));
    if (unit) unit->FromUnits(&shown, &out, 1, nullptr, 0);
    return out;
}

// Number of decimals in the unit's edit step, 2 when there is no unit. The clamp to 0 to 9 keeps
// it fit for the format string in fillLists and for the powers of ten.
int precisionOf(IMorUnit* unit)
{
    float step = 1;
    BYTE decimals = 2;
    if (unit) unit->GetEditStep(0, &step, &decimals);
    return std::clamp(int(decimals), 0, 9);
}

} // namespace

BEGIN_MESSAGE_MAP(CPageSetupGuidelines, CPropertyPage)
ON_CONTROL(CBN_SETFOCUS, kHorizontalList, OnHorizontalFocus)
ON_CONTROL(CBN_SETFOCUS, kVerticalList, OnVerticalFocus)
ON_CBN_SELCHANGE(kHorizontalList, OnHorizontalSelect)
ON_CBN_SELCHANGE(kVerticalList, OnVerticalSelect)
ON_CBN_EDITCHANGE(kHorizontalList, OnHorizontalEdit)
ON_CBN_EDITCHANGE(kVerticalList, OnVerticalEdit)
ON_CBN_SELCHANGE(kPageNumber, OnPageChange)
ON_BN_CLICKED(kAdd, OnAdd)
ON_BN_CLICKED(kChange, OnChange)
ON_BN_CLICKED(kRemove, OnRemove)
ON_BN_CLICKED(kRemoveAll, OnRemoveAll)
ON_BN_CLICKED(kShowGuides, OnShow)
ON_BN_CLICKED(kSnapGuides, OnSnap)
ON_BN_CLICKED(kLock, OnLock)
END_MESSAGE_MAP()

CPageSetupGuidelines::CPageSetupGuidelines(int shownPage) : CPropertyPage(IDD), m_nPage(shownPage) {}

CPageSetupGuidelines::~CPageSetupGuidelines()
{
    if (m_pGuidelines) m_pGuidelines->Release();
    if (m_pUnit) m_pUnit->Release();
}

void CPageSetupGuidelines::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kHorizontalList, m_Lists[LIST_HORIZONTAL]);
    DDX_Control(pDX, kVerticalList, m_Lists[LIST_VERTICAL]);
    DDX_Control(pDX, kPageNumber, m_PageCombo);
    // DDX_Text carries the typed text of both combo boxes; a text of more than 30 characters makes
    // UpdateData fail, and OnAdd and OnChange then stop.
    for (int list : {LIST_HORIZONTAL, LIST_VERTICAL}) {
        DDX_Text(pDX, kListIds[list], m_strTyped[list]);
        DDV_MaxChars(pDX, m_strTyped[list], kMaxTyped);
    }
    DDX_Check(pDX, kShowGuides, m_bShow);
    DDX_Check(pDX, kSnapGuides, m_bSnap);
    DDX_Check(pDX, kLock, m_bLock);
}

BOOL CPageSetupGuidelines::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    IMorDocument* document = m_Document.Document();
    int pages = 0;
    if (document) {
        if (FAILED(document->GetUnit(&m_pUnit))) m_pUnit = nullptr;
        IUnknown* collection = nullptr;
        if (SUCCEEDED(document->GetPageGuidelines(&collection)) && collection) {
            if (FAILED(collection->QueryInterface(IID_IMorPageGuidelines, reinterpret_cast<void**>(&m_pGuidelines))))
                m_pGuidelines = nullptr;
            collection->Release();
        }
        pages = std::max(0, document->GetPageCount());
    }
    // The parameter is the address of two LONGs packed into a LONG_PTR; 0 means there is none and
    // m_Origin keeps its value.
    if (const auto* origin = reinterpret_cast<const LONG*>(m_Document.Get(-6, kOriginCode)))
        m_Origin = POINT{origin[0], origin[1]};
    for (CComboBox& list : m_Lists) list.SendMessage(CB_LIMITTEXT, kMaxTyped, 0);

    // Master is added first, so the combo index equals the page number: index 0 is the master page
    // and index 3 is page 3.
    CString master;
    master.LoadString(kMasterText);
    m_PageCombo.AddString(master);
    for (int i = 1; i <= pages; ++i) m_PageCombo.AddString(std::to_string(i).c_str());
    // The page passed to the constructor may not exist in this document; with 4 pages, 9 becomes 4
    // and a negative one becomes 0.
    m_nPage = std::clamp(m_nPage, 0, pages);
    m_PageCombo.SetCurSel(m_nPage);

    fillLists();
    readChecks();
    updateRemoveButtons();
    enableAddChange(FALSE, FALSE);
    return TRUE;
}

// Rebuilds both lists from the guidelines of page m_nPage. Row i of a combo box shows entry i of
// its m_Entries vector; selecting, changing and removing depend on that match, so the two must be
// altered together.
void CPageSetupGuidelines::fillLists()
{
    // Old nodes and choices are dropped first, so a page that cannot be opened ends with two empty
    // lists.
    for (int list : {LIST_HORIZONTAL, LIST_VERTICAL}) {
        m_Entries[list].clear();
        m_nChosen[list] = -1;
    }
    {
        PageCursor cursor(m_pGuidelines, m_nPage);
        if (cursor.get()) {
            CStdNode* node = nullptr;
            int horizontal = 0, position = 0;
            while (m_pGuidelines->Next(cursor.get(), &node, &horizontal, &position) == S_OK)
                m_Entries[horizontal ? LIST_HORIZONTAL : LIST_VERTICAL].push_back(Entry{node, position});
        }
    }
    // A horizontal guideline is measured along y and a vertical one along x, hence y first.
    const int origin[2] = {int(m_Origin.y), int(m_Origin.x)};
    const int precision = precisionOf(m_pUnit);
    const char* shortName = nullptr;
    if (m_pUnit) m_pUnit->GetShortName(&shortName);
    char format[32];
    // Builds the format for the rows: precision 2 and the short name mm give "%5.2f mm". The
    // doubled percent sign survives as the one for the number.
    std::snprintf(format, sizeof format, "%%5.%if %s", precision, shortName ? shortName : "");
    for (int list : {LIST_HORIZONTAL, LIST_VERTICAL}) {
        std::vector<Entry>& entries = m_Entries[list];
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.position < b.position; });
        CComboBox& combo = m_Lists[list];
        combo.ResetContent();
        for (const Entry& e : entries) {
            char text[64];
            // Shown relative to the origin: position 30000 with an origin of 10000 is converted as
            // 20000. typedPosition adds the origin back.
            std::snprintf(text, sizeof text, format, toUnit(m_pUnit, e.position - origin[list]));
            combo.AddString(text);
        }
    }
}

// Called on start and after a page change. It sets the three boxes directly, as UpdateData(FALSE)
// would also push the stored typed texts into the lists.
void CPageSetupGuidelines::readChecks()
{
    m_bShow = m_Document.Get(layer(), GUIDES_VISIBLE) ? 1 : 0;
    m_bSnap = m_Document.Get(layer(), GUIDES_SNAP) ? 1 : 0;
    m_bLock = m_Document.Get(layer(), GUIDES_LOCKED) ? 1 : 0;
    ::CheckDlgButton(m_hWnd, kShowGuides, m_bShow ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kSnapGuides, m_bSnap ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kLock, m_bLock ? BST_CHECKED : BST_UNCHECKED);
}

// Remove needs a chosen row in one of the lists, Remove All just a guideline on the page. Call it
// after m_Entries and m_nChosen are up to date.
void CPageSetupGuidelines::updateRemoveButtons()
{
    const BOOL chosen = m_nChosen[LIST_HORIZONTAL] >= 0 || m_nChosen[LIST_VERTICAL] >= 0;
    const BOOL any = !m_Entries[LIST_HORIZONTAL].empty() || !m_Entries[LIST_VERTICAL].empty();
    ::EnableWindow(::GetDlgItem(m_hWnd, kRemove), chosen);
    ::EnableWindow(::GetDlgItem(m_hWnd, kRemoveAll), any);
}

void CPageSetupGuidelines::enableAddChange(BOOL add, BOOL change)
{
    ::EnableWindow(::GetDlgItem(m_hWnd, kAdd), add);
    ::EnableWindow(::GetDlgItem(m_hWnd, kChange), change);
}

// Entering one list makes it the target for OnAdd and OnChange and clears the choice in the other,
// so at most one list has a chosen row. m_nActiveList keeps its value when the focus moves on to a
// button.
void CPageSetupGuidelines::listFocus(int list)
{
    m_nActiveList = list;
    const int other = 1 - list;
    m_Lists[other].SetCurSel(-1);
    // SetCurSel sends no selection notice, so m_nChosen is kept in step by hand.
    m_nChosen[other] = -1;
    updateRemoveButtons();
    enableAddChange(FALSE, FALSE);
}

void CPageSetupGuidelines::listSelect(int list)
{
    const int other = 1 - list;
    m_Lists[other].SetCurSel(-1);
    m_nChosen[other] = -1;
    m_nChosen[list] = m_Lists[list].GetCurSel();
    enableAddChange(FALSE, FALSE);
    updateRemoveButtons();
}

// Add needs text in the field; Change also needs the row chosen before the typing began, which
// m_nChosen still holds. Remove is off for the time being.
void CPageSetupGuidelines::listEdit(int list)
{
    const BOOL typed = ::GetWindowTextLengthA(m_Lists[list].m_hWnd) > 0;
    enableAddChange(typed, typed && !m_Entries[list].empty() && m_nChosen[list] >= 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, kRemove), FALSE);
}

void CPageSetupGuidelines::OnHorizontalFocus()
{
    listFocus(LIST_HORIZONTAL);
}

void CPageSetupGuidelines::OnVerticalFocus()
{
    listFocus(LIST_VERTICAL);
}

void CPageSetupGuidelines::OnHorizontalSelect()
{
    listSelect(LIST_HORIZONTAL);
}

void CPageSetupGuidelines::OnVerticalSelect()
{
    listSelect(LIST_VERTICAL);
}

void CPageSetupGuidelines::OnHorizontalEdit()
{
    listEdit(LIST_HORIZONTAL);
}

void CPageSetupGuidelines::OnVerticalEdit()
{
    listEdit(LIST_VERTICAL);
}

void CPageSetupGuidelines::OnPageChange()
{
    m_nPage = std::max(0, m_PageCombo.GetCurSel());
    fillLists();
    readChecks();
    updateRemoveButtons();
    enableAddChange(FALSE, FALSE);
}

// Turns the typed text into a document position in micrometres and refuses it when the same list
// already has a guideline there. Needs m_strTyped, so callers run UpdateData(TRUE) first. On a
// refusal it shows a message, returns to the list and answers false, and the caller must change
// nothing.
bool CPageSetupGuidelines::typedPosition(int list, int* position)
{
    auto* units =
        static_cast<IMorUnitCollection*>(KmfGetStockClassObject(CLSID_CUnitCollection, IID_IMorUnitCollection));
    double shown = 0;
    if (units) {
        units->Evaluate(static_cast<LPCSTR>(m_strTyped[list]), m_pUnit, &shown, nullptr, nullptr, 0);
        units->Release();
    }
    *position = fromUnit(m_pUnit, shown) + (list == LIST_HORIZONTAL ? int(m_Origin.y) : int(m_Origin.x));
    // Within half the shown step of a listed guideline of the same direction.
    const double halfStep = std::fabs(fromUnit(m_pUnit, std::pow(10.0, -precisionOf(m_pUnit)))) / 2.0;
    // If FromUnits turns 0.01 into 10 micrometres, halfStep is 5: a guideline 4 away blocks the
    // position, one 5 away does not. Without a unit the step rounds to 0 and no entry can match.
    for (const Entry& e : m_Entries[list]) {
        if (std::fabs(double(e.position - *position)) >= halfStep) continue;
        CString text, caption;
        text.LoadString(kDuplicateText);
        caption.LoadString(kAppName);
        ::MessageBoxA(m_hWnd, text, caption, MB_OK);
        SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_Lists[list].m_hWnd), TRUE);
        m_Lists[list].SetCurSel(0);
        m_nChosen[list] = 0;
        return false;
    }
    return true;
}

void CPageSetupGuidelines::OnAdd()
{
    if (!UpdateData(TRUE)) return;
    // The focus may have moved to the button by now; the list last entered says whether the
    // guideline is horizontal or vertical.
    const int list = m_nActiveList;
    int position = 0;
    if (!typedPosition(list, &position)) return;
    {
        // The extra block closes this cursor before fillLists opens the same page again.
        PageCursor cursor(m_pGuidelines, m_nPage);
        if (!cursor.get()) return;
        m_pGuidelines->Add(cursor.get(), list == LIST_HORIZONTAL, position, nullptr);
    }
    SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_Lists[list].m_hWnd), TRUE);
    fillLists();
    ::EnableWindow(::GetDlgItem(m_hWnd, kAdd), FALSE);
    updateRemoveButtons();
}

void CPageSetupGuidelines::OnChange()
{
    if (!UpdateData(TRUE)) return;
    const int list = m_nActiveList;
    const int chosen = m_nChosen[list];
    if (chosen < 0 || chosen >= int(m_Entries[list].size())) return;
    // Taken before typedPosition, which may change m_nChosen.
    CStdNode* node = m_Entries[list][size_t(chosen)].node;
    int position = 0;
    if (!typedPosition(list, &position)) return;
    {
        PageCursor cursor(m_pGuidelines, m_nPage);
        if (!cursor.get()) return;
        m_pGuidelines->Set(cursor.get(), node, list == LIST_HORIZONTAL, position);
    }
    fillLists();
    enableAddChange(FALSE, FALSE);
}

void CPageSetupGuidelines::OnRemove()
{
    int list = LIST_HORIZONTAL;
    // listFocus and listSelect clear the other list, so at most one has a selection; the
    // horizontal one is asked first.
    int selected = m_Lists[LIST_HORIZONTAL].GetCurSel();
    if (selected < 0) {
        list = LIST_VERTICAL;
        selected = m_Lists[LIST_VERTICAL].GetCurSel();
    }
    if (selected < 0 || selected >= int(m_Entries[list].size())) return;
    {
        PageCursor cursor(m_pGuidelines, m_nPage);
        if (!cursor.get()) return;
        m_pGuidelines->Delete(cursor.get(), m_Entries[list][size_t(selected)].node);
    }
    // Entry and row go together. The order of the rest does not change, so no refill is needed.
    m_Entries[list].erase(m_Entries[list].begin() + selected);
    m_Lists[list].DeleteString(UINT(selected));
    // The first remaining row becomes the choice, so Remove can be pressed repeatedly until the
    // list is empty and next is -1.
    const int next = m_Entries[list].empty() ? -1 : 0;
    m_Lists[list].SetCurSel(next);
    m_nChosen[list] = next;
    updateRemoveButtons();
}

void CPageSetupGuidelines::OnRemoveAll()
{
    {
        PageCursor cursor(m_pGuidelines, m_nPage);
        if (!cursor.get()) return;
        for (const std::vector<Entry>& entries : m_Entries)
            for (const Entry& e : entries) m_pGuidelines->Delete(cursor.get(), e.node);
    }
    for (int list : {LIST_HORIZONTAL, LIST_VERTICAL}) {
        m_Entries[list].clear();
        m_Lists[list].ResetContent();
        m_nChosen[list] = -1;
    }
    enableAddChange(FALSE, FALSE);
    updateRemoveButtons();
}

// The three boxes are read one by one and written at once. UpdateData(TRUE) would also run the
// length check on the typed texts.
void CPageSetupGuidelines::OnShow()
{
    m_bShow = ::IsDlgButtonChecked(m_hWnd, kShowGuides) == BST_CHECKED;
    m_Document.Set(layer(), GUIDES_VISIBLE, m_bShow);
}

void CPageSetupGuidelines::OnSnap()
{
    m_bSnap = ::IsDlgButtonChecked(m_hWnd, kSnapGuides) == BST_CHECKED;
    m_Document.Set(layer(), GUIDES_SNAP, m_bSnap);
}

void CPageSetupGuidelines::OnLock()
{
    m_bLock = ::IsDlgButtonChecked(m_hWnd, kLock) == BST_CHECKED;
    m_Document.Set(layer(), GUIDES_LOCKED, m_bLock);
}

// ---- Page ----

namespace {

constexpr int kPaperColor = 1131;
constexpr int kBottom = 1476;
constexpr int kLeft = 1477;
constexpr int kOriginX = 1478;
constexpr int kOriginY = 1479;
constexpr int kRight = 1480;
constexpr int kTop = 1481;
constexpr int kShowMargins = 4000;
constexpr int kMarginType = 5; // -2500000 to 2500000 micrometres
constexpr int kOriginType = 6;
enum PageCode : int { PAGE_PAPER = 14, PAGE_MARGINS = 16, PAGE_ORIGIN = 17 };
constexpr int kMasterGuides = -3;

constexpr int kFormatName = 1263;
constexpr int kFormatWidth = 1264;
constexpr int kFormatHeight = 1262;
constexpr int kWidthType = 0;  // 0 to 40305080 micrometres
constexpr int kHeightType = 1; // 0 to 28500000 micrometres

} // namespace

BEGIN_MESSAGE_MAP(CPageSetupBordersPage, CPropertyPage)
ON_BN_CLICKED(kPaperColor, OnPaperColor)
END_MESSAGE_MAP()

CPageSetupBordersPage::CPageSetupBordersPage() : CPropertyPage(IDD) {}

void CPageSetupBordersPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kTop, m_TopEdit);
    DDX_Control(pDX, kBottom, m_BottomEdit);
    DDX_Control(pDX, kLeft, m_LeftEdit);
    DDX_Control(pDX, kRight, m_RightEdit);
    DDX_Control(pDX, kOriginX, m_XEdit);
    DDX_Control(pDX, kOriginY, m_YEdit);
    DDX_Control(pDX, kPaperColor, m_PaperColor);
    DDX_Check(pDX, kShowMargins, m_bShowMargins);
}

BOOL CPageSetupBordersPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    for (CUnitEdit* margin : {&m_TopEdit, &m_BottomEdit, &m_LeftEdit, &m_RightEdit}) margin->SetUnitType(kMarginType);
    m_XEdit.SetUnitType(kOriginType);
    m_YEdit.SetUnitType(kOriginType);
    // {left, top, right, bottom}: the last two are negated inward distances.
    if (const auto* margins = reinterpret_cast<const LONG*>(m_Document.Get(-6, PAGE_MARGINS))) {
        m_LeftEdit.SetValue(margins[0]);
        m_TopEdit.SetValue(margins[1]);
        // A stored right value of -10000 appears as 10000 in the edit; OnOK turns the sign again.
        m_RightEdit.SetValue(-margins[2]);
        m_BottomEdit.SetValue(-margins[3]);
    }
    if (const auto* origin = reinterpret_cast<const LONG*>(m_Document.Get(-6, PAGE_ORIGIN))) {
        m_XEdit.SetValue(origin[0]);
        m_YEdit.SetValue(origin[1]);
    }
    if (auto* paper = reinterpret_cast<tagCOLORDATALITE*>(m_Document.Get(-6, PAGE_PAPER)))
        m_PaperColor.SetColor(CColor(paper), FALSE);
    m_bShowMargins = m_Document.Get(kMasterGuides, 1) ? 1 : 0;
    // Tells OnFromPrinter of the format page that the edits have their windows and may be filled
    // from outside.
    m_bInitialized = TRUE;
    UpdateData(FALSE);
    return TRUE;
}

// Changes the swatch only; the document gets the colour in OnOK. Cancelling the colour dialog box,
// or a null result from it, keeps the old colour.
void CPageSetupBordersPage::OnPaperColor()
{
    CSelectColorDlg dlg(this);
    if (dlg.DoModal() != IDOK || !dlg.GetColor()) return;
    m_PaperColor.SetColor(CColor(DWORD(*dlg.GetColor())), FALSE);
    m_PaperColor.Invalidate();
}

void CPageSetupBordersPage::OnOK()
{
    UpdateData(TRUE);
    // Same order as in OnInitDialog: left, top, right, bottom. The document receives the address,
    // and the array lasts until this method returns.
    LONG margins[4] = {m_LeftEdit.GetValue(), m_TopEdit.GetValue(), -m_RightEdit.GetValue(), -m_BottomEdit.GetValue()};
    m_Document.Set(-6, PAGE_MARGINS, reinterpret_cast<LONG_PTR>(margins));
    m_Document.Set(kMasterGuides, 1, m_bShowMargins);
    LONG origin[2] = {m_XEdit.GetValue(), m_YEdit.GetValue()};
    m_Document.Set(-6, PAGE_ORIGIN, reinterpret_cast<LONG_PTR>(origin));
    tagCOLORDATALITE paper{};
    m_PaperColor.GetColor().GetCDLite(&paper);
    m_Document.Set(-6, PAGE_PAPER, reinterpret_cast<LONG_PTR>(&paper));
    CPropertyPage::OnOK();
}

// ---- Add Document Format ----

CAddDocFormatDlg::CAddDocFormatDlg(CWnd* parent, const char* name, int width, int height, IMorUnit* unit)
    : CDialog(IDD, parent), m_strName(name ? name : ""), m_nWidth(width), m_nHeight(height), m_pUnit(unit)
{}

void CAddDocFormatDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kFormatName, m_strName);
    DDX_Control(pDX, kFormatWidth, m_WidthEdit);
    DDX_Control(pDX, kFormatHeight, m_HeightEdit);
}

BOOL CAddDocFormatDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_WidthEdit.SetUnitType(kWidthType);
    m_HeightEdit.SetUnitType(kHeightType);
    // The constructor stores m_pUnit without AddRef; the format page passes one from m_Units,
    // which stays alive while the dialog box is open.
    if (m_pUnit) {
        m_WidthEdit.SetUnits(m_pUnit);
        m_HeightEdit.SetUnits(m_pUnit);
    }
    m_WidthEdit.SetValue(m_nWidth);
    m_HeightEdit.SetValue(m_nHeight);
    return TRUE;
}

void CAddDocFormatDlg::OnOK()
{
    // EndDialog, which the base call uses, does not destroy the window yet, so the edits can still
    // be read. Callers take the two sizes after DoModal has answered IDOK.
    CDialog::OnOK();
    m_nWidth = m_WidthEdit.GetValue();
    m_nHeight = m_HeightEdit.GetValue();
}

// ---- Format ----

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
// Position of the borders page in the sheet; it must match the AddPage order in the
// CPageSetupSheet constructor.
constexpr int kPagesPage = 1;
enum FormatCode : int { FORMAT_UNIT = 13, FORMAT_SIZE = 15 };
constexpr UINT kFormatUnitText = 2013; // the CLSID of the built-in formats' unit
constexpr UINT kNewFormatText = 2059;  // "New format"
constexpr UINT kDeleteFormatText = 1922;
constexpr UINT kDefaultFailedText = 1910;

IMorUnitCollection* stockUnits()
{
    return static_cast<IMorUnitCollection*>(KmfGetStockClassObject(CLSID_CUnitCollection, IID_IMorUnitCollection));
}

// Whole-number arithmetic, truncating, as the printer reports its sizes.
int pixelsToMicrometres(int pixels, int dpi)
{
    // An inch has 25400 micrometres. 4960 pixels at 600 dpi give 209973, the fraction dropped. The
    // product is formed in 64 bits, as an int would overflow above 84546 pixels. dpi must not be
    // 0; OnFromPrinter raises it to at least 1.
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
    // The CLSID of the built-in formats' unit comes from a string resource. If FindUnit fails for
    // it, FormatSize only rounds the built-in sizes.
    CString text;
    CLSID clsid{};
    if (text.LoadString(kFormatUnitText) && clsidOf(text, &clsid))
        if (IMorUnitCollection* units = stockUnits()) {
            if (FAILED(units->FindUnit(&clsid, &m_pFormatUnit))) m_pFormatUnit = nullptr;
            units->Release();
        }
}

CPageSetupFormatPage::~CPageSetupFormatPage()
{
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
    DDX_Radio(pDX, kPortrait, m_nOrientation);
}

// Gives the size of a format in micrometres. Formats below g_nBuiltInDocFormats are stored in
// m_pFormatUnit and converted; the user's own formats are stored in whole micrometres by OnAdd and
// OnEdit and are only cast.
void CPageSetupFormatPage::FormatSize(int index, int* width, int* height) const
{
    CDocFormat format;
    GetDocumentFormat(index, &format);
    if (index < g_nBuiltInDocFormats) {
        *width = fromUnit(m_pFormatUnit, format.m_fWidth);
        *height = fromUnit(m_pFormatUnit, format.m_fHeight);
    } else {
        *width = int(format.m_fWidth);
        *height = int(format.m_fHeight);
    }
}

// Answers the index of the first format with sides a and b in either order, or -1. A format of
// 210000 by 297000 is thus found for 297000 by 210000 too.
int CPageSetupFormatPage::MatchingFormat(int a, int b) const
{
    IMorUnit* shown = selectedUnit();
    // Built-in sizes pass through a conversion, so they may differ by half of the last shown
    // decimal. Without a selected unit the tolerance is 0 and the sides must be equal.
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

IMorUnit* CPageSetupFormatPage::selectedUnit() const
{
    // The combo box has no window until the first exchange, and GetCurSel is -1 without a
    // selection; both give null. The pointer still belongs to m_Units, so callers do not release
    // it.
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
    // Both flags keep OnSizeChange from flipping the orientation or reselecting the list while the
    // edits are being filled.
    m_bUpdating = TRUE;
    m_bListFollow = FALSE;
    m_WidthEdit.SetUnitType(0);
    m_HeightEdit.SetUnitType(1);
    m_WidthEdit.m_bUseOwnUnit = TRUE;
    m_HeightEdit.m_bUseOwnUnit = TRUE;
    CLSID documentUnit{};
    if (const auto* clsid = reinterpret_cast<const CLSID*>(m_Document.Get(-6, FORMAT_UNIT))) documentUnit = *clsid;
    if (const auto* size = reinterpret_cast<const LONG*>(m_Document.Get(-6, FORMAT_SIZE))) {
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
            // m_Units and the combo box grow together, since selectedUnit uses the combo index on
            // the vector.
            m_Units.push_back(unit);
            if (clsid == documentUnit) m_UnitsCombo.SetCurSel(int(m_Units.size()) - 1);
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
    for (int i = 0; i < g_nDocFormats; ++i) {
        CDocFormat format;
        GetDocumentFormat(i, &format);
        m_FormatList.AddString(format.m_strName);
    }
    m_FormatList.SetCurSel(MatchingFormat(m_nStartWidth, m_nStartHeight));
    listSelection();
    // A square page counts as portrait, here and in OnSizeChange.
    m_bPortrait = m_nStartHeight >= m_nStartWidth;
    m_nOrientation = m_bPortrait ? 0 : 1;
    showOrientation(m_bPortrait);
    UpdateData(FALSE);
    m_bUpdating = FALSE;
    m_bListFollow = TRUE;
    m_bListApply = TRUE;
    return TRUE;
}

// Brings the edits and the Edit and Delete buttons in line with the selected row. m_bListFollow is
// off meanwhile, so the size changes made here do not come back as a new list selection.
void CPageSetupFormatPage::listSelection()
{
    m_bListFollow = FALSE;
    const int index = m_FormatList.GetCurSel();
    if (index >= 0 && m_bListApply) {
        int w = 0, h = 0;
        FormatSize(index, &w, &h);
        const BOOL updating = m_bUpdating;
        // The width is set with the orientation test held off. Going from 210000 by 297000 to
        // 420000 by 594000, the new width beside the old height would pass for landscape; the test
        // runs once the height is set.
        m_bUpdating = TRUE;
        m_WidthEdit.SetValue(w);
        m_bUpdating = updating;
        m_HeightEdit.SetValue(h);
    }
    // False for a built-in format and for -1, no row selected.
    const BOOL user = index >= g_nBuiltInDocFormats;
    ::EnableWindow(::GetDlgItem(m_hWnd, kEditFormat), user);
    ::EnableWindow(::GetDlgItem(m_hWnd, kDeleteFormat), user);
    m_bListFollow = TRUE;
}

void CPageSetupFormatPage::OnListSelect()
{
    listSelection();
}

// Answers a change in either edit in two steps: the orientation follows the sides unless
// m_bUpdating is set, and the list follows the size if m_bListFollow is set.
void CPageSetupFormatPage::OnSizeChange()
{
    if (!m_WidthEdit.Spin() || !m_HeightEdit.Spin()) return;
    const int w = m_WidthEdit.GetValue(), h = m_HeightEdit.GetValue();
    if (!m_bUpdating) {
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
        const BOOL apply = m_bListApply;
        // Only the buttons should follow here. With m_bListApply on, listSelection would overwrite
        // the size being typed with the size of the matching format.
        m_bListApply = FALSE;
        listSelection();
        m_bListApply = apply;
    }
}

// Swaps the sides and leaves m_bPortrait to OnSizeChange. From 297000 by 210000 the width is set
// first, giving a square, which already counts as portrait; the height then completes 210000 by
// 297000.
void CPageSetupFormatPage::OnPortrait()
{
    showOrientation(TRUE);
    if (m_bPortrait || m_bUpdating) return;
    const int w = m_WidthEdit.GetValue(), h = m_HeightEdit.GetValue();
    m_WidthEdit.SetValue(h);
    m_HeightEdit.SetValue(w);
}

void CPageSetupFormatPage::OnLandscape()
{
    showOrientation(FALSE);
    if (!m_bPortrait || m_bUpdating) return;
    const int w = m_WidthEdit.GetValue(), h = m_HeightEdit.GetValue();
    m_WidthEdit.SetValue(h);
    m_HeightEdit.SetValue(w);
}

void CPageSetupFormatPage::OnUnitChange()
{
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
    // The dialog box reports micrometres, which is the form FormatSize expects for formats past
    // the built-in ones.
    format.m_fWidth = float(dlg.m_nWidth);
    format.m_fHeight = float(dlg.m_nHeight);
    LinkListAppend(g_DocFormats, format);
    ++g_nDocFormats;
    // The format was appended at the end of g_DocFormats, so its row has to be the last one as
    // well.
    m_FormatList.SetCurSel(m_FormatList.AddString(format.m_strName));
    listSelection();
    // Saved at once, so cancelling the sheet does not take the new format back.
    SaveDocumentFormats();
}

void CPageSetupFormatPage::OnEdit()
{
    const int index = m_FormatList.GetCurSel();
    if (index < g_nBuiltInDocFormats) return;
    LinkNode<CDocFormat>* node = LinkListAt(g_DocFormats, index);
    if (!node) return;
    CAddDocFormatDlg dlg(this, node->payload.m_strName, m_WidthEdit.GetValue(), m_HeightEdit.GetValue(),
                         selectedUnit());
    if (dlg.DoModal() != IDOK) return;
    node->payload.m_strName = dlg.m_strName;
    node->payload.m_fWidth = float(dlg.m_nWidth);
    node->payload.m_fHeight = float(dlg.m_nHeight);
    // The row is replaced at the same index, so that the list box stays in step with g_DocFormats,
    // where the node kept its place.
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
    LinkNode<CDocFormat>* node = LinkListAt(g_DocFormats, index);
    // Where the node has no neighbour, the list's head or tail is set in place of the neighbour's
    // link, which covers deleting the first, the last or the only node.
    if (!node) return;
    (node->prev ? node->prev->next : g_DocFormats.head) = node->next;
    (node->next ? node->next->prev : g_DocFormats.tail) = node->prev;
    delete node;
    --g_nDocFormats;
    m_FormatList.DeleteString(UINT(index));
    // Selects the row that moved up, or the new last row: with 13 rows, deleting index 12 leaves
    // 12, so index 11 is selected. That may be a built-in one, whereupon listSelection disables
    // Edit and Delete.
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
    BYTE unitBytes[16], sizeBytes[8];
    std::memcpy(unitBytes, &clsid, sizeof unitBytes);
    std::memcpy(sizeBytes, size, sizeof sizeBytes);
    if (!m_pPreferences || !UserDataSaveNewDocParams(*m_pPreferences, unitBytes, sizeBytes))
        AfxMessageBox(kDefaultFailedText, MB_ICONWARNING | MB_OK);
}

void CPageSetupFormatPage::OnFromPrinter()
{
    CPrintDialog dlg(TRUE, PD_RETURNDC);
    if (dlg.DoModal() != IDOK) return;
    HDC dc = dlg.GetPrinterDC();
    if (!dc) return;
    const int dpiX = std::max(1, ::GetDeviceCaps(dc, LOGPIXELSX));
    const int dpiY = std::max(1, ::GetDeviceCaps(dc, LOGPIXELSY));
    const int physicalW = ::GetDeviceCaps(dc, PHYSICALWIDTH), physicalH = ::GetDeviceCaps(dc, PHYSICALHEIGHT);
    const int offsetX = ::GetDeviceCaps(dc, PHYSICALOFFSETX), offsetY = ::GetDeviceCaps(dc, PHYSICALOFFSETY);
    const int printW = ::GetDeviceCaps(dc, HORZRES), printH = ::GetDeviceCaps(dc, VERTRES);
    m_WidthEdit.SetValue(pixelsToMicrometres(physicalW, dpiX));
    m_HeightEdit.SetValue(pixelsToMicrometres(physicalH, dpiY));
    auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
    if (!sheet) return;
    // A page's window is created when the page is first shown. Going to the borders page and back
    // makes its OnInitDialog run, so that its edits exist before they are filled.
    sheet->SetActivePage(kPagesPage);
    sheet->SetActivePage(0);
    auto* borders = dynamic_cast<CPageSetupBordersPage*>(sheet->GetPage(kPagesPage));
    if (!borders || !borders->m_bInitialized) return;
    borders->m_LeftEdit.SetValue(pixelsToMicrometres(offsetX, dpiX));
    borders->m_TopEdit.SetValue(pixelsToMicrometres(offsetY, dpiY));
    // What remains of the paper beyond the left offset and the printable width: 4960 - 100 - 4760
    // leaves 100 pixels, or 4233 micrometres at 600 dpi. Given as a positive distance; OnOK of the
    // borders page negates it.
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
    // The start size is the one read in OnInitDialog. The ranges are updated only for a changed
    // size, and after it has been written to the document.
    if ((size[0] != m_nStartWidth || size[1] != m_nStartHeight) && m_Document.Document())
        UnitEditList().UpdateRanges(m_Document.Document());
}

// ---- the sheet ----

CPageSetupSheet::CPageSetupSheet(UINT captionId, CWnd* parent, UINT firstPage, CAppPreferences* preferences,
                                 int shownPage)
    : CPropertySheet(nullptr, parent, firstPage), m_FormatPage(preferences), m_GridPage(preferences),
      m_GuidelinesPage(shownPage)
{
    m_strCaption.LoadString(captionId);
    // The pages write their settings themselves: no Apply.
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    // The order gives the page numbers: 0 is the format page and 1 the borders page, which
    // OnFromPrinter relies on. Pages never shown have no window and get no OnOK, so their settings
    // stay as they were.
    AddPage(&m_FormatPage);
    AddPage(&m_BordersPage);
    AddPage(&m_GridPage);
    AddPage(&m_GuidelinesPage);
    AddPage(&m_MarksPage);
}
