// Matrix builders, inversion, degeneracy test and the transforms into float
// records and new poly-polylines.
// Library-internal: the exported functions are in kmf/geometry/matrix2d.h.
#pragma once

#include "kmf/geometry/matrix2d.h"

struct IMorMapper;

void mtMakeZoomMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* inv, double s, int tx, int ty, int sx, int sy);
void mtMakeDirectionScaleMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* ignored, const POINT* p1,
                                const POINT* p2, float k);
void mtMakeLineLengthMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* ignored, const POINT* p1, const POINT* p2,
                            int length);
// 1 and out = inverse of m (out may be m); 0 and out untouched when singular.
int mtInvertMatrix(tagTRANSFORMMATRIX2D* out, const tagTRANSFORMMATRIX2D* m);
// 1 when the matrix collapses a one-inch square toward a line (or a point).
int mtIsMatrixDegenerate(const tagTRANSFORMMATRIX2D* m);
// 1 when the mapper keeps the edges of a one-inch square horizontal and
// vertical (no turn, no skew); 0 otherwise and for null.
int mtIsMappingAxisAligned(IMorMapper* mapper);
HRESULT mtTransformPointToFPoint(const POINT* source, tagFPOINT* target, UINT count, const tagTRANSFORMMATRIX2D* m);
HRESULT mtTransformRectInplace(RECT* rects, UINT count, const tagTRANSFORMMATRIX2D* m);
HRESULT mtTransformRectToFRect(const RECT* source, tagFRECT* target, UINT count, const tagTRANSFORMMATRIX2D* m);
HRESULT mtTransformMegaline(const tagMEGAPPLINE* source, tagMEGAPPLINE** out, const tagTRANSFORMMATRIX2D* m);
HRESULT mtTransformMegalineToFMegaline(const tagMEGAPPLINE* source, tagFMEGAPPLINE** out,
                                       const tagTRANSFORMMATRIX2D* m);
HRESULT mtTransformFMegalineInplace(tagFMEGAPPLINE* mppl, const tagTRANSFORMMATRIX2D* m);
