// The Name Style dialog: an empty name is refused with its message and the
// dialog stays, any other name (blanks too) ends it, the caption follows
// its string, and the initial name is selected so that typing replaces it.
#include "style_env.h"

#include "galleries/name_style_dlg.h"

#include "win/user_qt.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace styletest;

namespace {

// Drives the dialog from inside its own modal loop. ShownDlg queues the test's steps when the
// dialog initialises, the steps then work on the edit through its window handle, and their last
// act posts IDOK or IDCANCEL, without which DoModal would not return. What the dialog hands back
// is checked after DoModal, in m_strName; what only exists while it shows is checked in the steps
// or copied out by them.
constexpr int kEdit = 1693;

std::string text(HWND window)
{
    char buffer[256] = {};
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

// The dialog run modally with steps taken while it shows.
class ShownDlg : public CNameStyleDlg {
public:
    using CNameStyleDlg::CNameStyleDlg;
    std::function<void(ShownDlg&)> whileShown;
    BOOL OnInitDialog() override
    {
        const BOOL r = CNameStyleDlg::OnInitDialog();
        // The zero timer fires only once the modal loop runs, after OnInitDialog has returned, so
        // the steps see the focus and selection the dialog starts with. It holds this, so the
        // dialog object must still exist when it fires.
        if (whileShown)
            QTimer::singleShot(0, [this] {
                drain();
                whileShown(*this);
            });
        return r;
    }
    HWND edit() const { return ::GetDlgItem(m_hWnd, kEdit); }
};

bool screenshotOf(HWND window)
{
    QWidget* w = kvWidgetOfWindow(window);
    if (!w) return false;
    drain();
    const QImage image = w->grab().toImage();
    return saveScreenshot(&image, "name_style_dialog");
}

class NameStyle : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(started()); }
};

TEST_F(NameStyle, AnEmptyNameIsRefusedAndTheDialogStays)
{
    Answerer answers;
    ShownDlg dlg(nullptr, "Fill 3");
    bool stayed = false;
    dlg.whileShown = [&](ShownDlg& d) {
        ::SetWindowTextA(d.edit(), "");
        // Sent, not posted: the refusal and its message box are over when the call returns, so the
        // next lines see their result.
        d.SendMessage(WM_COMMAND, IDOK, 0);
        stayed = ::IsWindow(d.m_hWnd) && ::IsWindowVisible(d.m_hWnd);
        EXPECT_EQ(answers.texts, std::vector<std::string>{"Please enter a name."});
        // The start value of 1 cannot pass for an answer: the check for 0 fails if EM_GETSEL
        // writes nothing.
        DWORD start = 1, end = 0;
        ::SendMessageA(d.edit(), EM_GETSEL, WPARAM(&start), LPARAM(&end));
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(::GetFocus(), d.edit());
        ::SetWindowTextA(d.edit(), "   ");
        d.PostMessage(WM_COMMAND, IDOK);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(std::string(dlg.m_strName), "   ");
}

TEST_F(NameStyle, TheCaptionFollowsItsStringAndCancelKeepsTheName)
{
    struct Case {
        int caption;
        const char* expected;
    };
    // Caption 0 gives the dialog's default title, while 1969 is the id of a string that replaces
    // it.
    for (const Case& c : {Case{0, "Name Style"}, Case{1969, "Rename File"}}) {
        ShownDlg dlg(nullptr, "sunset.kmf", c.caption);
        std::string caption, initial;
        dlg.whileShown = [&](ShownDlg& d) {
            caption = text(d.m_hWnd);
            initial = text(d.edit());
            if (c.caption == 0) EXPECT_TRUE(screenshotOf(d.m_hWnd));
            ::SetWindowTextA(d.edit(), "changed");
            // The edit already holds "changed" here, so an unchanged m_strName afterwards shows
            // that Cancel does not copy the edit back.
            d.PostMessage(WM_COMMAND, IDCANCEL);
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(caption, c.expected);
        EXPECT_EQ(initial, "sunset.kmf");
        EXPECT_EQ(std::string(dlg.m_strName), "sunset.kmf");
    }
}

TEST_F(NameStyle, TheInitialNameIsSelectedSoTypingReplacesIt)
{
    ShownDlg dlg(nullptr, "Pen 12");
    dlg.whileShown = [&](ShownDlg& d) {
        DWORD start = 1, end = 0;
        ::SendMessageA(d.edit(), EM_GETSEL, WPARAM(&start), LPARAM(&end));
        EXPECT_EQ(start, 0u);
        // "Pen 12" has six characters, so a selection from 0 to 6 covers the whole name.
        EXPECT_EQ(end, 6u);
        EXPECT_EQ(::GetFocus(), d.edit());
        // Typing over the selection.
        ::SendMessageA(d.edit(), EM_REPLACESEL, TRUE, LPARAM("Outline"));
        d.PostMessage(WM_COMMAND, IDOK);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(dlg.m_strName), "Outline");
}

} // namespace
