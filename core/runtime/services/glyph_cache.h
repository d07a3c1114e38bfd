// The glyph cache with its clock given, for tests of the eviction order.
#pragma once

#include "win/unknwn.h"

namespace kmf {

using CacheClock = DWORD (*)();
// A new cache (reference count 0) reading last-use ticks from clock
// (GetTickCount when null).
IUnknown* NewGlyphCache(CacheClock clock);
// The lock counts of the cache's slots, summed: 0 when every lock taken was
// given back, below 0 after an unlock without its lock. E_NOINTERFACE for
// an object that is not this cache.
HRESULT GlyphCacheLocks(IUnknown* cache, LONG* locks);

} // namespace kmf
