// Node lookups with and without the index table, and string sharing.
#include <benchmark/benchmark.h>

#include "kmf/runtime/kdbe.h"
#include "kmf/runtime/kstring.h"

namespace {

// The nodes are appended one by one, so a node's index equals its place in the loop. The caller
// ends with KDBEDestroyServer.
CStdServer* MakeServer(int fastIndex, int count)
{
    CStdServer* server = KDBECreateServer(fastIndex);
    for (int i = 0; i < count; ++i) KDBEAddToEnd(server, KDBECreateNode(nullptr, 0));
    return server;
}

void BM_GetNode(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(1));
    CStdServer* server = MakeServer(static_cast<int>(state.range(0)), count);
    LONGLONG i = 0;
    for (auto _ : state) {
        CStdNode* node = KDBEGetNode(server, i);
        benchmark::DoNotOptimize(KDBEGetAbsIndex(server, node));
        // The step of 97 shares no factor with 16, 256 or 4096, so the walk reaches every index
        // before one repeats. With 256 nodes it goes 0, 97, 194, 35.
        i = (i + 97) % count;
    }
    KDBEDestroyServer(server);
}
// The first range is the fastIndex argument and the second the node count, which gives six runs.
BENCHMARK(BM_GetNode)->ArgsProduct({{0, 1}, {16, 256, 4096}});

// Every attach rebuilds the table while it is on.
void BM_AttachDetach(benchmark::State& state)
{
    CStdServer* server = MakeServer(static_cast<int>(state.range(0)), 256);
    // The first node is fetched again in each pass, so that lookup is timed too.
    for (auto _ : state) KDBEMoveForward(KDBEGetFirstNode(server));
    KDBEDestroyServer(server);
}
BENCHMARK(BM_AttachDetach)->Arg(0)->Arg(1);

void BM_StringCopy(benchmark::State& state)
{
    const CKString source(CKString('x', 1000));
    for (auto _ : state) {
        CKString copy(source);
        benchmark::DoNotOptimize(copy.GetLength());
    }
}
BENCHMARK(BM_StringCopy);

void BM_StringFormat(benchmark::State& state)
{
    // One string serves all passes, so each format replaces the previous result.
    CKString s;
    for (auto _ : state) {
        s.Format("%s %d %.2f", "page", 12, 3.5);
        benchmark::DoNotOptimize(s.GetLength());
    }
}
BENCHMARK(BM_StringFormat);

} // namespace
