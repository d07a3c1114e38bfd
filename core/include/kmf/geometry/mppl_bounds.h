// Bounding rectangles of poly-polylines (with and without a pen), of polygon
// sets and point arrays; the centre of an outline; point-in and point-near
// tests on flattened polygon sets.
#pragma once

#include "kmf/records/points.h"
#include "kmf/export.h"
#include "kmf/records/mega_ppline.h"

struct tagPenStylePack;

// extend 0 starts from the first point (the record must have one); any other
// value extends the rectangle passed in.
KMF_CAPI void GetMPPLineBoundRect(const tagMEGAPPLINE* mppl, tagRECT* rect, int extend);
// Float points, each coordinate rounded half away from zero.
KMF_API void GetFMPPLineBoundRect(const tagFMEGAPPLINE* mppl, tagRECT* rect, int extend);
KMF_API void GetFMPPLineBoundRect(const tagFMEGAPPLINE* mppl, tagFRECT* rect, int extend);
// The points' box, and the box widened by the pen's arrows and a margin of
// the pen width (times the miter value for miter joins). Any of pen, points
// box and pen box may be null.
KMF_CAPI void GetMPPLineBounds(const tagMEGAPPLINE* mppl, const tagPenStylePack* pen, tagRECT* points, tagRECT* penBox);
// The box of the stroked outline; without a pen, of the closed lines only.
KMF_CAPI void GetMPPLineBoundsPerfect(const tagMEGAPPLINE* mppl, tagPenStylePack* pen, tagRECT* rect);
// Centre of the bounding box; (2147483647, 2147483647) for a null or empty
// record. Only index 0 names a record.
KMF_CAPI void GetCentroid(const tagMEGAPPLINE* mppl, tagPOINT* out, int index);
KMF_CAPI void DestroyMegaPPLine(tagMEGAPPLINE* mppl);
