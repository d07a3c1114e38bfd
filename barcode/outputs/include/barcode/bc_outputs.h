// The outputs of one generated code for a program without a drawing of its
// own: the code is built into a private document of the core, centred on
// its page, and the document's own clipboard copy, export, rendering and
// printing do the rest. Each call makes its document and lets it go (or
// goes to the stand-in of bc_outputs_testing.h while a test installs one).
#pragma once

#include "barcode/bc_result.h"

#include "win/unknwn.h"

// A new document of the core (its IMorDocument, one reference for the
// caller) holding the code, centred on the page and selected; 1, or 0 and
// null.
BOOL CreateBarCodeDocument(const BarCodeResult* result, IUnknown** document);

// 1 on success, 0 on failure (no result, no document, the core's call failed).
// The clipboard gets the drawing data, a Windows metafile, an enhanced
// metafile and a bitmap of bitmapDpi, as the flags ask.
BOOL CopyBarCodeToClipboard(const BarCodeResult* result, BOOL drawing, BOOL wmf, BOOL emf, BOOL bitmap,
                            BOOL textAsCurves, INT bitmapDpi);
// The format follows the path's extension (the core's export: .kmf, .wmf,
// .emf, the vector and picture formats). flag asks for the placeable
// header of a Windows metafile. A failure the core has already shown a
// message for sets *said (when given), so that the caller adds none.
BOOL ExportBarCodeToFile(const BarCodeResult* result, BOOL textAsCurves, BOOL flag, const char* path,
                         BOOL* said = nullptr);
// A new 24-bit image (a bitmap-library handle; the caller deletes it) of
// the code's extent × dpi / 25400 plus one pixel each way, white behind the
// code; null on failure.
HANDLE RenderBarCodeBitmap(const BarCodeResult* result, INT dpi, BOOL antiAlias);
// One page on the printer, the code centred on the printer's physical page;
// 0 also without a device context.
BOOL PrintBarCode(const BarCodeResult* result, HDC printer);
