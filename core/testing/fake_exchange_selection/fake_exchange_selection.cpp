// The fake selection: a vector of selected objects over a real document.
#include "fake_exchange_selection.h"

#include "docobject/doc_unknown.h"
#include "kmf/document/abs_object.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/internal/class_constructors.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_made;
std::vector<KmfExchangeSelection*> g_live;

IUnknown* MakeFakeSelection()
{
    return static_cast<IMorSelection*>(new KmfExchangeSelection);
}

// The node alone identifies an object; two records that differ in other fields still count as the
// same selection entry.
bool Same(const tagOBJECTDATA& a, const tagOBJECTDATA& b)
{
    return a.pObjectNode == b.pObjectNode;
}

void Unite(RECT* into, const RECT& r, bool first)
{
    // The first rectangle replaces the target, which starts as zeros. Uniting with those would
    // pull in the origin: {10, 10, 20, 20} would become {0, 0, 20, 20}.
    if (first) {
        *into = r;
        return;
    }
    into->left = std::min(into->left, r.left);
    into->top = std::min(into->top, r.top);
    into->right = std::max(into->right, r.right);
    into->bottom = std::max(into->bottom, r.bottom);
}

} // namespace

// Null when there is no document or selection, or when the selection is of another class. The
// reference GetSelection gave is released here, so the result is borrowed and must not be released
// by the caller.
KmfExchangeSelection* KmfExchangeSelection::Of(IMorDocument* document)
{
    IMorSelection* selection = nullptr;
    if (!document || FAILED(document->GetSelection(&selection)) || !selection) return nullptr;
    KmfExchangeSelection* fake = dynamic_cast<KmfExchangeSelection*>(selection);
    selection->Release();
    return fake;
}

STDMETHODIMP KmfExchangeSelection::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IMorSelection) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IMorSelection*>(this);
    return S_OK;
}

STDMETHODIMP_(ULONG) KmfExchangeSelection::AddRef()
{
    return static_cast<ULONG>(++m_refs);
}

STDMETHODIMP_(ULONG) KmfExchangeSelection::Release()
{
    // The count is kept in a local because the object may be gone by the time it is returned.
    const LONG left = --m_refs;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP KmfExchangeSelection::Init(IUnknown* document)
{
    m_document = document;
    return S_OK;
}

void KmfExchangeSelection::Mark(const tagOBJECTDATA& object, bool on)
{
    // Tells the object itself about the change: this selection when chosen, null when dropped.
    // Entries without an object pointer live in the list only.
    if (object.pObject) object.pObject->SetSelected(static_cast<IMorSelection*>(this), on ? this : nullptr);
}

STDMETHODIMP KmfExchangeSelection::ClearAll()
{
    // Unmarking needs the entries, so it comes before the list is emptied.
    for (const tagOBJECTDATA& o : m_objects) Mark(o, false);
    m_objects.clear();
    return S_OK;
}

STDMETHODIMP KmfExchangeSelection::AddObject(const tagOBJECTDATA* object)
{
    if (!object || !object->pObjectNode) return E_INVALIDARG;
    // Compared with S_OK because S_FALSE, the answer for an unselected object, is a success code
    // too. A duplicate leaves the existing entry as it is.
    if (IsSelected(object) == S_OK) return S_FALSE;
    m_objects.push_back(*object);
    Mark(*object, true);
    return S_OK;
}

STDMETHODIMP KmfExchangeSelection::RemoveObject(const tagOBJECTDATA* object)
{
    if (!object) return E_INVALIDARG;
    auto it = std::find_if(m_objects.begin(), m_objects.end(), [&](const tagOBJECTDATA& o) { return Same(o, *object); });
    if (it == m_objects.end()) return S_FALSE;
    // Unmarks through the stored entry, since the caller's record may match by node only, and does
    // so before erase invalidates the iterator.
    Mark(*it, false);
    m_objects.erase(it);
    return S_OK;
}

STDMETHODIMP KmfExchangeSelection::IsSelected(const tagOBJECTDATA* object)
{
    if (!object) return E_INVALIDARG;
    return std::any_of(m_objects.begin(), m_objects.end(), [&](const tagOBJECTDATA& o) { return Same(o, *object); })
               ? S_OK
               : S_FALSE;
}

STDMETHODIMP KmfExchangeSelection::GetInfo(tagMORSELECTIONINFO** info)
{
    if (!info) return E_INVALIDARG;
    // The answer lives in a member that each call rebuilds, so a pointer from an earlier call sees
    // the new values. An empty selection still gets a valid record, with count 0 and S_FALSE.
    m_info = tagMORSELECTIONINFO{};
    m_info.cbSize = sizeof m_info;
    m_info.nCount = static_cast<LONG>(m_objects.size());
    m_info.nTop = m_info.nCount;
    *info = &m_info;
    if (m_objects.empty()) return S_FALSE;
    CDocUnknown* owner = CDocUnknown::From(m_document);
    CKWDoc* model = owner ? owner->Model() : nullptr;
    // The page is that of the first entry, wherever the others lie; without a model the number is
    // 1.
    m_info.pPageNode = m_objects.front().pPageNode;
    m_info.nPage = model ? model->GetPageNum(m_info.pPageNode) : 1;
    IMorDocument* document = nullptr;
    if (m_document) m_document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document));
    bool first = true;
    for (const tagOBJECTDATA& o : m_objects) {
        RECT bounds{}, outer{};
        // Without a document both rectangles stay zero, and so do the united bounds.
        if (document) document->GetObjectBounds(&o, &bounds, nullptr, &outer);
        Unite(&m_info.rcBounds, bounds, first);
        Unite(&m_info.rcOuterBounds, outer, first);
        first = false;
    }
    if (document) document->Release();
    return S_OK;
}

