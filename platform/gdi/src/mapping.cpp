// Mapping modes: window and viewport origins and extents, the conversions
// between logical and device coordinates, and the lengths (pen widths,
// regions) that follow the mapping.
#include "coordinates.h"
#include "dc_hook.h"
#include "dc_state.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "mapping.h"
#include "win/gdi_mapping.h"
#include "world_map.h"

#include <cmath>

namespace kvgdi {

namespace mapping {
// Keeps the window and viewport origins and extents in a DC's state and converts points, pens,
// rectangles and regions with the mapping they form. The setters find the DC through withMappedDc,
// change the POINT or SIZE that Which selects, and finish in mapped, so that a recording hook sees
// the new state. Extents can be set or scaled only in the isotropic and anisotropic modes; in the
// isotropic one fixIsotropic then shrinks the viewport extent to keep both axes at the same
// physical scale. Extents must not become zero, since they serve as divisors.
bool scalesExtents(int mode)
{
    return mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC;
}

// The device's size in millimetres and pixels, which the metric modes and the
// isotropic adjustment are built on.
struct DeviceSize {
    // All four are at least 1 when they come from deviceSize, so they can be used as divisors.
    int mmX, mmY, pxX, pxY;
};
DeviceSize deviceSize(HDC h)
{
    DeviceSize d{GetDeviceCaps(h, HORZSIZE), GetDeviceCaps(h, VERTSIZE), GetDeviceCaps(h, HORZRES),
                 GetDeviceCaps(h, VERTRES)};
    // A size reported as zero or negative becomes 1; a zero pixel count would otherwise be a
    // divisor in fixIsotropic.
    if (d.mmX <= 0) d.mmX = 1;
    if (d.mmY <= 0) d.mmY = 1;
    if (d.pxX <= 0) d.pxX = 1;
    if (d.pxY <= 0) d.pxY = 1;
    return d;
}

// The range is symmetric: INT32_MIN is left out, so a clamped extent can be negated without
// overflow.
int clampExtent(int64_t v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < -INT32_MAX) return -INT32_MAX;
    return static_cast<int>(v);
}

// MM_ISOTROPIC: shrink the viewport extent of the longer axis so that a
// logical unit covers the same length (millimetres) along both axes.
void fixIsotropic(const DeviceSize& d, SIZE window, SIZE& viewport)
{
    // Millimetres per pixel times pixels per logical unit, without the sign. window must have no
    // zero extent. With 0.25 mm pixels, a 100x100 window and a 200x100 viewport this gives 0.5 mm
    // against 0.25 mm, so viewport.cx shrinks to 100.
    const double mmPerUnitX =
        std::fabs(static_cast<double>(viewport.cx) * d.mmX / (static_cast<double>(d.pxX) * window.cx));
    const double mmPerUnitY =
        std::fabs(static_cast<double>(viewport.cy) * d.mmY / (static_cast<double>(d.pxY) * window.cy));
    if (mmPerUnitX > mmPerUnitY) {
        // Rounding can take a small extent to 0: -1 at a ratio of 0.25 does. It is then set to 1
        // or -1, which keeps the direction of the axis.
        const int sign = viewport.cx >= 0 ? 1 : -1;
        viewport.cx = clampExtent(std::llround(viewport.cx * mmPerUnitY / mmPerUnitX));
        if (viewport.cx == 0) viewport.cx = sign;
    } else if (mmPerUnitY > mmPerUnitX) {
        const int sign = viewport.cy >= 0 ? 1 : -1;
        viewport.cy = clampExtent(std::llround(viewport.cy * mmPerUnitX / mmPerUnitY));
        if (viewport.cy == 0) viewport.cy = sign;
    }
}
// Adjusts the viewport extent alone, even when it was the window extent that the caller has just
// changed.
void fixIsotropic(Dc& dc)
{
    fixIsotropic(deviceSize(reinterpret_cast<HDC>(dc.handle)), dc.s.winExt, dc.s.vpExt);
}

// The extents a mapping mode brings; false for the anisotropic mode, which
// keeps the current ones.
bool modeExtents(const DeviceSize& d, int mode, SIZE& window, SIZE& viewport)
{
    // perMmNum / perMmDen is the number of logical units in a millimetre. The window becomes the
    // device's size in those units and the viewport its size in pixels: 320 mm give 3200 units at
    // 10/1 and 1259 at 1000/254, truncated.
    auto metric = [&](int64_t perMmNum, int64_t perMmDen) {
        window = SIZE{clampExtent(d.mmX * perMmNum / perMmDen), clampExtent(d.mmY * perMmNum / perMmDen)};
        if (window.cx == 0) window.cx = 1;
        if (window.cy == 0) window.cy = 1;
        // The negative height makes logical y grow upwards in the metric modes.
        viewport = SIZE{d.pxX, -d.pxY};
    };
    switch (mode) {
    case MM_TEXT:
        window = SIZE{1, 1};
        viewport = SIZE{1, 1};
        return true;
    case MM_LOMETRIC:
    // The isotropic mode starts with the extents of MM_LOMETRIC, which setExtent and scaleExtent
    // may then change.
    case MM_ISOTROPIC: metric(10, 1); return true;
    case MM_HIMETRIC: metric(100, 1); return true;
    // An inch is 25.4 mm, so 100 units per inch are 1000/254 per millimetre. The next two modes
    // have 1000 and 1440 units per inch.
    case MM_LOENGLISH: metric(1000, 254); return true;
    case MM_HIENGLISH: metric(10000, 254); return true;
    case MM_TWIPS: metric(14400, 254); return true;
    default: return false; // MM_ANISOTROPIC
    }
}
void setModeExtents(Dc& dc, int mode)
{
    // The result can be ignored: for MM_ANISOTROPIC nothing is written and the DC goes on with the
    // extents it had.
    modeExtents(deviceSize(reinterpret_cast<HDC>(dc.handle)), mode, dc.s.winExt, dc.s.vpExt);
}

// Runs f on the DC behind the handle, or returns fail without calling it when the lookup finds
// none. T is taken from fail, so f's result must convert to that type.
template <class T, class F>
T withMappedDc(HDC h, T fail, F&& f)
{
    DcPtr dc = lookupDc(h);
    if (!dc) return fail;
    return f(*dc);
}

enum class Which { Viewport, Window };

// Returns a reference into the DC's state, so writing to it changes the mapping at once. The same
// holds for extentOf.
POINT& originOf(Dc& dc, Which w)
{
    return w == Which::Viewport ? dc.s.vpOrg : dc.s.winOrg;
}
SIZE& extentOf(Dc& dc, Which w)
{
    return w == Which::Viewport ? dc.s.vpExt : dc.s.winExt;
}

// Tells a recording DC's hook that the mapping changed.
BOOL mapped(Dc& dc)
{
    // Call this after the state is complete, because the hook is given the DC itself. The fixed
    // TRUE lets setters return this call directly.
    if (DcHook* h = hookOf(dc)) h->mapping(dc);
    return TRUE;
}

BOOL setOrigin(HDC hdc, Which w, INT x, INT y, LPPOINT old, bool offset)
{
    return withMappedDc(hdc, FALSE, [&](Dc& dc) -> BOOL {
        POINT& p = originOf(dc, w);
        // p refers to the live origin, so the old value has to be copied before the assignment
        // below.
        if (old) *old = p;
        // The sum is formed in 64 bits and then clamped, so a large offset cannot overflow.
        if (offset)
            p = POINT{clampCoord(static_cast<int64_t>(p.x) + x), clampCoord(static_cast<int64_t>(p.y) + y)};
        else
            p = POINT{clampCoord(x), clampCoord(y)};
        return mapped(dc);
    });
}

BOOL getOrigin(HDC hdc, Which w, LPPOINT pt)
{
    return withMappedDc(hdc, FALSE, [&](Dc& dc) -> BOOL {
        if (!pt) return FALSE;
        *pt = originOf(dc, w);
        return TRUE;
    });
}

BOOL setExtent(HDC hdc, Which w, INT x, INT y, LPSIZE old)
{
    return withMappedDc(hdc, FALSE, [&](Dc& dc) -> BOOL {
        SIZE& e = extentOf(dc, w);
        if (old) *old = e;
        // The other modes have fixed extents: the call succeeds and reports the old extent, but
        // changes nothing and does not notify the hook.
        if (!scalesExtents(dc.s.mapMode)) return TRUE;
        // One zero refuses both values, so the stored extent is never half changed. old has been
        // filled by then.
        if (x == 0 || y == 0) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        e = SIZE{x, y};
        // e is the DC's own extent, so the adjustment already works with the new value. It has to
        // come before mapped, or the hook would see an unadjusted viewport.
        if (dc.s.mapMode == MM_ISOTROPIC) fixIsotropic(dc);
        return mapped(dc);
    });
}

BOOL scaleExtent(HDC hdc, Which w, INT xNum, INT xDenom, INT yNum, INT yDenom, LPSIZE old)
{
    return withMappedDc(hdc, FALSE, [&](Dc& dc) -> BOOL {
        SIZE& e = extentOf(dc, w);
        if (old) *old = e;
        if (!scalesExtents(dc.s.mapMode)) return TRUE;
        if (xDenom == 0 || yDenom == 0) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The 64-bit product of two 32-bit values cannot overflow, and the division truncates: 100
        // * 1 / 3 gives 33, while 1 * 1 / 2 gives 0 and is refused below.
        const int64_t cx = static_cast<int64_t>(e.cx) * xNum / xDenom;
        const int64_t cy = static_cast<int64_t>(e.cy) * yNum / yDenom;
        // A zero extent would make the mapping divide by zero: refused.
        if (cx == 0 || cy == 0) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        e = SIZE{clampExtent(cx), clampExtent(cy)};
        if (dc.s.mapMode == MM_ISOTROPIC) fixIsotropic(dc);
        return mapped(dc);
    });
}

// An exact comparison: a mirrored axis with scale -1 does not count, so regions there are
// converted rectangle by rectangle.
bool unitScale(const Dc& dc)
{
    return dc.scaleX() == 1.0 && dc.scaleY() == 1.0;
}
} // namespace mapping
using mapping::unitScale;

