// The Grid, Guidelines and Prepress Marks pages on the active document:
// the grid and the guidelines written control by control (so Cancel keeps
// them), the grid type's radio buttons and preference, guideline positions
// against the origin and their duplicates, the marks word written on OK only.
#include "dialogs_env.h"

#include "dialogs/page_setup_pages.h"
#include "dialogs/select_color_dlg.h"

#include "kmf/interfaces/document.h"
#include "kmf/interfaces/page_guidelines.h"
#include "kmf/document/kw_doc.h"
#include "shell/app_lists.h"
#include "shell/preferences.h"
#include "win/user_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace dlgtest;

namespace {

constexpr int kDotsRadio = 1492, kDotsAndLinesRadio = 1493, kHorizontal = 1495, kLinesRadio = 1496, kLineStep = 1497,
              kShowGrid = 1498;

// Controls belong to the page's window, not to the sheet's, so the lookup starts at the page. It
// works only once the page has its window, which is why the tests call it inside the runSheet
// callback.
HWND pageItem(CPropertyPage& page, int id)
{
    return ::GetDlgItem(page.m_hWnd, id);
}

// Gives each test its own document and raw access to the parameters the pages read and write, so a
// test can compare a control with the stored value while the sheet is still open.
class PageSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        // The pages are not handed a document; they work on the active one. It has to be active
        // before the first setParam or sheet of a test.
        ASSERT_TRUE(document.activate());
    }
    // Reads through a new CDocumentLayers each time. The result is a plain number for some codes
    // and an address for others: for layer -6 the tests cast codes 15, 16 and 17 to LONG arrays
    // and code 14 to a colour.
    LONG_PTR param(int layer, int code)
    {
        CDocumentLayers layers;
        return layers.Get(layer, code);
    }
    void setParam(int layer, int code, LONG_PTR value)
    {
        CDocumentLayers layers;
        layers.Set(layer, code, value);
    }
    Document document;
};

TEST_F(PageSetup, TheGridIsWrittenAtOnceSoCancelKeepsIt)
{
    // Lengths are stored in micrometres, so this grid spacing is 10 mm; the 5 typed later becomes
    // 5000.
    setParam(-1, 6, 10000);
    // With both type bits clear the page has no type to show, which leaves all three radio buttons
    // off.
    setParam(-1, 5, 0);
    setParam(-1, 1, 0);
    CAppPreferences prefs;
    // Differs from the 2 that stands for dots and lines, so a preference written before OK would
    // be noticed.
    prefs.m_nGridType = 1;
    {
        // The page and the sheet live only in this block. The checks after it therefore see the
        // document once both are gone.
        CPageSetupGrid grid(&prefs);
        CPropertySheet sheet("Document Properties");
        sheet.AddPage(&grid);
        EXPECT_EQ(runSheet(sheet,
                           [&](HWND s) {
                               // Neither type bit: no radio button.
                               for (int id : {kDotsRadio, kLinesRadio, kDotsAndLinesRadio})
                                   EXPECT_FALSE(isChecked(pageItem(grid, id))) << id;
                               EXPECT_EQ(grid.m_HorizontalEdit.GetValue(), 10000);
                               EXPECT_TRUE(screenshot(s, "document_properties_grid"));
                               setText(pageItem(grid, kHorizontal), "5");
                               // Read while the sheet is still open: the text change alone has
                               // already reached the document.
                               EXPECT_EQ(param(-1, 6), 5000);
                               ::SendMessageA(pageItem(grid, kDotsAndLinesRadio), BM_CLICK, 0, 0);
                               // Dots and lines sets both low bits of the type word, which was 0
                               // before the click.
                               EXPECT_EQ(param(-1, 5) & 3, 3);
                               ::SendMessageA(pageItem(grid, kShowGrid), BM_CLICK, 0, 0);
                               EXPECT_NE(param(-1, 1), 0);
                               setText(pageItem(grid, kLineStep), "4");
                               // The line step is a count, not a length, so 4 is stored as 4 and
                               // not scaled to micrometres.
                               EXPECT_EQ(param(-1, 9), 4);
                               ::PostMessageA(s, WM_COMMAND, IDCANCEL, 0);
                           }),
                  IDCANCEL);
    }
    EXPECT_EQ(param(-1, 6), 5000);
    EXPECT_EQ(param(-1, 5) & 3, 3);
    EXPECT_EQ(prefs.m_nGridType, 1) << "the preference is stored on OK only";

    // OK stores the grid type shown as the preference.
    CPageSetupGrid grid(&prefs);
    CPropertySheet sheet("Document Properties");
    sheet.AddPage(&grid);
    runSheet(sheet, [&](HWND s) {
        // The document still has both type bits from the cancelled sheet. The page opens on them
        // and not on the preference, which is still 1.
        EXPECT_TRUE(isChecked(pageItem(grid, kDotsAndLinesRadio)));
        ::PostMessageA(s, WM_COMMAND, IDOK, 0);
    });
    // The same choice has two codings: 3 in the document's type bits, 2 in the preference.
    EXPECT_EQ(prefs.m_nGridType, 2);
}

