// The browser's test environment (see browser_test_env.h).
#include "browser_test_env.h"

#include "common/browser_state.h"
#include "common/media_file.h"
#include "res/resource.h"
#include "common/small_windows.h"

#include "gifanim/app_shell.h"
#include "win/module.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs one process-wide browser application over a private folder tree and pumps its messages by
// hand for the tests. Paths come first: app() calls scratch(), which redirects the home, registry
// and XDG variables before the application object is made. BrowserWindow::SetUp then opens a frame
// through a document template, and the pumping helpers let queued work finish before a test looks
// at the result. The application outlives each fixture, so TearDown has to empty what a window
// left in it.
extern char** environ;
namespace fs = std::filesystem;

namespace kmetest {

const std::string& scratch()
{
    static std::string dir = [] {
        // Beside the build's tests, not in /tmp: the tree lists every
        // folder along the way, and /tmp holds many.
        const std::string base = QCoreApplication::applicationDirPath().toStdString() + "/../scratch";
        fs::create_directories(base);
        std::string pattern = base + "/kmexplorer-XXXXXX";
        const char* d = ::mkdtemp(pattern.data());
        std::string s = d ? fs::canonical(d).string() : "/tmp";
        ::setenv("KAVREN_REGISTRY", (s + "/registry.db").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (s + "/cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (s + "/home/.local/share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (s + "/home/.config").c_str(), 1);
        ::setenv("HOME", (s + "/home").c_str(), 1);
        // Only the deepest folders are named, since create_directories makes the parents too: the
        // first entry also creates home, Pictures and 2024.
        for (const char* f : {"/home/Pictures/2024/May", "/home/Pictures/2023", "/home/Music", "/home/Docs/a/b/c"})
            fs::create_directories(s + f);
        return s;
    }();
    return dir;
}

const std::string& home()
{
    static const std::string h = scratch() + "/home";
    return h;
}

kme::KMExplorer& app()
{
    static kme::KMExplorer* a = [] {
        scratch();
        auto* p = new kme::KMExplorer;
        p->SetRegistryKey("KAVREN");
        p->m_hResources = ::LoadLibraryA("KMExplorerRes.dll");
        AfxSetResourceHandle(p->m_hResources);
        kme::State().programFolder = std::string(kvModuleFolder()) + "/";
        kme::RegisterBrowserMessages();
        kme::MediaInit(true, p->m_hResources);
        return p;
    }();
    return *a;
}

void drain()
{
    // The low word holds the kinds of message that arrived since the last check and are still
    // queued. Timers are not in the mask, so a running timer doesn't prolong the loop, and the
    // 1000 rounds bound handlers that keep posting.
    for (int i = 0; i < 1000; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!(::GetQueueStatus(QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE | QS_INPUT) & 0xFFFF)) break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void pumpFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    drain();
}

bool pumpUntil(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the clock, so one that already holds succeeds even with ms 0.
    // The last round may overrun the limit by its 10 ms and the drain.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        pumpFor(10);
    }
    return true;
}

std::string screenshotDir()
{
    QString d = qEnvironmentVariable("KV_SCREENSHOTS");
    if (d.isEmpty()) d = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(d);
    return d.toStdString();
}

bool screenshot(HWND h, const char* name)
{
    QWidget* w = kvWidgetOfWindow(h);
    if (!w) return false;
    drain();
    QImage img = w->grab().toImage();
    return img.save(QString::fromStdString(screenshotDir() + "/" + name + ".png"));
}

void whenModal(std::function<void(HWND dialog)> fn)
{
    // Call this before opening the dialog, whose modal loop blocks the caller but still delivers
    // the timer's ticks.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        HWND active = ::GetActiveWindow();
        if (!active || !(::GetWindowLongA(active, GWL_STYLE) & DS_MODALFRAME)) return;
        // Stopped before fn runs, because fn may pump messages and a further tick would call it
        // again. Deletion is deferred as this lambda belongs to the timer's connection.
        timer->stop();
        timer->deleteLater();
        fn(active);
    });
    timer->start(20);
}

int runProgram(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal gives -1, like one that could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BrowserWindow::SetUp()
{
    app();
    kme::LoadSettings();
    // Set after LoadSettings so that loaded values can't replace it; a test must choose serverMode
    // before SetUp runs.
    kme::State().serverMode = serverMode;
    kme::CurrentFolder() = home();
    using kme::CKMExplorerDoc;
    using kme::CKViewerView;
    using kme::CMainFrame;
    tmpl = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKMExplorerDoc), RUNTIME_CLASS(CMainFrame),
                                  RUNTIME_CLASS(CKViewerView));
    app().AddDocTemplate(tmpl);
    app().OnFileNew();
    frame = kme::TheFrame();
    ASSERT_TRUE(frame);
    frame->MoveWindow(0, 0, 800, 560);
    frame->ShowWindow(SW_SHOWNORMAL);
    doc = kme::TheDocument();
    tree = frame->TreeView();
    ASSERT_TRUE(doc && tree);
    drain();
}

void BrowserWindow::TearDown()
{
    app().CloseAllDocuments(FALSE);
    if (app().m_pMainWnd) app().m_pMainWnd->DestroyWindow();
    app().m_pMainWnd = nullptr;
    // The list holds a plain pointer to the template, so it is emptied before the delete.
    app().m_templates.clear();
    delete tmpl;
    drain();
    MSG quit;
    // A quit message left in the queue would end the next test's message loop.
    while (::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
    CWnd::DeleteTempMap();
    kme::ReleaseDrawingResources();
}

HTREEITEM BrowserWindow::select(const std::string& path)
{
    std::string p = path;
    HTREEITEM item = tree->SelectPath(p);
    drain();
    return item;
}

} // namespace kmetest
