// Items of the application's command bars as the tests hand them to a UI
// manager: they keep the values executed on them and answer them back.
#pragma once

#include "kmf/interfaces/ui_manager.h"

#include <map>

namespace kmftest {

class ItemValues : public IMorUIItemHandler {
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
class SettingsValues : public ItemValues {
public:
    STDMETHODIMP OnItemQuery(int, int item, LONG_PTR argument) override
    {
        *reinterpret_cast<LONG*>(argument) = static_cast<LONG>(values[item]);
        return S_OK;
    }
};

} // namespace kmftest
