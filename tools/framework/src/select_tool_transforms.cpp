// The select tool's transform gestures: scaling by the handles, rotating and
// skewing by the marks, the rotation centre, the ends of a lone straight
// line, rotating and mirroring by a drawn line and the envelope's corners.
// Each drag step builds the gesture's matrix, the feedback draws the box and
// the outlines through it, and the release applies it as one undo step.
#include "kmf/document/undo.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "ktools/frame_geometry.h"
#include "ktools/select_tool.h"
#include "ktools/tool_drawing.h"
#include "win/gdi.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Pi divided by 180. std::tan takes radians, while the angles in this code are kept in degrees.
constexpr double kRadiansPerDegree = 0.017453292519943295;
// A COLORREF holds its bytes as 0x00BBGGRR, so this value is pure blue, not red.
constexpr COLORREF kSolidColour = 0xFF0000;
constexpr COLORREF kGuideColour = 0xC0C0C0;

// True when either of the two Ctrl bits is set. Scaling reads it as "free the proportions", while
// the other gestures that test it read it as "constrain the angle".
bool CtrlHeld(DWORD keys)
{
    return (keys & (TOOLKEY_CTRL | TOOLKEY_RCTRL)) != 0;
}

double Tangent(double degrees)
{
    return std::tan(degrees * kRadiansPerDegree);
}

// Dragging a handle past the fixed side mirrors the box and leaves left > right or top > bottom.
// Swapping the edges keeps the reported sizes from going negative; a rectangle already in order
// comes back unchanged.
RECT Ordered(RECT r)
{
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// Draws with a solid pen of its own for the length of the call.
class SolidPen {
public:
    SolidPen(HDC dc, COLORREF colour) : m_dc(dc), m_pen(CreatePen(PS_SOLID, 0, colour))
    {
        m_old = SelectObject(dc, m_pen);
    }
    ~SolidPen()
    {
        // The previous pen has to go back into the DC first, because a GDI pen must not be deleted
        // while it is still selected.
        SelectObject(m_dc, m_old);
        DeleteObject(m_pen);
    }
    // A copy would restore and delete the same pen a second time, so copying is ruled out.
    SolidPen(const SolidPen&) = delete;
    SolidPen& operator=(const SolidPen&) = delete;

private:
    HDC m_dc;
    HPEN m_pen;
    HGDIOBJ m_old;
};

void Line(HDC dc, POINT a, POINT b)
{
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
}

} // namespace

// Codes run clockwise from the top left corner: odd codes are corners, even codes are the middles
// of the sides, and any other code gives the centre of the box. TransformStep relies on this when
// it tests a handle with h & 1.
POINT CSelectTool::HandlePosition(int code) const
{
    const RECT& b = m_rcBounds;
    const LONG mx = (b.left + b.right) / 2, my = (b.top + b.bottom) / 2;
    switch (code) {
    case 1: return POINT{b.left, b.top};
    case 2: return POINT{mx, b.top};
    case 3: return POINT{b.right, b.top};
    case 4: return POINT{b.right, my};
    case 5: return POINT{b.right, b.bottom};
    case 6: return POINT{mx, b.bottom};
    case 7: return POINT{b.left, b.bottom};
    case 8: return POINT{b.left, my};
    default: return POINT{mx, my};
    }
}