TEST_F(PageSetup, ThePrepressMarksAreWrittenOnOkOnly)
{
    // Both boxes have to start clear, since each BM_CLICK in the loop toggles its box.
    setParam(-5, 10, 0);
    struct Case {
        int button;
        LONG_PTR word;
    };
    // Cancel has to come first: it must leave the word at 0, and the OK round then starts from
    // clear boxes. The expected 0x041 has two bits set, 0x40 and 0x01, one for each box clicked.
    for (const Case& c : {Case{IDCANCEL, 0}, Case{IDOK, 0x041}}) {
        CPageSetupMarksPage marks;
        CPropertySheet sheet("Document Properties");
        sheet.AddPage(&marks);
        runSheet(sheet, [&](HWND s) {
            // Registration marks shown, crop marks printed.
            ::SendMessageA(pageItem(marks, 1420), BM_CLICK, 0, 0);
            ::SendMessageA(pageItem(marks, 1411), BM_CLICK, 0, 0);
            if (c.button == IDOK) EXPECT_TRUE(screenshot(s, "document_properties_marks"));
            ::PostMessageA(s, WM_COMMAND, WPARAM(c.button), 0);
        });
        EXPECT_EQ(param(-5, 10), c.word) << c.button;
    }
    // The word read back shows in its boxes.
    CPageSetupMarksPage marks;
    // The OK round left 0x041 in the document. A new page has to tick the two matching boxes from
    // it and leave 1417 clear.
    CPropertySheet sheet("Document Properties");
    sheet.AddPage(&marks);
    runSheet(sheet, [&](HWND s) {
        EXPECT_TRUE(isChecked(pageItem(marks, 1420)));
        EXPECT_TRUE(isChecked(pageItem(marks, 1411)));
        EXPECT_FALSE(isChecked(pageItem(marks, 1417)));
        ::PostMessageA(s, WM_COMMAND, IDCANCEL, 0);
    });
}

} // namespace

