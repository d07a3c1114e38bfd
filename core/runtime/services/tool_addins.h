// The tool add-in loader, with the services it uses given so that tests can
// drive it with their own class creation and plug-in folder.
#pragma once

#include "kmf/interfaces/tool_addin.h"
#include "kmf/interfaces/notification.h"
#include "kmf/internal/runtime/tool_addins.h"
#include "kmf/runtime/tool_addins.h"

namespace kmf {

struct AddInRow {
    const CLSID* clsid; // null ends the table
    int enabled;
    int onlyWithApp;
};

struct AddInEnv {
    // KmfCreateInstance(clsid, null, in-process, IMorToolAddIn).
    HRESULT (*create)(REFCLSID clsid, IMorToolAddIn** out);
    HRESULT (*registerPlugin)(const CLSID* clsids, DWORD count, const char* path);
    BOOL (*appRunning)();
    // The notification service and the shortcut table with a reference, or null.
    IMorNotificationService* (*service)();
    IUnknown* (*shortcuts)();
    const AddInRow* builtIns;
    // KmfLoadLibrary and KmfFreeLibrary.
    HMODULE (*load)(const char* path);
    BOOL (*free)(HMODULE module);
    // The folder searched for *.ktp, ending in '/'; null: the core's own folder.
    const char* folder;
};

// Replaces the loader's services until called again with null.
void SetAddInEnvironment(const AddInEnv* env);

} // namespace kmf
