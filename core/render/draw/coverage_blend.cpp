// The coverage blends of the anti-aliased painter and the grey row blend.
// Every call keeps its row operation and scratch counters to itself, so that
// drawing threads blend at the same time without sharing anything.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "antialias.h"
#include "kbl32c.h"

namespace kmf::draw {

namespace {

constexpr BYTE kNibbleCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
// The counts of a mask byte's two pixels as the two bytes of a counter pair
// in memory: the high nibble's pixel first.
static_assert(std::endian::native == std::endian::little);
constexpr auto kPairCount = [] {
    std::array<std::uint16_t, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = static_cast<std::uint16_t>(kNibbleCount[v >> 4] | kNibbleCount[v & 15] << 8);
    return t;
}();
constexpr BYTE kBit[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

struct Image {
    BYTE* bits = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
    int bpp = 0;
    explicit Image(short h)
    {
        if (!h) return;
        bits = KBLGetBits(h);
        stride = KBLGetScanBytes(h);
        width = KBLWidth(h);
        height = KBLHeight(h);
        bpp = KBLbpp(h);
    }
    // Top-down row y.
    BYTE* Row(int y) const { return bits + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(stride); }
};

// The per-pixel operation of one blend call; everything it needs is passed
// in, so that concurrent calls share nothing.
struct RowBlend {
    enum Kind { Colour24, Colour1, Image24 } kind;
    COLORREF colour = 0;
    const Image* fill = nullptr;
};

void BlendRow(const RowBlend& op, BYTE* counts, const Image& target, int y, int left, int w, int fillRow)
{
    BYTE* row = target.Row(y);
    const BYTE r = GetRValue(op.colour), g = GetGValue(op.colour), b = GetBValue(op.colour);
    const BYTE* src = op.kind == RowBlend::Image24 ? op.fill->Row(fillRow) : nullptr;
    for (int i = 0; i < w; ++i) {
        const int c = counts[i];
        counts[i] = 0;
        if (c == 0) continue;
        const int x = left + i;
        switch (op.kind) {
        case RowBlend::Colour24: {
            BYTE* p = row + x * 3;
            if (c == 16) {
                p[0] = b, p[1] = g, p[2] = r;
            } else {
                p[0] = static_cast<BYTE>(p[0] + (((b - p[0]) * c) >> 4));
                p[1] = static_cast<BYTE>(p[1] + (((g - p[1]) * c) >> 4));
                p[2] = static_cast<BYTE>(p[2] + (((r - p[2]) * c) >> 4));
            }
            break;
        }
        case RowBlend::Colour1:
            if (op.colour & 0xFFFFFF)
                row[x >> 3] |= kBit[x & 7];
            else
                row[x >> 3] &= static_cast<BYTE>(~kBit[x & 7]);
            break;
        case RowBlend::Image24: {
            BYTE* p = row + x * 3;
            const BYTE* s = src + i * 3;
            if (c == 16) {
                p[0] = s[0], p[1] = s[1], p[2] = s[2];
            } else {
                for (int k = 0; k < 3; ++k) p[k] = static_cast<BYTE>(p[k] + (c * (s[k] - p[k])) / 16);
            }
            break;
        }
        }
    }
}

// The counting loop shared by both blends.
void BlitMaskCoverage(int n, const RowBlend& op, short maskHandle, short targetHandle, short clipHandle,
                      const RECT& dest)
{
    if (n != 4) return; // the counting reads 4 rows and 4-bit groups
    const Image mask(maskHandle), target(targetHandle), clip(clipHandle);
    if (!mask.bits || !target.bits) return;
    const int w = dest.right - dest.left + 1, h = dest.bottom - dest.top + 1;
    if (w <= 0 || h <= 0 || mask.width < n * w || mask.height < n * h) return;
    if (dest.left < 0 || dest.top < 0 || dest.right >= target.width || dest.bottom >= target.height) return;
    const bool useClip = clip.bits && clip.width == target.width && clip.height == target.height && clip.bpp == 1;
    // Scratch counters of this call alone: eight pixels a mask word.
    const int words = (n * w + 31) / 32;
    // On the stack for objects of up to 512 pixels across, most of them.
    BYTE local[512];
    std::vector<BYTE> wide;
    const size_t size = static_cast<size_t>(words) * 8;
    BYTE* counts = local;
    if (size > sizeof local) {
        wide.assign(size, 0);
        counts = wide.data();
    } else {
        std::memset(local, 0, size);
    }
    for (int ry = h - 1; ry >= 0; --ry) {
        for (int k = 0; k < n; ++k) {
            BYTE* m = mask.Row(ry * n + k);
            for (int j = 0; j < words; ++j) {
                std::uint32_t word;
                std::memcpy(&word, m + 4 * j, 4);
                if (!word) continue;
                std::memset(m + 4 * j, 0, 4); // the mask is left clean for the next call
                // Eight counters at once: none passes 16, so no byte
                // carries into the next.
                BYTE* c = counts + 8 * j;
                std::uint64_t eight;
                std::memcpy(&eight, c, 8);
                eight += std::uint64_t{kPairCount[word & 0xFF]} | std::uint64_t{kPairCount[(word >> 8) & 0xFF]} << 16 |
                         std::uint64_t{kPairCount[(word >> 16) & 0xFF]} << 32 |
                         std::uint64_t{kPairCount[word >> 24]} << 48;
                std::memcpy(c, &eight, 8);
            }
        }
        const int y = dest.top + ry;
        if (useClip) {
            const BYTE* c = clip.Row(y);
            for (int i = 0; i < w; ++i) {
                const int x = dest.left + i;
                if (!(c[x >> 3] & kBit[x & 7])) counts[i] = 0;
            }
        }
        BlendRow(op, counts, target, y, dest.left, w, ry);
        std::memset(counts + w, 0, size - static_cast<size_t>(w));
    }
}

} // namespace

void BlendCoverageColor(int n, COLORREF colour, short mask, short target, short clip, const RECT& dest, int, int)
{
    const int bpp = KBLbpp(target);
    if (bpp != 24 && bpp != 1) return;
    RowBlend op{bpp == 24 ? RowBlend::Colour24 : RowBlend::Colour1, colour, nullptr};
    BlitMaskCoverage(n, op, mask, target, clip, dest);
}

void BlendCoverageImage(int n, short fillImage, short mask, short target, short clip, const RECT& dest, int, int)
{
    if (KBLbpp(target) != 24 || KBLbpp(fillImage) != 24) return;
    const Image fill(fillImage);
    if (fill.width < dest.right - dest.left + 1 || fill.height < dest.bottom - dest.top + 1) return;
    RowBlend op{RowBlend::Image24, 0, &fill};
    BlitMaskCoverage(n, op, mask, target, clip, dest);
}

void BlendGrayRow(COLORREF colour, BYTE* levels, BYTE* pixels, int count)
{
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    for (int i = 0; i < count; ++i, pixels += 3) {
        const int level = levels[i];
        levels[i] = 0;
        if (level == 0) continue;
        if (level >= 64) {
            pixels[0] = static_cast<BYTE>(b), pixels[1] = static_cast<BYTE>(g), pixels[2] = static_cast<BYTE>(r);
            continue;
        }
        pixels[0] = static_cast<BYTE>(pixels[0] + (((b - pixels[0]) * level) >> 6));
        pixels[1] = static_cast<BYTE>(pixels[1] + (((g - pixels[1]) * level) >> 6));
        pixels[2] = static_cast<BYTE>(pixels[2] + (((r - pixels[2]) * level) >> 6));
    }
}

} // namespace kmf::draw
