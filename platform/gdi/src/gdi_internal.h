// Internal model of the graphics layer: the handle table, the objects, pixel
// buffers and the rasteriser shared by the source files of kvgdi.
#pragma once

#include "win/gdi.h"

#include <QImage>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#ifndef ERROR_CAN_NOT_COMPLETE
#define ERROR_CAN_NOT_COMPLETE 1003
#endif

namespace kvgdi {

// ceil(a / b) and floor(a / b) for b > 0; the 128-bit form for exact
// products of coordinates.
inline int64_t ceilDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && a > 0) ++q;
    return q;
}
inline int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}
inline int64_t ceilDiv(__int128 a, __int128 b)
{
    __int128 q = a / b;
    if (a % b != 0 && a > 0) ++q;
    return static_cast<int64_t>(q);
}

// Device coordinates are kept within +-2^27 (as the classic layer does), so
// that sums of coordinates and origins never overflow.
constexpr int kCoordLimit = 1 << 27;
inline int clampCoord(int64_t v)
{
    return static_cast<int>(v < -kCoordLimit ? -kCoordLimit : v > kCoordLimit ? kCoordLimit : v);
}
// A mapped coordinate rounded half away from zero and kept within the limits.
inline int roundCoord(double v)
{
    if (!(v > -kCoordLimit)) return -kCoordLimit; // NaN too
    if (v > kCoordLimit) return kCoordLimit;
    return static_cast<int>(std::lround(v));
}

// ---- last error -------------------------------------------------------------
void setLastError(DWORD code);

// ---- objects and the handle table -------------------------------------------
enum class Kind { Pen, Brush, Bitmap, Region, Font, Palette, Dc, MetaFile, EnhMetaFile };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    uintptr_t handle = 0;
    bool stock = false;
    // Selections holding the object (current and saved DC states). An object
    // deleted while selected stays alive until its last selection goes.
    int uses = 0;
    bool deletePending = false;
};
using ObjectPtr = std::shared_ptr<Object>;

// Adds an object to the table and gives it a fresh handle value (never reused).
uintptr_t addObject(const ObjectPtr& obj);
// The live object of a handle, or null (last error set) when the handle is
// unknown or of another kind.
ObjectPtr lookup(const void* h);
template <class T>
std::shared_ptr<T> lookupAs(const void* h, Kind k)
{
    ObjectPtr o = lookup(h);
    if (!o || o->kind != k) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(o);
}
// Removes a handle from the table now or, when selected, once deselected.
bool deleteObject(const void* h, bool allowStock);
void retain(const ObjectPtr& obj);
void release(const ObjectPtr& obj);
int handleCount();

// ---- pixel buffers -----------------------------------------------------------
// A view of pixel memory: any of 1, 4, 8, 16, 24 and 32 bits per pixel, top-down
// or bottom-up. Pixel values are the raw bits of a pixel (palette indices for
// 8 bits and below, 0x00RRGGBB for 24 and standard 32 bits).
struct Pixels {
    uint8_t* row0 = nullptr; // the top row (y = 0)
    ptrdiff_t stride = 0;    // bytes from row y to y + 1; negative for bottom-up memory
    int w = 0, h = 0, bpp = 32;
    const uint32_t* pal = nullptr; // 0x00RRGGBB entries for bpp <= 8
    int palSize = 0;
    uint32_t masks[3] = {0xFF0000, 0x00FF00, 0x0000FF}; // 16 and 32 bits
    uint32_t alpha = 0;                                 // or'ed into every 32-bit pixel written
    bool monoDdb = false;                               // a device-dependent monochrome bitmap

    bool valid() const { return row0 != nullptr && w > 0 && h > 0; }
    uint8_t* row(int y) const { return row0 + stride * y; }
    uint32_t valueMask() const;
    uint32_t get(int x, int y) const;
    void put(int x, int y, uint32_t v) const;
    uint32_t toPixel(COLORREF c) const;
    COLORREF toColor(uint32_t v) const;
};

