// Region arithmetic on lists of rectangles in page millimetres: the clips
// and region frames of the metafile player.
#pragma once

#include "canvas.h"

#include <vector>

namespace iepack {

// The parts of in inside r.
std::vector<RectD> intersectRects(const std::vector<RectD>& in, const RectD& r);
// in less r: each rectangle of in in its place, or the parts of it that r leaves.
std::vector<RectD> subtractRect(const std::vector<RectD>& in, const RectD& r);
// The border of a region, w wide and h high inside its edge.
std::vector<RectD> regionFrame(const std::vector<RectD>& rgn, double w, double h);

} // namespace iepack
