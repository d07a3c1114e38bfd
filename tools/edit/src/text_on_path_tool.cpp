// The text frame and path tool.
#include "kedit/text_on_path_tool.h"

#include "edit_cursors.h"
#include "frame_gesture.h"
#include "kmf/document/text_frame.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/path_measure.h"
#include "kmf/geometry/poly_draw.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/text_engine.h"
#include "kmf/interfaces/text_styles.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/interface_ptr.h"
#include "ktools/frame_geometry.h"
#include "ktools/tool_drawing.h"
#include "win/gdi.h"
#include "win/user.h"

#include <cmath>
#include <cstring>

namespace {

// Byte offset of the path pack in the text record, directly after the flags at byte 68.
constexpr DWORD kPathAt = 72;
constexpr DWORD kArtistic = 0x20000000u;
// Bar item that decides whether handles 2 and 6 may leave the line between them.
constexpr int kSkewItem = 75;
constexpr DWORD kBarEnabled = 4;

POINT Add(POINT a, POINT b)
{
    return POINT{a.x + b.x, a.y + b.y};
}
POINT Sub(POINT a, POINT b)
{
    return POINT{a.x - b.x, a.y - b.y};
}
POINT Half(POINT a, POINT b)
{
    // Halving the difference avoids overflow of a sum, and the rounding leans towards a: from 0 to
    // 5 gives 2, from 5 to 0 gives 3.
    return POINT{a.x + (b.x - a.x) / 2, a.y + (b.y - a.y) / 2};
}
double Dot(POINT a, POINT b)
{
    // Computed in double, since products of document coordinates can exceed a LONG.
    return double(a.x) * b.x + double(a.y) * b.y;
}
double Length(POINT a, POINT b)
{
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

// The ends of the first line of a pack.
bool Ends(const tagMEGAPACK* pack, POINT* first, POINT* last)
{
    // On failure the outputs are left untouched, so callers fill them first or accept the old
    // values.
    if (!pack) return false;
    tagMEGAPACK* copy = mpplMegaPackDuplicate(pack);
    if (!copy) return false;
    bool ok = false;
    {
        // The inner block ends the view before the copy under it is freed.
        CMegaPackView view(copy);
        if (view.ok() && view.get()->nLines > 0 && view.get()->lpLines[0].nPoints > 0) {
            const tagMEGAPLINE& l = view.get()->lpLines[0];
            *first = l.lpPoints[0];
            *last = l.lpPoints[l.nPoints - 1];
            ok = true;
        }
    }
    mpplMegaPackFree(copy);
    return ok;
}

// A pack transformed in place.
void TransformPack(tagMEGAPACK* pack, const tagTRANSFORMMATRIX2D& m)
{
    if (!pack) return;
    CMegaPackView view(pack);
    if (view.ok()) mtTransformMegalineInplace(view.get(), &m);
}

// A copy of a pack transformed, mapped to view pixels and drawn.
void DrawTransformed(HDC dc, IMorMapper* mapper, const tagMEGAPACK* pack, const tagTRANSFORMMATRIX2D& m)
{
    if (!pack) return;
    tagMEGAPACK* copy = mpplMegaPackDuplicate(pack);
    if (!copy) return;
    {
        CMegaPackView view(copy);
        if (view.ok()) {
            // The matrix is in document units, so it has to be applied before the points become
            // pixels.
            mtTransformMegalineInplace(view.get(), &m);
            if (mapper) mapper->MapMegalineInPlace(view.get(), nullptr, nullptr, 0);
            MegaPPLineToHDC(dc, view.get(), 0, 0);
        }
    }
    mpplMegaPackFree(copy);
}

tagTRANSFORMMATRIX2D Offset(POINT d)
{
    tagTRANSFORMMATRIX2D m{};
    mtMakeOffsetMatrix(&m, nullptr, d.x, d.y);
    return m;
}

void Line(HDC dc, IMorMapper* mapper, POINT a, POINT b)
{
    // The points came in by value, so mapping them in place does not reach the caller.
    if (mapper) {
        mapper->MapPoints(&a, &a, 1, nullptr, nullptr, 0);
        mapper->MapPoints(&b, &b, 1, nullptr, nullptr, 0);
    }
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
}

} // namespace

CTextOnPathTool::CTextOnPathTool()
    : m_hSideCursor(LoadEditCursor(EDITCURSOR_CORNER)), m_hCentreCursor(LoadEditCursor(EDITCURSOR_CENTRE)),
      m_hBlockedCursor(LoadCursorA(nullptr, IDC_NO))
{}

CTextOnPathTool::~CTextOnPathTool() = default;

DWORD& CTextOnPathTool::Flags()
{
    // A live reference into the record: writing to it edits the text data. It needs a loaded
    // record, unlike PlacementFlags, which answers 0 for an empty one.
    return *reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(m_text.data()) + 68);
}

