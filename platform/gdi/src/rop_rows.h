// Ternary raster operations over whole rows: the pattern, source and
// destination laid out alike (as the destination's pixels) and combined a
// word of 16 or 32 bytes at a time, each code compiled to its own few
// operations.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvgdi {

// d[i] = (f(p[i & wrap], s[i], d[i]) & m) | a over n bytes, f the code's
// function of the pattern, source and destination bits; m and a repeat every
// eight bytes from d (the value mask and alpha of whole pixels). wrap is all
// ones for a pattern row as long as the others, or 63 for one that repeats
// every 64 bytes (then p holds 127 bytes of it). s and p may be null when
// the code does not read them. On the way the bytes sAhead and dAhead bytes
// from those of s and d are asked for: the next rows, where the rows go down
// in memory and the processor does not look ahead by itself (0: none).
struct RopAhead {
    ptrdiff_t s = 0, d = 0;
};
using RopRow = void (*)(uint8_t* d, const uint8_t* s, const uint8_t* p, size_t n, size_t wrap, uint64_t m, uint64_t a,
                        RopAhead ahead);
RopRow ropRow(uint8_t code);
// The same in 16-byte words whatever the processor (what ropRow falls back to).
RopRow ropRowBaseline(uint8_t code);

} // namespace kvgdi
