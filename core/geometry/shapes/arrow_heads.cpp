// Built-in arrow heads, head editing, heads from user outlines, the preview
// drawing and the cut of line ends under heads.
#include "kmf/internal/geometry/arrow_heads.h"

#include <cmath>
#include <new>
#include <vector>

#include "kmf/internal/geometry/mppl_bounds.h"
#include "kmf/internal/geometry/poly_draw.h"
#include "painting/render_services_internal.h"
#include "kmf/internal/geometry/mega_ppline.h"
#include "kmf/internal/geometry/poly_flatten.h"

namespace {

// Plain description of one line of a head, from which NewHead allocates the real structure. If
// types is not empty it must have one entry per point, because NewHead reads types[j] for each
// point.
struct ArrowLine {
    std::vector<tagFPOINT> points;
    std::vector<INT> types; // empty: all straight, the last MPT_END
};

// Builds a head that the caller owns; the closed flag applies to all its lines.
tagFMEGAPPLINE* NewHead(const std::vector<ArrowLine>& lines, INT closed)
{
    auto* head = new tagFMEGAPPLINE{nullptr, static_cast<INT>(lines.size())};
    head->lpLines = new tagFMEGAPLINE[lines.size()]();
    for (size_t i = 0; i < lines.size(); ++i) {
        const ArrowLine& line = lines[i];
        const size_t n = line.points.size();
        tagFMEGAPLINE& l = head->lpLines[i];
        l.nPoints = static_cast<INT>(n);
        l.bClosed = closed;
        l.lpPoints = new tagFPOINT[n];
        l.lpTypes = new INT[n];
        for (size_t j = 0; j < n; ++j) {
            l.lpPoints[j] = line.points[j];
            // Without given types, 4 points become three MPT_LINE and a final MPT_END.
            l.lpTypes[j] = line.types.empty() ? (j + 1 == n ? MPT_END : MPT_LINE) : line.types[j];
        }
    }
    return head;
}

std::vector<tagFPOINT> Turn(std::vector<tagFPOINT> pts, double angle)
{
    const float c = static_cast<float>(std::cos(angle));
    const float s = static_cast<float>(std::sin(angle));
    for (tagFPOINT& p : pts) {
        // Both old coordinates are needed for the new y, after p.x has already been overwritten. A
        // quarter turn (c = 0, s = 1) takes (1, 0) to (0, -1).
        const float x = p.x, y = p.y;
        p.x = c * x + s * y;
        p.y = c * y - s * x;
    }
    return pts;
}

// Four curve segments of radius r that start and end at (0, -r). k is the distance of the control
// points from the axis through the segment's end point. For r = 3 the first segment runs from (0,
// -3) through controls (k, -3) and (3, -k) to (3, 0).
ArrowLine Circle(float r, float k)
{
    ArrowLine l;
    l.points = {{0, -r}, {k, -r}, {r, -k}, {r, 0},   {r, k},   {k, r}, {0, r},
                {-k, r}, {-r, k}, {-r, 0}, {-r, -k}, {-k, -r}, {0, -r}};
    // Each segment contributes its start point and two control points, so 4 * 3 types plus the
    // final MPT_END match the 13 points.
    for (int i = 0; i < 4; ++i) {
        l.types.push_back(MPT_BEZIER);
        l.types.push_back(MPT_CONTROL1);
        l.types.push_back(MPT_CONTROL2);
    }
    l.types.push_back(MPT_END);
    return l;
}

std::vector<tagFPOINT> Mirrored(std::vector<tagFPOINT> pts, float dx)
{
    // Reflects x and then shifts it by dx: with dx = 3, the span 0..6 of kHead1 becomes 3..-3 and
    // its tip moves from 0 to 3.
    for (tagFPOINT& p : pts) p.x = -p.x + dx;
    return pts;
}

// The tip is at the origin and the body extends towards positive x. Outlines used as closed lines
// repeat their first point at the end.
const std::vector<tagFPOINT> kHead0 = {{0, 0}, {6, -3}, {9, -3}, {6, 0}, {9, 3}, {6, 3}, {0, 0}};
const std::vector<tagFPOINT> kHead1 = {{0, 0}, {6, -3}, {6, 3}, {0, 0}};
const std::vector<tagFPOINT> kHead2 = {{0, 0}, {6, -3}, {3, 0}, {6, 3}, {0, 0}};
const std::vector<tagFPOINT> kHead3 = {{4, -4}, {0, 0}, {4, 4}};
// Centred on the origin, so that Turn rotates it in place; the same holds for kCross.
const std::vector<tagFPOINT> kBar = {{-0.5f, -4}, {0.5f, -4}, {0.5f, 4}, {-0.5f, 4}, {-0.5f, -4}};
const std::vector<tagFPOINT> kCross = {{-0.5f, -4},  {0.5f, -4},     {0.5f, -0.5f}, {4, -0.5f},    {4, 0.5f},
                                       {0.5f, 0.5f}, {0.5f, 4},      {-0.5f, 4},    {-0.5f, 0.5f}, {-4, 0.5f},
                                       {-4, -0.5f},  {-0.5f, -0.5f}, {-0.5f, -4}};
constexpr double kQuarterPi = 0.7853981633974483;

void BoundsOf(const tagFMEGAPPLINE* head, tagFRECT& b)
{
    b = tagFRECT{0, 0, 0, 0};
    // The first point sets the box; starting from the zero rectangle would always draw the origin
    // into it. A head without points keeps the zero rectangle. Control points count like any
    // others, so the box of a curve can be larger than the curve.
    bool any = false;
    for (int i = 0; i < head->nLines; ++i) {
        const tagFMEGAPLINE& l = head->lpLines[i];
        for (int j = 0; j < l.nPoints; ++j) {
            const tagFPOINT& p = l.lpPoints[j];
            if (!any) {
                b = tagFRECT{p.x, p.y, p.x, p.y};
                any = true;
            } else {
                b.left = std::fmin(b.left, p.x);
                b.top = std::fmin(b.top, p.y);
                b.right = std::fmax(b.right, p.x);
                b.bottom = std::fmax(b.bottom, p.y);
            }
        }
    }
}

template <class F>
void ForEachPoint(tagFMEGAPPLINE* head, F f)
{
    // Changes the points in place, so callers measure the bounds before they start.
    for (int i = 0; i < head->nLines; ++i) {
        tagFMEGAPLINE& l = head->lpLines[i];
        for (int j = 0; j < l.nPoints; ++j) f(l.lpPoints[j]);
    }
}

// A copy with the same lines, types and closed flags and mapped points.
template <class F>
tagFMEGAPPLINE* MappedCopy(const tagFMEGAPPLINE* head, F f)
{
    auto* out = new tagFMEGAPPLINE{nullptr, head->nLines};
    out->lpLines = new tagFMEGAPLINE[static_cast<size_t>(head->nLines)]();
    for (int i = 0; i < head->nLines; ++i) {
        const tagFMEGAPLINE& s = head->lpLines[i];
        tagFMEGAPLINE& d = out->lpLines[i];
        d.nPoints = s.nPoints;
        d.bClosed = s.bClosed;
        d.lpPoints = new tagFPOINT[static_cast<size_t>(s.nPoints)];
        d.lpTypes = new INT[static_cast<size_t>(s.nPoints)];
        for (int j = 0; j < s.nPoints; ++j) {
            d.lpPoints[j] = f(s.lpPoints[j]);
            d.lpTypes[j] = s.lpTypes[j];
        }
    }
    return out;
}

} // namespace

