// CPaint::XMorView: the IMorView of a view, over its main-thread core, its drawing thread,
// its window and the tools.
#include "paint_view.h"

#include "kmf/document/doc_page.h"
#include "kmf/document/guideline.h"
#include "kmf/document/kw_doc.h"
#include "kmf/internal/render/view_neighbours.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/page_guidelines.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/records/points.h"
#include "kmf/records/tool_events.h"
#include "kmf/render/device.h"
#include "kmf/render/mapper.h"
#include "kmf/runtime/library.h"
#include "view_clip.h"
#include "view_overlays.h"
#include "win/com.h"
#include "win/user.h"

#include <cstring>

using kmf::render::view::DrawOverlayBits;
using kmf::render::view::VisibleRect;

// The core and the worker receive this object while it is still being built, and the owner has no
// mapper yet. The view becomes usable once CPaint::InitNew has made the mapper and the device and
// called MT_Init.
CPaint::XMorView::XMorView(CPaint* owner) : m_pOwner(owner), m_core(this), m_worker(this) {}

// Close comes first so that the drawing thread has ended before Destroy lets go of the device and
// the document it draws with.
CPaint::XMorView::~XMorView()
{
    Close();
    Destroy();
}

// Runs after the owner's mapper has its sheet, page and zoom, because the default mapper object is
// made from it. The references taken here on the device, the document object and the view list are
// given back in Destroy.
HRESULT CPaint::XMorView::MT_Init(CBmpScrDevice* device, CKWDoc* document)
{
    m_pDevice = device;
    if (device) device->AddRef();
    m_pDocument = document;
    if (document) {
        // The view holds the document object.
        m_pDocObject = document->GetDocumentObject();
        if (m_pDocObject) m_pDocObject->AddRef();
        // GetPaintServer hands over a counted reference; Destroy releases it after leaving the
        // list.
        m_pServer = document->GetPaintServer();
    }
    if (CMapper* mapper = Mapper()) m_pDefaultMapper = mapper->CreateMapperObject(1, 1);
    if (m_pDocObject) {
        IMorToolHost* host = nullptr;
        if (SUCCEEDED(m_pDocObject->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host))) && host) {
            // Not counted: the document object, which the view holds, owns it.
            m_pToolHost = host;
            host->Release();
        }
    }
    // The thread starts last, when the device, document and tool host it reaches through this
    // object are in place. A failure here makes InitNew fail, and the view is then not handed out.
    return m_worker.Start();
}

// Reached from CPaint::Release on the last reference, from ~CPaint and from the destructor here,
// so it has to bear being called again: the thread is tested for and the mapper pointer is
// cleared.
void CPaint::XMorView::Close()
{
    if (m_worker.HasThread()) {
        // Pending drawing is waited for before the thread is told to leave.
        m_worker.Synchronize();
        m_worker.Safe_ExitWork();
    }
    if (IMorMapper* mapper = m_pDefaultMapper) {
        // Cleared before the release, so a call that comes back into the view meanwhile gets
        // E_UNEXPECTED from GetDefaultMapper and not a pointer to a mapper on its way out.
        m_pDefaultMapper = nullptr;
        mapper->Release();
    }
}

// The order matters. The UI manager was given the tool host, so it goes before it; the tools hear
// of the end while the document object, which owns the host, is still held; the document object
// itself goes last.
void CPaint::XMorView::Destroy()
{
    if (CBmpScrDevice* device = m_pDevice) {
        m_pDevice = nullptr;
        device->Release();
    }
    if (IMorUIManager* manager = m_pUIManager) {
        m_pUIManager = nullptr;
        manager->Release();
    }
    if (m_pToolHost) {
        // The view is still in the server's list while the tools handle this event. The owner's
        // m_bDestroying is already set when destruction came through ~CPaint, so references taken
        // on the owner now are not counted and cannot start a second destruction.
        tagEVVIEWDATA record{sizeof(tagEVVIEWDATA), 1, this};
        KmfToolSendEvent(m_pToolHost, nullptr, TOOLEV_VIEW_DESTROYED, &record);
        m_pToolHost = nullptr;
    }
    if (CPaintServer* server = m_pServer) {
        m_pServer = nullptr;
        // This only unlinks the node and clears its data; the view is not released by it. A view
        // that failed in InitNew was never listed, and DeletePaint then returns 0 without effect.
        server->DeletePaint(m_pOwner);
        server->Release();
    }
    if (IUnknown* document = m_pDocObject) {
        m_pDocObject = nullptr;
        document->Release();
    }
    m_pDocument = nullptr;
}

