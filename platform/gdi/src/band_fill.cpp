// Bands of solid polygons filled in one pass over the rows: the edges of all
// polygons step down together, and each row paints the bands' spans in band
// order, so a pixel ends in the colour of the last band that covers it, as
// one PolyPolygon call per band would leave it. Row by row the target's
// lines stay in the cache, where band by band every band walks the image;
// and a polygon that two bands share is stepped once.
#include "dc_hook.h"
#include "dc_state.h"
#include "draw_target.h"
#include "fix_points.h"
#include "gdi_handles.h"
#include "inks.h"
#include "path_recording.h"
#include "pixel_runs.h"
#include "polygon_edges.h"
#include "span_fill.h"
#include "strokes.h"
#include "win/gdi_bands.h"

#include <algorithm>
#include <vector>

using namespace kvgdi;

namespace {

// An edge while it crosses rows, kept by value so that a row's pass reads
// the edges one after another; those of one polygon stay together, in
// polygon order. key: the polygon, times two, plus one for an edge that runs
// downwards.
struct Crossing {
    int64_t x, rem, d, stepQ, stepR; // as the edge's; d == 0: stepped by division, rem its edge
    int endRow;
    uint32_t key;
    uint32_t poly() const { return key >> 1; }
    int dir() const { return key & 1 ? 1 : -1; }
};

inline Crossing crossingOf(const Edge& e, const Edge* edges)
{
    const uint32_t key = e.group << 1 | (e.dir > 0 ? 1u : 0u);
    if (e.wide) return Crossing{e.x, &e - edges, 0, 0, 0, e.endRow, key};
    return Crossing{e.x, e.rem, e.d, e.stepQ, e.stepR, e.endRow, key};
}

// advance() of the edge, on its crossing.
inline void step(Crossing& c, int nextRow, const Edge* edges)
{
    if (c.d == 0) {
        c.x = wideCrossing(edges[c.rem], nextRow);
        return;
    }
    const int64_t rem = c.rem - c.stepR;
    const int64_t borrow = rem >> 63;
    c.x += c.stepQ - borrow;
    c.rem = rem + (c.d & borrow);
}

struct Cut {
    int64_t x;
    int dir;
};

// A band to draw: its polygons [first, first + count); slot: its ink, value
// and filler.
struct BandRef {
    uint32_t first, count, slot;
};

struct BandScratch {
    std::vector<FixPt> fix;
    std::vector<Edge> edges;
    std::vector<uint32_t> order; // edge indices by first row
    std::vector<Crossing> active, joined;
    std::vector<uint32_t> rowStarts;
    std::vector<uint32_t> runBegin, runEnd; // each polygon's crossings in the row
    std::vector<int> runRow;                // the row they were found for
    std::vector<Cut> cuts;
    std::vector<XSpan> spans;
    std::vector<BandRef> bands;
    std::vector<Ink> inks;
    std::vector<RowFiller> fillers;
    std::vector<uint32_t> values;
    std::vector<Pattern24> patterns;
};
thread_local BandScratch tBands;

// s.order: the edges by first row, those of one row in polygon order (the
// counting is stable and the edges were added polygon by polygon).
void orderByFirstRow(BandScratch& s)
{
    std::vector<Edge>& edges = s.edges;
    std::vector<uint32_t>& order = s.order;
    order.resize(edges.size());
    int lo = edges.front().firstRow, hi = lo;
    for (const Edge& e : edges) {
        lo = std::min(lo, e.firstRow);
        hi = std::max(hi, e.firstRow);
    }
    std::vector<uint32_t>& starts = s.rowStarts;
    starts.assign(static_cast<size_t>(static_cast<int64_t>(hi) - lo + 2), 0);
    for (const Edge& e : edges) ++starts[static_cast<size_t>(e.firstRow - lo) + 1];
    for (size_t r = 1; r < starts.size(); ++r) starts[r] += starts[r - 1];
    for (size_t i = 0; i < edges.size(); ++i)
        order[starts[static_cast<size_t>(edges[i].firstRow - lo)]++] = static_cast<uint32_t>(i);
}

// The spans of one band's crossings in a row, as the polygon scan gives
// them: the crossings sorted, then pairs under the alternate rule or runs of
// non-zero winding under the other; touching spans join. out has room for
// n / 2 spans; returns how many.
size_t bandSpans(Cut* c, size_t n, int fillMode, int64_t xlo, int64_t xhi, XSpan* out)
{
    for (size_t i = 1; i < n; ++i) {
        if (c[i - 1].x <= c[i].x) continue;
        const Cut e = c[i];
        size_t j = i;
        for (; j > 0 && c[j - 1].x > e.x; --j) c[j] = c[j - 1];
        c[j] = e;
    }
    size_t m = 0;
    auto add = [&](int64_t a, int64_t b) {
        a = std::max(a, xlo);
        b = std::min(b, xhi);
        if (a >= b) return;
        if (m && a <= out[m - 1].x1) {
            out[m - 1].x1 = std::max(out[m - 1].x1, static_cast<int>(b));
            return;
        }
        out[m++] = XSpan{static_cast<int>(a), static_cast<int>(b)};
    };
    if (fillMode == WINDING) {
        int wind = 0;
        int64_t start = 0;
        for (size_t i = 0; i < n; ++i) {
            const int before = wind;
            wind += c[i].dir;
            if (before == 0 && wind != 0)
                start = c[i].x;
            else if (before != 0 && wind == 0)
                add(start, c[i].x);
        }
    } else {
        for (size_t i = 0; i + 1 < n; i += 2) add(c[i].x, c[i + 1].x);
    }
    return m;
}

// Writes plain values straight into rows of 32 or 24 bits under a clip of
// one rectangle (the spans are within it already).
template <int Bpp>
class PlainPainter {
public:
    PlainPainter(const Target& t, const BandScratch& s) : t_(t), s_(s) {}
    bool startRow(int y)
    {
        row_ = t_.px.row(y);
        return true;
    }
    [[gnu::always_inline]] void operator()(uint32_t slot, const XSpan* spans, size_t n) const
    {
        for (size_t i = 0; i < n; ++i) {
            if constexpr (Bpp == 32)
                fill32(reinterpret_cast<uint32_t*>(row_) + spans[i].x0, spans[i].x1 - spans[i].x0, s_.values[slot]);
            else
                fill24(row_ + 3 * spans[i].x0, spans[i].x1 - spans[i].x0, s_.patterns[slot]);
        }
    }

private:
    const Target& t_;
    const BandScratch& s_;
    uint8_t* row_ = nullptr;
};

// Everything else: each band's filler, within the clip's rectangles of the
// row.
class FillerPainter {
public:
    FillerPainter(const Target& t, const BandScratch& s) : t_(t), s_(s) {}
    // False when no pixel of the row is inside the clip.
    bool startRow(int y)
    {
        y_ = y;
        if (t_.rectClip) return true;
        clip_ = s_.fillers.front().clipRow(y);
        return clip_.first != clip_.last;
    }
    void operator()(uint32_t slot, const XSpan* spans, size_t n) const { s_.fillers[slot](y_, spans, n, clip_); }

private:
    const Target& t_;
    const BandScratch& s_;
    int y_ = 0;
    ClipRow clip_;
};

// Edges that join the active ones (in polygon order), merged in place from
// the back: only the crossings of later polygons move.
void mergeJoined(std::vector<Crossing>& active, const std::vector<Crossing>& joined)
{
    if (joined.empty()) return;
    size_t i = active.size(), j = joined.size();
    active.resize(i + j);
    size_t k = active.size();
    while (j > 0) {
        if (i > 0 && active[i - 1].poly() > joined[j - 1].poly())
            active[--k] = active[--i];
        else
            active[--k] = joined[--j];
    }
}

// The span of two crossings, or false.
inline bool pairSpan(const Crossing& a, const Crossing& c, int fillMode, int64_t xlo, int64_t xhi, XSpan& span)
{
    if (fillMode == WINDING && a.dir() + c.dir() != 0) return false;
    const int64_t x0 = std::max(std::min(a.x, c.x), xlo), x1 = std::min(std::max(a.x, c.x), xhi);
    if (x0 >= x1) return false;
    span = XSpan{static_cast<int>(x0), static_cast<int>(x1)};
    return true;
}

// One row's painting, band by band in order.
template <class Painter>
class RowBands {
public:
    RowBands(BandScratch& s, Painter& paint, int fillMode, int64_t xlo, int64_t xhi)
        : s_(s), paint_(paint), fillMode_(fillMode), xlo_(xlo), xhi_(xhi)
    {
        // Only where each paint overwrites (no ROP2 reads the target) can what
        // a later band covers go unpainted.
        for (const RowFiller& f : s.fillers) overwrites_ = overwrites_ && f.writesValue();
        // Bands whose polygons run forward (as every gradient's do) find
        // their crossings by walking the row once; any others look them up.
        for (size_t b = 1; b < s.bands.size(); ++b)
            forward_ = forward_ && s.bands[b].first >= s.bands[b - 1].first &&
                       s.bands[b].first + s.bands[b].count >= s.bands[b - 1].first + s.bands[b - 1].count;
    }

