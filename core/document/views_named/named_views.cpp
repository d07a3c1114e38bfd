// The named views of a document: an ordered list of page, zoom state and
// name, applied to views and carried in the record stream as kind-38
// records.
#include "kmf/internal/document/link_installers.h"

#include "kmf/interfaces/named_views.h"

#include "doc_links.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/record_sink.h"
#include "kmf/interfaces/view.h"
#include "win/com_object.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kmf::views {

namespace {

// A node of a doubly linked list. It carries no position of its own: a position is the count of
// steps from the first entry, so inserting or removing an entry renumbers the ones behind it.
struct Entry {
    tagMORZOOMSTATE zoom;
    LONG page;
    BSTR name; // owned; may be null
    Entry* prev;
    Entry* next;
};

// A copy that tells a failed copy (false) from a null name (true, null).
bool CopyName(BSTR name, BSTR* out)
{
    *out = nullptr;
    if (!name) return true;
    *out = SysAllocStringLen(name, SysStringLen(name));
    // The copy goes by the stored length, so a name with embedded zeros is kept whole. Null names
    // have already left above, so null here can only mean that memory ran out.
    return *out != nullptr;
}

// Callers speak in positions; At turns a position into an entry, and LinkAfter and Unlink are the
// only methods that change links. Views are read through PlaceOf and reached through ViewOf, and
// are not kept after a call, so an entry holds a copy of a place and no reference to a view.
class CNamedViewList final : public KvComObject<CNamedViewList, KvIids<IMorNamedViews, IID_IMorNamedViews>> {
public:
    CNamedViewList() = default;
    ~CNamedViewList() override { DeleteAll(); }

    STDMETHODIMP AddView(IUnknown* view, BSTR name, int after, int* index) override
    {
        // Set before anything can fail, so every error leaves the caller with -1.
        if (index) *index = -1;
        tagMORZOOMSTATE zoom{};
        int page = 0;
        // The view is read before anything is allocated, so a refused view leaves nothing to free.
        HRESULT hr = PlaceOf(view, &page, &zoom);
        if (FAILED(hr)) return hr;
        BSTR copy = nullptr;
        if (!CopyName(name, &copy)) return E_OUTOFMEMORY;
        auto* entry = new (std::nothrow) Entry{zoom, page, copy, nullptr, nullptr};
        if (!entry) {
            // No entry exists to own the copy yet, so it is freed by hand.
            SysFreeString(copy);
            return E_OUTOFMEMORY;
        }
        // Both -1 and a position without an entry give null, which links the entry first. With
        // three entries, after = 1 reports index 2, while after = 3 finds nothing and reports 0.
        Entry* before = after == -1 ? nullptr : At(after);
        LinkAfter(entry, before);
        if (index) *index = before ? after + 1 : 0;
        return S_OK;
    }

    STDMETHODIMP SetView(int index, IUnknown* view) override
    {
        Entry* entry = At(index);
        if (!entry) return E_INVALIDARG;
        // Read into locals first, so a view that fails halfway leaves the stored place as it was.
        // The name is not touched.
        tagMORZOOMSTATE zoom{};
        int page = 0;
        const HRESULT hr = PlaceOf(view, &page, &zoom);
        if (FAILED(hr)) return hr;
        entry->zoom = zoom;
        entry->page = page;
        return S_OK;
    }

    STDMETHODIMP MoveView(int from, int to) override
    {
        Entry* moved = At(from);
        if (!moved) return E_INVALIDARG;
        // Linking an entry after itself would cut the list: nothing moves.
        if (to == from) return S_OK;
        // The target is looked up before the unlink, since positions shift once the entry is out.
        // In A B C D, moving 0 to 2 finds C and gives B C A D; looked up afterwards, 2 would mean
        // D.
        Entry* target = to == -1 ? nullptr : At(to);
        Unlink(moved);
        LinkAfter(moved, target);
        return S_OK;
    }

    STDMETHODIMP DeleteView(int index) override
    {
        Entry* entry = At(index);
        if (!entry) return E_INVALIDARG;
        // Unlink reads the entry's own links, so it has to come before Free.
        Unlink(entry);
        Free(entry);
        return S_OK;
    }

    STDMETHODIMP DeleteAll() override
    {
        // Unlink moves m_first on to the next entry, which is what ends the loop; the last one
        // leaves both ends null, ready for new entries.
        while (m_first) {
            Entry* entry = m_first;
            Unlink(entry);
            Free(entry);
        }
        return S_OK;
    }

