// Windows metafiles: the recording DC, the record encoder and the bits.
//
// The format has 16-bit coordinates, no paths, no Bezier curves, no
// poly-polylines and no extended pens: curves are written as the polylines
// they flatten to, extended pens as the plain pen closest to them.
#include "bezier.h"
#include "coordinates.h"
#include "dc_hook.h"
#include "dc_state.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "metafile_internal.h"
#include "pixels.h"
#include "win/metafile_reader.h"

#include <algorithm>
#include <cmath>

namespace kvgdi::meta::wmf {

// Turns the drawing calls made on a metafile DC into a stream of 16-bit records and hands the
// finished bytes over as a metafile handle. CreateMetaFileA hooks a recorder into a new DC, the
// recorder's methods append records as calls arrive, and CloseMetaFile has it finish the stream
// before the DC goes. A drawing method first calls sync, then creates the objects it needs, and
// opens its own record last, because records lie one after another in a single buffer. The
// remaining exported calls copy, load, store or delete finished bits.
constexpr size_t kMaxPoints = 32767; // the signed 16-bit count of a record

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536. The
// 64-bit parameter lets callers pass sums and differences of 32-bit values that would overflow an
// int.
int c16(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

class WmfRecorder final : public Recorder {
public:
    // Reserves the header's 18 bytes as zeros; finish can fill them in only once the size, the
    // object count and the longest record are known.
    explicit WmfRecorder(bool disk) : Recorder(0), disk_(disk) { out_.zeros(sizeof(METAHEADER)); }

    // Call it once, as the last step: it moves the buffer out, so the recorder has nothing left to
    // append to.
    std::vector<uint8_t> finish(Dc& dc)
    {
        // The mapping and attributes set last are part of the picture even
        // when nothing was drawn after them.
        sync(dc, false);
        // The closing record is three words, a 32-bit length and the function number, written by
        // hand without begin and end. It therefore has to be counted into maxRecord_ here.
        out_.u32(3);
        out_.u16(META_EOF);
        maxRecord_ = std::max<uint32_t>(maxRecord_, 3);
        Bytes h;
        h.u16(disk_ ? 2 : 1);
        h.u16(sizeof(METAHEADER) / 2);
        h.u16(0x0300);
        // Sizes in the header are in 16-bit words and include the header itself: a picture with no
        // record but the closing one is 18 + 6 = 24 bytes, so 12.
        h.u32(static_cast<uint32_t>(out_.size() / 2));
        h.u16(static_cast<uint32_t>(std::min<size_t>(slotCount(), 0xFFFF)));
        h.u32(maxRecord_);
        h.u16(0);
        // Overwrites the zeros the constructor put at the front. The fields above add up to the
        // same 18 bytes, so the first record stays intact.
        std::copy(h.b.begin(), h.b.end(), out_.b.begin());
        return std::move(out_.b);
    }

    bool beginPath(Dc&) override { return false; }
    void paintPath(Dc&, bool, bool) override {}
    void saveDc(Dc& dc) override
    {
        end(begin(META_SAVEDC));
        Recorder::saveDc(dc);
    }
    void restoreDc(Dc& dc, int level) override
    {
        const size_t at = begin(META_RESTOREDC);
        // The record takes a level relative to the newest save, while level counts saved states
        // from 1. With three saved states, level 3 gives -1, the newest, and level 1 gives -3.
        // dc.saved has to be read before the base class handles the restore.
        out_.i16(level - static_cast<int>(dc.saved.size()) - 1);
        end(at);
        Recorder::restoreDc(dc, level);
    }
    void clip(Dc& dc, const ClipCall& c) override
    {
        sync(dc, false);
        switch (c.kind) {
        case ClipCall::Intersect:
        case ClipCall::Exclude: {
            const size_t at = begin(c.kind == ClipCall::Intersect ? META_INTERSECTCLIPRECT : META_EXCLUDECLIPRECT);
            rect(c.rect);
            end(at);
            break;
        }
        case ClipCall::Offset: {
            const size_t at = begin(META_OFFSETCLIPRGN);
            // The y value goes before the x value, as in most records of the format, which store
            // the parameters of the call from last to first.
            out_.i16(c16(c.offset.y));
            out_.i16(c16(c.offset.x));
            end(at);
            break;
        }
        case ClipCall::Select:
        case ClipCall::SelectPath: {
            // The format selects regions only: the clip the DC now has (its
            // logical coordinates are its device coordinates), or with none a
            // region over the whole coordinate range.
            const QRegion clip =
                dc.s.clip ? *dc.s.clip
                          : QRegion(QRect(QPoint(INT16_MIN, INT16_MIN), QPoint(INT16_MAX - 1, INT16_MAX - 1)));
            // createRegion writes a complete record of its own, so it has to run before begin
            // opens the selecting one. The fallback region's corner is INT16_MAX - 1 because QRect
            // includes its last pixel: the exclusive edge then becomes 32767 and still fits.
            const int slot = createRegion(clip);
            const size_t at = begin(META_SELECTCLIPREGION);
            out_.u16(static_cast<uint32_t>(slot));
            end(at);
            // The region is needed just for this one record, so its slot is given back at once and
            // can serve a later object.
            releaseSlot(slot);
            break;
        }
        }
    }

    void lineTo(Dc& dc, int x, int y) override
    {
        // The record holds the end point alone and the line starts at the playback position, hence
        // true here, where calls that carry all their points pass false.
        sync(dc, true);
        point(META_LINETO, POINT{x, y});
        positionNow(POINT{x, y});
    }
    // The format's polyline neither starts at the current position nor moves it. For the "To"
    // kinds the position is therefore put in front as a point, and a move to the last point
    // follows the line.
    void poly(Dc& dc, PolyCall kind, const POINT* pts, size_t n) override
    {
        const bool fromPos = kind == PolyCall::PolylineTo || kind == PolyCall::PolyBezierTo;
        sync(dc, false);
        std::vector<POINT> line;
        if (fromPos) line.push_back(dc.s.pos);
        if (kind == PolyCall::PolyBezier || kind == PolyCall::PolyBezierTo) {
            if (!fromPos && n) line.push_back(pts[0]);
            // Each curve takes three points, two controls and an end. PolyBezier has its start in
            // pts[0], so 7 points give curves at i = 1 and 4; with the start taken from the
            // position, 6 points give i = 0 and 3. Points left over that make no full triple are
            // not drawn.
            for (size_t i = fromPos ? 0 : 1; i + 2 < n; i += 3) bezier(line, pts[i], pts[i + 1], pts[i + 2]);
        } else {
            line.reserve(line.size() + n);
            for (size_t i = 0; i < n; ++i) line.push_back(pts[i]);
        }
        if (kind == PolyCall::Polygon) {
            // A closed figure can't be split over records as an open line can, so points past the
            // limit are dropped: of 40000, the first 32767 are written.
            points(META_POLYGON, line.data(), std::min(line.size(), kMaxPoints));
        } else {
            polyline(line);
        }
        if (fromPos && n) {
            point(META_MOVETO, pts[n - 1]);
            positionNow(pts[n - 1]);
        }
    }
    // Open lines become one polyline record each, as the format has nothing that groups them.
    // Closed polygons must stay in one record, because their overlaps are filled together.
    void polyPoly(Dc& dc, bool closed, const POINT* pts, const DWORD* counts, size_t nPolys) override
    {
        sync(dc, false);
        if (!closed) {
            size_t at = 0;
            for (size_t i = 0; i < nPolys; ++i) {
                std::vector<POINT> line(pts + at, pts + at + counts[i]);
                polyline(line);
                at += counts[i];
            }
            return;
        }
        size_t total = 0, polys = 0;
        for (size_t i = 0; i < nPolys && polys < kMaxPoints; ++i, ++polys) {
            // Takes whole polygons from the front while their points fit. Counts of 20000, 10000
            // and 5000 stop after two, since 35000 is over 32767. As nothing is skipped in
            // between, the first total entries of pts are exactly the points of the polygons kept.
            if (total + counts[i] > kMaxPoints) break;
            total += counts[i];
        }
        const size_t at = begin(META_POLYPOLYGON);
        // The number of polygons comes first, then the size of each, then the points of all of
        // them in one run.
        out_.u16(static_cast<uint32_t>(polys));
        for (size_t i = 0; i < polys; ++i) out_.u16(counts[i]);
        for (size_t i = 0; i < total; ++i) {
            out_.i16(c16(pts[i].x));
            out_.i16(c16(pts[i].y));
        }
        end(at);
    }
    // Rebuilds the call as separate polylines. line holds the open figure and starts with the
    // point the pen stands on; start remembers where the figure began, for closing it.
    void polyDraw(Dc& dc, const POINT* pts, const BYTE* types, size_t n) override
    {
        sync(dc, false);
        POINT cur = dc.s.pos, start = cur;
        std::vector<POINT> line{cur};
        // Writes the figure gathered so far and begins the next one at cur, so cur has to be set
        // before the call. A line of a single point draws nothing and is dropped, which is what
        // happens to the initial position when a move comes first.
        auto flush = [&] {
            if (line.size() > 1) polyline(line);
            line.assign(1, cur);
        };
        for (size_t i = 0; i < n; ++i) {
            const BYTE ty = types[i] & ~PT_CLOSEFIGURE;
            if (ty == PT_MOVETO) {
                cur = start = pts[i];
                flush();
            } else if (ty == PT_LINETO) {
                cur = pts[i];
                line.push_back(cur);
            } else if (ty == PT_BEZIERTO && i + 2 < n) {
                bezier(line, pts[i], pts[i + 1], pts[i + 2]);
                cur = pts[i + 2];
                // Steps to the curve's end point, so that the test below reads the close flag
                // there and not on the first control point.
                i += 2;
            }
            if (types[i] & PT_CLOSEFIGURE) {
                // Closing draws back to the figure's start and leaves the pen there. A move to
                // (0,0), a line to (10,0) and a closing line to (10,10) give one polyline of four
                // points that ends at (0,0), which is also the new position.
                line.push_back(start);
                cur = start;
                flush();
            }
        }
        flush();
        // The polylines did not move the playback position, so it is set explicitly, and
        // positionNow tells the base class the same point.
        point(META_MOVETO, cur);
        positionNow(cur);
    }
    void shape(Dc& dc, ShapeCall kind, const RECT& box, SIZE corner) override
    {
        sync(dc, false);
        const size_t at = begin(kind == ShapeCall::Rectangle ? META_RECTANGLE
                                : kind == ShapeCall::Ellipse ? META_ELLIPSE
                                                             : META_ROUNDRECT);
        // Just the rounded rectangle has these two extra values, and they stand before the box,
        // height first.
        if (kind == ShapeCall::RoundRect) {
            out_.i16(c16(corner.cy));
            out_.i16(c16(corner.cx));
        }
        rect(box);
        end(at);
    }
    void setPixel(Dc& dc, int x, int y, COLORREF c) override
    {
        sync(dc, false);
        const size_t at = begin(META_SETPIXEL);
        out_.u32(c & 0xFFFFFF);
        out_.i16(c16(y));
        out_.i16(c16(x));
        end(at);
    }
    void patBlt(Dc& dc, const RECT& box, DWORD rop, const std::shared_ptr<Brush>& brush) override
    {
        sync(dc, false);
        // Selecting the brush may write records, so it must be done before begin. Without a brush
        // nothing is selected for the call.
        if (brush) selectTemporary(dc, brush);
        const size_t at = begin(META_PATBLT);
        out_.u32(rop);
        // Width and height are subtracted in 64 bits and then clamped, since the edges may lie
        // further apart than an int can hold. The sign is kept.
        out_.i16(c16(static_cast<int64_t>(box.bottom) - box.top));
        out_.i16(c16(static_cast<int64_t>(box.right) - box.left));
        out_.i16(c16(box.top));
        out_.i16(c16(box.left));
        end(at);
    }
    void region(Dc& dc, RegionCall kind, const QRegion& rgn, const std::shared_ptr<Brush>& brush, int w, int h) override
    {
        sync(dc, false);
        // Painting and inverting have no brush field, so they need no handle. The brush and the
        // region are both made ready before begin, as each may write records.
        const uint32_t ih = (kind == RegionCall::Fill || kind == RegionCall::Frame) ? brushHandle(dc, brush) : 0;
        const int slot = createRegion(rgn);
        const uint16_t fn = kind == RegionCall::Fill    ? META_FILLREGION
                            : kind == RegionCall::Paint ? META_PAINTREGION
                            : kind == RegionCall::Frame ? META_FRAMEREGION
                                                        : META_INVERTREGION;
        const size_t at = begin(fn);
        out_.u16(static_cast<uint32_t>(slot));
        if (kind == RegionCall::Fill || kind == RegionCall::Frame) out_.u16(ih);
        if (kind == RegionCall::Frame) {
            out_.i16(c16(h));
            out_.i16(c16(w));
        }
        end(at);
        releaseSlot(slot);
    }
    void dib(Dc& dc, const DibCall& c) override
    {
        DibLayout lay;
        // The layout gives the sizes of header and bits for the copies below. It is checked before
        // sync, so a bitmap it refuses leaves no trace in the picture.
        if (!dibLayout(c.bmi, c.usage, c.toDevice ? c.lines : 0, lay)) return;
        sync(dc, false);
        const size_t at = begin(c.toDevice ? META_SETDIBTODEV : META_STRETCHDIB);
        if (c.toDevice) {
            out_.u16(c.usage);
            out_.u16(c.lines);
            out_.u16(c.startScan);
            out_.i16(c16(c.sy));
            out_.i16(c16(c.sx));
            out_.i16(c16(c.h));
            out_.i16(c16(c.w));
            out_.i16(c16(c.y));
            out_.i16(c16(c.x));
        } else {
            out_.u32(c.rop);
            out_.u16(c.usage);
            out_.i16(c16(c.sh));
            out_.i16(c16(c.sw));
            out_.i16(c16(c.sy));
            out_.i16(c16(c.sx));
            out_.i16(c16(c.h));
            out_.i16(c16(c.w));
            out_.i16(c16(c.y));
            out_.i16(c16(c.x));
        }
        // Header with colours and then the bits follow the fixed fields directly; a reader finds
        // the bits from the header alone.
        out_.raw(c.bmi, lay.headerBytes);
        out_.raw(c.bits, lay.bitsBytes);
        end(at);
    }
    void blit(Dc& dc, int x, int y, int w, int h, const Pixels& src, int sx, int sy, int sw, int sh, COLORREF,
              DWORD rop) override
    {
        kvmeta::unmirrorSource(sx, sw, w);
        kvmeta::unmirrorSource(sy, sh, h);
        // Multiplied in 64 bits, so the test itself can't overflow. A source of 16384 by 16384
        // pixels is exactly 2^28 and still recorded; anything larger is left out, as is an empty
        // one.
        if (sw == 0 || sh == 0 || static_cast<int64_t>(sw) * sh > (int64_t(1) << 28)) return;
        sync(dc, false);
        size_t header = 0;
        // The source pixels become part of the record, since at playback there is no source DC to
        // read from. The DC's text and background colours go along for the conversion.
        const std::vector<uint8_t> d = dibOfPixels(src, sx, sy, sw, sh, dc.s.text, dc.s.bk, &header);
        const size_t at = begin(META_DIBSTRETCHBLT);
        out_.u32(rop);
        out_.i16(c16(sh));
        out_.i16(c16(sw));
        // The source origin is zero because the bitmap in the record holds just the source
        // rectangle, not the whole surface.
        out_.i16(0);
        out_.i16(0);
        out_.i16(c16(h));
        out_.i16(c16(w));
        out_.i16(c16(y));
        out_.i16(c16(x));
        out_.raw(d.data(), d.size());
        end(at);
    }
    void textOut(Dc& dc, int x, int y, UINT options, const RECT* rc, const char* text, UINT count,
                 const INT* dx) override
    {
        if (options & ETO_GLYPH_INDEX) return; // the format has no glyph indices
        const bool updateCp = dc.s.textAlign & TA_UPDATECP;
        // With TA_UPDATECP the text starts at the current position and x and y are ignored, so the
        // position has to be in the picture first.
        sync(dc, updateCp);
        count = std::min<UINT>(count, kMaxPoints);
        // With ETO_PDY, dx holds pairs of x and y steps, which the record has no room for. Such an
        // array is not passed on and the advances are computed without it.
        const std::vector<INT> adv =
            byteAdvances(dc, options & ~ETO_PDY, text, count, dx && !(options & ETO_PDY) ? dx : nullptr, nullptr);
        const UINT opts = options & (ETO_OPAQUE | ETO_CLIPPED);
        const size_t at = begin(META_EXTTEXTOUT);
        out_.i16(c16(y));
        out_.i16(c16(x));
        out_.i16(static_cast<int>(count));
        // The flags and the rectangle must agree: a reader expects the four values exactly when a
        // flag is set. Without a rectangle the flags are cleared, and without flags the rectangle
        // is left out.
        out_.u16(rc ? opts : 0);
        if (rc && opts) {
            // Here the rectangle runs left, top, right, bottom, so the rect helper with its
            // reversed order can't be used.
            out_.i16(c16(rc->left));
            out_.i16(c16(rc->top));
            out_.i16(c16(rc->right));
            out_.i16(c16(rc->bottom));
        }
        out_.raw(text, count);
        // The advances must start on a word boundary: three characters take three bytes and one of
        // padding, followed by three 16-bit advances.
        out_.pad(2);
        for (INT a : adv) out_.i16(c16(a));
        end(at);
        // The text moved the playback position by an amount not worked out here, so the recorder
        // must stop relying on the one it knew.
        if (updateCp) positionNowUnknown();
    }

protected:
    // Writes one attribute from the DC's present state. Those without a record of their own are
    // listed with an empty case, which keeps the switch complete when an Attr is added.
    void emitAttr(Attr a, Dc& dc) override
    {
        const DcState& s = dc.s;
        switch (a) {
        case Attr::BkColor: colour(META_SETBKCOLOR, s.bk); break;
        case Attr::TextColor: colour(META_SETTEXTCOLOR, s.text); break;
        case Attr::BkMode: word(META_SETBKMODE, s.bkMode); break;
        case Attr::Rop2: word(META_SETROP2, s.rop2); break;
        case Attr::PolyFill: word(META_SETPOLYFILLMODE, s.polyFill); break;
        case Attr::StretchMode: word(META_SETSTRETCHBLTMODE, s.stretchMode); break;
        case Attr::TextAlign: word(META_SETTEXTALIGN, static_cast<int>(s.textAlign)); break;
        case Attr::CharExtra: break; // every text record carries its advances
        case Attr::MapMode: word(META_SETMAPMODE, s.mapMode); break;
        case Attr::WindowOrg: point(META_SETWINDOWORG, s.winOrg); break;
        case Attr::ViewportOrg: point(META_SETVIEWPORTORG, s.vpOrg); break;
        case Attr::WindowExt: point(META_SETWINDOWEXT, POINT{s.winExt.cx, s.winExt.cy}); break;
        case Attr::ViewportExt: point(META_SETVIEWPORTEXT, POINT{s.vpExt.cx, s.vpExt.cy}); break;
        case Attr::BrushOrg: break; // no record for it
        case Attr::MoveTo: point(META_MOVETO, s.pos); break;
        case Attr::World: break; // logical coordinates are what the picture records
        }
    }
    void emitMiter(float) override {}
    // Writes the record that creates an object. Whatever is neither a pen nor a brush is taken to
    // be a font, so a new kind needs its own branch before the last part.
    void emitCreate(int, Dc&, Kind kind, const ObjKey& key) override
    {
        if (kind == Kind::Pen) {
            const auto* p = static_cast<const Pen*>(key.obj);
            // Keeps the low style word without the dash and then adds the dash the format knows. A
            // geometric, flat-capped pen with a user style, 0x10207, becomes 0x200: solid with
            // flat caps.
            DWORD style = p->style & 0xFFFF & ~PS_STYLE_MASK;
            DWORD dash = p->style & PS_STYLE_MASK;
            if (dash == PS_USERSTYLE) dash = PS_SOLID;
            if (dash == PS_ALTERNATE) dash = PS_DOT;
            style |= dash;
            const bool cosmetic = p->ext && (p->style & PS_TYPE_MASK) == PS_COSMETIC;
            const size_t at = begin(META_CREATEPENINDIRECT);
            out_.u16(style);
            // A cosmetic pen is one pixel wide under any mapping. Width 0 says that, while width 1
            // would be scaled with the window and viewport.
            out_.i16(cosmetic ? 0 : c16(p->width));
            out_.i16(0);
            // The DC pen has no fixed colour of its own; the key carries the colour it has for
            // this DC. The brush below does the same.
            out_.u32((p->dcPen ? key.color : p->color) & 0xFFFFFF);
            end(at);
            return;
        }
        if (kind == Kind::Brush) {
            const auto* b = static_cast<const Brush*>(key.obj);
            if (b->style == BS_PATTERN && b->pattern) {
                const Pixels px = b->pattern->view();
                size_t header = 0;
                const bool mono = px.bpp == 1 && px.monoDdb;
                const std::vector<uint8_t> d = dibOfPixels(px, 0, 0, px.w, px.h, 0x000000, 0xFFFFFF, &header);
                const size_t at = begin(META_DIBCREATEPATTERNBRUSH);
                // A monochrome pattern takes the DC's colours: BS_PATTERN.
                out_.u16(mono ? BS_PATTERN : BS_DIBPATTERN);
                out_.u16(DIB_RGB_COLORS);
                out_.raw(d.data(), d.size());
                end(at);
                return;
            }
            const size_t at = begin(META_CREATEBRUSHINDIRECT);
            out_.u16(b->style);
            out_.u32((b->dcBrush ? key.color : b->color) & 0xFFFFFF);
            // The hatch field means something to a hatched brush alone; for the others zero is
            // written instead of whatever the object holds.
            out_.u16(b->style == BS_HATCHED ? static_cast<uint32_t>(b->hatch) : 0);
            end(at);
            return;
        }
        const LOGFONTA& lf = static_cast<const Font*>(key.obj)->lf;
        const size_t at = begin(META_CREATEFONTINDIRECT);
        out_.i16(c16(lf.lfHeight));
        out_.i16(c16(lf.lfWidth));
        out_.i16(c16(lf.lfEscapement));
        out_.i16(c16(lf.lfOrientation));
        out_.i16(c16(lf.lfWeight));
        // Copies the eight one-byte fields from lfItalic to lfPitchAndFamily in one go; they lie
        // next to each other in LOGFONTA in the record's order.
        out_.raw(&lf.lfItalic, 8);
        char face[LF_FACESIZE] = {};
        // At most 31 characters are copied into a zeroed array of 32, so the face name is
        // terminated even if the source fills its field.
        std::memcpy(face, lf.lfFaceName, LF_FACESIZE - 1);
        out_.raw(face, LF_FACESIZE);
        end(at);
    }
    void emitSelect(int slot, int) override { word(META_SELECTOBJECT, slot); }
    void emitDelete(int slot) override { word(META_DELETEOBJECT, slot); }
    bool stockByIndex() const override { return false; }
    bool hasMiter() const override { return false; }

private:
    // Opens a record with a length of zero and returns its offset, which the caller hands to end.
    // One record may be open at a time: bytes of another begun in between would count as part of
    // the first.
    size_t begin(uint16_t function)
    {
        const size_t at = out_.size();
        out_.u32(0);
        out_.u16(function);
        return at;
    }
    void end(size_t at)
    {
        // Padding comes before measuring because lengths are in words. A record from word() is 4 +
        // 2 + 2 = 8 bytes and gets length 4.
        out_.pad(2);
        const auto words = static_cast<uint32_t>((out_.size() - at) / 2);
        out_.patch32(at, words);
        maxRecord_ = std::max(maxRecord_, words);
    }
    void word(uint16_t fn, int v)
    {
        const size_t at = begin(fn);
        out_.u16(static_cast<uint32_t>(v));
        end(at);
    }
    void colour(uint16_t fn, COLORREF c)
    {
        const size_t at = begin(fn);
        out_.u32(c & 0xFFFFFF);
        end(at);
    }
    // Writes y before x. points(), in contrast, writes x before y, because arrays of points keep
    // the order of the POINT structure.
    void point(uint16_t fn, POINT p)
    {
        const size_t at = begin(fn);
        out_.i16(c16(p.y));
        out_.i16(c16(p.x));
        end(at);
    }
    void rect(const RECT& r)
    {
        out_.i16(c16(r.bottom));
        out_.i16(c16(r.right));
        out_.i16(c16(r.top));
        out_.i16(c16(r.left));
    }
    void points(uint16_t fn, const POINT* pts, size_t n)
    {
        const size_t at = begin(fn);
        out_.u16(static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; ++i) {
            out_.i16(c16(pts[i].x));
            out_.i16(c16(pts[i].y));
        }
        end(at);
    }
    // A polyline of any length as records of at most kMaxPoints points that
    // share their end points.
    void polyline(const std::vector<POINT>& line)
    {
        if (line.size() < 2) return;
        // Steps by one point less than a record holds, so each record starts on the last point of
        // the one before. A line of 40000 points gives 32767 from index 0 and 7234 from index
        // 32766. The loop condition keeps a final record from having a single point.
        for (size_t start = 0; start + 1 < line.size(); start += kMaxPoints - 1)
            points(META_POLYLINE, line.data() + start, std::min(kMaxPoints, line.size() - start));
    }
    // Appends the flattened curve to line, taking the last point already there as the curve's
    // start.
    void bezier(std::vector<POINT>& line, POINT c1, POINT c2, POINT e)
    {
        const POINT s = line.empty() ? c1 : line.back();
        for (const QPointF& q :
             flattenBezier(QPointF(s.x, s.y), QPointF(c1.x, c1.y), QPointF(c2.x, c2.y), QPointF(e.x, e.y)))
            line.push_back(POINT{roundCoord(q.x()), roundCoord(q.y())});
        // Puts the exact end point in place of the rounded one, so the next curve continues from
        // the point the caller gave.
        line.back() = e;
    }
    // A region object: the bands of rectangles, each band its x pairs.
    int createRegion(const QRegion& rgn)
    {
        struct Scan {
            int top, bottom;
            std::vector<std::pair<int, int>> xs;
        };
        std::vector<Scan> scans;
        for (const QRect& r : rgn) {
            // QRect includes its last row and column, while the record wants exclusive edges:
            // columns 0 to 9 become 0 and 10. The addition is done in 64 bits so that an edge at
            // the integer limit doesn't wrap.
            const int t = c16(r.top()), b = c16(static_cast<int64_t>(r.bottom()) + 1);
            const int l = c16(r.left()), rr = c16(static_cast<int64_t>(r.right()) + 1);
            // Clamping can squeeze a rectangle outside the 16-bit range to nothing; such a one is
            // left out.
            if (t >= b || l >= rr) continue;
            // QRegion yields its rectangles in bands from top to bottom and left to right, so
            // comparing with the last band is enough to collect those of equal height side by
            // side.
            if (scans.empty() || scans.back().top != t || scans.back().bottom != b) scans.push_back(Scan{t, b, {}});
            scans.back().xs.emplace_back(l, rr);
        }
        size_t scanWords = 0, maxScan = 0;
        for (const Scan& s : scans) {
            // Four words for the leading count, top, bottom and the repeated count, plus two for
            // each x pair. One band with two rectangles takes 8 words, which makes the size field
            // below 22 + 16 = 38.
            scanWords += 4 + 2 * s.xs.size();
            maxScan = std::max(maxScan, s.xs.size());
        }
        const QRect box = rgn.boundingRect();
        const int slot = reserveSlot();
        const size_t at = begin(META_CREATEREGION);
        out_.u16(0); // next in chain
        out_.u16(6); // object type
        out_.u32(0); // object count
        out_.u16(static_cast<uint32_t>(std::min<size_t>(22 + scanWords * 2, 0xFFFF)));
        out_.u16(static_cast<uint32_t>(scans.size()));
        out_.u16(static_cast<uint32_t>(maxScan));
        if (box.isEmpty()) {
            out_.zeros(8);
        } else {
            out_.i16(c16(box.left()));
            out_.i16(c16(box.top()));
            out_.i16(c16(static_cast<int64_t>(box.right()) + 1));
            out_.i16(c16(static_cast<int64_t>(box.bottom()) + 1));
        }
        for (const Scan& s : scans) {
            out_.u16(static_cast<uint32_t>(2 * s.xs.size()));
            out_.i16(s.top);
            out_.i16(s.bottom);
            for (auto [l, r] : s.xs) {
                out_.i16(l);
                out_.i16(r);
            }
            out_.u16(static_cast<uint32_t>(2 * s.xs.size()));
        }
        end(at);
        return slot;
    }

    Bytes out_;
    // Length in words of the longest record so far; end raises it and finish writes it into the
    // header, where a player can take it as the size of its buffer.
    uint32_t maxRecord_ = 0;
    // Decides just the type word of the header, 2 for a metafile on disk and 1 for one in memory.
    bool disk_;

public:
    // Path that CloseMetaFile writes the finished bits to; it stays empty for a metafile in
    // memory.
    std::string file;
};

WmfRecorder* wmfRecorderOf(const Dc& dc)
{
    // The cast relies on the hook that CreateMetaFileA installs for this DC kind. Any other way of
    // making such a DC has to install a WmfRecorder too.
    return dc.dcKind == DcKind::Metafile ? static_cast<WmfRecorder*>(dc.hook.get()) : nullptr;
}

// Bits the reader takes as a Windows metafile, without a placeable header.
bool wmfBits(const void* data, size_t size, std::vector<uint8_t>& out, bool placeableAllowed)
{
    kvmeta::Reader r(data, size);
    // On refusal out is left as it was. The caller decides whether a placeable header may be
    // there; if it may, it still isn't copied.
    if (r.format() != kvmeta::Reader::Format::Wmf || (r.hasPlaceable() && !placeableAllowed)) return false;
    out.assign(r.bits(), r.bits() + r.size());
    return true;
}

} // namespace kvgdi::meta::wmf

using namespace kvgdi;
using namespace kvgdi::meta;
using kvgdi::meta::wmf::wmfBits;
using kvgdi::meta::wmf::WmfRecorder;
using kvgdi::meta::wmf::wmfRecorderOf;

KV_EXTERN_C
{
    KV_EXPORT HDC WINAPI CreateMetaFileA(LPCSTR file)
    {
        HDC h = newDc(DcKind::Metafile);
        DcPtr dc = lookupDc(h);
        dc->mapIdentity = true;
        dc->virtualBounds = QRect(QPoint(-kCoordLimit, -kCoordLimit), QPoint(kCoordLimit, kCoordLimit));
        auto rec = std::make_unique<WmfRecorder>(file != nullptr);
        if (file) rec->file = file;
        // From here the DC owns the recorder, and wmfRecorderOf hands out a plain pointer into it.
        dc->hook = std::move(rec);
        return h;
    }

    KV_EXPORT HMETAFILE WINAPI CloseMetaFile(HDC hdc)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return nullptr;
        WmfRecorder* rec = wmfRecorderOf(*dc);
        if (!rec) {
            setLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // The recorder belongs to the DC, so the bits and the file name are both taken out before
        // DeleteDC.
        std::vector<uint8_t> bits = rec->finish(*dc);
        const std::string file = rec->file;
        DeleteDC(hdc);
        // By now the DC is gone, so a failed write loses the recording and the caller gets no
        // handle.
        if (!file.empty() && !writeFile(file.c_str(), bits)) {
            setLastError(ERROR_CAN_NOT_COMPLETE);
            return nullptr;
        }
        return newWmf(std::move(bits));
    }

    KV_EXPORT BOOL WINAPI DeleteMetaFile(HMETAFILE mf)
    {
        // The kind is checked first because deleteObject takes a handle of any kind.
        if (!wmfOf(mf)) return FALSE;
        return deleteObject(mf, false) ? TRUE : FALSE;
    }

    KV_EXPORT UINT WINAPI GetMetaFileBitsEx(HMETAFILE mf, UINT size, LPVOID data)
    {
        return copyBits(wmfOf(mf), size, data);
    }

    KV_EXPORT HMETAFILE WINAPI SetMetaFileBitsEx(UINT size, const BYTE* data)
    {
        std::vector<uint8_t> bits;
        if (!wmfBits(data, size, bits, false)) {
            setLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        return newWmf(std::move(bits));
    }

    KV_EXPORT HMETAFILE WINAPI CopyMetaFileA(HMETAFILE mf, LPCSTR file)
    {
        MetaFilePtr m = wmfOf(mf);
        if (!m) return nullptr;
        // Works on a copy, so changing the header for the file leaves the source metafile alone.
        // The new handle does get the changed header.
        std::vector<uint8_t> bits = m->bits;
        if (file) {
            // A metafile on disk says so in its header.
            if (bits.size() >= 2) bits[0] = 2, bits[1] = 0;
            if (!writeFile(file, bits)) {
                setLastError(ERROR_CAN_NOT_COMPLETE);
                return nullptr;
            }
        }
        return newWmf(std::move(bits));
    }

    KV_EXPORT HMETAFILE WINAPI GetMetaFileA(LPCSTR file)
    {
        std::vector<uint8_t> bytes, bits;
        // Any failure to read is reported as a missing file; the contents are judged separately
        // below. Unlike SetMetaFileBitsEx, this call accepts a placeable header.
        if (!file || !readFile(file, bytes)) {
            setLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        if (!wmfBits(bytes.data(), bytes.size(), bits, true)) {
            setLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        return newWmf(std::move(bits));
    }
}
