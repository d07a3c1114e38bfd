// CToolHost: a document's ordered tool list and the dispatch of input, view changes,
// notifications and UI commands to its tools as tool events.
#include "tool_host.h"

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/notification.h"
#include "kmf/interfaces/view.h"
#include "kmf/internal/runtime/tool_addins.h"
#include "kmf/records/tool_events.h"
#include "kmf/runtime/library.h"
#include "win/gdi.h"
#include "win/user.h"

namespace {

// Set when RemoveTool has to defer a removal; while it is clear, PurgeDeferred returns at once.
constexpr DWORD kPendingRemovals = 0x1;
constexpr DWORD kToolMarksShown = 0x20000;

// A blind node carries 0, so a null result marks a tool that was removed during a broadcast and
// still waits for its release.
IMorTool* ToolOf(dsDListNode* node)
{
    return reinterpret_cast<IMorTool*>(dsDListData(node));
}

// Calls f(view) for every view of the document, in creation order.
template <typename F>
void ForEachView(IUnknown* document, F&& f)
{
    if (!document) return;
    IMorDocumentViews* views = nullptr;
    if (FAILED(document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views))) || !views) return;
    void* position = nullptr;
    IMorView* view = nullptr;
    HRESULT hr = views->GetFirstView(&position, &view);
    while (hr == S_OK && view) {
        f(view);
        view->Release();
        view = nullptr;
        hr = views->GetNextView(&position, &view);
    }
    // A view handed back with a code other than S_OK is not visited, but its reference still has
    // to be given up.
    if (view) view->Release();
    views->Release();
}

} // namespace

// The stop count begins at 1, so the host is stopped until a start event brings it to 0.
CToolHost::CToolHost()
    : m_tools(dsDListCreate()), m_deferred(dsDListCreate()), m_attached(nullptr), m_stopCount(1), m_capture(nullptr),
      m_captureCount(0), m_nextTimer(100), m_buttons(0), m_flags(0), m_depth(0), m_insertion(nullptr), m_lockCounter(0)
{}

CToolHost::~CToolHost()
{
    // The document normally empties the list first (ReleaseTools); a host
    // made alone may still hold tools, which it releases without events.
    if (m_deferred) {
        // Each deferred entry holds the reference that its blind node gave up. The walk over
        // m_tools below skips blind nodes, so no tool is released twice.
        for (dsDListNode* n = m_deferred->head; n;) {
            dsDListNode* next = n->next;
            if (IMorTool* tool = ToolOf(n)) tool->Release();
            n = next;
        }
        dsDListDelete(m_deferred);
    }
    if (m_tools) {
        ULONG_PTR data = 0;
        for (dsDListNode* n = dsDListFirst(m_tools, &data); n; n = dsDListNext(n, &data))
            reinterpret_cast<IMorTool*>(data)->Release();
        dsDListDelete(m_tools);
    }
    if (m_attached) m_attached->Release();
    if (m_capture) m_capture->Release();
}

// ---- dispatch --------------------------------------------------------------------

STDMETHODIMP CToolHost::SendEvent(IUnknown* sender, int event, void* data)
{
    HRESULT result = S_FALSE;
    // The answer steers the rest: a failure ends the call, S_OK lets the tools hear the event, and
    // S_FALSE keeps it from them.
    const HRESULT pre = PreDispatch(event, data);
    if (FAILED(pre)) return pre;
    if (pre == S_OK) {
        result = BroadcastEvent(sender, event, data);
        // The context lent for event 12 goes back even when a tool failed.
        if (FAILED(result)) {
            if (event == TOOLEV_DRAWMARKS) PostDispatch(event, data, result);
            return result;
        }
    }
    // The service hears a notification after the tools, even when one of them claimed it with
    // S_OK, but not when a tool failed it.
    if (event >= TOOLEV_NOTIFY_FIRST && event <= TOOLEV_NOTIFY_LAST) {
        if (auto* service = static_cast<IMorNotificationService*>(
                KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService))) {
            service->Notify(Outer(), event, data);
            service->Release();
        }
    }
    if (pre != S_OK && event == TOOLEV_DRAWMARKS) return result;
    return PostDispatch(event, data, result);
}

