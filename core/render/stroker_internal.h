// The outline stroker's shared state for one call and its output sink, used
// by the thin, wide, dashed and arrow-head parts.
#pragma once

#include "kmf/render/stroker.h"
#include "kmf/internal/geometry/stroke_offset.h"

#include <initializer_list>

namespace kmf::stroke {

// The GDI calls the stroker draws with; tests count them through this table.
struct StrokerGdi {
    BOOL(WINAPI* Polyline)(HDC, const POINT*, int);
    BOOL(WINAPI* Polygon)(HDC, const POINT*, int);
    BOOL(WINAPI* MoveToEx)(HDC, int, int, LPPOINT);
    BOOL(WINAPI* LineTo)(HDC, int, int);
};
StrokerGdi& strokerGdi();

inline constexpr int kMaxRuns = 50;    // the most elements a pattern may have
inline constexpr int kBezierRoom = 37; // a flattened arc has at most 33 points
inline constexpr float kBezierArc = 0.5547219f;

struct Call {
    HDC dc = nullptr;
    RECT* bounds = nullptr; // measuring when dc is null
    tagPenStylePack* pack = nullptr;
    tagMORPENSTYLEDATA* pen = nullptr;
    IMorColorTransform* transform = nullptr;
    IMorMapper* mapper = nullptr; // null in measuring mode
    bool hasMapper = false;       // a mapper, or the rectangle in its place
    tagFMEGAPPLINE* source = nullptr;
    float w = 0, u = 0, hw = 0;
    COLORREF colour = 0;
    int runs[kMaxRuns] = {};
    int runCount = 0; // 0: solid
    int runIndex = 0; // carries over between lines
    POINT bezier[kBezierRoom] = {};

    // Output sink: drawn with the DC's pen and brush, or added to the bounds.
    void AddPoint(const POINT& p);
    void EmitPolygon(const tagFPOINT* points, int n);
    void EmitPolygon(std::initializer_list<tagFPOINT> points);
    // The cubic of four control points, rounded, flattened and closed along
    // its chord.
    void EmitBezier(const tagFPOINT& a, const tagFPOINT& b, const tagFPOINT& c, const tagFPOINT& d);

    bool IsOpen(int line) const;
    bool IsClosed(int line) const;
};

// One line of n >= 2 points with no two consecutive points equal: the solid
// wide stroke, or the dash walk along it.
void StrokeWideSolid(Call& call, int line, const tagFPOINT* p, int n, const tagFSEGMENT* q, const tagFSEGMENT* r);
void StrokeWideDashed(Call& call, int line, const tagFPOINT* p, int n, const tagFSEGMENT* q, const tagFSEGMENT* r);
// Heads at the open lines' ends, after the lines are stroked.
void DrawArrowHeads(Call& call);

} // namespace kmf::stroke