DWORD CTextOnPathTool::PlacementFlags() const
{
    return m_text.empty() ? 0 : *reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(m_text.data()) + 68);
}

POINT* CTextOnPathTool::Corners()
{
    // Order of the four corners: 0 is the origin, 1 the base end, 2 the corner opposite the
    // origin, 3 the height end. The record must not be empty.
    return reinterpret_cast<POINT*>(reinterpret_cast<BYTE*>(m_text.data()) + 36);
}

HRESULT CTextOnPathTool::OnInit(HWND mainWindow)
{
    const HRESULT hr = CTextFrameTool::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    m_bSkew = DocumentItemChecked(kSkewItem) ? TRUE : FALSE;
    return 0;
}

HRESULT CTextOnPathTool::PrepareLayout(BOOL redraw)
{
    if (redraw) HideToolMarks();
    // The base is told not to redraw, because the marks must not reappear until the handles below
    // match the new outlines.
    const HRESULT hr = CTextFrameTool::PrepareLayout(FALSE);
    if (SUCCEEDED(hr)) {
        m_handles[0] = POINT{0, 0};
        // Handles run around the frame: 1, 2, 3 on the baseline, 5, 6, 7 back along the top line,
        // 4 and 8 on the sides between them, 9 in the centre. Number 0 is kept free to mean no
        // handle.
        Ends(m_pBaseline, &m_handles[1], &m_handles[3]);
        Ends(m_pTopLine, &m_handles[7], &m_handles[5]);
        if (tagMEGAPACK* copy = mpplMegaPackDuplicate(m_pBaseline)) {
            {
                CMegaPackView view(copy);
                if (view.ok()) {
                    // The middle is measured along the path, not between its ends, so on a curve
                    // the handle sits on the line itself. A path 300 long puts it at 150.
                    int distance = mpplLength(view.get()) / 2;
                    float angle = 0;
                    mpplGeneratePointsOnMPPL(view.get(), &distance, &m_handles[2], &angle, 1);
                }
            }
            mpplMegaPackFree(copy);
        }
        const POINT up = Sub(m_placement.ptHeightEnd, m_placement.ptOrigin);
        // The top line is the baseline moved by the height vector, so its middle handle is found
        // the same way without measuring again.
        m_handles[6] = Add(m_handles[2], up);
        m_handles[8] = Half(m_handles[1], m_handles[7]);
        m_handles[4] = Half(m_handles[3], m_handles[5]);
        m_handles[9] = Half(m_handles[2], m_handles[6]);
    }
    if (redraw) ShowToolMarks();
    return hr;
}

// ---- marks and handles -------------------------------------------------------------------------

void CTextOnPathTool::OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!dc || !ShowsEditedPage(view)) return;
    CTextFrameTool::OnDrawMarks(view, mapper, dc);
    ktools::CXorScope mix(dc);
    // The corner handles 1, 3, 5 and 7 are not drawn; they serve to compute the side handles.
    for (int i : {2, 4, 6, 8}) DrawHandle(dc, ToView(mapper, m_handles[i]), HANDLE_SQUARE7);
    DrawHandle(dc, ToView(mapper, m_handles[9]), HANDLE_SQUARE7_FILLED);
}

