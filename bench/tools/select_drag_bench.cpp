// The select tool's move drag: 10,000 selected objects (rectangles,
// ellipses and closed curves of 40 nodes) on a real document, its view of
// 1920 x 1080 on an offscreen window. One iteration is one mouse move of the
// drag through the view and the tool host: the feedback of the last move
// erased, the move snapped, the box and the transformed outlines drawn again
// with IMorSelection::DrawMarks in R2_NOTXORPEN. The peer draws the same
// 10,000 outlines (their paths made once, in pixels) with QPainter and an
// aliased one-pixel pen into an image of the view's size after a fill: the
// tool draws each outline twice, hence the goal of 2.
//
// Both rows measure processor time. The selection's outline pass first
// waits for a pause in the user's input (up to 200 ms of sleep when none is
// pending), which wall time would count on every move; its drawing is what
// is compared. The wall time per move is reported as the counter
// `wall_ms`.
#include <benchmark/benchmark.h>

#include "view_window.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_transport.h"
#include "ktools/select_tool.h"
#include "test_records.h"
#include "win/com.h"
#include "win/module.h"
#include "win/user.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kColumns = 100, kRows = 100;
constexpr int kNodes = 40;

// A closed line of 40 nodes round the cell's middle, its radius waving.
std::vector<POINT> Curve(const RECT& cell)
{
    std::vector<POINT> points;
    const double cx = (cell.left + cell.right) / 2.0, cy = (cell.top + cell.bottom) / 2.0;
    const double rx = (cell.right - cell.left) / 2.0, ry = (cell.bottom - cell.top) / 2.0;
    for (int i = 0; i < kNodes; ++i) {
        const double a = 2 * std::numbers::pi * i / kNodes, k = i % 2 ? 0.6 : 1.0;
        points.push_back(
            POINT{LONG(std::lround(cx + k * rx * std::cos(a))), LONG(std::lround(cy + k * ry * std::sin(a)))});
    }
    return points;
}

// The library, a document of 10,000 objects over an A3 landscape page, all
// selected, its view on a shown window and the select tool on its host.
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
        const LONG w = (bounds.right - bounds.left) / kColumns, h = (bounds.bottom - bounds.top) / kRows;
        // The objects come as the tools bring them: a position record, a
        // black pen of one pixel, then each object's record with that pen.
        IMorDataTransfer* transfer = nullptr;
        void* context = nullptr;
        ok = SUCCEEDED(doc->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer))) &&
             SUCCEEDED(transfer->CreateContextToDocument(&context));
        if (!ok) return;
        LONG position[9] = {36, 1, 0, 0, 0, 0, -1, 1, 0};
        transfer->TransferRecord(position, 0, context);
        LONG pen = -1;
        styleTransportSimpleSolidPen(&pen, transfer, context, 0, 0, RGB(0, 0, 0), 0);
        const test_docs::Refs refs{{pen, 2}};
        for (int i = 0; i < kColumns * kRows && ok; ++i) {
            const LONG x = bounds.left + (i % kColumns) * w, y = bounds.top + (i / kColumns) * h;
            const RECT cell{x + w / 8, y + h / 8, x + w - w / 8, y + h - h / 8};
            cells.push_back(cell);
            test_docs::Record r;
            if (i % 3 == 2) {
                r = test_docs::OutlineRecord({Curve(cell)}, {true}, refs);
            } else {
                const bool rect = i % 3 == 0;
                r = test_docs::ObjectRecord(rect ? OBJREC_RECTANGLE : OBJREC_ELLIPSE,
                                            rect ? sizeof(tagMORRECTRECORD) : sizeof(tagMORELLIPSERECORD), 0, refs);
                test_docs::PutFrame(r, cell.left, cell.top, cell.right, cell.bottom);
                if (rect) r.at<DWORD>(offsetof(tagMORRECTRECORD, dwCorner)) = 1;
            }
            ok = transfer->TransferRecord(r.data(), 6, context) == S_OK;
        }
        transfer->FreeTransferContext(context);
        transfer->Release();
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
        view->Zoom(1, nullptr); // the whole page
        ok = view->Synchronize() == S_OK;
        kmftest::PumpViews();
        ok = ok && SUCCEEDED(doc->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host))) &&
             SUCCEEDED(host->InitTools());
        if (!ok) return;
        // The active document's host takes the view's mouse.
        ok = doc->Activate() == S_OK;
        SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
        tool = new CSelectTool;
        tool->AddRef();
        ok = host->StartTool(tool, nullptr, nullptr, nullptr, FALSE, nullptr) == S_OK;
        IMorSelection* selection = nullptr;
        ok = ok && doc->GetSelection(&selection) == S_OK && selection->SelectAll(1) == S_OK;
        tagMORSELECTIONINFO* info = nullptr;
        ok = ok && selection->GetInfo(&info) == S_OK && info->nTop == kColumns * kRows;
        if (selection) selection->Release();
        ok = ok && view->Synchronize() == S_OK;
        kmftest::PumpViews();
        view->GetDefaultMapper(&mapper);
        ok = ok && mapper;
    }
    POINT Pixel(POINT d) const
    {
        POINT p{};
        mapper->MapPoints(&d, &p, 1, nullptr, nullptr, 0);
        return p;
    }
    int argc = 1;
    char name[18] = "select_drag_bench";
    char* argv[2] = {name, nullptr};
    QApplication* qt = nullptr;
    IMorDocument* doc = nullptr;
    IMorView* view = nullptr;
    IMorToolHost* host = nullptr;
    IMorMapper* mapper = nullptr;
    CSelectTool* tool = nullptr;
    HWND window = nullptr;
    std::vector<RECT> cells;
    bool ok = false;
};

Scene& TheScene()
{
    static Scene* scene = new Scene;
    return *scene;
}

