// Helpers shared by the generators: module rounding to a printer grid,
// density texts, bar-width reduction, check digits and engine strings.
#pragma once

#include <cstddef>
#include <string>

#include "win/types.h"

// Printer resolution for module rounding: 200, 300, 400, 600 or 1200 dpi set
// a grid; any other value switches rounding off.
void SetModuleRoundingDpi(INT dpi);
INT GetModuleRoundingDpi();
// The module width on the printer grid; remembers the grid steps it took.
double RoundModuleWidth(double moduleMm);
INT GetModuleStepCount();

// String id (18-21) of the density class of a module width.
UINT GetDensityTextId(float moduleMm);
std::string* GetDensityText(std::string* out, float moduleMm);

// Writes the bar's left and right edge in output units (nothing when the
// reduction is 0).
void ReduceBarWidth(double x0Mm, double x1Mm, INT unitsPerInch, double reductionUm, RECT* bar);

// The 13 decimal digits of an EAN/UPC code; slot 0 is the rightmost (check)
// digit, slot 12 the leftmost.
struct EanDigitRegister {
    INT digits[13];
};
INT ComputeEan13CheckDigit(EanDigitRegister& reg);
INT ComputeEan8CheckDigit(EanDigitRegister& reg);

// The weighted modulo-10 check digit of the EAN, UPC, GS1 and two-of-five
// codes over count digits, digitFromRight(i) giving the i-th counted from the
// right (0 the rightmost): that digit and every second one to its left count
// weight times, the others once, and the check digit makes the sum a multiple
// of ten.
template <class DigitFromRight>
INT WeightedMod10CheckDigit(std::size_t count, INT weight, DigitFromRight digitFromRight)
{
    long long s = 0;
    for (std::size_t i = 0; i < count; ++i)
        s += (i % 2 == 0 ? static_cast<long long>(weight) : 1LL) * digitFromRight(i);
    return static_cast<INT>((10 - s % 10) % 10);
}

// Engine strings: 18-21 density texts, 117 the shrunk-preview note. The
// plug-in installs a loader for its resource library; without one (or when it
// has no such string) the built-in English texts are used.
using BarCodeStringLoader = bool (*)(UINT id, std::string* out);
void SetBarCodeStringLoader(BarCodeStringLoader loader);
std::string* LoadResString(std::string* out, UINT id);
inline std::string ResString(UINT id)
{
    std::string s;
    LoadResString(&s, id);
    return s;
}

// Conversion of millimetres to output units, truncated toward zero.
INT MmToUnits(double mm, INT unitsPerInch);
