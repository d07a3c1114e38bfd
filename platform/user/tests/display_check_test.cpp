// Whether a program may start the toolkit: a display that cannot be reached
// is told on stderr and refused, where the toolkit would abort.
#include "win/user_qt.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstring>
#include <map>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The environment a case sets, given back as it was.
class Env {
public:
    void set(const char* name, const char* value)
    {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Env()
    {
        for (const auto& [name, value] : saved_)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A display number no server holds (neither its socket nor its lock file).
std::string freeDisplay()
{
    for (int n = 917;; ++n)
        if (!exists("/tmp/.X11-unix/X" + std::to_string(n)) && !exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return ":" + std::to_string(n);
}

struct Case {
    const char* what;
    bool display; // DISPLAY names a display no server holds
    const char* platform;
    const char* wayland;
    bool available;
    const char* told; // in the line on stderr, or null for none
};

TEST(DesktopAvailable, FollowsTheDisplayTheToolkitWouldUse)
{
    const std::string none = freeDisplay();
    const Case cases[] = {
        {"X display without a server", true, nullptr, nullptr, false, "cannot connect to the X display"},
        {"X chosen outright, no server", true, "xcb", nullptr, false, none.c_str()},
        {"another platform chosen outright", true, "offscreen", nullptr, true, nullptr},
        {"a Wayland session beside the X display", true, nullptr, "wayland-0", true, nullptr},
        {"no display at all", false, nullptr, nullptr, false, "xvfb-run kvtest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Env env;
        env.set("DISPLAY", c.display ? none.c_str() : nullptr);
        env.set("QT_QPA_PLATFORM", c.platform);
        env.set("WAYLAND_DISPLAY", c.wayland);
        testing::internal::CaptureStderr();
        const bool available = kvDesktopAvailable("kvtest");
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(available, c.available);
        if (c.told)
            EXPECT_NE(told.find(c.told), std::string::npos) << told;
        else
            EXPECT_EQ(told, "");
    }
}

// A server of the test's own, on a display number no other program uses.
// With resets, it starts afresh (forgetting its atoms) whenever its last
// client leaves, and tells its display number again on the pipe, which
// stays open for it.
class OwnServer {
public:
    explicit OwnServer(bool resets = false)
    {
        const std::string number = freeDisplay();
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            std::vector<const char*> args = {"Xvfb", number.c_str(), "-displayfd", fd.c_str(), "-nolisten",
                                             "tcp",  "-screen",      "0",          "64x64x24"};
            if (!resets) args.push_back("-noreset");
            args.push_back(nullptr);
            ::execvp("Xvfb", const_cast<char* const*>(args.data()));
            ::_exit(127);
        }
        ::close(fds[1]);
        char text[16] = {};
        told_ = fds[0];
        const ssize_t n = pid_ > 0 ? ::read(told_, text, sizeof text - 1) : -1;
        if (n > 0) display_ = ":" + std::to_string(std::atoi(text));
    }
    ~OwnServer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(told_);
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    int told_ = -1;
    std::string display_;
};

TEST(DesktopAvailable, ReachesARunningXServer)
{
    OwnServer server;
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb to run a server";
    Env env;
    env.set("DISPLAY", server.display().c_str());
    env.set("QT_QPA_PLATFORM", nullptr);
    env.set("WAYLAND_DISPLAY", nullptr);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(kvDesktopAvailable("kvtest"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The application object lets go of the connection that proved the display.
    int argc = 1;
    char name[] = "kvtest";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
}

// A connection to DISPLAY, tried again while the server is starting afresh.
xcb_connection_t* connectAgain()
{
    for (;;) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(c)) return c;
        xcb_disconnect(c);
    }
}

xcb_atom_t atom(xcb_connection_t* c, const char* name, bool make)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, make ? 0 : 1, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The connection that proved the display stays open until the application
// object exists: a client leaving meanwhile leaves the server other clients,
// so it does not start afresh (and refuse the toolkit's connection).
TEST(DesktopAvailable, HoldsTheDisplayUntilTheToolkitStarts)
{
    OwnServer server(true);
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb to run a server";
    Env env;
    env.set("DISPLAY", server.display().c_str());
    env.set("QT_QPA_PLATFORM", nullptr);
    env.set("WAYLAND_DISPLAY", nullptr);
    ASSERT_TRUE(kvDesktopAvailable("kvtest"));
    const char* mark = "KV_DISPLAY_CHECK_MARK";
    xcb_connection_t* leaving = connectAgain();
    ASSERT_NE(atom(leaving, mark, true), xcb_atom_t(XCB_ATOM_NONE));
    xcb_disconnect(leaving);
    xcb_connection_t* next = connectAgain();
    EXPECT_NE(atom(next, mark, false), xcb_atom_t(XCB_ATOM_NONE)) << "the server started afresh";
    xcb_disconnect(next);
    int argc = 1;
    char name[] = "kvtest";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
}

} // namespace
