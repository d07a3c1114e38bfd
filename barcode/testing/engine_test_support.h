// Helpers of the tests over the engine's results (the engine's and the
// outputs'): a recording canvas, bar rectangles of a result and module
// strings read back from the bars.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <barcode/engine.h>

namespace bctest {

// Frees through FreeBarCodeResult instead of delete. unique_ptr skips the deleter for a null
// pointer, so a null result from GenerateType can be wrapped as it is.
struct ResultDeleter {
    void operator()(BarCodeResult* r) const { FreeBarCodeResult(r); }
};
using ResultPtr = std::unique_ptr<BarCodeResult, ResultDeleter>;

inline LOGFONTA Font(LONG points = -12)
{
    LOGFONTA f{};
    // The argument goes in unconverted. GDI reads a negative height as the character height and a
    // positive one as the cell height.
    f.lfHeight = points;
    f.lfWeight = 400;
    std::strcpy(f.lfFaceName, "Arial");
    return f;
}

// The rectangle of a bar line (five points: corners 0 and 2).
inline RECT LineRect(const BarLine& line)
{
    // The corners are not sorted, so the rectangle has left below right and top below bottom only
    // if point 2 lies right of and below point 0.
    return RECT{line.lpPoints[0].x, line.lpPoints[0].y, line.lpPoints[2].x, line.lpPoints[2].y};
}

// The bar rectangles of a result, corner marks skipped.
inline std::vector<RECT> Bars(const BarCodeResult* r, bool corners = false)
{
    std::vector<RECT> out;
    // The first four lines are taken to be the corner marks, so corners must match the flag the
    // result was generated with; otherwise marks count as bars or real bars are lost.
    for (INT i = corners ? 4 : 0; i < r->bars->nLines; ++i) out.push_back(LineRect(r->bars->lpLines[i]));
    return out;
}

inline bool SameBars(const BarCodeResult* a, const BarCodeResult* b)
{
    // Both calls leave corners false, so corner marks are compared too. The comparison goes by
    // position: the same bars in another order are unequal.
    const auto x = Bars(a), y = Bars(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i].left != y[i].left || x[i].right != y[i].right || x[i].top != y[i].top || x[i].bottom != y[i].bottom)
            return false;
    return true;
}

inline std::string Text(const BarCodeResult* r)
{
    // Copies by count, so a zero byte inside the text does not end it. A null text gives an empty
    // string.
    return r->text ? std::string(r->text, r->textCount) : std::string();
}

// Alternating runs (bar, space, bar, ...) in output units, from the first
// bar's left edge; bars that touch are merged.
inline std::vector<INT> Runs(const std::vector<RECT>& bars)
{
    // Expects the bars sorted by left edge. Bars 0-10, 10-20 and 30-40 give 20, 10, 10: the first
    // two merge, then come the space and the last bar.
    std::vector<INT> runs;
    if (bars.empty()) return runs;
    LONG left = bars[0].left, right = bars[0].right;
    for (size_t i = 1; i < bars.size(); ++i) {
        if (bars[i].left <= right) {
            // The maximum keeps the right edge from moving back when a bar lies wholly inside the
            // one before it.
            right = std::max(right, bars[i].right);
            continue;
        }
        runs.push_back(right - left);
        runs.push_back(bars[i].left - right);
        left = bars[i].left;
        right = bars[i].right;
    }
    // The last bar has no space after it, so a list that is not empty has an odd length and both
    // starts and ends with a bar.
    runs.push_back(right - left);
    return runs;
}

// Dark (1) and light (0) modules of width X units from x0 over n modules.
inline std::string Modules(const std::vector<RECT>& bars, double x0, double X, int n)
{
    std::string m(static_cast<size_t>(n), '0');
    for (int i = 0; i < n; ++i) {
        // Samples the middle of the module, so an edge rounded by less than half a module does not
        // change the answer. With x0 = 0 and X = 2, module 3 is sampled at 7.
        const double c = x0 + (i + 0.5) * X;
        for (const RECT& b : bars)
            if (b.left <= c && c < b.right) m[static_cast<size_t>(i)] = '1';
    }
    return m;
}

// A canvas that records what the generators ask of it, at 72 pixels per inch.
class RecordingCanvas : public IBarCodePreview {
public:
    struct Bar {
        INT x0, y0, x1, y1;
        COLORREF colour;
    };
    // Nothing empties these records, as ClearCanvas and BeginDraw do nothing here. A second
    // drawing on the same canvas adds to the first.
    std::vector<Bar> bars;
    std::vector<std::string> texts;
    std::vector<RECT> fits;
    int cornerMarks = 0;
    int fontsSet = 0;
    INT unitsPerInch = 0;
    LOGFONTA font{};

