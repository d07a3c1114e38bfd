// Device contexts: creation, surfaces, selection, saved states, attributes and
// device capabilities.
#include "coordinates.h"
#include "dc_hook.h"
#include "dc_state.h"
#include "draw_target.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "pixels.h"
#include "win/gdi_surface.h"
#include "win/gdi_testing.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <cmath>

namespace kvgdi {

// Keeps device contexts: it creates and destroys them, selects objects into them, saves and
// restores their state and answers for their attributes. A handle is looked up to a shared Dc
// whose current state is dc.s, with saved copies stacked in dc.saved. Use counts of selected
// objects follow these states, so code that copies, moves or drops a DcState has to pair it with
// retainState or releaseState. Drawing starts at makeTarget, which joins the surface's pixels to
// the clip and marks the touched area that kvGdiTakeTouchedArea later hands to the window layer.
Dc::Dc() : Object(Kind::Dc) {}
Dc::~Dc() = default;

DcPtr lookupDc(HDC h)
{
    return lookupAs<Dc>(h, Kind::Dc);
}

std::shared_ptr<Bitmap> bitmapOf(const Dc& dc)
{
    return dc.dcKind == DcKind::Memory ? dc.s.bitmap : nullptr;
}

namespace {
// A surface given from outside goes before the private image; the result may be null for a DC that
// has neither.
QImage* imageOf(const Dc& dc)
{
    if (dc.surface) return dc.surface;
    return dc.privateImage.get();
}

// A null image gives default Pixels, which makeTarget turns away through valid(). The result
// points into the image's own memory, so it must not be kept past a change or the end of that
// image.
Pixels imagePixels(QImage* img)
{
    Pixels p;
    if (!img || img->isNull()) return p;
    const QImage::Format f = img->format();
    // Another format is converted in place, replacing the caller's image, because the pixels are
    // described below as 32 bits. This has to come before bits(), or the pointer would be to the
    // old buffer.
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
        *img = img->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    p.row0 = img->bits();
    p.stride = img->bytesPerLine();
    p.w = img->width();
    p.h = img->height();
    p.bpp = 32;
    p.alpha = 0xFF000000u; // window images are opaque
    return p;
}

QSize screenSize()
{
    // A screen can be asked for only with a QGuiApplication running; without one, or with an empty
    // screen, the size falls back to 1920 by 1080.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            QSize sz = s->geometry().size();
            if (sz.width() > 0 && sz.height() > 0) return sz;
        }
    return QSize(1920, 1080);
}
} // namespace

Pixels surfacePixels(const Dc& dc)
{
    if (dc.dcKind == DcKind::Memory) return dc.s.bitmap ? dc.s.bitmap->view() : Pixels{};
    return imagePixels(imageOf(dc));
}

// The order of the tests matters: a memory DC is as large as its selected bitmap, a hooked DC uses
// virtualBounds whatever image it has, and the rest take the size of their image.
QRect Dc::deviceBounds() const
{
    if (dcKind == DcKind::Memory) return s.bitmap ? QRect(0, 0, s.bitmap->w, s.bitmap->h) : QRect();
    if (hook) return virtualBounds;
    const QImage* img = surface ? surface : privateImage.get();
    return img ? QRect(0, 0, img->width(), img->height()) : QRect();
}

// Narrows the device bounds by each clip that is set. An unset clip limits nothing, while one that
// is set but empty leaves nothing to draw on.
QRegion effectiveClip(const Dc& dc)
{
    QRegion r(dc.deviceBounds());
    if (dc.sysClip) r &= QRegion(*dc.sysClip);
    if (dc.s.clip) r &= *dc.s.clip;
    if (dc.s.metaClip) r &= *dc.s.metaClip;
    return r;
}

