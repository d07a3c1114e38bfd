// Rectangles and regions filled, framed and inverted with a brush, and single
// pixels; the system colour brushes.
#include "dc_hook.h"
#include "dc_state.h"
#include "draw_target.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "inks.h"
#include "mapping.h"
#include "pixels.h"
#include "span_fill.h"
#include "win/gdi_surface.h"

#include <algorithm>
#include <atomic>
#include <cmath>

using namespace kvgdi;

namespace {

std::atomic<KvGdiScreenPixelFn> g_screenPixel{nullptr};
std::atomic<KvGdiSysColorFn> gSysColor{nullptr};

// Small handle values stand for system colours, numbered one up: handle 6 asks the resolver for
// colour 5. Without a resolver ok is false and the colour returned means nothing.
COLORREF sysColorBrushColour(uintptr_t h, bool* ok)
{
    // Loaded once, so that the null test and the call use the same pointer even if another thread
    // replaces the resolver in between.
    KvGdiSysColorFn fn = gSysColor.load();
    *ok = fn != nullptr && h >= 1 && h <= 64;
    return *ok ? fn(static_cast<INT>(h - 1)) : 0;
}

// The pixels of a DC when device point (x, y) is on the surface and inside
// every clip; cheaper than a full target for single pixels.
bool pixelAt(const Dc& dc, int x, int y, Pixels& px)
{
    // px is filled in even when the answer is false; callers use it only after true. Either clip
    // may be null, which sets no limit.
    px = surfacePixels(dc);
    if (!px.valid() || x < 0 || y < 0 || x >= px.w || y >= px.h) return false;
    if (dc.sysClip && !dc.sysClip->contains(x, y)) return false;
    if (dc.s.clip && !dc.s.clip->contains(QPoint(x, y))) return false;
    // Reached only once the surface and clip tests have passed, so a rejected pixel marks nothing.
    dc.markTouched(QRect(x, y, 1, 1));
    return true;
}

// Turns a brush argument into a brush object. A system colour value gets a fresh Brush that is not
// entered in the handle table; if no resolver is set, the small value goes on to the ordinary
// lookup. ok is false exactly when the result is null.
std::shared_ptr<Brush> brushArg(HBRUSH hbr, bool* ok)
{
    *ok = true;
    const auto v = reinterpret_cast<uintptr_t>(hbr);
    if (v >= 1 && v <= 64) {
        bool sys;
        COLORREF c = sysColorBrushColour(v, &sys);
        if (sys) {
            auto b = std::make_shared<Brush>();
            b->color = c;
            return b;
        }
    }
    auto b = lookupAs<Brush>(hbr, Kind::Brush);
    *ok = b != nullptr;
    return b;
}

// Fills device rectangle rows with a brush, PATCOPY, ignoring ROP2.
void patFill(Dc& dc, const Target& t, const QRect& r, const std::shared_ptr<Brush>& brush)
{
    Ink ink = brushInk(dc, t.px, brush);
    const RowFiller fill(t, ink, R2_COPYPEN);
    // Rows are limited to the target's bounds here. QRect's right and bottom are inclusive while a
    // span's end is exclusive, hence the + 1: left 2 and width 3 give right 4 and the span 2 to 5.
    for (int y = std::max(r.top(), t.bounds.top()); y <= r.bottom() && y <= t.bounds.bottom(); ++y)
        fill.span(y, r.left(), r.right() + 1);
}

QRect devRect(const Dc& dc, const RECT& rc)
{
    // Reversed corners count as empty and are not swapped. The null QRect has top 0 and bottom -1,
    // so patFill's row loop does not run for it and FillRect needs no test of its own.
    if (rc.right <= rc.left || rc.bottom <= rc.top) return QRect();
    return deviceRectOf(dc, rc.left, rc.top, rc.right, rc.bottom);
}

// A logical point's device pixel.
QPoint devPixel(const Dc& dc, INT x, INT y)
{
    // Without skew the axes map independently. Under rotation each device coordinate depends on
    // both logical ones, so the point is transformed whole and rounded afterwards.
    if (!dc.skewed()) return QPoint(dc.toDevX(x), dc.toDevY(y));
    const QPointF d = dc.devPtF(x, y);
    return QPoint(roundCoord(d.x()), roundCoord(d.y()));
}

// Under rotation or shear a rectangle's pixels are those of a parallelogram.
QRegion skewedArea(const Dc& dc, const RECT& rc)
{
    if (rc.right <= rc.left || rc.bottom <= rc.top) return QRegion();
    // QRect's two-corner constructor takes inclusive corners, so a RECT of 0, 0, 10, 5 becomes the
    // points (0, 0) and (9, 4) before it is mapped.
    return deviceRegion(dc, QRegion(QRect(QPoint(rc.left, rc.top), QPoint(rc.right - 1, rc.bottom - 1))));
}

// The pixels of a region less its erosion by w horizontally and h vertically.
QRegion frameOf(const QRegion& rgn, int w, int h)
{
    // A pixel stays in inner if its neighbours up to w to the left and right and up to h above and
    // below are all in the region. For a 10 by 10 square with w and h of 1, inner is the middle 8
    // by 8 and the frame has 36 pixels. With both widths 0 the frame is empty.
    QRegion inner = rgn;
    for (int i = 1; i <= w; ++i) inner &= rgn.translated(i, 0) & rgn.translated(-i, 0);
    for (int i = 1; i <= h; ++i) inner &= rgn.translated(0, i) & rgn.translated(0, -i);
    return rgn - inner;
}

} // namespace