// Host state changes before the tools hear of the event, so a tool that calls GetKeyState while
// handling a button press already finds that button's bit set.
HRESULT CToolHost::PreDispatch(int event, void* data)
{
    switch (event) {
    case TOOLEV_LBUTTONDOWN:
    case TOOLEV_LBUTTONDBLCLK: m_buttons |= TOOLBTN_LEFT; return S_OK;
    case TOOLEV_RBUTTONDOWN:
    case TOOLEV_RBUTTONDBLCLK: m_buttons |= TOOLBTN_RIGHT; return S_OK;
    case TOOLEV_MBUTTONDOWN:
    case TOOLEV_MBUTTONDBLCLK: m_buttons |= TOOLBTN_MIDDLE; return S_OK;
    case TOOLEV_LBUTTONUP: m_buttons &= ~TOOLBTN_LEFT; return S_OK;
    case TOOLEV_RBUTTONUP: m_buttons &= ~TOOLBTN_RIGHT; return S_OK;
    case TOOLEV_MBUTTONUP: m_buttons &= ~TOOLBTN_MIDDLE; return S_OK;
    case TOOLEV_STOP: {
        // Tools hear only the change from running to stopped.
        const bool running = m_stopCount == 0;
        // Starting from 0, two stops give 1 (S_OK) and 2 (S_FALSE), and two starts give 1
        // (S_FALSE) and 0 (S_OK): the tools hear one stop and one start. Stops and starts must
        // therefore pair.
        ++m_stopCount;
        return running ? S_OK : S_FALSE;
    }
    case TOOLEV_START: return --m_stopCount == 0 ? S_OK : S_FALSE;
    case TOOLEV_DRAWMARKS: {
        auto* record = static_cast<tagEVTOOLMARKSDATA*>(data);
        if (!record || !record->pView) return E_INVALIDARG;
        HDC dc = nullptr;
        const HRESULT hr = record->pView->GetDeviceDC(&dc);
        if (FAILED(hr)) return hr;
        if (!dc) return E_FAIL;
        // The borrowed context replaces whatever the sender put in the record. PostDispatch gives
        // back the context it finds in this field, so a tool must leave the field unchanged.
        record->hdc = dc;
        if (record->hClip) SelectClipRgn(dc, record->hClip);
        return S_OK;
    }
    case TOOLEV_VIEW_ACTIVATED: {
        auto* record = static_cast<tagEVVIEWDATA*>(data);
        IMorView* view = record ? record->pView : nullptr;
        // The host holds one active view, with a reference. Activating the same view again is not
        // broadcast, and another view is refused until the first is deactivated.
        if (!m_attached) {
            m_attached = view;
            if (view) view->AddRef();
            return S_OK;
        }
        return m_attached == view ? S_FALSE : E_UNEXPECTED;
    }
    case TOOLEV_VIEW_DEACTIVATED: {
        auto* record = static_cast<tagEVVIEWDATA*>(data);
        IMorView* view = record ? record->pView : nullptr;
        // Without an active view there is nothing to tell the tools. A view other than the active
        // one is an error and leaves the active one in place.
        if (!m_attached) return S_FALSE;
        if (m_attached != view) return E_UNEXPECTED;
        m_attached->Release();
        m_attached = nullptr;
        return S_OK;
    }
    default: return S_OK;
    }
}

HRESULT CToolHost::PostDispatch(int event, void* data, HRESULT result)
{
    if (event == TOOLEV_DRAWMARKS) {
        auto* record = static_cast<tagEVTOOLMARKSDATA*>(data);
        if (record->hClip) SelectClipRgn(record->hdc, nullptr);
        record->pView->ReleaseDeviceDC(record->hdc);
        return result;
    }
    // Only S_FALSE, where no tool claimed the event, opens the fallbacks below: the shortcut table
    // for keys and characters, the selection for commands.
    if (result != S_FALSE) return result;
    switch (event) {
    case TOOLEV_KEY:
    case TOOLEV_CHAR: {
        const auto* record = static_cast<const tagEVKEYDATA*>(data);
        if (!record) return result;
        DWORD bits = 0;
        // Inside the class this name means the host's own method, not the Win32 function, so the
        // bits hold the keyboard modifiers together with the tracked mouse buttons.
        GetKeyState(&bits);
        // The whole UTF-16 value: its low byte alone would match the
        // shortcut of another character.
        return event == TOOLEV_KEY ? kmf::shortcutFindKey(record->dwValue, bits, Outer(), m_attached)
                                   : kmf::shortcutFindChar(record->dwValue, bits, Outer(), m_attached);
    }
    case TOOLEV_COMMAND: return CommandToSelection(data);
    default: return result;
    }
}

