// Lending a test's own class object to the library's class table: the table
// creates only classes it knows, so a test names KmfFakes.dll for the CLSID
// (KmfSetClassOverride) and the module hands out the lent class object.
// The module stays loaded while something is lent.
#pragma once

#include "kmf/runtime/library.h"
#include "kmf/runtime/library_testing.h"
#include "kmf_fakes.h"
#include "win/module.h"

inline KmfFakeState* KmfFakesStateAt(const char* path)
{
    HMODULE module = GetModuleHandleA(path);
    if (!module) return nullptr;
    auto proc = kvProcAs<KmfFakesStateProc>(GetProcAddress(module, KMF_FAKES_STATE_PROC));
    return proc ? proc() : nullptr;
}

inline bool KmfFakesLend(const char* path, REFCLSID clsid, IClassFactory* factory)
{
    if (!LoadLibraryA(path)) return false;
    KmfFakeState* state = KmfFakesStateAt(path);
    if (!state || state->lentCount >= kKmfFakeMaxLent) return false;
    state->lent[state->lentCount++] = KmfLentClass{clsid, factory};
    return SUCCEEDED(KmfSetClassOverride(clsid, path));
}

inline void KmfFakesReturn(const char* path, REFCLSID clsid)
{
    KmfSetClassOverride(clsid, nullptr);
    KmfFakeState* state = KmfFakesStateAt(path);
    if (!state) return;
    for (int i = 0; i < state->lentCount; ++i)
        if (state->lent[i].clsid == clsid) {
            state->lent[i] = state->lent[--state->lentCount];
            FreeLibrary(GetModuleHandleA(path));
            return;
        }
}