int CTextOnPathTool::HitHandle(IMorMapper* mapper, POINT viewPoint) const
{
    // The lowest number wins where handles overlap, as in a very small frame. Corners can be hit
    // as well, but a drag on them moves nothing, since OnDragStep and FinishDrag have no case for
    // them.
    for (int i = 1; i <= 9; ++i)
        if (kedit::NearPixel(ToView(mapper, m_handles[i]), viewPoint)) return i;
    return 0;
}

HRESULT CTextOnPathTool::OnMouseMove(IMorView* view, const POINT* point)
{
    if (!ShowsEditedPage(view)) return 1;
    const HRESULT hr = CEditToolBase::OnMouseMove(view, point);
    // During a drag OnDragStep chooses the cursor, so hovering must not change it.
    if (m_bDragging || !point) return hr;
    IMorMapper* mapper = nullptr;
    if (FAILED(view->GetDefaultMapper(&mapper)) || !mapper) return hr;
    const int handle = HitHandle(mapper, *point);
    // A null cursor means no special one; OnDragStep then falls back to the default.
    m_hCursor = (handle == 2 || handle == 4 || handle == 6 || handle == 8) ? m_hSideCursor
                : handle == 9                                              ? m_hCentreCursor
                                                                           : nullptr;
    mapper->Release();
    return hr;
}

HRESULT CTextOnPathTool::OnLButtonDown(IMorView* view, const POINT* point)
{
    if (!ShowsEditedPage(view) || !point) return 1;
    // Cleared before the base sees the press, so nothing of an earlier drag is left even if the
    // base turns the press down.
    m_bMoving = m_bPending = m_bBlocked = FALSE;
    m_nHandle = 0;
    const HRESULT hr = CEditToolBase::OnLButtonDown(view, point);
    if (hr != 0) return hr;
    IMorMapper* mapper = nullptr;
    view->GetDefaultMapper(&mapper);
    if (const int handle = HitHandle(mapper, *point)) {
        m_nHandle = handle;
        m_bPending = TRUE;
        m_ptPressPixel = *point;
        // The drag is measured from the handle's exact place and not from the pixel hit, so the
        // reported size starts at the handle.
        m_ptPress = m_handles[handle];
    }
    if (mapper) mapper->Release();
    return 0;
}

HRESULT CTextOnPathTool::OnBeginDraw(HDC dc)
{
    // The band set up here is ended in OnEndDraw, so the two calls must come in pairs on the same
    // DC.
    return m_band.Begin(dc, PS_DOT) ? 0 : E_OUTOFMEMORY;
}

void CTextOnPathTool::OnEndDraw(HDC dc)
{
    m_band.End(dc);
}

void CTextOnPathTool::OnDragBegin(POINT* press)
{
    m_ptLastDrag = *press;
}