// ---- the document, the UI manager ----------------------------------------------------------------------------------------

STDMETHODIMP CPaint::XMorView::GetDocument(IUnknown** out)
{
    // The caller receives a counted reference. On E_UNEXPECTED the output has already been set to
    // null.
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    IUnknown* owner = m_pDocument ? m_pDocument->GetDocumentObject() : nullptr;
    if (!owner) return E_UNEXPECTED;
    owner->AddRef();
    *out = owner;
    return S_OK;
}

// The manager is made on the first call that asks for creation and kept until Destroy. With create
// FALSE and no manager yet the answer is S_FALSE, which passes SUCCEEDED, so callers must test the
// pointer too.
STDMETHODIMP CPaint::XMorView::GetViewUIManager(IMorUIManager** out, BOOL create)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!m_pUIManager) {
        if (!create) return S_FALSE;
        IMorUIManager* made = nullptr;
        const HRESULT hr = KmfCreateInstance(CLSID_CUIManager, nullptr, CLSCTX_INPROC_SERVER, IID_IMorUIManager,
                                             reinterpret_cast<void**>(&made));
        if (FAILED(hr)) return hr;
        if (!made) return E_OUTOFMEMORY;
        // Stored before Init, so a call back into this method during Init finds this manager and
        // does not make a second one.
        m_pUIManager = made;
        made->Init(m_pDocObject, static_cast<IMorView*>(this), m_pToolHost);
    }
    // The reference from creation stays with the view; this one is the caller's.
    m_pUIManager->AddRef();
    *out = m_pUIManager;
    return S_OK;
}

// ---- messages ------------------------------------------------------------------------------------------------------------

HRESULT CPaint::XMorView::ToolMessage(const MSG& message)
{
    return kmf::ViewNeighbours().viewDispatchToolMessage(this, m_pToolHost, nullptr, &message);
}

// Takes messages for the view's own window only; one for another window, a child included, is
// answered with S_FALSE and left alone.
STDMETHODIMP CPaint::XMorView::ProcessMessage(MSG* message)
{
    if (!message) return E_INVALIDARG;
    HWND window = m_pOwner->GetHwnd();
    if (message->hwnd != window) return S_FALSE;
    switch (message->message) {
    case WM_SIZE: {
        // The new size is set on the view before the tools see the message, so a tool that asks
        // for the client area while handling WM_SIZE gets the new one.
        RECT client{};
        GetClientRect(window, &client);
        SetClient(&client);
        return ToolMessage(*message);
    }
    case WM_PAINT: {
        RECT update{};
        if (GetUpdateRect(window, &update, FALSE)) {
            HRGN region = CreateRectRgn(0, 0, 0, 0);
            // The update region has to be copied before ValidateRect, which empties it. If the
            // copy fails, region becomes null, the same value Update passes on when it is given
            // neither a rectangle nor a region.
            if (region && GetUpdateRgn(window, region, FALSE) == ERROR) {
                DeleteObject(region);
                region = nullptr;
            }
            // There is no BeginPaint here, so the window must be validated by hand; otherwise
            // Windows would keep sending WM_PAINT. The drawing itself is left to the worker.
            ValidateRect(window, nullptr);
            m_worker.Safe_Update(region, 0);
            if (region) DeleteObject(region);
        } else {
            ValidateRect(window, nullptr);
        }
        return S_OK;
    }
    case WM_SETCURSOR: {
        if (!m_pToolHost) return S_FALSE;
        // WM_SETCURSOR carries no position, so the cursor is asked for and brought into client
        // coordinates. Outside the view's client area, over a scroll bar for example, S_FALSE
        // leaves the cursor to others. PtInRect leaves out the right and bottom edges: with a
        // client of 0, 0, 800, 600 the point x = 800 is outside.
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(window, &cursor);
        RECT client{};
        GetClient(&client);
        return PtInRect(&client, cursor) ? ToolMessage(*message) : S_FALSE;
    }
    case WM_INPUTLANGCHANGE:
        if (m_pToolHost) KmfToolSendEvent(m_pToolHost, nullptr, TOOLEV_KEYBOARD_LANGUAGE, nullptr);
        return S_OK;
    case WM_KEYDOWN:
    // Keys go to the keyboard handler even when there is no tool host, unlike the messages of the
    // default branch.
    case WM_KEYUP: return kmf::ViewNeighbours().keyboardProcessMessage(message);
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_HSCROLL:
    case WM_VSCROLL: {
        // The core's LRESULT goes back as an HRESULT, where 0 reads as S_OK and 1 as S_FALSE.
        // Starting from 1 means that a message the core takes without setting a result also
        // answers S_FALSE.
        LRESULT result = 1;
        return m_core.ProcessMessage(message->message, message->wParam, &result) ? static_cast<HRESULT>(result)
                                                                                 : S_FALSE;
    }
    default: return m_pToolHost ? ToolMessage(*message) : S_FALSE;
    }
}