// The result refers either to the DC's own pen or to tmp, so tmp must live as long as the result
// is used. The copy is made field by field; a field added to Pen has to be copied here too.
const Pen& devicePen(const Dc& dc, Pen& tmp)
{
    const Pen& pen = *dc.s.pen;
    // Under rotation or shear: the average scale, the outline made in the
    // pen's frame (penOutline) carries the rest.
    const double sx = dc.skewed() ? deviceScale(dc) : std::fabs(dc.scaleX());
    // A width of 0 does not scale, and neither does a null pen, so the DC's own pen serves.
    if (sx == 1.0 || pen.width == 0 || pen.dash() == PS_NULL) return pen;
    // Extended cosmetic pens have their width in device units already.
    if (pen.ext && (pen.style & PS_TYPE_MASK) == PS_COSMETIC) return pen;
    tmp.ext = pen.ext;
    tmp.style = pen.style;
    tmp.color = pen.color;
    tmp.lb = pen.lb;
    tmp.brush = pen.brush;
    tmp.dcPen = pen.dcPen;
    tmp.width = roundCoord(pen.width * sx);
    tmp.user.clear();
    // Dash lengths take the same factor as the width: at scale 2 a width of 3 becomes 6 and a dash
    // of 4 becomes 8. Negative results are raised to 0 before the unsigned cast.
    for (DWORD e : pen.user) tmp.user.push_back(static_cast<DWORD>(std::max(0, roundCoord(e * sx))));
    // Wide pens of CreatePen draw solid, also when the mapping widened them.
    if (!tmp.ext && tmp.width > 1 && tmp.dash() != PS_INSIDEFRAME) tmp.style = PS_SOLID;
    return tmp;
}

