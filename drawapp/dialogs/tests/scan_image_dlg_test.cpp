// The Scan Image dialog over the scanner library's test devices (in a
// private configuration folder): the default source shown, another chosen
// through the session's source list, the flag written back on Scan only.
#include "dialogs_env.h"

#include "dialogs/scan_image_dlg.h"
#include "scan/twain_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "win/sync.h"

using namespace dlgtest;

namespace {

constexpr int kSourceEdit = 1628, kSelectSource = 1629, kShowUICheck = 1630;
constexpr int kSourceList = 3410; // the session's list of devices
constexpr UINT kImageMessage = 20314;

// The source field once the devices were looked up (off the dialog's
// thread, "looking for scanners..." until then); the choices then enabled.
std::string lookedUpSource(CDialog& d)
{
    for (int i = 0; i < 2000 && text(item(d, kSourceEdit)) == "looking for scanners..."; ++i) {
        drain();
        ::Sleep(5);
    }
    EXPECT_TRUE(::IsWindowEnabled(item(d, IDOK)));
    EXPECT_TRUE(::IsWindowEnabled(item(d, kSelectSource)));
    return text(item(d, kSourceEdit));
}

class ScanImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        const std::string dir = scratch() + "/sane";
        ::mkdir(dir.c_str(), 0700);
        std::ofstream(dir + "/dll.conf") << "test\n";
        std::ofstream(dir + "/test.conf") << "number_of_devices 2\n";
        ::setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
        AfxGetApp()->WriteProfileString("Scanner", "Source", "");
    }
};

TEST_F(ScanImage, ShowsTheDefaultSourceAndWritesTheFlagOnScanOnly)
{
    const struct {
        int showUI;
        bool scan;
        int after;
    } cases[] = {{1, true, 0}, {0, true, 1}, {1, false, 1}};
    for (const auto& c : cases) {
        CTwainSession session(kImageMessage);
        int showUI = c.showUI;
        CScanImageDlg dlg(nullptr, &session, &showUI);
        const INT_PTR result = runModal(dlg, [&](CDialog& d) {
            EXPECT_EQ(lookedUpSource(d), "test:0");
            EXPECT_EQ(isChecked(item(d, kShowUICheck)), c.showUI == 1);
            if (c.showUI && c.scan) EXPECT_TRUE(screenshot(d.m_hWnd, "scan_image_dialog"));
            ::SendMessageA(item(d, kShowUICheck), BM_CLICK, 0, 0);
            if (c.scan)
                d.PostMessage(WM_COMMAND, IDOK);
            else
                pressEscape();
        });
        EXPECT_EQ(result, c.scan ? IDOK : IDCANCEL);
        EXPECT_EQ(showUI, c.after) << c.showUI << c.scan;
        EXPECT_EQ(session.GetState(), 1) << "asking leaves the session as it was";
    }
}

TEST_F(ScanImage, SelectSourceShowsTheChosenDeviceAndACancelledChoiceKeepsTheShownOne)
{
    CTwainSession session(kImageMessage);
    int showUI = 1;
    CScanImageDlg dlg(nullptr, &session, &showUI);
    runModal(dlg, [&](CDialog& d) {
        EXPECT_EQ(lookedUpSource(d), "test:0");
        onNextPopup(d.m_hWnd, [](HWND list) {
            EXPECT_EQ(::SendDlgItemMessageA(list, kSourceList, LB_GETCOUNT, 0, 0), 2);
            ::SendDlgItemMessageA(list, kSourceList, LB_SETCURSEL, 1, 0);
            ::PostMessageA(list, WM_COMMAND, IDOK, 0);
        });
        ::SendMessageA(item(d, kSelectSource), BM_CLICK, 0, 0);
        EXPECT_EQ(text(item(d, kSourceEdit)), "test:1");
        onNextPopup(d.m_hWnd, [](HWND list) {
            ::SendDlgItemMessageA(list, kSourceList, LB_SETCURSEL, 0, 0);
            ::PostMessageA(list, WM_COMMAND, IDCANCEL, 0);
        });
        ::SendMessageA(item(d, kSelectSource), BM_CLICK, 0, 0);
        EXPECT_EQ(text(item(d, kSourceEdit)), "test:1");
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
    // The choice is the default of the next session.
    CTwainSession next(kImageMessage);
    CString name;
    EXPECT_TRUE(next.SelectSource(nullptr, name, FALSE));
    EXPECT_STREQ(name, "test:1");
}

} // namespace
