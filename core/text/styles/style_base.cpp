// The shared part of the style classes (style_base.h).
#include "style_base.h"

#include "record_check.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kmf {

namespace {

// No style chain is this deep; a longer walk means a cycle that a foreign
// style class let in, and is treated as one.
constexpr int kMaxReferenceDepth = 32;

} // namespace

// Runs after the derived destructors, which have already freed lpData. What remains is the name,
// the uses held by the slots and the slot array.
CStyleBase::~CStyleBase()
{
    std::free(m_desc.lpszName);
    // Empties the slots; a style whose table has gone gives nothing back.
    if (m_table)
        for (UINT i = 0; i < m_desc.nRefs; ++i)
            if (m_desc.lpRefs[i] != -1) m_table->ReleaseStyle(m_desc.lpRefs[i]);
    delete[] m_desc.lpRefs;
}

STDMETHODIMP CStyleBase::GetClassID(CLSID* clsid)
{
    if (!clsid) return E_INVALIDARG;
    *clsid = ClassId();
    return S_OK;
}

STDMETHODIMP_(LONG) CStyleBase::AddUse()
{
    return InterlockedIncrement(&m_cUse);
}

STDMETHODIMP_(LONG) CStyleBase::ReleaseUse()
{
    // Only counts: reaching 0 does not delete the style here, so the caller has to act on the
    // returned value.
    return InterlockedDecrement(&m_cUse);
}

STDMETHODIMP_(LONG) CStyleBase::GetUseCount()
{
    return __atomic_load_n(&m_cUse, __ATOMIC_SEQ_CST);
}

STDMETHODIMP CStyleBase::SetStyleTable(IMorStyleTable* table)
{
    if (!table) return E_INVALIDARG;
    m_table = table;
    return S_OK;
}

STDMETHODIMP CStyleBase::GetStyleTable(IMorStyleTable** table)
{
    if (!table) return E_INVALIDARG;
    *table = m_table;
    // The output has been set to null by this point, so a caller that ignores the error does not
    // keep an old pointer.
    if (!m_table) return E_UNEXPECTED;
    // This reference belongs to the caller, who has to release it.
    m_table->AddRef();
    return S_OK;
}

STDMETHODIMP CStyleBase::SetPrivate(BOOL on)
{
    // The flag decides whether Compare may find the style equal to another, so it can change only
    // while there is exactly one use.
    if (GetUseCount() != 1) return E_UNEXPECTED;
    const bool is = (m_flags & STYLEFLAG_PRIVATE) != 0;
    // S_FALSE means the style was already in that state. Any nonzero value of on counts as true.
    if (is == (on != FALSE)) return S_FALSE;
    if (on)
        m_flags |= STYLEFLAG_PRIVATE;
    else
        m_flags &= ~STYLEFLAG_PRIVATE;
    return S_OK;
}

STDMETHODIMP_(BOOL) CStyleBase::IsPrivate()
{
    return (m_flags & STYLEFLAG_PRIVATE) ? TRUE : FALSE;
}

STDMETHODIMP CStyleBase::GetDescription(tagMORSTYLEDESC** description)
{
    // The caller gets the address of the style's own description, not a copy, so it lasts no
    // longer than the style and changes with it.
    if (!description) return E_INVALIDARG;
    *description = &m_desc;
    return S_OK;
}

STDMETHODIMP CStyleBase::InitFromDescription(const tagMORSTYLEDESC* description, IMorStyleTable* source)
{
    if (!description) return E_INVALIDARG;
    if (description->nRefs && !description->lpRefs) return E_INVALIDARG;
    // The order matters: the slots must exist before InitReferences fills them, and Resolve comes
    // last because it follows them. A step that fails leaves the earlier ones in place.
    HRESULT hr = SetName(description->lpszName);
    if (FAILED(hr)) return hr;
    hr = SetRefCount(description->nRefs);
    if (FAILED(hr)) return hr;
    hr = InitReferences(description, source);
    if (FAILED(hr)) return hr;
    if (description->lpData) {
        hr = TakeData(description->lpData, source);
        if (FAILED(hr)) return hr;
    }
    return ResolvesWhenMade() ? Resolve() : hr;
}

