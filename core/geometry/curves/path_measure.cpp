// Path lengths, points along paths, point-list conversions, and the curve
// editing operations built on them (length, points at distances, hit test,
// reversal, extension).
#include "kmf/internal/geometry/path_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kmf/internal/geometry/geom_round.h"
#include "kmf/internal/geometry/hit_test.h"
#include "kmf/internal/geometry/mppl_bounds.h"
#include "kmf/internal/geometry/poly_flatten.h"

using kmf::geom::Round;

namespace {

// Measures paths and edits them. The measuring functions work on straight segments: a polyline is
// first flattened, by FirstLineFlat for integer lines and by FMegaPPLineToFPPOLY for float ones,
// then segment lengths are walked until the wanted distance falls inside one, and the point is
// interpolated there. Measuring a polyline covers its first line, while hit testing, reversal and
// extension go through the lines and read their point and type arrays directly. Reversal and
// duplicate removal change the caller's arrays in place; extension builds a new polyline.
constexpr float kHalfPi = 1.5707964f;

double Dist(double dx, double dy)
{
    return std::sqrt(dx * dx + dy * dy);
}
// The coordinates are widened to double before the subtraction, so points at opposite ends of the
// 32-bit range do not overflow.
double Dist(const tagPOINT& a, const tagPOINT& b)
{
    return Dist(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

// Passing dx first makes atan2 measure from the y axis, and taking off a quarter turn puts zero
// along +x. A direction of (1, 0) gives about 0, and (0, 1) gives about -1.5708. The result is
// therefore the usual angle with its sign turned, up to a whole turn. A zero vector also gives
// about -1.5708.
float DirectionAngle(double dx, double dy)
{
    return static_cast<float>(std::atan2(dx, dy) - kHalfPi);
}

// a + b, saturating: a point moved along or beyond a path may land outside
// the 32-bit range.
LONG SaturatedSum(LONG a, LONG b)
{
    return Round(static_cast<double>(a) + b);
}

// The point the fraction r of the way from a to b (r may pass 1 at the end of
// a path). Differences are taken in double: two points of the whole 32-bit
// range lie up to 2^32 apart.
tagPOINT MeasuredPointAt(const tagPOINT& a, const tagPOINT& b, float r)
{
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    // The step from a is rounded first and then added to a. From (0, 0) to (10, 0) with r = 0.3
    // the result is (3, 0); with r = 1.4 it is (14, 0), beyond b.
    return tagPOINT{SaturatedSum(a.x, Round(static_cast<float>(dx) * r)),
                    SaturatedSum(a.y, Round(static_cast<float>(dy) * r))};
}

// The first line flattened and indexed. The caller's record is not touched:
// a one-line view of it is flattened, so drawing threads may read it at the
// same time.
struct FirstLineFlat {
    // Both ms and index are owned here and released by the destructor.
    MSPPOLY ms{nullptr, nullptr, 0};
    POLYINDEX index{nullptr, nullptr, 0};
    // Borrowed from the index, so it must not be used after this object is gone. It stays null
    // with a count of 0 when there is no line to flatten, and loops over the points then do
    // nothing.
    const tagPOINT* pts = nullptr;
    int count = 0;

    explicit FirstLineFlat(const tagMEGAPPLINE* m)
    {
        if (!m || m->nLines <= 0 || !m->lpLines) return;
        const tagMEGAPPLINE first{m->lpLines, 1};
        MegaPPLineToMSPPOLY(&ms, &first);
        MSPPOLYToPolyIndex(&index, &ms);
        if (index.nPolys > 0) {
            pts = index.lppPoints[0];
            count = index.lpCounts[0];
        }
    }
    ~FirstLineFlat()
    {
        // This releases just the index's own two arrays; the point buffer goes with ms.
        DeletePolyIndex(index);
        DeleteMSPPOLY(ms);
    }
    // A copy would delete the same arrays a second time.
    FirstLineFlat(const FirstLineFlat&) = delete;
    FirstLineFlat& operator=(const FirstLineFlat&) = delete;
};

} // namespace

// Returns a new[] array that the caller must delete[]. It has one entry per point, at least one,
// and the last stays 0 because no segment starts there: (0,0), (3,4), (3,10) give 5, 6, 0.
float* GetSegmentLengths(const tagPOINT* pts, int count)
{
    float* len = new float[static_cast<size_t>(std::max(count, 1))]();
    if (pts)
        for (int i = 0; i + 1 < count; ++i) len[i] = static_cast<float>(Dist(pts[i], pts[i + 1]));
    return len;
}

// Treats the path as repeating: a distance past the end starts again at the first segment. len
// must hold at least count - 1 lengths, as GetSegmentLengths returns them. With lengths 5 and 5,
// distance 12 leaves 2 after one turn, so r is 0.4 on the first segment. A negative distance is
// not wrapped and steps back from the start along the first segment.
tagPOINT GetPointAtDistance(const tagPOINT* pts, int count, const float* len, float distance)
{
    if (!pts || count < 1) return tagPOINT{0, 0};
    if (count < 2 || !len) return pts[0];
    const int segs = count - 1;
    double total = 0;
    for (int i = 0; i < segs; ++i) total += len[i];
    // The walk below also depends on this check: if all the lengths were zero, a positive distance
    // would never shrink and the loop would not end.
    if (!(total > 0)) return pts[0]; // nothing to walk along
    float d = distance;
    // Whole turns are taken off in one step; the last turn is walked so that
    // the end of the path keeps its place.
    if (d > total) {
        const double turns = std::floor(d / total) - 1;
        if (turns > 0) d = static_cast<float>(d - turns * total);
    }
    int i = 0;
    // The strict comparison leaves a distance that ends exactly on a vertex on the segment before
    // it. With lengths 5 and 5, distance 10 stops on the second segment with r = 1, the path's
    // end, and does not wrap to its start.
    while (d > len[i]) {
        d -= len[i];
        i = (i + 1) % segs;
    }
    const float r = len[i] != 0 ? d / len[i] : 0.0f;
    return MeasuredPointAt(pts[i], pts[i + 1], r);
}

double GetPolylineLength(const tagPOINT* pts, int count)
{
    double sum = 0;
    if (pts)
        for (int i = 0; i + 1 < count; ++i) sum += Dist(pts[i], pts[i + 1]);
    return sum;
}

// Curves count by the chords of their flattened form. Just the total is rounded: ten diagonal unit
// steps of 1.414 give 14, where rounding each step would give 10.
int GetLengthOfMPPL(const tagMEGAPPLINE* m)
{
    if (!m || m->nLines <= 0) return 0;
    FirstLineFlat f(m);
    float sum = 0;
    for (int i = 0; i + 1 < f.count; ++i) sum += static_cast<float>(Dist(f.pts[i], f.pts[i + 1]));
    return Round(sum);
}

// Unlike GetPointAtDistance, distances do not wrap: one past the end continues straight along the
// last segment that has a length, and a negative one runs back from the start. A count n below 1
// is taken as 1, so the arrays need room for at least one entry. angles may be null. When the
// first line flattens to no points, the outputs are left unwritten.
void GetPointsAtDistancesOnMPPL(const tagMEGAPPLINE* m, int n, const int* distances, tagPOINT* points, float* angles)
{
    if (!m || m->nLines <= 0 || !points || !distances) return;
    if (n < 1) n = 1;
    FirstLineFlat f(m);
    if (f.count < 1) return;
    if (f.count == 1) { // a single point: every distance lands on it
        for (int j = 0; j < n; ++j) {
            points[j] = f.pts[0];
            if (angles) angles[j] = 0;
        }
        return;
    }
    const tagPOINT* P = f.pts;
    const int last = f.count - 2; // index of the last segment
    std::vector<float> len(static_cast<size_t>(last) + 1);
    // The last segment with a length, or -1 when all points coincide; it is the fallback when the
    // path ends in repeated points.
    int lastNonZero = -1;
    for (int k = 0; k <= last; ++k) {
        len[k] = static_cast<float>(Dist(P[k], P[k + 1]));
        if (len[k] != 0) lastNonZero = k;
    }
    for (int j = 0; j < n; ++j) {
        float e = static_cast<float>(distances[j]);
        int k = 0;
        if (lastNonZero < 0) {
            points[j] = P[0];
            if (angles) angles[j] = 0;
            continue;
        }
        // Finds the segment k that holds the distance and leaves in e what remains along it. Empty
        // segments are stepped over, since they have no direction and would cause a division by
        // zero below.
        for (;;) {
            if (len[k] == 0 && k != last) {
                ++k;
                continue;
            }
            if (len[k] == 0) { // the last segment is empty: measure on the last real one
                k = lastNonZero;
                // The length was already taken off when the walk passed this segment, so it is put
                // back. With lengths 10, 5, 0 and distance 17, e is 2 on arrival here and becomes
                // 7, giving r = 1.4 on the second segment.
                e += len[k];
                break;
            }
            // A distance exactly on an inner vertex moves on to the next segment, so the angle
            // reported there is the outgoing one.
            if (e < len[k] || k == last) break;
            e -= len[k];
            ++k;
        }
        const float r = e / len[k];
        points[j] = MeasuredPointAt(P[k], P[k + 1], r);
        if (angles)
            angles[j] =
                DirectionAngle(static_cast<double>(P[k + 1].x) - P[k].x, static_cast<double>(P[k + 1].y) - P[k].y);
    }
}

// Spreads n points evenly by length, with the first on the start and the last on the end. For a
// length of 100 and n = 5 the step is 25. An n of 0 is taken as 1 and still writes one entry.
void GetEvenPointsOnFMPPL(const tagFMEGAPPLINE* m, unsigned n, tagPOINT* points, float* angles)
{
    if (!m || m->nLines <= 0 || !m->lpLines || !points) return;
    if (n < 2) n = 1;
    const tagFMEGAPPLINE first{m->lpLines, 1};
    FPPOLY flat = FMegaPPLineToFPPOLY(&first);
    const tagFPOINT* P = flat.nPolys > 0 ? flat.lppPoints[0] : nullptr;
    const int count = flat.nPolys > 0 ? flat.lpCounts[0] : 0;
    // FMegaPPLineToFPPOLY sets the count to 0 for a line with fewer than two distinct flattened
    // points, so such lines end up here.
    if (!P || count < 2) {
        // Nothing to measure along: every point is the line's first point.
        const tagFMEGAPLINE& l = m->lpLines[0];
        if (l.nPoints > 0 && l.lpPoints)
            for (unsigned j = 0; j < n; ++j) {
                points[j] = kmf::geom::RoundPoint(l.lpPoints[0]);
                if (angles) angles[j] = 0;
            }
        // The flattened copy is owned by this function, so each way out after it was made must
        // release it.
        Delete(flat);
        return;
    }
    const int last = count - 2;
    std::vector<float> len(static_cast<size_t>(last) + 1);
    float total = 0;
    for (int k = 0; k <= last; ++k) {
        len[k] = static_cast<float>(
            Dist(static_cast<double>(P[k + 1].x) - P[k].x, static_cast<double>(P[k + 1].y) - P[k].y));
        total += len[k];
    }
    auto angleOf = [&](int k) {
        return DirectionAngle(static_cast<double>(P[k + 1].x - P[k].x), static_cast<double>(P[k + 1].y - P[k].y));
    };
    if (n == 1) {
        points[0] = kmf::geom::RoundPoint(P[0]);
        if (angles) angles[0] = angleOf(0);
    } else {
        const float step = total / static_cast<float>(n - 1);
        for (unsigned j = 0; j + 1 < n; ++j) {
            float d = static_cast<float>(j) * step;
            int k = 0;
            // Stopping at the last segment keeps k + 1 a valid index even when rounding in the
            // float sums leaves d slightly too large.
            while (k < last && d >= len[k]) {
                d -= len[k];
                ++k;
            }
            const float r = len[k] != 0 ? d / len[k] : 0.0f;
            points[j] = tagPOINT{Round(P[k].x + (P[k + 1].x - P[k].x) * r), Round(P[k].y + (P[k + 1].y - P[k].y) * r)};
            if (angles) angles[j] = angleOf(k);
        }
        // The end is copied from the path and not stepped to, so accumulated float error cannot
        // move it.
        points[n - 1] = kmf::geom::RoundPoint(P[count - 1]);
        if (angles) angles[n - 1] = angleOf(last);
    }
    Delete(flat);
}

// Adds the lengths before the segment to the straight distance from the segment's start to (x, y),
// then divides by the whole length. For (0,0), (10,0), (10,30) with segment 1 and the point
// (10,10), that is (10 + 10) / 40 = 0.5. The point is not projected onto the segment. An invalid
// segment or a path without length gives 0.
double GetLengthFractionAtD(const tagFCPOINT* pts, int count, double x, double y, int segment)
{
    if (!pts || segment < 0 || segment > count - 2) return 0;
    double total = 0, at = 0;
    for (int i = 0; i + 1 < count; ++i) {
        if (i == segment) at = total + Dist(pts[i].x - x, pts[i].y - y);
        total += Dist(pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y);
    }
    return total > 0 ? at / total : 0;
}

// The input is not freed, and the caller releases the result with DeleteMSPPOLY. Empty polygons
// are left out, so the result can hold fewer polygons than the input and their indexes can shift.
MSPPOLY FPPOLYToMSPPOLY(FPPOLY in)
{
    MSPPOLY out{nullptr, nullptr, 0};
    const int polys = in.lppPoints && in.lpCounts && in.nPolys > 0 ? in.nPolys : 0;
    std::int64_t total = 0;
    for (int i = 0; i < polys; ++i) total += std::max(in.lpCounts[i], 0);
    out.lpPoints = new POINT[static_cast<size_t>(total) + 1];
    out.lpCounts = new INT[static_cast<size_t>(polys) + 1];
    int at = 0;
    for (int i = 0; i < polys; ++i) {
        const int n = in.lpCounts[i];
        const tagFPOINT* src = in.lppPoints[i];
        if (n <= 0 || !src) continue;
        // RoundFlatLine merges neighbours that round to the same point, so the next polygon starts
        // after the points kept, not after n.
        const int kept = RoundFlatLine(src, n, out.lpPoints + at);
        at += kept;
        out.lpCounts[out.nPolys++] = kept;
    }
    return out;
}

void RoundFPoints(const tagFPOINT* in, tagPOINT* out, int count)
{
    if (!in || !out) return;
    for (int i = 0; i < count; ++i) out[i] = kmf::geom::RoundPoint(in[i]);
}

// Works in place and returns 1 if anything was removed. A point goes when its own type is MPT_LINE
// and it equals the point before it; a repeated point of type MPT_END stays.
int RemoveDuplicateLinePoints(tagMEGAPLINE* line)
{
    if (!line || !line->lpPoints || !line->lpTypes) return 0;
    POINT* p = line->lpPoints;
    INT* t = line->lpTypes;
    int n = line->nPoints;
    const int before = n;
    int i = 1;
    while (i < n) {
        if (t[i] == MPT_LINE && kmf::geom::SamePoint(p[i], p[i - 1])) {
            // The index does not advance after a removal, so the point that moved into this place
            // is compared too and a whole run collapses to one.
            std::copy(p + i + 1, p + n, p + i);
            std::copy(t + i + 1, t + n, t + i);
            --n;
        } else {
            ++i;
        }
    }
    if (n == before) return 0;
    line->nPoints = n;
    return 1;
}

// ---------------------------------------------------------------------------

int mpplLength(tagMEGAPPLINE* m)
{
    return GetLengthOfMPPL(m);
}

void mpplGeneratePointsOnMPPL(tagMEGAPPLINE* m, int* distances, POINT* points, float* angles, int count)
{
    GetPointsAtDistancesOnMPPL(m, count, distances, points, angles);
}

// Reports the first segment within tolerance in line order, which need not be the nearest one.
// index receives the position of the segment's first point.
int mpplIsPointOnMPPL(tagMEGAPPLINE* m, POINT* point, int tol, int* line, int* index, POINT* nearest)
{
    // The outputs are set before the arguments are checked, so they read -1 after a miss and after
    // a missing argument alike.
    if (line) *line = -1;
    if (index) *index = -1;
    if (nearest) *nearest = POINT{-1, -1};
    if (!m || !point || !m->lpLines) return 0;
    for (int li = 0; li < m->nLines; ++li) {
        const tagMEGAPLINE& l = m->lpLines[li];
        if (!l.lpPoints || !l.lpTypes) continue;
        int k = 0;
        while (k < l.nPoints) {
            POINT near{-1, -1};
            bool hit = false;
            if (l.lpTypes[k] == MPT_LINE && k + 1 < l.nPoints) {
                hit = IsOnLine(l.lpPoints[k], l.lpPoints[k + 1], *point, tol, &near) != 0;
                if (!hit) k += 1;
            } else if (l.lpTypes[k] == MPT_BEZIER && k + 3 < l.nPoints) {
                const POINT* c = l.lpPoints + k;
                hit = IsOnBezier(c[0], c[1], c[2], c[3], *point, tol, nullptr, &near) != 0;
                // A cubic's end point is also the start of the next segment, so the step is 3, not
                // 4. For the types LINE, BEZIER, CONTROL1, CONTROL2, END the walk visits 0, 1 and
                // 4.
                if (!hit) k += 3;
            } else {
                // An end point or a segment cut short finishes this line, and the search goes on
                // with the next one.
                break;
            }
            if (hit) {
                if (line) *line = li;
                if (index) *index = k;
                if (nearest) *nearest = near;
                return 1;
            }
        }
    }
    return 0;
}

// A type says what starts at its point, so after reversing the arrays each segment's type has to
// move to its other end. carry holds the type of the segment just passed while walking from the
// back. LINE, BEZIER, CONTROL1, CONTROL2, END becomes BEZIER, CONTROL1, CONTROL2, LINE, END.
void mpplReverseDirection(tagMEGAPPLINE* m)
{
    if (!m || !m->lpLines) return;
    for (int li = 0; li < m->nLines; ++li) {
        tagMEGAPLINE& l = m->lpLines[li];
        // Each line's new last point ends it, whatever the line before ended with.
        INT carry = MPT_END;
        if (!l.lpPoints || !l.lpTypes || l.nPoints <= 0) continue;
        const int n = l.nPoints;
        std::reverse(l.lpPoints, l.lpPoints + n);
        std::reverse(l.lpTypes, l.lpTypes + n);
        INT* t = l.lpTypes;
        for (int i = n - 1; i >= 0; --i) {
            switch (t[i]) {
            case MPT_LINE:
                t[i] = carry;
                carry = MPT_LINE;
                break;
            case MPT_BEZIER:
                t[i] = carry;
                if (i >= 2) {
                    // Reversing also swapped the two control points, so their types are written
                    // again in forward order.
                    t[i - 1] = MPT_CONTROL2;
                    t[i - 2] = MPT_CONTROL1;
                    i -= 2;
                }
                carry = MPT_BEZIER;
                break;
            // The old end is now the first point and takes the type of the segment that starts
            // there.
            case MPT_END: t[i] = carry; break;
            default: break;
            }
        }
    }
}

// Returns a new polyline owned by the caller; src is not changed. Positive amounts lengthen an end
// and negative ones shorten it. which picks one line, or all of them with -1, and lines not
// picked, closed lines and those under two points are plain copies.
tagMEGAPPLINE* mpplExtend(tagMEGAPPLINE* src, int which, int start, int end)
{
    if (!src) return nullptr;
    const int lines = src->lpLines && src->nLines > 0 ? src->nLines : 0;
    tagMEGAPPLINE* out = new tagMEGAPPLINE{lines ? new tagMEGAPLINE[static_cast<size_t>(lines)] : nullptr, lines};
    for (int li = 0; li < lines; ++li) {
        const tagMEGAPLINE& s = src->lpLines[li];
        const int n = s.lpPoints && s.lpTypes ? std::max(s.nPoints, 0) : 0;
        const bool selected = which == -1 || which == li;
        // At most two points are added, one at each end that is a curve; the rest is spare.
        const size_t room = static_cast<size_t>(n) + (selected ? 5 : 0);
        tagMEGAPLINE& d = out->lpLines[li];
        d.lpPoints = new POINT[room ? room : 1];
        d.lpTypes = new INT[room ? room : 1];
        d.bClosed = s.bClosed;
        d.nPoints = n;
        std::copy(s.lpPoints, s.lpPoints + n, d.lpPoints);
        std::copy(s.lpTypes, s.lpTypes + n, d.lpTypes);
        if (!selected || s.bClosed || n < 2) continue;

        int ds = start, de = end;
        // A curved end can gain a straight piece but is not shortened, so a negative amount is
        // dropped here.
        if (ds < 0 && s.lpTypes[0] != MPT_LINE) ds = 0;
        if (de < 0 && s.lpTypes[n - 2] != MPT_LINE) de = 0;
        int w = 0;
        if (ds != 0) {
            const POINT& p0 = s.lpPoints[0];
            const POINT& p1 = s.lpPoints[1];
            const double g = Dist(p0, p1);
            // Coinciding points give no direction to move along, so that end is left as it is.
            if (g > 0) {
                double f;
                // f is a position on the line from p0 to p1. With the two 10 apart, start = 5
                // gives -0.5, a point 5 before p0, and start = -4 gives 0.4, a point 4 past it.
                // Shortening by the whole length or more gives 0 and leaves the start in place.
                if (ds > 0)
                    f = -ds / g;
                else
                    f = ds + g > 0 ? 1 - (ds + g) / g : 0;
                d.lpPoints[w] = POINT{SaturatedSum(p0.x, Round((static_cast<double>(p1.x) - p0.x) * f)),
                                      SaturatedSum(p0.y, Round((static_cast<double>(p1.y) - p0.y) * f))};
                d.lpTypes[w++] = MPT_LINE;
                // A straight first point is replaced; a curve's start stays behind the new one.
                const int from = s.lpTypes[0] == MPT_LINE ? 1 : 0;
                std::copy(s.lpPoints + from, s.lpPoints + n, d.lpPoints + w);
                std::copy(s.lpTypes + from, s.lpTypes + n, d.lpTypes + w);
                w += n - from;
                d.nPoints = w;
            }
        }
        // A new point before a curve has shifted the copy by one, so the end is located by the new
        // count and not by n.
        w = d.nPoints;
        if (de != 0) {
            const POINT& pn = s.lpPoints[n - 1];
            const POINT& pm = s.lpPoints[n - 2];
            const double g = Dist(pm, pn);
            if (g > 0) {
                double e;
                // e runs from pm to pn and is taken from the source points, so a start moved above
                // has no effect on it. With the two 10 apart, end = 5 gives 1.5 and end = -4 gives
                // 0.6.
                if (de > 0)
                    e = de / g + 1;
                else
                    e = de + g > 0 ? 1 - std::fabs(static_cast<double>(de)) / g : 0;
                if (s.lpTypes[n - 2] == MPT_LINE) {
                    d.lpPoints[w - 1] = POINT{SaturatedSum(pm.x, Round((static_cast<double>(pn.x) - pm.x) * e)),
                                              SaturatedSum(pm.y, Round((static_cast<double>(pn.y) - pm.y) * e))};
                } else {
                    // The curve's old end point now starts the added straight piece, and the new
                    // point takes over the end type.
                    d.lpTypes[w - 1] = MPT_LINE;
                    // Round is symmetric: the same point as stepping back from pm by (pm - pn) * e.
                    d.lpPoints[w] = POINT{SaturatedSum(pm.x, Round((static_cast<double>(pn.x) - pm.x) * e)),
                                          SaturatedSum(pm.y, Round((static_cast<double>(pn.y) - pm.y) * e))};
                    d.lpTypes[w++] = MPT_END;
                    d.nPoints = w;
                }
            }
        }
    }
    return out;
}
