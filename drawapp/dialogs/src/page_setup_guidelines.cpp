// The Guidelines page of the Document Properties sheet: the guidelines of
// one page (or the master) in two lists, shown in the document's unit.
#include "dialogs/page_setup_pages.h"

#include "unit_values.h"

#include "kmf/guids.h"
#include "kmf/interfaces/page_guidelines.h"
#include "kmf/interfaces/units.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"

#include <algorithm>
#include <cstdio>
#include <string>

using unit_values::fromUnit;
using unit_values::precisionOf;
using unit_values::toUnit;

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
// Indexed by LIST_HORIZONTAL and LIST_VERTICAL, so the order must follow those two values.
constexpr int kListIds[2] = {kHorizontalList, kVerticalList};
// Used twice: as the typing limit of the combos and as the check in the data exchange.
constexpr int kMaxTyped = 30;
constexpr int kOriginCode = 18;
constexpr UINT kMasterText = 2047;    // "Master"
constexpr UINT kDuplicateText = 2015; // "Cannot add guideline -- there is already ..."
constexpr UINT kAppName = 100;
enum GuideCode : int { GUIDES_VISIBLE = 1, GUIDES_LOCKED = 3, GUIDES_SNAP = 4 };

// A page cursor of the guideline list, closed with the object.
class PageCursor {
public:
    PageCursor(IMorPageGuidelines* guidelines, int page) : m_guidelines(guidelines)
    {
        // Without a guideline list, or when the page cannot be opened, the cursor stays null. The
        // methods below test get() before they use it.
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
    // Borrowed without a reference, so the list must outlive the cursor. The cursors here are
    // locals of the page that holds the reference.
    IMorPageGuidelines* m_guidelines;
    tagMORGUIDECURSOR* m_cursor = nullptr;
};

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
    // These two references were obtained in OnInitDialog and stay null if that failed.
    if (m_pGuidelines) m_pGuidelines->Release();
    if (m_pUnit) m_pUnit->Release();
}

void CPageSetupGuidelines::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kHorizontalList, m_Lists[LIST_HORIZONTAL]);
    DDX_Control(pDX, kVerticalList, m_Lists[LIST_VERTICAL]);
    DDX_Control(pDX, kPageNumber, m_PageCombo);
    // The typed texts arrive here on UpdateData(TRUE), and typedPosition reads them from
    // m_strTyped.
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
            // The page keeps the queried interface, so the first pointer can be released straight
            // away.
            if (FAILED(collection->QueryInterface(IID_IMorPageGuidelines, reinterpret_cast<void**>(&m_pGuidelines))))
                m_pGuidelines = nullptr;
            collection->Release();
        }
        pages = std::max(0, document->GetPageCount());
    }
    // Guidelines are stored as absolute positions but shown relative to this origin.
    if (const auto* origin = reinterpret_cast<const LONG*>(m_Document.Get(-6, kOriginCode)))
        m_Origin = POINT{origin[0], origin[1]};
    for (CComboBox& list : m_Lists) list.SendMessage(CB_LIMITTEXT, kMaxTyped, 0);

    CString master;
    master.LoadString(kMasterText);
    // The master takes row 0, so that a row of the combo is also the page number given to
    // OpenPage.
    m_PageCombo.AddString(master);
    for (int i = 1; i <= pages; ++i) m_PageCombo.AddString(std::to_string(i).c_str());
    // A page number outside the document is pulled into range: 12 in a document of 5 pages becomes
    // 5, and a negative one becomes the master.
    m_nPage = std::clamp(m_nPage, 0, pages);
    m_PageCombo.SetCurSel(m_nPage);

    // The lists come first, since updateRemoveButtons looks at the entries and choices that
    // fillLists sets.
    fillLists();
    readChecks();
    updateRemoveButtons();
    enableAddChange(FALSE, FALSE);
    return TRUE;
}