void CTextOnPathTool::OnDragStep(POINT* point)
{
    if (!m_bDragging) return;
    // Kept before snapping changes the point, so that switching the skew item can run the step
    // again from the raw position.
    m_ptLastDrag = *point;
    if (m_bPending) {
        const POINT pixel = ToView(m_pMapper, *point);
        // A press becomes a move only after 3 pixels in x or y, which keeps a plain click from
        // shifting the text. From 100,100 the pixel 102,102 still waits, while 103,100 starts the
        // move.
        if (std::labs(pixel.x - m_ptPressPixel.x) >= 3 || std::labs(pixel.y - m_ptPressPixel.y) >= 3) {
            m_bPending = FALSE;
            m_bMoving = TRUE;
        }
    }
    if (!m_bMoving) return;
    int page = m_nPage;
    if (m_pView) m_pView->GetCurrentPage(&page);
    const POINT* h = m_handles;
    POINT s = *point;
    // A handle on a line: snapped along it, held at the handle it may not pass.
    const auto along = [&](int moved, int fixed, bool free) {
        if (free)
            m_pDocument->SnapPoint(m_pMapper, page, point, &s, nullptr, 0);
        else
            m_pDocument->SnapPointToLine(m_pMapper, page, point, &s, nullptr, 0, &h[moved], &h[fixed]);
        // The product is positive only while the point lies on the moved handle's side of the
        // fixed one. With fixed 0,100 and moved 0,0, the point 0,40 gives 6000 and passes; 0,120
        // gives -2000 and is held at the fixed handle. Reaching it exactly gives 0 and is blocked
        // too, so the frame cannot collapse or flip.
        if (Dot(Sub(s, h[fixed]), Sub(h[moved], h[fixed])) > 0) {
            *point = s;
            m_bBlocked = FALSE;
        } else {
            *point = h[fixed];
            m_bBlocked = TRUE;
        }
    };
    switch (m_nHandle) {
    // With skew on, 2 and 6 snap freely and may slant the frame. The side handles below keep to
    // their line in both settings.
    case 2: along(2, 6, m_bSkew != FALSE); break;
    case 6: along(6, 2, m_bSkew != FALSE); break;
    case 4: along(4, 8, false); break;
    case 8: along(8, 4, false); break;
    case 9:
        // The centre handle moves the whole frame, so there is no opposite handle to hold it back.
        m_pDocument->SnapPoint(m_pMapper, page, point, &s, nullptr, 0);
        *point = s;
        m_bBlocked = FALSE;
        break;
    default: return;
    }
    NotifyPosition(nullptr, point->x, point->y);
    NotifySize(nullptr, point->x - m_ptPress.x, point->y - m_ptPress.y);
    NotifyDragStart(m_ptPress.x, m_ptPress.y);
    NotifyDragPoint(point->x, point->y);
    SetCursor(m_bBlocked ? m_hBlockedCursor : (m_hCursor ? m_hCursor : m_hDefaultCursor));
}

void CTextOnPathTool::OnDragEnd(POINT* end)
{
    // The last point goes through the same snapping and blocking as the steps before it, so the
    // end point and the blocked flag agree with what was shown.
    OnDragStep(end);
    ClearDragPoint();
}

void CTextOnPathTool::DrawFeedback(HDC dc, IMorMapper* mapper, const POINT*, const POINT* current)
{
    if (!m_bMoving || !current || !m_nHandle) return;
    const POINT d = Sub(*current, m_handles[m_nHandle]);
    // Corners of the preview: a and b are the baseline's ends, d0 and c the top line's ends above
    // them. They stay at zero if an outline is missing.
    POINT a{}, b{}, d0{}, c{};
    Ends(m_pBaseline, &a, &b);
    Ends(m_pTopLine, &d0, &c);
    switch (m_nHandle) {
    case 2:
        // The dragged outline is shifted as a whole while the other stays, and the two sides are
        // drawn to join them.
        DrawTransformed(dc, mapper, m_pBaseline, Offset(d));
        Line(dc, mapper, d0, Add(a, d));
        Line(dc, mapper, c, Add(b, d));
        DrawHandle(dc, ToView(mapper, Add(m_handles[2], d)), HANDLE_SQUARE7_FILLED);
        break;
    case 6:
        DrawTransformed(dc, mapper, m_pTopLine, Offset(d));
        Line(dc, mapper, a, Add(d0, d));
        Line(dc, mapper, b, Add(c, d));
        DrawHandle(dc, ToView(mapper, Add(m_handles[6], d)), HANDLE_SQUARE7_FILLED);
        break;
    case 4:
    case 8: {
        const bool right = m_nHandle == 4;
        // Measured from the middle of the side, so that the whole side follows the pointer and
        // keeps its slope.
        const POINT e = Sub(*current, right ? Half(b, c) : Half(a, d0));
        if (right)
            Line(dc, mapper, Add(b, e), Add(c, e));
        else
            Line(dc, mapper, Add(a, e), Add(d0, e));
        DrawHandle(dc, ToView(mapper, *current), HANDLE_SQUARE7_FILLED);
        tagTRANSFORMMATRIX2D m{};
        const POINT moved = right ? Add(b, e) : Add(a, e);
        // The end opposite the handle is passed first, then the dragged end and its new place.
        mtMakeLineScaleMatrix(&m, nullptr, right ? &a : &b, right ? &b : &a, &moved);
        DrawTransformed(dc, mapper, m_pBaseline, m);
        // The top line is previewed as the scaled baseline moved up by the height vector. A height
        // vector of 0,50 just adds 50 to eDy, after the scaling.
        tagTRANSFORMMATRIX2D top = m;
        top.eDx += m_placement.ptHeightEnd.x - m_placement.ptOrigin.x;
        top.eDy += m_placement.ptHeightEnd.y - m_placement.ptOrigin.y;
        DrawTransformed(dc, mapper, m_pBaseline, top);
        break;
    }
    case 9:
        DrawTransformed(dc, mapper, m_pBaseline, Offset(d));
        DrawTransformed(dc, mapper, m_pTopLine, Offset(d));
        Line(dc, mapper, Add(a, d), Add(d0, d));
        Line(dc, mapper, Add(b, d), Add(c, d));
        DrawHandle(dc, ToView(mapper, Add(m_handles[9], d)), HANDLE_SQUARE7_FILLED);
        break;
    default: break;
    }
}

