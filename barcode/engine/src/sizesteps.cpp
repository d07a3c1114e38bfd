// Magnification steps of EAN/UPC, the ITF step table and the percentage
// lists offered per printer resolution.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "internal.h"

namespace {

// Holds the fixed size steps of two symbol groups and turns a step number, a printer resolution or
// a wanted size into one of them. Each group keeps its steps in one flat array, the free ones
// first and then a run per resolution, in the order DpiGroup numbers them. The percentage lists
// follow those runs entry for entry, so a row added to or removed from one side has to be matched
// on the other. Step numbers and list positions out of range are clamped, not rejected.
const MagnificationStep kSteps[kMagnificationStepCount] = {
    // free
    {0.80, 0.264},
    {0.85, 0.281},
    {0.90, 0.297},
    {0.95, 0.313},
    {1.00, 0.33},
    {1.05, 0.346},
    {1.10, 0.363},
    {1.15, 0.379},
    {1.20, 0.396},
    {1.25, 0.412},
    {1.30, 0.429},
    {1.35, 0.445},
    {1.40, 0.462},
    {1.45, 0.478},
    {1.50, 0.495},
    {1.55, 0.511},
    {1.60, 0.528},
    {1.65, 0.544},
    {1.70, 0.561},
    {1.75, 0.577},
    {1.80, 0.594},
    {1.85, 0.61},
    {1.90, 0.627},
    {2.00, 0.66},
    // 200 dpi
    {0.7575, 0.25},
    {1.1357, 0.375},
    {1.5142, 0.5},
    {1.8928, 0.625},
    // 300 dpi
    {0.7575, 0.25},
    {1.0095, 0.333},
    {1.2619, 0.417},
    {1.5142, 0.5},
    {1.7666, 0.583},
    // 400 dpi
    {0.7575, 0.25},
    {0.9464, 0.313},
    {1.1357, 0.375},
    {1.325, 0.438},
    {1.5142, 0.5},
    {1.7035, 0.563},
    {1.8928, 0.625},
    // 600 dpi
    {0.7575, 0.25},
    {0.8833, 0.291},
    {1.0095, 0.333},
    {1.1357, 0.374},
    {1.2619, 0.416},
    {1.388, 0.458},
    {1.5142, 0.499},
    {1.6404, 0.541},
    {1.7666, 0.582},
    {1.8928, 0.624},
    // 1200 dpi
    {0.8202, 0.27},
    {0.8833, 0.291},
    {0.9464, 0.312},
    {1.0095, 0.333},
    {1.0726, 0.354},
    {1.1357, 0.374},
    {1.1988, 0.395},
    {1.2619, 0.416},
    {1.325, 0.437},
    {1.388, 0.458},
    {1.4511, 0.478},
    {1.5142, 0.499},
    {1.5773, 0.52},
    {1.6404, 0.541},
    {1.7035, 0.562},
    {1.7666, 0.582},
    {1.8297, 0.603},
    {1.8928, 0.624}};

const double kItfFree[14] = {0.254, 0.305, 0.356, 0.407, 0.458, 0.508, 0.559,
                             0.61,  0.661, 0.711, 0.762, 0.813, 0.914, 1.016};

// The loops fill the array by a running index: 14 free widths, then 6, 9, 12, 18 and 36 dot
// widths, 95 in all. kItfStepCount must cover that sum when a range changes.
struct ItfTable {
    ItfStep steps[kItfStepCount];
    ItfTable()
    {
        int i = 0;
        // A dot count of 0 marks a step tied to no printer grid; GenerateITF then leaves its wide
        // ratio unrounded.
        for (double w : kItfFree) steps[i++] = ItfStep{w, 0};
        const int dotsPerMm[5] = {8, 12, 16, 24, 48};
        const int firstDots[5] = {3, 4, 5, 7, 13};
        for (int g = 0; g < 5; ++g) {
            for (int dots = firstDots[g]; dots <= dotsPerMm[g]; ++dots) {
                const double v = static_cast<double>(dots) / dotsPerMm[g];
                const double four = std::round(v * 10000) / 10000;
                // A width that four decimals express exactly is kept, others are rounded to three:
                // 5 dots at 16 per mm stay 0.3125, while 4 dots at 12 per mm become 0.333.
                const double w = std::fabs(v - four) < 1e-12 ? v : std::round(v * 1000) / 1000;
                steps[i++] = ItfStep{w, static_cast<double>(dots)};
            }
        }
    }
};

// Built once, on the first call, even when several threads arrive together; references into it
// stay valid afterwards.
const ItfTable& Itf()
{
    static const ItfTable table;
    return table;
}

struct PercentList {
    INT count;
    const INT* values;
};

const INT kEanFree[] = {80,  85,  90,  95,  100, 105, 110, 115, 120, 125, 130, 135,
                        140, 145, 150, 155, 160, 165, 170, 175, 180, 185, 190, 200};
const INT kEan200[] = {76, 114, 151, 189};
const INT kEan300[] = {76, 101, 126, 151, 177};
const INT kEan400[] = {76, 95, 114, 132, 151, 170, 189};
const INT kEan600[] = {76, 88, 101, 114, 126, 139, 151, 164, 177, 189};
const INT kEan1200[] = {82, 88, 95, 101, 107, 114, 120, 126, 133, 139, 145, 151, 158, 164, 170, 177, 183, 189};
const INT kItfFreeP[] = {25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 90, 100};
const INT kItf200[] = {37, 49, 62, 74, 86, 98};
const INT kItf300[] = {33, 41, 49, 57, 66, 74, 82, 90, 98};
const INT kItf400[] = {31, 37, 43, 49, 55, 62, 68, 74, 80, 86, 92, 98};
const INT kItf600[] = {29, 33, 37, 41, 45, 49, 53, 57, 62, 66, 70, 74, 78, 82, 86, 90, 94, 98};
const INT kItf1200[] = {27, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47, 49, 51, 53, 55, 57, 59, 62,
                        64, 66, 68, 70, 72, 74, 76, 78, 80, 82, 84, 86, 88, 90, 92, 94, 96, 98};

template <size_t N>
constexpr PercentList L(const INT (&a)[N])
{
    return PercentList{static_cast<INT>(N), a};
}
const PercentList kEanLists[6] = {L(kEanFree), L(kEan200), L(kEan300), L(kEan400), L(kEan600), L(kEan1200)};
const PercentList kItfLists[6] = {L(kItfFreeP), L(kItf200), L(kItf300), L(kItf400), L(kItf600), L(kItf1200)};

// The result indexes the percentage lists and the group starts alike, so they all share this
// order. Any other resolution, 203 for example, falls into the free group 0.
int DpiGroup(INT dpi)
{
    switch (dpi) {
    case 200: return 1;
    case 300: return 2;
    case 400: return 3;
    case 600: return 4;
    case 1200: return 5;
    default: return 0;
    }
}

bool IsItf(INT type)
{
    return type >= 12 && type <= 14;
}
bool IsEan(INT type)
{
    return type >= 6 && type <= 11;
}

// Null for a type in neither range, which the callers turn into a result of 0.
const PercentList* ListFor(INT type, INT dpi)
{
    if (IsItf(type)) return &kItfLists[DpiGroup(dpi)];
    if (IsEan(type)) return &kEanLists[DpiGroup(dpi)];
    return nullptr;
}

} // namespace

