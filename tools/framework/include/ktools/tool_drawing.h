// What the tools draw on a view window's DC in view pixels (editing handles,
// arrow heads, control lines, Bezier previews, the select tool's marks) and
// the hit tests of those marks. The caller chooses the mix mode; each
// function gives back the pen and brush it selected and deletes what it made.
#pragma once

#include "kmf/records/points.h"
#include "win/types.h"

struct IMorMapper;

// Handle types of DrawHandle.
enum : int {
    HANDLE_SQUARE7 = 1,
    HANDLE_SQUARE5 = 2,
    HANDLE_SQUARE7_FILLED = 3,
    HANDLE_SQUARE5_FILLED = 4,
    HANDLE_CIRCLE7 = 5,
    HANDLE_CIRCLE7_FILLED = 6,
    HANDLE_ORANGE7 = 7,
    HANDLE_ORANGE7_FILLED = 8,
};

void DrawHandle(HDC dc, POINT point, int type);
// mode 1 outline, 2 solid.
void DrawArrowHead(HDC dc, POINT from, POINT to, int mode);
void DrawControlLine(HDC dc, POINT node, POINT control, HPEN pen, BOOL drawNode, BOOL selected);
void DrawMirroredControlLine(HDC dc, POINT node, POINT control, HPEN pen, BOOL selected);
void DrawBezierPolyline(HDC dc, POINT p0, POINT c1, POINT c2, POINT p3);
void DrawBezierPolylineF(HDC dc, tagFPOINT p0, tagFPOINT c1, tagFPOINT c2, tagFPOINT p3);
void DrawScaleHandles(HDC dc, const RECT& rect);
void DrawRotateSkewMarks(HDC dc, const RECT& rect, POINT centre);

// The 26 points DrawBezierPolyline draws.
void BezierPolylinePoints(POINT p0, POINT c1, POINT c2, POINT p3, POINT out[26]);
void BezierPolylinePointsF(tagFPOINT p0, tagFPOINT c1, tagFPOINT c2, tagFPOINT p3, POINT out[26]);

// Tolerances are inclusive and per axis.
int IsNearInView(POINT a, POINT b, IMorMapper* mapper, int tolerance);
int HitTestScaleHandles(const RECT& rect, POINT point);
int HitTestRotateSkewMarks(const RECT& rect, POINT point);
int HitTestFrameHandle(POINT p0, POINT p1, POINT p2, POINT p3, POINT point);

// Asks the window under the pointer to set its cursor again.
void RefreshCursorUnderPointer();
