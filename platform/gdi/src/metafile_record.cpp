// What both metafile DCs share: metafile handles and files, DIBs inside
// records, and the recorder's object table and attribute tracking.
#include "dc_state.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "metafile_internal.h"
#include "pixels.h"

#include <algorithm>

#include <cstdio>
#include <cstring>

namespace kvgdi::meta {

// ---- metafile handles ------------------------------------------------------------------
namespace record {
// Keeps metafile bits behind handles, measures and builds DIBs for records, and gives the
// recorders a model of what the future player will have selected and set. Before a drawing record,
// sync() compares the DC with played_ and emits records just for the differences, creating objects
// in slots as they are first needed. Slots hold weak references, so purge() can notice objects
// that have gone and emit their deletion. Saving and restoring the DC must be mirrored in saved_,
// or later comparisons would be made against the wrong state.
template <class H>
H newMetaFile(Kind k, std::vector<uint8_t> bits)
{
    auto o = std::make_shared<MetaFileObject>(k);
    o->bits = std::move(bits);
    addObject(o);
    return reinterpret_cast<H>(o->handle);
}
} // namespace record
using record::newMetaFile;

HMETAFILE newWmf(std::vector<uint8_t> bits)
{
    return newMetaFile<HMETAFILE>(Kind::MetaFile, std::move(bits));
}
HENHMETAFILE newEmf(std::vector<uint8_t> bits)
{
    return newMetaFile<HENHMETAFILE>(Kind::EnhMetaFile, std::move(bits));
}
MetaFilePtr wmfOf(HMETAFILE h)
{
    return lookupAs<MetaFileObject>(h, Kind::MetaFile);
}
MetaFilePtr emfOf(HENHMETAFILE h)
{
    return lookupAs<MetaFileObject>(h, Kind::EnhMetaFile);
}

// With no buffer the call returns the size needed. A buffer that is too small gets nothing, not a
// part, and the result is 0 with the error set.
UINT copyBits(const MetaFilePtr& m, UINT size, void* data)
{
    if (!m) return 0;
    const auto n = static_cast<UINT>(m->bits.size());
    if (!data) return n;
    if (size < n) {
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(data, m->bits.data(), n);
    return n;
}

bool writeFile(const char* path, const std::vector<uint8_t>& bytes, size_t skip)
{
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const size_t n = bytes.size() - std::min(skip, bytes.size());
    const bool ok = std::fwrite(bytes.data() + skip, 1, n, f) == n;
    // Buffered bytes may reach the disk only at the close, so a failing close counts as a failed
    // write. fclose stands first so that it runs whatever ok says.
    return std::fclose(f) == 0 && ok;
}

bool readFile(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    bytes.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    // fread returns 0 both at the end of the file and on an error, and ferror tells them apart.
    // After an error, bytes holds what was read up to then.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// ---- DIBs inside records -----------------------------------------------------------------
bool dibLayout(const BITMAPINFO* bmi, UINT usage, UINT lines, DibLayout& out)
{
    if (!bmi) return false;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    // INT32_MIN is refused because the height is negated below, and its negation does not fit the
    // type.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 1024 || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT32_MIN)
        return false;
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    out.w = h.biWidth;
    out.h = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    out.bpp = bpp;
    size_t header = h.biSize;
    // With the plain 40-byte header the three colour masks follow it as 12 more bytes; longer
    // headers hold them inside.
    if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER)) header += 12;
    if (bpp <= 8) {
        const DWORD max = 1u << bpp;
        // Zero or an oversized count means a full table. Four bits with biClrUsed 0 gives 16
        // entries: 64 bytes of colours, or 32 bytes of palette indices.
        const DWORD n = h.biClrUsed && h.biClrUsed < max ? h.biClrUsed : max;
        header += n * (usage == DIB_PAL_COLORS ? 2u : 4u);
    }
    out.headerBytes = header;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 units, so
    // 32 bytes. The 64-bit sums hold even the largest width times the largest height, so the limit
    // below sees the true size.
    const uint64_t stride = (static_cast<uint64_t>(out.w) * bpp + 31) / 32 * 4;
    const uint64_t rows = lines ? std::min<uint64_t>(lines, static_cast<uint64_t>(out.h)) : out.h;
    if (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS) {
        const uint64_t bytes = stride * rows;
        if (bytes > (uint64_t(1) << 31)) return false;
        out.bitsBytes = static_cast<size_t>(bytes);
        return true;
    }
    return false;
}

// Copies a rectangle of pixels into a packed DIB: header, colour table if any, then bits from
// *headerBytes on. Monochrome device bitmaps stay at one bit, with c0 and c1 as the colours of 0
// and 1; others become 24-bit. Parts of the rectangle outside the source come out as index 0 or
// black.
std::vector<uint8_t> dibOfPixels(const Pixels& px, int x, int y, int w, int h, COLORREF c0, COLORREF c1,
                                 size_t* headerBytes)
{
    const bool mono = px.bpp == 1 && px.monoDdb;
    const int bpp = mono ? 1 : 24;
    const size_t stride = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
    Bytes b;
    b.u32(sizeof(BITMAPINFOHEADER));
    b.i32(w);
    b.i32(h); // bottom-up
    b.u16(1);
    b.u16(static_cast<uint32_t>(bpp));
    b.u32(BI_RGB);
    b.u32(static_cast<uint32_t>(stride * static_cast<size_t>(h)));
    b.i32(0);
    b.i32(0);
    b.u32(mono ? 2 : 0);
    b.u32(0);
    if (mono)
        for (COLORREF c : {c0, c1}) {
            b.u8(GetBValue(c));
            b.u8(GetGValue(c));
            b.u8(GetRValue(c));
            b.u8(0);
        }
    *headerBytes = b.size();
    const size_t start = b.size();
    b.zeros(stride * static_cast<size_t>(h));
    for (int r = 0; r < h; ++r) {
        // With y = 0 and h = 3, output row 0 takes source row 2 and output row 2 takes source row
        // 0.
        const int sy = y + h - 1 - r; // bottom-up: the last source row first
        uint8_t* row = b.b.data() + start + stride * static_cast<size_t>(r);
        for (int c = 0; c < w; ++c) {
            const int sx = x + c;
            const bool inside = sx >= 0 && sy >= 0 && sx < px.w && sy < px.h;
            if (mono) {
                // The leftmost pixel is the highest bit: column 10 sets 0x20 in byte 1. Clear
                // pixels need no write, as the rows start zeroed.
                if (inside && px.get(sx, sy)) row[c >> 3] |= static_cast<uint8_t>(0x80 >> (c & 7));
                continue;
            }
            const COLORREF col = inside ? px.toColor(px.get(sx, sy)) : 0;
            row[3 * c] = GetBValue(col);
            row[3 * c + 1] = GetGValue(col);
            row[3 * c + 2] = GetRValue(col);
        }
    }
    return std::move(b.b);
}

// ---- objects ------------------------------------------------------------------------------
int stockIndexOf(const Object* o)
{
    if (!o || !o->stock) return -1;
    for (int i = WHITE_BRUSH; i <= NULL_BRUSH; ++i)
        if (stockBrush(i).get() == o) return i;
    for (int i = WHITE_PEN; i <= NULL_PEN; ++i)
        if (stockPen(i).get() == o) return i;
    for (int i = OEM_FIXED_FONT; i <= DEFAULT_GUI_FONT; ++i)
        if (stockFont(i).get() == o) return i;
    return -1;
}

// The DC pen is one object whose colour lives in the DC, so the colour joins the key. Red and then
// blue give two keys, and thus two recorded pens.
ObjKey penKey(const Dc& dc)
{
    const Pen* p = dc.s.pen.get();
    return ObjKey{p, p && p->dcPen ? dc.s.dcPen : 0};
}

ObjKey brushKey(const Dc& dc)
{
    const Brush* b = dc.s.brush.get();
    return ObjKey{b, b && b->dcBrush ? dc.s.dcBrush : 0};
}

// ---- the recorder ---------------------------------------------------------------------------
bool Recorder::inUse(int slot) const
{
    for (const ObjKey* k : {&played_.pen, &played_.brush, &played_.font}) {
        const auto i = static_cast<size_t>(slot - firstSlot_);
        if (i < slots_.size() && slots_[i].used && slots_[i].key == *k) return true;
    }
    // Objects selected in a saved state come back with RestoreDC.
    for (const Played& p : saved_)
        for (const ObjKey* k : {&p.pen, &p.brush, &p.font}) {
            const auto i = static_cast<size_t>(slot - firstSlot_);
            if (i < slots_.size() && slots_[i].used && slots_[i].key == *k) return true;
        }
    return false;
}

void Recorder::purge()
{
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        // Reserved slots hold no object reference and would look expired, so they are passed over;
        // releaseSlot() frees them.
        if (!s.used || s.reserved || !s.obj.expired()) continue;
        const int slot = firstSlot_ + static_cast<int>(i);
        if (inUse(slot)) continue;
        emitDelete(slot);
        s = Slot{};
    }
}

