// Global contrast stretch: one common table for the three channels.
#include "internal.h"

#include <algorithm>

namespace pixtune {

// The flatness test samples the half image in a checkerboard; it reads the
// source pixels in place instead of building the half-size copy.
TQRESULT CheckFlatAfterCast(const EnhanceContext& ctx, bool& flat)
{
    const int hw = int(ctx.width * 0.5), hh = int(ctx.height * 0.5);
    Hist C{}, Y{};
    for (int r = 0; r < hh; ++r) {
        const std::uint8_t* row = ctx.pixels + std::size_t(2 * r) * ctx.rowSize;
        for (int x = r & 1; x < hw; x += 2) {
            const std::uint8_t* p = row + std::size_t(2 * x) * 3;
            const PlanePixel q = PixelToPlanes(p[0], p[1], p[2]);
            ++C[q.chroma];
            ++Y[q.lum];
        }
    }
    SmoothHistogram(C);
    SmoothHistogram(Y);
    std::int64_t M = -1;
    int d = 0;
    for (int i = 0; i < 256; ++i)
        if (Y[i] >= M) {
            M = Y[i];
            d = i;
        }
    Hist A{};
    // Subtracting a fiftieth of the peak drops thin tails that would inflate the variance: with M
    // = 5000, bins of 100 or fewer become 0.
    for (int i = 0; i < 256; ++i) A[i] = std::max<std::int64_t>(Y[i] - M / 50, 0);
    std::int16_t mean;
    std::int32_t lumVar, chromaVar;
    if (TQRESULT r = HistogramMoments(A.data(), 255, &mean, &lumVar)) return r;
    if (TQRESULT r = HistogramMoments(C.data(), 255, &mean, &chromaVar)) return r;
    // Both spreads must be small, and the dominant luminance must lie above 20, so a mostly black
    // image does not count as flat.
    flat = lumVar < 600 && chromaVar < 400 && d > 20;
    return TQ_OK;
}

// Maps L - 5 to 0 and H to 255 with exact rational arithmetic (a truncated
// 16.16 factor would leave the top of the stretch at 254).
void BuildStretchTable(int low, int high, std::uint8_t table[256])
{
    const std::int64_t R = high - low + 5;
    if (R <= 0) {
        for (int v = 0; v < 256; ++v) table[v] = std::uint8_t(v);
        return;
    }
    for (int v = 0; v < 256; ++v) {
        // With low 20 and high 200, R is 185: level 15 gives 0, 20 gives 1275 / 185 = 6, and 200
        // gives 255. Levels outside that span clamp.
        const std::int64_t p = std::int64_t(v + 5 - low) * 255;
        table[v] = p < 0 ? 0 : std::uint8_t(std::min<std::int64_t>(p / R, 255));
    }
}

// Pixels are changed in place. The flatness check must read them before the table is applied, as
// it decides which share sets the limits.
TQRESULT StretchContrast(EnhanceContext& ctx, int /*variant*/, bool castDone)
{
    const std::size_t n = ctx.Pixels();
    std::array<Hist, 3> h{};
    const std::uint8_t* px = ctx.pixels;
    for (std::size_t i = 0; i < n; ++i, px += 3) {
        ++h[0][px[0]];
        ++h[1][px[1]];
        ++h[2][px[2]];
    }
    bool gentle = ctx.scenes[1] == 16;
    if (castDone) {
        bool flat = false;
        if (TQRESULT r = CheckFlatAfterCast(ctx, flat)) return r;
        gentle = gentle || flat;
    }
    // F is the number of pixels that may lie beyond each limit. The gentle share, by default
    // 0.0025 instead of 0.01, clips fewer and so stretches less.
    const double F = (gentle ? ctx.shares.gentle : ctx.shares.normal) * double(n);
    int L = 255, H = 0;
    for (int c = 0; c < 3; ++c) {
        int low = 254;
        std::int64_t acc = 0;
        for (int j = 0; j <= 254; ++j) {
            if (double(acc) >= F) {
                low = j;
                break;
            }
            acc += h[c][j];
        }
        int high = 1;
        acc = 0;
        for (int k = 255; k >= 1; --k) {
            if (double(acc) >= F) {
                high = k;
                break;
            }
            acc += h[c][k];
        }
        // Taking the lowest low and highest high fits the one table to the widest channel range,
        // so no channel loses more than its share.
        L = std::min(L, low);
        H = std::max(H, high);
    }
    std::uint8_t table[256];
    BuildStretchTable(L, H, table);
    std::uint8_t* p = ctx.pixels;
    // Runs over n * 3 consecutive bytes, so the rows must have no padding between them.
    for (std::size_t i = 0; i < n * 3; ++i) p[i] = table[p[i]];
    return TQ_OK;
}

// Relies on ColorCastDone being set before this stage runs; when it is false the flatness check is
// skipped.
TQRESULT ContrastStage(EnhanceContext& ctx)
{
    return StretchContrast(ctx, 0, ctx.ColorCastDone);
}

} // namespace pixtune
