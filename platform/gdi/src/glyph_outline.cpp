// GetGlyphOutlineA: glyph metrics, native outlines (polygon headers with line
// and quadratic records), cubic outlines, and 1-bit and grey bitmaps.
#include "dc_state.h"
#include "gdi_handles.h"
#include "text_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace kvgdi;
using namespace kvgdi::text;

namespace kvgdi::text {

namespace {
// FreeType leaves out the on-curve point between two neighbouring conic controls, and this works
// it out. The halves survive because the coordinates are doubles.
OutlinePt mid(OutlinePt a, OutlinePt b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}
} // namespace

// Each entry of o.contours is the index of a contour's last point, so a contour runs from first to
// last inclusive. The result gives a start point and segments that each begin where the one before
// ended; the closing line is left implicit.
std::vector<OutlineContour> contoursOf(const Outline& o)
{
    std::vector<OutlineContour> out;
    int first = 0;
    for (short last : o.contours) {
        const int n = last - first + 1;
        if (n <= 0) {
            first = last + 1;
            continue;
        }
        auto pt = [&](int i) {
            return OutlinePt{static_cast<double>(o.points[first + i].x), static_cast<double>(o.points[first + i].y)};
        };
        // The macro keeps the two low bits, which hold the point type; the other tag bits carry
        // unrelated flags and would spoil the comparisons below.
        auto tag = [&](int i) { return FT_CURVE_TAG(o.tags[first + i]); };
        // Start at the first on-curve point, or (all controls) at the middle
        // of the last and the first control. The points follow in order and
        // the walk ends at the start again.
        int s = -1;
        for (int i = 0; i < n && s < 0; ++i)
            if (tag(i) == FT_CURVE_TAG_ON) s = i;
        struct P {
            OutlinePt p;
            int tag;
        };
        std::vector<P> walk;
        OutlinePt startPt;
        if (s >= 0) {
            startPt = pt(s);
            // The index wraps round the contour: with n = 4 and s = 2 the walk visits points 3, 0
            // and 1, and the start is appended below.
            for (int i = 1; i < n; ++i) walk.push_back({pt((s + i) % n), tag((s + i) % n)});
        } else {
            startPt = mid(pt(n - 1), pt(0));
            for (int i = 0; i < n; ++i) walk.push_back({pt(i), tag(i)});
        }
        // This on-curve end marker guarantees that a conic control has a following entry, so
        // walk[j + 1] below stays in range.
        walk.push_back({startPt, FT_CURVE_TAG_ON});
        std::vector<OutlineSegment> segs;
        for (size_t j = 0; j < walk.size();) {
            const P& p = walk[j];
            if (p.tag == FT_CURVE_TAG_ON) {
                segs.push_back({1, {}, {}, p.p});
                ++j;
            } else if (p.tag == FT_CURVE_TAG_CONIC) {
                const P& next = walk[j + 1]; // the walk ends on-curve
                if (next.tag == FT_CURVE_TAG_ON) {
                    segs.push_back({2, p.p, {}, next.p});
                    j += 2;
                } else {
                    // Only the first control is used up; the second opens the next segment.
                    // Controls (0, 0) and (10, 20) meet at the implied point (5, 10).
                    segs.push_back({2, p.p, {}, mid(p.p, next.p)});
                    ++j;
                }
            } else if (j + 2 < walk.size()) {
                // A cubic takes three entries: two controls and its end point. The size test fails
                // when a lone control stands just before the end marker, since j + 2 then equals
                // the size.
                segs.push_back({3, p.p, walk[j + 1].p, walk[j + 2].p});
                j += 3;
            } else { // a malformed cubic run: close with a line
                segs.push_back({1, {}, {}, startPt});
                break;
            }
        }
        // The polygon closes itself with a line back to the start.
        if (!segs.empty() && segs.back().kind == 1 && segs.back().end.x == startPt.x && segs.back().end.y == startPt.y)
            segs.pop_back();
        // A contour of a single on-curve point loses its only line above and arrives here with no
        // segments; records() skips such contours.
        out.push_back({startPt, std::move(segs)});
        first = last + 1;
    }
    return out;
}

} // namespace kvgdi::text

