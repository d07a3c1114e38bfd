// Pictures resampled for drawing, kept for the next draw of the same picture
// at the same size: a page that shows one picture in many places resamples it
// once.
#pragma once

#include <memory>

#include "image_store.h"

namespace kbl {

// A new 24-bit image of width x height holding the whole source resampled
// onto the rectangle at (tx, ty) of tw x th, as ResampleRect writes it into a
// cleared image; null when memory is short or the mode is unknown. The result
// may be shared with other draws: it is only read.
std::shared_ptr<const Image> ResampledForDraw(const Image& source, int width, int height, int tx, int ty, int tw,
                                              int th, int mode);

} // namespace kbl