// Each factor is the distance from the dragged handle to the opposite side, divided by the
// original size of the box. With left 100, right 300 and handle 4 dragged to x 400, sx is (400 -
// 100) / 200 = 1.5. Past the fixed side the factor turns negative and the result is mirrored. The
// matrix depends only on m_rcBounds, m_nHandle and m_ptHandle, so feedback and release get the
// same one.
void CSelectTool::MakeScaleMatrix(tagTRANSFORMMATRIX2D* matrix)
{
    const RECT& b = m_rcBounds;
    const double w = double(b.right) - b.left, h = double(b.bottom) - b.top;
    const double hx = m_ptHandle.x, hy = m_ptHandle.y;
    double sx = 1, sy = 1;
    // The bottom left corner stays put for handles 2, 3 and 4; the other handles choose their own
    // fixed point. For a side handle only one coordinate of it matters, as the factor on the other
    // axis stays 1.
    POINT fixed{b.left, b.bottom};
    switch (m_nHandle) {
    case 1:
        sx = (b.right - hx) / w;
        sy = (b.bottom - hy) / h;
        fixed = POINT{b.right, b.bottom};
        break;
    case 2: sy = (b.bottom - hy) / h; break;
    case 3:
        sx = (hx - b.left) / w;
        sy = (b.bottom - hy) / h;
        break;
    case 4: sx = (hx - b.left) / w; break;
    case 5:
        sx = (hx - b.left) / w;
        sy = (hy - b.top) / h;
        fixed = POINT{b.left, b.top};
        break;
    case 6:
        sy = (hy - b.top) / h;
        fixed = POINT{b.left, b.top};
        break;
    case 7:
        sx = (b.right - hx) / w;
        sy = (hy - b.top) / h;
        fixed = POINT{b.right, b.top};
        break;
    case 8:
        sx = (b.right - hx) / w;
        fixed = POINT{b.right, b.top};
        break;
    default: break;
    }
    mtMakeScaleMatrix(matrix, nullptr, fixed.x, fixed.y, sx, sy);
}

// Moves the pressed side of a copy of the box by the drag distance, then measures the angle from a
// corner on the opposite side to the moved corner. The tangent of that angle is the skew factor.
// Ctrl switches to the stepped angle. The matrix is left as passed in for a code that is not a
// side handle, so callers initialise it first.
void CSelectTool::MakeSkewMatrix(tagTRANSFORMMATRIX2D* matrix, DWORD keys, double* angle)
{
    const RECT& b = m_rcBounds;
    POINT A{b.left, b.top}, B{b.right, b.top}, C{b.right, b.bottom}, D{b.left, b.bottom};
    const bool constrain = CtrlHeld(keys);
    const POINT d{m_ptCurrent.x - m_ptPress.x, m_ptCurrent.y - m_ptPress.y};
    auto angleOf = [&](POINT origin, POINT& point) {
        return constrain ? double(ConstrainToAngleStep(origin, point)) : GetAngleDegrees(origin, point);
    };
    double a = 0;
    switch (m_nHandle) {
    case 2:
        A.x += d.x;
        B.x += d.x;
        a = angleOf(D, A);
        // The top side slides horizontally, so the skew is counted from the vertical: a measured
        // angle of 60 gives Tangent(30), about 0.577. The vertical cases below use the angle
        // directly, because they count from the horizontal.
        mtMakeSkewMatrix(matrix, nullptr, Tangent(90 - a), 0, b.left, b.bottom);
        break;
    case 4:
        B.y += d.y;
        C.y += d.y;
        a = angleOf(A, B);
        mtMakeSkewMatrix(matrix, nullptr, 0, Tangent(a), b.left, b.top);
        break;
    case 6:
        C.x += d.x;
        D.x += d.x;
        a = angleOf(A, D);
        mtMakeSkewMatrix(matrix, nullptr, Tangent(90 - a), 0, b.left, b.top);
        break;
    case 8:
        A.y += d.y;
        D.y += d.y;
        a = angleOf(B, A);
        mtMakeSkewMatrix(matrix, nullptr, 0, Tangent(a), b.right, b.top);
        break;
    default: break;
    }
    if (angle) *angle = a;
}

// Uses the angle that TransformStep last stored, so a step must have run before this is called for
// feedback or release.
void CSelectTool::MakeRotationMatrix(tagTRANSFORMMATRIX2D* matrix)
{
    mtMakeRotationMatrix(matrix, nullptr, m_ptCentre.x, m_ptCentre.y, m_dRotation);
}

// The turn is the angle of the drawn line itself, about the press point. No starting angle is
// subtracted, unlike the rotation by a corner mark.
void CSelectTool::MakeLineRotationMatrix(tagTRANSFORMMATRIX2D* matrix)
{
    mtMakeRotationMatrix(matrix, nullptr, m_ptPress.x, m_ptPress.y, GetAngleDegrees(m_ptPress, m_ptCurrent));
}

