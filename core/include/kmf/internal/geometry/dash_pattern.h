// Building a dash pattern from run lengths.
// Library-internal: the exported functions are in kmf/geometry/dash_pattern.h.
#pragma once

#include "kmf/geometry/dash_pattern.h"

// Builds the pattern from run lengths in units of unit (0: 254), each run at
// least one bit; a pattern cut within its first two runs becomes solid.
tagMORPENSTYLEDATA* CreatePatternFromRuns(tagMORPENSTYLEDATA* pen, const int* lengths, int count, int unit);
