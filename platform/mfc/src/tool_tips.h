// The tips of windows that enabled them (CWnd::EnableToolTips): the message
// loops offer each queued message before translating it.
#pragma once

#include "win/user.h"

namespace kvfx {

// Moves, shows or hides the thread's tip for a mouse or key message.
void filterToolTipMessage(const MSG* msg);

} // namespace kvfx
