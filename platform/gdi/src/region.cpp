// Regions and the clip region of device contexts.
#include "coordinates.h"
#include "dc_hook.h"
#include "dc_state.h"
#include "draw_target.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "mapping.h"
#include "raster.h"
#include "scan_convert.h"

#include <algorithm>

namespace kvgdi {

// Counts the rectangles QRegion splits the area into: an L shape needs two and so is
// COMPLEXREGION.
int regionComplexity(const QRegion& r)
{
    const int n = r.rectCount();
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

} // namespace kvgdi

using namespace kvgdi;

namespace {
// Turns edges with exclusive right and bottom, in either order, into a QRect, whose corners are
// inclusive. (10, 5, 2, 9) is swapped to left 2 and right 10 and gives the corners (2, 5) and (9,
// 8). No width or no height gives an empty QRect.
QRect rectOf(int64_t l, int64_t t, int64_t r, int64_t b)
{
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (l == r || t == b) return QRect();
    return QRect(QPoint(clampCoord(l), clampCoord(t)), QPoint(clampCoord(r - 1), clampCoord(b - 1)));
}

// The device pixels of a logical rectangle: a parallelogram under rotation or
// shear.
QRegion deviceAreaOf(const Dc& dc, int64_t l, int64_t t, int64_t r, int64_t b)
{
    // Two mapped corners can't describe a turned rectangle, so the logical rectangle is made a
    // region first and mapped as a whole.
    if (dc.skewed()) return deviceRegion(dc, QRegion(rectOf(l, t, r, b)));
    // A mapping that flips an axis yields reversed edges here; rectOf puts them back in order.
    return QRegion(rectOf(dc.toDevX(l), dc.toDevY(t), dc.toDevX(r), dc.toDevY(b)));
}

// Moves a region unless that would take it beyond the coordinate limits.
bool offsetWithin(QRegion& r, int64_t dx, int64_t dy)
{
    const QRect b = r.boundingRect();
    // An empty region has no position, so any offset succeeds and changes nothing.
    if (b.isEmpty()) return true;
    const int64_t lim = 2 * static_cast<int64_t>(kCoordLimit);
    // The sums are taken in 64 bits, so a huge offset fails the test instead of wrapping round. On
    // false the region has not moved.
    if (b.left() + static_cast<int64_t>(dx) < -lim || b.right() + static_cast<int64_t>(dx) > lim ||
        b.top() + static_cast<int64_t>(dy) < -lim || b.bottom() + static_cast<int64_t>(dy) > lim)
        return false;
    r.translate(static_cast<int>(dx), static_cast<int>(dy));
    return true;
}

// The Create functions all end here, directly or through one another. An empty region gets an
// object and a handle like any other.
HRGN newRegion(QRegion r)
{
    auto o = std::make_shared<Region>();
    o->rgn = std::move(r);
    addObject(o);
    return reinterpret_cast<HRGN>(o->handle);
}

// The shared pointer keeps the region alive while the caller works on it. Callers must test it for
// null.
std::shared_ptr<Region> rgnOf(HRGN h)
{
    return lookupAs<Region>(h, Kind::Region);
}

// RGN_COPY takes a and ignores b, and RGN_DIFF is a minus b, so the order of the operands matters.
// An unknown mode returns false and leaves out untouched.
bool combine(QRegion& out, const QRegion& a, const QRegion& b, INT mode)
{
    switch (mode) {
    case RGN_AND: out = a & b; return true;
    case RGN_OR: out = a | b; return true;
    case RGN_XOR: out = a ^ b; return true;
    case RGN_DIFF: out = a - b; return true;
    case RGN_COPY: out = a; return true;
    default: return false;
    }
}

// The points of all polygons lie one after another in pts, and at runs on across them: counts of 3
// and 4 take points 0 to 2, then 3 to 6. pts must hold as many points as the counts add up to.
std::vector<FixPoly> fixPolys(const POINT* pts, const INT* counts, INT nPolys, bool* ok)
{
    std::vector<FixPoly> polys;
    *ok = pts && counts && nPolys > 0;
    if (!*ok) return polys;
    size_t at = 0;
    for (INT i = 0; i < nPolys; ++i) {
        // One negative count drops the polygons already built, so the caller gets all of them or
        // none.
        if (counts[i] < 0) {
            *ok = false;
            return {};
        }
        FixPoly p;
        for (INT j = 0; j < counts[i]; ++j, ++at) p.push_back({pts[at].x * kFix, pts[at].y * kFix});
        polys.push_back(std::move(p));
    }
    return polys;
}

// The clip used when a DC has none: its whole device surface.
QRegion currentClipOrAll(const Dc& dc)
{
    // An unset clip means no restriction, while a clip set to an empty region hides everything.
    // Keep the two apart.
    return dc.s.clip ? *dc.s.clip : QRegion(dc.deviceBounds());
}

// Measures effectiveClip rather than s.clip, so there is an answer even when no clip is selected.
INT clipResult(const Dc& dc)
{
    return regionComplexity(effectiveClip(dc));
}

// Tells a recording or printing DC's hook of a clip change, once applied.
INT clipChanged(Dc& dc, const ClipCall& call)
{
    // Callers store the new clip before coming here, so the hook finds the DC already updated. The
    // result is worked out after the hook has run.
    if (DcHook* h = hookOf(dc)) h->clip(dc, call);
    return clipResult(dc);
}
} // namespace

KV_EXTERN_C
{
    KV_EXPORT HRGN WINAPI CreateRectRgn(INT l, INT t, INT r, INT b)
    {
        return newRegion(QRegion(rectOf(l, t, r, b)));
    }

    KV_EXPORT HRGN WINAPI CreateRectRgnIndirect(const RECT* rc)
    {
        if (!rc) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
    }

    KV_EXPORT HRGN WINAPI CreateEllipticRgn(INT l, INT t, INT r, INT b)
    {
        RegionBuilder rb;
        // Spans arrive row by row from the top, as RegionBuilder needs to merge equal neighbouring
        // rows. The box (0, 0, 3, 3) gives pixel 1 in row 0, pixels 0 to 2 in row 1 and pixel 1 in
        // row 2: three bands, a complex region.
        ellipseSpans(clampCoord(l), clampCoord(t), clampCoord(r), clampCoord(b),
                     QRect(QPoint(-kCoordLimit, -kRegionRows), QPoint(kCoordLimit, kRegionRows)),
                     [&](int y, int x0, int x1) { rb.add(y, x0, x1); });
        return newRegion(rb.finish());
    }

    KV_EXPORT HRGN WINAPI CreateEllipticRgnIndirect(const RECT* rc)
    {
        if (!rc) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom);
    }

