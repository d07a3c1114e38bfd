// The standard-shape creation tool: the frame follows the drag in one of
// three modes, the outline is XOR feedback, and the release (or a click
// answered by the shape's dialog) sends a position and an object record into
// the document inside one named undo step.
#include "ktools/std_shape_tool.h"

#include "kmf/document/undo.h"
#include "kmf/geometry/line_geometry.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/poly_draw.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/geometry/star_profile.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/object_kinds.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "ktools/frame_geometry.h"
#include "ktools/tool_drawing.h"
#include "ktools/tools_addin.h"
#include "std_shape_values.h"
#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The cursors of the resource library, per kind 1-10.
const int kShapeCursors[10] = {1626, 1626, 1133, 1133, 1446, 1688, 1688, 1688, 1688, 1688};

struct ProfilePoint {
    float x, y;
    INT type;
};
// In these tables x and y lie between 0 and 1, and the last entry of each carries type 100. The
// arrays do not store their length, so a changed table needs its count in kProfiles changed as
// well.
const ProfilePoint kPolygon[] = {{0, 1, 1}, {1, 1, 100}};
const ProfilePoint kStar[] = {{0, 1, 1}, {0.5f, 0.5f, 1}, {1, 1, 100}};
const ProfilePoint kStarRound[] = {{0, 0.33f, 2}, {0.1f, 1, 3}, {0.4f, 1, 4},   {0.5f, 0.66f, 2},
                                   {0.6f, 1, 3},  {0.9f, 1, 4}, {1, 0.33f, 100}};
const ProfilePoint kStarBlunt[] = {{0, 0.25f, 2},    {0.1f, 0.75f, 3}, {0.4f, 0.75f, 4}, {0.5f, 1, 2},
                                   {0.6f, 0.75f, 3}, {0.9f, 0.75f, 4}, {1, 0.25f, 100}};
const ProfilePoint kStarCurved[] = {{0, 1, 2}, {0.25f, 0.5f, 3}, {0.75f, 0.5f, 4}, {1, 1, 100}};
const ProfilePoint kStarSwept[] = {{0, 0.2f, 2},    {0.2f, 0.3f, 3}, {0.1f, 0.8f, 4}, {0, 1, 2},
                                   {0.7f, 0.8f, 3}, {0.6f, 0.3f, 4}, {1, 0.2f, 100}};
struct Profile {
    const ProfilePoint* points;
    int count;
};
// Per star kind 5-10.
const Profile kProfiles[6] = {
    {kPolygon, 2}, {kStar, 3}, {kStarRound, 7}, {kStarBlunt, 7}, {kStarCurved, 4}, {kStarSwept, 7},
};

// The kind must be 5 to 10, since it indexes kProfiles directly: kind 7 takes entry 2, the seven
// points of kStarRound. The caller gets a private copy that SetStarSharpness may alter, and
// FreeProfile is its counterpart. Null means that memory ran out.
tagFMEGAPLINE* NewProfile(int kind)
{
    const Profile& p = kProfiles[kind - 5];
    auto* line = new (std::nothrow) tagFMEGAPLINE{};
    if (!line) return nullptr;
    line->lpPoints = new (std::nothrow) tagFPOINT[p.count];
    line->lpTypes = new (std::nothrow) INT[p.count];
    // Either array may be the one that failed. delete[] accepts null, so one path cleans up both
    // cases.
    if (!line->lpPoints || !line->lpTypes) {
        delete[] line->lpPoints;
        delete[] line->lpTypes;
        delete line;
        return nullptr;
    }
    for (int i = 0; i < p.count; ++i) {
        line->lpPoints[i] = tagFPOINT{p.points[i].x, p.points[i].y};
        line->lpTypes[i] = p.points[i].type;
    }
    line->nPoints = p.count;
    return line;
}

// The smaller extent raised to the larger, each keeping its sign (0 counts
// as positive).
POINT Squared(POINT d)
{
    // For example, -30, 12 becomes -30, 30: the size is 30 and each axis keeps its direction.
    const LONG size = std::max(std::labs(d.x), std::labs(d.y));
    return POINT{d.x < 0 ? -size : size, d.y < 0 ? -size : size};
}

