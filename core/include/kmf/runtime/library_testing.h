// The core library's seams for tests (and the benchmarks that start it over
// stand-ins): no product module calls these, and the class-object table itself
// never names a module outside the suite's module folder.
#pragma once

#include "kmf/export.h"
#include "win/unknwn.h"

KV_EXTERN_C
{
    // Serves clsid from the serving library at libraryPath (a full path, loaded as
    // given) ahead of the class-object table and the plug-in lists, in place of a
    // class whose subsystem is not built or of a row's own library; a null path
    // removes the override. E_INVALIDARG for a path that is not absolute. The
    // overrides outlive KmfDone and KmfInit.
    KMF_API HRESULT KmfSetClassOverride(REFCLSID clsid, const char* libraryPath);
    // While set, KmfThreadInit fails with E_OUTOFMEMORY before it registers the
    // calling thread.
    KMF_API void KmfSetThreadInitFault(BOOL fail);
    // Calls report for every entry of the library's seam tables that still
    // holds its default (a service that no subsystem installed) and every row
    // of the class-object table that nothing serves; the number of calls.
    // The seams are the runtime's neighbour services, the document's
    // neighbours and links, the views' neighbours, the rendering services and
    // the class table.
    KMF_API int KmfReportMissingServices(void (*report)(const char* seam, const char* entry, void* context),
                                         void* context);
    // The lock counts of the stock glyph cache's slots, summed: 0 when every
    // glyph and metrics lock taken was given back, below 0 after an unlock
    // without its lock. CO_E_NOTINITIALIZED when there is no stock cache.
    KMF_API HRESULT KmfGetGlyphCacheLocks(LONG * locks);
}
