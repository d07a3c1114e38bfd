// The six gradient painters. Every band is one solid-brush polygon (or, with
// a clip shape, the band cut to the shape), so metafiles and printers get
// plain polygons; into pixels the bands of one fill go together.
#include "kmf/render/fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "kmf/internal/geometry/bezier_edit.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/poly_draw.h"
#include "kmf/geometry/poly_setops.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/internal/geometry/gradient_ramp.h"
#include "kmf/internal/geometry/line_geometry.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/internal/geometry/mppl_bounds.h"
#include "kmf/internal/geometry/poly_draw.h"
#include "kmf/internal/geometry/poly_flatten.h"

#include "band_list.h"

namespace {

constexpr float kDegPerRad = 57.29577951308232f;
constexpr double kPi = 3.14159265358979323846;

// "Round" of the band geometry: add one half, then truncate.
int RoundHalf(double v)
{
    return static_cast<int>(v + 0.5);
}

int Trunc(double v)
{
    return static_cast<int>(v);
}

// Step counts below 2 would divide by zero (linear and conic by N - 1).
int Steps(const tagMORFILLSTYLEDATA* fill)
{
    return std::max(fill->gradient.nSteps, 2);
}

// What every painter shares: the ramp, the rectangle, the DC and the clip.
class Painter {
public:
    Painter(HDC dc, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill, tagRECT* rect, IMorColorTransform* transform,
            tagMEGAPPLINE* clip)
        : m_dc(dc), m_transform(transform), m_clip(clip)
    {
        if (!dc || !fill) return;
        if (clip) m_clip = m_scaledClip.From(clip);
        if (rect) {
            m_rect = *rect;
        } else {
            if (!polygons || polygons->nPolys <= 0) return;
            GetMSPPOLYBoundRect(polygons, &m_rect, 0);
        }
        m_ok = m_ramp.InitFromFillData(fill) != FALSE;
    }

    bool Ok() const { return m_ok; }
    const RECT& Rect() const { return m_rect; }
    HDC Dc() const { return m_dc; }

    COLORREF Colour(float position, int mirror = 0) const { return m_ramp.GetColorAt(position, mirror, m_transform); }

    // One band of loops (each closed by the polygon fill), filled with a solid
    // brush of the colour; with a clip shape, cut to it first and drawn at
    // once, otherwise gathered until Flush.
    void Band(COLORREF colour, const POINT* points, const int* counts, int loops) const
    {
        if (m_clip) {
            HBRUSH brush = CreateSolidBrush(colour);
            HGDIOBJ old = SelectObject(m_dc, brush);
            DrawClipped(points, counts, loops);
            SelectObject(m_dc, old);
            DeleteObject(brush);
            return;
        }
        int total = 0;
        for (int i = 0; i < loops; ++i) total += counts[i];
        // Consecutive closed loops in one polygon: under the alternate rule
        // the joining edges cancel and only the area between them fills.
        m_bands.AddPolygon(colour, points, total);
    }

    // Polygons that bands of several share (never cut to a clip shape): a
    // loop's index, then a band of loops [first, first + loops) as one
    // PolyPolygon call takes them.
    int Loop(const POINT* points, int count) const { return m_bands.AddLoop(points, count); }
    void PolyBand(COLORREF colour, int first, int loops) const { m_bands.AddPolyPolygon(colour, first, loops); }

    // The bands gathered so far drawn with the DC's state of now: before the
    // painter changes any of it, and at its end.
    void Flush() const { m_bands.Draw(m_dc); }

    void Band(COLORREF colour, const POINT* points, int count) const { Band(colour, points, &count, 1); }

    // A closed record ready for the path builder or the set operations.
    tagMEGAPPLINE* Circle(const POINT& c, float r) const
    {
        const POINT p1{Trunc(c.x - r), Trunc(c.y - r)}, p2{Trunc(c.x + r), Trunc(c.y - r)};
        const POINT p3{Trunc(c.x + r), Trunc(c.y + r)}, p4{Trunc(c.x - r), Trunc(c.y + r)};
        return CreateMegaPPLineAsCircle(&p1, &p2, &p3, &p4, 0.0f, 0.0f, 0);
    }

