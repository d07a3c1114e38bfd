// What the code type decides for both bar-code dialogs: the data panel's
// template, input mode and limits, and the generator call with the type's
// own arguments. One mapping from type to 2-of-5 variant, the catalogue's,
// serves the plug-in dialog and the designer alike.
#pragma once

#include <string>

#include "barcode/bc_generators.h"
#include "barcode/ui/dialog_settings.h"

INT PanelTemplateOfType(INT type);
INT FilterModeOfType(INT type);
struct DataLimits {
    INT main = 255;
    INT second = 0;
};
// The ITF types leave room for the check digit when it is computed.
DataLimits DataLimitsOfType(INT type, BOOL checkDigit);
// The variant handed to the 2-of-5 generators for types 0-5.
INT TwoOfFiveVariant(INT type);

// One generation. width and height are in and out (the width family writes
// back what it realised); ratio, gap and quietZone may be corrected by the
// Codabar generator.
struct GenerationRequest {
    INT type = 0;
    IBarCodePreview* preview = nullptr;
    double* width = nullptr;
    double* height = nullptr;
    INT unitsPerInch = 1152;
    std::string* message = nullptr;
    BOOL fit = 0;
    LOGFONTA* font = nullptr;
    std::string data;
    std::string addOn;
    std::string label;      // ISSN and ISBN: printed above the code
    std::string bookDigits; // ISSN and ISBN: the EAN-13 data
    INT eanSizeIndex = 0;
    INT itfSizeIndex = 0;
    float ratio = 3.0f;
    float gap = 1.0f;
    INT quietZone = 10;
    double reduction = 0.0;
    BOOL corners = 0;
    BOOL checkDigit = 1;
    INT checkWeight = 3;
    BOOL readable = 1;
    double heightFactor = 1.0;
    BOOL quietZoneMarks = 0;
    BOOL itfFrame = 0;
};
BarCodeResult* GenerateForType(GenerationRequest& request);
