// Blend generation: point correspondence between two outlines, interpolation
// of shapes, pens and fills, path and turn, and the blend hit test.
#include "kmf/internal/geometry/blend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "kmf/internal/geometry/bezier_edit.h"
#include "kmf/internal/geometry/geom_round.h"
#include "kmf/internal/geometry/mppl_bounds.h"
#include "kmf/internal/geometry/path_measure.h"
#include "kmf/internal/geometry/poly_flatten.h"
#include "kmf/internal/geometry/mega_ppline.h"

using kmf::geom::Round;

// ---------------------------------------------------------------------------
// Ramp

const tagFILLSTOP* GetFillStops(const tagMORFILLSTYLEDATA* fill, int* count)
{
    if (count) *count = 0;
    if (!fill || !count || fill->nType < FILL_LINEAR || fill->nType > FILL_CONTOUR) return nullptr;
    // Held in 64 bits so that the comparisons and the subtraction below cannot wrap on large
    // unsigned sizes.
    const std::int64_t size = fill->cbSize, at = fill->gradient.dwStops;
    // The stops are addressed by a byte offset from the start of the fill. It has to lie behind
    // the head, on a 4-byte boundary and within cbSize.
    if (fill->gradient.nStops <= 0 || at < static_cast<std::int64_t>(sizeof(tagMORFILLSTYLEDATA)) || at % 4 != 0 ||
        at > size)
        return nullptr;
    // Whole stops that fit between the offset and the end of the block. If nStops says 5 but only
    // 3 fit, the count is 3, and it is capped at kMaxBlendStops too.
    const std::int64_t room = (size - at) / static_cast<std::int64_t>(sizeof(tagFILLSTOP));
    *count = static_cast<int>(std::min<std::int64_t>({fill->gradient.nStops, room, kMaxBlendStops}));
    if (*count == 0) return nullptr;
    return reinterpret_cast<const tagFILLSTOP*>(reinterpret_cast<const BYTE*>(fill) + at);
}

void MixGradientStops(const CGradientRamp* a, const CGradientRamp* b, tagFILLSTOP* stops, int count, float t)
{
    if (!a || !b || !stops) return;
    // The positions stay as they are and only the colours are rewritten, so the same array can be
    // used again for every step.
    for (int i = 0; i < count; ++i) {
        const float p = stops[i].fPosition;
        const COLORREF ca = a->GetColorAt(p, 0, nullptr), cb = b->GetColorAt(p, 0, nullptr);
        DWORD v = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            // Each colour byte is mixed by itself: 100 in one ramp and 200 in the other give 125
            // at t = 0.25. The top byte of the result stays 0.
            const double x = (1.0 - t) * ((ca >> shift) & 0xFF) + static_cast<double>(t) * ((cb >> shift) & 0xFF);
            v |= static_cast<DWORD>(Round(x) & 0xFF) << shift;
        }
        stops[i].color.crValue = v;
    }
}

// ---------------------------------------------------------------------------
// Line helpers

int GetLineOrientation(const tagMEGAPLINE* line)
{
    if (!line || !line->lpPoints || line->nPoints <= 0) return 0;
    // Sums the cross products of neighbouring points, which gives twice the signed area. The
    // products are made in double because those of large coordinates would overflow a LONG.
    double s = 0;
    const int n = line->nPoints;
    for (int i = 0; i < n; ++i) {
        const POINT& p = line->lpPoints[i];
        // The index wraps, so an open line is measured as if it were closed. Control points count
        // as corners.
        const POINT& q = line->lpPoints[(i + 1) % n];
        s += static_cast<double>(p.x) * q.y - static_cast<double>(p.y) * q.x;
    }
    // The points (0,0), (10,0), (10,10), (0,10) sum to 200 and give -1; the opposite order gives
    // 1, and a line without area gives 0.
    return s > 0 ? -1 : s < 0 ? 1 : 0;
}

void OrientLine(tagMEGAPLINE* line, int orientation)
{
    // Reversal changes the sign of the area, so one pass is enough to get from 1 to -1 or back.
    if (line && GetLineOrientation(line) != orientation) ReverseLine(line);
}

void ReverseLine(tagMEGAPLINE* line)
{
    if (!line || !line->lpPoints || !line->lpTypes || line->nPoints < 2) return;
    const int n = line->nPoints;
    std::reverse(line->lpPoints, line->lpPoints + n);
    // A type describes the segment that starts at its point, so the last entry, the end mark,
    // keeps its place while the others turn round.
    std::reverse(line->lpTypes, line->lpTypes + n - 1);
    for (int i = 0; i < n; ++i)
        if (line->lpTypes[i] == MPT_BEZIER && i >= 2) {
            // After the reversal a cubic's types stand backwards. BEZIER, CONTROL1, CONTROL2,
            // LINE, END has become LINE, CONTROL2, CONTROL1, BEZIER, END, and the two writes make
            // it LINE, BEZIER, CONTROL1, CONTROL2, END.
            line->lpTypes[i - 2] = MPT_BEZIER;
            line->lpTypes[i] = MPT_CONTROL2;
        }
}

