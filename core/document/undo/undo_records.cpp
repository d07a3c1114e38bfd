// The undo records and the steps they share: gathering the changed area and
// selecting an object again afterwards.
#include "undo_records.h"

#include "kmf/document/abs_object.h"
#include "kmf/guids.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/styles.h"
#include "kmf/runtime/kdbe.h"
#include "object_holder.h"
#include "win/interlocked.h"

#include <cstring>

namespace kmf::undo {

namespace {

constexpr DWORD kBoundsWithPenAdded = 18; // kind 2, added to the rectangle

IMorDocument* AsDocument(IUnknown* document)
{
    IMorDocument* out = nullptr;
    if (!document || FAILED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&out)))) return nullptr;
    return out;
}

void AddBounds(IMorDocument* document, CAbsObject* object, RECT* rect)
{
    if (!object || !rect) return;
    IMorStyleTable* styles = nullptr;
    if (FAILED(document->GetStyleTable(&styles))) styles = nullptr;
    object->GetBounds(styles, rect, kBoundsWithPenAdded);
    if (styles) styles->Release();
}

// The object, or the outermost group around it, selected afresh.
void Reselect(IMorDocument* document, const tagOBJECTDATA& object)
{
    IMorSelection* selection = nullptr;
    if (FAILED(document->GetSelection(&selection)) || !selection) return;
    tagOBJECTDATA top = object;
    if (object.pObject && object.pObject->GetGroupLink()) {
        if (FAILED(document->GetTopGroupData(&object, &top))) {
            top = object;
            if (CStdNode* start = kmf::doc::GetTopGroupNode(object.pObjectNode)) {
                top.pObjectNode = start;
                top.pObject = kmf::doc::NodeObject(start);
            }
        }
    }
    if (top.pObject && top.pObject->GetSelection()) selection->RemoveObject(&top);
    selection->AddObject(&top);
    selection->Release();
}

} // namespace

STDMETHODIMP CUndoRecord::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IMorUndoRecord) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IMorUndoRecord*>(this);
    return S_OK;
}

