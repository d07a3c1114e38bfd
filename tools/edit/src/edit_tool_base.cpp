// The edit tool base: the edited object, the drag with its XOR feedback, the
// writing of a change and the commands an edit blocks.
#include "kedit/edit_tool_base.h"

#include "kmf/document/undo.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>

namespace {

// Clears the result before anything can fail, so a caller that ignores the return value gets an
// all-zero rectangle. ApplyObjectChange relies on this and reads all zeros as "no earlier bounds".
bool SelectionBounds(IMorDocument* document, RECT* out)
{
    *out = RECT{};
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    if (!document || FAILED(document->GetSelection(&selection.m_p)) || !selection) return false;
    tagMORSELECTIONINFO* info = nullptr;
    if (selection->GetInfo(&info) != S_OK || !info) return false;
    *out = info->rcOuterBounds;
    return true;
}

} // namespace

// m_nHidden counts hides that are still open and starts at two, so OnShowMarks has to run two
// times more than OnHideMarks before DrawFeedback is called.
CEditToolBase::CEditToolBase()
    : m_bDragging(FALSE), m_pMapper(nullptr), m_hDragDC(nullptr), m_ptPress{}, m_ptCurrent{}, m_ptLast{}, m_nHidden(2),
      m_bFirstMove(FALSE), m_hDefaultCursor(nullptr), m_hCursor(nullptr), m_bApplying(FALSE), m_bOwnRedraw(TRUE),
      m_pObject(nullptr), m_pUIManager(nullptr), m_nPage(0), m_bFromSelection(TRUE), m_bRestoreItem32(FALSE),
      m_hDragWindow(nullptr), m_pDragView(nullptr)
{
    m_dwFlags |= TOOLF_SELF_REMOVING;
    m_hDefaultCursor = LoadCursorA(KmfGetResourceInstExt(), MAKEINTRESOURCEA(EDITCURSOR_DEFAULT));
}

// Gives back what is still held, including the mapper and DC of a drag that did not get as far as
// EndDrag.
CEditToolBase::~CEditToolBase()
{
    // The flag is still set when PressConstraintItems saw Ctrl go down but not up. The item is
    // then invoked once more to undo the press, which has to happen while m_pUIManager is still
    // held.
    if (m_bRestoreItem32 && m_pUIManager) {
        int row = -1;
        if (SUCCEEDED(m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row))) m_pUIManager->InvokeItem(row, 32);
    }
    if (m_hDragDC) ReleaseDC(m_hDragWindow, m_hDragDC);
    if (m_pMapper) m_pMapper->Release();
    // The member is cleared before the release, so code reached from Release finds null and not a
    // dying pointer.
    if (IMorUIManager* ui = m_pUIManager) {
        m_pUIManager = nullptr;
        ui->Release();
    }
}

// ---- start and end -----------------------------------------------------------------------------

HRESULT CEditToolBase::OnInit(HWND)
{
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    HRESULT hr = m_pDocument->GetSelection(&selection.m_p);
    if (FAILED(hr)) return hr;
    if (!selection) return E_UNEXPECTED;
    // An object already set by OnOtherEvent is kept; otherwise the first selected object is
    // edited. QueryInterface adds the reference that OnFinalRelease gives back.
    if (!m_pObject) {
        void* first = selection->GetFirst();
        if (!first) return E_UNEXPECTED;
        CInterfacePtr<IUnknown, IID_IUnknown> item;
        hr = selection->GetItemObject(first, &item.m_p);
        if (FAILED(hr)) return hr;
        if (!item) return E_UNEXPECTED;
        hr = item->QueryInterface(IID_IMorObject, reinterpret_cast<void**>(&m_pObject));
        if (FAILED(hr)) {
            m_pObject = nullptr;
            return hr;
        }
    }
    // The page comes from the selection even when the object came from an event. If GetInfo has
    // nothing to give, m_nPage keeps its value of 0 from the constructor.
    tagMORSELECTIONINFO* info = nullptr;
    if (selection->GetInfo(&info) == S_OK && info) m_nPage = info->nPage;
    hr = m_pDocument->GetUIManager(&m_pUIManager);
    if (FAILED(hr)) return hr;
    return m_pUIManager ? 0 : E_UNEXPECTED;
}

