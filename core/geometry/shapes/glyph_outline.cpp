// Glyph outline helpers over the native outline records.
#include "kmf/geometry/glyph_outline.h"

#include <cmath>
#include <cstring>

#include "kmf/internal/geometry/geom_round.h"

FIXED FixedFromDouble(double d)
{
    // Truncated toward zero; the product wraps like the 32-bit original.
    const double v = d * 65536.0;
    long long t = 0;
    if (v == v) t = static_cast<long long>(std::fmax(std::fmin(v, 9.2e18), -9.2e18));
    return FixedFromLong(static_cast<LONG>(static_cast<std::uint32_t>(t)));
}

int IntFromFixed(FIXED f)
{
    return f.fract >= 0x8000 ? f.value + 1 : f.value;
}

FIXED fxDiv2(FIXED a, FIXED b)
{
    const long long sum = static_cast<long long>(FixedToLong(a)) + FixedToLong(b);
    // The 32-bit sum of the original, then halved toward zero.
    const auto wrapped = static_cast<LONG>(static_cast<std::uint32_t>(sum));
    return FixedFromLong(wrapped / 2);
}

void MakeRotationMat(MAT2* m, double degrees)
{
    const double r = degrees * 3.1415927 / 180.0;
    m->eM11 = FixedFromDouble(std::cos(r));
    m->eM12 = FixedFromDouble(std::sin(r));
    m->eM21 = FixedFromDouble(-std::sin(r));
    m->eM22 = FixedFromDouble(std::cos(r));
}

void ShearMat(MAT2* m)
{
    m->eM11 = FixedFromDouble(1.0);
    m->eM12 = FixedFromDouble(0.0);
    m->eM21 = FixedFromDouble(0.25);
    m->eM22 = FixedFromDouble(1.0);
}

void IdentityMat(MAT2* m)
{
    m->eM11 = FixedFromDouble(1.0);
    m->eM12 = FixedFromDouble(0.0);
    m->eM21 = FixedFromDouble(0.0);
    m->eM22 = FixedFromDouble(1.0);
}

void ScaleMat(MAT2* m, float sx, float sy)
{
    m->eM11 = FixedFromDouble(sx);
    m->eM12 = FixedFromDouble(0.0);
    m->eM21 = FixedFromDouble(0.0);
    m->eM22 = FixedFromDouble(sy);
}

namespace {

// Walks an outline buffer without reading beyond it: a polygon or curve whose
// fixed part does not fit, a polygon size that cannot advance, or a curve that
// overruns its polygon ends the walk.
template <class PolygonStart, class Curve, class PolygonEnd>
void WalkOutline(const unsigned char* base, DWORD size, PolygonStart onStart, Curve onCurve, PolygonEnd onEnd)
{
    if (!base) return;
    DWORD offset = 0;
    while (offset < size && size - offset >= sizeof(TTPOLYGONHEADER)) {
        TTPOLYGONHEADER header;
        std::memcpy(&header, base + offset, sizeof header);
        if (header.cb < sizeof(TTPOLYGONHEADER) || header.cb > size - offset) return;
        if (header.dwType == TT_POLYGON_TYPE) {
            onStart(header);
            DWORD curve = offset + sizeof(TTPOLYGONHEADER);
            const DWORD end = offset + header.cb;
            while (curve < end && end - curve >= 4) {
                WORD type = 0, count = 0;
                std::memcpy(&type, base + curve, 2);
                std::memcpy(&count, base + curve + 2, 2);
                const DWORD bytes = 4 + 8u * count;
                if (bytes > end - curve) break;
                onCurve(type, count, base + curve + 4);
                curve += bytes;
            }
            onEnd(header);
        }
        // Polygons of another type are skipped by their size.
        offset += header.cb;
    }
}

POINTFX ReadPoint(const unsigned char* points, int i)
{
    POINTFX p;
    std::memcpy(&p, points + 8 * i, sizeof p);
    return p;
}

} // namespace

