// Comparison of two single lines for the set operations: segments in shifted
// hundredths, crossings, pieces, inside classification, containment; and the
// building of the result of one compared pair.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "bezier_edit_internal.h"
#include "bezier_flatten_internal.h"
#include "bezier_nearest.h"
#include "geom_round.h"
#include "hit_test_internal.h"
#include "line_geometry_internal.h"
#include "path_measure_internal.h"
#include "setops_internal.h"

namespace {

// Works out how two single lines lie to each other and builds the contours of their intersection,
// union or difference. Compare loads both lines as segments in hundredths, pushed slightly apart,
// records where they cross, cuts the segments there and marks each piece as inside or outside the
// other line; without crossings it samples whether one line contains the other. BuildResult reads
// that state, so it must follow Compare, and sends whole lines or a walk over the pieces through
// Emitter to MPLOP_OUTPUT, which returns to whole units. A crossing has the same index in both
// record lists and in the index lists of both segments it cuts, and this is how the walk changes
// from one line to the other.
constexpr double kScale = 100.0;
// Added to both axes of the first line and subtracted from the second, so that shared vertices and
// edges do not coincide exactly. A coordinate 7 becomes 709 and 691, and both round back to 7 in
// FromHundredths.
constexpr double kShift = 9.0;
// In hundredths, so 25 units.
constexpr double kOverlapTolerance = 2500.0;
// In hundredths, so 100 units on each axis.
constexpr double kNearPair = 10000.0;
// Must stay above any real parameter, because SplitAtCrossings relies on removed crossings sorting
// behind the live ones.
constexpr double kRemovedT = 666.0;
constexpr int kSamples = 13;
// In whole units: Finish applies it after converting the points back from hundredths.
constexpr int kNearPoint = 25;

tagFCPOINT Mid(const tagFCPOINT& a, const tagFCPOINT& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// Position of a crossing along its segment, growing from start to end. SplitAtCrossings orders the
// crossings by it and cuts cubics at it. The cubic case works on coordinates rounded to whole
// hundredths, so its value is approximate.
double CrossingParam(const MPLOP_SEGMENT& s, const tagFCPOINT& p)
{
    if (s.kind == 1) {
        const tagPOINT c[4] = {kmf_geom::RoundPoint(s.p[0]), kmf_geom::RoundPoint(s.p[1]), kmf_geom::RoundPoint(s.p[2]),
                               kmf_geom::RoundPoint(s.p[3])};
        const POINT q = kmf_geom::RoundPoint(p);
        return NearestBezierParam(q.x, q.y, c);
    }
    return GetLengthFractionAtD(s.lpFlat, 2, p.x, p.y, 0);
}

void Record(MPLOP_CROSSINGS& cr, MPLOP_SEGMENT& a, int ia, MPLOP_SEGMENT& b, int ib, const tagFCPOINT& p)
{
    // Add returns one index that is valid in both record lists, and both segments store that same
    // index.
    const int x = cr.Add(p.x, p.y, ia, CrossingParam(a, p), ib, CrossingParam(b, p));
    a.AddCrossing(x);
    b.AddCrossing(x);
}

// Boxes that merely touch count as meeting, so a crossing on the border of a box is not lost.
bool BoundsMeet(const MPLOP_SEGMENT& a, const MPLOP_SEGMENT& b)
{
    return !(a.maxX < b.minX || b.maxX < a.minX || a.maxY < b.minY || b.maxY < a.minY);
}

// A sparse uniform grid: cells keyed row by row, only the cells that hold
// something stored (sorted keys, each with its run of items).
struct SparseGrid {
    double x0 = 0, y0 = 0, side = 1;
    long long cols = 1;
    std::vector<long long> keys; // distinct cell keys, ascending
    std::vector<int> start;      // run of each key in items; one more entry
    std::vector<int> items;

    // floor rather than a cast: a cast would put coordinates just left of x0 into column 0.
    long long Col(double x) const { return static_cast<long long>(std::floor((x - x0) / side)); }
    long long Row(double y) const { return static_cast<long long>(std::floor((y - y0) / side)); }
    // Items of the cells (row, c0..c1), by key ranges.
    template <class G>
    void ForRowRange(long long row, long long c0, long long c1, G&& g) const
    {
        // The columns are clamped because keys run on from row to row. With cols = 10 and row 2,
        // columns -1 to 12 become keys 20 to 29; without the clamp the range would reach into rows
        // 1 and 3.
        const long long k0 = row * cols + std::max(0LL, c0), k1 = row * cols + std::min(cols - 1, c1);
        auto it = std::lower_bound(keys.begin(), keys.end(), k0);
        for (; it != keys.end() && *it <= k1; ++it) {
            const size_t k = static_cast<size_t>(it - keys.begin());
            for (int m = start[k]; m < start[k + 1]; ++m) g(items[static_cast<size_t>(m)], *it);
        }
    }
    // Turns the (key, item) pairs into sorted runs. The pairs (5,1), (2,0), (5,0) give keys 2, 5,
    // items 0, 0, 1 and start 0, 1, 3. The argument is sorted in place.
    void Finish(std::vector<std::pair<long long, int>>& reg)
    {
        std::sort(reg.begin(), reg.end());
        keys.clear();
        start.clear();
        items.clear();
        items.reserve(reg.size());
        for (size_t i = 0; i < reg.size(); ++i) {
            if (i == 0 || reg[i].first != reg[i - 1].first) {
                keys.push_back(reg[i].first);
                start.push_back(static_cast<int>(items.size()));
            }
            items.push_back(reg[i].second);
        }
        // The extra entry ends the last run, so start[k + 1] can be read for the last key too.
        start.push_back(static_cast<int>(items.size()));
    }
};

// Visits every pair (i, j) of segments whose bounds meet, i ascending and,
// within i, j ascending: the order of the plain double loop, found through a
// sparse grid over the second line's segments with cells about twice a
// typical segment's size.
template <class F>
void ForEachMeetingPair(MPLOP_SEGMENTS& A, MPLOP_SEGMENTS& B, F&& visit)
{
    const int na = A.nSegments, nb = B.nSegments;
    if (na == 0 || nb == 0) return;
    // Up to 4096 pairs, such as 64 by 64 segments, are simply all tested without building a grid.
    if (static_cast<long long>(na) * nb <= 4096) {
        for (int i = 0; i < na; ++i)
            for (int j = 0; j < nb; ++j)
                if (BoundsMeet(A.lpSegments[i], B.lpSegments[j])) visit(i, j);
        return;
    }
    double x0 = B.lpSegments[0].minX, x1 = B.lpSegments[0].maxX;
    double y0 = B.lpSegments[0].minY, y1 = B.lpSegments[0].maxY;
    std::vector<double> extents(static_cast<size_t>(nb));
    for (int j = 0; j < nb; ++j) {
        const MPLOP_SEGMENT& s = B.lpSegments[j];
        x0 = std::min(x0, s.minX);
        x1 = std::max(x1, s.maxX);
        y0 = std::min(y0, s.minY);
        y1 = std::max(y1, s.maxY);
        extents[static_cast<size_t>(j)] = std::max(s.maxX - s.minX, s.maxY - s.minY);
    }
    // The median size sets the cell size, so a few very long segments do not make the cells too
    // coarse for the rest.
    std::nth_element(extents.begin(), extents.begin() + nb / 2, extents.end());
    SparseGrid g;
    g.x0 = x0;
    g.y0 = y0;
    const double span = std::max({x1 - x0, y1 - y0, 1.0});
    // The lower limits keep the side above zero when the median segment is a point, and hold the
    // grid to about a million columns, so that the cell keys fit into 64 bits.
    g.side = std::max({2.0 * extents[static_cast<size_t>(nb / 2)], span / 1048576.0, 1e-6});
    g.cols = g.Col(x1) + 1;
    constexpr long long kBig = 64; // segments over more cells are checked one by one
    std::vector<std::pair<long long, int>> reg;
    std::vector<int> big;
    for (int j = 0; j < nb; ++j) {
        const MPLOP_SEGMENT& s = B.lpSegments[j];
        const long long c0 = g.Col(s.minX), c1 = g.Col(s.maxX), r0 = g.Row(s.minY), r1 = g.Row(s.maxY);
        // A segment covering more than 64 cells is not registered in them, which would swell the
        // grid; it goes into big and is offered to each segment of the first line that searches
        // the grid.
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > kBig) {
            big.push_back(j);
            continue;
        }
        for (long long r = r0; r <= r1; ++r)
            for (long long c = c0; c <= c1; ++c) reg.emplace_back(r * g.cols + c, j);
    }
    g.Finish(reg);
    // stamp[j] == i says that segment j was already taken for segment i. A segment registered in
    // several cells is thus tested once, and -1 matches no i.
    std::vector<int> stamp(static_cast<size_t>(nb), -1);
    std::vector<int> found;
    for (int i = 0; i < na; ++i) {
        const MPLOP_SEGMENT& a = A.lpSegments[i];
        if (a.maxX < x0 || a.minX > x1 || a.maxY < y0 || a.minY > y1) continue;
        found.clear();
        auto take = [&](int j) {
            if (stamp[static_cast<size_t>(j)] == i) return;
            stamp[static_cast<size_t>(j)] = i;
            if (BoundsMeet(a, B.lpSegments[j])) found.push_back(j);
        };
        // The search range is cut to the second line's box, outside which no cell holds anything.
        const long long c0 = g.Col(std::max(a.minX, x0)), c1 = g.Col(std::min(a.maxX, x1));
        const long long r0 = g.Row(std::max(a.minY, y0)), r1 = g.Row(std::min(a.maxY, y1));
        // Beyond 1024 cells the plain loop is used. It covers the segments in big too, so they are
        // not taken separately here.
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > kBig * 16) {
            for (int j = 0; j < nb; ++j) take(j); // a segment across much of the other line
        } else {
            for (long long r = r0; r <= r1; ++r) g.ForRowRange(r, c0, c1, [&](int j, long long) { take(j); });
            for (int j : big) take(j);
        }
        // The cells deliver the segments row by row. Sorting restores the promised order, on which
        // the numbering of the crossings depends.
        std::sort(found.begin(), found.end());
        for (int j : found) visit(i, j);
    }
}

