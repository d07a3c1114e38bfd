// The importer's own playback of enhanced-metafile records into its memory
// device, for an enumeration that has no device: one player per recorded
// GDI call, found in a fixed table. It keeps the device in the state the
// importer reads back (objects, path, text colour and alignment, font).
// Every field a player passes on is checked against the record first; a
// record too short for its call is not played.
#include "import_state.h"
#include "play_table.h"

#include "kbl32c.h"
#include "win/codepage.h"

#include <cstring>
#include <string>
#include <vector>

namespace kmf::mfi {

namespace {

using R = const kvmeta::Record&;

const POINT* Points(R r, size_t at, size_t count)
{
    return reinterpret_cast<const POINT*>(r.span(at, count, sizeof(POINT)));
}

// Signed 16-bit points widened on the heap.
bool Widen(R r, size_t at, size_t count, std::vector<POINT>& out)
{
    if (!r.span(at, count, 4)) return false;
    out.resize(count);
    for (size_t i = 0; i < count; ++i) out[i] = POINT{r.i16(at + 4 * i), r.i16(at + 4 * i + 2)};
    return true;
}

template <BOOL(WINAPI* Call)(HDC, const POINT*, DWORD)>
INT PolyD(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (!r.has(24, 4)) return 0;
    const DWORD n = r.u32(24);
    if (const POINT* p = Points(r, 28, n)) Call(dc, p, n);
    return 0;
}

template <BOOL(WINAPI* Call)(HDC, const POINT*, INT)>
INT PolyI(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (!r.has(24, 4)) return 0;
    const DWORD n = r.u32(24);
    if (n > 0x7FFFFFFF) return 0;
    if (const POINT* p = Points(r, 28, n)) Call(dc, p, static_cast<INT>(n));
    return 0;
}

template <BOOL(WINAPI* Call)(HDC, const POINT*, DWORD)>
INT Poly16D(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (!r.has(24, 4)) return 0;
    std::vector<POINT> pts;
    if (Widen(r, 28, r.u32(24), pts)) Call(dc, pts.data(), static_cast<DWORD>(pts.size()));
    return 0;
}

template <BOOL(WINAPI* Call)(HDC, const POINT*, INT)>
INT Poly16I(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (!r.has(24, 4) || r.u32(24) > 0x7FFFFFFF) return 0;
    std::vector<POINT> pts;
    if (Widen(r, 28, r.u32(24), pts)) Call(dc, pts.data(), static_cast<INT>(pts.size()));
    return 0;
}

// The per-line counts at 32 and their sum, or false when they do not fit.
bool LineCounts(R r, std::vector<DWORD>& counts, uint64_t* total)
{
    if (!r.has(24, 8)) return false;
    const DWORD n = r.u32(24);
    if (!r.span(32, n, 4) || n > 0x7FFFFFFF) return false;
    counts.resize(n);
    *total = 0;
    for (DWORD i = 0; i < n; ++i) *total += counts[i] = r.u32(32 + 4 * i);
    return true;
}

template <bool Small, bool Polygons>
INT PolyPoly(HDC dc, HANDLETABLE*, R r, UINT)
{
    std::vector<DWORD> counts;
    uint64_t total = 0;
    if (!LineCounts(r, counts, &total)) return 0;
    const size_t at = 32 + 4 * counts.size();
    std::vector<POINT> widened;
    const POINT* pts = nullptr;
    if (Small) {
        if (!Widen(r, at, total, widened)) return 0;
        pts = widened.data();
    } else {
        pts = Points(r, at, total);
        if (!pts) return 0;
    }
    if (Polygons) {
        std::vector<INT> ints(counts.begin(), counts.end());
        PolyPolygon(dc, pts, ints.data(), static_cast<INT>(ints.size()));
    } else {
        PolyPolyline(dc, pts, counts.data(), static_cast<DWORD>(counts.size()));
    }
    return 0;
}

template <BOOL(WINAPI* Call)(HDC, INT, INT, LPSIZE)>
INT Extent(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 8)) Call(dc, r.i32(8), r.i32(12), nullptr);
    return 0;
}