    void Paint(int row)
    {
        const Crossing* a = s_.active.data();
        const uint32_t n = static_cast<uint32_t>(s_.active.size());
        if (!forward_) {
            for (uint32_t i = 0; i < n;) {
                const uint32_t p = a[i].poly();
                uint32_t j = i + 1;
                while (j < n && a[j].poly() == p) ++j;
                s_.runBegin[p] = i;
                s_.runEnd[p] = j;
                s_.runRow[p] = row;
                i = j;
            }
        }
        holding_ = false;
        uint32_t lo = 0, hi = 0; // the band's crossings, walking forward
        for (const BandRef& band : s_.bands) {
            uint32_t begin, end;
            if (forward_) {
                while (lo < n && a[lo].poly() < band.first) ++lo;
                if (hi < lo) hi = lo;
                while (hi < n && a[hi].poly() < band.first + band.count) ++hi;
                begin = lo;
                end = hi;
            } else if (band.count == 1) {
                if (s_.runRow[band.first] != row) continue;
                begin = s_.runBegin[band.first];
                end = s_.runEnd[band.first];
            } else {
                Gather(band, row);
                continue;
            }
            if (end - begin < 2) continue;
            if (end - begin == 2) {
                XSpan span;
                if (pairSpan(a[begin], a[begin + 1], fillMode_, xlo_, xhi_, span)) Hold(band.slot, span);
                continue;
            }
            const uint32_t m = end - begin;
            if (m == 4 && fillMode_ != WINDING) {
                // Two polygons crossing twice each, the ring of most rows.
                int64_t x[4] = {a[begin].x, a[begin + 1].x, a[begin + 2].x, a[begin + 3].x};
                auto order = [&x](int i, int j) {
                    const int64_t lo = std::min(x[i], x[j]), hi = std::max(x[i], x[j]);
                    x[i] = lo;
                    x[j] = hi;
                };
                order(0, 1);
                order(2, 3);
                order(0, 2);
                order(1, 3);
                order(1, 2);
                XSpan out[2];
                size_t k = 0;
                for (int i = 0; i < 4; i += 2) {
                    const int64_t x0 = std::max(x[i], xlo_), x1 = std::min(x[i + 1], xhi_);
                    if (x0 >= x1) continue;
                    if (k && x0 <= out[k - 1].x1)
                        out[k - 1].x1 = static_cast<int>(x1);
                    else
                        out[k++] = XSpan{static_cast<int>(x0), static_cast<int>(x1)};
                }
                if (k) {
                    Release();
                    paint_(band.slot, out, k);
                }
                continue;
            }
            Cut local[16];
            if (m > 16) s_.cuts.resize(m);
            Cut* c = m > 16 ? s_.cuts.data() : local;
            for (uint32_t k = 0; k < m; ++k) c[k] = Cut{a[begin + k].x, a[begin + k].dir()};
            Spans(band.slot, c, m);
        }
        Release();
    }

private:
    // The crossings of a band's several polygons in a row, looked up.
    void Gather(const BandRef& band, int row)
    {
        const Crossing* a = s_.active.data();
        std::vector<Cut>& cuts = s_.cuts;
        cuts.clear();
        for (uint32_t q = band.first; q < band.first + band.count; ++q)
            if (s_.runRow[q] == row)
                for (uint32_t k = s_.runBegin[q]; k < s_.runEnd[q]; ++k) cuts.push_back(Cut{a[k].x, a[k].dir()});
        if (cuts.size() >= 2) Spans(band.slot, cuts.data(), cuts.size());
    }

