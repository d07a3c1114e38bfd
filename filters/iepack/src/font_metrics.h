// Fonts of the metafile's text as the graphics layer matches and measures
// them, so that the writers place text where playback into a bitmap does.
#pragma once

#include "win/gdi.h"

#include <map>
#include <string>
#include <vector>

namespace iepack {

struct FontMeasure {
    std::string face; // the family the layer matched
    int charset = 0;  // the character set the face offers
    // Relative to the font's own logical units (its lfHeight's scale).
    double em = 0, ascent = 0, descent = 0;
};

// Characters of a text record with the number of bytes each took.
struct DecodedChar {
    char32_t code;
    size_t bytes;
};

class FontCache {
public:
    FontCache();
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    const FontMeasure& measure(const LOGFONTA& lf);
    // The advance after each byte of text, in the font's logical units (a
    // multi-byte character's advance on its first byte).
    std::vector<double> advances(const LOGFONTA& lf, const char* text, size_t n);
    // The characters of text in the code page of the font's character set.
    std::vector<DecodedChar> decode(const LOGFONTA& lf, const char* text, size_t n);

private:
    struct Entry {
        HFONT font = nullptr;
        double scale = 1; // logical units per unit of the measuring font
        FontMeasure m;
    };
    Entry& entry(const LOGFONTA& lf);
    HDC dc_ = nullptr;
    std::map<std::string, Entry> fonts_;
};

} // namespace iepack