    KV_EXPORT HRGN WINAPI CreatePolyPolygonRgn(const POINT* pts, const INT* counts, INT nPolys, INT mode)
    {
        bool ok;
        auto polys = fixPolys(pts, counts, nPolys, &ok);
        if (!ok || (mode != ALTERNATE && mode != WINDING)) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return newRegion(regionFromPolygons(polys, mode));
    }

    KV_EXPORT HRGN WINAPI CreatePolygonRgn(const POINT* pts, INT n, INT mode)
    {
        // The address of n serves as an array of one count; a negative n is refused by fixPolys.
        return CreatePolyPolygonRgn(pts, &n, 1, mode);
    }

    KV_EXPORT BOOL WINAPI SetRectRgn(HRGN h, INT l, INT t, INT r, INT b)
    {
        auto o = rgnOf(h);
        if (!o) return FALSE;
        // Only the contents are replaced, so the handle stays the same for whoever holds it.
        o->rgn = QRegion(rectOf(l, t, r, b));
        return TRUE;
    }

    KV_EXPORT INT WINAPI CombineRgn(HRGN dst, HRGN src1, HRGN src2, INT mode)
    {
        auto d = rgnOf(dst);
        auto a = rgnOf(src1);
        if (!d || !a) return ERROR;
        std::shared_ptr<Region> b;
        // RGN_COPY uses src1 alone, so src2 may be null or stale in that mode.
        if (mode != RGN_COPY) {
            b = rgnOf(src2);
            if (!b) return ERROR;
        }
        // The result is built apart from the operands, so dst may also be a source, and it keeps
        // its old area when the mode is refused.
        QRegion out;
        if (!combine(out, a->rgn, b ? b->rgn : QRegion(), mode)) {
            setLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
        }
        d->rgn = out;
        return regionComplexity(d->rgn);
    }

