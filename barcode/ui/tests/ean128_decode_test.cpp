// EAN-128 symbols made by the engine from converted texts, rendered and read
// back by an independent decoder (zbar), which reports the element string
// with a GS character for every FNC1 after the leading one.
#include <gtest/gtest.h>
#include <zbar.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "barcode/engine.h"
#include "barcode/ui/ean128.h"
#include "gs1_elements.h"

using namespace bcuitest;
using namespace zbar;

namespace {

struct ResultDeleter {
    void operator()(BarCodeResult* r) const { FreeBarCodeResult(r); }
};
using ResultPtr = std::unique_ptr<BarCodeResult, ResultDeleter>;

// The symbol's bars drawn dark on white with a quiet margin, four pixels to
// the narrowest bar, and handed to zbar's Code 128 reader. The texts of
// every symbol found.
std::vector<std::string> DecodeCode128(const BarCodeResult* r)
{
    std::vector<RECT> bars;
    LONG narrow = 0x7fffffff;
    for (INT i = 0; i < r->bars->nLines; ++i) {
        const BarLine& line = r->bars->lpLines[i];
        const RECT b{line.lpPoints[0].x, line.lpPoints[0].y, line.lpPoints[2].x, line.lpPoints[2].y};
        bars.push_back(b);
        narrow = std::min(narrow, b.right - b.left);
    }
    const double sx = narrow / 4.0;
    const double sy = std::max(sx, r->background.bottom / 120.0);
    const int margin = 40;
    const int w = static_cast<int>(r->background.right / sx) + 2 * margin;
    const int h = static_cast<int>(r->background.bottom / sy) + 2 * margin;
    std::vector<unsigned char> image(static_cast<size_t>(w) * static_cast<size_t>(h), 255);
    for (const RECT& b : bars) {
        const int x0 = margin + static_cast<int>(std::lround(b.left / sx));
        const int x1 = margin + static_cast<int>(std::lround(b.right / sx));
        const int y0 = margin + static_cast<int>(std::lround(b.top / sy));
        const int y1 = margin + static_cast<int>(std::lround(b.bottom / sy));
        const int left = std::max(x0, 0), right = std::min(x1, w);
        if (left >= right) continue;
        for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
            std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(y) * w + left, right - left, 0);
    }
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_CODE128, ZBAR_CFG_ENABLE, 1);
    // Every row of the picture, no columns: a column crosses no bar edge of
    // a linear symbol, and scanning them was half of the reader's work.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_X_DENSITY, 0);
    zbar_image_t* img = zbar_image_create();
    zbar_image_set_format(img, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(img, static_cast<unsigned>(w), static_cast<unsigned>(h));
    zbar_image_set_data(img, image.data(), image.size(), nullptr);
    zbar_scan_image(scanner, img);
    std::vector<std::string> found;
    for (const zbar_symbol_t* s = zbar_image_first_symbol(img); s; s = zbar_symbol_next(s))
        found.emplace_back(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
    zbar_image_destroy(img);
    zbar_image_scanner_destroy(scanner);
    return found;
}

// What the designer makes of a readable text: the converted data encoded,
// the text shown.
ResultPtr Generate(const std::string& readable)
{
    const Ean128Conversion c = ConvertEan128Data(readable);
    LOGFONTA font{};
    font.lfHeight = -12;
    std::strcpy(font.lfFaceName, "Arial");
    double width = 80, height = 25;
    return ResultPtr(
        GenerateCode128(nullptr, &width, &height, 25400, nullptr, readable, 10, 0, 1, 1, &font, 0, 0, c.data));
}

std::string Gs(const std::string& elementString)
{
    std::string s = elementString;
    for (size_t at; (at = s.find("<GS>")) != std::string::npos;) s.replace(at, 4, "\x1d");
    return s;
}

TEST(Ean128Decode, ReadersSplitTheElementsWhereGs1Does)
{
    for (const auto& sequence : Gs1Sequences()) {
        const std::string readable = Readable(sequence);
        // The symbol holds the same element string as the converted data.
        const std::string expected = Gs(ElementString(ConvertEan128Data(readable).data));
        ResultPtr r = Generate(readable);
        ASSERT_NE(r, nullptr);
        const std::vector<std::string> found = DecodeCode128(r.get());
        ASSERT_EQ(found.size(), 1u) << readable;
        EXPECT_EQ(found[0], expected) << readable;
    }
}

TEST(Ean128Decode, SeparatorsOfKnownTexts)
{
    const std::string gtin = WithGs1Check("1234567890123");
    struct Case {
        std::string readable;
        std::string decoded;
    };
    const Case cases[] = {
        {"(01)" + gtin + "(17)250101(10)AB-123", "01" + gtin +
                                                     "17250101"
                                                     "10AB-123"},
        {"(10)AB(21)7", "10AB\x1d"
                        "217"},
        {"(422)276(10)X", "422276\x1d"
                          "10X"},
        {"(8005)000150(01)" + gtin, "8005000150\x1d"
                                    "01" +
                                        gtin},
        {"(7001)1234567890123(91)x", "70011234567890123\x1d"
                                     "91x"},
        {"(10)A\\\\B(91)\\(", "10A\\B\x1d"
                              "91("}, // literal backslash and parenthesis
    };
    for (const Case& c : cases) {
        ResultPtr r = Generate(c.readable);
        const std::vector<std::string> found = DecodeCode128(r.get());
        ASSERT_EQ(found.size(), 1u) << c.readable;
        EXPECT_EQ(found[0], c.decoded) << c.readable;
    }
}

} // namespace
