// The metafile player: a back-end of the platform's record walker. Reads
// outside a record mark it bad: a bad record, a damaged walk or an object
// index outside the picture's table make the whole picture damaged.
#include "wmf_player.h"

#include "dib_image.h"
#include "font_metrics.h"
#include "region_rects.h"

#include "win/gdi.h"
#include "win/gdi_text.h"
#include "win/metafile_reader.h"
#include "win/metafile_walker.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace iepack {

namespace {

using kvmeta::Reader;
using kvmeta::Record;

// Plays a Windows metafile onto a Canvas. play has measure work out the frame, then a Player, its
// object table sized by the reader's handle count, is passed to walkRecords, which calls one
// override per record. Records that set state change s_, records that create objects fill the
// table, and drawing records map logical coordinates to page millimetres, resolve the pen and
// brush and call the canvas. An override that returns false marks the picture as damaged. LineTo
// points and clip changes are held back until something has to be drawn.
Rgb rgbOf(uint32_t c)
{
    return Rgb{static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
               static_cast<uint8_t>((c >> 16) & 0xFF)};
}

// The width is in logical units and is scaled only when pen() resolves it, so a later mapping
// change alters the stroke of a pen that is already selected.
struct PenObj {
    unsigned style = PS_SOLID;
    int width = 0;
    Rgb color;
};
// createBrush stores only BS_NULL, BS_HATCHED or BS_SOLID here, and a DIB brush arrives as a solid
// colour, so brushOf has just these three styles to handle.
struct BrushObj {
    unsigned style = BS_SOLID;
    Rgb color{255, 255, 255};
    unsigned hatch = 0;
};

// One entry of the object table. kind says which of the members holds the object; Free marks an
// entry that store may hand out again.
struct Obj {
    enum Kind { Free, Pen, Brush, Font, Region, Other } kind = Free;
    PenObj pen;
    BrushObj brush;
    LOGFONTA font{};
    // Mapped when the region is selected or painted, so the mapping in force at that moment
    // decides where it lands.
    std::vector<RECT> region; // logical
};

// What SaveDC copies and RestoreDC brings back. The selected pen, brush and font are held by
// value, so deleting or replacing their table entries leaves the current selection as it was.
struct State {
    int mapMode = MM_ANISOTROPIC;
    // Window origin and extents, then the viewport's on the next line. Mapping divides by the
    // window extents, which is why the extent setters refuse zero.
    double wox = 0, woy = 0, wex = 1, wey = 1;
    double vox = 0, voy = 0, vex = 1, vey = 1;
    PenObj pen;
    BrushObj brush;
    LOGFONTA font{};
    Rgb text, bk{255, 255, 255};
    int bkMode = OPAQUE, polyFill = ALTERNATE, rop2 = R2_COPYPEN, charExtra = 0;
    unsigned align = 0;
    double posX = 0, posY = 0; // logical
    Clip clip;
};

// Holds the whole playing state between callbacks. Each override returns done(), or false
// outright, so that a record that read outside itself stops counting as valid.
class Player final : public kvmeta::WmfBackend {
public:
    Player(const Frame& f, Canvas& canvas, size_t handles) : frame_(f), canvas_(canvas), table_(handles)
    {
        // Millimetres per device unit: 1440 units per inch give 25.4 / 1440, about 0.0176.
        k_ = 25.4 / f.unitsPerInch;
        // The picture's box fills the frame: its own units are the logical
        // units until the records set a mapping of their own.
        s_.wox = s_.vox = f.originX;
        // With window and viewport alike in origin and extent, the mapping starts as the identity,
        // and logical coordinates equal frame units.
        s_.woy = s_.voy = f.originY;
        s_.wex = s_.vex = f.right - f.left;
        s_.wey = s_.vey = f.bottom - f.top;
        s_.font.lfHeight = 0;
        s_.font.lfWeight = FW_NORMAL;
        s_.font.lfCharSet = DEFAULT_CHARSET;
    }

    // begin must come before the walk, as it gives the canvas its page size, and finish is reached
    // only after an undamaged walk. The caller learns of a canvas failure from begin or finish,
    // not from the drawing calls in between.
    PlayResult run(Reader& reader)
    {
        if (!canvas_.begin(frame_.width, frame_.height)) return PlayResult::WriterFailed;
        const kvmeta::WalkEnd end = kvmeta::walkRecords(reader, *this);
        if (end == kvmeta::WalkEnd::Refused) return PlayResult::Damaged;
        // LineTo records at the very end have no later record to flush them.
        flushLine();
        if (end == kvmeta::WalkEnd::Damaged) return PlayResult::Damaged;
        return canvas_.finish() ? PlayResult::Ok : PlayResult::WriterFailed;
    }

