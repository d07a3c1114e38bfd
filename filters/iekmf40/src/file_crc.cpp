// The native file's CRC-32: carry-less multiplication where the processor has it, else
// the table.
#include "file_crc.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kmf::file {

namespace {

std::uint32_t TableCrc(std::uint32_t crc, const unsigned char* p, size_t n)
{
    return static_cast<std::uint32_t>(crc32_z(crc, p, n));
}

#if defined(__x86_64__)

// Folding of the reflected polynomial 0x104C11DB7: the 128-bit state is
// multiplied by x^(512+64) and x^512 (four lanes of 64 bytes), x^(128+64)
// and x^128 (one lane), then reduced to 64 and, by Barrett's method, to 32
// bits. The constants are those powers of x modulo the polynomial, bit
// reflected and shifted by one.
constexpr std::uint64_t kFold512[2] = {0x0154442bd4ull, 0x01c6e41596ull};
constexpr std::uint64_t kFold128[2] = {0x01751997d0ull, 0x00ccaa009eull};
constexpr std::uint64_t kFold64 = 0x0163cd6124ull;
constexpr std::uint64_t kBarrett[2] = {0x01db710641ull, 0x01f7011641ull};

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i state, __m128i constants, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(state, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(state, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// The inverted CRC of n bytes, n a multiple of 16 and at least 64, from the
// inverted CRC before them.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t FoldedCrc(std::uint32_t inverted, const unsigned char* p,
                                                                 size_t n)
{
    const auto load = [](const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    __m128i a = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(inverted)));
    __m128i b = load(p + 16), c = load(p + 32), d = load(p + 48);
    p += 64;
    n -= 64;
    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512[1]), static_cast<long long>(kFold512[0]));
    for (; n >= 64; p += 64, n -= 64) {
        a = Fold(a, k512, load(p));
        b = Fold(b, k512, load(p + 16));
        c = Fold(c, k512, load(p + 32));
        d = Fold(d, k512, load(p + 48));
    }
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128[1]), static_cast<long long>(kFold128[0]));
    a = Fold(a, k128, b);
    a = Fold(a, k128, c);
    a = Fold(a, k128, d);
    for (; n >= 16; p += 16, n -= 16) a = Fold(a, k128, load(p));
    // 128 bits to 64.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    a = _mm_xor_si128(_mm_srli_si128(a, 8), _mm_clmulepi64_si128(a, k128, 0x10));
    const __m128i k64 = _mm_cvtsi64_si128(static_cast<long long>(kFold64));
    a = _mm_xor_si128(_mm_srli_si128(a, 4), _mm_clmulepi64_si128(_mm_and_si128(a, low32), k64, 0x00));
    // 64 bits to 32.
    const __m128i barrett = _mm_set_epi64x(static_cast<long long>(kBarrett[1]), static_cast<long long>(kBarrett[0]));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(a, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(a, t), 1));
}

bool HasCarrylessMultiply()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

#endif

} // namespace

std::uint32_t FileCrc(std::uint32_t crc, const void* bytes, size_t size)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
#if defined(__x86_64__)
    if (size >= 64 && HasCarrylessMultiply()) {
        const size_t folded = size & ~size_t(15);
        crc = ~FoldedCrc(~crc, p, folded);
        p += folded;
        size -= folded;
    }
#endif
    return size ? TableCrc(crc, p, size) : crc;
}

std::uint32_t FileCrcJoin(std::uint32_t first, std::uint32_t second, unsigned long long secondSize)
{
    return static_cast<std::uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondSize)));
}

} // namespace kmf::file
