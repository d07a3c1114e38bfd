// What the window tests of MorvaneRes share: the library as the core's
// language loader finds it, the pinned fonts, and the screenshots folder of
// the build.
#pragma once

#include "win/kernel.h"
#include "win/user.h"

#include <string>

namespace morvres {

// kdrawRes.dll, loaded once for the whole program.
HMODULE Library();

// Saves a window's picture, or an image, as "<name>.png" in the build's
// screenshots folder (KV_SCREENSHOTS overrides it). False when it failed.
bool ScreenshotWindow(HWND window, const std::string& name);
std::string ScreenshotPath(const std::string& name);

// Lets queued paints and posted messages run.
void Drain();

} // namespace morvres
