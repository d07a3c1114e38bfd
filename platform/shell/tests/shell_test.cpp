// Dropped files, the folder browser, opening by the desktop and help pages.
#include "win/htmlhelp.h"
#include "win/memory.h"
#include "win/shell.h"
#include "win/shell_testing.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs Qt events and window messages in turns, since handling one kind can queue the other. It
// ends after the first round in which no window message was found; the limit of 100 rounds keeps a
// window that goes on posting to itself from hanging the test.
void pump()
{
    for (int i = 0; i < 100; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        MSG m;
        bool any = false;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            DispatchMessageA(&m);
        }
        if (!any) break;
    }
}

// The folder is made on the first call and shared by the tests of this process. The process id in
// its name keeps test runs going on at the same time apart.
fs::path scratch()
{
    static fs::path p = [] {
        fs::path d = fs::temp_directory_path() / ("kvshell_test_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return p;
}

// The stream is a temporary, so it is closed, and the text written out, by the end of the
// statement. Callers can open the file at once. An existing file is overwritten.
void touch(const fs::path& p, const char* text = "x")
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// What a window received as dropped files.
struct Drops {
    // The four vectors grow together in dropProc: index i in each belongs to the same message. The
    // inner vector holds one path per dropped file.
    std::vector<std::vector<std::string>> names;
    std::vector<POINT> points;
    std::vector<BOOL> inClient;
    std::vector<HWND> windows;
};
// Set just while a DropTest runs, because a window procedure has no other way to the fixture.
// While it is null, dropProc leaves WM_DROPFILES to DefWindowProcA.
Drops* g_drops = nullptr;

LRESULT CALLBACK dropProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_DROPFILES && g_drops) {
        auto drop = reinterpret_cast<HDROP>(wp);
        std::vector<std::string> names;
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT n = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            // With a null buffer the call returns the length without the terminator. The second
            // call is offered one byte more, which is the string's own closing null, so the
            // terminator has a place to go.
            std::string s(DragQueryFileA(drop, i, nullptr, 0), '\0');
            EXPECT_EQ(DragQueryFileA(drop, i, s.data(), UINT(s.size() + 1)), s.size());
            names.push_back(s);
        }
        POINT pt{};
        // The query also fills pt, so it has to come before pt is stored on the next line.
        g_drops->inClient.push_back(DragQueryPoint(drop, &pt));
        g_drops->points.push_back(pt);
        g_drops->names.push_back(names);
        g_drops->windows.push_back(h);
        // This releases the block, so names and point must have been read by now. The receiver of
        // the message owns the handle.
        DragFinish(drop);
        return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}

// Registers the class on the first call and returns its name on each one, so it can be used
// directly as the class argument of CreateWindowExA.
LPCSTR dropClass()
{
    static bool done = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = dropProc;
        wc.lpszClassName = "KvDropTest";
        return RegisterClassA(&wc) != 0;
    }();
    (void)done;
    return "KvDropTest";
}

// Gives each test a fresh pair of windows, a parent and a child, that record into drops. Neither
// accepts files at first; a test has to call DragAcceptFiles itself.
class DropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the windows exist, so no message can reach dropProc without a place to record
        // it.
        g_drops = &drops;
        top = CreateWindowExA(0, dropClass(), "drop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
        // The child's corner at (100, 50) is what the parent's coordinates are checked against
        // when a drop is handed up.
        child = CreateWindowExA(0, dropClass(), nullptr, WS_CHILD | WS_VISIBLE, 100, 50, 100, 80, top, nullptr, nullptr,
                                nullptr);
        ASSERT_TRUE(top && child);
        pump();
    }
    void TearDown() override
    {
        // Destroying the parent takes the child with it. The pump runs while g_drops still points
        // at the living member, and the pointer is cleared before the fixture goes away.
        DestroyWindow(top);
        pump();
        g_drops = nullptr;
    }
    // A drag of urls entered and dropped at pos of the window's widget; whether it was taken.
    bool drop(HWND h, const QList<QUrl>& urls, QPoint pos)
    {
        // The events go straight to the window's widget, so no pointer or real drag is needed. pos
        // is in that widget's own coordinates.
        QWidget* w = kvWidgetOfWindow(h);
        if (!w) return false;
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &enter);
        // A refused enter ends the drag here, as in a real one, where no drop would follow.
        if (!enter.isAccepted()) return false;
        QDropEvent d(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &d);
        // Lets a queued WM_DROPFILES reach dropProc before the caller looks at drops.
        pump();
        return d.isAccepted();
    }
    Drops drops;
    HWND top = nullptr, child = nullptr;
};

} // namespace

