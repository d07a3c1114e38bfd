// The module's entry points: the working filter's class object, the filter
// description for the capabilities add-in that registers it at start-up,
// and the unload test.
#include "iekmf40.h"
#include "kmf_file_internal.h"

KV_EXTERN_C KV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return kmf::file::GetFilterClassObject(clsid, iid, out);
}

KV_EXTERN_C KV_EXPORT HRESULT DllCanUnloadNow()
{
    return kmf::file::CanUnload() ? S_OK : S_FALSE;
}

IEKMF_API HRESULT KmfGetFilterInfo(ULONG index, IMorFilterInfo** out)
{
    return kmf::file::GetFilterInfo(index, out);
}
