// Block transfers over pixels, a row at a time: the source row in the
// destination's layout (read in place when the layouts agree, else converted
// once per source row), the pattern row made once per pattern row, and the
// code's own kernel over the three a word at a time.
#include "blit.h"
#include "blit_rows.h"
#include "halftone.h"
#include "pixel_convert.h"
#include "raster_ops.h"
#include "rop_rows.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

namespace kvgdi {
namespace {

// The destination pixels along one axis that have a source pixel,
// [from, to] (none when from > to): source pixel k + offset of pixel k when
// plain, else map[k - from].
struct Axis {
    int from = 0, to = -1;
    bool plain = true;
    int64_t offset = 0;
    std::vector<int> map;
    bool empty() const { return from > to; }
    int at(int k) const { return plain ? static_cast<int>(k + offset) : map[static_cast<size_t>(k - from)]; }
};

// Pixels lo..hi of a destination of extent n from d0, over the source's
// extent m from s0 in a source of `limit` pixels: the nearest source pixel,
// (2k + 1) m / 2n for pixel k of the extent, stepped without dividing.
Axis axisOf(int lo, int hi, int64_t d0, int64_t n, int64_t s0, int64_t m, bool mirror, int limit)
{
    Axis a;
    if (n == m && !mirror) {
        a.offset = s0 - d0;
        a.from = static_cast<int>(std::max<int64_t>(lo, -a.offset));
        a.to = static_cast<int>(std::min<int64_t>(hi, limit - 1 - a.offset));
        return a;
    }
    a.plain = false;
    const int64_t den = 2 * n, stepQ = 2 * m / den, stepR = 2 * m % den;
    const __int128 num = (2 * static_cast<__int128>(lo - d0) + 1) * m;
    int64_t q = static_cast<int64_t>(num / den), rem = static_cast<int64_t>(num % den);
    a.map.reserve(static_cast<size_t>(hi - lo + 1));
    for (int X = lo; X <= hi; ++X) {
        // The source pixels run one way, so those inside the source are one run.
        const int64_t c = s0 + (mirror ? m - 1 - q : q);
        if (c >= 0 && c < limit) {
            if (a.map.empty()) a.from = X;
            a.to = X;
            a.map.push_back(static_cast<int>(c));
        }
        q += stepQ;
        rem += stepR;
        if (rem >= den) {
            ++q;
            rem -= den;
        }
    }
    return a;
}

// The memory a view's rows lie in.
std::pair<const uint8_t*, const uint8_t*> memoryOf(const Pixels& p)
{
    const uint8_t* a = p.row(0);
    const uint8_t* b = p.row(p.h - 1);
    return {std::min(a, b), std::max(a, b) + (p.stride < 0 ? -p.stride : p.stride)};
}

} // namespace

void blitPixels(const Target& t, const Pixels* src, const BlitColours& colours, const Ink& pattern, const BlitRect& r,
                uint8_t code)
{
    const bool useSrc = rop3UsesSource(code), usePat = rop3UsesPattern(code);
    int64_t x = r.x, y = r.y, w = r.w, h = r.h, sx = r.sx, sy = r.sy, sw = r.sw, sh = r.sh;
    bool mirrorX = false, mirrorY = false;
    if (w < 0) {
        x += w;
        w = -w;
        mirrorX = !mirrorX;
    }
    if (h < 0) {
        y += h;
        h = -h;
        mirrorY = !mirrorY;
    }
    if (sw < 0) {
        sx += sw;
        sw = -sw;
        mirrorX = !mirrorX;
    }
    if (sh < 0) {
        sy += sh;
        sh = -sh;
        mirrorY = !mirrorY;
    }
    if (w == 0 || h == 0 || (useSrc && (sw == 0 || sh == 0))) return;
    const int64_t left = std::max<int64_t>(x, t.bounds.left()), top = std::max<int64_t>(y, t.bounds.top());
    const int64_t right = std::min<int64_t>(x + w - 1, t.bounds.right()),
                  bottom = std::min<int64_t>(y + h - 1, t.bounds.bottom());
    if (left > right || top > bottom) return;
    const QRect dr(QPoint(static_cast<int>(left), static_cast<int>(top)),
                   QPoint(static_cast<int>(right), static_cast<int>(bottom)));
    const Pixels& dp = t.px;
    const int bpp = dp.bpp;

    // The pixels with a source pixel; without a source, all of them.
    Axis ax, ay;
    if (useSrc) {
        ax = axisOf(dr.left(), dr.right(), x, w, sx, sw, mirrorX, src->w);
        ay = axisOf(dr.top(), dr.bottom(), y, h, sy, sh, mirrorY, src->h);
        if (ax.empty() || ay.empty()) return;
    } else {
        ax.from = dr.left();
        ax.to = dr.right();
        ay.from = dr.top();
        ay.to = dr.bottom();
    }

    // What a written pixel keeps of the result and what it gets besides, as
    // words of whole pixels: 32-bit pixels their value mask and alpha, 16-bit
    // ones their mask; the other depths are all value.
    const uint32_t mask = dp.valueMask();
    uint32_t m32 = ~0u, a32 = 0;
    uint64_t m64 = ~uint64_t(0), a64 = 0;
    if (bpp == 32) {
        m32 = mask;
        a32 = dp.alpha;
        m64 = m32 * 0x100000001ull;
        a64 = a32 * 0x100000001ull;
    } else if (bpp == 16) {
        m32 = mask & 0xFFFF;
        m64 = m32 * 0x0001000100010001ull;
    }
    // Operand rows begin at the byte of the first pixel: x0 is that byte's first pixel.
    const int x0 = bpp >= 8 ? dr.left() : static_cast<int>(byteOfPixel(dr.left(), bpp) * 8 / bpp);
    const size_t base = byteOfPixel(x0, bpp);
    const size_t rowBytes = (static_cast<size_t>(dr.right() + 1 - x0) * bpp + 7) / 8;
    std::optional<PatternRows> patterns;
    if (usePat) patterns.emplace(pattern, bpp, x0, dr.right() + 1);

    // The source: read in place (same layout, whole bytes in step), written
    // straight into the destination (a plain copy), or converted into a row
    // of the destination's layout first.
    enum class Mode { InPlace, Straight, Buffered };
    Mode mode = Mode::Buffered;
    std::optional<PixelConverter> conv;
    bool halftone = false, bottomUp = false, ordered = false;
    std::vector<uint32_t> values, halftoned;
    std::vector<uint8_t> snapshot, sbuf;
    Pixels sv;
    int rowBase = 0;
    if (useSrc) {
        conv.emplace(*src, dp, colours.srcBk, colours.text, colours.bk,
                     static_cast<size_t>(ax.to - ax.from + 1) * static_cast<size_t>(ay.to - ay.from + 1));
        values.resize(static_cast<size_t>(dr.width()));
        sv = *src;
        // HALFTONE smooths a stretched colour picture; monochrome bitmaps
        // keep their text and background colour rules. The filter reads the
        // whole source before anything is written.
        halftone = colours.stretchMode == HALFTONE && (w != sw || h != sh) && !src->monoDdb && !dp.monoDdb;
        bool sameRow = false;
        if (halftone) {
            const size_t cols = static_cast<size_t>(dr.width());
            halftoned.assign(cols * dr.height(), 0);
            for (int Y = ay.from; Y <= ay.to; ++Y) {
                uint32_t* v = halftoned.data() + static_cast<size_t>(Y - dr.top()) * cols + (ax.from - dr.left());
                const int n = ax.to - ax.from + 1;
                readValues(*src, src->row(ay.at(Y)), ax.plain ? static_cast<int>(ax.from + ax.offset) : 0,
                           ax.plain ? nullptr : ax.map.data(), n, v);
                conv->convert(v, static_cast<size_t>(n));
            }
            halftoneValues(*src, dp, dr, x, y, w, h, sx, sy, sw, sh, mirrorX, mirrorY, halftoned);
        } else {
            const auto [sLo, sHi] = memoryOf(*src);
            const auto [dLo, dHi] = memoryOf(dp);
            if (sLo < dHi && dLo < sHi) {
                if (src->row0 == dp.row0 && src->stride == dp.stride && src->bpp == bpp && ay.plain) {
                    // The same rows: taken in the order that reads each source
                    // row before it is written; within a row through a buffer.
                    bottomUp = ay.offset < 0;
                    sameRow = ay.offset == 0;
                    ordered = !sameRow;
                } else {
                    // Anything else reads a copy of the rows it needs.
                    const int lo = std::min(ay.at(ay.from), ay.at(ay.to)), hi = std::max(ay.at(ay.from), ay.at(ay.to));
                    const size_t bytes = (static_cast<size_t>(src->w) * src->bpp + 7) / 8;
                    snapshot.resize(bytes * static_cast<size_t>(hi - lo + 1));
                    for (int k = lo; k <= hi; ++k)
                        std::memcpy(snapshot.data() + bytes * static_cast<size_t>(k - lo), src->row(k), bytes);
                    sv.row0 = snapshot.data();
                    sv.stride = static_cast<ptrdiff_t>(bytes);
                    sv.h = hi - lo + 1;
                    rowBase = lo;
                }
            }
        }
        const bool inPlace = !halftone && !sameRow && conv->identity() && src->bpp == bpp && ax.plain &&
                             (bpp >= 8 || (ax.offset * bpp) % 8 == 0);
        if (inPlace)
            mode = Mode::InPlace;
        else if (code == 0xCC && bpp >= 8 && !sameRow)
            mode = Mode::Straight;
        if (mode == Mode::Buffered) sbuf.resize(rowBytes);
    }

    // The source of destination pixels [a, b) of row Y (source row sr) in
    // the destination's layout at out, pixel a at pixel `first` of out.
    auto produce = [&](int Y, int sr, int nextSr, int a, int b, uint8_t* out, int first, uint32_t m, uint32_t al) {
        const int n = b - a;
        if (halftone) {
            const uint32_t* v = halftoned.data() + static_cast<size_t>(Y - dr.top()) * dr.width() + (a - dr.left());
            storeValues(bpp, v, n, out, first, m, al);
            return;
        }
        const uint8_t* row = sv.row(sr - rowBase);
        const int c0 = ax.plain ? static_cast<int>(a + ax.offset) : 0;
        const int* cols = ax.plain ? nullptr : ax.map.data() + (a - ax.from);
        if (bpp >= 8 && conv->identity()) {
            uint8_t* o = out + byteOfPixel(first, bpp);
            if (src->bpp == bpp) return copyPixels(bpp, row, c0, cols, n, o, m, al);
            if (src->bpp == 24 && bpp == 32) {
                const ptrdiff_t ahead = nextSr == INT_MIN ? 0 : (static_cast<ptrdiff_t>(nextSr) - sr) * sv.stride;
                return expand24To32(row, c0, cols, n, o, m, al, std::min<ptrdiff_t>(0, ahead));
            }
            if (src->bpp == 32 && bpp == 24) return shrink32To24(row, c0, cols, n, o);
        }
        readValues(sv, row, c0, cols, n, values.data());
        conv->convert(values.data(), static_cast<size_t>(n));
        storeValues(bpp, values.data(), n, out, first, m, al);
    };

    const RopRow kernel = ropRow(code);
    const size_t wrap = usePat ? patterns->wrap() : ~size_t(0);
    // The kernel over the bytes of pixels [a, b); in depths of several pixels
    // a byte, the pixels outside them in the first and last bytes stay.
    auto apply = [&](uint8_t* d, const uint8_t* s, const uint8_t* p, int a, int b, RopAhead ahead) {
        const size_t n = (static_cast<size_t>(b) * bpp + 7) / 8 - byteOfPixel(a, bpp);
        if (bpp >= 8) return kernel(d, s, p, n, wrap, m64, a64, ahead);
        const int perByte = 8 / bpp;
        const uint8_t inFirst = static_cast<uint8_t>(0xFFu >> ((a % perByte) * bpp));
        const uint8_t inLast = b % perByte ? static_cast<uint8_t>(~(0xFFu >> ((b % perByte) * bpp))) : 0xFF;
        const uint8_t first = d[0], last = d[n - 1];
        kernel(d, s, p, n, wrap, m64, a64, ahead);
        if (n == 1) {
            const uint8_t in = inFirst & inLast;
            d[0] = static_cast<uint8_t>((first & ~in) | (d[0] & in));
        } else {
            d[0] = static_cast<uint8_t>((first & ~inFirst) | (d[0] & inFirst));
            d[n - 1] = static_cast<uint8_t>((last & ~inLast) | (d[n - 1] & inLast));
        }
    };

    // Rows in any order come up the destination's memory: the processor
    // looks ahead up the memory, not down.
    if (!ordered) bottomUp = dp.stride < 0;
    int lastRow = INT_MIN; // the source row the buffer holds
    const int rows = ay.to - ay.from + 1;
    for (int i = 0; i < rows; ++i) {
        const int Y = bottomUp ? ay.to - i : ay.from + i, next = bottomUp ? Y - 1 : Y + 1;
        const int sr = useSrc ? ay.at(Y) : 0;
        const int nextSr = useSrc && i + 1 < rows ? ay.at(next) : INT_MIN;
        uint8_t* drow = dp.row(Y);
        // The next rows asked for on the way where they lie lower in memory.
        RopAhead ahead;
        if (i + 1 < rows) {
            ahead.d = std::min<ptrdiff_t>(0, (next - Y) * dp.stride);
            if (useSrc && mode == Mode::InPlace)
                ahead.s = std::min<ptrdiff_t>(0, (static_cast<ptrdiff_t>(nextSr) - sr) * sv.stride);
        }
        const uint8_t* prow = usePat ? patterns->row(Y) : nullptr;
        const uint8_t* srow = nullptr;
        if (useSrc && mode == Mode::InPlace) {
            srow = sv.row(sr - rowBase);
        } else if (useSrc && mode == Mode::Buffered) {
            if (halftone || sr != lastRow) {
                produce(Y, sr, nextSr, ax.from, ax.to + 1, sbuf.data(), ax.from - x0, ~0u, 0);
                lastRow = sr;
            }
            srow = sbuf.data();
        }
        t.clipSpan(Y, ax.from, ax.to + 1, [&](int a, int b) {
            const size_t at = byteOfPixel(a, bpp);
            uint8_t* d = drow + at;
            if (useSrc && mode == Mode::Straight) return produce(Y, sr, nextSr, a, b, d, 0, m32, a32);
            const uint8_t* s = nullptr;
            if (useSrc) s = mode == Mode::InPlace ? srow + byteOfPixel(a + ax.offset, bpp) : srow + (at - base);
            apply(d, s, usePat ? prow + ((at - base) & wrap) : nullptr, a, b, ahead);
        });
    }
}

} // namespace kvgdi