QRect deviceRectOf(const Dc& dc, int64_t l, int64_t t, int64_t r, int64_t b)
{
    // Each edge is converted on its own, so rectangles that share a logical edge share the device
    // edge too and leave no gap.
    int L = dc.toDevX(l), R = dc.toDevX(r), T = dc.toDevY(t), B = dc.toDevY(b);
    if (L > R) std::swap(L, R);
    if (T > B) std::swap(T, B);
    // An area that collapses to no width or height yields an empty QRect.
    if (L == R || T == B) return QRect();
    // QRect's corner points are inclusive, hence the -1: logical 10 to 20 at scale 2 has edges 20
    // and 40 and is stored as 20 to 39.
    return QRect(QPoint(L, T), QPoint(R - 1, B - 1));
}

// Takes the cheapest exact way: skewed mappings go to skewedRegion, a shift by whole pixels
// becomes a translation, and the rest is converted rectangle by rectangle and united.
QRegion deviceRegion(const Dc& dc, const QRegion& logical)
{
    if (dc.skewed()) return skewedRegion(dc, logical);
    if (unitScale(dc)) {
        const double ox = dc.devXF(0), oy = dc.devYF(0);
        // A fractional offset cannot be a translation of whole pixels, so it falls through to the
        // loop.
        if (ox == std::floor(ox) && oy == std::floor(oy)) return logical.translated(roundCoord(ox), roundCoord(oy));
    }
    QRegion out;
    // right() and bottom() are the last pixels inside, so 1 is added to get the excluded edges
    // deviceRectOf expects, in 64 bits to avoid overflow at the largest coordinate.
    for (const QRect& r : logical)
        out |= deviceRectOf(dc, r.left(), r.top(), static_cast<int64_t>(r.right()) + 1,
                            static_cast<int64_t>(r.bottom()) + 1);
    return out;
}

