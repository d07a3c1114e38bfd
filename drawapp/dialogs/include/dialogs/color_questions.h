// How the fill editors ask for one colour: the Select Color popup in fill
// mode, the Transparency Level dialog in transparency mode, where every
// colour is a grey of red = green = blue = level x 2.55.
#pragma once

#include "kmf/runtime/color.h"

class CWnd;

// The level (0-100) a grey stands for: red / 2.55, rounded half up.
int LevelOfColor(CColor colour);
// The grey of a level: each component level x 2.55, rounded half up.
CColor GreyOfLevel(int level);

// In transparency mode the level dialog starts at current's level and gives
// its grey; otherwise Select Color gives the RGB picked. FALSE, with result
// unchanged, when the question was cancelled or the no-colour cell picked.
BOOL AskFillColor(CWnd* parent, BOOL transparency, CColor current, CColor* result);
