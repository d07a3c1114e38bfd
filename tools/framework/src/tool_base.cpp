// The tool base: reference counting, the event dispatcher and the default
// operations.
#include "ktools/tool_base.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/view.h"
#include "ktools/module_hooks.h"
#include "win/interlocked.h"

#include <cstring>

// Receives each event of a tool through OnEvent and passes it to one overridable operation, most
// of which do nothing here. Mouse and keyboard events go through DispatchInput first, unless the
// tool is paused; the rest, such as views, commands and pausing, are sorted in OnEvent itself.
// Initialise has to succeed before the document and host can be relied on. The object starts with
// a count of 0, so its creator must take the first reference, and the Release that brings the
// count back to 0 deletes it. It holds a counted reference to the active view but none to the
// document.
CToolBase::CToolBase()
    : m_cRef(0), m_pDocument(nullptr), m_pToolHost(nullptr), m_pView(nullptr), m_guidStart{}, m_dwFlags(0),
      m_hrDblClk(1)
{
    ktools::CountModuleObject(true);
}

CToolBase::~CToolBase()
{
    // The member is cleared before the reference is dropped, so code that runs during Release no
    // longer finds a view here. The document is left alone, as no reference to it is held.
    if (IMorView* view = m_pView) {
        m_pView = nullptr;
        view->Release();
    }
    ktools::CountModuleObject(false);
}