    // ---- the records --------------------------------------------------------------------------
    // A call returns false for a record that damages the picture: one that
    // reads outside itself or names an object outside the table.
    // Consecutive LineTo records are drawn as one polyline.
    void beginRecord(uint32_t type) override
    {
        // Draws the pending polyline with the pen, clip and raster operation it was recorded
        // under, before the new record can change them.
        if (type != META_LINETO) flushLine();
    }
    bool bkColor(COLORREF c) override { return done(s_.bk = rgbOf(c)); }
    bool textColor(COLORREF c) override { return done(s_.text = rgbOf(c)); }
    // Values other than TRANSPARENT count as OPAQUE, so later tests need to compare with one
    // constant only.
    bool bkMode(int v) override { return done(s_.bkMode = v == TRANSPARENT ? TRANSPARENT : OPAQUE); }
    bool mapMode(int v) override
    {
        setMapMode(v);
        return done();
    }
    bool rop2(int v) override { return done(s_.rop2 = v); }
    bool polyFillMode(int v) override { return done(s_.polyFill = v == WINDING ? WINDING : ALTERNATE); }
    bool textAlign(unsigned v) override { return done(s_.align = v); }
    bool textCharExtra(int v) override { return done(s_.charExtra = v); }
    bool windowOrg(POINT p) override { return done((s_.wox = p.x, s_.woy = p.y)); }
    bool windowExt(SIZE e) override
    {
        setWindowExt(e.cx, e.cy);
        return done();
    }
    bool viewportOrg(POINT p) override { return done((s_.vox = p.x, s_.voy = p.y)); }
    bool viewportExt(SIZE e) override
    {
        setViewportExt(e.cx, e.cy);
        return done();
    }
    bool offsetWindowOrg(POINT p) override { return done((s_.wox += p.x, s_.woy += p.y)); }
    bool offsetViewportOrg(POINT p) override { return done((s_.vox += p.x, s_.voy += p.y)); }
    bool scaleWindowExt(const kvmeta::WmfScale& k) override
    {
        // A zero denominator leaves the extents alone. The extents are doubles, so the product
        // neither overflows an int nor loses its fraction: 1001 scaled by 1/2 becomes 500.5.
        if (k.xDenom && k.yDenom) setWindowExt(s_.wex * k.xNum / k.xDenom, s_.wey * k.yNum / k.yDenom);
        return scaled(k);
    }
    bool scaleViewportExt(const kvmeta::WmfScale& k) override
    {
        if (k.xDenom && k.yDenom) setViewportExt(s_.vex * k.xNum / k.xDenom, s_.vey * k.yNum / k.yDenom);
        return scaled(k);
    }
    bool moveTo(POINT p) override { return done((s_.posX = p.x, s_.posY = p.y)); }
    bool lineTo(POINT p) override
    {
        // Mapped now rather than at the flush, so line_ holds page millimetres.
        const PointD to = map(p.x, p.y);
        // The first LineTo of a series also supplies the start point, the current position; the
        // following ones add only their end.
        if (line_.pts.empty()) line_.pts.push_back(map(s_.posX, s_.posY));
        line_.pts.push_back(to);
        // Kept in logical units: the next line, or text aligned with TA_UPDATECP, starts from
        // here.
        s_.posX = p.x, s_.posY = p.y;
        return done();
    }
    bool poly(const kvmeta::WmfPoly& p) override
    {
        // A count of zero or less draws nothing and is no damage, while a positive count that the
        // points do not match is.
        if (p.count <= 0) return done();
        if (p.points.size() != static_cast<size_t>(p.count)) return false;
        std::vector<PointD> pts;
        for (const POINT& q : p.points) pts.push_back(map(q.x, q.y));
        draw({Figure{std::move(pts), p.polygon}}, p.polygon);
        return done();
    }
    bool polyPolygon(const kvmeta::WmfPolyPolygon& p) override
    {
        // fits has to be tested first, since the loop below indexes points by the running sum of
        // the counts without a check of its own.
        if (!p.fits) return false;
        if (p.counts.empty()) return done();
        std::vector<Figure> figs;
        size_t at = 0;
        for (INT c : p.counts) {
            Figure f{{}, true};
            // at runs on across the polygons: with counts 3 and 4 the second polygon takes points
            // 3 to 6.
            for (INT k = 0; k < c; ++k, ++at) f.pts.push_back(map(p.points[at].x, p.points[at].y));
            figs.push_back(std::move(f));
        }
        // All polygons go out in one call, so the fill rule works across them and an inner one can
        // cut a hole.
        draw(figs, true);
        return done();
    }
    bool rectangle(const RECT& q) override
    {
        const RectD b = mapRect(q.left, q.top, q.right, q.bottom);
        draw({Figure{{{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}}, true}}, true);
        return done();
    }
    bool roundRect(const RECT& q, SIZE k) override
    {
        roundRect(q.left, q.top, q.right, q.bottom, k.cx, k.cy);
        return done();
    }
    bool ellipse(const RECT& q) override
    {
        const RectD b = mapRect(q.left, q.top, q.right, q.bottom);
        // This does not pass through draw, so it has to sync the clip and resolve brush and pen
        // itself.
        syncClip();
        const std::optional<Brush> br = brush();
        const std::optional<Pen> pn = pen();
        if (br || pn) canvas_.ellipse(b, br ? &*br : nullptr, pn ? &*pn : nullptr);
        return done();
    }
    bool setPixel(POINT q, COLORREF c) override
    {
        const PointD p = map(q.x, q.y);
        // A pixel becomes a square one logical unit wide, centred on its point, but at least 0.01
        // mm, so that it does not vanish at fine scales.
        const double half = std::max(scaleX(), 0.01) / 2;
        fillRect(RectD{p.x - half, p.y - half, p.x + half, p.y + half}, rgbOf(c));
        return done();
    }
    bool patBlt(const kvmeta::WmfPatBlt& t) override
    {
        patBlt(t.x, t.y, t.w, t.h, t.rop);
        return done();
    }
    bool excludeClipRect(const RECT& q) override
    {
        const RectD c = mapRect(q.left, q.top, q.right, q.bottom);
        // An unlimited clip has no rectangles to subtract from, so a page of two million
        // kilometres' width stands for it; afterwards the clip is an ordinary list.
        const RectD page{-1e9, -1e9, 1e9, 1e9};
        s_.clip.rects = subtractRect(s_.clip.all ? std::vector<RectD>{page} : s_.clip.rects, c);
        s_.clip.all = false;
        return done();
    }
    bool intersectClipRect(const RECT& q) override
    {
        const RectD c = mapRect(q.left, q.top, q.right, q.bottom);
        // The first rectangle replaces the unlimited clip, later ones narrow the list. Rectangles
        // that do not meet leave it empty with all false, which is different from no clip.
        s_.clip.rects = s_.clip.all ? std::vector<RectD>{c} : intersectRects(s_.clip.rects, c);
        s_.clip.all = false;
        return done();
    }
    bool offsetClip(POINT p) override
    {
        // Clip rectangles are kept in page millimetres, so the offset is scaled but no origin is
        // applied. The extents keep their signs: with a negative y ratio a positive offset moves
        // the clip up.
        const double dx = p.x * s_.vex / s_.wex * k_, dy = p.y * s_.vey / s_.wey * k_;
        for (RectD& q : s_.clip.rects) q = {q.left + dx, q.top + dy, q.right + dx, q.bottom + dy};
        return done();
    }
    bool saveDC() override
    {
        saved_.push_back(s_);
        return done();
    }
    bool restoreDC(int n) override
    {
        // Negative: relative to the current level; positive: that level.
        const int64_t level = n < 0 ? static_cast<int64_t>(saved_.size()) + n : n - 1;
        // With three saved states, -1 gives level 2, the latest, and 1 gives level 0, the oldest.
        // 0 gives -1 and is ignored like other levels out of range, without damaging the picture.
        if (level < 0 || level >= static_cast<int64_t>(saved_.size())) return done();
        s_ = saved_[static_cast<size_t>(level)];
        // The restored state leaves the stack together with those saved after it.
        saved_.resize(static_cast<size_t>(level));
        return done();
    }
    bool textOut(const kvmeta::WmfTextOut& t) override
    {
        if (t.count < 0) return done();
        // Tested before text() reads the characters.
        if (!t.chars || record().bad()) return false;
        text(t.at.x, t.at.y, 0, nullptr, t.chars, static_cast<size_t>(t.count), nullptr);
        return done();
    }
    bool extTextOut(const kvmeta::WmfExtTextOut& t, bool fits) override
    {
        // A string that does not fit its record is not drawn; whether it damages the picture then
        // depends on the record's own bad mark.
        if (fits)
            text(t.x, t.y, t.options, t.hasRect ? &t.rect : nullptr, t.chars, t.count, t.dx.empty() ? nullptr : &t.dx);
        return done();
    }
    bool selectObject(uint16_t i) override
    {
        const Obj* o = object(i);
        // An index outside the table is damage, but a free entry inside it falls to the default
        // case and changes nothing.
        if (!o) return false;
        switch (o->kind) {
        case Obj::Pen: s_.pen = o->pen; break;
        case Obj::Brush: s_.brush = o->brush; break;
        case Obj::Font: s_.font = o->font; break;
        case Obj::Region: selectClipRegion(o); break;
        default: break;
        }
        return done();
    }
    bool selectClipRegion(uint16_t i) override
    {
        // Index 0 passes even when the table is empty: object then returns null, and the clip is
        // reset.
        if (i >= table_.size() && i != 0) return false;
        selectClipRegion(object(i));
        return done();
    }
    bool deleteObject(uint16_t i) override
    {
        if (i >= table_.size()) return false;
        // Makes the entry Free again, so the next object created may get this index.
        table_[i] = Obj{};
        return done();
    }
    bool createPen(const LOGPEN& lp) override
    {
        Obj o;
        o.kind = Obj::Pen;
        o.pen.style = lp.lopnStyle;
        o.pen.width = lp.lopnWidth.x;
        o.pen.color = rgbOf(lp.lopnColor);
        // The bad mark is tested first, so values read from outside the record do not take an
        // entry.
        return !record().bad() && store(std::move(o));
    }
    bool createBrush(const LOGBRUSH& lb) override
    {
        Obj o;
        o.kind = Obj::Brush;
        const unsigned style = lb.lbStyle;
        // Styles other than null and hatched paint as a solid fill in the brush's colour.
        o.brush.style = style == BS_NULL || style == BS_HATCHED ? style : BS_SOLID;
        o.brush.color = rgbOf(lb.lbColor);
        o.brush.hatch = static_cast<unsigned>(lb.lbHatch);
        return !record().bad() && store(std::move(o));
    }
    bool createDibBrush(const kvmeta::WmfDibBrush& p) override;
    bool createFont(const LOGFONTA& lf) override
    {
        Obj o;
        o.kind = Obj::Font;
        o.font = lf;
        return !record().bad() && store(std::move(o));
    }
    bool createRegion(const kvmeta::WmfRegion& g) override
    {
        Obj o;
        o.kind = Obj::Region;
        if (!g.fits) return false;
        o.region = g.rects;
        return store(std::move(o)) && done();
    }
    bool createOtherObject() override
    {
        Obj o;
        o.kind = Obj::Other; // takes its entry; draws nothing
        return store(std::move(o)) && done();
    }
    bool regionPaint(const kvmeta::WmfRegionPaint& p) override;
    bool stretchDib(const kvmeta::WmfBlit& t) override
    {
        return blit(t.dib, t.x, t.y, t.w, t.h, t.xSrc, t.ySrc, t.wSrc, t.hSrc, false, t.rop) && done();
    }
    bool setDibToDevice(const kvmeta::WmfSetDib& t) override
    {
        // The pixels one to one, as the logical size.
        return blit(t.dib, t.x, t.y, t.w, t.h, t.xSrc, t.ySrc, t.w, t.h, false, SRCCOPY) && done();
    }
    bool dibBlt(const kvmeta::WmfBlit& t, bool) override
    {
        return blit(t.dib, t.x, t.y, t.w, t.h, t.xSrc, t.ySrc, t.wSrc, t.hSrc, true, t.rop) && done();
    }

private:
    // ---- mapping ------------------------------------------------------------------
    double devX(double x) const { return (x - s_.wox) * s_.vex / s_.wex + s_.vox; }
    double devY(double y) const { return (y - s_.woy) * s_.vey / s_.wey + s_.voy; }
    // Logical to device units, then relative to the frame's corner, then to millimetres. With zero
    // origins, a window extent of 1000, a viewport extent of 1440 and 1440 units per inch, x = 500
    // becomes 720 device units and 12.7 mm.
    PointD map(double x, double y) const { return {(devX(x) - frame_.left) * k_, (devY(y) - frame_.top) * k_}; }
    double scaleX() const { return std::abs(s_.vex / s_.wex) * k_; } // mm per logical unit
    double scaleY() const { return std::abs(s_.vey / s_.wey) * k_; }
    // Puts the corners in order, because a negative extent, as the metric modes have for y, swaps
    // top and bottom.
    RectD mapRect(double l, double t, double r, double b) const
    {
        const PointD a = map(l, t), c = map(r, b);
        return {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    }

    void setMapMode(int mode)
    {
        // Choosing the current mode again must not reset the extents that were set under it.
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC || mode == s_.mapMode) return;
        // Set before the switch, because fitIsotropic returns at once unless the mode is already
        // MM_ISOTROPIC.
        s_.mapMode = mode;
        const double upi = frame_.unitsPerInch;
        // perInch logical units cover one inch of unitsPerInch device units, whatever the frame's
        // resolution: in MM_LOMETRIC 254 units are 25.4 mm, so one is 0.1 mm. With yUp the
        // negative viewport extent makes positive y point up the page.
        auto fixed = [&](double perInch, bool yUp) {
            s_.wex = s_.wey = perInch;
            s_.vex = upi;
            s_.vey = yUp ? -upi : upi;
        };
        switch (mode) {
        case MM_TEXT: s_.wex = s_.wey = s_.vex = s_.vey = 1; break;
        case MM_LOMETRIC: fixed(254, true); break;
        case MM_HIMETRIC: fixed(2540, true); break;
        case MM_LOENGLISH: fixed(100, true); break;
        case MM_HIENGLISH: fixed(1000, true); break;
        case MM_TWIPS: fixed(1440, true); break;
        case MM_ISOTROPIC: fitIsotropic(); break;
        default: break; // anisotropic keeps the extents it had
        }
    }
    // The other modes have fixed scales, so the extent setters ignore their records under them.
    bool scalable() const { return s_.mapMode == MM_ISOTROPIC || s_.mapMode == MM_ANISOTROPIC; }
    // Isotropic mapping: the viewport shrinks along one axis so that both
    // scale alike, the signs kept.
    void fitIsotropic()
    {
        if (s_.mapMode != MM_ISOTROPIC) return;
        // Window 100 x 100 and viewport 200 x -50 give scales 2 and 0.5; the larger one yields,
        // and the viewport becomes 50 x -50.
        const double sx = std::abs(s_.vex / s_.wex), sy = std::abs(s_.vey / s_.wey);
        if (sx > sy)
            s_.vex = std::copysign(std::abs(s_.wex) * sy, s_.vex);
        else if (sy > sx)
            s_.vey = std::copysign(std::abs(s_.wey) * sx, s_.vey);
    }
    void setWindowExt(double x, double y)
    {
        // Both values are checked before either is stored, so a zero in one axis leaves the pair
        // unchanged.
        if (!scalable() || x == 0 || y == 0) return;
        s_.wex = x;
        s_.wey = y;
        fitIsotropic();
    }
    void setViewportExt(double x, double y)
    {
        if (!scalable() || x == 0 || y == 0) return;
        s_.vex = x;
        s_.vey = y;
        fitIsotropic();
    }