// The edited object is released here and not in the destructor, and the member is cleared first so
// that nothing reached from Release can use it.
void CEditToolBase::OnFinalRelease()
{
    if (IMorObject* object = m_pObject) {
        m_pObject = nullptr;
        object->Release();
    }
    CToolBase::OnFinalRelease();
}

// Takes the object to edit from the event's record instead of the selection. Each lookup has to
// succeed before the member changes, so a failure leaves the previous object in place.
HRESULT CEditToolBase::OnOtherEvent(IMorTool* sender, int event, void* data)
{
    if (event != TOOLEV_EDIT_OBJECT) return CToolBase::OnOtherEvent(sender, event, data);
    const auto* record = static_cast<const tagEVEDITOBJECTDATA*>(data);
    if (!record || !record->pDocument) return E_FAIL;
    CInterfacePtr<IMorDocument, IID_IMorDocument> document;
    if (FAILED(document = record->pDocument) || !document) return E_FAIL;
    CInterfacePtr<IUnknown, IID_IUnknown> unknown;
    if (FAILED(document->GetObject(&record->object, &unknown.m_p)) || !unknown) return E_FAIL;
    IMorObject* object = nullptr;
    if (FAILED(unknown->QueryInterface(IID_IMorObject, reinterpret_cast<void**>(&object))) || !object) return E_FAIL;
    if (m_pObject) m_pObject->Release();
    m_pObject = object;
    // From here on ApplyObjectChange writes straight to this object with SetData and no longer
    // through a transfer to the document.
    m_bFromSelection = FALSE;
    return 0;
}

// ---- the drag ----------------------------------------------------------------------------------

bool CEditToolBase::ToDocument(const POINT* viewPoint, POINT* out) const
{
    *out = *viewPoint;
    // MAPF_INVERSE turns view pixels into document units. The drag code ignores the result;
    // without a mapper the output simply stays the view point copied above.
    return m_pMapper && SUCCEEDED(m_pMapper->MapPoints(viewPoint, out, 1, nullptr, nullptr, MAPF_INVERSE));
}

// Takes the mapper as a parameter because marks and hover tests also run outside a drag, when
// m_pMapper is null. A null mapper gives the document point back unchanged.
POINT CEditToolBase::ToView(IMorMapper* mapper, POINT docPoint) const
{
    POINT out = docPoint;
    if (mapper) mapper->MapPoints(&docPoint, &out, 1, nullptr, nullptr, 0);
    return out;
}

// Starts a drag and returns 0 only when it is running. Members are filled after both the mapper
// and the DC have been obtained, so a failed start leaves no half-open drag behind.
HRESULT CEditToolBase::OnLButtonDown(IMorView* view, const POINT* point)
{
    if (!view || !point) return 1;
    if (m_pToolHost) {
        tagEVMOUSEDATA offer{sizeof(tagEVMOUSEDATA), 1, view, point->x, point->y};
        // The press is offered through the host first. An answer of 0 means that it has been
        // taken, so no drag starts.
        if (m_pToolHost->SendEvent(nullptr, TOOLEV_PRESS_OFFERED, &offer) == 0) return 1;
    }
    OnPress(point);
    IMorMapper* mapper = nullptr;
    HRESULT hr = view->GetDefaultMapper(&mapper);
    if (FAILED(hr)) return hr;
    if (!mapper) return E_FAIL;
    HWND window = nullptr;
    HRESULT began = E_OUTOFMEMORY;
    HDC dc = ktools::OpenDragDC(
        view, &window, [this](HDC d) { return OnBeginDraw(d); }, &began);
    // m_pMapper does not own the mapper yet, so this exit has to release it itself.
    if (!dc) {
        mapper->Release();
        return began;
    }
    m_pMapper = mapper;
    m_hDragDC = dc;
    m_hDragWindow = window;
    m_pDragView = view;
    ToDocument(point, &m_ptPress);
    m_ptCurrent = m_ptPress;
    m_ptLast = m_ptPress;
    // Runs while m_bDragging is still FALSE, so an override can set up its state before any step
    // counts as part of the drag.
    OnDragBegin(&m_ptPress);
    m_bDragging = TRUE;
    m_bFirstMove = TRUE;
    // Paired with VIEWCMD_RESUME in EndDrag, which therefore has to run for every drag started
    // here.
    PauseViews(VIEWCMD_PAUSE);
    if (m_pToolHost) m_pToolHost->SetCapture(view);
    return 0;
}