STDMETHODIMP_(ULONG) CUndoRecord::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) CUndoRecord::Release()
{
    const LONG left = InterlockedDecrement(&m_refs);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// ---- frame points -----------------------------------------------------------------

CUndo4Point::CUndo4Point(const tagOBJECTDATA& object, const POINT* points) : m_object(object)
{
    std::memcpy(m_points, points, sizeof m_points);
}

STDMETHODIMP CUndo4Point::Undo(RECT* rect, IUnknown* documentUnknown)
{
    IMorDocument* document = AsDocument(documentUnknown);
    if (!document) return S_OK;
    IMorObject* object = m_object.pObject ? m_object.pObject->GetObject() : nullptr;
    if (object) {
        AddBounds(document, m_object.pObject, rect);
        POINT* current = nullptr;
        POINT now[4];
        if (SUCCEEDED(object->GetFramePoints(&current)) && current) {
            std::memcpy(now, current, sizeof now);
            object->SetFramePoints(m_points);
            std::memcpy(m_points, now, sizeof m_points);
        }
        object->Release();
        AddBounds(document, m_object.pObject, rect);
        Reselect(document, m_object);
    }
    document->Release();
    return S_OK;
}

// ---- lock and unlock ----------------------------------------------------------------

STDMETHODIMP CUndoLockUnlock::Undo(RECT*, IUnknown* documentUnknown)
{
    CAbsObject* node = m_object.pObject;
    if (node) {
        if (m_locked) {
            node->SetState(node->GetState() & ~ABSOBJ_LOCKED);
            if (IMorDocument* document = AsDocument(documentUnknown)) {
                Reselect(document, m_object);
                document->Release();
            }
        } else {
            node->SetState(node->GetState() | ABSOBJ_LOCKED);
        }
    }
    m_locked = !m_locked;
    return S_OK;
}

// ---- blends ------------------------------------------------------------------------------

STDMETHODIMP CUndoSwapBlend::Undo(RECT* rect, IUnknown* documentUnknown)
{
    CStdNode* start = m_blend.pObjectNode;
    CStdNode* first = start ? KDBEGetNextNode(start) : nullptr;
    CStdNode* second = first ? KDBEGetNextNode(first) : nullptr;
    CStdNode* third = second ? KDBEGetNextNode(second) : nullptr;
    if (!third) return S_OK; // not a blend's bracket
    IMorDocument* document = AsDocument(documentUnknown);
    if (document) {
        AddBounds(document, m_blend.pObject, rect);
        if (IMorSelection* selection = nullptr; SUCCEEDED(document->GetSelection(&selection)) && selection) {
            selection->RemoveObject(&m_blend);
            selection->Release();
        }
    }
    CStdServer* server = KDBEGetServer(start);
    // The server's references go with the nodes and come back with them.
    KDBERemove(first);
    KDBERemove(third);
    server->Attach(first, second);
    server->Attach(third, start);
    if (document) {
        Reselect(document, m_blend);
        AddBounds(document, m_blend.pObject, rect);
        document->Release();
    }
    return S_OK;
}

// ---- pages -------------------------------------------------------------------------------

CUndoAddDelPage::CUndoAddDelPage(IMorDocument* document, ULONG page, int added)
    : m_document(document), m_page(page), m_present(added != 0), m_block(nullptr)
{
    if (!added && FAILED(m_document->DetachPage(static_cast<int>(m_page), &m_block))) m_block = nullptr;
}

CUndoAddDelPage::~CUndoAddDelPage()
{
    if (m_block) m_document->FreeDetachedPage(m_block);
}

// The flag follows the document: it turns only when the page really went
// out or came back.
STDMETHODIMP CUndoAddDelPage::Undo(RECT*, IUnknown*)
{
    if (m_present) {
        if (SUCCEEDED(m_document->DetachPage(static_cast<int>(m_page), &m_block)) && m_block) m_present = false;
    } else if (m_block && SUCCEEDED(m_document->RestorePage(m_block))) {
        m_block = nullptr;
        m_present = true;
    }
    return S_OK;
}

// ---- layers --------------------------------------------------------------------------

namespace {

void AddDesk(IMorDocument* document, RECT* rect)
{
    IMorVirtualLayers* layers = nullptr;
    if (!rect || FAILED(document->GetVirtualLayers(&layers)) || !layers) return;
    tagDOCUMENTSETTINGS settings{};
    settings.cbSize = kDocumentSettingsSize;
    if (SUCCEEDED(layers->GetSettings(&settings))) {
        const RECT& d = settings.rcDesk;
        if (!rect->left && !rect->top && !rect->right && !rect->bottom) {
            *rect = d;
        } else {
            if (d.left < rect->left) rect->left = d.left;
            if (d.top < rect->top) rect->top = d.top;
            if (d.right > rect->right) rect->right = d.right;
            if (d.bottom > rect->bottom) rect->bottom = d.bottom;
        }
    }
    layers->Release();
}

} // namespace

CUndoAddDelLayer::CUndoAddDelLayer(IMorDocument* document, int index, int added)
    : m_document(document), m_index(index), m_present(added != 0), m_block(nullptr)
{
    if (!added) Detach();
}

CUndoAddDelLayer::~CUndoAddDelLayer()
{
    if (!m_block) return;
    IMorVirtualLayers* layers = nullptr;
    if (SUCCEEDED(m_document->GetVirtualLayers(&layers)) && layers) {
        layers->FreeDetachedLayer(m_block);
        layers->Release();
    }
}

bool CUndoAddDelLayer::Detach()
{
    IMorVirtualLayers* layers = nullptr;
    if (FAILED(m_document->GetVirtualLayers(&layers)) || !layers) return false;
    IMorSelection* selection = nullptr;
    if (SUCCEEDED(m_document->GetSelection(&selection)) && selection) {
        tagMORSELECTIONINFO* info = nullptr;
        if (selection->GetInfo(&info) == S_OK && info) selection->DeselectLayer(info->nPage, m_index);
        selection->Release();
    }
    void* block = nullptr;
    const bool done = SUCCEEDED(layers->DetachLayer(m_index, &block)) && block;
    layers->Release();
    if (done) {
        m_block = block;
        m_present = false;
    }
    return done;
}

STDMETHODIMP CUndoAddDelLayer::Undo(RECT* rect, IUnknown*)
{
    if (m_present) {
        AddDesk(m_document, rect);
        Detach();
        return S_OK;
    }
    IMorVirtualLayers* layers = nullptr;
    if (!m_block || FAILED(m_document->GetVirtualLayers(&layers)) || !layers) return S_OK;
    if (SUCCEEDED(layers->ReinsertLayer(m_block))) {
        m_block = nullptr;
        m_present = true;
        layers->SetActiveLayer(m_index);
        AddDesk(m_document, rect);
    }
    layers->Release();
    return S_OK;
}

namespace {

void MoveBy(IUnknown* documentUnknown, int from, int after)
{
    IMorDocument* document = AsDocument(documentUnknown);
    if (!document) return;
    IMorVirtualLayers* layers = nullptr;
    if (SUCCEEDED(document->GetVirtualLayers(&layers)) && layers) {
        // Tracking is off while records run: the move records nothing.
        layers->MoveLayer(from, after);
        layers->Release();
    }
    document->Release();
}

} // namespace

STDMETHODIMP CUndoMoveLayer::Undo(RECT*, IUnknown* document)
{
    const int moved = m_from > m_after ? m_after + 1 : m_after;
    MoveBy(document, moved, m_from < moved ? m_from - 1 : m_from);
    return S_OK;
}

STDMETHODIMP CUndoMoveLayer::Redo(RECT*, IUnknown* document)
{
    MoveBy(document, m_from, m_after);
    return S_OK;
}

} // namespace kmf::undo
