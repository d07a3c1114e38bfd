// The one walk over metafile records: each record's fields decoded once,
// through the checked reader, into the call it means on a back-end. The DC
// player, the export canvas and the import's object builder are back-ends;
// each overrides the calls it handles, every other record is ignored.
//
// A call returns true to go on. Reads outside a record give 0 and mark the
// record bad (record().bad()), as the reader does: whether such a record
// stops a picture is each back-end's own rule. whole() tells whether the
// record holds every fixed field of its kind; variable parts (points,
// strings, bitmaps, regions) come as spans that are null when they do not fit.
//
// Windows-metafile and enhanced-metafile records have their own families:
// the 16-bit parameters lie in reverse order, and many kinds exist in one
// format only.
#pragma once

#include "win/gdi.h"
#include "win/gdi_text.h"
#include "win/metafile_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kvmeta {

// Points as the record stores them, 32-bit pairs or 16-bit pairs; data is
// null when they do not fit in the record.
struct PointSpan {
    const uint8_t* data = nullptr;
    size_t count = 0;
    bool small = false;

    bool fits() const { return data != nullptr; }
    POINT operator[](size_t i) const
    {
        if (small) {
            int16_t v[2];
            std::memcpy(v, data + 4 * i, 4);
            return POINT{v[0], v[1]};
        }
        POINT p;
        std::memcpy(&p, data + 8 * i, 8);
        return p;
    }
    // Every point, or none when they do not fit.
    std::vector<POINT> widened() const
    {
        std::vector<POINT> v;
        if (!data) return v;
        v.reserve(count);
        for (size_t i = 0; i < count; ++i) v.push_back((*this)[i]);
        return v;
    }
};

// A device-independent bitmap inside a record: an enhanced record's header
// and bits at the offsets and sizes it gives, or a Windows record's packed
// DIB (header, table, bits) from at to the record's end. The back-end checks
// the bitmap as its own decoder needs; reads stay inside the record.
struct DibBlock {
    const Record* record = nullptr;
    uint32_t infoAt = 0, infoSize = 0, bitsAt = 0, bitsSize = 0;
    unsigned usage = 0;
};
struct PackedDib {
    const Record* record = nullptr;
    size_t at = 0;
    unsigned usage = 0;
};

// Region data (a 32-byte header and rectangles) of size bytes at at; fits()
// when it lies inside the record.
struct RegionBlock {
    const Record* record = nullptr;
    size_t at = 0;
    uint32_t size = 0;
    bool fits() const { return record && record->has(at, size); }
};

// What every back-end shares: the record being handed out.
class KV_EXPORT RecordBackend {
public:
    virtual ~RecordBackend() = default;
    const Record& record() const { return *record_; }
    bool whole() const { return whole_; }

private:
    friend struct WalkAccess;
    const Record* record_ = nullptr;
    bool whole_ = false;
};

// ---- enhanced metafiles ------------------------------------------------------------------

enum class PolyKind { Bezier, Polygon, Polyline, BezierTo, LineTo };
enum class ArcKind { Arc, Chord, Pie, ArcTo };
enum class PathOp { Begin, End, CloseFigure, Fill, StrokeAndFill, Stroke, Flatten, Widen, Abort };
enum class RegionOp { Fill, Frame, Invert, Paint };

// EMR_POLY*: the count at 24, the points after it.
struct EmfPoly {
    PolyKind kind = PolyKind::Polyline;
    PointSpan points;
};
// EMR_POLYPOLY*: the figure count, the total the record declares, the
// counts (null when they do not fit) and where the points start.
struct EmfPolyPoly {
    bool polygons = false;
    uint32_t figures = 0, total = 0;
    const uint8_t* counts = nullptr;
    const Record* record = nullptr;
    size_t pointsAt = 0;
    bool small = false;