template <BOOL(WINAPI* Call)(HDC, INT, INT, LPPOINT)>
INT Origin(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 8)) Call(dc, r.i32(8), r.i32(12), nullptr);
    return 0;
}

template <class T, T(WINAPI* Call)(HDC, INT)>
INT ValueI(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 4)) Call(dc, r.i32(8));
    return 0;
}

template <class T, T(WINAPI* Call)(HDC, UINT)>
INT ValueU(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 4)) Call(dc, r.u32(8));
    return 0;
}

template <class T, T(WINAPI* Call)(HDC, COLORREF)>
INT Colour(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 4)) Call(dc, r.u32(8));
    return 0;
}

template <BOOL(WINAPI* Call)(HDC)>
INT Bare(HDC dc, HANDLETABLE*, R, UINT)
{
    Call(dc);
    return 0;
}

INT Nothing(HDC, HANDLETABLE*, R, UINT)
{
    return 0;
}

INT PixelV(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 12)) SetPixelV(dc, r.i32(8), r.i32(12), r.u32(16));
    return 0;
}

INT MapperFlags(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 4)) SetMapperFlags(dc, r.u32(8));
    return 0;
}

INT MoveTo(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 8)) MoveToEx(dc, r.i32(8), r.i32(12), nullptr);
    return 0;
}

INT Line(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 8)) LineTo(dc, r.i32(8), r.i32(12));
    return 0;
}

template <BOOL(WINAPI* Call)(HDC, INT, INT, INT, INT, LPSIZE)>
INT ScaleExtent(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 16)) Call(dc, r.i32(8), r.i32(12), r.i32(16), r.i32(20), nullptr);
    return 0;
}

INT Restore(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 4)) RestoreDC(dc, r.i32(8));
    return 0;
}

INT Save(HDC dc, HANDLETABLE*, R, UINT)
{
    SaveDC(dc);
    return 0;
}

bool Transform(R r, XFORM& xf)
{
    if (!r.has(8, 24)) return false;
    xf = XFORM{r.f32(8), r.f32(12), r.f32(16), r.f32(20), r.f32(24), r.f32(28)};
    return true;
}

INT WorldSet(HDC dc, HANDLETABLE*, R r, UINT)
{
    XFORM xf;
    if (Transform(r, xf)) SetWorldTransform(dc, &xf);
    return 0;
}

INT WorldModify(HDC dc, HANDLETABLE*, R r, UINT)
{
    XFORM xf;
    if (Transform(r, xf) && r.has(32, 4)) ModifyWorldTransform(dc, &xf, r.u32(32));
    return 0;
}

// The table entry at the record's index, or null for one outside it (0 is
// the metafile itself).
HGDIOBJ* Entry(HANDLETABLE* table, UINT handles, DWORD index)
{
    if (!table || index == 0 || index >= handles) return nullptr;
    return &table->objectHandle[index];
}

INT Select(HDC dc, HANDLETABLE* table, R r, UINT handles)
{
    if (!r.has(8, 4)) return 0;
    const DWORD index = r.u32(8);
    HGDIOBJ object = nullptr;
    if (index & ENHMETA_STOCK_OBJECT) {
        object = GetStockObject(static_cast<INT>(index & 0x7FFFFFFFu));
    } else if (HGDIOBJ* entry = Entry(table, handles, index)) {
        object = *entry;
    }
    if (object) SelectObject(dc, object);
    return 0;
}

INT CreatePenRecord(HDC, HANDLETABLE* table, R r, UINT handles)
{
    if (!r.has(8, 20)) return 0;
    HGDIOBJ* entry = Entry(table, handles, r.u32(8));
    if (!entry) return 0;
    const LOGPEN lp{r.u32(12), POINT{r.i32(16), r.i32(20)}, r.u32(24)};
    *entry = CreatePenIndirect(&lp);
    return 0;
}

