// The test program links the tool bases as a module does and supplies the
// hooks itself.
#include "test_hooks.h"

#include "ktools/module_hooks.h"
#include "win/interlocked.h"

namespace {
LONG g_liveObjects = 0;
int g_entries = 0;
int g_openEntries = 0;
} // namespace

namespace ktools {
void CountModuleObject(bool up)
{
    if (up)
        InterlockedIncrement(&g_liveObjects);
    else
        InterlockedDecrement(&g_liveObjects);
}
void* EnterModule()
{
    ++g_entries;
    ++g_openEntries;
    return &g_openEntries;
}
void LeaveModule(void* token)
{
    --*static_cast<int*>(token);
}
} // namespace ktools

namespace tooltest {
int LiveObjects()
{
    return g_liveObjects;
}
int Entries()
{
    return g_entries;
}
int OpenEntries()
{
    return g_openEntries;
}
} // namespace tooltest