    // ---- objects --------------------------------------------------------------------
    // A new object takes the lowest free entry; a full table is a damaged picture.
    bool store(Obj o)
    {
        // Records name objects by index, so the choice of entry is part of the format: after
        // objects 0, 1 and 2, deleting 1 makes the next new object number 1. An object that is not
        // drawn still has to take its entry, or later indexes would shift.
        for (Obj& slot : table_)
            if (slot.kind == Obj::Free) {
                slot = std::move(o);
                return true;
            }
        return false;
    }
    const Obj* object(uint16_t i) const { return i < table_.size() ? &table_[i] : nullptr; }

    std::optional<Pen> pen() const
    {
        const unsigned dash = s_.pen.style & PS_STYLE_MASK;
        // No value means no outline. R2_NOP is the one drawing mode that matters here; the others
        // draw in the pen's plain colour.
        if (dash == PS_NULL || s_.rop2 == R2_NOP) return std::nullopt;
        Pen p;
        p.color = s_.pen.color;
        // The horizontal scale alone sets the stroke's width, also where the two axes scale
        // differently.
        const double w = std::abs(s_.pen.width) * scaleX();
        // Width 0 asks for the thinnest line, not for an invisible one.
        p.width = s_.pen.width == 0 ? kHairline : w;
        p.dash = dash == PS_DASH         ? Dash::Dash
                 : dash == PS_DOT        ? Dash::Dot
                 : dash == PS_DASHDOT    ? Dash::DashDot
                 : dash == PS_DASHDOTDOT ? Dash::DashDotDot
                                         : Dash::Solid;
        const unsigned cap = s_.pen.style & PS_ENDCAP_MASK, join = s_.pen.style & PS_JOIN_MASK;
        p.cap = cap == PS_ENDCAP_SQUARE ? Cap::Square : cap == PS_ENDCAP_FLAT ? Cap::Flat : Cap::Round;
        p.join = join == PS_JOIN_BEVEL ? Join::Bevel : join == PS_JOIN_MITER ? Join::Miter : Join::Round;
        return p;
    }
    std::optional<Brush> brush() const { return brushOf(s_.brush); }
    // Shared by the selected brush and by brushes that region records name directly. No value
    // means that nothing is filled.
    std::optional<Brush> brushOf(const BrushObj& o) const
    {
        if (o.style == BS_NULL || s_.rop2 == R2_NOP) return std::nullopt;
        Brush b;
        b.color = o.color;
        if (o.style == BS_HATCHED) {
            // The order follows the system's hatch numbers, HS_HORIZONTAL (0) to HS_DIAGCROSS (5),
            // which index it directly; a number beyond them falls back to a cross.
            static constexpr Hatch kinds[] = {Hatch::Horizontal,       Hatch::Vertical, Hatch::ForwardDiagonal,
                                              Hatch::BackwardDiagonal, Hatch::Cross,    Hatch::DiagonalCross};
            b.hatch = o.hatch < 6 ? kinds[o.hatch] : Hatch::Cross;
            // The gaps between hatch lines show the background colour only in OPAQUE mode.
            b.opaqueBack = s_.bkMode == OPAQUE;
            b.back = s_.bk;
        }
        return b;
    }

