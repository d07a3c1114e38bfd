// The suite's version text, as the programs' About boxes show it: what the
// version library (MorVer.dll) in the program folder says, "----" without it.
#pragma once

#include "mfc/afx.h"
#include "win/module.h"

#include <string>

// programFolder ends with a slash.
inline CString SuiteVersionText(const std::string& programFolder)
{
    CString text = "----";
    HMODULE lib = ::LoadLibraryA((programFolder + "MorVer.dll").c_str());
    if (!lib) return text;
    using Fn = int(WINAPI*)(char*, int);
    if (auto f = kvGetProc<Fn>(lib, "KmfGetVersionInfoString")) {
        char buffer[64] = {};
        if (f(buffer, sizeof buffer) == 0) {
            buffer[63] = 0;
            text = buffer;
        }
    }
    ::FreeLibrary(lib);
    return text;
}
