// The plain DC helpers of rendering: printer pass-through, pens from style packs, dotted
// lines and frames, styled-corner quadrilaterals and the band painters' polygons.
#include "kmf/render/gdi_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "kmf/internal/geometry/bezier_flatten.h"
#include "kmf/geometry/dash_pattern.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/interfaces/mapper.h"
#include "win/printer.h"

namespace {

constexpr size_t kMaxPassThrough = 0xFFFF; // what the 16-bit length word can say
// Bounds both the style entries handed to ExtCreatePen and the array that holds them.
constexpr int kMaxPenRuns = 11;

// Sends one piece as a 16-bit length followed by the text. The length must not exceed
// kMaxPassThrough, or the length word would wrap. If the buffer can't be allocated, the piece is
// dropped without notice.
void SendPassThrough(HDC dc, const char* text, size_t length)
{
    char* buffer = new (std::nothrow) char[2 + length];
    if (!buffer) return;
    const auto n = static_cast<unsigned short>(length);
    std::memcpy(buffer, &n, 2);
    std::memcpy(buffer + 2, text, length);
    Escape(dc, POSTSCRIPT_PASSTHROUGH, static_cast<INT>(length), buffer, nullptr);
    delete[] buffer;
}

// Without a mapper the length passes through unchanged. A failed mapping gives 0, which
// CreatePenFromPack treats as a width of zero.
LONG MapLength(IMorMapper* mapper, LONG micrometres)
{
    if (!mapper) return micrometres;
    LONG out = 0;
    if (FAILED(mapper->MapLengths(&micrometres, &out, 1, MAPF_LENGTHS))) return 0;
    return out;
}

DWORD CapStyle(int cap)
{
    switch (cap) {
    case 0: return PS_ENDCAP_FLAT;
    case 1: return PS_ENDCAP_SQUARE;
    default: return PS_ENDCAP_ROUND;
    }
}

DWORD JoinStyle(int join)
{
    switch (join) {
    case 0: return PS_JOIN_MITER;
    case 2: return PS_JOIN_BEVEL;
    default: return PS_JOIN_ROUND;
    }
}

// Dots every step from the step's phase of the lower end up to the higher.
template <class Set>
void DottedRun(int a, int b, int step, Set set)
{
    if (step <= 0) return;
    // 64-bit counting lets the loop pass hi and end even when hi is the largest int.
    const long long lo = std::min(a, b), hi = std::max(a, b);
    for (long long v = lo + lo % step; v <= hi; v += step) set(static_cast<int>(v));
}

// Takes n points as x, y pairs. n may be at most 6, because the array needs one more place for the
// repeated first point. The shape is filled and outlined with whatever brush and pen the DC holds.
void ClosedPolygon(HDC dc, const int* xy, int n)
{
    if (!xy) return;
    POINT pts[7];
    for (int i = 0; i < n; ++i) pts[i] = POINT{xy[2 * i], xy[2 * i + 1]};
    pts[n] = pts[0];
    Polygon(dc, pts, n + 1);
}

// The colour applies to the interior, while the outline still comes from the DC's current pen. The
// brush is deselected before it is deleted, since GDI can't delete an object that is selected into
// a DC.
void FilledPolygon(HDC dc, const int* xy, int n, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush) return;
    HGDIOBJ old = SelectObject(dc, brush);
    ClosedPolygon(dc, xy, n);
    SelectObject(dc, old);
    DeleteObject(brush);
}

// Gives the point r units from one point toward another, with the offsets cut toward zero. From
// (0, 0) to (30, 40) with r = 10 the length is 50 and the result (6, 8). Coinciding points return
// the start, which avoids a division by zero.
POINT Along(POINT from, POINT to, int r)
{
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) return from;
    return POINT{from.x + static_cast<LONG>(dx * r / len), from.y + static_cast<LONG>(dy * r / len)};
}

// Halves go up for either sign: 2.5 becomes 3 and -2.5 becomes -2.
LONG RoundL(double v)
{
    return static_cast<LONG>(std::floor(v + 0.5));
}

