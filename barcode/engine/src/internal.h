// Work lists and layout steps shared by the generators of the engine.
#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <barcode/engine.h>

namespace bcengine {

// Unit counts are saturated well inside the 32-bit range (2^29 units are
// over 500 m at 25400 units per inch), so that absurd sizes give absurd
// symbols, never overflowing sums of a few such counts.
inline constexpr INT kUnitLimit = 1 << 29;
inline INT ToInt(double v)
{
    if (!(v == v)) return 0;
    if (v >= kUnitLimit) return kUnitLimit;
    if (v <= -kUnitLimit) return -kUnitLimit;
    return static_cast<INT>(v);
}
inline INT ToInt(long long v)
{
    return v >= kUnitLimit ? kUnitLimit : v <= -kUnitLimit ? -kUnitLimit : static_cast<INT>(v);
}
// Text height in output units of a font height in points.
inline INT PointsToUnits(LONG points, INT unitsPerInch)
{
    return ToInt(static_cast<long long>(points) * unitsPerInch / 72);
}

// Millimetres to output units, truncated toward zero. The tiny bias keeps
// decimal lengths such as 23.18 mm from losing a unit to their binary form.
inline INT U(double mm, INT unitsPerInch)
{
    const double v = mm * unitsPerInch / 25.4;
    return ToInt(v + (v >= 0 ? 1e-6 : -1e-6));
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
inline INT DigitOf(char c)
{
    return IsDigit(c) ? c - '0' : 0;
}

// The bars, characters and character positions of one generation. The
// lists start empty; their buffers are the thread's kept ones when free.
struct WorkLists {
    std::vector<RECT> bars;
    std::string text;
    std::vector<POINT> positions;

    WorkLists();
    ~WorkLists();
    WorkLists(const WorkLists&) = delete;
    WorkLists& operator=(const WorkLists&) = delete;

    void AddChar(char c, INT x, INT y)
    {
        text.push_back(c);
        positions.push_back(POINT{x, y});
    }
    // Appends a bar and draws it on the canvas when there is one.
    void AddBar(const RECT& r, IBarCodePreview* canvas)
    {
        bars.push_back(r);
        if (canvas) canvas->DrawBar(r.left, r.top, r.right, r.bottom, 0);
    }

private:
    bool owner_ = false;
};

// The four corner boxes just outside the extent (0, 0)-(w, h), K units wide,
// appended first to the bar list and drawn on the canvas.
void AddCornerBoxes(WorkLists& lists, IBarCodePreview* canvas, INT w, INT h, INT k);

// A new result from the lists; the characters only with withText.
BarCodeResult* MakeResult(const WorkLists& lists, BOOL corners, bool withText, const LOGFONTA* font,
                          const RECT& background);

// Module rounding that reports its step count (and keeps the global one).
double RoundModuleWithSteps(double moduleMm, INT* steps);

// Fitting of the module width and quiet zone to a wanted width (the
// width-driven symbologies and the two-of-five family).
struct ModuleFit {
    double X;
    INT q;
    INT steps;
};
template <class Modules>
ModuleFit FitModule(double wantedMm, INT q, bool round, Modules modules)
{
    ModuleFit f{0, q, 0};
    auto compute = [&] {
        const double m = modules(f.q);
        f.X = m > 0 ? wantedMm / m : 0.19;
        if (!(f.X >= 0.19)) f.X = 0.19;
        if (round) f.X = RoundModuleWithSteps(f.X, &f.steps);
    };
    compute();
    for (int pass = 0; pass < 20 && 6.35 / f.X > f.q; ++pass) {
        f.q = ToInt(std::ceil(6.35 / f.X - 1e-9));
        compute();
    }
    return f;
}

// One element of a linear symbol: its width in modules, dark or light.
struct Element {
    double modules;
    bool bar;
};

// What a width-driven symbology hands the shared linear layout.
struct LinearSymbol {
    double minBarMm;
    std::string text; // human-readable string
    bool keepSpaces;  // Codabar keeps every character
    std::vector<Element> elements;
};

// The text band, height, corner marks, human-readable line and bars of the
// four width-driven symbologies; *widthMm is already the realised width.
BarCodeResult* LayOutLinear(IBarCodePreview* canvas, double* widthMm, double* heightMm, INT unitsPerInch,
                            std::string* densityText, double X, INT q, double barWidthReduction, BOOL readable,
                            LOGFONTA* font, BOOL corners, const LinearSymbol& symbol);

// The elements of a pattern string of module widths ("212222"), starting dark.
void AppendWidths(std::vector<Element>& out, const char* widths);

// Appends the dark runs of a module string ("0101") as bars from x (mm).
void LayModules(WorkLists& lists, IBarCodePreview* canvas, const char* modules, double& x, double X, INT top,
                INT bottom, INT unitsPerInch, double barWidthReduction);

// The two-of-five digit table: 5 elements, 1 = wide.
extern const char* const kTwoOfFiveDigits[10];

} // namespace bcengine