TEST_F(DropTest, LocalFilesDroppedOnAnAcceptingWindowArriveAsOneMessage)
{
    fs::path a = scratch() / "drop one.pic", b = scratch() / "Bild ä.pic";
    // The web address sits between the two local files, so the later check shows both that it is
    // left out and that the order of the rest is kept. The names bring in a space and a letter
    // outside ASCII.
    QList<QUrl> urls{QUrl::fromLocalFile(QString::fromStdString(a.string())),
                     QUrl(QStringLiteral("https://example.org/x.pic")),
                     QUrl::fromLocalFile(QString::fromStdString(b.string()))};
    // Not accepting yet: nothing arrives.
    EXPECT_FALSE(drop(top, urls, {10, 10}));
    EXPECT_TRUE(drops.names.empty());

    DragAcceptFiles(top, TRUE);
    // Accepting shows in two places that must agree: the window's extended style, which programs
    // can query, and the widget's flag, which Qt goes by.
    EXPECT_TRUE(GetWindowLongA(top, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    EXPECT_TRUE(kvWidgetOfWindow(top)->acceptDrops());
    EXPECT_TRUE(drop(top, urls, {20, 30}));
    ASSERT_EQ(drops.names.size(), 1u);
    // Only the local files, in order, as UTF-8 paths.
    EXPECT_EQ(drops.names[0], (std::vector<std::string>{a.string(), b.string()}));
    EXPECT_EQ(drops.points[0].x, 20);
    EXPECT_EQ(drops.points[0].y, 30);
    EXPECT_TRUE(drops.inClient[0]);

    // A child that does not accept files hands the drop to its accepting parent,
    // at the point in the parent's client area.
    EXPECT_TRUE(drop(child, urls, {5, 6}));
    ASSERT_EQ(drops.names.size(), 2u);
    EXPECT_EQ(drops.windows[1], top);
    // The child's corner plus the drop point: 100 + 5 = 105 across and 50 + 6 = 56 down.
    EXPECT_EQ(drops.points[1].x, 105);
    EXPECT_EQ(drops.points[1].y, 56);

    // Only addresses: refused.
    EXPECT_FALSE(drop(top, {QUrl(QStringLiteral("https://example.org/"))}, {10, 10}));
    DragAcceptFiles(top, FALSE);
    EXPECT_FALSE(kvWidgetOfWindow(top)->acceptDrops());
    EXPECT_FALSE(drop(top, urls, {10, 10}));
    // Still the two messages from before: neither the drag with just an address nor the one after
    // accepting was turned off has added a third.
    EXPECT_EQ(drops.names.size(), 2u);
}

TEST_F(DropTest, AWindowAcceptingBeforeItShowsTakesDropsOnceShown)
{
    // Created without WS_VISIBLE, so the request to accept files comes before the first show and
    // must survive it.
    HWND later = CreateWindowExA(0, dropClass(), "later", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    DragAcceptFiles(later, TRUE);
    ShowWindow(later, SW_SHOW);
    pump();
    // Qt hands real drags only to widgets that take drops.
    ASSERT_TRUE(kvWidgetOfWindow(later));
    EXPECT_TRUE(kvWidgetOfWindow(later)->acceptDrops());
    // The file is not created first: a drop carries names, and they are passed on without the test
    // relying on the file being there.
    EXPECT_TRUE(drop(later, {QUrl::fromLocalFile(QStringLiteral("/tmp/a.pic"))}, {1, 1}));
    ASSERT_EQ(drops.names.size(), 1u);
    EXPECT_EQ(drops.windows[0], later);
    DestroyWindow(later);
}

TEST(DropBlock, QueriesCheckIndexesBuffersAndTheBlockItself)
{
    // A block as another program would put it on the clipboard.
    const char names[] = "/a/one\0/b/zwei\xC3\xA4\0";
    // The name list takes 18 bytes: 7 for the first name, 10 for the second, each with its null,
    // and the literal's own closing null, which marks the end of the list.
    HGLOBAL h = GlobalAlloc(GHND, sizeof(DROPFILES) + sizeof names);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    // In order: the offset from the start of the block to the names, the drop point, the flag for
    // a point outside the client area, and the flag for wide characters, here off.
    DROPFILES df{DWORD(sizeof df), {7, 8}, TRUE, FALSE};
    std::memcpy(p, &df, sizeof df);
    std::memcpy(p + sizeof df, names, sizeof names);
    GlobalUnlock(h);
    auto drop = static_cast<HDROP>(h);

    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    // Lengths count bytes, not letters: seven for "/b/zwei" and two for the last letter make 9.
    EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), 9u);
    EXPECT_EQ(DragQueryFileA(drop, 2, nullptr, 0), 0u);
    char buf[32];
    struct {
        UINT index, cch;
        const char* want;
    } cases[] = {
        {0, 32, "/a/one"},          // whole
        {0, 4, "/a/"},              // cut to the room
        {1, 9, "/b/zwei"},          // the two-byte letter does not fit whole
        {1, 10, "/b/zwei\xC3\xA4"}, // it does
        {1, 1, ""},                 // room for the terminator alone
    };
    // cch includes the terminator, so 4 leaves room for the three characters "/a/". With 9 there
    // are 8 bytes for text, but the last letter needs bytes 8 and 9, so the copy stops at 7
    // instead of splitting it. The result is the length copied, not the full length.
    for (auto& c : cases) {
        // Filling the buffer with a visible character means a forgotten terminator would show up
        // in the string comparison.
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(DragQueryFileA(drop, c.index, buf, c.cch), std::strlen(c.want)) << c.index << " " << c.cch;
        EXPECT_STREQ(buf, c.want);
    }
    POINT pt{};
    EXPECT_FALSE(DragQueryPoint(drop, &pt)); // outside the client area
    // The point is filled in even when the answer is FALSE; the return value just tells which area
    // it lies in.
    EXPECT_EQ(pt.x, 7);

    // An offset past the end, and names without a final terminator, read as nothing beyond the block.
    p = static_cast<BYTE*>(GlobalLock(h));
    df.pFiles = 4096;
    std::memcpy(p, &df, sizeof df);
    GlobalUnlock(h);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 0u);
    // Room for exactly six bytes of names, so the literal's closing null is not copied. "/a" is
    // complete, while "/bc" runs into the end of the block without a null and is not counted,
    // which gives 1.
    HGLOBAL cut = GlobalAlloc(GHND, sizeof(DROPFILES) + 6);
    p = static_cast<BYTE*>(GlobalLock(cut));
    df.pFiles = sizeof df;
    std::memcpy(p, &df, sizeof df);
    std::memcpy(p + sizeof df, "/a\0/bc", 6);
    GlobalUnlock(cut);
    EXPECT_EQ(DragQueryFileA(static_cast<HDROP>(cut), 0xFFFFFFFFu, nullptr, 0), 1u);
    DragFinish(static_cast<HDROP>(cut));

    DragFinish(drop);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 0u); // stale: nothing, no crash
    EXPECT_FALSE(DragQueryPoint(drop, &pt));
}

