// Programs started by the framework (doc.cpp).
#pragma once

#include "win/types.h"

#include <string>
#include <vector>

namespace kvfx {

// Starts a program by argv (no shell) and waits for it; TRUE when it ran
// and succeeded. Tests replace it (kvSetSpawnHook).
BOOL spawnProgram(const std::vector<std::string>& argv);

} // namespace kvfx
