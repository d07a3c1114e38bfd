// Registry throughput: reading a setting (open, query, close) and writing one
// (each write is its own transaction, which waits for the database file: the
// writes are measured in wall time).

#include "win/registry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A scratch registry file of this run, never the user's.
struct ScratchRegistry {
    std::filesystem::path dir;
    ScratchRegistry()
    {
        char templ[] = "/tmp/kv-registry-bench-XXXXXX";
        if (mkdtemp(templ)) dir = templ;
        setenv("KAVREN_REGISTRY", (dir / "registry.db").c_str(), 1);
    }
    ~ScratchRegistry()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
} g_scratch;

void BM_ReadSetting(benchmark::State& state)
{
    HKEY key = nullptr;
    RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Bench\\Settings", &key);
    const DWORD v = 7;
    RegSetValueExA(key, "Width", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(key);
    for (auto _ : state) {
        HKEY h = nullptr;
        RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Bench\\Settings", 0, KEY_READ, &h);
        DWORD out = 0, size = sizeof out;
        RegQueryValueExA(h, "Width", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), &size);
        RegCloseKey(h);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ReadSetting);

void BM_WriteSetting(benchmark::State& state)
{
    HKEY key = nullptr;
    RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Bench\\Writes", &key);
    DWORD i = 0;
    for (auto _ : state) {
        ++i;
        RegSetValueExA(key, "Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i);
    }
    RegCloseKey(key);
}
BENCHMARK(BM_WriteSetting)->UseRealTime();

} // namespace
