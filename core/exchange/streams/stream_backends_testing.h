// The test seam of the stream back ends: the memory operations replaced, so
// that tests can make growth fail. No product code calls it.
#pragma once

#include "stream_backends.h"

// Null puts the real operations back.
void SetStreamMemoryForTesting(const StreamMemoryOps* ops);
