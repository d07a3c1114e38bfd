// The IUnknown part of the tools that tests lend a host: objects of the
// test's own lifetime, so the counts are fixed.
#pragma once

#include "kmf/guids.h"
#include "kmf/interfaces/tool_host.h"

namespace kttest {

class StaticTool : public IMorTool {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = (iid == IID_IUnknown || iid == IID_IMorTool) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

} // namespace kttest
