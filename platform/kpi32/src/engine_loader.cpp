// Opens the filter engine beside this module on first use.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "engine.h"

namespace kpi {

namespace {

Engine openEngine()
{
    Engine engine;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LoadEngine), &info) == 0 || !info.dli_fname) return engine;
    const std::string path = (std::filesystem::path(info.dli_fname).parent_path() / "KPIEngine.dll").string();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return engine;
    engine.accepts = reinterpret_cast<KPIENGINEACCEPTSPROC>(dlsym(module, "KPIEngineAccepts"));
    engine.run = reinterpret_cast<KPIENGINERUNPROC>(dlsym(module, "KPIEngineRun"));
    if (!engine.accepts || !engine.run) engine = Engine{};
    return engine; // kept open for the life of the process
}

} // namespace

const Engine* LoadEngine()
{
    static std::once_flag once;
    static Engine engine;
    std::call_once(once, [] { engine = openEngine(); });
    return engine.accepts ? &engine : nullptr;
}

} // namespace kpi