namespace {

constexpr int kAdd = 1501, kRemoveButton = 1503, kHorizontalList = 1505, kPageNumber = 1507, kShowGuides = 1508,
              kVerticalList = 1510;

// Returns the entries in the order the list shows them, so comparing with a literal vector checks
// the order as well as the texts.
std::vector<std::string> listed(HWND combo)
{
    std::vector<std::string> out;
    const int n = int(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // CB_GETLBTEXT is given no buffer size, so an entry with its closing zero has to fit into
        // these 64 characters.
        char text[64] = {};
        ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
        out.emplace_back(text);
    }
    return out;
}

// Typed into a list's edit field, as the person's keys arrive.
void typeGuide(CPropertyPage& page, int list, const char* value)
{
    HWND combo = pageItem(page, list);
    ::SetFocus(combo);
    setText(combo, value);
    // The page is told of the change by hand, as a combo box tells its parent when keys arrive.
    // Add is disabled before this message and enabled after it.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(list, CBN_EDITCHANGE), LPARAM(combo));
}

// Reaches the guidelines through the document's own interfaces and not through the page, so tests
// can place one before the sheet opens and check the result independently of the lists.
class Guidelines : public PageSetup {
protected:
    // The unbounded guidelines of page 1 as (horizontal, position) pairs, sorted.
    std::vector<std::pair<int, int>> guides(int page)
    {
        std::vector<std::pair<int, int>> out;
        CDocumentLayers layers;
        IUnknown* collection = nullptr;
        // A failure returns an empty vector, which then fails the caller's comparison.
        if (FAILED(layers.Document()->GetPageGuidelines(&collection))) return out;
        IMorPageGuidelines* g = nullptr;
        collection->QueryInterface(IID_IMorPageGuidelines, reinterpret_cast<void**>(&g));
        // The interface queried for holds its own reference, so the first one can be released now.
        // g itself is released at the end, after its cursor is closed.
        collection->Release();
        tagMORGUIDECURSOR* cursor = nullptr;
        g->OpenPage(page, &cursor);
        int horizontal = 0, position = 0;
        while (g->Next(cursor, nullptr, &horizontal, &position) == S_OK) out.emplace_back(horizontal, position);
        g->ClosePage(cursor);
        g->Release();
        // Sorting makes the result independent of the order in which guidelines were added. Pairs
        // compare by their first member, so vertical ones (0) come before horizontal ones (1),
        // each group by position.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Returns void because the ASSERT macros need it. A failed one leaves only this helper; the
    // calling test goes on.
    void addGuide(int page, bool horizontal, int position)
    {
        CDocumentLayers layers;
        IUnknown* collection = nullptr;
        ASSERT_EQ(layers.Document()->GetPageGuidelines(&collection), S_OK);
        IMorPageGuidelines* g = nullptr;
        collection->QueryInterface(IID_IMorPageGuidelines, reinterpret_cast<void**>(&g));
        collection->Release();
        tagMORGUIDECURSOR* cursor = nullptr;
        ASSERT_EQ(g->OpenPage(page, &cursor), S_OK);
        g->Add(cursor, horizontal, position, nullptr);
        g->ClosePage(cursor);
        g->Release();
    }
};

TEST_F(Guidelines, PositionsAreListedFromTheOriginAndTypedOnesAddedThere)
{
    // The origin lies 10 mm down the page and 0 across. Horizontal guidelines are therefore shown
    // 10 mm less than stored, while vertical ones show their stored position.
    LONG origin[2] = {0, 10000};
    setParam(-6, 18, reinterpret_cast<LONG_PTR>(origin));
    // Stored at 30000, listed as 30 - 10 = 20 mm.
    addGuide(1, true, 30000);
    Answerer answers;
    CPageSetupGuidelines page(1);
    CPropertySheet sheet("Document Properties");
    sheet.AddPage(&page);
    runSheet(sheet, [&](HWND s) {
        ASSERT_EQ(listed(pageItem(page, kHorizontalList)), (std::vector<std::string>{"20.00 mm"}));
        EXPECT_TRUE(listed(pageItem(page, kVerticalList)).empty());
        // Entry 0 is the master page, so page 1 is entry 1.
        EXPECT_EQ(::SendMessageA(pageItem(page, kPageNumber), CB_GETCURSEL, 0, 0), 1);
        // Nothing is typed or selected yet, so there is nothing to add or to remove.
        EXPECT_FALSE(::IsWindowEnabled(pageItem(page, kAdd)));
        EXPECT_FALSE(::IsWindowEnabled(pageItem(page, kRemoveButton)));
        EXPECT_TRUE(screenshot(s, "document_properties_guidelines"));

        // A horizontal one where one is: refused with the message.
        typeGuide(page, kHorizontalList, "20");
        // Add is enabled for any typed position; the duplicate is found only on the click. The
        // typed 20 plus the 10 mm origin is 30000, where addGuide has put one.
        EXPECT_TRUE(::IsWindowEnabled(pageItem(page, kAdd)));
        ::SendMessageA(pageItem(page, kAdd), BM_CLICK, 0, 0);
        EXPECT_EQ(answers.texts,
                  std::vector<std::string>{"Cannot add guideline -- there is already a guideline at this position."});
        // The same in the vertical list: added, 20 mm from the left origin (0).
        typeGuide(page, kVerticalList, "20");
        ::SendMessageA(pageItem(page, kAdd), BM_CLICK, 0, 0);
        // Still only the message from before: a horizontal guideline does not block a vertical one
        // at the same shown number.
        EXPECT_EQ(answers.texts.size(), 1u);
        EXPECT_EQ(listed(pageItem(page, kVerticalList)), (std::vector<std::string>{"20.00 mm"}));
        // A new horizontal one 5 mm below the origin lies at 15 mm.
        typeGuide(page, kHorizontalList, "5");
        ::SendMessageA(pageItem(page, kAdd), BM_CLICK, 0, 0);
        // The new guideline is listed first although it was added last, because the list is
        // ordered by position. The blank before 5.00 pads the number to the width of 20.00 and is
        // part of the text.
        EXPECT_EQ(listed(pageItem(page, kHorizontalList)), (std::vector<std::string>{" 5.00 mm", "20.00 mm"}));
        ::PostMessageA(s, WM_COMMAND, IDCANCEL, 0);
    });
    // Written at once: Cancel keeps them.
    EXPECT_EQ(guides(1), (std::vector<std::pair<int, int>>{{0, 20000}, {1, 15000}, {1, 30000}}));
}

TEST_F(Guidelines, MasterEditsTheMasterLayerAndAPageTheOther)
{
    // Opposite starting values show which layer the box follows: -2 while a page is selected, -3
    // while the master page is.
    setParam(-2, 1, 0);
    setParam(-3, 1, 1);
    CPageSetupGuidelines page(1);
    CPropertySheet sheet("Document Properties");
    sheet.AddPage(&page);
    runSheet(sheet, [&](HWND s) {
        EXPECT_FALSE(isChecked(pageItem(page, kShowGuides)));
        ::SendMessageA(pageItem(page, kShowGuides), BM_CLICK, 0, 0);
        // Written on the click, before the sheet is closed.
        EXPECT_NE(param(-2, 1), 0);
        // "Master".
        ::SendMessageA(pageItem(page, kPageNumber), CB_SETCURSEL, 0, 0);
        // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE a
        // user's choice would cause is sent by hand.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(kPageNumber, CBN_SELCHANGE), LPARAM(pageItem(page, kPageNumber)));
        // Now read from layer -3, which was set to 1 at the start, so the next click clears the
        // box.
        EXPECT_TRUE(isChecked(pageItem(page, kShowGuides)));
        ::SendMessageA(pageItem(page, kShowGuides), BM_CLICK, 0, 0);
        EXPECT_EQ(param(-3, 1), 0);
        // The click on the master page must not touch the value written for page 1.
        EXPECT_NE(param(-2, 1), 0);
        ::PostMessageA(s, WM_COMMAND, IDOK, 0);
    });
}

} // namespace

namespace {

constexpr int kTop = 1481, kBottom = 1476, kLeft = 1477, kRight = 1480, kX = 1478, kY = 1479, kShowMargins = 4000,
              kPaper = 1131;

TEST_F(PageSetup, ThePagePageWritesMarginsOriginAndPaperOnOkOnly)
{
    // Order: left, top, right, bottom. The last two are stored as negative offsets, so -14000 is a
    // right margin of 14 mm.
    LONG margins[4] = {10000, 12000, -14000, -16000};
    setParam(-6, 16, reinterpret_cast<LONG_PTR>(margins));
    LONG origin[2] = {1000, 2000};
    setParam(-6, 17, reinterpret_cast<LONG_PTR>(origin));
    setParam(-3, 1, 0);
    // Its single colour is the one picked in the popup below and expected as the paper colour at
    // the end.
    const int palette = document.addPalette("Paper", {RGB(250, 240, 200)});
    document.doc()->SetActivePalette(palette);
    // Fetches the parameter on each call and keeps no pointer, so a later call sees what OK has
    // written.
    auto margin = [this](int i) { return reinterpret_cast<const LONG*>(param(-6, 16))[i]; };
    // Cancel goes first. As it changes nothing, the opening values checked below hold in both
    // rounds, and the checks after the loop see the result of OK alone.
    for (const int button : {IDCANCEL, IDOK}) {
        CPageSetupBordersPage page;
        CPropertySheet sheet("Document Properties");
        sheet.AddPage(&page);
        runSheet(sheet, [&](HWND s) {
            // Right and bottom show as inward distances.
            EXPECT_EQ(page.m_LeftEdit.GetValue(), 10000);
            EXPECT_EQ(page.m_TopEdit.GetValue(), 12000);
            EXPECT_EQ(page.m_RightEdit.GetValue(), 14000);
            EXPECT_EQ(page.m_BottomEdit.GetValue(), 16000);
            EXPECT_EQ(page.m_YEdit.GetValue(), 2000);
            if (button == IDOK) EXPECT_TRUE(screenshot(s, "document_properties_page"));
            setText(pageItem(page, kRight), "20");
            setText(pageItem(page, kTop), "5");
            // The origin may be negative, that is, outside the page: -3 mm is stored as -3000.
            setText(pageItem(page, kX), "-3");
            ::SendMessageA(pageItem(page, kShowMargins), BM_CLICK, 0, 0);
            // Has to be set up before the click on the paper button, because that click opens the
            // colour dialog and the popup must find its handler waiting.
            onNextPopup(s, [](HWND popup) {
                // FromHandlePermanent finds only windows that already have a C++ object and gives
                // null for others. The static_cast relies on the next popup being the colour
                // dialog.
                auto* select = static_cast<CSelectColorDlg*>(CWnd::FromHandlePermanent(popup));
                ASSERT_NE(select, nullptr);
                // The centre of cell 1, in the grid's own coordinates, which is what the mouse
                // messages below carry.
                const CPoint at = CRect(select->m_Grid.GetItemRect(1)).CenterPoint();
                select->m_Grid.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(at.x, at.y));
                select->m_Grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
            });
            ::SendMessageA(pageItem(page, kPaper), BM_CLICK, 0, 0);
            // Nothing before OK.
            EXPECT_EQ(margin(2), -14000);
            ::PostMessageA(s, WM_COMMAND, WPARAM(button), 0);
        });
        if (button == IDCANCEL) {
            EXPECT_EQ(margin(1), 12000);
            EXPECT_EQ(param(-3, 1), 0);
        }
    }
    EXPECT_EQ(margin(0), 10000);
    // The typed 5 mm is stored as 5000 and the typed 20 mm on the right as -20000. The left and
    // bottom margins were not touched and come back unchanged, with their signs.
    EXPECT_EQ(margin(1), 5000);
    EXPECT_EQ(margin(2), -20000);
    EXPECT_EQ(margin(3), -16000);
    EXPECT_EQ(reinterpret_cast<const LONG*>(param(-6, 17))[0], -3000);
    EXPECT_NE(param(-3, 1), 0);
    EXPECT_EQ(CColor(reinterpret_cast<tagCOLORDATALITE*>(param(-6, 14))).GetRGB(1), DWORD(RGB(250, 240, 200)));
}

TEST_F(PageSetup, AddDocumentFormatHandsBackTheNameAndSize)
{
    CAddDocFormatDlg dlg(nullptr, "New format", 210000, 297000, nullptr);
    EXPECT_EQ(runModal(dlg,
                       [](CDialog& d) {
                           EXPECT_EQ(text(item(d, 1263)), "New format");
                           EXPECT_TRUE(screenshot(d.m_hWnd, "add_document_format_dialog"));
                           setText(item(d, 1263), "Postcard");
                           // Only the width is typed: 148 mm comes back as 148000, while the
                           // height keeps the 297000 it was opened with.
                           setText(item(d, 1264), "148");
                           d.PostMessage(WM_COMMAND, IDOK);
                       }),
              IDOK);
    EXPECT_EQ(std::string(dlg.m_strName), "Postcard");
    EXPECT_EQ(dlg.m_nWidth, 148000);
    EXPECT_EQ(dlg.m_nHeight, 297000);
}

} // namespace