void CSelectTool::MakeLineMirrorMatrix(tagTRANSFORMMATRIX2D* matrix)
{
    mtMakeMirrorMatrix(matrix, nullptr, m_ptPress.x, m_ptPress.y, m_ptCurrent.x, m_ptCurrent.y);
}

// Works in two stages. The first switch turns a pressed gesture into its dragging one and records
// the starting values; the second handles the dragging gesture in the same call, so the step that
// leaves the square already has an effect. Once dragging, near is no longer looked at, and
// returning to the press point does not cancel the gesture.
void CSelectTool::TransformStep(DWORD keys, BOOL near)
{
    const RECT& b = m_rcBounds;
    // A pressed handle, mark, end, centre or corner does nothing until the
    // pointer leaves the square around the press.
    switch (m_nGesture) {
    case SELGESTURE_SCALE_PRESSED:
        if (near) return;
        // Width over height, so a box of 200 by 100 gives 2. Zero marks a box without width or
        // height, for which proportional scaling is skipped because the ratio has no meaning.
        m_fAspect = (b.right != b.left && b.bottom != b.top)
                        ? static_cast<float>(double(b.right - b.left) / double(b.bottom - b.top))
                        : 0.0f;
        // Both coordinates need a starting value, since a side handle later overwrites only one of
        // them.
        m_ptHandle = HandlePosition(m_nHandle);
        m_nGesture = SELGESTURE_SCALE;
        break;
    case SELGESTURE_LINE_END1_PRESSED:
    case SELGESTURE_LINE_END2_PRESSED: {
        if (near) return;
        tagMORSELECTIONINFO* info = Summary();
        // The gesture stays in its pressed state here, so the next step tries again.
        if (!info) return;
        m_ptLineEnd[0] = info->ptLine[0];
        m_ptLineEnd[1] = info->ptLine[1];
        m_nGesture = m_nGesture == SELGESTURE_LINE_END1_PRESSED ? SELGESTURE_LINE_END1 : SELGESTURE_LINE_END2;
        break;
    }
    case SELGESTURE_ROTATE_PRESSED: {
        if (near) return;
        // The centre has to be settled before the base angle is measured from it two statements
        // below.
        if (m_nHandleMode == SELMODE_SCALE) ResetRotationCentre();
        // The pressed corner: handles 1, 3, 5, 7 are the corners of the box.
        const POINT corner = HandlePosition(m_nHandle);
        // Stores the direction of the pressed corner, so that later steps can turn pointer
        // directions into a rotation relative to the box as it stood.
        m_dBaseAngle = GetAngleDegrees(m_ptCentre, corner);
        m_dRotation = 0;
        m_nGesture = SELGESTURE_ROTATE;
        break;
    }
    case SELGESTURE_SKEW_PRESSED:
    case SELGESTURE_CENTRE_PRESSED:
    case SELGESTURE_ROTATE_LINE_ARMED:
    case SELGESTURE_MIRROR_LINE_ARMED:
    case SELGESTURE_CORNER_PRESSED:
        if (near) return;
        // Relies on each dragging constant directly following its pressed or armed constant.
        // Inserting a value between such a pair would send the drag to the wrong case.
        ++m_nGesture;
        break;
    default: break;
    }
    const int page = ViewPage(m_pDragView);
    switch (m_nGesture) {
    case SELGESTURE_SCALE: {
        // Proportions are kept by default, and Ctrl releases them.
        const bool proportional = !CtrlHeld(keys);
        const int h = m_nHandle;
        if ((h & 1) && proportional && m_fAspect != 0) {
            // Maps a corner code to the opposite corner: 1 to 5, 3 to 7 and back. The zeros stand
            // at the even codes, which the h & 1 test keeps out.
            static constexpr int kFixed[8] = {5, 0, 7, 0, 1, 0, 3, 0};
            const POINT fixedCorner = HandlePosition(kFixed[h - 1]);
            const POINT pressed = HandlePosition(h);
            POINT f{};
            // The pointer is first projected onto the diagonal through the fixed and the pressed
            // corner, where the ratio holds. Snapping may then pull the point off that diagonal,
            // so one coordinate is recomputed below.
            ProjectPointOnLine(fixedCorner, pressed, m_ptCurrent, &f);
            POINT catches{};
            const POINT s = Snapped(f, 0, &catches);
            // INT_MAX is carried through as a special value and tested for separately, so it is
            // never used as a real distance.
            const LONG cx = catches.x == INT_MAX ? INT_MAX : std::labs(catches.x);
            const LONG cy = catches.y == INT_MAX ? INT_MAX : std::labs(catches.y);
            const double aspect = m_fAspect;
            POINT p = s;
            if (cx > cy && cx != INT_MAX) {
                // Here x leads and y follows from the aspect. For a box from (100,100) to
                // (300,200), aspect 2, handle 1 at x 0 gives y = 200 - (300 - 0) / 2 = 50, a box
                // of 300 by 150.
                p.x = s.x;
                switch (h) {
                case 1: p.y = LONG(b.bottom - (b.right - p.x) / aspect); break;
                case 3: p.y = LONG(b.bottom - (p.x - b.left) / aspect); break;
                case 5: p.y = LONG(b.top + (p.x - b.left) / aspect); break;
                default: p.y = LONG(b.top + (b.right - p.x) / aspect); break;
                }
                // Only y is taken from the second snap, so the leading x keeps its value.
                p.y = Snapped(p, 3).y;
            } else if (cy > cx && cy != INT_MAX) {
                // The mirror case: y leads, and x is found by multiplying by the aspect instead of
                // dividing.
                p.y = s.y;
                switch (h) {
                case 1: p.x = LONG(b.right - (b.bottom - p.y) * aspect); break;
                case 3: p.x = LONG(b.left + (b.bottom - p.y) * aspect); break;
                case 5: p.x = LONG(b.left + (p.y - b.top) * aspect); break;
                default: p.x = LONG(b.right - (p.y - b.top) * aspect); break;
                }
                p.x = Snapped(p, 3).x;
            }
            m_ptHandle = p;
        } else if (h & 1) {
            m_ptHandle = Snapped(m_ptCurrent, 0);
        } else if (h == 2 || h == 6) {
            // The other coordinate keeps the middle of the side, set when the drag began.
            m_ptHandle.y = Snapped(m_ptCurrent, 0).y;
        } else {
            m_ptHandle.x = Snapped(m_ptCurrent, 0).x;
        }
        tagTRANSFORMMATRIX2D m{};
        MakeScaleMatrix(&m);
        RECT r = b;
        mtTransformRect(&b, &r, 1, &m);
        // The box may have come out mirrored, and the size and corners reported below should
        // describe an ordered rectangle.
        r = Ordered(r);
        NotifyPosition(nullptr, m_ptHandle.x, m_ptHandle.y);
        NotifySize(nullptr, r.right - r.left, r.bottom - r.top);
        NotifyDragStart(r.left, r.top);
        NotifyDragPoint(r.right, r.bottom);
        break;
    }
    case SELGESTURE_LINE_END1:
    case SELGESTURE_LINE_END2: {
        const int moved = m_nGesture == SELGESTURE_LINE_END1 ? 0 : 1;
        // A reference, so the snap writes straight into the working end. The selection itself is
        // not changed until ApplyTransform, which reads the original end from Summary again.
        POINT& end = m_ptLineEnd[moved];
        const POINT& other = m_ptLineEnd[1 - moved];
        SnapDragPoint(other, m_ptCurrent, &end, CtrlHeld(keys) ? TRUE : FALSE, m_pDocument, m_pDragMapper, page);
        NotifyPosition(nullptr, end.x, end.y);
        NotifySize(nullptr, other.x - end.x, other.y - end.y);
        NotifyValue(nullptr, static_cast<float>(GetAngleDegrees(other, end)));
        NotifyDragStart(other.x, other.y);
        NotifyDragPoint(end.x, end.y);
        break;
    }
    case SELGESTURE_ROTATE:
        // Computed afresh from the base angle at each step, so rounding does not build up. With a
        // base of 45 and the pointer at 80 the rotation is 35. A difference such as 10 - 350 =
        // -340 is the same turn as 20.
        m_dRotation = GetAngleDegrees(m_ptCentre, m_ptCurrent) - m_dBaseAngle;
        // The difference is rounded, not the pointer's direction, so the steps count from the
        // position the box had at the start.
        if (CtrlHeld(keys)) m_dRotation = RoundAngleTo15Degrees(m_dRotation);
        NotifyPosition(nullptr, m_ptCurrent.x, m_ptCurrent.y);
        NotifySize(nullptr, m_ptCurrent.x - m_ptCentre.x, m_ptCurrent.y - m_ptCentre.y);
        NotifyValue(nullptr, static_cast<float>(m_dRotation));
        NotifyDragStart(m_ptCentre.x, m_ptCentre.y);
        NotifyDragPoint(m_ptCurrent.x, m_ptCurrent.y);
        break;
    case SELGESTURE_SKEW: {
        tagTRANSFORMMATRIX2D m{};
        double angle = 0;
        // The matrix is made here only for the angle it yields; feedback and release build their
        // own.
        MakeSkewMatrix(&m, keys, &angle);
        NotifyPosition(nullptr, m_ptCurrent.x, m_ptCurrent.y);
        NotifyValue(nullptr, static_cast<float>(angle));
        break;
    }
    case SELGESTURE_CENTRE:
        // The snapped point replaces the pointer position because both the feedback and the
        // release read m_ptCurrent. m_ptCentre keeps the old centre until the release, so the
        // distances are measured from there.
        m_ptCurrent = Snapped(m_ptCurrent, 0);
        NotifyPosition(nullptr, m_ptCurrent.x, m_ptCurrent.y);
        NotifySize(nullptr, m_ptCurrent.x - m_ptCentre.x, m_ptCurrent.y - m_ptCentre.y);
        NotifyDragStart(m_ptCentre.x, m_ptCentre.y);
        NotifyDragPoint(m_ptCurrent.x, m_ptCurrent.y);
        break;
    case SELGESTURE_ROTATE_LINE:
    case SELGESTURE_MIRROR_LINE:
        // The snapped end is written back into m_ptCurrent, which the line matrices use as the
        // second point of the line.
        SnapDragPoint(m_ptPress, m_ptCurrent, &m_ptCurrent, CtrlHeld(keys) ? TRUE : FALSE, m_pDocument, m_pDragMapper,
                      page);
        NotifyPosition(nullptr, m_ptCurrent.x, m_ptCurrent.y);
        NotifySize(nullptr, m_ptCurrent.x - m_ptPress.x, m_ptCurrent.y - m_ptPress.y);
        NotifyValue(nullptr, static_cast<float>(GetAngleDegrees(m_ptPress, m_ptCurrent)));
        NotifyDragStart(m_ptPress.x, m_ptPress.y);
        NotifyDragPoint(m_ptCurrent.x, m_ptCurrent.y);
        break;
    case SELGESTURE_CORNER: {
        const POINT s = Snapped(m_ptCurrent, 0);
        // Each step starts again from the original corners, so the drag is applied once and not
        // added to the previous step.
        for (int i = 0; i < 4; ++i) m_ptEnvelopeWork[i] = m_ptEnvelope[i];
        DragFrameHandle(m_ptEnvelopeWork[0], m_ptEnvelopeWork[1], m_ptEnvelopeWork[2], m_ptEnvelopeWork[3],
                        CornerHandleCode(m_nCorner + 1), s, 1);
        const POINT& was = m_ptEnvelope[m_nCorner];
        NotifyPosition(nullptr, s.x, s.y);
        NotifySize(nullptr, s.x - was.x, s.y - was.y);
        NotifyDragStart(was.x, was.y);
        NotifyDragPoint(s.x, s.y);
        break;
    }
    default: break;
    }
}

