// Pixel access in every supported depth, colour conversion and raster operations.
#include "pixels.h"
#include "raster_ops.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kvgdi {

namespace {
// An empty mask gives 0, since counting trailing zeros would give 32, a shift that is undefined on
// 32-bit values. The green mask 0x07E0 gives 5.
inline int maskShift(uint32_t m)
{
    return m ? std::countr_zero(m) : 0;
}
inline int maskBits(uint32_t m)
{
    return std::popcount(m);
}

// Scales an 8-bit channel to its mask's width and place, taking the mask as one unbroken run of
// bits. With 0xF800, 255 becomes 255 >> 3 = 31, then 31 << 11 = 0xF800.
uint32_t packChannel(uint32_t v8, uint32_t mask)
{
    if (!mask) return 0;
    int bits = maskBits(mask), shift = maskShift(mask);
    // Channels wider than 8 bits get zeros below the value: 255 in 10 bits is 1020, not 1023.
    uint32_t v = bits >= 8 ? (v8 << (bits - 8)) : (v8 >> (8 - bits));
    return (v << shift) & mask;
}

// The way back from packChannel. A 5-bit 16 becomes (16 << 3) | (16 >> 2) = 132.
uint32_t unpackChannel(uint32_t px, uint32_t mask)
{
    if (!mask) return 0;
    int bits = maskBits(mask), shift = maskShift(mask);
    uint32_t v = (px & mask) >> shift;
    if (bits >= 8) return v >> (bits - 8);
    // Replicate the high bits into the low ones so that full scale stays 255.
    uint32_t r = (v << (8 - bits)) | (v >> std::max(0, 2 * bits - 8));
    return r & 0xFF;
}
} // namespace

// The bits that carry colour or index. At 32 bits the masks leave out the alpha byte, so get never
// reports it.
uint32_t Pixels::valueMask() const
{
    switch (bpp) {
    case 1: return 1;
    case 4: return 0xF;
    case 8: return 0xFF;
    case 16: return masks[0] | masks[1] | masks[2];
    case 24: return 0xFFFFFF;
    default: return masks[0] | masks[1] | masks[2];
    }
}

// Coordinates are not checked: x must lie in [0, w) and y in [0, h).
uint32_t Pixels::get(int x, int y) const
{
    const uint8_t* r = row(y);
    switch (bpp) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 7 - 2 = 5.
    case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? (r[x >> 1] & 0xFu) : (r[x >> 1] >> 4);
    case 8: return r[x];
    case 16: return static_cast<uint32_t>(r[2 * x]) | (static_cast<uint32_t>(r[2 * x + 1]) << 8);
    case 24: {
        const uint8_t* p = r + 3 * x;
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    }
    default: {
        uint32_t v;
        std::memcpy(&v, r + 4 * x, 4);
        return v & valueMask();
    }
    }
}

// Const because the view stays the same while the memory behind it changes. Below 8 bits the
// pixels sharing the byte are kept.
void Pixels::put(int x, int y, uint32_t v) const
{
    uint8_t* r = row(y);
    switch (bpp) {
    case 1: {
        uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
        if (v & 1)
            r[x >> 3] |= bit;
        else
            r[x >> 3] &= static_cast<uint8_t>(~bit);
        break;
    }
    case 4: {
        uint8_t& b = r[x >> 1];
        if (x & 1)
            b = static_cast<uint8_t>((b & 0xF0) | (v & 0xF));
        else
            b = static_cast<uint8_t>((b & 0x0F) | ((v & 0xF) << 4));
        break;
    }
    case 8: r[x] = static_cast<uint8_t>(v); break;
    case 16:
        r[2 * x] = static_cast<uint8_t>(v);
        r[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        break;
    case 24: {
        uint8_t* p = r + 3 * x;
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        break;
    }
    default: {
        // Bits outside the masks are dropped first, so the top byte comes from alpha and not from
        // the caller's value.
        uint32_t w = (v & valueMask()) | alpha;
        std::memcpy(r + 4 * x, &w, 4);
    }
    }
}

// A COLORREF holds red in its low byte, palette entries hold it in the third, hence the crossed
// shifts below.
uint32_t Pixels::toPixel(COLORREF c) const
{
    if (bpp <= 8) {
        if ((c & 0xFF000000u) == 0x01000000u) return (c & 0xFFFF) & valueMask(); // PALETTEINDEX
        c &= 0xFFFFFF;
        int best = 0;
        // Negative means no entry compared yet; an empty palette therefore yields index 0.
        long bestD = -1;
        for (int i = 0; i < palSize; ++i) {
            uint32_t p = pal[i];
            long dr = static_cast<long>((p >> 16) & 0xFF) - static_cast<long>(c & 0xFF);
            long dg = static_cast<long>((p >> 8) & 0xFF) - static_cast<long>((c >> 8) & 0xFF);
            long db = static_cast<long>(p & 0xFF) - static_cast<long>((c >> 16) & 0xFF);
            long d = dr * dr + dg * dg + db * db;
            // Strictly nearer, so the lowest of equally near indices wins.
            if (bestD < 0 || d < bestD) {
                bestD = d;
                best = i;
                if (d == 0) break;
            }
        }
        return static_cast<uint32_t>(best);
    }
    const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    if (bpp == 24) return (r << 16) | (g << 8) | b;
    return packChannel(r, masks[0]) | packChannel(g, masks[1]) | packChannel(b, masks[2]);
}

COLORREF Pixels::toColor(uint32_t v) const
{
    if (bpp <= 8) {
        // An index beyond the palette reads as black.
        if (static_cast<int>(v) >= palSize) return 0;
        uint32_t p = pal[v];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    if (bpp == 24) return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return RGB(unpackChannel(v, masks[0]), unpackChannel(v, masks[1]), unpackChannel(v, masks[2]));
}

// Works on all 32 bits at once, so R2_NOT and its like also set bits above the pixel's depth; put
// drops them when storing.
uint32_t applyRop2(int rop2, uint32_t p, uint32_t d)
{
    switch (rop2) {
    case R2_COPYPEN: return p;
    case R2_NOP: return d;
    case R2_XORPEN: return p ^ d;
    case R2_NOT: return ~d;
    default: break;
    }
    // The code minus one is the truth table: bit (pen << 1 | dst).
    const unsigned t = static_cast<unsigned>(rop2 - 1) & 15u;
    // Each set bit of t adds one combination. R2_MASKPEN is 9, so t = 8 and p & d alone remains.
    uint32_t r = 0;
    if (t & 1) r |= ~p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 4) r |= p & ~d;
    if (t & 8) r |= p & d;
    return r;
}

// Common codes return at once; the rest are built from their truth table.
uint32_t applyRop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d)
{
    switch (code) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0xAA: return d;
    case 0x00: return 0;
    case 0xFF: return ~0u;
    case 0x66: return s ^ d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    default: break;
    }
    // Bit (pat << 2 | src << 1 | dst) of the code is the result.
    uint32_t r = 0;
    // For 0x5A the set bits are 1, 3, 4 and 6: pattern and destination differ in each, whatever
    // the source, which sums to p ^ d.
    for (int i = 0; i < 8; ++i) {
        if (!((code >> i) & 1)) continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
}

} // namespace kvgdi