// The corner curve from a to b toward a pivot, at 31 parameter values.
void CornerCurve(POINT a, POINT pivot, POINT b, POINT* out)
{
    // Each control point lies this fraction of the way from its end to the pivot: with a.x = 0 and
    // pivot.x = 10, c1.x is 5.547 rounded to 6.
    constexpr double k = 0.5547219;
    const POINT c1{RoundL(a.x + k * (pivot.x - a.x)), RoundL(a.y + k * (pivot.y - a.y))};
    const POINT c2{RoundL(b.x + k * (pivot.x - b.x)), RoundL(b.y + k * (pivot.y - b.y))};
    // i = 0 gives exactly a and i = 30 exactly b, so neighbouring pieces of an outline join
    // without a gap. The output needs room for 31 points.
    for (int i = 0; i <= 30; ++i) {
        const double t = i / 30.0, u = 1 - t;
        const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        out[i] = POINT{RoundL(w0 * a.x + w1 * c1.x + w2 * c2.x + w3 * b.x),
                       RoundL(w0 * a.y + w1 * c1.y + w2 * c2.y + w3 * b.y)};
    }
}

// Draws with the current pen and fills nothing, unlike Polygon. The last LineTo closes the shape,
// and the DC's current position is left at the first point.
void Outline(HDC dc, const POINT* pts, int n)
{
    MoveToEx(dc, pts[0].x, pts[0].y, nullptr);
    for (int i = 1; i < n; ++i) LineTo(dc, pts[i].x, pts[i].y);
    LineTo(dc, pts[0].x, pts[0].y);
}

} // namespace

int WritePassThrough(HDC dc, const char* text)
{
    if (!text) return 0;
    size_t length = std::strlen(text);
    // Longer text goes in several escapes rather than with a wrapped length.
    while (length > 0) {
        // A text of 70000 bytes goes out as 65535 and then 4465 bytes.
        const size_t piece = std::min(length, kMaxPassThrough);
        SendPassThrough(dc, text, piece);
        text += piece;
        length -= piece;
    }
    return 0;
}

void WritePostScriptHeader(HDC dc)
{
    WritePassThrough(dc, "\n%%Exported from Kavren Morvane\n");
    WritePassThrough(dc, "%%Creator: KMF40 rendering\n");
    WritePassThrough(dc, "%%(x14)\n");
    SetPixel(dc, 0, 0, 0xFFFFFF);
}

// The caller owns the returned pen and must delete it. The result is null if the pack or its pen
// data is missing, or if the final ExtCreatePen fails.
HPEN CreatePenFromPack(const tagPenStylePack* pack, IMorColorTransform* transform, IMorMapper* mapper)
{
    if (!pack || !pack->lpPenData) return nullptr;
    const tagMORPENSTYLEDATA& pen = *pack->lpPenData;
    DWORD rgb = pen.color.value;
    if (transform) transform->TransformColor(&pen.color, &rgb);
    // The mask clears the top byte, which in a COLORREF would select a palette entry instead of a
    // plain RGB colour.
    const LOGBRUSH brush{BS_SOLID, rgb & 0x00FFFFFF, 0};
    const DWORD style = PS_GEOMETRIC | CapStyle(pen.nCap) | JoinStyle(pen.nJoin);
    // A negative width would turn into a huge one in the cast to DWORD below.
    const LONG width = std::max<LONG>(0, MapLength(mapper, pen.nWidth));
    // All 64 pattern bits set means an unbroken line, which needs no style array.
    const bool solid = pen.dwPattern[0] == 0xFFFFFFFFu && pen.dwPattern[1] == 0xFFFFFFFFu;
    if (!solid) {
        // Dash runs are counted in pen widths: runs 3 and 1 at width 5 become entries 15 and 5. A
        // pen of width 0 takes the mapped length of 254 as its unit instead, since multiplying by
        // 0 would leave no dashes.
        const LONG unit = width > 0 ? width : MapLength(mapper, 254);
        int runs[64];
        const int count = std::min(CreatePatternArray(&pen, runs), kMaxPenRuns);
        // With no usable unit, no runs or a refused styled pen, control falls through to the solid
        // pen below, so a dashed line degrades to a solid one rather than vanishing.
        if (unit > 0 && count > 0) {
            DWORD entries[kMaxPenRuns];
            for (int i = 0; i < count; ++i) entries[i] = static_cast<DWORD>(runs[i]) * static_cast<DWORD>(unit);
            if (HPEN p = ExtCreatePen(style | PS_USERSTYLE, static_cast<DWORD>(width), &brush,
                                      static_cast<DWORD>(count), entries))
                return p;
        }
    }
    return ExtCreatePen(style, static_cast<DWORD>(width), &brush, 0, nullptr);
}

