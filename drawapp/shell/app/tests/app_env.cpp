// The program's test environment (see app_env.h).
#include "app_env.h"
#include "kv_test_scratch.h"

#include "win/module.h"
#include "win/registry.h"
#include "win/user_qt.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Builds the environment the tests share: a temporary folder the environment variables point to,
// the application started on top of it, and helpers that pump events, wait for dialogs, grab
// windows, run kdraw and read the registry. app() calls scratch() first because the registry path
// must be set before the tip value is written and InitInstance runs, and frame() goes through
// app(). runProgram() passes the same environment to its child, and sqlite() queries the
// registry.db in the same folder.
extern char** environ;

namespace kdrawtest {

const std::string& scratch()
{
    // A static initializer runs once, so later calls get the same folder. mkdtemp writes the final
    // name over the X's, hence the writable string.
    static std::string dir = [] {
        std::string tmpl = (KvTestScratch() / "kdraw-test-XXXXXX").string();
        const char* d = ::mkdtemp(tmpl.data());
        std::string s = d ? d : "/tmp";
        ::setenv("HOME", s.c_str(), 1);
        ::setenv("KAVREN_REGISTRY", (s + "/registry.db").c_str(), 1);
        ::setenv("KAVREN_PROFILE_DIR", s.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (s + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (s + "/config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (s + "/cache").c_str(), 1);
        return s;
    }();
    return dir;
}

std::string binFolder()
{
    return std::string(kvModuleFolder()) + "/";
}

CExeApp& app()
{
    static CExeApp* a = [] {
        scratch();
        // A module of the program's name: the core sees itself inside the
        // drawing application, as in kdraw, and starts the tools add-in.
        EXPECT_NE(::LoadLibraryA(KMF_FAKE_DRAWAPP_PATH), nullptr);
        // A person who has turned the start-up tip off: no modal tip in the start.
        HKEY tip = nullptr;
        if (::RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KAVREN\\Kavren Draw 4\\Tip", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &tip, nullptr) == ERROR_SUCCESS) {
            const DWORD off = 1;
            ::RegSetValueExA(tip, "StartUp", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
            ::RegCloseKey(tip);
        }
        auto* p = new CExeApp;
        p->SetCommandLine(1, nullptr);
        const BOOL started = p->InitInstance();
        EXPECT_TRUE(started);
        drain();
        return p;
    }();
    return *a;
}

CMainFrame& frame()
{
    CMainFrame* f = dynamic_cast<CMainFrame*>(app().m_pMainWnd);
    EXPECT_NE(f, nullptr);
    return *f;
}

void drain()
{
    // Bounded, so a window that keeps posting or repainting cannot hold the test here for ever.
    for (int i = 0; i < 1000; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The low word tells which kinds of message were added since the previous query; a round
        // without new ones ends the loop.
        if (!(::GetQueueStatus(QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE | QS_INPUT) & 0xFFFF)) break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void pumpFor(int ms)
{
    // A nested loop lets timers and delayed work fire during the wait. The drain afterwards
    // handles what they posted, so the call can last longer than ms.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    drain();
}

namespace {
// Looks started before the last stopDialogWatches() give up.
int& watchGeneration()
{
    static int generation = 0;
    return generation;
}
} // namespace

void stopDialogWatches()
{
    // Pending timers are not cancelled. Each look compares the number it captured with this one at
    // its next tick and ends there when they differ.
    ++watchGeneration();
}

// The pending look holds the only reference to itself, so nothing is left
// once it ends.
void whenDialogShows(std::string title, std::function<void(HWND)> found)
{
    // Shared because the lambda's captures are const while the count must fall from tick to tick:
    // 400 looks, 5 ms apart, make the 2 s.
    auto tries = std::make_shared<int>(400);
    auto look = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> self = look;
    const int generation = watchGeneration();
    *look = [title, found, tries, self, generation] {
        if (generation != watchGeneration()) return;
        HWND dlg = ::FindWindowA(nullptr, title.c_str());
        if (!dlg || !::IsWindowVisible(dlg)) {
            // The lock succeeds because the running timer still owns the function. Once the count
            // reaches 0 no timer is set, and the look ends without calling found.
            if (auto again = self.lock(); again && --*tries > 0) QTimer::singleShot(5, [again] { (*again)(); });
            return;
        }
        // No timer is set after a hit, so found runs at most once.
        found(dlg);
    };
    QTimer::singleShot(5, [look] { (*look)(); });
}

std::string screenshotDir()
{
    QString d = qEnvironmentVariable("KV_SCREENSHOTS");
    // Without the variable the pictures go beside the program's folder: a test in /build/bin
    // writes to /build/screenshots.
    if (d.isEmpty()) d = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(d);
    return d.toStdString();
}

bool screenshot(HWND h, const char* name)
{
    QWidget* w = kvWidgetOfWindow(h);
    if (!w) return false;
    // Lets pending paints and layout finish before the widget is grabbed.
    drain();
    QImage img = w->grab().toImage();
    return img.save(QString::fromStdString(screenshotDir() + "/" + name + ".png"));
}

RunResult runProgram(const std::vector<std::string>& args, int timeoutMs)
{
    scratch();
    RunResult result;
    const std::string errPath = scratch() + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A file in place of a pipe: a talkative program cannot block on a full pipe while its exit is
    // being polled. O_TRUNC drops the text of an earlier run.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string program = binFolder() + "kdraw";
    // The pointers lead into program and args, which must stay unchanged until posix_spawn
    // returns.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed start leaves status at -1 and err empty.
    if (rc != 0) return result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // An end by a signal gives -1 too, so callers cannot tell it from a timeout by the
            // status.
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Read after the child has ended, so a killed program's output up to that point is returned as
    // well.
    FILE* f = std::fopen(errPath.c_str(), "rb");
    if (f) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) result.err.append(buf, n);
        std::fclose(f);
    }
    return result;
}

int regInt(const char* key, const char* name, int def)
{
    const std::string path = std::string("Software\\KAVREN\\Kavren Draw 4\\") + key;
    HKEY k = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return def;
    DWORD value = 0, size = sizeof value, type = 0;
    const LSTATUS st = ::RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    ::RegCloseKey(k);
    // The type check refuses a short value of another kind that fits the four bytes; a longer one
    // already fails in the query, as size allows no more.
    return st == ERROR_SUCCESS && type == REG_DWORD ? int(value) : def;
}

std::string classRow(const std::string& key)
{
    char buffer[512] = {};
    LONG size = sizeof buffer;
    if (::RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), buffer, &size) != ERROR_SUCCESS) return {};
    return buffer;
}

std::string sqlite(const std::string& query)
{
    const std::string out = scratch() + "/sqlite-out.txt";
    // The query stands in double quotes for the shell, so SQL literals in it take single quotes.
    // Error text goes to the same file as the rows.
    const std::string command = "sqlite3 '" + scratch() + "/registry.db' \"" + query + "\" > '" + out + "' 2>&1";
    if (std::system(command.c_str()) != 0) return "(sqlite3 failed)";
    std::string text;
    if (FILE* f = std::fopen(out.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

} // namespace kdrawtest
