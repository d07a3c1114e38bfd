// The embedding tests' server module: its class, and what the tests read of
// it through its exports.
#pragma once

#include "win/types.h"

namespace kvoletest {

KV_GUID(CLSID_TestShape, 0x6C1D0E20, 0x2F4A, 0x4B8E, 0x9D, 0x11, 0x3A, 0x5E, 0x70, 0x42, 0x19, 0xB7);
// A second class of the module, whose objects read the first's data.
KV_GUID(CLSID_TestSketch, 0x6C1D0E24, 0x2F4A, 0x4B8E, 0x9D, 0x11, 0x3A, 0x5E, 0x70, 0x42, 0x19, 0xB7);
// A class the registry names and no server makes.
KV_GUID(CLSID_TestNowhere, 0x6C1D0E21, 0x2F4A, 0x4B8E, 0x9D, 0x11, 0x3A, 0x5E, 0x70, 0x42, 0x19, 0xB7);

extern int g_serverCommands;
extern HWND g_serverToolBar;

} // namespace kvoletest

// The module's exports besides DllGetClassObject and DllCanUnloadNow.
using KvOleCountFn = int (*)();
using KvOleWindowFn = HWND (*)();
using KvOleRegisterFn = HRESULT (*)();