// Rebuilds both lists from the document for m_nPage. Row i of a combo always stands for
// m_Entries[list][i], which is how the other methods get from a selection to its node. Any earlier
// choice is dropped, as the rows may have moved.
void CPageSetupGuidelines::fillLists()
{
    for (int list : {LIST_HORIZONTAL, LIST_VERTICAL}) {
        m_Entries[list].clear();
        m_nChosen[list] = -1;
    }
    {
        // The inner block closes the cursor as soon as the page has been read.
        PageCursor cursor(m_pGuidelines, m_nPage);
        if (cursor.get()) {
            CStdNode* node = nullptr;
            int horizontal = 0, position = 0;
            while (m_pGuidelines->Next(cursor.get(), &node, &horizontal, &position) == S_OK)
                m_Entries[horizontal ? LIST_HORIZONTAL : LIST_VERTICAL].push_back(Entry{node, position});
        }
    }
    // Horizontal guidelines are measured along y and vertical ones along x, so the origin's y
    // comes first.
    const int origin[2] = {int(m_Origin.y), int(m_Origin.x)};
    const int precision = precisionOf(m_pUnit);
    const char* shortName = nullptr;
    if (m_pUnit) m_pUnit->GetShortName(&shortName);
    char format[32];
    // Builds the format for the rows: precision 2 and the short name mm give "%5.2f mm".
    std::snprintf(format, sizeof format, "%%5.%if %s", precision, shortName ? shortName : "");
    for (int list : {LIST_HORIZONTAL, LIST_VERTICAL}) {
        std::vector<Entry>& entries = m_Entries[list];
        // Sorted by number here, and the combo must keep this order. Sorting by text would put 10
        // before 9 and break the link between rows and entries. Guidelines at the same position
        // keep the order in which they were read.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.position < b.position; });
        CComboBox& combo = m_Lists[list];
        combo.ResetContent();
        for (const Entry& e : entries) {
            char text[64];
            // With the origin at 10000, a horizontal guideline at 60000 is shown in millimetres as
            // 50.
            std::snprintf(text, sizeof text, format, toUnit(m_pUnit, e.position - origin[list]));
            combo.AddString(text);
        }
    }
}

// The layer depends on the page, so the three flags are read again after a page change. The boxes
// are set directly, because UpdateData(FALSE) would also write the old typed texts back into the
// combos.
void CPageSetupGuidelines::readChecks()
{
    m_bShow = m_Document.Get(layer(), GUIDES_VISIBLE) ? 1 : 0;
    m_bSnap = m_Document.Get(layer(), GUIDES_SNAP) ? 1 : 0;
    m_bLock = m_Document.Get(layer(), GUIDES_LOCKED) ? 1 : 0;
    ::CheckDlgButton(m_hWnd, kShowGuides, m_bShow ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kSnapGuides, m_bSnap ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kLock, m_bLock ? BST_CHECKED : BST_UNCHECKED);
}

void CPageSetupGuidelines::updateRemoveButtons()
{
    // Remove needs a chosen guideline, while Remove All needs just one entry in either list.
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

void CPageSetupGuidelines::listFocus(int list)
{
    // Add and Change later work on this list, since by then the focus has moved to their button.
    m_nActiveList = list;
    // This works because the two list indexes are 0 and 1. Clearing the other list keeps the
    // choice to one list at a time, as OnRemove needs.
    const int other = 1 - list;
    m_Lists[other].SetCurSel(-1);
    m_nChosen[other] = -1;
    updateRemoveButtons();
    enableAddChange(FALSE, FALSE);
}

void CPageSetupGuidelines::listSelect(int list)
{
    const int other = 1 - list;
    m_Lists[other].SetCurSel(-1);
    m_nChosen[other] = -1;
    // The choice is remembered apart from the combo, so that Change still knows which guideline is
    // meant once its text has been edited.
    m_nChosen[list] = m_Lists[list].GetCurSel();
    // The text is now that of an existing guideline, so there is nothing to add or change until it
    // is edited.
    enableAddChange(FALSE, FALSE);
    updateRemoveButtons();
}

void CPageSetupGuidelines::listEdit(int list)
{
    const BOOL typed = ::GetWindowTextLengthA(m_Lists[list].m_hWnd) > 0;
    // Any text can be added, but Change also needs a guideline chosen earlier in this list. Remove
    // is switched off while a text is being typed.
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
    // No selection counts as the master page.
    m_nPage = std::max(0, m_PageCombo.GetCurSel());
    fillLists();
    readChecks();
    updateRemoveButtons();
    enableAddChange(FALSE, FALSE);
}

// Turns the typed text into a document position and checks it against the list. The origin that
// fillLists subtracts is added again, so 50 mm with the origin at 10000 gives 60000. On false the
// user has been told about a duplicate and the caller must stop, although the position has been
// written.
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
    for (const Entry& e : m_Entries[list]) {
        // With two decimals in millimetres the step is 10 micrometres and half of it 5: next to a
        // guideline at 60000, 60004 is a duplicate and 60005 is not.
        if (std::fabs(double(e.position - *position)) >= halfStep) continue;
        CString text, caption;
        text.LoadString(kDuplicateText);
        caption.LoadString(kAppName);
        ::MessageBoxA(m_hWnd, text, caption, MB_OK);
        // Moves the focus through the dialog manager, which also keeps the default button right.
        SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_Lists[list].m_hWnd), TRUE);
        m_Lists[list].SetCurSel(0);
        // SetCurSel from code sends no selection notice, so the remembered choice has to be set by
        // hand.
        m_nChosen[list] = 0;
        return false;
    }
    return true;
}

