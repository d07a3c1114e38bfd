// What one layout asks of its fonts, asked of each font once per character
// and once per pair: within a layout a font's advances and kerning do not
// change, and every question to the font goes through the glyph cache's
// lock and clock.
#pragma once

#include "kmf/interfaces/cache.h"
#include "kmf/interfaces/font_style.h"

#include <cstdint>
#include <vector>

namespace kmf::text {

// Values of 32-bit keys, open addressed.
class MeasureTable {
public:
    // The value of key, or null.
    const int32_t* Find(uint32_t key) const;
    void Put(uint32_t key, int32_t value);

private:
    static constexpr uint64_t kEmpty = ~0ull;
    struct Slot {
        uint64_t key;
        int32_t value;
    };
    // The product's top bits: the low bits of a pair's key are its second
    // character only.
    size_t Home(uint32_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift); }
    std::vector<Slot> m_slots;
    size_t m_used = 0;
    int m_shift = 64; // 64 - log2 of the slot count
};

class TextMeasures {
public:
    explicit TextMeasures(IMorCache* cache) : m_cache(cache) {}
    // The font the questions that follow are about; null for none.
    void Use(IMorFontStyle* font);
    // A + B + C of the character; false when the font could not tell.
    bool Advance(WCHAR code, LONG* advance);
    // The amount of a kerned pair; false for a pair the font does not kern
    // (or could not tell about).
    bool Kerning(WCHAR first, WCHAR second, int* amount);

private:
    // A pair the font does not kern.
    static constexpr int32_t kNotKerned = INT32_MIN;
    struct Font {
        IMorFontStyle* font;
        MeasureTable advances;
        MeasureTable kerning;
    };
    IMorCache* m_cache;
    std::vector<Font> m_fonts;
    size_t m_current = 0; // index into m_fonts, or m_fonts.size() for none
};

} // namespace kmf::text
