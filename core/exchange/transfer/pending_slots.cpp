// Slots built by the next steps of the data exchange.
#include "data_transfer_part.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace kmf::exchange {

STDMETHODIMP CDocDataTransfer::Export(const char*, int, BOOL, HWND, const int*, const LONG_PTR*, int) { return E_NOTIMPL; }
STDMETHODIMP CDocDataTransfer::Save(const char*, BOOL, const int*, const LONG_PTR*, int) { return E_NOTIMPL; }

} // namespace kmf::exchange
