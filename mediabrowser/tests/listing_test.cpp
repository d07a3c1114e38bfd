// A folder listed as people see it: the listing thread's messages and
// counters, the file table's rows, texts, renames and commands, and the
// thumbnail grid's cells, scrolling and keyboard selection, with screenshots
// of the grid in three sizes and of the table.
#include "browser_test_env.h"

#include "common/browser_state.h"
#include "common/file_drag.h"
#include "views/file_table.h"
#include "views/file_view.h"
#include "views/filter_view.h"
#include "document/listing_thread.h"
#include "common/media_file.h"
#include "common/folder_records.h"
#include "res/resource.h"
#include "dialogs/target_folder.h"
#include "views/thumbnails.h"

#include "kv_test_ole_data.h"
#include "mfc/oledata.h"
#include "win/data_object.h"
#include "win/memory.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/shell_namespace.h"
#include "win/shell_testing.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include "gifanim/app_shell.h"
#include "kbl32c.h"
#include "wmf_fixtures.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sys/stat.h>

using namespace kme;
namespace fs = std::filesystem;

namespace {

using Listing = kmetest::BrowserWindow;

// What a window received, in order (recorded on the user-interface thread).
struct Recorder {
    struct Message {
        HWND window;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Messages are kept in the order they reached the watched windows, whichever window it was.
    // The tests cut this list into single listings, so the order is part of what they check.
    std::vector<Message> seen;
    // The procedure each watched window had before, keyed by its handle. One recorder can thus
    // watch several windows: proc forwards through this map and the destructor puts the procedures
    // back from it.
    std::map<HWND, WNDPROC> previous;
    // A window procedure is a plain function and gets no pointer to its recorder, so the live one
    // is found through this static. There is room for one recorder at a time: watch sets it and
    // the destructor clears it.
    static Recorder*& current()
    {
        static Recorder* r = nullptr;
        return r;
    }
    // Notes the message first and forwards it afterwards. A message sent from inside the original
    // handler therefore stands after the one whose handling caused it. WM_COMMAND is recorded
    // whatever its command is, so the tests filter it by wParam.
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        Recorder* r = current();
        if (r && (m == kMsgProgressBegin || m == kMsgProgressStep || m == kMsgProgressEnd || m == kMsgListingDone ||
                  m == kMsgReaderControl || m == WM_COMMAND))
            r->seen.push_back({h, m, w, l});
        return ::CallWindowProcA(r->previous[h], h, m, w, l);
    }
    // Makes this recorder the current one before the procedure is swapped, because proc may be
    // called as soon as the swap is done. Call it once per window: a second call would store proc
    // as its own predecessor, and forwarding would then recurse without end.
    void watch(HWND h)
    {
        current() = this;
        previous[h] = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(&proc)));
    }
    ~Recorder()
    {
        // A test may have destroyed a watched window, so the handle is checked before its
        // procedure is put back.
        for (auto& [h, p] : previous)
            if (::IsWindow(h)) ::SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(p));
        // Cleared last: as long as a window still runs proc, proc needs the recorder to find the
        // procedure to forward to.
        current() = nullptr;
    }
    // Asks whether the message came at least once with exactly this wParam. The window, the lParam
    // and the position in the order play no part.
    bool has(UINT message, WPARAM w) const
    {
        return std::any_of(seen.begin(), seen.end(),
                           [&](const Message& m) { return m.message == message && m.wParam == w; });
    }
};

// A picture with real detail, so that it compresses as photographs do.
void writePhoto(const std::string& path, int width, int height, unsigned seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The caller's seed fixes the grain, so a seed and a size give the same pixels in each run,
    // while another seed gives another picture.
    std::mt19937 random(seed);
    // Red rises from left to right with 0 to 39 of noise, green rises from top to bottom, and blue
    // depends on the seed. The sums are cut to a byte by the mask and may wrap: in a picture 64
    // wide, x = 63 gives 63 * 255 / 64 = 251, and with 39 of noise 290 & 255 = 34.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgb((x * 255 / width + int(random() % 40)) & 255, (y * 255 / height) & 255,
                                int(seed * 50 + random() % 60) & 255));
    // No format is named, so Qt takes it from the extension, which lets one helper write both .jpg
    // and .png files. A failed ASSERT leaves just this helper; the calling test runs on with the
    // failure recorded.
    ASSERT_TRUE(image.save(QString::fromStdString(path), nullptr, 90)) << path;
}

// Sets Ctrl and Shift in the thread's key state, where the code under test looks for them. The
// state stays until it is set again, so callers end with holdKeys(false, false); otherwise the
// next key or click would count as modified.
void holdKeys(bool ctrl, bool shift)
{
    // Filled from the present state first, so that the other 254 keys and the toggles keep theirs.
    // In the two entries changed, 0x80 is the bit that means pressed.
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    ::SetKeyboardState(keys);
}

// What a context menu showed: its items, the bold (default) one, the
// disabled ones and its place on the screen; the item named choose is
// chosen (none: the menu is closed).
struct MenuSeen {
    // Texts in menu order with their ampersands and without separators, so items.size() is the
    // number of commands. A disabled command is in both lists.
    std::vector<std::string> items, disabled;
    std::string bold;
    // Stays at -1, -1 until a menu has been seen. The position is in screen coordinates, as the
    // tests compare it with points put through ClientToScreen.
    QPoint at{-1, -1};
    bool shown = false;
};
// The newest look for a menu; an older one, or one outliving its test, ends.
int& menuLook()
{
    // A running number. A look remembers the value it started with and goes on just while that is
    // still the newest one.
    static int look = 0;
    return look;
}
// Raises the number without starting a look, so a timer still waiting finds itself out of date at
// its next tick. This matters at the end of a test, because the timers hold plain pointers to
// MenuSeen objects on the test's stack.
void endMenuLooks()
{
    ++menuLook();
}

// Looks for the menu every 20 ms from 50 ms on, for up to 10 s: a menu opened
// from a posted message may come after the first look, and one that nobody
// closes holds the test in its loop for ever.
void inspectMenuLater(MenuSeen* seen, const QString& choose, const char* screenshot = nullptr)
{
    // Taking a new number ends the look before it, so two looks never act on the same menu.
    const int look = ++menuLook();
    auto* timer = new QTimer;
    // The count has to outlive this function and to change from inside a lambda whose captures are
    // const, hence a shared counter rather than a captured int.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, look, seen, choose, screenshot] {
        bool found = false;
        // The number is compared before anything else is touched: for an outdated look, seen may
        // point to an object that no longer exists. The same branch is skipped after 500 ticks,
        // and both cases fall through to the timer's end below.
        if (look == menuLook() && ++*tries <= 500) {
            // A popup menu is a top-level widget of its own, so it is found here without knowing
            // which window opened it.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* m = qobject_cast<QMenu*>(w);
                if (!m || !m->isVisible()) continue;
                found = true;
                seen->shown = true;
                seen->at = m->pos();
                if (screenshot)
                    m->grab().save(QString::fromStdString(kmetest::screenshotDir() + "/" + screenshot + ".png"));
                QAction* chosen = nullptr;
                for (QAction* a : m->actions()) {
                    if (a->isSeparator()) continue;
                    seen->items.push_back(a->text().toStdString());
                    if (!a->isEnabled()) seen->disabled.push_back(a->text().toStdString());
                    if (a->font().bold()) seen->bold = a->text().toStdString();
                    // The whole text is compared, ampersand included, so a caller passes "&Delete"
                    // and not "Delete". If nothing matches, the menu is closed without a choice.
                    if (a->text() == choose) chosen = a;
                }
                if (chosen) chosen->trigger();
                m->close();
            }
            // No menu yet: the timer goes on ticking. Once a menu was found, the look is over
            // after this tick, so a second menu needs a new call.
            if (!found) return;
        }
        timer->stop();
        // The timer is still delivering its own signal here, so it may not be deleted on the spot;
        // the event loop does it later.
        timer->deleteLater();
    });
    // The timer is the context object of the single shot, so the shot is dropped if the timer is
    // gone. It starts the 20 ms ticking after 50 ms, and the first look comes one interval after
    // that. The overload has to be named because QTimer::start also exists with an interval.
    timer->setInterval(20);
    QTimer::singleShot(50, timer, qOverload<>(&QTimer::start));
}

} // namespace

// The fixture for a folder on a running browser window. A test makes a folder, fills it, and calls
// show(), which comes back when the listing and the thumbnail reader are at rest; the counters,
// rows and cells can then be compared at once. A row of table() and a node of grid() with the same
// index are the same entry, so the tests select through one and check through the other.
class ListingWindow : public kmetest::BrowserWindow {
protected:
    void TearDown() override
    {
        // The menu timers are retired before the base class takes the window down, so none of them
        // ticks into a test that has ended.
        endMenuLooks();
        kmetest::BrowserWindow::TearDown();
    }
    // A new folder of the test home, shown in the tree.
    std::string makeFolder(const std::string& name)
    {
        // The path has no slash at its end, while the document's CurrentPath() has one. That is
        // why the tests compare with folder + "/". Whatever an earlier run left there is removed,
        // so that the counts start from an empty folder.
        const std::string folder = kmetest::home() + "/" + name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        return folder;
    }
    // The folder was made on disk just before, so the tree is refreshed before it is asked to
    // select it. False means that the folder could not be selected or that the listing did not
    // come to rest in time; callers wrap it in ASSERT_TRUE.
    bool show(const std::string& folder)
    {
        tree->Refresh(FALSE);
        kmetest::drain();
        if (!select(folder)) return false;
        return listed();
    }
    // Until the listing and the reader have ended.
    bool listed(int ms = 20000)
    {
        // Two waits, one after the other. The first is over when there is no listing thread at
        // all, or when it has finished reading and now watches the folder. The second waits for
        // the thumbnail reader and is skipped if the first failed. Each may use the full time, so
        // the longest wait is twice ms.
        const bool ok =
            kmetest::pumpUntil(
                [&] {
                    return doc->ListingThread() == nullptr || (!CThreadAdresar::IsReading() && doc->WatcherRunning());
                },
                ms) &&
            kmetest::pumpUntil([&] { return !Shared().readerRunning.load(); }, ms);
        // Tells all four states, so that a timeout shows which part was still busy. ADD_FAILURE
        // does not leave the test; the caller's ASSERT on the result does.
        if (!ok)
            ADD_FAILURE() << "still listing: thread " << (doc->ListingThread() != nullptr) << ", reading "
                          << CThreadAdresar::IsReading() << ", watching " << doc->WatcherRunning() << ", reader "
                          << Shared().readerRunning.load();
        return ok;
    }
    // Looked up in the document at each call, so it needs a living window. A test that destroys
    // the frame takes the handle it needs beforehand.
    CKFileTableView& table() { return *doc->TableView(); }
    CKThumbnailWnd& grid() { return *doc->Thumbnails(); }
    // Goes through the whole pool of kCellPool cells. The cells exist whether used or not, so
    // InUse() tells them apart and not a null pointer.
    int cellsInUse()
    {
        int n = 0;
        for (int i = 0; i < kCellPool; ++i)
            if (grid().Cell(i)->InUse()) ++n;
        return n;
    }
    // Every node whose place is in view owns a cell with a picture.
    void expectVisibleCellsFilled(const char* step)
    {
        // A node stands in row index / columns, and its top is that row less the scroll row, times
        // the cell height. With 5 columns, scroll row 2 and cells 100 high, node 12 is in row 2
        // with y = 0 and in view, node 9 in row 1 with y = -100 and out. A row that is cut off at
        // the bottom counts as in view, since its top is what decides. The check works both ways:
        // a node out of view must have given its cell back.
        CRect client;
        grid().GetClientRect(&client);
        const int columns = grid().Columns();
        for (ThumbNode* n = grid().First(); n; n = n->next) {
            const int y = (n->index / columns - grid().ScrollRow()) * grid().CellHeight();
            const bool inView = y >= 0 && y < client.Height();
            EXPECT_EQ(n->cell != nullptr, inView) << step << ": node " << n->index;
        }
    }
};

TEST_F(ListingWindow, AnEmptyFolderEndsAtOnceWithoutStartingTheReader)
{
    const std::string folder = makeFolder("Empty");
    // With showFolder at 0 the listing leaves sub-folders out. Settings() is shared with the rest
    // of the program, so the tests that change it put 1 back at their end.
    Settings().showFolder = 0;
    // Declared before show() and set on both windows, so one list holds the messages of the frame
    // and of the grid in their common order.
    Recorder r;
    r.watch(frame->m_hWnd);
    r.watch(grid().m_hWnd);
    ASSERT_TRUE(show(folder));
    // Every listing ends with a posted 1045: until the last one's came.
    auto count = [&](UINT message) {
        return std::count_if(r.seen.begin(), r.seen.end(),
                             [&](const Recorder::Message& m) { return m.message == message; });
    };
    ASSERT_TRUE(kmetest::pumpUntil(
        [&] { return count(kMsgProgressBegin) > 0 && count(kMsgListingDone) >= count(kMsgProgressBegin); }, 5000));
    std::vector<std::pair<UINT, WPARAM>> order;
    // Of the recorded commands just the one that starts the watcher belongs to a listing. The
    // others depend on what the window was doing and would upset the comparison.
    for (const auto& m : r.seen)
        if (m.message != WM_COMMAND || m.wParam == kCmdStartWatcher) order.emplace_back(m.message, m.wParam);
    // One listing from begin to done. A step is sent even though the folder has no files, and the
    // watcher is started before the progress has ended.
    const std::vector<std::pair<UINT, WPARAM>> expected = {{kMsgProgressBegin, WPARAM(9136)},
                                                           {WM_COMMAND, kCmdStartWatcher},
                                                           {kMsgProgressStep, 1},
                                                           {kMsgProgressEnd, 0},
                                                           {kMsgListingDone, 0}};
    // The last listing is the folder's (the home folder's watcher may have
    // listed it once more when the folder was made there).
    std::vector<std::pair<UINT, WPARAM>> last;
    // Starting afresh at each begin leaves, after the loop, the messages from the final begin on.
    for (const auto& m : order) {
        if (m.first == kMsgProgressBegin) last.clear();
        last.push_back(m);
    }
    // A 1045 posted by that earlier listing may arrive inside this one.
    const auto end = std::find(last.begin(), last.end(), std::pair<UINT, WPARAM>(kMsgProgressEnd, 0));
    // The removal stops at the progress end, so the listing's own done message, which follows it,
    // stays. If no end came, the whole range is searched and the comparison below fails.
    last.erase(std::remove(last.begin(), end, std::pair<UINT, WPARAM>(kMsgListingDone, 0)), end);
    EXPECT_EQ(last, expected);
    EXPECT_FALSE(r.has(kMsgReaderControl, kReaderStart)) << "no reader for an empty list";
    for (const auto& m : r.seen)
        if (m.message == kMsgProgressBegin) EXPECT_EQ(m.lParam, 0) << "a total of 0";
    EXPECT_EQ(Shared().fileCount.load(), 0);
    EXPECT_EQ(grid().Count(), 0);
    Settings().showFolder = 1;
}

TEST_F(ListingWindow, KnownFilesCountAndAllFilesModeListsTheUnknownToo)
{
    const std::string folder = makeFolder("Mixed");
    writePhoto(folder + "/b.jpg", 64, 48, 1);
    writePhoto(folder + "/A.png", 40, 30, 2);
    std::ofstream(folder + "/readme.zzq") << "words";
    fs::create_directories(folder + "/sub");
    ASSERT_TRUE(show(folder));
    // The counters are for files: b.jpg and A.png make 2, the sub-folder is not counted and
    // readme.zzq is not listed. Rows and nodes do include the sub-folder, so they are 3. In the
    // mode for all files below, both counters become 3 and the rows 4.
    EXPECT_EQ(Shared().recognisedCount.load(), 2);
    EXPECT_EQ(Shared().fileCount.load(), 2);
    ASSERT_EQ(table().GetListCtrl().GetItemCount(), 3) << "the sub-folder first, then the two pictures";
    EXPECT_EQ(table().GetListCtrl().GetItemText(0, 0).str(), "sub");
    EXPECT_EQ(table().GetListCtrl().GetItemText(1, 0).str(), "A.png") << "names sorted without regard to case";
    EXPECT_EQ(table().GetListCtrl().GetItemText(2, 0).str(), "b.jpg");
    EXPECT_EQ(grid().Count(), 3);

    Settings().filterAllFiles = 1;
    // The setting was written directly, which the window does not notice, so the listing is asked
    // for by hand. The wait is for the new count first and for listed() second, as listed() alone
    // could be satisfied by the state the previous listing left.
    tree->SendMessage(kMsgListFolder, kListReread, 0);
    ASSERT_TRUE(kmetest::pumpUntil([&] { return Shared().fileCount.load() == 3; }, 5000));
    ASSERT_TRUE(listed());
    EXPECT_EQ(Shared().recognisedCount.load(), 3);
    EXPECT_EQ(table().GetListCtrl().GetItemCount(), 4);
    Settings().filterAllFiles = 0;
}

