// The stroker's entry point: widths, colour, dash runs, the choice between
// thin and wide pens, the thin-pen lines and the output sink.
#include "stroker_internal.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "kmf/internal/geometry/arrow_heads.h"
#include "kmf/internal/geometry/geom_round.h"
#include "kmf/geometry/dash_pattern.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/internal/geometry/bezier_flatten.h"

namespace kmf::stroke {

StrokerGdi& strokerGdi()
{
    static StrokerGdi table{::Polyline, ::Polygon, ::MoveToEx, ::LineTo};
    return table;
}

namespace {

void Merge(RECT& r, const POINT& p)
{
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) {
        r = RECT{p.x, p.y, p.x, p.y};
        return;
    }
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
}

// A box enlarged by e on all four sides, merged as its two corners.
void MergeBox(RECT& r, POINT lo, POINT hi, LONG e)
{
    Merge(r, POINT{lo.x - e, lo.y - e});
    Merge(r, POINT{hi.x + e, hi.y + e});
}

float Distance(const tagFPOINT& a, const tagFPOINT& b)
{
    return static_cast<float>(std::hypot(double(b.x) - a.x, double(b.y) - a.y));
}

bool Solid(const tagMORPENSTYLEDATA* pen)
{
    return pen->dwPattern[0] == kSolidPatternWord && pen->dwPattern[1] == kSolidPatternWord;
}

// Runs of the pattern; the element count in the top bits may claim up to 63,
// more than a pattern holds: cut to the first 50 elements.
int PatternRuns(const tagMORPENSTYLEDATA* pen, int* runs)
{
    tagMORPENSTYLEDATA cut = *pen;
    if ((cut.dwPattern[1] >> 26) > static_cast<DWORD>(kMaxRuns))
        cut.dwPattern[1] = (cut.dwPattern[1] & 0x03FFFFFFu) | (static_cast<DWORD>(kMaxRuns) << 26);
    return CreatePatternArray(&cut, runs);
}

// Thin pens ------------------------------------------------------------------

LONG ThinMargin(const Call& c)
{
    return c.w == 0 ? static_cast<LONG>(c.pack->nWidth / 2) : 1;
}

void ThinSolid(Call& c, const tagFPOINT* p, int n)
{
    POINT* pts = new (std::nothrow) POINT[static_cast<size_t>(n)];
    if (!pts) return;
    for (int i = 0; i < n; ++i) pts[i] = kmf::geom::RoundPoint(p[i]);
    if (c.dc) {
        // GDI takes at most 257 points a call here; pieces share an end point.
        for (int start = 0;;) {
            const int count = std::min(n - start, 257);
            strokerGdi().Polyline(c.dc, pts + start, count);
            start += 256;
            if (start >= n - 1) break;
        }
    } else {
        POINT lo = pts[0], hi = pts[0];
        for (int i = 1; i < n; ++i) {
            lo = POINT{std::min(lo.x, pts[i].x), std::min(lo.y, pts[i].y)};
            hi = POINT{std::max(hi.x, pts[i].x), std::max(hi.y, pts[i].y)};
        }
        MergeBox(*c.bounds, lo, hi, ThinMargin(c));
    }
    delete[] pts;
}

void ThinPiece(Call& c, const tagFPOINT& a, const tagFPOINT& b)
{
    const POINT pa = kmf::geom::RoundPoint(a), pb = kmf::geom::RoundPoint(b);
    if (c.dc) {
        strokerGdi().MoveToEx(c.dc, pa.x, pa.y, nullptr);
        strokerGdi().LineTo(c.dc, pb.x, pb.y);
        return;
    }
    const LONG e = ThinMargin(c);
    MergeBox(*c.bounds, pa, pa, e);
    MergeBox(*c.bounds, pb, pb, e);
}

// The runs walked along the line, one dash unit per element; each line starts
// with the whole run at the index where the last one stopped.
void ThinDashed(Call& c, const tagFPOINT* p, int n)
{
    float left = static_cast<float>(c.runs[c.runIndex]) * c.u; // of the current run
    for (int k = 0; k + 1 < n; ++k) {
        const tagFPOINT p0 = p[k], p1 = p[k + 1];
        const float length = Distance(p0, p1);
        if (length == 0) continue; // no direction to walk
        const float ux = (p1.x - p0.x) / length, uy = (p1.y - p0.y) / length;
        tagFPOINT at = p0;
        float rest = length;
        while (rest >= left) {
            const tagFPOINT end{at.x + ux * left, at.y + uy * left};
            if (c.runIndex % 2 == 0) ThinPiece(c, at, end);
            rest -= left;
            at = end;
            c.runIndex = (c.runIndex + 1) % c.runCount;
            left = static_cast<float>(c.runs[c.runIndex]) * c.u;
        }
        if (c.runIndex % 2 == 0 && rest > 0) ThinPiece(c, at, p1);
        left -= rest;
    }
}

void ThinPath(Call& c, FPPOLY& lines)
{
    HPEN pen = nullptr;
    HGDIOBJ old = nullptr;
    if (c.dc) {
        pen = CreatePen(PS_SOLID, c.w == 0 ? c.pack->nWidth : 0, c.colour);
        old = SelectObject(c.dc, pen);
    }
    // A dotted pen whose longest gap is at most a pixel shows as a solid line.
    bool solid = c.runCount == 0;
    if (!solid && c.hasMapper) {
        int gap = 0;
        for (int i = 1; i < c.runCount; i += 2) gap = std::max(gap, c.runs[i]);
        const float d = c.pack->nWidth ? c.u / static_cast<float>(c.pack->nWidth) : c.u;
        solid = static_cast<float>(gap) * d <= 1;
    }
    // A dash unit of 0 cannot advance the walk.
    if (!(c.u > 0)) solid = true;
    for (int i = 0; i < lines.nPolys; ++i) {
        const int n = lines.lpCounts[i];
        const tagFPOINT* p = lines.lppPoints[i];
        if (n <= 0 || !p) continue;
        if (solid)
            ThinSolid(c, p, n);
        else
            ThinDashed(c, p, n);
    }
    if (c.dc) {
        SelectObject(c.dc, old);
        DeleteObject(pen);
    }
}

// Wide pens ------------------------------------------------------------------

void WideLine(Call& c, int line, const tagFPOINT* src, int count)
{
    // Repeated points give segments without direction: stroke the line
    // without them. What is left of a line of one point has no direction for
    // its caps and draws nothing.
    const size_t n0 = static_cast<size_t>(count);
    tagFPOINT* p = new (std::nothrow) tagFPOINT[n0];
    tagFSEGMENT* q = new (std::nothrow) tagFSEGMENT[n0];
    tagFSEGMENT* r = new (std::nothrow) tagFSEGMENT[n0];
    if (p && q && r) {
        int n = 0;
        for (int i = 0; i < count; ++i)
            if (n == 0 || src[i].x != p[n - 1].x || src[i].y != p[n - 1].y) p[n++] = src[i];
        if (n >= 2) {
            OffsetPolylineSegments(q, r, p, n, c.w, c.pen->fNibAngle, c.pen->fNibProportion);
            if (c.runCount == 0)
                StrokeWideSolid(c, line, p, n, q, r);
            else
                StrokeWideDashed(c, line, p, n, q, r);
        }
    }
    delete[] p;
    delete[] q;
    delete[] r;
}

void WidePath(Call& c, FPPOLY& lines)
{
    HPEN outlinePen = nullptr;
    HBRUSH brush = nullptr;
    HGDIOBJ oldPen = nullptr, oldBrush = nullptr;
    if (c.dc) {
        // Without a mapper every polygon gets a one-pixel outline of its own
        // colour, which closes the hairline gaps between neighbours.
        if (!c.hasMapper && lines.nPolys > 0 && lines.lpCounts[0] > 2) {
            outlinePen = CreatePen(PS_SOLID, 0, c.colour);
            oldPen = SelectObject(c.dc, outlinePen);
        } else {
            oldPen = SelectObject(c.dc, GetStockObject(NULL_PEN));
        }
        brush = CreateSolidBrush(c.colour);
        oldBrush = SelectObject(c.dc, brush);
    }
    for (int i = 0; i < lines.nPolys; ++i) {
        const int n = lines.lpCounts[i];
        if (n <= 0 || !lines.lppPoints[i]) continue;
        WideLine(c, i, lines.lppPoints[i], n);
    }
    if (c.dc) {
        SelectObject(c.dc, oldPen);
        SelectObject(c.dc, oldBrush);
        DeleteObject(brush);
        if (outlinePen) DeleteObject(outlinePen);
    }
}

} // namespace

