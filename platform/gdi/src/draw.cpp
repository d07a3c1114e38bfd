// Lines, shapes, pixels and region painting.
#include "bezier.h"
#include "coordinates.h"
#include "dc_hook.h"
#include "dc_state.h"
#include "draw_target.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "inks.h"
#include "mapping.h"
#include "path_recording.h"
#include "pixels.h"
#include "raster.h"
#include "scan_convert.h"
#include "span_fill.h"
#include "strokes.h"
#include "win/gdi_surface.h"

#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

namespace kvgdi {

namespace {
std::atomic<KvGdiSysColorFn> gSysColor{nullptr};

// Dash patterns of one-pixel pens, in pixels (on, off, ...).
const std::vector<int> kCosmeticDash[] = {
    {}, {18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3},
};
const std::vector<int> kAlternate = {1, 1};
// Dash patterns of wide pens, in pen widths.
const std::vector<qreal> kGeometricDash[] = {
    {}, {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1},
};

COLORREF penColour(const Dc& dc, const Pen& p)
{
    return p.dcPen ? dc.s.dcPen : p.color;
}

bool penIsNull(const Pen& p)
{
    return p.dash() == PS_NULL;
}

std::vector<int> cosmeticDashes(const Pen& p)
{
    const int d = p.dash();
    if (d >= PS_DASH && d <= PS_DASHDOTDOT) return kCosmeticDash[d];
    if (d == PS_ALTERNATE) return kAlternate;
    if (d == PS_USERSTYLE) {
        std::vector<int> v;
        for (DWORD e : p.user) v.push_back(static_cast<int>(std::min<DWORD>(e, 1u << 20)));
        return v;
    }
    return {};
}

Qt::PenCapStyle capOf(const Pen& p)
{
    if (!p.ext) return Qt::RoundCap;
    switch (p.style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE: return Qt::SquareCap;
    case PS_ENDCAP_FLAT: return Qt::FlatCap;
    default: return Qt::RoundCap;
    }
}

Qt::PenJoinStyle joinOf(const Pen& p)
{
    if (!p.ext) return Qt::RoundJoin;
    switch (p.style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL: return Qt::BevelJoin;
    case PS_JOIN_MITER: return Qt::SvgMiterJoin; // beyond the limit: bevelled
    default: return Qt::RoundJoin;
    }
}

std::vector<FixPoly> toFix(const QList<QPolygonF>& polys)
{
    std::vector<FixPoly> out;
    for (const QPolygonF& pg : polys) {
        FixPoly p;
        p.reserve(pg.size());
        for (const QPointF& q : pg) p.push_back(fixOf(q));
        out.push_back(std::move(p));
    }
    return out;
}

QPainterPath pathOfFigures(const std::vector<Figure>& figs)
{
    QPainterPath path;
    for (const Figure& f : figs) {
        if (f.pts.empty()) continue;
        path.moveTo(f.pts[0]);
        for (size_t i = 1; i < f.pts.size(); ++i) path.lineTo(f.pts[i]);
        if (f.closed) path.closeSubpath();
    }
    return path;
}

} // namespace

QPainterPath penOutline(const Dc& dc, const Pen& pen, const QPainterPath& path)
{
    QPainterPathStroker st;
    st.setWidth(std::max(1, pen.width));
    st.setCapStyle(capOf(pen));
    st.setJoinStyle(joinOf(pen));
    st.setMiterLimit(dc.s.miter / 2.0);
    const int d = pen.dash();
    if (pen.ext && d >= PS_DASH && d <= PS_DASHDOTDOT) {
        st.setDashPattern(QList<qreal>(kGeometricDash[d].begin(), kGeometricDash[d].end()));
    } else if (pen.ext && d == PS_USERSTYLE) {
        QList<qreal> pat;
        for (DWORD e : pen.user) pat.push_back(static_cast<qreal>(e) / std::max(1, pen.width));
        if (pat.size() % 2) pat.push_back(pat.back()); // an odd count repeats as on/off pairs
        st.setDashPattern(pat);
    }
    return st.createStroke(path);
}

namespace {
Ink penInk(const Dc& dc, const Target& t, const Pen& p)
{
    if (p.brush) return brushInk(dc, t.px, p.brush);
    return solidInk(t.px.toPixel(penColour(dc, p)));
}

void strokeGeometric(Dc& dc, const Target& t, const Pen& pen, const QPainterPath& path)
{
    QPainterPath outline = penOutline(dc, pen, path);
    std::vector<FixPoly> polys = toFix(outline.toSubpathPolygons());
    Ink ink = penInk(dc, t, pen);
    const int rop = dc.s.rop2;
    RowFiller fill(t, ink, rop);
    scanPolygonRows(polys, WINDING, t.bounds, fill);
}

QPoint roundPt(QPointF p)
{
    return QPoint(clampCoord(std::llround(p.x())), clampCoord(std::llround(p.y())));
}

} // namespace

void strokeFiguresStyled(Dc& dc, const Target& t, const std::vector<Figure>& figs, bool continueStyle)
{
    Pen mapped;
    const Pen& pen = devicePen(dc, mapped);
    if (penIsNull(pen) || dc.s.rop2 == R2_NOP) return;
    if (pen.geometric()) {
        strokeGeometric(dc, t, pen, pathOfFigures(figs));
        return;
    }
    std::vector<int> dashes = cosmeticDashes(pen);
    LineStyle ls;
    ls.dashes = dashes.empty() ? nullptr : &dashes;
    ls.on = t.px.toPixel(penColour(dc, pen));
    ls.off = t.px.toPixel(dc.s.bk);
    ls.drawOff = dc.s.bkMode == OPAQUE;
    ls.rop2 = dc.s.rop2;
    for (const Figure& f : figs) {
        if (!continueStyle) dc.styleOffset = 0;
        const size_t n = f.pts.size();
        for (size_t i = 0; i + 1 < n; ++i) {
            QPoint a = roundPt(f.pts[i]), b = roundPt(f.pts[i + 1]);
            cosmeticLine(t, a.x(), a.y(), b.x(), b.y(), ls, &dc.styleOffset);
        }
        if (f.closed && n > 1) {
            QPoint a = roundPt(f.pts[n - 1]), b = roundPt(f.pts[0]);
            cosmeticLine(t, a.x(), a.y(), b.x(), b.y(), ls, &dc.styleOffset);
        }
    }
}

void strokeFigures(Dc& dc, const Target& t, const std::vector<Figure>& figs)
{
    strokeFiguresStyled(dc, t, figs, false);
}

void fillPolygons(Dc& dc, const Target& t, const std::vector<FixPoly>& polys, int mode)
{
    Ink ink = brushInk(dc, t.px, dc.s.brush);
    if (ink.none) return;
    const int rop = dc.s.rop2;
    RowFiller fill(t, ink, rop);
    scanPolygonRows(polys, mode, t.bounds, fill);
}

std::vector<FixPoly> fixPolygons(const std::vector<Figure>& figs)
{
    std::vector<FixPoly> polys;
    polys.reserve(figs.size());
    for (const Figure& f : figs) {
        FixPoly p;
        p.reserve(f.pts.size());
        for (QPointF q : f.pts) p.push_back(fixOf(q));
        polys.push_back(std::move(p));
    }
    return polys;
}

std::vector<QPointF> flattenBezier(QPointF p0, QPointF p1, QPointF p2, QPointF p3)
{
    // Enough steps that no chord strays more than about a quarter pixel.
    const double len = std::hypot(p1.x() - p0.x(), p1.y() - p0.y()) + std::hypot(p2.x() - p1.x(), p2.y() - p1.y()) +
                       std::hypot(p3.x() - p2.x(), p3.y() - p2.y());
    const int steps = std::clamp(static_cast<int>(std::sqrt(len) * 1.5) + 1, 1, 1000);
    std::vector<QPointF> out;
    out.reserve(steps);
    for (int i = 1; i <= steps; ++i) {
        const double u = static_cast<double>(i) / steps, v = 1 - u;
        const double a = v * v * v, b = 3 * v * v * u, c = 3 * v * u * u, d = u * u * u;
        out.emplace_back(a * p0.x() + b * p1.x() + c * p2.x() + d * p3.x(),
                         a * p0.y() + b * p1.y() + c * p2.y() + d * p3.y());
    }
    return out;
}

COLORREF sysColorBrushColour(uintptr_t h, bool* ok)
{
    KvGdiSysColorFn fn = gSysColor.load();
    *ok = fn != nullptr && h >= 1 && h <= 64;
    return *ok ? fn(static_cast<INT>(h - 1)) : 0;
}

} // namespace kvgdi