// Whether two segments of a closed line are the same or adjacent, also across its start. With
// count = 10, segments 0 and 9 give d = 9 and 9 % 9 = 0, which is adjacent, while d = 8 leaves 8.
// The test count > 1 keeps the divisor from being zero.
bool Neighbours(int a, int b, int count)
{
    const int d = a > b ? a - b : b - a;
    if (d <= 1) return true;
    return count > 1 && d % (count - 1) <= 1;
}

} // namespace

// ---------------------------------------------------------------------------
// Crossing lists

MPLOP_CROSSINGS::~MPLOP_CROSSINGS()
{
    delete[] lpFirst;
    delete[] lpSecond;
}

// Drops the earlier records and starts again, so a line pair can be compared repeatedly. The new
// records are not initialised; only those below count may be read.
void MPLOP_CROSSINGS::Init(int cap)
{
    delete[] lpFirst;
    delete[] lpSecond;
    capacity = cap > 0 ? cap : 20;
    count = kept = 0;
    lpFirst = new MPLOP_CROSSING[static_cast<size_t>(capacity)];
    lpSecond = new MPLOP_CROSSING[static_cast<size_t>(capacity)];
}

int MPLOP_CROSSINGS::Add(double x, double y, int fs, double ft, int ss, double st)
{
    if (!lpFirst) Init(20);
    // Both lists are enlarged together, because an index must be valid in each. One slot stays
    // spare: with a capacity of 20, the call that finds 19 records doubles it to 40.
    if (count + 1 >= capacity) {
        const int cap = capacity * 2;
        auto grow = [&](MPLOP_CROSSING*& a) {
            MPLOP_CROSSING* n = new MPLOP_CROSSING[static_cast<size_t>(cap)];
            std::memcpy(n, a, sizeof(MPLOP_CROSSING) * static_cast<size_t>(count));
            delete[] a;
            a = n;
        };
        grow(lpFirst);
        grow(lpSecond);
        capacity = cap;
    }
    lpFirst[count] = MPLOP_CROSSING{x, y, fs, 0, ft, 0};
    lpSecond[count] = MPLOP_CROSSING{x, y, ss, 0, st, 0};
    return count++;
}

void MPLOP_CROSSINGS::RemoveNearPairs(int firstCount, int secondCount)
{
    // Only pairs within kNearPair on both axes can act; find them through a
    // grid of that cell size and apply them in the order of the full pair loop.
    std::vector<std::pair<int, int>> pairs;
    if (count > 1) {
        struct Cell {
            long long cx, cy;
            int index;
        };
        std::vector<Cell> cells(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            cells[static_cast<size_t>(i)] = {static_cast<long long>(std::floor(lpFirst[i].x / kNearPair)),
                                             static_cast<long long>(std::floor(lpFirst[i].y / kNearPair)), i};
        std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
            return a.cx != b.cx ? a.cx < b.cx : a.cy != b.cy ? a.cy < b.cy : a.index < b.index;
        });
        // Index -1 sorts before every real index, so this finds the first crossing of the cell.
        auto lower = [&](long long cx, long long cy) {
            return std::lower_bound(cells.begin(), cells.end(), Cell{cx, cy, -1}, [](const Cell& a, const Cell& b) {
                return a.cx != b.cx ? a.cx < b.cx : a.cy != b.cy ? a.cy < b.cy : a.index < b.index;
            });
        };
        for (const Cell& c : cells) {
            // Two crossings at most one cell size apart on each axis lie in the same or in
            // adjoining cells, so these nine cells are enough.
            for (long long dx = -1; dx <= 1; ++dx)
                for (long long dy = -1; dy <= 1; ++dy) {
                    for (auto it = lower(c.cx + dx, c.cy + dy);
                         it != cells.end() && it->cx == c.cx + dx && it->cy == c.cy + dy; ++it) {
                        const int p = c.index, q = it->index;
                        // The pair turns up from both of its crossings; only the visit from the
                        // lower index records it.
                        if (q <= p) continue;
                        if (std::fabs(lpFirst[p].x - lpFirst[q].x) <= kNearPair &&
                            std::fabs(lpFirst[p].y - lpFirst[q].y) <= kNearPair &&
                            std::fabs(lpSecond[p].x - lpSecond[q].x) <= kNearPair &&
                            std::fabs(lpSecond[p].y - lpSecond[q].y) <= kNearPair)
                            pairs.emplace_back(p, q);
                    }
                }
        }
        std::sort(pairs.begin(), pairs.end());
    }
    // The loop overwrites segment numbers that later pairs read, so the outcome depends on the
    // order. That is why the pairs are sorted first.
    for (const auto& [p, q] : pairs) {
        // An open line does not wrap round, so only the plain difference of the segment numbers
        // counts.
        const bool n1 = firstCount < 0 ? std::abs(lpFirst[p].segment - lpFirst[q].segment) <= 1
                                       : Neighbours(lpFirst[p].segment, lpFirst[q].segment, firstCount);
        const bool n2 = secondCount < 0 ? std::abs(lpSecond[p].segment - lpSecond[q].segment) <= 1
                                        : Neighbours(lpSecond[p].segment, lpSecond[q].segment, secondCount);
        // Crossings that are close in space but lie on distant segments of either line are real
        // ones and stay.
        if (!n1 || !n2) continue;
        for (MPLOP_CROSSING* rec : {lpFirst, lpSecond}) {
            // Two live crossings go together: the line goes over and straight back, and the state
            // beyond them is unchanged. Removing just one would reverse the inside/outside
            // alternation that Classify builds on.
            rec[p].segment = rec[q].segment = -1;
            rec[p].t = rec[q].t = kRemovedT;
        }
    }
    // The number of crossings still live. Zero sends Compare to the containment test, and
    // TraverseCrossings counts down from it.
    kept = 0;
    for (int i = 0; i < count; ++i)
        if (lpSecond[i].segment != -1) ++kept;
}

// ---------------------------------------------------------------------------
// Segments

MPLOP_SEGMENT::~MPLOP_SEGMENT()
{
    delete[] lpPieces;
    delete[] lpCross;
}

// The index list starts with room for two and doubles while one slot is still free, so the second
// call already enlarges it to four.
void MPLOP_SEGMENT::AddCrossing(int index)
{
    if (!lpCross) {
        nCrossCap = 2;
        lpCross = new INT[2];
    } else if (nCross >= nCrossCap - 1) {
        INT* n = new INT[static_cast<size_t>(nCrossCap) * 2];
        std::memcpy(n, lpCross, sizeof(INT) * static_cast<size_t>(nCross));
        delete[] lpCross;
        lpCross = n;
        nCrossCap *= 2;
    }
    lpCross[nCross++] = index;
}

