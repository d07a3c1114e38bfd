// A node drag on a curve: a real document holding one open curve (a zigzag
// over the page) whose line is loaded into a node list, its view of
// 1920 x 1080 on an offscreen window. One iteration is one mouse move of the
// drag of one node: the previous preview erased on the window's DC, the drag
// step (snapping through the document, the join search, the status items)
// and the new preview drawn. The curve of 100,000 nodes is compared with one
// of 100 in the same run: a move costs by what it touches, so the goal is a
// ratio of at most 1.5. Loading and storing the large curve are timed beside
// a plain copy of its mega pack (goal: at most 10 times the copy).
#include <benchmark/benchmark.h>

#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/object_kinds.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_transport.h"
#include "ktools/node_list.h"
#include "test_records.h"
#include "view_window.h"
#include "win/com.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/user.h"

#include <QApplication>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// The library and a shown view; one document per curve size.
struct NodeScene {
    explicit NodeScene(int nodes)
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static QApplication* qt = [] {
            static int argc = 1;
            static char name[] = "node_edit_bench";
            static char* argv[] = {name, nullptr};
            auto* app = new QApplication(argc, argv);
            KmfInit(1, nullptr, nullptr);
            return app;
        }();
        (void)qt;
        KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                          reinterpret_cast<void**>(&doc));
        const SIZE page{420000, 297000};
        ok = doc && SUCCEEDED(doc->CreateModel(1, TRUE, FALSE, nullptr, &page));
        if (!ok) return;
        RECT bounds{};
        doc->GetPageRect(&bounds);
        // A zigzag of the nodes over the page's middle band.
        std::vector<POINT> line;
        const LONG w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
        for (int i = 0; i < nodes; ++i)
            line.push_back(POINT{bounds.left + w / 10 + static_cast<LONG>(8LL * w / 10 * i / nodes),
                                 bounds.top + h / 2 + (i % 2 ? h / 8 : -h / 8)});
        IMorDataTransfer* transfer = nullptr;
        void* context = nullptr;
        ok = SUCCEEDED(doc->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer))) &&
             SUCCEEDED(transfer->CreateContextToDocument(&context));
        if (!ok) return;
        LONG position[9] = {36, 1, 0, 0, 0, 0, -1, 1, 0};
        transfer->TransferRecord(position, 0, context);
        LONG pen = -1;
        styleTransportSimpleSolidPen(&pen, transfer, context, 0, 0, RGB(0, 0, 0), 0);
        test_docs::Record r = test_docs::OutlineRecord(line, test_docs::Refs{{pen, 2}});
        ok = transfer->TransferRecord(r.data(), 6, context) == S_OK;
        transfer->FreeTransferContext(context);
        transfer->Release();
        if (!ok) return;
        // The curve's pack as the document gives the record back.
        IMorSelection* selection = nullptr;
        tagMORTRANSPORTHEADER** packs = nullptr;
        int count = 0;
        ok = doc->GetSelection(&selection) == S_OK && selection->GetDataPacks(&packs, &count, 0, FALSE) == S_OK &&
             count == 1;
        if (ok) {
            const auto* bytes = reinterpret_cast<const BYTE*>(packs[0]);
            record.assign(bytes, bytes + packs[0]->cbSize);
            selection->FreeDataPacks(packs, count);
        }
        if (selection) {
            selection->ClearAll();
            selection->Release();
        }
        ok = ok && record.size() > 68 && mpplMegaPackValidateBlock(record.data() + 68, record.size() - 68);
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
        view->Zoom(1, nullptr);
        ok = view->Synchronize() == S_OK;
        kmftest::PumpViews();
        view->GetDefaultMapper(&mapper);
        ok = ok && mapper;
        list.LoadFromMegaPack(Pack());
        ok = ok && list.m_nPathCount == 1;
        middle = line[nodes / 2];
    }
    tagMEGAPACK* Pack() { return reinterpret_cast<tagMEGAPACK*>(record.data() + 68); }
    POINT Pixel(POINT d) const
    {
        POINT p{};
        mapper->MapPoints(&d, &p, 1, nullptr, nullptr, 0);
        return p;
    }
    IMorDocument* doc = nullptr;
    IMorView* view = nullptr;
    IMorMapper* mapper = nullptr;
    HWND window = nullptr;
    std::vector<BYTE> record;
    CNodeList list;
    POINT middle{};
    bool ok = false;
};

