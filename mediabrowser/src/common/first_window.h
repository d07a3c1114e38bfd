// The main window's first layout, before the person has left one.
#pragma once

#include "common/browser_state.h"

namespace kme {

// Settings of a first start on a screen whose work area is given: a window
// that shows the tree's names, the table and a row of thumbnails (not more
// than the screen), centred, with a tree column wide enough for names.
void FirstWindowLayout(BrowserSettings& settings, const RECT& workArea);

} // namespace kme