namespace {

constexpr int kFormatWidth = 1491, kFormatHeight = 1485, kFormatList = 1487, kEditFormat = 1484, kDeleteFormat = 1483,
              kPortrait = 1489, kLandscape = 1486, kUnitsCombo = 1490;

// Returns the index of the first format with exactly this name, or -1. The tests also use it as
// the list box index, so the list has to keep the table's order.
int indexOf(const char* name)
{
    for (int i = 0; i < g_nDocFormats; ++i) {
        CDocFormat f;
        GetDocumentFormat(i, &f);
        if (std::string(f.m_strName) == name) return i;
    }
    return -1;
}

// Works on the global format table, which outlives a test. It is loaded before each test and cut
// back to the built-in formats after it, so that added formats do not reach the next one.
class Format : public PageSetup {
protected:
    void SetUp() override
    {
        PageSetup::SetUp();
        LoadDocumentFormats();
        // The built-in formats have to be there: the tests look up A4, and TearDown uses their
        // number as its stopping point.
        ASSERT_GT(g_nBuiltInDocFormats, 0);
    }
    void TearDown() override
    {
        kvSetMessageBoxAnswerer({});
        // The user's formats go again.
        while (g_nDocFormats > g_nBuiltInDocFormats) {
            LinkNode<CDocFormat>* last = g_DocFormats.tail;
            // The tail moves back before the node is deleted. The next line then clears the new
            // tail's next pointer, or the head if the list is now empty.
            g_DocFormats.tail = last->prev;
            (last->prev ? last->prev->next : g_DocFormats.head) = nullptr;
            delete last;
            // The count is kept apart from the list, and the loop ends on it, so it has to go down
            // with each node.
            --g_nDocFormats;
        }
        // Saving the shortened list keeps the next LoadDocumentFormats from bringing the removed
        // formats back.
        SaveDocumentFormats();
    }
    void pageSize(LONG w, LONG h)
    {
        LONG size[2] = {w, h};
        setParam(-6, 15, reinterpret_cast<LONG_PTR>(size));
    }
    // Copies the two numbers out, so the result does not depend on the address the parameter
    // holds.
    std::pair<LONG, LONG> storedSize()
    {
        const auto* size = reinterpret_cast<const LONG*>(param(-6, 15));
        return {size[0], size[1]};
    }
};

TEST_F(Format, TheSheetOpensOnItsPageAndTheSizeFindsItsFormat)
{
    pageSize(210000, 297000);
    const int a4 = indexOf("A4");
    ASSERT_GE(a4, 0);
    CAppPreferences prefs;
    CPageSetupSheet sheet(2090, nullptr, 0, &prefs, 1);
    runSheet(sheet, [&](HWND s) {
        CPageSetupFormatPage& page = sheet.m_FormatPage;
        EXPECT_EQ(text(s), "Document Properties");
        // 12321 is the standard ID of a property sheet's Apply button. The check accepts a missing
        // button as well as a hidden one.
        EXPECT_EQ(::GetDlgItem(s, 12321) && ::IsWindowVisible(::GetDlgItem(s, 12321)), false) << "no Apply";
        EXPECT_EQ(::SendMessageA(pageItem(page, kFormatList), LB_GETCURSEL, 0, 0), a4);
        EXPECT_TRUE(isChecked(pageItem(page, kPortrait)));
        // A4 is a built-in format, and those can be neither edited nor deleted.
        EXPECT_FALSE(::IsWindowEnabled(pageItem(page, kEditFormat)));
        EXPECT_FALSE(::IsWindowEnabled(pageItem(page, kDeleteFormat)));
        EXPECT_TRUE(screenshot(s, "document_properties_format"));
        // Within half the shown step of A4, turned: still A4; a millimetre off: none.
        setText(pageItem(page, kFormatWidth), "297.004");
        // The page is now 297.004 by 210 mm. That is 4 micrometres off A4 with its sides
        // exchanged, which still counts; the 211 typed later is 1000 off and does not.
        setText(pageItem(page, kFormatHeight), "210");
        EXPECT_EQ(::SendMessageA(pageItem(page, kFormatList), LB_GETCURSEL, 0, 0), a4);
        EXPECT_TRUE(isChecked(pageItem(page, kLandscape)));
        setText(pageItem(page, kFormatHeight), "211");
        // LB_ERR means that no entry is selected.
        EXPECT_EQ(::SendMessageA(pageItem(page, kFormatList), LB_GETCURSEL, 0, 0), LB_ERR);
        ::PostMessageA(s, WM_COMMAND, IDCANCEL, 0);
    });
    // Cancel leaves the document as it was.
    EXPECT_EQ(storedSize(), (std::pair<LONG, LONG>{210000, 297000}));
}

TEST_F(Format, TheOrientationFollowsTheSizeAndTurnsItOnAClick)
{
    pageSize(100000, 50000);
    CAppPreferences prefs;
    CPageSetupSheet sheet(2090, nullptr, 0, &prefs, 1);
    runSheet(sheet, [&](HWND s) {
        CPageSetupFormatPage& page = sheet.m_FormatPage;
        EXPECT_TRUE(isChecked(pageItem(page, kLandscape)));
        // A height above the width: Portrait, nothing exchanged.
        setText(pageItem(page, kFormatHeight), "120");
        // 120 is now above the width of 100, so the button changes. Typing must only move the
        // button; exchanging the sides is left to a click on it.
        EXPECT_TRUE(isChecked(pageItem(page, kPortrait)));
        EXPECT_EQ(page.m_WidthEdit.GetValue(), 100000);
        EXPECT_EQ(page.m_HeightEdit.GetValue(), 120000);
        // Landscape exchanges them.
        ::SendMessageA(pageItem(page, kLandscape), BM_CLICK, 0, 0);
        EXPECT_EQ(page.m_WidthEdit.GetValue(), 120000);
        EXPECT_EQ(page.m_HeightEdit.GetValue(), 100000);
        EXPECT_TRUE(isChecked(pageItem(page, kLandscape)));
        // Another unit keeps the size.
        const int units = int(::SendMessageA(pageItem(page, kUnitsCombo), CB_GETCOUNT, 0, 0));
        ASSERT_GT(units, 1);
        // The next unit is taken, with the remainder leading from the last entry back to the
        // first, so the test does not depend on the unit it starts with.
        const int now = int(::SendMessageA(pageItem(page, kUnitsCombo), CB_GETCURSEL, 0, 0));
        ::SendMessageA(pageItem(page, kUnitsCombo), CB_SETCURSEL, (now + 1) % units, 0);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(kUnitsCombo, CBN_SELCHANGE), LPARAM(pageItem(page, kUnitsCombo)));
        // The 100 micrometres leave room for rounding when the size is shown in the other unit.
        EXPECT_NEAR(page.m_WidthEdit.GetValue(), 120000, 100);
        ::PostMessageA(s, WM_COMMAND, IDOK, 0);
    });
    // OK has written the exchanged sides: width about 120 mm, height about 100 mm.
    const auto [w, h] = storedSize();
    EXPECT_NEAR(w, 120000, 100);
    EXPECT_NEAR(h, 100000, 100);
}