TEST_F(ListingWindow, NamesAreSortedWithoutRegardToCaseAndAccentedCapitalsFoldToo)
{
    const std::string folder = makeFolder("Sorted");
    // Written in an order of their own; case folding puts "\xc3\x89" (capital
    // E acute) with its small letter, after every plain letter.
    const char* names[] = {"Zebra.gif",
                           "\xc3\x89"
                           "mile.gif",
                           "b.gif",
                           "_x.gif",
                           "\xc3\xa9"
                           "clair.gif",
                           "A.gif",
                           "c10.gif",
                           "C2.gif"};
    // The files stay empty: the rows asked for here need a name with a known extension and no
    // contents.
    for (const char* n : names) std::ofstream(folder + "/" + n);
    Settings().showFolder = 0;
    ASSERT_TRUE(show(folder));
    Settings().showFolder = 1;
    // The order comes from comparing bytes after folding to small letters. The underscore (0x5F)
    // lies before "a" (0x61) but after "Z", so it would not be first if capitals were used. c10
    // precedes C2 because "1" is less than "2"; numbers are not read as numbers. Both accented
    // names begin with the same two bytes once folded, so "c" against "m" decides. The literals
    // are split because the "c" of "clair" would be read as one more hexadecimal digit.
    const std::vector<std::string> expected = {"_x.gif",
                                               "A.gif",
                                               "b.gif",
                                               "c10.gif",
                                               "C2.gif",
                                               "Zebra.gif",
                                               "\xc3\xa9"
                                               "clair.gif",
                                               "\xc3\x89"
                                               "mile.gif"};
    CListCtrl& list = table().GetListCtrl();
    std::vector<std::string> rows;
    for (int i = 0; i < list.GetItemCount(); ++i) rows.push_back(list.GetItemText(i, 0).str());
    EXPECT_EQ(rows, expected);
}

TEST_F(ListingWindow, ANewFolderWhileAThousandsAreReadWaitsForTheReadingToEnd)
{
    const std::string big = makeFolder("Big");
    // Counting from 100000 keeps all names equally long. The files are empty, as just the time it
    // takes to read so many names matters here.
    for (int i = 0; i < 20000; ++i) std::ofstream(big + "/f" + std::to_string(100000 + i) + ".gif");
    const std::string small = makeFolder("Small");
    writePhoto(small + "/one.jpg", 32, 24, 3);
    tree->Refresh(FALSE);
    kmetest::drain();
    // The big folder chosen and its listing started here, without waiting:
    // the other folder's request then comes while the thread reads.
    auto startListing = [&](const std::string& path) {
        std::string p = path;
        ASSERT_TRUE(tree->SelectPath(p));
        tree->SendMessage(kMsgListFolder, kListReread, 0);
        ASSERT_TRUE(doc->ListingThread());
    };
    startListing(big);
    // Makes sure that the next selection really falls into a running listing; with the reading
    // already over, the test would prove nothing about waiting.
    EXPECT_TRUE(CThreadAdresar::IsReading()) << "20,000 names to go";
    std::string other = small;
    ASSERT_TRUE(tree->SelectPath(other));
    ASSERT_TRUE(listed());
    EXPECT_EQ(doc->CurrentPath(), small + "/");
    // One file and one row: nothing of the 20,000 may be added to the new folder's count or left
    // in its views.
    EXPECT_EQ(Shared().fileCount.load(), 1) << "the counters started again for the new folder";
    EXPECT_EQ(table().GetListCtrl().GetItemCount(), 1);
    EXPECT_EQ(grid().Count(), 1);

    // Emptying while a folder is read (or as its reading starts: under a
    // slow build the thread may not have begun) stops the reading first.
    // The folder's choice posted its own request too, still queued: asked
    // before the emptying, it must not list the folder after it.
    startListing(big);
    // Remembered so that a listing started by the request still in the queue would show as a
    // higher number, even if its rows had been cleared again.
    const int listings = doc->Listings();
    tree->SendMessage(kMsgListFolder, kListVirtual, 0);
    // Generous for the sanitizer builds on a loaded machine.
    ASSERT_TRUE(kmetest::pumpUntil([&] { return doc->ListingThread() == nullptr; }, 60000));
    // Gives the queued request time to be handled. Checked at once, the list would be empty in any
    // case, and a late listing would go unnoticed.
    kmetest::pumpFor(100);
    EXPECT_EQ(doc->ListingThread(), nullptr);
    EXPECT_EQ(doc->Listings(), listings) << "the emptying asked last stands";
    EXPECT_FALSE(CThreadAdresar::IsReading());
    EXPECT_EQ(table().GetListCtrl().GetItemCount(), 0);
    EXPECT_EQ(grid().Count(), 0);
    fs::remove_all(big);
}

TEST_F(ListingWindow, PictureRowsShowTheirDimensionsAndTheReaderAddsTheirColours)
{
    FileInfoRecord info{};
    info.code = KBL_FORMAT_JPEG;
    info.width = 640;
    info.height = 480;
    info.bitsPerPixel = 24;
    // 640 x 480 pixels of 3 bytes are 921600, which the data column shows with its thousands set
    // apart by spaces. The file size, 12345 bytes, is shown in units of 1024: 12.06, rounded to
    // 12.1 KB.
    info.dataBytes = 921600;
    table().AddRow(0, "/nowhere/p.jpg", "p.jpg", info, 12345);
    CListCtrl& list = table().GetListCtrl();
    EXPECT_EQ(list.GetItemText(0, 3).str(), "640 x 480 x 24");
    EXPECT_EQ(list.GetItemText(0, 4).str(), "921 600 B");
    EXPECT_EQ(list.GetItemText(0, 1).str(), "12.1 KB");
    // A row that has its dimensions needs nothing from the reader. SetInfo with the same record
    // still changes the text, as it adds the words about the colours.
    EXPECT_FALSE(table().NeedsInfo(0));
    table().SetInfo(0, info);
    EXPECT_EQ(list.GetItemText(0, 3).str(), "640 x 480 x 24 (true colour)");
    FileInfoRecord folder{};
    folder.code = kCodeFolder;
    table().AddRow(1, "/nowhere", "nowhere", folder, 0);
    EXPECT_EQ(list.GetItemText(1, 1).str(), "") << "a folder shows no size";
    EXPECT_TRUE(table().NeedsInfo(1));

    // Listed, the row has no dimensions until the reader reached the file.
    const std::string dir = makeFolder("Dimensions");
    writePhoto(dir + "/photo.jpg", 640, 480, 4);
    ASSERT_TRUE(show(dir));
    // The two rows added by hand are gone, because the listing filled the table anew. show() has
    // also waited for the reader, so the row already has the full text, colours included.
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 3).str(), "640 x 480 x 24 (true colour)");
}

TEST_F(ListingWindow, RenamesInTheTableTakeATextThatIsNeitherEmptyNorCancelled)
{
    const std::string dir = makeFolder("Renames");
    writePhoto(dir + "/old.jpg", 32, 24, 5);
    ASSERT_TRUE(show(dir));
    auto endEdit = [&](const char* text) {
        // The buffer starts as zeros and one byte is held back from the copy, so the name ends
        // properly even if it were too long.
        char buffer[MAX_PATH] = {};
        if (text) std::strncpy(buffer, text, sizeof buffer - 1);
        // The notification a list control sends to its parent when an edit ends, filled in by
        // hand. A null pszText is how the control reports an edit that was given up; an empty text
        // is a different case, and both are tried below.
        NMLVDISPINFOA info{};
        info.hdr.hwndFrom = table().m_hWnd;
        info.hdr.idFrom = UINT_PTR(table().GetDlgCtrlID());
        info.hdr.code = LVN_ENDLABELEDITA;
        info.item.iItem = 0;
        info.item.pszText = text ? buffer : nullptr;
        table().GetParent()->SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
        kmetest::drain();
    };
    endEdit("");
    endEdit(nullptr);
    // With the mark set, even a good name is refused. The edit that meets the mark also clears it,
    // which is why the next one, to new.jpg, goes through without resetting anything.
    table().m_cancelEdit = TRUE;
    endEdit("cancelled.jpg");
    EXPECT_FALSE(table().m_cancelEdit) << "the cancel mark holds for one edit";
    EXPECT_TRUE(fs::exists(dir + "/old.jpg"));
    EXPECT_EQ(table().GetListCtrl().GetItemText(0, 0).str(), "old.jpg");
    endEdit("new.jpg");
    EXPECT_TRUE(fs::exists(dir + "/new.jpg"));
    EXPECT_FALSE(fs::exists(dir + "/old.jpg"));
    EXPECT_EQ(table().GetListCtrl().GetItemText(0, 0).str(), "new.jpg");
    // A rename has to arrive in three places: the file on disk, the table's row, and the grid's
    // node with both its name and its full path.
    EXPECT_STREQ(grid().NodeAt(0)->name, "new.jpg");
    EXPECT_EQ(std::string(grid().NodeAt(0)->path), dir + "/new.jpg");
}

TEST_F(ListingWindow, ADoubleClickOpensAndWithCtrlAsksForProperties)
{
    const std::string dir = makeFolder("Clicks");
    writePhoto(dir + "/a.jpg", 32, 24, 6);
    ASSERT_TRUE(show(dir));
    Recorder r;
    r.watch(frame->m_hWnd);
    // Opening the picture asks for the viewer, whose class this test's
    // registry does not have: the box saying so is answered.
    std::vector<std::string> boxes;
    // Without an answerer the box would wait for a person. The lambda refers to locals of this
    // test, so it is taken away again before the test ends; the same goes for the shell's dialog
    // below.
    kvSetMessageBoxAnswerer([&](HWND, const char* text, const char*, UINT) {
        boxes.emplace_back(text ? text : "");
        return IDOK;
    });
    // With Ctrl the shell's properties of the file show.
    std::map<std::string, std::string> shown;
    kvShellSetDialogAnswerer([&](QDialog& d) {
        for (QLabel* l : d.findChildren<QLabel*>())
            if (!l->objectName().isEmpty()) shown[l->objectName().toStdString()] = l->text().toStdString();
        d.accept();
    });
    // Plain first and Ctrl second, which is the order of the two commands expected below. The key
    // state has to be set before the notification, as the notification itself carries no key here.
    for (bool ctrl : {false, true}) {
        holdKeys(ctrl, false);
        NMITEMACTIVATE nm{};
        nm.hdr.hwndFrom = table().m_hWnd;
        nm.hdr.idFrom = UINT_PTR(table().GetDlgCtrlID());
        nm.hdr.code = NM_DBLCLK;
        nm.iItem = 0;
        table().GetParent()->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
        kmetest::drain();
    }
    holdKeys(false, false);
    kvSetMessageBoxAnswerer(nullptr);
    kvShellSetDialogAnswerer({});
    // The label called "name" in the properties box holds the file's name, which shows that the
    // box was opened for the clicked row.
    EXPECT_EQ(shown["name"], "a.jpg");
    std::vector<WPARAM> commands;
    for (const auto& m : r.seen)
        if (m.message == WM_COMMAND && (m.wParam == kCmdOpenCurrent || m.wParam == kCmdProperties))
            commands.push_back(m.wParam);
    EXPECT_EQ(commands, (std::vector<WPARAM>{kCmdOpenCurrent, kCmdProperties}));
    CString notRegistered;
    notRegistered.LoadString(IDS_VIEWER_NOT_REGISTERED);
    EXPECT_EQ(boxes, std::vector<std::string>{notRegistered.str()}) << "the picture went to the viewer";
}

TEST_F(ListingWindow, AThousandFilesGiveRowsOfCellsOnlyInViewAndKeysKeepThemFilled)
{
    const std::string dir = makeFolder("Thousand");
    for (int i = 0; i < 1000; ++i) std::ofstream(dir + "/n" + std::to_string(1000 + i) + ".gif");
    Settings().showFolder = 0;
    ASSERT_TRUE(show(dir));
    ASSERT_EQ(grid().Count(), 1000);
    const int columns = grid().Columns(), visible = grid().VisibleRows();
    // Rounded up: with 6 columns (1000 + 5) / 6 = 167 rows, the last one with 4 files. If 3 rows
    // are visible, the maximum expected below is 167 - 3 + 1 = 165. As long as the rows do not fit
    // and more than two are visible, it comes to rows - 2.
    const int rows = (1000 + columns - 1) / columns;
    EXPECT_EQ(grid().ScrollMaximum(), std::max(rows - visible, 0) + (visible > 2 ? visible - 2 : 0));
    // There are a thousand nodes but far fewer cells. Cells are handed to the nodes in view and
    // given back when these scroll out, so the number in use must keep within the limit for one
    // view.
    EXPECT_LE(cellsInUse(), kCellsInView);
    expectVisibleCellsFilled("the start");
    // In a state, 1 marks the current entry and 2 a selected one; 3 is both. The keys below move
    // from the current entry, so one has to be set first.
    table().SetState(0, 3);
    kmetest::drain();
    // Covers a step of one page, the jump to the far end, the jump back to the start and two pages
    // in a row. After each of them the cells must have moved to the nodes now in view.
    for (UINT key : {UINT(VK_NEXT), UINT(VK_END), UINT(VK_HOME), UINT(VK_NEXT), UINT(VK_NEXT)}) {
        grid().KeySelect(key);
        kmetest::drain();
        expectVisibleCellsFilled(key == VK_END ? "End" : key == VK_HOME ? "Home" : "Page Down");
    }
    for (int i = 0; i < 5; ++i) grid().SendMessage(WM_VSCROLL, SB_LINEUP);
    kmetest::drain();
    expectVisibleCellsFilled("scrolled up");
    Settings().showFolder = 1;
}

TEST_F(ListingWindow, KeysMoveTheCurrentFileAndShiftAndCtrlChooseTheSelection)
{
    const std::string dir = makeFolder("Keys");
    for (int i = 0; i < 12; ++i) std::ofstream(dir + "/k" + std::to_string(10 + i) + ".gif");
    Settings().showFolder = 0;
    ASSERT_TRUE(show(dir));
    const int columns = grid().Columns();
    ASSERT_GT(columns, 2);
    // The index of the current entry, or -1 if there is none. It is read from the shared state,
    // which both views use.
    auto current = [&] {
        auto* n = static_cast<ThumbNode*>(Shared().current.load());
        return n ? n->index : -1;
    };
    auto selected = [&] {
        std::vector<int> out;
        // Read from the table although the keys go to the grid, so the test also proves that the
        // selection of the two views stays the same.
        for (int i = 0; i < grid().Count(); ++i)
            if (table().IsSelected(i) & LVIS_SELECTED) out.push_back(i);
        return out;
    };
    struct Step {
        UINT key;
        bool ctrl, shift;
        int current;
        std::vector<int> selected;
    } steps[] = {
        {VK_HOME, false, false, 0, {0}},         {VK_RIGHT, false, false, 1, {1}},   {VK_RIGHT, false, true, 2, {1, 2}},
        {VK_DOWN, false, true, 2 + columns, {}}, {VK_END, false, false, 11, {11}},   {VK_LEFT, true, false, 10, {11}},
        {VK_RIGHT, false, false, 11, {11}},      {VK_RIGHT, false, false, 11, {11}},
    };
    std::vector<int> range;
    // The range depends on the window's columns and is therefore filled in here. Shift keeps the
    // anchor at 1 while Right goes to 2 and Down one row further. With 5 columns the current entry
    // becomes 7 and the selection 1 to 7. The entry 2 + columns has to exist among the 12, so
    // there may be at most 9 columns.
    for (int i = 1; i <= 2 + columns; ++i) range.push_back(i);
    steps[3].selected = range;
    for (const Step& s : steps) {
        // The modifiers are held for the key alone and released before anything is read. Ctrl+Left
        // moves the current entry to 10 and leaves 11 selected; Right without a key selects again;
        // a further Right at the last entry stays there.
        holdKeys(s.ctrl, s.shift);
        grid().KeySelect(s.key);
        kmetest::drain();
        holdKeys(false, false);
        EXPECT_EQ(current(), s.current) << "key " << s.key;
        EXPECT_EQ(selected(), s.selected) << "key " << s.key;
    }
    EXPECT_EQ(Shared().selectedCount.load(), 1);
    Settings().showFolder = 1;
}

