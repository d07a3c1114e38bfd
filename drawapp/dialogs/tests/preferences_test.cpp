// The preferences sheet over a record: pages never shown write nothing,
// the DPI edit follows its radio button but keeps its value, the text page's
// default, and the plug-in folder list's buttons.
#include "dialogs_env.h"

#include "dialogs/preferences_sheet.h"

#include "shell/preferences.h"
#include "win/shell_testing.h"
#include "win/user_testing.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace dlgtest;

namespace {

// Gives a usable handle only for a page that has been shown, since the sheet creates a page's
// window at that point.
HWND prefItem(CPropertyPage& page, int id)
{
    return ::GetDlgItem(page.m_hWnd, id);
}

// The tests run against a local CAppPreferences record, so what a page writes can be read straight
// from it after the sheet closes.
class Preferences : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(started()); }
    void TearDown() override
    {
        // Both answerers are global, and some capture a test's local variables by reference. They
        // are cleared here so that none is called after those variables are gone.
        kvSetMessageBoxAnswerer({});
        kvShellSetFileDialogAnswerer({});
    }
};

TEST_F(Preferences, OpenedOnPlugInsAndOkdItLeavesTheOtherPagesFields)
{
    CAppPreferences p;
    // These four fields belong to the other pages. If a page that was never shown wrote its
    // controls back, one of these values would be lost.
    p.m_nRightMouseButton = 1;
    p.m_nClipUserDPI = 777;
    p.m_bTextScreenCurves = TRUE;
    p.m_strTextPreview = "kept";
    // The second argument is the page to open on: 0 general, 1 clipboard, 2 text, 3 plug-ins.
    CPreferencesSheet sheet(nullptr, 3, &p);
    EXPECT_EQ(runSheet(sheet,
                       [&](HWND s) {
                           EXPECT_EQ(text(s), "Preferences");
                           // The general page has no window, so it has no controls whose contents
                           // OK could write.
                           EXPECT_EQ(sheet.m_GeneralPage.m_hWnd, nullptr);
                           EXPECT_TRUE(screenshot(s, "preferences_plugins"));
                           ::PostMessageA(s, WM_COMMAND, IDOK, 0);
                       }),
              IDOK);
    EXPECT_EQ(p.m_nRightMouseButton, 1);
    EXPECT_EQ(p.m_nClipUserDPI, 777);
    EXPECT_TRUE(p.m_bTextScreenCurves);
    EXPECT_EQ(std::string(p.m_strTextPreview), "kept");
}

TEST_F(Preferences, TheGeneralPageWritesItsFieldsOnOkAndNothingOnCancel)
{
    for (const int button : {IDCANCEL, IDOK}) {
        // A new record for each round, so neither button sees what the other has left.
        CAppPreferences p;
        p.m_nRightMouseButton = 2;
        p.m_nCurMove = 1000;
        p.m_strUserDataPath = "/tmp/somewhere/kdrawUserData/";
        CPreferencesSheet sheet(nullptr, 0, &p);
        runSheet(sheet, [&](HWND s) {
            CMainPreferencesPage& page = sheet.m_GeneralPage;
            EXPECT_TRUE(isChecked(prefItem(page, 1661)));
            EXPECT_EQ(text(prefItem(page, 1662)), "/tmp/somewhere/kdrawUserData/");
            // The folder is shown but cannot be typed over; it changes only through the button
            // beside it.
            EXPECT_FALSE(::IsWindowEnabled(prefItem(page, 1662)));
            EXPECT_EQ(page.m_MoveEdit.GetValue(), 1000);
            if (button == IDOK) EXPECT_TRUE(screenshot(s, "preferences_general"));
            ::SendMessageA(prefItem(page, 1659), BM_CLICK, 0, 0);
            ::SendMessageA(prefItem(page, 1649), BM_CLICK, 0, 0);
            // Typed in millimetres: 2.5 is stored as 2500 on OK, while Cancel leaves the 1000.
            setText(prefItem(page, 1650), "2.5");
            ::PostMessageA(s, WM_COMMAND, WPARAM(button), 0);
        });
        EXPECT_EQ(p.m_nRightMouseButton, button == IDOK ? 0 : 2);
        EXPECT_EQ(p.m_bAlternativeColorSelection, button == IDOK);
        EXPECT_EQ(p.m_nCurMove, button == IDOK ? 2500 : 1000);
    }
}

