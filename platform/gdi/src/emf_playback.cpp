// The playback of enhanced-metafile records.
#include "coordinates.h"
#include "dc_state.h"
#include "metafile_internal.h"
#include "metafile_play.h"

#include "win/metafile_walker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvgdi::meta::play {

// Converts a region from the picture's device units into the DC's (the
// playback transform).
QRegion toPlaybackDevice(const Dc& dc, const QRegion& r)
{
    // With no scaling and whole-pixel offsets the region can be moved exactly, so no edge is
    // rounded. Other transforms go rectangle by rectangle below.
    if (dc.s.xfScaleX == 1 && dc.s.xfScaleY == 1 && dc.s.xfDx == std::floor(dc.s.xfDx) &&
        dc.s.xfDy == std::floor(dc.s.xfDy))
        return r.translated(static_cast<int>(dc.s.xfDx), static_cast<int>(dc.s.xfDy));
    QRegion out;
    for (const QRect& q : r) {
        // QRect's right and bottom are inclusive, so 1 is added to scale true edges. Neighbours
        // then round to the same shared edge: at scale 1.5 and offset 0, columns 0..9 become 0 to
        // 15 and columns 10..19 become 15 to 30, with no gap or overlap.
        int l = roundCoord(q.left() * dc.s.xfScaleX + dc.s.xfDx),
            rr = roundCoord((q.right() + 1.0) * dc.s.xfScaleX + dc.s.xfDx);
        int t = roundCoord(q.top() * dc.s.xfScaleY + dc.s.xfDy),
            b = roundCoord((q.bottom() + 1.0) * dc.s.xfScaleY + dc.s.xfDy);
        // A negative scale mirrors the rectangle and turns its edges around; they have to be in
        // order again for the emptiness test below.
        if (l > rr) std::swap(l, rr);
        if (t > b) std::swap(t, b);
        // A rectangle that rounds to no width or height is dropped. The -1 goes back from edges to
        // QRect's inclusive corners.
        if (l < rr && t < b) out |= QRect(QPoint(l, t), QPoint(rr - 1, b - 1));
    }
    return out;
}

// The DC player of enhanced-metafile records: each call made on the DC. A
// record with a field outside it is played as far as it reads and then
// stops the picture, as does a record naming an object outside the table.
class EmfPlayer final : public kvmeta::EmfBackend {
public:
    explicit EmfPlayer(EmfContext& c) : c_(c), dc_(c.dc) {}