STDMETHODIMP KmfExchangeSelection::Transform(const tagTRANSFORMMATRIX2D* matrix)
{
    if (!matrix) return E_INVALIDARG;
    // Counted before the work, so a transform that fails counts as well. The first failure ends
    // the loop, and objects before it stay transformed.
    ++transforms;
    for (const tagOBJECTDATA& o : m_objects)
        if (o.pObject) {
            const HRESULT hr = o.pObject->Transform(matrix);
            if (FAILED(hr)) return hr;
        }
    return S_OK;
}

STDMETHODIMP KmfExchangeSelection::Control(int code)
{
    controls.push_back(code);
    return S_OK;
}

STDMETHODIMP_(void*) KmfExchangeSelection::GetFirst()
{
    // A position is the entry's index plus 1, cast to a pointer, so that null can mean the end.
    // Two entries give 1, 2, then null.
    return m_objects.empty() ? nullptr : reinterpret_cast<void*>(1);
}

STDMETHODIMP_(void*) KmfExchangeSelection::GetNext(void* position, BOOL)
{
    const auto at = reinterpret_cast<size_t>(position);
    // The 1-based position is also the index of the following entry: with two entries, 1 is below
    // 2 and gives 2, while 2 gives null.
    return at < m_objects.size() ? reinterpret_cast<void*>(at + 1) : nullptr;
}

STDMETHODIMP KmfExchangeSelection::GetItemData(void* position, tagOBJECTDATA* out)
{
    const auto at = reinterpret_cast<size_t>(position);
    // Position 0 is refused first, because the index below is the position minus 1.
    if (!out || at == 0 || at > m_objects.size()) return E_INVALIDARG;
    *out = m_objects[at - 1];
    return S_OK;
}

STDMETHODIMP KmfExchangeSelection::CreateObjectList(void*, void** list)
{
    // The opaque list is a heap vector that the caller owns until FreeObjectList. The other list
    // methods cast it back unchecked, so they accept only lists made here.
    if (!list) return E_INVALIDARG;
    *list = new std::vector<tagOBJECTDATA>;
    return S_OK;
}

STDMETHODIMP KmfExchangeSelection::GetObjectList(void* list, BOOL clearFirst)
{
    auto* objects = static_cast<std::vector<tagOBJECTDATA>*>(list);
    if (!objects) return E_INVALIDARG;
    // Without clearing, the selection is appended with no check for duplicates.
    if (clearFirst) objects->clear();
    objects->insert(objects->end(), m_objects.begin(), m_objects.end());
    return S_OK;
}

STDMETHODIMP KmfExchangeSelection::SelectObjectList(void* list, BOOL clearFirst)
{
    auto* objects = static_cast<std::vector<tagOBJECTDATA>*>(list);
    if (!objects) return E_INVALIDARG;
    if (clearFirst) ClearAll();
    // AddObject skips duplicates and entries without a node; its answers are not passed on, so the
    // result is S_OK even then.
    for (const tagOBJECTDATA& o : *objects) AddObject(&o);
    return S_OK;
}

STDMETHODIMP KmfExchangeSelection::FreeObjectList(void* list)
{
    delete static_cast<std::vector<tagOBJECTDATA>*>(list);
    return S_OK;
}

STDMETHODIMP KmfExchangeSelection::OnDocumentNotify(int, void*)
{
    return S_OK;
}

void InstallExchangeSelection()
{
    // The static local makes the installation run once per process, however often this is called.
    static const kmf::ClassConstructorEntry kRow[] = {{&CLSID_CSelection, &MakeFakeSelection}};
    static const bool installed = kmf::InstallClassConstructors(kRow, 1);
    (void)installed;
}
