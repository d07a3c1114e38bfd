// The Add Pages, Delete Pages and Go to Page dialogs: their starting
// numbers, the ranges that follow each other, and what OK hands back.
#include "dialogs_env.h"

#include "dialogs/page_dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace dlgtest;

namespace {

// The tests reach the controls by these numbers, so a control renumbered in a dialog template has
// to be changed here too.
constexpr int kCountEdit = 1511, kPositionCombo = 1512, kFirstEdit = 1513, kLastEdit = 1514, kPageEdit = 1515,
              kMasterRadio = 1516, kPageRadio = 1517;

// Reads the leading number of a box. std::atoi stops at the first character that is not a digit,
// so a fraction or a unit after the number is ignored, and an empty box reads as 0.
int shown(HWND box)
{
    return std::atoi(text(box).c_str());
}

// Typing ends in a box: the text is evaluated into its range.
void typeInto(HWND box, const char* value)
{
    // The text alone does not end the typing. WM_KILLFOCUS is sent straight to the box, so the
    // real focus stays where it is and the evaluation is over when this returns.
    setText(box, value);
    ::SendMessageA(box, WM_KILLFOCUS, 0, 0);
}

class PageDialogs : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no dialog is opened when the start
    // fails.
    void SetUp() override { ASSERT_TRUE(started()); }
};

TEST_F(PageDialogs, AddPagesStartsWithOnePageAfterTheActiveOneAndHandsBackTheChoice)
{
    CAddPagesDlg dlg(nullptr);
    // Before the dialog runs, the members hold 0 and -1, which match neither the opening state (1
    // page, entry 0) nor the later choice, so the values after OK must come from the dialog.
    EXPECT_EQ(dlg.m_nCount, 0);
    EXPECT_EQ(dlg.m_nPosition, -1);
    EXPECT_EQ(runModal(dlg,
                       [](CDialog& d) {
                           EXPECT_EQ(shown(item(d, kCountEdit)), 1);
                           EXPECT_EQ(::SendMessageA(item(d, kPositionCombo), CB_GETCURSEL, 0, 0), 0);
                           EXPECT_EQ(::SendMessageA(item(d, kPositionCombo), CB_GETCOUNT, 0, 0), 4);
                           EXPECT_TRUE(screenshot(d.m_hWnd, "add_pages_dialog"));
                           typeInto(item(d, kCountEdit), "3");
                           ::SendMessageA(item(d, kPositionCombo), CB_SETCURSEL, CAddPagesDlg::ADD_TO_END, 0);
                           // Posted, not sent: the callback returns first, and only then does the
                           // dialog handle OK and close.
                           d.PostMessage(WM_COMMAND, IDOK);
                       }),
              IDOK);
    EXPECT_EQ(dlg.m_nCount, 3);
    EXPECT_EQ(dlg.m_nPosition, CAddPagesDlg::ADD_TO_END);

    // The count stays within 1-999.
    CAddPagesDlg big(nullptr);
    runModal(big, [](CDialog& d) {
        // 5000 is above the range and is pulled down to 999 when the box loses the focus.
        typeInto(item(d, kCountEdit), "5000");
        d.PostMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(big.m_nCount, 999);
}

TEST_F(PageDialogs, DeletePagesStartsOnTheCurrentPageAndTheLastFollowsTheFirst)
{
    // The second argument, 3, is the current page, on which both boxes open.
    CDeletePagesDlg dlg(10, 3, nullptr);
    EXPECT_EQ(runModal(dlg,
                       [](CDialog& d) {
                           EXPECT_EQ(shown(item(d, kFirstEdit)), 3);
                           EXPECT_EQ(shown(item(d, kLastEdit)), 3);
                           EXPECT_EQ(::GetFocus(), item(d, kFirstEdit));
                           EXPECT_TRUE(screenshot(d.m_hWnd, "delete_pages_dialog"));
                           // The last page cannot lie before the first.
                           typeInto(item(d, kLastEdit), "1");
                           // The typed 1 is below the first page, 3, so the box goes back to 3.
                           EXPECT_EQ(shown(item(d, kLastEdit)), 3);
                           // A higher first page brings the last one up to it.
                           typeInto(item(d, kFirstEdit), "6");
                           // Nothing was typed here since the last check; the change in the first
                           // box alone moved this one from 3 to 6.
                           EXPECT_EQ(shown(item(d, kLastEdit)), 6);
                           // A lower first page lets the last one range from it.
                           typeInto(item(d, kFirstEdit), "1");
                           // The 2 stays only if the lower limit has dropped from 6 to 1 with the
                           // first page; otherwise it would be raised.
                           typeInto(item(d, kLastEdit), "2");
                           EXPECT_EQ(shown(item(d, kLastEdit)), 2);
                           d.PostMessage(WM_COMMAND, IDOK);
                       }),
              IDOK);
    EXPECT_EQ(dlg.m_nFirst, 1);
    EXPECT_EQ(dlg.m_nLast, 2);
}

TEST_F(PageDialogs, GoToPageTruncatesThePageAndTheMasterPageIgnoresIt)
{
    struct Case {
        bool master;
        const char* typed;
        int page;
    };
    // With the page button, "2.7" gives page 2. With the master button, the typed 4 still comes
    // back in m_nPage, and m_nMaster tells the two choices apart.
    for (const Case& c : {Case{false, "2.7", 2}, Case{true, "4", 4}}) {
        CGoToPageDlg dlg(5, nullptr);
        // Filled in by the callback while the edit still has a window, and checked after the
        // dialog has closed.
        bool editEnabled = true;
        EXPECT_EQ(runModal(dlg,
                           [&](CDialog& d) {
                               EXPECT_TRUE(::SendMessageA(item(d, kPageRadio), BM_GETCHECK, 0, 0) == BST_CHECKED);
                               EXPECT_EQ(shown(item(d, kPageEdit)), 1);
                               EXPECT_EQ(::GetFocus(), item(d, kPageEdit));
                               if (!c.master) EXPECT_TRUE(screenshot(d.m_hWnd, "go_to_page_dialog"));
                               // No loss of focus is sent here, unlike in typeInto, so OK itself
                               // has to take the text over.
                               setText(item(d, kPageEdit), c.typed);
                               if (c.master) ::SendMessageA(item(d, kMasterRadio), BM_CLICK, 0, 0);
                               editEnabled = ::IsWindowEnabled(item(d, kPageEdit));
                               d.PostMessage(WM_COMMAND, IDOK);
                           }),
                  IDOK);
        EXPECT_EQ(dlg.m_nMaster, c.master ? 1 : 0);
        EXPECT_EQ(editEnabled, !c.master);
        EXPECT_EQ(dlg.m_nPage, c.page);
    }
    CGoToPageDlg cancelled(5, nullptr);
    EXPECT_EQ(runModal(cancelled, [](CDialog&) { pressEscape(); }), IDCANCEL);
}

} // namespace
