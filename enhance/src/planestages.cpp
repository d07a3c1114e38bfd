// Saturation, sharpness and brightness on the planes, and the write-back.
#include "internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pixtune {

// Rewrites the planes in place for three optional stages and then turns them back into pixels.
// Saturation raises chroma towards the gamut limit, sharpness filters luminance along edges, and
// brightness maps luminance through a parabola. The pipeline runs them in that order, so
// sharpening judges its neighbourhoods by the boosted chroma and the brightness curve acts on
// sharpened luminance. Sharpening also needs the block grid for its skin test. PlanesToRgb comes
// last and overwrites the image behind ctx.pixels.
void BoostSaturation(EnhanceContext& ctx)
{
    const SaturationSettings& s = ctx.saturation;
    const double k = s.strength * 0.01;
    int a = int(std::trunc(s.start + 200 * k));
    int b = int(std::trunc(160 - 200 * k));
    // The ramps rise and fall by about 1/200 per chroma step (328 / 65536) and reach k at a and b.
    // If they cross first, they meet halfway below k. Start 20 and strength 10 give a plateau from
    // 40 to 140; strength 50 gives a = 120, b = 60 and so a peak at 90.
    if (a > b) a = b = (a + b) / 2;
    const std::int64_t kFixed = std::int64_t(std::trunc(k * 65536.0));
    std::int64_t g1[256], g2[256];
    for (int c = 0; c < 256; ++c) {
        if (c < s.start || c >= 160)
            g1[c] = 0;
        else if (c < a)
            g1[c] = std::int64_t(c - s.start) * 328;
        else if (c < b)
            g1[c] = kFixed;
        else
            g1[c] = std::int64_t(160 - c) * 328;
    }
    // Dark pixels get no boost: the weight climbs from 0 to 1 over the 50 levels below the knee,
    // 1311 being about 65536 / 50. With knee 100, luminance 75 gets about half.
    const int sl = s.knee - 50;
    for (int y = 0; y < 256; ++y) {
        if (y < sl)
            g2[y] = 0;
        else if (y < s.knee)
            g2[y] = std::int64_t(y - sl) * 1311;
        else
            g2[y] = 65536;
    }
    const std::size_t n = ctx.Pixels();
    const std::uint8_t* hue = ctx.hue.get();
    const std::uint8_t* lum = ctx.lum.get();
    std::uint8_t* chroma = ctx.chroma.get();
    for (std::size_t i = 0; i < n; ++i) {
        const int L = GamutTable[lum[i]][hue[i]].limit;
        // A negative limit marks a cell to be left alone; its chroma is not clamped either.
        if (L < 0) continue;
        const int c = chroma[i];
        // The boost is a share of the limit L, not of the present chroma: g1 = 6553 and L = 200
        // add 19 at full luminance weight.
        const std::int64_t boost = (((g1[c] * L) >> 16) * g2[lum[i]]) >> 16;
        // The clamp also pulls down chroma that was above L before, even when the boost is 0.
        chroma[i] = std::uint8_t(std::min<std::int64_t>(c + boost, L));
    }
}

TQRESULT SaturationStage(EnhanceContext& ctx)
{
    BoostSaturation(ctx);
    return TQ_OK;
}

// Neighbouring pixels in a row mostly share a block, so the record is read only when the block
// index changes. One memo must stay with one grid.
bool BlockSkinAt(const BlockGrid& grid, int x, int y, BlockSkinMemo& last)
{
    const int idx = (y / grid.size) * grid.across + (x / grid.size);
    if (idx != last.index) {
        last.index = idx;
        last.skin = grid.records[idx].skin != 0;
    }
    return last.skin;
}