    uint32_t count(size_t i) const
    {
        uint32_t v;
        std::memcpy(&v, counts + 4 * i, 4);
        return v;
    }
    // The first n points; marks the record bad when they do not fit.
    PointSpan points(size_t n) const { return PointSpan{record->span(pointsAt, n, small ? 4 : 8), n, small}; }
};
struct EmfPolyDraw {
    PointSpan points;
    const uint8_t* types = nullptr; // one per point; null when they do not fit
};
struct EmfScale {
    INT xNum = 0, xDenom = 0, yNum = 0, yDenom = 0;
};
struct EmfArc {
    ArcKind kind = ArcKind::Arc;
    RECT box{};
    POINT start{}, end{};
};
struct EmfAngleArc {
    POINT center{};
    uint32_t radius = 0;
    float start = 0, sweep = 0;
};
struct EmfRegionPaint {
    RegionOp op = RegionOp::Paint;
    uint32_t brush = 0; // Fill and Frame
    SIZE stroke{};      // Frame
    RegionBlock region;
};
struct EmfClipRegion {
    INT mode = 0;
    RegionBlock region; // size 0: the default clip
};
// EMR_BITBLT and EMR_STRETCHBLT; a blit's source extent is its destination's.
struct EmfBlt {
    bool stretch = false;
    INT x = 0, y = 0, cx = 0, cy = 0;
    DWORD rop = 0;
    INT xSrc = 0, ySrc = 0, cxSrc = 0, cySrc = 0;
    DibBlock dib; // infoSize 0: no bitmap
};
struct EmfSetDib {
    INT x = 0, y = 0, xSrc = 0, ySrc = 0;
    DWORD cx = 0, cy = 0;
    UINT start = 0, lines = 0;
    DibBlock dib;
};
struct EmfStretchDib {
    INT x = 0, y = 0, xSrc = 0, ySrc = 0, cxSrc = 0, cySrc = 0, cx = 0, cy = 0;
    DWORD rop = 0;
    DibBlock dib;
};
// EMR_EXTTEXTOUTA/W: the string (count bytes or UTF-16 units) and the
// advances (count, twice that with ETO_PDY) when the record holds them.
struct EmfText {
    bool wide = false;
    INT x = 0, y = 0;
    uint32_t count = 0, options = 0;
    RECT rect{};
    const uint8_t* chars = nullptr;
    const uint8_t* dx = nullptr; // 32-bit advances
};
struct EmfPen {
    uint32_t index = 0;
    LOGPEN pen{}; // as recorded
};
struct EmfBrush {
    uint32_t index = 0;
    LOGBRUSH brush{}; // as recorded
};
struct EmfExtPen {
    uint32_t index = 0;
    DWORD style = 0, width = 0;
    LOGBRUSH brush{}; // as recorded
    uint32_t count = 0;
    const uint8_t* entries = nullptr; // count 32-bit dash lengths
};
// EMR_EXTCREATEFONTINDIRECTW: the wide LOGFONT as recorded, its face
// apart (each back-end converts it its own way).
struct EmfFont {
    uint32_t index = 0;
    LOGFONTA font{}; // lfFaceName left empty
    char16_t face[32] = {};
};
// EMR_CREATEMONOBRUSH and EMR_CREATEDIBPATTERNBRUSHPT.
struct EmfDibBrush {
    bool mono = false;
    uint32_t index = 0;
    DibBlock dib;
};

class KV_EXPORT EmfBackend : public RecordBackend {
public:
    virtual bool header(const RECT& /*bounds*/) { return true; }
    virtual bool endOfFile() { return true; }

    virtual bool poly(const EmfPoly&) { return true; }
    virtual bool polyPoly(const EmfPolyPoly&) { return true; }
    virtual bool polyDraw(const EmfPolyDraw&) { return true; }
    virtual bool moveTo(POINT) { return true; }
    virtual bool lineTo(POINT) { return true; }
    virtual bool rectangle(const RECT&) { return true; }
    virtual bool ellipse(const RECT&) { return true; }
    virtual bool roundRect(const RECT&, SIZE /*corner*/) { return true; }
    virtual bool arc(const EmfArc&) { return true; }
    virtual bool angleArc(const EmfAngleArc&) { return true; }
    virtual bool setPixel(POINT, COLORREF) { return true; }
    virtual bool text(const EmfText&) { return true; }
    virtual bool blt(const EmfBlt&) { return true; }
    virtual bool setDIBits(const EmfSetDib&) { return true; }
    virtual bool stretchDIBits(const EmfStretchDib&) { return true; }
    virtual bool regionPaint(const EmfRegionPaint&) { return true; }

