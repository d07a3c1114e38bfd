// Records placed on a page of a test document through its data-transfer
// part, in a context as an import makes it: the stream's style ids are
// renumbered into the document's. Shared by the tests of the copies and
// exports.
#pragma once

#include <gtest/gtest.h>

#include "data_transfer_part.h"
#include "kmf/interfaces/styles.h"
#include "stream_test_util.h"

#include <vector>

namespace transfer_test {

// The records after a page target record for page; the objects made are
// selected when select is true.
inline void PlaceRecords(IMorDataTransfer* transfer, const std::vector<stream_test::Bytes>& records, int page = 1,
                         bool select = true)
{
    auto* part = kmf::exchange::CDocDataTransfer::From(transfer);
    ASSERT_NE(part, nullptr);
    IMorStyleTable* styles = nullptr;
    ASSERT_EQ(part->StyleTable(&styles), S_OK);
    void* context = nullptr;
    ASSERT_EQ(transfer->CreateTransferContext(part->Processor(), styles, &context, 1, 0, 1, 1), S_OK);
    styles->Release();
    transfer->SetTransferParameter(context, 1, select ? 1 : 0);
    stream_test::Bytes position = stream_test::PageTargetRecord(static_cast<DWORD>(page));
    ASSERT_EQ(transfer->TransferRecord(position.head(), 0, context), S_OK);
    for (const stream_test::Bytes& r : records) {
        stream_test::Bytes copy = r;
        ASSERT_EQ(transfer->TransferRecord(copy.head(), 0, context), S_OK);
    }
    transfer->FreeTransferContext(context);
}

} // namespace transfer_test