// One step of the drag: erase the old feedback, compute the new state, draw again. The order
// matters because the feedback is XORed, and erasing works only while the state it was drawn from
// is unchanged.
HRESULT CEditToolBase::OnMouseMove(IMorView*, const POINT* point)
{
    if (!m_bDragging || !point) return 1;
    POINT mapped{};
    ToDocument(point, &mapped);
    // Several pixels can map to the same document point, and such a move would only make the
    // feedback flicker. The first move is let through, since nothing has been shown yet.
    if (!m_bFirstMove && mapped.x == m_ptLast.x && mapped.y == m_ptLast.y) return 1;
    // The first move has no feedback to erase, so it skips the hide. EndDrag makes up for it with
    // one hide, which brings m_nHidden back to its value before the drag.
    if (m_bFirstMove) {
        m_bFirstMove = FALSE;
    } else {
        m_bOwnRedraw = FALSE;
        OnHideMarks();
        m_bOwnRedraw = TRUE;
    }
    // m_ptLast keeps the mouse's own point for the comparison above, while OnDragStep may move
    // m_ptCurrent, for example by snapping it.
    m_ptLast = mapped;
    m_ptCurrent = mapped;
    OnDragStep(&m_ptCurrent);
    m_bOwnRedraw = FALSE;
    OnShowMarks();
    m_bOwnRedraw = TRUE;
    return 0;
}

HRESULT CEditToolBase::OnLButtonUp(IMorView* view, const POINT* point)
{
    if (!m_bDragging) return 1;
    return EndDrag(view, point, FALSE);
}

// Ends a drag, whether finished or cancelled: feedback off, last step, write, then DC, mapper,
// capture and views are given back in turn.
HRESULT CEditToolBase::EndDrag(IMorView* view, const POINT* viewPoint, BOOL cancelled)
{
    ktools::CToolHold hold(static_cast<IMorTool*>(this));
    // If no move came, no feedback was shown, and a hide here would leave the count one too high
    // for the next drag.
    if (!m_bFirstMove) {
        m_bOwnRedraw = FALSE;
        OnHideMarks();
        m_bOwnRedraw = TRUE;
    }
    if (viewPoint) ToDocument(viewPoint, &m_ptCurrent);
    // Called with m_bDragging still TRUE and the mapper still held, because overrides run a last
    // full step here.
    OnDragEnd(&m_ptCurrent);
    m_bDragging = FALSE;
    // Cancelling skips FinishDrag, so nothing is written, and yields 1, the same result as a drag
    // that FinishDrag did not take.
    const HRESULT result = cancelled ? 1 : FinishDrag(m_pMapper, &m_ptPress, &m_ptCurrent);
    if (m_hDragDC) {
        OnEndDraw(m_hDragDC);
        ReleaseDC(m_hDragWindow, m_hDragDC);
        m_hDragDC = nullptr;
        m_hDragWindow = nullptr;
    }
    // Released only now because FinishDrag and OnEndDraw come before it and may still need the
    // mapping.
    if (IMorMapper* mapper = m_pMapper) {
        m_pMapper = nullptr;
        mapper->Release();
    }
    IMorView* dragView = view ? view : m_pDragView;
    m_pDragView = nullptr;
    if (m_pToolHost) m_pToolHost->ReleaseCapture(dragView);
    PauseViews(VIEWCMD_RESUME);
    // A result of 1 means that the gesture changed nothing, for example a plain click. The release
    // is then passed on through the host so that it can be used as a click.
    if (result == 1 && m_pToolHost && viewPoint) {
        tagEVMOUSEDATA click{sizeof(tagEVMOUSEDATA), 1, dragView, viewPoint->x, viewPoint->y};
        m_pToolHost->SendEvent(nullptr, TOOLEV_RELEASE_NOT_TAKEN, &click);
    }
    return 0;
}

