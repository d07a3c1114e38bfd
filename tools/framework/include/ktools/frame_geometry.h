// The geometry the tools share, in the document units of the points given:
// handles of a four-corner frame and dragging them while the frame stays
// convex, the rounding handles of a rectangle, projections and
// intersections, angles and the 15-degree constraint, snapping a dragged
// point through the document, and the control points of curve node types.
#pragma once

#include "win/types.h"

#include <cstdint>

struct IMorDocument;
struct IMorMapper;

struct tagPOINT64 {
    std::int64_t x;
    std::int64_t y;
};

// Frame handle codes: 1, 3, 5, 7 the corners p0-p3; 2, 4, 6, 8 the middles
// of p0-p1, p1-p2, p2-p3, p3-p0; 9 the centre; 0 none.
POINT GetFrameHandlePoint(POINT p0, POINT p1, POINT p2, POINT p3, int code);
int CornerHandleCode(int corner);
void DragFrameHandle(POINT& p0, POINT& p1, POINT& p2, POINT& p3, int code, POINT target, int free);
POINT DragRoundingHandle(const POINT corners[4], int index, POINT point, float* ratio);
// The upright frame with p0 at first and p2 at its opposite corner.
void UprightFrame(POINT first, POINT opposite, POINT out[4]);

void ProjectPointOnLine(LONG ax, LONG ay, LONG bx, LONG by, POINT point, POINT* out);
void ProjectPointOnLine(POINT a, POINT b, POINT point, POINT* out);
int IntersectSegments(POINT a1, POINT a2, POINT b1, POINT b2, POINT* out);
void IntersectLines(POINT a1, POINT a2, POINT b1, POINT b2, POINT* out);
void IntersectLines64(tagPOINT64 a1, tagPOINT64 a2, tagPOINT64 b1, tagPOINT64 b2, tagPOINT64* out);
int IsConvexQuad(POINT p0, POINT p1, POINT p2, POINT p3);
int IsConvexQuad64(tagPOINT64 p0, tagPOINT64 p1, tagPOINT64 p2, tagPOINT64 p3);

// Degrees counter-clockwise as seen with y growing downward: +x is 0, -y 90.
double GetAngleDegrees(POINT origin, POINT point);
double RoundAngleTo15Degrees(double angle);
int ConstrainToAngleStep(POINT origin, POINT& point);
void SnapDragPoint(POINT origin, POINT point, POINT* out, BOOL constrain, IMorDocument* document, IMorMapper* mapper,
                   int page);

// Node types: 1 symmetric, 2 smooth, 3 sharp.
void GetLineControlPoints(POINT start, POINT* c1, POINT* c2, POINT end);
int ClassifyNodeType(POINT a, POINT node, POINT b);
void ApplyNodeType(int type, POINT a, POINT node, POINT b, POINT* outA, POINT* outB);
POINT GetOppositeControlPoint(int type, POINT opposite, POINT node, POINT dragged);