// rec must be the record list of this segment's own line. The pieces are allocated without
// releasing earlier ones, so a segment is split once after each Load.
void MPLOP_SEGMENT::SplitAtCrossings(MPLOP_CROSSING* rec)
{
    // lpPieces stays null for a segment without crossings; this is how the later steps recognise
    // an uncut segment.
    if (nCross == 0) return;
    // Stable order by parameter; removed crossings (666) sort last. The bubble
    // sort of small arrays keeps equal parameters in their order of finding.
    if (nCross <= 16) {
        for (int pass = 0; pass < nCross - 1; ++pass)
            for (int k = 0; k + 1 < nCross - pass; ++k)
                if (rec[lpCross[k]].t > rec[lpCross[k + 1]].t) std::swap(lpCross[k], lpCross[k + 1]);
    } else {
        std::stable_sort(lpCross, lpCross + nCross, [&](INT a, INT b) { return rec[a].t < rec[b].t; });
    }
    int n = 0;
    while (n < nCross && rec[lpCross[n]].segment != -1) ++n;
    // The removed crossings sit at the end of the sorted list and are cut off here, so from now on
    // nCross counts live crossings only.
    nCross = n;
    if (n == 0) return;
    // order is the position in this segment's sorted list. The walk needs it because crossing o
    // lies between pieces o and o + 1.
    for (int k = 0; k < n; ++k) rec[lpCross[k]].order = k;
    lpPieces = new MPLOP_PIECE[static_cast<size_t>(n) + 1];
    const tagFCPOINT start = p[0], end = p[3];
    if (kind == 0) {
        // n crossings make n + 1 pieces. A segment from 0 to 1000 cut at 300 and 700 gives 0-300,
        // 300-700 and 700-1000; the control points just repeat the ends.
        for (int k = 0; k <= n; ++k) {
            MPLOP_PIECE& q = lpPieces[k];
            q.p[0] = k == 0 ? start : tagFCPOINT{rec[lpCross[k - 1]].x, rec[lpCross[k - 1]].y};
            q.p[3] = k == n ? end : tagFCPOINT{rec[lpCross[k]].x, rec[lpCross[k]].y};
            q.p[1] = q.p[0];
            q.p[2] = q.p[3];
        }
    } else {
        std::memcpy(lpPieces[0].p, p, sizeof(p));
        double prev = 0.0;
        for (int k = 0; k < n; ++k) {
            const double tk = rec[lpCross[k]].t;
            // Each cut is made on what the previous cut left over, so the parameter is rescaled to
            // that remainder. For crossings at 0.25 and 0.5 the second cut is at (0.5 - 0.25) /
            // 0.75 = 1/3. The case prev == 1 avoids a division by zero.
            const double t = k == 0 ? tk : (prev == 1.0 ? 1.0 : (tk - prev) / (1.0 - prev));
            MPLOP_PIECE& cur = lpPieces[k];
            MPLOP_PIECE& nxt = lpPieces[k + 1];
            tagFCPOINT a, b, c, d;
            // A copy is needed because cur.p[3] is overwritten before the old end point is passed
            // on to the next piece.
            const tagFCPOINT src[4] = {cur.p[0], cur.p[1], cur.p[2], cur.p[3]};
            const tagFCPOINT m = BreakBezierD(src[0], src[1], src[2], src[3], a, b, c, d, t);
            cur.p[1] = a;
            cur.p[2] = b;
            cur.p[3] = m;
            nxt.p[0] = m;
            nxt.p[1] = c;
            nxt.p[2] = d;
            nxt.p[3] = src[3];
            prev = tk;
        }
        // The computed cut points are replaced by the recorded crossing, so that pieces of both
        // lines meet in exactly the same point and the contours join.
        for (int k = 0; k < n; ++k) {
            const tagFCPOINT x{rec[lpCross[k]].x, rec[lpCross[k]].y};
            lpPieces[k].p[3] = x;
            lpPieces[k + 1].p[0] = x;
        }
    }
    for (int k = 0; k <= n; ++k) lpPieces[k].used = lpPieces[k].inside = 0;
}

MPLOP_SEGMENTS::~MPLOP_SEGMENTS()
{
    delete[] lpSegments;
    delete[] lpPool;
}

// firstLine chooses the sign of the shift: nonzero for the first line of the pair, zero for the
// second. A missing line, or one with fewer than two points, leaves no segments.
void MPLOP_SEGMENTS::Load(const tagMEGAPLINE* line, int firstLine)
{
    delete[] lpSegments;
    delete[] lpPool;
    lpSegments = nullptr;
    lpPool = nullptr;
    nSegments = 0;
    bClosed = line ? line->bClosed : 0;
    if (!line || !line->lpPoints || !line->lpTypes || line->nPoints < 2) return;
    const int np = line->nPoints;
    // First pass: count segments; a point that starts neither kind of segment
    // is passed over (ill-formed input must not stall the walk).
    int count = 0;
    for (int j = 0; j < np - 1;) {
        const INT t = line->lpTypes[j];
        // A cubic uses its start, two control points and the point that starts the next segment,
        // hence the step of 3. With fewer than three points left it is read as a straight segment.
        // The second pass must apply the same conditions, because count sizes the array.
        if (t == MPT_BEZIER && j + 3 < np) {
            ++count;
            j += 3;
        } else if (t == MPT_LINE || t == MPT_BEZIER) {
            ++count;
            j += 1;
        } else {
            j += 1;
        }
    }
    if (count == 0) return;
    lpSegments = new MPLOP_SEGMENT[static_cast<size_t>(count)];
    const double shift = firstLine ? kShift : -kShift;
    auto conv = [&](const POINT& p) { return tagFCPOINT{p.x * kScale + shift, p.y * kScale + shift}; };
    size_t poolSize = 0;
    int n = 0;
    for (int j = 0; j < np - 1;) {
        const INT t = line->lpTypes[j];
        MPLOP_SEGMENT* s = nullptr;
        if (t == MPT_BEZIER && j + 3 < np) {
            s = &lpSegments[n++];
            s->kind = 1;
            for (int k = 0; k < 4; ++k) s->p[k] = conv(line->lpPoints[j + k]);
            j += 3;
            // Without a target RenderBezierD only returns the number of points, which sizes the
            // pool. The filling call below passes the same curve.
            poolSize += static_cast<size_t>(RenderBezierD(s->p, nullptr));
        } else if (t == MPT_LINE || t == MPT_BEZIER) {
            s = &lpSegments[n++];
            s->kind = 0;
            s->p[0] = s->p[1] = conv(line->lpPoints[j]);
            s->p[3] = s->p[2] = conv(line->lpPoints[j + 1]);
            j += 1;
            poolSize += 2;
        } else {
            j += 1;
        }
    }
    nSegments = n;
    // One block holds the flattened points of all segments. The lpFlat pointers lead into it and
    // are not freed by the segments.
    lpPool = new tagFCPOINT[poolSize];
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
        MPLOP_SEGMENT& s = lpSegments[i];
        tagFCPOINT* dst = lpPool + at;
        if (s.kind == 1) {
            s.nFlat = RenderBezierD(s.p, dst);
        } else {
            dst[0] = s.p[0];
            dst[1] = s.p[3];
            s.nFlat = 2;
        }
        s.lpFlat = dst;
        at += static_cast<size_t>(s.nFlat);
        // The box is taken from the flattened points, not from the control points, so it fits the
        // curve closely and rules out more pairs.
        s.minX = s.maxX = dst[0].x;
        s.minY = s.maxY = dst[0].y;
        for (int k = 1; k < s.nFlat; ++k) {
            s.minX = std::min(s.minX, dst[k].x);
            s.maxX = std::max(s.maxX, dst[k].x);
            s.minY = std::min(s.minY, dst[k].y);
            s.maxY = std::max(s.maxY, dst[k].y);
        }
    }
}

void IntersectSegments(MPLOP_SEGMENT& a, int ia, MPLOP_SEGMENT& b, int ib, MPLOP_CROSSINGS& cr)
{
    if (!BoundsMeet(a, b)) return;
    if (a.kind == 1 && b.kind == 1) {
        tagFCPOINT s, e;
        // Two cubics running along each other could yield a crossing for many of their sub-edges.
        // The two ends of the common stretch are recorded instead, and the search for single
        // crossings is skipped.
        if (FindBezierOverlap(a.p, b.p, &s, &e, kOverlapTolerance)) {
            Record(cr, a, ia, b, ib, s);
            Record(cr, a, ia, b, ib, e);
            return;
        }
    }
    // Compares each flattened edge of a with each of b; a straight segment has just one. Two
    // curves may cross several times, and each hit is recorded.
    for (int k = 0; k + 1 < a.nFlat; ++k) {
        const tagFCPOINT& p0 = a.lpFlat[k];
        const tagFCPOINT& p1 = a.lpFlat[k + 1];
        const double ex0 = std::min(p0.x, p1.x), ex1 = std::max(p0.x, p1.x);
        const double ey0 = std::min(p0.y, p1.y), ey1 = std::max(p0.y, p1.y);
        for (int l = 0; l + 1 < b.nFlat; ++l) {
            const tagFCPOINT& q0 = b.lpFlat[l];
            const tagFCPOINT& q1 = b.lpFlat[l + 1];
            // Sub-edges with disjoint boxes cannot meet.
            if (std::max(q0.x, q1.x) < ex0 || std::min(q0.x, q1.x) > ex1 || std::max(q0.y, q1.y) < ey0 ||
                std::min(q0.y, q1.y) > ey1)
                continue;
            tagFCPOINT x;
            if (GetIntersectD(p0, p1, q0, q1, x)) Record(cr, a, ia, b, ib, x);
        }
    }
}

