// Handles, arrow heads, control lines, Bezier previews and the select tool's
// marks in view pixels, and their hit tests.
#include "ktools/tool_drawing.h"

#include "kmf/interfaces/mapper.h"
#include "ktools/frame_geometry.h"
#include "win/gdi.h"
#include "win/user.h"

#include <cmath>
#include <cstdlib>

namespace {

// Draws a tool's marks straight onto a device context in view pixels and tells which mark lies
// near a given point. The drawing code selects stock or short-lived pens and brushes through a
// guard that restores the old ones at the end of its scope, so a caller's DC keeps its own
// objects. Bezier previews are flattened to 26 points using weight tables that live for the whole
// program and are filled on first use. The hit tests share one box-shaped reach and return a
// positive handle number, or 0 for a miss, so they must use the same geometry as the drawing code.
LONG RoundHalfAway(double v)
{
    return static_cast<LONG>(std::lround(v));
}

// The pen and brush a drawing selects, given back when it ends.
class Selected {
public:
    // A null pen or brush leaves the DC's current one selected, and its null member tells the
    // destructor that there is nothing to restore.
    Selected(HDC dc, HGDIOBJ pen, HGDIOBJ brush) : m_dc(dc)
    {
        m_pen = pen ? SelectObject(dc, pen) : nullptr;
        m_brush = brush ? SelectObject(dc, brush) : nullptr;
    }
    ~Selected()
    {
        if (m_pen) SelectObject(m_dc, m_pen);
        if (m_brush) SelectObject(m_dc, m_brush);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_pen;
    HGDIOBJ m_brush;
};

// COLORREF stores red in the lowest byte, so this is red 0xFF, green 0x80, blue 0.
constexpr COLORREF kOrange = 0x0080FF;

// Weights (1-t)^3, 3t(1-t)^2, 3t^2(1-t), t^3 at t = i/25, one set for each
// drawing function, filled on first use.
struct BezierWeights {
    bool unfilled = true;
    float w[4][26];
    void Fill()
    {
        if (!unfilled) return;
        for (int i = 0; i <= 25; ++i) {
            // For i = 5, t is 0.2 and u is 0.8, which gives weights 0.512, 0.384, 0.096 and 0.008,
            // with a sum of 1. At i = 25, u is exactly 0, so the curve ends on its last point.
            const double t = i / 25.0, u = 1 - t;
            w[0][i] = static_cast<float>(u * u * u);
            w[1][i] = static_cast<float>(3 * t * u * u);
            w[2][i] = static_cast<float>(3 * t * t * u);
            w[3][i] = static_cast<float>(t * t * t);
        }
        unfilled = false;
    }
};
BezierWeights g_weights;
BezierWeights g_weightsF;

// The reach is a square, not a circle, and includes its edge: an offset of 5 on both axes hits, an
// offset of 6 on either axis misses.
bool Near(POINT target, POINT point)
{
    return std::abs(point.x - target.x) <= 5 && std::abs(point.y - target.y) <= 5;
}

} // namespace

// Types 2 and 4 are 5 pixels wide and the others 7. Types 5 and 6 are round, 7 and 8 orange, and
// 3, 4, 6 and 8 filled. A type outside 1 to 8 draws nothing.
void DrawHandle(HDC dc, POINT point, int type)
{
    if (type < 1 || type > 8) return;
    const int half = (type == 2 || type == 4) ? 2 : 3;
    // Rectangle and Ellipse leave out the right and bottom edges, hence the extra 1. With x = 10
    // and half = 3 the box runs from 7 to 14 and covers pixels 7 to 13, centred on 10.
    const int left = point.x - half, top = point.y - half, right = point.x + half + 1, bottom = point.y + half + 1;
    HGDIOBJ blackPen = GetStockObject(BLACK_PEN);
    const bool filled = type == 3 || type == 4 || type == 6 || type == 8;
    HGDIOBJ brush = GetStockObject(filled ? BLACK_BRUSH : NULL_BRUSH);
    if (type >= 7) {
        HPEN pen = CreatePen(PS_SOLID, 0, kOrange);
        HBRUSH solid = type == 8 ? CreateSolidBrush(kOrange) : nullptr;
        {
            // The inner scope puts the old pen and brush back before the DeleteObject calls,
            // because GDI objects must not be deleted while selected into a DC.
            Selected keep(dc, pen, type == 8 ? static_cast<HGDIOBJ>(solid) : GetStockObject(NULL_BRUSH));
            Rectangle(dc, left, top, right, bottom);
        }
        DeleteObject(pen);
        if (solid) DeleteObject(solid);
        return;
    }
    Selected keep(dc, blackPen, brush);
    if (type == 5 || type == 6)
        Ellipse(dc, left, top, right, bottom);
    else
        Rectangle(dc, left, top, right, bottom);
}

void DrawArrowHead(HDC dc, POINT from, POINT to, int mode)
{
    // Converting to double before subtracting keeps far-apart coordinates from overflowing a LONG.
    const double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
    const double length = std::hypot(dx, dy);
    // Coincident points give no direction, and the division below would be by zero.
    if (length == 0) return;
    const double ux = dx * 4 / length, uy = dy * 4 / length;
    // The head has a fixed size whatever the line's length: its tip is 8 pixels past the end
    // point, its base 8 pixels before it and 4 to each side. From (0,0) to (100,0) the corners are
    // (108,0), (92,-4) and (92,4).
    const POINT head[3] = {
        {RoundHalfAway(to.x + 2 * ux), RoundHalfAway(to.y + 2 * uy)},
        {RoundHalfAway(to.x - 2 * ux + uy), RoundHalfAway(to.y - 2 * uy - ux)},
        {RoundHalfAway(to.x - 2 * ux - uy), RoundHalfAway(to.y - 2 * uy + ux)},
    };
    if (mode == 2) {
        Selected keep(dc, GetStockObject(NULL_PEN), GetStockObject(BLACK_BRUSH));
        Polygon(dc, head, 3);
    } else {
        Selected keep(dc, GetStockObject(BLACK_PEN), GetStockObject(NULL_BRUSH));
        Polygon(dc, head, 3);
    }
}

void DrawControlLine(HDC dc, POINT node, POINT control, HPEN pen, BOOL drawNode, BOOL selected)
{
    // A control point lying on its node gets neither line nor handle; the node itself is still
    // drawn if asked for.
    if (control.x != node.x || control.y != node.y) {
        {
            Selected keep(dc, pen, nullptr);
            MoveToEx(dc, control.x, control.y, nullptr);
            LineTo(dc, node.x, node.y);
        }
        DrawHandle(dc, control, HANDLE_SQUARE5);
    }
    if (drawNode) DrawHandle(dc, node, selected ? HANDLE_SQUARE7_FILLED : HANDLE_SQUARE7);
}

void DrawMirroredControlLine(HDC dc, POINT node, POINT control, HPEN pen, BOOL selected)
{
    // Reflects the control point through the node: node (50,50) and control (70,40) give (30,60).
    // The single line drawn between the two ends therefore passes through the node, and the
    // handles go on top of it.
    const POINT mirror{2 * node.x - control.x, 2 * node.y - control.y};
    {
        Selected keep(dc, pen, nullptr);
        MoveToEx(dc, control.x, control.y, nullptr);
        LineTo(dc, mirror.x, mirror.y);
    }
    DrawHandle(dc, node, selected ? HANDLE_SQUARE7_FILLED : HANDLE_SQUARE7);
    DrawHandle(dc, control, HANDLE_SQUARE5);
    DrawHandle(dc, mirror, HANDLE_SQUARE5);
}

// The caller's array must hold 26 points. The first is copied unchanged, so the loop starts at 1
// and the weights at index 0 are not read.
void BezierPolylinePoints(POINT p0, POINT c1, POINT c2, POINT p3, POINT out[26])
{
    g_weights.Fill();
    out[0] = p0;
    for (int i = 1; i <= 25; ++i) {
        const float* w0 = g_weights.w[0];
        const float* w1 = g_weights.w[1];
        const float* w2 = g_weights.w[2];
        const float* w3 = g_weights.w[3];
        out[i].x = RoundHalfAway(p0.x * w0[i] + c1.x * w1[i] + c2.x * w2[i] + p3.x * w3[i]);
        out[i].y = RoundHalfAway(p0.y * w0[i] + c1.y * w1[i] + c2.y * w2[i] + p3.y * w3[i]);
    }
}

// Works on fractional input and rounds only the finished sums, so the fractions of the control
// points still influence the preview.
void BezierPolylinePointsF(tagFPOINT p0, tagFPOINT c1, tagFPOINT c2, tagFPOINT p3, POINT out[26])
{
    g_weightsF.Fill();
    out[0] = POINT{RoundHalfAway(p0.x), RoundHalfAway(p0.y)};
    for (int i = 1; i <= 25; ++i) {
        const float* w0 = g_weightsF.w[0];
        const float* w1 = g_weightsF.w[1];
        const float* w2 = g_weightsF.w[2];
        const float* w3 = g_weightsF.w[3];
        out[i].x = RoundHalfAway(p0.x * w0[i] + c1.x * w1[i] + c2.x * w2[i] + p3.x * w3[i]);
        out[i].y = RoundHalfAway(p0.y * w0[i] + c1.y * w1[i] + c2.y * w2[i] + p3.y * w3[i]);
    }
}

// Uses whatever pen and mix mode the caller has selected. The 26 points make 25 straight segments.
void DrawBezierPolyline(HDC dc, POINT p0, POINT c1, POINT c2, POINT p3)
{
    POINT points[26];
    BezierPolylinePoints(p0, c1, c2, p3, points);
    Polyline(dc, points, 26);
}

void DrawBezierPolylineF(HDC dc, tagFPOINT p0, tagFPOINT c1, tagFPOINT c2, tagFPOINT p3)
{
    POINT points[26];
    BezierPolylinePointsF(p0, c1, c2, p3, points);
    Polyline(dc, points, 26);
}

void DrawScaleHandles(HDC dc, const RECT& r)
{
    Selected keep(dc, GetStockObject(BLACK_PEN), GetStockObject(LTGRAY_BRUSH));
    // Adding half the extent to the near edge avoids summing two large coordinates.
    const LONG mx = r.left + (r.right - r.left) / 2, my = r.top + (r.bottom - r.top) / 2;
    const POINT at[8] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom},
                         {mx, r.top},     {mx, r.bottom},   {r.left, my},        {r.right, my}};
    for (const POINT& p : at) Rectangle(dc, p.x - 3, p.y - 3, p.x + 4, p.y + 4);
}

