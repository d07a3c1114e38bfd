// Redraw per frame of the drawing of 10,000 objects in a view of 1920 x 1080
// on an offscreen window, the page fitted: a scroll of one step, a zoom in
// and a zoom out, each until the drawing thread has completed; beside them
// librsvg rendering the same objects from their SVG at the same scale and
// place into a cairo image of the window's size. Wall time: the view draws
// on its own thread.
// librsvg's GLib headers before Qt's, whose keywords they use as names.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <benchmark/benchmark.h>

#include "drawing_10k.h"
#include "view_window.h"

#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/view.h"
#include "kmf/render/view_zoom.h"

#include <QApplication>

#include <cstdlib>
#include <string>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct Scene {
    Scene()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qt = new QApplication(argc, argv);
        ok = KmfInit(1, nullptr, nullptr) == 0;
        if (!ok) return;
        doc = drawing10k::NewDocument();
        ok = doc != nullptr;
        if (!ok) return;
        drawing10k::Builder builder(doc);
        ok = builder.Build(&svg);
        if (!ok) return;
        window = kmftest::MakeViewWindow(kWidth, kHeight);
        IMorDocumentViews* views = nullptr;
        doc->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views));
        ok = window && views && SUCCEEDED(views->AddPaintOnHWND(&view, window, 0));
        if (views) views->Release();
        if (!ok) return;
        kmftest::SetWindowView(window, view);
        RECT client{0, 0, kWidth, kHeight};
        view->SetClient(&client);
        view->SetCurrentPage(1);
        FitPage();
        GError* error = nullptr;
        handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
        if (error) g_error_free(error);
        ok = handle != nullptr;
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    }
    void FitPage()
    {
        view->Zoom(VIEWZOOM_FIT_PAGE, nullptr);
        view->Synchronize();
        kmftest::PumpViews();
    }
    // Where the view shows the page now: its top-left corner and the pixels
    // per micrometre.
    bool PagePlace(double* x, double* y, double* scale)
    {
        RECT page{};
        IMorMapper* mapper = nullptr;
        if (FAILED(doc->GetPageRect(&page)) || view->GetDefaultMapper(&mapper) != S_OK || !mapper) return false;
        const POINT corners[2] = {{page.left, page.top}, {page.right, page.bottom}};
        POINT pixels[2] = {};
        mapper->MapPoints(corners, pixels, 2, nullptr, nullptr, 0);
        mapper->Release();
        *x = pixels[0].x;
        *y = pixels[0].y;
        *scale = double(pixels[1].x - pixels[0].x) / double(page.right - page.left);
        return *scale > 0;
    }
    void RenderSvg(double x, double y, double scale)
    {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        const RsvgRectangle viewport{x, y, drawing10k::kPageWidth * scale, drawing10k::kPageHeight * scale};
        rsvg_handle_render_document(handle, cr, &viewport, nullptr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    int argc = 1;
    char name[24] = "drawing_redraw_bench";
    char* argv[2] = {name, nullptr};
    QApplication* qt = nullptr;
    IMorDocument* doc = nullptr;
    IMorView* view = nullptr;
    HWND window = nullptr;
    std::string svg;
    RsvgHandle* handle = nullptr;
    cairo_surface_t* surface = nullptr;
    bool ok = false;
};

Scene& TheScene()
{
    static Scene* scene = new Scene;
    return *scene;
}

bool Ready(benchmark::State& state, Scene& s)
{
    if (!s.ok) state.SkipWithError("no view or no SVG");
    return s.ok;
}

void BM_ViewScrollOneStep(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!Ready(state, s)) return;
    // Zoomed in once, so that the page can scroll both ways.
    s.view->Zoom(VIEWZOOM_PLUS, nullptr);
    s.view->Synchronize();
    int direction = 1;
    for (auto _ : state) {
        SIZE step{0, 20 * direction};
        s.view->ScrollBy(&step, 0);
        s.view->ScrollEnd();
        if (s.view->Synchronize() != S_OK) state.SkipWithError("the view is held");
        direction = -direction;
    }
    s.FitPage();
}

void BM_ViewZoomIn(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!Ready(state, s)) return;
    for (auto _ : state) {
        state.PauseTiming();
        s.FitPage();
        state.ResumeTiming();
        s.view->Zoom(VIEWZOOM_PLUS, nullptr);
        if (s.view->Synchronize() != S_OK) state.SkipWithError("the view is held");
    }
    s.FitPage();
}

void BM_ViewZoomOut(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!Ready(state, s)) return;
    for (auto _ : state) {
        state.PauseTiming();
        s.FitPage();
        s.view->Zoom(VIEWZOOM_PLUS, nullptr);
        s.view->Synchronize();
        state.ResumeTiming();
        s.view->Zoom(VIEWZOOM_MINUS, nullptr);
        if (s.view->Synchronize() != S_OK) state.SkipWithError("the view is held");
    }
    s.FitPage();
}

// librsvg at the scale and place the view shows after the same step.
void RenderSvgAt(benchmark::State& state, int zoom)
{
    Scene& s = TheScene();
    if (!Ready(state, s)) return;
    s.FitPage();
    if (zoom) {
        s.view->Zoom(zoom, nullptr);
        s.view->Synchronize();
    }
    double x = 0, y = 0, scale = 0;
    if (!s.PagePlace(&x, &y, &scale)) {
        state.SkipWithError("no page place");
        return;
    }
    for (auto _ : state) s.RenderSvg(x, y, scale);
    state.counters["pixels_per_mm"] = scale * 1000;
    state.counters["goal"] = 1.0;
    s.FitPage();
}

// A scrolled frame is a whole frame to librsvg, which keeps nothing of the last.
void BM_ViewScrollOneStep_PeerLibrsvg(benchmark::State& state)
{
    RenderSvgAt(state, VIEWZOOM_PLUS);
}
void BM_ViewZoomIn_PeerLibrsvg(benchmark::State& state)
{
    RenderSvgAt(state, VIEWZOOM_PLUS);
}
void BM_ViewZoomOut_PeerLibrsvg(benchmark::State& state)
{
    RenderSvgAt(state, 0);
}

} // namespace

BENCHMARK(BM_ViewScrollOneStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewScrollOneStep_PeerLibrsvg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewZoomIn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewZoomIn_PeerLibrsvg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewZoomOut)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewZoomOut_PeerLibrsvg)->Unit(benchmark::kMillisecond)->UseRealTime();
