// The operands of a block transfer's rows: source pixels read into values,
// values written in the layout of the destination's rows, the layouts that
// move without values (24 and 32 bits into each other) and the pattern rows.
#pragma once

#include "inks.h"
#include "pixels.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvgdi {

// The byte of pixel x in a row of bpp bits a pixel.
inline size_t byteOfPixel(int64_t x, int bpp)
{
    return static_cast<size_t>((x * bpp) >> 3);
}

// Values of n pixels of a source row, as Pixels::get reads them: columns
// c0, c0 + 1, ... or, with cols, cols[0], cols[1], ...
void readValues(const Pixels& s, const uint8_t* row, int c0, const int* cols, int n, uint32_t* v);
// n values written as pixels first, first + 1, ... of a row at out, in the
// layout of bpp bits a pixel (out holds pixel 0 at its first bit); 16- and
// 32-bit values are and'ed with m and or'ed with a.
void storeValues(int bpp, const uint32_t* v, int n, uint8_t* out, int first, uint32_t m, uint32_t a);
// Pixels of one depth of whole bytes (8 bits or more) as they are, from
// columns c0, c0 + 1, ... or through cols; 16- and 32-bit ones and'ed with m
// and or'ed with a.
void copyPixels(int bpp, const uint8_t* row, int c0, const int* cols, int n, uint8_t* out, uint32_t m, uint32_t a);
// 24-bit pixels as 32-bit ones, and'ed with m and or'ed with a, and back.
// The expansion asks on its way for the bytes `ahead` bytes from those it
// reads: the next row, when the rows go down in memory (bottom-up bitmaps),
// where the processor does not look ahead by itself.
void expand24To32(const uint8_t* row, int c0, const int* cols, int n, uint8_t* out, uint32_t m, uint32_t a,
                  ptrdiff_t ahead);
void shrink32To24(const uint8_t* row, int c0, const int* cols, int n, uint8_t* out);

// The pattern of each row over the pixels [x0, x1) in the layout of the
// destination (x0 begins a byte); an ink of none is zero. A pattern whose
// rows repeat every 64 bytes (brushes of 8 pixels in most depths, solid ones)
// keeps 128 bytes a row, which stay in the cache.
class PatternRows {
public:
    PatternRows(const Ink& ink, int bpp, int x0, int x1);
    const uint8_t* row(int y);
    // The wrap of the row kernels: 63 for rows of 128 bytes, else all ones.
    size_t wrap() const { return wrap_; }

private:
    void build(int py, uint8_t* out);
    const Ink& ink_;
    int bpp_, x0_, n_;
    size_t bytes_, wrap_ = ~size_t(0);
    bool periodic_ = false; // a pattern rather than one value
    int ph_ = 1;
    std::vector<uint8_t> rows_; // one row per pattern row when they fit, else one
    std::vector<bool> made_;
    int current_ = -1;
    std::vector<uint32_t> values_;
};

} // namespace kvgdi
