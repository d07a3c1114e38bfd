// Working records of the set operations. Library-internal.
//
// The operands are flattened into straight steps on the hundredths grid
// (every input coordinate times 100), the steps of all lines are cut at their
// crossings with snap rounding (every crossing and every vertex becomes a hot
// pixel of one hundredth, and every step is routed through the centres of the
// hot pixels it meets), so that the pieces meet only at their ends. The faces
// of that planar graph get winding numbers per operand; the pieces whose two
// sides differ under the operation's rule are the boundary of the result and
// are walked into closed contours, with the result on their left. Curves are
// cut back out of the input segments along the way, and the points return to
// whole units only in the result builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kmf/geometry/poly_setops.h"
#include "kmf/records/points.h"
#include "kmf/internal/geometry/mega_ppline.h"

// 1 when the cubic curves A and B (four points each) run along each other
// within tol over a common stretch; S and E receive its ends. (The set
// operations share the steps of such curves with a test that also counts
// stretches ending at an end that both curves share.)
int FindBezierOverlap(const tagFCPOINT* a, const tagFCPOINT* b, tagFCPOINT* s, tagFCPOINT* e, double tol);

namespace kmf::setops {

using i64 = std::int64_t;
using i128 = __int128;

// Scratch memory of the set operations. The working arrays of one operation
// are allocated in blocks of power-of-two sizes that the calling thread keeps
// for its next operation (up to kScratchKeep bytes in all, and a few blocks of
// each size under 64 KB), so that operations in a row, as in painting or in a
// weld of many objects, reuse their memory instead of mapping fresh pages
// each time, and a small operation calls the heap rarely. A large block that
// none kept can serve sends the kept large ones back to the heap, so that they
// never add to the peak of an operation of other sizes.
void* ScratchAllocate(std::size_t bytes);
void ScratchFree(void* p, std::size_t bytes);
constexpr std::size_t kScratchKeep = std::size_t(64) << 20;

template <class T>
struct ScratchAllocator {
    using value_type = T;
    ScratchAllocator() = default;
    template <class U>
    ScratchAllocator(const ScratchAllocator<U>&) noexcept
    {}
    T* allocate(std::size_t n) { return static_cast<T*>(ScratchAllocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { ScratchFree(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const ScratchAllocator<U>&) const noexcept
    {
        return true;
    }
};
template <class T>
using Vec = std::vector<T, ScratchAllocator<T>>;

// A point on the hundredths grid; the whole 32-bit input range times 100
// needs 39 bits, products of differences 80.
struct Pt {
    i64 x = 0;
    i64 y = 0;
};
inline bool operator==(const Pt& a, const Pt& b)
{
    return a.x == b.x && a.y == b.y;
}
inline bool operator!=(const Pt& a, const Pt& b)
{
    return !(a == b);
}

// Whether all four factors lie within +-2^30, so that their cross product is
// exact in 64 bits (drawings up to ten kilometres across on the hundredths grid).
inline bool Small(i64 ax, i64 ay, i64 bx, i64 by)
{
    constexpr std::uint64_t k = std::uint64_t{1} << 30;
    return ((static_cast<std::uint64_t>(ax) + k) | (static_cast<std::uint64_t>(ay) + k) |
            (static_cast<std::uint64_t>(bx) + k) | (static_cast<std::uint64_t>(by) + k)) < 2 * k;
}
inline i128 Cross(i64 ax, i64 ay, i64 bx, i64 by)
{
    if (Small(ax, ay, bx, by)) return ax * by - ay * bx;
    return static_cast<i128>(ax) * by - static_cast<i128>(ay) * bx;
}
// Sign of the turn a -> b -> c: 1 left, -1 right, 0 collinear.
inline int Orient(const Pt& a, const Pt& b, const Pt& c)
{
    const i64 ax = b.x - a.x, ay = b.y - a.y, bx = c.x - a.x, by = c.y - a.y;
    if (Small(ax, ay, bx, by)) {
        const i64 v = ax * by - ay * bx;
        return (v > 0) - (v < 0);
    }
    const i128 v = static_cast<i128>(ax) * by - static_cast<i128>(ay) * bx;
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Operands in flattened form

// A cubic segment of an input line: its control points (hundredths, as
// doubles).
struct Segment {
    tagFCPOINT c[4];
    INT firstStep, steps; // its steps
};

// One straight step of a flattened segment; the origin of every piece of the
// arrangement, for cutting curves back out and for whole-line copies.
struct Step {
    Pt a, b;
    double t0, t1; // parameters of a and b on the segment
    INT seg;       // cubic: into Source::segs; a straight segment: -1, one step
    INT line;      // into Source::lines
};

struct SourceLine {
    const tagMEGAPLINE* line; // the input line
    INT operand;
    INT closed;
    INT firstStep, steps;
    i64 minX, minY, maxX, maxY; // box of the steps (none: min > max)
};

// The flattened lines of all operands of one operation.
struct Source {
    Vec<SourceLine> lines;
    Vec<Segment> segs;
    Vec<Step> steps;
    Vec<INT> firstLine; // per operand, added in order: its first line; one more entry at the end

    // Flattens every line of m (lines of fewer than two points are skipped);
    // operands are added in the order of their numbers.
    void AddOperand(const tagMEGAPPLINE* m, int operand);
    // Cubic segments that run along each other (their pieces within 25 units
    // control point by control point, the tolerance of the overlap test of
    // cubic segments) get the same steps over their common stretch, so that
    // they meet as one boundary instead of crossing each other many times.
    // Called once all operands are added.
    void ShareCurves();
    INT LineBegin(int operand) const { return firstLine[static_cast<size_t>(operand)]; }
    INT LineEnd(int operand) const { return firstLine[static_cast<size_t>(operand) + 1]; }
    void AddLine(const tagMEGAPLINE* line, int operand);
    void SetBox(SourceLine& l) const;
};

// ---------------------------------------------------------------------------
// The arrangement (setops_snap_rounding.cpp, setops_faces.cpp,
// setops_point_location.cpp, setops_boundary.cpp)

// A straight edge of the arrangement's input, a -> b, a != b. Closed edges
// add +1 to the winding number of their class on their left.
struct Edge {
    Pt a, b;
    INT origin;   // step
    INT cls;      // winding class 0 or 1; kOpenClass + c: a piece of an open line clipped by class c
    INT openLine; // open edges: their line, in order; -1 otherwise
};
constexpr INT kOpenClass = 7;

// Whether segments a -> b and c -> d cross at a point inside both, not along
// each other; and the hot pixel (the nearest hundredth) of such a crossing
// (setops_crossings.cpp).
bool ProperCross(const Pt& a, const Pt& b, const Pt& c, const Pt& d);
Pt CrossingPixel(const Pt& a, const Pt& b, const Pt& c, const Pt& d);
// Appends the hot pixel of every pair of edges that cross properly, once per
// pair, in no particular order.
void FindCrossings(const Vec<Edge>& edges, Vec<Pt>& hot);

// The rule that says which faces belong to the result, from the winding
// numbers of the two classes.
struct Rule {
    enum Mode { kEvenOdd, kCount } mode = kEvenOdd;
    MPLOP_OP code = MPLOP_INTERSECTION;
    INT need = 1; // kCount intersection: number of operands that must cover
    bool In(INT w0, INT w1) const;
};

// A walked contour or open run: indexes into Arrangement::walk.
struct Walk {
    INT first, count;
    INT region; // contours: faces joined by result area; open runs: -1
    INT closed; // 1: contour (half-edges), 0: open run (open fragments)
    INT outer;  // contours: 1 when it runs counter-clockwise (an outer line)
};

class Arrangement {
public:
    Vec<Edge> edges;

    // Snap rounding, pieces, faces and their winding numbers.
    void Build();
    // The result: the half-edges with the result on their left only, and
    // their contours.
    void Select(const Rule& rule);
    void WalkContours();
    // Open edges (class kOpenClass + c) are kept where they lie inside the
    // outer lines of class c: inside an area of c or inside one of its holes.
    void ClipOpen();
    // Once the result is selected and the open lines are clipped, the vertex
    // fans, the locator and the winding numbers are no longer needed; once
    // the walks are made, no face record is: the result is written from the
    // links and vertices alone, and the walk and the builder reuse the memory.
    void ReleaseFans();
    void ReleaseWinding();
    void ReleaseFaces();
    // Whether the fans (point location, ClipOpen) outlive Build; without
    // them the faces' winding numbers are found in the memory they held.
    bool keepFans = true;

    // Kept half-edges as edges of class cls (their result lies on the left).
    void KeptEdges(Vec<Edge>& out, INT cls) const;

    // Reading the result.
    const Pt& TailPoint(INT h) const { return vtx[static_cast<size_t>(Tail(h))]; }
    const Pt& HeadPoint(INT h) const { return vtx[static_cast<size_t>(Tail(h ^ 1))]; }
    INT HalfOrigin(INT h) const { return links[static_cast<size_t>(h >> 1)].origin; }

    Vec<Walk> walks;
    Vec<INT> walk; // contour half-edges, or open fragment indexes

    struct Frag {
        INT u, v, edge;
    };
    Vec<Pt> vtx;
    Vec<Frag> openFrags; // fragments of open edges, in edge order

    // Diagnostics for the tests.
    size_t LinkCount() const { return links.size(); }
    void LinkEnds(size_t i, Pt& a, Pt& b) const
    {
        a = vtx[static_cast<size_t>(links[i].lo)];
        b = vtx[static_cast<size_t>(links[i].hi)];
    }
    size_t FaceCount() const { return faceCount; }

private:
    struct Link {
        INT lo, hi; // vertex ids, lo < hi; half-edge 2i runs lo -> hi
        INT origin;
        INT d0, d1; // winding change from the right to the left of lo -> hi
    };

    INT Tail(INT h) const
    {
        const Link& l = links[static_cast<size_t>(h >> 1)];
        return (h & 1) ? l.hi : l.lo;
    }
    INT Locate(const Pt& p) const; // face immediately left of p, -1 when none
    // The nearest hit so far of a ray to -x: at x = n / d, at vertex v (v >= 0)
    // or inside link l.
    struct Ray {
        bool any = false;
        INT v = -1, l = -1;
        i128 n = 0, d = 1;
    };
    void RayTest(const Pt& p, INT li, Ray& r) const;
    INT RayFace(const Ray& r) const;
    void LocateAll(const Vec<INT>& verts, Vec<INT>& faces) const; // Locate of each vertex
    INT SectorFace(INT v, i64 dx, i64 dy, INT* along) const;
    // A piece of a closed edge: its ends and tag = origin * 2 + (class 1),
    // all that the links need, so that they are made without the edges.
    struct Piece {
        INT u, v;
        std::uint32_t tag;
    };
    void BuildLinks(Vec<Piece>& pieces);
    void BuildFaces();
    void BuildLocator() const;

    Vec<Link> links;
    Vec<INT> outStart, outList;                   // outgoing half-edges of each vertex, counter-clockwise
    Vec<INT> next, face;                          // next half-edge of the face on the left; that face
    Vec<INT> faceRep, faceW0, faceW1, faceParent; // parent: enclosing face of an outer face, or -1
    Vec<unsigned char> keep;                      // per link: 0, 1 (2i kept) or 2 (2i + 1 kept)
    size_t faceCount = 0;

    // Ray queries over the links, listed per horizontal band (built on demand;
    // at most 4097 bands).
    mutable Vec<INT> locStart, locItems;
    mutable i64 locY0 = 0, locSide = 1, locRows = 1;
    mutable bool locBuilt = false;
    size_t locQueries = 0; // expected number of queries: few are answered without the grid
};

// ---------------------------------------------------------------------------
// Result building

// Builder of a result poly-polyline from points in hundredths. The lines are
// written one after another, each point after the one before it.
struct MPLOP_OUTPUT {
    struct Line {
        size_t first = 0, count = 0; // into pts and types
        INT closed = 0;
        const tagMEGAPLINE* copy = nullptr; // a line taken over unchanged: no rounding, no removals
    };
    Vec<Line> lines;
    Vec<Pt> pts;
    Vec<INT> types;

    // Stores the point and type at (line, index), growing as needed.
    void SetPoint(int line, int index, Pt p, INT type);
    void SetClosed(int line, INT closed) { lines[static_cast<size_t>(line)].closed = closed; }
    size_t Count(int line) const { return lines[static_cast<size_t>(line)].count; }
    const Pt& Point(int line, int index) const
    {
        return pts[lines[static_cast<size_t>(line)].first + static_cast<size_t>(index)];
    }
    // A copy of an input line as the next line.
    void AddCopy(const tagMEGAPLINE& l);
    // Back to whole units (halves away from zero), near vertices removed,
    // zero-length pieces and spikes of closed lines removed, lines without
    // area or extent dropped.
    void Finish();
    // Hands the finished result over (null when it has no line).
    tagMEGAPPLINE* Release();
    ~MPLOP_OUTPUT();

private:
    Vec<tagMEGAPLINE> done;
};

// A piece of a finished closed line in whole units: its start, and its
// control points when it is cubic.
struct OutPiece {
    POINT s, c1, c2;
    bool cubic;
};
// Zero-length pieces, spikes (a straight vertex where the line turns back on
// itself) and straight vertices in the middle of a straight run of a closed
// line, removed until none is left (setops_closed_cleaning.cpp).
void CleanClosed(Vec<OutPiece>& pieces);

// Writes the walks of arr as lines of out: curves cut back out of the source
// segments, untouched whole lines copied.
void EmitWalks(const Arrangement& arr, const Source& src, MPLOP_OUTPUT& out);

} // namespace kmf::setops
