// The selection on large documents, per call on 10,000 rectangles with a
// pen and a fill: SelectAll, the summary recompute (Control 6 then 5) and
// Transform (a move, one undo step; the history is emptied between calls).
// Weld of 100 overlapping curves (circles of 64 points in a 10 x 10 grid):
// the selection's ShapeOperation (packs out, union, curve made, sources
// kept), the geometry kernel's union alone and an independent clipper's
// union of the same polygons.
#include <benchmark/benchmark.h>

#include <polyclipping/clipper.hpp>

#include "docobject/doc_unknown.h"
#include "fake_tool.h"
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
#include "kmf/internal/class_constructors.h"
#include "kmf/internal/document_classes.h"
#include "kmf/internal/document_neighbours.h"
#include "kmf/internal/font_classes.h"
#include "kmf/internal/neighbour_services.h"
#include "kmf/internal/style_classes.h"
#include "kmf/document/abs_object.h"
#include "kmf/records/object_kinds.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_records.h"
#include "guides/page_guidelines.h"
#include "layers/layers_install.h"
#include "tool_host.h"
#include "ui_manager.h"
#include "undo/undo_install.h"
#include "views_named/named_views.h"
#include "win/com.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

void Install()
{
    static const kmf::ClassConstructorEntry kClasses[] = {
        {&CLSID_CStyleTable, &kmf::NewStyleTable},   {&CLSID_CFillStyle, &kmf::NewFillStyle},
        {&CLSID_CFillStyle2, &kmf::NewTransparencyFillStyle}, {&CLSID_CPenStyle, &kmf::NewPenStyle},
        {&CLSID_CArrowStyle, &kmf::NewArrowStyle},   {&CLSID_CShadowStyle, &kmf::NewShadowStyle},
        {&CLSID_CBitmapStyle, &kmf::NewBitmapStyle}, {&CLSID_CFontService, &kmf::NewFontService},
        {&CLSID_CSystemFontProvider, &kmf::NewSystemFontProvider}, {&CLSID_CFontStyle, &kmf::NewFontStyle},
        {&CLSID_CParagraphStyle, &kmf::NewParagraphStyle}, {&CLSID_CTextStyle, &kmf::NewTextStyle},
        {&CLSID_CRectObject, &kmf::NewRectObject},   {&CLSID_CCurveObject, &kmf::NewCurveObject},
        {&CLSID_CGroupObject, &kmf::NewGroupObject}, {&CLSID_CGroupEndObject, &kmf::NewGroupEndObject},
        {&CLSID_CBlendObject, &kmf::NewBlendObject}, {&CLSID_CSelection, &kmf::NewSelection},
        {&CLSID_CToolHost, &kmf::NewToolHost},       {&CLSID_CUIManager, &kmf::NewUIManager},
    };
    static const bool installed = [] {
        kmf::InstallClassConstructors(kClasses, sizeof kClasses / sizeof kClasses[0]);
        kmf::undo::InstallUndoLinks();
        kmf::layers::InstallLayerLinks();
        kmf::guides::InstallGuideLinks();
        kmf::views::InstallNamedViewLinks();
        KMFDOCNEIGHBOURS parts{};
        parts.cbSize = sizeof parts;
        parts.CreateToolHostPart = &kmf::CreateToolHostPart;
        parts.ReleaseToolHostTools = &kmf::ReleaseToolHostTools;
        kmf::InstallDocNeighbours(&parts);
        KMFNEIGHBOURSERVICES services{};
        services.cbSize = sizeof services;
        services.KmfToolSendEvent = &KmfDirectToolSend;
        KmfInstallNeighbourServices(&services);
        // The models notify once there is a global UI manager.
        KmfGetGlobalUIManager(TRUE);
        return true;
    }();
    (void)installed;
}

// A record in word-aligned memory.
struct Block {
    std::vector<DWORD> words;
    explicit Block(DWORD bytes) : words((bytes + 3) / 4) {}
    BYTE* data() { return reinterpret_cast<BYTE*>(words.data()); }
    tagMORTRANSPORTHEADER* head() { return reinterpret_cast<tagMORTRANSPORTHEADER*>(words.data()); }
    template <class T>
    T& at(DWORD offset)
    {
        return *reinterpret_cast<T*>(data() + offset);
    }
};

// The record head, frame and the two style references of a shape.
void Frame(Block& r, DWORD kind, DWORD body, LONG left, LONG top, LONG right, LONG bottom, LONG pen, LONG fill)
{
    tagMORTRANSPORTHEADER* h = r.head();
    h->cbSize = body + 16;
    h->dwKind = kind;
    h->nRefs = 2;
    h->dwRefIds = body;
    h->dwRefSlots = body + 8;
    h->nRecordId = -1;
    r.at<LONG>(28) = right - left;
    r.at<LONG>(32) = bottom - top;
    const POINT corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    std::memcpy(r.data() + 36, corners, sizeof corners);
    r.at<LONG>(body) = fill;
    r.at<LONG>(body + 4) = pen;
    r.at<DWORD>(body + 8) = STYLEKIND_FILL;
    r.at<DWORD>(body + 12) = STYLEKIND_PEN;
}

