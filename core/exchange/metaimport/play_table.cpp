// The importer's own playback of enhanced-metafile records into its memory
// device, for an enumeration that has no device: the record types it plays
// in a fixed table, each played by a back-end of the record walker. It
// keeps the device in the state the importer reads back (objects, path,
// text colour and alignment, font). A record too short for its call is not
// played.
#include "import_state.h"
#include "play_table.h"

#include "kbl32c.h"
#include "win/codepage.h"

#include <cstring>
#include <string>
#include <vector>

namespace kmf::mfi {

namespace {

// The table entry at the record's index, or null for one outside it (0 is
// the metafile itself).
HGDIOBJ* Entry(HANDLETABLE* table, UINT handles, DWORD index)
{
    // The result is the slot and not the object, so that callers can store into it or clear it;
    // the slot itself may hold null.
    if (!table || index == 0 || index >= handles) return nullptr;
    return &table->objectHandle[index];
}

// The wide face name in the platform's code page, at most 31 bytes, never
// cut inside a character.
void FaceName(const char16_t (&recorded)[32], char* out)
{
    std::u16string face;
    // The recorded name may fill all 32 units without a terminator, so the array's length ends the
    // loop as well.
    for (char16_t c : recorded) {
        if (!c) break;
        face.push_back(c);
    }
    out[0] = 0;
    size_t length = 0;
    for (size_t i = 0; i < face.size(); ++i) {
        char buf[8];
        const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const WCHAR*>(&face[i]), 1, buf, sizeof buf,
                                          nullptr, nullptr);
        // The limit leaves room for the terminator in a 32-byte field. With 30 bytes written, a
        // two-byte character would make 32, so the name stops at 30.
        if (n <= 0 || length + static_cast<size_t>(n) > 31) break;
        std::memcpy(out + length, buf, static_cast<size_t>(n));
        length += static_cast<size_t>(n);
    }
    out[length] = 0;
}

// The record's bitmap rebuilt as a library image.
short BrushImage(const kvmeta::DibBlock& dib)
{
    return mfiRebuildBitmap(*dib.record, dib.infoAt, dib.infoSize, dib.bitsAt, dib.bitsSize);
}

// The own playback: each record the table names played on the memory
// device. A record too short for its call is not played.
class OwnPlayer final : public kvmeta::EmfBackend {
public:
    OwnPlayer(HDC dc, HANDLETABLE* table, UINT handles) : dc_(dc), table_(table), handles_(handles) {}