HRESULT CTextOnPathTool::FinishDrag(IMorMapper*, const POINT*, const POINT* end)
{
    // Returns 1 with the record unchanged when the press never became a move or ended in a blocked
    // position.
    if (!m_bMoving || m_bBlocked || !end || m_text.empty()) return 1;
    const POINT d = Sub(*end, m_handles[m_nHandle]);
    auto* bytes = reinterpret_cast<BYTE*>(m_text.data());
    auto* frame = reinterpret_cast<LONG*>(bytes + 28);
    POINT* p = Corners();
    auto* path = reinterpret_cast<tagMEGAPACK*>(bytes + kPathAt);
    // Read before the fields are overwritten, since the new sizes are worked out in proportion to
    // the old ones.
    const LONG width = frame[0], height = frame[1];
    const auto intoFrame = [&](tagMEGAPACK* documentPath) {
        // The path of document units back into the space of the record's frame.
        tagTEXTPLACEMENT placement{};
        // The placement is read from the record again and not taken from m_placement, so the
        // corners and frame size must be updated before this runs; otherwise the path would be
        // fitted to the old frame.
        textPreparePlacement(&placement, reinterpret_cast<tagMORTRANSPORTHEADER*>(bytes));
        tagTRANSFORMMATRIX2D inverse{};
        if (textPrepareInvFrameMatrix(&placement, &inverse)) TransformPack(documentPath, inverse);
        // The path is copied only at equal size, so it cannot run over whatever follows it in the
        // record.
        if (documentPath->cbSize == path->cbSize) std::memcpy(path, documentPath, documentPath->cbSize);
    };
    switch (m_nHandle) {
    case 2:
    case 6: {
        const bool base = m_nHandle == 2;
        const POINT p0 = p[0], p1 = p[1], p3 = p[3];
        POINT n0 = p0, n1 = p1, n3 = p3;
        tagTRANSFORMMATRIX2D turn{};
        if (base) {
            n0 = Add(p0, d);
            // The height end stays fixed while the origin moves. The angle by which the height
            // line turns around it is then given to the base line, so both turn together.
            const double alpha = mtGetAngleRad(p3.x, p3.y, n0.x, n0.y) - mtGetAngleRad(p3.x, p3.y, p0.x, p0.y);
            mtMakeRotationMatrixRad(&turn, nullptr, n0.x, n0.y, alpha);
            const POINT moved = Add(p1, d);
            mtTransformPoint(&moved, &n1, 1, &turn);
        } else {
            n3 = Add(p3, d);
            // The origin stays fixed here. Moving the height end from 0,100 to 100,100 turns the
            // height line by 45 degrees, and the base end turns about the origin by the same
            // angle, keeping its length.
            const double alpha = mtGetAngleRad(p0.x, p0.y, n3.x, n3.y) - mtGetAngleRad(p0.x, p0.y, p3.x, p3.y);
            mtMakeRotationMatrixRad(&turn, nullptr, p0.x, p0.y, alpha);
            mtTransformPoint(&p1, &n1, 1, &turn);
        }
        const double oldWidth = Length(p0, p1), oldHeight = Length(p0, p3);
        p[0] = n0;
        p[1] = n1;
        p[3] = n3;
        // Rebuilt from the other three, so the frame stays a parallelogram.
        p[2] = Add(n3, Sub(n1, n0));
        // The stored size can differ from the distance of the corners, so it is scaled by the same
        // ratio. Corners 100 apart with a stored size of 40 give 60 when the distance grows to
        // 150. A zero length is skipped to avoid dividing by it.
        if (oldWidth > 0) frame[0] = static_cast<LONG>(Length(n0, n1) * width / oldWidth);
        if (oldHeight > 0) frame[1] = static_cast<LONG>(Length(n0, n3) * height / oldHeight);
        // The baseline in document units moves only with handle 2. With handle 6 it stays where it
        // is, and since the frame turns under it the path must still be recomputed.
        if (tagMEGAPACK* moved = mpplMegaPackDuplicate(m_pBaseline)) {
            if (base) TransformPack(moved, Offset(d));
            intoFrame(moved);
            mpplMegaPackFree(moved);
        }
        break;
    }
    case 4:
    case 8: {
        tagTRANSFORMMATRIX2D toDocument{};
        // m_placement still describes the record here, as this case leaves the corners and frame
        // size alone and changes only the path.
        textPrepareFrameMatrix(&m_placement, &toDocument, nullptr, nullptr, nullptr);
        tagMEGAPACK* moved = mpplMegaPackDuplicate(path);
        if (!moved) return 1;
        TransformPack(moved, toDocument);
        POINT first{}, last{};
        Ends(moved, &first, &last);
        POINT onLine{};
        // Only the movement along the line between the ends counts, so pulling sideways does not
        // tilt the text. With ends 0,0 and 100,0, a release at 150,20 is taken as 150,0.
        ProjectPointOnLine(first, last, *end, &onLine);
        tagTRANSFORMMATRIX2D m{};
        if (m_nHandle == 4)
            mtMakeLineScaleMatrix(&m, nullptr, &first, &last, &onLine);
        else
            mtMakeLineScaleMatrix(&m, nullptr, &last, &first, &onLine);
        TransformPack(moved, m);
        intoFrame(moved);
        mpplMegaPackFree(moved);
        break;
    }
    case 9:
        // The path is stored relative to the frame, so moving the corners takes it along.
        for (int i = 0; i < 4; ++i) p[i] = Add(p[i], d);
        break;
    default: return 1;
    }
    // A drag changes no styles, so the record is applied without its reference list. The layout
    // that follows also renews the handles.
    ApplyTextData(FALSE);
    return 0;
}

