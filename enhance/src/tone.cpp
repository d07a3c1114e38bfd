// Local tone correction: one clipped, scene-shifted equalisation curve per
// tile, blended bilinearly per pixel; chroma follows within the gamut.
#include "internal.h"

#include <algorithm>
#include <cmath>

namespace pixtune {

namespace {

// Corrects luminance locally in two passes over a grid of tiles. DesignTile first gives each tile
// a curve, by way of its histogram, its block statistics and the scene; ApplyTileCurves then
// blends the curves of neighbouring tiles for each pixel. All tiles must be designed before the
// first pixel is rewritten, because the histograms read the same luminance plane. A tile that
// should not be equalised gets the identity curve rather than none, so the blend needs no special
// case. Curves and gains are 16.16 fixed point.
struct TileCurve {
    int skin = 0;
    std::uint32_t gain = 0;
    std::uint32_t curve[256];
};

struct TileInfo {
    // tileClass is a block luminance class, or 0, 1 or 9 when such blocks dominate; range is 2 if
    // the classes within the tile differ and 0 otherwise.
    int tileClass, skin, range;
};

TileInfo TileBlockInfo(const BlockGrid& grid, int bx, int by, int tc, int tr)
{
    int n = 0, dark = 0, dim = 0, bright = 0, skin = 0, sum = 0, kmin = 100, kmax = -1;
    // bx and by are the tile size in blocks. The grid edge cuts the last tiles short, so n counts
    // the blocks really present.
    for (int y = by * tr; y < by * tr + by && y < grid.down; ++y)
        for (int x = bx * tc; x < bx * tc + bx && x < grid.across; ++x) {
            const BlockRecord& r = grid.records[std::size_t(y) * grid.across + x];
            const int k = r.lumClass;
            ++n;
            dark += k == 0;
            dim += k == 1;
            bright += k > 8;
            skin += r.skin != 0;
            sum += k;
            kmin = std::min(kmin, k);
            kmax = std::max(kmax, k);
        }
    TileInfo info;
    // The order of the tests decides: a quarter of dark blocks outweighs everything after it. With
    // 16 blocks, 4 of class 0 give class 0; failing all three shares, a class sum of 70 gives 4.
    // If n is 0 this first test holds, which keeps the division below from dividing by 0.
    if (dark >= n / 4)
        info.tileClass = 0;
    else if (dim >= n / 2)
        info.tileClass = 1;
    else if (bright >= n / 2)
        info.tileClass = 9;
    else
        info.tileClass = int(std::trunc(double(sum) / n + 0.5));
    info.skin = skin >= n / 4 ? 1 : 0;
    info.range = (n > 0 && kmax > kmin) ? 2 : 0;
    return info;
}

// Picks the histogram limit for a tile, where 0 means no equalisation. Tiles below toneClass get 0
// in every scene, and so do flat ones in the classes that the scene rules out. Scene 2, for
// example, still equalises a flat tile of class 3 if toneClass allows it, but not one of class 5.
TQRESULT ChooseClipLimit(const ToneSettings& s, int scene, const TileInfo& t, std::int32_t V, int& limit)
{
    const int c = t.tileClass, tc = s.toneClass;
    const bool flat = V < s.varianceThreshold;
    // Skin takes precedence over a mixed range; the scenes below narrow the classes in which skin
    // counts.
    auto pick = [&](bool skinCase) { return skinCase ? s.skinLimit : t.range ? s.rangeLimit : s.defaultLimit; };
    switch (scene) {
    case 0: limit = (!flat && c >= tc) ? pick(t.skin != 0) : 0; return TQ_OK;
    case 255: limit = 0; return TQ_OK;
    case 1: limit = ((flat && c < 7) || c < tc) ? 0 : pick(t.skin && c < 7); return TQ_OK;
    case 2: limit = ((flat && c > 4) || c < tc) ? 0 : pick(t.skin && c > 4); return TQ_OK;
    case 4:
    case 8: limit = ((flat && 4 < c && c < 7) || c < tc) ? 0 : pick(t.skin && 4 < c && c < 8); return TQ_OK;
    // Scene 16 would end here, but LocalToneCorrect has turned it into 255 by then.
    default: return TQ_ERR_SCENE;
    }
}

// Cuts every bin to the limit and hands the excess out one count per bin
// from 255 down to 1, pass after pass; returns the number of passes begun.
int ClipHistogram(Hist& h, int limit)
{
    std::int64_t excess = 0;
    for (auto& v : h)
        if (v > limit) {
            excess += v - limit;
            v = limit;
        }
    if (excess == 0) return 0;
    // Computes the passes instead of looping. An excess of 600 gives 2 to each of bins 1 to 255
    // and one more to bins 166 to 255, so 3 is returned. Bins may end above the limit by up to
    // that number; the sum of all counts stays the same.
    const std::int64_t full = excess / 255, rest = excess % 255;
    for (int i = 1; i < 256; ++i) h[i] += full;
    for (int i = 255; i > 255 - rest; --i) h[i] += 1;
    return int(full + (rest ? 1 : 0));
}

// Moves counts between levels to bend the curve that follows: more counts make it steeper there.
// The sum of h and total stays constant, which BuildTileCurve relies on. The two branches exclude
// each other by class, at most 4 against above 6. In the call, c is the tile class, t toneClass, m
// the mean, f and l the level range, and R the pass count.
void ShiftHistogramByScene(Hist& h, int scene, int c, int t, int m, int f, int l, int R, const ToneSettings& s,
                           std::int64_t& total)
{
    auto take = [&](int i, int g) {
        if (i < 0 || i > 255) return;
        // No bin is taken below R. One that is already lower is raised to R, and total shrinks by
        // the difference.
        if (h[i] < R + g) {
            total += h[i] - R;
            h[i] = R;
        } else {
            h[i] -= g;
            total += g;
        }
    };
    if ((scene == 2 || scene == 4 || scene == 8) && !((c < t && c < 3) || c > 4)) {
        const int g = c <= 2 ? s.stepLarge : s.stepSmall;
        // Darker tiles take from just above the mean and give to the levels below, which lifts the
        // output. With mean 60 and last level 200, levels 70 to 119 give and those from f up to 70
        // receive while total lasts.
        const int end = (l < m + 10 || m + 10 > 255) ? m : m + 10;
        const int span = std::min(l - m, 50);
        for (int i = end; i < std::min(end + span, 256); ++i) take(i, g);
        for (int i = f; i <= end && total >= 1; ++i) {
            h[i] += g;
            total -= g;
        }
    }
    if (scene == 1 || scene == 4 || scene == 8) {
        const int span = std::min(m - f, 50);
        if (c > 8) {
            const int g = s.stepLarge;
            // The mirror case for bright tiles, which lowers the output. With mean 200, first
            // level 90 and last 250, levels 195 down to 146 give and 250 down to 195 receive.
            const int top = (m - 5 < f || m - 5 < 0) ? m : m - 5;
            for (int i = top; i >= std::max(top - span, 0) + 1; --i) take(i, g);
            for (int i = l; i >= top && total > 0; --i) {
                h[i] += g;
                total -= g;
            }
        } else if (c > 6) {
            const int g = s.stepSmall;
            for (int i = m; i >= std::max(m - span, 0) + 1; --i) take(i, g);
            for (int i = l; i >= m && total > 0; --i) {
                h[i] += g;
                total -= g;
            }
        }
    }
}

void IdentityCurve(std::uint32_t curve[256])
{
    for (int i = 0; i < 256; ++i) curve[i] = std::uint32_t(i) << 16;
}

// The luminance copy over the whole tile; pixels beyond the right or bottom
// edge count as the nearest edge pixel, so the histogram holds area counts.
void TileHistogram(const EnhanceContext& ctx, int tw, int th, int tc, int tr, Hist& h)
{
    h.fill(0);
    const std::uint8_t* lum = ctx.lum.get();
    for (int v = 0; v < th; ++v) {
        const int y = std::min(tr * th + v, ctx.height - 1);
        const std::uint8_t* row = lum + std::size_t(y) * ctx.width;
        for (int u = 0; u < tw; ++u) ++h[row[std::min(tc * tw + u, ctx.width - 1)]];
    }
}

// The lowest and the highest level with a non-zero count.
void TileLevelRange(const Hist& h, int& first, int& last)
{
    first = 0;
    last = 255;
    while (first < 255 && h[first] == 0) ++first;
    while (last > 0 && h[last] == 0) --last;
}

// The equalisation curve in 16.16: each bin's counts step it by 255 / w,
// w the counts left after bin 0 and the moved total; capped at 255.
void BuildTileCurve(const Hist& h, std::int64_t area, std::int64_t moved, std::uint32_t curve[256])
{
    // The histogram sums to area - moved, so w is what bins 1 to 255 hold, and the curve climbs to
    // about 255 over them.
    const std::int64_t w = area - h[0] - moved;
    if (w <= 0) { // nothing left to equalise
        IdentityCurve(curve);
        return;
    }
    const double x = 255.0 / double(w);
    const double whole = std::trunc(x);
    // With w = 10000 the step is 1671, so a bin of 40 counts raises the curve by 66840, about one
    // level.
    const std::int64_t step = (std::int64_t(whole) << 16) + std::int64_t(std::trunc((x - whole) * 65536.0));
    const std::int64_t cap = std::int64_t(255) << 16;
    std::int64_t e = 0;
    curve[0] = 0;
    for (int i = 1; i < 256; ++i) {
        // Negative bins count as 0, so the curve never falls.
        e = std::min(e + step * std::max<std::int64_t>(h[i], 0), cap);
        curve[i] = std::uint32_t(e);
    }
}

TQRESULT DesignTile(const EnhanceContext& ctx, const ToneSettings& s, int scene, int bx, int by, int tc, int tr,
                    TileCurve& tile)
{
    const int tw = s.tileWidth, th = s.tileHeight;
    Hist h;
    TileHistogram(ctx, tw, th, tc, tr, h);
    const TileInfo info = TileBlockInfo(ctx.grid, bx, by, tc, tr);
    tile.skin = info.skin;
    tile.gain = info.skin ? s.gainSkin : s.gainOther;
    int first, last;
    // Range and moments must be taken before clipping, which can put counts into every bin from 1
    // to 255.
    TileLevelRange(h, first, last);
    std::int16_t mean;
    std::int32_t var;
    if (TQRESULT r = HistogramMoments(h.data(), 256, &mean, &var)) return r;
    int limit = 0;
    if (TQRESULT r = ChooseClipLimit(s, scene, info, var, limit)) return r;
    // The gain set above stays in place, since the blend with neighbouring tiles still uses it.
    if (limit == 0) {
        IdentityCurve(tile.curve);
        return TQ_OK;
    }
    const int passes = ClipHistogram(h, limit);
    std::int64_t total = 0;
    ShiftHistogramByScene(h, scene, info.tileClass, s.toneClass, mean, first, last, passes, s, total);
    BuildTileCurve(h, std::int64_t(tw) * th, total, tile.curve);
    return TQ_OK;
}

struct TonedPixel {
    std::uint64_t lum;  // before the clamp to 255
    std::uint64_t gain; // 16.16
};

// A pixel of luminance Y at (dx, dy) between the curves of the tiles whose
// centres surround it (A top left, B top right, C bottom left, D bottom
// right; null outside the grid), in a tile of tw x th pixels.
TonedPixel InterpolateTilePixel(const TileCurve* A, const TileCurve* B, const TileCurve* C, const TileCurve* D, int Y,
                                std::uint64_t dx, std::uint64_t dy, std::uint64_t tw, std::uint64_t th)
{
    if (A && B && C && D) {
        // Each curve weighs by its nearness in both directions. In a 64 x 64 tile with dx = 16 and
        // dy = 0, A counts 3/4 and B 1/4, so 100 and 120 blend to 105.
        const std::uint64_t W = tw - dx, Hh = th - dy, area = tw * th;
        const std::uint64_t lum = ((((D->curve[Y] >> 8) * dx + (C->curve[Y] >> 8) * W) * dy +
                                    ((B->curve[Y] >> 8) * dx + (A->curve[Y] >> 8) * W) * Hh) /
                                   area) >>
                                  8;
        const std::uint64_t gain =
            ((((D->gain >> 8) * dx + (C->gain >> 8) * W) * dy + ((B->gain >> 8) * dx + (A->gain >> 8) * W) * Hh) / area)
            << 8;
        return {lum, gain};
    }
    // Along one axis only: the pair that exists on it.
    const TileCurve* p0 = nullptr;
    const TileCurve* p1 = nullptr;
    std::uint64_t d = 0, size = 1;
    if (A && B)
        p0 = A, p1 = B, d = dx, size = tw;
    else if (C && D)
        p0 = C, p1 = D, d = dx, size = tw;
    else if (A && C)
        p0 = A, p1 = C, d = dy, size = th;
    else if (B && D)
        p0 = B, p1 = D, d = dy, size = th;
    if (p0)
        return {((std::uint64_t(p1->curve[Y]) * d + std::uint64_t(p0->curve[Y]) * (size - d)) / size) >> 16,
                (std::uint64_t(p1->gain) * d + std::uint64_t(p0->gain) * (size - d)) / size};
    // In the image corners one tile remains. It cannot be null, as the pixel's own tile is among
    // the four.
    const TileCurve* one = A ? A : B ? B : C ? C : D;
    return {one->curve[Y] >> 16, one->gain};
}

// Every pixel through the blend of its tile curves; chroma follows within
// the gamut. Each output pixel depends only on its own luminance, hue and
// chroma and on the curves, so the planes are rewritten in place.
void ApplyTileCurves(EnhanceContext& ctx, const TileCurve* tiles, int across, int down)
{
    const int tw = ctx.tone.tileWidth, th = ctx.tone.tileHeight;
    std::uint8_t* lum = ctx.lum.get();
    std::uint8_t* chroma = ctx.chroma.get();
    const std::uint8_t* hue = ctx.hue.get();
    auto tileAt = [&](int c, int r) -> const TileCurve* {
        if (c < 0 || r < 0 || c >= across || r >= down) return nullptr;
        return &tiles[std::size_t(r) * across + c];
    };
    for (int tr = 0; tr < down; ++tr) {
        for (int tc = 0; tc < across; ++tc) {
            const int x0 = tc * tw, y0 = tr * th;
            // Tiles at the right and bottom edge are cut to the image, and their centres and
            // weights follow the cut size.
            const int tw2 = std::min(tw, ctx.width - x0), th2 = std::min(th, ctx.height - y0);
            const int hw = tw2 >> 1, hh = th2 >> 1;
            for (int v = 0; v < th2; ++v) {
                const int rTop = v < hh ? tr - 1 : tr;
                const int dy = v < hh ? hh + v : v - hh;
                const std::size_t rowOff = std::size_t(y0 + v) * ctx.width;
                for (int u = 0; u < tw2; ++u) {
                    const int cLeft = u < hw ? tc - 1 : tc;
                    // dx is the distance from the left tile centre. In a 64-wide tile, u = 10 lies
                    // between tc - 1 and tc with dx = 42, so its own tile counts 42/64; u = 40
                    // gives dx = 8 and 56/64.
                    const int dx = u < hw ? hw + u : u - hw;
                    const std::size_t o = rowOff + x0 + u;
                    const int Y = lum[o];
                    const TonedPixel t =
                        InterpolateTilePixel(tileAt(cLeft, rTop), tileAt(cLeft + 1, rTop), tileAt(cLeft, rTop + 1),
                                             tileAt(cLeft + 1, rTop + 1), Y, dx, dy, tw2, th2);
                    const int y2 = int(std::min<std::uint64_t>(t.lum, 255));
                    lum[o] = std::uint8_t(y2);
                    const GamutCell oldCell = GamutTable[Y][hue[o]];
                    const GamutCell newCell = GamutTable[y2][hue[o]];
                    // Luminance is already stored here; just the chroma stays as it was.
                    if (oldCell.limit < 0 || newCell.limit < 0) continue;
                    std::uint64_t m = chroma[o];
                    // Chroma follows if the gamut reference grows, by the smaller of that growth
                    // and the blended gain. From 40 to 60 the ratio is 1.5; a gain of 1.25 limits
                    // chroma 100 to 125. Otherwise chroma keeps its value up to the new limit.
                    if (oldCell.reference < newCell.reference && oldCell.reference > 0) {
                        const std::uint64_t g =
                            std::min<std::uint64_t>(t.gain, RatioTable[oldCell.reference][newCell.reference]);
                        m = (m * g) >> 16;
                    }
                    chroma[o] = std::uint8_t(std::min<std::uint64_t>(m, std::uint64_t(newCell.limit)));
                }
            }
        }
    }
}

} // namespace

TQRESULT LocalToneCorrect(EnhanceContext& ctx)
{
    const ToneSettings& s = ctx.tone;
    // Scene 16 is handled like 255: every tile gets the identity curve.
    if (ctx.grid.scene == 16 || ctx.grid.scene == 255) ctx.grid.scene = 255;
    const int scene = ctx.grid.scene;
    const int tw = s.tileWidth, th = s.tileHeight;
    // Rounds up, so a width of 130 with tiles of 64 gives 3 columns.
    const int across = (ctx.width - 1) / tw + 1, down = (ctx.height - 1) / th + 1;
    std::unique_ptr<TileCurve[]> tiles(new (std::nothrow) TileCurve[std::size_t(across) * down]);
    if (!tiles) return TQ_ERR_MEMORY;
    // Blocks match the tiles only if the tile size is a multiple of the block size; a remainder is
    // dropped.
    const int bx = tw / ctx.grid.size, by = th / ctx.grid.size;
    // ApplyTileCurves reads RatioTable, which no earlier step here fills.
    BuildRatioTable();
    for (int tr = 0; tr < down; ++tr)
        for (int tc = 0; tc < across; ++tc)
            if (TQRESULT r = DesignTile(ctx, s, scene, bx, by, tc, tr, tiles[std::size_t(tr) * across + tc])) return r;

    ApplyTileCurves(ctx, tiles.get(), across, down);
    return TQ_OK;
}

TQRESULT ToneStage(EnhanceContext& ctx, const TqEnhanceParam& p, bool preset)
{
    // Preset 4 carries contrast level 1 and therefore always ends up with scene 255.
    if (p.contrastMode != TQ_MODE_DETAIL && (p.contrastLevel == 0 || p.contrastLevel == 1)) ctx.grid.scene = 255;
    // The preset path goes on even with scene 255. The identity curves then keep luminance, but
    // chroma is still clamped to its gamut limit.
    if (!preset && ctx.grid.scene == 255) return TQ_OK;
    return LocalToneCorrect(ctx);
}

} // namespace pixtune