    // ---- output -----------------------------------------------------------------------
    void syncClip()
    {
        // Sends a clip only when it differs from the one last sent. Code that draws calls this
        // first; changing s_.clip alone does not reach the canvas.
        if (!(s_.clip == shownClip_)) {
            canvas_.setClip(s_.clip);
            shownClip_ = s_.clip;
        }
    }
    void draw(const std::vector<Figure>& figs, bool fill)
    {
        syncClip();
        const std::optional<Brush> b = fill ? brush() : std::nullopt;
        const std::optional<Pen> p = pen();
        // With neither fill nor outline there is nothing to send.
        if (!b && !p) return;
        canvas_.figures(figs, b ? &*b : nullptr, s_.polyFill == ALTERNATE, p ? &*p : nullptr);
    }
    // Fills with the given colour and no outline, regardless of the selected pen and brush. The
    // rectangle is already in page millimetres.
    void fillRect(const RectD& r, const Rgb& c)
    {
        if (r.empty()) return;
        syncClip();
        Brush b;
        b.color = c;
        canvas_.figures({Figure{{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}, true}},
                        &b, true, nullptr);
    }
    void flushLine()
    {
        // A single point makes no line. The buffer is emptied either way, so that the next LineTo
        // starts again from the current position.
        if (line_.pts.size() >= 2) draw({line_}, false);
        line_.pts.clear();
    }
    void roundRect(double l, double t, double r, double b, double cw, double ch)
    {
        const RectD box = mapRect(l, t, r, b);
        // The record gives the corner ellipse's full width, hence the half; the cap at half the
        // box keeps opposite corners from overlapping.
        const double rx = std::min(std::abs(cw) * scaleX() / 2, box.width() / 2);
        const double ry = std::min(std::abs(ch) * scaleY() / 2, box.height() / 2);
        Figure f;
        f.closed = true;
        constexpr int kSteps = 12;
        // Corner centres in the order top right, top left, bottom left, bottom right, to match the
        // angles of the loop below.
        const double cx[4] = {box.right - rx, box.left + rx, box.left + rx, box.right - rx};
        const double cy[4] = {box.top + ry, box.top + ry, box.bottom - ry, box.bottom - ry};
        for (int q = 0; q < 4; ++q)
            for (int i = 0; i <= kSteps; ++i) {
                // Each corner covers 90 degrees in 12 steps, so 13 points, 52 in all. Page y grows
                // downwards, so subtracting the sine takes the first corner from its right side up
                // to its top. The closed figure supplies the straight sides.
                const double a = (q * 90.0 + 90.0 * i / kSteps) * std::numbers::pi / 180;
                f.pts.push_back({cx[q] + rx * std::cos(a), cy[q] - ry * std::sin(a)});
            }
        draw({f}, true);
    }

