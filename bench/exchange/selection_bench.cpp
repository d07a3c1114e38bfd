// The selection on large documents, per call on 10,000 rectangles with a
// pen and a fill: SelectAll, the summary recompute (Control 6 then 5) and
// Transform (a move, one undo step; the history is emptied between calls).
// Weld of 100 overlapping curves (circles of 64 points in a 10 x 10 grid):
// the selection's ShapeOperation (packs out, union, curve made, sources
// kept), the geometry kernel's union alone and an independent clipper's
// union of the same polygons: the kernel's peer (peer rows are named
// <row>_Peer<Name>, see bench/README.md).
#include <benchmark/benchmark.h>

#include <polyclipping/clipper.hpp>

#include "kmf/document/undo.h"
#include "kmf/exchange/selection_install.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/poly_setops.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/undo.h"
#include "kmf/document/abs_object.h"
#include "kmf/records/object_kinds.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_records.h"
#include "object_host.h"
#include "real_documents.h"
#include "selection_classes.h"
#include "test_records.h"
#include "win/com.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Times selection operations on 10,000 rectangles, and the union of 100 overlapping circles by
// three routes: the selection's weld, the geometry kernel alone and the Clipper library. Each
// selection benchmark builds its own Document, whose constructor first calls Install to register
// the classes, once per process. Work that only restores the starting state, such as clearing the
// selection, emptying the history or deleting the weld, runs with the clock stopped. All three
// weld benchmarks take their input from WeldCircles, so their line counts can be compared.
void Install()
{
    static const bool installed = [] {
        test_docs::InstallDocumentClasses();
        test_selection::InstallSelectionClasses();
        test_selection::InstallToolHostPart();
        test_docs::InstallDirectToolSend();
        // The models notify once there is a global UI manager.
        KmfGetGlobalUIManager(TRUE);
        return true;
    }();
    (void)installed;
}

using test_docs::Record;

// Gives n points rounded to the nearest unit, without repeating the first at the end, so closing
// the ring is left to the user of the points. With centre 0, 0, radius 6000 and n = 64, point 0 is
// (6000, 0) and point 16 is (0, 6000).
std::vector<POINT> Circle(LONG cx, LONG cy, LONG r, int n)
{
    std::vector<POINT> p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        p.push_back(POINT{cx + LONG(std::lround(r * std::cos(a))), cy + LONG(std::lround(r * std::sin(a)))});
    }
    return p;
}

// 100 circles of radius 6,000 at a pitch of 10,000: each overlaps its
// neighbours.
std::vector<std::vector<POINT>> WeldCircles()
{
    std::vector<std::vector<POINT>> out;
    // The radii take seven values from 6000 to 6222, and direct neighbours differ. Two of the
    // smallest still span 12,000, more than the pitch of 10,000. The middle of four circles is
    // about 7071 from each centre, beyond the largest radius, so holes remain and the union has
    // more than one line.
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) out.push_back(Circle(10000 * i, 10000 * j, 6000 + 37 * ((i * 10 + j) % 7), 64));
    return out;
}

// One closed line as the kernel takes it (not to be moved: it points into
// itself).
struct Line {
    std::vector<POINT> pts;
    std::vector<INT> types;
    tagMEGAPLINE line{};
    tagMEGAPPLINE mppl{};
    // The ring must not be empty, as its first point is read.
    explicit Line(const std::vector<POINT>& ring) : pts(ring)
    {
        // The kernel's closed line repeats its first point, so 64 points become 65, with one type
        // for each and MPT_END on the last.
        pts.push_back(pts.front());
        types.assign(pts.size(), MPT_LINE);
        types.back() = MPT_END;
        // The pointers are taken only now that both vectors have their final length; growing them
        // later could move the storage.
        line = tagMEGAPLINE{pts.data(), types.data(), static_cast<INT>(pts.size()), 1};
        mppl = tagMEGAPPLINE{&line, 1};
    }
};

