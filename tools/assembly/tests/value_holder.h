// The items of a command group as the application's bars hold them: each
// keeps the value executed on it and answers it back.
#pragma once

#include "kmf/interfaces/ui_manager.h"

#include <map>

namespace kttest {

class ValueHolder : public IMorUIItemHandler {
public:
    std::map<int, LONG_PTR> values;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IUnknown ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP OnItemState(int, int, DWORD) override { return S_OK; }
    STDMETHODIMP OnItemExecute(int, int item, LONG_PTR argument) override
    {
        values[item] = argument;
        return S_OK;
    }
    STDMETHODIMP OnItemQuery(int, int item, LONG_PTR argument) override
    {
        *reinterpret_cast<LONG_PTR*>(argument) = values[item];
        return S_OK;
    }
};

// The application settings group's items, which the core reads as 32-bit
// words.
class SettingsValues : public ValueHolder {
public:
    STDMETHODIMP OnItemQuery(int, int item, LONG_PTR argument) override
    {
        *reinterpret_cast<LONG*>(argument) = static_cast<LONG>(values[item]);
        return S_OK;
    }
};

} // namespace kttest
