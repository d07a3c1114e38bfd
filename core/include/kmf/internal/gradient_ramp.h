// CGradientRamp: the colour-stop ramp of the fill painters.
// Library-internal (see kmf/internal/README.md).
#pragma once

#include "kmf/records/styles.h"

struct IMorColorTransform;

// The colour-stop ramp of the fill painters (implemented by the rendering
// code, shared with the geometry kernel's tests through the rendering fake).
class CGradientRamp {
public:
    struct Stop {
        DWORD dwColor;
        float fPosition;
    };
    CGradientRamp();
    CGradientRamp(const tagFILLSTOP* stops, int count);
    explicit CGradientRamp(const tagMORFILLSTYLEDATA* fill);
    ~CGradientRamp();
    CGradientRamp(const CGradientRamp&) = delete;
    CGradientRamp& operator=(const CGradientRamp&) = delete;

    void AddStop(float position, DWORD color);
    COLORREF GetColorAt(float position, int reverse, IMorColorTransform* transform) const;
    int GetCount() const { return m_nStops; }
    const Stop* GetStops() const { return m_pStops; }

private:
    Stop* m_pStops = nullptr;
    int m_nStops = 0;
};
