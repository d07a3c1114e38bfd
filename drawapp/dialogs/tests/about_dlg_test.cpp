// The About box: the version line from the version library's object, the
// notices behind their button.
#include "dialogs_env.h"

#include "dialogs/about_dlg.h"

#include <gtest/gtest.h>

#include <string>

using namespace dlgtest;

// Reads the version straight from the dialog class, then runs the dialog and checks that its line
// shows the same build and that the button opens the notices.
TEST(AboutBox, TheVersionLineComesFromTheVersionObject)
{
    ASSERT_TRUE(started());
    int major = 0, minor = 0;
    CString build;
    CAboutDlg::ReadVersion(&major, &minor, &build);
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 0);
    EXPECT_STRNE(static_cast<const char*>(build), "----") << "the version library answered";
    CAboutDlg dlg(nullptr);
    std::string line;
    bool notices = false;
    const INT_PTR result = runModal(dlg, [&](CDialog& d) {
        line = text(item(d, 1099));
        EXPECT_TRUE(screenshot(d.m_hWnd, "about_dialog"));
        // The popup's answer is set up before the click is posted. The posted messages keep their
        // order, so the notices open first and the last IDOK closes the About box.
        onNextPopup(d.m_hWnd, [&](HWND popup) {
            notices = true;
            ::PostMessageA(popup, WM_COMMAND, IDOK, 0);
        });
        ::SetCursorPos(40, 40);
        ::PostMessageA(item(d, 1141), BM_CLICK, 0, 0);
        ::PostMessageA(d.m_hWnd, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(line, "version 4.0 (Build " + std::string(static_cast<const char*>(build)) + ")");
    EXPECT_TRUE(notices);
}
