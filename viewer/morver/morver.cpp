// MorVer.dll: the suite's version text for the About boxes.
#include "win/types.h"

#include <cstdio>

#ifndef KV_SUITE_VERSION
#define KV_SUITE_VERSION "4.0"
#endif

// Fills the buffer with the version and returns 0; 1 when it does not fit.
extern "C" KV_EXPORT int WINAPI KmfGetVersionInfoString(char* buffer, int size)
{
    if (!buffer || size <= 0) return 1;
    const int n = std::snprintf(buffer, size_t(size), "%s", KV_SUITE_VERSION);
    return n >= 0 && n < size ? 0 : 1;
}
