// CUIManager: the command groups and item states through which the core,
// the tools and the programs talk about commands. 32 rows; a row is free
// while its state array is null.
#include "ui_manager.h"

#include <cstring>
#include <new>

#include "kmf/guids.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/tool_events.h"
#include "kmf/runtime/library.h"
#include "win/thread.h"

namespace {

// 12 is 8 + 4, so it includes kEnabled and such items can be invoked from the start.
constexpr DWORD kInitialState = 12;
constexpr DWORD kEnabled = 4;

// Item handlers are called only on this thread; the methods that reach them test it first.
bool OnMainThread()
{
    return GetCurrentThreadId() == KmfGetMainThreadId();
}

} // namespace

CUIManager::~CUIManager()
{
    // RemoveGroup releases the handlers and frees the arrays that the manager made itself.
    for (int row = 0; row < kRows; ++row)
        if (m_rows[row].states) RemoveGroup(row);
}

STDMETHODIMP CUIManager::Init(IUnknown* document, IUnknown* view, IUnknown* host)
{
    // Plain pointers: the document, view and host outlive their managers.
    m_document = document;
    // Nulled first, so a failed query leaves no host and InvokeItem then answers S_FALSE.
    m_host = nullptr;
    if (host && SUCCEEDED(host->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&m_host))) && m_host)
        m_host->Release();
    m_view = nullptr;
    if (view && SUCCEEDED(view->QueryInterface(IID_IMorView, reinterpret_cast<void**>(&m_view))) && m_view)
        m_view->Release();
    return S_OK;
}

// The gate for row numbers: out of range and free rows both give null, so callers need a single
// test.
CUIManager::Row* CUIManager::Used(int row)
{
    if (row < 0 || row >= kRows || !m_rows[row].states) return nullptr;
    return &m_rows[row];
}

STDMETHODIMP CUIManager::AddGroup(REFGUID group, int count, DWORD* states, int clear, int* outRow)
{
    int row = 0;
    while (row < kRows && m_rows[row].states) ++row;
    if (row == kRows) return E_FAIL;
    if (count < 0) return E_INVALIDARG;
    // A count of 0 still gets one element, but r.count stays 0, so no item index is valid in that
    // row.
    const size_t n = count > 0 ? static_cast<size_t>(count) : 1;
    // Both arrays are made before the row is touched: a failure leaves it
    // free.
    DWORD* owned = nullptr;
    if (!states) {
        owned = new (std::nothrow) DWORD[n];
        if (!owned) return E_OUTOFMEMORY;
    }
    // The parentheses zero the array; a null slot means the item has no handler.
    auto** handlers = new (std::nothrow) IUnknown*[n]();
    if (!handlers) {
        delete[] owned;
        return E_OUTOFMEMORY;
    }
    Row& r = m_rows[row];
    r.group = group;
    r.count = count;
    r.owned = owned != nullptr;
    // A caller's array is used in place, not copied, so it must live until the group is removed.
    r.states = owned ? owned : states;
    r.handlers = handlers;
    // An array made here starts at 0, as does a caller's array with clear set. A caller's array
    // with clear 0 is filled with 12, whatever it held before.
    const DWORD initial = (clear || r.owned) ? 0 : kInitialState;
    for (int i = 0; i < count; ++i) r.states[i] = initial;
    if (outRow) *outRow = row;
    return S_OK;
}

STDMETHODIMP CUIManager::RemoveGroup(int row)
{
    // -1 is what FindGroup stores when it finds nothing, and it gets E_FAIL; other bad rows get
    // E_INVALIDARG.
    if (row == -1) return E_FAIL;
    Row* r = Used(row);
    if (!r) return E_INVALIDARG;
    for (int i = 0; i < r->count; ++i)
        if (r->handlers[i]) r->handlers[i]->Release();
    delete[] r->handlers;
    // A caller's array is left alone. Resetting the row afterwards nulls its states, which marks
    // it free for AddGroup.
    if (r->owned) delete[] r->states;
    *r = Row{};
    return S_OK;
}

STDMETHODIMP CUIManager::FindGroup(REFGUID group, int* outRow)
{
    if (!outRow) return E_INVALIDARG;
    *outRow = -1;
    for (int row = 0; row < kRows; ++row) {
        // The states test comes first because a free row holds an all-zero GUID, which would
        // otherwise match a search for one. If a group was added twice, the lowest row wins.
        if (m_rows[row].states && std::memcmp(&m_rows[row].group, &group, sizeof(GUID)) == 0) {
            *outRow = row;
            return S_OK;
        }
    }
    return E_FAIL;
}

// Hands out the live array, valid until the group is removed. Writing through it changes states
// without telling any handler.
STDMETHODIMP CUIManager::GetGroupInfo(int row, DWORD** outStates)
{
    if (row == -1) return E_FAIL;
    Row* r = Used(row);
    if (!r || !outStates) return E_INVALIDARG;
    *outStates = r->states;
    return S_OK;
}

STDMETHODIMP CUIManager::SetItemHandler(int row, int item, IUnknown* handler)
{
    if (row == -1) return E_FAIL;
    Row* r = Used(row);
    if (!r || item < 0 || item >= r->count) return E_INVALIDARG;
    // The new handler is counted before the old one is released, so setting the same handler again
    // cannot destroy it. Null clears the slot.
    if (handler) handler->AddRef();
    if (r->handlers[item]) r->handlers[item]->Release();
    r->handlers[item] = handler;
    return S_OK;
}

