// Resource compiler throughput: macro expansion (a use of a macro that
// doubles fifteen times, 65535 tokens, as a string table id) and plain
// scripts (many string table entries and menu items, no macros) under a
// long file name such as a build hands over.

#include "rc_compiler.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string kName = "/home/builder/projects/suite/resources/application/main_window.rc";

std::string doublingMacros(int levels)
{
    std::string script = "#define A0 1\n";
    for (int i = 1; i <= levels; ++i)
        script += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + "+A" + std::to_string(i - 1) + "\n";
    return script;
}

void BM_MacroExpansion(benchmark::State& state)
{
    const int uses = static_cast<int>(state.range(0));
    std::string script = doublingMacros(15) + "STRINGTABLE {\n";
    for (int i = 0; i < uses; ++i) script += " A15-" + std::to_string(32768 - i) + " \"x\"\n";
    script += "}\n";
    for (auto _ : state) {
        kvrc::Result r = kvrc::compileText(script, kName, {});
        if (!r.ok()) state.SkipWithError(r.errors[0].c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * uses * 65535);
}
BENCHMARK(BM_MacroExpansion)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_PlainScript(benchmark::State& state)
{
    std::string script = "#define IDS_BASE 100\nSTRINGTABLE\nBEGIN\n";
    for (int i = 0; i < 5000; ++i)
        script += "    IDS_BASE + " + std::to_string(i) + " \"Entry number " + std::to_string(i) + "\"\n";
    script += "END\n1 MENU\nBEGIN\n    POPUP \"&File\"\n    BEGIN\n";
    for (int i = 0; i < 2000; ++i)
        script += "        MENUITEM \"Item " + std::to_string(i) + "\", " + std::to_string(1000 + i) + "\n";
    script += "    END\nEND\n";
    for (auto _ : state) {
        kvrc::Result r = kvrc::compileText(script, kName, {});
        if (!r.ok()) state.SkipWithError(r.errors[0].c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_PlainScript)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
