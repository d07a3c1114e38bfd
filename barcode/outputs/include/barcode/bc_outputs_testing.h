// The outputs seam for tests: a stand-in installed here receives the calls of
// bc_outputs.h (clipboard, export, bitmap, printer) in place of the core. No
// product module installs one.
#pragma once

#include "barcode/bc_result.h"

class IBarCodeOutputs {
public:
    virtual ~IBarCodeOutputs() = default;
    virtual BOOL CopyToClipboard(const BarCodeResult* result, BOOL drawing, BOOL wmf, BOOL emf, BOOL bitmap,
                                 BOOL textAsCurves, INT bitmapDpi) = 0;
    virtual BOOL ExportToFile(const BarCodeResult* result, BOOL textAsCurves, BOOL flag, const char* path) = 0;
    // A 24-bit image of the bitmap library, or null.
    virtual HANDLE RenderBitmap(const BarCodeResult* result, INT dpi, BOOL antiAlias) = 0;
    virtual BOOL Print(const BarCodeResult* result, HDC printer) = 0;
};

// The stand-in in force (not owned); null gives the calls back to the core.
void SetBarCodeOutputs(IBarCodeOutputs* outputs);
IBarCodeOutputs* GetBarCodeOutputs();
