// The block transfer as it was before its rows went word by word: every
// pixel through get and put, the raster operation as a sum of products and
// the whole source read and converted first. Kept here, and only here, as
// the reference of the differential tests.
#include "blit_reference.h"
#include "halftone.h"
#include "raster_ops.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace kvgdi::reference {
namespace {

// Combines source, pattern and destination pixels under a ternary raster operation, within the
// target's bounds and clip. The rectangles are first brought to positive extents plus two mirror
// flags, then cut to the bounds. A plain 1:1 copy into 32 bits from a matching layout takes a
// short path and returns. Other transfers map destination columns and rows to source indices, fill
// a buffer of source values converted to the destination's format, and then evaluate the operation
// span by span. Where source and destination may share memory, reading has to finish before the
// first write.
struct Converter {
    const Pixels& src;
    const Pixels& dst;
    COLORREF srcBk, dstText, dstBk;
    bool raw, monoToColour, colourToMono;
    uint32_t c0 = 0, c1 = 0, srcBkPixel = 0;
    Converter(const Pixels& s, const Pixels& d, COLORREF sbk, COLORREF dtext, COLORREF dbk)
        : src(s), dst(d), srcBk(sbk), dstText(dtext), dstBk(dbk)
    {
        const bool sameMasks = std::memcmp(s.masks, d.masks, sizeof s.masks) == 0;
        // Equal depth is enough at 1 bit, where bits pass unchanged; above 8 bits the masks must
        // match too. Other depths of 8 bits or fewer are never raw, since their values are indices
        // into colour tables.
        raw = s.bpp == d.bpp && (s.bpp == 1 || (s.bpp > 8 && sameMasks));
        monoToColour = !raw && s.monoDdb && d.bpp != 1;
        colourToMono = !raw && d.monoDdb && s.bpp != 1;
        if (monoToColour) {
            // A 0 bit takes the text colour and a 1 bit the background colour, both worked out
            // once in the destination's format.
            c0 = d.toPixel(dtext);
            c1 = d.toPixel(dbk);
        }
        // Held as a source pixel value, so that each pixel is compared without being turned into a
        // colour.
        if (colourToMono) srcBkPixel = s.toPixel(sbk);
    }
    // The order of the tests matters: raw wins, then the two monochrome rules, and what remains
    // goes through a COLORREF.
    uint32_t operator()(uint32_t v) const
    {
        if (raw) return v;
        if (monoToColour) return v ? c1 : c0;
        if (colourToMono) return v == srcBkPixel ? 1u : 0u; // background → white, the rest → black
        return dst.toPixel(src.toColor(v));
    }
};

} // namespace