struct Document {
    Document()
    {
        Install();
        doc = test_docs::NewDocument(1);
        doc->GetSelection(&sel);
        doc->GetUndoManager(&undo);
        doc->GetStyleTable(&styles);
        pen = test_docs::CreateStyle(styles, CLSID_CPenStyle, test_docs::Packed([](void* b, UINT n) {
                                         return stylePackSimpleSolidPen(b, n, 20, RGB(4, 5, 6), 0);
                                     }));
        fill = test_docs::CreateStyle(styles, CLSID_CFillStyle, test_docs::Packed([](void* b, UINT n) {
                                          return stylePackSolidFill(b, n, RGB(1, 2, 3), STYLEREC_FILL, FALSE);
                                      }));
    }
    ~Document()
    {
        // The styles are handed back while the table is still held, and the document is released
        // last.
        styles->ReleaseStyle(pen);
        styles->ReleaseStyle(fill);
        styles->Release();
        undo->Release();
        sel->Release();
        doc->Release();
    }
    void Add(REFCLSID clsid, Record& record)
    {
        IMorObject* object = nullptr;
        KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject, reinterpret_cast<void**>(&object));
        object->SetDocument(doc);
        object->SetData(record.head());
        tagOBJECTDATA place{};
        doc->AddObject(object, 1, 0, &place);
        // Gives up only the reference that KmfCreateInstance returned.
        object->Release();
    }
    void Rectangles(int n)
    {
        // With tracking off while the objects go in, the timed operation does not start with a
        // history of thousands of additions.
        KmfUndoDisableTracking(doc);
        for (int i = 0; i < n; ++i) {
            // 100 to a row, with sides of 200 at a pitch of 300, so they do not touch. Object 250
            // stands at x = 15000, y = 600.
            const LONG x = (i % 100) * 300, y = (i / 100) * 300;
            Record r = test_docs::ObjectRecord(OBJREC_RECTANGLE, sizeof(tagMORRECTRECORD), 0,
                                               {{fill, STYLEKIND_FILL}, {pen, STYLEKIND_PEN}});
            test_docs::PutFrame(r, x, y, x + 200, y + 200);
            r.at<DWORD>(68) = RECTCORNER_SHARP;
            Add(CLSID_CRectObject, r);
        }
        KmfUndoEnableTracking(doc);
    }
    void Curves(const std::vector<std::vector<POINT>>& rings)
    {
        KmfUndoDisableTracking(doc);
        // Each ring becomes a curve object of its own, so the weld gets 100 operands and not one
        // curve of 100 lines.
        for (const auto& ring : rings) {
            Record r = test_docs::OutlineRecord({ring}, {true}, {{fill, STYLEKIND_FILL}, {pen, STYLEKIND_PEN}});
            Add(CLSID_CCurveObject, r);
        }
        KmfUndoEnableTracking(doc);
    }
    IMorDocument* doc = nullptr;
    IMorSelection* sel = nullptr;
    IMorUndoManager* undo = nullptr;
    IMorStyleTable* styles = nullptr;
    LONG pen = -1, fill = -1;
};

constexpr int kObjects = 10000;

void BM_SelectAll(benchmark::State& state)
{
    Document d;
    d.Rectangles(kObjects);
    for (auto _ : state) {
        d.sel->SelectAll(1);
        state.PauseTiming();
        // Each timed call has to start with nothing selected.
        d.sel->ClearAll();
        state.ResumeTiming();
    }
    state.counters["objects"] = kObjects;
}
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond);

void BM_SummaryRecompute(benchmark::State& state)
{
    Document d;
    d.Rectangles(kObjects);
    d.sel->SelectAll(1);
    tagMORSELECTIONINFO* info = nullptr;
    d.sel->GetInfo(&info);
    // The two controls are timed as a pair, so the selection has left the recompute state before
    // the next round enters it.
    for (auto _ : state) {
        d.sel->Control(SELCTRL_ENTER_RECOMPUTE);
        d.sel->Control(SELCTRL_LEAVE_RECOMPUTE);
    }
    state.counters["selected"] = info->nCount;
}
BENCHMARK(BM_SummaryRecompute)->Unit(benchmark::kMillisecond);

void BM_Transform(benchmark::State& state)
{
    Document d;
    d.Rectangles(kObjects);
    d.sel->SelectAll(1);
    tagTRANSFORMMATRIX2D move{}, back{};
    mtMakeOffsetMatrix(&move, &back, 10, 5);
    for (auto _ : state) {
        d.sel->Transform(&move);
        state.PauseTiming();
        // Emptying the history keeps it from growing by one step over 10,000 objects in each
        // round. It does not undo the move, so the shifts add up: after 50 calls the rectangles
        // stand 500 further in x and 250 in y.
        d.undo->Flush(0);
        state.ResumeTiming();
    }
    state.counters["objects"] = kObjects;
}
BENCHMARK(BM_Transform)->Unit(benchmark::kMillisecond);

