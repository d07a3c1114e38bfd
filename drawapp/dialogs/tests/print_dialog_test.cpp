// The Print dialog on template 1822 with a test printer (A4 at 600 dpi, no
// margins): the record loaded from the registry and clamped, only shown pages
// storing, the range and copies of the Printer page, Fit to page, the tile
// measure and the tile lists of Billboard Printing, the marks written to the
// document's layers, and the Select Pages grid.
#include "dialogs_env.h"

#include "dialogs/page_setup_pages.h"
#include "dialogs/print_dialog.h"

#include "kmf/runtime/reg_settings.h"
#include "kv_test_text_whole.h"
#include "mfc/app.h"
#include "win/gdi_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace dlgtest;

namespace {

constexpr const char* kKey = "Dialogs\\Print";
constexpr const char* kPrinter = "Kv Test Laser";
constexpr int kFromEdit = 1558, kToEdit = 1563, kCopiesEdit = 1554, kPagesRadio = 1560, kSelectedRadio = 1562,
              kPrinterType = 1556, kFit = 1572, kScale = 1569, kQuality = 1567, kDpiCombo = 4033, kTileCount = 1575,
              kCropMarks = 1584, kRegistration = 1590, kPrintMarks = 1589, kBorders = 1568;
// A4 with the 0.3937 inch overlap: tiles of 200 x 287 mm.
constexpr LONG kTileWidth = 200000, kTileHeight = 287000;

// Prepares CPrintDlg for runModal, and stays in scope after it, so a test can still read
// m_Settings or call GetSettings once the windows are gone. A test changes the pages from inside
// the runModal callback and ends with ok() or cancel().
struct PrintRun {
    CPrintDlg dlg;
    PrintRun(int pages, int current) : dlg(pages, current)
    {
        // Without this flag the common dialog ignores hInstance and lpPrintTemplateName and opens
        // its standard template.
        dlg.m_pd.Flags |= PD_ENABLEPRINTTEMPLATE;
        dlg.m_pd.hInstance = AfxGetResourceHandle();
        dlg.m_pd.lpPrintTemplateName = MAKEINTRESOURCEA(CPrintDlg::IDD);
        // The page fields of PRINTDLG are WORDs, so 0xFFFF is the highest page there can be; page
        // 999 of the narrow-field test lies well inside the range.
        dlg.m_pd.nMinPage = 1;
        dlg.m_pd.nMaxPage = 0xFFFF;
    }
    // The controls are children of the property page, not of the dialog, so the lookup starts from
    // the page's window. That window must exist already, which is why the tests call show() before
    // they touch the Options, Billboard or Prepress page.
    HWND page(CPropertyPage& p, int id) const { return ::GetDlgItem(p.m_hWnd, id); }
    void show(CPropertyPage& p) { dlg.m_Sheet.SetActivePage(&p); }
    // Posted rather than sent, so the dialog ends only after the callback has returned and not in
    // the middle of its checks.
    void ok() { ::PostMessageA(dlg.m_hWnd, WM_COMMAND, IDOK, 0); }
    void cancel() { ::PostMessageA(dlg.m_hWnd, WM_COMMAND, IDCANCEL, 0); }
};

// Gives each test the same start: one test printer, known values under Dialogs\\Print, an active
// document and an A4 page. The registry has to be reset here because tests leave values behind,
// such as a scale of 5000.
class PrintDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        ASSERT_TRUE(document.activate());
        // The printer entry holds a bare pointer into this string. As a member it outlives SetUp
        // and is still there when TearDown takes the printer away.
        spool = scratch() + "/print_dialog_spool.pdf";
        const KVTESTPRINTER entry{kPrinter, "Test Laser", "Room 1", "", 1, spool.c_str()};
        kvGdiSetTestPrinters(&entry, 1);
        // A plain starting record: 100 percent, the page range (1) and one copy. Tests overwrite
        // just the values they are about.
        SaveRegInt(kKey, "scale", 100, 0);
        SaveRegInt(kKey, "selection", 1, 0);
        SaveRegInt(kKey, "DPIType", 1, 0);
        SaveRegInt(kKey, "corners", 0, 0);
        SaveRegInt(kKey, "copies", 1, 0);
        for (const char* name : {"tofit", "center", "sep_C"}) SaveRegBOOL(kKey, name, 0, 0);
        // Sizes are in thousandths of a millimetre, so this is 210 x 297 mm, the same unit as
        // kTileWidth and kTileHeight.
        setPageSize(210000, 297000);
    }
    void TearDown() override { kvGdiSetTestPrinters(nullptr, 0); }
    // Writes property 15 of layer -6 as a width and height pair. The pair travels as an address
    // cast to an integer, and that address is valid only until this function returns.
    void setPageSize(LONG width, LONG height)
    {
        CDocumentLayers layers;
        LONG size[2] = {width, height};
        layers.Set(-6, 15, reinterpret_cast<LONG_PTR>(size));
    }
    Document document;
    std::string spool;
};

} // namespace

