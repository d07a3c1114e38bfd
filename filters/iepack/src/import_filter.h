// The shape every import filter of the module shares: one object serving
// the filter's description (IMorFilterInfo) and the working filter
// (IMorFilter), keeping the module loaded while it lives; no writing; a
// reading of one page whose context the filter makes when the reading
// begins and that Close deletes. Derived gives the rest of the description
// and two steps:
//   HRESULT Open(tagMorFilterSource* source, FORMATETC* format, Reading** out)
//     reads the source (never null) into a new reading, or fails;
//   HRESULT Send(IMorDataTransfer* transfer, void* transferContext, const RECT* placement, Reading& reading)
//     sends the reading's records.
#pragma once

#include "class_table.h"

#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/filters.h"
#include "kmf/records/object_kinds.h"
#include "win/com_object.h"

namespace iepack {

// The frame section of an object record over an axis-parallel box.
inline tagMOROBJFRAME BoxFrame(LONG left, LONG top, LONG right, LONG bottom)
{
    return tagMOROBJFRAME{right - left, bottom - top, {{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
}

template <class Derived, class Reading>
class ImportFilter
    : public KvComObject<Derived, KvIids<IMorFilter, IID_IMorFilter>, KvIids<IMorFilterInfo, IID_IMorFilterInfo>> {
public:
    STDMETHODIMP GetClassId(CLSID* clsid) override
    {
        if (!clsid) return E_INVALIDARG;
        *clsid = m_clsid;
        return S_OK;
    }

    // ---- writing: not a writer -------------------------------------------------------
    STDMETHODIMP BeginWrite(IMorDataTransfer*, IMorProgress*, tagMorFilterSource*, LONG_PTR, const void*, DWORD* state,
                            void** context) override
    {
        if (state) *state = 0;
        if (context) *context = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP PrepareWrite(void*, DWORD*, void*) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved5(DWORD*, void*) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved6(DWORD*, void*) override { return E_NOTIMPL; }
    STDMETHODIMP GetReceiver(IMorCommandProcessor** receiver, DWORD*, void*) override
    {
        if (receiver) *receiver = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP EndWrite(DWORD*, void*) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved12(DWORD*, void*) override { return E_NOTIMPL; }

    // ---- reading ------------------------------------------------------------------------
    STDMETHODIMP BeginRead(IUnknown*, IMorProgress*, tagMorFilterSource* source, FORMATETC* format, DWORD* state,
                           void** context) override
    {
        if (!state || !context) return E_INVALIDARG;
        *state = 0;
        *context = nullptr;
        if (!source) return E_INVALIDARG;
        Reading* reading = nullptr;
        const HRESULT hr = static_cast<Derived*>(this)->Open(source, format, &reading);
        if (FAILED(hr)) return hr;
        // Where the picture lands: moved onto the area when it would miss it.
        *state = IMPORT_STATE_CENTRE_IF_OFF;
        *context = reading;
        return S_OK;
    }
    STDMETHODIMP ReadDescription(const void*, DWORD*, void* context) override { return context ? S_OK : E_UNEXPECTED; }
    STDMETHODIMP GetPageInfo(int* pageCount, int* multiPage, LONG_PTR, DWORD*, void* context) override
    {
        if (pageCount) *pageCount = 1;
        if (multiPage) *multiPage = 0;
        return context ? S_OK : E_UNEXPECTED;
    }
    STDMETHODIMP SetParameter(int, LONG_PTR, DWORD*, void* context) override { return context ? S_OK : E_UNEXPECTED; }
    STDMETHODIMP Import(IMorDataTransfer* transfer, void* transferContext, const RECT* placement, tagMorImportJob*,
                        const int*, DWORD*, void* context) override
    {
        auto* reading = static_cast<Reading*>(context);
        if (!transfer || !reading) return E_INVALIDARG;
        return static_cast<Derived*>(this)->Send(transfer, transferContext, placement, *reading);
    }
    STDMETHODIMP Close(DWORD*, void* context) override
    {
        delete static_cast<Reading*>(context);
        return S_OK;
    }

protected:
    explicit ImportFilter(const CLSID& clsid) : m_clsid(clsid) { ModuleLock(true); }
    ~ImportFilter() override { ModuleLock(false); }

private:
    const CLSID& m_clsid;
};

} // namespace iepack
