// The data transfer the import filters' tests hand the filters: it keeps a
// copy of each record it is given and the context it came with, and of each
// bitmap style's picture (as the style list takes a copy), and answers the
// style's id as the document would.
#pragma once

#include "kbl32c.h"
#include "kmf/interfaces/data_transfer_adapter.h"
#include "kmf/records/styles.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace iepack_test {

class RecordingTransfer final : public KmfDataTransferAdapter {
public:
    struct Received {
        std::vector<uint8_t> bytes;
        int width = 0, height = 0; // of the picture a bitmap style names
        COLORREF corner = 0;       // its top-left pixel
        template <class T>
        T as() const
        {
            T t{};
            std::memcpy(&t, bytes.data(), std::min(sizeof t, bytes.size()));
            return t;
        }
    };
    std::vector<Received> records;
    std::vector<void*> contexts;
    LONG nextStyleId = 7;
    HRESULT answer = S_OK;

    STDMETHODIMP TransferRecord(void* record, LONG_PTR, void* context) override
    {
        auto* head = static_cast<tagMORTRANSPORTHEADER*>(record);
        Received r;
        r.bytes.assign(static_cast<uint8_t*>(record), static_cast<uint8_t*>(record) + head->cbSize);
        if (head->dwKind == STYLEREC_BITMAP && head->dwVersion == BITMAPREC_HANDLE) {
            DWORD handle = 0;
            std::memcpy(&handle, static_cast<uint8_t*>(record) + kBitmapRecordHandle, sizeof handle);
            const short image = static_cast<short>(handle & 0xFFFF);
            r.width = KBLWidth(image);
            r.height = KBLHeight(image);
            r.corner = KBLSuckColor(image, 0, 0, 0, 0);
            if (SUCCEEDED(answer)) head->nRecordId = nextStyleId;
        }
        records.push_back(std::move(r));
        contexts.push_back(context);
        return answer;
    }
};

} // namespace iepack_test
