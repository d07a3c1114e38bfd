// Whether the user may work on the active layer: the test the tools and the
// bar-code plug-in make before they put anything on it.
#pragma once

#include "kmf/export.h"
#include "win/unknwn.h"

struct IMorVirtualLayers;

KV_EXTERN_C
{
    // Nonzero when the active layer is shown and not locked (a lock value of
    // 1); 0 otherwise, or the first failure of the layer interface.
    KMF_API int KmfIsActiveLayerAccessible(IMorVirtualLayers * layers);
}
