// A filter description whose answers the test sets, and which records what
// it was asked.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kmf/interfaces/filters.h"

class FakeFilterInfo final : public IMorFilterInfo {
public:
    // Made with one reference, which the test releases.
    static FakeFilterInfo* Make(const char* name, DWORD capabilities, DWORD kind = 0, const char* extensions = "");

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP_(DWORD) GetKind() override { return kind; }
    STDMETHODIMP_(DWORD) GetCapabilities() override { return capabilities; }
    STDMETHODIMP_(const char*) GetName() override { return name.c_str(); }
    STDMETHODIMP_(const char*) GetExtensions(DWORD) override { return extensions.c_str(); }
    STDMETHODIMP_(const char*) GetDialogFilter(int dialogKind) override;
    STDMETHODIMP_(LONG) TestSource(tagMorFilterSource* source) override;
    STDMETHODIMP GetClassId(CLSID* clsid) override;
    STDMETHODIMP_(ULONG) GetDataObjectFormats(tagMorFormatDescriptor* array, ULONG capacity) override;
    STDMETHODIMP_(LONG) TestFormat(FORMATETC* format) override;

    // The class reported: Data1 is the id given, or a failure to report.
    void SetClass(unsigned long id) { clsid.Data1 = id; }

    ULONG refs = 1;
    DWORD kind = 0;
    DWORD capabilities = 0;
    std::string name;
    std::string extensions;
    // Null: no text for the dialog kind.
    const char* dialogText = nullptr;
    int lastDialogKind = -1;
    CLSID clsid{};
    HRESULT classResult = S_OK;
    // Decides each content test; unset accepts everything.
    std::function<LONG(tagMorFilterSource*)> test;
    std::vector<DWORD> testedKinds;
    // How many formats it offers; the capacities it was offered.
    ULONG formats = 0;
    CLIPFORMAT firstFormat = 0;
    std::vector<ULONG> offered;
    // Claims this many more entries than it filled (a faulty filter).
    ULONG overclaim = 0;
    CLIPFORMAT readsFormat = 0;
    bool* destroyed = nullptr;
};

// Releases every fake on scope exit and empties the filter list first.
struct FilterListGuard {
    ~FilterListGuard();
    std::vector<FakeFilterInfo*> fakes;
    FakeFilterInfo* Add(FakeFilterInfo* fake);
    // Made and registered; the guard keeps the test's reference.
    FakeFilterInfo* Register(const char* name, DWORD capabilities, DWORD kind = 0, const char* extensions = "");
};
