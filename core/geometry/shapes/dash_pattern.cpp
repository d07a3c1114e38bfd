// Dash patterns: pattern bits of a pen record to run lengths and back.
#include "kmf/internal/geometry/dash_pattern.h"

#include <algorithm>

namespace {

constexpr DWORD kCountMask = 0x03FFFFFFu; // second word without its bit count

int BitCount(const tagMORPENSTYLEDATA* pen)
{
    return static_cast<int>(pen->dwPattern[1] >> 26);
}

int Bit(const tagMORPENSTYLEDATA* pen, int k)
{
    if (k < 31) return static_cast<int>((pen->dwPattern[0] >> k) & 1u);
    if (k < kPatternMaxBits) return static_cast<int>((pen->dwPattern[1] >> (k - 31)) & 1u);
    return 0;
}

void SetBit(tagMORPENSTYLEDATA* pen, int k, bool on)
{
    DWORD& word = k < 31 ? pen->dwPattern[0] : pen->dwPattern[1];
    const DWORD mask = 1u << (k < 31 ? k : k - 31);
    word = on ? word | mask : word & ~mask;
}

void SetBitCount(tagMORPENSTYLEDATA* pen, int n)
{
    pen->dwPattern[1] = (pen->dwPattern[1] & kCountMask) | (static_cast<DWORD>(n) << 26);
}

} // namespace

int CreatePatternArray(const tagMORPENSTYLEDATA* pen, int* runs)
{
    if (!pen) return 0;
    const int n = BitCount(pen);
    int count = 1;
    int current = 1; // the pattern starts drawn whatever its first bit
    if (runs) runs[0] = 1;
    for (int k = 1; k < n; ++k) {
        const int b = Bit(pen, k);
        if (b == current) {
            if (runs) ++runs[count - 1];
        } else {
            if (runs) runs[count] = 1;
            ++count;
            current = b;
        }
    }
    return count;
}

tagMORPENSTYLEDATA* CreatePatternFromRuns(tagMORPENSTYLEDATA* pen, const int* lengths, int count, int unit)
{
    if (!pen) return pen;
    if (unit == 0) unit = 254;
    int i = 0;
    for (int j = 0; lengths && j < count; ++j) {
        const int bits = std::max(lengths[j] / unit, 1);
        for (int b = 0; b < bits; ++b) {
            SetBit(pen, i, j % 2 == 0);
            if (++i == kPatternCutBits) {
                if (j < 2) {
                    pen->dwPattern[0] = pen->dwPattern[1] = kSolidPatternWord;
                } else {
                    SetBitCount(pen, kPatternCutBits);
                }
                return pen;
            }
        }
    }
    SetBitCount(pen, i);
    return pen;
}
