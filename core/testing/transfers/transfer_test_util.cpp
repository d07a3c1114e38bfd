/*
 * The receiver logs the records it accepts and can refuse a chosen one, while the fixture installs
 * the services, then makes a document and takes its transfer interface.
 */
#include "transfer_test_util.h"

#include "kmf/exchange/transfer_install.h"
#include "kmf/guids.h"

#include <cstring>

namespace transfer_test {

STDMETHODIMP RecordingReceiver::Execute(tagMORTRANSPORTHEADER* record, DWORD flags, void* context)
{
    // Refused records count too, so failAt is a zero-based call number.
    const int index = m_seen++;
    if (onExecute) onExecute(record);
    if (index == failAt) return E_ACCESSDENIED;
    const DWORD kind = record->dwKind & TRANSPORT_KIND_MASK;
    // The id follows the number of records kept, of whatever kind: from 1000 with two kept, a
    // style gets 1002. It is stamped before the copy, so sender and copy agree.
    if (kind >= STYLEREC_FILL && kind <= STYLEREC_TEXT && stampStylesFrom >= 0)
        record->nRecordId = stampStylesFrom + static_cast<LONG>(records.size());
    stream_test::Bytes copy(record->cbSize);
    std::memcpy(copy.data(), record, record->cbSize);
    records.push_back(std::move(copy));
    values.push_back(static_cast<LONG_PTR>(flags));
    cookies.push_back(context);
    return S_OK;
}

std::vector<DWORD> RecordingReceiver::Kinds() const
{
    std::vector<DWORD> kinds;
    for (const auto& r : records) kinds.push_back(r.kind());
    return kinds;
}

void TransferFixture::SetUp()
{
    stream_test::InstallEverything();
    kmf::InstallDataExchangeServices();
    doc = stream_test::NewDocument(1);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer)), S_OK);
}

void TransferFixture::TearDown()
{
    if (transfer) transfer->Release();
    if (doc) doc->Release();
}

} // namespace transfer_test
