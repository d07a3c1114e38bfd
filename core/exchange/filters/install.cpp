// The filter list's share of the library: the notification service's filter
// slots and the shut-down of the list.
#include "filter_internal.h"
#include "kmf/internal/runtime/neighbour_services.h"

namespace {

// The service slots pass untyped pointers, so the caller must hand over exactly an IMorFilterInfo
// pointer; a pointer to a derived class converted straight to void need not give the same address.
HRESULT Register(void* filter, void* entry)
{
    return ieRegisterFilter(static_cast<IMorFilterInfo*>(filter), static_cast<tagMorFilterEntry**>(entry));
}

HRESULT NativeClsid(void* clsid, void*)
{
    return ieGetNativeFilterClsid(static_cast<CLSID*>(clsid));
}

HRESULT Enumerate(KmfFilterTest test, tagMorFilterSource* source, void* clsids, void* objects)
{
    return kmf::EnumFiltersWhere(test, source, static_cast<IEnumMorFilter**>(clsids),
                                 static_cast<IEnumMorFilterObject**>(objects));
}

} // namespace

void kmf::InstallFilterServices()
{
    // Zeroed first, so every slot not set below is null.
    KMFNEIGHBOURSERVICES services{};
    services.cbSize = sizeof services;
    // The list's references to its filters are released through this slot.
    services.filterMgrDone = &ieFreeFilters;
    services.filterMgrRegister = &Register;
    services.filterMgrDescribe = &ieGetFilterString;
    services.filterMgrLookup = &NativeClsid;
    services.filterMgrEnumerate = &Enumerate;
    KmfInstallNeighbourServices(&services);
}
