// Wide strokes as filled polygons between the two side polylines: segment
// quadrilaterals, joins at the vertices, caps at open ends, and the dash walk
// that cuts the same outline into dashes.
#include <cmath>

#include "kmf/internal/geometry/line_geometry.h"
#include "stroker_internal.h"

namespace kmf::stroke {

namespace {

tagFPOINT operator+(tagFPOINT a, tagFPOINT b)
{
    return {a.x + b.x, a.y + b.y};
}
tagFPOINT operator-(tagFPOINT a, tagFPOINT b)
{
    return {a.x - b.x, a.y - b.y};
}
tagFPOINT operator*(tagFPOINT a, float f)
{
    return {a.x * f, a.y * f};
}
tagFPOINT Mid(tagFPOINT a, tagFPOINT b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}
float Length(tagFPOINT v)
{
    return static_cast<float>(std::hypot(double(v.x), double(v.y)));
}

// Caps reach half a width beyond the end; round caps put their control
// points 4/3 of the half width out, which makes one cubic a half circle.
float CapDivisor(const Call& c)
{
    return c.pen->nCap == PENCAP_ROUND ? 1.5f : 2.0f;
}

// The cap extension along the direction d of the side segment.
tagFPOINT Extension(const Call& c, tagFPOINT d)
{
    const float l = Length(d);
    return l == 0 ? tagFPOINT{0, 0} : d * (c.w / l / CapDivisor(c));
}

void StartCap(Call& c, const tagFSEGMENT& q0, const tagFSEGMENT& r0)
{
    const tagFPOINT e = Extension(c, r0.end - r0.start);
    const tagFPOINT s = q0.start - r0.start;
    const tagFPOINT R0 = r0.start, Q0 = q0.start, R0b = R0 - e, Q0b = R0b + s;
    switch (c.pen->nCap) {
    case PENCAP_SQUARE: c.EmitPolygon({Q0b, R0b, R0, Q0}); break;
    case PENCAP_ROUND: c.EmitBezier(R0, R0b, Q0b, Q0); break;
    case PENCAP_STROKER: c.EmitPolygon({R0, Mid(R0b, Q0b), Q0}); break;
    default: break;
    }
}

void EndCap(Call& c, const tagFSEGMENT& q1, const tagFSEGMENT& r1)
{
    const tagFPOINT e = Extension(c, r1.end - r1.start);
    const tagFPOINT s = q1.end - r1.end;
    const tagFPOINT R1 = r1.end, Q1 = q1.end, R1f = R1 + e, Q1f = R1f + s;
    switch (c.pen->nCap) {
    case PENCAP_SQUARE: c.EmitPolygon({Q1f, R1f, R1, Q1}); break;
    case PENCAP_ROUND: c.EmitBezier(R1, R1f, Q1f, Q1); break;
    case PENCAP_STROKER: c.EmitPolygon({R1, Mid(R1f, Q1f), Q1}); break;
    default: break;
    }
}

bool Counts(const tagFPOINT& corner)
{
    return corner.x != kNoIntersectionF;
}

// The arc of a round join from a1 to b1, leaving along a0-a1 and arriving
// along b1-b0.
void RoundArc(Call& c, tagFPOINT a0, tagFPOINT a1, tagFPOINT b1, tagFPOINT b0)
{
    const float chord = Length(a1 - b1);
    if (!(chord > c.hw / 2)) return;
    const float la = Length(a1 - a0), lb = Length(b1 - b0);
    const tagFPOINT c1 = la == 0 ? a1 : a1 + (a1 - a0) * (chord * kBezierArc / la);
    const tagFPOINT c2 = lb == 0 ? b1 : b1 + (b1 - b0) * (chord * kBezierArc / lb);
    c.EmitBezier(a1, c1, c2, b1);
}

// The join at vertex v of the side segments (r0 r1, r2 r3) and (q0 q1, q2 q3);
// pk, pv and pm are the centre points before, at and after the vertex.
void Join(Call& c, const tagFSEGMENT& ra, const tagFSEGMENT& rb, const tagFSEGMENT& qa, const tagFSEGMENT& qb,
          tagFPOINT pk, tagFPOINT v, tagFPOINT pm)
{
    const tagFPOINT r0 = ra.start, r1 = ra.end, r2 = rb.start, r3 = rb.end;
    const tagFPOINT q0 = qa.start, q1 = qa.end, q2 = qb.start, q3 = qb.end;
    const float t = (r1.x - r2.x) * (q2.y - r1.y) - (q2.x - r1.x) * (r1.y - r2.y);
    if (t != 0) c.EmitPolygon({r2, r1, q2, q1});
    if (c.pen->nJoin != PENJOIN_MITER && c.pen->nJoin != PENJOIN_ROUND) return;

    tagFPOINT outR, outQ;
    int inR = GetIntersectF(r0, r1, r2, r3, outR);
    int inQ = GetIntersectF(q0, q1, q2, q3, outQ);
    if (inR && inQ) return;
    if (!inR && !inQ) {
        const float z = (v.x - pk.x) * (pm.y - v.y) - (pm.x - v.x) * (v.y - pk.y);
        if (z > 0) inR = 1;
        if (z < 0) inQ = 1;
    }
    const float near = 1.02f * c.hw;
    const float dR = Counts(outR) ? Length(outR - v) : 0;
    const float dQ = Counts(outQ) ? Length(outQ - v) : 0;
    const bool outerR = inQ && Counts(outR) && dR > near;
    const bool outerQ = inR && Counts(outQ) && dQ > near;
    if (c.pen->nJoin == PENJOIN_MITER) {
        const float limit = static_cast<float>(c.pen->nMiter) * c.w;
        if (outerR && dR < limit)
            c.EmitPolygon({r2, outR, r1, v});
        else if (outerQ && dQ < limit)
            c.EmitPolygon({q2, outQ, q1, v});
        return;
    }
    if (outerR)
        RoundArc(c, r0, r1, r2, r3);
    else if (outerQ)
        RoundArc(c, q0, q1, q2, q3);
}

// The join after segment k: with segment k + 1, or on a closed line at its
// last segment with segment 0.
bool JoinAfter(Call& c, int line, const tagFPOINT* p, int n, const tagFSEGMENT* q, const tagFSEGMENT* r, int k)
{
    if (k < n - 2) {
        Join(c, r[k], r[k + 1], q[k], q[k + 1], p[k], p[k + 1], p[(k + 2) % n]);
        return true;
    }
    if (k == n - 2 && n > 2 && c.IsClosed(line)) {
        Join(c, r[k], r[0], q[k], q[0], p[k], p[n - 1], p[1 % n]);
        return true;
    }
    return false;
}

} // namespace

void StrokeWideSolid(Call& c, int line, const tagFPOINT* p, int n, const tagFSEGMENT* q, const tagFSEGMENT* r)
{
    const bool open = c.IsOpen(line);
    if (open) StartCap(c, q[0], r[0]);
    for (int k = 0; k + 1 < n; ++k) {
        c.EmitPolygon({q[k].start, q[k].end, r[k].end, r[k].start});
        JoinAfter(c, line, p, n, q, r, k);
    }
    if (open) EndCap(c, q[n - 2], r[n - 2]);
}

void StrokeWideDashed(Call& c, int line, const tagFPOINT* p, int n, const tagFSEGMENT* q, const tagFSEGMENT* r)
{
    const int cap = c.pen->nCap;
    bool carried = false;
    float carriedLength = 0;
    for (int k = 0; k + 1 < n; ++k) {
        const tagFPOINT rs = r[k].start, rend = r[k].end, qend = q[k].end;
        float el = Length(rend - rs);
        if (el == 0) continue; // no direction (a calligraphic nib across a point)
        const tagFPOINT s = q[k].start - rs;
        const tagFPOINT d = (rend - rs) * (c.w / el);
        const tagFPOINT e = d * (1 / CapDivisor(c));
        tagFPOINT at = rs;
        float runLength;
        tagFPOINT step;
        if (carried) {
            runLength = carriedLength;
            step = d * (carriedLength / c.w);
        } else {
            runLength = static_cast<float>(c.runs[c.runIndex]) * c.w;
            step = d * static_cast<float>(c.runs[c.runIndex]);
        }
        // Runs that end inside the segment.
        while (el >= runLength) {
            const tagFPOINT f = at + step;
            if (c.runIndex % 2 == 0) {
                const tagFPOINT cb = at - e, fe = f + e;
                switch (cap) {
                case PENCAP_SQUARE:
                    if (carried)
                        c.EmitPolygon({at + s, at, fe, fe + s});
                    else
                        c.EmitPolygon({cb + s, cb, fe, fe + s});
                    break;
                case PENCAP_ROUND:
                    if (!carried) c.EmitBezier(at, cb, cb + s, at + s);
                    c.EmitBezier(f, fe, fe + s, f + s);
                    c.EmitPolygon({at, f, f + s, at + s});
                    break;
                case PENCAP_STROKER: {
                    const tagFPOINT te = Mid(fe, fe + s);
                    if (carried)
                        c.EmitPolygon({at, at + s, f + s, te, f});
                    else
                        c.EmitPolygon({at, Mid(cb, cb + s), at + s, f + s, te, f});
                    break;
                }
                default: c.EmitPolygon({at, f, f + s, at + s}); break;
                }
            }
            el -= runLength;
            carried = false;
            at = f;
            c.runIndex = (c.runIndex + 1) % c.runCount;
            runLength = static_cast<float>(c.runs[c.runIndex]) * c.w;
            step = d * static_cast<float>(c.runs[c.runIndex]);
        }
        // A run that ended exactly at the segment's end leaves the next one to
        // start afresh in the next segment, with its start cap and no join.
        if (el <= 0) continue;
        // The run goes on past the segment's end.
        const bool on = c.runIndex % 2 == 0;
        if (on) {
            const tagFPOINT cb = at - e;
            switch (cap) {
            case PENCAP_SQUARE:
                if (carried)
                    c.EmitPolygon({at, rend, qend, at + s});
                else
                    c.EmitPolygon({cb, rend, qend, cb + s});
                break;
            case PENCAP_ROUND:
                if (!carried) c.EmitBezier(at, cb, cb + s, at + s);
                c.EmitPolygon({at, rend, qend, at + s});
                break;
            case PENCAP_STROKER:
                if (carried)
                    c.EmitPolygon({at, rend, qend, at + s});
                else
                    c.EmitPolygon({Mid(cb, cb + s), at, rend, qend, at + s});
                break;
            default: c.EmitPolygon({at, rend, qend, at + s}); break;
            }
        }
        carriedLength = runLength - el;
        carried = true;
        if (!on) continue;
        // A dash over a vertex gets the join; over an open end, the cap.
        if (!JoinAfter(c, line, p, n, q, r, k) && k == n - 2 && c.IsOpen(line)) {
            const tagFPOINT R1 = rend, Q1 = qend, R1f = R1 + e, Q1f = R1f + s;
            switch (cap) {
            case PENCAP_SQUARE: c.EmitPolygon({Q1f, R1f, R1, Q1}); break;
            case PENCAP_ROUND: c.EmitBezier(R1, R1f, Q1f, Q1); break;
            case PENCAP_STROKER: c.EmitPolygon({at, at + s, Q1, Mid(R1f, Q1f), R1}); break;
            default: break;
            }
        }
    }
}

} // namespace kmf::stroke
