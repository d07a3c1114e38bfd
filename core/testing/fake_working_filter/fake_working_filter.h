// A working filter (IMorFilter) whose every answer the test sets and which
// records what it was asked: on the writing side it keeps the records its
// receiver gets and writes them, end to end, into a stream target or as one
// global block of a chosen format into a data-object target; on the reading
// side it reports a state word and page information and sends the records
// the test gives it. Tests lend its class object to the class table
// (lend_class.h) under the CLSID they register for it.
#pragma once

#include "kmf/interfaces/command_processor.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/filters.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct FakeFilterScript {
    // ---- writing ----
    HRESULT beginWrite = S_OK;
    HRESULT prepareWrite = S_OK;
    HRESULT getReceiver = S_OK;
    HRESULT endWrite = S_OK;
    int receiverFailAt = -1;          // the receiver fails the record of this number
    CLIPFORMAT dataFormat = 0;        // what a data-object target receives
    std::function<void()> afterWrite; // called once the target holds the data

    // ---- reading ----
    HRESULT beginRead = S_OK;
    HRESULT readDescription = S_OK;
    HRESULT import = S_OK; // a failure: answered before sending; a success: after
    DWORD stateWord = 0;
    int pageCount = 1;
    int multiPage = 0;
    std::vector<std::vector<DWORD>> importRecords; // whole records as words

    // ---- what happened ----
    std::vector<std::string> calls;
    std::vector<std::vector<BYTE>> received;
    std::vector<std::pair<int, LONG_PTR>> receiverParameters;
    std::vector<std::pair<int, LONG_PTR>> filterParameters;
    std::vector<tagMorPageSize> pageSizes;
    LONG_PTR beginCount = -1;
    const void* beginData = nullptr;
    void* prepareData = nullptr;
    DWORD sourceKind = 0;
    IUnknown* document = nullptr; // of the last BeginRead, no reference
    bool formatGiven = false;
    FORMATETC format{};
    RECT placement{};
    int scale[2] = {0, 0};
    tagMorImportJob job{};
    HRESULT importSent = S_OK; // the first failure of the records Import sent
    int live = 0;              // filters and receivers alive

    // How often a call of that name was made.
    int Count(const std::string& name) const;
};

// The class object; every filter it makes follows script.
class FakeFilterFactory final : public IClassFactory {
public:
    explicit FakeFilterFactory(FakeFilterScript* script) : m_script(script) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    FakeFilterScript* m_script;
};