    bool poly(const kvmeta::EmfPoly& p) override
    {
        const size_t n = p.points.count;
        // The points may be read only once fits() has confirmed them. An empty figure draws
        // nothing but does not stop the picture by itself.
        if (!p.points.fits() || n == 0) return done();
        const std::vector<POINT> pts = p.points.widened();
        const auto in = static_cast<DWORD>(n);
        // The Bezier calls and PolylineTo take an unsigned count, Polygon and Polyline a signed
        // one, hence the two forms of n and the clamp on this one.
        const INT count = static_cast<INT>(std::min<size_t>(n, INT32_MAX));
        switch (p.kind) {
        case kvmeta::PolyKind::Bezier: PolyBezier(dc_, pts.data(), in); break;
        case kvmeta::PolyKind::Polygon: Polygon(dc_, pts.data(), count); break;
        case kvmeta::PolyKind::Polyline: Polyline(dc_, pts.data(), count); break;
        case kvmeta::PolyKind::BezierTo: PolyBezierTo(dc_, pts.data(), in); break;
        case kvmeta::PolyKind::LineTo: PolylineTo(dc_, pts.data(), in); break;
        }
        return done();
    }
    bool polyPoly(const kvmeta::EmfPolyPoly& p) override
    {
        const uint32_t nPolys = p.figures;
        if (!p.counts || nPolys == 0) return done();
        std::vector<DWORD> counts(nPolys);
        for (size_t i = 0; i < nPolys; ++i) counts[i] = p.count(i);
        // Summed in 64 bits, so that large counts cannot wrap: two counts of 0x80000000 would give
        // 0 in 32 bits and pass the check against the record's total.
        uint64_t sum = 0;
        for (DWORD k : counts) sum += k;
        if (sum > p.total) return done();
        const kvmeta::PointSpan span = p.points(static_cast<size_t>(sum));
        if (!span.fits()) return done();
        const std::vector<POINT> pts = span.widened();
        if (p.polygons) {
            // PolyPolygon takes signed counts. One above INT32_MAX turns negative here, and the
            // record is then skipped instead of drawn.
            std::vector<INT> ic(counts.begin(), counts.end());
            for (INT& k : ic)
                if (k < 0) return done();
            PolyPolygon(dc_, pts.data(), ic.data(), static_cast<INT>(std::min<uint32_t>(nPolys, INT32_MAX)));
        } else {
            PolyPolyline(dc_, pts.data(), counts.data(), nPolys);
        }
        return done();
    }
    bool polyDraw(const kvmeta::EmfPolyDraw& p) override
    {
        const size_t n = p.points.count;
        if (p.points.fits() && p.types && n <= INT32_MAX)
            PolyDraw(dc_, p.points.widened().data(), p.types, static_cast<INT>(n));
        return done();
    }
    bool windowExt(SIZE s) override { return done(SetWindowExtEx(dc_, s.cx, s.cy, nullptr)); }
    bool windowOrg(POINT p) override { return done(SetWindowOrgEx(dc_, p.x, p.y, nullptr)); }
    bool viewportExt(SIZE s) override { return done(SetViewportExtEx(dc_, s.cx, s.cy, nullptr)); }
    bool viewportOrg(POINT p) override { return done(SetViewportOrgEx(dc_, p.x, p.y, nullptr)); }
    bool brushOrg(POINT p) override { return done(SetBrushOrgEx(dc_, p.x, p.y, nullptr)); }
    bool setPixel(POINT p, COLORREF c) override { return done(SetPixelV(dc_, p.x, p.y, c)); }
    bool mapMode(INT v) override { return done(SetMapMode(dc_, v)); }
    bool bkMode(INT v) override { return done(SetBkMode(dc_, v)); }
    bool polyFillMode(INT v) override { return done(SetPolyFillMode(dc_, v)); }
    bool rop2(INT v) override { return done(SetROP2(dc_, v)); }
    bool stretchBltMode(INT v) override { return done(SetStretchBltMode(dc_, v)); }
    bool textAlign(UINT v) override { return done(SetTextAlign(dc_, v)); }
    // Keeps only the RGB bytes; the top byte of a COLORREF would otherwise select a palette form.
    bool textColor(COLORREF v) override { return done(SetTextColor(dc_, v & 0xFFFFFF)); }
    bool bkColor(COLORREF v) override { return done(SetBkColor(dc_, v & 0xFFFFFF)); }
    bool offsetClip(POINT p) override { return done(OffsetClipRgn(dc_, p.x, p.y)); }
    bool moveTo(POINT p) override { return done(MoveToEx(dc_, p.x, p.y, nullptr)); }
    bool excludeClipRect(const RECT& b) override
    {
        return done(ExcludeClipRect(dc_, b.left, b.top, b.right, b.bottom));
    }
    bool intersectClipRect(const RECT& b) override
    {
        return done(IntersectClipRect(dc_, b.left, b.top, b.right, b.bottom));
    }
    bool scaleViewportExt(const kvmeta::EmfScale& s) override
    {
        return done(ScaleViewportExtEx(dc_, s.xNum, s.xDenom, s.yNum, s.yDenom, nullptr));
    }
    bool scaleWindowExt(const kvmeta::EmfScale& s) override
    {
        return done(ScaleWindowExtEx(dc_, s.xNum, s.xDenom, s.yNum, s.yDenom, nullptr));
    }
    bool saveDC() override { return done(SaveDC(dc_)); }
    bool restoreDC(INT rel) override
    {
        // Relative levels only, and never below the level playback began at.
        DcPtr d = lookupDc(dc_);
        // A positive argument would mean an absolute level, which belongs to the DC's own save
        // stack and not to the picture, so it is ignored along with 0.
        if (!d || rel >= 0) return done();
        // Turns the relative level into the absolute one that RestoreDC also takes. With 5 saved
        // states and a base level of 3, -1 gives 5 and -2 gives 4, which are restored; -3 gives 3,
        // the state saved for the playback itself, and is ignored.
        const int64_t level = static_cast<int64_t>(d->saved.size()) + 1 + rel;
        if (level > c_.baseLevel) RestoreDC(dc_, static_cast<INT>(level));
        return done();
    }
    bool selectObject(uint32_t index) override
    {
        // An empty table entry leaves the current selection alone. An index beyond the table also
        // marks the picture broken inside object(), so done() then returns false.
        if (HGDIOBJ o = object(index)) SelectObject(dc_, o);
        return done();
    }
    bool createPen(const kvmeta::EmfPen& p) override
    {
        LOGPEN lp = p.pen;
        lp.lopnColor &= 0xFFFFFF;
        // The handle goes straight to the table, which owns it from here on. A record that did not
        // read completely creates nothing.
        if (!record().bad()) store(p.index, CreatePenIndirect(&lp));
        return done();
    }
    bool createBrush(const kvmeta::EmfBrush& p) override
    {
        const UINT style = p.brush.lbStyle;
        // Pattern styles expect a bitmap handle or a pointer in lbHatch, which a number stored in
        // a record cannot supply, so any style but hatched and null becomes solid.
        LOGBRUSH lb{style == BS_HATCHED || style == BS_NULL ? style : BS_SOLID, p.brush.lbColor & 0xFFFFFF,
                    p.brush.lbHatch};
        if (!record().bad()) store(p.index, CreateBrushIndirect(&lb));
        return done();
    }
    bool deleteObject(uint32_t i) override
    {
        // Stock objects, entry 0 and empty entries are passed over. Unlike object(), an index
        // beyond the table does not mark the picture broken here.
        if (!(i & ENHMETA_STOCK_OBJECT) && i > 0 && i < c_.count && c_.table[i]) {
            DeleteObject(c_.table[i]);
            // The entry must be cleared, or store() or endPlayback() would delete the same handle
            // a second time.
            c_.table[i] = nullptr;
        }
        return done();
    }
    bool ellipse(const RECT& b) override { return done(Ellipse(dc_, b.left, b.top, b.right, b.bottom)); }
    bool rectangle(const RECT& b) override { return done(Rectangle(dc_, b.left, b.top, b.right, b.bottom)); }
    bool roundRect(const RECT& b, SIZE k) override
    {
        return done(RoundRect(dc_, b.left, b.top, b.right, b.bottom, k.cx, k.cy));
    }
    bool lineTo(POINT p) override { return done(LineTo(dc_, p.x, p.y)); }
    bool worldTransform(const XFORM& xf) override
    {
        // A short record is damaged and changes nothing.
        if (!whole()) return done();
        // SetWorldTransform fails unless the DC is in advanced graphics mode, so the mode comes
        // first.
        SetGraphicsMode(dc_, GM_ADVANCED);
        SetWorldTransform(dc_, &xf);
        return done();
    }
    bool modifyWorldTransform(const XFORM& xf, DWORD mode) override
    {
        if (!whole()) return done();
        SetGraphicsMode(dc_, GM_ADVANCED);
        ModifyWorldTransform(dc_, &xf, mode);
        return done();
    }
    bool angleArc(const kvmeta::EmfAngleArc& a) override
    {
        if (whole()) AngleArc(dc_, a.center.x, a.center.y, a.radius, a.start, a.sweep);
        return done();
    }
    bool arc(const kvmeta::EmfArc& a) override
    {
        if (!whole()) return done();
        using kvmeta::ArcKind;
        // The four calls share one signature, so the kind only picks the function; whatever is not
        // Arc, Chord or Pie runs as ArcTo.
        auto* f = a.kind == ArcKind::Arc     ? Arc
                  : a.kind == ArcKind::Chord ? Chord
                  : a.kind == ArcKind::Pie   ? Pie
                                             : ArcTo;
        f(dc_, a.box.left, a.box.top, a.box.right, a.box.bottom, a.start.x, a.start.y, a.end.x, a.end.y);
        return done();
    }
    bool arcDirection(INT v) override { return done(SetArcDirection(dc_, v)); }
    bool mapperFlags(DWORD v) override { return done(SetMapperFlags(dc_, v)); }
    bool miterLimit(uint32_t v) override
    {
        // Written as a whole number; some writers store the float's bits.
        float limit = static_cast<float>(v);
        // The bits of any float from 1 up are far above 0x10000, so size tells the two forms
        // apart: 10 is taken as the number 10, while 0x41200000 is reread as the float 10.0.
        if (v > 0x10000) std::memcpy(&limit, &v, 4);
        // NaN, infinity and limits below 1 leave the DC's miter limit as it was.
        if (std::isfinite(limit) && limit >= 1) SetMiterLimit(dc_, limit, nullptr);
        return done();
    }
    bool path(kvmeta::PathOp op) override { return done(kvmeta::playPathOp(dc_, op)); }
    bool selectClipPath(INT mode) override { return done(SelectClipPath(dc_, mode)); }
    bool regionPaint(const kvmeta::EmfRegionPaint& p) override;
    bool clipRegion(const kvmeta::EmfClipRegion& p) override;
    bool blt(const kvmeta::EmfBlt& t) override;
    bool setDIBits(const kvmeta::EmfSetDib& t) override
    {
        DibRef d;
        // The bits hold only the band of t.lines rows, so that count goes along when the DIB is
        // located. A DIB that can't be located stops the whole picture.
        if (dibOf(t.dib, t.lines, d))
            SetDIBitsToDevice(dc_, t.x, t.y, t.cx, t.cy, t.xSrc, t.ySrc, t.start, t.lines, d.bits, d.bmi, t.dib.usage);
        else
            c_.broken = true;
        return done();
    }
    bool stretchDIBits(const kvmeta::EmfStretchDib& t) override
    {
        // Without a bitmap header there is no source, so the raster operation runs with the
        // destination and the selected brush alone.
        if (t.dib.infoSize == 0) {
            PatBlt(dc_, t.x, t.y, t.cx, t.cy, t.rop);
            return done();
        }
        DibRef d;
        if (dibOf(t.dib, 0, d))
            StretchDIBits(dc_, t.x, t.y, t.cx, t.cy, t.xSrc, t.ySrc, t.cxSrc, t.cySrc, d.bits, d.bmi, t.dib.usage,
                          t.rop);
        else
            c_.broken = true;
        return done();
    }
    bool createFont(const kvmeta::EmfFont& f) override
    {
        if (!whole()) return false;
        const LOGFONTA lf = fontFromWide(f);
        store(f.index, CreateFontIndirectA(&lf));
        return done();
    }
    bool text(const kvmeta::EmfText& t) override;
    bool createDibBrush(const kvmeta::EmfDibBrush& p) override;
    bool extCreatePen(const kvmeta::EmfExtPen& p) override
    {
        UINT brushStyle = p.brush.lbStyle;
        if (brushStyle != BS_HATCHED && brushStyle != BS_NULL) brushStyle = BS_SOLID;
        // lbHatch is passed on only for a hatched brush, where it names the hatch pattern;
        // otherwise it is set to 0.
        LOGBRUSH lb{brushStyle, p.brush.lbColor & 0xFFFFFF, brushStyle == BS_HATCHED ? p.brush.lbHatch : 0};
        const uint32_t n = p.count;
        // ExtCreatePen accepts at most 16 dash entries. Checking first also bounds the allocation
        // and the copy below.
        if (record().bad() || n > 16) return done();
        std::vector<DWORD> entries(n);
        if (n) std::memcpy(entries.data(), p.entries, 4 * static_cast<size_t>(n));
        // With no dash entries the pointer must be null, as ExtCreatePen requires for pens without
        // a user style.
        store(p.index, ExtCreatePen(p.style, p.width, &lb, n, n ? entries.data() : nullptr));
        return done();
    }

private:
    // Takes the result of a GDI call and drops it: a call that fails on the DC does not stop the
    // playback, only a damaged record or picture does.
    template <class T>
    bool done(T)
    {
        return done();
    }
    // The value each handler hands back to the record walker. The record's own flag covers this
    // record; c_.broken lives in the context and so keeps stopping the records after it.
    bool done() const { return !record().bad() && !c_.broken; }
    bool dibOf(const kvmeta::DibBlock& b, UINT lines, DibRef& out)
    {
        return dibAt(*b.record, b.infoAt, b.infoSize, b.bitsAt, b.bitsSize, b.usage, lines, out);
    }
    // Takes ownership of obj in every case: it is either kept in the table, replacing and deleting
    // the previous entry, or deleted at once when the index is unusable. A null obj leaves the
    // entry empty.
    void store(uint32_t index, HGDIOBJ obj)
    {
        if (index == 0 || index >= c_.count) { // entry 0 is the picture itself
            if (obj) DeleteObject(obj);
            c_.broken = true;
            return;
        }
        if (c_.table[index]) DeleteObject(c_.table[index]);
        c_.table[index] = obj;
    }
    // Resolves an index from a record. With the stock bit set the rest is a stock object number,
    // so 0x80000007 gives GetStockObject(7), the black pen. Entry 0 and empty entries give null
    // without harm to the picture; an index past the table marks it broken.
    HGDIOBJ object(uint32_t index)
    {
        if (index & ENHMETA_STOCK_OBJECT) return GetStockObject(static_cast<INT>(index & ~ENHMETA_STOCK_OBJECT));
        if (index >= c_.count) c_.broken = true;
        return index > 0 && index < c_.count ? c_.table[index] : nullptr;
    }

