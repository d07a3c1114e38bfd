// Frame handles, projections and intersections, and the curve node rules.
#include "ktools/frame_geometry.h"

#include "kmf/geometry/hit_test.h"
#include "kmf/geometry/line_geometry.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace {

// Written to both coordinates when two lines have no crossing. It is the largest LONG, so it
// survives the cast from 64 to 32 bits.
constexpr LONG kNoPoint = 2147483647;

bool Same(POINT a, POINT b)
{
    return a.x == b.x && a.y == b.y;
}
bool Same64(tagPOINT64 a, tagPOINT64 b)
{
    return a.x == b.x && a.y == b.y;
}
tagPOINT64 Wide(POINT p)
{
    return tagPOINT64{p.x, p.y};
}
// Adds before halving, so the sum must fit in a LONG. HalfMiddle halves first and has no such
// limit, but loses a unit when both values are odd: 3 and 5 give 4 here and 3 there.
POINT Middle(POINT a, POINT b)
{
    return POINT{(a.x + b.x) / 2, (a.y + b.y) / 2};
}
POINT HalfMiddle(POINT a, POINT b)
{
    return POINT{a.x / 2 + b.x / 2, a.y / 2 + b.y / 2};
}
double Distance(POINT a, POINT b)
{
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

// Steps 1 to 4 of the intersection: end points shared, zero length, parallel.
bool Crossing64(tagPOINT64 a1, tagPOINT64 a2, tagPOINT64 b1, tagPOINT64 b2, tagPOINT64* out)
{
    // Shared end points are tested before length and direction, so segments on one line can still
    // meet: (0,0)-(10,0) and (10,0)-(20,0) give (10,0), although the parallel test would reject
    // them.
    if (Same64(a1, b1) || Same64(a1, b2)) {
        *out = a1;
        return true;
    }
    if (Same64(a2, b1) || Same64(a2, b2)) {
        *out = a2;
        return true;
    }
    if (Same64(a1, a2) || Same64(b1, b2)) {
        *out = tagPOINT64{kNoPoint, kNoPoint};
        return false;
    }
    const double d = double(b2.x - b1.x) * double(a2.y - a1.y) - double(a2.x - a1.x) * double(b2.y - b1.y);
    if (d == 0) {
        *out = tagPOINT64{kNoPoint, kNoPoint};
        return false;
    }
    // The parameter t runs along b and is not limited to 0..1, so the lines count as endless. For
    // (0,0)-(10,10) and (0,10)-(10,0), d is 200 and t is 100/200, which gives (5,5).
    const double t = (double(a2.x - a1.x) * double(b1.y - a1.y) - double(a2.y - a1.y) * double(b1.x - a1.x)) / d;
    out->x = b1.x + static_cast<std::int64_t>(double(b2.x - b1.x) * t);
    out->y = b1.y + static_cast<std::int64_t>(double(b2.y - b1.y) * t);
    return true;
}

bool Within(LONG v, LONG a, LONG b)
{
    return v >= (a < b ? a : b) && v <= (a < b ? b : a);
}

} // namespace

// Codes run round the frame: odd ones are corners, even ones the middles of the sides between
// them. Code 9 is the crossing of the lines that join opposite side middles. For corners (0,0),
// (100,0), (100,60), (0,60), code 2 gives (50,0) and code 9 gives (50,30).
POINT GetFrameHandlePoint(POINT p0, POINT p1, POINT p2, POINT p3, int code)
{
    switch (code) {
    case 1: return p0;
    case 3: return p1;
    case 5: return p2;
    case 7: return p3;
    case 2: return Middle(p0, p1);
    case 4: return Middle(p1, p2);
    case 6: return Middle(p2, p3);
    case 8: return Middle(p3, p0);
    case 9: {
        POINT centre{};
        IntersectSegments(HalfMiddle(p0, p1), HalfMiddle(p2, p3), HalfMiddle(p1, p2), HalfMiddle(p3, p0), &centre);
        return centre;
    }
    default: return POINT{0, 0};
    }
}

