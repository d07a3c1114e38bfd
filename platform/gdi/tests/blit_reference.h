// The block transfer as it was before its rows went word by word, the
// reference of the differential tests (blit_reference.cpp).
#pragma once

#include "blit.h"

namespace kvgdi::reference {

void blitPixels(const Target& t, const Pixels* src, const BlitColours& colours, const Ink& pattern, const BlitRect& r,
                uint8_t code);

} // namespace kvgdi::reference
