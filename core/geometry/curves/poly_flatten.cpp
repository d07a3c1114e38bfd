// Flattening of poly-polylines into polygons, comparison, and freeing.
#include "kmf/internal/geometry/poly_flatten.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>

#include "kmf/internal/geometry/bezier_flatten.h"
#include "kmf/internal/geometry/geom_round.h"

using kmf::geom::RoundPoint;
using kmf::geom::SamePoint;

namespace {

// Turns lines of typed points into plain polygons. WalkLine decodes the types and passes each
// piece to a sink; a counting sink runs first to size the buffer, then a writing sink goes over
// the same line to fill it. Both walks must begin with the same remembered midpoint, or the count
// may not match what is written. The writing sinks differ in how they drop repeated points and
// whether they round. Comparison works on the unflattened points, and the delete functions release
// what the converters allocate.
POINT Mid(const POINT& a, const POINT& b)
{ // integer division, toward zero
    return POINT{static_cast<LONG>((std::int64_t{a.x} + b.x) / 2), static_cast<LONG>((std::int64_t{a.y} + b.y) / 2)};
}
tagFPOINT Mid(const tagFPOINT& a, const tagFPOINT& b)
{
    return tagFPOINT{(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// Walks one line by the shared flattening rules and hands each piece to the
// sink: Point(type, p), Cubic(four control points), Quad(p0, p1, p2). mid is
// the remembered implied on-curve point of a quadratic run; it lives for one
// whole call, across lines.
template <class P, class Sink>
void WalkLine(const P* pts, const INT* types, int n, P& mid, Sink& sink)
{
    if (!pts || !types) return;
    int k = 0;
    while (k < n) {
        switch (types[k]) {
        case MPT_LINE:
        case MPT_END:
            sink.Point(types[k], pts[k]);
            ++k;
            break;
        case MPT_BEZIER:
            // A cubic needs its start, two controls and end, which are k to k + 3.
            if (k + 3 < n) {
                sink.Cubic(&pts[k]);
                k += 3; // the end point is handled under its own type
            } else {
                ++k; // truncated segment: nothing to draw
            }
            break;
        case MPT_QBEZIER:
            if (k + 2 < n) {
                // Two controls in a row imply an on-curve point halfway between them. For QBEZIER
                // p0, QCONTROL (10,0), QCONTROL (20,10), END p3 the first piece ends at (15,5),
                // and the second control then draws from there to p3.
                if (types[k + 2] == MPT_QCONTROL) {
                    const P m = Mid(pts[k + 1], pts[k + 2]);
                    sink.Quad(pts[k], pts[k + 1], m);
                    mid = m;
                } else {
                    sink.Quad(pts[k], pts[k + 1], pts[k + 2]);
                }
                // The walk lands on the curve's end point or on the second control, and either is
                // then handled by its own type.
                k += 2;
            } else {
                ++k;
            }
            break;
        case MPT_QCONTROL:
            if (k + 1 < n) {
                // Each further control in a run starts at the remembered midpoint and, if another
                // control follows, leaves a new one behind.
                if (types[k + 1] == MPT_QCONTROL) {
                    const P m = Mid(pts[k], pts[k + 1]);
                    sink.Quad(mid, pts[k], m);
                    mid = m;
                } else {
                    sink.Quad(mid, pts[k], pts[k + 1]);
                }
            }
            ++k;
            break;
        default: ++k; break;
        }
    }
}

// Counting: the most points each piece can write.
struct CountInt {
    // The render functions are called with a null output to get just their point count. The sum is
    // kept in 64 bits and limited to the int range by Clamp32.
    std::int64_t n = 0;
    void Point(INT, const POINT&) { ++n; }
    void Cubic(const POINT* c) { n += RenderBezierPt(c, nullptr); }
    void Quad(const POINT& a, const POINT& b, const POINT& c) { n += RenderQBezier3Pt(a, b, c, nullptr); }
};
struct CountFloat {
    std::int64_t n = 0;
    void Point(INT, const tagFPOINT&) { ++n; }
    void Cubic(const tagFPOINT* c) { n += RenderBezier(c, nullptr); }
    void Quad(const tagFPOINT& a, const tagFPOINT& b, const tagFPOINT& c) { n += RenderQBezier3(a, b, c, nullptr); }
};

int Clamp32(std::int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
}

// mid is both input and output: it enters with the midpoint from earlier lines and leaves updated.
// A caller that still needs the old value for the writing walk must pass a copy.
template <class Count, class Line, class P>
int LineCount(const Line& l, P& mid)
{
    Count c;
    WalkLine(l.lpPoints, l.lpTypes, l.nPoints, mid, c);
    return Clamp32(c.n);
}

// MegaPPLineToMSPPOLY: points as they are, a cubic's start replaces an equal
// last point of the same line.
struct MsIntSink {
    // Not owned; the caller must have sized the buffer from a counting walk, since nothing here
    // checks for its end.
    POINT* dst;
    int w = 0;
    void Point(INT, const POINT& p) { dst[w++] = p; }
    void Cubic(const POINT* c)
    {
        // Where one curve ends at the start of the next, stepping back lets the new curve
        // overwrite the shared point, so it appears once.
        if (w > 0 && SamePoint(dst[w - 1], c[0])) --w;
        w += RenderBezierPt(c, dst + w);
    }
    void Quad(const POINT& a, const POINT& b, const POINT& c) { w += RenderQBezier3Pt(a, b, c, dst + w); }
};

struct MsFloatSink {
    POINT* dst;
    int w = 0;
    void Point(INT, const tagFPOINT& p) { dst[w++] = RoundPoint(p); }
    void Cubic(const tagFPOINT* c)
    {
        // The stored points are already rounded, so the start has to be rounded as well before it
        // can be compared.
        if (w > 0 && SamePoint(dst[w - 1], RoundPoint(c[0]))) --w;
        w += RenderBezierFPt(c, dst + w);
    }
    void Quad(const tagFPOINT& a, const tagFPOINT& b, const tagFPOINT& c) { w += RenderQBezier3FPt(a, b, c, dst + w); }
};

// MEGAPLINEToPOLYGON: the line's end is dropped when it repeats the last point.
struct PolygonSink : MsIntSink {
    // This hides the base version and is not virtual, so WalkLine must be given a PolygonSink and
    // not a reference to its base. A line holding just its end point gives an empty polygon.
    void Point(INT type, const POINT& p)
    {
        if (type == MPT_END && (w == 0 || SamePoint(dst[w - 1], p))) return;
        dst[w++] = p;
    }
};

// FMegaPPLineToFPPOLY: repetitions judged on rounded coordinates. The last
// point's rounding is kept until a curve writes past it.
struct FpSink {
    tagFPOINT* dst;
    int w = 0;
    POINT lastKey{0, 0};
    bool keyed = false; // lastKey is dst[w - 1] rounded
    // Requires w > 0, as it reads the last point written.
    POINT LastKey()
    {
        if (!keyed) {
            lastKey = RoundPoint(dst[w - 1]);
            keyed = true;
        }
        return lastKey;
    }
    void Point(INT, const tagFPOINT& p)
    {
        const POINT key = RoundPoint(p);
        // The first of several points that round alike is kept with its exact coordinates: after
        // (1.1, 2), a point (1.3, 2) is dropped.
        if (w > 0 && SamePoint(LastKey(), key)) return;
        dst[w++] = p;
        lastKey = key;
        keyed = true;
    }
    void Cubic(const tagFPOINT* c)
    {
        if (w > 0 && SamePoint(LastKey(), RoundPoint(c[0]))) --w;
        w += RenderBezier(c, dst + w);
        // The curve has written a new last point, so the cached rounding no longer belongs to it.
        keyed = false;
    }
    void Quad(const tagFPOINT& a, const tagFPOINT& b, const tagFPOINT& c)
    {
        w += RenderQBezier3(a, b, c, dst + w);
        keyed = false;
    }
};

template <class Mppl, class Count, class P>
int TotalCount(const Mppl* m)
{
    if (!m || !m->lpLines) return 0;
    P mid{};
    std::int64_t n = 0;
    for (int i = 0; i < m->nLines; ++i) n += LineCount<Count>(m->lpLines[i], mid);
    return Clamp32(n);
}

template <class Mppl, class Sink, class P>
void FlattenToMs(MSPPOLY& out, const Mppl* m)
{
    // The result is emptied before anything else, so a null m still leaves a value that can be
    // deleted.
    out.lpPoints = nullptr;
    out.lpCounts = nullptr;
    out.nPolys = 0;
    if (!m) return;
    const int lines = m->nLines > 0 && m->lpLines ? m->nLines : 0;
    const int total = TotalCount<Mppl, std::conditional_t<std::is_same_v<P, POINT>, CountInt, CountFloat>, P>(m);
    // The extra place keeps the array from being empty when there is nothing to write.
    out.lpPoints = new POINT[static_cast<size_t>(total) + 1];
    out.lpCounts = new INT[static_cast<size_t>(lines) + 1];
    out.nPolys = lines;
    // Starts at zero as in TotalCount and runs on across the lines in the same way, so the buffer
    // is sized for the same curves.
    P mid{};
    int at = 0;
    for (int i = 0; i < lines; ++i) {
        Sink s{out.lpPoints + at};
        const auto& l = m->lpLines[i];
        WalkLine(l.lpPoints, l.lpTypes, l.nPoints, mid, s);
        // A line without points keeps an entry with count 0, so polygon i still belongs to line i.
        out.lpCounts[i] = s.w;
        at += s.w;
    }
}

template <class Line>
bool SameShape(const Line& a, const Line& b)
{
    // The closed flags are compared as true or false, so two different nonzero values are equal.
    return a.nPoints == b.nPoints && (a.bClosed != 0) == (b.bClosed != 0);
}

// Returns 1 when the line count, point counts, closed flags and types agree and each coordinate is
// close enough. Two null pointers compare equal; null against a polyline does not.
template <class Mppl, class T>
int Compare(const Mppl* a, const Mppl* b, T tol)
{
    if (!a || !b) return a == b ? 1 : 0;
    if (a->nLines != b->nLines) return 0;
    for (int i = 0; i < a->nLines; ++i) {
        const auto& la = a->lpLines[i];
        const auto& lb = b->lpLines[i];
        if (!SameShape(la, lb)) return 0;
        for (int k = 0; k < la.nPoints; ++k) {
            if (la.lpTypes[k] != lb.lpTypes[k]) return 0;
            const double dx = std::fabs(static_cast<double>(la.lpPoints[k].x) - static_cast<double>(lb.lpPoints[k].x));
            const double dy = std::fabs(static_cast<double>(la.lpPoints[k].y) - static_cast<double>(lb.lpPoints[k].y));
            if (tol != 0) {
                // A difference equal to the tolerance already counts as different, on each axis by
                // itself: a tolerance of 2 accepts an offset of 1 but not of 2.
                if (dx >= tol || dy >= tol) return 0;
            } else if (dx != 0 || dy != 0) {
                return 0;
            }
        }
    }
    return 1;
}

} // namespace

// Whatever out held before is overwritten without being freed, so release it first. The caller
// frees the new arrays with DeleteMSPPOLY.
MSPPOLY* MegaPPLineToMSPPOLY(MSPPOLY* out, const tagMEGAPPLINE* m)
{
    if (!out) return nullptr;
    FlattenToMs<tagMEGAPPLINE, MsIntSink, POINT>(*out, m);
    return out;
}

// Returns null when there are no lines. Otherwise the struct itself is on the heap too, so it is
// released with FreeMSPPOLY.
MSPPOLY* FMegaPPLineToMSPPOLY(const tagFMEGAPPLINE* m)
{
    if (!m || m->nLines <= 0) return nullptr;
    MSPPOLY* out = new MSPPOLY;
    FlattenToMs<tagFMEGAPPLINE, MsFloatSink, tagFPOINT>(*out, m);
    return out;
}

POLYGON MEGAPLINEToPOLYGON(const tagMEGAPLINE* line)
{
    POLYGON out{nullptr, 0};
    if (!line) return out;
    // This is an upper limit, since the sink may drop points; the real number is set after the
    // walk.
    const int n = MegaPLineFlatCount(line);
    out.lpPoints = new POINT[static_cast<size_t>(n) + 1];
    PolygonSink s{{out.lpPoints}};
    POINT mid{0, 0};
    WalkLine(line->lpPoints, line->lpTypes, line->nPoints, mid, s);
    out.nPoints = s.w;
    return out;
}

// Each line gets its own array, released together with the outer ones by Delete(FPPOLY).
FPPOLY FMegaPPLineToFPPOLY(const tagFMEGAPPLINE* m)
{
    FPPOLY out{nullptr, nullptr, 0};
    if (!m || m->nLines <= 0 || !m->lpLines) return out;
    out.nPolys = m->nLines;
    out.lppPoints = new tagFPOINT*[static_cast<size_t>(m->nLines)];
    out.lpCounts = new INT[static_cast<size_t>(m->nLines)];
    tagFPOINT mid{0, 0};
    for (int i = 0; i < m->nLines; ++i) {
        const tagFMEGAPLINE& l = m->lpLines[i];
        tagFPOINT probe = mid; // the count must see the same remembered midpoint
        const int n = LineCount<CountFloat>(l, probe);
        // One place more than the count: the line's first point is written ahead
        // of the walk, and a leading quadratic writes its start once more.
        out.lppPoints[i] = new tagFPOINT[static_cast<size_t>(n) + 1];
        FpSink s{out.lppPoints[i]};
        if (l.nPoints > 0 && l.lpPoints) {
            // The walk meets this point again under its own type. A straight start is then dropped
            // as a repeat, and a cubic steps back over it.
            s.dst[s.w++] = l.lpPoints[0];
            WalkLine(l.lpPoints, l.lpTypes, l.nPoints, mid, s);
        }
        out.lpCounts[i] = s.w;
    }
    for (int i = 0; i < out.nPolys; ++i)
        if (out.lpCounts[i] < 2) out.lpCounts[i] = 0;
    return out;
}

// out needs room for n points. Each point is compared with the last one kept after rounding: x
// values 0.1, 0.3 and 0.9 at the same y give 0 and 1.
int RoundFlatLine(const tagFPOINT* in, int n, POINT* out)
{
    if (n <= 0 || !in) return 0;
    int w = 0;
    out[w++] = RoundPoint(in[0]);
    for (int k = 1; k < n; ++k) {
        const POINT p = RoundPoint(in[k]);
        if (!SamePoint(p, out[w - 1])) out[w++] = p;
    }
    return w;
}

// Uses out.line as a working buffer that grows as needed and is not shrunk here, so passing the
// same FlatPolys again can save allocations. Lines that give no polygon add no count, so positions
// in counts need not match line numbers.
void FMegaPPLineToFlatPolys(const tagFMEGAPPLINE* m, FlatPolys& out)
{
    out.points.clear();
    out.counts.clear();
    if (!m || m->nLines <= 0 || !m->lpLines) return;
    // Line by line as FMegaPPLineToFPPOLY flattens (the remembered midpoint
    // runs on across lines), each line rounded as FPPOLYToMSPPOLY rounds it.
    tagFPOINT mid{0, 0};
    for (int i = 0; i < m->nLines; ++i) {
        const tagFMEGAPLINE& l = m->lpLines[i];
        tagFPOINT probe = mid;
        const int n = LineCount<CountFloat>(l, probe);
        if (out.line.size() < static_cast<size_t>(n) + 1) out.line.resize(static_cast<size_t>(n) + 1);
        FpSink s{out.line.data()};
        if (l.nPoints > 0 && l.lpPoints) {
            s.dst[s.w++] = l.lpPoints[0];
            WalkLine(l.lpPoints, l.lpTypes, l.nPoints, mid, s);
        }
        if (s.w < 2) continue; // FMegaPPLineToFPPOLY leaves no points
        // Kept as an index because the resize below may move the storage.
        const size_t at = out.points.size();
        out.points.resize(at + static_cast<size_t>(s.w));
        const int kept = RoundFlatLine(s.dst, s.w, out.points.data() + at);
        // Rounding may have merged points, so the unused tail is cut off before the next line is
        // appended.
        out.points.resize(at + static_cast<size_t>(kept));
        out.counts.push_back(static_cast<DWORD>(kept));
    }
}

// An upper limit for the line taken by itself, starting with a zero midpoint.
int MegaPLineFlatCount(const tagMEGAPLINE* line)
{
    if (!line) return 0;
    POINT mid{0, 0};
    return LineCount<CountInt>(*line, mid);
}

int MegaPPLineFlatCount(const tagMEGAPPLINE* m)
{
    return TotalCount<tagMEGAPPLINE, CountInt, POINT>(m);
}
int FMegaPPLineFlatCount(const tagFMEGAPPLINE* m)
{
    return TotalCount<tagFMEGAPPLINE, CountFloat, tagFPOINT>(m);
}

int FMegaPPLineLineFlatCount(const tagFMEGAPPLINE* m, int line)
{
    if (!m || !m->lpLines || line < 0 || line >= m->nLines) return 0;
    // The remembered midpoint carries over from the lines before.
    tagFPOINT mid{0, 0};
    int n = 0;
    // Earlier lines are counted just for the midpoint they leave in mid; n is overwritten each
    // time, so the result is the requested line's own count.
    for (int i = 0; i <= line; ++i) n = LineCount<CountFloat>(m->lpLines[i], mid);
    return n;
}

int ComparePPLines(const tagMEGAPPLINE* a, const tagMEGAPPLINE* b, int tolerance)
{
    return Compare(a, b, tolerance);
}
int ComparePPLines(const tagFMEGAPPLINE* a, const tagFMEGAPPLINE* b, float tolerance)
{
    return Compare(a, b, tolerance);
}

// nPolys is left unchanged, so it must not be used to index the arrays afterwards.
void DeleteMSPPOLY(MSPPOLY& p)
{
    delete[] p.lpPoints;
    delete[] p.lpCounts;
    p.lpPoints = nullptr;
    p.lpCounts = nullptr;
}

// For structs that are themselves on the heap, such as the result of FMegaPPLineToMSPPOLY; use
// DeleteMSPPOLY for the others.
void FreeMSPPOLY(MSPPOLY* p)
{
    if (!p) return;
    DeleteMSPPOLY(*p);
    delete p;
}

// The points that lppPoints refers to are not freed and remain with their owner.
void DeletePolyIndex(POLYINDEX& index)
{
    delete[] index.lppPoints;
    delete[] index.lpCounts;
    index.lppPoints = nullptr;
    index.lpCounts = nullptr;
}

void Delete(POLYGON& p)
{
    delete[] p.lpPoints;
    p.lpPoints = nullptr;
}

// The struct arrives by value, so the caller's copy keeps its old pointers; they must not be used
// or deleted again.
void Delete(FPPOLY p)
{
    if (p.lppPoints)
        for (int i = 0; i < p.nPolys; ++i) {
            delete[] p.lppPoints[i];
            p.lppPoints[i] = nullptr;
            if (p.lpCounts) p.lpCounts[i] = 0;
        }
    delete[] p.lppPoints;
    delete[] p.lpCounts;
}
