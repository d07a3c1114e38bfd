// Polygon scan conversion in both fill modes, exact in integer arithmetic:
// pixel (x, y) is in when its sample (x, y) * kFix is inside; top and left
// edges are in, bottom and right ones out. Each edge's crossing is stepped
// from row to row as quotient and remainder, so a row costs no division, and
// the working arrays persist per thread, so a small polygon costs no heap.
#include "coordinates.h"
#include "scan_convert.h"
#include "win/gdi.h"

#include <algorithm>

namespace kvgdi {

namespace {
using i128 = __int128;

// Vertices below this magnitude step in 64 bits: the divisor and the step
// stay below 2^49. Larger ones (never from clamped device points) divide
// per row in 128 bits.
constexpr int64_t kStepLimit = int64_t{1} << 40;
// The first row's numerator fits 64 bits when the edge's extents are below this.
constexpr int64_t kNarrow = int64_t{1} << 31;

struct Edge {
    int firstRow, endRow; // rows [firstRow, endRow) whose sample lies in [y0, y1)
    int dir;              // +1 downwards in the original order, -1 upwards
    bool wide;
    // The crossing at the current row, x = ceil(n / d): the first pixel whose
    // sample is at or right of the edge; rem = x d - n in [0, d).
    int64_t x, rem, d;
    int64_t stepQ, stepR; // kFix (x1 - x0) = stepQ d + stepR, 0 <= stepR < d
    int64_t x0, y0, x1, y1;
};

struct Scratch {
    std::vector<Edge> edges;
    std::vector<Edge*> order, active; // pointers: nothing large moves while sorting
    std::vector<uint32_t> rowStarts;  // counting the edges into their first rows
    std::vector<XSpan> spans;
    bool busy = false;
};
thread_local Scratch tScratch;

// Takes the thread's arrays, or fresh ones when a callback scans again.
class ScratchLease {
public:
    ScratchLease() : s_(tScratch.busy ? own_ : tScratch) { s_.busy = true; }
    ~ScratchLease() { s_.busy = false; }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    Scratch& operator*() { return s_; }

private:
    Scratch own_;
    Scratch& s_;
};

inline int clampRow(int64_t r)
{
    return static_cast<int>(std::clamp<int64_t>(r, INT32_MIN / 2, INT32_MAX / 2));
}

int64_t wideCrossing(const Edge& e, int row)
{
    // x = x0 + (Y - y0)(x1 - x0)/(y1 - y0); first pixel sample at or right of it.
    const int64_t Y = static_cast<int64_t>(row) * kFix;
    const i128 den = static_cast<i128>(e.y1 - e.y0);
    const i128 num = static_cast<i128>(e.x0) * den + static_cast<i128>(Y - e.y0) * (e.x1 - e.x0);
    return ceilDiv(num, den * kFix);
}

void addEdges(std::vector<Edge>& edges, const FixPt* p, size_t n, const QRect& limit)
{
    if (n < 2) return;
    for (size_t i = 0; i < n; ++i) {
        FixPt a = p[i], b = p[i + 1 == n ? 0 : i + 1];
        if (a.y == b.y) continue;
        Edge e;
        e.dir = a.y < b.y ? 1 : -1;
        if (a.y > b.y) std::swap(a, b);
        e.firstRow = std::max(clampRow(ceilDiv(a.y, kFix)), limit.top());
        e.endRow = std::min(clampRow(ceilDiv(b.y, kFix)), limit.bottom() + 1);
        if (e.firstRow >= e.endRow) continue;
        e.x0 = a.x;
        e.y0 = a.y;
        e.x1 = b.x;
        e.y1 = b.y;
        auto small = [](int64_t v) { return v > -kStepLimit && v < kStepLimit; };
        e.wide = !(small(a.x) && small(a.y) && small(b.x) && small(b.y));
        if (e.wide) {
            e.x = wideCrossing(e, e.firstRow);
            edges.push_back(e);
            continue;
        }
        const int64_t den = b.y - a.y, dx = b.x - a.x;
        e.d = den * kFix;
        const int64_t t = static_cast<int64_t>(e.firstRow) * kFix - a.y; // in [0, den)
        e.stepQ = e.stepR = 0;
        if (dx == 0) {
            // Upright: the crossing stays in its column, no division needed.
            const int64_t qx = floorDiv(a.x, kFix), rx = a.x - qx * kFix;
            e.x = qx + (rx > 0 ? 1 : 0);
            e.rem = (rx > 0 ? e.d : 0) - rx * den;
            edges.push_back(e);
            continue;
        }
        if (den < kNarrow && dx > -kNarrow && dx < kNarrow) {
            // n = qx d + (rx den + t dx), with x0 = qx kFix + rx.
            const int64_t qx = floorDiv(a.x, kFix), rx = a.x - qx * kFix;
            const int64_t m = rx * den + t * dx;
            const int64_t c = ceilDiv(m, e.d);
            e.x = qx + c;
            e.rem = c * e.d - m;
        } else {
            const i128 num = static_cast<i128>(a.x) * den + static_cast<i128>(t) * dx;
            e.x = ceilDiv(num, static_cast<i128>(e.d));
            e.rem = static_cast<int64_t>(static_cast<i128>(e.x) * e.d - num);
        }
        // Edges of one row (most of a small polygon's) never step.
        if (e.endRow - e.firstRow > 1) {
            const int64_t step = kFix * dx;
            e.stepQ = floorDiv(step, e.d);
            e.stepR = step - e.stepQ * e.d;
        }
        edges.push_back(e);
    }
}

// Moves the edge's crossing to the next row.
inline void advance(Edge& e, int nextRow)
{
    if (e.wide) {
        e.x = wideCrossing(e, nextRow);
        return;
    }
    // Without a branch: whether the remainder borrows is as good as random.
    const int64_t rem = e.rem - e.stepR;
    const int64_t borrow = rem >> 63; // -1 when it went below 0
    e.x += e.stepQ - borrow;
    e.rem = rem + (e.d & borrow);
}

// Active edges stay ordered by crossing from row to row, so the order barely
// changes and insertion is cheap (and its branches predictable). Equal
// crossings may come in any order: the spans are the same.
void sortActive(std::vector<Edge*>& active)
{
    for (size_t i = 1; i < active.size(); ++i) {
        if (active[i - 1]->x <= active[i]->x) continue;
        Edge* e = active[i];
        size_t j = i;
        for (; j > 0 && active[j - 1]->x > e->x; --j) active[j] = active[j - 1];
        active[j] = e;
    }
}

// Rows [row, until) crossed by exactly two edges, the common case of convex
// polygons and of the bands of gradients: one span a row, no list work.
// Returns until.
int scanPair(Edge& a, Edge& b, int row, int until, int fillMode, int64_t xlo, int64_t xhi, RowSpansRef out)
{
    // Under the winding rule two crossings bound a span only when they wind
    // opposite ways.
    const bool fills = fillMode != WINDING || a.dir + b.dir == 0;
    for (; row < until; ++row) {
        if (fills) {
            const bool aFirst = a.x <= b.x;
            const int64_t x0 = std::max(aFirst ? a.x : b.x, xlo), x1 = std::min(aFirst ? b.x : a.x, xhi);
            if (x0 < x1) {
                const XSpan span{static_cast<int>(x0), static_cast<int>(x1)};
                out(row, &span, 1);
            }
        }
        advance(a, row + 1);
        advance(b, row + 1);
    }
    return row;
}

// s.order: the edges by first row. A polygon's edges mostly span few rows
// each, so counting them into rows is cheaper than comparing; the order of
// edges of one row does not matter.
void sortByFirstRow(Scratch& s)
{
    std::vector<Edge>& edges = s.edges;
    std::vector<Edge*>& order = s.order;
    order.resize(edges.size());
    int lo = edges.front().firstRow, hi = lo;
    for (const Edge& e : edges) {
        lo = std::min(lo, e.firstRow);
        hi = std::max(hi, e.firstRow);
    }
    const int64_t range = static_cast<int64_t>(hi) - lo + 1;
    if (range > 4 * static_cast<int64_t>(edges.size()) + 64) {
        for (size_t i = 0; i < edges.size(); ++i) order[i] = &edges[i];
        std::sort(order.begin(), order.end(), [](const Edge* a, const Edge* b) { return a->firstRow < b->firstRow; });
        return;
    }
    std::vector<uint32_t>& starts = s.rowStarts;
    starts.assign(static_cast<size_t>(range) + 1, 0);
    for (const Edge& e : edges) ++starts[static_cast<size_t>(e.firstRow - lo) + 1];
    for (size_t r = 1; r < starts.size(); ++r) starts[r] += starts[r - 1];
    for (Edge& e : edges) order[starts[static_cast<size_t>(e.firstRow - lo)]++] = &e;
}

void scanEdges(Scratch& s, int fillMode, const QRect& limit, RowSpansRef out)
{
    std::vector<Edge>& edges = s.edges;
    if (edges.empty()) return;
    sortByFirstRow(s);
    const std::vector<Edge*>& order = s.order;
    const int64_t xlo = limit.left(), xhi = static_cast<int64_t>(limit.right()) + 1;
    std::vector<Edge*>& active = s.active;
    std::vector<XSpan>& spans = s.spans;
    active.clear();
    const size_t count = order.size();
    size_t next = 0;
    int row = order.front()->firstRow;
    for (;;) {
        // Every edge joins at its first row: rows run one by one, or jump to the next edge's.
        while (next < count && order[next]->firstRow <= row) active.push_back(order[next++]);
        if (active.empty()) {
            if (next >= count) break;
            row = order[next]->firstRow;
            continue;
        }
        if (active.size() == 2) {
            // Until an edge ends or another joins.
            int until = std::min(active[0]->endRow, active[1]->endRow);
            if (next < count) until = std::min(until, order[next]->firstRow);
            row = scanPair(*active[0], *active[1], row, until, fillMode, xlo, xhi, out);
            active.erase(
                std::remove_if(active.begin(), active.end(), [row](const Edge* e) { return e->endRow <= row; }),
                active.end());
            continue;
        }
        // Rows until an edge ends or another joins: no list work between.
        int until = INT32_MAX;
        for (const Edge* e : active) until = std::min(until, e->endRow);
        if (next < count) until = std::min(until, order[next]->firstRow);
        for (; row < until; ++row) {
            sortActive(active);
            spans.clear();
            auto emitSpan = [&](int64_t a, int64_t b) {
                a = std::max(a, xlo);
                b = std::min(b, xhi);
                if (a >= b) return;
                if (!spans.empty() && a <= spans.back().x1) {
                    spans.back().x1 = std::max(spans.back().x1, static_cast<int>(b));
                    return;
                }
                spans.push_back({static_cast<int>(a), static_cast<int>(b)});
            };
            if (fillMode == WINDING) {
                int wind = 0;
                int64_t spanStart = 0;
                for (const Edge* c : active) {
                    const int before = wind;
                    wind += c->dir;
                    if (before == 0 && wind != 0)
                        spanStart = c->x;
                    else if (before != 0 && wind == 0)
                        emitSpan(spanStart, c->x);
                }
            } else {
                for (size_t i = 0; i + 1 < active.size(); i += 2) emitSpan(active[i]->x, active[i + 1]->x);
            }
            if (!spans.empty()) out(row, spans.data(), spans.size());
            for (Edge* e : active) advance(*e, row + 1);
        }
        // Edges that end here leave.
        active.erase(std::remove_if(active.begin(), active.end(), [row](const Edge* e) { return e->endRow <= row; }),
                     active.end());
    }
}
} // namespace

void scanPolygonRows(const std::vector<FixPoly>& polys, int fillMode, const QRect& limit, RowSpansRef out)
{
    ScratchLease lease;
    Scratch& s = *lease;
    s.edges.clear();
    for (const FixPoly& p : polys) addEdges(s.edges, p.data(), p.size(), limit);
    scanEdges(s, fillMode, limit, out);
}

void scanPolygonRows(const FixPt* pts, const size_t* counts, size_t nPolys, int fillMode, const QRect& limit,
                     RowSpansRef out)
{
    ScratchLease lease;
    Scratch& s = *lease;
    s.edges.clear();
    for (size_t i = 0; i < nPolys; ++i) {
        addEdges(s.edges, pts, counts[i], limit);
        pts += counts[i];
    }
    scanEdges(s, fillMode, limit, out);
}

void scanPolygons(const std::vector<FixPoly>& polys, int fillMode, const QRect& limit, const SpanFn& out)
{
    auto rows = [&](int y, const XSpan* s, size_t n) {
        for (size_t i = 0; i < n; ++i) out(y, s[i].x0, s[i].x1);
    };
    scanPolygonRows(polys, fillMode, limit, rows);
}

} // namespace kvgdi