QRegion logicalRegion(const Dc& dc, const QRegion& device)
{
    if (unitScale(dc)) {
        const double ox = dc.logXF(0), oy = dc.logYF(0);
        if (ox == std::floor(ox) && oy == std::floor(oy)) return device.translated(roundCoord(ox), roundCoord(oy));
    }
    QRegion out;
    for (const QRect& r : device) {
        // Adding 1.0 gives the excluded edge as a double, which cannot overflow as an int would.
        int L = dc.toLogX(r.left()), R = dc.toLogX(r.right() + 1.0);
        int T = dc.toLogY(r.top()), B = dc.toLogY(r.bottom() + 1.0);
        if (L > R) std::swap(L, R);
        if (T > B) std::swap(T, B);
        // A device rectangle smaller than a logical unit can vanish: at 4 pixels per unit the
        // edges 4 and 5 both become 1, and nothing is added.
        if (L < R && T < B) out |= QRect(QPoint(L, T), QPoint(R - 1, B - 1));
    }
    return out;
}

} // namespace kvgdi

using namespace kvgdi;
using namespace kvgdi::mapping;

KV_EXTERN_C
{
    KV_EXPORT INT WINAPI SetMapMode(HDC hdc, INT m)
    {
        return withMappedDc(hdc, 0, [m](Dc& dc) -> INT {
            if (m < MM_MIN || m > MM_MAX) {
                setLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            const INT old = dc.s.mapMode;
            // Setting the current mode again leaves the extents alone, so ones chosen by the
            // caller survive. On a real change the extents are replaced before the hook is told.
            if (m != old) {
                dc.s.mapMode = m;
                setModeExtents(dc, m);
                mapped(dc);
            }
            return old;
        });
    }

    KV_EXPORT INT WINAPI GetMapMode(HDC hdc)
    {
        return withMappedDc(hdc, 0, [](Dc& dc) { return dc.s.mapMode; });
    }

    KV_EXPORT BOOL WINAPI SetViewportOrgEx(HDC hdc, INT x, INT y, LPPOINT old)
    {
        return setOrigin(hdc, Which::Viewport, x, y, old, false);
    }
    KV_EXPORT BOOL WINAPI OffsetViewportOrgEx(HDC hdc, INT x, INT y, LPPOINT old)
    {
        return setOrigin(hdc, Which::Viewport, x, y, old, true);
    }
    KV_EXPORT BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT pt)
    {
        return getOrigin(hdc, Which::Viewport, pt);
    }
    KV_EXPORT BOOL WINAPI SetWindowOrgEx(HDC hdc, INT x, INT y, LPPOINT old)
    {
        return setOrigin(hdc, Which::Window, x, y, old, false);
    }
    KV_EXPORT BOOL WINAPI OffsetWindowOrgEx(HDC hdc, INT x, INT y, LPPOINT old)
    {
        return setOrigin(hdc, Which::Window, x, y, old, true);
    }
    KV_EXPORT BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT pt)
    {
        return getOrigin(hdc, Which::Window, pt);
    }

    KV_EXPORT BOOL WINAPI SetWindowExtEx(HDC hdc, INT x, INT y, LPSIZE old)
    {
        return setExtent(hdc, Which::Window, x, y, old);
    }
    KV_EXPORT BOOL WINAPI SetViewportExtEx(HDC hdc, INT x, INT y, LPSIZE old)
    {
        // In MM_ISOTROPIC the new viewport is fitted to the window extent stored at that moment,
        // so the window extent should be set first.
        return setExtent(hdc, Which::Viewport, x, y, old);
    }
    KV_EXPORT BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE size)
    {
        return withMappedDc(hdc, FALSE, [size](Dc& dc) -> BOOL {
            if (!size) return FALSE;
            *size = dc.s.winExt;
            return TRUE;
        });
    }
    KV_EXPORT BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE size)
    {
        return withMappedDc(hdc, FALSE, [size](Dc& dc) -> BOOL {
            if (!size) return FALSE;
            *size = dc.s.vpExt;
            return TRUE;
        });
    }
    KV_EXPORT BOOL WINAPI ScaleWindowExtEx(HDC hdc, INT xNum, INT xDenom, INT yNum, INT yDenom, LPSIZE old)
    {
        return scaleExtent(hdc, Which::Window, xNum, xDenom, yNum, yDenom, old);
    }
    KV_EXPORT BOOL WINAPI ScaleViewportExtEx(HDC hdc, INT xNum, INT xDenom, INT yNum, INT yDenom, LPSIZE old)
    {
        return scaleExtent(hdc, Which::Viewport, xNum, xDenom, yNum, yDenom, old);
    }

    KV_EXPORT BOOL WINAPI LPtoDP(HDC hdc, LPPOINT pts, INT n)
    {
        return withMappedDc(hdc, FALSE, [&](Dc& dc) -> BOOL {
            // Zero points succeed even with a null array.
            if (n < 0 || (n > 0 && !pts)) return FALSE;
            if (dc.skewed()) {
                for (INT i = 0; i < n; ++i) {
                    // Under rotation or shear each result depends on both x and y, so the point is
                    // computed in full before it is overwritten.
                    const QPointF p = dc.devPtF(pts[i].x, pts[i].y);
                    pts[i] = POINT{roundCoord(p.x()), roundCoord(p.y())};
                }
                return TRUE;
            }
            for (INT i = 0; i < n; ++i) pts[i] = POINT{dc.toDevX(pts[i].x), dc.toDevY(pts[i].y)};
            return TRUE;
        });
    }

    KV_EXPORT BOOL WINAPI DPtoLP(HDC hdc, LPPOINT pts, INT n)
    {
        return withMappedDc(hdc, FALSE, [&](Dc& dc) -> BOOL {
            if (n < 0 || (n > 0 && !pts)) return FALSE;
            // logPt handles skewed mappings too and gives (0, 0) for a point it cannot convert
            // back.
            for (INT i = 0; i < n; ++i) pts[i] = logPt(dc, pts[i].x, pts[i].y);
            return TRUE;
        });
    }

} // KV_EXTERN_C

KV_EXTERN_C
{
    KV_EXPORT BOOL kvMapModeExtents(HDC device, INT mode, SIZE * window, SIZE * viewport)
    {
        // The mode's extents are computed without changing a DC. For MM_ANISOTROPIC, which has
        // none of its own, the call fails, and on failure the outputs stay untouched.
        if (!window || !viewport || mode < MM_MIN || mode > MM_MAX) return FALSE;
        SIZE w{}, v{};
        if (!kvgdi::mapping::modeExtents(kvgdi::mapping::deviceSize(device), mode, w, v)) return FALSE;
        *window = w;
        *viewport = v;
        return TRUE;
    }

    KV_EXPORT BOOL kvIsotropicViewport(HDC device, SIZE window, SIZE * viewport)
    {
        // A zero window extent is refused because fixIsotropic divides by it. The viewport is
        // adjusted in place.
        if (!viewport || window.cx == 0 || window.cy == 0) return FALSE;
        kvgdi::mapping::fixIsotropic(kvgdi::mapping::deviceSize(device), window, *viewport);
        return TRUE;
    }
}
