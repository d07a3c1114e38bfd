// The zoom rectangle: a dotted rubber band while zooming in, a click zooms by
// one step, Shift zooms out at the release; one gesture, then the tool leaves.
#include "ktools/zoom_tool.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/render/view_zoom.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "ktools/tool_drawing.h"
#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>
#include <cmath>

namespace {
// A drag shorter than this, in view pixels, is a click.
constexpr double kZoomClickPixels = 6;
} // namespace

// Turns one drag or click into a single zoom command on a view. m_bZoomIn is the state the
// handlers share: OnInit takes it from the Shift key, the modifier handlers flip it in
// mid-gesture, and the cursor, the band and the final command all follow it. OnFinishDrag maps the
// two drag points to pixels to tell a click from a rectangle, then calls Zoom on the view.
// SetGroupBits marks the tool as running from OnInit until OnFinalRelease.
CZoomRectTool::CZoomRectTool() : m_bZoomIn(1)
{
    HINSTANCE resources = KmfGetResourceInstExt();
    m_hZoomIn = LoadCursorA(resources, MAKEINTRESOURCEA(ZOOMCUR_IN));
    m_hZoomOut = LoadCursorA(resources, MAKEINTRESOURCEA(ZOOMCUR_OUT));
    m_dwFlags |= TOOLF_SELF_REMOVING;
    m_bOneShot = TRUE;
    m_bSkipQuery = TRUE;
}

CZoomRectTool::~CZoomRectTool() {}

// Bit 0 of the document command bar's flags word says that a zoom rectangle
// runs.
void CZoomRectTool::SetGroupBits(bool running)
{
    if (!m_pDocument) return;
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
    if (FAILED(m_pDocument->GetUIManager(&ui.m_p)) || !ui) return;
    int row = -1;
    // GetGroupInfo hands out a pointer to the flags word, so the writes below change the command
    // bar's own state.
    DWORD* flags = nullptr;
    if (FAILED(ui->FindGroup(GUID_DocumentSettingsGroup, &row)) || FAILED(ui->GetGroupInfo(row, &flags)) || !flags)
        return;
    *flags &= ~3u;
    // Both low bits are already cleared and the higher ones kept: a word of 7 becomes 4, then 5 if
    // the tool runs.
    if (running) *flags |= 1u;
}

HRESULT CZoomRectTool::OnInit(HWND)
{
    SetGroupBits(true);
    DWORD keys = 0;
    if (m_pToolHost) m_pToolHost->GetKeyState(&keys);
    // A tool started with Shift already held begins by zooming out. Without a host the keys stay 0
    // and it zooms in.
    m_bZoomIn = (keys & ZOOMKEY_SHIFT) ? 0 : 1;
    return 0;
}

void CZoomRectTool::OnFinalRelease()
{
    // SetGroupBits needs m_pDocument, so it runs before the base class does its own release.
    SetGroupBits(false);
    CDragTool::OnFinalRelease();
}

HRESULT CZoomRectTool::OnSetCursor(IMorView*)
{
    SetCursor(m_bZoomIn ? m_hZoomIn : m_hZoomOut);
    return 0;
}

HRESULT CZoomRectTool::OnModifierDown(DWORD bit)
{
    if (!(bit & ZOOMKEY_SHIFT)) return 1;
    // The band shows only while zooming in: take it away first.
    if (m_bDragging && m_bZoomIn) OnHideMarks();
    // Read before m_bZoomIn changes, so that the hide above gets its matching show. A repeated
    // Shift press finds m_bZoomIn at 0 and does neither.
    const bool showBand = m_bDragging && m_bZoomIn;
    m_bZoomIn = 0;
    if (showBand) OnShowMarks();
    RefreshCursorUnderPointer();
    return 0;
}

HRESULT CZoomRectTool::OnModifierUp(DWORD bit)
{
    if (!(bit & ZOOMKEY_SHIFT)) return 1;
    const bool hideBand = m_bDragging && !m_bZoomIn;
    // The hide runs while m_bZoomIn is still 0, when DrawFeedback draws nothing; the show after
    // the switch is what brings the band up.
    if (hideBand) OnHideMarks();
    m_bZoomIn = 1;
    if (hideBand) OnShowMarks();
    RefreshCursorUnderPointer();
    return 0;
}

HRESULT CZoomRectTool::OnOtherEvent(IMorTool* sender, int event, void* data)
{
    if (event != TOOLEV_FINISH) return CDragTool::OnOtherEvent(sender, event, data);
    if (m_bDragging)
        CancelDrag();
    else if (m_pToolHost)
        m_pToolHost->RemoveToolByKey(this);
    return 1;
}

HRESULT CZoomRectTool::OnBeginDraw(HDC dc)
{
    // Without its pen the band is not drawn; the zoom still works.
    m_band.Begin(dc, PS_DOT, 1);
    return 0;
}

void CZoomRectTool::OnEndDraw(HDC dc)
{
    m_band.End(dc);
}

void CZoomRectTool::DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* start, const POINT* current)
{
    if (!m_bZoomIn || !dc || !mapper) return;
    // Mapping happens in a copy, which leaves the caller's points in document coordinates.
    POINT p[2] = {*start, *current};
    mapper->MapPoints(p, p, 2, nullptr, nullptr, 0);
    const LONG left = std::min(p[0].x, p[1].x), right = std::max(p[0].x, p[1].x);
    const LONG top = std::min(p[0].y, p[1].y), bottom = std::max(p[0].y, p[1].y);
    // GDI's Rectangle leaves out the right and bottom edges, hence the + 1. Corners (30, 40) and
    // (10, 20) give the call 10, 20, 31, 41, and the border then passes through both points.
    Rectangle(dc, left, top, right + 1, bottom + 1);
}

HRESULT CZoomRectTool::OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end)
{
    IMorView* view = m_pDragView ? m_pDragView : m_pView;
    if (!view || !mapper) return 1;
    tagMORZOOMDATA data{};
    if (!m_bZoomIn) {
        // Zooming out uses the release point alone, however long the drag was.
        data.point = *end;
        return view->Zoom(VIEWZOOM_OUT_AT, &data);
    }
    POINT p[2] = {*start, *end};
    mapper->MapPoints(p, p, 2, nullptr, nullptr, 0);
    // The length is measured after mapping, so the limit means the same at each zoom level. An
    // offset of (3, 4) is 5 pixels and a click; (6, 0) is exactly 6 and already a rectangle.
    if (std::hypot(double(p[1].x) - p[0].x, double(p[1].y) - p[0].y) < kZoomClickPixels) {
        data.point = *start;
        return view->Zoom(VIEWZOOM_PLUS_AT, &data);
    }
    // The rectangle is built from the unmapped points and sorted, so a drag in any direction gives
    // left <= right and top <= bottom.
    data.rect = RECT{std::min(start->x, end->x), std::min(start->y, end->y), std::max(start->x, end->x),
                     std::max(start->y, end->y)};
    return view->Zoom(VIEWZOOM_RECT_TIGHT, &data);
}
