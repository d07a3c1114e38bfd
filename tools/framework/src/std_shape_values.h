// What both halves of the standard-shape tool share: the float items of the
// command groups, which carry a 32-bit float's bits in the value word, and
// the bounding box of a four-corner frame.
#pragma once

#include "win/gdi.h"

#include <algorithm>
#include <cstring>

namespace ktools {

inline float ItemFloat(LONG_PTR value)
{
    const DWORD bits = static_cast<DWORD>(value);
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline LONG_PTR FloatItem(float f)
{
    DWORD bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return static_cast<LONG_PTR>(bits);
}

inline RECT FrameBounds(const POINT* pt)
{
    RECT r{pt[0].x, pt[0].y, pt[0].x, pt[0].y};
    for (int i = 1; i < 4; ++i) {
        r.left = std::min(r.left, pt[i].x);
        r.top = std::min(r.top, pt[i].y);
        r.right = std::max(r.right, pt[i].x);
        r.bottom = std::max(r.bottom, pt[i].y);
    }
    return r;
}

} // namespace ktools