NodeScene& SceneOf(int nodes)
{
    static std::map<int, std::unique_ptr<NodeScene>> scenes;
    auto& s = scenes[nodes];
    if (!s) s = std::make_unique<NodeScene>(nodes);
    return *s;
}

void NodeDrag(benchmark::State& state, int nodes)
{
    NodeScene& s = SceneOf(nodes);
    if (!s.ok) {
        state.SkipWithError("no scene");
        return;
    }
    // The press on the middle node, the drag past its threshold.
    const POINT press = s.Pixel(s.middle);
    int redraw = 0;
    s.list.OnButtonDown(s.view, press, 0, 0, &redraw, nullptr);
    HDC dc = GetDC(s.window);
    SetROP2(dc, R2_NOTXORPEN);
    POINT at{s.middle.x + 2000, s.middle.y + 2000};
    s.list.DragNodes(at, s.mapper, s.doc, s.view, 0, FALSE, 0, nullptr);
    if (!s.list.m_bNodeDragActive || s.list.m_nSelectedCount != 1) {
        state.SkipWithError("no node drag");
        ReleaseDC(s.window, dc);
        return;
    }
    s.list.Draw(s.view, dc, s.mapper);
    LONG step = 0;
    for (auto _ : state) {
        step = (step + 1) % 50;
        at = POINT{s.middle.x + 2000 + step * 100, s.middle.y + 2000 - step * 60};
        s.list.Draw(s.view, dc, s.mapper); // the previous preview erased
        s.list.DragNodes(at, s.mapper, s.doc, s.view, 0, FALSE, 0, nullptr);
        s.list.Draw(s.view, dc, s.mapper);
    }
    GdiFlush();
    s.list.Draw(s.view, dc, s.mapper);
    ReleaseDC(s.window, dc);
    // Let go without storing, so that every run starts from the same curve.
    s.list.m_bNodeDragActive = 0;
    s.list.OnButtonUp(0, nullptr);
    state.counters["nodes"] = nodes;
}

// The rows are named for bench/run-all.py's table: a peer row after its row,
// the goal on the peer.
void BM_NodeDragMove(benchmark::State& state)
{
    NodeDrag(state, 100000);
}
BENCHMARK(BM_NodeDragMove)->Unit(benchmark::kMicrosecond);

void BM_NodeDragMove_Peer100(benchmark::State& state)
{
    NodeDrag(state, 100);
    state.counters["goal"] = 1.5;
}
BENCHMARK(BM_NodeDragMove_Peer100)->Unit(benchmark::kMicrosecond);

void BM_LoadCurve(benchmark::State& state)
{
    NodeScene& s = SceneOf(100000);
    if (!s.ok) {
        state.SkipWithError("no scene");
        return;
    }
    CNodeList list;
    for (auto _ : state) list.LoadFromMegaPack(s.Pack());
    state.counters["nodes"] = 100000;
}
BENCHMARK(BM_LoadCurve)->Unit(benchmark::kMicrosecond);

void BM_StoreCurve(benchmark::State& state)
{
    NodeScene& s = SceneOf(100000);
    if (!s.ok) {
        state.SkipWithError("no scene");
        return;
    }
    tagMEGAPACK* pack = mpplMegaPackAlloc(s.list.m_nPathCount, s.list.CountPoints());
    for (auto _ : state) {
        s.list.StoreToMegaPack(pack);
        benchmark::DoNotOptimize(pack);
    }
    mpplMegaPackFree(pack);
    state.counters["nodes"] = 100000;
}
BENCHMARK(BM_StoreCurve)->Unit(benchmark::kMicrosecond);

// A copy of the large curve's mega pack, beside the load and the store.
void CopyPack(benchmark::State& state)
{
    NodeScene& s = SceneOf(100000);
    if (!s.ok) {
        state.SkipWithError("no scene");
        return;
    }
    for (auto _ : state) {
        tagMEGAPACK* copy = mpplMegaPackDuplicate(s.Pack());
        benchmark::DoNotOptimize(copy);
        mpplMegaPackFree(copy);
    }
    state.counters["goal"] = 10;
}

void BM_LoadCurve_PeerCopyPack(benchmark::State& state)
{
    CopyPack(state);
}
BENCHMARK(BM_LoadCurve_PeerCopyPack)->Unit(benchmark::kMicrosecond);

void BM_StoreCurve_PeerCopyPack(benchmark::State& state)
{
    CopyPack(state);
}
BENCHMARK(BM_StoreCurve_PeerCopyPack)->Unit(benchmark::kMicrosecond);

} // namespace