    // Held by reference because a player lasts for one record only, while the object table and the
    // broken flag must carry over to the next.
    EmfContext& c_;
    HDC dc_;
};

// Narrow text and glyph indexes go to ExtTextOutA as they are; wide text is first converted for
// the DC's selected font, and its spacing along with it.
bool EmfPlayer::text(const kvmeta::EmfText& t)
{
    const uint32_t n = t.count;
    const bool wide = t.wide, pdy = t.options & ETO_PDY;
    const uint8_t* s = t.chars;
    if (!s && n) return done();
    std::vector<INT> dx;
    if (t.dx) {
        // With ETO_PDY each character has an x and a y advance, so 3 characters bring 6 values.
        dx.resize(static_cast<size_t>(n) * (pdy ? 2 : 1));
        std::memcpy(dx.data(), t.dx, dx.size() * 4);
    }
    const RECT* prc = (t.options & (ETO_OPAQUE | ETO_CLIPPED)) ? &t.rect : nullptr;
    if (!wide || (t.options & ETO_GLYPH_INDEX)) {
        // Glyph indexes of a wide record stay two bytes each behind the char pointer, so the
        // buffer is twice as long while the count passed on is still n.
        std::vector<uint8_t> bytes(s, s + static_cast<size_t>(n) * (wide ? 2 : 1));
        ExtTextOutA(dc_, t.x, t.y, t.options, prc, reinterpret_cast<const char*>(bytes.data()), n,
                    dx.empty() ? nullptr : dx.data());
        return done();
    }
    DcPtr dc = lookupDc(dc_);
    if (!dc) return done();
    std::u16string text(n, u'\0');
    // Copied bytewise, so the characters need not be aligned within the record.
    if (n) std::memcpy(text.data(), s, static_cast<size_t>(n) * 2);
    std::vector<INT> byteDx;
    // One character may become several bytes, so the advances are rebuilt to match the bytes. The
    // call below must therefore use byteDx and the byte count, not dx and n.
    const std::string bytes =
        textForFont(*dc, text.data(), text.size(), dx.empty() ? nullptr : dx.data(), pdy, &byteDx);
    ExtTextOutA(dc_, t.x, t.y, t.options, prc, bytes.data(), static_cast<UINT>(bytes.size()),
                dx.empty() ? nullptr : byteDx.data());
    return done();
}

