// The printer-resolution positions of the bar-code dialog and the
// magnification lists they offer for the EAN/UPC and the ITF types.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

// Positions 0-4 of the resolution list stand for 200, 300, 400, 600 and
// 1200 dpi; every other position for no rounding (0).
INT RoundingDpiOfPosition(INT dpiPosition);

enum class MagnificationFamily { EanUpc = 0, Itf = 1 };
// The family of a code type: EAN/UPC for 6-11, ITF for 12-14, none otherwise.
bool MagnificationFamilyOfType(INT codeType, MagnificationFamily* family);

// The list texts in display order, ascending.
std::vector<std::string> MagnificationListEntries(MagnificationFamily family, INT dpiPosition);
// Added to the list position to give the engine's size index.
INT SizeIndexOffset(MagnificationFamily family, INT dpiPosition);
INT SizeIndex(MagnificationFamily family, INT listPosition, INT dpiPosition);
// A wanted selection within a list of count entries: below 0 the first,
// past the end the last.
INT ClampListPosition(INT position, INT count);
