// The selection object: its identity and lifetime, the binding to a document
// and a page, the change protocol every edit follows, the counters of
// Control, and the document notifications that keep it consistent.
#include "selection.h"

#include "kmf/document/doc_page.h"
#include "kmf/document/kw_doc.h"
#include "kmf/document/undo.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/progress.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/library.h"
#include "kmf/internal/document/group_walks.h"
#include "win/interlocked.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace kmf::sel {

// Ties the selection to its document and page and keeps it true while both change. Init borrows
// the document's parts, and Bind sets the page and layers that the walks use. Every change runs
// between BeginChange and EndChange, whose counter m_nSuppress lets only the outermost pair send
// events; batches from Control use the same counter. OnDocumentNotify moves the page index, drops
// entries whose objects or layers go, and recomputes the summary unless m_nRecomputeHold puts that
// off until the hold is left.
void UniteRect(RECT* into, const RECT& add)
{
    // An all-zero rectangle means no area. Merged as a real one, it would stretch (10, 10, 20, 20)
    // to (0, 0, 20, 20).
    if (IsEmptyRect(add)) return;
    if (IsEmptyRect(*into)) {
        *into = add;
        return;
    }
    into->left = std::min(into->left, add.left);
    into->top = std::min(into->top, add.top);
    into->right = std::max(into->right, add.right);
    into->bottom = std::max(into->bottom, add.bottom);
}

} // namespace kmf::sel

using namespace kmf::sel;

namespace kmf {

IUnknown* NewSelection()
{
    // When memory runs out the result is null, which the cast keeps. A new object is of use only
    // after Init has succeeded.
    return static_cast<IMorSelection*>(new (std::nothrow) CSelection);
}

} // namespace kmf

// m_nQuiet starts at 1, so progress display stays off until a SELCTRL_UNHOLD takes it to 0. The
// null m_pPages makes Ready() false until Init.
CSelection::CSelection()
    : m_pList(nullptr), m_pPages(nullptr), m_pLayers(nullptr), m_info{}, m_pDocument(nullptr), m_pViews(nullptr),
      m_pStyles(nullptr), m_pVirtualLayers(nullptr), m_nSuppress(0), m_nQuiet(1), m_nRecomputeHold(0), m_nBypass(0),
      m_pProgress(nullptr), m_dwGenerator(1), m_dwSavedSerial(0)
{
    ResetSummary();
}

// The last Release holds the count at 1 while this runs.
CSelection::~CSelection()
{
    // The objects' back links go before the list does, without events.
    ++m_nSuppress;
    RemoveAll();
    --m_nSuppress;
    if (m_pList) dsDListDelete(m_pList);
    m_pList = nullptr;
    // The document's parts are not released here: Init gave their references back at once.
    if (m_pProgress) m_pProgress->Release();
}

// ---- binding --------------------------------------------------------------------------

STDMETHODIMP CSelection::Init(IUnknown* document)
{
    if (!document) return E_INVALIDARG;
    // A repeated Init keeps the list it has.
    if (!m_pList) {
        m_pList = dsDListCreate();
        if (!m_pList) return E_OUTOFMEMORY;
    }
    CKWDoc* model = KmfGetKWDocFromIUnknownNR(document);
    if (!model) return E_FAIL;
    // Taken and let go at once: the document outlives its selection, and a
    // reference would keep the two alive through each other.
    IMorDocument* doc = nullptr;
    if (FAILED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc))) || !doc) return E_FAIL;
    IMorDocumentViews* views = nullptr;
    // Views, styles and virtual layers may be missing without Init failing; the methods that use
    // the views or the virtual layers test for null.
    if (FAILED(document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views)))) views = nullptr;
    IMorStyleTable* styles = nullptr;
    if (FAILED(doc->GetStyleTable(&styles))) styles = nullptr;
    IMorVirtualLayers* layers = nullptr;
    if (FAILED(doc->GetVirtualLayers(&layers))) layers = nullptr;
    m_pDocument = doc;
    m_pViews = views;
    m_pStyles = styles;
    m_pVirtualLayers = layers;
    for (IUnknown* held : {static_cast<IUnknown*>(doc), static_cast<IUnknown*>(views),
                           reinterpret_cast<IUnknown*>(styles), reinterpret_cast<IUnknown*>(layers)})
        if (held) held->Release();
    // Set last, as Ready() looks at this pointer: a first Init that fails earlier leaves the
    // selection not ready.
    m_pPages = model->GetPageServer();
    return m_pPages ? S_OK : E_FAIL;
}