bool EmfPlayer::blt(const kvmeta::EmfBlt& t)
{
    if (record().bad()) return done();
    if (t.dib.infoSize == 0) {
        PatBlt(dc_, t.x, t.y, t.cx, t.cy, t.rop);
        return done();
    }
    DibRef d;
    if (!dibOf(t.dib, 0, d)) return done();
    // The record counts source rows from the top; bottom-up DIBs count
    // them from the bottom here.
    const LONG h = d.bmi->bmiHeader.biHeight;
    // With a height of 100, source row 10 and 20 rows, a bottom-up DIB starts at 100 - 10 - 20 =
    // 70; a top-down one, with negative height, keeps 10. The sum is done in 64 bits and clamped
    // because the record's values can exceed an INT when combined.
    const INT sy =
        h < 0 ? t.ySrc
              : static_cast<INT>(std::clamp<int64_t>(static_cast<int64_t>(h) - t.ySrc - t.cySrc, INT32_MIN, INT32_MAX));
    StretchDIBits(dc_, t.x, t.y, t.cx, t.cy, t.xSrc, sy, t.cxSrc, t.cySrc, d.bits, d.bmi, t.dib.usage, t.rop);
    return done();
}

bool EmfPlayer::regionPaint(const kvmeta::EmfRegionPaint& p)
{
    using kvmeta::RegionOp;
    HGDIOBJ brush = nullptr;
    // Looked up before the region is read, so a brush index outside the table stops the picture
    // even if the region is unreadable.
    if (p.op == RegionOp::Fill || p.op == RegionOp::Frame) brush = object(p.brush);
    QRegion rgn;
    if (!regionData(p.region, rgn)) return done();
    // The region stays untransformed: the painting calls take it in logical units, unlike the clip
    // region in clipRegion().
    HRGN h = newRegion(rgn);
    switch (p.op) {
    case RegionOp::Fill: FillRgn(dc_, h, static_cast<HBRUSH>(brush)); break;
    case RegionOp::Frame: FrameRgn(dc_, h, static_cast<HBRUSH>(brush), p.stroke.cx, p.stroke.cy); break;
    case RegionOp::Invert: InvertRgn(dc_, h); break;
    case RegionOp::Paint: PaintRgn(dc_, h); break;
    }
    DeleteObject(h);
    return done();
}