// Returns false when there are no pixels or the clip is empty, so a caller can stop there. Even on
// a const Dc it updates the clip cache and the touched area.
bool makeTarget(const Dc& dc, Target& t)
{
    t.px = surfacePixels(dc);
    if (!t.px.valid()) return false;
    // A Target used before may still hold the rectangles of an earlier clip.
    t.rectList.reset();
    if (!dc.sysClip && !dc.s.clip && !dc.s.metaClip) {
        // Unclipped, the common case of many small calls: no region to build.
        t.bounds = dc.deviceBounds();
        t.rectClip = true;
        dc.markTouched(t.bounds);
        return !t.bounds.isEmpty();
    }
    // The same clip as last time (regions compare by their shared data
    // first): its bounds and rectangles again.
    Dc::ClipCache& cache = dc.clipCache;
    // The device bounds are part of the key because selecting a bitmap of another size changes the
    // clip though no clip was set.
    const QRect device = dc.deviceBounds();
    if (!cache.valid || cache.device != device || cache.sys != dc.sysClip || cache.clip != dc.s.clip ||
        cache.meta != dc.s.metaClip) {
        // A scratch Target works out the bounds and rectangles, which are then stored beside the
        // clips they came from.
        Target fresh;
        fresh.setClip(effectiveClip(dc));
        cache = Dc::ClipCache{true,          device,       dc.sysClip,     dc.s.clip,
                              dc.s.metaClip, fresh.bounds, fresh.rectClip, fresh.rectList};
    }
    t.bounds = cache.bounds;
    t.rectClip = cache.rectClip;
    t.rectList = cache.rects;
    // Marks the bounds of the whole clip, not the shape about to be drawn, so the touched area can
    // be larger than what changed.
    dc.markTouched(t.bounds);
    return !t.bounds.isEmpty();
}

// Replaces the object of obj's kind in st and passes new and old on together for their use counts.
// The local old keeps the former object alive until that is done, even if st held the last
// reference.
void setSelection(Dc&, DcState& st, const ObjectPtr& obj)
{
    ObjectPtr old;
    switch (obj->kind) {
    case Kind::Pen:
        old = st.pen;
        st.pen = std::static_pointer_cast<Pen>(obj);
        break;
    case Kind::Brush:
        old = st.brush;
        st.brush = std::static_pointer_cast<Brush>(obj);
        break;
    case Kind::Bitmap:
        old = st.bitmap;
        st.bitmap = std::static_pointer_cast<Bitmap>(obj);
        break;
    case Kind::Font:
        old = st.font;
        st.font = obj;
        break;
    case Kind::Palette:
        old = st.palette;
        st.palette = obj;
        break;
    default: break;
    }
    retainReleasing(obj, old);
}

// Needed after a DcState is copied: the copy shares the object pointers but has not been counted
// as a user of them. Pointers can be null here, as newDc selects no palette and gives a bitmap to
// memory DCs alone.
void retainState(DcState& st)
{
    retain(st.pen);
    retain(st.brush);
    retain(st.bitmap);
    retain(st.font);
    retain(st.palette);
}

// Gives back the uses of one state and clears its pointers, so that the same state cannot give
// them back twice.
void releaseState(DcState& st)
{
    release(st.pen);
    release(st.brush);
    release(st.bitmap);
    release(st.font);
    release(st.palette);
    st.pen.reset();
    st.brush.reset();
    st.bitmap.reset();
    st.font.reset();
    st.palette.reset();
}

// The default objects go in before addObject, so the DC is complete when its handle can first be
// found. SelectObject relies on them: it reads the handles of the current pen and brush with no
// null test.
HDC newDc(DcKind kind)
{
    auto dc = std::make_shared<Dc>();
    dc->dcKind = kind;
    // A memory DC answers capability questions as a display until CreateCompatibleDC copies the
    // kind of its model.
    dc->capsKind = kind == DcKind::Memory ? DcKind::Display : kind;
    setSelection(*dc, dc->s, stockPen(BLACK_PEN));
    setSelection(*dc, dc->s, stockBrush(WHITE_BRUSH));
    setSelection(*dc, dc->s, stockFont(SYSTEM_FONT));
    if (kind == DcKind::Memory) {
        // A memory DC thus has a bitmap from the start, which SelectObject needs in order to
        // return the previous one.
        setSelection(*dc, dc->s, stockBitmap());
    }
    addObject(dc);
    return reinterpret_cast<HDC>(dc->handle);
}

} // namespace kvgdi

using namespace kvgdi;