// Redraws the gesture from the state left by TransformStep. Scaling keeps the box upright, so a
// mapped rectangle is enough there; rotation, skew and the line gestures map the four corners one
// by one.
void CSelectTool::DrawTransformFeedback(HDC dc, IMorMapper* mapper, DWORD keys)
{
    const RECT& b = m_rcBounds;
    const POINT box[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
    POINT pq[2] = {m_ptPress, m_ptCurrent};
    POINT px[2];
    ToPixels(pq, px, 2, mapper);
    tagTRANSFORMMATRIX2D m{};
    POINT corners[4];
    switch (m_nGesture) {
    case SELGESTURE_SCALE: {
        MakeScaleMatrix(&m);
        RECT r = b;
        mapper->MapRects(&b, &r, 1, &m, nullptr, 0);
        r = Ordered(r);
        // GDI leaves out the right and bottom edges of a rectangle, hence the added 1.
        Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
        DrawOutlines(dc, mapper, m);
        break;
    }
    case SELGESTURE_LINE_END1:
    case SELGESTURE_LINE_END2: {
        POINT ends[2];
        ToPixels(m_ptLineEnd, ends, 2, mapper);
        {
            // The inner block ends the pen's life before the handle is drawn, so the handle is
            // drawn with the DC's earlier pen.
            SolidPen pen(dc, kSolidColour);
            Line(dc, ends[0], ends[1]);
        }
        DrawHandle(dc, ends[m_nGesture == SELGESTURE_LINE_END1 ? 0 : 1], HANDLE_SQUARE7_FILLED);
        break;
    }
    case SELGESTURE_ROTATE: {
        MakeRotationMatrix(&m);
        ToPixels(box, corners, 4, mapper, &m);
        POINT c;
        ToPixels(&m_ptCentre, &c, 1, mapper);
        {
            SolidPen pen(dc, kGuideColour);
            // The guide runs to the pointer itself. With Ctrl held the box turns in steps while
            // this line still follows the pointer.
            Line(dc, c, px[1]);
        }
        DrawCorners(dc, corners);
        DrawHandle(dc, px[1], HANDLE_SQUARE7_FILLED);
        DrawOutlines(dc, mapper, m);
        break;
    }
    case SELGESTURE_SKEW:
        MakeSkewMatrix(&m, keys, nullptr);
        ToPixels(box, corners, 4, mapper, &m);
        DrawCorners(dc, corners);
        DrawOutlines(dc, mapper, m);
        break;
    case SELGESTURE_CENTRE: {
        const POINT q = px[1];
        // The right and bottom limits are exclusive, so 8 and 9 give a circle centred on the
        // point. LineTo likewise omits its last pixel, which makes the cross reach 7 pixels each
        // way.
        Ellipse(dc, q.x - 8, q.y - 8, q.x + 9, q.y + 9);
        Line(dc, POINT{q.x - 7, q.y}, POINT{q.x + 8, q.y});
        Line(dc, POINT{q.x, q.y - 7}, POINT{q.x, q.y + 8});
        break;
    }
    case SELGESTURE_ROTATE_LINE:
    case SELGESTURE_MIRROR_LINE:
        if (m_nGesture == SELGESTURE_ROTATE_LINE)
            MakeLineRotationMatrix(&m);
        else
            MakeLineMirrorMatrix(&m);
        ToPixels(box, corners, 4, mapper, &m);
        {
            SolidPen pen(dc, kGuideColour);
            Line(dc, px[0], px[1]);
        }
        DrawCorners(dc, corners);
        DrawHandle(dc, px[0], HANDLE_SQUARE7_FILLED);
        DrawHandle(dc, px[1], HANDLE_SQUARE7_FILLED);
        DrawOutlines(dc, mapper, m);
        break;
    case SELGESTURE_CORNER: {
        ToPixels(m_ptEnvelopeWork, corners, 4, mapper);
        const int i = m_nCorner;
        // Adding 3 modulo 4 steps back one corner without going negative: for corner 0 it gives 3.
        // Only the two sides that meet at the dragged corner are drawn.
        const POINT& prev = corners[(i + 3) % 4];
        MoveToEx(dc, prev.x, prev.y, nullptr);
        LineTo(dc, corners[i].x, corners[i].y);
        LineTo(dc, corners[(i + 1) % 4].x, corners[(i + 1) % 4].y);
        DrawHandle(dc, corners[i], HANDLE_SQUARE7_FILLED);
        break;
    }
    default: break;
    }
}

// Rebuilds the matrix from the state of the last step and applies it. The result stays 1 when
// there was nothing to apply, as for a gesture that never left its pressed state. Skew depends on
// the keys passed here, so the Ctrl state given at release counts. The copy flag has no effect on
// scaling or on moving a line end.
HRESULT CSelectTool::ApplyTransform(BOOL copy, DWORD keys)
{
    tagTRANSFORMMATRIX2D m{};
    HRESULT result = 1;
    switch (m_nGesture) {
    case SELGESTURE_SCALE:
        MakeScaleMatrix(&m);
        result = TransformSelection(m, FALSE, SELUNDO_SIZE);
        // Scaling changes the box, so the centre is set anew. Rotation and skew do not reset it
        // here.
        ResetRotationCentre();
        ClearDragPoint();
        break;
    case SELGESTURE_LINE_END1:
    case SELGESTURE_LINE_END2: {
        tagMORSELECTIONINFO* info = Summary();
        if (!info) break;
        const int moved = m_nGesture == SELGESTURE_LINE_END1 ? 0 : 1;
        const POINT fixed = m_ptLineEnd[1 - moved];
        // The selection has not been transformed yet, so Summary still gives the end's original
        // place. The points are copied before TransformSelection runs.
        const POINT was = info->ptLine[moved];
        const POINT now = m_ptLineEnd[moved];
        mtMakeLineScaleMatrix(&m, nullptr, &fixed, &was, &now);
        result = TransformSelection(m, FALSE, SELUNDO_MOVE_LINE);
        ResetRotationCentre();
        ClearDragPoint();
        break;
    }
    case SELGESTURE_ROTATE:
        MakeRotationMatrix(&m);
        result = TransformSelection(m, copy, SELUNDO_ROTATE);
        ClearDragPoint();
        break;
    case SELGESTURE_SKEW:
        MakeSkewMatrix(&m, keys, nullptr);
        result = TransformSelection(m, copy, SELUNDO_SKEW);
        ClearDragPoint();
        break;
    case SELGESTURE_CENTRE:
        // The centre changes only while the marks are hidden, so they are taken down with the old
        // centre and shown again with the new one.
        HideSelectionMarks();
        m_ptCentre = m_ptCurrent;
        ShowSelectionMarks();
        // Only the tool's own centre moves; the selection is not transformed.
        result = 0;
        ClearDragPoint();
        break;
    case SELGESTURE_ROTATE_LINE:
    case SELGESTURE_MIRROR_LINE: {
        // Kept in a variable because the matrix, the undo kind and the menu check all depend on
        // it, and m_nGesture is set to idle at the end.
        const bool rotate = m_nGesture == SELGESTURE_ROTATE_LINE;
        if (rotate)
            MakeLineRotationMatrix(&m);
        else
            MakeLineMirrorMatrix(&m);
        result = TransformSelection(m, copy, rotate ? SELUNDO_ROTATE : SELUNDO_MIRROR);
        SetViewItemCheck(rotate ? 7 : 5, FALSE);
        ClearDragPoint();
        m_nGesture = SELGESTURE_IDLE;
        break;
    }
    case SELGESTURE_CORNER: {
        HideSelectionMarks();
        const POINT* e = m_ptEnvelope;
        const POINT* w = m_ptEnvelopeWork;
        // Takes the four original corners, then the four dragged ones in the same order. Without a
        // selection the result is E_UNEXPECTED.
        result = m_pSelection ? m_pSelection->Perspective(&e[0], &e[1], &e[2], &e[3], &w[0], &w[1], &w[2], &w[3])
                              : E_UNEXPECTED;
        for (int i = 0; i < 4; ++i) m_ptEnvelope[i] = m_ptEnvelopeWork[i];
        ShowSelectionMarks();
        ClearDragPoint();
        m_nGesture = SELGESTURE_IDLE;
        break;
    }
    default: break;
    }
    return result;
}