// Takes over the outline and destroys it after drawing, so callers can pass a newly created one
// straight in. Null draws nothing.
void DrawOutline(HDC dc, tagMEGAPPLINE* outline)
{
    if (!outline) return;
    MegaPPLineToHDC(dc, outline, 0, 0);
    DestroyMegaPPLine(outline);
}

// Each mask joins two bits, and ToggleModifier tests with a bitwise and, so either bit is enough.
constexpr DWORD kShift = 0x1 | 0x10;
constexpr DWORD kCtrl = 0x2 | 0x20;

} // namespace

// Kind 0 stands for no shape yet. The tables are indexed with the kind less 1 or less 5, so
// OnStartData has to set a kind before they are used.
CStdShapeTool::CStdShapeTool()
    : m_pt{}, m_ptShapeStart{}, m_ptShapeCurrent{}, m_hDotPen(nullptr), m_nKind(0), m_bStar(FALSE), m_bSquare(FALSE),
      m_nRoundness(0), m_nCornerType(1), m_bCentreMode(FALSE), m_bCornerMode(TRUE), m_bRadiusMode(FALSE),
      m_bAngleSnap(FALSE), m_fStartAngle(0), m_fEndAngle(0), m_bArc(0), m_pProfile(nullptr), m_nArms(5)
{}

CStdShapeTool::~CStdShapeTool()
{
    FreeProfile();
}

void CStdShapeTool::FreeProfile()
{
    if (!m_pProfile) return;
    delete[] m_pProfile->lpPoints;
    delete[] m_pProfile->lpTypes;
    delete m_pProfile;
    m_pProfile = nullptr;
}

// The row is looked up on each call and not kept. The result is -1 without a manager or group, and
// the callers test for that before they use the row.
int CStdShapeTool::DocumentBar()
{
    int row = -1;
    if (!m_pUIManager || FAILED(m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row))) return -1;
    return row;
}

// QueryItem writes through the address passed as its last argument. If there is no row the result
// is 0, which callers cannot tell from a stored 0.
LONG_PTR CStdShapeTool::ItemValue(int item)
{
    LONG_PTR value = 0;
    const int row = DocumentBar();
    if (row >= 0) m_pUIManager->QueryItem(row, item, reinterpret_cast<LONG_PTR>(&value));
    return value;
}

BOOL CStdShapeTool::ItemChecked(int item)
{
    DWORD state = 0;
    const int row = DocumentBar();
    if (row >= 0) m_pUIManager->GetItemState(row, item, &state);
    return (state & 1) ? TRUE : FALSE;
}

HRESULT CStdShapeTool::InvokeDocumentItem(int item)
{
    const int row = DocumentBar();
    if (row < 0) return E_FAIL;
    return m_pUIManager->InvokeItem(row, item);
}

// The outline is XOR, so drawing it a second time removes it only if nothing has changed in
// between. Code that alters a mode, a parameter or the frame must call this first, make the
// change, and then call ShowFeedback. Outside a drag both do nothing.
void CStdShapeTool::HideFeedback()
{
    if (m_bDragging) OnHideMarks();
}

void CStdShapeTool::ShowFeedback()
{
    if (m_bDragging) OnShowMarks();
}

