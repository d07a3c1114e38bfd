// The block transfer against the one it replaced (blit_reference.cpp): every
// ternary raster operation over random sources, patterns and destinations of
// every depth and layout (palettes, monochrome bitmaps, 16-bit and
// bit-field masks, alpha), random rectangles (stretched, mirrored, partly
// outside the source), rectangle and banded clips, blits within one bitmap
// and every stretch mode; the whole destination, padding included, must come
// out byte for byte the same.
#include "blit.h"
#include "blit_reference.h"
#include "raster_ops.h"
#include "rop_rows.h"

#include <gtest/gtest.h>

#include <QRegion>

#include <cstring>
#include <random>
#include <vector>

namespace {

using kvgdi::BlitColours;
using kvgdi::BlitRect;
using kvgdi::Ink;
using kvgdi::Pixels;
using kvgdi::Target;

// The layouts a bitmap's pixels come in.
enum class Layout {
    MonoDdb,
    Mono,
    Four,
    Eight,
    EightShort, // a colour table shorter than the depth allows
    Rgb555,
    Rgb565,
    Rgb24,
    Rgb32,
    Rgb32Alpha, // a device bitmap: every pixel written gets alpha
    Bgr32,      // bit fields in the other order
    Wide32,     // ten bits a channel
    Count
};

int depthOf(Layout l)
{
    switch (l) {
    case Layout::MonoDdb:
    case Layout::Mono: return 1;
    case Layout::Four: return 4;
    case Layout::Eight:
    case Layout::EightShort: return 8;
    case Layout::Rgb555:
    case Layout::Rgb565: return 16;
    case Layout::Rgb24: return 24;
    default: return 32;
    }
}

// Pixel memory of random bytes, padding included, top-down or bottom-up.
struct Surface {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> palette;
    Pixels px;