    // Text: the advances the record carries (or the font's), the alignment
    // and the escapement resolved on the page.
    void text(double x, double y, unsigned opts, const RECT* rc, const char* bytes, size_t n,
              const std::vector<int>* dx)
    {
        const double sx = scaleX(), sy = scaleY();
        const FontMeasure& fm = fonts_.measure(s_.font);
        std::vector<double> adv;
        // The record's advances count per byte and are used only when they cover all n bytes. The
        // extra character spacing goes on the font's own advances alone.
        if (dx && dx->size() >= n) {
            adv.assign(dx->begin(), dx->begin() + static_cast<ptrdiff_t>(n));
        } else {
            adv = fonts_.advances(s_.font, bytes, n);
            for (double& a : adv) a += s_.charExtra;
        }
        const bool updateCp = s_.align & TA_UPDATECP;
        // In this mode the record's own point is ignored, and the position moves on at the end.
        if (updateCp) {
            x = s_.posX;
            y = s_.posY;
        }
        double total = 0;
        for (double a : adv) total += a;

        // ETO_CLIPPED limits this one string, so the clip is put back before returning.
        const Clip saved = s_.clip;
        // Painted before the clip is narrowed and before the glyphs, which lie on top of it.
        if (rc && (opts & ETO_OPAQUE)) fillRect(mapRect(rc->left, rc->top, rc->right, rc->bottom), s_.bk);
        if (rc && (opts & ETO_CLIPPED)) {
            const RectD c = mapRect(rc->left, rc->top, rc->right, rc->bottom);
            s_.clip.rects = s_.clip.all ? std::vector<RectD>{c} : intersectRects(s_.clip.rects, c);
            s_.clip.all = false;
        }

        // lfEscapement counts tenths of a degree: 450 is 45 degrees.
        const double angle = s_.font.lfEscapement / 10.0;
        const double rad = angle * std::numbers::pi / 180;
        // dir runs along the baseline and down points from the glyphs' tops to their feet, with
        // page y growing downwards. At 90 degrees dir is (0, -1), up the page, and down is (1, 0).
        const PointD dir{std::cos(rad), -std::sin(rad)}, down{std::sin(rad), std::cos(rad)};
        const double ascent = fm.ascent * sy, descent = fm.descent * sy;
        const double totalMm = total * sx;
        PointD p = map(x, y);
        // TA_CENTER has the bits of TA_RIGHT as well, so it serves as the mask for the horizontal
        // alignment; TA_BASELINE does the same for the vertical one below.
        const unsigned h = s_.align & TA_CENTER;
        const double back = h == TA_CENTER ? totalMm / 2 : h == TA_RIGHT ? totalMm : 0;
        p = {p.x - dir.x * back, p.y - dir.y * back};
        const unsigned v = s_.align & TA_BASELINE;
        // Moves from the reference point to the baseline. With ascent 4 mm and descent 1 mm, top
        // alignment goes 4 down, bottom alignment 1 up, and baseline alignment stays.
        const double drop = v == TA_BASELINE ? 0 : v == TA_BOTTOM ? -descent : ascent;
        p = {p.x + down.x * drop, p.y + down.y * drop};

        TextRun run;
        run.angle = angle;
        run.color = s_.text;
        run.font.face = fm.face;
        run.font.em = fm.em * sy;
        run.font.ascent = ascent;
        run.font.descent = descent;
        run.font.weight = s_.font.lfWeight ? s_.font.lfWeight : FW_NORMAL;
        run.font.italic = s_.font.lfItalic;
        run.font.underline = s_.font.lfUnderline;
        run.font.strikeOut = s_.font.lfStrikeOut;
        run.baselineStart = p;
        run.baselineEnd = {p.x + dir.x * totalMm, p.y + dir.y * totalMm};
        double at = 0;
        size_t byte = 0;
        // Advances count per byte but origins per character: a two-byte character with advances 5
        // and 5 puts the next one 10 logical units further on. The origin is stored before its own
        // advances are added.
        for (const DecodedChar& c : fonts_.decode(s_.font, bytes, n)) {
            run.text.push_back(c.code);
            run.origins.push_back({p.x + dir.x * at * sx, p.y + dir.y * at * sx});
            for (size_t i = 0; i < c.bytes && byte < adv.size(); ++i) at += adv[byte++];
        }

        // The background cell follows the text's angle, from the ascent above the baseline to the
        // descent below it, and must be drawn before the glyphs.
        if (s_.bkMode == OPAQUE && totalMm > 0) {
            syncClip();
            Brush b;
            b.color = s_.bk;
            const PointD top{p.x - down.x * ascent, p.y - down.y * ascent};
            const PointD bottom{p.x + down.x * descent, p.y + down.y * descent};
            Figure cell{{top,
                         {top.x + dir.x * totalMm, top.y + dir.y * totalMm},
                         {bottom.x + dir.x * totalMm, bottom.y + dir.y * totalMm},
                         bottom},
                        true};
            canvas_.figures({cell}, &b, true, nullptr);
        }
        if (!run.text.empty()) {
            syncClip();
            canvas_.text(run);
        }
        // Underline and strike-out lines, as thick as the font is bold.
        const double thick = run.font.em * (run.font.weight >= FW_BOLD ? 0.08 : 0.05);
        // Draws a bar along the whole string, offset from the baseline; positive offsets lie below
        // it. For an em of 4 mm at normal weight the underline starts 0.4 mm below, the strike-out
        // 1.2 mm above, each 0.2 mm thick.
        auto rule = [&](double offset) {
            Brush b;
            b.color = s_.text;
            const PointD a{p.x + down.x * offset, p.y + down.y * offset};
            const PointD a2{a.x + down.x * thick, a.y + down.y * thick};
            canvas_.figures({Figure{{a,
                                     {a.x + dir.x * totalMm, a.y + dir.y * totalMm},
                                     {a2.x + dir.x * totalMm, a2.y + dir.y * totalMm},
                                     a2},
                                    true}},
                            &b, true, nullptr);
        };
        if (run.font.underline && totalMm > 0) rule(run.font.em * 0.1);
        if (run.font.strikeOut && totalMm > 0) rule(-run.font.em * 0.3);
        s_.clip = saved;
        if (updateCp) s_.posX += (h == TA_RIGHT ? -total : h == TA_CENTER ? 0 : total);
    }

