// The settings the bar-code dialog keeps between runs, their registry form,
// and the limits of its eight numeric fields.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"

#include "barcode/ui/read_values.h"

// Below the bar-code library's registry root "Software", current user.
inline constexpr char kBarCodeDialogKey[] = "KAVREN\\Kavren Draw 4\\Dialogs\\BarCode";

// Each member bears the name of its registry value.
struct BarCodeDialogSettings {
    float x = 60.0f;  // width in millimetres
    float y = 20.0f;  // height in millimetres
    double bwr = 0.0; // bar-width reduction in micrometres (stored as a float)
    float m = 1.0f;   // inter-character gap in modules
    float p = 3.0f;   // wide-to-narrow ratio
    std::string data;
    std::string addon;
    std::string pricecode = "00";
    std::string font; // empty: "OCR-B 10 Pitch AT"
    std::string fontsize = "12";
    INT code = 0;            // code type 0-19
    INT percentheight = 100; // bar height in per cent of the standard
    INT size = 2;            // position in the magnification list
    INT factor25 = 3;        // "25factor": 2-of-5 check-digit weight
    INT R = 10;              // quiet zone in modules
    INT DPI = 5;             // position in the resolution list; 5: no rounding
    BOOL ITFborderfull = 0;
    BOOL corners = 0;
    BOOL readable = 1;
    BOOL controlnumber = 1;
    BOOL quietzoneindicator = 0;
    BOOL halfheight = 0; // kept and written back, used by nothing

    // What LoadSettings read (and SaveSettings wrote since).
    ReadValues asRead;

    // Reads every value, the current members as defaults; code and
    // percentheight are clamped while reading.
    void LoadSettings();
    // Writes (on insert) the values changed since they were read and those
    // the registry lacks; every value when nothing was read.
    void SaveSettings();
};

// The limits of the numeric fields, in the order they are judged.
enum class FieldKind { Decimal, Whole };
struct FieldLimit {
    INT control;
    FieldKind kind;
    double bottom;
    double top; // for the width field, the maximum width
};
inline constexpr INT kFieldLimitCount = 8;
extern const FieldLimit g_fieldLimits[kFieldLimitCount];
inline constexpr double kMaximumWidth = 1000.0;
// The limits of a control, or null.
const FieldLimit* FindFieldLimit(INT control);

// A field's text judged against its limits: decimal fields as a number,
// whole fields by the whole number at the start of the text (so a gap of 2.5
// is in range). Out of range, value is the nearer bound and text its field
// text ("%.2f" or "%d").
struct FieldJudgement {
    bool outOfRange = false;
    double value = 0.0;
    std::string text;
};
FieldJudgement JudgeField(const FieldLimit& limit, std::string_view text, double maximumWidth = kMaximumWidth);
// Stores a clamped value in the setting of the control.
void StoreFieldValue(BarCodeDialogSettings* settings, INT control, double value);
// The warning for a field left out of range: strings 27 (decimal) or 28
// (whole), the bounds and string 29.
std::string RangeWarningText(double bottom, double top, bool decimal);
