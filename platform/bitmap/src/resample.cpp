// Resampling: separable filters with fixed-point weights. 24-bit sources sum
// the source rows of each target row first and filter that row across;
// palette sources filter each row across into a ring of rows and sum those.
#include "resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "pixels.h"
#include "win/errors.h"

namespace kbl {
namespace {

constexpr int kShift = 14;
constexpr int kOne = 1 << kShift;
// One half of the unit of a value filtered both ways: the rounding.
constexpr std::int64_t kHalf = std::int64_t(1) << (2 * kShift - 1);

// The source taps of one target pixel.
struct Taps {
    int first = 0;
    std::vector<int> weights;
};

double Lanczos3(double x)
{
    x = std::fabs(x);
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = M_PI * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// Taps of every target pixel along one axis: target length n over the source
// span [start, start + length) of an axis of `limit` pixels.
std::vector<Taps> AxisTaps(int start, int length, int n, int limit, int mode)
{
    std::vector<Taps> taps(static_cast<size_t>(n));
    const double scale = static_cast<double>(length) / n;
    for (int i = 0; i < n; ++i) {
        std::vector<double> w;
        int first = 0;
        if (mode == KBL_RESAMPLE_NEAREST) {
            first = start + static_cast<int>((i + 0.5) * scale);
            w = {1.0};
        } else if (mode == KBL_RESAMPLE_AREA && scale > 1.0) {
            // Exact coverage of the target pixel's span.
            const double a = start + i * scale, b = start + (i + 1) * scale;
            first = static_cast<int>(std::floor(a));
            for (int j = first; j < b; ++j) w.push_back(std::min<double>(j + 1, b) - std::max<double>(j, a));
        } else if (mode == KBL_RESAMPLE_AREA) {
            const double c = start + (i + 0.5) * scale - 0.5;
            first = static_cast<int>(std::floor(c)) - 2;
            for (int j = first; j < first + 6; ++j) w.push_back(Lanczos3(c - j));
        } else {
            const double c = start + (i + 0.5) * scale - 0.5;
            first = static_cast<int>(std::floor(c));
            const double f = c - first;
            w = {1.0 - f, f};
        }
        // Taps outside the axis fold onto its edge pixels.
        double sum = 0;
        for (double v : w) sum += v;
        Taps& t = taps[static_cast<size_t>(i)];
        const int lo = std::max(first, 0), hi = std::min(first + static_cast<int>(w.size()) - 1, limit - 1);
        if (lo > hi) {
            t.first = Clamp(first, 0, limit - 1);
            t.weights = {kOne};
            continue;
        }
        t.first = lo;
        std::vector<double> folded(static_cast<size_t>(hi - lo + 1), 0.0);
        for (size_t k = 0; k < w.size(); ++k) {
            const int j = Clamp(first + static_cast<int>(k), lo, hi);
            folded[static_cast<size_t>(j - lo)] += w[k];
        }
        int total = 0;
        size_t big = 0;
        t.weights.resize(folded.size());
        for (size_t k = 0; k < folded.size(); ++k) {
            t.weights[k] = static_cast<int>(std::lround(folded[k] / sum * kOne));
            total += t.weights[k];
            if (std::abs(t.weights[k]) > std::abs(t.weights[big])) big = k;
        }
        t.weights[big] += kOne - total; // the weights add up to one exactly
    }
    return taps;
}

// Writes a BGR value into a target pixel of any depth.
class TargetWriter {
public:
    explicit TargetWriter(Image& t) : m_t(t)
    {
        if (t.bpp <= 8) m_cache.assign(32768, -1);
    }
    void Put(BYTE* row, int x, int b, int g, int r)
    {
        if (m_t.bpp == 24) {
            row[3 * x] = static_cast<BYTE>(b);
            row[3 * x + 1] = static_cast<BYTE>(g);
            row[3 * x + 2] = static_cast<BYTE>(r);
            return;
        }
        const int key = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        int& slot = m_cache[static_cast<size_t>(key)];
        if (slot < 0) slot = NearestIndex(m_t, RGB(r, g, b));
        PutIndex(row, x, m_t.bpp, slot);
    }

private:
    Image& m_t;
    std::vector<int> m_cache;
};

// v = the sum of rows[k] * weights[k] over count rows of n bytes: the source
// rows of one target row. In chunks that stay in the first-level cache
// while every row adds to them.
inline __attribute__((always_inline)) void SumWeightedRowsIn(std::int32_t* v, const BYTE* const* rows,
                                                             const int* weights, size_t count, size_t n)
{
    constexpr size_t kChunk = 2048;
    for (size_t at = 0; at < n; at += kChunk) {
        const size_t end = std::min(n, at + kChunk);
        const BYTE* p = rows[0];
        const std::int32_t w = weights[0];
        for (size_t i = at; i < end; ++i) v[i] = w * p[i];
        for (size_t k = 1; k < count; ++k) {
            const BYTE* q = rows[k];
            const std::int32_t u = weights[k];
            for (size_t i = at; i < end; ++i) v[i] += u * q[i];
        }
    }
}

// The same loops compiled for AVX2, which multiplies eight lanes at once:
// the sums are the same integers on either path. Chosen by asking the
// processor (not by an ifunc, whose resolver runs before the sanitizers'
// run time is ready).
__attribute__((target("avx2"))) void SumWeightedRowsAvx2(std::int32_t* v, const BYTE* const* rows, const int* weights,
                                                         size_t count, size_t n)
{
    SumWeightedRowsIn(v, rows, weights, count, n);
}

void SumWeightedRowsPlain(std::int32_t* v, const BYTE* const* rows, const int* weights, size_t count, size_t n)
{
    SumWeightedRowsIn(v, rows, weights, count, n);
}

void SumWeightedRows(std::int32_t* v, const BYTE* const* rows, const int* weights, size_t count, size_t n)
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    (avx2 ? SumWeightedRowsAvx2 : SumWeightedRowsPlain)(v, rows, weights, count, n);
}

// One target row from the row sums v: each of its cols pixels the weighted
// sum of its taps (their first at offset[x] in v, three values a pixel),
// rounded, as blue, green, red bytes.
void FilterAcross(const std::int32_t* v, const int* offset, const int* count, const int* weights, int cols, BYTE* out)
{
    for (int x = 0; x < cols; ++x, out += 3) {
        std::int64_t sum[3] = {kHalf, kHalf, kHalf};
        const std::int32_t* q = v + offset[x];
        for (const int* end = weights + count[x]; weights < end; ++weights, q += 3)
            for (int c = 0; c < 3; ++c) sum[c] += std::int64_t(*weights) * q[c];
        for (int c = 0; c < 3; ++c) out[c] = ClampByte(static_cast<int>(sum[c] >> (2 * kShift)));
    }
}

} // namespace

bool ResampleRect(const Image& s, int x0, int y0, int w, int h, Image& t, int tx, int ty, int tw, int th, int mode,
                  Progress* progress)
{
    if (mode < KBL_RESAMPLE_NEAREST || mode > KBL_RESAMPLE_AREA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (w <= 0 || h <= 0 || tw <= 0 || th <= 0) return true;
    // Target columns and rows that lie inside the target image.
    const int cx0 = std::max(tx, 0), cx1 = std::min(tx + tw, t.width);
    const int cy0 = std::max(ty, 0), cy1 = std::min(ty + th, t.height);
    if (cx0 >= cx1 || cy0 >= cy1) return true;

    // Between palette images of one depth, nearest sampling copies indices.
    if (mode == KBL_RESAMPLE_NEAREST && s.bpp <= 8 && t.bpp == s.bpp) {
        std::vector<int> cols(static_cast<size_t>(cx1 - cx0));
        for (int x = cx0; x < cx1; ++x)
            cols[static_cast<size_t>(x - cx0)] = Clamp(x0 + static_cast<int>((x - tx + 0.5) * w / tw), 0, s.width - 1);
        for (int y = cy0; y < cy1; ++y) {
            const int sy = Clamp(y0 + static_cast<int>((y - ty + 0.5) * h / th), 0, s.height - 1);
            const BYTE* src = s.Row(sy);
            BYTE* dst = t.Row(y);
            for (int x = cx0; x < cx1; ++x)
                PutIndex(dst, x, t.bpp, GetIndex(src, cols[static_cast<size_t>(x - cx0)], s.bpp));
            if (progress) progress->Rows(y - cy0 + 1);
        }
        return true;
    }

    const std::vector<Taps> colTaps = AxisTaps(x0, w, tw, s.width, mode);
    const std::vector<Taps> rowTaps = AxisTaps(y0, h, th, s.height, mode);
    const int cols = cx1 - cx0;
    // Source columns the wanted target columns need: only those are read.
    int colLo = s.width, colHi = -1;
    for (int x = cx0; x < cx1; ++x) {
        const Taps& c = colTaps[static_cast<size_t>(x - tx)];
        colLo = std::min(colLo, c.first);
        colHi = std::max(colHi, c.first + static_cast<int>(c.weights.size()) - 1);
    }
    // The wanted columns' taps in flat arrays: byte offset of the first tap
    // from colLo, tap count, and all weights one after the other.
    std::vector<int> colOffset(static_cast<size_t>(cols)), colCount(static_cast<size_t>(cols));
    std::vector<int> colWeights;
    for (int x = cx0; x < cx1; ++x) {
        const Taps& c = colTaps[static_cast<size_t>(x - tx)];
        colOffset[static_cast<size_t>(x - cx0)] = (c.first - colLo) * 3;
        colCount[static_cast<size_t>(x - cx0)] = static_cast<int>(c.weights.size());
        colWeights.insert(colWeights.end(), c.weights.begin(), c.weights.end());
    }
    size_t window = 1;
    for (int y = cy0; y < cy1; ++y) window = std::max(window, rowTaps[static_cast<size_t>(y - ty)].weights.size());
    const size_t stride = static_cast<size_t>(cols) * 3;
    // Target rows [yb, ye): each band has its own ring, so bands run apart.
    auto band = [&](int yb, int ye, Progress* report) {
        // Horizontal rows (target columns, fixed point with kShift fraction
        // bits) live in a ring as tall as the widest row filter: rows come in
        // order, so each source row is filtered once and the memory is a few
        // rows, not the whole picture.
        std::vector<int> ring(window * stride);
        std::vector<int> ringRow(window, -1);
        std::vector<BYTE> bgr;
        if (s.bpp != 24) bgr.resize(static_cast<size_t>(colHi - colLo + 1) * 3);
        auto horizontal = [&](int sy) -> const int* {
            const size_t slot = static_cast<size_t>(sy) % window;
            int* out = ring.data() + slot * stride;
            if (ringRow[slot] == sy) return out;
            ringRow[slot] = sy;
            // Source pixel colLo sits at base[0].
            const BYTE* base;
            if (s.bpp == 24) {
                base = s.Row(sy) + static_cast<size_t>(colLo) * 3;
            } else {
                const BYTE* row = s.Row(sy);
                const RGBQUAD* table = s.Table();
                BYTE* q = bgr.data();
                for (int x = colLo; x <= colHi; ++x, q += 3) {
                    const RGBQUAD& c = table[GetIndex(row, x, s.bpp)];
                    q[0] = c.rgbBlue;
                    q[1] = c.rgbGreen;
                    q[2] = c.rgbRed;
                }
                base = bgr.data();
            }
            const int* w = colWeights.data();
            for (int x = 0; x < cols; ++x) {
                int b = 0, g = 0, r = 0;
                const BYTE* p = base + colOffset[static_cast<size_t>(x)];
                for (const int* end = w + colCount[static_cast<size_t>(x)]; w < end; ++w, p += 3) {
                    b += *w * p[0];
                    g += *w * p[1];
                    r += *w * p[2];
                }
                out[0] = b;
                out[1] = g;
                out[2] = r;
                out += 3;
            }
            return ring.data() + slot * stride;
        };
        TargetWriter writer(t);
        std::vector<std::int64_t> sum(stride);
        for (int y = yb; y < ye; ++y) {
            const Taps& rt = rowTaps[static_cast<size_t>(y - ty)];
            std::fill(sum.begin(), sum.end(), 0);
            for (size_t k = 0; k < rt.weights.size(); ++k) {
                const int* p = horizontal(rt.first + static_cast<int>(k));
                const std::int64_t w = rt.weights[k];
                std::int64_t* acc = sum.data();
                for (size_t i = 0; i < stride; ++i) acc[i] += w * p[i];
            }
            constexpr std::int64_t half = std::int64_t(1) << (2 * kShift - 1);
            BYTE* dst = t.Row(y);
            const std::int64_t* v = sum.data();
            for (int x = 0; x < cols; ++x, v += 3)
                writer.Put(dst, cx0 + x, ClampByte(static_cast<int>((v[0] + half) >> (2 * kShift))),
                           ClampByte(static_cast<int>((v[1] + half) >> (2 * kShift))),
                           ClampByte(static_cast<int>((v[2] + half) >> (2 * kShift))));
            if (report) report->Rows(y - cy0 + 1);
        }
    };
    // 24-bit sources: each target row first sums its source rows, whole
    // rows of bytes under one weight each, then filters that one row across.
    // Both sums are exact integers, so the order gives the value the ring's
    // across-first filtering gives; the bulk of the work is then whole-row
    // loops the compiler vectorises instead of taps gathered pixel by pixel.
    auto rowsFirst = [&](int yb, int ye, Progress* report) {
        const size_t span = static_cast<size_t>(colHi - colLo + 1) * 3;
        std::vector<std::int32_t> column(span);
        std::vector<const BYTE*> rows(window);
        std::vector<BYTE> bgr(t.bpp == 24 ? 0 : stride);
        TargetWriter writer(t);
        for (int y = yb; y < ye; ++y) {
            const Taps& rt = rowTaps[static_cast<size_t>(y - ty)];
            for (size_t k = 0; k < rt.weights.size(); ++k)
                rows[k] = s.Row(rt.first + static_cast<int>(k)) + static_cast<size_t>(colLo) * 3;
            SumWeightedRows(column.data(), rows.data(), rt.weights.data(), rt.weights.size(), span);
            BYTE* dst = t.bpp == 24 ? t.Row(y) + static_cast<size_t>(cx0) * 3 : bgr.data();
            FilterAcross(column.data(), colOffset.data(), colCount.data(), colWeights.data(), cols, dst);
            if (t.bpp != 24)
                for (int x = 0; x < cols; ++x)
                    writer.Put(t.Row(y), cx0 + x, dst[3 * x], dst[3 * x + 1], dst[3 * x + 2]);
            if (report) report->Rows(y - cy0 + 1);
        }
    };
    auto run = [&](int yb, int ye, Progress* report) {
        if (s.bpp == 24)
            rowsFirst(yb, ye, report);
        else
            band(yb, ye, report);
    };
    // A big target without progress reports is cut into bands of rows, one
    // per core (up to 4): the rows do not depend on one another.
    const std::int64_t work = static_cast<std::int64_t>(cols) * (cy1 - cy0);
    const int cores = static_cast<int>(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
    const int bands = progress || work < (std::int64_t(1) << 20) ? 1 : std::min(cores, cy1 - cy0);
    if (bands <= 1) {
        run(cy0, cy1, progress);
        return true;
    }
    std::vector<std::thread> helpers;
    const int rows = cy1 - cy0;
    for (int i = 1; i < bands; ++i) {
        const int yb = cy0 + rows * i / bands;
        try {
            helpers.emplace_back(run, yb, cy0 + rows * (i + 1) / bands, nullptr);
        } catch (const std::system_error&) {
            run(yb, cy1, nullptr); // no thread to be had: the rest here
            break;
        }
    }
    run(cy0, cy0 + rows / bands, nullptr);
    for (std::thread& h : helpers) h.join();
    return true;
}

ImagePtr Resample(const Image& s, int width, int height, int mode, Progress* progress)
{
    if (mode < KBL_RESAMPLE_NEAREST || mode > KBL_RESAMPLE_AREA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool keep = s.bpp <= 8 && mode == KBL_RESAMPLE_NEAREST;
    ImagePtr t = NewImage(width, height, keep ? s.bpp : 24);
    if (!t) return nullptr;
    if (keep) {
        std::memcpy(t->Table(), s.Table(), sizeof(RGBQUAD) * static_cast<size_t>(s.PaletteSize()));
        SyncPalette(*t);
        t->transparentIndex = s.transparentIndex;
    }
    t->xDpi = s.xDpi;
    t->yDpi = s.yDpi;
    if (progress) progress->SetTotal(height);
    if (!ResampleRect(s, 0, 0, s.width, s.height, *t, 0, 0, width, height, mode, progress)) return nullptr;
    if (s.mask) {
        ImagePtr mask = NewImage(width, height, 1);
        if (!mask) return nullptr;
        const MaskView view(s.mask.get(), s.width, s.height);
        for (int y = 0; y < height; ++y) {
            const int sy = Clamp(static_cast<int>((y + 0.5) * s.height / height), 0, s.height - 1);
            for (int x = 0; x < width; ++x)
                if (view.Set(Clamp(static_cast<int>((x + 0.5) * s.width / width), 0, s.width - 1), sy))
                    PutIndex(mask->Row(y), x, 1, 1);
        }
        t->mask = mask;
        mask->maskOf = t.get();
    }
    return t;
}

} // namespace kbl
