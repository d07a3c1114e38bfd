// The row kernels of the 256 ternary codes. Each code is split on one operand
// into two functions of the other two (f = g ^ (x & h), Shannon's expansion
// written with xor), the operand and form chosen at compile time for the
// fewest operations: at most six a word, most codes one to three. Words are
// 32 bytes where the processor has AVX2, else 16.
#include "rop_rows.h"
#include "cpu_features.h"

#include <array>
#include <cstring>
#include <utility>

namespace kvgdi {
namespace {

#define KV_ALWAYS_INLINE inline __attribute__((always_inline))

using V16 = uint64_t __attribute__((vector_size(16)));
using V32 = uint64_t __attribute__((vector_size(32)));

// A function of two operands by its truth table, bit (a << 1 | b). Vectors
// go by reference: the 32-byte ones only live inside the AVX2 kernels.
template <unsigned T, class V>
KV_ALWAYS_INLINE void fn2(const V& a, const V& b, V& r)
{
    if constexpr (T == 0x0)
        r = V{};
    else if constexpr (T == 0xF)
        r = ~V{};
    else if constexpr (T == 0xC)
        r = a;
    else if constexpr (T == 0xA)
        r = b;
    else if constexpr (T == 0x3)
        r = ~a;
    else if constexpr (T == 0x5)
        r = ~b;
    else if constexpr (T == 0x8)
        r = a & b;
    else if constexpr (T == 0xE)
        r = a | b;
    else if constexpr (T == 0x6)
        r = a ^ b;
    else if constexpr (T == 0x4)
        r = a & ~b;
    else if constexpr (T == 0x2)
        r = ~a & b;
    else if constexpr (T == 0x7)
        r = ~(a & b);
    else if constexpr (T == 0x1)
        r = ~(a | b);
    else if constexpr (T == 0x9)
        r = ~(a ^ b);
    else if constexpr (T == 0xD)
        r = a | ~b;
    else
        r = ~a | b;
}

constexpr int cost2(unsigned t)
{
    switch (t) {
    case 0x0:
    case 0xF:
    case 0xC:
    case 0xA: return 0;
    case 0x7:
    case 0x1:
    case 0x9:
    case 0xD:
    case 0xB: return 2;
    default: return 1;
    }
}

// Operands by their bit in the code's index: 0 destination, 1 source, 2 pattern.
// With operand k split off, the other two in order (the higher bit first).
constexpr int hiOf(int k)
{
    return k == 2 ? 1 : 2;
}
constexpr int loOf(int k)
{
    return k == 0 ? 1 : 0;
}

// The code with operand k held at v: a function of the other two.
constexpr unsigned cofactor(unsigned code, int k, unsigned v)
{
    unsigned t = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const unsigned idx = (v << k) | (((i >> 1) & 1u) << hiOf(k)) | ((i & 1u) << loOf(k));
        t |= ((code >> idx) & 1u) << i;
    }
    return t;
}

// f = g ^ (x & h) with g the cofactor at x = 0, or g ^ (~x & h) with g the one
// at x = 1; h is their difference. Without a difference f is g alone.
struct Plan {
    int k = 0;
    bool atOne = false;
    unsigned g = 0, h = 0;
    int cost = 1 << 20;
};

constexpr Plan planOf(unsigned code)
{
    Plan best;
    for (int k = 2; k >= 0; --k) {
        const unsigned g0 = cofactor(code, k, 0), g1 = cofactor(code, k, 1), h = g0 ^ g1;
        for (bool atOne : {false, true}) {
            Plan p{k, atOne, atOne ? g1 : g0, h, 0};
            if (h == 0)
                p.cost = cost2(p.g);
            else if (h == 0xF)
                p.cost = cost2(p.g) + (atOne ? 2 : 1);
            else
                p.cost = cost2(p.g) + cost2(h) + 2;
            if (p.cost < best.cost) best = p;
        }
    }
    return best;
}

template <unsigned C, class V>
KV_ALWAYS_INLINE void rop3(const V& p, const V& s, const V& d, V& r)
{
    constexpr Plan plan = planOf(C);
    const V* ops[3] = {&d, &s, &p};
    const V &x = *ops[plan.k], &a = *ops[hiOf(plan.k)], &b = *ops[loOf(plan.k)];
    V g, h;
    fn2<plan.g>(a, b, g);
    if constexpr (plan.h == 0) {
        r = g;
    } else if constexpr (plan.h == 0xF) {
        r = plan.atOne ? ~(g ^ x) : g ^ x;
    } else {
        fn2<plan.h>(a, b, h);
        r = plan.atOne ? g ^ (~x & h) : g ^ (x & h);
    }
}

template <unsigned C, class V>
KV_ALWAYS_INLINE void rowOf(uint8_t* d, const uint8_t* s, const uint8_t* p, size_t n, size_t wrap, uint64_t m,
                            uint64_t a, RopAhead ahead)
{
    constexpr bool usesP = ((C >> 4) & 0x0F) != (C & 0x0F);
    constexpr bool usesS = ((C >> 2) & 0x33) != (C & 0x33);
    constexpr bool usesD = ((C >> 1) & 0x55) != (C & 0x55);
    constexpr size_t kW = sizeof(V);
    const V M = V{} | m, A = V{} | a;
    auto one = [&](size_t i) __attribute__((always_inline))
    {
        V P{}, S{}, D{};
        if constexpr (usesP) std::memcpy(&P, p + (i & wrap), kW);
        if constexpr (usesS) std::memcpy(&S, s + i, kW);
        if constexpr (usesD) std::memcpy(&D, d + i, kW);
        V r;
        rop3<C>(P, S, D, r);
        r = (r & M) | A;
        std::memcpy(d + i, &r, kW);
    };
    size_t i = 0;
    for (; i + 2 * kW <= n; i += 2 * kW) {
        one(i);
        one(i + kW);
        if constexpr (usesS)
            if (ahead.s) __builtin_prefetch(s + i + ahead.s);
        if (ahead.d) __builtin_prefetch(d + i + ahead.d, 1);
    }
    for (; i + kW <= n; i += kW) one(i);
    if (i == n) return;
    // The last bytes through a word of their own; m and a keep their phase.
    const size_t k = n - i;
    uint8_t tp[kW] = {}, ts[kW] = {}, td[kW] = {};
    if constexpr (usesP) std::memcpy(tp, p + (i & wrap), k);
    if constexpr (usesS) std::memcpy(ts, s + i, k);
    std::memcpy(td, d + i, k);
    V P, S, D;
    std::memcpy(&P, tp, kW);
    std::memcpy(&S, ts, kW);
    std::memcpy(&D, td, kW);
    V r;
    rop3<C>(P, S, D, r);
    r = (r & M) | A;
    std::memcpy(d + i, &r, k);
}

template <unsigned C>
void baselineRow(uint8_t* d, const uint8_t* s, const uint8_t* p, size_t n, size_t wrap, uint64_t m, uint64_t a,
                 RopAhead ahead)
{
    rowOf<C, V16>(d, s, p, n, wrap, m, a, ahead);
}

template <unsigned C>
__attribute__((target("avx2"))) void avx2Row(uint8_t* d, const uint8_t* s, const uint8_t* p, size_t n, size_t wrap,
                                             uint64_t m, uint64_t a, RopAhead ahead)
{
    rowOf<C, V32>(d, s, p, n, wrap, m, a, ahead);
}

template <size_t... I>
constexpr std::array<RopRow, sizeof...(I)> baselineTable(std::index_sequence<I...>)
{
    return {&baselineRow<I>...};
}
template <size_t... I>
constexpr std::array<RopRow, sizeof...(I)> avx2Table(std::index_sequence<I...>)
{
    return {&avx2Row<I>...};
}

constexpr std::array<RopRow, 256> kBaseline = baselineTable(std::make_index_sequence<256>{});
constexpr std::array<RopRow, 256> kAvx2 = avx2Table(std::make_index_sequence<256>{});

} // namespace

RopRow ropRow(uint8_t code)
{
    return hasAvx2() ? kAvx2[code] : kBaseline[code];
}

RopRow ropRowBaseline(uint8_t code)
{
    return kBaseline[code];
}

} // namespace kvgdi
