// The bridge between this process's clipboard and the desktop's
// (clipboard_desktop.cpp).
#pragma once

#include "win/user.h"

#include <mutex>
#include <vector>

namespace kvuser::clip {

// The data of format in what this process set, rendered or made from a
// format that stands in for it; the lock may be given up while the owner renders.
HANDLE ownDataLocked(std::unique_lock<std::mutex>& lk, UINT f, int depth = 0);
// Hands what this process set to the desktop's clipboard (GUI thread).
void publish();
// A new handle of format f from the desktop's clipboard.
HANDLE importDesktop(UINT f);
// The formats there are now: what this process set, or what the desktop offers.
std::vector<UINT> currentFormats();

} // namespace kvuser::clip
