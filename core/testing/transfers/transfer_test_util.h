// The data exchange's test bench: a real document with the real
// data-transfer part, and a record receiver that keeps what it is sent.
#pragma once

#include <gtest/gtest.h>

#include "kmf/interfaces/command_processor.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "stream_test_util.h"

#include <functional>
#include <utility>
#include <vector>

namespace transfer_test {

// A receiver of the command processor's shape. It keeps a copy of each
// record, stamps style records with ids from stampStylesFrom on (none when
// -1) and fails the record numbered failAt with E_ACCESSDENIED.
class RecordingReceiver final : public IMorCommandProcessor {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IMorCommandProcessor) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IMorCommandProcessor*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    STDMETHODIMP Execute(tagMORTRANSPORTHEADER* record, DWORD flags, void* context) override;
    STDMETHODIMP CreateContext(void** context, LONG_PTR) override
    {
        ++begun;
        *context = FAILED(beginResult) ? nullptr : &cookie;
        return beginResult;
    }
    STDMETHODIMP FreeContext(void*) override
    {
        ++ended;
        return S_OK;
    }
    STDMETHODIMP SetContextOption(void*, int option, LONG_PTR value) override
    {
        parameters.emplace_back(option, value);
        return S_OK;
    }

    std::vector<DWORD> Kinds() const;

    int refs = 0;
    int begun = 0;
    int ended = 0;
    HRESULT beginResult = S_OK;
    int cookie = 0; // its address is the cookie
    LONG stampStylesFrom = 1000;
    int failAt = -1;
    std::vector<stream_test::Bytes> records;
    std::vector<LONG_PTR> values;
    std::vector<void*> cookies;
    std::vector<std::pair<int, LONG_PTR>> parameters;
    std::function<void(tagMORTRANSPORTHEADER*)> onExecute;

private:
    int m_seen = 0;
};

// Every class installed, the real data-transfer part in every document, and
// one document (doc) with its data transfer (transfer).
class TransferFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    IMorDocument* doc = nullptr;
    IMorDataTransfer* transfer = nullptr;
};

} // namespace transfer_test
