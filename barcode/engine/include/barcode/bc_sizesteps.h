// Size steps of the EAN/UPC magnification table and of the ITF step table,
// and the percentage lists that the dialogs offer per printer resolution.
#pragma once

#include "win/types.h"

struct MagnificationStep {
    double factor;
    double moduleMm;
};
inline constexpr INT kMagnificationStepCount = 68;
// Group starts of the EAN/UPC table: free, 200, 300, 400, 600, 1200 dpi.
inline constexpr INT kEanGroupStart[6] = {0, 24, 28, 33, 40, 50};
// The step, clamped to the table.
const MagnificationStep& GetMagnificationStep(INT step);

struct ItfStep {
    double moduleMm;
    double dots;
};
inline constexpr INT kItfStepCount = 95;
inline constexpr INT kItfGroupStart[6] = {0, 14, 20, 29, 41, 59};
const ItfStep& GetItfStep(INT step);

// Group start of a resolution (0 for a resolution without a group).
INT EanGroupStartForDpi(INT dpi);
INT ItfGroupStartForDpi(INT dpi);

INT MagnificationStepFromSize(double widthMm, double heightMm);
INT FindNearestSizeStep(INT codeType, INT dpi, INT percent);
INT SnapSizeToStep(INT codeType, INT dpi, INT* position, INT percent);
INT GetSizeStepPercent(INT codeType, INT dpi, INT* position);
