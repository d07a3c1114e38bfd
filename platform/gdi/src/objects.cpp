// The handle table, stock objects, pens, brushes and the generic object calls.
#include "dc_state.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "pixels.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "win/errors.h" // the kernel layer owns the thread's last error

namespace kvgdi {

namespace {

// Keeps the GDI objects behind their handles and decides when they die. Creating calls build an
// object, enter it into one locked table and return the number it got; later calls turn that
// number back into a shared pointer. A use count, kept under the same lock, puts off the deletion
// of an object still in use until its last release. Stock objects are built together on first
// need, live in the same table and are spared by ordinary deletion. The exported functions at the
// end check their arguments and translate between this table and the Windows structures.
struct Table {
    // Guards the map and the counter, and also uses and deletePending of the objects. It is not
    // recursive, so nothing called with it held may come back through lookup, retain or release.
    std::mutex m;
    std::unordered_map<uintptr_t, ObjectPtr> map;
    // Last number handed out. It only grows, so a stale handle finds nothing instead of a newer
    // object; the first handle is 0x10010.
    uintptr_t next = 0x10000;
};

Table& table()
{
    static Table* t = new Table; // lives to process exit: objects may be freed from static destructors
    return *t;
}
} // namespace

void setLastError(DWORD code)
{
    SetLastError(code);
}

// The table's shared pointer keeps the object alive until its handle is removed. The number is
// also stored in the object, where handleOf and releaseLocked read it.
uintptr_t addObject(const ObjectPtr& obj)
{
    Table& t = table();
    std::lock_guard<std::mutex> g(t.m);
    t.next += 0x10;
    obj->handle = t.next;
    t.map.emplace(t.next, obj);
    return t.next;
}

// Returns a shared pointer, so the object outlives a deletion by another thread while the caller
// works with it. A null and an unknown handle both set the last error.
ObjectPtr lookup(const void* h)
{
    if (!h) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Table& t = table();
    std::lock_guard<std::mutex> g(t.m);
    auto it = t.map.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.map.end()) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

bool deleteObject(const void* h, bool allowStock)
{
    Table& t = table();
    // Declared before the guard and thus destroyed after it, as locals go in reverse order. The
    // object's destructor then runs with the mutex free.
    ObjectPtr keep; // destroyed outside the lock
    std::lock_guard<std::mutex> g(t.m);
    auto it = t.map.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.map.end()) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (it->second->stock && !allowStock) return true; // stock objects stay
    // An object in use is just marked: the call succeeds, the handle keeps working, and
    // releaseLocked removes it when the count reaches zero. With two uses, the first release
    // leaves it in place and the second one removes it.
    if (it->second->uses > 0) {
        it->second->deletePending = true;
        return true;
    }
    keep = std::move(it->second);
    t.map.erase(it);
    return true;
}

// Each call needs a matching release; without it a deleted object would stay in the table for
// good.
void retain(const ObjectPtr& obj)
{
    if (!obj) return;
    std::lock_guard<std::mutex> g(table().m);
    ++obj->uses;
}

namespace {

// release's work with the table locked; a removed handle's object goes to
// keep, to be freed once the lock is given back.
void releaseLocked(Table& t, const ObjectPtr& obj, ObjectPtr& keep)
{
    if (--obj->uses > 0) return;
    // Brings the count back to zero after a release too many, which would otherwise leave -1 and
    // make the next retain count for nothing.
    obj->uses = 0;
    // With its last use gone, the bitmap is selected nowhere and may be selected into another DC.
    if (obj->kind == Kind::Bitmap) static_cast<Bitmap*>(obj.get())->selectedIn = nullptr;
    if (obj->deletePending) {
        auto it = t.map.find(obj->handle);
        // Comparing the object as well as the number makes sure that the entry removed is this
        // object's own.
        if (it != t.map.end() && it->second == obj) {
            keep = std::move(it->second);
            t.map.erase(it);
        }
    }
}

} // namespace

