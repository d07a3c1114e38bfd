// Output under a rotating or shearing world transform: shapes as transformed
// outlines, regions as transformed rectangles, block transfers sampled over
// the parallelogram the destination rectangle becomes.
#include "world_map.h"

#include "blit.h"
#include "inks.h"
#include "path_recording.h"
#include "pixels.h"
#include "raster.h"
#include "raster_ops.h"
#include "scan_convert.h"
#include "strokes.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace kvgdi {

QTransform deviceTransform(const Dc& dc)
{
    const QPointF o = dc.devPtF(0, 0), ex = dc.devPtF(1, 0) - o, ey = dc.devPtF(0, 1) - o;
    return QTransform(ex.x(), ex.y(), ey.x(), ey.y(), o.x(), o.y());
}

double deviceScale(const Dc& dc)
{
    const QTransform m = deviceTransform(dc);
    const double k = std::sqrt(std::fabs(m.m11() * m.m22() - m.m12() * m.m21()));
    return std::isfinite(k) ? k : 0.0;
}

QTransform penFrame(const Dc& dc)
{
    const QTransform m = deviceTransform(dc);
    const double k = deviceScale(dc);
    if (!(k > 0)) return QTransform();
    return QTransform(m.m11() / k, m.m12() / k, m.m21() / k, m.m22() / k, 0, 0);
}

namespace {

FixPoly fixPolyOf(const QPolygonF& q, QPointF shift = QPointF())
{
    FixPoly p;
    p.reserve(static_cast<size_t>(q.size()));
    for (const QPointF& v : q) p.push_back(fixOf(v + shift));
    return p;
}

// The closed figures of a device path; each polygon's repeated first point
// dropped.
std::vector<Figure> closedFigures(const QPainterPath& device)
{
    std::vector<Figure> figs;
    for (const QPolygonF& pg : device.toSubpathPolygons()) {
        Figure f;
        f.pts.assign(pg.begin(), pg.end());
        if (f.pts.size() > 1 && f.pts.front() == f.pts.back()) f.pts.pop_back();
        if (f.pts.size() < 2) continue;
        f.closed = true;
        figs.push_back(std::move(f));
    }
    return figs;
}

// The nearest source pixel of a fraction f in [0, 1) across a source extent
// starting at s (a negative extent runs backwards from s - 1).
int64_t sourceIndex(double f, int64_t s, int64_t extent)
{
    const int64_t n = extent < 0 ? -extent : extent;
    const int64_t k = std::clamp<int64_t>(static_cast<int64_t>(std::floor(f * static_cast<double>(n))), 0, n - 1);
    return extent < 0 ? s - 1 - k : s + k;
}

// The source taps of one axis under HALFTONE for a destination pixel whose
// centre falls at u (source pixels from the extent's start) and whose
// footprint spans r source pixels: bilinear between pixel centres when the
// picture is enlarged, the covered span averaged when it is shrunk; indices
// from the extent's start, within [0, n).
void halftoneTaps(double u, double r, int64_t n, std::vector<std::pair<int64_t, double>>& taps)
{
    taps.clear();
    auto tap = [&](int64_t j, double weight) {
        if (weight > 0) taps.emplace_back(std::clamp<int64_t>(j, 0, n - 1), weight);
    };
    if (r <= 1) {
        const double c = u - 0.5, j0 = std::floor(c);
        tap(static_cast<int64_t>(j0), 1 - (c - j0));
        tap(static_cast<int64_t>(j0) + 1, c - j0);
    } else {
        const double a = u - r / 2, b = u + r / 2;
        for (auto j = static_cast<int64_t>(std::floor(a)); static_cast<double>(j) < b; ++j)
            tap(j, std::min<double>(static_cast<double>(j) + 1, b) - std::max<double>(static_cast<double>(j), a));
    }
    double sum = 0;
    for (const auto& t : taps) sum += t.second;
    for (auto& t : taps) t.second /= sum;
}

// An index from an extent's start as a source pixel (see sourceIndex).
int64_t sourceAt(int64_t k, int64_t s, int64_t extent)
{
    return extent < 0 ? s - 1 - k : s + k;
}

} // namespace