    void SetColors(COLORREF, COLORREF) override {}
    void ClearCanvas() override {}
    void BeginDraw() override {}
    void EndDraw() override {}
    void SetFont(const LOGFONTA* f, INT upi) override
    {
        font = *f;
        unitsPerInch = upi;
        ++fontsSet;
    }
    void SetFontPoints(INT, const char*, INT, BOOL) override {}
    INT PointsToDevice(INT value, INT denominator) override
    {
        // Widened before multiplying so that a large value cannot overflow an INT. The quotient is
        // cut towards zero: 1000 at denominator 25400 gives 2, not 2.83.
        return static_cast<INT>(static_cast<long long>(value) * 72 / denominator);
    }
    void GetTextHeights(INT heights[2]) override
    {
        // A font 1.2 times its nominal height, converted to the generator's units.
        const double t = std::abs(font.lfHeight) * 1.2;
        // Needs an earlier SetFont, as zero units per inch make both heights 0. At 72 units per
        // inch a font height of -12 gives 7 and 14, cut from 7.2 and 14.4.
        const float q = static_cast<float>(unitsPerInch) / 72.0f;
        heights[0] = static_cast<INT>(q * t * 0.5);
        heights[1] = static_cast<INT>(t * q);
    }
    void GetTextExtent(RECT* out, const char* text) override { *out = RECT{0, 0, LONG(std::strlen(text) * 6), 12}; }
    void FitToCanvas(INT w, INT h) override { fits.push_back(RECT{0, 0, w, h}); }
    // Answers with the size last asked for, unscaled and at the origin, or an empty rectangle
    // before the first FitToCanvas.
    void GetCodeRect(RECT* out) override { *out = fits.empty() ? RECT{} : fits.back(); }
    void DrawBar(INT x0, INT y0, INT x1, INT y1, COLORREF colour) override { bars.push_back({x0, y0, x1, y1, colour}); }
    void DrawText(INT, INT, const char* text) override { texts.emplace_back(text); }
    void DrawCornerMark(INT, INT, INT, INT, INT, INT) override { ++cornerMarks; }
    void DrawLabelText(INT, INT, const char*, INT) override {}

    size_t DarkBars() const
    {
        size_t n = 0;
        // Counts exact black only; a bar in any other colour is left out.
        for (const Bar& b : bars) n += b.colour == 0;
        return n;
    }
};

} // namespace bctest

namespace bctest {

// Generates a code type of the catalogue with the dialog's default settings.
inline BarCodeResult* GenerateType(INT type, std::string_view data, IBarCodePreview* canvas = nullptr,
                                   INT unitsPerInch = 25400, BOOL corners = 0)
{
    const BarCodeTypeInfo* info = GetBarCodeTypeInfo(type);
    // Null means an unknown type; otherwise the caller owns the result, best held in a ResultPtr.
    if (!info) return nullptr;
    LOGFONTA font = Font();
    // Fresh for each call; whatever a generator writes back to them is dropped.
    double w = 60, h = 20;
    switch (info->generator) {
    case BarCodeGenerator::TwoOfFiveFiveElement:
        return Generate2of5FiveElement(canvas, &w, &h, unitsPerInch, nullptr, info->variant, 3.0f, data, 10, 3, 0, 1,
                                       &font, corners, 0);
    case BarCodeGenerator::TwoOfFiveFamily:
        return Generate2of5Family(canvas, &w, &h, unitsPerInch, nullptr, info->variant, 3.0f, data, 1.0f, 10, 3, 0, 1,
                                  &font, corners, 0);
    case BarCodeGenerator::Interleaved2of5:
        return GenerateInterleaved2of5(canvas, &w, &h, unitsPerInch, nullptr, 3.0f, data, 10, 3, 0, 1, &font, corners,
                                       0);
    case BarCodeGenerator::EAN13:
        // Types 6 and 7 differ from the others here only in the last argument, a fixed text that
        // does not follow data.
        return GenerateEAN13(canvas, &w, &h, unitsPerInch, nullptr, data, "12", 2, 0, &font, corners, 1.0, 1,
                             type == 7   ? "ISBN 978-0-201-37962-4"
                             : type == 6 ? "ISSN 0317-8471"
                                         : "");
    case BarCodeGenerator::EAN8:
        return GenerateEAN8(canvas, &w, &h, unitsPerInch, nullptr, data, "", 2, 0, &font, corners, 1.0, 1);
    case BarCodeGenerator::UPCA:
        return GenerateUPCA(canvas, &w, &h, unitsPerInch, nullptr, data, "12345", 2, 0, &font, corners, 1.0, 1);
    case BarCodeGenerator::UPCE:
        return GenerateUPCE(canvas, &w, &h, unitsPerInch, nullptr, data, "", 2, 0, &font, corners, 1.0, 1);
    case BarCodeGenerator::ITF:
        return GenerateITF(canvas, &w, &h, unitsPerInch, info->itfLength, nullptr, data, 10, 2.5f, 0, 0, 1, &font,
                           corners, 2, 1.0);
    case BarCodeGenerator::Code128:
        // Only type 15 passes the data a second time; other types pass an empty view.
        return GenerateCode128(canvas, &w, &h, unitsPerInch, nullptr, data, 10, 0, 1, 1, &font, corners, 0,
                               type == 15 ? data : std::string_view());
    case BarCodeGenerator::Code39:
        return GenerateCode39(canvas, &w, &h, unitsPerInch, nullptr, 1, data, 3.0f, 1.0f, 10, 0, 1, 1, &font, corners,
                              0);
    case BarCodeGenerator::Code93:
        return GenerateCode93(canvas, &w, &h, unitsPerInch, nullptr, 1, data, 10, 0, 1, 1, &font, corners, 0);
    case BarCodeGenerator::Codabar:
        return GenerateCodabar(canvas, &w, &h, unitsPerInch, nullptr, 0, data, 3.0f, 1.0f, 10, 0, 1, 1, &font, corners,
                               0);
    }
    return nullptr;
}

} // namespace bctest