CStdNode* CSelection::PageNodeAt(int index) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (!m_pPages || index < 0) return nullptr;
    return m_pPages->GetNode(static_cast<unsigned>(index));
}

// The page is looked up first, so a wrong index leaves the old binding whole. The listed items are
// not looked at, so the list must be empty when the page changes, and the summary is left to the
// caller.
HRESULT CSelection::Bind(int pageIndex)
{
    CStdNode* page = PageNodeAt(pageIndex);
    if (!page) return E_INVALIDARG;
    m_pLayers = PageOf(page)->GetLayerServer();
    m_info.nPage = pageIndex;
    m_info.pPageNode = page;
    return S_OK;
}

CStdNode* CSelection::LayerAt(int index) const
{
    // Index 0 is the first layer. An index past the last one runs the walk out and gives null.
    if (!m_pLayers || index < 0) return nullptr;
    CStdNode* layer = KDBEGetFirstNode(m_pLayers);
    for (int i = 0; layer && i < index; ++i) layer = KDBEGetNextNode(layer);
    return layer;
}

// The inverse of LayerAt; -1 when the layer is not on the selection's page.
int CSelection::LayerIndexOf(CStdNode* layer) const
{
    int i = 0;
    for (CStdNode* n = m_pLayers ? KDBEGetFirstNode(m_pLayers) : nullptr; n; n = KDBEGetNextNode(n), ++i)
        if (n == layer) return i;
    return -1;
}

// The output becomes -1 before anything can fail, so a caller never goes on with a stale index.
HRESULT CSelection::ActiveLayer(int* layer) const
{
    *layer = -1;
    if (!m_pVirtualLayers) return E_UNEXPECTED;
    return m_pVirtualLayers->GetActiveLayer(layer);
}

bool CSelection::Qualifies(CStdNode* layer, CStdNode* node) const
{
    CAbsObject* object = NodeObjectOf(node);
    // Group members fail even while the filter is bypassed, since they are listed only along with
    // their group.
    if (!object || object->GetGroupLink()) return false;
    return kmf::doc::ObjectPassesFilter(Filter(), layer, node) != FALSE;
}

// ---- the change protocol ----------------------------------------------------------------

void CSelection::SendChangeEvent(int event)
{
    if (!m_pDocument) return;
    IUnknown* host = nullptr;
    if (FAILED(m_pDocument->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host))) || !host) return;
    // The last field tells whether something is selected at the moment of sending: the old state
    // for SELEVENT_CHANGING, the new one for SELEVENT_CHANGED. The record lives on the stack, so
    // it holds only during the call.
    tagMORSELECTIONEVENT record{sizeof record, 1, this, m_info.nCount > 0};
    KmfToolSendEvent(host, nullptr, event, &record);
    host->Release();
}

// The event goes out before the counter rises. In a batch the counter goes 0 to 1, a SelectAll
// inside takes it to 2 and back to 1, and the batch's end to 0, so the tools get one pair of
// events.
void CSelection::BeginChange()
{
    if (m_nSuppress == 0) SendChangeEvent(SELEVENT_CHANGING);
    ++m_nSuppress;
}

void CSelection::EndChange(DWORD code)
{
    // Written before the event, so a tool that calls GetInfo finds the reason. In nested changes
    // the outermost code is written last and replaces the inner ones, a failure code too.
    m_info.dwChange = code;
    --m_nSuppress;
    if (m_nSuppress == 0) SendChangeEvent(SELEVENT_CHANGED);
}

