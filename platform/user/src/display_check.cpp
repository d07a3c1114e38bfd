// Whether a program started from a console can open windows at all: without a
// display the toolkit aborts with a message that does not say what to do.
#include "win/user_qt.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

bool kvDesktopAvailable(const char* program)
{
    // A platform chosen outright (offscreen, a VNC or framebuffer back end)
    // needs no display server.
    if (Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return true;
    std::fprintf(stderr,
                 "%s: no desktop to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set): start it from a "
                 "desktop session, over 'ssh -X', or as 'xvfb-run %s'.\n",
                 program, program);
    return false;
}