// Last stop of a command that no tool claimed. When the document or its selection cannot be
// reached the answer is S_FALSE, so the command counts as unhandled and not as failed.
HRESULT CToolHost::CommandToSelection(const void* data)
{
    const auto* record = static_cast<const tagEVCOMMANDDATA*>(data);
    if (!record || !Outer()) return S_FALSE;
    IMorDocument* document = nullptr;
    if (FAILED(Outer()->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) || !document)
        return S_FALSE;
    IMorSelection* selection = nullptr;
    HRESULT hr = document->GetSelection(&selection);
    document->Release();
    if (FAILED(hr) || !selection) return S_FALSE;
    // The narrowest target named by the record decides: 3 with a view, even if a document is also
    // set, 2 with only a document, 1 with neither.
    const LONG_PTR scope = record->pView ? 3 : record->pDocument ? 2 : 1;
    hr = selection->ApplyParameters(scope, reinterpret_cast<LONG_PTR>(record->pView),
                                    reinterpret_cast<LONG_PTR>(record->pUIManager), record->nRow, record->nItem);
    selection->Release();
    return hr;
}

// Offers the event to the tools in list order until one returns S_OK or a failure, which becomes
// the result. Any other success code passes the event on, and S_FALSE is the answer if nobody
// stops it.
STDMETHODIMP CToolHost::BroadcastEvent(IUnknown* sender, int event, void* data)
{
    IMorTool* from = nullptr;
    if (sender) sender->QueryInterface(IID_IMorTool, reinterpret_cast<void**>(&from));
    // While the depth is above 0, RemoveTool only blinds nodes, so the node this walk stands on
    // stays linked even if its tool removes itself.
    ++m_depth;
    HRESULT result = S_FALSE;
    ULONG_PTR value = 0;
    // Blind nodes (tools removed meanwhile) are skipped by the walkers and
    // stay linked until the outermost broadcast ends.
    for (dsDListNode* n = dsDListFirst(m_tools, &value); n; n = dsDListNext(n, &value)) {
        auto* tool = reinterpret_cast<IMorTool*>(value);
        // The sender does not hear its own event. The second comparison covers a sender whose
        // query gave a different pointer or none.
        if (tool == from || static_cast<IUnknown*>(tool) == sender) continue;
        const HRESULT hr = tool->OnEvent(from, event, data);
        if (hr == S_OK || FAILED(hr)) {
            result = hr;
            break;
        }
    }
    if (--m_depth == 0) PurgeDeferred();
    // Released after the purge, so a sender removed during its own broadcast lives until here.
    if (from) from->Release();
    return result;
}

// ---- the tool list ---------------------------------------------------------------

STDMETHODIMP CToolHost::InitTools()
{
    m_insertion = nullptr;
    int value = 0;
    // The add-in tools are listed before the start event goes out, so they are there to hear it.
    const HRESULT hr = kmf::CreateAddInTools(static_cast<IMorToolHost*>(this), &value);
    if (FAILED(hr)) return hr;
    return KmfToolSendEvent(static_cast<IMorToolHost*>(this), nullptr, TOOLEV_START, nullptr);
}

STDMETHODIMP CToolHost::StartTool(IMorTool* tool, const GUID* guid, void* data, void* reference, BOOL after,
                                  void** node)
{
    if (!Outer()) return E_UNEXPECTED;
    if (!tool) return E_INVALIDARG;
    // The tool is listed before it is initialised. Without a reference node, a nonzero "after"
    // puts it at the head and 0 at the tail.
    dsDListNode* added = m_tools ? dsDListAdd(m_tools, static_cast<dsDListNode*>(reference), after ? 1 : 0,
                                              reinterpret_cast<ULONG_PTR>(tool))
                                 : nullptr;
    if (!added) return E_OUTOFMEMORY;
    // This reference belongs to the list node; removing the tool gives it up, directly or through
    // the deferred list.
    tool->AddRef();
    if (node) {
        *node = added;
        // The insertion node moves only when the caller asks for the new node.
        m_insertion = added;
    }
    const HRESULT hr = StartListed(tool, guid, data);
    if (hr == S_FALSE) {
        // The tool declined: the caller's node must not name a node that is
        // gone, so it keeps the reference it came with.
        if (node && *node == added) *node = reference;
        RemoveTool(added);
    }
    return hr;
}

