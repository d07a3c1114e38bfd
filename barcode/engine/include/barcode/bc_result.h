// Result record of a bar-code generator and the bar list it carries.
#pragma once

#include "win/types.h"

// Point types of a bar-list line: the start of a straight segment, and the
// line's last point (the numbers of the geometry kernel's poly-polylines,
// which the outputs build from the list).
inline constexpr INT kBarPointLine = 1;
inline constexpr INT kBarPointLast = 100;

// The bar list: lines of integer points in output units.
struct BarLine {
    POINT* lpPoints;
    INT* lpTypes;
    INT nPoints;
    INT bClosed;
};

struct BarList {
    BarLine* lpLines;
    INT nLines;
};

// One generated code in output units; y grows downward, (0, 0) is the top
// left corner of the symbol's extent. Allocated with the plain allocator by
// the generators (the record, its bar list, text, positions and label each a
// block), freed with FreeBarCodeResult.
struct BarCodeResult {
    BarList* bars;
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
// The list, its lines and their points are one block, freed by FreeBarList.
BarList* BuildBarList(const RECT* rectangles, INT count, INT corners);
void FreeBarList(BarList* list);
void FreeBarCodeResult(BarCodeResult* result);