// Ends the drag at the present mouse position, converted from screen to client pixels of m_pView,
// because no mouse message supplies a point here.
void CEditToolBase::CancelDrag()
{
    if (!m_pView) return;
    POINT point{};
    GetCursorPos(&point);
    HWND window = nullptr;
    if (SUCCEEDED(m_pView->GetHWND(&window)) && window) ScreenToClient(window, &point);
    NotifyDragEnded(nullptr);
    EndDrag(m_pView, &point, TRUE);
}

void CEditToolBase::OnViewDetach(IMorView* view)
{
    // The drag is closed while the view can still be used, since EndDrag has to release its
    // capture and its DC.
    if (m_bDragging && view && view == m_pView) CancelDrag();
}

HRESULT CEditToolBase::OnKey(DWORD code)
{
    if (code == TOOLKEYCODE_ESCAPE && m_bDragging) {
        CancelDrag();
        return 0;
    }
    return 1;
}

// Shows and hides nest: feedback is drawn only when the count drops to 0. From 2 it goes to 1 and
// nothing is drawn; from 1 it goes to 0 and DrawFeedback runs.
void CEditToolBase::OnShowMarks()
{
    if (--m_nHidden == 0 && m_hDragDC) DrawFeedback(m_hDragDC, m_pMapper, &m_ptPress, &m_ptCurrent);
}

void CEditToolBase::OnHideMarks()
{
    // Only the step from 0 to 1 draws, and this second XOR drawing removes the first. The points
    // and gesture state must therefore be the same as at the matching show.
    if (m_nHidden++ == 0 && m_hDragDC) DrawFeedback(m_hDragDC, m_pMapper, &m_ptPress, &m_ptCurrent);
}

// Applies a change of state in the middle of a drag and repeats the last step under it. "last"
// should be the point before snapping, or the old constraint would stay in the result; it is
// passed by value because OnDragStep may overwrite the caller's member.
void CEditToolBase::RerunDragStep(POINT last, const std::function<void()>& change)
{
    // The qualified calls bypass overrides, so only the drag feedback is touched. Outside a drag
    // there is no DC, so nothing is drawn and the count stays balanced.
    CEditToolBase::OnHideMarks();
    if (change) change();
    POINT point = last;
    if (m_bDragging) {
        OnDragStep(&point);
        m_ptCurrent = point;
    }
    CEditToolBase::OnShowMarks();
}

HRESULT CEditToolBase::OnSetCursor(IMorView*)
{
    SetCursor(m_hCursor ? m_hCursor : m_hDefaultCursor);
    return 0;
}

// ---- the views' marks --------------------------------------------------------------------------

void CEditToolBase::OnViewAdded(IMorView* view)
{
    if (m_pToolHost) m_pToolHost->DrawToolMarks(view, this);
}

void CEditToolBase::OnViewRemoved(IMorView* view)
{
    if (m_pToolHost) m_pToolHost->UpdateToolMarks(view, this);
}

void CEditToolBase::HideToolMarks()
{
    if (m_pToolHost) m_pToolHost->UpdateToolMarks(nullptr, this);
}

void CEditToolBase::ShowToolMarks()
{
    if (m_pToolHost) m_pToolHost->DrawToolMarks(nullptr, this);
}

// A null view or a failed page query counts as "not shown", so callers can pass a view on without
// checking it.
bool CEditToolBase::ShowsEditedPage(IMorView* view) const
{
    int page = -1;
    return view && SUCCEEDED(view->GetCurrentPage(&page)) && page == m_nPage;
}

// ---- changes -----------------------------------------------------------------------------------

void CEditToolBase::OnSelectionChanged(int flag)
{
    // While ApplyObjectChange writes, notices about the tool's own change are not answered with a
    // reload, which would replace the record in mid-write.
    if (!m_bApplying) OnObjectChanged(TRUE);
    CToolBase::OnSelectionChanged(flag);
}

void CEditToolBase::OnNotify(IMorTool* sender, int event, void* data)
{
    if (event == TOOLEV_OBJECTS_CHANGED && !m_bApplying) OnObjectChanged(TRUE);
    CToolBase::OnNotify(sender, event, data);
}

