// Enhanced metafiles: the recording DC, the record encoder and the bits.
#include "coordinates.h"
#include "dc_hook.h"
#include "dc_state.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "mapping.h"
#include "metafile_internal.h"
#include "path_recording.h"
#include "pixels.h"
#include "win/gdi_surface.h"
#include "win/metafile_reader.h"

#include "win/codepage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvgdi::meta::emf {

// Turns drawing calls made on an enhanced-metafile DC into a stream of EMF records, and offers the
// exported calls that open, close, copy, load and query such pictures. CreateEnhMetaFileA hangs a
// recorder on a new DC as its hook. A drawing call first brings the player's state up to date
// through sync, then merges its extent into the picture's bounds and appends its record between
// begin and end. CloseEnhMetaFile has the recorder add the final record and fill the header space
// left at the front, then wraps the bytes in a handle. Byte buffer, record count and bounds
// therefore grow together for as long as the DC lives.
constexpr size_t kHeaderSize = sizeof(ENHMETAHEADER);

// True when the points can use the 16-bit record variants: 32767 fits, while a single 32768 moves
// the whole call to the 32-bit form. An empty list fits.
bool fits16(const POINT* pts, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (pts[i].x < INT16_MIN || pts[i].x > INT16_MAX || pts[i].y < INT16_MIN || pts[i].y > INT16_MAX) return false;
    return true;
}

// small has to come from fits16 on these same points, because i16 cuts off the high bits: 40000
// would be stored as -25536.
void putPoints(Bytes& b, const POINT* pts, size_t n, bool small)
{
    for (size_t i = 0; i < n; ++i) {
        if (small) {
            b.i16(pts[i].x);
            b.i16(pts[i].y);
        } else {
            b.i32(pts[i].x);
            b.i32(pts[i].y);
        }
    }
}

// Region data: the header (32 bytes) and the rectangles, right and bottom
// excluded.
void putRegion(Bytes& b, const QRegion& r)
{
    // QRect's right() and bottom() name the last pixel inside, hence the + 1 below: left 10 with
    // width 5 has right() 14 and is written as 15.
    const QRect box = r.boundingRect();
    const auto n = static_cast<uint32_t>(r.rectCount());
    b.u32(32);
    b.u32(1); // RDH_RECTANGLES
    b.u32(n);
    // Size of the rectangle array alone, without the 32 header bytes: four 32-bit values for one
    // rectangle.
    b.u32(n * 16);
    if (box.isEmpty())
        b.rect(RECT{0, 0, 0, 0});
    else
        b.rect(RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1});
    for (const QRect& q : r) b.rect(RECT{q.left(), q.top(), q.right() + 1, q.bottom() + 1});
}
// Must agree with what putRegion appends, since records store this size ahead of the data. Two
// rectangles give 32 + 2 * 16 = 64.
size_t regionBytes(const QRegion& r)
{
    return 32 + 16 * static_cast<size_t>(r.rectCount());
}

// The caps an enhanced-metafile DC answers from its reference device.
const int kRefCaps[] = {HORZSIZE,      VERTSIZE,       HORZRES,         VERTRES,        BITSPIXEL,
                        PLANES,        NUMCOLORS,      LOGPIXELSX,      LOGPIXELSY,     ASPECTX,
                        ASPECTY,       ASPECTXY,       RASTERCAPS,      SIZEPALETTE,    COLORRES,
                        PHYSICALWIDTH, PHYSICALHEIGHT, PHYSICALOFFSETX, PHYSICALOFFSETY};

// The DC's hook owns this object. Slots count from 1 because index 0 of an EMF object table stands
// for the metafile itself. finish moves the buffer out, so it ends the recorder's use.
class EmfRecorder final : public Recorder {
public:
    EmfRecorder(SIZE devicePx, SIZE deviceMm, const RECT* frame, std::u16string description)
        : Recorder(1), devicePx_(devicePx), deviceMm_(deviceMm), description_(std::move(description))
    {
        if (frame) {
            frame_ = *frame;
            frameGiven_ = true;
        }
        // Playback starts from the default objects.
        played_.pen = ObjKey{stockPen(BLACK_PEN).get(), 0};
        // With these keys preset, a DC that still has its default objects matches the player's
        // state from the start.
        played_.brush = ObjKey{stockBrush(WHITE_BRUSH).get(), 0};
        played_.font = ObjKey{stockFont(SYSTEM_FONT).get(), 0};
        // Holds the place of the header, whose sizes, counts and bounds are known only in finish.
        // The description has to follow directly, as the header gives its offset as kHeaderSize.
        out_.zeros(kHeaderSize);
        if (!description_.empty()) {
            for (char16_t c : description_) out_.u16(c);
            out_.pad(4);
        }
        // The header is record number one, and it does not pass through end, which counts the
        // others.
        ++records_;
    }

