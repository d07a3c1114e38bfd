// The horizontal ruler's repaint per scroll step: 1600 x 22 pixels, in
// millimetres at 100 %, the view scrolled by one step between iterations.
// Beside it QPainter painting the same ticks and labels on a QImage of that
// size, their places and texts taken from one pass of the ruler's own
// arithmetic.
#include <benchmark/benchmark.h>

#include "controls/view_bars.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/view.h"
#include "kmf/render/view_zoom.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "win/com.h"
#include "win/module.h"
#include "win/user.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <vector>

namespace {

// Times one repaint of a horizontal ruler attached to a document view, and beside it QPainter
// drawing the same ticks and labels on an image. A single Scene, built on first use and kept for
// the whole process, holds the application, document, view and ruler for both benchmarks. The
// first scrolls the view with the clock stopped and times the repaint; the second asks the ruler
// once for its scale plan, expands it into ticks and times only the painting. A failed check in
// Scene's constructor leaves ok false, which both benchmarks test before they touch the ruler.
constexpr int kWidth = 1600, kHeight = 22;
constexpr int kStep = 20; // pixels per scroll step

// Gives the ruler the scene's view, document and canvas, and answers the rest with fixed values:
// one page, no UI manager, page changes ignored. Scene fills the three pointers before it attaches
// the ruler.
class Host : public CViewBarsHost {
public:
    IMorView* BarsCoreView() const override { return view; }
    IUnknown* BarsCoreDocument() const override { return document; }
    IMorUIManager* BarsUIManager() const override { return nullptr; }
    HWND BarsDrawingWindow() const override { return canvas; }
    void BarsShowDocumentProperties(int) override {}
    int GetCurrentPage() const override { return 1; }
    int GetPageCount() const override { return 1; }
    void GoToPage(int) override {}
    BOOL AddPageBeside(BOOL) override { return FALSE; }
    IMorView* view = nullptr;
    IMorDocument* document = nullptr;
    HWND canvas = nullptr;
};

// The ticks of one scale pass: place and depth, major ticks with labels.
struct Tick {
    int x, depth;
    // Borrowed from the label strings of the scale plan, so the plan has to outlive the ticks.
    // Null for the ticks between majors.
    const char* label;
};

// Splits a to b into c1 parts, pushes a tick at each inner boundary and recurses into each part
// with the counts moved one place forward. The two ends get no tick here. With a = 100, b = 200
// and counts 2, 5, 0 it pushes 150 at this depth, and 110 to 140 and 160 to 190 in tens one level
// deeper.
void subdivide(std::vector<Tick>& out, int depth, int a, int b, int c1, int c2, int c3)
{
    if (c1 == 0 && c2 == 0 && c3 == 0) return;
    // A zero count uses up a depth level without ticks, so the finer ticks keep the length of
    // their own level.
    if (c1 == 0) {
        subdivide(out, depth + 1, a, b, c2, c3, 0);
        return;
    }
    int previous = 0;
    for (int i = 0; i < c1; ++i) {
        // Each boundary is worked out from the whole span, not by adding a rounded step, so the
        // truncation does not add up: a span of 10 in 3 parts gives 3, 6 and 10.
        const int e = (b - a) * (i + 1) / c1;
        if (i > 0) out.push_back(Tick{a + previous, depth, nullptr});
        subdivide(out, depth + 1, a + previous, a + e, c2, c3, 0);
        previous = e;
    }
}

struct Scene {
    Scene()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Qt picks its platform plugin while this object is built, so the environment variable has
        // to be set first.
        qt = new QApplication(argc, argv);
        ok = KmfInit(1, nullptr, nullptr) >= 0;
        if (!ok) return;
        if (HMODULE resources = LoadLibraryA("MorvaneRes.dll")) AfxSetResourceHandle(resources);
        KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                          reinterpret_cast<void**>(&host.document));
        ok = host.document != nullptr;
        if (!ok) return;
        const SIZE page{1000000, 400000};
        host.document->CreateModel(1, TRUE, FALSE, &CLSID_UnitMillimeter, &page);
        frame = ::CreateWindowExA(0, AfxWndClassName(), "ruler", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, kWidth + 20,
                                  400, nullptr, nullptr, nullptr, nullptr);
        host.canvas = ::CreateWindowExA(0, AfxWndClassName(), "", WS_CHILD | WS_VISIBLE, 0, kHeight, kWidth, 300, frame,
                                        nullptr, nullptr, nullptr);
        IMorDocumentViews* views = nullptr;
        host.document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views));
        ok = views && SUCCEEDED(views->AddPaintOnHWND(&host.view, host.canvas, 0)) && host.view;
        if (views) views->Release();
        if (!ok) return;
        const RECT client{0, 0, kWidth - 1, 299};
        host.view->SetClient(&client);
        host.view->SetCurrentPage(1);
        // 100 %: a screen pixel is 1/96 inch.
        IMorMapper* mapper = nullptr;
        host.view->GetDefaultMapper(&mapper);
        POINT origin{};
        if (mapper) mapper->GetOrigin(&origin);
        tagMORZOOMDATA zoom{};
        // 1600 pixels at 96 to the inch and 25400 units to the inch make 423333 units, the
        // fraction cut off.
        const LONG width = LONG(kWidth * 25400.0 / 96.0);
        zoom.rect = RECT{origin.x + 10000, origin.y, origin.x + 10000 + width, origin.y + width / 8};
        host.view->Zoom(VIEWZOOM_RECT_TIGHT, &zoom);
        host.view->Synchronize();
        if (mapper) mapper->Release();
        ruler.CreateEx(0, AfxWndClassName(), "", WS_CHILD | WS_VISIBLE, 0, 0, kWidth, kHeight, frame, nullptr);
        ruler.Attach(&host);
        ruler.EnableMarker(TRUE, FALSE);
        ok = ruler.m_hWnd != nullptr && ruler.Unit() != nullptr;
    }
    // Each call goes the opposite way to the one before, so the view swings between two places
    // however many iterations run.
    void scroll()
    {
        SIZE by{kStep * direction, 0};
        host.view->ScrollBy(&by, 0);
        host.view->ScrollEnd();
        direction = -direction;
    }
    // QApplication keeps a reference to argc and needs argv for its whole life, so these are
    // members and not locals of the constructor.
    int argc = 1;
    char name[16] = "ruler_bench";
    char* argv[2] = {name, nullptr};
    QApplication* qt = nullptr;
    Host host;
    HWND frame = nullptr;
    CHorzRuler ruler;
    int direction = 1;
    bool ok = false;
};

