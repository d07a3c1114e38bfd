// Whether a program started from a console can open windows at all: without a
// display the toolkit aborts with a message that does not say what to do.
#include "win/user_qt.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>

namespace {

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// An X server whose last client has just left resets itself and refuses the
// connections that come meanwhile, for some milliseconds: a connection that
// fails is tried again over about a second before the display counts as
// gone.
constexpr int kConnectTries = 50;
constexpr long kConnectPauseNs = 20'000'000;

// The X protocol library the toolkit's X back end loads, taken at run time:
// where it is missing, the toolkit cannot use X either and says so itself.
struct Xcb {
    void* (*connect)(const char* display, int* screen) = nullptr;
    int (*hasError)(void* connection) = nullptr;
    void (*disconnect)(void* connection) = nullptr;
};

bool loadXcb(Xcb& into)
{
    void* lib = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    Xcb x;
    x.connect = reinterpret_cast<decltype(x.connect)>(::dlsym(lib, "xcb_connect"));
    x.hasError = reinterpret_cast<decltype(x.hasError)>(::dlsym(lib, "xcb_connection_has_error"));
    x.disconnect = reinterpret_cast<decltype(x.disconnect)>(::dlsym(lib, "xcb_disconnect"));
    if (!x.connect || !x.hasError || !x.disconnect) return false;
    into = x;
    return true;
}

Xcb g_xcb;
// The connection that proved the display, held until the toolkit has its own:
// were it closed before, the server could reset (no client left) just as the
// toolkit connects, and the toolkit aborts on a refused connection.
void* g_probe = nullptr;

void closeProbe()
{
    if (g_probe) g_xcb.disconnect(g_probe);
    g_probe = nullptr;
}

void* connectDisplay()
{
    for (int attempt = 0;; ++attempt) {
        void* c = g_xcb.connect(nullptr, nullptr);
        if (!g_xcb.hasError(c)) return c;
        g_xcb.disconnect(c);
        if (attempt + 1 == kConnectTries) return nullptr;
        const timespec pause{0, kConnectPauseNs};
        ::nanosleep(&pause, nullptr);
    }
}

// Whether the toolkit will open its windows through the X display (its
// platform not chosen outright, and no Wayland session it could prefer).
bool UsesX()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return std::strncmp(platform, "xcb", 3) == 0;
    return Set("DISPLAY") && !Set("WAYLAND_DISPLAY");
}

} // namespace

bool kvDesktopAvailable(const char* program)
{
    if (UsesX() && Set("DISPLAY") && (g_xcb.connect || loadXcb(g_xcb))) {
        closeProbe();
        g_probe = connectDisplay();
        if (!g_probe) {
            std::fprintf(stderr, "%s: cannot connect to the X display '%s': is its server running?\n", program,
                         std::getenv("DISPLAY"));
            return false;
        }
        // Run by the application object's constructor, once the toolkit has connected.
        qAddPreRoutine(closeProbe);
        return true;
    }
    // A platform chosen outright (offscreen, a VNC or framebuffer back end)
    // needs no display server.
    if (Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return true;
    std::fprintf(stderr,
                 "%s: no desktop to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set): start it from a "
                 "desktop session, over 'ssh -X', or as 'xvfb-run %s'.\n",
                 program, program);
    return false;
}
