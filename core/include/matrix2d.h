// Two-dimensional affine matrices. Points are row vectors:
//   x' = x * eM11 + y * eM21 + eDx,  y' = x * eM12 + y * eM22 + eDy;
// combining A then B is the product A x B. The rotation builders negate the
// angle they are given (y grows downward on the page).
#pragma once

#include "geom_points.h"
#include "kmf_api.h"
#include "mega_ppline.h"

struct tagTRANSFORMMATRIX2D {
  double eM11;
  double eM12;
  double eM21;
  double eM22;
  double eDx;
  double eDy;
};
using TRANSFORMMATRIX2D = tagTRANSFORMMATRIX2D;
static_assert(sizeof(tagTRANSFORMMATRIX2D) == 48);
static_assert(offsetof(tagTRANSFORMMATRIX2D, eM12) == 8 && offsetof(tagTRANSFORMMATRIX2D, eM21) == 16 &&
              offsetof(tagTRANSFORMMATRIX2D, eM22) == 24 && offsetof(tagTRANSFORMMATRIX2D, eDx) == 32 &&
              offsetof(tagTRANSFORMMATRIX2D, eDy) == 40);

// Builders: inv, where present, receives the inverse; either pointer may be null.
KMF_CAPI void mtMakeIdentityMatrix(tagTRANSFORMMATRIX2D* m);
KMF_CAPI void mtMakeOffsetMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* inv, int dx, int dy);
KMF_CAPI void mtMakeRotationMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* inv, int cx, int cy, double degrees);
KMF_CAPI void mtMakeRotationMatrixRad(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* inv, int cx, int cy,
                                      double radians);
KMF_CAPI void mtMakeScaleMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* inv, int cx, int cy, double sx,
                                double sy);
KMF_CAPI void mtMakeSkewMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* ignored, double a, double b, int cx,
                               int cy);
void mtMakeZoomMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* inv, double s, int tx, int ty, int sx, int sy);
KMF_CAPI void mtMakeRectTrnMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* inv, const RECT* source,
                                  const RECT* target);
KMF_CAPI void mtMakeMirrorMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* ignored, int x1, int y1, int x2,
                                 int y2);
KMF_CAPI void mtMakeLineScaleMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* ignored, const POINT* o,
                                    const POINT* p1, const POINT* p2);
void mtMakeDirectionScaleMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* ignored, const POINT* p1,
                                const POINT* p2, float k);
void mtMakeLineLengthMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* ignored, const POINT* p1,
                            const POINT* p2, int length);

// out = a x b (a applied first); out may be a or b.
KMF_CAPI void mtCombineTransformMatrix2D(tagTRANSFORMMATRIX2D* out, const tagTRANSFORMMATRIX2D* a,
                                         const tagTRANSFORMMATRIX2D* b);
// 1 and out = inverse of m (out may be m); 0 and out untouched when singular.
int mtInvertMatrix(tagTRANSFORMMATRIX2D* out, const tagTRANSFORMMATRIX2D* m);
KMF_CAPI double mtGetAngleRad(int x1, int y1, int x2, int y2);
// 1 when the matrix collapses a one-inch square toward a line (or a point).
int mtIsMatrixDegenerate(const tagTRANSFORMMATRIX2D* m);

// Transforms: E_INVALIDARG for a null pointer, E_OUTOFMEMORY when an
// allocation fails, else S_OK. Integer results are rounded.
KMF_CAPI HRESULT mtTransformPoint(const POINT* source, POINT* target, UINT count, const tagTRANSFORMMATRIX2D* m);
KMF_CAPI HRESULT mtTransformPointInplace(POINT* points, UINT count, const tagTRANSFORMMATRIX2D* m);
HRESULT mtTransformPointToFPoint(const POINT* source, tagFPOINT* target, UINT count, const tagTRANSFORMMATRIX2D* m);
KMF_CAPI HRESULT mtTransformRect(const RECT* source, RECT* target, UINT count, const tagTRANSFORMMATRIX2D* m);
HRESULT mtTransformRectInplace(RECT* rects, UINT count, const tagTRANSFORMMATRIX2D* m);
HRESULT mtTransformRectToFRect(const RECT* source, tagFRECT* target, UINT count, const tagTRANSFORMMATRIX2D* m);
KMF_CAPI HRESULT mtTransformMegalineInplace(tagMEGAPPLINE* mppl, const tagTRANSFORMMATRIX2D* m);
HRESULT mtTransformMegaline(const tagMEGAPPLINE* source, tagMEGAPPLINE** out, const tagTRANSFORMMATRIX2D* m);
HRESULT mtTransformMegalineToFMegaline(const tagMEGAPPLINE* source, tagFMEGAPPLINE** out,
                                       const tagTRANSFORMMATRIX2D* m);
HRESULT mtTransformFMegalineInplace(tagFMEGAPPLINE* mppl, const tagTRANSFORMMATRIX2D* m);
