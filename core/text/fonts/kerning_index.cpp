// A font's kerning pairs scanned the first time and sorted for search the second.
#include "kerning_index.h"

#include <algorithm>
#include <new>

namespace kmf::fonts {

// Answers how much a font kerns between two characters, doing more work only when the same block
// of pairs comes back. Find remembers one block under m_lock: the first question about it goes to
// a linear Scan, the next builds a sorted array, and later ones search that array. Forget drops
// the remembered block, since a new one at the same address could otherwise pass for it.
HRESULT KerningIndex::Scan(const tagKERNINGDATA* kerning, WCHAR first, WCHAR second, int* amount)
{
    for (INT i = 0; kerning && i < kerning->count; ++i)
        if (kerning->pairs[i].first == first && kerning->pairs[i].second == second) {
            if (amount) *amount = kerning->pairs[i].amount;
            return S_OK;
        }
    return S_FALSE;
}

HRESULT KerningIndex::Find(const tagKERNINGDATA* kerning, WCHAR first, WCHAR second, int* amount)
{
    // Scan and the search both leave amount alone for a missing pair, so its 0 comes from here.
    if (amount) *amount = 0;
    if (!kerning) return S_FALSE;
    const std::lock_guard<std::mutex> hold(m_lock);
    if (kerning != m_block || kerning->pairs != m_pairs || kerning->count != m_count) {
        // Seen once: a block made for one question (an uncached font) is
        // not worth sorting.
        m_block = kerning;
        m_pairs = kerning->pairs;
        m_count = kerning->count;
        m_sorted = false;
        m_entries.clear();
        return Scan(kerning, first, second, amount);
    }
    if (!m_sorted) {
        try {
            // A negative count gives an empty list, not a huge size_t.
            m_entries.resize(size_t(std::max(m_count, 0)));
        } catch (const std::bad_alloc&) {
            return Scan(kerning, first, second, amount);
        }
        // The first character fills the high half: 'A', 'V' becomes 0x00410056.
        for (INT i = 0; i < m_count; ++i)
            m_entries[size_t(i)] = Entry{uint32_t(m_pairs[i].first) << 16 | m_pairs[i].second, m_pairs[i].amount};
        const auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
        // Stable, so that among equal keys unique keeps the entry Scan would find first.
        std::stable_sort(m_entries.begin(), m_entries.end(), byKey);
        m_entries.erase(std::unique(m_entries.begin(), m_entries.end(),
                                    [](const Entry& a, const Entry& b) { return a.key == b.key; }),
                        m_entries.end());
        m_sorted = true;
    }
    const uint32_t key = uint32_t(first) << 16 | second;
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), Entry{key, 0},
                                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
    if (at == m_entries.end() || at->key != key) return S_FALSE;
    if (amount) *amount = at->amount;
    return S_OK;
}

void KerningIndex::Forget(const tagKERNINGDATA* kerning)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (kerning != m_block) return;
    m_block = nullptr;
    m_pairs = nullptr;
    m_count = 0;
    m_sorted = false;
    m_entries.clear();
}

} // namespace kmf::fonts