// ---------------------------------------------------------------------------
// Point tests

namespace {
// Left without a definition, so a point type that has no arithmetic chosen below does not compile.
template <class P>
struct EdgeMath;
template <>
struct EdgeMath<POINT> {
    using V = std::int64_t;
};
template <>
struct EdgeMath<tagFCPOINT> {
    using V = double;
};
} // namespace

namespace {
// The ray-casting predicate of IsInsidePolygon for one edge, in the
// arithmetic of the point type.
template <class P>
bool EdgeCounts(const P& a, const P& b, const P& p)
{
    using V = typename EdgeMath<P>::V;
    const V yi = static_cast<V>(a.y), yj = static_cast<V>(b.y);
    if (yi == yj) return false;
    const V py = static_cast<V>(p.y);
    // The upper end is excluded, so a vertex where the outline passes through the ray's height is
    // counted once.
    if (py < std::min(yi, yj) || py >= std::max(yi, yj)) return false;
    const V v = (py - yi) * (static_cast<V>(b.x) - static_cast<V>(a.x)) -
                (yj - yi) * (static_cast<V>(p.x) - static_cast<V>(a.x));
    // The edge counts when it lies to the right of p or p is on it. For (10,0)-(0,10) and p =
    // (2,3), v is 3*(-10) - 10*(2 - 10) = 50 with a rising edge, so it counts: at y = 3 the edge
    // is at x = 7.
    return v == 0 || (v > 0) == (yj - yi > 0);
}
// The same rule in double for both point types, because cell centres are not whole numbers.
bool EdgeCountsD(double ax, double ay, double bx, double by, double px, double py)
{
    if (ay == by) return false;
    if (py < std::min(ay, by) || py >= std::max(ay, by)) return false;
    const double v = (py - ay) * (bx - ax) - (by - ay) * (px - ax);
    return v == 0 || (v > 0) == (by - ay > 0);
}
} // namespace

// Edge i runs from point i to the next, and the last edge returns to point 0, so the polygon is
// closed whether or not its last point repeats the first.
template <class P>
bool MPLOP_POLYINDEX<P>::Pred(int i, double x, double y) const
{
    const P& a = m_points[i];
    const P& b = m_points[(i + 1) % m_count];
    return EdgeCountsD(static_cast<double>(a.x), static_cast<double>(a.y), static_cast<double>(b.x),
                       static_cast<double>(b.y), x, y);
}

// The full count over all edges, used for polygons without a grid. The parity of the count is the
// answer.
template <class P>
int MPLOP_POLYINDEX<P>::Plain(const P& p) const
{
    int c = 0;
    for (int i = 0; i < m_count; ++i) c += EdgeCounts(m_points[i], m_points[(i + 1) % m_count], p);
    return c & 1;
}

template <class P>
void MPLOP_POLYINDEX<P>::Build(const P* pts, int count)
{
    // Only the pointer is kept, so the points must outlive the index and must not change while it
    // is in use.
    m_points = pts;
    m_count = count;
    // A grid width of 0 is the mark for no grid, which sends Inside to the full count. It stays so
    // for polygons of fewer than 64 points and for those without width or height.
    m_gx = m_gy = 0;
    m_start.clear();
    m_edges.clear();
    m_centre.clear();
    if (!pts || count < 64) return; // small polygons: every edge
    m_x0 = m_x1 = static_cast<double>(pts[0].x);
    m_y0 = m_y1 = static_cast<double>(pts[0].y);
    for (int i = 1; i < count; ++i) {
        m_x0 = std::min(m_x0, static_cast<double>(pts[i].x));
        m_x1 = std::max(m_x1, static_cast<double>(pts[i].x));
        m_y0 = std::min(m_y0, static_cast<double>(pts[i].y));
        m_y1 = std::max(m_y1, static_cast<double>(pts[i].y));
    }
    const double w = m_x1 - m_x0, h = m_y1 - m_y0;
    if (!(w > 0) || !(h > 0)) return;
    // Outlines mostly fill a thin band of their box: more cells than edges
    // keep the cells short.
    const double side = std::sqrt(w * h / std::min(16.0 * count, 4e6));
    // The side is chosen for about 16 cells per edge. For 1000 edges in a 4000 by 1000 box it is
    // sqrt(4000000 / 16000), about 15.8, which gives 253 by 64 cells.
    m_gx = static_cast<int>(std::clamp(std::ceil(w / side), 1.0, 4096.0));
    m_gy = static_cast<int>(std::clamp(std::ceil(h / side), 1.0, 4096.0));
    // Recomputed from the rounded-up counts, so that the cells fill the box exactly.
    m_cw = w / m_gx;
    m_ch = h / m_gy;
    const double eps = 1e-6 * (w + h);
    auto col = [&](double x) {
        const double c = std::floor((x - m_x0) / m_cw);
        // Values on or beyond the border go into the outermost cell; the right edge of the box
        // would otherwise fall into column m_gx.
        return c < 0 ? 0 : c >= m_gx ? m_gx - 1 : static_cast<int>(c);
    };
    auto row = [&](double y) {
        const double r = std::floor((y - m_y0) / m_ch);
        return r < 0 ? 0 : r >= m_gy ? m_gy - 1 : static_cast<int>(r);
    };
    // Every cell an edge touches (a superset: the edge's x-range within each
    // row band, widened a little).
    auto visit = [&](int i, auto&& add) {
        const P& a = pts[i];
        const P& b = pts[(i + 1) % count];
        const double ax = static_cast<double>(a.x), ay = static_cast<double>(a.y);
        const double bx = static_cast<double>(b.x), by = static_cast<double>(b.y);
        const int r0 = row(std::min(ay, by) - eps), r1 = row(std::max(ay, by) + eps);
        for (int r = r0; r <= r1; ++r) {
            double lo = std::min(ax, bx), hi = std::max(ax, bx);
            if (ay != by && r0 != r1) {
                // The edge is cut to the height of row r and only the columns under that part are
                // taken. An edge from (0,0) to (100,100) thus fills just the cells for x from 20
                // to 40 in a row covering y from 20 to 40.
                const double ya = std::max(std::min(ay, by), m_y0 + r * m_ch),
                             yb = std::min(std::max(ay, by), m_y0 + (r + 1) * m_ch);
                const double xa = ax + (bx - ax) * ((ya - ay) / (by - ay)),
                             xb = ax + (bx - ax) * ((yb - ay) / (by - ay));
                lo = std::max(lo, std::min(xa, xb));
                hi = std::min(hi, std::max(xa, xb));
            }
            for (int c = col(lo - eps), ce = col(hi + eps); c <= ce; ++c) add(r * m_gx + c);
        }
    };
    const size_t cells = static_cast<size_t>(m_gx) * m_gy;
    m_start.assign(cells + 1, 0);
    // Each count is stored one place further on, so the running sum turns it into start positions:
    // counts 2, 0, 1 become 0, 2, 2, 3.
    for (int i = 0; i < count; ++i) visit(i, [&](int cell) { ++m_start[static_cast<size_t>(cell) + 1]; });
    for (size_t c = 1; c < m_start.size(); ++c) m_start[c] += m_start[c - 1];
    m_edges.resize(static_cast<size_t>(m_start.back()));
    {
        // A moving write position for each cell. This pass must visit the same cells as the
        // counting pass, or the runs would overflow into one another.
        std::vector<int> fill(m_start.begin(), m_start.end() - 1);
        for (int i = 0; i < count; ++i)
            visit(i, [&](int cell) { m_edges[static_cast<size_t>(fill[static_cast<size_t>(cell)]++)] = i; });
    }
    // An edge counts as handled when its stamp equals the current tick. Raising the tick starts a
    // new round without clearing the array.
    m_stamp.assign(static_cast<size_t>(count), -1);
    m_tick = 0;
    // Centre states along each row: left of the polygon a ray meets an even
    // number of edges; from one centre to the next the state flips with every
    // edge met between them, and such an edge lies in one of the two cells.
    // A centre near an edge of its cell is marked: queries there take the
    // exact path.
    m_tol = 1e-6 * (w + h);
    m_centre.assign(cells, 0);
    for (int r = 0; r < m_gy; ++r) {
        const double yc = m_y0 + (r + 0.5) * m_ch;
        int state = 0;
        // One unit left of the box, where a ray to the right meets an even number of edges, so the
        // state can start at 0.
        double prevX = m_x0 - 1.0;
        for (int c = 0; c < m_gx; ++c) {
            const double xc = m_x0 + (c + 0.5) * m_cw;
            ++m_tick;
            bool onLine = false;
            for (int cell = r * m_gx + std::max(0, c - 1); cell <= r * m_gx + c; ++cell) {
                for (int k = m_start[static_cast<size_t>(cell)]; k < m_start[static_cast<size_t>(cell) + 1]; ++k) {
                    const int e = m_edges[static_cast<size_t>(k)];
                    if (cell == r * m_gx + c && EdgeDistance(e, xc, yc) <= m_tol) onLine = true;
                    // An edge listed in both cells must be judged once, or its two flips would
                    // cancel.
                    if (m_stamp[static_cast<size_t>(e)] == m_tick) continue;
                    m_stamp[static_cast<size_t>(e)] = m_tick;
                    // An edge that counts from one of the two positions but not from the other
                    // lies between them on this row's centre line, so stepping across it changes
                    // sides.
                    if (Pred(e, prevX, yc) != Pred(e, xc, yc)) state ^= 1;
                }
            }
            m_centre[static_cast<size_t>(r) * m_gx + c] = onLine ? -1 : static_cast<signed char>(state);
            prevX = xc;
        }
    }
}

