// Transform objects (IMorTransform: a matrix to which moves, turns,
// scalings, skews and matrices are appended one call at a time) and transform
// paths (IMorTransformPath: one transform per step).
#pragma once

#include "kmf/records/matrix.h"
#include "win/unknwn.h"

// Every operation acts on the working matrix M and answers S_OK; the one
// appended last acts last on a point.
struct IMorTransform : IUnknown {
    // *m = the address of M itself.
    STDMETHOD(GetMatrix)(tagTRANSFORMMATRIX2D** m) PURE;
    STDMETHOD(SetMatrix)(const tagTRANSFORMMATRIX2D* m) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Translate)(double dx, double dy) PURE;
    STDMETHOD(Rotate)(double degrees) PURE;
    STDMETHOD(RotateRad)(double radians) PURE;
    STDMETHOD(Scale)(double sx, double sy) PURE;
    // Angles in degrees: a = tan(-ax), b = tan(ay).
    STDMETHOD(Skew)(double ax, double ay) PURE;
    STDMETHOD(SkewRad)(double ax, double ay) PURE;
    STDMETHOD(Multiply)(const tagTRANSFORMMATRIX2D* m) PURE;
};

struct IMorTransformPath : IUnknown {
    // S_FALSE (and null) when no step is left; else a new transform holding
    // the change from the previous step to this one.
    STDMETHOD(Next)(IMorTransform** out) PURE;
    // Rewinds the steps; the remembered last position and angle stay.
    STDMETHOD(Reset)() PURE;
    STDMETHOD(GetCount)(int* count) PURE;
};