STDMETHODIMP CPaint::XMorView::Command(int code, void* data)
{
    // CPaintServer sends code 1 to pause a view and code 2 to resume it, for instance around a
    // change of the mapper's origin.
    return m_core.Command(code, data);
}

STDMETHODIMP CPaint::XMorView::GetHWND(HWND* out)
{
    if (!out) return E_INVALIDARG;
    *out = m_pOwner->GetHwnd();
    return S_OK;
}

// ---- the window DC ----------------------------------------------------------------------------------------------------------

STDMETHODIMP CPaint::XMorView::GetDeviceDC(HDC* out)
{
    // On success the device stays locked until ReleaseDeviceDC, so each successful call needs
    // exactly one of those.
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!m_pDevice) return E_UNEXPECTED;
    m_pDevice->LockDevice();
    *out = m_pDevice->GetDeviceDC();
    if (*out) return S_OK;
    // The failed call gives its lock back here; the caller must not call ReleaseDeviceDC after it.
    m_pDevice->UnlockDevice(0);
    return E_FAIL;
}

STDMETHODIMP CPaint::XMorView::ReleaseDeviceDC(HDC dc)
{
    if (!m_pDevice) return E_UNEXPECTED;
    // The DC is returned while the device is still locked. A null dc skips that step but still
    // unlocks, so this call belongs only after a GetDeviceDC that succeeded.
    if (dc) m_pDevice->ReleaseDeviceDC(dc);
    m_pDevice->UnlockDevice(0);
    return S_OK;
}

// ---- draw state, device, page, client ------------------------------------------------------------------------------------

STDMETHODIMP CPaint::XMorView::SetDrawState(DWORD bits)
{
    return m_core.SetDrawState(bits);
}

STDMETHODIMP CPaint::XMorView::GetDrawState(DWORD* bits)
{
    if (!bits) return E_INVALIDARG;
    *bits = m_core.GetDrawState();
    return S_OK;
}

STDMETHODIMP CPaint::XMorView::SetDrawStateBitsCtrlFilter(DWORD filter)
{
    m_core.SetDrawStateFilter(filter);
    return S_OK;
}

STDMETHODIMP CPaint::XMorView::GetDrawStateBitsCtrlFilter(DWORD* filter)
{
    if (!filter) return E_INVALIDARG;
    *filter = m_core.GetDrawStateFilter();
    return S_OK;
}

STDMETHODIMP CPaint::XMorView::SetRedrawQuality(int quality)
{
    return m_core.SetRedrawQuality(quality);
}

STDMETHODIMP CPaint::XMorView::SetDeviceType(const tagDEVICETYPE* type)
{
    return m_core.SetDeviceType(type);
}

STDMETHODIMP CPaint::XMorView::GetDeviceType(tagDEVICETYPE* type)
{
    return m_core.GetDeviceType(type);
}

STDMETHODIMP CPaint::XMorView::SetCurrentPage(int page)
{
    return m_core.SetCurrentPage(page);
}

STDMETHODIMP CPaint::XMorView::GetCurrentPage(int* page)
{
    if (!page) return E_INVALIDARG;
    *page = m_core.GetCurrentPage();
    return S_OK;
}

STDMETHODIMP CPaint::XMorView::SetClient(const RECT* rect)
{
    if (!Mapper()) return E_UNEXPECTED;
    return m_core.SetClient(rect);
}

STDMETHODIMP CPaint::XMorView::GetClient(RECT* rect)
{
    if (!Mapper()) return E_UNEXPECTED;
    return m_core.GetClient(rect);
}