// Finds both under one lock, so the two results belong to the same state of the table. Unlike
// lookup it sets no error; a missing handle comes back as null and the caller has to tell.
std::pair<ObjectPtr, ObjectPtr> lookupTwo(const void* a, const void* b)
{
    Table& t = table();
    std::lock_guard<std::mutex> g(t.m);
    const auto find = [&t](const void* h) -> ObjectPtr {
        if (!h) return nullptr;
        auto it = t.map.find(reinterpret_cast<uintptr_t>(h));
        return it == t.map.end() ? nullptr : it->second;
    };
    return {find(a), find(b)};
}

void retainReleasing(const ObjectPtr& in, const ObjectPtr& out)
{
    Table& t = table();
    ObjectPtr keep;
    std::lock_guard<std::mutex> g(t.m);
    // The new object is counted before the old one is released. If both are the same with one use,
    // the count goes 1, 2, 1; the other way round it would touch zero and a pending deletion would
    // remove the object.
    if (in) ++in->uses;
    if (out) releaseLocked(t, out, keep);
}

void release(const ObjectPtr& obj)
{
    if (!obj) return;
    Table& t = table();
    ObjectPtr keep;
    std::lock_guard<std::mutex> g(t.m);
    releaseLocked(t, obj, keep);
}

// Stock objects count too once they have been built, so the number jumps when the first of them is
// asked for.
int handleCount()
{
    std::lock_guard<std::mutex> g(table().m);
    return static_cast<int>(table().map.size());
}

// An extended pen needs both the geometric type and a width above 1, so a geometric pen of width 1
// yields false. A null pen yields false at any width.
bool Pen::geometric() const
{
    if (dash() == PS_NULL) return false;
    if (ext) return (style & PS_TYPE_MASK) == PS_GEOMETRIC && width > 1;
    return width > 1;
}

// ---- stock objects -------------------------------------------------------------
namespace {
struct Stock {
    // Indexed directly by the stock number, as WHITE_BRUSH to NULL_BRUSH are 0 to 5. The order in
    // which stock() fills it must follow those constants.
    std::shared_ptr<Brush> brushes[6];
    std::shared_ptr<Brush> dcBrush;
    // Indexed by number less WHITE_PEN: white, black, null.
    std::shared_ptr<Pen> pens[3];
    std::shared_ptr<Pen> dcPen;
    std::shared_ptr<Bitmap> bitmap;
    // The entry for DEFAULT_PALETTE, which lies among the font numbers, stays null.
    std::shared_ptr<Font> fonts[DEFAULT_GUI_FONT - OEM_FIXED_FONT + 1]; // by index - OEM_FIXED_FONT
};

template <class T>
std::shared_ptr<T> makeStock(std::shared_ptr<T> o)
{
    // Marked before it enters the table, so no other thread can find it there unmarked and delete
    // it.
    o->stock = true;
    addObject(o);
    return o;
}

Stock& stock()
{
    // Initialising a local static happens once even with several threads asking. The lambda takes
    // the table's lock through makeStock, so stock() must not be called with that lock held.
    static Stock* s = [] {
        auto* st = new Stock;
        const COLORREF greys[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
        for (int i = 0; i < 5; ++i) {
            auto b = std::make_shared<Brush>();
            b->color = greys[i];
            st->brushes[i] = makeStock(b);
        }
        auto nb = std::make_shared<Brush>();
        nb->style = BS_NULL;
        st->brushes[5] = makeStock(nb);
        auto db = std::make_shared<Brush>();
        db->dcBrush = true;
        db->color = 0xFFFFFF;
        st->dcBrush = makeStock(db);
        const COLORREF penColours[2] = {0xFFFFFF, 0x000000};
        for (int i = 0; i < 2; ++i) {
            auto p = std::make_shared<Pen>();
            p->color = penColours[i];
            st->pens[i] = makeStock(p);
        }
        auto np = std::make_shared<Pen>();
        np->style = PS_NULL;
        st->pens[2] = makeStock(np);
        auto dp = std::make_shared<Pen>();
        dp->dcPen = true;
        st->dcPen = makeStock(dp);
        auto bm = std::make_shared<Bitmap>();
        bm->w = bm->h = 1;
        bm->bpp = 1;
        bm->monoDdb = true;
        // Rows are padded to 32 bits, so a single one-bit pixel still takes four bytes.
        bm->memStride = 4;
        bm->size = 4;
        // Allocated with calloc because the destructor of Bitmap gives the memory back with free.
        bm->bits = static_cast<uint8_t*>(std::calloc(1, 4));
        bm->palette = {0x000000, 0xFFFFFF};
        st->bitmap = makeStock(bm);
        for (int i = OEM_FIXED_FONT; i <= DEFAULT_GUI_FONT; ++i)
            if (i != DEFAULT_PALETTE) st->fonts[i - OEM_FIXED_FONT] = makeStock(makeStockFont(i));
        return st;
    }();
    return *s;
}
} // namespace

std::shared_ptr<Pen> stockPen(int i)
{
    // i must be a pen number: there is no range check here, nor in stockBrush, while stockFont
    // answers null for numbers that are not its own.
    if (i == DC_PEN) return stock().dcPen;
    return stock().pens[i - WHITE_PEN];
}
std::shared_ptr<Brush> stockBrush(int i)
{
    if (i == DC_BRUSH) return stock().dcBrush;
    return stock().brushes[i];
}
std::shared_ptr<Bitmap> stockBitmap()
{
    return stock().bitmap;
}
std::shared_ptr<Font> stockFont(int i)
{
    if (i < OEM_FIXED_FONT || i > DEFAULT_GUI_FONT || i == DEFAULT_PALETTE) return nullptr;
    return stock().fonts[i - OEM_FIXED_FONT];
}

Bitmap::~Bitmap()
{
    // bits must come from malloc or calloc, or be null; memory from new must not be put there.
    std::free(bits);
}

// The view borrows the pixels and the palette, so it holds just as long as the bitmap lives and
// its palette is not changed.
Pixels Bitmap::view() const
{
    Pixels p;
    p.w = w;
    p.h = h;
    p.bpp = bpp;
    if (topDown) {
        p.row0 = bits;
        p.stride = memStride;
    } else {
        // Stored bottom up, the top row is the last in memory. With 3 rows of 8 bytes, row0 lies
        // at offset 16 and the stride of -8 leads on to 8 and 0, so readers can walk from the top
        // in either case.
        p.row0 = bits + static_cast<ptrdiff_t>(memStride) * (h - 1);
        p.stride = -memStride;
    }
    p.pal = palette.empty() ? nullptr : palette.data();
    p.palSize = static_cast<int>(palette.size());
    std::memcpy(p.masks, masks, sizeof masks);
    p.alpha = alpha;
    p.monoDdb = monoDdb;
    return p;
}

} // namespace kvgdi