tagMEGAPLINE* RestartClosedLineAt(const tagMEGAPLINE* line, const tagPOINT* p)
{
    // Returns a new line that the caller owns, or null when the line is open or no usable vertex
    // lies near the point. The source line is not changed.
    if (!line || !p || !line->bClosed || !line->lpPoints || !line->lpTypes || line->nPoints < 2) return nullptr;
    const int n = line->nPoints;
    int k = -1;
    for (int i = 0; i < n && k < 0; ++i) {
        const INT t = line->lpTypes[i];
        // Only points that start a segment qualify, since a line cannot begin at a control point.
        // The first one within 100 units on both axes is taken, with the differences made in 64
        // bits.
        if ((t == MPT_LINE || t == MPT_BEZIER) && std::llabs(std::int64_t{line->lpPoints[i].x} - p->x) <= 100 &&
            std::llabs(std::int64_t{line->lpPoints[i].y} - p->y) <= 100)
            k = i;
    }
    if (k < 0 || k > n - 2) return nullptr;
    tagMEGAPLINE* out =
        new tagMEGAPLINE{new POINT[static_cast<size_t>(n) + 1], new INT[static_cast<size_t>(n) + 1], 0, 1};
    int w = 0;
    // The last point of a closed line repeats the first, so it is left out here and the new start
    // is repeated at the end instead. A B C A restarted at B becomes B C A B.
    for (int i = k; i <= n - 2; ++i, ++w) {
        out->lpPoints[w] = line->lpPoints[i];
        out->lpTypes[w] = line->lpTypes[i];
    }
    for (int i = 0; i < k; ++i, ++w) {
        out->lpPoints[w] = line->lpPoints[i];
        out->lpTypes[w] = line->lpTypes[i];
    }
    out->lpPoints[w] = line->lpPoints[k];
    out->lpTypes[w] = MPT_END;
    out->nPoints = w + 1;
    return out;
}

int CountLineSegments(const tagMEGAPLINE* line)
{
    if (!line || !line->lpTypes) return 0;
    int count = 0;
    for (int i = 0; i < line->nPoints;) {
        const INT t = line->lpTypes[i];
        if (t == MPT_END) break;
        ++count;
        // Steps from one segment's start to the next: a cubic has two control points behind its
        // start, a quadratic one. BEZIER, CONTROL1, CONTROL2, LINE, END therefore counts 2.
        i += t == MPT_BEZIER ? 3 : t == MPT_QBEZIER ? 2 : 1;
    }
    return count;
}