    STDMETHODIMP ApplyView(int index, IUnknown* view) override
    {
        Entry* entry = At(index);
        if (!entry) return E_INVALIDARG;
        // ViewOf hands over a counted reference, released below once the view has been resumed.
        IMorView* target = ViewOf(view);
        if (!target) return E_INVALIDARG;
        // Paused around both changes, so that the view redraws once.
        target->Command(VIEWCMD_PAUSE, nullptr);
        target->SetCurrentPage(entry->page);
        // Zoom takes a writable pointer, so it gets a copy and the stored entry cannot be changed
        // through it.
        tagMORZOOMSTATE zoom = entry->zoom;
        target->Zoom(VIEWZOOM_RESTORE, &zoom);
        target->Command(VIEWCMD_RESUME, nullptr);
        target->Release();
        return S_OK;
    }

    STDMETHODIMP GetCount(int* count) override
    {
        if (!count) return E_INVALIDARG;
        int n = 0;
        // Counted afresh on each call, so there is no stored count to keep in step with the links.
        for (Entry* e = m_first; e; e = e->next) ++n;
        *count = n;
        return S_OK;
    }

    STDMETHODIMP GetName(int index, BSTR* name) override
    {
        if (!name) return E_INVALIDARG;
        *name = nullptr;
        Entry* entry = At(index);
        if (!entry) return E_INVALIDARG;
        // An unnamed entry gives S_OK with a null name. A name that is returned is the caller's to
        // free.
        return CopyName(entry->name, name) ? S_OK : E_OUTOFMEMORY;
    }

    STDMETHODIMP SetName(int index, BSTR name) override
    {
        Entry* entry = At(index);
        if (!entry) return E_INVALIDARG;
        SysFreeString(entry->name);
        // Cleared at once, so a failed copy leaves the entry unnamed and not pointing at freed
        // memory.
        entry->name = nullptr;
        BSTR copy = nullptr;
        if (!CopyName(name, &copy)) return E_OUTOFMEMORY;
        entry->name = copy;
        return S_OK;
    }

    STDMETHODIMP LoadView(IUnknown* source, int context) override
    {
        if (!source) return E_INVALIDARG;
        IMorDataTransfer* transfer = nullptr;
        if (FAILED(source->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer))) || !transfer)
            return E_NOINTERFACE;
        void* current = nullptr;
        const HRESULT got =
            transfer->GetCurrentRecord(reinterpret_cast<void*>(static_cast<LONG_PTR>(context)), &current);
        transfer->Release();
        // Having no current record is not an error: the list stays as it is and the caller gets
        // S_OK.
        if (FAILED(got) || !current) return S_OK;
        return AddFromRecord(static_cast<const tagMORTRANSPORTHEADER*>(current));
    }

    STDMETHODIMP SaveViews(IUnknown* writer, int value, int flags) override
    {
        if (!writer) return E_INVALIDARG;
        // The data transfer's first operation takes a record, as every
        // record sink's does: called through the data transfer's own slot.
        IMorDataTransfer* transfer = nullptr;
        if (FAILED(writer->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer))) || !transfer)
            return E_NOINTERFACE;
        HRESULT hr = S_OK;
        // The first failed write ends the loop and its code is returned; records already handed
        // over are not taken back.
        for (Entry* e = m_first; e && SUCCEEDED(hr); e = e->next) {
            // The mask drops an odd last byte, so only whole characters are written. Null and
            // empty names both give 0 and so the same record.
            const DWORD nameBytes = e->name ? SysStringByteLen(e->name) & ~1u : 0;
            // The name starts at byte 52, and the four bytes beyond it hold its terminator. "Plan"
            // takes 8 bytes, so its record has 64, with the name in bytes 52 to 59.
            const DWORD size = 56 + nameBytes;
            // The zero fill supplies the terminator behind the name and the header fields not set
            // below.
            auto* record = static_cast<tagMORNAMEDVIEWRECORD*>(std::calloc(1, size));
            if (!record) {
                hr = E_OUTOFMEMORY;
                break;
            }
            record->head.cbSize = size;
            record->head.dwKind = kNamedViewRecordKind;
            record->head.nRecordId = -1;
            record->zoom = e->zoom;
            record->nPage = e->page;
            if (nameBytes) std::memcpy(reinterpret_cast<BYTE*>(record) + kNamedViewNameOffset, e->name, nameBytes);
            // The flags travel as the value argument and value as the context pointer. The record
            // is freed right after the call, so the receiver must copy what it wants to keep.
            hr = transfer->TransferRecord(&record->head, flags, reinterpret_cast<void*>(static_cast<LONG_PTR>(value)));
            std::free(record);
        }
        transfer->Release();
        return hr;
    }