// Distance to the nearest point of the edge, its ends included; an edge without length is treated
// as its start point.
template <class P>
double MPLOP_POLYINDEX<P>::EdgeDistance(int i, double x, double y) const
{
    const P& a = m_points[i];
    const P& b = m_points[(i + 1) % m_count];
    const double ax = static_cast<double>(a.x), ay = static_cast<double>(a.y);
    const double dx = static_cast<double>(b.x) - ax, dy = static_cast<double>(b.y) - ay;
    const double len = dx * dx + dy * dy;
    double t = len > 0 ? ((x - ax) * dx + (y - ay) * dy) / len : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = x - (ax + t * dx), ey = y - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// Exact answer for p by the ray count over the remaining cells of its row. It writes the stamps
// although it is const, so one index must not be queried from two threads at the same time.
template <class P>
int MPLOP_POLYINDEX<P>::RestOfRow(const P& p, int r, int c) const
{
    // Every edge that a ray from p to the right meets lies in p's row at or
    // right of p's column.
    ++m_tick;
    int n = 0;
    for (int cc = c; cc < m_gx; ++cc) {
        const size_t cell = static_cast<size_t>(r) * m_gx + cc;
        for (int k = m_start[cell]; k < m_start[cell + 1]; ++k) {
            const int e = m_edges[static_cast<size_t>(k)];
            // An edge usually lies in several cells of the row but may count only once.
            if (m_stamp[static_cast<size_t>(e)] == m_tick) continue;
            m_stamp[static_cast<size_t>(e)] = m_tick;
            n += EdgeCounts(m_points[e], m_points[(e + 1) % m_count], p);
        }
    }
    return n & 1;
}

template <class P>
int MPLOP_POLYINDEX<P>::Inside(const P& p) const
{
    if (!m_points || m_count <= 0) return 0;
    if (m_gx == 0) return Plain(p);
    const double px = static_cast<double>(p.x), py = static_cast<double>(p.y);
    if (px < m_x0 || px > m_x1 || py < m_y0 || py > m_y1) return 0; // a ray from outside the box meets an even count
    // A point on the right or lower border of the box would compute one column or row too many.
    const int c = std::min(m_gx - 1, static_cast<int>((px - m_x0) / m_cw));
    const int r = std::min(m_gy - 1, static_cast<int>((py - m_y0) / m_ch));
    const size_t cell = static_cast<size_t>(r) * m_gx + c;
    const int centre = m_centre[cell];
    // The centre lies practically on the outline, so its state says nothing and the row is counted
    // instead.
    if (centre < 0) return RestOfRow(p, r, c);
    // p to Q = (xc, py) along the row: the ray rule itself; Q to the centre:
    // proper crossings of that vertical, which lies inside the cell. Q or an
    // edge vertex near the vertical take the exact path instead.
    const double xc = m_x0 + (c + 0.5) * m_cw, yc = m_y0 + (r + 0.5) * m_ch;
    auto orient = [](double ax, double ay, double bx, double by, double cx, double cy) {
        return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    };
    auto nearVertical = [&](double x, double y) {
        return std::abs(x - xc) <= m_tol && y >= std::min(py, yc) - m_tol && y <= std::max(py, yc) + m_tol;
    };
    int flips = 0;
    for (int k = m_start[cell]; k < m_start[cell + 1]; ++k) {
        const int e = m_edges[static_cast<size_t>(k)];
        const P& a = m_points[e];
        const P& b = m_points[(e + 1) % m_count];
        if (EdgeDistance(e, xc, py) <= m_tol) return RestOfRow(p, r, c);
        // Q lies in the same cell and row as p, so an edge between them is in this cell's list. It
        // shows as a ray count that differs between p and Q.
        if (EdgeCounts(a, b, p) != Pred(e, xc, py)) flips ^= 1;
        const double ax = static_cast<double>(a.x), ay = static_cast<double>(a.y);
        const double bx = static_cast<double>(b.x), by = static_cast<double>(b.y);
        if (nearVertical(ax, ay) || nearVertical(bx, by)) return RestOfRow(p, r, c);
        const double o1 = orient(ax, ay, bx, by, xc, py), o2 = orient(ax, ay, bx, by, xc, yc);
        const double o3 = orient(xc, py, xc, yc, ax, ay), o4 = orient(xc, py, xc, yc, bx, by);
        // A crossing needs both conditions: Q and the centre on different sides of the edge, and
        // the edge's ends on different sides of the vertical.
        if (((o1 > 0) != (o2 > 0)) && ((o3 > 0) != (o4 > 0))) flips ^= 1;
    }
    // Each edge passed on the way changes sides. With the centre inside (1) and one edge between,
    // the result is 0.
    return centre ^ flips;
}

// The member templates are defined in this source file, so the two point types in use are
// instantiated here for the other sources that include the header.
template class MPLOP_POLYINDEX<POINT>;
template class MPLOP_POLYINDEX<tagFCPOINT>;

// ---------------------------------------------------------------------------
// The line pair

MPLOP_LINEPAIR::~MPLOP_LINEPAIR()
{
    FreePolygons();
}

// Leaves both polygons empty, so it may be called again, as the destructor does after
// SampleContainment has already released them.
void MPLOP_LINEPAIR::FreePolygons()
{
    delete[] firstPolygon.lpPoints;
    delete[] secondPolygon.lpPoints;
    firstPolygon = POLYGON{nullptr, 0};
    secondPolygon = POLYGON{nullptr, 0};
}

MPLOP_LINEPAIR& MPLOP_LINEPAIR::Compare(const tagMEGAPLINE* a, const tagMEGAPLINE* b)
{
    // The opposite shifts are chosen here, by 1 for the first line and 0 for the second.
    first.Load(a, 1);
    second.Load(b, 0);
    crossings.Init(20);
    FreePolygons();
    // Reset before the early returns below. Any of them leaves the pair marked as apart with its
    // segments loaded, and BuildResult can still emit whole lines from that.
    nFirstInside = nSecondInside = 0;
    bNoCrossing = 1;
    // An emptied line neither crosses nor contains anything.
    if (!a || !b || a->nPoints <= 0 || b->nPoints <= 0 || !a->lpPoints || !b->lpPoints) return *this;
    // Control points bound the flattened lines: lines whose control boxes are
    // apart are apart, without flattening them.
    RECT ca, cb;
    GetPointsBoundRect(a->lpPoints, a->nPoints, &ca);
    GetPointsBoundRect(b->lpPoints, b->nPoints, &cb);
    if (!BoxesMeet(ca, cb)) return *this;
    firstPolygon = MEGAPLINEToPOLYGON(a);
    secondPolygon = MEGAPLINEToPOLYGON(b);
    if (firstPolygon.nPoints <= 0 || secondPolygon.nPoints <= 0) return *this;
    RECT ra, rb;
    GetPointsBoundRect(firstPolygon.lpPoints, firstPolygon.nPoints, &ra);
    GetPointsBoundRect(secondPolygon.lpPoints, secondPolygon.nPoints, &rb);
    // A second test with closer boxes: those of the flattened lines can be apart where the control
    // boxes still met.
    if (!BoxesMeet(ra, rb)) return *this;

    ForEachMeetingPair(first, second, [&](int i, int j) {
        IntersectSegments(first.lpSegments[i], i, second.lpSegments[j], j, crossings);
    });
    // The segment count lets the last and first segments of a closed line pass as neighbours; -1
    // tells that the line is open.
    crossings.RemoveNearPairs(first.bClosed ? first.nSegments : -1, second.bClosed ? second.nSegments : -1);
    if (crossings.kept > 0) {
        // Each line is split with its own records, because segment, t and order differ between the
        // two lists. Both must be split before either is classified.
        for (int i = 0; i < first.nSegments; ++i) first.lpSegments[i].SplitAtCrossings(crossings.lpFirst);
        for (int i = 0; i < second.nSegments; ++i) second.lpSegments[i].SplitAtCrossings(crossings.lpSecond);
        Classify(first, second);
        Classify(second, first);
        bNoCrossing = 0;
    } else {
        SampleContainment();
    }
    return *this;
}

// Pieces are judged against the other line as it lies, shifted, in
// hundredths: a piece that runs along an edge shared with the other line lies
// 0.18 units off it rather than on it, so its midpoint is not a boundary case.
void MPLOP_LINEPAIR::Classify(MPLOP_SEGMENTS& own, const MPLOP_SEGMENTS& other)
{
    // First guess: the line starts outside and changes sides at each crossing, so a segment with
    // two crossings gets 0, 1, 0. Only the alternation matters here; whether it is the wrong way
    // round is decided below.
    int s = 0;
    int last = -1;
    for (int i = 0; i < own.nSegments; ++i) {
        MPLOP_SEGMENT& g = own.lpSegments[i];
        if (!g.lpPieces) continue;
        for (int k = 0; k <= g.nCross; ++k) {
            g.lpPieces[k].inside = s;
            if (k < g.nCross) s = !s;
        }
        last = g.lpPieces[g.nCross].inside;
    }
    // No segment of this line was cut, so there is no state to check.
    if (last < 0) return;
    std::vector<tagFCPOINT> ring;
    for (int i = 0; i < other.nSegments; ++i) {
        const MPLOP_SEGMENT& g = other.lpSegments[i];
        for (int k = 0; k < g.nFlat; ++k) {
            const tagFCPOINT& p = g.lpFlat[k];
            // Neighbouring segments share their joint, which would otherwise enter the ring twice.
            if (!ring.empty() && ring.back().x == p.x && ring.back().y == p.y) continue;
            ring.push_back(p);
        }
    }
    // The index closes the ring by itself, so the repeated first point is removed.
    if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) ring.pop_back();
    MPLOP_POLYINDEX<tagFCPOINT> index;
    index.Build(ring.data(), static_cast<int>(ring.size()));
    // D counts the samples and E those that disagree with the guess. L is the state of the uncut
    // segments; it starts with the state after the last crossing, because on a closed line the
    // segments before the first cut continue from there.
    int D = 0, E = 0, L = last;
    auto midpoint = [](const tagFCPOINT* c, int kind) {
        if (kind == 1) {
            tagFCPOINT a, b, d, e;
            return BreakBezierD(c[0], c[1], c[2], c[3], a, b, d, e, 0.5);
        }
        return Mid(c[0], c[3]);
    };
    for (int i = 0; i < own.nSegments; ++i) {
        MPLOP_SEGMENT& g = own.lpSegments[i];
        if (g.lpPieces) {
            L = g.lpPieces[g.nCross].inside;
            for (int k = 0; k <= g.nCross; ++k) {
                const int in = index.Inside(midpoint(g.lpPieces[k].p, g.kind));
                if (in != g.lpPieces[k].inside) ++E;
                ++D;
            }
        } else {
            const int in = index.Inside(midpoint(g.p, g.kind));
            if (in != L) ++E;
            ++D;
        }
    }
    // The majority decides for the whole line, so a single misjudged midpoint cannot break the
    // alternation. With 5 samples, 3 disagreements turn all the pieces round and 2 leave them.
    if (E > D / 2)
        for (int i = 0; i < own.nSegments; ++i) {
            MPLOP_SEGMENT& g = own.lpSegments[i];
            if (g.lpPieces)
                for (int k = 0; k <= g.nCross; ++k) g.lpPieces[k].inside = !g.lpPieces[k].inside;
        }
}