// Returns the slot of an object, emitting its creation when no slot holds it yet. A key match
// alone is not enough, so the weak reference must also lead to the same object.
int Recorder::slotOf(Dc& dc, Kind kind, const ObjectPtr& obj, const ObjKey& key)
{
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        if (!s.used || s.reserved || !(s.key == key)) continue;
        // The same address may hold a new object once the old one is gone.
        if (s.obj.lock() == obj) return firstSlot_ + static_cast<int>(i);
        const int stale = firstSlot_ + static_cast<int>(i);
        if (!inUse(stale)) {
            emitDelete(stale);
            s = Slot{};
        } else {
            s.key = ObjKey{}; // keeps its slot, no longer found by the key
        }
    }
    // Takes the lowest free entry, so deleted numbers are reused. With entries 0 and 2 taken,
    // entry 1 is filled and the result is firstSlot_ + 1; the table grows only when it is full.
    size_t i = 0;
    while (i < slots_.size() && slots_[i].used) ++i;
    if (i == slots_.size()) slots_.emplace_back();
    slots_[i] = Slot{obj, key, kind, true};
    const int slot = firstSlot_ + static_cast<int>(i);
    emitCreate(slot, dc, kind, key);
    return slot;
}

void Recorder::selectObject(Dc& dc, Kind kind, const ObjectPtr& obj, const ObjKey& key, ObjKey& played)
{
    if (!obj || played == key) return;
    // Formats that can name stock objects by number need no slot for them; the others get the
    // stock object created like an ordinary one.
    const int stock = stockByIndex() ? stockIndexOf(obj.get()) : -1;
    if (stock >= 0) {
        emitSelect(-1, stock);
    } else {
        emitSelect(slotOf(dc, kind, obj, key), -1);
    }
    played = key;
}