// ---- the property bar --------------------------------------------------------------------------

void CTextOnPathTool::SetBarState(int item, DWORD state, int notify)
{
    const int row = DocumentRow();
    // A row of -1 means there is no document row to address, and the call does nothing.
    if (row != -1) m_pUIManager->SetItemState(row, item, state, notify);
}

void CTextOnPathTool::EnableItem(int item, bool enabled)
{
    const int row = DocumentRow();
    if (row == -1) return;
    if (enabled)
        m_pUIManager->SetItemStateBits(row, item, kBarEnabled, 1);
    else
        m_pUIManager->ClearItemStateBits(row, item, kBarEnabled, 1);
}

void CTextOnPathTool::EnableByAlignment(DWORD flags)
{
    switch (flags & TEXTPLACE_VALIGN_MASK) {
    case 0x00:
        EnableItem(71, true);
        // Item 76 is usable here only while the top flag bit is clear and item 71 is not checked.
        // The bar is asked as well as the record.
        EnableItem(76, !(flags & 0x80000000u) && !DocumentItemChecked(71));
        break;
    case 0x10:
        EnableItem(71, false);
        EnableItem(76, false);
        break;
    case 0x20:
        EnableItem(71, false);
        // With this alignment item 76 is enabled whatever the top bit says, while item 71 is not.
        EnableItem(76, true);
        break;
    default: break;
    }
}