// A line whose first sampled edge midpoints lie at least half inside the
// other is taken to lie inside it. Zero-length edges (the repeated closing
// point) are no samples: their "midpoint" is a vertex, often on the other
// line's boundary.
void MPLOP_LINEPAIR::SampleContainment()
{
    auto sample = [](const POLYGON& own, const POLYGON& other) {
        MPLOP_POLYINDEX<POINT> index;
        index.Build(other.lpPoints, other.nPoints);
        int hits = 0, samples = 0;
        // Only the first 13 edges are looked at, and the skipped ones count towards that limit.
        for (int j = 0; j < own.nPoints && j < kSamples; ++j) {
            const POINT& p = own.lpPoints[j];
            const POINT& q = own.lpPoints[(j + 1) % own.nPoints];
            if (p.x == q.x && p.y == q.y && own.nPoints > 1) continue;
            // The difference is formed in 64 bits, since it can exceed the range of a 32-bit
            // coordinate.
            const POINT m{static_cast<LONG>(p.x + (std::int64_t{q.x} - p.x) / 2),
                          static_cast<LONG>(p.y + (std::int64_t{q.y} - p.y) / 2)};
            hits += index.Inside(m);
            ++samples;
        }
        // With 13 samples the limit is 6: six hits are returned as 6, five as 0. The callers only
        // ask whether the value is zero.
        return hits < samples / 2 ? 0 : hits;
    };
    nFirstInside = sample(firstPolygon, secondPolygon);
    nSecondInside = sample(secondPolygon, firstPolygon);
    // The polygons are no longer needed once both directions are sampled. When the lines cross,
    // they stay until the next Compare or the destructor.
    FreePolygons();
}

// ---------------------------------------------------------------------------
// Output builder

MPLOP_OUTPUT::MPLOP_OUTPUT()
{
    nLineCapacity = 5;
    result = new tagMEGAPPLINE{new tagMEGAPLINE[5](), 0};
    lpCapacity = new INT[5]();
    // Only the first line gets buffers in advance; the zeroed capacities make SetPoint allocate
    // for the others on first use.
    result->lpLines[0].lpPoints = new POINT[static_cast<size_t>(nDefaultCapacity)];
    result->lpLines[0].lpTypes = new INT[static_cast<size_t>(nDefaultCapacity)];
    lpCapacity[0] = nDefaultCapacity;
}

MPLOP_OUTPUT::~MPLOP_OUTPUT()
{
    if (result) {
        // Runs over the capacity, not over nLines, because the first line has buffers even when
        // nothing was written. Unused slots hold null, which delete[] ignores.
        for (int i = 0; i < nLineCapacity; ++i) {
            delete[] result->lpLines[i].lpPoints;
            delete[] result->lpLines[i].lpTypes;
        }
        delete[] result->lpLines;
        delete result;
    }
    delete[] lpCapacity;
}

// Writes one point and enlarges the arrays as needed, which may move lpLines and the point
// buffers; pointers into them must not be kept across calls.
void MPLOP_OUTPUT::SetPoint(int line, int index, POINT p, INT type)
{
    if (!result || line < 0 || index < 0) return;
    if (line >= nLineCapacity) {
        int cap = nLineCapacity;
        while (line >= cap) cap *= 2;
        tagMEGAPLINE* lines = new tagMEGAPLINE[static_cast<size_t>(cap)]();
        INT* caps = new INT[static_cast<size_t>(cap)]();
        // The copied records take over the point buffers, so only the old array of records is
        // deleted.
        std::memcpy(lines, result->lpLines, sizeof(tagMEGAPLINE) * static_cast<size_t>(nLineCapacity));
        std::memcpy(caps, lpCapacity, sizeof(INT) * static_cast<size_t>(nLineCapacity));
        delete[] result->lpLines;
        delete[] lpCapacity;
        result->lpLines = lines;
        lpCapacity = caps;
        nLineCapacity = cap;
    }
    tagMEGAPLINE& l = result->lpLines[line];
    if (index >= lpCapacity[line]) {
        // A line's first buffer has the default size of 100 and then doubles: index 100 leads to
        // 200.
        int cap = lpCapacity[line] == 0 ? nDefaultCapacity : lpCapacity[line];
        while (index >= cap) cap *= 2;
        POINT* pts = new POINT[static_cast<size_t>(cap)];
        INT* types = new INT[static_cast<size_t>(cap)];
        if (l.nPoints > 0) {
            std::memcpy(pts, l.lpPoints, sizeof(POINT) * static_cast<size_t>(l.nPoints));
            std::memcpy(types, l.lpTypes, sizeof(INT) * static_cast<size_t>(l.nPoints));
        }
        delete[] l.lpPoints;
        delete[] l.lpTypes;
        l.lpPoints = pts;
        l.lpTypes = types;
        lpCapacity[line] = cap;
    }
    l.lpPoints[index] = p;
    l.lpTypes[index] = type;
    // The counts follow the highest index written, so points and lines should be written without
    // gaps.
    if (index + 1 > l.nPoints) l.nPoints = index + 1;
    if (line + 1 > result->nLines) result->nLines = line + 1;
}