    void Spans(uint32_t slot, Cut* c, size_t m)
    {
        XSpan local[8];
        if (m > 16) s_.spans.resize(m / 2);
        XSpan* out = m > 16 ? s_.spans.data() : local;
        const size_t k = bandSpans(c, m, fillMode_, xlo_, xhi_, out);
        if (!k) return;
        Release();
        paint_(slot, out, k);
    }

    // A single span waits for the next band's: what that one paints over
    // need not be painted first.
    [[gnu::always_inline]] void Hold(uint32_t slot, XSpan span)
    {
        if (holding_) {
            if (overwrites_) {
                // Less the left or right part under this band.
                if (span.x0 <= held_.x0 && span.x1 > held_.x0) held_.x0 = std::min(span.x1, held_.x1);
                if (span.x1 >= held_.x1 && span.x0 < held_.x1) held_.x1 = std::max(span.x0, held_.x0);
            }
            if (held_.x0 < held_.x1) paint_(heldSlot_, &held_, 1);
        }
        held_ = span;
        heldSlot_ = slot;
        holding_ = true;
    }

    void Release()
    {
        if (!holding_) return;
        paint_(heldSlot_, &held_, 1);
        holding_ = false;
    }

    BandScratch& s_;
    Painter& paint_;
    int fillMode_;
    int64_t xlo_, xhi_;
    bool overwrites_ = true, forward_ = true;
    bool holding_ = false;
    XSpan held_{0, 0};
    uint32_t heldSlot_ = 0;
};

template <class Painter>
void scanBands(BandScratch& s, const Target& t, int fillMode)
{
    if (s.edges.empty()) return;
    orderByFirstRow(s);
    const Edge* edges = s.edges.data();
    const uint32_t* order = s.order.data();
    std::vector<Crossing>& active = s.active;
    std::vector<Crossing>& joined = s.joined;
    active.clear();
    joined.clear();
    const size_t count = s.order.size();
    size_t next = 0;
    int row = edges[order[0]].firstRow;
    Painter paint(t, s);
    RowBands<Painter> bands(s, paint, fillMode, t.bounds.left(), static_cast<int64_t>(t.bounds.right()) + 1);
    int minEnd = INT32_MAX; // the first row where an active edge ends
    for (;;) {
        if (active.empty() && joined.empty()) {
            if (next >= count) break;
            row = std::max(row, edges[order[next]].firstRow);
        }
        while (next < count && edges[order[next]].firstRow <= row)
            joined.push_back(crossingOf(edges[order[next++]], edges));
        for (const Crossing& c : joined) minEnd = std::min(minEnd, c.endRow);
        mergeJoined(active, joined);
        joined.clear();
        const size_t n = active.size();
        if (n && paint.startRow(row)) bands.Paint(row);
        // To the next row: edges that end here leave, each replaced in its
        // place by the next edge of its polygon where one starts there (a
        // flattened curve's edges follow one another so); other new edges
        // merge in at the top of the row.
        const int nextRow = row + 1;
        if (minEnd > nextRow && (next >= count || edges[order[next]].firstRow > nextRow)) {
            // Nothing leaves or joins: every crossing steps in place.
            Crossing* c = active.data();
            for (size_t k = 0; k < n; ++k) step(c[k], nextRow, edges);
            row = nextRow;
            continue;
        }
        size_t w = 0;
        minEnd = INT32_MAX;
        for (size_t k = 0; k < n; ++k) {
            if (active[k].endRow > nextRow) {
                if (w != k) active[w] = active[k];
                minEnd = std::min(minEnd, active[w].endRow);
                step(active[w++], nextRow, edges);
                continue;
            }
            const uint32_t p = active[k].poly();
            while (next < count && edges[order[next]].firstRow <= nextRow && edges[order[next]].group < p)
                joined.push_back(crossingOf(edges[order[next++]], edges));
            if (next < count && edges[order[next]].firstRow <= nextRow && edges[order[next]].group == p) {
                active[w] = crossingOf(edges[order[next++]], edges);
                minEnd = std::min(minEnd, active[w++].endRow);
            }
        }
        active.resize(w);
        row = nextRow;
    }
}

} // namespace