void CountParamsFromOutline(TTPOLYGONHEADER* outline, DWORD size, int& points, int& polygons)
{
    points = 0;
    polygons = 0;
    WalkOutline(
        reinterpret_cast<const unsigned char*>(outline), size, [&](const TTPOLYGONHEADER&) { ++polygons; },
        [&](WORD type, WORD count, const unsigned char*) {
            if (type == TT_PRIM_LINE) {
                points += count;
            } else if (type == TT_PRIM_QSPLINE) {
                // Each control point but the one that takes the last point as end.
                const int splines = count >= 2 ? count - 1 : 0;
                points += 10 * splines;
            }
        },
        [&](const TTPOLYGONHEADER&) { points += 2; });
}

void ConvertGlyphOutlineToPolyPolyline(TTPOLYGONHEADER* outline, DWORD size, POINT* out, int* counts, int scale)
{
    if (!out || !counts) return;
    // The running indices are 16-bit counters.
    std::uint16_t index = 0;
    std::uint16_t polygon = 0;
    std::uint16_t count = 0;
    std::uint16_t first = 0;
    POINTFX last{};
    WalkOutline(
        reinterpret_cast<const unsigned char*>(outline), size,
        [&](const TTPOLYGONHEADER& h) {
            count = 0;
            first = index;
            last = h.pfxStart;
        },
        [&](WORD type, WORD n, const unsigned char* pts) {
            if (type == TT_PRIM_LINE) {
                for (int i = 0; i < n; ++i) {
                    const POINTFX p = ReadPoint(pts, i);
                    out[index++] = POINT{scale * IntFromFixed(p.x), scale * IntFromFixed(p.y)};
                    ++count;
                    last = p;
                }
            } else if (type == TT_PRIM_QSPLINE && n >= 2) {
                POINTFX spline[3];
                spline[0] = last;
                for (int i = 0; i + 1 < n; ++i) {
                    spline[1] = ReadPoint(pts, i);
                    const POINTFX next = ReadPoint(pts, i + 1);
                    if (i + 2 == n) {
                        spline[2] = next;
                    } else {
                        spline[2] = POINTFX{fxDiv2(spline[1].x, next.x), fxDiv2(spline[1].y, next.y)};
                    }
                    QSpline2Polyline(out + index, spline, scale);
                    index = static_cast<std::uint16_t>(index + 10);
                    count = static_cast<std::uint16_t>(count + 10);
                    spline[0] = spline[2];
                }
                last = spline[0];
            }
        },
        [&](const TTPOLYGONHEADER& h) {
            // The start point with its fraction dropped, then the first point again.
            out[index] = POINT{scale * h.pfxStart.x.value, scale * h.pfxStart.y.value};
            out[static_cast<std::uint16_t>(index + 1)] = out[first];
            index = static_cast<std::uint16_t>(index + 2);
            count = static_cast<std::uint16_t>(count + 2);
            counts[polygon++] = count;
        });
}

namespace {

double QuadAt(double a, double b, double c, double t)
{
    return a + 2.0 * t * (b - a) + t * t * (a - 2.0 * b + c);
}

} // namespace

int QSpline2Polyline(POINT* out, POINTFX* spline, int scale)
{
    const double ax = double(scale) * IntFromFixed(spline[0].x), ay = double(scale) * IntFromFixed(spline[0].y);
    const double bx = double(scale) * IntFromFixed(spline[1].x), by = double(scale) * IntFromFixed(spline[1].y);
    const double cx = double(scale) * IntFromFixed(spline[2].x), cy = double(scale) * IntFromFixed(spline[2].y);
    for (int i = 1; i <= 10; ++i) {
        const double t = i / 10.0;
        out[i - 1] = POINT{kmf::geom::Round(QuadAt(ax, bx, cx, t)), kmf::geom::Round(QuadAt(ay, by, cy, t))};
    }
    return 10;
}

void DrawQSpline(HDC hdc, POINT a, POINT b, POINT c)
{
    MoveToEx(hdc, a.x, a.y, nullptr);
    for (int i = 1; i <= 10; ++i) {
        const double t = i / 10.0;
        LineTo(hdc, static_cast<int>(QuadAt(a.x, b.x, c.x, t)), static_cast<int>(QuadAt(a.y, b.y, c.y, t)));
    }
}