namespace {

using Pt = OutlinePt;
using Segment = OutlineSegment;

// Cubic segments become quadratic ones for the native format, which has no
// cubic records. A single quadratic with control (3 (c1 + c2) - (p0 + p3)) / 4
// stays within sqrt(3) / 36 x |p3 - 3 c2 + 3 c1 - p0| of the cubic; splitting
// the cubic into n pieces of equal parameter length divides that third
// difference by n^3, so n is the smallest count that keeps every piece within
// 1/16 pixel. The pieces join at points of the cubic, so the outline stays
// continuous and every join is on it.
void cubicToQuadratics(Pt p0, Pt c1, Pt c2, Pt p3, std::vector<Segment>& out)
{
    constexpr double kTolerance = 65536.0 / 16; // 1/16 pixel in 16.16
    const double dx = p3.x - 3 * c2.x + 3 * c1.x - p0.x, dy = p3.y - 3 * c2.y + 3 * c1.y - p0.y;
    const double err = std::sqrt(3.0) / 36.0 * std::hypot(dx, dy);
    // An error of one pixel is 16 times the tolerance, whose cube root is about 2.52, so n becomes
    // 3. Three pieces leave 1/27 pixel each, whereas two would leave 1/8.
    int n = static_cast<int>(std::ceil(std::cbrt(err / kTolerance)));
    // A cubic that is really a quadratic has no error and gives 0, which must become one piece.
    // The upper limit bounds the output, so for errors above 16384 pixels the tolerance no longer
    // holds.
    n = std::clamp(n, 1, 64);
    // Power basis: B(t) = a t^3 + b t^2 + c t + p0.
    const Pt c{3 * (c1.x - p0.x), 3 * (c1.y - p0.y)};
    const Pt b{3 * (c2.x - 2 * c1.x + p0.x), 3 * (c2.y - 2 * c1.y + p0.y)};
    const Pt a{p3.x - 3 * c2.x + 3 * c1.x - p0.x, p3.y - 3 * c2.y + 3 * c1.y - p0.y};
    auto at = [&](double t) {
        return Pt{((a.x * t + b.x) * t + c.x) * t + p0.x, ((a.y * t + b.y) * t + c.y) * t + p0.y};
    };
    // The derivative of the power basis, 3 a t^2 + 2 b t + c, taken with respect to the whole
    // cubic's t.
    auto slope = [&](double t) { return Pt{(3 * a.x * t + 2 * b.x) * t + c.x, (3 * a.y * t + 2 * b.y) * t + c.y}; };
    Pt q0 = p0;
    for (int k = 1; k <= n; ++k) {
        const double t0 = static_cast<double>(k - 1) / n, t1 = static_cast<double>(k) / n, h = t1 - t0;
        // The last piece ends on p3 itself rather than on a computed value, so rounding can't open
        // a gap before the next segment.
        const Pt q3 = k == n ? p3 : at(t1);
        const Pt d0 = slope(t0), d1 = slope(t1);
        // A Bezier piece leaves its start with a slope of three times the distance to its first
        // control, and h scales the slope from the whole curve to the piece. That yields the
        // piece's own cubic controls s1 and s2.
        const Pt s1{q0.x + h / 3 * d0.x, q0.y + h / 3 * d0.y};
        const Pt s2{q3.x - h / 3 * d1.x, q3.y - h / 3 * d1.y};
        // With q0 (0, 0), s1 (2, 4), s2 (4, 4) and q3 (6, 0) the control is (3, 6), which here
        // reproduces the cubic exactly.
        const Pt q{(3 * (s1.x + s2.x) - (q0.x + q3.x)) / 4, (3 * (s1.y + s2.y) - (q0.y + q3.y)) / 4};
        out.push_back({2, q, {}, q3});
        q0 = q3;
    }
}

// Takes 16.16 values held as doubles, rounds them and limits them to 32 bits before splitting. The
// whole part rounds down and the fraction is always added: -0.5 pixel is -32768, stored as value
// -1 and fract 0x8000.
POINTFX fx(Pt p)
{
    auto one = [](double v) {
        const int64_t i = std::clamp<int64_t>(std::llround(v), INT32_MIN, INT32_MAX);
        const auto u = static_cast<uint32_t>(static_cast<int32_t>(i));
        return FIXED{static_cast<WORD>(u & 0xFFFF), static_cast<SHORT>(static_cast<int32_t>(i) >> 16)};
    };
    return POINTFX{one(p.x), one(p.y)};
}

// Builds the polygon stream in one growing buffer. Sizes and counts aren't known in advance, so
// they are written as zero and patched later through offsets, which stay valid when the vector
// reallocates. Calls must go polygon(), record(), point(), because point() patches the record that
// is open.
class Writer {
public:
    void polygon(Pt start)
    {
        // The previous polygon's size must be patched before head_ moves to the new header.
        close();
        head_ = buf_.size();
        TTPOLYGONHEADER h{};
        h.dwType = TT_POLYGON_TYPE;
        h.pfxStart = fx(start);
        put(&h, sizeof h);
    }
    // Opens a record of a type unless the last one has it and may go on.
    void record(WORD type, bool mayJoin)
    {
        // A joined record just gains more points, so a run of lines shares one header.
        if (curve_ != SIZE_MAX && type_ == type && mayJoin) return;
        curve_ = buf_.size();
        type_ = type;
        const WORD head[2] = {type, 0};
        put(head, sizeof head);
    }
    void point(Pt p)
    {
        const POINTFX f = fx(p);
        put(&f, sizeof f);
        WORD count;
        // The point count sits two bytes into the record, after the type. It is copied in and out
        // because a byte buffer promises no alignment for a WORD.
        std::memcpy(&count, buf_.data() + curve_ + 2, 2);
        ++count;
        std::memcpy(buf_.data() + curve_ + 2, &count, 2);
    }
    void close()
    {
        if (head_ == SIZE_MAX) return;
        // The size covers the header and its records. A triangle takes 36 bytes: 16 for the
        // header, 4 for the line record's head and 16 for two points, the third side being
        // implied.
        const DWORD cb = static_cast<DWORD>(buf_.size() - head_);
        std::memcpy(buf_.data() + head_, &cb, 4);
        head_ = SIZE_MAX;
        // Forgetting the record too keeps the next polygon's first line from joining a record of
        // this one.
        curve_ = SIZE_MAX;
    }
    std::vector<uint8_t>& bytes()
    {
        close();
        return buf_;
    }

private:
    void put(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        buf_.insert(buf_.end(), b, b + n);
    }
    std::vector<uint8_t> buf_;
    // Offsets of the open polygon header and the open record; SIZE_MAX means that none is open.
    size_t head_ = SIZE_MAX, curve_ = SIZE_MAX;
    WORD type_ = 0;
};

// GGO_NATIVE (cubic = false): lines and quadratic records; GGO_BEZIER: lines
// and cubic records.
std::vector<uint8_t> records(const Outline& o, bool cubic)
{
    Writer w;
    for (auto& [start, segs] : contoursOf(o)) {
        if (segs.empty()) continue;
        w.polygon(start);
        // Segments don't store their start, so cur carries it along for the cubic conversions
        // below.
        Pt cur = start;
        for (const Segment& s : segs) {
            if (s.kind == 1) {
                w.record(TT_PRIM_LINE, true);
                w.point(s.end);
            } else if (!cubic) {
                if (s.kind == 2) {
                    // Each quadratic run is its own record: the format implies
                    // on-curve points only between controls.
                    w.record(TT_PRIM_QSPLINE, false);
                    w.point(s.c1);
                    w.point(s.end);
                } else {
                    std::vector<Segment> quads;
                    cubicToQuadratics(cur, s.c1, s.c2, s.end, quads);
                    for (const Segment& q : quads) {
                        w.record(TT_PRIM_QSPLINE, false);
                        w.point(q.c1);
                        w.point(q.end);
                    }
                }
            } else {
                Pt c1 = s.c1, c2 = s.c2;
                if (s.kind == 2) {
                    // Raising a quadratic to a cubic is exact: each control lies two thirds of the
                    // way from an end point to the quadratic's control. On one axis, 0, 3, 6
                    // becomes 0, 2, 4, 6.
                    c1 = {cur.x + 2.0 / 3 * (s.c1.x - cur.x), cur.y + 2.0 / 3 * (s.c1.y - cur.y)};
                    c2 = {s.end.x + 2.0 / 3 * (s.c1.x - s.end.x), s.end.y + 2.0 / 3 * (s.c1.y - s.end.y)};
                }
                w.record(TT_PRIM_CSPLINE, true);
                w.point(c1);
                w.point(c2);
                w.point(s.end);
            }
            cur = s.end;
        }
    }
    return w.bytes();
}

// The reverse of fx(): value is signed and fract is added to it, so value -1 with fract 0x8000 is
// -0.5.
double fixedValue(FIXED f)
{
    return f.value + f.fract / 65536.0;
}

// The metrics and the outline or bitmap of a glyph of a realized font, as
// GetGlyphOutlineA gives them (under engineMutex).
DWORD glyphOutline(Realized& f, unsigned glyph, UINT format, LPGLYPHMETRICS gm, DWORD size, LPVOID buffer,
                   const MAT2* matrix)
{
    // The two flags only modify a request, so they are removed before the format is compared.
    const UINT kind = format & ~static_cast<UINT>(GGO_GLYPH_INDEX | GGO_UNHINTED);
    // With GGO_GLYPH_INDEX the index comes straight from the caller, so it is checked before the
    // face is asked for an outline.
    if (glyph >= f.face->glyphCount()) {
        setLastError(ERROR_INVALID_PARAMETER);
        return GDI_ERROR;
    }
    const double m[4] = {fixedValue(matrix->eM11), fixedValue(matrix->eM12), fixedValue(matrix->eM21),
                         fixedValue(matrix->eM22)};
    Outline o = f.outline(glyph, true, m);

    // The advance turned with the glyph.
    const double adv = f.advanceOfGlyph(glyph);
    const double ax = adv * std::cos(f.angle), ay = adv * std::sin(f.angle);
    GLYPHMETRICS out{};
    // The same matrix convention applies to both axes: x takes eM11 and eM21, y takes eM12 and
    // eM22.
    out.gmCellIncX = static_cast<SHORT>(std::lround(m[0] * ax + m[2] * ay));
    out.gmCellIncY = static_cast<SHORT>(std::lround(m[1] * ax + m[3] * ay));
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const bool inked = outlineBounds(o, &x0, &y0, &x1, &y1);
    int left = 0, bottom = 0, top = 0, right = 0;
    if (inked) {
        // The box grows outward to whole pixels, so ink from 0.3 to 5.2 spans 0 to 6. Ink without
        // width or height still gets one pixel.
        left = static_cast<int>(std::floor(x0));
        bottom = static_cast<int>(std::floor(y0));
        right = std::max(left + 1, static_cast<int>(std::ceil(x1)));
        top = std::max(bottom + 1, static_cast<int>(std::ceil(y1)));
        out.gmBlackBoxX = static_cast<UINT>(right - left);
        out.gmBlackBoxY = static_cast<UINT>(top - bottom);
        out.gmptGlyphOrigin = POINT{left, top};
    } else {
        out.gmBlackBoxX = out.gmBlackBoxY = 1;
        out.gmptGlyphOrigin = POINT{0, 0};
    }
    *gm = out;

    // The metrics are already stored at this point, so the caller has them even when the format or
    // the buffer size is refused below.
    switch (kind) {
    case GGO_METRICS: return 1;
    case GGO_NATIVE:
    case GGO_BEZIER: {
        if (!inked) return 0;
        const std::vector<uint8_t> data = records(o, kind == GGO_BEZIER);
        const DWORD need = static_cast<DWORD>(data.size());
        if (!buffer || !size) return need;
        if (size < need) {
            setLastError(ERROR_INSUFFICIENT_BUFFER);
            return GDI_ERROR;
        }
        std::memcpy(buffer, data.data(), need);
        return need;
    }
    case GGO_BITMAP:
    case GGO_GRAY2_BITMAP:
    case GGO_GRAY4_BITMAP:
    case GGO_GRAY8_BITMAP: {
        if (!inked) return 0;
        const UINT w = out.gmBlackBoxX, h = out.gmBlackBoxY;
        // The limit also keeps stride * h within a DWORD, at most 16384 * 16384 = 268435456.
        if (w > 16384 || h > 16384) {
            setLastError(ERROR_NOT_ENOUGH_MEMORY);
            return GDI_ERROR;
        }
        // Rows are padded to four bytes: 33 one-bit pixels take 8 bytes, and so do 5 grey ones.
        const DWORD stride = kind == GGO_BITMAP ? ((w + 31) / 32) * 4 : ((w + 3) / 4) * 4;
        const DWORD need = stride * h;
        if (!buffer || !size) return need;
        if (size < need) {
            setLastError(ERROR_INSUFFICIENT_BUFFER);
            return GDI_ERROR;
        }
        // Coverage in 256 levels, then in the format's levels.
        std::vector<unsigned char> cov(static_cast<size_t>(w) * h, 0);
        // Turns 16.16 into the 26.6 units FreeType renders and moves the box's lower left corner
        // to the origin. With left = 3, x = 3.5 pixels becomes 224 and then 32, half a pixel. The
        // bounds were taken earlier, so changing the points here is harmless to them.
        for (FT_Vector& p : o.points) {
            p.x = (p.x >> 10) - static_cast<FT_Pos>(left) * 64;
            p.y = (p.y >> 10) - static_cast<FT_Pos>(bottom) * 64;
        }
        FT_Bitmap bm{};
        bm.rows = h;
        bm.width = w;
        // A positive pitch makes FreeType store the top row first, the order in which the loop
        // below reads it.
        bm.pitch = static_cast<int>(w);
        bm.buffer = cov.data();
        bm.num_grays = 256;
        bm.pixel_mode = FT_PIXEL_MODE_GRAY;
        FT_Outline v = o.view();
        FT_Outline_Get_Bitmap(library(), &v, &bm);
        auto* dst = static_cast<uint8_t*>(buffer);
        // The one-bit case only sets bits, and the loop never writes the row padding, so both rely
        // on this clearing.
        std::memset(dst, 0, need);
        // This is the highest value rather than the number of values: GGO_GRAY8_BITMAP runs from 0
        // to 64.
        const int levels = kind == GGO_GRAY2_BITMAP ? 4 : kind == GGO_GRAY4_BITMAP ? 16 : 64;
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x) {
                const int c = cov[static_cast<size_t>(y) * w + x];
                if (kind == GGO_BITMAP) {
                    // The leftmost pixel is the highest bit, so x = 10 sets 0x20 in the row's
                    // second byte.
                    if (c >= 128) dst[y * stride + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
                } else {
                    // Adding 127 rounds to the nearest level: with 4 levels, coverage 128 gives
                    // 639 / 255 = 2, and 255 gives 4.
                    dst[y * stride + x] = static_cast<uint8_t>((c * levels + 127) / 255);
                }
            }
        return need;
    }
    default: setLastError(ERROR_INVALID_PARAMETER); return GDI_ERROR;
    }
}

} // namespace

