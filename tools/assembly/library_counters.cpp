// The tools library's two counters: live objects (every tool and class
// factory; the add-in does not count) and LockServer locks.
#include "class_objects.h"
#include "ktools/module_hooks.h"
#include "win/interlocked.h"

namespace {
LONG g_objects = 0;
LONG g_locks = 0;
} // namespace

namespace ktools {

void CountModuleObject(bool up)
{
    if (up)
        InterlockedIncrement(&g_objects);
    else
        InterlockedDecrement(&g_objects);
}

// The library has no module state of its own to make current.
void* EnterModule()
{
    return nullptr;
}
void LeaveModule(void*) {}

void CountLibraryLock(bool up)
{
    if (up)
        InterlockedIncrement(&g_locks);
    else
        InterlockedDecrement(&g_locks);
}

HRESULT CanUnloadToolLibrary()
{
    return InterlockedCompareExchange(&g_objects, 0, 0) == 0 && InterlockedCompareExchange(&g_locks, 0, 0) == 0
               ? S_OK
               : S_FALSE;
}

} // namespace ktools
