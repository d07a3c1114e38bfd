// Palettes and dithering: the fixed palettes, median cut, exact colour sets,
// and the mapping of pictures onto a palette.
#pragma once

#include <vector>

#include "io.h"
#include "pixels.h"

namespace kbl {

// The 16 Windows colours and the 256-entry halftone palette.
const std::vector<RGBQUAD>& Windows16();
const std::vector<RGBQUAD>& Halftone256();
std::vector<RGBQUAD> GreyRamp(int levels);

// The picture's distinct colours (pixels the mask leaves); false when there
// are more than `limit`.
bool ExactColours(const Image& image, const MaskView& mask, int limit, std::vector<RGBQUAD>& colours);
// An adaptive palette of at most `count` colours by median cut.
std::vector<RGBQUAD> MedianCut(const Image& image, const MaskView& mask, int count);

// Maps every pixel of source (any depth) to the nearest of the first
// `entries` palette entries of target (a palette image of the same size),
// with dithering 0 none, 1 ordered, 2 Floyd-Steinberg. Pixels the mask sets
// get maskIndex instead. Progress per row.
void Quantise(const Image& source, Image& target, int entries, int dither, const MaskView& mask, int maskIndex,
              Progress* progress);

} // namespace kbl
