// Transform objects (a matrix to which moves, turns, scalings, skews and
// matrices are appended one call at a time) and transform paths (one
// transform per step for copies in rows and columns, along a curve, or driven
// by expressions).
#pragma once

#include "kmf_api.h"
#include "matrix2d.h"
#include "win/unknwn.h"

KV_GUID(IID_IMorTransform, 0xC5AFE467, 0x5203, 0x11D2, 0x99, 0x7E, 0x00, 0x4F, 0x49, 0x03, 0xAB, 0x62);
KV_GUID(IID_IMorTransformPath, 0xC5AFE468, 0x5203, 0x11D2, 0x99, 0x7E, 0x00, 0x4F, 0x49, 0x03, 0xAB, 0x62);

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

// A transform over m (reset to identity at once), or over its own matrix
// when m is null.
HRESULT mtCreateTransform(IMorTransform** out, tagTRANSFORMMATRIX2D* m);
HRESULT mtCreateIdentityTransform(IMorTransform** out);

// Copies in rows and columns: columns x rows - 1 steps, each moving the
// previous copy to the next place of the grid (row by row).
KMF_CAPI HRESULT mtGetArrayCopyTransformPath(IMorTransformPath** out, int columns, int rows, int dx, int dy);
// n copies spread along the first line of a curve object's data record (its
// mega pack at byte 68, the record's size in its first word), turned with the
// curve's direction when rotate is set. E_INVALIDARG for a record whose pack
// does not validate.
HRESULT mtGetCurveCopyTransformPath(IMorTransformPath** out, POINT* start, int n, int rotate, int turnStart,
                                    const void* curveData);
// Steps driven by expressions (millimetres and degrees) in the variables
// lastx, lasty, scalex, scaley, skewx, skewy, lastangle, step and maxstep.
// The texts (x, y, angle and four kept unused) stay the caller's and must
// outlive the object; any may be null.
HRESULT mtGetExpressionTransformPath(IMorTransformPath** out, const char* x, const char* y, const char* angle,
                                     const char* unused1, const char* unused2, const char* unused3,
                                     const char* unused4);