TEST_F(ListingWindow, ScreenshotsOfTheGridInThreeSizesAndOfTheTable)
{
    const std::string dir = makeFolder("Shots");
    fs::create_directories(dir + "/Holiday");
    for (int i = 0; i < 5; ++i) writePhoto(dir + "/photo" + std::to_string(i) + ".jpg", 320 + i * 40, 240, 10 + i);
    // A video and a sound, made by ffmpeg.
    ASSERT_EQ(
        std::system(
            ("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25 -t 1 '" + dir + "/clip.avi'").c_str()),
        0);
    ASSERT_EQ(
        std::system(("ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440 -t 1 '" + dir + "/tone.wav'").c_str()),
        0);
    std::ofstream(dir + "/notes.txt") << "not shown";
    frame->MoveWindow(0, 0, 900, 640);
    ASSERT_TRUE(show(dir));
    ASSERT_EQ(grid().Count(), 8) << "the sub-folder, five photographs, the video and the sound";
    int photoIndex = -1;
    // Searched by name, since the place of the first photograph depends on how the folder and the
    // other files are sorted around it.
    for (ThumbNode* n = grid().First(); n; n = n->next)
        if (std::string(n->name) == "photo0.jpg") photoIndex = n->index;
    ASSERT_GE(photoIndex, 0);
    table().SetState(photoIndex, 3);
    kmetest::drain();
    for (int size : {0, 2, 4}) {
        frame->SendMessage(WM_COMMAND, UINT(ID_SIZE_FIRST + size));
        // Another size needs other thumbnails, so the reader works again; the pictures are looked
        // at once it has ended.
        ASSERT_TRUE(listed());
        kmetest::drain();
        EXPECT_EQ(grid().CellWidth(), CellGeometryOf(size).width);
        ThumbNode* photo = grid().NodeAt(photoIndex);
        ASSERT_TRUE(photo && photo->cell);
        EXPECT_GT(photo->cell->Image().Picture(), 0) << "a thumbnail in size " << size;
        // The video shows its middle frame and the sound its placeholder,
        // each with its badge.
        for (ThumbNode* n = grid().First(); n; n = n->next) {
            const std::string name = n->name;
            if (name != "clip.avi" && name != "tone.wav") continue;
            ASSERT_TRUE(n->cell) << name;
            if (name == "clip.avi")
                EXPECT_GT(n->cell->Image().Picture(), 0) << name;
            else
                EXPECT_EQ(n->cell->Image().Picture(), -2) << name;
            // The low byte of the flags holds the badge, so the mask keeps other flags out of the
            // comparison.
            EXPECT_EQ(n->cell->Image().Flags() & 0xFF,
                      name == "tone.wav" ? CKThumbImage::kBadgeSound : CKThumbImage::kBadgeVideo)
                << name;
        }
        const std::string name = "kmexplorer_grid_size" + std::to_string(size);
        ASSERT_TRUE(kmetest::screenshot(frame->m_hWnd, name.c_str()));
    }
    ASSERT_TRUE(kmetest::screenshot(table().m_hWnd, "kmexplorer_table"));
}

// The same window, started with the table as a plain list. The values are stored before the base
// class builds the window, as they are read while it starts, and the usual ones are stored again
// after it has gone. If they were put back earlier, the closing window could write its own over
// them.
class ListTableWindow : public ListingWindow {
protected:
    void SetUp() override
    {
        kmetest::app();
        kgs::SaveAppRegInt("Settings", "TableType", 0);
        // The value's name is spelled as the program stores it. With another spelling the program
        // would not find the width, and the check for 77 below would fail.
        kgs::SaveAppRegInt("Settings", "CulumnSizeInFileTable2", 77);
        ListingWindow::SetUp();
    }
    void TearDown() override
    {
        ListingWindow::TearDown();
        kgs::SaveAppRegInt("Settings", "TableType", 1);
        kgs::SaveAppRegInt("Settings", "CulumnSizeInFileTable2", 70);
    }
};

TEST_F(ListTableWindow, TableTypeZeroIsAListAndTheWidthsAreStillWrittenBack)
{
    ASSERT_EQ(Settings().tableType, 0);
    const LONG style = ::GetWindowLongA(table().m_hWnd, GWL_STYLE);
    EXPECT_EQ(style & LVS_TYPEMASK, LONG(LVS_LIST));
    EXPECT_TRUE(style & LVS_EDITLABELS);
    EXPECT_TRUE(style & LVS_SHOWSELALWAYS);
    // The list has one column of names; its width is the first column's.
    table().SendMessage(LVM_SETCOLUMNWIDTH, 0, 123);
    // Taken now, because table() goes through the document's view, which no longer exists once the
    // frame is destroyed.
    const HWND view = table().m_hWnd;
    frame->DestroyWindow();
    kmetest::drain();
    EXPECT_FALSE(::IsWindow(view));
    // The width travels in two steps: destroying the table copies it into Settings(), and
    // SaveSettings() writes that to the registry. The stored names count from 1 and the array from
    // 0, so FileTable1 is columnSizes[0].
    EXPECT_EQ(Settings().columnSizes[0], 123) << "written back when the table goes";
    EXPECT_EQ(Settings().columnSizes[1], 77) << "the hidden columns keep their widths";
    SaveSettings();
    EXPECT_EQ(kgs::LoadAppRegInt("Settings", "CulumnSizeInFileTable2", 0, 0, 0), 77);
    EXPECT_EQ(kgs::LoadAppRegInt("Settings", "CulumnSizeInFileTable1", 0, 0, 0), 123);
    // The frame was destroyed by the test itself, so both pointers to it are cleared before the
    // fixture's own clean-up runs.
    kmetest::app().m_pMainWnd = nullptr;
    frame = nullptr;
}

TEST_F(ListingWindow, ClicksOnCellsSelectAndCtrlTogglesBetweenStatesOneAndThree)
{
    const std::string dir = makeFolder("CellClicks");
    for (int i = 0; i < 4; ++i) std::ofstream(dir + "/c" + std::to_string(i) + ".gif");
    Settings().showFolder = 0;
    ASSERT_TRUE(show(dir));
    // The keys travel in the message's wParam alone and holdKeys is not used, so this also shows
    // that the cell takes Ctrl and Shift from the message.
    auto click = [&](int index, WPARAM keys) {
        CKThumbCell* cell = grid().NodeAt(index)->cell;
        ASSERT_TRUE(cell) << index;
        cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(40, 30));
        kmetest::drain();
        cell->SendMessage(WM_LBUTTONUP, keys, MAKELPARAM(40, 30));
        kmetest::drain();
    };
    auto selected = [&] {
        std::vector<int> out;
        // Taken from the nodes, where the bit 2 means selected. An entry that is current without
        // being selected has state 1 and is left out.
        for (ThumbNode* n = grid().First(); n; n = n->next)
            if (n->state & 2) out.push_back(n->index);
        return out;
    };
    auto current = [&] {
        auto* n = static_cast<ThumbNode*>(Shared().current.load());
        return n ? n->index : -1;
    };
    click(0, 0);
    EXPECT_EQ(selected(), std::vector<int>{0});
    EXPECT_EQ(current(), 0);
    click(2, MK_CONTROL);
    EXPECT_EQ(selected(), (std::vector<int>{0, 2})) << "Ctrl on an unselected entry: state 3";
    EXPECT_EQ(current(), 2);
    click(0, MK_CONTROL);
    EXPECT_EQ(selected(), std::vector<int>{2}) << "Ctrl on a selected entry: state 1";
    EXPECT_EQ(current(), 0) << "current, not selected";
    // The Ctrl click before it made entry 0 the anchor although it took 0 out of the selection.
    // The range therefore runs from 0 to 3 and selects 0 again.
    click(3, MK_SHIFT);
    EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2, 3})) << "Shift: from the anchor";
    click(1, 0);
    EXPECT_EQ(selected(), std::vector<int>{1});
    EXPECT_EQ(Shared().selectedCount.load(), 1);
    Settings().showFolder = 1;
}

TEST_F(ListingWindow, AClickOnASelectedNameRenamesAndOnItsPictureOnlyReselects)
{
    const std::string dir = makeFolder("CellRename");
    writePhoto(dir + "/before.jpg", 32, 24, 7);
    Settings().showFolder = 0;
    ASSERT_TRUE(show(dir));
    CKThumbCell* cell = grid().NodeAt(0)->cell;
    ASSERT_TRUE(cell);
    const CellGeometry g = CellGeometryOf(Settings().previewSize);
    auto click = [&](int x, int y) {
        cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        kmetest::drain();
        cell->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        kmetest::drain();
    };
    // The name stands in the strip below the picture box, and both points are the middle of their
    // part. For instance, with a height of 130, a box from 5 and 100 high, the strip is 25 high:
    // pictureY is 55 and nameY 130 - 12 = 118.
    const int pictureY = g.boxTop + g.boxHeight / 2, nameY = g.height - (g.height - g.boxHeight - g.boxTop) / 2;
    click(g.width / 2, pictureY);
    ASSERT_EQ(grid().NodeAt(0)->state & 2, 2) << "selected by the first click";
    EXPECT_FALSE(cell->RenameEdit()) << "the first click only selects";
    click(g.width / 2, pictureY);
    EXPECT_FALSE(cell->RenameEdit()) << "a click on the picture reselects";
    // The entry has to be selected already when the button goes down. The two clicks before saw to
    // that, and also showed that a click on the picture does not start an edit.
    click(g.width / 2, nameY);
    HWND edit = cell->RenameEdit();
    ASSERT_TRUE(edit) << "a click on the name of a selected entry renames";
    char text[MAX_PATH] = {};
    ::GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "before.jpg");
    // Keys as the program's loop has them: taken before they are dispatched.
    auto press = [](HWND to, UINT key) {
        MSG m{to, WM_KEYDOWN, key, 0, 0, {}, 0};
        // PreTranslateMessage comes first because it may take a key as a command of the window.
        // Were Delete or Enter lost to the window there, the edit would not get them.
        if (!kmetest::app().PreTranslateMessage(&m)) ::DispatchMessageA(&m);
        kmetest::drain();
    };
    // Delete takes the selection, or the character after the caret.
    struct Deletion {
        int start, end;
        const char* left;
    } deletions[] = {{1, 1, "bfore.jpg"}, {0, 3, "re.jpg"}, {6, 6, "re.jpg"}};
    // The steps build on one another. From "before.jpg", Delete at 1 takes the "e"; the selection
    // 0 to 3 then takes "bfo" out of "bfore.jpg"; at 6, the end of "re.jpg", there is nothing left
    // to take and the text stays.
    for (const Deletion& d : deletions) {
        ::SendMessageA(edit, EM_SETSEL, WPARAM(d.start), LPARAM(d.end));
        press(edit, VK_DELETE);
        ::GetWindowTextA(edit, text, sizeof text);
        EXPECT_STREQ(text, d.left) << d.start << "-" << d.end;
    }
    // Escape cancels.
    press(edit, VK_ESCAPE);
    EXPECT_FALSE(cell->RenameEdit());
    EXPECT_TRUE(fs::exists(dir + "/before.jpg"));
    // Enter takes the new name.
    ASSERT_TRUE(cell->BeginRename());
    ::SetWindowTextA(cell->RenameEdit(), "after.jpg");
    press(cell->RenameEdit(), VK_RETURN);
    kmetest::drain();
    EXPECT_FALSE(cell->RenameEdit());
    EXPECT_TRUE(fs::exists(dir + "/after.jpg"));
    EXPECT_FALSE(fs::exists(dir + "/before.jpg"));
    EXPECT_EQ(table().GetListCtrl().GetItemText(0, 0).str(), "after.jpg");
    // Size 0 has no label and no rename.
    frame->SendMessage(WM_COMMAND, ID_SIZE_FIRST);
    kmetest::drain();
    // The size command laid the grid out anew, so the cell is asked for again through its node and
    // the older pointer is not used.
    ASSERT_TRUE(grid().NodeAt(0)->cell);
    EXPECT_FALSE(grid().NodeAt(0)->cell->BeginRename());
    frame->SendMessage(WM_COMMAND, ID_SIZE_FIRST + 2);
    Settings().showFolder = 1;
}

TEST_F(ListingWindow, DeletingStopsTheReaderAndLeavesConsecutiveIndexes)
{
    const std::string dir = makeFolder("Deleting");
    for (int i = 0; i < 6; ++i) writePhoto(dir + "/d" + std::to_string(i) + ".jpg", 400, 300, 20 + i);
    Settings().showFolder = 0;
    ASSERT_TRUE(show(dir));
    table().SetState(1, 3);
    // SetState selected row 1 alone; AddRange adds row 3 and keeps the first. The two are not
    // neighbours, so the delete has to close two gaps.
    table().AddRange(3, 3);
    kmetest::drain();
    ASSERT_EQ(Shared().selectedCount.load(), 2);
    // A reader at work on new thumbnails while the delete comes.
    grid().SendMessage(WM_COMMAND, ID_SIZE_FIRST + 4);
    // The shell asks before it deletes: the answer is yes.
    int asked = 0;
    kvSetMessageBoxAnswerer([&](HWND, const char*, const char*, UINT) {
        ++asked;
        return IDYES;
    });
    grid().SendMessage(WM_COMMAND, 42029);
    kmetest::drain();
    kvSetMessageBoxAnswerer({});
    // One question covers both files; the answer holds for the whole selection.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(fs::exists(dir + "/d1.jpg"));
    EXPECT_FALSE(fs::exists(dir + "/d3.jpg"));
    EXPECT_TRUE(fs::exists(kmetest::home() + "/.local/share/Trash/files/d1.jpg")) << "into the desktop's trash";
    ASSERT_EQ(grid().Count(), 4);
    std::vector<std::string> names;
    int expected = 0;
    for (ThumbNode* n = grid().First(); n; n = n->next) {
        // The remaining nodes are numbered again without gaps: d2, d4 and d5 go from 2, 4 and 5 to
        // 1, 2 and 3. Cells and table rows are found by this index, so a gap would pair a row with
        // the wrong file.
        EXPECT_EQ(n->index, expected++);
        names.push_back(n->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"d0.jpg", "d2.jpg", "d4.jpg", "d5.jpg"}));
    ASSERT_EQ(table().GetListCtrl().GetItemCount(), 4);
    EXPECT_EQ(table().GetListCtrl().GetItemText(1, 0).str(), "d2.jpg");
    EXPECT_EQ(Shared().selectedCount.load(), 0);
    EXPECT_EQ(Shared().fileCount.load(), 4);
    EXPECT_EQ(Shared().recognisedCount.load(), 4) << "the media count follows the delete";
    ASSERT_TRUE(listed());
    expectVisibleCellsFilled("after the delete");
    frame->SendMessage(WM_COMMAND, ID_SIZE_FIRST + 2);
    Settings().showFolder = 1;
}

TEST_F(ListingWindow, ADoubleClickOnAFolderCellOpensTheFolder)
{
    const std::string dir = makeFolder("Opening");
    fs::create_directories(dir + "/inner");
    ASSERT_TRUE(show(dir));
    ThumbNode* folder = grid().NodeAt(0);
    ASSERT_TRUE(folder && folder->cell);
    ASSERT_EQ(folder->kind, kKindFolder);
    // A real double click also begins with a press and a release, so the cell gets all three
    // messages in that order.
    folder->cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
    folder->cell->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
    folder->cell->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(40, 30));
    // The folder is opened through messages and not at once, hence the wait. The old nodes go with
    // the old listing, so the folder pointer is not used beyond this point.
    ASSERT_TRUE(kmetest::pumpUntil([&] { return doc->CurrentPath() == dir + "/inner/"; }, 5000)) << doc->CurrentPath();
    EXPECT_TRUE(listed());
}