using namespace kvgdi;

namespace {
// Runs an output call on a DC: hands it to the DC's hook (recording and
// printer DCs), then records into the path while a path is open, otherwise
// draws into the target (nothing when fully clipped or without pixels).
template <class HookF, class PathF, class DrawF>
BOOL output(HDC hdc, HookF&& toHook, PathF&& inPath, DrawF&& draw)
{
    DcPtr dc = lookupDc(hdc);
    if (!dc) return FALSE;
    if (DcHook* h = hookOf(*dc)) toHook(*h, *dc);
    if (recording(*dc)) return inPath(*dc);
    Target t;
    if (!makeTarget(*dc, t)) return draw(*dc, nullptr);
    return draw(*dc, &t);
}

std::vector<QPointF> devPts(const Dc& dc, const POINT* pts, size_t n)
{
    std::vector<QPointF> v;
    v.reserve(n);
    for (size_t i = 0; i < n; ++i) v.push_back(devPt(dc, pts[i].x, pts[i].y));
    return v;
}

// A rectangle's outline through its outer pixels' centres.
Figure rectFigure(double l, double t, double r, double b)
{
    Figure f;
    f.pts = {QPointF(l, t), QPointF(r, t), QPointF(r, b), QPointF(l, b)};
    f.closed = true;
    return f;
}

void fillBox(Dc& dc, const Target& t, int l, int top, int r, int b)
{
    Ink ink = brushInk(dc, t.px, dc.s.brush);
    const RowFiller fill(t, ink, dc.s.rop2);
    for (int y = std::max(top, t.bounds.top()); y < b && y <= t.bounds.bottom(); ++y) fill.span(y, l, r);
}

// The pixels of a DC when device point (x, y) is on the surface and inside
// every clip; cheaper than a full target for single pixels.
bool pixelAt(const Dc& dc, int x, int y, Pixels& px)
{
    px = surfacePixels(dc);
    if (!px.valid() || x < 0 || y < 0 || x >= px.w || y >= px.h) return false;
    if (dc.sysClip && !dc.sysClip->contains(x, y)) return false;
    if (dc.s.clip && !dc.s.clip->contains(QPoint(x, y))) return false;
    return true;
}

void normalise(INT& l, INT& t, INT& r, INT& b)
{
    l = clampCoord(l);
    t = clampCoord(t);
    r = clampCoord(r);
    b = clampCoord(b);
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
}

std::shared_ptr<Brush> brushArg(HBRUSH hbr, bool* ok)
{
    *ok = true;
    const auto v = reinterpret_cast<uintptr_t>(hbr);
    if (v >= 1 && v <= 64) {
        bool sys;
        COLORREF c = sysColorBrushColour(v, &sys);
        if (sys) {
            auto b = std::make_shared<Brush>();
            b->color = c;
            return b;
        }
    }
    auto b = lookupAs<Brush>(hbr, Kind::Brush);
    *ok = b != nullptr;
    return b;
}

// Fills device rectangle rows with a brush, PATCOPY, ignoring ROP2.
void patFill(Dc& dc, const Target& t, const QRect& r, const std::shared_ptr<Brush>& brush)
{
    Ink ink = brushInk(dc, t.px, brush);
    const RowFiller fill(t, ink, R2_COPYPEN);
    for (int y = std::max(r.top(), t.bounds.top()); y <= r.bottom() && y <= t.bounds.bottom(); ++y)
        fill.span(y, r.left(), r.right() + 1);
}

QRect devRect(const Dc& dc, const RECT& rc)
{
    if (rc.right <= rc.left || rc.bottom <= rc.top) return QRect();
    return deviceRectOf(dc, rc.left, rc.top, rc.right, rc.bottom);
}

void ellipseShape(Dc& dc, const Target& t, INT l, INT top, INT r, INT b)
{
    Pen mapped;
    const Pen& pen = devicePen(dc, mapped);
    const bool nullPen = penIsNull(pen);
    if (nullPen) {
        --r;
        --b;
    }
    int w = r - l, h = b - top;
    if (w <= 0 || h <= 0) return;
    if (pen.geometric() && pen.dash() == PS_INSIDEFRAME) {
        // Inside frame: the pen stays within the box.
        Ink ink = brushInk(dc, t.px, dc.s.brush);
        const RowFiller fill(t, ink, dc.s.rop2);
        ellipseSpans(l, top, r, b, t.bounds, [&](int y, int x0, int x1) { fill.span(y, x0, x1); });
        QPainterPath path;
        const double inset = (pen.width - 1) / 2.0;
        path.addEllipse(QRectF(l + inset, top + inset, w - 1 - 2 * inset, h - 1 - 2 * inset));
        strokeGeometric(dc, t, pen, path);
        return;
    }
    if (pen.geometric()) {
        Ink ink = brushInk(dc, t.px, dc.s.brush);
        const RowFiller fill(t, ink, dc.s.rop2);
        ellipseSpans(l, top, r, b, t.bounds, [&](int y, int x0, int x1) { fill.span(y, x0, x1); });
        QPainterPath path;
        path.addEllipse(QRectF(l, top, w - 1, h - 1));
        strokeGeometric(dc, t, pen, path);
        return;
    }
    // One-pixel pen: the outline is the ellipse's boundary pixels, the brush
    // fills the rest.
    // Only the rows near the clip matter (each row looks at its neighbours).
    const int rowFrom = std::max(top, t.bounds.top() - 1), rowTo = std::min(b, t.bounds.bottom() + 2);
    if (rowFrom >= rowTo) return;
    const int n = rowTo - rowFrom;
    std::vector<std::pair<int, int>> rows(static_cast<size_t>(n), {0, 0});
    ellipseSpans(l, top, r, b, QRect(QPoint(t.bounds.left(), rowFrom), QPoint(t.bounds.right(), rowTo - 1)),
                 [&](int y, int x0, int x1) {
                     rows[static_cast<size_t>(y - rowFrom)] = {x0, x1};
                 });
    Ink ink = brushInk(dc, t.px, dc.s.brush);
    const RowFiller fill(t, ink, dc.s.rop2);
    const bool drawPen = !nullPen;
    const uint32_t pv = t.px.toPixel(penColour(dc, pen));
    for (int i = 0; i < n; ++i) {
        auto [x0, x1] = rows[static_cast<size_t>(i)];
        if (x0 >= x1) continue;
        int ia = x0 + 1, ib = x1 - 1; // interior candidates [ia, ib)
        if (!drawPen) {
            ia = x0;
            ib = x1;
        } else {
            for (int k : {i - 1, i + 1}) {
                const int yk = rowFrom + k;
                if (yk < top || yk >= b) {
                    ib = ia;
                    break;
                }
                if (k < 0 || k >= n) continue; // only for rows outside the clip
                ia = std::max(ia, rows[static_cast<size_t>(k)].first);
                ib = std::min(ib, rows[static_cast<size_t>(k)].second);
            }
        }
        const int y = rowFrom + i;
        if (ia < ib) fill.span(y, ia, ib);
        if (!drawPen) continue;
        // Outline runs of a huge ellipse may be far wider than the target:
        // only the part inside its bounds is plotted.
        const int left = t.bounds.left(), right = t.bounds.right() + 1;
        const int outlineEnd = ia < ib ? ia : x1;
        for (int x = std::max(x0, left); x < std::min(outlineEnd, right); ++x) plot(t, x, y, pv, dc.s.rop2);
        if (ia < ib)
            for (int x = std::max(ib, left); x < std::min(x1, right); ++x) plot(t, x, y, pv, dc.s.rop2);
    }
}

// The top-left and bottom-right corners of a box recorded into a path, in
// device coordinates: the compatible graphics mode leaves out the right and
// bottom edges.
std::pair<QPointF, QPointF> pathCorners(const Dc& dc, INT l, INT top, INT r, INT b)
{
    const int adj = dc.s.graphicsMode == GM_COMPATIBLE ? 1 : 0;
    QPointF a = devPt(dc, l, top), c = devPt(dc, r, b);
    if (a.x() > c.x()) std::swap(a.rx(), c.rx());
    if (a.y() > c.y()) std::swap(a.ry(), c.ry());
    return {a, c - QPointF(adj, adj)};
}

// Fills the polygons of PolyPolygon in the DC's fill mode. Many small calls
// (wide strokes) come this way: the points go into the thread's buffer.
template <class Count>
void fillPolyPoints(Dc& dc, const Target& t, const POINT* pts, const Count* counts, size_t nPolys)
{
    Ink ink = brushInk(dc, t.px, dc.s.brush);
    if (ink.none) return;
    // One thread-local block: each of them costs a lookup per call.
    thread_local struct {
        std::vector<FixPt> fix;
        std::vector<size_t> sizes;
    } buffers;
    std::vector<FixPt>& fix = buffers.fix;
    std::vector<size_t>& sizes = buffers.sizes;
    fix.clear();
    sizes.clear();
    size_t at = 0;
    int64_t dx = 0, dy = 0;
    const bool shifts = dc.shiftsOnly(dx, dy);
    for (size_t i = 0; i < nPolys; ++i) {
        const auto n = static_cast<size_t>(counts[i]);
        // Device points are whole pixels: fixOf(devPt(...)) without the rounding.
        if (shifts) {
            for (size_t j = 0; j < n; ++j)
                fix.push_back({int64_t{clampCoord(pts[at + j].x + dx)} * kFix, int64_t{clampCoord(pts[at + j].y + dy)} * kFix});
        } else {
            for (size_t j = 0; j < n; ++j)
                fix.push_back({int64_t{dc.toDevX(pts[at + j].x)} * kFix, int64_t{dc.toDevY(pts[at + j].y)} * kFix});
        }
        sizes.push_back(n);
        at += n;
    }
    const int rop = dc.s.rop2;
    RowFiller fill(t, ink, rop);
    scanPolygonRows(fix.data(), sizes.data(), nPolys, dc.s.polyFill, t.bounds, fill);
}

// PolyPolyline (open figures, stroked) and PolyPolygon (closed figures,
// filled, then stroked): nPolys runs of counts[i] points, each of two or more.
template <class Count>
BOOL polyPoly(HDC hdc, const POINT* pts, const Count* counts, size_t nPolys, bool closed)
{
    if (!pts || !counts || nPolys == 0) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (size_t i = 0; i < nPolys; ++i)
        if (counts[i] < 2) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    return output(
        hdc,
        [&](DcHook& h, Dc& dc) {
            if constexpr (std::is_same_v<Count, DWORD>) {
                h.polyPoly(dc, closed, pts, counts, nPolys);
            } else {
                std::vector<DWORD> c(counts, counts + nPolys);
                h.polyPoly(dc, closed, pts, c.data(), nPolys);
            }
        },
        [&](Dc& dc) {
            size_t at = 0;
            for (size_t i = 0; i < nPolys; ++i) {
                const auto n = static_cast<size_t>(counts[i]);
                pathMoveTo(dc, devPt(dc, pts[at].x, pts[at].y));
                for (size_t j = 1; j < n; ++j) pathLineTo(dc, devPt(dc, pts[at + j].x, pts[at + j].y));
                if (closed) pathClose(dc);
                at += n;
            }
            return TRUE;
        },
        [&](Dc& dc, Target* t) {
            if (!t) return TRUE;
            if (closed) fillPolyPoints(dc, *t, pts, counts, nPolys);
            if (penIsNull(*dc.s.pen) || dc.s.rop2 == R2_NOP) return TRUE;
            std::vector<Figure> figs;
            size_t at = 0;
            for (size_t i = 0; i < nPolys; ++i) {
                const auto n = static_cast<size_t>(counts[i]);
                figs.push_back(Figure{devPts(dc, pts + at, n), closed});
                at += n;
            }
            strokeFigures(dc, *t, figs);
            return TRUE;
        });
}
} // namespace