// Corners 1 to 4 become codes 1, 3, 5 and 7. Other numbers give 0, for which GetFrameHandlePoint
// returns (0,0).
int CornerHandleCode(int corner)
{
    return corner >= 1 && corner <= 4 ? 2 * corner - 1 : 0;
}

void ProjectPointOnLine(LONG ax, LONG ay, LONG bx, LONG by, POINT point, POINT* out)
{
    if (!out) return;
    // Upright and level lines are answered exactly here, which also keeps dy from being 0 in the
    // division further down.
    if (ax == bx) {
        *out = POINT{bx, point.y};
        return;
    }
    if (ay == by) {
        *out = POINT{point.x, by};
        return;
    }
    const double dx = double(bx) - ax, dy = double(by) - ay;
    // Finds y of the perpendicular foot, then x from the slope. For the line (0,0)-(10,10) and the
    // point (10,0), y is 1000/200 = 5 and x is 5. The foot may lie beyond a and b.
    const double y = ((point.x - double(ax)) * dx * dy + dx * dx * ay + dy * dy * point.y) / (dx * dx + dy * dy);
    out->y = static_cast<LONG>(y);
    out->x = static_cast<LONG>(ax + dx * (y - ay) / dy);
}

void ProjectPointOnLine(POINT a, POINT b, POINT point, POINT* out)
{
    ProjectPointOnLine(a.x, a.y, b.x, b.y, point, out);
}

// Returns 1 only if the crossing lies on both segments, ends included. The crossing of the
// extended lines is written to out even when the result is 0, or kNoPoint if there is none, so the
// result must be checked where that matters.
int IntersectSegments(POINT a1, POINT a2, POINT b1, POINT b2, POINT* out)
{
    tagPOINT64 crossing{};
    const bool found = Crossing64(Wide(a1), Wide(a2), Wide(b1), Wide(b2), &crossing);
    POINT at{static_cast<LONG>(crossing.x), static_cast<LONG>(crossing.y)};
    if (out) *out = at;
    if (!found) return 0;
    if (Same(at, a1) && (Same(a1, b1) || Same(a1, b2))) return 1;
    if (Same(at, a2) && (Same(a2, b1) || Same(a2, b2))) return 1;
    return Within(at.x, a1.x, a2.x) && Within(at.y, a1.y, a2.y) && Within(at.x, b1.x, b2.x) && Within(at.y, b1.y, b2.y)
               ? 1
               : 0;
}

void IntersectLines64(tagPOINT64 a1, tagPOINT64 a2, tagPOINT64 b1, tagPOINT64 b2, tagPOINT64* out)
{
    if (out) Crossing64(a1, a2, b1, b2, out);
}

void IntersectLines(POINT a1, POINT a2, POINT b1, POINT b2, POINT* out)
{
    tagPOINT64 crossing{};
    IntersectLines64(Wide(a1), Wide(a2), Wide(b1), Wide(b2), &crossing);
    if (out) *out = POINT{static_cast<LONG>(crossing.x), static_cast<LONG>(crossing.y)};
}

// Walks the four corners and compares the turn at each one. Turns in a single direction mean
// convex, and zero turns fit either direction, so corners in line or on top of each other pass.
// (0,0), (100,100), (100,0), (0,100) turns both ways and gives 0.
int IsConvexQuad64(tagPOINT64 p0, tagPOINT64 p1, tagPOINT64 p2, tagPOINT64 p3)
{
    const tagPOINT64 p[4] = {p0, p1, p2, p3};
    bool allNonNegative = true, allNonPositive = true;
    for (int i = 0; i < 4; ++i) {
        const tagPOINT64 a = p[i], b = p[(i + 1) % 4], c = p[(i + 2) % 4];
        // Wrapping products of far-apart points are the caller's range, as
        // with 64-bit integers.
        const __int128 cross = __int128(b.x - a.x) * (c.y - b.y) - __int128(b.y - a.y) * (c.x - b.x);
        if (cross < 0) allNonNegative = false;
        if (cross > 0) allNonPositive = false;
    }
    return allNonNegative || allNonPositive ? 1 : 0;
}

