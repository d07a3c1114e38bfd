// World transforms, elliptic arcs and the font-mapper flags.
//
// Arcs are drawn as line segments through the layer's own polyline and
// polygon calls, so that recording DCs, path brackets and clipping treat them
// as every other figure.
#include "coordinates.h"
#include "dc_state.h"
#include "draw_output.h"
#include "gdi_handles.h"
#include "strokes.h"
#include "win/gdi_text.h"
#include "world_map.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kvgdi {
namespace {

constexpr double kPi = std::numbers::pi;

// What output applies of the world transform (see DcState::wsx).
void applyWorld(Dc& dc)
{
    const double* m = dc.s.world;
    const bool diagonal = m[1] == 0 && m[2] == 0 && m[0] != 0 && m[3] != 0;
    dc.s.wsx = diagonal ? m[0] : 1;
    dc.s.wsy = diagonal ? m[3] : 1;
    dc.s.wdx = diagonal ? m[4] : 0;
    dc.s.wdy = diagonal ? m[5] : 0;
    // A zero scale without rotation keeps the old per-axis treatment.
    dc.s.worldSkew = m[1] != 0 || m[2] != 0;
}

bool finite(const XFORM& x)
{
    return std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) && std::isfinite(x.eM22) &&
           std::isfinite(x.eDx) && std::isfinite(x.eDy);
}

// a then b: a point goes through a first.
void combine(const double a[6], const double b[6], double out[6])
{
    double r[6];
    r[0] = a[0] * b[0] + a[1] * b[2];
    r[1] = a[0] * b[1] + a[1] * b[3];
    r[2] = a[2] * b[0] + a[3] * b[2];
    r[3] = a[2] * b[1] + a[3] * b[3];
    r[4] = a[4] * b[0] + a[5] * b[2] + b[4];
    r[5] = a[4] * b[1] + a[5] * b[3] + b[5];
    std::copy(r, r + 6, out);
}

// Segments for a sweep: about 128 to the full turn, at least two.
size_t segmentsFor(double sweep)
{
    return static_cast<size_t>(std::clamp(std::ceil(std::fabs(sweep) / (kPi / 64)), 2.0, 512.0));
}

QPointF exactAt(double cx, double cy, double rx, double ry, double t)
{
    return QPointF(cx + rx * std::cos(t), cy - ry * std::sin(t));
}

POINT pointAt(double cx, double cy, double rx, double ry, double t)
{
    const QPointF p = exactAt(cx, cy, rx, ry, t);
    return POINT{roundCoord(p.x()), roundCoord(p.y())};
}

POINT rounded(QPointF p)
{
    return POINT{roundCoord(p.x()), roundCoord(p.y())};
}

// The points of an arc of the ellipse in (l, t, r, b) from the radial through
// (xs, ys) to the one through (xe, ye), angles counted with y upwards, in
// logical units with their fractions. False for an empty rectangle.
bool arcPoints(const Dc& dc, INT l, INT t, INT r, INT b, INT xs, INT ys, INT xe, INT ye, std::vector<QPointF>& out,
               QPointF* centre)
{
    const double left = std::min(l, r), right = std::max(l, r), top = std::min(t, b), bottom = std::max(t, b);
    const double rx = (right - left) / 2, ry = (bottom - top) / 2;
    if (rx <= 0 || ry <= 0) return false; // nothing to scale the radials by
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    // The parameter where a radial meets the ellipse.
    const double ts = std::atan2((cy - ys) * rx, (xs - cx) * ry);
    const double te = std::atan2((cy - ye) * rx, (xe - cx) * ry);
    double sweep = te - ts;
    if (dc.s.arcDir == AD_COUNTERCLOCKWISE) {
        if (sweep <= 0) sweep += 2 * kPi;
    } else if (sweep >= 0) {
        sweep -= 2 * kPi;
    }
    const size_t n = segmentsFor(sweep);
    out.clear();
    out.reserve(n + 1);
    for (size_t i = 0; i <= n; ++i)
        out.push_back(exactAt(cx, cy, rx, ry, ts + sweep * static_cast<double>(i) / static_cast<double>(n)));
    if (centre) *centre = QPointF(cx, cy);
    return true;
}

enum class ArcKind { Arc, ArcTo, Chord, Pie };