// Writes raw values to the registry, opens the dialog and cancels it. Control texts are read
// inside the callback because the windows no longer exist after runModal; m_Settings is read
// afterwards.
TEST_F(PrintDialog, StoredValuesOpenClampedAndCopiesAlwaysOne)
{
    struct Case {
        int scale, selection, copies;
        int openScale;
        int checkedRadio;
    } cases[] = {
        {0, 2, 7, 1, kSelectedRadio},
        {5000, 1, 3, 999, kPagesRadio},
        {250, 9, 1, 250, kSelectedRadio}, // an out-of-range range clamps to its last choice
    };
    // Scale is held to 1 to 999: 0 opens as 1, 5000 as 999, and 250 passes unchanged. Selection 9
    // lies beyond the last choice, 2, and checks the same radio button as 2.
    for (const Case& c : cases) {
        SaveRegInt(kKey, "scale", c.scale, 0);
        SaveRegInt(kKey, "selection", c.selection, 0);
        SaveRegInt(kKey, "copies", c.copies, 0);
        // Six pages with page 4 current, which is why the From field is expected to open at 4
        // whatever range was stored.
        PrintRun run(6, 4);
        std::string copies, from, type;
        bool radio = false;
        const INT_PTR result = runModal(run.dlg, [&](CDialog&) {
            copies = text(run.page(run.dlg.m_Printer, kCopiesEdit));
            from = text(run.page(run.dlg.m_Printer, kFromEdit));
            type = text(run.page(run.dlg.m_Printer, kPrinterType));
            radio = isChecked(run.page(run.dlg.m_Printer, c.checkedRadio));
            if (c.scale == 0) EXPECT_TRUE(screenshot(run.dlg.m_hWnd, "print_dialog_printer"));
            run.cancel();
        });
        EXPECT_EQ(result, IDCANCEL);
        // The clamped value lives in the dialog's record only; the registry checks below still
        // find the raw number, for example 1 here against 0 stored.
        EXPECT_EQ(run.dlg.m_Settings.nScale, c.openScale) << c.scale;
        EXPECT_EQ(run.dlg.m_Settings.nCopies, 1);
        EXPECT_EQ(std::stoi(copies), 1);
        EXPECT_EQ(std::stoi(from), 4);
        EXPECT_EQ(type, "Test Laser");
        EXPECT_TRUE(radio) << c.selection;
        // Cancel stores nothing.
        EXPECT_EQ(LoadRegInt(kKey, "scale", -1, 0, 0, 0), c.scale);
        // The dialog showed one copy while 7 or 3 was stored, so a write on Cancel would show up
        // here as 1.
        EXPECT_EQ(LoadRegInt(kKey, "copies", -1, 0, 0, 0), c.copies);
    }
}

