// The source pixels of a block transfer as the destination's: GDI's rules,
// worked out once per transfer instead of once per pixel.
#pragma once

#include "pixels.h"
#include "win/gdi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvgdi {

// Like layouts pass through; a monochrome bitmap's 0 takes the
// destination's text colour and 1 its background colour; colour into a
// monochrome bitmap is 1 where the source has its background colour; the
// rest goes through the colour of the pixel.
class PixelConverter {
public:
    // pixels: about how many pixels go through, which decides what is worth
    // working out first.
    PixelConverter(const Pixels& src, const Pixels& dst, COLORREF srcBk, COLORREF dstText, COLORREF dstBk,
                   size_t pixels);
    // Values as the source's get reads them, converted in place.
    void convert(uint32_t* v, size_t n);
    // Every value comes out as it went in, as far as the destination's value
    // mask sees.
    bool identity() const { return identity_; }

private:
    enum class Kind { Raw, Table, Direct, ToMono, Keep, Channels, ToPalette };
    struct Channel {
        uint32_t mask = 0;
        int shift = 0, bits = 0;
    };
    uint32_t byColour(uint32_t v) const;
    uint32_t channels(uint32_t v) const;
    uint32_t cached(uint32_t v);

    const Pixels& src_;
    const Pixels& dst_;
    Kind kind_ = Kind::Raw;
    bool identity_ = false;
    bool raw_ = false, monoToColour_ = false, colourToMono_ = false;
    uint32_t c0_ = 0, c1_ = 0, srcBkPixel_ = 0, keep_ = 0;
    std::vector<uint32_t> table_;
    Channel in_[3], out_[3];
    // Colour into a palette searches the palette: the values met so far.
    std::vector<uint64_t> cache_;
    int cacheShift_ = 32;
};

} // namespace kvgdi
