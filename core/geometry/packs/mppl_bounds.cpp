// Bounds of poly-polylines with and without pens, centres, and the point
// tests on flattened polygon sets.
#include "kmf/internal/geometry/mppl_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kmf/internal/geometry/geom_round.h"
#include "kmf/internal/geometry/hit_test.h"
#include "kmf/internal/geometry/line_geometry.h"
#include "painting/render_services_internal.h"
#include "kmf/records/styles.h"
#include "kmf/internal/geometry/poly_flatten.h"
#include "kmf/internal/geometry/mega_ppline.h"

using kmf::geom::Round;

namespace {

// Grows a rectangle that already contains something; used on a zeroed one it would pull the origin
// into the result. The right and bottom edges are the largest coordinates themselves, not one past
// them.
template <class R, class X>
void Extend(R& r, X x, X y)
{
    if (x < r.left) r.left = x;
    if (x > r.right) r.right = x;
    if (y < r.top) r.top = y;
    if (y > r.bottom) r.bottom = y;
}

// Starts a box at its first point with zero width and height, so that no earlier contents
// influence the result.
template <class R, class X>
void SetTo(R& r, X x, X y)
{
    r.left = r.right = x;
    r.top = r.bottom = y;
}

bool IsZero(const tagRECT& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// Walks every point of every line; conv turns a point into the rectangle's
// coordinate type.
template <class Mppl, class R, class Conv>
void BoundRect(const Mppl* m, R* rect, int extend, Conv conv)
{
    if (!rect) return;
    // With extend set, the incoming rectangle counts as the starting box, even when it is all
    // zeros. Otherwise the first point replaces it.
    bool set = extend != 0;
    if (m && m->lpLines)
        for (int i = 0; i < m->nLines; ++i) {
            const auto& l = m->lpLines[i];
            if (!l.lpPoints) continue;
            for (int k = 0; k < l.nPoints; ++k) {
                const auto x = conv(l.lpPoints[k].x), y = conv(l.lpPoints[k].y);
                if (!set) {
                    SetTo(*rect, x, y);
                    set = true;
                } else {
                    Extend(*rect, x, y);
                }
            }
        }
    // Without extend, finding no points yields a zero rectangle; with extend, the caller's
    // rectangle is left as it was.
    if (!set) *rect = R{}; // no point to start from
}

// Clamps instead of wrapping, so widening a box at the edge of the LONG range leaves that side at
// the limit rather than flipping it to the other end.
LONG Saturate(std::int64_t v)
{
    return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

void GetMPPLineBoundRect(const tagMEGAPPLINE* m, tagRECT* rect, int extend)
{
    BoundRect(m, rect, extend, [](LONG v) { return v; });
}

void GetFMPPLineBoundRect(const tagFMEGAPPLINE* m, tagRECT* rect, int extend)
{
    BoundRect(m, rect, extend, [](float v) { return Round(v); });
}

void GetFMPPLineBoundRect(const tagFMEGAPPLINE* m, tagFRECT* rect, int extend)
{
    BoundRect(m, rect, extend, [](float v) { return v; });
}

// The pen box starts as the points box, is extended by the arrow heads and finally grows by a
// margin on all sides. Either output may be null. Without a pen or any line array both boxes are
// the same.
void GetMPPLineBounds(const tagMEGAPPLINE* m, const tagPenStylePack* pen, tagRECT* pointsBox, tagRECT* penBox)
{
    tagRECT b{};
    GetMPPLineBoundRect(m, &b, 0);
    if (pointsBox) *pointsBox = b;
    if (!penBox) return;
    *penBox = b;
    if (!pen || !m || !m->lpLines) return;
    const tagMORPENSTYLEDATA* data = pen->lpPenData;
    // Missing pen data or a zero width counts as 100, which then drives both the arrow size and
    // the margin.
    const std::int64_t w = data && data->nWidth != 0 ? data->nWidth : 100;

    auto arrowBox = [w](const tagFMEGAPPLINE* arrow, tagFRECT& box) {
        if (!arrow) return false;
        GetFMPPLineBoundRect(arrow, &box, 0);
        // Arrow shapes are stored in units of the pen width: a box from -1 to 1 becomes -100 to
        // 100 at width 100.
        const float s = static_cast<float>(w);
        box.left *= s;
        box.top *= s;
        box.right *= s;
        box.bottom *= s;
        return true;
    };
    tagFRECT sa{}, ea{};
    const bool hasStart = arrowBox(pen->lpStartArrow, sa);
    const bool hasEnd = arrowBox(pen->lpEndArrow, ea);

    if (hasStart || hasEnd)
        for (int i = 0; i < m->nLines; ++i) {
            const tagMEGAPLINE& l = m->lpLines[i];
            // Only open lines with at least two points have ends to carry arrows, and the second
            // point is needed for the direction.
            if (l.bClosed || !l.lpPoints || l.nPoints < 2) continue;
            if (hasStart) {
                const POINT& p0 = l.lpPoints[0];
                const double a = mrGetAngleRad(p0, l.lpPoints[1]);
                const double c = std::cos(a), s = std::sin(a);
                // All four corners are turned and added, because after a rotation any of them can
                // be the outermost.
                for (float X : {sa.left, sa.right})
                    for (float Y : {sa.top, sa.bottom})
                        Extend(*penBox, Round(p0.x + X * c + Y * s), Round(p0.y + Y * c - X * s));
            }
            if (hasEnd) {
                const POINT& pn = l.lpPoints[l.nPoints - 1];
                const double a = mrGetAngleRad(pn, l.lpPoints[l.nPoints - 2]);
                // The negated angle and the changed signs below amount to the start arrow's
                // formula with Y flipped. At angle 0 the corner (X, Y) lands at (pn.x + X, pn.y -
                // Y).
                const double c = std::cos(-a), s = std::sin(-a);
                for (float X : {ea.left, ea.right})
                    for (float Y : {ea.top, ea.bottom})
                        Extend(*penBox, Round(pn.x + X * c + Y * s), Round(pn.y - Y * c + X * s));
            }
        }

    // The margin is the full pen width, or the width times the miter value for miter joins: 100
    // and 3 give 300. It is kept in 64 bits so that the product and the widened edges can go past
    // the LONG range before Saturate clamps them.
    std::int64_t margin = w;
    if (data && data->nJoin == PENJOIN_MITER && data->nMiter != 0) margin = w * data->nMiter;
    penBox->left = Saturate(std::int64_t{penBox->left} - margin);
    penBox->top = Saturate(std::int64_t{penBox->top} - margin);
    penBox->right = Saturate(std::int64_t{penBox->right} + margin);
    penBox->bottom = Saturate(std::int64_t{penBox->bottom} + margin);
}

// Measures the flattened outline instead of the raw points, so control points don't inflate the
// box. With a pen the stroker supplies the extent; without one only closed lines contribute. The
// rectangle is zeroed before the work starts and stays so if there are no lines.
void GetMPPLineBoundsPerfect(const tagMEGAPPLINE* m, tagPenStylePack* pen, tagRECT* rect)
{
    if (!m || !rect) return;
    *rect = tagRECT{0, 0, 0, 0};
    const int lines = m->lpLines && m->nLines > 0 ? m->nLines : 0;
    if (!lines) return;
    // Float copy with the same lines, types and closed flags.
    tagFMEGAPPLINE copy{new tagFMEGAPLINE[static_cast<size_t>(lines)], lines};
    for (int i = 0; i < lines; ++i) {
        const tagMEGAPLINE& s = m->lpLines[i];
        // A line lacking either array is copied as an empty one instead of being skipped, so
        // indexes in the copy still match the source.
        const int n = s.lpPoints && s.lpTypes ? std::max(s.nPoints, 0) : 0;
        tagFMEGAPLINE& d = copy.lpLines[i];
        d.lpPoints = new tagFPOINT[static_cast<size_t>(n) + 1];
        d.lpTypes = new INT[static_cast<size_t>(n) + 1];
        d.nPoints = n;
        d.bClosed = s.bClosed;
        for (int k = 0; k < n; ++k) {
            d.lpPoints[k] = tagFPOINT{static_cast<float>(s.lpPoints[k].x), static_cast<float>(s.lpPoints[k].y)};
            d.lpTypes[k] = s.lpTypes[k];
        }
    }
    FPPOLY flat = FMegaPPLineToFPPOLY(&copy);
    if (pen) {
        // With neither DC nor colour transform the stroker widens the rectangle
        // passed in the mapper's place.
        kmf::render::ParaLine(nullptr, pen, nullptr, flat, &copy, reinterpret_cast<IMorMapper*>(rect));
    } else {
        bool set = false;
        for (int i = 0; i < flat.nPolys && i < lines; ++i) {
            // Polygon i is matched with line i of the copy, whose closed flag decides whether it
            // counts.
            if (!copy.lpLines[i].bClosed || !flat.lppPoints[i]) continue;
            for (int k = 0; k < flat.lpCounts[i]; ++k) {
                const POINT p = kmf::geom::RoundPoint(flat.lppPoints[i][k]);
                if (!set) {
                    SetTo(*rect, p.x, p.y);
                    set = true;
                } else {
                    Extend(*rect, p.x, p.y);
                }
            }
        }
    }
    // The flattened set and the copy are both passed to the stroker, so they are released only
    // here. The copy is a local record, hence the reference form of Delete, which frees its arrays
    // alone.
    Delete(flat);
    Delete(copy);
}

void GetMSPPOLYBoundRect(const MSPPOLY* poly, tagRECT* rect, int extend)
{
    if (!rect) return;
    // Cleared before the polygon set is checked, so a null or incomplete set gives a zero
    // rectangle unless extend is set.
    if (!extend) *rect = tagRECT{0, 0, 0, 0};
    if (!poly || !poly->lpPoints || !poly->lpCounts) return;
    // An empty rectangle is set by the first point; every further point extends it.
    bool set = !IsZero(*rect);
    // Runs on across polygons because their points lie one after another in a single array: with
    // counts 3 and 4 the second polygon starts at point 3.
    int at = 0;
    for (int i = 0; i < poly->nPolys; ++i)
        for (int k = 0; k < poly->lpCounts[i]; ++k, ++at) {
            const POINT& p = poly->lpPoints[at];
            if (!set) {
                SetTo(*rect, p.x, p.y);
                set = true;
            } else {
                Extend(*rect, p.x, p.y);
            }
        }
}

// Without points the rectangle is left untouched, unlike the poly-polyline versions, which zero it
// when not extending.
void GetPointsBoundRect(const tagPOINT* pts, int count, tagRECT* rect)
{
    if (!pts || !rect || count < 1) return;
    SetTo(*rect, pts[0].x, pts[0].y);
    for (int i = 1; i < count; ++i) Extend(*rect, pts[i].x, pts[i].y);
}

// The result is the middle of the bounding box, not an area-weighted centre. Both coordinates stay
// at 2147483647 when there are no points or the index isn't 0, so callers can test for that. The
// edges are added in 64 bits and halved towards zero: -5 and 10 give 2.
void GetCentroid(const tagMEGAPPLINE* m, tagPOINT* out, int index)
{
    if (!out) return;
    *out = tagPOINT{2147483647, 2147483647};
    if (!m || index != 0 || mpplTotalPoints(m) <= 0) return;
    tagRECT r{};
    GetMPPLineBoundRect(m, &r, 0);
    *out = tagPOINT{static_cast<LONG>((std::int64_t{r.left} + r.right) / 2),
                    static_cast<LONG>((std::int64_t{r.top} + r.bottom) / 2)};
}

void DestroyMegaPPLine(tagMEGAPPLINE* m)
{
    Delete(m);
}

// Builds a table with one pointer per polygon into the flat point array. The two table arrays are
// new, but the points still belong to the polygon set, which must outlive the table. Callers here
// pass the table to DeletePolyIndex when done.
void MSPPOLYToPolyIndex(POLYINDEX* out, const MSPPOLY* poly)
{
    if (!out) return;
    *out = POLYINDEX{nullptr, nullptr, 0};
    if (!poly || poly->nPolys <= 0 || !poly->lpCounts) return;
    const int n = poly->nPolys;
    out->lppPoints = new POINT*[static_cast<size_t>(n)];
    out->lpCounts = new INT[static_cast<size_t>(n)];
    out->nPolys = n;
    std::int64_t at = 0;
    for (int i = 0; i < n; ++i) {
        out->lppPoints[i] = poly->lpPoints ? poly->lpPoints + at : nullptr;
        out->lpCounts[i] = poly->lpCounts[i];
        // A negative count doesn't move the position back. With counts 4 and 3 the pointers lead
        // to points 0 and 4.
        at += std::max(poly->lpCounts[i], 0);
    }
}

int IsOnPolyLineXY(const tagPOINT* pts, int count, int x, int y, int tolerance)
{
    return mrIsOnPolyLine(pts, count, tagPOINT{x, y}, tolerance);
}

// Stops at the first polygon whose outline is hit and returns that test's value. A null set yields
// an empty table and therefore 0.
int IsOnPolySet(const MSPPOLY* poly, const tagPOINT* p, int tolerance)
{
    if (!p) return 0;
    POLYINDEX index;
    MSPPOLYToPolyIndex(&index, poly);
    int hit = 0;
    for (int i = 0; i < index.nPolys && !hit; ++i)
        hit = IsOnPolyLineXY(index.lppPoints[i], index.lpCounts[i], p->x, p->y, tolerance);
    DeletePolyIndex(index);
    return hit;
}

// Applies the even-odd rule across polygons: a point inside an outer ring and a hole counts 2 and
// is outside, while one inside the ring alone counts 1 and is inside. The last argument is
// ignored.
int IsInsidePolySet(const MSPPOLY* poly, const tagPOINT* p, int)
{
    if (!p) return 0;
    POLYINDEX index;
    MSPPOLYToPolyIndex(&index, poly);
    int sum = 0;
    // Reducing each result to 1 or 0 makes every polygon count once, whatever nonzero value the
    // test returns; otherwise the parity would be wrong.
    for (int i = 0; i < index.nPolys; ++i) sum += IsInsidePolygon(index.lppPoints[i], index.lpCounts[i], p) ? 1 : 0;
    DeletePolyIndex(index);
    return sum % 2;
}
