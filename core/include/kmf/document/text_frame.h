// The frame of a text: where an upright layout space lies in the document.
// A text object, a table cell and the text tools describe their frame by a
// placement record; these functions turn it into the layout-to-document
// matrix and its inverse, and fill it from a text object's record.
#pragma once

#include "kmf/export.h"
#include "kmf/records/matrix.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/records/styles.h"
#include "kmf/records/text_placement.h"

// The layout-to-document matrix (scaled, skewed, turned, moved, in that
// order). The three last outputs may be null: whether the frame scales both
// ways alike without skew, that scale (1.0 when not uniform), the rotation.
KMF_CAPI void textPrepareFrameMatrix(const tagTEXTPLACEMENT* placement, tagTRANSFORMMATRIX2D* matrix, int* isUniform,
                                     float* uniformScale, float* rotation);
// Its inverse: 1, or 0 with the output untouched for a singular frame.
KMF_CAPI int textPrepareInvFrameMatrix(const tagTEXTPLACEMENT* placement, tagTRANSFORMMATRIX2D* inverse);
// From a text object's record (kind 58): flags at 68, the path's pack at
// 72, the frame section at 28. Nothing for a null pointer or a record too
// short to hold them.
KMF_CAPI void textPreparePlacement(tagTEXTPLACEMENT* out, const tagMORTRANSPORTHEADER* record);