    // A record drawn with a solid brush of the colour: as the DC's path and
    // FillPath on printers and enhanced metafiles, cut to the clip shape when
    // there is one, else straight.
    void Shape(COLORREF colour, tagMEGAPPLINE* shape, bool asPath) const
    {
        if (!shape) return;
        HBRUSH brush = CreateSolidBrush(colour);
        HGDIOBJ old = SelectObject(m_dc, brush);
        if (m_clip) {
            Scaled up;
            DrawCut(up.From(shape));
        } else if (asPath) {
            MegaPPLineToPath(m_dc, shape, 0);
            FillPath(m_dc);
        } else {
            MegaPPLineToHDC(m_dc, shape, 0, 0);
        }
        SelectObject(m_dc, old);
        DeleteObject(brush);
    }

private:
    void DrawClipped(const POINT* points, const int* counts, int loops) const
    {
        std::vector<tagMEGAPLINE> lines;
        std::vector<std::vector<POINT>> pts(static_cast<size_t>(loops));
        std::vector<std::vector<INT>> types(static_cast<size_t>(loops));
        const POINT* at = points;
        for (int i = 0; i < loops; ++i) {
            const int n = counts[i];
            if (n >= 3) {
                // Corners of type line, then the first point again to close.
                pts[i].assign(at, at + n);
                if (pts[i].front().x != pts[i].back().x || pts[i].front().y != pts[i].back().y)
                    pts[i].push_back(pts[i].front());
                types[i].assign(pts[i].size(), MPT_LINE);
                types[i].back() = MPT_END;
                lines.push_back(tagMEGAPLINE{pts[i].data(), types[i].data(), static_cast<INT>(pts[i].size()), 1});
            }
            at += n;
        }
        if (lines.empty()) return;
        tagMEGAPPLINE band{lines.data(), static_cast<INT>(lines.size())};
        Scaled up;
        DrawCut(up.From(&band));
    }

    // The band (scaled) cut to the clip shape and drawn at device scale.
    void DrawCut(tagMEGAPPLINE* band) const
    {
        MEGAPPLINE_Operator op;
        tagMEGAPPLINE* cut = op.CombinePair(band, m_clip, MPLOP_INTERSECTION);
        if (!cut) return; // the band lies outside the shape
        for (int i = 0; i < cut->nLines; ++i)
            for (int k = 0; k < cut->lpLines[i].nPoints; ++k) {
                POINT& q = cut->lpLines[i].lpPoints[k];
                q = POINT{Scaled::Down(q.x), Scaled::Down(q.y)};
            }
        MegaPPLineToHDC(m_dc, cut, 0, 0);
        Delete(cut);
    }

    // The set operations drop details of a few units (they work on document
    // micrometres), so bands and clip meet there at a hundred times the
    // device scale.
    struct Scaled {
        static constexpr LONG kScale = 100;
        std::vector<std::vector<POINT>> points;
        std::vector<tagMEGAPLINE> lines;
        tagMEGAPPLINE whole{nullptr, 0};
        tagMEGAPPLINE* From(const tagMEGAPPLINE* m)
        {
            if (!m || !m->lpLines) return nullptr;
            points.resize(static_cast<size_t>(std::max(m->nLines, 0)));
            for (int i = 0; i < m->nLines; ++i) {
                const tagMEGAPLINE& l = m->lpLines[i];
                auto& pts = points[static_cast<size_t>(i)];
                for (int k = 0; k < l.nPoints && l.lpPoints; ++k)
                    pts.push_back(POINT{Up(l.lpPoints[k].x), Up(l.lpPoints[k].y)});
                lines.push_back(tagMEGAPLINE{pts.data(), l.lpTypes, static_cast<INT>(pts.size()), l.bClosed});
            }
            whole = tagMEGAPPLINE{lines.data(), static_cast<INT>(lines.size())};
            return &whole;
        }
        static LONG Up(LONG v)
        {
            return static_cast<LONG>(std::clamp<long long>(static_cast<long long>(v) * kScale, INT32_MIN, INT32_MAX));
        }
        static LONG Down(LONG v)
        {
            return static_cast<LONG>(v >= 0 ? (v + kScale / 2) / kScale
                                            : -((-static_cast<long long>(v) + kScale / 2) / kScale));
        }
    };