    bool poly(const kvmeta::EmfPoly& p) override
    {
        using kvmeta::PolyKind;
        const kvmeta::PointSpan& s = p.points;
        if (!whole() || !s.fits()) return true;
        // Polygon and Polyline take a signed count, so a larger one would turn negative; the other
        // three calls take a DWORD.
        const bool counted = p.kind == PolyKind::Polygon || p.kind == PolyKind::Polyline;
        if (counted && s.count > 0x7FFFFFFF) return true;
        // Has to outlive the drawing call, since pts points into it when the record holds 16-bit
        // points.
        std::vector<POINT> widened;
        const POINT* pts = points(s, widened);
        const auto n = static_cast<DWORD>(s.count);
        switch (p.kind) {
        case PolyKind::Bezier: PolyBezier(dc_, pts, n); break;
        case PolyKind::Polygon: Polygon(dc_, pts, static_cast<INT>(n)); break;
        case PolyKind::Polyline: Polyline(dc_, pts, static_cast<INT>(n)); break;
        case PolyKind::BezierTo: PolyBezierTo(dc_, pts, n); break;
        case PolyKind::LineTo: PolylineTo(dc_, pts, n); break;
        }
        return true;
    }
    bool polyPoly(const kvmeta::EmfPolyPoly& p) override
    {
        // The per-line counts and their sum.
        if (!whole() || !p.counts || p.figures > 0x7FFFFFFF) return true;
        std::vector<DWORD> counts(p.figures);
        uint64_t total = 0;
        for (size_t i = 0; i < counts.size(); ++i) total += counts[i] = p.count(i);
        // GDI reads as many points as the counts add up to, so the span is built for the whole sum
        // before it is tested: counts of 3 and 4 need 7 points.
        const kvmeta::PointSpan s = p.points(static_cast<size_t>(total));
        if (!s.fits()) return true;
        std::vector<POINT> widened;
        const POINT* pts = points(s, widened);
        if (p.polygons) {
            // PolyPolygon wants its counts as INT and PolyPolyline as DWORD, hence the copy for
            // polygons only.
            std::vector<INT> ints(counts.begin(), counts.end());
            PolyPolygon(dc_, pts, ints.data(), static_cast<INT>(ints.size()));
        } else {
            PolyPolyline(dc_, pts, counts.data(), static_cast<DWORD>(counts.size()));
        }
        return true;
    }
    // GDI ignores window and viewport extents in the fixed mapping modes, so the effect depends on
    // the mapping mode played before.
    bool windowExt(SIZE e) override
    {
        return run([&] { SetWindowExtEx(dc_, e.cx, e.cy, nullptr); });
    }
    bool windowOrg(POINT p) override
    {
        return run([&] { SetWindowOrgEx(dc_, p.x, p.y, nullptr); });
    }
    bool viewportExt(SIZE e) override
    {
        return run([&] { SetViewportExtEx(dc_, e.cx, e.cy, nullptr); });
    }
    bool viewportOrg(POINT p) override
    {
        return run([&] { SetViewportOrgEx(dc_, p.x, p.y, nullptr); });
    }
    bool brushOrg(POINT p) override
    {
        return run([&] { SetBrushOrgEx(dc_, p.x, p.y, nullptr); });
    }
    bool setPixel(POINT p, COLORREF c) override
    {
        return run([&] { SetPixelV(dc_, p.x, p.y, c); });
    }
    bool mapperFlags(DWORD v) override
    {
        return run([&] { SetMapperFlags(dc_, v); });
    }
    bool mapMode(INT v) override
    {
        return run([&] { SetMapMode(dc_, v); });
    }
    bool bkMode(INT v) override
    {
        return run([&] { SetBkMode(dc_, v); });
    }
    bool polyFillMode(INT v) override
    {
        return run([&] { SetPolyFillMode(dc_, v); });
    }
    bool rop2(INT v) override
    {
        return run([&] { SetROP2(dc_, v); });
    }
    bool stretchBltMode(INT v) override
    {
        return run([&] { SetStretchBltMode(dc_, v); });
    }
    bool textAlign(UINT v) override
    {
        return run([&] { SetTextAlign(dc_, v); });
    }
    bool textColor(COLORREF v) override
    {
        return run([&] { SetTextColor(dc_, v); });
    }
    bool bkColor(COLORREF v) override
    {
        return run([&] { SetBkColor(dc_, v); });
    }
    // Sets the current position, from which the line-to, bezier-to and arc-to calls start and
    // which they move on.
    bool moveTo(POINT p) override
    {
        return run([&] { MoveToEx(dc_, p.x, p.y, nullptr); });
    }
    bool lineTo(POINT p) override
    {
        return run([&] { LineTo(dc_, p.x, p.y); });
    }
    // Each extent is multiplied by its numerator and then divided by its denominator: 100 with 3
    // and 2 becomes 150.
    bool scaleViewportExt(const kvmeta::EmfScale& k) override
    {
        return run([&] { ScaleViewportExtEx(dc_, k.xNum, k.xDenom, k.yNum, k.yDenom, nullptr); });
    }
    bool scaleWindowExt(const kvmeta::EmfScale& k) override
    {
        return run([&] { ScaleWindowExtEx(dc_, k.xNum, k.xDenom, k.yNum, k.yDenom, nullptr); });
    }
    bool saveDC() override
    {
        return run([&] { SaveDC(dc_); });
    }
    // A negative level counts back from the current state, -1 being the last one saved; a positive
    // one names a saved state. States saved after the restored one are lost.
    bool restoreDC(INT level) override
    {
        return run([&] { RestoreDC(dc_, level); });
    }
    bool worldTransform(const XFORM& xf) override
    {
        return run([&] { SetWorldTransform(dc_, &xf); });
    }
    bool modifyWorldTransform(const XFORM& xf, DWORD mode) override
    {
        return run([&] { ModifyWorldTransform(dc_, &xf, mode); });
    }
    bool selectObject(uint32_t index) override
    {
        if (!whole()) return true;
        HGDIOBJ object = nullptr;
        // The top bit marks a stock object and the remaining bits are its number: 0x80000005 gives
        // 5, the null brush. Other indexes refer to the handle table.
        if (index & ENHMETA_STOCK_OBJECT) {
            object = GetStockObject(static_cast<INT>(index & 0x7FFFFFFFu));
        } else if (HGDIOBJ* entry = Entry(table_, handles_, index)) {
            object = *entry;
        }
        // An index outside the table or an empty slot leaves the current selection alone.
        if (object) SelectObject(dc_, object);
        return true;
    }
    bool createPen(const kvmeta::EmfPen& p) override
    {
        // The slot is looked up only for a whole record, as the index of a short one cannot be
        // relied on. The other create methods do the same.
        HGDIOBJ* entry = whole() ? Entry(table_, handles_, p.index) : nullptr;
        // If GDI cannot make the pen the slot becomes null, and selecting it later does nothing.
        if (entry) *entry = CreatePenIndirect(&p.pen);
        return true;
    }
    bool createBrush(const kvmeta::EmfBrush& p) override
    {
        HGDIOBJ* entry = whole() ? Entry(table_, handles_, p.index) : nullptr;
        if (entry) *entry = CreateBrushIndirect(&p.brush);
        return true;
    }
    // Stock objects have no slot and are left alone. The slot is cleared after the delete, so that
    // a later select or second delete of the same index finds nothing instead of a dead handle.
    bool deleteObject(uint32_t index) override
    {
        if (!whole() || (index & ENHMETA_STOCK_OBJECT)) return true;
        HGDIOBJ* entry = Entry(table_, handles_, index);
        if (!entry || !*entry) return true;
        DeleteObject(*entry);
        *entry = nullptr;
        return true;
    }
    bool angleArc(const kvmeta::EmfAngleArc& a) override
    {
        return run([&] { AngleArc(dc_, a.center.x, a.center.y, a.radius, a.start, a.sweep); });
    }
    bool ellipse(const RECT& b) override
    {
        return run([&] { Ellipse(dc_, b.left, b.top, b.right, b.bottom); });
    }
    bool rectangle(const RECT& b) override
    {
        return run([&] { Rectangle(dc_, b.left, b.top, b.right, b.bottom); });
    }
    bool roundRect(const RECT& b, SIZE k) override
    {
        return run([&] { RoundRect(dc_, b.left, b.top, b.right, b.bottom, k.cx, k.cy); });
    }
    bool arc(const kvmeta::EmfArc& a) override
    {
        using kvmeta::ArcKind;
        // The four GDI calls share one signature, so a single pointer can stand for them. Any kind
        // other than the first three becomes ArcTo, which also draws a line from the current
        // position and moves it.
        auto* call = a.kind == ArcKind::Arc     ? Arc
                     : a.kind == ArcKind::Chord ? Chord
                     : a.kind == ArcKind::Pie   ? Pie
                                                : ArcTo;
        return run([&] {
            call(dc_, a.box.left, a.box.top, a.box.right, a.box.bottom, a.start.x, a.start.y, a.end.x, a.end.y);
        });
    }
    bool polyDraw(const kvmeta::EmfPolyDraw& p) override
    {
        const kvmeta::PointSpan& s = p.points;
        // PolyDraw takes a signed count too, so the limit is the same as for polygons.
        if (!whole() || s.count > 0x7FFFFFFF || !s.fits()) return true;
        std::vector<POINT> widened;
        const POINT* pts = points(s, widened);
        if (p.types) PolyDraw(dc_, pts, p.types, static_cast<INT>(s.count));
        return true;
    }
    bool arcDirection(INT v) override
    {
        return run([&] { SetArcDirection(dc_, v); });
    }
    bool miterLimit(uint32_t v) override
    {
        // The recorded limit is read as a whole number and not as the bits of a float: 10 becomes
        // 10.0f.
        return run([&] { SetMiterLimit(dc_, static_cast<FLOAT>(static_cast<INT>(v)), nullptr); });
    }
    bool path(kvmeta::PathOp op) override
    {
        // Played without the whole() test, as path records have no fields beyond the record
        // header.
        kvmeta::playPathOp(dc_, op);
        return true;
    }
    bool selectClipPath(INT mode) override
    {
        return run([&] { SelectClipPath(dc_, mode); });
    }
    bool createFont(const kvmeta::EmfFont& f) override;
    bool text(const kvmeta::EmfText& t) override;
    bool createDibBrush(const kvmeta::EmfDibBrush& p) override;
    bool extCreatePen(const kvmeta::EmfExtPen& p) override
    {
        HGDIOBJ* entry = whole() ? Entry(table_, handles_, p.index) : nullptr;
        if (!entry) return true;
        // A pen without custom dashes passes null, as ExtCreatePen expects for a count of 0. A
        // count whose entries are absent is not played, because GDI would read through the null
        // pointer.
        const auto* entries = p.count ? reinterpret_cast<const DWORD*>(p.entries) : nullptr;
        if (p.count && !entries) return true;
        *entry = ExtCreatePen(p.style, p.width, &p.brush, p.count, entries);
        return true;
    }

private:
    // The common gate for calls that need only the fixed fields: a short record skips the call.
    // The result is true either way, so it does not tell whether anything was played.
    template <class F>
    bool run(F play)
    {
        if (whole()) play();
        return true;
    }
    // 32-bit points as the record holds them; 16-bit ones widened.
    static const POINT* points(const kvmeta::PointSpan& s, std::vector<POINT>& widened)
    {
        // Points straight into the record, without a copy, so the result is good only while the
        // record is. The other case is good only while the caller's vector lives and is not
        // changed.
        if (!s.small) return reinterpret_cast<const POINT*>(s.data);
        widened = s.widened();
        return widened.data();
    }

