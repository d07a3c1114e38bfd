// The program's drop targets (see drop_targets.h).
#include "drop_targets.h"

#include "exe_view.h"
#include "import_notes.h"

#include "kmf/document/undo.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/metafile_record.h"
#include "win/time.h"
#include "win/memory.h"
#include "win/shell.h"

#include <cstdint>
#include <strings.h>
#include <sys/stat.h>

namespace {

// Takes files and data dragged from outside: the frame target opens drawings through the
// application, and the canvas target inserts files or pastes data into the document under one undo
// step. In both, entering decides whether the drop is acceptable, moving reuses that decision, and
// leaving or dropping clears it. Both read file names through DroppedLocalFiles, again at the
// drop, so a file that vanished meanwhile is left out. The canvas target also holds a transfer
// interface for the length of the drag and scrolls the view when the pointer rests near an edge.
constexpr UINT kUndoImport = 2209;

// An absolute path naming a regular file; a name of another scheme
// ("smb://...", "http://...") is no absolute path and never reaches stat.
bool isLocalRegularFile(const std::string& name)
{
    if (name.empty() || name[0] != '/') return false;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes, while a broken link fails
    // and is left out.
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> droppedDrawings(COleDataObject* data)
{
    std::vector<std::string> drawings;
    for (std::string& name : DroppedLocalFiles(data))
        if (IsDrawingFileName(name)) drawings.push_back(std::move(name));
    return drawings;
}

} // namespace

std::vector<std::string> DroppedLocalFiles(COleDataObject* data)
{
    std::vector<std::string> files;
    if (!data || !data->IsDataAvailable(CF_HDROP)) return files;
    // The block belongs to this function once it is returned, so every path after the null check
    // must reach the GlobalFree at the end.
    HGLOBAL block = data->GetGlobalData(CF_HDROP);
    if (!block) return files;
    auto drop = static_cast<HDROP>(block);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = ::DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // With no buffer the call returns the length without the terminator. A 9-character name
        // makes a 9-character string, and the second call is told 10 so that the last character is
        // not cut off.
        std::string name(::DragQueryFileA(drop, i, nullptr, 0), '\0');
        if (name.empty()) continue;
        ::DragQueryFileA(drop, i, name.data(), UINT(name.size() + 1));
        if (isLocalRegularFile(name)) files.push_back(std::move(name));
    }
    ::GlobalFree(block);
    return files;
}

bool IsDrawingFileName(const std::string& name)
{
    // The size must exceed 4, so a bare ".kmf" is refused while "a.KMF" passes.
    return name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".kmf") == 0;
}

