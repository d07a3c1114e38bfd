// What the draw-context benchmarks paint against: a document that only lends
// its style table, and styles made in it from transport records.
#pragma once

#include <vector>

#include "kmf/interfaces/document.h"
#include "kmf/interfaces/styles.h"
#include "null_interfaces.h"

namespace kvbench {

class StyleTableDocument final : public KmfNullDocument {
public:
    explicit StyleTableDocument(IMorStyleTable* table) : m_table(table) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IUnknown || iid == IID_IMorDocument ? static_cast<IMorDocument*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetStyleTable(IMorStyleTable** out) override
    {
        *out = m_table;
        m_table->AddRef();
        return S_OK;
    }

private:
    IMorStyleTable* m_table;
};

// A style of the class made from the record and published; its id, -1 when
// the table refuses it.
inline LONG MakeStyle(IMorStyleTable* table, REFCLSID clsid, std::vector<DWORD>& record)
{
    LONG id = -1;
    IMorStyle* style = nullptr;
    if (FAILED(table->CreateStyle(clsid, &id, &style))) return -1;
    style->Apply(reinterpret_cast<const tagMORTRANSPORTHEADER*>(record.data()));
    style->Release();
    LONG published = -1;
    table->EditStyle(id, &published, nullptr, FALSE);
    return published;
}

} // namespace kvbench
