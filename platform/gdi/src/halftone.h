// HALFTONE stretching: the filtered source values of a stretched transfer.
#pragma once

#include "pixels.h"

#include <QRect>

#include <cstdint>
#include <vector>

namespace kvgdi {

// Source values of the destination rectangle dr under HALFTONE, in place of
// the nearest ones in values (dr-sized, row by row): filtered in colour, then
// converted to the target's pixels. Pixels without taps keep their nearest
// value. (x, y, w, h) is the destination rectangle, (sx, sy, sw, sh) the
// source one, both with positive extents.
void halftoneValues(const Pixels& src, const Pixels& dp, const QRect& dr, int64_t x, int64_t y, int64_t w, int64_t h,
                    int64_t sx, int64_t sy, int64_t sw, int64_t sh, bool mirrorX, bool mirrorY,
                    std::vector<uint32_t>& values);

} // namespace kvgdi