const MagnificationStep& GetMagnificationStep(INT step)
{
    return kSteps[std::clamp(step, 0, kMagnificationStepCount - 1)];
}

const ItfStep& GetItfStep(INT step)
{
    return Itf().steps[std::clamp(step, 0, kItfStepCount - 1)];
}

INT EanGroupStartForDpi(INT dpi)
{
    return kEanGroupStart[DpiGroup(dpi)];
}
INT ItfGroupStartForDpi(INT dpi)
{
    return kItfGroupStart[DpiGroup(dpi)];
}

INT MagnificationStepFromSize(double widthMm, double heightMm)
{
    const double ratio = std::min(widthMm / 37.29, heightMm / 26.26);
    INT result = 0;
    // Only the first 24 steps are free and ascending, so the search ends there. The smaller ratio
    // decides: 41.02 by 26.26 mm gives 1.0 and step 4, and a ratio below 0.80 still gives step 0.
    for (INT i = 0; i < 24 && kSteps[i].factor <= ratio; ++i) result = i;
    return result;
}

INT FindNearestSizeStep(INT codeType, INT dpi, INT percent)
{
    const PercentList* list = ListFor(codeType, dpi);
    if (!list) return 0;
    percent = IsItf(codeType) ? std::clamp(percent, 25, 100) : std::clamp(percent, 80, 200);
    // Starting at 1 keeps values[i - 1] valid below; the loop stops at the first entry above the
    // percentage.
    INT i = 1;
    while (i < list->count && list->values[i] <= percent) ++i;
    if (i >= list->count) return list->count - 1;
    const INT above = std::abs(list->values[i] - percent);
    const INT below = std::abs(percent - list->values[i - 1]);
    // A tie goes to the smaller size: 85 in the free ITF list lies midway between 80 and 90 and
    // yields position 11, which is 80.
    return above < below ? i : i - 1;
}

INT SnapSizeToStep(INT codeType, INT dpi, INT* position, INT percent)
{
    if (!position) return 0;
    // Done before the type is looked up, so a negative position becomes 0 even for a type without
    // a list.
    if (*position < 0) *position = 0;
    const PercentList* list = ListFor(codeType, dpi);
    if (!list) return 0;
    *position = FindNearestSizeStep(codeType, dpi, percent);
    return list->values[*position];
}

INT GetSizeStepPercent(INT codeType, INT dpi, INT* position)
{
    if (!position) return 0;
    if (*position < 0) *position = 0;
    const PercentList* list = ListFor(codeType, dpi);
    if (!list) return 0;
    // Corrects the caller's position too, which matters after a change to a resolution with a
    // shorter list.
    if (*position >= list->count) *position = list->count - 1;
    return list->values[*position];
}
