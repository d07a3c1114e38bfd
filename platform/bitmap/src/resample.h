// Resampling of pictures: nearest, bilinear, area averaging and Lanczos-3.
#pragma once

#include "image_store.h"
#include "io.h"

namespace kbl {

// A new image of width x height holding the whole source resampled; palette
// sources keep their depth in mode 0 and become 24-bit otherwise. The mask
// follows (nearest).
ImagePtr Resample(const Image& source, int width, int height, int mode, Progress* progress);

// The source rectangle (pixels [x0, x0 + w) x [y0, y0 + h), top-down)
// resampled onto the target rectangle at (tx, ty) of tw x th pixels, written
// where it lies inside the target; palette targets take the nearest entry
// (or the index itself in mode 0 between palette images). False for an
// unknown mode.
bool ResampleRect(const Image& source, int x0, int y0, int w, int h, Image& target, int tx, int ty, int tw, int th,
                  int mode, Progress* progress);

} // namespace kbl