int IsConvexQuad(POINT p0, POINT p1, POINT p2, POINT p3)
{
    return IsConvexQuad64(Wide(p0), Wide(p1), Wide(p2), Wide(p3));
}

namespace {

// An accumulated box that knows whether it holds anything: a neighbour at
// (0, 0) counts like any other point.
struct PointBox {
    bool empty = true;
    LONG left = 0, top = 0, right = 0, bottom = 0;
    void Add(POINT p)
    {
        if (empty) {
            left = right = p.x;
            top = bottom = p.y;
            empty = false;
            return;
        }
        if (p.x < left) left = p.x;
        if (p.x > right) right = p.x;
        if (p.y < top) top = p.y;
        if (p.y > bottom) bottom = p.y;
    }
    bool Holds(POINT p) const { return !empty && p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
};

double Squared(POINT a, POINT b)
{
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
}

} // namespace

// Moves one handle to target and changes the frame in place. With free set, just the dragged side
// or corner moves; otherwise the sides keep their directions and neighbouring corners slide. Apart
// from code 9, a result that is not convex is either dropped, leaving the frame as it was, or
// pulled back by the free corner case.
void DragFrameHandle(POINT& p0, POINT& p1, POINT& p2, POINT& p3, int code, POINT target, int free)
{
    POINT* p[4] = {&p0, &p1, &p2, &p3};
    if (code == 9) {
        const POINT centre = GetFrameHandlePoint(p0, p1, p2, p3, 9);
        const LONG dx = target.x - centre.x, dy = target.y - centre.y;
        for (POINT* q : p) {
            q->x += dx;
            q->y += dy;
        }
        return;
    }
    // Two corners in one place leave a side without direction, so sliding along the sides is
    // impossible and the free way is forced.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (Same(*p[i], *p[j])) free = 1;
    if (code == 2 || code == 4 || code == 6 || code == 8) {
        // Codes 2, 4, 6 and 8 select the side that starts at corner 0, 1, 2 or 3.
        const int ia = code / 2 - 1, ib = (ia + 1) % 4;
        const POINT a = *p[ia], b = *p[ib];
        const POINT d{a.x / 2 + b.x / 2 - target.x, a.y / 2 + b.y / 2 - target.y};
        const POINT a2{a.x - d.x, a.y - d.y}, b2{b.x - d.x, b.y - d.y};
        POINT q[4] = {p0, p1, p2, p3};
        if (free) {
            q[ia] = a2;
            q[ib] = b2;
        } else {
            if (d.x == 0 && d.y == 0) return;
            // The new corners are where the shifted side cuts the two adjoining sides. In the
            // frame (0,0), (100,0), (100,60), (0,60), dragging code 2 to (50,-20) gives d =
            // (0,20), and the top corners slide to (0,-20) and (100,-20).
            IntersectLines(a, q[(ia + 3) % 4], a2, b2, &q[ia]);
            IntersectLines(b, q[(ib + 1) % 4], a2, b2, &q[ib]);
        }
        if (IsConvexQuad(q[0], q[1], q[2], q[3])) {
            *p[ia] = q[ia];
            *p[ib] = q[ib];
        }
        return;
    }
    if (code != 1 && code != 3 && code != 5 && code != 7) return;
    // The dragged corner, the one opposite, the one before and the one after: code 1 gives 0, 2, 3
    // and 1.
    const int ic = (code - 1) / 2, io = (ic + 2) % 4, ir = (ic + 3) % 4, is = (ic + 1) % 4;
    if (free) {
        POINT q[4] = {p0, p1, p2, p3};
        q[ic] = target;
        if (IsConvexQuad(q[0], q[1], q[2], q[3])) {
            *p[ic] = target;
            return;
        }
        // The target would dent the frame, so the corner goes to the foot of the target on the
        // diagonal between its neighbours, the border of the convex range. A foot beyond that
        // diagonal moves to the nearer neighbour.
        const POINT r = *p[ir], s = *p[is];
        POINT foot{};
        ProjectPointOnLine(r, s, target, &foot);
        PointBox box;
        box.Add(r);
        box.Add(s);
        if (!box.Holds(foot)) {
            // On a tie the neighbour before the corner in the order p0..p3, p0.
            const double toR = Squared(foot, r), toS = Squared(foot, s);
            foot = toR < toS ? r : toS < toR ? s : r;
        }
        *p[ic] = foot;
        return;
    }
    const tagPOINT64 c = Wide(*p[ic]), o = Wide(*p[io]), t = Wide(target);
    tagPOINT64 q[4] = {Wide(p0), Wide(p1), Wide(p2), Wide(p3)};
    // Each neighbour moves along its line from the opposite corner until it meets a line through
    // the target parallel to the old side. With (0,0), (100,0), (100,60), (0,60), dragging code 5
    // to (200,120) gives (200,0) and (0,120). The sums are formed in 64 bits because n + t - c can
    // leave the LONG range.
    for (int in : {ir, is}) {
        const tagPOINT64 n = q[in];
        IntersectLines64(o, n, t, tagPOINT64{n.x + t.x - c.x, n.y + t.y - c.y}, &q[in]);
    }
    q[ic] = t;
    if (!IsConvexQuad64(q[0], q[1], q[2], q[3])) return;
    for (int i = 0; i < 4; ++i) *p[i] = POINT{static_cast<LONG>(q[i].x), static_cast<LONG>(q[i].y)};
}

// Slides a rounding handle along one side and reports the rounding as 0 to 1, where 1 is half the
// shortest side. The low three bits of index choose the handle: the upper two the side, the lowest
// one the end that it is measured from.
POINT DragRoundingHandle(const POINT corners[4], int index, POINT point, float* ratio)
{
    double shortest = Distance(corners[0], corners[1]);
    for (int i = 1; i < 4; ++i) {
        const double side = Distance(corners[i], corners[(i + 1) % 4]);
        if (side < shortest) shortest = side;
    }
    const int side = (index & 7) / 2;
    const POINT a = corners[side], b = corners[(side + 1) % 4];
    const POINT k = (index & 1) ? b : a, other = (index & 1) ? a : b;
    POINT foot{};
    ToLine(a, b, point, foot);
    // With a shortest side of 60, a foot 15 units from the corner gives 2 * 15 / 60 = 0.5. A frame
    // with a zero side gives 0 instead of a division by zero.
    double r = shortest > 0 ? 2 * Distance(foot, k) / shortest : 0;
    // Two units of slack accept a foot that rounding has put slightly off the side. Beyond the
    // slack, past either end, the handle returns to its own corner with ratio 0.
    const LONG left = (a.x < b.x ? a.x : b.x) - 2, right = (a.x < b.x ? b.x : a.x) + 2;
    const LONG top = (a.y < b.y ? a.y : b.y) - 2, bottom = (a.y < b.y ? b.y : a.y) + 2;
    if (foot.x >= left && foot.x <= right && foot.y >= top && foot.y <= bottom) {
        // Past the limit the handle is held at half the shortest side: for sides of 100 and 60 on
        // the long side, the factor is 60 / 100 / 2 = 0.3.
        if (r > 1) foot = DilateLine(k, other, shortest / Distance(a, b) / 2);
    } else {
        r = 0;
        foot = k;
    }
    if (ratio) *ratio = static_cast<float>(r < 1 ? r : 1);
    return foot;
}

// Both thirds are measured from their own end, so truncation is the same on both sides: from 0 to
// 100 the points are 33 and 67, not 33 and 66.
void GetLineControlPoints(POINT start, POINT* c1, POINT* c2, POINT end)
{
    if (c1) *c1 = POINT{start.x + (end.x - start.x) / 3, start.y + (end.y - start.y) / 3};
    if (c2) *c2 = POINT{end.x + (start.x - end.x) / 3, end.y + (start.y - end.y) / 3};
}

namespace {
int Sign(LONG v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}
} // namespace

// Returns 3 for a corner, 2 for a smooth node with unequal arms and 1 for one with nearly equal
// arms. A control point lying on the node makes it a corner.
int ClassifyNodeType(POINT a, POINT node, POINT b)
{
    if (Same(a, node) || Same(b, node)) return 3;
    const double s1 = a.x == node.x ? 0 : (double(a.y) - node.y) / (double(a.x) - node.x);
    const double s2 = node.x == b.x ? 0 : (double(node.y) - b.y) / (double(node.x) - b.x);
    if (std::fabs(s1 - s2) >= 0.0017453310241888004) return 3;
    // Upright arms were given slope 0 just like level ones, so the signs tell them apart: (0,0),
    // (10,0), (10,10) passes the slope test but is a corner. The signs also catch arms that fold
    // back on each other.
    if (Sign(a.y - node.y) != Sign(node.y - b.y) || Sign(a.x - node.x) != Sign(node.x - b.x)) return 3;
    // Arms of 1000 and 1300 differ by 300 and give 1; arms of 1000 and 1500 give 2.
    return std::fabs(Distance(a, node) - Distance(node, b)) >= 396 ? 2 : 1;
}

void ApplyNodeType(int type, POINT a, POINT node, POINT b, POINT* outA, POINT* outB)
{
    POINT ra = a, rb = b;
    const bool aOn = Same(a, node), bOn = Same(b, node);
    if (aOn && bOn) {
        if (outA) *outA = ra;
        if (outB) *outB = rb;
        return;
    }
    // A control point on the node is replaced by the mirror image of the other: with the node at
    // (10,10) and b at (16,10), a becomes (4,10). For types other than 1 and 2 this is the final
    // result.
    if (aOn) ra = POINT{2 * node.x - b.x, 2 * node.y - b.y};
    if (bOn) rb = POINT{2 * node.x - a.x, 2 * node.y - a.y};
    if (type == 1 || type == 2) {
        const double la = Distance(a, node), lb = Distance(b, node);
        // Both arms are laid through the node parallel to the line from a to b, which puts them on
        // one straight line. They are then scaled back to their earlier lengths, because the shift
        // gave both the length of a to b.
        ra = POINT{node.x + (a.x - b.x), node.y + (a.y - b.y)};
        rb = POINT{node.x + (b.x - a.x), node.y + (b.y - a.y)};
        const double da = Distance(ra, node), db = Distance(rb, node);
        ra = DilateLine(node, ra, double(float(da > 0 ? la / da : 0)));
        rb = DilateLine(node, rb, double(float(db > 0 ? lb / db : 0)));
        if (type == 1) {
            // Type 1 also evens out the arms: lengths 100 and 300 have the mean 200 and are scaled
            // by 2 and 2/3.
            const double mean = (la + lb) / 2;
            ra = DilateLine(node, ra, la > 0 ? mean / la : 0);
            rb = DilateLine(node, rb, lb > 0 ? mean / lb : 0);
        }
    }
    if (outA) *outA = ra;
    if (outB) *outB = rb;
}

// Gives the far control point while its partner is dragged: type 1 mirrors it fully, type 2 keeps
// its own length, others leave it alone. With the node at (0,0), dragged at (30,40) and an
// opposite arm of 100, type 2 scales (-30,-40) by 100/50.
POINT GetOppositeControlPoint(int type, POINT opposite, POINT node, POINT dragged)
{
    const POINT mirrored{2 * node.x - dragged.x, 2 * node.y - dragged.y};
    if (type == 1) return mirrored;
    if (type == 2) {
        const double length = Distance(dragged, node);
        return DilateLine(node, mirrored, length > 0 ? Distance(opposite, node) / length : 0);
    }
    return opposite;
}

// First stays at index 0 and opposite at index 2, whichever way the diagonal runs; a drag up or to
// the left therefore yields a mirrored corner order.
void UprightFrame(POINT first, POINT opposite, POINT out[4])
{
    out[0] = first;
    out[1] = POINT{opposite.x, first.y};
    out[2] = opposite;
    out[3] = POINT{first.x, opposite.y};
}
