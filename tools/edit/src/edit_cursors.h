// The cursors of the edit tools' handles, from the resource library.
#pragma once

#include "kmf/runtime/library.h"
#include "win/user.h"

#include <cstring>

enum : int {
    EDITCURSOR_SIDE = 1685,
    EDITCURSOR_CORNER = 1118,
    EDITCURSOR_CENTRE = 1675,
    EDITCURSOR_CURVE_CONTROL = 1676,
    EDITCURSOR_ANGLE = 1677,
    EDITCURSOR_NODE = 1678,
    EDITCURSOR_ROUNDING = 1679,
    EDITCURSOR_ROTATE = 1680,
};

// Undo step names.
enum : unsigned {
    EDITSTEP_FILL_COLOR = 2217,
    EDITSTEP_FILL_STYLE = 2218,
    EDITSTEP_PEN_COLOR = 2219,
    EDITSTEP_PEN_STYLE = 2220,
    EDITSTEP_SHADOW_STYLE = 2221,
    EDITSTEP_TRANSPARENCY_STYLE = 2222,
    EDITSTEP_ELLIPSE_PARAMETERS = 2235,
    EDITSTEP_RECTANGLE_PARAMETERS = 2236,
    EDITSTEP_STAR_PARAMETERS = 2237,
    EDITSTEP_SHAPE_BITMAP = 2279,
    EDITSTEP_SHAPE_CURVE = 2280,
    EDITSTEP_SHAPE_ELLIPSE = 2281,
    EDITSTEP_SHAPE_RECTANGLE = 2282,
    EDITSTEP_SHAPE_STAR = 2283,
};

inline HCURSOR LoadEditCursor(int id)
{
    return LoadCursorA(KmfGetResourceInstExt(), MAKEINTRESOURCEA(id));
}

// Modifier bits of events 21 and 22.
inline bool IsCtrlBit(DWORD bit)
{
    return (bit & (2u | 32u)) != 0;
}
inline bool IsShiftBit(DWORD bit)
{
    return (bit & (1u | 16u)) != 0;
}

namespace kedit {
// Float items of the command bars carry the float's bits in their value.
inline LONG_PTR FloatBits(float value)
{
    DWORD bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return static_cast<LONG_PTR>(bits);
}
inline float BitsFloat(LONG_PTR value)
{
    const DWORD bits = static_cast<DWORD>(value);
    float out = 0;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}
} // namespace kedit
