// Source rows read into values and written in the destination's layout,
// the copies that need no values, and the pattern rows of a transfer.
#include "blit_rows.h"
#include "cpu_features.h"

#include <immintrin.h>

#include <cstring>

namespace kvgdi {

namespace {

// Moves rows of pixels between depths for block transfers: readValues turns a source row into one
// 32-bit value a pixel, storeValues packs such values into a destination row, and copyPixels,
// expand24To32 and shrink32To24 move pixels with no array of values between. Source columns are
// either a run from c0 or a list in cols, which lets a caller repeat, skip or mirror pixels.
// PatternRows lays out the brush side through the same storeValues. Words go through memcpy, so
// rows need no alignment, and the code counts on little-endian byte order.
template <int B, bool Mapped>
void readRow(const uint8_t* r, int c0, const int* cols, int n, uint32_t* v, uint32_t mask32)
{
    for (int i = 0; i < n; ++i) {
        const int x = Mapped ? cols[i] : c0 + i;
        if constexpr (B == 1) {
            // The leftmost pixel is the top bit: x = 10 is in byte 1, shifted right by 7 - 2 = 5.
            v[i] = (r[x >> 3] >> (7 - (x & 7))) & 1u;
        } else if constexpr (B == 4) {
            // Two pixels a byte, the even one in the high half: x = 5 reads the low half of byte
            // 2.
            v[i] = (x & 1) ? (r[x >> 1] & 0xFu) : (r[x >> 1] >> 4);
        } else if constexpr (B == 8) {
            v[i] = r[x];
        } else if constexpr (B == 16) {
            v[i] = static_cast<uint32_t>(r[2 * x]) | (static_cast<uint32_t>(r[2 * x + 1]) << 8);
        } else if constexpr (B == 24) {
            const uint8_t* p = r + 3 * x;
            v[i] =
                static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
        } else {
            uint32_t w;
            std::memcpy(&w, r + 4 * static_cast<size_t>(x), 4);
            v[i] = w & mask32;
        }
    }
}

// Turns the depth into a template argument once a row, which keeps the depth test out of the pixel
// loop. The mask is read at 32 bits alone, so the other depths pass 0.
template <bool Mapped>
void readAny(const Pixels& s, const uint8_t* r, int c0, const int* cols, int n, uint32_t* v)
{
    switch (s.bpp) {
    case 1: readRow<1, Mapped>(r, c0, cols, n, v, 0); return;
    case 4: readRow<4, Mapped>(r, c0, cols, n, v, 0); return;
    case 8: readRow<8, Mapped>(r, c0, cols, n, v, 0); return;
    case 16: readRow<16, Mapped>(r, c0, cols, n, v, 0); return;
    case 24: readRow<24, Mapped>(r, c0, cols, n, v, 0); return;
    default: readRow<32, Mapped>(r, c0, cols, n, v, s.valueMask()); return;
    }
}

template <int B>
void copyRow(const uint8_t* row, int c0, const int* cols, int n, uint8_t* out, uint32_t m, uint32_t a)
{
    // One memcpy does when the columns are a run and m and a would change nothing. One- and
    // three-byte pixels ignore m and a in any case; for two bytes a needs no test, since
    // copyPixels passes 0.
    if (!cols && (B == 3 || B == 1 || (B == 2 && m == 0xFFFF) || (m == ~0u && a == 0))) {
        std::memcpy(out, row + static_cast<size_t>(c0) * B, static_cast<size_t>(n) * B);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const uint8_t* p = row + static_cast<size_t>(cols ? cols[i] : c0 + i) * B;
        if constexpr (B == 4 || B == 2) {
            // Starts at zero because with B == 2 the memcpy fills just the lower two bytes.
            uint32_t w = 0;
            std::memcpy(&w, p, B);
            w = (w & m) | a;
            std::memcpy(out + static_cast<size_t>(i) * B, &w, B);
        } else {
            std::memcpy(out + static_cast<size_t>(i) * B, p, B);
        }
    }
}

// Eight pixels a step: each half of the word takes twelve bytes through a
// shuffle. Returns the pixels done; the last step reads 28 bytes, so at
// least ten pixels are left before it. The same place `ahead` bytes away is
// asked for on the way.
__attribute__((target("avx2"))) int expandAvx2(const uint8_t* p, int n, uint8_t* out, uint32_t m, uint32_t a,
                                               ptrdiff_t ahead)
{
    // The shuffle works within each 128-bit half, so the same order stands twice. An index of -1
    // writes zero to the fourth byte, which add may then fill.
    const __m256i order = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                           -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(m)), add = _mm256_set1_epi32(static_cast<int>(a));
    int i = 0;
    for (; i + 10 <= n; i += 8) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * static_cast<size_t>(i)));
        // The upper half begins at pixel i + 4, 12 bytes on. Each load takes 16 bytes though the
        // shuffle uses 12 of them.
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * static_cast<size_t>(i) + 12));
        __m256i v = _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), order);
        v = _mm256_or_si256(_mm256_and_si256(v, keep), add);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * static_cast<size_t>(i)), v);
        // A prefetch is a hint and does not fault, so the address may fall outside the bitmap at
        // its last row.
        __builtin_prefetch(p + 3 * static_cast<ptrdiff_t>(i) + ahead);
    }
    return i;
}

} // namespace