TEST_F(Format, UserFormatsMatchExactlyAndDeletingTheLastSelectsTheOneBefore)
{
    // The text is name, width and height, with the sizes in micrometres. Tag is added last and so
    // gets the highest index, with Card just before it.
    ASSERT_TRUE(AddDocumentFormat("Card;100000;70000"));
    ASSERT_TRUE(AddDocumentFormat("Tag;50000;30000"));
    pageSize(50000, 30000);
    // Answers the message boxes with Yes, so the deletion goes through.
    kvSetMessageBoxAnswerer([](HWND, const char*, const char*, UINT) { return IDYES; });
    CAppPreferences prefs;
    CPageSetupSheet sheet(2090, nullptr, 0, &prefs, 1);
    runSheet(sheet, [&](HWND s) {
        CPageSetupFormatPage& page = sheet.m_FormatPage;
        HWND list = pageItem(page, kFormatList);
        // Taken before the deletion, so that tag - 1 still means Card afterwards, when the count
        // has dropped.
        const int tag = g_nDocFormats - 1;
        EXPECT_EQ(::SendMessageA(list, LB_GETCURSEL, 0, 0), tag);
        EXPECT_TRUE(::IsWindowEnabled(pageItem(page, kEditFormat)));
        // A user format only by its exact size.
        setText(pageItem(page, kFormatWidth), "50.004");
        // The same 4 micrometres that a built-in format tolerates are too much for a user format.
        EXPECT_EQ(::SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
        setText(pageItem(page, kFormatWidth), "50");
        EXPECT_EQ(::SendMessageA(list, LB_GETCURSEL, 0, 0), tag);
        ::SendMessageA(pageItem(page, kDeleteFormat), BM_CLICK, 0, 0);
        EXPECT_EQ(::SendMessageA(list, LB_GETCURSEL, 0, 0), tag - 1);
        // The new selection also loads its size: the width becomes Card's 100000.
        EXPECT_EQ(page.m_WidthEdit.GetValue(), 100000);
        ::PostMessageA(s, WM_COMMAND, IDCANCEL, 0);
    });
    // The deletion outlasts Cancel: of the two added formats only Card is left beyond the built-in
    // ones.
    EXPECT_EQ(g_nDocFormats, g_nBuiltInDocFormats + 1);
    EXPECT_EQ(indexOf("Tag"), -1);
}

} // namespace
