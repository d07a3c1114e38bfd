// Runs of one pixel value written into a row of 32- or 24-bit pixels. The
// spans of fills are mostly short: a run is written with two stores that
// overlap in its middle, or with blocks and an overlapping last store, never
// past its ends.
#pragma once

#include <cstdint>
#include <cstring>

namespace kvgdi {

// The bytes of a 24-bit value over and over (b0 b1 b2 b0 ...): a run's
// bytes from its offset o on are those from bytes + o % 3.
struct Pattern24 {
    uint8_t bytes[64];
    Pattern24() = default;
    explicit Pattern24(uint32_t v)
    {
        bytes[0] = static_cast<uint8_t>(v);
        bytes[1] = static_cast<uint8_t>(v >> 8);
        bytes[2] = static_cast<uint8_t>(v >> 16);
        // Doubling: 3, 6, 12, 24, 48 and then 64 bytes.
        for (int n = 3; n < 48; n *= 2) std::memcpy(bytes + n, bytes, static_cast<size_t>(n));
        std::memcpy(bytes + 48, bytes, 16);
    }
};

// Bytes [0, n) of p from the pattern, where byte 0 is a pixel's first.
inline void fillBytes24(uint8_t* p, int n, const Pattern24& pat)
{
    const uint8_t* b = pat.bytes;
    // The pattern's bytes at offset o of the run start at b + o % 3.
    auto at = [b](int o) { return b + o % 3; };
    if (n <= 16) {
        if (n >= 8) {
            std::memcpy(p, b, 8);
            std::memcpy(p + n - 8, at(n - 8), 8);
        } else if (n >= 4) {
            std::memcpy(p, b, 4);
            std::memcpy(p + n - 4, at(n - 4), 4);
        } else if (n > 0) {
            // Three bytes (one pixel): two and the last one.
            std::memcpy(p, b, 2);
            p[n - 1] = *at(n - 1);
        }
        return;
    }
    if (n <= 32) {
        std::memcpy(p, b, 16);
        std::memcpy(p + n - 16, at(n - 16), 16);
        return;
    }
    int o = 0;
    // Blocks of 48 bytes (16 pixels) begin in phase.
    for (; o + 48 <= n; o += 48) std::memcpy(p + o, b, 48);
    if (o < n) {
        if (n - o <= 16) {
            std::memcpy(p + n - 16, at(n - 16), 16);
        } else if (n - o <= 32) {
            std::memcpy(p + n - 32, at(n - 32), 32);
        } else {
            std::memcpy(p + o, b, 32);
            std::memcpy(p + n - 16, at(n - 16), 16);
        }
    }
}

// n pixels of 24 bits from p.
inline void fill24(uint8_t* p, int n, const Pattern24& pat)
{
    if (n > 0) fillBytes24(p, 3 * n, pat);
}

inline void fill24(uint8_t* p, int n, uint32_t v)
{
    if (n <= 0) return;
    if (n == 1) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        return;
    }
    fill24(p, n, Pattern24(v));
}

// n pixels of one 32-bit value.
inline void fill32(uint32_t* p, int n, uint32_t w)
{
    if (n <= 0) return;
    const uint64_t two = w | static_cast<uint64_t>(w) << 32;
    if (n <= 4) {
        if (n == 1) {
            p[0] = w;
            return;
        }
        std::memcpy(p, &two, 8);
        std::memcpy(p + n - 2, &two, 8);
        return;
    }
    using V4 = uint32_t __attribute__((vector_size(16)));
    const V4 v = {w, w, w, w};
    if (n <= 8) {
        std::memcpy(p, &v, 16);
        std::memcpy(p + n - 4, &v, 16);
        return;
    }
    int i = 0;
    for (; i + 4 <= n; i += 4) std::memcpy(p + i, &v, sizeof v);
    if (i < n) std::memcpy(p + n - 4, &v, 16);
}

} // namespace kvgdi