TEST_F(ListingWindow, ToolTipsNameTheFileItsSizePictureAndDateAndWithCtrlTheirLabels)
{
    const std::string dir = makeFolder("Tips");
    writePhoto(dir + "/tip.jpg", 640, 480, 9);
    fs::create_directories(dir + "/sub");
    ASSERT_TRUE(show(dir));
    ThumbNode* folder = grid().NodeAt(0);
    ThumbNode* photo = grid().NodeAt(1);
    ASSERT_TRUE(folder && photo);
    struct stat st {};
    ASSERT_EQ(::stat(photo->path, &st), 0);
    struct tm local {};
    ::localtime_r(&st.st_mtime, &local);
    char date[64];
    // Day, month, hour and minute have no leading zeros, just the year is held to four digits: 5
    // March 2024, 9:07 gives "5.3.2024 9:7". In struct tm the month counts from 0 and the year
    // from 1900.
    std::snprintf(date, sizeof date, "%d.%d.%.4d %d:%d\n", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
                  local.tm_hour, local.tm_min);
    std::string size = std::to_string(st.st_size);
    // Commas go in from the right, so the positions further left stay valid. "1234567" has i = 4,
    // then 1: "1234,567" and "1,234,567". The loop stops before 0, so no comma is put in front.
    for (int i = int(size.size()) - 3; i > 0; i -= 3) size.insert(size_t(i), ",");
    EXPECT_EQ(CellTooltipText(*photo, false),
              "tip.jpg\n" + size + " B\n640 x 480 x 24 (true colour)\n" + std::string(date));
    const std::string withCtrl = CellTooltipText(*photo, true);
    // rfind with the position 0 asks whether the text starts this way. The words after
    // "Description: " are left open, and the date's label is looked for separately.
    EXPECT_EQ(withCtrl.rfind("Name: tip.jpg\nSize: " + size +
                                 " B\nDimensions: 640 x 480 x 24 (true colour)\n"
                                 "Description: ",
                             0),
              0u)
        << withCtrl;
    EXPECT_NE(withCtrl.find("\nDate: "), std::string::npos) << withCtrl;
    const std::string folderTip = CellTooltipText(*folder, false);
    EXPECT_EQ(folderTip.rfind("sub\n", 0), 0u) << "a folder: its name and date, no size";
    EXPECT_EQ(std::count(folderTip.begin(), folderTip.end(), '\n'), 2);
    // Each cell in use is a tool of the grid's tip.
    HWND tip = grid().ToolTip();
    ASSERT_TRUE(tip);
    // A cell that is given back has to leave the tip as well. If it did not, the tip would have
    // more tools than there are cells in use.
    EXPECT_EQ(int(::SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0)), cellsInUse());

    const std::string tipText = CellTooltipText(*photo, false);
    // Resting on the photo's cell shows its lines in a box of their size:
    // each line from x 4, the first at y 3, in the tip colours.
    CRect client;
    photo->cell->GetClientRect(&client);
    // A point near the cell's lower edge. The real pointer is put there and the move is sent as
    // well: the cell acts on the message, while the end of this test moves just the pointer and
    // expects the tip to go.
    POINT on{client.Width() / 2, client.Height() - 10};
    POINT screen = on;
    ::ClientToScreen(photo->cell->m_hWnd, &screen);
    ::SetCursorPos(screen.x, screen.y);
    photo->cell->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(on.x, on.y));
    ASSERT_TRUE(kmetest::pumpUntil([&] { return ::IsWindowVisible(tip) != FALSE; }, 3000)) << "the tip shows";
    std::vector<std::string> lines;
    // Splits at the line breaks and relies on the text ending with one, as the tip's text does. A
    // last line without a break would set from back to 0 and the loop would not end.
    for (size_t from = 0, end; from < tipText.size(); from = end + 1) {
        end = tipText.find('\n', from);
        lines.push_back(tipText.substr(from, end - from));
    }
    HDC dc = ::GetDC(tip);
    // The text has to be measured in the font the tip draws with, or the expected box would not
    // fit. The old font goes back into the context before that is released.
    HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    ::GetTextMetricsA(dc, &tm);
    LONG widest = 0;
    for (const std::string& l : lines) {
        SIZE s{};
        ::GetTextExtentPoint32A(dc, l.c_str(), int(l.size()), &s);
        widest = std::max(widest, s.cx);
    }
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(tip, dc);
    CRect box;
    ::GetWindowRect(tip, &box);
    // Six pixels are added to the widest line and to the height of all lines. The photograph's tip
    // has four lines, so a font 13 high would give 4 * 13 + 6 = 58.
    EXPECT_EQ(box.Size(), CSize(widest + 6, int(lines.size()) * tm.tmHeight + 6));
    EXPECT_GE(box.top, screen.y) << "below the pointer";
    ASSERT_TRUE(kmetest::screenshot(tip, "kmexplorer_cell_tip"));
    const QImage face = kvWidgetOfWindow(tip)->grab().toImage();
    const QRgb background = qRgb(GetRValue(::GetSysColor(COLOR_INFOBK)), GetGValue(::GetSysColor(COLOR_INFOBK)),
                                 GetBValue(::GetSysColor(COLOR_INFOBK)));
    // Whether the area holds a pixel in another colour than the background. The right and lower
    // bounds are not part of it, and the alpha byte is masked off as the system colour has none.
    auto inked = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if ((face.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) return true;
        return false;
    };
    EXPECT_EQ(face.pixel(1, 1) & 0xFFFFFF, background & 0xFFFFFF);
    EXPECT_FALSE(inked(0, 0, face.width(), 3)) << "nothing above y 3";
    EXPECT_FALSE(inked(0, 0, 4, face.height())) << "nothing left of x 4";
    // A line of text owns the band from 3 + i * height to the next. Ink in every band shows that
    // no line is missing or drawn over another.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(inked(4, 3 + int(i) * tm.tmHeight, face.width(), 3 + int(i + 1) * tm.tmHeight))
            << "line " << i << " " << lines[i];
    // A press takes it away; so does the pointer leaving the cell.
    photo->cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(on.x, on.y));
    photo->cell->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(on.x, on.y));
    EXPECT_FALSE(::IsWindowVisible(tip));
    photo->cell->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(on.x, on.y + 1));
    ASSERT_TRUE(kmetest::pumpUntil([&] { return ::IsWindowVisible(tip) != FALSE; }, 3000)) << "shown again";
    ::SetCursorPos(screen.x + 2000, screen.y + 2000);
    EXPECT_TRUE(kmetest::pumpUntil([&] { return !::IsWindowVisible(tip); }, 3000)) << "gone when the pointer left";
}

TEST_F(ListingWindow, ContextMenusOfCellsAndTableOpenWithOpenAsTheirDefaultAtTheMouseOrTheKeyboardsPlace)
{
    const std::string dir = makeFolder("Menus");
    fs::create_directories(dir + "/inner");
    writePhoto(dir + "/p.jpg", 64, 48, 2);
    ASSERT_TRUE(show(dir));
    ThumbNode* folder = grid().NodeAt(0);
    ASSERT_TRUE(folder && folder->cell && folder->kind == kKindFolder);
    folder->cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
    folder->cell->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
    kmetest::drain();
    ASSERT_EQ(Shared().current.load(), folder);

    // A right click's menu comes at the mouse; a command that does not apply
    // to the entry (a folder opened in the viewer) is offered disabled.
    MenuSeen cell;
    // The look has to be set up before the menu is asked for: sending the message may not return
    // until the menu has closed, and the timer is what closes it.
    inspectMenuLater(&cell, QString(), "kmexplorer_cell_menu");
    folder->cell->SendMessage(WM_CONTEXTMENU, WPARAM(folder->cell->m_hWnd), MAKELPARAM(300, 200));
    kmetest::drain();
    ASSERT_TRUE(cell.shown) << "menu 103";
    EXPECT_EQ(cell.at, QPoint(300, 200));
    EXPECT_EQ(cell.bold, "&Open");
    EXPECT_EQ(cell.items.size(), 12u);
    // These commands work for a folder as well as for a file and must not be offered disabled.
    // "Open in the &Viewer" below is the opposite case.
    for (const char* built : {"Copy to &Folder...", "&Move to Folder...", "Conver&t...", "As &Wallpaper, Tiled"})
        EXPECT_EQ(std::find(cell.disabled.begin(), cell.disabled.end(), built), cell.disabled.end()) << built;
    EXPECT_NE(std::find(cell.disabled.begin(), cell.disabled.end(), "Open in the &Viewer"), cell.disabled.end());
    EXPECT_EQ(std::find(cell.disabled.begin(), cell.disabled.end(), "&Copy Picture"), cell.disabled.end());
    EXPECT_EQ(std::find(cell.disabled.begin(), cell.disabled.end(), "&Delete"), cell.disabled.end());

    // The table's (105) from the keyboard at its corner moved by 5, 5.
    POINT corner{0, 0};
    ::ClientToScreen(table().m_hWnd, &corner);
    MenuSeen rows;
    inspectMenuLater(&rows, QString());
    holdKeys(false, true);
    // The key is given straight to the table's PreTranslateMessage. A true result means that the
    // table used it up and that it would not be dispatched again.
    MSG key{table().m_hWnd, WM_KEYDOWN, VK_F10, 0, 0, {}, 0};
    EXPECT_TRUE(table().PreTranslateMessage(&key));
    holdKeys(false, false);
    kmetest::drain();
    ASSERT_TRUE(rows.shown) << "menu 105";
    EXPECT_EQ(rows.at, QPoint(corner.x + 5, corner.y + 5));
    EXPECT_EQ(rows.bold, "&Open");
    EXPECT_NE(std::find(rows.items.begin(), rows.items.end(), "Select &All"), rows.items.end());

    // Shift+F10 in the grid opens the current cell's menu at its corner;
    // Open, chosen there, opens the folder.
    ::ClientToScreen(folder->cell->m_hWnd, &(corner = POINT{0, 0}));
    MenuSeen keyed;
    inspectMenuLater(&keyed, QStringLiteral("&Open"));
    holdKeys(false, true);
    // Here the key is sent to the grid as a message, and it is the current cell, not the grid,
    // whose corner decides where the menu opens.
    grid().SendMessage(WM_KEYDOWN, VK_F10, 0);
    holdKeys(false, false);
    ASSERT_TRUE(kmetest::pumpUntil([&] { return doc->CurrentPath() == dir + "/inner/"; }, 5000)) << doc->CurrentPath();
    EXPECT_EQ(keyed.at, QPoint(corner.x + 5, corner.y + 5));
    EXPECT_TRUE(listed());
}

namespace {

// Mostly one colour, with some grain: a file large enough for the cache.
void writePlain(const std::string& path, QColor colour)
{
    QImage image(640, 480, QImage::Format_RGB32);
    std::minstd_rand grain(7);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // The same grain darkens red and blue and lightens green by 0 to 39. Pure red thus
            // stays between 216 and 255 in red with no blue at all, well within what reddish()
            // asks for, even after the losses of JPEG and of scaling down.
            const int d = int(grain() % 40);
            image.setPixel(
                x, y,
                qRgb(std::max(0, colour.red() - d), std::min(255, colour.green() + d), std::max(0, colour.blue() - d)));
        }
    ASSERT_TRUE(image.save(QString::fromStdString(path), "JPG", 95)) << path;
}

// Whether a one-coloured picture of the bitmap library is mostly red (else
// blue is wanted).
bool reddish(short picture)
{
    // A handle of 0 or below is not a picture, so a cell that is still empty gives false. The wait
    // for the red thumbnail can therefore ask again and again.
    const BYTE* bits = picture > 0 ? KBLGetBits(picture) : nullptr;
    if (!bits) return false;
    // With 8 bits a pixel the first byte is an index into the palette; otherwise the bytes are in
    // the order blue, green, red. The first pixel is enough, as the pictures have one colour.
    const COLORREF c = KBLbpp(picture) == 8 ? KBLGetColorFromPalette(picture, bits[0]) : RGB(bits[2], bits[1], bits[0]);
    return GetRValue(c) > 180 && GetBValue(c) < 80;
}

} // namespace

TEST_F(ListingWindow, ReloadingMakesTheThumbnailPastTheCacheAndCopyingPutsThePictureOnTheClipboard)
{
    // The cache holds a blue thumbnail under the red photograph's key, as
    // a stale entry would: the listing shows it, 42034 makes the red one.
    const std::string dir = makeFolder("Reload"), decoy = kmetest::scratch() + "/decoy.jpg";
    writePlain(dir + "/red.jpg", QColor(255, 0, 0));
    writePlain(decoy, QColor(0, 0, 255));
    CKThumbImage blue;
    bool cacheIt = false;
    ASSERT_TRUE(blue.MakeThumbnail(decoy.c_str(), &cacheIt));
    // The thumbnail's maker says whether it is worth caching. It has to be so here, or the entry
    // written by hand would not resemble one the program makes.
    ASSERT_TRUE(cacheIt);
    std::vector<unsigned char> block(kThumbBlockSize);
    int size = 0;
    // The block is as large as the largest entry; size receives the bytes really used, and just
    // those are written to the cache.
    ASSERT_TRUE(blue.ToBlock(block.data(), int(block.size()), &size));
    ASSERT_TRUE(MediaCacheWrite((dir + "/red.jpg").c_str(), block.data(), size));
    ASSERT_TRUE(show(dir));
    ThumbNode* red = grid().NodeAt(0);
    ASSERT_TRUE(red && red->cell);
    ASSERT_TRUE(kmetest::pumpUntil([&] { return red->cell->Image().Picture() > 0 && !Shared().readerRunning; }, 10000));
    // The file is red, so a picture that is not red can have come from the cache alone. This is
    // the condition for the reload below to prove anything.
    EXPECT_FALSE(reddish(red->cell->Image().Picture())) << "the cache's picture";
    // The reload acts on the current entry, so the cell is clicked first.
    red->cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
    red->cell->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
    kmetest::drain();
    ASSERT_EQ(Shared().current.load(), red);
    frame->SendMessage(WM_COMMAND, kCmdReloadThumb);
    ASSERT_TRUE(kmetest::pumpUntil([&] { return reddish(red->cell->Image().Picture()); }, 5000));
    CKThumbImage stored;
    ASSERT_TRUE(MediaCacheRead((dir + "/red.jpg").c_str(), block.data(), int(block.size()), &size));
    ASSERT_TRUE(stored.FromBlock(block.data(), size));
    EXPECT_TRUE(reddish(stored.Picture())) << "the cache holds the new thumbnail";

    // The whole picture goes to the clipboard, its load shown as progress.
    Recorder r;
    r.watch(frame->m_hWnd);
    // Emptied beforehand, so that a picture found on the clipboard afterwards must come from this
    // command.
    ASSERT_TRUE(::OpenClipboard(nullptr) && ::EmptyClipboard() && ::CloseClipboard());
    frame->SendMessage(WM_COMMAND, kCmdCopyPicture);
    ASSERT_TRUE(kmetest::pumpUntil([] { return ::IsClipboardFormatAvailable(CF_DIB) != 0; }, 5000));
    ASSERT_TRUE(::OpenClipboard(nullptr));
    HANDLE dib = ::GetClipboardData(CF_DIB);
    ASSERT_TRUE(dib);
    // The memory belongs to the clipboard: it is locked to be read and unlocked, but not freed.
    // The header may be read just between the two calls.
    const auto* header = static_cast<const BITMAPINFOHEADER*>(::GlobalLock(dib));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->biWidth, 640);
    // A bitmap stored from the top row down has a negative height, so the amount is compared and
    // not the sign.
    EXPECT_EQ(std::abs(header->biHeight), 480);
    ::GlobalUnlock(dib);
    ::CloseClipboard();
    EXPECT_TRUE(r.has(kMsgProgressBegin, IDS_PROGRESS_LOAD));
    EXPECT_TRUE(r.has(kMsgProgressEnd, 0));

    // A folder is no picture: the error box says so.
    const std::string folders = makeFolder("NoPicture");
    fs::create_directories(folders + "/sub");
    ASSERT_TRUE(show(folders));
    ThumbNode* sub = grid().NodeAt(0);
    ASSERT_TRUE(sub && sub->kind == kKindFolder && sub->cell);
    sub->cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
    sub->cell->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
    kmetest::drain();
    std::string said;
    UINT type = 0;
    kvSetMessageBoxAnswerer([&](HWND, const char* text, const char*, UINT t) {
        said = text;
        type = t;
        return IDOK;
    });
    frame->SendMessage(WM_COMMAND, kCmdCopyPicture);
    // The box may come from a message handled later, so the test waits for its text. The result is
    // not checked here, because the comparison below fails on an empty text anyway.
    kmetest::pumpUntil([&] { return !said.empty(); }, 3000);
    kvSetMessageBoxAnswerer(nullptr);
    EXPECT_EQ(said, "Only pictures and drawings can be copied to the clipboard.");
    EXPECT_EQ(type & MB_ICONMASK, UINT(MB_ICONERROR));
}