// The record counts shapes from 0 and the tool from 1. A missing or out-of-range record keeps the
// former kind and cursor, but the modes are read from the bar in either case.
void CStdShapeTool::OnStartData(void* record)
{
    const auto* start = static_cast<const tagSTDSHAPESTARTDATA*>(record);
    if (start && start->nShape >= 0 && start->nShape < ktools::kStdShapeCount) {
        m_nKind = start->nShape + 1;
        m_bStar = m_nKind >= 5;
        m_bSquare = m_nKind == 2 || m_nKind == 4;
        m_hCursor = LoadCursorA(KmfGetResourceInstExt(), MAKEINTRESOURCEA(kShapeCursors[m_nKind - 1]));
    }
    // Stars have their own mode items, with a radius mode and angle snap that the other shapes
    // lack. Clearing the radius mode for those keeps a former star's setting from steering their
    // frame.
    if (IsStar()) {
        m_bCornerMode = ItemChecked(29);
        m_bCentreMode = ItemChecked(30);
        m_bRadiusMode = ItemChecked(31);
        m_bAngleSnap = ItemChecked(32);
    } else {
        m_bCornerMode = ItemChecked(16);
        m_bCentreMode = ItemChecked(17);
        m_bRadiusMode = FALSE;
    }
}

HRESULT CStdShapeTool::OnMouseWheel(IMorView*, const POINT*, LONG delta)
{
    if (!m_bDragging) return 1;
    const int row = DocumentBar();
    if (row < 0) return 1;
    if (IsRectangle()) {
        // Multiplying before dividing keeps partial steps: a delta of 120 adds 1000 and one of 60
        // adds 500. The value cannot fall below 0.
        const LONG v = std::max<LONG>(0, static_cast<LONG>(ItemValue(22)) + delta * 1000 / 120);
        m_pUIManager->ExecuteItem(row, 22, v, 1);
        m_pUIManager->InvokeItem(row, 22);
        return 0;
    }
    // The division leaves just the sign, so any turn changes the number of arms by one, within 2
    // to 100. The test for 0 protects that division.
    if (IsStar() && delta != 0) {
        const LONG v = std::clamp<LONG>(static_cast<LONG>(ItemValue(24)) + delta / std::labs(delta), 2, 100);
        // The new value is stored in the bar before the item is invoked, because OnCommand reads
        // it back from there. m_nArms is not changed here.
        m_pUIManager->ExecuteItem(row, 24, v, 1);
        m_pUIManager->InvokeItem(row, 24);
        return 0;
    }
    return 1;
}

// Press and release both come here, so a held key switches a setting and letting go switches it
// back. Shift swaps corner and centre mode, or corner and radius mode for a star. Ctrl flips the
// square constraint, or the angle snap in radius mode.
HRESULT CStdShapeTool::ToggleModifier(DWORD bit)
{
    if (bit & kShift) {
        if (!IsStar()) return InvokeDocumentItem(m_bCornerMode ? 17 : 16);
        if (m_bCornerMode) return InvokeDocumentItem(31);
        if (m_bRadiusMode) return InvokeDocumentItem(29);
        // From the centre, Shift changes nothing; Ctrl may still.
    }
    if (bit & kCtrl) {
        if (m_bRadiusMode) {
            InvokeDocumentItem(32);
            return 1;
        }
        // The square flag changes the frame itself, so the last point is run through OnMovePoint
        // again between hiding and showing. The outline then follows without a mouse move.
        HideFeedback();
        m_bSquare = !m_bSquare;
        OnMovePoint(&m_ptShapeCurrent);
        ShowFeedback();
        return 1;
    }
    return 0;
}

HRESULT CStdShapeTool::OnModifierDown(DWORD bit)
{
    return ToggleModifier(bit);
}

HRESULT CStdShapeTool::OnModifierUp(DWORD bit)
{
    return ToggleModifier(bit);
}