bool EmfPlayer::clipRegion(const kvmeta::EmfClipRegion& p)
{
    // A record without region data removes the picture's clip, but only in copy mode; the other
    // modes have nothing to combine and change nothing. The clip set aside by beginEmfPlayback()
    // is kept apart in metaClip and is not reset here.
    if (p.region.size == 0) {
        if (p.mode == RGN_COPY) SelectClipRgn(dc_, nullptr);
        return done();
    }
    QRegion rgn;
    DcPtr dc = lookupDc(dc_);
    if (!dc || !regionData(p.region, rgn)) return done();
    // Clip regions are in device units and bypass the DC's mapping, so the playback transform has
    // to be applied by hand.
    HRGN h = newRegion(toPlaybackDevice(*dc, rgn));
    ExtSelectClipRgn(dc_, h, p.mode);
    // ExtSelectClipRgn works with a copy of the region, so the handle is still ours to delete.
    DeleteObject(h);
    return done();
}

bool EmfPlayer::createDibBrush(const kvmeta::EmfDibBrush& p)
{
    const UINT usage = p.dib.usage;
    DibRef d;
    if (!dibOf(p.dib, 0, d)) return done();
    HBRUSH b = nullptr;
    if (p.mono) {
        b = monoBrush(d);
    } else {
        std::vector<uint8_t> packed(d.header.begin(), d.header.begin() + static_cast<ptrdiff_t>(p.dib.infoSize));
        DibLayout lay;
        dibLayout(d.bmi, usage, 0, lay);
        const auto* bits = static_cast<const uint8_t*>(d.bits);
        // A packed DIB has its bits directly after the header and colour table, whereas the record
        // gives them separate offsets. Fitting the header part to the computed size puts the bits
        // where the brush call looks for them.
        packed.resize(lay.headerBytes);
        packed.insert(packed.end(), bits, bits + lay.bitsBytes);
        b = CreateDIBPatternBrushPt(packed.data(), usage);
    }
    store(p.index, b);
    return done();
}

