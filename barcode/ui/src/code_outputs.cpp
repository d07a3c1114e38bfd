// The outputs seam.
#include "barcode/ui/code_outputs.h"

namespace {

// Forwards copying, exporting, rendering and printing of a barcode to one registered
// implementation. SetBarCodeOutputs has to run first; until then the calls return 0 or a null
// handle. The pointer is not owned, so the object must live until it is replaced.
IBarCodeOutputs* g_outputs = nullptr;

} // namespace

void SetBarCodeOutputs(IBarCodeOutputs* outputs)
{
    g_outputs = outputs;
}

IBarCodeOutputs* GetBarCodeOutputs()
{
    return g_outputs;
}

BOOL CopyBarCodeToClipboard(const BarCodeResult* result, BOOL drawing, BOOL wmf, BOOL emf, BOOL bitmap,
                            BOOL textAsCurves, INT bitmapDpi)
{
    if (!g_outputs || !result) return 0;
    return g_outputs->CopyToClipboard(result, drawing, wmf, emf, bitmap, textAsCurves, bitmapDpi) ? 1 : 0;
}

BOOL ExportBarCodeToFile(const BarCodeResult* result, BOOL textAsCurves, BOOL flag, const char* path)
{
    // An empty path counts as a missing one.
    if (!g_outputs || !result || !path || !*path) return 0;
    return g_outputs->ExportToFile(result, textAsCurves, flag, path) ? 1 : 0;
}

HANDLE RenderBarCodeBitmap(const BarCodeResult* result, INT dpi, BOOL antiAlias)
{
    // Zero or negative resolutions never reach the implementation.
    if (!g_outputs || !result || dpi <= 0) return nullptr;
    return g_outputs->RenderBitmap(result, dpi, antiAlias);
}

BOOL PrintBarCode(const BarCodeResult* result, HDC printer)
{
    if (!g_outputs || !result || !printer) return 0;
    return g_outputs->Print(result, printer) ? 1 : 0;
}
