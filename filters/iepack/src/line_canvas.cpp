// The canvas of the line formats (DXF, HP-GL): ellipses flattened, geometry clipped to the
// clip's box, page coordinates turned into the formats' own.
#include "line_canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace iepack {
namespace {

// Edges are numbered 0 left, 1 right, 2 top, 3 bottom, and crossing must use the same numbers.
// Page y grows downwards, so the top is the smaller y. A point exactly on an edge counts as
// inside.
bool inside(const PointD& p, const RectD& r, int edge)
{
    switch (edge) {
    case 0: return p.x >= r.left;
    case 1: return p.x <= r.right;
    case 2: return p.y >= r.top;
    default: return p.y <= r.bottom;
    }
}

// Call it only for points on opposite sides of the edge: that keeps the divisor from being zero.
// With a.x = 0, b.x = 10 and a left edge at 4, t is 0.4.
PointD crossing(const PointD& a, const PointD& b, const RectD& r, int edge)
{
    const double t = edge == 0   ? (r.left - a.x) / (b.x - a.x)
                     : edge == 1 ? (r.right - a.x) / (b.x - a.x)
                     : edge == 2 ? (r.top - a.y) / (b.y - a.y)
                                 : (r.bottom - a.y) / (b.y - a.y);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// A closed polygon cut to the rectangle, edge by edge.
std::vector<PointD> clipPolygon(std::vector<PointD> pts, const RectD& r)
{
    // Each pass cuts what the previous one left, and the loop ends early once nothing remains.
    for (int edge = 0; edge < 4 && !pts.empty(); ++edge) {
        std::vector<PointD> out;
        for (size_t i = 0; i < pts.size(); ++i) {
            const PointD& cur = pts[i];
            // For i = 0 this is the last point, so the closing side is cut too without the first
            // point being repeated.
            const PointD& prev = pts[(i + pts.size() - 1) % pts.size()];
            const bool ci = inside(cur, r, edge), pi = inside(prev, r, edge);
            if (ci) {
                if (!pi) out.push_back(crossing(prev, cur, r, edge));
                out.push_back(cur);
            } else if (pi) {
                out.push_back(crossing(prev, cur, r, edge));
            }
        }
        pts = std::move(out);
    }
    return pts;
}

// The parts of a segment inside the rectangle (Liang-Barsky); false when none.
bool clipSegment(PointD& a, PointD& b, const RectD& r)
{
    // t0 and t1 bound the visible share of the segment. Going from x = -5 to 15 across a rectangle
    // from 0 to 10, the left edge raises t0 to 0.25 and the right edge lowers t1 to 0.75.
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - r.left, r.right - a.x, a.y - r.top, r.bottom - a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: there is no crossing to divide for, and the segment is lost only
        // if it lies outside.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // Both ends are computed from the old start, which the next line overwrites.
    const PointD a0 = a;
    a = {a0.x + dx * t0, a0.y + dy * t0};
    b = {a0.x + dx * t1, a0.y + dy * t1};
    return true;
}

} // namespace

// The points start at the right and run counter-clockwise as seen on the page. The first is not
// repeated at the end, so the outline must be drawn closed.
std::vector<PointD> ellipsePoints(const RectD& box, int segments)
{
    std::vector<PointD> pts;
    const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    const double rx = box.width() / 2, ry = box.height() / 2;
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * std::numbers::pi * i / segments;
        pts.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
    }
    return pts;
}

bool LineCanvas::begin(double width, double height)
{
    // Stored before start runs, because toOutput needs the height to flip y.
    width_ = width;
    height_ = height;
    return start(width, height);
}

void LineCanvas::setClip(const Clip& clip)
{
    // No clip at all differs from a clip with an empty box, for which emit draws nothing.
    if (clip.all)
        clip_.reset();
    else
        clip_ = clip.bounds();
}

