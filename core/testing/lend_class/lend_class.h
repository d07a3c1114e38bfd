// Lending a test's own class object to the library's class table: the table
// creates only classes it knows, so a test names KmfLendClass.dll for the
// CLSID (KmfSetClassOverride) and the module hands out the lent class
// object. The module links nothing of the library, so tests that link the
// library's objects load no second copy of it. KMF_LEND_CLASS_PATH is the
// module's full path.
#pragma once

#include "kmf/runtime/library.h"
#include "win/module.h"

constexpr int kKmfLendMax = 16;

struct KmfLentFactory {
    CLSID clsid;
    IClassFactory* factory; // the test's; no reference
};

struct KmfLendTable {
    int count;
    KmfLentFactory lent[kKmfLendMax];
};

using KmfLendTableProc = KmfLendTable* (*)();
#define KMF_LEND_TABLE_PROC "KmfLendClassTable"

inline KmfLendTable* KmfLendTableAt(const char* path)
{
    HMODULE module = GetModuleHandleA(path);
    if (!module) return nullptr;
    auto proc = kvGetProc<KmfLendTableProc>(module, KMF_LEND_TABLE_PROC);
    return proc ? proc() : nullptr;
}

// The class table creates clsid through factory until KmfReturnClass.
inline bool KmfLendClass(const char* path, REFCLSID clsid, IClassFactory* factory)
{
    if (!LoadLibraryA(path)) return false;
    KmfLendTable* table = KmfLendTableAt(path);
    if (!table || table->count >= kKmfLendMax) return false;
    table->lent[table->count++] = KmfLentFactory{clsid, factory};
    return SUCCEEDED(KmfSetClassOverride(clsid, path));
}

inline void KmfReturnClass(const char* path, REFCLSID clsid)
{
    KmfSetClassOverride(clsid, nullptr);
    KmfLendTable* table = KmfLendTableAt(path);
    if (!table) return;
    for (int i = 0; i < table->count; ++i)
        if (table->lent[i].clsid == clsid) {
            table->lent[i] = table->lent[--table->count];
            FreeLibrary(GetModuleHandleA(path));
            return;
        }
}
