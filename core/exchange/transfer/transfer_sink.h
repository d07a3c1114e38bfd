// The record writers' sink over a transfer context: every record a
// document walk writes goes through the data transfer's TransferRecord with
// the context it was given. Internal to the data exchange.
#pragma once

#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/record_sink.h"

namespace kmf::exchange {

// Lives on the caller's frame.
class TransferSink final : public IMorRecordSink {
public:
    explicit TransferSink(IMorDataTransfer* transfer) : m_transfer(transfer) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown) return E_NOINTERFACE;
        *out = static_cast<IMorRecordSink*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP WriteRecord(tagMORTRANSPORTHEADER* record, LONG_PTR flags, void* context) override
    {
        return m_transfer->TransferRecord(record, flags, context);
    }

private:
    IMorDataTransfer* m_transfer;
};

} // namespace kmf::exchange