    // The end record goes first, because the total size and record count put into the header
    // include it.
    std::vector<uint8_t> finish()
    {
        const size_t at = begin(EMR_EOF);
        out_.u32(0);  // nPalEntries
        out_.u32(16); // offPalEntries
        // The size of this end record, repeated in its last field: 8 bytes of type and size plus
        // three 32-bit fields.
        out_.u32(20); // nSizeLast
        end(at);
        Bytes& b = out_;
        // The edges are inclusive, so a picture without output is written as 0, 0, -1, -1; four
        // zeros would mean one pixel.
        RECT bounds =
            hasBounds_ ? RECT{bounds_.left(), bounds_.top(), bounds_.right(), bounds_.bottom()} : RECT{0, 0, -1, -1};
        RECT frame = frame_;
        if (!frameGiven_) {
            // From the bounds, in hundredths of a millimetre of the reference device.
            auto mm = [](int v, int mmSize, int px) {
                // Pixel 960 on a device 1920 pixels and 508 mm wide gives 960 * 508 * 100 / 1920 =
                // 25400, which is 254 mm. The product is taken as a double, so it cannot overflow
                // an int.
                return static_cast<LONG>(std::lround(static_cast<double>(v) * mmSize * 100.0 / px));
            };
            frame =
                hasBounds_
                    ? RECT{mm(bounds.left, deviceMm_.cx, devicePx_.cx), mm(bounds.top, deviceMm_.cy, devicePx_.cy),
                           mm(bounds.right, deviceMm_.cx, devicePx_.cx), mm(bounds.bottom, deviceMm_.cy, devicePx_.cy)}
                    : RECT{0, 0, -1, -1};
        }
        std::vector<uint8_t>& v = b.b;
        Bytes h;
        h.u32(EMR_HEADER);
        // Has to match the padding done in the constructor: 11 UTF-16 units take 22 bytes and are
        // rounded up to 24. The size of the header record covers them.
        const size_t descBytes = description_.empty() ? 0 : ((description_.size() * 2 + 3) / 4) * 4;
        h.u32(static_cast<uint32_t>(kHeaderSize + descBytes));
        h.rect(bounds);
        h.rect(frame);
        h.u32(ENHMETA_SIGNATURE);
        h.u32(0x10000);
        h.u32(static_cast<uint32_t>(v.size()));
        h.u32(records_);
        // The count includes the reserved index 0, and the field is 16 bits wide, so larger tables
        // are capped.
        h.u16(static_cast<uint32_t>(std::min<size_t>(slotCount(), 0xFFFF)));
        h.u16(0);
        h.u32(static_cast<uint32_t>(description_.size()));
        h.u32(description_.empty() ? 0 : static_cast<uint32_t>(kHeaderSize));
        h.u32(0); // palette entries
        h.i32(devicePx_.cx);
        h.i32(devicePx_.cy);
        h.i32(deviceMm_.cx);
        h.i32(deviceMm_.cy);
        h.u32(0);
        h.u32(0);
        h.u32(0);
        // The device size once more, in micrometres: 508 mm becomes 508000.
        h.i32(deviceMm_.cx * 1000);
        h.i32(deviceMm_.cy * 1000);
        // Overwrites just the zeroed header space; the description and the records behind it stay
        // where they are.
        std::copy(h.b.begin(), h.b.end(), v.begin());
        return std::move(v);
    }

    // ---- paths and states ----
    bool beginPath(Dc& dc) override
    {
        // State records go out ahead of the bracket. The position is left out here and follows
        // with the first record that starts from it.
        sync(dc, false);
        bare(EMR_BEGINPATH);
        return true;
    }
    void pathCall(Dc& dc, PathCall c) override
    {
        switch (c) {
        case PathCall::End: bare(EMR_ENDPATH); break;
        case PathCall::Abort: bare(EMR_ABORTPATH); break;
        case PathCall::CloseFigure: bare(EMR_CLOSEFIGURE); break;
        case PathCall::Flatten: bare(EMR_FLATTENPATH); break;
        case PathCall::Widen:
            // Widening depends on the selected pen, so the player needs the current one first; the
            // other path calls work on the path alone.
            sync(dc, false);
            bare(EMR_WIDENPATH);
            break;
        }
    }
    void paintPath(Dc& dc, bool fill, bool stroke) override
    {
        sync(dc, false);
        double l = 0, t = 0, rr = 0, b = 0;
        // Path points go to addBox without the mapping that addBounds applies, so they are taken
        // to be in device units already. The first point seeds the box, which keeps the origin
        // from being drawn into it.
        for (size_t i = 0; i < dc.s.path.size(); ++i) {
            const PathPoint& p = dc.s.path[i];
            l = i ? std::min(l, p.x) : p.x;
            rr = i ? std::max(rr, p.x) : p.x;
            t = i ? std::min(t, p.y) : p.y;
            b = i ? std::max(b, p.y) : p.y;
        }
        const RECT r = addBox(dc, l, t, rr, b, stroke);
        const size_t at = begin(fill && stroke ? EMR_STROKEANDFILLPATH : fill ? EMR_FILLPATH : EMR_STROKEPATH);
        out_.rect(r);
        end(at);
    }
    void saveDc(Dc& dc) override
    {
        bare(EMR_SAVEDC);
        Recorder::saveDc(dc);
    }
    void restoreDc(Dc& dc, int level) override
    {
        const size_t at = begin(EMR_RESTOREDC);
        // The record wants a level relative to the current one. With three saved states, restoring
        // level 3 writes 3 - 3 - 1 = -1 and level 1 writes -3. dc.saved must still hold those
        // states here, so this runs before they are dropped.
        out_.i32(level - static_cast<int>(dc.saved.size()) - 1);
        end(at);
        Recorder::restoreDc(dc, level);
    }
    void moveTo(Dc& dc, int x, int y) override
    {
        // Inside a path a move starts a figure, also where the position is.
        if (!recording(dc)) return;
        sync(dc, false);
        point(EMR_MOVETOEX, POINT{x, y});
        positionNow(POINT{x, y});
    }
    void clip(Dc& dc, const ClipCall& c) override
    {
        // Rectangles and offsets are in logical units, so the player's mapping has to be current
        // before it reads them.
        sync(dc, false);
        switch (c.kind) {
        case ClipCall::Select: {
            const size_t at = begin(EMR_EXTSELECTCLIPRGN);
            // A region size of 0 together with RGN_COPY tells the player to drop the clip region.
            if (!c.region) {
                out_.u32(0);
                out_.u32(RGN_COPY);
            } else {
                out_.u32(static_cast<uint32_t>(regionBytes(*c.region)));
                out_.u32(static_cast<uint32_t>(c.mode));
                putRegion(out_, *c.region);
            }
            end(at);
            break;
        }
        case ClipCall::Intersect:
        case ClipCall::Exclude: {
            const size_t at = begin(c.kind == ClipCall::Intersect ? EMR_INTERSECTCLIPRECT : EMR_EXCLUDECLIPRECT);
            out_.rect(c.rect);
            end(at);
            break;
        }
        case ClipCall::Offset: point(EMR_OFFSETCLIPRGN, c.offset); break;
        case ClipCall::SelectPath: value(EMR_SELECTCLIPPATH, static_cast<uint32_t>(c.mode)); break;
        }
    }