    virtual bool windowExt(SIZE) { return true; }
    virtual bool windowOrg(POINT) { return true; }
    virtual bool viewportExt(SIZE) { return true; }
    virtual bool viewportOrg(POINT) { return true; }
    virtual bool scaleWindowExt(const EmfScale&) { return true; }
    virtual bool scaleViewportExt(const EmfScale&) { return true; }
    virtual bool brushOrg(POINT) { return true; }
    virtual bool worldTransform(const XFORM&) { return true; }
    virtual bool modifyWorldTransform(const XFORM&, DWORD /*mode*/) { return true; }

    virtual bool mapMode(INT) { return true; }
    virtual bool bkMode(INT) { return true; }
    virtual bool polyFillMode(INT) { return true; }
    virtual bool rop2(INT) { return true; }
    virtual bool stretchBltMode(INT) { return true; }
    virtual bool textAlign(UINT) { return true; }
    virtual bool textColor(COLORREF) { return true; }
    virtual bool bkColor(COLORREF) { return true; }
    virtual bool arcDirection(INT) { return true; }
    virtual bool mapperFlags(DWORD) { return true; }
    // As recorded: a whole number, or a float's bits from some writers.
    virtual bool miterLimit(uint32_t) { return true; }

    virtual bool saveDC() { return true; }
    virtual bool restoreDC(INT /*relative*/) { return true; }
    virtual bool selectObject(uint32_t /*index*/) { return true; }
    virtual bool deleteObject(uint32_t /*index*/) { return true; }
    virtual bool createPen(const EmfPen&) { return true; }
    virtual bool createBrush(const EmfBrush&) { return true; }
    virtual bool extCreatePen(const EmfExtPen&) { return true; }
    virtual bool createFont(const EmfFont&) { return true; }
    virtual bool createDibBrush(const EmfDibBrush&) { return true; }

    virtual bool path(PathOp) { return true; }
    virtual bool selectClipPath(INT /*mode*/) { return true; }
    virtual bool clipRegion(const EmfClipRegion&) { return true; }
    virtual bool excludeClipRect(const RECT&) { return true; }
    virtual bool intersectClipRect(const RECT&) { return true; }
    virtual bool offsetClip(POINT) { return true; }
};

// The DC call a path record stands for.
KV_EXPORT BOOL playPathOp(HDC dc, PathOp op);

// One enhanced-metafile record decoded and handed to the back-end: what
// the back-end's call returns (true for a record it ignores).
KV_EXPORT bool walkEmfRecord(const Record& r, EmfBackend& backend);

// ---- Windows metafiles ---------------------------------------------------------------------

// META_EXTTEXTOUT: the reference point, the options, the rectangle when the
// options name one (ETO_OPAQUE, ETO_CLIPPED), the bytes, and the advances
// when the record holds them (one per byte).
struct WmfExtTextOut {
    int x = 0, y = 0;
    unsigned options = 0;
    bool hasRect = false;
    RECT rect{};
    const char* chars = nullptr;
    size_t count = 0;
    std::vector<int> dx;
};

// META_POLYGON and META_POLYLINE: the count in parameter 0 and the points
// (none when the count is not positive or they do not fit).
struct WmfPoly {
    bool polygon = false;
    int count = 0;
    std::vector<POINT> points;
};
// META_POLYPOLYGON: fits false when the points do not fit in the record.
struct WmfPolyPolygon {
    bool fits = false;
    std::vector<INT> counts;
    std::vector<POINT> points;
};
// META_TEXTOUT: a negative count stops the reading there.
struct WmfTextOut {
    int count = 0;
    const char* chars = nullptr; // null when they do not fit
    POINT at{};
};
struct WmfScale {
    int xNum = 0, xDenom = 0, yNum = 0, yDenom = 0;
};
struct WmfPatBlt {
    int x = 0, y = 0, w = 0, h = 0;
    DWORD rop = 0;
};
struct WmfRegionPaint {
    RegionOp op = RegionOp::Paint;
    uint16_t region = 0, brush = 0; // object indexes
    SIZE stroke{};                  // Frame
};
// META_CREATEREGION: fits false when a band does not fit.
struct WmfRegion {
    bool fits = false;
    std::vector<RECT> rects; // right and bottom excluded
};
struct WmfDibBrush {
    unsigned style = 0;
    PackedDib dib;
};
// META_STRETCHDIB, META_SETDIBTODEV, META_DIBBITBLT and META_DIBSTRETCHBLT:
// destination, source (rows counted as the record counts them) and the
// bitmap. A blit record without a bitmap is a pattern blit (patBlt).
struct WmfBlit {
    int x = 0, y = 0, w = 0, h = 0;
    int xSrc = 0, ySrc = 0, wSrc = 0, hSrc = 0;
    DWORD rop = 0;
    PackedDib dib;
};
struct WmfSetDib {
    int x = 0, y = 0, w = 0, h = 0, xSrc = 0, ySrc = 0;
    UINT start = 0, lines = 0;
    PackedDib dib;
};

