// The two enumerators that hand the filter list out, and the enumeration
// that fills them. Each owns a copy of its items in the task allocator, so it
// outlives later registrations.
#include <new>
#include <vector>

#include "filter_internal.h"
#include "kmf/guids.h"
#include "kmf/interfaces/stream.h"
#include "win/com.h"
#include "win/com_object.h"

namespace {

// The two overload pairs let one template serve both item types: a class id is plain data and owns
// nothing, while an interface pointer carries a reference for as long as an array holds it.
void HoldItem(const CLSID&) {}
void HoldItem(IMorFilterInfo* item)
{
    item->AddRef();
}
void DropItem(const CLSID&) {}
void DropItem(IMorFilterInfo* item)
{
    item->Release();
}

// Objects come from Create alone. While one lives, m_position never exceeds m_count, and m_count
// stays 0 unless the array was allocated and filled.
template <class Interface, class Item, const IID& Iid>
class CFilterEnum final : public KvComObject<CFilterEnum<Interface, Item, Iid>, KvIids<Interface, Iid>> {
public:
    // Null when the object or the allocator is not to be had; an array that
    // cannot be allocated leaves the enumerator empty.
    static CFilterEnum* Create(const Item* items, ULONG count, ULONG position, HRESULT* hr)
    {
        auto* e = new (std::nothrow) CFilterEnum;
        if (!e) {
            *hr = E_OUTOFMEMORY;
            return nullptr;
        }
        // This is the reference the caller receives. The failure path below gives it back with
        // Release.
        e->AddRef();
        if (FAILED(CoGetMalloc(1, &e->m_malloc)) || !e->m_malloc) {
            // Cleared so that the destructor does not release a pointer left by a failed call.
            e->m_malloc = nullptr;
            e->Release();
            *hr = E_OUTOFMEMORY;
            return nullptr;
        }
        if (count > 0) {
            e->m_items = static_cast<Item*>(e->m_malloc->Alloc(sizeof(Item) * count));
            if (e->m_items) {
                for (ULONG i = 0; i < count; ++i) {
                    // Plain assignment into raw memory is enough because both item types, CLSID
                    // and an interface pointer, need no construction.
                    e->m_items[i] = items[i];
                    HoldItem(items[i]);
                }
                e->m_count = count;
                e->m_position = position <= count ? position : count;
            }
        }
        *hr = S_OK;
        return e;
    }

    // A short batch still returns S_OK, so the caller goes by the fetched count. With five items
    // and the position at 3, asking for four gives two, and the next call returns S_FALSE.
    STDMETHODIMP Next(ULONG count, Item* items, ULONG* fetched) override
    {
        // The count is cleared even for an enumerator without items, so a
        // caller never reads a stale one.
        if (fetched) *fetched = 0;
        if (!m_items) return S_FALSE;
        // Without a place for the count, the caller could not tell how many items came, so only a
        // request for exactly one may omit it.
        if (!fetched && count != 1) return E_POINTER;
        if (!items || m_position >= m_count) return S_FALSE;
        ULONG n = 0;
        for (; n < count && m_position < m_count; ++n, ++m_position) {
            items[n] = m_items[m_position];
            // The caller gets a reference of its own, apart from the one the array keeps, and must
            // release it.
            HoldItem(items[n]);
        }
        if (fetched) *fetched = n;
        return S_OK;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        // All or nothing: with five items at position 3, Skip(2) moves to the end, while Skip(3)
        // returns S_FALSE and leaves the position at 3. The subtraction cannot wrap, since the
        // position never exceeds the count.
        if (count > m_count - m_position) return S_FALSE;
        m_position += count;
        return S_OK;
    }
    STDMETHODIMP Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(Interface** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        HRESULT hr = S_OK;
        CFilterEnum* copy = Create(m_items, m_count, m_position, &hr);
        if (!copy) return hr;
        // Create reports success even when the item array could not be allocated, so a copy of a
        // filled enumerator is checked here. A copy of an empty one rightly has no array.
        if (m_count > 0 && !copy->m_items) {
            copy->Release();
            return E_OUTOFMEMORY;
        }
        *out = copy;
        return S_OK;
    }

private:
    CFilterEnum() = default;
    ~CFilterEnum()
    {
        // The order matters: the items' references go first, then the array that holds them, and
        // the allocator last because it frees the array.
        if (m_items) {
            for (ULONG i = 0; i < m_count; ++i) DropItem(m_items[i]);
            m_malloc->Free(m_items);
        }
        if (m_malloc) m_malloc->Release();
    }
    friend class KvComObject<CFilterEnum<Interface, Item, Iid>, KvIids<Interface, Iid>>;