STDMETHODIMP CPaint::XMorView::GetDefaultMapper(IMorMapper** out)
{
    // The answer is E_UNEXPECTED, with a null output, before MT_Init and again after Close.
    if (!out) return E_INVALIDARG;
    *out = m_pDefaultMapper;
    if (!m_pDefaultMapper) return E_UNEXPECTED;
    m_pDefaultMapper->AddRef();
    return S_OK;
}

STDMETHODIMP CPaint::XMorView::CreateViewMapper(IMorMapper** out, BOOL linked)
{
    // A linked mapper is made with the same arguments as the view's default one, an unlinked one
    // with those DrawOverlays uses for its snapshot. Either way the new object belongs to the
    // caller.
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    CMapper* mapper = Mapper();
    if (!mapper) return E_UNEXPECTED;
    *out = mapper->CreateMapperObject(linked ? 1 : 0, linked ? 1 : 0);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// ---- zoom and scrolling ----------------------------------------------------------------------------------------------

STDMETHODIMP CPaint::XMorView::Zoom(int mode, void* data)
{
    if (!Mapper()) return E_UNEXPECTED;
    return m_core.ZoomPart().Zoom(mode, static_cast<const tagMORZOOMDATA*>(data));
}

STDMETHODIMP CPaint::XMorView::GetZoomState(tagMORZOOMSTATE* state)
{
    if (!Mapper()) return E_UNEXPECTED;
    return m_core.ZoomPart().GetZoomState(state);
}

STDMETHODIMP CPaint::XMorView::EnableScroll(HWND horizontal, int horizontalKind, HWND vertical, int verticalKind)
{
    if (!Mapper()) return E_UNEXPECTED;
    return m_core.ZoomPart().EnableScroll(horizontal, horizontalKind, vertical, verticalKind);
}

STDMETHODIMP CPaint::XMorView::ScrollBy(SIZE* delta, int units)
{
    if (!Mapper()) return E_UNEXPECTED;
    return m_core.ZoomPart().ScrollBy(delta, units);
}

STDMETHODIMP CPaint::XMorView::ScrollEnd()
{
    if (!Mapper()) return E_UNEXPECTED;
    return m_core.ZoomPart().ScrollEnd();
}

STDMETHODIMP CPaint::XMorView::GetScrollData(void* data)
{
    if (!Mapper()) return E_UNEXPECTED;
    return m_core.ZoomPart().GetScrollData(static_cast<tagSCROLLDATA*>(data));
}

// ---- mapping ------------------------------------------------------------------------------------------------------------

STDMETHODIMP CPaint::XMorView::MapPoint(POINT* point, void* userPoint, CMapper* units, BOOL toUser)
{
    // The conversion goes through DB coordinates: the view's mapper covers VW to DB, and the
    // caller's units mapper covers DB to US. With toUser FALSE the two steps run backwards. Only
    // the destination is written; the source point is worked on in a copy.
    CMapper* mapper = Mapper();
    if (!point || !userPoint || !units) return E_INVALIDARG;
    if (!mapper) return E_UNEXPECTED;
    auto* user = static_cast<tagFCPOINT*>(userPoint);
    if (toUser) {
        POINT db = *point;
        mapper->VWtoDB(&db);
        user->x = units->DBtoUSx(db.x);
        user->y = units->DBtoUSy(db.y);
    } else {
        POINT db{units->UStoDBx(user->x), units->UStoDBy(user->y)};
        mapper->DBtoVW(&db);
        *point = db;
    }
    return S_OK;
}

STDMETHODIMP CPaint::XMorView::MapRect(RECT* rect, void* userRect, CMapper* units, BOOL toUser)
{
    CMapper* mapper = Mapper();
    if (!rect || !userRect || !units) return E_INVALIDARG;
    if (!mapper) return E_UNEXPECTED;
    auto* user = static_cast<tagFCRECT*>(userRect);
    if (toUser) {
        // tagFCRECT is filled in the order left, right, top, bottom, not in RECT's order; the
        // horizontal pair takes the x conversion and the vertical pair the y one.
        RECT db = *rect;
        mapper->VWtoDB(&db);
        *user = tagFCRECT{units->DBtoUSx(db.left), units->DBtoUSx(db.right), units->DBtoUSy(db.top),
                          units->DBtoUSy(db.bottom)};
    } else {
        RECT db{};
        units->UStoDB(user, &db);
        mapper->DBtoVW(&db);
        *rect = db;
    }
    return S_OK;
}

STDMETHODIMP CPaint::XMorView::MapSize(SIZE* size, void* userSize, CMapper* units, BOOL toUser)
{
    // Sizes are lengths, so the abs conversions are used, and the same one serves width and
    // height, where MapPoint has separate x and y calls.
    CMapper* mapper = Mapper();
    if (!size || !userSize || !units) return E_INVALIDARG;
    if (!mapper) return E_UNEXPECTED;
    auto* user = static_cast<tagFCSIZE*>(userSize);
    if (toUser) {
        user->cx = units->absDBtoUS(mapper->absVWtoDB(size->cx));
        user->cy = units->absDBtoUS(mapper->absVWtoDB(size->cy));
    } else {
        size->cx = mapper->absDBtoVW(units->absUStoDB(user->cx));
        size->cy = mapper->absDBtoVW(units->absUStoDB(user->cy));
    }
    return S_OK;
}

// ---- drawing -----------------------------------------------------------------------------------------------------------

STDMETHODIMP CPaint::XMorView::Update(const RECT* rect, HRGN region)
{
    // The worker gets a region made here, so the caller's own is neither changed nor deleted.
    // Rectangle and region together mean their intersection: 0, 0, 100, 100 with a region of 50,
    // 50, 200, 200 leaves 50, 50, 100, 100. Where they do not meet, the copy is empty but not
    // null.
    HRGN copy = nullptr;
    if (rect) {
        copy = CreateRectRgnIndirect(rect);
        if (copy && region) CombineRgn(copy, copy, region, RGN_AND);
    } else if (region) {
        copy = kmf::render::view::CopyRegion(region);
    }
    // A null copy is what a call without any area passes on, so a failed allocation must stop here
    // and not be taken for such a call.
    if ((rect || region) && !copy) return E_OUTOFMEMORY;
    m_worker.Safe_Update(copy, 0);
    if (copy) DeleteObject(copy);
    return S_OK;
}

STDMETHODIMP CPaint::XMorView::DrawDocument(const RECT* rect)
{
    if (!Mapper()) return E_UNEXPECTED;
    return m_core.DrawDocument(rect);
}

STDMETHODIMP CPaint::XMorView::Synchronize()
{
    return m_worker.Synchronize();
}

STDMETHODIMP CPaint::XMorView::GetDrawContext(IMorDrawContext** out, int rop2, HDC dc)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // Success leaves the window DC out and the device locked until ReleaseDrawContext, so a
    // context should be held only for a short piece of drawing.
    CMapper* mapper = Mapper();
    if (!mapper || !m_pDevice) return E_UNEXPECTED;
    IMorMapper* linked = mapper->CreateMapperObject(1, 1);
    if (!linked) return E_OUTOFMEMORY;
    HDC window = nullptr;
    HRESULT hr = GetDeviceDC(&window);
    if (FAILED(hr)) {
        // GetDeviceDC has already unlocked the device when it fails, so only the mapper is left to
        // give back.
        linked->Release();
        return hr;
    }
    SetROP2(window, rop2);
    if (dc) {
        HRGN clip = CreateRectRgn(0, 0, 0, 0);
        // GetClipRgn returns 1 only if dc has a clip region; with 0 (none) or -1 (error) the
        // window DC keeps the clip it had. The selection works on a copy, so clip can be deleted
        // at once.
        if (clip && GetClipRgn(dc, clip) == 1) ExtSelectClipRgn(window, clip, RGN_AND);
        if (clip) DeleteObject(clip);
    }
    IMorDrawContext* context = nullptr;
    hr = KmfCreateDrawContext(&context, 0, window, linked, WorkerDocumentObject(), nullptr, m_pDevice->GetDeviceType(),
                              0, 0, 0);
    // The local reference goes whether or not a context was made; the context has to live on its
    // own reference to the mapper.
    linked->Release();
    if (FAILED(hr) || !context) {
        ReleaseDeviceDC(window);
        return E_OUTOFMEMORY;
    }
    *out = context;
    return S_OK;
}