    // The handles are borrowed: PlayRow builds a player for each record, and nothing is released
    // when it goes. Objects made for the table therefore outlive the player in their slots.
    HDC dc_;
    HANDLETABLE* table_;
    UINT handles_;
};

bool OwnPlayer::createFont(const kvmeta::EmfFont& f)
{
    HGDIOBJ* entry = whole() ? Entry(table_, handles_, f.index) : nullptr;
    if (!entry) return true;
    // A copy is filled because the record's font is constant and its face name comes apart from
    // it, in wide characters.
    LOGFONTA lf = f.font;
    FaceName(f.face, lf.lfFaceName);
    *entry = CreateFontIndirectA(&lf);
    return true;
}

bool OwnPlayer::text(const kvmeta::EmfText& t)
{
    // A count without characters is not played; an empty text is, since its options can still ask
    // for the rectangle to be filled.
    if (!whole() || (t.count && !t.chars)) return true;
    const auto* chars = reinterpret_cast<const char*>(t.chars);
    const auto* dx = reinterpret_cast<const INT*>(t.dx);
    // Byte text goes to the device as recorded, advances included, because here they match the
    // bytes one for one.
    if (!t.wide) {
        ExtTextOutA(dc_, t.x, t.y, t.options, &t.rect, chars, t.count, dx);
        return true;
    }
    // Keeps the count within a positive int, which the code page conversion takes as its length.
    if (t.count > 0x1FFFFFFF) return true;
    std::u16string wide(t.count, u'\0');
    // Copying the bytes gives properly aligned 16-bit units, whatever the position of the text in
    // the record.
    if (t.count) std::memcpy(wide.data(), t.chars, 2ull * t.count);
    std::string bytes;
    if (t.count) {
        // The first call only measures. With the length given, no terminator is counted: three
        // characters, one of them taking two bytes, give 4.
        const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const WCHAR*>(wide.data()),
                                          static_cast<int>(t.count), nullptr, 0, nullptr, nullptr);
        // If the conversion fails the text stays empty, and the call below still runs with a count
        // of 0, so an opaque rectangle is drawn.
        if (n > 0) {
            bytes.resize(static_cast<size_t>(n));
            WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const WCHAR*>(wide.data()), static_cast<int>(t.count),
                                bytes.data(), n, nullptr, nullptr);
        }
    }
    // The advances count characters, the converted text bytes: the device's
    // own advances are taken.
    ExtTextOutA(dc_, t.x, t.y, t.options & ~static_cast<UINT>(ETO_PDY), &t.rect, bytes.data(),
                static_cast<UINT>(bytes.size()), nullptr);
    return true;
}

