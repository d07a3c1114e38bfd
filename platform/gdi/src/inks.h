// The colour sources of fills: solid pixel values and brush patterns.
#pragma once

#include "dc_state.h"
#include "gdi_objects.h"
#include "pixels.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kvgdi {

// The colour source of a fill: a solid pixel value or a pattern aligned to the
// brush origin; pixels where `skip` is set stay untouched (transparent hatch
// background).
struct Ink {
    bool none = true;
    bool solid = true;
    uint32_t value = 0;
    int pw = 0, ph = 0, ox = 0, oy = 0;
    std::vector<uint32_t> pat;
    std::vector<uint8_t> skip;
    uint32_t at(int x, int y, bool* skipped) const
    {
        if (solid) {
            *skipped = false;
            return value;
        }
        int px = (x - ox) % pw, py = (y - oy) % ph;
        if (px < 0) px += pw;
        if (py < 0) py += ph;
        size_t i = static_cast<size_t>(py) * pw + px;
        *skipped = !skip.empty() && skip[i];
        return pat[i];
    }
};
Ink brushInk(const Dc& dc, const Pixels& px, const std::shared_ptr<Brush>& b);
inline Ink solidInk(uint32_t v)
{
    Ink k;
    k.none = false;
    k.solid = true;
    k.value = v;
    return k;
}

} // namespace kvgdi
