// Metafile playback: the records of Windows metafiles and enhanced metafiles
// read through the one reader and turned back into calls on a DC.
#include "coordinates.h"
#include "dc_state.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "mapping.h"
#include "metafile_internal.h"
#include "win/gdi_surface.h"
#include "win/metafile_reader.h"

#include "win/codepage.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kvgdi::meta::play {

using kvmeta::Reader;
using kvmeta::Record;
using kvmeta::wmfDword;
using kvmeta::wmfPoints;

std::vector<POINT> points32(const Record& r, size_t off, size_t n)
{
    std::vector<POINT> v;
    const uint8_t* p = r.span(off, n, 8);
    if (!p || !n) return v;
    v.resize(n);
    std::memcpy(v.data(), p, n * 8);
    return v;
}

std::vector<POINT> points16(const Record& r, size_t off, size_t n)
{
    std::vector<POINT> v;
    if (!r.span(off, n, 4)) return v;
    v.reserve(n);
    for (size_t i = 0; i < n; ++i) v.push_back(POINT{r.i16(off + 4 * i), r.i16(off + 4 * i + 2)});
    return v;
}

// Region data (header and rectangles, right and bottom excluded) at off.
bool regionData(const Record& r, size_t off, size_t len, QRegion& out)
{
    if (!r.has(off, len) || len < 32) return false;
    const uint32_t n = r.u32(off + 8);
    if (n > (len - 32) / 16) return false;
    out = QRegion();
    // Rectangles in band order: a builder would be faster, but records are small.
    std::vector<QRect> rects;
    rects.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = off + 32 + 16 * static_cast<size_t>(i);
        const int l = clampCoord(r.i32(at)), t = clampCoord(r.i32(at + 4));
        const int rr = clampCoord(r.i32(at + 8)), b = clampCoord(r.i32(at + 12));
        if (l < rr && t < b) rects.push_back(QRect(QPoint(l, t), QPoint(rr - 1, b - 1)));
    }
    out.setRects(rects.data(), static_cast<int>(rects.size()));
    return true;
}

HRGN newRegion(const QRegion& r)
{
    auto o = std::make_shared<Region>();
    o->rgn = r;
    addObject(o);
    return reinterpret_cast<HRGN>(o->handle);
}

// A DIB inside a record: its header, colour table and bits, all within the
// record.
struct DibRef {
    const BITMAPINFO* bmi = nullptr;
    const void* bits = nullptr;
    std::vector<uint8_t> header; // aligned copy of the header and colour table
};
bool dibAt(const Record& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits, UINT usage, UINT lines,
           DibRef& out)
{
    const uint8_t* h = r.block(offBmi, cbBmi);
    if (!h || cbBmi < sizeof(BITMAPINFOHEADER) || !r.block(offBits, cbBits)) return false;
    out.header.assign(h, h + cbBmi);
    out.header.resize(std::max<size_t>(cbBmi, sizeof(BITMAPINFO) + 12), 0);
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(out.header.data());
    DibLayout lay;
    if (!dibLayout(bmi, usage, lines, lay) || lay.headerBytes > cbBmi || lay.bitsBytes > cbBits) return false;
    out.bits = r.block(offBits, static_cast<uint32_t>(lay.bitsBytes));
    if (!out.bits) return false;
    out.bmi = bmi;
    return true;
}
// A packed DIB (header, table, bits) at off running to the record's end.
bool packedDibAt(const Record& r, size_t off, UINT usage, DibRef& out)
{
    if (!r.has(off, sizeof(BITMAPINFOHEADER))) return false;
    const auto len = static_cast<uint32_t>(r.size() - off);
    const uint32_t hsize = r.u32(off);
    if (hsize < sizeof(BITMAPINFOHEADER) || hsize > len) return false;
    // The header size with masks and table comes from the layout.
    std::vector<uint8_t> probe(r.data() + off, r.data() + off + std::min<size_t>(len, 1024 + 1024));
    probe.resize(std::max<size_t>(probe.size(), sizeof(BITMAPINFO) + 12), 0);
    DibLayout lay;
    if (!dibLayout(reinterpret_cast<const BITMAPINFO*>(probe.data()), usage, 0, lay) || lay.headerBytes > len)
        return false;
    return dibAt(r, static_cast<uint32_t>(off), static_cast<uint32_t>(lay.headerBytes),
                 static_cast<uint32_t>(off + lay.headerBytes), static_cast<uint32_t>(len - lay.headerBytes), usage, 0,
                 out);
}

// A monochrome pattern brush from a one-bit DIB: the DC's text and
// background colours paint it.
HBRUSH monoBrush(const DibRef& d)
{
    const BITMAPINFOHEADER& h = d.bmi->bmiHeader;
    const int w = h.biWidth, ht = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (h.biBitCount != 1 || w <= 0 || ht <= 0 || static_cast<int64_t>(w) * ht > (1 << 24)) return nullptr;
    HBITMAP bm = CreateBitmap(w, ht, 1, 1, nullptr);
    if (!bm) return nullptr;
    SetDIBits(nullptr, bm, 0, static_cast<UINT>(ht), d.bits, d.bmi, DIB_RGB_COLORS);
    HBRUSH b = CreatePatternBrush(bm);
    DeleteObject(bm);
    return b;
}

