// Lending a test's own class object to the library's class table: the table
// creates only classes it knows, so a test names KmfLendClass.dll for the
// CLSID (KmfSetClassOverride) and the module hands out the lent class
// object. The module links nothing of the library, so tests that link the
// library's objects load no second copy of it. KMF_LEND_CLASS_PATH is the
// module's full path.
#pragma once

#include "kmf/guids.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/library_testing.h"
#include "win/com.h"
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

// A class object whose instances are one object of the test's, living as
// long as the class object.
template <class T>
class KmfMemberFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IUnknown || iid == IID_IClassFactory ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID iid, void** out) override { return object.QueryInterface(iid, out); }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
    T object;
};

#ifdef KMF_LEND_CLASS_PATH
// The library's global UI manager made once, from a lent class object, as
// the test's Manager; null when the library did not take it.
template <class Manager>
Manager* KmfLentGlobalUIManager()
{
    static KmfMemberFactory<Manager> factory;
    static const bool made = [] {
        if (!KmfLendClass(KMF_LEND_CLASS_PATH, CLSID_CUIManager, &factory)) return false;
        IMorUIManager* manager = KmfGetGlobalUIManager(TRUE);
        KmfReturnClass(KMF_LEND_CLASS_PATH, CLSID_CUIManager);
        if (!manager) return false;
        reinterpret_cast<IUnknown*>(manager)->Release();
        return true;
    }();
    return made ? &factory.object : nullptr;
}
#endif
