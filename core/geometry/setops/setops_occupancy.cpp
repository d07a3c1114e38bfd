// The occupied cells of a grid in row order and in column order, and the
// pyramid of coarser grids over them.
#include "setops_occupancy.h"

namespace kmf::setops {

void Occupancy::Build(const Grid& g, const Vec<std::int64_t>& keys)
{
    // Only the pointers are kept, and the column and level tables are emptied so that the next
    // query that needs them makes them from the new keys.
    m_g = &g;
    m_keys = &keys;
    m_levels.clear();
    m_colKeys.clear();
    m_colPos.clear();
    m_c0 = m_r0 = 0;
    // An empty range, first above last, stays when there are no keys.
    m_c1 = m_r1 = -1;
    if (keys.empty()) return;
    // Ascending row-major keys give the row range from their two ends; the column range needs the
    // scan.
    m_r0 = keys.front() / g.cols;
    m_r1 = keys.back() / g.cols;
    m_c0 = g.cols - 1;
    m_c1 = 0;
    i64 r = m_r0;
    for (std::int64_t k : keys) {
        if (k >= (r + 1) * g.cols) r = k / g.cols; // one division a row
        const i64 c = k - r * g.cols;
        m_c0 = std::min(m_c0, c);
        m_c1 = std::max(m_c1, c);
    }
}

void Occupancy::BuildColumns() const
{
    if (!m_colKeys.empty() || m_keys->empty()) return;
    const Grid& g = *m_g;
    const Vec<std::int64_t>& keys = *m_keys;
    Vec<std::uint64_t> byColumn;
    byColumn.reserve(keys.size());
    i64 r = keys.front() / g.cols;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] >= (r + 1) * g.cols) r = keys[i] / g.cols;
        const i64 c = keys[i] - r * g.cols;
        // The column-major key sits above the position, so one sort carries both; with 10 rows,
        // column 3, row 4 gives 34.
        byColumn.push_back(static_cast<std::uint64_t>(c * g.rows + r) << 32 | static_cast<std::uint64_t>(i));
    }
    // The keys are distinct, so the position bits need no sorting.
    RadixSort(byColumn, 32, 32 + BitsFor(static_cast<std::uint64_t>(g.cols * g.rows)));
    m_colKeys.reserve(keys.size());
    m_colPos.reserve(keys.size());
    for (std::uint64_t v : byColumn) {
        m_colKeys.push_back(static_cast<std::int64_t>(v >> 32));
        m_colPos.push_back(static_cast<INT>(v & 0xffffffffu));
    }
}

void Occupancy::BuildLevels() const
{
    if (!m_levels.empty()) return;
    const Grid& g = *m_g;
    m_levels.push_back(Level{g.cols, g.rows, {}});
    const Vec<std::int64_t>* below = m_keys;
    while (m_levels.back().cols > 1 || m_levels.back().rows > 1) {
        const Level& fine = m_levels.back();
        // Halving rounds up to keep an odd last column or row: 5, 3, 2, 1.
        Level up{(fine.cols + 1) / 2, (fine.rows + 1) / 2, {}};
        up.keys.reserve(below->size());
        for (std::int64_t k : *below) {
            const i64 c = k % fine.cols, r = k / fine.cols;
            const std::int64_t p = (r / 2) * up.cols + c / 2;
            if (up.keys.empty() || up.keys.back() != p) up.keys.push_back(p);
        }
        // Two fine rows share a coarse row, so parents can recur out of order: with 4 columns,
        // keys 0, 1, 2, 4 leave 0, 1, 0, then 0, 1.
        std::sort(up.keys.begin(), up.keys.end());
        up.keys.erase(std::unique(up.keys.begin(), up.keys.end()), up.keys.end());
        m_levels.push_back(std::move(up));
        // Taken again after each push, which may move the levels.
        below = &m_levels.back().keys;
    }
}

} // namespace kmf::setops
