// The code settings and preferences sheets driven by messages: pages and
// enabling by code type, the magnification lists, the text page's fonts and
// name position, validation, and what OK and Cancel leave in the records.
#include "window_util.h"

#include "barcode/designer_code/settings_sheets.h"
#include "barcode/ui/kbarcode_ids.h"

#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>
#include <set>

using bcuiwin::Res;

namespace {

// An id that is missing from the page counts as disabled too.
bool Enabled(HWND page, int id)
{
    return ::IsWindowEnabled(::GetDlgItem(page, id));
}

std::string Selection(HWND page, int id)
{
    HWND c = ::GetDlgItem(page, id);
    const LRESULT i = ::SendMessageA(c, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 when nothing is chosen, which becomes an empty string.
    if (i < 0) return {};
    char buf[256] = {};
    ::SendMessageA(c, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
    return buf;
}

// Posted rather than sent, so the button is handled by the sheet's loop after the caller's
// function has returned. The page must be a direct child of the sheet.
void Press(HWND page, int button)
{
    ::PostMessageA(::GetParent(page), PSM_PRESSBUTTON, WPARAM(button), 0);
}

// Runs the sheet; once page() has a window, act(page window) runs in the
// sheet's loop and must press a button. A sheet that stays open is
// cancelled.
INT_PTR RunSheet(CPropertySheet& sheet, std::function<CWnd*()> page, std::function<void(HWND)> act)
{
    auto* timer = new QTimer;
    bool done = false;
    // Fires inside the loop that DoModal runs. Ticks do nothing until the wanted page has a
    // window, which for a page not yet shown may never happen, so callers wait for the first page.
    QObject::connect(timer, &QTimer::timeout, [&] {
        CWnd* p = page();
        if (!p || !p->m_hWnd || done) return;
        // Set before act runs, because act may let messages through and the timer could then fire
        // again.
        done = true;
        act(p->m_hWnd);
        // Queued behind whatever act posted. An accepted OK has closed the sheet by then and the
        // result is IDOK; a refused OK leaves it open, and this press ends it with IDCANCEL. The
        // tests tell acceptance from refusal by that result.
        Press(p->m_hWnd, PSBTN_CANCEL);
    });
    timer->start(10);
    const INT_PTR r = sheet.DoModal();
    // The handler refers to locals of this function, so the timer must not outlive it.
    delete timer;
    return r;
}

// A start item with known geometry, so that each test can tell its own edits from the values
// loaded. The width of 33.3 is the one read back as 33.30.
CBarCodeItem Item()
{
    CBarCodeItem it = DesignerStartItem();
    it.Xdim = 33.3;
    it.Ydim = 12.5;
    it.iQuietZone = 12;
    it.iWeightingFactor = 3;
    return it;
}

} // namespace

TEST(CodeSettingsSheet, GeometryPageAndEnablingFollowTheCodeType)
{
    bcuiwin::Setup();
    // Types 9 and 13 get the size page and the others the advanced page. The lists name only the
    // controls checked for that type. Between 9 and 13 the enabling is reversed: what one allows,
    // the other blocks.
    const struct {
        INT type;
        bool eanPage;
        std::vector<int> disabled, enabled;
    } cases[] = {
        {9, true, {IDC_S_FULL_BORDER, IDC_S_CHECK_DIGIT, IDC_S_QUIET_ZONE}, {IDC_S_QUIET_MARKS}},
        {13, true, {IDC_S_QUIET_MARKS}, {IDC_S_FULL_BORDER, IDC_S_CHECK_DIGIT, IDC_S_QUIET_ZONE}},
        {15, false, {IDC_S_GAP, IDC_S_RATIO, IDC_S_WEIGHT, IDC_S_CHECK_DIGIT}, {IDC_S_WIDTH}},
        {1, false, {}, {IDC_S_GAP, IDC_S_RATIO, IDC_S_WEIGHT, IDC_S_CHECK_DIGIT, IDC_S_WIDTH}},
        {0, false, {IDC_S_GAP}, {IDC_S_RATIO, IDC_S_WEIGHT}},
        {17, false, {IDC_S_WEIGHT}, {IDC_S_GAP, IDC_S_RATIO}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CCodeSettingsPS sheet(Res(181).c_str(), nullptr);
        sheet.AddPages(c.type);
        // One geometry page, chosen by type, and the text page.
        ASSERT_EQ(sheet.GetPageCount(), 2);
        EXPECT_EQ(sheet.SizePage() != nullptr, c.eanPage);
        EXPECT_EQ(sheet.AdvancedPage() != nullptr, !c.eanPage);
        sheet.LoadFromItem(Item(), 300, "DejaVu Sans");
        // The cast gives both branches a common type, since the two page classes differ.
        CWnd* first = c.eanPage ? static_cast<CWnd*>(sheet.SizePage()) : sheet.AdvancedPage();
        RunSheet(
            sheet, [&] { return first; },
            [&](HWND page) {
                for (int id : c.disabled) EXPECT_FALSE(Enabled(page, id)) << id;
                for (int id : c.enabled) EXPECT_TRUE(Enabled(page, id)) << id;
                if (!c.eanPage) {
                    EXPECT_EQ(bcuiwin::Text(::GetDlgItem(page, IDC_S_WIDTH)), "33.30");
                }
                bcuiwin::Screenshot(::GetParent(page), "code_settings_type_" + std::to_string(c.type));
            });
    }
    CCodeSettingsPS none("x", nullptr);
    // This type has no geometry page, so the text page stands alone.
    none.AddPages(20);
    EXPECT_EQ(none.GetPageCount(), 1);
    EXPECT_NE(none.TextPage(), nullptr);
}

TEST(CodeSettingsSheet, MagnificationListsClampAndChooseSizes)
{
    bcuiwin::Setup();
    // The same index means another size when the type or resolution changes, so the expected text
    // is given for each combination. An index of -1 falls back to the first entry, and 30 ends on
    // 177%.
    const struct {
        INT type, dpi, index;
        const char* selected;
        const char* first;
    } cases[] = {
        {8, 300, -1, "76% < minimum", "76% < minimum"},
        {8, 300, 30, "177%", "76% < minimum"},
        {8, 1200, 0, "82%", "82%"},
        {8, 2400, 23, "200%", "80%"},
        {13, 200, 2, "62%", "37%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        CBarCodeItem it = Item();
        it.iSizeIndex = c.index;
        CCodeSettingsPS sheet("Settings", nullptr);
        sheet.AddPages(c.type);
        sheet.LoadFromItem(it, c.dpi, "DejaVu Sans");
        RunSheet(
            sheet, [&] { return sheet.SizePage(); },
            [&](HWND page) {
                EXPECT_EQ(Selection(page, IDC_S_SIZE), c.selected);
                // Entry 0 is read apart from the selection, to check where the list starts even
                // when another entry is chosen.
                char buf[64] = {};
                ::SendDlgItemMessageA(page, IDC_S_SIZE, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buf));
                EXPECT_STREQ(buf, c.first);
            });
    }
    // Choosing the entry below the minimum stores 76; OK copies it back.
    CBarCodeItem it = Item();
    // Starts away from the expected result, so both fields have to change: the index from 2 to 0
    // and the percentage from 126 to 76.
    it.iSizeIndex = 2;
    it.iSizePercent = 126;
    CCodeSettingsPS sheet("Settings", nullptr);
    sheet.AddPages(8);
    sheet.LoadFromItem(it, 300, "DejaVu Sans");
    const INT_PTR r = RunSheet(
        sheet, [&] { return sheet.SizePage(); },
        [&](HWND page) {
            // Setting the selection by message raises no notification, so CBN_SELCHANGE is sent by
            // hand for the page to learn of the choice.
            HWND list = ::GetDlgItem(page, IDC_S_SIZE);
            ::SendMessageA(list, CB_SETCURSEL, 0, 0);
            ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_S_SIZE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
            ::SetDlgItemTextA(page, IDC_S_HEIGHT_PERCENT, "150");
            Press(page, PSBTN_OK);
        });
    ASSERT_EQ(r, IDOK);
    // Done after the sheet has closed, as the item receives the values only through this call.
    sheet.StoreToItem(&it);
    EXPECT_EQ(it.iSizePercent, 76);
    EXPECT_EQ(it.iSizeIndex, 0);
    EXPECT_EQ(it.iHeightPercent, 150);
}

TEST(CodeSettingsSheet, RangesKeepThePageAndCancelLeavesTheItem)
{
    bcuiwin::Setup();
    const CBarCodeItem before = Item();
    CBarCodeItem it = before;
    CCodeSettingsPS sheet("Settings", nullptr);
    sheet.AddPages(17);
    sheet.LoadFromItem(it, 300, "DejaVu Sans");
    // Has to exist before the sheet runs, since it gathers the text of the message box that the
    // refusal raises.
    bcuiwin::Answerer boxes;
    const INT_PTR r = RunSheet(
        sheet, [&] { return sheet.AdvancedPage(); },
        [&](HWND page) {
            ::SetDlgItemTextA(page, IDC_S_RATIO, "3.5"); // above 3
            ::SetDlgItemTextA(page, IDC_S_WIDTH, "50");
            Press(page, PSBTN_OK);
        });
    // The refused OK keeps the sheet open until RunSheet cancels it. One box is expected although
    // two fields were changed, as only the ratio is out of range.
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(boxes.texts.size(), 1u);
    // No item is passed, so the loaded one must still equal its copy, the valid width of 50
    // included.
    sheet.StoreToItem(nullptr);
    EXPECT_EQ(it, before);

    // The same edit with a ratio inside the limit, to show that the ratio alone held the first
    // sheet open.
    CCodeSettingsPS ok("Settings", nullptr);
    ok.AddPages(17);
    ok.LoadFromItem(it, 300, "DejaVu Sans");
    ASSERT_EQ(RunSheet(
                  ok, [&] { return ok.AdvancedPage(); },
                  [&](HWND page) {
                      ::SetDlgItemTextA(page, IDC_S_RATIO, "2.8");
                      ::SetDlgItemTextA(page, IDC_S_WIDTH, "50");
                      Press(page, PSBTN_OK);
                  }),
              IDOK);
    ok.StoreToItem(&it);
    // Compared as a float because 2.8 has no exact binary form; the width of 50 has one.
    EXPECT_FLOAT_EQ(it.fLWR, 2.8f);
    EXPECT_DOUBLE_EQ(it.Xdim, 50.0);
    EXPECT_EQ(it.szFontName, before.szFontName); // the text page was never shown
}

// The bar reduction is kept below a module, on the page of every family: a
// value past it is refused with the message of the other ranged fields and
// the page stays open; the item is not changed.
TEST(CodeSettingsSheet, BarReductionOutsideItsRangeIsRefused)
{
    bcuiwin::Setup();
    struct Case {
        INT type;
        const char* typed;
        bool accepted;
    };
    // Both bounds belong to the range: 100 and -100 pass, while 100.5 and -101 are refused. Types
    // 8 and 13 repeat the check on the size page.
    const Case cases[] = {
        {17, "999", false}, {17, "100.5", false}, {17, "-101", false}, {17, "100", true},
        {17, "-100", true}, {17, "25", true},     {8, "999", false},   {8, "-999", false},
        {8, "40", true},    {13, "1000", false},  {13, "0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.typed);
        const CBarCodeItem before = Item();
        CBarCodeItem it = before;
        CCodeSettingsPS sheet("Settings", nullptr);
        sheet.AddPages(c.type);
        sheet.LoadFromItem(it, 300, "DejaVu Sans");
        bcuiwin::Answerer boxes;
        // The return type is spelled out because the two branches return pointers to different
        // page classes.
        auto page = [&]() -> CWnd* {
            if (c.type == 17) return sheet.AdvancedPage();
            return sheet.SizePage();
        };
        const INT_PTR r = RunSheet(sheet, page, [&](HWND p) {
            ::SetDlgItemTextA(p, IDC_S_REDUCTION, c.typed);
            Press(p, PSBTN_OK);
        });
        // An accepted value closes the sheet without a box; a refused one shows one box and ends
        // in the cancel from RunSheet.
        EXPECT_EQ(r, c.accepted ? IDOK : IDCANCEL);
        EXPECT_EQ(boxes.texts.size(), c.accepted ? 0u : 1u);
        if (c.accepted) {
            sheet.StoreToItem(&it);
            EXPECT_DOUBLE_EQ(it.fBWR, std::atof(c.typed));
        } else {
            ASSERT_EQ(boxes.texts.size(), 1u);
            // The standard range message, naming both bounds.
            EXPECT_NE(boxes.texts[0].find("-100"), std::string::npos) << boxes.texts[0];
            EXPECT_NE(boxes.texts[0].find("100"), std::string::npos) << boxes.texts[0];
            EXPECT_EQ(it, before);
        }
    }
}

TEST(CodeSettingsSheet, SizesBeyondWhatAnItemKeepsAreBroughtIntoRange)
{
    bcuiwin::Setup();
    // Unlike the ratio and the bar reduction, these sizes are not refused: OK closes the sheet and
    // the value is moved to the nearest bound. So 1e70 becomes 10000 and -3 becomes 0, while
    // 9999.5 and 0 lie inside and stay as typed.
    struct Case {
        const char *width, *height;
        double xdim, ydim;
    } cases[] = {{"1e70", "25", 10000.0, 25.0}, {"-3", "1e300", 0.0, 10000.0}, {"9999.5", "0", 9999.5, 0.0}};
    for (const Case& c : cases) {
        CBarCodeItem it = Item();
        CCodeSettingsPS sheet("Settings", nullptr);
        sheet.AddPages(17);
        sheet.LoadFromItem(it, 300, "DejaVu Sans");
        ASSERT_EQ(RunSheet(
                      sheet, [&] { return sheet.AdvancedPage(); },
                      [&](HWND page) {
                          ::SetDlgItemTextA(page, IDC_S_WIDTH, c.width);
                          ::SetDlgItemTextA(page, IDC_S_HEIGHT, c.height);
                          Press(page, PSBTN_OK);
                      }),
                  IDOK)
            << c.width;
        sheet.StoreToItem(&it);
        EXPECT_DOUBLE_EQ(it.Xdim, c.xdim) << c.width;
        EXPECT_DOUBLE_EQ(it.Ydim, c.ydim) << c.height;
    }
}

TEST(TextPage, FixedFontForRetailCodesAndNamePositions)
{
    bcuiwin::Setup();
    // Each field starts with a value the page will replace for this type: no font, a size that is
    // not listed, and readable text switched off. The name position 3 shows as the button for
    // above.
    CBarCodeItem it = Item();
    it.szFontName = "";
    it.iFontSize = 13; // not among the sizes
    it.iNamepos = 3;
    it.bHumanReadable = 0;
    CCodeSettingsPS sheet("Settings", nullptr);
    sheet.AddPages(8);
    sheet.LoadFromItem(it, 300, "DejaVu Sans");
    const INT_PTR r = RunSheet(
        sheet, [&] { return sheet.SizePage(); },
        [&](HWND page) {
            ::SendMessageA(::GetParent(page), PSM_SETCURSEL, 1, 0);
            {
                // A page gets its window when it is first shown, so the handle is read only after
                // the sheet has been switched to it.
                HWND text = sheet.TextPage()->m_hWnd;
                // A failure here leaves only this function; RunSheet then cancels the sheet and
                // the check for IDOK fails as well.
                ASSERT_NE(text, nullptr);
                EXPECT_FALSE(Enabled(text, IDC_T_FONT));
                EXPECT_FALSE(Enabled(text, IDC_T_SIZE));
                EXPECT_TRUE(Enabled(text, IDC_T_LABEL_FONT));
                EXPECT_TRUE(Enabled(text, IDC_T_LABEL_SIZE));
                EXPECT_EQ(Selection(text, IDC_T_FONT), "DejaVu Sans"); // no OCR-B face: the substitute
                EXPECT_EQ(Selection(text, IDC_T_SIZE), "6");
                EXPECT_EQ(::IsDlgButtonChecked(text, IDC_T_READABLE), BST_CHECKED);
                EXPECT_FALSE(Enabled(text, IDC_T_READABLE));
                EXPECT_EQ(::IsDlgButtonChecked(text, IDC_T_NAME_ABOVE), BST_CHECKED);
                ::CheckRadioButton(text, IDC_T_NAME_LEFT, IDC_T_NAME_BELOW, IDC_T_NAME_RIGHT);
                // One entry per full name.
                HWND fonts = ::GetDlgItem(text, IDC_T_LABEL_FONT);
                const LRESULT n = ::SendMessageA(fonts, CB_GETCOUNT, 0, 0);
                // insert reports false in second when the name was there already, so a repeated
                // font shows up with its name.
                std::set<std::string> seen;
                for (LRESULT i = 0; i < n; ++i) {
                    char buf[256] = {};
                    ::SendMessageA(fonts, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
                    EXPECT_TRUE(seen.insert(buf).second) << buf;
                }
                EXPECT_GT(n, 0);
                bcuiwin::Screenshot(::GetParent(text), "text_page_ean13");
                Press(text, PSBTN_OK);
            }
        });
    ASSERT_EQ(r, IDOK);
    // The disabled font, size and readable settings are stored too: the item takes the substitute
    // font, size 6 and the flag 1. The radio button for right gives position 2.
    sheet.StoreToItem(&it);
    EXPECT_EQ(it.szFontName, "DejaVu Sans");
    EXPECT_EQ(it.iFontSize, 6);
    EXPECT_EQ(it.iNamepos, 2);
    EXPECT_EQ(it.bHumanReadable, 1);
}

TEST(PreferencesSheet, ResolutionEntriesFormatsAndBitmapDpi)
{
    bcuiwin::Setup();
    // A resolution that is not in the list, such as 720, selects entry 5, the same one as 2400.
    const struct {
        INT dpi;
        int entry;
    } entries[] = {{200, 0}, {1200, 4}, {2400, 5}, {720, 5}};
    for (const auto& e : entries) {
        PreferencesRecord rec;
        rec.iDPI = e.dpi;
        CPreferencesPS sheet(Res(57669).c_str(), nullptr);
        sheet.AddPages();
        sheet.LoadSettings(rec);
        ASSERT_EQ(RunSheet(
                      sheet, [&] { return sheet.ClipboardPage(); },
                      [&](HWND page) {
                          ::SendMessageA(::GetParent(page), PSM_SETCURSEL, 1, 0);
                          {
                              // Valid only after the switch to the second page, which creates this
                              // window.
                              HWND options = sheet.OptionsPage()->m_hWnd;
                              EXPECT_EQ(::SendDlgItemMessageA(options, IDC_P_PRINTER_DPI, CB_GETCURSEL, 0, 0), e.entry);
                              if (e.dpi == 720) bcuiwin::Screenshot(::GetParent(options), "preferences_options");
                              Press(options, PSBTN_OK);
                          }
                      }),
                  IDOK);
        sheet.StoreSettings(&rec);
        // OK writes back the selected entry and not the number loaded, so 720 turns into 2400
        // while the listed resolutions return unchanged.
        EXPECT_EQ(rec.iDPI, e.dpi == 720 ? 2400 : e.dpi);
    }

    // The bitmap resolution is accepted from 36 to 7200 with both ends included; 35 and 7201 lie
    // just outside. The last row shows that unticking all four formats is no reason to refuse.
    const struct {
        const char* dpi;
        bool formats;
        INT_PTR result;
    } dpis[] = {{"35", true, IDCANCEL},
                {"7201", true, IDCANCEL},
                {"36", true, IDOK},
                {"7200", true, IDOK},
                {"300", false, IDOK}};
    for (const auto& d : dpis) {
        SCOPED_TRACE(d.dpi);
        PreferencesRecord rec;
        CPreferencesPS sheet("Preferences", nullptr);
        sheet.AddPages();
        sheet.LoadSettings(rec);
        bcuiwin::Answerer boxes;
        const INT_PTR r = RunSheet(
            sheet, [&] { return sheet.ClipboardPage(); },
            [&](HWND page) {
                ::SetDlgItemTextA(page, IDC_P_BMP_DPI, d.dpi);
                // The formats are unticked on the page itself, so the stored flags have to come
                // from the controls.
                if (!d.formats)
                    for (int id : {IDC_P_KMF, IDC_P_WMF, IDC_P_EMF, IDC_P_BMP})
                        ::CheckDlgButton(page, id, BST_UNCHECKED);
                if (d.dpi[0] == '3' && d.formats) bcuiwin::Screenshot(::GetParent(page), "preferences_clipboard");
                Press(page, PSBTN_OK);
            });
        EXPECT_EQ(r, d.result);
        // After a refusal there is nothing to store. Otherwise the row checks either the typed
        // resolution or that the four flags add up to 0.
        if (r == IDOK) {
            sheet.StoreSettings(&rec);
            if (d.formats)
                EXPECT_EQ(rec.BmpDpi, std::atoi(d.dpi));
            else
                EXPECT_EQ(rec.bKMF + rec.bWMF + rec.bEMF + rec.bBMP, 0);
        }
    }
}

TEST(PreferencesSheet, SubstituteIsFoundByItsBeginningAndCancelKeepsTheRecord)
{
    bcuiwin::Setup();
    PreferencesRecord rec;
    rec.szOCRBSubst = "DejaVu Sans M"; // the start of a name
    CPreferencesPS sheet("Preferences", nullptr);
    sheet.AddPages();
    sheet.LoadSettings(rec);
    ASSERT_EQ(RunSheet(
                  sheet, [&] { return sheet.ClipboardPage(); },
                  [&](HWND page) {
                      ::SendMessageA(::GetParent(page), PSM_SETCURSEL, 1, 0);
                      {
                          HWND options = sheet.OptionsPage()->m_hWnd;
                          // rfind with position 0 matches only at the start, so the result 0 means
                          // the selected name begins this way; a longer name such as one with a
                          // style after it passes too.
                          EXPECT_EQ(Selection(options, IDC_P_OCRB_SUBST).rfind("DejaVu Sans Mono", 0), 0u);
                          Press(options, PSBTN_OK);
                      }
                  }),
              IDOK);
    sheet.StoreSettings(&rec);
    // The record now holds the full name from the list in place of the shortened one it was loaded
    // with.
    EXPECT_EQ(rec.szOCRBSubst.rfind("DejaVu Sans Mono", 0), 0u);

    DesignerSettings s;
    s.bOptimizeForDPI = 1;
    // Only the resolution is altered between the two conversions; writing the record back with
    // 2400 must clear the flag that was set to 1.
    PreferencesRecord none = PreferencesFromSettings(s);
    none.iDPI = 2400;
    PreferencesToSettings(none, &s);
    EXPECT_EQ(s.bOptimizeForDPI, 0);
}

TEST(SettingsSheets, HelpMessageRunsTheDesignersHelpOverTheParent)
{
    bcuiwin::Setup();
    CDialog owner(IDD_RESOLUTION, nullptr);
    ASSERT_TRUE(owner.Create(IDD_RESOLUTION, nullptr));
    // Declared before both sheets, because their help functions keep a reference to it.
    std::vector<HWND> helped;
    CCodeSettingsPS sheet("Settings", &owner);
    sheet.SetHelp([&](HWND parent) { helped.push_back(parent); });
    sheet.AddPages(17);
    sheet.LoadFromItem(Item(), 300, "DejaVu Sans");
    // No button is pressed, so the cancel in RunSheet closes the sheet. The message goes to an
    // edit control here and to the page itself below; both have to reach the help function.
    RunSheet(
        sheet, [&] { return sheet.AdvancedPage(); },
        [&](HWND page) { ::SendMessageA(::GetDlgItem(page, IDC_S_WIDTH), WM_HELP, 0, 0); });
    CPreferencesPS prefs("Preferences", &owner);
    prefs.SetHelp([&](HWND parent) { helped.push_back(parent); });
    prefs.AddPages();
    RunSheet(
        prefs, [&] { return prefs.ClipboardPage(); }, [&](HWND page) { ::SendMessageA(page, WM_HELP, 0, 0); });
    // One call from each sheet, and each time with the owner's window, not the sheet or the
    // control that received the message.
    EXPECT_EQ(helped, (std::vector<HWND>{owner.m_hWnd, owner.m_hWnd}));
    owner.DestroyWindow();
}
