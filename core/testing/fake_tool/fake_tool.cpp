/*
 * Test doubles that write down what is done to them: the tool logs events, the view its draw
 * states and updates, the selection its commands. A document ties them together, handing out its
 * selection, a walk over its views and the host interface of a part that a maker function builds
 * around it. The reference counts are plain tallies, and a Release that reaches zero deletes
 * nothing, so whoever creates these objects must keep them alive while they are in use.
 */
#include "fake_tool.h"

#include <algorithm>
#include <cstdint>

#include "kmf/guids.h"
#include "kmf/records/tool_events.h"
#include "win/gdi.h"

STDMETHODIMP KmfRecordingTool::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IMorTool) return E_NOINTERFACE;
    *out = static_cast<IMorTool*>(this);
    AddRef();
    return S_OK;
}

// The event code decides which record type data is cast to, so a sender must pair the two
// correctly. Null data is accepted and leaves view null and value 0. Events outside the listed
// groups are logged with just their code and sender.
STDMETHODIMP KmfRecordingTool::OnEvent(IMorTool* sender, int event, void* data)
{
    KmfToolCall call{event, sender, nullptr, 0};
    switch (event) {
    case TOOLEV_ATTACH_VIEW:
    case TOOLEV_DETACH_VIEW:
    case TOOLEV_VIEW_ACTIVATED:
    case TOOLEV_VIEW_DEACTIVATED:
        if (data) call.view = static_cast<tagEVVIEWDATA*>(data)->pView;
        break;
    case TOOLEV_MODIFIER_DOWN:
    case TOOLEV_MODIFIER_UP:
    case TOOLEV_KEY:
    case TOOLEV_CHAR:
        if (data) call.value = static_cast<tagEVKEYDATA*>(data)->dwValue;
        break;
    case TOOLEV_COMMAND:
        if (data) call.value = static_cast<DWORD>(static_cast<tagEVCOMMANDDATA*>(data)->nItem);
        break;
    case TOOLEV_DRAWMARKS:
        if (data) call.view = static_cast<tagEVTOOLMARKSDATA*>(data)->pView;
        if (data) call.value = static_cast<tagEVTOOLMARKSDATA*>(data)->hdc ? 1 : 0;
        break;
    default: break;
    }
    // Logged before answer runs, so a callback that looks at self.calls already finds the current
    // event as the last entry.
    calls.push_back(call);
    if (answer) return answer(*this, event, data);
    return event == TOOLEV_INIT ? S_OK : S_FALSE;
}

std::vector<int> KmfRecordingTool::Events() const
{
    std::vector<int> out;
    for (const KmfToolCall& c : calls) out.push_back(c.event);
    return out;
}

int KmfRecordingTool::Count(int event) const
{
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [event](const KmfToolCall& c) { return c.event == event; }));
}

KmfFakeView::~KmfFakeView()
{
    if (dc) DeleteDC(dc);
}

STDMETHODIMP KmfFakeView::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IMorView) return E_NOINTERFACE;
    *out = static_cast<IMorView*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP KmfFakeView::GetHWND(HWND* out)
{
    if (!out) return E_INVALIDARG;
    *out = window;
    return S_OK;
}

STDMETHODIMP KmfFakeView::GetDeviceDC(HDC* out)
{
    if (!out) return E_INVALIDARG;
    // One context serves every call and lives until the destructor; ReleaseDeviceDC lowers dcOut
    // but does not delete it.
    if (!dc) dc = CreateCompatibleDC(nullptr);
    *out = dc;
    ++dcOut;
    return dc ? S_OK : E_FAIL;
}

STDMETHODIMP KmfFakeView::ReleaseDeviceDC(HDC given)
{
    if (given != dc) return E_INVALIDARG;
    --dcOut;
    return S_OK;
}

STDMETHODIMP KmfFakeView::SetDrawState(DWORD bits)
{
    drawState = bits;
    drawStates.push_back(bits);
    return S_OK;
}

