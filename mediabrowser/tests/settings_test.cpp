// The settings sheet's cache page (limits shown, checked against their
// ranges, the cache emptied) and the slide-show dialog's settings.
#include "browser_test_env.h"

#include "browser_state.h"
#include "media_file.h"
#include "res/resource.h"
#include "settings_dialogs.h"

#include "galleries/thumb_cache.h"
#include "win/user_testing.h"

#include <fstream>
#include <string>
#include <vector>

using namespace kme;

namespace {

std::string itemText(HWND dialog, int id)
{
    char text[512] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

CString rangeText(int low, int high)
{
    CString format, text;
    format.LoadString(IDS_NUMBER_RANGE);
    text.Format(format, low, high);
    return text;
}

class Settings : public kmetest::BrowserWindow {
protected:
    void SetUp() override
    {
        kmetest::BrowserWindow::SetUp();
        MediaCacheStart(nullptr);
        ASSERT_TRUE(ThumbCacheIsOpen());
        kvSetMessageBoxAnswerer([this](HWND, const char* t, const char*, UINT type) {
            boxes.push_back(std::string(t ? t : "") + ((type & MB_ICONMASK) == MB_ICONINFORMATION ? " (i)" : ""));
            return IDOK;
        });
    }
    void TearDown() override
    {
        kvSetMessageBoxAnswerer(nullptr);
        MediaCacheStop();
        kmetest::BrowserWindow::TearDown();
    }
    std::vector<std::string> boxes;
};

TEST_F(Settings, TheCachePageShowsTheLimitsAndTakesOnlyValuesInTheirRanges)
{
    ThumbCacheSetSizeLimit(123 * 1024 + 1000);
    ThumbCacheSetMaxEntries(777);
    CDlgSetupSheet sheet(frame);
    ASSERT_EQ(sheet.GetPageCount(), 1) << "the cache page alone";
    ASSERT_TRUE(sheet.Create(frame));
    HWND page = sheet.m_cache.m_hWnd;
    ASSERT_TRUE(page);
    EXPECT_EQ(itemText(page, IDC_CACHE_SIZE), "123");
    EXPECT_EQ(itemText(page, IDC_CACHE_COUNT), "777");
    EXPECT_EQ(itemText(page, IDC_CACHE_PATH), ThumbCacheGetPath());
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(page, IDC_CACHE_PICTURE_PLACE)));
    EXPECT_TRUE(sheet.m_cache.m_picture.m_hWnd && sheet.m_cache.m_picture.Image() != 0) << "the strip's picture";
    kmetest::screenshot(sheet.m_hWnd, "kmexplorer_settings_cache");

    const CString sizeRange = rangeText(10, 500), countRange = rangeText(50, 10000);
    struct Case {
        const char *size, *count;
        bool taken;
        int sizeAfter, countAfter;
        CString message;
        int focus;
    } cases[] = {
        {"9", "100", false, 123 * 1024 + 1000, 777, sizeRange, IDC_CACHE_SIZE},
        {"501", "100", false, 123 * 1024 + 1000, 777, sizeRange, IDC_CACHE_SIZE},
        {"", "100", false, 123 * 1024 + 1000, 777, sizeRange, IDC_CACHE_SIZE},
        {"10", "49", false, 10 * 1024, 777, countRange, IDC_CACHE_COUNT},
        {"500", "10000", true, 500 * 1024, 10000, "", 0},
        {"10", "50", true, 10 * 1024, 50, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " KB, " + c.count);
        boxes.clear();
        ::SetDlgItemTextA(page, IDC_CACHE_SIZE, c.size);
        ::SetDlgItemTextA(page, IDC_CACHE_COUNT, c.count);
        EXPECT_EQ(sheet.m_cache.OnApply(), c.taken ? TRUE : FALSE);
        EXPECT_EQ(ThumbCacheGetSizeLimit(), c.sizeAfter);
        EXPECT_EQ(ThumbCacheGetMaxEntries(), c.countAfter);
        if (c.taken) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(kme::Settings().cacheAddFileSize, c.sizeAfter) << "kept for a cache made later";
            EXPECT_EQ(kme::Settings().cacheMaxRecords, c.countAfter);
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{c.message.str() + " (i)"});
            EXPECT_EQ(::GetFocus(), ::GetDlgItem(page, c.focus));
        }
    }

    // Clear empties the cache and is spent until the sheet comes again.
    const std::string photo = kmetest::home() + "/cached.bin";
    {
        std::ofstream(photo) << "x";
    }
    std::string key;
    ThumbTime time = 0;
    ASSERT_TRUE(ThumbCacheKeyOf(photo.c_str(), &key, &time));
    ASSERT_TRUE(ThumbCacheWrite(key.c_str(), time, "thumb", 5));
    ASSERT_GT(ThumbCacheCountEntries(), 0);
    HWND clear = ::GetDlgItem(page, IDC_CACHE_CLEAR);
    ASSERT_TRUE(::IsWindowEnabled(clear));
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_CACHE_CLEAR, BN_CLICKED), LPARAM(clear));
    EXPECT_EQ(ThumbCacheCountEntries(), 0);
    EXPECT_FALSE(::IsWindowEnabled(clear));
    sheet.DestroyWindow();
}