uint32_t applyRop2(int rop2, uint32_t pen, uint32_t dst);
uint32_t applyRop3(uint8_t code, uint32_t pat, uint32_t src, uint32_t dst);
inline uint8_t rop3Code(DWORD rop)
{
    return static_cast<uint8_t>((rop >> 16) & 0xFF);
}
inline bool rop3UsesSource(uint8_t c)
{
    return ((c >> 2) & 0x33) != (c & 0x33);
}
inline bool rop3UsesPattern(uint8_t c)
{
    return ((c >> 4) & 0x0F) != (c & 0x0F);
}

// ---- GDI objects -------------------------------------------------------------
struct Brush;

struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    bool ext = false;       // made by ExtCreatePen (GetObject gives EXTLOGPEN)
    DWORD style = PS_SOLID; // full style word (type, cap, join, dash)
    int width = 0;
    COLORREF color = 0;
    LOGBRUSH lb{BS_SOLID, 0, 0};
    std::vector<DWORD> user;      // PS_USERSTYLE entries
    std::shared_ptr<Brush> brush; // geometric pens filled with a brush
    bool dcPen = false;           // the stock DC_PEN: colour from the DC

    int dash() const { return static_cast<int>(style & PS_STYLE_MASK); }
    bool geometric() const; // drawn as a filled outline rather than a one-pixel line
};

struct Bitmap;

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    ULONG_PTR hatch = 0;
    bool dcBrush = false;
    // Pattern brushes: a copy of the bitmap taken when the brush is made.
    std::shared_ptr<Bitmap> pattern;
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    ~Bitmap() override;
    int w = 0, h = 0, bpp = 32;
    bool dib = false;
    bool topDown = true;
    bool monoDdb = false;
    uint8_t* bits = nullptr; // owned (calloc); stride is 4-byte aligned
    size_t size = 0;
    int memStride = 0; // bytes per row in memory
    std::vector<uint32_t> palette;
    uint32_t masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    DWORD compression = BI_RGB;
    uint32_t alpha = 0;
    void* selectedIn = nullptr;    // the DC it is selected into
    std::unique_ptr<QImage> image; // a QImage over the bits, made on request
    SIZE dimension{0, 0};

    Pixels view() const;
    int ddbWidthBytes() const { return ((w * bpp + 15) / 16) * 2; }
};

struct Region : Object {
    Region() : Object(Kind::Region) {}
    QRegion rgn;
};

namespace text {
struct Realized;
}
// A logical font; the face it stands for is matched on first use.
struct Font : Object {
    Font() : Object(Kind::Font) {}
    LOGFONTA lf{};
    std::shared_ptr<text::Realized> realized; // under text::engineMutex()
};
std::shared_ptr<Font> stockFont(int i);
std::shared_ptr<Font> makeStockFont(int i); // a new stock font's object, not yet in the table

// ---- device contexts ---------------------------------------------------------
// Metafile is a Windows metafile DC, EnhMetafile an enhanced one.
enum class DcKind { Display, Memory, Printer, Metafile, EnhMetafile };

struct Dc;
struct DcHook;

struct PathPoint {
    double x, y; // device coordinates
    BYTE type;
};

struct DcState {
    std::shared_ptr<Pen> pen;
    std::shared_ptr<Brush> brush;
    std::shared_ptr<Bitmap> bitmap;
    ObjectPtr font, palette;
    COLORREF bk = 0xFFFFFF, text = 0;
    int bkMode = OPAQUE, rop2 = R2_COPYPEN, polyFill = ALTERNATE, stretchMode = BLACKONWHITE;
    UINT textAlign = 0; // TA_*
    int charExtra = 0;  // SetTextCharacterExtra
    int graphicsMode = GM_COMPATIBLE, mapMode = MM_TEXT;
    POINT vpOrg{0, 0}, winOrg{0, 0}, brushOrg{0, 0}, pos{0, 0};
    float miter = 10.0f;
    std::optional<QRegion> clip; // device coordinates
    COLORREF dcPen = 0, dcBrush = 0xFFFFFF;
    std::vector<PathPoint> path;
    int pathState = 0; // 0 none, 1 open (recording), 2 closed
    SIZE winExt{1, 1}, vpExt{1, 1};
    // A scale and offset after the window-to-viewport mapping: how metafile
    // playback fits a picture into its output rectangle.
    double xfScaleX = 1, xfScaleY = 1, xfDx = 0, xfDy = 0;
    // The world transform (GM_ADVANCED) and the font-mapper flags.
    double world[6] = {1, 0, 0, 1, 0, 0}; // eM11 eM12 eM21 eM22 eDx eDy
    // What output applies of it: scale and offset when it has no rotation or
    // shear and keeps both axes, else nothing.
    double wsx = 1, wsy = 1, wdx = 0, wdy = 0;
    int arcDir = AD_COUNTERCLOCKWISE;
    DWORD mapperFlags = 0;
    // During playback: the clip of the DC when playback began, which the
    // picture's own clipping stays inside (device coordinates).
    std::optional<QRegion> metaClip;
};