KV_EXTERN_C
{
    KV_EXPORT DWORD WINAPI GetGlyphOutlineA(HDC hdc, UINT ch, UINT format, LPGLYPHMETRICS gm, DWORD size, LPVOID buffer,
                                            const MAT2* matrix)
    {
        if (!gm || !matrix) {
            setLastError(ERROR_INVALID_PARAMETER);
            return GDI_ERROR;
        }
        DcPtr dc = lookupDc(hdc);
        if (!dc) return GDI_ERROR;
        RealizedPtr font = fontOf(*dc);
        // The mutex isn't recursive, so nothing called from here to the return may lock it again.
        std::lock_guard<std::mutex> g(engineMutex());
        Realized& f = *font;
        if (!f.face) return GDI_ERROR;
        // A character code goes through the font's code page to a character and then to a glyph;
        // an index is used as it stands.
        const unsigned glyph = (format & GGO_GLYPH_INDEX) ? ch : f.glyphOf(f.cp->ofCode(ch));
        return glyphOutline(f, glyph, format, gm, size, buffer, matrix);
    }

    KV_EXPORT DWORD WINAPI GetGlyphOutlineW(HDC hdc, UINT ch, UINT format, LPGLYPHMETRICS gm, DWORD size, LPVOID buffer,
                                            const MAT2* matrix)
    {
        if (!gm || !matrix) {
            setLastError(ERROR_INVALID_PARAMETER);
            return GDI_ERROR;
        }
        DcPtr dc = lookupDc(hdc);
        if (!dc) return GDI_ERROR;
        RealizedPtr font = fontOf(*dc);
        // A glyph index has meaning only within its own font, so the font may change for
        // characters alone. This comes before the lock, and f must refer to the font finally
        // chosen.
        if (!(format & GGO_GLYPH_INDEX)) font = fontForChar(font, static_cast<char32_t>(ch));
        std::lock_guard<std::mutex> g(engineMutex());
        Realized& f = *font;
        if (!f.face) return GDI_ERROR;
        const unsigned glyph = (format & GGO_GLYPH_INDEX) ? ch : f.glyphOf(static_cast<char32_t>(ch));
        return glyphOutline(f, glyph, format, gm, size, buffer, matrix);
    }
}