// Reacts to commands from the tool's own manager and the document settings group; others return 1.
// Values are read back from the bar, not taken from the arguments.
HRESULT CStdShapeTool::OnCommand(IUnknown*, IMorView*, IMorUIManager* ui, int group, int item)
{
    if (!ui || !m_pUIManager || !ktools::SameObject(ui, m_pUIManager)) return 1;
    int row = -1;
    const HRESULT found = m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row);
    if (FAILED(found)) return found;
    if (group != row) return 1;
    const auto setMode = [&](BOOL* mode) {
        HideFeedback();
        // All three flags are cleared before the chosen one is set, as mode points at one of them.
        // This keeps the modes exclusive.
        m_bCornerMode = m_bCentreMode = m_bRadiusMode = FALSE;
        *mode = TRUE;
        OnMovePoint(&m_ptShapeCurrent);
        ShowFeedback();
        return 0;
    };
    switch (item) {
    case 16:
    case 29: return setMode(&m_bCornerMode);
    case 17:
    case 30: return setMode(&m_bCentreMode);
    case 31: return setMode(&m_bRadiusMode);
    case 22:
        if (!IsRectangle()) return 1;
        HideFeedback();
        m_nRoundness = static_cast<LONG>(ItemValue(22));
        ShowFeedback();
        // During a drag the command counts as handled with 0. Outside one the value is stored all
        // the same, but 1 is returned.
        return m_bDragging ? 0 : 1;
    case 24:
        if (!IsStar()) return 1;
        HideFeedback();
        m_nArms = static_cast<int>(ItemValue(24));
        ShowFeedback();
        return m_bDragging ? 0 : 1;
    case 25:
        if (!IsStar()) return 1;
        HideFeedback();
        // Changes the current profile in place. Without a profile there is nothing to adjust, and
        // RefreshParameters applies the bar's value when it builds one.
        if (m_pProfile) SetStarSharpness(m_pProfile, ktools::ItemFloat(ItemValue(25)));
        ShowFeedback();
        return 1;
    case 26:
    case 27:
    case 28: {
        if (!IsEllipse()) return 1;
        HideFeedback();
        const LONG_PTR value = ItemValue(item);
        if (item == 26)
            m_fStartAngle = ktools::ItemFloat(value);
        else if (item == 27)
            m_fEndAngle = ktools::ItemFloat(value);
        else
            m_bArc = static_cast<LONG>(value);
        ShowFeedback();
        return 1;
    }
    case 32:
        if (!IsStar() || !m_bRadiusMode) return 1;
        HideFeedback();
        // The flag is flipped here and not read from the item, so each command of this kind
        // reverses the snap. The last point is then processed again, because the snap moves the
        // frame.
        m_bAngleSnap = !m_bAngleSnap;
        OnMovePoint(&m_ptShapeCurrent);
        ShowFeedback();
        return 0;
    default: return 1;
    }
}

void CStdShapeTool::RefreshParameters()
{
    if (IsRectangle()) {
        m_nRoundness = static_cast<LONG>(ItemValue(22));
        m_nCornerType = static_cast<int>(ItemValue(18));
    } else if (IsEllipse()) {
        m_fStartAngle = ktools::ItemFloat(ItemValue(26));
        m_fEndAngle = ktools::ItemFloat(ItemValue(27));
        m_bArc = static_cast<LONG>(ItemValue(28));
    } else if (IsStar()) {
        m_nArms = static_cast<int>(ItemValue(24));
        // The profile is rebuilt from its table, as the kind may have changed, sharpness edits
        // alter it in place and BuildRecord frees it. If memory runs out m_pProfile stays null,
        // which the sharpness code tests for.
        FreeProfile();
        m_pProfile = NewProfile(m_nKind);
        if (m_pProfile) SetStarSharpness(m_pProfile, ktools::ItemFloat(ItemValue(25)));
    }
}

// Band and pen are obtained together or not at all: if the pen fails, the band is ended again. The
// parameters are loaded here, so the first outline already uses the bar's values.
HRESULT CStdShapeTool::OnBeginDraw(HDC dc)
{
    if (!m_band.Begin(dc)) return E_OUTOFMEMORY;
    m_hDotPen = CreatePen(PS_DOT, 0, 0x00C4C4C4);
    if (!m_hDotPen) {
        m_band.End(dc);
        return E_OUTOFMEMORY;
    }
    RefreshParameters();
    return 0;
}

void CStdShapeTool::OnEndDraw(HDC dc)
{
    // The pen doubles as the sign that OnBeginDraw succeeded, so a call without a matching begin,
    // or a second one, does nothing.
    if (!m_hDotPen) return;
    m_band.End(dc);
    DeleteObject(m_hDotPen);
    m_hDotPen = nullptr;
}