TEST_F(ListingWindow, TheCurrentEntrysFrameMovesWhileTheFileViewIsActiveAndGoesWithTheEntry)
{
    const std::string dir = makeFolder("Marquee");
    writePhoto(dir + "/a.jpg", 64, 48, 3);
    writePhoto(dir + "/b.jpg", 64, 48, 4);
    ASSERT_TRUE(show(dir));
    grid().SendMessage(WM_COMMAND, ID_SIZE_FIRST + 2);
    kmetest::drain();
    ThumbNode* a = grid().NodeAt(0);
    ThumbNode* b = grid().NodeAt(1);
    ASSERT_TRUE(a && a->cell && b && b->cell);
    a->cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
    a->cell->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
    kmetest::drain();
    ASSERT_EQ(Shared().current.load(), a);
    // The frame's left side (outside the name's own fill) as dark and light.
    auto side = [](CKThumbCell* cell) {
        // One character for each pixel from top to bottom: "-" for the cell's background, "#" for
        // dark and "o" for light. Two moments can then be compared as plain strings.
        const RECT r = cell->MarqueeRect();
        std::string seen;
        HDC dc = ::GetDC(cell->m_hWnd);
        for (int y = r.top; y < r.bottom; ++y) {
            const COLORREF c = ::GetPixel(dc, r.left, y);
            seen += c == ::GetSysColor(COLOR_BTNFACE) ? '-' : GetRValue(c) < 100 ? '#' : 'o';
        }
        ::ReleaseDC(cell->m_hWnd, dc);
        return seen;
    };
    const std::string plain = side(a->cell);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain, std::string(plain.size(), '-'));

    // The table active: no frame.
    frame->SetActiveView(&table());
    // The timer's message is sent by hand, so the test does not depend on real time. With the
    // table active, a tick must draw nothing.
    grid().SendMessage(WM_TIMER, 0, 0);
    EXPECT_EQ(side(a->cell), plain);
    // The file view active: three phases, each its own.
    frame->SetActiveView(static_cast<CView*>(grid().GetParent()));
    std::vector<std::string> phases;
    // Nothing is pumped inside the loop, so just these four ticks move the frame. With three
    // phases the fourth picture has to equal the first.
    for (int i = 0; i < 4; ++i) {
        grid().SendMessage(WM_TIMER, 0, 0);
        phases.push_back(side(a->cell));
    }
    EXPECT_NE(phases[0].find('#'), std::string::npos) << phases[0];
    EXPECT_NE(phases[0], phases[1]);
    EXPECT_NE(phases[1], phases[2]);
    EXPECT_EQ(phases[3], phases[0]) << "the phases cycle";
    // Another entry made current: the old frame goes.
    b->cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
    b->cell->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
    kmetest::drain();
    ASSERT_EQ(Shared().current.load(), b);
    // Looked at before the next tick: the old frame has to go with the change of the current entry
    // itself, not with the timer.
    EXPECT_EQ(side(a->cell), plain);
    grid().SendMessage(WM_TIMER, 0, 0);
    EXPECT_NE(side(b->cell), plain);
    // No frame in size 1.
    grid().SendMessage(WM_COMMAND, ID_SIZE_FIRST + 1);
    kmetest::drain();
    const RECT none = b->cell->MarqueeRect();
    EXPECT_TRUE(::IsRectEmpty(&none));
}

TEST_F(ListingWindow, FilesDroppedOnTheFilePanesGoIntoTheFolderShownAndARightDragAsks)
{
    const std::string dir = makeFolder("Drops"), from = kmetest::scratch() + "/dropped";
    fs::create_directories(from);
    std::ofstream(from + "/one.txt") << "1";
    std::ofstream(from + "/two.txt") << "2";
    ASSERT_TRUE(show(dir));
    auto listOf = [](std::vector<std::string> names) {
        // The caller owns the object through a unique_ptr, and the COleDataObject is attached with
        // FALSE, so that it does not release it too.
        auto* data = new oletest::MadeData;
        // Builds a new list of files at each request. The names are captured by value, because the
        // requests come long after this lambda has returned.
        data->Offer(CF_HDROP, TYMED_HGLOBAL, [names](const FORMATETC&, STGMEDIUM* m) {
            std::vector<const char*> list;
            for (const std::string& n : names) list.push_back(n.c_str());
            m->tymed = TYMED_HGLOBAL;
            m->hGlobal = ::KvMakeDropFiles(list.data(), UINT(list.size()), POINT{0, 0}, FALSE);
            return m->hGlobal != nullptr;
        });
        return data;
    };
    const CPoint at(20, 20);
    FilePaneDropTarget& onGrid = grid().DropTarget();
    oletest::MadeData text;
    text.OfferBlock(CF_TEXT, "not files");
    COleDataObject textData;
    textData.Attach(&text, FALSE);
    EXPECT_EQ(onGrid.OnDragEnter(&grid(), &textData, 0, at), DWORD(DROPEFFECT_NONE));
    EXPECT_EQ(onGrid.OnDragOver(&grid(), &textData, 0, at), DWORD(DROPEFFECT_NONE));
    // Ends this drag before the next one enters, as the target keeps what it learnt about the data
    // while a drag lasts.
    onGrid.OnDragLeave(&grid());

    // Entering: copy unless Shift alone; over: move on one file system.
    std::unique_ptr<oletest::MadeData> one(listOf({from + "/one.txt"}));
    COleDataObject oneData;
    oneData.Attach(one.get(), FALSE);
    EXPECT_EQ(onGrid.OnDragEnter(&grid(), &oneData, 0, at), DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(onGrid.OnDragEnter(&grid(), &oneData, MK_SHIFT, at), DWORD(DROPEFFECT_MOVE));
    EXPECT_EQ(onGrid.OnDragOver(&grid(), &oneData, MK_CONTROL, at), DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(onGrid.OnDragOver(&grid(), &oneData, 0, at), DWORD(DROPEFFECT_MOVE));
    // The drop gets the effect that OnDragOver answered last. A move takes the file away from its
    // source, so the drag with the right button below uses the second file.
    EXPECT_TRUE(onGrid.OnDrop(&grid(), &oneData, DROPEFFECT_MOVE, at));
    EXPECT_TRUE(fs::exists(dir + "/one.txt"));
    EXPECT_FALSE(fs::exists(from + "/one.txt"));

    // A right-button drag asks: Copy Here copies, Cancel does nothing.
    FilePaneDropTarget& onTable = table().DropTarget();
    std::unique_ptr<oletest::MadeData> two(listOf({from + "/two.txt"}));
    COleDataObject twoData;
    twoData.Attach(two.get(), FALSE);
    struct Case {
        const char* choice;
        BOOL done;
        bool copied;
    };
    // Cancel goes first: it leaves both folders as they were, so the copy starts from the same
    // state. Neither case may remove the source.
    for (const Case& c : {Case{"Cancel", FALSE, false}, Case{"&Copy Here", TRUE, true}}) {
        EXPECT_NE(onTable.OnDragEnter(&table(), &twoData, MK_RBUTTON, at), DWORD(DROPEFFECT_NONE));
        EXPECT_EQ(onTable.OnDragOver(&table(), &twoData, MK_RBUTTON, at), DWORD(DROPEFFECT_MOVE));
        MenuSeen menu;
        // The menu opens inside OnDrop, which returns when a choice was made. Its result tells
        // whether anything was done.
        inspectMenuLater(&menu, QString::fromUtf8(c.choice));
        EXPECT_EQ(onTable.OnDrop(&table(), &twoData, DROPEFFECT_MOVE, at), c.done) << c.choice;
        EXPECT_EQ(menu.bold, "&Move Here") << "the effect's item first";
        EXPECT_EQ(fs::exists(dir + "/two.txt"), c.copied) << c.choice;
        EXPECT_TRUE(fs::exists(from + "/two.txt")) << "nothing moved";
    }
}

namespace {

// Keeps the drag requests (1041) a window gets instead of starting drags.
struct DragCatcher {
    // Static, since the window procedure gets no object. The list outlives a catcher, so the
    // constructor empties it, and there can be one catcher at a time.
    static std::vector<POINT>& seen()
    {
        static std::vector<POINT> s;
        return s;
    }
    static WNDPROC& previous()
    {
        static WNDPROC p = nullptr;
        return p;
    }
    // Answers the drag request itself and does not pass it on. A real drag would take over and
    // wait for a mouse that no one moves. All else goes to the grid's own procedure.
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        if (m == kMsgBeginDrag) {
            // The request carries the point as two whole numbers, x in wParam and y in lParam, not
            // packed into one.
            seen().push_back(POINT{LONG(w), LONG(l)});
            return 0;
        }
        return ::CallWindowProcA(previous(), h, m, w, l);
    }
    HWND window;
    explicit DragCatcher(HWND h) : window(h)
    {
        seen().clear();
        previous() = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(&proc)));
    }
    // Puts the procedure back without asking whether the window exists. The catcher is a local of
    // the test, and the window lives until the fixture's clean-up after it.
    ~DragCatcher() { ::SetWindowLongPtrA(window, GWLP_WNDPROC, LONG_PTR(previous())); }
};

} // namespace

TEST_F(ListingWindow, ADragStartsPastFivePixelsWithTheEntrySelectedAndOffersTheSelectedFiles)
{
    const std::string dir = makeFolder("Dragging");
    writePhoto(dir + "/a.jpg", 32, 24, 1);
    writePhoto(dir + "/b.jpg", 32, 24, 2);
    ASSERT_TRUE(show(dir));
    ThumbNode* b = grid().NodeAt(1);
    ASSERT_TRUE(b && b->cell);
    ASSERT_EQ(b->state & 2, 0);
    DragCatcher catcher(grid().m_hWnd);
    // Ctrl held: the press alone selects nothing; the drag selects b.
    holdKeys(true, false);
    b->cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(40, 30));
    holdKeys(false, false);
    // From 40, 30 to 44, 34 is 4 in each direction. Measured along the diagonal it would be 5.7,
    // so the limit of five holds for each axis by itself. The next move goes to 46, which is 6 to
    // the right and starts the drag.
    b->cell->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(44, 34));
    kmetest::drain();
    EXPECT_TRUE(DragCatcher::seen().empty()) << "within 5 pixels";
    b->cell->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(46, 30));
    kmetest::drain();
    ASSERT_EQ(DragCatcher::seen().size(), 1u);
    EXPECT_EQ(DragCatcher::seen()[0].x, 46);
    EXPECT_EQ(b->state & 2, 2) << "the dragged entry is selected first";
    // The button is still down and the pointer moves on. A drag was already asked for with this
    // press, so no second request may follow.
    b->cell->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 30));
    kmetest::drain();
    EXPECT_EQ(DragCatcher::seen().size(), 1u) << "one drag per press";
    b->cell->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 30));
    kmetest::drain();

    // The table: a press on a row (either button) moved past the drag
    // distance selects the row and drags the selection; a press beside the
    // rows drags nothing.
    ThumbNode* a = grid().NodeAt(0);
    ASSERT_TRUE(a);
    struct Press {
        int row; // -1: below the rows
        UINT down, up, button;
        bool drags;
        int aSelected, bSelected;
    };
    for (const Press& p : {Press{0, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, true, 2, 0},
                           Press{1, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, true, 0, 2},
                           Press{-1, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, false, 0, 0}}) {
        // LVM_GETITEMRECT reads which part is wanted from the left field of the rectangle and then
        // overwrites it with the answer. That is why the code stands where a coordinate would.
        CRect row(LVIR_LABEL, 0, 0, 0);
        ASSERT_TRUE(table().SendMessage(LVM_GETITEMRECT, WPARAM(p.row < 0 ? 1 : p.row), LPARAM(LPRECT(row))));
        // For the press beside the rows the last row is measured and the point lies three row
        // heights below it, where no entry can be hit.
        const CPoint at = p.row < 0 ? CPoint(row.left + 4, row.bottom + 3 * row.Height()) : row.CenterPoint();
        DragCatcher::seen().clear();
        table().SendMessage(p.down, p.button, MAKELPARAM(at.x, at.y));
        table().SendMessage(WM_MOUSEMOVE, p.button, MAKELPARAM(at.x + 1, at.y));
        kmetest::drain();
        EXPECT_TRUE(DragCatcher::seen().empty()) << "row " << p.row << ": within the drag distance";
        // Twelve pixels to the right are past the drag distance, while the single pixel before was
        // not. A press below the rows must give no request even so; it also clears the selection,
        // hence the two zeros.
        table().SendMessage(WM_MOUSEMOVE, p.button, MAKELPARAM(at.x + 12, at.y + 3));
        kmetest::drain();
        EXPECT_EQ(DragCatcher::seen().size(), p.drags ? 1u : 0u) << "row " << p.row;
        table().SendMessage(p.up, 0, MAKELPARAM(at.x + 12, at.y + 3));
        kmetest::drain();
        EXPECT_EQ(a->state & 2, p.aSelected) << "row " << p.row;
        EXPECT_EQ(b->state & 2, p.bSelected) << "row " << p.row;
    }

    // What a drag offers: the files in the file-drop format, nothing else.
    IDataObject* data = MakeFileDropData({dir + "/a.jpg", dir + "/b.jpg"});
    // Attached with TRUE, so the data object is released together with offered and not by the
    // test.
    COleDataObject offered;
    offered.Attach(data, TRUE);
    EXPECT_TRUE(offered.IsDataAvailable(CF_HDROP));
    EXPECT_FALSE(offered.IsDataAvailable(CF_TEXT));
    EXPECT_EQ(DroppedFiles(&offered), (std::vector<std::string>{dir + "/a.jpg", dir + "/b.jpg"}));
    EXPECT_EQ(DroppedFiles(&offered).size(), 2u) << "a block of its own each time";
    // The browser's own drag is refused by its panes, another's taken.
    FilePaneDropTarget& target = grid().DropTarget();
    {
        // As long as this object lives, the browser counts as the source of the drag. The inner
        // block ends it, and the same data is then accepted by the same target.
        SelfDrag self;
        EXPECT_EQ(target.OnDragEnter(&grid(), &offered, 0, CPoint(10, 10)), DWORD(DROPEFFECT_NONE));
        target.OnDragLeave(&grid());
    }
    EXPECT_NE(target.OnDragEnter(&grid(), &offered, 0, CPoint(10, 10)), DWORD(DROPEFFECT_NONE));
    target.OnDragLeave(&grid());

    // The drag goes on while a button is held; Escape cancels; letting go drops.
    struct Step {
        BOOL escape;
        DWORD keys;
        HRESULT result;
    };
    // Escape wins over a held button. Without it just the mouse buttons keep a drag going: a held
    // Shift alone does not, so letting go of the button drops.
    for (const Step& st : {Step{FALSE, MK_LBUTTON, S_OK}, Step{FALSE, MK_RBUTTON | MK_SHIFT, S_OK},
                           Step{TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL}, Step{FALSE, MK_SHIFT, DRAGDROP_S_DROP},
                           Step{FALSE, 0, DRAGDROP_S_DROP}})
        EXPECT_EQ(ContinueFileDrag(st.escape, st.keys), st.result) << st.escape << " " << st.keys;
}

namespace {

// With the id 0 it reads the title of the dialog itself. Texts are cut at 299 characters.
std::string dialogText(HWND dialog, int id)
{
    char text[300] = {};
    if (id)
        ::GetDlgItemTextA(dialog, id, text, sizeof text);
    else
        ::GetWindowTextA(dialog, text, sizeof text);
    return text;
}

// Reads the history back from where the dialog stores it, in stored order with the newest first.
std::vector<std::string> savedTargets()
{
    FolderList list;
    LoadFolderList(list, "List\\FolderDir");
    std::vector<std::string> paths;
    for (const FolderRecord& r : list) paths.push_back(r.m_path);
    return paths;
}

// Writes the history directly, without the dialog. An empty list comes out as twenty empty values
// and so clears what was stored. Empty values are not read back as entries, which is why the tests
// find a history of 1 or 2 and not of 20.
void saveTargets(const std::vector<std::string>& paths)
{
    FolderList list;
    for (const std::string& p : paths) list.emplace_back(p);
    // Empty values past the end: older longer lists leave nothing behind.
    while (list.size() < 20) list.emplace_back(std::string());
    SaveFolderList(list, "List\\FolderDir");
}

} // namespace

