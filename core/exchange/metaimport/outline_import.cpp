// Lines, polylines, polygons, Bezier curves and their multi-line forms
// become curve objects; rectangles and rounded rectangles rectangle
// objects; ellipses, arcs and pies ellipse objects. Nothing is made inside
// a path bracket: the device builds its path from these records.
#include "import_state.h"

#include "kmf/geometry/matrix2d.h"
#include "kmf/records/objects.h"

#include <cmath>
#include <cstring>

namespace kmf::mfi {

namespace {

constexpr DWORD kEllipseRecordSize = 112;

// The points of a record: 32-bit pairs or signed 16-bit pairs.
struct PointList {
    const kvmeta::Record& r;
    size_t at;
    bool small;
    POINT operator[](size_t i) const
    {
        if (small) return POINT{r.i16(at + 4 * i), r.i16(at + 4 * i + 2)};
        return POINT{r.i32(at + 8 * i), r.i32(at + 8 * i + 4)};
    }
};

bool Small(DWORD type)
{
    return type >= EMR_POLYBEZIER16 && type <= EMR_POLYPOLYGON16;
}

// The count at 24 and the points at 28, or false when they do not fit.
bool SinglePoints(const kvmeta::Record& r, bool small, size_t* count)
{
    if (!r.has(24, 4)) return false;
    const size_t n = r.u32(24);
    if (!r.span(28, n, small ? 4 : 8)) return false;
    *count = n;
    return true;
}

void Send(tagMFIMPORTSTATE& state, RecordBuffer record)
{
    if (record.empty()) return;
    mfiSetStyleRefs(state, record, true, true);
    mfiSendObject(state, record);
}

void AddMapped(tagMFIMPORTSTATE& state, Figure& f, POINT p, INT type)
{
    f.points.push_back(mfiMapPoint(state, p.x, p.y, true));
    f.types.push_back(type);
}

void SingleLine(tagMFIMPORTSTATE& state, const kvmeta::Record& r, DWORD base)
{
    const bool small = Small(r.type());
    size_t n = 0;
    if (!SinglePoints(r, small, &n)) return;
    const PointList pts{r, 28, small};
    Figure f;
    switch (base) {
    case EMR_POLYLINE:
        if (n < 2) return;
        for (size_t i = 0; i < n; ++i) AddMapped(state, f, pts[i], MPT_LINE);
        break;
    case EMR_POLYGON: {
        if (n < 2) return;
        for (size_t i = 0; i < n; ++i) AddMapped(state, f, pts[i], MPT_LINE);
        const POINT first = pts[0], last = pts[n - 1];
        if (first.x != last.x || first.y != last.y) AddMapped(state, f, first, MPT_LINE);
        f.closed = true;
        break;
    }
    case EMR_POLYBEZIER: {
        if (n < 4) return;
        static constexpr INT kCycle[3] = {MPT_CONTROL1, MPT_CONTROL2, MPT_BEZIER};
        AddMapped(state, f, pts[0], MPT_BEZIER);
        for (size_t i = 1; i < n; ++i) AddMapped(state, f, pts[i], kCycle[(i - 1) % 3]);
        break;
    }
    case EMR_POLYLINETO:
        if (n < 1) return;
        f.points.push_back(state.dc.current);
        f.types.push_back(MPT_LINE);
        for (size_t i = 0; i < n; ++i) AddMapped(state, f, pts[i], MPT_LINE);
        state.dc.current = f.points.back();
        break;
    case EMR_POLYBEZIERTO: {
        if (n < 3) return;
        static constexpr INT kCycle[3] = {MPT_CONTROL1, MPT_CONTROL2, MPT_BEZIER};
        f.points.push_back(state.dc.current);
        f.types.push_back(MPT_BEZIER);
        for (size_t i = 0; i < n; ++i) AddMapped(state, f, pts[i], kCycle[i % 3]);
        state.dc.current = f.points.back();
        break;
    }
    default: return;
    }
    f.types.back() = MPT_END;
    Send(state, mfiBuildCurve({f}, true));
}

void MultiLine(tagMFIMPORTSTATE& state, const kvmeta::Record& r, bool polygons)
{
    const bool small = Small(r.type());
    if (!r.has(24, 8)) return;
    const size_t lines = r.u32(24);
    const size_t total = r.u32(28);
    if (!r.span(32, lines, 4)) return;
    const size_t pointsAt = 32 + 4 * lines;
    if (!r.span(pointsAt, total, small ? 4 : 8)) return;
    // The counts must add up to the points the record holds.
    uint64_t sum = 0;
    for (size_t i = 0; i < lines; ++i) sum += r.u32(32 + 4 * i);
    if (sum != total || total < 2) return;
    const PointList pts{r, pointsAt, small};
    std::vector<Figure> figures;
    figures.reserve(lines);
    size_t at = 0;
    for (size_t i = 0; i < lines; ++i) {
        const size_t n = r.u32(32 + 4 * i);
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

void LineTo(tagMFIMPORTSTATE& state, const kvmeta::Record& r)
{
    if (!r.has(8, 8)) return;
    Figure f;
    f.points = {state.dc.current, mfiMapPoint(state, r.i32(8), r.i32(12), true)};
    f.types = {MPT_LINE, MPT_END};
    state.dc.current = f.points.back();
    Send(state, mfiBuildCurve({f}, true));
}

bool Corners(tagMFIMPORTSTATE& state, const kvmeta::Record& r, POINT corners[4])
{
    if (!r.has(8, 16)) return false;
    const LONG l = r.i32(8), t = r.i32(12), rr = r.i32(16), b = r.i32(20);
    corners[0] = mfiMapPoint(state, l, t, true);
    corners[1] = mfiMapPoint(state, rr, t, true);
    corners[2] = mfiMapPoint(state, rr, b, true);
    corners[3] = mfiMapPoint(state, l, b, true);
    return true;
}

double Distance(POINT a, POINT b)
{
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

void Rectangle(tagMFIMPORTSTATE& state, const kvmeta::Record& r, bool rounded)
{
    POINT corners[4];
    if (!Corners(state, r, corners)) return;
    float fraction = 0.0f;
    if (rounded) {
        if (!r.has(24, 8)) return;
        // The corner sizes are lengths of the metafile: mapped as lengths
        // before they are set against the mapped sides.
        const double cw = std::fabs(static_cast<double>(mfiMapWidth(state, r.i32(24))));
        const double ch = std::fabs(static_cast<double>(mfiMapHeight(state, r.i32(28))));
        double shortest = Distance(corners[0], corners[1]);
        for (int i = 1; i < 4; ++i) shortest = std::min(shortest, Distance(corners[i], corners[(i + 1) % 4]));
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

void Ellipse(tagMFIMPORTSTATE& state, const kvmeta::Record& r)
{
    POINT corners[4];
    if (!Corners(state, r, corners)) return;
    float start = 0, end = 0;
    LONG open = 0;
    if (r.type() == EMR_ARC || r.type() == EMR_PIE) {
        if (!r.has(24, 16)) return;
        const int64_t l = r.i32(8), t = r.i32(12), rr = r.i32(16), b = r.i32(20);
        const int64_t w = std::llabs(rr - l), h = std::llabs(b - t);
        // A rectangle without width has no angles.
        if (w == 0) return;
        const int64_t cx = l + w / 2, cy = t + h / 2;
        const auto squeeze = [&](int64_t x) { return (x - cx) * h / w + cx; };
        const auto clampInt = [](int64_t v) {
            return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        const int sx = clampInt(squeeze(r.i32(24))), ex = clampInt(squeeze(r.i32(32)));
        start = static_cast<float>(mtGetAngleRad(clampInt(cx), clampInt(cy), sx, r.i32(28)));
        end = static_cast<float>(mtGetAngleRad(clampInt(cx), clampInt(cy), ex, r.i32(36)));
        open = r.type() == EMR_ARC ? 1 : 0;
    }
    RecordBuffer record = mfiShapeRecord(OBJREC_ELLIPSE, kEllipseRecordSize, corners);
    std::memcpy(record.bytes() + 68, &start, 4);
    std::memcpy(record.bytes() + 72, &end, 4);
    std::memcpy(record.bytes() + 76, &open, 4);
    Send(state, std::move(record));
}

} // namespace

void mfiConvertOutline(tagMFIMPORTSTATE& state, const kvmeta::Record& r)
{
    if (state.dc.inPath || !mfiMappingUsable(state)) return;
    switch (r.type()) {
    case EMR_POLYBEZIER:
    case EMR_POLYBEZIER16: SingleLine(state, r, EMR_POLYBEZIER); break;
    case EMR_POLYGON:
    case EMR_POLYGON16: SingleLine(state, r, EMR_POLYGON); break;
    case EMR_POLYLINE:
    case EMR_POLYLINE16: SingleLine(state, r, EMR_POLYLINE); break;
    case EMR_POLYBEZIERTO:
    case EMR_POLYBEZIERTO16: SingleLine(state, r, EMR_POLYBEZIERTO); break;
    case EMR_POLYLINETO:
    case EMR_POLYLINETO16: SingleLine(state, r, EMR_POLYLINETO); break;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYLINE16: MultiLine(state, r, false); break;
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYGON16: MultiLine(state, r, true); break;
    case EMR_LINETO: LineTo(state, r); break;
    case EMR_RECTANGLE: Rectangle(state, r, false); break;
    case EMR_ROUNDRECT: Rectangle(state, r, true); break;
    case EMR_ELLIPSE:
    case EMR_ARC:
    case EMR_PIE: Ellipse(state, r); break;
    default: break;
    }
}

} // namespace kmf::mfi