// Takes a slot without emitting a creation, so that part is left to the caller. The flag keeps the
// slot from being found by key or purged until releaseSlot().
int Recorder::reserveSlot()
{
    size_t i = 0;
    while (i < slots_.size() && slots_[i].used) ++i;
    if (i == slots_.size()) slots_.emplace_back();
    slots_[i] = Slot{};
    slots_[i].used = slots_[i].reserved = true;
    return firstSlot_ + static_cast<int>(i);
}

void Recorder::releaseSlot(int slot)
{
    const auto i = static_cast<size_t>(slot - firstSlot_);
    if (i >= slots_.size() || !slots_[i].reserved) return;
    emitDelete(slot);
    slots_[i] = Slot{};
}

// Gives the number by which a record can name a brush without selecting it, so played_ stays as it
// is. The brush must not be null, as its fields are read here.
uint32_t Recorder::brushHandle(Dc& dc, const std::shared_ptr<Brush>& brush)
{
    const int stock = stockByIndex() ? stockIndexOf(brush.get()) : -1;
    if (stock >= 0) return ENHMETA_STOCK_OBJECT | static_cast<uint32_t>(stock);
    ObjKey key{brush.get(), brush->dcBrush ? dc.s.dcBrush : 0};
    return static_cast<uint32_t>(slotOf(dc, Kind::Brush, brush, key));
}

// Selects a brush other than the DC's own for one operation. played_.brush then names it, so the
// next sync() sees a difference and selects the DC's brush again.
void Recorder::selectTemporary(Dc& dc, const std::shared_ptr<Brush>& brush)
{
    ObjKey key{brush.get(), brush && brush->dcBrush ? dc.s.dcBrush : 0};
    selectObject(dc, Kind::Brush, brush, key, played_.brush);
}