TEST(TargetFolder, PathsLoseATrailingSlashUnlessTheyAreShortOrADriveRoot)
{
    const struct {
        const char* typed;
        const char* taken;
    } cases[] = {
        {"/home/a/", "/home/a"},
        {"/home/a\\", "/home/a"},
        {"/home/a", "/home/a"},
        {"c:\\", "c:\\"},
        {"/", "/"},
        {"a/", "a/"},
        {"ab/", "ab"},
        {"", ""},
    };
    // The slash goes from three characters on: "ab/" loses it, "a/" and "/" keep theirs. "c:\\"
    // also has three characters and keeps it, as without the slash it would no longer name the
    // root.
    for (const auto& c : cases) EXPECT_EQ(TrimTargetPath(c.typed), c.taken) << c.typed;
}

TEST(TargetFolder, TheWriteProbeLeavesNoFileAndNeverTouchesAnExistingOne)
{
    const std::string dir = kmetest::scratch() + "/probe";
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream(dir + "/test.txt") << "kept";
    }
    EXPECT_TRUE(CanWriteInto(dir));
    EXPECT_TRUE(CanWriteInto(dir + "/"));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    // Just the file that was there before may be left. Its contents are compared below too, since
    // a probe that opened it for writing would have emptied it.
    EXPECT_EQ(left, std::vector<std::string>{"test.txt"});
    std::ifstream in(dir + "/test.txt");
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "kept");
    // No file can be created there even with full rights, so the check also holds when the tests
    // run as root.
    EXPECT_FALSE(CanWriteInto("/proc")) << "nobody makes files there";
    EXPECT_FALSE(CanWriteInto(dir + "/missing"));
}