// The dialog shows the five settings, and writes them back on OK only.
TEST_F(Settings, TheSlideShowDialogShowsItsSettingsAndWritesThemOnOkOnly)
{
    struct Case {
        const char* what;
        int seconds, cycle, name, files, manual;
        int checkedFiles;
        std::vector<int> clicks; // buttons clicked before the answer
        const char* typed;       // the time typed, or null
        int answer;
        int after[5]; // seconds, cycle, name, files, manual
        bool timeEnabledAtStart, timeEnabledAfterClicks;
    } cases[] = {
        {"another files value shows all files and goes back as 0",
         7,
         0,
         1,
         5,
         1,
         IDC_SLIDE_ALL,
         {},
         nullptr,
         IDOK,
         {7, 0, 1, 0, 1},
         false,
         false},
        {"timed, the subfolders, cycle on, name off",
         5,
         0,
         1,
         0,
         1,
         IDC_SLIDE_ALL,
         {IDC_SLIDE_TIMED, IDC_SLIDE_SUBFOLDERS, IDC_SLIDE_CYCLE, IDC_SLIDE_FILE_NAME},
         "12",
         IDOK,
         {12, 1, 0, 1, 0},
         false,
         true},
        {"the selected files, by hand",
         3,
         1,
         0,
         2,
         0,
         IDC_SLIDE_SELECTED,
         {IDC_SLIDE_MANUAL},
         nullptr,
         IDOK,
         {3, 1, 0, 2, 1},
         true,
         false},
        {"cancel keeps everything",
         3,
         1,
         0,
         1,
         0,
         IDC_SLIDE_SUBFOLDERS,
         {IDC_SLIDE_SELECTED, IDC_SLIDE_MANUAL},
         "40",
         IDCANCEL,
         {3, 1, 0, 1, 0},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int v[5] = {c.seconds, c.cycle, c.name, c.files, c.manual};
        int checked = 0;
        bool timeEnabled = false, timeEnabledAfterClicks = false;
        std::string shownTime;
        kmetest::whenModal([&](HWND dialog) {
            for (int id : {IDC_SLIDE_ALL, IDC_SLIDE_SUBFOLDERS, IDC_SLIDE_SELECTED})
                if (::IsDlgButtonChecked(dialog, id) == BST_CHECKED) checked = checked ? -1 : id;
            timeEnabled = ::IsWindowEnabled(::GetDlgItem(dialog, IDC_SLIDE_TIME));
            shownTime = itemText(dialog, IDC_SLIDE_TIME);
            if (c.what == std::string(cases[0].what)) kmetest::screenshot(dialog, "kmexplorer_slide_show");
            for (int id : c.clicks) ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
            timeEnabledAfterClicks = ::IsWindowEnabled(::GetDlgItem(dialog, IDC_SLIDE_TIME));
            if (c.typed) ::SetDlgItemTextA(dialog, IDC_SLIDE_TIME, c.typed);
            ::PostMessageA(dialog, WM_COMMAND, c.answer, 0);
        });
        CSlideShowDlg dlg(&v[0], &v[1], &v[2], &v[3], &v[4], frame);
        EXPECT_EQ(dlg.DoModal(), c.answer);
        EXPECT_EQ(checked, c.checkedFiles) << "exactly one of the three";
        EXPECT_EQ(shownTime, std::to_string(c.seconds));
        EXPECT_EQ(timeEnabled, c.timeEnabledAtStart) << "the time only for timed shows";
        EXPECT_EQ(timeEnabledAfterClicks, c.timeEnabledAfterClicks) << "by hand disables the time, timed enables it";
        EXPECT_EQ(std::vector<int>(v, v + 5), std::vector<int>(c.after, c.after + 5));
    }
}

} // namespace