void CSelection::HoldViews()
{
    if (m_pViews) m_pViews->CommandAllViews(nullptr, VIEWCMD_HANDS_OFF, nullptr);
}

void CSelection::ReleaseViews()
{
    if (m_pViews) m_pViews->CommandAllViews(nullptr, VIEWCMD_RESTORE, nullptr);
}

// The string id travels as the pointer's value, 2241 for kUndoAlign, and there is no text behind
// it to read.
void CSelection::StartUndo(UINT name)
{
    KmfUndoStartTracking(DocumentUnknown(), reinterpret_cast<char*>(static_cast<uintptr_t>(name)));
}

void CSelection::StopUndo()
{
    KmfUndoStopTracking(DocumentUnknown());
}

void CSelection::Repaint(const RECT& before, const RECT& after)
{
    RECT area = before;
    UniteRect(&area, after);
    // Two all-zero rectangles leave nothing to redraw.
    if (IsEmptyRect(area) || !m_pViews) return;
    m_pViews->RedrawRect(m_info.nPage, &area, 0);
}

// ---- the summary and the list as callers see them ------------------------------------------------

STDMETHODIMP CSelection::GetInfo(tagMORSELECTIONINFO** info)
{
    // The caller gets the live summary, not a copy: it changes with later edits and ends with the
    // selection. It is handed out for an empty selection too, with S_FALSE.
    if (!info) return E_INVALIDARG;
    *info = &m_info;
    return Empty() ? S_FALSE : S_OK;
}

STDMETHODIMP CSelection::IsSelected(const tagOBJECTDATA* object)
{
    if (!object || !object->pLayerNode || !object->pPageNode || !object->pObjectNode || !object->pObject)
        return E_INVALIDARG;
    // The back link answers this without a walk through the list.
    return object->pObject->GetSelection() ? S_OK : S_FALSE;
}

STDMETHODIMP_(void*) CSelection::GetFirst()
{
    return FirstEntry();
}

STDMETHODIMP_(void*) CSelection::GetLastTop()
{
    Entry* last = m_pList ? dsDListLast(m_pList, nullptr) : nullptr;
    if (!last) return nullptr;
    Item* item = ItemOf(last);
    // A closing GROUP_END item is no top-level position, so PrevTop goes on from it.
    if (item->nType == OBJTYPE_GROUP_END) return PrevTop(last);
    return last;
}

STDMETHODIMP_(void*) CSelection::GetNext(void* position, BOOL topLevel)
{
    // Positions are the list entries themselves, so one whose entry has been removed must not be
    // passed in again.
    auto* entry = static_cast<Entry*>(position);
    if (!entry) return nullptr;
    return topLevel ? NextTop(entry) : dsDListNext(entry, nullptr);
}

STDMETHODIMP_(void*) CSelection::GetPrev(void* position, BOOL topLevel)
{
    auto* entry = static_cast<Entry*>(position);
    if (!entry) return nullptr;
    Entry* prev = dsDListPrev(entry, nullptr);
    if (!topLevel || !prev) return prev;
    return ItemOf(prev)->nType == OBJTYPE_GROUP_END ? PrevTop(prev) : prev;
}

STDMETHODIMP CSelection::GetItemObject(void* position, IUnknown** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    Item* item = ItemOf(static_cast<Entry*>(position));
    if (!item) return E_INVALIDARG;
    IMorObject* object = item->pObject->GetObject();
    if (!object) return E_NOTIMPL;
    *out = object;
    return S_OK;
}

STDMETHODIMP CSelection::GetItemData(void* position, tagOBJECTDATA* out)
{
    if (!out) return E_INVALIDARG;
    Item* item = ItemOf(static_cast<Entry*>(position));
    if (!item) return E_INVALIDARG;
    *out = AddressOf(item);
    return S_OK;
}

// ---- counters and batches -------------------------------------------------------------------