using namespace kvgdi;

namespace {
// The object must have been through addObject, which sets the number returned here.
template <class T>
T* handleOf(const std::shared_ptr<Object>& o)
{
    return reinterpret_cast<T*>(o->handle);
}

// Builds a brush without a handle. CreateBrushIndirect enters it into the table, while
// ExtCreatePen keeps it inside the pen. On failure the result is null with the last error set.
std::shared_ptr<Brush> brushFromLog(const LOGBRUSH* lb)
{
    if (!lb) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_shared<Brush>();
    b->style = lb->lbStyle;
    b->color = lb->lbColor & 0x00FFFFFF;
    // Holds the hatch number of a hatched brush or the bitmap handle of a pattern brush;
    // GetObjectA gives it back as it came.
    b->hatch = lb->lbHatch;
    switch (lb->lbStyle) {
    case BS_SOLID:
    case BS_NULL: break;
    case BS_HATCHED:
        if (lb->lbHatch > HS_DIAGCROSS) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        break;
    case BS_PATTERN:
    case BS_PATTERN8X8: {
        auto bm = lookupAs<Bitmap>(reinterpret_cast<void*>(lb->lbHatch), Kind::Bitmap);
        if (!bm) return nullptr;
        // The brush keeps its own copy: the bitmap may be deleted afterwards.
        auto copy = std::make_shared<Bitmap>();
        copy->w = bm->w;
        copy->h = bm->h;
        copy->bpp = bm->bpp;
        copy->dib = bm->dib;
        copy->topDown = bm->topDown;
        copy->monoDdb = bm->monoDdb;
        copy->memStride = bm->memStride;
        copy->size = bm->size;
        // Asks for at least one byte, because malloc(0) may return null.
        copy->bits = static_cast<uint8_t*>(std::malloc(bm->size ? bm->size : 1));
        std::memcpy(copy->bits, bm->bits, bm->size);
        copy->palette = bm->palette;
        std::memcpy(copy->masks, bm->masks, sizeof copy->masks);
        copy->compression = bm->compression;
        // Both pattern styles are kept as one, so later code has a single value to test.
        b->style = BS_PATTERN;
        b->pattern = copy;
        break;
    }
    default: setLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
    return b;
}
} // namespace

KV_EXTERN_C
{
    KV_EXPORT HGDIOBJ WINAPI GetStockObject(INT i)
    {
        // Brushes and pens are settled by range, then the two DC objects by number. What is left
        // goes to stockFont, whose null covers unknown numbers.
        if (i >= WHITE_BRUSH && i <= NULL_BRUSH) return handleOf<void>(stockBrush(i));
        if (i >= WHITE_PEN && i <= NULL_PEN) return handleOf<void>(stockPen(i));
        if (i == DC_BRUSH) return handleOf<void>(stockBrush(DC_BRUSH));
        if (i == DC_PEN) return handleOf<void>(stockPen(DC_PEN));
        if (auto f = stockFont(i)) return handleOf<void>(f);
        return nullptr; // palettes come with the palette calls
    }

    KV_EXPORT HPEN WINAPI CreatePen(INT style, INT width, COLORREF color)
    {
        if (style < PS_SOLID || style > PS_INSIDEFRAME) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto p = std::make_shared<Pen>();
        p->width = width < 0 ? -width : width;
        // Wide pens of CreatePen draw solid, with round caps and joins.
        if (p->width > 1 && style != PS_NULL && style != PS_INSIDEFRAME) style = PS_SOLID;
        p->style = static_cast<DWORD>(style);
        p->color = color & 0x00FFFFFF;
        p->lb = LOGBRUSH{BS_SOLID, p->color, 0};
        addObject(p);
        return handleOf<HPEN__>(p);
    }

    KV_EXPORT HPEN WINAPI CreatePenIndirect(const LOGPEN* lp)
    {
        if (!lp) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // The width of a LOGPEN is a POINT of which x alone counts.
        return CreatePen(static_cast<INT>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
    }

    KV_EXPORT HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD nStyle, const DWORD* pStyle)
    {
        const DWORD dash = style & PS_STYLE_MASK;
        const DWORD type = style & PS_TYPE_MASK;
        const DWORD cap = style & PS_ENDCAP_MASK, join = style & PS_JOIN_MASK;
        // The tests are chained through ok, so the later ones read lb and pStyle only after the
        // null checks have passed. The mask refuses style bits outside the dash, cap, join and
        // type fields.
        bool ok = lb != nullptr && dash <= PS_ALTERNATE && (type == PS_COSMETIC || type == PS_GEOMETRIC) &&
                  cap <= PS_ENDCAP_FLAT && join <= PS_JOIN_MITER && (style & ~0x000FFF0Fu) == 0;
        if (ok && type == PS_COSMETIC) ok = width == 1 && lb->lbStyle == BS_SOLID;
        if (ok && dash == PS_ALTERNATE) ok = type == PS_COSMETIC;
        if (ok && dash == PS_USERSTYLE) ok = nStyle > 0 && nStyle <= 16 && pStyle != nullptr;
        // A style array is refused unless the user style asks for it.
        if (ok && dash != PS_USERSTYLE) ok = nStyle == 0 && pStyle == nullptr;
        if (ok && dash == PS_USERSTYLE) {
            DWORD sum = 0;
            for (DWORD i = 0; i < nStyle; ++i) sum += pStyle[i];
            // Dashes that are all zero long would never advance along the line, so at least one
            // entry must be above zero.
            ok = sum > 0;
        }
        // The width is stored as an int, so values from 2^31 up, negative once cast, are refused.
        if (!ok || static_cast<INT>(width) < 0) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto p = std::make_shared<Pen>();
        p->ext = true;
        p->style = style;
        p->width = static_cast<int>(width);
        // Kept as given, since GetObjectA reports brush style, colour and hatch from here; drawing
        // colour goes to color with its top byte cleared.
        p->lb = *lb;
        p->color = lb->lbColor & 0x00FFFFFF;
        if (dash == PS_USERSTYLE) p->user.assign(pStyle, pStyle + nStyle);
        // A solid pen gets by with its colour and a null pen draws nothing. Other geometric pens
        // need a real brush, and if that fails, brushFromLog has already set the error.
        if (type == PS_GEOMETRIC && lb->lbStyle != BS_SOLID && dash != PS_NULL) {
            p->brush = brushFromLog(lb);
            if (!p->brush) return nullptr;
        }
        addObject(p);
        return handleOf<HPEN__>(p);
    }

    KV_EXPORT HBRUSH WINAPI CreateSolidBrush(COLORREF color)
    {
        LOGBRUSH lb{BS_SOLID, color, 0};
        return CreateBrushIndirect(&lb);
    }

    KV_EXPORT HBRUSH WINAPI CreateHatchBrush(INT hatch, COLORREF color)
    {
        if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        LOGBRUSH lb{BS_HATCHED, color, static_cast<ULONG_PTR>(hatch)};
        return CreateBrushIndirect(&lb);
    }

    KV_EXPORT HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm)
    {
        // The bitmap handle travels in the hatch field, where brushFromLog expects it for this
        // style.
        LOGBRUSH lb{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(hbm)};
        return CreateBrushIndirect(&lb);
    }