QRegion skewedRegion(const Dc& dc, const QRegion& logical)
{
    const QTransform m = deviceTransform(dc);
    std::vector<FixPoly> polys;
    polys.reserve(static_cast<size_t>(logical.rectCount()));
    for (const QRect& r : logical) {
        const QRectF box(r.left(), r.top(), static_cast<double>(r.width()), static_cast<double>(r.height()));
        QPolygonF q = m.map(QPolygonF(box));
        q.removeLast(); // the closing point
        polys.push_back(fixPolyOf(q));
    }
    // The rectangles turn the same way and do not overlap: their union.
    return regionFromPolygons(polys, WINDING);
}

void drawSkewedShape(Dc& dc, const Target& t, const QPainterPath& logical)
{
    drawSkewedShape(dc, t, logical, logical);
}

void drawSkewedShape(Dc& dc, const Target& t, const QPainterPath& logical, const QPainterPath& penLine)
{
    const QTransform device = deviceTransform(dc);
    const std::vector<Figure> figs = closedFigures(device.map(logical));
    if (figs.empty()) return;
    fillPolygons(dc, t, fixPolygons(figs), ALTERNATE);
    strokeFigures(dc, t, &penLine == &logical ? figs : closedFigures(device.map(penLine)));
}

void recordSkewedShape(Dc& dc, const QPainterPath& logical)
{
    const QPainterPath p = deviceTransform(dc).map(logical);
    bool open = false;
    QPointF start;
    for (int i = 0; i < p.elementCount(); ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        if (e.isMoveTo()) {
            if (open) pathClose(dc);
            pathMoveTo(dc, e);
            start = e;
            open = true;
        } else if (e.isLineTo()) {
            // The line back to the start that closing a subpath adds: the
            // closed figure implies it.
            const bool last = i + 1 == p.elementCount() || p.elementAt(i + 1).isMoveTo();
            if (!(last && QPointF(e) == start)) pathLineTo(dc, e);
        } else if (e.isCurveTo() && i + 2 < p.elementCount()) {
            pathBezierTo(dc, e, p.elementAt(i + 1), p.elementAt(i + 2));
            i += 2;
        }
    }
    if (open) pathClose(dc);
}

