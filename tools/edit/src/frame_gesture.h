// What the framed edit tools (rectangle, ellipse, bitmap frame, star in its
// shape mode) share: the nine frame handles and the rotation handle on its
// arm, the hit order of their handles, and the frame and rotation drags with
// their 2-pixel start and the values they show.
#pragma once

#include "ktools/tool_base.h"
#include "win/gdi.h"

struct IMorMapper;
struct IMorDocument;

namespace kedit {

// Rotation handle: halfway between the centre and the middle of p1-p2.
POINT RotationHandle(const POINT corners[4]);
POINT FrameCentre(const POINT corners[4]);
// Within 5 pixels on both axes.
bool NearPixel(POINT a, POINT b, int tolerance = 5);
// The corners mapped to view pixels.
void MapCorners(IMorMapper* mapper, const POINT in[4], POINT out[4]);
// The frame's handles, 1-9, and the rotation arm with its outlined arrow
// head, in view pixels; the caller has set the mix mode.
void DrawFrameHandles(HDC dc, const POINT pixels[4]);
void DrawRotationArm(HDC dc, POINT centre, POINT handle, int arrowMode);
// The closed polygon of the frame in the grey of the marks.
void DrawFramePolygon(HDC dc, const POINT pixels[4]);
// Half the shortest side, each side's length truncated and halved.
int HalfShortestSide(const POINT corners[4]);

// The frame and rotation gestures of one press.
class CFrameGesture {
public:
    // At each press: everything cleared.
    void Clear();
    // A press on the rotation handle (first) or a frame handle; press is the
    // base's press point in document units, moved onto a frame handle hit.
    // Returns true when a gesture is pending.
    bool Press(IMorMapper* mapper, POINT pressPixel, const POINT corners[4], POINT* press, bool testRotation = true);
    // The frame handle code under a view point (0 none) and whether the
    // rotation handle is under it.
    static int HitFrame(IMorMapper* mapper, POINT viewPoint, const POINT corners[4]);
    static bool HitRotation(IMorMapper* mapper, POINT viewPoint, const POINT corners[4]);

    // A pending gesture becomes a drag beyond 2 pixels from the press.
    void Promote(IMorMapper* mapper, POINT point);
    // The frame drag: the working corners from the object's with the handle
    // moved to the snapped point; shows position, size and the drag points.
    void StepFrame(CToolBase* tool, IMorDocument* document, IMorMapper* mapper, int page, const POINT corners[4],
                   POINT press, POINT* point);
    // The rotation drag: the working corners turned about the centre.
    void StepRotation(CToolBase* tool, IMorDocument* document, IMorMapper* mapper, int page, const POINT corners[4],
                      POINT* point);
    bool Dragged() const { return frameDrag || rotationDrag; }
    bool Pending() const { return framePending || rotationPending; }

    POINT work[4]{};
    bool framePending = false, frameDrag = false, rotationPending = false, rotationDrag = false;
    int frameCode = 0;
    POINT centre{};
    double startAngle = 0, currentAngle = 0;
    POINT rotationPoint{};
    POINT pressPixel{};
    BOOL constrainFrame = FALSE;
    BOOL constrainRotation = FALSE;
};

} // namespace kedit