// x1 and x2 may come in either order, and a step of zero or less draws nothing.
void HorizontalDottedLine(HDC dc, int x1, int x2, int y, int step, COLORREF colour)
{
    DottedRun(x1, x2, step, [&](int x) { SetPixelV(dc, x, y, colour); });
}

void VerticalDottedLine(HDC dc, int y1, int y2, int x, int step, COLORREF colour)
{
    DottedRun(y1, y2, step, [&](int y) { SetPixelV(dc, x, y, colour); });
}

// The frame lies outside the given rectangle, h units thick on every side. Painting it a second
// time with the same arguments restores the pixels beneath.
void DrawHatchedBandFrame(HDC dc, int left, int top, int right, int bottom, int h)
{
    // Monochrome rows are padded to 16 bits.
    static const BYTE kRows[16] = {0x11, 0, 0x22, 0, 0x44, 0, 0x88, 0, 0x11, 0, 0x22, 0, 0x44, 0, 0x88, 0};
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, kRows);
    if (!bitmap) return;
    HBRUSH brush = CreatePatternBrush(bitmap);
    if (!brush) {
        DeleteObject(bitmap);
        return;
    }
    left -= h;
    top -= h;
    right += h;
    bottom += h;
    const int width = right - left, height = bottom - top;
    // In a monochrome pattern brush 0 bits take the text colour and 1 bits the background colour,
    // so here 0 bits become white and 1 bits black.
    const COLORREF text = SetTextColor(dc, 0xFFFFFF), back = SetBkColor(dc, 0);
    HGDIOBJ old = SelectObject(dc, brush);
    // This raster operation yields NOT (pattern XOR destination): white pattern pixels leave the
    // destination alone and black ones invert it.
    constexpr DWORD kRop = 0xA50065;
    PatBlt(dc, left, top, width, h, kRop);
    // The side strips leave out the corners already covered by the top and bottom strips;
    // overlapping strips would invert those pixels twice and undo them. For a rectangle from 10 to
    // 20 both ways with h = 2, the top strip is 14 by 2 and each side strip 2 by 10.
    PatBlt(dc, left, top + h, h, height - 2 * h, kRop);
    PatBlt(dc, right - h, top + h, h, height - 2 * h, kRop);
    PatBlt(dc, left, bottom - h, width, h, kRop);
    SelectObject(dc, old);
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    DeleteObject(brush);
    DeleteObject(bitmap);
}

// Walks the line with Bresenham's integer method and plots the start and then every third step, so
// the end point gets a dot when the longer distance is a multiple of 3.
void DrawDottedLine(HDC dc, int x0, int y0, int x1, int y1)
{
    // The difference of two ints may not fit in an int, hence the 64-bit arithmetic.
    const long long dx = std::llabs(static_cast<long long>(x1) - x0), dy = std::llabs(static_cast<long long>(y1) - y0);
    const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    const bool xMajor = dx >= dy;
    const long long major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    // The sign of err decides when the shorter axis advances. From (0, 0) to (6, 2) it starts at
    // -2, y advances on steps 2 and 5, and the dots fall on (0, 0), (3, 1) and (6, 2).
    long long err = 2 * minor - major;
    long long x = x0, y = y0;
    SetPixelV(dc, x0, y0, 0xFF0000);
    for (long long i = 1; i <= major; ++i) {
        if (err >= 0) {
            if (xMajor)
                y += sy;
            else
                x += sx;
            err -= 2 * major;
        }
        if (xMajor)
            x += sx;
        else
            y += sy;
        err += 2 * minor;
        if (i % 3 == 0) SetPixelV(dc, static_cast<int>(x), static_cast<int>(y), 0xFF0000);
    }
}

void DrawDottedQuad(HDC dc, int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3)
{
    DrawDottedLine(dc, x0, y0, x1, y1);
    DrawDottedLine(dc, x1, y1, x2, y2);
    DrawDottedLine(dc, x2, y2, x3, y3);
    DrawDottedLine(dc, x3, y3, x0, y0);
}