STDMETHODIMP CPaint::XMorView::ReleaseDrawContext(IMorDrawContext* context)
{
    if (!context) return E_INVALIDARG;
    HDC dc = nullptr;
    // The DC must be read before the context is released, since the context is the only place it
    // is kept. ReleaseDeviceDC then also undoes the lock taken in GetDrawContext, so only contexts
    // from there belong here.
    context->GetTarget(&dc, nullptr, nullptr, nullptr);
    ReleaseDeviceDC(dc);
    context->Release();
    return S_OK;
}

// ---- notifications ------------------------------------------------------------------------------------------------------

void CPaint::XMorView::GuidelineNotify(int code, const void* record)
{
    tagMORGUIDEEVENT event{};
    if (!record) return;
    // The size field is read by itself first, so that a record shorter than tagMORGUIDEEVENT is
    // turned down before the full copy could run past its end. A longer record is accepted and its
    // tail ignored.
    std::memcpy(&event.cbSize, record, sizeof event.cbSize);
    if (event.cbSize < sizeof event) return;
    std::memcpy(&event, record, sizeof event);
    if (!event.pNode) return;
    const DWORD state = m_core.GetDrawState();
    const bool master = event.nPage == 0;
    // Page 0 is the master, whose guidelines depend on their own state bit and not on the current
    // page. Others count only on their own page: an event for page 3 is dropped while page 2 is
    // current, even with DRAWSTATE_GUIDES set.
    const bool shown = master ? (state & DRAWSTATE_MASTER_GUIDES) != 0
                              : event.nPage == m_core.GetCurrentPage() && (state & DRAWSTATE_GUIDES) != 0;
    if (!shown) return;
    // A move comes as two events: CHANGING erases the line and CHANGED draws it. The guideline
    // must therefore still have its old position at CHANGING, and a deleted one must still have
    // its node and data at DELETED.
    if (code == GUIDEEVENT_ADDED || code == GUIDEEVENT_CHANGED) {
        m_worker.Safe_DrawSingleGL(master ? 1 : 0, event.pNode, 0);
        return;
    }
    // Guideline dots are set, not inverted: drawing one again does not take
    // it away. Its line is copied again from the buffer, with the overlays
    // that cross it but without the guideline itself.
    CMapper* mapper = Mapper();
    const CGuideline* line = static_cast<const CGuideline*>(event.pNode->m_pData);
    if (!mapper || !line) return;
    RECT client{};
    mapper->GetClient(&client);
    // The position is put on both axes because the direction is only looked at below, where one of
    // the two mapped values is used.
    POINT at{line->GetPosition(), line->GetPosition()};
    mapper->DBtoVW(&at);
    // The strip is one pixel thick, and the added 1 is needed because regions leave out their
    // right and bottom edges. A horizontal line mapped to y = 120 in a client of 0, 0, 800, 600
    // gives 0, 120, 801, 121.
    const RECT strip = line->IsHorizontal() ? RECT{client.left, at.y, client.right + 1, at.y + 1}
                                            : RECT{at.x, client.top, at.x + 1, client.bottom + 1};
    if (HRGN region = CreateRectRgnIndirect(&strip)) {
        m_worker.EraseGuideline(region, event.pNode);
        DeleteObject(region);
    }
}

