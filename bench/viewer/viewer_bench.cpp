// From the file name to the first picture on the screen, for a 6000 x 4000
// JPEG of twelve of the desktop's background photographs at their own
// resolution (bench/make-photo.sh, made by the build: the same file as the
// bitmap library's benchmark). Qt paints on threads of its own: every row
// measures wall time.
//
// Open_Decode_FirstPaint: the document opens the file (the bitmap library
// decodes it), the view is fitted and painted once into its window, offscreen.
// Decode alone is the library's share of it. The whole program's start (with
// the peers eog and feh under one X server) is measured by the screen
// captures of scripts; this is the part the viewer's own code decides.
#include <benchmark/benchmark.h>

#include "app.h"
#include "doc.h"
#include "frame.h"
#include "view.h"
#include "viewer_state.h"

#include "kbl32c.h"
#include "res/resource.h"
#include "win/module.h"
#include "win/user.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>

#include <cstdlib>
#include <string>

namespace {

const std::string kPhoto = KV_BENCH_PHOTO;

void drain()
{
    for (int i = 0; i < 1000; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!(::GetQueueStatus(QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE | QS_INPUT) & 0xFFFF)) break;
    }
}

// One viewer, offscreen, with its frame, document and view.
struct Viewer {
    Viewer()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        char folder[] = "/tmp/kviewer-bench-XXXXXX";
        const char* dir = ::mkdtemp(folder);
        ::setenv("KAVREN_REGISTRY", (std::string(dir ? dir : "/tmp") + "/registry.db").c_str(), 1);
        qt = new QApplication(argc, argv);
        app = new kpv::CKPVApp;
        app->SetRegistryKey("KAVREN");
        app->m_hResources = ::LoadLibraryA("KViewerRes.dll");
        AfxSetResourceHandle(app->m_hResources);
        kpv::State().programFolder = std::string(kvModuleFolder()) + "/";
        using namespace kpv;
        auto* tmpl = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKPVDoc), RUNTIME_CLASS(CMainFrame),
                                            RUNTIME_CLASS(CKPVView));
        app->AddDocTemplate(tmpl);
        app->OnFileNew();
        app->m_pMainWnd->MoveWindow(0, 0, 1024, 768);
        app->m_pMainWnd->ShowWindow(SW_SHOWNORMAL);
        drain();
    }
    int argc = 1;
    char name[8] = "kviewer";
    char* argv[2] = {name, nullptr};
    QApplication* qt = nullptr;
    kpv::CKPVApp* app = nullptr;
};

Viewer& TheViewer()
{
    static Viewer* v = new Viewer;
    return *v;
}

void Open_Decode_FirstPaint(benchmark::State& state)
{
    Viewer& v = TheViewer();
    for (auto _ : state) {
        // As at start-up: the document is empty when the file comes.
        state.PauseTiming();
        v.app->OnFileNew();
        drain();
        state.ResumeTiming();
        if (!v.app->OpenDocumentFile(kPhoto.c_str())) state.SkipWithError("not opened");
        drain(); // the fit command the document posts, and the paint it asks for
        if (kpv::State().zoom != 0) state.SkipWithError("not fitted");
    }
}

// One repaint of the whole fitted picture (the bitmap library shrinks it).
void Paint_Fitted(benchmark::State& state)
{
    Viewer& v = TheViewer();
    if (!v.app->OpenDocumentFile(kPhoto.c_str())) state.SkipWithError("not opened");
    drain();
    HWND view = kpv::TheView()->m_hWnd;
    for (auto _ : state) {
        ::InvalidateRect(view, nullptr, FALSE);
        ::UpdateWindow(view);
    }
}

void Decode(benchmark::State& state)
{
    for (auto _ : state) {
        const short image = KBLLoadImage(nullptr, kPhoto.c_str(), nullptr);
        if (!image) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(KBLGetBits(image));
        KBLDeleteImage(image);
    }
}

} // namespace

BENCHMARK(Open_Decode_FirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Paint_Fitted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Decode)->Unit(benchmark::kMillisecond)->UseRealTime();
