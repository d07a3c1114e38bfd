// A font's kerning pairs looked up by pair. While the glyph cache holds a
// font it hands out the same pairs for every question, and a scan of all of
// them for each pair measured was most of the cost of laying text out: the
// second time the same pairs come, they are sorted once and searched.
#pragma once

#include "kmf/records/glyphs.h"
#include "win/types.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace kmf::fonts {

class KerningIndex {
public:
    // S_OK and the amount of the pair's first entry (amount may be null),
    // S_FALSE and 0 for a pair the font does not kern.
    HRESULT Find(const tagKERNINGDATA* kerning, WCHAR first, WCHAR second, int* amount);
    // The pairs are freed; a block made later at the same place is new.
    void Forget(const tagKERNINGDATA* kerning);

private:
    struct Entry {
        uint32_t key;
        int amount;
    };
    static HRESULT Scan(const tagKERNINGDATA* kerning, WCHAR first, WCHAR second, int* amount);

    std::mutex m_lock;
    // The block seen last, as it was then.
    const tagKERNINGDATA* m_block = nullptr;
    const tagKERNINGPAIR* m_pairs = nullptr;
    INT m_count = 0;
    bool m_sorted = false;
    std::vector<Entry> m_entries; // by key, the first entry of each pair
};

} // namespace kmf::fonts
