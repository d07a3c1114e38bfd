// The record writers' sink over a transfer context: every record a
// document walk writes goes through the data transfer's TransferRecord with
// the context it was given. Internal to the data exchange.
#pragma once

#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/record_sink.h"
#include "kmf/interfaces/record_sink_adapter.h"

namespace kmf::exchange {

// Lives on the caller's frame.
class TransferSink final : public KmfRecordSinkAdapter {
public:
    explicit TransferSink(IMorDataTransfer* transfer) : m_transfer(transfer) {}
    STDMETHODIMP WriteRecord(tagMORTRANSPORTHEADER* record, LONG_PTR flags, void* context) override
    {
        return m_transfer->TransferRecord(record, flags, context);
    }

private:
    IMorDataTransfer* m_transfer;
};

} // namespace kmf::exchange