void Recorder::syncMapping(Dc& dc)
{
    const DcState& s = dc.s;
    Played& p = played_;
    if (p.mapMode != s.mapMode) {
        emitAttr(Attr::MapMode, dc);
        p.mapMode = s.mapMode;
        p.winExt = s.winExt;
        p.vpExt = s.vpExt;
    }
    // Extents can be chosen freely in these two modes alone; the others fix them, so a difference
    // there needs no record.
    if (s.mapMode == MM_ISOTROPIC || s.mapMode == MM_ANISOTROPIC) {
        if (p.winExt.cx != s.winExt.cx || p.winExt.cy != s.winExt.cy) {
            emitAttr(Attr::WindowExt, dc);
            p.winExt = s.winExt;
        }
        if (p.vpExt.cx != s.vpExt.cx || p.vpExt.cy != s.vpExt.cy) {
            emitAttr(Attr::ViewportExt, dc);
            p.vpExt = s.vpExt;
        }
    }
    if (p.winOrg.x != s.winOrg.x || p.winOrg.y != s.winOrg.y) {
        emitAttr(Attr::WindowOrg, dc);
        p.winOrg = s.winOrg;
    }
    if (p.vpOrg.x != s.vpOrg.x || p.vpOrg.y != s.vpOrg.y) {
        emitAttr(Attr::ViewportOrg, dc);
        p.vpOrg = s.vpOrg;
    }
}

// Brings the player's state up to the DC's before a drawing record. Each value is stored in
// played_ once its record is emitted, so a second call with an unchanged DC emits none of them
// again.
void Recorder::sync(Dc& dc, bool needPos)
{
    const DcState& s = dc.s;
    Played& p = played_;
    syncMapping(dc);
    auto value = [&](auto& played, auto now, Attr a) {
        if (played != now) {
            emitAttr(a, dc);
            played = now;
        }
    };
    value(p.bk, s.bk, Attr::BkColor);
    value(p.text, s.text, Attr::TextColor);
    value(p.bkMode, s.bkMode, Attr::BkMode);
    value(p.rop2, s.rop2, Attr::Rop2);
    value(p.polyFill, s.polyFill, Attr::PolyFill);
    value(p.stretchMode, s.stretchMode, Attr::StretchMode);
    value(p.textAlign, s.textAlign, Attr::TextAlign);
    value(p.charExtra, s.charExtra, Attr::CharExtra);
    if (p.brushOrg.x != s.brushOrg.x || p.brushOrg.y != s.brushOrg.y) {
        emitAttr(Attr::BrushOrg, dc);
        p.brushOrg = s.brushOrg;
    }
    if (!std::equal(p.world, p.world + 6, s.world)) {
        emitAttr(Attr::World, dc);
        std::copy(s.world, s.world + 6, p.world);
    }
    if (hasMiter() && p.miter != s.miter) {
        emitMiter(s.miter);
        p.miter = s.miter;
    }
    selectObject(dc, Kind::Pen, s.pen, penKey(dc), p.pen);
    selectObject(dc, Kind::Brush, s.brush, brushKey(dc), p.brush);
    // A DC without a font is recorded with the system font.
    ObjectPtr font = s.font ? s.font : std::static_pointer_cast<Object>(stockFont(SYSTEM_FONT));
    selectObject(dc, Kind::Font, font, ObjKey{font.get(), 0}, p.font);
    // Purging follows the selections, so an object just replaced no longer counts as selected and
    // its slot can be freed at once.
    purge();
    // Moved only for records that start at the current position, and also when the player's
    // position is not known.
    if (needPos && (!p.posKnown || p.pos.x != s.pos.x || p.pos.y != s.pos.y)) {
        emitAttr(Attr::MoveTo, dc);
        positionNow(s.pos);
    }
}

void Recorder::saveDc(Dc&)
{
    saved_.push_back(played_);
}

// Levels count from 1 and are absolute. With three states saved, level 2 brings back saved_[1] and
// leaves one, dropping the third as well. Other values, such as a relative -1, change nothing, so
// the caller must pass the resolved level.
void Recorder::restoreDc(Dc&, int level)
{
    // The record is written by the format; the player's state returns to the
    // saved one.
    if (level >= 1 && static_cast<size_t>(level) <= saved_.size()) {
        played_ = saved_[static_cast<size_t>(level) - 1];
        saved_.resize(static_cast<size_t>(level) - 1);
    }
}

} // namespace kvgdi::meta