struct Dc : Object {
    Dc() : Object(Kind::Dc) {}
    ~Dc() override;
    DcKind dcKind = DcKind::Display;
    DcKind capsKind = DcKind::Display; // the device a memory DC is compatible with
    bool surfaceDc = false;            // made by kvGdiCreateSurfaceDC / kvGdiCreateScreenDC
    QImage* surface = nullptr;
    std::unique_ptr<QImage> privateImage;
    HWND owner = nullptr;
    std::optional<QRect> sysClip;
    DcState s;
    std::vector<DcState> saved;
    std::map<int, int> caps;
    // Recording (metafile) and printer DCs hand their output calls to the
    // hook; they have no pixels of their own.
    std::unique_ptr<DcHook> hook;
    int hookMuted = 0;        // calls made by the layer itself on behalf of another call
    bool mapIdentity = false; // Windows metafile DCs: logical coordinates are device coordinates
    QRect virtualBounds;      // the device area of a DC without pixels
    int styleOffset = 0;      // position in a cosmetic dash pattern, kept along a figure
    // The clip makeTarget worked out last and what it came from: many small
    // calls under one clip region share it.
    struct ClipCache {
        bool valid = false;
        QRect device;
        std::optional<QRect> sys;
        std::optional<QRegion> clip, meta;
        QRect bounds;
        bool rectClip = true;
        std::shared_ptr<const std::vector<QRect>> rects;
    };
    mutable ClipCache clipCache;

    // Logical to device coordinates: the window-to-viewport mapping, then
    // the playback transform. devX/devY round to whole device units as every
    // output call does; the F forms keep the fraction.
    double devXF(double x) const
    {
        if (mapIdentity) return x;
        x = x * s.wsx + s.wdx;
        return ((x - s.winOrg.x) * s.vpExt.cx / s.winExt.cx + s.vpOrg.x) * s.xfScaleX + s.xfDx;
    }
    double devYF(double y) const
    {
        if (mapIdentity) return y;
        y = y * s.wsy + s.wdy;
        return ((y - s.winOrg.y) * s.vpExt.cy / s.winExt.cy + s.vpOrg.y) * s.xfScaleY + s.xfDy;
    }
    double logXF(double x) const
    {
        if (mapIdentity) return x;
        const double page = ((x - s.xfDx) / s.xfScaleX - s.vpOrg.x) * s.winExt.cx / s.vpExt.cx + s.winOrg.x;
        return (page - s.wdx) / s.wsx;
    }
    double logYF(double y) const
    {
        if (mapIdentity) return y;
        const double page = ((y - s.xfDy) / s.xfScaleY - s.vpOrg.y) * s.winExt.cy / s.vpExt.cy + s.winOrg.y;
        return (page - s.wdy) / s.wsy;
    }
    // Device units per logical unit along each axis (negative when flipped).
    double scaleX() const { return mapIdentity ? 1.0 : s.wsx * s.xfScaleX * s.vpExt.cx / s.winExt.cx; }
    double scaleY() const { return mapIdentity ? 1.0 : s.wsy * s.xfScaleY * s.vpExt.cy / s.winExt.cy; }
    // True when the mapping only shifts whole units: a logical x is then
    // device clampCoord(x + dx), exactly as toDevX rounds it (every step of
    // devXF stays an integer below 2^53).
    bool shiftsOnly(int64_t& dx, int64_t& dy) const
    {
        if (mapIdentity) {
            dx = dy = 0;
            return true;
        }
        auto whole = [](double v) { return v == 0.0 || (v == std::floor(v) && std::fabs(v) <= 2147483648.0); };
        auto axis = [&](double ws, double wd, int org, LONG vp, LONG win, int vpOrg, double xs, double xd,
                        int64_t& d) {
            if (ws != 1.0 || xs != 1.0 || vp != win || vp == 0 || vp > (1 << 20) || vp < -(1 << 20) || !whole(wd) ||
                !whole(xd))
                return false;
            d = static_cast<int64_t>(wd) - org + vpOrg + static_cast<int64_t>(xd);
            return true;
        };
        return axis(s.wsx, s.wdx, s.winOrg.x, s.vpExt.cx, s.winExt.cx, s.vpOrg.x, s.xfScaleX, s.xfDx, dx) &&
               axis(s.wsy, s.wdy, s.winOrg.y, s.vpExt.cy, s.winExt.cy, s.vpOrg.y, s.xfScaleY, s.xfDy, dy);
    }
    int toDevX(int64_t x) const { return roundCoord(devXF(static_cast<double>(x))); }
    int toDevY(int64_t y) const { return roundCoord(devYF(static_cast<double>(y))); }
    int toLogX(double x) const { return roundCoord(logXF(x)); }
    int toLogY(double y) const { return roundCoord(logYF(y)); }
    QRect deviceBounds() const;
};
using DcPtr = std::shared_ptr<Dc>;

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

