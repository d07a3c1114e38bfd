/*
 * Reduces two encodings of the same data to lists of run widths and reports the first place where
 * they disagree. One list comes from the rectangles of our result, the other from the module bits
 * of the zint symbol, so their units differ. PatternDifference therefore brings both to whole
 * modules or to narrow/wide classes before it compares them.
 */
#include "bar_pattern.h"

#include "engine_test_support.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <zint.h>

namespace barcode_bench {

std::vector<double> OurRuns(const BarCodeResult* result)
{
    std::vector<RECT> bars;
    for (INT i = 0; i < result->bars->nLines; ++i) {
        const BarLine& line = result->bars->lpLines[i];
        // Points 0 and 2 are taken as opposite corners; min and max below make their order
        // irrelevant.
        const RECT r{line.lpPoints[0].x, line.lpPoints[0].y, line.lpPoints[2].x, line.lpPoints[2].y};
        if (std::abs(r.right - r.left) < std::abs(r.bottom - r.top))
            bars.push_back(RECT{std::min(r.left, r.right), 0, std::max(r.left, r.right), 0});
    }
    std::sort(bars.begin(), bars.end(), [](const RECT& a, const RECT& b) { return a.left < b.left; });
    const std::vector<INT> runs = bctest::Runs(bars);
    return std::vector<double>(runs.begin(), runs.end());
}

std::vector<double> PeerRuns(const zint_symbol* symbol)
{
    // Modules are packed eight to a byte, lowest bit first: module 10 is bit 2 of byte 1.
    auto dark = [symbol](int x) { return ((symbol->encoded_data[0][x >> 3] >> (x & 7)) & 1) != 0; };
    // Blank modules at both ends are trimmed so that the first run is a bar. A row without bars
    // leaves first above last and gives no runs.
    int first = 0, last = symbol->width - 1;
    while (first <= last && !dark(first)) ++first;
    while (last >= first && !dark(last)) --last;
    std::vector<double> runs;
    for (int x = first; x <= last;) {
        int end = x;
        while (end <= last && dark(end) == dark(x)) ++end;
        runs.push_back(end - x);
        x = end;
    }
    return runs;
}

std::string PatternDifference(const std::vector<double>& ours, const std::vector<double>& peer, Widths widths)
{
    // Two empty patterns count as a difference, which also keeps the division and the minimum
    // below from working on nothing.
    if (ours.size() != peer.size() || ours.empty())
        return std::to_string(ours.size()) + " runs against the peer's " + std::to_string(peer.size());
    std::vector<int> a, b;
    if (widths == Widths::Modules) {
        // The module width is the ratio of the total widths: 3135 units over 95 modules give 33,
        // so a run of 67 rounds to 2.
        const double x =
            std::accumulate(ours.begin(), ours.end(), 0.0) / std::accumulate(peer.begin(), peer.end(), 0.0);
        for (size_t i = 0; i < ours.size(); ++i) {
            a.push_back(static_cast<int>(std::lround(ours[i] / x)));
            b.push_back(static_cast<int>(peer[i]));
        }
    } else {
        auto classes = [](const std::vector<double>& runs, std::vector<int>& out) {
            // Each pattern is measured against its own narrowest run, so different wide ratios
            // still match: 10 and 30 split at 15, 1 and 2 at 1.5.
            const double narrow = *std::min_element(runs.begin(), runs.end());
            for (double r : runs) out.push_back(r > 1.5 * narrow ? 1 : 0);
        };
        classes(ours, a);
        classes(peer, b);
    }
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "run " + std::to_string(i) + " is " + std::to_string(a[i]) + ", the peer's " + std::to_string(b[i]);
    return {};
}

} // namespace barcode_bench