DWORD CFrameDropTarget::OnDragEnter(CWnd*, COleDataObject* pDataObject, DWORD, CPoint)
{
    m_bDrawingFile = !droppedDrawings(pDataObject).empty();
    return m_bDrawingFile ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

DWORD CFrameDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint)
{
    // Runs on each pointer move, so it relies on the flag from OnDragEnter instead of checking the
    // files on disk again.
    return m_bDrawingFile ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

void CFrameDropTarget::OnDragLeave(CWnd*)
{
    m_bDrawingFile = FALSE;
}

BOOL CFrameDropTarget::OnDrop(CWnd*, COleDataObject* pDataObject, DWORD, CPoint)
{
    // One opened drawing is enough for TRUE; a file that fails to open does not stop the rest.
    BOOL opened = FALSE;
    if (m_bDrawingFile)
        for (const std::string& name : droppedDrawings(pDataObject))
            if (AfxGetApp()->OpenDocumentFile(name.c_str())) opened = TRUE;
    m_bDrawingFile = FALSE;
    return opened;
}

CCanvasDropTarget::~CCanvasDropTarget()
{
    releaseTransfer();
}

void CCanvasDropTarget::releaseTransfer()
{
    // Clearing the pointer after the release makes repeated calls harmless, as when the destructor
    // follows a drop.
    if (m_pTransfer) m_pTransfer->Release();
    m_pTransfer = nullptr;
}

void CCanvasDropTarget::leaveEdge()
{
    // Resetting the count makes the pointer rest the full time again on its next entry into the
    // band.
    m_bInEdge = FALSE;
    m_intervals = 0;
}

DWORD CCanvasDropTarget::edgeScroll(CPoint point)
{
    RECT client{};
    ::GetClientRect(m_owner.m_hWnd, &client);
    if (!::PtInRect(&client, point)) {
        leaveEdge();
        return DROPEFFECT_COPY;
    }
    // The direction for one axis. In a client area 400 wide, x up to 25 gives -20, x from 375
    // gives 20 and anything between gives 0. A corner scrolls both ways at once.
    const auto step = [](LONG at, LONG low, LONG high) {
        if (at <= low + kEdgeBand) return -kEdgeStep;
        if (at >= high - kEdgeBand) return kEdgeStep;
        return 0;
    };
    SIZE delta{step(point.x, client.left, client.right), step(point.y, client.top, client.bottom)};
    if (delta.cx == 0 && delta.cy == 0) {
        leaveEdge();
        return DROPEFFECT_COPY;
    }
    // Entering the band only starts the clock. After that each call more than 100 ms past the last
    // tick counts one interval; the first four only count, and the fifth scrolls, so scrolling
    // begins after a little over half a second. The unsigned difference stays right when the tick
    // count wraps.
    const DWORD now = ::GetTickCount();
    if (!m_bInEdge) {
        m_bInEdge = TRUE;
        m_lastTick = now;
    } else if (now - m_lastTick > kEdgeInterval) {
        // The count goes on while scrolling: each later interval scrolls a step.
        if (++m_intervals > kEdgeIntervalsBeforeScroll && m_owner.m_pView) {
            m_owner.m_pView->ScrollBy(&delta, 0);
            m_owner.m_pView->ScrollEnd();
        }
        m_lastTick = now;
    }
    return DROPEFFECT_SCROLL | DROPEFFECT_COPY;
}

DWORD CCanvasDropTarget::OnDragEnter(CWnd*, COleDataObject* pDataObject, DWORD, CPoint)
{
    // Drops whatever an earlier drag left behind, so its reference is not leaked and its decision
    // not reused.
    releaseTransfer();
    leaveEdge();
    m_bAcceptable = FALSE;
    if (!m_owner.m_pViews || !m_owner.m_pView || !pDataObject) return DROPEFFECT_NONE;
    void* p = nullptr;
    if (FAILED(m_owner.m_pViews->QueryInterface(IID_IMorDataTransfer, &p)) || !p) return DROPEFFECT_NONE;
    // The reference from QueryInterface is kept for OnDrop and released on leave, on drop, on the
    // next enter or in the destructor.
    m_pTransfer = static_cast<IMorDataTransfer*>(p);
    // Dropped files count by their names alone; a list naming none that may
    // be read (other schemes, folders) is refused, whatever else it carries.
    if (pDataObject->IsDataAvailable(CF_HDROP))
        m_bAcceptable = !DroppedLocalFiles(pDataObject).empty();
    else if (IDataObject* data = pDataObject->GetIDataObject(FALSE))
        m_bAcceptable = m_pTransfer->CanPaste(data) == S_OK;
    // CanPaste must answer exactly S_OK; another success code such as S_FALSE still refuses the
    // drag.
    return m_bAcceptable ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

DWORD CCanvasDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint point)
{
    return m_bAcceptable ? edgeScroll(point) : DWORD(DROPEFFECT_NONE);
}

void CCanvasDropTarget::OnDragLeave(CWnd*)
{
    leaveEdge();
    releaseTransfer();
    m_bAcceptable = FALSE;
}

BOOL CCanvasDropTarget::OnDrop(CWnd*, COleDataObject* pDataObject, DWORD, CPoint point)
{
    BOOL done = FALSE;
    if (m_bAcceptable && m_pTransfer && m_owner.m_pView && m_owner.m_pViews) {
        const POINT at{point.x, point.y};
        auto* document = static_cast<IUnknown*>(m_owner.m_pViews);
        // The undo name is passed as a number inside the pointer argument, not as the address of a
        // text. Tracking brackets the whole loop, so several files are undone together.
        KmfUndoStartTracking(document, reinterpret_cast<char*>(std::uintptr_t(kUndoImport)));
        if (pDataObject->IsDataAvailable(CF_HDROP)) {
            for (const std::string& name : DroppedLocalFiles(pDataObject)) {
                // Every file gets the same drop point. One success makes the drop count as done,
                // while each file's own result is reported separately.
                const HRESULT hr = m_pTransfer->InsertFile(m_owner.m_pView, name.c_str(), &at, 0);
                // A damaged picture came in as far as it could be read.
                if (hr == S_OK || hr == KMF_S_METAFILE_DAMAGED) done = TRUE;
                kdraw::TellImportResult(m_owner.m_hWnd, name, hr);
            }
        } else if (IDataObject* data = pDataObject->GetIDataObject(FALSE)) {
            done = SUCCEEDED(m_pTransfer->Paste(m_owner.m_pView, data, &at, nullptr, nullptr));
        }
        // Must run on both branches, even when nothing was imported, to close the tracking started
        // above.
        KmfUndoStopTracking(document);
    }
    releaseTransfer();
    m_bAcceptable = FALSE;
    return done;
}