bool OwnPlayer::createDibBrush(const kvmeta::EmfDibBrush& p)
{
    HGDIOBJ* entry = whole() ? Entry(table_, handles_, p.index) : nullptr;
    if (!entry) return true;
    const short image = BrushImage(p.dib);
    // A bitmap that cannot be rebuilt leaves the slot as it was. From here on the image belongs to
    // this method, and both branches below have to delete it.
    if (!image) return true;
    if (p.mono) {
        // A pattern brush keeps its own copy of the bitmap, so the image can go right after. A
        // monochrome pattern takes its colours from the device's text and background colours when
        // it is used.
        if (HBITMAP bitmap = KBLGetBitmap(image)) *entry = CreatePatternBrush(bitmap);
        KBLDeleteImage(image);
        return true;
    }
    const BITMAPINFO* info = KBLGetBitmapInfoHeader(image);
    const BYTE* bits = KBLGetBits(image);
    if (info && bits) {
        const int bpp = KBLbpp(image);
        // Up to 8 bits per pixel a full colour table of four-byte entries follows the header: 8
        // bytes for 1 bit, 64 for 4 and 1024 for 8. Deeper images count none.
        const size_t table = bpp <= 8 ? (size_t{1} << bpp) * 4 : 0;
        const size_t head = sizeof(BITMAPINFOHEADER) + table;
        // CreateDIBPatternBrushPt takes a packed bitmap, with header, colour table and bits in one
        // block, whereas the library gives the bits by a pointer of their own. At 8 bits per pixel
        // the bits start at 40 + 1024 = 1064.
        std::vector<BYTE> packed(head + KBLSizeImage(image));
        std::memcpy(packed.data(), info, head);
        std::memcpy(packed.data() + head, bits, KBLSizeImage(image));
        *entry = CreateDIBPatternBrushPt(packed.data(), p.dib.usage);
    }
    KBLDeleteImage(image);
    return true;
}