// With n = -1 the call is a query: n receives the number of built-in heads, the return is null and
// inset is not touched. Otherwise the caller owns the returned head, and an unknown number gives
// null with inset 0.
tagFMEGAPPLINE* CreateDefaultArrows(int& n, float* inset)
{
    if (n == -1) {
        n = kBuiltInArrowCount;
        return nullptr;
    }
    if (inset) *inset = 0;
    // Indexed by head number. The lookup comes after the switch, whose default has already
    // returned for numbers outside the table.
    static const float kInsets[kBuiltInArrowCount] = {2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    tagFMEGAPPLINE* head = nullptr;
    switch (n) {
    case 0: head = NewHead({{kHead0, {}}}, 1); break;
    case 1: head = NewHead({{kHead1, {}}}, 1); break;
    case 2: head = NewHead({{kHead2, {}}}, 1); break;
    case 3: head = NewHead({{kHead3, {}}}, 0); break;
    case 4: head = NewHead({{Mirrored(kHead0, 3), {}}}, 1); break;
    case 5: head = NewHead({{Mirrored(kHead1, 3), {}}}, 1); break;
    case 6: head = NewHead({{Mirrored(kHead2, 3), {}}}, 1); break;
    case 7: head = NewHead({{Mirrored(kHead3, 0), {}}}, 0); break;
    case 8: head = NewHead({{kBar, {}}}, 1); break;
    case 9: head = NewHead({{Turn(kBar, kQuarterPi), {}}}, 1); break;
    case 10: head = NewHead({{Turn(kBar, -kQuarterPi), {}}}, 1); break;
    case 11: head = NewHead({{Turn(kCross, kQuarterPi), {}}}, 1); break;
    case 12: head = NewHead({Circle(3.0f, 1.5707964f)}, 1); break;
    // Two closed circles, one inside the other, both centred on the origin.
    case 13: head = NewHead({Circle(1.5f, 0.7853982f), Circle(3.0f, 1.5707964f)}, 1); break;
    default: return nullptr;
    }
    if (inset) *inset = kInsets[n];
    return head;
}

// Scales and moves the head so that its bounds fill target. With bounds 0..6 and target 10..22 the
// factor is 2, and x = 3 goes to 10 + 3 * 2 = 16.
void ModifyArrow(tagFMEGAPPLINE* head, tagFRECT target)
{
    if (!head) return;
    tagFRECT b;
    BoundsOf(head, b);
    const float w = b.right - b.left, h = b.bottom - b.top;
    // A head without width cannot be stretched; factor 1 avoids the division by zero and puts its
    // points at target.left. The height is treated the same way.
    const float sx = w != 0 ? (target.right - target.left) / w : 1.0f;
    const float sy = h != 0 ? (target.bottom - target.top) / h : 1.0f;
    ForEachPoint(head, [&](tagFPOINT& p) {
        p.x = target.left + (p.x - b.left) * sx;
        p.y = target.top + (p.y - b.top) * sy;
    });
}

void ModifyArrow(tagFMEGAPPLINE* head, ArrowOperation operation)
{
    if (!head) return;
    tagFRECT b;
    BoundsOf(head, b);
    const float cx = b.left + (b.right - b.left) / 2;
    const float cy = b.top + (b.bottom - b.top) / 2;
    switch (operation) {
    // Reflection about the middle of the bounds, so the bounds themselves do not change.
    case ARROW_MIRROR_VERTICAL: ForEachPoint(head, [&](tagFPOINT& p) { p.y = 2 * cy - p.y; }); break;
    case ARROW_MIRROR_HORIZONTAL: ForEachPoint(head, [&](tagFPOINT& p) { p.x = 2 * cx - p.x; }); break;
    // The target has the size of the bounds, so this is a pure shift that brings the centre to 0:
    // bounds 2..6 have cy = 4 and become -2..2.
    case ARROW_CENTER_VERTICAL: ModifyArrow(head, tagFRECT{b.left, b.top - cy, b.right, b.bottom - cy}); break;
    case ARROW_CENTER_HORIZONTAL: ModifyArrow(head, tagFRECT{b.left - cx, b.top, b.right - cx, b.bottom}); break;
    default: break;
    }
}

// Turns a user outline into a head centred on the origin whose longer side measures 10 units.
// Returns null if there is no outline, no point or no extent; otherwise the caller owns the head.
tagFMEGAPPLINE* CreateArrowFromMEGAPPLINE(tagMEGAPPLINE* outline)
{
    if (!outline || outline->nLines <= 0 || mpplTotalPoints(outline) <= 0) return nullptr;
    tagRECT b{0, 0, 0, 0};
    bool any = false;
    for (int i = 0; i < outline->nLines; ++i) {
        const tagMEGAPLINE& l = outline->lpLines[i];
        if (l.nPoints <= 0) continue;
        // Wraps a single line for the bounds call. It borrows the line from outline and must not
        // be deleted.
        tagMEGAPPLINE one{const_cast<tagMEGAPLINE*>(&l), 1};
        GetMPPLineBoundRect(&one, &b, any ? 1 : 0);
        any = true;
    }
    // Widened before subtracting, because the difference of two far apart integer coordinates may
    // not fit their own type.
    const long long w = static_cast<long long>(b.right) - b.left;
    const long long h = static_cast<long long>(b.bottom) - b.top;
    const long long size = w > h ? w : h;
    // No extent: there is no scale that gives the head a size.
    if (size <= 0) return nullptr;
    const long long cx = b.left + w / 2, cy = b.top + h / 2;
    // One factor for both axes keeps the proportions: an outline of 200 by 50 gets 0.05 and
    // becomes 10 by 2.5.
    const float scale = static_cast<float>(10.0 / static_cast<double>(size));
    auto* head = new tagFMEGAPPLINE{nullptr, outline->nLines};
    head->lpLines = new tagFMEGAPLINE[static_cast<size_t>(outline->nLines)]();
    for (int i = 0; i < outline->nLines; ++i) {
        const tagMEGAPLINE& s = outline->lpLines[i];
        tagFMEGAPLINE& d = head->lpLines[i];
        d.nPoints = s.nPoints;
        d.bClosed = s.bClosed;
        // Lines without points keep their place with empty arrays, so line indices match those of
        // the outline.
        d.lpPoints = new tagFPOINT[static_cast<size_t>(s.nPoints > 0 ? s.nPoints : 0)];
        d.lpTypes = new INT[static_cast<size_t>(s.nPoints > 0 ? s.nPoints : 0)];
        for (int j = 0; j < s.nPoints; ++j) {
            d.lpPoints[j] = tagFPOINT{static_cast<float>(s.lpPoints[j].x - cx) * scale,
                                      static_cast<float>(s.lpPoints[j].y - cy) * scale};
            d.lpTypes[j] = s.lpTypes[j];
        }
    }
    return head;
}

void DrawArrow(HDC dc, tagRECT& box, tagFMEGAPPLINE* head, tagPenStylePack& pen, int mirror)
{
    if (!head) return;
    const int hw = (box.right - box.left) / 2;
    const int hh = (box.bottom - box.top) / 2;
    const float s = static_cast<float>(hw < hh ? hw : hh);
    // Maps a copy, so the caller's head stays unchanged. Ten head units span the smaller half of
    // the box, and the head's origin lands s from the left edge at mid height. In a 100 by 40 box
    // at 0, 0 without mirroring, s is 20, the origin goes to (20, 20) and (6, -3) to (32, 14).
    tagFMEGAPPLINE* copy = MappedCopy(head, [&](const tagFPOINT& p) {
        float x = p.x / 10 * s + box.left + s;
        const float y = p.y / 10 * s + box.top + hh;
        if (mirror) x = 2.0f * hw - x;
        return tagFPOINT{x, y};
    });
    tagFMEGAPPLINE closed{nullptr, 0}, open{nullptr, 0};
    kmf::render::SplitClosedAndOpenLines(copy, &closed, &open);
    if (closed.nLines > 0) FMegaPPLineToHDC(dc, &closed, 0, 0);
    if (open.nLines > 0) {
        // Open lines are stroked with the pen, which takes flattened points along with the lines
        // themselves; closed ones go to the device context directly.
        FPPOLY flat = FMegaPPLineToFPPOLY(&open);
        kmf::render::ParaLine(dc, &pen, nullptr, flat, &open, nullptr);
        Delete(flat);
    }
    Delete(copy);
}

namespace {

float SegLength(const tagFPOINT& a, const tagFPOINT& b)
{
    return static_cast<float>(std::hypot(double(b.x) - a.x, double(b.y) - a.y));
}

} // namespace

// Shortens the flattened open lines in place at the ends that carry a head with an inset. lines
// and outline must describe the same lines by index. A line with nothing left gets count 0, but
// its slot and arrays remain.
void CutLinesForArrows(FPPOLY* lines, tagFMEGAPPLINE* outline, tagPenStylePack* pen, float scale)
{
    if (!lines || !outline || !pen || scale == 0) return;
    const bool hasStart = pen->lpStartArrow && pen->fStartInset != 0;
    const bool hasEnd = pen->lpEndArrow && pen->fEndInset != 0;
    if (!hasStart && !hasEnd) return;
    const float o = scale * pen->fStartInset;
    const float t = scale * pen->fEndInset;
    // Limits the loop to indices that both structures have.
    const int n = outline->nLines < lines->nPolys ? outline->nLines : lines->nPolys;
    for (int i = 0; i < n; ++i) {
        const tagFMEGAPLINE& line = outline->lpLines[i];
        if (line.bClosed) continue;
        const float length = kmf::render::GetFPolylineLength(line.lpPoints, line.nPoints);
        // The cuts would meet or pass each other: insets of 5 and 5 use up a length of 10.
        if (o + t >= length) {
            lines->lpCounts[i] = 0;
            continue;
        }
        tagFPOINT* p = lines->lppPoints[i];
        const int count = lines->lpCounts[i];
        if (!p || count < 2) continue;
        const int m = count - 1;
        // Copies of the two end points; an end without a cut keeps its original position.
        tagFPOINT a = p[0], v = p[m];
        int j = 0, e = m;
        if (hasStart) {
            // r is the distance still to cut, and j the start of the segment in which the cut
            // falls. For x = 0, 3, 10 and o = 5, the first segment uses up 3, which leaves r = 2
            // and j = 1, and the cut lands at 3 + 7 * 2 / 7 = 5.
            float r = o;
            float g = 0;
            while (j < m) {
                g = SegLength(p[j], p[j + 1]);
                // Equality moves on to the next point, which also passes zero-length segments, so
                // the division by g below never sees 0.
                if (g <= r) {
                    r -= g;
                    ++j;
                } else {
                    break;
                }
            }
            // Out of segments: the cut stops at the line's end.
            if (j < m && g > 0)
                a = tagFPOINT{p[j].x + (p[j + 1].x - p[j].x) * r / g, p[j].y + (p[j + 1].y - p[j].y) * r / g};
            else
                a = p[j];
        }
        if (hasEnd) {
            // The same walk from the other end, with e as the far end of the segment that is cut.
            // In the example above, t = 4 stops at once with e = 2 and gives 10 - 7 * 4 / 7 = 6.
            float r = t;
            float g = 0;
            while (e > 0) {
                g = SegLength(p[e - 1], p[e]);
                if (g <= r) {
                    r -= g;
                    --e;
                } else {
                    break;
                }
            }
            if (e > 0 && g > 0)
                v = tagFPOINT{p[e].x + (p[e - 1].x - p[e].x) * r / g, p[e].y + (p[e - 1].y - p[e].y) * r / g};
            else
                v = p[e];
        }
        // The length test above used the outline's points, while these walks measure the flattened
        // ones, so the cuts can still run past each other here.
        if (j >= e) {
            lines->lpCounts[i] = 0;
            continue;
        }
        // A, P[j+1] .. P[e-1], V from the first entry on, moved down in place
        // (nothing to allocate while painting).
        int out = 0;
        p[out++] = a;
        // The write position never gets ahead of k, so no point is overwritten before it is read.
        // At most the original count is written: with j = 0 and e = m it is m + 1 points.
        for (int k = j + 1; k <= e - 1; ++k) p[out++] = p[k];
        p[out++] = v;
        lines->lpCounts[i] = static_cast<INT>(out);
    }
}
