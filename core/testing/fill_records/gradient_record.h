// Gradient fill records with their stops after the fixed part, for the tests
// of the colour-stop ramp and of the fill painters.
#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include "kmf/records/styles.h"

namespace fill_test {

// A gradient record with its stops after the fixed part.
struct Gradient {
    std::vector<BYTE> block;
    Gradient(INT type, INT steps, std::vector<std::pair<float, COLORREF>> stops, float angle = 0, float cx = 0.5f,
             float cy = 0.5f)
    {
        block.assign(sizeof(tagMORFILLSTYLEDATA) + sizeof(tagFILLSTOP) * stops.size(), 0);
        tagMORFILLSTYLEDATA* f = data();
        f->cbSize = static_cast<DWORD>(block.size());
        f->nType = type;
        f->gradient.nStops = static_cast<INT>(stops.size());
        f->gradient.dwStops = sizeof(tagMORFILLSTYLEDATA);
        f->gradient.fCenterX = cx;
        f->gradient.fCenterY = cy;
        f->gradient.fAngle = angle;
        f->gradient.nSteps = steps;
        for (size_t i = 0; i < stops.size(); ++i) {
            tagFILLSTOP s{tagFILLCOLOR{0, stops[i].second, 0}, stops[i].first};
            std::memcpy(block.data() + sizeof(tagMORFILLSTYLEDATA) + sizeof(tagFILLSTOP) * i, &s, sizeof s);
        }
    }
    tagMORFILLSTYLEDATA* data() { return reinterpret_cast<tagMORFILLSTYLEDATA*>(block.data()); }
};

inline Gradient BlackToWhite(INT type, INT steps, float angle = 0)
{
    return Gradient(type, steps, {{0.0f, RGB(0, 0, 0)}, {1.0f, RGB(255, 255, 255)}}, angle);
}

} // namespace fill_test
