// The cut of flattened lines under arrow heads, for the outline stroker.
// Library-internal: the exported functions are in kmf/geometry/arrow_heads.h.
#pragma once

#include "kmf/geometry/arrow_heads.h"
#include "kmf/records/polygons.h"
#include "kmf/records/styles.h"

// Shortens the flattened open lines under the pen's heads (scale times each
// inset: the stroke width, or the dash unit for a pen of width 0); lines too
// short for both cuts get the count 0.
void CutLinesForArrows(FPPOLY* lines, tagFMEGAPPLINE* outline, tagPenStylePack* pen, float scale);