TEST_F(Preferences, TheDpiEditFollowsItsRadioButtonAndKeepsItsValue)
{
    CAppPreferences p;
    // 2 is the choice with a resolution of the user's own, the one case in which the DPI edit is
    // enabled.
    p.m_nClipDPI = 2;
    p.m_nClipUserDPI = 600;
    CPreferencesSheet sheet(nullptr, 1, &p);
    runSheet(sheet, [&](HWND s) {
        CClipboardPreferencesPage& page = sheet.m_ClipboardPage;
        EXPECT_TRUE(::IsWindowEnabled(prefItem(page, 1642)));
        EXPECT_TRUE(isChecked(prefItem(page, 1648)));
        // This box is ticked but disabled, so it shows a state that cannot be changed here.
        EXPECT_FALSE(::IsWindowEnabled(prefItem(page, 1648)));
        EXPECT_TRUE(screenshot(s, "preferences_clipboard"));
        // The order decides the result: 1638 is clicked last, and it is the button that OK stores
        // as 1.
        for (const int radio : {1639, 1638}) {
            ::SendMessageA(prefItem(page, radio), BM_CLICK, 0, 0);
            EXPECT_FALSE(::IsWindowEnabled(prefItem(page, 1642))) << radio;
            EXPECT_FALSE(::IsWindowEnabled(prefItem(page, 1645))) << radio;
        }
        ::PostMessageA(s, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(p.m_nClipDPI, 1);
    // The edit is disabled by now, yet its 600 is still written back unchanged, ready for the next
    // time that button is chosen.
    EXPECT_EQ(p.m_nClipUserDPI, 600);
}

TEST_F(Preferences, TheTextPagesDefaultPutsTheSampleBackAndTheOpeningValues)
{
    CAppPreferences p;
    p.m_bTextAutoCharset = FALSE;
    p.m_strTextPreview = "Mine";
    CPreferencesSheet sheet(nullptr, 2, &p);
    runSheet(sheet, [&](HWND s) {
        CTextPreferencesPage& page = sheet.m_TextPage;
        EXPECT_EQ(text(prefItem(page, 4006)), "Mine");
        EXPECT_TRUE(screenshot(s, "preferences_text"));
        ::SendMessageA(prefItem(page, 4001), BM_CLICK, 0, 0);
        ::SendMessageA(prefItem(page, 4007), BM_CLICK, 0, 0);
        // The sample goes back to the built-in text and not to "Mine", the text the sheet was
        // opened with.
        EXPECT_EQ(text(prefItem(page, 4006)), "AaBbCcDdEeFfGgHh");
        // The first click ticked this box. The default button returns it to the value on opening,
        // FALSE here, so this part undoes changes and does not load a fixed setting.
        EXPECT_FALSE(isChecked(prefItem(page, 4001)));
        ::PostMessageA(s, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(std::string(p.m_strTextPreview), "AaBbCcDdEeFfGgHh");
    EXPECT_FALSE(p.m_bTextAutoCharset);
}

TEST_F(Preferences, DeleteAllAnsweredNoAndDeleteWithoutSelectionChangeNothing)
{
    CAppPreferences p;
    std::vector<std::string> asked;
    // Records each question and answers No.
    kvSetMessageBoxAnswerer([&](HWND, const char* t, const char*, UINT) {
        asked.emplace_back(t ? t : "");
        return IDNO;
    });
    CPreferencesSheet sheet(nullptr, 3, &p);
    runSheet(sheet, [&](HWND s) {
        CPluginsPreferencesPage& page = sheet.m_PluginsPage;
        ASSERT_NE(page.m_hList, nullptr);
        HWND list = prefItem(page, 1656);
        // Compared with itself later and not with a fixed number, since the list may already hold
        // folders when the sheet opens.
        const LRESULT folders = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
        const std::string count = text(prefItem(page, 1655));
        // Nothing is selected, so Delete is disabled. The click sent to it next must have no
        // effect.
        EXPECT_FALSE(::IsWindowEnabled(prefItem(page, 4011)));
        ::SendMessageA(prefItem(page, 4011), BM_CLICK, 0, 0);
        ::SendMessageA(prefItem(page, 1657), BM_CLICK, 0, 0);
        // Exactly one question: it comes from Delete All, and the click on the disabled Delete
        // button asked nothing.
        EXPECT_EQ(asked, std::vector<std::string>{"Do you really want to remove all folders from the list?"});
        EXPECT_EQ(::SendMessageA(list, LB_GETCOUNT, 0, 0), folders);
        EXPECT_EQ(text(prefItem(page, 1655)), count);
        // The page must not count as changed, as nothing was removed.
        EXPECT_FALSE(page.m_bChanged);
        ::PostMessageA(s, WM_COMMAND, IDCANCEL, 0);
    });
}

} // namespace

namespace {

// The next folder browser opens on a folder and is answered with another.
void chooseFolder(const std::string& folder, std::string* startedAt, std::string* status)
{
    // This only sets the answer up; it runs when a later click opens the browser. The folder is
    // therefore captured by value, while the two strings behind the pointers must live until then.
    // Either pointer may be null.
    kvShellSetFileDialogAnswerer([folder, startedAt, status](QFileDialog& dlg) {
        // Read first, because setDirectory replaces the folder the browser started in.
        if (startedAt) *startedAt = dlg.directory().absolutePath().toStdString();
        dlg.setDirectory(QString::fromStdString(folder));
        // Emitted by hand to stand for a user stepping into the folder, so the browser's handler
        // fills the status line read next.
        Q_EMIT dlg.directoryEntered(QString::fromStdString(folder));
        if (auto* line = dlg.findChild<QLabel*>(QStringLiteral("kvBrowseStatus")); line && status)
            *status = line->text().toStdString();
        dlg.selectFile(QString::fromStdString(folder));
        // QFileDialog makes accept() protected, while it is public in QDialog. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog&>(dlg).accept();
    });
}

TEST_F(Preferences, ChangeMovesTheUserDataFolderIntoTheChosenOneAtOnce)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The data folder lies one level below "old", so its parent can be told apart from the root
    // when the browser's starting folder is checked.
    const std::string old = root.path().toStdString() + "/old/kdraw_dialogs_testUserData/";
    QDir().mkpath(QString::fromStdString(old));
    CAppPreferences p;
    ASSERT_TRUE(SetUserDataPath(p, old.c_str()));
    const std::string target = root.path().toStdString() + "/new";
    QDir().mkpath(QString::fromStdString(target));
    kvSetMessageBoxAnswerer([](HWND, const char*, const char*, UINT) { return IDYES; });
    std::string startedAt, status, shown;
    CPreferencesSheet sheet(nullptr, 0, &p);
    runSheet(sheet, [&](HWND s) {
        // Set before the click, which opens the browser and has it answered before the test reads
        // the result.
        chooseFolder(target, &startedAt, &status);
        ::SendMessageA(prefItem(sheet.m_GeneralPage, 1637), BM_CLICK, 0, 0);
        kvShellSetFileDialogAnswerer({});
        // Read while the sheet is open, since the control is gone once the sheet closes.
        shown = text(prefItem(sheet.m_GeneralPage, 1662));
        // Cancel does not take the move back.
        ::PostMessageA(s, WM_COMMAND, IDCANCEL, 0);
    });
    // The browser starts in the old folder's parent and tells the folder selected.
    EXPECT_EQ(startedAt, root.path().toStdString() + "/old");
    EXPECT_EQ(status, target);
    // Only the last part of the old path is carried over: old/kdraw_dialogs_testUserData/ becomes
    // new/kdraw_dialogs_testUserData/.
    const std::string moved = target + "/kdraw_dialogs_testUserData/";
    EXPECT_EQ(shown, moved);
    EXPECT_EQ(std::string(p.m_strUserDataPath), moved);
    EXPECT_TRUE(QDir(QString::fromStdString(moved)).exists());
}

TEST_F(Preferences, AFolderOfFiltersAddedCountsItsPlugInsAndIsSavedOnOk)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The user data goes into the temporary folder, so the list saved by OK is written there and
    // removed with it.
    const std::string data = root.path().toStdString() + "/kdraw_dialogs_testUserData/";
    QDir().mkpath(QString::fromStdString(data));
    CAppPreferences p;
    ASSERT_TRUE(SetUserDataPath(p, data.c_str()));
    const std::string filters = root.path().toStdString() + "/filters";
    QDir().mkpath(QString::fromStdString(filters));
    // One file with two "#@gui" filter entries, Flat and Plain. Plug-ins are counted by entry and
    // not by file, hence the rise of 2 expected below.
    std::ofstream(filters + "/two.gmic") << "#@gui Flat : t_flat\n#@gui : Grey = int(50,0,255)\nt_flat :\n  f $1\n"
                                         << "#@gui Plain : t_plain\nt_plain :\n  - 1 cut 0,255\n";
    std::vector<std::string> messages;
    kvSetMessageBoxAnswerer([&](HWND, const char* t, const char*, UINT) {
        messages.emplace_back(t ? t : "");
        return IDOK;
    });
    // With all three at -1, after could not equal before + 2, so the test fails if the callback
    // never fills them.
    int before = -1, after = -1, again = -1;
    CPreferencesSheet sheet(nullptr, 3, &p);
    runSheet(sheet, [&](HWND s) {
        CPluginsPreferencesPage& page = sheet.m_PluginsPage;
        // The plug-in count is read as a starting value, so folders listed already do not disturb
        // the test.
        before = std::atoi(text(prefItem(page, 1655)).c_str());
        chooseFolder(filters, nullptr, nullptr);
        ::SendMessageA(prefItem(page, 1654), BM_CLICK, 0, 0);
        after = std::atoi(text(prefItem(page, 1655)).c_str());
        // The same folder again: already listed.
        chooseFolder(filters, nullptr, nullptr);
        ::SendMessageA(prefItem(page, 1654), BM_CLICK, 0, 0);
        // The refused folder must not be counted twice.
        again = std::atoi(text(prefItem(page, 1655)).c_str());
        kvShellSetFileDialogAnswerer({});
        ::PostMessageA(s, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(after, before + 2);
    EXPECT_EQ(again, after);
    // Just one message: the first addition was silent, and only the repeated one was refused.
    EXPECT_EQ(messages, std::vector<std::string>{"This folder is already in the list of folders or it's subfolder of "
                                                 "other folder in the list."});
    // Saved on OK into the user data folder's list file.
    char list[MAX_PATH] = {};
    // Asks for the list file's path from the same record, so it points into the temporary user
    // data folder.
    ASSERT_TRUE(UserDataGetPath(p, USERDATA_PLUGINS, list, sizeof list));
    EXPECT_TRUE(QFile::exists(QString::fromLatin1(list)));
}

} // namespace
