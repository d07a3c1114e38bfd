// A view of 1920 x 1080 on an offscreen window: a redraw of a page of 1,000
// filled rectangles, from DrawDocument until the drawing thread has
// completed and the window holds the buffer; a flush of the whole back
// buffer into the window; beside them, plain QImage copies of that size.
// Every case measures wall time, as those with QPainter must: it paints
// large fills on pool threads.
#include <benchmark/benchmark.h>

#include "view_window.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/color.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/records/styles.h"
#include "kmf/render/page.h"
#include "kmf/runtime/library.h"
#include "win/com.h"
#include "win/module.h"
#include "win/user.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kObjects = 1000;

LONG SolidFill(IMorDocument* doc, COLORREF colour)
{
    IMorStyleTable* styles = nullptr;
    if (FAILED(doc->GetStyleTable(&styles)) || !styles) return -1;
    LONG made = -1, id = -1;
    IMorStyle* style = nullptr;
    if (SUCCEEDED(styles->CreateStyle(CLSID_CFillStyle, &made, &style)) && style) {
        const DWORD record[17] = {68, STYLEREC_FILL, 0, 0, 0, 0, 0xFFFFFFFFu, 0, 36, 1, 0, COLORTYPE_RGB, colour};
        style->Apply(reinterpret_cast<const tagMORTRANSPORTHEADER*>(record));
        style->Release();
        styles->EditStyle(made, &id, nullptr, FALSE);
    }
    styles->Release();
    return id;
}

// A filled rectangle of the object kinds: header, frame, sharp corners and
// the fill in reference slot 1.
void AddRectangle(IMorDocument* doc, const RECT& r, LONG fill)
{
    IMorObject* object = nullptr;
    if (FAILED(KmfCreateInstance(CLSID_CRectObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject,
                                 reinterpret_cast<void**>(&object))))
        return;
    std::vector<DWORD> words(sizeof(tagMORRECTRECORD) / 4 + 2, 0);
    auto* record = reinterpret_cast<tagMORRECTRECORD*>(words.data());
    record->head = {static_cast<DWORD>(words.size() * 4),
                    OBJREC_RECTANGLE,
                    0,
                    1,
                    sizeof(tagMORRECTRECORD),
                    sizeof(tagMORRECTRECORD) + 4,
                    -1};
    record->frame.nRefWidth = r.right - r.left;
    record->frame.nRefHeight = r.bottom - r.top;
    record->frame.pt[0] = POINT{r.left, r.top};
    record->frame.pt[1] = POINT{r.right, r.top};
    record->frame.pt[2] = POINT{r.right, r.bottom};
    record->frame.pt[3] = POINT{r.left, r.bottom};
    record->dwCorner = 1;
    words[sizeof(tagMORRECTRECORD) / 4] = static_cast<DWORD>(fill);
    words[sizeof(tagMORRECTRECORD) / 4 + 1] = 1;
    object->SetDocument(doc);
    object->SetData(&record->head);
    doc->AddObject(object, 1, 0, nullptr);
    object->Release();
}

// The library, a document of 1,000 rectangles over a 40 x 25 grid of an A3
// landscape page, and its view on a shown window.
struct Scene {
    Scene()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qt = new QApplication(argc, argv);
        ok = KmfInit(1, nullptr, nullptr) == 0;
        if (!ok) return;
        KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                          reinterpret_cast<void**>(&doc));
        const SIZE page{420000, 297000};
        ok = doc && SUCCEEDED(doc->CreateModel(1, TRUE, FALSE, nullptr, &page));
        if (!ok) return;
        RECT bounds{};
        doc->GetPageRect(&bounds);
        const LONG fill = SolidFill(doc, RGB(30, 120, 200));
        for (int i = 0; i < kObjects; ++i) {
            const LONG x = bounds.left + (i % 40) * 10000 + 1000, y = bounds.top + (i / 40) * 11000 + 1000;
            AddRectangle(doc, RECT{x, y, x + 8000, y + 9000}, fill);
        }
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
        ok = view->Synchronize() == S_OK;
        kmftest::PumpViews();
    }
    int argc = 1;
    char name[12] = "view_bench";
    char* argv[2] = {name, nullptr};
    QApplication* qt = nullptr;
    IMorDocument* doc = nullptr;
    IMorView* view = nullptr;
    HWND window = nullptr;
    bool ok = false;
};

Scene& TheScene()
{
    static Scene* scene = new Scene;
    return *scene;
}

void BM_Redraw1000Objects(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no view");
        return;
    }
    for (auto _ : state) {
        s.view->DrawDocument(nullptr);
        if (s.view->Synchronize() != S_OK) state.SkipWithError("the view is held");
    }
    kmftest::PumpViews();
    state.counters["per_object"] =
        benchmark::Counter(kObjects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FlushWholeBufferToWindow(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no view");
        return;
    }
    for (auto _ : state) s.view->Update(nullptr, nullptr);
    kmftest::PumpViews();
}

// The plain copy of an image of the window's size and format.
void BM_FlushWholeBufferToWindow_PeerQImageCopy(benchmark::State& state)
{
    QImage source(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    source.fill(qRgb(30, 120, 200));
    for (auto _ : state) {
        QImage copy = source.copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
}

// The copy with the flush's conversion: 24-bit pixels into the window's
// 32-bit image.
void BM_FlushWholeBufferToWindow_PeerQPainter(benchmark::State& state)
{
    QImage source(kWidth, kHeight, QImage::Format_RGB888);
    source.fill(qRgb(30, 120, 200));
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, source);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["goal"] = 1.2;
}

} // namespace

// The drawing runs on the view's own thread, and QPainter converts a large
// image on pool threads: wall time is what counts.
BENCHMARK(BM_Redraw1000Objects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlushWholeBufferToWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlushWholeBufferToWindow_PeerQImageCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlushWholeBufferToWindow_PeerQPainter)->Unit(benchmark::kMillisecond)->UseRealTime();
