// Multiple Copy, Multiple Copy on Curve, Font Substitution and Layer
// Properties: what each opens with, what OK hands back and stores, and that
// Cancel and Escape store nothing.
#include "dialogs_env.h"

#include "dialogs/command_dialogs.h"

#include "kbl32c.h"
#include "kmf/runtime/reg_settings.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QToolButton>
#include <QWidget>
#include "win/user_qt.h"
#include "controls/color_ramp.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace dlgtest;

namespace {

// Runs the command dialogs for real and checks them from inside and outside. Each test hands
// runModal a callback that reads and changes the controls and then ends the dialog; afterwards the
// test compares the return value, the dialog's members and, for the copy dialogs, the values in
// the registry database. The dialogs are built anew for each run, so what a later run shows has
// come through the store. The blend colour tests replace the ramp's colour question with a fixed
// answer and have to put it back at the end.
constexpr int kHor = 1112, kVert = 1113, kX = 1114, kY = 1115;
constexpr int kCount = 1431, kOpposite = 1432, kRotate = 1433;
constexpr int kFontList = 1261;
constexpr int kLocked = 1404, kName = 1405, kPrintable = 1406, kVisible = 1407;

// Sent, not posted, so the click has been handled when this returns and its effect can be checked
// on the next line.
void pressButton(HWND button)
{
    ::SendMessageA(button, BM_CLICK, 0, 0);
}

// A value under "Dialogs\<key>" as the registry's database holds it; empty
// when there is none.
std::string stored(const char* key, const char* name)
{
    // The data comes back as hex bytes in stored order, so an int shows its low byte first: 4
    // reads as 04000000.
    const std::string query = "SELECT hex(v.data) FROM reg_value v JOIN reg_key k ON v.key = k.id JOIN reg_key p ON "
                              "k.parent = p.id WHERE k.name = '" +
                              std::string(key) + "' AND p.name = 'Dialogs' AND v.name = '" + name + "';";
    // Goes through the sqlite3 program and the database file, not through the settings functions,
    // so it sees what was really written.
    const std::string command = "sqlite3 '" + scratch() + "/registry.db' \"" + query + "\"";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[128];
        while (::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// How a run ends: OK, the Cancel button or Escape typed into the focus.
enum class End { Ok, Cancel, Escape };

// OK is posted, so the callback can return before the dialog acts on it. Escape goes to whatever
// has the focus, so the focus must be on a control that can take it.
void finish(CDialog& d, End how)
{
    if (how == End::Ok)
        d.PostMessage(WM_COMMAND, IDOK);
    else if (how == End::Cancel)
        pressButton(item(d, IDCANCEL));
    else
        pressEscape();
}

class CommandDialogs : public ::testing::Test {
protected:
    // A failed assertion in SetUp keeps the test body from running, so no dialog is opened without
    // the environment.
    void SetUp() override { ASSERT_TRUE(started()); }
};

// Four runs follow one another on the same stored counts. The first shows the default 3 and 3 and
// confirms 4 and 2, the next two type other numbers and abandon them, and the last types nothing,
// so its 4 and 2 can only come from the store. The order of the runs is part of the test.
TEST_F(CommandDialogs, MultipleCopyStartsAtThreeByThreeThenAtTheLastConfirmedCounts)
{
    Document document;
    ASSERT_TRUE(document.activate());
    struct Run {
        End end;
        const char *hor, *vert; // typed; null types nothing
        const char *shownHor, *shownVert;
    };
    // The first run has no stored counts; Cancel and Escape keep 4 × 2.
    const Run runs[] = {{End::Ok, "4", "2", "  3", "  3"},
                        {End::Cancel, "9", "9", "  4", "  2"},
                        {End::Escape, "8", "8", "  4", "  2"},
                        {End::Ok, nullptr, nullptr, "  4", "  2"}};
    bool first = true;
    for (const Run& run : runs) {
        CMultipleCopyDlg dlg(nullptr, 25400, 12700);
        const INT_PTR result = runModal(dlg, [&](CDialog& d) {
            EXPECT_EQ(text(item(d, kHor)), run.shownHor);
            EXPECT_EQ(text(item(d, kVert)), run.shownVert);
            EXPECT_EQ(::GetFocus(), item(d, kHor));
            // Both start with values that can't pass, so a message that fills in nothing fails the
            // checks. The whole text must be selected, padding included: "  3" ends at 3.
            DWORD start = 1, end = 0;
            ::SendMessageA(item(d, kHor), EM_GETSEL, WPARAM(&start), LPARAM(&end));
            EXPECT_EQ(start, 0u);
            EXPECT_EQ(end, DWORD(std::string(run.shownHor).size()));
            if (first) EXPECT_TRUE(screenshot(d.m_hWnd, "multiple_copy_dialog"));
            first = false;
            if (run.hor) setText(item(d, kHor), run.hor);
            if (run.vert) setText(item(d, kVert), run.vert);
            finish(d, run.end);
        });
        EXPECT_EQ(result, run.end == End::Ok ? IDOK : IDCANCEL);
        if (run.end == End::Ok) {
            EXPECT_EQ(dlg.m_nHor, 4);
            EXPECT_EQ(dlg.m_nVert, 2);
            // The offsets start at the selection's size whatever was stored.
            EXPECT_NEAR(dlg.m_nXOffset, 25400, 50);
            EXPECT_NEAR(dlg.m_nYOffset, 12700, 50);
        }
        // Checked after every run, so the cancelled ones prove that 9 and 8 were not written.
        EXPECT_EQ(stored("ArrayCopy", "x"), "04000000");
        EXPECT_EQ(stored("ArrayCopy", "y"), "02000000");
    }
}

// Stored counts outside the range are pulled to its ends when the dialog opens: 500 shows as 100
// and -3 as 1. Confirming hands back the clamped numbers.
TEST_F(CommandDialogs, MultipleCopyClampsStoredCountsAndTakesTypedOffsets)
{
    Document document;
    ASSERT_TRUE(document.activate());
    SaveRegInt("Dialogs\\ArrayCopy", "x", 500, 0);
    SaveRegInt("Dialogs\\ArrayCopy", "y", -3, 0);
    CMultipleCopyDlg dlg(nullptr, 1000, 2000);
    const INT_PTR result = runModal(dlg, [](CDialog& d) {
        EXPECT_EQ(text(item(d, kHor)), "100");
        EXPECT_EQ(text(item(d, kVert)), "  1");
        // The offsets are typed with a unit, and the kill-focus messages that follow stand for the
        // user leaving each field. 30mm must come back as about 30000 micrometres.
        setText(item(d, kX), "30mm");
        setText(item(d, kY), "5mm");
        ::SendMessageA(item(d, kX), WM_KILLFOCUS, 0, 0);
        ::SendMessageA(item(d, kY), WM_KILLFOCUS, 0, 0);
        d.PostMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_nHor, 100);
    EXPECT_EQ(dlg.m_nVert, 1);
    EXPECT_NEAR(dlg.m_nXOffset, 30000, 50);
    EXPECT_NEAR(dlg.m_nYOffset, 5000, 50);
}

// The opposite angle only matters with rotation, so its box is greyed without it, but its tick has
// to survive that and be stored.
TEST_F(CommandDialogs, CopyOnCurveGreysTheOppositeAngleWithoutRotationAndStillStoresIt)
{
    // Sets all three values first, so the result doesn't depend on what another test has stored.
    SaveRegInt("Dialogs\\MultiCopy", "count", 10, 0);
    SaveRegBOOL("Dialogs\\MultiCopy", "rotate", 1, 0);
    SaveRegBOOL("Dialogs\\MultiCopy", "reverse", 0, 0);
    {
        CCopyOnCurveDlg dlg(nullptr);
        const INT_PTR result = runModal(dlg, [](CDialog& d) {
            EXPECT_EQ(text(item(d, kCount)), " 10");
            EXPECT_EQ(::GetFocus(), item(d, kCount));
            EXPECT_TRUE(isChecked(item(d, kRotate)));
            EXPECT_TRUE(::IsWindowEnabled(item(d, kOpposite)));
            EXPECT_TRUE(screenshot(d.m_hWnd, "multiple_copy_on_curve_dialog"));
            // The tick is set while the box is still enabled; switching rotation off then greys
            // it. The two checks after that tell the greyed state from the tick.
            pressButton(item(d, kOpposite));
            pressButton(item(d, kRotate));
            EXPECT_FALSE(::IsWindowEnabled(item(d, kOpposite)));
            EXPECT_TRUE(isChecked(item(d, kOpposite)));
            setText(item(d, kCount), "25");
            d.PostMessage(WM_COMMAND, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dlg.m_nCount, 25);
        EXPECT_FALSE(dlg.m_bRotate);
        EXPECT_TRUE(dlg.m_bOpposite);
    }
    // 25 is hex 19, stored low byte first. The reverse value holds the opposite angle's tick, kept
    // although rotation is off.
    EXPECT_EQ(stored("MultiCopy", "count"), "19000000");
    EXPECT_EQ(stored("MultiCopy", "rotate"), "00000000");
    EXPECT_EQ(stored("MultiCopy", "reverse"), "01000000");
    // Each new dialog must open in the state just confirmed, greyed but ticked. Rotation is
    // switched on and 7 typed, then the dialog is abandoned, and the store must still hold 25 and
    // no rotation.
    for (const End end : {End::Cancel, End::Escape}) {
        CCopyOnCurveDlg dlg(nullptr);
        runModal(dlg, [end](CDialog& d) {
            EXPECT_EQ(text(item(d, kCount)), " 25");
            EXPECT_FALSE(isChecked(item(d, kRotate)));
            EXPECT_FALSE(::IsWindowEnabled(item(d, kOpposite)));
            EXPECT_TRUE(isChecked(item(d, kOpposite)));
            pressButton(item(d, kRotate));
            EXPECT_TRUE(::IsWindowEnabled(item(d, kOpposite)));
            setText(item(d, kCount), "7");
            finish(d, end);
        });
        EXPECT_EQ(stored("MultiCopy", "count"), "19000000");
        EXPECT_EQ(stored("MultiCopy", "rotate"), "00000000");
    }
}

// A name counts only when a bar follows it, and names pair up two by two. "A|B|C|" has three
// names, so C is dropped; "A|B|tail" has two, as no bar closes the last. "|" is one empty name
// without a partner, while "||" is a pair of two empty names.
TEST(FontPairs, NamesFollowedByBarsPairUpInOrder)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* text;
        Pairs pairs;
    } cases[] = {
        {"Arial|Liberation Sans|Symbol|DejaVu Sans|", {{"Arial", "Liberation Sans"}, {"Symbol", "DejaVu Sans"}}},
        {"", {}},
        {"|", {}},
        // A name without its partner, and text after the last bar, show nothing.
        {"A|B|C|", {{"A", "B"}}},
        {"A|B|tail", {{"A", "B"}}},
        {"||", {{"", ""}}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitFontPairs(c.text), c.pairs) << c.text;
}

// Runs once with two pairs and once with none. The columns must fill the list in both cases.
TEST_F(CommandDialogs, FontSubstitutionListsOldAndNewNamesInTwoHalves)
{
    for (const char* pairs : {"Arial|Liberation Sans|Times|Liberation Serif|", ""}) {
        CFontSubstitutionDlg dlg(nullptr, pairs);
        const INT_PTR result = runModal(dlg, [pairs](CDialog& d) {
            CListCtrl* list = static_cast<CListCtrl*>(d.GetDlgItem(kFontList));
            ASSERT_NE(list, nullptr);
            if (*pairs) {
                ASSERT_EQ(list->GetItemCount(), 2);
                EXPECT_EQ(std::string(list->GetItemText(0, 0)), "Arial");
                EXPECT_EQ(std::string(list->GetItemText(0, 1)), "Liberation Sans");
                EXPECT_EQ(std::string(list->GetItemText(1, 0)), "Times");
                EXPECT_EQ(std::string(list->GetItemText(1, 1)), "Liberation Serif");
                EXPECT_TRUE(screenshot(d.m_hWnd, "font_substitution_dialog"));
            } else {
                EXPECT_EQ(list->GetItemCount(), 0);
            }
            RECT client{};
            ::GetClientRect(list->m_hWnd, &client);
            // The second column takes the odd pixel: a width of 301 splits into 150 and 151, with
            // nothing left over.
            const int width = client.right - client.left;
            EXPECT_EQ(int(::SendMessageA(list->m_hWnd, LVM_GETCOLUMNWIDTH, 0, 0)), width / 2);
            EXPECT_EQ(int(::SendMessageA(list->m_hWnd, LVM_GETCOLUMNWIDTH, 1, 0)), (width + 1) / 2);
            pressEscape();
        });
        EXPECT_EQ(result, IDCANCEL);
    }
}

// Only a name of no characters is refused. Three spaces are accepted and handed back unchanged.
TEST_F(CommandDialogs, LayerPropertiesRefuseOnlyAnEmptyName)
{
    struct Case {
        const char* name;
        bool accepted;
    };
    for (const Case& c : {Case{"", false}, Case{"   ", true}, Case{"Top", true}}) {
        // Its texts hold the messages shown during this case, so each case starts with an empty
        // list.
        Answerer answers;
        CLayerPropertiesDlg dlg(nullptr);
        dlg.m_strName = "Layer 2";
        dlg.m_bLocked = TRUE;
        dlg.m_bPrintable = FALSE;
        bool stayed = false;
        const INT_PTR result = runModal(dlg, [&](CDialog& d) {
            EXPECT_EQ(text(item(d, kName)), "Layer 2");
            EXPECT_TRUE(isChecked(item(d, kVisible)));
            EXPECT_TRUE(isChecked(item(d, kLocked)));
            EXPECT_FALSE(isChecked(item(d, kPrintable)));
            if (c.accepted && *c.name) EXPECT_TRUE(screenshot(d.m_hWnd, "layer_properties_dialog"));
            setText(item(d, kName), c.name);
            // The box starts ticked, so one press clears it. An accepted case must then hand back
            // m_bVisible as false and leave the locked flag as it was set.
            pressButton(item(d, kVisible));
            ::SendMessageA(d.m_hWnd, WM_COMMAND, IDOK, 0);
            drain();
            // The OK was sent and the queue drained, so a dialog still visible here has refused
            // the name. It must have put the focus back in the name field, and it is then
            // cancelled so that the run can end.
            stayed = ::IsWindowVisible(d.m_hWnd) != FALSE;
            if (stayed) {
                EXPECT_EQ(::GetFocus(), item(d, kName));
                d.PostMessage(WM_COMMAND, IDCANCEL);
            }
        });
        EXPECT_EQ(stayed, !c.accepted) << '"' << c.name << '"';
        EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL);
        if (c.accepted) {
            EXPECT_TRUE(answers.texts.empty());
            EXPECT_EQ(std::string(dlg.m_strName), c.name);
            EXPECT_FALSE(dlg.m_bVisible);
            EXPECT_TRUE(dlg.m_bLocked);
        } else {
            ASSERT_EQ(answers.texts.size(), 1u);
            EXPECT_EQ(answers.texts[0], "Please enter a name for this layer.");
        }
    }
}

// The members are written on OK only: a changed name and a pressed box must not reach them by the
// other two ways out.
TEST_F(CommandDialogs, LayerPropertiesCancelledOrEscapedKeepTheMembers)
{
    for (const End end : {End::Cancel, End::Escape}) {
        CLayerPropertiesDlg dlg(nullptr);
        dlg.m_strName = "Back";
        runModal(dlg, [end](CDialog& d) {
            setText(item(d, kName), "Changed");
            pressButton(item(d, kLocked));
            finish(d, end);
        });
        EXPECT_EQ(std::string(dlg.m_strName), "Back");
        EXPECT_FALSE(dlg.m_bLocked);
    }
}

TEST_F(CommandDialogs, TheNoticesNameTheLinkedComponentsAndTheBitmapLibrarysNotice)
{
    char expected[1024] = {};
    // The limit of 1023 leaves the last byte of the zeroed buffer as the terminator.
    ASSERT_GT(KBLSupportGifLicenseText(expected, 1023), 0);
    for (const End end : {End::Ok, End::Escape}) {
        CNoticesDlg dlg(nullptr);
        const INT_PTR result = runModal(dlg, [&](CDialog& d) {
            EXPECT_EQ(text(item(d, 1690)), expected);
            // Collects the text of all child windows, so the test doesn't depend on which control
            // names which component.
            std::string all;
            ::EnumChildWindows(
                d.m_hWnd,
                [](HWND child, LPARAM out) {
                    *reinterpret_cast<std::string*>(out) += text(child) + "\n";
                    return TRUE;
                },
                LPARAM(&all));
            // The colon is part of the search, so a name merely mentioned in a sentence doesn't
            // pass for its own entry.
            for (const char* name : {"Qt 6", "libpng", "libjpeg-turbo", "giflib", "libtiff", "zlib", "FreeType",
                                     "fontconfig", "HarfBuzz", "SQLite", "SANE"})
                EXPECT_NE(all.find(std::string(name) + ":"), std::string::npos) << name;
            if (end == End::Ok) EXPECT_TRUE(screenshot(d.m_hWnd, "notices_dialog"));
            if (end == End::Ok)
                d.PostMessage(WM_COMMAND, IDOK);
            else
                pressEscape();
        });
        EXPECT_EQ(result, end == End::Ok ? IDOK : IDCANCEL);
    }
}

BlendColorEntry entry(COLORREF rgb, float at)
{
    // Positions are fractions of the ramp from 0 to 1, while the dialog shows them in percent.
    return BlendColorEntry{{COLORTYPE_RGB, rgb, 0}, at};
}

// The result as (colour, position in percent) pairs.
std::vector<std::pair<COLORREF, int>> result(const CDefineBlendColorsDlg& dlg)
{
    int count = -1;
    const BlendColorEntry* entries = dlg.GetResult(&count);
    std::vector<std::pair<COLORREF, int>> out;
    // A dialog that wasn't confirmed returns null, which gives an empty list here. Adding one half
    // rounds to the nearest percent, so 0.4f becomes 40 in spite of its inexact value.
    for (int i = 0; entries && i < count; ++i)
        out.emplace_back(entries[i].color.crValue & 0xFFFFFF, int(entries[i].position * 100.0f + 0.5f));
    return out;
}

// Each case starts from red at 0, green at 40 and blue at 100 percent, takes its steps and ends
// the dialog. After OK the result must match the list; after Cancel or Escape there must be none.
TEST_F(CommandDialogs, DefineBlendColorsHandsBackTheRampsEntriesOnOkOnly)
{
    using Entries = std::vector<std::pair<COLORREF, int>>;
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255);
    const BlendColorEntry input[] = {entry(red, 0.0f), entry(green, 0.4f), entry(blue, 1.0f)};
    const struct {
        const char* name;
        std::function<void(CDialog&)> steps;
        End end;
        Entries expected;
    } cases[] = {
        {"unchanged", [](CDialog&) {}, End::Ok, {{red, 0}, {green, 40}, {blue, 100}}},
        {"remove all", [](CDialog& d) { pressButton(item(d, 1426)); }, End::Ok, {{red, 0}, {blue, 100}}},
        {"added",
         [](CDialog& d) {
             // Removing all entries leaves the two ends, so the add that follows has one gap to
             // fill and lands at 50.
             pressButton(item(d, 1426));
             pressButton(item(d, 1423)); // the middle of the one gap
         },
         End::Ok,
         {{red, 0}, {RGB(255, 255, 0), 50}, {blue, 100}}},
        {"add moved",
         [](CDialog& d) {
             pressButton(item(d, 1426));
             pressButton(item(d, 1423)); // the middle of the one gap
             // Typing a position moves the entry just added, because that is the active one: it
             // goes from 50 to 30 and keeps its colour.
             setText(item(d, 1428), "30");
         },
         End::Ok,
         {{red, 0}, {RGB(255, 255, 0), 30}, {blue, 100}}},
        {"add moved right",
         [](CDialog& d) {
             pressButton(item(d, 1426));
             pressButton(item(d, 1423));
             setText(item(d, 1428), "70");
         },
         End::Ok,
         {{red, 0}, {RGB(255, 255, 0), 70}, {blue, 100}}},
        {"cancelled", [](CDialog& d) { pressButton(item(d, 1426)); }, End::Cancel, {}},
        // Escape goes to the focus, which must not be the button just greyed.
        {"escaped",
         [](CDialog& d) {
             pressButton(item(d, 1426));
             ::SetFocus(item(d, 1428));
         },
         End::Escape,
         {}},
    };
    // A new entry's colour is asked; here the answer is always yellow.
    SetRampColorQuestion([](CWnd*, BOOL, CColor, CColor* picked) {
        *picked = CColor(DWORD(RGB(255, 255, 0)));
        return TRUE;
    });
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDefineBlendColorsDlg dlg(nullptr, input, 3);
        const INT_PTR r = runModal(dlg, [&](CDialog& d) {
            // The inner entry is the ramp's active one from the start.
            EXPECT_EQ(text(item(d, 1428)), " 40");
            EXPECT_EQ(COLORREF(dlg.m_ColorButton.GetColor().GetRGB(1)) & 0xFFFFFF, green);
            if (first) EXPECT_TRUE(screenshot(d.m_hWnd, "define_blend_colors_dialog"));
            first = false;
            c.steps(d);
            // Lets messages posted by the steps take effect before the dialog is ended.
            drain();
            finish(d, c.end);
        });
        EXPECT_EQ(r, c.end == End::Ok ? IDOK : IDCANCEL) << c.name;
        Entries got = result(dlg);
        EXPECT_EQ(got, c.expected) << c.name;
        int count = -1;
        // Tells a missing result from an empty one: the pointer is null exactly when the dialog
        // wasn't confirmed.
        EXPECT_EQ(dlg.GetResult(&count) == nullptr, c.end != End::Ok) << c.name;
    }
    // The replacement applies beyond this dialog, so it is taken back before other tests run.
    SetRampColorQuestion(nullptr);
}

// With no entry between the ends there is none to edit: the position shows 0, the colour button
// shows grey and control 1425 is disabled. OK still hands back both ends.
TEST_F(CommandDialogs, DefineBlendColorsWithOnlyTheEndsShowsGreyAndNoPosition)
{
    const BlendColorEntry input[] = {entry(RGB(0, 0, 0), 0.0f), entry(RGB(255, 255, 255), 1.0f)};
    CDefineBlendColorsDlg dlg(nullptr, input, 2);
    runModal(dlg, [&](CDialog& d) {
        EXPECT_EQ(text(item(d, 1428)), "  0");
        EXPECT_EQ(COLORREF(dlg.m_ColorButton.GetColor().GetRGB(1)) & 0xFFFFFF, RGB(128, 128, 128));
        EXPECT_FALSE(::IsWindowEnabled(item(d, 1425)));
        d.PostMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(result(dlg), (std::vector<std::pair<COLORREF, int>>{{0, 0}, {RGB(255, 255, 255), 100}}));
}

} // namespace
namespace {

// The widget a control's Qt events go to (the window's frame holds it).
QWidget* inputWidget(HWND h)
{
    // Returns null if the window has no widget. Otherwise it is the first child that is a widget,
    // or the frame itself if there is none.
    QWidget* frame = kvWidgetOfWindow(h);
    if (!frame) return nullptr;
    for (QObject* c : frame->children())
        if (auto* w = qobject_cast<QWidget*>(c)) return w;
    return frame;
}

// Sends one mouse event straight to the control's widget, in the widget's own coordinates, and
// lets the results settle before returning.
void mouse(HWND h, QEvent::Type type, QPoint at)
{
    QWidget* w = inputWidget(h);
    ASSERT_NE(w, nullptr);
    // During a move Qt names no button as the cause but reports the left one as held; on release
    // the button is the cause and no longer held. A drag is recognised only if both are right.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    drain();
}

} // namespace

// What the ramp shows, not only what it holds: an added entry moved right by
// the position's arrow, by its marker dragged with the mouse and by a typed
// position is drawn in its colour where it now is, and the bar shows no black.
TEST_F(CommandDialogs, DefineBlendColorsDrawsAnAddedEntryInItsColourWhereverItMoves)
{
    const COLORREF red = RGB(255, 0, 0), yellow = RGB(255, 255, 0), blue = RGB(0, 0, 255);
    const BlendColorEntry input[] = {entry(red, 0.0f), entry(RGB(0, 255, 0), 0.4f), entry(blue, 1.0f)};
    SetRampColorQuestion([](CWnd*, BOOL, CColor, CColor* picked) {
        *picked = CColor(DWORD(RGB(255, 255, 0)));
        return TRUE;
    });
    CDefineBlendColorsDlg dlg(nullptr, input, 3);
    // The moves build on one another. The entry is added at 50, five arrow clicks take it to 55,
    // the drag to 70 and the typed number to 85, so their order can't be changed without changing
    // the positions.
    const struct {
        const char* how;
        std::function<void(CDialog&)> move;
        int position;
    } moves[] = {
        {"the position's up arrow, five times",
         [](CDialog& d) {
             // The arrow buttons are looked for in the control whose id is 200 above that of the
             // position's edit field.
             QWidget* box = kvWidgetOfWindow(::GetDlgItem(d.m_hWnd, 1428 + 200));
             ASSERT_NE(box, nullptr);
             for (auto* b : box->findChildren<QToolButton*>())
                 if (b->arrowType() == Qt::UpArrow)
                     for (int i = 0; i < 5; ++i) {
                         b->click();
                         drain();
                     }
         },
         55},
        {"its marker dragged",
         [&dlg](CDialog& d) {
             HWND ramp = item(d, 1427);
             // Both are asked for when the move runs, not when the table is built, because the
             // marker stands at 55 only after the move before.
             const int x = dlg.m_Ramp.ActiveX(), to = dlg.m_Ramp.XOf(70);
             mouse(ramp, QEvent::MouseButtonPress, QPoint(x, 4));
             // Moves in steps of 4 pixels as a real drag would, and the move after the loop lands
             // exactly on the target whatever the distance.
             for (int at = x; at < to; at += 4) mouse(ramp, QEvent::MouseMove, QPoint(at, 4));
             mouse(ramp, QEvent::MouseMove, QPoint(to, 4));
             mouse(ramp, QEvent::MouseButtonRelease, QPoint(to, 4));
         },
         70},
        {"a typed position", [](CDialog& d) { setText(item(d, 1428), "85"); }, 85},
    };
    runModal(dlg, [&](CDialog& d) {
        pressButton(item(d, 1426)); // Remove All
        pressButton(item(d, 1423)); // Add: the middle of the one gap
        for (const auto& m : moves) {
            SCOPED_TRACE(m.how);
            m.move(d);
            EXPECT_EQ(std::stoi(text(item(d, 1428))), m.position);
            // Taken afresh after each move, so the checks see what is drawn now and not only the
            // values the ramp holds.
            const QImage ramp = grab(item(d, 1427));
            const CRect bar = dlg.m_Ramp.Bar();
            const int y = (bar.top + bar.bottom) / 2;
            // Yellow where it is, to the ramp's sampling of a pixel's width.
            const QRgb at = ramp.pixel(dlg.m_Ramp.XOf(m.position), y);
            // The limits leave some room around pure yellow, since the pixel sampled may lie just
            // beside the entry's exact position.
            EXPECT_GE(qRed(at), 240);
            EXPECT_GE(qGreen(at), 240);
            EXPECT_LE(qBlue(at), 15);
            int black = 0;
            // The outer 2 pixels on each side are left out, so the bar's edge can't be counted as
            // black.
            for (int py = bar.top + 2; py < bar.bottom - 2; ++py)
                for (int px = bar.left + 2; px < bar.right - 2; ++px) black += (ramp.pixel(px, py) & 0xFFFFFFu) == 0;
            EXPECT_EQ(black, 0);
        }
        d.PostMessage(WM_COMMAND, IDOK);
    });
    // One yellow entry at 85 shows that the three moves shifted the same entry and left no copies
    // behind.
    EXPECT_EQ(result(dlg), (std::vector<std::pair<COLORREF, int>>{{red, 0}, {yellow, 85}, {blue, 100}}));
    SetRampColorQuestion(nullptr);
}
