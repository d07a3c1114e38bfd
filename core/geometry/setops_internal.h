// Working records of the set operations: the comparison of two single lines
// (crossings, pieces, inside classification) and the building of the result
// of one pair of lines. Library-internal.
#pragma once

#include <vector>

#include "kmf/geometry/poly_setops.h"
#include "kmf/records/points.h"
#include "mega_ppline_internal.h"
#include "mppl_bounds_internal.h"
#include "poly_flatten_internal.h"

// Whether two boxes (edges included, as GetPointsBoundRect gives them) share
// a point.
inline bool BoxesMeet(const RECT& a, const RECT& b)
{
    return a.right >= b.left && b.right >= a.left && a.bottom >= b.top && b.bottom >= a.top;
}

// 1 when the cubic curves A and B (four points each) run along each other
// within tol over a common stretch; S and E receive its ends.
int FindBezierOverlap(const tagFCPOINT* a, const tagFCPOINT* b, tagFCPOINT* s, tagFCPOINT* e, double tol);

struct MPLOP_CROSSING {
    double x;
    double y;
    INT segment; // -1 once removed
    INT order;
    double t; // 666.0 once removed
    INT visited;
};

struct MPLOP_CROSSINGS {
    INT count = 0;
    INT capacity = 0;
    INT kept = 0;
    MPLOP_CROSSING* lpFirst = nullptr;
    MPLOP_CROSSING* lpSecond = nullptr;

    MPLOP_CROSSINGS() = default;
    ~MPLOP_CROSSINGS();
    MPLOP_CROSSINGS(const MPLOP_CROSSINGS&) = delete;
    MPLOP_CROSSINGS& operator=(const MPLOP_CROSSINGS&) = delete;

    void Init(int cap);
    int Add(double x, double y, int firstSegment, double firstT, int secondSegment, double secondT);
    // Segment counts, or -1 for an open line.
    void RemoveNearPairs(int firstCount, int secondCount);
};

struct MPLOP_PIECE {
    tagFCPOINT p[4]; // start, control 1, control 2, end
    INT inside;
    INT used;
};

struct MPLOP_SEGMENT {
    tagFCPOINT p[4];                    // start, control 1, control 2, end (hundredths, shifted)
    INT kind = 0;                       // 0 straight, 1 cubic
    const tagFCPOINT* lpFlat = nullptr; // into the segment list's pool
    INT nFlat = 0;
    INT nCross = 0;
    INT* lpCross = nullptr;
    INT nCrossCap = 0;
    MPLOP_PIECE* lpPieces = nullptr;
    double minY = 0, minX = 0, maxX = 0, maxY = 0;

    MPLOP_SEGMENT() = default;
    ~MPLOP_SEGMENT();
    MPLOP_SEGMENT(const MPLOP_SEGMENT&) = delete;
    MPLOP_SEGMENT& operator=(const MPLOP_SEGMENT&) = delete;

    void AddCrossing(int index);
    void SplitAtCrossings(MPLOP_CROSSING* records);
};

struct MPLOP_SEGMENTS {
    MPLOP_SEGMENT* lpSegments = nullptr;
    INT nSegments = 0;
    INT bClosed = 0;
    tagFCPOINT* lpPool = nullptr; // flattened points of all segments

    MPLOP_SEGMENTS() = default;
    ~MPLOP_SEGMENTS();
    MPLOP_SEGMENTS(const MPLOP_SEGMENTS&) = delete;
    MPLOP_SEGMENTS& operator=(const MPLOP_SEGMENTS&) = delete;

    void Load(const tagMEGAPLINE* line, int first);
};

// Builder of a result poly-polyline in hundredths.
struct MPLOP_OUTPUT {
    tagMEGAPPLINE* result = nullptr;
    INT* lpCapacity = nullptr;
    INT nLineCapacity = 0;
    INT nDefaultCapacity = 100;

    MPLOP_OUTPUT();
    ~MPLOP_OUTPUT(); // frees what was not handed over
    MPLOP_OUTPUT(const MPLOP_OUTPUT&) = delete;
    MPLOP_OUTPUT& operator=(const MPLOP_OUTPUT&) = delete;

    void SetPoint(int line, int index, POINT p, INT type);
    void AddPoint(int line, int index, const tagFCPOINT& p, INT type);
    void Finish();
    // Hands the finished result over (null when it has no line).
    tagMEGAPPLINE* Release();
};

// Even-odd point test against one polygon, answering exactly as
// IsInsidePolygon (half-open in y, horizontal edges never count), for many
// queries: the edges are bucketed in a grid whose cell centres know their
// inside state, so a query only looks at the edges of its own cell (and, in
// degenerate positions, at the rest of its row). P is POINT (exact 64-bit
// arithmetic) or tagFCPOINT.
template <class P>
class MPLOP_POLYINDEX {
public:
    void Build(const P* points, int count);
    int Inside(const P& p) const;

private:
    bool Pred(int edge, double x, double y) const; // the edge counts for a ray from (x, y)
    int Plain(const P& p) const;
    int RestOfRow(const P& p, int row, int col) const;
    double EdgeDistance(int edge, double x, double y) const;

    const P* m_points = nullptr;
    int m_count = 0;
    int m_gx = 0, m_gy = 0;
    double m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0, m_cw = 1, m_ch = 1, m_tol = 0;
    std::vector<int> m_start; // CSR cells of edge indexes
    std::vector<int> m_edges;
    std::vector<signed char> m_centre; // inside state of each cell centre; -1: on the outline
    mutable std::vector<int> m_stamp;
    mutable int m_tick = 0;
};

struct MPLOP_LINEPAIR {
    MPLOP_SEGMENTS first;
    MPLOP_SEGMENTS second;
    POLYGON firstPolygon{nullptr, 0};
    POLYGON secondPolygon{nullptr, 0};
    MPLOP_CROSSINGS crossings;
    INT bNoCrossing = 1;
    INT nFirstInside = 0;
    INT nSecondInside = 0;

    MPLOP_LINEPAIR() = default;
    ~MPLOP_LINEPAIR();
    MPLOP_LINEPAIR(const MPLOP_LINEPAIR&) = delete;
    MPLOP_LINEPAIR& operator=(const MPLOP_LINEPAIR&) = delete;

    MPLOP_LINEPAIR& Compare(const tagMEGAPLINE* a, const tagMEGAPLINE* b);
    tagMEGAPPLINE* BuildResult(int code);
    // The lines overlap: they cross or one lies inside the other.
    bool Overlap() const { return bNoCrossing == 0 || nFirstInside != 0 || nSecondInside != 0; }

private:
    void Classify(MPLOP_SEGMENTS& own, const MPLOP_SEGMENTS& other);
    void SampleContainment();
    void FreePolygons();
};

void IntersectSegments(MPLOP_SEGMENT& a, int ia, MPLOP_SEGMENT& b, int ib, MPLOP_CROSSINGS& crossings);
