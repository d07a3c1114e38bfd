// The metafile player. Records are read only through kvmeta::Record, whose
// reads outside a record mark it bad: a bad record, a damaged walk or an
// object index outside the picture's table make the whole picture damaged.
#include "wmf_player.h"

#include "dib_image.h"
#include "font_metrics.h"

#include "win/gdi.h"
#include "win/gdi_text.h"
#include "win/metafile_reader.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace iepack {

RectD Clip::bounds() const
{
    RectD b;
    bool first = true;
    for (const RectD& r : rects) {
        if (r.empty()) continue;
        if (first) {
            b = r;
            first = false;
            continue;
        }
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

namespace {

using kvmeta::Reader;
using kvmeta::Record;

Rgb rgbOf(uint32_t c)
{
    return Rgb{static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
               static_cast<uint8_t>((c >> 16) & 0xFF)};
}

using kvmeta::wmfDword;

struct PenObj {
    unsigned style = PS_SOLID;
    int width = 0;
    Rgb color;
};
struct BrushObj {
    unsigned style = BS_SOLID;
    Rgb color{255, 255, 255};
    unsigned hatch = 0;
};

struct Obj {
    enum Kind { Free, Pen, Brush, Font, Region, Other } kind = Free;
    PenObj pen;
    BrushObj brush;
    LOGFONTA font{};
    std::vector<RECT> region; // logical
};

struct State {
    int mapMode = MM_ANISOTROPIC;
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

// Region arithmetic on lists of rectangles.
std::vector<RectD> intersectRects(const std::vector<RectD>& in, const RectD& r)
{
    std::vector<RectD> out;
    for (const RectD& a : in) {
        RectD c{std::max(a.left, r.left), std::max(a.top, r.top), std::min(a.right, r.right),
                std::min(a.bottom, r.bottom)};
        if (!c.empty()) out.push_back(c);
    }
    return out;
}

// in less r appended to out: each rectangle of in in its place, or the parts
// of it that r leaves.
void subtractRectInto(const std::vector<RectD>& in, const RectD& r, std::vector<RectD>& out)
{
    for (const RectD& a : in) {
        const RectD c{std::max(a.left, r.left), std::max(a.top, r.top), std::min(a.right, r.right),
                      std::min(a.bottom, r.bottom)};
        if (c.empty()) {
            out.push_back(a);
            continue;
        }
        const RectD parts[] = {{a.left, a.top, a.right, c.top},
                               {a.left, c.bottom, a.right, a.bottom},
                               {a.left, c.top, c.left, c.bottom},
                               {c.right, c.top, a.right, c.bottom}};
        for (const RectD& p : parts)
            if (!p.empty()) out.push_back(p);
    }
}

std::vector<RectD> subtractRect(const std::vector<RectD>& in, const RectD& r)
{
    std::vector<RectD> out;
    subtractRectInto(in, r, out);
    return out;
}

std::vector<RectD> intersectLists(const std::vector<RectD>& a, const std::vector<RectD>& b)
{
    std::vector<RectD> out;
    for (const RectD& r : b)
        for (const RectD& q : a) {
            const RectD c{std::max(q.left, r.left), std::max(q.top, r.top), std::min(q.right, r.right),
                          std::min(q.bottom, r.bottom)};
            if (!c.empty()) out.push_back(c);
        }
    return out;
}

std::vector<RectD> shifted(std::vector<RectD> v, double dx, double dy)
{
    for (RectD& r : v) r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    return v;
}

// The border of a region, w wide and h high inside its edge: the region less
// what is left of it once shrunk by the border. Regions with very many
// rectangles get the frame of their bounds.
std::vector<RectD> regionFrame(const std::vector<RectD>& rgn, double w, double h)
{
    constexpr size_t kMaxRects = 512;
    if (rgn.size() > kMaxRects) {
        Clip c;
        c.rects = rgn;
        const RectD b = c.bounds();
        return subtractRect({b}, RectD{b.left + w, b.top + h, b.right - w, b.bottom - h});
    }
    std::vector<RectD> inner = rgn;
    for (const auto& [dx, dy] : {std::pair{w, 0.0}, {-w, 0.0}, {0.0, h}, {0.0, -h}}) {
        inner = intersectLists(inner, shifted(rgn, dx, dy));
        if (inner.size() > kMaxRects * 4) return rgn;
    }
    // Subtraction splits each rectangle of the region apart from the others,
    // and only by the inner rectangles that meet it (its parts lie within
    // it): each is split on its own, in the region's order, which gives the
    // list subtracting every inner rectangle from the whole list in turn
    // would, at a fraction of the work. That whole-list way stops once the
    // list passes kMaxRects * 16; while no rectangle's parts could make it
    // pass (the sum of their most), it never stops early, else it is the way
    // taken.
    std::vector<RectD> out, pieces, next;
    size_t most = 0;
    for (const RectD& a : rgn) {
        pieces.assign(1, a);
        size_t mostPieces = 1;
        for (const RectD& r : inner) {
            const RectD c{std::max(a.left, r.left), std::max(a.top, r.top), std::min(a.right, r.right),
                          std::min(a.bottom, r.bottom)};
            if (c.empty()) continue;
            next.clear();
            subtractRectInto(pieces, r, next);
            pieces.swap(next);
            mostPieces = std::max(mostPieces, pieces.size());
        }
        most += mostPieces;
        out.insert(out.end(), pieces.begin(), pieces.end());
    }
    if (most <= kMaxRects * 16) return out;
    out = rgn;
    for (const RectD& r : inner) {
        next.clear();
        subtractRectInto(out, r, next);
        out.swap(next);
        if (out.size() > kMaxRects * 16) break;
    }
    return out;
}

class Player {
public:
    Player(const Frame& f, Canvas& canvas, size_t handles) : frame_(f), canvas_(canvas), table_(handles)
    {
        k_ = 25.4 / f.unitsPerInch;
        // The picture's box fills the frame: its own units are the logical
        // units until the records set a mapping of their own.
        s_.wox = s_.vox = f.originX;
        s_.woy = s_.voy = f.originY;
        s_.wex = s_.vex = f.right - f.left;
        s_.wey = s_.vey = f.bottom - f.top;
        s_.font.lfHeight = 0;
        s_.font.lfWeight = FW_NORMAL;
        s_.font.lfCharSet = DEFAULT_CHARSET;
    }

    PlayResult run(Reader& reader)
    {
        if (!canvas_.begin(frame_.width, frame_.height)) return PlayResult::WriterFailed;
        Record r;
        while (reader.next(r)) {
            if (r.type() != META_LINETO) flushLine();
            if (!record(r) || r.bad()) return PlayResult::Damaged;
        }
        flushLine();
        if (reader.damaged()) return PlayResult::Damaged;
        return canvas_.finish() ? PlayResult::Ok : PlayResult::WriterFailed;
    }

private:
    // ---- mapping ------------------------------------------------------------------
    double devX(double x) const { return (x - s_.wox) * s_.vex / s_.wex + s_.vox; }
    double devY(double y) const { return (y - s_.woy) * s_.vey / s_.wey + s_.voy; }
    PointD map(double x, double y) const { return {(devX(x) - frame_.left) * k_, (devY(y) - frame_.top) * k_}; }
    double scaleX() const { return std::abs(s_.vex / s_.wex) * k_; } // mm per logical unit
    double scaleY() const { return std::abs(s_.vey / s_.wey) * k_; }
    RectD mapRect(double l, double t, double r, double b) const
    {
        const PointD a = map(l, t), c = map(r, b);
        return {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    }

    void setMapMode(int mode)
    {
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC || mode == s_.mapMode) return;
        s_.mapMode = mode;
        const double upi = frame_.unitsPerInch;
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
    bool scalable() const { return s_.mapMode == MM_ISOTROPIC || s_.mapMode == MM_ANISOTROPIC; }
    // Isotropic mapping: the viewport shrinks along one axis so that both
    // scale alike, the signs kept.
    void fitIsotropic()
    {
        if (s_.mapMode != MM_ISOTROPIC) return;
        const double sx = std::abs(s_.vex / s_.wex), sy = std::abs(s_.vey / s_.wey);
        if (sx > sy)
            s_.vex = std::copysign(std::abs(s_.wex) * sy, s_.vex);
        else if (sy > sx)
            s_.vey = std::copysign(std::abs(s_.wey) * sx, s_.vey);
    }
    void setWindowExt(double x, double y)
    {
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
        if (dash == PS_NULL || s_.rop2 == R2_NOP) return std::nullopt;
        Pen p;
        p.color = s_.pen.color;
        const double w = std::abs(s_.pen.width) * scaleX();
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
    std::optional<Brush> brushOf(const BrushObj& o) const
    {
        if (o.style == BS_NULL || s_.rop2 == R2_NOP) return std::nullopt;
        Brush b;
        b.color = o.color;
        if (o.style == BS_HATCHED) {
            static constexpr Hatch kinds[] = {Hatch::Horizontal, Hatch::Vertical,  Hatch::ForwardDiagonal,
                                              Hatch::BackwardDiagonal, Hatch::Cross, Hatch::DiagonalCross};
            b.hatch = o.hatch < 6 ? kinds[o.hatch] : Hatch::Cross;
            b.opaqueBack = s_.bkMode == OPAQUE;
            b.back = s_.bk;
        }
        return b;
    }

    // ---- output -----------------------------------------------------------------------
    void syncClip()
    {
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
        if (!b && !p) return;
        canvas_.figures(figs, b ? &*b : nullptr, s_.polyFill == ALTERNATE, p ? &*p : nullptr);
    }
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
        if (line_.pts.size() >= 2) draw({line_}, false);
        line_.pts.clear();
    }
    std::vector<PointD> points(const Record& r, size_t firstParam, size_t n) const
    {
        std::vector<PointD> v;
        for (const POINT& p : kvmeta::wmfPoints(r, firstParam, n)) v.push_back(map(p.x, p.y));
        return v;
    }

    void roundRect(double l, double t, double r, double b, double cw, double ch)
    {
        const RectD box = mapRect(l, t, r, b);
        const double rx = std::min(std::abs(cw) * scaleX() / 2, box.width() / 2);
        const double ry = std::min(std::abs(ch) * scaleY() / 2, box.height() / 2);
        Figure f;
        f.closed = true;
        constexpr int kSteps = 12;
        const double cx[4] = {box.right - rx, box.left + rx, box.left + rx, box.right - rx};
        const double cy[4] = {box.top + ry, box.top + ry, box.bottom - ry, box.bottom - ry};
        for (int q = 0; q < 4; ++q)
            for (int i = 0; i <= kSteps; ++i) {
                const double a = (q * 90.0 + 90.0 * i / kSteps) * std::numbers::pi / 180;
                f.pts.push_back({cx[q] + rx * std::cos(a), cy[q] - ry * std::sin(a)});
            }
        draw({f}, true);
    }

    // Text: the advances the record carries (or the font's), the alignment
    // and the escapement resolved on the page.
    void text(double x, double y, unsigned opts, const RECT* rc, const char* bytes, size_t n, const std::vector<int>* dx)
    {
        const double sx = scaleX(), sy = scaleY();
        const FontMeasure& fm = fonts_.measure(s_.font);
        std::vector<double> adv;
        if (dx && dx->size() >= n) {
            adv.assign(dx->begin(), dx->begin() + static_cast<ptrdiff_t>(n));
        } else {
            adv = fonts_.advances(s_.font, bytes, n);
            for (double& a : adv) a += s_.charExtra;
        }
        const bool updateCp = s_.align & TA_UPDATECP;
        if (updateCp) {
            x = s_.posX;
            y = s_.posY;
        }
        double total = 0;
        for (double a : adv) total += a;

        const Clip saved = s_.clip;
        if (rc && (opts & ETO_OPAQUE)) fillRect(mapRect(rc->left, rc->top, rc->right, rc->bottom), s_.bk);
        if (rc && (opts & ETO_CLIPPED)) {
            const RectD c = mapRect(rc->left, rc->top, rc->right, rc->bottom);
            s_.clip.rects = s_.clip.all ? std::vector<RectD>{c} : intersectRects(s_.clip.rects, c);
            s_.clip.all = false;
        }

        const double angle = s_.font.lfEscapement / 10.0;
        const double rad = angle * std::numbers::pi / 180;
        const PointD dir{std::cos(rad), -std::sin(rad)}, down{std::sin(rad), std::cos(rad)};
        const double ascent = fm.ascent * sy, descent = fm.descent * sy;
        const double totalMm = total * sx;
        PointD p = map(x, y);
        const unsigned h = s_.align & TA_CENTER;
        const double back = h == TA_CENTER ? totalMm / 2 : h == TA_RIGHT ? totalMm : 0;
        p = {p.x - dir.x * back, p.y - dir.y * back};
        const unsigned v = s_.align & TA_BASELINE;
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
        for (const DecodedChar& c : fonts_.decode(s_.font, bytes, n)) {
            run.text.push_back(c.code);
            run.origins.push_back({p.x + dir.x * at * sx, p.y + dir.y * at * sx});
            for (size_t i = 0; i < c.bytes && byte < adv.size(); ++i) at += adv[byte++];
        }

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

    void extTextOut(const Record& r)
    {
        kvmeta::WmfExtTextOut t;
        if (!kvmeta::readWmfExtTextOut(r, t)) return;
        text(t.x, t.y, t.options, t.hasRect ? &t.rect : nullptr, t.chars, t.count, t.dx.empty() ? nullptr : &t.dx);
    }

    // ---- bitmaps ------------------------------------------------------------------------
    // A blit of pixels to the logical rectangle (x, y, w, h) under a raster
    // operation: the ones that copy, mask or combine the source with a white
    // or black destination keep their look; those without a source paint
    // as PatBlt does.
    bool blit(const Record& r, size_t dibOff, unsigned usage, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
              bool sourceTopDown, uint32_t rop)
    {
        const uint32_t code = (rop >> 16) & 0xFF;
        const bool usesSource = ((code >> 2) & 0x33) != (code & 0x33);
        if (!usesSource) {
            patBlt(x, y, w, h, rop);
            return true;
        }
        Image whole;
        const DibStatus st = decodePackedDib(r, dibOff, usage, whole);
        if (st == DibStatus::Damaged) return false;
        if (st != DibStatus::Ok) return true;
        kvmeta::unmirrorSource(sx, sw, w);
        kvmeta::unmirrorSource(sy, sh, h);
        // Source rows: the record counts them from the bottom of a bottom-up
        // DIB, except for blits, whose source is a top-down device.
        const bool bottomUp = r.i32(dibOff + 8) > 0 && !sourceTopDown;
        const int top = bottomUp ? whole.height - sy - sh : sy;
        Image img = cropImage(whole, sx, top, sw, sh);
        if (img.width == 0) return true;
        switch (rop) {
        case SRCAND: // white pixels leave the destination alone
        case SRCPAINT:
        case SRCINVERT: { // black pixels do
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
        case PATCOPY:
            if (const std::optional<Brush> b = brush()) {
                syncClip();
                canvas_.figures(
                    {Figure{{{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}},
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
        if (!o || o->kind != Obj::Region) {
            s_.clip = Clip{};
            return;
        }
        s_.clip.all = false;
        s_.clip.rects = regionRects(*o);
    }
    void paintRegion(const Obj& rgn, const std::optional<Brush>& b)
    {
        if (!b) return;
        syncClip();
        std::vector<Figure> figs;
        for (const RectD& q : regionRects(rgn))
            figs.push_back(Figure{{{q.left, q.top}, {q.right, q.top}, {q.right, q.bottom}, {q.left, q.bottom}}, true});
        if (!figs.empty()) canvas_.figures(figs, &*b, false, nullptr);
    }
    std::optional<Brush> brushOf(const Obj* o) const
    {
        if (!o || o->kind != Obj::Brush) return std::nullopt;
        return brushOf(o->brush);
    }

    // ---- the records --------------------------------------------------------------------------
    bool record(const Record& r)
    {
        auto P = [&](size_t i) { return static_cast<int>(r.sparam(i)); };
        switch (r.type()) {
        case META_SETBKCOLOR: s_.bk = rgbOf(wmfDword(r, 0)); break;
        case META_SETTEXTCOLOR: s_.text = rgbOf(wmfDword(r, 0)); break;
        case META_SETBKMODE: s_.bkMode = P(0) == TRANSPARENT ? TRANSPARENT : OPAQUE; break;
        case META_SETMAPMODE: setMapMode(P(0)); break;
        case META_SETROP2: s_.rop2 = P(0); break;
        case META_SETPOLYFILLMODE: s_.polyFill = P(0) == WINDING ? WINDING : ALTERNATE; break;
        case META_SETTEXTALIGN: s_.align = r.param(0); break;
        case META_SETTEXTCHAREXTRA: s_.charExtra = P(0); break;
        case META_SETWINDOWORG: s_.wox = P(1), s_.woy = P(0); break;
        case META_SETWINDOWEXT: setWindowExt(P(1), P(0)); break;
        case META_SETVIEWPORTORG: s_.vox = P(1), s_.voy = P(0); break;
        case META_SETVIEWPORTEXT: setViewportExt(P(1), P(0)); break;
        case META_OFFSETWINDOWORG: s_.wox += P(1), s_.woy += P(0); break;
        case META_OFFSETVIEWPORTORG: s_.vox += P(1), s_.voy += P(0); break;
        case META_SCALEWINDOWEXT:
            if (P(2) && P(0)) setWindowExt(s_.wex * P(3) / P(2), s_.wey * P(1) / P(0));
            break;
        case META_SCALEVIEWPORTEXT:
            if (P(2) && P(0)) setViewportExt(s_.vex * P(3) / P(2), s_.vey * P(1) / P(0));
            break;
        case META_MOVETO:
            s_.posX = P(1), s_.posY = P(0);
            break;
        case META_LINETO: {
            const PointD to = map(P(1), P(0));
            if (line_.pts.empty()) line_.pts.push_back(map(s_.posX, s_.posY));
            line_.pts.push_back(to);
            s_.posX = P(1), s_.posY = P(0);
            break;
        }
        case META_POLYLINE:
        case META_POLYGON: {
            const int n = P(0);
            if (n <= 0) break;
            std::vector<PointD> pts = points(r, 1, static_cast<size_t>(n));
            if (pts.size() != static_cast<size_t>(n)) return false;
            const bool closed = r.type() == META_POLYGON;
            draw({Figure{std::move(pts), closed}}, closed);
            break;
        }
        case META_POLYPOLYGON: {
            std::vector<INT> counts;
            std::vector<POINT> raw;
            if (!kvmeta::readWmfPolyPolygon(r, counts, raw)) return false;
            if (counts.empty()) break;
            std::vector<Figure> figs;
            size_t at = 0;
            for (INT c : counts) {
                Figure f{{}, true};
                for (INT k = 0; k < c; ++k, ++at) f.pts.push_back(map(raw[at].x, raw[at].y));
                figs.push_back(std::move(f));
            }
            draw(figs, true);
            break;
        }
        case META_RECTANGLE: {
            const RectD b = mapRect(P(3), P(2), P(1), P(0));
            draw({Figure{{{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}}, true}}, true);
            break;
        }
        case META_ROUNDRECT: roundRect(P(5), P(4), P(3), P(2), P(1), P(0)); break;
        case META_ELLIPSE: {
            const RectD b = mapRect(P(3), P(2), P(1), P(0));
            syncClip();
            const std::optional<Brush> br = brush();
            const std::optional<Pen> pn = pen();
            if (br || pn) canvas_.ellipse(b, br ? &*br : nullptr, pn ? &*pn : nullptr);
            break;
        }
        case META_SETPIXEL: {
            const PointD p = map(P(3), P(2));
            const double half = std::max(scaleX(), 0.01) / 2;
            fillRect(RectD{p.x - half, p.y - half, p.x + half, p.y + half}, rgbOf(wmfDword(r, 0)));
            break;
        }
        case META_PATBLT: patBlt(P(5), P(4), P(3), P(2), wmfDword(r, 0)); break;
        case META_EXCLUDECLIPRECT:
        case META_INTERSECTCLIPRECT: {
            const RectD c = mapRect(P(3), P(2), P(1), P(0));
            if (r.type() == META_INTERSECTCLIPRECT) {
                s_.clip.rects = s_.clip.all ? std::vector<RectD>{c} : intersectRects(s_.clip.rects, c);
            } else {
                const RectD page{-1e9, -1e9, 1e9, 1e9};
                s_.clip.rects = subtractRect(s_.clip.all ? std::vector<RectD>{page} : s_.clip.rects, c);
            }
            s_.clip.all = false;
            break;
        }
        case META_OFFSETCLIPRGN: {
            const double dx = P(1) * s_.vex / s_.wex * k_, dy = P(0) * s_.vey / s_.wey * k_;
            for (RectD& q : s_.clip.rects) q = {q.left + dx, q.top + dy, q.right + dx, q.bottom + dy};
            break;
        }
        case META_SAVEDC: saved_.push_back(s_); break;
        case META_RESTOREDC: {
            const int n = P(0);
            // Negative: relative to the current level; positive: that level.
            const int64_t level = n < 0 ? static_cast<int64_t>(saved_.size()) + n : n - 1;
            if (level < 0 || level >= static_cast<int64_t>(saved_.size())) break;
            s_ = saved_[static_cast<size_t>(level)];
            saved_.resize(static_cast<size_t>(level));
            break;
        }
        case META_TEXTOUT: {
            const int count = P(0);
            if (count < 0) break;
            const uint8_t* s = r.span(8, static_cast<size_t>(count), 1);
            const size_t after = 8 + (static_cast<size_t>(count) + 1) / 2 * 2;
            const int y = r.i16(after), x = r.i16(after + 2);
            if (!s || r.bad()) return false;
            text(x, y, 0, nullptr, reinterpret_cast<const char*>(s), static_cast<size_t>(count), nullptr);
            break;
        }
        case META_EXTTEXTOUT: extTextOut(r); break;
        case META_SELECTOBJECT: {
            const Obj* o = object(r.param(0));
            if (!o) return false;
            switch (o->kind) {
            case Obj::Pen: s_.pen = o->pen; break;
            case Obj::Brush: s_.brush = o->brush; break;
            case Obj::Font: s_.font = o->font; break;
            case Obj::Region: selectClipRegion(o); break;
            default: break;
            }
            break;
        }
        case META_SELECTCLIPREGION: {
            const uint16_t i = r.param(0);
            if (i >= table_.size() && i != 0) return false;
            selectClipRegion(object(i));
            break;
        }
        case META_DELETEOBJECT: {
            const uint16_t i = r.param(0);
            if (i >= table_.size()) return false;
            table_[i] = Obj{};
            break;
        }
        case META_CREATEPENINDIRECT: {
            Obj o;
            o.kind = Obj::Pen;
            o.pen.style = r.param(0);
            o.pen.width = P(1);
            o.pen.color = rgbOf(wmfDword(r, 3));
            if (r.bad() || !store(std::move(o))) return false;
            break;
        }
        case META_CREATEBRUSHINDIRECT: {
            Obj o;
            o.kind = Obj::Brush;
            const unsigned style = r.param(0);
            o.brush.style = style == BS_NULL || style == BS_HATCHED ? style : BS_SOLID;
            o.brush.color = rgbOf(wmfDword(r, 1));
            o.brush.hatch = r.param(3);
            if (r.bad() || !store(std::move(o))) return false;
            break;
        }
        case META_DIBCREATEPATTERNBRUSH: {
            // The pattern's average colour fills: the writers have no tiles.
            Obj o;
            o.kind = Obj::Brush;
            Image img;
            const DibStatus st = decodePackedDib(r, 10, r.param(1), img);
            if (st == DibStatus::Damaged) return false;
            uint64_t sum[3] = {};
            const size_t n = img.rgba.size() / 4;
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c) sum[c] += img.rgba[4 * i + c];
            if (n) {
                o.brush.color = Rgb{static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n),
                                    static_cast<uint8_t>(sum[2] / n)};
                // A monochrome pattern paints its clear bits in the text
                // colour and its set ones in the background colour.
                if (r.param(0) == BS_PATTERN) {
                    const double f = (sum[0] + sum[1] + sum[2]) / (3.0 * 255 * static_cast<double>(n));
                    auto mix = [f](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a * (1 - f) + b * f)); };
                    o.brush.color = Rgb{mix(s_.text.r, s_.bk.r), mix(s_.text.g, s_.bk.g), mix(s_.text.b, s_.bk.b)};
                }
            }
            if (!store(std::move(o))) return false;
            break;
        }
        case META_CREATEFONTINDIRECT: {
            Obj o;
            o.kind = Obj::Font;
            LOGFONTA& lf = o.font;
            lf.lfHeight = P(0);
            lf.lfWidth = P(1);
            lf.lfEscapement = P(2);
            lf.lfOrientation = P(3);
            lf.lfWeight = P(4);
            const uint8_t* b = r.span(16, 8, 1);
            if (!b) return false;
            std::memcpy(&lf.lfItalic, b, 8);
            for (size_t i = 0; i < LF_FACESIZE - 1 && r.has(24 + i, 1); ++i)
                lf.lfFaceName[i] = static_cast<char>(r.u8(24 + i));
            if (r.bad() || !store(std::move(o))) return false;
            break;
        }
        case META_CREATEREGION: {
            Obj o;
            o.kind = Obj::Region;
            if (!kvmeta::readWmfRegion(r, o.region)) return false;
            if (!store(std::move(o))) return false;
            break;
        }
        case META_CREATEPATTERNBRUSH:
        case META_CREATEPALETTE: {
            Obj o;
            o.kind = Obj::Other; // takes its entry; draws nothing
            if (!store(std::move(o))) return false;
            break;
        }
        case META_FILLREGION: {
            const Obj* rgn = object(r.param(0));
            const Obj* b = object(r.param(1));
            if (!rgn || !b) return false;
            if (rgn->kind == Obj::Region) paintRegion(*rgn, brushOf(b));
            break;
        }
        case META_PAINTREGION: {
            const Obj* rgn = object(r.param(0));
            if (!rgn) return false;
            if (rgn->kind == Obj::Region) paintRegion(*rgn, brush());
            break;
        }
        case META_FRAMEREGION: {
            const Obj* rgn = object(r.param(0));
            const Obj* b = object(r.param(1));
            if (!rgn || !b) return false;
            if (rgn->kind != Obj::Region) break;
            if (const std::optional<Brush> br = brushOf(b)) {
                syncClip();
                const double w = std::max(std::abs(P(3)) * scaleX(), kHairline);
                const double h = std::max(std::abs(P(2)) * scaleY(), kHairline);
                std::vector<Figure> figs;
                for (const RectD& q : regionFrame(regionRects(*rgn), w, h))
                    figs.push_back(
                        Figure{{{q.left, q.top}, {q.right, q.top}, {q.right, q.bottom}, {q.left, q.bottom}}, true});
                if (!figs.empty()) canvas_.figures(figs, &*br, false, nullptr);
            }
            break;
        }
        case META_STRETCHDIB:
            // rop, usage, srcH, srcW, ySrc, xSrc, destH, destW, yDest, xDest, DIB
            return blit(r, 6 + 22, r.param(2), P(10), P(9), P(8), P(7), P(6), P(5), P(4), P(3), false,
                        wmfDword(r, 0));
        case META_SETDIBTODEV: {
            // usage, lines, start, ySrc, xSrc, h, w, yDest, xDest, DIB: the
            // pixels one to one, as the logical size.
            const int w = P(6), h = P(5);
            return blit(r, 6 + 18, r.param(0), P(8), P(7), w, h, P(4), P(3), w, h, false, SRCCOPY);
        }
        case META_DIBSTRETCHBLT:
        case META_DIBBITBLT: {
            const bool stretch = r.type() == META_DIBSTRETCHBLT;
            const uint32_t rop = wmfDword(r, 0);
            const size_t fixed = stretch ? 10 : 8;
            if (r.paramCount() <= fixed + 1) { // no bitmap: a pattern blit
                if (stretch)
                    patBlt(P(10), P(9), P(8), P(7), rop);
                else
                    patBlt(P(8), P(7), P(6), P(5), rop);
                break;
            }
            if (stretch)
                return blit(r, 6 + 2 * fixed, DIB_RGB_COLORS, P(9), P(8), P(7), P(6), P(5), P(4), P(3), P(2), true, rop);
            return blit(r, 6 + 2 * fixed, DIB_RGB_COLORS, P(7), P(6), P(5), P(4), P(3), P(2), P(5), P(4), true, rop);
        }
        default: break; // palettes, escapes, arcs and the layout records draw nothing here
        }
        return true;
    }

    Frame frame_;
    Canvas& canvas_;
    std::vector<Obj> table_;
    double k_ = 1; // mm per device unit
    State s_;
    std::vector<State> saved_;
    Clip shownClip_;
    Figure line_; // consecutive LineTo records, drawn as one polyline
    FontCache fonts_;
};

// Collects the extent of what is drawn.
class BoundsCanvas final : public Canvas {
public:
    bool begin(double, double) override { return true; }
    void setClip(const Clip&) override {}
    void figures(const std::vector<Figure>& figs, const Brush*, bool, const Pen*) override
    {
        for (const Figure& f : figs)
            for (const PointD& p : f.pts) add(p);
    }
    void ellipse(const RectD& box, const Brush*, const Pen*) override
    {
        add({box.left, box.top});
        add({box.right, box.bottom});
    }
    void text(const TextRun& run) override
    {
        add(run.baselineStart);
        add(run.baselineEnd);
    }
    void image(const RectD& dest, const Image&) override
    {
        add({dest.left, dest.top});
        add({dest.right, dest.bottom});
    }
    bool finish() override { return true; }

    bool any = false;
    RectD box;

private:
    void add(PointD p)
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        if (!any) {
            box = {p.x, p.y, p.x, p.y};
            any = true;
            return;
        }
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
};

// The window a plain metafile sets for itself, read through the reader.
bool windowOf(Reader& reader, double& left, double& top, double& width, double& height)
{
    bool haveExt = false;
    left = top = 0;
    Record r;
    while (reader.next(r)) {
        if (r.type() == META_SETWINDOWEXT && r.paramCount() >= 2) {
            width = r.sparam(1);
            height = r.sparam(0);
            haveExt = width != 0 && height != 0;
        } else if (r.type() == META_SETWINDOWORG && r.paramCount() >= 2) {
            left = r.sparam(1);
            top = r.sparam(0);
        }
    }
    reader.rewind();
    return haveExt;
}

} // namespace

PlayResult measure(const uint8_t* data, size_t size, Frame& frame)
{
    Reader reader(data, size);
    if (reader.format() != Reader::Format::Wmf) return PlayResult::NotMetafile;
    // A header that claims more bits than there are: the file was cut, even
    // where an end record happens to close what is left.
    const size_t available = size - (reader.hasPlaceable() ? kvmeta::PlaceableHeader::kSize : 0);
    if (static_cast<uint64_t>(reader.wmfHeader().mtSize) * 2 > available) return PlayResult::Damaged;
    frame = Frame{};
    const kvmeta::PlaceableHeader& ph = reader.placeable();
    if (reader.hasPlaceable() && ph.unitsPerInch > 0 && ph.right != ph.left && ph.bottom != ph.top) {
        frame.left = std::min(ph.left, ph.right);
        frame.right = std::max(ph.left, ph.right);
        frame.top = std::min(ph.top, ph.bottom);
        frame.bottom = std::max(ph.top, ph.bottom);
        frame.unitsPerInch = ph.unitsPerInch;
        frame.originX = frame.left;
        frame.originY = frame.top;
    } else {
        double l, t, w, h;
        if (windowOf(reader, l, t, w, h)) {
            frame.left = std::min(l, l + w);
            frame.right = std::max(l, l + w);
            frame.top = std::min(t, t + h);
            frame.bottom = std::max(t, t + h);
            frame.originX = frame.left;
            frame.originY = frame.top;
        } else {
            // Neither: the picture's units are pixels of a screen, and its
            // frame what it draws.
            Frame probe;
            probe.left = probe.top = 0;
            probe.right = probe.bottom = 1;
            probe.width = probe.height = 25.4 / 96;
            BoundsCanvas bounds;
            Player player(probe, bounds, reader.handleCount());
            const PlayResult res = player.run(reader);
            if (res != PlayResult::Ok) return res;
            if (!bounds.any) return PlayResult::Empty;
            const double unit = 25.4 / 96;
            frame.left = std::floor(bounds.box.left / unit);
            frame.top = std::floor(bounds.box.top / unit);
            frame.right = std::ceil(bounds.box.right / unit);
            frame.bottom = std::ceil(bounds.box.bottom / unit);
            if (frame.right == frame.left) frame.right += 1;
            if (frame.bottom == frame.top) frame.bottom += 1;
        }
        frame.unitsPerInch = 96;
    }
    frame.width = (frame.right - frame.left) * 25.4 / frame.unitsPerInch;
    frame.height = (frame.bottom - frame.top) * 25.4 / frame.unitsPerInch;
    if (!(frame.width > 0) || !(frame.height > 0)) return PlayResult::Empty;
    return PlayResult::Ok;
}

PlayResult play(const uint8_t* data, size_t size, Canvas& canvas)
{
    Frame frame;
    const PlayResult m = measure(data, size, frame);
    if (m != PlayResult::Ok) return m;
    Reader reader(data, size);
    Player player(frame, canvas, reader.handleCount());
    return player.run(reader);
}

} // namespace iepack