// Every row's player: the record handed to the walker with the own playback.
INT PlayRow(HDC device, HANDLETABLE* table, const kvmeta::Record& r, UINT handles)
{
    // One player serves one record; what lasts between records is kept in the device and the
    // handle table.
    OwnPlayer player(device, table, handles);
    kvmeta::walkEmfRecord(r, player);
    return 0;
}

} // namespace

// A const at namespace scope is private to its source by default; this declaration comes first to
// give the table external linkage.
extern const MfiPlayRow mfiPlayTable[kPlayRows];
// The rows have to stand in the order of kPlayTypes, with the null row last. A new record type
// needs its row here, its place in that list and a larger kPlayRows, and a method in OwnPlayer if
// it is to do anything of its own.
constexpr MfiPlayRow mfiPlayTable[kPlayRows] = {
    {EMR_POLYBEZIER, &PlayRow},
    {EMR_POLYGON, &PlayRow},
    {EMR_POLYLINE, &PlayRow},
    {EMR_POLYBEZIERTO, &PlayRow},
    {EMR_POLYLINETO, &PlayRow},
    {EMR_POLYPOLYLINE, &PlayRow},
    {EMR_POLYPOLYGON, &PlayRow},
    {EMR_SETWINDOWEXTEX, &PlayRow},
    {EMR_SETWINDOWORGEX, &PlayRow},
    {EMR_SETVIEWPORTEXTEX, &PlayRow},
    {EMR_SETVIEWPORTORGEX, &PlayRow},
    {EMR_SETBRUSHORGEX, &PlayRow},
    {EMR_EOF, &PlayRow},
    {EMR_SETPIXELV, &PlayRow},
    {EMR_SETMAPPERFLAGS, &PlayRow},
    {EMR_SETMAPMODE, &PlayRow},
    {EMR_SETBKMODE, &PlayRow},
    {EMR_SETPOLYFILLMODE, &PlayRow},
    {EMR_SETROP2, &PlayRow},
    {EMR_SETSTRETCHBLTMODE, &PlayRow},
    {EMR_SETTEXTALIGN, &PlayRow},
    {EMR_SETTEXTCOLOR, &PlayRow},
    {EMR_SETBKCOLOR, &PlayRow},
    {EMR_MOVETOEX, &PlayRow},
    {EMR_SCALEVIEWPORTEXTEX, &PlayRow},
    {EMR_SCALEWINDOWEXTEX, &PlayRow},
    {EMR_SAVEDC, &PlayRow},
    {EMR_RESTOREDC, &PlayRow},
    {EMR_SETWORLDTRANSFORM, &PlayRow},
    {EMR_MODIFYWORLDTRANSFORM, &PlayRow},
    {EMR_SELECTOBJECT, &PlayRow},
    {EMR_CREATEPEN, &PlayRow},
    {EMR_CREATEBRUSHINDIRECT, &PlayRow},
    {EMR_DELETEOBJECT, &PlayRow},
    {EMR_ANGLEARC, &PlayRow},
    {EMR_ELLIPSE, &PlayRow},
    {EMR_RECTANGLE, &PlayRow},
    {EMR_ROUNDRECT, &PlayRow},
    {EMR_ARC, &PlayRow},
    {EMR_CHORD, &PlayRow},
    {EMR_PIE, &PlayRow},
    {EMR_LINETO, &PlayRow},
    {EMR_ARCTO, &PlayRow},
    {EMR_POLYDRAW, &PlayRow},
    {EMR_SETARCDIRECTION, &PlayRow},
    {EMR_SETMITERLIMIT, &PlayRow},
    {EMR_BEGINPATH, &PlayRow},
    {EMR_ENDPATH, &PlayRow},
    {EMR_CLOSEFIGURE, &PlayRow},
    {EMR_FILLPATH, &PlayRow},
    {EMR_STROKEANDFILLPATH, &PlayRow},
    {EMR_STROKEPATH, &PlayRow},
    {EMR_FLATTENPATH, &PlayRow},
    {EMR_WIDENPATH, &PlayRow},
    {EMR_SELECTCLIPPATH, &PlayRow},
    {EMR_ABORTPATH, &PlayRow},
    {EMR_EXTCREATEFONTINDIRECTW, &PlayRow},
    {EMR_EXTTEXTOUTA, &PlayRow},
    {EMR_EXTTEXTOUTW, &PlayRow},
    {EMR_POLYBEZIER16, &PlayRow},
    {EMR_POLYGON16, &PlayRow},
    {EMR_POLYLINE16, &PlayRow},
    {EMR_POLYBEZIERTO16, &PlayRow},
    {EMR_POLYLINETO16, &PlayRow},
    {EMR_POLYPOLYLINE16, &PlayRow},
    {EMR_POLYPOLYGON16, &PlayRow},
    {EMR_POLYDRAW16, &PlayRow},
    {EMR_CREATEMONOBRUSH, &PlayRow},
    {EMR_CREATEDIBPATTERNBRUSHPT, &PlayRow},
    {EMR_EXTCREATEPEN, &PlayRow},
    {kPlayEnd, nullptr},
};

namespace {
constexpr bool RowsInOrder()
{
    // The closing row is compared as well, so the type list has to end with kPlayEnd too.
    for (int i = 0; i < kPlayRows; ++i)
        if (mfiPlayTable[i].type != kPlayTypes[i]) return false;
    return mfiPlayTable[kPlayRows - 1].player == nullptr;
}
// Checked while compiling, so a row that is missing, doubled or out of place stops the build
// instead of playing nothing at run time.
static_assert(RowsInOrder(), "the play table follows its type list");
} // namespace

// Finds the row by a plain search and hands it the record. The result is 1 whether the record was
// played, unknown or empty, so a caller cannot learn from it what happened.
INT mfiPlayRecord(HDC device, HANDLETABLE* table, const ENHMETARECORD* record, UINT handles)
{
    const kvmeta::Record r = kvmeta::Record::ofEnh(record);
    if (r.size() == 0) return 1;
    for (int i = 0; i < kPlayRows; ++i) {
        if (mfiPlayTable[i].type != r.type()) continue;
        // The closing row has no player, so a record that carried its type would match it and
        // still not be played.
        if (mfiPlayTable[i].player) mfiPlayTable[i].player(device, table, r, handles);
        break;
    }
    return 1;
}

} // namespace kmf::mfi