// Brings a new tool up to the document's present state by replaying what it missed, in order:
// init, user data, the existing views, the active view, and start if the host is running. An init
// answer other than S_OK ends this at once and goes back to StartTool.
HRESULT CToolHost::StartListed(IMorTool* tool, const GUID* guid, void* data)
{
    tagEVINITTOOLDATA init{};
    init.cbSize = sizeof init;
    init.dwVersion = 2;
    init.pDocument = Outer();
    init.pToolHost = static_cast<IMorToolHost*>(this);
    // Without a guid the field stays all zero from the initialisation above.
    if (guid) init.guid = *guid;
    init.hMainWindow = KmfGetMainframeHwndExt();
    HRESULT hr = tool->OnEvent(nullptr, TOOLEV_INIT, &init);
    if (hr != S_OK) return hr;
    if (data) tool->OnEvent(nullptr, TOOLEV_USERINIT, data);
    ForEachView(Outer(), [&](IMorView* view) {
        tagEVVIEWDATA record{sizeof(tagEVVIEWDATA), 1, view};
        tool->OnEvent(nullptr, TOOLEV_ATTACH_VIEW, &record);
    });
    if (m_attached) {
        tagEVVIEWDATA record{sizeof(tagEVVIEWDATA), 1, m_attached};
        tool->OnEvent(nullptr, TOOLEV_VIEW_ACTIVATED, &record);
    }
    // In a stopped host the tool gets its start later, from the broadcast sent when the stop count
    // reaches 0.
    if (m_stopCount == 0) tool->OnEvent(nullptr, TOOLEV_START, nullptr);
    return S_OK;
}

