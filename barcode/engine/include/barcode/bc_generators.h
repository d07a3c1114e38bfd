// The symbology catalogue and the generators of every code type.
//
// Every generator takes the canvas (or null: compute only), the wanted width
// and height in millimetres (in and out), the output units per inch and an
// optional string for the density text, then its data and options. It never
// fails on its data and always returns a new record that the caller frees
// with FreeBarCodeResult. The font record may be changed in place: pass a
// copy. The work lists are per call (reusing the thread's buffers when no
// other generation on the thread holds them), so generation is reentrant
// except for the process-wide module-rounding resolution.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"

#include "bc_preview.h"
#include "bc_result.h"

enum class BarCodeGenerator {
    TwoOfFiveFiveElement,
    TwoOfFiveFamily,
    Interleaved2of5,
    EAN13,
    EAN8,
    UPCA,
    UPCE,
    ITF,
    Code128,
    Code39,
    Code93,
    Codabar,
};

struct BarCodeTypeInfo {
    INT type;
    const char* name;
    BarCodeGenerator generator;
    INT variant;   // two-of-five variant, else 0
    INT itfLength; // 6, 14 or 16 for ITF, else 0
};
inline constexpr INT kBarCodeTypeCount = 20;
// The catalogue entry of a code type; null outside 0-19.
const BarCodeTypeInfo* GetBarCodeTypeInfo(INT type);

// Code 128 values of the code-set choice.
inline constexpr INT kCode128Shift = 98;
inline constexpr INT kCode128SetC = 99;
inline constexpr INT kCode128SetB = 100;
inline constexpr INT kCode128SetA = 101;

INT ChooseCode128Set(std::string_view data, INT position, INT currentSet);
// The code values (start first, check character last when asked) of an
// escape-syntax string.
std::basic_string<INT> BuildCode128Values(std::string_view encoded, BOOL checkCharacter);

BarCodeResult* GenerateCode128(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT unitsPerInch,
                               std::string* densityText, std::string_view displayData, INT quietZoneModules,
                               double barWidthReduction, BOOL checkCharacter, BOOL readable, LOGFONTA* font,
                               BOOL corners, BOOL roundModules, std::string_view encodedData);

// The Code 39 string between the start and stop characters (full-ASCII
// conversion when asked), without check character.
std::string ConvertCode39FullAscii(std::string_view data);
BarCodeResult* GenerateCode39(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT unitsPerInch,
                              std::string* densityText, BOOL fullAscii, std::string_view data, float wideRatio,
                              float gapModules, INT quietZoneModules, double barWidthReduction, BOOL checkCharacter,
                              BOOL readable, LOGFONTA* font, BOOL corners, BOOL roundModules);

// Shift characters of the converted Code 93 string.
inline constexpr unsigned char kCode93ShiftDollar = 252;
inline constexpr unsigned char kCode93ShiftPercent = 253;
inline constexpr unsigned char kCode93ShiftSlash = 254;
inline constexpr unsigned char kCode93ShiftPlus = 255;
std::string ConvertCode93FullAscii(std::string_view data);
BarCodeResult* GenerateCode93(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT unitsPerInch,
                              std::string* densityText, BOOL fullAscii, std::string_view data,
                              const INT& quietZoneModules, double barWidthReduction, BOOL checkCharacters,
                              BOOL readable, LOGFONTA* font, BOOL corners, BOOL roundModules);

BarCodeResult* GenerateCodabar(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT unitsPerInch,
                               std::string* densityText, INT ignoredFlag, std::string_view data, const float& wideRatio,
                               const float& gapModules, const INT& quietZoneModules, double barWidthReduction,
                               BOOL checkCharacter, BOOL readable, LOGFONTA* font, BOOL corners, BOOL roundModules);

BarCodeResult* GenerateEAN13(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT unitsPerInch,
                             std::string* densityText, std::string_view data, std::string_view addOn, INT sizeStep,
                             double barWidthReduction, LOGFONTA* font, BOOL corners, double heightFactor,
                             BOOL quietZoneIndicator, std::string_view headerText);
BarCodeResult* GenerateEAN8(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT unitsPerInch,
                            std::string* densityText, std::string_view data, std::string_view addOn, INT sizeStep,
                            double barWidthReduction, LOGFONTA* font, BOOL corners, double heightFactor,
                            BOOL quietZoneIndicator);

BarCodeResult* GenerateUPCA(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT unitsPerInch,
                            std::string* densityText, std::string_view data, std::string_view addOn, INT sizeStep,
                            double barWidthReduction, LOGFONTA* font, BOOL corners, double heightFactor,
                            BOOL quietZoneIndicator);
BarCodeResult* GenerateUPCE(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT unitsPerInch,
                            std::string* densityText, std::string_view data, std::string_view addOn, INT sizeStep,
                            double barWidthReduction, LOGFONTA* font, BOOL corners, double heightFactor,
                            BOOL quietZoneIndicator);
// The six digits that UPC-E encodes for ten data digits (zero suppression).
std::string UpceEncodedDigits(std::string_view data);
// Whether those six digits stand for the data's number: the digits that zero
// suppression drops are zero (and a product digit 5-9 ends a full
// manufacturer code). The generator encodes other data too; a scanner then
// reads another number or rejects the check digit.
BOOL IsUpceRepresentable(std::string_view data);

BarCodeResult* GenerateITF(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT unitsPerInch, INT length,
                           std::string* densityText, std::string_view data, INT quietZone, float ratio,
                           double barWidthReduction, BOOL fullFrame, BOOL checkDigit, LOGFONTA* font, BOOL corners,
                           INT sizeStep, double heightFactor);

BarCodeResult* GenerateInterleaved2of5(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT unitsPerInch,
                                       std::string* densityText, float ratio, std::string_view data, INT quietZone,
                                       INT checkWeight, double barWidthReduction, BOOL readable, LOGFONTA* font,
                                       BOOL corners, BOOL printerGrid);

// Variants: 1 IATA, 0 Industrial, 2 inverted Industrial.
BarCodeResult* Generate2of5Family(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT unitsPerInch,
                                  std::string* densityText, INT variant, float ratio, std::string_view data, float gap,
                                  INT quietZone, INT checkWeight, double barWidthReduction, BOOL readable,
                                  LOGFONTA* font, BOOL corners, BOOL printerGrid);
// Variants: 1 Datalogic, 0 Matrix.
BarCodeResult* Generate2of5FiveElement(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT unitsPerInch,
                                       std::string* densityText, INT variant, float ratio, std::string_view data,
                                       INT quietZone, INT checkWeight, double barWidthReduction, BOOL readable,
                                       LOGFONTA* font, BOOL corners, BOOL printerGrid);
// The check digit of the two-of-five codes: weight on the last digit and
// every second one before it, counted from the right.
INT TwoOfFiveCheckDigit(std::string_view digits, INT weight);
