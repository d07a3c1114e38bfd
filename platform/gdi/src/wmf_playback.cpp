// The playback of Windows-metafile records.
#include "dc_state.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "mapping.h"
#include "metafile_internal.h"
#include "metafile_play.h"

#include <cstring>

namespace kvgdi::meta::play {

// A region object of a Windows metafile.
QRegion wmfRegion(const std::vector<RECT>& rects)
{
    // The right and bottom edges of a RECT are exclusive while QRect takes inclusive corners,
    // hence the -1: 0, 0, 10, 5 covers 10 by 5 pixels. Overlapping rectangles merge, and no
    // rectangles give an empty region.
    QRegion out;
    for (const RECT& q : rects) out |= QRect(QPoint(q.left, q.top), QPoint(q.right - 1, q.bottom - 1));
    return out;
}

// The DC player of Windows-metafile records. Regions are kept as region
// handles in the table; objects the layer does not make hold their entries.
class WmfPlayer final : public kvmeta::WmfBackend {
public:
    // The context is held by reference and must outlive the player. Whatever lasts from one record
    // to the next, such as the object table and the broken flag, lives there and not in the
    // player.
    explicit WmfPlayer(WmfContext& c) : c_(c), dc_(c.dc) {}

    // The high byte of a COLORREF can select a palette form, so it is masked off to leave plain
    // RGB. Like the other setters, this passes the GDI result to done, which ignores it.
    bool bkColor(COLORREF v) override { return done(SetBkColor(dc_, v & 0xFFFFFF)); }
    bool textColor(COLORREF v) override { return done(SetTextColor(dc_, v & 0xFFFFFF)); }
    bool bkMode(int v) override { return done(SetBkMode(dc_, v)); }
    bool mapMode(int v) override { return done(SetMapMode(dc_, v)); }
    bool rop2(int v) override { return done(SetROP2(dc_, v)); }
    bool polyFillMode(int v) override { return done(SetPolyFillMode(dc_, v)); }
    bool stretchBltMode(int v) override { return done(SetStretchBltMode(dc_, v)); }
    bool textCharExtra(int v) override { return done(SetTextCharacterExtra(dc_, v)); }
    bool textAlign(unsigned v) override { return done(SetTextAlign(dc_, v)); }
    bool windowOrg(POINT p) override { return done(SetWindowOrgEx(dc_, p.x, p.y, nullptr)); }
    bool windowExt(SIZE s) override { return done(SetWindowExtEx(dc_, s.cx, s.cy, nullptr)); }
    bool viewportOrg(POINT p) override { return done(SetViewportOrgEx(dc_, p.x, p.y, nullptr)); }
    bool viewportExt(SIZE s) override { return done(SetViewportExtEx(dc_, s.cx, s.cy, nullptr)); }
    bool offsetWindowOrg(POINT p) override { return done(OffsetWindowOrgEx(dc_, p.x, p.y, nullptr)); }
    bool offsetViewportOrg(POINT p) override { return done(OffsetViewportOrgEx(dc_, p.x, p.y, nullptr)); }
    bool scaleWindowExt(const kvmeta::WmfScale& s) override
    {
        return done(ScaleWindowExtEx(dc_, s.xNum, s.xDenom, s.yNum, s.yDenom, nullptr));
    }
    bool scaleViewportExt(const kvmeta::WmfScale& s) override
    {
        return done(ScaleViewportExtEx(dc_, s.xNum, s.xDenom, s.yNum, s.yDenom, nullptr));
    }
    bool lineTo(POINT p) override { return done(LineTo(dc_, p.x, p.y)); }
    bool moveTo(POINT p) override { return done(MoveToEx(dc_, p.x, p.y, nullptr)); }
    bool excludeClipRect(const RECT& b) override
    {
        return done(ExcludeClipRect(dc_, b.left, b.top, b.right, b.bottom));
    }
    bool intersectClipRect(const RECT& b) override
    {
        return done(IntersectClipRect(dc_, b.left, b.top, b.right, b.bottom));
    }
    bool offsetClip(POINT p) override { return done(OffsetClipRgn(dc_, p.x, p.y)); }
    bool ellipse(const RECT& b) override { return done(Ellipse(dc_, b.left, b.top, b.right, b.bottom)); }
    bool rectangle(const RECT& b) override { return done(Rectangle(dc_, b.left, b.top, b.right, b.bottom)); }
    bool roundRect(const RECT& b, SIZE k) override
    {
        return done(RoundRect(dc_, b.left, b.top, b.right, b.bottom, k.cx, k.cy));
    }
    bool patBlt(const kvmeta::WmfPatBlt& t) override { return done(PatBlt(dc_, t.x, t.y, t.w, t.h, t.rop)); }
    bool saveDC() override { return done(SaveDC(dc_)); }
    bool restoreDC(int n) override
    {
        DcPtr d = lookupDc(dc_);
        if (!d) return done();
        // Positive levels count the picture's own saves.
        const int64_t level =
            n < 0 ? static_cast<int64_t>(d->saved.size()) + 1 + n : static_cast<int64_t>(c_.baseLevel) + n;
        // Levels at or below baseLevel belong to whoever plays the picture, so a restore that
        // reaches them is skipped without an error. With 5 saved states and a baseLevel of 3, n =
        // -1 restores level 5, n = 2 also means level 5, and n = -3 gives 3 and does nothing. The
        // sum is made in 64 bits so that an extreme n cannot overflow.
        if (level > c_.baseLevel) RestoreDC(dc_, static_cast<INT>(level));
        return done();
    }
    bool setPixel(POINT p, COLORREF c) override { return done(SetPixelV(dc_, p.x, p.y, c & 0xFFFFFF)); }
    bool textOut(const kvmeta::WmfTextOut& t) override
    {
        // Text that cannot be used is not drawn, but only a bad record or a broken context makes
        // the result false.
        if (t.count >= 0 && t.chars && !record().bad()) TextOutA(dc_, t.at.x, t.at.y, t.chars, t.count);
        return done();
    }
    bool extTextOut(const kvmeta::WmfExtTextOut& t, bool fits) override
    {
        // Only the opaque and clipped bits pass. With ETO_GLYPH_INDEX, ExtTextOutA would read the
        // characters as 16-bit glyph numbers, and with ETO_PDY it would read dx as pairs, twice as
        // many values.
        if (fits)
            ExtTextOutA(dc_, t.x, t.y, t.options & (ETO_OPAQUE | ETO_CLIPPED), t.hasRect ? &t.rect : nullptr, t.chars,
                        static_cast<UINT>(t.count), t.dx.empty() ? nullptr : t.dx.data());
        return done();
    }
    bool poly(const kvmeta::WmfPoly& p) override
    {
        // The recorded count must match the points actually held, since the drawing calls read
        // that many from the array. A mismatch skips the shape and does not by itself fail the
        // record.
        if (p.count <= 0 || static_cast<int>(p.points.size()) != p.count) return done();
        if (p.polygon)
            Polygon(dc_, p.points.data(), p.count);
        else
            Polyline(dc_, p.points.data(), p.count);
        return done();
    }
    bool polyPolygon(const kvmeta::WmfPolyPolygon& p) override
    {
        if (p.fits && !p.counts.empty())
            PolyPolygon(dc_, p.points.data(), p.counts.data(), static_cast<INT>(p.counts.size()));
        return done();
    }
    bool selectObject(uint16_t i) override
    {
        HGDIOBJ o = object(i);
        if (!o) return done();
        // A region in the table is selected as the clip, after mapping from logical to device
        // coordinates. An empty entry leaves the DC as it is.
        if (GetObjectType(o) == OBJ_REGION) {
            DcPtr d = lookupDc(dc_);
            auto rgn = lookupAs<Region>(o, Kind::Region);
            if (d && rgn) {
                HRGN h = newRegion(deviceRegion(*d, rgn->rgn));
                SelectClipRgn(dc_, h);
                // SelectClipRgn works on a copy of the region, so the temporary handle is still
                // ours to delete.
                DeleteObject(h);
            }
        } else {
            SelectObject(dc_, o);
        }
        return done();
    }
    bool selectClipRegion(uint16_t i) override
    {
        HGDIOBJ o = object(i);
        DcPtr d = lookupDc(dc_);
        auto rgn = o ? lookupAs<Region>(o, Kind::Region) : nullptr;
        if (!d) return done();
        // An entry without a region removes the clip, unlike selectObject, which leaves it alone.
        // An index outside the table also does this, but object has then marked the context broken
        // and the result is false.
        if (!rgn) {
            SelectClipRgn(dc_, nullptr);
            return done();
        }
        // The region is logical: the clip is in device coordinates.
        HRGN h = newRegion(deviceRegion(*d, rgn->rgn));
        SelectClipRgn(dc_, h);
        DeleteObject(h);
        return done();
    }
    bool regionPaint(const kvmeta::WmfRegionPaint& p) override
    {
        using kvmeta::RegionOp;
        // The results of these calls are not looked at, but object marks the context broken for an
        // index outside the table, so such a record still reports failure.
        switch (p.op) {
        case RegionOp::Fill:
            FillRgn(dc_, static_cast<HRGN>(object(p.region)), static_cast<HBRUSH>(object(p.brush)));
            break;
        case RegionOp::Frame:
            FrameRgn(dc_, static_cast<HRGN>(object(p.region)), static_cast<HBRUSH>(object(p.brush)), p.stroke.cx,
                     p.stroke.cy);
            break;
        case RegionOp::Invert: InvertRgn(dc_, static_cast<HRGN>(object(p.region))); break;
        case RegionOp::Paint: PaintRgn(dc_, static_cast<HRGN>(object(p.region))); break;
        }
        return done();
    }
    bool deleteObject(uint16_t i) override
    {
        // Clearing both the handle and the placeholder mark frees the entry for store: after entry
        // 1 is deleted, and with entry 0 taken, the next object made goes into 1. An index outside
        // the table is ignored here and does not break the context.
        if (i < c_.table.size()) {
            if (c_.table[i]) DeleteObject(c_.table[i]);
            c_.table[i] = nullptr;
            c_.placeholder[i] = false;
        }
        return done();
    }
    bool createPen(const LOGPEN& recorded) override
    {
        LOGPEN lp = recorded;
        lp.lopnColor &= 0xFFFFFF;
        // A bad record returns before anything is made, so it takes no entry in the table.
        if (record().bad()) return false;
        // End caps and joins ride in the style word: a wide pen with them is
        // a geometric pen (the record has no other way to say so).
        const UINT shape = lp.lopnStyle & (PS_ENDCAP_MASK | PS_JOIN_MASK);
        const int width = lp.lopnWidth.x < 0 ? -lp.lopnWidth.x : lp.lopnWidth.x;
        HPEN p = nullptr;
        // Round caps and joins have the value zero, so a pen with just those goes the plain way
        // below. A flat cap with width 4 makes a geometric pen; the same cap with width 0 does
        // not.
        if (shape && width > 0) {
            const LOGBRUSH lb{BS_SOLID, lp.lopnColor, 0};
            p = ExtCreatePen(PS_GEOMETRIC | (lp.lopnStyle & (PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK)),
                             static_cast<DWORD>(width), &lb, 0, nullptr);
        }
        // This also catches a failed ExtCreatePen. The cap and join bits are removed because a
        // plain pen takes only the line style.
        if (!p) {
            lp.lopnStyle &= PS_STYLE_MASK;
            p = CreatePenIndirect(&lp);
        }
        store(p);
        return done();
    }
    bool createBrush(const LOGBRUSH& recorded) override
    {
        const UINT style = recorded.lbStyle;
        // Only hatched and null brushes keep their style. The rest become solid in the recorded
        // colour, because for a pattern style lbHatch would be taken as a handle or pointer, which
        // a number from a file cannot be.
        LOGBRUSH lb{style == BS_HATCHED || style == BS_NULL ? style : BS_SOLID, recorded.lbColor & 0xFFFFFF,
                    recorded.lbHatch};
        if (record().bad()) return false;
        store(CreateBrushIndirect(&lb));
        return done();
    }
    bool createFont(const LOGFONTA& lf) override
    {
        if (record().bad()) return false;
        store(CreateFontIndirectA(&lf));
        return done();
    }
    bool createRegion(const kvmeta::WmfRegion& g) override
    {
        // A region that cannot be built still takes an entry. Later records name objects by index,
        // and skipping one would shift those that follow.
        if (!g.fits || record().bad()) {
            store(nullptr, true);
            return done();
        }
        store(newRegion(wmfRegion(g.rects)));
        return done();
    }
    bool createDibBrush(const kvmeta::WmfDibBrush& p) override
    {
        const UINT usage = p.dib.usage;
        DibRef d;
        HBRUSH b = nullptr;
        if (packedDibAt(*p.dib.record, p.dib.at, usage, d)) {
            // A one-bit pattern has its own route through monoBrush; other bitmaps are joined into
            // one packed block below.
            if (p.style == BS_PATTERN && d.bmi->bmiHeader.biBitCount == 1) {
                b = monoBrush(d);
            } else {
                DibLayout lay;
                dibLayout(d.bmi, usage, 0, lay);
                // CreateDIBPatternBrushPt expects the bits directly behind the header part, while
                // DibRef holds the two separately, so they are copied into one block.
                std::vector<uint8_t> packed(d.header.begin(),
                                            d.header.begin() + static_cast<ptrdiff_t>(lay.headerBytes));
                const auto* bits = static_cast<const uint8_t*>(d.bits);
                packed.insert(packed.end(), bits, bits + lay.bitsBytes);
                b = CreateDIBPatternBrushPt(packed.data(), usage);
            }
        }
        // A brush that could not be made becomes a placeholder and the context is not marked
        // broken, unlike a missing bitmap in the drawing records below.
        store(b, !b);
        return done();
    }
    bool createOtherObject() override
    {
        store(nullptr, true); // takes its entry; not drawn
        return done();
    }
    bool stretchDib(const kvmeta::WmfBlit& t) override
    {
        DibRef d;
        // The bitmap is drawn straight from the record's data. If none can be found there, the
        // context is broken and the record fails.
        if (packedDibAt(*t.dib.record, t.dib.at, t.dib.usage, d))
            StretchDIBits(dc_, t.x, t.y, t.w, t.h, t.xSrc, t.ySrc, t.wSrc, t.hSrc, d.bits, d.bmi, t.dib.usage, t.rop);
        else
            c_.broken = true;
        return done();
    }
    bool setDibToDevice(const kvmeta::WmfSetDib& t) override
    {
        DibRef d;
        if (packedDibAt(*t.dib.record, t.dib.at, t.dib.usage, d))
            SetDIBitsToDevice(dc_, t.x, t.y, static_cast<DWORD>(t.w), static_cast<DWORD>(t.h), t.xSrc, t.ySrc, t.start,
                              t.lines, d.bits, d.bmi, t.dib.usage);
        else
            c_.broken = true;
        return done();
    }
    bool dibBlt(const kvmeta::WmfBlit& t, bool) override
    {
        DibRef d;
        if (!packedDibAt(*t.dib.record, t.dib.at, DIB_RGB_COLORS, d)) {
            c_.broken = true;
            return done();
        }
        const LONG bh = d.bmi->bmiHeader.biHeight;
        // The recorded source row counts from the top, but a bottom-up bitmap is addressed from
        // its bottom: with height 100, ySrc 10 and hSrc 20 the row becomes 70. A negative height
        // means top-down rows, and ySrc is used as it stands.
        const INT syDib = bh < 0 ? t.ySrc : static_cast<INT>(bh - t.ySrc - t.hSrc);
        StretchDIBits(dc_, t.x, t.y, t.w, t.h, t.xSrc, syDib, t.wSrc, t.hSrc, d.bits, d.bmi, DIB_RGB_COLORS, t.rop);
        return done();
    }

private:
    // Takes the result of a GDI call only to drop it, so a call that fails does not stop the
    // picture.
    template <class T>
    bool done(T)
    {
        return done();
    }
    // The broken flag belongs to the context, so once set it also fails later records played with
    // it.
    bool done() const { return !record().bad() && !c_.broken; }
    // Puts an object into the lowest free entry, and the table then owns it. An entry is free only
    // if it has neither a handle nor a placeholder mark: if entry 0 is a placeholder and entry 1
    // is empty, the object goes into 1. A null object is marked as a placeholder by itself, so a
    // failed creation keeps its index.
    void store(HGDIOBJ obj, bool placeholder = false)
    {
        for (size_t i = 0; i < c_.table.size(); ++i)
            if (!c_.table[i] && !c_.placeholder[i]) {
                c_.table[i] = obj;
                c_.placeholder[i] = placeholder || !obj;
                return;
            }
        if (obj) DeleteObject(obj); // the table is full: the record is wrong
        c_.broken = true;
    }
    // Null can mean an empty entry, a placeholder or an index outside the table; only the last
    // marks the context broken.
    HGDIOBJ object(uint16_t i)
    {
        if (i >= c_.table.size()) c_.broken = true;
        return i < c_.table.size() ? c_.table[i] : nullptr;
    }

    WmfContext& c_;
    HDC dc_;
};

// Plays one record with a player of its own: walkWmfRecord calls the methods above, and its result
// is passed on.
bool playWmf(WmfContext& c, const Record& r)
{
    WmfPlayer player(c);
    return kvmeta::walkWmfRecord(r, player);
}

} // namespace kvgdi::meta::play
