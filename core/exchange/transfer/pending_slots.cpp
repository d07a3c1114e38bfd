// Slots built by the next steps of the data exchange.
#include "data_transfer_part.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace kmf::exchange {

STDMETHODIMP CDocDataTransfer::OpenImportFile(const void*, const char*, IUnknown*, tagMorImportJob*, DWORD) { return E_NOTIMPL; }
STDMETHODIMP CDocDataTransfer::OpenImportDataObject(const void*, IDataObject*, IUnknown*, tagMorImportJob*, FORMATETC*) { return E_NOTIMPL; }
STDMETHODIMP CDocDataTransfer::RunImport(tagMorImportJob*, IUnknown*, IMorView*, const int*, const LONG_PTR*, int) { return E_NOTIMPL; }
STDMETHODIMP CDocDataTransfer::CloseImport(tagMorImportJob*) { return E_NOTIMPL; }
STDMETHODIMP CDocDataTransfer::CanPaste(IDataObject*) { return E_NOTIMPL; }
STDMETHODIMP CDocDataTransfer::Paste(IMorView*, IDataObject*, const POINT*, FORMATETC*, const tagMorClipboardOptions*) { return E_NOTIMPL; }
STDMETHODIMP CDocDataTransfer::ImportIntoRect(const void*, const char*, IUnknown*, void*, const RECT*, const tagMorImportJob*) { return E_NOTIMPL; }
STDMETHODIMP CDocDataTransfer::Export(const char*, int, BOOL, HWND, const int*, const LONG_PTR*, int) { return E_NOTIMPL; }
STDMETHODIMP CDocDataTransfer::InsertFile(IMorView*, const char*, const POINT*, LONG_PTR) { return E_NOTIMPL; }
STDMETHODIMP CDocDataTransfer::Save(const char*, BOOL, const int*, const LONG_PTR*, int) { return E_NOTIMPL; }
HRESULT CDocDataTransfer::ImportJob(tagMorImportJob*, void*, IMorView*, const int*, const LONG_PTR*, int) { return E_NOTIMPL; }

} // namespace kmf::exchange