KV_EXTERN_C
{
    KV_EXPORT BOOL kvGdiFillBands(HDC hdc, const POINT* points, const INT* counts, INT polygons, const KVGDIBAND* bands,
                                  UINT count)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        if (hookOf(*dc) || recording(*dc)) return FALSE;
        if (!penIsNull(*dc->s.pen) && dc->s.rop2 != R2_NOP) return FALSE;
        if (!bands || count == 0 || polygons <= 0 || !points || !counts || dc->s.rop2 == R2_NOP) return TRUE;
        Target t;
        if (!makeTarget(*dc, t)) return TRUE; // nothing to draw into, as each call would find
        BandScratch& s = tBands;
        const auto nPolys = static_cast<size_t>(polygons);
        // Which polygons some band that PolyPolygon would take draws.
        std::vector<size_t> start(nPolys + 1, 0);
        std::vector<char> used(nPolys, 0);
        for (size_t i = 0; i < nPolys; ++i) start[i + 1] = start[i] + static_cast<size_t>(std::max(counts[i], 0));
        s.bands.clear();
        s.inks.clear();
        s.fillers.clear();
        s.values.clear();
        s.patterns.clear();
        s.inks.reserve(count);
        s.fillers.reserve(count);
        for (UINT b = 0; b < count; ++b) {
            const KVGDIBAND& band = bands[b];
            if (band.first < 0 || band.polygons <= 0 || band.first > polygons - band.polygons) continue;
            bool valid = true;
            for (INT i = band.first; valid && i < band.first + band.polygons; ++i) valid = counts[i] >= 2;
            if (!valid) continue;
            for (INT i = band.first; i < band.first + band.polygons; ++i) used[static_cast<size_t>(i)] = 1;
            s.inks.push_back(solidInk(t.px.toPixel(band.color & 0x00FFFFFF)));
            s.fillers.emplace_back(t, s.inks.back(), dc->s.rop2);
            s.values.push_back(s.fillers.back().value());
            s.patterns.push_back(s.fillers.back().pattern());
            const auto slot = static_cast<uint32_t>(s.bands.size());
            s.bands.push_back(BandRef{static_cast<uint32_t>(band.first), static_cast<uint32_t>(band.polygons), slot});
        }
        if (s.bands.empty()) return TRUE;
        s.edges.clear();
        const FixPoints device(*dc);
        for (size_t i = 0; i < nPolys; ++i) {
            if (!used[i]) continue;
            const size_t n = start[i + 1] - start[i];
            s.fix.clear();
            device.append(points + start[i], n, s.fix);
            addEdges(s.edges, s.fix.data(), n, t.bounds, static_cast<uint32_t>(i));
        }
        s.runBegin.resize(nPolys);
        s.runEnd.resize(nPolys);
        s.runRow.assign(nPolys, INT32_MIN);
        bool plain = t.rectClip && (t.px.bpp == 32 || t.px.bpp == 24);
        for (const RowFiller& f : s.fillers) plain = plain && f.writesValue();
        if (plain && t.px.bpp == 32)
            scanBands<PlainPainter<32>>(s, t, dc->s.polyFill);
        else if (plain)
            scanBands<PlainPainter<24>>(s, t, dc->s.polyFill);
        else
            scanBands<FillerPainter>(s, t, dc->s.polyFill);
        return TRUE;
    }
}
