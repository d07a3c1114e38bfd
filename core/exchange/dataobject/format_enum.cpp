// The data object's format enumerator: a copy of the formats in the task
// allocator's memory, walked by an index.
#include "kmf/internal/exchange/data_object.h"

#include "win/com.h"
#include "win/com_object.h"

#include <cstring>
#include <new>

namespace kmf::exchange {

namespace {

// Lists a fixed set of formats to a caller in order, through an index that Next and Skip advance
// and Reset sets back to zero. Make copies the caller's array, so the enumerator lives on
// independently of it, and the destructor frees that copy. Clone goes through Make too, so two
// enumerators share neither array nor index.
class CFormatEtcEnum final : public KvComObject<CFormatEtcEnum, KvIids<IEnumFORMATETC, IID_IEnumFORMATETC>> {
public:
    // The array from the task allocator; null for an empty set.
    static CFormatEtcEnum* Make(const FORMATETC* formats, ULONG count, ULONG index)
    {
        FORMATETC* copy = nullptr;
        if (count) {
            copy = static_cast<FORMATETC*>(CoTaskMemAlloc(sizeof(FORMATETC) * count));
            if (!copy) return nullptr;
            std::memcpy(copy, formats, sizeof(FORMATETC) * count);
        }
        auto* made = new (std::nothrow) CFormatEtcEnum(copy, count, index);
        // The constructor takes over the array; only when no object was made is it still to be
        // freed here.
        if (!made) CoTaskMemFree(copy);
        return made;
    }

    STDMETHODIMP Next(ULONG count, FORMATETC* formats, ULONG* fetched) override
    {
        // Cleared first, so every early return below reports zero formats.
        if (fetched) *fetched = 0;
        if (!m_formats) return S_FALSE;
        // Without a count to fill, the caller could not tell how many of several formats arrived.
        if (!fetched && count != 1) return E_POINTER;
        if (!formats || m_index >= m_count) return S_FALSE;
        ULONG n = 0;
        while (n < count && m_index < m_count) formats[n++] = m_formats[m_index++];
        if (fetched) *fetched = n;
        return S_OK;
    }

    // Reaching the end is not a skip: the index stays.
    STDMETHODIMP Skip(ULONG count) override
    {
        // Added in 64 bits: with index 1, a count of 0xFFFFFFFF would wrap to 0 in 32 bits and
        // pass as a valid skip.
        if (static_cast<unsigned long long>(m_index) + count >= m_count) return S_FALSE;
        m_index += count;
        return S_OK;
    }

    STDMETHODIMP Reset() override
    {
        m_index = 0;
        return S_OK;
    }

    STDMETHODIMP Clone(IEnumFORMATETC** out) override
    {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        // The current index goes along, so the clone continues where this one stands.
        CFormatEtcEnum* copy = Make(m_formats, m_count, m_index);
        if (!copy) return E_OUTOFMEMORY;
        copy->AddRef();
        *out = copy;
        return S_OK;
    }

private:
    CFormatEtcEnum(FORMATETC* formats, ULONG count, ULONG index) : m_formats(formats), m_count(count), m_index(index) {}
    ~CFormatEtcEnum() { CoTaskMemFree(m_formats); }

    FORMATETC* m_formats;
    ULONG m_count;
    ULONG m_index;
};

} // namespace

HRESULT CreateFormatEnumerator(const FORMATETC* formats, ULONG count, IEnumFORMATETC** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    CFormatEtcEnum* made = CFormatEtcEnum::Make(formats, count, 0);
    if (!made) return E_OUTOFMEMORY;
    made->AddRef();
    *out = made;
    return S_OK;
}

} // namespace kmf::exchange
