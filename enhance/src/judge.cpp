// Scene judgement: whole-image hue/chroma/lightness classification and the
// block judgement with its histogram tests and region analysis.
#include "internal.h"

#include <algorithm>
#include <cmath>

namespace pixtune {

namespace {

// Turns the scene words into thresholds and sorts a picture into a scene code in two ways.
// DeriveSceneThresholds fills the limits in JudgeContext, so it has to run before either
// judgement. JudgeWholeImage counts hue, chroma and lightness in one pass and returns at the first
// share test that holds. JudgeBlocks builds smoothed histograms, lets two checks set flags, and
// has the region analysis weigh those flags against the block grid before one code is picked.
int SceneThreshold(int word, double slope, double base, double offset)
{
    const double x = word * 0.01;
    // A zero word also clears the matching enable flag in DeriveSceneThresholds, so this 0 is not
    // used as a limit.
    if (x == 0) return 0;
    // Both branches meet at word 100: slope 5, base 90 and offset 84 give 85 here, and word 99
    // gives 85 below. Word 500 lowers the threshold to 65; word 1 would give 184, hence the cap of
    // 99 on a percentage.
    if (x >= 1) return int(std::trunc(base - slope * x));
    return std::min(int(std::trunc(1 / x + offset)), 99);
}

std::int64_t Sum(const std::int64_t* h, int from, int to) // inclusive
{
    std::int64_t s = 0;
    for (int i = from; i <= to; ++i) s += h[i];
    return s;
}

} // namespace

void DeriveSceneThresholds(const TqSceneParam& sp, JudgeContext& ctx)
{
    const WORD* w = sp.words;
    WholeSceneThresholds& t = ctx.whole;
    static const int fixed[32] = {30, 75,  10, 15,  30, 180, 270, 0, 150, 180, 0,   40,  40,  20,  0,  5,
                                  90, 170, 85, 120, 60, 40,  50,  0, 55,  20,  270, 340, 120, 150, 90, 55};
    // Indexes 7, 10, 14 and 23 hold 0 until the next four lines fill them from the words, so the
    // copy has to come first.
    std::copy(fixed, fixed + 32, t.t);
    t.t[7] = SceneThreshold(w[1], 5, 90, 84);
    t.t[10] = SceneThreshold(w[2], 15, 100, 84);
    t.t[14] = SceneThreshold(w[0], 11, 100, 88);
    t.t[23] = SceneThreshold(w[3], 10, 100, 89);
    t.backlight = w[0] != 0;
    t.localOver = w[1] != 0;
    t.localUnder = w[2] != 0;
    t.lowContrast = w[3] != 0;

    BlockSceneThresholds& b = ctx.block;
    // The reset restores the defaults of the limits that no word sets, such as chromaVarA and
    // darkShareMin.
    b = BlockSceneThresholds{};
    const double x5 = w[5] * 0.01, x6 = w[6] * 0.01, x7 = w[7] * 0.01, x8 = w[8] * 0.01, x9 = w[9] * 0.01;
    b.brightTailVar = b.darkTailVar = x5 >= 1 ? 80 : int(std::trunc(80 * x5));
    // A limit of 0 still lets a middle share under 1 percent pass, because CheckTonalTails divides
    // in integers.
    b.midShareMax = x5 > 1 ? std::trunc(4 * x5) : 0;
    // The three branches lie on one line, 400 * x6 + 200: word 50 gives 400, word 100 gives 600
    // and word 200 gives 1000.
    if (x6 >= 1)
        b.lowLumVar = int(std::trunc((x6 - 1) * 400 + 600));
    else if (x6 >= 0.5)
        b.lowLumVar = int(std::trunc(600 - (1 - x6) * 400));
    else
        b.lowLumVar = int(std::trunc((x6 + 0.5) * 400));
    b.overVar = int(std::trunc(x7 * 80));
    b.underPeakDistance = x8 * 0.15;
    // Compared with a mean class times 100, so word 100 asks for a mean above 3.50 and word 200
    // for one above 1.50.
    b.backlightClass = int(std::trunc((1 - x9) * 200 + 350));
    b.highContrast = w[5] != 0;
    b.lowContrast = w[6] != 0;
    b.localOver = w[7] != 0;
    b.localUnder = w[8] != 0;
    b.backlight = w[9] != 0;
}

TQRESULT JudgeWholeImage(const JudgeContext& ctx, std::uint16_t* code)
{
    const HalfImage& half = ctx.half;
    const int* T = ctx.whole.t;
    // An image one pixel wide or high has nothing to judge.
    if (half.width <= 0 || half.height <= 0) {
        *code = 128;
        return TQ_OK;
    }
    // Hues take bins 0 to 360, since a stored 255 maps to 360; the rest is room for windows that
    // run past the end of the circle.
    std::int64_t H[440] = {};
    std::int64_t B[101] = {};
    // N starts at 1 so that the divisions by it are defined even when no pixel qualifies.
    std::int64_t W = 0, N = 1, chromaSum = 0;
    const std::size_t n = std::size_t(half.width) * half.height;
    const std::uint8_t* hue = half.hue.get();
    const std::uint8_t* chroma = half.chroma.get();
    const std::uint8_t* lum = half.lum.get();
    for (std::size_t i = 0; i < n; ++i) {
        const int c = chroma[i];
        const int hd = hue[i] * 360 / 255;
        const double L = lum[i] * 100.0 / 255;
        // Pale bright pixels go to W and stay out of N, so the shares below are shares of the
        // coloured pixels. Hues 150 to 180 need a chroma of 40 instead of 10 to count.
        if (c <= T[0] && L >= T[1]) {
            ++W;
        } else if (c >= T[2] && L >= T[3] && (hd < T[8] || hd > T[9] || c >= T[12]) && c <= 150) {
            ++N;
            ++H[hd];
            chromaSum += c;
            if (T[16] <= hd && hd <= T[17] && c > T[20]) ++B[int(L)];
        }
    }
    // Coloured pixels in whole percent of the half image: N of 3000 on 100 by 100 gives 30, which
    // just passes the limit.
    const std::int64_t P = (N * 100 / half.height) / half.width;
    if (P < T[4]) {
        *code = 128;
        return TQ_OK;
    }
    // Multiplying out keeps fractions: with a threshold of 85 and N of 1000, 851 pixels in hues
    // 180 to 269 are enough.
    if (ctx.whole.localOver && T[7] * N < 100 * Sum(H, T[5], T[6] - 1)) {
        *code = 1;
        return TQ_OK;
    }
    // This share is cut to whole percent before the test, so a threshold of 85 needs a full 86.
    if (ctx.whole.localUnder && 100 * Sum(H, T[8], T[9] - 1) / N > T[10] && P > T[11]) {
        *code = 2;
        return TQ_OK;
    }
    const std::int64_t S = Sum(B, T[21], 100);
    // Repeating the first hues lets a window wrap with plain indexing; the furthest read is 355 +
    // 49 = 404.
    for (int i = 0; i < 80; ++i) H[360 + i] = H[i];
    // Windows are 20 hues wide, and starts from 270 to 340 are left out. The one at 357 covers 357
    // to 359 and then 0 to 16.
    for (int a = 0; a <= 357; a += 3) {
        if (!(a < T[26] || a > T[27])) continue;
        if (ctx.whole.backlight && 100 * Sum(H, a, a + T[13] - 1) / N > T[14]) {
            *code = 8;
            return TQ_OK;
        }
    }
    if (100 * W / N < T[15]) {
        const double M = double(chromaSum) / double(N);
        for (int a = 0; a <= 355; a += 5) {
            if (!((a < T[26] || a > T[27]) && (a < T[28] || a > T[29]))) continue;
            const std::int64_t V = 100 * Sum(H, a, a + T[22] - 1) / N;
            if (ctx.whole.lowContrast && T[18] <= a && a <= T[19] && V > T[23] && M < T[24]) {
                if (100 * S / N > T[25]) {
                    *code = 16;
                    return TQ_OK;
                }
                // A window that fails the brightness share for code 16 skips the code 4 test too;
                // the later windows are still tried.
                continue;
            }
            if (V > T[30] && M < T[31]) {
                *code = 4;
                return TQ_OK;
            }
        }
    }
    *code = 0;
    return TQ_OK;
}

namespace {

// What the tests of the block judgement found, one 16-bit flag each.
struct BlockJudgeFlags {
    std::uint16_t highContrast = 0, tails = 0, lowContrast = 0, localOver = 0, localUnder = 0, chromaSpread = 0,
                  backlight = 0;
};

Hist Minus(const Hist& h, std::int64_t t)
{
    Hist r;
    for (int i = 0; i < 256; ++i) r[i] = std::max<std::int64_t>(h[i] - t, 0);
    return r;
}

TQRESULT PartVariance(const std::int64_t* bins, int n, std::int64_t total, std::int32_t& var)
{
    // An empty part reports variance 0, which would pass a below-limit test, so the callers pair
    // it with a share or count test.
    var = 0;
    if (total <= 0) return TQ_OK;
    std::int16_t mean;
    return HistogramMoments(bins, n, &mean, &var);
}

TQRESULT CheckTonalTails(const BlockSceneThresholds& th, const Hist& C, const Hist& Y, BlockJudgeFlags& f)
{
    const std::int64_t N = Sum(Y.data(), 0, 255);
    // With 200000 pixels each bin loses 1000: a bin of 1200 keeps 200 and one of 900 drops out.
    const Hist Y1 = Minus(Y, std::int64_t(std::trunc(N * 0.005)));
    const std::int64_t dark = Sum(Y1.data(), 0, 59), mid = Sum(Y1.data(), 60, 195), bright = Sum(Y1.data(), 196, 255);
    std::int16_t mean;
    std::int32_t chromaVar, darkVar, brightVar;
    if (TQRESULT r = HistogramMoments(C.data(), 255, &mean, &chromaVar)) return r;
    if (TQRESULT r = PartVariance(Y1.data(), 60, dark, darkVar)) return r;
    if (TQRESULT r = PartVariance(Y1.data() + 196, 60, bright, brightVar)) return r;
    const std::int64_t total = dark + mid + bright;
    // A smooth image may leave nothing above the trimmed level: no contrast test then.
    f.highContrast = th.highContrast && total > 0 && chromaVar < th.chromaVarA &&
                     double(mid * 100 / total) <= th.midShareMax &&
                     std::trunc(double(dark) * 100 / total) > th.darkShareMin &&
                     std::trunc(double(bright) * 100 / total) > th.brightShareMin && darkVar < th.darkTailVar &&
                     brightVar < th.brightTailVar;
    // AnalyseRegions accepts either flag, so the second split is tried only when the first fails.
    if (f.highContrast) return TQ_OK;
    // The second try trims less and narrows the middle to 100 to 155, so the tails take in more
    // levels.
    const Hist Y2 = Minus(Y, std::int64_t(std::trunc(N * 0.0035)));
    const std::int64_t D = Sum(Y2.data(), 0, 99), M2 = Sum(Y2.data(), 100, 155), Bb = Sum(Y2.data(), 156, 255);
    std::int32_t dVar, bVar;
    if (TQRESULT r = PartVariance(Y2.data(), 100, D, dVar)) return r;
    if (TQRESULT r = PartVariance(Y2.data() + 156, 100, Bb, bVar)) return r;
    const std::int64_t total2 = D + M2 + Bb;
    f.tails = th.backlight && total2 > 0 && std::trunc(double(D) * 100 / total2) > th.tailsDarkShare &&
              std::trunc(double(Bb) * 100 / total2) > th.tailsBrightShare && dVar < th.tailsDarkVar &&
              bVar < th.tailsBrightVar;
    return TQ_OK;
}

TQRESULT CheckLuminanceShape(const BlockSceneThresholds& th, const Hist& C, const Hist& Y, BlockJudgeFlags& f)
{
    int peak = 0;
    std::int64_t max = -1;
    // The >= lets a later bin win a tie, so of equal peaks the brightest counts.
    for (int i = 0; i < 256; ++i)
        if (Y[i] >= max) {
            max = Y[i];
            peak = i;
        }
    const Hist Y3 = Minus(Y, max / 50);
    std::int16_t mean;
    std::int32_t v;
    if (TQRESULT r = HistogramMoments(Y3.data(), 255, &mean, &v)) return r;
    // Trims on top of Y3: with a peak of 3000, first 60 and then 1000 come off, so bins of 1060 or
    // less vanish and only strong peaks reach the two local tests.
    const Hist Y4 = Minus(Y3, max / 3);
    const std::int64_t dark4 = Sum(Y4.data(), 0, 59), mid4 = Sum(Y4.data(), 60, 195),
                       bright4 = Sum(Y4.data(), 196, 255);
    std::int32_t darkVar, brightVar, vc;
    if (TQRESULT r = PartVariance(Y4.data(), 60, dark4, darkVar)) return r;
    if (TQRESULT r = PartVariance(Y4.data() + 196, 60, bright4, brightVar)) return r;
    std::int16_t cmean;
    if (TQRESULT r = HistogramMoments(C.data(), 255, &cmean, &vc)) return r;
    f.localOver = th.localOver && mid4 == 0 && bright4 > 0 && brightVar < th.overVar;
    f.localUnder = th.localUnder && mid4 == 0 && dark4 > 0 && darkVar < th.underVar &&
                   std::abs(peak - mean) / 255.0 < th.underPeakDistance;
    f.chromaSpread = vc > th.chromaSpread;
    f.lowContrast = th.lowContrast && v < th.lowLumVar && vc < th.lowChromaVar && peak > th.lowPeakMin;
    return TQ_OK;
}

TQRESULT AnalyseRegions(JudgeContext& ctx, BlockJudgeFlags& f)
{
    std::vector<Region> regions;
    if (TQRESULT r = MergeBlockRegions(ctx.grid, regions)) return r;
    const int blocks = ctx.grid.Count();
    int first = -1, second = -1;
    // One pass finds the two largest regions of class 0: a new largest pushes the old one to
    // second place, and on equal sizes the earlier one stays first.
    for (int i = 0; i < int(regions.size()); ++i) {
        if (regions[i].lumClass != 0 || regions[i].size <= 0) continue;
        if (first < 0 || regions[i].size > regions[first].size) {
            second = first;
            first = i;
        } else if (second < 0 || regions[i].size > regions[second].size) {
            second = i;
        }
    }
    std::int64_t A = 0;
    if (first >= 0 && blocks > 0) {
        const int F = int(std::int64_t(regions[first].size) * 100 / blocks);
        const int G = second >= 0 ? int(std::int64_t(regions[second].size) * 100 / blocks) : 0;
        std::vector<int> around, list;
        const std::size_t cap = std::size_t(blocks / 10);
        bool use = false;
        // One region that is large enough is used alone; otherwise the two largest must reach
        // their limit together. With neither, A stays 0.
        if (F >= ctx.block.darkRegionShare) {
            if (TQRESULT r = CollectNeighbours(ctx.grid, regions[first], first, 1, around, cap)) return r;
            use = true;
        } else if (second >= 0 && F + G >= ctx.block.twoDarkRegionsShare) {
            if (TQRESULT r = CollectNeighbours(ctx.grid, regions[first], first, 1, around, cap)) return r;
            if (TQRESULT r = CollectNeighbours(ctx.grid, regions[second], second, 1, list, cap)) return r;
            // Duplicates are kept, so a block listed for both regions weighs twice in the average.
            around.insert(around.end(), list.begin(), list.end());
            use = true;
        }
        if (use && !around.empty()) {
            std::int64_t sum = 0;
            for (int idx : around) sum += ctx.grid.records[idx].lumClass;
            // Scaled by 100 to match backlightClass: classes 3, 4 and 4 give 366.
            A = std::int64_t(std::trunc(double(sum) / double(around.size()) * 100));
        }
    }
    f.backlight = ctx.block.backlight && (f.highContrast || f.tails) && A > ctx.block.backlightClass && !f.chromaSpread;
    return TQ_OK;
}

// The first flag that holds, in the order backlight, high contrast, local
// overexposure, local underexposure, low contrast; 0 for none.
std::uint32_t ComposeSceneCode(const BlockJudgeFlags& f)
{
    if (f.backlight) return 8;
    if (f.highContrast) return 4;
    if (f.localOver) return 1;
    if (f.localUnder) return 2;
    if (f.lowContrast) return 16;
    return 0;
}

} // namespace

TQRESULT JudgeBlocks(JudgeContext& ctx, std::uint32_t* code)
{
    const HalfImage& half = ctx.half;
    // Sides are raised to 1 so that the grid is set up even for an empty half image.
    if (TQRESULT r = InitBlockGrid(ctx.grid, std::max(half.width, 1), std::max(half.height, 1))) return r;
    const std::size_t n = std::size_t(half.width) * half.height;
    if (n == 0) { // empty half image: nothing stands out
        ctx.grid.scene = 0;
        *code = 0;
        return TQ_OK;
    }
    Hist C{}, Y{};
    for (std::size_t i = 0; i < n; ++i) {
        ++C[half.chroma.get()[i]];
        ++Y[half.lum.get()[i]];
    }
    SmoothHistogram(C);
    SmoothHistogram(Y);
    BlockJudgeFlags f;
    if (TQRESULT r = CheckTonalTails(ctx.block, C, Y, f)) return r;
    if (TQRESULT r = CheckLuminanceShape(ctx.block, C, Y, f)) return r;
    // Runs after the grid is set up and before AnalyseRegions, which merges the blocks and also
    // needs the flags of both histogram checks.
    ComputeBlockStats(half.lum.get(), half.hue.get(), half.rgb, half.width, half.height, ctx.grid, false);
    if (TQRESULT r = AnalyseRegions(ctx, f)) return r;
    const std::uint32_t c = ComposeSceneCode(f);
    ctx.grid.scene = std::int32_t(c);
    *code = c;
    return TQ_OK;
}

} // namespace pixtune
