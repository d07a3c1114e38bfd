// The plug-in's entry guard and counters, and the hooks through which the
// tool bases compiled into the plug-in count their objects and enter it.
#include "plugin_entry.h"

#include "ktools/module_hooks.h"
#include "win/interlocked.h"

#include <new>

namespace {
LONG g_objects = 0;
LONG g_locks = 0;
} // namespace

void DllLockModule(BOOL lock)
{
    if (lock)
        InterlockedIncrement(&g_objects);
    else
        InterlockedDecrement(&g_objects);
}

void DllLockServer(BOOL lock)
{
    if (lock)
        InterlockedIncrement(&g_locks);
    else
        InterlockedDecrement(&g_locks);
}

HRESULT BarCodeCanUnloadNow()
{
    return InterlockedCompareExchange(&g_objects, 0, 0) == 0 && InterlockedCompareExchange(&g_locks, 0, 0) == 0
               ? S_OK
               : S_FALSE;
}

CPluginEntry::CPluginEntry(bool resources)
    : m_state(AfxGetStaticModuleState()), m_resources(resources), m_previousResources(nullptr)
{
    if (!m_resources) return;
    AFX_MODULE_STATE* state = AfxGetStaticModuleState();
    m_previousResources = state->m_hCurrentResourceHandle;
    if (HINSTANCE own = BarCodeResources()) state->m_hCurrentResourceHandle = own;
}

CPluginEntry::~CPluginEntry()
{
    if (m_resources) AfxGetStaticModuleState()->m_hCurrentResourceHandle = m_previousResources;
}

namespace ktools {

void CountModuleObject(bool up)
{
    DllLockModule(up ? TRUE : FALSE);
}

// A tool's methods are COM methods of the plug-in: its state and its
// resources for the length of each call.
void* EnterModule()
{
    return new (std::nothrow) CPluginEntry(true);
}

void LeaveModule(void* token)
{
    delete static_cast<CPluginEntry*>(token);
}

} // namespace ktools
