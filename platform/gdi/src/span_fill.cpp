// The pixel writers of fills: spans and rows of spans in every depth, clipped
// to the target. A solid ink writes whole runs; patterns go pixel by pixel.
#include "draw_target.h"
#include "inks.h"
#include "pixels.h"
#include "raster_ops.h"
#include "scan_convert.h"
#include "span_fill.h"

#include <algorithm>
#include <cstring>

namespace kvgdi {

namespace {

// The first of the clip's rectangles whose band may hold row y: the bands
// of a region run down the rows, so their bottoms never decrease.
std::vector<QRect>::const_iterator bandAt(const std::vector<QRect>& rects, int y)
{
    // The rectangle found may start below y. With bands 0 to 9 and 20 to 29, row 15 yields the
    // second one, so callers must still compare top() with y.
    return std::partition_point(rects.begin(), rects.end(), [y](const QRect& r) { return r.bottom() < y; });
}

void fill16(uint8_t* p, int n, uint32_t v)
{
    const uint16_t w = static_cast<uint16_t>(v);
    // Values whose two bytes are equal, such as 0x0000 or 0xFFFF, can be set bytewise, which is
    // faster than the loop.
    if (static_cast<uint8_t>(w) == static_cast<uint8_t>(w >> 8)) {
        std::memset(p, static_cast<uint8_t>(w), static_cast<size_t>(n) * 2);
        return;
    }
    for (int i = 0; i < n; ++i) std::memcpy(p + 2 * i, &w, 2); // little-endian, as Pixels::put writes
}

// Pixels [a, b) of a row of packed pixels (1 or 4 bits) set to v.
void fillPacked(uint8_t* row, int bpp, int a, int b, uint32_t v)
{
    // Works in three steps: the pixels up to a byte boundary, whole bytes, and the rest. At 1 bit,
    // [3, 21) sets pixels 3 to 7 of byte 0, all of byte 1, and pixels 0 to 4 of byte 2.
    const int perByte = 8 / bpp;
    const uint8_t one = static_cast<uint8_t>(v & ((1u << bpp) - 1));
    uint8_t full = 0;
    // Repeats the value through a byte: 0xA at 4 bits becomes 0xAA, and 1 at 1 bit becomes 0xFF.
    for (int k = 0; k < perByte; ++k) full = static_cast<uint8_t>(full | (one << (k * bpp)));
    // The bits of pixels [from, to) of one byte (the leftmost pixel highest).
    auto part = [&](int byte, int from, int to) {
        // At 1 bit, pixels [2, 5) give the mask 0x38. Bits outside the mask keep the neighbouring
        // pixels as they were.
        uint8_t bits = 0;
        for (int k = from; k < to; ++k) bits = static_cast<uint8_t>(bits | (((1u << bpp) - 1) << (8 - bpp * (k + 1))));
        row[byte] = static_cast<uint8_t>((row[byte] & ~bits) | (full & bits));
    };
    int x = a;
    if (x % perByte) {
        // A span that ends within its first byte is cut at b. Then x equals b and neither of the
        // later steps runs.
        const int end = std::min(b, (x / perByte + 1) * perByte);
        part(x / perByte, x % perByte, end - x / perByte * perByte);
        x = end;
    }
    const int wholeEnd = b / perByte * perByte;
    if (x < wholeEnd) {
        std::memset(row + x / perByte, full, static_cast<size_t>((wholeEnd - x) / perByte));
        x = wholeEnd;
    }
    if (x < b) part(x / perByte, 0, b - x);
}

} // namespace

bool Target::visible(int x, int y) const
{
    if (!bounds.contains(x, y)) return false;
    if (rectClip) return true;
    const std::vector<QRect>& all = rects();
    // A band can hold several rectangles side by side, so the search goes on until one starts
    // below y.
    for (auto r = bandAt(all, y); r != all.end() && r->top() <= y; ++r)
        if (r->contains(x, y)) return true;
    return false;
}

// The filler keeps a pointer to the target's clip list and iterators into it, so the list must
// outlive the filler and stay unchanged meanwhile.
RowFiller::RowFiller(const Target& t, const Ink& ink, int rop2) : t_(t), ink_(ink), rop2_(rop2), rects_(&t.rects())
{
    mask_ = t.px.valueMask();
    idle_ = ink.none || rop2 == R2_NOP;
    // The values below are worked out just for a solid ink that will draw. paint tests idle_, and
    // run tests ink_.solid, before these are used.
    if (idle_ || !ink.solid) return;
    const SolidRuns runs = solidRuns(t.px, ink.value, rop2);
    keep_ = runs.keep;
    flip_ = runs.flip;
    if (t.px.bpp == 24) pattern_ = Pattern24(flip_);
}

SolidRuns solidRuns(const Pixels& px, uint32_t value, int rop2)
{
    // The ROP2 codes act bit by bit, so with one pen value each bit of the
    // result is 0, 1, the target's bit or its inverse.
    const uint32_t mask = px.valueMask();
    // Trying the operation on all zeros and all ones gives the result as (d & keep) ^ flip.
    // R2_COPYPEN yields keep 0 and flip the value. R2_XORPEN yields keep the full mask and flip
    // the value. R2_NOT yields the full mask for both.
    const uint32_t onZero = applyRop2(rop2, value, 0) & mask, onOne = applyRop2(rop2, value, ~0u) & mask;
    return SolidRuns{onZero ^ onOne, onZero};
}

// Writes the pixels [a, b) of row y without clipping them. The caller must have cut the run to the
// target first.
void RowFiller::run(int y, int a, int b) const
{
    const Pixels& px = t_.px;
    uint8_t* row = px.row(y);
    const int n = b - a;
    if (!ink_.solid) {
        for (int x = a; x < b; ++x) {
            bool skip;
            const uint32_t v = ink_.at(x, y, &skip);
            if (skip) continue;
            // A plain copy ignores the old pixel, so the read is saved.
            const uint32_t d = rop2_ == R2_COPYPEN ? 0 : px.get(x, y);
            px.put(x, y, applyRop2(rop2_, v, d) & mask_);
        }
        return;
    }
    const uint32_t keep = keep_, flip = flip_;
    switch (px.bpp) {
    case 32: {
        auto* p = reinterpret_cast<uint32_t*>(row) + a;
        if (!keep) {
            fill32(p, n, flip | px.alpha);
        } else {
            // keep and flip lie within the value mask, so the alpha bits have to be added again
            // after the combination.
            for (int i = 0; i < n; ++i) p[i] = ((p[i] & keep) ^ flip) | px.alpha;
        }
        return;
    }
    case 24: {
        uint8_t* p = row + 3 * a;
        if (!keep) {
            fill24(p, n, pattern_);
        } else {
            // The value is split lowest byte first, the order in which the three bytes of a pixel
            // are combined below.
            const uint8_t k[3] = {static_cast<uint8_t>(keep), static_cast<uint8_t>(keep >> 8),
                                  static_cast<uint8_t>(keep >> 16)};
            const uint8_t f[3] = {static_cast<uint8_t>(flip), static_cast<uint8_t>(flip >> 8),
                                  static_cast<uint8_t>(flip >> 16)};
            for (int i = 0; i < 3 * n; i += 3) {
                p[i] = static_cast<uint8_t>((p[i] & k[0]) ^ f[0]);
                p[i + 1] = static_cast<uint8_t>((p[i + 1] & k[1]) ^ f[1]);
                p[i + 2] = static_cast<uint8_t>((p[i + 2] & k[2]) ^ f[2]);
            }
        }
        return;
    }
    case 16: {
        uint8_t* p = row + 2 * a;
        if (!keep) {
            fill16(p, n, flip);
        } else {
            for (int i = 0; i < n; ++i) {
                uint16_t d;
                std::memcpy(&d, p + 2 * i, 2);
                d = static_cast<uint16_t>((d & keep) ^ flip);
                std::memcpy(p + 2 * i, &d, 2);
            }
        }
        return;
    }
    case 8: {
        uint8_t* p = row + a;
        if (!keep) {
            std::memset(p, static_cast<uint8_t>(flip), static_cast<size_t>(n));
        } else {
            for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>((p[i] & keep) ^ flip);
        }
        return;
    }
    default:
        // The packed depths end up here. Whole bytes can be set when the old pixels do not matter,
        // otherwise the pixels are read and written one at a time.
        if (!keep) {
            fillPacked(row, px.bpp, a, b, flip);
            return;
        }
        for (int x = a; x < b; ++x) px.put(x, y, (px.get(x, y) & keep) ^ flip);
        return;
    }
}

std::vector<QRect>::const_iterator RowFiller::bandOf(int y) const
{
    const std::vector<QRect>& rects = *rects_;
    // Remembers the last band, as fills mostly ask for the same row or the next. This changes
    // state inside a const method, so threads must not share one filler over a complex clip.
    if (y >= bandTop_ && y <= bandBottom_) return band_;
    // Going down the rows, the band right after the remembered one is tried before the binary
    // search. If the bands are 0 to 9 and 10 to 19, row 10 is found at bandEnd_ directly.
    auto start = bandTop_ <= bandBottom_ && y > bandBottom_ && bandEnd_ != rects.end() && bandEnd_->top() <= y &&
                         bandEnd_->bottom() >= y
                     ? bandEnd_
                     : bandAt(rects, y);
    // The remembered band is left as it is, and clipRow turns this result into an empty row.
    if (start == rects.end() || start->top() > y) return start; // between bands: nothing
    band_ = start;
    bandTop_ = start->top();
    bandBottom_ = start->bottom();
    bandEnd_ = start;
    while (bandEnd_ != rects.end() && bandEnd_->top() == bandTop_) ++bandEnd_;
    return band_;
}

// Calls run with the non-empty parts [a, b) of the spans that lie in the clip. A span [0, 100)
// over rectangles with columns 10 to 19 and 30 to 39 gives [10, 20) and [30, 40).
template <class Run>
void RowFiller::clipped(int y, const XSpan* spans, size_t n, const ClipRow* given, Run&& run) const
{
    if (t_.rectClip) {
        const int lo = t_.bounds.left(), hi = t_.bounds.right() + 1;
        for (size_t i = 0; i < n; ++i) {
            const int a = std::max(spans[i].x0, lo), b = std::min(spans[i].x1, hi);
            if (a < b) run(a, b);
        }
        // A polygon's next rows are usually the same columns: ask for their lines early.
        if (!given && n && y + 2 <= t_.bounds.bottom() && t_.px.bpp >= 8) {
            // Packed pixels are left out because bpp / 8 would be 0 for them. The test on y + 2
            // keeps the row within the target.
            const int a = std::max(spans[0].x0, lo);
            __builtin_prefetch(t_.px.row(y + 2) + static_cast<ptrdiff_t>(a) * (t_.px.bpp / 8), 1);
        }
        return;
    }
    // A caller that paints one row in several calls can pass the clip in and save the lookup.
    const ClipRow clip = given ? *given : clipRow(y);
    for (size_t i = 0; i < n; ++i)
        for (const QRect* r = clip.first; r != clip.last; ++r) {
            const int a = std::max(spans[i].x0, r->left()), b = std::min(spans[i].x1, r->right() + 1);
            if (a < b) run(a, b);
        }
}

ClipRow RowFiller::clipRow(int y) const
{
    const auto end = rects_->end();
    const auto start = bandOf(y);
    auto r = start;
    while (r != end && r->top() <= y) ++r;
    // This also covers a start at the end of the list, which must not be dereferenced below.
    if (r == start) return ClipRow{};
    return ClipRow{&*start, &*start + (r - start)};
}

void RowFiller::operator()(int y, const XSpan* spans, size_t n) const
{
    paint(y, spans, n, nullptr);
}

// clip has to come from clipRow for this same y, since its rectangles are used without looking at
// their rows.
void RowFiller::operator()(int y, const XSpan* spans, size_t n, const ClipRow& clip) const
{
    paint(y, spans, n, &clip);
}

void RowFiller::paint(int y, const XSpan* spans, size_t n, const ClipRow* clip) const
{
    // The row is checked before its address is taken. Columns are cut later, in clipped.
    if (idle_ || y < t_.bounds.top() || y > t_.bounds.bottom()) return;
    // The plain fills of the common depths straight into the row; the rest
    // through run.
    uint8_t* row = t_.px.row(y);
    // With keep_ at 0 the result does not depend on the old pixels and flip_ is the finished
    // value. Depths without a case of their own, such as 16, fall through to run.
    if (ink_.solid && !keep_) {
        switch (t_.px.bpp) {
        case 32: {
            const uint32_t w = flip_ | t_.px.alpha;
            clipped(y, spans, n, clip, [&](int a, int b) { fill32(reinterpret_cast<uint32_t*>(row) + a, b - a, w); });
            return;
        }
        case 24: clipped(y, spans, n, clip, [&](int a, int b) { fill24(row + 3 * a, b - a, pattern_); }); return;
        case 8:
            clipped(y, spans, n, clip, [&](int a, int b) {
                std::memset(row + a, static_cast<uint8_t>(flip_), static_cast<size_t>(b - a));
            });
            return;
        default: break;
        }
    }
    clipped(y, spans, n, clip, [&](int a, int b) { run(y, a, b); });
}

// Sets up a filler for a single span. Code with many rows does better to keep one RowFiller, which
// works out the ink once and remembers the clip band.
void fillSpan(const Target& t, int y, int x0, int x1, const Ink& ink, int rop2)
{
    RowFiller(t, ink, rop2).span(y, x0, x1);
}

void fillRow(const Target& t, int y, const XSpan* spans, size_t n, const Ink& ink, int rop2)
{
    RowFiller(t, ink, rop2)(y, spans, n);
}

void plot(const Target& t, int x, int y, uint32_t v, int rop2)
{
    // Visibility is tested before the pixel is read or written, so callers may pass points outside
    // the target.
    if (rop2 == R2_NOP || !t.visible(x, y)) return;
    const uint32_t d = rop2 == R2_COPYPEN ? 0 : t.px.get(x, y);
    t.px.put(x, y, applyRop2(rop2, v, d) & t.px.valueMask());
}

} // namespace kvgdi