namespace {
// Runs f on the DC behind h, or returns fail when there is none. The local pointer keeps the Dc
// alive while f runs, even if its handle is deleted meanwhile. T is deduced from fail, so callers
// cast it to the type they return.
template <class T, class F>
T withDc(HDC h, T fail, F&& f)
{
    DcPtr dc = lookupDc(h);
    if (!dc) return fail;
    return f(*dc);
}

// Releases the current state and each saved one before the handle goes: after two calls of SaveDC
// that is three states. Without this, the selected objects would stay counted as in use.
BOOL destroyDc(HDC h)
{
    DcPtr dc = lookupDc(h);
    if (!dc) return FALSE;
    releaseState(dc->s);
    for (DcState& st : dc->saved) releaseState(st);
    dc->saved.clear();
    return deleteObject(h, true) ? TRUE : FALSE;
}
} // namespace

namespace {
// Sets an integer attribute to v if it lies in [lo, hi], both ends included, and returns the old
// value. A bad handle or value gives 0, and a bad value leaves the attribute as it was.
template <class F>
INT setMode(HDC hdc, INT v, INT lo, INT hi, F field)
{
    return withDc(hdc, 0, [&](Dc& dc) -> INT {
        if (v < lo || v > hi) {
            setLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        int& f = field(dc);
        INT old = f;
        f = v;
        return old;
    });
}
} // namespace

namespace {
BOOL setBrushOrg(HDC hdc, INT x, INT y, LPPOINT old)
{
    return withDc(hdc, FALSE, [&](Dc& dc) -> BOOL {
        if (old) *old = dc.s.brushOrg;
        dc.s.brushOrg = POINT{clampCoord(x), clampCoord(y)};
        return TRUE;
    });
}
// The window layer's flush handler.
std::atomic<KvGdiFlushFn> gFlush{nullptr};
} // namespace

KV_EXTERN_C
{
    KV_EXPORT HDC kvGdiCreateSurfaceDC(QImage * surface, HWND owner)
    {
        HDC h = newDc(DcKind::Display);
        DcPtr dc = lookupDc(h);
        dc->surfaceDc = true;
        // The pointer is stored without taking ownership: the image must stay alive as long as the
        // DC can draw on it.
        dc->surface = surface;
        dc->owner = owner;
        return h;
    }

    KV_EXPORT BOOL kvGdiDeleteSurfaceDC(HDC h)
    {
        return destroyDc(h);
    }

    KV_EXPORT QImage* kvGdiSurfaceOf(HDC h)
    {
        DcPtr dc = lookupDc(h);
        if (!dc) return nullptr;
        if (dc->dcKind != DcKind::Memory) return imageOf(*dc);
        auto bm = dc->s.bitmap;
        // A bottom-up bitmap gets no QImage.
        if (!bm || !bm->topDown) return nullptr;
        // Made at the first request and then kept with the bitmap. This QImage constructor wraps
        // the given memory without copying it, so the bits must live as long as the image does.
        if (!bm->image) {
            QImage::Format f = QImage::Format_Invalid;
            switch (bm->bpp) {
            case 1: f = QImage::Format_Mono; break;
            case 8: f = QImage::Format_Indexed8; break;
            case 24: f = QImage::Format_BGR888; break;
            case 32: f = QImage::Format_RGB32; break;
            // Depths with no case here, such as 4 and 16 bits, end in a null result.
            default: break;
            }
            if (f == QImage::Format_Invalid) return nullptr;
            bm->image = std::make_unique<QImage>(bm->bits, bm->w, bm->h, bm->memStride, f);
            if (bm->bpp <= 8) {
                QList<QRgb> table;
                // The colour table needs an alpha of 255, or the entries would count as
                // transparent.
                for (uint32_t c : bm->palette) table.push_back(0xFF000000u | c);
                bm->image->setColorTable(table);
            }
        }
        return bm->image.get();
    }

    KV_EXPORT HWND kvGdiWindowOf(HDC h)
    {
        DcPtr dc = lookupDc(h);
        return dc ? dc->owner : nullptr;
    }

    KV_EXPORT void kvGdiSetClipToRect(HDC h, const RECT* rc)
    {
        DcPtr dc = lookupDc(h);
        if (!dc) return;
        // Null lifts the limit, but an empty rectangle sets an empty clip, which stops drawing
        // altogether.
        if (!rc) {
            dc->sysClip.reset();
        } else if (rc->right <= rc->left || rc->bottom <= rc->top) {
            dc->sysClip = QRect();
        } else {
            // A QRect built from two points includes both, while a RECT excludes its right and
            // bottom edges: left 10 and right 20 become columns 10 to 19.
            dc->sysClip = QRect(QPoint(clampCoord(rc->left), clampCoord(rc->top)),
                                QPoint(clampCoord(static_cast<int64_t>(rc->right) - 1),
                                       clampCoord(static_cast<int64_t>(rc->bottom) - 1)));
        }
    }

    KV_EXPORT HDC kvGdiCreateScreenDC()
    {
        HDC h = newDc(DcKind::Display);
        DcPtr dc = lookupDc(h);
        dc->surfaceDc = true;
        dc->screenDc = true;
        // One white pixel serves as the surface, so the DC has valid pixels and drawing is clipped
        // to (0, 0). GetDeviceCaps still reports the size of the real screen.
        dc->privateImage = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
        dc->privateImage->fill(0xFFFFFFFFu);
        return h;
    }

    KV_EXPORT void kvGdiSetDeviceCapsOverride(HDC h, INT index, INT value)
    {
        // A value set here wins over the built-in answer in GetDeviceCaps.
        if (DcPtr dc = lookupDc(h)) dc->caps[index] = value;
    }

    KV_EXPORT INT kvGdiHandleCount()
    {
        return handleCount();
    }

    KV_EXPORT HDC WINAPI CreateCompatibleDC(HDC hdc)
    {
        DcPtr from;
        // A null hdc is allowed and gives a plain display-like memory DC; a handle that is not a
        // DC makes the call fail.
        if (hdc) {
            from = lookupDc(hdc);
            if (!from) return nullptr;
        }
        HDC h = newDc(DcKind::Memory);
        if (from) {
            DcPtr dc = lookupDc(h);
            dc->caps = from->caps;
            // A memory DC passes on the kind it copied itself, so a memory DC made from one made
            // for a printer still reports DT_RASPRINTER.
            dc->capsKind = from->dcKind == DcKind::Memory ? from->capsKind : from->dcKind;
        }
        return h;
    }

    KV_EXPORT BOOL WINAPI DeleteDC(HDC hdc)
    {
        return destroyDc(hdc);
    }

    KV_EXPORT INT WINAPI SaveDC(HDC hdc)
    {
        return withDc(hdc, 0, [](Dc& dc) {
            // The hook is told before the stack grows.
            if (DcHook* h = hookOf(dc)) h->saveDc(dc);
            dc.saved.push_back(dc.s);
            // The copy in the stack counts as a second user of each selected object. The returned
            // depth is the level that RestoreDC takes.
            retainState(dc.saved.back());
            return static_cast<INT>(dc.saved.size());
        });
    }

    KV_EXPORT BOOL WINAPI RestoreDC(HDC hdc, INT n)
    {
        return withDc(hdc, FALSE, [n](Dc& dc) -> BOOL {
            const int depth = static_cast<int>(dc.saved.size());
            // Negative values count back from the top: with three saved states, -1 is level 3 and
            // -3 is level 1. Zero stays 0 and is refused below.
            const int level = n < 0 ? depth + n + 1 : n;
            if (level < 1 || level > depth) {
                setLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            // Called once the level is known to be good, and with the absolute level even if n was
            // negative.
            if (DcHook* h = hookOf(dc)) h->restoreDc(dc, level);
            releaseState(dc.s);
            // The saved state's uses move along with its pointers, so nothing is retained here;
            // only the state it replaces was released.
            dc.s = std::move(dc.saved[level - 1]);
            // States above the restored one are dropped too. With depth 3 and level 1, saved[0]
            // becomes current, saved[1] and saved[2] are released and the stack ends empty.
            for (int i = level; i < depth; ++i) releaseState(dc.saved[i]);
            dc.saved.resize(level - 1);
            return TRUE;
        });
    }

    KV_EXPORT INT WINAPI GetDeviceCaps(HDC hdc, INT index)
    {
        return withDc(hdc, 0, [index](Dc& dc) -> INT {
            // Overrides come first, for indexes unknown to the switch as well.
            auto it = dc.caps.find(index);
            if (it != dc.caps.end()) return it->second;
            const QSize scr = screenSize();
            // The depth-related answers follow an overridden BITSPIXEL: at 8 bits NUMCOLORS and
            // SIZEPALETTE are 256 and RC_PALETTE is set, while above 8 bits NUMCOLORS is -1.
            const int bits = [&] {
                auto b = dc.caps.find(BITSPIXEL);
                return b != dc.caps.end() ? b->second : 32;
            }();
            switch (index) {
            case DRIVERVERSION: return 0x4000;
            case TECHNOLOGY:
                switch (dc.dcKind == DcKind::Memory ? dc.capsKind : dc.dcKind) {
                case DcKind::Printer: return DT_RASPRINTER;
                case DcKind::Metafile:
                case DcKind::EnhMetafile: return DT_METAFILE;
                default: return DT_RASDISPLAY;
                }
            case HORZRES:
            case DESKTOPHORZRES: return scr.width();
            case VERTRES:
            case DESKTOPVERTRES: return scr.height();
            // Millimetres at the 96 dots an inch given for LOGPIXELSX: 1920 pixels make 508 mm.
            case HORZSIZE: return static_cast<INT>(std::lround(scr.width() * 25.4 / 96.0));
            case VERTSIZE: return static_cast<INT>(std::lround(scr.height() * 25.4 / 96.0));
            case BITSPIXEL: return 32;
            case PLANES: return 1;
            case NUMBRUSHES:
            case NUMPENS:
            case NUMCOLORS: return bits <= 8 ? (1 << bits) : -1;
            case NUMMARKERS: return 0;
            case NUMFONTS: return 0;
            case LOGPIXELSX:
            case LOGPIXELSY: return 96;
            case ASPECTX:
            case ASPECTY: return 36;
            // The diagonal of the two aspects: the root of 36 * 36 + 36 * 36 is about 50.9.
            case ASPECTXY: return 51;
            case RASTERCAPS:
                return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
                       RC_FLOODFILL | RC_STRETCHDIB | (bits <= 8 ? RC_PALETTE : 0);
            case CURVECAPS: return 0x1FF;
            case LINECAPS: return 0xFE;
            case POLYGONALCAPS: return 0xFF;
            case TEXTCAPS: return 0x7807;
            case CLIPCAPS: return 1;
            case SIZEPALETTE: return bits <= 8 ? (1 << bits) : 0;
            case NUMRESERVED: return bits <= 8 ? 20 : 0;
            case COLORRES: return 24;
            case VREFRESH: return 60;
            case BLTALIGNMENT: return 0;
            default: return 0;
            }
        });
    }

    KV_EXPORT BOOL WINAPI GetDCOrgEx(HDC hdc, LPPOINT pt)
    {
        return withDc(hdc, FALSE, [pt](Dc&) -> BOOL {
            if (!pt) return FALSE;
            *pt = POINT{0, 0};
            return TRUE;
        });
    }

    KV_EXPORT HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h)
    {
        // Both handles must be good before anything changes.
        auto [dcObject, o] = lookupTwo(hdc, h);
        if (!dcObject || dcObject->kind != Kind::Dc || !o) {
            setLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        const DcPtr dc = std::static_pointer_cast<Dc>(std::move(dcObject));
        HGDIOBJ prev = nullptr;
        switch (o->kind) {
        case Kind::Pen: prev = reinterpret_cast<HGDIOBJ>(dc->s.pen->handle); break;
        case Kind::Brush: prev = reinterpret_cast<HGDIOBJ>(dc->s.brush->handle); break;
        case Kind::Font: prev = dc->s.font ? reinterpret_cast<HGDIOBJ>(dc->s.font->handle) : nullptr; break;
        case Kind::Region:
            // For a region the return value is the result code of SelectClipRgn cast to a handle,
            // not a previous object.
            return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(hdc, static_cast<HRGN>(h))));
        case Kind::Bitmap: {
            if (dc->dcKind != DcKind::Memory) {
                setLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            auto* bm = static_cast<Bitmap*>(o.get());
            // A bitmap may be in one DC at a time, stock ones excepted. Selecting it again into
            // the DC that holds it is allowed. selectedIn is compared only while uses is above
            // zero, so a pointer left from an earlier DC does no harm.
            if (!bm->stock && bm->uses > 0 && bm->selectedIn != dc.get()) {
                setLastError(ERROR_INVALID_PARAMETER); // already selected into another DC
                return nullptr;
            }
            prev = reinterpret_cast<HGDIOBJ>(dc->s.bitmap->handle);
            setSelection(*dc, dc->s, o);
            // Recorded after the selection succeeds; the check above reads it when another DC asks
            // for this bitmap.
            if (!bm->stock) bm->selectedIn = dc.get();
            return prev;
        }
        default: setLastError(ERROR_INVALID_HANDLE); return nullptr;
        }
        // The object already selected: nothing changes, no use count to move.
        if (prev == h) return prev;
        setSelection(*dc, dc->s, o);
        return prev;
    }

    KV_EXPORT HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type)
    {
        return withDc(hdc, static_cast<HGDIOBJ>(nullptr), [type](Dc& dc) -> HGDIOBJ {
            ObjectPtr o;
            switch (type) {
            case OBJ_PEN:
            // Both pen types name the one selected pen.
            case OBJ_EXTPEN: o = dc.s.pen; break;
            case OBJ_BRUSH: o = dc.s.brush; break;
            case OBJ_BITMAP: o = dc.s.bitmap; break;
            case OBJ_FONT: o = dc.s.font; break;
            case OBJ_PAL: o = dc.s.palette; break;
            default: break;
            }
            return o ? reinterpret_cast<HGDIOBJ>(o->handle) : nullptr;
        });
    }

#define KV_DC_ATTR(SetName, GetName, Type, field, fail)                                                                \
    KV_EXPORT Type WINAPI SetName(HDC hdc, Type v)                                                                     \
    {                                                                                                                  \
        return withDc(hdc, static_cast<Type>(fail), [v](Dc& dc) {                                                      \
            Type old = dc.s.field;                                                                                     \
            dc.s.field = v;                                                                                            \
            return old;                                                                                                \
        });                                                                                                            \
    }                                                                                                                  \
    KV_EXPORT Type WINAPI GetName(HDC hdc)                                                                             \
    {                                                                                                                  \
        return withDc(hdc, static_cast<Type>(fail), [](Dc& dc) { return static_cast<Type>(dc.s.field); });             \
    }

