// Seams of the kernel that only tests use.
#pragma once

#include "win/types.h"

// Shifts GetTickCount by bias milliseconds so that the 2^32 wrap can be
// reached.
KV_EXPORT void kvSetTickCountBias(DWORD bias);

// Makes folder (no trailing slash) the module folder that kvModuleFolder
// answers and bare names are looked up in, so that tests find their modules
// outside the product's folder; null goes back to the folder of the kernel.
KV_EXPORT void kvSetModuleFolderForTesting(const char* folder);
