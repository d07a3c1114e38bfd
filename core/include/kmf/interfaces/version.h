// IMorVersionInfo: the version object of the version library (MorVer.dll,
// CLSID_MorVersion), which the About boxes ask for the suite's version.
#pragma once

#include "win/unknwn.h"

// The interface id the About box asks the version object for.
KV_GUID(IID_IMorVersionInfo, 0x7C0FE426, 0x1733, 0x11D2, 0x9F, 0xD6, 0x00, 0x00, 0x44, 0x05, 0x0E, 0x60);

struct IMorVersionInfo : IUnknown {
    STDMETHOD(GetVersion)(int* major, int* minor) PURE;
    // The build text, terminated; E_INVALIDARG for no buffer, S_FALSE when it was cut.
    STDMETHOD(GetBuild)(char* buffer, int size) PURE;
};