    // ---- bitmaps ------------------------------------------------------------------------
    // A blit of pixels to the logical rectangle (x, y, w, h) under a raster
    // operation: the ones that copy, mask or combine the source with a white
    // or black destination keep their look; those without a source paint
    // as PatBlt does.
    bool blit(const kvmeta::PackedDib& dib, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
              bool sourceTopDown, uint32_t rop)
    {
        const Record& r = *dib.record;
        const size_t dibOff = dib.at;
        const uint32_t code = (rop >> 16) & 0xFF;
        // The code is a truth table with one bit for each combination of pattern, source and
        // destination. The shift sets the entries with the source bit on against those with it
        // off; if they agree, the source has no effect. SRCCOPY (0xCC) compares 0x33 with 0,
        // PATCOPY (0xF0) 0x30 with 0x30.
        const bool usesSource = ((code >> 2) & 0x33) != (code & 0x33);
        if (!usesSource) {
            patBlt(x, y, w, h, rop);
            return true;
        }
        Image whole;
        const DibStatus st = decodePackedDib(r, dibOff, dib.usage, whole);
        if (st == DibStatus::Damaged) return false;
        // A bitmap that is intact but could not be decoded is left out, and the picture goes on.
        if (st != DibStatus::Ok) return true;
        kvmeta::unmirrorSource(sx, sw, w);
        kvmeta::unmirrorSource(sy, sh, h);
        // Source rows: the record counts them from the bottom of a bottom-up
        // DIB, except for blits, whose source is a top-down device.
        const bool bottomUp = r.i32(dibOff + 8) > 0 && !sourceTopDown;
        // Turns a row counted from the bottom into one from the top: for height 100, sy 10 and sh
        // 30 the crop starts at row 60.
        const int top = bottomUp ? whole.height - sy - sh : sy;
        Image img = cropImage(whole, sx, top, sw, sh);
        if (img.width == 0) return true;
        switch (rop) {
        case SRCAND: // white pixels leave the destination alone
        case SRCPAINT:
        case SRCINVERT: { // black pixels do
            // ANDing with white or combining with black changes nothing, so those pixels get alpha
            // 0 and let the page show through. The remaining pixels keep their own colours.
            const uint8_t keep = rop == SRCAND ? 255 : 0;
            for (size_t i = 0; i < img.rgba.size(); i += 4)
                if (img.rgba[i] == keep && img.rgba[i + 1] == keep && img.rgba[i + 2] == keep) img.rgba[i + 3] = 0;
            break;
        }
        case NOTSRCCOPY:
            for (size_t i = 0; i < img.rgba.size(); i += 4)
                for (int c = 0; c < 3; ++c) img.rgba[i + c] = static_cast<uint8_t>(255 - img.rgba[i + c]);
            break;
        default: break;
        }
        // The corners are not put in order as mapRect would do: a negative size or a flipped axis
        // reaches the canvas as swapped edges. Adding as doubles avoids int overflow.
        const PointD a = map(x, y), b = map(static_cast<double>(x) + w, static_cast<double>(y) + h);
        syncClip();
        canvas_.image(RectD{a.x, a.y, b.x, b.y}, img);
        return true;
    }

