// A record sink that lives on its user's frame: the record writers hand it
// their records, it answers IUnknown and counts no references. The walks'
// adapters, the data exchange's transfer sinks and tests derive from it and
// give WriteRecord.
#pragma once

#include "kmf/guids.h"
#include "kmf/interfaces/record_sink.h"

class KmfRecordSinkAdapter : public IMorRecordSink {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown) return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

protected:
    KmfRecordSinkAdapter() = default;
    ~KmfRecordSinkAdapter() = default;
};