tagPOINT GetMPPLineBoxCentre(const tagMEGAPPLINE* m)
{
    // The answer for a shape without points; a caller has to compare with it before using the
    // centre as a real place.
    tagPOINT none{2147483647, 2147483647};
    if (!m || !m->lpLines) return none;
    bool any = false;
    LONG x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (int i = 0; i < m->nLines; ++i) {
        const tagMEGAPLINE& l = m->lpLines[i];
        for (int k = 0; l.lpPoints && k < l.nPoints; ++k) {
            // Control points are included, so the box can be larger than the drawn curve.
            const POINT& p = l.lpPoints[k];
            if (!any) {
                x0 = x1 = p.x;
                y0 = y1 = p.y;
                any = true;
            }
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    if (!any) return none;
    // Added in 64 bits because the sum of two large coordinates can exceed a LONG.
    return tagPOINT{static_cast<LONG>((std::int64_t{x0} + x1) / 2), static_cast<LONG>((std::int64_t{y0} + y1) / 2)};
}

void RotateMPPLineAbout(tagMEGAPPLINE* m, float angle, const tagPOINT* c)
{
    if (!m || !c || !m->lpLines) return;
    // The angle is in radians. A positive quarter turn takes the offset (10, 0) to (0, -10).
    const float cs = std::cos(angle), sn = std::sin(angle);
    for (int i = 0; i < m->nLines; ++i) {
        tagMEGAPLINE& l = m->lpLines[i];
        for (int k = 0; l.lpPoints && k < l.nPoints; ++k) {
            // Both differences are taken before either coordinate is written, because the new y
            // still needs the old x.
            const double dx = static_cast<double>(l.lpPoints[k].x) - c->x,
                         dy = static_cast<double>(l.lpPoints[k].y) - c->y;
            l.lpPoints[k].x = c->x + Round(dx * cs + dy * sn);
            l.lpPoints[k].y = c->y + Round(dy * cs - dx * sn);
        }
    }
}

void OffsetMPPLine(tagMEGAPPLINE* m, const tagPOINT* d)
{
    if (!m || !d || !m->lpLines) return;
    for (int i = 0; i < m->nLines; ++i) {
        tagMEGAPLINE& l = m->lpLines[i];
        for (int k = 0; l.lpPoints && k < l.nPoints; ++k) {
            l.lpPoints[k].x += d->x;
            l.lpPoints[k].y += d->y;
        }
    }
}

// ---------------------------------------------------------------------------
// The generator

namespace {

struct MpplDeleter {
    void operator()(tagMEGAPPLINE* m) const { Delete(m); }
};
using MpplPtr = std::unique_ptr<tagMEGAPPLINE, MpplDeleter>;

// Points and types are parallel arrays. Add extends both together, so one index serves for the
// two.
struct PointList {
    std::vector<POINT> pts;
    std::vector<INT> types;
    void Add(POINT p, INT t)
    {
        pts.push_back(p);
        types.push_back(t);
    }
};

POINT Lerp(const POINT& p, const POINT& q, double f)
{
    // The difference is made in double, so points far apart do not overflow, and f = 0 gives
    // exactly p.
    return POINT{p.x + Round((static_cast<double>(q.x) - p.x) * f), p.y + Round((static_cast<double>(q.y) - p.y) * f)};
}

// Quadratic segments of the older stored curves become cubic ones.
void QuadraticsToCubics(tagMEGAPLINE& l)
{
    bool any = false;
    for (int k = 0; k < l.nPoints; ++k) any = any || l.lpTypes[k] == MPT_QBEZIER;
    // A line without quadratics keeps its arrays; only a converted line gets new ones.
    if (!any) return;
    PointList out;
    for (int k = 0; k < l.nPoints;) {
        if (l.lpTypes[k] == MPT_QBEZIER && k + 2 < l.nPoints) {
            const POINT& p0 = l.lpPoints[k];
            const POINT& p1 = l.lpPoints[k + 1];
            const POINT& p2 = l.lpPoints[k + 2];
            // The same curve as a cubic has its controls two thirds of the way from each end to
            // the quadratic's control. (0,0), (30,60), (60,0) gives the controls (20,40) and
            // (40,40).
            out.Add(p0, MPT_BEZIER);
            out.Add(Lerp(p0, p1, 2.0 / 3.0), MPT_CONTROL1);
            out.Add(Lerp(p2, p1, 2.0 / 3.0), MPT_CONTROL2);
            // The end point is not consumed, because it starts the next segment and is added there
            // with its own type.
            k += 2;
        } else {
            // A quadratic cut short by the end of the line, or a stray control point, becomes a
            // straight point, so no quadratic type is left for the later steps.
            out.Add(l.lpPoints[k],
                    l.lpTypes[k] == MPT_QBEZIER || l.lpTypes[k] == MPT_QCONTROL ? MPT_LINE : l.lpTypes[k]);
            ++k;
        }
    }
    // The old arrays can go only now, since the loop above was still reading its points from them.
    Delete(l);
    l.nPoints = static_cast<INT>(out.pts.size());
    l.lpPoints = new POINT[out.pts.size()];
    l.lpTypes = new INT[out.pts.size()];
    std::copy(out.pts.begin(), out.pts.end(), l.lpPoints);
    std::copy(out.types.begin(), out.types.end(), l.lpTypes);
}

// A copy of the line in which segment k is cut cuts(k) times.
template <class Cuts>
PointList Equalise(const tagMEGAPLINE& l, Cuts cuts)
{
    PointList out;
    int seg = 0;
    for (int k = 0; k < l.nPoints;) {
        const INT t = l.lpTypes[k];
        // The last point closes the list with an end mark whatever its type was, which Pair looks
        // for.
        if (t == MPT_END || k + 1 >= l.nPoints) {
            out.Add(l.lpPoints[k], MPT_END);
            break;
        }
        // Segments are numbered in the order in which CountLineSegments counts them, so the cuts
        // worked out from its result fall on the intended segments.
        const int n = cuts(seg++);
        if (t == MPT_BEZIER && k + 3 < l.nPoints) {
            if (n > 0) {
                // n cuts give n + 1 pieces that share their end points, so each piece adds its
                // start and two controls and leaves its end to the next one.
                std::unique_ptr<tagPOINT[]> pieces(SubdivideBezier(&l.lpPoints[k], n));
                for (int j = 0; j <= n && pieces; ++j) {
                    out.Add(pieces[3 * j], MPT_BEZIER);
                    out.Add(pieces[3 * j + 1], MPT_CONTROL1);
                    out.Add(pieces[3 * j + 2], MPT_CONTROL2);
                }
            } else {
                out.Add(l.lpPoints[k], MPT_BEZIER);
                out.Add(l.lpPoints[k + 1], MPT_CONTROL1);
                out.Add(l.lpPoints[k + 2], MPT_CONTROL2);
            }
            k += 3;
        } else {
            const POINT& p = l.lpPoints[k];
            const POINT& q = l.lpPoints[k + 1];
            // One cut from (0,0) to (10,0) adds (0,0) and (5,0); the end (10,0) comes with the
            // next segment or the end mark.
            for (int j = 0; j <= n; ++j) out.Add(Lerp(p, q, static_cast<double>(j) / (n + 1)), MPT_LINE);
            k += 1;
        }
    }
    return out;
}

// Walks two lines of equal segment counts together so that both sides get
// the same point types.
void Pair(const PointList& a, const PointList& b, PointList& oa, PointList& ob)
{
    size_t i = 0, j = 0;
    // Writes a straight segment as a cubic with its controls at the thirds: from (0,0) to (30,0)
    // they are (10,0) and (20,0). It draws the same line but can be matched point by point with a
    // curve.
    auto straightAsCubic = [](const PointList& s, size_t k, PointList& o) {
        const POINT& p = s.pts[k];
        const POINT& q = s.pts[k + 1];
        const double dx = (static_cast<double>(q.x) - p.x) / 3.0, dy = (static_cast<double>(q.y) - p.y) / 3.0;
        o.Add(p, MPT_BEZIER);
        o.Add(POINT{p.x + Round(dx), p.y + Round(dy)}, MPT_CONTROL1);
        o.Add(POINT{p.x + Round(2 * dx), p.y + Round(2 * dy)}, MPT_CONTROL2);
    };
    auto cubic = [](const PointList& s, size_t k, PointList& o) {
        for (size_t d = 0; d < 3; ++d) o.Add(s.pts[k + d], d == 0 ? MPT_BEZIER : d == 1 ? MPT_CONTROL1 : MPT_CONTROL2);
    };
    while (i < a.pts.size() && j < b.pts.size()) {
        const INT ta = a.types[i], tb = b.types[j];
        // Both outputs end together as soon as either input does. Every branch adds equally many
        // points to each side, and InterpolateShape relies on that when it uses one index for
        // both.
        if (ta == MPT_END || tb == MPT_END || i + 1 >= a.pts.size() || j + 1 >= b.pts.size()) {
            oa.Add(a.pts.back(), MPT_END);
            ob.Add(b.pts.back(), MPT_END);
            return;
        }
        const bool ca = ta == MPT_BEZIER && i + 3 < a.pts.size();
        const bool cb = tb == MPT_BEZIER && j + 3 < b.pts.size();
        if (ca && cb) {
            cubic(a, i, oa);
            cubic(b, j, ob);
        } else if (ca) {
            cubic(a, i, oa);
            straightAsCubic(b, j, ob);
        } else if (cb) {
            straightAsCubic(a, i, oa);
            cubic(b, j, ob);
        } else {
            oa.Add(a.pts[i], MPT_LINE);
            ob.Add(b.pts[j], MPT_LINE);
        }
        // The inputs advance separately: against a straight segment, a cubic uses up three points
        // and the other side just one.
        i += ca ? 3 : 1;
        j += cb ? 3 : 1;
    }
    oa.Add(a.pts.back(), MPT_END);
    ob.Add(b.pts.back(), MPT_END);
}

bool HasClosedLine(const tagMEGAPPLINE* m)
{
    for (int i = 0; m && i < m->nLines; ++i)
        if (m->lpLines[i].bClosed) return true;
    return false;
}

bool IsGradient(INT type)
{
    // A range test, so it depends on the gradient types being numbered without other types between
    // FILL_LINEAR and FILL_CONTOUR. GetFillStops uses the same range.
    return type >= FILL_LINEAR && type <= FILL_CONTOUR;
}

BYTE Channel(DWORD c, int shift)
{
    return static_cast<BYTE>((c >> shift) & 0xFF);
}

// The path's first line as a polygon with its segment lengths.
struct BlendPath {
    // Owned here and freed by the destructor, which is why copying is ruled out. Fewer than two
    // points mean that there is no path to follow.
    POLYGON poly{nullptr, 0};
    std::unique_ptr<float[]> lengths;
    float length = 0;
    BlendPath() = default;
    BlendPath(const BlendPath&) = delete;
    BlendPath& operator=(const BlendPath&) = delete;
    ~BlendPath() { Delete(poly); }
};

void LoadPath(const tagMEGAPPLINE* path, BlendPath& out)
{
    if (path && path->lpLines && path->nLines > 0) out.poly = MEGAPLINEToPOLYGON(&path->lpLines[0]);
    // Leaves lengths null, which PlaceShape checks before it looks for a place on the path.
    if (out.poly.nPoints < 2) return;
    out.lengths.reset(GetSegmentLengths(out.poly.lpPoints, out.poly.nPoints));
    for (int i = 0; i + 1 < out.poly.nPoints; ++i) out.length += out.lengths[static_cast<size_t>(i)];
}

// The copies of both outlines made comparable: cubic segments only, every
// line turned one way, closed lines starting at their top-most (then
// left-most) vertex.
void NormaliseOutline(tagMEGAPPLINE* m)
{
    for (int i = 0; i < m->nLines; ++i) {
        // Quadratics go first, because ReverseLine puts only the types of cubic segments back in
        // order.
        QuadraticsToCubics(m->lpLines[i]);
        // Points are later matched by index. Outlines running opposite ways would pass through
        // themselves on the way from one to the other.
        OrientLine(&m->lpLines[i], 1);
    }
    for (int i = 0; i < m->nLines; ++i) {
        tagMEGAPLINE& l = m->lpLines[i];
        if (!l.bClosed) continue;
        // A common starting corner keeps closed shapes from twisting during the blend. The strict
        // comparison keeps the earlier of two equal vertices.
        int best = 0;
        for (int k = 1; k < l.nPoints; ++k) {
            if (l.lpTypes[k] != MPT_LINE && l.lpTypes[k] != MPT_BEZIER) continue;
            const POINT& p = l.lpPoints[k];
            const POINT& b = l.lpPoints[best];
            if (p.y < b.y || (p.y == b.y && p.x < b.x)) best = k;
        }
        const POINT at = l.lpPoints[best];
        if (tagMEGAPLINE* r = RestartClosedLineAt(&l, &at)) {
            Delete(l);
            // The new arrays pass to the line in place, so only the emptied holder is deleted.
            l = *r;
            delete r;
        }
    }
}

// The paired points of both outlines, line by line, and the intermediate
// shape rewritten at every step (its lines point into its own arrays, so it
// stays where it was made).
struct BlendShapes {
    int lines = 0;
    std::vector<PointList> from, to;
    std::vector<INT> closed;
    // These lines own nothing: their points lie in shapePoints and their types in from. Neither
    // may be resized once PairOutlines has set the pointers.
    std::vector<tagMEGAPLINE> shapeLines;
    std::vector<std::vector<POINT>> shapePoints;
    tagMEGAPPLINE shape{nullptr, 0};
    BlendShapes() = default;
    BlendShapes(const BlendShapes&) = delete;
    BlendShapes& operator=(const BlendShapes&) = delete;
};

// Line correspondence, equalised segment counts and paired segments.
void PairOutlines(const tagMEGAPPLINE* s, const tagMEGAPPLINE* e, BlendShapes& out)
{
    const int m = std::max(s->nLines, e->nLines);
    out.lines = m;
    out.from.resize(static_cast<size_t>(m));
    out.to.resize(static_cast<size_t>(m));
    out.closed.resize(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        // Surplus lines are paired with the last line of the shape that has fewer. With three
        // lines against one, all three blend with that single line.
        const tagMEGAPLINE& ls = s->lpLines[std::min(i, s->nLines - 1)];
        const tagMEGAPLINE& le = e->lpLines[std::min(i, e->nLines - 1)];
        const int J = CountLineSegments(&ls), K = CountLineSegments(&le);
        // At least 1, so that a line without segments does not cause a division by zero below.
        const int f = std::max(J, K), sm = std::max(1, std::min(J, K));
        // Spreads the missing segments evenly, the remainder going to the first ones. For 3
        // against 8, q = 1 and r = 2, so the cuts are 2, 2, 1 and the pieces 3 + 3 + 2 = 8.
        const int q = (f - sm) / sm, r = (f - sm) % sm;
        auto cutsShort = [&](int k) { return J == K ? 0 : q + (k < r ? 1 : 0); };
        auto none = [](int) { return 0; };
        const PointList a = J < K ? Equalise(ls, cutsShort) : Equalise(ls, none);
        const PointList b = K < J ? Equalise(le, cutsShort) : Equalise(le, none);
        Pair(a, b, out.from[static_cast<size_t>(i)], out.to[static_cast<size_t>(i)]);
        // The step shape counts as closed only if both of its sources are.
        out.closed[static_cast<size_t>(i)] = ls.bClosed && le.bClosed ? 1 : 0;
    }
    out.shapeLines.resize(static_cast<size_t>(m));
    out.shapePoints.resize(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        const size_t k = static_cast<size_t>(i);
        out.shapePoints[k].resize(out.from[k].pts.size());
        // The pointers are taken after the arrays have their final size. The types of from serve
        // for both sides, because Pair gave them the same sequence.
        out.shapeLines[k] = tagMEGAPLINE{out.shapePoints[k].data(), out.from[k].types.data(),
                                         static_cast<INT>(out.from[k].pts.size()), out.closed[k]};
    }
    out.shape = tagMEGAPPLINE{out.shapeLines.data(), m};
}

void InterpolateShape(BlendShapes& shapes, float t)
{
    for (int i = 0; i < shapes.lines; ++i) {
        const size_t k = static_cast<size_t>(i);
        // Each step is worked out from the two unchanged outlines and not from the step before, so
        // rounding does not add up and the changes made by PlaceShape are overwritten.
        for (size_t j = 0; j < shapes.from[k].pts.size(); ++j) {
            const POINT& a = shapes.from[k].pts[j];
            const POINT& b = shapes.to[k].pts[j];
            shapes.shapePoints[k][j] = POINT{a.x + Round((static_cast<double>(b.x) - a.x) * t),
                                             a.y + Round((static_cast<double>(b.y) - a.y) * t)};
        }
    }
}

// Turned by its share of the rotation about its centre and moved to its
// place along the path.
void PlaceShape(tagMEGAPPLINE* shape, const BlendPath& path, float rotation, float t)
{
    // Measured before turning. The turn leaves this point in place, so the same centre also serves
    // for the move to the path.
    const tagPOINT c = GetMPPLineBoxCentre(shape);
    // Each shape gets its share of the whole turn: a rotation of 1.2 gives 0.3, 0.6 and 0.9 over
    // three steps.
    if (rotation != 0) RotateMPPLineAbout(shape, rotation * t, &c);
    if (path.poly.nPoints >= 2 && path.lengths) {
        // The place is found by distance and not by vertex number, so equal steps of t are equally
        // far apart along the path, however its points are spaced.
        const tagPOINT p =
            GetPointAtDistance(path.poly.lpPoints, path.poly.nPoints, path.lengths.get(), t * path.length);
        const tagPOINT off{p.x - c.x, p.y - c.y};
        OffsetMPPLine(shape, &off);
    }
}

// The step pen: the start pen with colour, width and nib moved toward the
// end pen's. None when the start shape has no pen.
struct BlendPen {
    bool present = false;
    // The pack and its data are copies that the steps rewrite, so the caller's start pen stays as
    // it was.
    tagPenStylePack pack{};
    tagMORPENSTYLEDATA data{};
    BYTE r0 = 0, g0 = 0, b0 = 0;
    INT w0 = 0;
    float angle0 = 0, aspect0 = 0;
    double dR = 0, dG = 0, dB = 0, dW = 0, dAngle = 0, dAspect = 0;
    BlendPen() = default;
    BlendPen(const BlendPen&) = delete;
    BlendPen& operator=(const BlendPen&) = delete;
};

void SetUpPen(const tagPenStylePack* startPen, const tagPenStylePack* endPen, BlendPen& pen)
{
    if (!startPen || !startPen->lpPenData || startPen->lpPenData->color.type == COLORTYPE_NOCOLOR) return;
    pen.present = true;
    pen.pack = *startPen;
    pen.data = *startPen->lpPenData;
    // The copied pack still pointed at the caller's data. Its pointer into this very object is
    // also why a BlendPen must not be copied.
    pen.pack.lpPenData = &pen.data;
    const tagMORPENSTYLEDATA& a = *startPen->lpPenData;
    pen.r0 = Channel(a.color.value, 0);
    pen.g0 = Channel(a.color.value, 8);
    pen.b0 = Channel(a.color.value, 16);
    pen.w0 = a.nWidth;
    pen.angle0 = a.fNibAngle;
    pen.aspect0 = a.fNibProportion;
    // Without a coloured end pen the differences stay 0, and the steps keep the start pen's
    // colour, width and nib.
    if (endPen && endPen->lpPenData && endPen->lpPenData->color.type != COLORTYPE_NOCOLOR) {
        const tagMORPENSTYLEDATA& b = *endPen->lpPenData;
        pen.dR = double(Channel(b.color.value, 0)) - pen.r0;
        pen.dG = double(Channel(b.color.value, 8)) - pen.g0;
        pen.dB = double(Channel(b.color.value, 16)) - pen.b0;
        pen.dW = double(b.nWidth) - pen.w0;
        pen.dAngle = double(b.fNibAngle) - pen.angle0;
        pen.dAspect = double(b.fNibProportion) - pen.aspect0;
    }
}

tagPenStylePack* StepPen(BlendPen& pen, float t)
{
    if (!pen.present) return nullptr;
    // The change is cut toward zero, not rounded: from 200 to 100 at one third it is -33, giving
    // 167.
    const DWORD r = static_cast<DWORD>(pen.r0 + static_cast<int>(pen.dR * t)) & 0xFF;
    const DWORD g = static_cast<DWORD>(pen.g0 + static_cast<int>(pen.dG * t)) & 0xFF;
    const DWORD b = static_cast<DWORD>(pen.b0 + static_cast<int>(pen.dB * t)) & 0xFF;
    pen.data.color.value = r | g << 8 | b << 16;
    pen.data.color.type = COLORTYPE_RGB;
    pen.data.nWidth = pen.w0 + Round(pen.dW * t);
    pen.data.fNibAngle = static_cast<float>(pen.angle0 + pen.dAngle * t);
    pen.data.fNibProportion = static_cast<float>(pen.aspect0 + pen.dAspect * t);
    // The same pack is handed out at every step, so a callback that wants to keep a pen has to
    // copy it.
    return &pen.pack;
}

// The step fill: none, the start fill throughout, a gradient whose stops mix
// both ramps, or a solid colour along the colour sequence; gradient centre,
// angle and edge move from the start fill's toward the end fill's.
struct BlendFill {
    enum class Mode { None, Fixed, Gradient, Solid } mode = Mode::None;
    tagFillStylePack pack{};
    // Null in mode None, the caller's own start pack in mode Fixed, and otherwise this object's
    // pack, whose data lies in block.
    tagFillStylePack* step = nullptr;
    // A head and, for gradients, the merged stops; on the heap, its size
    // bounded by the stop counts of the two ramps.
    std::vector<BYTE> block;
    CGradientRamp rampA, rampB, solidRamp;
    int mergedCount = 0;
    bool geometry = false;
    float cx0 = 0, cy0 = 0, ang0 = 0, dCx = 0, dCy = 0, dAng = 0;
    INT edge0 = 0;
    double dEdge = 0;
    BlendFill() = default;
    BlendFill(const BlendFill&) = delete;
    BlendFill& operator=(const BlendFill&) = delete;
    // The head lies at the front of the block and the stops directly behind it. The step pack
    // points into the block, so its size must not change after the set-up.
    tagMORFILLSTYLEDATA* head() { return reinterpret_cast<tagMORFILLSTYLEDATA*>(block.data()); }
    tagFILLSTOP* stops() { return reinterpret_cast<tagFILLSTOP*>(block.data() + sizeof(tagMORFILLSTYLEDATA)); }
};

// Every stop position of both ramps once, ascending, up to 1.
std::vector<float> MergedStopPositions(const CGradientRamp& rampA, const CGradientRamp& rampB)
{
    std::vector<float> merged;
    const CGradientRamp::Stop* sa = rampA.GetStops();
    const CGradientRamp::Stop* sb = rampB.GetStops();
    const int na = rampA.GetCount(), nb = rampB.GetCount();
    int ia = 0, ib = 0;
    // Two empty ramps still give a usable gradient with a stop at each end.
    if (na <= 0 && nb <= 0) return {0.0f, 1.0f};
    float p = na > 0 ? sa[0].fPosition : sb[0].fPosition;
    merged.push_back(p);
    // Merges the two ascending lists and passes over positions already taken. 0, 0.5, 1 and 0,
    // 0.25, 1 give 0, 0.25, 0.5, 1.
    while (p != 1.0f && merged.size() < static_cast<size_t>(na + nb)) {
        while (ia < na && sa[ia].fPosition <= p) ++ia;
        while (ib < nb && sb[ib].fPosition <= p) ++ib;
        if (ia >= na && ib >= nb) break;
        if (ib < nb && (ia >= na || sb[ib].fPosition <= sa[ia].fPosition))
            p = sb[ib++].fPosition;
        else
            p = sa[ia++].fPosition;
        merged.push_back(p);
    }
    return merged;
}

void SetUpGradientFill(const tagMORFILLSTYLEDATA* fs, const tagMORFILLSTYLEDATA* fe, bool gs,
                       tagFillStylePack* startFill, BlendFill& fill)
{
    fill.mode = BlendFill::Mode::Gradient;
    auto rampOf = [](const tagMORFILLSTYLEDATA* f, CGradientRamp& r) {
        if (IsGradient(f->nType)) {
            r.InitFromFillData(f);
        } else {
            // A solid fill becomes a ramp of one colour throughout, so that a gradient can blend
            // with it by the same mixing of stops.
            r.AddStop(0.0f, f->solid.crValue);
            r.AddStop(1.0f, f->solid.crValue);
        }
    };
    rampOf(fs, fill.rampA);
    rampOf(fe, fill.rampB);
    const std::vector<float> merged = MergedStopPositions(fill.rampA, fill.rampB);
    fill.mergedCount = static_cast<int>(merged.size());
    fill.block.assign(sizeof(tagMORFILLSTYLEDATA) + sizeof(tagFILLSTOP) * merged.size(), 0);
    // Only the head is copied, from the start fill if that is the gradient. Size, stop count and
    // offset then have to be set anew, because they described the source's own block.
    std::memcpy(fill.block.data(), gs ? fs : fe, sizeof(tagMORFILLSTYLEDATA));
    fill.head()->cbSize = static_cast<DWORD>(fill.block.size());
    fill.head()->gradient.nStops = fill.mergedCount;
    fill.head()->gradient.dwStops = sizeof(tagMORFILLSTYLEDATA);
    // Only the positions are final here. StepFill mixes the colours in before each step shape goes
    // out.
    for (int k = 0; k < fill.mergedCount; ++k)
        fill.stops()[k] = tagFILLSTOP{tagFILLCOLOR{COLORTYPE_RGB, 0, 0}, merged[size_t(k)]};
    fill.pack = tagFillStylePack{fill.head(), startFill->wImage};
    fill.step = &fill.pack;
}

void SetUpSolidFill(const tagMORFILLSTYLEDATA* fs, const tagMORFILLSTYLEDATA* fe, tagFillStylePack* startFill,
                    const tagFILLSTOP* colors, int colorCount, BlendFill& fill)
{
    fill.mode = BlendFill::Mode::Solid;
    fill.block.assign(sizeof(tagMORFILLSTYLEDATA), 0);
    std::memcpy(fill.block.data(), fs, sizeof(tagMORFILLSTYLEDATA));
    fill.head()->cbSize = sizeof(tagMORFILLSTYLEDATA);
    // A given colour sequence takes the place of both fills' colours for the steps in between;
    // without one the ramp runs from the start colour to the end colour.
    if (colors && colorCount > 0) {
        for (int k = 0; k < std::min(colorCount, kMaxBlendStops); ++k)
            fill.solidRamp.AddStop(colors[k].fPosition, colors[k].color.crValue);
    } else {
        fill.solidRamp.AddStop(0.0f, fs->solid.crValue);
        fill.solidRamp.AddStop(1.0f, fe->solid.crValue);
    }
    fill.pack = *startFill;
    fill.pack.lpFillData = fill.head();
    fill.step = &fill.pack;
}

// A fill only when both outlines have closed lines.
void SetUpFill(tagFillStylePack* startFill, tagFillStylePack* endFill, bool closedLines, const tagFILLSTOP* colors,
               int colorCount, BlendFill& fill)
{
    const tagMORFILLSTYLEDATA* fs = startFill ? startFill->lpFillData : nullptr;
    const tagMORFILLSTYLEDATA* fe = endFill ? endFill->lpFillData : nullptr;
    // Leaves the mode at None, so the step shapes go out without a fill. The start and end shapes
    // still go out with their own.
    if (!fs || fs->nType == FILL_NONE || !closedLines) return;
    const bool gs = IsGradient(fs->nType), ge = fe && IsGradient(fe->nType);
    if (gs || ge) {
        // If only one side is a gradient, its centre, angle and edge are used and the differences
        // stay 0, so they hold still while the colours change.
        const tagMORFILLSTYLEDATA* g = gs ? fs : fe;
        fill.geometry = true;
        fill.cx0 = g->gradient.fCenterX;
        fill.cy0 = g->gradient.fCenterY;
        fill.ang0 = g->gradient.fAngle;
        fill.edge0 = g->gradient.nSteps;
        if (gs && ge) {
            fill.dCx = fe->gradient.fCenterX - fill.cx0;
            fill.dCy = fe->gradient.fCenterY - fill.cy0;
            fill.dAng = fe->gradient.fAngle - fill.ang0;
            fill.dEdge = double(fe->gradient.nSteps) - fill.edge0;
        }
    }
    // Comes before the gradient case, so a gradient blending toward a bitmap or toward no fill is
    // kept as it is, with its geometry switched off.
    if (!fe || fe->nType == FILL_NONE || fe->nType == FILL_BITMAP || fs->nType == FILL_BITMAP) {
        // Nothing to blend toward (or from a bitmap): the start fill throughout.
        fill.mode = BlendFill::Mode::Fixed;
        fill.step = startFill;
        fill.geometry = false;
    } else if (gs || ge) {
        SetUpGradientFill(fs, fe, gs, startFill, fill);
    } else {
        SetUpSolidFill(fs, fe, startFill, colors, colorCount, fill);
    }
}

tagFillStylePack* StepFill(BlendFill& fill, float t)
{
    // The other two modes need no work: step is null or the caller's own start fill.
    if (fill.mode == BlendFill::Mode::Gradient || fill.mode == BlendFill::Mode::Solid) {
        tagMORFILLSTYLEDATA* h = fill.head();
        if (fill.geometry) {
            h->gradient.fCenterX = fill.cx0 + fill.dCx * t;
            h->gradient.fCenterY = fill.cy0 + fill.dCy * t;
            h->gradient.fAngle = fill.ang0 + fill.dAng * t;
            h->gradient.nSteps = fill.edge0 + Round(fill.dEdge * t);
        }
        if (fill.mode == BlendFill::Mode::Gradient)
            MixGradientStops(&fill.rampA, &fill.rampB, fill.stops(), fill.mergedCount, t);
        else
            h->solid.crValue = fill.solidRamp.GetColorAt(t, 0, nullptr);
    }
    return fill.step;
}

} // namespace

void GenerateBlendSteps(tagMEGAPPLINE* start, tagMEGAPPLINE* end, tagMEGAPPLINE* path, tagFillStylePack* startFill,
                        tagFillStylePack* endFill, tagPenStylePack* startPen, tagPenStylePack* endPen, int steps,
                        float rotation, const tagFILLSTOP* colors, int colorCount, BLENDSTEPCALLBACK callback,
                        void* user)
{
    // The callback gets the start shape, then the steps in order, then the end shape. The first
    // and last are the caller's own outlines, not the normalised copies.
    if (!callback || !start || !end) return;
    if (steps < 0) steps = 0;

    BlendPath bpath;
    LoadPath(path, bpath);

    // Normalising changes points, directions and starting corners, so it is done on copies.
    MpplPtr s(DuplicateMEGAPPLINE(start)), e(DuplicateMEGAPPLINE(end));
    // Without lines on both sides there is nothing to pair, so only the two given shapes are
    // reported.
    if (!s || !e || s->nLines == 0 || e->nLines == 0) {
        callback(start, startFill, startPen, user);
        callback(end, endFill, endPen, user);
        return;
    }
    NormaliseOutline(s.get());
    NormaliseOutline(e.get());

    BlendShapes shapes;
    PairOutlines(s.get(), e.get(), shapes);
    BlendPen pen;
    SetUpPen(startPen, endPen, pen);
    BlendFill fill;
    SetUpFill(startFill, endFill, HasClosedLine(s.get()) && HasClosedLine(e.get()), colors, colorCount, fill);

    callback(start, startFill, startPen, user);
    // A path counts here from three points on. Otherwise, if there is no turn either, the
    // interpolated points already carry the shape from start to end.
    const bool moves = bpath.poly.nPoints > 2 || rotation != 0;
    // Divided by steps + 1 because start and end lie outside the loop: three steps are placed at t
    // = 0.25, 0.5 and 0.75.
    const float d = 1.0f / static_cast<float>(steps + 1);
    float t = d;
    for (int step = 0; step < steps; ++step, t += d) {
        tagPenStylePack* stepPen = StepPen(pen, t);
        tagFillStylePack* stepFill = StepFill(fill, t);
        // Has to come before PlaceShape, which measures and moves the points written here.
        InterpolateShape(shapes, t);
        if (moves) PlaceShape(&shapes.shape, bpath, rotation, t);
        // A return of 0 ends the steps. What the callback returns for the start and end shapes is
        // not looked at.
        if (callback(&shapes.shape, stepFill, stepPen, user) == 0) break;
    }
    // The end shape, also after an early end.
    callback(end, endFill, endPen, user);
}

// ---------------------------------------------------------------------------
// Hit test

int BlendHitTestCallback(tagMEGAPPLINE* shape, tagFillStylePack* fill, tagPenStylePack* pen, void* user)
{
    auto* rec = static_cast<tagBLENDHITTEST*>(user);
    if (!rec || !rec->lpPoint) return 0;
    // The generator goes on to call with the end shape after a stop, and does not stop on a hit in
    // the start shape, so the first hit has to be protected from later calls.
    if (rec->bHit) return 0;
    if (!shape) return 1;
    MSPPOLY polys{nullptr, nullptr, 0};
    MegaPPLineToMSPPOLY(&polys, shape);
    int code = 0;
    const int width = pen && pen->lpPenData ? pen->lpPenData->nWidth : 0;
    // The outline is tested before the inside, so it wins where both apply. Half the pen's width
    // is added to the tolerance: width 10 and tolerance 3 reach 8 units.
    if (pen && IsOnPolySet(&polys, rec->lpPoint, width / 2 + rec->nTolerance)) {
        code = BLENDHIT_OUTLINE;
    } else if (HasClosedLine(shape) && (fill || (rec->nFlags & BLENDHIT_INSIDE)) &&
               IsInsidePolySet(&polys, rec->lpPoint, rec->nTolerance)) {
        code = fill ? BLENDHIT_FILL : BLENDHIT_AREA;
    }
    // Released before the result is looked at, so both ways out are covered.
    DeleteMSPPOLY(polys);
    if (code) {
        rec->bHit = 1;
        if (rec->lpHitCode) *rec->lpHitCode = code;
        return 0;
    }
    return 1;
}

int HitTestBlend(tagMEGAPPLINE* start, tagMEGAPPLINE* end, tagMEGAPPLINE* path, tagFillStylePack* startFill,
                 tagFillStylePack* endFill, tagPenStylePack* startPen, tagPenStylePack* endPen, int steps,
                 float rotation, tagPOINT* point, int tolerance, int flags, int* hitCode)
{
    // The fills only say whether there is one: solid heads, no stops.
    tagMORFILLSTYLEDATA heads[2]{};
    // Heads and packs are locals that the generator points to during its call, so they have to
    // outlive it.
    tagFillStylePack packs[2]{};
    tagFillStylePack* fills[2] = {nullptr, nullptr};
    tagFillStylePack* given[2] = {startFill, endFill};
    for (int k = 0; k < 2; ++k) {
        // The fill pointer stays null here, and the callback reads that as a shape without a fill.
        if (!given[k] || !given[k]->lpFillData || given[k]->lpFillData->nType == FILL_NONE) continue;
        std::memcpy(&heads[k], given[k]->lpFillData, sizeof(tagMORFILLSTYLEDATA));
        // Declaring every fill solid spares the merging of gradient stops at each step; the
        // colours play no part in a hit.
        heads[k].nType = FILL_SOLID;
        heads[k].cbSize = sizeof(tagMORFILLSTYLEDATA);
        packs[k] = tagFillStylePack{&heads[k], 0};
        fills[k] = &packs[k];
    }
    tagBLENDHITTEST rec{point, tolerance, flags, hitCode, 0};
    // The shapes are tested from start to end, so where several overlap, the reported code is that
    // of the first one hit.
    GenerateBlendSteps(start, end, path, fills[0], fills[1], startPen, endPen, steps, rotation, nullptr, -1,
                       BlendHitTestCallback, &rec);
    return rec.bHit;
}