    // ---- output ----
    void lineTo(Dc& dc, int x, int y) override
    {
        // The record holds the end point alone, so the player must already stand at the start of
        // the line.
        sync(dc, true);
        // dc.s.pos is read as the line's start, so the DC's own position must not have moved to x,
        // y yet.
        const POINT pts[2] = {dc.s.pos, {x, y}};
        addBounds(dc, pts, 2, true);
        point(EMR_LINETO, POINT{x, y});
        // Notes where the player ends up, so that a chain of lineTo calls needs no move records in
        // between.
        positionNow(POINT{x, y});
    }
    void poly(Dc& dc, PolyCall kind, const POINT* pts, size_t n) override
    {
        // These two kinds start from the current position, which the record does not contain.
        const bool fromPos = kind == PolyCall::PolylineTo || kind == PolyCall::PolyBezierTo;
        sync(dc, fromPos);
        std::vector<POINT> all;
        // The start point counts for the bounds but is left out of the points written.
        if (fromPos) all.push_back(dc.s.pos);
        all.insert(all.end(), pts, pts + n);
        const RECT r = addBounds(dc, all.data(), all.size(), true);
        // Tests the written points alone; a start position beyond 16 bits does not force the wide
        // form.
        const bool small = fits16(pts, n);
        uint32_t type = 0;
        switch (kind) {
        case PolyCall::Polyline: type = small ? EMR_POLYLINE16 : EMR_POLYLINE; break;
        case PolyCall::PolylineTo: type = small ? EMR_POLYLINETO16 : EMR_POLYLINETO; break;
        case PolyCall::Polygon: type = small ? EMR_POLYGON16 : EMR_POLYGON; break;
        case PolyCall::PolyBezier: type = small ? EMR_POLYBEZIER16 : EMR_POLYBEZIER; break;
        case PolyCall::PolyBezierTo: type = small ? EMR_POLYBEZIERTO16 : EMR_POLYBEZIERTO; break;
        }
        const size_t at = begin(type);
        out_.rect(r);
        out_.u32(static_cast<uint32_t>(n));
        putPoints(out_, pts, n, small);
        end(at);
        // An empty call leaves the position as it was, and the test keeps pts[n - 1] from reading
        // before the array.
        if (fromPos && n) positionNow(pts[n - 1]);
    }
    void polyPoly(Dc& dc, bool closed, const POINT* pts, const DWORD* counts, size_t nPolys) override
    {
        sync(dc, false);
        size_t total = 0;
        // pts holds the polygons back to back, so counts {3, 4} mean 7 points. The record stores
        // both the number of polygons and this total ahead of the counts.
        for (size_t i = 0; i < nPolys; ++i) total += counts[i];
        const RECT r = addBounds(dc, pts, total, true);
        const bool small = fits16(pts, total);
        const size_t at = begin(closed ? (small ? EMR_POLYPOLYGON16 : EMR_POLYPOLYGON)
                                       : (small ? EMR_POLYPOLYLINE16 : EMR_POLYPOLYLINE));
        out_.rect(r);
        out_.u32(static_cast<uint32_t>(nPolys));
        out_.u32(static_cast<uint32_t>(total));
        for (size_t i = 0; i < nPolys; ++i) out_.u32(counts[i]);
        putPoints(out_, pts, total, small);
        end(at);
    }
    void polyDraw(Dc& dc, const POINT* pts, const BYTE* types, size_t n) override
    {
        sync(dc, true);
        std::vector<POINT> all{dc.s.pos};
        all.insert(all.end(), pts, pts + n);
        const RECT r = addBounds(dc, all.data(), all.size(), true);
        const bool small = fits16(pts, n);
        const size_t at = begin(small ? EMR_POLYDRAW16 : EMR_POLYDRAW);
        out_.rect(r);
        out_.u32(static_cast<uint32_t>(n));
        putPoints(out_, pts, n, small);
        // One byte per point: five points take 5 bytes, and end adds three zeros to reach a
        // multiple of four.
        out_.raw(types, n);
        end(at);
        // Where the player stops depends on the point types, which are not followed here. Marking
        // the position unknown makes the next record that needs it write a move.
        positionNowUnknown();
    }
    void shape(Dc& dc, ShapeCall kind, const RECT& box, SIZE corner) override
    {
        sync(dc, false);
        const POINT pts[2] = {{box.left, box.top}, {box.right, box.bottom}};
        // The returned box is not used, as these records have no bounds field; the call is made to
        // grow the picture's bounds and allow for the pen.
        addBounds(dc, pts, 2, true);
        const size_t at = begin(kind == ShapeCall::Rectangle ? EMR_RECTANGLE
                                : kind == ShapeCall::Ellipse ? EMR_ELLIPSE
                                                             : EMR_ROUNDRECT);
        out_.rect(box);
        if (kind == ShapeCall::RoundRect) {
            out_.i32(corner.cx);
            out_.i32(corner.cy);
        }
        end(at);
    }
    void setPixel(Dc& dc, int x, int y, COLORREF c) override
    {
        sync(dc, false);
        const POINT p{x, y};
        addBounds(dc, &p, 1, false);
        const size_t at = begin(EMR_SETPIXELV);
        out_.i32(x);
        out_.i32(y);
        // Keeps the three colour bytes and drops the top byte, where a COLORREF carries its
        // palette flags.
        out_.u32(c & 0xFFFFFF);
        end(at);
    }
    void patBlt(Dc& dc, const RECT& box, DWORD rop, const std::shared_ptr<Brush>& brush) override
    {
        sync(dc, false);
        // Has to follow sync, which selects the DC's own brush and would undo this selection if it
        // came second.
        if (brush) selectTemporary(dc, brush);
        const POINT pts[2] = {{box.left, box.top}, {box.right, box.bottom}};
        const RECT r = addBounds(dc, pts, 2, false);
        // A pattern fill is a bit blit without a source: the zero offsets and sizes at the end say
        // that no bitmap follows.
        const size_t at = begin(EMR_BITBLT);
        out_.rect(r);
        out_.i32(box.left);
        out_.i32(box.top);
        out_.i32(box.right - box.left);
        out_.i32(box.bottom - box.top);
        out_.u32(rop);
        out_.zeros(8); // source position
        identityXform();
        out_.zeros(4 * 6); // background colour, usage, bitmap offsets and sizes
        end(at);
    }
    void region(Dc& dc, RegionCall kind, const QRegion& rgn, const std::shared_ptr<Brush>& brush, int w, int h) override
    {
        sync(dc, false);
        const QRect b = rgn.boundingRect();
        // The + 1 turns QRect's inclusive edges into the far corner of the area.
        const POINT pts[2] = {{b.left(), b.top()}, {b.right() + 1, b.bottom() + 1}};
        const RECT r = addBounds(dc, pts, 2, false);
        uint32_t type = EMR_FILLRGN;
        switch (kind) {
        case RegionCall::Fill: type = EMR_FILLRGN; break;
        case RegionCall::Paint: type = EMR_PAINTRGN; break;
        case RegionCall::Invert: type = EMR_INVERTRGN; break;
        case RegionCall::Frame: type = EMR_FRAMERGN; break;
        }
        // Fetched before begin, because it may write a create record of its own, and that must not
        // land inside this one.
        const uint32_t ih = (kind == RegionCall::Fill || kind == RegionCall::Frame) ? brushHandle(dc, brush) : 0;
        const size_t at = begin(type);
        out_.rect(r);
        out_.u32(static_cast<uint32_t>(regionBytes(rgn)));
        if (kind == RegionCall::Fill || kind == RegionCall::Frame) out_.u32(ih);
        if (kind == RegionCall::Frame) {
            out_.i32(w);
            out_.i32(h);
        }
        putRegion(out_, rgn);
        end(at);
    }
    void dib(Dc& dc, const DibCall& c) override
    {
        DibLayout lay;
        // A header that cannot be read ends the call before anything is written. SetDIBitsToDevice
        // passes its own scan line count, while for the stretch form 0 stands for all lines.
        if (!dibLayout(c.bmi, c.usage, c.toDevice ? c.lines : 0, lay)) return;
        sync(dc, false);
        const POINT pts[2] = {{c.x, c.y}, {c.x + c.w, c.y + c.h}};
        const RECT r = addBounds(dc, pts, 2, false);
        // The bytes ahead of the bitmap header: 68 shared ones, then two more fields (76) or three
        // (80). Adding a field below means changing these numbers.
        const size_t fixed = c.toDevice ? 76 : 80;
        // The bits start at a multiple of four while the header size is stored unpadded: 46 header
        // bytes put the bits 48 after the header's start. The pad(4) between the two blocks
        // supplies the gap.
        const size_t headerPadded = (lay.headerBytes + 3) / 4 * 4;
        const size_t at = begin(c.toDevice ? EMR_SETDIBITSTODEVICE : EMR_STRETCHDIBITS);
        out_.rect(r);
        out_.i32(c.x);
        out_.i32(c.y);
        out_.i32(c.sx);
        out_.i32(c.sy);
        out_.i32(c.sw);
        out_.i32(c.sh);
        out_.u32(static_cast<uint32_t>(fixed));
        out_.u32(static_cast<uint32_t>(lay.headerBytes));
        out_.u32(static_cast<uint32_t>(fixed + headerPadded));
        out_.u32(static_cast<uint32_t>(lay.bitsBytes));
        out_.u32(c.usage);
        if (c.toDevice) {
            out_.u32(c.startScan);
            out_.u32(c.lines);
        } else {
            out_.u32(c.rop);
            out_.i32(c.w);
            out_.i32(c.h);
        }
        out_.raw(c.bmi, lay.headerBytes);
        out_.pad(4);
        out_.raw(c.bits, lay.bitsBytes);
        end(at);
    }
    void blit(Dc& dc, int x, int y, int w, int h, const Pixels& src, int sx, int sy, int sw, int sh, COLORREF srcBk,
              DWORD rop) override
    {
        kvmeta::unmirrorSource(sx, sw, w);
        kvmeta::unmirrorSource(sy, sh, h);
        // Drops empty sources and those above 2^28 pixels; 16384 by 16384 still passes. The
        // product is formed in 64 bits so that large sides cannot wrap round the test.
        if (sw == 0 || sh == 0 || static_cast<int64_t>(sw) * sh > (int64_t(1) << 28)) return;
        sync(dc, false);
        size_t header = 0;
        // A monochrome source gets the DC's text colour for its 0 bits and the background colour
        // for its 1 bits, fixed at the time of the call.
        const std::vector<uint8_t> dibBytes = dibOfPixels(src, sx, sy, sw, sh, dc.s.text, dc.s.bk, &header);
        const POINT pts[2] = {{x, y}, {x + w, y + h}};
        const RECT r = addBounds(dc, pts, 2, false);
        // Bytes from the start of the record to the bitmap header, that is, everything written
        // before the raw copy below.
        const size_t fixed = 108;
        const size_t at = begin(EMR_STRETCHBLT);
        out_.rect(r);
        out_.i32(x);
        out_.i32(y);
        out_.i32(w);
        out_.i32(h);
        out_.u32(rop);
        out_.zeros(8);
        identityXform();
        out_.u32(srcBk & 0xFFFFFF);
        out_.u32(DIB_RGB_COLORS);
        out_.u32(static_cast<uint32_t>(fixed));
        out_.u32(static_cast<uint32_t>(header));
        // Header and bits come as one block from dibOfPixels, so the bits follow the header
        // directly and the rest of the block is their size.
        out_.u32(static_cast<uint32_t>(fixed + header));
        out_.u32(static_cast<uint32_t>(dibBytes.size() - header));
        out_.i32(sw);
        out_.i32(sh);
        out_.raw(dibBytes.data(), dibBytes.size());
        end(at);
    }
    void textOut(Dc& dc, int x, int y, UINT options, const RECT* rc, const char* text, UINT count,
                 const INT* dx) override
    {
        // With TA_UPDATECP the text starts at the current position and x, y are ignored, so the
        // player's position must be right first.
        const bool updateCp = dc.s.textAlign & TA_UPDATECP;
        sync(dc, updateCp);
        WideText wt = wideTextOf(dc, options, text, count, dx);
        SIZE extent{0, 0};
        // Called for the extent; the advances per byte are not needed, as the record takes those
        // per UTF-16 unit from wt.
        byteAdvances(dc, options, text, count, dx, &extent);
        // Bounds: the extent on every side of the reference point (the
        // alignment and escapement are not worked out).
        const POINT ref = updateCp ? dc.s.pos : POINT{x, y};
        // The larger side is used both ways, so the text may run in any direction: an extent of
        // 120 by 16 at (200, 100) gives the box from (80, -20) to (320, 220).
        const LONG reach = std::max(extent.cx, extent.cy);
        const POINT pts[2] = {{ref.x - reach, ref.y - reach}, {ref.x + reach, ref.y + reach}};
        RECT r = addBounds(dc, pts, 2, false);
        // An opaque rectangle is painted in full, also where it is larger than the text, so the
        // record's bounds have to take it in.
        if (rc && (options & ETO_OPAQUE)) {
            const POINT box[2] = {{rc->left, rc->top}, {rc->right, rc->bottom}};
            const RECT rb = addBounds(dc, box, 2, false);
            r = RECT{std::min(r.left, rb.left), std::min(r.top, rb.top), std::max(r.right, rb.right),
                     std::max(r.bottom, rb.bottom)};
        }
        const size_t n = wt.text.size();
        const size_t offString = 76;
        // The advances start at a multiple of four: five characters take 10 bytes, padded to 12,
        // which puts them at 76 + 12 = 88.
        const size_t offDx = offString + (n * 2 + 3) / 4 * 4;
        const size_t at = begin(EMR_EXTTEXTOUTW);
        out_.rect(r);
        out_.u32(GM_COMPATIBLE);
        // Hundredths of a millimetre per logical unit along each axis.
        out_.f32(static_cast<float>(deviceMm_.cx * 100.0 / devicePx_.cx / std::abs(dc.scaleX())));
        // The sign is removed because a mapping whose axis runs the other way has a negative
        // scale, and this field is a size.
        out_.f32(static_cast<float>(deviceMm_.cy * 100.0 / devicePx_.cy / std::abs(dc.scaleY())));
        out_.i32(x);
        out_.i32(y);
        out_.u32(static_cast<uint32_t>(n));
        out_.u32(static_cast<uint32_t>(offString));
        out_.u32(options);
        out_.rect(rc ? *rc : RECT{0, 0, 0, 0});
        out_.u32(static_cast<uint32_t>(offDx));
        for (char16_t ch : wt.text) out_.u16(ch);
        out_.pad(4);
        // One value for a unit, or two with ETO_PDY, just as wideTextOf laid them out.
        for (INT d : wt.dx) out_.i32(d);
        end(at);
        // The player advances the position by the text it draws, a distance not worked out here,
        // so the next record that needs the position brings a move.
        if (updateCp) positionNowUnknown();
    }

protected:
    // Reads the value from the DC's current state, so an attribute changed several times between
    // two drawing calls can go out once, with its last value.
    void emitAttr(Attr a, Dc& dc) override
    {
        const DcState& s = dc.s;
        switch (a) {
        case Attr::BkColor: value(EMR_SETBKCOLOR, s.bk & 0xFFFFFF); break;
        case Attr::TextColor: value(EMR_SETTEXTCOLOR, s.text & 0xFFFFFF); break;
        case Attr::BkMode: value(EMR_SETBKMODE, static_cast<uint32_t>(s.bkMode)); break;
        case Attr::Rop2: value(EMR_SETROP2, static_cast<uint32_t>(s.rop2)); break;
        case Attr::PolyFill: value(EMR_SETPOLYFILLMODE, static_cast<uint32_t>(s.polyFill)); break;
        case Attr::StretchMode: value(EMR_SETSTRETCHBLTMODE, static_cast<uint32_t>(s.stretchMode)); break;
        case Attr::TextAlign: value(EMR_SETTEXTALIGN, s.textAlign); break;
        case Attr::CharExtra: break; // the advances of every text record hold it
        case Attr::MapMode: value(EMR_SETMAPMODE, static_cast<uint32_t>(s.mapMode)); break;
        case Attr::WindowOrg: point(EMR_SETWINDOWORGEX, s.winOrg); break;
        case Attr::ViewportOrg: point(EMR_SETVIEWPORTORGEX, s.vpOrg); break;
        // Extents are two 32-bit numbers like a point, so they share the point writer with cx and
        // cy in place of x and y.
        case Attr::WindowExt: point(EMR_SETWINDOWEXTEX, POINT{s.winExt.cx, s.winExt.cy}); break;
        case Attr::ViewportExt: point(EMR_SETVIEWPORTEXTEX, POINT{s.vpExt.cx, s.vpExt.cy}); break;
        case Attr::BrushOrg: point(EMR_SETBRUSHORGEX, s.brushOrg); break;
        case Attr::MoveTo: point(EMR_MOVETOEX, s.pos); break;
        case Attr::World: {
            const size_t at = begin(EMR_SETWORLDTRANSFORM);
            for (double v : s.world) out_.f32(static_cast<float>(v));
            end(at);
            break;
        }
        }
    }
    // Limits below 1 are raised to 1, the smallest a mitre limit can be: 10.0 is written as 10,
    // 2.5 as 3 and 0.5 as 1.
    void emitMiter(float limit) override
    {
        // A whole number of the record's format; limits are whole in practice.
        value(EMR_SETMITERLIMIT, static_cast<uint32_t>(std::lround(std::max(1.0f, limit))));
    }
    // kind decides which type key.obj is cast to, without a check, so the two must belong
    // together. Whatever is neither pen nor brush is handled as a font.
    void emitCreate(int slot, Dc& dc, Kind kind, const ObjKey& key) override
    {
        if (kind == Kind::Pen) {
            const auto* p = static_cast<const Pen*>(key.obj);
            // The DC pen has no fixed colour of its own; the key carries the one in force when the
            // pen was selected.
            const COLORREF colour = (p->dcPen ? key.color : p->color) & 0xFFFFFF;
            if (!p->ext) {
                const size_t at = begin(EMR_CREATEPEN);
                out_.u32(static_cast<uint32_t>(slot));
                out_.u32(p->style);
                out_.i32(p->width);
                // A logical pen stores its width as a point, of which y has no meaning.
                out_.i32(0);
                out_.u32(colour);
                end(at);
                return;
            }
            const size_t at = begin(EMR_EXTCREATEPEN);
            out_.u32(static_cast<uint32_t>(slot));
            out_.zeros(16); // no brush bitmap: a patterned pen is written in its colour
            out_.u32(p->style);
            out_.u32(static_cast<uint32_t>(p->width));
            // Hatched and null pens keep their style and anything else becomes solid, since no
            // bitmap is written along with the pen.
            const UINT brushStyle = p->lb.lbStyle == BS_HATCHED || p->lb.lbStyle == BS_NULL ? p->lb.lbStyle : BS_SOLID;
            out_.u32(brushStyle);
            out_.u32(colour);
            out_.u32(brushStyle == BS_HATCHED ? static_cast<uint32_t>(p->lb.lbHatch) : 0);
            out_.u32(static_cast<uint32_t>(p->user.size()));
            for (DWORD e : p->user) out_.u32(e);
            end(at);
            return;
        }
        if (kind == Kind::Brush) {
            const auto* b = static_cast<const Brush*>(key.obj);
            // A pattern brush without its bitmap falls through to the plain brush record below.
            if (b->style == BS_PATTERN && b->pattern) {
                const Pixels px = b->pattern->view();
                size_t header = 0;
                const bool mono = px.bpp == 1 && px.monoDdb;
                // Black for 0 bits and white for 1 bits. The monochrome record type leaves the
                // real colours to the text and background colours of the playing DC.
                const std::vector<uint8_t> d = dibOfPixels(px, 0, 0, px.w, px.h, 0x000000, 0xFFFFFF, &header);
                const size_t at = begin(mono ? EMR_CREATEMONOBRUSH : EMR_CREATEDIBPATTERNBRUSHPT);
                out_.u32(static_cast<uint32_t>(slot));
                out_.u32(DIB_RGB_COLORS);
                // The bitmap header starts 32 bytes into the record: type, size, slot and usage,
                // then the four offset and size fields.
                out_.u32(32);
                out_.u32(static_cast<uint32_t>(header));
                out_.u32(static_cast<uint32_t>(32 + header));
                out_.u32(static_cast<uint32_t>(d.size() - header));
                out_.raw(d.data(), d.size());
                end(at);
                return;
            }
            const size_t at = begin(EMR_CREATEBRUSHINDIRECT);
            out_.u32(static_cast<uint32_t>(slot));
            out_.u32(b->style);
            out_.u32((b->dcBrush ? key.color : b->color) & 0xFFFFFF);
            out_.u32(b->style == BS_HATCHED ? static_cast<uint32_t>(b->hatch) : 0);
            end(at);
            return;
        }
        const auto* f = static_cast<const Font*>(key.obj);
        const LOGFONTA& lf = f->lf;
        const size_t at = begin(EMR_EXTCREATEFONTINDIRECTW);
        out_.u32(static_cast<uint32_t>(slot));
        out_.i32(lf.lfHeight);
        out_.i32(lf.lfWidth);
        out_.i32(lf.lfEscapement);
        out_.i32(lf.lfOrientation);
        out_.i32(lf.lfWeight);
        // The eight one-byte fields from lfItalic to lfPitchAndFamily lie side by side in LOGFONTA
        // and have the same layout in the wide structure.
        out_.raw(&lf.lfItalic, 8);
        WCHAR face[LF_FACESIZE] = {};
        // One byte longer than the face name field, so a name that fills the field without a
        // terminator still ends in zero.
        char name[LF_FACESIZE + 1] = {};
        std::memcpy(name, lf.lfFaceName, LF_FACESIZE);
        MultiByteToWideChar(CP_UTF8, 0, name, -1, face, LF_FACESIZE - 1);
        face[LF_FACESIZE - 1] = 0;
        // The full array is written whatever the length of the name, because the field has a fixed
        // size; the rest is zeros.
        for (WCHAR c : face) out_.u16(c);
        end(at);
        (void)dc;
    }
    void emitSelect(int slot, int stockIndex) override
    {
        // Stock objects are named by index with the top bit set, so BLACK_PEN (7) becomes
        // 0x80000007 and slot is ignored.
        value(EMR_SELECTOBJECT,
              stockIndex >= 0 ? ENHMETA_STOCK_OBJECT | static_cast<uint32_t>(stockIndex) : static_cast<uint32_t>(slot));
    }
    void emitDelete(int slot) override { value(EMR_DELETEOBJECT, static_cast<uint32_t>(slot)); }
    bool stockByIndex() const override { return true; }
    bool hasMiter() const override { return true; }

private:
    // Starts a record with its size left at 0 and returns its offset for end. An offset stays good
    // when the buffer grows, where a pointer would not. Records cannot be nested, so nothing that
    // writes a record of its own may run before end.
    size_t begin(uint32_t type)
    {
        const size_t at = out_.size();
        out_.u32(type);
        out_.u32(0);
        return at;
    }
    void end(size_t at)
    {
        // Padding comes before the size is taken, because the size of an EMF record includes it
        // and has to be a multiple of four.
        out_.pad(4);
        out_.patch32(at + 4, static_cast<uint32_t>(out_.size() - at));
        ++records_;
    }
    // A record of type and size alone, 8 bytes long.
    void bare(uint32_t type) { end(begin(type)); }
    void value(uint32_t type, uint32_t v)
    {
        const size_t at = begin(type);
        out_.u32(v);
        end(at);
    }
    void point(uint32_t type, POINT p)
    {
        const size_t at = begin(type);
        out_.i32(p.x);
        out_.i32(p.y);
        end(at);
    }
    // The source transform of the blit records in the order eM11, eM12, eM21, eM22, eDx, eDy: the
    // identity matrix without an offset.
    void identityXform()
    {
        out_.f32(1);
        out_.f32(0);
        out_.f32(0);
        out_.f32(1);
        out_.f32(0);
        out_.f32(0);
    }
    // Device bounds of logical points, inclusive, grown by the pen for
    // stroked output; merged into the picture's bounds.
    RECT addBounds(Dc& dc, const POINT* pts, size_t n, bool stroke)
    {
        double l = 0, t = 0, r = 0, b = 0;
        for (size_t i = 0; i < n; ++i) {
            const QPointF d = dc.devPtF(pts[i].x, pts[i].y);
            const double X = d.x(), Y = d.y();
            // The first point sets all four sides; starting from the zeros would stretch the box
            // to the device origin.
            if (i == 0) {
                l = r = X;
                t = b = Y;
            } else {
                l = std::min(l, X);
                r = std::max(r, X);
                t = std::min(t, Y);
                b = std::max(b, Y);
            }
        }
        return addBox(dc, l, t, r, b, stroke);
    }
    RECT addBox(Dc& dc, double l, double t, double r, double b, bool stroke)
    {
        double grow = 0;
        // A null pen draws no outline, so nothing is added for it.
        if (stroke && dc.s.pen && dc.s.pen->dash() != PS_NULL) {
            Pen tmp;
            // Half the device pen's width plus one pixel to spare: width 5 adds 3.5, and width 0
            // counts as 1 and adds 1.5.
            grow = std::max(1, devicePen(dc, tmp).width) / 2.0 + 1;
        }
        // Rounds outward so that partly covered pixels are included: 10 to 20 with a growth of 1.5
        // becomes 8 to 22.
        const RECT box{roundCoord(std::floor(l - grow)), roundCoord(std::floor(t - grow)),
                       roundCoord(std::ceil(r + grow)), roundCoord(std::ceil(b + grow))};
        // Built from two corner points, so both corners lie inside, which is the inclusive form
        // finish writes.
        const QRect q(QPoint(box.left, box.top), QPoint(box.right, box.bottom));
        bounds_ = hasBounds_ ? bounds_.united(q) : q;
        hasBounds_ = true;
        return box;
    }

public:
    // The path to write on closing; empty for a picture kept in memory. Set before the recorder is
    // handed to the DC.
    std::string file;

private:
    Bytes out_;
    // The header, counted in the constructor, plus one for each call of end.
    uint32_t records_ = 0;
    QRect bounds_;
    bool hasBounds_ = false;
    // Both sides of devicePx_ are used as divisors, so they must not be zero; CreateEnhMetaFileA
    // raises them to at least 1.
    SIZE devicePx_, deviceMm_;
    RECT frame_{};
    bool frameGiven_ = false;
    std::u16string description_;
};

