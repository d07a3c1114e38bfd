// KmfLendClass.dll: hands the class table the class objects tests lend it.
#include "lend_class.h"

namespace {
KmfLendTable g_table{};
} // namespace

KV_EXTERN_C KV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    for (int i = 0; i < g_table.count; ++i)
        if (g_table.lent[i].clsid == clsid && g_table.lent[i].factory)
            return g_table.lent[i].factory->QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

// The lending test keeps the module loaded while something is lent.
KV_EXTERN_C KV_EXPORT HRESULT DllCanUnloadNow()
{
    return g_table.count == 0 ? S_OK : S_FALSE;
}

KV_EXTERN_C KV_EXPORT KmfLendTable* KmfLendClassTable()
{
    return &g_table;
}
