// What the table edit tool's files share: its cursors, undo step names,
// command bar items and keys, and the geometry helpers of its strips, bands
// and cells in document units.
#pragma once

#include "kmf/geometry/hit_test.h"
#include "kmf/interfaces/mapper.h"
#include "win/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ktable {

enum : int {
    TABLECURSOR_SELECT = 1700,
    TABLECURSOR_COLUMN_SIZE = 1696,
    TABLECURSOR_ROW_SIZE = 1704,
};

enum : UINT {
    TABLESTEP_ADD_CELL = 2287,
    TABLESTEP_ALIGN_BOTTOM = 2288,
    TABLESTEP_CELL_SIZE = 2289,
    TABLESTEP_ALIGN_MIDDLE = 2290,
    TABLESTEP_CELL_WIDTH = 2291,
    TABLESTEP_EDIT_CELL_TEXT = 2286,
    TABLESTEP_PASTE = 2339,
    TABLESTEP_CUT = 2340,
    TABLESTEP_DELETE = 2341,
    TABLESTEP_CELL_BORDER = 2303,
    TABLESTEP_LINE_SPACING = 2342,
    TABLESTEP_CELL_HEIGHT = 2304,
    TABLESTEP_ALIGN_TOP = 2305,
};

enum : int {
    TABLEITEM_CELL_SIZE = 79,
    TABLEITEM_ADD_CELLS = 80,
    TABLEITEM_DELETE_CELLS = 81,
    TABLEITEM_ALIGN_TOP = 82,
    TABLEITEM_ALIGN_MIDDLE = 83,
    TABLEITEM_ALIGN_BOTTOM = 84,
    // The application's Cell Size and Add Cells dialogs.
    TABLEDLG_CELL_SIZE = 26,
    TABLEDLG_ROW_HEIGHT = 27,
    TABLEDLG_COLUMN_WIDTH = 28,
    TABLEDLG_ADD_CELLS = 29,
    TABLEDLG_ROW_PLACE = 30,
    TABLEDLG_COLUMN_PLACE = 31,
    TABLEDLG_ROW_COUNT = 32,
    TABLEDLG_COLUMN_COUNT = 33,
};

enum : DWORD {
    TABLEKEY_PAGE_UP = 5,
    TABLEKEY_PAGE_DOWN = 6,
    TABLEKEY_HOME = 7,
    TABLEKEY_END = 8,
    TABLEKEY_LEFT = 11,
    TABLEKEY_RIGHT = 12,
    TABLEKEY_UP = 13,
    TABLEKEY_DOWN = 14,
    TABLEKEY_F2 = 16,
    TABLEKEY_F3 = 17,
};

constexpr int kItemEnabled = 4;

// The undo names of the text attribute items.
inline UINT TextStepName(int item)
{
    switch (item) {
    case 51: return 2293;
    case 53: return 2296;
    case 54: return 2292;
    case 55: return 2294;
    case 56: return 2297;
    case 57: return 2295;
    case 59: return 2301;
    case 60: return 2302;
    case 61: return 2298;
    case 62: return 2300;
    case 63: return 2299;
    default: return 2342;
    }
}
constexpr double kPi = 3.14159265358979323846;

inline POINT Lerp(POINT a, POINT b, double t)
{
    return POINT{static_cast<LONG>(std::lround(a.x + (b.x - a.x) * t)),
                 static_cast<LONG>(std::lround(a.y + (b.y - a.y) * t))};
}

inline double Length(POINT a, POINT b)
{
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

inline LONG Round(double v)
{
    return static_cast<LONG>(v + 0.5);
}

inline POINT Add(POINT a, double dx, double dy)
{
    return POINT{Round(a.x + dx), Round(a.y + dy)};
}

inline bool Inside(const POINT* q, POINT p)
{
    return IsInside4P(q[0], q[1], q[2], q[3], p) != 0;
}

inline void MapQuad(IMorMapper* mapper, const POINT* doc, POINT* view, int count = 4)
{
    std::memcpy(view, doc, sizeof(POINT) * count);
    if (mapper) mapper->MapPoints(doc, view, count, nullptr, nullptr, 0);
}

inline void FillQuad(HDC dc, IMorMapper* mapper, const POINT* doc)
{
    POINT v[4];
    MapQuad(mapper, doc, v);
    Polygon(dc, v, 4);
}

// A band along the edge a-b, two bevel steps wide, on the side of the box
// whose centre is given.
inline void Band(HDC dc, IMorMapper* mapper, POINT a, POINT b, double sx, double sy, POINT centre)
{
    const double mx = (a.x + b.x) / 2.0 - centre.x, my = (a.y + b.y) / 2.0 - centre.y;
    if (sx * mx + sy * my > 0) {
        sx = -sx;
        sy = -sy;
    }
    const POINT q[4] = {a, b, Add(b, 2 * sx, 2 * sy), Add(a, 2 * sx, 2 * sy)};
    FillQuad(dc, mapper, q);
}

// The step by the octant of an angle, from the table of the bevels.
inline void OctantStep(double angle, const int (*table)[2], double fx, double fy, double* sx, double* sy)
{
    int octant = static_cast<int>(angle / (kPi / 4));
    octant = std::clamp(octant, 0, 7);
    *sx = table[octant][0] * fx;
    *sy = table[octant][1] * fy;
}

constexpr int kTopSteps[8][2] = {{1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};
constexpr int kLeftSteps[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};

} // namespace ktable