STDMETHODIMP CPaint::XMorView::OnCoreNotify(int code, void* record)
{
    // Guideline events answer S_OK even if GuidelineNotify ignores them; every other code is the
    // core's to judge.
    switch (code) {
    case GUIDEEVENT_ADDED:
    case GUIDEEVENT_DELETED:
    case GUIDEEVENT_CHANGING:
    case GUIDEEVENT_CHANGED: GuidelineNotify(code, record); return S_OK;
    default: return m_core.OnCoreNotify(code, record);
    }
}

// ---- IViewCoreHost ------------------------------------------------------------------------------------------------------

CMapper* CPaint::XMorView::Mapper()
{
    // Not counted, and null both before InitNew makes the mapper and during Destroy when ~CPaint
    // runs it, since the owner releases its mapper before deleting the view. Hence the null tests
    // at the callers.
    return m_pOwner->GetMapper();
}

CDestDevice* CPaint::XMorView::Device()
{
    return m_pDevice;
}

void CPaint::XMorView::ThreadRestore()
{
    // With two nulls the owner picks the nodes itself: the current page, plus the master page if
    // the current index is not 0. It then comes back through Restore on this object.
    m_pOwner->RestoreDB(nullptr, nullptr);
}

void CPaint::XMorView::DrawOverlays(DWORD bits, DWORD, int pageIndex)
{
    CMapper* mapper = Mapper();
    if (!mapper) return;
    IMorMapper* snapshot = mapper->CreateMapperObject(0, 0);
    if (!snapshot) return;
    HDC dc = nullptr;
    // The device is locked only for the drawing itself. If no DC can be had the overlays are left
    // out, and the snapshot is released either way.
    if (SUCCEEDED(GetDeviceDC(&dc))) {
        const RECT area = VisibleRect(mapper);
        DrawOverlayBits(dc, snapshot, m_pDocObject, m_pDocument, bits, pageIndex, &area);
        ReleaseDeviceDC(dc);
    }
    snapshot->Release();
}

