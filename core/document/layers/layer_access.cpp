// KmfIsActiveLayerAccessible: the active layer's shown and lock parameters.
#include "kmf/document/layer_access.h"
#include "kmf/interfaces/document.h"

// Gives 1 when the active layer's visible value is non-zero and its lock value is not 1, otherwise
// 0, or the failure code of the layer call that failed.
int KmfIsActiveLayerAccessible(IMorVirtualLayers* layers)
{
    if (!layers) return E_INVALIDARG;
    int active = 0;
    HRESULT hr = layers->GetActiveLayer(&active);
    if (FAILED(hr)) return hr;
    static const int codes[2] = {LAYERPARAM_VISIBLE, LAYERPARAM_LOCKED};
    LONG_PTR values[2] = {0, 0};
    hr = layers->LayerParams(FALSE, active, codes, values, 2);
    if (FAILED(hr)) return hr;
    return values[0] != 0 && values[1] != 1 ? 1 : 0;
}
