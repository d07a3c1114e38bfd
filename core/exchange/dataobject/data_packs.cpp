// The style references of a transport data pack: one walk over the
// reference array and the ids nested in text and table bodies, shared with
// the document's record stream, and the reference counting built on it.
#include "kmf/exchange/data_object.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/styles.h"
#include "kmf/internal/document/transport_records.h"
#include "kmf/records/objects.h"

namespace {

bool HasBodyWalker(DWORD kind)
{
    const DWORD low = kind & TRANSPORT_KIND_MASK;
    return low == STYLEREC_TEXT || low == OBJREC_TABLE;
}

struct Counting {
    IMorStyleTable* table;
    bool add;
};

HRESULT CountReference(LONG id, LONG*, void* user)
{
    const auto& c = *static_cast<const Counting*>(user);
    return c.add ? c.table->AddRefStyle(id) : c.table->ReleaseStyle(id);
}

HRESULT CountReferences(tagMORTRANSPORTHEADER* pack, IUnknown* document, bool add)
{
    if (!pack || !document) return E_INVALIDARG;
    IMorDocument* doc = nullptr;
    HRESULT hr = document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc));
    if (FAILED(hr)) return hr;
    if (!doc) return E_NOINTERFACE;
    IMorStyleTable* table = nullptr;
    hr = doc->GetStyleTable(&table);
    doc->Release();
    if (FAILED(hr)) return hr;
    if (!table) return E_UNEXPECTED;
    Counting counting{table, add};
    hr = KmfDataPackEnumStyles(pack, &CountReference, &counting);
    table->Release();
    return hr;
}

} // namespace

KMF_CAPI HRESULT KmfDataPackEnumStyles(tagMORTRANSPORTHEADER* pack, KmfDataPackStyleProc callback, void* user)
{
    if (!pack || !callback) return E_INVALIDARG;
    HRESULT last = S_OK;
    HRESULT stop = S_OK;
    // The walk stops where the callback fails; ids of -1 are no references.
    const auto visit = [&](LONG& id) {
        if (id == -1) return true;
        LONG replacement = id;
        const HRESULT hr = callback(id, &replacement, user);
        if (FAILED(hr)) {
            stop = hr;
            return false;
        }
        last = hr;
        id = replacement;
        return true;
    };
    const DWORD kind = pack->dwKind;
    if ((kind & TRANSPORT_BODY_IDS) && !HasBodyWalker(kind)) {
        // The array is visited; the body of a kind without a walker is not.
        pack->dwKind = kind & ~TRANSPORT_BODY_IDS;
        const bool whole = kmf::stream::VisitRecordIds(pack, pack->cbSize, visit);
        pack->dwKind = kind;
        if (FAILED(stop)) return stop;
        return whole ? E_UNEXPECTED : E_INVALIDARG;
    }
    const bool whole = kmf::stream::VisitRecordIds(pack, pack->cbSize, visit);
    if (FAILED(stop)) return stop;
    return whole ? last : E_INVALIDARG;
}

KMF_CAPI HRESULT KmfDataPackAddStyleRef(tagMORTRANSPORTHEADER* pack, IUnknown* document)
{
    return CountReferences(pack, document, true);
}

KMF_CAPI HRESULT KmfDataPackReleaseStyleRef(tagMORTRANSPORTHEADER* pack, IUnknown* document)
{
    return CountReferences(pack, document, false);
}