    KV_EXPORT BOOL WINAPI PtInRegion(HRGN h, INT x, INT y)
    {
        auto o = rgnOf(h);
        // Right and bottom edges are outside: a region made from (0, 0, 10, 10) contains (9, 9)
        // but not (10, 10).
        return o && o->rgn.contains(QPoint(x, y)) ? TRUE : FALSE;
    }

    KV_EXPORT BOOL WINAPI RectInRegion(HRGN h, const RECT* rc)
    {
        auto o = rgnOf(h);
        if (!o || !rc) return FALSE;
        // Reversed edges are put in order by rectOf, and a rectangle without area meets nothing.
        return o->rgn.intersects(rectOf(rc->left, rc->top, rc->right, rc->bottom)) ? TRUE : FALSE;
    }

    KV_EXPORT INT WINAPI GetRgnBox(HRGN h, LPRECT rc)
    {
        auto o = rgnOf(h);
        if (!o || !rc) return ERROR;
        QRect b = o->rgn.boundingRect();
        // QRect's right and bottom are the last pixels inside, so one is added to return the
        // exclusive edges: a region made from (2, 5, 10, 9) reports those same four numbers.
        if (b.isEmpty())
            *rc = RECT{0, 0, 0, 0};
        else
            *rc = RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
        return regionComplexity(o->rgn);
    }

    KV_EXPORT BOOL WINAPI EqualRgn(HRGN a, HRGN b)
    {
        auto ra = rgnOf(a);
        auto rb = rgnOf(b);
        if (!ra || !rb) return ERROR;
        return ra->rgn == rb->rgn ? TRUE : FALSE;
    }

    KV_EXPORT INT WINAPI OffsetRgn(HRGN h, INT dx, INT dy)
    {
        auto o = rgnOf(h);
        if (!o) return ERROR;
        // A refused offset leaves the region where it was.
        if (!offsetWithin(o->rgn, dx, dy)) {
            setLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
        }
        return regionComplexity(o->rgn);
    }

    KV_EXPORT INT WINAPI SelectClipRgn(HDC hdc, HRGN h)
    {
        return ExtSelectClipRgn(hdc, h, RGN_COPY);
    }