LOGFONTA fontFromWide(const Record& r, size_t off)
{
    LOGFONTA lf{};
    lf.lfHeight = r.i32(off);
    lf.lfWidth = r.i32(off + 4);
    lf.lfEscapement = r.i32(off + 8);
    lf.lfOrientation = r.i32(off + 12);
    lf.lfWeight = r.i32(off + 16);
    const uint8_t* bytes = r.span(off + 20, 8, 1);
    if (bytes) std::memcpy(&lf.lfItalic, bytes, 8);
    WCHAR face[LF_FACESIZE + 1] = {};
    for (size_t i = 0; i < LF_FACESIZE && r.has(off + 28 + 2 * i, 2); ++i) face[i] = r.u16(off + 28 + 2 * i);
    face[LF_FACESIZE - 1] = 0;
    // UTF-8, cut to whole characters within the 31 bytes.
    char buf[4 * LF_FACESIZE] = {};
    WideCharToMultiByte(CP_UTF8, 0, face, -1, buf, sizeof buf, nullptr, nullptr);
    size_t n = std::strlen(buf);
    if (n > LF_FACESIZE - 1) {
        n = LF_FACESIZE - 1;
        while (n > 0 && (static_cast<unsigned char>(buf[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(lf.lfFaceName, buf, n);
    return lf;
}

// ---- enhanced metafiles --------------------------------------------------------------
// True when the record holds size bytes; else it is marked damaged.
bool fits(const Record& r, size_t size)
{
    if (r.has(0, size)) return true;
    r.u32(size - 4);
    return false;
}

// The handle table of a playback and the DC's save level below which the
// picture's RestoreDC records may not go.
struct EmfContext {
    HDC dc;
    HGDIOBJ* table;
    UINT count;
    int baseLevel;
    // A record named an object outside the table or carried a bitmap that
    // does not fit: the picture is damaged, even where the record was skipped.
    bool broken = false;
};

void store(EmfContext& c, uint32_t index, HGDIOBJ obj)
{
    if (index == 0 || index >= c.count) { // entry 0 is the picture itself
        if (obj) DeleteObject(obj);
        c.broken = true;
        return;
    }
    if (c.table[index]) DeleteObject(c.table[index]);
    c.table[index] = obj;
}

HGDIOBJ object(EmfContext& c, uint32_t index)
{
    if (index & ENHMETA_STOCK_OBJECT) return GetStockObject(static_cast<INT>(index & ~ENHMETA_STOCK_OBJECT));
    if (index >= c.count) c.broken = true;
    return index > 0 && index < c.count ? c.table[index] : nullptr;
}

// Converts a region from the picture's device units into the DC's (the
// playback transform).
QRegion toPlaybackDevice(const Dc& dc, const QRegion& r)
{
    if (dc.s.xfScaleX == 1 && dc.s.xfScaleY == 1 && dc.s.xfDx == std::floor(dc.s.xfDx) &&
        dc.s.xfDy == std::floor(dc.s.xfDy))
        return r.translated(static_cast<int>(dc.s.xfDx), static_cast<int>(dc.s.xfDy));
    QRegion out;
    for (const QRect& q : r) {
        int l = roundCoord(q.left() * dc.s.xfScaleX + dc.s.xfDx),
            rr = roundCoord((q.right() + 1.0) * dc.s.xfScaleX + dc.s.xfDx);
        int t = roundCoord(q.top() * dc.s.xfScaleY + dc.s.xfDy),
            b = roundCoord((q.bottom() + 1.0) * dc.s.xfScaleY + dc.s.xfDy);
        if (l > rr) std::swap(l, rr);
        if (t > b) std::swap(t, b);
        if (l < rr && t < b) out |= QRect(QPoint(l, t), QPoint(rr - 1, b - 1));
    }
    return out;
}

void textRecord(EmfContext& c, const Record& r, bool wide)
{
    const INT x = r.i32(36), y = r.i32(40);
    const uint32_t n = r.u32(44), offString = r.u32(48), options = r.u32(52);
    const RECT rc{r.i32(56), r.i32(60), r.i32(64), r.i32(68)};
    const uint32_t offDx = r.u32(72);
    const bool pdy = options & ETO_PDY;
    const uint8_t* s = r.span(offString, n, wide ? 2 : 1);
    if (!s && n) return;
    std::vector<INT> dx;
    if (offDx && n) {
        const uint8_t* d = r.span(offDx, static_cast<size_t>(n) * (pdy ? 2 : 1), 4);
        if (d) {
            dx.resize(static_cast<size_t>(n) * (pdy ? 2 : 1));
            std::memcpy(dx.data(), d, dx.size() * 4);
        }
    }
    const RECT* prc = (options & (ETO_OPAQUE | ETO_CLIPPED)) ? &rc : nullptr;
    if (!wide || (options & ETO_GLYPH_INDEX)) {
        std::vector<uint8_t> bytes(s, s + static_cast<size_t>(n) * (wide ? 2 : 1));
        ExtTextOutA(c.dc, x, y, options, prc, reinterpret_cast<const char*>(bytes.data()), n,
                    dx.empty() ? nullptr : dx.data());
        return;
    }
    DcPtr dc = lookupDc(c.dc);
    if (!dc) return;
    std::u16string text(n, u'\0');
    if (n) std::memcpy(text.data(), s, static_cast<size_t>(n) * 2);
    std::vector<INT> byteDx;
    const std::string bytes =
        textForFont(*dc, text.data(), text.size(), dx.empty() ? nullptr : dx.data(), pdy, &byteDx);
    ExtTextOutA(c.dc, x, y, options, prc, bytes.data(), static_cast<UINT>(bytes.size()),
                dx.empty() ? nullptr : byteDx.data());
}

void polyRecord(EmfContext& c, const Record& r, bool small)
{
    const uint32_t n = r.u32(24);
    const std::vector<POINT> pts = small ? points16(r, 28, n) : points32(r, 28, n);
    if (pts.size() != n || n == 0) return;
    const uint32_t base = small ? r.type() - (EMR_POLYBEZIER16 - EMR_POLYBEZIER) : r.type();
    switch (base) {
    case EMR_POLYBEZIER: PolyBezier(c.dc, pts.data(), n); break;
    case EMR_POLYGON: Polygon(c.dc, pts.data(), static_cast<INT>(std::min<uint32_t>(n, INT32_MAX))); break;
    case EMR_POLYLINE: Polyline(c.dc, pts.data(), static_cast<INT>(std::min<uint32_t>(n, INT32_MAX))); break;
    case EMR_POLYBEZIERTO: PolyBezierTo(c.dc, pts.data(), n); break;
    case EMR_POLYLINETO: PolylineTo(c.dc, pts.data(), n); break;
    default: break;
    }
}

void polyPolyRecord(EmfContext& c, const Record& r, bool small, bool closed)
{
    const uint32_t nPolys = r.u32(24), total = r.u32(28);
    const uint8_t* cnt = r.span(32, nPolys, 4);
    if (!cnt || nPolys == 0) return;
    std::vector<DWORD> counts(nPolys);
    std::memcpy(counts.data(), cnt, 4 * static_cast<size_t>(nPolys));
    uint64_t sum = 0;
    for (DWORD k : counts) sum += k;
    if (sum > total) return;
    const size_t off = 32 + 4 * static_cast<size_t>(nPolys);
    const std::vector<POINT> pts =
        small ? points16(r, off, static_cast<size_t>(sum)) : points32(r, off, static_cast<size_t>(sum));
    if (pts.size() != sum) return;
    if (closed) {
        std::vector<INT> ic(counts.begin(), counts.end());
        for (INT& k : ic)
            if (k < 0) return;
        PolyPolygon(c.dc, pts.data(), ic.data(), static_cast<INT>(std::min<uint32_t>(nPolys, INT32_MAX)));
    } else {
        PolyPolyline(c.dc, pts.data(), counts.data(), nPolys);
    }
}

void blitRecord(EmfContext& c, const Record& r, bool stretch)
{
    const INT xDest = r.i32(24), yDest = r.i32(28), cxDest = r.i32(32), cyDest = r.i32(36);
    const DWORD rop = r.u32(40);
    const INT xSrc = r.i32(44), ySrc = r.i32(48);
    const UINT usage = r.u32(80);
    const uint32_t offBmi = r.u32(84), cbBmi = r.u32(88), offBits = r.u32(92), cbBits = r.u32(96);
    INT cxSrc = cxDest, cySrc = cyDest;
    if (stretch) {
        cxSrc = r.i32(100);
        cySrc = r.i32(104);
    }
    if (r.bad()) return;
    if (cbBmi == 0) {
        PatBlt(c.dc, xDest, yDest, cxDest, cyDest, rop);
        return;
    }
    DibRef d;
    if (!dibAt(r, offBmi, cbBmi, offBits, cbBits, usage, 0, d)) return;
    // The record counts source rows from the top; bottom-up DIBs count
    // them from the bottom here.
    const LONG h = d.bmi->bmiHeader.biHeight;
    const INT sy =
        h < 0 ? ySrc
              : static_cast<INT>(std::clamp<int64_t>(static_cast<int64_t>(h) - ySrc - cySrc, INT32_MIN, INT32_MAX));
    StretchDIBits(c.dc, xDest, yDest, cxDest, cyDest, xSrc, sy, cxSrc, cySrc, d.bits, d.bmi, usage, rop);
}

void regionRecord(EmfContext& c, const Record& r)
{
    const uint32_t cb = r.u32(24);
    size_t off = 28;
    HGDIOBJ brush = nullptr;
    SIZE stroke{0, 0};
    if (r.type() == EMR_FILLRGN || r.type() == EMR_FRAMERGN) {
        brush = object(c, r.u32(28));
        off = 32;
        if (r.type() == EMR_FRAMERGN) {
            stroke = SIZE{r.i32(32), r.i32(36)};
            off = 40;
        }
    }
    QRegion rgn;
    if (!regionData(r, off, cb, rgn)) return;
    HRGN h = newRegion(rgn);
    switch (r.type()) {
    case EMR_FILLRGN: FillRgn(c.dc, h, static_cast<HBRUSH>(brush)); break;
    case EMR_FRAMERGN: FrameRgn(c.dc, h, static_cast<HBRUSH>(brush), stroke.cx, stroke.cy); break;
    case EMR_INVERTRGN: InvertRgn(c.dc, h); break;
    case EMR_PAINTRGN: PaintRgn(c.dc, h); break;
    default: break;
    }
    DeleteObject(h);
}

void clipRegionRecord(EmfContext& c, const Record& r)
{
    const uint32_t cb = r.u32(8);
    const INT mode = static_cast<INT>(r.u32(12));
    if (cb == 0) {
        if (mode == RGN_COPY) SelectClipRgn(c.dc, nullptr);
        return;
    }
    QRegion rgn;
    DcPtr dc = lookupDc(c.dc);
    if (!dc || !regionData(r, 16, cb, rgn)) return;
    HRGN h = newRegion(toPlaybackDevice(*dc, rgn));
    ExtSelectClipRgn(c.dc, h, mode);
    DeleteObject(h);
}

// Plays one record; false when a field lies outside it.
bool playEmf(EmfContext& c, const Record& r)
{
    HDC dc = c.dc;
    switch (r.type()) {
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO: polyRecord(c, r, false); break;
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16: polyRecord(c, r, true); break;
    case EMR_POLYPOLYLINE: polyPolyRecord(c, r, false, false); break;
    case EMR_POLYPOLYGON: polyPolyRecord(c, r, false, true); break;
    case EMR_POLYPOLYLINE16: polyPolyRecord(c, r, true, false); break;
    case EMR_POLYPOLYGON16: polyPolyRecord(c, r, true, true); break;
    case EMR_POLYDRAW:
    case EMR_POLYDRAW16: {
        const bool small = r.type() == EMR_POLYDRAW16;
        const uint32_t n = r.u32(24);
        const std::vector<POINT> pts = small ? points16(r, 28, n) : points32(r, 28, n);
        const uint8_t* types = r.span(28 + static_cast<size_t>(n) * (small ? 4 : 8), n, 1);
        if (pts.size() == n && types && n <= INT32_MAX) PolyDraw(dc, pts.data(), types, static_cast<INT>(n));
        break;
    }
    case EMR_SETWINDOWEXTEX: SetWindowExtEx(dc, r.i32(8), r.i32(12), nullptr); break;
    case EMR_SETWINDOWORGEX: SetWindowOrgEx(dc, r.i32(8), r.i32(12), nullptr); break;
    case EMR_SETVIEWPORTEXTEX: SetViewportExtEx(dc, r.i32(8), r.i32(12), nullptr); break;
    case EMR_SETVIEWPORTORGEX: SetViewportOrgEx(dc, r.i32(8), r.i32(12), nullptr); break;
    case EMR_SETBRUSHORGEX: SetBrushOrgEx(dc, r.i32(8), r.i32(12), nullptr); break;
    case EMR_SETPIXELV: SetPixelV(dc, r.i32(8), r.i32(12), r.u32(16)); break;
    case EMR_SETMAPMODE: SetMapMode(dc, r.i32(8)); break;
    case EMR_SETBKMODE: SetBkMode(dc, r.i32(8)); break;
    case EMR_SETPOLYFILLMODE: SetPolyFillMode(dc, r.i32(8)); break;
    case EMR_SETROP2: SetROP2(dc, r.i32(8)); break;
    case EMR_SETSTRETCHBLTMODE: SetStretchBltMode(dc, r.i32(8)); break;
    case EMR_SETTEXTALIGN: SetTextAlign(dc, r.u32(8)); break;
    case EMR_SETTEXTCOLOR: SetTextColor(dc, r.u32(8) & 0xFFFFFF); break;
    case EMR_SETBKCOLOR: SetBkColor(dc, r.u32(8) & 0xFFFFFF); break;
    case EMR_OFFSETCLIPRGN: OffsetClipRgn(dc, r.i32(8), r.i32(12)); break;
    case EMR_MOVETOEX: MoveToEx(dc, r.i32(8), r.i32(12), nullptr); break;
    case EMR_EXCLUDECLIPRECT: ExcludeClipRect(dc, r.i32(8), r.i32(12), r.i32(16), r.i32(20)); break;
    case EMR_INTERSECTCLIPRECT: IntersectClipRect(dc, r.i32(8), r.i32(12), r.i32(16), r.i32(20)); break;
    case EMR_SCALEVIEWPORTEXTEX: ScaleViewportExtEx(dc, r.i32(8), r.i32(12), r.i32(16), r.i32(20), nullptr); break;
    case EMR_SCALEWINDOWEXTEX: ScaleWindowExtEx(dc, r.i32(8), r.i32(12), r.i32(16), r.i32(20), nullptr); break;
    case EMR_SAVEDC: SaveDC(dc); break;
    case EMR_RESTOREDC: {
        // Relative levels only, and never below the level playback began at.
        const INT rel = r.i32(8);
        DcPtr d = lookupDc(dc);
        if (!d || rel >= 0) break;
        const int64_t level = static_cast<int64_t>(d->saved.size()) + 1 + rel;
        if (level > c.baseLevel) RestoreDC(dc, static_cast<INT>(level));
        break;
    }
    case EMR_SELECTOBJECT: {
        if (HGDIOBJ o = object(c, r.u32(8))) SelectObject(dc, o);
        break;
    }
    case EMR_CREATEPEN: {
        LOGPEN lp{r.u32(12), POINT{r.i32(16), r.i32(20)}, r.u32(24) & 0xFFFFFF};
        if (!r.bad()) store(c, r.u32(8), CreatePenIndirect(&lp));
        break;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        const UINT style = r.u32(12);
        LOGBRUSH lb{style == BS_HATCHED || style == BS_NULL ? style : BS_SOLID, r.u32(16) & 0xFFFFFF, r.u32(20)};
        if (!r.bad()) store(c, r.u32(8), CreateBrushIndirect(&lb));
        break;
    }
    case EMR_DELETEOBJECT: {
        const uint32_t i = r.u32(8);
        if (!(i & ENHMETA_STOCK_OBJECT) && i > 0 && i < c.count && c.table[i]) {
            DeleteObject(c.table[i]);
            c.table[i] = nullptr;
        }
        break;
    }
    case EMR_ELLIPSE: Ellipse(dc, r.i32(8), r.i32(12), r.i32(16), r.i32(20)); break;
    case EMR_RECTANGLE: Rectangle(dc, r.i32(8), r.i32(12), r.i32(16), r.i32(20)); break;
    case EMR_ROUNDRECT: RoundRect(dc, r.i32(8), r.i32(12), r.i32(16), r.i32(20), r.i32(24), r.i32(28)); break;
    case EMR_LINETO: LineTo(dc, r.i32(8), r.i32(12)); break;
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM: {
        // A short record is damaged and changes nothing.
        if (!fits(r, r.type() == EMR_SETWORLDTRANSFORM ? 32 : 36)) break;
        const XFORM xf{r.f32(8), r.f32(12), r.f32(16), r.f32(20), r.f32(24), r.f32(28)};
        SetGraphicsMode(dc, GM_ADVANCED);
        if (r.type() == EMR_SETWORLDTRANSFORM)
            SetWorldTransform(dc, &xf);
        else
            ModifyWorldTransform(dc, &xf, r.u32(32));
        break;
    }
    case EMR_ANGLEARC:
        if (fits(r, 28)) AngleArc(dc, r.i32(8), r.i32(12), r.u32(16), r.f32(20), r.f32(24));
        break;
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO: {
        if (!fits(r, 40)) break;
        auto* f = r.type() == EMR_ARC ? Arc : r.type() == EMR_CHORD ? Chord : r.type() == EMR_PIE ? Pie : ArcTo;
        f(dc, r.i32(8), r.i32(12), r.i32(16), r.i32(20), r.i32(24), r.i32(28), r.i32(32), r.i32(36));
        break;
    }
    case EMR_SETARCDIRECTION: SetArcDirection(dc, r.i32(8)); break;
    case EMR_SETMAPPERFLAGS: SetMapperFlags(dc, r.u32(8)); break;
    case EMR_SETMITERLIMIT: {
        // Written as a whole number; some writers store the float's bits.
        const uint32_t v = r.u32(8);
        float limit = static_cast<float>(v);
        if (v > 0x10000) std::memcpy(&limit, &v, 4);
        if (std::isfinite(limit) && limit >= 1) SetMiterLimit(dc, limit, nullptr);
        break;
    }
    case EMR_BEGINPATH: BeginPath(dc); break;
    case EMR_ENDPATH: EndPath(dc); break;
    case EMR_CLOSEFIGURE: CloseFigure(dc); break;
    case EMR_FILLPATH: FillPath(dc); break;
    case EMR_STROKEANDFILLPATH: StrokeAndFillPath(dc); break;
    case EMR_STROKEPATH: StrokePath(dc); break;
    case EMR_FLATTENPATH: FlattenPath(dc); break;
    case EMR_WIDENPATH: WidenPath(dc); break;
    case EMR_SELECTCLIPPATH: SelectClipPath(dc, r.i32(8)); break;
    case EMR_ABORTPATH: AbortPath(dc); break;
    case EMR_FILLRGN:
    case EMR_FRAMERGN:
    case EMR_INVERTRGN:
    case EMR_PAINTRGN: regionRecord(c, r); break;
    case EMR_EXTSELECTCLIPRGN: clipRegionRecord(c, r); break;
    case EMR_BITBLT: blitRecord(c, r, false); break;
    case EMR_STRETCHBLT: blitRecord(c, r, true); break;
    case EMR_SETDIBITSTODEVICE: {
        const UINT usage = r.u32(64), start = r.u32(68), lines = r.u32(72);
        DibRef d;
        if (dibAt(r, r.u32(48), r.u32(52), r.u32(56), r.u32(60), usage, lines, d))
            SetDIBitsToDevice(dc, r.i32(24), r.i32(28), r.u32(40), r.u32(44), r.i32(32), r.i32(36), start, lines,
                              d.bits, d.bmi, usage);
        else
            c.broken = true;
        break;
    }
    case EMR_STRETCHDIBITS: {
        const UINT usage = r.u32(64);
        if (r.u32(52) == 0) {
            PatBlt(dc, r.i32(24), r.i32(28), r.i32(72), r.i32(76), r.u32(68));
            break;
        }
        DibRef d;
        if (dibAt(r, r.u32(48), r.u32(52), r.u32(56), r.u32(60), usage, 0, d))
            StretchDIBits(dc, r.i32(24), r.i32(28), r.i32(72), r.i32(76), r.i32(32), r.i32(36), r.i32(40), r.i32(44),
                          d.bits, d.bmi, usage, r.u32(68));
        else
            c.broken = true;
        break;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
        if (!r.has(12, 92)) return false;
        const LOGFONTA lf = fontFromWide(r, 12);
        store(c, r.u32(8), CreateFontIndirectA(&lf));
        break;
    }
    case EMR_EXTTEXTOUTA: textRecord(c, r, false); break;
    case EMR_EXTTEXTOUTW: textRecord(c, r, true); break;
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
        const UINT usage = r.u32(12);
        DibRef d;
        if (!dibAt(r, r.u32(16), r.u32(20), r.u32(24), r.u32(28), usage, 0, d)) break;
        HBRUSH b = nullptr;
        if (r.type() == EMR_CREATEMONOBRUSH) {
            b = monoBrush(d);
        } else {
            std::vector<uint8_t> packed(d.header.begin(), d.header.begin() + static_cast<ptrdiff_t>(r.u32(20)));
            DibLayout lay;
            dibLayout(d.bmi, usage, 0, lay);
            const auto* bits = static_cast<const uint8_t*>(d.bits);
            packed.resize(lay.headerBytes);
            packed.insert(packed.end(), bits, bits + lay.bitsBytes);
            b = CreateDIBPatternBrushPt(packed.data(), usage);
        }
        store(c, r.u32(8), b);
        break;
    }
    case EMR_EXTCREATEPEN: {
        const DWORD style = r.u32(28), width = r.u32(32);
        UINT brushStyle = r.u32(36);
        if (brushStyle != BS_HATCHED && brushStyle != BS_NULL) brushStyle = BS_SOLID;
        LOGBRUSH lb{brushStyle, r.u32(40) & 0xFFFFFF, brushStyle == BS_HATCHED ? r.u32(44) : 0};
        const uint32_t n = r.u32(48);
        const uint8_t* e = r.span(52, n, 4);
        if (r.bad() || n > 16) break;
        std::vector<DWORD> entries(n);
        if (n) std::memcpy(entries.data(), e, 4 * static_cast<size_t>(n));
        store(c, r.u32(8), ExtCreatePen(style, width, &lb, n, n ? entries.data() : nullptr));
        break;
    }
    default: break; // headers, comments, palettes and what the layer does not draw
    }
    return !r.bad() && !c.broken;
}

// Sets a DC up for a picture: a saved state, the default attributes and
// objects, the picture's frame fitted into rect, and the DC's clip as the
// clip that the picture's clipping stays inside. Returns the level saved.
int beginEmfPlayback(HDC hdc, const ENHMETAHEADER& h, const RECT* rect)
{
    DcPtr dc = lookupDc(hdc);
    if (!dc) return 0;
    // Where the output rectangle lies in device coordinates.
    const double kx = dc->scaleX(), ky = dc->scaleY(), cx = dc->devXF(0), cy = dc->devYF(0);
    const int level = SaveDC(hdc);
    SetMapMode(hdc, MM_TEXT);
    SetWindowOrgEx(hdc, 0, 0, nullptr);
    SetViewportOrgEx(hdc, 0, 0, nullptr);
    SetBrushOrgEx(hdc, 0, 0, nullptr);
    SelectObject(hdc, GetStockObject(BLACK_PEN));
    SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    SelectObject(hdc, GetStockObject(SYSTEM_FONT));
    SetBkColor(hdc, 0xFFFFFF);
    SetTextColor(hdc, 0);
    SetBkMode(hdc, OPAQUE);
    SetROP2(hdc, R2_COPYPEN);
    SetPolyFillMode(hdc, ALTERNATE);
    SetStretchBltMode(hdc, BLACKONWHITE);
    SetTextAlign(hdc, 0);
    SetTextCharacterExtra(hdc, 0);
    SetMiterLimit(hdc, 10.0f, nullptr);
    MoveToEx(hdc, 0, 0, nullptr);
    AbortPath(hdc);
    // The frame in the picture's device units.
    const double pxX = std::max(1, h.szlDevice.cx), pxY = std::max(1, h.szlDevice.cy);
    const double mmX = std::max(1, h.szlMillimeters.cx), mmY = std::max(1, h.szlMillimeters.cy);
    double fl = h.rclFrame.left * pxX / (mmX * 100), ft = h.rclFrame.top * pxY / (mmY * 100);
    double fw = (static_cast<double>(h.rclFrame.right) - h.rclFrame.left) * pxX / (mmX * 100);
    double fh = (static_cast<double>(h.rclFrame.bottom) - h.rclFrame.top) * pxY / (mmY * 100);
    if (!(fw > 0) || !(fh > 0)) {
        fl = h.rclBounds.left;
        ft = h.rclBounds.top;
        fw = static_cast<double>(h.rclBounds.right) - h.rclBounds.left;
        fh = static_cast<double>(h.rclBounds.bottom) - h.rclBounds.top;
    }
    double ax = 1, ay = 1, bx = 0, by = 0;
    if (rect) {
        ax = fw > 0 ? (static_cast<double>(rect->right) - rect->left) / fw : 1;
        ay = fh > 0 ? (static_cast<double>(rect->bottom) - rect->top) / fh : 1;
        bx = rect->left - ax * fl;
        by = rect->top - ay * ft;
    }
    dc->s.xfScaleX = kx * ax;
    dc->s.xfScaleY = ky * ay;
    dc->s.xfDx = kx * bx + cx;
    dc->s.xfDy = ky * by + cy;
    if (!std::isfinite(dc->s.xfScaleX) || dc->s.xfScaleX == 0) dc->s.xfScaleX = 1;
    if (!std::isfinite(dc->s.xfScaleY) || dc->s.xfScaleY == 0) dc->s.xfScaleY = 1;
    if (!std::isfinite(dc->s.xfDx)) dc->s.xfDx = 0;
    if (!std::isfinite(dc->s.xfDy)) dc->s.xfDy = 0;
    // The DC's clip becomes the frame the picture's own clipping stays in.
    if (dc->s.clip) {
        dc->s.metaClip = dc->s.metaClip ? (*dc->s.metaClip & *dc->s.clip) : *dc->s.clip;
        dc->s.clip.reset();
    }
    return level;
}

// Enumerations running on this thread: PlayEnhMetaFileRecord keeps their
// pictures' RestoreDC records above the level each began at.
struct ActivePlayback {
    HDC dc;
    int level;
};
thread_local std::vector<ActivePlayback> tActive;

int activeLevel(HDC dc)
{
    for (auto it = tActive.rbegin(); it != tActive.rend(); ++it)
        if (it->dc == dc) return it->level;
    return 0;
}

void endPlayback(HDC hdc, int level, std::vector<HGDIOBJ>& table)
{
    if (hdc && level > 0) RestoreDC(hdc, level);
    for (size_t i = 1; i < table.size(); ++i)
        if (table[i]) DeleteObject(table[i]);
}

// ---- Windows metafiles ----------------------------------------------------------------
struct WmfContext {
    HDC dc;
    std::vector<HGDIOBJ> table;    // objects; regions kept as region handles
    std::vector<bool> placeholder; // entries taken by objects the layer does not make
    int baseLevel;
    bool broken = false; // as EmfContext::broken
};

void storeWmf(WmfContext& c, HGDIOBJ obj, bool placeholder = false)
{
    for (size_t i = 0; i < c.table.size(); ++i)
        if (!c.table[i] && !c.placeholder[i]) {
            c.table[i] = obj;
            c.placeholder[i] = placeholder || !obj;
            return;
        }
    if (obj) DeleteObject(obj); // the table is full: the record is wrong
    c.broken = true;
}

HGDIOBJ wmfObject(WmfContext& c, uint16_t i)
{
    if (i >= c.table.size()) c.broken = true;
    return i < c.table.size() ? c.table[i] : nullptr;
}

// A region object of a Windows metafile.
bool wmfRegion(const Record& r, QRegion& out)
{
    std::vector<RECT> rects;
    if (!kvmeta::readWmfRegion(r, rects)) return false;
    out = QRegion();
    for (const RECT& q : rects) out |= QRect(QPoint(q.left, q.top), QPoint(q.right - 1, q.bottom - 1));
    return !r.bad();
}

void wmfText(WmfContext& c, const Record& r)
{
    kvmeta::WmfExtTextOut t;
    if (!kvmeta::readWmfExtTextOut(r, t)) return;
    ExtTextOutA(c.dc, t.x, t.y, t.options & (ETO_OPAQUE | ETO_CLIPPED), t.hasRect ? &t.rect : nullptr, t.chars,
                static_cast<UINT>(t.count), t.dx.empty() ? nullptr : t.dx.data());
}

bool playWmf(WmfContext& c, const Record& r)
{
    HDC dc = c.dc;
    auto P = [&](size_t i) { return static_cast<INT>(r.sparam(i)); };
    switch (r.type()) {
    case META_SETBKCOLOR: SetBkColor(dc, wmfDword(r, 0) & 0xFFFFFF); break;
    case META_SETTEXTCOLOR: SetTextColor(dc, wmfDword(r, 0) & 0xFFFFFF); break;
    case META_SETBKMODE: SetBkMode(dc, P(0)); break;
    case META_SETMAPMODE: SetMapMode(dc, P(0)); break;
    case META_SETROP2: SetROP2(dc, P(0)); break;
    case META_SETPOLYFILLMODE: SetPolyFillMode(dc, P(0)); break;
    case META_SETSTRETCHBLTMODE: SetStretchBltMode(dc, P(0)); break;
    case META_SETTEXTCHAREXTRA: SetTextCharacterExtra(dc, P(0)); break;
    case META_SETTEXTALIGN: SetTextAlign(dc, r.param(0)); break;
    case META_SETWINDOWORG: SetWindowOrgEx(dc, P(1), P(0), nullptr); break;
    case META_SETWINDOWEXT: SetWindowExtEx(dc, P(1), P(0), nullptr); break;
    case META_SETVIEWPORTORG: SetViewportOrgEx(dc, P(1), P(0), nullptr); break;
    case META_SETVIEWPORTEXT: SetViewportExtEx(dc, P(1), P(0), nullptr); break;
    case META_OFFSETWINDOWORG: OffsetWindowOrgEx(dc, P(1), P(0), nullptr); break;
    case META_OFFSETVIEWPORTORG: OffsetViewportOrgEx(dc, P(1), P(0), nullptr); break;
    case META_SCALEWINDOWEXT: ScaleWindowExtEx(dc, P(3), P(2), P(1), P(0), nullptr); break;
    case META_SCALEVIEWPORTEXT: ScaleViewportExtEx(dc, P(3), P(2), P(1), P(0), nullptr); break;
    case META_LINETO: LineTo(dc, P(1), P(0)); break;
    case META_MOVETO: MoveToEx(dc, P(1), P(0), nullptr); break;
    case META_EXCLUDECLIPRECT: ExcludeClipRect(dc, P(3), P(2), P(1), P(0)); break;
    case META_INTERSECTCLIPRECT: IntersectClipRect(dc, P(3), P(2), P(1), P(0)); break;
    case META_OFFSETCLIPRGN: OffsetClipRgn(dc, P(1), P(0)); break;
    case META_ELLIPSE: Ellipse(dc, P(3), P(2), P(1), P(0)); break;
    case META_RECTANGLE: Rectangle(dc, P(3), P(2), P(1), P(0)); break;
    case META_ROUNDRECT: RoundRect(dc, P(5), P(4), P(3), P(2), P(1), P(0)); break;
    case META_PATBLT: PatBlt(dc, P(5), P(4), P(3), P(2), wmfDword(r, 0)); break;
    case META_SAVEDC: SaveDC(dc); break;
    case META_RESTOREDC: {
        const INT n = P(0);
        DcPtr d = lookupDc(dc);
        if (!d) break;
        // Positive levels count the picture's own saves.
        const int64_t level =
            n < 0 ? static_cast<int64_t>(d->saved.size()) + 1 + n : static_cast<int64_t>(c.baseLevel) + n;
        if (level > c.baseLevel) RestoreDC(dc, static_cast<INT>(level));
        break;
    }
    case META_SETPIXEL: SetPixelV(dc, P(3), P(2), wmfDword(r, 0) & 0xFFFFFF); break;
    case META_TEXTOUT: {
        const int count = P(0);
        if (count < 0) break;
        const uint8_t* s = r.span(8, static_cast<size_t>(count), 1);
        const size_t after = 8 + (static_cast<size_t>(count) + 1) / 2 * 2;
        const INT y = r.i16(after), x = r.i16(after + 2);
        if (s && !r.bad()) TextOutA(dc, x, y, reinterpret_cast<const char*>(s), count);
        break;
    }
    case META_EXTTEXTOUT: wmfText(c, r); break;
    case META_POLYGON:
    case META_POLYLINE: {
        const int n = P(0);
        if (n <= 0) break;
        const std::vector<POINT> pts = wmfPoints(r, 1, static_cast<size_t>(n));
        if (static_cast<int>(pts.size()) != n) break;
        if (r.type() == META_POLYGON)
            Polygon(dc, pts.data(), n);
        else
            Polyline(dc, pts.data(), n);
        break;
    }
    case META_POLYPOLYGON: {
        std::vector<INT> counts;
        std::vector<POINT> pts;
        if (kvmeta::readWmfPolyPolygon(r, counts, pts) && !counts.empty())
            PolyPolygon(dc, pts.data(), counts.data(), static_cast<INT>(counts.size()));
        break;
    }
    case META_SELECTOBJECT: {
        HGDIOBJ o = wmfObject(c, r.param(0));
        if (!o) break;
        if (GetObjectType(o) == OBJ_REGION) {
            DcPtr d = lookupDc(dc);
            auto rgn = lookupAs<Region>(o, Kind::Region);
            if (d && rgn) {
                HRGN h = newRegion(deviceRegion(*d, rgn->rgn));
                SelectClipRgn(dc, h);
                DeleteObject(h);
            }
        } else {
            SelectObject(dc, o);
        }
        break;
    }
    case META_SELECTCLIPREGION: {
        HGDIOBJ o = wmfObject(c, r.param(0));
        DcPtr d = lookupDc(dc);
        auto rgn = o ? lookupAs<Region>(o, Kind::Region) : nullptr;
        if (!d) break;
        if (!rgn) {
            SelectClipRgn(dc, nullptr);
            break;
        }
        // The region is logical: the clip is in device coordinates.
        HRGN h = newRegion(deviceRegion(*d, rgn->rgn));
        SelectClipRgn(dc, h);
        DeleteObject(h);
        break;
    }
    case META_FILLREGION:
        FillRgn(dc, static_cast<HRGN>(wmfObject(c, r.param(0))), static_cast<HBRUSH>(wmfObject(c, r.param(1))));
        break;
    case META_FRAMEREGION:
        FrameRgn(dc, static_cast<HRGN>(wmfObject(c, r.param(0))), static_cast<HBRUSH>(wmfObject(c, r.param(1))), P(3),
                 P(2));
        break;
    case META_INVERTREGION: InvertRgn(dc, static_cast<HRGN>(wmfObject(c, r.param(0)))); break;
    case META_PAINTREGION: PaintRgn(dc, static_cast<HRGN>(wmfObject(c, r.param(0)))); break;
    case META_DELETEOBJECT: {
        const uint16_t i = r.param(0);
        if (i < c.table.size()) {
            if (c.table[i]) DeleteObject(c.table[i]);
            c.table[i] = nullptr;
            c.placeholder[i] = false;
        }
        break;
    }
    case META_CREATEPENINDIRECT: {
        LOGPEN lp{r.param(0), POINT{P(1), 0}, wmfDword(r, 3) & 0xFFFFFF};
        if (r.bad()) return false;
        // End caps and joins ride in the style word: a wide pen with them is
        // a geometric pen (the record has no other way to say so).
        const UINT shape = lp.lopnStyle & (PS_ENDCAP_MASK | PS_JOIN_MASK);
        const int width = lp.lopnWidth.x < 0 ? -lp.lopnWidth.x : lp.lopnWidth.x;
        HPEN p = nullptr;
        if (shape && width > 0) {
            const LOGBRUSH lb{BS_SOLID, lp.lopnColor, 0};
            p = ExtCreatePen(PS_GEOMETRIC | (lp.lopnStyle & (PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK)),
                             static_cast<DWORD>(width), &lb, 0, nullptr);
        }
        if (!p) {
            lp.lopnStyle &= PS_STYLE_MASK;
            p = CreatePenIndirect(&lp);
        }
        storeWmf(c, p);
        break;
    }
    case META_CREATEBRUSHINDIRECT: {
        const UINT style = r.param(0);
        LOGBRUSH lb{style == BS_HATCHED || style == BS_NULL ? style : BS_SOLID, wmfDword(r, 1) & 0xFFFFFF, r.param(3)};
        if (r.bad()) return false;
        storeWmf(c, CreateBrushIndirect(&lb));
        break;
    }
    case META_CREATEFONTINDIRECT: {
        LOGFONTA lf{};
        lf.lfHeight = P(0);
        lf.lfWidth = P(1);
        lf.lfEscapement = P(2);
        lf.lfOrientation = P(3);
        lf.lfWeight = P(4);
        if (const uint8_t* b = r.span(16, 8, 1)) std::memcpy(&lf.lfItalic, b, 8);
        for (size_t i = 0; i < LF_FACESIZE - 1 && r.has(24 + i, 1); ++i)
            lf.lfFaceName[i] = static_cast<char>(r.u8(24 + i));
        if (r.bad()) return false;
        storeWmf(c, CreateFontIndirectA(&lf));
        break;
    }
    case META_CREATEREGION: {
        QRegion rgn;
        if (!wmfRegion(r, rgn)) {
            storeWmf(c, nullptr, true);
            break;
        }
        storeWmf(c, newRegion(rgn));
        break;
    }
    case META_DIBCREATEPATTERNBRUSH: {
        const UINT style = r.param(0), usage = r.param(1);
        DibRef d;
        HBRUSH b = nullptr;
        if (packedDibAt(r, 10, usage, d)) {
            if (style == BS_PATTERN && d.bmi->bmiHeader.biBitCount == 1) {
                b = monoBrush(d);
            } else {
                DibLayout lay;
                dibLayout(d.bmi, usage, 0, lay);
                std::vector<uint8_t> packed(d.header.begin(),
                                            d.header.begin() + static_cast<ptrdiff_t>(lay.headerBytes));
                const auto* bits = static_cast<const uint8_t*>(d.bits);
                packed.insert(packed.end(), bits, bits + lay.bitsBytes);
                b = CreateDIBPatternBrushPt(packed.data(), usage);
            }
        }
        storeWmf(c, b, !b);
        break;
    }
    case META_CREATEPATTERNBRUSH:
    case META_CREATEPALETTE: storeWmf(c, nullptr, true); break; // takes its entry; not drawn
    case META_STRETCHDIB: {
        DibRef d;
        const UINT usage = r.param(2);
        if (packedDibAt(r, 6 + 22, usage, d))
            StretchDIBits(dc, P(10), P(9), P(8), P(7), P(6), P(5), P(4), P(3), d.bits, d.bmi, usage, wmfDword(r, 0));
        else
            c.broken = true;
        break;
    }
    case META_SETDIBTODEV: {
        DibRef d;
        const UINT usage = r.param(0);
        if (packedDibAt(r, 6 + 18, usage, d))
            SetDIBitsToDevice(dc, P(8), P(7), static_cast<DWORD>(P(6)), static_cast<DWORD>(P(5)), P(4), P(3),
                              r.param(2), r.param(1), d.bits, d.bmi, usage);
        else
            c.broken = true;
        break;
    }
    case META_DIBSTRETCHBLT:
    case META_DIBBITBLT: {
        const bool stretch = r.type() == META_DIBSTRETCHBLT;
        const DWORD rop = wmfDword(r, 0);
        // With the bitmap: rop, (srcH, srcW,) ySrc, xSrc, destH, destW, yDest, xDest, DIB.
        // Without (a pattern blit): one reserved word in place of the bitmap.
        const size_t fixed = stretch ? 10 : 8;
        const bool withBitmap = r.paramCount() > fixed + 1;
        if (!withBitmap) {
            if (stretch)
                PatBlt(dc, P(10), P(9), P(8), P(7), rop);
            else
                PatBlt(dc, P(8), P(7), P(6), P(5), rop);
            break;
        }
        INT sh, sw, sy, sx, dh, dw, y, x;
        if (stretch) {
            sh = P(2), sw = P(3), sy = P(4), sx = P(5), dh = P(6), dw = P(7), y = P(8), x = P(9);
        } else {
            sy = P(2), sx = P(3), dh = P(4), dw = P(5), y = P(6), x = P(7);
            sh = dh, sw = dw;
        }
        DibRef d;
        if (!packedDibAt(r, 6 + 2 * fixed, DIB_RGB_COLORS, d)) {
            c.broken = true;
            break;
        }
        const LONG bh = d.bmi->bmiHeader.biHeight;
        const INT syDib = bh < 0 ? sy : static_cast<INT>(bh - sy - sh);
        StretchDIBits(dc, x, y, dw, dh, sx, syDib, sw, sh, d.bits, d.bmi, DIB_RGB_COLORS, rop);
        break;
    }
    default: break; // palettes, escapes and what the layer does not draw
    }
    return !r.bad() && !c.broken;
}

} // namespace kvgdi::meta::play

using namespace kvgdi;
using namespace kvgdi::meta;
using namespace kvgdi::meta::play;

KV_EXTERN_C
{
    KV_EXPORT HBRUSH WINAPI CreateDIBPatternBrushPt(const void* packed, UINT usage)
    {
        DibLayout lay;
        const auto* bmi = static_cast<const BITMAPINFO*>(packed);
        if (!packed || !dibLayout(bmi, usage, 0, lay)) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        void* bits = nullptr;
        HBITMAP bm = CreateDIBSection(nullptr, bmi, usage, &bits, nullptr, 0);
        if (!bm) return nullptr;
        std::memcpy(bits, static_cast<const uint8_t*>(packed) + lay.headerBytes, lay.bitsBytes);
        HBRUSH b = CreatePatternBrush(bm);
        DeleteObject(bm);
        return b;
    }

    KV_EXPORT BOOL WINAPI PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rect)
    {
        MetaFilePtr m = emfOf(emf);
        if (!m || !lookupDc(hdc)) return FALSE;
        Reader reader(m->bits.data(), m->bits.size());
        if (reader.format() != Reader::Format::Emf) return FALSE;
        std::vector<HGDIOBJ> table(std::max<size_t>(1, reader.handleCount()), nullptr);
        table[0] = emf;
        const int level = beginEmfPlayback(hdc, reader.emfHeader(), rect);
        EmfContext c{hdc, table.data(), static_cast<UINT>(table.size()), level};
        bool ok = true;
        Record r;
        while (reader.next(r))
            if (!playEmf(c, r)) {
                ok = false;
                break;
            }
        endPlayback(hdc, level, table);
        return ok && !reader.damaged() ? TRUE : FALSE;
    }

    KV_EXPORT BOOL WINAPI EnumEnhMetaFile(HDC hdc, HENHMETAFILE emf, ENHMFENUMPROC proc, LPVOID data, const RECT* rect)
    {
        MetaFilePtr m = emfOf(emf);
        if (!m || !proc || (hdc && !lookupDc(hdc))) return FALSE;
        // The bits may go while the callback runs (it may delete the handle).
        const std::vector<uint8_t> bits = m->bits;
        Reader reader(bits.data(), bits.size());
        if (reader.format() != Reader::Format::Emf) return FALSE;
        std::vector<HGDIOBJ> table(std::max<size_t>(1, reader.handleCount()), nullptr);
        table[0] = emf;
        const int level = hdc ? beginEmfPlayback(hdc, reader.emfHeader(), rect) : 0;
        tActive.push_back(ActivePlayback{hdc, level});
        bool ok = true;
        Record r;
        auto* ht = reinterpret_cast<HANDLETABLE*>(table.data());
        while (reader.next(r))
            if (!proc(hdc, ht, reinterpret_cast<const ENHMETARECORD*>(r.data()), static_cast<INT>(table.size()),
                      reinterpret_cast<LPARAM>(data))) {
                ok = false;
                break;
            }
        tActive.pop_back();
        endPlayback(hdc, level, table);
        return ok && !reader.damaged() ? TRUE : FALSE;
    }

    KV_EXPORT BOOL WINAPI PlayEnhMetaFileRecord(HDC hdc, LPHANDLETABLE table, const ENHMETARECORD* record,
                                                UINT nHandles)
    {
        if (!table || !record || record->nSize < 8 || record->nSize % 4) return FALSE;
        if (hdc && !lookupDc(hdc)) return FALSE;
        EmfContext c{hdc, table->objectHandle, nHandles, activeLevel(hdc)};
        return playEmf(c, kvmeta::Record::ofEnh(record)) ? TRUE : FALSE;
    }

    KV_EXPORT BOOL WINAPI PlayMetaFile(HDC hdc, HMETAFILE mf)
    {
        MetaFilePtr m = wmfOf(mf);
        DcPtr dc = lookupDc(hdc);
        if (!m || !dc) return FALSE;
        Reader reader(m->bits.data(), m->bits.size());
        if (reader.format() != Reader::Format::Wmf) return FALSE;
        const int level = SaveDC(hdc);
        // The DC's clip is the frame the picture's clipping stays in.
        if (dc->s.clip) {
            dc->s.metaClip = dc->s.metaClip ? (*dc->s.metaClip & *dc->s.clip) : *dc->s.clip;
            dc->s.clip.reset();
        }
        WmfContext c{hdc, std::vector<HGDIOBJ>(reader.handleCount(), nullptr),
                     std::vector<bool>(reader.handleCount(), false), level};
        bool ok = true;
        Record r;
        while (reader.next(r))
            if (!playWmf(c, r)) {
                ok = false;
                break;
            }
        RestoreDC(hdc, level);
        for (HGDIOBJ o : c.table)
            if (o) DeleteObject(o);
        return ok && !reader.damaged() ? TRUE : FALSE;
    }

    KV_EXPORT HENHMETAFILE WINAPI SetWinMetaFileBits(UINT size, const BYTE* data, HDC ref, const METAFILEPICT* pict)
    {
        HMETAFILE mf = SetMetaFileBitsEx(size, data);
        if (!mf) return nullptr;
        RECT frame{};
        const bool framed =
            pict && (pict->mm == MM_ANISOTROPIC || pict->mm == MM_ISOTROPIC) && pict->xExt > 0 && pict->yExt > 0;
        if (framed) frame = RECT{0, 0, pict->xExt, pict->yExt};
        HDC dc = CreateEnhMetaFileA(ref, nullptr, framed ? &frame : nullptr, nullptr);
        if (!dc) {
            DeleteMetaFile(mf);
            return nullptr;
        }
        if (framed) {
            // The picture's window fills the frame on the reference device.
            const int px = GetDeviceCaps(dc, HORZRES), py = GetDeviceCaps(dc, VERTRES);
            const int mx = std::max(1, GetDeviceCaps(dc, HORZSIZE)), my = std::max(1, GetDeviceCaps(dc, VERTSIZE));
            SetMapMode(dc, pict->mm);
            // In floating point and held to the coordinate range: extents
            // of outside pictures reach 2^31 hundredths of a millimetre.
            const auto device = [](LONG extent, int pixels, int millimetres) {
                const double v = std::round(extent * static_cast<double>(pixels) / (millimetres * 100.0));
                return static_cast<INT>(std::clamp(v, 1.0, static_cast<double>(INT_MAX)));
            };
            SetViewportExtEx(dc, device(pict->xExt, px, mx), device(pict->yExt, py, my), nullptr);
        }
        PlayMetaFile(dc, mf);
        DeleteMetaFile(mf);
        return CloseEnhMetaFile(dc);
    }
}
