// A module for the loader tests: counts how often it was loaded and unloaded.
#include "win/kernel.h"

namespace {
int gValue = 42;
}

extern "C" KV_EXPORT int KvTestModValue()
{
    return gValue;
}
extern "C" KV_EXPORT void KvTestModSet(int v)
{
    gValue = v;
}
// Not exported: GetProcAddress must not find it.
extern "C" int KvTestModHidden()
{
    return 7;
}
// Uses the kernel, so the kernel's own exports are reachable through this
// module's dependencies (GetProcAddress must not hand them out).
extern "C" KV_EXPORT DWORD KvTestModLastError()
{
    return GetLastError();
}
