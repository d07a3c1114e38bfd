// The designer's outputs of one generated code: clipboard, file export,
// bitmap and printer. Each is built from a private drawing document of the
// core; until those services exist they are reached through this seam, and
// with nothing installed every output reports failure.
#pragma once

#include "barcode/bc_result.h"

#include "win/types.h"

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

// The outputs in force (not owned); null removes them.
void SetBarCodeOutputs(IBarCodeOutputs* outputs);
IBarCodeOutputs* GetBarCodeOutputs();

// 1 on success, 0 on failure, also when no outputs are installed or there
// is no result.
BOOL CopyBarCodeToClipboard(const BarCodeResult* result, BOOL drawing, BOOL wmf, BOOL emf, BOOL bitmap,
                            BOOL textAsCurves, INT bitmapDpi);
BOOL ExportBarCodeToFile(const BarCodeResult* result, BOOL textAsCurves, BOOL flag, const char* path);
HANDLE RenderBarCodeBitmap(const BarCodeResult* result, INT dpi, BOOL antiAlias);
// 0 also without a printer device context.
BOOL PrintBarCode(const BarCodeResult* result, HDC printer);
