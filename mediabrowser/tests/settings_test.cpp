// The settings sheet's cache page (limits shown, checked against their
// ranges, the cache emptied), the slide-show dialog's settings and the
// file-type dialog.
#include "browser_test_env.h"

#include "browser_state.h"
#include "filter_dialog.h"
#include "filter_view.h"
#include "folder_listing.h"
#include "media_file.h"
#include "res/resource.h"
#include "settings_dialogs.h"

#include "thumbcache/thumb_cache.h"
#include "win/module.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <filesystem>
#include <fstream>
#include <QColor>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <sys/stat.h>
#include <utime.h>
#include <string>
#include <vector>

using namespace kme;

namespace {

std::string itemText(HWND dialog, int id)
{
    // Zeroed, so a control without text gives an empty string; a text longer than 511 characters
    // is cut.
    char text[512] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

CString rangeText(int low, int high)
{
    // Built from the same resource string as the page's message, so the comparison does not depend
    // on the wording.
    CString format, text;
    format.LoadString(IDS_NUMBER_RANGE);
    text.Format(format, low, high);
    return text;
}

// Inside these tests the fixture's name hides the function of the same name, which is why the
// program's settings are written kme::Settings().
class Settings : public kmetest::BrowserWindow {
protected:
    void SetUp() override
    {
        kmetest::BrowserWindow::SetUp();
        // The strip's pictures come from the program folder (another test
        // may have pointed it elsewhere).
        State().programFolder = std::string(kvModuleFolder()) + "/";
        MediaCacheStart(nullptr);
        ASSERT_TRUE(ThumbCacheIsOpen());
        // Answers each message box at once with OK, so no test waits for a person. The lambda
        // holds the fixture's pointer and must be removed before the fixture goes, as TearDown
        // does first.
        kvSetMessageBoxAnswerer([this](HWND, const char* t, const char*, UINT type) {
            // Text and icon are kept as one string: a box with the information icon ends in "
            // (i)", and a null text counts as empty.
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
    // The boxes shown since the last clear, in their order.
    std::vector<std::string> boxes;
};

TEST_F(Settings, TheCachePageShowsTheLimitsAndTakesOnlyValuesInTheirRanges)
{
    // The limit is kept in bytes and shown in whole KB: 126952 / 1024 gives 123, and 1000 bytes
    // are left over. A refused page that still wrote its field back would lose that rest, which
    // the first three cases would notice.
    ThumbCacheSetSizeLimit(123 * 1024 + 1000);
    ThumbCacheSetMaxEntries(777);
    CDlgSetupSheet sheet(frame);
    ASSERT_EQ(sheet.GetPageCount(), 1) << "the cache page alone";
    // Created without a modal loop, so the test can work the page directly; it must therefore
    // destroy the sheet itself at the end.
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
    // The size is typed in KB but sizeAfter is in bytes. The message and the focus matter only for
    // refused values.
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
    // The limits are not reset between the cases. In the fourth, "10" is a good size and "49" a
    // bad count: the size is stored as 10240 before the count is refused, and the count stays 777
    // from the start.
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
            // Exactly one box: the page stops at the first bad field and does not complain about
            // the other.
            EXPECT_EQ(boxes, std::vector<std::string>{c.message.str() + " (i)"});
            EXPECT_EQ(::GetFocus(), ::GetDlgItem(page, c.focus));
        }
    }

    // Clear empties the cache and is spent until the sheet comes again.
    const std::string photo = kmetest::home() + "/cached.bin";
    {
        // The temporary stream closes at the end of the statement, so the file exists with its
        // byte when its key is asked for.
        std::ofstream(photo) << "x";
    }
    std::string key;
    ThumbTime time = 0;
    ASSERT_TRUE(ThumbCacheKeyOf(photo.c_str(), &key, &time));
    ASSERT_TRUE(ThumbCacheWrite(key.c_str(), time, "thumb", 5));
    // Without an entry to begin with, the count of 0 after the click would prove nothing.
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
        // The same order as the array v below, so the two can be compared whole.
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
        // The dialog gets pointers into this array and writes through them, so a cancelled dialog
        // must leave these values as they are.
        int v[5] = {c.seconds, c.cycle, c.name, c.files, c.manual};
        int checked = 0;
        bool timeEnabled = false, timeEnabledAfterClicks = false;
        std::string shownTime;
        // Set before DoModal, which does not return until the dialog has been answered. The answer
        // is posted as the last step, so the dialog closes only after this function has finished
        // reading it.
        kmetest::whenModal([&](HWND dialog) {
            // Holds the id of the one checked button. A second checked one turns it into -1, which
            // matches no expected id, and none leaves 0.
            for (int id : {IDC_SLIDE_ALL, IDC_SLIDE_SUBFOLDERS, IDC_SLIDE_SELECTED})
                if (::IsDlgButtonChecked(dialog, id) == BST_CHECKED) checked = checked ? -1 : id;
            timeEnabled = ::IsWindowEnabled(::GetDlgItem(dialog, IDC_SLIDE_TIME));
            shownTime = itemText(dialog, IDC_SLIDE_TIME);
            if (c.what == std::string(cases[0].what)) kmetest::screenshot(dialog, "kmexplorer_slide_show");
            // BM_CLICK acts like a user's click: the button changes its check and tells the
            // dialog, which then enables or disables the time.
            for (int id : c.clicks) ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
            timeEnabledAfterClicks = ::IsWindowEnabled(::GetDlgItem(dialog, IDC_SLIDE_TIME));
            // The text is set even where the field is disabled, as in the cancelled case; its "40"
            // must not reach the settings.
            if (c.typed) ::SetDlgItemTextA(dialog, IDC_SLIDE_TIME, c.typed);
            ::PostMessageA(dialog, WM_COMMAND, c.answer, 0);
        });
        CSlideShowDlg dlg(&v[0], &v[1], &v[2], &v[3], &v[4], frame);
        EXPECT_EQ(dlg.DoModal(), c.answer);
        EXPECT_EQ(checked, c.checkedFiles) << "exactly one of the three";
        EXPECT_EQ(shownTime, std::to_string(c.seconds));
        EXPECT_EQ(timeEnabled, c.timeEnabledAtStart) << "the time only for timed shows";
        EXPECT_EQ(timeEnabledAfterClicks, c.timeEnabledAfterClicks) << "by hand disables the time, timed enables it";
        // The files value is 0 for all, 1 for the subfolders and 2 for the selected ones; the 5 of
        // the first case is shown as all and comes back as 0. In the timed case {5, 0, 1, 0, 1}
        // becomes {12, 1, 0, 1, 0}.
        EXPECT_EQ(std::vector<int>(v, v + 5), std::vector<int>(c.after, c.after + 5));
    }
}

// The dialog's lines and boxes as a person sees them.
struct FilterSeen {
    std::vector<int> lines; // the check of each line
    int groups[4];          // pictures, drawings, animations, sounds
    bool listEnabled;
    bool operator==(const FilterSeen&) const = default;
};

// Reads the live controls, so it has to be called while the dialog is open. The lines come from
// the dialog object, the boxes from its window.
FilterSeen seeFilter(HWND dialog, CKFilterDlg& dlg)
{
    FilterSeen s{};
    for (int i = 0; i < dlg.m_list.GetCount(); ++i) s.lines.push_back(dlg.m_list.GetCheck(i));
    const int boxes[4] = {IDC_FILTER_PICTURES, IDC_FILTER_DRAWINGS, IDC_FILTER_MOTION, IDC_FILTER_SOUNDS};
    // Only a full check counts as 1; a cleared or a half-set box gives 0.
    for (int i = 0; i < 4; ++i) s.groups[i] = ::IsDlgButtonChecked(dialog, boxes[i]) == BST_CHECKED;
    s.listEnabled = ::IsWindowEnabled(::GetDlgItem(dialog, IDC_FILTER_TYPES)) != FALSE;
    return s;
}

// The pointer's events as the toolkit gives them, at a point of the
// window's client area.
void pointer(HWND window, QEvent::Type type, CPoint at)
{
    QWidget* top = kvWidgetOfWindow(window);
    ASSERT_TRUE(top);
    // A scroll area takes its mouse input at the viewport, so the event goes there when the window
    // holds one, with the point mapped to the viewport's coordinates.
    auto* area = top->findChild<QAbstractScrollArea*>();
    QWidget* target = area ? area->viewport() : top;
    const QPointF local = target->mapFrom(top, QPoint(at.x, at.y));
    // The held buttons must fit the event: after a release the left one is no longer down, during
    // a press or double click it is.
    QMouseEvent e(type, local, target->mapToGlobal(local), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // Delivered at once and not queued, so the event can live on the stack.
    QApplication::sendEvent(target, &e);
}

void click(HWND dialog, int id)
{
    ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// Lines by kind, group boxes that check or clear a whole kind, Check All,
// every file, and OK or Cancel.
TEST_F(Settings, TheFileTypeDialogEditsTheLinesByKindOrListsEveryFile)
{
    // Each entry holds its code, its check and its kind. With two pictures, the kind's box can be
    // tested with just one of them checked.
    const FilterEntry start[] = {{2, 1, kGroupBitmap},
                                 {5, 1, kGroupBitmap},
                                 {1001, 1, kGroupVector},
                                 {2001, 0, kGroupMotion},
                                 {3001, 1, kGroupSound}};
    struct Step {
        const char* what;
        std::vector<int> clicks; // buttons; IDC_FILTER_TYPES toggles the first line
        FilterSeen seen;
        int answer;
        std::vector<int> stored; // the table's checks afterwards
        int allFiles, showFolder;
    } steps[] = {
        {"as they were", {}, {{1, 1, 1, 0, 1}, {1, 1, 0, 1}, true}, IDCANCEL, {1, 1, 1, 0, 1}, 0, 1},
        {"pictures off", {IDC_FILTER_PICTURES}, {{0, 0, 1, 0, 1}, {0, 1, 0, 1}, true}, IDOK, {0, 0, 1, 0, 1}, 0, 1},
        {"animations on, one picture line on",
         {IDC_FILTER_MOTION, IDC_FILTER_TYPES},
         {{1, 0, 1, 1, 1}, {0, 1, 1, 1}, true},
         IDOK,
         {1, 0, 1, 1, 1},
         0,
         1},
        {"check all, folders off",
         {IDC_FILTER_CHECK_ALL, IDC_FILTER_FOLDERS},
         {{1, 1, 1, 1, 1}, {1, 1, 1, 1}, true},
         IDOK,
         {1, 1, 1, 1, 1},
         0,
         0},
        {"every file: one checked line, nothing to edit",
         {IDC_FILTER_SOUNDS, IDC_FILTER_ALL_FILES},
         {{1}, {1, 1, 1, 0}, false},
         IDOK,
         {1, 1, 1, 1, 0},
         1,
         0},
        {"cancel keeps it all",
         {IDC_FILTER_ALL_FILES, IDC_FILTER_FOLDERS},
         {{1, 1, 1, 1, 0}, {1, 1, 1, 0}, true},
         IDCANCEL,
         {1, 1, 1, 1, 0},
         1,
         0},
    };
    // One table for all steps, so each dialog starts from what the last OK stored.
    std::vector<FilterEntry> table(start, start + 5);
    kme::Settings().filterAllFiles = 0;
    kme::Settings().showFolder = 1;
    // For example, the second step stores {0, 0, 1, 0, 1}. The third checks the animations and
    // toggles the first line, giving {1, 0, 1, 1, 1}; the pictures box stays off, because one of
    // the two pictures is still unchecked.
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        // The dialog works on the table's own memory, so the vector must not grow or go away while
        // the dialog lives.
        CKFilterDlg dlg(frame, table.data(), int(table.size()));
        FilterSeen seen{};
        kmetest::whenModal([&](HWND dialog) {
            for (int id : st.clicks) {
                if (id != IDC_FILTER_TYPES) {
                    click(dialog, id);
                    continue;
                }
                // A line's box toggled: the list tells its parent.
                dlg.m_list.SetCheck(0, dlg.m_list.GetCheck(0) ? 0 : 1);
                ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_FILTER_TYPES, CLBN_CHKCHANGE),
                               LPARAM(dlg.m_list.m_hWnd));
            }
            // Read before the answer is posted, because the lines are gone once the dialog closes.
            // With every file listed there is one line, while the table still keeps all five
            // checks.
            seen = seeFilter(dialog, dlg);
            // The loop variable refers to the array element itself, so comparing addresses picks
            // out the third step.
            if (&st == &steps[2]) kmetest::screenshot(dialog, "kmexplorer_file_types");
            ::PostMessageA(dialog, WM_COMMAND, st.answer, 0);
        });
        EXPECT_EQ(dlg.DoModal(), st.answer);
        EXPECT_EQ(seen.lines, st.seen.lines);
        // Copied into vectors because plain arrays would compare by address; a mismatch also
        // prints the values.
        EXPECT_EQ(std::vector<int>(seen.groups, seen.groups + 4), std::vector<int>(st.seen.groups, st.seen.groups + 4));
        EXPECT_EQ(seen.listEnabled, st.seen.listEnabled);
        std::vector<int> stored;
        for (const FilterEntry& e : table) stored.push_back(e.checked);
        EXPECT_EQ(stored, st.stored);
        EXPECT_EQ(kme::Settings().filterAllFiles, st.allFiles);
        EXPECT_EQ(kme::Settings().showFolder, st.showFolder);
    }
    // These settings outlive the test and are put back for the next one.
    kme::Settings().filterAllFiles = 0;
    kme::Settings().showFolder = 1;
}

// A double click on a line's name changes its check (the group marks follow
// from the list's next paint); on its box only the press changes it.
TEST_F(Settings, ADoubleClickOnALinesNameTogglesItAndOnItsBoxOnlyThePressDoes)
{
    const FilterEntry start[] = {
        {2, 1, kGroupBitmap}, {5, 1, kGroupBitmap}, {2001, 0, kGroupMotion}, {3001, 1, kGroupSound}};
    const struct {
        const char* what;
        int line;
        bool onBox;
        std::vector<int> lines;
        int picturesBox, motionBox;
    } cases[] = {
        {"a checked picture's name", 0, false, {0, 1, 0, 1}, 0, 0},
        {"a checked picture's box", 0, true, {0, 1, 0, 1}, 0, 0},
        {"an unchecked animation's name", 2, false, {1, 1, 1, 1}, 1, 1},
        {"an unchecked animation's box", 2, true, {1, 1, 1, 1}, 1, 1},
    };
    kme::Settings().filterAllFiles = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new table for each case, so a toggle in one does not change the start of the next.
        std::vector<FilterEntry> table(start, start + 4);
        CKFilterDlg dlg(frame, table.data(), int(table.size()));
        FilterSeen seen{};
        kmetest::whenModal([&](HWND dialog) {
            // Lets the list settle before the line's rectangle is asked for.
            kmetest::drain();
            CRect item;
            dlg.m_list.SendMessage(LB_GETITEMRECT, WPARAM(c.line), reinterpret_cast<LPARAM>(&item));
            // 5 pixels from the line's left edge hits the box, 30 pixels hits the name.
            const int x = c.onBox ? item.left + 5 : item.left + 30, y = item.CenterPoint().y;
            // A double click: press, release, double click, release.
            for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                   QEvent::MouseButtonRelease}) {
                // On a name the double click alone toggles, so 1 becomes 0. On a box the first
                // press already does; if the double click toggled too, 1 would go to 0 and back to
                // 1, and the case would fail.
                pointer(dlg.m_list.m_hWnd, t, CPoint(x, y));
                kmetest::drain();
            }
            // The group marks change with a later paint, so the queue is pumped until the pictures
            // box is right, for at most two seconds. Where it is right from the start this returns
            // at once, and the drain below handles what is waiting.
            kmetest::pumpUntil([&] { return ::IsDlgButtonChecked(dialog, IDC_FILTER_PICTURES) == UINT(c.picturesBox); },
                               2000);
            kmetest::drain();
            seen = seeFilter(dialog, dlg);
            ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(seen.lines, c.lines);
        // Clearing one of two pictures clears their box. The animations have a single line, so
        // checking it sets theirs.
        EXPECT_EQ(seen.groups[0], c.picturesBox);
        EXPECT_EQ(seen.groups[2], c.motionBox);
        std::vector<int> stored;
        for (const FilterEntry& e : table) stored.push_back(e.checked);
        EXPECT_EQ(stored, c.lines) << "OK keeps what the lines show";
    }