HRESULT CStyleBase::InitReferences(const tagMORSTYLEDESC* description, IMorStyleTable* source)
{
    // Within one table, or with no source named, the ids mean the same, so they are taken over as
    // they are and SetRef adds the uses.
    if (!source || source == m_table) {
        for (UINT i = 0; i < description->nRefs; ++i) SetRef(i, description->lpRefs[i]);
        return S_OK;
    }
    // Ids of another table mean nothing here; each style has to be copied into this style's own
    // table, so there must be one.
    if (!m_table) return E_UNEXPECTED;
    for (UINT i = 0; i < description->nRefs; ++i) {
        const LONG id = description->lpRefs[i];
        if (id == -1) {
            SetRef(i, -1);
            continue;
        }
        // The copy's one use, made with it, is the one this slot holds.
        LONG copy = -1;
        const HRESULT hr = m_table->CopyStyle(source, id, TRUE, &copy, nullptr);
        if (FAILED(hr)) return hr;
        // Written directly and not through SetRef, which would add a second use to the copy. The
        // old style is released only after the slot has its new id.
        const LONG old = m_desc.lpRefs[i];
        m_desc.lpRefs[i] = copy;
        if (old != -1) m_table->ReleaseStyle(old);
    }
    return S_OK;
}

STDMETHODIMP CStyleBase::Compare(IMorStyle* other)
{
    if (!other) return E_INVALIDARG;
    // A private style is equal to none, so this ends the comparison before anything else is looked
    // at.
    if (IsPrivate() || other->IsPrivate()) return S_FALSE;
    CLSID mine{}, theirs{};
    // A class id that cannot be read counts as a difference and not as an error.
    if (FAILED(GetClassID(&mine)) || FAILED(other->GetClassID(&theirs)) || mine != theirs) return S_FALSE;
    const char* name = nullptr;
    other->GetName(&name);
    // True when just one of the two has a name. After this line either both have one or neither
    // has, so the strcmp below never gets null.
    if ((m_desc.lpszName == nullptr) != (name == nullptr)) return S_FALSE;
    if (name && std::strcmp(name, m_desc.lpszName) != 0) return S_FALSE;
    if (other->GetRefCount() != m_desc.nRefs) return S_FALSE;
    // Slots are compared by position and id. Two different ids count as different even if the
    // styles behind them are equal.
    for (UINT i = 0; i < m_desc.nRefs; ++i) {
        LONG id = -1;
        if (FAILED(other->GetRef(i, &id)) || id != m_desc.lpRefs[i]) return S_FALSE;
    }
    return S_OK;
}

STDMETHODIMP CStyleBase::GetName(const char** name)
{
    if (!name) return E_INVALIDARG;
    *name = m_desc.lpszName;
    return m_desc.lpszName ? S_OK : S_FALSE;
}

