// The hook through which recording (metafile) and printer DCs take the
// output calls.
#pragma once

#include "dc_state.h"
#include "gdi_objects.h"
#include "pixels.h"
#include "win/gdi.h"

#include <QRegion>

#include <cstddef>
#include <memory>

namespace kvgdi {

// The output and clip calls of a recording or printing DC, handed over before
// the DC updates its own state (position, path): coordinates as the caller
// gave them (logical), the DC's state as the call sees it. The DC itself then
// goes on as for any DC without pixels: it keeps the current position, the
// path and the clip, and draws nothing.
enum class PolyCall { Polyline, PolylineTo, Polygon, PolyBezier, PolyBezierTo };
enum class ShapeCall { Rectangle, Ellipse, RoundRect };
enum class RegionCall { Fill, Paint, Invert, Frame };
enum class PathCall { End, Abort, CloseFigure, Flatten, Widen };
// A change of the clip, told after the DC has applied it.
struct ClipCall {
    enum Kind { Select, Intersect, Exclude, Offset, SelectPath } kind;
    int mode = RGN_COPY;             // Select, SelectPath
    const QRegion* region = nullptr; // Select: the region given (device coordinates), null for none
    RECT rect{};                     // Intersect, Exclude (logical)
    POINT offset{};                  // Offset (logical)
};
struct DibCall {
    int x, y, w, h;     // destination (logical)
    int sx, sy, sw, sh; // source, in the DIB's pixels (rows counted as the call counts them)
    const BITMAPINFO* bmi;
    const void* bits;
    UINT usage;
    DWORD rop;
    bool toDevice = false; // SetDIBitsToDevice: no stretching, startScan and lines below
    UINT startScan = 0, lines = 0;
};
struct DcHook {
    virtual ~DcHook() = default;
    // False refuses the call (paths on a Windows metafile).
    virtual bool beginPath(Dc&) { return true; }
    virtual void pathCall(Dc&, PathCall) {}
    virtual void paintPath(Dc&, bool fill, bool stroke) = 0;
    virtual void saveDc(Dc&) {}
    // level: the absolute level about to be restored (1 the first save).
    virtual void restoreDc(Dc&, int level) { (void)level; }
    virtual void moveTo(Dc&, int x, int y)
    {
        (void)x;
        (void)y;
    }
    virtual void clip(Dc&, const ClipCall&) {}
    // After any change of the mapping mode, origins or extents.
    virtual void mapping(Dc&) {}

    virtual void lineTo(Dc&, int x, int y) = 0;
    virtual void poly(Dc&, PolyCall, const POINT* pts, size_t n) = 0;
    virtual void polyPoly(Dc&, bool closed, const POINT* pts, const DWORD* counts, size_t nPolys) = 0;
    virtual void polyDraw(Dc&, const POINT* pts, const BYTE* types, size_t n) = 0;
    virtual void shape(Dc&, ShapeCall, const RECT& box, SIZE corner) = 0;
    virtual void setPixel(Dc&, int x, int y, COLORREF c) = 0;
    // brush: the brush to fill with (FillRect, FrameRect), or null for the DC's.
    virtual void patBlt(Dc&, const RECT& box, DWORD rop, const std::shared_ptr<Brush>& brush) = 0;
    // region: logical coordinates; w, h: the frame of RegionCall::Frame.
    virtual void region(Dc&, RegionCall, const QRegion& region, const std::shared_ptr<Brush>& brush, int w, int h) = 0;
    virtual void dib(Dc&, const DibCall&) = 0;
    // A blit from another DC's pixels: source rectangle in source device
    // pixels; srcBk the source DC's background colour.
    virtual void blit(Dc&, int x, int y, int w, int h, const Pixels& src, int sx, int sy, int sw, int sh,
                      COLORREF srcBk, DWORD rop) = 0;
    virtual void textOut(Dc&, int x, int y, UINT options, const RECT* rc, const char* text, UINT count,
                         const INT* dx) = 0;
};

// The hook of a DC, unless the layer is calling itself on the DC's behalf.
inline DcHook* hookOf(const Dc& dc)
{
    return dc.hookMuted ? nullptr : dc.hook.get();
}
// Silences the hook while the layer runs one public call inside another.
struct HookMute {
    explicit HookMute(Dc& d) : dc(d) { ++dc.hookMuted; }
    ~HookMute() { --dc.hookMuted; }
    HookMute(const HookMute&) = delete;
    HookMute& operator=(const HookMute&) = delete;
    Dc& dc;
};

} // namespace kvgdi
