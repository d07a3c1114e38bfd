// The walk over enhanced-metafile records: the fields of each kind, at the
// offsets the records give them, decoded into the back-end's calls.
#include "metafile_walker_access.h"

namespace kvmeta {

namespace emf_walk {
namespace {

using B = EmfBackend;

// Offsets count from the start of the record, whose type and size take the first 8 bytes; that is
// why most first fields are read at 8.
POINT pointAt(const Record& r, size_t off)
{
    return POINT{r.i32(off), r.i32(off + 4)};
}

SIZE sizeAt(const Record& r, size_t off)
{
    return SIZE{r.i32(off), r.i32(off + 4)};
}

RECT rectAt(const Record& r, size_t off)
{
    return RECT{r.i32(off), r.i32(off + 4), r.i32(off + 8), r.i32(off + 12)};
}

// Both transform records hold their six floats at 8 to 31, so the offset is fixed here.
XFORM xformAt(const Record& r)
{
    return XFORM{r.f32(8), r.f32(12), r.f32(16), r.f32(20), r.f32(24), r.f32(28)};
}

// Reads four dwords from at: offset and size of the bitmap header, then offset and size of the
// bits. They are passed on as read, with no check here that they lie in the record. Usage comes as
// an argument because its place differs: before the four in a blit or brush, after them in the two
// DIB records.
DibBlock dibAt(const Record& r, size_t at, unsigned usage)
{
    return DibBlock{&r, r.u32(at), r.u32(at + 4), r.u32(at + 8), r.u32(at + 12), usage};
}

// Small points are two 16-bit values (4 bytes), the others two 32-bit ones (8 bytes). The count is
// passed on as the record gives it, whether or not that many points fit.
PointSpan pointsAt(const Record& r, size_t off, size_t n, bool small)
{
    return PointSpan{r.span(off, n, small ? 4 : 8), n, small};
}

// The count is at 24 and the points start at 28, so three small points fill bytes 28 to 39. The 16
// bytes at 8 are not handed on.
bool poly(B& b, const Record& r, PolyKind kind, bool small)
{
    // Must come before the back-end call, because it sets the record and the whole() answer the
    // back-end sees. Only the 28 fixed bytes are covered by it; the points are measured by their
    // own span.
    WalkAccess::begin(b, r, 28);
    const uint32_t n = r.u32(24);
    return b.poly(EmfPoly{kind, pointsAt(r, 28, n, small)});
}

bool polyPoly(B& b, const Record& r, bool polygons, bool small)
{
    WalkAccess::begin(b, r, 32);
    EmfPolyPoly p;
    p.polygons = polygons;
    p.small = small;
    p.record = &r;
    p.figures = r.u32(24);
    p.total = r.u32(28);
    p.counts = r.span(32, p.figures, 4);
    // The points follow the array of counts: with two figures they start at 32 + 8 = 40. The count
    // is widened before the multiplication, so a huge one does not wrap in 32 bits where size_t is
    // wider.
    p.pointsAt = 32 + 4 * static_cast<size_t>(p.figures);
    return b.polyPoly(p);
}

// Carries two arrays of the same length, the points and then one type byte for each point.
bool polyDraw(B& b, const Record& r, bool small)
{
    WalkAccess::begin(b, r, 28);
    EmfPolyDraw p;
    const uint32_t n = r.u32(24);
    p.points = pointsAt(r, 28, n, small);
    // With five small points the types start at 28 + 20 = 48 and take 5 bytes.
    p.types = r.span(28 + static_cast<size_t>(n) * (small ? 4 : 8), n, 1);
    return b.polyDraw(p);
}

// All four arc kinds share one layout: the box at 8, then the start and end points at 24 and 32.
bool arc(B& b, const Record& r, ArcKind kind)
{
    WalkAccess::begin(b, r, 40);
    return b.arc(EmfArc{kind, rectAt(r, 8), pointAt(r, 24), pointAt(r, 32)});
}

bool regionPaint(B& b, const Record& r, RegionOp op)
{
    EmfRegionPaint p;
    p.op = op;
    // Where the region data starts, which is also the size of the fixed fields: 28 for invert and
    // paint, 32 with a brush index, 40 with a brush index and a stroke size.
    size_t off = 28;
    if (op == RegionOp::Fill) off = 32;
    if (op == RegionOp::Frame) off = 40;
    WalkAccess::begin(b, r, off);
    const uint32_t cb = r.u32(24);
    if (op == RegionOp::Fill || op == RegionOp::Frame) p.brush = r.u32(28);
    if (op == RegionOp::Frame) p.stroke = sizeAt(r, 32);
    // The byte count is handed on unchecked against the record, next to the offset it applies to.
    p.region = RegionBlock{&r, off, cb};
    return b.regionPaint(p);
}

bool blt(B& b, const Record& r, bool stretch)
{
    // The stretching kind has two more fields, the source width and height at 100 and 104.
    WalkAccess::begin(b, r, stretch ? 108 : 100);
    EmfBlt t;
    t.stretch = stretch;
    t.x = r.i32(24);
    t.y = r.i32(28);
    // A plain blit has no source size of its own, so the source starts out equal to the
    // destination; the stretch branch below replaces it.
    t.cx = t.cxSrc = r.i32(32);
    t.cy = t.cySrc = r.i32(36);
    t.rop = r.u32(40);
    t.xSrc = r.i32(44);
    t.ySrc = r.i32(48);
    t.dib = dibAt(r, 84, r.u32(80));
    if (stretch) {
        t.cxSrc = r.i32(100);
        t.cySrc = r.i32(104);
    }
    return b.blt(t);
}

// Unlike the other blits, the size here is unsigned and serves for source and destination alike.
// The start scan and line count say which part of the bitmap the bits hold.
bool setDIBits(B& b, const Record& r)
{
    WalkAccess::begin(b, r, 76);
    EmfSetDib t;
    t.x = r.i32(24);
    t.y = r.i32(28);
    t.xSrc = r.i32(32);
    t.ySrc = r.i32(36);
    t.cx = r.u32(40);
    t.cy = r.u32(44);
    t.dib = dibAt(r, 48, r.u32(64));
    t.start = r.u32(68);
    t.lines = r.u32(72);
    return b.setDIBits(t);
}

bool stretchDIBits(B& b, const Record& r)
{
    WalkAccess::begin(b, r, 80);
    EmfStretchDib t;
    t.x = r.i32(24);
    t.y = r.i32(28);
    t.xSrc = r.i32(32);
    t.ySrc = r.i32(36);
    t.cxSrc = r.i32(40);
    t.cySrc = r.i32(44);
    t.dib = dibAt(r, 48, r.u32(64));
    t.rop = r.u32(68);
    // The destination size comes last in this record, after the raster operation, while the source
    // size stands at 40.
    t.cx = r.i32(72);
    t.cy = r.i32(76);
    return b.stretchDIBits(t);
}

// One layout serves both text kinds; only the size of a character differs. The string and the
// advances lie wherever their offsets say, so each gets its own span.
bool text(B& b, const Record& r, bool wide)
{
    WalkAccess::begin(b, r, 76);
    EmfText t;
    t.wide = wide;
    // The text fields start at 36; bytes 8 to 35 are not handed on.
    t.x = r.i32(36);
    t.y = r.i32(40);
    t.count = r.u32(44);
    const uint32_t offString = r.u32(48);
    t.options = r.u32(52);
    t.rect = rectAt(r, 56);
    const uint32_t offDx = r.u32(72);
    t.chars = r.span(offString, t.count, wide ? 2 : 1);
    // An offset of 0 means the record has no advances, and dx keeps its default. With ETO_PDY each
    // character has an (x, y) pair, so 10 characters take 20 entries, or 80 bytes.
    if (offDx && t.count) t.dx = r.span(offDx, static_cast<size_t>(t.count) * ((t.options & ETO_PDY) ? 2 : 1), 4);
    return b.text(t);
}

// Only the leading font fields and the face name are decoded. A short record still reaches the
// back-end, with the EmfFont as it was constructed.
bool createFont(B& b, const Record& r)
{
    WalkAccess::begin(b, r, 104);
    EmfFont f;
    // A record too short for the font is read no further.
    if (b.whole()) {
        f.index = r.u32(8);
        LOGFONTA& lf = f.font;
        lf.lfHeight = r.i32(12);
        lf.lfWidth = r.i32(16);
        lf.lfEscapement = r.i32(20);
        lf.lfOrientation = r.i32(24);
        lf.lfWeight = r.i32(28);
        // The eight one-byte fields from lfItalic to lfPitchAndFamily lie side by side in
        // LOGFONTA, so one copy fills them. The span is not tested because whole() already covers
        // these bytes.
        std::memcpy(&lf.lfItalic, r.span(32, 8, 1), 8);
        // The face name stays in UTF-16, outside the LOGFONTA. Its last unit is at 102, which ends
        // exactly at the 104 fixed bytes.
        for (size_t i = 0; i < 32; ++i) f.face[i] = r.u16(40 + 2 * i);
    }
    return b.createFont(f);
}

// The dash entries follow the fixed fields at 52, four bytes each. Bytes 12 to 27 are not handed
// on.
bool extCreatePen(B& b, const Record& r)
{
    WalkAccess::begin(b, r, 52);
    EmfExtPen p;
    p.index = r.u32(8);
    p.style = r.u32(28);
    p.width = r.u32(32);
    p.brush = LOGBRUSH{r.u32(36), r.u32(40), r.u32(44)};
    p.count = r.u32(48);
    p.entries = r.span(52, p.count, 4);
    return b.extCreatePen(p);
}

// Both pattern brush records have the same layout and differ only in the mono flag.
bool dibBrush(B& b, const Record& r, bool mono)
{
    WalkAccess::begin(b, r, 32);
    EmfDibBrush d;
    d.mono = mono;
    d.dib = dibAt(r, 16, r.u32(12));
    d.index = r.u32(8);
    return b.createDibBrush(d);
}

// Records of fixed fields only.
template <size_t Fixed>
bool begin(B& b, const Record& r)
{
    // The result is true even for a short record, so that the call can be chained with && in front
    // of the back-end's. Shortness is reported through whole() and does not stop the walk here.
    WalkAccess::begin(b, r, Fixed);
    return true;
}

} // namespace
} // namespace emf_walk

// Maps each path operation to its GDI call and returns that call's result.
BOOL playPathOp(HDC dc, PathOp op)
{
    switch (op) {
    case PathOp::Begin: return BeginPath(dc);
    case PathOp::End: return EndPath(dc);
    case PathOp::CloseFigure: return CloseFigure(dc);
    case PathOp::Fill: return FillPath(dc);
    case PathOp::StrokeAndFill: return StrokeAndFillPath(dc);
    case PathOp::Stroke: return StrokePath(dc);
    case PathOp::Flatten: return FlattenPath(dc);
    case PathOp::Widen: return WidenPath(dc);
    case PathOp::Abort: return AbortPath(dc);
    }
    // Reached only by a value outside the cases above.
    return FALSE;
}

// Decodes one record into at most one back-end call and returns its answer. False makes
// walkRecords stop with WalkEnd::Refused, so a back-end that wants to skip a record must return
// true.
bool walkEmfRecord(const Record& r, EmfBackend& b)
{
    using namespace emf_walk;
    switch (r.type()) {
    case EMR_HEADER: return begin<24>(b, r) && b.header(rectAt(r, 8));
    case EMR_EOF: return begin<8>(b, r) && b.endOfFile();
    case EMR_POLYBEZIER: return poly(b, r, PolyKind::Bezier, false);
    case EMR_POLYGON: return poly(b, r, PolyKind::Polygon, false);
    case EMR_POLYLINE: return poly(b, r, PolyKind::Polyline, false);
    case EMR_POLYBEZIERTO: return poly(b, r, PolyKind::BezierTo, false);
    case EMR_POLYLINETO: return poly(b, r, PolyKind::LineTo, false);
    case EMR_POLYBEZIER16: return poly(b, r, PolyKind::Bezier, true);
    case EMR_POLYGON16: return poly(b, r, PolyKind::Polygon, true);
    case EMR_POLYLINE16: return poly(b, r, PolyKind::Polyline, true);
    case EMR_POLYBEZIERTO16: return poly(b, r, PolyKind::BezierTo, true);
    case EMR_POLYLINETO16: return poly(b, r, PolyKind::LineTo, true);
    case EMR_POLYPOLYLINE: return polyPoly(b, r, false, false);
    case EMR_POLYPOLYGON: return polyPoly(b, r, true, false);
    case EMR_POLYPOLYLINE16: return polyPoly(b, r, false, true);
    case EMR_POLYPOLYGON16: return polyPoly(b, r, true, true);
    case EMR_POLYDRAW: return polyDraw(b, r, false);
    case EMR_POLYDRAW16: return polyDraw(b, r, true);
    case EMR_SETWINDOWEXTEX: return begin<16>(b, r) && b.windowExt(sizeAt(r, 8));
    case EMR_SETWINDOWORGEX: return begin<16>(b, r) && b.windowOrg(pointAt(r, 8));
    case EMR_SETVIEWPORTEXTEX: return begin<16>(b, r) && b.viewportExt(sizeAt(r, 8));
    case EMR_SETVIEWPORTORGEX: return begin<16>(b, r) && b.viewportOrg(pointAt(r, 8));
    case EMR_SETBRUSHORGEX: return begin<16>(b, r) && b.brushOrg(pointAt(r, 8));
    case EMR_SETPIXELV: {
        begin<20>(b, r);
        const POINT p = pointAt(r, 8);
        return b.setPixel(p, r.u32(16));
    }
    case EMR_SETMAPMODE: return begin<12>(b, r) && b.mapMode(r.i32(8));
    case EMR_SETBKMODE: return begin<12>(b, r) && b.bkMode(r.i32(8));
    case EMR_SETPOLYFILLMODE: return begin<12>(b, r) && b.polyFillMode(r.i32(8));
    case EMR_SETROP2: return begin<12>(b, r) && b.rop2(r.i32(8));
    case EMR_SETSTRETCHBLTMODE: return begin<12>(b, r) && b.stretchBltMode(r.i32(8));
    case EMR_SETTEXTALIGN: return begin<12>(b, r) && b.textAlign(r.u32(8));
    case EMR_SETTEXTCOLOR: return begin<12>(b, r) && b.textColor(r.u32(8));
    case EMR_SETBKCOLOR: return begin<12>(b, r) && b.bkColor(r.u32(8));
    case EMR_SETARCDIRECTION: return begin<12>(b, r) && b.arcDirection(r.i32(8));
    case EMR_SETMAPPERFLAGS: return begin<12>(b, r) && b.mapperFlags(r.u32(8));
    case EMR_SETMITERLIMIT: return begin<12>(b, r) && b.miterLimit(r.u32(8));
    case EMR_OFFSETCLIPRGN: return begin<16>(b, r) && b.offsetClip(pointAt(r, 8));
    case EMR_MOVETOEX: return begin<16>(b, r) && b.moveTo(pointAt(r, 8));
    case EMR_LINETO: return begin<16>(b, r) && b.lineTo(pointAt(r, 8));
    case EMR_EXCLUDECLIPRECT: return begin<24>(b, r) && b.excludeClipRect(rectAt(r, 8));
    case EMR_INTERSECTCLIPRECT: return begin<24>(b, r) && b.intersectClipRect(rectAt(r, 8));
    case EMR_SCALEVIEWPORTEXTEX:
        return begin<24>(b, r) && b.scaleViewportExt(EmfScale{r.i32(8), r.i32(12), r.i32(16), r.i32(20)});
    case EMR_SCALEWINDOWEXTEX:
        return begin<24>(b, r) && b.scaleWindowExt(EmfScale{r.i32(8), r.i32(12), r.i32(16), r.i32(20)});
    case EMR_SAVEDC: return begin<8>(b, r) && b.saveDC();
    case EMR_RESTOREDC: return begin<12>(b, r) && b.restoreDC(r.i32(8));
    case EMR_SELECTOBJECT: return begin<12>(b, r) && b.selectObject(r.u32(8));
    case EMR_DELETEOBJECT: return begin<12>(b, r) && b.deleteObject(r.u32(8));
    case EMR_CREATEPEN: {
        begin<28>(b, r);
        // A pen's width is stored as a point, whose 8 bytes at 16 put the colour at 24.
        const EmfPen p{r.u32(8), LOGPEN{r.u32(12), pointAt(r, 16), r.u32(24)}};
        return b.createPen(p);
    }
    case EMR_CREATEBRUSHINDIRECT: {
        begin<24>(b, r);
        const EmfBrush p{r.u32(8), LOGBRUSH{r.u32(12), r.u32(16), r.u32(20)}};
        return b.createBrush(p);
    }
    case EMR_EXTCREATEPEN: return extCreatePen(b, r);
    case EMR_EXTCREATEFONTINDIRECTW: return createFont(b, r);
    case EMR_CREATEMONOBRUSH: return dibBrush(b, r, true);
    case EMR_CREATEDIBPATTERNBRUSHPT: return dibBrush(b, r, false);
    case EMR_ELLIPSE: return begin<24>(b, r) && b.ellipse(rectAt(r, 8));
    case EMR_RECTANGLE: return begin<24>(b, r) && b.rectangle(rectAt(r, 8));
    case EMR_ROUNDRECT: {
        begin<32>(b, r);
        const RECT box = rectAt(r, 8);
        return b.roundRect(box, sizeAt(r, 24));
    }
    case EMR_SETWORLDTRANSFORM: return begin<32>(b, r) && b.worldTransform(xformAt(r));
    case EMR_MODIFYWORLDTRANSFORM: {
        // The mode follows the six floats, which makes this record 4 bytes longer than the one
        // that sets the transform.
        begin<36>(b, r);
        const XFORM xf = xformAt(r);
        return b.modifyWorldTransform(xf, r.u32(32));
    }
    case EMR_ANGLEARC: {
        begin<28>(b, r);
        // The radius is an unsigned integer, while the start and sweep angles are floats.
        const EmfAngleArc a{pointAt(r, 8), r.u32(16), r.f32(20), r.f32(24)};
        return b.angleArc(a);
    }
    case EMR_ARC: return arc(b, r, ArcKind::Arc);
    case EMR_CHORD: return arc(b, r, ArcKind::Chord);
    case EMR_PIE: return arc(b, r, ArcKind::Pie);
    case EMR_ARCTO: return arc(b, r, ArcKind::ArcTo);
    case EMR_BEGINPATH: return begin<8>(b, r) && b.path(PathOp::Begin);
    case EMR_ENDPATH: return begin<8>(b, r) && b.path(PathOp::End);
    case EMR_CLOSEFIGURE: return begin<8>(b, r) && b.path(PathOp::CloseFigure);
    case EMR_FILLPATH: return begin<8>(b, r) && b.path(PathOp::Fill);
    case EMR_STROKEANDFILLPATH: return begin<8>(b, r) && b.path(PathOp::StrokeAndFill);
    case EMR_STROKEPATH: return begin<8>(b, r) && b.path(PathOp::Stroke);
    case EMR_FLATTENPATH: return begin<8>(b, r) && b.path(PathOp::Flatten);
    case EMR_WIDENPATH: return begin<8>(b, r) && b.path(PathOp::Widen);
    case EMR_ABORTPATH: return begin<8>(b, r) && b.path(PathOp::Abort);
    case EMR_SELECTCLIPPATH: return begin<12>(b, r) && b.selectClipPath(r.i32(8));
    case EMR_FILLRGN: return regionPaint(b, r, RegionOp::Fill);
    case EMR_FRAMERGN: return regionPaint(b, r, RegionOp::Frame);
    case EMR_INVERTRGN: return regionPaint(b, r, RegionOp::Invert);
    case EMR_PAINTRGN: return regionPaint(b, r, RegionOp::Paint);
    case EMR_EXTSELECTCLIPRGN: {
        begin<16>(b, r);
        const uint32_t cb = r.u32(8);
        // No bounds precede the data here, so the region starts at 16 instead of 28 or later as in
        // the region paints. The byte count is passed on as read, 0 included.
        const EmfClipRegion c{static_cast<INT>(r.u32(12)), RegionBlock{&r, 16, cb}};
        return b.clipRegion(c);
    }
    case EMR_BITBLT: return blt(b, r, false);
    case EMR_STRETCHBLT: return blt(b, r, true);
    case EMR_SETDIBITSTODEVICE: return setDIBits(b, r);
    case EMR_STRETCHDIBITS: return stretchDIBits(b, r);
    case EMR_EXTTEXTOUTA: return text(b, r, false);
    case EMR_EXTTEXTOUTW: return text(b, r, true);
    default: return true; // comments, palettes and what no back-end plays
    }
}

} // namespace kvmeta