TEST(ItemLists, NameAbsoluteFoldersAndRejectForeignBlocks)
{
    PIDLIST_ABSOLUTE pidl = ILCreateFromPathA("/usr/share");
    ASSERT_TRUE(pidl);
    char path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDListA(pidl, path));
    EXPECT_STREQ(path, "/usr/share");
    IMalloc* m = nullptr;
    ASSERT_EQ(SHGetMalloc(&m), S_OK);
    // The list comes from the shell's allocator, so a caller may release it through IMalloc as
    // here, or with ILFree as further down.
    EXPECT_EQ(m->DidAlloc(pidl), 1);
    m->Free(pidl);
    // Gives back the reference that SHGetMalloc handed out.
    m->Release();

    EXPECT_EQ(ILCreateFromPathA("relative/path"), nullptr);
    // The slash and MAX_PATH letters make one character more than MAX_PATH even before the
    // terminator. A list can hold such a path; turning it back fails because the caller's buffer
    // is taken to be MAX_PATH long.
    std::string longPath = "/" + std::string(MAX_PATH, 'a');
    PIDLIST_ABSOLUTE tooLong = ILCreateFromPathA(longPath.c_str());
    ASSERT_TRUE(tooLong);
    EXPECT_FALSE(SHGetPathFromIDListA(tooLong, path));
    ILFree(tooLong);
    // Memory that is not an item list of ours.
    alignas(8) BYTE foreign[16] = {10, 0, 'K', 'V', 'F', 'S', '/', 'x', 0, 0};
    EXPECT_FALSE(SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(foreign), path));
    EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
}