// The dialog run as the user runs it: the history it starts with, the text
// typed, what OK says, and the history and result afterwards.
TEST_F(ListingWindow, TheTargetFolderDialogChecksTheFolderAndKeepsAHistoryOfTwenty)
{
    const std::string a = makeFolder("TargetA"), b = makeFolder("TargetB");
    std::vector<std::string> many;
    for (int i = 0; i < 25; ++i) many.push_back(kmetest::home() + "/Many" + std::to_string(i));
    // The same folder in capitals. It stands for an entry that differs in case alone, so typing
    // the folder must replace it at the top and not add a second one.
    const std::string upperA = kmetest::home() + "/TARGETA";
    const struct {
        const char* what;
        std::vector<std::string> history;
        std::string typed;
        UINT message; // 0: the dialog closes with OK
        std::string result;
        std::vector<std::string> after; // the first entries of the stored history
        size_t stored;
    } cases[] = {
        {"empty history, a folder with its slash", {}, a + "/", 0, a, {a}, 1},
        {"a folder already there, other case, goes to the top once", {b, upperA}, a, 0, a, {a, b}, 2},
        {"a missing folder", {b}, a + "/nothing", IDS_TARGET_NO_FOLDER, "", {b}, 1},
        {"a folder without write access", {b}, "/proc", IDS_TARGET_NOT_WRITABLE, "", {b}, 1},
        {"more than twenty: twenty stored", many, b, 0, b, {b, many[0]}, 20},
    };
    CString noFolder, notWritable;
    noFolder.LoadString(IDS_TARGET_NO_FOLDER);
    notWritable.LoadString(IDS_TARGET_NOT_WRITABLE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        saveTargets(c.history);
        std::string startText, boxText;
        kvSetMessageBoxAnswerer([&](HWND, const char* text, const char*, UINT) {
            boxText = text;
            return IDOK;
        });
        // OK and Cancel are both posted. If the folder is accepted, OK closes the dialog; if it is
        // refused, the dialog stays open after the message and Cancel ends it. In this way one
        // sequence serves all cases, and the answer tells which button took effect.
        kmetest::whenModal([&](HWND dialog) {
            startText = dialogText(dialog, IDC_TARGET_HISTORY);
            if (c.what == std::string(cases[0].what)) kmetest::screenshot(dialog, "kmexplorer_target_folder");
            ::SetDlgItemTextA(dialog, IDC_TARGET_HISTORY, c.typed.c_str());
            ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        // Filled beforehand, so that a refused folder can be told from a result that was written
        // as an empty text.
        char result[264] = "untouched";
        CTargetFolderDlg dlg(frame, "Copy to Folder", "Copy 1 file into the folder:", result);
        const INT_PTR answer = dlg.DoModal();
        kvSetMessageBoxAnswerer({});
        EXPECT_EQ(startText, c.history.empty() ? TargetFolderFallback() : c.history[0]);
        if (c.message) {
            EXPECT_EQ(answer, IDCANCEL);
            EXPECT_EQ(boxText, std::string(c.message == IDS_TARGET_NO_FOLDER ? noFolder : notWritable));
            EXPECT_STREQ(result, "untouched");
        } else {
            EXPECT_EQ(answer, IDOK);
            EXPECT_EQ(boxText, "");
            EXPECT_EQ(result, c.result);
        }
        const std::vector<std::string> stored = savedTargets();
        // With 25 entries and a new one there would be 26; the list is cut to twenty, with the
        // typed folder first and the former first entry after it. Just the entries named in the
        // case are compared one by one.
        EXPECT_EQ(stored.size(), c.stored);
        for (size_t i = 0; i < c.after.size() && i < stored.size(); ++i) EXPECT_EQ(stored[i], c.after[i]) << i;
    }
    saveTargets({});
}

TEST(TargetFolder, ANewFolderTakesTheDefaultNameOrTheFirstFreeNumberedOne)
{
    const std::string dir = kmetest::home() + "/NewNames";
    fs::remove_all(dir);
    fs::create_directories(dir);
    EXPECT_EQ(NewFolderName(dir), "nova slozka");
    fs::create_directories(dir + "/nova slozka");
    // Numbering begins at 2, as the plain name counts as the first. The slash at the end of the
    // folder makes no difference, and a file blocks a name just as a folder does.
    EXPECT_EQ(NewFolderName(dir + "/"), "nova slozka (2)");
    std::ofstream(dir + "/nova slozka (2)") << "a file takes the name too";
    EXPECT_EQ(NewFolderName(dir), "nova slozka (3)");
}

// The tree's context menu makes a new folder in the right-clicked folder,
// which becomes the choice in the box.
TEST_F(ListingWindow, TheTargetTreesMenuMakesANewFolderThatBecomesTheChoice)
{
    const std::string a = makeFolder("MenuTarget");
    saveTargets({a});
    std::vector<std::string> chosen;
    // Two entries from the start, since the looks keep pointers to them and the vector must not
    // move its contents.
    std::vector<MenuSeen> menus(2);
    kmetest::whenModal([&](HWND dialog) {
        HWND treeWnd = ::GetDlgItem(dialog, IDC_TARGET_TREE);
        for (MenuSeen& menu : menus) {
            // The right click on the selected folder: its menu comes after.
            inspectMenuLater(&menu, QStringLiteral("nova slozka"),
                             &menu == &menus[0] ? "kmexplorer_target_tree_menu" : nullptr);
            NMHDR nm{treeWnd, UINT_PTR(IDC_TARGET_TREE), UINT(NM_RCLICK)};
            ::SendMessageA(dialog, WM_NOTIFY, IDC_TARGET_TREE, reinterpret_cast<LPARAM>(&nm));
            // The box shows the old folder until the new one has been made and selected, so a
            // changed text is the sign that the command is complete.
            kmetest::pumpUntil([&] { return menu.shown && dialogText(dialog, IDC_TARGET_HISTORY) != a + "/"; }, 5000);
            chosen.push_back(dialogText(dialog, IDC_TARGET_HISTORY));
            // Back to the first folder for the next round.
            CShellTreeCtrl* tree = static_cast<CShellTreeCtrl*>(CWnd::FromHandlePermanent(treeWnd));
            // The new folder is the selected one now. Without going back, the second round would
            // make its folder inside the first, and the name with (2) would not arise.
            if (tree) tree->SelectPath(a + "/");
            kmetest::drain();
        }
        ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    char result[264] = {};
    CTargetFolderDlg dlg(frame, "Copy", "", result);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_TRUE(menus[0].shown);
    EXPECT_EQ(menus[0].items, std::vector<std::string>{"nova slozka"});
    // The dialog was closed with Cancel, yet the folders are there: the menu makes them at once
    // and Cancel does not undo it.
    EXPECT_TRUE(fs::is_directory(a + "/nova slozka"));
    EXPECT_TRUE(fs::is_directory(a + "/nova slozka (2)"));
    EXPECT_EQ(chosen, (std::vector<std::string>{a + "/nova slozka/", a + "/nova slozka (2)/"}));
    saveTargets({});
}

TEST_F(ListingWindow, TheTreeOfTheTargetFolderDialogPutsTheChosenFolderInTheBox)
{
    const std::string a = makeFolder("TreeTarget");
    saveTargets({a});
    std::string chosen, afterVirtual;
    kmetest::whenModal([&](HWND dialog) {
        HWND treeWnd = ::GetDlgItem(dialog, IDC_TARGET_TREE);
        // The tree starts at the first folder of the history, so its parent is the test home.
        // Selecting the parent must put its path into the box.
        auto selected = reinterpret_cast<HTREEITEM>(::SendMessageA(treeWnd, TVM_GETNEXTITEM, TVGN_CARET, 0));
        auto parent = reinterpret_cast<HTREEITEM>(
            ::SendMessageA(treeWnd, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(selected)));
        ::SendMessageA(treeWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(parent));
        chosen = dialogText(dialog, IDC_TARGET_HISTORY);
        // A timer of another id leaves the box alone.
        ::SetDlgItemTextA(dialog, IDC_TARGET_HISTORY, "typed");
        ::SendMessageA(dialog, WM_TIMER, 7, 0);
        // The typed text has to survive this timer message. It names no folder, so the chosen path
        // is put back before OK, which would refuse it otherwise.
        afterVirtual = dialogText(dialog, IDC_TARGET_HISTORY);
        ::SetDlgItemTextA(dialog, IDC_TARGET_HISTORY, chosen.c_str());
        ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    char result[264] = {};
    CTargetFolderDlg dlg(frame, "Move", "", result);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(chosen, kmetest::home() + "/") << "the parent folder, with the tree's slash";
    EXPECT_EQ(afterVirtual, "typed");
    EXPECT_EQ(std::string(result), kmetest::home()) << "OK takes the slash away";
    saveTargets({});
}

TEST_F(ListingWindow, SelectedFilesAreCopiedOrMovedIntoTheChosenFolder)
{
    const std::string dir = makeFolder("CopyFrom"), to = makeFolder("CopyTo");
    for (int i = 0; i < 6; ++i) writePhoto(dir + "/c" + std::to_string(i) + ".jpg", 120, 90, 40 + i);
    Settings().showFolder = 0;
    ASSERT_TRUE(show(dir));
    saveTargets({to});
    const struct {
        UINT command;
        std::vector<int> rows;
        const char* title;
        const char* text;
        std::vector<std::string> inTarget, goneFromSource;
        size_t replaceQuestions; // for the names the folder has: each answered No, kept
    } cases[] = {
        {42129, {1, 3}, "Copy to Folder", "Copy 2 files into the folder:", {"c1.jpg", "c3.jpg"}, {}, 0},
        {42129,
         {0, 1, 2, 3, 4},
         "Copy to Folder",
         "Copy 5 files into the folder:",
         {"c0.jpg", "c1.jpg", "c2.jpg", "c3.jpg", "c4.jpg"},
         {},
         2},
        {42127,
         {5},
         "Move to Folder",
         "Move 1 file into the folder:",
         {"c0.jpg", "c1.jpg", "c2.jpg", "c3.jpg", "c4.jpg", "c5.jpg"},
         {"c5.jpg"},
         0},
    };
    // The cases build on one another. The first puts c1 and c3 into the target, so the second,
    // with five files, asks about just these two and gets No; the third moves c5. The expected
    // contents of the target are therefore those after all cases so far.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        table().DeselectAll();
        for (int r : c.rows) table().AddRange(r, r);
        kmetest::drain();
        ASSERT_EQ(Shared().selectedCount.load(), int(c.rows.size()));
        std::string title, text;
        kmetest::whenModal([&](HWND dialog) {
            title = dialogText(dialog, 0);
            text = dialogText(dialog, IDC_TARGET_TEXT);
            ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        std::vector<std::string> asked;
        // No keeps the file that is already there. The number of questions shows that files
        // without a namesake were copied without asking.
        kvSetMessageBoxAnswerer([&](HWND, const char* q, const char*, UINT) {
            asked.push_back(q ? q : "");
            return IDNO;
        });
        grid().SendMessage(WM_COMMAND, c.command);
        kmetest::drain();
        kvSetMessageBoxAnswerer({});
        EXPECT_EQ(asked.size(), c.replaceQuestions);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(text, c.text);
        std::vector<std::string> there;
        for (const auto& e : fs::directory_iterator(to)) there.push_back(e.path().filename().string());
        // A directory is read in no particular order, so the names are sorted before they are
        // compared.
        std::sort(there.begin(), there.end());
        EXPECT_EQ(there, c.inTarget);
        for (const std::string& name : c.goneFromSource) EXPECT_FALSE(fs::exists(dir + "/" + name)) << name;
        EXPECT_TRUE(fs::exists(dir + "/c0.jpg"));
    }
    // Nothing selected: a beep and no dialog.
    ASSERT_TRUE(listed());
    table().DeselectAll();
    kmetest::drain();
    // The counter runs on from test to test, so the difference counts. No answer is prepared for a
    // dialog here, as none may come.
    const int beeps = kvBeepCountForTesting();
    grid().SendMessage(WM_COMMAND, 42129);
    EXPECT_EQ(kvBeepCountForTesting(), beeps + 1);
    saveTargets({});
    Settings().showFolder = 1;
}

namespace {

// A second of silence as 8-bit mono PCM.
void writeWave(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    // Writes the number as it lies in memory. The format wants the low byte first, so this relies
    // on a machine that stores numbers that way.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t samples = 8000;
    out.write("RIFF", 4);
    // The size leaves out the first 8 bytes of the file: 36 bytes of headers and 8000 samples make
    // 8036, in a file of 8044 bytes.
    u32(36 + samples);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    out.write("data", 4);
    u32(samples);
    // Samples of 8 bits have no sign, so the middle value 128 is silence and not 0.
    out << std::string(samples, char(128));
}

// Sorted, so that the comparison is about which entries are listed and not about their order, in
// which folders would come first.
std::vector<std::string> gridNames(CKThumbnailWnd& grid)
{
    std::vector<std::string> names;
    for (ThumbNode* n = grid.First(); n; n = n->next) names.push_back(n->name);
    std::sort(names.begin(), names.end());
    return names;
}

struct MenuState {
    bool enabled;
    bool checked;
};

// The state the update rules give a command of the main menu.
MenuState menuState(CMainFrame* frame, UINT id)
{
    // A small menu with just this command is handed to the frame as if it were about to open. The
    // frame's update rules then set its state, which is read back without a real menu appearing on
    // the screen.
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuA(menu, MF_STRING, id, "item");
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    const UINT state = ::GetMenuState(menu, id, MF_BYCOMMAND);
    ::DestroyMenu(menu);
    return {!(state & (MF_DISABLED | MF_GRAYED)), (state & MF_CHECKED) != 0};
}

} // namespace

TEST_F(ListingWindow, TheFilterPaneDecidesByKindWhatIsListedAndAllFilesListsEverything)
{
    const std::string dir = makeFolder("Filtered");
    writePhoto(dir + "/photo.jpg", 120, 90, 7);
    writeWave(dir + "/sound.wav");
    {
        std::ofstream(dir + "/notes.txt") << "text";
    }
    ASSERT_NE(MediaGetFormat((dir + "/sound.wav").c_str()), 0) << "the sound is recognised";
    CKFilterView* filter = CKFilterView::Current();
    ASSERT_TRUE(filter);
    CFilterCheckListBox& list = filter->List();
    Settings().showFolder = 0;
    ASSERT_TRUE(show(dir));
    EXPECT_EQ(gridNames(grid()), (std::vector<std::string>{"photo.jpg", "sound.wav"}));

    // Each command acts on the state the one before it left. The group of pictures goes off, then
    // the sounds, so nothing is listed; with all files the groups have no say and the list is one
    // line; back from there both groups are still off, and the last two steps switch them on again
    // one at a time.
    const struct {
        UINT command;
        std::vector<std::string> listed;
        int bitmapState, soundState;
        bool groupsEnabled;
        int lines; // 0: one per format
    } steps[] = {
        {42020, {"sound.wav"}, 0, 1, true, 0},
        {42021, {}, 0, 0, true, 0},
        {42018, {"notes.txt", "photo.jpg", "sound.wav"}, 0, 0, false, 1},
        {42020, {"notes.txt", "photo.jpg", "sound.wav"}, 0, 0, false, 1}, // disabled in all-files mode
        {42017, {}, 0, 0, true, 0},                                       // the checks come back
        {42020, {"photo.jpg"}, 1, 0, true, 0},
        {42021, {"photo.jpg", "sound.wav"}, 1, 1, true, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        frame->SendMessage(WM_COMMAND, step.command);
        kmetest::drain();
        ASSERT_TRUE(listed());
        EXPECT_EQ(gridNames(grid()), step.listed);
        EXPECT_EQ(list.GroupState(kGroupBitmap), step.bitmapState);
        EXPECT_EQ(list.GroupState(kGroupSound), step.soundState);
        EXPECT_EQ(menuState(frame, 42020).enabled, step.groupsEnabled);
        EXPECT_EQ(menuState(frame, 42020).checked, step.groupsEnabled && step.bitmapState == 1);
        EXPECT_EQ(menuState(frame, 42018).checked, !step.groupsEnabled);
        // GetCount() is the number of lines shown and Count() the number of formats known. They
        // differ in the mode for all files, where a single line that is checked and cannot be
        // changed takes the place of the formats.
        EXPECT_EQ(list.GetCount(), step.lines ? step.lines : list.Count());
        if (step.lines == 1) {
            CString text;
            list.GetText(0, text);
            EXPECT_EQ(text.str(), "All files");
            EXPECT_EQ(list.GetCheck(0), 1);
            EXPECT_FALSE(list.IsEnabled(0));
        }
    }
    const int jpeg = MediaGetFormat((dir + "/photo.jpg").c_str());
    EXPECT_TRUE(CKFilterView::IsTypeEnabled(jpeg));
    EXPECT_FALSE(CKFilterView::IsTypeEnabled(123456)) << "a code without an entry";
    // Show Folders is the filter's too.
    fs::create_directories(dir + "/inner");
    frame->SendMessage(WM_COMMAND, 42132);
    kmetest::drain();
    ASSERT_TRUE(listed());
    EXPECT_EQ(Settings().showFolder, 1);
    EXPECT_EQ(gridNames(grid()), (std::vector<std::string>{"inner", "photo.jpg", "sound.wav"}));
    EXPECT_TRUE(menuState(frame, 42132).checked);

    // The pane shows the type list or the preview of the current file.
    auto size = [](CWnd& w) {
        CRect r;
        w.GetClientRect(&r);
        return std::pair{r.Width(), r.Height()};
    };
    CRect pane;
    filter->GetClientRect(&pane);
    // The list and the preview share the pane: the one shown has its full size and the other has
    // none, which is how the test tells them apart.
    const std::pair whole{pane.Width(), pane.Height()}, none{0, 0};
    frame->SendMessage(WM_COMMAND, 42096);
    kmetest::drain();
    EXPECT_EQ(Settings().filterImageWnd, 0);
    EXPECT_EQ(size(list), whole);
    EXPECT_EQ(size(filter->Preview()), none);
    EXPECT_TRUE(menuState(frame, 42096).checked);
    kmetest::screenshot(frame->m_hWnd, "kmexplorer_filter_types");
    frame->SendMessage(WM_COMMAND, 42095);
    kmetest::drain();
    EXPECT_EQ(size(list), none);
    EXPECT_EQ(size(filter->Preview()), whole);
    // Row 0 is the folder "inner" by now, so the photograph is in row 1.
    table().SetState(1, 3);
    kmetest::drain();
    // Called directly, so that the test need not wait until the preview looks for the current file
    // by itself.
    filter->Preview().Follow();
    EXPECT_EQ(filter->Preview().Path(), dir + "/photo.jpg");
    ASSERT_NE(filter->Preview().Image(), 0);
    EXPECT_LE(KBLWidth(filter->Preview().Image()), whole.first);
    EXPECT_LE(KBLHeight(filter->Preview().Image()), whole.second);
    filter->Preview().UpdateWindow();
    kmetest::screenshot(frame->m_hWnd, "kmexplorer_filter_preview");
    Settings().showFolder = 1;
}

// The type list runs in columns unless the pane is narrower than one column
// and its box.
TEST_F(ListingWindow, ThePanesTypeListHasOneColumnWhenThePaneIsNarrowerThan46Pixels)
{
    CKFilterView* filter = CKFilterView::Current();
    ASSERT_TRUE(filter);
    frame->SendMessage(WM_COMMAND, 42096);
    kmetest::drain();
    // GetWindowRect answers in screen coordinates and MoveWindow wants those of the parent, so the
    // rectangle is converted before it is used. It also serves to put the pane back at the end.
    CRect pane;
    filter->GetWindowRect(&pane);
    ::MapWindowPoints(nullptr, ::GetParent(filter->m_hWnd), reinterpret_cast<POINT*>(&pane), 2);
    const struct {
        int width;
        bool columns;
    } cases[] = {{20, false}, {45, false}, {46, true}, {160, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        filter->MoveWindow(pane.left, pane.top, c.width, pane.Height());
        kmetest::drain();
        // Handle and style are asked for again after each move, so the check does not rely on what
        // the list was at another width. The limit lies between 45 and 46.
        const LONG style = ::GetWindowLongA(filter->List().m_hWnd, GWL_STYLE);
        EXPECT_EQ((style & LBS_MULTICOLUMN) != 0, c.columns);
        CRect list;
        filter->List().GetClientRect(&list);
        EXPECT_EQ(list.Width(), c.width) << "the list fills the pane";
    }
    filter->MoveWindow(pane);
    frame->SendMessage(WM_COMMAND, 42095);
    kmetest::drain();
}

// A file the bitmap library cannot preview but the vector library reads is
// played over white into the preview's whole size; a file neither reads
// leaves the background.
TEST_F(ListingWindow, ThePreviewPlaysADrawingOverWhiteWhenThereIsNoPicture)
{
    const std::string dir = makeFolder("Drawn");
    kvl_test::WmfDrawing drawing; // 2:1, a red square on the left half, a blue ellipse on the right
    drawing.shapes = {{kvl_test::Shape::Rectangle, 0, 0, 1270, 1270, 0xFF0000},
                      {kvl_test::Shape::Ellipse, 1270, 0, 2540, 1270, 0x0000FF}};
    ASSERT_TRUE(kvl_test::WriteWmf(dir + "/drawing.wmf", drawing));
    std::ofstream(dir + "/notes.txt") << "text";
    // With all files listed, notes.txt gets a row too; it is the file that cannot be shown in the
    // second half of the test.
    frame->SendMessage(WM_COMMAND, 42018);
    kmetest::drain();
    ASSERT_TRUE(show(dir));
    ASSERT_EQ(gridNames(grid()), (std::vector<std::string>{"drawing.wmf", "notes.txt"}));
    frame->SendMessage(WM_COMMAND, 42095);
    kmetest::drain();
    CKFilterView* filter = CKFilterView::Current();
    ASSERT_TRUE(filter);
    CFilterImageWnd& preview = filter->Preview();
    CRect client;
    preview.GetClientRect(&client);
    ASSERT_GT(client.Width(), 20);
    ASSERT_GT(client.Height(), 20);

    table().SetState(0, 3);
    kmetest::drain();
    preview.Follow();
    EXPECT_EQ(preview.Path(), dir + "/drawing.wmf");
    const short image = preview.Image();
    ASSERT_GT(image, 0) << "the drawing played into a picture";
    // The picture has exactly the size of the preview. The drawing is 2:1 and the preview need not
    // be, so it is stretched to fit and does not keep its proportions.
    EXPECT_EQ(KBLWidth(image), client.Width());
    EXPECT_EQ(KBLHeight(image), client.Height());
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, KBLGetBitmap(image));
    const int w = client.Width(), h = client.Height();
    // The points are relative to the picture: a quarter of the width is the middle of the square,
    // three quarters the middle of the ellipse. The upper right corner lies within the ellipse's
    // half but outside its curve, so the white ground must show there.
    EXPECT_EQ(::GetPixel(dc, w / 4, h / 2), RGB(255, 0, 0)) << "the square";
    EXPECT_EQ(::GetPixel(dc, 3 * w / 4, h / 2), RGB(0, 0, 255)) << "the ellipse's middle";
    EXPECT_EQ(::GetPixel(dc, w - 1, 0), RGB(255, 255, 255)) << "white beyond the ellipse";
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    preview.UpdateWindow();
    kmetest::screenshot(frame->m_hWnd, "kmexplorer_filter_preview_drawing");

    table().SetState(1, 3);
    kmetest::drain();
    preview.Follow();
    EXPECT_EQ(preview.Path(), dir + "/notes.txt");
    EXPECT_EQ(preview.Image(), 0) << "neither library reads it";
    frame->SendMessage(WM_COMMAND, 42017);
    kmetest::drain();
}

TEST_F(ListingWindow, TheFilterChecksComeFromTheSettingsAndGoBackWhenTheWindowCloses)
{
    // The window is closed in the middle of the test, because the marks are read while the window
    // is built and written while it closes. Values stored with it open would not be seen and would
    // be overwritten.
    TearDown();
    std::vector<MediaFormatRecord> formats(MediaCountImportFormats(15));
    ASSERT_GE(formats.size(), 5u);
    for (size_t i = 0; i < formats.size(); ++i) MediaEnumImportFormat(15, int(i), &formats[i]);
    // The stored values; only their low byte counts, a missing one means listed.
    const struct {
        int stored; // -1: none
        int checked;
    } cases[] = {{-1, 1}, {0, 0}, {1, 1}, {0x100, 0}, {0x201, 1}};
    const std::string key = kgs::AppRegKeyPath("Settings\\Filters");
    // A missing value is made by deleting it, as an earlier window has written one for each
    // format. Of 0x100 the low byte is 0, so the format is off; of 0x201 it is 1, so it is on.
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].stored >= 0)
            kgs::SaveAppRegInt("Settings\\Filters", formats[i].name, cases[i].stored);
        else if (HKEY k = nullptr; ::RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &k) == 0) {
            ::RegDeleteValueA(k, formats[i].name);
            ::RegCloseKey(k);
        }
    SetUp();
    CFilterCheckListBox& list = CKFilterView::Current()->List();
    ASSERT_EQ(list.Count(), int(formats.size()));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(formats[i].name);
        EXPECT_EQ(list.Entries()[i].checked, cases[i].checked);
        EXPECT_EQ(list.GetCheck(int(i)), cases[i].checked);
        EXPECT_EQ(bool(CKFilterView::IsTypeEnabled(formats[i].code)), cases[i].checked == 1);
        EXPECT_FALSE(list.IsEnabled(int(i))) << "the pane's lines are not for checking";
        CString text;
        list.GetText(int(i), text);
        // The line shows the extension without its dot and in capitals, so ".jpg" becomes "JPG".
        // The cast keeps toupper from getting a negative value for a byte above 127.
        std::string ext = formats[i].ext[0] == '.' ? formats[i].ext + 1 : formats[i].ext;
        for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(text.str(), ext);
    }
    // Everything listed again; closing writes each format's mark.
    list.SetAll(TRUE);
    // One group is off and the rest on, so the values stored at closing show that each format is
    // written with its own mark.
    list.SetGroup(kGroupSound, FALSE);
    TearDown();
    for (size_t i = 0; i < formats.size(); ++i) {
        const int group = MediaEnumImportFormat(15, int(i), &formats[i]);
        EXPECT_EQ(kgs::LoadAppRegInt("Settings\\Filters", formats[i].name, -1, 0, 0), group == kGroupSound ? 0 : 1)
            << formats[i].name;
    }
    // All formats are switched on again for the tests that follow, and SetUp() gives the fixture
    // back the window that its clean-up expects.
    for (const MediaFormatRecord& f : formats) kgs::SaveAppRegInt("Settings\\Filters", f.name, 1);
    SetUp();
}

// Serving another program the pane lists every type whatever is stored, and
// writes nothing back.
TEST_F(ListingWindow, ServingAnotherProgramThePaneListsEveryTypeAndWritesNothing)
{
    std::vector<MediaFormatRecord> formats(MediaCountImportFormats(15));
    ASSERT_GE(formats.size(), 2u);
    for (size_t i = 0; i < formats.size(); ++i) MediaEnumImportFormat(15, int(i), &formats[i]);
    // One mark off and one on. The pane must show both as on, and after everything is switched off
    // in it, both must still be stored as they were: a write at closing would change the second to
    // 0.
    kgs::SaveAppRegInt("Settings\\Filters", formats[0].name, 0);
    kgs::SaveAppRegInt("Settings\\Filters", formats[1].name, 1);
    State().serverMode = true;
    auto* view = new CKFilterView;
    ASSERT_TRUE(view->Create(nullptr, "served", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), frame, 4321));
    ASSERT_EQ(view->List().Count(), int(formats.size()));
    for (int i = 0; i < view->List().Count(); ++i) {
        SCOPED_TRACE(formats[i].name);
        EXPECT_EQ(view->List().Entries()[i].checked, 1);
        EXPECT_TRUE(CKFilterView::IsTypeEnabled(formats[i].code));
    }
    view->List().SetAll(FALSE);
    view->DestroyWindow();
    // Reset after the view is gone, since whether the marks are written is decided while it
    // closes.
    State().serverMode = false;
    EXPECT_EQ(kgs::LoadAppRegInt("Settings\\Filters", formats[0].name, -1, 0, 0), 0) << "as stored";
    EXPECT_EQ(kgs::LoadAppRegInt("Settings\\Filters", formats[1].name, -1, 0, 0), 1) << "as stored";
    kgs::SaveAppRegInt("Settings\\Filters", formats[0].name, 1);
}

TEST_F(ListingWindow, TheCurrentPictureBecomesTheWallpaperTiledOrCentred)
{
    // The desktop's settings in memory: the session's own stay as they are.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    const std::string dir = makeFolder("Cover");
    writePhoto(dir + "/cover.jpg", 200, 150, 3);
    {
        std::ofstream(dir + "/broken.jpg") << "not a picture";
    }
    Settings().showFolder = 0;
    ASSERT_TRUE(show(dir));
    const std::string target = kvShellSystemFolder() + "/kmecover.bmp";
    // The bitmap is named after the picture, cover.jpg giving kmecover.bmp. One left from an
    // earlier run is removed, or its existence would prove nothing.
    fs::remove(target);
    auto tileValue = [] {
        HKEY key = nullptr;
        char value[8] = {};
        // One byte less than the buffer is offered, so the text ends with a zero whatever is
        // stored. If the key cannot be opened, the result is an empty text.
        DWORD size = sizeof value - 1, type = 0;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) == 0) {
            ::RegQueryValueExA(key, "TileWallpaper", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
            ::RegCloseKey(key);
        }
        return std::string(value);
    };
    const struct {
        UINT command;
        int row; // the current entry: 0 broken.jpg, 1 cover.jpg
        bool made;
        const char* tile;
    } cases[] = {
        {42061, 1, true, "1"}, {42060, 1, true, "0"}, {42061, 0, false, "0"}, // nothing readable: nothing changes
    };
    // The order matters: tiled stores "1", centred changes it to "0", and the unreadable file must
    // leave that "0" alone. The bitmap of the case before is removed for it, so that one found
    // afterwards would have to be new.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        table().SetState(c.row, 3);
        kmetest::drain();
        if (!c.made) fs::remove(target);
        const int beeps = kvBeepCountForTesting();
        grid().SendMessage(WM_COMMAND, c.command);
        EXPECT_EQ(kvBeepCountForTesting(), beeps + 1) << "a beep in every case";
        EXPECT_EQ(fs::exists(target), c.made);
        EXPECT_EQ(tileValue(), c.tile);
        if (c.made) {
            FileInfoRecord info{};
            ASSERT_TRUE(KBLGetInfoFile(target.c_str(), &info));
            EXPECT_EQ(info.code, 40) << "a bitmap file";
            EXPECT_EQ(info.width, 200);
            EXPECT_EQ(info.height, 150);
        }
    }
    Settings().showFolder = 1;
}

namespace {

// A click as the person makes it: the toolkit's press and release on the window.
void clickWith(HWND window, Qt::MouseButton button, QPoint at)
{
    QWidget* w = kvWidgetOfWindow(window);
    ASSERT_TRUE(w);
    // The press reports its button as held and the release reports none, as the toolkit does for a
    // real mouse. Going through the widget, the click can also change the focus and the active
    // view, which a message sent to the cell need not do.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(at), QPointF(w->mapToGlobal(at)), button,
                      t == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        kmetest::drain();
    }
}

// The questions the shell asked, answered yes.
struct Questions {
    // The object answers as long as it lives. The answerer holds a pointer to it, so the
    // destructor takes the answerer away.
    std::vector<std::string> asked;
    Questions()
    {
        kvSetMessageBoxAnswerer([this](HWND, const char* text, const char*, UINT) {
            asked.push_back(text ? text : "");
            return IDYES;
        });
    }
    ~Questions() { kvSetMessageBoxAnswerer({}); }
};

} // namespace