STDMETHODIMP CSelection::Control(int code)
{
    switch (code) {
    case SELCTRL_UNHOLD:
        --m_nQuiet;
        // Holds nest: after two SELCTRL_HOLD, one SELCTRL_UNHOLD still leaves bQuiet set.
        m_info.bQuiet = m_nQuiet != 0;
        return S_OK;
    case SELCTRL_HOLD:
        ++m_nQuiet;
        m_info.bQuiet = 1;
        return S_OK;
    case SELCTRL_BEGIN_BATCH:
        m_dwSavedSerial = m_info.dwSerial;
        BeginChange();
        // Set after BeginChange, so the summary shows an open batch until the next change inside
        // it writes its own code.
        m_info.dwChange = SELCHANGE_BATCH_BEGUN;
        return S_OK;
    case SELCTRL_END_BATCH:
        // An end without its beginning sends nothing and leaves the count.
        if (m_nSuppress <= 0) return S_FALSE;
        EndChange(SELCHANGE_BATCH_ENDED);
        return S_OK;
    case SELCTRL_LEAVE_RECOMPUTE:
        // The counter stops at 0, so a leave without its enter can't make a later hold fail to
        // take effect.
        if (m_nRecomputeHold > 0) --m_nRecomputeHold;
        // Object changes reported during the hold were passed over, so the last leave makes up for
        // them with one recompute.
        if (m_nRecomputeHold == 0 && !Empty()) {
            BeginChange();
            Recompute();
            EndChange(SELCHANGE_RECOMPUTED);
        }
        return S_OK;
    case SELCTRL_ENTER_RECOMPUTE: ++m_nRecomputeHold; return S_OK;
    case SELCTRL_ENTER_REBUILD: ++m_nBypass; return S_OK;
    case SELCTRL_LEAVE_REBUILD: {
        if (m_nBypass > 0) --m_nBypass;
        // Only the last leave goes on, and by then Filter() is in force again. The selection is
        // passed through an object list and selected anew, so entries are listed under the normal
        // rules.
        if (m_nBypass > 0 || Empty()) return S_OK;
        void* list = nullptr;
        HRESULT hr = CreateObjectList(nullptr, &list);
        if (FAILED(hr)) return hr;
        hr = GetObjectList(list, TRUE);
        if (SUCCEEDED(hr)) hr = SelectObjectList(list, TRUE);
        // Freed on failure as well, once it has been created.
        FreeObjectList(list);
        return FAILED(hr) ? hr : S_OK;
    }
    default: return E_INVALIDARG;
    }
}

// ---- document notifications -------------------------------------------------------------------

HRESULT CSelection::DropLayer(int layer)
{
    // LayerAt looks only at the selection's page. An index it doesn't have ends here with E_FAIL
    // and no event.
    CStdNode* node = LayerAt(layer);
    if (!node) return E_FAIL;
    bool dropped = false;
    for (Entry* e = FirstEntry(); e;) {
        Item* item = ItemOf(e);
        if (item->pLayerNode != node) {
            e = dsDListNext(e, nullptr);
            continue;
        }
        // The change opens at the first item found, so a layer without selected objects sends no
        // events.
        if (!dropped) BeginChange();
        dropped = true;
        // A member goes with its outermost group.
        Entry* target = e;
        if (CStdNode* top = kmf::doc::GetTopGroupNode(item->pObjectNode))
            if (auto* entry = static_cast<Entry*>(NodeObjectOf(top)->GetSelection())) target = entry;
        // The target may be a group start before e. RemoveEntry gives the entry after the whole
        // bracket, so the walk goes on from one still listed.
        e = RemoveEntry(target);
    }
    if (!dropped) return S_FALSE;
    Recompute();
    EndChange(SELCHANGE_LAYER_DROPPED);
    return S_OK;
}