void readValues(const Pixels& s, const uint8_t* row, int c0, const int* cols, int n, uint32_t* v)
{
    if (cols)
        readAny<true>(s, row, 0, cols, n, v);
    else
        readAny<false>(s, row, c0, nullptr, n, v);
}

void storeValues(int bpp, const uint32_t* v, int n, uint8_t* out, int first, uint32_t m, uint32_t a)
{
    switch (bpp) {
    case 32: {
        uint8_t* o = out + 4 * static_cast<size_t>(first);
        for (int i = 0; i < n; ++i) {
            const uint32_t w = (v[i] & m) | a;
            std::memcpy(o + 4 * static_cast<size_t>(i), &w, 4);
        }
        return;
    }
    case 24: {
        uint8_t* o = out + 3 * static_cast<size_t>(first);
        for (int i = 0; i < n; ++i) {
            o[3 * i] = static_cast<uint8_t>(v[i]);
            o[3 * i + 1] = static_cast<uint8_t>(v[i] >> 8);
            o[3 * i + 2] = static_cast<uint8_t>(v[i] >> 16);
        }
        return;
    }
    case 16: {
        uint8_t* o = out + 2 * static_cast<size_t>(first);
        for (int i = 0; i < n; ++i) {
            // m applies at 16 bits but a does not; 24 bits and the depths of 8 or fewer use
            // neither.
            const uint32_t w = v[i] & m;
            o[2 * i] = static_cast<uint8_t>(w);
            o[2 * i + 1] = static_cast<uint8_t>(w >> 8);
        }
        return;
    }
    case 8: {
        uint8_t* o = out + first;
        for (int i = 0; i < n; ++i) o[i] = static_cast<uint8_t>(v[i]);
        return;
    }
    default: {
        // Below 8 bits pixels share a byte, so each is merged in and its neighbours keep their
        // bits. At 4 bits, pixel 3 has bit = 12: byte 1, shift 8 - 4 - 4 = 0, the low half.
        const uint32_t pm = (1u << bpp) - 1;
        for (int i = 0; i < n; ++i) {
            const int bit = (first + i) * bpp;
            const int shift = 8 - bpp - (bit & 7);
            uint8_t& b = out[bit >> 3];
            b = static_cast<uint8_t>((b & ~(pm << shift)) | ((v[i] & pm) << shift));
        }
        return;
    }
    }
}

void copyPixels(int bpp, const uint8_t* row, int c0, const int* cols, int n, uint8_t* out, uint32_t m, uint32_t a)
{
    switch (bpp) {
    case 32: copyRow<4>(row, c0, cols, n, out, m, a); return;
    case 24: copyRow<3>(row, c0, cols, n, out, m, a); return;
    // Cutting m to 16 bits makes ~0u equal 0xFFFF, which copyRow knows as a mask that keeps
    // everything.
    case 16: copyRow<2>(row, c0, cols, n, out, m & 0xFFFF, 0); return;
    default: copyRow<1>(row, c0, cols, n, out, m, a); return;
    }
}

void expand24To32(const uint8_t* row, int c0, const int* cols, int n, uint8_t* out, uint32_t m, uint32_t a,
                  ptrdiff_t ahead)
{
    int i = 0;
    if (!cols) {
        // Four pixels are three words: b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3.
        const uint8_t* p = row + 3 * static_cast<size_t>(c0);
        // The three loops share i. With n = 21 the vector loop stops at 16, the word loop at 20
        // and the last loop does one pixel.
        if (hasAvx2()) i = expandAvx2(p, n, out, m, a, ahead);
        for (; i + 4 <= n; i += 4) {
            uint32_t w[3];
            std::memcpy(w, p + 3 * static_cast<size_t>(i), sizeof w);
            // The first three words carry the next pixel's blue in their top byte, so m must clear
            // that byte or a must set it whole.
            const uint32_t o[4] = {(w[0] & m) | a, (((w[0] >> 24) | (w[1] << 8)) & m) | a,
                                   (((w[1] >> 16) | (w[2] << 16)) & m) | a, ((w[2] >> 8) & m) | a};
            std::memcpy(out + 4 * static_cast<size_t>(i), o, sizeof o);
        }
    }
    for (; i < n; ++i) {
        const uint8_t* p = row + 3 * static_cast<size_t>(cols ? cols[i] : c0 + i);
        const uint32_t v =
            static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
        const uint32_t w = (v & m) | a;
        std::memcpy(out + 4 * static_cast<size_t>(i), &w, 4);
    }
}