// Answers for two interfaces only, both with the same pointer. On any other the output is set to
// null, as COM requires.
STDMETHODIMP CToolBase::QueryInterface(REFIID iid, void** out)
{
    ktools::ModuleEntry entry;
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMorTool) {
        *out = static_cast<IMorTool*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CToolBase::AddRef()
{
    ktools::ModuleEntry entry;
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CToolBase::Release()
{
    ktools::ModuleEntry entry;
    const LONG left = InterlockedDecrement(&m_cRef);
    if (left != 0) return static_cast<ULONG>(left);
    // Called before the delete, while the derived part of the object still exists; from the base
    // destructor its overrides would no longer be reached. The count is already 0, so an AddRef
    // and Release pair in here would start a second deletion.
    OnFinalRelease();
    delete this;
    return 0;
}

namespace {

// Mouse records are read without a null test, so the sender must supply one. RecordView and
// KeyValue accept null and give null or 0.
const tagEVMOUSEDATA* MouseRecord(void* data)
{
    return static_cast<const tagEVMOUSEDATA*>(data);
}
const POINT* MousePoint(void* data)
{
    // x and y lie side by side as a POINT does.
    static_assert(sizeof(POINT) == 2 * sizeof(LONG));
    return reinterpret_cast<const POINT*>(&MouseRecord(data)->x);
}
IMorView* RecordView(void* data)
{
    return data ? static_cast<const tagEVVIEWDATA*>(data)->pView : nullptr;
}
DWORD KeyValue(void* data)
{
    return data ? static_cast<const tagEVKEYDATA*>(data)->dwValue : 0;
}
// Indexed by button in the order left, right, middle, the same order in which DispatchInput counts
// the up and double-click events.
constexpr DWORD kDblClkBits[3] = {TOOLF_LDBLCLK_PENDING, TOOLF_RDBLCLK_PENDING, TOOLF_MDBLCLK_PENDING};

} // namespace

// Reports through handled whether the event was an input event at all, not whether an operation
// used it. An operation that returns 1 still ends the event in OnEvent.
HRESULT CToolBase::DispatchInput(int event, void* data, bool* handled)
{
    *handled = true;
    switch (event) {
    case TOOLEV_LBUTTONDOWN: return OnLButtonDown(MouseRecord(data)->pView, MousePoint(data));
    case TOOLEV_RBUTTONDOWN: return OnRButtonDown(MouseRecord(data)->pView, MousePoint(data));
    case TOOLEV_MBUTTONDOWN: return OnMButtonDown(MouseRecord(data)->pView, MousePoint(data));
    case TOOLEV_LBUTTONUP:
    case TOOLEV_RBUTTONUP:
    case TOOLEV_MBUTTONUP: {
        // Relies on the three up codes being consecutive: the difference is 0 for left, 1 for
        // right and 2 for middle.
        const int button = event - TOOLEV_LBUTTONUP;
        const DWORD bit = kDblClkBits[button];
        // The button-up that ends a double-click is swallowed: it clears the pending bit and
        // repeats the double-click's result, so OnLButtonUp and its siblings don't see an up
        // without a matching down.
        if ((m_dwFlags & TOOLF_DOUBLE_CLICKS) && (m_dwFlags & bit)) {
            m_dwFlags &= ~bit;
            return m_hrDblClk;
        }
        IMorView* view = MouseRecord(data)->pView;
        if (button == 0) return OnLButtonUp(view, MousePoint(data));
        if (button == 1) return OnRButtonUp(view, MousePoint(data));
        return OnMButtonUp(view, MousePoint(data));
    }
    case TOOLEV_LBUTTONDBLCLK:
    case TOOLEV_RBUTTONDBLCLK:
    case TOOLEV_MBUTTONDBLCLK: {
        const int button = event - TOOLEV_LBUTTONDBLCLK;
        IMorView* view = MouseRecord(data)->pView;
        const POINT* point = MousePoint(data);
        // A tool that has not asked for double-clicks gets the second press as an ordinary
        // button-down, and so its button-up arrives normally as well.
        if (!(m_dwFlags & TOOLF_DOUBLE_CLICKS)) {
            if (button == 0) return OnLButtonDown(view, point);
            if (button == 1) return OnRButtonDown(view, point);
            return OnMButtonDown(view, point);
        }
        // Marks the button so that its next up is recognised as the end of this double-click. Each
        // button has its own bit.
        m_dwFlags |= kDblClkBits[button];
        if (button == 0)
            m_hrDblClk = OnLButtonDblClk(view, point);
        else if (button == 1)
            m_hrDblClk = OnRButtonDblClk(view, point);
        else
            m_hrDblClk = OnMButtonDblClk(view, point);
        return m_hrDblClk;
    }
    case TOOLEV_MOUSEMOVE: return OnMouseMove(MouseRecord(data)->pView, MousePoint(data));
    case TOOLEV_MOUSEWHEEL: {
        const auto* wheel = static_cast<const tagEVWHEELDATA*>(data);
        return OnMouseWheel(wheel->pView, reinterpret_cast<const POINT*>(&wheel->x), wheel->nDelta);
    }
    case TOOLEV_SETCURSOR: return OnSetCursor(RecordView(data));
    case TOOLEV_MODIFIER_DOWN: return OnModifierDown(KeyValue(data));
    case TOOLEV_MODIFIER_UP: return OnModifierUp(KeyValue(data));
    case TOOLEV_KEY: return OnKey(KeyValue(data));
    // A character is the low 16 bits of the value: 0x10041 gives 0x0041.
    case TOOLEV_CHAR: return OnChar(static_cast<WCHAR>(KeyValue(data) & 0xFFFFu));
    case TOOLEV_DEADCHAR: return OnDeadChar(static_cast<WCHAR>(KeyValue(data) & 0xFFFFu));
    // The only way to leave handled false, which sends OnEvent on to its own switch.
    default: *handled = false; return 1;
    }
}

// Works once per tool: a document already stored refuses a second call. Document and host must
// both be present before OnInit runs, so overrides can use them.
HRESULT CToolBase::Initialise(const tagEVINITTOOLDATA* record)
{
    if (m_pDocument) return E_UNEXPECTED;
    if (!record) return E_INVALIDARG;
    IMorDocument* document = nullptr;
    if (record->pDocument &&
        SUCCEEDED(record->pDocument->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) && document)
        document->Release(); // kept without a reference: the document outlives its tools
    m_pDocument = document;
    // Stored without AddRef, so the host has to outlive the tool's use of it.
    m_pToolHost = reinterpret_cast<IMorToolHost*>(record->pToolHost);
    m_guidStart = record->guid;
    if (!m_pDocument || !m_pToolHost) return E_INVALIDARG;
    return OnInit(record->hMainWindow);
}

STDMETHODIMP CToolBase::OnEvent(IMorTool* sender, int event, void* data)
{
    ktools::ModuleEntry entry;
    // The filter sees events even while the tool is paused, because it runs before that test. It
    // returns nothing and cannot stop an event.
    if (event != TOOLEV_END_TOOL) PreFilterEvent(sender, event, data);
    // While paused, input skips its operations and goes on to the switch below like any other
    // event. Commands, view changes and the resume event still get through.
    if (!(m_dwFlags & TOOLF_PAUSED)) {
        bool handled = false;
        const HRESULT hr = DispatchInput(event, data, &handled);
        if (handled) return hr;
    }
    switch (event) {
    case TOOLEV_STOP: OnHideMarks(); return 1;
    case TOOLEV_START: OnShowMarks(); return 1;
    case TOOLEV_DRAWMARKS: {
        const auto* marks = static_cast<const tagEVTOOLMARKSDATA*>(data);
        if (marks) OnDrawMarks(marks->pView, marks->pMapper, marks->hdc);
        return 1;
    }
    case TOOLEV_VIEW_CREATED: OnViewCreated(RecordView(data)); return 1;
    case TOOLEV_ATTACH_VIEW: OnViewAdded(RecordView(data)); return 1;
    case TOOLEV_INIT: return Initialise(static_cast<const tagEVINITTOOLDATA*>(data));
    case TOOLEV_DOCUMENT: OnCommitEdit(); return 1;
    case TOOLEV_VIEW_DESTROYED:
    case TOOLEV_DETACH_VIEW: {
        IMorView* view = RecordView(data);
        // The reference is given up only if the view that goes away is the one held. OnViewDetach
        // runs while m_pView is still set, so an override can use it.
        if (m_pView && m_pView == view) {
            OnViewDetach(view);
            m_pView = nullptr;
            view->Release();
        }
        if (event == TOOLEV_VIEW_DESTROYED)
            OnViewDestroyed(view);
        else
            OnViewRemoved(view);
        return 1;
    }
    // Returns 0, as pause and resume do, where most notifications in this switch return 1.
    case TOOLEV_USERINIT: OnStartData(data); return 0;
    case TOOLEV_TIMER: {
        const auto* timer = static_cast<const tagEVTIMERDATA*>(data);
        return OnTimer(timer ? timer->pView : nullptr, timer ? timer->nTimerId : 0);
    }
    case TOOLEV_COMMAND: {
        const auto* command = static_cast<const tagEVCOMMANDDATA*>(data);
        // Without a record the command carries row -1, the value that also stands for a group not
        // found.
        if (!command) return OnCommand(nullptr, nullptr, nullptr, -1, 0);
        return OnCommand(command->pDocument, command->pView, command->pUIManager, command->nRow, command->nItem);
    }
    case TOOLEV_PAUSE:
        // The flag changes before the hook on both ways, so OnPause runs with the tool already
        // paused and OnResume with input already open.
        m_dwFlags |= TOOLF_PAUSED;
        OnPause();
        return 0;
    case TOOLEV_RESUME:
        m_dwFlags &= ~TOOLF_PAUSED;
        OnResume();
        return 0;
    case TOOLEV_END_TOOL: OnEndTool(); return 1;
    case TOOLEV_RESUME_TOOL: OnResumeTool(); return 1;
    case TOOLEV_DOCUMENT_ACTIVATED: OnDocumentActivated(); return 1;
    case TOOLEV_DOCUMENT_DEACTIVATED: OnDocumentDeactivated(); return 1;
    case TOOLEV_SELECTION_CHANGING:
    case TOOLEV_SELECTION_CHANGED: {
        const auto* selection = static_cast<const tagEVSELECTIONDATA*>(data);
        const int flag = selection ? selection->nFlag : 0;
        if (event == TOOLEV_SELECTION_CHANGING)
            OnSelectionChanging(flag);
        else
            OnSelectionChanged(flag);
        return 1;
    }
    case TOOLEV_VIEW_ACTIVATED: {
        IMorView* view = RecordView(data);
        // The first activated view is kept with a reference of its own, taken before OnViewAttach.
        // Activating the same view again is harmless, but a different one is refused until the
        // held view has been deactivated, detached or destroyed.
        if (!m_pView) {
            if (!view) return 1;
            m_pView = view;
            view->AddRef();
            OnViewAttach(view);
            return 1;
        }
        return m_pView == view ? 1 : E_UNEXPECTED;
    }
    case TOOLEV_VIEW_DEACTIVATED: {
        IMorView* view = RecordView(data);
        // With no view held there is nothing to undo and the event passes. A view other than the
        // held one is an error and leaves the held one in place.
        if (!m_pView) return 1;
        if (m_pView != view) return E_UNEXPECTED;
        OnViewDetach(view);
        m_pView = nullptr;
        view->Release();
        return 1;
    }
    default: break;
    }
    // Tested after the switch, so a code with a case of its own above does not reach OnNotify.
    if (event >= TOOLEV_NOTIFY_FIRST && event <= TOOLEV_NOTIFY_LAST) {
        OnNotify(sender, event, data);
        return 1;
    }
    return OnOtherEvent(sender, event, data);
}

// The default succeeds with 0, because Initialise returns this value as its own result. The other
// defaults with a result return 1.
HRESULT CToolBase::OnInit(HWND)
{
    return 0;
}
void CToolBase::OnFinalRelease() {}
HRESULT CToolBase::OnSetCursor(IMorView*)
{
    return 1;
}
HRESULT CToolBase::OnMouseMove(IMorView*, const POINT*)
{
    return 1;
}
HRESULT CToolBase::OnLButtonDown(IMorView*, const POINT*)
{
    return 1;
}
HRESULT CToolBase::OnRButtonDown(IMorView*, const POINT*)
{
    return 1;
}
HRESULT CToolBase::OnMButtonDown(IMorView*, const POINT*)
{
    return 1;
}
HRESULT CToolBase::OnLButtonUp(IMorView*, const POINT*)
{
    return 1;
}
HRESULT CToolBase::OnRButtonUp(IMorView*, const POINT*)
{
    return 1;
}
HRESULT CToolBase::OnMButtonUp(IMorView*, const POINT*)
{
    return 1;
}
// Reached only when TOOLF_DOUBLE_CLICKS is set; otherwise the second press goes to OnLButtonDown.
// The same holds for the other two buttons.
HRESULT CToolBase::OnLButtonDblClk(IMorView*, const POINT*)
{
    return 1;
}
HRESULT CToolBase::OnRButtonDblClk(IMorView*, const POINT*)
{
    return 1;
}
HRESULT CToolBase::OnMButtonDblClk(IMorView*, const POINT*)
{
    return 1;
}
HRESULT CToolBase::OnMouseWheel(IMorView*, const POINT*, LONG)
{
    return 1;
}
// Attach and detach concern the one view held in m_pView. The added, removed, created and
// destroyed hooks below are called for whatever view the event names, held or not.
void CToolBase::OnViewAttach(IMorView*) {}
void CToolBase::OnViewDetach(IMorView*) {}
void CToolBase::OnViewAdded(IMorView*) {}
void CToolBase::OnViewRemoved(IMorView*) {}
void CToolBase::OnViewCreated(IMorView*) {}
void CToolBase::OnViewDestroyed(IMorView*) {}
void CToolBase::OnStartData(void*) {}
void CToolBase::OnShowMarks() {}
void CToolBase::OnHideMarks() {}
void CToolBase::OnDrawMarks(IMorView*, IMorMapper*, HDC) {}
void CToolBase::DrawMarks(IMorView*, IMorMapper*, HDC) {}
HRESULT CToolBase::OnTimer(IMorView*, UINT)
{
    return 1;
}
HRESULT CToolBase::OnModifierDown(DWORD)
{
    return 1;
}
HRESULT CToolBase::OnModifierUp(DWORD)
{
    return 1;
}
HRESULT CToolBase::OnKey(DWORD)
{
    return 1;
}
HRESULT CToolBase::OnChar(WCHAR)
{
    return 1;
}
HRESULT CToolBase::OnDeadChar(WCHAR)
{
    return 1;
}
void CToolBase::OnSelectionChanging(int) {}
void CToolBase::OnSelectionChanged(int) {}
HRESULT CToolBase::OnCommand(IUnknown*, IMorView*, IMorUIManager*, int, int)
{
    return 1;
}
void CToolBase::OnPause() {}
void CToolBase::OnResume() {}
void CToolBase::OnDocumentActivated() {}
void CToolBase::OnDocumentDeactivated() {}
void CToolBase::OnEndTool()
{
    // A tool that removes itself is found in the host by its own address as the key. Without the
    // flag, ending the tool leaves the host's list to others.
    if ((m_dwFlags & TOOLF_SELF_REMOVING) && m_pToolHost) m_pToolHost->RemoveToolByKey(this);
}
void CToolBase::OnResumeTool() {}
void CToolBase::OnCommitEdit() {}
void CToolBase::OnNotify(IMorTool*, int, void*) {}
// Receives what no case and no notification range claimed, including input codes that arrive while
// the tool is paused.
HRESULT CToolBase::OnOtherEvent(IMorTool*, int, void*)
{
    return 1;
}
void CToolBase::PreFilterEvent(IMorTool*, int, void*) {}