STDMETHODIMP CStyleBase::SetName(const char* name)
{
    // The description's own name may be passed back in.
    if (name && name == m_desc.lpszName) return S_OK;
    // The old name goes first, so a failed strdup leaves the style without a name.
    std::free(m_desc.lpszName);
    m_desc.lpszName = nullptr;
    if (!name) return S_OK;
    m_desc.lpszName = strdup(name);
    return m_desc.lpszName ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CStyleBase::GetCategory(GUID*)
{
    return E_NOTIMPL;
}

HRESULT CStyleBase::WriteCategory(GUID* out, const GUID& category) const
{
    if (!out) return E_INVALIDARG;
    // A style that has no table yet reports no category, and the output stays untouched.
    if (!m_table) return E_UNEXPECTED;
    *out = category;
    return S_OK;
}

STDMETHODIMP_(UINT) CStyleBase::GetRefCount()
{
    return m_desc.nRefs;
}

STDMETHODIMP CStyleBase::SetRefCount(UINT count)
{
    if (count > kMaxStyleRefSlots) return E_INVALIDARG;
    const UINT old = m_desc.nRefs;
    if (count == old) return S_OK;
    // Filled slots can be given back only through the table. Without one, going from 3 slots to 1
    // is refused if slot 1 or 2 is filled, before anything has changed.
    if (count < old && !m_table)
        for (UINT i = count; i < old; ++i)
            if (m_desc.lpRefs[i] != -1) return E_UNEXPECTED;
    LONG* slots = nullptr;
    if (count) {
        // The new array is complete before a use is released, so running out of memory leaves
        // slots and count as they were.
        slots = new (std::nothrow) LONG[count];
        if (!slots) return E_OUTOFMEMORY;
        // Existing ids move over with their uses, and added slots start empty at -1.
        for (UINT i = 0; i < count; ++i) slots[i] = i < old ? m_desc.lpRefs[i] : -1;
    }
    // Does nothing when growing. A filled slot here implies a table, as the check above has
    // returned otherwise.
    for (UINT i = count; i < old; ++i)
        if (m_desc.lpRefs[i] != -1) m_table->ReleaseStyle(m_desc.lpRefs[i]);
    delete[] m_desc.lpRefs;
    m_desc.lpRefs = slots;
    m_desc.nRefs = count;
    return S_OK;
}

STDMETHODIMP CStyleBase::SetRef(UINT index, LONG id)
{
    if (index >= m_desc.nRefs || id < -1) return E_INVALIDARG;
    const LONG old = m_desc.lpRefs[index];
    // Same id, so no use is added or released. S_FALSE is a success code, and callers must test
    // with FAILED.
    if (old == id) return S_FALSE;
    if (id != -1 || old != -1) {
        if (!m_table) return E_UNEXPECTED;
    }
    if (id != -1) {
        // A style never reaches itself: resolving, comparing and the table's
        // use test walk the references and would not end.
        if (Reaches(id, 0)) return E_INVALIDARG;
        // The new use is taken before the slot changes, so a refused id leaves the old reference
        // intact.
        const HRESULT hr = m_table->AddRefStyle(id);
        if (FAILED(hr)) return hr;
    }
    m_desc.lpRefs[index] = id;
    // Released after the new id is stored, so the slot never names a style whose use it has
    // already given back.
    if (old != -1) m_table->ReleaseStyle(old);
    return S_OK;
}

STDMETHODIMP CStyleBase::GetRef(UINT index, LONG* id)
{
    // An index past the last slot gives S_OK and -1, just like an empty slot; only GetRefCount
    // tells them apart.
    if (!id) return E_INVALIDARG;
    *id = index < m_desc.nRefs ? m_desc.lpRefs[index] : -1;
    return S_OK;
}

bool CStyleBase::Reaches(LONG id, int depth)
{
    // Callers refuse a reference when this returns true, so a chain that is too deep is turned
    // down like a cycle.
    if (depth > kMaxReferenceDepth) return true;
    Held<IMorStyle> style;
    // An id that the table cannot find leads nowhere. CheckKnownIds rejects such ids itself,
    // before it asks this method.
    if (!m_table || FAILED(m_table->GetStyle(id, style.out(), IID_IMorStyle)) || !style.p) return false;
    // Both sides must be pointers to the same interface, as the cast to another base could give
    // another address for the same object.
    if (style.p == static_cast<IMorStyle*>(this)) return true;
    const UINT n = style.p->GetRefCount();
    for (UINT i = 0; i < n; ++i) {
        LONG next = -1;
        if (SUCCEEDED(style.p->GetRef(i, &next)) && next != -1 && Reaches(next, depth + 1)) return true;
    }
    return false;
}

STDMETHODIMP CStyleBase::Resolve()
{
    // Styles without the flag stop here, and their references are not walked either.
    if (!NeedsResolve()) return S_OK;
    for (UINT i = 0; i < m_desc.nRefs; ++i) {
        const LONG id = m_desc.lpRefs[i];
        if (id == -1) continue;
        if (!m_table) return E_UNEXPECTED;
        Held<IMorStyle> style;
        HRESULT hr = m_table->GetStyle(id, style.out(), IID_IMorStyle);
        if (FAILED(hr)) return hr;
        // Goes down through the references first to last and stops at the first failure. It ends
        // because SetRef refuses an id that leads back to its own style.
        hr = style.p->Resolve();
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

STDMETHODIMP_(BOOL) CStyleBase::NeedsResolve()
{
    return (m_flags & STYLEFLAG_RESOLVE) ? TRUE : FALSE;
}

STDMETHODIMP CStyleBase::Reserved(void*)
{
    return E_NOTIMPL;
}

STDMETHODIMP_(BOOL) CStyleBase::IsMergeable()
{
    return TRUE;
}

HRESULT CStyleBase::CheckKnownIds(const tagMORTRANSPORTHEADER* record)
{
    const LONG* ids = RecordIds(record);
    for (DWORD i = 0; i < record->nRefs; ++i) {
        if (ids[i] == -1) continue;
        if (!m_table) return E_UNEXPECTED;
        Held<IMorStyle> style;
        if (FAILED(m_table->GetStyle(ids[i], style.out(), IID_IMorStyle))) return E_INVALIDARG;
        // SetRef would refuse such an id too, but only after part of the record had been applied.
        // Checked here, the record is turned down as a whole.
        if (Reaches(ids[i], 0)) return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT CStyleBase::CheckOwnRecord(const tagMORTRANSPORTHEADER* record)
{
    // Apply gets no length, so the record's own cbSize serves as the available bytes. Mode 0 does
    // not look for the name's terminator, since the name lies behind cbSize.
    HRESULT hr = CheckRecordLayout(record, record->cbSize, 0);
    if (FAILED(hr)) return hr;
    // Reads the id array, so the layout check has to come first.
    hr = CheckKnownIds(record);
    if (FAILED(hr)) return hr;
    return CheckPalettes(RecordKind(record), RecordBody<BYTE>(record));
}

STDMETHODIMP CStyleBase::Apply(const tagMORTRANSPORTHEADER* record)
{
    if (!record) return E_INVALIDARG;
    const DWORD kind = RecordKind(record);
    // Derived classes deal with their own kind before they call this, so their data stays
    // untouched by what follows.
    if (kind >= STYLEREC_FILL && kind <= STYLEREC_ARROW) {
        // A record of another graphic kind: its name only.
        const HRESULT hr = CheckRecordLayout(record, record->cbSize, 0);
        if (FAILED(hr)) return hr;
        if (const char* name = RecordName(record)) {
            const HRESULT named = SetName(name);
            if (FAILED(named)) return named;
        }
        // Tells the caller that the record was accepted but its body was not used.
        return S_FALSE;
    }
    if (kind == STYLEREC_APPLYSTYLES) {
        HRESULT hr = CheckRecordLayout(record, record->cbSize, 0);
        if (FAILED(hr)) return hr;
        // With the ids checked first, an unknown one or a cycle fails before a slot changes.
        hr = CheckKnownIds(record);
        if (FAILED(hr)) return hr;
        return ApplyReferences(record);
    }
    return E_NOTIMPL;
}

HRESULT CStyleBase::ApplyReferences(const tagMORTRANSPORTHEADER* record)
{
    // A record without references leaves the slots alone, including any empty ones at the end.
    if (record->nRefs == 0) return S_FALSE;
    const LONG* ids = RecordIds(record);
    const DWORD* slots = RecordSlots(record);
    UINT n = GetRefCount();
    for (DWORD i = 0; i < record->nRefs; ++i) {
        const LONG id = ids[i];
        const DWORD slot = slots[i];
        // Only a real id grows the slots. With 2 slots, id 7 for slot 4 raises the count to 5 and
        // leaves slots 2 and 3 at -1; an id of -1 for slot 4 is skipped.
        if (slot >= n && id != -1) {
            const HRESULT hr = SetRefCount(slot + 1);
            if (FAILED(hr)) return hr;
            n = slot + 1;
        }
        if (slot < n) {
            const HRESULT hr = SetRef(slot, id);
            if (FAILED(hr)) return hr;
        }
    }
    // Trims empty slots from the end: 7, -1, -1 shrinks to a count of 1. If no slot is filled the
    // loop finds nothing and the count stays. The decrement inside the test lets the unsigned k
    // stop at 0.
    for (UINT k = n; k-- > 0;)
        if (m_desc.lpRefs[k] != -1) {
            const HRESULT hr = SetRefCount(k + 1);
            if (FAILED(hr)) return hr;
            break;
        }
    return S_FALSE;
}

HRESULT CStyleBase::ApplyName(const tagMORTRANSPORTHEADER* record)
{
    const char* name = RecordName(record);
    // A record without a name keeps the current one; it does not clear it.
    return name ? SetName(name) : S_OK;
}

UINT CStyleBase::FilledSlots() const
{
    UINT k = 0;
    for (UINT i = 0; i < m_desc.nRefs; ++i)
        if (m_desc.lpRefs[i] != -1) ++k;
    return k;
}

UINT CStyleBase::PackTail() const
{
    // Each filled slot costs 4 bytes for the id and 4 for the slot number. Two filled slots and
    // the name "ab" give 16 + 3 = 19 bytes. WritePackHeader must write exactly this much behind
    // the body.
    UINT tail = 8 * FilledSlots();
    if (m_desc.lpszName) tail += static_cast<UINT>(std::strlen(m_desc.lpszName)) + 1;
    return tail;
}

void CStyleBase::WritePackHeader(tagMORTRANSPORTHEADER* record, DWORD kind, DWORD version, UINT bodySize) const
{
    const UINT k = FilledSlots();
    // bodySize includes the header. With 60 and 2 filled slots the ids start at 60, the slot
    // numbers at 68, cbSize is 76, and the name starts at 76 with dwName 48.
    record->cbSize = bodySize + 8 * k;
    record->dwKind = kind;
    record->dwVersion = version;
    record->nRefs = k;
    record->dwRefIds = k ? bodySize : 0;
    record->dwRefSlots = k ? bodySize + 4 * k : 0;
    record->nRecordId = -1;
    BYTE* bytes = reinterpret_cast<BYTE*>(record);
    UINT j = 0;
    for (UINT i = 0; i < m_desc.nRefs; ++i) {
        // Empty slots are not packed, which is why each id travels with its slot number: slots 5,
        // -1, 9 become ids 5, 9 and slot numbers 0, 2.
        if (m_desc.lpRefs[i] == -1) continue;
        const DWORD slot = i;
        std::memcpy(bytes + record->dwRefIds + 4 * j, &m_desc.lpRefs[i], 4);
        std::memcpy(bytes + record->dwRefSlots + 4 * j, &slot, 4);
        ++j;
    }
    auto* style = reinterpret_cast<tagMORSTYLEHEADER*>(record);
    if (m_desc.lpszName) {
        // The name lies outside cbSize, though GetPackSize counts it. Whoever copies a packed
        // record needs the pack size and not cbSize.
        std::memcpy(bytes + record->cbSize, m_desc.lpszName, std::strlen(m_desc.lpszName) + 1);
        style->dwName = record->cbSize - 28;
    } else {
        style->dwName = 0;
    }
}

HRESULT CStyleBase::CheckPackBuffer(tagMORTRANSPORTHEADER* record, UINT bufferSize, DWORD kind)
{
    UINT size = 0;
    // Virtual, so the derived class checks kind and data here, and each Pack relies on that.
    const HRESULT hr = GetPackSize(kind, &size);
    if (FAILED(hr)) return hr;
    if (!record || bufferSize < size) return E_INVALIDARG;
    // Clears the whole record, so bytes that no later step writes are zero and not left over from
    // the caller's buffer.
    std::memset(record, 0, size);
    return S_OK;
}

HRESULT CStyleBase::FixedPackSize(DWORD kind, DWORD own, const void* body, UINT recordSize, UINT* size) const
{
    if (!size || !OwnKind(kind, own)) return E_INVALIDARG;
    if (!body) return E_UNEXPECTED;
    *size = recordSize + PackTail();
    return S_OK;
}

HRESULT CStyleBase::PackFixed(tagMORTRANSPORTHEADER* record, UINT bufferSize, DWORD kind, DWORD own, UINT recordSize,
                              const void* body, size_t bodyBytes)
{
    const HRESULT hr = CheckPackBuffer(record, bufferSize, kind);
    if (FAILED(hr)) return hr;
    // recordSize covers header and body together, while bodyBytes is the body alone.
    WritePackHeader(record, own, 0, recordSize);
    std::memcpy(reinterpret_cast<BYTE*>(record) + sizeof(tagMORSTYLEHEADER), body, bodyBytes);
    return S_OK;
}

STDMETHODIMP CStyleBase::GetPackSize(DWORD, UINT*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CStyleBase::Pack(DWORD, UINT, tagMORTRANSPORTHEADER*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CStyleBase::GetData(void**)
{
    return E_NOTIMPL;
}

CKWPalette* CStyleBase::FindPalette(DWORD id) const
{
    if (!m_table) return nullptr;
    Held<IMorStylePalettes> palettes;
    // Null stands alike for a style without a table, a table without the palette interface and, as
    // CheckPalettes takes it, an unknown id.
    if (FAILED(m_table->QueryInterface(IID_IMorStylePalettes, palettes.out())) || !palettes.p) return nullptr;
    return palettes.p->FindPalette(id);
}

HRESULT CStyleBase::CheckPalettes(DWORD kind, const void* body) const
{
    bool known = true;
    ForEachBodyColour(kind, static_cast<BYTE*>(const_cast<void*>(body)), [&](const tagRECORDCOLOR& colour) {
        // Id 0 passes without a lookup; only a nonzero id has to be known to the table.
        if (colour.nType == COLORTYPE_PALETTE && colour.dwPalette && !FindPalette(colour.dwPalette)) known = false;
    });
    return known ? S_OK : E_INVALIDARG;
}

HRESULT CStyleBase::AdoptPalettes(DWORD kind, void* body, IMorStyleTable* source) const
{
    // In the same table the ids are already right, so they are checked and not rewritten.
    if (!source || source == m_table) return CheckPalettes(kind, body);
    Held<IMorStylePalettes> from, to;
    if (FAILED(source->QueryInterface(IID_IMorStylePalettes, from.out()))) from.p = nullptr;
    if (!m_table || FAILED(m_table->QueryInterface(IID_IMorStylePalettes, to.out()))) to.p = nullptr;
    bool mapped = true;
    ForEachBodyColour(kind, static_cast<BYTE*>(body), [&](tagRECORDCOLOR& colour) {
        if (colour.nType != COLORTYPE_PALETTE || !colour.dwPalette) return;
        // An id is mapped through the palette object: the source table turns the id into a
        // palette, and this style's table turns the palette into its own id.
        CKWPalette* palette = from.p ? from.p->FindPalette(colour.dwPalette) : nullptr;
        const DWORD id = palette && to.p ? to.p->FindPaletteId(palette) : 0;
        // A colour that cannot be mapped is set to 0 and the walk goes on, so after a failure the
        // body is partly rewritten. Callers pass a copy and throw it away.
        if (!id) mapped = false;
        colour.dwPalette = id;
    });
    return mapped ? S_OK : E_INVALIDARG;
}

CStyleBase::CRecordIdHold::CRecordIdHold(IMorStyleTable* table, const tagMORTRANSPORTHEADER* record)
    : m_table(table), m_record(record)
{
    if (!m_table) return;
    const LONG* ids = RecordIds(m_record);
    // An id named twice gets two uses here and gives back two in the destructor.
    for (DWORD i = 0; i < m_record->nRefs; ++i)
        if (ids[i] != -1) m_table->AddRefStyle(ids[i]);
}

CStyleBase::CRecordIdHold::~CRecordIdHold()
{
    if (!m_table) return;
    // The ids are read from the record again, so the record must stay alive and unchanged for as
    // long as the hold exists.
    const LONG* ids = RecordIds(m_record);
    for (DWORD i = 0; i < m_record->nRefs; ++i)
        if (ids[i] != -1) m_table->ReleaseStyle(ids[i]);
}

const void* CStyleBase::DataOf(IMorStyle* other)
{
    tagMORSTYLEDESC* description = nullptr;
    // Compare needs the data in record form. That is taken from the description, because GetData
    // may hand out another form, as it does for pens.
    if (FAILED(other->GetDescription(&description)) || !description) return nullptr;
    return description->lpData;
}

} // namespace kmf