    void patBlt(int x, int y, int w, int h, uint32_t rop)
    {
        const RectD box = mapRect(x, y, static_cast<double>(x) + w, static_cast<double>(y) + h);
        switch (rop) {
        case BLACKNESS: fillRect(box, Rgb{0, 0, 0}); break;
        case WHITENESS: fillRect(box, Rgb{255, 255, 255}); break;
        // Fills with the selected brush, hatches included, and draws no outline; a null brush
        // paints nothing.
        case PATCOPY:
            if (const std::optional<Brush> b = brush()) {
                syncClip();
                canvas_.figures(
                    {Figure{
                        {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}},
                        true}},
                    &*b, true, nullptr);
            }
            break;
        default: break; // inverting the destination has no vector form
        }
    }

    // ---- regions --------------------------------------------------------------------------
    std::vector<RectD> regionRects(const Obj& o) const
    {
        std::vector<RectD> v;
        for (const RECT& q : o.region) v.push_back(mapRect(q.left, q.top, q.right, q.bottom));
        return v;
    }
    void selectClipRegion(const Obj* o)
    {
        // A missing object or one that is no region takes the clip away instead of failing.
        if (!o || o->kind != Obj::Region) {
            s_.clip = Clip{};
            return;
        }
        s_.clip.all = false;
        // Fixed in page millimetres at selection, so later mapping changes do not move the clip.
        s_.clip.rects = regionRects(*o);
    }
    void paintRegion(const Obj& rgn, const std::optional<Brush>& b)
    {
        if (!b) return;
        syncClip();
        std::vector<Figure> figs;
        for (const RectD& q : regionRects(rgn))
            figs.push_back(Figure{{{q.left, q.top}, {q.right, q.top}, {q.right, q.bottom}, {q.left, q.bottom}}, true});
        // The false selects the winding rule, so region rectangles that overlap do not cancel each
        // other out.
        if (!figs.empty()) canvas_.figures(figs, &*b, false, nullptr);
    }
    // An object that is no brush gives no value, and the region is left unpainted.
    std::optional<Brush> brushOf(const Obj* o) const
    {
        if (!o || o->kind != Obj::Brush) return std::nullopt;
        return brushOf(o->brush);
    }