void Call::AddPoint(const POINT& p)
{
    if (bounds) Merge(*bounds, p);
}

void Call::EmitPolygon(const tagFPOINT* points, int n)
{
    POINT pts[8];
    if (n <= 0 || n > 8) return;
    for (int i = 0; i < n; ++i) pts[i] = kmf::geom::RoundPoint(points[i]);
    if (dc)
        strokerGdi().Polygon(dc, pts, n);
    else
        for (int i = 0; i < n; ++i) AddPoint(pts[i]);
}

void Call::EmitPolygon(std::initializer_list<tagFPOINT> points)
{
    EmitPolygon(points.begin(), static_cast<int>(points.size()));
}

void Call::EmitBezier(const tagFPOINT& a, const tagFPOINT& b, const tagFPOINT& c, const tagFPOINT& d)
{
    const POINT ctrl[4] = {kmf::geom::RoundPoint(a), kmf::geom::RoundPoint(b), kmf::geom::RoundPoint(c),
                           kmf::geom::RoundPoint(d)};
    const int n = RenderBezierPt(ctrl, bezier);
    if (n <= 0) return;
    if (dc)
        strokerGdi().Polygon(dc, bezier, n);
    else
        for (int i = 0; i < n; ++i) AddPoint(bezier[i]);
}