// Each pass visits the Printer page only and ends with OK. The stored scale of 5000 is the probe:
// the dialog works with 999, so if the unshown Options page stored its value, the registry would
// change to 999.
TEST_F(PrintDialog, OnlyShownPagesStoreAndTheRangeGoesOnAsTyped)
{
    SaveRegInt(kKey, "scale", 5000, 0);
    struct Case {
        int radio; // 0 whole, 1 pages, 2 selected
        const char *from, *to;
        int wantFrom, wantTo;
    } cases[] = {
        {1, "5", "3", 5, 3}, // first after last: the core prints nothing
        {2, "2", "4", 2, 4},
        {0, "2", "4", 1, 6},
    };
    for (const Case& c : cases) {
        PrintRun run(6, 1);
        const INT_PTR result = runModal(run.dlg, [&](CDialog&) {
            // The order follows Case::radio, which is also the number expected under "selection":
            // 0 whole document, 1 pages, 2 selected.
            const int radios[] = {1565, kPagesRadio, kSelectedRadio};
            ::SendMessageA(run.page(run.dlg.m_Printer, radios[c.radio]), BM_CLICK, 0, 0);
            // The numbers are typed in every case, also for the whole document, where 2 to 4 must
            // be ignored and 1 to 6 come back.
            setText(run.page(run.dlg.m_Printer, kFromEdit), c.from);
            setText(run.page(run.dlg.m_Printer, kToEdit), c.to);
            setText(run.page(run.dlg.m_Printer, kCopiesEdit), "3");
            run.ok();
        });
        ASSERT_EQ(result, IDOK);
        tagPRINTSETTINGS s{};
        run.dlg.GetSettings(&s);
        EXPECT_EQ(s.nFromPage, c.wantFrom) << c.radio;
        EXPECT_EQ(s.nToPage, c.wantTo) << c.radio;
        // The sum proves that exactly one of the three flags is set; the next check proves it is
        // the one that was clicked.
        EXPECT_EQ(s.bWholeDocument + s.bPageRange + s.bSelectionOnly, 1);
        EXPECT_EQ((c.radio == 0 ? s.bWholeDocument : c.radio == 1 ? s.bPageRange : s.bSelectionOnly), 1);
        EXPECT_EQ(s.nCopies, 3);
        EXPECT_EQ(LoadRegInt(kKey, "selection", -1, 0, 0, 0), c.radio);
        // Copies are stored on OK even though the dialog opens at one copy whatever the registry
        // holds.
        EXPECT_EQ(LoadRegInt(kKey, "copies", -1, 0, 0, 0), 3);
        // The Options page was never shown: its scale stays as stored.
        EXPECT_EQ(LoadRegInt(kKey, "scale", -1, 0, 0, 0), 5000);
        EXPECT_EQ(s.nScale, 999);
    }
}

