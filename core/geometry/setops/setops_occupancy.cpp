// The occupied cells of a grid in row order and in column order, and the
// pyramid of coarser grids over them.
#include "setops_occupancy.h"

namespace kmf_setops {

void Occupancy::Build(const Grid& g, const Vec<std::int64_t>& keys)
{
    m_g = &g;
    m_keys = &keys;
    m_levels.clear();
    m_colKeys.clear();
    m_colPos.clear();
    m_c0 = m_r0 = 0;
    m_c1 = m_r1 = -1;
    if (keys.empty()) return;
    m_c0 = m_r0 = INT64_MAX;
    m_c1 = m_r1 = -1;
    Vec<std::uint64_t> byColumn;
    byColumn.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const i64 c = keys[i] % g.cols, r = keys[i] / g.cols;
        m_c0 = std::min(m_c0, c);
        m_c1 = std::max(m_c1, c);
        m_r0 = std::min(m_r0, r);
        m_r1 = std::max(m_r1, r);
        byColumn.push_back(static_cast<std::uint64_t>(c * g.rows + r) << 32 | static_cast<std::uint64_t>(i));
    }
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
        Level up{(fine.cols + 1) / 2, (fine.rows + 1) / 2, {}};
        up.keys.reserve(below->size());
        for (std::int64_t k : *below) {
            const i64 c = k % fine.cols, r = k / fine.cols;
            const std::int64_t p = (r / 2) * up.cols + c / 2;
            if (up.keys.empty() || up.keys.back() != p) up.keys.push_back(p);
        }
        std::sort(up.keys.begin(), up.keys.end());
        up.keys.erase(std::unique(up.keys.begin(), up.keys.end()), up.keys.end());
        m_levels.push_back(std::move(up));
        below = &m_levels.back().keys;
    }
}

} // namespace kmf_setops
