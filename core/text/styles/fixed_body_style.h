// The styles whose data is one record body of a fixed size (shadow, pen):
// made from a description, compared, applied and packed as that body, in
// one place for every such class.
#pragma once

#include "record_check.h"
#include "style_base.h"

#include <cstring>
#include <new>

namespace kmf {

// Derived names its class id and may follow every new body (BodyChanged);
// Record is the body's layout, Kind its record kind and RecordSize the
// record's size without references and name.
template <class Derived, class Record, DWORD Kind, UINT RecordSize>
class CFixedBodyStyle : public CStyleClass<Derived> {
public:
    ~CFixedBodyStyle() override { delete Body(); }

    HRESULT TakeData(const void* data, IMorStyleTable* source) override
    {
        Record copy = *static_cast<const Record*>(data);
        const HRESULT hr = this->AdoptPalettes(Kind, &copy, source);
        if (FAILED(hr)) return hr;
        return Take(copy);
    }

    STDMETHODIMP Compare(IMorStyle* other) override
    {
        HRESULT hr = CStyleBase::Compare(other);
        if (hr != S_OK) return hr;
        const auto* theirs = static_cast<const Record*>(CStyleBase::DataOf(other));
        if (!Body() || !theirs) return E_UNEXPECTED;
        if (Body()->cbSize != theirs->cbSize) return S_FALSE;
        return std::memcmp(Body(), theirs, sizeof(Record)) == 0 ? S_OK : S_FALSE;
    }

    STDMETHODIMP GetCategory(GUID* category) override { return this->WriteCategory(category, STYLECAT_GRAPHIC); }
    STDMETHODIMP_(BOOL) IsMergeable() override { return FALSE; }

    // The style keeps its slots; the record's pairs overwrite the ones they name.
    STDMETHODIMP Apply(const tagMORTRANSPORTHEADER* record) override
    {
        if (!record) return E_INVALIDARG;
        if (RecordKind(record) != Kind) return CStyleBase::Apply(record);
        HRESULT hr = this->CheckOwnRecord(record);
        if (FAILED(hr)) return hr;
        hr = Take(*RecordBody<Record>(record));
        if (FAILED(hr)) return hr;
        hr = this->ApplyReferences(record);
        if (FAILED(hr)) return hr;
        hr = this->ApplyName(record);
        if (FAILED(hr)) return hr;
        return this->Resolve();
    }

    STDMETHODIMP GetPackSize(DWORD kind, UINT* size) override
    {
        return this->FixedPackSize(kind, Kind, Body(), RecordSize, size);
    }

    STDMETHODIMP Pack(DWORD kind, UINT bufferSize, tagMORTRANSPORTHEADER* record) override
    {
        return this->PackFixed(record, bufferSize, kind, Kind, RecordSize, Body(), sizeof(Record));
    }

    STDMETHODIMP GetData(void** data) override
    {
        if (!data) return E_INVALIDARG;
        *data = this->PublishedData();
        return S_OK;
    }

protected:
    Record* Body() const { return static_cast<Record*>(this->m_desc.lpData); }
    // A new body came from a description or a record.
    virtual void BodyChanged() {}

private:
    // A new body in place of the old one, which a reader may still hold.
    HRESULT Take(const Record& body)
    {
        auto* block = new (std::nothrow) Record(body);
        if (!block) return E_OUTOFMEMORY;
        this->PublishData(block, [](void* p) { delete static_cast<Record*>(p); });
        BodyChanged();
        return S_OK;
    }
};

} // namespace kmf