// Writes the record to the object and, with refresh, redraws the area it covered before and after.
// Once VIEWCMD_HANDS_OFF is sent there must be no early return, or VIEWCMD_RESTORE and the reset
// of m_bApplying would be missed.
HRESULT CEditToolBase::ApplyObjectChange(const tagMORTRANSPORTHEADER* record, BOOL refresh)
{
    if (!record || !m_pDocument) return E_INVALIDARG;
    CInterfacePtr<IMorDocumentViews, IID_IMorDocumentViews> views;
    views = m_pDocument;
    if (views) views->CommandAllViews(nullptr, VIEWCMD_HANDS_OFF, nullptr);
    RECT old{};
    // The old bounds have to be read before the write, since afterwards they are gone.
    if (refresh) SelectionBounds(m_pDocument, &old);
    m_bApplying = TRUE;
    HRESULT hr = E_FAIL;
    if (m_bFromSelection) {
        CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
        void* context = nullptr;
        if (SUCCEEDED(hr = (transfer = m_pDocument)) && transfer &&
            SUCCEEDED(hr = transfer->CreateContextToDocument(&context))) {
            hr = transfer->TransferRecord(const_cast<tagMORTRANSPORTHEADER*>(record), 1, context);
            // The context is freed whether or not the transfer worked; hr keeps the transfer's own
            // result.
            transfer->FreeTransferContext(context);
        }
    } else if (m_pObject) {
        hr = m_pObject->SetData(record);
    }
    m_bApplying = FALSE;
    if (refresh) {
        RECT now{};
        SelectionBounds(m_pDocument, &now);
        RECT area = now;
        // Joins both rectangles so that the place the object has left is repainted too. Old
        // 10,10,50,50 and new 30,20,90,40 give 10,10,90,50. All-zero old bounds are left out, as
        // they would stretch the area to the origin.
        if (old.left != 0 || old.top != 0 || old.right != 0 || old.bottom != 0) {
            area.left = std::min(old.left, now.left);
            area.top = std::min(old.top, now.top);
            area.right = std::max(old.right, now.right);
            area.bottom = std::max(old.bottom, now.bottom);
        }
        int page = -1;
        if (m_pView && views && SUCCEEDED(m_pView->GetCurrentPage(&page))) views->RedrawRect(page, &area, 0);
    }
    if (views) views->CommandAllViews(nullptr, VIEWCMD_RESTORE, nullptr);
    return hr;
}

// Brackets the change so that it becomes one undo step named by the resource string. Tracking is
// stopped on failure too, which keeps start and stop paired.
HRESULT CEditToolBase::ApplyAsStep(UINT nameId, const tagMORTRANSPORTHEADER* record)
{
    KmfUndoStartTracking(m_pDocument, MAKEINTRESOURCEA(nameId));
    const HRESULT hr = ApplyObjectChange(record, TRUE);
    KmfUndoStopTracking(m_pDocument);
    return hr;
}

// ---- commands ----------------------------------------------------------------------------------

int CEditToolBase::DocumentRow() const
{
    int row = -1;
    if (!m_pUIManager || FAILED(m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row))) return -1;
    return row;
}

bool CEditToolBase::IsDocumentCommand(IMorUIManager* ui, int group) const
{
    if (!ui || !m_pUIManager || !ktools::SameObject(ui, m_pUIManager)) return false;
    const int row = DocumentRow();
    // The test for -1 keeps a group number of -1 from matching when the settings group was not
    // found.
    return row != -1 && row == group;
}

bool CEditToolBase::IsViewCommand(IMorUIManager* ui, int group) const
{
    if (!ui || !m_pView) return false;
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> viewUI;
    if (FAILED(m_pView->GetViewUIManager(&viewUI.m_p, FALSE)) || !viewUI || !ktools::SameObject(ui, viewUI))
        return false;
    int row = -1;
    return SUCCEEDED(viewUI->FindGroup(GUID_ViewCommandGroup, &row)) && row == group;
}

LONG_PTR CEditToolBase::DocumentItemValue(int item) const
{
    LONG_PTR value = 0;
    const int row = DocumentRow();
    // QueryItem writes the value through the address passed as its last argument. Without the
    // group the result stays 0, which BitsFloat turns into 0.0.
    if (row != -1) m_pUIManager->QueryItem(row, item, reinterpret_cast<LONG_PTR>(&value));
    return value;
}