// Under rotation or shear a logical unit may cover many pixels: the arc's
// points keep their fractions through the transform, as the figures of the
// other shapes do there. Recorders take the rounded points.
BOOL skewedArc(HDC hdc, ArcKind kind, const std::vector<QPointF>& exact, QPointF centre)
{
    std::vector<POINT> pts;
    pts.reserve(exact.size() + 1);
    for (QPointF p : exact) pts.push_back(rounded(p));
    if (kind == ArcKind::Chord || kind == ArcKind::Pie) {
        QPainterPath outline(exact.front());
        for (size_t i = 1; i < exact.size(); ++i) outline.lineTo(exact[i]);
        if (kind == ArcKind::Pie) {
            outline.lineTo(centre);
            pts.push_back(rounded(centre));
        }
        outline.closeSubpath();
        return output(
            hdc, [&](DcHook& h, Dc& dc) { h.poly(dc, PolyCall::Polygon, pts.data(), pts.size()); },
            [&](Dc& dc) {
                recordSkewedShape(dc, outline);
                return TRUE;
            },
            [&](Dc& dc, Target* t) {
                if (t) drawSkewedShape(dc, *t, outline);
                return TRUE;
            });
    }
    const bool to = kind == ArcKind::ArcTo;
    if (to && !LineTo(hdc, pts.front().x, pts.front().y)) return FALSE;
    const BOOL done = output(
        hdc,
        [&](DcHook& h, Dc& dc) {
            if (to)
                h.poly(dc, PolyCall::PolylineTo, pts.data() + 1, pts.size() - 1);
            else
                h.poly(dc, PolyCall::Polyline, pts.data(), pts.size());
        },
        [&](Dc& dc) {
            if (!to) pathMoveTo(dc, dc.devPtF(exact.front().x(), exact.front().y()));
            for (size_t i = 1; i < exact.size(); ++i) pathLineTo(dc, dc.devPtF(exact[i].x(), exact[i].y()));
            return TRUE;
        },
        [&](Dc& dc, Target* t) {
            if (!t) return TRUE;
            Figure f;
            for (QPointF p : exact) f.pts.push_back(dc.devPtF(p.x(), p.y()));
            if (to)
                strokeFiguresStyled(dc, *t, {f}, true);
            else
                strokeFigures(dc, *t, {f});
            return TRUE;
        });
    if (to)
        if (DcPtr dc = lookupDc(hdc)) dc->s.pos = pts.back();
    return done;
}

BOOL arcCall(HDC hdc, ArcKind kind, INT l, INT t, INT r, INT b, INT xs, INT ys, INT xe, INT ye)
{
    DcPtr dc = lookupDc(hdc);
    if (!dc) return FALSE;
    std::vector<QPointF> exact;
    QPointF centre;
    if (!arcPoints(*dc, l, t, r, b, xs, ys, xe, ye, exact, &centre)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dc->skewed()) return skewedArc(hdc, kind, exact, centre);
    std::vector<POINT> pts;
    pts.reserve(exact.size() + 1);
    for (QPointF p : exact) pts.push_back(rounded(p));
    switch (kind) {
    case ArcKind::Arc: return Polyline(hdc, pts.data(), static_cast<INT>(pts.size()));
    case ArcKind::ArcTo:
        if (!LineTo(hdc, pts.front().x, pts.front().y)) return FALSE;
        return PolylineTo(hdc, pts.data() + 1, static_cast<DWORD>(pts.size() - 1));
    case ArcKind::Chord: return Polygon(hdc, pts.data(), static_cast<INT>(pts.size()));
    case ArcKind::Pie: pts.push_back(rounded(centre)); return Polygon(hdc, pts.data(), static_cast<INT>(pts.size()));
    }
    return FALSE;
}

} // namespace
} // namespace kvgdi

using namespace kvgdi;

