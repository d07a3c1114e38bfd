// FILETIME and the Unix clock (time.cpp).
#pragma once

#include "win/kernel.h"

namespace kv {

// FILETIME <-> seconds/nanoseconds since 1970.
FILETIME fileTimeFromUnix(long long seconds, long nanoseconds);
void unixFromFileTime(const FILETIME& ft, long long& seconds, long& nanoseconds);

} // namespace kv