INT CreateBrushRecord(HDC, HANDLETABLE* table, R r, UINT handles)
{
    if (!r.has(8, 16)) return 0;
    HGDIOBJ* entry = Entry(table, handles, r.u32(8));
    if (!entry) return 0;
    const LOGBRUSH lb{r.u32(12), r.u32(16), r.u32(20)};
    *entry = CreateBrushIndirect(&lb);
    return 0;
}

INT DeleteRecord(HDC, HANDLETABLE* table, R r, UINT handles)
{
    if (!r.has(8, 4)) return 0;
    const DWORD index = r.u32(8);
    if (index & ENHMETA_STOCK_OBJECT) return 0;
    HGDIOBJ* entry = Entry(table, handles, index);
    if (!entry || !*entry) return 0;
    DeleteObject(*entry);
    *entry = nullptr;
    return 0;
}

INT AngleArcRecord(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 20)) AngleArc(dc, r.i32(8), r.i32(12), r.u32(16), r.f32(20), r.f32(24));
    return 0;
}

template <BOOL(WINAPI* Call)(HDC, INT, INT, INT, INT)>
INT Box(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 16)) Call(dc, r.i32(8), r.i32(12), r.i32(16), r.i32(20));
    return 0;
}

INT RoundBox(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 24)) RoundRect(dc, r.i32(8), r.i32(12), r.i32(16), r.i32(20), r.i32(24), r.i32(28));
    return 0;
}

template <BOOL(WINAPI* Call)(HDC, INT, INT, INT, INT, INT, INT, INT, INT)>
INT ArcLike(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 32))
        Call(dc, r.i32(8), r.i32(12), r.i32(16), r.i32(20), r.i32(24), r.i32(28), r.i32(32), r.i32(36));
    return 0;
}

template <bool Small>
INT PolyDrawRecord(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (!r.has(24, 4)) return 0;
    const DWORD n = r.u32(24);
    if (n > 0x7FFFFFFF) return 0;
    std::vector<POINT> widened;
    const POINT* pts = nullptr;
    size_t typesAt = 0;
    if (Small) {
        if (!Widen(r, 28, n, widened)) return 0;
        pts = widened.data();
        typesAt = 28 + 4ull * n;
    } else {
        pts = Points(r, 28, n);
        if (!pts) return 0;
        typesAt = 28 + 8ull * n;
    }
    const uint8_t* types = r.span(typesAt, n, 1);
    if (types) PolyDraw(dc, pts, types, static_cast<INT>(n));
    return 0;
}

INT MiterLimit(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 4)) SetMiterLimit(dc, static_cast<FLOAT>(r.i32(8)), nullptr);
    return 0;
}

INT ClipPathRecord(HDC dc, HANDLETABLE*, R r, UINT)
{
    if (r.has(8, 4)) SelectClipPath(dc, r.i32(8));
    return 0;
}

// The wide face name in the platform's code page, at most 31 bytes, never
// cut inside a character.
void FaceName(R r, char* out)
{
    std::u16string face;
    for (size_t i = 0; i < 32; ++i) {
        const char16_t c = r.u16(40 + 2 * i);
        if (!c) break;
        face.push_back(c);
    }
    out[0] = 0;
    size_t length = 0;
    for (size_t i = 0; i < face.size(); ++i) {
        char buf[8];
        const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const WCHAR*>(&face[i]), 1, buf, sizeof buf,
                                          nullptr, nullptr);
        if (n <= 0 || length + static_cast<size_t>(n) > 31) break;
        std::memcpy(out + length, buf, static_cast<size_t>(n));
        length += static_cast<size_t>(n);
    }
    out[length] = 0;
}