    Surface(Layout l, int w, int h, std::mt19937& rng, const std::vector<uint32_t>* sharedPalette = nullptr)
    {
        px.bpp = depthOf(l);
        const ptrdiff_t stride = ((static_cast<ptrdiff_t>(w) * px.bpp + 31) / 32) * 4 + 4 * static_cast<int>(rng() % 2);
        bytes.resize(static_cast<size_t>(stride * h));
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        if (rng() % 2) {
            px.row0 = bytes.data();
            px.stride = stride;
        } else {
            px.row0 = bytes.data() + stride * (h - 1);
            px.stride = -stride;
        }
        px.w = w;
        px.h = h;
        auto masks = [&](uint32_t r, uint32_t g, uint32_t b) {
            px.masks[0] = r;
            px.masks[1] = g;
            px.masks[2] = b;
        };
        switch (l) {
        case Layout::MonoDdb:
            palette = {0x000000, 0xFFFFFF};
            px.monoDdb = true;
            break;
        case Layout::Rgb555: masks(0x7C00, 0x03E0, 0x001F); break;
        case Layout::Rgb565: masks(0xF800, 0x07E0, 0x001F); break;
        case Layout::Rgb32Alpha: px.alpha = 0xFF000000u; break;
        case Layout::Bgr32: masks(0x0000FF, 0x00FF00, 0xFF0000); break;
        case Layout::Wide32: masks(0x3FF00000, 0x000FFC00, 0x000003FF); break;
        default: break;
        }
        if (px.bpp <= 8 && !px.monoDdb) {
            if (sharedPalette) {
                palette = *sharedPalette;
            } else {
                const int n = l == Layout::EightShort ? 1 + static_cast<int>(rng() % 40) : 1 << px.bpp;
                // Few distinct colours, so that the nearest colour often ties.
                for (int i = 0; i < n; ++i)
                    palette.push_back(rng() % 4 ? rng() & 0xFFFFFF : (rng() % 2 ? 0xFFFFFF : 0x000000));
            }
        }
        px.pal = palette.empty() ? nullptr : palette.data();
        px.palSize = static_cast<int>(palette.size());
    }
    Surface(const Surface& o) : bytes(o.bytes), palette(o.palette), px(o.px) { rebase(o); }
    Surface& operator=(const Surface&) = delete;

private:
    void rebase(const Surface& o)
    {
        px.row0 = bytes.data() + (o.px.row0 - o.bytes.data());
        px.pal = palette.empty() ? nullptr : palette.data();
    }
};

// The clip of a target: the whole surface, one rectangle or a banded region,
// always inside the surface as a DC's clip is.
Target targetOf(const Pixels& px, std::mt19937& rng)
{
    Target t;
    t.px = px;
    const QRect all(0, 0, px.w, px.h);
    switch (rng() % 3) {
    case 0: t.setClip(QRegion(all)); break;
    case 1: {
        const int x = static_cast<int>(rng() % px.w) / 2, y = static_cast<int>(rng() % px.h) / 2;
        t.setClip(QRegion(QRect(x, y, 1 + static_cast<int>(rng() % px.w), 1 + static_cast<int>(rng() % px.h))) &
                  QRegion(all));
        break;
    }
    default: {
        QRegion r;
        for (int i = 0, n = 2 + static_cast<int>(rng() % 5); i < n; ++i)
            r |= QRegion(QRect(static_cast<int>(rng() % px.w), static_cast<int>(rng() % px.h),
                               1 + static_cast<int>(rng() % px.w), 1 + static_cast<int>(rng() % px.h)));
        t.setClip(r & QRegion(all));
        break;
    }
    }
    return t;
}

// No brush, a solid one or a pattern of any size, of values as the brush
// makes them (the destination's pixels) or now and then of any bits.
Ink inkOf(const Pixels& px, std::mt19937& rng)
{
    Ink k;
    const uint32_t keep = rng() % 8 ? px.valueMask() : ~0u;
    switch (rng() % 4) {
    case 0: return k;
    case 1: return kvgdi::solidInk(static_cast<uint32_t>(rng()) & keep);
    default:
        k.none = false;
        k.solid = false;
        k.pw = rng() % 4 ? 1 + static_cast<int>(rng() % 9) : 16;
        k.ph = 1 + static_cast<int>(rng() % 9);
        k.ox = static_cast<int>(rng() % 41) - 20;
        k.oy = static_cast<int>(rng() % 41) - 20;
        k.pat.resize(static_cast<size_t>(k.pw) * k.ph);
        for (uint32_t& v : k.pat) v = static_cast<uint32_t>(rng()) & keep;
        return k;
    }
}

int64_t between(std::mt19937& rng, int64_t lo, int64_t hi)
{
    return lo + static_cast<int64_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
}

// A destination rectangle reaching past the surface now and then; the source
// one the same size (mirrored or not) or any size, partly outside the source.
BlitRect rectOf(const Pixels& dst, const Pixels& src, std::mt19937& rng)
{
    BlitRect r;
    r.w = between(rng, 1, dst.w + 4) * (rng() % 6 ? 1 : -1);
    r.h = between(rng, 1, dst.h + 2) * (rng() % 6 ? 1 : -1);
    r.x = between(rng, -4, dst.w / 2) + (r.w < 0 ? -r.w : 0);
    r.y = between(rng, -2, dst.h / 2) + (r.h < 0 ? -r.h : 0);
    if (rng() % 2) {
        r.sw = r.w < 0 ? -r.w : r.w;
        r.sh = r.h < 0 ? -r.h : r.h;
        if (rng() % 5 == 0) r.sw = -r.sw;
        if (rng() % 5 == 0) r.sh = -r.sh;
    } else {
        r.sw = between(rng, 1, src.w + 3) * (rng() % 6 ? 1 : -1);
        r.sh = between(rng, 1, src.h + 3) * (rng() % 6 ? 1 : -1);
    }
    r.sx = between(rng, -3, src.w / 2) + (r.sw < 0 ? -r.sw : 0);
    r.sy = between(rng, -2, src.h / 2) + (r.sh < 0 ? -r.sh : 0);
    return r;
}

// The colours: the source's background often one of its pixels' colours (so
// that colour to monochrome finds it), any text and background colours.
BlitColours coloursOf(const Pixels& src, std::mt19937& rng)
{
    BlitColours c;
    c.srcBk = rng() % 2 ? src.toColor(src.get(static_cast<int>(rng() % src.w), static_cast<int>(rng() % src.h)))
                        : static_cast<COLORREF>(rng() & 0xFFFFFF);
    c.text = rng() & 0xFFFFFF;
    c.bk = rng() & 0xFFFFFF;
    const int modes[] = {BLACKONWHITE, COLORONCOLOR, HALFTONE};
    c.stretchMode = modes[rng() % 3];
    return c;
}

struct Case {
    Layout dst, src;
    bool sameBitmap = false; // the source is the destination's own pixels
    int maxW = 70, maxH = 12;
};

// One random transfer of the code both ways; the failure names the seed.
void expectSame(uint8_t code, const Case& c, uint32_t seed)
{
    std::mt19937 rng(seed);
    const int dw = 1 + static_cast<int>(rng() % c.maxW), dh = 1 + static_cast<int>(rng() % c.maxH);
    Surface dst(c.dst, dw, dh, rng);
    const bool sharePalette = depthOf(c.src) == depthOf(c.dst) && !dst.palette.empty() && rng() % 2;
    Surface src(c.src, 1 + static_cast<int>(rng() % c.maxW), 1 + static_cast<int>(rng() % c.maxH), rng,
                sharePalette ? &dst.palette : nullptr);
    const bool useSrc = kvgdi::rop3UsesSource(code);
    const Target t0 = targetOf(dst.px, rng);
    const Ink ink = inkOf(dst.px, rng);
    const Pixels& sp = c.sameBitmap ? dst.px : src.px;
    const BlitRect r = rectOf(dst.px, sp, rng);
    const BlitColours colours = coloursOf(sp, rng);

    Surface want(dst), got(dst);
    Target tw = t0, tg = t0;
    tw.px = want.px;
    tg.px = got.px;
    Surface srcCopy(src);
    const Pixels* sWant = useSrc ? (c.sameBitmap ? &want.px : &src.px) : nullptr;
    const Pixels* sGot = useSrc ? (c.sameBitmap ? &got.px : &srcCopy.px) : nullptr;
    kvgdi::reference::blitPixels(tw, sWant, colours, ink, r, code);
    kvgdi::blitPixels(tg, sGot, colours, ink, r, code);
    ASSERT_EQ(want.bytes, got.bytes) << "code 0x" << std::hex << int(code) << std::dec << " seed " << seed << " dst "
                                     << int(c.dst) << " src " << int(c.src) << " same " << c.sameBitmap << " rect "
                                     << r.x << "," << r.y << " " << r.w << "x" << r.h << " from " << r.sx << "," << r.sy
                                     << " " << r.sw << "x" << r.sh;
    ASSERT_EQ(src.bytes, srcCopy.bytes) << "the source changed, seed " << seed;
}

constexpr int kLayouts = static_cast<int>(Layout::Count);

// Every code into the five main depths (1, 4, 8, 24 and 32 bits) from a
// random source, and into the rest of the layouts.
TEST(BlitDiff, EveryCodeIntoEveryDepth)
{
    uint32_t seed = 1;
    const Layout main[] = {Layout::MonoDdb, Layout::Four, Layout::Eight, Layout::Rgb24, Layout::Rgb32};
    for (int code = 0; code < 256; ++code)
        for (Layout d : main)
            for (int k = 0; k < 4; ++k) {
                const Layout s = static_cast<Layout>(seed % kLayouts);
                expectSame(static_cast<uint8_t>(code), Case{d, s}, seed++);
                if (HasFatalFailure()) return;
            }
    for (int code = 0; code < 256; ++code) {
        const Layout d = static_cast<Layout>(seed % kLayouts), s = static_cast<Layout>((seed / kLayouts) % kLayouts);
        expectSame(static_cast<uint8_t>(code), Case{d, s}, seed++);
        if (HasFatalFailure()) return;
    }
}

// Every pair of layouts under the codes that matter most, with wider rows
// for the word loops.
TEST(BlitDiff, EveryPairOfLayouts)
{
    uint32_t seed = 100000;
    const uint8_t codes[] = {0xCC, 0x66, 0x88, 0xEE, 0x96, 0xB8, 0xE2, 0x33, 0xF0};
    for (int d = 0; d < kLayouts; ++d)
        for (int s = 0; s < kLayouts; ++s)
            for (uint8_t code : codes) {
                expectSame(code, Case{static_cast<Layout>(d), static_cast<Layout>(s), false, 150, 6}, seed++);
                if (HasFatalFailure()) return;
            }
}

// Transfers within one bitmap, overlapping in every direction.
TEST(BlitDiff, WithinOneBitmap)
{
    uint32_t seed = 200000;
    for (int code = 0; code < 256; code += 3)
        for (int d = 0; d < kLayouts; ++d) {
            const Layout l = static_cast<Layout>(d);
            expectSame(static_cast<uint8_t>(code), Case{l, l, true, 40, 20}, seed++);
            if (HasFatalFailure()) return;
        }
    for (int d = 0; d < kLayouts; ++d)
        for (int k = 0; k < 20; ++k) {
            const Layout l = static_cast<Layout>(d);
            expectSame(0xCC, Case{l, l, true, 40, 20}, seed++);
            if (HasFatalFailure()) return;
        }
}

// The row kernels, both the machine's and the 16-byte ones, against the
// operation on single values: every code, lengths about the word sizes,
// masks and alpha, whole pattern rows and rows repeating every 64 bytes.
TEST(RopRows, EveryCodeAgainstItsDefinition)
{
    std::mt19937 rng(5);
    for (int code = 0; code < 256; ++code)
        for (kvgdi::RopRow row : {kvgdi::ropRow(static_cast<uint8_t>(code)), kvgdi::ropRowBaseline(uint8_t(code))})
            for (int trial = 0; trial < 6; ++trial) {
                const size_t n = rng() % 140, start = rng() % 64;
                const bool wraps = rng() % 2;
                const uint64_t m = rng() % 2 ? ~uint64_t(0) : 0x00FFFFFF00FFFFFFull;
                const uint64_t a = rng() % 2 ? 0 : 0xFF000000FF000000ull;
                std::vector<uint8_t> d(n + 8), s(n + 8), p(wraps ? 128 : n + 8);
                for (auto* v : {&d, &s, &p})
                    for (uint8_t& b : *v) b = static_cast<uint8_t>(rng());
                if (wraps) std::memcpy(p.data() + 64, p.data(), 64);
                const std::vector<uint8_t> d0 = d;
                const size_t pAt = wraps ? start : 0, wrap = wraps ? 63 : ~size_t(0);
                row(d.data(), s.data(), p.data() + pAt, n, wrap, m, a, kvgdi::RopAhead{});
                for (size_t i = 0; i < n; ++i) {
                    const size_t j = i & 7;
                    const uint8_t pb = wraps ? p[pAt + (i & 63)] : p[i];
                    const uint32_t f = kvgdi::applyRop3(static_cast<uint8_t>(code), pb, s[i], d0[i]) & 0xFF;
                    const uint8_t want = static_cast<uint8_t>((f & (m >> (8 * j))) | ((a >> (8 * j)) & 0xFF));
                    ASSERT_EQ(d[i], want) << "code " << code << " byte " << i << " of " << n;
                }
                for (size_t i = n; i < d.size(); ++i) ASSERT_EQ(d[i], d0[i]) << "past the end, code " << code;
            }
}

} // namespace
