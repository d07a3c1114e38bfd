// Pixel access in every supported depth, colour conversion and raster operations.
#include "gdi_internal.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kvgdi {

namespace {
inline int maskShift(uint32_t m)
{
    return m ? std::countr_zero(m) : 0;
}
inline int maskBits(uint32_t m)
{
    return std::popcount(m);
}

uint32_t packChannel(uint32_t v8, uint32_t mask)
{
    if (!mask) return 0;
    int bits = maskBits(mask), shift = maskShift(mask);
    uint32_t v = bits >= 8 ? (v8 << (bits - 8)) : (v8 >> (8 - bits));
    return (v << shift) & mask;
}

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

uint32_t Pixels::get(int x, int y) const
{
    const uint8_t* r = row(y);
    switch (bpp) {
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
        uint32_t w = (v & valueMask()) | alpha;
        std::memcpy(r + 4 * x, &w, 4);
    }
    }
}

uint32_t Pixels::toPixel(COLORREF c) const
{
    if (bpp <= 8) {
        if ((c & 0xFF000000u) == 0x01000000u) return (c & 0xFFFF) & valueMask(); // PALETTEINDEX
        c &= 0xFFFFFF;
        int best = 0;
        long bestD = -1;
        for (int i = 0; i < palSize; ++i) {
            uint32_t p = pal[i];
            long dr = static_cast<long>((p >> 16) & 0xFF) - static_cast<long>(c & 0xFF);
            long dg = static_cast<long>((p >> 8) & 0xFF) - static_cast<long>((c >> 8) & 0xFF);
            long db = static_cast<long>(p & 0xFF) - static_cast<long>((c >> 16) & 0xFF);
            long d = dr * dr + dg * dg + db * db;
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
        if (static_cast<int>(v) >= palSize) return 0;
        uint32_t p = pal[v];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    if (bpp == 24) return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return RGB(unpackChannel(v, masks[0]), unpackChannel(v, masks[1]), unpackChannel(v, masks[2]));
}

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
    uint32_t r = 0;
    if (t & 1) r |= ~p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 4) r |= p & ~d;
    if (t & 8) r |= p & d;
    return r;
}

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
    for (int i = 0; i < 8; ++i) {
        if (!((code >> i) & 1)) continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
}

Ink solidInk(uint32_t v)
{
    Ink k;
    k.none = false;
    k.solid = true;
    k.value = v;
    return k;
}

namespace {
// 8x8 hatch patterns, one byte per row, bit 7 the leftmost pixel.
const uint8_t kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00}, // HS_HORIZONTAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08}, // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, // HS_FDIAGONAL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, // HS_BDIAGONAL
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08}, // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, // HS_DIAGCROSS
};
} // namespace

Ink brushInk(const Dc& dc, const Pixels& px, const std::shared_ptr<Brush>& b)
{
    Ink k;
    if (!b || b->style == BS_NULL) return k;
    const int ox = dc.s.brushOrg.x, oy = dc.s.brushOrg.y;
    switch (b->style) {
    case BS_SOLID: return solidInk(px.toPixel(b->dcBrush ? dc.s.dcBrush : b->color));
    case BS_HATCHED: {
        k.none = false;
        k.solid = false;
        k.pw = k.ph = 8;
        k.ox = ox;
        k.oy = oy;
        k.pat.resize(64);
        const uint32_t fg = px.toPixel(b->color), bg = px.toPixel(dc.s.bk);
        const bool transparent = dc.s.bkMode == TRANSPARENT;
        if (transparent) k.skip.resize(64);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool on = (kHatch[b->hatch][y] >> (7 - x)) & 1;
                k.pat[y * 8 + x] = on ? fg : bg;
                if (transparent) k.skip[y * 8 + x] = on ? 0 : 1;
            }
        return k;
    }
    case BS_PATTERN: {
        const Bitmap& bm = *b->pattern;
        Pixels src = bm.view();
        k.none = false;
        k.solid = false;
        k.pw = bm.w;
        k.ph = bm.h;
        k.ox = ox;
        k.oy = oy;
        k.pat.resize(static_cast<size_t>(bm.w) * bm.h);
        // A monochrome pattern takes the DC's text (0) and background (1) colours.
        const uint32_t c0 = px.toPixel(dc.s.text), c1 = px.toPixel(dc.s.bk);
        for (int y = 0; y < bm.h; ++y)
            for (int x = 0; x < bm.w; ++x) {
                uint32_t v = src.get(x, y);
                k.pat[static_cast<size_t>(y) * bm.w + x] = src.monoDdb ? (v ? c1 : c0) : px.toPixel(src.toColor(v));
            }
        return k;
    }
    default: return k;
    }
}

