// Debug output and the kept unhandled-exception filter.
#include "win/kernel.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void WINAPI OutputDebugStringA(LPCSTR lpOutputString)
{
    // The variable is looked up on each call, and its mere presence, even with an empty value,
    // turns output on.
    if (!lpOutputString || !getenv("KAVREN_DEBUG")) return;
    size_t n = std::strlen(lpOutputString);
    bool newline = n > 0 && lpOutputString[n - 1] == '\n';
    std::fprintf(stderr, "%s%s", lpOutputString, newline ? "" : "\n");
}

void WINAPI OutputDebugStringW(LPCWSTR lpOutputString)
{
    // Tested here as well so that the conversion is skipped when output is off.
    if (!lpOutputString || !getenv("KAVREN_DEBUG")) return;
    OutputDebugStringA(kvWideToUtf8(lpOutputString).c_str());
}

BOOL WINAPI IsDebuggerPresent()
{
    return FALSE;
}

namespace {
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> gFilter{nullptr};
}

LPTOP_LEVEL_EXCEPTION_FILTER WINAPI SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER lpTopLevelExceptionFilter)
{
    // The swap is atomic, and the returned previous filter, null at first, lets a caller restore
    // it later.
    return gFilter.exchange(lpTopLevelExceptionFilter);
}
