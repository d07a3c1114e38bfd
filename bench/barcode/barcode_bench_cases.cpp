/*
 * Supplies the inputs and the generator calls that the timed rows share, so that our rows and the
 * peer's work on identical data. Data picks a string the code type can encode, and Generate looks
 * up the type's generator and calls it with fixed settings. The caller owns the result and
 * releases it with FreeBarCodeResult.
 */
#include "barcode_bench_cases.h"

#include <cstring>

namespace barcode_bench {

namespace {

LOGFONTA DefaultFont()
{
    LOGFONTA f{};
    // A negative height asks for the character height, without the internal leading.
    f.lfHeight = -12;
    f.lfWeight = 400;
    std::strcpy(f.lfFaceName, "Arial");
    return f;
}

} // namespace

BarCodeResult* Generate(INT type, const std::string& data)
{
    const BarCodeTypeInfo* info = GetBarCodeTypeInfo(type);
    LOGFONTA font = DefaultFont();
    // The generators receive these by address, so they are set afresh on each call and nothing
    // written to them reaches the next one.
    double w = 60, h = 20;
    std::string density;
    switch (info->generator) {
    case BarCodeGenerator::TwoOfFiveFiveElement:
        return Generate2of5FiveElement(nullptr, &w, &h, 25400, &density, info->variant, 3.0f, data, 10, 3, 0, 1, &font,
                                       0, 0);
    case BarCodeGenerator::TwoOfFiveFamily:
        return Generate2of5Family(nullptr, &w, &h, 25400, &density, info->variant, 3.0f, data, 1.0f, 10, 3, 0, 1, &font,
                                  0, 0);
    case BarCodeGenerator::Interleaved2of5:
        return GenerateInterleaved2of5(nullptr, &w, &h, 25400, &density, 3.0f, data, 10, 3, 0, 1, &font, 0, 0);
    case BarCodeGenerator::EAN13:
        return GenerateEAN13(nullptr, &w, &h, 25400, &density, data, "12345", 26, 0, &font, 0, 1.0, 0,
                             type == 8 ? "" : "ISBN 978-0-201-37962-4");
    case BarCodeGenerator::EAN8:
        return GenerateEAN8(nullptr, &w, &h, 25400, &density, data, "", 26, 0, &font, 0, 1.0, 0);
    case BarCodeGenerator::UPCA:
        return GenerateUPCA(nullptr, &w, &h, 25400, &density, data, "12", 26, 0, &font, 0, 1.0, 0);
    case BarCodeGenerator::UPCE:
        return GenerateUPCE(nullptr, &w, &h, 25400, &density, data, "", 26, 0, &font, 0, 1.0, 0);
    case BarCodeGenerator::ITF:
        // The ITF types share this call and are told apart by itfLength.
        return GenerateITF(nullptr, &w, &h, 25400, info->itfLength, &density, data, 10, 2.5f, 0, 0, 1, &font, 0, 16,
                           1.0);
    case BarCodeGenerator::Code128:
        return GenerateCode128(nullptr, &w, &h, 25400, &density, data, 10, 0, 1, 1, &font, 0, 0, data);
    case BarCodeGenerator::Code39:
        return GenerateCode39(nullptr, &w, &h, 25400, &density, 1, data, 3.0f, 1.0f, 10, 0, 1, 1, &font, 0, 0);
    case BarCodeGenerator::Code93:
        return GenerateCode93(nullptr, &w, &h, 25400, &density, 1, data, 10, 0, 1, 1, &font, 0, 0);
    case BarCodeGenerator::Codabar:
        return GenerateCodabar(nullptr, &w, &h, 25400, &density, 0, data, 3.0f, 1.0f, 10, 0, 1, 1, &font, 0, 0);
    }
    return nullptr;
}

std::string Data(INT type, bool longest)
{
    // Type 19 also satisfies the test for 15 and above, so it has to come first. Its data needs
    // the start and stop letters: A, 253 digits and B make 255 characters.
    if (type == 19) return longest ? "A" + std::string(253, '7') + "B" : "A40156B";
    if (type >= 15) {
        if (!longest) return "Code 128 abc 12345";
        std::string s;
        // Digits at even places and letters at odd ones, beginning 0b2d4f. No two digits are
        // adjacent, so Code 128 cannot pack them in pairs and shorten the symbol.
        for (int i = 0; i < 255; ++i) s.push_back(static_cast<char>(i % 2 ? 'a' + i % 26 : '0' + i % 10));
        return s;
    }
    return longest ? std::string(255, '5') : "590123412345";
}

} // namespace barcode_bench
