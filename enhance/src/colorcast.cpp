// Colour-cast correction on the caller's RGB pixels: excess removal with
// white-point balance, excess removal alone, or per-channel level alignment.
#include "internal.h"

#include <algorithm>
#include <cmath>

namespace pixtune {

namespace {

using ChannelHists = std::array<Hist, 3>;

// Counts each channel's levels over n packed three-byte pixels. The value-initialised arrays start
// at zero, so n == 0 yields empty histograms.
ChannelHists ChannelHistograms(const std::uint8_t* px, std::size_t n)
{
    ChannelHists h{};
    for (std::size_t i = 0; i < n; ++i, px += 3) {
        ++h[0][px[0]];
        ++h[1][px[1]];
        ++h[2][px[2]];
    }
    return h;
}

void ApplyChannelTables(std::uint8_t* px, std::size_t n, const std::uint8_t tables[3][256])
{
    for (std::size_t i = 0; i < n; ++i, px += 3) {
        px[0] = tables[0][px[0]];
        px[1] = tables[1][px[1]];
        px[2] = tables[2][px[2]];
    }
}

// Splits x into whole and fractional parts and truncates both into 16.16 fixed point: 1.5 gives
// 65536 + 32768 = 98304. x must be non-negative and below 65536; the callers here pass ratios of
// 8-bit levels, at most 255.
std::uint32_t Fixed16(double x)
{
    const double whole = std::trunc(x);
    return (std::uint32_t(whole) << 16) + std::uint32_t(std::trunc((x - whole) * 65536.0));
}

} // namespace

// Mode 0 returns the truncated mean level of bins start to count - 1, or 0 when they are empty.
// Any other mode returns the strongest peak, or -1 when it does not stand clear on both sides. h
// must hold 256 bins whatever count says, because the flank scans run up to 255.
int FindHistogramPeak(const std::int64_t* h, int count, int start, int mode)
{
    auto bin = [&](int i) -> std::int64_t { return (i < 0 || i > 255) ? 0 : h[i]; };
    if (mode == 0) {
        std::int64_t s = 0, k = 0;
        for (int i = std::max(start, 0); i < count; ++i) {
            s += std::int64_t(i) * h[i];
            k += h[i];
        }
        return k == 0 ? 0 : int(s / k);
    }
    int peak = -1;
    std::int64_t best = -1;
    for (int j = start; j <= count - 3; ++j) {
        // A five-bin average keeps a single spiky level from winning. The strict comparison below
        // keeps the lowest of equal peaks.
        const std::int64_t box = (bin(j - 2) + bin(j - 1) + bin(j) + bin(j + 1) + bin(j + 2)) / 5;
        if (box > best) {
            best = box;
            peak = j;
        }
    }
    if (peak < 0) return -1;
    // The flanks are tested on raw bins against half the smoothed height. If that height is 0 or
    // 1, half is 0, no bin falls below it, and the result is -1.
    const std::int64_t half = std::int64_t(std::trunc(double(best) * 0.5));
    int left = -1;
    for (int i = peak; i >= start; --i)
        if (bin(i) < half) {
            left = i;
            break;
        }
    if (left < 0) return -1;
    // The flank must stay at or below half for up to ten bins, otherwise the peak is part of a
    // wider or double hump. Bins 100, 100, 0, 100, 100 average 80, so half is 40; the scan stops
    // at the empty centre, meets 100 beside it and rejects the peak.
    for (int i = left; i >= std::max(left - 9, start); --i)
        if (bin(i) > half) return -1;
    int right = -1;
    for (int i = peak; i <= 255; ++i)
        if (bin(i) < half) {
            right = i;
            break;
        }
    if (right < 0) return -1;
    for (int i = right; i <= std::min(right + 9, 255); ++i)
        if (bin(i) > half) return -1;
    if (left == 0 || right == 0) return -1;
    return peak;
}

// Returns 1 when aligning the channel levels suits the image, and 0 when all channels already span
// the range or one channel dominates or is too weak. Only reads the pixels.
int CheckLevelAlignment(const std::uint8_t* px, std::size_t n, const ColorCastSettings& s)
{
    const ChannelHists h = ChannelHistograms(px, n);
    const double total = double(n);
    int high[3], low[3];
    for (int c = 0; c < 3; ++c) {
        std::int64_t acc = 0;
        high[c] = -1;
        for (int v = 255; v >= 1; --v) {
            acc += h[c][v];
            // Over 0.1% of the pixels must lie at or above the level, so a few stray bright pixels
            // do not count as range. With 1,000,000 pixels the scan stops once acc passes 1000;
            // the dark end below needs only more than 500.
            if (double(acc) * 100.0 / total > 0.1) {
                high[c] = v;
                break;
            }
        }
        if (high[c] < 0) high[c] = int(std::min<std::int64_t>(acc, 255));
        acc = 0;
        low[c] = -1;
        for (int v = 0; v <= 255; ++v) {
            acc += h[c][v];
            if (double(acc) * 100.0 / total > 0.05) {
                low[c] = v;
                break;
            }
        }
        if (low[c] < 0) low[c] = int(std::min<std::int64_t>(acc, 255));
    }
    bool spans = true;
    for (int c = 0; c < 3; ++c)
        if (!(high[c] > s.fullHigh && low[c] < s.fullLow)) spans = false;
    if (spans) return 0;
    std::int64_t mean[3], s100[3];
    for (int c = 0; c < 3; ++c) {
        std::int64_t sum = 0, k = 0;
        for (int v = 20; v <= 255; ++v) {
            sum += std::int64_t(v) * h[c][v];
            k += h[c][v];
        }
        // A channel with nothing at 20 or above has no mean: leave the levels alone.
        if (k == 0) return 0;
        mean[c] = sum / k;
        s100[c] = sum / 100;
    }
    const std::int64_t all = s100[0] + s100[1] + s100[2];
    for (int c = 0; c < 3; ++c) {
        // An extreme mean alone does not rule alignment out. The channel's sum must also be under
        // a third of the other two together, or exceed them both: sums of 100, 500 and 400 reject
        // the first channel, as 300 < 900.
        if (mean[c] < s.meanLow || mean[c] > s.meanHigh) {
            const std::int64_t u = s100[c];
            const std::int64_t t = all - u;
            if (3 * u < t || t < u) return 0;
        }
    }
    return 1;
}

void RemoveCastExcess(std::uint8_t* px, int width, int height, const ColorCastSettings& s)
{
    const int target = std::max(s.samplingTarget, 1);
    // The step is the size divided by the target, rounded to nearest: width 1000 with target 256
    // gives (128 + 1000) / 256 = 4. It never drops below 1, which the sampling loops need to
    // advance.
    const int sx = width > target ? (target / 2 + width) / target : 1;
    const int sy = height > target ? (target / 2 + height) / target : 1;
    const std::size_t row = std::size_t(width) * 3;
    const std::size_t n = std::size_t(width) * std::size_t(height);
    const int margin = std::clamp(s.peakMargin, 0, 252);

    // Phase 0 lowers a channel that exceeds both others; phase 1 raises one that lies below both.
    // The second phase samples the pixels again, so it measures what the first one left.
    for (int phase = 0; phase < 2; ++phase) {
        const bool invert = phase == 1;
        auto val = [invert](std::uint8_t v) { return invert ? 255 - int(v) : int(v); };
        // Starting the counts at 1 keeps the divisions below defined when no sample qualifies.
        std::int64_t count[3] = {1, 1, 1}, sum[3] = {0, 0, 0}, sampled = 1;
        ChannelHists hist{};
        for (int y = 0; y < height; y += sy) {
            const std::uint8_t* p = px + std::size_t(y) * row;
            for (int x = 0; x < width; x += sx) {
                const std::uint8_t* q = p + std::size_t(x) * 3;
                ++sampled;
                const int yl = (30 * q[0] + 59 * q[1] + 11 * q[2]) / 100;
                // Samples outside the window still count in sampled, so share is a percentage of
                // all samples, not only of the mid-tones.
                if (yl < s.windowLow || yl > s.windowHigh) continue;
                const int v[3] = {val(q[0]), val(q[1]), val(q[2])};
                for (int c = 0; c < 3; ++c) {
                    // At most one channel per pixel can be positive. Inverting the values turns
                    // the same formula into a deficit: (40, 100, 120) becomes (215, 155, 135), and
                    // red gives 60, its distance below green.
                    const int e = v[c] - std::max(v[(c + 1) % 3], v[(c + 2) % 3]);
                    if (e > 0) {
                        ++count[c];
                        sum[c] += e;
                        ++hist[c][e];
                    }
                }
            }
        }
        // Excess is worked red, green, blue; deficit blue, green, red.
        const int order[3] = {invert ? 2 : 0, 1, invert ? 0 : 2};
        int shift[3] = {0, 0, 0};
        for (int c : order) {
            // The mean excess is the fallback when no clear peak exists, and from a margin of 20
            // up also a lower bound for the peak. All three shifts are fixed before this phase
            // changes a pixel.
            const int p = FindHistogramPeak(hist[c].data(), 253, margin, 0);
            int q = FindHistogramPeak(hist[c].data(), 253, margin, 1);
            if (q == -1)
                q = p;
            else if (margin >= 20)
                q = std::max(q, p);
            shift[c] = int(std::trunc(q * s.strength));
        }
        for (int c : order) {
            const std::int64_t mean = sum[c] / count[c];
            const std::int64_t share = count[c] * 100 / sampled;
            // Either pair of limits qualifies the channel. With 400 of 1000 samples and a sum of
            // 2000, mean is 2000 / 401 = 4 and share is 40100 / 1001 = 40, which passes the
            // default pair A (0, 30).
            if (!((mean > s.meanLimitA && share > s.shareLimitA) || (mean > s.meanLimitB && share > s.shareLimitB)))
                continue;
            const int c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            std::uint8_t* q = px;
            for (std::size_t i = 0; i < n; ++i, q += 3) {
                if (!invert) {
                    const int m = std::max(q[c1], q[c2]);
                    // Stopping at m keeps the channel from dropping below the next highest one:
                    // (200, 150, 120) with shift 30 gives red 170, with shift 80 gives 150. Every
                    // pixel is corrected, including those outside the luminance window.
                    if (q[c] > m) q[c] = std::uint8_t(std::max(m, q[c] - shift[c]));
                } else {
                    const int m = std::min(q[c1], q[c2]);
                    if (q[c] < m) q[c] = std::uint8_t(std::min(m, q[c] + shift[c]));
                }
            }
        }
    }
}

void AlignChannelLevels(std::uint8_t* px, std::size_t n)
{
    const ChannelHists h = ChannelHistograms(px, n);
    const float q = 0.02f * float(n);
    int low[3], high[3];
    for (int c = 0; c < 3; ++c) {
        // A channel that never reaches the share keeps the scan's last level.
        low[c] = 254;
        std::int64_t acc = 0;
        for (int j = 0; j <= 254; ++j) {
            // The test comes before the bin is added, so low is the first level with at least 2%
            // of the pixels strictly below it. The scan from the top mirrors this.
            if (float(acc) >= q) {
                low[c] = j;
                break;
            }
            acc += h[c][j];
        }
        high[c] = 1;
        acc = 0;
        for (int k = 255; k >= 1; --k) {
            if (float(acc) >= q) {
                high[c] = k;
                break;
            }
            acc += h[c][k];
        }
    }
    const int L = std::min({low[0], low[1], low[2]});
    const int H = std::max({high[0], high[1], high[2]});
    std::uint8_t tables[3][256];
    for (int c = 0; c < 3; ++c) {
        // Shifting by L - low and scaling by H / den brings high to about H. With L 10, H 240, low
        // 30 and high 220, den is 200 and the factor 1.2; truncation puts 30 at 11 and 220 at 239.
        // A channel on a single level can have low above high, hence the check for den <= 0.
        const int den = high[c] + L - low[c];
        if (den <= 0) {
            for (int v = 0; v < 256; ++v) tables[c][v] = std::uint8_t(v);
            continue;
        }
        const std::int64_t f = Fixed16(float(H) / float(den));
        for (int v = 0; v < 256; ++v) {
            const std::int64_t p = std::int64_t(v + L - low[c]) * f;
            tables[c][v] = p < 0 ? 0 : p >= (std::int64_t(1) << 24) ? 255 : std::uint8_t(p >> 16);
        }
    }
    ApplyChannelTables(px, n, tables);
}

// Scales each channel so that its reference level meets X, the largest reference. No scale is
// therefore below 1.0. References are histogram peaks where all three are clear, otherwise means.
void BalanceWhitePoint(std::uint8_t* px, std::size_t n)
{
    const ChannelHists h = ChannelHistograms(px, n);
    int peak[3];
    for (int c = 0; c < 3; ++c) peak[c] = FindHistogramPeak(h[c].data(), 256, 50, 1);
    int ref[3];
    int X;
    auto meansFrom = [&](int start, int out[3]) {
        for (int c = 0; c < 3; ++c) out[c] = FindHistogramPeak(h[c].data(), 256, start, 0);
    };
    if (peak[0] < 0 || peak[1] < 0 || peak[2] < 0) {
        meansFrom(5, ref);
        X = std::max({ref[0], ref[1], ref[2]});
    } else {
        X = std::max({peak[0], peak[1], peak[2]});
        const int m = std::min({peak[0], peak[1], peak[2]});
        std::copy(peak, peak + 3, ref);
        if (X < 100) {
            int means[3];
            meansFrom(50, means);
            const int top = std::max({means[0], means[1], means[2]});
            if (X < top) {
                std::copy(means, means + 3, ref);
                X = top;
            }
        } else if (X - m > 100) {
            int means[3];
            meansFrom(50, means);
            for (int c = 0; c < 3; ++c) {
                // v is the level that scaling would carry to 256. Peaks of 220 and 110 give 110 *
                // 256 / 220 = 128 for the weaker channel; if over 2% of its pixels lie there or
                // above, too many would clip and the means replace the peaks.
                const int v = int(std::trunc(double(peak[c]) * 256.0 / X));
                std::int64_t cnt = 0;
                for (int l = v; l < 256; ++l) cnt += h[c][l];
                if (double(cnt) * 100.0 / double(n) > 2) {
                    std::copy(means, means + 3, ref);
                    X = std::max({means[0], means[1], means[2]});
                    break;
                }
            }
        }
    }
    std::uint8_t tables[3][256];
    for (int c = 0; c < 3; ++c) {
        // A reference of 0 has no scale: keep the channel as it is.
        const std::int64_t scale = ref[c] > 0 ? Fixed16(double(X) / double(ref[c])) : 65536;
        int top = 0;
        for (int v = 255; v >= 0; --v)
            if (h[c][v]) {
                top = v;
                break;
            }
        std::int64_t t[256];
        for (int v = 0; v < 256; ++v) t[v] = (v * scale) >> 16;
        const std::int64_t g = (scale * top) >> 16;
        // When the brightest used level would overflow, the clipped value is averaged with a ramp
        // that takes that level to about 254. With scale 2.0 and top 200, step is 327 * 254 =
        // 83058, so 128 maps to 208 and 200 to 254 instead of both becoming 255.
        if (g >= 256) {
            const std::int64_t step = (scale / g) * 254;
            std::int64_t d = 0;
            for (int v = 0; v < 256; ++v, d += step) t[v] = (std::min<std::int64_t>(t[v], 255) + (d >> 16)) >> 1;
        }
        for (int v = 0; v < 256; ++v) tables[c][v] = std::uint8_t(std::clamp<std::int64_t>(t[v], 0, 255));
    }
    ApplyChannelTables(px, n, tables);
}

// A non-zero forced setting overrides the scene code. Rows must be packed at width * 3 bytes,
// since the steps called here walk the pixels without a row size.
TQRESULT ColorCastStage(std::uint8_t* px, int width, int height, std::uint32_t scene, const ColorCastSettings& s)
{
    const std::size_t n = std::size_t(width) * std::size_t(height);
    int treatment;
    if (s.forced != 0)
        treatment = s.forced == 1 ? 1 : 2;
    else if (scene == 0 || scene == 16)
        treatment = (CheckLevelAlignment(px, n, s) == 1 && s.levelAlignAllowed) ? 2 : 1;
    else if (scene == 2)
        treatment = 3;
    else
        treatment = 1;
    switch (treatment) {
    case 1:
        // Excess removal has to come first, because the white-point histograms are taken from the
        // pixels it leaves behind.
        RemoveCastExcess(px, width, height, s);
        BalanceWhitePoint(px, n);
        break;
    case 2: AlignChannelLevels(px, n); break;
    default: RemoveCastExcess(px, width, height, s); break;
    }
    return TQ_OK;
}

} // namespace pixtune
