// Transform objects and the transform paths along a curve and driven by
// expressions.
// Library-internal: the exported functions are in kmf/geometry/transform_path.h.
#pragma once

#include "kmf/geometry/transform_path.h"
#include "kmf/interfaces/transform.h"

// A transform over m (reset to identity at once), or over its own matrix
// when m is null.
HRESULT mtCreateTransform(IMorTransform** out, tagTRANSFORMMATRIX2D* m);
HRESULT mtCreateIdentityTransform(IMorTransform** out);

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