DcPtr lookupDc(HDC h);
HDC newDc(DcKind kind);
void setSelection(Dc& dc, DcState& st, const ObjectPtr& obj);
void releaseState(DcState& st);
void retainState(DcState& st);

// Stock objects (made once, never deleted).
std::shared_ptr<Pen> stockPen(int i);
std::shared_ptr<Brush> stockBrush(int i);
std::shared_ptr<Bitmap> stockBitmap();

// ---- drawing targets -----------------------------------------------------------
// What an output call draws into: the pixels and the effective clip (device
// bounds, system clip and the DC's clip region), both in device coordinates.
struct Target {
    Pixels px;
    QRect bounds;             // of the clip
    bool rectClip = true; // the clip is one rectangle (bounds)
    // Otherwise its rectangles, y-x banded as a QRegion holds them; shared
    // with the DC's clip cache.
    std::shared_ptr<const std::vector<QRect>> rectList;
    const std::vector<QRect>& rects() const
    {
        static const std::vector<QRect> none;
        return rectList ? *rectList : none;
    }
    // Bounds and rectangles of a clip region.
    void setClip(const QRegion& c)
    {
        bounds = c.boundingRect();
        rectClip = c.rectCount() <= 1;
        rectList = rectClip ? nullptr : std::make_shared<const std::vector<QRect>>(c.begin(), c.end());
    }
    bool empty() const { return bounds.isEmpty(); }
    bool visible(int x, int y) const;
    // Calls f(x0, x1) (half-open) for the visible parts of row y between x0 and x1.
    template <class F>
    void clipSpan(int y, int x0, int x1, F&& f) const
    {
        if (y < bounds.top() || y > bounds.bottom()) return;
        if (rectClip) {
            int a = std::max(x0, bounds.left()), b = std::min(x1, bounds.right() + 1);
            if (a < b) f(a, b);
            return;
        }
        // The band of row y, found by halving: bottoms never decrease.
        const std::vector<QRect>& all = rects();
        auto r = std::partition_point(all.begin(), all.end(), [y](const QRect& q) { return q.bottom() < y; });
        for (; r != all.end() && r->top() <= y; ++r) {
            int a = std::max(x0, r->left()), b = std::min(x1, r->right() + 1);
            if (a < b) f(a, b);
        }
    }
};
QRegion effectiveClip(const Dc& dc);
bool makeTarget(const Dc& dc, Target& t);
Pixels surfacePixels(const Dc& dc);
std::shared_ptr<Bitmap> bitmapOf(const Dc& dc);

