// The Transparency Level, Export Options and Name View dialogs: what each
// shows and hands back, how each ends, and where the level popup lands.
#include "dialogs_env.h"

#include "dialogs/small_dialogs.h"

#include "kmf/runtime/reg_settings.h"
#include "win/user_qt.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace dlgtest;

namespace {

// Control ids from the dialogs' templates, handed to item() to reach a control inside the running
// dialog.
constexpr int kSlider = 1732, kLevelBox = 1733;
constexpr int kPlaceable = 4008, kAltPen = 4009, kTextAsCurves = 4010;
constexpr int kViewName = 1754;

// Asks the control itself through TBM_GETPOS, so the checks compare what the slider shows and not
// a value the dialog keeps.
int sliderPos(CDialog& d)
{
    return int(::SendMessageA(item(d, kSlider), TBM_GETPOS, 0, 0));
}

// BM_CLICK is sent, not posted: the button's command has been handled when click() returns, and
// the next line may check its effect.
void click(HWND button)
{
    ::SendMessageA(button, BM_CLICK, 0, 0);
}

class SmallDialogs : public ::testing::Test {
protected:
    // A failed ASSERT here makes the test framework skip the test body, so no dialog is run
    // without a started environment.
    void SetUp() override { ASSERT_TRUE(started()); }
};

// One run follows the level through each input: 40 at the start, 41 after the right arrow, 51
// after Page Down, more after the mouse press, then 73 typed in the box. The slider is finally
// moved alone to 12, so that box and slider disagree when OK arrives.
TEST_F(SmallDialogs, TheLevelBoxAndSliderFollowEachOtherAndTheBoxIsReturned)
{
    ::SetCursorPos(400, 300);
    CTransparencyLevelDlg dlg(40, nullptr);
    const INT_PTR result = runModal(dlg, [](CDialog& d) {
        EXPECT_EQ(text(item(d, kLevelBox)), " 40%");
        EXPECT_EQ(sliderPos(d), 40);
        // The whole text is selected, so typing replaces it.
        DWORD start = 1, end = 0;
        ::SendMessageA(item(d, kLevelBox), EM_GETSEL, WPARAM(&start), LPARAM(&end));
        // start begins at 1 and end at 0, so a message that left them untouched would fail both
        // checks. " 40%" has four characters, padding blank and percent sign included, hence 0 to
        // 4.
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(end, 4u);
        EXPECT_EQ(::GetFocus(), item(d, kLevelBox));
        EXPECT_TRUE(screenshot(d.m_hWnd, "transparency_level_dialog"));

        // Keys on the slider: the box follows at once.
        ::SendMessageA(item(d, kSlider), WM_KEYDOWN, VK_RIGHT, 0);
        EXPECT_EQ(sliderPos(d), 41);
        EXPECT_EQ(text(item(d, kLevelBox)), " 41%");
        ::SendMessageA(item(d, kSlider), WM_KEYDOWN, VK_NEXT, 0);
        // VK_NEXT is Page Down, here a step of ten towards the larger values: 41 + 10 = 51.
        EXPECT_EQ(text(item(d, kLevelBox)), " 51%");
        // The mouse on the slider's groove, right of the handle.
        QWidget* host = kvWidgetOfWindow(item(d, kSlider));
        ASSERT_NE(host, nullptr);
        // The window's widget may be the slider itself or a wrapper around it; the events have to
        // go to the slider in either case.
        QWidget* slider = qobject_cast<QSlider*>(host) ? host : host->findChild<QSlider*>();
        ASSERT_NE(slider, nullptr);
        // Four pixels in from the right edge at half height, which lies to the right of a handle
        // standing at 51.
        const QPointF at(slider->width() - 4, slider->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, slider->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(slider, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, slider->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        // The press needs its release, or the slider would stay held down for the rest of the
        // test.
        QApplication::sendEvent(slider, &release);
        drain();
        // How far one press moves the handle is left open; only the direction and the agreement
        // with the box are checked.
        EXPECT_GT(sliderPos(d), 51);
        // atoi skips the leading blank and stops at the percent sign, so " 61%" would read as 61.
        EXPECT_EQ(std::atoi(text(item(d, kLevelBox)).c_str()), sliderPos(d));

        // Typing in the box moves the slider; the box's value is what OK returns.
        setText(item(d, kLevelBox), "73");
        EXPECT_EQ(sliderPos(d), 73);
        ::SendMessageA(item(d, kSlider), TBM_SETPOS, TRUE, 12);
        // Posted, so the dialog handles OK only after this callback has returned and does not end
        // beneath it.
        d.PostMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // TBM_SETPOS does not notify the parent, so the slider's 12 never reached the box. A result of
    // 12 would mean that OK reads the slider.
    EXPECT_EQ(dlg.m_nLevel, 73);
}

TEST_F(SmallDialogs, TheLevelIsKeptWhenTheDialogIsCancelledOrEscaped)
{
    // Both ways out are tried, as the Cancel button and the Escape key reach the dialog by
    // different routes.
    for (const bool escape : {false, true}) {
        CTransparencyLevelDlg dlg(25, nullptr);
        const INT_PTR result = runModal(dlg, [escape](CDialog& d) {
            // Typing 90 first gives the dialog something to discard; without it, a level written
            // back on cancel would go unnoticed.
            setText(item(d, kLevelBox), "90");
            if (escape)
                pressEscape();
            else
                click(item(d, IDCANCEL));
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(dlg.m_nLevel, 25);
    }
}

// The popup opens around the mouse pointer and is pushed back where it would leave the work area.
// The three cases put the pointer near the far corner, near the origin and in the middle, where
// nothing has to be pushed.
TEST_F(SmallDialogs, TheLevelPopupStaysInsideTheWorkArea)
{
    RECT area{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    // These extents also serve below as the right and bottom limits, which presumes a work area
    // starting at 0,0.
    const int width = area.right - area.left, height = area.bottom - area.top;
    struct Case {
        POINT cursor;
        bool atOrigin;
    };
    for (const Case& c :
         {Case{{width - 2, height - 2}, false}, Case{{2, 2}, true}, Case{{width / 2, height / 2}, false}}) {
        ::SetCursorPos(c.cursor.x, c.cursor.y);
        // The pointer has to be in place before the dialog is built and run, since the placement
        // follows it.
        CTransparencyLevelDlg dlg(50, nullptr);
        // Filled from inside the callback, because the window no longer exists once runModal has
        // returned.
        RECT r{};
        runModal(dlg, [&r](CDialog& d) {
            ::GetWindowRect(d.m_hWnd, &r);
            d.PostMessage(WM_COMMAND, IDCANCEL);
        });
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, width);
        EXPECT_LE(r.bottom, height);
        // The window system may keep a frame margin of a few pixels.
        if (c.atOrigin) {
            EXPECT_LE(r.left, kMargin);
            EXPECT_LE(r.top, kMargin);
        } else if (c.cursor.x == width / 2) {
            // Halving an odd sum drops half a pixel, so a centred window may be off by one.
            EXPECT_LE(std::abs((r.left + r.right) / 2 - c.cursor.x), 1);
            EXPECT_LE(std::abs((r.top + r.bottom) / 2 - c.cursor.y), 1);
        } else {
            // With the pointer two pixels from the far corner, the window must end at the edge,
            // not merely somewhere inside.
            EXPECT_GE(r.right, width - kMargin);
            EXPECT_GE(r.bottom, height - kMargin);
        }
    }
}

// A value under "Dialogs\Export" as the registry's database holds it.
std::string stored(const char* name)
{
    // The join with the parent key keeps out an "Export" key that lies elsewhere. hex() turns the
    // binary data into one printable line.
    const std::string query = "SELECT hex(v.data) FROM reg_value v JOIN reg_key k ON v.key = k.id JOIN reg_key p ON "
                              "k.parent = p.id WHERE k.name = 'Export' AND p.name = 'Dialogs' AND v.name = '" +
                              std::string(name) + "';";
    // A separate sqlite3 process reads the file, so a value counts only once it has really been
    // written to the database.
    const std::string command = "sqlite3 '" + scratch() + "/registry.db' \"" + query + "\"";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[128];
        while (::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // Empty when the value is absent or the command can't be started. That differs from
    // "00000000", so a missing value isn't mistaken for a stored zero.
    return out;
}

TEST_F(SmallDialogs, ExportOptionsShowTheSettingsAndWriteThemBackOnOkOnly)
{
    // Known settings to start from, with only placeable on, so that a box bound to the wrong value
    // shows up.
    SaveRegInt("Dialogs\\Export", "altPen", 0, 0);
    SaveRegInt("Dialogs\\Export", "textAsCurves", 0, 0);
    SaveRegInt("Dialogs\\Export", "placeable", 1, 0);
    {
        CExportOptionsDlg dlg(nullptr, TRUE);
        const INT_PTR result = runModal(dlg, [](CDialog& d) {
            EXPECT_FALSE(isChecked(item(d, kAltPen)));
            EXPECT_FALSE(isChecked(item(d, kTextAsCurves)));
            EXPECT_TRUE(isChecked(item(d, kPlaceable)));
            EXPECT_TRUE(::IsWindowVisible(item(d, kPlaceable)));
            EXPECT_TRUE(screenshot(d.m_hWnd, "export_options_dialog"));
            click(item(d, kTextAsCurves));
            click(item(d, kPlaceable));
            d.PostMessage(WM_COMMAND, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dlg.m_bTextAsCurves, 1);
        EXPECT_EQ(dlg.m_bPlaceable, 0);
        EXPECT_EQ(dlg.m_bAltPen, 0);
    }
    // The number is stored as four bytes, lowest first, so 1 reads as 01000000.
    EXPECT_EQ(stored("textAsCurves"), "01000000");
    EXPECT_EQ(stored("placeable"), "00000000");
    EXPECT_EQ(stored("altPen"), "00000000");
    {
        // Cancel writes nothing; the choice is offered again.
        CExportOptionsDlg dlg(nullptr, TRUE);
        // A new dialog object has only the registry to take its state from, so these checks also
        // prove that the values written by OK are read again.
        EXPECT_EQ(runModal(dlg,
                           [](CDialog& d) {
                               EXPECT_TRUE(isChecked(item(d, kTextAsCurves)));
                               EXPECT_FALSE(isChecked(item(d, kPlaceable)));
                               click(item(d, kAltPen));
                               d.PostMessage(WM_COMMAND, IDCANCEL);
                           }),
                  IDCANCEL);
    }
    EXPECT_EQ(stored("altPen"), "00000000");
}

TEST_F(SmallDialogs, AHiddenPlaceableOptionIsWrittenBackUnchanged)
{
    // Both values are tried, because a dialog that always wrote the same one for the hidden box
    // would pass with just one of them.
    for (const int placeable : {0, 1}) {
        SaveRegInt("Dialogs\\Export", "placeable", placeable, 0);
        CExportOptionsDlg dlg(nullptr, FALSE);
        EXPECT_EQ(runModal(dlg,
                           [](CDialog& d) {
                               EXPECT_FALSE(::IsWindowVisible(item(d, kPlaceable)));
                               click(item(d, kAltPen));
                               d.PostMessage(WM_COMMAND, IDOK);
                           }),
                  IDOK);
        EXPECT_EQ(dlg.m_bPlaceable, placeable);
        EXPECT_EQ(stored("placeable"), placeable ? "01000000" : "00000000");
        // Click toggles the box, so the setting is cleared again for the next pass and later
        // tests.
        SaveRegInt("Dialogs\\Export", "altPen", 0, 0);
    }
}

TEST_F(SmallDialogs, AnEmptyViewNameRestoresTheProposalAndKeepsTheDialog)
{
    // Collects the texts of the message boxes, which the check on "Please enter a name." reads.
    Answerer answers;
    CNameViewDlg dlg(nullptr, "View 3");
    bool stayed = false;
    const INT_PTR result = runModal(dlg, [&](CDialog& d) {
        EXPECT_EQ(text(item(d, kViewName)), "View 3");
        EXPECT_TRUE(screenshot(d.m_hWnd, "name_view_dialog"));
        setText(item(d, kViewName), "");
        // Sent, not posted: the refusal is complete when the call returns, so the checks below see
        // its outcome.
        d.SendMessage(WM_COMMAND, IDOK, 0);
        stayed = ::IsWindow(d.m_hWnd) && ::IsWindowVisible(d.m_hWnd);
        EXPECT_EQ(answers.texts, std::vector<std::string>{"Please enter a name."});
        EXPECT_EQ(text(item(d, kViewName)), "View 3");
        DWORD start = 1, end = 0;
        ::SendMessageA(item(d, kViewName), EM_GETSEL, WPARAM(&start), LPARAM(&end));
        EXPECT_EQ(start, 0u);
        // The restored "View 3" has six characters and is selected whole, ready to be typed over.
        EXPECT_EQ(end, 6u);
        EXPECT_EQ(::GetFocus(), item(d, kViewName));
        setText(item(d, kViewName), "Detail");
        d.PostMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(std::string(dlg.m_strName), "Detail");

    // On cancel the proposal stays in m_strName, even though other text was in the box.
    CNameViewDlg cancelled(nullptr, "View 4");
    EXPECT_EQ(runModal(cancelled,
                       [](CDialog& d) {
                           setText(item(d, kViewName), "Other");
                           pressEscape();
                       }),
              IDCANCEL);
    EXPECT_EQ(std::string(cancelled.m_strName), "View 4");
}

} // namespace
