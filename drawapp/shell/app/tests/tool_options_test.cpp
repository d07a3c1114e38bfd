// The application's settings group as the tools and the core reach it: the
// stored values of the dialogs, the staged dialog items, the image handles'
// 16 bits, and the preferences read through the core's own readers.
#include "app_env.h"
#include "drawing_env.h"
#include "tool_options.h"

#include "kbl32c.h"
#include "kmf/guids.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <memory>
#include <utility>
#include <vector>

using namespace kdrawtest;

namespace {

// Access to the application's settings group for the length of a test. The row stays -1 when the
// manager or the group is missing, and the tests assert it first because set and get use the
// manager without a check.
struct Settings {
    IMorUIManager* ui = nullptr;
    int row = -1;
    Settings()
    {
        // The main frame is brought up before the manager is asked for.
        frame();
        ui = KmfGetGlobalUIManager(FALSE);
        if (ui) ui->FindGroup(GUID_AppSettingsGroup, &row);
    }
    // Gives back the reference held since the constructor.
    ~Settings()
    {
        if (ui) ui->Release();
    }
    // For an item that runs a dialog this returns after the dialog was answered, so its callback
    // must be armed with whenDialogShows beforehand.
    HRESULT set(int item, LONG_PTR value) { return ui->ExecuteItem(row, item, value, 0); }
    LONG get(int item)
    {
        // An unlikely start value: if a query reports success without writing, the caller's
        // comparison fails instead of passing on a lucky 0.
        LONG value = 0x7777;
        EXPECT_EQ(ui->QueryItem(row, item, reinterpret_cast<LONG_PTR>(&value)), S_OK) << item;
        return value;
    }
};

// Items carry a float as its bit pattern in a LONG, not as a converted number: 30.0f travels as
// 0x41F00000, not as 30. memcpy reads the bits without breaking the aliasing rules.
LONG bits(float f)
{
    LONG b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

} // namespace

TEST(SettingsGroup, RegisteredWithSixtySevenItemsOnTheApplicationsHandler)
{
    Settings s;
    ASSERT_TRUE(s.ui);
    ASSERT_GE(s.row, 0);
    EXPECT_EQ(s.row, app().SettingsGroupRow());
    // The handler's reference count equals the number of items, so it is referenced once for each.
    EXPECT_EQ(app().m_toolOptions.RefCount(), kToolOptionItems);
    // Valid items run from 0 to 66, so 67 is the first one past the end. The handler is called
    // directly, so that its own range check answers and not the manager's.
    for (int item : {67, 100, -1}) {
        LONG v = 0;
        EXPECT_EQ(app().m_toolOptions.OnItemExecute(s.row, item, 0), E_INVALIDARG) << item;
        EXPECT_EQ(app().m_toolOptions.OnItemQuery(s.row, item, reinterpret_cast<LONG_PTR>(&v)), E_INVALIDARG) << item;
    }
    LONG v = 0;
    // Item 56 goes one way: it can be executed, but there is nothing to ask back.
    EXPECT_EQ(app().m_toolOptions.OnItemQuery(s.row, 56, reinterpret_cast<LONG_PTR>(&v)), E_INVALIDARG);
    EXPECT_EQ(s.set(56, 0), S_OK);
}

TEST(SettingsGroup, StoredValuesComeBackAndValueOnlyItemsTakeNothing)
{
    Settings s;
    ASSERT_GE(s.row, 0);
    const struct {
        int item;
        LONG value;
    } stored[] = {{3, 2500},
                  {4, 4},
                  {8, bits(30.0f)},
                  {9, bits(270.0f)},
                  {10, 1},
                  {14, 7},
                  {15, bits(0.25f)},
                  {19, 9},
                  {20, bits(0.75f)},
                  {22, 50000},
                  {23, 40000},
                  {24, 3},
                  {25, 4},
                  {27, 8000},
                  {28, 9000},
                  {30, 2},
                  {31, 1},
                  {32, 5},
                  {33, 6}};
    for (const auto& c : stored) {
        EXPECT_EQ(s.set(c.item, c.value), S_OK) << c.item;
        EXPECT_EQ(s.get(c.item), c.value) << c.item;
    }
    // These items are results. Setting one reports success, so that a caller is not stopped, but
    // the value is dropped and the former one still reads back.
    for (int item : {1, 2, 6, 7, 12, 13, 17, 18, 53, 54, 59, 61, 66}) {
        const LONG before = s.get(item);
        EXPECT_EQ(s.set(item, 12345), S_OK) << item;
        EXPECT_EQ(s.get(item), before) << item;
    }
    // 17 is the star's angle, 18 its radius (what the radius dialog gives back).
    app().m_toolOptions.m_values.starAngle = 1.5f;
    // Written straight into the stored values, since setting items 17 and 18 has no effect.
    app().m_toolOptions.m_values.starRadius = 33000;
    EXPECT_EQ(s.get(17), bits(1.5f));
    EXPECT_EQ(s.get(18), 33000);
}

TEST(SettingsGroup, ImageHandlesKeepSixteenBitsAndReadSignExtended)
{
    Settings s;
    ASSERT_GE(s.row, 0);
    // Bit 16 falls away and 0x8001 remains, a negative number as a short.
    EXPECT_EQ(s.set(58, 0x18001), S_OK);
    EXPECT_EQ(app().m_toolOptions.m_values.transparencySource, short(0x8001));
    EXPECT_EQ(s.set(65, 0x12345), S_OK);
    EXPECT_EQ(app().m_toolOptions.m_values.enhanceSource, short(0x2345));
    // The source handle can be given but not read back: item 58 answers 0 although 0x8001 is
    // stored.
    EXPECT_EQ(s.get(58), 0);
    app().m_toolOptions.m_values.transparencyResultImage = short(0x8001);
    app().m_toolOptions.m_values.enhanceResultImage = 0x0042;
    // A short is widened with its sign, so 0x8001 reads as 0xFFFF8001, while 0x0042 below stays
    // 0x42. A caller has to cut the value back to 16 bits to get the handle.
    EXPECT_EQ(DWORD(s.get(59)), 0xFFFF8001u);
    EXPECT_EQ(s.get(66), 0x42);
}

TEST(SettingsGroup, ItemSixtyFourEnhancesTheImageOfSixtyFiveIntoSixtySix)
{
    Settings s;
    ASSERT_GE(s.row, 0);
    // A dark grey picture: the automatic enhancement brightens it.
    const short picture = KBLCreateImage(64, 48, 24);
    ASSERT_NE(picture, 0);
    BYTE* bits = KBLGetBits(picture);
    for (DWORD i = 0; i < KBLSizeImage(picture); ++i) bits[i] = 40;
    EXPECT_EQ(s.set(65, picture), S_OK);
    // Cancel comes first: item 66 must then read 0, so a caller can tell from the handle alone
    // that there is no result.
    struct Case {
        int button;
        bool result;
    } cases[] = {{IDCANCEL, false}, {IDOK, true}};
    for (const Case& c : cases) {
        bool shown = false;
        // Armed before item 64 is set, because that call does not return until the dialog is
        // closed.
        whenDialogShows("Vistrel Image", [&](HWND dlg) {
            shown = true;
            ::SendMessageA(::GetDlgItem(dlg, 4023), BM_CLICK, 0, 0); // automatic
            ::PostMessageA(dlg, WM_COMMAND, c.button, 0);
        });
        EXPECT_EQ(s.set(64, 0), S_OK);
        EXPECT_TRUE(shown);
        // The dialog's item reads back as the button that closed it.
        EXPECT_EQ(s.get(64), c.button);
        const short made = short(s.get(66));
        EXPECT_EQ(made != 0, c.result);
        if (made) {
            EXPECT_EQ(KBLWidth(made), 64);
            // The result is a new image and the source stays valid. Both belong to the caller, so
            // each is deleted here.
            EXPECT_NE(made, picture);
            KBLDeleteImage(made);
        }
    }
    KBLDeleteImage(picture);
}

namespace {

// Sent and not posted: the dialog has handled the click when this returns, and the next step sees
// its effect.
void click(HWND dlg, int id)
{
    ::SendMessageA(::GetDlgItem(dlg, id), BM_CLICK, 0, 0);
}

void type(HWND dlg, int id, const char* text)
{
    ::SetDlgItemTextA(dlg, id, text);
}

bool checked(HWND dlg, int id)
{
    return ::IsDlgButtonChecked(dlg, id) == BST_CHECKED;
}

} // namespace

// Each object item runs its dialog with the stored values and takes back
// what OK gives; Cancel leaves every value as it was.
TEST(SettingsGroup, TheObjectItemsAskInTheirDialogsAndOkHandsTheValuesBack)
{
    Settings s;
    ASSERT_GE(s.row, 0);
    // One dialog item with what is stored before, what is typed and what must come back. Lengths
    // typed in the dialog come back a thousandfold (40 gives 40000), while angles and counts come
    // back as typed.
    struct Case {
        int item;
        const char* title;
        std::vector<std::pair<int, LONG>> before; // items set first
        // Run twice, once before Cancel and once before OK. Checks inside it hold the second time
        // just when Cancel has kept the stored values.
        std::function<void(HWND)> steps;          // in the dialog, before OK
        // The first entry must be the dialog item itself with IDOK: the check after Cancel skips
        // index 0, since that item then holds IDCANCEL.
        std::vector<std::pair<int, LONG>> after;  // items read after OK
    };
    const Case cases[] = {
        // Corner type 4 is the second button; the third gives type 2.
        {0,
         "Rectangle",
         {{4, 4}, {3, 1500}},
         [](HWND d) {
             EXPECT_TRUE(checked(d, 1453));
             click(d, 1454);
             type(d, 1458, "40");
             type(d, 1456, "20");
         },
         {{0, IDOK}, {1, 40000}, {2, 20000}, {3, 1500}, {4, 2}}},
        {5,
         "Ellipse",
         {{8, bits(30.0f)}, {9, bits(90.0f)}, {10, 0}},
         [](HWND d) {
             click(d, 1449);
             type(d, 1451, "15");
             type(d, 1450, "10");
         },
         {{5, IDOK}, {6, 15000}, {7, 10000}, {8, bits(30.0f)}, {9, bits(90.0f)}, {10, 1}}},
        // The sharpness as a fraction outside, in percent in the dialog.
        {11,
         "Star",
         {{14, 6}, {15, bits(0.25f)}},
         [](HWND d) {
             char t[32] = {};
             ::GetDlgItemTextA(d, 1465, t, sizeof t);
             // The stored 0.25 is shown as a percentage with a leading blank. The 60 typed next,
             // without a percent sign, comes back as 0.6.
             EXPECT_STREQ(t, " 25%");
             type(d, 1465, "60");
         },
         {{11, IDOK}, {14, 6}, {15, bits(0.6f)}}},
        {16,
         "Star",
         {{19, 8}, {20, bits(0.5f)}},
         [](HWND d) { type(d, 1459, "45"); },
         {{16, IDOK}, {17, bits(45.0f)}, {19, 8}, {20, bits(0.5f)}}},
        // 0 hands the table "the size is given": its boxes are disabled.
        {21,
         "Table",
         {{22, 50000}, {23, 30000}},
         [](HWND d) {
             // The size boxes are off because the item is run with the value 0, so 22 and 23 must
             // come back as they were set.
             EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(d, 1471)));
             type(d, 1470, "3");
             type(d, 1467, "4");
         },
         {{21, IDOK}, {22, 50000}, {23, 30000}, {24, 3}, {25, 4}}},
        {26,
         "Cell Size",
         {{27, 8000}, {28, 9000}},
         [](HWND d) { type(d, 1708, "11"); },
         {{26, IDOK}, {27, 11000}, {28, 9000}}},
        {29,
         "Add Cells",
         {},
         [](HWND d) {
             click(d, 1706);
             click(d, 1699);
             type(d, 1701, "2");
             type(d, 1710, "3");
         },
         {{29, IDOK}, {30, 2}, {31, 1}, {32, 2}, {33, 3}}},
        {52,
         "Text",
         {},
         [](HWND d) {
             type(d, 1474, "70");
             type(d, 1473, "25");
         },
         {{52, IDOK}, {53, 70000}, {54, 25000}}},
    };
    for (const Case& c : cases) {
        for (const auto& [item, value] : c.before) ASSERT_EQ(s.set(item, value), S_OK) << c.item;
        // Cancel first: nothing but the result changes.
        std::vector<LONG> kept;
        // Read from the group and not taken from the before list, because some of these items
        // cannot be set and some cases set none at all.
        for (const auto& [item, value] : c.after) kept.push_back(s.get(item));
        bool shown = false;
        // The callback holds references to the case and the flag. That works because s.set below
        // runs the dialog to its end before either goes out of scope.
        whenDialogShows(c.title, [&](HWND d) {
            shown = true;
            c.steps(d);
            ::PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(s.set(c.item, 0), S_OK) << c.item;
        EXPECT_TRUE(shown) << c.item;
        EXPECT_EQ(s.get(c.item), IDCANCEL) << c.item;
        // Starts at 1 because index 0 is the dialog's own answer, already checked above.
        for (size_t i = 1; i < c.after.size(); ++i) EXPECT_EQ(s.get(c.after[i].first), kept[i]) << c.item;

        whenDialogShows(c.title, [&](HWND d) {
            c.steps(d);
            ::PostMessageA(d, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(s.set(c.item, 0), S_OK) << c.item;
        for (const auto& [item, value] : c.after) EXPECT_EQ(s.get(item), value) << c.item << " item " << item;
    }
}

// After an object dialog, answered or cancelled, the keyboard is the active
// view's again: the tool that asked goes on there (a text placed with a
// click is typed into at once).
TEST(SettingsGroup, AfterAnObjectDialogTheActiveViewHasTheKeyboard)
{
    Settings s;
    ASSERT_GE(s.row, 0);
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    drain();
    CView* view = frame().TrackedView();
    ASSERT_NE(view, nullptr);
    for (const WPARAM answer : {WPARAM(IDOK), WPARAM(IDCANCEL)}) {
        SCOPED_TRACE(answer);
        // Away from the view (the frame itself would hand the focus on to it).
        ::SetFocus(nullptr);
        // Makes sure the focus really is elsewhere; otherwise the check at the end would pass
        // without the dialog having done anything.
        ASSERT_NE(::GetFocus(), view->m_hWnd);
        whenDialogShows("Text", [&](HWND d) { ::PostMessageA(d, WM_COMMAND, answer, 0); });
        EXPECT_EQ(s.set(52, 0), S_OK);
        EXPECT_EQ(s.get(52), LONG(answer));
        // Both answers must give the focus back, as the tool goes on after Cancel too.
        EXPECT_EQ(::GetFocus(), view->m_hWnd);
    }
    closeDocument(doc);
}

// Item 58 gives the picture, 57 runs the transparency editor on it, 59 hands
// back the picture with its mask after OK.
TEST(SettingsGroup, ItemFiftySevenEditsTheTransparencyOfTheImageOfFiftyEight)
{
    Settings s;
    ASSERT_GE(s.row, 0);
    const short picture = KBLCreateImage(40, 30, 24);
    ASSERT_NE(picture, 0);
    EXPECT_EQ(s.set(58, picture), S_OK);
    struct Case {
        int button;
        bool result;
    } cases[] = {{IDCANCEL, false}, {IDOK, true}};
    for (const Case& c : cases) {
        // Cleared for each pass, so that a handle left from before is not taken for this pass's
        // result.
        app().m_toolOptions.m_values.transparencyResultImage = 0;
        bool shown = false;
        whenDialogShows("Edit Bitmap Transparency", [&](HWND dlg) {
            shown = true;
            ::PostMessageA(dlg, WM_COMMAND, c.button, 0);
        });
        EXPECT_EQ(s.set(57, 0), S_OK);
        EXPECT_TRUE(shown);
        EXPECT_EQ(s.get(57), c.button);
        const short made = short(s.get(59));
        EXPECT_EQ(made != 0, c.result);
        if (made) {
            // OK alone, without an edit, already gives a picture with a mask. It is a new image of
            // the same width, and the caller deletes it.
            EXPECT_TRUE(KBLIsImageTransparent(made));
            EXPECT_EQ(KBLWidth(made), 40);
            KBLDeleteImage(made);
        }
    }
    KBLDeleteImage(picture);
}

namespace {

// The next visible "Export Options" dialog: its placeable box's visibility is
// noted, the boxes listed are clicked and the button pressed.
void answerExportOptions(std::vector<int> clicks, int button, bool* placeableShown)
{
    // The callback runs after this function has returned, so the list and the button are captured
    // by copy. The flag is written through its pointer, so the caller's variable must live until
    // the dialog is answered.
    whenDialogShows("Export Options", [=](HWND dlg) {
        *placeableShown = ::IsWindowVisible(::GetDlgItem(dlg, 4008));
        for (int id : clicks) ::SendMessageA(::GetDlgItem(dlg, id), BM_CLICK, 0, 0);
        ::PostMessageA(dlg, WM_COMMAND, button, 0);
    });
}

} // namespace

TEST(SettingsGroup, ItemSixtyAsksForTheExportOptionsAndSixtyOneToSixtyThreeHandThemBack)
{
    Settings s;
    ASSERT_GE(s.row, 0);
    // Known start values, since the boxes are toggled by clicks. The two clicks turn placeable
    // from 1 to 0 and textAsCurves from 0 to 1, while altPen stays 0; items 61, 62 and 63 return
    // them in that order.
    SaveRegInt("Dialogs\\Export", "placeable", 1, 0);
    SaveRegInt("Dialogs\\Export", "textAsCurves", 0, 0);
    SaveRegInt("Dialogs\\Export", "altPen", 0, 0);
    bool shown = false;
    // 0 hands the dialog "the placeable format applies".
    answerExportOptions({4010, 4008}, IDOK, &shown);
    EXPECT_EQ(s.set(60, 0), S_OK);
    EXPECT_TRUE(shown);
    EXPECT_EQ(s.get(60), IDOK);
    EXPECT_EQ(s.get(61), 0);
    EXPECT_EQ(s.get(62), 1);
    EXPECT_EQ(s.get(63), 0);
    // 1 hides the placeable box; Cancel keeps the values handed back before.
    answerExportOptions({4009}, IDCANCEL, &shown);
    EXPECT_EQ(s.set(60, 1), S_OK);
    // The flag was true after the first dialog, so false here also shows that the second one
    // appeared and wrote it.
    EXPECT_FALSE(shown);
    EXPECT_EQ(s.get(60), IDCANCEL);
    EXPECT_EQ(s.get(62), 1);
    // The click on 4009 is thrown away with Cancel, so 62 and 63 still give what the first dialog
    // left.
    EXPECT_EQ(s.get(63), 0);
}

TEST(SettingsGroup, ItemFiftyFiveReportsTheSubstitutedFontsInTheirDialog)
{
    Settings s;
    ASSERT_GE(s.row, 0);
    // -1 stays when the dialog never appears, which differs from a list with no rows.
    int rows = -1;
    whenDialogShows("Font Substitution", [&rows](HWND dlg) {
        rows = int(::SendMessageA(::GetDlgItem(dlg, 1261), LVM_GETITEMCOUNT, 0, 0));
        ::PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    });
    // Names come in pairs, a font and its substitute, each ended by a bar: four names make the two
    // rows expected below.
    const char report[] = "Arial|Liberation Sans|Symbol|DejaVu Sans|";
    // The text travels as a pointer in the item's value, so it has to stay alive until the call
    // returns, which is after the dialog has closed.
    EXPECT_EQ(s.set(55, reinterpret_cast<LONG_PTR>(report)), S_OK);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(s.get(55), IDOK);
}

TEST(SettingsGroup, TheCoreReadsThePreferencesThroughIt)
{
    Settings s;
    ASSERT_GE(s.row, 0);
    CAppPreferences& p = app().m_prefs;
    // p refers to the live preferences, so everything set below takes effect at once. This copy
    // puts them back at the end.
    const CAppPreferences saved = p;
    p.m_nCurMove = 1234;
    p.m_nCurMoveCtrl = 5678;
    p.m_nDupOffsetX = 111;
    p.m_nDupOffsetY = 222;
    p.m_nFreeHandSmoothness = 33;
    p.m_nRightMouseButton = 1;
    p.m_bTextScreenCurves = TRUE;
    p.m_nTextUnicodeMapping = 2;
    p.m_bBoolOperLeaveOrig = TRUE;
    p.m_bIgnoreOldGroups = TRUE;
    const struct {
        int item, value;
    } read[] = {{34, 1234}, {35, 5678}, {36, 111}, {37, 222}, {38, 33}, {39, 1}, {47, 1}, {49, 2}, {50, 1}, {51, 1}};
    // Goes through the core's own reader and not the group's query, so it covers the whole way
    // from preference to item to core.
    for (const auto& r : read) EXPECT_EQ(KmfGetDialogData(r.item), r.value) << r.item;
    EXPECT_EQ(CViewCanvasWnd::RightButtonAction(), 1) << "the canvas reads the preference";

    // The clipboard's options record, with the resolution by "clipDPI".
    p.m_bPreserveLayers = TRUE;
    p.m_bClipWMF = TRUE;
    p.m_bClipTextAsCurves = TRUE;
    p.m_bClipAltPen = FALSE;
    p.m_bClipBMP = TRUE;
    p.m_bClipEMF = FALSE;
    p.m_nClipUserDPI = 600;
    // The values 0 and 1 stand for the fixed resolutions 75 and 150; 2 takes the user's own, here
    // the 600 set above.
    for (const auto& [clipDPI, dpi] : {std::pair<int, DWORD>{0, 75}, {1, 150}, {2, 600}}) {
        p.m_nClipDPI = clipDPI;
        // The first field holds the record's size, filled in by the caller before the call: nine
        // fields of 4 bytes are 36.
        DWORD record[9] = {36};
        ASSERT_EQ(GetClipboardCopyOptions(record), S_OK);
        // Just field 7, the resolution, changes between the three passes; the other fields must
        // stay the same.
        const DWORD want[9] = {36, 1, 1, 1, 1, 0, 1, dpi, 0};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(record[i], want[i]) << "field " << i << " with clipDPI " << clipDPI;
    }
    p = saved;
}