void shrink32To24(const uint8_t* row, int c0, const int* cols, int n, uint8_t* out)
{
    int i = 0;
    if (!cols) {
        const uint8_t* p = row + 4 * static_cast<size_t>(c0);
        for (; i + 4 <= n; i += 4) {
            uint32_t v[4];
            std::memcpy(v, p + 4 * static_cast<size_t>(i), sizeof v);
            // The reverse packing: each source top byte is masked or shifted out, and four pixels
            // fill exactly 12 bytes.
            const uint32_t w[3] = {(v[0] & 0xFFFFFFu) | (v[1] << 24), ((v[1] >> 8) & 0xFFFFu) | (v[2] << 16),
                                   ((v[2] >> 16) & 0xFFu) | (v[3] << 8)};
            std::memcpy(out + 3 * static_cast<size_t>(i), w, sizeof w);
        }
    }
    for (; i < n; ++i)
        std::memcpy(out + 3 * static_cast<size_t>(i), row + 4 * static_cast<size_t>(cols ? cols[i] : c0 + i), 3);
}

// Holds ink by reference, so the ink must outlive this object. The row size is settled first,
// since the cache limit and both buffers follow from it.
PatternRows::PatternRows(const Ink& ink, int bpp, int x0, int x1)
    : ink_(ink), bpp_(bpp), x0_(x0), n_(x1 - x0), bytes_((static_cast<size_t>(x1 - x0) * bpp + 7) / 8)
{
    periodic_ = !ink.none && !ink.solid;
    ph_ = periodic_ ? ink.ph : 1;
    // The bytes after which a row repeats: one pixel's, or the pattern's width.
    int period = 0;
    if (!periodic_)
        period = bpp >= 8 ? bpp / 8 : 1;
    else if (ink.pw * bpp % 8 == 0)
        period = ink.pw * bpp / 8;
    // An 8-pixel brush at 32 bits repeats after 32 bytes and qualifies; at 24 bits it repeats
    // after 24, which does not divide 64. With 128 bytes kept, a read of up to 64 bytes from any
    // offset masked by 63 stays inside the row.
    if (period > 0 && 64 % period == 0) {
        wrap_ = 63;
        bytes_ = 128;
        n_ = 128 * 8 / bpp;
    }
    values_.resize(static_cast<size_t>(n_));
    // Every pattern row once, when they take little room.
    const bool cached = periodic_ && static_cast<size_t>(ph_) * bytes_ <= (size_t(1) << 18);
    rows_.assign(cached ? static_cast<size_t>(ph_) * bytes_ : bytes_, 0);
    // made_ stays empty when the rows are not cached, and row() takes that as the sign to rebuild
    // its single buffer.
    if (cached) made_.assign(static_cast<size_t>(ph_), false);
    if (!periodic_) build(0, rows_.data());
}

const uint8_t* PatternRows::row(int y)
{
    if (!periodic_) return rows_.data();
    // The remainder of a negative number is negative in C++, hence the correction: y = -1 with oy
    // = 0 and ph_ = 8 gives row 7.
    int py = (y - ink_.oy) % ph_;
    if (py < 0) py += ph_;
    if (!made_.empty()) {
        uint8_t* r = rows_.data() + static_cast<size_t>(py) * bytes_;
        if (!made_[static_cast<size_t>(py)]) {
            build(py, r);
            made_[static_cast<size_t>(py)] = true;
        }
        return r;
    }
    // The single buffer is overwritten when another pattern row is asked for, so a pointer
    // returned earlier then shows the new row.
    if (current_ != py) {
        build(py, rows_.data());
        current_ = py;
    }
    return rows_.data();
}

void PatternRows::build(int py, uint8_t* out)
{
    if (!periodic_) {
        const uint32_t v = ink_.none ? 0 : ink_.value;
        for (uint32_t& e : values_) e = v;
    } else {
        const int pw = ink_.pw;
        // Phase of the first pixel within the pattern, brought into [0, pw) like the row number;
        // from there the columns wrap without a division.
        int px = (x0_ - ink_.ox) % pw;
        if (px < 0) px += pw;
        const uint32_t* line = ink_.pat.data() + static_cast<size_t>(py) * pw;
        for (uint32_t& e : values_) {
            e = line[px];
            if (++px == pw) px = 0;
        }
    }
    storeValues(bpp_, values_.data(), n_, out, 0, ~0u, 0);
}

} // namespace kvgdi
