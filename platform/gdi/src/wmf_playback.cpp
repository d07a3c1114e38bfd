// The playback of Windows-metafile records.
#include "dc_state.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "mapping.h"
#include "metafile_internal.h"
#include "metafile_play.h"

#include <cstring>

namespace kvgdi::meta::play {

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
