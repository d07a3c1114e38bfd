// KCTOOLS.dll's exports: the class objects of the tool add-in and the edit
// tools, the unload test, the registration entries that nothing needs, the
// point on a line, and the empty function by which the drawing application
// links the library.
#include "kctools_rounding.h"
#include "kctools_rows.h"
#include "class_objects.h"
#include "win/types.h"

KV_EXTERN_C KV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return ktools::GetToolClassObject(kctools::kClassRows, kctools::kClassRowCount, clsid, iid, out);
}

KV_EXTERN_C KV_EXPORT HRESULT DllCanUnloadNow()
{
    return ktools::CanUnloadToolLibrary();
}

// The classes are found through the core's class-object table, not the
// registry.
KV_EXTERN_C KV_EXPORT HRESULT DllRegisterServer()
{
    return S_OK;
}
KV_EXTERN_C KV_EXPORT HRESULT DllUnregisterServer()
{
    return S_OK;
}

// The core's operation of the same name; the library links with its own
// definitions first (-Bsymbolic), so neither copy replaces the other.
KV_EXTERN_C KV_EXPORT void table2Line(const POINT* a, const POINT* b, const double* t, POINT* out)
{
    if (!a || !b || !t || !out) return;
    out->x = kctools::OffsetRounded(a->x, (double(b->x) - a->x) * *t);
    out->y = kctools::OffsetRounded(a->y, (double(b->y) - a->y) * *t);
}

KV_EXTERN_C KV_EXPORT void KCToolsLinkFunction() {}