    // In the pane the lines are not for checking: a double click changes none.
    CKFilterView* view = CKFilterView::Current();
    ASSERT_TRUE(view);
    CFilterCheckListBox& pane = view->List();
    ASSERT_GT(pane.GetCount(), 0);
    const int before = pane.GetCheck(0);
    CRect item;
    pane.SendMessage(LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    // The double click comes without a press before it, so an unchanged line shows that the name's
    // toggle is off in the pane.
    pointer(pane.m_hWnd, QEvent::MouseButtonDblClick, CPoint(item.left + 30, item.CenterPoint().y));
    pointer(pane.m_hWnd, QEvent::MouseButtonRelease, CPoint(item.left + 30, item.CenterPoint().y));
    kmetest::drain();
    EXPECT_EQ(pane.GetCheck(0), before);
}

// The pane's command: the dialog's OK reaches the pane's lines and what the
// listing asks.
TEST_F(Settings, TheFilterPanesCommandAppliesTheDialogToTheListing)
{
    CKFilterView* view = CKFilterView::Current();
    ASSERT_TRUE(view);
    int bitmap = 0;
    // Takes the first picture format that is checked now, so the test does not depend on which
    // formats the pane lists.
    for (int i = 0; i < view->List().Count(); ++i)
        if (view->List().Entries()[i].group == kGroupBitmap && view->List().Entries()[i].checked) {
            bitmap = view->List().Entries()[i].code;
            break;
        }
    ASSERT_NE(bitmap, 0) << "a picture format listed";
    ASSERT_TRUE(CKFilterView::IsTypeEnabled(bitmap));
    // Prepared first, because the command below opens the dialog and returns only after it has
    // been closed.
    kmetest::whenModal([](HWND dialog) {
        click(dialog, IDC_FILTER_PICTURES);
        ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    frame->SendMessage(WM_COMMAND, ID_FILTER_DIALOG);
    kmetest::drain();
    EXPECT_FALSE(CKFilterView::IsTypeEnabled(bitmap)) << "pictures no longer listed";
    EXPECT_EQ(view->List().GroupState(kGroupBitmap), 0);
    // The second dialog opens with the pictures off, so the same click now turns them on again.
    // This also shows that the first OK was kept.
    kmetest::whenModal([](HWND dialog) {
        click(dialog, IDC_FILTER_PICTURES);
        ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    frame->SendMessage(WM_COMMAND, ID_FILTER_DIALOG);
    kmetest::drain();
    EXPECT_TRUE(CKFilterView::IsTypeEnabled(bitmap));
}

// The listing: a line per entry with its size (whole past 4 GB), date and
// picture texts, in a new file of the cache folder each time.
TEST_F(Settings, TheFolderListingWritesALinePerEntryIntoANewFileEachTime)
{
    namespace fs = std::filesystem;
    const std::string dir = kmetest::home() + "/Listing";
    // Removes what an earlier run may have left; a folder that is not there is no error.
    fs::remove_all(dir);
    fs::create_directories(dir + "/sub");
    auto sized = [&](const std::string& name, off_t size) {
        const std::string p = dir + "/" + name;
        std::ofstream(p).close();
        // Stretches the empty file to its size without writing the bytes, which keeps the 5 GB
        // file quick to make. A failure is only noted, because the fatal assertions cannot be used
        // in a function that returns a value.
        EXPECT_EQ(::truncate(p.c_str(), size), 0);
        // 5 March 2001, 9:07 local time.
        struct tm when {};
        // Years count from 1900 and months from 0, so 101 and 2 mean March 2001.
        when.tm_year = 101;
        when.tm_mon = 2;
        when.tm_mday = 5;
        when.tm_hour = 9;
        when.tm_min = 7;
        // Leaves it to mktime whether summer time applies, so the hour stays 9 in the local zone.
        when.tm_isdst = -1;
        const utimbuf times{std::mktime(&when), std::mktime(&when)};
        EXPECT_EQ(::utime(p.c_str(), &times), 0);
        return p;
    };
    // 5368709120 is 5 * 1024^3, past the 4294967296 that 32 bits can count. A size cut to 32 bits
    // would be listed as 1,073,741,824.
    const std::string big = sized("big.bin", 1234567), huge = sized("huge.bin", 5368709120LL);
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(QColor(10, 200, 30));
    ASSERT_TRUE(photo.save(QString::fromStdString(dir + "/photo.png")));
    const std::vector<ListingEntry> entries = {{dir + "/sub", "sub", true},
                                               {big, "big.bin", false},
                                               {huge, "huge.bin", false},
                                               {dir + "/photo.png", "photo.png", false}};
    const std::string first = WriteFolderListing(entries), second = WriteFolderListing(entries);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second) << "a file of its own each time";
    // The listing's folder with the cache file's name added must give the cache's own path, so
    // both lie in the same folder.
    EXPECT_EQ(fs::path(first).parent_path().string() + "/kmecache.dat", ThumbCacheGetPath()) << "the cache folder";
    EXPECT_EQ(fs::path(first).extension(), ".txt");
    struct stat st {};
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    // The mask leaves the permission bits alone; 0600 lets the owner read and write and nobody
    // else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Opened as binary and split at the line feed only, so each line keeps its carriage return and
    // the comparisons below check the line ends too.
    std::ifstream in(first, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line, '\n');) lines.push_back(line);
    // The picture's time is that of this run, so its date text cannot be written out here.
    const std::string photoDate = MakeFileInfoTexts(dir + "/photo.png").date;
    // Two heading lines and four entries; checked fatally because the lines are indexed below.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Name\tSize\tDate\tDimensions\r");
    EXPECT_EQ(lines[1], " --------\t --------\t --------\t --------\r");
    // rfind from position 0 finds the text only at the very start. The rest of the line holds the
    // folder's date, which changes with each run.
    EXPECT_EQ(lines[2].rfind("[sub]\t\t", 0), 0u) << "a folder: in brackets, no size";
    // Day, month, hour and minute have no leading zeros. The picture column is empty, but its tab
    // is still written.
    EXPECT_EQ(lines[3], "big.bin\t1,234,567 B\t5.3.2001 9:7\t\t\r");
    EXPECT_EQ(lines[4], "huge.bin\t5,368,709,120 B\t5.3.2001 9:7\t\t\r") << "the whole size";
    EXPECT_EQ(lines[5], "photo.png\t" + MakeFileInfoTexts(dir + "/photo.png").size + "\t" + photoDate +
                            "\t640 x 480 x 24 (true colour)\t\r");
    EXPECT_EQ(WriteFolderListing({}), "") << "nothing listed, nothing written";
    // The listings stay behind after the call, so the test deletes the two it had made.
    fs::remove(first);
    fs::remove(second);
}

} // namespace