// Fit to page has to override a stored scale of 40 with 100 and turn centring on. The enabled
// states are sampled before and after each change, while the windows exist, and compared once the
// dialog has closed.
TEST_F(PrintDialog, FitToPageStoresFullScaleCenteredAndOnlyTransparencyOffersTheDpiChoice)
{
    SaveRegInt(kKey, "scale", 40, 0);
    // Starts property 2 of layer -6 at zero, so that the click on the borders box is what makes it
    // non-zero at the end.
    CDocumentLayers().Set(-6, 2, 0);
    PrintRun run(1, 1);
    // scaleBefore and scaleAfter start at the opposite of what is expected, so their checks pass
    // only if the callback really sampled the controls.
    bool scaleBefore = false, scaleAfter = true, dpiBefore = true, dpiAfter = false;
    const INT_PTR result = runModal(run.dlg, [&](CDialog&) {
        run.show(run.dlg.m_Options);
        CPrintPage2& p = run.dlg.m_Options;
        scaleBefore = ::IsWindowEnabled(run.page(p, kScale));
        dpiBefore = ::IsWindowEnabled(run.page(p, kDpiCombo));
        ::SendMessageA(run.page(p, kFit), BM_CLICK, 0, 0);
        scaleAfter = ::IsWindowEnabled(run.page(p, kScale));
        ::SendMessageA(run.page(p, kDpiCombo), CB_SETCURSEL, 3, 0);
        ::SendMessageA(run.page(p, kQuality), CB_SETCURSEL, 1, 0);
        ::SendMessageA(p.m_hWnd, WM_COMMAND, MAKEWPARAM(kQuality, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(run.page(p, kQuality)));
        // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE sent above is what lets
        // the page react to the new quality. The DPI choice was made first, while its combo box
        // was still enabled.
        dpiAfter = ::IsWindowEnabled(run.page(p, kDpiCombo));
        ::SendMessageA(run.page(p, kBorders), BM_CLICK, 0, 0);
        EXPECT_TRUE(screenshot(run.dlg.m_hWnd, "print_dialog_options"));
        run.ok();
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_TRUE(scaleBefore);
    EXPECT_FALSE(scaleAfter);
    // The dialog always opens at Transparency quality.
    EXPECT_TRUE(dpiBefore);
    EXPECT_FALSE(dpiAfter);
    tagPRINTSETTINGS s{};
    run.dlg.GetSettings(&s);
    EXPECT_EQ(s.nScale, 100);
    EXPECT_EQ(s.bCenter, 1);
    EXPECT_EQ(s.bFitToPage, 1);
    // List index 1 comes back as quality 2, so the setting counts from one, while DPI index 3
    // comes back as 3. The DPI choice survives although its combo box was disabled afterwards.
    EXPECT_EQ(s.nQuality, 2);
    EXPECT_EQ(s.nDPIType, 3);
    // Here the Options page was shown, so its scale does replace the stored 40.
    EXPECT_EQ(LoadRegInt(kKey, "scale", -1, 0, 0, 0), 100);
    EXPECT_EQ(LoadRegBOOL(kKey, "center", -1, 0), 1);
    EXPECT_EQ(LoadRegInt(kKey, "DPIType", -1, 0, 0, 0), 3);
    EXPECT_NE(CDocumentLayers().Get(-6, 2), 0);
}

TEST_F(PrintDialog, TheNarrowFieldsShowTheirLargestNumbersWhole)
{
    SaveRegInt(kKey, "scale", 999, 0);
    PrintRun run(999, 999);
    // The first three members say what to look at and expect; shown and whole are filled in by the
    // callback and checked after the dialog has closed.
    struct Field {
        CPropertyPage* page;
        int id;
        const char* text;
        std::string shown;
        bool whole = false;
    } fields[] = {
        {&run.dlg.m_Printer, kFromEdit, "999"},
        {&run.dlg.m_Printer, kToEdit, "999"},
        {&run.dlg.m_Printer, kCopiesEdit, "999"},
        {&run.dlg.m_Options, kScale, "999 %"},
    };
    runModal(run.dlg, [&](CDialog&) {
        // Copies opens at 1, so the widest number has to be typed. From and To get 999 from the
        // page count and current page, and the scale gets it from the registry.
        setText(run.page(run.dlg.m_Printer, kCopiesEdit), "999");
        for (Field& f : fields) {
            // The field's page must be the active one before its control is read and measured.
            // Fields are taken by reference so that the results outlast the loop.
            run.show(*f.page);
            f.shown = text(run.page(*f.page, f.id));
            f.whole = kvtest::ShowsTextWhole(run.page(*f.page, f.id));
        }
        run.cancel();
    });
    for (const Field& f : fields) {
        EXPECT_EQ(f.shown, f.text) << f.id;
        EXPECT_TRUE(f.whole) << f.id << ": " << f.shown;
    }
}

TEST_F(PrintDialog, BillboardTilesBecomeListsOfTheChosenTiles)
{
    // Three tiles across, two down.
    setPageSize(2 * kTileWidth + 50000, kTileHeight + 50000);
    // The page is 450000 x 337000 against tiles of 200000 x 287000, which needs 3 columns and 2
    // rows. Tiles run row by row: {1,0,1, 0,1,1} picks columns 1 and 3 of row 1 and columns 2 and
    // 3 of row 2, giving columns {1,3,2,3} and rows {1,1,2,2}, counted from one.
    struct Case {
        const char* name;
        std::vector<int> tiles; // empty: as measured
        BOOL allTiles;
        std::vector<int> columns, rows;
    } cases[] = {
        {"all", {}, 1, {}, {}},
        {"none", {0, 0, 0, 0, 0, 0}, 0, {}, {}},
        {"some", {1, 0, 1, 0, 1, 1}, 0, {1, 3, 2, 3}, {1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        PrintRun run(1, 1);
        std::string count;
        int columns = 0, rows = 0;
        const INT_PTR result = runModal(run.dlg, [&](CDialog&) {
            // Showing the page comes first: the tile count, m_nColumns and m_nRows are read right
            // after it.
            run.show(run.dlg.m_Billboard);
            CPrintPage3& p = run.dlg.m_Billboard;
            count = text(run.page(p, kTileCount));
            columns = p.m_nColumns;
            rows = p.m_nRows;
            ::SendMessageA(run.page(p, 1573), BM_CLICK, 0, 0);
            // The choice is written straight into the page's array, and only when the measure gave
            // as many tiles as the case has. Any other measure then fails the column and row
            // checks below instead of writing past the array.
            if (!c.tiles.empty() && p.m_pTiles && int(c.tiles.size()) == columns * rows)
                for (size_t i = 0; i < c.tiles.size(); ++i) p.m_pTiles[i] = c.tiles[i];
            if (c.tiles.empty()) EXPECT_TRUE(screenshot(run.dlg.m_hWnd, "print_dialog_billboard"));
            run.ok();
        });
        ASSERT_EQ(result, IDOK);
        EXPECT_EQ(columns, 3);
        EXPECT_EQ(rows, 2);
        EXPECT_EQ(count, "6");
        tagPRINTSETTINGS s{};
        run.dlg.GetSettings(&s);
        EXPECT_EQ(s.bBillboard, 1) << c.name;
        EXPECT_EQ(s.bAllTiles, c.allTiles) << c.name;
        EXPECT_EQ(s.nTileCount, int(c.columns.size())) << c.name;
        // No lists means all tiles. With nothing chosen the count is zero as well, but the pointer
        // is not null, and that tells the two cases apart.
        EXPECT_EQ(s.pTileColumns == nullptr, bool(c.allTiles)) << c.name;
        // For all tiles this builds a vector from a null pointer and a count of zero, which is a
        // valid empty range.
        EXPECT_EQ(std::vector<int>(s.pTileColumns, s.pTileColumns + s.nTileCount), c.columns) << c.name;
        EXPECT_EQ(std::vector<int>(s.pTileRows, s.pTileRows + s.nTileCount), c.rows) << c.name;
        // The caller of GetSettings owns both lists and releases them with free, which accepts the
        // null pointers of the first case.
        std::free(s.pTileColumns);
        std::free(s.pTileRows);
    }
}

// Switches one tile off, leaves the page, shrinks the document page and comes back. An array kept
// from the first visit would have six entries beginning with 0.
TEST_F(PrintDialog, LeavingBillboardDiscardsTheTileChoice)
{
    setPageSize(2 * kTileWidth + 50000, kTileHeight + 50000);
    PrintRun run(1, 1);
    std::vector<int> back;
    runModal(run.dlg, [&](CDialog&) {
        CPrintPage3& p = run.dlg.m_Billboard;
        run.show(p);
        if (p.m_pTiles) p.m_pTiles[0] = 0;
        run.show(run.dlg.m_Options);
        // 199000 x 286000 fits in a single tile, so the new measure must give one column and one
        // row.
        setPageSize(kTileWidth - 1000, kTileHeight - 1000);
        run.show(p);
        // Copied while the dialog is open, because the array belongs to the page.
        back.assign(p.m_pTiles, p.m_pTiles + p.m_nColumns * p.m_nRows);
        run.cancel();
    });
    // Measured again on the new page size, every tile chosen.
    EXPECT_EQ(back, std::vector<int>{1});
}

TEST_F(PrintDialog, PrepressMarksGoToTheMarksLayerOnOk)
{
    CDocumentLayers layers;
    // 0x401 stands for bits the dialog must leave alone. The two marks add 0x40 and 0x20, so the
    // expected value is 0x461.
    layers.Set(-5, 10, 0x401);
    // With property 2 at zero the crop marks box opens disabled. That is why the callback clicks
    // the print marks box before the two mark boxes, and why the property must be non-zero after
    // OK.
    layers.Set(-5, 2, 0);
    PrintRun run(1, 1);
    bool cropEnabledBefore = true;
    const INT_PTR result = runModal(run.dlg, [&](CDialog&) {
        CPrintPage4& p = run.dlg.m_Prepress;
        run.show(p);
        cropEnabledBefore = ::IsWindowEnabled(run.page(p, kCropMarks));
        ::SendMessageA(run.page(p, kPrintMarks), BM_CLICK, 0, 0);
        ::SendMessageA(run.page(p, kCropMarks), BM_CLICK, 0, 0);
        ::SendMessageA(run.page(p, kRegistration), BM_CLICK, 0, 0);
        EXPECT_TRUE(screenshot(run.dlg.m_hWnd, "print_dialog_prepress"));
        run.ok();
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_FALSE(cropEnabledBefore);
    // Bits outside the marks stay.
    EXPECT_EQ(layers.Get(-5, 10), 0x401 | 0x40 | 0x20);
    EXPECT_NE(layers.Get(-5, 2), 0);
}

// Reuses the fixture because CreateDC needs the registered test printer to find kPrinter.
class SelectPages : public PrintDialog {};

TEST_F(SelectPages, AClickTogglesATileAndTheBorderChangesNothing)
{
    HDC dc = ::CreateDCA("CUPS", kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    // The dialog works on the caller's array in place, so the test can watch tiles[0] change while
    // the dialog is still open.
    int tiles[1] = {1};
    CSelectPagesDlg dlg(nullptr, dc, 1, 1, tiles);
    std::vector<std::string> counts;
    std::vector<int> states;
    runModal(dlg, [&](CDialog& d) {
        CPageTileCtrl& grid = dlg.m_Tiles;
        const RECT page = grid.m_PageRect;
        EXPECT_GT(grid.m_nTileWidth, 0);
        counts.push_back(text(item(d, 1593)));
        // Sends a full press and release in the grid's client coordinates, then records the count
        // text and the tile's state. Sent messages are handled before the call returns, so both
        // values are already current.
        auto click = [&](int x, int y) {
            ::SendMessageA(grid.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
            ::SendMessageA(grid.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
            counts.push_back(text(item(d, 1593)));
            states.push_back(tiles[0]);
        };
        // Counts run 1 at opening, 0 after this click, 0 after the border click, 1 after the third
        // click, and 0 once button 1596 has been pressed. The states cover the three grid clicks
        // only.
        click(page.left + 3, page.top + 3);
        click(page.left - 3, page.top - 3); // the hatched border
        click(page.left + 3, page.top + 3);
        EXPECT_TRUE(screenshot(d.m_hWnd, "select_pages_dialog"));
        ::SendMessageA(item(d, 1596), BM_CLICK, 0, 0);
        counts.push_back(text(item(d, 1593)));
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
    EXPECT_EQ(counts, (std::vector<std::string>{"1", "0", "0", "1", "0"}));
    EXPECT_EQ(states, (std::vector<int>{0, 0, 1}));
    ::DeleteDC(dc);
}

// A null device context leaves the grid without a measure. HitTest must then refuse any point, and
// a click must change neither the count nor the tile.
TEST_F(SelectPages, WithoutAMeasureNothingIsHit)
{
    int tiles[1] = {1};
    CSelectPagesDlg dlg(nullptr, nullptr, 1, 1, tiles);
    std::string count;
    runModal(dlg, [&](CDialog& d) {
        int column = -1, row = -1;
        EXPECT_FALSE(dlg.m_Tiles.HitTest(POINT{5, 5}, &column, &row));
        ::SendMessageA(dlg.m_Tiles.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        ::SendMessageA(dlg.m_Tiles.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        count = text(item(d, 1593));
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
    EXPECT_EQ(count, "1");
    EXPECT_EQ(tiles[0], 1);
}