STDMETHODIMP CSelection::OnDocumentNotify(int code, void* record)
{
    if (!Ready()) return E_UNEXPECTED;
    // A page may come or go while nothing is selected: only the index moves.
    if (code == PAGE_POSTADD || code == DOCNOTIFY_PAGE_REMOVING) {
        const auto* page = static_cast<const tagMORDOCNOTIFY*>(record);
        // A record shorter than the structure is refused before its other fields are read.
        if (!page || page->cbSize < sizeof(tagMORDOCNOTIFY)) return E_INVALIDARG;
        if (Empty()) return S_FALSE;
        const LONG_PTR index = page->nPage;
        if (code == PAGE_POSTADD) {
            // With the selection on page 3, a page added at 3 or before moves it to 4, and one
            // added at 5 leaves it. The page node stays the same, so the list needs no change.
            if (m_info.nPage >= index) ++m_info.nPage;
            return S_OK;
        }
        // Only the removal of the selection's own page clears it; with the selection on page 3,
        // removing page 1 makes it page 2.
        if (index == m_info.nPage) return ClearAll();
        if (index < m_info.nPage) --m_info.nPage;
        return S_OK;
    }
    if (Empty()) return S_FALSE;
    switch (code) {
    case 402: {
        const auto* params = static_cast<const tagMORLAYERPARAMSNOTIFY*>(record);
        if (!params || params->cbSize < sizeof(tagMORLAYERPARAMSNOTIFY)) return E_INVALIDARG;
        bool drop = false;
        // Hiding or locking drops the layer's objects, as the filter would not let them in.
        // Showing or unlocking drops nothing, and several such codes in one record still cause a
        // single drop.
        for (LONG i = 0; params->pCodes && params->pValues && i < params->nCount; ++i) {
            if (params->pCodes[i] == LAYERPARAM_VISIBLE && params->pValues[i] == 0) drop = true;
            if (params->pCodes[i] == LAYERPARAM_LOCKED && params->pValues[i] == 1) drop = true;
        }
        return drop ? DropLayer(params->nLayer) : S_OK;
    }
    case 405: {
        const auto* layer = static_cast<const tagMORLAYERNOTIFY*>(record);
        if (!layer || layer->cbSize < sizeof(tagMORLAYERNOTIFY)) return E_INVALIDARG;
        return DropLayer(layer->nIndex);
    }
    case DOCNOTIFY_OBJECTS_DELETING:
    case DOCNOTIFY_OBJECT_CHANGED:
    case DOCNOTIFY_OBJECT_MOVED: {
        const auto* objects = static_cast<const tagMORDOCNOTIFY*>(record);
        if (!objects || objects->cbSize < sizeof(tagMORDOCNOTIFY) || (objects->nCount && !objects->pObject))
            return E_INVALIDARG;
        // Only plain changes can wait for the hold to end. Deleted or moved objects are handled at
        // once, or entries would keep objects that are gone or layers that are wrong.
        if (code == DOCNOTIFY_OBJECT_CHANGED && m_nRecomputeHold > 0) return S_OK;
        bool changed = false;
        for (ULONG_PTR i = 0; i < objects->nCount; ++i) {
            CAbsObject* object = objects->pObject[i].pObject;
            // The link is read anew for each object, since removing a group start takes its
            // members out as well. Objects not selected are skipped.
            auto* entry = object ? static_cast<Entry*>(object->GetSelection()) : nullptr;
            if (!entry) continue;
            if (!changed) BeginChange();
            changed = true;
            if (code == DOCNOTIFY_OBJECTS_DELETING) {
                RemoveEntry(entry);
            } else if (code == DOCNOTIFY_OBJECT_MOVED) {
                // A move may change the layer: the items follow their objects.
                Relayer(objects->pObject[i].pObjectNode, objects->pObject[i].pLayerNode);
                Recompute();
            } else {
                // Recompute covers the whole selection, so one selected object in the record is
                // reason enough and the others need no look.
                break; // one recompute for the whole record
            }
        }
        if (!changed) return S_FALSE;
        // Moves have recomputed in the loop already.
        if (code != DOCNOTIFY_OBJECT_MOVED) Recompute();
        EndChange(code == DOCNOTIFY_OBJECTS_DELETING ? SELCHANGE_DELETED_DROPPED : SELCHANGE_RECOMPUTED);
        return S_OK;
    }
    default: return S_FALSE;
    }
}