bool Target::visible(int x, int y) const
{
    if (!bounds.contains(x, y)) return false;
    if (rectClip) return true;
    for (const QRect& r : rects) {
        if (r.top() > y) break;
        if (r.contains(x, y)) return true;
    }
    return false;
}

void fillSpan(const Target& t, int y, int x0, int x1, const Ink& ink, int rop2)
{
    if (ink.none || rop2 == R2_NOP) return;
    const Pixels& px = t.px;
    const uint32_t mask = px.valueMask();
    t.clipSpan(y, x0, x1, [&](int a, int b) {
        if (ink.solid && rop2 == R2_COPYPEN && px.bpp == 32) {
            uint32_t w = (ink.value & mask) | px.alpha;
            auto* p = reinterpret_cast<uint32_t*>(px.row(y)) + a;
            std::fill(p, p + (b - a), w);
            return;
        }
        for (int x = a; x < b; ++x) {
            bool skip;
            uint32_t v = ink.at(x, y, &skip);
            if (skip) continue;
            uint32_t d = rop2 == R2_COPYPEN ? 0 : px.get(x, y);
            px.put(x, y, applyRop2(rop2, v, d) & mask);
        }
    });
}

namespace {
// Runs of one 32-bit value, 16 bytes a store: stroke spans are short, and one
// store per pixel was the fill's cost.
void fill32(uint32_t* p, int n, uint32_t w)
{
    using V4 = uint32_t __attribute__((vector_size(16)));
    const V4 v = {w, w, w, w};
    int i = 0;
    for (; i + 4 <= n; i += 4) std::memcpy(p + i, &v, sizeof v);
    if (i + 2 <= n) {
        std::memcpy(p + i, &v, 8);
        i += 2;
    }
    if (i < n) p[i] = w;
}
} // namespace

void fillRow(const Target& t, int y, const XSpan* spans, size_t n, const Ink& ink, int rop2)
{
    if (ink.none || rop2 == R2_NOP || y < t.bounds.top() || y > t.bounds.bottom()) return;
    const Pixels& px = t.px;
    if (t.rectClip && ink.solid && rop2 == R2_COPYPEN && px.bpp == 32) {
        // The common case: one row address and one pixel value for all the spans.
        const uint32_t w = (ink.value & px.valueMask()) | px.alpha;
        uint32_t* row = reinterpret_cast<uint32_t*>(px.row(y));
        const int lo = t.bounds.left(), hi = t.bounds.right() + 1;
        for (size_t i = 0; i < n; ++i) {
            const int a = std::max(spans[i].x0, lo), b = std::min(spans[i].x1, hi);
            if (a < b) fill32(row + a, b - a, w);
        }
        // A polygon's next rows are usually the same columns: ask for their lines early.
        if (y + 2 <= t.bounds.bottom()) {
            const int a = std::max(spans[0].x0, lo);
            __builtin_prefetch(reinterpret_cast<uint32_t*>(px.row(y + 2)) + a, 1);
        }
        return;
    }
    for (size_t i = 0; i < n; ++i) fillSpan(t, y, spans[i].x0, spans[i].x1, ink, rop2);
}

void plot(const Target& t, int x, int y, uint32_t v, int rop2)
{
    if (rop2 == R2_NOP || !t.visible(x, y)) return;
    const uint32_t d = rop2 == R2_COPYPEN ? 0 : t.px.get(x, y);
    t.px.put(x, y, applyRop2(rop2, v, d) & t.px.valueMask());
}

} // namespace kvgdi