void* CPaint::XMorView::PageNode(int index)
{
    return m_pDocument ? m_pDocument->GetPage(index) : nullptr;
}

int CPaint::XMorView::PageCount()
{
    return m_pDocument ? m_pDocument->GetPageCount() : 0;
}

bool CPaint::XMorView::PageZoom(int index, tagMORZOOMSTATE* state)
{
    CDocPage* page = m_pDocument ? PageOf(m_pDocument->GetPage(index)) : nullptr;
    // On false, state is left as the caller had it.
    if (!page) return false;
    *state = page->GetZoomState();
    return true;
}

bool CPaint::XMorView::LayerHoldsObjects(int layer, int pageIndex)
{
    // Any missing link on the way from page to layer to object list means false. A negative layer
    // is refused before the cast to unsigned, which would turn -1 into 4294967295.
    CDocPage* page = m_pDocument && layer >= 0 ? PageOf(m_pDocument->GetPage(pageIndex)) : nullptr;
    CStdServer* layers = page ? page->GetLayerServer() : nullptr;
    CDocLayer* l = layers ? LayerOf(layers->GetNode(static_cast<unsigned>(layer))) : nullptr;
    CStdServer* objects = l ? l->GetObjectServer() : nullptr;
    return objects && objects->GetFirst() != nullptr;
}

bool CPaint::XMorView::ObjectsBounds(RECT* bounds)
{
    *bounds = RECT{};
    // The bounds are already zeroed here, so they are an empty rectangle when there is no page;
    // SelectionBounds, by contrast, leaves them untouched unless it returns true.
    CStdNode* page = CurrentPageNode();
    if (!m_pDocument || !page) return false;
    return m_pDocument->GetPageObjectsBounds(page, 36, bounds, nullptr, nullptr) != 0;
}

bool CPaint::XMorView::SelectionBounds(RECT* bounds)
{
    if (!m_pDocObject) return false;
    IMorDocument* document = nullptr;
    if (FAILED(m_pDocObject->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) || !document)
        return false;
    IMorSelection* selection = nullptr;
    bool found = false;
    if (SUCCEEDED(document->GetSelection(&selection)) && selection) {
        tagMORSELECTIONINFO* info = nullptr;
        // A selection counts only if it has objects and lies on the current page. The info is not
        // freed here, and its rectangle is copied out while the selection is still held.
        if (SUCCEEDED(selection->GetInfo(&info)) && info && info->nCount > 0 &&
            info->nPage == m_core.GetCurrentPage()) {
            *bounds = info->rcOuterBounds;
            found = true;
        }
        selection->Release();
    }
    document->Release();
    return found;
}

void CPaint::XMorView::MarkZoomCommands()
{
    if (!m_pUIManager) return;
    // Starting at -1 tells a search that succeeds without setting a row apart from a group found
    // at row 0. No manager is created just for this refresh.
    int row = -1;
    if (SUCCEEDED(m_pUIManager->FindGroup(GUID_ViewCommandGroup, &row)) && row >= 0) m_pUIManager->UpdateGroup(row);
}

void CPaint::XMorView::ToolEvent(int code, int pageIndex)
{
    // A page change is sent directly from this call, because its record carries the page index.
    // Other events go through the worker with their code alone, and pageIndex is not passed on.
    if (code == TOOLEV_PAGE_CHANGED) {
        if (!m_pToolHost) return;
        tagEVVIEWPAGEDATA record{sizeof(tagEVVIEWPAGEDATA), 1, this, pageIndex};
        KmfToolSendEvent(m_pToolHost, nullptr, code, &record);
        return;
    }
    m_worker.Safe_Notify(code);
}

IUnknown* CPaint::XMorView::WorkerDocumentObject()
{
    // The tool host answers for its document (it is a part of it).
    return m_pToolHost ? static_cast<IUnknown*>(m_pToolHost) : m_pDocObject;
}