void MPLOP_OUTPUT::AddPoint(int line, int index, const tagFCPOINT& p, INT type)
{
    // Rounds to whole hundredths only; the return to units waits for Finish.
    SetPoint(line, index, kmf_geom::RoundPoint(p), type);
}

namespace {
// Hundredths back to units, to the nearest unit (halves away from zero), so
// that the +-0.09 shift of either line vanishes whatever the sign.
LONG FromHundredths(LONG v)
{
    const std::int64_t a = v < 0 ? -std::int64_t{v} : std::int64_t{v};
    // Adding half before dividing rounds to nearest: 709 gives 759 / 100 = 7 and 691 gives 741 /
    // 100 = 7. Working on the absolute value makes -709 and -691 both give -7.
    const std::int64_t q = (a + 50) / 100;
    return static_cast<LONG>(v < 0 ? -q : q);
}
} // namespace

// Converts the points in place and then thins them out. It must run exactly once on a result,
// because a second run would divide by 100 again.
void MPLOP_OUTPUT::Finish()
{
    if (!result) return;
    for (int i = 0; i < result->nLines; ++i) {
        tagMEGAPLINE& l = result->lpLines[i];
        for (int k = 0; k < l.nPoints; ++k) {
            l.lpPoints[k].x = FromHundredths(l.lpPoints[k].x);
            l.lpPoints[k].y = FromHundredths(l.lpPoints[k].y);
        }
        // Near points: a straight vertex next to the on-curve point before it.
        // The end of a cubic (a vertex after a control point) stays, or the
        // curve would run on to the next vertex. A cubic sliver (controls and
        // end all near its start, as crossings next to a curve's end leave) is
        // dropped too: the segment before it ends at the sliver's end instead.
        auto near = [](const POINT& a, const POINT& b) {
            // Both axes must be within 25 units, the limit included.
            return std::llabs(std::int64_t{a.x} - b.x) <= kNearPoint &&
                   std::llabs(std::int64_t{a.y} - b.y) <= kNearPoint;
        };
        auto sliver = [&](int k) {
            return l.lpTypes[k] == MPT_BEZIER && k + 3 < l.nPoints && near(l.lpPoints[k + 1], l.lpPoints[k]) &&
                   near(l.lpPoints[k + 2], l.lpPoints[k]) && near(l.lpPoints[k + 3], l.lpPoints[k]);
        };
        int w = 0;
        for (int k = 0; k < l.nPoints; ++k) {
            // Skips the start and both control points. The sliver's end is looked at next, as the
            // start of whatever follows. The second condition keeps a very short line from being
            // used up.
            if (sliver(k) && l.nPoints - 3 >= 2) {
                k += 2;
                continue;
            }
            if (w > 0 && l.lpTypes[k] == MPT_LINE) {
                const INT prevType = l.lpTypes[w - 1];
                // The comparison is with the last point kept, not the last one read. For x = 0,
                // 20, 40 on a level line, 20 is dropped and 40 is kept, being 40 away from 0.
                if (prevType != MPT_CONTROL1 && prevType != MPT_CONTROL2 && near(l.lpPoints[k], l.lpPoints[w - 1]))
                    continue;
            }
            // w never passes k, so compacting in place overwrites only points that were already
            // read.
            l.lpPoints[w] = l.lpPoints[k];
            l.lpTypes[w] = l.lpTypes[k];
            ++w;
        }
        // A closed line ends where it starts, also when its first segment went.
        if (l.bClosed && w >= 2 && l.lpTypes[w - 1] == MPT_END) l.lpPoints[w - 1] = l.lpPoints[0];
        l.nPoints = w;
    }
}

// Passes ownership to the caller; with result cleared, the destructor frees only the capacity
// list.
tagMEGAPPLINE* MPLOP_OUTPUT::Release()
{
    if (!result) return nullptr;
    tagMEGAPPLINE* r = result;
    result = nullptr;
    // Slots behind the last line may still hold buffers, such as those of the first line when
    // nothing was emitted. They would be lost once the capacity is forgotten.
    for (int i = r->nLines; i < nLineCapacity; ++i) {
        delete[] r->lpLines[i].lpPoints;
        delete[] r->lpLines[i].lpTypes;
        r->lpLines[i] = tagMEGAPLINE{};
    }
    if (r->nLines == 0) {
        Delete(r);
        return nullptr;
    }
    return r;
}

// ---------------------------------------------------------------------------
// Building the result of a compared pair

namespace {

// Writes points one after another at a cursor of line and point number, so the segments must be
// emitted in the order in which the contour runs.
struct Emitter {
    MPLOP_OUTPUT& out;
    int line = 0;
    int point = 0;