bool CEditToolBase::DocumentItemChecked(int item) const
{
    DWORD state = 0;
    const int row = DocumentRow();
    return row != -1 && SUCCEEDED(m_pUIManager->GetItemState(row, item, &state)) && (state & 1u);
}

void CEditToolBase::ExecuteDocumentItem(int item, LONG_PTR value)
{
    const int row = DocumentRow();
    if (row != -1) m_pUIManager->ExecuteItem(row, item, value, 1);
}

void CEditToolBase::InvokeDocumentItem(int item)
{
    const int row = DocumentRow();
    if (row != -1) m_pUIManager->InvokeItem(row, item);
}

// Ctrl and Shift act as temporary switches: pressing invokes the constraint item and letting go
// invokes it again. Bit 2 down invokes EDITITEM_CONSTRAIN and sets the flag; bit 2 up invokes it
// again and clears the flag. Returns 1 if an item was invoked, otherwise 0.
HRESULT CEditToolBase::PressConstraintItems(DWORD bit, bool down)
{
    const bool ctrl = (bit & (2u | 32u)) != 0, shift = (bit & (1u | 16u)) != 0;
    // A Ctrl release counts only after a press seen by this tool, so a key already held when the
    // tool started does not switch the constraint.
    if (ctrl && (down || m_bRestoreItem32)) {
        InvokeDocumentItem(EDITITEM_CONSTRAIN);
        m_bRestoreItem32 = down ? TRUE : FALSE;
        return 1;
    }
    if (shift) {
        InvokeDocumentItem(EDITITEM_CONSTRAIN_FRAME);
        return 1;
    }
    return 0;
}

DWORD CEditToolBase::KeyState() const
{
    DWORD bits = 0;
    if (m_pToolHost) m_pToolHost->GetKeyState(&bits);
    return bits;
}

HRESULT CEditToolBase::OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item)
{
    if (ui && m_pUIManager && ktools::SameObject(ui, m_pUIManager)) {
        int row = -1;
        const HRESULT found = m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row);
        if (FAILED(found)) return found;
        // Returning 0 without doing anything keeps this command from reaching CToolBase.
        if (row == group && item == EDITITEM_BREAK_NODE) return 0;
    } else if (!m_bDragging && IsViewCommand(ui, group)) {
        switch (item) {
        case EDITITEM_SELECT_ALL:
        case EDITITEM_INVERT:
        case EDITITEM_DESELECT_ALL: return 0;
        case EDITITEM_DELETE: {
            // The hold is taken first because this branch ends by removing the very tool that is
            // running it.
            ktools::CToolHold hold(static_cast<IMorTool*>(this));
            CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
            if (SUCCEEDED(m_pDocument->GetSelection(&selection.m_p)) && selection) selection->DeleteObjects();
            ExecuteDocumentItem(EDITITEM_CONTEXT_PAGE, 0);
            if (m_pToolHost) m_pToolHost->RemoveToolByKey(this);
            return 0;
        }
        default: break;
        }
    }
    return CToolBase::OnCommand(document, view, ui, group, item);
}

// ---- defaults of the added operations ----------------------------------------------------------

HRESULT CEditToolBase::OnBeginDraw(HDC)
{
    return 0;
}
void CEditToolBase::OnEndDraw(HDC) {}
void CEditToolBase::DrawFeedback(HDC, IMorMapper*, const POINT*, const POINT*) {}
HRESULT CEditToolBase::OnPress(const POINT*)
{
    return 0;
}
// The default 0 counts as "taken", so EndDrag sends no TOOLEV_RELEASE_NOT_TAKEN. An override
// returns 1 to let the release pass as a click.
HRESULT CEditToolBase::FinishDrag(IMorMapper*, const POINT*, const POINT*)
{
    return 0;
}
void CEditToolBase::OnDragBegin(POINT*) {}
void CEditToolBase::OnDragStep(POINT*) {}
void CEditToolBase::OnDragEnd(POINT*) {}
HRESULT CEditToolBase::OnObjectChanged(BOOL)
{
    return 0;
}
