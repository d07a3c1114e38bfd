// Resolution positions and magnification lists.
#include "barcode/ui/magnification_lists.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr INT kRoundingDpi[5] = {200, 300, 400, 600, 1200};
// Offsets per resolution: no rounding first, then 200 ... 1200 dpi. Each is
// the sum of the list lengths before it.
constexpr INT kEanOffset[6] = {0, 24, 28, 33, 40, 50};
constexpr INT kItfOffset[6] = {0, 14, 20, 29, 41, 59};

// Below the smallest magnification the symbology allows.
constexpr INT kEanBelowMinimum = 76;

// The array is as long as the longest list, the 36 entries of ITF at 1200 dpi. Shorter rows leave
// zeros at the end, and count keeps loops away from them.
struct PercentList {
    INT count;
    INT values[36];
};
constexpr PercentList kEan[6] = {
    {24, {80,  85,  90,  95,  100, 105, 110, 115, 120, 125, 130, 135,
          140, 145, 150, 155, 160, 165, 170, 175, 180, 185, 190, 200}},
    {4, {76, 114, 151, 189}},
    {5, {76, 101, 126, 151, 177}},
    {7, {76, 95, 114, 132, 151, 170, 189}},
    {10, {76, 88, 101, 114, 126, 139, 151, 164, 177, 189}},
    {18, {82, 88, 95, 101, 107, 114, 120, 126, 133, 139, 145, 151, 158, 164, 170, 177, 183, 189}},
};
constexpr PercentList kItf[6] = {
    {14, {25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 90, 100}},
    {6, {37, 49, 62, 74, 86, 98}},
    {9, {33, 41, 49, 57, 66, 74, 82, 90, 98}},
    {12, {31, 37, 43, 49, 55, 62, 68, 74, 80, 86, 92, 98}},
    {18, {29, 33, 37, 41, 45, 49, 53, 57, 62, 66, 70, 74, 78, 82, 86, 90, 94, 98}},
    {36, {27, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47, 49, 51, 53, 55, 57, 59, 62,
          64, 66, 68, 70, 72, 74, 76, 78, 80, 82, 84, 86, 88, 90, 92, 94, 96, 98}},
};

// Row 0 is no rounding, rows 1-5 the resolutions.
INT Row(INT dpiPosition)
{
    // Position 1 (300 dpi) gives row 2. Position 5, a negative one or anything else outside 0 to 4
    // falls back to row 0, so the tables are never indexed out of bounds.
    return dpiPosition >= 0 && dpiPosition <= 4 ? dpiPosition + 1 : 0;
}

} // namespace

INT RoundingDpiOfPosition(INT dpiPosition)
{
    return dpiPosition >= 0 && dpiPosition <= 4 ? kRoundingDpi[dpiPosition] : 0;
}

// On false *family is left as it was, so a caller has to look at the result before using it.
bool MagnificationFamilyOfType(INT codeType, MagnificationFamily* family)
{
    if (codeType >= 6 && codeType <= 11) {
        *family = MagnificationFamily::EanUpc;
        return true;
    }
    if (codeType >= 12 && codeType <= 14) {
        *family = MagnificationFamily::Itf;
        return true;
    }
    return false;
}

// Entries come out in table order, so the index of an entry is the listPosition that SizeIndex
// expects for the same family and resolution.
std::vector<std::string> MagnificationListEntries(MagnificationFamily family, INT dpiPosition)
{
    const bool ean = family == MagnificationFamily::EanUpc;
    const PercentList& list = (ean ? kEan : kItf)[Row(dpiPosition)];
    std::vector<std::string> entries;
    for (INT i = 0; i < list.count; ++i) {
        char text[32];
        // The family is tested too because 76 is also in the ITF list for 1200 dpi, where it stays
        // a plain "76%".
        if (ean && list.values[i] == kEanBelowMinimum)
            std::snprintf(text, sizeof text, "%d%% < minimum", list.values[i]);
        else
            std::snprintf(text, sizeof text, "%d%%", list.values[i]);
        entries.emplace_back(text);
    }
    return entries;
}

INT SizeIndexOffset(MagnificationFamily family, INT dpiPosition)
{
    return (family == MagnificationFamily::EanUpc ? kEanOffset : kItfOffset)[Row(dpiPosition)];
}

// Numbers the entries of all six lists of a family in one run. ITF at 300 dpi, third entry: 20 + 2
// = 22. listPosition must lie within that resolution's list, or the result falls into another
// row's numbers.
INT SizeIndex(MagnificationFamily family, INT listPosition, INT dpiPosition)
{
    return listPosition + SizeIndexOffset(family, dpiPosition);
}

INT ClampListPosition(INT position, INT count)
{
    // An empty list would make the upper bound -1, below the lower one, which std::clamp does not
    // allow.
    if (count <= 0) return 0;
    return std::clamp(position, 0, count - 1);
}