HRESULT CTextOnPathTool::UpdateCommandBar()
{
    if (m_text.empty()) return 0;
    const DWORD flags = Flags();
    InvokeDocumentItem((flags & kArtistic) ? 69 : 70);
    // The low two bits carry the check state that OnCommand reads: 13 & 3 is 1 for checked, 12 & 3
    // is 0 for unchecked. Both values also include the enabling bit 4.
    SetBarState(72, (flags & 0x40000000u) ? 13 : 12, 0);
    SetBarState(71, (flags & 0x80000000u) ? 13 : 12, 0);
    EnableItem(76, !(flags & 0x80000000u));
    // The three values are cut with the same masks OnCommand uses for these items, so if they come
    // back as commands they equal the record and cause no change.
    ExecuteDocumentItem(76, flags & 0x0Fu);
    ExecuteDocumentItem(77, flags & 0xF00u);
    ExecuteDocumentItem(78, flags & 0xF0u);
    switch (flags & TEXTPLACE_VALIGN_MASK) {
    case 0x00:
        EnableItem(71, true);
        EnableItem(76, !(flags & 0x80000000u));
        break;
    case 0x10:
        EnableItem(71, false);
        EnableItem(76, false);
        break;
    case 0x20:
        EnableItem(71, false);
        EnableItem(76, true);
        break;
    default: break;
    }
    return 0;
}

int CTextOnPathTool::ConvertTextKind(BOOL toArtistic, BOOL* stylesChanged)
{
    if (stylesChanged) *stylesChanged = FALSE;
    if (m_text.empty()) return 0;
    const bool artistic = (Flags() & kArtistic) != 0;
    // Returns 0 when the text already is of the wanted kind, which tells OnCommand that there is
    // nothing to apply.
    if (artistic == (toArtistic != FALSE)) return 0;
    auto* bytes = reinterpret_cast<BYTE*>(m_text.data());
    auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(bytes);
    auto* path = reinterpret_cast<tagMEGAPACK*>(bytes + kPathAt);
    tagTEXTPLACEMENT old{};
    textPreparePlacement(&old, head);
    tagTRANSFORMMATRIX2D toDocument{};
    int uniform = 0;
    float scale = 1.0f;
    // The old matrix and scale must be taken before the flag and frame size change, because both
    // are worked out from the record as it stands.
    textPrepareFrameMatrix(&old, &toDocument, &uniform, &scale, nullptr);
    // The path waits in document units while the frame is redefined, then goes back through the
    // new inverse. That keeps it in the same place on the page.
    TransformPack(path, toDocument);
    if (toArtistic)
        Flags() |= kArtistic;
    else
        Flags() &= ~kArtistic;
    auto* frame = reinterpret_cast<LONG*>(bytes + 28);
    const POINT* p = Corners();
    // The stored size becomes the true distance of the corners: a frame stored as 200 wide on
    // corners 400 apart is now stored as 400.
    frame[0] = static_cast<LONG>(Length(p[0], p[1]));
    frame[1] = static_cast<LONG>(Length(p[0], p[3]));
    tagTEXTPLACEMENT fresh{};
    textPreparePlacement(&fresh, head);
    tagTRANSFORMMATRIX2D inverse{};
    if (textPrepareInvFrameMatrix(&fresh, &inverse)) TransformPack(path, inverse);
    if (!toArtistic) {
        // The frame's scale goes into the text style.
        auto* ids = reinterpret_cast<LONG*>(bytes + head->dwRefIds);
        const auto* kinds = reinterpret_cast<const DWORD*>(bytes + head->dwRefSlots);
        CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> table;
        m_pDocument->GetStyleTable(&table.m_p);
        for (DWORD i = 0; table && i < head->nRefs; ++i) {
            // Only the first text style takes the scale; the loop ends after it even if it could
            // not be edited.
            if (kinds[i] != STYLEKIND_TEXT) continue;
            LONG editing = -1;
            IMorStyle* style = nullptr;
            if (SUCCEEDED(table->EditStyle(ids[i], &editing, &style, TRUE)) && style) {
                CInterfacePtr<IMorTextFormat, IID_IMorTextFormat> format;
                if (SUCCEEDED(format = style) && format) format->ScaleSize(scale);
                // The style is released before the second EditStyle call publishes the edit. The
                // published id can differ from the old one, so it is written back into the
                // record's list.
                style->Release();
                LONG published = editing;
                table->EditStyle(editing, &published, nullptr, FALSE);
                ids[i] = published;
                // Tells OnCommand that the reference list now matters and must be applied together
                // with the record.
                if (stylesChanged) *stylesChanged = TRUE;
            }
            break;
        }
    }
    return 1;
}