    HDC m_dc;
    IMorColorTransform* m_transform;
    tagMEGAPPLINE* m_clip;
    Scaled m_scaledClip;
    RECT m_rect{0, 0, 0, 0};
    CGradientRamp m_ramp;
    bool m_ok = false;
    mutable kmf::fill::BandList m_bands;
};

struct FPt {
    float x, y;
};

POINT ToPoint(FPt p)
{
    return POINT{Trunc(p.x), Trunc(p.y)};
}

// The working rectangle (L, T, R + 1, B + 1), normalised.
struct Box {
    int left, top, right, bottom;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

Box WorkBox(const RECT& r)
{
    Box b{std::min<int>(r.left, r.right + 1), std::min<int>(r.top, r.bottom + 1), std::max<int>(r.left, r.right + 1),
          std::max<int>(r.top, r.bottom + 1)};
    return b;
}

// Angles above a right angle come down by right angles (square and cross).
float ReducedAngle(float angle)
{
    while (angle > 1.5707963267948966) angle -= 1.5707964f;
    return angle;
}

// The rotated bounding rectangle of the square and cross fills.
void RotatedCorners(const Box& b, float angle, bool round, POINT q[4])
{
    const float s = std::sin(angle), c = std::cos(angle);
    const float w = static_cast<float>(b.Width()), h = static_cast<float>(b.Height());
    auto conv = [round](double v) { return round ? static_cast<int>(std::lround(v)) : Trunc(v); };
    q[0] = POINT{conv(b.left - h * s * c), conv(b.top + h * s * s)};
    q[1] = POINT{conv(b.left + w * c * c), conv(b.top - w * c * s)};
    q[2] = POINT{b.left + b.right - q[0].x, b.top + b.bottom - q[0].y};
    q[3] = POINT{b.left + b.right - q[1].x, b.top + b.bottom - q[1].y};
}

POINT Centre(const Box& b, float cx, float cy)
{
    return POINT{b.left + RoundHalf(b.Width() * cx), b.top + RoundHalf(b.Height() * cy)};
}

} // namespace

void LinearFill(HDC dc, tagFMEGAPPLINE*, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill, tagRECT* rect,
                IMorColorTransform* transform, DWORD, tagMEGAPPLINE* clip)
{
    Painter p(dc, polygons, fill, rect, transform, clip);
    if (!p.Ok()) return;
    const RECT& r = p.Rect();
    const int n = Steps(fill);
    // Whole degrees; negative angles and whole turns come into 0..359.
    int a = Trunc(fill->gradient.fAngle * static_cast<double>(kDegPerRad)) % 360;
    if (a < 0) a += 360;
    const int mirror = (a >= 91 && a <= 270) ? 1 : 0;
    if (a > 180) a -= 180;
    const bool swap = (a >= 91 && a <= 179) || (a >= 271 && a <= 359);
    if (a >= 91 && a <= 179) a -= 90;
    const float rad = static_cast<float>(a * kPi / 180.0);
    const float s = std::sin(rad), c = std::cos(rad);
    const float hh = static_cast<float>(r.bottom - r.top + 2), ww = static_cast<float>(r.right - r.left + 2);
    const int f = RoundHalf(hh * s * c), g = RoundHalf(hh * s * s);
    const int m2 = RoundHalf(ww * c * c), o = RoundHalf(ww * c * s);
    FPt q[4] = {{float(r.left - 1 - f), float(r.top - 1 + g)},
                {float(r.left - 1 + m2), float(r.top - 1 - o)},
                {float(r.right + 1 + f), float(r.bottom + 1 - g)},
                {float(r.right + 1 - m2), float(r.bottom + 1 + o)}};
    if (swap) std::rotate(q, q + 1, q + 4);
    const FPt p0 = q[0], p3 = q[3];
    const FPt d{(q[1].x - p0.x) / n, (q[1].y - p0.y) / n};
    for (int i = 0; i < n; ++i) {
        const float position = i < n - 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 1.0f;
        const float a0 = static_cast<float>(i), a2 = static_cast<float>(i + 2);
        const POINT band[4] = {ToPoint({p0.x + a0 * d.x, p0.y + a0 * d.y}), ToPoint({p0.x + a2 * d.x, p0.y + a2 * d.y}),
                               ToPoint({p3.x + a2 * d.x, p3.y + a2 * d.y}),
                               ToPoint({p3.x + a0 * d.x, p3.y + a0 * d.y})};
        p.Band(p.Colour(position, mirror), band, 4);
    }
    p.Flush();
}

void RadialFill(HDC dc, tagFMEGAPPLINE*, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill, tagRECT* rect,
                IMorColorTransform* transform, DWORD deviceKind, tagMEGAPPLINE* clip)
{
    Painter p(dc, polygons, fill, rect, transform, clip);
    if (!p.Ok()) return;
    const RECT& r = p.Rect();
    const POINT c{r.left + RoundHalf((r.right + 1 - r.left) * static_cast<double>(fill->gradient.fCenterX)),
                  r.top + RoundHalf((r.bottom + 1 - r.top) * static_cast<double>(fill->gradient.fCenterY))};
    const double mx = std::max(c.x - r.left, r.right + 1 - c.x), my = std::max(c.y - r.top, r.bottom + 1 - c.y);
    const float r0 = static_cast<float>(std::sqrt(mx * mx + my * my)) + 5.0f;
    // No ring narrower than about two pixels (r0 >= 5 keeps n >= 2).
    const int n = std::max(2, std::min(Steps(fill), Trunc(r0) / 2));
    const float d = r0 / static_cast<float>(n);
    const int kind = static_cast<int>(deviceKind & 0xFF);
    if ((kind & 7) != 0 || clip) {
        const bool asPath = kind == 3 || kind == 5;
        // Each disc covers all but a ring of the one before, and with the
        // copy mode and no pen only the last paint of a pixel shows: on
        // screens and bitmaps the rings between consecutive circles give the
        // same pixels and paint each only once. Metafiles and printers keep
        // the discs they are given.
        if (!clip && (kind == 1 || kind == 2) && GetROP2(dc) == R2_COPYPEN &&
            GetCurrentObject(dc, OBJ_PEN) == GetStockObject(NULL_PEN)) {
            const int oldMode = SetPolyFillMode(dc, ALTERNATE);
            // Each circle flattened once, as the drawing of its disc would.
            auto flat = [&](float r, std::vector<POINT>& out) {
                out.clear();
                tagMEGAPPLINE* circle = p.Circle(c, r);
                if (!circle) return;
                MSPPOLY ms{};
                MegaPPLineToMSPPOLY(&ms, circle);
                if (ms.nPolys == 1 && ms.lpPoints && ms.lpCounts) out.assign(ms.lpPoints, ms.lpPoints + ms.lpCounts[0]);
                DeleteMSPPOLY(ms);
                DestroyMegaPPLine(circle);
            };
            // Each ring is the loops of two consecutive circles, each circle
            // flattened once and shared by the rings on both sides.
            std::vector<POINT> outer, inner;
            float radius = r0;
            flat(radius, outer);
            int outerLoop = outer.empty() ? -1 : p.Loop(outer.data(), static_cast<int>(outer.size()));
            for (int i = 0; i < n && outerLoop >= 0; ++i) {
                const float position = i < n - 1 ? static_cast<float>(i) / static_cast<float>(n) : 1.0f;
                radius -= d;
                if (i < n - 1) flat(radius, inner);
                const bool ring = i < n - 1 && !inner.empty();
                const int innerLoop = ring ? p.Loop(inner.data(), static_cast<int>(inner.size())) : -1;
                p.PolyBand(p.Colour(position), outerLoop, ring ? 2 : 1);
                if (!ring) break;
                outerLoop = innerLoop;
            }
            p.Flush();
            SetPolyFillMode(dc, oldMode);
            return;
        }
        float radius = r0;
        for (int i = 0; i < n; ++i) {
            const float position = i < n - 1 ? static_cast<float>(i) / static_cast<float>(n) : 1.0f;
            tagMEGAPPLINE* circle = p.Circle(c, radius);
            p.Shape(p.Colour(position), circle, asPath);
            DestroyMegaPPLine(circle);
            radius -= d;
        }
        return;
    }
    // Swatches: rings between consecutive ellipses, so no pixel is painted
    // twice; the two halves of one buffer alternate as outer and inner.
    POINT ring[242];
    auto ellipse = [&c](POINT* out, float radius) {
        const int l = Trunc(c.x - radius), t = Trunc(c.y - radius), rr = Trunc(c.x + radius), b = Trunc(c.y + radius);
        EllipseInQuad(l, t, rr, t, rr, b, l, b, out);
    };
    ellipse(ring, r0);
    float radius = r0;
    int i = 0;
    POINT* last = ring;
    while (radius > 0) {
        const float position = static_cast<float>(i) / static_cast<float>(n);
        POINT* inner = (i % 2 == 0) ? ring + 121 : ring;
        ellipse(inner, radius - d);
        // Outer first, inner second: one polygon of two closed loops.
        POINT both[242];
        const POINT* outer = (i % 2 == 0) ? ring : ring + 121;
        std::memcpy(both, outer, sizeof(POINT) * 121);
        std::memcpy(both + 121, inner, sizeof(POINT) * 121);
        const int counts[2] = {121, 121};
        p.Band(p.Colour(position), both, counts, 2);
        last = inner;
        radius -= d;
        ++i;
    }
    p.Band(p.Colour(1.0f), last, 121);
    p.Flush();
}

void ConicFill(HDC dc, tagFMEGAPPLINE*, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill, tagRECT* rect,
               IMorColorTransform* transform, DWORD, tagMEGAPPLINE* clip)
{
    Painter p(dc, polygons, fill, rect, transform, clip);
    if (!p.Ok()) return;
    const RECT& r = p.Rect();
    // Under four pixels either way there is no room for a wedge.
    if (r.right - r.left + 1 < 4 || r.bottom - r.top + 1 < 4) return;
    const int w = r.right - r.left + 2, h = r.bottom - r.top + 2;
    // At least three steps: with two, a wedge would span half a turn and the
    // fan's radius would come out negative.
    const int n = std::max(3, std::min(Steps(fill), std::max(w, h) / 2));
    const POINT c{r.left - 1 + RoundHalf(w * static_cast<double>(fill->gradient.fCenterX)),
                  r.top - 1 + RoundHalf(h * static_cast<double>(fill->gradient.fCenterY))};
    const int k = 2 * (n - 1);
    const float e = static_cast<float>(2 * kPi) / static_cast<float>(k);
    const float q0 = -fill->gradient.fAngle - e / 2.0f;
    const float margin = 0.17453292f;
    const double mx = std::max(c.x - r.left, r.right + 1 - c.x), my = std::max(c.y - r.top, r.bottom + 1 - c.y);
    const float radius = static_cast<float>(std::sqrt(mx * mx + my * my));
    const float rr = radius / std::cos(e / 2.0f + margin) + 2.0f;
    auto at = [&](float angle) { return POINT{Trunc(c.x + rr * std::cos(angle)), Trunc(c.y + rr * std::sin(angle))}; };
    POINT prev = at(q0 + e - margin);
    auto wedge = [&](int index, float position) {
        const POINT next = at(q0 + static_cast<float>(index) * e);
        const POINT tri[3] = {c, prev, next};
        p.Band(p.Colour(position), tri, 3);
        prev = next;
    };
    const int half = k / 2;
    for (int i = 2; i <= half; ++i) wedge(i, 1.0f - static_cast<float>(i - 1) / static_cast<float>(half));
    wedge(half + 1, 0.0f);
    for (int i = half + 2; i <= k; ++i) wedge(i, 2.0f * static_cast<float>(i - half - 1) / static_cast<float>(k));
    wedge(k + 1, 1.0f);
    p.Flush();
}

void SquareFill(HDC dc, tagFMEGAPPLINE*, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill, tagRECT* rect,
                IMorColorTransform* transform, DWORD, tagMEGAPPLINE* clip)
{
    Painter p(dc, polygons, fill, rect, transform, clip);
    if (!p.Ok()) return;
    const Box b = WorkBox(p.Rect());
    if (b.Width() <= 0 || b.Height() <= 0) return;
    if (b.Width() < 4 || b.Height() < 4) {
        const POINT box[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
        p.Band(p.Colour(0.0f), box, 4);
        p.Flush();
        return;
    }
    const int n = Steps(fill);
    const POINT c = Centre(b, fill->gradient.fCenterX, fill->gradient.fCenterY);
    POINT q[4];
    RotatedCorners(b, ReducedAngle(fill->gradient.fAngle), true, q);
    const float h = static_cast<float>(n) - 0.5f;
    FPt dk[4];
    for (int i = 0; i < 4; ++i) dk[i] = FPt{(c.x - q[i].x) / h, (c.y - q[i].y) / h};
    auto step = [&](int corner, int t) {
        return POINT{q[corner].x + RoundHalf(t * dk[corner].x), q[corner].y + RoundHalf(t * dk[corner].y)};
    };
    for (int t = 0; t < n - 1; ++t) {
        const COLORREF colour = p.Colour(static_cast<float>(t) / static_cast<float>(n));
        for (int side = 0; side < 4; ++side) {
            const int a = side, z = (side + 1) % 4;
            const POINT band[4] = {step(a, t), step(z, t), step(z, t + 1), step(a, t + 1)};
            p.Band(colour, band, 4);
        }
    }
    const POINT core[4] = {step(0, n - 1), step(1, n - 1), step(2, n - 1), step(3, n - 1)};
    p.Band(p.Colour(1.0f), core, 4);
    p.Flush();
}

void CrossFill(HDC dc, tagFMEGAPPLINE*, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill, tagRECT* rect,
               IMorColorTransform* transform, DWORD, tagMEGAPPLINE* clip)
{
    Painter p(dc, polygons, fill, rect, transform, clip);
    if (!p.Ok()) return;
    const Box b = WorkBox(p.Rect());
    if (b.Width() <= 0 || b.Height() <= 0) return;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    if (b.Width() < 4 || b.Height() < 4) {
        const POINT box[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
        p.Band(p.Colour(0.0f), box, 4);
        p.Flush();
        SelectObject(dc, oldPen);
        return;
    }
    const float cx = std::clamp(fill->gradient.fCenterX, 0.03f, 0.97f);
    const float cy = std::clamp(fill->gradient.fCenterY, 0.03f, 0.97f);
    const int n = std::max(2, std::min({Steps(fill), b.Width(), b.Height()}));
    POINT a[4];
    RotatedCorners(b, ReducedAngle(fill->gradient.fAngle), false, a);
    const POINT pc = Centre(b, cx, cy);
    // The cross's axes through the centre, parallel to the sides.
    const POINT alongA = {pc.x + (a[0].x - a[3].x), pc.y + (a[0].y - a[3].y)};
    const POINT alongB = {pc.x + (a[2].x - a[3].x), pc.y + (a[2].y - a[3].y)};
    POINT e[4];
    GetLineIntersection(&pc, &alongA, &a[0], &a[1], &e[0]);
    GetLineIntersection(&pc, &alongA, &a[3], &a[2], &e[1]);
    GetLineIntersection(&pc, &alongB, &a[1], &a[2], &e[2]);
    GetLineIntersection(&pc, &alongB, &a[3], &a[0], &e[3]);
    const float h = static_cast<float>(n) - 0.5f;
    // Corner k shrinks toward (first E, P, second E).
    const POINT* toward[4][3] = {{&e[3], &pc, &e[0]}, {&e[0], &pc, &e[2]}, {&e[2], &pc, &e[1]}, {&e[1], &pc, &e[3]}};
    auto step = [&](int corner, int target, int t) {
        const POINT& from = a[corner];
        const POINT& to = *toward[corner][target];
        return POINT{Trunc(from.x + t * (to.x - from.x) / h), Trunc(from.y + t * (to.y - from.y) / h)};
    };
    // The cross: A1, A2, A3, A0, each toward its first E, P, second E.
    POINT cross[12];
    const int order[4] = {1, 2, 3, 0};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) cross[3 * i + j] = step(order[i], j, n - 1);
    p.Band(p.Colour(1.0f), cross, 12);
    for (int t = n - 2; t >= 1; --t) {
        const COLORREF colour = p.Colour(static_cast<float>(t) / static_cast<float>(n));
        for (int k = 0; k < 4; ++k) {
            const POINT band[6] = {step(k, 0, t),     step(k, 0, t + 1), step(k, 1, t + 1),
                                   step(k, 2, t + 1), step(k, 2, t),     step(k, 1, t)};
            p.Band(colour, band, 6);
        }
    }
    const COLORREF outer = p.Colour(0.0f);
    for (int k = 0; k < 4; ++k) {
        const POINT band[4] = {a[k], step(k, 0, 1), step(k, 1, 1), step(k, 2, 1)};
        p.Band(outer, band, 4);
    }
    p.Flush();
    SelectObject(dc, oldPen);
}

void ContourFill(HDC dc, tagFMEGAPPLINE* outline, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill, tagRECT* rect,
                 IMorColorTransform* transform, DWORD deviceKind, tagMEGAPPLINE* clip)
{
    if (!dc || !fill) return;
    RECT bounds{0, 0, 0, 0};
    if (rect) {
        bounds = *rect;
    } else if (polygons && polygons->nPolys > 0) {
        GetMSPPOLYBoundRect(polygons, &bounds, 0);
    }
    const bool single = !outline || outline->nLines <= 1;
    if (!single || !polygons || polygons->nPolys < 1 || !polygons->lpPoints || !polygons->lpCounts ||
        polygons->lpCounts[0] < 3 || !IsRadiallyMonotone(polygons, fill, &bounds)) {
        SquareFill(dc, outline, polygons, fill, rect, transform, deviceKind, clip);
        return;
    }
    Painter p(dc, polygons, fill, &bounds, transform, clip);
    if (!p.Ok()) return;
    // A copy without consecutive duplicates, closed, so that two of them make
    // one ring polygon.
    std::vector<POINT> shape;
    shape.reserve(static_cast<size_t>(polygons->lpCounts[0]) + 1);
    for (int i = 0; i < polygons->lpCounts[0]; ++i) {
        const POINT& q = polygons->lpPoints[i];
        if (shape.empty() || shape.back().x != q.x || shape.back().y != q.y) shape.push_back(q);
    }
    if (shape.size() < 3) return;
    if (shape.front().x != shape.back().x || shape.front().y != shape.back().y) shape.push_back(shape.front());
    const int count = static_cast<int>(shape.size());
    const Box b = WorkBox(bounds);
    if (b.Width() < 4 || b.Height() < 4) {
        p.Band(p.Colour(0.0f), shape.data(), count);
        p.Flush();
        return;
    }
    const int n = Steps(fill);
    const POINT c = Centre(b, fill->gradient.fCenterX, fill->gradient.fCenterY);
    const double h = n - 0.5;
    std::vector<double> dx(static_cast<size_t>(count)), dy(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        dx[k] = (shape[k].x - c.x) / h;
        dy[k] = (shape[k].y - c.y) / h;
    }
    // The shape itself, filled and outlined in the first colour so that the
    // band edges leave no gap at the outline.
    const COLORREF first = p.Colour(0.0f);
    HPEN pen = CreatePen(PS_SOLID, 2, first);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    p.Band(first, shape.data(), count);
    p.Flush();
    SelectObject(dc, oldPen);
    DeleteObject(pen);

    std::vector<POINT> ring(static_cast<size_t>(2 * count));
    std::copy(shape.begin(), shape.end(), ring.begin());
    int outer = 0; // half holding Q(i-1)
    for (int i = 1; i < n; ++i) {
        const int inner = 1 - outer;
        for (int k = 0; k < count; ++k)
            ring[inner * count + k] = POINT{shape[k].x - Trunc(i * dx[k]), shape[k].y - Trunc(i * dy[k])};
        std::vector<POINT> both(static_cast<size_t>(2 * count));
        std::copy(ring.begin() + outer * count, ring.begin() + (outer + 1) * count, both.begin());
        std::copy(ring.begin() + inner * count, ring.begin() + (inner + 1) * count, both.begin() + count);
        const int counts[2] = {count, count};
        p.Band(p.Colour(static_cast<float>(i - 1) / static_cast<float>(n)), both.data(), counts, 2);
        outer = inner;
    }
    p.Band(p.Colour(1.0f), ring.data() + outer * count, count);
    p.Flush();
}
