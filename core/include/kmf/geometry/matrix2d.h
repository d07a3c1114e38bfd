// Two-dimensional affine matrices (kmf/records/matrix.h): builders,
// products and transforms of points, rectangles and poly-polylines. The
// rotation builders negate the angle they are given (y grows downward on the
// page).
#pragma once

#include "kmf/records/points.h"
#include "kmf/export.h"
#include "kmf/records/matrix.h"
#include "kmf/records/mega_ppline.h"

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
KMF_CAPI void mtMakeRectTrnMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* inv, const RECT* source,
                                  const RECT* target);
KMF_CAPI void mtMakeMirrorMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* ignored, int x1, int y1, int x2,
                                 int y2);
KMF_CAPI void mtMakeLineScaleMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* ignored, const POINT* o,
                                    const POINT* p1, const POINT* p2);

// out = a x b (a applied first); out may be a or b.
KMF_CAPI void mtCombineTransformMatrix2D(tagTRANSFORMMATRIX2D* out, const tagTRANSFORMMATRIX2D* a,
                                         const tagTRANSFORMMATRIX2D* b);
KMF_CAPI double mtGetAngleRad(int x1, int y1, int x2, int y2);

// Transforms: E_INVALIDARG for a null pointer, E_OUTOFMEMORY when an
// allocation fails, else S_OK. Integer results are rounded.
KMF_CAPI HRESULT mtTransformPoint(const POINT* source, POINT* target, UINT count, const tagTRANSFORMMATRIX2D* m);
KMF_CAPI HRESULT mtTransformPointInplace(POINT* points, UINT count, const tagTRANSFORMMATRIX2D* m);
KMF_CAPI HRESULT mtTransformRect(const RECT* source, RECT* target, UINT count, const tagTRANSFORMMATRIX2D* m);
KMF_CAPI HRESULT mtTransformMegalineInplace(tagMEGAPPLINE* mppl, const tagTRANSFORMMATRIX2D* m);