LONG MakeStyle(IMorStyleTable* table, REFCLSID clsid, const std::vector<DWORD>& record)
{
    LONG id = -1, published = -1;
    IMorStyle* style = nullptr;
    if (FAILED(table->CreateStyle(clsid, &id, &style)) || !style) return -1;
    style->Apply(reinterpret_cast<const tagMORTRANSPORTHEADER*>(record.data()));
    style->Release();
    return SUCCEEDED(table->EditStyle(id, &published, nullptr, FALSE)) ? published : -1;
}

template <class F>
std::vector<DWORD> Packed(F&& pack)
{
    std::vector<DWORD> words((pack(nullptr, 0u) + 3) / 4 + 1);
    pack(words.data(), static_cast<UINT>(words.size() * 4));
    return words;
}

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
    explicit Line(const std::vector<POINT>& ring) : pts(ring)
    {
        pts.push_back(pts.front());
        types.assign(pts.size(), MPT_LINE);
        types.back() = MPT_END;
        line = tagMEGAPLINE{pts.data(), types.data(), static_cast<INT>(pts.size()), 1};
        mppl = tagMEGAPPLINE{&line, 1};
    }
};

struct Document {
    Document()
    {
        Install();
        CDocUnknown::Create()->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc));
        doc->CreateModel(1, TRUE, FALSE, nullptr, nullptr);
        doc->GetSelection(&sel);
        doc->GetUndoManager(&undo);
        doc->GetStyleTable(&styles);
        pen = MakeStyle(styles, CLSID_CPenStyle, Packed([](void* b, UINT n) {
                            return stylePackSimpleSolidPen(b, n, 20, RGB(4, 5, 6), 0);
                        }));
        fill = MakeStyle(styles, CLSID_CFillStyle, Packed([](void* b, UINT n) {
                             return stylePackSolidFill(b, n, RGB(1, 2, 3), STYLEREC_FILL, FALSE);
                         }));
    }
    ~Document()
    {
        styles->ReleaseStyle(pen);
        styles->ReleaseStyle(fill);
        styles->Release();
        undo->Release();
        sel->Release();
        doc->Release();
    }
    void Add(REFCLSID clsid, Block& record)
    {
        IMorObject* object = nullptr;
        KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject, reinterpret_cast<void**>(&object));
        object->SetDocument(doc);
        object->SetData(record.head());
        tagOBJECTDATA place{};
        doc->AddObject(object, 1, 0, &place);
        object->Release();
    }
    void Rectangles(int n)
    {
        KmfUndoDisableTracking(doc);
        for (int i = 0; i < n; ++i) {
            const LONG x = (i % 100) * 300, y = (i / 100) * 300;
            Block r(sizeof(tagMORRECTRECORD) + 16);
            Frame(r, OBJREC_RECTANGLE, sizeof(tagMORRECTRECORD), x, y, x + 200, y + 200, pen, fill);
            r.at<DWORD>(68) = RECTCORNER_SHARP;
            Add(CLSID_CRectObject, r);
        }
        KmfUndoEnableTracking(doc);
    }
    void Curves(const std::vector<std::vector<POINT>>& rings)
    {
        KmfUndoDisableTracking(doc);
        for (const auto& ring : rings) {
            Line l(ring);
            tagMEGAPACK* pack = mpplMegaPackAllocFromMPPL(&l.mppl);
            LONG x0 = ring[0].x, y0 = ring[0].y, x1 = x0, y1 = y0;
            for (const POINT& p : ring) {
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            }
            Block r(68 + pack->cbSize + 16);
            Frame(r, OBJREC_OUTLINE, 68 + pack->cbSize, x0, y0, x1, y1, pen, fill);
            std::memcpy(r.data() + 68, pack, pack->cbSize);
            mpplMegaPackFree(pack);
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
            if (object && SUCCEEDED(object->GetDataSize(OBJREC_OUTLINE, &size, TRUE))) {
                Block r(size);
                if (SUCCEEDED(object->GetData(OBJREC_OUTLINE, size, r.head(), TRUE))) {
                    tagMEGAPPLINE view{};
                    auto* pack = reinterpret_cast<tagMEGAPACK*>(r.data() + 68);
                    if (mpplMegaPackValidateBlock(pack, size - 68) && mpplMegaPackOpenMPPL(pack, &view)) {
                        lines = view.nLines;
                        mpplMegaPackCloseMPPL(&view);
                    }
                }
            }
            if (object) object->Release();
        }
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
    for (Line& l : rings) ops.push_back(&l.mppl);
    MEGAPPLINE_Operator kernel;
    long lines = 0;
    for (auto _ : state) {
        tagMEGAPPLINE* r = kernel.CreateOutput(ops.data(), static_cast<int>(ops.size()), nullptr, 0, MPLOP_UNION);
        lines = r ? r->nLines : 0;
        Delete(r);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Weld100_Kernel)->Unit(benchmark::kMillisecond);

void BM_Weld100_Clipper(benchmark::State& state)
{
    ClipperLib::Paths paths;
    for (const auto& ring : WeldCircles()) {
        ClipperLib::Path p;
        for (const POINT& q : ring) p.emplace_back(q.x, q.y);
        paths.push_back(std::move(p));
    }
    long lines = 0;
    for (auto _ : state) {
        ClipperLib::Clipper c;
        c.AddPaths(paths, ClipperLib::ptSubject, true);
        ClipperLib::Paths out;
        c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        lines = static_cast<long>(out.size());
        benchmark::DoNotOptimize(out);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Weld100_Clipper)->Unit(benchmark::kMillisecond);

} // namespace