// The colour source of a fill: a solid pixel value or a pattern aligned to the
// brush origin; pixels where `skip` is set stay untouched (transparent hatch
// background).
struct Ink {
    bool none = true;
    bool solid = true;
    uint32_t value = 0;
    int pw = 0, ph = 0, ox = 0, oy = 0;
    std::vector<uint32_t> pat;
    std::vector<uint8_t> skip;
    uint32_t at(int x, int y, bool* skipped) const
    {
        if (solid) {
            *skipped = false;
            return value;
        }
        int px = (x - ox) % pw, py = (y - oy) % ph;
        if (px < 0) px += pw;
        if (py < 0) py += ph;
        size_t i = static_cast<size_t>(py) * pw + px;
        *skipped = !skip.empty() && skip[i];
        return pat[i];
    }
};
Ink brushInk(const Dc& dc, const Pixels& px, const std::shared_ptr<Brush>& b);
inline Ink solidInk(uint32_t v)
{
    Ink k;
    k.none = false;
    k.solid = true;
    k.value = v;
    return k;
}

void fillSpan(const Target& t, int y, int x0, int x1, const Ink& ink, int rop2);
void plot(const Target& t, int x, int y, uint32_t v, int rop2);

// ---- rasteriser ---------------------------------------------------------------
// Polygons in fixed point (kFix units per pixel); pixel (x, y) is sampled at
// (x, y) * kFix. Spans come out half-open [x0, x1), rows top to bottom, each
// row's spans left to right and disjoint.
constexpr int64_t kFix = 256;
struct FixPt {
    int64_t x, y;
};
using FixPoly = std::vector<FixPt>;
inline FixPt fixOf(QPointF p)
{
    return {static_cast<int64_t>(std::llround(p.x() * kFix)), static_cast<int64_t>(std::llround(p.y() * kFix))};
}
using SpanFn = std::function<void(int y, int x0, int x1)>;
void scanPolygons(const std::vector<FixPoly>& polys, int fillMode, const QRect& limit, const SpanFn& out);
// One row's spans at a time, through a non-owning callback (no allocation per
// call: the hot path of many small polygons).
struct XSpan {
    int x0, x1; // half-open
};
class RowSpansRef {
public:
    // Copies copy the binding: a reference is not wrapped again.
    template <class F>
        requires(!std::is_same_v<std::remove_cv_t<F>, RowSpansRef>)
    RowSpansRef(F& f) // NOLINT: binds any callable (int y, const XSpan*, size_t)
        : obj_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* o, int y, const XSpan* s, size_t n) { (*static_cast<F*>(o))(y, s, n); })
    {}
    void operator()(int y, const XSpan* s, size_t n) const { call_(obj_, y, s, n); }

private:
    void* obj_;
    void (*call_)(void*, int, const XSpan*, size_t);
};
void scanPolygonRows(const std::vector<FixPoly>& polys, int fillMode, const QRect& limit, RowSpansRef out);
// Polygons laid end to end: counts[i] points each.
void scanPolygonRows(const FixPt* pts, const size_t* counts, size_t nPolys, int fillMode, const QRect& limit,
                     RowSpansRef out);
