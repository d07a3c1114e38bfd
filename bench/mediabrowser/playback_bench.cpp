// Inline video playback as a thumbnail cell does it: a 640 x 360 H.264 clip
// at 25 frames a second played by the multimedia library's video window in
// a child of 100 x 56 pixels (the cell's picture) until it stops on its last
// frame; the processor time of the whole play and the frames shown a second.
// Beside it ffmpeg decoding the same clip at its frame rate (-re, to the
// null muxer), as a program's own processor time. ffplay -nodisp, the first
// choice of a peer, decodes no video without its display (it turns the
// video off with it), so the peer is ffmpeg's decoder paced the same way.
// Both rows measure processor time over the clip's real time (manual time).
#include <benchmark/benchmark.h>

#include "bench_inputs.h"

#include "win/user.h"
#include "win/vfw.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr int kFrameRate = 25;

QApplication& qtApp()
{
    static int argc = 1;
    static char name[] = "playbackbench";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto* app = new QApplication(argc, argv);
        app->setQuitOnLastWindowClosed(false);
        return app;
    }();
    return *a;
}

double cpuSeconds(int who)
{
    rusage u{};
    ::getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_InlinePlayback(benchmark::State& state)
{
    qtApp();
    const std::string path = benchinputs::Clip(int(state.range(0)));
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    HWND cellWindow =
        CreateWindowExA(0, "STATIC", "cell", WS_POPUP | WS_VISIBLE, 0, 0, 120, 110, nullptr, nullptr, nullptr, nullptr);
    long frames = 0;
    double wall = 0;
    for (auto _ : state) {
        HWND player =
            MCIWndCreateA(cellWindow, nullptr,
                          WS_CHILD | WS_VISIBLE | MCIWNDF_NOERRORDLG | MCIWNDF_NOMENU | MCIWNDF_NOPLAYBAR, nullptr);
        SetWindowPos(player, nullptr, 10, 10, 100, 56, SWP_NOZORDER);
        if (SendMessageA(player, MCIWNDM_OPEN, 0, reinterpret_cast<LPARAM>(path.c_str())) != 0) {
            state.SkipWithError("the video window cannot open the clip");
            DestroyWindow(player);
            break;
        }
        const double before = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer timer;
        timer.start();
        SendMessageA(player, MCI_PLAY, 0, 0);
        while (SendMessageA(player, MCIWNDM_GETMODE, 0, 0) == MCI_MODE_PLAY)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // sleeps until the next frame
        wall = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(cpuSeconds(RUSAGE_SELF) - before);
        frames = long(SendMessageA(player, MCIWNDM_GETPOSITION, 0, 0)) + 1;
        DestroyWindow(player);
    }
    DestroyWindow(cellWindow);
    state.counters["frames"] = double(frames);
    state.counters["fps"] = wall > 0 ? frames / wall : 0;
}

void BM_InlinePlayback_PeerFfmpeg(benchmark::State& state)
{
    const std::string path = benchinputs::Clip(int(state.range(0)));
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_CHILDREN);
        const char* argv[] = {"ffmpeg", "-loglevel", "error", "-re", "-i",   path.c_str(),
                              "-an",    "-f",        "null",  "-",   nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
            state.SkipWithError("ffmpeg cannot run");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        state.SetIterationTime(cpuSeconds(RUSAGE_CHILDREN) - before);
    }
    state.counters["goal"] = 1.5;
}

void Rows(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_InlinePlayback)->Apply(Rows);
BENCHMARK(BM_InlinePlayback_PeerFfmpeg)->Apply(Rows);
