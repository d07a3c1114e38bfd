// Arrow heads: float poly-polylines in arrow units around an anchor at the
// origin, each with the line inset (times the pen width: how far the line is
// cut back under the head).
#pragma once

#include "kmf/records/points.h"
#include "kmf/export.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/records/styles.h"
#include "win/gdi.h"

enum ArrowOperation : INT {
    ARROW_MIRROR_VERTICAL = 0,   // top to bottom
    ARROW_MIRROR_HORIZONTAL = 1, // left to right
    ARROW_CENTER_VERTICAL = 2,   // vertical centre onto the x axis
    ARROW_CENTER_HORIZONTAL = 3, // horizontal centre onto the y axis
};

inline constexpr int kBuiltInArrowCount = 14;

// n = -1: n becomes the number of built-in heads, null is returned and inset
// is not touched. n = 0 .. 13: a new head (free with Delete) and its inset.
// Any other n gives null with inset 0.
KMF_API tagFMEGAPPLINE* CreateDefaultArrows(int& n, float* inset);
KMF_API void ModifyArrow(tagFMEGAPPLINE* head, tagFRECT target);
KMF_API void ModifyArrow(tagFMEGAPPLINE* head, ArrowOperation operation);
// Centred on the origin, larger side 10 units. An outline without extent (a
// single point, or no points) gives null.
KMF_API tagFMEGAPPLINE* CreateArrowFromMEGAPPLINE(tagMEGAPPLINE* outline);
// Preview: 10 arrow units to half the shorter side of the box, anchor at half
// the box's height, half that side right of its left edge.
KMF_API void DrawArrow(HDC dc, tagRECT& box, tagFMEGAPPLINE* head, tagPenStylePack& pen, int mirror);