void BM_Weld100_Selection(benchmark::State& state)
{
    Document d;
    d.Curves(WeldCircles());
    long lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.sel->SelectAll(1);
        state.ResumeTiming();
        d.sel->ShapeOperation(SHAPEOP_WELD, TRUE, nullptr, 0);
        state.PauseTiming();
        // The weld is the selection now: its curve goes again.
        void* first = d.sel->GetFirst();
        tagOBJECTDATA made{};
        if (first && SUCCEEDED(d.sel->GetItemData(first, &made))) {
            IMorObject* object = made.pObject->GetObject();
            DWORD size = 0;
            // The size is asked for first, so that the record can be made large enough for the
            // data.
            if (object && SUCCEEDED(object->GetDataSize(OBJREC_OUTLINE, &size, TRUE))) {
                Record r(size);
                if (SUCCEEDED(object->GetData(OBJREC_OUTLINE, size, r.head(), TRUE))) {
                    tagMEGAPPLINE view{};
                    // The pack begins 68 bytes into the record, so its block is size - 68 bytes
                    // long. It is validated before it is opened, and closed only if the opening
                    // succeeded.
                    auto* pack = reinterpret_cast<tagMEGAPACK*>(r.data() + 68);
                    if (mpplMegaPackValidateBlock(pack, size - 68) && mpplMegaPackOpenMPPL(pack, &view)) {
                        lines = view.nLines;
                        mpplMegaPackCloseMPPL(&view);
                    }
                }
            }
            if (object) object->Release();
        }
        // The sources are kept, so the made curve has to go before the next round, where SelectAll
        // would take it as operand 101. Tracking is off so that the deletion is not recorded, and
        // the flush drops the weld's own step.
        KmfUndoDisableTracking(d.doc);
        d.sel->DeleteObjects();
        KmfUndoEnableTracking(d.doc);
        d.undo->Flush(0);
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Weld100_Selection)->Unit(benchmark::kMillisecond);

void BM_Weld100_Kernel(benchmark::State& state)
{
    const std::vector<std::vector<POINT>> circles = WeldCircles();
    std::vector<Line> rings;
    rings.reserve(circles.size()); // each line points into itself
    for (const auto& ring : circles) rings.emplace_back(ring);
    std::vector<tagMEGAPPLINE*> ops;
    // Addresses are collected only after rings is complete, so no later insertion can move the
    // lines.
    for (Line& l : rings) ops.push_back(&l.mppl);
    MEGAPPLINE_Operator kernel;
    long lines = 0;
    for (auto _ : state) {
        tagMEGAPPLINE* r = kernel.CreateOutput(ops.data(), static_cast<int>(ops.size()), nullptr, 0, MPLOP_UNION);
        // A null result is reported as zero lines. The output is freed inside the timed loop, so
        // that cost is part of the figure.
        lines = r ? r->nLines : 0;
        Delete(r);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Weld100_Kernel)->Unit(benchmark::kMillisecond);

void BM_Weld100_Kernel_PeerClipper(benchmark::State& state)
{
    ClipperLib::Paths paths;
    for (const auto& ring : WeldCircles()) {
        ClipperLib::Path p;
        for (const POINT& q : ring) p.emplace_back(q.x, q.y);
        paths.push_back(std::move(p));
    }
    long lines = 0;
    for (auto _ : state) {
        // A Clipper object keeps the paths added to it, so each round takes a new one, and adding
        // the paths is timed along with the union.
        ClipperLib::Clipper c;
        c.AddPaths(paths, ClipperLib::ptSubject, true);
        ClipperLib::Paths out;
        // The circles all turn the same way, so an overlap has a winding number above 1 and counts
        // as inside under the non-zero rule; even-odd would cut it out where two overlap.
        c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        // Outer outlines and holes are both entries of out, so holes count as lines too.
        lines = static_cast<long>(out.size());
        benchmark::DoNotOptimize(out);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Weld100_Kernel_PeerClipper)->Unit(benchmark::kMillisecond);

} // namespace