void CStdShapeTool::OnStartPoint(POINT* start)
{
    IMorView* view = m_pDragView ? m_pDragView : m_pView;
    if (!view) return;
    Snap(m_pMapper, start);
    m_ptShapeStart = *start;
    m_ptShapeCurrent = *start;
    // All corners collapse onto the start. A click without movement thus leaves an empty frame,
    // which OnFinishDrag recognises and answers with the dialog.
    for (POINT& p : m_pt) p = *start;
}

void CStdShapeTool::OnMovePoint(POINT* current)
{
    IMorView* view = m_pDragView ? m_pDragView : m_pView;
    if (!view || !m_bDragging || !current) return;
    // Callers such as ToggleModifier pass the address of m_ptShapeCurrent, which is written below,
    // so the point is copied first.
    POINT p = *current;
    m_ptShapeCurrent = p;
    CInterfacePtr<IMorMapper, IID_IMorMapper> mapper;
    int page = 0;
    if (FAILED(view->GetDefaultMapper(&mapper.m_p)) || !mapper) return;
    view->GetCurrentPage(&page);
    const POINT s0 = m_ptShapeStart;
    const auto snapped = [&] {
        POINT s = p;
        // Only S_OK means that the point was snapped. Another success code also falls back to the
        // raw point.
        if (m_pDocument && m_pDocument->SnapPoint(mapper, page, &p, &s, nullptr, 0) != S_OK) s = p;
        return s;
    };
    if (m_bRadiusMode) {
        POINT s{};
        SnapDragPoint(s0, p, &s, m_bAngleSnap, m_pDocument, mapper, page);
        mrCountRectFromCenterAndAngle(&s0, &s, &m_pt[0], &m_pt[1], &m_pt[2], &m_pt[3]);
        p = s;
        // The snapped point replaces the raw one, so a later recalculation from m_ptShapeCurrent
        // starts from it.
        m_ptShapeCurrent = s;
        NotifyValue(m_pUIManager, static_cast<float>(GetAngleDegrees(s0, p)));
        NotifyPosition(m_pUIManager, p.x, p.y);
        // The frame may be turned in this mode, so its sides are measured as distances.
        // Differences of x or y would be too small.
        const double side1 = std::hypot(double(m_pt[1].x - m_pt[0].x), double(m_pt[1].y - m_pt[0].y));
        const double side2 = std::hypot(double(m_pt[2].x - m_pt[1].x), double(m_pt[2].y - m_pt[1].y));
        NotifySize(m_pUIManager, static_cast<LONG>(side1), static_cast<LONG>(side2));
        NotifyDragStart(m_pt[0].x, m_pt[0].y);
        NotifyDragPoint(m_pt[2].x, m_pt[2].y);
        return;
    }
    const POINT s = snapped();
    if (m_bCentreMode) {
        m_pt[2] = s;
        // The start is the middle, and corner 0 mirrors the pointer. With the start at 100, 100
        // and the pointer at 130, 110 it becomes 70, 90. The square constraint raises the half
        // extents 30, 10 to 30, 30, which gives 70, 70 and 130, 130.
        m_pt[0] = POINT{2 * s0.x - s.x, 2 * s0.y - s.y};
        if (m_bSquare) {
            const POINT h = Squared(POINT{(m_pt[2].x - m_pt[0].x) / 2, (m_pt[2].y - m_pt[0].y) / 2});
            m_pt[0] = POINT{s0.x - h.x, s0.y - h.y};
            m_pt[2] = POINT{s0.x + h.x, s0.y + h.y};
        }
    } else {
        m_pt[0] = s0;
        if (m_bSquare) {
            // The direction of the drag survives: an offset of 50, -20 becomes 50, -50, so the
            // square stays in the pointer's quadrant.
            const POINT d = Squared(POINT{s.x - s0.x, s.y - s0.y});
            m_pt[2] = POINT{s0.x + d.x, s0.y + d.y};
        } else {
            m_pt[2] = s;
        }
    }
    // Corners 1 and 3 follow from the diagonal 0 to 2, so they must be set after the square
    // constraint. The sizes reported below keep their sign and are negative for a drag to the left
    // or upwards.
    m_pt[1] = POINT{m_pt[2].x, m_pt[0].y};
    m_pt[3] = POINT{m_pt[0].x, m_pt[2].y};
    NotifyPosition(m_pUIManager, m_pt[2].x, m_pt[2].y);
    NotifySize(m_pUIManager, m_pt[1].x - m_pt[0].x, m_pt[2].y - m_pt[1].y);
    NotifyDragStart(m_pt[1].x, m_pt[2].y);
    NotifyDragPoint(m_pt[0].x, m_pt[1].y);
}