void skewedBlit(Dc& dst, int64_t x, int64_t y, int64_t w, int64_t h, const Pixels* src, COLORREF srcBk, int64_t sx,
                int64_t sy, int64_t sw, int64_t sh, DWORD rop)
{
    const uint8_t code = rop3Code(rop);
    const bool useSrc = rop3UsesSource(code) && src && src->valid();
    if (w == 0 || h == 0 || (rop3UsesSource(code) && (!useSrc || sw == 0 || sh == 0))) return;
    Target t;
    if (!makeTarget(dst, t)) return;
    const QTransform m = deviceTransform(dst);
    bool invertible = false;
    const QTransform back = m.inverted(&invertible);
    if (!invertible) return;
    // The pixels whose centres lie inside the parallelogram.
    const QRectF box(static_cast<double>(x), static_cast<double>(y), static_cast<double>(w), static_cast<double>(h));
    QPolygonF quad = m.map(QPolygonF(box));
    quad.removeLast();
    const QRegion inside = regionFromPolygons({fixPolyOf(quad, QPointF(-0.5, -0.5))}, WINDING);
    QRegion clip = effectiveClip(dst) & inside;
    const QRect area = clip.boundingRect();
    if (area.isEmpty()) return;
    Target part;
    part.px = t.px;
    part.setClip(clip);

    // The source sampled onto the area, pixel for pixel, in its own format;
    // under HALFTONE filtered in colour as an upright stretch filters it, the
    // footprint of a device pixel measured along the source's axes.
    Pixels sampled;
    std::vector<uint8_t> store;
    const int64_t nw = sw < 0 ? -sw : sw, nh = sh < 0 ? -sh : sh;
    // Source pixels a device pixel spans along each source axis.
    const double ax = static_cast<double>(nw) / std::fabs(static_cast<double>(w));
    const double ay = static_cast<double>(nh) / std::fabs(static_cast<double>(h));
    const double du = (std::fabs(back.m11()) + std::fabs(back.m21())) * ax;
    const double dv = (std::fabs(back.m12()) + std::fabs(back.m22())) * ay;
    const bool halftone = useSrc && dst.s.stretchMode == HALFTONE && !src->monoDdb && !t.px.monoDdb;
    if (halftone) {
        sampled = Pixels{};
        sampled.w = area.width();
        sampled.h = area.height();
        sampled.stride = static_cast<ptrdiff_t>(sampled.w) * 4;
        store.assign(static_cast<size_t>(sampled.stride) * static_cast<size_t>(sampled.h), 0);
        sampled.row0 = store.data();
        std::vector<std::pair<int64_t, double>> tu, tv;
        for (int r = 0; r < sampled.h; ++r)
            for (int c = 0; c < sampled.w; ++c) {
                const QPointF l = back.map(QPointF(area.left() + c + 0.5, area.top() + r + 0.5));
                const double fx = (l.x() - static_cast<double>(x)) / static_cast<double>(w);
                const double fy = (l.y() - static_cast<double>(y)) / static_cast<double>(h);
                halftoneTaps(fx * static_cast<double>(nw), du, nw, tu);
                halftoneTaps(fy * static_cast<double>(nh), dv, nh, tv);
                double rgb[3] = {0, 0, 0};
                for (const auto& [j, wv] : tv) {
                    const auto py = static_cast<int>(std::clamp<int64_t>(sourceAt(j, sy, sh), 0, src->h - 1));
                    for (const auto& [i, wu] : tu) {
                        const auto px = static_cast<int>(std::clamp<int64_t>(sourceAt(i, sx, sw), 0, src->w - 1));
                        const COLORREF k = src->toColor(src->get(px, py));
                        rgb[0] += wu * wv * GetRValue(k);
                        rgb[1] += wu * wv * GetGValue(k);
                        rgb[2] += wu * wv * GetBValue(k);
                    }
                }
                auto channel = [](double v) { return static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L)); };
                sampled.put(c, r, sampled.toPixel(RGB(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]))));
            }
    } else if (useSrc) {
        sampled = *src;
        sampled.w = area.width();
        sampled.h = area.height();
        sampled.stride = ((static_cast<ptrdiff_t>(sampled.w) * src->bpp + 31) / 32) * 4;
        store.assign(static_cast<size_t>(sampled.stride) * static_cast<size_t>(sampled.h), 0);
        sampled.row0 = store.data();
        for (int r = 0; r < sampled.h; ++r)
            for (int c = 0; c < sampled.w; ++c) {
                const QPointF l = back.map(QPointF(area.left() + c + 0.5, area.top() + r + 0.5));
                const double fx = (l.x() - static_cast<double>(x)) / static_cast<double>(w);
                const double fy = (l.y() - static_cast<double>(y)) / static_cast<double>(h);
                const int64_t px = std::clamp<int64_t>(sourceIndex(fx, sx, sw), 0, src->w - 1);
                const int64_t py = std::clamp<int64_t>(sourceIndex(fy, sy, sh), 0, src->h - 1);
                sampled.put(c, r, src->get(static_cast<int>(px), static_cast<int>(py)));
            }
    }
    Ink pat;
    if (rop3UsesPattern(code)) {
        pat = brushInk(dst, t.px, dst.s.brush);
        pat.skip.clear(); // raster operations see the whole pattern
        if (pat.none) pat = solidInk(0);
    }
    blitPixels(part, useSrc ? &sampled : nullptr, BlitColours{srcBk, dst.s.text, dst.s.bk, dst.s.stretchMode}, pat,
               BlitRect{area.left(), area.top(), area.width(), area.height(), 0, 0, area.width(), area.height()}, code);
}

} // namespace kvgdi
