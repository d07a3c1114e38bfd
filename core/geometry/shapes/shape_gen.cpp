// Shape generators: rectangles with four corner kinds, ellipses, arcs and
// pies, and stars laid along the inscribed ellipse.
#include "kmf/geometry/shape_gen.h"

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <initializer_list>

#include "kmf/internal/geometry/bezier_edit.h"
#include "kmf/internal/geometry/mega_ppline.h"
#include "kmf/internal/geometry/geom_round.h"
#include "kmf/internal/geometry/line_geometry.h"
#include "kmf/internal/geometry/path_measure.h"
#include "kmf/internal/geometry/poly_flatten.h"
#include "kmf/internal/geometry/shape_outline.h"

using kmf::geom::Round;

namespace {

// Relative distance of the control points of a quarter round.
constexpr float kArc = 0.5547219f;

tagMEGAPPLINE* NewRecord(int room, bool closed)
{
    auto* m = new tagMEGAPPLINE{new tagMEGAPLINE[1], 1};
    m->lpLines[0] = tagMEGAPLINE{new POINT[static_cast<size_t>(room)], new INT[static_cast<size_t>(room)], 0,
                                 closed ? TRUE : FALSE};
    return m;
}

void Append(tagMEGAPLINE& l, const POINT& p, INT type)
{
    l.lpPoints[l.nPoints] = p;
    l.lpTypes[l.nPoints++] = type;
}

double Length(const POINT& a, const POINT& b)
{
    return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

// Sums and differences of far corners saturate instead of wrapping.
LONG Clamped(long long v)
{
    return static_cast<LONG>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}
POINT Add(const POINT& a, const POINT& b)
{
    return POINT{Clamped(0LL + a.x + b.x), Clamped(0LL + a.y + b.y)};
}
POINT Sub(const POINT& a, const POINT& b)
{
    return POINT{Clamped(0LL + a.x - b.x), Clamped(0LL + a.y - b.y)};
}
// base + k * v, rounded.
POINT AddK(const POINT& base, const POINT& v)
{
    return POINT{Round(base.x + static_cast<double>(kArc) * v.x), Round(base.y + static_cast<double>(kArc) * v.y)};
}
POINT MidPoint(const POINT& a, const POINT& b)
{
    return POINT{static_cast<LONG>((std::int64_t{a.x} + b.x) / 2), static_cast<LONG>((std::int64_t{a.y} + b.y) / 2)};
}

// r * (b - a) / |ab|, each coordinate rounded.
POINT SideOffset(const POINT& a, const POINT& b, double r)
{
    const double len = Length(a, b);
    if (!(len > 0)) return POINT{0, 0};
    return POINT{Round(r * (static_cast<double>(b.x) - a.x) / len), Round(r * (static_cast<double>(b.y) - a.y) / len)};
}

// (n - c) * (r / |cn|), the factor formed first.
POINT CornerOffset(const POINT& c, const POINT& n, double r)
{
    const double len = Length(c, n);
    if (!(len > 0)) return POINT{0, 0};
    const double f = r / len;
    return POINT{Round((static_cast<double>(n.x) - c.x) * f), Round((static_cast<double>(n.y) - c.y) * f)};
}

struct Bezier {
    POINT p[4];
};

// Piece of q from t on (the second half of a split at t).
Bezier From(const Bezier& q, double t)
{
    Bezier l, r;
    const POINT m = BreakBezier(q.p[0], q.p[1], q.p[2], q.p[3], l.p[1], l.p[2], r.p[1], r.p[2], t);
    r.p[0] = m;
    r.p[3] = q.p[3];
    return r;
}
// Piece of q up to t (the first half of a split at t).
Bezier UpTo(const Bezier& q, double t)
{
    Bezier l, r;
    const POINT m = BreakBezier(q.p[0], q.p[1], q.p[2], q.p[3], l.p[1], l.p[2], r.p[1], r.p[2], t);
    l.p[0] = q.p[0];
    l.p[3] = m;
    return l;
}

void AppendPiece(tagMEGAPLINE& l, const Bezier& b, POINT& end)
{
    Append(l, b.p[0], MPT_BEZIER);
    Append(l, b.p[1], MPT_CONTROL1);
    Append(l, b.p[2], MPT_CONTROL2);
    end = b.p[3];
}

int WholeDegrees(float radians)
{
    int d = static_cast<int>(Round(radians * 57.29577951308232) % 360);
    // Negative angles are read as the same direction counted the other way.
    if (d < 0) d += 360;
    return d;
}

// The corner kind the rectangle is drawn with: sharp for no roundness or an
// unknown kind.
unsigned RectangleCorner(unsigned corner, float roundness)
{
    if (roundness == 0 || std::isnan(roundness)) corner = RECTCORNER_SHARP;
    if (corner < RECTCORNER_SHARP || corner > RECTCORNER_CHAMFER) corner = RECTCORNER_SHARP;
    return corner;
}

// Room for the points of a rectangle with the corner kind.
int RectangleRoom(unsigned corner)
{
    return corner == RECTCORNER_SHARP ? 5 : corner == RECTCORNER_CHAMFER ? 9 : 17;
}

// The outline of the rectangle P with the corner kind (of RectangleCorner)
// appended to the empty closed line l, which has room for it.
void AppendRectangle(const POINT (&P)[4], unsigned corner, float roundness, tagMEGAPLINE& l)
{
    if (corner == RECTCORNER_SHARP) {
        for (const POINT& p : P) Append(l, p, MPT_LINE);
        Append(l, P[0], MPT_END);
        return;
    }

    double shortest = Length(P[0], P[1]);
    for (int i = 1; i < 4; ++i) shortest = std::fmin(shortest, Length(P[i], P[(i + 1) % 4]));
    const double r = static_cast<double>(roundness) * shortest / 2;

    if (corner == RECTCORNER_CONCAVE) {
        // Corner i between P[i-1] and P[i+1]: the curve runs from the tangent
        // point toward P[i-1] to the one toward P[i+1], starting with corner P2.
        POINT first{};
        for (int s = 0; s < 4; ++s) {
            const POINT& c = P[(s + 1) % 4];
            const POINT back = CornerOffset(c, P[s], r);
            const POINT fwd = CornerOffset(c, P[(s + 2) % 4], r);
            const POINT fromPrev = CornerOffset(P[s], c, r); // the side's start tangent point offset
            if (s == 0) first = Add(P[0], fromPrev);
            Append(l, Add(P[s], fromPrev), MPT_LINE);
            Append(l, Add(c, back), MPT_BEZIER);
            Append(l, AddK(Add(c, back), fwd), MPT_CONTROL1);
            Append(l, AddK(Add(c, fwd), back), MPT_CONTROL2);
        }
        Append(l, first, MPT_END);
        return;
    }

    POINT o[4]; // o[i]: offset along side P[i] -> P[i+1]
    for (int i = 0; i < 4; ++i) o[i] = SideOffset(P[i], P[(i + 1) % 4], r);

    if (corner == RECTCORNER_CHAMFER) {
        for (int i = 0; i < 4; ++i) {
            Append(l, Add(P[i], o[i]), MPT_LINE);
            Append(l, Sub(P[(i + 1) % 4], o[i]), MPT_LINE);
        }
        Append(l, l.lpPoints[0], MPT_END);
        return;
    }

    for (int i = 0; i < 4; ++i) {
        const POINT& c = P[(i + 1) % 4];
        const POINT& oNext = o[(i + 1) % 4];
        Append(l, Add(P[i], o[i]), MPT_LINE);
        Append(l, Sub(c, o[i]), MPT_BEZIER);
        Append(l, AddK(Sub(c, o[i]), o[i]), MPT_CONTROL1);
        const POINT out = Add(c, oNext);
        Append(l,
               POINT{Round(out.x - static_cast<double>(kArc) * oNext.x),
                     Round(out.y - static_cast<double>(kArc) * oNext.y)},
               MPT_CONTROL2);
    }
    Append(l, l.lpPoints[0], MPT_END);
}

// The outline of the ellipse (arc, pie) in the frame p1..p4 appended to the
// empty open line l, which has room for 20 points.
void AppendEllipse(const tagPOINT* p1, const tagPOINT* p2, const tagPOINT* p3, const tagPOINT* p4, float start,
                   float end, int open, tagMEGAPLINE& l)
{
    const int ds = WholeDegrees(start), de = WholeDegrees(end);

    const POINT m12 = MidPoint(*p1, *p2), m23 = MidPoint(*p2, *p3), m34 = MidPoint(*p3, *p4), m41 = MidPoint(*p4, *p1);
    auto quarter = [](const POINT& s, const POINT& c, const POINT& e) {
        return Bezier{{s, AddK(s, Sub(c, s)), AddK(e, Sub(c, e)), e}};
    };
    const Bezier q[4] = {quarter(m23, *p2, m12), quarter(m12, *p1, m41), quarter(m41, *p4, m34),
                         quarter(m34, *p3, m23)};

    bool full = ds == de;
    POINT centre{0, 0};
    if (!full) {
        GetLineIntersection(&m23, &m41, &m12, &m34, &centre);
        if (centre.x == kNoIntersection || centre.y == kNoIntersection) full = true;
        for (const POINT& mid : {m23, m12, m41, m34})
            if (std::llabs(std::int64_t{centre.x} - mid.x) < 2 && std::llabs(std::int64_t{centre.y} - mid.y) < 2)
                full = true;
    }

    if (full) {
        POINT unused;
        for (const Bezier& b : q) AppendPiece(l, b, unused);
        Append(l, m23, MPT_END);
        l.bClosed = TRUE;
        return;
    }

    const int sq = ds / 90;
    const int eq = de == 0 ? 0 : (de - 1) / 90;
    const double ts = (ds % 90) / 90.0;
    const double te = (de == 90 || de == 180 || de == 270) ? 1.0 : (de % 90) / 90.0;
    POINT last = q[sq].p[0];
    if (sq == eq && ds < de) {
        Bezier piece = q[sq];
        if (ts != 0) piece = From(piece, ts);
        if (te != 1) piece = UpTo(piece, (te - ts) / (1 - ts));
        AppendPiece(l, piece, last);
    } else {
        AppendPiece(l, ts != 0 ? From(q[sq], ts) : q[sq], last);
        for (int k = (sq + 1) % 4; k != eq; k = (k + 1) % 4) AppendPiece(l, q[k], last);
        if (te != 0) AppendPiece(l, te != 1 ? UpTo(q[eq], te) : q[eq], last);
    }
    Append(l, last, MPT_LINE);
    if (open) {
        l.lpTypes[l.nPoints - 1] = MPT_END;
        l.bClosed = FALSE;
    } else {
        Append(l, centre, MPT_LINE);
        Append(l, l.lpPoints[0], MPT_END);
        l.bClosed = TRUE;
    }
}

// An empty line of the outline's own storage.
tagMEGAPLINE& OwnEmptyLine(kmf::geom::ShapeOutline* out, bool closed)
{
    out->part = tagMEGAPLINE{out->points, out->types, 0, closed ? TRUE : FALSE};
    out->line = tagMEGAPPLINE{&out->part, 1};
    return out->part;
}

} // namespace

tagMEGAPPLINE* CreateMegaPPLineAsRectangle(const tagPOINT* p1, const tagPOINT* p2, const tagPOINT* p3,
                                           const tagPOINT* p4, unsigned int corner, float roundness)
{
    if (!p1 || !p2 || !p3 || !p4) return nullptr;
    corner = RectangleCorner(corner, roundness);
    tagMEGAPPLINE* m = NewRecord(RectangleRoom(corner), true);
    AppendRectangle({*p1, *p2, *p3, *p4}, corner, roundness, m->lpLines[0]);
    return m;
}

tagMEGAPPLINE* CreateMegaPPLineAsCircle(const tagPOINT* p1, const tagPOINT* p2, const tagPOINT* p3, const tagPOINT* p4,
                                        float start, float end, int open)
{
    if (!p1 || !p2 || !p3 || !p4) return nullptr;
    tagMEGAPPLINE* m = NewRecord(20, false);
    AppendEllipse(p1, p2, p3, p4, start, end, open, m->lpLines[0]);
    return m;
}

namespace kmf::geom {

const tagMEGAPPLINE* RectangleOutline(const tagPOINT* p1, const tagPOINT* p2, const tagPOINT* p3, const tagPOINT* p4,
                                      unsigned corner, float roundness, ShapeOutline* out)
{
    if (!p1 || !p2 || !p3 || !p4 || !out) return nullptr;
    corner = RectangleCorner(corner, roundness);
    AppendRectangle({*p1, *p2, *p3, *p4}, corner, roundness, OwnEmptyLine(out, true));
    return &out->line;
}

const tagMEGAPPLINE* EllipseOutline(const tagPOINT* p1, const tagPOINT* p2, const tagPOINT* p3, const tagPOINT* p4,
                                    float start, float end, int open, ShapeOutline* out)
{
    if (!p1 || !p2 || !p3 || !p4 || !out) return nullptr;
    AppendEllipse(p1, p2, p3, p4, start, end, open, OwnEmptyLine(out, false));
    return &out->line;
}

} // namespace kmf::geom

tagMEGAPPLINE* CreateMegaPPLineAsStar(const tagPOINT* p1, const tagPOINT* p2, const tagPOINT* p3, const tagPOINT* p4,
                                      const tagFMEGAPLINE* profile, unsigned long arms)
{
    if (!p1 || !p2 || !p3 || !p4 || !profile || !profile->lpPoints || !profile->lpTypes || profile->nPoints < 2 ||
        arms == 0 || arms > kStarMaxArms)
        return nullptr;
    // The work is one perimeter walk per star point: bound it (and the point
    // count's int) before allocating anything.
    if (static_cast<unsigned long long>(arms) * static_cast<unsigned long long>(profile->nPoints) + 2 > kStarMaxPoints)
        return nullptr;
    for (int j = 0; j < profile->nPoints; ++j)
        if (!std::isfinite(profile->lpPoints[j].x) || !std::isfinite(profile->lpPoints[j].y)) return nullptr;
    tagMEGAPPLINE* ellipse = CreateMegaPPLineAsCircle(p1, p2, p3, p4, 0, 0, 0);
    if (!ellipse) return nullptr;
    const POINT m12 = MidPoint(*p1, *p2), m23 = MidPoint(*p2, *p3), m34 = MidPoint(*p3, *p4), m41 = MidPoint(*p4, *p1);
    POINT c;
    GetLineIntersection(&m12, &m34, &m23, &m41, &c);
    if (c.x == kNoIntersection && c.y == kNoIntersection) {
        Delete(ellipse);
        return nullptr;
    }
    const int n = static_cast<int>(arms);
    const int pp = profile->nPoints;
    tagMEGAPPLINE* star = NewRecord(n * pp + 2, true);
    tagMEGAPLINE& l = star->lpLines[0];

    MSPPOLY flat;
    MegaPPLineToMSPPOLY(&flat, ellipse);
    const int count = flat.nPolys > 0 ? flat.lpCounts[0] : 0;
    const float armLength = static_cast<float>(GetPolylineLength(flat.lpPoints, count)) / static_cast<float>(n);
    float* lengths = GetSegmentLengths(flat.lpPoints, count);
    const float fn = static_cast<float>(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j + 1 < pp; ++j) {
            float f = profile->lpPoints[j].x + static_cast<float>(i);
            // Far positions are brought near in one step: stepping by n never
            // moves a float whose spacing exceeds n.
            if (std::fabs(f) > 2 * fn) f = std::fmod(f, fn);
            while (f > fn) f -= fn;
            while (f < 0) f += fn;
            const POINT q = GetPointAtDistance(flat.lpPoints, count, lengths, f * armLength);
            const double y = profile->lpPoints[j].y;
            // Rounded from the exact sum: a far profile point saturates
            // instead of wrapping.
            Append(l,
                   POINT{Round(c.x + (static_cast<double>(q.x) - c.x) * y),
                         Round(c.y + (static_cast<double>(q.y) - c.y) * y)},
                   profile->lpTypes[j]);
        }
    Append(l, l.lpPoints[0], MPT_END);
    delete[] lengths;
    DeleteMSPPOLY(flat);
    Delete(ellipse);
    return star;
}
