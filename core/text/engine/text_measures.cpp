// The advances and kerning a layout asks of its fonts, asked of each font once and kept
// for the layout.
#include "text_measures.h"

namespace kmf::text {

// The pointer aims into the slots, so a later Put that grows the table invalidates it. The probe
// wraps by masking, which needs a power-of-two slot count, and ends because Put keeps empty slots.
const int32_t* MeasureTable::Find(uint32_t key) const
{
    if (m_slots.empty()) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & (m_slots.size() - 1)) {
        const Slot& s = m_slots[i];
        if (s.key == key) return &s.value;
        if (s.key == kEmpty) return nullptr;
    }
}

void MeasureTable::Put(uint32_t key, int32_t value)
{
    // At most half full, so that a search ends at an empty slot soon.
    if (2 * (m_used + 1) > m_slots.size()) {
        // Growth starts at 64 slots and doubles: the 33rd key gives 2 * 33 > 64 and moves to 128.
        // After the swap, old holds the former entries.
        std::vector<Slot> old(m_slots.empty() ? 64 : 2 * m_slots.size(), Slot{kEmpty, 0});
        old.swap(m_slots);
        // Ends as 64 minus log2 of the slot count, so 58 for 64 slots.
        m_shift = 64;
        for (size_t n = m_slots.size(); n > 1; n /= 2) --m_shift;
        m_used = 0;
        // These nested calls cannot grow the table again, as the count restarts at zero in twice
        // the space.
        for (const Slot& s : old)
            if (s.key != kEmpty) Put(uint32_t(s.key), s.value);
    }
    size_t i = Home(key);
    while (m_slots[i].key != kEmpty && m_slots[i].key != key) i = (i + 1) & (m_slots.size() - 1);
    if (m_slots[i].key == kEmpty) ++m_used;
    m_slots[i] = Slot{key, value};
}

void TextMeasures::Use(IMorFontStyle* font)
{
    // An index past the end makes Advance and Kerning return false until a font is chosen.
    if (!font) {
        m_current = m_fonts.size();
        return;
    }
    // If no entry matches, m_current ends at the old size, the index the new entry takes.
    for (m_current = 0; m_current < m_fonts.size(); ++m_current)
        if (m_fonts[m_current].font == font) return;
    m_fonts.push_back(Font{font, {}, {}});
}

bool TextMeasures::Advance(WCHAR code, LONG* advance)
{
    if (m_current >= m_fonts.size()) return false;
    Font& f = m_fonts[m_current];
    if (const int32_t* known = f.advances.Find(code)) {
        *advance = *known;
        return true;
    }
    ABC abc{};
    // A failure is asked again: it need not last.
    if (FAILED(f.font->GetGlyphMetrics(code, &abc, nullptr, m_cache))) return false;
    *advance = abc.abcA + LONG(abc.abcB) + abc.abcC;
    f.advances.Put(code, *advance);
    return true;
}

bool TextMeasures::Kerning(WCHAR first, WCHAR second, int* amount)
{
    if (m_current >= m_fonts.size()) return false;
    Font& f = m_fonts[m_current];
    // Order matters: 0x41 then 0x56 gives 0x00410056, the reverse 0x00560041.
    const uint32_t key = uint32_t(first) << 16 | second;
    if (const int32_t* known = f.kerning.Find(key)) {
        if (*known == kNotKerned) return false;
        *amount = *known;
        return true;
    }
    int value = 0;
    const HRESULT hr = f.font->GetKerning(first, second, &value, m_cache);
    if (hr == S_OK) {
        // A real amount equal to the marker would read back as no kerning, so it is returned but
        // not kept.
        if (value != kNotKerned) f.kerning.Put(key, value);
        *amount = value;
        return true;
    }
    // Only S_FALSE is remembered as no kerning; after a failure the font is asked again.
    if (hr == S_FALSE) f.kerning.Put(key, kNotKerned);
    return false;
}

} // namespace kmf::text