STDMETHODIMP KmfFakeView::GetDrawState(DWORD* bits)
{
    if (!bits) return E_INVALIDARG;
    *bits = drawState;
    return S_OK;
}

STDMETHODIMP KmfFakeView::GetDefaultMapper(IMorMapper** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr; // the tests' tools do not map
    return S_OK;
}

STDMETHODIMP KmfFakeView::Update(const RECT*, HRGN)
{
    ++updates;
    return S_OK;
}

STDMETHODIMP KmfFakeSelection::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IMorSelection) return E_NOINTERFACE;
    *out = static_cast<IMorSelection*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP KmfFakeSelection::ApplyParameters(LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR e)
{
    commands.push_back({a, b, c, d, e});
    return answer;
}

KmfFakeToolDocument::KmfFakeToolDocument(PartMaker make)
{
    // Set before make runs: make receives this document and may ask it for IMorDocumentViews, and
    // the list's AddRef and Release go through doc.
    m_views.doc = this;
    if (make && SUCCEEDED(make(static_cast<IMorDocument*>(this), &part)) && part)
        part->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&m_host));
    // The document keeps no counted reference to its own host interface.
    if (m_host) m_host->Release();
}

KmfFakeToolDocument::~KmfFakeToolDocument()
{
    // The part is what keeps m_host valid, so a pointer obtained from Host() must not be used
    // after this.
    if (part) part->Release();
}

IMorToolHost* KmfFakeToolDocument::Host()
{
    return m_host;
}

STDMETHODIMP KmfFakeToolDocument::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // While the constructor is still inside make, m_host is null and a request for the host
    // interface gets E_NOINTERFACE.
    if (iid == IID_IUnknown || iid == IID_IMorDocument) {
        *out = static_cast<IMorDocument*>(this);
    } else if (iid == IID_IMorDocumentViews) {
        *out = static_cast<IMorDocumentViews*>(&m_views);
    } else if (iid == IID_IMorToolHost && m_host) {
        *out = m_host;
    } else {
        return E_NOINTERFACE;
    }
    // The count goes to whichever object was handed out; for the view list that is again this
    // document's refs.
    static_cast<IUnknown*>(*out)->AddRef();
    return S_OK;
}

STDMETHODIMP KmfFakeToolDocument::GetSelection(IMorSelection** out)
{
    if (!out) return E_INVALIDARG;
    *out = &selection;
    selection.AddRef();
    return S_OK;
}

STDMETHODIMP KmfFakeToolDocument::Views::QueryInterface(REFIID iid, void** out)
{
    return doc->QueryInterface(iid, out);
}

// Positions are 1-based indexes into the list.
STDMETHODIMP KmfFakeToolDocument::Views::GetFirstView(void** position, IMorView** view)
{
    // Counting from 1 leaves the null position free to mean the end of the list.
    void* first = doc->views.empty() ? nullptr : reinterpret_cast<void*>(std::uintptr_t{1});
    if (position) *position = first;
    if (view) {
        *view = first ? doc->views.front() : nullptr;
        if (*view) (*view)->AddRef();
    }
    return first ? S_OK : S_FALSE;
}

STDMETHODIMP KmfFakeToolDocument::Views::GetNextView(void** position, IMorView** view)
{
    if (!position || !*position) return E_INVALIDARG;
    // With two views, position 1 gives next 2, which is within the size and returns views[1]. The
    // call after that gets 3, sets the position to null and answers S_FALSE; calling again with
    // that null position is E_INVALIDARG.
    const auto next = reinterpret_cast<std::uintptr_t>(*position) + 1;
    const bool has = next <= doc->views.size();
    *position = has ? reinterpret_cast<void*>(next) : nullptr;
    if (view) {
        *view = has ? doc->views[next - 1] : nullptr;
        if (*view) (*view)->AddRef();
    }
    return has ? S_OK : S_FALSE;
}
