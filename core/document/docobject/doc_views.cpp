// The views manager part of the document object.
#include "doc_views.h"

#include "doc_unknown.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/view.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/runtime/library.h"

#include <algorithm>

// No paint server is fetched here: the model does not exist yet, and PaintServer() asks for it on
// first use. Both nesting counts start at 0.
XMorDocumentViews::XMorDocumentViews()
    : m_pPaintServer(nullptr), m_nHandsOff(0), m_nPause(0), m_pOwner(nullptr), m_dwDrawState(kDefaultDrawState)
{}

XMorDocumentViews::~XMorDocumentViews()
{
    // Gives back the one reference taken through PaintServer(). The owner's destructor body has
    // already released the model by then, so the server is reached through the kept pointer, not
    // through the model.
    if (CPaintServer* server = m_pPaintServer) {
        m_pPaintServer = nullptr;
        kmf::DocNeighbours().PaintServerRelease(server);
    }
}

CPaintServer* XMorDocumentViews::PaintServer()
{
    // A failed attempt is not remembered: a call before the model is set returns null, and a later
    // call tries again. Once found, the pointer stays until destruction.
    if (!m_pPaintServer && m_pOwner && m_pOwner->Model()) m_pPaintServer = m_pOwner->Model()->GetPaintServer();
    return m_pPaintServer;
}

IUnknown* XMorDocumentViews::Outer() const
{
    return m_pOwner;
}

template <class F>
HRESULT XMorDocumentViews::ForEachView(F&& f)
{
    void* position = nullptr;
    IMorView* view = nullptr;
    // An empty list gives S_FALSE, so the loop is skipped and the result is still S_OK. Only a
    // failure of this first step reaches the caller.
    HRESULT hr = GetFirstView(&position, &view);
    if (FAILED(hr)) return hr;
    while (hr == S_OK) {
        f(view);
        view->Release();
        view = nullptr;
        hr = GetNextView(&position, &view);
    }
    return S_OK;
}

STDMETHODIMP XMorDocumentViews::GetFirstView(void** position, IMorView** view)
{
    CPaintServer* server = PaintServer();
    if (!server) return E_UNEXPECTED;
    const KMFDOCNEIGHBOURS& views = kmf::DocNeighbours();
    void* first = views.PaintServerFirstView(server);
    if (position) *position = first;
    // The view comes with a reference that the caller must release, as ForEachView does. Either
    // output may be null.
    if (view) *view = first ? views.PaintServerViewAt(server, first) : nullptr;
    return first ? S_OK : S_FALSE;
}

STDMETHODIMP XMorDocumentViews::GetNextView(void** position, IMorView** view)
{
    CPaintServer* server = PaintServer();
    if (!server) return E_UNEXPECTED;
    // A null position marks the end of the walk, so a finished walk cannot be continued.
    if (!position || !*position) return E_INVALIDARG;
    const KMFDOCNEIGHBOURS& views = kmf::DocNeighbours();
    void* next = views.PaintServerNextView(server, *position);
    *position = next;
    if (view) *view = next ? views.PaintServerViewAt(server, next) : nullptr;
    return next ? S_OK : S_FALSE;
}

STDMETHODIMP XMorDocumentViews::CommandAllViews(IMorView* except, int command, void* data)
{
    // Tested before the counts change, so a refused call leaves no hold behind.
    if (!PaintServer()) return E_UNEXPECTED;
    bool send = true;
    // An unpaired restore or resume leaves the count at 0: a count below 0
    // would swallow the next hold and let the drawing threads read a model
    // that is being changed.
    switch (command) {
    // Two pauses and two resumes take the count through 1, 2, 1, 0: the first pause and the last
    // resume are sent, the inner pair is not.
    case VIEWCMD_PAUSE: send = m_nPause++ == 0; break;
    case VIEWCMD_RESUME:
        if (m_nPause == 0) return S_OK;
        send = --m_nPause == 0;
        break;
    case VIEWCMD_HANDS_OFF: send = m_nHandsOff++ == 0; break;
    case VIEWCMD_RESTORE:
        if (m_nHandsOff == 0) return S_OK;
        send = --m_nHandsOff == 0;
        break;
    default: break;
    }
    if (!send) return S_OK;
    return ForEachView([&](IMorView* view) {
        // The excepted view misses the command, but the counts are shared and take no note of it.
        if (view != except) view->Command(command, data);
    });
}