KV_EXTERN_C
{
    KV_EXPORT void kvGdiSetSysColorResolver(KvGdiSysColorFn fn)
    {
        gSysColor.store(fn);
    }

    KV_EXPORT INT WINAPI FillRect(HDC hdc, const RECT* rc, HBRUSH hbr)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc || !rc) return 0;
        bool ok;
        auto brush = brushArg(hbr, &ok);
        if (!ok) return 0;
        // A hooked DC gets the rectangle in logical units and does its own mapping, so this must
        // come before any target or device rectangle is made.
        if (DcHook* h = hookOf(*dc)) {
            h->patBlt(*dc, *rc, PATCOPY, brush);
            return 1;
        }
        Target t;
        // Having nothing to draw on counts as success; only a bad DC, rectangle or brush gives 0.
        if (!makeTarget(*dc, t)) return 1;
        if (dc->skewed()) {
            for (const QRect& r : skewedArea(*dc, *rc)) patFill(*dc, t, r, brush);
            return 1;
        }
        patFill(*dc, t, devRect(*dc, *rc), brush);
        return 1;
    }

    KV_EXPORT INT WINAPI FrameRect(HDC hdc, const RECT* rc, HBRUSH hbr)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc || !rc) return 0;
        bool ok;
        auto brush = brushArg(hbr, &ok);
        if (!ok) return 0;
        if (DcHook* h = hookOf(*dc)) {
            // The frame's four sides, one device unit wide, as block fills.
            if (rc->right <= rc->left || rc->bottom <= rc->top) return 1;
            // Logical units per device unit, at least 1 after rounding: a scale of 0.25 gives
            // sides 4 units wide, a scale of 4 gives 0.25, which rounds to 0 and is raised to 1.
            const double ux = 1.0 / std::abs(dc->scaleX()), uy = 1.0 / std::abs(dc->scaleY());
            const LONG fx = std::max<LONG>(1, static_cast<LONG>(std::lround(ux))),
                       fy = std::max<LONG>(1, static_cast<LONG>(std::lround(uy)));
            h->patBlt(*dc, RECT{rc->left, rc->top, rc->right, rc->top + fy}, PATCOPY, brush);
            h->patBlt(*dc, RECT{rc->left, rc->bottom - fy, rc->right, rc->bottom}, PATCOPY, brush);
            h->patBlt(*dc, RECT{rc->left, rc->top, rc->left + fx, rc->bottom}, PATCOPY, brush);
            h->patBlt(*dc, RECT{rc->right - fx, rc->top, rc->right, rc->bottom}, PATCOPY, brush);
            return 1;
        }
        if (dc->skewed()) {
            Target t;
            // The frame is cut from the device pixels after the transform, so its width of one
            // pixel does not depend on the scale or the angle.
            if (makeTarget(*dc, t))
                for (const QRect& r : frameOf(skewedArea(*dc, *rc), 1, 1)) patFill(*dc, t, r, brush);
            return 1;
        }
        QRect r = devRect(*dc, *rc);
        Target t;
        if (r.isEmpty() || !makeTarget(*dc, t)) return 1;
        // The four sides overlap at the corners, which does no harm because patFill copies the
        // brush; an inverting operation could not be split this way.
        patFill(*dc, t, QRect(r.left(), r.top(), r.width(), 1), brush);
        patFill(*dc, t, QRect(r.left(), r.bottom(), r.width(), 1), brush);
        patFill(*dc, t, QRect(r.left(), r.top(), 1, r.height()), brush);
        patFill(*dc, t, QRect(r.right(), r.top(), 1, r.height()), brush);
        return 1;
    }

    KV_EXPORT BOOL WINAPI InvertRect(HDC hdc, const RECT* rc)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc || !rc) return FALSE;
        if (DcHook* h = hookOf(*dc)) {
            h->patBlt(*dc, *rc, DSTINVERT, nullptr);
            return TRUE;
        }
        Target t;
        if (dc->skewed()) {
            if (!makeTarget(*dc, t)) return TRUE;
            // The ink's colour has no effect, because R2_NOT computes the result from the
            // destination alone.
            Ink ink = solidInk(0);
            // The rectangles of a QRegion do not overlap. That matters here, since a pixel
            // inverted twice would be back at its old colour.
            for (const QRect& r : skewedArea(*dc, *rc))
                for (int y = r.top(); y <= r.bottom(); ++y) fillSpan(t, y, r.left(), r.right() + 1, ink, R2_NOT);
            return TRUE;
        }
        QRect r = devRect(*dc, *rc);
        if (r.isEmpty() || !makeTarget(*dc, t)) return TRUE;
        Ink ink = solidInk(0);
        for (int y = std::max(r.top(), t.bounds.top()); y <= r.bottom() && y <= t.bounds.bottom(); ++y)
            fillSpan(t, y, r.left(), r.right() + 1, ink, R2_NOT);
        return TRUE;
    }

    KV_EXPORT COLORREF WINAPI SetPixel(HDC hdc, INT x, INT y, COLORREF color)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return CLR_INVALID;
        if (DcHook* h = hookOf(*dc)) {
            h->setPixel(*dc, x, y, color);
            // Nothing is read back from a hook, so the answer is the requested colour without its
            // high byte.
            return color & 0x00FFFFFF;
        }
        Pixels px;
        const QPoint d = devPixel(*dc, x, y);
        const int X = d.x(), Y = d.y();
        if (!pixelAt(*dc, X, Y, px)) return CLR_INVALID;
        // The colour goes through the surface's pixel format and back, so the caller learns what
        // was stored, which may differ from what was asked.
        const uint32_t v = px.toPixel(color);
        px.put(X, Y, v);
        return px.toColor(v);
    }

    KV_EXPORT BOOL WINAPI SetPixelV(HDC hdc, INT x, INT y, COLORREF color)
    {
        return SetPixel(hdc, x, y, color) != CLR_INVALID ? TRUE : FALSE;
    }

    KV_EXPORT void kvGdiSetScreenPixelReader(KvGdiScreenPixelFn fn)
    {
        g_screenPixel.store(fn);
    }

    KV_EXPORT COLORREF WINAPI GetPixel(HDC hdc, INT x, INT y)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return CLR_INVALID;
        Pixels px;
        const QPoint d = devPixel(*dc, x, y);
        const int X = d.x(), Y = d.y();
        // For a screen DC the installed reader answers with device coordinates before the surface
        // and clip tests; without a reader the DC's own surface is read like any other.
        if (dc->screenDc)
            if (const KvGdiScreenPixelFn read = g_screenPixel.load()) return read(X, Y);
        if (!pixelAt(*dc, X, Y, px)) return CLR_INVALID;
        return px.toColor(px.get(X, Y));
    }

    KV_EXPORT BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        auto rgn = lookupAs<Region>(hrgn, Kind::Region);
        if (!rgn) return FALSE;
        bool ok;
        auto brush = brushArg(hbr, &ok);
        if (!ok) return FALSE;
        if (DcHook* h = hookOf(*dc)) {
            h->region(*dc, RegionCall::Fill, rgn->rgn, brush, 0, 0);
            return TRUE;
        }
        Target t;
        if (!makeTarget(*dc, t)) return TRUE;
        QRegion r = deviceRegion(*dc, rgn->rgn);
        for (const QRect& rc : r) patFill(*dc, t, rc, brush);
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        if (DcHook* h = hookOf(*dc)) {
            auto rgn = lookupAs<Region>(hrgn, Kind::Region);
            if (!rgn) return FALSE;
            // The hook takes the selected brush as an object; the other path below passes its
            // handle, which FillRgn resolves again along with the region.
            h->region(*dc, RegionCall::Paint, rgn->rgn, dc->s.brush, 0, 0);
            return TRUE;
        }
        return FillRgn(hdc, hrgn, reinterpret_cast<HBRUSH>(dc->s.brush->handle));
    }

    KV_EXPORT BOOL WINAPI InvertRgn(HDC hdc, HRGN hrgn)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        auto rgn = lookupAs<Region>(hrgn, Kind::Region);
        if (!rgn) return FALSE;
        if (DcHook* h = hookOf(*dc)) {
            h->region(*dc, RegionCall::Invert, rgn->rgn, nullptr, 0, 0);
            return TRUE;
        }
        Target t;
        if (!makeTarget(*dc, t)) return TRUE;
        QRegion r = deviceRegion(*dc, rgn->rgn);
        Ink ink = solidInk(0);
        for (const QRect& rc : r)
            for (int y = rc.top(); y <= rc.bottom(); ++y) fillSpan(t, y, rc.left(), rc.right() + 1, ink, R2_NOT);
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, INT w, INT h)
    {
        auto rgn = lookupAs<Region>(hrgn, Kind::Region);
        if (!rgn || w < 0 || h < 0) return FALSE;
        // The DC is looked up here only to find a hook. A bad DC falls through to FillRgn, which
        // refuses it.
        if (DcPtr dc = lookupDc(hdc); dc && hookOf(*dc)) {
            bool ok;
            auto brush = brushArg(hbr, &ok);
            if (!ok) return FALSE;
            hookOf(*dc)->region(*dc, RegionCall::Frame, rgn->rgn, brush, w, h);
            return TRUE;
        }
        auto frame = std::make_shared<Region>();
        // The frame is cut before the region is mapped, so w and h are logical units and scale
        // with the DC.
        frame->rgn = frameOf(rgn->rgn, w, h);
        // FillRgn takes a handle, so the temporary region has to enter the handle table first and
        // be deleted again whatever FillRgn returned.
        addObject(frame);
        HRGN fh = reinterpret_cast<HRGN>(frame->handle);
        BOOL r = FillRgn(hdc, fh, hbr);
        DeleteObject(fh);
        return r;
    }
} // KV_EXTERN_C
