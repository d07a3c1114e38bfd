// The layout of control bars along a frame's sides (bars.cpp) and the
// inverted rectangle of a drag (dock_context.cpp).
#pragma once

#include "mfc/bars.h"

#include <vector>

namespace kvfx {

// The control bars among a window's children with ids first..last, in child order.
std::vector<CControlBar*> barsOf(HWND parent, UINT first, UINT last);

// Lays the visible bars along the sides of rc in order (pending delayed shows
// and hides applied) and leaves in rc what is left. The bars move through
// hdwp; with none the layout is only asked for its size.
void layoutBars(const std::vector<CControlBar*>& bars, CRect& rc, HDWP hdwp);

// Inverts the frame of a screen rectangle, thickness pixels wide, on every
// visible window of this thread it crosses (each keeps its own pixels).
void invertScreenFrame(const CRect& rect, int thickness);

} // namespace kvfx