    IMalloc* m_malloc = nullptr;
    Item* m_items = nullptr;
    ULONG m_position = 0;
    ULONG m_count = 0;
};

using CClsidEnum = CFilterEnum<IEnumMorFilter, CLSID, IID_IEnumMorFilter>;
using CObjectEnum = CFilterEnum<IEnumMorFilterObject, IMorFilterInfo*, IID_IEnumMorFilterObject>;

// clang-format off
BOOL TakesImport(DWORD c, DWORD) { return (c & KMF_FILTER_IMPORT) != 0; }
BOOL TakesExport(DWORD c, DWORD) { return (c & KMF_FILTER_EXPORT) != 0; }
BOOL TakesReadData(DWORD c, DWORD) { return (c & KMF_FILTER_READ_DATA) != 0; }
// The second argument is the record's own bits, set at registration, not the filter's
// capabilities. Writing data and being native are read from there.
BOOL TakesWriteData(DWORD, DWORD l) { return (l & KMF_FILTER_LOCAL_WRITES_DATA) != 0; }
BOOL TakesOpen(DWORD c, DWORD) { return (c & KMF_FILTER_OPEN) != 0; }
BOOL TakesSave(DWORD c, DWORD) { return (c & KMF_FILTER_SAVE) != 0; }
BOOL TakesNative(DWORD, DWORD l) { return (l & KMF_FILTER_LOCAL_NATIVE) != 0; }
// clang-format on

} // namespace

HRESULT kmf::EnumFiltersWhere(FilterPredicate predicate, tagMorFilterSource* source, IEnumMorFilter** clsids,
                              IEnumMorFilterObject** objects)
{
    if (clsids) *clsids = nullptr;
    if (objects) *objects = nullptr;
    // Both lists are filled in the same pass, so the same index means the same filter in each. The
    // pointers here are borrowed; the object enumerator takes its own references.
    std::vector<CLSID> ids;
    std::vector<IMorFilterInfo*> filters;
    // Stays null for any other kind of source, which then needs no remembering and restoring
    // around the tests.
    IMorStream* stream = source && source->kind == KMF_SOURCE_STREAM ? static_cast<IMorStream*>(source->data) : nullptr;
    for (const tagMorFilterEntry* e = FilterListHead(); e; e = e->next) {
        bool passes = !predicate || predicate(e->capabilities, e->localBits);
        if (source) {
            // Every filter sees the stream where the caller left it.
            const bool remembered = stream && SUCCEEDED(stream->GetInfo(4));
            const LONG refused = e->filter->TestSource(source);
            if (remembered) stream->GetInfo(5);
            passes = passes && refused == 0;
        }
        if (!passes) continue;
        // A filter that cannot name its class could not be created.
        CLSID id{};
        if (FAILED(e->filter->GetClassId(&id))) continue;
        ids.push_back(id);
        filters.push_back(e->filter);
    }

    HRESULT hr = S_OK;
    CClsidEnum* idEnum = nullptr;
    if (clsids) {
        idEnum = CClsidEnum::Create(ids.data(), static_cast<ULONG>(ids.size()), 0, &hr);
        if (!idEnum) return hr;
    }
    if (objects) {
        CObjectEnum* objectEnum = CObjectEnum::Create(filters.data(), static_cast<ULONG>(filters.size()), 0, &hr);
        if (!objectEnum) {
            // The caller's pointer has not been set yet, so this reference would otherwise leak.
            // Both outputs stay null on failure.
            if (idEnum) idEnum->Release();
            return hr;
        }
        *objects = objectEnum;
    }
    if (clsids) *clsids = idEnum;
    return S_OK;
}

HRESULT ieEnumFilters(unsigned type, tagMorFilterSource* source, IEnumMorFilter** clsids,
                      IEnumMorFilterObject** objects)
{
    static const kmf::FilterPredicate kByType[] = {&TakesImport, &TakesExport, &TakesReadData, &TakesWriteData,
                                                   &TakesOpen,   &TakesSave,   &TakesNative};
    // Types 2 to 8 select entries 0 to 6, so type 5 gives TakesWriteData. Any other type leaves
    // the predicate null, which takes every record.
    const kmf::FilterPredicate predicate = type >= 2 && type <= 8 ? kByType[type - 2] : nullptr;
    return kmf::EnumFiltersWhere(predicate, source, clsids, objects);
}