INT CreateFontRecord(HDC, HANDLETABLE* table, R r, UINT handles)
{
    if (!r.has(8, 4 + 92)) return 0;
    HGDIOBJ* entry = Entry(table, handles, r.u32(8));
    if (!entry) return 0;
    LOGFONTA lf{};
    lf.lfHeight = r.i32(12);
    lf.lfWidth = r.i32(16);
    lf.lfEscapement = r.i32(20);
    lf.lfOrientation = r.i32(24);
    lf.lfWeight = r.i32(28);
    lf.lfItalic = r.u8(32);
    lf.lfUnderline = r.u8(33);
    lf.lfStrikeOut = r.u8(34);
    lf.lfCharSet = r.u8(35);
    lf.lfOutPrecision = r.u8(36);
    lf.lfClipPrecision = r.u8(37);
    lf.lfQuality = r.u8(38);
    lf.lfPitchAndFamily = r.u8(39);
    FaceName(r, lf.lfFaceName);
    *entry = CreateFontIndirectA(&lf);
    return 0;
}

// The options, rectangle and advances of a text record.
struct TextFields {
    INT x, y;
    UINT options;
    RECT rect;
    DWORD count;
    DWORD stringAt;
    const INT* dx;
};

bool ReadText(R r, size_t unit, TextFields& t)
{
    if (!r.has(36, 40)) return false;
    t.x = r.i32(36);
    t.y = r.i32(40);
    t.count = r.u32(44);
    t.stringAt = r.u32(48);
    t.options = r.u32(52);
    t.rect = RECT{r.i32(56), r.i32(60), r.i32(64), r.i32(68)};
    if (t.count && !r.span(t.stringAt, t.count, unit)) return false;
    const DWORD dxAt = r.u32(72);
    const size_t perChar = (t.options & ETO_PDY) ? 2 : 1;
    t.dx = dxAt ? reinterpret_cast<const INT*>(r.span(dxAt, static_cast<size_t>(t.count) * perChar, 4)) : nullptr;
    return true;
}

INT TextA(HDC dc, HANDLETABLE*, R r, UINT)
{
    TextFields t{};
    if (!ReadText(r, 1, t)) return 0;
    ExtTextOutA(dc, t.x, t.y, t.options, &t.rect, reinterpret_cast<const char*>(r.data() + t.stringAt), t.count, t.dx);
    return 0;
}

INT TextW(HDC dc, HANDLETABLE*, R r, UINT)
{
    TextFields t{};
    if (!ReadText(r, 2, t) || t.count > 0x1FFFFFFF) return 0;
    std::u16string wide(t.count, u'\0');
    if (t.count) std::memcpy(wide.data(), r.data() + t.stringAt, 2ull * t.count);
    std::string bytes;
    if (t.count) {
        const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const WCHAR*>(wide.data()),
                                          static_cast<int>(t.count), nullptr, 0, nullptr, nullptr);
        if (n > 0) {
            bytes.resize(static_cast<size_t>(n));
            WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const WCHAR*>(wide.data()), static_cast<int>(t.count),
                                bytes.data(), n, nullptr, nullptr);
        }
    }
    // The advances count characters, the converted text bytes: the device's
    // own advances are taken.
    ExtTextOutA(dc, t.x, t.y, t.options & ~static_cast<UINT>(ETO_PDY), &t.rect, bytes.data(),
                static_cast<UINT>(bytes.size()), nullptr);
    return 0;
}

// The record's bitmap (header offset at 16, its size at 20, bits at 24,
// their size at 28) rebuilt as a library image.
short BrushImage(R r)
{
    if (!r.has(16, 16)) return 0;
    return mfiRebuildBitmap(r, r.u32(16), r.u32(20), r.u32(24), r.u32(28));
}

INT MonoBrush(HDC, HANDLETABLE* table, R r, UINT handles)
{
    if (!r.has(8, 4)) return 0;
    HGDIOBJ* entry = Entry(table, handles, r.u32(8));
    if (!entry) return 0;
    const short image = BrushImage(r);
    if (!image) return 0;
    if (HBITMAP bitmap = KBLGetBitmap(image)) *entry = CreatePatternBrush(bitmap);
    KBLDeleteImage(image);
    return 0;
}

