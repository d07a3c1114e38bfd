// Where imported objects go: the fitting, overlap and centring rules of an
// import's placement, apart from the document so that they can be tested
// on their own. Internal to the data exchange.
#pragma once

#include "win/types.h"

namespace kmf::exchange {

// bounds scaled, keeping their proportions, so that their longer side is
// half of the area's shorter side, starting at the placement's top left.
// Empty bounds give an empty rectangle at that point.
RECT FitIntoArea(const RECT& bounds, const RECT& area, POINT start);
// Both ranges of the rectangles overlap, ends included (one shared edge
// counts).
bool OverlapsArea(const RECT& bounds, const RECT& area);
// The move that puts the centre of bounds on the centre of area.
POINT CentreOffset(const RECT& bounds, const RECT& area);

} // namespace kmf::exchange