    // The argument is evaluated before the call, so the setters can pass their assignment here and
    // have the record's bad mark tested after its values were read.
    template <class T>
    bool done(T&&) const
    {
        return done();
    }
    bool done() const { return !record().bad(); }
    // The scaling records read their numerators only when both
    // denominators are not zero.
    bool scaled(const kvmeta::WmfScale& k) const
    {
        const size_t n = record().paramCount();
        // Four parameters are complete; three suffice only when a denominator is zero and one
        // numerator remains unread.
        return n >= 4 || (n == 3 && !(k.xDenom && k.yDenom));
    }

    Frame frame_;
    // Borrowed: the canvas must outlive the player.
    Canvas& canvas_;
    // Sized once from the reader's handle count and never grown, so an index beyond it, or a new
    // object when it is full, is damage.
    std::vector<Obj> table_;
    double k_ = 1; // mm per device unit
    State s_;
    std::vector<State> saved_;
    // The clip last sent to the canvas. It starts as a default Clip, so no setClip call is made
    // until the picture sets a different one.
    Clip shownClip_;
    Figure line_; // consecutive LineTo records, drawn as one polyline
    FontCache fonts_;
};

bool Player::createDibBrush(const kvmeta::WmfDibBrush& p)
{
    // The pattern's average colour fills: the writers have no tiles.
    Obj o;
    o.kind = Obj::Brush;
    Image img;
    const DibStatus st = decodePackedDib(*p.dib.record, p.dib.at, p.dib.usage, img);
    if (st == DibStatus::Damaged) return false;
    uint64_t sum[3] = {};
    const size_t n = img.rgba.size() / 4;
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += img.rgba[4 * i + c];
    // Without decoded pixels the brush keeps its default white and still takes a table entry.
    if (n) {
        o.brush.color =
            Rgb{static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n), static_cast<uint8_t>(sum[2] / n)};
        // A monochrome pattern paints its clear bits in the text
        // colour and its set ones in the background colour.
        if (p.style == BS_PATTERN) {
            // The share of white in the pattern, from 0 to 1. With 2 of 8 pixels set, black text
            // and a white background, f is 0.25 and each channel becomes 64. The two colours are
            // those in force when the brush is created.
            const double f = (sum[0] + sum[1] + sum[2]) / (3.0 * 255 * static_cast<double>(n));
            auto mix = [f](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a * (1 - f) + b * f)); };
            o.brush.color = Rgb{mix(s_.text.r, s_.bk.r), mix(s_.text.g, s_.bk.g), mix(s_.text.b, s_.bk.b)};
        }
    }
    return store(std::move(o)) && done();
}

bool Player::regionPaint(const kvmeta::WmfRegionPaint& p)
{
    using kvmeta::RegionOp;
    const Obj* rgn = object(p.region);
    if (p.op == RegionOp::Paint) {
        // Paint names a region only, so the brush index is not looked at before this branch
        // returns.
        if (!rgn) return false;
        if (rgn->kind == Obj::Region) paintRegion(*rgn, brush());
        return done();
    }
    if (p.op == RegionOp::Invert) return true; // inverting has no vector form
    const Obj* b = object(p.brush);
    if (!rgn || !b) return false;
    if (p.op == RegionOp::Fill) {
        if (rgn->kind == Obj::Region) paintRegion(*rgn, brushOf(b));
        return done();
    }
    // A frame reads its stroke only when it is drawn.
    const size_t params = record().paramCount();
    // Nothing is drawn, so the region and brush indexes are all the record needs to hold; the
    // stroke becomes necessary only at the end.
    if (rgn->kind != Obj::Region) return params >= 2;
    const std::optional<Brush> br = brushOf(b);
    if (!br) return params >= 2;
    syncClip();
    // The stroke's size is logical and may be negative or zero; the frame is at least a hairline
    // on each side.
    const double w = std::max(std::abs(p.stroke.cx) * scaleX(), kHairline);
    const double h = std::max(std::abs(p.stroke.cy) * scaleY(), kHairline);
    std::vector<Figure> figs;
    for (const RectD& q : regionFrame(regionRects(*rgn), w, h))
        figs.push_back(Figure{{{q.left, q.top}, {q.right, q.top}, {q.right, q.bottom}, {q.left, q.bottom}}, true});
    if (!figs.empty()) canvas_.figures(figs, &*br, false, nullptr);
    return params >= 4;
}

} // namespace

PlayResult playRecords(kvmeta::Reader& reader, const Frame& frame, Canvas& canvas)
{
    // The table is sized here, before the walk, so the reader must already know its handle count.
    Player player(frame, canvas, reader.handleCount());
    return player.run(reader);
}

PlayResult play(const uint8_t* data, size_t size, Canvas& canvas)
{
    Frame frame;
    const PlayResult m = measure(data, size, frame);
    // A picture that cannot be measured returns before the canvas has been begun.
    if (m != PlayResult::Ok) return m;
    Reader reader(data, size);
    return playRecords(reader, frame, canvas);
}

} // namespace iepack
