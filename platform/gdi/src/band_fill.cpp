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

// One step of the sorting networks of a row's few crossings.
[[gnu::always_inline]] inline void OrderPair(int64_t& a, int64_t& b)
{
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    a = lo;
    b = hi;
}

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

// Whether step() leaves the crossing in its column (an upright edge).
inline bool keepsColumn(const Crossing& c)
{
    return (c.d != 0) & ((c.stepQ | c.stepR) == 0);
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

// A band's crossings in a row, [begin, end) of the active ones.
struct BandCall {
    uint32_t slot, begin, end;
};

// A polygon's crossings in a row, [begin, end) of the active ones.
struct Run {
    uint32_t poly, begin, end;
};

struct BandScratch {
    std::vector<FixPt> fix;
    std::vector<size_t> starts; // of each polygon's points
    std::vector<char> used;     // whether a band draws the polygon
    std::vector<Edge> edges;
    std::vector<Crossing> pending; // crossings to come, by first row
    std::vector<int> pendingRow;   // their first rows
    std::vector<Crossing> active, joined;
    std::vector<uint32_t> rowStarts;
    std::vector<uint32_t> runBegin, runEnd; // each polygon's crossings in the row
    std::vector<int> runRow;                // the row they were found for
    std::vector<Run> runs;
    std::vector<BandCall> calls;          // the bands' crossings, while the active ones stay
    std::vector<uint32_t> bandLo, bandHi; // the bands that hold each polygon
    std::vector<Cut> cuts;
    std::vector<XSpan> spans;
    std::vector<BandRef> bands;
    std::vector<Ink> inks;
    std::vector<RowFiller> fillers;
    std::vector<uint32_t> values;
    std::vector<Pattern24> patterns;
    bool overwrites = true; // every band's runs write their value as it is
};
thread_local BandScratch tBands;

// s.pending and s.pendingRow: the edges' crossings and first rows by first
// row, those of one row in polygon order (the counting is stable and the
// edges were added polygon by polygon); read in that order as the rows go
// down.
void orderByFirstRow(BandScratch& s)
{
    const std::vector<Edge>& edges = s.edges;
    int lo = edges.front().firstRow, hi = lo;
    for (const Edge& e : edges) {
        lo = std::min(lo, e.firstRow);
        hi = std::max(hi, e.firstRow);
    }
    std::vector<uint32_t>& starts = s.rowStarts;
    starts.assign(static_cast<size_t>(static_cast<int64_t>(hi) - lo + 2), 0);
    for (const Edge& e : edges) ++starts[static_cast<size_t>(e.firstRow - lo) + 1];
    for (size_t r = 1; r < starts.size(); ++r) starts[r] += starts[r - 1];
    s.pending.resize(edges.size());
    s.pendingRow.resize(edges.size() + 1);
    for (const Edge& e : edges) {
        const uint32_t at = starts[static_cast<size_t>(e.firstRow - lo)]++;
        s.pending[at] = crossingOf(e, edges.data());
        s.pendingRow[at] = e.firstRow;
    }
    s.pendingRow[edges.size()] = INT32_MAX; // ends the reading
}

// A polygon's points less those between two edges wholly left of the clip's
// columns (every point at or left of left), or wholly right of them (right
// of right): the edge that joins their neighbours lies there too and crosses
// each row as often, either way, as the two did, less pairs of opposite
// ways. Left of the columns a crossing changes no span inside them but by
// its way, and so on the right: the spans are the same, with fewer edges to
// step (the outer parts of a large ring).
void dropOutside(std::vector<FixPt>& p, int64_t left, int64_t right)
{
    const size_t n = p.size();
    if (n < 4) return;
    auto side = [left, right](const FixPt& q) { return q.x <= left ? -1 : q.x > right ? 1 : 0; };
    size_t w = 1;
    for (size_t i = 1; i < n; ++i) {
        const int here = side(p[i]);
        if (here != 0 && side(p[w - 1]) == here && side(p[i + 1 == n ? 0 : i + 1]) == here) continue;
        p[w++] = p[i];
    }
    p.resize(w);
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

// The clip's rectangles of each row, found as the rows go down (the
// region's bands run down the rows). A row of one rectangle narrows the
// row's span limits instead.
class RowClip {
public:
    explicit RowClip(const Target& t) : t_(t), rects_(t.rects()) {}
    // False when no pixel of row y is inside the clip; else the limits of
    // the row's spans, and its rectangles when there are several.
    bool startRow(int y, int64_t& xlo, int64_t& xhi)
    {
        if (t_.rectClip) return true;
        const size_t n = rects_.size();
        while (at_ < n && rects_[at_].bottom() < y) ++at_;
        if (at_ == n || rects_[at_].top() > y) return false;
        size_t end = at_ + 1;
        while (end < n && rects_[end].top() == rects_[at_].top()) ++end;
        clip_ = ClipRow{&rects_[at_], &rects_[at_] + (end - at_)};
        several_ = end - at_ > 1;
        if (!several_) {
            xlo = std::max<int64_t>(xlo, clip_.first->left());
            xhi = std::min<int64_t>(xhi, static_cast<int64_t>(clip_.first->right()) + 1);
        }
        return xlo < xhi;
    }

    // Which of the clip's rows of rectangles the last row started had.
    size_t clipBand() const { return at_; }

protected:
    const Target& t_;
    const std::vector<QRect>& rects_;
    size_t at_ = 0;
    ClipRow clip_;
    bool several_ = false;
};

// Writes plain values straight into rows of 32 or 24 bits, and keeps the
// columns a row's writes cover while they are one stretch.
template <int Bpp, bool Repeats>
class PlainPainter : public RowClip {
public:
    static constexpr bool kRepeats = Repeats;
    static constexpr bool kPieces = true; // every write overwrites
    PlainPainter(const Target& t, const BandScratch& s) : RowClip(t), s_(s) {}
    bool startRow(int y, int64_t& xlo, int64_t& xhi)
    {
        row_ = t_.px.row(y);
        return RowClip::startRow(y, xlo, xhi);
    }
    // Before the started row's writes; track: whether to keep the columns
    // they cover, for the rows after to repeat.
    void beginWrites(bool track)
    {
        lo_ = hi_ = 0;
        oneStretch_ = Repeats && track;
    }
    // The started row y painted as row y - 1 was, with the same writes: the
    // stretch they covered there copied, when they were tracked and covered
    // one.
    bool repeat(int y) const
    {
        if (!oneStretch_) return false;
        if (lo_ < hi_)
            std::memcpy(row_ + Bpp / 8 * static_cast<size_t>(lo_),
                        t_.px.row(y - 1) + Bpp / 8 * static_cast<size_t>(lo_),
                        Bpp / 8 * static_cast<size_t>(hi_ - lo_));
        return true;
    }
    [[gnu::always_inline]] void operator()(uint32_t slot, const XSpan* spans, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            if (!several_) {
                write(slot, spans[i].x0, spans[i].x1);
                continue;
            }
            for (const QRect* r = clip_.first; r != clip_.last; ++r) {
                const int a = std::max(spans[i].x0, r->left()), b = std::min(spans[i].x1, r->right() + 1);
                if (a < b) write(slot, a, b);
            }
        }
    }

    // A stretch [a, b) of the slot's colour in the started row, where what
    // is written over [b, lim) is painted over after. A short one is written
    // as one block of a fixed size: no branch on its width.
    // Whether the started row's short stretches are written as blocks: not
    // where its writes are tracked or clipped to several rectangles.
    bool blocks() const { return !(Repeats && oneStretch_) && !several_; }
    [[gnu::always_inline]] void piece(uint32_t slot, int a, int b, int lim)
    {
        if (!blocks()) {
            const XSpan span{a, b};
            (*this)(slot, &span, 1);
            return;
        }
        const int w = b - a;
        if constexpr (Bpp == 32) {
            uint32_t* at = reinterpret_cast<uint32_t*>(row_) + a;
            if (w <= 8 && a + 8 <= lim) {
                using V4 = uint32_t __attribute__((vector_size(16)));
                const uint32_t v = s_.values[slot];
                const V4 four = {v, v, v, v};
                std::memcpy(at, &four, 16);
                std::memcpy(at + 4, &four, 16);
            } else {
                fill32(at, w, s_.values[slot]);
            }
        } else {
            uint8_t* at = row_ + 3 * static_cast<size_t>(a);
            // The pattern's first 32 and 48 bytes are 10 2/3 and 16 pixels
            // in phase.
            if (w <= 10 && a + 11 <= lim)
                std::memcpy(at, s_.patterns[slot].bytes, 32);
            else if (w <= 16 && a + 16 <= lim)
                std::memcpy(at, s_.patterns[slot].bytes, 48);
            else
                fill24(at, w, s_.patterns[slot]);
        }
    }

    // A ring's two sides in the started row, [l0, l1) and [r0, r1) (either
    // may be empty), where the bands after it paint over [in0, in1): short
    // sides are written as fixed blocks reaching into it, the left one from
    // its start, the right one up to its end. False, nothing written, where
    // the writes are tracked or clipped to several rectangles.
    [[gnu::always_inline]] bool ring(uint32_t slot, int64_t l0, int64_t l1, int64_t r0, int64_t r1, int64_t in0,
                                     int64_t in1)
    {
        if (!blocks()) return false;
        if constexpr (Bpp == 32) {
            uint32_t* row = reinterpret_cast<uint32_t*>(row_);
            const uint32_t v = s_.values[slot];
            using V4 = uint32_t __attribute__((vector_size(16)));
            const V4 four = {v, v, v, v};
            if (l0 < l1) {
                if (l1 - l0 <= 4 && l0 + 4 <= in1)
                    std::memcpy(row + l0, &four, 16);
                else
                    fill32(row + l0, static_cast<int>(l1 - l0), v);
            }
            if (r0 < r1) {
                if (r1 - r0 <= 4 && r1 - 4 >= in0)
                    std::memcpy(row + r1 - 4, &four, 16);
                else
                    fill32(row + r0, static_cast<int>(r1 - r0), v);
            }
        } else {
            // Sixteen bytes are five pixels and one byte: from a pixel's
            // start in phase, and ending at one from the pattern's third byte.
            const Pattern24& pat = s_.patterns[slot];
            if (l0 < l1) {
                if (l1 - l0 <= 5 && l0 + 6 <= in1)
                    std::memcpy(row_ + 3 * l0, pat.bytes, 16);
                else
                    fill24(row_ + 3 * l0, static_cast<int>(l1 - l0), pat);
            }
            if (r0 < r1) {
                if (r1 - r0 <= 5 && r1 - 6 >= in0)
                    std::memcpy(row_ + 3 * r1 - 16, pat.bytes + 2, 16);
                else
                    fill24(row_ + 3 * r0, static_cast<int>(r1 - r0), pat);
            }
        }
        return true;
    }

private:
    [[gnu::always_inline]] void write(uint32_t slot, int a, int b)
    {
        if constexpr (Repeats) {
            if (!oneStretch_) {
            } else if (lo_ == hi_) {
                lo_ = a;
                hi_ = b;
            } else if (a <= hi_ && b >= lo_) {
                lo_ = std::min(lo_, a);
                hi_ = std::max(hi_, b);
            } else {
                oneStretch_ = false;
            }
        }
        if constexpr (Bpp == 32)
            fill32(reinterpret_cast<uint32_t*>(row_) + a, b - a, s_.values[slot]);
        else
            fill24(row_ + 3 * a, b - a, s_.patterns[slot]);
    }
    const BandScratch& s_;
    uint8_t* row_ = nullptr;
    int lo_ = 0, hi_ = 0; // the columns written in the row
    bool oneStretch_ = true;
};

// Everything else: each band's filler, within the clip's rectangles of the
// row.
class FillerPainter : public RowClip {
public:
    static constexpr bool kRepeats = false; // a filler may read what it writes over
    static constexpr bool kPieces = false;
    FillerPainter(const Target& t, const BandScratch& s) : RowClip(t), s_(s) {}
    void beginWrites(bool) {}
    bool repeat(int) const { return false; }
    bool startRow(int y, int64_t& xlo, int64_t& xhi)
    {
        y_ = y;
        return RowClip::startRow(y, xlo, xhi);
    }
    void operator()(uint32_t slot, const XSpan* spans, size_t n) const { s_.fillers[slot](y_, spans, n, clip_); }
    bool ring(uint32_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) const { return false; }

private:
    const BandScratch& s_;
    int y_ = 0;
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
    RowBands(BandScratch& s, Painter& paint, int fillMode) : s_(s), paint_(paint), fillMode_(fillMode)
    {
        // Bands whose polygons run forward (as every gradient's do) are met
        // walking the row's polygons once; any others look theirs up.
        const std::vector<BandRef>& bands = s.bands;
        for (size_t b = 1; b < bands.size(); ++b)
            forward_ = forward_ && bands[b].first >= bands[b - 1].first &&
                       bands[b].first + bands[b].count >= bands[b - 1].first + bands[b - 1].count;
        if (!forward_) return;
        // The bands that hold polygon p: [bandLo[p], bandHi[p]), the first
        // whose polygons end after p up to the first that starts after it.
        const size_t polys = s.runBegin.size();
        s.bandLo.resize(polys);
        s.bandHi.resize(polys);
        uint32_t lo = 0, hi = 0;
        const auto nb = static_cast<uint32_t>(bands.size());
        for (uint32_t p = 0; p < polys; ++p) {
            while (lo < nb && bands[lo].first + bands[lo].count <= p) ++lo;
            while (hi < nb && bands[hi].first <= p) ++hi;
            s.bandLo[p] = lo;
            s.bandHi[p] = hi;
        }
        // Each band one polygon of its own (the polygons with edges are the
        // bands' ones).
        single_ = true;
        for (size_t b = 0; single_ && b < bands.size(); ++b)
            single_ = bands[b].count == 1 && (b == 0 || bands[b].first > bands[b - 1].first);
        // Rings: each band two polygons, the inner one the next band's outer
        // one, the last band one polygon. Then the bands after a ring cover
        // what is inside its inner polygon: a pixel inside it is inside
        // either the one ring whose inner polygon it first falls outside or
        // the last polygon (under the alternate rule).
        chain_ = bands.back().count == 1;
        for (size_t b = 0; chain_ && b + 1 < bands.size(); ++b)
            chain_ = bands[b].count == 2 && bands[b + 1].first == bands[b].first + 1;
    }

    // Row row's spans, within [xlo, xhi); regrouped: whether crossings came
    // or went since the last call (not only replaced in place).
    [[gnu::always_inline]] void Paint(int row, int64_t xlo, int64_t xhi, bool regrouped)
    {
        xlo_ = xlo;
        xhi_ = xhi;
        const Crossing* a = s_.active.data();
        const uint32_t n = static_cast<uint32_t>(s_.active.size());
        holding_ = false;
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
            for (const BandRef& band : s_.bands) {
                if (band.count == 1) {
                    if (s_.runRow[band.first] == row) Band(band.slot, s_.runBegin[band.first], s_.runEnd[band.first]);
                } else {
                    Gather(band, row);
                }
            }
            Release();
            return;
        }
        // The bands' calls hold for as long as the active crossings are those
        // of the same polygons in the same order.
        if (regrouped) FindCalls(n);
        if constexpr (Painter::kPieces) {
            // Where a row's spans do not allow it (nested shapes), the rows
            // after mostly do not either: each row that fails doubles the
            // rows that do not try, from 16.
            if (single_ && skipRows_ == 0 && paint_.blocks()) {
                if (Resolved()) {
                    backoff_ = 16;
                    return;
                }
                skipRows_ = backoff_;
                backoff_ = std::min(2 * backoff_, 1 << 20);
            } else if (skipRows_) {
                --skipRows_;
            }
        }
        const BandCall* calls = s_.calls.data();
        for (size_t k = 0; k < nCalls_; ++k) Band(calls[k].slot, calls[k].begin, calls[k].end);
        Release();
    }

private:
    void FindCalls(uint32_t n)
    {
        const Crossing* a = s_.active.data();
        nCalls_ = 0;
        if (single_) {
            if (s_.calls.size() < n / 2) s_.calls.resize(n / 2);
            BandCall* calls = s_.calls.data();
            // A band per polygon, in order: each polygon's crossings are its
            // band's, mostly two of them.
            for (uint32_t i = 0; i < n;) {
                const uint32_t p = a[i].poly();
                uint32_t j = i + 1;
                while (j < n && a[j].poly() == p) ++j;
                if (j - i >= 2) calls[nCalls_++] = BandCall{s_.bands[s_.bandLo[p]].slot, i, j};
                i = j;
            }
            return;
        }
        // The row's polygons in order, each with its crossings.
        if (s_.runs.size() < n) s_.runs.resize(n);
        Run* runs = s_.runs.data();
        uint32_t nRuns = 0;
        for (uint32_t i = 0; i < n;) {
            const uint32_t p = a[i].poly();
            uint32_t j = i + 1;
            while (j < n && a[j].poly() == p) ++j;
            runs[nRuns++] = Run{p, i, j};
            i = j;
        }
        // Each band at the first of its polygons in the row: its crossings
        // are those of its polygons there and after, one stretch.
        uint32_t next = 0;
        for (uint32_t r = 0; r < nRuns; ++r) {
            const uint32_t p = runs[r].poly;
            const uint32_t b1 = s_.bandHi[p];
            for (uint32_t b = std::max(next, s_.bandLo[p]); b < b1; ++b) {
                const BandRef& band = s_.bands[b];
                const uint32_t end = band.first + band.count;
                uint32_t last = r;
                while (last + 1 < nRuns && runs[last + 1].poly < end) ++last;
                if (runs[last].end - runs[r].begin >= 2) Add(BandCall{band.slot, runs[r].begin, runs[last].end});
            }
            next = std::max(next, b1);
        }
    }

    // The row painted in one pass, band by band, with only what shows of
    // each band's first span, when the bands' spans allow it: every band one
    // span or two, the first spans (of the bands that give them) with their
    // ends in band order left to right, so that each is covered from the
    // next one's start on by those after it (stripes one over the next), the
    // second spans right of all the first ones. A first span is painted once
    // the next one's start is known. Otherwise false, and some of the bands'
    // pixels painted (the writes overwrite: painting every band after gives
    // the same pixels). (Rings, whose spans cover no others, gain nothing by
    // it.)
    bool Resolved()
    {
        const Crossing* a = s_.active.data();
        const BandCall* calls = s_.calls.data();
        // The last first span, whose end shows once the next one's start is
        // known; where the second spans start (the sentinels: no others fall
        // foul of them).
        int lx0 = INT32_MIN, lx1 = INT32_MIN, rx0 = INT32_MAX;
        uint32_t lslot = 0;
        const int64_t xlo = xlo_, xhi = xhi_;
        for (size_t k = 0; k < nCalls_; ++k) {
            const uint32_t b = calls[k].begin, m = calls[k].end - b;
            int64_t x0, x1, x2 = 0, x3 = 0;
            if (m == 2) {
                if (fillMode_ == WINDING && a[b].dir() + a[b + 1].dir() != 0) continue;
                x0 = std::min(a[b].x, a[b + 1].x);
                x1 = std::max(a[b].x, a[b + 1].x);
            } else if (m == 4 && fillMode_ != WINDING) {
                int64_t x[4] = {a[b].x, a[b + 1].x, a[b + 2].x, a[b + 3].x};
                OrderPair(x[0], x[1]);
                OrderPair(x[2], x[3]);
                OrderPair(x[0], x[2]);
                OrderPair(x[1], x[3]);
                OrderPair(x[1], x[2]);
                x0 = x[0];
                x1 = x[1];
                x2 = x[2];
                x3 = x[3];
            } else {
                return false;
            }
            x0 = std::max(x0, xlo);
            x1 = std::min(x1, xhi);
            x2 = std::max(x2, xlo);
            x3 = std::min(x3, xhi);
            if (x0 < x1) {
                const int s0 = static_cast<int>(x0), s1 = static_cast<int>(x1);
                if (s0 < lx0 || s1 < lx1) return false;
                // What shows of the last one; where it meets this one, the
                // bands from this one on paint over [s0, s1).
                const int end = std::min(lx1, s0);
                if (lx0 < end) paint_.piece(lslot, lx0, end, lx1 >= s0 ? s1 : end);
                lx0 = s0;
                lx1 = s1;
                lslot = calls[k].slot;
            }
            if (x2 < x3) {
                rx0 = std::min(rx0, static_cast<int>(x2));
                paint_.piece(calls[k].slot, static_cast<int>(x2), static_cast<int>(x3), static_cast<int>(x3));
            }
        }
        if (rx0 < lx1) return false;
        if (lx0 < lx1) paint_.piece(lslot, lx0, lx1, lx1);
        return true;
    }

private:
    // One band's crossings in the row, [begin, end) of the active ones.
    [[gnu::always_inline]] void Band(uint32_t slot, uint32_t begin, uint32_t end)
    {
        const Crossing* a = s_.active.data();
        if (end - begin < 2) return;
        if (end - begin == 2) {
            XSpan span;
            if (pairSpan(a[begin], a[begin + 1], fillMode_, xlo_, xhi_, span)) Hold(slot, span);
            return;
        }
        const uint32_t m = end - begin;
        if (m == 4 && fillMode_ != WINDING) {
            // Two polygons crossing twice each, the ring of most rows.
            int64_t x[4] = {a[begin].x, a[begin + 1].x, a[begin + 2].x, a[begin + 3].x};
            OrderPair(x[0], x[1]);
            OrderPair(x[2], x[3]);
            // A ring's inner polygon crosses the row between the outer one's
            // crossings: then the order is known without the merge.
            if (x[0] <= x[2] && x[3] <= x[1]) {
                // What is inside the inner polygon, crossed twice, the bands
                // after paint over.
                if (chain_ && a[begin + 1].poly() != a[begin + 2].poly() && fillMode_ == ALTERNATE) {
                    Release();
                    if (paint_.ring(slot, std::max(x[0], xlo_), std::min(x[2], xhi_), std::max(x[3], xlo_),
                                    std::min(x[1], xhi_), std::max(x[2], xlo_), std::min(x[3], xhi_)))
                        return;
                }
                std::swap(x[1], x[2]);
                std::swap(x[2], x[3]);
            } else {
                OrderPair(x[0], x[2]);
                OrderPair(x[1], x[3]);
                OrderPair(x[1], x[2]);
            }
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
                paint_(slot, out, k);
            }
            return;
        }
        Cut local[16];
        if (m > 16) s_.cuts.resize(m);
        Cut* c = m > 16 ? s_.cuts.data() : local;
        for (uint32_t k = 0; k < m; ++k) c[k] = Cut{a[begin + k].x, a[begin + k].dir()};
        Spans(slot, c, m);
    }

    void Add(const BandCall& c)
    {
        if (nCalls_ == s_.calls.size()) s_.calls.resize(2 * nCalls_ + 16);
        s_.calls[nCalls_++] = c;
    }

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
    int64_t xlo_ = 0, xhi_ = 0;
    // Only where each paint overwrites (no ROP2 reads the target) can what a
    // later band covers go unpainted.
    bool overwrites_ = s_.overwrites, forward_ = true, single_ = false, chain_ = false;
    bool holding_ = false;
    size_t nCalls_ = 0; // s_.calls in use
    int skipRows_ = 0;  // rows left before the one-pass painting is tried again
    int backoff_ = 16;  // and after the next row that fails
    XSpan held_{0, 0};
    uint32_t heldSlot_ = 0;
};