Scene& TheScene()
{
    static Scene* scene = new Scene;
    return *scene;
}

void BM_RulerRepaintPerScrollStep(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no ruler on a view");
        return;
    }
    for (auto _ : state) {
        // The scroll stays outside the clock. InvalidateRect only marks the window; UpdateWindow
        // makes it paint before the iteration ends.
        state.PauseTiming();
        s.scroll();
        state.ResumeTiming();
        ::InvalidateRect(s.ruler.m_hWnd, nullptr, TRUE);
        ::UpdateWindow(s.ruler.m_hWnd);
    }
}

void BM_RulerRepaintPerScrollStep_PeerQPainter(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no ruler on a view");
        return;
    }
    CRuler::ScalePlan plan;
    if (!s.ruler.PlanScale(FALSE, &plan)) {
        state.SkipWithError("no scale");
        return;
    }
    std::vector<Tick> ticks;
    for (size_t i = 0; i < plan.majors.size(); ++i) {
        ticks.push_back(Tick{plan.majors[i].pos, 0, plan.majors[i].label.c_str()});
        // Depth 0 is kept for the majors, so the finer ticks start at 1. ends runs parallel to
        // majors: ends[i] closes the span that begins at majors[i].pos.
        subdivide(ticks, 1, plan.majors[i].pos, plan.ends[i], plan.c1, plan.c2, plan.c3);
    }
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QFont font("Arial");
    font.setPixelSize(11);
    const QColor face(192, 192, 192), light(223, 223, 223), dark(0, 0, 0), high(255, 255, 255), shadow(128, 128, 128);
    const int top = 1, bottom = kHeight - 2;
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(0, 0, kWidth, kHeight, face);
        p.setPen(light);
        p.drawLine(15, 0, kWidth - 1, 0);
        p.drawLine(15, 0, 15, kHeight - 1);
        p.setPen(dark);
        p.drawLine(kWidth - 1, 0, kWidth - 1, kHeight - 1);
        p.drawLine(15, kHeight - 1, kWidth - 1, kHeight - 1);
        p.setPen(high);
        p.drawLine(16, 1, kWidth - 2, 1);
        p.setPen(shadow);
        p.drawLine(16, kHeight - 2, kWidth - 2, kHeight - 2);
        // Covers x 17 to 1597 and y 1 to 19, so a tick or label running past the scale cannot
        // paint over the left, right or bottom edge lines.
        p.setClipRect(17, top, kWidth - 19, bottom - top);
        p.setPen(Qt::black);
        p.setFont(font);
        for (const Tick& t : ticks) {
            // With bottom at 20, a major tick starts at 1, depth 1 at 14, depth 2 at 16 and
            // anything deeper at 18; all end at 19.
            const int start = t.depth == 0 ? top : bottom - (t.depth == 1 ? 6 : t.depth == 2 ? 4 : 2);
            p.drawLine(t.x, start, t.x, bottom - 1);
            if (t.label) p.drawText(t.x + 2, top - 3 + 11, QString::fromLatin1(t.label));
        }
        p.setClipping(false);
        p.drawText(QRect(0, -3, kWidth - 4, kHeight), Qt::AlignRight | Qt::AlignTop, QStringLiteral("mm"));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["ticks"] = double(ticks.size());
    state.counters["goal"] = 1.5;
}

} // namespace

BENCHMARK(BM_RulerRepaintPerScrollStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RulerRepaintPerScrollStep_PeerQPainter)->Unit(benchmark::kMicrosecond);