INT DibPatternBrush(HDC, HANDLETABLE* table, R r, UINT handles)
{
    if (!r.has(8, 8)) return 0;
    HGDIOBJ* entry = Entry(table, handles, r.u32(8));
    if (!entry) return 0;
    const short image = BrushImage(r);
    if (!image) return 0;
    const BITMAPINFO* info = KBLGetBitmapInfoHeader(image);
    const BYTE* bits = KBLGetBits(image);
    if (info && bits) {
        const int bpp = KBLbpp(image);
        const size_t table = bpp <= 8 ? (size_t{1} << bpp) * 4 : 0;
        const size_t head = sizeof(BITMAPINFOHEADER) + table;
        std::vector<BYTE> packed(head + KBLSizeImage(image));
        std::memcpy(packed.data(), info, head);
        std::memcpy(packed.data() + head, bits, KBLSizeImage(image));
        *entry = CreateDIBPatternBrushPt(packed.data(), r.u32(12));
    }
    KBLDeleteImage(image);
    return 0;
}

INT ExtPen(HDC, HANDLETABLE* table, R r, UINT handles)
{
    if (!r.has(8, 44)) return 0;
    HGDIOBJ* entry = Entry(table, handles, r.u32(8));
    if (!entry) return 0;
    const DWORD count = r.u32(48);
    const auto* entries = count ? reinterpret_cast<const DWORD*>(r.span(52, count, 4)) : nullptr;
    if (count && !entries) return 0;
    const LOGBRUSH lb{r.u32(36), r.u32(40), r.u32(44)};
    *entry = ExtCreatePen(r.u32(28), r.u32(32), &lb, count, entries);
    return 0;
}

} // namespace

