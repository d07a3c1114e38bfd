// The frame handles, the rotation arm and their drags.
#include "frame_gesture.h"

#include "kmf/geometry/line_geometry.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "ktools/frame_geometry.h"
#include "ktools/tool_drawing.h"

#include <cmath>
#include <cstdlib>

namespace kedit {

namespace {
constexpr COLORREF kMarkGrey = 0x00C0C0C0;
constexpr double kDegreesPerRadian = 57.29577951308232;
} // namespace

POINT FrameCentre(const POINT c[4])
{
    return GetFrameHandlePoint(c[0], c[1], c[2], c[3], 9);
}

POINT RotationHandle(const POINT c[4])
{
    const POINT centre = FrameCentre(c);
    const POINT side = GetFrameHandlePoint(c[0], c[1], c[2], c[3], 4);
    return POINT{(centre.x + side.x) / 2, (centre.y + side.y) / 2};
}

bool NearPixel(POINT a, POINT b, int tolerance)
{
    return std::labs(a.x - b.x) <= tolerance && std::labs(a.y - b.y) <= tolerance;
}

void MapCorners(IMorMapper* mapper, const POINT in[4], POINT out[4])
{
    for (int i = 0; i < 4; ++i) out[i] = in[i];
    if (mapper) mapper->MapPoints(in, out, 4, nullptr, nullptr, 0);
}

void DrawFrameHandles(HDC dc, const POINT p[4])
{
    for (int code = 1; code <= 9; ++code)
        DrawHandle(dc, GetFrameHandlePoint(p[0], p[1], p[2], p[3], code), (code & 1) ? HANDLE_SQUARE7 : HANDLE_SQUARE5);
}

void DrawRotationArm(HDC dc, POINT centre, POINT handle, int arrowMode)
{
    HPEN pen = CreatePen(PS_SOLID, 0, kMarkGrey);
    HGDIOBJ old = pen ? SelectObject(dc, pen) : nullptr;
    MoveToEx(dc, centre.x, centre.y, nullptr);
    LineTo(dc, handle.x, handle.y);
    DrawArrowHead(dc, centre, handle, arrowMode);
    if (pen) {
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

void DrawFramePolygon(HDC dc, const POINT p[4])
{
    HPEN pen = CreatePen(PS_SOLID, 0, kMarkGrey);
    HGDIOBJ old = pen ? SelectObject(dc, pen) : nullptr;
    const POINT ring[5] = {p[0], p[1], p[2], p[3], p[0]};
    Polyline(dc, ring, 5);
    if (pen) {
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

int HalfShortestSide(const POINT c[4])
{
    int best = 0;
    for (int i = 0; i < 4; ++i) {
        const double dx = double(c[(i + 1) % 4].x) - c[i].x, dy = double(c[(i + 1) % 4].y) - c[i].y;
        const int half = static_cast<int>(static_cast<long long>(std::sqrt(dx * dx + dy * dy)) / 2);
        if (i == 0 || half < best) best = half;
    }
    return best;
}

void CFrameGesture::Clear()
{
    framePending = frameDrag = rotationPending = rotationDrag = false;
    frameCode = 0;
}

int CFrameGesture::HitFrame(IMorMapper* mapper, POINT viewPoint, const POINT corners[4])
{
    POINT p[4];
    MapCorners(mapper, corners, p);
    return HitTestFrameHandle(p[0], p[1], p[2], p[3], viewPoint);
}

bool CFrameGesture::HitRotation(IMorMapper* mapper, POINT viewPoint, const POINT corners[4])
{
    POINT handle = RotationHandle(corners), pixel = handle;
    if (mapper) mapper->MapPoints(&handle, &pixel, 1, nullptr, nullptr, 0);
    return NearPixel(pixel, viewPoint);
}

bool CFrameGesture::Press(IMorMapper* mapper, POINT pixel, const POINT corners[4], POINT* press, bool testRotation)
{
    pressPixel = pixel;
    for (int i = 0; i < 4; ++i) work[i] = corners[i];
    if (testRotation && HitRotation(mapper, pixel, corners)) {
        rotationPending = true;
        centre = FrameCentre(corners);
        rotationPoint = RotationHandle(corners);
        startAngle = currentAngle = mrGetAngleRad(centre, rotationPoint);
        return true;
    }
    const int code = HitFrame(mapper, pixel, corners);
    if (code == 0) return false;
    framePending = true;
    frameCode = code;
    if (press) *press = GetFrameHandlePoint(corners[0], corners[1], corners[2], corners[3], code);
    return true;
}

void CFrameGesture::Promote(IMorMapper* mapper, POINT point)
{
    if (!Pending()) return;
    POINT pixel = point;
    if (mapper) mapper->MapPoints(&point, &pixel, 1, nullptr, nullptr, 0);
    if (NearPixel(pixel, pressPixel, 2)) return;
    if (framePending) frameDrag = true;
    if (rotationPending) rotationDrag = true;
    framePending = rotationPending = false;
}

void CFrameGesture::StepFrame(CToolBase* tool, IMorDocument* document, IMorMapper* mapper, int page,
                              const POINT corners[4], POINT press, POINT* point)
{
    POINT snapped = *point;
    if (document) document->SnapPoint(mapper, page, point, &snapped, nullptr, 0);
    for (int i = 0; i < 4; ++i) work[i] = corners[i];
    DragFrameHandle(work[0], work[1], work[2], work[3], frameCode, snapped, constrainFrame ? 0 : 1);
    *point = snapped;
    tool->NotifyPosition(nullptr, point->x, point->y);
    tool->NotifySize(nullptr, point->x - press.x, point->y - press.y);
    tool->NotifyDragStart(press.x, press.y);
    tool->NotifyDragPoint(point->x, point->y);
}

void CFrameGesture::StepRotation(CToolBase* tool, IMorDocument* document, IMorMapper* mapper, int page,
                                 const POINT corners[4], POINT* point)
{
    SnapDragPoint(centre, *point, &rotationPoint, constrainRotation, document, mapper, page);
    currentAngle = mrGetAngleRad(centre, rotationPoint);
    const double turn = currentAngle - startAngle;
    tagTRANSFORMMATRIX2D m{};
    mtMakeRotationMatrixRad(&m, nullptr, centre.x, centre.y, turn);
    mtTransformPoint(corners, work, 4, &m);
    rotationPoint = RotationHandle(work);
    *point = rotationPoint;
    tool->NotifyPosition(nullptr, point->x, point->y);
    tool->NotifyValue(nullptr, static_cast<float>(turn * kDegreesPerRadian));
    tool->NotifyDragStart(point->x, point->y);
}

} // namespace kedit
