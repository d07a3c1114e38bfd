// Shapes: rectangles, rounded rectangles and ellipses, outlined with the pen
// and filled with the brush.
#include "dc_hook.h"
#include "coordinates.h"
#include "dc_state.h"
#include "draw_output.h"
#include "draw_target.h"
#include "gdi_objects.h"
#include "inks.h"
#include "mapping.h"
#include "path_recording.h"
#include "raster.h"
#include "scan_convert.h"
#include "span_fill.h"
#include "strokes.h"
#include "world_map.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace kvgdi;

namespace {
// A rectangle's outline through its outer pixels' centres.
Figure rectFigure(double l, double t, double r, double b)
{
    // The corners go once round from the top left. closed supplies the edge back to the first
    // point, so that point is not repeated. Callers pass R - 1 and B - 1 for a half-open box.
    Figure f;
    f.pts = {QPointF(l, t), QPointF(r, t), QPointF(r, b), QPointF(l, b)};
    f.closed = true;
    return f;
}

// Fills the half-open box [l, r) by [top, b). Rows are cut to the target here and columns are left
// to span. With bounds of rows 0 to 99, a box from -5 to 200 visits rows 0 to 99, so a huge box
// costs no more than the target's height.
void fillBox(Dc& dc, const Target& t, int l, int top, int r, int b)
{
    Ink ink = brushInk(dc, t.px, dc.s.brush);
    const RowFiller fill(t, ink, dc.s.rop2);
    for (int y = std::max(top, t.bounds.top()); y < b && y <= t.bounds.bottom(); ++y) fill.span(y, l, r);
}

// Puts the corners in order in logical units. A mapping with a negative scale can reverse them
// again, which is why the drawing code swaps once more after converting to device units.
void normalise(INT& l, INT& t, INT& r, INT& b)
{
    l = clampCoord(l);
    t = clampCoord(t);
    r = clampCoord(r);
    b = clampCoord(b);
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
}

// Draws an ellipse in the half-open device box. Geometric pens fill the whole ellipse and stroke a
// path over it. The one-pixel pen instead sorts the pixels of a row into interior and outline, so
// that none is written twice.
void ellipseShape(Dc& dc, const Target& t, INT l, INT top, INT r, INT b)
{
    Pen mapped;
    const Pen& pen = devicePen(dc, mapped);
    const bool nullPen = penIsNull(pen);
    // Without a pen the box loses its last column and row, as in Rectangle: a box from 0 to 10 is
    // filled as 0 to 9, exclusive. A box one pixel wide becomes empty and draws nothing.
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
        // Pixel centres lie on whole coordinates, so a pen of width 5 reaches 2.5 to either side.
        // In a box from 0 to 20 the inset is 2 and the line runs from 2 to 17. The ink then covers
        // -0.5 to 19.5, which is pixels 0 to 19.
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
        // The line goes through the centres of the outer pixels, l to r - 1, hence the - 1. Half
        // of a wide pen falls outside the box here, unlike the inside-frame case.
        path.addEllipse(QRectF(l, top, w - 1, h - 1));
        strokeGeometric(dc, t, pen, path);
        return;
    }
    // One-pixel pen: the outline is the ellipse's boundary pixels, the brush
    // fills the rest.
    // Only the rows near the clip matter (each row looks at its neighbours).
    const int rowFrom = std::max(top, t.bounds.top() - 1), rowTo = std::min(b, t.bounds.bottom() + 2);
    // One row is kept beyond the clip at either end, so that a painted row finds both its
    // neighbours in rows. For bounds of rows 10 to 19 inside a large ellipse, rowFrom is 9 and
    // rowTo is 21, exclusive.
    if (rowFrom >= rowTo) return;
    const int n = rowTo - rowFrom;
    // A row that gets no span stays at {0, 0}, which the loop below reads as empty.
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
        // A pixel is interior when its neighbours left, right, above and below belong to the
        // ellipse too. Take the row [2, 10) with [4, 8) above and [1, 11) below: the candidates
        // [3, 9) shrink to [4, 8). The brush gets 4 to 7 and the pen gets 2, 3, 8 and 9.
        int ia = x0 + 1, ib = x1 - 1; // interior candidates [ia, ib)
        if (!drawPen) {
            ia = x0;
            ib = x1;
        } else {
            for (int k : {i - 1, i + 1}) {
                const int yk = rowFrom + k;
                // The box's first and last rows have nothing beyond them, so the interior is
                // emptied and the whole row becomes outline.
                if (yk < top || yk >= b) {
                    ib = ia;
                    break;
                }
                if (k < 0 || k >= n) continue; // only for rows outside the clip
                // An empty neighbour's {0, 0} makes ia at least 0 and ib at most 0, so no interior
                // is left, whatever the signs of the coordinates.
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
        // With no interior this loop takes the row through to x1 and the right-hand run is
        // skipped. Plotting both runs would hit pixels twice, which shows under a raster operation
        // such as XOR.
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
    // The edge is taken off after the corners are mapped and sorted, so it comes off the device's
    // right and bottom even when the mapping flips an axis. Corners (10, 10) and (30, 20) give
    // (29, 19) as the far one in compatible mode.
    const int adj = dc.s.graphicsMode == GM_COMPATIBLE ? 1 : 0;
    QPointF a = devPt(dc, l, top), c = devPt(dc, r, b);
    if (a.x() > c.x()) std::swap(a.rx(), c.rx());
    if (a.y() > c.y()) std::swap(a.ry(), c.ry());
    return {a, c - QPointF(adj, adj)};
}

// The logical outlines drawn through a rotating or shearing transform.
QPainterPath rectOutline(double l, double top, double r, double b)
{
    // The corners come in the order Rectangle records its upright path, from the top right to the
    // top left and on. The start point and direction therefore match in both cases.
    QPainterPath p;
    p.moveTo(r, top);
    p.lineTo(l, top);
    p.lineTo(l, b);
    p.lineTo(r, b);
    p.closeSubpath();
    return p;
}
QPainterPath ellipseOutline(double l, double top, double r, double b)
{
    QPainterPath p;
    p.addEllipse(QRectF(l, top, r - l, b - top));
    return p;
}
// An inset can make the corner sizes negative: ew = 6 with an inset of 4 arrives as -2. The radii
// then stop at 0 and the corners become square.
QPainterPath roundRectOutline(double l, double top, double r, double b, double ew, double eh)
{
    QPainterPath p;
    p.addRoundedRect(QRectF(l, top, r - l, b - top), std::max(0.0, ew / 2.0), std::max(0.0, eh / 2.0));
    return p;
}

// How far an inside-frame pen's line lies within a turned box, in logical
// units: half the pen's device width at the transform's average scale, so
// that the pen's outer edge meets the box's as it does upright; 0 for other
// pens, and where the line would cross itself.
double insideFrameInset(Dc& dc, double w, double h)
{
    Pen mapped;
    const Pen& pen = devicePen(dc, mapped);
    // A pen of width 1 or less needs no inset, as its line already runs along the edge.
    if (!pen.geometric() || pen.dash() != PS_INSIDEFRAME || pen.width <= 1) return 0;
    const double scale = deviceScale(dc);
    // Written as a negation so that a NaN scale is turned away along with zero, before the
    // division below.
    if (!(scale > 0)) return 0;
    // A pen 10 device pixels wide at scale 2 gives 2.5 logical units. In a box 4 units wide the
    // cap of 2 applies instead, and the two sides meet in the middle.
    return std::min(pen.width / 2.0 / scale, std::min(w, h) / 2);
}

} // namespace

// The three exports share one shape: they order the corners, then give output one lambda for a
// hook, one for recording into a path and one for drawing. The lambdas capture by reference, so
// they have to run before output returns.
KV_EXTERN_C
{
    KV_EXPORT BOOL WINAPI Rectangle(HDC hdc, INT l, INT top, INT r, INT b)
    {
        normalise(l, top, r, b);
        return output(
            hdc,
            [&](DcHook& h, Dc& dc) {
                h.shape(dc, ShapeCall::Rectangle, RECT{l, top, r, b}, SIZE{0, 0});
            },
            [&](Dc& dc) {
                if (dc.skewed()) {
                    recordSkewedShape(dc, rectOutline(l, top, r, b));
                    return TRUE;
                }
                auto [a, c] = pathCorners(dc, l, top, r, b);
                pathMoveTo(dc, QPointF(c.x(), a.y()));
                pathLineTo(dc, a);
                pathLineTo(dc, QPointF(a.x(), c.y()));
                pathLineTo(dc, c);
                pathClose(dc);
                return TRUE;
            },
            [&](Dc& dc, Target* t) {
                // No target means there is nothing to paint, which still counts as success.
                if (!t) return TRUE;
                if (dc.skewed()) {
                    // The sides are subtracted as doubles, which cannot overflow as INT could. For
                    // pens without an inset d is 0 and the two outlines passed on are the same.
                    const double d = insideFrameInset(dc, static_cast<double>(r) - l, static_cast<double>(b) - top);
                    drawSkewedShape(dc, *t, rectOutline(l, top, r, b), rectOutline(l + d, top + d, r - d, b - d));
                    return TRUE;
                }
                int L = dc.toDevX(l), T = dc.toDevY(top), R = dc.toDevX(r), B = dc.toDevY(b);
                if (L > R) std::swap(L, R);
                if (T > B) std::swap(T, B);
                Pen mapped;
                const Pen& pen = devicePen(dc, mapped);
                if (penIsNull(pen)) {
                    fillBox(dc, *t, L, T, R - 1, B - 1);
                    return TRUE;
                }
                // The null pen has been dealt with above. From here R - 1 and B - 1 are the last
                // column and row of the outline, so the box must be at least one pixel each way.
                if (R - L < 1 || B - T < 1) return TRUE;
                if (pen.geometric()) {
                    // An inside-frame pen of width 3 in a box from 0 to 10 has an inset of 1. Its
                    // line runs from 1 to 8 and covers pixels 0 to 9. Other pens stay centred on
                    // the outer pixels.
                    double inset = pen.dash() == PS_INSIDEFRAME ? (pen.width - 1) / 2.0 : 0.0;
                    fillBox(dc, *t, L + 1, T + 1, R - 1, B - 1);
                    QPainterPath path = pathOfFigures({rectFigure(L + inset, T + inset, R - 1 - inset, B - 1 - inset)});
                    strokeGeometric(dc, *t, pen, path);
                    return TRUE;
                }
                // The brush stays strictly inside the outline, so the two share no pixel. For a
                // box from 0 to 10 the lines lie on columns 0 and 9 and the fill on 1 to 8.
                fillBox(dc, *t, L + 1, T + 1, R - 1, B - 1);
                strokeFigures(dc, *t, {rectFigure(L, T, R - 1, B - 1)});
                return TRUE;
            });
    }

    KV_EXPORT BOOL WINAPI RoundRect(HDC hdc, INT l, INT top, INT r, INT b, INT ew, INT eh)
    {
        normalise(l, top, r, b);
        // The corner sizes lose their sign and are capped at the box, so that opposite corners at
        // most meet: an ew of 50 in a box 30 wide becomes 30.
        ew = std::min(std::abs(clampCoord(ew)), r - l);
        eh = std::min(std::abs(clampCoord(eh)), b - top);
        // A box of zero width or height also leaves here, because the cap has made ew or eh 0.
        if (ew <= 1 || eh <= 1) return Rectangle(hdc, l, top, r, b);
        // The outline through the outer pixels' centres with elliptic corners.
        auto figure = [&](const Dc& dc) {
            QPainterPath p;
            const QRect box = deviceRectOf(dc, l, top, r, b);
            const double L = box.left(), T = box.top(), R = box.right(), B = box.bottom();
            // The outline runs between pixel centres, so it is one pixel less across than the
            // corner itself. At scale 1 an ew of 11 gives a radius of 5. The absolute value keeps
            // the radii positive under a flipped axis.
            const double rx = std::abs((ew - 1) * dc.scaleX()) / 2.0, ry = std::abs((eh - 1) * dc.scaleY()) / 2.0;
            p.addRoundedRect(QRectF(L, T, R - L, B - T), rx, ry);
            Figure f;
            for (const QPolygonF& pg : p.toSubpathPolygons())
                for (QPointF q : pg) f.pts.push_back(q);
            // The polygon of a closed subpath ends on its first point. That copy is dropped
            // because closed already adds the last edge.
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
                if (dc.skewed()) {
                    recordSkewedShape(dc, roundRectOutline(l, top, r, b, ew, eh));
                    return TRUE;
                }
                Figure f = figure(dc);
                if (f.pts.empty()) return TRUE;
                pathMoveTo(dc, f.pts[0]);
                // The corners go into the path as the short lines of the flattened figure, not as
                // curves, unlike those of Ellipse.
                for (size_t i = 1; i < f.pts.size(); ++i) pathLineTo(dc, f.pts[i]);
                pathClose(dc);
                return TRUE;
            },
            [&](Dc& dc, Target* t) {
                if (!t) return TRUE;
                if (dc.skewed()) {
                    // The corner sizes shrink by 2 * d, so the radii lose d, just as the sides do.
                    // The inner corners thus keep the centres of the outer ones as long as the
                    // radii stay above 0.
                    const double d = insideFrameInset(dc, static_cast<double>(r) - l, static_cast<double>(b) - top);
                    drawSkewedShape(dc, *t, roundRectOutline(l, top, r, b, ew, eh),
                                    roundRectOutline(l + d, top + d, r - d, b - d, ew - 2 * d, eh - 2 * d));
                    return TRUE;
                }
                Figure f = figure(dc);
                // The fill includes the outline's pixels (the pen draws over them).
                std::vector<FixPoly> polys = fixPolygons({f});
                Ink ink = brushInk(dc, t->px, dc.s.brush);
                // The figure is a single loop that does not cross itself, so the choice of fill
                // mode makes no difference to the result.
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
                if (dc.skewed()) {
                    recordSkewedShape(dc, ellipseOutline(l, top, r, b));
                    return TRUE;
                }
                auto [a, c] = pathCorners(dc, l, top, r, b);
                const double cx = (a.x() + c.x()) / 2, cy = (a.y() + c.y()) / 2, rx = (c.x() - a.x()) / 2,
                             ry = (c.y() - a.y()) / 2;
                // For a radius of 100 the control points lie about 55.2 from the ends of the
                // quarter, along the tangents.
                const double k = 0.5522847498; // quarter-circle control distance
                // The curve starts at the middle of the right side and goes by the top, left and
                // bottom. The last quarter ends on exactly the starting point, so closing adds no
                // visible edge.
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
                if (dc.skewed()) {
                    const double d = insideFrameInset(dc, static_cast<double>(r) - l, static_cast<double>(b) - top);
                    drawSkewedShape(dc, *t, ellipseOutline(l, top, r, b), ellipseOutline(l + d, top + d, r - d, b - d));
                    return TRUE;
                }
                // R and B stay exclusive here. ellipseShape takes the last column and row off
                // where its pen needs that.
                int L = dc.toDevX(l), T = dc.toDevY(top), R = dc.toDevX(r), B = dc.toDevY(b);
                if (L > R) std::swap(L, R);
                if (T > B) std::swap(T, B);
                ellipseShape(dc, *t, L, T, R, B);
                return TRUE;
            });
    }
} // KV_EXTERN_C
