// The object size dialogs and the table cell dialogs: the sizes offered from
// the registry (clamped) and stored on OK only, the counts' ranges, the
// table's given size, and where new cells go.
#include "dialogs_env.h"

#include "dialogs/object_dialogs.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/runtime/reg_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace dlgtest;

namespace {

// A 32-bit value under "Dialogs\<parent>\<key>" as the registry's database
// holds it, read by another program; empty when there is none.
std::string stored(const char* parent, const char* key, const char* name)
{
    // Only the last two levels of the path are matched, the key's name and its parent's. The names
    // go into the text as they stand, so they must contain no quote marks.
    const std::string query = "SELECT hex(v.data) FROM reg_value v JOIN reg_key k ON v.key = k.id JOIN reg_key p ON "
                              "k.parent = p.id WHERE k.name = '" +
                              std::string(key) + "' AND p.name = '" + parent + "' AND v.name = '" + name + "';";
    // A separate process sees only what has reached the database file, so a value still held in
    // the program's memory wouldn't pass for a stored one.
    const std::string command = "sqlite3 '" + scratch() + "/registry.db' \"" + query + "\"";
    std::string out;
    // If the command can't be started or finds no row, the result stays empty and can't equal any
    // text from hex32.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[128];
        while (::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Gives the value's four bytes lowest first, as the query's hex() prints them: 42000 is 0xA410 and
// becomes "10A40000".
std::string hex32(int v)
{
    char b[16];
    // Shifting is done on the unsigned value so that negative numbers work too: -5 gives
    // "FBFFFFFF".
    const auto u = unsigned(v);
    std::snprintf(b, sizeof b, "%02X%02X%02X%02X", u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF, (u >> 24) & 0xFF);
    return b;
}

// The number a box shows, units and signs around it ignored.
double shownNumber(HWND box)
{
    const std::string t = text(box);
    // Reading starts at the first digit or minus sign and atof stops at the unit, so "2.5 mm"
    // gives 2.5. A box without a digit gives -1.
    const size_t at = t.find_first_of("-0123456789");
    return at == std::string::npos ? -1 : std::atof(t.c_str() + at);
}

class ObjectDialogs : public ::testing::Test {
protected:
    // Runs before each test. A failed assertion here skips the test's body, so no dialog is opened
    // without a started program and an active document.
    void SetUp() override
    {
        ASSERT_TRUE(started());
        ASSERT_TRUE(document.activate());
    }
    Document document;
};

TEST_F(ObjectDialogs, StoredSizesOpenClampedAndOnlyOkStoresTheTypedOnes)
{
    // Each dialog's width box (or the radius) and its key; the size written
    // before opening, what it shows in millimetres (sizes beyond the range
    // open at its end, which the size box's own 2.5 m narrow further).
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        int stored;
        double shownMm;
    };
    // Stored sizes are in micrometres and shown in millimetres: 20000000 is 20 m and opens as
    // 2500, -5 opens as 0, 35000 as 35.
    const Case cases[] = {{"Ellipse", "Ellipse", "width", 20000000, 2500},
                          {"Rectangle", "Rectangle", "width", -5, 0},
                          {"StarSize", "Star", "width", 35000, 35},
                          {"StarRadius", "Star", "radius", 12000, 12},
                          {"Text", "Text", "width", 80000, 80}};
    for (const Case& c : cases) {
        SaveRegInt((std::string("Dialogs\\Objects\\") + c.key).c_str(), c.value, c.stored, 0);
        // Cancel has to come first: it must leave the stored value alone, so the OK round opens on
        // the same size. The other way round, the second dialog would open on the 42 just stored.
        for (bool ok : {false, true}) {
            CEllipseDlg ellipse(nullptr, 0, 360, FALSE);
            CRectangleDlg rectangle(nullptr, 0, 0);
            CStarSizeDlg starSize(nullptr, 5, 50);
            CStarRadiusDlg starRadius(nullptr, 5, 50);
            CTextDlg textDlg(nullptr);
            const std::string n = c.name;
            // All five dialogs are built on each pass but only the chosen one is run. The casts
            // give the branches of the conditional one common type.
            CDialog& dlg = n == "Ellipse"      ? static_cast<CDialog&>(ellipse)
                           : n == "Rectangle"  ? static_cast<CDialog&>(rectangle)
                           : n == "StarSize"   ? static_cast<CDialog&>(starSize)
                           : n == "StarRadius" ? static_cast<CDialog&>(starRadius)
                                               : static_cast<CDialog&>(textDlg);
            const int box = n == "Ellipse"      ? 1451
                            : n == "Rectangle"  ? 1458
                            : n == "StarSize"   ? 1466
                            : n == "StarRadius" ? 1461
                                                : 1474;
            // The callback runs while the dialog is open, and runModal returns the dialog's result
            // once it has closed.
            const INT_PTR result = runModal(dlg, [&](CDialog& d) {
                EXPECT_NEAR(shownNumber(item(d, box)), c.shownMm, 0.01) << c.name;
                if (ok && n == "Text") EXPECT_TRUE(screenshot(d.m_hWnd, "text_dialog"));
                if (ok) {
                    setText(item(d, box), "42");
                    // Posted, so the dialog closes only after the callback has returned.
                    d.PostMessage(WM_COMMAND, IDOK);
                } else {
                    // A different number from the OK round's, so a Cancel that stored its text
                    // would leave 77000 in the registry.
                    setText(item(d, box), "77");
                    pressEscape();
                }
            });
            EXPECT_EQ(result, ok ? IDOK : IDCANCEL) << c.name;
            // After Cancel even an out-of-range value must still be there unchanged: the clamping
            // affects what is shown, not what is stored.
            EXPECT_EQ(stored("Objects", c.key, c.value), hex32(ok ? 42000 : c.stored)) << c.name << ok;
        }
    }
}

TEST_F(ObjectDialogs, TheTextFrameSizeRefusesWhatIsNotANumber)
{
    // Typed into Width, the focus moved on to Height and OK pressed: a
    // number or an expression is taken in millimetres; anything else shows
    // the range message and leaves the dialog open on the typed text, all of
    // it selected, until a number is typed.
    struct Case {
        const char* typed;
        int micrometres; // -1: refused
    };
    // A number at the start isn't enough: "12 mm" passes because the rest is a unit, while "12
    // second line" is refused as a whole. "2*3" is worked out to 6 mm, or 6000.
    const Case cases[] = {{"12", 12000}, {"12 mm", 12000},       {"2*3", 6000}, {"1 cm", 10000},
                          {"abc", -1},   {"12 second line", -1}, {"", -1},      {"76.2 mm second line", -1}};
    constexpr int kWidth = 1474, kHeight = 1473;
    // Unit words convert into the document's unit, as the program sets it.
    IMorDocument* units = nullptr;
    // QueryInterface hands out a reference of its own, which is released here as soon as the unit
    // list has been given the document.
    ASSERT_EQ(document.object()->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&units)), S_OK);
    UnitEditList().SetUnitCollection(units);
    units->Release();
    for (const Case& c : cases) {
        // Put back for each case, since the case before stored its own width and the refused ones
        // compare with 80000.
        SaveRegInt("Dialogs\\Objects\\Text", "width", 80000, 0);
        CTextDlg dlg(nullptr);
        // A new one for each case, so that the texts it gathers belong to this dialog alone.
        Answerer answers;
        const INT_PTR result = runModal(dlg, [&](CDialog& d) {
            HWND width = item(d, kWidth);
            ::SetFocus(width);
            // The text is set while Width has the focus; moving on to Height then makes the box
            // lose it with the new text in place, before OK is pressed.
            setText(width, c.typed);
            ::SetFocus(item(d, kHeight));
            // Sent, not posted: OK has been dealt with when the call returns, and the checks that
            // follow see the dialog as it was left.
            d.SendMessage(WM_COMMAND, IDOK);
            if (c.micrometres < 0) {
                // Exactly one message is expected, although the bad text goes through both the
                // change of focus and OK.
                EXPECT_EQ(answers.texts, std::vector<std::string>{"Please enter a number between 0 and 2500."})
                    << c.typed;
                EXPECT_TRUE(::IsWindowVisible(d.m_hWnd)) << c.typed;
                EXPECT_EQ(stored("Objects", "Text", "width"), hex32(80000)) << c.typed;
                EXPECT_EQ(::GetFocus(), width) << c.typed;
                EXPECT_EQ(text(width), c.typed);
                // The starting values form no valid selection, so an unanswered EM_GETSEL shows up
                // even for the empty text, where 0 and 0 are expected.
                DWORD from = 1, to = 0;
                ::SendMessageA(width, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
                EXPECT_EQ(from, 0u) << c.typed;
                EXPECT_EQ(to, DWORD(std::string(c.typed).size())) << c.typed;
                // A valid number is needed to close the dialog, as runModal would not return
                // otherwise. This is where the 50000 expected below comes from.
                setText(width, "50");
                d.SendMessage(WM_COMMAND, IDOK);
            } else {
                EXPECT_TRUE(answers.texts.empty()) << c.typed;
            }
        });
        const int expected = c.micrometres < 0 ? 50000 : c.micrometres;
        EXPECT_EQ(result, IDOK) << c.typed;
        EXPECT_EQ(dlg.m_nWidth, expected) << c.typed;
        EXPECT_EQ(stored("Objects", "Text", "width"), hex32(expected)) << c.typed;
    }
    // Takes the units out of the list while the fixture's document still exists; the document goes
    // only after the test's body.
    UnitEditList().ReleaseUnits();
}

TEST_F(ObjectDialogs, TheRectangleShowsItsCornerPicturesAndHandsBackTheChosenOne)
{
    // The rounding is given in micrometres, 2500 showing as 2.5, and the corner as an index from
    // 0: 1 is button 1452 + 1 = 1453.
    CRectangleDlg dlg(nullptr, 2500, 1);
    const INT_PTR result = runModal(dlg, [](CDialog& d) {
        EXPECT_EQ(::GetFocus(), item(d, 1458)) << "the width, its text selected";
        for (int id = 1452; id <= 1455; ++id) {
            EXPECT_NE(::SendMessageA(item(d, id), BM_GETIMAGE, IMAGE_BITMAP, 0), 0) << id;
            EXPECT_EQ(isChecked(item(d, id)), id == 1453) << id;
        }
        EXPECT_NEAR(shownNumber(item(d, 1457)), 2.5, 0.01);
        EXPECT_TRUE(screenshot(d.m_hWnd, "rectangle_dialog"));
        ::SendMessageA(item(d, 1455), BM_CLICK, 0, 0);
        setText(item(d, 1458), "40");
        setText(item(d, 1456), "20");
        d.PostMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // The button clicked was 1455, and 1455 - 1452 = 3.
    EXPECT_EQ(dlg.m_nCorner, 3);
    EXPECT_EQ(dlg.m_nWidth, 40000);
    EXPECT_EQ(dlg.m_nHeight, 20000);
    // Nothing was typed into the rounding box, so the value passed in must come back without loss
    // from its way through millimetres.
    EXPECT_EQ(dlg.m_nRounding, 2500);
}

TEST_F(ObjectDialogs, EllipseAnglesAndTheArcComeBackAsTyped)
{
    CEllipseDlg dlg(nullptr, 30, 270, TRUE);
    runModal(dlg, [](CDialog& d) {
        EXPECT_NEAR(shownNumber(item(d, 1447)), 30, 0.01);
        EXPECT_NEAR(shownNumber(item(d, 1448)), 270, 0.01);
        EXPECT_TRUE(isChecked(item(d, 1449)));
        EXPECT_TRUE(screenshot(d.m_hWnd, "ellipse_dialog"));
        // The message that follows stands for the user leaving the box; 400 comes back as 360, the
        // upper limit.
        setText(item(d, 1448), "400"); // beyond the range
        ::SendMessageA(item(d, 1448), WM_KILLFOCUS, 0, 0);
        ::SendMessageA(item(d, 1449), BM_CLICK, 0, 0);
        d.PostMessage(WM_COMMAND, IDOK);
    });
    EXPECT_FLOAT_EQ(dlg.m_fStartAngle, 30);
    EXPECT_FLOAT_EQ(dlg.m_fEndAngle, 360);
    // The box started ticked, so the one click clears it.
    EXPECT_EQ(dlg.m_bArc, 0);
}

TEST_F(ObjectDialogs, TheSizeStarTakesTwoPeaksTheRadiusStarNoFewerThanThree)
{
    // The same 2 is typed into both dialogs: the first keeps it, the second raises it to its
    // minimum of 3.
    const struct {
        bool radius;
        int peaks;
    } cases[] = {{false, 2}, {true, 3}};
    for (const auto& c : cases) {
        CStarSizeDlg size(nullptr, 5, 40);
        CStarRadiusDlg radius(nullptr, 5, 40);
        CDialog& dlg = c.radius ? static_cast<CDialog&>(radius) : static_cast<CDialog&>(size);
        const int peaks = c.radius ? 1460 : 1464, sharpness = c.radius ? 1462 : 1465;
        runModal(dlg, [&](CDialog& d) {
            EXPECT_NEAR(shownNumber(item(d, sharpness)), 40, 0.01);
            if (c.radius) EXPECT_NEAR(shownNumber(item(d, 1459)), 0, 0.01) << "the angle starts at 0";
            EXPECT_TRUE(screenshot(d.m_hWnd, c.radius ? "star_radius_dialog" : "star_size_dialog"));
            setText(item(d, peaks), "2");
            ::SendMessageA(item(d, peaks), WM_KILLFOCUS, 0, 0);
            // Above the limit as well: both dialogs bring 99 down to 95.
            setText(item(d, sharpness), "99");
            ::SendMessageA(item(d, sharpness), WM_KILLFOCUS, 0, 0);
            if (c.radius) setText(item(d, 1459), "45");
            d.PostMessage(WM_COMMAND, IDOK);
        });
        // Has to read the dialog that was run; the other one still holds the 5 peaks it was built
        // with.
        EXPECT_EQ(c.radius ? radius.m_nPeaks : size.m_nPeaks, c.peaks);
        EXPECT_FLOAT_EQ(c.radius ? radius.m_fSharpness : size.m_fSharpness, 95);
        if (c.radius) EXPECT_FLOAT_EQ(radius.m_fAngle, 45);
    }
}

TEST_F(ObjectDialogs, TheTableOffersStoredCountsAndAGivenSizeDisabledButStored)
{
    SaveRegInt("Dialogs\\Objects\\Table", "rows", 0, 0);
    SaveRegInt("Dialogs\\Objects\\Table", "columns", 7, 0);
    SaveRegInt("Dialogs\\Objects\\Table", "width", 60000, 0);
    // The round without a given size must come first, while 60000 is still stored. The second
    // round's OK replaces it with 120000, which the first would then show.
    for (bool given : {false, true}) {
        CTableDlg dlg(nullptr, given, 120000, 30000);
        runModal(dlg, [&](CDialog& d) {
            EXPECT_NEAR(shownNumber(item(d, 1470)), 1, 0.01) << "0 rows open as 1";
            EXPECT_NEAR(shownNumber(item(d, 1467)), 7, 0.01);
            EXPECT_NEAR(shownNumber(item(d, 1471)), given ? 120 : 60, 0.01);
            // The four size controls are disabled exactly when a size is given; the counts are not
            // part of this check.
            for (int id : {1471, 1472, 1468, 1469}) EXPECT_EQ(::IsWindowEnabled(item(d, id)) == 0, given) << id;
            if (given) EXPECT_TRUE(screenshot(d.m_hWnd, "table_dialog"));
            d.PostMessage(WM_COMMAND, IDOK);
        });
        EXPECT_EQ(dlg.m_nRows, 1);
        EXPECT_EQ(dlg.m_nColumns, 7);
        EXPECT_EQ(dlg.m_nWidth, given ? 120000 : 60000);
        // A given width is stored on OK even though its box was disabled and couldn't be edited.
        EXPECT_EQ(stored("Objects", "Table", "width"), hex32(given ? 120000 : 60000));
        EXPECT_EQ(stored("Objects", "Table", "rows"), hex32(1));
    }
}

TEST_F(ObjectDialogs, AddCellsOffersAPlaceOutsideTheButtonsAsTheFirstAndTakesZeroCounts)
{
    // The button ids don't follow the order of the positions: 0 is 1705, 1 is 1707 and 2 is 1706.
    // Stored values outside 0 to 2, here 3 and -1, fall back to 0.
    const struct {
        int stored;
        int checked; // radio id of the rows group
        int result;
    } cases[] = {{3, 1705, 0}, {-1, 1705, 0}, {1, 1707, 1}, {2, 1706, 2}};
    for (const auto& c : cases) {
        SaveRegInt("Dialogs\\Table\\Add", "row_x", c.stored, 0);
        SaveRegInt("Dialogs\\Table\\Add", "row", 4, 0);
        CAddCellsDlg dlg(nullptr);
        runModal(dlg, [&](CDialog& d) {
            for (int id : {1705, 1707, 1706}) EXPECT_EQ(isChecked(item(d, id)), id == c.checked) << c.stored << id;
            EXPECT_NEAR(shownNumber(item(d, 1701)), 4, 0.01);
            if (c.stored == 3) EXPECT_TRUE(screenshot(d.m_hWnd, "add_cells_dialog"));
            setText(item(d, 1701), "0");
            setText(item(d, 1710), "0");
            ::SendMessageA(item(d, 1698), BM_CLICK, 0, 0); // columns to the end
            d.PostMessage(WM_COMMAND, IDOK);
        });
        EXPECT_EQ(dlg.m_nRowPos, c.result);
        EXPECT_EQ(dlg.m_nColumnPos, 2);
        EXPECT_EQ(dlg.m_nRows, 0);
        EXPECT_EQ(dlg.m_nColumns, 0);
        // OK writes the position actually used, so a stored 3 or -1 is replaced by 0.
        EXPECT_EQ(stored("Table", "Add", "row_x"), hex32(c.result));
    }
}

TEST_F(ObjectDialogs, CellSizeShowsAndHandsBackTheColumnWidthAndRowHeight)
{
    for (bool ok : {true, false}) {
        // The sizes come from the caller, width before height, and are shown in millimetres: 15000
        // as 15 and 8000 as 8.
        CCellSizeDlg dlg(15000, 8000, nullptr);
        const INT_PTR result = runModal(dlg, [&](CDialog& d) {
            EXPECT_NEAR(shownNumber(item(d, 1709)), 15, 0.01);
            EXPECT_NEAR(shownNumber(item(d, 1708)), 8, 0.01);
            EXPECT_EQ(::GetFocus(), item(d, 1709));
            if (ok) EXPECT_TRUE(screenshot(d.m_hWnd, "cell_size_dialog"));
            setText(item(d, 1708), "12");
            if (ok)
                d.PostMessage(WM_COMMAND, IDOK);
            else
                pressEscape();
        });
        EXPECT_EQ(result, ok ? IDOK : IDCANCEL);
        EXPECT_EQ(dlg.m_nColumnWidth, 15000);
        // The 12 is typed in both rounds, but after Cancel the member must still hold the height
        // passed in.
        EXPECT_EQ(dlg.m_nRowHeight, ok ? 12000 : 8000);
    }
}

} // namespace
