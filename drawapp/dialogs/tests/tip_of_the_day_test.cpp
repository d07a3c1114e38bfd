// Tip of the Day: tips in file order across runs, a changed file starting
// again, the last line without a line end, a file without tips ending after
// one pass, and the start-up choice stored on Close.
#include "dialogs_env.h"

#include "dialogs/tip_of_the_day_dlg.h"
#include "mfc/app.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <fstream>
#include <string>
#include <vector>

using namespace dlgtest;

namespace {

// Binary mode writes the text byte for byte, which matters because the expected tips below include
// their line ends. The stream is a temporary, so the file is closed before the path is returned.
std::string tipsFile(const std::string& name, const std::string& text)
{
    const std::string path = scratch() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The tips a person sees: the first, then one per Next Tip.
std::vector<std::string> shown(const std::string& path, int nexts)
{
    // Each call makes its own dialog and so stands for one run of the program. Two calls with the
    // same path show what one run leaves for the next.
    CTipOfTheDayDlg dlg(nullptr, path.c_str());
    std::vector<std::string> tips;
    runModal(dlg, [&](CDialog& d) {
        tips.push_back(text(item(d, 1730)));
        for (int i = 0; i < nexts; ++i) {
            ::SendMessageA(item(d, 1445), BM_CLICK, 0, 0);
            drain();
            tips.push_back(text(item(d, 1730)));
        }
        // Posted rather than sent, so the callback returns before the dialog handles the command
        // and ends.
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
    return tips;
}

// The profile outlasts a dialog, so without this a test would start from the place an earlier one
// stored.
void resetProfile()
{
    AfxGetApp()->WriteProfileInt("Tip", "FilePos", 0);
    AfxGetApp()->WriteProfileString("Tip", "TimeStamp", "");
}

} // namespace

TEST(TipOfTheDay, TipsFollowAcrossRunsAndAnEditedFileStartsAgain)
{
    ASSERT_TRUE(started());
    resetProfile();
    // The comment, the empty line and the line starting with a tab must not turn up as tips; only
    // First, Second and Third count.
    const std::string path = tipsFile("order.tip", "; comment\nFirst\n\n\tindented\nSecond\nThird\n");
    EXPECT_EQ(shown(path, 1), (std::vector<std::string>{"First\n", "Second\n"}));
    // The next run goes on where this one stopped, and wraps.
    EXPECT_EQ(shown(path, 1), (std::vector<std::string>{"Third\n", "First\n"}));
    // Another modification time: the first tip again.
    struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    // A fixed time in the past differs from the stored one without waiting for the clock to move
    // on. The run before ended on First, so going on would show Second; seeing First again proves
    // the restart.
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
    EXPECT_EQ(shown(path, 0), (std::vector<std::string>{"First\n"}));
}

TEST(TipOfTheDay, FileShapes)
{
    ASSERT_TRUE(started());
    struct Case {
        const char* name;
        const char* text;
        int nexts;
        std::vector<std::string> tips;
    };
    // In the first case two clicks pass the unended last line and wrap: One, Two, One. The last
    // case holds percent signs and an ampersand, which must come out as typed.
    const Case cases[] = {
        {"unended.tip", "One\nTwo", 2, {"One\n", "Two", "One\n"}},
        {"comments.tip", "; only\n\n  spaced\n", 1, {"Problem reading tips file", "Problem reading tips file"}},
        {"empty.tip", "", 0, {"Problem reading tips file"}},
        {"format.tip", "100%s %n &Tip\n", 0, {"100%s %n &Tip\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetProfile();
        EXPECT_EQ(shown(tipsFile(c.name, c.text), c.nexts), c.tips);
    }
    {
        resetProfile();
        // The path is a temporary string that ends with this declaration, so its pointer is good
        // only while the constructor runs.
        CTipOfTheDayDlg dlg(nullptr, tipsFile("shot.tip", "Hold Ctrl while dragging to copy the selection.\n").c_str());
        runModal(dlg, [](CDialog& d) {
            EXPECT_TRUE(screenshot(d.m_hWnd, "tip_of_the_day_dialog"));
            d.PostMessage(WM_COMMAND, IDCANCEL);
        });
    }
}

TEST(TipOfTheDay, WithoutAFileNextIsOffAndCloseStoresTheStartupChoice)
{
    ASSERT_TRUE(started());
    for (int tick : {0, 1}) {
        SCOPED_TRACE(tick);
        // 5 is neither of the values Close may store, so a choice that was not written shows up in
        // the last check.
        AfxGetApp()->WriteProfileInt("Tip", "StartUp", 5);
        CTipOfTheDayDlg dlg(nullptr, (scratch() + "/missing.tip").c_str());
        std::string tip;
        // Starts as true so that the check below fails if the callback never runs.
        bool next = true;
        runModal(dlg, [&](CDialog& d) {
            tip = text(item(d, 1730));
            next = ::IsWindowEnabled(item(d, 1445));
            ::CheckDlgButton(d.m_hWnd, 1689, tick ? BST_CHECKED : BST_UNCHECKED);
            d.PostMessage(WM_COMMAND, IDOK);
        });
        EXPECT_EQ(tip, "Tips file was not found");
        EXPECT_FALSE(next);
        // The stored value is the reverse of the tick: a ticked box gives 0, a clear one 1.
        EXPECT_EQ(int(AfxGetApp()->GetProfileInt("Tip", "StartUp", 5)), tick ? 0 : 1);
    }
}

TEST(TipOfTheDay, TheFileIsNamedForTheProgramAndItsLanguage)
{
    struct Case {
        const char* ext;
        // Both extensions lead to the same language part, while an empty or null one leaves that
        // part out.
        const char* name;
    } cases[] = {{".US", "kdraw.US.tip"}, {".dll", "kdraw.US.tip"}, {"", "kdraw.tip"}, {nullptr, "kdraw.tip"}};
    for (const Case& c : cases) EXPECT_EQ(TipsFileName("/usr/bin/kdraw", c.ext), c.name) << (c.ext ? c.ext : "null");
}