    KV_EXPORT HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* lb)
    {
        auto b = brushFromLog(lb);
        if (!b) return nullptr;
        addObject(b);
        return handleOf<HBRUSH__>(b);
    }

    KV_EXPORT BOOL WINAPI DeleteObject(HGDIOBJ h)
    {
        ObjectPtr o = lookup(h);
        if (!o) return FALSE;
        // DCs and metafiles have deletion calls of their own.
        if (o->kind == Kind::Dc || o->kind == Kind::MetaFile || o->kind == Kind::EnhMetaFile) {
            setLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // o still holds the object here, so if it is removed it is freed on return, after
        // deleteObject has let go of the lock. Stock objects report success and stay.
        return deleteObject(h, false) ? TRUE : FALSE;
    }

    KV_EXPORT DWORD WINAPI GetObjectType(HGDIOBJ h)
    {
        ObjectPtr o = lookup(h);
        if (!o) return 0;
        switch (o->kind) {
        case Kind::Pen: return static_cast<Pen*>(o.get())->ext ? OBJ_EXTPEN : OBJ_PEN;
        case Kind::Brush: return OBJ_BRUSH;
        case Kind::Bitmap: return OBJ_BITMAP;
        case Kind::Region: return OBJ_REGION;
        case Kind::Font: return OBJ_FONT;
        case Kind::Palette: return OBJ_PAL;
        case Kind::Dc:
            switch (static_cast<Dc*>(o.get())->dcKind) {
            case DcKind::Memory: return OBJ_MEMDC;
            case DcKind::Metafile: return OBJ_METADC;
            case DcKind::EnhMetafile: return OBJ_ENHMETADC;
            default: return OBJ_DC;
            }
        case Kind::MetaFile: return OBJ_METAFILE;
        case Kind::EnhMetaFile: return OBJ_ENHMETAFILE;
        }
        return 0;
    }

    KV_EXPORT INT WINAPI GetObjectA(HGDIOBJ h, INT c, LPVOID pv)
    {
        // Without a buffer the answer is the size needed. Pens, brushes and bitmaps return 0 for a
        // buffer too small; a font is cut to fit instead.
        ObjectPtr o = lookup(h);
        if (!o) return 0;
        // Stops a negative size from turning into a huge one when the font branch casts it to
        // size_t.
        if (c < 0) c = 0;
        switch (o->kind) {
        case Kind::Pen: {
            auto* p = static_cast<Pen*>(o.get());
            if (!p->ext) {
                if (!pv) return sizeof(LOGPEN);
                if (c < static_cast<INT>(sizeof(LOGPEN))) return 0;
                LOGPEN lp{p->style, POINT{p->width, 0}, p->dcPen ? 0u : p->color};
                std::memcpy(pv, &lp, sizeof lp);
                return sizeof(LOGPEN);
            }
            // Measured up to the first style entry, not with sizeof, which would count one entry
            // the pen may not have. Three user entries add 12 bytes, none adds nothing.
            const INT need = static_cast<INT>(offsetof(EXTLOGPEN, elpStyleEntry) + p->user.size() * sizeof(DWORD));
            if (!pv) return need;
            if (c < need) return 0;
            EXTLOGPEN head{};
            head.elpPenStyle = p->style;
            head.elpWidth = static_cast<DWORD>(p->width);
            head.elpBrushStyle = p->lb.lbStyle;
            head.elpColor = p->lb.lbColor;
            head.elpHatch = p->lb.lbHatch;
            head.elpNumEntries = static_cast<DWORD>(p->user.size());
            std::memcpy(pv, &head, offsetof(EXTLOGPEN, elpStyleEntry));
            if (!p->user.empty())
                std::memcpy(static_cast<char*>(pv) + offsetof(EXTLOGPEN, elpStyleEntry), p->user.data(),
                            p->user.size() * sizeof(DWORD));
            return need;
        }
        case Kind::Brush: {
            auto* b = static_cast<Brush*>(o.get());
            if (!pv) return sizeof(LOGBRUSH);
            if (c < static_cast<INT>(sizeof(LOGBRUSH))) return 0;
            LOGBRUSH lb{b->style, b->color, b->hatch};
            std::memcpy(pv, &lb, sizeof lb);
            return sizeof(LOGBRUSH);
        }
        case Kind::Bitmap: {
            auto* b = static_cast<Bitmap*>(o.get());
            if (!pv) return b->dib ? sizeof(DIBSECTION) : sizeof(BITMAP);
            if (c < static_cast<INT>(sizeof(BITMAP))) return 0;
            DIBSECTION ds{};
            ds.dsBm.bmType = 0;
            ds.dsBm.bmWidth = b->w;
            ds.dsBm.bmHeight = b->h;
            // A DIB section reports the row size it has in memory; other bitmaps report the one
            // ddbWidthBytes computes, and no pointer to their bits.
            ds.dsBm.bmWidthBytes = b->dib ? b->memStride : b->ddbWidthBytes();
            ds.dsBm.bmPlanes = 1;
            ds.dsBm.bmBitsPixel = static_cast<WORD>(b->bpp);
            ds.dsBm.bmBits = b->dib ? b->bits : nullptr;
            // With room for a BITMAP but not for a DIBSECTION, a DIB falls through and gets the
            // smaller structure.
            if (b->dib && c >= static_cast<INT>(sizeof(DIBSECTION))) {
                ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
                ds.dsBmih.biWidth = b->w;
                // A negative height is how the header says that the first row in memory is the top
                // one.
                ds.dsBmih.biHeight = b->topDown ? -b->h : b->h;
                ds.dsBmih.biPlanes = 1;
                ds.dsBmih.biBitCount = static_cast<WORD>(b->bpp);
                ds.dsBmih.biCompression = b->compression;
                ds.dsBmih.biSizeImage = static_cast<DWORD>(b->size);
                ds.dsBmih.biClrUsed = static_cast<DWORD>(b->palette.size());
                if (b->compression == BI_BITFIELDS) std::memcpy(ds.dsBitfields, b->masks, sizeof ds.dsBitfields);
                std::memcpy(pv, &ds, sizeof ds);
                return sizeof(DIBSECTION);
            }
            std::memcpy(pv, &ds.dsBm, sizeof(BITMAP));
            return sizeof(BITMAP);
        }
        case Kind::Font: {
            auto* f = static_cast<Font*>(o.get());
            if (!pv) return sizeof(LOGFONTA);
            const INT n = std::min<INT>(c, sizeof(LOGFONTA));
            // The copy may end inside the structure, so the return value tells the caller how many
            // bytes are valid.
            std::memcpy(pv, &f->lf, static_cast<size_t>(n));
            return n;
        }
        default: return 0;
        }
    }

} // KV_EXTERN_C