// Takes page coordinates. Circles and labels do not pass through here, so their callers test the
// clip themselves.
void LineCanvas::emit(std::vector<PointD> pts, bool closed, const Stroke& s, Layer layer)
{
    std::vector<std::vector<PointD>> parts;
    if (!clip_) {
        parts.push_back(std::move(pts));
    } else if (clip_->empty()) {
        return;
    } else if (closed) {
        parts.push_back(clipPolygon(std::move(pts), *clip_));
    } else {
        // An open line falls into the pieces that lie inside.
        std::vector<PointD> piece;
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            PointD a = pts[i], b = pts[i + 1];
            const bool visible = clipSegment(a, b, *clip_);
            // A piece goes on only if this segment starts exactly where the last one ended; one
            // cut at its start begins a new piece.
            if (!visible || piece.empty() || piece.back().x != a.x || piece.back().y != a.y) {
                if (piece.size() >= 2) parts.push_back(std::move(piece));
                piece.clear();
                if (!visible) continue;
                piece.push_back(a);
            }
            piece.push_back(b);
        }
        if (piece.size() >= 2) parts.push_back(std::move(piece));
    }
    for (std::vector<PointD>& part : parts) {
        // Drops polygons that were clipped away entirely.
        if (part.size() < 2) continue;
        // Flipped only after clipping, since the clip is kept in page coordinates.
        for (PointD& p : part) p = toOutput(p);
        polyline(part, closed, s, layer);
    }
}

void LineCanvas::figures(const std::vector<Figure>& figs, const Brush* fill, bool, const Pen* pen)
{
    if (!fill && !pen) return;
    Stroke s;
    if (pen) {
        s.color = pen->color;
        s.width = pen->width;
        s.dash = pen->dash;
    } else {
        // Without a pen the line takes the fill's colour, and outlined tells the writer that no
        // edge was asked for.
        s.color = fill->color;
        s.outlined = false;
    }
    if (fill) {
        s.filled = true;
        s.fillColor = fill->color;
    }
    for (const Figure& f : figs) {
        if (f.pts.size() < 2) continue;
        // An open figure is outlined only; a pen-less one shows nothing.
        if (!f.closed && !pen) continue;
        // A copy for each figure, so that an open one does not switch off the fill of those after
        // it.
        Stroke fs = s;
        if (!f.closed) fs.filled = false;
        emit(f.pts, f.closed, fs, Layer::Drawing);
    }
}

void LineCanvas::ellipse(const RectD& box, const Brush* fill, const Pen* pen)
{
    if (box.empty() || (!fill && !pen)) return;
    const bool round = std::abs(box.width() - box.height()) < 1e-6;
    const bool whole = !clip_ || (box.left >= clip_->left && box.right <= clip_->right && box.top >= clip_->top &&
                                  box.bottom <= clip_->bottom);
    // circle is given neither clip nor fill, so it serves only unfilled circles wholly inside the
    // clip. The guard above ensures a pen here, as there is no fill.
    if (round && whole && !fill) {
        Stroke s;
        s.color = pen->color;
        s.width = pen->width;
        s.dash = pen->dash;
        circle(toOutput({(box.left + box.right) / 2, (box.top + box.bottom) / 2}), box.width() / 2, s);
        return;
    }
    // 72 points are 5 degrees apart; at a radius of 10 mm the chords stray about 0.01 mm from the
    // curve.
    figures({Figure{ellipsePoints(box, 72), true}}, fill, false, pen);
}

void LineCanvas::text(const TextRun& run)
{
    // Text is not cut: a run shows when its start lies inside the clip.
    const PointD p = run.baselineStart;
    if (clip_ && (p.x < clip_->left || p.x > clip_->right || p.y < clip_->top || p.y > clip_->bottom)) return;
    Label l;
    l.at = toOutput(p);
    l.height = run.font.em;
    l.angle = run.angle;
    l.length = std::hypot(run.baselineEnd.x - p.x, run.baselineEnd.y - p.y);
    l.text = run.text;
    l.face = run.font.face;
    l.color = run.color;
    label(l);
}

void LineCanvas::image(const RectD& dest, const Image&)
{
    // Sorts the edges of a mirrored destination: left 30 and right 10 become 10 to 30.
    const RectD b{std::min(dest.left, dest.right), std::min(dest.top, dest.bottom), std::max(dest.left, dest.right),
                  std::max(dest.top, dest.bottom)};
    if (b.empty()) return;
    Stroke s;
    s.color = Rgb{128, 128, 128};
    // The frame is clipped as a closed polygon, so a partly hidden image gets a smaller, still
    // closed frame.
    emit({{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}}, true, s, Layer::Images);
}

} // namespace iepack