STDMETHODIMP XMorDocumentViews::AddPaintOnHWND(IMorView** view, HWND window, DWORD flags)
{
    if (view) *view = nullptr;
    CPaintServer* server = PaintServer();
    if (!server) return E_UNEXPECTED;
    if (!view || !window) return E_INVALIDARG;
    IMorView* made = kmf::DocNeighbours().PaintServerAddView(server, window, flags, nullptr);
    if (!made) return E_OUTOFMEMORY;
    made->SetRedrawQuality(KmfGetRedrawQuality());
    // The new view starts with the bits that SetDrawStateBits and ClearDrawStateBits have gathered
    // so far.
    made->SetDrawState(m_dwDrawState);
    IUnknown* host = nullptr;
    // Asked through the document's identity; without a tool host the view is still made and
    // returned.
    if (SUCCEEDED(m_pOwner->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host))) && host) {
        tagEVVIEWDATA record{sizeof record, 1, made};
        KmfToolSendEvent(host, nullptr, 15, &record);
        host->Release();
    }
    *view = made;
    return S_OK;
}

STDMETHODIMP XMorDocumentViews::SetDrawStateBits(DWORD bits)
{
    if (!PaintServer()) return E_UNEXPECTED;
    m_dwDrawState |= bits;
    // Bits are merged into each view's own state, so its individual settings survive: 0x30811 with
    // 0x2 added becomes 0x30813.
    return ForEachView([&](IMorView* view) {
        DWORD state = 0;
        view->GetDrawState(&state);
        view->SetDrawState(state | bits);
    });
}

STDMETHODIMP XMorDocumentViews::ClearDrawStateBits(DWORD bits)
{
    if (!PaintServer()) return E_UNEXPECTED;
    m_dwDrawState &= ~bits;
    return ForEachView([&](IMorView* view) {
        DWORD state = 0;
        view->GetDrawState(&state);
        view->SetDrawState(state & ~bits);
    });
}

STDMETHODIMP XMorDocumentViews::SetRedrawQuality(int quality)
{
    // The quality is not stored here: views added later take KmfGetRedrawQuality() instead.
    return ForEachView([&](IMorView* view) {
        view->SetRedrawQuality(quality);
        view->DrawDocument(nullptr);
    });
}

STDMETHODIMP XMorDocumentViews::FindView(HWND window, IMorView** view)
{
    if (view) *view = nullptr;
    if (!PaintServer()) return E_UNEXPECTED;
    if (!view || !window) return E_INVALIDARG;
    IMorView* found = nullptr;
    const HRESULT hr = ForEachView([&](IMorView* candidate) {
        HWND own = nullptr;
        // The walk cannot stop early, so the test of found keeps the first match.
        if (!found && SUCCEEDED(candidate->GetHWND(&own)) && own == window) {
            found = candidate;
            // ForEachView releases its own reference after the call; this one goes to the caller.
            found->AddRef();
        }
    });
    if (FAILED(hr)) return hr;
    *view = found;
    return found ? S_OK : S_FALSE;
}

STDMETHODIMP XMorDocumentViews::RedrawRect(int page, const RECT* rect, LONG_PTR)
{
    RECT copy{0, 0, 0, 0};
    if (rect) {
        // Puts the edges in order: left 50 and right 10 become 10 and 50.
        copy.left = std::min(rect->left, rect->right);
        copy.right = std::max(rect->left, rect->right);
        copy.top = std::min(rect->top, rect->bottom);
        copy.bottom = std::max(rect->top, rect->bottom);
    }
    return ForEachView([&](IMorView* view) {
        int current = -1;
        // Page -1 means all views. Otherwise a view showing another page, or unable to tell its
        // page, is skipped.
        if (page != -1 && (FAILED(view->GetCurrentPage(&current)) || current != page)) return;
        view->DrawDocument(rect ? &copy : nullptr);
    });
}

STDMETHODIMP XMorDocumentViews::RedrawAll()
{
    return ForEachView([](IMorView* view) { view->DrawDocument(nullptr); });
}

STDMETHODIMP XMorDocumentViews::Notify(int code, void* record)
{
    return ForEachView([&](IMorView* view) { view->OnCoreNotify(code, record); });
}
