// Generation of each code type with the dialog's default settings, without a
// canvas (the document path), for short and for dialog-limit data.
#include <benchmark/benchmark.h>

#include "barcode_bench_cases.h"

namespace {

using namespace barcode_bench;

void BM_Generate(benchmark::State& state)
{
    const INT type = static_cast<INT>(state.range(0));
    const std::string data = Data(type, state.range(1) != 0);
    for (auto _ : state) {
        BarCodeResult* r = Generate(type, data);
        benchmark::DoNotOptimize(r);
        FreeBarCodeResult(r);
    }
    state.SetLabel(GetBarCodeTypeInfo(type)->name);
}
BENCHMARK(BM_Generate)->ArgsProduct({benchmark::CreateDenseRange(0, 19, 1), {0, 1}});

} // namespace
