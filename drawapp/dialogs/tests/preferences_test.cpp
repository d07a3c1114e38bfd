// The preferences sheet over a record: pages never shown write nothing,
// the DPI edit follows its radio button but keeps its value, the text page's
// default, and the plug-in folder list's buttons.
#include "dialogs_env.h"

#include "dialogs/preferences_sheet.h"

#include "shell/preferences.h"
#include "win/user_testing.h"

#include <gtest/gtest.h>

#include <string>

using namespace dlgtest;

namespace {

HWND prefItem(CPropertyPage& page, int id)
{
    return ::GetDlgItem(page.m_hWnd, id);
}

class Preferences : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(started()); }
    void TearDown() override { kvSetMessageBoxAnswerer({}); }
};

TEST_F(Preferences, OpenedOnPlugInsAndOkdItLeavesTheOtherPagesFields)
{
    CAppPreferences p;
    p.m_nRightMouseButton = 1;
    p.m_nClipUserDPI = 777;
    p.m_bTextScreenCurves = TRUE;
    p.m_strTextPreview = "kept";
    CPreferencesSheet sheet(nullptr, 3, &p);
    EXPECT_EQ(runSheet(sheet,
                       [&](HWND s) {
                           EXPECT_EQ(text(s), "Preferences");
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
        CAppPreferences p;
        p.m_nRightMouseButton = 2;
        p.m_nCurMove = 1000;
        p.m_strUserDataPath = "/tmp/somewhere/kdrawUserData/";
        CPreferencesSheet sheet(nullptr, 0, &p);
        runSheet(sheet, [&](HWND s) {
            CMainPreferencesPage& page = sheet.m_GeneralPage;
            EXPECT_TRUE(isChecked(prefItem(page, 1661)));
            EXPECT_EQ(text(prefItem(page, 1662)), "/tmp/somewhere/kdrawUserData/");
            EXPECT_FALSE(::IsWindowEnabled(prefItem(page, 1662)));
            EXPECT_EQ(page.m_MoveEdit.GetValue(), 1000);
            if (button == IDOK) EXPECT_TRUE(screenshot(s, "preferences_general"));
            ::SendMessageA(prefItem(page, 1659), BM_CLICK, 0, 0);
            ::SendMessageA(prefItem(page, 1649), BM_CLICK, 0, 0);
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
    p.m_nClipDPI = 2;
    p.m_nClipUserDPI = 600;
    CPreferencesSheet sheet(nullptr, 1, &p);
    runSheet(sheet, [&](HWND s) {
        CClipboardPreferencesPage& page = sheet.m_ClipboardPage;
        EXPECT_TRUE(::IsWindowEnabled(prefItem(page, 1642)));
        EXPECT_TRUE(isChecked(prefItem(page, 1648)));
        EXPECT_FALSE(::IsWindowEnabled(prefItem(page, 1648)));
        EXPECT_TRUE(screenshot(s, "preferences_clipboard"));
        for (const int radio : {1639, 1638}) {
            ::SendMessageA(prefItem(page, radio), BM_CLICK, 0, 0);
            EXPECT_FALSE(::IsWindowEnabled(prefItem(page, 1642))) << radio;
            EXPECT_FALSE(::IsWindowEnabled(prefItem(page, 1645))) << radio;
        }
        ::PostMessageA(s, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(p.m_nClipDPI, 1);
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
        EXPECT_EQ(text(prefItem(page, 4006)), "AaBbCcDdEeFfGgHh");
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
    kvSetMessageBoxAnswerer([&](HWND, const char* t, const char*, UINT) {
        asked.emplace_back(t ? t : "");
        return IDNO;
    });
    CPreferencesSheet sheet(nullptr, 3, &p);
    runSheet(sheet, [&](HWND s) {
        CPluginsPreferencesPage& page = sheet.m_PluginsPage;
        ASSERT_NE(page.m_hList, nullptr);
        HWND list = prefItem(page, 1656);
        const LRESULT folders = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
        const std::string count = text(prefItem(page, 1655));
        EXPECT_FALSE(::IsWindowEnabled(prefItem(page, 4011)));
        ::SendMessageA(prefItem(page, 4011), BM_CLICK, 0, 0);
        ::SendMessageA(prefItem(page, 1657), BM_CLICK, 0, 0);
        EXPECT_EQ(asked, std::vector<std::string>{"Do you really want to remove all folders from the list?"});
        EXPECT_EQ(::SendMessageA(list, LB_GETCOUNT, 0, 0), folders);
        EXPECT_EQ(text(prefItem(page, 1655)), count);
        EXPECT_FALSE(page.m_bChanged);
        ::PostMessageA(s, WM_COMMAND, IDCANCEL, 0);
    });
}

} // namespace
