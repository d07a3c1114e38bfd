// The viewer's test environment (see viewer_test_env.h).
#include "viewer_test_env.h"
#include "kv_test_scratch.h"

#include "viewer_state.h"

#include "win/module.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QDir>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// These helpers give the viewer's tests a private environment and ways to drive and observe the
// program. app() rests on scratch(), which redirects the registry, profile, cache and data
// locations through environment variables before the application object exists. Both do their work
// on the first call and hand out the same object afterwards. The rest run the event loop, answer
// message boxes, take pictures and collect the output of other programs.
extern char** environ;

namespace kpvtest {

const std::string& scratch()
{
    static std::string dir = [] {
        std::string tmpl = (KvTestScratch() / "kviewer-test-XXXXXX").string();
        const char* d = ::mkdtemp(tmpl.data());
        std::string s = d ? d : "/tmp";
        ::setenv("KAVREN_REGISTRY", (s + "/registry.db").c_str(), 1);
        ::setenv("KAVREN_PROFILE_DIR", s.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (s + "/cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (s + "/data").c_str(), 1);
        return s;
    }();
    return dir;
}

std::string binFolder()
{
    return std::string(kvModuleFolder()) + "/";
}

kpv::CKPVApp& app()
{
    // The object is never deleted, so the returned reference stays valid until the process ends.
    static kpv::CKPVApp* a = [] {
        scratch();
        auto* p = new kpv::CKPVApp;
        p->SetRegistryKey("KAVREN");
        p->m_hResources = ::LoadLibraryA("KViewerRes.dll");
        AfxSetResourceHandle(p->m_hResources);
        kpv::State().programFolder = binFolder();
        return p;
    }();
    return *a;
}

void drain()
{
    // The loop ends once no message of these kinds is reported; the limit of 1000 rounds keeps a
    // window that goes on posting to itself from hanging the test.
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

Answerer::Answerer(int r) : reply(r)
{
    // The callback holds this object's address, so the object must outlive its use; the destructor
    // replaces the callback with an empty one.
    kvSetMessageBoxAnswerer([this](HWND, const char* text, const char*, UINT) {
        texts.emplace_back(text ? text : "");
        return reply;
    });
}

Answerer::~Answerer()
{
    kvSetMessageBoxAnswerer({});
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
    // Pending paints and messages are handled first so that the picture shows the window's current
    // state.
    drain();
    QImage img = w->grab().toImage();
    return img.save(QString::fromStdString(screenshotDir() + "/" + name + ".png"));
}

std::string runOutput(const std::vector<std::string>& argv)
{
    int fds[2];
    if (::pipe(fds) != 0) return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    // The pointers refer to the caller's strings, which outlive the spawn call. argv must name at
    // least the program, since args[0] would otherwise be the null terminator.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end has to be closed by now, or read would never see the end of the
    // output. Reading comes before waitpid because a child that fills the pipe would otherwise
    // block and never exit.
    std::string out;
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ::close(fds[0]);
    return out;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace kpvtest