    KV_EXPORT INT WINAPI ExtSelectClipRgn(HDC hdc, HRGN h, INT mode)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return ERROR;
        // A null region with RGN_COPY removes the clip altogether; with another mode there is no
        // operand to combine, so the call fails.
        if (!h) {
            if (mode != RGN_COPY) {
                setLastError(ERROR_INVALID_PARAMETER);
                return ERROR;
            }
            dc->s.clip.reset();
            return clipChanged(*dc, ClipCall{ClipCall::Select, RGN_COPY, nullptr});
        }
        auto o = rgnOf(h);
        if (!o) return ERROR;
        QRegion out;
        // Handled apart because combine's RGN_COPY returns its first operand, which here is the
        // current clip and not the new region.
        if (mode == RGN_COPY)
            out = o->rgn;
        else if (!combine(out, currentClipOrAll(*dc), o->rgn, mode)) {
            setLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
        }
        // The DC keeps its own QRegion value, so changing or deleting the region object later does
        // not alter the clip.
        dc->s.clip = out;
        // The hook receives the operand and the mode, not the combined result. The pointer leads
        // into the object that o holds for the length of this call.
        return clipChanged(*dc, ClipCall{ClipCall::Select, mode, &o->rgn});
    }

    KV_EXPORT INT WINAPI GetClipRgn(HDC hdc, HRGN h)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return -1;
        auto o = rgnOf(h);
        if (!o) return -1;
        // Returns 0 for a DC without a clip and leaves the region as it was; 1 means it now holds
        // a copy, and -1 a bad handle.
        if (!dc->s.clip) return 0;
        o->rgn = *dc->s.clip;
        return 1;
    }

    KV_EXPORT INT WINAPI GetClipBox(HDC hdc, LPRECT rc)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc || !rc) return ERROR;
        QRegion c = effectiveClip(*dc);
        QRect b = c.boundingRect();
        if (b.isEmpty())
            *rc = RECT{0, 0, 0, 0};
        else if (dc->skewed()) {
            // The logical box around the device box's corners.
            const QPointF corners[4] = {QPointF(b.left(), b.top()), QPointF(b.right() + 1.0, b.top()),
                                        QPointF(b.right() + 1.0, b.bottom() + 1.0),
                                        QPointF(b.left(), b.bottom() + 1.0)};
            *rc = RECT{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
            // Under rotation any corner can be the outermost one, so all four are mapped. The box
            // starts inside out, so the first corner sets every edge.
            for (const QPointF& c : corners) {
                const POINT p = logPt(*dc, c.x(), c.y());
                rc->left = std::min(rc->left, p.x);
                rc->top = std::min(rc->top, p.y);
                rc->right = std::max(rc->right, p.x);
                rc->bottom = std::max(rc->bottom, p.y);
            }
        } else {
            int l = dc->toLogX(b.left()), t = dc->toLogY(b.top());
            // The exclusive edge is mapped, not the last pixel, hence the + 1.0. An axis that runs
            // the other way gives swapped edges, which are put in order below.
            int r = dc->toLogX(b.right() + 1.0), btm = dc->toLogY(b.bottom() + 1.0);
            if (l > r) std::swap(l, r);
            if (t > btm) std::swap(t, btm);
            *rc = RECT{l, t, r, btm};
        }
        return regionComplexity(c);
    }

    KV_EXPORT INT WINAPI IntersectClipRect(HDC hdc, INT l, INT t, INT r, INT b)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return ERROR;
        // Without a clip the whole device surface is the starting point, so the DC always has an
        // explicit clip afterwards.
        dc->s.clip = currentClipOrAll(*dc) & deviceAreaOf(*dc, l, t, r, b);
        ClipCall call{ClipCall::Intersect};
        // The hook gets the logical rectangle as passed in, while s.clip is kept in device pixels.
        call.rect = RECT{l, t, r, b};
        return clipChanged(*dc, call);
    }

    KV_EXPORT INT WINAPI ExcludeClipRect(HDC hdc, INT l, INT t, INT r, INT b)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return ERROR;
        // On a DC without a clip this leaves the surface minus the rectangle.
        dc->s.clip = currentClipOrAll(*dc) - deviceAreaOf(*dc, l, t, r, b);
        ClipCall call{ClipCall::Exclude};
        call.rect = RECT{l, t, r, b};
        return clipChanged(*dc, call);
    }

    KV_EXPORT INT WINAPI OffsetClipRgn(HDC hdc, INT dx, INT dy)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return ERROR;
        // The offset is logical: it scales with the mapping.
        auto scaled = [](double v) { return static_cast<int64_t>(std::llround(std::clamp(v, -1e12, 1e12))); };
        // At a scale of 2 a logical offset of 5 moves the clip by 10 pixels.
        QPointF by(dx * dc->scaleX(), dy * dc->scaleY());
        // Subtracting the mapped origin cancels the translation, so only rotation, shear and scale
        // act on the offset.
        if (dc->skewed()) by = dc->devPtF(dx, dy) - dc->devPtF(0, 0); // turned with the picture
        // Clamping before rounding keeps the value within what llround can return; offsets that
        // large are then refused by offsetWithin.
        const int64_t ddx = scaled(by.x()), ddy = scaled(by.y());
        // With no clip there is nothing to move, yet the hook is still told and the call succeeds.
        if (dc->s.clip && !offsetWithin(*dc->s.clip, ddx, ddy)) {
            setLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
        }
        ClipCall call{ClipCall::Offset};
        call.offset = POINT{dx, dy};
        return clipChanged(*dc, call);
    }

    KV_EXPORT BOOL WINAPI PtVisible(HDC hdc, INT x, INT y)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        const QPointF d = devPt(*dc, x, y);
        // The mapped point is rounded to a whole pixel first, since the region is tested by
        // pixels.
        return effectiveClip(*dc).contains(QPoint(roundCoord(d.x()), roundCoord(d.y()))) ? TRUE : FALSE;
    }

    KV_EXPORT BOOL WINAPI RectVisible(HDC hdc, const RECT* rc)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc || !rc) return FALSE;
        // Uses the same mapping as IntersectClipRect, so both agree on the pixels a logical
        // rectangle covers. One shared pixel is enough for TRUE.
        const QRegion area = deviceAreaOf(*dc, rc->left, rc->top, rc->right, rc->bottom);
        return effectiveClip(*dc).intersects(area) ? TRUE : FALSE;
    }

} // KV_EXTERN_C
