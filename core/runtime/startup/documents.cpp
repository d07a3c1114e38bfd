// The document list and the active document, the redraw quality, the global
// UI manager and the main frame: the documents' part of the library state.
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/internal/runtime/neighbour_services.h"
#include "kmf/runtime/ds_list.h"
#include "lib_state.h"
#include "win/com.h"

namespace kmf {

namespace {

// Keeps the process-wide record of open documents, the active one, the shared UI manager and a few
// display settings. Documents enter and leave through AddDocument and RemoveDocument, and
// broadcasts walk that list. Activation is separate: it holds a reference and sends the document
// an event on each switch, without checking that the document is listed. At shut-down the two
// release functions must come before ResetDocumentState, which clears pointers without releasing
// them.
struct DocumentState {
    // The open document objects, newest first (not counted). Kept over a
    // restart of the library: documents may outlive it.
    dsDList* documents;
    IUnknown* activeDocument; // one reference
    IMorUIManager* uiManager; // one reference
    HWND mainFrame;
    int redrawQuality;
};

constinit DocumentState g_docs{};

// Compares raw pointers, so a document must be passed as the same IUnknown pointer that
// AddDocument was given.
dsDListNode* FindDocument(IUnknown* document)
{
    if (!g_docs.documents) return nullptr;
    ULONG_PTR data = 0;
    for (dsDListNode* node = dsDListFirst(g_docs.documents, &data); node; node = dsDListNext(node, &data))
        if (reinterpret_cast<IUnknown*>(data) == document) return node;
    return nullptr;
}

} // namespace

void ResetDocumentState(int redrawQuality)
{
    // Carried across the reset, so documents still open can be found and removed afterwards.
    dsDList* documents = g_docs.documents;
    g_docs = DocumentState{};
    g_docs.documents = documents;
    g_docs.redrawQuality = redrawQuality;
}

void ReleaseActiveDocument()
{
    if (IUnknown* active = g_docs.activeDocument) {
        // Cleared before Release, so code that runs during the release no longer finds the
        // document active.
        g_docs.activeDocument = nullptr;
        active->Release();
    }
}

void ReleaseGlobalUIManager()
{
    if (g_docs.uiManager) {
        auto* manager = reinterpret_cast<IUnknown*>(g_docs.uiManager);
        g_docs.uiManager = nullptr;
        manager->Release();
    }
}

void ForEachDocument(void (*f)(IUnknown* document, void* user), void* user)
{
    if (!g_docs.documents) return;
    ULONG_PTR data = 0;
    for (dsDListNode* node = dsDListFirst(g_docs.documents, &data); node;) {
        ULONG_PTR nextData = 0;
        // A document that f adds goes to the head of the list, so this pass does not visit it.
        dsDListNode* next = dsDListNext(node, &nextData); // f may close its document
        f(reinterpret_cast<IUnknown*>(data), user);
        node = next;
        data = nextData;
    }
}

} // namespace kmf

using namespace kmf;

HRESULT AddDocument(IUnknown* document)
{
    if (!document) return E_INVALIDARG;
    if (!g_docs.documents) g_docs.documents = dsDListCreate();
    if (!g_docs.documents) return E_OUTOFMEMORY;
    // Adds at the head without AddRef, so a document must be removed before it dies. After adding
    // A and then B, KmfDocGetFirst gives B and KmfDocGetNext(B) gives A. A document added twice is
    // listed twice, and RemoveDocument takes out one entry per call.
    return dsDListAdd(g_docs.documents, nullptr, 1, reinterpret_cast<ULONG_PTR>(document)) ? S_OK : E_OUTOFMEMORY;
}

HRESULT RemoveDocument(IUnknown* document)
{
    if (!document) return E_INVALIDARG;
    dsDListNode* node = FindDocument(document);
    if (!node) return E_FAIL;
    dsDListRemove(g_docs.documents, node);
    return S_OK;
}

IUnknown* KmfDocGetFirst()
{
    ULONG_PTR data = 0;
    return g_docs.documents && dsDListFirst(g_docs.documents, &data) ? reinterpret_cast<IUnknown*>(data) : nullptr;
}

IUnknown* KmfDocGetNext(IUnknown* document)
{
    if (!document) return nullptr;
    dsDListNode* node = FindDocument(document);
    ULONG_PTR data = 0;
    return node && dsDListNext(node, &data) ? reinterpret_cast<IUnknown*>(data) : nullptr;
}