void DrawRotateSkewMarks(HDC dc, const RECT& r, POINT c)
{
    // No brush is selected here, so the circle is filled with the brush the caller left in the DC.
    Selected keep(dc, GetStockObject(BLACK_PEN), nullptr);
    const LONG mx = r.left + std::abs(r.right - r.left) / 2, my = r.top + std::abs(r.bottom - r.top) / 2;
    Ellipse(dc, c.x - 8, c.y - 8, c.x + 9, c.y + 9);
    // LineTo omits its end pixel, so ending at +8 makes each arm of the cross reach 7 pixels both
    // ways from the centre.
    MoveToEx(dc, c.x - 7, c.y, nullptr);
    LineTo(dc, c.x + 8, c.y);
    MoveToEx(dc, c.x, c.y - 7, nullptr);
    LineTo(dc, c.x, c.y + 8);

    // A double-headed arrow as offsets from its centre, closed by repeating the first point.
    // Vertical marks swap x and y, turning (-8,0) into (0,-8).
    static const POINT kSkew[11] = {{-8, 0}, {-4, 4}, {-4, 2},  {4, 2},   {4, 4}, {8, 0},
                                    {4, -4}, {4, -2}, {-4, -2}, {-4, -4}, {-8, 0}};
    const struct {
        POINT centre;
        bool vertical;
    } skews[4] = {
        {{mx, r.top - 10}, false}, {{r.left - 10, my}, true}, {{mx, r.bottom + 10}, false}, {{r.right + 10, my}, true}};
    for (const auto& s : skews) {
        POINT points[11];
        for (int i = 0; i < 11; ++i) {
            const LONG dx = s.vertical ? kSkew[i].y : kSkew[i].x, dy = s.vertical ? kSkew[i].x : kSkew[i].y;
            points[i] = POINT{s.centre.x + dx, s.centre.y + dy};
        }
        Polyline(dc, points, 11);
    }

    // PolyBezier needs one start point plus three per segment, so 31 points make 10 segments. The
    // offsets suit the top-left corner; the signs in the table below mirror them, so that (-10,0)
    // becomes (10,0) at a right-hand corner.
    static const POINT kRotate[31] = {{-10, 0},  {-10, 0},  {-6, -4},  {-6, -4},  {-6, -4},  {-8, -4},  {-8, -4},
                                      {-8, -6},  {-6, -8},  {-4, -8},  {-4, -8},  {-4, -6},  {-4, -6},  {-4, -6},
                                      {0, -10},  {0, -10},  {0, -10},  {-4, -14}, {-4, -14}, {-4, -14}, {-4, -12},
                                      {-4, -12}, {-8, -12}, {-12, -8}, {-12, -4}, {-12, -4}, {-14, -4}, {-14, -4},
                                      {-14, -4}, {-10, 0},  {-10, 0}};
    const struct {
        POINT corner;
        int sx, sy;
    } rotations[4] = {
        {{r.left, r.top}, 1, 1}, {{r.right, r.top}, -1, 1}, {{r.left, r.bottom}, 1, -1}, {{r.right, r.bottom}, -1, -1}};
    for (const auto& m : rotations) {
        POINT points[31];
        for (int i = 0; i < 31; ++i)
            points[i] = POINT{m.corner.x + m.sx * kRotate[i].x, m.corner.y + m.sy * kRotate[i].y};
        PolyBezier(dc, points, 31);
    }
}