// The cast relies on DCs of this kind getting an EmfRecorder as their hook. The pointer belongs to
// the DC and must not outlive it; null means another kind of DC.
EmfRecorder* emfRecorderOf(const Dc& dc)
{
    return dc.dcKind == DcKind::EnhMetafile ? static_cast<EmfRecorder*>(dc.hook.get()) : nullptr;
}

} // namespace kvgdi::meta::emf

using namespace kvgdi;
using namespace kvgdi::meta;
using kvgdi::meta::emf::EmfRecorder;
using kvgdi::meta::emf::emfRecorderOf;
using kvgdi::meta::emf::kRefCaps;

KV_EXTERN_C
{
    KV_EXPORT HDC WINAPI CreateEnhMetaFileA(HDC ref, LPCSTR file, const RECT* frame, LPCSTR description)
    {
        // Set when no reference is given, and so also the sign that this call has a DC of its own
        // to delete.
        HDC screen = nullptr;
        if (ref) {
            if (!lookupDc(ref)) return nullptr;
        } else {
            screen = kvGdiCreateScreenDC();
            ref = screen;
        }
        std::map<int, int> caps;
        // Copied now, so the new DC can answer these queries later without the reference device.
        for (int index : kRefCaps) caps[index] = GetDeviceCaps(ref, index);
        if (screen) kvGdiDeleteSurfaceDC(screen);
        // At least 1, because the recorder divides by the pixel counts.
        const SIZE px{std::max(1, caps[HORZRES]), std::max(1, caps[VERTRES])};
        const SIZE mm{std::max(1, caps[HORZSIZE]), std::max(1, caps[VERTSIZE])};
        // "application\0picture\0\0": up to the double zero.
        std::u16string desc;
        if (description) {
            const char* p = description;
            // Takes at most two strings and stops early at an empty one. "app\0pic\0\0" becomes 3
            // + 1 + 3 + 1 units plus the closing zero, 9 in all.
            for (int part = 0; part < 2 && *p; ++part) {
                const size_t len = std::strlen(p);
                std::u16string w(len + 1, u'\0');
                const int n = MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(len),
                                                  reinterpret_cast<WCHAR*>(w.data()), static_cast<int>(len));
                // UTF-16 never needs more units than UTF-8 has bytes, so len is enough room. A
                // failed conversion leaves an empty part.
                w.resize(static_cast<size_t>(std::max(0, n)));
                desc += w;
                desc += u'\0';
                p += len + 1;
            }
            desc += u'\0';
        }
        HDC h = newDc(DcKind::EnhMetafile);
        DcPtr dc = lookupDc(h);
        dc->caps = caps;
        // The metafile has no surface to limit drawing, so the whole coordinate range counts as
        // its area.
        dc->virtualBounds = QRect(QPoint(-kCoordLimit, -kCoordLimit), QPoint(kCoordLimit, kCoordLimit));
        auto rec = std::make_unique<EmfRecorder>(px, mm, frame, desc);
        if (file) rec->file = file;
        dc->hook = std::move(rec);
        return h;
    }

    KV_EXPORT HENHMETAFILE WINAPI CloseEnhMetaFile(HDC hdc)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return nullptr;
        EmfRecorder* rec = emfRecorderOf(*dc);
        if (!rec) {
            setLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // The bytes and the path are taken out before DeleteDC, because the recorder belongs to
        // the DC.
        std::vector<uint8_t> bits = rec->finish();
        const std::string file = rec->file;
        DeleteDC(hdc);
        // By now the DC is gone, so when the file cannot be written the call returns null and the
        // recording is lost.
        if (!file.empty() && !writeFile(file.c_str(), bits)) {
            setLastError(ERROR_CAN_NOT_COMPLETE);
            return nullptr;
        }
        return newEmf(std::move(bits));
    }

    KV_EXPORT BOOL WINAPI DeleteEnhMetaFile(HENHMETAFILE emf)
    {
        // A handle that is not an enhanced metafile is refused here, so this call cannot delete
        // some other object.
        if (!emfOf(emf)) return FALSE;
        return deleteObject(emf, false) ? TRUE : FALSE;
    }

    KV_EXPORT UINT WINAPI GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, LPBYTE data)
    {
        return copyBits(emfOf(emf), size, data);
    }

    KV_EXPORT HENHMETAFILE WINAPI SetEnhMetaFileBits(UINT size, const BYTE* data)
    {
        // The reader decides whether the bytes are an EMF; anything else, Windows metafiles
        // included, gives ERROR_INVALID_DATA.
        kvmeta::Reader r(data, size);
        if (r.format() != kvmeta::Reader::Format::Emf) {
            setLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        // Copies the range the reader reports, not the size passed in, and the new handle does not
        // depend on the caller's buffer.
        return newEmf(std::vector<uint8_t>(r.bits(), r.bits() + r.size()));
    }

    KV_EXPORT UINT WINAPI GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, LPENHMETAHEADER header)
    {
        // Holding the shared pointer keeps the bytes alive while the reader works on them.
        MetaFilePtr m = emfOf(emf);
        if (!m) return 0;
        kvmeta::Reader r(m->bits.data(), m->bits.size());
        if (!r.valid()) return 0;
        // The header record can be longer than the structure because of the description, or
        // shorter in files with the early 88-byte header; the smaller size counts.
        const UINT full = std::min<UINT>(static_cast<UINT>(sizeof(ENHMETAHEADER)), r.emfHeader().nSize);
        if (!header) return full;
        // A buffer that is too small gets the leading part of the header, and the return value
        // says how many bytes that was.
        const UINT n = std::min(size, full);
        std::memcpy(header, &r.emfHeader(), n);
        return n;
    }

    KV_EXPORT HENHMETAFILE WINAPI CopyEnhMetaFileA(HENHMETAFILE emf, LPCSTR file)
    {
        MetaFilePtr m = emfOf(emf);
        if (!m) return nullptr;
        // The file comes first: if writing fails, no new handle is made. Without a file name the
        // call makes a copy in memory.
        if (file && !writeFile(file, m->bits)) {
            setLastError(ERROR_CAN_NOT_COMPLETE);
            return nullptr;
        }
        return newEmf(m->bits);
    }

    KV_EXPORT HENHMETAFILE WINAPI GetEnhMetaFileA(LPCSTR file)
    {
        std::vector<uint8_t> bytes;
        if (!file || !readFile(file, bytes)) {
            setLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        // Goes through SetEnhMetaFileBits, so bytes from a file pass the same format check as
        // bytes from memory. The size is capped to what a UINT can hold.
        return SetEnhMetaFileBits(static_cast<UINT>(std::min<size_t>(bytes.size(), UINT32_MAX)), bytes.data());
    }
}