void Mouse(HWND window, UINT message, POINT p)
{
    SendMessageA(window, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(p.x, p.y));
}

void BM_SelectMoveDrag(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no scene");
        return;
    }
    // The press on the middle object, the drag under way.
    const RECT& middle = s.cells[kRows / 2 * kColumns + kColumns / 2];
    const POINT press = s.Pixel(POINT{middle.left, (middle.top + middle.bottom) / 2});
    Mouse(s.window, WM_MOUSEMOVE, press);
    Mouse(s.window, WM_LBUTTONDOWN, press);
    Mouse(s.window, WM_MOUSEMOVE, POINT{press.x + 20, press.y + 10});
    if (s.tool->Gesture() != SELGESTURE_MOVE) {
        const std::string why = "no move drag, gesture " + std::to_string(s.tool->Gesture());
        state.SkipWithError(why.c_str());
        Mouse(s.window, WM_LBUTTONUP, press);
        return;
    }
    int step = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ++step;
        Mouse(s.window, WM_MOUSEMOVE, POINT{press.x + 20 + 7 * (step % 2), press.y + 10 + 5 * (step % 2)});
    }
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Escape: nothing is moved, the next run starts from the same page.
    s.tool->OnEvent(nullptr, TOOLEV_KEY, nullptr);
    tagEVKEYDATA escape{sizeof(tagEVKEYDATA), 0, 1};
    s.tool->OnEvent(nullptr, TOOLEV_KEY, &escape);
    Mouse(s.window, WM_LBUTTONUP, press);
    kmftest::PumpViews();
    state.counters["wall_ms"] = benchmark::Counter(wall / double(state.iterations()));
    state.counters["objects"] = kColumns * kRows;
}

// The same outlines in pixels, made once; a redraw fills the image and
// strokes every path with an aliased cosmetic pen of one pixel.
struct PeerPicture {
    explicit PeerPicture(Scene& s) : image(kWidth, kHeight, QImage::Format_RGB32), pen(QColor(0, 0, 255))
    {
        paths.reserve(s.cells.size());
        for (size_t i = 0; i < s.cells.size(); ++i) {
            const RECT& c = s.cells[i];
            const POINT a = s.Pixel(POINT{c.left, c.top}), b = s.Pixel(POINT{c.right, c.bottom});
            QPainterPath path;
            if (i % 3 == 2) {
                const std::vector<POINT> points = Curve(c);
                const POINT p0 = s.Pixel(points[0]);
                path.moveTo(p0.x, p0.y);
                for (size_t k = 1; k < points.size(); ++k) {
                    const POINT p = s.Pixel(points[k]);
                    path.lineTo(p.x, p.y);
                }
                path.closeSubpath();
            } else if (i % 3 == 0) {
                path.addRect(QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)));
            } else {
                path.addEllipse(QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)));
            }
            paths.push_back(path);
        }
        pen.setWidth(0);
        pen.setCosmetic(true);
    }
    void Redraw()
    {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        for (const QPainterPath& path : paths) painter.drawPath(path);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    std::vector<QPainterPath> paths;
    QImage image;
    QPen pen;
};

void BM_SelectMoveDrag_PeerQPainter(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no scene");
        return;
    }
    PeerPicture peer(s);
    for (auto _ : state) peer.Redraw();
    state.counters["goal"] = 2.0;
}

// This thread's processor time in milliseconds.
double ThreadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A move and a peer redraw in turn, each timed on its own: on a shared
// machine both meet the same load, so their ratio holds from run to run
// where the two rows above, measured apart, swing with it. The counters
// are the processor time of a move, of a redraw, and their ratio.
void BM_SelectMoveDrag_AgainstPeer(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no scene");
        return;
    }
    PeerPicture peer(s);
    const RECT& middle = s.cells[kRows / 2 * kColumns + kColumns / 2];
    const POINT press = s.Pixel(POINT{middle.left, (middle.top + middle.bottom) / 2});
    Mouse(s.window, WM_MOUSEMOVE, press);
    Mouse(s.window, WM_LBUTTONDOWN, press);
    Mouse(s.window, WM_MOUSEMOVE, POINT{press.x + 20, press.y + 10});
    if (s.tool->Gesture() != SELGESTURE_MOVE) {
        state.SkipWithError("no move drag");
        Mouse(s.window, WM_LBUTTONUP, press);
        return;
    }
    double moves = 0, redraws = 0;
    int step = 0;
    for (auto _ : state) {
        ++step;
        const double t0 = ThreadMs();
        Mouse(s.window, WM_MOUSEMOVE, POINT{press.x + 20 + 7 * (step % 2), press.y + 10 + 5 * (step % 2)});
        const double t1 = ThreadMs();
        peer.Redraw();
        const double t2 = ThreadMs();
        moves += t1 - t0;
        redraws += t2 - t1;
    }
    s.tool->OnEvent(nullptr, TOOLEV_KEY, nullptr);
    tagEVKEYDATA escape{sizeof(tagEVKEYDATA), 0, 1};
    s.tool->OnEvent(nullptr, TOOLEV_KEY, &escape);
    Mouse(s.window, WM_LBUTTONUP, press);
    kmftest::PumpViews();
    const double n = double(state.iterations());
    state.counters["move_ms"] = benchmark::Counter(moves / n);
    state.counters["peer_ms"] = benchmark::Counter(redraws / n);
    state.counters["ratio"] = benchmark::Counter(redraws > 0 ? moves / redraws : 0);
    state.counters["goal"] = 2.0;
}

} // namespace

BENCHMARK(BM_SelectMoveDrag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectMoveDrag_PeerQPainter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectMoveDrag_AgainstPeer)->Unit(benchmark::kMillisecond);
