// Native glyph outlines: fixed-point conversions, the 2 x 2 matrices that the
// outline query takes, and the flattening of an outline (polygon headers,
// straight runs, quadratic splines) into integer polygons.
#pragma once

#include "kmf/export.h"
#include "win/gdi.h"

KMF_CAPI FIXED FixedFromDouble(double d);
// Integer part, plus 1 when the fraction is at least a half.
KMF_CAPI int IntFromFixed(FIXED f);
KMF_CAPI FIXED fxDiv2(FIXED a, FIXED b);
KMF_CAPI void MakeRotationMat(MAT2* m, double degrees);
KMF_CAPI void ShearMat(MAT2* m);
KMF_CAPI void IdentityMat(MAT2* m);
KMF_CAPI void ScaleMat(MAT2* m, float sx, float sy);
// Points and polygons that ConvertGlyphOutlineToPolyPolyline writes.
KMF_API void CountParamsFromOutline(TTPOLYGONHEADER* outline, DWORD size, int& points, int& polygons);
// Each polygon: its points after the start point (ten per single quadratic
// spline), then the start point and the first written point again; counts
// receives one count per polygon. The buffers are sized by
// CountParamsFromOutline.
KMF_CAPI void ConvertGlyphOutlineToPolyPolyline(TTPOLYGONHEADER* outline, DWORD size, POINT* points, int* counts,
                                                int scale);
// Ten points of the quadratic spline spline[0..2]; returns 10.
KMF_CAPI int QSpline2Polyline(POINT* out, POINTFX* spline, int scale);
KMF_CAPI void DrawQSpline(HDC hdc, POINT a, POINT b, POINT c);

// The 32-bit value of a 16.16 number and back.
inline LONG FixedToLong(FIXED f)
{
    return static_cast<LONG>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(f.value)) << 16) | f.fract);
}
inline FIXED FixedFromLong(LONG v)
{
    const auto u = static_cast<std::uint32_t>(v);
    return FIXED{static_cast<WORD>(u & 0xFFFF), static_cast<SHORT>(static_cast<std::uint16_t>(u >> 16))};
}
