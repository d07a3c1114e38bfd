// Drawing primitives of the bar-code preview canvas. The preview control
// implements them; the generators draw through them when handed a canvas.
#pragma once

#include "win/types.h"

class IBarCodePreview {
public:
    virtual ~IBarCodePreview() = default;

    virtual void SetColors(COLORREF barColor, COLORREF backgroundColor) = 0;
    virtual void ClearCanvas() = 0;
    virtual void BeginDraw() = 0;
    virtual void EndDraw() = 0;

    // Selects the font for a generator working at unitsPerInch.
    virtual void SetFont(const LOGFONTA* font, INT unitsPerInch) = 0;
    virtual void SetFontPoints(INT points, const char* face, INT denominator, BOOL scaled) = 0;
    // MulDiv(value, vertical resolution of the canvas, denominator).
    virtual INT PointsToDevice(INT value, INT denominator) = 0;
    // heights[0] half and heights[1] full text height in the generator's units.
    virtual void GetTextHeights(INT heights[2]) = 0;
    virtual void GetTextExtent(RECT* out, const char* text) = 0;

    // Fits a code of width x height generator units into the canvas.
    virtual void FitToCanvas(INT width, INT height) = 0;
    virtual void GetCodeRect(RECT* out) = 0;

    // colour 0: a bar; 0xFFFFFF: background; any other colour: a plain fill.
    virtual void DrawBar(INT x0, INT y0, INT x1, INT y1, COLORREF colour) = 0;
    virtual void DrawText(INT x, INT y, const char* text) = 0;
    virtual void DrawCornerMark(INT x0, INT y0, INT x1, INT y1, INT unused, INT corner) = 0;
    virtual void DrawLabelText(INT x, INT y, const char* text, INT placement) = 0;
};
