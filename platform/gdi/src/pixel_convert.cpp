// The source-to-destination pixel conversion of block transfers: tables for
// sources of eight bits or fewer, channel shifts worked out once for the
// rest, a cache in front of the palette search.
#include "pixel_convert.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kvgdi {

namespace {
constexpr uint64_t kEmpty = 0xFFFFFFFFu; // no value: a palette index is never all ones
constexpr int kCacheBits = 12;
} // namespace

PixelConverter::PixelConverter(const Pixels& s, const Pixels& d, COLORREF srcBk, COLORREF dstText, COLORREF dstBk,
                               size_t pixels)
    : src_(s), dst_(d)
{
    const bool sameMasks = std::memcmp(s.masks, d.masks, sizeof s.masks) == 0;
    raw_ = s.bpp == d.bpp && (s.bpp == 1 || (s.bpp > 8 && sameMasks));
    monoToColour_ = !raw_ && s.monoDdb && d.bpp != 1;
    colourToMono_ = !raw_ && d.monoDdb && s.bpp != 1;
    if (monoToColour_) {
        c0_ = d.toPixel(dstText);
        c1_ = d.toPixel(dstBk);
    }
    if (colourToMono_) srcBkPixel_ = s.toPixel(srcBk);
    if (raw_) {
        kind_ = Kind::Raw;
        identity_ = true;
        return;
    }
    if (s.bpp <= 8 && pixels < (size_t(1) << s.bpp)) {
        // Fewer pixels than values: each through the colours.
        kind_ = Kind::Direct;
        return;
    }
    if (s.bpp <= 8) {
        kind_ = Kind::Table;
        table_.resize(size_t(1) << s.bpp);
        identity_ = s.bpp == d.bpp;
        for (uint32_t v = 0; v < table_.size(); ++v) {
            table_[v] = byColour(v);
            if (table_[v] != v) identity_ = false;
        }
        return;
    }
    if (colourToMono_) {
        kind_ = Kind::ToMono;
        return;
    }
    if (d.bpp <= 8) {
        kind_ = Kind::ToPalette;
        int bits = 4;
        while (bits < kCacheBits && (size_t(1) << bits) < pixels) ++bits;
        cache_.assign(size_t(1) << bits, kEmpty);
        cacheShift_ = 32 - bits;
        return;
    }
    // 24-bit pixels have the standard layout whatever their masks say.
    static const uint32_t kStandard[3] = {0xFF0000u, 0x00FF00u, 0x0000FFu};
    auto codec = [](const Pixels& p, Channel* c) {
        const uint32_t* m = p.bpp == 24 ? kStandard : p.masks;
        for (int i = 0; i < 3; ++i) c[i] = Channel{m[i], m[i] ? std::countr_zero(m[i]) : 0, std::popcount(m[i])};
    };
    codec(s, in_);
    codec(d, out_);
    bool same = true;
    for (int i = 0; i < 3; ++i) same = same && in_[i].mask == out_[i].mask && in_[i].bits == 8;
    if (same) {
        // Eight-bit channels in the same places: the pixel keeps its channel bits.
        kind_ = Kind::Keep;
        keep_ = in_[0].mask | in_[1].mask | in_[2].mask;
        identity_ = (keep_ & d.valueMask()) == d.valueMask();
        return;
    }
    kind_ = Kind::Channels;
}

uint32_t PixelConverter::byColour(uint32_t v) const
{
    if (monoToColour_) return v ? c1_ : c0_;
    if (colourToMono_) return v == srcBkPixel_ ? 1u : 0u; // background → white, the rest → black
    return dst_.toPixel(src_.toColor(v));
}

// Pixels::toColor then Pixels::toPixel, channel by channel.
uint32_t PixelConverter::channels(uint32_t v) const
{
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const Channel& a = in_[i];
        uint32_t c8 = 0;
        if (a.mask) {
            const uint32_t x = (v & a.mask) >> a.shift;
            c8 = a.bits >= 8 ? x >> (a.bits - 8) : ((x << (8 - a.bits)) | (x >> std::max(0, 2 * a.bits - 8))) & 0xFF;
        }
        const Channel& b = out_[i];
        if (b.mask) {
            const uint32_t y = b.bits >= 8 ? c8 << (b.bits - 8) : c8 >> (8 - b.bits);
            out |= (y << b.shift) & b.mask;
        }
    }
    return out;
}

uint32_t PixelConverter::cached(uint32_t v)
{
    uint64_t& e = cache_[(v * 2654435761u) >> cacheShift_];
    if ((e & 0xFFFFFFFFu) != kEmpty && static_cast<uint32_t>(e >> 32) == v) return static_cast<uint32_t>(e);
    const uint32_t r = byColour(v);
    e = (static_cast<uint64_t>(v) << 32) | r;
    return r;
}

void PixelConverter::convert(uint32_t* v, size_t n)
{
    switch (kind_) {
    case Kind::Raw: return;
    case Kind::Table:
        for (size_t i = 0; i < n; ++i) v[i] = table_[v[i]];
        return;
    case Kind::Direct:
        for (size_t i = 0; i < n; ++i) v[i] = byColour(v[i]);
        return;
    case Kind::ToMono:
        for (size_t i = 0; i < n; ++i) v[i] = v[i] == srcBkPixel_ ? 1u : 0u;
        return;
    case Kind::Keep:
        for (size_t i = 0; i < n; ++i) v[i] &= keep_;
        return;
    case Kind::Channels:
        for (size_t i = 0; i < n; ++i) v[i] = channels(v[i]);
        return;
    case Kind::ToPalette:
        for (size_t i = 0; i < n; ++i) v[i] = cached(v[i]);
        return;
    }
}

} // namespace kvgdi