extern const MfiPlayRow mfiPlayTable[kPlayRows];
constexpr MfiPlayRow mfiPlayTable[kPlayRows] = {
    {EMR_POLYBEZIER, &PolyD<PolyBezier>},
    {EMR_POLYGON, &PolyI<Polygon>},
    {EMR_POLYLINE, &PolyI<Polyline>},
    {EMR_POLYBEZIERTO, &PolyD<PolyBezierTo>},
    {EMR_POLYLINETO, &PolyD<PolylineTo>},
    {EMR_POLYPOLYLINE, &PolyPoly<false, false>},
    {EMR_POLYPOLYGON, &PolyPoly<false, true>},
    {EMR_SETWINDOWEXTEX, &Extent<SetWindowExtEx>},
    {EMR_SETWINDOWORGEX, &Origin<SetWindowOrgEx>},
    {EMR_SETVIEWPORTEXTEX, &Extent<SetViewportExtEx>},
    {EMR_SETVIEWPORTORGEX, &Origin<SetViewportOrgEx>},
    {EMR_SETBRUSHORGEX, &Origin<SetBrushOrgEx>},
    {EMR_EOF, &Nothing},
    {EMR_SETPIXELV, &PixelV},
    {EMR_SETMAPPERFLAGS, &MapperFlags},
    {EMR_SETMAPMODE, &ValueI<INT, SetMapMode>},
    {EMR_SETBKMODE, &ValueI<INT, SetBkMode>},
    {EMR_SETPOLYFILLMODE, &ValueI<INT, SetPolyFillMode>},
    {EMR_SETROP2, &ValueI<INT, SetROP2>},
    {EMR_SETSTRETCHBLTMODE, &ValueI<INT, SetStretchBltMode>},
    {EMR_SETTEXTALIGN, &ValueU<UINT, SetTextAlign>},
    {EMR_SETTEXTCOLOR, &Colour<COLORREF, SetTextColor>},
    {EMR_SETBKCOLOR, &Colour<COLORREF, SetBkColor>},
    {EMR_MOVETOEX, &MoveTo},
    {EMR_SCALEVIEWPORTEXTEX, &ScaleExtent<ScaleViewportExtEx>},
    {EMR_SCALEWINDOWEXTEX, &ScaleExtent<ScaleWindowExtEx>},
    {EMR_SAVEDC, &Save},
    {EMR_RESTOREDC, &Restore},
    {EMR_SETWORLDTRANSFORM, &WorldSet},
    {EMR_MODIFYWORLDTRANSFORM, &WorldModify},
    {EMR_SELECTOBJECT, &Select},
    {EMR_CREATEPEN, &CreatePenRecord},
    {EMR_CREATEBRUSHINDIRECT, &CreateBrushRecord},
    {EMR_DELETEOBJECT, &DeleteRecord},
    {EMR_ANGLEARC, &AngleArcRecord},
    {EMR_ELLIPSE, &Box<Ellipse>},
    {EMR_RECTANGLE, &Box<Rectangle>},
    {EMR_ROUNDRECT, &RoundBox},
    {EMR_ARC, &ArcLike<Arc>},
    {EMR_CHORD, &ArcLike<Chord>},
    {EMR_PIE, &ArcLike<Pie>},
    {EMR_LINETO, &Line},
    {EMR_ARCTO, &ArcLike<ArcTo>},
    {EMR_POLYDRAW, &PolyDrawRecord<false>},
    {EMR_SETARCDIRECTION, &ValueI<INT, SetArcDirection>},
    {EMR_SETMITERLIMIT, &MiterLimit},
    {EMR_BEGINPATH, &Bare<BeginPath>},
    {EMR_ENDPATH, &Bare<EndPath>},
    {EMR_CLOSEFIGURE, &Bare<CloseFigure>},
    {EMR_FILLPATH, &Bare<FillPath>},
    {EMR_STROKEANDFILLPATH, &Bare<StrokeAndFillPath>},
    {EMR_STROKEPATH, &Bare<StrokePath>},
    {EMR_FLATTENPATH, &Bare<FlattenPath>},
    {EMR_WIDENPATH, &Bare<WidenPath>},
    {EMR_SELECTCLIPPATH, &ClipPathRecord},
    {EMR_ABORTPATH, &Bare<AbortPath>},
    {EMR_EXTCREATEFONTINDIRECTW, &CreateFontRecord},
    {EMR_EXTTEXTOUTA, &TextA},
    {EMR_EXTTEXTOUTW, &TextW},
    {EMR_POLYBEZIER16, &Poly16D<PolyBezier>},
    {EMR_POLYGON16, &Poly16I<Polygon>},
    {EMR_POLYLINE16, &Poly16I<Polyline>},
    {EMR_POLYBEZIERTO16, &Poly16D<PolyBezierTo>},
    {EMR_POLYLINETO16, &Poly16D<PolylineTo>},
    {EMR_POLYPOLYLINE16, &PolyPoly<true, false>},
    {EMR_POLYPOLYGON16, &PolyPoly<true, true>},
    {EMR_POLYDRAW16, &PolyDrawRecord<true>},
    {EMR_CREATEMONOBRUSH, &MonoBrush},
    {EMR_CREATEDIBPATTERNBRUSHPT, &DibPatternBrush},
    {EMR_EXTCREATEPEN, &ExtPen},
    {kPlayEnd, nullptr},
};

namespace {
constexpr bool RowsInOrder()
{
    for (int i = 0; i < kPlayRows; ++i)
        if (mfiPlayTable[i].type != kPlayTypes[i]) return false;
    return mfiPlayTable[kPlayRows - 1].player == nullptr;
}
static_assert(RowsInOrder(), "the play table follows its type list");
} // namespace

INT mfiPlayRecord(HDC device, HANDLETABLE* table, const ENHMETARECORD* record, UINT handles)
{
    const kvmeta::Record r = kvmeta::Record::ofEnh(record);
    if (r.size() == 0) return 1;
    for (int i = 0; i < kPlayRows; ++i) {
        if (mfiPlayTable[i].type != r.type()) continue;
        if (mfiPlayTable[i].player) mfiPlayTable[i].player(device, table, r, handles);
        break;
    }
    return 1;
}

} // namespace kmf::mfi
