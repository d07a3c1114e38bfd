// The clipboard copy's bitmap size rule, shared with its tests. Internal to
// the data exchange.
#pragma once

#include "win/types.h"

namespace kmf::exchange {

struct ClipboardBitmapExtent {
    unsigned long long width = 0; // pixels of the picture
    unsigned long long height = 0;
    unsigned long long bytes = 0; // width x height x 3, what the large-copy question weighs
};

// The pixels of bounds (micrometres) at dpi; S_FALSE when the image (one
// pixel wider and taller) is beyond what the bitmap library makes.
HRESULT ClipboardBitmapSize(const RECT& bounds, DWORD dpi, ClipboardBitmapExtent* out);

} // namespace kmf::exchange