private:
    static IMorView* ViewOf(IUnknown* view)
    {
        IMorView* out = nullptr;
        if (!view || FAILED(view->QueryInterface(IID_IMorView, reinterpret_cast<void**>(&out)))) return nullptr;
        return out;
    }

    static HRESULT PlaceOf(IUnknown* view, int* page, tagMORZOOMSTATE* zoom)
    {
        IMorView* source = ViewOf(view);
        if (!source) return E_INVALIDARG;
        HRESULT hr = source->GetCurrentPage(page);
        if (SUCCEEDED(hr)) hr = source->GetZoomState(zoom);
        source->Release();
        // Any success code becomes S_OK, so callers see either S_OK or a failure.
        return FAILED(hr) ? hr : S_OK;
    }

    // A record is read only within its size: the fixed fields and a name
    // that ends with its 0 inside it; anything else adds nothing.
    HRESULT AddFromRecord(const tagMORTRANSPORTHEADER* head)
    {
        // The least size is 52 + 2 = 54 bytes, the fixed part and a lone terminator; 53 is
        // refused.
        if (head->cbSize < kNamedViewNameOffset + sizeof(OLECHAR)) return E_INVALIDARG;
        const auto* record = reinterpret_cast<const tagMORNAMEDVIEWRECORD*>(head);
        const auto* text = reinterpret_cast<const OLECHAR*>(reinterpret_cast<const BYTE*>(head) + kNamedViewNameOffset);
        // Whole characters only: a size of 60 gives room for (60 - 52) / 2 = 4, terminator
        // included.
        const DWORD room = (head->cbSize - kNamedViewNameOffset) / sizeof(OLECHAR);
        DWORD length = 0;
        OLECHAR c = 0;
        for (;; ++length) {
            // Tested before the read, so no character past the record's size is looked at.
            if (length == room) return E_INVALIDARG;
            std::memcpy(&c, text + length, sizeof c);
            if (c == 0) break;
        }
        // The name is copied out of the record: it may sit at any address.
        BSTR name = SysAllocStringLen(nullptr, length);
        if (!name) return E_OUTOFMEMORY;
        std::memcpy(name, text, length * sizeof(OLECHAR));
        name[length] = 0;
        auto* entry = new (std::nothrow) Entry{record->zoom, record->nPage, name, nullptr, nullptr};
        if (!entry) {
            SysFreeString(name);
            return E_OUTOFMEMORY;
        }
        // Appending keeps the order of the records, so loading them in the order saved rebuilds
        // the same list.
        LinkAfter(entry, m_last);
        return S_OK;
    }

    Entry* At(int index) const
    {
        if (index < 0) return nullptr;
        Entry* e = m_first;
        for (int i = 0; e && i < index; ++i) e = e->next;
        return e;
    }

    // after null: first.
    void LinkAfter(Entry* entry, Entry* after)
    {
        // The entry's own links are set first, while after->next and m_first still name the old
        // neighbour. A missing neighbour on either side means that an end pointer has to change
        // instead.
        entry->prev = after;
        entry->next = after ? after->next : m_first;
        if (entry->next)
            entry->next->prev = entry;
        else
            m_last = entry;
        if (after)
            after->next = entry;
        else
            m_first = entry;
    }

    // Takes the entry out but does not free it, so that MoveView can link the same entry in again.
    void Unlink(Entry* entry)
    {
        if (entry->prev)
            entry->prev->next = entry->next;
        else
            m_first = entry->next;
        if (entry->next)
            entry->next->prev = entry->prev;
        else
            m_last = entry->prev;
        entry->prev = entry->next = nullptr;
    }

    static void Free(Entry* entry)
    {
        SysFreeString(entry->name);
        delete entry;
    }

    // Both ends are null when the list is empty; otherwise the first entry has no prev and the
    // last no next. Each change to the links must keep this.
    Entry* m_first = nullptr;
    Entry* m_last = nullptr;
};

HRESULT CreateNamedViews(IMorDocument*, IUnknown** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    return KvQueryNewObject(new (std::nothrow) CNamedViewList, IID_IUnknown, reinterpret_cast<void**>(out));
}

} // namespace

void InstallNamedViewLinks()
{
    KMFDOCLINKS links{};
    links.cbSize = sizeof links;
    links.CreateNamedViews = &CreateNamedViews;
    kmf::InstallDocLinks(&links);
}

} // namespace kmf::views
