// The outline stroker: flattened lines stroked with a pen style pack as
// filled polygons (wide pens) or one-pixel lines (thin pens), with joins,
// caps, dash patterns, calligraphic nibs and arrow heads; and the two small
// routines the arrow heads need.
#pragma once

#include "kmf/export.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/records/polygons.h"
#include "kmf/records/styles.h"
#include "win/gdi.h"

struct IMorMapper;
struct IMorColorTransform;

// Strokes lines (device units) with the pack's pen. source, when given, holds
// the same lines before flattening: their closed flags decide caps, closing
// joins and arrow heads. A null dc measures instead of drawing: mapper is then
// a RECT* that the stroked points widen (an all-zero rectangle counts as
// empty). The open lines of `lines` may be shortened under arrow heads. The
// pen record must be writable; it is the same after the call.
KMF_API void ParaLine(HDC dc, tagPenStylePack* pack, IMorColorTransform* transform, FPPOLY& lines,
                      tagFMEGAPPLINE* source, IMorMapper* mapper);

// Sum of the distances between consecutive points; 0 for fewer than two.
KMF_CAPI float GetFPolylineLength(const tagFPOINT* points, int count);

// Reorders the lines in place, closed ones first, and sets the two views on
// the same line array (a view without lines has a null line pointer).
KMF_CAPI void SplitClosedAndOpenLines(tagFMEGAPPLINE* lines, tagFMEGAPPLINE* closedPart, tagFMEGAPPLINE* openPart);
