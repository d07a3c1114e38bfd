// Display units (IMorUnit) and the unit collection (IMorUnitCollection).
// Database units are micrometres.
#pragma once

#include "win/unknwn.h"

// Flags of ToUnits / FromUnits: the first value is a y coordinate; the
// coordinate alternates between x and y after every value.
#define UNIT_FIRST_Y 0x10
#define UNIT_ALTERNATE 0x20

struct IMorUnit : IUnknown {
    STDMETHOD(GetClassID)(CLSID* clsid) PURE;
    STDMETHOD(GetName)(const char** name) PURE;
    STDMETHOD(GetShortName)(const char** name) PURE;
    // out[i] = (values[i] - origin) x units per database unit.
    STDMETHOD(ToUnits)(const int* values, double* out, unsigned count, const int* origin, int flags) PURE;
    // out[i] = values[i] x database units per unit, truncated, + origin.
    STDMETHOD(FromUnits)(const double* values, int* out, unsigned count, const int* origin, int flags) PURE;
    STDMETHOD(GetRulerSteps)(double minStep, double* step, int* div1, int* div2, int* div3) PURE;
    STDMETHOD(IsInchBased)(int* result) PURE;
    STDMETHOD(Reserved)(void* a, void* b) PURE;
    // kind 1: the fine step; any other kind the normal one.
    STDMETHOD(GetEditStep)(int kind, float* step, BYTE* decimals) PURE;
};

struct IMorUnitCollection : IUnknown {
    STDMETHOD(Init)() PURE;
    STDMETHOD(FindUnit)(const CLSID* clsid, IMorUnit** unit) PURE;
    STDMETHOD(GetCurrentUnit)(CLSID* clsid) PURE;
    STDMETHOD(SetCurrentUnit)(const CLSID* clsid) PURE;
    // Enumeration; the unit pointers come without an added reference.
    STDMETHOD(GetFirstUnit)(void** position, CLSID* clsid, IMorUnit** unit) PURE;
    STDMETHOD(GetNextUnit)(void** position, CLSID* clsid, IMorUnit** unit) PURE;
    // Evaluates text (unit suffixes and the given named values allowed) into
    // the target unit; a rejected expression gives 0 with S_OK.
    STDMETHOD(Evaluate)
    (const char* text, IMorUnit* target, double* result, const char* const* names, const double* values,
     unsigned count) PURE;
};
