// The XDG base folders, read from the environment at each call (tests and
// programs may change it).
#include "win/xdg.h"

#include <cstdlib>

namespace {

// An absolute value of the variable, else empty.
std::string absoluteVariable(const char* name)
{
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? std::string(v) : std::string();
}

std::string orUnderHome(const char* name, const char* underHome)
{
    std::string v = absoluteVariable(name);
    if (!v.empty()) return v;
    std::string home = absoluteVariable("HOME");
    return home.empty() ? std::string() : home + underHome;
}

} // namespace

std::string kvXdgConfigHome()
{
    return orUnderHome("XDG_CONFIG_HOME", "/.config");
}

std::string kvXdgDataHome()
{
    return orUnderHome("XDG_DATA_HOME", "/.local/share");
}

std::string kvXdgCacheHome()
{
    return orUnderHome("XDG_CACHE_HOME", "/.cache");
}

std::string kvXdgRuntimeDir()
{
    return absoluteVariable("XDG_RUNTIME_DIR");
}