// Fills the spans of row y (ascending, disjoint), clipped to the target.
void fillRow(const Target& t, int y, const XSpan* spans, size_t n, const Ink& ink, int rop2);
// fillRow with the ink and ROP2 worked out once, for the many rows of one
// call: a solid ink under any ROP2 writes whole runs per depth.
class RowFiller {
public:
    RowFiller(const Target& t, const Ink& ink, int rop2);
    void operator()(int y, const XSpan* spans, size_t n) const;
    void span(int y, int x0, int x1) const
    {
        const XSpan s{x0, x1};
        (*this)(y, &s, 1);
    }

private:
    void run(int y, int a, int b) const; // [a, b) of row y, inside the clip
    // Calls run(a, b) for the parts of the spans inside the clip.
    template <class Run>
    void clipped(int y, const XSpan* spans, size_t n, Run&& run) const;
    // The clip's band of row y: rows mostly come in order, so the band found
    // last, or the one after it, is usually the one.
    std::vector<QRect>::const_iterator bandOf(int y) const;
    const Target& t_;
    const Ink& ink_;
    int rop2_;
    const std::vector<QRect>* rects_;
    bool idle_ = true;
    uint32_t mask_ = 0, keep_ = 0, flip_ = 0;
    mutable std::vector<QRect>::const_iterator band_, bandEnd_;
    mutable int bandTop_ = 1, bandBottom_ = 0; // empty until a band is found
};
// Builds a region from spans given row by row (rows ascending, spans of a row
// ascending and disjoint); equal consecutive rows merge into one band.
class RegionBuilder {
public:
    void add(int y, int x0, int x1);
    QRegion finish();

private:
    void endRow();
    void flushBand();
    std::vector<QRect> rects_;
    std::vector<std::pair<int, int>> prev_, cur_;
    int prevRow_ = INT32_MIN, bandTop_ = 0, curRow_ = INT32_MIN;
};
// Polygon regions are built for rows within +-kRegionRows.
constexpr int kRegionRows = 1 << 16;
QRegion regionFromPolygons(const std::vector<FixPoly>& polys, int fillMode);
// Pixels of the ellipse inscribed in [l, r) x [t, b).
void ellipseSpans(int l, int t, int r, int b, const QRect& rowLimit, const SpanFn& out);

// A one-pixel line from (x0, y0) to (x1, y1), end pixel excluded; the dash
// pattern (pixel counts, on first) advances per pixel from *styleOffset.
struct LineStyle {
    const std::vector<int>* dashes = nullptr; // null: solid
    uint32_t on = 0, off = 0;
    bool drawOff = false; // opaque background: gaps in the background colour
    int rop2 = R2_COPYPEN;
};
void cosmeticLine(const Target& t, int x0, int y0, int x1, int y1, const LineStyle& st, int* styleOffset);

// ---- shared drawing helpers (draw.cpp) ------------------------------------------
// Draws open/closed polylines (device coordinates, doubles for path output)
// with the DC's pen.
struct Figure {
    std::vector<QPointF> pts;
    bool closed = false;
};
void strokeFigures(Dc& dc, const Target& t, const std::vector<Figure>& figs);
// The outline of a path stroked with a wide pen (fill it with WINDING).
QPainterPath penOutline(const Dc& dc, const Pen& pen, const QPainterPath& path);
void fillPolygons(Dc& dc, const Target& t, const std::vector<FixPoly>& polys, int mode);
// The figures as fixed-point polygons, one each, for filling and regions.
std::vector<FixPoly> fixPolygons(const std::vector<Figure>& figs);
// Path recording (path.cpp): points in device coordinates.
bool recording(const Dc& dc);
void pathMoveTo(Dc& dc, QPointF p);
void pathLineTo(Dc& dc, QPointF p);
void pathBezierTo(Dc& dc, QPointF c1, QPointF c2, QPointF e);
void pathClose(Dc& dc);
inline QPointF devPt(const Dc& dc, LONG x, LONG y)
{
    return QPointF(dc.toDevX(x), dc.toDevY(y));
}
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
// The DC's pen with its width (and the lengths of a geometric pen's own
// dashes) in device units, as the mapping scales them along x; tmp holds
// the copy when the mapping scales.
const Pen& devicePen(const Dc& dc, Pen& tmp);
// A region given in logical coordinates, in device coordinates.
QRegion deviceRegion(const Dc& dc, const QRegion& logical);
// The inverse: a device region in logical coordinates.
QRegion logicalRegion(const Dc& dc, const QRegion& device);
// A logical rectangle (right and bottom excluded) in device coordinates,
// normalised: the mapping may flip an axis.
QRect deviceRectOf(const Dc& dc, int64_t l, int64_t t, int64_t r, int64_t b);
COLORREF sysColorBrushColour(uintptr_t h, bool* ok);
std::vector<QPointF> flattenBezier(QPointF p0, QPointF p1, QPointF p2, QPointF p3);
int regionComplexity(const QRegion& r);

} // namespace kvgdi