KV_EXTERN_C
{
    KV_EXPORT BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* xf)
    {
        DcPtr dc = lookupDc(hdc);
        // A Windows metafile records logical coordinates only: it has no world.
        if (!dc || !xf || !finite(*xf) || dc->s.graphicsMode != GM_ADVANCED || dc->dcKind == DcKind::Metafile) {
            if (dc) setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const double m[6] = {xf->eM11, xf->eM12, xf->eM21, xf->eM22, xf->eDx, xf->eDy};
        std::copy(m, m + 6, dc->s.world);
        applyWorld(*dc);
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* xf, DWORD mode)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc || dc->s.graphicsMode != GM_ADVANCED || dc->dcKind == DcKind::Metafile) return FALSE;
        if (mode == MWT_IDENTITY) {
            const double id[6] = {1, 0, 0, 1, 0, 0};
            std::copy(id, id + 6, dc->s.world);
        } else if (mode == MWT_LEFTMULTIPLY || mode == MWT_RIGHTMULTIPLY) {
            if (!xf || !finite(*xf)) {
                setLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            const double m[6] = {xf->eM11, xf->eM12, xf->eM21, xf->eM22, xf->eDx, xf->eDy};
            // Left: the new transform first, then the current one.
            if (mode == MWT_LEFTMULTIPLY)
                combine(m, dc->s.world, dc->s.world);
            else
                combine(dc->s.world, m, dc->s.world);
        } else {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        applyWorld(*dc);
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM xf)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc || !xf) return FALSE;
        const double* m = dc->s.world;
        *xf = XFORM{static_cast<FLOAT>(m[0]), static_cast<FLOAT>(m[1]), static_cast<FLOAT>(m[2]),
                    static_cast<FLOAT>(m[3]), static_cast<FLOAT>(m[4]), static_cast<FLOAT>(m[5])};
        return TRUE;
    }

    KV_EXPORT INT WINAPI SetArcDirection(HDC hdc, INT dir)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return 0;
        if (dir != AD_COUNTERCLOCKWISE && dir != AD_CLOCKWISE) {
            setLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const INT old = dc->s.arcDir;
        dc->s.arcDir = dir;
        return old;
    }

    KV_EXPORT INT WINAPI GetArcDirection(HDC hdc)
    {
        DcPtr dc = lookupDc(hdc);
        return dc ? dc->s.arcDir : 0;
    }

    KV_EXPORT BOOL WINAPI Arc(HDC hdc, INT l, INT t, INT r, INT b, INT xs, INT ys, INT xe, INT ye)
    {
        return arcCall(hdc, ArcKind::Arc, l, t, r, b, xs, ys, xe, ye);
    }
    KV_EXPORT BOOL WINAPI ArcTo(HDC hdc, INT l, INT t, INT r, INT b, INT xs, INT ys, INT xe, INT ye)
    {
        return arcCall(hdc, ArcKind::ArcTo, l, t, r, b, xs, ys, xe, ye);
    }
    KV_EXPORT BOOL WINAPI Chord(HDC hdc, INT l, INT t, INT r, INT b, INT xs, INT ys, INT xe, INT ye)
    {
        return arcCall(hdc, ArcKind::Chord, l, t, r, b, xs, ys, xe, ye);
    }
    KV_EXPORT BOOL WINAPI Pie(HDC hdc, INT l, INT t, INT r, INT b, INT xs, INT ys, INT xe, INT ye)
    {
        return arcCall(hdc, ArcKind::Pie, l, t, r, b, xs, ys, xe, ye);
    }

    KV_EXPORT BOOL WINAPI AngleArc(HDC hdc, INT x, INT y, DWORD radius, FLOAT start, FLOAT sweep)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        if (radius > static_cast<DWORD>(INT32_MAX) || !std::isfinite(start) || !std::isfinite(sweep)) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const double r = radius, a0 = start * kPi / 180, a = sweep * kPi / 180;
        // More than a turn draws the circle over again: keep at most two turns.
        const double s = std::clamp(a, -4 * kPi, 4 * kPi);
        const size_t n = segmentsFor(s);
        std::vector<POINT> pts;
        pts.reserve(n + 1);
        for (size_t i = 0; i <= n; ++i)
            pts.push_back(pointAt(x, y, r, r, a0 + s * static_cast<double>(i) / static_cast<double>(n)));
        if (!LineTo(hdc, pts.front().x, pts.front().y)) return FALSE;
        return PolylineTo(hdc, pts.data() + 1, static_cast<DWORD>(pts.size() - 1));
    }

    KV_EXPORT DWORD WINAPI SetMapperFlags(HDC hdc, DWORD flags)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return GDI_ERROR;
        const DWORD old = dc->s.mapperFlags;
        dc->s.mapperFlags = flags;
        return old;
    }

} // KV_EXTERN_C