// Both points are mapped before comparing, so the tolerance counts in view pixels at any zoom.
// Without a mapper the answer is 0.
int IsNearInView(POINT a, POINT b, IMorMapper* mapper, int tolerance)
{
    if (!mapper) return 0;
    POINT va = a, vb = b;
    mapper->MapPoints(&a, &va, 1, nullptr, nullptr, 0);
    mapper->MapPoints(&b, &vb, 1, nullptr, nullptr, 0);
    return std::abs(va.x - vb.x) <= tolerance && std::abs(va.y - vb.y) <= tolerance ? 1 : 0;
}

// Numbers run clockwise from 1 at the top left to 8 at the left middle. On a small rectangle where
// several handles are in reach, the lowest number wins.
int HitTestScaleHandles(const RECT& r, POINT point)
{
    const LONG mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    const POINT at[8] = {{r.left, r.top},     {mx, r.top},    {r.right, r.top},   {r.right, my},
                         {r.right, r.bottom}, {mx, r.bottom}, {r.left, r.bottom}, {r.left, my}};
    for (int i = 0; i < 8; ++i)
        if (Near(at[i], point)) return i + 1;
    return 0;
}

// Uses the numbering of HitTestScaleHandles, but the centres lie outside the rectangle: 10 pixels
// off the sides, as the skew arrows are drawn, and 8 pixels out on both axes at the corners.
int HitTestRotateSkewMarks(const RECT& r, POINT point)
{
    const LONG mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    const POINT at[8] = {
        {r.left - 8, r.top - 8},     {mx, r.top - 10},    {r.right + 8, r.top - 8},   {r.right + 10, my},
        {r.right + 8, r.bottom + 8}, {mx, r.bottom + 10}, {r.left - 8, r.bottom + 8}, {r.left - 10, my}};
    for (int i = 0; i < 8; ++i)
        if (Near(at[i], point)) return i + 1;
    return 0;
}

