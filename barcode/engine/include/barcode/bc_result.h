// Result record of a bar-code generator and the bar list it carries.
#pragma once

#include "win/types.h"

// The bar list is an integer poly-polyline of the geometry kernel.
#include "kmf/records/mega_ppline.h"

// Point types of a bar-list line.
inline constexpr INT kBarPointLine = MPT_LINE;
inline constexpr INT kBarPointLast = MPT_END;

// One generated code in output units; y grows downward, (0, 0) is the top
// left corner of the symbol's extent. Allocated with the plain allocator by
// the generators, freed with FreeBarCodeResult.
struct BarCodeResult {
    tagMEGAPPLINE* bars;
    INT textCount;
    char* text;
    POINT* textPositions;
    LOGFONTA textFont;
    INT hasBackground;
    RECT background;
    COLORREF barColor;
    COLORREF backgroundColor;
    char* label;
    POINT labelPosition;
    INT labelPlacement;
    LOGFONTA labelFont;
};

// A new bar list with one closed line per rectangle; with corners non-zero the
// first four rectangles are the corner boxes 0-3 and become L-shaped marks.
tagMEGAPPLINE* BuildBarList(const RECT* rectangles, INT count, INT corners);
void FreeBarList(tagMEGAPPLINE* list);
void FreeBarCodeResult(BarCodeResult* result);