HRESULT CTextOnPathTool::OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item)
{
    if (m_text.empty() || !IsDocumentCommand(ui, group))
        return CEditToolBase::OnCommand(document, view, ui, group, item);
    DWORD state = 0;
    m_pUIManager->GetItemState(group, item, &state);
    // Other values of the two state bits set neither flag, and the toggles then leave the record
    // alone.
    const bool checked = (state & 3u) == 1, unchecked = (state & 3u) == 0;
    const LONG_PTR value = DocumentItemValue(item);
    BOOL stylesChanged = FALSE;
    bool changed = false;
    const auto toggle = [&](DWORD bit) {
        // Bits change only where the bar and the record disagree, so a repeated command makes no
        // empty undo step.
        if (checked && !(Flags() & bit)) {
            Flags() |= bit;
            changed = true;
        } else if (unchecked && (Flags() & bit)) {
            Flags() &= ~bit;
            changed = true;
        }
    };
    const auto replace = [&](DWORD mask) {
        // Only the masked field is exchanged. With mask 0xF0, flags 0x12 and value 0x20 the result
        // is 0x22: the low digit stays.
        const DWORD bits = static_cast<DWORD>(value) & mask;
        if (bits != (Flags() & mask)) {
            Flags() = (Flags() & ~mask) | bits;
            changed = true;
        }
    };
    switch (item) {
    case 69:
        if (!(Flags() & kArtistic)) changed = ConvertTextKind(TRUE, &stylesChanged) != 0;
        break;
    case 70:
        if (Flags() & kArtistic) changed = ConvertTextKind(FALSE, &stylesChanged) != 0;
        break;
    case 71: toggle(0x80000000u); break;
    case 72: toggle(0x40000000u); break;
    case 73: toggle(0x10000000u); break;
    // Skew is a state of the tool, not of the text, so nothing is applied. The step runs again
    // from the last raw point, and a drag in progress follows the new setting at once.
    case kSkewItem: RerunDragStep(m_ptLastDrag, [this] { m_bSkew = !m_bSkew; }); return 0;
    case 76: replace(0x0Fu); break;
    case 77: replace(0xF00u); break;
    case 78:
        replace(0xF0u);
        // Comes after the replacement, as the enabling depends on the new alignment.
        EnableByAlignment(Flags());
        break;
    default: break;
    }
    // A command that changed nothing here is passed on to the base.
    if (!changed) return CEditToolBase::OnCommand(document, view, ui, group, item);
    // The reference list is applied only if a conversion put a new style id into it.
    ApplyTextData(stylesChanged);
    return 0;
}

HRESULT CTextOnPathTool::OnModifierDown(DWORD bit)
{
    // Either of these two modifier bits flips the skew item; other bits return 0 as not handled.
    if (bit & (1u | 16u)) {
        InvokeDocumentItem(kSkewItem);
        return 1;
    }
    return 0;
}

HRESULT CTextOnPathTool::OnModifierUp(DWORD bit)
{
    // Releasing the key flips the item again, so skew lasts only while the key is held: off, on at
    // the press, off at the release. If it was on before, the key turns it off for that time.
    return OnModifierDown(bit);
}
