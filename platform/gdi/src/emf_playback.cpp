// The playback of enhanced-metafile records.
#include "coordinates.h"
#include "dc_state.h"
#include "metafile_internal.h"
#include "metafile_play.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvgdi::meta::play {

// True when the record holds size bytes; else it is marked damaged.
bool fits(const Record& r, size_t size)
{
    if (r.has(0, size)) return true;
    r.u32(size - 4);
    return false;
}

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

} // namespace kvgdi::meta::play
