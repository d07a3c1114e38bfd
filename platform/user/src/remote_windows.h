// Remote window handles inside the window layer (see win/user_remote.h).
#pragma once

#include "win/user.h"

namespace kvuser {

bool isRemote(HWND window);
LRESULT remoteSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL remotePost(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL remoteAlive(HWND window);
// A message posted to HWND_BROADCAST: a broadcast of the suite goes to the
// other instances too.
void broadcastToPeers(UINT message);

} // namespace kvuser