namespace {

// Travels to the callback through lParam. The test fills in start beforehand; the callback writes
// the rest. It must outlive each SHBrowseForFolderA call that uses it.
struct BrowseLog {
    std::vector<std::string> selections;
    std::string start;
    HWND browser = nullptr;
};

int CALLBACK browseCallback(HWND h, UINT msg, LPARAM lp, LPARAM data)
{
    auto* log = reinterpret_cast<BrowseLog*>(data);
    // Kept so the test can check afterwards that the window is gone.
    log->browser = h;
    // TRUE in the next call says that the selection is given as a path string and not as an item
    // list.
    if (msg == BFFM_INITIALIZED)
        SendMessageA(h, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(log->start.c_str()));
    if (msg == BFFM_SELCHANGED) {
        char path[MAX_PATH];
        // For this message lp is an item list. A selection without a file system path is skipped,
        // so selections holds paths alone.
        if (SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(lp), path)) {
            log->selections.push_back(path);
            SendMessageA(h, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
        }
    }
    return 0;
}

} // namespace

TEST(FolderBrowser, StartsWhereTheCallbackSaysReportsSelectionsAndHandsOutTheChoice)
{
    fs::path start = scratch() / "start", pick = scratch() / "chosen folder";
    fs::create_directories(start);
    fs::create_directories(pick);
    BrowseLog log;
    log.start = start.string();
    char display[MAX_PATH] = "";
    BROWSEINFOA bi{};
    bi.pszDisplayName = display;
    bi.lpszTitle = "Select folder";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    bi.lpfn = browseCallback;
    bi.lParam = reinterpret_cast<LPARAM>(&log);
    QString seenDir, seenStatus, seenTitle;
    // The answerer plays the user while SHBrowseForFolderA is running. What it sees is copied out,
    // as the dialog is not used after the call returns.
    kvShellSetFileDialogAnswerer([&](QFileDialog& dlg) {
        // Read before the folder is changed below, so it shows where the callback's
        // BFFM_SETSELECTIONA put the dialog.
        seenDir = dlg.directory().absolutePath();
        seenTitle = dlg.windowTitle();
        EXPECT_EQ(dlg.fileMode(), QFileDialog::Directory);
        // The user opens the folder.
        dlg.setDirectory(QString::fromStdString(pick.string()));
        // The signal reports the user's step into the folder. It has to come before the status
        // label is read, because the callback answers the new selection by writing the path there.
        Q_EMIT dlg.directoryEntered(QString::fromStdString(pick.string()));
        if (auto* status = dlg.findChild<QLabel*>(QStringLiteral("kvBrowseStatus"))) seenStatus = status->text();
        // For review: the browser as it shows.
        dlg.resize(560, 360);
        QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        QDir().mkpath(shots);
        dlg.grab().save(shots + QStringLiteral("/shell_folder_browser.png"));
        dlg.selectFile(QString::fromStdString(pick.string()));
        // accept is protected in QFileDialog but public in QDialog. The cast makes the call
        // possible, and since the method is virtual the file dialog's own version still runs.
        static_cast<QDialog&>(dlg).accept(); // as the dialog's own button does
    });
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&bi);
    // The lambda refers to locals of this test, so it must not stay installed.
    kvShellSetFileDialogAnswerer({});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(seenDir.toStdString(), start.string());
    EXPECT_EQ(seenTitle, QStringLiteral("Select folder"));
    EXPECT_EQ(seenStatus.toStdString(), pick.string());
    // One report for the starting folder and one for the chosen one at the least. The first and
    // last are compared, so extra reports in between do no harm.
    ASSERT_GE(log.selections.size(), 2u);
    EXPECT_EQ(log.selections.front(), start.string());
    EXPECT_EQ(log.selections.back(), pick.string());
    EXPECT_FALSE(IsWindow(log.browser)); // the browser's window went with it
    char path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDListA(chosen, path));
    EXPECT_EQ(std::string(path), pick.string());
    // The display name is the last part of the path, not the whole of it.
    EXPECT_STREQ(display, "chosen folder");
    ILFree(chosen);

    // Cancelling gives a null list, so there is nothing to free.
    kvShellSetFileDialogAnswerer([](QFileDialog& dlg) { dlg.reject(); });
    EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
    kvShellSetFileDialogAnswerer({});
}