// The codes are tried in table order and the first in reach is returned, so reordering the table
// changes which of several overlapping handles is dragged.
int HitTestFrameHandle(POINT p0, POINT p1, POINT p2, POINT p3, POINT point)
{
    // p2 before p0: a frame drawn small enough that both are near the pointer
    // is dragged by its far corner.
    static const int kOrder[9] = {5, 1, 3, 7, 9, 4, 6, 8, 2};
    for (int code : kOrder)
        if (Near(GetFrameHandlePoint(p0, p1, p2, p3, code), point)) return code;
    return 0;
}

// Makes the window under the pointer choose its cursor again without a mouse move: it asks for the
// hit code, then sends WM_SETCURSOR with that code in the low word and WM_MOUSEMOVE in the high
// word.
void RefreshCursorUnderPointer()
{
    POINT at{};
    if (!GetCursorPos(&at)) return;
    HWND window = WindowFromPoint(at);
    if (!window) return;
    // The hit test takes screen coordinates. The WORD casts keep the low 16 bits, so -5 on a
    // monitor left of the primary travels as 0xFFFB and reads back as -5 when sign-extended.
    const LPARAM packed = MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
    const LRESULT hit = SendMessageA(window, WM_NCHITTEST, 0, packed);
    SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                 MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(WM_MOUSEMOVE)));
}