// A click on a thumbnail while the folder tree was the active view: Delete
// from the menu bar's File menu (as from any menu of the main window) acts
// on the clicked file, never on the tree's folder.
TEST_F(ListingWindow, AClickOnAThumbnailMakesDeleteActOnItsFileNotOnTheFolder)
{
    const std::string dir = makeFolder("Clicked");
    writePhoto(dir + "/storm.jpg", 200, 150, 4);
    writePhoto(dir + "/calm.jpg", 200, 150, 5);
    Settings().showFolder = 0;
    ASSERT_TRUE(show(dir));
    // The tree is made active on purpose: if the click did not change the active view, the command
    // sent to the frame would reach the tree and its folder.
    frame->SetActiveView(tree);
    tree->SetFocus();
    kmetest::drain();
    ThumbNode* storm = nullptr;
    // calm.jpg is sorted before storm.jpg, so the cell is found by name and not by its place.
    for (ThumbNode* n = grid().First(); n; n = n->next)
        if (std::string(n->name) == "storm.jpg") storm = n;
    ASSERT_TRUE(storm && storm->cell);
    clickWith(storm->cell->m_hWnd, Qt::LeftButton, QPoint(40, 30));
    EXPECT_EQ(frame->GetActiveView(), grid().GetParent());
    const HWND focus = ::GetFocus();
    EXPECT_TRUE(focus == grid().m_hWnd || ::IsChild(grid().m_hWnd, focus));
    ASSERT_EQ(Shared().selectedCount.load(), 1);
    Questions questions;
    frame->SendMessage(WM_COMMAND, 42029);
    ASSERT_TRUE(kmetest::pumpUntil([&] { return !fs::exists(dir + "/storm.jpg"); }, 5000));
    // One question, and it names the clicked file. A question about the folder would also be a
    // single one, so the text is what proves the target.
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_NE(questions.asked[0].find("storm.jpg"), std::string::npos) << questions.asked[0];
    EXPECT_TRUE(fs::exists(dir + "/calm.jpg"));
    EXPECT_TRUE(fs::exists(kmetest::home() + "/.local/share/Trash/files/storm.jpg"));
    EXPECT_TRUE(listed());
    Settings().showFolder = 1;
}

// A right click on a thumbnail opens its menu at the pointer; Delete there
// moves that one file to the trash.
TEST_F(ListingWindow, ARightClickOnAThumbnailOpensItsMenuWhoseDeleteTakesThatFile)
{
    const std::string dir = makeFolder("Right");
    writePhoto(dir + "/left.jpg", 200, 150, 6);
    writePhoto(dir + "/right.jpg", 200, 150, 7);
    Settings().showFolder = 0;
    ASSERT_TRUE(show(dir));
    ThumbNode* right = nullptr;
    for (ThumbNode* n = grid().First(); n; n = n->next)
        if (std::string(n->name) == "right.jpg") right = n;
    ASSERT_TRUE(right && right->cell);
    POINT at{40, 30};
    ::ClientToScreen(right->cell->m_hWnd, &at);
    MenuSeen menu;
    // Both the look for the menu and the answers to the question have to be in place before the
    // click, which may run the menu and the delete before it returns.
    inspectMenuLater(&menu, QStringLiteral("&Delete"));
    Questions questions;
    clickWith(right->cell->m_hWnd, Qt::RightButton, QPoint(40, 30));
    ASSERT_TRUE(kmetest::pumpUntil([&] { return !fs::exists(dir + "/right.jpg"); }, 5000));
    ASSERT_TRUE(menu.shown) << "menu 103";
    EXPECT_EQ(menu.at, QPoint(at.x, at.y));
    EXPECT_EQ(menu.bold, "&Open");
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_NE(questions.asked[0].find("right.jpg"), std::string::npos) << questions.asked[0];
    EXPECT_TRUE(fs::exists(dir + "/left.jpg"));
    EXPECT_TRUE(listed());
    Settings().showFolder = 1;
}

// Rename is offered in both context menus while a file is current (in the
// grid's not in size 0, which shows no names) and renames there; the
// renamed cell keeps its picture.
TEST_F(ListingWindow, RenameFromBothContextMenusEditsTheNameAndTheCellKeepsItsPicture)
{
    const std::string dir = makeFolder("Renaming");
    writePhoto(dir + "/before.jpg", 200, 150, 8);
    Settings().showFolder = 0;
    ASSERT_TRUE(show(dir));
    CKThumbCell* cell = grid().NodeAt(0)->cell;
    ASSERT_TRUE(cell);
    cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
    cell->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
    kmetest::drain();
    ASSERT_TRUE(Shared().current.load());
    // The cell must have a picture before the rename, or the later check that it kept one would
    // mean nothing.
    ASSERT_FALSE(cell->Image().Empty());
    auto disabled = [](const MenuSeen& m, const char* item) {
        return std::find(m.disabled.begin(), m.disabled.end(), item) != m.disabled.end();
    };

    MenuSeen cellMenu;
    inspectMenuLater(&cellMenu, QStringLiteral("Re&name"));
    cell->SendMessage(WM_CONTEXTMENU, WPARAM(cell->m_hWnd), MAKELPARAM(300, 200));
    kmetest::drain();
    ASSERT_TRUE(cellMenu.shown);
    EXPECT_FALSE(disabled(cellMenu, "Re&name"));
    // Choosing the item opens the edit in the cell itself. The new name is put in and Enter takes
    // the same way as a typed key: first the window's own keys, then the edit.
    ASSERT_TRUE(cell->RenameEdit()) << "chosen, it opens the cell's edit";
    ::SetWindowTextA(cell->RenameEdit(), "after.jpg");
    MSG enter{cell->RenameEdit(), WM_KEYDOWN, VK_RETURN, 0, 0, {}, 0};
    if (!kmetest::app().PreTranslateMessage(&enter)) ::DispatchMessageA(&enter);
    kmetest::drain();
    EXPECT_TRUE(fs::exists(dir + "/after.jpg"));
    EXPECT_EQ(cell->ShownName(), "after.jpg");
    EXPECT_FALSE(cell->Image().Empty()) << "the picture stays with the renamed cell";

    frame->SetActiveView(&table());
    table().SetFocus();
    MenuSeen rows;
    inspectMenuLater(&rows, QStringLiteral("Re&name"));
    table().SendMessage(WM_CONTEXTMENU, WPARAM(table().m_hWnd), MAKELPARAM(300, 200));
    kmetest::drain();
    ASSERT_TRUE(rows.shown);
    EXPECT_FALSE(disabled(rows, "Re&name"));
    const HWND rowEdit = reinterpret_cast<HWND>(table().SendMessage(LVM_GETEDITCONTROL));
    EXPECT_TRUE(rowEdit && ::IsWindow(rowEdit)) << "the row's name is edited in place";
    // Losing the focus ends the edit in the table, so that no open edit is left when the grid is
    // laid out anew below.
    if (rowEdit) ::SendMessageA(rowEdit, WM_KILLFOCUS, 0, 0);
    kmetest::drain();

    // Size 0 shows no names: nothing to rename in the grid.
    frame->SendMessage(WM_COMMAND, ID_SIZE_FIRST);
    kmetest::drain();
    frame->SetActiveView(static_cast<CView*>(grid().GetParent()));
    MenuSeen small;
    inspectMenuLater(&small, QString());
    grid().NodeAt(0)->cell->SendMessage(WM_CONTEXTMENU, WPARAM(grid().NodeAt(0)->cell->m_hWnd), MAKELPARAM(300, 200));
    kmetest::drain();
    ASSERT_TRUE(small.shown);
    EXPECT_TRUE(disabled(small, "Re&name"));
    frame->SendMessage(WM_COMMAND, ID_SIZE_FIRST + 2);
    Settings().showFolder = 1;
}

// The Delete key in the grid and in the table asks and moves the selection
// to the trash, as File > Delete; with Shift it deletes for good.
TEST_F(ListingWindow, TheDeleteKeyInTheGridAndTheTableTrashesTheSelectionAndShiftDeletesForGood)
{
    struct Case {
        const char* what;
        bool inTable, shift;
    } cases[] = {
        {"Delete in the grid", false, false},
        {"Delete in the table", true, false},
        {"Shift+Delete in the grid", false, true},
        {"Shift+Delete in the table", true, true},
    };
    const std::string dir = makeFolder("Keyed");
    // The files are named after the cases, so each case deletes its own file and a failure tells
    // which one it was.
    for (const Case& c : cases) writePhoto(dir + "/" + c.what + ".jpg", 120, 90, 9);
    writePhoto(dir + "/stays.jpg", 120, 90, 10);
    Settings().showFolder = 0;
    ASSERT_TRUE(show(dir));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string(c.what) + ".jpg";
        int index = -1;
        // Looked up again for each case, because the delete before it has numbered the entries
        // anew.
        for (ThumbNode* n = grid().First(); n; n = n->next)
            if (name == n->name) index = n->index;
        ASSERT_GE(index, 0);
        table().DeselectAll();
        table().SetState(index, 3);
        kmetest::drain();
        ASSERT_EQ(Shared().selectedCount.load(), 1);
        const HWND to = c.inTable ? table().m_hWnd : grid().m_hWnd;
        Questions questions;
        holdKeys(false, c.shift);
        MSG key{to, WM_KEYDOWN, VK_DELETE, 0, 0, {}, 0};
        if (!kmetest::app().PreTranslateMessage(&key)) ::DispatchMessageA(&key);
        holdKeys(false, false);
        ASSERT_TRUE(kmetest::pumpUntil([&] { return !fs::exists(dir + "/" + name); }, 5000));
        EXPECT_EQ(questions.asked.size(), 1u);
        // The file is gone from its folder in all cases; whether it is in the trash tells the two
        // ways apart. With Shift it must not be there.
        EXPECT_EQ(fs::exists(kmetest::home() + "/.local/share/Trash/files/" + name), !c.shift);
    }
    EXPECT_TRUE(fs::exists(dir + "/stays.jpg"));
    EXPECT_EQ(grid().Count(), 1);
    Settings().showFolder = 1;
}

// Ctrl+A in the grid, one of its cells or the table selects every file, as
// Select All; A alone or with Shift as well does not.
TEST_F(ListingWindow, CtrlAInTheGridOrTheTableSelectsEveryFile)
{
    const std::string dir = makeFolder("AllOfThem");
    for (int i = 0; i < 4; ++i) writePhoto(dir + "/p" + std::to_string(i) + ".jpg", 120, 90, 9);
    Settings().showFolder = 0;
    ASSERT_TRUE(show(dir));
    ASSERT_EQ(grid().Count(), 4);
    ASSERT_TRUE(grid().First()->cell);
    struct Case {
        const char* what;
        HWND to;
        bool ctrl, shift;
        int selected;
    } cases[] = {
        {"Ctrl+A in the grid", grid().m_hWnd, true, false, 4},
        {"Ctrl+A in a cell", grid().First()->cell->m_hWnd, true, false, 4},
        {"Ctrl+A in the table", table().m_hWnd, true, false, 4},
        {"A in the grid", grid().m_hWnd, false, false, 1},
        {"Ctrl+Shift+A in the grid", grid().m_hWnd, true, true, 1},
        {"Ctrl+Shift+A in the table", table().m_hWnd, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        table().DeselectAll();
        // One entry is selected at the start, so the count stays 1 if the key does nothing and
        // becomes 4 if it selects all. Starting with none, a key that selects a single file could
        // not be told from one that does nothing.
        table().SetState(2, 3);
        kmetest::drain();
        ASSERT_EQ(Shared().selectedCount.load(), 1);
        holdKeys(c.ctrl, c.shift);
        MSG key{c.to, WM_KEYDOWN, 'A', 0, 0, {}, 0};
        if (!kmetest::app().PreTranslateMessage(&key)) ::DispatchMessageA(&key);
        holdKeys(false, false);
        kmetest::drain();
        EXPECT_EQ(Shared().selectedCount.load(), c.selected);
        int rows = 0;
        // The shared count and the table's own rows are checked separately, as a count could be
        // right while the rows were not marked.
        for (int i = 0; i < 4; ++i) rows += table().IsSelected(i) ? 1 : 0;
        EXPECT_EQ(rows, c.selected) << "the table's rows";
    }
    Settings().showFolder = 1;
}

// A cell handed to another file shows that file's picture or an empty box,
// never the picture of the file it showed before: checked before anything
// is pumped, after each jump of the grid and after another folder is shown.
TEST_F(ListingWindow, ACellHandedToAnotherFileShowsNothingOfTheFileItShowedBefore)
{
    const std::string dir = makeFolder("Pages"), other = makeFolder("Others");
    for (int i = 0; i < 60; ++i) writePhoto(dir + "/p" + std::to_string(100 + i) + ".jpg", 64, 48, unsigned(i));
    for (int i = 0; i < 4; ++i) writePhoto(other + "/o" + std::to_string(i) + ".jpg", 64, 48, unsigned(i + 3));
    Settings().showFolder = 0;
    ASSERT_TRUE(show(dir));
    grid().SendMessage(WM_COMMAND, ID_SIZE_FIRST + 2);
    kmetest::drain();
    ASSERT_GT(grid().Count(), 2 * grid().Columns() * grid().VisibleRows()) << "three screens at least";
    // True once no cell in use is empty. Waiting for this before each jump matters: a cell that
    // has not yet shown a picture could not show an old one by mistake.
    const auto loaded = [&] {
        for (ThumbNode* n = grid().First(); n; n = n->next)
            if (n->cell && n->cell->Image().Empty()) return false;
        return true;
    };
    // The box's centre of every cell in use whose picture is not there yet.
    const auto stale = [&] {
        std::vector<std::string> wrong;
        for (ThumbNode* n = grid().First(); n; n = n->next) {
            if (!n->cell || !n->cell->Image().Empty()) continue;
            const RECT r = n->cell->PictureRect();
            HDC dc = ::GetDC(n->cell->m_hWnd);
            // The centre of the box is covered by a picture if there is one, so any colour but the
            // background there is left from the file before.
            const COLORREF c = ::GetPixel(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
            ::ReleaseDC(n->cell->m_hWnd, dc);
            if (c != ::GetSysColor(COLOR_BTNFACE)) wrong.push_back(n->name);
        }
        return wrong;
    };
    // Two long jumps, from the end and back to the start, give all cells to other files; the page
    // keys move by one screen in both directions.
    for (UINT key : {UINT(VK_END), UINT(VK_PRIOR), UINT(VK_PRIOR), UINT(VK_HOME), UINT(VK_NEXT)}) {
        ASSERT_TRUE(kmetest::pumpUntil(loaded, 10000)) << key;
        kmetest::drain();
        grid().KeySelect(key);
        EXPECT_EQ(stale(), std::vector<std::string>{}) << "after key " << key;
    }
    ASSERT_TRUE(kmetest::pumpUntil(loaded, 10000));
    kmetest::drain();
    // Another folder: its cells before their pictures come.
    ASSERT_TRUE(select(other));
    EXPECT_EQ(stale(), std::vector<std::string>{}) << "another folder";
    Settings().showFolder = 1;
}