// Plays one record; false when a field lies outside it.
bool playEmf(EmfContext& c, const Record& r)
{
    EmfPlayer player(c);
    return kvmeta::walkEmfRecord(r, player);
}

// Sets a DC up for a picture: a saved state, the default attributes and
// objects, the picture's frame fitted into rect, and the DC's clip as the
// clip that the picture's clipping stays inside. Returns the level saved.
int beginEmfPlayback(HDC hdc, const ENHMETAHEADER& h, const RECT* rect)
{
    DcPtr dc = lookupDc(hdc);
    // Level 0 tells the caller that nothing was saved; endPlayback() then skips the restore.
    if (!dc) return 0;
    // Where the output rectangle lies in device coordinates.
    const double kx = dc->scaleX(), ky = dc->scaleY(), cx = dc->devXF(0), cy = dc->devYF(0);
    // Must come before the first change to the DC, so that restoring this level brings back the
    // caller's state.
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
    // A path left open by the caller would otherwise record the picture's output instead of
    // letting it be drawn.
    AbortPath(hdc);
    // The frame in the picture's device units.
    const double pxX = std::max(1, h.szlDevice.cx), pxY = std::max(1, h.szlDevice.cy);
    const double mmX = std::max(1, h.szlMillimeters.cx), mmY = std::max(1, h.szlMillimeters.cy);
    double fl = h.rclFrame.left * pxX / (mmX * 100), ft = h.rclFrame.top * pxY / (mmY * 100);
    double fw = (static_cast<double>(h.rclFrame.right) - h.rclFrame.left) * pxX / (mmX * 100);
    double fh = (static_cast<double>(h.rclFrame.bottom) - h.rclFrame.top) * pxY / (mmY * 100);
    // An empty or reversed frame is replaced by the bounds, which are already in device units and
    // need no conversion.
    if (!(fw > 0) || !(fh > 0)) {
        fl = h.rclBounds.left;
        ft = h.rclBounds.top;
        fw = static_cast<double>(h.rclBounds.right) - h.rclBounds.left;
        fh = static_cast<double>(h.rclBounds.bottom) - h.rclBounds.top;
    }
    double ax = 1, ay = 1, bx = 0, by = 0;
    if (rect) {
        // Maps the frame onto rect. For a frame from 50 with width 400 and a rect from 100 to 300,
        // ax is 0.5 and bx is 100 - 25 = 75, so 50 lands on 100 and 450 on 300.
        ax = fw > 0 ? (static_cast<double>(rect->right) - rect->left) / fw : 1;
        ay = fh > 0 ? (static_cast<double>(rect->bottom) - rect->top) / fh : 1;
        bx = rect->left - ax * fl;
        by = rect->top - ay * ft;
    }
    // Chains the two steps, picture to rect and rect to device. With ax 0.5, bx 75, kx 2 and cx 10
    // the scale is 1 and the offset 160, so picture x 50 gives 210, the same as 2 * 100 + 10.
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
        // Intersected with an outer metaClip, so a picture played within another stays inside
        // both. The clip itself is then emptied, which lets the picture replace or remove its own
        // clip without losing the caller's.
        dc->s.metaClip = dc->s.metaClip ? (*dc->s.metaClip & *dc->s.clip) : *dc->s.clip;
        dc->s.clip.reset();
    }
    return level;
}

thread_local std::vector<ActivePlayback> tActive;

// Searches from the newest entry back, so with nested playbacks on one DC the innermost level is
// found. 0 means none, as saved levels start at 1.
int activeLevel(HDC dc)
{
    for (auto it = tActive.rbegin(); it != tActive.rend(); ++it)
        if (it->dc == dc) return it->level;
    return 0;
}

void endPlayback(HDC hdc, int level, std::vector<HGDIOBJ>& table)
{
    // Restoring comes first: it deselects the picture's objects, which GDI may refuse to delete
    // while selected, and also drops states the picture saved but never restored.
    if (hdc && level > 0) RestoreDC(hdc, level);
    // Starts at 1 because entry 0 stands for the picture itself and is not owned by the table. The
    // handles are left in place, so the table must not be used again afterwards.
    for (size_t i = 1; i < table.size(); ++i)
        if (table[i]) DeleteObject(table[i]);
}

} // namespace kvgdi::meta::play