namespace {

// Records the command lines that would be started, and starts nothing. answer is what the hook
// reports back: TRUE for started, FALSE for failed. The hook keeps this object's address, so it
// must stay in place, and two must not overlap, as the destructor of either clears the hook.
struct Spawns {
    Spawns(BOOL answer = TRUE)
    {
        kvShellSetSpawnHook([this, answer](const std::vector<std::string>& argv) {
            calls.push_back(argv);
            return answer;
        });
    }
    ~Spawns() { kvShellSetSpawnHook({}); }
    std::vector<std::vector<std::string>> calls;
};

// ShellExecuteA returns a number dressed as a handle: above 32 means success, otherwise it is an
// error code.
INT_PTR code(HINSTANCE h)
{
    return reinterpret_cast<INT_PTR>(h);
}

} // namespace

TEST(ShellExecute, OpensFilesAndAddressesByArgvAndReportsFailures)
{
    // The space and the semicolon would split the name if a command line were parsed. It has to
    // arrive as a single argument.
    fs::path file = scratch() / "a b;rm -rf x.txt";
    touch(file);
    {
        Spawns s;
        EXPECT_GT(code(ShellExecuteA(nullptr, "open", file.string().c_str(), nullptr, nullptr, SW_SHOW)), 32);
        EXPECT_GT(code(ShellExecuteA(nullptr, nullptr, "https://example.org/?a=1&b=2", nullptr, nullptr, SW_SHOW)), 32);
        // A relative name in the working folder given.
        EXPECT_GT(code(ShellExecuteA(nullptr, "Open", file.filename().string().c_str(), nullptr,
                                     scratch().string().c_str(), SW_SHOW)),
                  32);
        ASSERT_EQ(s.calls.size(), 3u);
        EXPECT_EQ(s.calls[0], (std::vector<std::string>{"xdg-open", file.string()}));
        EXPECT_EQ(s.calls[1], (std::vector<std::string>{"xdg-open", "https://example.org/?a=1&b=2"}));
        // The bare name was joined to the working folder, so the command equals the one for the
        // full path. The verb's capital letter made no difference.
        EXPECT_EQ(s.calls[2], s.calls[0]);

        // The codes tell the causes apart: a file not found, a verb or parameters that a document
        // cannot take, and a working folder that does not exist, which is reported ahead of the
        // file.
        struct {
            const char *verb, *file, *params, *dir;
            INT_PTR want;
        } failures[] = {
            {"open", "/no/such/file.txt", nullptr, nullptr, SE_ERR_FNF},
            {"print", file.c_str(), nullptr, nullptr, SE_ERR_NOASSOC},
            {"open", file.c_str(), "-x", nullptr, SE_ERR_NOASSOC},
            {"open", "x.txt", nullptr, "/no/such/folder", SE_ERR_PNF},
            {"open", "", nullptr, nullptr, SE_ERR_FNF},
        };
        for (auto& f : failures)
            EXPECT_EQ(code(ShellExecuteA(nullptr, f.verb, f.file, f.params, f.dir, SW_SHOW)), f.want) << f.file;
        EXPECT_EQ(s.calls.size(), 3u); // none of them started anything
    }
    // The first recorder is gone by now, so its destructor cannot clear this hook. The same file
    // that opened above now fails, just because the start is refused.
    Spawns refused(FALSE);
    EXPECT_EQ(code(ShellExecuteA(nullptr, "open", file.string().c_str(), nullptr, nullptr, SW_SHOW)), SE_ERR_NOASSOC);
}

TEST(ShellExecute, ReportsAMissingOpenerWithoutAHook)
{
    // No hook and no opener on the path: a failure, not a success.
    std::string saved = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    fs::path file = scratch() / "real.txt";
    touch(file);
    INT_PTR r = code(ShellExecuteA(nullptr, "open", file.string().c_str(), nullptr, nullptr, SW_SHOW));
    // Restored before the check, so the rest of the process has its path back whatever the result.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_LE(r, 32);
}