void SharpenLuminance(EnhanceContext& ctx)
{
    const SharpnessSettings& s = ctx.sharpness;
    const int W = ctx.width, H = ctx.height;
    // A 3 x 3 window needs all its neighbours; the one-pixel border is never sharpened for the
    // same reason.
    if (W < 3 || H < 3) return;
    std::uint8_t* lum = ctx.lum.get();
    const std::uint8_t* chroma = ctx.chroma.get();
    // The filter reads the unsharpened luminance; three rolling rows keep it
    // without a full-size copy (row y-1, y, y+1 of the original).
    std::vector<std::uint8_t> rows(std::size_t(W) * 3);
    std::uint8_t* prev = rows.data();
    std::uint8_t* cur = prev + W;
    std::uint8_t* next = cur + W;
    std::memcpy(prev, lum, W);
    std::memcpy(cur, lum + W, W);
    BlockSkinMemo skin;
    for (int y = 1; y < H - 1; ++y) {
        std::memcpy(next, lum + std::size_t(y + 1) * W, W);
        std::uint8_t* out = lum + std::size_t(y) * W;
        const std::uint8_t* c0 = chroma + std::size_t(y - 1) * W;
        const std::uint8_t* c1 = c0 + W;
        const std::uint8_t* c2 = c1 + W;
        for (int x = 1; x < W - 1; ++x) {
            const int w0 = prev[x - 1], w1 = prev[x], w2 = prev[x + 1];
            const int w3 = cur[x - 1], w4 = cur[x], w5 = cur[x + 1];
            const int w6 = next[x - 1], w7 = next[x], w8 = next[x + 1];
            const int Hs = w3 + 2 * w4 + w5, Vs = w1 + 2 * w4 + w7;
            // Each of the four values compares the 1-2-1 sum through the centre with the parallel
            // sum on one side. A flat area gives 0 and is skipped.
            const int top = Hs - 2 * w1 - w2 - w0;
            const int bottom = 2 * w7 + w8 + w6 - Hs;
            const int left = Vs - 2 * w3 - w6 - w0;
            const int right = 2 * w5 + w8 + w2 - Vs;
            const int t = s.edgeThreshold;
            if (!(std::abs(top) > t || std::abs(bottom) > t || std::abs(left) > t || std::abs(right) > t)) continue;
            // Pure black and pure white stay as they are.
            if (w4 == 0 || w4 == 255) continue;
            const bool isSkin = BlockSkinAt(ctx.grid, x, y, skin);
            // The neighbour weights add up to 96, so an even area gives 0. Centre 110 among
            // neighbours of 100 gives 960; with weight 50 and gain 2 that is 480 * 2 / 96 = 10,
            // hence 120.
            const int hp = 96 * w4 - 16 * (w1 + w3 + w5 + w7) - 8 * (w0 + w2 + w6 + w8);
            const int q = hp > 0 ? s.positiveWeight : s.negativeWeight;
            const int hp2 = int(std::trunc(double(hp) * q / 100));
            int mode = 2;
            if (!isSkin) {
                // N and C are sums over eight neighbours, not means, so the limits they are
                // compared with are on a scale of 0 to 2040.
                const int N = w0 + w1 + w2 + w3 + w5 + w6 + w7 + w8;
                const int C = c0[x - 1] + c0[x] + c0[x + 1] + c1[x - 1] + c1[x + 1] + c2[x - 1] + c2[x] + c2[x + 1];
                mode = (s.darkLimit < N && N < s.brightLimit) ? 1 : 2;
                if (C < s.chromaFloor) mode = 2;
            }
            // Skin, very dark or bright surroundings and weak chroma get the reduced gain,
            // mildShare per cent of the full one.
            const double G = mode == 1 ? s.gain : s.gain * s.mildShare * 0.01;
            out[x] = Clamp255(int(std::trunc(hp2 * G / 96 + w4)));
        }
        // Rotates the buffers: the current row becomes the previous one, the next becomes current,
        // and the oldest is free for reloading.
        std::swap(prev, cur);
        std::swap(cur, next);
    }
}

TQRESULT SharpnessStage(EnhanceContext& ctx)
{
    SharpenLuminance(ctx);
    return TQ_OK;
}

// Solves for y = a*x*x + b*x + c through three points with strictly ascending x. On failure a, b
// and c are left unset, so the result must be checked.
TQRESULT FitParabola(double x1, double y1, double x2, double y2, double x3, double y3, double* a, double* b, double* c)
{
    if (x3 < x2 || x2 < x1) return TQ_ERR_PARAM;
    if (x1 == x2 || x2 == x3) return TQ_ERR_PARAM; // no parabola through repeated abscissas
    const double d = (x1 - x2) * (x1 - x3) * (x2 - x3);
    *a = (x3 * (y2 - y1) + x2 * (y1 - y3) + x1 * (y3 - y2)) / d;
    *b = (x3 * x3 * (y1 - y2) + x2 * x2 * (y3 - y1) + x1 * x1 * (y2 - y3)) / d;
    *c = (x2 * x3 * (x2 - x3) * y1 + x3 * x1 * (x3 - x1) * y2 + x1 * x2 * (x1 - x2) * y3) / d;
    return TQ_OK;
}

void BuildBrightnessCurve(int point, std::uint8_t curve[256])
{
    // Point 100 is sent to 96 and point 150 to 158; points of 22 or less would land at or below 0
    // and go to 0.
    const int Q = std::max(0, int(std::trunc(1.238 * point - 27.233)));
    double a, b, c;
    // A control point at 0 (or 255) gives no parabola: keep luminance.
    if (FitParabola(0, 0, point, Q, 255, 255, &a, &b, &c) != TQ_OK) {
        for (int i = 0; i < 256; ++i) curve[i] = std::uint8_t(i);
        return;
    }
    for (int i = 0; i < 256; ++i) {
        const double v = std::trunc(i * (i * a + b) + c);
        // A high control point aims beyond the range, for instance 240 at 269, so the curve must
        // be cut at 255 before narrowing.
        curve[i] = std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

void ApplyBrightnessCurve(EnhanceContext& ctx, const std::uint8_t curve[256])
{
    std::uint8_t* lum = ctx.lum.get();
    const std::size_t n = ctx.Pixels();
    for (std::size_t i = 0; i < n; ++i) lum[i] = curve[lum[i]];
}

TQRESULT BrightnessStage(EnhanceContext& ctx)
{
    std::uint8_t curve[256];
    BuildBrightnessCurve(ctx.brightness.point, curve);
    ApplyBrightnessCurve(ctx, curve);
    return TQ_OK;
}

void PlanesToRgb(EnhanceContext& ctx)
{
    const std::uint8_t* hue = ctx.hue.get();
    const std::uint8_t* lum = ctx.lum.get();
    const std::uint8_t* chroma = ctx.chroma.get();
    std::size_t o = 0;
    for (int y = 0; y < ctx.height; ++y) {
        // Pixel rows start at multiples of rowSize, while o runs through the planes without gaps.
        std::uint8_t* p = ctx.pixels + std::size_t(y) * ctx.rowSize;
        for (int x = 0; x < ctx.width; ++x, ++o, p += 3) PlanesToPixel(lum[o], hue[o], chroma[o], p);
    }
}

} // namespace pixtune
