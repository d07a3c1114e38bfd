// The walk over Windows-metafile records: the 16-bit parameters of each
// kind, last field first as the records lay them out, decoded into the
// back-end's calls.
#include "metafile_walker_access.h"

namespace kvmeta {

namespace wmf_walk {
namespace {

using B = WmfBackend;

// A 32-bit value in parameter words i (low half) and i + 1 (high half).
uint32_t wmfDword(const Record& r, size_t i)
{
    // Words 0x5678 and 0x1234 make 0x12345678. The cast comes before the shift so that a high half
    // of 0x8000 or more does not reach the sign bit of an int.
    return static_cast<uint32_t>(r.param(i)) | (static_cast<uint32_t>(r.param(i + 1)) << 16);
}

// n points of 16-bit (x, y) parameter pairs from parameter firstParam; none
// when they do not fit in the record.
std::vector<POINT> wmfPoints(const Record& r, size_t firstParam, size_t n)
{
    std::vector<POINT> v;
    // Tested before reserve, so a count too large for the record allocates nothing. Parameters
    // start after the 6-byte record header: three points from parameter 1 fill bytes 8 to 19.
    // Within these arrays x comes first, unlike the single points that pointAt reads.
    if (!r.span(6 + 2 * firstParam, n, 4)) return v;
    v.reserve(n);
    for (size_t i = 0; i < n; ++i) v.push_back(POINT{r.sparam(firstParam + 2 * i), r.sparam(firstParam + 2 * i + 1)});
    return v;
}

// META_POLYPOLYGON: each polygon's point count and all of their points;
// false when they do not fit in the record (none at all is no fault).
bool readWmfPolyPolygon(const Record& r, std::vector<INT>& counts, std::vector<POINT>& points)
{
    counts.clear();
    points.clear();
    const int n = r.sparam(0);
    if (n <= 0) return true;
    size_t total = 0;
    for (int i = 0; i < n; ++i) {
        counts.push_back(r.param(1 + static_cast<size_t>(i)));
        total += static_cast<size_t>(counts.back());
    }
    // Reading past the record's end shows in bad(), so one test after the loop covers all the
    // counts.
    if (r.bad()) return false;
    points = wmfPoints(r, 1 + static_cast<size_t>(n), total);
    // wmfPoints returns nothing when the points do not fit, so the sizes then differ. Counts {3,
    // 4} need 7 points starting at parameter 3, which is byte 12.
    return points.size() == total;
}

// META_CREATEREGION: the region's rectangles (right and bottom excluded) from
// its bands of x pairs, added to out; false when a band does not fit.
bool readWmfRegion(const Record& r, std::vector<RECT>& out)
{
    // nextInChain, objectType, objectCount(4), regionSize, scanCount, maxScan, bounds(8)
    const uint16_t scans = r.param(5);
    // The bands start after the header's 6 bytes and 11 parameter words, at byte 28.
    size_t at = 6 + 22;
    for (uint16_t s = 0; s < scans; ++s) {
        const uint16_t count = r.u16(at);
        const int top = r.i16(at + 2), bottom = r.i16(at + 4);
        // The x values come in left and right pairs, so an odd count cannot be a valid band.
        if (r.bad() || count % 2) return false;
        for (uint16_t k = 0; k + 1 < count; k += 2) {
            // A band with count 4, top 0, bottom 10 and x values 5, 20, 30, 40 gives (5, 0, 20,
            // 10) and (30, 0, 40, 10). Empty or reversed pairs are dropped without failing the
            // region.
            const int l = r.i16(at + 6 + 2 * k), rr = r.i16(at + 8 + 2 * k);
            if (l < rr && top < bottom) out.push_back(RECT{l, top, rr, bottom});
        }
        // A band is three words, its x values and a closing word: 16 bytes for a count of 4.
        at += 6 + 2 * static_cast<size_t>(count) + 2;
        // Rectangles added before a failure stay in out, so callers must go by the result and not
        // by whether out is empty.
        if (r.bad()) return false;
    }
    return true;
}

// False for a negative count or bytes that do not fit in the record.
bool readWmfExtTextOut(const Record& r, WmfExtTextOut& out)
{
    // Starts from a fresh value, so a false return leaves no text or advances from an earlier
    // record.
    out = WmfExtTextOut{};
    out.y = r.sparam(0);
    out.x = r.sparam(1);
    const int count = r.sparam(2);
    out.options = r.param(3);
    if (count < 0) return false;
    size_t at = 6 + 8;
    // The record holds a rectangle only when one of these options is set; otherwise the string
    // starts straight at byte 14. This rectangle is stored left first, so rectAt does not suit it.
    out.hasRect = (out.options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    if (out.hasRect) {
        out.rect = RECT{r.i16(at), r.i16(at + 2), r.i16(at + 4), r.i16(at + 6)};
        at += 8;
    }
    out.count = static_cast<size_t>(count);
    const uint8_t* s = r.span(at, out.count, 1);
    if (!s) return false;
    // Points into the record's own bytes, so it must not be used after they are gone.
    out.chars = reinterpret_cast<const char*>(s);
    // The string is padded to a whole word: 5 bytes take 6.
    at += (out.count + 1) / 2 * 2;
    // Advances are optional and are taken only if there is one for each byte; otherwise dx stays
    // empty and the record still counts as fitting.
    if (r.has(at, 2 * out.count))
        for (size_t i = 0; i < out.count; ++i) out.dx.push_back(r.i16(at + 2 * i));
    return true;
}

// Parameter words 0 .. n-1 are the kind's fixed fields.
size_t params(size_t n)
{
    // The result is the byte offset just past those words, so it also tells where a bitmap after
    // them starts: params(11) is 28.
    return 6 + 2 * n;
}

// Reads the parameter as signed; fields that are unsigned, such as options and object indices, use
// r.param instead.
int P(const Record& r, size_t i)
{
    return r.sparam(i);
}

// (x, y) from parameters i + 1 and i.
POINT pointAt(const Record& r, size_t i)
{
    return POINT{P(r, i + 1), P(r, i)};
}

SIZE sizeAt(const Record& r, size_t i)
{
    return SIZE{P(r, i + 1), P(r, i)};
}

// (left, top, right, bottom) from parameters i + 3 down to i.
RECT rectAt(const Record& r, size_t i)
{
    return RECT{P(r, i + 3), P(r, i + 2), P(r, i + 1), P(r, i)};
}

// The four factors are stored last first, as rectAt's edges are.
WmfScale scaleOf(const Record& r)
{
    return WmfScale{P(r, 3), P(r, 2), P(r, 1), P(r, 0)};
}

// The constant true lets the walk chain this with && before a back-end call. A short record is
// noted in the back-end and does not end the walk.
bool begin(B& b, const Record& r, size_t nParams)
{
    WalkAccess::begin(b, r, params(nParams));
    return true;
}

bool poly(B& b, const Record& r, bool polygon)
{
    begin(b, r, 1);
    WmfPoly p;
    p.polygon = polygon;
    // The count is handed on as read. If it is not positive, or the points do not fit, points
    // stays empty, so a back-end must compare the two before using the count.
    p.count = P(r, 0);
    if (p.count > 0) p.points = wmfPoints(r, 1, static_cast<size_t>(p.count));
    return b.poly(p);
}

bool textOut(B& b, const Record& r)
{
    begin(b, r, 1);
    WmfTextOut t;
    t.count = P(r, 0);
    // With a negative count there is no way to find the position, so neither it nor the text is
    // read.
    if (t.count >= 0) {
        t.chars = reinterpret_cast<const char*>(r.span(8, static_cast<size_t>(t.count), 1));
        // The position follows the string padded to a whole word: 5 characters at byte 8 put y at
        // 14 and x at 16.
        const size_t after = 8 + (static_cast<size_t>(t.count) + 1) / 2 * 2;
        t.at.y = r.i16(after);
        t.at.x = r.i16(after + 2);
    }
    return b.textOut(t);
}

bool regionPaint(B& b, const Record& r, RegionOp op)
{
    WmfRegionPaint p;
    p.op = op;
    const bool withBrush = op == RegionOp::Fill || op == RegionOp::Frame;
    // Parameters grow with the operation: the region alone, then a brush, then the frame's height
    // and width. The count must match what is read below.
    begin(b, r, op == RegionOp::Frame ? 4 : withBrush ? 2 : 1);
    p.region = r.param(0);
    if (withBrush) p.brush = r.param(1);
    if (op == RegionOp::Frame) p.stroke = SIZE{P(r, 3), P(r, 2)};
    return b.regionPaint(p);
}

// The font fields are stored in LOGFONT order, first field first, unlike the reversed parameters
// of the drawing records.
bool createFont(B& b, const Record& r)
{
    // Five words and eight single bytes make nine parameters. The face name is left out of the
    // fixed part because a record may end before its full length.
    begin(b, r, 9);
    LOGFONTA lf{};
    lf.lfHeight = P(r, 0);
    lf.lfWidth = P(r, 1);
    lf.lfEscapement = P(r, 2);
    lf.lfOrientation = P(r, 3);
    lf.lfWeight = P(r, 4);
    if (const uint8_t* bytes = r.span(16, 8, 1)) std::memcpy(&lf.lfItalic, bytes, 8);
    // Stops at the end of the record or after 31 bytes. The structure was zeroed, so the name is
    // terminated either way.
    for (size_t i = 0; i < LF_FACESIZE - 1 && r.has(24 + i, 1); ++i) lf.lfFaceName[i] = static_cast<char>(r.u8(24 + i));
    return b.createFont(lf);
}

bool stretchDib(B& b, const Record& r)
{
    // rop, usage, srcH, srcW, ySrc, xSrc, destH, destW, yDest, xDest, DIB
    begin(b, r, 11);
    WmfBlit t;
    t.rop = wmfDword(r, 0);
    // The bitmap follows the 11 parameter words directly, at byte 28, with its usage taken from
    // parameter 2.
    t.dib = PackedDib{&r, params(11), r.param(2)};
    t.x = P(r, 10), t.y = P(r, 9), t.w = P(r, 8), t.h = P(r, 7);
    t.xSrc = P(r, 6), t.ySrc = P(r, 5), t.wSrc = P(r, 4), t.hSrc = P(r, 3);
    return b.stretchDib(t);
}

bool setDibToDevice(B& b, const Record& r)
{
    // usage, lines, start, ySrc, xSrc, h, w, yDest, xDest, DIB
    begin(b, r, 9);
    WmfSetDib t;
    t.dib = PackedDib{&r, params(9), r.param(0)};
    // Line count and start scan are read as unsigned, unlike the coordinates around them.
    t.lines = r.param(1);
    t.start = r.param(2);
    t.ySrc = P(r, 3), t.xSrc = P(r, 4), t.h = P(r, 5), t.w = P(r, 6), t.y = P(r, 7), t.x = P(r, 8);
    return b.setDibToDevice(t);
}

bool dibBlt(B& b, const Record& r, bool stretch)
{
    // With the bitmap: rop, (srcH, srcW,) ySrc, xSrc, destH, destW, yDest, xDest, DIB.
    // Without (a pattern blit): one reserved word in place of the bitmap.
    const size_t fixed = stretch ? 10 : 8;
    begin(b, r, fixed);
    const DWORD rop = wmfDword(r, 0);
    // With no bitmap the record is just one word longer than the fixed part, that being the
    // reserved word. It shifts the destination fields up by one: for the plain kind they start at
    // 5 instead of 4, for the stretching kind at 7 instead of 6.
    if (r.paramCount() <= fixed + 1) {
        const size_t at = stretch ? 7 : 5;
        return b.patBlt(WmfPatBlt{P(r, at + 3), P(r, at + 2), P(r, at + 1), P(r, at), rop});
    }
    WmfBlit t;
    t.rop = rop;
    // These records have no usage field, so the colour table is taken as RGB values.
    t.dib = PackedDib{&r, params(fixed), DIB_RGB_COLORS};
    if (stretch) {
        t.hSrc = P(r, 2), t.wSrc = P(r, 3), t.ySrc = P(r, 4), t.xSrc = P(r, 5);
        t.h = P(r, 6), t.w = P(r, 7), t.y = P(r, 8), t.x = P(r, 9);
    } else {
        t.ySrc = P(r, 2), t.xSrc = P(r, 3), t.h = P(r, 4), t.w = P(r, 5), t.y = P(r, 6), t.x = P(r, 7);
        // Without stretching the source has the size of the destination.
        t.hSrc = t.h, t.wSrc = t.w;
    }
    return b.dibBlt(t, stretch);
}

} // namespace
} // namespace wmf_walk

// The counterpart of walkEmfRecord with the same meaning of the result: false from the back-end
// ends the walk, and a kind that is not decoded counts as played.
bool walkWmfRecord(const Record& r, WmfBackend& b)
{
    using namespace wmf_walk;
    // Called for every record, also those that the default case skips, and before the record and
    // its whole() answer are set.
    b.beginRecord(r.type());
    switch (r.type()) {
    case META_SETBKCOLOR: return begin(b, r, 2) && b.bkColor(wmfDword(r, 0));
    case META_SETTEXTCOLOR: return begin(b, r, 2) && b.textColor(wmfDword(r, 0));
    case META_SETBKMODE: return begin(b, r, 1) && b.bkMode(P(r, 0));
    case META_SETMAPMODE: return begin(b, r, 1) && b.mapMode(P(r, 0));
    case META_SETROP2: return begin(b, r, 1) && b.rop2(P(r, 0));
    case META_SETPOLYFILLMODE: return begin(b, r, 1) && b.polyFillMode(P(r, 0));
    case META_SETSTRETCHBLTMODE: return begin(b, r, 1) && b.stretchBltMode(P(r, 0));
    case META_SETTEXTCHAREXTRA: return begin(b, r, 1) && b.textCharExtra(P(r, 0));
    case META_SETTEXTALIGN: return begin(b, r, 1) && b.textAlign(r.param(0));
    case META_SETWINDOWORG: return begin(b, r, 2) && b.windowOrg(pointAt(r, 0));
    case META_SETWINDOWEXT: return begin(b, r, 2) && b.windowExt(sizeAt(r, 0));
    case META_SETVIEWPORTORG: return begin(b, r, 2) && b.viewportOrg(pointAt(r, 0));
    case META_SETVIEWPORTEXT: return begin(b, r, 2) && b.viewportExt(sizeAt(r, 0));
    case META_OFFSETWINDOWORG: return begin(b, r, 2) && b.offsetWindowOrg(pointAt(r, 0));
    case META_OFFSETVIEWPORTORG: return begin(b, r, 2) && b.offsetViewportOrg(pointAt(r, 0));
    case META_SCALEWINDOWEXT: return begin(b, r, 4) && b.scaleWindowExt(scaleOf(r));
    case META_SCALEVIEWPORTEXT: return begin(b, r, 4) && b.scaleViewportExt(scaleOf(r));
    case META_LINETO: return begin(b, r, 2) && b.lineTo(pointAt(r, 0));
    case META_MOVETO: return begin(b, r, 2) && b.moveTo(pointAt(r, 0));
    case META_EXCLUDECLIPRECT: return begin(b, r, 4) && b.excludeClipRect(rectAt(r, 0));
    case META_INTERSECTCLIPRECT: return begin(b, r, 4) && b.intersectClipRect(rectAt(r, 0));
    case META_OFFSETCLIPRGN: return begin(b, r, 2) && b.offsetClip(pointAt(r, 0));
    case META_ELLIPSE: return begin(b, r, 4) && b.ellipse(rectAt(r, 0));
    case META_RECTANGLE: return begin(b, r, 4) && b.rectangle(rectAt(r, 0));
    case META_ROUNDRECT: {
        begin(b, r, 6);
        // The corner size is in parameters 0 and 1, ahead of the box, which therefore starts at 2.
        const RECT box = rectAt(r, 2);
        return b.roundRect(box, sizeAt(r, 0));
    }
    case META_PATBLT: {
        begin(b, r, 6);
        const RECT box = rectAt(r, 2);
        // rectAt is used here only for its reversed order: right and bottom carry the width and
        // height, not edges.
        return b.patBlt(WmfPatBlt{box.left, box.top, box.right, box.bottom, wmfDword(r, 0)});
    }
    case META_SAVEDC: return begin(b, r, 0) && b.saveDC();
    case META_RESTOREDC: return begin(b, r, 1) && b.restoreDC(P(r, 0));
    case META_SETPIXEL: {
        begin(b, r, 4);
        // The colour takes parameters 0 and 1, so the point starts at 2.
        const POINT p = pointAt(r, 2);
        return b.setPixel(p, wmfDword(r, 0));
    }
    case META_TEXTOUT: return textOut(b, r);
    case META_EXTTEXTOUT: {
        begin(b, r, 4);
        WmfExtTextOut t;
        // Text that does not fit is still reported, with fits false, which leaves it to the
        // back-end whether to refuse the record.
        const bool fits = readWmfExtTextOut(r, t);
        return b.extTextOut(t, fits);
    }
    case META_POLYGON: return poly(b, r, true);
    case META_POLYLINE: return poly(b, r, false);
    case META_POLYPOLYGON: {
        begin(b, r, 1);
        WmfPolyPolygon p;
        p.fits = readWmfPolyPolygon(r, p.counts, p.points);
        return b.polyPolygon(p);
    }
    case META_SELECTOBJECT: return begin(b, r, 1) && b.selectObject(r.param(0));
    case META_SELECTCLIPREGION: return begin(b, r, 1) && b.selectClipRegion(r.param(0));
    case META_DELETEOBJECT: return begin(b, r, 1) && b.deleteObject(r.param(0));
    case META_FILLREGION: return regionPaint(b, r, RegionOp::Fill);
    case META_FRAMEREGION: return regionPaint(b, r, RegionOp::Frame);
    case META_INVERTREGION: return regionPaint(b, r, RegionOp::Invert);
    case META_PAINTREGION: return regionPaint(b, r, RegionOp::Paint);
    case META_CREATEPENINDIRECT: {
        begin(b, r, 5);
        // The width is a point of two words. Its second word, parameter 2, is not used, and the
        // colour follows in parameters 3 and 4.
        const LOGPEN p{r.param(0), POINT{P(r, 1), 0}, wmfDword(r, 3)};
        return b.createPen(p);
    }
    case META_CREATEBRUSHINDIRECT: {
        begin(b, r, 4);
        // The colour takes parameters 1 and 2, which puts the hatch at 3.
        const LOGBRUSH lb{r.param(0), wmfDword(r, 1), r.param(3)};
        return b.createBrush(lb);
    }
    case META_CREATEFONTINDIRECT: return createFont(b, r);
    case META_CREATEREGION: {
        begin(b, r, 11);
        WmfRegion g;
        // A failed read may leave part of the region in rects, so fits must be looked at first.
        g.fits = readWmfRegion(r, g.rects);
        return b.createRegion(g);
    }
    case META_DIBCREATEPATTERNBRUSH: {
        begin(b, r, 2);
        const unsigned style = r.param(0);
        // The bitmap starts after the style and usage words, at byte 10.
        return b.createDibBrush(WmfDibBrush{style, PackedDib{&r, params(2), r.param(1)}});
    }
    case META_CREATEPATTERNBRUSH:
    // Nothing is decoded, but the back-end still has to hear of the object: each create record
    // takes a slot in the table that later select and delete records index.
    case META_CREATEPALETTE: return begin(b, r, 0) && b.createOtherObject();
    case META_STRETCHDIB: return stretchDib(b, r);
    case META_SETDIBTODEV: return setDibToDevice(b, r);
    case META_DIBSTRETCHBLT: return dibBlt(b, r, true);
    case META_DIBBITBLT: return dibBlt(b, r, false);
    default: return true; // palettes, escapes and what no back-end plays
    }
}

} // namespace kvmeta
