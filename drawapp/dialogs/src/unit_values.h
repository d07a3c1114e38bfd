// Lengths between the document's micrometres and a unit's shown numbers, as
// the Guidelines and Format pages show them.
#pragma once

#include "kmf/interfaces/units.h"

#include <algorithm>
#include <cmath>

namespace unit_values {

inline double toUnit(IMorUnit* unit, int micrometres)
{
    double out = micrometres;
    if (unit) unit->ToUnits(&micrometres, &out, 1, nullptr, 0);
    return out;
}

inline int fromUnit(IMorUnit* unit, double shown)
{
    int out = int(std::lround(shown));
    if (unit) unit->FromUnits(&shown, &out, 1, nullptr, 0);
    return out;
}

inline int precisionOf(IMorUnit* unit)
{
    float step = 1;
    BYTE decimals = 2;
    if (unit) unit->GetEditStep(0, &step, &decimals);
    return std::clamp(int(decimals), 0, 9);
}

} // namespace unit_values
