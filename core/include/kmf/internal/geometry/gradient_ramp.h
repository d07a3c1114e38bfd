// CGradientRamp: the colour-stop ramp of the fill painters and the blend
// generator. Library-internal (see kmf/internal/README.md).
#pragma once

#include "kmf/records/styles.h"

struct IMorColorTransform;

// Stops {colour, position} kept in ascending position. The walk of
// GetColorAt assumes a first stop at 0 and a last at 1; positions before the
// first stop or after the last take that stop's colour, and an empty ramp
// answers 0 (the painters draw nothing for it).
class CGradientRamp {
public:
    struct Stop {
        DWORD dwColor;
        float fPosition;
    };
    CGradientRamp();
    ~CGradientRamp();
    CGradientRamp(const CGradientRamp&) = delete;
    CGradientRamp& operator=(const CGradientRamp&) = delete;

    // Replace the stops with those of a gradient fill record: the stop count
    // and offset are checked against the record's size, and only the stops
    // that lie inside it are read. FALSE (and no stops) when none do.
    BOOL InitFromFillData(const tagMORFILLSTYLEDATA* fill);
    // Replace the stops with count stop records.
    BOOL InitFromStops(const tagFILLSTOP* stops, int count);
    // Inserted after every stop whose position is less than or equal to it.
    void AddStop(float position, DWORD color);
    // Each channel: lower + (upper - lower) * t truncated toward zero. With
    // reverse set the position is mirrored (1 - position); with a transform
    // the colour goes through it as an RGB colour record.
    COLORREF GetColorAt(float position, int reverse, IMorColorTransform* transform) const;
    int GetCount() const { return m_nStops; }
    const Stop* GetStops() const { return m_pStops; }

private:
    void Reset();
    BOOL Take(Stop* stops, int count);

    Stop* m_pStops = nullptr;
    int m_nStops = 0;
};