template <class Painter>
void scanBands(BandScratch& s, const Target& t, int fillMode)
{
    if (s.edges.empty()) return;
    orderByFirstRow(s);
    const Edge* edges = s.edges.data();
    const Crossing* pending = s.pending.data();
    const int* pendingRow = s.pendingRow.data(); // ends in INT32_MAX
    std::vector<Crossing>& active = s.active;
    std::vector<Crossing>& joined = s.joined;
    active.clear();
    joined.clear();
    const size_t count = s.pending.size();
    size_t next = 0;
    int row = pendingRow[0];
    Painter paint(t, s);
    RowBands<Painter> bands(s, paint, fillMode);
    int minEnd = INT32_MAX; // the first row where an active edge ends
    // Since the last row painted: crossings came, went or were replaced;
    // crossings came or went.
    bool changed = true, regrouped = true;
    // The active crossings that move from row to row (not upright), and the
    // row painted last with its clip band. A row after one painted with the
    // same crossings, all upright, and the same clip gets the same writes.
    size_t slanted = 0;
    int paintedRow = INT32_MIN;
    size_t paintedClip = 0;
    for (;;) {
        if (active.empty() && joined.empty()) {
            if (next >= count) break;
            row = std::max(row, pendingRow[next]);
        }
        for (; pendingRow[next] <= row; ++next) joined.push_back(pending[next]);
        for (const Crossing& c : joined) {
            minEnd = std::min(minEnd, c.endRow);
            slanted += !keepsColumn(c);
        }
        changed = changed || !joined.empty();
        regrouped = regrouped || !joined.empty();
        mergeJoined(active, joined);
        joined.clear();
        const size_t n = active.size();
        int64_t xlo = t.bounds.left(), xhi = static_cast<int64_t>(t.bounds.right()) + 1;
        if (n && paint.startRow(row, xlo, xhi)) {
            const bool same = !slanted && !changed && paintedRow == row - 1 && paintedClip == paint.clipBand();
            if (!same || !paint.repeat(row)) {
                paint.beginWrites(!slanted);
                bands.Paint(row, xlo, xhi, regrouped);
            }
            changed = regrouped = false;
            paintedRow = row;
            paintedClip = paint.clipBand();
        }
        // To the next row: edges that end here leave, each replaced in its
        // place by the next edge of its polygon where one starts there (a
        // flattened curve's edges follow one another so); other new edges
        // merge in at the top of the row.
        const int nextRow = row + 1;
        if (minEnd > nextRow && pendingRow[next] > nextRow) {
            // Nothing leaves or joins: every crossing steps in place.
            Crossing* c = active.data();
            if (slanted)
                for (size_t k = 0; k < n; ++k) step(c[k], nextRow, edges);
            row = nextRow;
            continue;
        }
        Crossing* c = active.data();
        size_t w = 0;
        minEnd = INT32_MAX;
        changed = true;
        for (size_t k = 0; k < n; ++k) {
            if (c[k].endRow > nextRow) {
                if (w != k) c[w] = c[k];
                minEnd = std::min(minEnd, c[w].endRow);
                step(c[w++], nextRow, edges);
                continue;
            }
            const uint32_t p = c[k].poly();
            slanted -= !keepsColumn(c[k]);
            for (; pendingRow[next] <= nextRow && pending[next].poly() < p; ++next) joined.push_back(pending[next]);
            if (pendingRow[next] <= nextRow && pending[next].poly() == p) {
                c[w] = pending[next++];
                slanted += !keepsColumn(c[w]);
                minEnd = std::min(minEnd, c[w++].endRow);
            } else {
                regrouped = true;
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
        // Where each polygon's points start, and which ones a band draws.
        std::vector<size_t>& start = s.starts;
        std::vector<char>& used = s.used;
        start.assign(nPolys + 1, 0);
        used.assign(nPolys, 0);
        for (size_t i = 0; i < nPolys; ++i) start[i + 1] = start[i] + static_cast<size_t>(std::max(counts[i], 0));
        s.bands.clear();
        s.inks.clear();
        s.fillers.clear();
        s.values.clear();
        s.patterns.clear();
        s.overwrites = true;
        const int rop = dc->s.rop2;
        // What PolyPolygon takes: polygons of two points or more, within the list.
        auto drawn = [&](const KVGDIBAND& band) {
            if (band.first < 0 || band.polygons <= 0 || band.first > polygons - band.polygons) return false;
            for (INT i = band.first; i < band.first + band.polygons; ++i)
                if (counts[i] < 2) return false;
            return true;
        };
        for (UINT b = 0; b < count; ++b) {
            const KVGDIBAND& band = bands[b];
            if (!drawn(band)) continue;
            for (INT i = band.first; i < band.first + band.polygons; ++i) used[static_cast<size_t>(i)] = 1;
            const uint32_t pixel = t.px.toPixel(band.color & 0x00FFFFFF);
            const SolidRuns runs = solidRuns(t.px, pixel, rop);
            s.overwrites = s.overwrites && runs.keep == 0;
            s.values.push_back(t.px.bpp == 32 ? (runs.flip | t.px.alpha) : runs.flip);
            if (t.px.bpp == 24) s.patterns.emplace_back(runs.flip);
            const auto slot = static_cast<uint32_t>(s.bands.size());
            s.bands.push_back(BandRef{static_cast<uint32_t>(band.first), static_cast<uint32_t>(band.polygons), slot});
        }
        if (s.bands.empty()) return TRUE;
        s.edges.clear();
        const FixPoints device(*dc);
        // A polygon wholly left of the clip's columns crosses each row left
        // of them, as often one way as the other: it changes no span inside
        // them, nor does one wholly right of them. Neither is scanned.
        const int64_t left = static_cast<int64_t>(t.bounds.left()) * kFix;
        const int64_t right = static_cast<int64_t>(t.bounds.right()) * kFix;
        for (size_t i = 0; i < nPolys; ++i) {
            if (!used[i]) continue;
            const size_t n = start[i + 1] - start[i];
            s.fix.clear();
            device.append(points + start[i], n, s.fix);
            int64_t lo = s.fix[0].x, hi = lo;
            for (const FixPt& q : s.fix) {
                lo = std::min(lo, q.x);
                hi = std::max(hi, q.x);
            }
            if (hi <= left || lo > right) continue;
            if (lo <= left || hi > right) dropOutside(s.fix, left, right);
            addEdges(s.edges, s.fix.data(), s.fix.size(), t.bounds, static_cast<uint32_t>(i));
        }
        s.runBegin.resize(nPolys);
        s.runEnd.resize(nPolys);
        s.runRow.assign(nPolys, INT32_MIN);
        const bool plain = s.overwrites && (t.px.bpp == 32 || t.px.bpp == 24);
        if (!plain) {
            // Each band's filler, with its ink.
            s.inks.reserve(s.bands.size());
            s.fillers.reserve(s.bands.size());
            for (UINT b = 0; b < count; ++b) {
                if (!drawn(bands[b])) continue;
                s.inks.push_back(solidInk(t.px.toPixel(bands[b].color & 0x00FFFFFF)));
                s.fillers.emplace_back(t, s.inks.back(), rop);
            }
        }
        // Rows repeat only under edges upright over rows; without any, no
        // row's writes are kept.
        bool upright = false;
        for (const Edge& e : s.edges)
            upright = upright || (!e.wide && e.stepQ == 0 && e.stepR == 0 && e.endRow - e.firstRow > 1);
        if (plain && t.px.bpp == 32 && upright)
            scanBands<PlainPainter<32, true>>(s, t, dc->s.polyFill);
        else if (plain && t.px.bpp == 32)
            scanBands<PlainPainter<32, false>>(s, t, dc->s.polyFill);
        else if (plain && upright)
            scanBands<PlainPainter<24, true>>(s, t, dc->s.polyFill);
        else if (plain)
            scanBands<PlainPainter<24, false>>(s, t, dc->s.polyFill);
        else
            scanBands<FillerPainter>(s, t, dc->s.polyFill);
        return TRUE;
    }
}
