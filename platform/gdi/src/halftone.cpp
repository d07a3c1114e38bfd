// HALFTONE stretching: bilinear when enlarging, area averages when shrinking,
// in colour.
#include "halftone.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kvgdi {
namespace {

// The source taps of each destination pixel along one axis under HALFTONE:
// bilinear between pixel centres when enlarging, the covered span averaged
// when shrinking. n destination pixels over the source span [s0, s0 + m) of
// an axis of `limit` pixels; taps outside it are dropped.
struct HalftoneAxis {
    std::vector<size_t> first; // taps of pixel i: [first[i], first[i + 1])
    std::vector<int> at;
    std::vector<float> weight;

    HalftoneAxis(int64_t d0, int count, int64_t n, int64_t s0, int64_t m, int limit, bool mirror)
    {
        first.reserve(static_cast<size_t>(count) + 1);
        for (int i = 0; i < count; ++i) {
            first.push_back(at.size());
            int64_t k = d0 + i;
            if (mirror) k = n - 1 - k;
            auto tap = [&](int64_t j, double w) {
                j = std::clamp<int64_t>(j, 0, m - 1) + s0;
                if (j >= 0 && j < limit && w > 0) {
                    at.push_back(static_cast<int>(j));
                    weight.push_back(static_cast<float>(w));
                }
            };
            if (n > m) {
                const double c = (k + 0.5) * static_cast<double>(m) / static_cast<double>(n) - 0.5;
                const double j0 = std::floor(c);
                tap(static_cast<int64_t>(j0), 1.0 - (c - j0));
                tap(static_cast<int64_t>(j0) + 1, c - j0);
            } else if (n < m) {
                const double a = static_cast<double>(k) * m / n, b = static_cast<double>(k + 1) * m / n;
                for (int64_t j = static_cast<int64_t>(a); j < b; ++j)
                    tap(j, std::min<double>(j + 1, b) - std::max<double>(j, a));
            } else {
                tap(k, 1.0);
            }
            // The weights of a pixel add up to one.
            float sum = 0;
            for (size_t t = first.back(); t < at.size(); ++t) sum += weight[t];
            for (size_t t = first.back(); t < at.size(); ++t) weight[t] /= sum;
        }
        first.push_back(at.size());
    }
};

} // namespace

void halftoneValues(const Pixels& src, const Pixels& dp, const QRect& dr, int64_t x, int64_t y, int64_t w, int64_t h,
                    int64_t sx, int64_t sy, int64_t sw, int64_t sh, bool mirrorX, bool mirrorY,
                    std::vector<uint32_t>& values)
{
    const int cols = dr.width(), rows = dr.height();
    const HalftoneAxis ax(dr.left() - x, cols, w, sx, sw, src.w, mirrorX);
    const HalftoneAxis ay(dr.top() - y, rows, h, sy, sh, src.h, mirrorY);
    // The horizontally filtered source rows that the current row uses.
    std::vector<std::pair<int, std::vector<float>>> cache, next;
    auto filtered = [&](int row) -> const std::vector<float>& {
        for (auto& e : cache)
            if (e.first == row) {
                next.push_back(std::move(e));
                e.first = -1;
                return next.back().second;
            }
        std::vector<float> out(static_cast<size_t>(cols) * 3, 0.0f);
        for (int c = 0; c < cols; ++c)
            for (size_t t = ax.first[static_cast<size_t>(c)]; t < ax.first[static_cast<size_t>(c) + 1]; ++t) {
                const COLORREF v = src.toColor(src.get(ax.at[t], row));
                float* o = &out[static_cast<size_t>(c) * 3];
                o[0] += ax.weight[t] * GetRValue(v);
                o[1] += ax.weight[t] * GetGValue(v);
                o[2] += ax.weight[t] * GetBValue(v);
            }
        next.emplace_back(row, std::move(out));
        return next.back().second;
    };
    std::vector<float> sum(static_cast<size_t>(cols) * 3);
    for (int r = 0; r < rows; ++r) {
        const size_t t0 = ay.first[static_cast<size_t>(r)], t1 = ay.first[static_cast<size_t>(r) + 1];
        if (t0 == t1) continue;
        next.clear();
        next.reserve(t1 - t0);
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (size_t t = t0; t < t1; ++t) {
            const std::vector<float>& line = filtered(ay.at[t]);
            for (size_t i = 0; i < sum.size(); ++i) sum[i] += ay.weight[t] * line[i];
        }
        std::swap(cache, next);
        for (int c = 0; c < cols; ++c) {
            if (ax.first[static_cast<size_t>(c)] == ax.first[static_cast<size_t>(c) + 1]) continue;
            auto channel = [&](int k) {
                return static_cast<BYTE>(std::clamp(std::lround(sum[static_cast<size_t>(c) * 3 + k]), 0L, 255L));
            };
            values[static_cast<size_t>(r) * cols + c] = dp.toPixel(RGB(channel(0), channel(1), channel(2)));
        }
    }
}

} // namespace kvgdi