class KV_EXPORT WmfBackend : public RecordBackend {
public:
    // Before each record is decoded.
    virtual void beginRecord(uint32_t /*type*/) {}

    virtual bool moveTo(POINT) { return true; }
    virtual bool lineTo(POINT) { return true; }
    virtual bool poly(const WmfPoly&) { return true; }
    virtual bool polyPolygon(const WmfPolyPolygon&) { return true; }
    virtual bool rectangle(const RECT&) { return true; }
    virtual bool ellipse(const RECT&) { return true; }
    virtual bool roundRect(const RECT&, SIZE /*corner*/) { return true; }
    virtual bool setPixel(POINT, COLORREF) { return true; }
    virtual bool patBlt(const WmfPatBlt&) { return true; }
    virtual bool textOut(const WmfTextOut&) { return true; }
    // fits false: a negative count or bytes outside the record.
    virtual bool extTextOut(const WmfExtTextOut&, bool /*fits*/) { return true; }
    virtual bool stretchDib(const WmfBlit&) { return true; }
    virtual bool setDibToDevice(const WmfSetDib&) { return true; }
    virtual bool dibBlt(const WmfBlit&, bool /*stretch*/) { return true; }
    virtual bool regionPaint(const WmfRegionPaint&) { return true; }

    virtual bool mapMode(int) { return true; }
    virtual bool windowOrg(POINT) { return true; }
    virtual bool windowExt(SIZE) { return true; }
    virtual bool viewportOrg(POINT) { return true; }
    virtual bool viewportExt(SIZE) { return true; }
    virtual bool offsetWindowOrg(POINT) { return true; }
    virtual bool offsetViewportOrg(POINT) { return true; }
    virtual bool scaleWindowExt(const WmfScale&) { return true; }
    virtual bool scaleViewportExt(const WmfScale&) { return true; }

    // Colours as recorded (the high byte included).
    virtual bool bkColor(COLORREF) { return true; }
    virtual bool textColor(COLORREF) { return true; }
    virtual bool bkMode(int) { return true; }
    virtual bool rop2(int) { return true; }
    virtual bool polyFillMode(int) { return true; }
    virtual bool stretchBltMode(int) { return true; }
    virtual bool textCharExtra(int) { return true; }
    virtual bool textAlign(unsigned) { return true; }

    virtual bool saveDC() { return true; }
    virtual bool restoreDC(int) { return true; }
    virtual bool selectObject(uint16_t) { return true; }
    virtual bool selectClipRegion(uint16_t) { return true; }
    virtual bool deleteObject(uint16_t) { return true; }
    // Pens and brushes as recorded (the high byte of the colour included).
    virtual bool createPen(const LOGPEN&) { return true; }
    virtual bool createBrush(const LOGBRUSH&) { return true; }
    virtual bool createFont(const LOGFONTA&) { return true; }
    virtual bool createRegion(const WmfRegion&) { return true; }
    virtual bool createDibBrush(const WmfDibBrush&) { return true; }
    // META_CREATEPATTERNBRUSH and META_CREATEPALETTE: objects that take an
    // entry of the table.
    virtual bool createOtherObject() { return true; }

    virtual bool excludeClipRect(const RECT&) { return true; }
    virtual bool intersectClipRect(const RECT&) { return true; }
    virtual bool offsetClip(POINT) { return true; }
};

// One Windows-metafile record decoded and handed to the back-end.
KV_EXPORT bool walkWmfRecord(const Record& r, WmfBackend& backend);

// The records of a reader, from its first, until a call returns false
// (Refused) or the records end (Damaged when the reader found the bits
// damaged).
enum class WalkEnd { Done, Refused, Damaged };
KV_EXPORT WalkEnd walkRecords(Reader& reader, EmfBackend& backend);
KV_EXPORT WalkEnd walkRecords(Reader& reader, WmfBackend& backend);

} // namespace kvmeta
