// Type rules and the generator call of each code type.
#include "barcode/ui/type_rules.h"

#include "barcode/ui/ean128.h"

// Types that share a number share a panel template, which lets the dialog keep its panel when
// changing between them. Types 0 to 5, 12 to 18 and unknown ones get 1004.
INT PanelTemplateOfType(INT type)
{
    switch (type) {
    case 6:
    case 7: return 1008;
    case 8:
    case 9:
    case 10: return 1000;
    case 11: return 1007;
    case 19: return 1002;
    default: return 1004;
    }
}

// Mode 0 serves types 0 to 5 and 8 to 14 as well as unknown ones.
INT FilterModeOfType(INT type)
{
    switch (type) {
    case 6:
    case 7: return 5;
    case 15: return 4;
    case 16: return 3;
    case 17:
    case 18: return 2;
    case 19: return 1;
    default: return 0;
    }
}

// The second number is nonzero for type 11 alone, whose data comes as two parts of five digits.
// Types 8, 9 and 10 have room for the digits without the check digit, whatever checkDigit says.
DataLimits DataLimitsOfType(INT type, BOOL checkDigit)
{
    switch (type) {
    case 6: return {9, 0};
    case 7: return {17, 0}; // the 13-digit form with its four hyphens
    case 8: return {12, 0};
    case 9: return {7, 0};
    case 10: return {11, 0};
    case 11: return {5, 5};
    // For types 12 to 14 a check digit that is switched on takes one place of the fixed length.
    // Type 13 is 14 digits long, so 13 may be typed with it and 14 without.
    case 12: return {checkDigit ? 5 : 6, 0};
    case 13: return {checkDigit ? 13 : 14, 0};
    case 14: return {checkDigit ? 15 : 16, 0};
    default: return {255, 0};
    }
}

INT TwoOfFiveVariant(INT type)
{
    const BarCodeTypeInfo* info = GetBarCodeTypeInfo(type);
    // A type without an info entry gets variant 0 instead of a null access.
    return info ? info->variant : 0;
}

// Picks the generator by type and passes on the fields of the request that it takes. The result
// belongs to the caller, who releases it with FreeBarCodeResult; an unknown type gives nullptr.
BarCodeResult* GenerateForType(GenerationRequest& q)
{
    IBarCodePreview* P = q.preview;
    double *W = q.width, *H = q.height;
    const INT U = q.unitsPerInch;
    std::string* M = q.message;
    // Folds switch and weight into one number for types 0 to 5, with -1 meaning no check digit.
    // The other types do not use it; those with a choice take q.checkDigit itself.
    const INT K = q.checkDigit ? q.checkWeight : -1;
    switch (q.type) {
    case 0:
    case 5:
        // This generator takes no gap, unlike the one for types 1, 2 and 4.
        return Generate2of5FiveElement(P, W, H, U, M, TwoOfFiveVariant(q.type), q.ratio, q.data, q.quietZone, K,
                                       q.reduction, q.readable, q.font, q.corners, q.fit);
    case 1:
    case 2:
    case 4:
        return Generate2of5Family(P, W, H, U, M, TwoOfFiveVariant(q.type), q.ratio, q.data, q.gap, q.quietZone, K,
                                  q.reduction, q.readable, q.font, q.corners, q.fit);
    case 3:
        return GenerateInterleaved2of5(P, W, H, U, M, q.ratio, q.data, q.quietZone, K, q.reduction, q.readable, q.font,
                                       q.corners, q.fit);
    case 6:
    case 7:
        // Types 6 and 7 are coded from bookDigits, not from q.data, and are the only ones to pass
        // on q.label.
        return GenerateEAN13(P, W, H, U, M, q.bookDigits, q.addOn, q.eanSizeIndex, q.reduction, q.font, q.corners,
                             q.heightFactor, q.quietZoneMarks, q.label);
    case 8:
        return GenerateEAN13(P, W, H, U, M, q.data, q.addOn, q.eanSizeIndex, q.reduction, q.font, q.corners,
                             q.heightFactor, q.quietZoneMarks, "");
    case 9:
        // The add-on is left empty here even if the request holds one.
        return GenerateEAN8(P, W, H, U, M, q.data, "", q.eanSizeIndex, q.reduction, q.font, q.corners, q.heightFactor,
                            q.quietZoneMarks);
    case 10:
        return GenerateUPCA(P, W, H, U, M, q.data, q.addOn, q.eanSizeIndex, q.reduction, q.font, q.corners,
                            q.heightFactor, q.quietZoneMarks);
    case 11:
        return GenerateUPCE(P, W, H, U, M, q.data, q.addOn, q.eanSizeIndex, q.reduction, q.font, q.corners,
                            q.heightFactor, q.quietZoneMarks);
    case 12:
    case 13:
    case 14: {
        // The full length with the check digit. These are the limits DataLimitsOfType gives when
        // the check digit is off, so the two places have to agree.
        const INT digits = q.type == 12 ? 6 : q.type == 13 ? 14 : 16;
        return GenerateITF(P, W, H, U, digits, M, q.data, q.quietZone, 2.5f, q.reduction, q.itfFrame, q.checkDigit,
                           q.font, q.corners, q.itfSizeIndex, q.heightFactor);
    }
    case 15: {
        // The generator gets both the text as typed and its converted form; type 16 passes an
        // empty string in the second place.
        const std::string coded = ConvertEan128Data(q.data).data;
        return GenerateCode128(P, W, H, U, M, q.data, q.quietZone, q.reduction, q.checkDigit, q.readable, q.font,
                               q.corners, q.fit, coded);
    }
    case 16:
        return GenerateCode128(P, W, H, U, M, q.data, q.quietZone, q.reduction, q.checkDigit, q.readable, q.font,
                               q.corners, q.fit, "");
    case 17:
        return GenerateCode39(P, W, H, U, M, 1, q.data, q.ratio, q.gap, q.quietZone, q.reduction, q.checkDigit,
                              q.readable, q.font, q.corners, q.fit);
    case 18:
        // The 1 after the reduction stands where type 17 passes q.checkDigit, so the switch has no
        // effect on type 18.
        return GenerateCode93(P, W, H, U, M, 1, q.data, q.quietZone, q.reduction, 1, q.readable, q.font, q.corners,
                              q.fit);
    case 19:
        return GenerateCodabar(P, W, H, U, M, 0, q.data, q.ratio, q.gap, q.quietZone, q.reduction, q.checkDigit,
                               q.readable, q.font, q.corners, q.fit);
    default: return nullptr;
    }
}
