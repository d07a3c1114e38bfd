// The layout of control bars along a frame's sides (bars.cpp).
#pragma once

#include "mfc/bars.h"

#include <vector>

namespace kvfx {

// Lays the visible bars along the sides of rc in order and leaves in rc what is left.
void layoutBars(const std::vector<CControlBar*>& bars, CRect& rc);

} // namespace kvfx