void CPageSetupGuidelines::OnAdd()
{
    // The exchange fails when a typed text is too long, and then nothing is added.
    if (!UpdateData(TRUE)) return;
    const int list = m_nActiveList;
    int position = 0;
    if (!typedPosition(list, &position)) return;
    {
        // The cursor is closed at the end of this block, before fillLists opens its own to read
        // the page again.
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
    // The remembered row must still lie within the entries before its node is taken.
    if (chosen < 0 || chosen >= int(m_Entries[list].size())) return;
    CStdNode* node = m_Entries[list][size_t(chosen)].node;
    int position = 0;
    if (!typedPosition(list, &position)) return;
    {
        PageCursor cursor(m_pGuidelines, m_nPage);
        if (!cursor.get()) return;
        // The guideline keeps its node and gets a new position. The lists are then refilled,
        // because that position may put it in another row.
        m_pGuidelines->Set(cursor.get(), node, list == LIST_HORIZONTAL, position);
    }
    fillLists();
    enableAddChange(FALSE, FALSE);
}

void CPageSetupGuidelines::OnRemove()
{
    int list = LIST_HORIZONTAL;
    // Only one list has a selection at a time, so the vertical one is asked when the horizontal
    // one has none.
    int selected = m_Lists[LIST_HORIZONTAL].GetCurSel();
    if (selected < 0) {
        list = LIST_VERTICAL;
        selected = m_Lists[LIST_VERTICAL].GetCurSel();
    }
    if (selected < 0 || selected >= int(m_Entries[list].size())) return;
    {
        PageCursor cursor(m_pGuidelines, m_nPage);
        if (!cursor.get()) return;
        // The document is changed first, while the entry still holds the node. If the page cannot
        // be opened, the lists stay as they are.
        m_pGuidelines->Delete(cursor.get(), m_Entries[list][size_t(selected)].node);
    }
    // Entry and row go together, so the remaining indexes still match without a refill.
    m_Entries[list].erase(m_Entries[list].begin() + selected);
    m_Lists[list].DeleteString(UINT(selected));
    // The first remaining guideline is chosen, so Remove can be pressed again at once; an empty
    // list gives -1.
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
        // Deletes the guidelines of both lists through one cursor. The nodes are those of the last
        // fill, so the entries are cleared only afterwards.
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

void CPageSetupGuidelines::OnShow()
{
    // The box is read directly, since UpdateData(TRUE) would also check the typed texts and could
    // stop on them.
    m_bShow = ::IsDlgButtonChecked(m_hWnd, kShowGuides) == BST_CHECKED;
    m_Document.Set(layer(), GUIDES_VISIBLE, m_bShow);
}

void CPageSetupGuidelines::OnSnap()
{
    m_bSnap = ::IsDlgButtonChecked(m_hWnd, kSnapGuides) == BST_CHECKED;
    // Written at once, to the layer that belongs to the page now shown.
    m_Document.Set(layer(), GUIDES_SNAP, m_bSnap);
}

void CPageSetupGuidelines::OnLock()
{
    m_bLock = ::IsDlgButtonChecked(m_hWnd, kLock) == BST_CHECKED;
    m_Document.Set(layer(), GUIDES_LOCKED, m_bLock);
}