KV_EXTERN_C
{
    KV_EXPORT void kvGdiSetSysColorResolver(KvGdiSysColorFn fn)
    {
        gSysColor.store(fn);
    }

    KV_EXPORT BOOL WINAPI MoveToEx(HDC hdc, INT x, INT y, LPPOINT old)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        if (old) *old = dc->s.pos;
        if (DcHook* h = hookOf(*dc)) h->moveTo(*dc, x, y);
        dc->s.pos = POINT{x, y};
        dc->styleOffset = 0;
        if (recording(*dc)) pathMoveTo(*dc, devPt(*dc, x, y));
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT pt)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc || !pt) return FALSE;
        *pt = dc->s.pos;
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI LineTo(HDC hdc, INT x, INT y)
    {
        return output(
            hdc, [&](DcHook& h, Dc& dc) { h.lineTo(dc, x, y); },
            [&](Dc& dc) {
                pathLineTo(dc, devPt(dc, x, y));
                dc.s.pos = POINT{x, y};
                return TRUE;
            },
            [&](Dc& dc, Target* t) {
                if (t) {
                    Figure f;
                    f.pts = {devPt(dc, dc.s.pos.x, dc.s.pos.y), devPt(dc, x, y)};
                    strokeFiguresStyled(dc, *t, {f}, true);
                }
                dc.s.pos = POINT{x, y};
                return TRUE;
            });
    }

    KV_EXPORT BOOL WINAPI Polyline(HDC hdc, const POINT* pts, INT n)
    {
        if (n < 2 || !pts) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return output(
            hdc, [&](DcHook& h, Dc& dc) { h.poly(dc, PolyCall::Polyline, pts, static_cast<size_t>(n)); },
            [&](Dc& dc) {
                pathMoveTo(dc, devPt(dc, pts[0].x, pts[0].y));
                for (INT i = 1; i < n; ++i) pathLineTo(dc, devPt(dc, pts[i].x, pts[i].y));
                return TRUE;
            },
            [&](Dc& dc, Target* t) {
                if (t) strokeFigures(dc, *t, {Figure{devPts(dc, pts, static_cast<size_t>(n)), false}});
                return TRUE;
            });
    }

    KV_EXPORT BOOL WINAPI PolylineTo(HDC hdc, const POINT* pts, DWORD n)
    {
        if (n == 0 || !pts) return n == 0 ? TRUE : FALSE;
        return output(
            hdc, [&](DcHook& h, Dc& dc) { h.poly(dc, PolyCall::PolylineTo, pts, n); },
            [&](Dc& dc) {
                for (DWORD i = 0; i < n; ++i) pathLineTo(dc, devPt(dc, pts[i].x, pts[i].y));
                dc.s.pos = pts[n - 1];
                return TRUE;
            },
            [&](Dc& dc, Target* t) {
                if (t) {
                    Figure f;
                    f.pts.push_back(devPt(dc, dc.s.pos.x, dc.s.pos.y));
                    for (DWORD i = 0; i < n; ++i) f.pts.push_back(devPt(dc, pts[i].x, pts[i].y));
                    strokeFiguresStyled(dc, *t, {f}, true);
                }
                dc.s.pos = pts[n - 1];
                return TRUE;
            });
    }

    KV_EXPORT BOOL WINAPI PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD nPolys)
    {
        return polyPoly(hdc, pts, counts, nPolys, false);
    }

    KV_EXPORT BOOL WINAPI PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, INT nPolys)
    {
        return polyPoly(hdc, pts, counts, nPolys > 0 ? static_cast<size_t>(nPolys) : 0, true);
    }

    KV_EXPORT BOOL WINAPI Polygon(HDC hdc, const POINT* pts, INT n)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        if (!hookOf(*dc)) return PolyPolygon(hdc, pts, &n, 1);
        if (!pts || n < 2) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        hookOf(*dc)->poly(*dc, PolyCall::Polygon, pts, static_cast<size_t>(n));
        HookMute quiet(*dc);
        return PolyPolygon(hdc, pts, &n, 1);
    }

    namespace {
    BOOL bezier(HDC hdc, const POINT* pts, DWORD n, bool fromPos)
    {
        if (!pts || (fromPos ? n % 3 != 0 : (n < 1 || (n - 1) % 3 != 0))) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return output(
            hdc,
            [&](DcHook& h, Dc& dc) { h.poly(dc, fromPos ? PolyCall::PolyBezierTo : PolyCall::PolyBezier, pts, n); },
            [&](Dc& dc) {
                DWORD i = 0;
                if (!fromPos) {
                    pathMoveTo(dc, devPt(dc, pts[0].x, pts[0].y));
                    i = 1;
                }
                for (; i + 2 < n; i += 3)
                    pathBezierTo(dc, devPt(dc, pts[i].x, pts[i].y), devPt(dc, pts[i + 1].x, pts[i + 1].y),
                                 devPt(dc, pts[i + 2].x, pts[i + 2].y));
                if (fromPos && n) dc.s.pos = pts[n - 1];
                return TRUE;
            },
            [&](Dc& dc, Target* t) {
                Figure f;
                DWORD i = 0;
                QPointF start = fromPos ? devPt(dc, dc.s.pos.x, dc.s.pos.y) : devPt(dc, pts[0].x, pts[0].y);
                if (!fromPos) i = 1;
                f.pts.push_back(start);
                for (; i + 2 < n; i += 3) {
                    auto seg =
                        flattenBezier(f.pts.back(), devPt(dc, pts[i].x, pts[i].y),
                                      devPt(dc, pts[i + 1].x, pts[i + 1].y), devPt(dc, pts[i + 2].x, pts[i + 2].y));
                    f.pts.insert(f.pts.end(), seg.begin(), seg.end());
                }
                if (t) strokeFiguresStyled(dc, *t, {f}, fromPos);
                if (fromPos && n) dc.s.pos = pts[n - 1];
                return TRUE;
            });
    }
    } // namespace

    KV_EXPORT BOOL WINAPI PolyBezier(HDC hdc, const POINT* pts, DWORD n)
    {
        return bezier(hdc, pts, n, false);
    }
    KV_EXPORT BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* pts, DWORD n)
    {
        return bezier(hdc, pts, n, true);
    }

    KV_EXPORT BOOL WINAPI PolyDraw(HDC hdc, const POINT* pts, const BYTE* types, INT n)
    {
        if (n < 0 || (n > 0 && (!pts || !types))) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Validate first: Bezier points come in threes.
        for (INT i = 0; i < n; ++i) {
            const BYTE ty = types[i] & ~PT_CLOSEFIGURE;
            if (ty == PT_BEZIERTO) {
                if (i + 2 >= n || (types[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO ||
                    (types[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO) {
                    setLastError(ERROR_INVALID_PARAMETER);
                    return FALSE;
                }
                i += 2;
            } else if (ty != PT_MOVETO && ty != PT_LINETO) {
                setLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
        }
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        if (DcHook* h = hookOf(*dc)) h->polyDraw(*dc, pts, types, static_cast<size_t>(n));
        const bool rec = recording(*dc);
        Target t;
        const bool drawable = !rec && makeTarget(*dc, t);
        std::vector<Figure> figs;
        QPointF cur = devPt(*dc, dc->s.pos.x, dc->s.pos.y);
        QPointF figStart = cur;
        Figure f;
        f.pts.push_back(cur);
        auto flush = [&](bool closed) {
            if (f.pts.size() > 1) {
                f.closed = closed;
                figs.push_back(f);
            }
            f = Figure{};
            f.pts.push_back(cur);
        };
        for (INT i = 0; i < n; ++i) {
            const BYTE ty = types[i] & ~PT_CLOSEFIGURE;
            const bool close = types[i] & PT_CLOSEFIGURE;
            QPointF p = devPt(*dc, pts[i].x, pts[i].y);
            if (ty == PT_MOVETO) {
                cur = p;
                flush(false);
                figStart = p;
                if (rec) pathMoveTo(*dc, p);
            } else if (ty == PT_LINETO) {
                if (rec) pathLineTo(*dc, p);
                f.pts.push_back(p);
                cur = p;
            } else {
                QPointF c2 = devPt(*dc, pts[i + 1].x, pts[i + 1].y), e = devPt(*dc, pts[i + 2].x, pts[i + 2].y);
                if (rec) pathBezierTo(*dc, p, c2, e);
                auto seg = flattenBezier(cur, p, c2, e);
                f.pts.insert(f.pts.end(), seg.begin(), seg.end());
                cur = e;
                i += 2;
            }
            if (close) {
                if (rec) pathClose(*dc);
                cur = figStart;
                flush(true);
            }
            dc->s.pos = POINT{dc->toLogX(cur.x()), dc->toLogY(cur.y())};
        }
        flush(false);
        if (drawable) strokeFigures(*dc, t, figs);
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI Rectangle(HDC hdc, INT l, INT top, INT r, INT b)
    {
        normalise(l, top, r, b);
        return output(
            hdc,
            [&](DcHook& h, Dc& dc) {
                h.shape(dc, ShapeCall::Rectangle, RECT{l, top, r, b}, SIZE{0, 0});
            },
            [&](Dc& dc) {
                auto [a, c] = pathCorners(dc, l, top, r, b);
                pathMoveTo(dc, QPointF(c.x(), a.y()));
                pathLineTo(dc, a);
                pathLineTo(dc, QPointF(a.x(), c.y()));
                pathLineTo(dc, c);
                pathClose(dc);
                return TRUE;
            },
            [&](Dc& dc, Target* t) {
                if (!t) return TRUE;
                int L = dc.toDevX(l), T = dc.toDevY(top), R = dc.toDevX(r), B = dc.toDevY(b);
                if (L > R) std::swap(L, R);
                if (T > B) std::swap(T, B);
                Pen mapped;
                const Pen& pen = devicePen(dc, mapped);
                if (penIsNull(pen)) {
                    fillBox(dc, *t, L, T, R - 1, B - 1);
                    return TRUE;
                }
                if (R - L < 1 || B - T < 1) return TRUE;
                if (pen.geometric()) {
                    double inset = pen.dash() == PS_INSIDEFRAME ? (pen.width - 1) / 2.0 : 0.0;
                    fillBox(dc, *t, L + 1, T + 1, R - 1, B - 1);
                    QPainterPath path = pathOfFigures({rectFigure(L + inset, T + inset, R - 1 - inset, B - 1 - inset)});
                    strokeGeometric(dc, *t, pen, path);
                    return TRUE;
                }
                fillBox(dc, *t, L + 1, T + 1, R - 1, B - 1);
                strokeFigures(dc, *t, {rectFigure(L, T, R - 1, B - 1)});
                return TRUE;
            });
    }

    KV_EXPORT BOOL WINAPI RoundRect(HDC hdc, INT l, INT top, INT r, INT b, INT ew, INT eh)
    {
        normalise(l, top, r, b);
        ew = std::min(std::abs(clampCoord(ew)), r - l);
        eh = std::min(std::abs(clampCoord(eh)), b - top);
        if (ew <= 1 || eh <= 1) return Rectangle(hdc, l, top, r, b);
        // The outline through the outer pixels' centres with elliptic corners.
        auto figure = [&](const Dc& dc) {
            QPainterPath p;
            const QRect box = deviceRectOf(dc, l, top, r, b);
            const double L = box.left(), T = box.top(), R = box.right(), B = box.bottom();
            const double rx = std::abs((ew - 1) * dc.scaleX()) / 2.0, ry = std::abs((eh - 1) * dc.scaleY()) / 2.0;
            p.addRoundedRect(QRectF(L, T, R - L, B - T), rx, ry);
            Figure f;
            for (const QPolygonF& pg : p.toSubpathPolygons())
                for (QPointF q : pg) f.pts.push_back(q);
            if (f.pts.size() > 1 && f.pts.front() == f.pts.back()) f.pts.pop_back();
            f.closed = true;
            return f;
        };
        return output(
            hdc,
            [&](DcHook& h, Dc& dc) {
                h.shape(dc, ShapeCall::RoundRect, RECT{l, top, r, b}, SIZE{ew, eh});
            },
            [&](Dc& dc) {
                Figure f = figure(dc);
                if (f.pts.empty()) return TRUE;
                pathMoveTo(dc, f.pts[0]);
                for (size_t i = 1; i < f.pts.size(); ++i) pathLineTo(dc, f.pts[i]);
                pathClose(dc);
                return TRUE;
            },
            [&](Dc& dc, Target* t) {
                if (!t) return TRUE;
                Figure f = figure(dc);
                // The fill includes the outline's pixels (the pen draws over them).
                std::vector<FixPoly> polys = fixPolygons({f});
                Ink ink = brushInk(dc, t->px, dc.s.brush);
                scanPolygons(polys, ALTERNATE, t->bounds,
                             [&](int y, int x0, int x1) { fillSpan(*t, y, x0, x1, ink, dc.s.rop2); });
                strokeFigures(dc, *t, {f});
                return TRUE;
            });
    }

    KV_EXPORT BOOL WINAPI Ellipse(HDC hdc, INT l, INT top, INT r, INT b)
    {
        normalise(l, top, r, b);
        return output(
            hdc,
            [&](DcHook& h, Dc& dc) {
                h.shape(dc, ShapeCall::Ellipse, RECT{l, top, r, b}, SIZE{0, 0});
            },
            [&](Dc& dc) {
                auto [a, c] = pathCorners(dc, l, top, r, b);
                const double cx = (a.x() + c.x()) / 2, cy = (a.y() + c.y()) / 2, rx = (c.x() - a.x()) / 2,
                             ry = (c.y() - a.y()) / 2;
                const double k = 0.5522847498; // quarter-circle control distance
                pathMoveTo(dc, QPointF(c.x(), cy));
                pathBezierTo(dc, QPointF(c.x(), cy - k * ry), QPointF(cx + k * rx, a.y()), QPointF(cx, a.y()));
                pathBezierTo(dc, QPointF(cx - k * rx, a.y()), QPointF(a.x(), cy - k * ry), QPointF(a.x(), cy));
                pathBezierTo(dc, QPointF(a.x(), cy + k * ry), QPointF(cx - k * rx, c.y()), QPointF(cx, c.y()));
                pathBezierTo(dc, QPointF(cx + k * rx, c.y()), QPointF(c.x(), cy + k * ry), QPointF(c.x(), cy));
                pathClose(dc);
                return TRUE;
            },
            [&](Dc& dc, Target* t) {
                if (!t) return TRUE;
                int L = dc.toDevX(l), T = dc.toDevY(top), R = dc.toDevX(r), B = dc.toDevY(b);
                if (L > R) std::swap(L, R);
                if (T > B) std::swap(T, B);
                ellipseShape(dc, *t, L, T, R, B);
                return TRUE;
            });
    }

    KV_EXPORT INT WINAPI FillRect(HDC hdc, const RECT* rc, HBRUSH hbr)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc || !rc) return 0;
        bool ok;
        auto brush = brushArg(hbr, &ok);
        if (!ok) return 0;
        if (DcHook* h = hookOf(*dc)) {
            h->patBlt(*dc, *rc, PATCOPY, brush);
            return 1;
        }
        Target t;
        if (makeTarget(*dc, t)) patFill(*dc, t, devRect(*dc, *rc), brush);
        return 1;
    }

    KV_EXPORT INT WINAPI FrameRect(HDC hdc, const RECT* rc, HBRUSH hbr)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc || !rc) return 0;
        bool ok;
        auto brush = brushArg(hbr, &ok);
        if (!ok) return 0;
        if (DcHook* h = hookOf(*dc)) {
            // The frame's four sides, one device unit wide, as block fills.
            if (rc->right <= rc->left || rc->bottom <= rc->top) return 1;
            const double ux = 1.0 / std::abs(dc->scaleX()), uy = 1.0 / std::abs(dc->scaleY());
            const LONG fx = std::max<LONG>(1, static_cast<LONG>(std::lround(ux))),
                       fy = std::max<LONG>(1, static_cast<LONG>(std::lround(uy)));
            h->patBlt(*dc, RECT{rc->left, rc->top, rc->right, rc->top + fy}, PATCOPY, brush);
            h->patBlt(*dc, RECT{rc->left, rc->bottom - fy, rc->right, rc->bottom}, PATCOPY, brush);
            h->patBlt(*dc, RECT{rc->left, rc->top, rc->left + fx, rc->bottom}, PATCOPY, brush);
            h->patBlt(*dc, RECT{rc->right - fx, rc->top, rc->right, rc->bottom}, PATCOPY, brush);
            return 1;
        }
        QRect r = devRect(*dc, *rc);
        Target t;
        if (r.isEmpty() || !makeTarget(*dc, t)) return 1;
        patFill(*dc, t, QRect(r.left(), r.top(), r.width(), 1), brush);
        patFill(*dc, t, QRect(r.left(), r.bottom(), r.width(), 1), brush);
        patFill(*dc, t, QRect(r.left(), r.top(), 1, r.height()), brush);
        patFill(*dc, t, QRect(r.right(), r.top(), 1, r.height()), brush);
        return 1;
    }

    KV_EXPORT BOOL WINAPI InvertRect(HDC hdc, const RECT* rc)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc || !rc) return FALSE;
        if (DcHook* h = hookOf(*dc)) {
            h->patBlt(*dc, *rc, DSTINVERT, nullptr);
            return TRUE;
        }
        QRect r = devRect(*dc, *rc);
        Target t;
        if (r.isEmpty() || !makeTarget(*dc, t)) return TRUE;
        Ink ink = solidInk(0);
        for (int y = std::max(r.top(), t.bounds.top()); y <= r.bottom() && y <= t.bounds.bottom(); ++y)
            fillSpan(t, y, r.left(), r.right() + 1, ink, R2_NOT);
        return TRUE;
    }

    KV_EXPORT COLORREF WINAPI SetPixel(HDC hdc, INT x, INT y, COLORREF color)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return CLR_INVALID;
        if (DcHook* h = hookOf(*dc)) {
            h->setPixel(*dc, x, y, color);
            return color & 0x00FFFFFF;
        }
        Pixels px;
        const int X = dc->toDevX(x), Y = dc->toDevY(y);
        if (!pixelAt(*dc, X, Y, px)) return CLR_INVALID;
        const uint32_t v = px.toPixel(color);
        px.put(X, Y, v);
        return px.toColor(v);
    }

    KV_EXPORT BOOL WINAPI SetPixelV(HDC hdc, INT x, INT y, COLORREF color)
    {
        return SetPixel(hdc, x, y, color) != CLR_INVALID ? TRUE : FALSE;
    }

    KV_EXPORT COLORREF WINAPI GetPixel(HDC hdc, INT x, INT y)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return CLR_INVALID;
        Pixels px;
        const int X = dc->toDevX(x), Y = dc->toDevY(y);
        if (!pixelAt(*dc, X, Y, px)) return CLR_INVALID;
        return px.toColor(px.get(X, Y));
    }

    KV_EXPORT BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        auto rgn = lookupAs<Region>(hrgn, Kind::Region);
        if (!rgn) return FALSE;
        bool ok;
        auto brush = brushArg(hbr, &ok);
        if (!ok) return FALSE;
        if (DcHook* h = hookOf(*dc)) {
            h->region(*dc, RegionCall::Fill, rgn->rgn, brush, 0, 0);
            return TRUE;
        }
        Target t;
        if (!makeTarget(*dc, t)) return TRUE;
        QRegion r = deviceRegion(*dc, rgn->rgn);
        for (const QRect& rc : r) patFill(*dc, t, rc, brush);
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        if (DcHook* h = hookOf(*dc)) {
            auto rgn = lookupAs<Region>(hrgn, Kind::Region);
            if (!rgn) return FALSE;
            h->region(*dc, RegionCall::Paint, rgn->rgn, dc->s.brush, 0, 0);
            return TRUE;
        }
        return FillRgn(hdc, hrgn, reinterpret_cast<HBRUSH>(dc->s.brush->handle));
    }

    KV_EXPORT BOOL WINAPI InvertRgn(HDC hdc, HRGN hrgn)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        auto rgn = lookupAs<Region>(hrgn, Kind::Region);
        if (!rgn) return FALSE;
        if (DcHook* h = hookOf(*dc)) {
            h->region(*dc, RegionCall::Invert, rgn->rgn, nullptr, 0, 0);
            return TRUE;
        }
        Target t;
        if (!makeTarget(*dc, t)) return TRUE;
        QRegion r = deviceRegion(*dc, rgn->rgn);
        Ink ink = solidInk(0);
        for (const QRect& rc : r)
            for (int y = rc.top(); y <= rc.bottom(); ++y) fillSpan(t, y, rc.left(), rc.right() + 1, ink, R2_NOT);
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, INT w, INT h)
    {
        auto rgn = lookupAs<Region>(hrgn, Kind::Region);
        if (!rgn || w < 0 || h < 0) return FALSE;
        if (DcPtr dc = lookupDc(hdc); dc && hookOf(*dc)) {
            bool ok;
            auto brush = brushArg(hbr, &ok);
            if (!ok) return FALSE;
            hookOf(*dc)->region(*dc, RegionCall::Frame, rgn->rgn, brush, w, h);
            return TRUE;
        }
        // The frame is the region less its erosion by w horizontally and h vertically.
        QRegion inner = rgn->rgn;
        for (int i = 1; i <= w; ++i) inner &= rgn->rgn.translated(i, 0) & rgn->rgn.translated(-i, 0);
        for (int i = 1; i <= h; ++i) inner &= rgn->rgn.translated(0, i) & rgn->rgn.translated(0, -i);
        auto frame = std::make_shared<Region>();
        frame->rgn = rgn->rgn - inner;
        addObject(frame);
        HRGN fh = reinterpret_cast<HRGN>(frame->handle);
        BOOL r = FillRgn(hdc, fh, hbr);
        DeleteObject(fh);
        return r;
    }

} // KV_EXTERN_C
