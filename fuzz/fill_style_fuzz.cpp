// Fill style records come with documents, styles and the clipboard: their
// stop counts and offsets must be checked against the record's own size by
// every reader (the stops, the copy with limited steps, the ramps and the
// blend between two fills).
//
// Input: a byte for the step limit, a byte for the blend steps, a 16-bit
// length and the first record, then the second record. Each record lies in a
// block of the size its cbSize gives (zero beyond the input), as a caller's
// would.
#include "geometry_internals.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kMaxRecord = 1u << 16;

// The record's block, empty when its size is beyond what is fuzzed.
std::vector<std::uint32_t> Block(const std::uint8_t* data, std::size_t size)
{
    DWORD cbSize = 0;
    std::memcpy(&cbSize, data, std::min<std::size_t>(size, 4));
    if (cbSize > kMaxRecord) return {};
    std::vector<std::uint32_t> block((std::max<std::size_t>({cbSize, size, sizeof(tagMORFILLSTYLEDATA)}) + 3) / 4, 0);
    std::memcpy(block.data(), data, size);
    return block;
}

void ReadStops(const tagMORFILLSTYLEDATA* fill)
{
    int n = -1;
    const tagFILLSTOP* stops = GetFillStops(fill, &n);
    if (n < 0 || n > kMaxBlendStops || (n > 0) != (stops != nullptr)) std::abort();
    volatile float sum = 0;
    for (int i = 0; i < n; ++i) sum = sum + stops[i].fPosition + static_cast<float>(stops[i].color.crValue & 1);
    CGradientRamp ramp;
    ramp.InitFromFillData(fill);
    for (float t : {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f}) (void)ramp.GetColorAt(t, 0, nullptr);
}

// A closed square.
struct Square {
    POINT points[5];
    INT types[5] = {MPT_LINE, MPT_LINE, MPT_LINE, MPT_LINE, MPT_END};
    tagMEGAPLINE line;
    tagMEGAPPLINE shape;
    explicit Square(LONG side)
        : points{{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}}, line{points, types, 5, 1}, shape{&line, 1}
    {}
};

int Visit(tagMEGAPPLINE*, tagFillStylePack* fill, tagPenStylePack*, void*)
{
    if (fill && fill->lpFillData) ReadStops(fill->lpFillData);
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return 0;
    const INT limit = data[0] % 64;
    const int steps = data[1] % 6;
    const std::size_t first = std::min<std::size_t>(data[2] | std::size_t(data[3]) << 8, size - 4);
    data += 4;
    size -= 4;
    std::vector<std::uint32_t> a = Block(data, first);
    std::vector<std::uint32_t> b = Block(data + first, size - first);
    if (a.empty() || b.empty()) return 0;
    auto* fa = reinterpret_cast<tagMORFILLSTYLEDATA*>(a.data());
    auto* fb = reinterpret_cast<tagMORFILLSTYLEDATA*>(b.data());

    ReadStops(fa);
    const std::vector<BYTE> copy = LimitedCopy(fa, limit);
    if (!copy.empty()) {
        if (copy.size() != fa->cbSize) std::abort();
        const auto* limited = reinterpret_cast<const tagMORFILLSTYLEDATA*>(copy.data());
        if (limited->gradient.nSteps > limit) std::abort();
        // The copy is a vector of bytes: aligned again before it is read.
        std::vector<std::uint32_t> aligned((copy.size() + 3) / 4);
        std::memcpy(aligned.data(), copy.data(), copy.size());
        ReadStops(reinterpret_cast<const tagMORFILLSTYLEDATA*>(aligned.data()));
    }

    Square start(1000), end(4000), path(8000);
    tagFillStylePack packA{fa, 0}, packB{fb, 0};
    GenerateBlendSteps(&start.shape, &end.shape, nullptr, &packA, &packB, nullptr, nullptr, steps, 0.0f, nullptr, -1,
                       &Visit, nullptr);
    return 0;
}
