// The glyph cache with its clock given, for tests of the eviction order.
#pragma once

#include "win/unknwn.h"

namespace kmf {

using CacheClock = DWORD (*)();
// A new cache (reference count 0) reading last-use ticks from clock
// (GetTickCount when null).
IUnknown* NewGlyphCache(CacheClock clock);

} // namespace kmf