bool Call::IsOpen(int line) const
{
    return source && line < source->nLines && !source->lpLines[line].bClosed;
}

bool Call::IsClosed(int line) const
{
    return source && line < source->nLines && source->lpLines[line].bClosed;
}

} // namespace kmf::stroke

using namespace kmf::stroke;

void ParaLine(HDC dc, tagPenStylePack* pack, IMorColorTransform* transform, FPPOLY& lines, tagFMEGAPPLINE* source,
              IMorMapper* mapper)
{
    if (!pack || !pack->lpPenData) return;
    if (!dc && !mapper) return; // nowhere to draw or measure
    Call c;
    c.dc = dc;
    c.bounds = dc ? nullptr : reinterpret_cast<RECT*>(mapper);
    c.pack = pack;
    c.pen = pack->lpPenData;
    c.transform = transform;
    c.mapper = dc ? mapper : nullptr;
    c.hasMapper = mapper != nullptr;
    // A source without its line array counts as none.
    c.source = source && source->lpLines && source->nLines > 0 ? source : nullptr;
    source = c.source;

    // Widths in output units.
    c.w = static_cast<float>(c.pen->nWidth);
    c.u = c.w;
    if (c.mapper) {
        const LONG lengths[2] = {c.pen->nWidth, 254};
        float mapped[2] = {0, 0};
        if (SUCCEEDED(c.mapper->MapLengthsF(lengths, mapped, 2, MAPF_LENGTHS))) {
            c.w = mapped[0];
            c.u = mapped[1];
        }
    }
    c.hw = c.w / 2;
    DWORD rgb = c.pen->color.value;
    if (transform) transform->TransformColor(&c.pen->color, &rgb);
    c.colour = rgb;

    const bool heads = source && (pack->lpStartArrow || pack->lpEndArrow);
    if (source && lines.lpCounts && lines.lppPoints &&
        ((pack->lpStartArrow && pack->fStartInset != 0) || (pack->lpEndArrow && pack->fEndInset != 0)))
        CutLinesForArrows(&lines, source, pack, c.w != 0 ? c.w : c.u);

    if (!Solid(c.pen)) c.runCount = PatternRuns(c.pen, c.runs);

    const bool wide = c.hasMapper ? c.w > 1 : c.w >= 2;
    if (lines.nPolys > 0 && lines.lpCounts && lines.lppPoints) {
        if (wide)
            WidePath(c, lines);
        else
            ThinPath(c, lines);
    }

    if (heads) DrawArrowHeads(c);
}