// The release point takes the same path as a move, so the stored frame matches the snapping and
// mode of the drag. OnMovePoint needs the drag flag still set for this.
void CStdShapeTool::OnEndPoint(POINT* end)
{
    OnMovePoint(end);
    ClearDragPoint();
}

// Hiding and showing rely on equal output for equal state, so nothing here changes the tool's
// frame or parameters.
void CStdShapeTool::DrawFeedback(HDC dc, IMorMapper* mapper, const POINT*, const POINT* current)
{
    if (!dc || !mapper) return;
    POINT px[4];
    if (FAILED(mapper->MapPoints(m_pt, px, 4, nullptr, nullptr, 0))) return;
    if (IsRectangle()) {
        float ratio = 0;
        if (m_nCornerType != 1) {
            LONG length = 0;
            // The roundness is in document units while the box is mapped, so it is mapped too
            // before the division.
            mapper->MapLengths(&m_nRoundness, &length, 1, 2);
            const RECT box = ktools::FrameBounds(px);
            const float half = std::min(box.right - box.left, box.bottom - box.top) / 2.0f;
            ratio = static_cast<float>(length) / half;
            if (ratio > 1)
                ratio = 1;
            else if (!(ratio >= 0))
                ratio = 0;
        }
        DrawOutline(dc, CreateMegaPPLineAsRectangle(&px[0], &px[1], &px[2], &px[3], m_nCornerType, ratio));
    } else if (IsEllipse()) {
        DrawOutline(dc, CreateMegaPPLineAsCircle(&px[0], &px[1], &px[2], &px[3], m_fStartAngle, m_fEndAngle, m_bArc));
        // The remainder of the ellipse is drawn dotted by swapping the angles and inverting the
        // arc flag. With equal angles there is no remainder. The band's pen is selected again
        // afterwards.
        if (m_fStartAngle != m_fEndAngle) {
            SelectObject(dc, m_hDotPen);
            DrawOutline(dc,
                        CreateMegaPPLineAsCircle(&px[0], &px[1], &px[2], &px[3], m_fEndAngle, m_fStartAngle, !m_bArc));
            SelectObject(dc, m_band.Pen());
        }
    } else if (IsStar()) {
        DrawOutline(dc, CreateMegaPPLineAsStar(&px[0], &px[1], &px[2], &px[3], m_pProfile,
                                               static_cast<unsigned long>(m_nArms)));
        if (m_bRadiusMode && current) {
            POINT ends[2] = {m_ptShapeStart, *current};
            POINT ep[2];
            if (FAILED(mapper->MapPoints(ends, ep, 2, nullptr, nullptr, 0))) return;
            DrawHandle(dc, ep[0], 1);
            if (HPEN line = CreatePen(PS_SOLID, 0, 0x00C0C0C0)) {
                HGDIOBJ old = SelectObject(dc, line);
                MoveToEx(dc, ep[0].x, ep[0].y, nullptr);
                LineTo(dc, ep[1].x, ep[1].y);
                // The former pen goes back into the device context first, because a GDI pen must
                // not be deleted while it is selected.
                SelectObject(dc, old);
                DeleteObject(line);
            }
            DrawHandle(dc, ep[1], 3);
        }
    }
}