IMorUIItemHandler* CUIManager::Handler(int row, int item)
{
    Row* r = Used(row);
    if (!r || item < 0 || item >= r->count) return nullptr;
    // No query is made here, so SetItemHandler must be given a pointer that already is an
    // IMorUIItemHandler. The result is not counted.
    return static_cast<IMorUIItemHandler*>(r->handlers[item]);
}

// Points into the row's array, so a write through it changes the stored state.
DWORD* CUIManager::State(int row, int item)
{
    Row* r = Used(row);
    if (!r || item < 0 || item >= r->count) return nullptr;
    return &r->states[item];
}

STDMETHODIMP CUIManager::InvokeItem(int row, int item)
{
    if (row == -1) return E_FAIL;
    DWORD* state = State(row, item);
    if (!state) return E_INVALIDARG;
    // A disabled item or a manager without a host answers S_FALSE, and no command is sent.
    if (!(*state & kEnabled) || !m_host) return S_FALSE;
    // The view may be null; if no tool claims the command, the host picks the selection scope from
    // these fields.
    tagEVCOMMANDDATA record{sizeof record, 2, m_document, m_view, this, row, item};
    return KmfToolSendEvent(m_host, nullptr, TOOLEV_COMMAND, &record);
}

// On another thread the handler is skipped without an error, since the caller has already stored
// the state. The handler's own answer is not passed on.
HRESULT CUIManager::Notify(int row, int item, DWORD value, int notify)
{
    if (!notify || !OnMainThread()) return S_OK;
    if (IMorUIItemHandler* handler = Handler(row, item)) handler->OnItemState(row, item, value);
    return S_OK;
}

STDMETHODIMP CUIManager::SetItemState(int row, int item, DWORD value, int notify)
{
    if (row == -1) return E_FAIL;
    DWORD* state = State(row, item);
    if (!state) return E_INVALIDARG;
    // An unchanged value is not announced, so a handler that sets the same state again does not
    // loop.
    if (*state == value) return S_FALSE;
    *state = value;
    return Notify(row, item, value, notify);
}

STDMETHODIMP CUIManager::SetItemStateBits(int row, int item, DWORD bits, int notify)
{
    if (row == -1) return E_FAIL;
    DWORD* state = State(row, item);
    if (!state) return E_INVALIDARG;
    // With state 12, adding 4 changes nothing and gives S_FALSE. With state 8 it gives 12, and the
    // handler is passed the 4, not the 12.
    if ((*state & bits) == bits) return S_FALSE;
    *state |= bits;
    return Notify(row, item, bits, notify);
}

STDMETHODIMP CUIManager::ClearItemStateBits(int row, int item, DWORD bits, int notify)
{
    if (row == -1) return E_FAIL;
    DWORD* state = State(row, item);
    if (!state) return E_INVALIDARG;
    // S_FALSE only if none of the bits is set: clearing 6 from 12 removes the 4 and leaves 8.
    if (!(*state & bits)) return S_FALSE;
    *state &= ~bits;
    return Notify(row, item, bits, notify);
}

STDMETHODIMP CUIManager::GetItemState(int row, int item, DWORD* outState)
{
    if (row == -1) return E_FAIL;
    DWORD* state = State(row, item);
    if (!state || !outState) return E_INVALIDARG;
    *outState = *state;
    return S_OK;
}

// Calls the handler directly, without the tool host and without testing the enabled bit as
// InvokeItem does.
STDMETHODIMP CUIManager::ExecuteItem(int row, int item, LONG_PTR argument, int notify)
{
    if (row == -1) return E_FAIL;
    IMorUIItemHandler* handler = Handler(row, item);
    if (!handler) return E_FAIL;
    if (!OnMainThread()) return S_FALSE;
    const HRESULT hr = handler->OnItemExecute(row, item, argument);
    // Only an exact S_OK is followed by a state report, and this one carries the whole state.
    if (hr == S_OK && notify) handler->OnItemState(row, item, *State(row, item));
    return hr;
}

STDMETHODIMP CUIManager::QueryItem(int row, int item, LONG_PTR argument)
{
    if (row == -1) return E_FAIL;
    IMorUIItemHandler* handler = Handler(row, item);
    if (!handler) return E_FAIL;
    if (!OnMainThread()) return S_FALSE;
    return handler->OnItemQuery(row, item, argument);
}

// Reports each stored state to its handler and stops at the first failure. Otherwise the last
// handler's answer is returned, or S_FALSE if the row has no handlers.
STDMETHODIMP CUIManager::UpdateGroup(int row)
{
    Row* r = Used(row);
    if (!r) return E_INVALIDARG;
    if (!OnMainThread()) return S_FALSE;
    HRESULT answer = S_FALSE;
    for (int item = 0; item < r->count; ++item) {
        IMorUIItemHandler* handler = Handler(row, item);
        if (!handler) continue;
        answer = handler->OnItemState(row, item, r->states[item]);
        if (FAILED(answer)) break;
    }
    return answer;
}

namespace kmf {

IUnknown* NewUIManager()
{
    // A failed allocation stays null through the cast, so the caller must test the result.
    return static_cast<IMorUIManager*>(new (std::nothrow) CUIManager());
}

} // namespace kmf
