// The window-free rules of the designer's code logic: size indexes by
// printer resolution, the data panel each code type needs, the generator
// call of each type, the export label, the info line and item keys.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

#include "barcode/bc_preview.h"
#include "barcode/bc_result.h"
#include "barcode/ui/barcode_item.h"
#include "barcode/ui/designer_settings.h"

namespace bcdesign {

// Layout units per inch of the screen preview and of exported codes.
inline constexpr INT kPreviewUnitsPerInch = 1152;
inline constexpr INT kExportUnitsPerInch = 25400;
inline constexpr char kOcrBAltFace[] = "OCRB10 AT";

// The generator's size indexes for a size index chosen at a resolution.
struct SizeIndexes {
    INT ean = 0;
    INT itf = 0;
};
SizeIndexes DesignerSizeIndexes(INT sizeIndex, INT dpi);

// The data panel of a code type and its settings after the common
// defaults (filter mode 0, limits 255 / 0, identifier buttons hidden).
struct PanelPlan {
    UINT templateId = 0;
    INT filterMode = 0;
    INT mainLimit = 255;
    INT secondLimit = 0;
    int counter = -1;    // 1 shown, 0 hidden, -1 untouched
    int addOn = -1;      // 1 enabled, 0 disabled, -1 untouched
    int priceCode = -1;  // 1 enabled (limit 2), 0 disabled, -1 untouched
    bool ean128 = false; // identifier buttons shown, info hidden
    bool forceOcrb = false;
};
// False outside 0-19.
bool PanelPlanFor(INT type, BOOL checkSum, PanelPlan* plan);

// What the generator of a type gets besides the canvas, and what it gives back.
struct GenerationInput {
    INT type = -1;
    std::string text; // data as typed
    std::string addOn;
    std::string issn; // EAN-13 data of the book numbers
    std::string isbn;
    std::string textAbove; // line above ISSN / ISBN codes
};
// The font record of the human-readable text of an item.
LOGFONTA HumanReadableFont(const CBarCodeItem& item);
// Runs the generator of in.type into canvas (or none) at unitsPerInch with
// the item's options; writes back into the item what the type stores back
// (width and height, quiet zone, ratio, gap). Null for a type outside 0-19.
// bOptimizeForDPI and iDPI come from the settings; the rounding resolution
// is set when optimising.
BarCodeResult* GenerateDesignerCode(IBarCodePreview* canvas, const GenerationInput& in, CBarCodeItem* item, INT dpi,
                                    BOOL optimizeForDpi, INT unitsPerInch, std::string* densityText);
// Clears the label, then attaches the item's name 2000 micrometres outside
// the code's extent when the item shows its name and the name is not empty.
void AttachExportLabel(BarCodeResult* result, const CBarCodeItem& item, const std::string& name);

// The info line of a type over the item (types 6-14 take the nearest
// realisable size into iSizePercent and iSizeIndex). text loads a string
// of the resource library by number.
std::string BuildInfoLine(INT type, CBarCodeItem* item, INT dpi, const std::string& densityText,
                          const std::function<std::string(UINT)>& text);

// Keys of stored items.
INT NextFreeItemKey(const CBarCodeItemList* items, INT* lastIssued);
BOOL RemoveItemByKey(CBarCodeItemList* items, INT key);
std::unique_ptr<CBarCodeItem> FindItemByKey(const CBarCodeItemList* items, INT key);

// Export formats by upper-case extension; 0 for none of the four.
enum class ExportFormat { None, Bmp, Wmf, Emf, Kmf };
ExportFormat ExportFormatOf(const std::string& extension);
// Start filter (1-4) of the save dialog for the last export's extension.
INT StartFilterFor(const std::string& lastExtension);
// The upper-case extension of the save dialog's filter (1-4: BMP, WMF, EMF,
// KMF); the first for any other index.
std::string FilterExtension(INT filterIndex);

// An EAN-13 typed with its thirteenth digit: the right check digit when the
// typed one differs (the typed one is reported, never replaced), else 0.
char WrongEan13CheckDigit(INT type, std::string_view data);

// The width of a generated code in its own units: its bars, background,
// human-readable characters and label from the left edge of the symbol.
INT ResultWidth(const BarCodeResult* result);

} // namespace bcdesign
