// What every entry into the plug-in holds: its own module state and, for all
// but the version check and the add-in's IUnknown methods, its resource
// library as the resource handle; and the plug-in's two counters, which tell
// the core when the library may be unloaded.
#pragma once

#include "mfc/app.h"
#include "win/unknwn.h"

// The resource library the application object loaded; null when missing.
HINSTANCE BarCodeResources();

// Interlocked: a non-zero argument adds one live object (tool, factory,
// add-in) or one LockServer lock, zero takes one away.
void DllLockModule(BOOL lock);
void DllLockServer(BOOL lock);
// S_OK when no object lives and no lock is held, else S_FALSE.
HRESULT BarCodeCanUnloadNow();

// Switches to the plug-in's module state for a scope (with resources, also
// its resource handle to the plug-in's resource library) and restores both
// when the scope ends.
class CPluginEntry {
public:
    explicit CPluginEntry(bool resources = true);
    ~CPluginEntry();
    CPluginEntry(const CPluginEntry&) = delete;
    CPluginEntry& operator=(const CPluginEntry&) = delete;

private:
    AFX_MAINTAIN_STATE m_state;
    bool m_resources;
    HINSTANCE m_previousResources;
};