    KV_DC_ATTR(SetBkColor, GetBkColor, COLORREF, bk, CLR_INVALID)
    KV_DC_ATTR(SetTextColor, GetTextColor, COLORREF, text, CLR_INVALID)
    KV_DC_ATTR(SetDCPenColor, GetDCPenColor, COLORREF, dcPen, CLR_INVALID)
    KV_DC_ATTR(SetDCBrushColor, GetDCBrushColor, COLORREF, dcBrush, CLR_INVALID)
#undef KV_DC_ATTR

    KV_EXPORT INT WINAPI SetBkMode(HDC hdc, INT m)
    {
        return setMode(hdc, m, TRANSPARENT, OPAQUE, [](Dc& d) -> int& { return d.s.bkMode; });
    }
    KV_EXPORT INT WINAPI GetBkMode(HDC hdc)
    {
        return withDc(hdc, 0, [](Dc& d) { return d.s.bkMode; });
    }
    KV_EXPORT INT WINAPI SetROP2(HDC hdc, INT m)
    {
        return setMode(hdc, m, R2_BLACK, R2_WHITE, [](Dc& d) -> int& { return d.s.rop2; });
    }
    KV_EXPORT INT WINAPI GetROP2(HDC hdc)
    {
        return withDc(hdc, 0, [](Dc& d) { return d.s.rop2; });
    }
    KV_EXPORT INT WINAPI SetPolyFillMode(HDC hdc, INT m)
    {
        return setMode(hdc, m, ALTERNATE, WINDING, [](Dc& d) -> int& { return d.s.polyFill; });
    }
    KV_EXPORT INT WINAPI GetPolyFillMode(HDC hdc)
    {
        return withDc(hdc, 0, [](Dc& d) { return d.s.polyFill; });
    }
    KV_EXPORT INT WINAPI SetStretchBltMode(HDC hdc, INT m)
    {
        return setMode(hdc, m, BLACKONWHITE, HALFTONE, [](Dc& d) -> int& { return d.s.stretchMode; });
    }
    KV_EXPORT INT WINAPI GetStretchBltMode(HDC hdc)
    {
        return withDc(hdc, 0, [](Dc& d) { return d.s.stretchMode; });
    }
    KV_EXPORT INT WINAPI SetGraphicsMode(HDC hdc, INT m)
    {
        // Back to the compatible mode only once the world transform is the identity.
        if (m == GM_COMPATIBLE)
            if (DcPtr dc = lookupDc(hdc)) {
                // The comparison is exact, so a transform that is the identity but for rounding
                // still keeps the advanced mode. The refusal returns 0 without setting an error.
                const double* w = dc->s.world;
                if (w[0] != 1 || w[1] != 0 || w[2] != 0 || w[3] != 1 || w[4] != 0 || w[5] != 0) return 0;
            }
        return setMode(hdc, m, GM_COMPATIBLE, GM_ADVANCED, [](Dc& d) -> int& { return d.s.graphicsMode; });
    }
    KV_EXPORT INT WINAPI GetGraphicsMode(HDC hdc)
    {
        return withDc(hdc, 0, [](Dc& d) { return d.s.graphicsMode; });
    }
    KV_EXPORT BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, FLOAT * old)
    {
        return withDc(hdc, FALSE, [&](Dc& dc) -> BOOL {
            // Written as a negation so that NaN, which fails every comparison, is refused too.
            if (!(limit >= 1.0f)) {
                setLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            if (old) *old = dc.s.miter;
            dc.s.miter = limit;
            return TRUE;
        });
    }

    KV_EXPORT BOOL WINAPI GetMiterLimit(HDC hdc, FLOAT * limit)
    {
        return withDc(hdc, FALSE, [&](Dc& dc) -> BOOL {
            if (!limit) return FALSE;
            *limit = dc.s.miter;
            return TRUE;
        });
    }

    KV_EXPORT BOOL WINAPI SetBrushOrgEx(HDC hdc, INT x, INT y, LPPOINT old)
    {
        return setBrushOrg(hdc, x, y, old);
    }
    KV_EXPORT BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT pt)
    {
        return withDc(hdc, FALSE, [pt](Dc& dc) -> BOOL {
            if (!pt) return FALSE;
            *pt = dc.s.brushOrg;
            return TRUE;
        });
    }

    KV_EXPORT COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color)
    {
        return withDc(hdc, CLR_INVALID, [color](Dc& dc) -> COLORREF {
            Pixels px = surfacePixels(dc);
            // Up to 8 bits the colour goes to a pixel value and back, which gives the colour the
            // surface would really show. Deeper surfaces return the colour itself without its top
            // byte.
            if (!px.valid() || px.bpp > 8) return color & 0xFFFFFF;
            return px.toColor(px.toPixel(color));
        });
    }

    KV_EXPORT BOOL WINAPI GdiFlush()
    {
        // Drawing is done when the call returns; what is left is showing
        // the windows' images, which the window layer does.
        if (KvGdiFlushFn fn = gFlush.load()) fn();
        return TRUE;
    }

    KV_EXPORT void kvGdiSetFlushHandler(KvGdiFlushFn fn)
    {
        gFlush.store(fn);
    }

    KV_EXPORT BOOL kvGdiTakeTouchedArea(HDC h, RECT * area)
    {
        DcPtr dc = lookupDc(h);
        if (!dc || !area) return FALSE;
        QRect r;
        {
            // Reading and clearing under one lock means that an area marked by another drawing
            // thread lands either in this result or in the next, and is not lost. QRect's right
            // and bottom are inclusive, hence the + 1 below: columns 0 to 9 give right = 10.
            std::lock_guard lk(dc->touchedMx);
            r = dc->touched;
            dc->touched = QRect();
        }
        *area = r.isEmpty() ? RECT{0, 0, 0, 0} : RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        return !r.isEmpty();
    }

} // KV_EXTERN_C