TEST(HtmlHelp, OpensTheHelpFoldersPagesInTheBrowserAndFailsQuietlyWithoutThem)
{
    fs::path help = scratch() / "Prog.US.chm";
    touch(help / "index.html", "<html>contents</html>");
    touch(help / "topics" / "grid page.html", "<html>grid</html>");
    // Each entry is a number, a space and a page relative to the help folder. The page name may
    // itself contain spaces, so it runs to the end of the line. The second entry names a page that
    // is not created.
    touch(help / "contexts.txt", "# context page\n131200 topics/grid page.html\n131201 missing.html\n");
    std::string file = help.string();
    Spawns s;
    DWORD_PTR cookie = 0;
    // The cookie comes back through the pointer; the return value is null even on success. It is
    // handed back with HH_UNINITIALIZE at the end.
    EXPECT_EQ(HtmlHelpA(nullptr, nullptr, HH_INITIALIZE, reinterpret_cast<DWORD_PTR>(&cookie)), nullptr);
    EXPECT_NE(cookie, 0u);

    // The number is looked up in contexts.txt and leads to the grid page. Success is reported as
    // the desktop window, also when the caller passes no window, as two calls further down.
    EXPECT_EQ(HtmlHelpA(GetDesktopWindow(), file.c_str(), HH_HELP_CONTEXT, 131200), GetDesktopWindow());
    EXPECT_EQ(HtmlHelpA(GetDesktopWindow(), file.c_str(), HH_DISPLAY_TOC, 0), GetDesktopWindow());
    // The part after "::" names the page inside the help folder, here the one that context 131200
    // also leads to.
    EXPECT_EQ(HtmlHelpA(nullptr, (file + "::/topics/grid page.html").c_str(), HH_DISPLAY_TOPIC, 0), GetDesktopWindow());
    ASSERT_EQ(s.calls.size(), 3u);
    // The slash is exempt from the encoding so the path keeps its shape, while a space becomes
    // %20, as in "grid%20page.html".
    std::string base = "file://" + QUrl::toPercentEncoding(QString::fromStdString(file), "/").toStdString();
    EXPECT_EQ(s.calls[0], (std::vector<std::string>{"xdg-open", base + "/topics/grid%20page.html"}));
    EXPECT_EQ(s.calls[1], (std::vector<std::string>{"xdg-open", base + "/index.html"}));
    EXPECT_EQ(s.calls[2], s.calls[0]);

    // Nothing opens, nothing is started: unknown context, missing page, a page
    // outside the folder, a missing help file.
    EXPECT_EQ(HtmlHelpA(nullptr, file.c_str(), HH_HELP_CONTEXT, 7), nullptr);
    EXPECT_EQ(HtmlHelpA(nullptr, file.c_str(), HH_HELP_CONTEXT, 131201), nullptr);
    // The page really exists, so the null result below comes from its place outside the help
    // folder and not from a file that cannot be found.
    touch(scratch() / "secret.html");
    EXPECT_EQ(HtmlHelpA(nullptr, (file + "::/../secret.html").c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
    EXPECT_EQ(HtmlHelpA(nullptr, (scratch() / "None.chm").string().c_str(), HH_DISPLAY_TOC, 0), nullptr);
    EXPECT_EQ(s.calls.size(), 3u);
    EXPECT_EQ(HtmlHelpA(nullptr, nullptr, HH_UNINITIALIZE, cookie), nullptr);
}

// Without an opener that works the person is told once where the page is;
// what follows stays quiet and still opens nothing.
TEST(HtmlHelp, APageNoOpenerCanShowIsNamedOnceInAMessageBox)
{
    fs::path help = scratch() / "Told.chm";
    touch(help / "index.html", "<html>contents</html>");
    touch(help / "contexts.txt", "131200 index.html\n");
    std::vector<std::string> told;
    // Answers the box at once, so nothing waits for a click, and keeps its text.
    kvSetMessageBoxAnswerer([&](HWND, const char* text, const char*, UINT) {
        told.emplace_back(text);
        return IDOK;
    });
    {
        Spawns refused(FALSE);
        EXPECT_EQ(HtmlHelpA(GetDesktopWindow(), help.string().c_str(), HH_HELP_CONTEXT, 131200), nullptr);
        EXPECT_EQ(HtmlHelpA(GetDesktopWindow(), help.string().c_str(), HH_DISPLAY_TOC, 0), nullptr);
        // Both attempts reached the hook: having told the person once does not stop later calls
        // from trying the opener again.
        EXPECT_EQ(refused.calls.size(), 2u);
    }
    const std::string saved = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    // The hook went with its scope, so this call looks for the opener itself and finds none on the
    // path. It is the third failure, reached by another way.
    EXPECT_EQ(HtmlHelpA(nullptr, help.string().c_str(), HH_DISPLAY_TOC, 0), nullptr);
    setenv("PATH", saved.c_str(), 1);
    // Cleared before the assertion below, which may leave the test early while the lambda still
    // refers to told.
    kvSetMessageBoxAnswerer({});
    // Three failures, through a context, the contents page and an empty search path, have led to
    // one box.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find((help / "index.html").string()), std::string::npos) << told[0];
}