    void Put(const tagFCPOINT& p, INT type) { out.AddPoint(line, point++, p, type); }
    // Writes the start and any control points but not the end: the next segment's start supplies
    // it, and EndLine supplies it for the last one.
    void Forward(const tagFCPOINT* c, int kind)
    {
        if (kind == 1) {
            Put(c[0], MPT_BEZIER);
            Put(c[1], MPT_CONTROL1);
            Put(c[2], MPT_CONTROL2);
        } else {
            Put(c[0], MPT_LINE);
        }
    }
    // The same segment from its end to its start, with the control points exchanged so that the
    // curve keeps its shape.
    void Backward(const tagFCPOINT* c, int kind)
    {
        if (kind == 1) {
            Put(c[3], MPT_BEZIER);
            Put(c[2], MPT_CONTROL1);
            Put(c[1], MPT_CONTROL2);
        } else {
            Put(c[3], MPT_LINE);
        }
    }
    void EndLine(const tagFCPOINT& p, INT closed)
    {
        Put(p, MPT_END);
        // Set after Put, because writing the point may create the line's record or move the array.
        out.result->lpLines[line].bClosed = closed;
        ++line;
        point = 0;
    }
    void Whole(const MPLOP_SEGMENTS& s, INT closed)
    {
        if (s.nSegments == 0) return;
        for (int i = 0; i < s.nSegments; ++i) Forward(s.lpSegments[i].p, s.lpSegments[i].kind);
        EndLine(s.lpSegments[s.nSegments - 1].p[3], closed);
    }
};

// Emits the parts of an open line that lie inside the closed one, each as an open line of its own.
// Pieces marked 0, 1, 0 give one line, from the first crossing to the second.
void ClipOpen(Emitter& em, MPLOP_SEGMENTS& s)
{
    // Uncut segments carry no mark. Those at the start have the state of the first piece that
    // does, since no crossing lies between.
    int v = -1;
    for (int i = 0; i < s.nSegments && v < 0; ++i)
        if (s.lpSegments[i].lpPieces) v = s.lpSegments[i].lpPieces[0].inside;
    if (v < 0) return;
    for (int i = 0; i < s.nSegments; ++i) {
        MPLOP_SEGMENT& g = s.lpSegments[i];
        if (g.lpPieces) {
            for (int k = 0; k <= g.nCross; ++k) {
                const bool emitted = v != 0;
                if (emitted) em.Forward(g.lpPieces[k].p, g.kind);
                if (k != g.nCross) {
                    v = !v;
                    if (emitted) em.EndLine(g.lpPieces[k].p[3], 0);
                }
            }
        } else if (v) {
            em.Forward(g.p, g.kind);
        }
    }
    // The line ends inside the other, so the part still being written closes at its last point.
    if (v) em.EndLine(s.lpSegments[s.nSegments - 1].p[3], 0);
}

// One line or both open. The union keeps both lines whole; the intersection
// clips the open line to the closed one, or keeps whole a line that lies
// inside the other. False when there is no result: two open lines
// intersected, or a difference (taken only of two closed lines).
bool EmitWithOpenLine(Emitter& em, MPLOP_SEGMENTS& first, MPLOP_SEGMENTS& second, INT bNoCrossing, INT nFirstInside,
                      INT nSecondInside, int code)
{
    if (code == MPLOP_UNION) {
        em.Whole(first, first.bClosed);
        em.Whole(second, second.bClosed);
    } else if (code == MPLOP_INTERSECTION) {
        if (!first.bClosed && !second.bClosed) return false;
        if (!bNoCrossing) {
            ClipOpen(em, second.bClosed ? first : second);
        } else if (second.bClosed && nFirstInside) {
            // Since one of the lines is open and the second is closed, the first is the open one
            // and is emitted as such.
            em.Whole(first, 0);
        } else if (first.bClosed && nSecondInside) {
            em.Whole(second, 0);
        }
    } else {
        return false; // the difference is only taken of two closed lines
    }
    // True even if nothing was emitted, as for an open line wholly outside; Release then returns
    // null for the empty result.
    return true;
}

// Two closed lines that do not cross: whole lines, chosen by which of them
// lies inside the other.
void EmitClosedApart(Emitter& em, MPLOP_SEGMENTS& first, MPLOP_SEGMENTS& second, INT nFirstInside, INT nSecondInside,
                     int code)
{
    // The first line lies inside the second: the intersection is the first, the union the second,
    // and the difference leaves nothing.
    if (nFirstInside) {
        if (code == MPLOP_INTERSECTION)
            em.Whole(first, 1);
        else if (code == MPLOP_UNION)
            em.Whole(second, 1);
    } else if (nSecondInside) {
        if (code == MPLOP_INTERSECTION) {
            em.Whole(second, 1);
        } else if (code == MPLOP_DIFFERENCE) {
            // The second line becomes a hole. Both contours are emitted whole, and the even-odd
            // rule takes the inner one out.
            em.Whole(first, 1);
            em.Whole(second, 1);
        } else {
            em.Whole(first, 1);
        }
    } else {
        // The lines are apart, so the intersection emits nothing.
        if (code == MPLOP_DIFFERENCE) {
            em.Whole(first, 1);
        } else if (code == MPLOP_UNION) {
            em.Whole(first, 1);
            em.Whole(second, 1);
        }
    }
}

// Two crossing closed lines: the walk from crossing to crossing along the
// pieces that the operation keeps, switching lines at each crossing, until
// every contour is closed. False when no crossing is left to start from.
bool TraverseCrossings(Emitter& em, MPLOP_SEGMENTS& first, MPLOP_SEGMENTS& second, MPLOP_CROSSINGS& crossings, int code)
{
    MPLOP_SEGMENTS* lines[2] = {&first, &second};
    MPLOP_CROSSING* recs[2] = {crossings.lpFirst, crossings.lpSecond};
    const int total = crossings.count;
    for (int x = 0; x < total; ++x) {
        // Removed crossings count as visited from the start, so no new contour begins at one.
        const int v = recs[0][x].segment == -1 || recs[1][x].segment == -1 ? 1 : 0;
        recs[0][x].visited = recs[1][x].visited = v;
    }
    // R is the number of live crossings not yet passed.
    int R = crossings.kept;
    // Each step changes lines before it moves, so an intersection starts with 1 to take its first
    // piece from the first line; the other operations take theirs from the second.
    int cur = code == MPLOP_INTERSECTION ? 1 : 0;
    int i = -1, o = 0;
    for (int x = 0; x < total; ++x)
        if (recs[cur][x].segment != -1) {
            i = recs[cur][x].segment;
            o = recs[cur][x].order;
            break;
        }
    if (i < 0) return false;
    int cursor = 0; // first crossing that may still be unvisited
    // Every step takes an unused piece or closes a contour, so the walk ends;
    // the guard only protects against inconsistent input.
    long long guard = 4LL * (total + first.nSegments + second.nSegments) + 16;
    for (;;) {
        if (--guard < 0) break;
        // Step to the other line.
        const int x = lines[cur]->lpSegments[i].lpCross[o];
        // The crossing index x is common to both lists, so looking it up in the other list gives
        // the place on the other line.
        cur = 1 - cur;
        i = recs[cur][x].segment;
        o = recs[cur][x].order;
        recs[0][x].visited = recs[1][x].visited = 1;
        --R;
        MPLOP_SEGMENTS& L = *lines[cur];
        MPLOP_SEGMENT* g = &L.lpSegments[i];
        // Looks at the piece behind the crossing. If the operation keeps it, the walk goes forward
        // along it; otherwise it goes backward along the piece before the crossing, which has the
        // opposite state.
        const int v = g->lpPieces[o + 1].inside;
        bool forward;
        if (code == MPLOP_INTERSECTION)
            forward = v != 0;
        else if (code == MPLOP_UNION)
            forward = v == 0;
        else
            forward = cur == 0 ? v == 0 : v != 0;

        bool closed = false;
        if (forward) {
            MPLOP_PIECE& p = g->lpPieces[o + 1];
            // A used piece means the contour is back at its start. The starting crossing was
            // counted off a second time, so R is put right. With two crossings R runs 2, 1, 0, -1
            // and back to 0.
            if (p.used) {
                ++R;
                em.EndLine(p.p[0], 1);
                closed = true;
            } else {
                em.Forward(p.p, g->kind);
                p.used = 1;
                // The piece ends at crossing o + 1 of the same segment if there is one; the next
                // step changes lines there.
                if (o + 1 < g->nCross) {
                    ++o;
                } else {
                    // Otherwise uncut segments are emitted whole until a cut one is reached, and
                    // its first piece leads to its first crossing. The search wraps round the
                    // closed line and ends, as this line has at least one cut segment.
                    for (;;) {
                        i = (i + 1) % L.nSegments;
                        g = &L.lpSegments[i];
                        if (g->nCross == 0) {
                            em.Forward(g->p, g->kind);
                            continue;
                        }
                        em.Forward(g->lpPieces[0].p, g->kind);
                        g->lpPieces[0].used = 1;
                        o = 0;
                        break;
                    }
                }
            }
        } else {
            // The mirror image of the forward case: piece o is walked from crossing o back to
            // crossing o - 1.
            MPLOP_PIECE& p = g->lpPieces[o];
            if (p.used) {
                ++R;
                em.EndLine(p.p[3], 1);
                closed = true;
            } else {
                em.Backward(p.p, g->kind);
                p.used = 1;
                if (o > 0) {
                    --o;
                } else {
                    for (;;) {
                        i = (i + L.nSegments - 1) % L.nSegments;
                        g = &L.lpSegments[i];
                        if (g->nCross == 0) {
                            em.Backward(g->p, g->kind);
                            continue;
                        }
                        // Going backward, the previous cut segment is entered at its end, so its
                        // last piece is emitted and its last crossing comes next.
                        o = g->nCross - 1;
                        em.Backward(g->lpPieces[g->nCross].p, g->kind);
                        g->lpPieces[g->nCross].used = 1;
                        break;
                    }
                }
            }
        }
        if (!closed) continue;
        // Stops when all crossings are passed, and also when an odd number is left.
        if (R < 1 || (R & 1)) break;
        while (cursor < total && (recs[0][cursor].visited || recs[0][cursor].segment == -1)) ++cursor;
        if (cursor >= total) break;
        // Further contours start from the first line's record, so their first piece is taken from
        // the second line. cursor only moves ahead, so the search for starts costs one pass in
        // total.
        cur = 0;
        i = recs[0][cursor].segment;
        o = recs[0][cursor].order;
    }
    return true;
}

} // namespace

// Needs the state left by Compare. The walk marks pieces as used and only a new split clears the
// marks, so crossing closed lines need a fresh Compare before each build. The caller owns the
// returned lines; null means an empty result or an unknown code.
tagMEGAPPLINE* MPLOP_LINEPAIR::BuildResult(int code)
{
    if (code != MPLOP_INTERSECTION && code != MPLOP_DIFFERENCE && code != MPLOP_UNION) return nullptr;
    MPLOP_OUTPUT out;
    Emitter em{out};
    bool made = true;
    if (!first.bClosed || !second.bClosed)
        made = EmitWithOpenLine(em, first, second, bNoCrossing, nFirstInside, nSecondInside, code);
    else if (bNoCrossing)
        EmitClosedApart(em, first, second, nFirstInside, nSecondInside, code);
    else
        made = TraverseCrossings(em, first, second, crossings, code);
    // Returning early lets the destructor of out free what was allocated.
    if (!made) return nullptr;
    // Finish must come before Release, since it works on the result that Release gives away.
    out.Finish();
    return out.Release();
}