// The walk skips blind nodes, so a tool already waiting for its release is not found, and
// RemoveToolByKey then answers E_INVALIDARG where RemoveTool on its node answers S_FALSE.
STDMETHODIMP CToolHost::FindTool(IMorTool* tool, void** node)
{
    if (!tool || !node) return E_INVALIDARG;
    ULONG_PTR value = 0;
    for (dsDListNode* n = dsDListFirst(m_tools, &value); n; n = dsDListNext(n, &value)) {
        if (reinterpret_cast<IMorTool*>(value) == tool) {
            *node = n;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

STDMETHODIMP CToolHost::RemoveToolByKey(IMorTool* tool)
{
    void* node = nullptr;
    const HRESULT hr = FindTool(tool, &node);
    return FAILED(hr) ? hr : RemoveTool(node);
}

// The removed event comes last, after the tool has left each view.
void CToolHost::SendDetachEvents(IMorTool* tool)
{
    ForEachView(Outer(), [&](IMorView* view) {
        tagEVVIEWDATA record{sizeof(tagEVVIEWDATA), 1, view};
        tool->OnEvent(nullptr, TOOLEV_DETACH_VIEW, &record);
    });
    tool->OnEvent(nullptr, TOOLEV_REMOVED, nullptr);
}

// The node must be one still linked in this host's list, such as StartTool or FindTool returns.
STDMETHODIMP CToolHost::RemoveTool(void* node)
{
    auto* n = static_cast<dsDListNode*>(node);
    if (!n) return E_INVALIDARG;
    IMorTool* tool = ToolOf(n);
    if (!tool) return S_FALSE; // already waiting for its release
    if (m_depth > 0) {
        // The deferred entry is made before the node is blinded: if memory runs out, the tool is
        // still listed and nothing has changed.
        if (!dsDListAdd(m_deferred, nullptr, 0, reinterpret_cast<ULONG_PTR>(tool))) return E_OUTOFMEMORY;
        dsDListBlind(n);
        m_flags |= kPendingRemovals;
        // Sent once the node is blind, so a tool that answers by removing the same node again gets
        // S_FALSE and is not deferred twice.
        SendDetachEvents(tool);
        return S_OK;
    }
    // The insertion node steps back before its node is freed; if that node was the head, it
    // becomes null.
    if (m_insertion == n) m_insertion = n->prev;
    dsDListRemove(m_tools, n);
    tool->Release();
    return S_OK;
}

void CToolHost::PurgeDeferred()
{
    if (!(m_flags & kPendingRemovals)) return;
    // Cleared before any tool is released, so a nested call made by a release returns at once
    // unless it has deferred removals of its own.
    m_flags &= ~kPendingRemovals;
    // The insertion node must not be one of the blind nodes about to go.
    auto* insertion = static_cast<dsDListNode*>(m_insertion);
    while (insertion && dsDListData(insertion) == 0) insertion = insertion->prev;
    // With A, B, C listed, B and C blind and the insertion node at C, the steps back end at A; if
    // A were blind too, the result would be null.
    m_insertion = insertion;
    dsDListConsolidateBlindness(m_tools);
    std::vector<IMorTool*> released;
    while (dsDListNode* n = m_deferred->head)
        released.push_back(reinterpret_cast<IMorTool*>(dsDListRemove(m_deferred, n)));
    // Released last: a tool's destructor may call back into the host.
    for (IMorTool* tool : released) tool->Release();
}

void CToolHost::ReleaseTools()
{
    // With the depth at 0, a tool that removes another one while it is being detached takes effect
    // at once instead of being deferred.
    const LONG depth = std::exchange(m_depth, 0);
    m_flags |= kPendingRemovals;
    PurgeDeferred();
    m_insertion = nullptr;
    // The head is fetched anew each time because the events sent below may change the list. Each
    // node is unlinked before its tool hears anything, so that tool can no longer be found.
    while (dsDListNode* n = dsDListFirst(m_tools, nullptr)) {
        IMorTool* tool = ToolOf(n);
        dsDListRemove(m_tools, n);
        SendDetachEvents(tool);
        tool->Release();
    }
    // A broadcast that was running around this call still lowers the depth when it ends, so its
    // count is put back.
    m_depth = depth;
}

// The node is null when nothing has been inserted, and it is valid only while it stays linked.
STDMETHODIMP CToolHost::GetCurrentValue(void** node)
{
    if (!node) return E_INVALIDARG;
    *node = m_insertion;
    return S_OK;
}

// ---- capture, timers, keys -------------------------------------------------------

STDMETHODIMP CToolHost::SetCapture(IMorView* view)
{
    if (!view) return E_INVALIDARG;
    if (m_capture && m_capture != view) return E_UNEXPECTED;
    // Captures nest on one view: two calls need two releases, and only the first takes the
    // reference and the window capture.
    if (m_captureCount++ == 0) {
        m_capture = view;
        view->AddRef();
        HWND window = nullptr;
        if (SUCCEEDED(view->GetHWND(&window)) && window) ::SetCapture(window);
    }
    return S_OK;
}

STDMETHODIMP CToolHost::ReleaseCapture(IMorView* view)
{
    if (!view) return E_INVALIDARG;
    if (view != m_capture) return E_UNEXPECTED;
    // With a count of 2, the first release gives 1 and S_FALSE and the capture stays; the second
    // gives 0 and ends it.
    if (--m_captureCount > 0) return S_FALSE;
    m_captureCount = 0;
    // Cleared before the Win32 call, which notifies the window that loses the capture; code run
    // from there finds the host free to capture again.
    m_capture = nullptr;
    view->Release();
    ::ReleaseCapture();
    return S_OK;
}

STDMETHODIMP CToolHost::SetTimer(IMorView* view, UINT milliseconds, UINT* id)
{
    if (!view || !id) return E_INVALIDARG;
    *id = m_nextTimer++;
    HWND window = nullptr;
    if (FAILED(view->GetHWND(&window)) || !window) return E_FAIL;
    // The id comes from a counter that starts at 100, so timers on different views of this host
    // get different ids. Without a callback, Windows reports the timer to the window as WM_TIMER.
    return ::SetTimer(window, *id, milliseconds, nullptr) ? S_OK : E_FAIL;
}

STDMETHODIMP CToolHost::KillTimer(IMorView* view, UINT id)
{
    if (!view) return E_INVALIDARG;
    HWND window = nullptr;
    if (SUCCEEDED(view->GetHWND(&window)) && window) ::KillTimer(window, id);
    return S_OK;
}

// The button bits come from the events that went through SendEvent, not from the mouse itself.
STDMETHODIMP CToolHost::GetKeyState(DWORD* bits)
{
    if (!bits) return E_INVALIDARG;
    *bits = kmf::KeyboardModifierBits() | m_buttons;
    return S_OK;
}

// Calls must balance: while the counter is not 0, UpdateToolMarks leaves the drawing to the view.
STDMETHODIMP CToolHost::LockCounter(BOOL add)
{
    m_lockCounter += add ? 1 : -1;
    return S_OK;
}

// ---- tool marks ------------------------------------------------------------------

STDMETHODIMP CToolHost::UpdateToolMarks(IMorView* view, IMorTool* tool)
{
    return Marks(view, tool, true);
}

STDMETHODIMP CToolHost::DrawToolMarks(IMorView* view, IMorTool* tool)
{
    return Marks(view, tool, false);
}

// Without a view, the marks are handled in each view of the document. A failing view does not stop
// the others, and the first failure is returned.
HRESULT CToolHost::Marks(IMorView* view, IMorTool* tool, bool update)
{
    if (view) return MarksInView(view, tool, update);
    HRESULT result = S_OK;
    ForEachView(Outer(), [&](IMorView* each) {
        const HRESULT hr = MarksInView(each, tool, update);
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    });
    return result;
}

HRESULT CToolHost::MarksInView(IMorView* view, IMorTool* tool, bool update)
{
    DWORD state = 0;
    // A view that does not show tool marks needs no work, which is not an error.
    if (FAILED(view->GetDrawState(&state)) || !(state & kToolMarksShown)) return S_OK;
    if (update && m_lockCounter != 0) {
        // Marks are locked: the view redraws them itself.
        view->SetDrawState(state & ~kToolMarksShown);
        view->Update(nullptr, nullptr);
        // While the bit was off, a nested request for marks in this view returned at the test
        // above; the state read at the start is now put back whole.
        view->SetDrawState(state);
        return S_OK;
    }
    // GetClipRgn copies into an existing region, so an empty one is made first. It answers 1 only
    // if the context has a clip region.
    HRGN saved = CreateRectRgn(0, 0, 0, 0);
    if (!saved) return E_OUTOFMEMORY;
    IMorMapper* mapper = nullptr;
    HDC dc = nullptr;
    HRESULT hr = view->GetDefaultMapper(&mapper);
    if (SUCCEEDED(hr)) hr = view->GetDeviceDC(&dc);
    if (SUCCEEDED(hr) && dc) {
        const bool hadClip = GetClipRgn(dc, saved) == 1;
        tagEVTOOLMARKSDATA record{sizeof(tagEVTOOLMARKSDATA), 2, view, mapper, dc, nullptr};
        // A given tool draws alone. If the marks are locked, which only DrawToolMarks can reach
        // here, the tool is ignored and all tools are asked.
        if (tool && (update || m_lockCounter == 0)) {
            hr = tool->OnEvent(nullptr, TOOLEV_DRAWMARKS, &record);
        } else {
            // PreDispatch borrows a context of its own for this event and PostDispatch returns it;
            // the one held here serves to restore the clipping.
            record.hdc = nullptr;
            hr = SendEvent(nullptr, TOOLEV_DRAWMARKS, &record);
        }
        SelectClipRgn(dc, hadClip ? saved : nullptr);
        view->ReleaseDeviceDC(dc);
    }
    if (mapper) mapper->Release();
    DeleteObject(saved);
    // S_FALSE from tools that drew nothing is turned into S_OK.
    return FAILED(hr) ? hr : S_OK;
}

// ---- construction ----------------------------------------------------------------

namespace kmf {

IUnknown* NewToolHost()
{
    auto* host = new (std::nothrow) CToolHost();
    if (host && !host->Complete()) {
        // The new host has no reference yet, so taking one and dropping it destroys the incomplete
        // object through its normal lifetime.
        host->Inner()->AddRef();
        host->Inner()->Release();
        return nullptr;
    }
    return host ? host->Inner() : nullptr;
}

// The caller gets one reference to the inner IUnknown, which controls the part's lifetime apart
// from the owner's. On failure the output is null.
HRESULT CreateToolHostPart(IUnknown* owner, IUnknown** inner)
{
    if (!inner) return E_INVALIDARG;
    *inner = nullptr;
    IUnknown* part = NewToolHost();
    if (!part) return E_OUTOFMEMORY;
    CToolHost::FromInner(part)->SetOwner(owner);
    part->AddRef();
    *inner = part;
    return S_OK;
}

void ReleaseToolHostTools(IUnknown* inner)
{
    if (CToolHost* host = CToolHost::FromInner(inner)) host->ReleaseTools();
}

} // namespace kmf