void DrawDottedRect(HDC dc, int left, int top, int right, int bottom)
{
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    constexpr COLORREF kRed = 0xFF0000;
    // Dots sit on every second pixel counted from left, with right itself excluded: 0 to 5 gives
    // 0, 2 and 4. The sides do the same from top, so the corner (right, bottom) stays empty.
    for (long long x = left; x < right; x += 2) {
        SetPixelV(dc, static_cast<int>(x), top, kRed);
        SetPixelV(dc, static_cast<int>(x), bottom, kRed);
    }
    for (long long y = top; y < bottom; y += 2) {
        SetPixelV(dc, left, static_cast<int>(y), kRed);
        SetPixelV(dc, right, static_cast<int>(y), kRed);
    }
}

void DrawBezierPolyline(HDC dc, int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3)
{
    const POINT ctrl[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
    // RenderBezierPt must not produce more than 40 points. If the allocation fails, nothing is
    // drawn.
    POINT* pts = new (std::nothrow) POINT[40];
    if (!pts) return;
    const int n = RenderBezierPt(ctrl, pts);
    if (n > 1) Polyline(dc, pts, n);
    delete[] pts;
}

void DrawCornerQuad(HDC dc, int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, int style, int r)
{
    const POINT p[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
    if (r == 0) style = CORNER_PLAIN;
    if (style == CORNER_PLAIN) {
        Outline(dc, p, 4);
        return;
    }
    // r is limited to half the shortest side so that the two cuts on one side can't cross. A 100
    // by 30 rectangle with r = 20 ends up with 15.
    for (int i = 0; i < 4; ++i) {
        const double dx = p[(i + 1) % 4].x - p[i].x, dy = p[(i + 1) % 4].y - p[i].y;
        r = std::min(r, static_cast<int>(std::sqrt(dx * dx + dy * dy) / 2));
    }
    // Ends of the shortened sides round corner k: a before it, b after it.
    auto before = [&](int k) { return Along(p[k], p[(k + 3) % 4], r); };
    auto after = [&](int k) { return Along(p[k], p[(k + 1) % 4], r); };
    if (style == CORNER_BEVEL) {
        // The points alternate between the start and end of each shortened side, so the lines
        // joining one side to the next become the bevels.
        const POINT pts[8] = {after(0), before(1), after(1), before(2), after(2), before(3), after(3), before(0)};
        Outline(dc, pts, 8);
        return;
    }
    POINT* pts = new (std::nothrow) POINT[126];
    if (!pts) return;
    // The outline starts just after corner 0 and rounds corners 1, 2, 3 and 0, whose curve ends
    // back at this point. That uses 1 + 4 * 31 = 125 places.
    pts[0] = after(0);
    for (int i = 0; i < 4; ++i) {
        const int k = (i + 1) % 4;
        const POINT a = before(k), b = after(k);
        // For a concave corner the pivot is the corner mirrored through the midpoint of a and b,
        // which bends the curve inward: corner (0, 0) with a = (0, 10) and b = (10, 0) gives (10,
        // 10). Other styles pull the curve toward the corner itself.
        const POINT pivot = style == CORNER_CONCAVE ? POINT{a.x + b.x - p[k].x, a.y + b.y - p[k].y} : p[k];
        CornerCurve(a, pivot, b, pts + 1 + 31 * i);
    }
    Outline(dc, pts, 125);
    delete[] pts;
}

void DrawTriangle(HDC dc, const int* xy)
{
    ClosedPolygon(dc, xy, 3);
}
void DrawQuadrilateral(HDC dc, const int* xy)
{
    ClosedPolygon(dc, xy, 4);
}
void DrawBandQuadrilateral(HDC dc, const int* xy)
{
    ClosedPolygon(dc, xy, 4);
}
void DrawHexagon(HDC dc, const int* xy)
{
    ClosedPolygon(dc, xy, 6);
}
void FillTriangle(HDC dc, const int* xy, COLORREF colour)
{
    FilledPolygon(dc, xy, 3, colour);
}
void FillQuadrilateral(HDC dc, const int* xy, COLORREF colour)
{
    FilledPolygon(dc, xy, 4, colour);
}