// src may be null when the code uses no source: it is dereferenced under useSrc or after the null
// test in sameLayout.
void blitPixels(const Target& t, const Pixels* src, const BlitColours& colours, const Ink& pattern, const BlitRect& r,
                uint8_t code)
{
    using i128 = __int128;
    const bool useSrc = rop3UsesSource(code);
    // 64 bits leave room for sums such as x + w and for negating an extent.
    int64_t x = r.x, y = r.y, w = r.w, h = r.h, sx = r.sx, sy = r.sy, sw = r.sw, sh = r.sh;
    bool mirrorX = false, mirrorY = false;
    // A negative extent runs back from its origin: x = 10, w = -4 becomes x = 6, w = 4, the pixels
    // 6 to 9, mirrored.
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
    // The flags are toggled, not set, so a negative source width together with a negative
    // destination width gives an unmirrored copy.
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
    // Past this point w and h are positive, which the divisions by them below rely on.
    if (w == 0 || h == 0 || (useSrc && (sw == 0 || sh == 0))) return;
    // All four edges are inclusive, as QRect's right() and bottom() are, hence the - 1 on the far
    // sides.
    const int64_t left = std::max<int64_t>(x, t.bounds.left()), top = std::max<int64_t>(y, t.bounds.top());
    const int64_t right = std::min<int64_t>(x + w - 1, t.bounds.right()),
                  bottom = std::min<int64_t>(y + h - 1, t.bounds.bottom());
    if (left > right || top > bottom) return;
    const QRect dr(QPoint(static_cast<int>(left), static_cast<int>(top)),
                   QPoint(static_cast<int>(right), static_cast<int>(bottom)));
    const Pixels& dp = t.px;
    const uint32_t mask = dp.valueMask();

    // Source columns and rows of every destination column and row (nearest
    // neighbour); -1 marks a source pixel outside the source.
    // 24-bit pixels are the values of 32-bit ones with the standard masks.
    static const uint32_t kStandardMasks[3] = {0xFF0000u, 0x00FF00u, 0x0000FFu};
    const bool sameLayout =
        src && (src->bpp == 32 ? std::memcmp(src->masks, dp.masks, sizeof dp.masks) == 0
                               : src->bpp == 24 && std::memcmp(kStandardMasks, dp.masks, sizeof dp.masks) == 0);
    if (code == 0xCC && sameLayout && dp.bpp == 32 && w == sw && h == sh && !mirrorX && !mirrorY) {
        // Plain copy at 1:1, row by row.
        const int64_t ox = sx - x, oy = sy - y;
        // Cuts the range to pixels that have a source, so Y + oy and X + ox stay inside it. With
        // ox = -3 the first column is at least 3. Pixels beyond the source keep their value.
        const int64_t r0 = std::max<int64_t>(dr.top(), -oy), r1 = std::min<int64_t>(dr.bottom(), src->h - 1 - oy);
        const int64_t c0 = std::max<int64_t>(dr.left(), -ox), c1 = std::min<int64_t>(dr.right(), src->w - 1 - ox);
        if (r0 > r1 || c0 > c1) return;
        const int bytes = src->bpp / 8;
        // Three-byte pixels are put together byte by byte, lowest first, because a four-byte read
        // would run past the last pixel of a row.
        auto valueAt = [bytes](const uint8_t* p) -> uint32_t {
            if (bytes == 4) {
                uint32_t v;
                std::memcpy(&v, p, 4);
                return v;
            }
            return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                   (static_cast<uint32_t>(p[2]) << 16);
        };
        const uint32_t keep = mask;
        // Pixels that are their own source (a blit within one bitmap) are read
        // whole first; otherwise every row goes straight across.
        auto span = [](const Pixels& p) {
            const uint8_t* a = p.row(0);
            const uint8_t* b = p.row(p.h - 1);
            const uint8_t* lo = std::min(a, b);
            const uint8_t* hi = std::max(a, b) + (p.stride < 0 ? -p.stride : p.stride);
            return std::make_pair(lo, hi);
        };
        const auto [sLo, sHi] = span(*src);
        const auto [dLo, dHi] = span(dp);
        const size_t cols = static_cast<size_t>(c1 - c0 + 1);
        std::vector<uint32_t> buf;
        // Tests whole bitmaps, not the rectangles, so a copy within one bitmap is buffered even if
        // its two areas are apart.
        if (sLo < dHi && dLo < sHi) {
            buf.resize(cols * static_cast<size_t>(r1 - r0 + 1));
            for (int64_t Y = r0; Y <= r1; ++Y) {
                const uint8_t* from = src->row(static_cast<int>(Y + oy)) + bytes * (c0 + ox);
                uint32_t* row = buf.data() + cols * static_cast<size_t>(Y - r0);
                for (size_t i = 0; i < cols; ++i) row[i] = valueAt(from + bytes * i);
            }
        }
        for (int64_t Y = r0; Y <= r1; ++Y) {
            auto* out = reinterpret_cast<uint32_t*>(dp.row(static_cast<int>(Y)));
            const uint8_t* from = src->row(static_cast<int>(Y + oy)) + bytes * (c0 + ox);
            // An empty buf means no overlap; a buffered copy has at least one pixel, as empty
            // ranges returned above.
            const uint32_t* row = buf.empty() ? nullptr : buf.data() + cols * static_cast<size_t>(Y - r0);
            t.clipSpan(static_cast<int>(Y), static_cast<int>(c0), static_cast<int>(c1) + 1, [&](int a, int b) {
                for (int X = a; X < b; ++X) {
                    const size_t i = static_cast<size_t>(X - c0);
                    out[X] = ((row ? row[i] : valueAt(from + bytes * i)) & keep) | dp.alpha;
                }
            });
        }
        return;
    }
    std::vector<int> colOf, rowOf;
    std::vector<uint32_t> srcVals; // converted, dr-sized
    if (useSrc) {
        colOf.resize(static_cast<size_t>(dr.width()));
        rowOf.resize(static_cast<size_t>(dr.height()));
        for (int i = 0; i < dr.width(); ++i) {
            const i128 k = static_cast<i128>(dr.left()) + i - x;
            // Samples at the pixel's centre, rounding down: w = 4 and sw = 2 give columns 0, 0, 1,
            // 1, and mirrored 1, 1, 0, 0. k is never negative, because dr.left() is at least x.
            i128 j = (2 * k + 1) * sw / (2 * static_cast<i128>(w));
            if (mirrorX) j = sw - 1 - j;
            const i128 c = sx + j;
            colOf[static_cast<size_t>(i)] = (c >= 0 && c < src->w) ? static_cast<int>(c) : -1;
        }
        for (int i = 0; i < dr.height(); ++i) {
            const i128 k = static_cast<i128>(dr.top()) + i - y;
            i128 j = (2 * k + 1) * sh / (2 * static_cast<i128>(h));
            if (mirrorY) j = sh - 1 - j;
            const i128 r = sy + j;
            rowOf[static_cast<size_t>(i)] = (r >= 0 && r < src->h) ? static_cast<int>(r) : -1;
        }
        // Read the whole source first: source and destination may be the same pixels.
        Converter conv(*src, dp, colours.srcBk, colours.text, colours.bk);
        // Entries without a source pixel stay 0; the drawing loop skips them by the -1 in rowOf
        // and colOf.
        srcVals.resize(static_cast<size_t>(dr.width()) * dr.height());
        for (int r = 0; r < dr.height(); ++r) {
            const int sr = rowOf[static_cast<size_t>(r)];
            if (sr < 0) continue;
            for (int c = 0; c < dr.width(); ++c) {
                const int sc = colOf[static_cast<size_t>(c)];
                if (sc >= 0) srcVals[static_cast<size_t>(r) * dr.width() + c] = conv(src->get(sc, sr));
            }
        }
        // HALFTONE smooths a stretched colour picture; monochrome bitmaps
        // keep their text and background colour rules.
        if (colours.stretchMode == HALFTONE && (w != sw || h != sh) && !src->monoDdb && !dp.monoDdb)
            halftoneValues(*src, dp, dr, x, y, w, h, sx, sy, sw, sh, mirrorX, mirrorY, srcVals);
    }
    const Ink& pat = pattern;
    // The code as sum of products: one term per set bit of the truth table.
    uint8_t terms[8];
    int nTerms = 0;
    // Bit i of the code is the result for P = bit 2, S = bit 1 and D = bit 0 of i. 0xCC has bits
    // 2, 3, 6 and 7 set, the cases with S = 1, so the sum is S.
    for (int i = 0; i < 8; ++i)
        if ((code >> i) & 1) terms[nTerms++] = static_cast<uint8_t>(i);
    auto evalRop = [&](uint32_t P, uint32_t S, uint32_t D) {
        uint32_t v = 0;
        for (int k = 0; k < nTerms; ++k) {
            const int i = terms[k];
            // Each term is 1 in the bit positions where P, S and D match i, so all bits of a pixel
            // are evaluated at once.
            v |= ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
        }
        return v;
    };
    const bool d32 = dp.bpp == 32;
    for (int r = 0; r < dr.height(); ++r) {
        const int Y = dr.top() + r;
        // A row outside the source leaves the destination as it is, as does a column below.
        if (useSrc && rowOf[static_cast<size_t>(r)] < 0) continue;
        auto* drow = reinterpret_cast<uint32_t*>(dp.row(Y));
        const uint32_t* srow = useSrc ? srcVals.data() + static_cast<size_t>(r) * dr.width() : nullptr;
        t.clipSpan(Y, dr.left(), dr.right() + 1, [&](int a, int b) {
            for (int X = a; X < b; ++X) {
                const int c = X - dr.left();
                uint32_t S = 0;
                if (useSrc) {
                    if (colOf[static_cast<size_t>(c)] < 0) continue;
                    S = srow[c];
                }
                bool skip;
                const uint32_t P = pat.none ? 0 : pat.at(X, Y, &skip);
                if (d32) {
                    // Complemented operands set bits beyond the pixel's value; the mask drops them
                    // before alpha is put in.
                    drow[X] = (evalRop(P, S, drow[X]) & mask) | dp.alpha;
                } else {
                    dp.put(X, Y, evalRop(P, S, dp.get(X, Y)) & mask);
                }
            }
        });
    }
}

} // namespace kvgdi::reference
