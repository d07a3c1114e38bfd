// Polygon scan conversion in both fill modes, exact in integer arithmetic:
// pixel (x, y) is in when its sample (x, y) * kFix is inside; top and left
// edges are in, bottom and right ones out. Each edge's crossing is stepped
// from row to row as quotient and remainder, so a row costs no division, and
// the working arrays persist per thread, so a small polygon costs no heap.
#include "coordinates.h"
#include "polygon_edges.h"
#include "scan_convert.h"
#include "win/gdi.h"

#include <algorithm>

namespace kvgdi {

namespace {
struct Scratch {
    std::vector<Edge> edges;
    std::vector<Edge*> order, active; // pointers: nothing large moves while sorting
    std::vector<uint32_t> rowStarts;  // counting the edges into their first rows
    SortRoom sortRoom;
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
            sortActive(active, s.sortRoom, xlo, xhi);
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