int KmfOpenDocumentCount()
{
    int count = 0;
    if (g_docs.documents)
        for (dsDListNode* node = dsDListFirst(g_docs.documents, nullptr); node; node = dsDListNext(node, nullptr))
            ++count;
    return count - 1;
}

int DeactivateDocument(IUnknown* document)
{
    if (!document || document != g_docs.activeDocument) return 1;
    // Sent while the document is still active and referenced, so its handlers can rely on both. A
    // null or inactive document returned 1 above, without an event.
    Neighbours().KmfToolSendEventToDocument(document, nullptr, 411, nullptr);
    g_docs.activeDocument = nullptr;
    document->Release();
    return 0;
}

int SetActiveDocument(IUnknown* document)
{
    // The old document gets event 411 before the new one gets 410, and passing null only
    // deactivates. Activating the active document again sends it both. The caller must hold its
    // own reference, because the one held here is released before the new one is taken.
    if (g_docs.activeDocument) DeactivateDocument(g_docs.activeDocument);
    if (document) {
        document->AddRef();
        g_docs.activeDocument = document;
        Neighbours().KmfToolSendEventToDocument(document, nullptr, 410, nullptr);
    }
    return 0;
}

HRESULT GetActiveDocument(IUnknown** out)
{
    if (!out) return E_INVALIDARG;
    *out = g_docs.activeDocument;
    // S_FALSE counts as success for SUCCEEDED, so callers must test the pointer. With S_OK they
    // own a reference to release.
    if (!*out) return S_FALSE;
    (*out)->AddRef();
    return S_OK;
}

HRESULT KmfGetActiveDocument2(void** out, REFIID iid)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!g_docs.activeDocument) return S_FALSE;
    if (FAILED(g_docs.activeDocument->QueryInterface(iid, out))) *out = nullptr;
    return S_OK;
}

int KmfGetRedrawQuality()
{
    return g_docs.redrawQuality;
}

IMorUIManager* KmfGetGlobalUIManager(BOOL create)
{
    // Created on the first request that allows it; a failed creation leaves the pointer null, so a
    // later request tries again.
    if (!g_docs.uiManager && create) {
        void* manager = nullptr;
        if (SUCCEEDED(KmfCreateInstance(CLSID_CUIManager, nullptr, CLSCTX_INPROC_SERVER, IID_IMorUIManager, &manager)))
            g_docs.uiManager = static_cast<IMorUIManager*>(manager);
    }
    // The creation reference stays here until ReleaseGlobalUIManager; the caller gets another one
    // and must release it.
    if (g_docs.uiManager) reinterpret_cast<IUnknown*>(g_docs.uiManager)->AddRef();
    return g_docs.uiManager;
}

HWND KmfSetMainframeHwnd(HWND window)
{
    g_docs.mainFrame = window;
    return window;
}

HWND KmfGetMainframeHwndExt()
{
    return g_docs.mainFrame;
}

namespace {

// Calls f for each listed document that offers IMorDocumentViews and skips the others. The
// interface is released after f returns, so f must not keep it without a reference of its own.
// Unlike ForEachDocument, this reads the next node after the call, so f must not remove the
// document.
template <class F>
void ForEachDocumentViews(F&& f)
{
    if (!g_docs.documents) return;
    ULONG_PTR data = 0;
    for (dsDListNode* node = dsDListFirst(g_docs.documents, &data); node; node = dsDListNext(node, &data)) {
        auto* document = reinterpret_cast<IUnknown*>(data);
        IMorDocumentViews* views = nullptr;
        if (SUCCEEDED(document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views))) && views) {
            f(views);
            views->Release();
        }
    }
}

} // namespace

void KmfSetRedrawQuality(int quality)
{
    if (quality == g_docs.redrawQuality) return;
    // Stored before the views are told, so one that asks KmfGetRedrawQuality during the call sees
    // the new value. An unchanged quality reaches no view.
    g_docs.redrawQuality = quality;
    ForEachDocumentViews([quality](IMorDocumentViews* views) { views->SetRedrawQuality(quality); });
}

void KmfSetView_TextAsCurves(BOOL on)
{
    // The choice is only broadcast, not stored here, so documents opened later are not told of it.
    ForEachDocumentViews([on](IMorDocumentViews* views) {
        views->CommandAllViews(nullptr, on ? VIEWCMD_TEXT_AS_CURVES : VIEWCMD_TEXT_AS_TEXT, nullptr);
    });
}
