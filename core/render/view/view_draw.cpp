// The drawing thread's side of a view (the calls it takes, the slices of a
// redraw, its copies) and the main thread's copy to the window.
#include "view_worker.h"

#include "kmf/document/doc_page.h"
#include "kbl32c.h"
#include "kmf/document/abs_object.h"
#include "kmf/document/kw_doc.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/records/tool_events.h"
#include "kmf/render/device.h"
#include "kmf/render/grid.h"
#include "kmf/render/mapper.h"
#include "kmf/render/page.h"
#include "kmf/render/print.h"
#include "kmf/runtime/library.h"
#include "view_clip.h"
#include "view_core.h"
#include "view_overlays.h"
#include "win/user.h"

namespace kmf::render::view {

namespace {

// The time between two intermediate copies of a redraw.
constexpr DWORD kCopyInterval = 500;

// Releases and clears the pointer, so that null, or a second call on the same variable, does
// nothing.
template <class T>
void ReleaseOf(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

} // namespace

// True when there is nothing to draw now: the thread is paused, the walk has no node left, or it
// is to exit. It reads the opposite way from its name.
bool CViewWorker::WT_IsWorkAvaiable() const
{
    return m_nPause > 0 || !m_walk.Pos_Current() || m_bExit;
}

// Gives 1 while no call is waiting and 0 once one is; WT_MainDraw ends its slice on 0.
int CViewWorker::WT_IsCommandAvaiable() const
{
    return IsCallPending(0) ? 0 : 1;
}

void CViewWorker::ResetWalk()
{
    m_walk.Pos_Reset();
    // Mirrors whether the walk has a node left, so that the main thread can ask in MT_DrawSingleGL
    // without touching the walk itself. The release store pairs with the acquire load there.
    m_bWalking.store(m_walk.Pos_Current() != nullptr, std::memory_order_release);
}

void CViewWorker::TakeDeviceType()
{
    // The drawing thread works from its own copy, so a change made to the device's record in the
    // middle of a redraw has no effect until a later call copies it again.
    if (m_pThreadDevice) m_threadType = *m_pThreadDevice->GetDeviceType();
}

// ---- the calls ------------------------------------------------------------------------------------------------------

void CViewWorker::WT_PauseWork()
{
    // A count and not a flag: pauses nest, and drawing goes on only after as many resumes.
    ++m_nPause;
}

void CViewWorker::WT_ResumeWork()
{
    // An unmatched resume leaves the count at 0: below it, the next pause
    // would not stop the thread.
    if (m_nPause > 0) --m_nPause;
    // Only the resume that lifts the last pause matters, and only if nodes are left to draw.
    if (m_nPause == 0 && m_walk.Pos_Current()) BreakIncomingCalls();
}

void CViewWorker::WT_HandsOffDB()
{
    // Takes a pause as well as a hand-off. WT_RestoreDB gives back both, the pause through
    // WT_ResumeWork at its end.
    ++m_nPause;
    ++m_nHandsOff;
}

void CViewWorker::WT_RestoreDB(CStdNode* page, CStdNode* master)
{
    if (m_nHandsOff == 0) return; // not handed off: nothing to give back
    // With nested hand-offs only the outermost restore touches the walk; the inner ones just lower
    // the counts.
    if (--m_nHandsOff == 0) {
        TakeDeviceType();
        // Two null pages mean that the walk keeps those it has. The master page is passed on only
        // while the thread's state shows it.
        if (page || master) m_walk.SetPages(page, (m_dwThreadState & DRAWSTATE_MASTER) ? master : nullptr);
        // The walk's nodes may be gone: an unfinished redraw, and a walk
        // position not yet drawn from, start again at the first layer.
        EnterCriticalSection(&m_lock);
        // A redraw that has finished, with its walk at the end, is not started again.
        if (m_bDrawing || m_walk.Pos_Current()) ResetWalk();
        LeaveCriticalSection(&m_lock);
    }
    WT_ResumeWork();
}

void CViewWorker::WT_SetPage()
{
    TakeDeviceType();
    CStdNode* page = m_host->WorkerPageNode();
    const int index = m_host->WorkerPageIndex();
    CKWDoc* document = m_host->WorkerDocument();
    CStdNode* master = nullptr;
    // Page 0 is the master page itself, so it gets no second master beneath it.
    if (page && index != 0 && (m_dwThreadState & DRAWSTATE_MASTER) && document) master = document->GetMasterPage();
    m_walk.SetPages(page, master);
    ResetWalk();
}

HRESULT CViewWorker::WT_SetClient(const RECT& rect)
{
    TakeDeviceType();
    CMapper* mapper = m_host->WorkerMapper();
    if (mapper) mapper->SetClient(&rect);
    CBmpScrDevice* device = m_host->WorkerDevice();
    // The buffer runs from the window's origin to the client's right and bottom: a client of {10,
    // 10, 410, 510} asks for 410 by 510 pixels, not 400 by 500.
    if (device && !device->ChangeSize(SIZE{rect.right, rect.bottom})) return E_OUTOFMEMORY;
    return S_OK;
}

// Returns 0 when the master page was switched and the walk restarted, which makes
// CViewCore::SetDrawState redraw everything; otherwise 1.
int CViewWorker::WT_SetDrawState(DWORD bits)
{
    TakeDeviceType();
    int result = 1;
    if ((bits ^ m_dwThreadState) & DRAWSTATE_MASTER) {
        CStdNode* master = nullptr;
        CKWDoc* document = m_host->WorkerDocument();
        if ((bits & DRAWSTATE_MASTER) && document && m_walk.Page()) {
            master = document->GetMasterPage();
            // When the view shows the master page itself, it must not be walked twice.
            if (master == m_walk.Page()) master = nullptr;
        }
        m_walk.SetPages(m_walk.Page(), master);
        ResetWalk();
        result = 0;
    }
    m_dwThreadState = bits;
    return result;
}

void CViewWorker::WT_DrawAll(const RECT& rect, HRGN region)
{
    TakeDeviceType();
    // Asked before the reset, which would put the walk back on its first node and make every
    // redraw look like a restart.
    Safe_Notify(m_walk.Pos_Current() ? TOOLEV_REDRAW_RESTARTS : TOOLEV_REDRAW_STARTS);
    ResetWalk();
    // An unfinished redraw stays part of this one: its area is still to be
    // painted, so the clip covers both.
    const bool unfinished = !IsEmptyRect(m_rcRedraw);
    MergeRect(&m_rcRedraw, rect);
    CMapper* mapper = m_host->WorkerMapper();
    // While a redraw is unfinished the merged rectangle is used, so that the area still owed stays
    // inside the clip.
    const RECT pixels = RedrawPixelRect(mapper, unfinished ? m_rcRedraw : rect);
    HRGN clip = CreateRectRgnIndirect(&pixels);
    if (region && clip) {
        if (!m_hRedrawRegion) {
            m_hRedrawRegion = CopyRegion(region);
        } else {
            // Regions of successive requests add up, and the result is then cut to the pixel
            // rectangle. The temporary clip is deleted because the stored region is a separate
            // one.
            CombineRgn(m_hRedrawRegion, m_hRedrawRegion, region, RGN_OR);
        }
        if (m_hRedrawRegion) CombineRgn(m_hRedrawRegion, m_hRedrawRegion, clip, RGN_AND);
        DeleteObject(clip);
    } else {
        // Without a region the whole rectangle is redrawn, so the earlier region is replaced.
        // Ownership of clip passes to the field, which is why it isn't deleted here.
        if (m_hRedrawRegion) DeleteObject(m_hRedrawRegion);
        m_hRedrawRegion = clip;
    }

    CBmpScrDevice* device = m_pThreadDevice;
    CKWDoc* document = m_host->WorkerDocument();
    if (device && mapper) {
        device->LockBuffer();
        if (HDC dc = device->GetBufferDC()) {
            SelectClipRgn(dc, m_hRedrawRegion);
            RECT client{}, sheet{};
            mapper->GetClient(&client);
            mapper->GetSheetRect(&sheet);
            const RECT page = document ? document->GetPageRect() : RECT{};
            drawPageFrame(dc, mapper->GetMapperObject(), &m_threadType, m_dwThreadState, document, &client, &page,
                          &sheet);
            // Printer marks go over the objects, so they normally wait for WT_MainDraw. With no
            // object to walk that method has nothing to do, and they are painted at once.
            if (!m_walk.Pos_Current()) PaintMarks(dc);
            SelectClipRgn(dc, nullptr);
        }
        device->UnlockBuffer();
    }
    EnterCriticalSection(&m_lock);
    // Written under the lock because MT_Update reads it under the same lock to decide on the
    // overlays.
    m_bDrawing = m_walk.Pos_Current() ? 1 : 0;
    const int drawing = m_bDrawing;
    LeaveCriticalSection(&m_lock);
    // Reset before the empty case below can set it; the other order would leave a waiting thread
    // blocked on a redraw that is already done.
    ResetEvent(m_hComplete);
    Safe_Update(m_hRedrawRegion, drawing);
    if (!m_walk.Pos_Current()) SetComplete();
    BreakIncomingCalls();
}

void CViewWorker::WT_ScrollEndNotify(int dx, int dy)
{
    // The mapper's view has moved already and the drawn objects keep their
    // document positions: only the pixel region of the redraw moves.
    if (m_hRedrawRegion) OffsetRgn(m_hRedrawRegion, dx, dy);
}

void CViewWorker::WT_ExitWork()
{
    m_bExit = 1;
    // PostQuitMessage posts to the calling thread's own queue, so this has to run on the drawing
    // thread.
    PostQuitMessage(0);
    BreakIncomingCalls();
}

// ---- drawing ----------------------------------------------------------------------------------------------------------

void CViewWorker::PaintMarks(HDC dc)
{
    // Both callers hold the buffer lock and have selected the redraw region into dc.
    CKWDoc* document = m_host->WorkerDocument();
    CMapper* mapper = m_host->WorkerMapper();
    if (!document || !mapper) return;
    const RECT page = document->GetPageRect();
    drawPrinterMarks(dc, mapper->GetMapperObject(), &m_threadType, m_dwThreadState, &page, nullptr);
}

void CViewWorker::SetComplete()
{
    // The notification is queued before the event is set: a main thread
    // that waits in Synchronize finds it there when it wakes.
    Safe_Notify(TOOLEV_REDRAW_COMPLETE);
    if (m_hRedrawRegion) DeleteObject(m_hRedrawRegion);
    m_hRedrawRegion = nullptr;
    // Cleared together with the region: an empty rectangle is how WT_DrawAll knows that no earlier
    // redraw is still open.
    m_rcRedraw = RECT{};
    SetEvent(m_hComplete);
}

// Draws one slice of the redraw. Returns 1 when a waiting call cut it short, with the walk left on
// the first undrawn object, and 0 when the redraw is complete or can't be done.
int CViewWorker::WT_MainDraw()
{
    CMapper* mapper = m_host->WorkerMapper();
    CBmpScrDevice* device = m_pThreadDevice;
    if (!mapper || !device) {
        // An empty walk leaves the thread without work, so it doesn't come back here again and
        // again.
        m_walk.SetPages(nullptr, nullptr);
        ResetWalk();
        return 0;
    }
    const RECT visible = VisibleRect(mapper);
    RECT redraw = NormalisedRect(m_rcRedraw);
    RECT cut{std::max(redraw.left, visible.left), std::max(redraw.top, visible.top),
             std::min(redraw.right, visible.right), std::min(redraw.bottom, visible.bottom)};
    // A redraw from 0 to 100 against a view from 200 to 300 gives left 200 and right 100, so they
    // don't meet. Then, as for an empty rectangle, the whole visible area is used.
    if (IsEmptyRect(redraw) || cut.right < cut.left || cut.bottom < cut.top) cut = visible;
    m_rcRedraw = cut;
    MergeRect(&m_rcDrawn, cut);

    auto* buffer = static_cast<tagBMPSCRBUFFER*>(m_pBuffer);
    // Attached to the buffer's bitmap for this slice only and detached after the loop; 0 stands
    // for no image.
    const short image = buffer && buffer->hBitmap ? KBLCreateImageAttach(buffer->hBitmap) : 0;
    IMorMapper* snapshot = mapper->CreateMapperObject(0, 0);
    HDC dc = device->GetBufferDC();
    IMorDrawContext* context = nullptr;
    // If no context can be made, the loop still steps through all nodes without drawing, so the
    // redraw completes and a waiting thread is released.
    if (snapshot && dc &&
        FAILED(KmfCreateDrawContext(&context, 0, dc, snapshot, m_host->WorkerDocumentObject(), &m_rcRedraw,
                                    &m_threadType, image, 0, 0)))
        context = nullptr;
    IMorStyleTable* styles = nullptr;
    if (context) context->GetStyleTable(&styles);

    device->LockBuffer();
    if (dc) SelectClipRgn(dc, m_hRedrawRegion);
    device->UnlockBuffer();

    bool interrupted = false;
    DWORD t0 = ViewTick();
    while (CStdNode* node = m_walk.Pos_Current()) {
        // Checked before each object, so a call waits for one object at most. The current node
        // isn't drawn yet and becomes the first of the next slice.
        if (!WT_IsCommandAvaiable()) {
            interrupted = true;
            break;
        }
        auto* object = static_cast<CAbsObject*>(node->m_pData);
        if (object && !object->GetGroupLink() && context) {
            // Locked for each object and not for the whole loop, so the buffer is free between two
            // objects.
            device->LockBuffer();
            object->Draw(context);
            RECT extent{};
            object->GetBounds(styles, &extent, 18);
            // Objects may reach beyond the redraw rectangle, so their own bounds decide how much
            // of the buffer is copied.
            MergeRect(&m_rcDrawn, NormalisedRect(extent));
            device->UnlockBuffer();
        }
        // The unsigned difference survives a wrap of the tick count: from 0xFFFFFF00 to 0x100 it
        // gives 512, which is over the interval.
        if (ViewTick() - t0 > kCopyInterval) {
            WT_FlushBuffer(0);
            t0 = ViewTick();
        }
        m_walk.Pos_Next();
    }
    m_bWalking.store(m_walk.Pos_Current() != nullptr, std::memory_order_release);

    if (image) KBLDeleteImageDetach(image);
    device->LockBuffer();
    if (dc) {
        SelectClipRgn(dc, m_hRedrawRegion);
        // Painted at the end of an interrupted slice too, since objects drawn in it may have
        // covered the marks.
        PaintMarks(dc);
        SelectClipRgn(dc, nullptr);
    }
    device->UnlockBuffer();
    if (!interrupted) {
        EnterCriticalSection(&m_lock);
        // Cleared before the last copy: MT_Update then finds the redraw complete and adds the
        // overlays to it. After it, they would be missing from the window.
        m_bDrawing = 0;
        LeaveCriticalSection(&m_lock);
    }
    WT_FlushBuffer(0);
    ReleaseOf(styles);
    ReleaseOf(context);
    ReleaseOf(snapshot);
    // The region and rectangle are kept, so the next slice goes on with the same clip.
    if (interrupted) return 1;
    SetComplete();
    return 0;
}

void CViewWorker::WT_FlushBuffer(int noFlush)
{
    CMapper* mapper = m_host->WorkerMapper();
    if (!IsEmptyRect(m_rcDrawn) && mapper) {
        // Grown by a pixel for lines on the edge, then cut to the redraw region, so nothing
        // outside the request is copied.
        const RECT pixels = CopyPixelRect(mapper, m_rcDrawn);
        HRGN copy = CreateRectRgnIndirect(&pixels);
        if (copy && m_hRedrawRegion) CombineRgn(copy, copy, m_hRedrawRegion, RGN_AND);
        Safe_Update(copy, noFlush);
        if (copy) DeleteObject(copy);
    } else {
        Safe_Update(m_hRedrawRegion, noFlush);
    }
}

// ---- the main thread's copy ------------------------------------------------------------------------------------------

int CViewWorker::MT_Update(HRGN region, int noFlush, CStdNode* leaving)
{
    // Returns 0 when pixels were copied and 1 when not: during a scroll the copy is put off until
    // its end.
    if (m_host->WorkerDeferCopy(region)) return 1;
    CBmpScrDevice* device = m_host->WorkerDevice();
    if (!device) return 1;
    const int copied = device->FlushBufferWith(region, noFlush, 1);
    if (!copied) return 1;
    if (m_host->WorkerPageIndex() == -1) return 0;
    EnterCriticalSection(&m_lock);
    const bool complete = m_bDrawing == 0;
    // The lock is held while drawing, so WT_DrawAll can't mark a new redraw between the check and
    // the overlays. Intermediate copies get none.
    if (complete) DrawOverlays(region, leaving);
    LeaveCriticalSection(&m_lock);
    IMorToolHost* host = m_host->WorkerToolHost();
    if (complete && host && (m_host->WorkerDrawState() & DRAWSTATE_TOOL_MARKS)) {
        // Sent here, on the main thread, with no lock held: a tool that
        // locks the device and flushes takes the buffer lock after it.
        HRGN clip = CopyRegion(region);
        CMapper* mapper = m_host->WorkerMapper();
        tagEVTOOLMARKSDATA record{sizeof(tagEVTOOLMARKSDATA),
                                  2,
                                  m_host->WorkerView(),
                                  mapper ? mapper->GetMapperObject() : nullptr,
                                  nullptr,
                                  clip};
        KmfToolSendEvent(host, nullptr, TOOLEV_DRAWMARKS, &record);
        if (clip) DeleteObject(clip);
    }
    return 0;
}

void CViewWorker::DrawOverlays(HRGN region, CStdNode* leaving)
{
    const DWORD state = m_host->WorkerDrawState();
    const DWORD bits = state & (DRAWSTATE_GRID_DOTS | DRAWSTATE_GUIDES | DRAWSTATE_MASTER_GUIDES);
    CBmpScrDevice* device = m_host->WorkerDevice();
    CMapper* mapper = m_host->WorkerMapper();
    if (!bits || !device || !mapper) return;
    device->LockDevice();
    if (HDC dc = device->GetDeviceDC()) {
        // The overlays are drawn by XOR, so they must fall only on pixels just copied from the
        // buffer; elsewhere they still stand and a second drawing would erase them.
        SelectClipRgn(dc, region);
        RECT box{};
        // A null region stands for the whole window, and an empty one is treated alike when
        // choosing the area to search.
        if (!region || GetRgnBox(region, &box) == NULLREGION) mapper->GetClient(&box);
        box = RECT{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1};
        RECT area{};
        mapper->GetMapperObject()->MapRects(&box, &area, 1, nullptr, nullptr, MAPF_INVERSE);
        area = NormalisedRect(area);
        DrawOverlayBits(dc, mapper->GetMapperObject(), m_host->WorkerDocumentObject(), m_host->WorkerDocument(), bits,
                        m_host->WorkerPageIndex(), &area, leaving);
        SelectClipRgn(dc, nullptr);
        device->ReleaseDeviceDC(dc);
    }
    // Outside the test for the DC, so that the lock is given back even when none was obtained.
    device->UnlockDevice(0);
}

void CViewWorker::MT_Notify(int code)
{
    IMorToolHost* host = m_host->WorkerToolHost();
    if (!host) return;
    tagEVVIEWDATA record{sizeof(tagEVVIEWDATA), 1, m_host->WorkerView()};
    KmfToolSendEvent(host, nullptr, code, &record);
}

void CViewWorker::EraseGuideline(HRGN strip, CStdNode* guideline)
{
    HRGN copy = CopyRegion(strip);
    // The buffer holds no overlays, so copying the strip wipes them all; MT_Update then draws them
    // again without the guideline that is leaving.
    MT_Update(copy, 0, guideline);
    if (copy) DeleteObject(copy);
}

int CViewWorker::MT_DrawSingleGL(int master, CStdNode* guideline, int force)
{
    // A redraw under way brings the guideline with its last copy.
    if (!force && m_bWalking.load(std::memory_order_acquire)) return 0;
    CBmpScrDevice* device = m_host->WorkerDevice();
    CMapper* mapper = m_host->WorkerMapper();
    CKWDoc* document = m_host->WorkerDocument();
    if (!device || !mapper || !document || !guideline) return 0;
    device->LockDevice();
    if (HDC dc = device->GetDeviceDC()) {
        const RECT area = VisibleRect(mapper);
        drawSingleGuideline(document->GetPageServer(), m_host->WorkerPageIndex(), guideline, dc,
                            mapper->GetMapperObject(), &area, master);
        device->ReleaseDeviceDC(dc);
    }
    device->UnlockDevice(0);
    return 0;
}

} // namespace kmf::render::view
