// Lines, polylines, polygons, Bezier curves and their multi-line forms
// become curve objects; rectangles and rounded rectangles rectangle
// objects; ellipses, arcs and pies ellipse objects. Nothing is made inside
// a path bracket: the device builds its path from these records.
#include "import_state.h"

#include "kmf/geometry/matrix2d.h"
#include "kmf/records/objects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kmf::mfi {

namespace {

// Turns outline drawing records into finished objects. An entry point first asks Outlines whether
// anything may be made; a helper then maps the points to document units and fills a curve or shape
// record, and Send adds the style references and passes it on. The current position is shared
// through the state, already in document units: the line-to and Bezier-to forms start from it
// unmapped and leave it at their last point, while the other forms do not touch it. Poly records
// whose counts do not hold are dropped before a point is mapped.
constexpr DWORD kEllipseRecordSize = 112;

void Send(tagMFIMPORTSTATE& state, RecordBuffer record)
{
    // An empty record has no header or reference slots to write into, so it must go before the
    // styles are set.
    if (record.empty()) return;
    mfiSetStyleRefs(state, record, true, true);
    mfiSendObject(state, record);
}

void AddMapped(tagMFIMPORTSTATE& state, Figure& f, POINT p, INT type)
{
    f.points.push_back(mfiMapPoint(state, p.x, p.y, true));
    f.types.push_back(type);
}

void SingleLine(tagMFIMPORTSTATE& state, const kvmeta::EmfPoly& p)
{
    if (!p.points.fits()) return;
    const size_t n = p.points.count;
    const kvmeta::PointSpan& pts = p.points;
    Figure f;
    using kvmeta::PolyKind;
    switch (p.kind) {
    case PolyKind::Polyline:
        if (n < 2) return;
        for (size_t i = 0; i < n; ++i) AddMapped(state, f, pts[i], MPT_LINE);
        break;
    case PolyKind::Polygon: {
        if (n < 2) return;
        for (size_t i = 0; i < n; ++i) AddMapped(state, f, pts[i], MPT_LINE);
        const POINT first = pts[0], last = pts[n - 1];
        // The outline ends on its starting point: a triangle recorded as 3 points becomes 4, while
        // one that already repeats its first point stays as it is. The recorded points are
        // compared, not the mapped ones.
        if (first.x != last.x || first.y != last.y) AddMapped(state, f, first, MPT_LINE);
        f.closed = true;
        break;
    }
    case PolyKind::Bezier: {
        if (n < 4) return;
        static constexpr INT kCycle[3] = {MPT_CONTROL1, MPT_CONTROL2, MPT_BEZIER};
        AddMapped(state, f, pts[0], MPT_BEZIER);
        // Point 0 is the start, so the cycle counts from point 1: of 7 points, 1 and 2 are
        // controls, 3 ends the first curve, 4 and 5 are controls and 6 ends the second.
        for (size_t i = 1; i < n; ++i) AddMapped(state, f, pts[i], kCycle[(i - 1) % 3]);
        break;
    }
    case PolyKind::LineTo:
        if (n < 1) return;
        f.points.push_back(state.dc.current);
        f.types.push_back(MPT_LINE);
        for (size_t i = 0; i < n; ++i) AddMapped(state, f, pts[i], MPT_LINE);
        state.dc.current = f.points.back();
        break;
    case PolyKind::BezierTo: {
        if (n < 3) return;
        static constexpr INT kCycle[3] = {MPT_CONTROL1, MPT_CONTROL2, MPT_BEZIER};
        f.points.push_back(state.dc.current);
        f.types.push_back(MPT_BEZIER);
        // The start is the current position, not a recorded point, so here the cycle begins at
        // point 0.
        for (size_t i = 0; i < n; ++i) AddMapped(state, f, pts[i], kCycle[i % 3]);
        state.dc.current = f.points.back();
        break;
    }
    }
    // The last point's type gives way to the end mark; the count checks above guarantee that there
    // is one.
    f.types.back() = MPT_END;
    Send(state, mfiBuildCurve({f}, true));
}

void MultiLine(tagMFIMPORTSTATE& state, const kvmeta::EmfPolyPoly& p)
{
    const size_t lines = p.figures;
    const size_t total = p.total;
    if (!p.counts) return;
    const kvmeta::PointSpan pts = p.points(total);
    if (!pts.fits()) return;
    // The counts must add up to the points the record holds.
    uint64_t sum = 0;
    for (size_t i = 0; i < lines; ++i) sum += p.count(i);
    // Equality keeps the index at + k below the total in the loop further down: counts of 3 and 4
    // need exactly 7 points.
    if (sum != total || total < 2) return;
    const bool polygons = p.polygons;
    std::vector<Figure> figures;
    figures.reserve(lines);
    size_t at = 0;
    for (size_t i = 0; i < lines; ++i) {
        const size_t n = p.count(i);
        // A figure without points would leave no last type to mark as the end.
        if (n == 0) continue;
        Figure f;
        for (size_t k = 0; k < n; ++k) AddMapped(state, f, pts[at + k], MPT_LINE);
        if (polygons) {
            const POINT first = pts[at], last = pts[at + n - 1];
            if (first.x != last.x || first.y != last.y) AddMapped(state, f, first, MPT_LINE);
            f.closed = true;
        }
        f.types.back() = MPT_END;
        figures.push_back(std::move(f));
        at += n;
    }
    Send(state, mfiBuildCurve(figures, true));
}

void LineTo(tagMFIMPORTSTATE& state, POINT to)
{
    Figure f;
    // The line's start is read here, before the current position moves to its end.
    f.points = {state.dc.current, mfiMapPoint(state, to.x, to.y, true)};
    f.types = {MPT_LINE, MPT_END};
    state.dc.current = f.points.back();
    Send(state, mfiBuildCurve({f}, true));
}

void Corners(tagMFIMPORTSTATE& state, const RECT& box, POINT corners[4])
{
    // All four corners are mapped, not just two opposite ones, because a world transform may
    // rotate or shear the box.
    const LONG l = box.left, t = box.top, rr = box.right, b = box.bottom;
    corners[0] = mfiMapPoint(state, l, t, true);
    corners[1] = mfiMapPoint(state, rr, t, true);
    corners[2] = mfiMapPoint(state, rr, b, true);
    corners[3] = mfiMapPoint(state, l, b, true);
}

double Distance(POINT a, POINT b)
{
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

void Rectangle(tagMFIMPORTSTATE& state, const RECT& box, const SIZE* corner)
{
    POINT corners[4];
    Corners(state, box, corners);
    const bool rounded = corner != nullptr;
    float fraction = 0.0f;
    if (rounded) {
        // The corner sizes are lengths of the metafile: mapped as lengths
        // before they are set against the mapped sides.
        const double cw = std::fabs(static_cast<double>(mfiMapWidth(state, corner->cx)));
        const double ch = std::fabs(static_cast<double>(mfiMapHeight(state, corner->cy)));
        double shortest = Distance(corners[0], corners[1]);
        for (int i = 1; i < 4; ++i) shortest = std::min(shortest, Distance(corners[i], corners[(i + 1) % 4]));
        // The mean corner size as a share of the shortest mapped side, held to at most 1: sizes of
        // 20 and 10 against a side of 50 give 30 / 100 = 0.3. A side of zero length gives 0 rather
        // than a division by zero.
        double value = shortest > 0 ? (cw + ch) / (2.0 * shortest) : 0.0;
        if (!(value >= 0)) value = 0;
        fraction = static_cast<float>(std::min(value, 1.0));
    }
    RecordBuffer record = mfiShapeRecord(OBJREC_RECTANGLE, kRectRecordSize, corners);
    const DWORD style = rounded ? 2 : 1;
    std::memcpy(record.bytes() + 68, &style, 4);
    std::memcpy(record.bytes() + 72, &fraction, 4);
    Send(state, std::move(record));
}

void Ellipse(tagMFIMPORTSTATE& state, const RECT& box, const kvmeta::EmfArc* arc)
{
    POINT corners[4];
    Corners(state, box, corners);
    float start = 0, end = 0;
    LONG open = 0;
    if (arc) {
        // Widened before subtracting: edges at -2000000000 and 2000000000 lie 4000000000 apart,
        // more than a LONG holds.
        const int64_t l = box.left, t = box.top, rr = box.right, b = box.bottom;
        const int64_t w = std::llabs(rr - l), h = std::llabs(b - t);
        // A rectangle without width has no angles.
        if (w == 0) return;
        const int64_t cx = l + w / 2, cy = t + h / 2;
        // Scales x about the centre so that the ellipse becomes a circle before angles are taken.
        // In a box of 200 by 100 at the origin, the centre is (100, 50) and an end at (200, 100)
        // moves to x = 100 * 100 / 200 + 100 = 150, equally far from the centre both ways.
        const auto squeeze = [&](int64_t x) { return (x - cx) * h / w + cx; };
        const auto clampInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        const int sx = clampInt(squeeze(arc->start.x)), ex = clampInt(squeeze(arc->end.x));
        start = static_cast<float>(mtGetAngleRad(clampInt(cx), clampInt(cy), sx, arc->start.y));
        end = static_cast<float>(mtGetAngleRad(clampInt(cx), clampInt(cy), ex, arc->end.y));
        open = arc->kind == kvmeta::ArcKind::Arc ? 1 : 0;
    }
    RecordBuffer record = mfiShapeRecord(OBJREC_ELLIPSE, kEllipseRecordSize, corners);
    std::memcpy(record.bytes() + 68, &start, 4);
    std::memcpy(record.bytes() + 72, &end, 4);
    std::memcpy(record.bytes() + 76, &open, 4);
    Send(state, std::move(record));
}

} // namespace

namespace {
// Nothing is made inside a path bracket or under a mapping that divides
// by zero.
bool Outlines(const tagMFIMPORTSTATE& state)
{
    // Tested before any mapping, since mfiMapPoint does not fail on a zero extent but returns the
    // origin, which would collapse the shape onto one point.
    return !state.dc.inPath && mfiMappingUsable(state);
}
} // namespace

void mfiConvertPoly(tagMFIMPORTSTATE& state, const kvmeta::EmfPoly& p)
{
    if (Outlines(state)) SingleLine(state, p);
}

void mfiConvertPolyPoly(tagMFIMPORTSTATE& state, const kvmeta::EmfPolyPoly& p)
{
    if (Outlines(state)) MultiLine(state, p);
}

void mfiConvertLineTo(tagMFIMPORTSTATE& state, POINT to)
{
    if (Outlines(state)) LineTo(state, to);
}

void mfiConvertRectangle(tagMFIMPORTSTATE& state, const RECT& box, const SIZE* corner)
{
    if (Outlines(state)) Rectangle(state, box, corner);
}

void mfiConvertEllipse(tagMFIMPORTSTATE& state, const RECT& box, const kvmeta::EmfArc* arc)
{
    if (Outlines(state)) Ellipse(state, box, arc);
}

} // namespace kmf::mfi
